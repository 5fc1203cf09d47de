// Four- and eight-lane exp2, log2, pow, sin, cos, tan, asin, acos, atan and atan(y, x) of the
// interpreter's EX2, LG2, POW, SIN, COS, SCS, TAN, ASIN, ACOS, ATAN and ATAN2: polynomials in SSE (or
// AVX2) registers instead of a run-time library call per lane, within the precision GLSL asks
// (exp2: 3 + 2|x| ULP; log2: 3 ULP, or an absolute error under 2^-21 for x in [0.5, 2]; pow: that
// of exp2(y * log2(x))); the trigonometric functions, whose precision GLSL leaves open, within a
// few units in the last place of the float result at every finite argument (the tests state the
// bounds), as the run-time library's. Powers of two are
// exact both ways: exp2 of an integer and log2 of a power of two give exact results. Both
// widths run one body (zirc_interp_math_lanes.h), so each lane's result has the same bits at
// either width.
#pragma once
#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#define ZIRC_MATH_LANES8 1
#include <immintrin.h>
#else
#define ZIRC_MATH_LANES8 0
#endif

namespace zirc_math {

// The reduction of sin and cos for arguments of 1.5e6 and more (and infinities): x = k pi/2 + r
// with |r| <= pi/4, from 128 bits of 2/pi taken where x's exponent puts them (the bits that give
// whole multiples of 4 dropped), so the remainder is right to far more bits than a float holds
// at every float. Gives r, and k's low two bits in *quadrant; an infinity gives NaN. Called
// lane by lane, only for the lanes that need it.
[[gnu::always_inline]] inline float reduce_half_pi_wide(float x, int32_t *quadrant) {
    // 2/pi, 32 bits a word: word 0 holds the first 32 bits after the binary point.
    static constexpr uint32_t two_over_pi[10] = {0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599,
                                                 0x3C439041, 0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0};
    uint32_t b;
    memcpy(&b, &x, 4);
    const int32_t biased = static_cast<int32_t>((b >> 23) & 0xFFu);
    *quadrant = 0;
    if (biased == 0xFF) return __builtin_nanf("");
    // |x| = m * 2^s with m an integer of 24 bits; |x| >= 2^20 gives s >= -3. Bit i after the
    // binary point of 2/pi (i from 1) weighs 2^(s - i) in m * 2^s * 2/pi: those with i <= s - 2
    // give multiples of 4 and are left out, so the 128 bits from bit s - 1 on are taken (the
    // bits before bit 1 being 0), and m times them, modulo 2^128, is |x| * 2/pi modulo 4 in
    // units of 2^-126.
    const uint32_t m = (b & 0x7FFFFFu) | 0x800000u;
    const int32_t s = biased - 150;
    const int32_t first = s - 2;  // bit s - 1 counted from 0
    const int32_t word = first >= 0 ? first / 32 : -1;
    const uint32_t shift = static_cast<uint32_t>(first - word * 32);
    auto at = [&](int32_t w) -> unsigned __int128 { return w >= 0 && w < 10 ? two_over_pi[w] : 0u; };
    unsigned __int128 bits = (at(word) << 96) | (at(word + 1) << 64) | (at(word + 2) << 32) | at(word + 3);
    if (shift != 0) bits = (bits << shift) | (at(word + 4) >> (32 - shift));
    const unsigned __int128 product = bits * m;
    // The top two bits are the quadrant, the next 64 the fraction; a fraction of one half or
    // more counts from the next quadrant down, so |fraction| <= 1/2.
    int32_t q = static_cast<int32_t>(static_cast<uint64_t>(product >> 126));
    const uint64_t fraction = static_cast<uint64_t>(product >> 62);
    if (fraction >> 63) q += 1;
    const double r = static_cast<double>(static_cast<int64_t>(fraction)) * 0x1p-64 * 1.5707963267948966;
    const bool negative = (b >> 31) != 0;
    *quadrant = (negative ? -q : q) & 3;
    return static_cast<float>(negative ? -r : r);
}

// pi/2 in two parts for the double-precision reductions: the first of 33 bits, so that k times
// it is exact for k < 2^20, and the rest.
constexpr double half_pi_high = 1.57079632673412561417e+00;
constexpr double half_pi_low = 6.07710050650619224932e-11;
// For the lanes whose k is 1 (|x| in [pi/4, 3pi/4)): pi/2 as a float and what the double parts
// hold beyond it, rounded to a float. |x| - half_pi_float is exact (the two lie within a factor
// of two), and taking half_pi_rest from it rounds once to the float that the general
// reduction's two double subtractions and conversion give: the same at every float of the
// range (the test tables run all of them).
constexpr float half_pi_float = static_cast<float>(half_pi_high);
constexpr float half_pi_rest =
    static_cast<float>(static_cast<double>(static_cast<float>(half_pi_high - static_cast<double>(half_pi_float))) + half_pi_low);

// r and the quadrant of the lanes of x whose bits of mask are set (a lane count of N), by
// reduce_half_pi_wide, in place.
template <int N> [[gnu::always_inline]] inline void reduce_half_pi_lanes(const float *x, float *r, int32_t *quadrant, uint32_t mask) {
    for (int l = 0; l < N; ++l)
        if (mask & (1u << l)) r[l] = reduce_half_pi_wide(x[l], &quadrant[l]);
}

// The lane operations the bodies are written in, one instruction each, as rows: the operation,
// the intrinsic's name after its width's prefix (_mm_ or _mm256_) and, for the comparisons,
// the eight-lane predicate that is the four-lane intrinsic's.
#define ZIRC_LANES_FLOAT_OPS(X) \
    X(add, add_ps) X(sub, sub_ps) X(mul, mul_ps) X(div, div_ps) X(band, and_ps) X(bor, or_ps) X(bxor, xor_ps) \
    X(bandnot, andnot_ps) /* ~a & b */
#define ZIRC_LANES_INT_OPS(X) X(addi, add_epi32) X(subi, sub_epi32) X(eqi, cmpeq_epi32)
#define ZIRC_LANES_COMPARISONS(X) \
    X(ge, cmpge_ps, _CMP_GE_OS) X(le, cmple_ps, _CMP_LE_OS) X(gt, cmpgt_ps, _CMP_GT_OS) X(lt, cmplt_ps, _CMP_LT_OS) \
    X(eq, cmpeq_ps, _CMP_EQ_OQ) X(nge, cmpnge_ps, _CMP_NGE_US) /* not a >= b: also where unordered */ \
    X(unord, cmpunord_ps, _CMP_UNORD_Q)
// The operations of both widths, for a width's vf and vi: intrinsics named after the prefix
// (ZIRC_LANES_PASTE), comparisons by the width's ZIRC_LANES_COMPARE, and the bit operations of
// the compiler's vector types.
#define ZIRC_LANES_FLOAT_OP(name, op) \
    ZIRC_LANES_OP vf name(vf a, vf b) { return ZIRC_LANES_PASTE(op)(a, b); }
#define ZIRC_LANES_INT_OP(name, op) \
    ZIRC_LANES_OP vi name(vi a, vi b) { return ZIRC_LANES_PASTE(op)(a, b); }
#define ZIRC_LANES_SHARED                                                                        \
    ZIRC_LANES_OP vf set(float a) { return ZIRC_LANES_PASTE(set1_ps)(a); }                       \
    ZIRC_LANES_OP vi seti(int32_t a) { return ZIRC_LANES_PASTE(set1_epi32)(a); }                 \
    ZIRC_LANES_FLOAT_OPS(ZIRC_LANES_FLOAT_OP)                                                    \
    ZIRC_LANES_INT_OPS(ZIRC_LANES_INT_OP)                                                        \
    template <int N> ZIRC_LANES_OP vi sra(vi a) { return ZIRC_LANES_PASTE(srai_epi32)(a, N); }   \
    template <int N> ZIRC_LANES_OP vi sll(vi a) { return ZIRC_LANES_PASTE(slli_epi32)(a, N); }   \
    ZIRC_LANES_OP vf to_float(vi a) { return ZIRC_LANES_PASTE(cvtepi32_ps)(a); }                 \
    ZIRC_LANES_OP vf root(vf a) { return ZIRC_LANES_PASTE(sqrt_ps)(a); }                         \
    ZIRC_LANES_OP vi trunc_int(vf a) { return ZIRC_LANES_PASTE(cvttps_epi32)(a); }               \
    ZIRC_LANES_COMPARISONS(ZIRC_LANES_COMPARISON)                                                \
    ZIRC_LANES_OP vi andi(vi a, vi b) { return a & b; }                                          \
    ZIRC_LANES_OP vi bori(vi a, vi b) { return a | b; }                                          \
    ZIRC_LANES_OP vi bits(vf a) { return (vi)a; }                                                \
    ZIRC_LANES_OP vf floats(vi a) { return (vf)a; }
#define ZIRC_LANES_COMPARISON(name, op, predicate) \
    ZIRC_LANES_OP vf name(vf a, vf b) { return ZIRC_LANES_COMPARE(op, predicate); }

namespace lanes4 {
using vf = __m128;
using vi = __m128i;
#define ZIRC_LANES_OP inline __attribute__((always_inline))
#define ZIRC_LANES_PASTE(op) _mm_##op
#define ZIRC_LANES_COMPARE(op, predicate) _mm_##op(a, b)
ZIRC_LANES_SHARED
// a * b and a + b with a's NaN where both are NaN, the instruction's rule, written as the
// instruction itself: the compiler may swap the operands of a multiplication or an addition.
ZIRC_LANES_OP vf mul_keep(vf a, vf b) {
    __asm__("mulps %1, %0" : "+x"(a) : "x"(b));
    return a;
}
ZIRC_LANES_OP vf add_keep(vf a, vf b) {
    __asm__("addps %1, %0" : "+x"(a) : "x"(b));
    return a;
}
// The nearest integer, ties to even, for |a| < 2^22 (anything there for other a): adding and
// taking away 1.5 * 2^23 (the rounding mode is never changed).
ZIRC_LANES_OP vf nearest(vf a) { return sub(add(a, set(12582912.0f)), set(12582912.0f)); }
// a where mask is set, else b; the forms for b zero where mask is set (blend_into) and for a
// zero where it is not (blend_over) take two instructions instead of three.
ZIRC_LANES_OP vf blend(vf mask, vf a, vf b) { return bor(band(mask, a), bandnot(mask, b)); }
ZIRC_LANES_OP vf blend_into(vf mask, vf a, vf b) { return bor(band(mask, a), b); }
ZIRC_LANES_OP vf blend_over(vf mask, vf a, vf b) { return bor(a, bandnot(mask, b)); }
ZIRC_LANES_OP uint32_t lane_mask(vf a) { return static_cast<uint32_t>(_mm_movemask_ps(a)); }
// Lanes to and from memory of any alignment (the values stay in registers: no aligned stack slot).
ZIRC_LANES_OP void store(float *p, vf a) { _mm_storeu_ps(p, a); }
ZIRC_LANES_OP vf load(const float *p) { return _mm_loadu_ps(p); }
ZIRC_LANES_OP void storei(int32_t *p, vi a) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), a); }
ZIRC_LANES_OP vi loadi(const int32_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
// x = k pi/2 + r for |x| < 1.5e6 in double: k the nearest integer to x 2/pi (ties to even, by
// adding and taking away 1.5 * 2^52), k pi/2 taken away in two parts, the first of 33 bits so
// that k times it is exact for k < 2^20. Gives r as a float and k (any value for other x).
ZIRC_LANES_OP __m128d reduce_half(__m128d x, __m128i *k) {
    const __m128d magic = _mm_set1_pd(6755399441055744.0);
    const __m128d n = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(0.63661977236758134)), magic), magic);
    *k = _mm_cvttpd_epi32(n);
    const __m128d r = _mm_sub_pd(x, _mm_mul_pd(n, _mm_set1_pd(half_pi_high)));
    return _mm_sub_pd(r, _mm_mul_pd(n, _mm_set1_pd(half_pi_low)));
}
ZIRC_LANES_OP vf reduce_half_pi(vf x, vi *k) {
    __m128i k_low, k_high;
    const __m128 r_low = _mm_cvtpd_ps(reduce_half(_mm_cvtps_pd(x), &k_low));
    const __m128 r_high = _mm_cvtpd_ps(reduce_half(_mm_cvtps_pd(_mm_movehl_ps(x, x)), &k_high));
    *k = _mm_unpacklo_epi64(k_low, k_high);
    return _mm_movelh_ps(r_low, r_high);
}
#undef ZIRC_LANES_COMPARE
#undef ZIRC_LANES_PASTE
#undef ZIRC_LANES_OP
// Always inlined: an out-of-line copy in the Windows build would be of the other calling
// convention than the handlers calling it.
#define ZIRC_LANES_FN inline __attribute__((always_inline))
#include "pipe/zirc/zirc_interp_math_lanes.h"
#undef ZIRC_LANES_FN
}  // namespace lanes4

#if ZIRC_MATH_LANES8
// The same operations on eight lanes, for code compiled for AVX2 (chosen at run time by the
// processor's features).
namespace lanes8 {
using vf = __m256;
using vi = __m256i;
#define ZIRC_LANES_OP [[gnu::target("avx2"), gnu::always_inline]] inline
#define ZIRC_LANES_PASTE(op) _mm256_##op
#define ZIRC_LANES_COMPARE(op, predicate) _mm256_cmp_ps(a, b, predicate)
ZIRC_LANES_SHARED
ZIRC_LANES_OP vf mul_keep(vf a, vf b) {
    vf r;
    __asm__("vmulps %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    return r;
}
ZIRC_LANES_OP vf add_keep(vf a, vf b) {
    vf r;
    __asm__("vaddps %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    return r;
}
// One instruction each: the nearest integer, ties to even (the four lanes' value where
// |a| < 2^22, in the rounding mode that is kept), and the choice by mask.
ZIRC_LANES_OP vf nearest(vf a) { return _mm256_round_ps(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
ZIRC_LANES_OP vf blend(vf mask, vf a, vf b) { return _mm256_blendv_ps(b, a, mask); }
ZIRC_LANES_OP vf blend_into(vf mask, vf a, vf b) { return blend(mask, a, b); }
ZIRC_LANES_OP vf blend_over(vf mask, vf a, vf b) { return blend(mask, a, b); }
ZIRC_LANES_OP uint32_t lane_mask(vf a) { return static_cast<uint32_t>(_mm256_movemask_ps(a)); }
ZIRC_LANES_OP void store(float *p, vf a) { _mm256_storeu_ps(p, a); }
ZIRC_LANES_OP vf load(const float *p) { return _mm256_loadu_ps(p); }
ZIRC_LANES_OP void storei(int32_t *p, vi a) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), a); }
ZIRC_LANES_OP vi loadi(const int32_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
// The four-lane reduction on four lanes of doubles (the nearest integer by one instruction:
// the same value as the four lanes' two additions).
ZIRC_LANES_OP __m256d reduce_half(__m256d x, __m128i *k) {
    const __m256d n = _mm256_round_pd(_mm256_mul_pd(x, _mm256_set1_pd(0.63661977236758134)),
                                      _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    *k = _mm256_cvttpd_epi32(n);
    const __m256d r = _mm256_sub_pd(x, _mm256_mul_pd(n, _mm256_set1_pd(half_pi_high)));
    return _mm256_sub_pd(r, _mm256_mul_pd(n, _mm256_set1_pd(half_pi_low)));
}
ZIRC_LANES_OP vf reduce_half_pi(vf x, vi *k) {
    __m128i k_low, k_high;
    const __m128 r_low = _mm256_cvtpd_ps(reduce_half(_mm256_cvtps_pd(_mm256_castps256_ps128(x)), &k_low));
    const __m128 r_high = _mm256_cvtpd_ps(reduce_half(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)), &k_high));
    *k = _mm256_set_m128i(k_high, k_low);
    return _mm256_set_m128(r_high, r_low);
}
#undef ZIRC_LANES_COMPARE
#undef ZIRC_LANES_PASTE
#undef ZIRC_LANES_OP
#define ZIRC_LANES_FN [[gnu::target("avx2"), gnu::always_inline]] inline
#include "pipe/zirc/zirc_interp_math_lanes.h"
#undef ZIRC_LANES_FN
}  // namespace lanes8

// Sixteen lanes (four quads) as two eight-lane halves, every operation done on both: one
// stream of instructions with the two halves' steps side by side, so that the out-of-order
// core overlaps their dependent chains where two calls of the eight-lane body would wait for
// each in turn. Each lane's bits are the eight lanes' (and the four lanes'); a choice the
// bodies make from every lane's mask is made from the sixteen.
namespace lanes16 {
struct vf {
    __m256 lo, hi;
};
struct vi {
    __m256i lo, hi;
};
#define ZIRC_LANES_OP [[gnu::target("avx2"), gnu::always_inline]] inline
#define ZIRC_LANES16_UNARY(type, name, from)                                          \
    ZIRC_LANES_OP type name(from a) { return {lanes8::name(a.lo), lanes8::name(a.hi)}; }
#define ZIRC_LANES16_BINARY(type, name, from)                                                          \
    ZIRC_LANES_OP type name(from a, from b) { return {lanes8::name(a.lo, b.lo), lanes8::name(a.hi, b.hi)}; }
#define ZIRC_LANES16_FLOAT_OP(name, op) ZIRC_LANES16_BINARY(vf, name, vf)
#define ZIRC_LANES16_INT_OP(name, op) ZIRC_LANES16_BINARY(vi, name, vi)
#define ZIRC_LANES16_COMPARISON(name, op, predicate) ZIRC_LANES16_BINARY(vf, name, vf)
ZIRC_LANES_FLOAT_OPS(ZIRC_LANES16_FLOAT_OP)
ZIRC_LANES_INT_OPS(ZIRC_LANES16_INT_OP)
ZIRC_LANES_COMPARISONS(ZIRC_LANES16_COMPARISON)
ZIRC_LANES16_BINARY(vi, andi, vi)
ZIRC_LANES16_BINARY(vi, bori, vi)
ZIRC_LANES16_BINARY(vf, mul_keep, vf)
ZIRC_LANES16_BINARY(vf, add_keep, vf)
ZIRC_LANES16_UNARY(vf, to_float, vi)
ZIRC_LANES16_UNARY(vf, root, vf)
ZIRC_LANES16_UNARY(vi, trunc_int, vf)
ZIRC_LANES16_UNARY(vi, bits, vf)
ZIRC_LANES16_UNARY(vf, floats, vi)
ZIRC_LANES16_UNARY(vf, nearest, vf)
ZIRC_LANES_OP vf set(float a) { return {lanes8::set(a), lanes8::set(a)}; }
ZIRC_LANES_OP vi seti(int32_t a) { return {lanes8::seti(a), lanes8::seti(a)}; }
template <int N> ZIRC_LANES_OP vi sra(vi a) { return {lanes8::sra<N>(a.lo), lanes8::sra<N>(a.hi)}; }
template <int N> ZIRC_LANES_OP vi sll(vi a) { return {lanes8::sll<N>(a.lo), lanes8::sll<N>(a.hi)}; }
ZIRC_LANES_OP vf blend(vf mask, vf a, vf b) { return {lanes8::blend(mask.lo, a.lo, b.lo), lanes8::blend(mask.hi, a.hi, b.hi)}; }
ZIRC_LANES_OP vf blend_into(vf mask, vf a, vf b) { return blend(mask, a, b); }
ZIRC_LANES_OP vf blend_over(vf mask, vf a, vf b) { return blend(mask, a, b); }
ZIRC_LANES_OP uint32_t lane_mask(vf a) { return lanes8::lane_mask(a.lo) | lanes8::lane_mask(a.hi) << 8; }
ZIRC_LANES_OP void store(float *p, vf a) {
    lanes8::store(p, a.lo);
    lanes8::store(p + 8, a.hi);
}
ZIRC_LANES_OP vf load(const float *p) { return {lanes8::load(p), lanes8::load(p + 8)}; }
ZIRC_LANES_OP void storei(int32_t *p, vi a) {
    lanes8::storei(p, a.lo);
    lanes8::storei(p + 8, a.hi);
}
ZIRC_LANES_OP vi loadi(const int32_t *p) { return {lanes8::loadi(p), lanes8::loadi(p + 8)}; }
ZIRC_LANES_OP vf reduce_half_pi(vf x, vi *k) {
    vf r;
    r.lo = lanes8::reduce_half_pi(x.lo, &k->lo);
    r.hi = lanes8::reduce_half_pi(x.hi, &k->hi);
    return r;
}
#undef ZIRC_LANES16_COMPARISON
#undef ZIRC_LANES16_INT_OP
#undef ZIRC_LANES16_FLOAT_OP
#undef ZIRC_LANES16_BINARY
#undef ZIRC_LANES16_UNARY
#undef ZIRC_LANES_OP
#define ZIRC_LANES_FN [[gnu::target("avx2"), gnu::always_inline]] inline
#include "pipe/zirc/zirc_interp_math_lanes.h"
#undef ZIRC_LANES_FN
}  // namespace lanes16
#endif
#undef ZIRC_LANES_SHARED
#undef ZIRC_LANES_COMPARISON
#undef ZIRC_LANES_INT_OP
#undef ZIRC_LANES_FLOAT_OP
#undef ZIRC_LANES_COMPARISONS
#undef ZIRC_LANES_INT_OPS
#undef ZIRC_LANES_FLOAT_OPS

[[gnu::always_inline]] inline __m128 exp2_ps(__m128 x) { return lanes4::exp2(x); }
[[gnu::always_inline]] inline __m128 log2_ps(__m128 x) { return lanes4::log2(x); }
[[gnu::always_inline]] inline __m128 pow_ps(__m128 a, __m128 b) { return lanes4::pow(a, b); }
[[gnu::always_inline]] inline __m128 sin_ps(__m128 x) { return lanes4::sin_cos<0>(x); }
[[gnu::always_inline]] inline __m128 cos_ps(__m128 x) { return lanes4::sin_cos<1>(x); }
[[gnu::always_inline]] inline __m128 tan_ps(__m128 x) { return lanes4::tan(x); }
[[gnu::always_inline]] inline __m128 asin_ps(__m128 x) { return lanes4::asin_acos<false>(x); }
[[gnu::always_inline]] inline __m128 acos_ps(__m128 x) { return lanes4::asin_acos<true>(x); }
[[gnu::always_inline]] inline __m128 atan_ps(__m128 x) { return lanes4::atan(x); }
[[gnu::always_inline]] inline __m128 atan2_ps(__m128 y, __m128 x) { return lanes4::atan2(y, x); }
#if ZIRC_MATH_LANES8
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 exp2_ps256(__m256 x) { return lanes8::exp2(x); }
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 log2_ps256(__m256 x) { return lanes8::log2(x); }
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 pow_ps256(__m256 a, __m256 b) { return lanes8::pow(a, b); }
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 sin_ps256(__m256 x) { return lanes8::sin_cos<0>(x); }
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 cos_ps256(__m256 x) { return lanes8::sin_cos<1>(x); }
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 tan_ps256(__m256 x) { return lanes8::tan(x); }
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 asin_ps256(__m256 x) { return lanes8::asin_acos<false>(x); }
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 acos_ps256(__m256 x) { return lanes8::asin_acos<true>(x); }
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 atan_ps256(__m256 x) { return lanes8::atan(x); }
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 atan2_ps256(__m256 y, __m256 x) { return lanes8::atan2(y, x); }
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
