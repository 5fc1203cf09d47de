// Four- and eight-lane exp2, log2 and pow of the interpreter's EX2, LG2 and POW: polynomials in
// SSE (or AVX2) registers instead of a run-time library call per lane, within the precision GLSL
// asks (exp2: 3 + 2|x| ULP; log2: 3 ULP, or an absolute error under 2^-21 for x in [0.5, 2];
// pow: that of exp2(y * log2(x))). Powers of two are exact both ways: exp2 of an integer
// and log2 of a power of two give exact results. Both widths run one body
// (zirc_interp_math_lanes.h), so each lane's result has the same bits at either width.
#pragma once
#include <emmintrin.h>
#include <stdint.h>

#if defined(__x86_64__) || defined(__i386__)
#define ZIRC_MATH_LANES8 1
#include <immintrin.h>
#else
#define ZIRC_MATH_LANES8 0
#endif

namespace zirc_math {

// The lane operations the bodies are written in, one instruction each.
namespace lanes4 {
using vf = __m128;
using vi = __m128i;
#define ZIRC_LANES_OP inline __attribute__((always_inline))
ZIRC_LANES_OP vf set(float a) { return _mm_set1_ps(a); }
ZIRC_LANES_OP vi seti(int32_t a) { return _mm_set1_epi32(a); }
ZIRC_LANES_OP vf add(vf a, vf b) { return _mm_add_ps(a, b); }
ZIRC_LANES_OP vf sub(vf a, vf b) { return _mm_sub_ps(a, b); }
ZIRC_LANES_OP vf mul(vf a, vf b) { return _mm_mul_ps(a, b); }
ZIRC_LANES_OP vf div(vf a, vf b) { return _mm_div_ps(a, b); }
ZIRC_LANES_OP vf band(vf a, vf b) { return _mm_and_ps(a, b); }
ZIRC_LANES_OP vf bor(vf a, vf b) { return _mm_or_ps(a, b); }
ZIRC_LANES_OP vf bxor(vf a, vf b) { return _mm_xor_ps(a, b); }
ZIRC_LANES_OP vf bandnot(vf a, vf b) { return _mm_andnot_ps(a, b); }  // ~a & b
ZIRC_LANES_OP vf ge(vf a, vf b) { return _mm_cmpge_ps(a, b); }
ZIRC_LANES_OP vf le(vf a, vf b) { return _mm_cmple_ps(a, b); }
ZIRC_LANES_OP vf gt(vf a, vf b) { return _mm_cmpgt_ps(a, b); }
ZIRC_LANES_OP vf lt(vf a, vf b) { return _mm_cmplt_ps(a, b); }
ZIRC_LANES_OP vf eq(vf a, vf b) { return _mm_cmpeq_ps(a, b); }
ZIRC_LANES_OP vf nge(vf a, vf b) { return _mm_cmpnge_ps(a, b); }  // not a >= b: also where unordered
ZIRC_LANES_OP vf unord(vf a, vf b) { return _mm_cmpunord_ps(a, b); }
ZIRC_LANES_OP vi bits(vf a) { return _mm_castps_si128(a); }
ZIRC_LANES_OP vf floats(vi a) { return _mm_castsi128_ps(a); }
ZIRC_LANES_OP vi addi(vi a, vi b) { return _mm_add_epi32(a, b); }
ZIRC_LANES_OP vi subi(vi a, vi b) { return _mm_sub_epi32(a, b); }
ZIRC_LANES_OP vi andi(vi a, vi b) { return _mm_and_si128(a, b); }
ZIRC_LANES_OP vi eqi(vi a, vi b) { return _mm_cmpeq_epi32(a, b); }
template <int N> ZIRC_LANES_OP vi sra(vi a) { return _mm_srai_epi32(a, N); }
template <int N> ZIRC_LANES_OP vi sll(vi a) { return _mm_slli_epi32(a, N); }
ZIRC_LANES_OP vf to_float(vi a) { return _mm_cvtepi32_ps(a); }
ZIRC_LANES_OP vi trunc_int(vf a) { return _mm_cvttps_epi32(a); }
// a * b with a's NaN where both are NaN, the instruction's rule, written as the instruction
// itself: the compiler may swap the operands of a multiplication.
ZIRC_LANES_OP vf mul_keep(vf a, vf b) {
    __asm__("mulps %1, %0" : "+x"(a) : "x"(b));
    return a;
}
// The nearest integer, ties to even, for |a| < 2^22 (anything there for other a): adding and
// taking away 1.5 * 2^23 (the rounding mode is never changed).
ZIRC_LANES_OP vf nearest(vf a) { return sub(add(a, set(12582912.0f)), set(12582912.0f)); }
// a where mask is set, else b.
ZIRC_LANES_OP vf blend(vf mask, vf a, vf b) { return bor(band(mask, a), bandnot(mask, b)); }
#undef ZIRC_LANES_OP
#define ZIRC_LANES_FN inline
#include "pipe/zirc/zirc_interp_math_lanes.h"
#undef ZIRC_LANES_FN
}  // namespace lanes4

#if ZIRC_MATH_LANES8
// The same operations on eight lanes, for code compiled for AVX2 (chosen at run time by the
// processor's features); the comparisons are the four-lane ones' predicates.
namespace lanes8 {
using vf = __m256;
using vi = __m256i;
#define ZIRC_LANES_OP [[gnu::target("avx2"), gnu::always_inline]] inline
ZIRC_LANES_OP vf set(float a) { return _mm256_set1_ps(a); }
ZIRC_LANES_OP vi seti(int32_t a) { return _mm256_set1_epi32(a); }
ZIRC_LANES_OP vf add(vf a, vf b) { return _mm256_add_ps(a, b); }
ZIRC_LANES_OP vf sub(vf a, vf b) { return _mm256_sub_ps(a, b); }
ZIRC_LANES_OP vf mul(vf a, vf b) { return _mm256_mul_ps(a, b); }
ZIRC_LANES_OP vf div(vf a, vf b) { return _mm256_div_ps(a, b); }
ZIRC_LANES_OP vf band(vf a, vf b) { return _mm256_and_ps(a, b); }
ZIRC_LANES_OP vf bor(vf a, vf b) { return _mm256_or_ps(a, b); }
ZIRC_LANES_OP vf bxor(vf a, vf b) { return _mm256_xor_ps(a, b); }
ZIRC_LANES_OP vf bandnot(vf a, vf b) { return _mm256_andnot_ps(a, b); }
ZIRC_LANES_OP vf ge(vf a, vf b) { return _mm256_cmp_ps(a, b, _CMP_GE_OS); }
ZIRC_LANES_OP vf le(vf a, vf b) { return _mm256_cmp_ps(a, b, _CMP_LE_OS); }
ZIRC_LANES_OP vf gt(vf a, vf b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
ZIRC_LANES_OP vf lt(vf a, vf b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
ZIRC_LANES_OP vf eq(vf a, vf b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
ZIRC_LANES_OP vf nge(vf a, vf b) { return _mm256_cmp_ps(a, b, _CMP_NGE_US); }
ZIRC_LANES_OP vf unord(vf a, vf b) { return _mm256_cmp_ps(a, b, _CMP_UNORD_Q); }
ZIRC_LANES_OP vi bits(vf a) { return _mm256_castps_si256(a); }
ZIRC_LANES_OP vf floats(vi a) { return _mm256_castsi256_ps(a); }
ZIRC_LANES_OP vi addi(vi a, vi b) { return _mm256_add_epi32(a, b); }
ZIRC_LANES_OP vi subi(vi a, vi b) { return _mm256_sub_epi32(a, b); }
ZIRC_LANES_OP vi andi(vi a, vi b) { return _mm256_and_si256(a, b); }
ZIRC_LANES_OP vi eqi(vi a, vi b) { return _mm256_cmpeq_epi32(a, b); }
template <int N> ZIRC_LANES_OP vi sra(vi a) { return _mm256_srai_epi32(a, N); }
template <int N> ZIRC_LANES_OP vi sll(vi a) { return _mm256_slli_epi32(a, N); }
ZIRC_LANES_OP vf to_float(vi a) { return _mm256_cvtepi32_ps(a); }
ZIRC_LANES_OP vi trunc_int(vf a) { return _mm256_cvttps_epi32(a); }
ZIRC_LANES_OP vf mul_keep(vf a, vf b) {
    vf r;
    __asm__("vmulps %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    return r;
}
// One instruction each: the nearest integer, ties to even (the four lanes' value where
// |a| < 2^22, in the rounding mode that is kept), and the choice by mask.
ZIRC_LANES_OP vf nearest(vf a) { return _mm256_round_ps(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
ZIRC_LANES_OP vf blend(vf mask, vf a, vf b) { return _mm256_blendv_ps(b, a, mask); }
#undef ZIRC_LANES_OP
#define ZIRC_LANES_FN [[gnu::target("avx2"), gnu::always_inline]] inline
#include "pipe/zirc/zirc_interp_math_lanes.h"
#undef ZIRC_LANES_FN
}  // namespace lanes8
#endif

inline __m128 exp2_ps(__m128 x) { return lanes4::exp2(x); }
inline __m128 log2_ps(__m128 x) { return lanes4::log2(x); }
inline __m128 pow_ps(__m128 a, __m128 b) { return lanes4::pow(a, b); }
#if ZIRC_MATH_LANES8
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 exp2_ps256(__m256 x) { return lanes8::exp2(x); }
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 log2_ps256(__m256 x) { return lanes8::log2(x); }
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 pow_ps256(__m256 a, __m256 b) { return lanes8::pow(a, b); }
#endif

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
