// Half floats decoded four at a time with SSE2, for the paths that read half-float storage in
// bulk (texture sampling, mipmap generation), and encoded four at a time for those that write
// it (colour targets' rows).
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

// Four floats as halves in the low 16 bits of each 32-bit lane, operation for operation as
// util_half_encode (STRICT false) or util_half_encode_ext (STRICT true) encodes each: the
// magnitude's top 12 bits scaled by 2^-112 (the same multiply, so the same result whatever the
// denormal modes), a carry at the rounding bit for ties away from zero, the limit, then
// infinities and NaNs by the input's bits and the sign.
template <bool STRICT>
inline __m128i util_half_encode_lanes(__m128 x) {
    const __m128i bits = _mm_castps_si128(x), top = _mm_set1_epi32(0x7F800000);
    const __m128i sign = _mm_and_si128(_mm_srli_epi32(bits, 16), _mm_set1_epi32(0x8000));
    const __m128i m = _mm_and_si128(bits, _mm_set1_epi32(0x7FFFFFFF));
    const __m128 scaled =
        _mm_mul_ps(_mm_castsi128_ps(_mm_and_si128(m, _mm_set1_epi32(~0xFFF))), _mm_castsi128_ps(_mm_set1_epi32(0x07800000)));
    const __m128i sum = _mm_add_epi32(_mm_castps_si128(scaled), _mm_set1_epi32(0x1000));
    // Every finite sum is below 2^31, so the signed compares order them.
    const __m128i over = _mm_cmpgt_epi32(sum, _mm_set1_epi32(STRICT ? 0x0F800000 : 0x0F7FFFFF));
    const __m128i limit = _mm_set1_epi32(0x0F7FFFFF);
    const __m128i held = _mm_or_si128(_mm_and_si128(over, limit), _mm_andnot_si128(over, sum));
    const __m128i inf = _mm_cmpeq_epi32(m, top), nan = _mm_cmpgt_epi32(m, top);
    __m128i h = _mm_srli_epi32(held, 13);
    h = _mm_or_si128(_mm_andnot_si128(_mm_or_si128(inf, nan), h),
                     _mm_or_si128(_mm_and_si128(inf, _mm_set1_epi32(0x7C00)), _mm_and_si128(nan, _mm_set1_epi32(0x7E00))));
    return _mm_or_si128(h, sign);
}

// The halves of a and b (the low 16 bits of each lane) as eight 16-bit lanes, a's first.
inline __m128i util_half_pack_lanes(__m128i a, __m128i b) {
    // Sign-extended from 16 bits, the signed saturating pack keeps the bits as they are.
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
}
