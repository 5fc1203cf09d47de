// Scalar conversions: rounding, float-to-integer helpers, 8-bit values, halves and sRGB.
#include "pipe/format/u_format_conv.h"

#if defined(__SSE2__)
#include "pipe/util/u_half_sse.h"
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Builds a float from its exact bits, for values such as the smallest halves that are awkward to
// write in decimal.
float bits_f(uint32_t b) { return std::bit_cast<float>(b); }
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(FormatConv, RoundAndTruncateGiveFixedResultsForNaNAndRange) {
    EXPECT_EQ(util_round_to_int(2.5f), 3);
    EXPECT_EQ(util_round_to_int(-2.5f), -3);
    // These two fit adding 0.5f in float arithmetic and then truncating. 0.49999994f + 0.5f is
    // exact and stays below 1, but 0.49999997f + 0.5f lies midway between two floats and rounds to
    // the even one, 1.
    EXPECT_EQ(util_round_to_int(0.49999994f), 0);
    EXPECT_EQ(util_round_to_int(0.49999997f), 1);
    // NaN and values out of range must give this one result on every path, because a plain C++
    // cast of them is undefined.
    EXPECT_EQ(util_round_to_int(kNaN), INT32_MIN);
    EXPECT_EQ(util_round_to_int(3e9f), INT32_MIN);
    EXPECT_EQ(util_trunc_to_i32(-kInf), INT32_MIN);
    EXPECT_EQ(util_trunc_to_i32(-2147483648.0), INT32_MIN);
    // The value is above INT32_MAX but truncates to it, so a range test that compares against
    // INT32_MAX itself would reject it wrongly.
    EXPECT_EQ(util_trunc_to_i32(2147483647.9), INT32_MAX);
    EXPECT_EQ(util_trunc_to_i64(std::nan("")), INT64_MIN);
    EXPECT_EQ(util_trunc_to_i64(4294967295.0), 4294967295LL);
    // The saturating form differs for large positive values, where the plain one gives INT32_MIN.
    // NaN still gives INT32_MIN.
    EXPECT_EQ(util_trunc_to_i32_sat(3e9), INT32_MAX);
    EXPECT_EQ(util_trunc_to_i32_sat(-3e9), INT32_MIN);
    EXPECT_EQ(util_trunc_to_i32_sat(std::nan("")), INT32_MIN);
    EXPECT_EQ(util_double_to_float(1e40), kInf);
    EXPECT_EQ(util_double_to_float(-1e40), -kInf);
    EXPECT_EQ(util_double_to_float(3.4028234663852886e38), std::numeric_limits<float>::max());
}

TEST(FormatConv, Unorm8) {
    EXPECT_EQ(util_unorm8_to_float(255), 1.0f);
    EXPECT_EQ(util_unorm8_to_float(0), 0.0f);
    // The sign of a NaN decides its result: 0 when negative, 255 when positive. Around the top,
    // 0.998 * 255 = 254.49 gives 254 and 0.999 * 255 = 254.7 gives 255.
    const struct { float x; uint8_t b; } cases[] = {
        {-0.0f, 0}, {-1.0f, 0}, {-kNaN, 0}, {1.0f, 255}, {7.0f, 255}, {kInf, 255}, {kNaN, 255},
        {0.5f, 128}, {0.99999994f, 255}, {0.25f, 64}, {1.0f / 255, 1}, {0.998f, 254}, {0.999f, 255},
    };
    for (const auto &c : cases) EXPECT_EQ(util_float_to_unorm8(c.x), c.b) << c.x;
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(util_float_to_unorm8(util_unorm8_to_float(static_cast<uint8_t>(b))), b);
    // Two codes share -1.0, so the signed decode cannot be undone for -128; the encoder gives -127
    // for -1.0.
    EXPECT_EQ(util_snorm8_to_float(-128), -1.0f);
    EXPECT_EQ(util_snorm8_to_float(-127), -1.0f);
    EXPECT_EQ(util_snorm8_to_float(127), 1.0f);
    // Signed encoding drops the fraction: 0.999 * 127 = 126.87 gives 126, where the unsigned form
    // would round up.
    EXPECT_EQ(util_float_to_snorm8(0.999f), 126);
    EXPECT_EQ(util_float_to_snorm8(-1.0f), -127);
}

TEST(FormatConv, HalfEncodeBothRoundingRules) {
    // The rules differ only from 65520, the midpoint between the largest half 65504 and 65536, up
    // to just below 65536: plain stays at 0x7BFF and ext gives infinity. From 65536 on, both clamp
    // finite input to 0x7BFF. Ties go away from zero: 2049 lies midway between 2048 and 2050 and
    // gives 0x6801, and half of the smallest half gives 0x0001.
    const struct { float x; uint16_t plain, ext; } cases[] = {
        {65504.0f, 0x7BFF, 0x7BFF}, {65519.0f, 0x7BFF, 0x7BFF}, {65520.0f, 0x7BFF, 0x7C00},
        {65535.0f, 0x7BFF, 0x7C00}, {65536.0f, 0x7BFF, 0x7BFF},  {1e6f, 0x7BFF, 0x7BFF},
        {-1e6f, 0xFBFF, 0xFBFF},    {kInf, 0x7C00, 0x7C00},      {-kInf, 0xFC00, 0xFC00},
        {kNaN, 0x7E00, 0x7E00},     {0.1f, 0x2E66, 0x2E66},      {1.0f, 0x3C00, 0x3C00},
        {1.00048828125f, 0x3C01, 0x3C01}, {2049.0f, 0x6801, 0x6801}, {-0.0f, 0x8000, 0x8000},
        {bits_f(0x33800000), 0x0001, 0x0001}, {bits_f(0x33000000), 0x0001, 0x0001},
        {bits_f(0x32800000), 0x0000, 0x0000},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(util_half_encode(c.x), c.plain) << c.x;
        EXPECT_EQ(util_half_encode_ext(c.x), c.ext) << c.x;
    }
    EXPECT_EQ(util_half_encode(-kNaN), 0xFE00);
}

#if defined(__SSE2__)
// Flush-to-zero and denormals-are-zero on for its life (as the shading runs).
struct denormals_flushed {
    // Initialised before the constructor body runs, so it holds the modes from before the change,
    // and the destructor puts back exactly those.
    const unsigned saved = _mm_getcsr();
    denormals_flushed() { _mm_setcsr(saved | 0x8040u); }
    ~denormals_flushed() { _mm_setcsr(saved); }
    // A copy would write the control register a second time at the end of its own life, so copying
    // is ruled out.
    denormals_flushed(const denormals_flushed &) = delete;
    denormals_flushed &operator=(const denormals_flushed &) = delete;
};

// The four-lane encode gives the scalar encodes' bits for both rules: bit patterns across the
// whole range, the limits, the rounding ties, the smallest halves and the special values, with
// the denormal modes off and on (the shading runs with them on).
TEST(FormatConv, HalfEncodeLanesMatchTheScalarEncodes) {
    std::vector<uint32_t> patterns = {0x477FEFFF, 0x477FF000, 0x477FFFFF, 0x47800000, 0x47801000, 0x38800000, 0x387FFFFF,
                                      0x33000000, 0x33000001, 0x32FFFFFF, 0x00000001, 0x007FFFFF, 0x7F7FFFFF, 0x7F800000,
                                      0x7F800001, 0x7FC00000, 0xFFFFFFFF, 0x80000000, 0x3F801000, 0x3F803000};
    // The step makes each pattern a 16-bit number repeated in both halves, so every sign, exponent
    // and high mantissa combination occurs once. The counter is 64 bits wide because a 32-bit one
    // would wrap and never reach the limit.
    for (uint64_t b = 0; b < (uint64_t(1) << 32); b += 0x10001) patterns.push_back(uint32_t(b));
    // The length is read once at the start, since the loop appends to the vector it walks.
    for (size_t k = 0, n = patterns.size(); k < n; ++k) patterns.push_back(patterns[k] ^ 0x80000000u);
    while (patterns.size() % 4) patterns.push_back(0);
    for (bool flushed : {false, true}) {
        // The optional keeps the modes on for the second pass only. Its destructor restores them
        // at the end of the pass, also when a failed ASSERT returns early.
        std::optional<denormals_flushed> flush;
        if (flushed) flush.emplace();
        // Four patterns are read at a time, so the list length has to be a multiple of four.
        for (size_t k = 0; k < patterns.size(); k += 4) {
            alignas(16) float x[4];
            for (int j = 0; j < 4; ++j) x[j] = bits_f(patterns[k + j]);
            alignas(16) uint32_t plain[4], ext[4];
            _mm_store_si128(reinterpret_cast<__m128i *>(plain), util_half_encode_lanes<false>(_mm_load_ps(x)));
            _mm_store_si128(reinterpret_cast<__m128i *>(ext), util_half_encode_lanes<true>(_mm_load_ps(x)));
            for (int j = 0; j < 4; ++j) {
                // Whole 32-bit lanes are compared, so the upper half of each lane must be zero.
                // The scalar encode runs under the same denormal modes as the lanes.
                ASSERT_EQ(plain[j], util_half_encode(x[j])) << std::hex << patterns[k + j] << " flushed " << flushed;
                ASSERT_EQ(ext[j], util_half_encode_ext(x[j])) << std::hex << patterns[k + j] << " flushed " << flushed;
            }
        }
    }
    // Eight lanes of two vectors packed in order, the sign bits kept.
    alignas(16) uint16_t packed[8];
    // Codes from 0x8000 up are the hard case: a signed saturating pack would see them as too large
    // and turn them into 0x7FFF.
    _mm_store_si128(reinterpret_cast<__m128i *>(packed), util_half_pack_lanes(_mm_setr_epi32(0x8000, 0xFFFF, 1, 0x7C00),
                                                                              _mm_setr_epi32(0x7FFF, 0xFC00, 0, 0x3C00)));
    const uint16_t want[8] = {0x8000, 0xFFFF, 1, 0x7C00, 0x7FFF, 0xFC00, 0, 0x3C00};
    for (int j = 0; j < 8; ++j) EXPECT_EQ(packed[j], want[j]) << j;
}
#endif

TEST(FormatConv, HalfDecodeIsExact) {
    EXPECT_EQ(util_half_decode(0x0001), 5.9604645e-08f);
    EXPECT_EQ(util_half_decode(0x03FF), 6.0975552e-05f);
    EXPECT_EQ(util_half_decode(0x7BFF), 65504.0f);
    EXPECT_EQ(util_half_decode(0x7C00), kInf);
    EXPECT_EQ(util_half_decode(0xFC00), -kInf);
    // These are compared as bits because a NaN never equals itself and -0.0 equals 0.0. 0x7D00
    // keeps its payload and its clear quiet bit.
    EXPECT_EQ(std::bit_cast<uint32_t>(util_half_decode(0x7D00)), 0x7FA00000u);
    EXPECT_EQ(std::bit_cast<uint32_t>(util_half_decode(0x7E00)), 0x7FC00000u);
    EXPECT_EQ(std::bit_cast<uint32_t>(util_half_decode(0x8000)), 0x80000000u);
    // Every finite half, both zeros and the denormals included, must survive decode and encode;
    // codes with a full exponent are left out.
    for (uint32_t h = 0; h < 0x10000; ++h)
        if ((h & 0x7C00) != 0x7C00) {
            EXPECT_EQ(util_half_encode(util_half_decode(uint16_t(h))), h);
        }
}

TEST(FormatConv, SrgbTablesAndConversions) {
    // Each row gives a byte, its sRGB encoding and its sRGB decoding. 128 encodes to 188 and 188
    // decodes back to 128, but dark bytes lose detail: 1 and 6 both decode to 0.
    const struct { int i, enc, dec; } rows[] = {{0, 0, 0}, {1, 13, 0}, {2, 22, 0}, {3, 28, 0}, {6, 42, 0},
                                               {7, 46, 1}, {10, 56, 1}, {64, 137, 13}, {128, 188, 55},
                                               {188, 223, 128}, {192, 225, 134}, {254, 255, 253}, {255, 255, 255}};
    for (const auto &r : rows) {
        EXPECT_EQ(srgb_encode_unorm8_table[r.i], r.enc) << r.i;
        EXPECT_EQ(srgb_decode_unorm8_table[r.i], r.dec) << r.i;
    }
    // Comparing bits holds the table to the exact float, with no rounding allowance.
    EXPECT_EQ(std::bit_cast<uint32_t>(srgb_decode_float_table[1]), 0x399F22B4u);
    EXPECT_EQ(std::bit_cast<uint32_t>(srgb_decode_float_table[64]), 0x3D51FFECu);
    EXPECT_EQ(std::bit_cast<uint32_t>(srgb_decode_float_table[128]), 0x3E5D0A89u);
    EXPECT_EQ(std::bit_cast<uint32_t>(srgb_decode_float_table[254]), 0x3F7DB8DEu);
    EXPECT_EQ(srgb_decode_float_table[255], 1.0f);
    const struct { int i; uint32_t v; } enc[] = {{0, 0x0073000D}, {7, 0x00A1000D}, {8, 0x00A7001A},
                                                 {48, 0x0B0F01CB}, {96, 0x5E0C0A23}, {103, 0x7C330723}};
    for (const auto &e : enc) EXPECT_EQ(srgb_encode_float_table[e.i], e.v) << e.i;
    EXPECT_EQ(util_srgb_encode_float(0.0f), 0);
    EXPECT_EQ(util_srgb_encode_float(-5.0f), 0);
    // NaN goes to 0 here, unlike util_float_to_unorm8, which gives 255 for a positive NaN.
    EXPECT_EQ(util_srgb_encode_float(kNaN), 0);
    EXPECT_EQ(util_srgb_encode_float(1.0f), 255);
    EXPECT_EQ(util_srgb_encode_float(2.0f), 255);
    EXPECT_EQ(util_srgb_encode_float(0.5f), 188);
    // The float encoder and the byte table disagree on exactly these linear bytes.
    const struct { int i, f, t; } differ[] = {{83, 154, 155}, {120, 183, 182}, {167, 211, 212},
                                              {176, 217, 216}, {217, 237, 238}};
    int mismatches = 0;
    for (int i = 0; i < 256; ++i)
        mismatches += util_srgb_encode_float(util_unorm8_to_float(uint8_t(i))) != srgb_encode_unorm8_table[i];
    // The count and the list work together: five mismatches in all, and the five listed bytes all
    // mismatch, so there can be no others.
    EXPECT_EQ(mismatches, 5);
    for (const auto &d : differ) {
        EXPECT_EQ(util_srgb_encode_float(util_unorm8_to_float(uint8_t(d.i))), d.f);
        EXPECT_EQ(srgb_encode_unorm8_table[d.i], d.t);
    }
}

}  // namespace
