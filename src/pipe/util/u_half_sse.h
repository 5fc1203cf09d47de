// Half floats decoded four at a time with SSE2, for the paths that read half-float storage in
// bulk (texture sampling, mipmap generation).
#pragma once
#include <emmintrin.h>

// The halves in the low 16 bits of each 32-bit lane, decoded exactly as util_half_decode does:
// the magnitude's bits moved into a float's and scaled by 2^112, infinities and NaNs given the
// float's top exponent. Denormal halves are their fraction times 2^-24 instead, which reads no
// denormal float, so the value is exact also where denormal inputs are read as zero (shading).
inline __m128 util_half_decode_lanes(__m128i h) {
    const __m128i m = _mm_and_si128(h, _mm_set1_epi32(0x7FFF));
    const __m128 normal = _mm_mul_ps(_mm_castsi128_ps(_mm_slli_epi32(m, 13)), _mm_castsi128_ps(_mm_set1_epi32(0x77800000)));
    const __m128 denormal = _mm_mul_ps(_mm_cvtepi32_ps(m), _mm_set1_ps(0x1p-24f));
    const __m128 is_denormal = _mm_castsi128_ps(_mm_cmplt_epi32(m, _mm_set1_epi32(0x400)));
    const __m128 f = _mm_or_ps(_mm_and_ps(is_denormal, denormal), _mm_andnot_ps(is_denormal, normal));
    const __m128 inf = _mm_and_ps(_mm_cmpge_ps(f, _mm_set1_ps(65536.0f)), _mm_castsi128_ps(_mm_set1_epi32(0x7F800000)));
    const __m128i sign = _mm_slli_epi32(_mm_and_si128(h, _mm_set1_epi32(0x8000)), 16);
    return _mm_or_ps(_mm_or_ps(f, inf), _mm_castsi128_ps(sign));
}
