// Tests of the inline rounding helpers against the C rules they replace.
#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "pipe/util/u_math.h"

namespace {

uint32_t bits_of(float f) {
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}
float float_of(uint32_t b) {
    float f;
    memcpy(&f, &b, 4);
    return f;
}

// floor(x) by the C rule, written out: the largest integral value not above x; zeros, NaN
// and infinities returned as they are; every float of magnitude 2^23 or more is integral.
struct floor_case {
    float x;
    float floor;
};
const floor_case FLOOR_CASES[] = {
    {0.0f, 0.0f},
    {-0.0f, -0.0f},
    {0.5f, 0.0f},
    {-0.5f, -1.0f},
    {1.5f, 1.0f},
    {-1.5f, -2.0f},
    {2.5f, 2.0f},
    {-2.5f, -3.0f},
    {0.99999994f, 0.0f},
    {-0.99999994f, -1.0f},
    {1.0f, 1.0f},
    {-1.0f, -1.0f},
    {8388607.5f, 8388607.0f},  // the largest float with a fraction
    {-8388607.5f, -8388608.0f},
    {8388608.0f, 8388608.0f},
    {-8388608.0f, -8388608.0f},
    {8388609.0f, 8388609.0f},
    {2147483648.0f, 2147483648.0f},  // beyond every 32-bit integer: no conversion may be taken
    {-2147483648.0f, -2147483648.0f},
    {-2147483904.0f, -2147483904.0f},
    {4294967296.0f, 4294967296.0f},
    {FLT_MAX, FLT_MAX},
    {-FLT_MAX, -FLT_MAX},
    {INFINITY, INFINITY},
    {-INFINITY, -INFINITY},
    {FLT_MIN, 0.0f},
    {-FLT_MIN, -1.0f},
    {1.0e-45f, 0.0f},  // the smallest denormal
    {-1.0e-45f, -1.0f},
    {1.1754942e-38f, 0.0f},  // the largest denormal
    {-1.1754942e-38f, -1.0f},
    {-7.0000005f, -8.0f},
    {123456.75f, 123456.0f},
};

TEST(UtilFloorf, EdgeValuesFollowTheCRule) {
    for (const floor_case &c : FLOOR_CASES) {
        const float got = util_floorf(c.x);
        EXPECT_EQ(bits_of(got), bits_of(c.floor)) << "floor(" << c.x << ") gave " << got;
        EXPECT_EQ(bits_of(got), bits_of(floorf(c.x))) << "against the C runtime at " << c.x;
    }
    for (const uint32_t nan : {0x7FC00000u, 0xFFC00000u, 0x7FC12345u}) {
        EXPECT_TRUE(isnan(util_floorf(float_of(nan)))) << std::hex << nan;
    }
}

// Every 4099th bit pattern (both signs, all exponents) against the C runtime's floorf, bit for
// bit; NaN patterns must stay NaN.
TEST(UtilFloorf, SpreadOfBitPatternsMatchesTheCRuntime) {
    for (uint64_t b = 0; b <= 0xFFFFFFFFull; b += 4099) {
        const float x = float_of(uint32_t(b));
        if (isnan(x)) {
            ASSERT_TRUE(isnan(util_floorf(x))) << std::hex << b;
            continue;
        }
        ASSERT_EQ(bits_of(util_floorf(x)), bits_of(floorf(x))) << std::hex << b;
    }
}

// With denormals read as zero (as texture sampling may run), a denormal's floor is the zero of
// its sign, as the processor's own rounding gives it.
TEST(UtilFloorf, DenormalsReadAsZeroGiveSignedZero) {
    const uint32_t caller = util_fp_mode_read();
    if ((util_fp_mode_flush_denormals(caller) & UTIL_FP_MODE_DENORMALS_ARE_ZERO) == 0) {
        util_fp_mode_write(caller);
        GTEST_SKIP() << "no denormals-are-zero mode on this processor";
    }
    volatile float pos = 1.0e-45f, neg = -1.0e-45f;
    const float up = util_floorf(pos), down = util_floorf(neg);
    util_fp_mode_write(caller);
    EXPECT_EQ(bits_of(up), bits_of(0.0f));
    EXPECT_EQ(bits_of(down), bits_of(-0.0f));
}

}  // namespace
