// Quad lanes in vector registers shared by the depth, blend and early stages: coverage masks as
// lane masks, the 24-bit depth conversion and the stores of a quad's pixel words.
#pragma once
#include <stdint.h>

#include "pipe/rastello/rastello_tile_cache.h"

#if defined(__SSE2__)
#include <emmintrin.h>

// All ones in the lanes of each 4-bit coverage mask.
alignas(16) inline constexpr uint32_t rastello_lane_masks[16][4] = {
    {0, 0, 0, 0}, {~0u, 0, 0, 0}, {0, ~0u, 0, 0}, {~0u, ~0u, 0, 0},
    {0, 0, ~0u, 0}, {~0u, 0, ~0u, 0}, {0, ~0u, ~0u, 0}, {~0u, ~0u, ~0u, 0},
    {0, 0, 0, ~0u}, {~0u, 0, 0, ~0u}, {0, ~0u, 0, ~0u}, {~0u, ~0u, 0, ~0u},
    {0, 0, ~0u, ~0u}, {~0u, 0, ~0u, ~0u}, {0, ~0u, ~0u, ~0u}, {~0u, ~0u, ~0u, ~0u},
};
inline __m128i rastello_lanes_of_mask(uint32_t mask) {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(rastello_lane_masks[mask & 0xFu]));
}

// The depth test's conversion to 24 bits, trunc(z * 16777215) in double precision for z
// clamped to [0, 1] (not above 0, or NaN: 0), of four lanes in single precision to the same
// integers: Z = z * 2^24 is exact and z * (2^24 - 1) = Z - z, whose truncation is trunc(Z),
// less one where the fraction of Z is below z. The maximum with +0 takes its second operand
// for zeros and NaN, so it is the clamp below.
inline __m128i rastello_depth24_unorm(__m128 z) {
    const __m128 zc = _mm_min_ps(_mm_max_ps(z, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128 big = _mm_mul_ps(zc, _mm_set1_ps(16777216.0f));
    const __m128i n = _mm_cvttps_epi32(big);
    const __m128 frac = _mm_sub_ps(big, _mm_cvtepi32_ps(n));
    return _mm_add_epi32(n, _mm_castps_si128(_mm_cmplt_ps(frac, zc)));
}

// The two rows of a quad of 32-bit pixels (p0 and p0 + 64), lane l holding pixel l.
inline __m128i rastello_load_quad32(const uint32_t *p0) {
    const __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p0));
    return _mm_castps_si128(_mm_loadh_pi(_mm_castsi128_ps(top), reinterpret_cast<const __m64 *>(p0 + RASTELLO_TILE_SIZE)));
}
// A whole quad as its two rows.
inline void rastello_store_quad32(uint32_t *p0, __m128i w) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p0), w);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(p0 + RASTELLO_TILE_SIZE), _mm_castsi128_ps(w));
}
// Writes the lanes of w whose coverage bit is set; the others keep their pixels. A quad is
// written pixel by pixel rather than merged with the old pixels: that needs no load of the
// tile, which may still be on its way from memory. Its uncovered pixels go to a scratch word
// instead, so the store sequence does not depend on the (unpredictable) mask.
inline void rastello_store_pixels32(uint32_t *p0, uint32_t mask, __m128i w) {
    const uint32_t row = RASTELLO_TILE_SIZE;
    uint32_t scratch;
    uint32_t *const d0 = mask & 1u ? p0 : &scratch, *const d1 = mask & 2u ? p0 + 1 : &scratch;
    uint32_t *const d2 = mask & 4u ? p0 + row : &scratch, *const d3 = mask & 8u ? p0 + row + 1 : &scratch;
    *d0 = uint32_t(_mm_cvtsi128_si32(w));
    *d1 = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(w, 1)));
    *d2 = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(w, 2)));
    *d3 = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(w, 3)));
}
#endif
