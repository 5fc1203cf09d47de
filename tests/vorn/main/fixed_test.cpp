// ES 1 fixed-point wrappers and glQueryMatrixxOES.
#include <gtest/gtest.h>

#include <cmath>

#include "ff_fixture.h"

namespace {

using Fixed = FFTest;

// Fixed-point values carry 16 fraction bits: 0x10000 is 1.0 and 0x8000 is 0.5. Each wrapper
// converts and passes the value on, so the checks read the float state directly.
TEST_F(Fixed, SimpleWrappers) {
    ff_context c(API_OPENGLES);
    _vorn_AlphaFuncx(GL_GREATER, 0x8000);
    EXPECT_EQ(c.ctx->color.alpha_ref, 0.5f);
    _vorn_ClearColorx(0x10000, 0, 0x8000, 0x20000);
    // 0x20000 converts to 2.0 and is stored without clamping to 1.
    EXPECT_EQ(c.ctx->color.clear_color[3].f, 2.0f);
    // The mode is an enum and must go through unscaled; dividing it by 65536 as for the density
    // below would destroy it.
    _vorn_Fogx(GL_FOG_MODE, GL_LINEAR);
    EXPECT_EQ(c.ctx->fog.mode, static_cast<GLenum>(GL_LINEAR));
    _vorn_Fogx(GL_FOG_DENSITY, 0x8000);
    EXPECT_EQ(c.ctx->fog.density, 0.5f);
    _vorn_Translatex(0x10000, 0, 0);
    // The matrix is stored by columns, so element 12 is the x translation.
    EXPECT_EQ(c.ctx->matrix.modelview.top->m[12], 1.0f);
}

TEST_F(Fixed, ValidatingWrappers) {
    ff_context c(API_OPENGLES);
    GLfixed v[4] = {0x10000, 0, 0, 0x10000};
    _vorn_Fogxv(GL_FOG_INDEX, v);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.last_message, "glFogxv(pname=0xb61)");
    // GL_LIGHT0 is 0x4000, so eight lights further gives the 0x4008 in the message.
    _vorn_Lightxv(GL_LIGHT0 + 8, GL_AMBIENT, v);
    EXPECT_EQ(c.last_message, "glLightxv(light=0x4008)");
    c.take_error();
    _vorn_Lightx(GL_LIGHT0, GL_SPOT_CUTOFF, 180 << 16);
    GLfixed out[4];
    _vorn_GetLightxv(GL_LIGHT0, GL_SPOT_CUTOFF, out);
    // 180 * 65536 = 11796480: the cutoff is a single value that comes back in the same scale.
    EXPECT_EQ(out[0], 11796480);
    _vorn_GetMaterialxv(GL_FRONT, GL_AMBIENT, out);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    EXPECT_EQ(out[3], 0x10000);
    // A query can return only one face, so GL_FRONT_AND_BACK, valid for setting, is refused here.
    _vorn_GetMaterialxv(GL_FRONT_AND_BACK, GL_AMBIENT, out);
    EXPECT_EQ(c.last_message, "glGetMaterialxv(face=0x408)");
}

// The values are exact binary fractions and the modelview matrix is still the identity, so the
// equation returns bit for bit. For example -0x4000 is -0.25.
TEST_F(Fixed, ClipPlanes) {
    ff_context c(API_OPENGLES);
    const GLfixed eq[4] = {0x8000, -0x4000, 0, 0x10000};
    _vorn_ClipPlanex(GL_CLIP_PLANE0, eq);
    GLfixed out[4];
    _vorn_GetClipPlanex(GL_CLIP_PLANE0, out);
    for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], eq[i]);
    float f[4];
    _vorn_GetClipPlanef(GL_CLIP_PLANE0, f);
    EXPECT_EQ(f[1], -0.25f);
}

TEST_F(Fixed, QueryMatrix) {
    ff_context c(API_OPENGLES);
    GLfixed mant[16];
    GLint expo[16];
    EXPECT_EQ(_vorn_QueryMatrixxOES(mant, expo), 0u);
    for (int i = 0; i < 16; i++) {
        // Each element is mantissa times a power of two, so 1.0 on the diagonal is 0x8000 (0.5)
        // with exponent 1. Indices divisible by 5 are the diagonal of a 4x4 matrix.
        EXPECT_EQ(mant[i], i % 5 == 0 ? 0x8000 : 0);
        EXPECT_EQ(expo[i], i % 5 == 0 ? 1 : 0);
    }
    c.ctx->matrix.modelview.top->m[4] = INFINITY;
    c.ctx->matrix.modelview.top->m[5] = NAN;
    // The result has one bit for each element that is not finite: elements 4 and 5 give 0x10 +
    // 0x20 = 0x30. Infinity has mantissa 0x10000 and NaN has 0.
    EXPECT_EQ(_vorn_QueryMatrixxOES(mant, expo), 0x30u);
    EXPECT_EQ(mant[4], 0x10000);
    EXPECT_EQ(mant[5], 0);
}

}  // namespace
