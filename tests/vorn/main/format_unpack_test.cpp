// Colour row unpacking.
#include "vorn/main/format_unpack.h"

#include <gtest/gtest.h>
#include <string.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "vorn/main/format_pack.h"
#include "vorn/main/formats.h"

namespace {

using floats = std::vector<float>;
using bytes = std::vector<uint8_t>;

// Runs texel bytes through the row unpackers and checks the RGBA values as floats, bytes or 32-bit
// integers. The helpers work out the texel count from the input length and the block size of the
// format, then prefill the output with a value that the tests do not expect back. Integer formats
// go through a separate entry point, and a format that an unpacker rejects must leave its output
// as it was. One case packs a texel first and unpacks it again, which ties the two directions
// together.
floats unpack_float(int32_t format, bytes texels) {
    const uint32_t n = static_cast<uint32_t>(texels.size() / _vorn_format_block_bytes(format));
    floats out(4 * n, -7.0f);
    _vorn_unpack_rgba_row(format, n, texels.data(), reinterpret_cast<float(*)[4]>(out.data()));
    return out;
}
// The input length must be a whole number of texels, since the division drops any remainder. An
// output left at 0xCD means that the unpacker never wrote there.
bytes unpack_ubyte(int32_t format, bytes texels) {
    const uint32_t n = static_cast<uint32_t>(texels.size() / _vorn_format_block_bytes(format));
    bytes out(4 * n, 0xCD);
    _vorn_unpack_rgba_row_to_ubyte(format, n, texels.data(), reinterpret_cast<uint8_t(*)[4]>(out.data()));
    return out;
}
// Comparing bit patterns pins down the last bit of a result, which a printed decimal could hide.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

TEST(UnpackRow, NormalizedToFloat) {
    // This value comes from multiplying by the rounded reciprocal of 255. A correctly rounded
    // 3/255 would be one unit lower, 0x3C40C0C1, so replacing the multiplication with a division
    // breaks the check.
    EXPECT_EQ(bits(unpack_float(VORN_FORMAT_R_UNORM8, {3})[0]), 0x3C40C0C2u);
    EXPECT_EQ(unpack_float(VORN_FORMAT_R_UNORM8, {255})[0], 1.0f);
    EXPECT_EQ(unpack_float(VORN_FORMAT_R_UNORM16, {0xFF, 0xFF})[0], 1.0f);
    // The top byte 0x40 puts 1 in the two alpha bits, and 1 of 3 is one third.
    EXPECT_EQ(unpack_float(VORN_FORMAT_B10G10R10A2_UNORM, {0, 0, 0, 0x40})[3], 0.333333343f);
    // Signed bytes divide by 127, so -128 and -127 both give -1 and the range stays symmetric.
    // 0x82 is -126 and lands just above -1.
    const floats s = unpack_float(VORN_FORMAT_R_SNORM8, {0x80, 0x81, 0x82, 0x7F});
    EXPECT_EQ(s[0], -1.0f);
    EXPECT_EQ(s[4], -1.0f);
    EXPECT_EQ(bits(s[8]), 0xBF7DFBF8u);
    EXPECT_EQ(s[12], 1.0f);
    // Luminance sRGB is returned as the plain 128/255, without decoding the curve.
    EXPECT_EQ(unpack_float(VORN_FORMAT_L_SRGB8, {128})[0], 0.501960814f);
    EXPECT_EQ(unpack_float(VORN_FORMAT_R8G8B8A8_SRGB, {255, 0, 0, 0})[0], 1.0f);
}

// A channel that the format lacks reads as 0 for colour and 1 for alpha. Luminance is copied to
// red, green and blue, while intensity also fills alpha, which is why I_UNORM8 with 0 gives alpha
// 0. The X byte 0x12 of X8B8G8R8 is ignored and alpha reads 255.
TEST(UnpackRow, Placement) {
    EXPECT_EQ(unpack_float(VORN_FORMAT_A_UNORM8, {255}), (floats{0, 0, 0, 1}));
    EXPECT_EQ(unpack_float(VORN_FORMAT_L_UNORM8, {255}), (floats{1, 1, 1, 1}));
    EXPECT_EQ(unpack_float(VORN_FORMAT_I_UNORM8, {0}), (floats{0, 0, 0, 0}));
    EXPECT_EQ(unpack_float(VORN_FORMAT_R8G8_UNORM, {255, 0}), (floats{1, 0, 0, 1}));
    EXPECT_EQ(unpack_ubyte(VORN_FORMAT_X8B8G8R8_UNORM, {0x12, 1, 2, 3}), (bytes{3, 2, 1, 255}));
    EXPECT_EQ(unpack_float(VORN_FORMAT_B5G6R5_UNORM, {0x1F, 0x00}), (floats{0, 0, 1, 1}));
}

// Narrow fields grow by repeating their top bits: blue 16 in B5G6R5 becomes (16 << 3) | (16 >> 2)
// = 132. Negative signed values clamp to 0, and 0x40 becomes 129 because 64/127 is a little over
// one half. R8G8B8A8_SRGB decodes colour 128 to 55 but passes alpha 128 through, and L_SRGB8 keeps
// its 128.
TEST(UnpackRow, ToUbyte) {
    struct C {
        int32_t format;
        bytes texel;
        bytes rgba;
    } const cases[] = {
        {VORN_FORMAT_B5G6R5_UNORM, {0x10, 0xF8}, {255, 0, 132, 255}},
        {VORN_FORMAT_R_SNORM8, {0x80}, {0, 0, 0, 255}},
        {VORN_FORMAT_R_SNORM8, {0x7F}, {255, 0, 0, 255}},
        {VORN_FORMAT_R_SNORM8, {0x40}, {129, 0, 0, 255}},
        {VORN_FORMAT_R8G8B8A8_SRGB, {128, 255, 0, 128}, {55, 255, 0, 128}},
        {VORN_FORMAT_L_SRGB8, {128}, {128, 128, 128, 255}},
        {VORN_FORMAT_R10G10B10A2_UNORM, {0x00, 0x02, 0, 0}, {128, 0, 0, 0}},
        {VORN_FORMAT_R_UNORM16, {0x00, 0x80}, {128, 0, 0, 255}},
    };
    for (const C &c : cases) EXPECT_EQ(unpack_ubyte(c.format, c.texel), c.rgba) << _vorn_format_name_of(c.format);
    // 3-bit fields replicate their bits.
    bytes reds;
    // Red is the low three bits of R3G3B2, so v can serve as the whole texel. For v = 2 the
    // pattern 010 repeats as 01001001, which is 73.
    for (uint8_t v = 0; v < 8; ++v) reds.push_back(unpack_ubyte(VORN_FORMAT_R3G3B2_UNORM, {v})[0]);
    EXPECT_EQ(reds, (bytes{0, 36, 73, 109, 146, 182, 219, 255}));
    // The float fallback rounds to even and takes NaN to 0.
    float f[4] = {0.5f, -0.0f, 1.0000001f, std::nanf("")};
    bytes raw(16);
    memcpy(raw.data(), f, 16);
    EXPECT_EQ(unpack_ubyte(VORN_FORMAT_RGBA_FLOAT32, raw), (bytes{128, 0, 255, 0}));
    // A long float row crosses the stack chunk.
    std::vector<float> row(4 * 200, 1.0f);
    bytes longraw(row.size() * 4);
    memcpy(longraw.data(), row.data(), longraw.size());
    // All 800 bytes must be 255, so a texel skipped where one chunk ends and the next begins would
    // show up as 0xCD.
    EXPECT_EQ(unpack_ubyte(VORN_FORMAT_RGBA_FLOAT32, longraw), bytes(800, 255));
}

TEST(UnpackRow, OwnLayouts) {
    auto word = [](uint32_t w) { bytes b(4); memcpy(b.data(), &w, 4); return b; };
    EXPECT_EQ(unpack_float(VORN_FORMAT_R11G11B10_FLOAT, word(0x7C0))[0], INFINITY);
    EXPECT_TRUE(std::isnan(unpack_float(VORN_FORMAT_R11G11B10_FLOAT, word(0x7C1))[0]));
    EXPECT_EQ(unpack_float(VORN_FORMAT_R11G11B10_FLOAT, word(0x3C0))[0], 1.0f);
    // With exponent 0 the mantissa counts in steps of 2^-14 / 64 = 2^-20. Blue has one mantissa
    // bit fewer, so its smallest step in the next check is 2^-19.
    EXPECT_EQ(unpack_float(VORN_FORMAT_R11G11B10_FLOAT, word(0x001))[0], 0x1p-20f);
    EXPECT_EQ(unpack_float(VORN_FORMAT_R11G11B10_FLOAT, word(1u << 22))[2], 0x1p-19f);
    EXPECT_EQ(unpack_float(VORN_FORMAT_R11G11B10_FLOAT, word(0x3E0u << 22))[2], INFINITY);
    // The shared exponent has a bias of 15 and the mantissa nine bits, so 1 with exponent 0 is
    // 2^(0 - 15 - 9). At the other end, 511 * 2^(31 - 24) = 65408.
    EXPECT_EQ(unpack_float(VORN_FORMAT_R9G9B9E5_FLOAT, word(1))[0], 0x1p-24f);
    EXPECT_EQ(unpack_float(VORN_FORMAT_R9G9B9E5_FLOAT, word(31u << 27 | 511))[0], 65408.0f);
    // Packing and unpacking agree on the shared-exponent example.
    const float in[1][4] = {{1.0f, 0.5f, 0.25f, 0}};
    bytes packed(4);
    _vorn_pack_rgba_row_from_float(VORN_FORMAT_R9G9B9E5_FLOAT, 1, in, packed.data());
    // Alpha went in as 0 but comes back as 1, because the format has no room for it.
    EXPECT_EQ(unpack_float(VORN_FORMAT_R9G9B9E5_FLOAT, packed), (floats{1.0f, 0.5f, 0.25f, 1.0f}));
}

TEST(UnpackRow, YCbCr) {
    // Two texels share four bytes in the order Cb, Y0, Cr, Y1. Chroma 128 is neutral, and luma 16
    // is black.
    EXPECT_EQ(unpack_float(VORN_FORMAT_YCBCR, {128, 16, 128, 16}), (floats{0, 0, 0, 1, 0, 0, 0, 1}));
    const floats white = unpack_float(VORN_FORMAT_YCBCR, {128, 235, 128, 235});
    // Luma 235 is nominal white, but the conversion constants stop slightly short of 1, so the
    // exact bits are checked. Luma 255 with high Cr overshoots and is clamped to 1.
    EXPECT_EQ(bits(white[0]), 0x3F7FEA6Au);
    EXPECT_EQ(bits(white[2]), 0x3F7FEA6Au);
    EXPECT_EQ(unpack_float(VORN_FORMAT_YCBCR, {128, 255, 255, 255})[0], 1.0f);
    // YCBCR_REV: Y0, Cr, Y1, Cb. Texel 2 reads the second pair.
    const floats rev = unpack_float(VORN_FORMAT_YCBCR_REV, {16, 128, 16, 128, 235, 128, 235, 128});
    EXPECT_EQ(rev[8], white[0]);
    // An odd row of three texels reads no byte past its six and takes chroma 128 for the last.
    bytes odd = {128, 16, 128, 16, 128, 235};
    std::vector<uint8_t> exact(odd.begin(), odd.end());
    floats out(12);
    _vorn_unpack_rgba_row(VORN_FORMAT_YCBCR, 3, exact.data(), reinterpret_cast<float(*)[4]>(out.data()));
    // The third texel has Cb 128 and luma 235 but no Cr of its own. With the neutral value in its
    // place it must match the white texel exactly.
    EXPECT_EQ(out[8], white[0]);
}

TEST(UnpackRow, Integers) {
    uint32_t out[2][4];
    const bytes sint = {0xFF, 0x00, 0x01};
    _vorn_unpack_uint_rgba_row(VORN_FORMAT_RGB_SINT8, 1, sint.data(), out);
    // The signed byte 0xFF is sign-extended to -1, not zero-extended to 255. The missing alpha
    // becomes the integer 1, not the bits of 1.0f.
    EXPECT_EQ(out[0][0], 0xFFFFFFFFu);
    EXPECT_EQ(out[0][3], 1u);
    // Red occupies the top ten bits of this layout and alpha the lowest two.
    const uint32_t w = 1023u << 22 | 3u;
    _vorn_unpack_uint_rgba_row(VORN_FORMAT_A2B10G10R10_UINT, 1, &w, out);
    EXPECT_EQ(out[0][0], 1023u);
    EXPECT_EQ(out[0][3], 3u);
}

TEST(UnpackRow, RejectedFormatsWriteNothing) {
    float f[1][4] = {{-7, -7, -7, -7}};
    const uint8_t src[16] = {};
    testing::internal::CaptureStderr();
    _vorn_unpack_rgba_row(VORN_FORMAT_R8G8B8A8_UINT, 1, src, f);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("_vorn_unpack_rgba_row: bad format VORN_FORMAT_R8G8B8A8_UINT"), std::string::npos);
    EXPECT_EQ(f[0][0], -7.0f);
    uint32_t u[1][4] = {{9, 9, 9, 9}};
    testing::internal::CaptureStderr();
    _vorn_unpack_uint_rgba_row(VORN_FORMAT_RGBA_FLOAT32, 1, src, u);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("_vorn_unpack_uint_rgba_row: bad format VORN_FORMAT_RGBA_FLOAT32"), std::string::npos);
    EXPECT_EQ(u[0][0], 9u);
    uint8_t b[1][4] = {{5, 5, 5, 5}};
    // The capture here only keeps the rejection message out of the test output. The check is that
    // the depth format left the bytes alone.
    testing::internal::CaptureStderr();
    _vorn_unpack_rgba_row_to_ubyte(VORN_FORMAT_Z_UNORM16, 1, src, b);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(b[0][0], 5);
    _vorn_unpack_rgba_row(VORN_FORMAT_RGBA_UNORM16, 0, src, nullptr);  // n = 0 touches nothing
}

}  // namespace
