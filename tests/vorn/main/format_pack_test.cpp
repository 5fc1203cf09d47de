// Colour row packing and colour masks.
#include "vorn/main/format_pack.h"

#include <gtest/gtest.h>
#include <string.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "pipe/format/u_format_conv.h"
#include "vorn/main/formats.h"

namespace {

// Checks the colour packers and the colour masks against exact texel bytes. The two helpers take a
// flat RGBA list, size the output as block bytes times the number of texels, fill it with 0xCD and
// run the row packer. Whatever the packer leaves alone therefore shows up as 0xCD in the result.
// Tests compare the whole byte vector, or load the texel into a word and shift out one field. The
// mask tests use 0x5A as their fill in the same way.
std::vector<uint8_t> pack_float(int32_t format, std::vector<float> rgba, uint8_t fill = 0xCD) {
    std::vector<uint8_t> out(_vorn_format_block_bytes(format) * (rgba.size() / 4), fill);
    _vorn_pack_rgba_row_from_float(format, static_cast<uint32_t>(rgba.size() / 4),
                                   reinterpret_cast<const float(*)[4]>(rgba.data()), out.data());
    return out;
}
std::vector<uint8_t> pack_ubyte(int32_t format, std::vector<uint8_t> rgba, uint8_t fill = 0xCD) {
    std::vector<uint8_t> out(_vorn_format_block_bytes(format) * (rgba.size() / 4), fill);
    _vorn_pack_rgba_row_from_ubyte(format, static_cast<uint32_t>(rgba.size() / 4),
                                   reinterpret_cast<const uint8_t(*)[4]>(rgba.data()), out.data());
    return out;
}
// Copies at most four bytes over a zero word, so a two-byte texel yields its 16 bits with nothing
// above them. That is why `>> 15` on a B5G5R5A1 texel gives the alpha bit alone.
uint32_t word(const std::vector<uint8_t> &b) {
    uint32_t w = 0;
    memcpy(&w, b.data(), b.size() < 4 ? b.size() : 4);
    return w;
}
using bytes = std::vector<uint8_t>;
const float kNaN = std::nanf("");

// Some rows traced: for R_SNORM8, -1.5 clamps to -1 and is stored as -127 (0x81), NaN becomes 0,
// and 0.5 * 127 = 63.5 rounds to the even 64 (0x40). For R9G9B9E5, {1, 0.5, 0.25} gives mantissas
// 256, 128 and 64 under exponent 16, while 1e9 saturates to mantissa 511 and exponent 31.
// B8G8R8A8_SRGB encodes colour 0.5 as 0xBC but keeps alpha linear at 0x80. L8A8_SRGB stores 0.5 as
// 0x80, without the curve.
TEST(PackRow, FromFloat) {
    struct C {
        int32_t format;
        std::vector<float> rgba;
        bytes expected;
    } const cases[] = {
        {VORN_FORMAT_A8B8G8R8_UNORM, {1, 0.5f, 0, 2}, {0xFF, 0x00, 0x80, 0xFF}},
        {VORN_FORMAT_R8G8B8A8_UNORM, {1, 0.5f, 0, 2}, {0xFF, 0x80, 0x00, 0xFF}},
        {VORN_FORMAT_B5G6R5_UNORM, {1, 0, 0, 0}, {0x00, 0xF8}},
        {VORN_FORMAT_R_SNORM8, {-1.5f, 0, 0, 0, -1, 0, 0, 0, kNaN, 0, 0, 0, 0.5f, 0, 0, 0}, {0x81, 0x81, 0x00, 0x40}},
        {VORN_FORMAT_L8A8_SRGB, {0.5f, 0, 0, 0.5f}, {0x80, 0x80}},
        {VORN_FORMAT_B8G8R8A8_SRGB, {0.5f, 0.5f, 0.5f, 0.5f}, {0xBC, 0xBC, 0xBC, 0x80}},
        {VORN_FORMAT_R9G9B9E5_FLOAT, {1, 0.5f, 0.25f, 0}, {0x00, 0x01, 0x01, 0x81}},
        {VORN_FORMAT_R9G9B9E5_FLOAT, {1e9f, 0, 0, 0}, {0xFF, 0x01, 0x00, 0xF8}},
        {VORN_FORMAT_R11G11B10_FLOAT, {1, 1, 1, 0}, {0xC0, 0x03, 0x1E, 0x78}},
        {VORN_FORMAT_X8B8G8R8_UNORM, {1, 1, 1, 1}, {0x00, 0xFF, 0xFF, 0xFF}},
        {VORN_FORMAT_R_FLOAT16, {65519.0f, 0, 0, 0}, {0xFF, 0x7B}},  // ties to even: 65504
        {VORN_FORMAT_R_FLOAT16, {65520.0f, 0, 0, 0}, {0x00, 0x7C}},  // infinity
    };
    // The X byte of X8B8G8R8 comes out as 0x00 and not as the 0xCD fill, so this packed format
    // overwrites its unused bits.
    for (const C &c : cases) EXPECT_EQ(pack_float(c.format, c.rgba), c.expected) << _vorn_format_name_of(c.format);
    // 1-bit alpha: exactly one half rounds to the even 0.
    EXPECT_EQ(word(pack_float(VORN_FORMAT_B5G5R5A1_UNORM, {0, 0, 0, 0.5f})) >> 15, 0u);
    EXPECT_EQ(word(pack_float(VORN_FORMAT_B5G5R5A1_UNORM, {0, 0, 0, 0.5000001f})) >> 15, 1u);
    // R11G11B10: NaN, +infinity, -1.
    const uint32_t w = word(pack_float(VORN_FORMAT_R11G11B10_FLOAT, {kNaN, INFINITY, -1.0f, 0}));
    // An 11-bit field has five exponent bits over six mantissa bits. Exponent 31 is 31 << 6 =
    // 0x7C0, which is infinity when the mantissa is 0 and NaN when it is 1.
    EXPECT_EQ(w & 0x7FF, 0x7C1u);
    EXPECT_EQ((w >> 11) & 0x7FF, 0x7C0u);
    // Blue is the top ten bits. The field has no sign bit, so -1 is stored as 0.
    EXPECT_EQ(w >> 22, 0u);
    // RGBX_FLOAT32 keeps its X element.
    const bytes x = pack_float(VORN_FORMAT_RGBX_FLOAT32, {1, 2, 3, 4});
    // Three floats of four bytes are written, which leaves bytes 12 to 15 at the fill value.
    EXPECT_EQ(bytes(x.begin() + 12, x.end()), bytes(4, 0xCD));
}

TEST(PackRow, FromUbyteAndUint) {
    // Widening 8 bits to 16 repeats the byte: 1 becomes 0x0101 and 128 becomes 0x8080, so 255
    // lands exactly on 0xFFFF.
    EXPECT_EQ(pack_ubyte(VORN_FORMAT_RGBA_UNORM16, {255, 1, 128, 0}),
              (bytes{0xFF, 0xFF, 0x01, 0x01, 0x80, 0x80, 0x00, 0x00}));
    // The signed maximum is 0x7FFF, so 255 maps there and 1 maps to 0x0080. The ninth input value,
    // alpha, has no place in an RGBX texel, and the last two bytes keep the fill.
    EXPECT_EQ(pack_ubyte(VORN_FORMAT_RGBX_SNORM16, {255, 128, 1, 9}),
              (bytes{0xFF, 0x7F, 0x40, 0x40, 0x80, 0x00, 0xCD, 0xCD}));
    // 127/255 is just under one half and 128/255 just over it, so the single alpha bit switches
    // between these two inputs.
    EXPECT_EQ(word(pack_ubyte(VORN_FORMAT_B5G5R5A1_UNORM, {0, 0, 0, 127})) >> 15, 0u);
    EXPECT_EQ(word(pack_ubyte(VORN_FORMAT_B5G5R5A1_UNORM, {0, 0, 0, 128})) >> 15, 1u);
    // 200 does not fit a signed byte and clamps to 127 instead of wrapping to a negative value.
    EXPECT_EQ(pack_ubyte(VORN_FORMAT_A_SINT8, {0, 0, 0, 200}), bytes{0x7F});
    // The byte grows to ten bits by repeating its top bits: (200 << 2) | (200 >> 6) = 800 + 3 =
    // 803. Scaling by 1023/255 and rounding would give 802.
    EXPECT_EQ(word(pack_ubyte(VORN_FORMAT_B10G10R10A2_UNORM, {200, 0, 0, 255})), (803u << 20) | (3u << 30));

    // The source words are read as signed for a signed format: 0xFFFFFFFF is -1 and stays -1,
    // 0x80000000 clamps to -128, and 200 clamps to 127.
    const uint32_t words[][4] = {{0xFFFFFFFFu, 0, 0, 0}, {0x80000000u, 0, 0, 0}, {200, 0, 0, 0}};
    bytes out(3, 0);
    _vorn_pack_rgba_row_from_uint(VORN_FORMAT_R_SINT8, 3, words, out.data());
    EXPECT_EQ(out, (bytes{0xFF, 0x80, 0x7F}));
    const uint32_t big[][4] = {{300, 0, 0, 0}};
    _vorn_pack_rgba_row_from_uint(VORN_FORMAT_R_UINT8, 1, big, out.data());
    EXPECT_EQ(out[0], 0xFF);
    // Every field clamps to its own width: red 40 becomes 31 in five bits and alpha 7 becomes 1 in
    // one bit. Masking instead would turn red 40 into 8.
    const uint32_t one_bit[][4] = {{40, 1, 0, 7}};
    bytes two(2, 0);
    _vorn_pack_rgba_row_from_uint(VORN_FORMAT_B5G5R5A1_UINT, 1, one_bit, two.data());
    EXPECT_EQ(word(two), (31u << 10) | (1u << 5) | (1u << 15));
}

TEST(PackRow, UnhandledFormatsWriteNothing) {
    for (int32_t format : {0, 32, 42, 58, 114, 117, 189, 221, 222, -3}) {
        uint8_t out[16];
        memset(out, 0xCD, sizeof out);
        const float f[1][4] = {{1, 1, 1, 1}};
        if (format != 117) _vorn_pack_rgba_row_from_float(format, 1, f, out);
        const uint32_t u[1][4] = {{1, 1, 1, 1}};
        // Codes 115 to 188 are kept away from the uint packer. Code 114 and code 189, on either
        // side of that range, go through both packers and must leave the buffer alone.
        if (format < 115 || format > 188) _vorn_pack_rgba_row_from_uint(format, 1, u, out);
        EXPECT_EQ(bytes(out, out + 16), bytes(16, 0xCD)) << format;
    }
    // An integer format has no packer from float but does have one from ubyte, so a caller must
    // test the lookup result for null before calling through it.
    EXPECT_EQ(_vorn_get_pack_float_rgba_func(VORN_FORMAT_RGBA_UINT8), nullptr);
    EXPECT_NE(_vorn_get_pack_ubyte_rgba_func(VORN_FORMAT_RGBA_UINT8), nullptr);
    EXPECT_NE(_vorn_get_pack_float_rgba_func(VORN_FORMAT_R9G9B9E5_FLOAT), nullptr);
}

TEST(PackRow, RectangleContiguousOrRowByRow) {
    std::vector<uint8_t> src(2 * 3 * 4);
    // Numbering the bytes makes every position distinct, so a shifted row or swapped channel
    // cannot compare equal by chance.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
    bytes dst(2 * 3 * 4, 0);
    // Three RGBA texels take 12 bytes, so with both strides at 12 the rows lie back to back and
    // the result must equal the source.
    _vorn_pack_rgba_rect_from_ubyte(VORN_FORMAT_R8G8B8A8_UNORM, 3, 2, src.data(), 12, dst.data(), 12);
    EXPECT_EQ(dst, src);
    bytes padded(2 * 16, 0xEE);
    _vorn_pack_rgba_rect_from_ubyte(VORN_FORMAT_R8G8B8A8_UNORM, 3, 2, src.data(), 12, padded.data(), 16);
    // With a destination stride of 16, the four bytes after the first row are padding and must
    // survive. The second row then starts at destination byte 16 but at source byte 12.
    EXPECT_EQ(bytes(padded.begin() + 12, padded.begin() + 16), bytes(4, 0xEE));
    EXPECT_EQ(bytes(padded.begin() + 16, padded.begin() + 28), bytes(src.begin() + 12, src.end()));
}

TEST(PackRow, SrgbTablesHoldTheListedValues) {
    EXPECT_EQ(srgb_encode_unorm8_table[1], 13);
    EXPECT_EQ(srgb_encode_unorm8_table[64], 137);
    EXPECT_EQ(srgb_encode_unorm8_table[128], 188);
    EXPECT_EQ(srgb_encode_unorm8_table[192], 225);
    EXPECT_EQ(srgb_encode_float_table[0], 0x0073000Du);
    EXPECT_EQ(srgb_encode_float_table[103], 0x7C330723u);
    EXPECT_EQ(srgb_decode_unorm8_table[7], 1);
    EXPECT_EQ(srgb_decode_unorm8_table[18], 2);
    // Entry 1 lies on the straight part of the sRGB curve, where decoding is a division by 12.92:
    // 1 / 255 / 12.92 = 0.000303527.
    EXPECT_EQ(srgb_decode_float_table[1], 0.000303527f);
    // Blue comes first in memory, and its 1.5 clamps to 255 before red 0.18 follows last as 118.
    EXPECT_EQ(pack_float(VORN_FORMAT_BGR_SRGB8, {0.18f, 0.73f, 1.5f, 0}), (bytes{255, 222, 118}));
}

// The length of `expected` also sets the size of the output buffer, so it must be the full texel
// size of the format.
struct MaskCase {
    int32_t format;
    uint8_t mask[4];
    bytes expected;
};

// A mask holds ones in the bits of each enabled channel and zeros elsewhere. B10G10R10A2 red sits
// in bits 20 to 29, which is 0x3FF00000, or bytes 00 00 F0 3F. Luminance follows the red flag
// alone: with red off and green and blue on, L8A8 still masks out its L byte. The X part of
// RGBX_FLOAT16 stays 0 even when the alpha flag is set.
TEST(ColorMask, Texels) {
    const MaskCase cases[] = {
        {VORN_FORMAT_R8G8B8A8_UNORM, {1, 0, 0, 1}, {0xFF, 0, 0, 0xFF}},
        {VORN_FORMAT_A8B8G8R8_UNORM, {1, 0, 0, 0}, {0, 0, 0, 0xFF}},
        {VORN_FORMAT_B5G6R5_UNORM, {0, 1, 0, 0}, {0xE0, 0x07}},
        {VORN_FORMAT_B5G5R5A1_UNORM, {0, 0, 0, 1}, {0x00, 0x80}},
        {VORN_FORMAT_B10G10R10A2_UNORM, {1, 0, 0, 0}, {0x00, 0x00, 0xF0, 0x3F}},
        {VORN_FORMAT_L8A8_UNORM, {1, 1, 1, 0}, {0xFF, 0x00}},
        {VORN_FORMAT_L8A8_UNORM, {0, 1, 1, 1}, {0x00, 0xFF}},
        {VORN_FORMAT_R8G8B8A8_SNORM, {1, 0, 0, 0}, {0xFF, 0, 0, 0}},
        {VORN_FORMAT_RGBA_SNORM16, {0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
        {VORN_FORMAT_RGBA_FLOAT32, {0, 1, 0, 0}, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
        {VORN_FORMAT_RGBA_FLOAT16, {1, 0, 0, 0}, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0}},
        {VORN_FORMAT_RGBX_FLOAT16, {1, 1, 1, 1}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
    };
    for (const MaskCase &c : cases) {
        // The 0x5A fill proves that the disabled channels are actively written as zero.
        bytes out(c.expected.size(), 0x5A);
        _vorn_pack_colormask(c.format, c.mask, out.data());
        EXPECT_EQ(out, c.expected) << _vorn_format_name_of(c.format);
    }
}

TEST(ColorMask, Faults) {
    const uint8_t all[4] = {1, 1, 1, 1};
    uint8_t out[4];
    memset(out, 0x5A, sizeof out);
    testing::internal::CaptureStderr();
    _vorn_pack_colormask(VORN_FORMAT_R9G9B9E5_FLOAT, all, out);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("unexpected size in _vorn_pack_colormask()"), std::string::npos);
    // The two failures differ in what they leave behind. The shared-exponent format reports its
    // size after the output has been cleared to zero, whereas the integer format below is reported
    // with the output still at 0x5A.
    EXPECT_EQ(bytes(out, out + 4), bytes(4, 0));
    memset(out, 0x5A, sizeof out);
    testing::internal::CaptureStderr();
    _vorn_pack_colormask(VORN_FORMAT_R8G8B8A8_UINT, all, out);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("unexpected format data type in gen_color_mask()"), std::string::npos);
    EXPECT_EQ(bytes(out, out + 4), bytes(4, 0x5A));
}

}  // namespace
