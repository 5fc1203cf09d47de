// glPixelStore: per-API availability, value checks, float rounding and the block check.
#include "texture_fixture.h"
#include "vorn/main/buffer_binding.h"
#include "vorn/main/get_values.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/texture_object.h"
#include "vorn/main/texture_state.h"
#include "vorn/main/shared.h"

namespace {

struct store_case {
    uint32_t api;
    uint32_t version;
    GLenum pname;
    GLint value;
    GLenum error;
};

const store_case store_cases[] = {
    {API_OPENGL_COMPAT, 0, GL_UNPACK_ALIGNMENT, 3, GL_INVALID_VALUE},
    {API_OPENGL_COMPAT, 0, GL_UNPACK_ALIGNMENT, 8, GL_NO_ERROR},
    {API_OPENGL_COMPAT, 0, GL_UNPACK_ALIGNMENT, 16, GL_INVALID_VALUE},
    {API_OPENGL_COMPAT, 0, GL_PACK_ROW_LENGTH, -1, GL_INVALID_VALUE},
    {API_OPENGLES2, 20, GL_PACK_ROW_LENGTH, 2, GL_INVALID_ENUM},
    {API_OPENGLES2, 30, GL_PACK_ROW_LENGTH, 2, GL_NO_ERROR},
    {API_OPENGLES2, 20, GL_UNPACK_ROW_LENGTH, 2, GL_NO_ERROR},
    {API_OPENGLES, 11, GL_UNPACK_ROW_LENGTH, 2, GL_INVALID_ENUM},
    {API_OPENGLES2, 30, GL_UNPACK_SWAP_BYTES, 1, GL_INVALID_ENUM},
    // The API test comes before the value test.
    {API_OPENGLES2, 20, GL_PACK_SKIP_IMAGES, -5, GL_INVALID_ENUM},
    {API_OPENGL_CORE, 0, GL_UNPACK_COMPRESSED_BLOCK_SIZE, 8, GL_NO_ERROR},
    {API_OPENGL_COMPAT, 0, GL_TEXTURE_2D, 1, GL_INVALID_ENUM},
};

TEST_F(TextureStateTest, PixelStoreAcceptsEachPnameOnlyWhereItsApiHasIt) {
    for (const store_case &c : store_cases) {
        make(c.api, c.version);
        _vorn_PixelStorei(c.pname, c.value);
        EXPECT_EQ(error(), c.error) << std::hex << c.pname << " api " << c.api << " value " << c.value;
    }
}

TEST_F(TextureStateTest, PixelStoreStoresIntoThePackOrUnpackRecord) {
    EXPECT_EQ(ctx->unpack.alignment, 4);
    EXPECT_EQ(ctx->default_packing.alignment, 1);
    EXPECT_EQ(ctx->unpack.buffer_obj, ctx->shared->null_buffer_obj);
    _vorn_PixelStorei(GL_UNPACK_SWAP_BYTES, 5);
    _vorn_PixelStorei(GL_PACK_SKIP_ROWS, 7);
    _vorn_PixelStorei(GL_UNPACK_IMAGE_HEIGHT, 9);
    EXPECT_TRUE(ctx->unpack.swap_bytes);
    EXPECT_FALSE(ctx->pack.swap_bytes);
    EXPECT_EQ(ctx->pack.skip_rows, 7);
    EXPECT_EQ(ctx->unpack.skip_rows, 0);
    EXPECT_EQ(ctx->unpack.image_height, 9);
    _vorn_PixelStorei(GL_UNPACK_ALIGNMENT, 3);
    EXPECT_EQ(last_message(), "glPixelStore(param)");
    EXPECT_EQ(ctx->unpack.alignment, 4);
}

TEST_F(TextureStateTest, PixelStorefRoundsHalvesAwayFromZeroAndSaturates) {
    const struct {
        float value;
        GLint stored;
        GLenum error;
    } cases[] = {{2.5f, 3, GL_NO_ERROR},       {-0.4f, 0, GL_NO_ERROR},     {-0.6f, 0, GL_INVALID_VALUE},
                 {1e30f, INT32_MAX, GL_NO_ERROR}, {__builtin_nanf(""), 0, GL_NO_ERROR}};
    for (const auto &c : cases) {
        ctx->pack.row_length = 0;
        _vorn_PixelStoref(GL_PACK_ROW_LENGTH, c.value);
        EXPECT_EQ(error(), c.error) << c.value;
        EXPECT_EQ(ctx->pack.row_length, c.stored) << c.value;
    }
}

TEST_F(TextureStateTest, CompressedBlockCheckNamesTheFirstMisalignedDimension) {
    gl_pixel_packing p = ctx->unpack;
    p.compressed_block_width = 4;
    p.compressed_block_height = 4;
    p.compressed_block_depth = 2;
    p.skip_pixels = 2;
    EXPECT_TRUE(_vorn_check_compressed_pixel_store(ctx, 2, &p, "glCompressedTexImage2D"));  // size 0
    p.compressed_block_size = 8;
    EXPECT_FALSE(_vorn_check_compressed_pixel_store(ctx, 2, &p, "glCompressedTexImage2D"));
    EXPECT_EQ(last_message(), "glCompressedTexImage2D(skip-pixels % block-width)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    p.skip_pixels = 8;
    p.skip_rows = 3;
    EXPECT_FALSE(_vorn_check_compressed_pixel_store(ctx, 2, &p, "glCompressedTexImage2D"));
    EXPECT_EQ(last_message(), "glCompressedTexImage2D(skip-rows % block-height)");
    p.skip_rows = 4;
    p.skip_images = 1;
    EXPECT_TRUE(_vorn_check_compressed_pixel_store(ctx, 2, &p, "glCompressedTexImage2D"));
    EXPECT_FALSE(_vorn_check_compressed_pixel_store(ctx, 3, &p, "glCompressedTexImage3D"));
    EXPECT_EQ(last_message(), "glCompressedTexImage3D(skip-images % block-depth)");
    error();
}

}  // namespace

namespace {

TEST_F(TextureStateTest, PixelStoreAndBindingsAreQueryable) {
    _vorn_PixelStorei(GL_UNPACK_ALIGNMENT, 2);
    _vorn_PixelStorei(GL_PACK_SWAP_BYTES, 1);
    _vorn_ActiveTexture(GL_TEXTURE3);
    _vorn_BindTexture(GL_TEXTURE_2D, 12);
    GLuint buffer = 0;
    _vorn_CreateBuffers(1, &buffer);
    _vorn_BindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    const struct {
        GLenum pname;
        GLint value;
    } cases[] = {{GL_UNPACK_ALIGNMENT, 2}, {GL_PACK_ALIGNMENT, 4}, {GL_PACK_SWAP_BYTES, 1},
                 {GL_TEXTURE_BINDING_2D, 12}, {GL_ACTIVE_TEXTURE, GL_TEXTURE3},
                 {GL_PIXEL_UNPACK_BUFFER_BINDING, static_cast<GLint>(buffer)}, {GL_TEXTURE_BINDING_3D, 0}};
    for (const auto &c : cases) {
        GLint v = -1;
        _vorn_GetIntegerv(c.pname, &v);
        EXPECT_EQ(v, c.value) << std::hex << c.pname;
    }
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
