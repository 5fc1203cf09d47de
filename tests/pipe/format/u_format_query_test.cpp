// Format predicates, raw-copy compatibility, the 8-bit fit, swizzles and translation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pipe/format/u_format.h"

namespace {

// An undescribed value gives null, so the loop that counts 8-bit fits tests the result before use.
const util_format_desc *D(pipe_format f) { return util_format_get_desc(f); }
// Must stay a value without a descriptor; if a format is ever numbered 73, pick another free one.
const pipe_format kHole = static_cast<pipe_format>(73);

TEST(FormatQuery, Predicates) {
    // Packed 11-11-10 and BPTC formats answer false although they hold floats, so false does not
    // mean fixed point.
    EXPECT_FALSE(util_format_test_float(PIPE_FORMAT_R11G11B10_FLOAT));
    EXPECT_FALSE(util_format_test_float(PIPE_FORMAT_BPTC_RGB_FLOAT));
    EXPECT_TRUE(util_format_test_float(PIPE_FORMAT_R16_FLOAT));
    EXPECT_TRUE(util_format_test_float(PIPE_FORMAT_Z32_FLOAT));
    EXPECT_TRUE(util_format_test_float(PIPE_FORMAT_Z32_FLOAT_S8X24_UINT));
    EXPECT_FALSE(util_format_test_snorm(PIPE_FORMAT_R8SG8SB8UX8U_NORM));
    EXPECT_FALSE(util_format_test_snorm(PIPE_FORMAT_R8_SINT));
    EXPECT_TRUE(util_format_test_snorm(PIPE_FORMAT_R8G8B8X8_SNORM));
    EXPECT_FALSE(util_format_test_has_alpha(PIPE_FORMAT_B8G8R8X8_UNORM));
    EXPECT_FALSE(util_format_test_has_alpha(PIPE_FORMAT_L8_UNORM));
    EXPECT_FALSE(util_format_test_has_alpha(PIPE_FORMAT_Z24_UNORM_S8_UINT));
    EXPECT_FALSE(util_format_test_has_alpha(PIPE_FORMAT_UYVY));
    EXPECT_TRUE(util_format_test_has_alpha(PIPE_FORMAT_A8_UNORM));
    EXPECT_TRUE(util_format_test_has_alpha(PIPE_FORMAT_L8A8_UNORM));
    EXPECT_TRUE(util_format_test_luminance(PIPE_FORMAT_L8_SRGB));
    EXPECT_TRUE(util_format_test_luminance_alpha(PIPE_FORMAT_L16A16_FLOAT));
    EXPECT_TRUE(util_format_test_intensity(PIPE_FORMAT_I32_FLOAT));
    EXPECT_TRUE(util_format_test_alpha(PIPE_FORMAT_A16_SNORM));
    EXPECT_TRUE(util_format_test_pure_uint(PIPE_FORMAT_R32G32B32X32_UINT));
    EXPECT_TRUE(util_format_test_pure_sint(PIPE_FORMAT_L8A8_SINT));
    EXPECT_FALSE(util_format_test_pure_integer(kHole));
    EXPECT_FALSE(util_format_test_has_alpha(kHole));
    int subsampled = 0;
    for (uint32_t v = 0; v < PIPE_FORMAT_COUNT; ++v) subsampled += util_format_test_subsampled_422(pipe_format(v));
    EXPECT_EQ(subsampled, 6);
    EXPECT_FALSE(util_format_test_supported(PIPE_FORMAT_R32_FLOAT, 2));
    EXPECT_TRUE(util_format_test_supported(PIPE_FORMAT_R32_FLOAT, 8));
    EXPECT_TRUE(util_format_test_supported(PIPE_FORMAT_R11G11B10_FLOAT, 2));
    EXPECT_TRUE(util_format_test_supported(kHole, 2));
}

TEST(FormatQuery, DepthResolutionCompatibilityAndFit) {
    // An n-bit normalized depth has a step of 1 / (2^n - 1); the stencil bits of Z24_UNORM_S8_UINT
    // do not count towards n.
    EXPECT_DOUBLE_EQ(util_format_min_resolvable_depth(D(PIPE_FORMAT_Z16_UNORM)), 1.0 / 65535);
    EXPECT_DOUBLE_EQ(util_format_min_resolvable_depth(D(PIPE_FORMAT_Z32_UNORM)), 1.0 / 4294967295.0);
    EXPECT_DOUBLE_EQ(util_format_min_resolvable_depth(D(PIPE_FORMAT_Z24_UNORM_S8_UINT)), 1.0 / 16777215);
    // Float depth has no fixed step and gets the 24-bit one: the literal is 1 / 16777215. S8_UINT,
    // which has no depth at all, gets the same value, not zero.
    EXPECT_DOUBLE_EQ(util_format_min_resolvable_depth(D(PIPE_FORMAT_Z32_FLOAT)), 5.960464832810452e-08);
    EXPECT_DOUBLE_EQ(util_format_min_resolvable_depth(D(PIPE_FORMAT_S8_UINT)), 5.960464832810452e-08);
    // The order is source, then destination. Alpha may land in padding, but padding copied into
    // alpha would show up as arbitrary opacity, so the reverse is refused.
    EXPECT_TRUE(util_format_bits_compatible(D(PIPE_FORMAT_B8G8R8A8_UNORM), D(PIPE_FORMAT_B8G8R8X8_UNORM)));
    EXPECT_FALSE(util_format_bits_compatible(D(PIPE_FORMAT_B8G8R8X8_UNORM), D(PIPE_FORMAT_B8G8R8A8_UNORM)));
    EXPECT_TRUE(util_format_bits_compatible(D(PIPE_FORMAT_R8_UINT), D(PIPE_FORMAT_R8_USCALED)));
    EXPECT_TRUE(util_format_bits_compatible(D(PIPE_FORMAT_R8_USCALED), D(PIPE_FORMAT_R8_UINT)));
    int fits = 0;
    for (uint32_t v = 0; v < PIPE_FORMAT_COUNT; ++v)
        if (const util_format_desc *d = D(pipe_format(v))) fits += util_format_test_fits_unorm8(d);
    EXPECT_EQ(fits, 42);
}

TEST(FormatQuery, Swizzles) {
    const uint8_t first[4] = {2, 1, 0, 3}, second[4] = {0, 4, 5, 6};
    uint8_t out[4];
    // Selectors 0 to 3 name a channel, and 4, 5 and 6 stand for zero, one and none. For a channel,
    // out[i] is first[second[i]], so out[0] = first[0] = 2; the constants pass through unchanged.
    util_format_swizzle_compose(first, second, out);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(out[3], 6);
    uint8_t composed[4] = {2, 1, 0, 3};
    const uint8_t reverse[4] = {3, 2, 1, 0};
    // The right result is {3, 0, 1, 2}. Without a temporary, element 0 would already be 3 when
    // element 3 reads it, giving 3 where 2 is expected.
    util_format_swizzle_compose(composed, reverse, composed);  // in place
    EXPECT_EQ(composed[0], 3);
    EXPECT_EQ(composed[3], 2);
    uint32_t c[4] = {10, 20, 30, 40};
    const uint8_t s[4] = {3, 5, 4, 6};
    util_format_swizzle_color(c, c, s, true);  // in place
    EXPECT_EQ(c[0], 40u);
    EXPECT_EQ(c[1], 1u);
    EXPECT_EQ(c[2], 0u);
    // Selector 6 writes 0 in this function, while the float version below leaves the destination's
    // 9 in place.
    EXPECT_EQ(c[3], 0u);
    float f[4] = {9, 9, 9, 9};
    const float src[4] = {1, 2, 3, 4};
    util_format_swizzle_rgba_float(f, src, s);
    EXPECT_EQ(f[0], 4.0f);
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_EQ(f[2], 0.0f);
    EXPECT_EQ(f[3], 9.0f);
    float u[4] = {9, 9, 9, 9};
    const uint8_t s2[4] = {1, 1, 4, 0};
    // Works the other way round: src[i] goes to u[s2[i]]. Both 1 and 2 are sent to u[1] and the
    // later one stays, selector 4 drops the 3, and u[2] is not a target.
    util_format_unswizzle_rgba_float(u, src, s2);
    EXPECT_EQ(u[1], 2.0f);
    EXPECT_EQ(u[0], 4.0f);
    EXPECT_EQ(u[2], 9.0f);
}

TEST(FormatQuery, RectangleReadStartsAtTheBlock) {
    std::vector<uint8_t> img(64 * 4);
    for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i);
    uint8_t px[4];
    // Bytes hold their own offset, so the result tells where the read began: row 2 of 32 bytes
    // plus pixel 3 of 4 bytes is 76.
    util_format_read_rgba_8unorm(PIPE_FORMAT_R8G8B8A8_UNORM, px, 4, img.data(), 32, 3, 2, 1, 1);
    EXPECT_EQ(px[0], 2 * 32 + 12);
}

TEST(FormatTranslate, PathsBetweenFormats) {
    // Depth only: Z32_FLOAT has no stencil slots.
    const uint32_t zs = 0xAB000000u | 0x7FFFFF;
    float zf = -1;
    EXPECT_TRUE(util_format_translate_rect(PIPE_FORMAT_Z32_FLOAT, &zf, 4, 0, 0, PIPE_FORMAT_Z24_UNORM_S8_UINT,
                                           &zs, 4, 0, 0, 1, 1));
    // 0x7FFFFF / 0xFFFFFF is just under one half, hence the tolerance; the 0xAB stencil must not
    // leak in.
    EXPECT_NEAR(zf, 0.5f, 1e-6);
    // A colour source has no depth slot: nothing is written, yet the call succeeds.
    const float r = 0.25f;
    float untouched = 7.0f;
    EXPECT_TRUE(util_format_translate_rect(PIPE_FORMAT_Z32_FLOAT, &untouched, 4, 0, 0, PIPE_FORMAT_R32_FLOAT,
                                           &r, 4, 0, 0, 1, 1));
    EXPECT_EQ(untouched, 7.0f);
    // X to A goes through 8-bit RGBA and writes 255; A to X is a raw copy.
    const uint32_t x8 = 0x12345678u;
    uint32_t a8 = 0;
    EXPECT_TRUE(util_format_translate_rect(PIPE_FORMAT_B8G8R8A8_UNORM, &a8, 4, 0, 0, PIPE_FORMAT_B8G8R8X8_UNORM,
                                           &x8, 4, 0, 0, 1, 1));
    EXPECT_EQ(a8, 0xFF345678u);
    uint32_t x_out = 0;
    EXPECT_TRUE(util_format_translate_rect(PIPE_FORMAT_B8G8R8X8_UNORM, &x_out, 4, 0, 0, PIPE_FORMAT_B8G8R8A8_UNORM,
                                           &x8, 4, 0, 0, 1, 1));
    EXPECT_EQ(x_out, x8);
    // Float path between formats that do not fit 8 bits.
    const float four[4] = {0.5f, 0.25f, 2.0f, 1.0f};
    uint16_t halves[4] = {};
    EXPECT_TRUE(util_format_translate_rect(PIPE_FORMAT_R16G16B16A16_FLOAT, halves, 8, 0, 0,
                                           PIPE_FORMAT_R32G32B32A32_FLOAT, four, 16, 0, 0, 1, 1));
    EXPECT_EQ(halves[0], 0x3800);
    // 0x4000 is 2.0 as a half float. A detour through 8-bit unorm would have clamped it to 1.0,
    // which is 0x3C00.
    EXPECT_EQ(halves[2], 0x4000);
    // Undescribed formats and missing slots fail without writing.
    EXPECT_FALSE(util_format_translate_rect(kHole, halves, 8, 0, 0, PIPE_FORMAT_R8_UNORM, four, 1, 0, 0, 1, 1));
    EXPECT_FALSE(util_format_translate_rect(PIPE_FORMAT_R8_UINT, halves, 8, 0, 0, PIPE_FORMAT_R8_UNORM, four, 1,
                                            0, 0, 1, 1));
}

TEST(FormatTranslate, BlockFormatAndRemainderRows) {
    // RGTC1 (4x4 blocks) to R8: height 6 converts one group of 4 rows, then 2 rows.
    uint8_t blocks[2 * 8] = {};
    // With zero indices each texel of an RGTC1 block takes the first endpoint, byte 0. The first
    // block therefore decodes to 90 and the one below it to 40.
    blocks[0] = 90;
    blocks[8] = 40;
    // Six rows of 4 bytes plus 4 guard bytes: writing a whole block for the last 2 rows would
    // overwrite r8[24].
    std::vector<uint8_t> r8(4 * 6 + 4, 0xEE);
    ASSERT_TRUE(util_format_translate_rect(PIPE_FORMAT_R8_UNORM, r8.data(), 4, 0, 0, PIPE_FORMAT_RGTC1_UNORM,
                                           blocks, 8, 0, 0, 4, 6));
    EXPECT_EQ(r8[0], 90);
    EXPECT_EQ(r8[4 * 5 + 3], 40);
    EXPECT_EQ(r8[24], 0xEE);
}

}  // namespace
