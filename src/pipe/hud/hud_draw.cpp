// Drawing the overlay through the pipe interface: state saved and restored around three
// batched draws (backgrounds, white lines, text) and the per-graph lines, and the font texture.
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>

#include "pipe/hud/hud_context.h"
#include "pipe/format/u_format.h"
#include "pipe/hud/hud_private.h"
#include "pipe/p_refcount.h"
#include "pipe/util/cso_binder.h"
#include "pipe/util/u_draw_quad.h"
#include "pipe/util/u_uploader.h"
#include "pipe/zirc/zirc_asm.h"
#include "pipe/zirc/zirc_check.h"
#include "pipe/zirc/zirc_simple_shaders.h"
#include "pipe/zirc/zirc_token.h"

namespace {

// Positions arrive in pixels and are first scaled by CONST[2].xy and moved by CONST[1].zw, then
// turned into clip space as pixel * 2 / size - 1. On an 800-wide target x = 400 gives 400 * 2 /
// 800 - 1 = 0, the middle. The layout of CONST must match what set_constants writes.
constexpr const char kVertexShader[] =
    "VERT\n"
    "DCL IN[0..1]\n"
    "DCL OUT[0], POSITION\n"
    "DCL OUT[1], COLOR[0]\n"
    "DCL OUT[2], GENERIC[0]\n"
    "DCL CONST[0..2]\n"
    "DCL TEMP[0]\n"
    "IMM[0] FLT32 { -1, 0, 0, 1 }\n"
    "MAD TEMP[0].xy, IN[0], CONST[2].xyyy, CONST[1].zwww\n"
    "MAD OUT[0].xy, TEMP[0], CONST[1].xyyy, IMM[0].xxxx\n"
    "MOV OUT[0].zw, IMM[0]\n"
    "MOV OUT[1], CONST[0]\n"
    "MOV OUT[2], IN[1]\n"
    "END\n";

// The RECT target takes texel coordinates, not 0..1 ones. The red channel goes to colour and alpha
// alike, so with the source-alpha blend a zero texel leaves the background as it was. The vertex
// colour is not used here.
constexpr const char kTextShader[] =
    "FRAG\n"
    "DCL IN[0], GENERIC[0], LINEAR\n"
    "DCL SAMP[0]\n"
    "DCL OUT[0], COLOR[0]\n"
    "DCL TEMP[0]\n"
    "TEX TEMP[0], IN[0], SAMP[0], RECT\n"
    "MOV OUT[0], TEMP[0].xxxx\n"
    "END\n";

// Assembles and checks a text, then hands it to the shader-creation hook.
void *make_shader(pipe_context *pipe, const char *text, bool vertex) {
    // The tokens live on this stack frame, so the array is gone once make_shader returns. A text
    // that fails to assemble or to validate gives null, which hud_init_draw_state treats like a
    // failed hook.
    zirc_token tokens[256];
    zirc_asm_state st;
    zirc_asm_init(&st, text, tokens, 256);
    if (!zirc_asm_run(&st) || !zirc_validate_tokens(tokens)) return nullptr;
    pipe_shader_desc d{};
    d.tokens = tokens;
    return vertex ? pipe->new_vertex_shader(pipe, &d) : pipe->new_fragment_shader(pipe, &d);
}

// Divides by the frame size, so hud_overlay_draw must have stored a non-zero width and height
// first. The one array in the overlay is overwritten for each use, so a new colour or transform
// has to be set right before the draw that needs it.
void set_constants(hud_overlay *hud, const float color[4], float tx, float ty, float sx, float sy) {
    memcpy(hud->constants, color, 4 * sizeof(float));
    hud->constants[4] = 2.0f / float(hud->frame_width);
    hud->constants[5] = 2.0f / float(hud->frame_height);
    hud->constants[6] = tx;
    hud->constants[7] = ty;
    hud->constants[8] = sx;
    hud->constants[9] = sy;
    cso_bind_constant_buffer(hud->binder, PIPE_SHADER_VERTEX, 0, &hud->constbuf);
}

// Takes batch memory from the uploader; a failure leaves the batch with no room.
void hud_reserve_vertices(hud_overlay *hud, hud_batch *b, uint32_t count, uint32_t stride) {
    *b = hud_batch{};
    void *ptr = nullptr;
    uint32_t offset = 0;
    // On failure map stays null and capacity 0, which push_xy and hud_queue_string test, so the
    // frame goes on without that batch.
    if (util_uploader_alloc(hud->uploader, 0, count * stride, &offset, &b->binding.buffer, &ptr) != 0 || !ptr)
        return;
    b->map = static_cast<float *>(ptr);
    b->binding.stride = stride;
    b->binding.buffer_offset = offset;
    b->capacity = count;
}

// Ends a batch's life for this frame. It has to run even for an empty batch, because the buffer
// reference taken in hud_reserve_vertices is dropped here.
void draw_batch(hud_overlay *hud, hud_batch *b, pipe_prim prim) {
    if (b->count) {
        cso_bind_vertex_buffers(hud->binder, cso_aux_vertex_buffer_slot(hud->binder), 1, &b->binding);
        // Stride 16 means position plus texture coordinate (text); the 8-byte batches hold just a
        // position and need the solid layout.
        cso_bind_vertex_elements(hud->binder, 2, b->binding.stride == 16 ? hud->attribs : hud->solid_attribs);
        cso_draw_vertices(hud->binder, prim, b->count);
    }
    pipe_resource_set_ref(&b->binding.buffer, nullptr);
    *b = hud_batch{};
}

// Appends vertices of two floats; the excess beyond the batch is dropped.
void push_xy(hud_batch *b, const float *xy, uint32_t n) {
    // A group goes in whole or not at all, so a quad or line is never split. With 510 of 512
    // vertices used, a quad of 4 is refused although 2 would fit.
    if (!b->map || b->capacity - b->count < n) return;
    memcpy(b->map + size_t(b->count) * 2, xy, size_t(n) * 2 * sizeof(float));
    b->count += n;
}

void queue_line(hud_overlay *hud, float x1, float y1, float x2, float y2) {
    const float v[4] = {x1, y1, x2, y2};
    push_xy(&hud->lines, v, 2);
}

void hud_queue_background_quad(hud_overlay *hud, float x1, float y1, float x2, float y2) {
    // Corners run around the rectangle: top left, bottom left, bottom right, top right.
    // PIPE_PRIM_QUADS needs them in ring order; a zigzag order would give a crossed shape.
    const float v[8] = {x1, y1, x1, y2, x2, y2, x2, y1};
    push_xy(&hud->bg, v, 4);
}

// The attribute lets the compiler check the arguments against the format: the format is parameter
// 4 and the values start at 5.
void hud_queue_string(hud_overlay *hud, uint32_t x, uint32_t y, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void hud_queue_string(hud_overlay *hud, uint32_t x, uint32_t y, const char *format, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, format);
    const int n = vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    if (n <= 0) return;
    // vsnprintf returns the length the full text would have had, which can exceed the buffer.
    // strlen measures what was really stored, at most 255 characters.
    const size_t len = strlen(buf);
    const float fx = float(x), fy = float(y), gw = float(HUD_GLYPH_WIDTH), gh = float(HUD_GLYPH_HEIGHT);
    // The backing quad covers spaces too and goes into its own batch, which is drawn before the
    // text.
    hud_queue_background_quad(hud, fx, fy, fx + float(len) * gw, fy + gh);
    hud_batch *t = &hud->text;
    for (size_t i = 0; i < len; ++i) {
        const float left = fx + float(i) * gw;
        // Without the unsigned cast a byte above 127 could be negative and give a cell outside the
        // font texture.
        const unsigned char c = static_cast<unsigned char>(buf[i]);
        // A space costs no vertices, yet the next glyph still moves on, since left is computed
        // from i.
        if (c == ' ') continue;
        if (!t->map || t->capacity - t->count < 4) return;
        // The font is a grid of 16 by 16 cells in code order, as hud_make_font fills it. 'A' is
        // 65, so column 65 % 16 = 1 and row 65 / 16 = 4, which gives texel (8, 56).
        const float s = float(HUD_GLYPH_WIDTH * (c % 16)), tt = float(HUD_GLYPH_HEIGHT * (c / 16));
        const float v[16] = {left,      fy,      s,      tt,      left,      fy + gh, s,      tt + gh,
                             left + gw, fy + gh, s + gw, tt + gh, left + gw, fy,      s + gw, tt};
        memcpy(t->map + size_t(t->count) * 4, v, sizeof(v));
        t->count += 4;
    }
}

void hud_queue_pane(hud_overlay *hud, hud_pane *pane) {
    char num[128];
    hud_queue_background_quad(hud, float(pane->left), float(pane->top), float(pane->right), float(pane->bottom));
    for (uint32_t i = 0; i <= 5; ++i) {
        // Computes max * i / 5 without forming max * i, which could overflow 64 bits. For max = 7
        // and i = 3: 1 * 3 + 2 * 3 / 5 = 3 + 1 = 4. At i = 5 it yields max exactly.
        const uint64_t v = pane->max_value / 5 * i + pane->max_value % 5 * i / 5;
        hud_format_number(v, pane->max_value, pane->number_kind, num);
        // Label 0 sits at the bottom and label 5 at the top; half a glyph is taken off to centre
        // the text on its grid line. With inner_top 20, inner_height 100 and i = 2: 20 + 60 - 7 =
        // 73.
        const uint32_t y = pane->inner_top + (5 - i) * pane->inner_height / 5 - HUD_GLYPH_HEIGHT / 2;
        hud_queue_string(hud, pane->right + 2, y, "%s", num);
    }
    uint32_t k = 0;
    for (hud_graph *g = pane->first_graph; g; g = g->next, ++k) {
        hud_format_number(g->current_value, pane->max_value, pane->number_kind, num);
        // The two leading spaces keep 16 pixels free for the coloured square that
        // hud_draw_pane_colours puts there. Both use the same row step of one glyph height, so
        // change them together.
        hud_queue_string(hud, pane->left + 2, pane->bottom + 2 + k * HUD_GLYPH_HEIGHT, "  %s: %s", g->name, num);
    }
    const float l = float(pane->left), t = float(pane->top), r = float(pane->right), b = float(pane->bottom);
    queue_line(hud, l, t, r, t);
    queue_line(hud, r, t, r, b);
    queue_line(hud, l, b, r, b);
    queue_line(hud, l, t, l, b);
    for (uint32_t i = 0; i <= 5; ++i) {
        const double v = double(i) * double(pane->max_value) / 5.0;
        // Same mapping as the graph strips: value times y_scale, measured from inner_bottom. As y
        // grows downwards, y_scale has to be negative for larger values to stand higher. Rounding
        // puts the line on a whole pixel.
        const float y = float(std::round(v * double(pane->y_scale) + double(pane->inner_bottom)));
        queue_line(hud, l, y, r, y);
    }
}

// Draws straight from the caller's array instead of a batch, with the vertex shader doing the
// shift and scale, so graph points can stay in value units. It leaves its own constants, vertex
// buffer and fragment shader bound.
void hud_draw_solid_prims(hud_overlay *hud, pipe_prim prim, const float *points, uint32_t count, const float color[4],
                          float xoff, float yoff, float yscale) {
    set_constants(hud, color, xoff, yoff, 1.0f, yscale);
    pipe_vertex_buffer_binding vb{};
    vb.stride = 8;
    vb.user_buffer = points;
    cso_bind_vertex_buffers(hud->binder, cso_aux_vertex_buffer_slot(hud->binder), 1, &vb);
    cso_bind_vertex_elements(hud->binder, 2, hud->solid_attribs);
    cso_bind_fragment_shader(hud->binder, hud->fs_color);
    cso_draw_vertices(hud->binder, prim, count);
}

void hud_draw_graph_strip(hud_overlay *hud, hud_graph *g, float xoff, float yoff, float yscale) {
    // A line strip needs two points.
    if (g->point_count < 2) return;
    const hud_pane *pane = g->pane;
    const float color[4] = {g->color[0], g->color[1], g->color[2], 1.0f};
    const float ring = float(pane->ring_length), next = float(g->next_pos);
    // The ring is drawn as two strips. This one holds slots 0 to next_pos - 1, the newest values,
    // shifted to the right end. Each slot counts as two pixels: with ring_length 100 and next_pos
    // 30 the shift is (100 - 30 - 1) * 2 - 1 = 137.
    hud_draw_solid_prims(hud, PIPE_PRIM_LINE_STRIP, g->points, g->next_pos, color, xoff + (ring - next - 1) * 2 - 1,
                         yoff, yscale);
    // Slots from next_pos on hold older values and exist once the ring has wrapped. In the same
    // example their shift is -61, so if slot i stores x = 2i, slot 99 lands at 198 - 61 = 137, the
    // same x as slot 0 in the first strip, and the two join.
    if (g->point_count > g->next_pos)
        hud_draw_solid_prims(hud, PIPE_PRIM_LINE_STRIP, g->points + size_t(g->next_pos) * 2,
                             g->point_count - g->next_pos, color, xoff - next * 2 - 1, yoff, yscale);
}

// Colour is a shader constant, not a vertex attribute, so each square and each graph needs a draw
// of its own. The squares fill the gap left at the start of the legend rows.
void hud_draw_pane_colours(hud_overlay *hud, hud_pane *pane) {
    uint32_t k = 0;
    for (hud_graph *g = pane->first_graph; g; g = g->next, ++k) {
        const float x1 = float(pane->left + 3), y1 = float(pane->bottom + 3 + k * HUD_GLYPH_HEIGHT);
        const float x2 = float(pane->left + 14), y2 = float(pane->bottom + 15 + k * HUD_GLYPH_HEIGHT);
        const float quad[8] = {x1, y1, x1, y2, x2, y2, x2, y1};
        const float color[4] = {g->color[0], g->color[1], g->color[2], 1.0f};
        hud_draw_solid_prims(hud, PIPE_PRIM_QUADS, quad, 4, color, 0, 0, 1);
    }
    for (hud_graph *g = pane->first_graph; g; g = g->next)
        hud_draw_graph_strip(hud, g, float(pane->inner_left), float(pane->inner_bottom), pane->y_scale);
}

}  // namespace

size_t hud_format_number(uint64_t value, uint64_t max, uint32_t kind, char out[128]) {
    static const char *const kBytes[] = {" B", " KB", " MB", " GB", " TB", " PB", " EB"};
    static const char *const kTime[] = {" us", " ms", " s"};
    static const char *const kHz[] = {" Hz", " KHz", " MHz", " GHz"};
    static const char *const kPercent[] = {"%"};
    static const char *const kPlain[] = {"", " k", " M", " G", " T", " P", " E"};
    const char *const *units;
    uint32_t count;
    switch (kind) {
    case 3: units = kPercent, count = 1; break;
    case 4: units = kBytes, count = 7; break;
    case 5: units = kTime, count = 3; break;
    case 6: units = kHz, count = 4; break;
    default:
        // For kinds without a case of their own, a maximum of exactly 100 is taken to mean a
        // percentage.
        if (max == 100) units = kPercent, count = 1;
        else units = kPlain, count = 7;
        break;
    }
    const double divisor = kind == 4 ? 1024.0 : 1000.0;
    double d = double(value);
    uint32_t u = 0;
    // The comparison is strict and stops at the last unit: 1000 stays "1000", 1024 bytes stay
    // "1024 B", and very long times keep growing in seconds.
    while (d > divisor && u + 1 < count) {
        d /= divisor;
        ++u;
    }
    int n;
    // Uses fewer decimals the larger the number, and none that would be needless zeros for exact
    // values: 1536 bytes print as "1.5 KB", 1234 as "1.23 k", 12345 as "12.3 k" and 250000 as "250
    // k".
    if (d >= 100 || d == std::floor(d)) n = snprintf(out, 128, "%.0f%s", d, units[u]);
    else if (d >= 10 || d * 10 == std::floor(d * 10)) n = snprintf(out, 128, "%.1f%s", d, units[u]);
    else n = snprintf(out, 128, "%.2f%s", d, units[u]);
    // snprintf reports the untruncated length, so the result is capped at the 127 characters that
    // out can hold.
    return n < 0 ? 0 : size_t(n) < 128 ? size_t(n) : 127;
}

bool hud_make_font(pipe_context *pipe, hud_font *font) {
    pipe_driver *driver = pipe->driver;
    static const pipe_format kFormats[] = {PIPE_FORMAT_I8_UNORM, PIPE_FORMAT_L8_UNORM, PIPE_FORMAT_R8_UNORM};
    pipe_format format = pipe_format(0);
    // Takes the first one-byte format the driver can sample from a RECT texture. The text shader
    // reads red, which all three provide.
    for (pipe_format f : kFormats) {
        if (driver->supports_format(driver, f, PIPE_TARGET_RECT, 0, PIPE_BIND_SAMPLER_VIEW)) {
            format = f;
            break;
        }
    }
    if (!format) return false;
    pipe_resource t{};
    t.target = PIPE_TARGET_RECT;
    t.format = format;
    // 16 cells of 8 texels fill the width of 128. 16 rows of 14 need 224 of the 256 lines.
    t.width = 128;
    t.height = 256;
    t.depth = 1;
    t.array_size = 1;
    t.bind = PIPE_BIND_SAMPLER_VIEW;
    pipe_resource *tex = driver->new_resource(driver, &t);
    if (!tex) return false;
    const pipe_region box{0, 0, 0, 128, 256, 1};
    pipe_mapping *mapping = nullptr;
    uint8_t *map = static_cast<uint8_t *>(pipe->map_resource(pipe, tex, 0, PIPE_MAP_WRITE, &box, &mapping));
    if (!map) {
        pipe_resource_set_ref(&tex, nullptr);
        return false;
    }
    for (uint32_t j = 0; j < 256; ++j)
        hud_put_glyph(map + size_t(HUD_GLYPH_HEIGHT * (j / 16)) * mapping->stride + HUD_GLYPH_WIDTH * (j % 16),
                      mapping->stride, j);
    pipe->unmap_resource(pipe, mapping);
    // The font takes over the reference from new_resource. Any earlier texture is released first,
    // so font->texture must be null or a valid reference on entry; on failure it is left
    // untouched.
    pipe_resource_set_ref(&font->texture, nullptr);
    font->texture = tex;
    font->glyph_width = HUD_GLYPH_WIDTH;
    font->glyph_height = HUD_GLYPH_HEIGHT;
    return true;
}

bool hud_init_draw_state(hud_overlay *hud) {
    pipe_context *pipe = hud->pipe;
    const int32_t levels = pipe->driver->query_cap(pipe->driver, PIPE_CAP_MAX_TEXTURE_2D_LEVELS);
    // A texture with n mip levels is 2^(n-1) wide at most: 14 levels give 8192. An answer outside
    // 1 to 16 is replaced by 16384.
    hud->max_extent = levels >= 1 && levels <= 16 ? 1u << (levels - 1) : 16384;
    hud->uploader = util_uploader_new(pipe, 262144, 16, PIPE_BIND_VERTEX_BUFFER);
    if (!hud->uploader) return false;
    if (!hud_make_font(pipe, &hud->font)) {
        util_uploader_free(hud->uploader);
        return false;
    }
    // Colour becomes source * alpha + destination * (1 - alpha). Under the black backgrounds with
    // alpha 0.666, a picture value of 0.9 darkens to about 0.3.
    uint32_t w = pipe_bits_set(0, PIPE_BLEND_RT_ENABLE, 1);
    w = pipe_bits_set(w, PIPE_BLEND_RT_RGB_SRC, 3);  // source alpha
    w = pipe_bits_set(w, PIPE_BLEND_RT_RGB_DST, 19);  // one minus source alpha
    w = pipe_bits_set(w, PIPE_BLEND_RT_ALPHA_SRC, 17);  // zero
    w = pipe_bits_set(w, PIPE_BLEND_RT_ALPHA_DST, 1);  // one: the destination alpha stays
    hud->blend.rt[0] = pipe_bits_set(w, PIPE_BLEND_RT_COLORMASK, PIPE_MASK_RGBA);
    hud->fs_color = util_shader_fs_passthrough(pipe, ZIRC_SEMANTIC_COLOR, false);
    hud->fs_text = make_shader(pipe, kTextShader, false);
    hud->vs = make_shader(pipe, kVertexShader, true);
    // Tested after all three attempts, since hud_fini_draw_state skips null shaders and frees
    // whichever were made.
    if (!hud->fs_color || !hud->fs_text || !hud->vs) {
        hud_fini_draw_state(hud);
        return false;
    }
    hud->raster.flags =
        (1u << 25) | PIPE_RASTER_HALF_PIXEL_CENTER | PIPE_RASTER_WINDOW_ORIENTATION | PIPE_RASTER_DEPTH_CLIP;
    hud->raster.line_width = 1.0f;
    // All overlay vertices go through the binder's auxiliary slot, the one hud_overlay_draw saves
    // and restores.
    const uint32_t aux = cso_aux_vertex_buffer_slot(hud->binder);
    hud->attribs[0] = pipe_vertex_attribute{0, 0, aux, PIPE_FORMAT_R32G32_FLOAT};
    hud->attribs[1] = pipe_vertex_attribute{8, 0, aux, PIPE_FORMAT_R32G32_FLOAT};
    hud->solid_attribs[0] = hud->solid_attribs[1] = hud->attribs[0];
    pipe_sampler_view templ{};
    util_sampler_view_template_one(&templ, hud->font.texture, hud->font.texture->format);
    hud->font_view = pipe->new_sampler_view(pipe, hud->font.texture, &templ);
    if (!hud->font_view) {
        hud_fini_draw_state(hud);
        return false;
    }
    // Glyph quads are exactly 8 by 14 pixels at whole positions, so nearest filtering copies
    // texels one to one; linear filtering could bleed in neighbouring glyphs.
    uint32_t s = pipe_bits_set(0, PIPE_SAMPLER_WRAP_S, PIPE_TEX_WRAP_CLAMP_TO_EDGE);
    s = pipe_bits_set(s, PIPE_SAMPLER_WRAP_T, PIPE_TEX_WRAP_CLAMP_TO_EDGE);
    s = pipe_bits_set(s, PIPE_SAMPLER_WRAP_R, PIPE_TEX_WRAP_CLAMP_TO_EDGE);
    s = pipe_bits_set(s, PIPE_SAMPLER_MIN_FILTER, PIPE_TEX_FILTER_NEAREST);
    s = pipe_bits_set(s, PIPE_SAMPLER_MAG_FILTER, PIPE_TEX_FILTER_NEAREST);
    s = pipe_bits_set(s, PIPE_SAMPLER_MIP_FILTER, 2);  // none
    hud->font_sampler.word = s;
    // The binding points into the overlay itself, so the structure must not be moved or copied
    // after this.
    hud->constbuf.user_buffer = hud->constants;
    hud->constbuf.buffer_size = sizeof(hud->constants);
    return true;
}

// Also cleans up a partly built state: each item is tested or released through a reference helper,
// and the pointers are cleared so a second call finds nothing to free.
void hud_fini_draw_state(hud_overlay *hud) {
    pipe_context *pipe = hud->pipe;
    if (hud->fs_color) pipe->free_fragment_shader(pipe, hud->fs_color);
    if (hud->fs_text) pipe->free_fragment_shader(pipe, hud->fs_text);
    if (hud->vs) pipe->free_vertex_shader(pipe, hud->vs);
    hud->fs_color = hud->fs_text = hud->vs = nullptr;
    pipe_sampler_view_set_ref(&hud->font_view, nullptr);
    pipe_resource_set_ref(&hud->font.texture, nullptr);
    if (hud->uploader) util_uploader_free(hud->uploader);
    hud->uploader = nullptr;
}

void hud_overlay_draw(hud_overlay *hud, pipe_resource *tex) {
    // An empty target would make set_constants divide by zero.
    if (!hud || !tex || !tex->width || !tex->height) return;
    pipe_context *pipe = hud->pipe;
    cso_binder *b = hud->binder;
    hud->frame_width = tex->width;
    hud->frame_height = tex->height;

    // These stages are optional in the driver. The same flags guard save, bind and restore, so the
    // three stay paired.
    const bool min_samples = pipe->set_min_shading_samples != nullptr;
    const bool gs = pipe->new_geometry_shader != nullptr, ts = pipe->new_tess_control_shader != nullptr;
    // State bound below, including by the drawing helpers, belongs to the application and needs a
    // save here and a matching restore at the end. Add to both lists when binding something new.
    cso_save_framebuffer(b);
    cso_save_sample_mask(b);
    if (min_samples) cso_save_min_samples(b);
    cso_save_blend(b);
    cso_save_depth_stencil_alpha(b);
    cso_save_fragment_shader(b);
    cso_save_fragment_views(b);
    cso_save_fragment_samplers(b);
    cso_save_rasterizer(b);
    cso_save_viewport(b);
    cso_save_stream_outputs(b);
    if (gs) cso_save_geometry_shader(b);
    if (ts) {
        cso_save_tess_control_shader(b);
        cso_save_tess_eval_shader(b);
    }
    cso_save_vertex_shader(b);
    cso_save_vertex_elements(b);
    cso_save_aux_vertex_buffer(b);
    cso_save_constant_buffer_slot0(b, PIPE_SHADER_VERTEX);
    cso_save_render_condition(b);

    pipe_surface templ{};
    templ.format = tex->format;
    pipe_surface *surf = pipe->new_surface(pipe, tex, &templ);
    if (surf) {
        pipe_framebuffer_desc fb{};
        fb.width = tex->width;
        fb.height = tex->height;
        fb.nr_cbufs = 1;
        fb.cbufs[0] = surf;
        cso_bind_framebuffer(b, &fb);
        cso_bind_sample_mask(b, ~0u);
        if (min_samples) cso_bind_min_samples(b, 1);
        cso_bind_blend(b, &hud->blend);
        cso_bind_depth_stencil_alpha(b, &hud->dsa);
        cso_bind_rasterizer(b, &hud->raster);
        // Undoes the vertex shader's mapping with no vertical flip, so y = 0 is row 0. For width
        // 800, pixel 200 becomes -0.5 and then -0.5 * 400 + 400 = 200.
        const float w2 = float(tex->width) / 2, h2 = float(tex->height) / 2;
        const pipe_viewport_transform vp{{w2, h2, 1.0f}, {w2, h2, 0.0f}};
        cso_bind_viewport(b, &vp);
        cso_bind_stream_outputs(b, 0, nullptr, nullptr);
        if (gs) cso_bind_geometry_shader(b, nullptr);
        if (ts) {
            cso_bind_tess_control_shader(b, nullptr);
            cso_bind_tess_eval_shader(b, nullptr);
        }
        cso_bind_vertex_shader(b, hud->vs);
        cso_bind_vertex_elements(b, 2, hud->attribs);
        // Clears the application's render condition, which could otherwise suppress the overlay's
        // draws.
        cso_bind_render_condition(b, nullptr, 0, 0);
        pipe_sampler_view *view = hud->font_view;
        cso_bind_sampler_views(b, PIPE_SHADER_FRAGMENT, 1, &view);
        const pipe_sampler_desc *sampler = &hud->font_sampler;
        cso_bind_samplers(b, PIPE_SHADER_FRAGMENT, 1, &sampler);
        const float black[4] = {0, 0, 0, 0.666f};
        set_constants(hud, black, 0, 0, 1, 1);

        // The three batches take 4096 + 8192 + 32768 = 45056 bytes a frame. Text has room for 2048
        // / 4 = 512 visible glyphs over all panes.
        hud_reserve_vertices(hud, &hud->bg, HUD_MAX_BACKGROUND, 8);
        hud_reserve_vertices(hud, &hud->lines, HUD_MAX_LINES, 8);
        hud_reserve_vertices(hud, &hud->text, HUD_MAX_TEXT, 16);
        for (hud_pane *p = hud->first_pane; p; p = p->next) {
            // Sampling comes before queueing because hud_queue_pane turns the current values and
            // the pane's maximum into text and lines.
            for (hud_graph *g = p->first_graph; g; g = g->next)
                if (g->sample) g->sample(g);
            hud_queue_pane(hud, p);
        }
        // The vertices must be fully written before this point: the batch pointers are not to be
        // used after the unmap, and the draws follow it.
        util_uploader_unmap(hud->uploader);

        // Draw order is the layering: backgrounds first, then white lines, then text, then
        // coloured squares and graphs on top.
        cso_bind_fragment_shader(b, hud->fs_color);
        if (hud->bg.count) set_constants(hud, black, 0, 0, 1, 1);
        draw_batch(hud, &hud->bg, PIPE_PRIM_QUADS);
        const float white[4] = {1, 1, 1, 1};
        set_constants(hud, white, 0, 0, 1, 1);
        draw_batch(hud, &hud->lines, PIPE_PRIM_LINES);
        if (hud->text.count) cso_bind_fragment_shader(b, hud->fs_text);
        draw_batch(hud, &hud->text, PIPE_PRIM_QUADS);
        for (hud_pane *p = hud->first_pane; p; p = p->next) hud_draw_pane_colours(hud, p);
    }

    // Runs even when no surface could be made, because the saves above have already happened and
    // each needs its restore.
    cso_restore_framebuffer(b);
    cso_restore_sample_mask(b);
    if (min_samples) cso_restore_min_samples(b);
    cso_restore_blend(b);
    cso_restore_depth_stencil_alpha(b);
    cso_restore_fragment_shader(b);
    cso_restore_fragment_views(b);
    cso_restore_fragment_samplers(b);
    cso_restore_rasterizer(b);
    cso_restore_viewport(b);
    cso_restore_stream_outputs(b);
    if (gs) cso_restore_geometry_shader(b);
    if (ts) {
        cso_restore_tess_control_shader(b);
        cso_restore_tess_eval_shader(b);
    }
    cso_restore_vertex_shader(b);
    cso_restore_vertex_elements(b);
    cso_restore_aux_vertex_buffer(b);
    cso_restore_constant_buffer_slot0(b, PIPE_SHADER_VERTEX);
    cso_restore_render_condition(b);
    // Dropped after the framebuffer is restored, so the surface is no longer the bound target when
    // its reference goes.
    pipe_surface_set_ref(&surf, nullptr);
}
