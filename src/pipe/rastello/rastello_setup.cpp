// Primitive setup: scan conversion of triangles into two-row spans and 2x2 quads, Bresenham
// lines, square and smooth points, and the plane equations of every interpolated input.
#include "pipe/rastello/rastello_setup.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "pipe/format/u_format_conv.h"
#include "pipe/rastello/rastello_context.h"
#include "pipe/rastello/rastello_driver.h"
#include "pipe/rastello/rastello_fs_variant.h"
#include "pipe/rastello/rastello_quad_lanes.h"
#include "pipe/rastello/rastello_vbuf.h"
#include "pipe/util/u_cpu_detect.h"
#include "util/unique_buf.h"

namespace {

constexpr int32_t SPAN_EMPTY_LEFT = 1000000;
constexpr uint32_t NO_TILE = 0xFFFFFFFFu;

// util_trunc_to_i32_sat of a float without branches: the conversion gives INT32_MIN for a
// NaN and for values out of range, of which those of 2^31 and more saturate up.
inline int32_t to_int(float v) {
    const int32_t t = _mm_cvttss_si32(_mm_set_ss(v));
    return v >= 2147483648.0f ? INT32_MAX : t;
}
inline int32_t max_i(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t min_i(int32_t a, int32_t b) { return a < b ? a : b; }
inline uint32_t min_u(uint32_t a, uint32_t b) { return a < b ? a : b; }

bool no_raster(const rastello_setup_context *s) {
    return (s->ctx->debug & RASTELLO_DEBUG_NO_RAST) || (s->ctx->rasterizer->flags & PIPE_RASTER_DISCARD);
}

void reset_span(rastello_setup_context *s) {
    s->span.y = 0;
    s->span.left[0] = s->span.left[1] = SPAN_EMPTY_LEFT;
    s->span.right[0] = s->span.right[1] = 0;
}

// Quads are built in place: their pointers, coefficient pointers and coverage (1.0 but for
// smooth points, which restore it) are set once at creation. A triangle's quads share its
// layer and facing, which it sets in every record when they differ from the last ones set.
constexpr uint32_t NO_FACING = 2;

[[gnu::always_inline]] inline void stamp_quads(rastello_setup_context *s) {
    if (s->layer == s->quads_layer && s->facing == s->quads_facing) return;
    for (rastello_quad &q : s->quads) q.layer = s->layer, q.facing = s->facing;
    s->quads_layer = s->layer;
    s->quads_facing = s->facing;
}

// A quad of a line or a point, which carries its own layer and facing.
rastello_quad *next_quad(rastello_setup_context *s, int32_t x0, int32_t y0, uint32_t mask, uint32_t facing) {
    rastello_quad *q = &s->quads[s->quad_count++];
    q->x0 = x0;
    q->y0 = y0;
    q->layer = s->layer;
    q->facing = facing;
    q->mask = mask;
    s->quads_facing = NO_FACING;
    return q;
}

[[gnu::always_inline]] inline void run_batch(rastello_setup_context *s) {
    if (s->quad_count) s->ctx->first_stage->run(s->ctx->first_stage, s->quad_ptrs, s->quad_count);
    s->quad_count = 0;
}

// The 2-bit groups of a 16-bit mask moved to the low halves of 4-bit groups: group k of
// bits 2k, 2k + 1 lands on bits 4k, 4k + 1.
constexpr uint32_t spread_pairs(uint32_t m) {
    m = (m | m << 8) & 0x00FF00FFu;
    m = (m | m << 4) & 0x0F0F0F0Fu;
    return (m | m << 2) & 0x33333333u;
}

// Of the pixels [l, r) of a row of 16, l <= r: the bits of the top (or, shifted by 2, the
// bottom) row of eight quads' masks.
constexpr auto row_quads = [] {
    std::array<std::array<uint32_t, 17>, 17> t{};
    for (uint32_t l = 0; l <= 16; ++l)
        for (uint32_t r = l; r <= 16; ++r) t[l][r] = spread_pairs((1u << r) - (1u << l));
    return t;
}();

// A quad of a triangle (layer and facing stamped).
void add_quad(rastello_setup_context *s, int32_t x, int32_t y, uint32_t tile, uint32_t mask) {
    if (tile != s->batch_tile || s->quad_count == RASTELLO_SETUP_QUADS) {
        run_batch(s);
        s->batch_tile = tile;
    }
    rastello_quad *q = &s->quads[s->quad_count++];
    q->x0 = x;
    q->y0 = y;
    q->mask = mask;
}

// The quads of a span of at most 16 pixels from first (even) inside one tile: nibble k of
// quads is the mask of the quad at first + 2k.
inline void add_quads(rastello_setup_context *s, int32_t y, int32_t first, uint32_t quads) {
    const uint32_t tile = (uint32_t(first) / RASTELLO_TILE_SIZE) | ((uint32_t(y) / RASTELLO_TILE_SIZE) << 16);
    if (tile != s->batch_tile) {
        run_batch(s);
        s->batch_tile = tile;
    }
    rastello_quad *q = s->quads + s->quad_count, *const full = s->quads + RASTELLO_SETUP_QUADS;
    int32_t x = first;
    do {
        if (q == full) {
            s->quad_count = RASTELLO_SETUP_QUADS;
            run_batch(s);
            q = s->quads;
        }
        const uint32_t skip = uint32_t(std::countr_zero(quads)) & ~3u;  // empty quads, four bits each
        quads >>= skip;
        x += int32_t(skip / 2);
        q->x0 = x;
        q->y0 = y;
        q->mask = quads & 0xFu;
        ++q;
        quads >>= 4;
        x += 2;
    } while (quads);
    s->quad_count = uint32_t(q - s->quads);
}

// Rows [l0, r0) and [l1, r1), either possibly empty (l >= r), not both: the span's quads when
// it is at most 16 pixels wide inside one tile (true), else nothing. Bit j of a row's mask is
// pixel first + j, and the rows' pairs of bits interleaved are the masks of the quads.
inline bool add_narrow_span(rastello_setup_context *s, int32_t y, int32_t l0, int32_t r0, int32_t l1, int32_t r1) {
    const bool row0 = l0 < r0, row1 = l1 < r1;
    const int32_t first = (row0 ? (row1 ? min_i(l0, l1) : l0) : l1) & ~1;
    const int32_t end = row0 ? (row1 ? max_i(r0, r1) : r0) : r1;
    if (end - first > 16 || uint32_t(first) / RASTELLO_TILE_SIZE != uint32_t(end - 1) / RASTELLO_TILE_SIZE) return false;
    add_quads(s, y, first, (row0 ? row_quads[l0 - first][r0 - first] : 0u) | (row1 ? row_quads[l1 - first][r1 - first] : 0u) << 2);
    return true;
}

// Whole quads (both rows covered) at x in [from, to), from and to even: a tile's run at a time.
void add_whole_quads(rastello_setup_context *s, int32_t y, int32_t from, int32_t to, uint32_t tile_row) {
    for (int32_t x = from; x < to;) {
        const uint32_t col = uint32_t(x) / RASTELLO_TILE_SIZE;
        const int32_t stop = min_i(to, int32_t((col + 1) * RASTELLO_TILE_SIZE));
        const uint32_t tile = col | (tile_row << 16);
        if (tile != s->batch_tile) {
            run_batch(s);
            s->batch_tile = tile;
        }
        for (; x < stop; x += 2) {
            if (s->quad_count == RASTELLO_SETUP_QUADS) run_batch(s);
            rastello_quad *q = &s->quads[s->quad_count++];
            q->x0 = x;
            q->y0 = y;
            q->mask = 15u;
        }
    }
}

// The quads of a span at x in [from, to), each with its mask.
OS_VECTOR_CALLS void add_span_quads(rastello_setup_context *s, int32_t y, int32_t from, int32_t to, int32_t l0, int32_t r0,
                                    int32_t l1, int32_t r1, uint32_t tile_row) {
#if defined(__SSE2__)
    // The four pixels of a quad in the lanes of the mask bits: x, x + 1 in row 0, then row 1.
    const __m128i lefts = _mm_setr_epi32(l0, l0, l1, l1), rights = _mm_setr_epi32(r0, r0, r1, r1);
    __m128i px = _mm_add_epi32(_mm_set1_epi32(from), _mm_setr_epi32(0, 1, 0, 1));
    for (int32_t x = from; x < to; x += 2, px = _mm_add_epi32(px, _mm_set1_epi32(2))) {
        const __m128i inside = _mm_andnot_si128(_mm_cmpgt_epi32(lefts, px), _mm_cmpgt_epi32(rights, px));
        const uint32_t mask = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(inside)));
#else
    for (int32_t x = from; x < to; x += 2) {
        const uint32_t mask = uint32_t(x >= l0 && x < r0) | uint32_t(x + 1 >= l0 && x + 1 < r0) << 1 |
                              uint32_t(x >= l1 && x < r1) << 2 | uint32_t(x + 1 >= l1 && x + 1 < r1) << 3;
#endif
        if (mask) add_quad(s, x, y, (uint32_t(x) / RASTELLO_TILE_SIZE) | (tile_row << 16), mask);
    }
}

// The quads of a span, rows y and y + 1, join the triangle's batch: a batch holds quads of
// one tile (the stages fetch their tiles from the first quad) and runs when the next quad
// lies in another tile, when it is full, or when the triangle ends. The quads of one
// triangle never overlap, so their order across batches does not matter. Row r of the span
// covers [l_r, r_r); an empty row is [SPAN_EMPTY_LEFT, 0), and every other one ends past 0.
// The quads both rows cover whole, between the two rows' inner ends, need no mask.
OS_VECTOR_CALLS void emit_span(rastello_setup_context *s, int32_t y, int32_t l0, int32_t r0, int32_t l1, int32_t r1) {
    if (!(r0 | r1) || add_narrow_span(s, y, l0, r0, l1, r1)) return;
    const int32_t first = (l0 < r0 ? (l1 < r1 ? min_i(l0, l1) : l0) : l1) & ~1;
    const int32_t end = l0 < r0 ? (l1 < r1 ? max_i(r0, r1) : r0) : r1;
    const uint32_t tile_row = uint32_t(y) / RASTELLO_TILE_SIZE;
    const int32_t whole_l = (max_i(l0, l1) + 1) & ~1, whole_r = min_i(r0, r1) & ~1;
    if (whole_l < whole_r) {
        add_span_quads(s, y, first, whole_l, l0, r0, l1, r1, tile_row);
        add_whole_quads(s, y, whole_l, whole_r, tile_row);
        add_span_quads(s, y, whole_r, end, l0, r0, l1, r1, tile_row);
    } else {
        add_span_quads(s, y, first, end, l0, r0, l1, r1, tile_row);
    }
}

// A row never stored since the last flush is empty.
OS_VECTOR_CALLS void flush_span(rastello_setup_context *s) {
    emit_span(s, s->span.y, s->span.left[0], s->span.right[0], s->span.left[1], s->span.right[1]);
    reset_span(s);
}

// Clips one quad to the clip rectangle and runs it through the first stage alone.
OS_VECTOR_CALLS void emit_clipped(rastello_setup_context *s, int32_t x0, int32_t y0, uint32_t mask, const float *coverage) {
    const pipe_scissor_rect &c = s->ctx->clip;
    if (x0 >= c.maxx || y0 >= c.maxy || x0 + 1 < c.minx || y0 + 1 < c.miny) return;
    if (x0 < c.minx) mask &= ~0x5u;
    if (y0 < c.miny) mask &= ~0x3u;
    if (x0 + 1 == c.maxx) mask &= ~0xAu;
    if (y0 + 1 == c.maxy) mask &= ~0xCu;
    if (!mask) return;
    rastello_quad *q = next_quad(s, x0, y0, mask, 0);
    if (coverage) memcpy(q->coverage, coverage, sizeof(q->coverage));
    run_batch(s);
    if (coverage) q->coverage[0] = q->coverage[1] = q->coverage[2] = q->coverage[3] = 1.0f;
}

// ---- coefficients ----

struct tri_ctx {
    float bot_dy, bot_dx, maj_dy, maj_dx;
    float x_min, y_min;
};

void plane(const rastello_setup_context *s, const tri_ctx &t, float amin, float amid, float amax, zirc_plane_coef *k,
           uint32_t c) {
    const float botda = amid - amin, majda = amax - amin;
    const float a = (majda * t.bot_dy - botda * t.maj_dy) * s->oneoverarea;
    const float b = (botda * t.maj_dx - majda * t.bot_dx) * s->oneoverarea;
    k->dadx[c] = a;
    k->dady[c] = b;
    k->a0[c] = amin - (a * (t.x_min - s->pixel_offset) + b * (t.y_min - s->pixel_offset));
}

// The planes of a triangle's four channels at once: each lane does plane()'s operations.
struct tri_planes {
    __m128 bot_dy, bot_dx, maj_dy, maj_dx, x_min, y_min, oneoverarea;
};

[[gnu::always_inline]] inline void plane4(const tri_planes &t, __m128 amin, __m128 amid, __m128 amax, zirc_plane_coef *k) {
    const __m128 botda = _mm_sub_ps(amid, amin), majda = _mm_sub_ps(amax, amin);
    const __m128 a = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(majda, t.bot_dy), _mm_mul_ps(botda, t.maj_dy)), t.oneoverarea);
    const __m128 b = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(botda, t.maj_dx), _mm_mul_ps(majda, t.bot_dx)), t.oneoverarea);
    _mm_storeu_ps(k->dadx, a);
    _mm_storeu_ps(k->dady, b);
    _mm_storeu_ps(k->a0, _mm_sub_ps(amin, _mm_add_ps(_mm_mul_ps(a, t.x_min), _mm_mul_ps(b, t.y_min))));
}

void constant(zirc_plane_coef *k, uint32_t c, float v) {
    k->a0[c] = v;
    k->dadx[c] = k->dady[c] = 0.0f;
}

void cyl_wrap(float &a, float &b) {
    if (a - b > 0.5f) b += 1.0f;
    else if (a - b < -0.5f) a += 1.0f;
}

const rastello_vertex_info &layout(const rastello_setup_context *s) { return s->ctx->setup_layout; }
const zirc_shader_summary *fs_summary(const rastello_setup_context *s) {
    return s->ctx->fs_variant ? &s->ctx->fs_variant->summary : nullptr;
}

void window_position_coef(const rastello_setup_context *s, zirc_plane_coef *k) {
    const zirc_shader_summary *fs = fs_summary(s);
    const bool integer = fs && fs->property_values[ZIRC_PROPERTY_FS_COORD_PIXEL_CENTER];
    const bool lower_left = fs && fs->property_values[ZIRC_PROPERTY_FS_COORD_ORIGIN];
    const float centre = integer ? 0.0f : 0.5f;
    k->a0[0] = centre, k->dadx[0] = 1.0f, k->dady[0] = 0.0f;
    if (lower_left) k->a0[1] = float(s->ctx->fb_height) - 1.0f + centre, k->dady[1] = -1.0f;
    else k->a0[1] = centre, k->dady[1] = 1.0f;
    k->dadx[1] = 0.0f;
    for (uint32_t c = 2; c < 4; ++c) {
        k->a0[c] = s->pos_coef.a0[c];
        k->dadx[c] = s->pos_coef.dadx[c];
        k->dady[c] = s->pos_coef.dady[c];
    }
}

// A flat input: the provoking vertex's attribute src in every pixel.
inline void provoking_coef(const rastello_setup_context *s, zirc_plane_coef *k, uint32_t src) {
    _mm_storeu_ps(k->a0, _mm_loadu_ps(s->vprovoke[src]));
    _mm_storeu_ps(k->dadx, _mm_setzero_ps());
    _mm_storeu_ps(k->dady, _mm_setzero_ps());
}

// The coefficients of every setup input: window position and constant inputs are the same
// for every primitive kind; varying(k, src, wrap mask, perspective) sets the others.
template <typename Varying>
void input_coefficients(rastello_setup_context *s, float facing_value, Varying varying) {
    const rastello_vertex_info &vi = layout(s);
    const zirc_shader_summary *fs = fs_summary(s);
    const uint32_t count = vi.count;
    for (uint32_t i = 0; i < count; ++i) {
        zirc_plane_coef *k = &s->coef[i];
        const uint32_t src = vi.src[i];
        switch (vi.interp[i]) {
        case RASTELLO_INTERP_POS: window_position_coef(s, k); break;
        case RASTELLO_INTERP_CONSTANT: provoking_coef(s, k, src); break;
        case RASTELLO_INTERP_LINEAR:
        case RASTELLO_INTERP_PERSPECTIVE:
            varying(k, src, fs && i < ZIRC_SCAN_MAX_IO ? fs->input_cyl_wrap[i] : 0u, vi.interp[i] == RASTELLO_INTERP_PERSPECTIVE);
            break;
        default: break;
        }
        if (fs && i < fs->input_count && fs->input_names[i] == ZIRC_SEMANTIC_FACE) constant(k, 0, facing_value);
    }
}

// The clamps of the hidden-triangle test's box (box_hidden): the low corner a pixel out to at
// most the last column and row, then to at least the first; the high corner's to at least the
// first column and row but one, then to at most the last.
void set_box_clamps(rastello_setup_context *s) {
    const pipe_scissor_rect &c = s->ctx->clip;
    const float minx = c.minx, miny = c.miny, maxx = float(c.maxx) - 1.0f, maxy = float(c.maxy) - 1.0f;
    const float clamps[3][4] = {{-INFINITY, -INFINITY, minx + 1.0f, miny + 1.0f},
                                {maxx, maxy, maxx, maxy},
                                {minx, miny, -INFINITY, -INFINITY}};
    memcpy(s->box_clamps, clamps, sizeof clamps);
}

// What every triangle until the next prepare reads of the state: the inputs' descriptions
// input_coefficients decodes per primitive, the raster flags and the clip columns. Inputs
// interpolated without wrapping (and not the face) come first: their planes need nothing else.
void make_tri_state(rastello_setup_context *s) {
    const rastello_vertex_info &vi = layout(s);
    const zirc_shader_summary *fs = fs_summary(s);
    uint32_t plain = 0, other = vi.count;
    for (uint32_t i = 0; i < vi.count; ++i) {
        const uint8_t wrap = uint8_t(fs && i < ZIRC_SCAN_MAX_IO ? fs->input_cyl_wrap[i] : 0u);
        const bool face = fs && i < fs->input_count && fs->input_names[i] == ZIRC_SEMANTIC_FACE;
        const bool varying = vi.interp[i] == RASTELLO_INTERP_LINEAR || vi.interp[i] == RASTELLO_INTERP_PERSPECTIVE;
        rastello_tri_input &in = s->tri_inputs[varying && !wrap && !face ? plain++ : --other];
        in = {vi.interp[i], vi.src[i], wrap, face, uint8_t(i)};
    }
    s->tri_input_count = vi.count;
    s->tri_plain_inputs = plain;
    s->tri_flags = s->ctx->rasterizer->flags;
    s->tri_no_raster = no_raster(s);
    s->clip_cols[0] = float(s->ctx->clip.minx);
    s->clip_cols[1] = float(s->ctx->clip.maxx);
    set_box_clamps(s);
    s->tri_inputs_stale = false;
}

[[gnu::always_inline]] inline tri_planes tri_planes_of(const rastello_setup_context *s, __m128 dx, __m128 dy) {
    // Of the edges' lanes (major, top, bottom): bottom.dy, bottom.dx, major.dy, major.dx.
    const float off = s->pixel_offset;
    return tri_planes{_mm_shuffle_ps(dy, dy, _MM_SHUFFLE(2, 2, 2, 2)),
                      _mm_shuffle_ps(dx, dx, _MM_SHUFFLE(2, 2, 2, 2)),
                      _mm_shuffle_ps(dy, dy, 0),
                      _mm_shuffle_ps(dx, dx, 0),
                      _mm_set1_ps(s->vmin[0][0] - off),
                      _mm_set1_ps(s->vmin[0][1] - off),
                      _mm_set1_ps(s->oneoverarea)};
}

// Only z and w of the position plane are used; x and y come along in the vector. plane4's
// operations, on the major (max - min) and bottom (mid - min) differences of whole vertices:
// their x and y lanes are the edges' dx and dy, their other lanes the values' differences.
[[gnu::always_inline]] inline void position_plane(rastello_setup_context *s, __m128 maj, __m128 bot) {
    const __m128 ooa = _mm_set1_ps(s->oneoverarea);
    constexpr int X = _MM_SHUFFLE(0, 0, 0, 0), Y = _MM_SHUFFLE(1, 1, 1, 1);
    const __m128 a = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(maj, _mm_shuffle_ps(bot, bot, Y)), _mm_mul_ps(bot, _mm_shuffle_ps(maj, maj, Y))), ooa);
    const __m128 b = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(bot, _mm_shuffle_ps(maj, maj, X)), _mm_mul_ps(maj, _mm_shuffle_ps(bot, bot, X))), ooa);
    _mm_storeu_ps(s->pos_coef.dadx, a);
    _mm_storeu_ps(s->pos_coef.dady, b);
    const float off = s->pixel_offset;
    const __m128 at = _mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(s->vmin[0][0] - off)), _mm_mul_ps(b, _mm_set1_ps(s->vmin[0][1] - off)));
    _mm_storeu_ps(s->pos_coef.a0, _mm_sub_ps(_mm_loadu_ps(s->vmin[0]), at));
}

// The planes of the fragment shader's inputs.
[[gnu::always_inline]] inline void tri_coefficients(rastello_setup_context *s, const tri_planes &tp) {
    const __m128 pmin = _mm_loadu_ps(s->vmin[0]), pmid = _mm_loadu_ps(s->vmid[0]), pmax = _mm_loadu_ps(s->vmax[0]);
    constexpr int W = _MM_SHUFFLE(3, 3, 3, 3);
    const __m128 wmin = _mm_shuffle_ps(pmin, pmin, W), wmid = _mm_shuffle_ps(pmid, pmid, W), wmax = _mm_shuffle_ps(pmax, pmax, W);
    for (uint32_t i = 0; i < s->tri_plain_inputs; ++i) {
        const rastello_tri_input in = s->tri_inputs[i];
        const uint32_t src = in.src;
        __m128 a = _mm_loadu_ps(s->vmin[src]), b = _mm_loadu_ps(s->vmid[src]), d = _mm_loadu_ps(s->vmax[src]);
        if (in.interp == RASTELLO_INTERP_PERSPECTIVE) a = _mm_mul_ps(a, wmin), b = _mm_mul_ps(b, wmid), d = _mm_mul_ps(d, wmax);
        plane4(tp, a, b, d, &s->coef[in.index]);
    }
    for (uint32_t i = s->tri_plain_inputs; i < s->tri_input_count; ++i) {
        const rastello_tri_input in = s->tri_inputs[i];
        zirc_plane_coef *k = &s->coef[in.index];
        const uint32_t src = in.src;
        switch (in.interp) {
        case RASTELLO_INTERP_POS: window_position_coef(s, k); break;
        case RASTELLO_INTERP_CONSTANT: provoking_coef(s, k, src); break;
        case RASTELLO_INTERP_LINEAR:
        case RASTELLO_INTERP_PERSPECTIVE: {
            const bool persp = in.interp == RASTELLO_INTERP_PERSPECTIVE;
            if (!in.wrap) {
                __m128 a = _mm_loadu_ps(s->vmin[src]), b = _mm_loadu_ps(s->vmid[src]), d = _mm_loadu_ps(s->vmax[src]);
                if (persp) a = _mm_mul_ps(a, wmin), b = _mm_mul_ps(b, wmid), d = _mm_mul_ps(d, wmax);
                plane4(tp, a, b, d, k);
                break;
            }
            const tri_ctx t{s->ebot.dy, s->ebot.dx, s->emaj.dy, s->emaj.dx, s->vmin[0][0], s->vmin[0][1]};
            for (uint32_t c = 0; c < 4; ++c) {
                float a = s->vmin[src][c], b = s->vmid[src][c], d = s->vmax[src][c];
                if (in.wrap & (1u << c)) {
                    cyl_wrap(b, a);
                    cyl_wrap(d, b);
                    cyl_wrap(a, d);
                }
                if (persp) a *= s->vmin[0][3], b *= s->vmid[0][3], d *= s->vmax[0][3];
                plane(s, t, a, b, d, k, c);
            }
            break;
        }
        default: break;
        }
        if (in.face) constant(k, 0, 1.0f - 2.0f * float(s->facing));
    }
}

[[gnu::always_inline]] inline uint32_t layer_of(const rastello_setup_context *s, rastello_vertex v) {
    const int32_t slot = layout(s).layer_slot;
    if (slot < 0) return 0;
    const uint32_t layer = std::bit_cast<uint32_t>(v[slot][0]);
    return layer < s->max_layer ? layer : s->max_layer;
}

// ---- triangles ----

// ceilf of each lane: the same value and sign (-0 for (-1, 0)); values of 2^23 and more,
// infinities and NaNs are their own.
[[gnu::always_inline]] inline __m128 ceil4(__m128 v) {
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
    const __m128 up = _mm_add_ps(whole, _mm_and_ps(_mm_cmplt_ps(whole, v), _mm_set1_ps(1.0f)));
    const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(sign, v), _mm_set1_ps(8388608.0f));
    return _mm_or_ps(_mm_and_ps(small, _mm_or_ps(up, _mm_and_ps(v, sign))), _mm_andnot_ps(small, v));
}

// ceil4 in the AVX2 builds: SSE4.1's rounding to +inf, one instruction instead of a chain of
// seven, with the same lanes for every input but a signalling NaN, which it quiets (its inputs
// here are differences, never signalling). Written out because the template that calls it is
// not itself built for AVX2.
template <bool AVX2>
[[gnu::always_inline]] inline __m128 ceil_lanes(__m128 v) {
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (AVX2) {
        __m128 up;
        asm("vroundps $10, %1, %0" : "=x"(up) : "x"(v));  // toward +inf, precision exception masked
        return up;
    }
#endif
    return ceil4(v);
}

// to_int of each lane: truncation toward zero, NaN and values below -2^31 to INT32_MIN,
// values of 2^31 and more to INT32_MAX.
[[gnu::always_inline]] inline __m128i to_int4(__m128 v) {
    return _mm_xor_si128(_mm_cvttps_epi32(v), _mm_castps_si128(_mm_cmpge_ps(v, _mm_set1_ps(2147483648.0f))));
}

OS_VECTOR_CALLS void subtriangle(rastello_setup_context *s, rastello_setup_edge &L, rastello_setup_edge &R, int32_t lines) {
    const pipe_scissor_rect &c = s->ctx->clip;
    const int32_t start = to_int(L.sy);
    const int64_t finish = int64_t(start) + lines;
    const int32_t miny = max_i(start, c.miny);
    const int32_t maxy = int32_t(finish < c.maxy ? finish : c.maxy);
#if defined(__SSE2__)
    // Both edges in one vector. Truncation commutes with a clamp to integer bounds, so the
    // edges are clamped to the clip columns first (a NaN edge to the left one, which leaves
    // the row empty as the saturating conversion does) and then converted exactly.
    const __m128 start_x = _mm_setr_ps(L.sx, R.sx, 0.0f, 0.0f), step_x = _mm_setr_ps(L.dxdy, R.dxdy, 0.0f, 0.0f);
    const __m128 clip_lo = _mm_set1_ps(float(c.minx)), clip_hi = _mm_set1_ps(float(c.maxx));
#else
    const int32_t clip_lo = c.minx, clip_hi = c.maxx;
#endif
    for (int32_t y = miny; y < maxy; ++y) {
        const float i = float(int64_t(y) - start);  // start may be saturated far below y
#if defined(__SSE2__)
        const __m128 edge_x = _mm_add_ps(start_x, _mm_mul_ps(_mm_set1_ps(i), step_x));
        const __m128i edges = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(edge_x, clip_lo), clip_hi));
        const int32_t left = _mm_cvtsi128_si32(edges), right = _mm_cvtsi128_si32(_mm_srli_si128(edges, 4));
#else
        const int32_t left = max_i(to_int(L.sx + i * L.dxdy), clip_lo);
        const int32_t right = min_i(to_int(R.sx + i * R.dxdy), clip_hi);
#endif
        if (left < right) {
            const int32_t sy = y & ~1;
            if (sy != s->span.y) {
                flush_span(s);
                s->span.y = sy;
            }
            s->span.left[y & 1] = left;
            s->span.right[y & 1] = right;
        }
    }
    L.sx += float(lines) * L.dxdy;
    L.sy += float(lines);
    R.sx += float(lines) * R.dxdy;
    R.sy += float(lines);
}

// ---- triangles of a few rows ----

constexpr int32_t TABLE_ROWS = 64;
// Pixels of the window the spans of a short triangle are gathered in: sixteen quads, a nibble
// each in a 64-bit word.
constexpr int32_t WINDOW = 32;

// The rows of one part of a triangle inside the clip rectangle, miny to maxy, and its first line.
struct part_rows {
    int32_t start, miny, maxy;
};

part_rows rows_of(const pipe_scissor_rect &c, float sy, int32_t lines) {
    const int32_t start = to_int(sy);
    const int64_t finish = int64_t(start) + lines;
    return {start, max_i(start, c.miny), int32_t(finish < c.maxy ? finish : c.maxy)};
}

// The left and right edges of a part: x at its first line and the steps per line.
struct part_edges {
    float lsx, ldxdy, rsx, rdxdy;
};

// Of the pixels [l, WINDOW) and [0, r) of a window row: the quad nibbles they set (bits 0 and
// 1 of nibble k are pixels 2k and 2k + 1).
constexpr uint64_t spread_pixels(uint64_t m) {
    m = (m | m << 16) & 0x0000FFFF0000FFFFull;
    m = (m | m << 8) & 0x00FF00FF00FF00FFull;
    m = (m | m << 4) & 0x0F0F0F0F0F0F0F0Full;
    return (m | m << 2) & 0x3333333333333333ull;
}
constexpr auto window_from = [] {
    std::array<uint64_t, WINDOW + 1> t{};
    for (int32_t l = 0; l <= WINDOW; ++l) t[l] = spread_pixels((0xFFFFFFFFull << l) & 0xFFFFFFFFull);
    return t;
}();
constexpr auto window_to = [] {
    std::array<uint64_t, WINDOW + 1> t{};
    for (int32_t r = 0; r <= WINDOW; ++r) t[r] = spread_pixels((1ull << r) - 1);
    return t;
}();
// The nibbles of the window row [l, r) at l * (WINDOW + 1) + r: one look-up a row.
constexpr int32_t SPAN_STRIDE = WINDOW + 1;
static_assert(SPAN_STRIDE == 33, "a span's index is l * 32 + l + r");
constexpr auto window_span = [] {
    std::array<uint64_t, SPAN_STRIDE * SPAN_STRIDE> t{};
    for (int32_t l = 0; l <= WINDOW; ++l)
        for (int32_t r = 0; r <= WINDOW; ++r) t[l * SPAN_STRIDE + r] = window_from[l] & window_to[r];
    return t;
}();

// The spans of one part's rows [y0, end) into a table whose row 0 is y = base, four rows a
// vector with the operations of subtriangle (lines counted from start), from row y0 - base on
// until a vector reaches end; the rows below from and past end that they store are empty.
// The row offsets are below 2^24. Relative (true): each row in left as the window_span index
// of [left - window, right - window), a row with no pixel as 0 ([0, 0)), and in right as
// left - window | (right - window) << 16 (0 without a pixel); outside gathers the rows with
// pixels beyond [window, window + WINDOW), reach the greatest right end of the others and
// least their least left end (WINDOW where none has a pixel). Otherwise each row as
// [left, right), an empty row past the part as [SPAN_EMPTY_LEFT, 0).
template <bool Relative>
[[gnu::always_inline]] inline void table_part(__m128 clip_lo, __m128 clip_hi, int32_t base, int32_t y0, int32_t from,
                                              int32_t end, int32_t start, const part_edges &e, int32_t window,
                                              int32_t *left, int32_t *right, __m128i &outside, __m128i &reach,
                                              __m128i &least) {
    const __m128 lx = _mm_set1_ps(e.lsx), ldx = _mm_set1_ps(e.ldxdy), rx = _mm_set1_ps(e.rsx), rdx = _mm_set1_ps(e.rdxdy);
    __m128 i = _mm_add_ps(_mm_set1_ps(float(y0 - start)), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
    const __m128i below = _mm_set1_epi32(from - 1), past = _mm_set1_epi32(end);
    __m128i y = _mm_add_epi32(_mm_set1_epi32(y0), _mm_setr_epi32(0, 1, 2, 3));
    for (int32_t k = y0 - base; k < end - base; k += 4) {
        const __m128i in = _mm_and_si128(_mm_cmpgt_epi32(y, below), _mm_cmpgt_epi32(past, y));
        const __m128i l = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(lx, _mm_mul_ps(i, ldx)), clip_lo), clip_hi));
        const __m128i r = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(rx, _mm_mul_ps(i, rdx)), clip_lo), clip_hi));
        if constexpr (Relative) {
            const __m128i win = _mm_set1_epi32(window);
            const __m128i pixels = _mm_and_si128(in, _mm_cmpgt_epi32(r, l));
            const __m128i beyond = _mm_or_si128(_mm_cmpgt_epi32(win, l), _mm_cmpgt_epi32(r, _mm_set1_epi32(window + WINDOW)));
            outside = _mm_or_si128(outside, _mm_and_si128(pixels, beyond));
            const __m128i l_in = _mm_and_si128(pixels, _mm_sub_epi32(l, win)), r_in = _mm_and_si128(pixels, _mm_sub_epi32(r, win));
            const __m128i span = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(l_in, 5), l_in), r_in);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(left + k), span);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(right + k), _mm_or_si128(l_in, _mm_slli_epi32(r_in, 16)));
            // Inside the window the ends are 0 to WINDOW: their 16-bit halves compare as they do.
            reach = _mm_max_epi16(reach, r_in);
            least = _mm_min_epi16(least, _mm_or_si128(l_in, _mm_andnot_si128(pixels, _mm_set1_epi32(WINDOW))));
        } else {
            const __m128i empty = _mm_set1_epi32(SPAN_EMPTY_LEFT);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(left + k), _mm_or_si128(_mm_and_si128(in, l), _mm_andnot_si128(in, empty)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(right + k), _mm_and_si128(in, r));
        }
        i = _mm_add_ps(i, _mm_set1_ps(4.0f));
        y = _mm_add_epi32(y, _mm_set1_epi32(4));
    }
}

// The table of a short triangle's rows [base, end): the bottom part's from first to split,
// the top part's from split; true when the spans stay in the window (Relative), with reach the
// right end of the rightmost span then and least the left end of the leftmost. The spans are
// clamped to the columns clip_cols[0] to clip_cols[1].
template <bool Relative>
[[gnu::always_inline]] inline bool table_rows(const float *clip_cols, int32_t base, int32_t first, int32_t split, int32_t end, int32_t bstart,
                const part_edges &bot, int32_t tstart, const part_edges &top, int32_t window, int32_t *left,
                int32_t *right, int32_t &reach, int32_t &least) {
    __m128i outside = _mm_setzero_si128(), reach4 = _mm_setzero_si128(), least4 = _mm_set1_epi32(WINDOW);
    const __m128 lo = _mm_set1_ps(clip_cols[0]), hi = _mm_set1_ps(clip_cols[1]);
    // The parts' vectors start at their first rows, so that as many vectors cover a triangle
    // starting on an odd row as on an even one; the rows of the pairs at either end that no
    // part's vector reaches (row 0 below an odd first row, the row after the last) are empty.
    const int32_t empty_left = Relative ? 0 : SPAN_EMPTY_LEFT;
    left[0] = left[end - base] = empty_left;
    right[0] = right[end - base] = 0;
    if (first < split)
        table_part<Relative>(lo, hi, base, first, first, split, bstart, bot, window, left, right, outside, reach4, least4);
    if (split < end)
        table_part<Relative>(lo, hi, base, first < split ? split : first, first, end, tstart, top, window, left, right, outside,
                             reach4, least4);
    if constexpr (Relative) {
        reach4 = _mm_max_epi16(reach4, _mm_shuffle_epi32(reach4, _MM_SHUFFLE(1, 0, 3, 2)));
        reach = window + _mm_cvtsi128_si32(_mm_max_epi16(reach4, _mm_shuffle_epi32(reach4, _MM_SHUFFLE(2, 3, 0, 1))));
        least4 = _mm_min_epi16(least4, _mm_shuffle_epi32(least4, _MM_SHUFFLE(1, 0, 3, 2)));
        least = window + _mm_cvtsi128_si32(_mm_min_epi16(least4, _mm_shuffle_epi32(least4, _MM_SHUFFLE(2, 3, 0, 1))));
    }
    return _mm_movemask_epi8(outside) == 0;
}

// The batch a short triangle fills, held in registers while its rows are scanned.
static_assert(offsetof(rastello_quad, x0) == 0 && offsetof(rastello_quad, y0) == 4 && std::endian::native == std::endian::little,
              "a quad's position is written as one little-endian word");
struct quad_writer {
    rastello_setup_context *s;
    rastello_quad *q;
    uint32_t tile;

    void flush() {
        s->quad_count = uint32_t(q - s->quads);
        run_batch(s);
        q = s->quads;
    }
    // The quads after this go to the batch of quads_tile.
    void to_tile(uint32_t quads_tile) {
        if (quads_tile != tile) {
            if (q != s->quads) flush();
            tile = quads_tile;
        }
    }
    // A quad's position as one word, x0 then y0 (the columns are not negative).
    static uint64_t position(int32_t x, int32_t y) { return uint64_t(uint32_t(x)) | uint64_t(uint32_t(y)) << 32; }
    // The quads of the nibbles of a word, not 0 (nibble k: the quad at x + 2k on rows y, y + 1
    // of xy = position(x, y)) join the batch, in order.
    void add(uint64_t xy, uint64_t quads) {
        const uint32_t skip = uint32_t(std::countr_zero(quads)) & ~3u;  // empty quads, four bits each
        quads >>= skip;
        xy += skip / 2;
        if (q <= s->quads + (RASTELLO_SETUP_QUADS - 16)) {
            // Room for all sixteen: each nibble fills the next record, which only a quad with
            // pixels keeps.
            do {
                const uint32_t mask = uint32_t(quads) & 0xFu;
                memcpy(q, &xy, sizeof(xy));
                q->mask = mask;
                q += mask != 0;
                quads >>= 4;
                xy += 2;
            } while (quads);
            return;
        }
        // The quads of a pair of rows seldom leave a gap: the rare empty one is stepped over.
        do {
            if (const uint32_t mask = uint32_t(quads) & 0xFu) {
                if (q == s->quads + RASTELLO_SETUP_QUADS) flush();
                memcpy(q, &xy, sizeof(xy));
                q->mask = mask;
                ++q;
            }
            quads >>= 4;
            xy += 2;
        } while (quads);
    }
    void finish() {
        s->quad_count = uint32_t(q - s->quads);
        s->batch_tile = tile;
    }
};

// A triangle of at most TABLE_ROWS rows whose two parts follow each other: the spans of all
// its rows are computed first, four at a time, then the quads of each pair of rows are
// emitted. When every span lies in one window of WINDOW pixels the quads of a pair of rows
// come from two table look-ups a row. These are the spans, quads and batches of
// subtriangle's row by row scan, which takes every other triangle (false: nothing done).
[[gnu::always_inline]] inline bool scan_small_in(rastello_setup_context *s) {
    const pipe_scissor_rect &c = s->ctx->clip;
    const rastello_setup_edge &bot = s->ebot, &top = s->etop, &maj = s->emaj;
    const bool major_right = s->oneoverarea >= 0.0f;
    // The bottom part starts both edges at the major edge's first line; the top part takes
    // the major edge where the bottom part left it.
    const part_rows b = rows_of(c, maj.sy, bot.lines);
    const float maj_sx = maj.sx + float(bot.lines) * maj.dxdy, maj_sy = maj.sy + float(bot.lines);
    // Without branches on the orientation, which is as often one as the other.
    const uint32_t right_major = 0u - uint32_t(major_right);
    const part_rows t = rows_of(c, std::bit_cast<float>((std::bit_cast<uint32_t>(top.sy) & right_major) |
                                                        (std::bit_cast<uint32_t>(maj_sy) & ~right_major)),
                                top.lines);
    const bool has_b = b.miny < b.maxy, has_t = t.miny < t.maxy;
    constexpr int64_t EXACT = int64_t(1) << 24;
    if ((has_b && int64_t(b.maxy) - b.start >= EXACT) || (has_t && int64_t(t.maxy) - t.start >= EXACT) ||
        (has_b && has_t && t.miny != b.maxy))
        return false;
    if (!has_b && !has_t) return true;
    const int32_t first = has_b ? b.miny : t.miny, end = has_t ? t.maxy : b.maxy;
    const int32_t base = first & ~1, rows = end - base;
    if (rows > TABLE_ROWS) return false;
    // The left edge first: the major edge is the right one when the area is positive.
    const __m128 pick = _mm_castsi128_ps(_mm_set1_epi32(int32_t(right_major)));
    auto left_right = [pick, &maj](float sx, float dxdy, float maj_x) {
        const __m128 e = _mm_setr_ps(sx, dxdy, maj_x, maj.dxdy), swapped = _mm_shuffle_ps(e, e, _MM_SHUFFLE(1, 0, 3, 2));
        alignas(16) float p[4];
        _mm_store_ps(p, _mm_or_ps(_mm_and_ps(pick, e), _mm_andnot_ps(pick, swapped)));
        return part_edges{p[0], p[1], p[2], p[3]};
    };
    const part_edges pb = left_right(bot.sx, bot.dxdy, maj.sx), pt = left_right(top.sx, top.dxdy, maj_sx);
    const int32_t split = has_b ? b.maxy : first;
    alignas(16) int32_t left[TABLE_ROWS + 8], right[TABLE_ROWS + 8];

    // The window starts at the even column left of the leftmost vertex (a pixel spare for
    // the rounding of the edges); the table says whether every span stays inside it.
    const __m128 p0 = _mm_load_ss(s->vmin[0]), p1 = _mm_load_ss(s->vmid[0]), p2 = _mm_load_ss(s->vmax[0]);
    const __m128 xlo = _mm_min_ss(_mm_min_ss(p0, p1), p2), xhi = _mm_max_ss(_mm_max_ss(p0, p1), p2);
    if (_mm_cvtss_f32(_mm_sub_ss(xhi, xlo)) <= float(WINDOW - 4)) {
        // Clamped to the clip columns (a NaN to the left one): the conversion is exact.
        const __m128 wx = _mm_add_ss(xlo, _mm_set_ss(s->pixel_offset - 1.0f));
        const int32_t window = _mm_cvttss_si32(_mm_min_ss(_mm_max_ss(wx, _mm_load_ss(&s->clip_cols[0])), _mm_load_ss(&s->clip_cols[1]))) & ~1;
        int32_t reach, least;
        if (table_rows<true>(s->clip_cols, base, first, split, end, b.start, pb, t.start, pt, window, left, right, reach, least)) {
            // The early stage may take the rows whole, without the quads.
            if (!s->quad_count && s->ctx->early_fused &&
                rastello_early_rows(s->ctx, rastello_span_rows{&s->pos_coef, s->coef, s->layer, window, base, rows, least, reach, right}))
                return true;
            constexpr uint32_t T = RASTELLO_TILE_SIZE;
            const uint32_t col = uint32_t(window) / T, border = (col + 1) * T - uint32_t(window);
            quad_writer w{s, s->quads + s->quad_count, s->batch_tile};
            auto row_pair = [&](int32_t k) {
                return window_span[uint32_t(left[k])] | window_span[uint32_t(left[k + 1])] << 2;
            };
            if (reach <= int32_t((col + 1) * T) && uint32_t(base) / T == uint32_t(base + rows - 1) / T) {
                // The spans end before the next tile column and the rows lie in one tile row:
                // every quad joins the batch of one tile.
                w.to_tile(col | (uint32_t(base) / T) << 16);
                uint64_t xy = quad_writer::position(window, base);
                for (int32_t k = 0; k < rows; k += 2, xy += uint64_t(2) << 32)
                    if (const uint64_t quads = row_pair(k)) w.add(xy, quads);
            } else {
                // A window over a tile border splits each word into the quads of either tile.
                const uint64_t low = border < uint32_t(WINDOW) ? (uint64_t(1) << (2 * border)) - 1 : ~uint64_t(0);
                for (int32_t k = 0; k < rows; k += 2) {
                    const uint64_t quads = row_pair(k);
                    if (!quads) continue;
                    const int32_t y = base + k;
                    const uint32_t tile_row = (uint32_t(y) / T) << 16;
                    const uint64_t xy = quad_writer::position(window, y);
                    if (quads & low) {
                        w.to_tile(col | tile_row);
                        w.add(xy, quads & low);
                    }
                    if (quads & ~low) {
                        w.to_tile((col + 1) | tile_row);
                        w.add(xy, quads & ~low);
                    }
                }
            }
            w.finish();
            return true;
        }
    }
    int32_t unused, unused_least;
    table_rows<false>(s->clip_cols, base, first, split, end, b.start, pb, t.start, pt, 0, left, right, unused, unused_least);
    for (int32_t k = 0; k < rows; k += 2) {
        int32_t l0 = left[k], r0 = right[k], l1 = left[k + 1], r1 = right[k + 1];
        if (!(l0 < r0) && !(l1 < r1)) continue;
        if (add_narrow_span(s, base + k, l0, r0, l1, r1)) continue;
        if (!(l0 < r0)) l0 = SPAN_EMPTY_LEFT, r0 = 0;
        if (!(l1 < r1)) l1 = SPAN_EMPTY_LEFT, r1 = 0;
        emit_span(s, base + k, l0, r0, l1, r1);
    }
    return true;
}
// Kept out of line: inlined, its loops and the triangle's set-up compete for registers. Built
// for AVX2 as well, where three-operand vector instructions spare the copies of registers.
#if defined(__x86_64__) || defined(__i386__)
[[gnu::noinline, gnu::target("avx2")]] OS_VECTOR_CALLS bool scan_small_avx2(rastello_setup_context *s) { return scan_small_in(s); }
#endif
[[gnu::noinline]] OS_VECTOR_CALLS bool scan_small_plain(rastello_setup_context *s) { return scan_small_in(s); }
OS_VECTOR_CALLS bool scan_small(rastello_setup_context *s) {
#if defined(__x86_64__) || defined(__i386__)
    if (s->avx2) return scan_small_avx2(s);
#endif
    return scan_small_plain(s);
}

// Whether no pixel of a triangle can pass the depth test of the early stage's fused run
// (LESS or LEQUAL, writing depth; no stencil, alpha test or query): every pixel it can cover
// fails against the depth stored there, compared as the run compares (stored words masked and
// flipped into the order of signed integers against z converted the same way). Under that
// state stored depths only decrease and every earlier triangle's quads have run, so such a
// triangle's quads would all fail and leave every byte as it is. Triangles of 64 pixels and
// more across are scanned: they seldom hide. Stored depths are read only from tiles the depth
// cache holds (the look-up takes no entry and evicts nothing; a tile not held is scanned).
// Two tries, the second only when the first finds a pixel that may pass:
// - The box: every pixel within a pixel of the vertices' bounds (the scan's edges round by
//   far less), inside the clip rectangle, against the plane's least value over it, at a
//   corner. The run's z0 = (a0 + dzdx x0) + dzdy y0 and its two steps round six times, each by
//   at most 2^-23 of a value below |a0| + |dzdx| (x + 1) + |dzdy| (y + 1), so lowering the
//   least value by 2^-18 of that (and 2^-100 for flushed denormals) covers their sum and the
//   conversion of the bound to float. Both conversions (24-bit and the float bits' order from +0 up) keep the
//   order of floats. Read in groups of four or eight columns (more pixels only raise the
//   most), it settles most hidden triangles, which lie well behind what hides them.
// - The pixels the scan covers, each with the depth the run computes for it: the box of a back
//   face along a mesh's outline takes pixels of what lies behind the mesh, and its steep plane
//   falls far below its own depths there. The pixels by the scan's own arithmetic: the rows of
//   each part from its left edge's first line, each edge at x = sx + i dxdy on line i, clamped
//   to the clip columns and truncated, [left, right) where not empty; the top part's major
//   edge is the bottom part's advanced over its lines (a row of both parts is tried with the
//   pixels of both). The depths: z0 of the pixel's quad, then plus dzdx or -0 and plus dzdy or
//   -0 (-0 keeps every value), converted as the run converts.
// The test backs off while it fails: after a failure the next 1, 3, 7, 15, then 31 triangles of
// the facing skip it; a success tests the next one again. Its second try backs off the same way
// among the triangles the box keeps, up to 3: random triangles the box keeps are mostly in
// front, those of a mesh's outline mostly hidden.
constexpr uint32_t HIDDEN_WAIT_MOST = 31, HIDDEN_PIXELS_WAIT_MOST = 3;
// Whether the try is due (else counted as skipped).
[[gnu::always_inline]] inline bool hidden_due(rastello_setup_context::hidden_backoff &b) {
    if (!b.skip) return true;
    --b.skip;
    return false;
}
// Records a try's outcome.
[[gnu::always_inline]] inline bool hidden_outcome(rastello_setup_context::hidden_backoff &b, bool hidden, uint32_t most = HIDDEN_WAIT_MOST) {
    b.wait = hidden ? 0 : (b.wait * 2 + 1 < most ? b.wait * 2 + 1 : most);
    b.skip = b.wait;
    return hidden;
}

// Eight stored words in one vector of the compiler's: one register where built for AVX2, two
// halves elsewhere, from the same code.
typedef uint32_t words8 __attribute__((vector_size(32)));
typedef int32_t ranks8 __attribute__((vector_size(32)));
// Gathers into any the eight words at at in the run's order (Z24: the low 24 bits; Z32F: the
// float bits flipped in the sign bit); rows of 64 words, 64-byte aligned. Max (for builds with a
// signed vector maximum): any holds each lane's greatest; else the lanes found above bound.
template <bool Z32F, bool Max>
[[gnu::always_inline]] inline void mark_above(ranks8 &any, const uint32_t *at, int32_t bound) {
    const words8 v = *reinterpret_cast<const words8 *>(at);
    const ranks8 rank = Z32F ? ranks8(v ^ 0x80000000u) : ranks8(v & 0xFFFFFFu);
    if constexpr (Max) any = any > rank ? any : rank;
    else any |= rank > bound;
}
// The stored words of rows [0, rows) of a tile from row, columns first to last, read in groups
// of eight (more pixels only raise the most): true when none is above bound. Every row first,
// then the verdict: most boxes are one to three groups wide and hidden.
template <bool Z32F, bool Max>
[[gnu::always_inline]] inline bool rows_fail(const uint32_t *row, uint32_t first, uint32_t last, uint32_t rows, int32_t bound) {
    const uint32_t groups = (last - (first & ~7u)) / 8 + 1;
    row += first & ~7u;
    const uint32_t *const end = row + rows * RASTELLO_TILE_SIZE;
    ranks8 any = ranks8{} + (Max ? INT32_MIN : 0);
    switch (groups) {
    case 1:
        for (; row != end; row += RASTELLO_TILE_SIZE) mark_above<Z32F, Max>(any, row, bound);
        break;
    case 2:
        for (; row != end; row += RASTELLO_TILE_SIZE) mark_above<Z32F, Max>(any, row, bound), mark_above<Z32F, Max>(any, row + 8, bound);
        break;
    case 3:
        for (; row != end; row += RASTELLO_TILE_SIZE)
            mark_above<Z32F, Max>(any, row, bound), mark_above<Z32F, Max>(any, row + 8, bound), mark_above<Z32F, Max>(any, row + 16, bound);
        break;
    default:
        for (; row != end; row += RASTELLO_TILE_SIZE)
            for (uint32_t g = 0; g < groups; ++g) mark_above<Z32F, Max>(any, row + 8 * g, bound);
    }
    if constexpr (Max) any = any > bound;
    typedef uint64_t pairs4 __attribute__((vector_size(32)));
    const pairs4 pairs = pairs4(any);
    return !((pairs[0] | pairs[1]) | (pairs[2] | pairs[3]));
}

// Whether no stored word of the box x0 to x1, y0 to y1 (inside the clip rectangle) is above
// bound, tile by tile: each part's rows and columns from the box's or the tile's first to the
// box's or the tile's last.
template <bool Z32F, bool Max>
[[gnu::always_inline]] inline bool box_rows_fail(const rastello_setup_context *s, uint32_t x0, uint32_t y0, uint32_t x1,
                                                 uint32_t y1, int32_t bound) {
    constexpr uint32_t T = RASTELLO_TILE_SIZE, M = T - 1;
    const rastello_tile_cache *tc = s->ctx->zsbuf_cache;
    if (((x0 ^ x1) | (y0 ^ y1)) < T) {  // most boxes lie in one tile
        const uint32_t address = rastello_tile_address(x0, y0, s->layer);
        const rastello_tile_slot &slot = tc->slots[rastello_tile_entry(tc, address)];
        return slot.address == address && rows_fail<Z32F, Max>(slot.tile->z32 + (y0 & M) * T, x0 & M, x1 & M, y1 - y0 + 1, bound);
    }
    for (uint32_t top = y0; top <= y1; top = (top | M) + 1) {
        const uint32_t rows = min_u(y1, top | M) - top + 1;
        for (uint32_t left = x0; left <= x1; left = (left | M) + 1) {
            const uint32_t address = rastello_tile_address(left, top, s->layer);
            const rastello_tile_slot &slot = tc->slots[rastello_tile_entry(tc, address)];
            if (slot.address != address) return false;
            const uint32_t *row = slot.tile->z32 + (top & M) * T;
            const uint32_t right = min_u(x1, left | M) & M;
            if (!rows_fail<Z32F, Max>(row, left & M, right, rows, bound)) return false;
        }
    }
    return true;
}

// The pixels within a pixel of the bounds lo to hi (x, y in the low lanes), inside the clip
// rectangle: columns x0 to x1, rows y0 to y1 (none when x1 < x0 or y1 < y0).
struct pixel_box {
    int32_t x0, y0, x1, y1;
};
[[gnu::always_inline]] inline pixel_box box_of(const rastello_setup_context *s, __m128 lo, __m128 hi) {
    // x, y of the bounds a pixel out on each side, clamped to the clip rectangle in the order of
    // the integer clamps of the bounds truncated (a NaN takes the first clamp's value; see
    // set_box_clamps). Not negative then, so the truncations are the floors; lowering by one is
    // exact wherever it stays above the first column or row, raising by one rounds up at most:
    // the same box or one larger.
    const __m128 bounds = _mm_add_ps(_mm_movelh_ps(lo, hi), _mm_setr_ps(-1.0f, -1.0f, 1.0f, 1.0f));
    const __m128 clamped = _mm_min_ps(_mm_max_ps(bounds, _mm_load_ps(s->box_clamps[0])), _mm_load_ps(s->box_clamps[1]));
    const __m128i box = _mm_cvttps_epi32(_mm_max_ps(clamped, _mm_load_ps(s->box_clamps[2])));
    return {_mm_cvtsi128_si32(box), _mm_cvtsi128_si32(_mm_shuffle_epi32(box, 1)), _mm_cvtsi128_si32(_mm_shuffle_epi32(box, 2)),
            _mm_cvtsi128_si32(_mm_shuffle_epi32(box, 3))};
}

// Whether no pixel of the box b may pass the run's depth test against a depth of zlow (in the
// box's plane's order: every depth the run computes there is at or above it).
template <bool Max>
[[gnu::always_inline]] inline bool box_below(const rastello_setup_context *s, const pixel_box &b, float zlow) {
    // A pixel may pass when its stored value, in the run's order, is above the bound's (LESS)
    // or at it (LEQUAL: above the bound's less one).
    const uint8_t mode = s->ctx->early_fused;
    const bool leq = mode & RASTELLO_EARLY_LEQUAL;
    if (mode & RASTELLO_EARLY_Z32F) {  // float bits as unsigned integers: every z >= zlow >= +0 ranks at or above it
        // The depths are clamped to [0,1] before the test: so is the bound.
        const uint32_t bits = zlow > 0.0f ? std::bit_cast<uint32_t>(zlow < 1.0f ? zlow : 1.0f) : 0u;
        if (leq && !bits) return false;
        return box_rows_fail<true, Max>(s, uint32_t(b.x0), uint32_t(b.y0), uint32_t(b.x1), uint32_t(b.y1),
                                        int32_t(bits ^ 0x80000000u) - int32_t(leq));
    }
    const int32_t bound = _mm_cvtsi128_si32(rastello_depth24_unorm(_mm_set_ss(zlow))) - int32_t(leq);
    return box_rows_fail<false, Max>(s, uint32_t(b.x0), uint32_t(b.y0), uint32_t(b.x1), uint32_t(b.y1), bound);
}

// The first try: the box (lo to hi: the vertices' least and greatest x, y) against a bound below
// the plane over it. Both tries are kept out of line (box_hidden below): inlined, they and the
// triangle's set-up compete for registers.
template <bool Max>
[[gnu::always_inline]] inline bool box_hidden_in(const rastello_setup_context *s, __m128 lo, __m128 hi) {
    const pixel_box box = box_of(s, lo, hi);
    const int32_t x0 = box.x0, y0 = box.y0, x1 = box.x1, y1 = box.y1;
    if (x1 < x0 || y1 < y0) return false;
    // In two lanes of doubles, each with the operations of its line:
    // size = |a0| + |dzdx| (x1 + 1) + |dzdy| (y1 + 1) and
    // least = a0 + dzdx (dzdx < 0 ? x1 : x0) + dzdy (dzdy < 0 ? y1 : y0).
    const float za0 = s->pos_coef.a0[2], zdx = s->pos_coef.dadx[2], zdy = s->pos_coef.dady[2];
    const __m128d sign = _mm_setr_pd(-0.0, 0.0);
    const __m128d a0 = _mm_andnot_pd(sign, _mm_set1_pd(double(za0)));
    const __m128d dzdx = _mm_andnot_pd(sign, _mm_set1_pd(double(zdx))), dzdy = _mm_andnot_pd(sign, _mm_set1_pd(double(zdy)));
    const __m128d xs = _mm_cvtepi32_pd(_mm_setr_epi32(x1 + 1, zdx < 0.0f ? x1 : x0, 0, 0));
    const __m128d ys = _mm_cvtepi32_pd(_mm_setr_epi32(y1 + 1, zdy < 0.0f ? y1 : y0, 0, 0));
    const __m128d sums = _mm_add_pd(_mm_add_pd(a0, _mm_mul_pd(dzdx, xs)), _mm_mul_pd(dzdy, ys));
    const double size = _mm_cvtsd_f64(sums), least = _mm_cvtsd_f64(_mm_unpackhi_pd(sums, sums));
    if (!(size < 1e30)) return false;  // also NaN
    return box_below<Max>(s, box, float(least - (size * 0x1p-18 + 0x1p-100)));
}
#if defined(__x86_64__) || defined(__i386__)
[[gnu::noinline, gnu::target("avx2")]] OS_VECTOR_CALLS bool box_hidden_avx2(const rastello_setup_context *s, __m128 lo, __m128 hi) {
    return box_hidden_in<true>(s, lo, hi);
}
#endif
[[gnu::noinline]] OS_VECTOR_CALLS bool box_hidden_plain(const rastello_setup_context *s, __m128 lo, __m128 hi) { return box_hidden_in<false>(s, lo, hi); }
// The form of the processor the caller was built for.
template <bool AVX2>
[[gnu::always_inline]] inline bool box_hidden(const rastello_setup_context *s, __m128 lo, __m128 hi) {
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (AVX2) return box_hidden_avx2(s, lo, hi);
#endif
    return box_hidden_plain(s, lo, hi);
}

// The second try: the pixels the scan covers, each against its own depth, for the depth format
// (Z32F or Z24) and function (LEQUAL or LESS) of the run.
template <bool z32f, bool leq>
[[gnu::always_inline]] inline bool pixels_hidden_in(const rastello_setup_context *s) {
    const rastello_context *ctx = s->ctx;
    const __m128i keep = _mm_set1_epi32(z32f ? -1 : 0xFFFFFF), flip = _mm_set1_epi32(z32f ? INT32_MIN : 0);
    const float zdx = s->pos_coef.dadx[2], zdy = s->pos_coef.dady[2];
    const __m128 a0 = _mm_set1_ps(s->pos_coef.a0[2]), dzdx = _mm_set1_ps(zdx), step_x = _mm_setr_ps(-0.0f, zdx, -0.0f, zdx);
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3), quad_x = _mm_setr_epi32(0, 0, 2, 2);
    constexpr int32_t TS = int32_t(RASTELLO_TILE_SIZE);
    const rastello_tile_cache *tc = ctx->zsbuf_cache;
    uint32_t tile_address = ~0u;  // of the tile depths point into
    const uint32_t *depths = nullptr;

    const pipe_scissor_rect &c = ctx->clip;
    const rastello_setup_edge &bot = s->ebot, &top = s->etop, &maj = s->emaj;
    rastello_setup_edge maj_top = maj;
    maj_top.sx += float(bot.lines) * maj.dxdy;
    maj_top.sy += float(bot.lines);
    const bool major_right = s->oneoverarea >= 0.0f;
    const struct {
        const rastello_setup_edge &l, &r;
        int32_t lines;
    } parts[2] = {{major_right ? bot : maj, major_right ? maj : bot, bot.lines},
                  {major_right ? top : maj_top, major_right ? maj_top : top, top.lines}};
    const __m128 clip_lo = _mm_set1_ps(float(c.minx)), clip_hi = _mm_set1_ps(float(c.maxx));
    for (const auto &p : parts) {
        const int32_t start = to_int(p.l.sy);
        const int64_t finish = int64_t(start) + p.lines;
        const int32_t miny = max_i(start, c.miny), maxy = int32_t(finish < c.maxy ? finish : c.maxy);
        const __m128 sx = _mm_setr_ps(p.l.sx, p.r.sx, 0.0f, 0.0f), step = _mm_setr_ps(p.l.dxdy, p.r.dxdy, 0.0f, 0.0f);
        for (int32_t y = miny; y < maxy; ++y) {
            const float i = float(int64_t(y) - start);
            const __m128 edge_x = _mm_add_ps(sx, _mm_mul_ps(_mm_set1_ps(i), step));
            const __m128i e = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(edge_x, clip_lo), clip_hi));
            const int32_t left = _mm_cvtsi128_si32(e), right = _mm_cvtsi128_si32(_mm_srli_si128(e, 4));
            if (left >= right) continue;
            const __m128 row_z = _mm_set1_ps(zdy * float(y & ~1)), step_y = _mm_set1_ps((y & 1) ? zdy : -0.0f);
            const __m128i from = _mm_set1_epi32(left - 1), to = _mm_set1_epi32(right);
            // Tile by tile: a row of at most 64 pixels reaches into the next tile column at most.
            for (int32_t x = left & ~3; x < right;) {
                const uint32_t address = rastello_tile_address(uint32_t(x), uint32_t(y), s->layer);
                if (address != tile_address) {
                    const rastello_tile_slot &slot = tc->slots[rastello_tile_entry(tc, address)];
                    if (slot.address != address) return false;
                    tile_address = address, depths = slot.tile->z32;
                }
                const int32_t tile_x = x & ~(TS - 1), end = min_i(right, tile_x + TS);
                const uint32_t *row = depths + uint32_t(y % TS) * RASTELLO_TILE_SIZE;
                __m128i may = _mm_setzero_si128();
                for (; x < end; x += 4) {
                    const __m128i first = _mm_set1_epi32(x);
                    const __m128 z0 = _mm_add_ps(_mm_add_ps(a0, _mm_mul_ps(dzdx, _mm_cvtepi32_ps(_mm_add_epi32(first, quad_x)))), row_z);
                    const __m128 z = _mm_add_ps(_mm_add_ps(z0, step_x), step_y);
                    // 32F: the depth clamped to [0,1] (NaN to 0), as the depth test takes it.
                    const __m128 zc = _mm_min_ps(_mm_max_ps(z, _mm_setzero_ps()), _mm_set1_ps(1.0f));
                    const __m128i rank = z32f ? _mm_xor_si128(_mm_castps_si128(zc), flip) : rastello_depth24_unorm(z);
                    const __m128i stored = _mm_xor_si128(
                        _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i *>(row + (x - tile_x))), keep), flip);
                    const __m128i pass = leq ? _mm_andnot_si128(_mm_cmpgt_epi32(rank, stored), _mm_set1_epi32(-1))
                                             : _mm_cmpgt_epi32(stored, rank);
                    const __m128i xs = _mm_add_epi32(first, lanes);
                    may = _mm_or_si128(may, _mm_and_si128(pass, _mm_and_si128(_mm_cmpgt_epi32(xs, from), _mm_cmpgt_epi32(to, xs))));
                }
                if (_mm_movemask_epi8(may)) return false;
            }
        }
    }
    return true;
}
[[gnu::always_inline]] inline bool pixels_hidden_of_mode(const rastello_setup_context *s) {
    const uint8_t mode = s->ctx->early_fused;
    if (mode & RASTELLO_EARLY_Z32F) return mode & RASTELLO_EARLY_LEQUAL ? pixels_hidden_in<true, true>(s) : pixels_hidden_in<true, false>(s);
    return mode & RASTELLO_EARLY_LEQUAL ? pixels_hidden_in<false, true>(s) : pixels_hidden_in<false, false>(s);
}
#if defined(__x86_64__) || defined(__i386__)
[[gnu::noinline, gnu::target("avx2")]] OS_VECTOR_CALLS bool pixels_hidden_avx2(const rastello_setup_context *s) { return pixels_hidden_of_mode(s); }
#endif
[[gnu::noinline]] OS_VECTOR_CALLS bool pixels_hidden_plain(const rastello_setup_context *s) { return pixels_hidden_of_mode(s); }
template <bool AVX2>
[[gnu::always_inline]] inline bool pixels_hidden(const rastello_setup_context *s) {
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (AVX2) return pixels_hidden_avx2(s);
#endif
    return pixels_hidden_plain(s);
}

// The test, when due: its first try's verdict, or that the second try is due.
enum class hidden_verdict { kept, hidden, try_pixels };
template <bool AVX2>
[[gnu::always_inline]] inline hidden_verdict box_verdict(rastello_setup_context *s) {
    const rastello_context *ctx = s->ctx;
    if (ctx->first_stage != ctx->early_stage || (ctx->debug & RASTELLO_DEBUG_NO_REJECT)) return hidden_verdict::kept;
    rastello_setup_context::hidden_backoff &tests = s->hidden_tests[s->facing];
    if (!hidden_due(tests)) return hidden_verdict::kept;
    const __m128 p0 = _mm_loadu_ps(s->vmin[0]), p1 = _mm_loadu_ps(s->vmid[0]), p2 = _mm_loadu_ps(s->vmax[0]);
    const __m128 lo = _mm_min_ps(_mm_min_ps(p0, p1), p2), hi = _mm_max_ps(_mm_max_ps(p0, p1), p2);
    const bool small = (_mm_movemask_ps(_mm_cmplt_ps(_mm_sub_ps(hi, lo), _mm_set1_ps(float(RASTELLO_TILE_SIZE)))) & 3) == 3;  // not NaN
    if (small && box_hidden<AVX2>(s, lo, hi)) return hidden_outcome(tests, true), hidden_verdict::hidden;
    if (small && hidden_due(s->hidden_pixels[s->facing])) return hidden_verdict::try_pixels;
    hidden_outcome(tests, false);
    return hidden_verdict::kept;
}
// The second try (of a verdict try_pixels, with the triangle's edges set).
template <bool AVX2>
[[gnu::always_inline]] inline bool pixels_verdict(rastello_setup_context *s) {
    return hidden_outcome(s->hidden_tests[s->facing],
                          hidden_outcome(s->hidden_pixels[s->facing], pixels_hidden<AVX2>(s), HIDDEN_PIXELS_WAIT_MOST));
}

// ---- runs of hidden triangles ----

// The first try of the triangles' own test for a run of a list's consecutive triangles at once,
// from their vertices alone: each triangle's box and bound as box_hidden_in finds them, from the
// plane setup_tri_in makes (the same operations in the same order, on the vertices sorted as it
// sorts them), eight triangles a vector. A triangle found hidden leaves every byte as it is, so
// the next one is tried against the same depths. A triangle setup_tri_in drops for its area (a
// reciprocal not finite) is hidden as well; a culled one is tried as any other. The union of the
// boxes is read first, against the least of the bounds (neighbours' boxes overlap: their depths
// are read once), then, when it keeps a pixel, each box in order. The run ends at the first
// triangle its box keeps: that one and the rest take their own tests. A run ending at its first
// triangle waits 1, then 3 runs before the next.
constexpr uint32_t HIDDEN_RUN_WAIT_MOST = 3;

#if defined(__x86_64__) || defined(__i386__)
// Vertex k of each of a run's triangles (v: three a triangle), triangle i in lane i.
struct run_points {
    __m256 x, y, z;
};
// Vertex k of triangles i and i + 4 in the halves of a vector.
[[gnu::always_inline, gnu::target("avx2")]] inline __m256 run_pair(const rastello_vertex *v, uint32_t k, uint32_t i) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(v[3 * i + k][0])), _mm_loadu_ps(v[3 * (i + 4) + k][0]), 1);
}
[[gnu::always_inline, gnu::target("avx2")]] inline run_points run_vertex(const rastello_vertex *v, uint32_t k) {
    const __m256 r0 = run_pair(v, k, 0), r1 = run_pair(v, k, 1), r2 = run_pair(v, k, 2), r3 = run_pair(v, k, 3);
    const __m256 xy01 = _mm256_unpacklo_ps(r0, r1), zw01 = _mm256_unpackhi_ps(r0, r1);
    const __m256 xy23 = _mm256_unpacklo_ps(r2, r3), zw23 = _mm256_unpackhi_ps(r2, r3);
    return {_mm256_shuffle_ps(xy01, xy23, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(xy01, xy23, _MM_SHUFFLE(3, 2, 3, 2)),
            _mm256_shuffle_ps(zw01, zw23, _MM_SHUFFLE(1, 0, 1, 0))};
}
[[gnu::always_inline, gnu::target("avx2")]] inline run_points run_pick(const run_points &a, const run_points &b, __m256 take_b) {
    return {_mm256_blendv_ps(a.x, b.x, take_b), _mm256_blendv_ps(a.y, b.y, take_b), _mm256_blendv_ps(a.z, b.z, take_b)};
}
// The lanes k to k + 3 (k 0 or 4) of floats as doubles, and of a mask as a mask of doubles.
[[gnu::always_inline, gnu::target("avx2")]] inline __m256d run_wide(__m256 v, int k) {
    return _mm256_cvtps_pd(k ? _mm256_extractf128_ps(v, 1) : _mm256_castps256_ps128(v));
}
[[gnu::always_inline, gnu::target("avx2")]] inline __m256d run_wide_mask(__m256 m, int k) {
    const __m256i i = _mm256_castps_si256(m);
    return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(k ? _mm256_extractf128_si256(i, 1) : _mm256_castsi256_si128(i)));
}
// The least of eight integers (the box's coordinates are not negative: their negations do not overflow).
[[gnu::always_inline, gnu::target("avx2")]] inline int32_t run_least_int(__m256i v) {
    __m128i m = _mm_min_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtsi128_si32(_mm_min_epi32(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1))));
}
// Lane k of box_of's clamps and truncation (k: x0, y0, x1, y1) of a bound of each triangle.
[[gnu::always_inline, gnu::target("avx2")]] inline __m256i run_clamp(const rastello_setup_context *s, __m256 v, int k) {
    const __m256 low = _mm256_max_ps(v, _mm256_set1_ps(s->box_clamps[0][k]));
    const __m256 high = _mm256_min_ps(low, _mm256_set1_ps(s->box_clamps[1][k]));
    return _mm256_cvttps_epi32(_mm256_max_ps(high, _mm256_set1_ps(s->box_clamps[2][k])));
}

// The triangles at the start of a run the first try finds hidden (Z32F: the float format).
template <bool Z32F>
[[gnu::always_inline, gnu::target("avx2")]] inline uint32_t run_hidden_in(const rastello_setup_context *s, const rastello_vertex *v) {
    static_assert(RASTELLO_SETUP_RUN == 8, "a triangle a lane");
    const run_points p0 = run_vertex(v, 0), p1 = run_vertex(v, 1), p2 = run_vertex(v, 2);
    // setup_tri_in's sort by y with a, b, c the y of the vertices in order, each branch's
    // comparisons false for NaN as there: first (a <= b ? b <= c : a <= c) puts the third vertex
    // on top, second (the next branches) at the bottom, third (the last ones) in the middle.
    const __m256 le_ab = _mm256_cmp_ps(p0.y, p1.y, _CMP_LE_OQ);
    const __m256 first = _mm256_blendv_ps(_mm256_cmp_ps(p0.y, p2.y, _CMP_LE_OQ), _mm256_cmp_ps(p1.y, p2.y, _CMP_LE_OQ), le_ab);
    const __m256 second = _mm256_andnot_ps(
        first, _mm256_blendv_ps(_mm256_cmp_ps(p1.y, p2.y, _CMP_GE_OQ), _mm256_cmp_ps(p0.y, p2.y, _CMP_GE_OQ), le_ab));
    const __m256 third = _mm256_andnot_ps(_mm256_or_ps(first, second), _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
    const run_points vmin = run_pick(run_pick(p1, p0, le_ab), p2, second);
    const run_points vmid = run_pick(run_pick(p0, p1, _mm256_blendv_ps(second, first, le_ab)), p2, third);
    const run_points vmax = run_pick(run_pick(p0, p1, le_ab), p2, first);
    // position_plane's z lane.
    const __m256 mx = _mm256_sub_ps(vmax.x, vmin.x), my = _mm256_sub_ps(vmax.y, vmin.y), mz = _mm256_sub_ps(vmax.z, vmin.z);
    const __m256 bx = _mm256_sub_ps(vmid.x, vmin.x), by = _mm256_sub_ps(vmid.y, vmin.y), bz = _mm256_sub_ps(vmid.z, vmin.z);
    const __m256 ooa = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sub_ps(_mm256_mul_ps(mx, by), _mm256_mul_ps(bx, my)));
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 drawn = _mm256_cmp_ps(_mm256_andnot_ps(sign, ooa), _mm256_set1_ps(INFINITY), _CMP_LT_OQ);
    const __m256 dzdx = _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(mz, by), _mm256_mul_ps(bz, my)), ooa);
    const __m256 dzdy = _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(bz, mx), _mm256_mul_ps(mz, bx)), ooa);
    const __m256 off = _mm256_set1_ps((s->tri_flags & PIPE_RASTER_HALF_PIXEL_CENTER) ? 0.5f : 0.0f);
    const __m256 a0 = _mm256_sub_ps(vmin.z, _mm256_add_ps(_mm256_mul_ps(dzdx, _mm256_sub_ps(vmin.x, off)),
                                                          _mm256_mul_ps(dzdy, _mm256_sub_ps(vmin.y, off))));
    // box_verdict's bounds and box_of's box of each, with its clamps in its order.
    const __m256 lo_x = _mm256_min_ps(_mm256_min_ps(p0.x, p1.x), p2.x), lo_y = _mm256_min_ps(_mm256_min_ps(p0.y, p1.y), p2.y);
    const __m256 hi_x = _mm256_max_ps(_mm256_max_ps(p0.x, p1.x), p2.x), hi_y = _mm256_max_ps(_mm256_max_ps(p0.y, p1.y), p2.y);
    const __m256 tile = _mm256_set1_ps(float(RASTELLO_TILE_SIZE));
    const __m256 small = _mm256_and_ps(_mm256_cmp_ps(_mm256_sub_ps(hi_x, lo_x), tile, _CMP_LT_OQ),
                                       _mm256_cmp_ps(_mm256_sub_ps(hi_y, lo_y), tile, _CMP_LT_OQ));  // not NaN
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256i x0 = run_clamp(s, _mm256_sub_ps(lo_x, one), 0), y0 = run_clamp(s, _mm256_sub_ps(lo_y, one), 1);
    const __m256i x1 = run_clamp(s, _mm256_add_ps(hi_x, one), 2), y1 = run_clamp(s, _mm256_add_ps(hi_y, one), 3);
    const __m256i empty = _mm256_or_si256(_mm256_cmpgt_epi32(x0, x1), _mm256_cmpgt_epi32(y0, y1));
    const __m256 boxed = _mm256_andnot_ps(_mm256_castsi256_ps(empty), small);
    // box_hidden_in's size and least over each box, in doubles, four triangles at a time: the
    // triangles tried are those of small, not empty boxes and planes of sizes below 1e30.
    alignas(16) float low[RASTELLO_SETUP_RUN];
    int tried = 0;
    for (int k = 0; k < 8; k += 4) {
        const __m256d za0 = run_wide(a0, k), zdx = run_wide(dzdx, k), zdy = run_wide(dzdy, k);
        const __m256d bx0 = _mm256_cvtepi32_pd(k ? _mm256_extracti128_si256(x0, 1) : _mm256_castsi256_si128(x0));
        const __m256d by0 = _mm256_cvtepi32_pd(k ? _mm256_extracti128_si256(y0, 1) : _mm256_castsi256_si128(y0));
        const __m256d bx1 = _mm256_cvtepi32_pd(k ? _mm256_extracti128_si256(x1, 1) : _mm256_castsi256_si128(x1));
        const __m256d by1 = _mm256_cvtepi32_pd(k ? _mm256_extracti128_si256(y1, 1) : _mm256_castsi256_si128(y1));
        const __m256d wide_sign = _mm256_set1_pd(-0.0), zero = _mm256_setzero_pd(), wide_one = _mm256_set1_pd(1.0);
        const __m256d size_x = _mm256_mul_pd(_mm256_andnot_pd(wide_sign, zdx), _mm256_add_pd(bx1, wide_one));
        const __m256d size = _mm256_add_pd(_mm256_add_pd(_mm256_andnot_pd(wide_sign, za0), size_x),
                                           _mm256_mul_pd(_mm256_andnot_pd(wide_sign, zdy), _mm256_add_pd(by1, wide_one)));
        const __m256d cx = _mm256_blendv_pd(bx0, bx1, _mm256_cmp_pd(zdx, zero, _CMP_LT_OQ));
        const __m256d cy = _mm256_blendv_pd(by0, by1, _mm256_cmp_pd(zdy, zero, _CMP_LT_OQ));
        const __m256d least = _mm256_add_pd(_mm256_add_pd(za0, _mm256_mul_pd(zdx, cx)), _mm256_mul_pd(zdy, cy));
        const __m256d margin = _mm256_add_pd(_mm256_mul_pd(size, _mm256_set1_pd(0x1p-18)), _mm256_set1_pd(0x1p-100));
        _mm_store_ps(low + k, _mm256_cvtpd_ps(_mm256_sub_pd(least, margin)));
        tried |= _mm256_movemask_pd(_mm256_cmp_pd(size, _mm256_set1_pd(1e30), _CMP_LT_OQ)) << k;  // also NaN
    }
    tried &= _mm256_movemask_ps(boxed);
    // box_below's bounds: a pixel may pass when its stored value, in the run's order, is above
    // the bound (LESS) or at it (LEQUAL: above the bound less one).
    const bool leq = s->ctx->early_fused & RASTELLO_EARLY_LEQUAL;
    alignas(32) int32_t bound[RASTELLO_SETUP_RUN], box[4][RASTELLO_SETUP_RUN];
    const __m256 lows = _mm256_load_ps(low);
    __m256i bounds;
    if constexpr (Z32F) {  // float bits as unsigned integers: every z >= zlow >= +0 ranks at or above it
        // The depths are clamped to [0,1] before the test: so are the bounds.
        const __m256 above = _mm256_cmp_ps(lows, _mm256_setzero_ps(), _CMP_GT_OQ);
        const __m256 capped = _mm256_min_ps(lows, _mm256_set1_ps(1.0f));
        const __m256i bits = _mm256_castps_si256(_mm256_and_ps(capped, above));
        if (leq) tried &= ~_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(bits, _mm256_setzero_si256())));
        bounds = _mm256_xor_si256(bits, _mm256_set1_epi32(INT32_MIN));
    } else {
        bounds = _mm256_setr_m128i(rastello_depth24_unorm(_mm256_castps256_ps128(lows)),
                                   rastello_depth24_unorm(_mm256_extractf128_ps(lows, 1)));
    }
    _mm256_store_si256(reinterpret_cast<__m256i *>(bound), _mm256_sub_epi32(bounds, _mm256_set1_epi32(int32_t(leq))));
    _mm256_store_si256(reinterpret_cast<__m256i *>(box[0]), x0);
    _mm256_store_si256(reinterpret_cast<__m256i *>(box[1]), y0);
    _mm256_store_si256(reinterpret_cast<__m256i *>(box[2]), x1);
    _mm256_store_si256(reinterpret_cast<__m256i *>(box[3]), y1);
    const int drawn_lanes = _mm256_movemask_ps(drawn);
    if (!drawn_lanes) return RASTELLO_SETUP_RUN;
    // All at once when every triangle drawn is tried: the union of their boxes against the least
    // of their bounds (a box of each holds its pixels, and its bound is below their depths).
    if (tried == drawn_lanes) {
        const __m256i in = _mm256_castps_si256(drawn), none = _mm256_set1_epi32(INT32_MAX), zero = _mm256_setzero_si256();
        const int32_t ux0 = run_least_int(_mm256_blendv_epi8(none, x0, in)), uy0 = run_least_int(_mm256_blendv_epi8(none, y0, in));
        const int32_t ux1 = -run_least_int(_mm256_blendv_epi8(none, _mm256_sub_epi32(zero, x1), in));
        const int32_t uy1 = -run_least_int(_mm256_blendv_epi8(none, _mm256_sub_epi32(zero, y1), in));
        const int32_t least = run_least_int(_mm256_blendv_epi8(none, _mm256_load_si256(reinterpret_cast<const __m256i *>(bound)), in));
        if (ux1 - ux0 < int32_t(RASTELLO_TILE_SIZE) && uy1 - uy0 < int32_t(RASTELLO_TILE_SIZE) &&
            box_rows_fail<Z32F, true>(s, uint32_t(ux0), uint32_t(uy0), uint32_t(ux1), uint32_t(uy1), least))
            return RASTELLO_SETUP_RUN;
    }
    // Else in order, each drawn triangle against the depths stored.
    uint32_t hidden = 0;
    for (; hidden < RASTELLO_SETUP_RUN; ++hidden) {
        if (!(drawn_lanes >> hidden & 1)) continue;
        if (!(tried >> hidden & 1)) break;
        const uint32_t h = hidden, x = uint32_t(box[0][h]), y = uint32_t(box[1][h]);
        if (!box_rows_fail<Z32F, true>(s, x, y, uint32_t(box[2][h]), uint32_t(box[3][h]), bound[h])) break;
    }
    return hidden;
}
[[gnu::noinline, gnu::target("avx2")]] OS_VECTOR_CALLS uint32_t run_hidden_avx2(const rastello_setup_context *s,
                                                                                const rastello_vertex *v) {
    return s->ctx->early_fused & RASTELLO_EARLY_Z32F ? run_hidden_in<true>(s, v) : run_hidden_in<false>(s, v);
}
#endif

}  // namespace

rastello_setup_context *rastello_setup_create(rastello_context *ctx) {
    auto *s = static_cast<rastello_setup_context *>(util_zalloc(sizeof(rastello_setup_context)));
    if (!s) return nullptr;
    s->ctx = ctx;
#if defined(__x86_64__) || defined(__i386__)
    s->avx2 = (util_get_cpu_features()->flags & CPU_FEATURE_AVX2) != 0;  // as the fused run chooses
#endif
    for (uint32_t i = 0; i < RASTELLO_SETUP_QUADS; ++i) {
        rastello_quad &q = s->quads[i];
        q.coef = s->coef;
        q.pos_coef = &s->pos_coef;
        q.coverage[0] = q.coverage[1] = q.coverage[2] = q.coverage[3] = 1.0f;
        s->quad_ptrs[i] = &q;
    }
    reset_span(s);
    s->batch_tile = NO_TILE;
    s->quads_facing = NO_FACING;
    s->tri_inputs_stale = true;
    for (float &b : s->last_near) b = -1e30f;  // next to no triangle
    return s;
}

void rastello_setup_destroy(rastello_setup_context *s) { free(s); }

void rastello_setup_prepare(rastello_setup_context *s) {
    rastello_context *ctx = s->ctx;
    if (ctx->dirty) rastello_update_derived(ctx, ctx->reduced_api_prim);
    // A new fragment shader or flat-shading flag changes only how the setup reads the
    // emitted vertices, so the layouts may be rebuilt between batches of one vertex stage.
    rastello_update_vertex_layouts(ctx);
    s->attribs = ctx->setup_layout.count;
    uint32_t max_layer = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < ctx->nr_cbufs && i < PIPE_MAX_COLOR_BUFS; ++i) {
        const pipe_surface *cb = ctx->cbufs[i];
        if (!cb || !cb->texture || cb->texture->target == PIPE_TARGET_BUFFER) continue;
        const uint32_t n = uint32_t(cb->u.tex.last_layer) - cb->u.tex.first_layer;
        if (n < max_layer) max_layer = n;
    }
    s->max_layer = max_layer;
    s->tri_inputs_stale = true;
    for (uint32_t f = 0; f < 2; ++f) s->hidden_tests[f] = s->hidden_pixels[f] = {};
    s->run_skip = s->run_wait = 0;
    ctx->first_stage->begin(ctx->first_stage);
    const uint32_t flags = ctx->rasterizer->flags;
    const bool filled = ((flags >> PIPE_RASTER_FILL_FRONT_SHIFT) & 3u) == 0 && ((flags >> PIPE_RASTER_FILL_BACK_SHIFT) & 3u) == 0;
    s->cull_mode = ctx->reduced_api_prim == PIPE_PRIM_TRIANGLES && filled ? (flags >> PIPE_RASTER_CULL_SHIFT) & 3u : 0u;
}

namespace {

// The edges of the sorted vertices in the lanes of vectors: major (min to max), top (mid to
// max), bottom (min to mid); lane 3 repeats the bottom one.
struct tri_edges {
    __m128 x0, y0, y1, dx, dy;
};
[[gnu::always_inline]] inline tri_edges edges_of(const rastello_setup_context *s) {
    const __m128 pmin = _mm_loadu_ps(s->vmin[0]), pmid = _mm_loadu_ps(s->vmid[0]), pmax = _mm_loadu_ps(s->vmax[0]);
    const __m128 min_mid = _mm_unpacklo_ps(pmin, pmid), max_mid = _mm_unpacklo_ps(pmax, pmid);
    tri_edges e;
    e.x0 = _mm_shuffle_ps(min_mid, pmin, _MM_SHUFFLE(0, 0, 1, 0));
    e.y0 = _mm_shuffle_ps(min_mid, pmin, _MM_SHUFFLE(1, 1, 3, 2));
    const __m128 x1 = _mm_shuffle_ps(pmax, max_mid, _MM_SHUFFLE(1, 1, 0, 0));
    e.y1 = _mm_shuffle_ps(pmax, max_mid, _MM_SHUFFLE(3, 3, 1, 1));
    e.dx = _mm_sub_ps(x1, e.x0), e.dy = _mm_sub_ps(e.y1, e.y0);
    return e;
}

// A triangle the hidden-surface test keeps (try_pixels: its second try is due): the edges, the
// pixels' try, the inputs' planes and the scan. Apart from the part before the verdict, which
// most hidden triangles end in: that part keeps few values at once, and a hidden triangle ends
// there without this function's frame. The edges and planes are made again from the same
// values by the same operations.
template <bool AVX2>
[[gnu::always_inline]] inline void draw_tri_in(rastello_setup_context *s, bool try_pixels) {
    const tri_edges e = edges_of(s);
    const tri_planes tp = tri_planes_of(s, e.dx, e.dy);
    // Each edge starts at the first line at or below its upper end (the major and bottom
    // edges at the major one's) and runs for the lines above its lower end.
    const __m128 offset = _mm_set1_ps(s->pixel_offset);
    const __m128 from_y = _mm_sub_ps(e.y0, offset), to_y = _mm_sub_ps(e.y1, offset);
    const __m128 sy = ceil_lanes<AVX2>(from_y);
    const __m128i lines = to_int4(ceil_lanes<AVX2>(_mm_sub_ps(to_y, sy)));
    const __m128 dxdy = _mm_and_ps(_mm_cmpneq_ps(e.dy, _mm_setzero_ps()), _mm_div_ps(e.dx, e.dy));
    const __m128 sx = _mm_add_ps(_mm_add_ps(e.x0, offset), _mm_mul_ps(_mm_sub_ps(sy, from_y), dxdy));
    // Into the edge records: dx, dy, dxdy, sx of each are its row of the transposed vectors.
    __m128 r0 = e.dx, r1 = e.dy, r2 = dxdy, r3 = sx;
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(&s->emaj.dx, r0);
    _mm_storeu_ps(&s->etop.dx, r1);
    _mm_storeu_ps(&s->ebot.dx, r2);
    s->emaj.sy = _mm_cvtss_f32(sy);
    s->etop.sy = _mm_cvtss_f32(_mm_shuffle_ps(sy, sy, 1));
    s->ebot.sy = s->emaj.sy;
    s->emaj.lines = _mm_cvtsi128_si32(lines);
    s->etop.lines = _mm_cvtsi128_si32(_mm_shuffle_epi32(lines, 1));
    s->ebot.lines = _mm_cvtsi128_si32(_mm_shuffle_epi32(lines, 2));
    if (try_pixels && pixels_verdict<AVX2>(s)) return;
    tri_coefficients(s, tp);

    s->span.right[0] = s->span.right[1] = 0;
    stamp_quads(s);
    if (!scan_small(s)) {
        // The scan advances copies: the records keep the triangle's edges.
        rastello_setup_edge bot = s->ebot, top = s->etop, maj = s->emaj;
        if (s->oneoverarea >= 0.0f) {
            subtriangle(s, bot, maj, bot.lines);
            subtriangle(s, top, maj, top.lines);
        } else {
            subtriangle(s, maj, bot, bot.lines);
            subtriangle(s, maj, top, top.lines);
        }
        flush_span(s);
    }
    run_batch(s);
    s->batch_tile = NO_TILE;
    if (s->ctx->active_statistics_queries) ++s->ctx->stats[RASTELLO_STAT_C_PRIMITIVES];
}
#if defined(__x86_64__) || defined(__i386__)
[[gnu::noinline, gnu::target("avx2")]] OS_VECTOR_CALLS void draw_tri_avx2(rastello_setup_context *s, bool try_pixels) { draw_tri_in<true>(s, try_pixels); }
#endif
[[gnu::noinline]] OS_VECTOR_CALLS void draw_tri_plain(rastello_setup_context *s, bool try_pixels) { draw_tri_in<false>(s, try_pixels); }

template <bool AVX2>
[[gnu::always_inline]] inline void setup_tri_in(rastello_setup_context *s, rastello_vertex v0, rastello_vertex v1, rastello_vertex v2) {
    if (s->tri_inputs_stale) make_tri_state(s);
    if (s->tri_no_raster) return;
    const uint32_t flags = s->tri_flags;
    s->vprovoke = (flags & PIPE_RASTER_FLATSHADE_FIRST) ? v0 : v2;
    const float a = v0[0][1], b = v1[0][1], c = v2[0][1];
    if (a <= b) {
        if (b <= c) s->vmin = v0, s->vmid = v1, s->vmax = v2;
        else if (a >= c) s->vmax = v1, s->vmin = v2, s->vmid = v0;
        else s->vmax = v1, s->vmin = v0, s->vmid = v2;
    } else {
        if (a <= c) s->vmin = v1, s->vmid = v0, s->vmax = v2;
        else if (b >= c) s->vmax = v0, s->vmin = v2, s->vmid = v1;
        else s->vmax = v0, s->vmin = v1, s->vmid = v2;
    }
    // The differences of the whole vertices: the x and y lanes are those of the major and bottom
    // edges (edges_of), the others those of the position plane's values.
    const __m128 pmin = _mm_loadu_ps(s->vmin[0]);
    const __m128 maj = _mm_sub_ps(_mm_loadu_ps(s->vmax[0]), pmin), bot = _mm_sub_ps(_mm_loadu_ps(s->vmid[0]), pmin);
    // major.dx * bottom.dy - bottom.dx * major.dy
    const __m128 area = _mm_sub_ss(_mm_mul_ss(maj, _mm_shuffle_ps(bot, bot, 1)), _mm_mul_ss(bot, _mm_shuffle_ps(maj, maj, 1)));
    s->oneoverarea = 1.0f / _mm_cvtss_f32(area);
    if (!isfinite(s->oneoverarea)) return;
    // det = (y1 - y2)(x0 - x2) - (x1 - x2)(y0 - y2) in emission order: lane 1 of the products
    // less lane 0, in vectors (fewer registers at once than the scalars).
    const __m128 p2 = _mm_loadu_ps(v2[0]), d0 = _mm_sub_ps(_mm_loadu_ps(v0[0]), p2), d1 = _mm_sub_ps(_mm_loadu_ps(v1[0]), p2);
    const __m128 products = _mm_mul_ps(d1, _mm_shuffle_ps(d0, d0, _MM_SHUFFLE(3, 2, 0, 1)));
    const float det = _mm_cvtss_f32(_mm_sub_ss(_mm_shuffle_ps(products, products, 1), products));
    s->facing = ((flags & PIPE_RASTER_FRONT_CCW) != 0) != (det < 0.0f) ? 1u : 0u;
    if (((s->cull_mode & 2u) && s->facing == 1) || ((s->cull_mode & 1u) && s->facing == 0)) return;
    s->pixel_offset = (flags & PIPE_RASTER_HALF_PIXEL_CENTER) ? 0.5f : 0.0f;
    position_plane(s, maj, bot);
    // The layer is the primitive's: its provoking vertex's.
    s->layer = layer_of(s, s->vprovoke);
    // No query is active under the fused run. The edges are set only for the triangles the box
    // keeps: the pixels' try and the scan read them.
    const hidden_verdict verdict = s->ctx->early_fused ? box_verdict<AVX2>(s) : hidden_verdict::kept;
    if (verdict == hidden_verdict::hidden) return;
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (AVX2) return draw_tri_avx2(s, verdict == hidden_verdict::try_pixels);
#endif
    draw_tri_plain(s, verdict == hidden_verdict::try_pixels);
}
#if defined(__x86_64__) || defined(__i386__)
[[gnu::noinline, gnu::target("avx2")]] OS_VECTOR_CALLS void setup_tri_avx2(rastello_setup_context *s, rastello_vertex v0,
                                                                           rastello_vertex v1, rastello_vertex v2) {
    setup_tri_in<true>(s, v0, v1, v2);
}
#endif
[[gnu::noinline]] OS_VECTOR_CALLS void setup_tri_plain(rastello_setup_context *s, rastello_vertex v0, rastello_vertex v1, rastello_vertex v2) {
    setup_tri_in<false>(s, v0, v1, v2);
}

}  // namespace

// Built for AVX2 as well, where three-operand vector instructions spare the copies of registers.
OS_VECTOR_CALLS void rastello_setup_tri(rastello_setup_context *s, rastello_vertex v0, rastello_vertex v1, rastello_vertex v2) {
#if defined(__x86_64__) || defined(__i386__)
    if (s->avx2) return setup_tri_avx2(s, v0, v1, v2);
#endif
    setup_tri_plain(s, v0, v1, v2);
}

// The run's test, where it applies as the triangles' own test does (the fused run of the early
// stage, no layer from the vertices: every triangle's is 0). Built for AVX2 only: elsewhere the
// triangles take their own tests.
OS_VECTOR_CALLS uint32_t rastello_setup_hidden_run(rastello_setup_context *s) {
    const rastello_context *ctx = s->ctx;
    uint32_t hidden = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (s->avx2 && ctx->early_fused && ctx->first_stage == ctx->early_stage && !(ctx->debug & RASTELLO_DEBUG_NO_REJECT) &&
        layout(s).layer_slot < 0) {
        if (s->tri_inputs_stale) make_tri_state(s);
        s->layer = 0;
        hidden = s->tri_no_raster ? RASTELLO_SETUP_RUN : run_hidden_avx2(s, s->run_vertices);
    }
#endif
    // The triangle that ends a run goes on its own; a run ending at once waits.
    s->run_wait = hidden ? 0 : (s->run_wait * 2 + 1 < HIDDEN_RUN_WAIT_MOST ? s->run_wait * 2 + 1 : HIDDEN_RUN_WAIT_MOST);
    s->run_skip = hidden == RASTELLO_SETUP_RUN ? 0 : hidden ? 1 : s->run_wait * RASTELLO_SETUP_RUN - 1;
    return hidden;
}

namespace {

// The fetches of a triangle away from the last one named (rastello_setup_prefetch_tri below),
// apart from the test that most triangles end in, which keeps few values at once.
[[gnu::noinline]] OS_VECTOR_CALLS void prefetch_rows(const rastello_setup_context *s, rastello_vertex v0, rastello_vertex v1, rastello_vertex v2) {
    constexpr float LIMIT = float(2 * RASTELLO_TILE_SIZE);
    const rastello_context *ctx = s->ctx;
    const pipe_scissor_rect &c = ctx->clip;
    const __m128 p0 = _mm_loadu_ps(v0[0]), p1 = _mm_loadu_ps(v1[0]), p2 = _mm_loadu_ps(v2[0]);
    const __m128 lo = _mm_min_ps(_mm_min_ps(p0, p1), p2), hi = _mm_max_ps(_mm_max_ps(p0, p1), p2);
    const float xlo = _mm_cvtss_f32(lo), ylo = _mm_cvtss_f32(_mm_shuffle_ps(lo, lo, 1));
    const float xhi = _mm_cvtss_f32(hi), yhi = _mm_cvtss_f32(_mm_shuffle_ps(hi, hi, 1));
    // False for a NaN bound; a NaN position the bounds pass over leaves only a useless fetch.
    if (!(xhi - xlo < LIMIT && yhi - ylo < LIMIT && xhi >= float(c.minx) && yhi >= float(c.miny) &&
          xlo < float(c.maxx) && ylo < float(c.maxy)))
        return;
    // The pixels the scan can cover: columns from the rounded left to the rounded right edge,
    // rows from the first centre at or below the top to the last centre above the bottom.
    // The bounds lie within LIMIT of the clip rectangle, so the conversions are exact: the
    // rows' truncations toward zero are raised by one where they lie below the value.
    const float off = (ctx->rasterizer->flags & PIPE_RASTER_HALF_PIXEL_CENTER) ? 0.5f : 0.0f;
    const __m128 bounds = _mm_add_ps(_mm_movelh_ps(lo, hi), _mm_setr_ps(off, -off, off, -off));
    const __m128i cut = _mm_cvttps_epi32(bounds);
    const __m128i below = _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(cut), bounds));
    alignas(16) int32_t b[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(b), _mm_sub_epi32(cut, _mm_and_si128(below, _mm_setr_epi32(0, -1, 0, -1))));
    const int32_t ix0 = max_i(b[0], int32_t(c.minx)), ix1 = min_i(b[2], int32_t(c.maxx)) - 1;
    const int32_t iy0 = max_i(b[1], int32_t(c.miny)), iy1 = min_i(b[3], int32_t(c.maxy)) - 1;
    if (ix1 < ix0 || iy1 < iy0) return;
    // The quads over those pixels: the stages read and write both rows of each.
    const uint32_t x0 = uint32_t(ix0) & ~1u, x1 = uint32_t(ix1) | 1u, y0 = uint32_t(iy0) & ~1u, y1 = uint32_t(iy1) | 1u;
    const uint32_t layer = layer_of(s, (ctx->rasterizer->flags & PIPE_RASTER_FLATSHADE_FIRST) ? v0 : v2);
    rastello_tile_cache *colour = ctx->nr_cbufs && ctx->cbufs[0] ? ctx->cbuf_cache[0] : nullptr;
    rastello_tile_cache *zs = ctx->zsbuf ? ctx->zsbuf_cache : nullptr;
    constexpr uint32_t T = RASTELLO_TILE_SIZE;
    for (uint32_t ty = y0; ty <= y1; ty = (ty | (T - 1)) + 1) {
        const uint32_t ey = min_u(y1, ty | (T - 1));
        for (uint32_t tx = x0; tx <= x1; tx = (tx | (T - 1)) + 1) {
            const uint32_t ex = min_u(x1, tx | (T - 1)), address = rastello_tile_address(tx, ty, layer);
            if (colour) rastello_tile_cache_prefetch(colour, address, tx, ty, ex, ey);
            if (zs) rastello_tile_cache_prefetch(zs, address, tx, ty, ex, ey);
        }
    }
}

}  // namespace

// The rows of a small triangle's pixels, tile by tile, are fetched into the caches ahead of
// the quads: the walk names the triangle it draws next, so the misses of scattered
// triangles overlap the drawing of the one before. Large triangles are left to the
// hardware's own prefetching of the rows they walk along.
OS_VECTOR_CALLS void rastello_setup_prefetch_tri(rastello_setup_context *s, rastello_vertex v0, rastello_vertex v1,
                                                 rastello_vertex v2) {
    const __m128 p0 = _mm_loadu_ps(v0[0]), p1 = _mm_loadu_ps(v1[0]), p2 = _mm_loadu_ps(v2[0]);
    const __m128 lo = _mm_min_ps(_mm_min_ps(p0, p1), p2), hi = _mm_max_ps(_mm_max_ps(p0, p1), p2);
    // A triangle next to the one named before it (a mesh drawn in order) finds its rows in the
    // caches: the rows of the triangles drawn just before, or lines along them that the
    // stages' own accesses bring in. Only a triangle away from the last one is worth the
    // fetches. Next to: bounds within 4 pixels of the last one's (a NaN bound is not).
    const __m128 sign = _mm_set1_ps(-0.0f), margin = _mm_set1_ps(4.0f);
    const bool near = _mm_movemask_ps(_mm_cmplt_ps(_mm_movelh_ps(lo, _mm_xor_ps(hi, sign)), _mm_load_ps(s->last_near))) == 0xF;
    _mm_store_ps(s->last_near, _mm_add_ps(_mm_movelh_ps(hi, _mm_xor_ps(lo, sign)), margin));
    if (!near) prefetch_rows(s, v0, v1, v2);
}

// ---- lines ----

namespace {

struct line_plot {
    rastello_setup_context *s;
    int32_t qx, qy;
    uint32_t mask;
};

void plot(line_plot &p, int32_t x, int32_t y) {
    const int32_t qx = x & ~1, qy = y & ~1;
    if (qx != p.qx || qy != p.qy) {
        if (p.mask) emit_clipped(p.s, p.qx, p.qy, p.mask, nullptr);
        p.qx = qx, p.qy = qy, p.mask = 0;
    }
    p.mask |= 1u << ((x & 1) + 2 * (y & 1));
}

void line_coef_pair(const rastello_setup_context *s, float a0, float a1, float dx, float dy, float k, float x0, float y0,
                    zirc_plane_coef *out, uint32_t c) {
    const float dadx = (a1 - a0) * dx * k, dady = (a1 - a0) * dy * k;
    out->dadx[c] = dadx;
    out->dady[c] = dady;
    out->a0[c] = a0 - (dadx * (x0 - s->pixel_offset) + dady * (y0 - s->pixel_offset));
}

}  // namespace

OS_VECTOR_CALLS void rastello_setup_line(rastello_setup_context *s, rastello_vertex v0, rastello_vertex v1) {
    if (no_raster(s)) return;
    const int32_t x0 = to_int(v0[0][0]), y0 = to_int(v0[0][1]), x1 = to_int(v1[0][0]), y1 = to_int(v1[0][1]);
    if (x0 == x1 && y0 == y1) return;
    // The stepping visits every pixel between the ends: ends far outside any surface (which
    // clipping never leaves) would make it loop for billions of steps.
    constexpr int32_t LINE_LIMIT = 1 << 24;
    for (int32_t c : {x0, y0, x1, y1})
        if (c < -LINE_LIMIT || c > LINE_LIMIT) return;
    const uint32_t flags = s->ctx->rasterizer->flags;
    s->vprovoke = (flags & PIPE_RASTER_FLATSHADE_FIRST) ? v0 : v1;
    const float dx = v1[0][0] - v0[0][0], dy = v1[0][1] - v0[0][1];
    const float len2 = dx * dx + dy * dy;
    if (!(len2 != 0.0f) || !isfinite(len2)) return;
    const float k = 1.0f / len2;
    s->pixel_offset = (flags & PIPE_RASTER_HALF_PIXEL_CENTER) ? 0.5f : 0.0f;
    s->facing = 0;
    const float px = v0[0][0], py = v0[0][1];
    for (uint32_t c = 2; c < 4; ++c) line_coef_pair(s, v0[0][c], v1[0][c], dx, dy, k, px, py, &s->pos_coef, c);
    input_coefficients(s, 1.0f, [&](zirc_plane_coef *q, uint32_t src, uint32_t wrap, bool persp) {
        for (uint32_t c = 0; c < 4; ++c) {
            float a = v0[src][c], b = v1[src][c];
            if (wrap & (1u << c)) cyl_wrap(b, a);
            if (persp) a *= v0[0][3], b *= v1[0][3];
            line_coef_pair(s, a, b, dx, dy, k, px, py, q, c);
        }
    });
    s->layer = layer_of(s, s->vprovoke);
    // Bresenham from the first end towards the second; the end pixel itself is not plotted.
    const int64_t ddx = int64_t(x1) - x0, ddy = int64_t(y1) - y0;
    const int32_t sx = ddx < 0 ? -1 : 1, sy = ddy < 0 ? -1 : 1;
    const int64_t ax = ddx < 0 ? -ddx : ddx, ay = ddy < 0 ? -ddy : ddy;
    line_plot p{s, INT32_MIN, INT32_MIN, 0};
    int32_t x = x0, y = y0;
    const pipe_scissor_rect &clip = s->ctx->clip;
    auto outside = [&](int32_t px_, int32_t py_) {
        return px_ < int32_t(clip.minx) - 2 || py_ < int32_t(clip.miny) - 2 || px_ > int32_t(clip.maxx) + 2 ||
               py_ > int32_t(clip.maxy) + 2;
    };
    if (ay < ax) {
        int64_t err = 2 * ay - ax;
        for (int64_t i = 0; i < ax; ++i) {
            if (!outside(x, y)) plot(p, x, y);
            x += sx;
            if (err >= 0) y += sy, err += 2 * ay - 2 * ax;
            else err += 2 * ay;
        }
    } else {
        int64_t err = 2 * ax - ay;
        for (int64_t i = 0; i < ay; ++i) {
            if (!outside(x, y)) plot(p, x, y);
            y += sy;
            if (err >= 0) x += sx, err += 2 * ax - 2 * ay;
            else err += 2 * ax;
        }
    }
    if (p.mask) emit_clipped(s, p.qx, p.qy, p.mask, nullptr);
}

// ---- points ----

OS_VECTOR_CALLS void rastello_setup_point(rastello_setup_context *s, rastello_vertex v) {
    rastello_context *ctx = s->ctx;
    const rastello_vertex_info &vi = layout(s);
    // A program's size is clamped to the point size range [1, max] (NaN to 1).
    const float program_size = vi.psize_slot >= 0 ? v[vi.psize_slot][0] : 0.0f;
    const float size = vi.psize_slot < 0                           ? ctx->rasterizer->point_size
                       : program_size > RASTELLO_MAX_POINT_SIZE ? RASTELLO_MAX_POINT_SIZE
                       : program_size >= 1.0f                   ? program_size
                                                                : 1.0f;
    const float half = size * 0.5f;
    if (no_raster(s)) return;
    const float x = v[0][0], y = v[0][1];
    s->pixel_offset = (ctx->rasterizer->flags & PIPE_RASTER_HALF_PIXEL_CENTER) ? 0.5f : 0.0f;
    s->facing = 0;
    for (uint32_t c = 2; c < 4; ++c) constant(&s->pos_coef, c, v[0][c]);
    s->vprovoke = v;
    // Every input of a point is constant; perspective ones carry the value times w.
    input_coefficients(s, 1.0f, [&](zirc_plane_coef *q, uint32_t src, uint32_t, bool persp) {
        for (uint32_t c = 0; c < 4; ++c) constant(q, c, persp ? v[src][c] * v[0][3] : v[src][c]);
    });
    s->layer = layer_of(s, v);
    const pipe_scissor_rect &clip = ctx->clip;
    if (!(ctx->rasterizer->flags & PIPE_RASTER_POINT_SMOOTH)) {
        const bool flipped = (ctx->rasterizer->flags & PIPE_RASTER_WINDOW_ORIENTATION) != 0;
        if (half <= 0.5f) {
            const int32_t px = to_int(x), py = flipped ? util_trunc_to_i32_sat(ceil(double(y)) - 1.0) : to_int(y);
            emit_clipped(s, px & ~1, py & ~1, 1u << ((px & 1) + 2 * (py & 1)), nullptr);
            return;
        }
        // The square of the size rounded to an integer w, centred on floor(x) + 1/2 for odd w
        // and on floor(x + 1/2) for even w, covers the pixels from floor(x - (w - 1) / 2) on.
        // Rows running the other way than GL's settle the same ties from the other side.
        const int32_t isize = max_i(to_int(size + 0.5f), 1);
        const double reach = (isize - 1) * 0.5;
        const int32_t xmin = util_trunc_to_i32_sat(floor(double(x) - reach));
        const int32_t ymin = flipped ? util_trunc_to_i32_sat(ceil(double(y) + reach) - isize)
                                     : util_trunc_to_i32_sat(floor(double(y) - reach));
        const int32_t xmax = int32_t(int64_t(xmin) + isize > INT32_MAX ? INT32_MAX : int64_t(xmin) + isize);
        const int32_t ymax = int32_t(int64_t(ymin) + isize > INT32_MAX ? INT32_MAX : int64_t(ymin) + isize);
        // Quads outside the clip rectangle are skipped before they are built.
        const int32_t y_first = max_i(ymin, int32_t(clip.miny) - 2) & ~1, y_last = min_i(ymax, int32_t(clip.maxy) + 2);
        const int32_t x_first = max_i(xmin, int32_t(clip.minx) - 2) & ~1, x_last = min_i(xmax, int32_t(clip.maxx) + 2);
        for (int32_t qy = y_first; qy < y_last; qy += 2) {
            uint32_t rows = 0;
            if (qy >= ymin) rows |= 0x3u;
            if (qy + 1 < ymax) rows |= 0xCu;
            for (int32_t qx = x_first; qx < x_last; qx += 2) {
                uint32_t mask = rows;
                if (qx < xmin) mask &= ~0x5u;
                if (qx + 1 >= xmax) mask &= ~0xAu;
                if (mask) emit_clipped(s, qx, qy, mask, nullptr);
            }
        }
        return;
    }
    const float rmin = half - 0.7071f, rmax = half + 0.7071f;
    const float rmin2 = rmin * rmin, rmax2 = rmax * rmax;
    const int32_t x0 = to_int(x - half) & ~1, y0 = to_int(y - half) & ~1;
    const int32_t x1 = to_int(x + half) & ~1, y1 = to_int(y + half) & ~1;
    for (int32_t qy = max_i(y0, (int32_t(clip.miny) - 2) & ~1); qy <= min_i(y1, int32_t(clip.maxy) + 2); qy += 2) {
        for (int32_t qx = max_i(x0, (int32_t(clip.minx) - 2) & ~1); qx <= min_i(x1, int32_t(clip.maxx) + 2); qx += 2) {
            float cov[4];
            uint32_t mask = 0;
            for (int l = 0; l < 4; ++l) {
                const float dx = float(qx + (l & 1)) + 0.5f - x, dy = float(qy + (l >> 1)) + 0.5f - y;
                const float d2 = dx * dx + dy * dy;
                cov[l] = 0.0f;
                if (d2 <= rmax2) {
                    const float c = 1.0f - (d2 - rmin2) / (rmax2 - rmin2);
                    cov[l] = c < 1.0f ? c : 1.0f;
                    mask |= 1u << l;
                }
            }
            if (mask) emit_clipped(s, qx, qy, mask, cov);
        }
    }
}
