// The alpha and additive blends of two quads into the packed tile of an 8-bit normalized
// buffer with AVX2, one channel of their eight pixels per 256-bit vector: shared by the blend
// stage and the texture variant, which blends its texels while they are in registers.
#pragma once
#include <stdint.h>

#include <bit>

#include "pipe/rastello/rastello_quad.h"
#include "pipe/rastello/rastello_quad_lanes.h"
#include "pipe/rastello/rastello_tile_cache.h"

#if defined(__x86_64__) || defined(__i386__)
#define RASTELLO_BLEND8_AVX2 1
#include <immintrin.h>

namespace rastello_blend8 {

// Red and blue swapped (BGR), alpha not stored (X).
template <int ORDER>
constexpr bool order_bgr = ORDER == RASTELLO_PACKED8_BGRA || ORDER == RASTELLO_PACKED8_BGRX;
template <int ORDER>
constexpr bool order_x = ORDER == RASTELLO_PACKED8_RGBX || ORDER == RASTELLO_PACKED8_BGRX;

// The quad's pixel words in its packed tile: [0], [1], [64] and [65] from its first pixel.
inline uint32_t *tile_quad(rastello_tile *t, const rastello_quad *q) {
    return &rastello_tile_pixels8(t)[uint32_t(q->y0) % RASTELLO_TILE_SIZE][uint32_t(q->x0) % RASTELLO_TILE_SIZE];
}

inline void store_quad(uint32_t *p0, uint32_t mask, __m128i w) {
    if (mask == 15u) rastello_store_quad32(p0, w);
    else rastello_store_pixels32(p0, mask, w);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256 dest_avx2(__m256i byte) {
    return _mm256_mul_ps(_mm256_cvtepi32_ps(byte), _mm256_set1_ps(std::bit_cast<float>(0x3B808081u)));  // rastello_unorm8_to_float_lanes
}
// rastello_unorm8_bits, shifted into its byte: the bits are 0x47000000 plus the value, so
// shifted up by 8 or more nothing else is left.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i byte_avx2(__m256 x, int shift) {
    const __m256i b = _mm256_castps_si256(_mm256_add_ps(_mm256_mul_ps(x, _mm256_set1_ps(0.99609375f)), _mm256_set1_ps(32768.0f)));
    return shift ? _mm256_sll_epi32(b, _mm_cvtsi32_si128(shift)) : _mm256_and_si256(b, _mm256_set1_epi32(0xFF));
}

// The pixel words of quads at p0 (low lanes) and p1 (high lanes) blended with the colours
// src (channel-major, as the fragment stage gives them): the source clamped to [0, 1], then
// s * as + d * (1 - as) (ALPHA) or s + d, its minimum with 1, rounded as the surface stores
// it. Every operation as blend_quads8 does it (no fused multiply-add), so the same bytes; the
// buffer's clamp flag is always set, and source and destination lie in [+0, 1], so the
// result is neither negative nor NaN. SRC01: the caller knows every source value lies in
// [+0, 1] already, where the clamp keeps it.
//
// The alpha blend's minimum with 1 changes nothing and is left out: s * as rounds to at most
// as and d * ia to at most ia = 1 - as rounded, whose error is at most 2^-25 (none when as is
// over 1/2), so the exact sum of the two is at most 1 + 2^-25 and rounds to at most 1.
//
// MODE is a rastello_blend8_mode. The plain store (RASTELLO_BLEND8_STORE) reads no pixel and
// takes only sources in [+0, 1] (SRC01), which every conversion of the blend stage's stores
// turns into the same bytes.
//
// blend_words blends eight pixel words v, in any order of pixels; blend_pair the words of
// two quads.
template <int MODE, int ORDER, bool SRC01 = false>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i blend_words(__m256i v, const __m256 src[4],
                                                                      const rastello_tile_packed8 &pk) {
    constexpr int R = order_bgr<ORDER> ? 16 : 0, B = order_bgr<ORDER> ? 0 : 16;
    if constexpr (MODE == RASTELLO_BLEND8_STORE) {
        static_assert(SRC01, "the plain store takes sources in [+0, 1] only");
        __m256i w = _mm256_or_si256(byte_avx2(src[0], R), byte_avx2(src[1], 8));
        w = _mm256_or_si256(w, byte_avx2(src[2], B));
        return _mm256_or_si256(w, order_x<ORDER> ? _mm256_set1_epi32(int32_t(pk.fixed)) : byte_avx2(src[3], 24));
    }
    const __m256i ff = _mm256_set1_epi32(0xFF);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    __m256 d[4];
    // Bytes 1 and 2 of each word picked out by one shuffle.
    constexpr char z = char(-1);
    const __m256i byte1 = _mm256_setr_epi8(1, z, z, z, 5, z, z, z, 9, z, z, z, 13, z, z, z, 1, z, z, z, 5, z, z, z, 9, z, z, z, 13, z, z, z);
    const __m256i byte2 = _mm256_setr_epi8(2, z, z, z, 6, z, z, z, 10, z, z, z, 14, z, z, z, 2, z, z, z, 6, z, z, z, 10, z, z, z, 14, z, z, z);
    d[0] = dest_avx2(R ? _mm256_shuffle_epi8(v, byte2) : _mm256_and_si256(v, ff));
    d[1] = dest_avx2(_mm256_shuffle_epi8(v, byte1));
    d[2] = dest_avx2(B ? _mm256_shuffle_epi8(v, byte2) : _mm256_and_si256(v, ff));
    d[3] = order_x<ORDER> ? _mm256_set1_ps(pk.value[3]) : dest_avx2(_mm256_srli_epi32(v, 24));
    __m256 c[4];
    for (int k = 0; k < 4; ++k) c[k] = SRC01 ? src[k] : _mm256_min_ps(_mm256_max_ps(src[k], zero), one);  // clamp01_lanes
    if (MODE == RASTELLO_BLEND8_ALPHA) {
        const __m256 as = c[3], ia = _mm256_sub_ps(one, as);
        for (int k = 0; k < 4; ++k) c[k] = _mm256_add_ps(_mm256_mul_ps(c[k], as), _mm256_mul_ps(d[k], ia));
    } else {
        for (int k = 0; k < 4; ++k) c[k] = _mm256_min_ps(_mm256_add_ps(c[k], d[k]), one);
    }
    __m256i w = _mm256_or_si256(byte_avx2(c[0], R), byte_avx2(c[1], 8));
    w = _mm256_or_si256(w, byte_avx2(c[2], B));
    return _mm256_or_si256(w, order_x<ORDER> ? _mm256_set1_epi32(int32_t(pk.fixed)) : byte_avx2(c[3], 24));
}
template <int MODE, int ORDER, bool SRC01 = false>
[[gnu::target("avx2"), gnu::always_inline]] inline void blend_pair(const uint32_t *p0, const uint32_t *p1, const __m256 src[4],
                                                                  const rastello_tile_packed8 &pk, __m128i *w0, __m128i *w1) {
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(rastello_load_quad32(p0)), rastello_load_quad32(p1), 1);
    const __m256i w = blend_words<MODE, ORDER, SRC01>(v, src, pk);
    *w0 = _mm256_castsi256_si128(w);
    *w1 = _mm256_extracti128_si256(w, 1);
}

}  // namespace rastello_blend8
#else
#define RASTELLO_BLEND8_AVX2 0
#endif
