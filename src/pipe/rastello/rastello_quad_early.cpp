// The early quad stage: the head of the early-depth chain (depth test, shading, blend). For
// the chain's commonest state it does the three stages' work itself, quad after quad in
// registers: the depth test writing a 24-bit or float depth buffer, the colour of a program
// that copies one input whole into its only colour, flat or smooth, and the store of that
// colour into one 8-bit colour buffer without blending. Every other state goes on to the chain.
#include <stddef.h>

#include "pipe/format/u_format.h"
#include "pipe/rastello/rastello_context.h"
#include "pipe/rastello/rastello_fs_variant.h"
#include "pipe/rastello/rastello_quad_lanes.h"
#include "util/unique_buf.h"

namespace {

struct early_stage {
    rastello_quad_stage base;
    // Settled at the first batch after each begin, for the fused runs.
    uint32_t reg;            // the input register the colour copies
    bool perspective;        // a smooth colour divided by w
    bool swap_rb;            // the colour tile keeps blue in the low byte of a pixel word
    uint32_t depth_replace;  // the bits of a depth word the test writes
    uint32_t colour_keep, colour_fixed;  // pixel word bits taken from the colour, and the others' value
};

void pass_on(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) { s->next->run(s->next, quads, count); }

#if defined(__SSE2__)
// Four lanes of colour to the bytes the blend stage stores, lane for lane: brought into
// [+0, 1] by its clamp, or else as the 8-bit conversion reads them, then round(x * 255), which
// is the low byte of x * 0.99609375 + 32768 for every x in [+0, 1] in every rounding mode (the
// multiplication by 255/256 and by 256 differ by an exact power of two).
template <bool CLAMP>
inline __m128i colour_bytes(__m128 x) {
    const __m128 one = _mm_set1_ps(1.0f);
    if (CLAMP) {
        x = _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), one);  // NaN: the maximum takes +0
    } else {
        const __m128 negative = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(x), 31));
        x = _mm_min_ps(_mm_andnot_ps(negative, x), one);  // positive NaN: the minimum takes 1
    }
    return _mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps(255.0f)));
}
// Pixels whose channels are lanes (red, green, blue, alpha in the tile's byte order) to pixel
// words.
inline __m128i pixel_words(__m128i p0, __m128i p1, __m128i p2, __m128i p3) {
    return _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
}

// The offset of a quad's first pixel in its tile.
inline uint32_t tile_offset(const rastello_quad *q) {
    return (uint32_t(q->y0) % RASTELLO_TILE_SIZE) * RASTELLO_TILE_SIZE + uint32_t(q->x0) % RASTELLO_TILE_SIZE;
}

inline __m128 splat(__m128 v, int lane) {
    switch (lane) {
    case 0: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    case 1: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    case 2: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    default: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    }
}

// One batch through the three stages' arithmetic. The stages' results, quad for quad:
// - depth: z0 = (a0 + dzdx x0) + dzdy y0 of the position plane, its lanes z0, z0 + dzdx,
//   z0 + dzdy, (z0 + dzdx) + dzdy (the -0 in the steps keeps every value), converted and
//   compared as the depth stage's write-only paths do; the quad's mask keeps the passing pixels;
// - colour: the copy run's lanes of the input plane by the same rule, pixel by pixel (one
//   register per pixel rather than per channel: the same operations on the same values),
//   each divided by its pixel's w unless every w is exactly 1;
// - the write: the colour's bytes stored into the passing pixels, the colour tile looked up
//   at the first passing quad, as the blend stage looks it up at the first quad it is given;
//   whole quads by rows when every passing quad is whole.
template <bool Z32F, uint32_t FUNC, bool CLAMP, bool SMOOTH>
void fused_run(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    if (!count) return;
    const rastello_quad *q0 = quads[0];
    const zirc_plane_coef *coefs = q0->coef;  // shared by every quad of the setup
    // Without planes the shading stage runs the machine; the setup's batches are never longer.
    if (!coefs || count > RASTELLO_SETUP_QUADS) return pass_on(s, quads, count);
    rastello_context *ctx = s->ctx;
    const auto *st = reinterpret_cast<const early_stage *>(s);
    uint32_t *const zpix = rastello_tile_cache_get(ctx->zsbuf_cache, uint32_t(q0->x0), uint32_t(q0->y0), q0->layer)->z32;
    // Position plane products and sums of the quads' first pixels as two lanes each: the
    // products of dzdx x, dzdy y, dwdx x, dwdy y; then a0 added to the first of each pair (the
    // other lanes add -0, which keeps every value) and the second added to that, so z0 =
    // (a0 + dzdx x0) + dzdy y0 lands in lane 0 and w0 in lane 2, as in the stages' arithmetic.
    const zirc_plane_coef &pos = *q0->pos_coef;
    const __m128 zw_d = _mm_setr_ps(pos.dadx[2], pos.dady[2], pos.dadx[3], pos.dady[3]);
    const __m128 zw_a0 = _mm_setr_ps(pos.a0[2], -0.0f, pos.a0[3], -0.0f);
    const __m128 zsx = _mm_setr_ps(-0.0f, pos.dadx[2], -0.0f, pos.dadx[2]);
    const __m128 zsy = _mm_setr_ps(-0.0f, -0.0f, pos.dady[2], pos.dady[2]);
    const __m128 wsx = _mm_setr_ps(-0.0f, pos.dadx[3], -0.0f, pos.dadx[3]);
    const __m128 wsy = _mm_setr_ps(-0.0f, -0.0f, pos.dady[3], pos.dady[3]);
    const __m128i replace = _mm_set1_epi32(int32_t(st->depth_replace));
    const __m128i keep = _mm_set1_epi32(int32_t(st->colour_keep)), fixed = _mm_set1_epi32(int32_t(st->colour_fixed));
    const zirc_plane_coef &k = coefs[st->reg];
    __m128 ca0 = _mm_loadu_ps(k.a0), cdx = _mm_loadu_ps(k.dadx), cdy = _mm_loadu_ps(k.dady);
    if (st->swap_rb) {
        ca0 = _mm_shuffle_ps(ca0, ca0, _MM_SHUFFLE(3, 0, 1, 2));
        cdx = _mm_shuffle_ps(cdx, cdx, _MM_SHUFFLE(3, 0, 1, 2));
        cdy = _mm_shuffle_ps(cdy, cdy, _MM_SHUFFLE(3, 0, 1, 2));
    }
    // The depth test of every quad first, without branches on its outcome (random triangles
    // pass and fail at random), keeping the quads that pass.
    rastello_quad *kept[RASTELLO_SETUP_QUADS];
    __m128 kept_xy[RASTELLO_SETUP_QUADS], kept_zw[RASTELLO_SETUP_QUADS];  // x0, y0 and z0, w0 of each
    uint32_t n = 0, all = 15u;  // all: the AND of the kept quads' masks
    for (uint32_t i = 0; i < count; ++i) {
        rastello_quad *q = quads[i];
        static_assert(offsetof(rastello_quad, y0) == offsetof(rastello_quad, x0) + 4);
        const __m128 xy = _mm_cvtepi32_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&q->x0)));
        const __m128 t = _mm_add_ps(zw_a0, _mm_mul_ps(_mm_movelh_ps(xy, xy), zw_d));
        const __m128 zw = _mm_add_ps(t, _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 1, 1)));
        const __m128 z = _mm_add_ps(_mm_add_ps(splat(zw, 0), zsx), zsy);
        uint32_t *const at = zpix + tile_offset(q);
        const __m128i stored = rastello_load_quad32(at), covered = rastello_lanes_of_mask(q->mask);
        __m128i nz, a, b;  // the test is a < b, or not b < a for LEQUAL
        if (Z32F) {  // float bits compared as unsigned integers
            nz = _mm_castps_si128(z);
            const __m128i sign = _mm_set1_epi32(INT32_MIN);
            a = _mm_xor_si128(nz, sign), b = _mm_xor_si128(stored, sign);
        } else {  // below 2^24: the signed compares order them
            nz = rastello_depth24_unorm(z);
            a = nz, b = _mm_and_si128(stored, _mm_set1_epi32(0xFFFFFF));
        }
        const __m128i ok = FUNC == PIPE_FUNC_LESS ? _mm_and_si128(_mm_cmpgt_epi32(b, a), covered)
                                                  : _mm_andnot_si128(_mm_cmpgt_epi32(a, b), covered);
        rastello_store_quad32(at, _mm_or_si128(_mm_andnot_si128(_mm_and_si128(ok, replace), stored), _mm_and_si128(ok, nz)));
        const uint32_t pass = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(ok)));
        q->mask = pass;
        kept[n] = q, kept_xy[n] = xy, kept_zw[n] = zw;
        n += pass != 0;
        all &= pass ? pass : 15u;
    }
    if (!n) return;
    const rastello_quad *k0 = kept[0];
    uint32_t *const cpix =
        rastello_tile_pixels8(rastello_tile_cache_get(ctx->cbuf_cache[0], uint32_t(k0->x0), uint32_t(k0->y0), k0->layer))[0];
    const auto store = [&](const rastello_quad *q, __m128i word) {
        if (all == 15u) rastello_store_quad32(cpix + tile_offset(q), word);
        else rastello_store_pixels32(cpix + tile_offset(q), q->mask, word);
    };
    if (!SMOOTH) {  // a0 in every pixel
        const __m128i p = colour_bytes<CLAMP>(ca0);
        const __m128i word = _mm_or_si128(_mm_and_si128(pixel_words(p, p, p, p), keep), fixed);
        for (uint32_t i = 0; i < n; ++i) store(kept[i], word);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const __m128 x = splat(kept_xy[i], 0), y = splat(kept_xy[i], 1);
        __m128 l0 = _mm_add_ps(_mm_add_ps(ca0, _mm_mul_ps(cdx, x)), _mm_mul_ps(cdy, y));
        __m128 l1 = _mm_add_ps(l0, cdx), l2 = _mm_add_ps(l0, cdy);
        __m128 l3 = _mm_add_ps(l1, cdy);
        if (st->perspective) {
            const __m128 w = _mm_add_ps(_mm_add_ps(splat(kept_zw[i], 2), wsx), wsy);
            if (zirc_perspective_divides_ps(w)) {
                l0 = _mm_div_ps(l0, splat(w, 0)), l1 = _mm_div_ps(l1, splat(w, 1));
                l2 = _mm_div_ps(l2, splat(w, 2)), l3 = _mm_div_ps(l3, splat(w, 3));
            }
        }
        const __m128i word = pixel_words(colour_bytes<CLAMP>(l0), colour_bytes<CLAMP>(l1), colour_bytes<CLAMP>(l2),
                                         colour_bytes<CLAMP>(l3));
        store(kept[i], _mm_or_si128(_mm_and_si128(word, keep), fixed));
    }
}

using run_fn = void (*)(rastello_quad_stage *, rastello_quad **, uint32_t);

template <bool Z32F, uint32_t FUNC>
run_fn fused_of(bool clamp, bool smooth) {
    if (clamp) return smooth ? fused_run<Z32F, FUNC, true, true> : fused_run<Z32F, FUNC, true, false>;
    return smooth ? fused_run<Z32F, FUNC, false, true> : fused_run<Z32F, FUNC, false, false>;
}
#endif

// The first batch after a begin: the fused run when the chain's stages would each take the
// path it repeats (the depth stage its write-only path, the shading stage the copy of one
// input, the blend stage the plain store into packed 8-bit tiles), else the chain.
void early_choose(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    s->run = pass_on;
#if defined(__SSE2__)
    rastello_context *ctx = s->ctx;
    auto *st = reinterpret_cast<early_stage *>(s);
    const rastello_fs_variant *v = ctx->fs_variant;
    const rastello_copy_input *in = v ? rastello_fs_copied_input(v) : nullptr;
    const uint32_t order = rastello_blend_store8_order(ctx);
    const uint32_t func = ctx->depth_stencil ? pipe_bits_get(ctx->depth_stencil->depth, PIPE_DEPTH_FUNC) : 0;
    if (in && in->reg < RASTELLO_SETUP_MAX_INPUTS && order && ctx->rasterizer && rastello_depth_writes_only(ctx) &&
        (func == PIPE_FUNC_LESS || func == PIPE_FUNC_LEQUAL)) {
        const uint32_t flags = ctx->rasterizer->flags;
        const uint32_t mode = rastello_fs_copy_mode(*in, flags & PIPE_RASTER_FLATSHADE);
        const bool clamp = flags & PIPE_RASTER_CLAMP_FRAGMENT_COLOR, smooth = mode != ZIRC_INTERPOLATE_CONSTANT;
        const rastello_tile_packed8 &pk = ctx->cbuf_cache[0]->packed8;
        st->reg = in->reg;
        st->perspective = mode == ZIRC_INTERPOLATE_PERSPECTIVE;
        st->swap_rb = order == RASTELLO_PACKED8_BGRA || order == RASTELLO_PACKED8_BGRX;
        st->colour_keep = ~pk.fixed_mask;
        st->colour_fixed = pk.fixed;
        const bool less = func == PIPE_FUNC_LESS;
        switch (ctx->zsbuf->format) {
        case PIPE_FORMAT_Z24_UNORM_S8_UINT:
        case PIPE_FORMAT_Z24X8_UNORM:
            st->depth_replace = ctx->zsbuf->format == PIPE_FORMAT_Z24_UNORM_S8_UINT ? 0xFFFFFFu : ~0u;  // stencil stays
            s->run = less ? fused_of<false, PIPE_FUNC_LESS>(clamp, smooth) : fused_of<false, PIPE_FUNC_LEQUAL>(clamp, smooth);
            break;
        case PIPE_FORMAT_Z32_FLOAT:
            st->depth_replace = ~0u;
            s->run = less ? fused_of<true, PIPE_FUNC_LESS>(clamp, smooth) : fused_of<true, PIPE_FUNC_LEQUAL>(clamp, smooth);
            break;
        default: break;
        }
    }
#endif
    s->run(s, quads, count);
}

void early_begin(rastello_quad_stage *s) {
    s->run = early_choose;
    s->next->begin(s->next);
}

void early_destroy(rastello_quad_stage *s) { free(s); }

}  // namespace

rastello_quad_stage *rastello_new_early_stage(rastello_context *ctx) {
    auto *st = static_cast<early_stage *>(util_zalloc(sizeof(early_stage)));
    if (!st) return nullptr;
    st->base.ctx = ctx;
    st->base.begin = early_begin;
    st->base.run = early_choose;
    st->base.destroy = early_destroy;
    return &st->base;
}
