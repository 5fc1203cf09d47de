// Texture environment, combiners and texture-coordinate generation.
#include <gtest/gtest.h>

#include "ff_fixture.h"

namespace {

using TexEnv = FFTest;

// Returns a reference into the context, so later GL calls show through it. The result of the
// lookup is dereferenced unchecked, so unit 0 must exist.
gl_texture_unit_env &unit0(ff_context &c) { return *_vorn_texture_unit_env(c.ctx, 0); }

// A GL error stays pending until it is read, while last_message follows each new report. That is
// why some steps here check the message alone.
TEST_F(TexEnv, ScalesAndModes) {
    ff_context c;
    _vorn_TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 3.0f);
    EXPECT_EQ(c.take_error(), GL_INVALID_VALUE);
    EXPECT_EQ(c.last_message, "glTexEnv(GL_RGB_SCALE not 1, 2 or 4)");
    // The alpha scale shares its check with the RGB scale, and its message names GL_RGB_SCALE too.
    _vorn_TexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 3.0f);
    EXPECT_EQ(c.last_message, "glTexEnv(GL_RGB_SCALE not 1, 2 or 4)");
    c.take_error();
    _vorn_TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 4.0f);
    GLint v = 0;
    _vorn_GetTexEnviv(GL_TEXTURE_ENV, GL_RGB_SCALE, &v);
    EXPECT_EQ(v, 4);
    // The EXT name is accepted but stored as the core enum, so a query returns GL_REPLACE.
    _vorn_TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE_EXT);
    _vorn_GetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &v);
    EXPECT_EQ(v, GL_REPLACE);
    // DOT3_RGBA is a mode of the RGB combiner, which writes alpha as well; the alpha combiner
    // refuses it.
    _vorn_TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_DOT3_RGBA);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.last_message, "glTexEnv(param=GL_DOT3_RGBA)");
    _vorn_TexEnvi(GL_TEXTURE_ENV, 0x1234, 0);
    EXPECT_EQ(c.last_message, "glTexEnv(pname)");
    _vorn_TexEnvi(0x1234, GL_TEXTURE_ENV_MODE, 0);
    EXPECT_EQ(c.last_message, "glTexEnv(target=0x1234)");
}

TEST_F(TexEnv, SourcesOperandsAndMarks) {
    ff_context c;
    // Alpha operands take alpha sources, so a colour operand is an error even with the combine
    // extensions on.
    _vorn_TexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_COLOR);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    // With both combine extensions off, operand 2 of RGB is restricted to GL_SRC_ALPHA. The two
    // calls below show the accepted value and a refused one.
    c.ctx->extensions.ARB_texture_env_combine = 0;
    c.ctx->extensions.NV_texture_env_combine4 = 0;
    _vorn_TexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    _vorn_TexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_COLOR);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    c.clear_marks();
    _vorn_TexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);  // unchanged, still marks
    EXPECT_TRUE(c.ctx->new_state & DIRTY_TEXTURE);
    c.clear_marks();
    _vorn_TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);  // unchanged mode: nothing
    EXPECT_EQ(c.ctx->new_state, 0u);
    // The new context takes over as the current one, so the call below reports its error to es1
    // although c is still alive.
    ff_context es1(API_OPENGLES);
    _vorn_TexEnvi(GL_TEXTURE_ENV, GL_SOURCE3_RGB_NV, GL_TEXTURE);
    EXPECT_EQ(es1.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(es1.last_message, "glTexEnv(pname=GL_SOURCE3_RGB_NV)");
}

TEST_F(TexEnv, ColorQueries) {
    ff_context c;
    const float col[4] = {2, 0.5f, -1, 1};
    _vorn_TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, col);
    // With fragment clamping off, the float query must return 2 and -1 as they were set.
    c.ctx->color.clamp_fragment = GL_FALSE;
    float f[4];
    _vorn_GetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, f);
    for (int i = 0; i < 4; i++) EXPECT_EQ(f[i], col[i]);
    GLint iv[4];
    // The integer query clamps to [0, 1] even so, then scales to the full GLint range: 2 becomes
    // 2147483647, -1 becomes 0, and 0.5 gives 1073741823.5, cut to 1073741823.
    _vorn_GetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, iv);
    EXPECT_EQ(iv[0], 2147483647);
    EXPECT_EQ(iv[1], 1073741823);
    EXPECT_EQ(iv[2], 0);
    EXPECT_EQ(iv[3], 2147483647);
}

TEST_F(TexEnv, PointSpriteCoordReplace) {
    ff_context c;
    // The parameter is a boolean, so 2 is refused as a value rather than read as true.
    _vorn_TexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, 2);
    EXPECT_EQ(c.take_error(), GL_INVALID_VALUE);
    EXPECT_EQ(c.last_message, "glTexEnv(param=0x2)");
    _vorn_TexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
    EXPECT_EQ(c.ctx->point.point_coord_replace[0], 1);
    EXPECT_TRUE(c.ctx->new_state & DIRTY_POINT);
    // With no coordinate units, even unit 0 is out of range for coordinate replacement. The
    // environment mode set afterwards is not bound by this limit and still succeeds.
    c.ctx->limits.max_texture_coord_units = 0;
    _vorn_TexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
    EXPECT_EQ(c.take_error(), GL_INVALID_OPERATION);
    EXPECT_EQ(c.last_message, "glTexEnvfv(current unit)");
    _vorn_TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
}

// Without either point-sprite extension the target itself is unknown; the flag and the
// driver stay untouched.
TEST_F(TexEnv, PointSpriteTargetNeedsTheExtension) {
    ff_context c;
    c.ctx->extensions.NV_point_sprite = 0;
    c.ctx->extensions.ARB_point_sprite = 0;
    // Drops whatever was logged before this point, so an empty log at the end shows that the
    // refused call did not reach the driver's TexEnv hook.
    test_driver.tex_envs.clear();
    _vorn_TexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.last_message, "glTexEnv(target=0x8861)");
    EXPECT_EQ(c.ctx->point.point_coord_replace[0], 0);
    EXPECT_TRUE(test_driver.tex_envs.empty());
}

TEST_F(TexEnv, TexGenModesAndPlanes) {
    ff_context c;
    // Sphere and normal maps do not generate a Q coordinate, so both are refused for GL_Q, while
    // GL_T takes the sphere map and stores it in gen[1].
    _vorn_TexGeni(GL_Q, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.last_message, "glTexGenfv(param)");
    _vorn_TexGeni(GL_Q, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    _vorn_TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    EXPECT_EQ(unit0(c).gen[1].mode_bit, TEXGEN_SPHERE_MAP);
    c.clear_marks();
    // Setting the mode already in place must return before the flush; otherwise each redundant
    // call would break up a batch of vertices.
    c.pend_flush();
    _vorn_TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    EXPECT_FALSE(c.flushed());
    // An eye plane is multiplied by the inverse modelview matrix when it is set, so the
    // translation has to come first. Plane (1, 0, 0, 0) under a translation of 2 in x is stored as
    // (1, 0, 0, -2), and the query returns that stored form.
    _vorn_Translatef(2, 0, 0);
    const float plane[4] = {1, 0, 0, 0};
    _vorn_TexGenfv(GL_S, GL_EYE_PLANE, plane);
    float out[4];
    _vorn_GetTexGenfv(GL_S, GL_EYE_PLANE, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[3], -2.0f);
    _vorn_TexGenfv(GL_TEXTURE_GEN_STR_OES, GL_EYE_PLANE, plane);
    EXPECT_EQ(c.last_message, "glTexGen(coord)");
}

TEST_F(TexEnv, TexGenEs1) {
    ff_context c(API_OPENGLES);
    // ES 1 addresses S, T and R together through the STR name and refuses GL_S alone, the reverse
    // of the compatibility context above. The result is read from gen[0], the S entry.
    _vorn_TexGeni(GL_TEXTURE_GEN_STR_OES, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    EXPECT_EQ(unit0(c).gen[0].mode, static_cast<GLenum>(GL_REFLECTION_MAP));
    _vorn_TexGeni(GL_TEXTURE_GEN_STR_OES, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    EXPECT_EQ(c.last_message, "glTexGenfv(param)");
    _vorn_TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    EXPECT_EQ(c.last_message, "glTexGen(coord)");
    _vorn_TexGenxOES(GL_S, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
    EXPECT_EQ(c.last_message, "glTexGen[fx](pname)");
    // The mode is an enum, so the fixed-point entry point must pass it on unscaled; treating it as
    // 16.16 would store a different value.
    _vorn_TexGenxOES(GL_TEXTURE_GEN_STR_OES, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
    EXPECT_EQ(unit0(c).gen[0].mode, static_cast<GLenum>(GL_NORMAL_MAP));
    GLfixed fx[4];
    // GL_TEXTURE_ENV is itself a valid target, but the LOD bias belongs to the filter-control
    // target. The pair is refused, and the message prints the target, 0x2300.
    _vorn_GetTexEnvxv(GL_TEXTURE_ENV, GL_TEXTURE_LOD_BIAS, fx);
    EXPECT_EQ(c.last_message, "glGetTexEnvxv(target=0x2300)");
}

}  // namespace
