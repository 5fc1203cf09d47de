// Texture parameters: value conversions per entry form, target and API gates, clamps, and
// the integer form of colour queries.
#include <cmath>

#include "texture_fixture.h"
#include "vorn/main/texparam.h"
#include "vorn/main/texture_object.h"

namespace {

class TexParamTest : public TextureStateTest {
protected:
    gl_tex_object *bind(GLenum target, GLuint name) {
        _vorn_BindTexture(target, name);
        return _vorn_get_current_tex_object(ctx, target);
    }
};

TEST_F(TexParamTest, FloatFormsRoundOrTruncateIntegerPnames) {
    gl_tex_object *t = bind(GL_TEXTURE_2D, 1);
    _vorn_TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 1.5f);
    EXPECT_EQ(t->base_level, 2);
    const GLfloat f = 1.5f;
    _vorn_TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &f);
    EXPECT_EQ(t->base_level, 1);
    _vorn_TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, 3.0e9f);
    EXPECT_EQ(last_message(), "glTexParameter(param=0x7fffffff)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    _vorn_TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, __builtin_nanf(""));
    EXPECT_EQ(t->max_level, 0);  // NaN converts to 0
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TexParamTest, TargetsAndValuesAreChecked) {
    ctx->extensions.EXT_texture_filter_anisotropic = 1;
    gl_tex_object *rect = bind(GL_TEXTURE_RECTANGLE, 2);
    _vorn_TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_REPEAT);
    EXPECT_EQ(last_message(), "glTexParameter(param=0x2901)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    _vorn_TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP);
    EXPECT_EQ(rect->sampler.wrap_s, static_cast<GLenum>(GL_CLAMP));
    gl_tex_object *t = bind(GL_TEXTURE_2D, 1);
    _vorn_TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 100.0f);
    EXPECT_EQ(t->sampler.max_anisotropy, 16.0f);
    _vorn_TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 0.5f);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    const GLint swz[4] = {GL_RED, GL_GREEN, 0x1234, GL_ALPHA};
    _vorn_TexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swz);
    EXPECT_EQ(last_message(), "glTexParameter(swizzle 0x1234)");
    EXPECT_EQ(t->packed_swizzle, VORN_SWIZZLE_IDENTITY);
    error();
    _vorn_TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    EXPECT_EQ(t->packed_swizzle, (VORN_SWIZZLE_IDENTITY & ~(7u << 3)) | (5u << 3));
    _vorn_TexParameteri(GL_TEXTURE_BUFFER, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    EXPECT_EQ(last_message(), "glTexParameter(target)");
    error();
    GLuint unbound = 0;
    _vorn_GenTextures(1, &unbound);
    _vorn_TextureParameteri(unbound, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));  // the first of its two errors
    // An immutable texture of 4 levels keeps its level range inside them.
    t->immutable = true;
    t->immutable_levels = 4;
    _vorn_TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 10);
    EXPECT_EQ(t->base_level, 3);
    _vorn_TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 10);
    EXPECT_EQ(t->max_level, 3);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TexParamTest, BorderColourReadsAsNormalisedIntegersAndQueriesSaturate) {
    ctx->extensions.ARB_texture_float = 1;
    bind(GL_TEXTURE_2D, 1);
    const GLfloat border[4] = {2.0f, -1.0f, 0.5f, 1.0f};
    _vorn_TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    GLint iv[4] = {};
    _vorn_GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, iv);
    EXPECT_EQ(iv[0], 2147483647);
    EXPECT_EQ(iv[1], 0);
    EXPECT_EQ(iv[2], 1073741823);
    EXPECT_EQ(iv[3], 2147483647);
    _vorn_TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, 1e30f);
    GLint lod = 0;
    _vorn_GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, &lod);
    EXPECT_EQ(lod, 2147483647);
    const GLint ints[4] = {-5, 6, 7, 8};
    _vorn_TexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, ints);
    EXPECT_EQ(_vorn_get_current_tex_object(ctx, GL_TEXTURE_2D)->sampler.border_color.i[0], -5);
    _vorn_TexParameterx(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GLfixed x = 0;
    _vorn_GetTexParameterxv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &x);
    EXPECT_EQ(x, GL_NEAREST);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
