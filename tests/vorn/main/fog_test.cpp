// glFog validation, clamping and the linear-fog scale.
#include <gtest/gtest.h>

#include "ff_fixture.h"

namespace {

using Fog = FFTest;

// A negative density is an error while 0 is still allowed. The scale is 1 / (end - start), so
// equal ends need a fixed value of 1 instead of a division by zero, and 0 to 10 gives 0.1.
TEST_F(Fog, DensityAndScale) {
    ff_context c;
    _vorn_Fogf(GL_FOG_DENSITY, -0.5f);
    EXPECT_EQ(c.take_error(), GL_INVALID_VALUE);
    EXPECT_EQ(c.last_message, "glFog");
    _vorn_Fogf(GL_FOG_DENSITY, 0.0f);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    _vorn_Fogf(GL_FOG_START, 5);
    _vorn_Fogf(GL_FOG_END, 5);
    EXPECT_EQ(c.ctx->fog.scale, 1.0f);
    _vorn_Fogf(GL_FOG_START, 0);
    _vorn_Fogf(GL_FOG_END, 10);
    EXPECT_FLOAT_EQ(c.ctx->fog.scale, 0.1f);
}

TEST_F(Fog, ColorClampAndRepeat) {
    ff_context c;
    const float col[4] = {2, -1, 0.5f, 1};
    _vorn_Fogfv(GL_FOG_COLOR, col);
    // Both forms are kept: the colour as given, and a copy clamped to 0..1, in which 2 becomes 1
    // and -1 becomes 0.
    EXPECT_EQ(c.ctx->fog.color_unclamped[0], 2.0f);
    EXPECT_EQ(c.ctx->fog.color[0], 1.0f);
    EXPECT_EQ(c.ctx->fog.color[1], 0.0f);
    c.clear_marks();
    _vorn_Fogfv(GL_FOG_COLOR, col);  // compared with the clamped colour: not unchanged
    EXPECT_TRUE(c.ctx->new_state & DIRTY_FOG);
    // Integer colours are normalised, so the largest GLint becomes 1.0.
    const GLint icol[4] = {2147483647, 0, 0, 2147483647};
    _vorn_Fogiv(GL_FOG_COLOR, icol);
    EXPECT_FLOAT_EQ(c.ctx->fog.color[0], 1.0f);
}

TEST_F(Fog, ModesAndSources) {
    ff_context c;
    _vorn_Fogi(GL_FOG_MODE, GL_LINEAR);
    EXPECT_EQ(c.ctx->fog.mode, static_cast<GLenum>(GL_LINEAR));
    // Another mode is set in between, so the float call below has to change the state to pass.
    _vorn_Fogi(GL_FOG_MODE, GL_EXP);
    // The float is cut to an integer: 9729.7 becomes 9729, which is GL_LINEAR.
    _vorn_Fogf(GL_FOG_MODE, 9729.7f);
    EXPECT_EQ(c.ctx->fog.mode, static_cast<GLenum>(GL_LINEAR));
    c.clear_marks();
    // With a flush pending, a rejected mode must fail before any stored vertices are flushed.
    c.pend_flush();
    _vorn_Fogi(GL_FOG_MODE, GL_LINE);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_FALSE(c.flushed());
    _vorn_Fogi(GL_FOG_COORDINATE_SOURCE, GL_FOG_COORDINATE);
    EXPECT_EQ(c.ctx->fog.coordinate_source, static_cast<GLenum>(GL_FOG_COORDINATE));
    _vorn_Fogi(GL_FOG_DISTANCE_MODE_NV, GL_EYE_RADIAL_NV);
    EXPECT_EQ(c.ctx->fog.distance_mode, static_cast<GLenum>(GL_EYE_RADIAL_NV));
    // GL_FOG_HINT belongs to glHint and is no fog parameter, so it is refused by name whatever the
    // value.
    _vorn_Fogi(GL_FOG_HINT, 0);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
}

// ES 1 has neither a fog index nor a choice of coordinate source, so parameters that desktop
// contexts accept are invalid enums here.
TEST_F(Fog, Es1Refusals) {
    ff_context c(API_OPENGLES);
    _vorn_Fogf(GL_FOG_INDEX, 1);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    _vorn_Fogi(GL_FOG_COORDINATE_SOURCE, GL_FRAGMENT_DEPTH);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.last_message, "glFog");
}

TEST_F(Fog, DistanceModeNeedsExtension) {
    ff_context c(API_OPENGL_COMPAT, false);
    // The flag is cleared by hand, so the refusal does not depend on what the driver enables by
    // default.
    c.ctx->extensions.NV_fog_distance = 0;
    _vorn_Fogi(GL_FOG_DISTANCE_MODE_NV, GL_EYE_RADIAL_NV);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
}

}  // namespace
