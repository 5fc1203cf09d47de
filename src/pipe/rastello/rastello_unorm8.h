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

// Lanes brought into [+0, 1] as util_float_to_unorm8 reads them: negative bit patterns
// (-0 and NaNs with the sign bit among them) become +0, and 1.0 and above (+inf and the
// other NaNs too: the minimum takes its second operand for NaN) become 1.
inline __m128 rastello_unorm8_range(__m128 x) {
    const __m128 negative = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(x), 31));
    return _mm_min_ps(_mm_andnot_ps(negative, x), _mm_set1_ps(1.0f));
}
// Lanes in [+0, 1] to the bits of x * 0.99609375 + 32768 (one multiply and one add, no
// fused operation: the scalar rule's bits). That is 0x47000000 plus the 8-bit value, so
// shifting it left by 8, 16 or 24 gives the value in its byte with nothing else set.
inline __m128i rastello_unorm8_bits(__m128 x01) {
    return _mm_castps_si128(_mm_add_ps(_mm_mul_ps(x01, _mm_set1_ps(0.99609375f)), _mm_set1_ps(32768.0f)));
}
inline __m128i rastello_unorm8_lanes(__m128 x) {
    return _mm_and_si128(rastello_unorm8_bits(rastello_unorm8_range(x)), _mm_set1_epi32(0xFF));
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
