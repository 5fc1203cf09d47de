// Depth and stencil rows.
#include "vorn/main/format_zs.h"

#include <gtest/gtest.h>
#include <string.h>

#include <cmath>
#include <string>

#include "vorn/main/formats.h"

namespace {

// Checks depth and stencil rows by packing over a word that already holds data and by unpacking
// known words. The old word given to the helper matters because a depth write must keep the
// stencil bits beside it, and a stencil write must keep the depth. Later tests move combined words
// from one layout to another and back. Rejected formats and types must report an error and leave
// the output alone.
uint32_t pack_z(int32_t format, float z, uint32_t old) {
    uint32_t w = old;
    _vorn_pack_float_z_row(format, 1, &z, &w);
    return w;
}

// S8_UINT_Z24 keeps depth in the upper 24 bits and stencil below, while Z24_S8_UINT is the other
// way round. A depth of 0.5 scales to 8388607.5 and is truncated to 0x7FFFFF, not rounded up.
// Z_UNORM16 writes two bytes, so the 0xEEEE half must survive.
TEST(DepthRows, PackFloatDepth) {
    struct C {
        int32_t format;
        float z;
        uint32_t old, stored;
    } const cases[] = {
        {VORN_FORMAT_S8_UINT_Z24_UNORM, 1.0f, 0x000000AB, 0xFFFFFFAB},
        {VORN_FORMAT_S8_UINT_Z24_UNORM, 0.5f, 0x000000AB, 0x7FFFFFAB},
        {VORN_FORMAT_Z24_UNORM_S8_UINT, 1.0f, 0xCD000000, 0xCDFFFFFF},
        {VORN_FORMAT_Z_UNORM16, 1.0f, 0xEEEE0000, 0xEEEEFFFF},
        {VORN_FORMAT_Z_UNORM16, 0.99999f, 0xEEEE0000, 0xEEEEFFFE},
        {VORN_FORMAT_Z_UNORM32, 1.0f, 0, 0xFFFFFFFF},
    };
    for (const C &c : cases) EXPECT_EQ(pack_z(c.format, c.z, c.old), c.stored) << _vorn_format_name_of(c.format);
    // The per-texel member does what the row does.
    uint32_t w = 0xAB;
    const float half = 0.5f;
    // The lookup returns a function for a single texel, so it takes no format and no count.
    _vorn_get_pack_float_z_func(VORN_FORMAT_S8_UINT_Z24_UNORM)(&half, &w);
    EXPECT_EQ(w, 0x7FFFFFABu);
}

TEST(DepthRows, UnpackDepth) {
    uint32_t out = 0;
    const uint16_t z16 = 0xFFFF;
    _vorn_unpack_uint_z_row(VORN_FORMAT_Z_UNORM16, 1, &z16, &out);
    // Depth widens to 32 bits by repeating its top bits, so full depth stays full.
    EXPECT_EQ(out, 0xFFFFFFFFu);
    const uint32_t words[2] = {0xFFFFFF00u, 0x80000000u};
    uint32_t two[2];
    _vorn_unpack_uint_z_row(VORN_FORMAT_S8_UINT_Z24_UNORM, 2, words, two);
    EXPECT_EQ(two[0], 0xFFFFFFFFu);
    // Depth 0x800000 becomes (z << 8) | (z >> 16) = 0x80000080. A plain shift would leave the low
    // byte 0.
    EXPECT_EQ(two[1], 0x80000080u);
    float f = -1;
    const uint32_t full = 0xFFFFFFFFu, stencil_only = 0xAB000000u;
    _vorn_unpack_float_z_row(VORN_FORMAT_Z_UNORM32, 1, &full, &f);
    EXPECT_EQ(f, 1.0f);
    // The word holds stencil 0xAB and depth 0, so any stencil bit leaking into the depth would
    // make the result non-zero.
    _vorn_unpack_float_z_row(VORN_FORMAT_Z24_UNORM_S8_UINT, 1, &stencil_only, &f);
    EXPECT_EQ(f, 0.0f);
    // Float depth is clamped before it is scaled: below 0 gives 0, above 1 gives the maximum, and
    // NaN counts as 0.
    const float zs[3] = {-0.5f, 2.0f, NAN};
    uint32_t u[3];
    _vorn_unpack_uint_z_row(VORN_FORMAT_Z_FLOAT32, 3, zs, u);
    EXPECT_EQ(u[0], 0u);
    EXPECT_EQ(u[1], 0xFFFFFFFFu);
    EXPECT_EQ(u[2], 0u);
}

TEST(StencilRows, PackAndUnpack) {
    const uint32_t full = 0xFFFFFFFFu;
    float pair_z = 0;
    _vorn_pack_uint_z_row(VORN_FORMAT_Z_FLOAT32, 1, &full, &pair_z);
    EXPECT_EQ(pair_z, 1.0f);
    uint8_t pair[8] = {1, 2, 3, 4, 9, 9, 9, 9};
    const uint8_t five = 5;
    _vorn_pack_ubyte_stencil_row(VORN_FORMAT_Z32_FLOAT_S8X24_UINT, 1, &five, pair);
    // The first four bytes are the depth float and must stay as they were. Stencil goes into the
    // low byte of the second word, whose other 24 bits are cleared.
    const uint8_t expected[8] = {1, 2, 3, 4, 5, 0, 0, 0};
    EXPECT_EQ(memcmp(pair, expected, 8), 0);
    uint8_t s = 0;
    _vorn_unpack_ubyte_s_row(VORN_FORMAT_Z32_FLOAT_S8X24_UINT, 1, pair, &s);
    EXPECT_EQ(s, 5);
    // 24_8 words into the other combined layouts and back.
    const uint32_t w = 0x12345678u;
    uint32_t rotated = 0, back = 0;
    _vorn_pack_uint_24_8_depth_stencil_row(VORN_FORMAT_Z24_UNORM_S8_UINT, 1, &w, &rotated);
    // The source word holds depth 0x123456 and stencil 0x78. The target layout wants stencil on
    // top, so the word is rotated by eight bits.
    EXPECT_EQ(rotated, 0x78123456u);
    _vorn_unpack_uint_24_8_depth_stencil_row(VORN_FORMAT_Z24_UNORM_S8_UINT, 1, &rotated, &back);
    EXPECT_EQ(back, w);
    uint8_t pairs[8];
    _vorn_unpack_depth_stencil_row(VORN_FORMAT_S8_UINT_Z24_UNORM, 1, &w, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, pairs);
    uint32_t st;
    memcpy(&st, pairs + 4, 4);
    // Each output pair is a float followed by a stencil word. Comparing the whole word also proves
    // that its upper 24 bits are zero.
    EXPECT_EQ(st, 0x78u);
}

TEST(DepthStencilRows, RejectionsWriteNothing) {
    uint8_t out[4] = {7, 7, 7, 7};
    const uint32_t src = 0x11223344;
    testing::internal::CaptureStderr();
    // This format has X bits where the stencil would be, so there is nothing to read and the call
    // is refused. Both rejections go into one capture, and both messages are searched for in it.
    _vorn_unpack_ubyte_s_row(VORN_FORMAT_X8_UINT_Z24_UNORM, 1, &src, out);
    _vorn_unpack_depth_stencil_row(VORN_FORMAT_S8_UINT_Z24_UNORM, 1, &src, GL_UNSIGNED_SHORT, out);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("bad format VORN_FORMAT_X8_UINT_Z24_UNORM in _vorn_unpack_ubyte_s_row"), std::string::npos);
    EXPECT_NE(err.find("bad type 0x1403 in _vorn_unpack_depth_stencil_row"), std::string::npos);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[3], 7);
}

}  // namespace
