// The vertex-split front end: cuts runs into middle-end segments and turns application
// elements into a compact fetch list plus 16-bit draw elements.
#include <stdlib.h>
#include <string.h>

#include "pipe/draw/draw_private.h"

namespace {

uint32_t read_element(const draw_module *draw, uint32_t position) {
    return draw_read_element(draw->index_data, draw->draw_elt_size, position);
}

// Element at a position, 0 past the end of the index data.
uint32_t element_or_zero(const draw_module *draw, uint32_t position) {
    return position < draw->max_elt_position ? read_element(draw, position) : 0;
}

bool is_fan(uint32_t prim) { return prim == PIPE_PRIM_TRIANGLE_FAN || prim == PIPE_PRIM_POLYGON; }
bool is_strip(uint32_t prim) {
    return prim == PIPE_PRIM_TRIANGLE_STRIP || prim == PIPE_PRIM_TRIANGLE_STRIP_ADJACENCY;
}

// ---- indexed segments ----

void cache_reset(draw_frontend *fe) {
    memset(fe->cache_values, 0xFF, sizeof fe->cache_values);
    fe->has_max_fetch = 0;
    fe->fetch_count = 0;
    fe->draw_count = 0;
}

// Draws the element v through the segment's vertex cache, fetching it on a miss or when
// forced; fetch and drawn count the fetched and drawn elements. Empty slots hold all ones,
// itself a legal index: its first use in a segment is a miss.
inline void cache_element(draw_frontend *fe, uint32_t v, bool force, uint32_t &fetch, uint32_t &drawn) {
    if (v == 0xFFFFFFFFu && !fe->has_max_fetch) {
        force = true;
        fe->has_max_fetch = 1;
    }
    const uint32_t slot = v & 0xFFu;
    if (force || fe->cache_values[slot] != v) {
        fe->cache_values[slot] = v;
        fe->cache_positions[slot] = static_cast<uint16_t>(fetch);
        fe->fetch_elts[fetch++] = v;
    }
    fe->draw_elts[drawn++] = fe->cache_positions[slot];
}

void add_element(draw_frontend *fe, uint32_t position) {
    const draw_module *draw = fe->draw;
    uint32_t v = element_or_zero(draw, position);
    bool force = false;
    if (draw->index_bias != 0) {
        const int32_t b = draw->index_bias;
        const uint32_t sum = v + static_cast<uint32_t>(b);
        const int32_t sv = static_cast<int32_t>(v);
        // A signed overflow of element + bias fetches the all-ones index (clamped by the fetch).
        if ((sv > 0 && b > 0 && static_cast<int32_t>(sum) < 0) || (sv < 0 && b < 0 && static_cast<int32_t>(sum) >= 0)) {
            v = 0xFFFFFFFFu;
            force = true;
        } else {
            v = sum;
        }
    }
    uint32_t fetch = fe->fetch_count, drawn = fe->draw_count;
    cache_element(fe, v, force, fetch, drawn);
    fe->fetch_count = static_cast<uint16_t>(fetch);
    fe->draw_count = static_cast<uint16_t>(drawn);
}

// add_element for the positions first .. first + n - 1 of a draw without index bias whose
// elements all lie inside the index data: the same cache, read straight from the data.
template <typename T>
void add_elements(draw_frontend *fe, uint32_t first, uint32_t n) {
    const uint8_t *bytes = static_cast<const uint8_t *>(fe->draw->index_data) + size_t{first} * sizeof(T);
    uint32_t fetch = fe->fetch_count, drawn = fe->draw_count;
    for (uint32_t k = 0; k < n; ++k) {
        T element;
        memcpy(&element, bytes + size_t{k} * sizeof(T), sizeof(T));
        cache_element(fe, element, false, fetch, drawn);
    }
    fe->fetch_count = static_cast<uint16_t>(fetch);
    fe->draw_count = static_cast<uint16_t>(drawn);
}

inline uint32_t add_wrap(uint32_t a, uint32_t b) {
    const uint32_t s = a + b;
    return s < a ? 0xFFFFFFFFu : s;
}

void run_segment(draw_frontend *fe, uint32_t istart, uint32_t n, uint32_t flags, const uint32_t *spoke,
                 const uint32_t *close) {
    cache_reset(fe);
    uint32_t k = 0;
    if (spoke) {
        add_element(fe, *spoke);
        k = 1;
    }
    const draw_module *draw = fe->draw;
    if (draw->index_bias == 0 && k < n && uint64_t{istart} + n <= draw->max_elt_position) {
        switch (draw->draw_elt_size) {
        case 1: add_elements<uint8_t>(fe, istart + k, n - k); break;
        case 2: add_elements<uint16_t>(fe, istart + k, n - k); break;
        default: add_elements<uint32_t>(fe, istart + k, n - k); break;
        }
        k = n;
    }
    for (; k < n; ++k) add_element(fe, add_wrap(istart, k));
    if (close) add_element(fe, *close);
    fe->middle->run(fe->middle, fe->fetch_elts, fe->fetch_count, fe->draw_elts, fe->draw_count, flags);
}

// The whole run as one index range when its elements stay inside [min, max].
bool try_direct_range(draw_frontend *fe, uint32_t start, uint32_t count) {
    draw_module *draw = fe->draw;
    const uint64_t end = uint64_t{start} + count;
    if (start >= draw->max_elt_position || end > draw->max_elt_position) return false;
    const uint32_t lo = draw->min_index, hi = draw->max_index;
    if (hi < lo || count - 1 < hi - lo) return false;
    const bool direct16 = draw->draw_elt_size == 2 && lo == 0;
    if (direct16 ? count > fe->max_vertices : count > fe->segment_size) return false;
    for (uint32_t i = 0; i < draw->layout_count; ++i)
        if (draw->layout[i].instance_divisor != 0) return false;
    const uint32_t base = lo + static_cast<uint32_t>(draw->index_bias);
    if (base < lo || base < static_cast<uint32_t>(draw->index_bias)) return false;
    const uint32_t range = hi - lo + 1;
    // Elements outside the declared range would index past the fetched vertices: such a
    // run goes through the segment builder, whose fetch is bounded.
    if (direct16) {
        const uint8_t *bytes = static_cast<const uint8_t *>(draw->index_data) + size_t{start} * 2;
        for (uint32_t k = 0; k < count; ++k) {
            uint16_t e;
            memcpy(&e, bytes + 2 * k, 2);
            if (e > hi) return false;
        }
        const uint16_t *elts = reinterpret_cast<const uint16_t *>(bytes);
        if ((reinterpret_cast<uintptr_t>(bytes) & 1u) == 0)
            return fe->middle->run_linear_elts(fe->middle, base, range, elts, count, 0);
        if (count > DRAW_SEGMENT_MAX) return false;
        memcpy(fe->draw_elts, bytes, size_t{count} * 2);  // unaligned data: an aligned copy
        return fe->middle->run_linear_elts(fe->middle, base, range, fe->draw_elts, count, 0);
    }
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t e = read_element(draw, start + k);
        if (e < lo || e > hi) return false;
        fe->draw_elts[k] = static_cast<uint16_t>(e - lo);
    }
    return fe->middle->run_linear_elts(fe->middle, base, range, fe->draw_elts, count, 0);
}

// Types whose element runs the emit step can hand to the back end in pieces of its index
// limit (lists and strips); loops and fans need their first vertex in every piece, and the
// adjacency types are assembled first.
bool range_prim(uint32_t prim) {
    switch (prim) {
    case PIPE_PRIM_POINTS:
    case PIPE_PRIM_LINES:
    case PIPE_PRIM_LINE_STRIP:
    case PIPE_PRIM_TRIANGLES:
    case PIPE_PRIM_TRIANGLE_STRIP:
    case PIPE_PRIM_QUADS:
    case PIPE_PRIM_QUAD_STRIP: return true;
    default: return false;
    }
}

// Whether the vertices lo .. hi, biased, can be shaded as one range for a run of count
// elements: no wider than the run or than 16-bit draw elements reach, and no element plus
// the bias can overflow (the segment builder's overflow rule then applies).
bool range_fits(const draw_module *draw, uint32_t lo, uint32_t hi, uint32_t count) {
    if (hi < lo || hi > 0x7FFFFFFFu) return false;
    const uint32_t range = hi - lo + 1;
    if (range > count || range > DRAW_RANGE_MAX_VERTICES) return false;
    return int64_t{lo} + draw->index_bias >= 0 && int64_t{hi} + draw->index_bias <= 0x7FFFFFFF;
}

// A run longer than a segment whose elements span few vertices: the span is fetched and
// shaded once and every element indexes it, where the segments would shade the vertices
// they share again. A vertex's results do not depend on the segment that shades it, so
// the pixels are those of the segments. Declared bounds (the driver's scan of the request or
// the application's range) save a pass over the elements; the pass that makes the draw
// elements checks each against them, and a run outside them takes the segments. Without
// usable declared bounds the elements' own are taken. Instanced attributes keep the
// segments too.
bool try_shade_range(draw_frontend *fe, uint32_t start, uint32_t count) {
    draw_module *draw = fe->draw;
    if (!range_prim(fe->prim) || draw->gs) return false;
    if (start >= draw->max_elt_position || uint64_t{start} + count > draw->max_elt_position) return false;
    for (uint32_t i = 0; i < draw->layout_count; ++i)
        if (draw->layout[i].instance_divisor != 0) return false;
    const uint32_t size = draw->draw_elt_size;
    const uint8_t *bytes = static_cast<const uint8_t *>(draw->index_data) + size_t{start} * size;
    uint32_t lo = draw->min_index, hi = draw->max_index;
    if (hi == 0xFFFFFFFFu || !range_fits(draw, lo, hi, count)) {
        draw_element_bounds(bytes, size, count, &lo, &hi);
        if (!range_fits(draw, lo, hi, count)) return false;
    }
    if (count > fe->range_capacity) {
        auto *p = static_cast<uint16_t *>(malloc(size_t{count} * sizeof(uint16_t)));
        if (!p) return false;
        free(fe->range_elts);
        fe->range_elts = p;
        fe->range_capacity = count;
    }
    if (!draw_element_offsets(bytes, size, count, lo, hi - lo, fe->range_elts)) return false;
    const uint32_t first = static_cast<uint32_t>(int64_t{lo} + draw->index_bias);
    return fe->middle->run_linear_elts(fe->middle, first, hi - lo + 1, fe->range_elts, count, 0);
}

// Length of a full segment for a split run.
uint32_t segment_length(uint32_t prim, uint32_t limit, uint32_t count) {
    const draw_prim_step s = draw_prim_trim_step(prim);
    uint32_t len = limit < count ? limit : count;
    len = draw_trim_count(prim, len);
    if (is_strip(prim) && len < count && len >= s.first && ((len - s.first) / s.step) % 2 == 0) len -= s.step;
    return len;
}

template <typename Segment>
void walk_segments(uint32_t prim, uint32_t count, uint32_t len, Segment segment) {
    const draw_prim_step s = draw_prim_trim_step(prim);
    const uint32_t overlap = s.first - s.step;
    if (len < s.first || len <= overlap) return;  // no segment could make progress
    uint32_t o = 0;
    uint32_t flags = DRAW_SPLIT_AFTER;
    while (o < count) {
        if (len < count - o) {
            segment(o, len, flags);
            o += len - overlap;
            flags |= DRAW_SPLIT_BEFORE;
        } else {
            flags &= ~DRAW_SPLIT_AFTER;
            segment(o, count - o, flags);
            break;
        }
    }
}

void run_linear(draw_frontend *fe, uint32_t start, uint32_t count) {
    const uint32_t prim = fe->prim;
    count = draw_trim_count(prim, count);
    if (count == 0 || count < draw_prim_trim_step(prim).first || fe->max_vertices == 0) return;
    if (count <= fe->max_vertices) {
        fe->middle->run_linear(fe->middle, start, count, 0);
        return;
    }
    uint32_t limit = fe->max_vertices;
    if (prim == PIPE_PRIM_LINE_LOOP) limit = fe->segment_size - 1u;
    else if (is_fan(prim)) limit = fe->segment_size;
    const uint32_t len = segment_length(prim, limit, count);
    walk_segments(prim, count, len, [&](uint32_t o, uint32_t n, uint32_t flags) {
        const uint32_t first = start + o;
        if (prim == PIPE_PRIM_LINE_LOOP && flags == DRAW_SPLIT_BEFORE) {
            // The last piece closes the loop: its vertices, then the loop's first one.
            for (uint32_t k = 0; k < n; ++k) fe->fetch_elts[k] = first + k;
            fe->fetch_elts[n] = start;
            fe->middle->run(fe->middle, fe->fetch_elts, n + 1, fe->identity, n + 1, flags);
        } else if (is_fan(prim) && (flags & DRAW_SPLIT_BEFORE)) {
            fe->fetch_elts[0] = start;  // the fan centre replaces the piece's own first vertex
            for (uint32_t k = 1; k < n; ++k) fe->fetch_elts[k] = first + k;
            fe->middle->run(fe->middle, fe->fetch_elts, n, fe->identity, n, flags);
        } else {
            fe->middle->run_linear(fe->middle, first, n, flags);
        }
    });
}

void run_indexed(draw_frontend *fe, uint32_t start, uint32_t count) {
    const uint32_t prim = fe->prim;
    count = draw_trim_count(prim, count);
    if (count == 0 || count < draw_prim_trim_step(prim).first || fe->segment_size == 0) return;
    if (try_direct_range(fe, start, count)) return;
    if (count <= fe->segment_size) {
        run_segment(fe, start, count, 0, nullptr, nullptr);
        return;
    }
    if (try_shade_range(fe, start, count)) return;
    const uint32_t limit = prim == PIPE_PRIM_LINE_LOOP ? fe->segment_size - 1u : fe->segment_size;
    const uint32_t len = segment_length(prim, limit, count);
    walk_segments(prim, count, len, [&](uint32_t o, uint32_t n, uint32_t flags) {
        const uint32_t istart = add_wrap(start, o);
        if (prim == PIPE_PRIM_LINE_LOOP && flags == DRAW_SPLIT_BEFORE) {
            run_segment(fe, istart, n, flags, nullptr, &start);
        } else if (is_fan(prim) && (flags & DRAW_SPLIT_BEFORE)) {
            run_segment(fe, istart, n, flags, &start, nullptr);
        } else {
            run_segment(fe, istart, n, flags, nullptr, nullptr);
        }
    });
}

void frontend_prepare(draw_frontend *fe, uint32_t prim, draw_middle_end *me, uint32_t path_flags) {
    switch (fe->draw->draw_elt_size) {
    case 0: fe->run = run_linear; break;
    case 1:
    case 2:
    case 4: fe->run = run_indexed; break;
    default: break;  // no run for other sizes: the previous one stays
    }
    fe->prim = prim;
    fe->middle = me;
    fe->max_vertices = 0;
    me->prepare(me, prim, path_flags, &fe->max_vertices);
    fe->segment_size = static_cast<uint16_t>(fe->max_vertices < DRAW_SEGMENT_MAX ? fe->max_vertices : DRAW_SEGMENT_MAX);
}

void frontend_flush(draw_frontend *fe, uint32_t flags) {
    if ((flags & DRAW_FLUSH_STATE_CHANGE) && fe->middle) {
        fe->middle->finish(fe->middle);
        fe->middle = nullptr;
    }
}

void frontend_destroy(draw_frontend *fe) {
    free(fe->range_elts);
    free(fe);
}

}  // namespace

draw_frontend *draw_new_frontend(draw_module *draw) {
    auto *fe = static_cast<draw_frontend *>(calloc(1, sizeof(draw_frontend)));
    if (!fe) return nullptr;
    fe->prepare = frontend_prepare;
    fe->run = run_linear;
    fe->flush = frontend_flush;
    fe->destroy = frontend_destroy;
    fe->draw = draw;
    for (uint32_t i = 0; i < DRAW_SEGMENT_MAX; ++i) fe->identity[i] = static_cast<uint16_t>(i);
    return fe;
}
