// Four-lane exp2, log2 and pow of the interpreter's EX2, LG2 and POW: polynomials in SSE
// registers instead of a run-time library call per lane, within the precision GLSL asks
// (exp2: 3 + 2|x| ULP; log2: 3 ULP, or an absolute error under 2^-21 for x in [0.5, 2];
// pow: that of exp2(y * log2(x))). Powers of two are exact both ways: exp2 of an integer
// and log2 of a power of two give exact results.
#pragma once
#include <emmintrin.h>
#include <stdint.h>

namespace zirc_math {

// 2^x: x = k + f with k the nearest integer and |f| <= 1/2; 2^f from its Taylor polynomial of
// degree 7 (ln 2^n / n!, truncation under 1e-8 relative), then scaled by 2^k in two steps so
// that results of 2^-149 to 2^128 need no special case. The polynomial is exactly 1 at f = 0.
// Lanes below -160 give 0, above 129 infinity (what those bounds give), NaN gives NaN.
inline __m128 exp2_ps(__m128 x) {
    // k by adding and taking away 1.5 * 2^23: for |x| < 2^22 the sum lies where the float step is
    // 1, so it is rounded to an integer, nearest and ties to even (the rounding mode is never
    // changed), and its low bits hold k. Two additions instead of a conversion each way.
    const __m128 magic = _mm_set1_ps(12582912.0f);
    const __m128 biased = _mm_add_ps(x, magic);
    const __m128 f = _mm_sub_ps(x, _mm_sub_ps(biased, magic));
    const __m128i k = _mm_sub_epi32(_mm_castps_si128(biased), _mm_castps_si128(magic));
    // p = 1 + f * s(f), s of degree 6 evaluated in pairs of terms (Estrin's scheme): four
    // dependent steps after f^2 instead of seven, which is what a single quad waits for; the
    // last two roundings are Horner's. At f = 0 the product is 0 and p is 1.
    const __m128 f2 = _mm_mul_ps(f, f), f4 = _mm_mul_ps(f2, f2);
    const __m128 q0 = _mm_add_ps(_mm_set1_ps(6.9314718055994531e-01f), _mm_mul_ps(_mm_set1_ps(2.4022650695910071e-01f), f));
    const __m128 q1 = _mm_add_ps(_mm_set1_ps(5.5504108664821580e-02f), _mm_mul_ps(_mm_set1_ps(9.6181291076284772e-03f), f));
    const __m128 q2 = _mm_add_ps(_mm_set1_ps(1.3333558146428443e-03f), _mm_mul_ps(_mm_set1_ps(1.5403530393381606e-04f), f));
    const __m128 r0 = _mm_add_ps(q0, _mm_mul_ps(f2, q1));
    const __m128 r1 = _mm_add_ps(q2, _mm_mul_ps(f2, _mm_set1_ps(1.5252733804059841e-05f)));
    const __m128 sum = _mm_add_ps(r0, _mm_mul_ps(f4, r1));
    const __m128 p = _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(f, sum));
    // k in [-160, 129] splits into halves in [-80, 65], each a normal power of two.
    const __m128i k1 = _mm_srai_epi32(k, 1), k2 = _mm_sub_epi32(k, k1);
    const __m128i bias = _mm_set1_epi32(127);
    const __m128 s1 = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(k1, bias), 23));
    const __m128 s2 = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(k2, bias), 23));
    const __m128 r = _mm_mul_ps(_mm_mul_ps(p, s1), s2);
    // The lanes outside [-160, 129] take their results from masks formed beside the polynomial,
    // so the result waits for one AND and one OR.
    const __m128 inside = _mm_and_ps(_mm_cmpge_ps(x, _mm_set1_ps(-160.0f)), _mm_cmple_ps(x, _mm_set1_ps(129.0f)));
    const __m128 above = _mm_and_ps(_mm_cmpgt_ps(x, _mm_set1_ps(129.0f)), _mm_set1_ps(__builtin_inff()));
    const __m128 outside = _mm_or_ps(above, _mm_and_ps(_mm_cmpunord_ps(x, x), x));
    return _mm_or_ps(_mm_and_ps(inside, r), outside);
}

// log2 x: x = 2^e * m with m in [sqrt(1/2), sqrt(2)); log2 m = 2/ln 2 * atanh(t) with
// t = (m - 1) / (m + 1), |t| < 0.172, from its series to t^9 (truncation under 1e-9). m - 1 is
// exact, and t = 0 at m = 1. Subnormal x is scaled by 2^23 first. 0 gives -infinity, a
// negative x or NaN gives NaN, +infinity gives +infinity.
inline __m128 log2_ps(__m128 x) {
    const __m128 tiny = _mm_cmplt_ps(x, _mm_set1_ps(1.17549435e-38f));
    const __m128 xs = _mm_or_ps(_mm_andnot_ps(tiny, x), _mm_and_ps(tiny, _mm_mul_ps(x, _mm_set1_ps(8388608.0f))));
    // e and m from the bits less those of the float above sqrt(1/2): the exponent field gives up
    // one exactly where the mantissa lies at or below that of sqrt(2)'s float 0x3FB504F3, and
    // adding them back to the mantissa field gives m in [1, sqrt(2)] there and m / 2 above it.
    // Integer steps in place of a comparison and a choice of the halved m.
    const __m128i above_half_root = _mm_set1_epi32(0x3F3504F4);
    const __m128i ix = _mm_sub_epi32(_mm_castps_si128(xs), above_half_root);  // used where x is positive
    const __m128 m = _mm_castsi128_ps(_mm_add_epi32(_mm_and_si128(ix, _mm_set1_epi32(0x007FFFFF)), above_half_root));
    const __m128i e = _mm_sub_epi32(_mm_srai_epi32(ix, 23), _mm_and_si128(_mm_castps_si128(tiny), _mm_set1_epi32(23)));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 t = _mm_div_ps(_mm_sub_ps(m, one), _mm_add_ps(m, one));
    const __m128 t2 = _mm_mul_ps(t, t);
    // 2 / (n ln 2) for n = 1, 3, 5, 7, 9, the terms taken in pairs as in exp2_ps.
    const __m128 t4 = _mm_mul_ps(t2, t2);
    const __m128 lo = _mm_add_ps(_mm_set1_ps(2.8853900817779268e+00f), _mm_mul_ps(_mm_set1_ps(9.6179669392597570e-01f), t2));
    const __m128 hi = _mm_add_ps(_mm_set1_ps(5.7707801635558530e-01f), _mm_mul_ps(_mm_set1_ps(4.1219858311113244e-01f), t2));
    const __m128 top = _mm_add_ps(hi, _mm_mul_ps(t4, _mm_set1_ps(3.2059889797532520e-01f)));
    const __m128 p = _mm_add_ps(lo, _mm_mul_ps(t4, top));
    const __m128 r = _mm_add_ps(_mm_cvtepi32_ps(e), _mm_mul_ps(p, t));
    // The lanes the bits above do not cover: 0, negative, infinity and NaN, their results put
    // together beside the polynomial so that the result waits for one AND NOT and one OR.
    const __m128 zero = _mm_cmpeq_ps(x, _mm_setzero_ps());
    const __m128 inf = _mm_cmpeq_ps(x, _mm_set1_ps(__builtin_inff()));
    const __m128 bad = _mm_cmpnge_ps(x, _mm_setzero_ps());  // negative or NaN
    const __m128 special = _mm_or_ps(_mm_or_ps(_mm_and_ps(zero, _mm_set1_ps(-__builtin_inff())), _mm_and_ps(inf, x)),
                                     _mm_and_ps(bad, _mm_set1_ps(__builtin_nanf(""))));
    return _mm_or_ps(_mm_andnot_ps(_mm_or_ps(_mm_or_ps(zero, inf), bad), r), special);
}

// a^b as exp2(b * log2 |a|), with the cases where that product is not the answer: b = 0 or
// a = 1 give 1 (also for NaN or infinite partners); a negative a gives the signed power
// for an integer b and NaN otherwise.
inline __m128 pow_ps(__m128 a, __m128 b) {
    const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN));
    const __m128 r = exp2_ps(_mm_mul_ps(b, log2_ps(_mm_andnot_ps(sign, a))));
    const __m128 babs = _mm_andnot_ps(sign, b);
    const __m128i bi = _mm_cvttps_epi32(b);
    const __m128 integer = _mm_or_ps(_mm_cmpge_ps(babs, _mm_set1_ps(8388608.0f)), _mm_cmpeq_ps(_mm_cvtepi32_ps(bi), b));
    const __m128 odd = _mm_and_ps(_mm_cmplt_ps(babs, _mm_set1_ps(16777216.0f)),
                                  _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(bi, _mm_set1_epi32(1)), _mm_set1_epi32(1))));
    const __m128 negative = _mm_cmplt_ps(a, _mm_setzero_ps());
    const __m128 flip = _mm_and_ps(_mm_and_ps(negative, odd), sign);
    // b = 0 or a = 1 give 1 before a NaN for a negative a and a fractional b: both results and
    // their lanes are put together beside r, which then waits for an XOR, an AND NOT and an OR.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 unit = _mm_or_ps(_mm_cmpeq_ps(b, _mm_setzero_ps()), _mm_cmpeq_ps(a, one));
    const __m128 nan = _mm_andnot_ps(unit, _mm_andnot_ps(integer, negative));
    const __m128 special = _mm_or_ps(_mm_and_ps(unit, one), _mm_and_ps(nan, _mm_set1_ps(__builtin_nanf(""))));
    return _mm_or_ps(_mm_andnot_ps(_mm_or_ps(unit, nan), _mm_xor_ps(r, flip)), special);
}

// Rounding to integers on four lanes, exact and without the run-time library: values of 2^23
// and more (and infinities and NaN) are integers already and come back as they are; below,
// adding and taking away 2^23 rounds the magnitude to the nearest integer, ties to even (the
// rounding mode is never changed), and the sign is put back, so -0.25 gives -0.
inline __m128 copy_sign_ps(__m128 magnitude, __m128 sign_of) {
    const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN));
    return _mm_or_ps(_mm_andnot_ps(sign, magnitude), _mm_and_ps(sign, sign_of));
}
inline __m128 round_even_ps(__m128 a) {
    const __m128 two23 = _mm_set1_ps(8388608.0f);
    const __m128 mag = _mm_andnot_ps(_mm_castsi128_ps(_mm_set1_epi32(INT32_MIN)), a);
    const __m128 small = _mm_cmplt_ps(mag, two23);  // false for NaN
    const __m128 r = copy_sign_ps(_mm_sub_ps(_mm_add_ps(mag, two23), two23), a);
    return _mm_or_ps(_mm_and_ps(small, r), _mm_andnot_ps(small, a));
}
// floor and ceil: the nearest integer, one step down (up) where it lies above (below) a. The
// result has a's sign, as IEEE floor and ceil give it: ceil(-0.5) is -0, floor(0.5) is +0.
inline __m128 floor_ps(__m128 a) {
    const __m128 r = round_even_ps(a);
    const __m128 step = _mm_and_ps(_mm_cmpgt_ps(r, a), _mm_set1_ps(1.0f));
    return copy_sign_ps(_mm_sub_ps(r, step), a);
}
inline __m128 ceil_ps(__m128 a) {
    const __m128 r = round_even_ps(a);
    const __m128 step = _mm_and_ps(_mm_cmplt_ps(r, a), _mm_set1_ps(1.0f));
    return copy_sign_ps(_mm_add_ps(r, step), a);
}

}  // namespace zirc_math
