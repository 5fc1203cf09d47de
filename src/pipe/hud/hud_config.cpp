// The overlay's records and lifecycle, the TARSINE_HUD grammar, the help text, and the rules
// that turn a sample into a point of a graph.
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <cmath>

#include "pipe/hud/hud_context.h"
#include "pipe/hud/hud_private.h"
#include "util/debug_options.h"

namespace {

// Turns the TARSINE_HUD string into an overlay made of panes, each with a list of graphs, and
// feeds samples into those graphs. Creation reads the option, sets up the draw state, then parses
// the text: every name is matched to a data source, and separators decide whether the next name
// joins the pane, goes below it or starts a column. A pane owns its graphs and a graph owns its
// point buffer and source, so destroying the overlay frees the whole tree. Pushed samples go into
// a ring of points and may rescale the pane's shared Y axis.
constexpr float kColors[7][3] = {{0, 1, 0},       {1, 0, 0},       {0, 1, 1},          {1, 0, 1},
                                 {1, 1, 0},       {0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f}};

// The position in this table is passed on as the statistic's index, so the order matters, and the
// loop in add_source relies on the count of 11.
constexpr const char *kPipelineStats[11] = {
    "ia-vertices",    "ia-primitives",       "vs-invocations",
    "gs-invocations", "gs-primitives",       "clipper-invocations",
    "clipper-primitives-generated",          "ps-invocations",
    "hs-invocations", "ds-invocations",      "cs-invocations"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads an unsigned decimal, saturating at the largest u64; *end is past the last digit.
uint64_t read_number(const char *s, const char **end) {
    uint64_t v = 0;
    for (; is_digit(*s); ++s) {
        const uint64_t d = uint64_t(*s - '0');
        // Tests before multiplying, so v * 10 + d cannot wrap. Once saturated the value stays
        // there, while the remaining digits are still consumed.
        v = v > (UINT64_MAX - d) / 10 ? UINT64_MAX : v * 10 + d;
    }
    *end = s;
    return v;
}

uint32_t clamp32(uint64_t v, uint32_t limit) { return v > limit ? limit : uint32_t(v); }

// True when the whole text is an unsigned decimal number (at least one digit).
bool whole_number(const char *s, uint64_t *value) {
    const char *end;
    *value = read_number(s, &end);
    return end != s && *end == '\0';
}

// Answers 0, meaning unsupported, when the context, driver or callback is missing.
int32_t cap(pipe_context *pipe, pipe_cap c) {
    return pipe && pipe->driver && pipe->driver->query_cap ? pipe->driver->query_cap(pipe->driver, c) : 0;
}

// Tries the built-in names first and the driver's own queries last. A built-in query whose
// capability is missing also falls through to the driver lookup, so it may still be found there or
// be reported as unknown. A failed name does not stop the parse.
void add_source(hud_overlay *hud, hud_pane *pane, const char *name) {
    uint64_t index;
    if (!strcmp(name, "fps")) {
        hud_add_fps_graph(pane);
    } else if (!strcmp(name, "cpu")) {
        hud_add_cpu_graph(pane, HUD_ALL_CPUS);
    } else if (!strncmp(name, "cpu", 3) && whole_number(name + 3, &index)) {
        // An index beyond u32 names no processor; the read fails and nothing is added.
        if (index < HUD_ALL_CPUS) hud_add_cpu_graph(pane, uint32_t(index));
    } else if (!strcmp(name, "samples-passed") && cap(hud->pipe, PIPE_CAP_OCCLUSION_QUERY)) {
        hud_add_query_graph(pane, hud->pipe, name, PIPE_QUERY_OCCLUSION_COUNTER, 0, 0, 0, 0);
    } else if (!strcmp(name, "primitives-generated") && cap(hud->pipe, PIPE_CAP_MAX_STREAM_OUTPUT_BUFFERS)) {
        hud_add_query_graph(pane, hud->pipe, name, PIPE_QUERY_PRIMITIVES_GENERATED, 0, 0, 0, 0);
    } else {
        if (cap(hud->pipe, PIPE_CAP_PIPELINE_STATISTICS_QUERY)) {
            for (uint32_t i = 0; i < 11; ++i) {
                if (!strcmp(name, kPipelineStats[i])) {
                    hud_add_query_graph(pane, hud->pipe, name, PIPE_QUERY_PIPELINE_STATISTICS, i, 0, 0, 0);
                    return;
                }
            }
        }
        if (!hud_add_driver_query_graph(pane, hud->pipe, name))
            fprintf(stderr, "tarsine_hud: unknown driver query '%s'\n", name);
    }
}

// Appends at the tail, so panes keep the order of the configuration text.
void append_pane(hud_overlay *hud, hud_pane *pane) {
    pane->prev = hud->last_pane;
    pane->next = nullptr;
    if (hud->last_pane) hud->last_pane->next = pane;
    else hud->first_pane = pane;
    hud->last_pane = pane;
}

}  // namespace

// An extent of 0 counts as unset and gives 16384.
uint32_t hud_max_extent(const hud_overlay *hud) { return hud->max_extent ? hud->max_extent : 16384; }

// Returns the full token length even when the buffer holds just the first 255 characters, so the
// caller can step over the whole token and detect truncation.
size_t hud_read_token(const char *text, char buffer[256]) {
    size_t n = 0;
    while (text[n] && text[n] != '+' && text[n] != ',' && text[n] != ':' && text[n] != ';') {
        if (n < 255) buffer[n] = text[n];
        ++n;
    }
    buffer[n < 255 ? n : 255] = '\0';
    return n;
}

// Consumes leading '.letter[number]' groups and returns the start of the name. ".w256.h64fps" sets
// width 256 and height 64 and returns "fps". A missing number reads as 0 and is then raised to the
// letter's minimum, where it has one.
const char *hud_read_modifiers(const char *s, uint32_t *x, uint32_t *y, uint32_t *width, uint32_t *height,
                               uint64_t *ceiling, bool *dynamic) {
    while (*s == '.') {
        const char letter = s[1];
        const char *end = s + 2;
        uint64_t v = 0;
        switch (letter) {
        case 'c':
            v = read_number(s + 2, &end);
            *ceiling = v < 10 ? 10 : v;
            break;
        // Takes no number, so in ".datom-count" the name that remains is "atom-count".
        case 'd':
            *dynamic = true;
            break;
        case 'h':
            v = read_number(s + 2, &end);
            *height = clamp32(v < 50 ? 50 : v, UINT32_MAX);
            break;
        case 'w':
            v = read_number(s + 2, &end);
            *width = clamp32(v < 80 ? 80 : v, UINT32_MAX);
            break;
        case 'x':
            *x = clamp32(read_number(s + 2, &end), UINT32_MAX);
            break;
        case 'y':
            *y = clamp32(read_number(s + 2, &end), UINT32_MAX);
            break;
        default:
            fprintf(stderr, "tarsine_hud: syntax error: unexpected '%c'\n", letter);
            // Returns at the dot, so the unparsed remainder becomes the name to look up.
            return s;
        }
        s = end;
    }
    return s;
}

// Reads seconds and returns microseconds, falling back to half a second for missing, malformed,
// negative or oversized text. "0.25" gives 250000. Text after a valid number is ignored.
uint64_t hud_parse_period(const char *text) {
    constexpr uint64_t kDefault = 500000;
    if (!text) return kDefault;
    double d = 0;
    const char *end = text + strlen(text);
    const auto r = std::from_chars(text, end, d, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(d)) return kDefault;
    const float seconds = float(d);
    // Written as a negated comparison so that NaN fails too; the second test catches doubles too
    // large for float.
    if (!(seconds >= 0.0f) || !std::isfinite(seconds)) return kDefault;
    const float us = seconds * 1000.0f * 1000.0f;
    // The limit is 2^64; converting a larger float to uint64_t would be undefined.
    if (!(us < 18446744073709551616.0f)) return kDefault;
    return uint64_t(us);
}

void hud_parse_config(hud_overlay *hud, const char *text) {
    const uint32_t limit = hud_max_extent(hud);
    // These carry over from one name to the next, while width, ceiling and dynamic start afresh
    // for each name. column tracks the widest width seen in the current column.
    uint32_t x = 10, y = 10, height = 100, column = 251;
    hud_pane *pane = nullptr;
    const uint64_t period = hud_parse_period(getenv("TARSINE_HUD_PERIOD"));
    const char *p = text;
    char token[256];
    for (;;) {
        uint32_t width = 251;
        uint64_t ceiling = UINT64_MAX;
        bool dynamic = false;
        size_t n = hud_read_token(p, token);
        // An empty token at the end of the text, as after a trailing comma, ends the parse
        // silently.
        if (n == 0) {
            if (*p)
                fprintf(stderr, "tarsine_hud: syntax error: unexpected '%c' (%i) while parsing a string\n", *p,
                        int((unsigned char)*p));
            break;
        }
        const char *name = hud_read_modifiers(token, &x, &y, &width, &height, &ceiling, &dynamic);
        if (width > column) column = width;
        // The first name of a pane fixes its geometry, ceiling and dynamic flag. Modifiers on
        // names joined by '+' do not change the open pane, though their x, y and height still
        // affect later placement.
        if (!pane) {
            const uint32_t left = x > limit ? limit : x, top = y > limit ? limit : y;
            const uint32_t w = width > limit ? limit : width, h = height > limit ? limit : height;
            pane = hud_new_pane(left, top, left + w, top + h, period, ceiling, dynamic);
            if (!pane) break;
        }
        add_source(hud, pane, name);
        p += n;
        if (*p == ':') {
            if (!pane) {
                fprintf(stderr, "tarsine_hud: syntax error: unexpected ':', expected a name\n");
                break;
            }
            ++p;
            n = hud_read_token(p, token);
            if (n == 0 && *p)
                fprintf(stderr, "tarsine_hud: syntax error: unexpected '%c' (%i) while parsing a string\n", *p,
                        int((unsigned char)*p));
            p += n;
            uint64_t value;
            // The length test rejects a number cut off by the token buffer, whose visible digits
            // would otherwise pass as a smaller value.
            if (n == 0 || !whole_number(token, &value) || n > 255) {
                fprintf(stderr, "tarsine_hud: syntax error: unexpected '%c' (%i) after ':'\n", *p,
                        int((unsigned char)*p));
            } else {
                // Also kept as the floor below which a dynamic refit will not shrink the axis.
                pane->initial_max = value;
                hud_set_pane_max(pane, value);
            }
        }
        if (*p == '\0') break;
        switch (*p) {
        case '+':
            break;
        case ',': {
            // Leaves room under the pane for one text line per graph plus two. With y = 10, height
            // 100 and two graphs, the next pane starts at 110 plus four glyph heights. The 64-bit
            // sum cannot wrap before the clamp.
            const uint64_t next = uint64_t(y) + (uint64_t(pane->graph_count) + 2) * HUD_GLYPH_HEIGHT + height;
            y = clamp32(next, limit);
            height = 100;
            // A pane without graphs is not appended; it stays open and receives the next names.
            if (pane->graph_count) {
                append_pane(hud, pane);
                pane = nullptr;
            }
            break;
        }
        case ';': {
            y = 10;
            height = 100;
            // The next column starts beyond the widest pane of this one, plus seven glyph widths.
            x = clamp32(uint64_t(x) + 7 * HUD_GLYPH_WIDTH + column, limit);
            if (pane->graph_count) {
                append_pane(hud, pane);
                pane = nullptr;
            }
            column = 251;
            break;
        }
        default:
            fprintf(stderr, "tarsine_hud: syntax error: unexpected '%c'\n", *p);
            // Reached by a second ':' as in "fps:60:70". The next pass then finds an empty name at
            // that character, reports it and ends the loop.
            continue;  // parse on at this character
        }
        ++p;
    }
    // The last pane has no separator after it, so it is appended here. This also keeps what was
    // parsed before an error.
    if (pane) {
        if (pane->graph_count) append_pane(hud, pane);
        else hud_free_pane(pane);
    }
}

// Returns a zeroed, unlinked pane owned by the caller, or null when allocation fails. Both sides
// must span at least 2 pixels, since the inner size is an unsigned subtraction of the one-pixel
// borders.
hud_pane *hud_new_pane(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom, uint64_t period,
                       uint64_t ceiling, bool dynamic) {
    hud_pane *pane = static_cast<hud_pane *>(calloc(1, sizeof(hud_pane)));
    if (!pane) return nullptr;
    pane->left = left;
    pane->top = top;
    pane->right = right;
    pane->bottom = bottom;
    pane->inner_left = left + 1;
    pane->inner_top = top + 1;
    pane->inner_right = right - 1;
    pane->inner_bottom = bottom - 1;
    pane->inner_width = right - left - 2;
    pane->inner_height = bottom - top - 2;
    // Same as -inner_height / 10, matching the starting maximum of 10: a height of 100 gives -9.8.
    // It is negative because y grows downwards.
    pane->y_scale = (float(top) - float(bottom) + 2.0f) / 10.0f;
    // One point per two pixels: a width of 251 gives 126 points, at x = 0 to 250.
    pane->ring_length = (right - left + 2) / 2;
    pane->max_value = pane->initial_max = 10;
    pane->ceiling = ceiling;
    pane->dynamic = dynamic;
    pane->period = period;
    return pane;
}

// Reads next before freeing each graph. The pane is not unlinked from an overlay, so the caller
// must have taken it off the list or be dropping the whole list.
void hud_free_pane(hud_pane *pane) {
    for (hud_graph *g = pane->first_graph; g;) {
        hud_graph *next = g->next;
        free(g->points);
        if (g->release) g->release(g->source);
        free(g);
        g = next;
    }
    free(pane);
}

// Takes ownership of the graph in every case: if the point buffer cannot be allocated, the graph
// is released and freed, so callers must not assume it is still alive afterwards.
void hud_attach_graph(hud_pane *pane, hud_graph *graph) {
    for (char *c = graph->name; *c; ++c)
        if (*c == '-') *c = ' ';
    graph->points = static_cast<float *>(calloc(size_t(pane->ring_length) * 2, sizeof(float)));
    if (!graph->points) {
        if (graph->release) graph->release(graph->source);
        free(graph);
        return;
    }
    // Colours repeat after seven graphs, so the eighth shares the first one's.
    memcpy(graph->color, kColors[pane->graph_count % 7], sizeof(graph->color));
    graph->pane = pane;
    graph->prev = pane->last_graph;
    graph->next = nullptr;
    if (pane->last_graph) pane->last_graph->next = graph;
    else pane->first_graph = graph;
    pane->last_graph = graph;
    ++pane->graph_count;
}

// Keeps y_scale in step with max_value, so the maximum should be changed through here. A value of
// 0 is scaled as 1 to avoid dividing by zero.
void hud_set_pane_max(hud_pane *pane, uint64_t value) {
    pane->max_value = value;
    pane->y_scale = -float(pane->inner_height) / float(value ? value : 1);
}

namespace {
void refit(hud_pane *pane, hud_graph *graph) {
    // Graphs sharing a pane usually advance together; the marker lets the first one at a new
    // position do the scan and the others at that position skip it.
    if (pane->refit_marker != graph->next_pos) {
        float highest = 0;
        for (hud_graph *g = pane->first_graph; g; g = g->next)
            for (uint32_t i = 0; i < g->point_count; ++i)
                if (g->points[2 * i + 1] > highest) highest = g->points[2 * i + 1];
        // Values near UINT64_MAX round up to 2^64 as float, which cannot be converted back, so
        // they are capped.
        uint64_t top = highest >= 18446744073709551616.0f ? UINT64_MAX : uint64_t(highest);
        if (top < pane->initial_max) top = pane->initial_max;
        hud_set_pane_max(pane, top);
    }
    pane->refit_marker = graph->next_pos;
}
}  // namespace

void hud_push_value(hud_graph *graph, uint64_t value) {
    hud_pane *pane = graph->pane;
    // Stored before the clamp, so the current value stays exact while the plotted point obeys the
    // ceiling.
    graph->current_value = value;
    if (value > pane->ceiling) value = pane->ceiling;
    // When the ring is full, the newest point is copied to slot 0 and writing resumes at slot 1,
    // so the line continues from the left edge. With 126 points, slot 125 moves to slot 0.
    if (graph->next_pos == pane->ring_length) {
        const uint32_t last = pane->ring_length - 1;
        graph->points[0] = 0;
        graph->points[1] = graph->points[2 * last + 1];
        graph->next_pos = 1;
    }
    graph->points[2 * graph->next_pos] = float(2 * graph->next_pos);
    graph->points[2 * graph->next_pos + 1] = float(value);
    ++graph->next_pos;
    // Stays at the ring length after wrapping, so the older points right of the write position
    // still count.
    if (graph->point_count < pane->ring_length) ++graph->point_count;
    // The refit may lower the axis or be skipped for this graph, so the check after it makes sure
    // the new value still fits.
    if (pane->dynamic) refit(pane, graph);
    if (value > pane->max_value) hud_set_pane_max(pane, value);
}

// Lists the names usable on this machine: processors found, capabilities reported and driver
// queries. A null driver just shortens the list.
void hud_print_help(pipe_driver *driver) {
    static const char *const kLines[] = {
        "Syntax: TARSINE_HUD=name1[+name2][...][:value1][,nameI...][;nameJ...]",
        "",
        "  Names are identifiers of data sources which will be drawn as graphs",
        "  in panes. Multiple graphs can be drawn in the same pane.",
        "  There can be multiple panes placed in rows and columns.",
        "",
        "  '+' separates names which will share a pane.",
        "  ':[value]' specifies the initial maximum value of the Y axis",
        "             for the given pane.",
        "  ',' creates a new pane below the last one.",
        "  ';' creates a new pane at the top of the next column.",
        "",
        "  Example: TARSINE_HUD=\"cpu,fps;primitives-generated\"",
        "",
        "  Additionally, by prepending '.[identifier][value]' modifiers to",
        "  a name, it is possible to explicitly set the location and size",
        "  of a pane, along with limiting overall maximum value of the",
        "  Y axis and activating dynamic readjustment of the Y axis.",
        "  Several modifiers may be applied to the same pane simultaneously.",
        "",
        "  'x[value]' sets the location of the pane on the x axis relative",
        "             to the upper-left corner of the viewport, in pixels.",
        "  'y[value]' sets the location of the pane on the y axis relative",
        "             to the upper-left corner of the viewport, in pixels.",
        "  'w[value]' sets width of the graph pixels.",
        "  'h[value]' sets height of the graph in pixels.",
        "  'c[value]' sets the ceiling of the value of the Y axis.",
        "             If the graph needs to draw values higher than",
        "             the ceiling allows, the value is clamped.",
        "  'd' activates dynamic Y axis readjustment to set the value of",
        "      the Y axis to match the highest value still visible in the graph.",
        "",
        "  If 'c' and 'd' modifiers are used simultaneously, both are in effect:",
        "  the Y axis does not go above the restriction imposed by 'c' while",
        "  still adjusting the value of the Y axis down when appropriate.",
        "",
        "  Example: TARSINE_HUD=\".w256.h64.x1600.y520.d.c1000fps+cpu,.datom-count\"",
        "",
        "  Available names:",
        "    fps",
        "    cpu",
    };
    for (const char *line : kLines) printf("%s\n", line);
    const uint32_t cpus = hud_count_cpus();
    for (uint32_t i = 0; i < cpus; ++i) printf("    cpu%u\n", i);
    auto has = [driver](pipe_cap c) { return driver && driver->query_cap && driver->query_cap(driver, c) != 0; };
    if (has(PIPE_CAP_OCCLUSION_QUERY)) printf("    samples-passed\n");
    if (has(PIPE_CAP_MAX_STREAM_OUTPUT_BUFFERS)) printf("    primitives-generated\n");
    if (has(PIPE_CAP_PIPELINE_STATISTICS_QUERY))
        for (const char *n : kPipelineStats) printf("    %s\n", n);
    if (driver && driver->enumerate_driver_queries) {
        // A null info pointer asks for the number of queries; the loop then fetches them one by
        // one.
        const int32_t count = driver->enumerate_driver_queries(driver, 0, nullptr);
        for (int32_t i = 0; i < count; ++i) {
            pipe_driver_query_info info{};
            if (driver->enumerate_driver_queries(driver, uint32_t(i), &info) && info.name)
                printf("    %s\n", info.name);
        }
    }
    printf("\n");
    fflush(stdout);
}

// Returns null when the option is unset or empty, when it asks for help, or when setup fails.
// Otherwise the caller owns the overlay, which may have no panes if no name matched a source.
hud_overlay *hud_overlay_create(pipe_context *pipe, cso_binder *binder) {
    const char *env = debug_get_option("TARSINE_HUD", nullptr);
    if (!env || !*env) return nullptr;
    // Handled before the argument checks, so help works without a context.
    if (!strcmp(env, "help")) {
        hud_print_help(pipe ? pipe->driver : nullptr);
        return nullptr;
    }
    if (!pipe || !binder) return nullptr;
    hud_overlay *hud = static_cast<hud_overlay *>(calloc(1, sizeof(hud_overlay)));
    if (!hud) return nullptr;
    hud->pipe = pipe;
    hud->binder = binder;
    // On failure a plain free is enough, as no pane exists yet.
    if (!hud_init_draw_state(hud)) {
        free(hud);
        return nullptr;
    }
    hud_parse_config(hud, env);
    return hud;
}

// Accepts null. Panes go first, then the draw state, and the overlay record last because both
// steps still use it.
void hud_overlay_destroy(hud_overlay *hud) {
    if (!hud) return;
    for (hud_pane *p = hud->first_pane; p;) {
        hud_pane *next = p->next;
        hud_free_pane(p);
        p = next;
    }
    hud->first_pane = hud->last_pane = nullptr;
    hud_fini_draw_state(hud);
    free(hud);
}
