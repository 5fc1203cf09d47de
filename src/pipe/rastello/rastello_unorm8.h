// Float <-> 8-bit normalized conversions of four lanes at once, with the results of
// util_float_to_unorm8 and util_unorm8_to_float lane for lane, for the tile conversions and
// the blend stage's writes into the tiles of 8-bit surfaces.
#pragma once
#include <stdint.h>

#include <bit>

#include "pipe/format/u_format_conv.h"
#include "pipe/rastello/rastello_tile_cache.h"

#if defined(__SSE2__)
#include <emmintrin.h>

// One multiply and one add per lane, no fused operations: the scalar rule's bits.
inline __m128i rastello_unorm8_lanes(__m128 x) {
    const __m128i b = _mm_castps_si128(x);
    const __m128 y = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(0.99609375f)), _mm_set1_ps(32768.0f));
    __m128i v = _mm_and_si128(_mm_castps_si128(y), _mm_set1_epi32(0xFF));
    v = _mm_andnot_si128(_mm_cmplt_epi32(b, _mm_setzero_si128()), v);    // negative (and -NaN): 0
    const __m128i top = _mm_cmpgt_epi32(b, _mm_set1_epi32(0x3F7FFFFF));  // 1.0 and above, +NaN: 255
    return _mm_or_si128(_mm_andnot_si128(top, v), _mm_and_si128(top, _mm_set1_epi32(0xFF)));
}

inline __m128 rastello_unorm8_to_float_lanes(__m128i v) {
    return _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(std::bit_cast<float>(0x3B808081u)));
}
#endif

// The pixel word a packed tile holds for the colour rgba.
inline uint32_t rastello_packed8_pixel(const rastello_tile_packed8 &p, const float rgba[4]) {
    uint32_t v = p.fixed;
    for (int c = 0; c < 4; ++c)
        if (!(p.constant & (1u << c))) v |= uint32_t(util_float_to_unorm8(rgba[c])) << p.shift[c];
    return v;
}
