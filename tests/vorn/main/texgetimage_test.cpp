// Read-back of compressed images into uncompressed client formats: each family's blocks are
// decoded through its texel fetch, rebased to the image's base format and packed for the client.
#include <math.h>
#include <string.h>

#include <vector>

#include "texture_fixture.h"
#include "vorn/main/compressed_teximage.h"
#include "vorn/main/formats.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/texcompress.h"
#include "vorn/main/texcompress_bptc.h"
#include "vorn/main/texgetimage.h"
#include "vorn/main/teximage.h"
#include "vorn/main/texture_object.h"

namespace {

constexpr int kSize = 8;  // 2x2 blocks of every 4x4-block family, 1x2 of FXT1's 8x4 blocks

std::vector<GLubyte> pattern(size_t n, unsigned seed) {
    std::vector<GLubyte> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<GLubyte>((i * 37 + seed * 11) ^ (i >> 3));
    return v;
}

// The decoder's texels of the tightly packed blocks, rebased as a client read sees them:
// luminance reads as red with green and blue 0.
std::vector<float> decoded(int32_t format, const std::vector<GLubyte> &blocks, GLenum base) {
    const vorn_format_desc *d = _vorn_format_desc_of(format);
    const int row_stride = (kSize + d->block_width - 1) / d->block_width * d->bytes_per_block;
    std::vector<float> rgba(size_t{kSize} * kSize * 4);
    _vorn_decompress_image(format, kSize, kSize, blocks.data(), row_stride, rgba.data());
    if (base == GL_LUMINANCE || base == GL_LUMINANCE_ALPHA)
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i + 1] = rgba[i + 2] = 0.0f;
            if (base == GL_LUMINANCE) rgba[i + 3] = 1.0f;
        }
    return rgba;
}

struct family_case {
    GLenum internal_format;
    int32_t format;  // the format whose decoder gives the expected texels
    GLenum base;
    size_t bytes;
};

// sRGB rows expect their linear twin's texels: read-back returns the stored values unconverted.
const family_case kFamilies[] = {
    {GL_COMPRESSED_RED_RGTC1, VORN_FORMAT_R_RGTC1_UNORM, GL_RED, 32},
    {GL_COMPRESSED_SIGNED_RG_RGTC2, VORN_FORMAT_RG_RGTC2_SNORM, GL_RG, 64},
    {GL_COMPRESSED_LUMINANCE_LATC1_EXT, VORN_FORMAT_L_LATC1_UNORM, GL_LUMINANCE, 32},
    {GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT, VORN_FORMAT_LA_LATC2_UNORM, GL_LUMINANCE_ALPHA, 64},
    {GL_COMPRESSED_RGB8_ETC2, VORN_FORMAT_ETC2_RGB8, GL_RGB, 32},
    {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, VORN_FORMAT_ETC2_RGBA8_EAC, GL_RGBA, 64},
    {GL_COMPRESSED_RG11_EAC, VORN_FORMAT_ETC2_RG11_EAC, GL_RG, 64},
    {GL_COMPRESSED_RGBA_BPTC_UNORM, VORN_FORMAT_BPTC_RGBA_UNORM, GL_RGBA, 64},
    {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, VORN_FORMAT_BPTC_RGBA_UNORM, GL_RGBA, 64},
    {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, VORN_FORMAT_BPTC_RGB_SIGNED_FLOAT, GL_RGB, 64},
    {GL_COMPRESSED_RGBA_FXT1_3DFX, VORN_FORMAT_RGBA_FXT1, GL_RGBA, 32},
};

// Every family reads back as GL_RGBA / GL_FLOAT equal to its decoder's texels, whole and as a
// block-aligned sub-region.
TEST_F(TextureStateTest, CompressedImagesReadBackDecoded) {
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    unsigned seed = 1;
    for (const family_case &c : kFamilies) {
        SCOPED_TRACE(testing::Message() << std::hex << c.internal_format);
        std::vector<GLubyte> blocks = pattern(c.bytes, seed++);
        if (c.format == VORN_FORMAT_BPTC_RGBA_UNORM) {
            // Real encoder output: arbitrary bytes are mostly reserved BC7 modes, decoded as 0.
            const std::vector<GLubyte> texels = pattern(size_t{kSize} * kSize * 4, seed);
            bc7_encode_image(kSize, kSize, texels.data(), kSize * 4, blocks.data(), 32);
        }
        _vorn_CompressedTexImage2D(GL_TEXTURE_2D, 0, c.internal_format, kSize, kSize, 0,
                                   static_cast<GLsizei>(c.bytes), blocks.data());
        ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
        const std::vector<float> expect = decoded(c.format, blocks, c.base);
        bool any_nonzero = false;
        for (float v : expect) any_nonzero |= v != 0.0f && v != 1.0f;
        ASSERT_TRUE(any_nonzero) << "the fixture's blocks decode to nothing";

        std::vector<float> out(expect.size(), -99.0f);
        _vorn_GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, out.data());
        ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
        EXPECT_EQ(memcmp(out.data(), expect.data(), out.size() * sizeof(float)), 0);

        // The bottom-right block through the named sub-image call (8x4 for FXT1).
        const int bw = _vorn_format_desc_of(c.format)->block_width, x0 = kSize - bw;
        std::vector<float> part(size_t(bw) * 4 * 4, -99.0f);
        _vorn_GetTextureSubImage(1, 0, x0, 4, 0, bw, 4, 1, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(part.size() * 4),
                                 part.data());
        ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(memcmp(&part[size_t(y) * bw * 4], &expect[(size_t(y + 4) * kSize + x0) * 4],
                             size_t(bw) * 4 * sizeof(float)), 0)
                << "row " << y;
    }
}

// Integer client types pack the decoded values: a signed format read as unsigned bytes clamps
// negative values to 0, and pack row length lays out the rows.
TEST_F(TextureStateTest, CompressedReadBackPacksForTheClientType) {
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    const std::vector<GLubyte> blocks = pattern(64, 3);
    _vorn_CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_SIGNED_RG_RGTC2, kSize, kSize, 0, 64, blocks.data());
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    const std::vector<float> expect = decoded(VORN_FORMAT_RG_RGTC2_SNORM, blocks, GL_RG);
    const int row_length = kSize + 3;
    _vorn_PixelStorei(GL_PACK_ROW_LENGTH, row_length);
    std::vector<GLubyte> out(size_t{row_length} * kSize * 4, 0xEE);
    _vorn_GetTextureImage(1, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(out.size()), out.data());
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    bool saw_negative = false;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float *e = &expect[(size_t(y) * kSize + x) * 4];
            const GLubyte *o = &out[(size_t(y) * row_length + x) * 4];
            saw_negative |= e[0] < 0.0f || e[1] < 0.0f;
            for (int ch = 0; ch < 2; ++ch) {
                const float clamped = e[ch] < 0.0f ? 0.0f : e[ch];
                EXPECT_EQ(o[ch], static_cast<GLubyte>(lrintf(clamped * 255.0f))) << x << "," << y << " ch " << ch;
            }
            EXPECT_EQ(o[2], 0);
            EXPECT_EQ(o[3], 255);
        }
    EXPECT_TRUE(saw_negative);
    // The padding past each row's width is left alone.
    EXPECT_EQ(out[size_t{kSize} * 4], 0xEE);
    _vorn_PixelStorei(GL_PACK_ROW_LENGTH, 0);
}

}  // namespace
