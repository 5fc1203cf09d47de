// The early quad stage: the head of the early-depth chain (depth test, shading, blend). For
// the chain's commonest state it does the three stages' work itself, quad after quad in
// registers: the depth test writing a 24-bit or float depth buffer, the colour of a program
// that copies one input whole into its only colour, flat or smooth, and the store of that
// colour into one 8-bit colour buffer without blending. Every other state goes on to the chain.
#include <stddef.h>

#include <algorithm>
#include <bit>

#include "pipe/format/u_format.h"
#include "pipe/rastello/rastello_context.h"
#include "pipe/rastello/rastello_fs_variant.h"
#include "pipe/rastello/rastello_quad_lanes.h"
#include "pipe/util/u_cpu_detect.h"
#include "util/unique_buf.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

struct early_stage {
    rastello_quad_stage base;
    // Settled at the first batch after each begin, for the fused runs.
    uint32_t reg;            // the input register the colour copies
    bool perspective;        // a smooth colour divided by w
    bool swap_rb;            // the colour tile keeps blue in the low byte of a pixel word
    uint32_t depth_replace;  // the bits of a depth word the test writes
    uint32_t colour_keep, colour_fixed;  // pixel word bits taken from the colour, and the others' value
    uint32_t channel_order[8];  // for the AVX2 run: the colour's channels in the tile's order, in each half
    // depth_replace, colour_keep and colour_fixed in every lane, for the AVX2 run: its batches
    // read them here rather than building them each time.
    uint32_t replace8[8], keep8[8], fixed8[8];
    // The fused run over a triangle's span rows (rastello_early_rows), for the states it takes:
    // null for the others. It stands for the quads' run chosen with it (rows_run), and is taken
    // only while the stage runs that.
    bool (OS_VECTOR_CALLS *rows)(const early_stage *st, const rastello_span_rows &r);
    void (OS_VECTOR_CALLS *rows_run)(rastello_quad_stage *s, rastello_quad **quads, uint32_t count);
};

OS_VECTOR_CALLS void pass_on(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) { s->next->run(s->next, quads, count); }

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

// The constants of a batch, from the planes its quads share. Position plane products and
// sums of a quad's first pixel go as two lanes each: the products dzdx x, dzdy y, dwdx x,
// dwdy y; a0 added to the first of each pair (the other lanes add -0, which keeps every value)
// and the second added to that, so z0 = (a0 + dzdx x0) + dzdy y0 lands in lane 0 and w0 in
// lane 2, as in the stages' arithmetic. The colour plane's channels are put in the tile's
// byte order. The colour's constants are read only when some quad passes: most batches of
// hidden triangles pass none.
struct batch_planes {
    __m128 zw_d, zw_a0, zsx, zsy;
    __m128i replace;
};
struct colour_planes {
    __m128 wsx, wsy;
    __m128 ca0, cdx, cdy;
    __m128i keep, fixed;
};
// The lanes by shuffles of the position plane's rows: zw_d is dadx, dady interleaved from
// lane 2 on, zsx/wsx alternate -0 with dadx of z/w, zsy/wsy put -0 below dady of z/w.
inline batch_planes planes_of(const early_stage *st, const rastello_quad *q0) {
    const zirc_plane_coef &pos = *q0->pos_coef;
    const __m128 a0 = _mm_loadu_ps(pos.a0), dx = _mm_loadu_ps(pos.dadx), dy = _mm_loadu_ps(pos.dady);
    const __m128 nz = _mm_set1_ps(-0.0f);
    batch_planes b;
    b.zw_d = _mm_unpackhi_ps(dx, dy);
    b.zw_a0 = _mm_unpackhi_ps(a0, nz);
    b.zsx = _mm_unpacklo_ps(nz, _mm_shuffle_ps(dx, dx, _MM_SHUFFLE(2, 2, 2, 2)));
    b.zsy = _mm_movelh_ps(nz, _mm_shuffle_ps(dy, dy, _MM_SHUFFLE(2, 2, 2, 2)));
    b.replace = _mm_set1_epi32(int32_t(st->depth_replace));
    return b;
}
inline colour_planes colour_planes_of(const early_stage *st, const rastello_quad *q0) {
    const zirc_plane_coef &pos = *q0->pos_coef, &k = q0->coef[st->reg];
    const __m128 dx = _mm_loadu_ps(pos.dadx), dy = _mm_loadu_ps(pos.dady);
    const __m128 nz = _mm_set1_ps(-0.0f);
    colour_planes c;
    c.wsx = _mm_unpacklo_ps(nz, _mm_shuffle_ps(dx, dx, _MM_SHUFFLE(3, 3, 3, 3)));
    c.wsy = _mm_movelh_ps(nz, _mm_shuffle_ps(dy, dy, _MM_SHUFFLE(3, 3, 3, 3)));
    c.ca0 = _mm_loadu_ps(k.a0), c.cdx = _mm_loadu_ps(k.dadx), c.cdy = _mm_loadu_ps(k.dady);
    if (st->swap_rb) {
        c.ca0 = _mm_shuffle_ps(c.ca0, c.ca0, _MM_SHUFFLE(3, 0, 1, 2));
        c.cdx = _mm_shuffle_ps(c.cdx, c.cdx, _MM_SHUFFLE(3, 0, 1, 2));
        c.cdy = _mm_shuffle_ps(c.cdy, c.cdy, _MM_SHUFFLE(3, 0, 1, 2));
    }
    c.keep = _mm_set1_epi32(int32_t(st->colour_keep)), c.fixed = _mm_set1_epi32(int32_t(st->colour_fixed));
    return c;
}

// Whether the batch's colour is divided by w: a perspective colour, unless the w plane is 1
// everywhere (a0 exactly 1, both steps zero), where the stages never divide. Elsewhere every
// quad is divided even where its four w are 1, as the stages leave it: a division by exactly
// 1 keeps every number and turns a NaN into a NaN of the same sign, which gives the same bytes.
inline bool plane_divides(const early_stage *st, const zirc_plane_coef &pos) {
    return st->perspective && !(pos.a0[3] == 1.0f && pos.dadx[3] == 0.0f && pos.dady[3] == 0.0f);
}
inline bool batch_divides(const early_stage *st, const rastello_quad *q0) { return plane_divides(st, *q0->pos_coef); }

inline __m128 quad_xy(const rastello_quad *q) {
    static_assert(offsetof(rastello_quad, y0) == offsetof(rastello_quad, x0) + 4);
    return _mm_cvtepi32_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&q->x0)));
}

// The quads that pass the depth test, with their offsets in the tile, x0, y0 and z0, w0, for
// the colour pass. Their count and whether some of them are partly covered are apart from
// the lists, in registers: the stores into the lists at a varying index would keep them in
// memory.
struct kept_quads {
    rastello_quad *quad[RASTELLO_SETUP_QUADS];
    uint32_t offset[RASTELLO_SETUP_QUADS];
    __m128 xy[RASTELLO_SETUP_QUADS], zw[RASTELLO_SETUP_QUADS];
};
struct kept_tally {
    uint32_t n = 0;
    uint32_t part = 0;  // not 0 when some quad passes in part
};
// Without a branch on the outcome: random triangles pass and fail at random.
inline void keep(kept_quads &k, kept_tally &t, rastello_quad *q, uint32_t offset, uint32_t pass, __m128 xy, __m128 zw) {
    q->mask = pass;
    k.quad[t.n] = q, k.offset[t.n] = offset, k.xy[t.n] = xy, k.zw[t.n] = zw;
    t.n += pass != 0;
}
// The passing masks of one or two quads (four bits each): a quad passes whole or not at all
// when its four bits are alike.
inline void note_parts(kept_tally &t, uint32_t passes) { t.part |= (passes ^ (passes >> 1)) & 0x77u; }

// The depth test of one quad: the passing pixels' mask, with the quad's offset in the tile and
// its first pixel's x0, y0 and z0, w0.
struct quad_depth {
    __m128 xy, zw;
    uint32_t offset, pass;
};
template <bool Z32F, uint32_t FUNC>
inline quad_depth test_quad(const batch_planes &b, uint32_t *zpix, const rastello_quad *q) {
    quad_depth d;
    d.xy = quad_xy(q);
    const __m128 t = _mm_add_ps(b.zw_a0, _mm_mul_ps(_mm_movelh_ps(d.xy, d.xy), b.zw_d));
    d.zw = _mm_add_ps(t, _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 1, 1)));
    const __m128 z = _mm_add_ps(_mm_add_ps(splat(d.zw, 0), b.zsx), b.zsy);
    d.offset = tile_offset(q);
    uint32_t *const at = zpix + d.offset;
    const __m128i stored = rastello_load_quad32(at), covered = rastello_lanes_of_mask(q->mask);
    __m128i nz, lo, hi;  // the test is lo < hi, or not hi < lo for LEQUAL
    if (Z32F) {  // float bits compared as unsigned integers, clamped to [0,1] (NaN to 0) as the depth stage does
        nz = _mm_castps_si128(_mm_min_ps(_mm_max_ps(z, _mm_setzero_ps()), _mm_set1_ps(1.0f)));
        const __m128i sign = _mm_set1_epi32(INT32_MIN);
        lo = _mm_xor_si128(nz, sign), hi = _mm_xor_si128(stored, sign);
    } else {  // below 2^24: the signed compares order them
        nz = rastello_depth24_unorm(z);
        lo = nz, hi = _mm_and_si128(stored, _mm_set1_epi32(0xFFFFFF));
    }
    const __m128i ok = FUNC == PIPE_FUNC_LESS ? _mm_and_si128(_mm_cmpgt_epi32(hi, lo), covered)
                                              : _mm_andnot_si128(_mm_cmpgt_epi32(lo, hi), covered);
    rastello_store_quad32(at, _mm_or_si128(_mm_andnot_si128(_mm_and_si128(ok, b.replace), stored), _mm_and_si128(ok, nz)));
    d.pass = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(ok)));
    return d;
}
template <bool Z32F, uint32_t FUNC>
inline void depth_quad(const batch_planes &b, uint32_t *zpix, rastello_quad *q, kept_quads &k, kept_tally &kt) {
    const quad_depth d = test_quad<Z32F, FUNC>(b, zpix, q);
    keep(k, kt, q, d.offset, d.pass, d.xy, d.zw);
    note_parts(kt, d.pass);
}

// The colour tile of the first kept quad, as the blend stage looks it up at the first quad it
// is given.
inline uint32_t *colour_pixels(rastello_context *ctx, const kept_quads &k) {
    const rastello_quad *q = k.quad[0];
    return rastello_tile_pixels8(rastello_tile_cache_get(ctx->cbuf_cache[0], uint32_t(q->x0), uint32_t(q->y0), q->layer))[0];
}
// Kept quad i's pixels: whole quads by rows when every kept quad is whole.
inline void store_colour(uint32_t *cpix, const kept_quads &k, kept_tally t, uint32_t i, __m128i word) {
    if (!t.part) rastello_store_quad32(cpix + k.offset[i], word);
    else rastello_store_pixels32(cpix + k.offset[i], k.quad[i]->mask, word);
}
template <bool CLAMP>
inline void store_flat(uint32_t *cpix, const kept_quads &k, kept_tally kt, const colour_planes &b) {
    const __m128i p = colour_bytes<CLAMP>(b.ca0);  // a0 in every pixel
    const __m128i word = _mm_or_si128(_mm_and_si128(pixel_words(p, p, p, p), b.keep), b.fixed);
    for (uint32_t i = 0; i < kt.n; ++i) store_colour(cpix, k, kt, i, word);
}

// The tile address of a batch's quads: that of its first.
inline uint32_t batch_address(const rastello_quad *q0) {
    return rastello_tile_address(uint32_t(q0->x0), uint32_t(q0->y0), q0->layer);
}
// The depth tile's pixels of a batch the fused runs take (its quads' tile is at address), or
// null when it goes on to the chain: without planes the shading stage runs the machine, and
// the setup's batches are never longer than its quads.
inline uint32_t *batch_depth_pixels(rastello_quad_stage *s, rastello_quad **quads, uint32_t count, uint32_t address) {
    if (!quads[0]->coef || count > RASTELLO_SETUP_QUADS) return nullptr;
    return rastello_tile_cache_get_at(s->ctx->zsbuf_cache, address)->z32;
}

// One batch through the three stages' arithmetic. The stages' results, quad for quad:
// - depth: z0 = (a0 + dzdx x0) + dzdy y0 of the position plane, its lanes z0, z0 + dzdx,
//   z0 + dzdy, (z0 + dzdx) + dzdy (the -0 in the steps keeps every value), converted and
//   compared as the depth stage's write-only paths do; the quad's mask keeps the passing pixels;
// - colour: the copy run's lanes of the input plane by the same rule, pixel by pixel (one
//   register per pixel rather than per channel: the same operations on the same values),
//   each divided by its pixel's w where batch_divides;
// - the write: the colour's bytes stored into the passing pixels.
template <bool Z32F, uint32_t FUNC, bool CLAMP, bool SMOOTH>
OS_VECTOR_CALLS void fused_run(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    if (!count) return;
    const rastello_quad *q0 = quads[0];
    uint32_t *const zpix = batch_depth_pixels(s, quads, count, batch_address(q0));
    if (!zpix) return pass_on(s, quads, count);
    rastello_context *ctx = s->ctx;
    const auto *st = reinterpret_cast<const early_stage *>(s);
    const batch_planes b = planes_of(st, q0);
    kept_quads k;
    kept_tally kt;
    for (uint32_t i = 0; i < count; ++i) depth_quad<Z32F, FUNC>(b, zpix, quads[i], k, kt);
    if (!kt.n) return;
    uint32_t *const cpix = colour_pixels(ctx, k);
    const colour_planes c = colour_planes_of(st, q0);
    if (!SMOOTH) return store_flat<CLAMP>(cpix, k, kt, c);
    const bool divide = batch_divides(st, q0);
    for (uint32_t i = 0; i < kt.n; ++i) {
        const __m128 x = splat(k.xy[i], 0), y = splat(k.xy[i], 1);
        __m128 l0 = _mm_add_ps(_mm_add_ps(c.ca0, _mm_mul_ps(c.cdx, x)), _mm_mul_ps(c.cdy, y));
        __m128 l1 = _mm_add_ps(l0, c.cdx), l2 = _mm_add_ps(l0, c.cdy);
        __m128 l3 = _mm_add_ps(l1, c.cdy);
        if (divide) {
            const __m128 w = _mm_add_ps(_mm_add_ps(splat(k.zw[i], 2), c.wsx), c.wsy);
            l0 = _mm_div_ps(l0, splat(w, 0)), l1 = _mm_div_ps(l1, splat(w, 1));
            l2 = _mm_div_ps(l2, splat(w, 2)), l3 = _mm_div_ps(l3, splat(w, 3));
        }
        const __m128i word = pixel_words(colour_bytes<CLAMP>(l0), colour_bytes<CLAMP>(l1), colour_bytes<CLAMP>(l2),
                                         colour_bytes<CLAMP>(l3));
        store_colour(cpix, k, kt, i, _mm_or_si128(_mm_and_si128(word, c.keep), c.fixed));
    }
}

#if defined(__x86_64__) || defined(__i386__)
#define RASTELLO_EARLY_AVX2 1
// The vector pieces of fused_run_avx2 (below), every lane through the operations of fused_run
// in the same order (no fused multiply-add), so the same bits. The 8-bit conversion brings
// channels into [+0, 1] by an integer minimum of the bits with those of 1.0, then lets the
// packs saturate: negative bit patterns (-0, negative values and NaNs) convert to 0 or below
// and pack to 0, larger ones (+inf and the other NaNs too) to 255, the bytes
// colour_bytes<false> gives for every float.
[[gnu::target("avx2")]] inline __m256i depth24_unorm256(__m256 z) {  // rastello_depth24_unorm
    const __m256 zc = _mm256_min_ps(_mm256_max_ps(z, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    const __m256 big = _mm256_mul_ps(zc, _mm256_set1_ps(16777216.0f));
    const __m256i n = _mm256_cvttps_epi32(big);
    const __m256 frac = _mm256_sub_ps(big, _mm256_cvtepi32_ps(n));
    return _mm256_add_epi32(n, _mm256_castps_si256(_mm256_cmp_ps(frac, zc, _CMP_LT_OQ)));
}
// LESS or LEQUAL of eight 24-bit depth words nzw against the stored words, in the covered lanes:
// the passing lanes (depth_pass8's test).
template <uint32_t FUNC>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i depth_pass24(__m256i nzw, __m256i stored, __m256i covered) {
    const __m256i above = _mm256_and_si256(stored, _mm256_set1_epi32(0xFFFFFF));
    return FUNC == PIPE_FUNC_LESS ? _mm256_and_si256(_mm256_cmpgt_epi32(above, nzw), covered)
                                  : _mm256_andnot_si256(_mm256_cmpgt_epi32(nzw, above), covered);
}
// LESS or LEQUAL of eight depths z against the stored words, in the covered lanes: the passing
// lanes, and in nz the depths as the buffer holds them (32F bits, or 24-bit unorm with no bit
// outside the depth's). 32F bits compare as unsigned integers (signed compares after flipping
// the sign bit); 24-bit depths lie below 2^24, where the signed compares order them.
template <bool Z32F, uint32_t FUNC>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i depth_pass8(__m256 z, __m256i stored, __m256i covered,
                                                                      __m256i &nz) {
    if (!Z32F) {
        nz = depth24_unorm256(z);
        return depth_pass24<FUNC>(nz, stored, covered);
    }
    // Clamped to [0,1] (NaN to 0) as the depth stage does.
    nz = _mm256_castps_si256(_mm256_min_ps(_mm256_max_ps(z, _mm256_setzero_ps()), _mm256_set1_ps(1.0f)));
    const __m256i sign = _mm256_set1_epi32(INT32_MIN);
    const __m256i below = _mm256_xor_si256(nz, sign), above = _mm256_xor_si256(stored, sign);
    return FUNC == PIPE_FUNC_LESS ? _mm256_and_si256(_mm256_cmpgt_epi32(above, below), covered)
                                  : _mm256_andnot_si256(_mm256_cmpgt_epi32(below, above), covered);
}
template <bool CLAMP>
[[gnu::target("avx2")]] inline __m256i colour_bytes256(__m256 x) {
    if (CLAMP) x = _mm256_min_ps(_mm256_max_ps(x, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    else x = _mm256_castsi256_ps(_mm256_min_epi32(_mm256_castps_si256(x), _mm256_set1_epi32(0x3F800000)));
    return _mm256_cvtps_epi32(_mm256_mul_ps(x, _mm256_set1_ps(255.0f)));
}

// The depth pass's planes for up to four quads at once. Lane pairs (x0, y0) of quads times z_d
// plus z_a0 are a0 + dzdx x0 and -0 + dzdy y0, whose sum, in the pair's first lane, is z0 as
// test_quad adds it; zsx and zsy step z0 to a quad's four pixels in each half of a vector.
// The bits a test writes are the stage record's replace8.
struct depth_planes256 {
    __m256 z_d, z_a0, zsx, zsy;
};
[[gnu::target("avx2")]] inline depth_planes256 planes256_of(const rastello_quad *q0) {
    const zirc_plane_coef &pos = *q0->pos_coef;
    const __m256 dx = _mm256_broadcast_ss(&pos.dadx[2]), dy = _mm256_broadcast_ss(&pos.dady[2]);
    const __m256 nz = _mm256_set1_ps(-0.0f);
    depth_planes256 p;
    p.z_d = _mm256_unpacklo_ps(dx, dy), p.z_a0 = _mm256_unpacklo_ps(_mm256_broadcast_ss(&pos.a0[2]), nz);
    p.zsx = _mm256_unpacklo_ps(nz, dx), p.zsy = _mm256_blend_ps(nz, dy, 0xCC);
    return p;
}
// Lane K of each half of v over that half: where v holds the lane pairs of two quads in each
// half, K = 0 or 2 gives the z0, x0 or w0 of a quad of the low half and one of the high half
// (K + 1: their y0). Inside the halves: no lane crosses between them.
template <int K>
[[gnu::target("avx2")]] inline __m256 spread2(__m256 v) {
    return _mm256_permute_ps(v, K * 0x55);
}
// The z0 of up to four quads, quad k's in lane 2k, from their (x0, y0) lane pairs.
[[gnu::target("avx2")]] inline __m256 first_depths(const depth_planes256 &p, __m256 xy) {
    const __m256 t = _mm256_add_ps(p.z_a0, _mm256_mul_ps(xy, p.z_d));
    return _mm256_add_ps(t, _mm256_permute_ps(t, _MM_SHUFFLE(2, 3, 0, 1)));
}
// A quad's x0, y0 in lanes 0 and 1.
inline __m128i quad_xy_int(const rastello_quad *q) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&q->x0)); }
// Quads a and b's x0, y0 as lane pairs.
inline __m128i quad_xy2(const rastello_quad *a, const rastello_quad *b) {
    const __m128 v = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&a->x0)));
    return _mm_castps_si128(_mm_loadh_pi(v, reinterpret_cast<const __m64 *>(&b->x0)));
}
// The lanes of the coverage masks of quads a (the low half) and b (the high half).
[[gnu::target("avx2")]] inline __m256i covered2(const rastello_quad *a, const rastello_quad *b) {
    return _mm256_set_m128i(rastello_lanes_of_mask(b->mask), rastello_lanes_of_mask(a->mask));
}
// Whether every covered pixel of two quads passes (the passing lanes ok lie in the covered
// lanes): then each quad's mask is already that of its passing pixels, and, as the setup gives
// no quad without pixels, some pixel passes.
[[gnu::target("avx2")]] inline bool passes_whole(__m256i ok, __m256i covered) { return _mm256_testc_si256(ok, covered); }
// test_quad's test and write of quads at a and b (apart), z holding a's z0 in its low half and
// b's in its high half: the passing lanes, a's in the low half, b's in the high half.
template <bool Z32F, uint32_t FUNC>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i test_two(const depth_planes256 &p, __m256i replace, __m256 z,
                                                                   uint32_t *a, uint32_t *b, __m256i covered) {
    z = _mm256_add_ps(_mm256_add_ps(z, p.zsx), p.zsy);
    const __m256i stored = _mm256_set_m128i(rastello_load_quad32(b), rastello_load_quad32(a));
    __m256i nz;
    const __m256i ok = depth_pass8<Z32F, FUNC>(z, stored, covered, nz);
    const __m256i written =
        _mm256_or_si256(_mm256_andnot_si256(_mm256_and_si256(ok, replace), stored), _mm256_and_si256(ok, nz));
    rastello_store_quad32(a, _mm256_castsi256_si128(written));
    rastello_store_quad32(b, _mm256_extracti128_si256(written, 1));
    return ok;
}
// The colour planes of the run, from the input plane with its channels in the tile's byte
// order in each half, and the w plane. A vector holds one pixel of two quads, the first's in
// its low half and the second's in its high half: l1 = l0 + dadx, l2 = l0 + dady and
// l3 = l1 + dady, and the w of the pixels the same way from w0 = (a0 + dwdx x0) + dwdy y0 (the
// -0 steps of test_quad's w and of the stages keep every value), whose first sum comes as
// first_depths' from lane pairs (x0, y0) times w_d plus w_a0. A flat colour is the word of a0
// in every pixel. The bits the colour gives and the others' value are the stage record's keep8
// and fixed8.
struct colour_planes256 {
    __m256 ca0, cdx, cdy;
    __m256 w_d, w_a0, wdx, wdy;
    __m256i flat;
};
template <bool CLAMP, bool SMOOTH>
[[gnu::target("avx2"), gnu::always_inline]] inline colour_planes256 colour_planes256_of(const early_stage *st,
                                                                                       const zirc_plane_coef &pos,
                                                                                       const zirc_plane_coef *coef) {
    const zirc_plane_coef &k = coef[st->reg];
    const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st->channel_order));
    colour_planes256 v;
    v.ca0 = _mm256_permutevar_ps(_mm256_broadcast_ps(reinterpret_cast<const __m128 *>(k.a0)), order);
    if (SMOOTH) {
        v.cdx = _mm256_permutevar_ps(_mm256_broadcast_ps(reinterpret_cast<const __m128 *>(k.dadx)), order);
        v.cdy = _mm256_permutevar_ps(_mm256_broadcast_ps(reinterpret_cast<const __m128 *>(k.dady)), order);
        v.wdx = _mm256_broadcast_ss(&pos.dadx[3]), v.wdy = _mm256_broadcast_ss(&pos.dady[3]);
        v.w_d = _mm256_unpacklo_ps(v.wdx, v.wdy);
        v.w_a0 = _mm256_unpacklo_ps(_mm256_broadcast_ss(&pos.a0[3]), _mm256_set1_ps(-0.0f));
    } else {
        const __m128i bytes = colour_bytes<CLAMP>(_mm256_castps256_ps128(v.ca0));
        v.flat = _mm256_broadcastsi128_si256(pixel_words(bytes, bytes, bytes, bytes));
    }
    return v;
}
// The w0 of up to four quads, quad k's in lane 2k, from their (x0, y0) lane pairs.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 first_ws(const colour_planes256 &v, __m256 xy) {
    const __m256 t = _mm256_add_ps(v.w_a0, _mm256_mul_ps(xy, v.w_d));
    return _mm256_add_ps(t, _mm256_permute_ps(t, _MM_SHUFFLE(2, 3, 0, 1)));
}
// The pixel words of two quads from l0, their first pixels' channels (the first quad's in the
// low half, the second's in the high half), and w0, their w0 in every lane of each half: the
// packs put each half's four pixels in order, with no lane crossing between the halves.
template <bool CLAMP, bool DIVIDE>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i pair_words(const colour_planes256 &v, __m256 l0, __m256 w0) {
    __m256 l1 = _mm256_add_ps(l0, v.cdx), l2 = _mm256_add_ps(l0, v.cdy);
    __m256 l3 = _mm256_add_ps(l1, v.cdy);
    if (DIVIDE) {
        const __m256 w1 = _mm256_add_ps(w0, v.wdx);
        l0 = _mm256_div_ps(l0, w0), l1 = _mm256_div_ps(l1, w1);
        l2 = _mm256_div_ps(l2, _mm256_add_ps(w0, v.wdy)), l3 = _mm256_div_ps(l3, _mm256_add_ps(w1, v.wdy));
    }
    const __m256i c01 = _mm256_packs_epi32(colour_bytes256<CLAMP>(l0), colour_bytes256<CLAMP>(l1));
    const __m256i c23 = _mm256_packs_epi32(colour_bytes256<CLAMP>(l2), colour_bytes256<CLAMP>(l3));
    return _mm256_packus_epi16(c01, c23);
}
// The colour words of quads a and b (apart, or one quad twice) merged into their pixels under
// the passing lanes (a's low, b's high) in a register: fewer instructions than pixel stores,
// and the setup prefetches these rows with the depth rows. x, y and w hold a's x0, y0 and w0
// in every lane of the low half, b's in the high half: the first pixels' channels of both
// quads come in one vector.
template <bool CLAMP, bool SMOOTH, bool DIVIDE>
[[gnu::target("avx2"), gnu::always_inline]] inline void colour_two(const early_stage *st, const colour_planes256 &v, uint32_t *a,
                                                                  uint32_t *b, __m256 x, __m256 y, __m256 w, __m256i passing) {
    __m256i words = v.flat;
    if (SMOOTH) {
        const __m256 l0 = _mm256_add_ps(_mm256_add_ps(v.ca0, _mm256_mul_ps(v.cdx, x)), _mm256_mul_ps(v.cdy, y));
        words = pair_words<CLAMP, DIVIDE>(v, l0, w);
    }
    words = _mm256_or_si256(_mm256_and_si256(words, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st->keep8))),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st->fixed8)));
    const __m256i old = _mm256_set_m128i(rastello_load_quad32(b), rastello_load_quad32(a));
    const __m256i merged =
        _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(old), _mm256_castsi256_ps(words), _mm256_castsi256_ps(passing)));
    rastello_store_quad32(a, _mm256_castsi256_si128(merged));
    rastello_store_quad32(b, _mm256_extracti128_si256(merged, 1));
}
// The colour tile of a batch, looked up at its first passing quad as the blend stage does at
// the first quad it is given (the batch's quads share one tile, whose address the depth tile's
// look-up has found): a batch nothing passes in leaves the colour cache alone.
struct colour_tile {
    rastello_tile_cache *cache;
    uint32_t address;
    uint32_t *pixels = nullptr;
    uint32_t *get() {
        if (!pixels) pixels = rastello_tile_pixels8(rastello_tile_cache_get_at(cache, address))[0];
        return pixels;
    }
};

// One batch of fused_run_avx2: quads i to i + 3 through two test_two where their places rise
// (the setup's order: then they are apart, so none reads depth another writes), i with i + 2
// and i + 1 with i + 3 (each quad's lanes stay in the half of the vector they are loaded in),
// three last quads as four with the second twice (its two tests read before either writes, so
// they write the same, and so do its two colours), the other quads in order as pairs where two
// in a row are apart and alone otherwise, a quad alone as a pair of itself (the same
// reasoning); the colours of passing quads right after their depths.
template <bool Z32F, uint32_t FUNC, bool CLAMP, bool SMOOTH, bool DIVIDE>
struct fused_batch {
    const early_stage *st;
    depth_planes256 p;
    colour_planes256 v;
    uint32_t *zpix;
    colour_tile ct;
    rastello_quad **quads;

    [[gnu::target("avx2"), gnu::always_inline]] inline fused_batch(const early_stage *stage, rastello_quad **batch, uint32_t *z,
                                                                   rastello_tile_cache *colours, uint32_t address)
        : st(stage), p(planes256_of(batch[0])), v(colour_planes256_of<CLAMP, SMOOTH>(stage, *batch[0]->pos_coef, batch[0]->coef)), zpix(z),
          ct{colours, address}, quads(batch) {}

    [[gnu::target("avx2"), gnu::always_inline]] inline __m256i test(__m256 z, uint32_t *a, uint32_t *b, __m256i covered) {
        return test_two<Z32F, FUNC>(p, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st->replace8)), z, a, b, covered);
    }
    // Quads i and j (apart, or one quad twice) in one test_two.
    [[gnu::target("avx2"), gnu::always_inline]] inline void two(uint32_t i, uint32_t j) {
        rastello_quad *const qa = quads[i], *const qb = quads[j];
        const uint32_t oa = tile_offset(qa), ob = tile_offset(qb);
        const __m256 xy = _mm256_cvtepi32_ps(_mm256_set_m128i(quad_xy_int(qb), quad_xy_int(qa)));
        const __m256i cab = covered2(qa, qb);
        const __m256i ab = test(spread2<0>(first_depths(p, xy)), zpix + oa, zpix + ob, cab);
        if (!passes_whole(ab, cab)) {
            const uint32_t pass = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(ab)));
            qa->mask = pass & 15u, qb->mask = pass >> 4;
            if (!pass) return;
        }
        const __m256 w = SMOOTH && DIVIDE ? spread2<0>(first_ws(v, xy)) : xy;
        uint32_t *const cpix = ct.get();
        colour_two<CLAMP, SMOOTH, DIVIDE>(st, v, cpix + oa, cpix + ob, spread2<0>(xy), spread2<1>(xy), w, ab);
    }
    // Quads i to e - 1 in order.
    [[gnu::target("avx2"), gnu::always_inline]] inline void in_order(uint32_t i, uint32_t e) {
        while (i < e) {
            if (i + 1 < e && tile_offset(quads[i]) != tile_offset(quads[i + 1])) two(i, i + 1), i += 2;
            else two(i, i), ++i;
        }
    }
    // False where the places do not rise.
    [[gnu::target("avx2"), gnu::always_inline]] inline bool four(uint32_t i, bool three) {
        rastello_quad *const qa = quads[i], *const qb = quads[i + 1], *const qc = quads[i + 2], *const qd = quads[three ? i + 1 : i + 3];
        const __m256i xy = _mm256_set_m128i(quad_xy2(qc, qd), quad_xy2(qa, qb));
        // tile_offset of each quad in the low half of its 64-bit lane: y % 64 * 64 + x % 64,
        // with y % 64 above it, so the lanes rise as the offsets do.
        const __m256i in_tile = _mm256_and_si256(xy, _mm256_set1_epi32(RASTELLO_TILE_SIZE - 1));
        static_assert(RASTELLO_TILE_SIZE == 64);
        const __m256i offsets = _mm256_add_epi64(_mm256_srli_epi64(in_tile, 32 - 6), in_tile);
        const __m256i rises = _mm256_cmpgt_epi64(_mm256_permute4x64_epi64(offsets, _MM_SHUFFLE(3, 3, 2, 1)), offsets);
        const uint32_t needed = three ? 3 : 7;
        if ((_mm256_movemask_pd(_mm256_castsi256_pd(rises)) & needed) != needed) return false;
        const __m128i o = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(offsets, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
        const uint32_t oa = uint32_t(_mm_cvtsi128_si32(o)), ob = uint32_t(_mm_extract_epi32(o, 1));
        const uint32_t oc = uint32_t(_mm_extract_epi32(o, 2)), od = uint32_t(_mm_extract_epi32(o, 3));
        const __m256 xyf = _mm256_cvtepi32_ps(xy);
        const __m256 z0 = first_depths(p, xyf);
        const __m256i cac = covered2(qa, qc), cbd = covered2(qb, qd);
        const __m256i ac = test(spread2<0>(z0), zpix + oa, zpix + oc, cac);
        const __m256i bd = test(spread2<2>(z0), zpix + ob, zpix + od, cbd);
        if (!(passes_whole(ac, cac) & passes_whole(bd, cbd))) {
            const uint32_t pac = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(ac)));
            const uint32_t pbd = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(bd)));
            qa->mask = pac & 15u, qc->mask = pac >> 4, qb->mask = pbd & 15u, qd->mask = pbd >> 4;
            if (!(pac | pbd)) return true;
        }
        const __m256 w = SMOOTH && DIVIDE ? first_ws(v, xyf) : xyf;
        uint32_t *const cpix = ct.get();
        colour_two<CLAMP, SMOOTH, DIVIDE>(st, v, cpix + oa, cpix + oc, spread2<0>(xyf), spread2<1>(xyf), spread2<0>(w), ac);
        colour_two<CLAMP, SMOOTH, DIVIDE>(st, v, cpix + ob, cpix + od, spread2<2>(xyf), spread2<3>(xyf), spread2<2>(w), bd);
        return true;
    }
    [[gnu::target("avx2"), gnu::always_inline]] inline void run(uint32_t count) {
        uint32_t i = 0;
        for (; i + 3 < count; i += 4)
            if (!four(i, false)) in_order(i, i + 4);
        if (count - i == 3 && four(i, true)) return;
        in_order(i, count);
    }
};

// fused_run for processors with AVX2: the depths of four quads (or two) in two 256-bit vectors,
// two pixels' colours in one.
template <bool Z32F, uint32_t FUNC, bool CLAMP, bool SMOOTH>
[[gnu::target("avx2")]] OS_VECTOR_CALLS void fused_run_avx2(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    if (!count) return;
    const rastello_quad *q0 = quads[0];
    const uint32_t address = batch_address(q0);
    uint32_t *const zpix = batch_depth_pixels(s, quads, count, address);
    if (!zpix) return pass_on(s, quads, count);
    const auto *st = reinterpret_cast<const early_stage *>(s);
    rastello_tile_cache *const cache = s->ctx->cbuf_cache[0];
    if (SMOOTH && batch_divides(st, q0)) fused_batch<Z32F, FUNC, CLAMP, SMOOTH, true>(st, quads, zpix, cache, address).run(count);
    else fused_batch<Z32F, FUNC, CLAMP, SMOOTH, false>(st, quads, zpix, cache, address).run(count);
}

// The fused run of a flat colour over a triangle's span rows, eight pixels of a row at a time,
// each through fused_run_avx2's arithmetic for its quad and its place in it: z0 = (a0 + dzdx
// x0) + dzdy y0 of the quad's first pixel, plus dzdx or -0 for the pixel's column and dzdy or
// -0 for its row, the same conversion and test, the passing pixels' depth and colour words
// written. Both rows of a quad share its z0 and column steps, so they are summed once for the
// pair. A triangle's pixels are apart, so the order they go in changes nothing; the tiles are
// taken one after the other (the depth tile, then the colour tile at the first passing pixel),
// as the batches of the triangle's quads in each tile take them.
// A 24-bit depth plane with no slope in x or y (both steps +0 or -0) gives every pixel the
// depth word of a0: each sum above adds only zeros to a0 (finite x0 and y0 times a zero step),
// which keeps every a0 but a zero (the sum is a zero) and a denormal read as zero, and the
// conversion takes every zero, NaN and denormal to 0. Such a plane's word is converted once,
// for all the rows (Flat).
template <bool Z32F, uint32_t FUNC, bool CLAMP>
struct fused_rows {
    const early_stage *st;
    const rastello_span_rows &r;
    __m256 a0, dzdx, dzdy, nz;
    __m256i replace, words;
    __m256i flat_word;  // for Flat: the depth word of every pixel

    [[gnu::target("avx2"), gnu::always_inline]] inline fused_rows(const early_stage *stage, const rastello_span_rows &rows)
        : st(stage), r(rows) {
        const zirc_plane_coef &pos = *r.pos_coef;
        a0 = _mm256_broadcast_ss(&pos.a0[2]), dzdx = _mm256_broadcast_ss(&pos.dadx[2]), dzdy = _mm256_broadcast_ss(&pos.dady[2]);
        // The even rows add -0 at run time, as the quads' run does: the compiler would drop the
        // addition as changing nothing, which is so except with denormal inputs read as zero.
        nz = _mm256_set1_ps(-0.0f);
        asm("" : "+x"(nz));
        replace = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st->replace8));
        const zirc_plane_coef &k = r.coef[st->reg];
        __m128 c = _mm_loadu_ps(k.a0);
        if (st->swap_rb) c = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 1, 2));
        const __m128i bytes = colour_bytes<CLAMP>(c);
        const __m256i word = _mm256_broadcastsi128_si256(pixel_words(bytes, bytes, bytes, bytes));
        words = _mm256_or_si256(_mm256_and_si256(word, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st->keep8))),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st->fixed8)));
    }

    // A tile's part of the rows, for group: the groups' first columns (where they are read and
    // written), for each lane its column's place in the window plus 1 in both 16-bit halves of
    // the lane (0x8000 in both for the columns a group leaves to the one before it), the x0
    // part of the depths and the odd columns' steps.
    static constexpr int32_t MAX_GROUPS = (RASTELLO_TILE_SIZE + 7) / 8;
    struct tile_groups {
        __m256 x_part[MAX_GROUPS], steps[MAX_GROUPS];
        __m256i places[MAX_GROUPS];
        int32_t at[MAX_GROUPS];
    };
    // The lanes of a group a row's span covers, in their sign bits: the span l | e << 16 (its
    // pixels are the window's columns l to e - 1, 0 <= l <= e <= 32) less a lane's places c + 1
    // in both halves leaves l - c - 1, negative where l <= c, in the low half and e - c - 1,
    // not negative where c < e, in the high half (the places of a tile's columns lie within
    // 2^7 of 0, so no half wraps). A lane left to another group (places 0x8000) gets e + 0x8000,
    // negative, in its high half.
    [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i covered(int32_t span, __m256i places) {
        const __m256i d = _mm256_sub_epi16(_mm256_set1_epi32(span), places);
        return _mm256_andnot_si256(d, _mm256_slli_epi32(d, 16));
    }
    // The pixels of group j of a row at zrow and crow (the row's depth and colour words in
    // their tiles), covered in the lanes' sign bits and z the depths of its quads' first pixels
    // plus the column steps: the passing lanes in their sign bits, which is all the blends read.
    // Flat: z is not read, every pixel's depth word is flat_word.
    template <bool Flat>
    [[gnu::target("avx2"), gnu::always_inline]] inline void group(uint32_t *zat, uint32_t *cat, __m256i covered, __m256 z) {
        const __m256i stored = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(zat));
        __m256i nzw, ok;
        if (Flat) nzw = flat_word, ok = depth_pass24<FUNC>(nzw, stored, covered);
        else ok = depth_pass8<Z32F, FUNC>(z, stored, covered, nzw);
        // The converted depth has no bit outside those the test writes.
        const __m256i replaced = _mm256_or_si256(_mm256_andnot_si256(replace, stored), nzw);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(zat),
                            _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(stored), _mm256_castsi256_ps(replaced),
                                                                 _mm256_castsi256_ps(ok))));
        // The colour's blend reads a copy of the lanes the compiler cannot see through: given
        // one value for both blends, it would turn their sign bits into a mask by a comparison.
        __m256i pass = ok;
        asm("" : "+x"(pass));
        const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cat));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(cat),
                            _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(old), _mm256_castsi256_ps(words),
                                                                 _mm256_castsi256_ps(pass))));
    }
    // Rows [k0, k1) through groups [0, groups) of the tile whose rows from ty are zpix and cpix:
    // a level plane's a row at a time, a sloped plane's in pairs of rows k, k + 1 (k even: the
    // rows of one line of quads), which share the sum of the depth's x and y parts.
    template <bool Flat>
    [[gnu::target("avx2"), gnu::always_inline]] inline void rows(const tile_groups &g, int32_t k0, int32_t k1, int32_t groups,
                                                                int32_t ty, uint32_t *zpix, uint32_t *cpix) {
        constexpr int32_t T = RASTELLO_TILE_SIZE;
        const ptrdiff_t first = ptrdiff_t(r.y + k0 - ty) * T;
        uint32_t *zrow = zpix + first, *crow = cpix + first;
        const int32_t *span = r.spans + k0, *const end = r.spans + k1;
        if (Flat) {
            for (; span != end; ++span, zrow += T, crow += T)
                for (int32_t j = 0; j < groups; ++j) group<true>(zrow + g.at[j], crow + g.at[j], covered(*span, g.places[j]), nz);
            return;
        }
        for (int32_t y = r.y + k0; span != end; span += 2, zrow += 2 * T, crow += 2 * T, y += 2) {
            const __m256 row_z = _mm256_mul_ps(_mm256_set1_ps(float(y)), dzdy);
            const bool both = span + 1 != end;
            for (int32_t j = 0; j < groups; ++j) {
                const __m256 z = _mm256_add_ps(_mm256_add_ps(g.x_part[j], row_z), g.steps[j]);
                group<false>(zrow + g.at[j], crow + g.at[j], covered(span[0], g.places[j]), _mm256_add_ps(z, nz));
                if (both) group<false>(zrow + T + g.at[j], crow + T + g.at[j], covered(span[1], g.places[j]), _mm256_add_ps(z, dzdy));
            }
            if (!both) return;
        }
    }

    // Rows [k0, k1) of the spans (k0 even for a sloped plane), their pixels in the tile of columns [tx, tx + T)
    // and rows from ty. The groups of eight columns that hold them all come first: from the
    // leftmost pixel (the last group ends at the tile's edge, and leaves to the one before the
    // columns they share), the x0 part of the depths and the steps of the odd columns fixed for
    // every row. Each row then goes through each group without a branch on its pixels (a group
    // without a passing pixel writes its words back as they were).
    template <bool Flat>
    [[gnu::target("avx2"), gnu::always_inline]] inline void tile(rastello_context *ctx, int32_t k0, int32_t k1, int32_t tx,
                                                                int32_t ty) {
        constexpr int32_t T = RASTELLO_TILE_SIZE;
        tile_groups g;
        const int32_t least = std::max(r.least - tx, 0), most = std::min(r.reach - tx, T);
        if (least >= most) return;
        const int32_t first = std::min(least, T - 8), groups = (most - first + 7) / 8;
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i lanes2 = _mm256_setr_epi16(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
        for (int32_t j = 0; j < groups; ++j) {
            const int32_t begin = first + 8 * j;
            g.at[j] = std::min(begin, T - 8);
            // Column c of the tile is column c + tx - window of the window.
            const __m256i places = _mm256_add_epi16(lanes2, _mm256_set1_epi16(int16_t(g.at[j] + tx - r.window + 1)));
            g.places[j] = j ? _mm256_blendv_epi8(places, _mm256_set1_epi16(int16_t(0x8000)),
                                                 _mm256_cmpgt_epi16(_mm256_set1_epi16(int16_t(begin - g.at[j])), lanes2))
                            : places;
            if (Flat) continue;
            const __m256i col = _mm256_add_epi32(_mm256_set1_epi32(tx + g.at[j]), lanes);
            const __m256 x0 = _mm256_cvtepi32_ps(_mm256_and_si256(col, _mm256_set1_epi32(~1)));
            g.x_part[j] = _mm256_add_ps(a0, _mm256_mul_ps(x0, dzdx));
            g.steps[j] = _mm256_blendv_ps(nz, dzdx, _mm256_castsi256_ps(_mm256_slli_epi32(col, 31)));
        }
        const uint32_t address = rastello_tile_address(uint32_t(tx), uint32_t(ty), r.layer);
        uint32_t *const zpix = rastello_tile_cache_get_at(ctx->zsbuf_cache, address)->z32;
        uint32_t *const cpix = rastello_tile_pixels8(rastello_tile_cache_get_at(ctx->cbuf_cache[0], address))[0];
        if (groups == 1) rows<Flat>(g, k0, k1, 1, ty, zpix, cpix);
        else rows<Flat>(g, k0, k1, groups, ty, zpix, cpix);
    }

    // Tile row by tile row, the left tile column before the right one. A level plane's rows go
    // one at a time, from the first with pixels: the table's first row is empty when the
    // triangle starts on an odd row.
    template <bool Flat>
    [[gnu::target("avx2"), gnu::always_inline]] inline void tiles(rastello_context *ctx) {
        constexpr int32_t T = RASTELLO_TILE_SIZE;
        const int32_t left = r.window & ~(T - 1);
        for (int32_t k = Flat ? int32_t(r.spans[0] == 0) : 0; k < r.rows;) {
            const int32_t ty = (r.y + k) & ~(T - 1), k1 = std::min(r.rows, ty + T - r.y);
            tile<Flat>(ctx, k, k1, left, ty);
            if (r.reach > left + T) tile<Flat>(ctx, k, k1, left + T, ty);
            k = k1;
        }
    }
    // tiles<true> where every pixel lies in one tile and one group of eight columns, as a small
    // triangle's rows in its tile's bin mostly do: the same rows through the same group, without
    // the loops over tiles and groups (false: not such rows, nothing done).
    [[gnu::target("avx2"), gnu::always_inline]] inline bool one_group(rastello_context *ctx) {
        constexpr int32_t T = RASTELLO_TILE_SIZE;
        const int32_t tx = r.window & ~(T - 1), ty = r.y & ~(T - 1);
        const int32_t least = std::max(r.least - tx, 0), first = std::min(least, T - 8), most = r.reach - tx;
        if (most - first > 8 || ((r.y + r.rows - 1) & ~(T - 1)) != ty) return false;
        if (least >= most) return true;
        const __m256i places = _mm256_add_epi16(_mm256_setr_epi16(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7),
                                                _mm256_set1_epi16(int16_t(first + tx - r.window + 1)));
        const uint32_t address = rastello_tile_address(uint32_t(tx), uint32_t(ty), r.layer);
        uint32_t *const zpix = rastello_tile_cache_get_at(ctx->zsbuf_cache, address)->z32;
        uint32_t *const cpix = rastello_tile_pixels8(rastello_tile_cache_get_at(ctx->cbuf_cache[0], address))[0];
        const int32_t k0 = int32_t(r.spans[0] == 0);
        const ptrdiff_t at = ptrdiff_t(r.y + k0 - ty) * T + first;
        uint32_t *const zrow = zpix + at, *const crow = cpix + at;
        const int32_t *const span = r.spans + k0;
        const ptrdiff_t n = r.rows - k0;
        for (ptrdiff_t i = 0, o = 0; i < n; ++i, o += T) group<true>(zrow + o, crow + o, covered(span[i], places), nz);
        return true;
    }
    [[gnu::target("avx2"), gnu::always_inline]] inline void run(rastello_context *ctx) {
        const zirc_plane_coef &pos = *r.pos_coef;
        if (!Z32F && ((std::bit_cast<uint32_t>(pos.dadx[2]) | std::bit_cast<uint32_t>(pos.dady[2])) & 0x7FFFFFFFu) == 0) {
            flat_word = depth24_unorm256(a0);
            if (!one_group(ctx)) tiles<true>(ctx);
            return;
        }
        tiles<false>(ctx);
    }
};
template <bool Z32F, uint32_t FUNC, bool CLAMP>
[[gnu::target("avx2")]] OS_VECTOR_CALLS bool fused_rows_avx2(const early_stage *st, const rastello_span_rows &r) {
    fused_rows<Z32F, FUNC, CLAMP>(st, r).run(st->base.ctx);
    return true;
}

// The fused run of a smooth colour over a triangle's span rows, with no quad records: each pair
// of rows (a line of quads) from its own leftmost quad, two quads side by side at a time, their
// depths as the two rows' four words each and their colours as fused_run_avx2 makes them, one
// quad per half (pair_words), then laid out as the two rows. Every pixel through the quad run's
// arithmetic for its quad and its place in it: z0 = (a0 + dzdx x0) + dzdy y0 plus dzdx or -0
// for its column and dzdy or -0 for its row (as fused_rows sums them); the colour's first pixel
// (ca0 + cdx x0) + cdy y0, its steps and w0 = (a0 + dwdx x0) + dwdy y0 with its steps as
// pair_words takes them (first_ws' -0 term keeps every value). A line's quads are taken tile by
// tile; where its last pair would cross the tile's right edge, its first pair starts a quad to
// the left, on pixels neither row covers. The sums' x parts, a0 + dzdx x0, ca0 + cdx x0 and
// a0 + dwdx x0, are the same for every line: they are made once for each column of quads the
// lines' pairs take, and read by the pairs.
template <bool Z32F, uint32_t FUNC, bool CLAMP, bool DIVIDE>
struct smooth_rows {
    // The columns of quads of the parts: from a quad left of the triangle's leftmost (where a
    // line's pairs may start) to the quad right of its right end (where its last pair may end);
    // the setup's spans lie in a window of 32 columns, so at most 19 quads, made in groups of four.
    static constexpr int32_t PART_QUADS = 20;
    const early_stage *st;
    const rastello_span_rows &r;
    colour_planes256 v;
    __m256 dzdy;
    __m256 steps, second;  // dzdx or -0 by column, -0 in the first row's half and dzdy in the second's
    __m256i replace, keep, fixed;
    int32_t first_quad;  // the x0 of part j's quad is first_quad + 2j
    alignas(32) float z_part[2 * PART_QUADS];  // twice each
    alignas(32) float c_part[4 * PART_QUADS], w_part[4 * PART_QUADS];  // four lanes each; w_part for DIVIDE

    [[gnu::target("avx2"), gnu::always_inline]] inline smooth_rows(const early_stage *stage, const rastello_span_rows &rows)
        : st(stage), r(rows), v(colour_planes256_of<CLAMP, true>(stage, *rows.pos_coef, rows.coef)) {
        const zirc_plane_coef &pos = *r.pos_coef;
        const __m256 dzdx = _mm256_broadcast_ss(&pos.dadx[2]);
        dzdy = _mm256_broadcast_ss(&pos.dady[2]);
        const __m256 nz = _mm256_set1_ps(-0.0f);
        steps = _mm256_blend_ps(nz, dzdx, 0xAA), second = _mm256_blend_ps(nz, dzdy, 0xF0);
        replace = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st->replace8));
        keep = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st->keep8));
        fixed = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(st->fixed8));
        first_quad = (r.least & ~1) - 2;
    }
    // The parts of the quads the lines take: false, with nothing made, for columns wider than
    // PART_QUADS quads.
    [[gnu::target("avx2"), gnu::always_inline]] inline bool make_parts() {
        const int32_t quads = ((r.reach + 1 - first_quad) >> 1) + 1;
        if (quads > PART_QUADS) return false;
        const zirc_plane_coef &pos = *r.pos_coef;
        const __m256 a0 = _mm256_broadcast_ss(&pos.a0[2]), dzdx = _mm256_broadcast_ss(&pos.dadx[2]);
        const __m256 w_a0 = _mm256_broadcast_ss(&pos.a0[3]);
        // Columns below 2^24 and their steps of 8 are exact in floats.
        const __m256 x0 = _mm256_set1_ps(float(first_quad)), eight = _mm256_set1_ps(8.0f);
        __m256 xz = _mm256_add_ps(x0, _mm256_setr_ps(0, 0, 2, 2, 4, 4, 6, 6));
        __m256 xc = _mm256_add_ps(x0, _mm256_setr_ps(0, 0, 0, 0, 2, 2, 2, 2));
        __m256 xc_b = _mm256_add_ps(x0, _mm256_setr_ps(4, 4, 4, 4, 6, 6, 6, 6));
        for (int32_t j = 0; j < quads; j += 4) {
            _mm256_store_ps(z_part + 2 * j, _mm256_add_ps(a0, _mm256_mul_ps(xz, dzdx)));
            _mm256_store_ps(c_part + 4 * j, _mm256_add_ps(v.ca0, _mm256_mul_ps(v.cdx, xc)));
            _mm256_store_ps(c_part + 4 * j + 8, _mm256_add_ps(v.ca0, _mm256_mul_ps(v.cdx, xc_b)));
            if (DIVIDE) {
                _mm256_store_ps(w_part + 4 * j, _mm256_add_ps(w_a0, _mm256_mul_ps(xc, v.wdx)));
                _mm256_store_ps(w_part + 4 * j + 8, _mm256_add_ps(w_a0, _mm256_mul_ps(xc_b, v.wdx)));
            }
            xz = _mm256_add_ps(xz, eight), xc = _mm256_add_ps(xc, eight), xc_b = _mm256_add_ps(xc_b, eight);
        }
        return true;
    }

    // The quads at column x (even) and x + 2 of the line of rows y, y + 1, whose spans are in
    // span's halves: their words at zat and cat (the line's first row, in tiles). Lanes of the
    // rows: x, x + 1, x + 2, x + 3 of the first row, then of the second; places, their places in
    // the window plus 1 in both 16-bit halves, cover them as fused_rows covers; j the part of
    // the quad at x.
    [[gnu::target("avx2"), gnu::always_inline]] inline void pair(uint32_t *zat, uint32_t *cat, __m256i places, int32_t j,
                                                                __m256 row_z, __m256 fy, __m256i span) {
        constexpr int32_t T = RASTELLO_TILE_SIZE;
        const __m256i d = _mm256_sub_epi16(span, places);
        const __m256i covered = _mm256_andnot_si256(d, _mm256_slli_epi32(d, 16));
        const __m256 xz = _mm256_broadcast_ps(reinterpret_cast<const __m128 *>(z_part + 2 * j));
        const __m256 z = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(xz, row_z), steps), second);
        const __m256i stored = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(zat + T), reinterpret_cast<const __m128i *>(zat));
        __m256i nzw;
        const __m256i ok = depth_pass8<Z32F, FUNC>(z, stored, covered, nzw);
        const __m256i replaced = _mm256_or_si256(_mm256_andnot_si256(replace, stored), nzw);
        _mm256_storeu2_m128i(reinterpret_cast<__m128i *>(zat + T), reinterpret_cast<__m128i *>(zat),
                             _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(stored), _mm256_castsi256_ps(replaced),
                                                                  _mm256_castsi256_ps(ok))));
        // A line shifted a quad to the left starts at an odd part: 16-byte aligned only.
        const __m256 l0 = _mm256_add_ps(_mm256_loadu_ps(c_part + 4 * j), _mm256_mul_ps(v.cdy, fy));
        const __m256 w0 = DIVIDE ? _mm256_add_ps(_mm256_loadu_ps(w_part + 4 * j), _mm256_mul_ps(fy, v.wdy)) : l0;
        const __m256i quads = _mm256_or_si256(_mm256_and_si256(pair_words<CLAMP, DIVIDE>(v, l0, w0), keep), fixed);
        // Each quad's two pixels of a row side by side: the rows' words in order.
        const __m256i words = _mm256_permute4x64_epi64(quads, _MM_SHUFFLE(3, 1, 2, 0));
        __m256i pass = ok;  // as fused_rows::group: no comparison rebuilds the mask
        asm("" : "+x"(pass));
        const __m256i old = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(cat + T), reinterpret_cast<const __m128i *>(cat));
        _mm256_storeu2_m128i(reinterpret_cast<__m128i *>(cat + T), reinterpret_cast<__m128i *>(cat),
                             _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(old), _mm256_castsi256_ps(words),
                                                                  _mm256_castsi256_ps(pass))));
    }
    // Lines [k0, k1) (k0 even) of the spans, their quads in the tile of columns [tx, tx + T) and
    // rows from ty.
    [[gnu::target("avx2"), gnu::always_inline]] inline void tile(rastello_context *ctx, int32_t k0, int32_t k1, int32_t tx,
                                                                int32_t ty) {
        constexpr int32_t T = RASTELLO_TILE_SIZE;
        const uint32_t address = rastello_tile_address(uint32_t(tx), uint32_t(ty), r.layer);
        uint32_t *const zpix = rastello_tile_cache_get_at(ctx->zsbuf_cache, address)->z32;
        uint32_t *const cpix = rastello_tile_pixels8(rastello_tile_cache_get_at(ctx->cbuf_cache[0], address))[0];
        for (int32_t k = k0; k < k1; k += 2) {
            const int32_t s0 = r.spans[k], s1 = r.spans[k + 1];  // the table's row past the last is empty
            if (!(s0 | s1)) continue;
            // The line's leftmost quad and right end, in the window; an empty row has no left end.
            const int32_t l0 = s0 ? s0 & 0xFFFF : RASTELLO_TILE_SIZE, l1 = s1 ? s1 & 0xFFFF : RASTELLO_TILE_SIZE;
            int32_t x = std::max(r.window + (std::min(l0, l1) & ~1), tx);
            const int32_t end = std::min(r.window + std::max(s0 >> 16, s1 >> 16), tx + T);
            if (x >= end) continue;
            // Pairs that would end past the tile start from x = 2 mod 4 (the tile's edge is a
            // multiple of 4): from x - 2, in the tile, they end at or before it.
            if (x + ((end - x + 3) & ~3) > tx + T) x -= 2;
            const int32_t y = r.y + k;
            const __m256 fy = _mm256_set1_ps(float(y));
            const __m256 row_z = _mm256_mul_ps(fy, dzdy);
            const __m256i span = _mm256_setr_epi32(s0, s0, s0, s0, s1, s1, s1, s1);
            __m256i places = _mm256_add_epi16(_mm256_setr_epi16(1, 1, 2, 2, 3, 3, 4, 4, 1, 1, 2, 2, 3, 3, 4, 4),
                                              _mm256_set1_epi16(int16_t(x - r.window)));
            int32_t j = (x - first_quad) >> 1;
            for (uint32_t *zat = zpix + (ptrdiff_t(y - ty) * T + x - tx), *cat = cpix + (zat - zpix); x < end;
                 x += 4, zat += 4, cat += 4, j += 2) {
                pair(zat, cat, places, j, row_z, fy, span);
                places = _mm256_add_epi16(places, _mm256_set1_epi16(4));
            }
        }
    }
    // Tile row by tile row, the left tile column before the right one.
    [[gnu::target("avx2"), gnu::always_inline]] inline void tiles(rastello_context *ctx) {
        constexpr int32_t T = RASTELLO_TILE_SIZE;
        const int32_t left = r.window & ~(T - 1);
        for (int32_t k = 0; k < r.rows;) {
            const int32_t ty = (r.y + k) & ~(T - 1), k1 = std::min(r.rows, ty + T - r.y);
            tile(ctx, k, k1, left, ty);
            if (r.reach > left + T) tile(ctx, k, k1, left + T, ty);
            k = k1;
        }
    }
};
template <bool Z32F, uint32_t FUNC, bool CLAMP>
[[gnu::target("avx2")]] OS_VECTOR_CALLS bool smooth_rows_avx2(const early_stage *st, const rastello_span_rows &r) {
    if (plane_divides(st, *r.pos_coef)) {
        smooth_rows<Z32F, FUNC, CLAMP, true> rows(st, r);
        if (!rows.make_parts()) return false;
        rows.tiles(st->base.ctx);
    } else {
        smooth_rows<Z32F, FUNC, CLAMP, false> rows(st, r);
        if (!rows.make_parts()) return false;
        rows.tiles(st->base.ctx);
    }
    return true;
}
#else
#define RASTELLO_EARLY_AVX2 0
#endif

using run_fn = void (OS_VECTOR_CALLS *)(rastello_quad_stage *, rastello_quad **, uint32_t);

template <bool Z32F, uint32_t FUNC>
run_fn fused_of(bool clamp, bool smooth) {
#if RASTELLO_EARLY_AVX2
    if (util_get_cpu_features()->flags & CPU_FEATURE_AVX2) {
        if (clamp) return smooth ? fused_run_avx2<Z32F, FUNC, true, true> : fused_run_avx2<Z32F, FUNC, true, false>;
        return smooth ? fused_run_avx2<Z32F, FUNC, false, true> : fused_run_avx2<Z32F, FUNC, false, false>;
    }
#endif
    if (clamp) return smooth ? fused_run<Z32F, FUNC, true, true> : fused_run<Z32F, FUNC, true, false>;
    return smooth ? fused_run<Z32F, FUNC, false, true> : fused_run<Z32F, FUNC, false, false>;
}

using rows_fn = bool (OS_VECTOR_CALLS *)(const early_stage *, const rastello_span_rows &);

template <bool Z32F, uint32_t FUNC>
rows_fn rows_of(bool clamp, bool smooth) {
#if RASTELLO_EARLY_AVX2
    if (util_get_cpu_features()->flags & CPU_FEATURE_AVX2) {
        if (smooth) return clamp ? smooth_rows_avx2<Z32F, FUNC, true> : smooth_rows_avx2<Z32F, FUNC, false>;
        return clamp ? fused_rows_avx2<Z32F, FUNC, true> : fused_rows_avx2<Z32F, FUNC, false>;
    }
#else
    (void)clamp, (void)smooth;
#endif
    return nullptr;
}
#endif

// The first batch after a begin: the fused run when the chain's stages would each take the
// path it repeats (the depth stage its write-only path, the shading stage the copy of one
// input, the blend stage the plain store into packed 8-bit tiles), else the chain.
OS_VECTOR_CALLS void early_choose(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    s->run = pass_on;
    reinterpret_cast<early_stage *>(s)->rows = nullptr;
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
        for (uint32_t c = 0; c < 8; ++c) st->channel_order[c] = st->swap_rb && c % 2 == 0 ? 2 - c % 4 : c % 4;
        for (uint32_t c = 0; c < 8; ++c) st->keep8[c] = st->colour_keep, st->fixed8[c] = st->colour_fixed;
        const bool less = func == PIPE_FUNC_LESS;
        const uint8_t compare = less ? RASTELLO_EARLY_FUSED : RASTELLO_EARLY_FUSED | RASTELLO_EARLY_LEQUAL;
        switch (ctx->zsbuf->format) {
        case PIPE_FORMAT_Z24_UNORM_S8_UINT:
        case PIPE_FORMAT_Z24X8_UNORM:
            st->depth_replace = ctx->zsbuf->format == PIPE_FORMAT_Z24_UNORM_S8_UINT ? 0xFFFFFFu : ~0u;  // stencil stays
            for (uint32_t &r : st->replace8) r = st->depth_replace;
            s->run = less ? fused_of<false, PIPE_FUNC_LESS>(clamp, smooth) : fused_of<false, PIPE_FUNC_LEQUAL>(clamp, smooth);
            st->rows = less ? rows_of<false, PIPE_FUNC_LESS>(clamp, smooth) : rows_of<false, PIPE_FUNC_LEQUAL>(clamp, smooth);
            ctx->early_fused = compare;
            break;
        case PIPE_FORMAT_Z32_FLOAT:
            st->depth_replace = ~0u;
            for (uint32_t &r : st->replace8) r = ~0u;
            s->run = less ? fused_of<true, PIPE_FUNC_LESS>(clamp, smooth) : fused_of<true, PIPE_FUNC_LEQUAL>(clamp, smooth);
            st->rows = less ? rows_of<true, PIPE_FUNC_LESS>(clamp, smooth) : rows_of<true, PIPE_FUNC_LEQUAL>(clamp, smooth);
            ctx->early_fused = compare | RASTELLO_EARLY_Z32F;
            break;
        default: break;
        }
        st->rows_run = s->run;
    }
#endif
    s->run(s, quads, count);
}

void early_begin(rastello_quad_stage *s) {
    s->run = early_choose;
    reinterpret_cast<early_stage *>(s)->rows = nullptr;
    s->ctx->early_fused = 0;
    s->next->begin(s->next);
}

void early_destroy(rastello_quad_stage *s) { free(s); }

}  // namespace

OS_VECTOR_CALLS bool rastello_early_rows(rastello_context *ctx, const rastello_span_rows &rows) {
    if (ctx->first_stage != ctx->early_stage) return false;
    const auto *st = reinterpret_cast<const early_stage *>(ctx->early_stage);
    return st->rows && st->base.run == st->rows_run && st->rows(st, rows);
}

rastello_quad_stage *rastello_new_early_stage(rastello_context *ctx) {
    auto *st = static_cast<early_stage *>(util_zalloc(sizeof(early_stage)));
    if (!st) return nullptr;
    st->base.ctx = ctx;
    st->base.begin = early_begin;
    st->base.run = early_choose;
    st->base.destroy = early_destroy;
    return &st->base;
}
