// Texture image records: fields per target, size legality, the sub-region test and proxies.
#include "texture_fixture.h"
#include "vorn/main/format_ids.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

// Tests texture image records directly, mostly without going through the upload entry points.
// image_of binds a new texture name, obtains the level 0 record of the current object and fills in
// its fields; the tests then hand that record to the size, sub-region and proxy helpers. The
// tables set context flags row by row, and the sub-region test reads both the captured message and
// the pending error.
class TextureImageTest : public TextureStateTest {
protected:
    // Counting next_name up gives each call a name not used before in the test, so an earlier bind
    // cannot have fixed another target on it. The internal format is GL_RGBA8 throughout; only the
    // format argument changes the texel layout. The caller gets a pointer to the texture's record,
    // not a copy.
    gl_tex_image *image_of(GLenum target, GLint w, GLint h, GLint d, GLint border = 0,
                           uint32_t format = VORN_FORMAT_R8G8B8A8_UNORM) {
        _vorn_BindTexture(target, ++next_name);
        gl_tex_object *obj = _vorn_get_current_tex_object(ctx, target);
        gl_tex_image *image = _vorn_texture_image_obtain(ctx, obj, target, 0);
        _vorn_init_teximage_fields(ctx, image, w, h, d, border, GL_RGBA8, format);
        return image;
    }
    GLuint next_name = 0;
};

TEST_F(TextureImageTest, FieldsFollowTheTarget) {
    // The largest dimension that shrinks sets the level count: 64 gives 7 levels (64 down to 1)
    // and a 3D depth of 32 gives 6. A 1D array's height is its layer count, so 5 is kept with a
    // log2 of 0 and only the width of 8 counts, giving 4.
    const struct {
        GLenum target;
        GLint w, h, d;
        uint32_t height2, height_log2, levels;
    } cases[] = {
        {GL_TEXTURE_2D, 1, 1, 1, 1, 0, 1},
        {GL_TEXTURE_2D, 64, 16, 1, 16, 4, 7},
        {GL_TEXTURE_1D_ARRAY, 8, 5, 1, 5, 0, 4},
        {GL_TEXTURE_3D, 4, 4, 32, 4, 2, 6},
    };
    for (const auto &c : cases) {
        const gl_tex_image *image = image_of(c.target, c.w, c.h, c.d);
        EXPECT_EQ(image->height2, c.height2) << std::hex << c.target;
        EXPECT_EQ(image->height_log2, c.height_log2) << std::hex << c.target;
        EXPECT_EQ(image->max_num_levels, c.levels) << std::hex << c.target;
    }
}

TEST_F(TextureImageTest, SizeLegalityPerTarget) {
    // Without the non-power-of-two extension the border is taken off both sides first: 6 - 2 = 4
    // is legal, 5 - 2 = 3 is not. Cube map arrays need a depth that is a multiple of six, so 12
    // passes and 8 fails, and a cube face must be square.
    const struct {
        bool npot;
        GLenum target;
        GLint level, w, h, d, border;
        bool legal;
    } cases[] = {
        {true, GL_TEXTURE_CUBE_MAP_ARRAY, 0, 16, 16, 12, 0, true},
        {true, GL_TEXTURE_CUBE_MAP_ARRAY, 0, 16, 16, 8, 0, false},
        {true, GL_TEXTURE_CUBE_MAP_ARRAY, 3, 16384, 16384, 6, 0, true},  // no shift by level
        {false, GL_TEXTURE_2D, 0, 6, 4, 1, 1, true},
        {false, GL_TEXTURE_2D, 0, 5, 4, 1, 1, false},
        {false, GL_TEXTURE_2D, 0, 0, 0, 1, 0, true},
        {true, GL_TEXTURE_RECTANGLE, 1, 4, 4, 1, 0, false},
        {true, GL_TEXTURE_2D, 14, 2, 1, 1, 0, false},
        {true, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, 4, 2, 1, 0, false},
    };
    for (const auto &c : cases) {
        ctx->extensions.ARB_texture_non_power_of_two = c.npot;
        EXPECT_EQ(_vorn_legal_texture_dimensions(ctx, c.target, c.level, c.w, c.h, c.d, c.border), c.legal)
            << std::hex << c.target << std::dec << " level " << c.level << " " << c.w << "x" << c.h << "x" << c.d;
    }
}

TEST_F(TextureImageTest, SubRegionsAreCheckedInSixtyFourBitsAndByBlocks) {
    const gl_tex_image *rgba = image_of(GL_TEXTURE_2D, 4, 4, 1);
    // 0x7FFFFFFF + 2 would turn negative in 32 bits and slip under the width of 4.
    EXPECT_TRUE(_vorn_subtexture_dimensions_error(ctx, 2, rgba, 0x7FFFFFFF, 0, 0, 2, 1, 1, "glTexSubImage2D"));
    EXPECT_EQ(last_message(), "glTexSubImage2D(xoffset+width)");
    EXPECT_TRUE(_vorn_subtexture_dimensions_error(ctx, 2, rgba, 0, -1, 0, 1, 1, 1, "glTexSubImage2D"));
    EXPECT_EQ(last_message(), "glTexSubImage2D(yoffset)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    // Ending exactly on the edge is allowed: 1 + 3 = 4 in both directions.
    EXPECT_FALSE(_vorn_subtexture_dimensions_error(ctx, 2, rgba, 1, 1, 0, 3, 3, 1, "glTexSubImage2D"));
    // DXT1 stores 4x4 blocks, so offset 2 is refused even though 2 + 4 fits the width of 6. At
    // offset 4 a width of 2 is not a whole block, yet it is accepted because it ends at the image
    // edge. Misalignment gives GL_INVALID_OPERATION, whereas leaving the image gives
    // GL_INVALID_VALUE.
    const gl_tex_image *dxt = image_of(GL_TEXTURE_2D, 6, 8, 1, 0, VORN_FORMAT_RGB_DXT1);
    EXPECT_TRUE(_vorn_subtexture_dimensions_error(ctx, 2, dxt, 2, 0, 0, 4, 4, 1, "glCompressedTexSubImage2D"));
    EXPECT_EQ(last_message(), "glCompressedTexSubImage2D(xoffset = 2, yoffset = 0)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_FALSE(_vorn_subtexture_dimensions_error(ctx, 2, dxt, 4, 0, 0, 2, 4, 1, "glCompressedTexSubImage2D"));
    const gl_tex_image *cube = image_of(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 4, 4, 1);
    _vorn_BindTexture(GL_TEXTURE_CUBE_MAP, next_name);
    // For a cube map the z range runs over its six faces, not over the depth of 1 in the record: 5
    // + 2 = 7 is too far.
    EXPECT_TRUE(_vorn_subtexture_dimensions_error(ctx, 3, cube, 0, 0, 5, 4, 4, 2, "glTextureSubImage3D"));
    EXPECT_EQ(last_message(), "glTextureSubImage3D(zoffset+depth)");
    error();
}

TEST_F(TextureImageTest, ProxyImagesLiveInTheProxyObjectsWithinTheirLevelLimits) {
    gl_tex_image *p = _vorn_get_proxy_tex_image(ctx, GL_PROXY_TEXTURE_2D, 3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->tex_object, ctx->texture.proxy_tex[TEXTURE_2D_INDEX]);
    // Asking again returns the same record, not a fresh one.
    EXPECT_EQ(_vorn_get_proxy_tex_image(ctx, GL_PROXY_TEXTURE_2D, 3), p);
    EXPECT_EQ(_vorn_get_proxy_tex_image(ctx, GL_PROXY_TEXTURE_RECTANGLE, 1), nullptr);
    EXPECT_EQ(_vorn_get_proxy_tex_image(ctx, GL_TEXTURE_2D, 0), nullptr);
    EXPECT_EQ(_vorn_get_proxy_tex_image(ctx, GL_PROXY_TEXTURE_2D, -1), nullptr);
    // At four bytes a texel one 8192x8192 image takes 256 MiB and passes; the six cube faces
    // multiply that to 1.5 GiB and fail.
    EXPECT_TRUE(_vorn_proxy_image_fits_memory(ctx, GL_PROXY_TEXTURE_2D, 0, VORN_FORMAT_R8G8B8A8_UNORM, 8192, 8192, 1));
    EXPECT_FALSE(_vorn_proxy_image_fits_memory(ctx, GL_PROXY_TEXTURE_CUBE_MAP, 0, VORN_FORMAT_R8G8B8A8_UNORM, 8192,
                                               8192, 1));
}

}  // namespace
