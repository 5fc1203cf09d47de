// Bounded formatting, aligned blocks, bit scans, half floats, checksum and number parsing.
#include "util/numeric.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <bit>
#include <limits>
#include <string>

#include "util/aligned_memory.h"
#include "util/bits.h"
#include "util/bounded_printf.h"
#include "util/half_float.h"

namespace {

// Checks the small numeric and memory helpers against tables of inputs and exact results. Floats
// are compared through their bit patterns where == would mislead: -0.0 equals 0.0, and a NaN
// equals nothing, itself included. Several checks are static_asserts, so they also require the
// function to work at compile time. The tests are independent of one another; the locale test is
// the one that changes process-wide settings.
uint32_t bits_of(float f) { return std::bit_cast<uint32_t>(f); }

TEST(BoundedPrintf, CutsAndReportsTheFullLength) {
    struct {
        const char *text;
        const char *stored;
        int32_t result;
    } cases[] = {{"hello", "hel", 5}, {"hell", "hel", 4}, {"hel", "hel", 3}, {"", "", 0}};
    for (auto c : cases) {
        // Filled with a marker so that a missing terminator shows up as a wrong string.
        char buf[4] = {'#', '#', '#', '#'};
        EXPECT_EQ(util_bounded_printf(buf, sizeof buf, "%s", c.text), c.result);
        EXPECT_STREQ(buf, c.stored);
    }
    char untouched = '#';
    // With size 0 not even a terminator may be written, but the full length is still reported.
    EXPECT_EQ(util_bounded_printf(&untouched, 0, "%s", "hello"), 5);
    EXPECT_EQ(untouched, '#');
}

TEST(AlignedMemory, AlignmentZeroingAndRealloc) {
    for (uint32_t alignment : {1u, 8u, 16u, 64u, 4096u}) {
        util_unique_aligned p(util_aligned_alloc(100, alignment));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p.get()) % alignment, 0u);
    }
    auto *z = static_cast<unsigned char *>(util_aligned_zalloc(300, 32));
    for (int i = 0; i < 300; ++i) ASSERT_EQ(z[i], 0);
    memset(z, 0x5A, 300);
    // The caller passes the old size along with the new one. After success only the returned
    // pointer may be used. The block was aligned to 32, but the check below asks for no more than
    // 16 after a resize.
    auto *r = static_cast<unsigned char *>(util_aligned_realloc(z, 300, 5000));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 16, 0u);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(r[i], 0x5A);
    r = static_cast<unsigned char *>(util_aligned_realloc(r, 5000, 10));
    EXPECT_EQ(r[9], 0x5A);
    // A new size of 0 frees the block and returns null, so here null does not mean failure and r
    // must not be freed again.
    EXPECT_EQ(util_aligned_realloc(r, 10, 0), nullptr);  // released
    void *fresh = util_aligned_realloc(nullptr, 0, 24);
    EXPECT_NE(fresh, nullptr);
    util_aligned_free(fresh);
    util_aligned_free(nullptr);
    EXPECT_EQ(util_aligned_alloc(size_t(1) << 62, 16), nullptr);
}

// Positions count from 1, leaving 0 to mean that no bit is set. In 0x00F00000 the lowest set bit
// is bit 20, so the result is 21.
TEST(Bits, ScansAndCounts) {
    static_assert(util_first_set_bit(0x80000000u) == 32);
    static_assert(util_first_set_bit(1) == 1);
    static_assert(util_first_set_bit(0) == 0);
    static_assert(util_first_set_bit(0x00F00000u) == 21);
    static_assert(util_first_set_bit64(uint64_t(1) << 32) == 33);
    static_assert(util_first_set_bit64(uint64_t(1) << 63) == 64);
    static_assert(util_first_set_bit64(0) == 0);
    static_assert(util_count_bits(0xF0F0u) == 8);
    static_assert(util_count_bits64(~uint64_t(0)) == 64);
    // The lowest bit wins over the one in the upper half: 4 is bit 2, hence 3.
    EXPECT_EQ(util_first_set_bit64(0x100000000ull | 4u), 3);
}

TEST(HalfFloat, FromFloat) {
    // Near the top of the half range the values are 32 apart, so 65520 lies exactly between 65504
    // and 65536. Denormals are multiples of 2^-24: 2^-15 is 512 of them, 0x0200, and 0x1.8p-25 is
    // 0.75 of one and rounds up to 0x0001. A NaN keeps its sign but loses its payload, giving
    // 0x7C01 or 0xFC01.
    struct {
        float in;
        uint16_t out;
    } cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},
        {65519.99f, 0x7BFF},
        {65520.0f, 0x7C00},  // a tie rounded to even, carried into infinity
        {0x1p-24f, 0x0001},  // the smallest denormal
        {0x1p-25f, 0x0000},  // a tie rounded to even
        {0x1.8p-25f, 0x0001},
        {0x1p-14f, 0x0400},
        {0x1p-15f, 0x0200},
        {0x1.ff8p-15f, 0x03FF},  // the largest denormal
        {0x1.ffcp-15f, 0x0400},  // a tie rounded to even, into the smallest normal
        {-1e-10f, 0x8000},
        {std::numeric_limits<float>::denorm_min(), 0x0000},
        {-std::numeric_limits<float>::denorm_min(), 0x8000},
        {1e10f, 0x7C00},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        {std::bit_cast<float>(0x7FC00000u), 0x7C01},
        {std::bit_cast<float>(0xFF812345u), 0xFC01},
    };
    for (auto c : cases) EXPECT_EQ(util_half_from_float(c.in), c.out) << c.in;
    static_assert(util_half_from_float(65504.0f) == 0x7BFF);
}

TEST(HalfFloat, ToFloat) {
    EXPECT_EQ(bits_of(util_float_from_half(0x8000)), 0x80000000u);
    EXPECT_EQ(util_float_from_half(0x0001), 0x1p-24f);
    EXPECT_EQ(util_float_from_half(0x03FF), 1023 * 0x1p-24f);
    EXPECT_EQ(util_float_from_half(0x8001), -0x1p-24f);
    EXPECT_EQ(util_float_from_half(0x7BFF), 65504.0f);
    EXPECT_EQ(util_float_from_half(0x7C00), std::numeric_limits<float>::infinity());
    EXPECT_EQ(util_float_from_half(0xFC00), -std::numeric_limits<float>::infinity());
    // A NaN widens to one fixed pattern per sign whatever its payload was, and has to be compared
    // as bits.
    EXPECT_EQ(bits_of(util_float_from_half(0x7E00)), 0x7F800001u);
    EXPECT_EQ(bits_of(util_float_from_half(0x7C01)), 0x7F800001u);
    EXPECT_EQ(bits_of(util_float_from_half(0xFE00)), 0xFF800001u);
}

TEST(HalfFloat, EveryNonNanHalfSurvivesTheRoundTrip) {
    for (uint32_t h = 0; h <= 0xFFFF; ++h) {
        // Exponent bits all set with a non-zero fraction is a NaN. These are left out because they
        // do not come back unchanged: 0x7E00 widens to 0x7F800001, which narrows to 0x7C01.
        if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0) continue;
        ASSERT_EQ(util_half_from_float(util_float_from_half(static_cast<uint16_t>(h))), h) << h;
    }
}

TEST(Numeric, RoundNearestEven) {
    // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. 0.49999997 is the float just
    // below one half; adding 0.5 to it in float arithmetic rounds to 1.0, so the add-and-truncate
    // method would return 1 here. Values out of range stop at the int32_t limits, and a NaN gives
    // 0.
    struct {
        float in;
        int32_t out;
    } cases[] = {{2.5f, 2},       {3.5f, 4},        {-2.5f, -2},        {0.49999997f, 0},
                 {-0.5f, 0},      {1e20f, INT32_MAX}, {-1e20f, INT32_MIN},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (auto c : cases) EXPECT_EQ(util_round_nearest_even(c.in), c.out) << c.in;
}

TEST(Numeric, TextChecksum) {
    EXPECT_EQ(util_text_checksum(""), 2u);
    EXPECT_EQ(util_text_checksum("abc"), 595u);
    // The byte counts as -128, not 128. The sum is -125, which wraps to 4294967171 as unsigned.
    EXPECT_EQ(util_text_checksum("\x80"), static_cast<uint32_t>(1 - 128 + 2));
}

TEST(Numeric, ParseDouble) {
    EXPECT_EQ(util_parse_double("1.5lf"), 1.5);
    EXPECT_EQ(util_parse_double("2.0f"), 2.0);
    EXPECT_EQ(util_parse_double("1e3"), 1000.0);
    EXPECT_EQ(util_parse_double(".25"), 0.25);
    EXPECT_EQ(util_parse_double("5."), 5.0);
    // An exponent letter with no digits after it is dropped and the number before it stands.
    EXPECT_EQ(util_parse_double("1e"), 1.0);
    EXPECT_EQ(util_parse_double("-3.5"), -3.5);
    EXPECT_EQ(util_parse_double("+3.5"), 3.5);
    EXPECT_EQ(util_parse_double("  7"), 7.0);
    EXPECT_EQ(util_parse_double("abc"), 0.0);
    EXPECT_EQ(util_parse_double(""), 0.0);
    EXPECT_EQ(util_parse_double("--1"), 0.0);
    EXPECT_EQ(util_parse_double("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(util_parse_double("-1e999"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(util_parse_double("0.0000001e-400"), 0.0);
    EXPECT_EQ(util_parse_double("1.5e-320"), 1.5e-320);  // a denormal
    // The exponent alone is beyond the range of a double, but 1e-15 times 1e309 is 1e294. Overflow
    // can be judged only after digits and exponent are combined.
    EXPECT_EQ(util_parse_double("0.000000000000001e309"), 1e294);
    EXPECT_EQ(bits_of(util_parse_float("-0.0")), 0x80000000u);
}

// The text is converted to a double first and that double to a float, so rounding happens twice.
// 1e39 is an ordinary double but too large for a float, and becomes infinity in the second step.
TEST(Numeric, ParseFloatRoundsTwice) {
    EXPECT_EQ(util_parse_float("0.1"), static_cast<float>(0.1));
    EXPECT_EQ(util_parse_float("1e39"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(util_parse_float("-1e39"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(util_parse_float("3.4028235e38"), std::numeric_limits<float>::max());
    EXPECT_EQ(util_parse_float("3.402823567797336e38"),
              std::numeric_limits<float>::max());  // a double just below the midpoint
    EXPECT_EQ(util_parse_float("3.40282356779733661637539395458142568448e38"),
              std::numeric_limits<float>::infinity());  // the midpoint: ties to even
    // 1 + 2^-24 + 2^-60: nearest double is 1 + 2^-24, a float tie that rounds down to 1
    // (a direct conversion would give the next float up).
    EXPECT_EQ(util_parse_float("1.00000005960464477539930598569"), 1.0f);
}

TEST(Numeric, ParseIgnoresTheLocale) {
#ifdef VORN_TEST_LOCPATH
    // Must come before setlocale, which is when the C library looks for locale data in this
    // directory.
    setenv("LOCPATH", VORN_TEST_LOCPATH, 1);
#endif
    const char *german = nullptr;
    // Tries two spellings of each locale name, since systems differ in which one they accept, and
    // keeps the first that is installed.
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if ((german = setlocale(LC_NUMERIC, name)) != nullptr) break;
    if (german == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_STREQ(localeconv()->decimal_point, ",");
    EXPECT_EQ(util_parse_double("1.5"), 1.5);
    EXPECT_EQ(util_parse_float("2.25f"), 2.25f);
    // Parsing stops at the comma even though the active locale uses it as the decimal point;
    // strtod would return 1.5 here.
    EXPECT_EQ(util_parse_double("1,5"), 1.0);
    // The locale belongs to the whole process, so it is reset before other tests format or parse
    // numbers.
    setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
}

}  // namespace
