// The interpreter's four-lane exp2, log2, pow, sin and cos against double-precision references,
// over sweeps of their ranges, at the precision GLSL gives for them (sin and cos: the bound
// stated in zirc_interp_math.h); the eight- and sixteen-lane forms against the four-lane ones,
// bit for bit.
#include "pipe/zirc/zirc_interp_math.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <vector>

#include "pipe/util/u_cpu_detect.h"

namespace {

constexpr float inf = __builtin_inff();

float lane0(__m128 v) { return _mm_cvtss_f32(v); }
float exp2_of(float x) { return lane0(zirc_math::exp2_ps(_mm_set1_ps(x))); }
float log2_of(float x) { return lane0(zirc_math::log2_ps(_mm_set1_ps(x))); }
float pow_of(float a, float b) { return lane0(zirc_math::pow_ps(_mm_set1_ps(a), _mm_set1_ps(b))); }
float sin_of(float x) { return lane0(zirc_math::sin_ps(_mm_set1_ps(x))); }
float cos_of(float x) { return lane0(zirc_math::cos_ps(_mm_set1_ps(x))); }
float tan_of(float x) { return lane0(zirc_math::tan_ps(_mm_set1_ps(x))); }
float asin_of(float x) { return lane0(zirc_math::asin_ps(_mm_set1_ps(x))); }
float acos_of(float x) { return lane0(zirc_math::acos_ps(_mm_set1_ps(x))); }
float atan_of(float x) { return lane0(zirc_math::atan_ps(_mm_set1_ps(x))); }
float atan2_of(float y, float x) { return lane0(zirc_math::atan2_ps(_mm_set1_ps(y), _mm_set1_ps(x))); }

// The size of one unit in the last place of a float of magnitude v (v rounded to float).
double ulp_of(double v) {
    const float f = static_cast<float>(fabs(v));
    return static_cast<double>(nextafterf(f, inf)) - static_cast<double>(f);
}

// Every float from lo up to hi, stepping by a fixed number of representable values.
std::vector<float> sweep(float lo, float hi, uint32_t step) {
    std::vector<float> out;
    for (float x = lo; x <= hi;) {
        out.push_back(x);
        uint32_t b;
        memcpy(&b, &x, 4);
        if (x < 0.0f) {
            if (b - 0x80000000u <= step) {
                x = 0.0f;
                continue;
            }
            b -= step;
        } else {
            b += step;
        }
        memcpy(&x, &b, 4);
    }
    return out;
}

TEST(ZircInterpMath, Exp2WithinGlslUlps) {
    double worst = 0.0;
    for (float x : sweep(-126.0f, 127.9f, 997)) {
        const double ref = exp2(static_cast<double>(x));
        const double err = fabs(static_cast<double>(exp2_of(x)) - ref) / ulp_of(ref);
        const double bound = 3.0 + 2.0 * fabs(static_cast<double>(x));
        ASSERT_LE(err, bound) << "exp2(" << x << ")";
        if (err > worst) worst = err;
    }
    EXPECT_LE(worst, 2.0);  // the polynomial does far better than the bound near 0
}

TEST(ZircInterpMath, Exp2ExactAtIntegersAndEdges) {
    for (int k = -149; k <= 127; ++k) EXPECT_EQ(exp2_of(static_cast<float>(k)), ldexpf(1.0f, k)) << k;
    EXPECT_EQ(exp2_of(128.0f), inf);
    EXPECT_EQ(exp2_of(inf), inf);
    EXPECT_EQ(exp2_of(-inf), 0.0f);
    EXPECT_EQ(exp2_of(-1000.0f), 0.0f);
    EXPECT_TRUE(std::isnan(exp2_of(__builtin_nanf(""))));
    // Four different lanes keep their own values.
    alignas(16) float out[4];
    _mm_store_ps(out, zirc_math::exp2_ps(_mm_setr_ps(3.0f, -1.0f, 0.0f, 10.0f)));
    EXPECT_EQ(out[0], 8.0f);
    EXPECT_EQ(out[1], 0.5f);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(out[3], 1024.0f);
}

// The window exp2 computes in, [-160, 129], and the lanes outside it: 0 below, infinity above
// (also where 2^k alone would not be a float but the result is), the smallest subnormals
// rounded once, and a NaN kept bit for bit (payload and sign), in lanes beside each other.
TEST(ZircInterpMath, Exp2AtTheEdgesOfItsWindow) {
    struct row {
        uint32_t x, expected;
    };
    const auto bits = [](float f) {
        uint32_t b;
        memcpy(&b, &f, 4);
        return b;
    };
    const row rows[] = {
        {bits(-160.0f), 0u},           {bits(-160.5f), 0u},           {bits(-1e30f), 0u},
        {bits(-150.4f), 0u},           {bits(-149.5f), 1u},           {bits(-149.0f), 1u},
        {bits(-126.0f), 0x00800000u},  {bits(128.5f), bits(inf)},     {bits(129.0f), bits(inf)},
        {bits(129.5f), bits(inf)},     {bits(1e30f), bits(inf)},      {0x7FA00001u, 0x7FA00001u},
        {0xFFC00002u, 0xFFC00002u},    {bits(-0.0f), bits(1.0f)},     {bits(2.0f), bits(4.0f)},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        // Each row in lane i % 4 beside three other rows.
        alignas(16) uint32_t in[4], out[4];
        for (size_t l = 0; l < 4; ++l) in[l] = rows[(i + l) % std::size(rows)].x;
        _mm_store_ps(reinterpret_cast<float *>(out), zirc_math::exp2_ps(_mm_load_ps(reinterpret_cast<const float *>(in))));
        for (size_t l = 0; l < 4; ++l)
            EXPECT_EQ(out[l], rows[(i + l) % std::size(rows)].expected) << std::hex << "exp2 of bits " << in[l] << ", lane " << l;
    }
    // Below 2^128 and just under it: finite and within the ULP bound.
    EXPECT_LT(exp2_of(127.99f), inf);
}

TEST(ZircInterpMath, Log2WithinGlslBounds) {
    // [0.5, 2]: absolute error under 2^-21; elsewhere at most 3 ULP.
    for (float x : sweep(0.5f, 2.0f, 61)) {
        const double ref = log2(static_cast<double>(x));
        ASSERT_LT(fabs(static_cast<double>(log2_of(x)) - ref), ldexp(1.0, -21)) << "log2(" << x << ")";
    }
    for (float x : sweep(FLT_TRUE_MIN, FLT_MAX, 4099)) {
        if (x >= 0.5f && x <= 2.0f) continue;
        const double ref = log2(static_cast<double>(x));
        ASSERT_LE(fabs(static_cast<double>(log2_of(x)) - ref) / ulp_of(ref), 3.0) << "log2(" << x << ")";
    }
}

TEST(ZircInterpMath, Log2ExactAtPowersOfTwoAndEdges) {
    for (int k = -149; k <= 127; ++k) EXPECT_EQ(log2_of(ldexpf(1.0f, k)), static_cast<float>(k)) << k;
    EXPECT_EQ(log2_of(0.0f), -inf);
    EXPECT_EQ(log2_of(-0.0f), -inf);
    EXPECT_EQ(log2_of(inf), inf);
    EXPECT_TRUE(std::isnan(log2_of(-1.0f)));
    EXPECT_TRUE(std::isnan(log2_of(-inf)));
    EXPECT_TRUE(std::isnan(log2_of(__builtin_nanf(""))));
}

// pow's error is that of exp2(y * log2(x)) with the errors above: the product carries y times
// log2's error and its own rounding, and exp2 adds its ULPs on top.
TEST(ZircInterpMath, PowWithinInheritedBound) {
    const float bases[] = {1e-3f, 0.01f, 0.1f, 0.3f, 0.5f, 0.77f, 0.999f, 1.001f, 1.5f, 2.0f, 3.3f, 10.0f, 77.0f, 1000.0f};
    for (float a : bases)
        for (float b = -12.0f; b <= 40.0f; b += 0.37f) {
            const double lg = log2(static_cast<double>(a));
            const double z = static_cast<double>(b) * lg;
            if (z < -120.0 || z > 120.0) continue;
            const double lg_err = (a >= 0.5f && a <= 2.0f) ? ldexp(1.0, -21) : 3.0 * ulp_of(lg);
            const double dz = fabs(static_cast<double>(b)) * lg_err + ulp_of(z);
            const double ref = exp2(z);
            const double bound = ref * (expm1(log(2.0) * dz) + (3.0 + 2.0 * fabs(z)) * ldexp(1.0, -23));
            ASSERT_LE(fabs(static_cast<double>(pow_of(a, b)) - ref), bound) << "pow(" << a << ", " << b << ")";
        }
}

TEST(ZircInterpMath, PowSpecialCases) {
    struct row {
        float a, b, expected;
    };
    const row rows[] = {
        {2.0f, 10.0f, 1024.0f}, {4.0f, 0.5f, 2.0f},   {0.25f, -2.0f, 16.0f}, {-2.0f, 3.0f, -8.0f},
        {-2.0f, 2.0f, 4.0f},    {-0.5f, -1.0f, -2.0f}, {0.0f, 2.0f, 0.0f},   {0.0f, -1.0f, inf},
        {7.0f, 0.0f, 1.0f},     {0.0f, 0.0f, 1.0f},    {1.0f, inf, 1.0f},    {inf, 2.0f, inf},
        {inf, -2.0f, 0.0f},     {-3.0f, 1e9f, inf},
    };
    for (const row &r : rows) EXPECT_EQ(pow_of(r.a, r.b), r.expected) << "pow(" << r.a << ", " << r.b << ")";
    EXPECT_TRUE(std::isnan(pow_of(-2.0f, 0.5f)));
    EXPECT_TRUE(std::isnan(pow_of(__builtin_nanf(""), 2.0f)));
    EXPECT_EQ(pow_of(__builtin_nanf(""), 0.0f), 1.0f);
}

// sin and cos (and tan) against the C library's double-precision ones: the error in units in the
// last place of the float result, at most kTrigUlps (kTanUlps), over dense sweeps of the first periods, around
// multiples of pi/2 (where the remainder is smallest), over every magnitude up to the largest
// float (past the double-precision reduction too), at zero and against their identities.
constexpr double kTrigUlps = 2.0;

double trig_error(float got, double ref) { return fabs(static_cast<double>(got) - ref) / ulp_of(ref); }

constexpr double kTanUlps = 4.0;

void expect_trig_within(float x, double *worst) {
    const double s = trig_error(sin_of(x), sin(static_cast<double>(x)));
    const double c = trig_error(cos_of(x), cos(static_cast<double>(x)));
    const double t = trig_error(tan_of(x), tan(static_cast<double>(x)));
    ASSERT_LE(s, kTrigUlps) << "sin(" << x << ")";
    ASSERT_LE(c, kTrigUlps) << "cos(" << x << ")";
    ASSERT_LE(t, kTanUlps) << "tan(" << x << ")";
    *worst = std::max(*worst, std::max(s, c));
    worst[1] = std::max(worst[1], t);
}

TEST(ZircInterpMath, SinCosWithinTheirBound) {
    double worst_of[2] = {0.0, 0.0};
    double &worst = worst_of[0];
    for (const float sign : {1.0f, -1.0f}) {
        for (float x : sweep(FLT_TRUE_MIN, 64.0f, 61)) expect_trig_within(sign * x, &worst);
        for (float x : sweep(64.0f, 3.3e38f, 4099)) expect_trig_within(sign * x, &worst);
        // The floats nearest to multiples of pi/2, and their neighbours, up to 2^24.
        for (double k = 1.0; k < 16777216.0; k = k * 1.07 + 1.0) {
            const float near = static_cast<float>(std::round(k) * 1.5707963267948966);
            for (float x = nextafterf(nextafterf(near, 0.0f), 0.0f), n = 0; n < 5; ++n, x = nextafterf(x, inf))
                expect_trig_within(sign * x, &worst);
        }
    }
    // The largest float nearest a multiple of pi/2 below 2^24 and a few famous hard cases.
    for (const float x : {1.5e6f, 1.4999999e6f, 1.5000001e6f, 16777216.0f, 1.0e22f, 3.4028235e38f, 8.6162e6f, 105414350.0f})
        expect_trig_within(x, &worst);
    printf("sin, cos: worst %.3f ULP; tan %.3f ULP\n", worst, worst_of[1]);
}

TEST(ZircInterpMath, SinCosExactPointsAndNonFinite) {
    EXPECT_EQ(sin_of(0.0f), 0.0f);
    EXPECT_EQ(cos_of(0.0f), 1.0f);
    EXPECT_EQ(cos_of(-0.0f), 1.0f);
    EXPECT_EQ(sin_of(1e-30f), 1e-30f);
    EXPECT_EQ(sin_of(-1e-30f), -1e-30f);
    EXPECT_EQ(tan_of(0.0f), 0.0f);
    for (const float x : {inf, -inf, __builtin_nanf(""), -__builtin_nanf("")}) {
        EXPECT_TRUE(std::isnan(tan_of(x))) << x;
        EXPECT_TRUE(std::isnan(sin_of(x))) << x;
        EXPECT_TRUE(std::isnan(cos_of(x))) << x;
    }
    // Lanes of different reductions side by side keep their own values.
    alignas(16) float out[4];
    _mm_store_ps(out, zirc_math::sin_ps(_mm_setr_ps(1e20f, 0.5f, inf, -1e7f)));
    EXPECT_NEAR(out[0], sin(static_cast<double>(1e20f)), 1e-7);
    EXPECT_NEAR(out[1], sin(0.5), 1e-7);
    EXPECT_TRUE(std::isnan(out[2]));
    EXPECT_NEAR(out[3], sin(-1e7), 1e-7);
}

// asin, acos, atan and atan(y, x) against the C library's double-precision ones, in units in
// the last place of the float result: dense over [-1, 1] and over atan's whole range, at the
// ends (+-1, 0, +-0.5 where asin and acos change formula, tan(pi/8) and tan(3 pi/8) where atan
// does), for atan(y, x) over angles around the circle at many radii and at the axes.
constexpr double kInverseUlps = 3.0;

TEST(ZircInterpMath, InverseTrigonometryWithinTheirBound) {
    double worst[4] = {0, 0, 0, 0};
    auto check = [&](int which, const char *name, float got, double ref, float x, float y = 0.0f) {
        const double err = fabs(static_cast<double>(got) - ref) / ulp_of(ref);
        ASSERT_LE(err, kInverseUlps) << name << "(" << x << ", " << y << ") = " << got << " against " << ref;
        worst[which] = std::max(worst[which], err);
    };
    for (const float sign : {1.0f, -1.0f}) {
        for (float a : sweep(FLT_TRUE_MIN, 1.0f, 97)) {
            const float x = sign * a;
            check(0, "asin", asin_of(x), asin(static_cast<double>(x)), x);
            check(1, "acos", acos_of(x), acos(static_cast<double>(x)), x);
        }
        for (float a : sweep(FLT_TRUE_MIN, 3e38f, 1009)) {
            const float x = sign * a;
            check(2, "atan", atan_of(x), atan(static_cast<double>(x)), x);
        }
        for (float a : {0.5f, nextafterf(0.5f, 0.0f), nextafterf(0.5f, 1.0f), 1.0f, nextafterf(1.0f, 0.0f), 0.0f}) {
            const float x = sign * a;
            check(0, "asin", asin_of(x), asin(static_cast<double>(x)), x);
            check(1, "acos", acos_of(x), acos(static_cast<double>(x)), x);
        }
        for (float a : {0.41421356f, nextafterf(0.41421356f, 1.0f), 2.4142137f, nextafterf(2.4142137f, 0.0f), 1.0f, inf}) {
            const float x = sign * a;
            check(2, "atan", atan_of(x), atan(static_cast<double>(x)), x);
        }
    }
    for (const float radius : {1e-30f, 1e-3f, 1.0f, 7.0f, 1e5f, 1e30f})
        for (int k = 0; k <= 4096; ++k) {
            const double angle = -M_PI + 2.0 * M_PI * k / 4096.0;
            const float y = static_cast<float>(radius * sin(angle)), x = static_cast<float>(radius * cos(angle));
            check(3, "atan2", atan2_of(y, x), atan2(static_cast<double>(y), static_cast<double>(x)), x, y);
        }
    // The axes, zeros of both signs and infinities, as the C library answers them.
    const float axes[] = {0.0f, -0.0f, 1.0f, -1.0f, inf, -inf, 3.0f};
    for (float y : axes) {
        for (float x : axes) {
            const float got = atan2_of(y, x);
            const double ref = atan2(static_cast<double>(y), static_cast<double>(x));
            if (ref == 0.0) {
                EXPECT_EQ(std::signbit(got), std::signbit(ref)) << y << ", " << x;
            }
            check(3, "atan2", got, ref, x, y);
        }
    }
    printf("asin %.3f, acos %.3f, atan %.3f, atan(y, x) %.3f ULP at worst\n", worst[0], worst[1], worst[2], worst[3]);
}

TEST(ZircInterpMath, InverseTrigonometryOutsideItsDomain) {
    for (const float x : {1.0000001f, -1.5f, 100.0f, inf, -inf, __builtin_nanf("")}) {
        EXPECT_TRUE(std::isnan(asin_of(x))) << x;
        EXPECT_TRUE(std::isnan(acos_of(x))) << x;
    }
    EXPECT_TRUE(std::isnan(atan_of(__builtin_nanf(""))));
    EXPECT_TRUE(std::isnan(atan2_of(__builtin_nanf(""), 1.0f)));
    EXPECT_TRUE(std::isnan(atan2_of(1.0f, __builtin_nanf(""))));
    EXPECT_EQ(asin_of(1.0f), 1.5707964f);
    EXPECT_EQ(acos_of(1.0f), 0.0f);
    EXPECT_EQ(acos_of(-1.0f), 3.1415927f);
    EXPECT_EQ(atan_of(inf), 1.5707964f);
    EXPECT_EQ(atan_of(-inf), -1.5707964f);
}

#if ZIRC_MATH_LANES8
// One function of the bodies on the lanes of namespace L (y: pow's exponents, atan2's x).
#define ZIRC_TEST_LANES_FN(L, fn, x, y)                                                                          \
    (fn == lanes_fn::exp2    ? L::exp2(x)                                                                        \
     : fn == lanes_fn::log2  ? L::log2(x)                                                                        \
     : fn == lanes_fn::sin   ? L::sin_cos<0>(x)                                                                  \
     : fn == lanes_fn::cos   ? L::sin_cos<1>(x)                                                                  \
     : fn == lanes_fn::tan   ? L::tan(x)                                                                         \
     : fn == lanes_fn::asin  ? L::asin_acos<false>(x)                                                            \
     : fn == lanes_fn::acos  ? L::asin_acos<true>(x)                                                             \
     : fn == lanes_fn::atan  ? L::atan(x)                                                                        \
     : fn == lanes_fn::atan2 ? L::atan2(x, y)                                                                    \
                             : L::pow(x, y))
enum class lanes_fn { exp2, log2, pow, sin, cos, tan, asin, acos, atan, atan2 };
// Each function on sixteen lanes of in (count a multiple of 16; b as in run_both_widths).
[[gnu::target("avx2")]] void run_sixteen(lanes_fn fn, const uint32_t *in, const uint32_t *b, size_t count, uint32_t *out) {
    for (size_t i = 0; i < count; i += 16) {
        const float *x = reinterpret_cast<const float *>(in + i), *y = reinterpret_cast<const float *>(b ? b + i : in + i);
        const zirc_math::lanes16::vf x16 = zirc_math::lanes16::load(x), y16 = zirc_math::lanes16::load(y);
        zirc_math::lanes16::store(reinterpret_cast<float *>(out + i), ZIRC_TEST_LANES_FN(zirc_math::lanes16, fn, x16, y16));
    }
}
// Each function on eight lanes of in (count a multiple of 8) and on its two halves by the
// four-lane form (b the exponents of pow, else null).
[[gnu::target("avx2")]] void run_both_widths(lanes_fn fn, const uint32_t *in, const uint32_t *b, size_t count,
                                              uint32_t *eight, uint32_t *four) {
    for (size_t i = 0; i < count; i += 8) {
        const float *x = reinterpret_cast<const float *>(in + i), *y = reinterpret_cast<const float *>(b ? b + i : in + i);
        const __m256 x8 = _mm256_loadu_ps(x), y8 = _mm256_loadu_ps(y);
        const __m256 r8 = fn == lanes_fn::exp2   ? zirc_math::exp2_ps256(x8)
                          : fn == lanes_fn::log2 ? zirc_math::log2_ps256(x8)
                          : fn == lanes_fn::sin  ? zirc_math::sin_ps256(x8)
                          : fn == lanes_fn::cos  ? zirc_math::cos_ps256(x8)
                          : fn == lanes_fn::tan  ? zirc_math::tan_ps256(x8)
                          : fn == lanes_fn::asin ? zirc_math::asin_ps256(x8)
                          : fn == lanes_fn::acos ? zirc_math::acos_ps256(x8)
                          : fn == lanes_fn::atan ? zirc_math::atan_ps256(x8)
                          : fn == lanes_fn::atan2 ? zirc_math::atan2_ps256(x8, y8)
                                                 : zirc_math::pow_ps256(x8, y8);
        _mm256_storeu_ps(reinterpret_cast<float *>(eight + i), r8);
        for (size_t h = 0; h < 8; h += 4) {
            const __m128 x4 = _mm_loadu_ps(x + h), y4 = _mm_loadu_ps(y + h);
            const __m128 r4 = fn == lanes_fn::exp2   ? zirc_math::exp2_ps(x4)
                              : fn == lanes_fn::log2 ? zirc_math::log2_ps(x4)
                              : fn == lanes_fn::sin  ? zirc_math::sin_ps(x4)
                              : fn == lanes_fn::cos  ? zirc_math::cos_ps(x4)
                              : fn == lanes_fn::tan  ? zirc_math::tan_ps(x4)
                              : fn == lanes_fn::asin ? zirc_math::asin_ps(x4)
                              : fn == lanes_fn::acos ? zirc_math::acos_ps(x4)
                              : fn == lanes_fn::atan ? zirc_math::atan_ps(x4)
                              : fn == lanes_fn::atan2 ? zirc_math::atan2_ps(x4, y4)
                                                     : zirc_math::pow_ps(x4, y4);
            _mm_storeu_ps(reinterpret_cast<float *>(four + i + h), r4);
        }
    }
}

// The inputs where the bodies choose between paths: NaN payloads of either sign, quiet and
// signalling; infinities and zeros; subnormals and the smallest normals; exp2's window edges
// and the halves of its scaling; log2's mantissa split at sqrt(2); integers and odd integers of
// pow's exponents; 2^22 to 2^24, where nearest integers and odd exponents end; the end of sin's
// and cos's double-precision reduction and multiples of pi/2.
constexpr uint32_t kEdgeBits[] = {
    0x7FC00000u, 0xFFC00000u, 0x7FA00001u, 0xFF800001u, 0x7FFFFFFFu, 0xFFC00002u, 0x7F800000u, 0xFF800000u,
    0x00000000u, 0x80000000u, 0x00000001u, 0x80000001u, 0x007FFFFFu, 0x807FFFFFu, 0x00800000u, 0x80800000u,
    0xC3200000u /* -160 */, 0xC3208000u /* -160.5 */, 0xC31F8000u /* -159.5 */, 0xC3158000u /* -149.5 */,
    0xC3150000u /* -149 */, 0xC3160000u /* -150 */, 0xC2FC0000u /* -126 */, 0x43000000u /* 128 */,
    0x43008000u /* 128.5 */, 0x43010000u /* 129 */, 0x43018000u /* 129.5 */, 0x42FE0000u /* 127 */,
    0x42FFF5C3u /* 127.98 */, 0x3F000000u /* 0.5 */, 0xBF000000u /* -0.5 */, 0x3FC00000u /* 1.5 */,
    0xBFC00000u /* -1.5 */, 0x3FB504F3u, 0x3FB504F4u, 0x3F3504F3u, 0x3F3504F4u, 0x3F800000u /* 1 */,
    0xBF800000u /* -1 */, 0x3F7FFFFFu, 0x3F800001u, 0x40400000u /* 3 */, 0xC0400000u /* -3 */,
    0x4A800000u /* 2^22 */, 0x4A800001u, 0xCA7FFFFFu, 0x4B000000u /* 2^23 */, 0x4B000001u, 0x4B7FFFFFu,
    0x4B800000u /* 2^24 */, 0x4B800001u, 0x7F7FFFFFu, 0xFF7FFFFFu, 0x34000000u /* 2^-23 */, 0xB3800000u,
    0x49B71B00u /* 1.5e6 */, 0x49B71AFFu, 0xC9B71B01u, 0x60AD78ECu /* 1e20 */, 0x40490FDBu /* pi */,
    0x3FC90FDBu /* pi / 2 */,
};

void expect_same_bits(lanes_fn fn, const std::vector<uint32_t> &a, const std::vector<uint32_t> *b) {
    std::vector<uint32_t> eight(a.size()), four(a.size()), sixteen(a.size());
    run_both_widths(fn, a.data(), b ? b->data() : nullptr, a.size(), eight.data(), four.data());
    run_sixteen(fn, a.data(), b ? b->data() : nullptr, a.size(), sixteen.data());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(eight[i], four[i]) << std::hex << "function " << static_cast<int>(fn) << " of bits " << a[i]
                                     << (b ? ", exponent bits " : "") << (b ? (*b)[i] : 0u);
        ASSERT_EQ(sixteen[i], four[i]) << std::hex << "function " << static_cast<int>(fn) << " at sixteen lanes of bits "
                                       << a[i] << (b ? ", exponent bits " : "") << (b ? (*b)[i] : 0u);
    }
}

// Eight and sixteen lanes give the four lanes' bits (sin and cos: lanes past the
// double-precision reduction mixed with lanes inside it, in every position): at the edge inputs
// in every lane position, over a sweep of every 4099th bit pattern of the whole range, and for
// pow at every pair of edge inputs and at bases and exponents from the sweep. (Run over all
// 2^32 inputs of exp2 and log2 outside the suite they agree everywhere.)
TEST(ZircInterpMath, EightLanesGiveTheFourLanesBits) {
    if (!(util_get_cpu_features()->flags & CPU_FEATURE_AVX2)) GTEST_SKIP() << "no AVX2";
    std::vector<uint32_t> edges;
    for (size_t shift = 0; shift < 16; ++shift)
        for (size_t i = 0; i < std::size(kEdgeBits); ++i) edges.push_back(kEdgeBits[(i + shift) % std::size(kEdgeBits)]);
    while (edges.size() % 16) edges.push_back(0x3F800000u);
    std::vector<uint32_t> sweep_bits;
    for (uint64_t b = 0; b < (1ull << 32); b += 4099) sweep_bits.push_back(static_cast<uint32_t>(b));
    while (sweep_bits.size() % 16) sweep_bits.push_back(0u);
    for (const lanes_fn fn : {lanes_fn::exp2, lanes_fn::log2, lanes_fn::sin, lanes_fn::cos, lanes_fn::tan, lanes_fn::asin,
                              lanes_fn::acos, lanes_fn::atan}) {
        expect_same_bits(fn, edges, nullptr);
        expect_same_bits(fn, sweep_bits, nullptr);
    }
    std::vector<uint32_t> bases, exponents;
    for (uint32_t a : kEdgeBits)
        for (uint32_t b : kEdgeBits) {
            bases.push_back(a);
            exponents.push_back(b);
        }
    // Bases from the sweep against exponents from it read backwards, and against small integers.
    for (size_t i = 0; i < sweep_bits.size(); ++i) {
        bases.push_back(sweep_bits[i]);
        exponents.push_back(sweep_bits[sweep_bits.size() - 1 - i]);
        bases.push_back(sweep_bits[i]);
        exponents.push_back(std::bit_cast<uint32_t>(static_cast<float>(static_cast<int>(i % 41) - 20)));
    }
    while (bases.size() % 16) {
        bases.push_back(0x40000000u);
        exponents.push_back(0x40000000u);
    }
    expect_same_bits(lanes_fn::pow, bases, &exponents);
    expect_same_bits(lanes_fn::atan2, bases, &exponents);
}
#endif

// The shortcuts the bodies take where every lane lies in one range (sin, cos and tan in the
// first quadrants, asin and acos on one side of 1/2, atan in one of its three ranges) give
// the bits of the general steps: each input in every lane position of vectors whose lanes all
// come from one range (so the shortcut runs) and of vectors mixing ranges (so it does not),
// at four lanes and, where the processor has AVX2, at eight and sixteen, against the general
// steps on that input alone at four lanes.
enum class shortcut_fn { sin, cos, tan, asin, acos, atan };
using general_fn = __m128 (*)(__m128);
struct shortcut_case {
    shortcut_fn fn;
    general_fn general;
    std::vector<std::vector<float>> ranges;  // inputs, by the range whose shortcut they take
};

__m128 shortcut_four(shortcut_fn fn, __m128 x) {
    switch (fn) {
    case shortcut_fn::sin: return zirc_math::sin_ps(x);
    case shortcut_fn::cos: return zirc_math::cos_ps(x);
    case shortcut_fn::tan: return zirc_math::tan_ps(x);
    case shortcut_fn::asin: return zirc_math::asin_ps(x);
    case shortcut_fn::acos: return zirc_math::acos_ps(x);
    default: return zirc_math::atan_ps(x);
    }
}
#if ZIRC_MATH_LANES8
[[gnu::target("avx2")]] void shortcut_eight(shortcut_fn fn, const float *in, float *out) {
    const __m256 x = _mm256_loadu_ps(in);
    __m256 r;
    switch (fn) {
    case shortcut_fn::sin: r = zirc_math::sin_ps256(x); break;
    case shortcut_fn::cos: r = zirc_math::cos_ps256(x); break;
    case shortcut_fn::tan: r = zirc_math::tan_ps256(x); break;
    case shortcut_fn::asin: r = zirc_math::asin_ps256(x); break;
    case shortcut_fn::acos: r = zirc_math::acos_ps256(x); break;
    default: r = zirc_math::atan_ps256(x); break;
    }
    _mm256_storeu_ps(out, r);
}
[[gnu::target("avx2")]] void shortcut_sixteen(shortcut_fn fn, const float *in, float *out) {
    namespace L = zirc_math::lanes16;
    const L::vf x = L::load(in);
    switch (fn) {
    case shortcut_fn::sin: L::store(out, L::sin_cos<0>(x)); break;
    case shortcut_fn::cos: L::store(out, L::sin_cos<1>(x)); break;
    case shortcut_fn::tan: L::store(out, L::tan(x)); break;
    case shortcut_fn::asin: L::store(out, L::asin_acos<false>(x)); break;
    case shortcut_fn::acos: L::store(out, L::asin_acos<true>(x)); break;
    default: L::store(out, L::atan(x)); break;
    }
}
#endif

__m128 general_sin(__m128 x) { return zirc_math::lanes4::sin_cos_general<0>(x); }
__m128 general_cos(__m128 x) { return zirc_math::lanes4::sin_cos_general<1>(x); }
__m128 general_tan(__m128 x) { return zirc_math::lanes4::tan_general(x); }
__m128 general_asin(__m128 x) { return zirc_math::lanes4::asin_acos_general<false>(x); }
__m128 general_acos(__m128 x) { return zirc_math::lanes4::asin_acos_general<true>(x); }
__m128 general_atan(__m128 x) {
    const __m128 sign = _mm_set1_ps(-0.0f);
    return _mm_or_ps(zirc_math::lanes4::atan_positive_general(_mm_andnot_ps(sign, x)), _mm_and_ps(sign, x));
}

// x and its two neighbours on each side.
void with_neighbours(float x, std::vector<float> *out) {
    float below = nextafterf(nextafterf(x, -inf), -inf);
    for (int i = 0; i < 5; ++i, below = nextafterf(below, inf)) out->push_back(below);
}
// Values from lo to hi (a sweep) and the given points with their neighbours, each also negated.
std::vector<float> range_of(float lo, float hi, uint32_t step, std::initializer_list<float> points) {
    std::vector<float> out;
    for (float x : sweep(lo, hi, step)) out.push_back(x);
    for (float p : points) with_neighbours(p, &out);
    const size_t n = out.size();
    for (size_t i = 0; i < n; ++i) out.push_back(-out[i]);
    return out;
}

TEST(ZircInterpMath, ShortcutsGiveTheGeneralBits) {
    const float nan = __builtin_nanf(""), snan = std::bit_cast<float>(0x7FA00001u);
    const float quarter = 0.785398185f, three_quarters = 2.35619450f;
    // What no shortcut takes: NaNs, infinities, large arguments, multiples of pi.
    const std::vector<float> others = {nan, -nan, snan, inf, -inf, 1e4f, -1e4f, 1e10f, 1e20f, -1e30f, 3.1415927f,
                                       -6.2831855f, 9.424778f, 1.5e6f, 3.0f, -1.0000001f, 1.0000001f, 100.0f};
    const std::vector<float> zeros = {0.0f, -0.0f, FLT_TRUE_MIN, -FLT_TRUE_MIN, 1e-40f, FLT_MIN, -FLT_MIN};
    const auto first_quadrant = range_of(0.0f, quarter, 40009, {0.0f, FLT_TRUE_MIN, FLT_MIN, 1e-20f, 0.5f, quarter});
    const auto near_quadrants = range_of(quarter, three_quarters, 4001, {quarter, 1.5707964f, 1.0f, three_quarters});
    const auto below_half = range_of(0.0f, 0.5f, 40009, {0.0f, FLT_TRUE_MIN, 0.25f, 0.5f});
    const auto beyond_half = range_of(0.5f, 1.0f, 4001, {0.5f, 0.75f, 1.0f});
    const auto atan_first = range_of(0.0f, 0.41421356f, 40009, {0.0f, FLT_TRUE_MIN, 0.41421356f});
    const auto atan_middle = range_of(0.41421356f, 2.4142135f, 4001, {0.41421356f, 1.0f, 2.4142135f});
    const auto atan_last = range_of(2.4142135f, 1e30f, 400009, {2.4142135f, 1e4f, 3.4028235e38f, inf});
    const std::vector<shortcut_case> cases = {
        {shortcut_fn::sin, general_sin, {first_quadrant, near_quadrants, zeros, others}},
        {shortcut_fn::cos, general_cos, {first_quadrant, near_quadrants, zeros, others}},
        {shortcut_fn::tan, general_tan, {first_quadrant, near_quadrants, zeros, others}},
        {shortcut_fn::asin, general_asin, {below_half, beyond_half, zeros, others}},
        {shortcut_fn::acos, general_acos, {below_half, beyond_half, zeros, others}},
        {shortcut_fn::atan, general_atan, {atan_first, atan_middle, atan_last, zeros, others}},
    };
    const bool avx2 = (util_get_cpu_features()->flags & CPU_FEATURE_AVX2) != 0;
    for (const shortcut_case &c : cases) {
        // Each range alone in runs of 16, then every range's values interleaved with the
        // others', then runs of 8 of each range after one another (sixteen lanes of two ranges,
        // each half of one).
        std::vector<float> inputs;
        size_t longest = 0;
        for (const auto &r : c.ranges) {
            for (size_t shift = 0; shift < 8; ++shift)
                for (size_t i = 0; i < r.size(); ++i) inputs.push_back(r[(i + shift) % r.size()]);
            while (inputs.size() % 16) inputs.push_back(r[0]);
            longest = std::max(longest, r.size());
        }
        for (size_t i = 0; i < longest; ++i)
            for (const auto &r : c.ranges) inputs.push_back(r[i % r.size()]);
        for (size_t i = 0; i < longest; i += 8)
            for (const auto &r : c.ranges)
                for (size_t l = 0; l < 8; ++l) inputs.push_back(r[(i + l) % r.size()]);
        while (inputs.size() % 16) inputs.push_back(0.0f);
        for (size_t i = 0; i < inputs.size(); i += 16) {
            float four[16], eight[16], sixteen[16];
            for (size_t h = 0; h < 16; h += 4) _mm_storeu_ps(four + h, shortcut_four(c.fn, _mm_loadu_ps(&inputs[i + h])));
#if ZIRC_MATH_LANES8
            if (avx2) {
                shortcut_eight(c.fn, &inputs[i], eight);
                shortcut_eight(c.fn, &inputs[i + 8], eight + 8);
                shortcut_sixteen(c.fn, &inputs[i], sixteen);
            }
#endif
            for (size_t l = 0; l < 16; ++l) {
                const float x = inputs[i + l];
                const uint32_t want = std::bit_cast<uint32_t>(lane0(c.general(_mm_set1_ps(x))));
                ASSERT_EQ(std::bit_cast<uint32_t>(four[l]), want)
                    << "function " << static_cast<int>(c.fn) << " at four lanes, input bits " << std::hex
                    << std::bit_cast<uint32_t>(x);
                if (avx2) {
                    ASSERT_EQ(std::bit_cast<uint32_t>(eight[l]), want)
                        << "function " << static_cast<int>(c.fn) << " at eight lanes, input bits " << std::hex
                        << std::bit_cast<uint32_t>(x);
                    ASSERT_EQ(std::bit_cast<uint32_t>(sixteen[l]), want)
                        << "function " << static_cast<int>(c.fn) << " at sixteen lanes, input bits " << std::hex
                        << std::bit_cast<uint32_t>(x);
                }
            }
        }
    }
}

// The float reduction of the second quadrant gives the double reduction's r (and k is 1 there)
// at every float of [pi/4, 3pi/4), and its negation at every float of (-3pi/4, -pi/4].
TEST(ZircInterpMath, OneQuadrantReductionMatchesTheDoubleOneEverywhere) {
    const uint32_t first = std::bit_cast<uint32_t>(0.785398185f), end = std::bit_cast<uint32_t>(2.35619450f);
    for (uint32_t b = first; b < end; b += 4) {
        alignas(16) uint32_t in[4], want[4], got[4], k[4];
        for (uint32_t l = 0; l < 4; ++l) in[l] = b + l < end ? b + l : first;
        for (const uint32_t sign : {0u, 0x80000000u}) {
            alignas(16) uint32_t x[4];
            for (uint32_t l = 0; l < 4; ++l) x[l] = in[l] | sign;
            const __m128 v = _mm_load_ps(reinterpret_cast<const float *>(x));
            __m128i kv;
            _mm_store_ps(reinterpret_cast<float *>(want), zirc_math::lanes4::reduce_half_pi(v, &kv));
            _mm_store_si128(reinterpret_cast<__m128i *>(k), kv);
            const __m128 a = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
            _mm_store_ps(reinterpret_cast<float *>(got),
                         _mm_xor_ps(zirc_math::lanes4::reduce_one_quadrant(a), _mm_and_ps(_mm_set1_ps(-0.0f), v)));
            for (uint32_t l = 0; l < 4; ++l) {
                ASSERT_EQ(k[l], sign ? 0xFFFFFFFFu : 1u) << std::hex << x[l];
                ASSERT_EQ(got[l], want[l]) << std::hex << "input bits " << x[l];
            }
        }
    }
}

// pow of two NaNs keeps the exponent's NaN, quieted, at either width (the payload does not
// depend on which operand order the compiler gives the multiplication).
TEST(ZircInterpMath, PowOfTwoNansKeepsTheExponents) {
    const uint32_t rows[][2] = {{0x7FC00000u, 0xFFC00001u}, {0x7FA00001u, 0x7FA00002u}, {0xFFC00003u, 0x7FC00004u}};
    for (const auto &r : rows) {
        const uint32_t expected = r[1] | 0x00400000u;
        EXPECT_EQ(std::bit_cast<uint32_t>(pow_of(std::bit_cast<float>(r[0]), std::bit_cast<float>(r[1]))), expected)
            << std::hex << r[0] << " " << r[1];
#if ZIRC_MATH_LANES8
        if (!(util_get_cpu_features()->flags & CPU_FEATURE_AVX2)) continue;
        std::vector<uint32_t> a(8, r[0]), b(8, r[1]), eight(8), four(8);
        run_both_widths(lanes_fn::pow, a.data(), b.data(), 8, eight.data(), four.data());
        EXPECT_EQ(eight[0], expected) << std::hex << r[0] << " " << r[1];
#endif
    }
}

// floor, ceil and roundEven on four lanes: IEEE's results, signs of zero included, for the
// edges written out and for a sweep of every magnitude against the C library's functions.
TEST(ZircInterpMath, RoundingToIntegers) {
    struct row {
        float a, floor, ceil, even;
    };
    const float tiny = 1e-40f;  // subnormal
    const row rows[] = {
        {0.0f, 0.0f, 0.0f, 0.0f},           {-0.0f, -0.0f, -0.0f, -0.0f},     {0.3f, 0.0f, 1.0f, 0.0f},
        {-0.3f, -1.0f, -0.0f, -0.0f},       {-0.7f, -1.0f, -0.0f, -1.0f},     {0.5f, 0.0f, 1.0f, 0.0f},
        {1.5f, 1.0f, 2.0f, 2.0f},           {2.5f, 2.0f, 3.0f, 2.0f},         {-2.5f, -3.0f, -2.0f, -2.0f},
        {tiny, 0.0f, 1.0f, 0.0f},           {-tiny, -1.0f, -0.0f, -0.0f},     {8388607.5f, 8388607.0f, 8388608.0f, 8388608.0f},
        {-8388606.5f, -8388607.0f, -8388606.0f, -8388606.0f}, {8388608.0f, 8388608.0f, 8388608.0f, 8388608.0f},
        {1e10f, 1e10f, 1e10f, 1e10f},       {-3e38f, -3e38f, -3e38f, -3e38f}, {inf, inf, inf, inf},
        {-inf, -inf, -inf, -inf},
    };
    const auto same = [](float got, float want) { return memcmp(&got, &want, 4) == 0; };
    for (const row &r : rows) {
        const __m128 a = _mm_set1_ps(r.a);
        EXPECT_TRUE(same(lane0(zirc_math::floor_ps(a)), r.floor)) << "floor(" << r.a << ")";
        EXPECT_TRUE(same(lane0(zirc_math::ceil_ps(a)), r.ceil)) << "ceil(" << r.a << ")";
        EXPECT_TRUE(same(lane0(zirc_math::round_even_ps(a)), r.even)) << "roundEven(" << r.a << ")";
    }
    const __m128 nan = _mm_set1_ps(__builtin_nanf(""));
    EXPECT_TRUE(std::isnan(lane0(zirc_math::floor_ps(nan))));
    EXPECT_TRUE(std::isnan(lane0(zirc_math::ceil_ps(nan))));
    EXPECT_TRUE(std::isnan(lane0(zirc_math::round_even_ps(nan))));
    for (const float sign : {1.0f, -1.0f})
        for (float x : sweep(FLT_TRUE_MIN, 1e9f, 3001)) {
            const float a = sign * x;
            const __m128 v = _mm_set1_ps(a);
            ASSERT_TRUE(same(lane0(zirc_math::floor_ps(v)), std::floor(a))) << "floor(" << a << ")";
            ASSERT_TRUE(same(lane0(zirc_math::ceil_ps(v)), std::ceil(a))) << "ceil(" << a << ")";
            ASSERT_TRUE(same(lane0(zirc_math::round_even_ps(v)), std::nearbyint(a))) << "roundEven(" << a << ")";
        }
}

}  // namespace
