// Compressed images through the GL calls: block uploads and read-back over the heap store,
// the encoders behind uncompressed uploads, validation messages, pixel-buffer sources,
// paletted expansion and texture clears.
#include <string.h>

#include <vector>

#include "texture_fixture.h"
#include "vorn/main/buffer_binding.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/compressed_teximage.h"
#include "vorn/main/formats.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/texclear.h"
#include "vorn/main/texcompress_bptc.h"
#include "vorn/main/texcompress_fxt1.h"
#include "vorn/main/texcompress_rgtc.h"
#include "vorn/main/texgetimage.h"
#include "vorn/main/texlevel_query.h"
#include "vorn/main/teximage.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

// Repeatable test bytes; another seed gives other data. Products wrap to a byte: with seed 1 the
// first bytes are 11 and 48, and byte 8 is (8 * 37 + 11) ^ 1 = 306, stored as 50.
std::vector<GLubyte> pattern(size_t n, unsigned seed = 1) {
    std::vector<GLubyte> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<GLubyte>((i * 37 + seed * 11) ^ (i >> 3));
    return v;
}

// The stored bytes of a level, read through the image mapping of the test driver.
std::vector<GLubyte> stored_bytes(gl_context_record *ctx, GLenum target, GLint level, size_t n) {
    // Looks the image up through the current binding, so the texture must be bound to target and
    // the level must already exist.
    gl_tex_image *image = _vorn_select_tex_image(_vorn_get_current_tex_object(ctx, target), target, level);
    GLubyte *map = nullptr;
    GLint stride = 0;
    ctx->driver.MapTextureImageSlice(ctx, image, 0, 0, 0, image->width, image->height, GL_MAP_READ_BIT, &map, &stride);
    // Takes n bytes in one run from the mapped start of slice 0 and does not step by stride, so it
    // suits images whose rows lie next to each other. The copy comes before the unmap because the
    // pointer belongs to the mapping.
    std::vector<GLubyte> out(map, map + n);
    ctx->driver.UnmapTextureImageSlice(ctx, image, 0);
    return out;
}

// A cube-face range reaching past INT_MAX is refused, and its reported sum does not overflow.
TEST_F(TextureStateTest, CubeFaceRangeNearIntMaxIsRefused) {
    _vorn_BindTexture(GL_TEXTURE_CUBE_MAP, 2);
    GLubyte out[8] = {};
    // The true sum is 2147483647 + 7, which a 32-bit int cannot hold. The message is expected to
    // show the largest int instead of a wrapped negative number.
    _vorn_GetCompressedTextureSubImage(2, 0, 0, 0, INT32_MAX, 1, 1, 7, sizeof out, out);
    EXPECT_EQ(error(), GLenum{GL_INVALID_VALUE});
    EXPECT_NE(last_message().find("zoffset + depth = 2147483647"), std::string::npos) << last_message();
}

// An 8x8 RGTC1 image is 2x2 blocks of 8 bytes: a 4x4 sub-image at (4, 4) replaces the last block.
TEST_F(TextureStateTest, CompressedBlocksRoundTripWithSubImages) {
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    // Four blocks of 8 bytes, stored left to right and then top to bottom.
    const std::vector<GLubyte> base = pattern(32);
    _vorn_CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RED_RGTC1, 8, 8, 0, 32, base.data());
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    const std::vector<GLubyte> block = pattern(8, 5);
    // Seed 5 makes the new block differ from the one it replaces; otherwise an upload that did
    // nothing could pass.
    _vorn_CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 4, 4, 4, 4, GL_COMPRESSED_RED_RGTC1, 8, block.data());
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    std::vector<GLubyte> expect = base;
    // Offset (4, 4) is block column 1, row 1: index 1 * 2 + 1 = 3, so byte 3 * 8 = 24.
    memcpy(expect.data() + 24, block.data(), 8);
    // The fill value makes a read-back that writes nothing fail the comparison.
    std::vector<GLubyte> out(32, 0xEE);
    _vorn_GetCompressedTexImage(GL_TEXTURE_2D, 0, out.data());
    EXPECT_EQ(out, expect);
    // The by-name region read of the same block, and a bufSize one byte short.
    std::vector<GLubyte> one(8);
    _vorn_GetCompressedTextureSubImage(1, 0, 4, 4, 0, 4, 4, 1, 8, one.data());
    EXPECT_EQ(one, block);
    // The whole level needs 32 bytes, so 31 is refused up front with an error naming the size.
    _vorn_GetnCompressedTexImageARB(GL_TEXTURE_2D, 0, 31, out.data());
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(), "glGetnCompressedTexImageARB(out of bounds access: bufSize (31) is too small)");
    // Unpack block state: skip one block of a client image two blocks wide.
    _vorn_PixelStorei(GL_UNPACK_COMPRESSED_BLOCK_WIDTH, 4);
    _vorn_PixelStorei(GL_UNPACK_COMPRESSED_BLOCK_HEIGHT, 4);
    _vorn_PixelStorei(GL_UNPACK_COMPRESSED_BLOCK_SIZE, 8);
    _vorn_PixelStorei(GL_UNPACK_ROW_LENGTH, 8);
    // A row length of 8 is two blocks, or 16 bytes, and skipping 4 pixels skips one block, or 8
    // bytes. The upload below therefore reads from base + 8 and writes it to the first block of
    // the texture, which the last comparison checks.
    _vorn_PixelStorei(GL_UNPACK_SKIP_PIXELS, 4);
    _vorn_CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_COMPRESSED_RED_RGTC1, 8, base.data());
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    _vorn_GetCompressedTexImage(GL_TEXTURE_2D, 0, out.data());
    EXPECT_EQ(memcmp(out.data(), base.data() + 8, 8), 0);
}

TEST_F(TextureStateTest, CompressedCallsReportTheirFaultsInOrder) {
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    const std::vector<GLubyte> data = pattern(64);
    // RGTC2 uses 16 bytes per block, so 8x8 takes 4 * 16 = 64. This valid image has to be in place
    // first: the sub-image rows below are judged against its size and format.
    _vorn_CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RG_RGTC2, 8, 8, 0, 64, data.data());
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR});
    // One call with its expected outcome. The lambdas capture nothing, which lets them convert to
    // plain function pointers; the pixel data comes in as the argument instead. A null message
    // means that the call must succeed.
    struct call {
        void (*run)(const void *);
        GLenum error;
        const char *message;
    };
    // Each failing row stays valid in the points checked before its own fault, which is what pins
    // the order. The row at (4, 4) with width 8 passes 32 bytes, the right size for two blocks, so
    // that only 4 + 8 = 12 > 8 is left to report. The last row is a correct aligned block and
    // shows that the refusals are not blanket ones.
    const call cases[] = {
        {[](const void *d) { _vorn_CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RG_RGTC2, 8, 8, 0, 63, d); },
         GL_INVALID_VALUE, "glCompressedTexImage2D(imageSize inconsistant with width/height/format)"},
        {[](const void *d) { _vorn_CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, 64, d); },
         GL_INVALID_ENUM, "glCompressedTexImage2D(internalFormat=GL_RGBA8)"},
        {[](const void *d) { _vorn_CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RG_RGTC2, 8, 8, 1, 64, d); },
         GL_INVALID_VALUE, "glCompressedTexImage2D(border != 0)"},
        {[](const void *d) { _vorn_CompressedTexImage2D(GL_TEXTURE_2D, 99, GL_COMPRESSED_RG_RGTC2, 8, 8, 0, 64, d); },
         GL_INVALID_VALUE, "glCompressedTexImage2D(level)"},
        {[](const void *d) { _vorn_CompressedTexImage3D(GL_TEXTURE_3D, 0, GL_COMPRESSED_RG_RGTC2, 8, 8, 1, 0, 64, d); },
         GL_INVALID_ENUM, "glCompressedTexImage3D(target)"},
        {[](const void *d) { _vorn_CompressedTexSubImage1D(GL_TEXTURE_1D, 0, 0, 4, GL_COMPRESSED_RG_RGTC2, 16, d); },
         GL_INVALID_ENUM, "glCompressedTexSubImage1D(invalid target GL_TEXTURE_1D)"},
        {[](const void *d) {
             // This target is refused in combination with the format, and the message names both;
             // the 1D call above is refused on its target alone.
             _vorn_CompressedTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, 4, 4, 1, GL_COMPRESSED_RG_RGTC2, 16, d);
         },
         GL_INVALID_OPERATION, "glCompressedTexSubImage3D(invalid target GL_TEXTURE_3D for format GL_COMPRESSED_RG_RGTC2)"},
        {[](const void *d) { _vorn_CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 2, 0, 4, 4, GL_COMPRESSED_RG_RGTC2, 16, d); },
         GL_INVALID_OPERATION, "glCompressedTexSubImage2D(xoffset = 2, yoffset = 0)"},
        {[](const void *d) { _vorn_CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_COMPRESSED_RG_RGTC2, 15, d); },
         GL_INVALID_VALUE, "glCompressedTexSubImage2D(size=15)"},
        {[](const void *d) { _vorn_CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_COMPRESSED_RED_RGTC1, 8, d); },
         GL_INVALID_OPERATION, "glCompressedTexSubImage2D(format=0x8dbb)"},
        {[](const void *d) { _vorn_CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 4, 4, 8, 4, GL_COMPRESSED_RG_RGTC2, 32, d); },
         GL_INVALID_VALUE, "glCompressedTexSubImage2D(xoffset+width)"},
        {[](const void *d) { _vorn_CompressedTextureSubImage2D(77, 0, 0, 0, 4, 4, GL_COMPRESSED_RG_RGTC2, 16, d); },
         GL_INVALID_OPERATION, "glCompressedTextureSubImage2D(texture)"},
        {[](const void *d) { _vorn_CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 4, 0, 4, 4, GL_COMPRESSED_RG_RGTC2, 16, d); },
         GL_NO_ERROR, nullptr},
    };
    for (const call &c : cases) {
        // Old messages are dropped before each call, so a case that reports nothing cannot pass on
        // the text of the one before.
        captured.clear();
        c.run(data.data());
        EXPECT_EQ(error(), c.error) << (c.message ? c.message : "no error");
        if (c.message != nullptr) {
            EXPECT_EQ(last_message(), c.message);
        }
    }
    // Read-back of an uncompressed texture is refused.
    _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Redefining level 0 as GL_RGBA8 has replaced the compressed image. The output has room for
    // all 4 * 4 * 4 bytes, so size cannot be the cause of the refusal.
    std::vector<GLubyte> out(64);
    _vorn_GetCompressedTexImage(GL_TEXTURE_2D, 0, out.data());
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(), "glGetCompressedTexImage(texture is not compressed)");
}

TEST_F(TextureStateTest, CompressedUploadsReadFromThePixelUnpackBuffer) {
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    GLuint buffer = 0;
    _vorn_GenBuffers(1, &buffer);
    _vorn_BindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    // With a buffer bound, the pointer argument of an upload is a byte offset into it. The test
    // fills the object's storage directly, and data and size must agree, since uploads are checked
    // against the size.
    gl_buffer *b = ctx->unpack.buffer_obj;
    const std::vector<GLubyte> data = pattern(40);
    b->data = malloc(data.size());
    memcpy(b->data, data.data(), data.size());
    // The buffer is 40 bytes long: 8 + 32 = 40 ends exactly at its limit, while 16 + 32 = 48 runs
    // over.
    b->size = static_cast<int64_t>(data.size());
    // Offset 8 into the buffer; 32 bytes fit, offset 16 does not.
    _vorn_CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RED_RGTC1, 8, 8, 0, 32, reinterpret_cast<void *>(8));
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    _vorn_CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RED_RGTC1, 8, 8, 0, 32, reinterpret_cast<void *>(16));
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(), "glCompressedTexImage(invalid PBO access)");
    // A row length that reaches past the buffer is refused, not read.
    _vorn_PixelStorei(GL_UNPACK_COMPRESSED_BLOCK_WIDTH, 4);
    _vorn_PixelStorei(GL_UNPACK_COMPRESSED_BLOCK_SIZE, 8);
    // A row length of 64 is 16 blocks, so rows start 16 * 8 = 128 bytes apart and the second block
    // row lies far outside the 40 bytes. The image size of 32 alone would fit, so the check has to
    // follow the unpack state. The null pointer means offset 0 here.
    _vorn_PixelStorei(GL_UNPACK_ROW_LENGTH, 64);
    _vorn_CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 8, 8, GL_COMPRESSED_RED_RGTC1, 32, nullptr);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(), "glCompressedTexSubImage(invalid PBO access)");
    _vorn_PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    _vorn_BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    std::vector<GLubyte> out(32);
    _vorn_GetCompressedTexImage(GL_TEXTURE_2D, 0, out.data());
    // The texture still holds the bytes from offset 8, so neither refused upload changed it.
    EXPECT_EQ(memcmp(out.data(), data.data() + 8, 32), 0);
}

// Uncompressed uploads into compressed formats reach each family's encoder; the stored
// blocks equal the encoder's output for the same texels, on the direct and staged paths.
TEST_F(TextureStateTest, UncompressedUploadsAreEncodedPerFamily) {
    const int w = 8, h = 8;
    const std::vector<GLubyte> rgba = pattern(size_t(w) * h * 4);
    std::vector<GLubyte> red(size_t(w) * h), rgb(size_t(w) * h * 3);
    // Derives the one- and three-component sources from the RGBA texels, so all three describe the
    // same picture and can share expected blocks.
    for (int i = 0; i < w * h; ++i) {
        red[size_t(i)] = rgba[size_t(i) * 4];
        for (int c = 0; c < 3; ++c) rgb[size_t(i) * 3 + c] = rgba[size_t(i) * 4 + c];
    }
    // Sizes for 8x8 texels: RGTC1 has four 4x4 blocks of 8 bytes, BC7 four of 16, and FXT1 two 8x4
    // blocks of 16. The last argument of each encoder is the length of one block row: 16, 32 and
    // 16 bytes.
    std::vector<GLubyte> rgtc(32), bc7(64), fxt1(32);
    _vorn_rgtc_encode_unsigned(1, w, h, red.data(), rgtc.data(), 16);
    bc7_encode_image(w, h, rgba.data(), w * 4, bc7.data(), 32);
    ASSERT_TRUE(fxt1_encode_image(w, h, 3, rgb.data(), w * 3, fxt1.data(), 16));
    // A null expect means that only the upload's success is checked. A row length of w describes
    // the same tightly packed rows as 0, so the last two rows must store equal blocks although
    // they take different paths.
    const struct {
        GLenum internal_format, format;
        const GLubyte *source;
        GLint row_length;
        const std::vector<GLubyte> *expect;
    } cases[] = {
        {GL_COMPRESSED_RED_RGTC1, GL_RED, red.data(), 0, &rgtc},
        {GL_COMPRESSED_RED_RGTC1, GL_RGBA, rgba.data(), 0, &rgtc},  // staged: red taken from RGBA
        {GL_COMPRESSED_RGBA_BPTC_UNORM, GL_RGBA, rgba.data(), 0, &bc7},
        {GL_COMPRESSED_RGBA_BPTC_UNORM, GL_RGB, rgb.data(), 0, nullptr},  // staged, alpha 1: only stored
        {GL_COMPRESSED_RGB_FXT1_3DFX, GL_RGB, rgb.data(), 0, &fxt1},
        {GL_COMPRESSED_RGB_FXT1_3DFX, GL_RGB, rgb.data(), w, &fxt1},  // direct path
    };
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    _vorn_PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (const auto &c : cases) {
        // Set for every case, zero included, because pixel store state outlives the upload and
        // would leak into the next one.
        _vorn_PixelStorei(GL_UNPACK_ROW_LENGTH, c.row_length);
        _vorn_TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(c.internal_format), w, h, 0, c.format, GL_UNSIGNED_BYTE,
                         c.source);
        ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
        if (c.expect == nullptr) continue;
        // Compares the stored blocks themselves instead of decoded texels, so both paths must hand
        // the encoder identical input.
        EXPECT_EQ(stored_bytes(ctx, GL_TEXTURE_2D, 0, c.expect->size()), *c.expect)
            << std::hex << c.internal_format << " from " << c.format;
    }
    _vorn_PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

TEST_F(TextureStateTest, DepthStencilUploadsKeepTheOtherField) {
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    const GLuint words[2] = {0x12345678u, 0xABCDEF01u};  // depth in bits 8-31, stencil in 0-7
    _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, 2, 1, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, words);
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    std::vector<GLubyte> bytes = stored_bytes(ctx, GL_TEXTURE_2D, 0, 8);
    // The client words have the same layout as the stored ones, so the upload must keep them bit
    // for bit.
    EXPECT_EQ(memcmp(bytes.data(), words, 8), 0);
    // Depth only: 0 and 1 replace the depth bits, the stencil bytes 0x78 and 0x01 stay.
    const float depth[2] = {0.0f, 1.0f};
    _vorn_TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    bytes = stored_bytes(ctx, GL_TEXTURE_2D, 0, 8);
    GLuint out[2];
    memcpy(out, bytes.data(), 8);
    // Depth 0.0 clears the upper 24 bits and 1.0 sets them all to 0xFFFFFF, while the low byte is
    // carried over from the first upload. A partial upload thus has to read the stored word before
    // writing it.
    EXPECT_EQ(out[0], 0x00000078u);
    EXPECT_EQ(out[1], 0xFFFFFF01u);
    // Stencil only keeps the depth bits.
    const GLubyte stencil[2] = {0x55, 0xAA};
    _vorn_PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    _vorn_TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil);
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    bytes = stored_bytes(ctx, GL_TEXTURE_2D, 0, 8);
    memcpy(out, bytes.data(), 8);
    // The depth fields checked here are those of the previous step, 0 and 0xFFFFFF, and not of the
    // original words.
    EXPECT_EQ(out[0], 0x00000055u);
    EXPECT_EQ(out[1], 0xFFFFFFAAu);
}

// ES 1: GL_PALETTE4_RGB8_OES at level -2 defines 4x4, 2x2 and 1x1 from 48 + 8 + 2 + 1 bytes.
TEST_F(TextureStateTest, PalettedImagesExpandIntoEveryLevel) {
    // Switches the fixture to an ES 1 context. It comes before the bind so that the texture is
    // created in the context under test.
    make(API_OPENGLES);
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    // The palette is 16 entries of 3 bytes, or 48. At 4 bits per texel the levels then take 8, 2
    // and 1 bytes, the last one rounded up from half a byte, for a total of 59.
    std::vector<GLubyte> data(59);
    // Entry e holds 16e, 16e + 1 and 16e + 2, so a decoded color tells which entry it came from.
    for (int e = 0; e < 16; ++e)
        for (int c = 0; c < 3; ++c) data[size_t(e) * 3 + c] = static_cast<GLubyte>(e * 16 + c);
    // Two neighbouring indices per byte: byte 48 becomes 0x01 and byte 58 becomes 0xAB.
    for (int i = 48; i < 59; ++i) data[size_t(i)] = static_cast<GLubyte>(((i & 15) << 4) | ((i + 1) & 15));
    EXPECT_EQ(_vorn_paletted_image_size(-2, GL_PALETTE4_RGB8_OES, 4, 4), 59u);
    // One byte less than the computed size must be refused; the exact size is accepted next.
    _vorn_CompressedTexImage2D(GL_TEXTURE_2D, -2, GL_PALETTE4_RGB8_OES, 4, 4, 0, 58, data.data());
    EXPECT_EQ(error(), GLenum{GL_INVALID_VALUE});
    _vorn_CompressedTexImage2D(GL_TEXTURE_2D, -2, GL_PALETTE4_RGB8_OES, 4, 4, 0, 59, data.data());
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    gl_tex_object *obj = _vorn_get_current_tex_object(ctx, GL_TEXTURE_2D);
    for (GLint level = 0; level < 3; ++level) {
        ASSERT_NE(obj->images[0][level], nullptr);
        // Widths halve from 4 to 2 to 1.
        EXPECT_EQ(obj->images[0][level]->width, 4u >> level);
    }
    // Level -2 stands for levels 0 to 2, so expansion must stop there and leave level 3 undefined.
    EXPECT_EQ(obj->images[0][3], nullptr);
    // Texel 1 of level 0 is the low nibble of byte 48; level 2's only texel the high nibble of byte 58.
    std::vector<GLubyte> l0(64), l2(4);
    _vorn_GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, l0.data());
    _vorn_GetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, l2.data());
    // With the bytes above, e1 is 1 and e2 is 10. Texel 1 of level 0 thus has red 16 and blue 18,
    // and the single texel of level 2 has red 160.
    const int e1 = data[48] & 15, e2 = data[58] >> 4;
    EXPECT_EQ(l0[4], e1 * 16);
    EXPECT_EQ(l0[6], e1 * 16 + 2);
    EXPECT_EQ(l2[0], e2 * 16);
    EXPECT_EQ(ctx->unpack.alignment, 4);  // restored after the odd-sized levels
    // Only the fact of a refusal is checked, not its code: paletted data does not go through the
    // 3D call with a 2D target.
    _vorn_CompressedTexImage3D(GL_TEXTURE_2D, 0, GL_PALETTE4_RGB8_OES, 4, 4, 1, 0, 59, data.data());
    EXPECT_NE(error(), GLenum{GL_NO_ERROR});
}

TEST_F(TextureStateTest, ClearsWriteTheConvertedValue) {
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    const std::vector<GLubyte> base = pattern(64);
    _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, base.data());
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // Covers texels 1 and 2 of row 2. The float color is converted to the stored type, so 1.0 must
    // read back as 255.
    _vorn_ClearTexSubImage(1, 0, 1, 2, 0, 2, 1, 1, GL_RGBA, GL_FLOAT, red);
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    std::vector<GLubyte> expect = base;
    for (int x = 1; x < 3; ++x) {
        const GLubyte px[4] = {255, 0, 0, 255};
        // The first changed texel is at (2 * 4 + 1) * 4 = byte 36, the second at 40; the rest must
        // still equal the uploaded pattern.
        memcpy(expect.data() + (2 * 4 + x) * 4, px, 4);
    }
    std::vector<GLubyte> out(64);
    _vorn_GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(out, expect);
    // A null value means clear to zero, in all four channels including alpha.
    _vorn_ClearTexImage(1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    _vorn_GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(out, std::vector<GLubyte>(64, 0));

    // All of these expect an operation error, so the message is what tells them apart. Level 3 was
    // never defined. In the dimension rows 3 + 2 = 5 passes the width of 4, and depth 2 passes the
    // single slice of a 2D image. Prefixes are compared exactly, and the dimension messages have
    // one of their own.
    const struct {
        GLuint texture;
        GLint level, x, z;
        GLsizei w, d;
        GLenum format;
        const char *message;
    } faults[] = {
        {0, 0, 0, 0, 1, 1, GL_RGBA, "glClearTexSubImage(zero texture)"},
        {9, 0, 0, 0, 1, 1, GL_RGBA, "glClearTexSubImage(non-gen name)"},
        {1, 3, 0, 0, 1, 1, GL_RGBA, "glClearTexSubImage(invalid level)"},
        {1, 0, 3, 0, 2, 1, GL_RGBA, "glClearSubTexImage(invalid dimensions)"},
        {1, 0, 0, 0, 1, 2, GL_RGBA, "glClearSubTexImage(invalid dimensions)"},
        {1, 0, 0, 0, 1, 1, GL_DEPTH_COMPONENT, "glClearTexSubImage(incompatible internalFormat = GL_RGBA8, format = GL_DEPTH_COMPONENT)"},
        {1, 0, 0, 0, 1, 1, GL_RGBA_INTEGER, "glClearTexSubImage(integer/non-integer format mismatch)"},
    };
    const GLubyte value[16] = {};
    for (const auto &f : faults) {
        _vorn_ClearTexSubImage(f.texture, f.level, f.x, 0, f.z, f.w, 1, f.d, f.format, GL_UNSIGNED_BYTE, value);
        EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION}) << f.message;
        EXPECT_EQ(last_message(), f.message);
    }
    // A cube map spans six faces: zoffset 4 with depth 3 reaches past them.
    _vorn_BindTexture(GL_TEXTURE_CUBE_MAP, 2);
    // The six face targets have consecutive values, so the loop can count through them. All faces
    // are defined because the clear addresses them by z offset.
    for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
        _vorn_TexImage2D(face, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    _vorn_ClearTexSubImage(2, 0, 0, 0, 4, 2, 2, 3, GL_RGBA, GL_UNSIGNED_BYTE, value);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(), "glClearSubTexImage(invalid dimensions)");
    // 4 + 2 = 6 ends exactly at the last face, so this range is the largest one allowed from
    // offset 4.
    _vorn_ClearTexSubImage(2, 0, 0, 0, 4, 2, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, value);
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR});
    // Compressed images cannot be cleared.
    _vorn_BindTexture(GL_TEXTURE_2D, 3);
    const std::vector<GLubyte> blocks = pattern(8);
    // A 4x4 image is a single 8-byte block. GL_RED matches the stored channel, so compression is
    // what the clear below is refused for.
    _vorn_CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RED_RGTC1, 4, 4, 0, 8, blocks.data());
    _vorn_ClearTexImage(3, 0, GL_RED, GL_UNSIGNED_BYTE, value);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(), "glClearTexImage(compressed texture)");
}

}  // namespace

namespace {

// Gives one texture a compressed level 0 and an unrelated GL_RGBA8 level 1 of 3x2. The two do not
// form a mipmap chain, and they need not: a level query answers for the one image it names.
TEST_F(TextureStateTest, LevelQueriesDescribeTheImage) {
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    const std::vector<GLubyte> blocks = pattern(32);
    _vorn_CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RED_RGTC1, 8, 8, 0, 32, blocks.data());
    _vorn_TexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 3, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR});
    // Level 2 is inside the legal range but has no image, so its queries succeed with defaults:
    // format GL_RGBA and width 0. The compressed size is the 32 bytes of the four blocks uploaded
    // above.
    const struct {
        GLint level;
        GLenum pname;
        GLint value;
    } rows[] = {
        {0, GL_TEXTURE_COMPRESSED, 1},
        {0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, 32},
        {0, GL_TEXTURE_INTERNAL_FORMAT, GL_COMPRESSED_RED_RGTC1},
        {0, GL_TEXTURE_WIDTH, 8},
        {1, GL_TEXTURE_COMPRESSED, 0},
        {1, GL_TEXTURE_WIDTH, 3},
        {1, GL_TEXTURE_ALPHA_SIZE, 8},
        {1, GL_TEXTURE_RED_TYPE, GL_UNSIGNED_NORMALIZED},
        {2, GL_TEXTURE_INTERNAL_FORMAT, GL_RGBA},  // no image yet
        {2, GL_TEXTURE_WIDTH, 0},
    };
    for (const auto &r : rows) {
        // No row expects -7, so a query that returns without writing its result is caught.
        GLint v = -7;
        GLfloat f = -7.0f;
        _vorn_GetTexLevelParameteriv(GL_TEXTURE_2D, r.level, r.pname, &v);
        // Asks the same question by texture name and as a float, so both ways in must agree. The
        // values are small enough for a float to hold exactly.
        _vorn_GetTextureLevelParameterfv(1, r.level, r.pname, &f);
        EXPECT_EQ(v, r.value) << std::hex << r.pname;
        EXPECT_EQ(f, static_cast<GLfloat>(r.value)) << std::hex << r.pname;
        EXPECT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    }
    // Level 1 exists but is not compressed, so asking for its compressed size is an operation
    // error and not a zero. Levels outside the range are value errors, unlike the merely empty
    // level 2 above. The plain cube map target is refused because it does not say which face is
    // meant.
    const struct {
        GLenum target;
        GLint level;
        GLenum pname;
        GLenum error;
        const char *message;
    } faults[] = {
        {GL_TEXTURE_2D, 1, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, GL_INVALID_OPERATION,
         "glGetTexLevelParameteriv(pname=GL_TEXTURE_COMPRESSED_IMAGE_SIZE)"},
        {GL_TEXTURE_2D, 99, GL_TEXTURE_WIDTH, GL_INVALID_VALUE, "glGetTexLevelParameteriv(level out of range)"},
        {GL_TEXTURE_2D, -1, GL_TEXTURE_WIDTH, GL_INVALID_VALUE, "glGetTexLevelParameteriv(level out of range)"},
        {GL_TEXTURE_2D, 0, GL_TEXTURE_MIN_FILTER, GL_INVALID_ENUM, "glGetTexLevelParameteriv(pname=GL_TEXTURE_MIN_FILTER)"},
        {GL_TEXTURE_CUBE_MAP, 0, GL_TEXTURE_WIDTH, GL_INVALID_ENUM, "glGetTexLevelParameteriv(target=GL_TEXTURE_CUBE_MAP)"},
    };
    for (const auto &f : faults) {
        GLint v = -7;
        _vorn_GetTexLevelParameteriv(f.target, f.level, f.pname, &v);
        EXPECT_EQ(error(), f.error) << f.message;
        EXPECT_EQ(last_message(), f.message);
        // A failed query must leave the caller's variable untouched.
        EXPECT_EQ(v, -7);
    }
    // By name, a cube map answers from its +X face.
    _vorn_BindTexture(GL_TEXTURE_CUBE_MAP, 2);
    // Only the +X face gets an image, so a width of 4 cannot have come from another face.
    _vorn_TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLint width = 0;
    _vorn_GetTextureLevelParameteriv(2, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 4);
    // Name 77 was never bound in this test, so it refers to no texture and the lookup itself
    // reports the error.
    _vorn_GetTextureLevelParameteriv(77, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(last_message(), "glGetTextureLevelParameteriv(texture)");
}

}  // namespace
