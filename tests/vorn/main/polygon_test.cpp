// Line, point, polygon, hint and multisample setters.
#include <gtest/gtest.h>

#include "ff_fixture.h"
#include "vorn/main/framebuffer.h"

namespace {

using Polygon = FFTest;

TEST_F(Polygon, LineState) {
    ff_context c;
    _vorn_LineStipple(0, static_cast<GLushort>(0x12345u & 0xFFFFu));
    EXPECT_EQ(c.ctx->line.line_stipple_factor, 1);
    EXPECT_EQ(c.ctx->line.line_stipple_pattern, 0x2345);
    _vorn_LineStipple(1000, 1);
    EXPECT_EQ(c.ctx->line.line_stipple_factor, 256);
    _vorn_LineWidth(0);
    EXPECT_EQ(c.take_error(), GL_INVALID_VALUE);
    EXPECT_EQ(c.last_message, "glLineWidth");
    _vorn_LineWidth(8);
    EXPECT_EQ(c.ctx->line.line_width, 8.0f);
    ff_context fc(API_OPENGL_CORE);
    fc.ctx->limits.context_flags |= VORN_CONTEXT_FLAG_FORWARD_COMPATIBLE;
    _vorn_LineWidth(2);
    EXPECT_EQ(fc.take_error(), GL_INVALID_VALUE);
}

TEST_F(Polygon, FacesAndModes) {
    ff_context c;
    _vorn_FrontFace(GL_LINE);
    EXPECT_EQ(c.last_message, "glFrontFace");
    _vorn_CullFace(GL_FRONT_AND_BACK);
    EXPECT_EQ(c.ctx->polygon.cull_face_mode, static_cast<GLenum>(GL_FRONT_AND_BACK));
    _vorn_CullFace(GL_LINE);
    EXPECT_EQ(c.last_message, "glCullFace");
    _vorn_PolygonMode(GL_BACK, GL_LINE);
    EXPECT_EQ(c.ctx->polygon.polygon_back_mode, static_cast<GLenum>(GL_LINE));
    EXPECT_EQ(c.ctx->polygon.polygon_front_mode, static_cast<GLenum>(GL_FILL));
    _vorn_PolygonMode(GL_BACK, GL_BACK);
    EXPECT_EQ(c.last_message, "glPolygonMode(mode)");
    ff_context core(API_OPENGL_CORE);
    _vorn_PolygonMode(GL_FRONT, GL_LINE);
    EXPECT_EQ(core.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(core.last_message, "glPolygonMode(face)");
    _vorn_PolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    EXPECT_EQ(core.take_error(), GL_NO_ERROR);
    EXPECT_EQ(core.ctx->point.point_sprite, 1);
}

TEST_F(Polygon, PointParameters) {
    ff_context c;
    const float att[3] = {1, 0, 0};
    _vorn_PointParameterfv(GL_POINT_DISTANCE_ATTENUATION, att);
    EXPECT_FALSE(c.ctx->point.point_attenuated);
    const float att2[3] = {1, 0, 0.5f};
    _vorn_PointParameterfv(GL_POINT_DISTANCE_ATTENUATION, att2);
    EXPECT_TRUE(c.ctx->point.point_attenuated);
    _vorn_PointParameterf(GL_POINT_DISTANCE_ATTENUATION, 3);
    EXPECT_EQ(c.ctx->point.point_attenuation[0], 3.0f);
    EXPECT_EQ(c.ctx->point.point_attenuation[2], 0.0f);
    _vorn_PointParameteri(GL_POINT_SPRITE_R_MODE_NV, 2);
    EXPECT_EQ(c.take_error(), GL_INVALID_VALUE);
    EXPECT_EQ(c.last_message, "glPointParameterf[v]{EXT,ARB}(param)");
    _vorn_PointParameterf(GL_POINT_SIZE_MIN, -1);
    EXPECT_EQ(c.take_error(), GL_INVALID_VALUE);
    _vorn_PointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    EXPECT_EQ(c.ctx->point.point_sprite_origin, static_cast<GLenum>(GL_LOWER_LEFT));
    c.ctx->version = 15;
    _vorn_PointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_UPPER_LEFT);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.last_message, "glPointParameterf[v]{EXT,ARB}(pname)");
    c.ctx->extensions.ARB_point_parameters = 0;
    _vorn_PointParameterf(GL_POINT_SIZE_MIN, 1);
    EXPECT_EQ(c.last_message, "unsupported function called (unsupported extension)");
    _vorn_PointSize(0);
    EXPECT_EQ(c.last_message, "glPointSize");
}

TEST_F(Polygon, OffsetAndClamp) {
    ff_context c;
    _vorn_PolygonOffset(1, 2);
    EXPECT_EQ(c.ctx->polygon.offset_units, 2.0f);
    c.clear_marks();
    _vorn_PolygonOffset(1, 2);
    EXPECT_EQ(c.ctx->new_state, 0u);
    c.ctx->extensions.EXT_polygon_offset_clamp = 0;
    _vorn_PolygonOffsetClampEXT(1, 2, 3);
    EXPECT_EQ(c.last_message, "unsupported function (glPolygonOffsetClampEXT) called");
}

TEST_F(Polygon, Hints) {
    ff_context c;
    _vorn_Hint(0x1234, 0x5678);
    EXPECT_EQ(c.last_message, "glHint(mode)");
    _vorn_Hint(GL_FOG_HINT, GL_NICEST);
    EXPECT_EQ(c.ctx->hint.hint_fog, static_cast<GLenum>(GL_NICEST));
    ff_context core(API_OPENGL_CORE);
    _vorn_Hint(GL_FOG_HINT, GL_NICEST);
    EXPECT_EQ(core.last_message, "glHint(target)");
    core.take_error();
    _vorn_Hint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);
    EXPECT_EQ(core.take_error(), GL_INVALID_ENUM);
    ff_context es2(API_OPENGLES2);
    _vorn_Hint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);
    EXPECT_EQ(es2.take_error(), GL_NO_ERROR);
    ff_context es1(API_OPENGLES);
    _vorn_Hint(GL_FRAGMENT_SHADER_DERIVATIVE_HINT, GL_NICEST);
    EXPECT_EQ(es1.take_error(), GL_INVALID_ENUM);
}

TEST_F(Polygon, Multisample) {
    ff_context c;
    _vorn_SampleCoverage(1.5f, GL_TRUE);
    EXPECT_EQ(c.ctx->multisample.sample_coverage_value, 1.0f);
    _vorn_SampleCoverage(-0.5f, GL_FALSE);
    EXPECT_EQ(c.ctx->multisample.sample_coverage_value, 0.0f);
    c.clear_marks();
    _vorn_SampleCoverage(-0.5f, GL_FALSE);
    EXPECT_TRUE(c.ctx->new_state & DIRTY_MULTISAMPLE);
    _vorn_SampleMaski(1, 3);
    EXPECT_EQ(c.take_error(), GL_INVALID_VALUE);
    EXPECT_EQ(c.last_message, "glSampleMaski(index)");
    _vorn_SampleMaski(0, 3);
    EXPECT_EQ(c.ctx->multisample.sample_mask_value, 3u);
    c.ctx->extensions.ARB_texture_multisample = 0;
    _vorn_SampleMaski(0, 3);
    EXPECT_EQ(c.take_error(), GL_INVALID_OPERATION);
    _vorn_MinSampleShading(2);
    EXPECT_EQ(c.ctx->multisample.min_sample_shading, 1.0f);
}

}  // namespace

namespace {

TEST_F(Polygon, OffsetExtScalesByDepthRange) {
    ff_context c;
    gl_visual_config v{};
    _vorn_init_visual(&v, true, false, 8, 8, 8, 8, 24, 8, 0, 0, 0, 0, 0);
    gl_frame_buffer *fb = test_new_winsys_framebuffer(8, 8, v);
    _vorn_framebuffer_set_ref(&c.ctx->draw_buffer, fb);
    _vorn_PolygonOffsetEXT(1, 1);
    EXPECT_EQ(c.ctx->polygon.offset_units, 16777215.0f);
}

}  // namespace

namespace {

void sample_location(gl_context_record *, gl_frame_buffer *, GLuint index, GLfloat out[2]) {
    out[0] = 0.25f;
    out[1] = 0.25f + 0.5f * static_cast<float>(index);
}

TEST_F(Polygon, MultisamplePositions) {
    ff_context c;
    c.ctx->driver.GetSampleLocation = sample_location;
    GLfloat pos[2];
    _vorn_GetMultisamplefv(GL_SAMPLE_POSITION, 0, pos);
    EXPECT_EQ(c.take_error(), GL_INVALID_VALUE);
    EXPECT_EQ(c.last_message, "glGetMultisamplefv(index)");
    gl_visual_config v{};
    _vorn_init_visual(&v, true, false, 8, 8, 8, 8, 24, 8, 0, 0, 0, 0, 4);
    _vorn_framebuffer_set_ref(&c.ctx->draw_buffer, test_new_winsys_framebuffer(8, 8, v));
    _vorn_GetMultisamplefv(GL_SAMPLE_POSITION, 1, pos);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    EXPECT_EQ(pos[1], 0.25f);  // mirrored on the window-system framebuffer
    _vorn_GetMultisamplefv(GL_SAMPLES, 0, pos);
    EXPECT_EQ(c.last_message, "glGetMultisamplefv(pname)");
}

}  // namespace
