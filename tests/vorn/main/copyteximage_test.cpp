// Texture copies: clipping to the read framebuffer, per-layer copies of 1D arrays, cube faces
// by name, and the validation of both copy families.
#include "fbo_fixture.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

// Runs the texture copy entry points against a complete 100 x 100 read framebuffer and inspects
// the copies that arrive in test_driver.texture_copies. A test first calls read_source() for the
// framebuffer and then texture(), which leaves a new texture bound for the calls that work on a
// target. Since the test driver keeps the source, offsets and size of a copy, clipping and the
// split into layers can be checked without reading pixels. Refused calls must leave the list
// unchanged.
class CopyTexTest : public FboTest {
protected:
    // A complete 100 x 100 read framebuffer with a colour renderbuffer of the format.
    gl_render_buffer *read_source(GLenum format = GL_RGBA8) {
        bound_framebuffer();
        _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      renderbuffer(format, 100, 100));
        // EXPECT instead of ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a pointer.
        EXPECT_EQ(_vorn_CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE});
        return ctx->read_buffer->attachment[BUFFER_INDEX_COLOR0].renderbuffer;
    }
    GLuint texture(GLenum target) {
        GLuint t = 0;
        _vorn_GenTextures(1, &t);
        _vorn_BindTexture(target, t);
        return t;
    }
};

TEST_F(CopyTexTest, ImageCopyIsClippedToTheReadFramebuffer) {
    gl_render_buffer *src = read_source();
    texture(GL_TEXTURE_2D);
    // Columns -10 to 39 are asked for and the first 10 do not exist, so 40 are copied to offset
    // 10. Rows 90 to 109 are asked for and those from 100 on are dropped, which leaves 10.
    _vorn_CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, -10, 90, 50, 20, 0);
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    ASSERT_EQ(test_driver.texture_copies.size(), 1u);
    const auto &c = test_driver.texture_copies[0];
    EXPECT_EQ(c.source, src);
    EXPECT_EQ(c.x, 10);  // 40 columns land at offset 10
    EXPECT_EQ(c.src_x, 0);
    EXPECT_EQ(c.width, 40);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(c.height, 10);  // rows 90-99 exist
    const gl_tex_image *image = _vorn_select_tex_image(_vorn_get_current_tex_object(ctx, GL_TEXTURE_2D), GL_TEXTURE_2D, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 50u);  // the image takes the full size

    // Wholly outside: the image is defined, nothing is copied.
    _vorn_CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 200, 0, 8, 8, 0);
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(test_driver.texture_copies.size(), 1u);
    // INT32_MIN has no positive counterpart in 32 bits, so clipping that simply negated the offset
    // would overflow. The region must count as wholly outside.
    _vorn_CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, INT32_MIN, INT32_MIN, 8, 8, 0);
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(test_driver.texture_copies.size(), 1u);
}

TEST_F(CopyTexTest, OneDimensionalArraysAreCopiedRowByRowIntoLayers) {
    read_source();
    texture(GL_TEXTURE_1D_ARRAY);
    // For a 1D array the height of 4 is the number of layers; the null pointer allocates them
    // without uploading texels.
    _vorn_TexImage2D(GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The y offset 1 and height 2 name layers 1 and 2, which are filled from framebuffer rows 6
    // and 7 by two copies of height 1.
    _vorn_CopyTexSubImage2D(GL_TEXTURE_1D_ARRAY, 0, 2, 1, 5, 6, 4, 2);
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    ASSERT_EQ(test_driver.texture_copies.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const auto &c = test_driver.texture_copies[static_cast<size_t>(i)];
        EXPECT_EQ(c.z, 1 + i);
        EXPECT_EQ(c.src_y, 6 + i);
        EXPECT_EQ(c.height, 1);
        EXPECT_EQ(c.x, 2);
    }
}

TEST_F(CopyTexTest, CubeMapByNameCopiesIntoTheFaceZoffsetNames) {
    read_source();
    const GLuint cube = texture(GL_TEXTURE_CUBE_MAP);
    for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
        _vorn_TexImage2D(face, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The z offset 2 selects the third face. The driver then sees an ordinary 2D copy with z 0,
    // because the face is an image of its own.
    _vorn_CopyTextureSubImage3D(cube, 0, 1, 1, 2, 0, 0, 4, 4);
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    ASSERT_EQ(test_driver.texture_copies.size(), 1u);
    EXPECT_EQ(test_driver.texture_copies[0].dims, 2u);
    EXPECT_EQ(test_driver.texture_copies[0].z, 0);
    // Face offsets run from 0 to 5, so 6 is the first one refused.
    _vorn_CopyTextureSubImage3D(cube, 0, 0, 0, 6, 0, 0, 4, 4);
    EXPECT_EQ(error(), GLenum{GL_INVALID_VALUE});
    EXPECT_EQ(last_message(), "glCopyTextureSubImage3D(zoffset)");
    // The form that takes a target does not accept the whole cube map; only the form that takes a
    // name reaches faces through the z offset.
    _vorn_CopyTexSubImage3D(GL_TEXTURE_CUBE_MAP, 0, 0, 0, 0, 0, 0, 4, 4);
    EXPECT_EQ(error(), GLenum{GL_INVALID_ENUM});
    EXPECT_EQ(last_message(), "glCopyTexSubImage3D(invalid target GL_TEXTURE_CUBE_MAP)");
}

TEST_F(CopyTexTest, CopyValidation) {
    read_source();
    const GLuint tex = texture(GL_TEXTURE_2D);
    // A plain function pointer accepts only lambdas without captures, so a row cannot use tex; the
    // check that needs it follows the table.
    struct row {
        void (*call)();
        GLenum error;
        const char *message;
    };
    // The bound 2D texture must still have no image here, or the glCopyTexSubImage2D row would not
    // report an invalid texture image. The rows before it are all refused and therefore define
    // none.
    const row rows[] = {
        {[] { _vorn_CopyTexImage2D(GL_TEXTURE_3D, 0, GL_RGBA8, 0, 0, 4, 4, 0); }, GL_INVALID_ENUM,
         "glCopyTexImage2D(target=GL_TEXTURE_3D)"},
        {[] { _vorn_CopyTexImage2D(GL_TEXTURE_2D, -1, GL_RGBA8, 0, 0, 4, 4, 0); }, GL_INVALID_VALUE,
         "glCopyTexImage2D(level=-1)"},
        {[] { _vorn_CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 4, 4, 1); }, GL_INVALID_VALUE,
         "glCopyTexImage2D(border=1)"},
        {[] { _vorn_CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8UI, 0, 0, 4, 4, 0); }, GL_INVALID_OPERATION,
         "glCopyTexImage2D(integer vs non-integer)"},
        {[] { _vorn_CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, -4, 4, 0); }, GL_INVALID_VALUE,
         "glCopyTexImage2D(invalid width or height)"},
        {[] { _vorn_CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 4, 4); }, GL_INVALID_OPERATION,
         "glCopyTexSubImage2D(invalid texture image)"},
        {[] { _vorn_CopyTextureSubImage2D(4321, 0, 0, 0, 0, 0, 4, 4); }, GL_INVALID_OPERATION,
         "glCopyTextureSubImage2D(texture)"},
    };
    for (const row &r : rows) {
        // GL keeps the first error until it is fetched, so the error is read after each call and
        // before the next row runs.
        r.call();
        EXPECT_EQ(error(), r.error) << r.message;
        EXPECT_EQ(last_message(), r.message);
    }
    _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Columns 6 to 9 are addressed in an image that is 8 wide.
    _vorn_CopyTextureSubImage2D(tex, 0, 6, 0, 0, 0, 4, 4);
    EXPECT_EQ(error(), GLenum{GL_INVALID_VALUE});  // beyond the image

    // An incomplete read framebuffer refuses both families.
    _vorn_DrawBuffer(GL_COLOR_ATTACHMENT3);
    // Attachment 3 has nothing attached. With this extension on, a draw buffer without an
    // attachment no longer makes a framebuffer incomplete, so it is switched off.
    ctx->extensions.ARB_ES2_compatibility = 0;
    // read_source() left the status as complete; zero discards that result so that it cannot be
    // relied on by the copy.
    ctx->read_buffer->status = 0;
    _vorn_CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 4, 4);
    EXPECT_EQ(error(), GLenum{GL_INVALID_FRAMEBUFFER_OPERATION});
    EXPECT_EQ(last_message(), "glCopyTexSubImage2D(invalid readbuffer)");
    EXPECT_TRUE(test_driver.texture_copies.empty());
}

}  // namespace
