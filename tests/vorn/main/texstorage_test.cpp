// Immutable storage: level-count checks, the immutable flag and the level images it makes.
#include "texture_fixture.h"
#include "vorn/main/teximage.h"
#include "vorn/main/texstorage.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"
#include "vorn/main/textureview.h"

namespace {

TEST_F(TextureStateTest, StorageMakesEveryLevelAndThenRefusesChanges) {
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    _vorn_TexStorage2D(GL_TEXTURE_2D, 6, GL_RGBA8, 16, 16);
    EXPECT_EQ(last_message(), "glTexStorage2D(too many levels for max texture dimension)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    _vorn_TexStorage2D(GL_TEXTURE_2D, 5, GL_RGBA8, 16, 16);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    gl_tex_object *obj = _vorn_get_current_tex_object(ctx, GL_TEXTURE_2D);
    EXPECT_TRUE(obj->immutable);
    EXPECT_EQ(obj->immutable_levels, 5);
    ASSERT_NE(obj->images[0][4], nullptr);
    EXPECT_EQ(obj->images[0][4]->width, 1u);
    _vorn_test_texobj_completeness(ctx, obj);
    EXPECT_TRUE(obj->mipmap_complete);
    EXPECT_EQ(obj->effective_max_level, 4);
    _vorn_TexStorage2D(GL_TEXTURE_2D, 5, GL_RGBA8, 16, 16);
    EXPECT_EQ(last_message(), "glTexStorage2D(immutable)");
    _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(last_message(), "glTexImage2D(immutable texture)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // Sub-images still write into the storage.
    const GLubyte px[4] = {1, 2, 3, 4};
    _vorn_TexSubImage2D(GL_TEXTURE_2D, 4, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureStateTest, StorageChecksFormatTargetAndObject) {
    const struct {
        GLenum target;
        GLenum format;
        GLsizei levels, w;
        GLenum error;
        const char *message;
    } cases[] = {
        {GL_TEXTURE_2D, GL_RGBA, 1, 4, GL_INVALID_ENUM, "glTexStorage2D(internalformat = GL_RGBA)"},
        {GL_TEXTURE_2D, GL_RGBA8, 0, 4, GL_INVALID_VALUE, "glTexStorage2D(levels < 1)"},
        {GL_TEXTURE_2D, GL_RGBA8, 1, 0, GL_INVALID_VALUE, "glTexStorage2D(width, height or depth < 1)"},
        {GL_TEXTURE_3D, GL_RGBA8, 1, 4, GL_INVALID_ENUM, "glTexStorage2D(illegal target=GL_TEXTURE_3D)"},
        {GL_TEXTURE_2D, GL_RGBA8, 1, 4, GL_INVALID_OPERATION, "glTexStorage2D(texture object 0)"},
    };
    for (const auto &c : cases) {
        _vorn_TexStorage2D(c.target, c.levels, c.format, c.w, 4);
        EXPECT_EQ(error(), c.error) << c.message;
        EXPECT_EQ(last_message(), c.message);
    }
    GLuint tex = 0;
    _vorn_CreateTextures(GL_TEXTURE_2D_ARRAY, 1, &tex);
    _vorn_TextureStorage3D(tex, 2, GL_RGBA8, 4, 4, 3);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    const gl_tex_object *obj = _vorn_lookup_texture(ctx, tex);
    EXPECT_EQ(obj->num_layers, 3u);
    EXPECT_EQ(obj->images[0][1]->depth, 3u);  // layers do not halve
    _vorn_TextureStorage2D(tex, 1, GL_RGBA8, 4, 4);
    EXPECT_EQ(last_message(), "glTextureStorage2D(illegal target=GL_TEXTURE_2D_ARRAY)");
    error();
}

}  // namespace

namespace {

TEST_F(TextureStateTest, ViewsTakeARangeOfTheSourceLevelsAndLayers) {
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    _vorn_TexStorage2D(GL_TEXTURE_2D, 5, GL_RGBA8, 16, 16);
    GLuint view = 0;
    _vorn_GenTextures(1, &view);
    _vorn_TextureView(view, GL_TEXTURE_2D, 1, GL_R32F, 2, 10, 0, 1);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    const gl_tex_object *v = _vorn_lookup_texture(ctx, view);
    EXPECT_EQ(v->num_levels, 3u);
    EXPECT_EQ(v->min_level, 2u);
    EXPECT_EQ(v->images[0][0]->width, 4u);
    GLuint other = 0;
    _vorn_GenTextures(1, &other);
    const struct {
        GLenum target, format;
        GLuint minlevel, numlayers;
        const char *message;
    } cases[] = {
        {GL_TEXTURE_2D, GL_RGB8, 0, 1, "glTextureView(internalformat GL_RGB8 not compatible with origtexture GL_RGBA8)"},
        {GL_TEXTURE_3D, GL_RGBA8, 0, 1, "glTextureView(illegal target=GL_TEXTURE_3D)"},
        {GL_TEXTURE_2D, GL_RGBA8, 0, 0, "glTextureView(numlayers 0 != 1)"},
        {GL_TEXTURE_2D, GL_RGBA8, 0xFFFFFFFFu, 1, "glTextureView(new minlevel (-1) > orig minlevel (0) + orig numlevels (5))"},
    };
    for (const auto &c : cases) {
        _vorn_TextureView(other, c.target, 1, c.format, c.minlevel, 1, 0, c.numlayers);
        EXPECT_EQ(last_message(), c.message);
        error();
    }
    _vorn_TextureView(view, GL_TEXTURE_2D, 1, GL_RGBA8, 0, 1, 0, 1);
    EXPECT_EQ(last_message(), "glTextureView(texture = " + std::to_string(view) + " already bound)");
    error();
}

}  // namespace
