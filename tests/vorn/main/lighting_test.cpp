// Lights, light model, material, colour material, shade model and the derived lighting values.
#include <gtest/gtest.h>

#include <cmath>

#include "ff_fixture.h"

namespace {

using Lighting = FFTest;

// Calls the fixed-function lighting entry points and compares the light state in the context, or
// what the getters return, with expected values. A test makes its own ff_context, which also
// records the last error message and whether a call flushed pending vertices. Rejected glLight
// calls are driven by a table of these cases through LightErrors. Derived values such as spot
// attenuation are not read straight after the setters: the test first runs the update functions
// itself, in order.
struct light_error_case {
    GLenum light, pname;
    float value;
    GLenum error;
    const char *message;
};

// FFTest supplies the fixture, and the parameter interface is added beside it so that TEST_P can
// hand over one table row at a time.
class LightErrors : public FFTest, public ::testing::WithParamInterface<light_error_case> {};

// A refused call must leave the state alone. Light 0's cutoff is the value compared, so the two
// cutoff rows are the ones that would expose a store before the check.
TEST_P(LightErrors, Rejected) {
    ff_context c;
    const light_error_case &e = GetParam();
    const float before = c.ctx->light.lights[0].spot_cutoff;
    _vorn_Lightf(e.light, e.pname, e.value);
    EXPECT_EQ(c.take_error(), e.error);
    EXPECT_EQ(c.last_message, e.message);
    EXPECT_EQ(c.ctx->light.lights[0].spot_cutoff, before);
}

// The rows sit just outside the limits: GL_LIGHT0 is 0x4000 and there are eight lights, so + 8
// gives 0x4008 and - 1 gives 0x3fff. A cutoff must lie in 0 to 90 or be exactly 180, and an
// exponent in 0 to 128. Enum errors name the bad argument, while value errors carry only the
// function name.
INSTANTIATE_TEST_SUITE_P(
    Table, LightErrors,
    ::testing::Values(light_error_case{GL_LIGHT0 + 8, GL_AMBIENT, 0, GL_INVALID_ENUM, "glLight(light=0x4008)"},
                      light_error_case{GL_LIGHT0 - 1, GL_AMBIENT, 0, GL_INVALID_ENUM, "glLight(light=0x3fff)"},
                      light_error_case{GL_LIGHT0, GL_EMISSION, 0, GL_INVALID_ENUM, "glLight(pname=0x1600)"},
                      light_error_case{GL_LIGHT0, GL_SPOT_CUTOFF, 90.5f, GL_INVALID_VALUE, "glLight"},
                      light_error_case{GL_LIGHT0, GL_SPOT_CUTOFF, -1, GL_INVALID_VALUE, "glLight"},
                      light_error_case{GL_LIGHT0, GL_SPOT_EXPONENT, 129, GL_INVALID_VALUE, "glLight"},
                      light_error_case{GL_LIGHT0, GL_SPOT_EXPONENT, -1, GL_INVALID_VALUE, "glLight"},
                      light_error_case{GL_LIGHT0, GL_LINEAR_ATTENUATION, -0.5f, GL_INVALID_VALUE, "glLight"}));

// The cutoff is kept as a cosine as well: 60 degrees gives 0.5. The limit 90 is still accepted,
// and 180 is the special value that turns the spotlight off.
TEST_F(Lighting, SpotCutoffAndFlags) {
    ff_context c;
    gl_light &l = c.ctx->light.lights[1];
    _vorn_Lightf(GL_LIGHT1, GL_SPOT_CUTOFF, 60);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    EXPECT_NEAR(l.cos_cutoff, 0.5f, 1e-6);
    EXPECT_TRUE(l.light_flags & LIGHT_FLAG_SPOT);
    _vorn_Lightf(GL_LIGHT1, GL_SPOT_CUTOFF, 90);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    _vorn_Lightf(GL_LIGHT1, GL_SPOT_CUTOFF, 180);
    // For 180 the stored cosine is 0 and not -1, so the cosine cannot tell an unrestricted light
    // from a 90 degree spot; the flag must be used for that.
    EXPECT_EQ(l.cos_cutoff, 0.0f);
    EXPECT_FALSE(l.light_flags & LIGHT_FLAG_SPOT);
}

// The position is multiplied by the modelview current at the time of the call. With w = 2 the
// translation counts twice: x = 1 + 1*2 = 3, y = 1 + 2*2 = 5, z = 1 + 3*2 = 7. A nonzero w also
// marks the light as positional.
TEST_F(Lighting, PositionStoredInEyeSpace) {
    ff_context c;
    _vorn_Translatef(1, 2, 3);
    const float p[4] = {1, 1, 1, 2};
    _vorn_Lightfv(GL_LIGHT0, GL_POSITION, p);
    float out[4];
    _vorn_GetLightfv(GL_LIGHT0, GL_POSITION, out);
    EXPECT_EQ(out[0], 3.0f);
    EXPECT_EQ(out[1], 5.0f);
    EXPECT_EQ(out[2], 7.0f);
    EXPECT_EQ(out[3], 2.0f);
    EXPECT_TRUE(c.ctx->light.lights[0].light_flags & LIGHT_FLAG_POSITIONAL);
    // The direction uses the upper 3x3 only.
    _vorn_LoadIdentity();
    // A quarter turn about z takes (1, 0, 0) to (0, 1, 0), which is the direction read back.
    _vorn_Rotatef(90, 0, 0, 1);
    const float d[3] = {1, 0, 0};
    _vorn_Lightfv(GL_LIGHT0, GL_SPOT_DIRECTION, d);
    _vorn_GetLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, out);
    EXPECT_NEAR(out[0], 0.0f, 1e-6);
    EXPECT_NEAR(out[1], 1.0f, 1e-6);
}

// The first call really changes the colour and marks the light state. Marks are then cleared and a
// flush is made pending, so the repeated call would show up if it flushed or marked anything.
TEST_F(Lighting, UnchangedValueIsFree) {
    ff_context c;
    const float red[4] = {1, 0, 0, 1};
    _vorn_Lightfv(GL_LIGHT2, GL_DIFFUSE, red);
    EXPECT_TRUE(c.ctx->new_state & DIRTY_LIGHT);
    c.clear_marks();
    c.pend_flush();
    _vorn_Lightfv(GL_LIGHT2, GL_DIFFUSE, red);
    EXPECT_FALSE(c.flushed());
    EXPECT_EQ(c.ctx->new_state, 0u);
}

// Colours use the full integer range, so 2147483647 stands for 1.0 and the smallest integer for
// -1.0. Scalars such as the spot exponent are converted by value, so 7 stays 7.
TEST_F(Lighting, IntegerForms) {
    ff_context c;
    GLint v[4];
    _vorn_GetLightiv(GL_LIGHT0, GL_DIFFUSE, v);
    for (int i = 0; i < 4; i++) EXPECT_EQ(v[i], 2147483647);
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    const GLint maxc[4] = {2147483647, 0, -2147483647 - 1, 0};
    _vorn_Lightiv(GL_LIGHT3, GL_AMBIENT, maxc);
    const float *a = c.ctx->light.lights[3].ambient;
    EXPECT_FLOAT_EQ(a[0], 1.0f);
    // The tolerance leaves room for the mapping (2i + 1) / (2^32 - 1), which turns 0 into about
    // 2.3e-10.
    EXPECT_NEAR(a[1], 0.0f, 1e-9);
    EXPECT_FLOAT_EQ(a[2], -1.0f);
    _vorn_Lighti(GL_LIGHT3, GL_SPOT_EXPONENT, 7);
    EXPECT_EQ(c.ctx->light.lights[3].spot_exponent, 7.0f);
    _vorn_Lighti(GL_LIGHT3, 0x1234, 7);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
}

TEST_F(Lighting, LightModel) {
    ff_context c;
    _vorn_LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    EXPECT_EQ(c.ctx->light.model.two_side, 1);
    // Anything that is not equal to zero counts as true, and NaN is not equal to zero, so the flag
    // becomes 1.
    _vorn_LightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, NAN);
    EXPECT_EQ(c.ctx->light.model.local_viewer, 1);
    _vorn_LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, 0x1234);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.last_message, "glLightModel(param=0x01234)");
    _vorn_LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    EXPECT_EQ(c.ctx->light.model.color_control, static_cast<GLenum>(GL_SEPARATE_SPECULAR_COLOR));
    _vorn_LightModeli(GL_FOG, 1);
    EXPECT_EQ(c.last_message, "glLightModel(pname=0xb60)");
}

// ES 1 knows two-sided lighting but not the local viewer, which the desktop context above accepts.
TEST_F(Lighting, LightModelApiRestrictions) {
    ff_context c(API_OPENGLES);
    _vorn_LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.last_message, "glLightModel(pname=0xb51)");
    _vorn_LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
}

TEST_F(Lighting, ShadeModelAndProvokingVertex) {
    ff_context c;
    _vorn_ShadeModel(GL_FLAT);
    EXPECT_EQ(c.ctx->light.shade_model, static_cast<GLenum>(GL_FLAT));
    _vorn_ShadeModel(GL_LINE);
    EXPECT_EQ(c.last_message, "glShadeModel");
    _vorn_ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    EXPECT_EQ(c.ctx->light.provoking_vertex, static_cast<GLenum>(GL_FIRST_VERTEX_CONVENTION));
    _vorn_ProvokingVertex(0x1234);
    EXPECT_EQ(c.last_message, "glProvokingVertexEXT(0x1234)");
}

// Mask bits come in front and back pairs for an attribute. Back specular is bit 5 (0x20), ambient
// and diffuse on both faces are bits 0 to 3 (0xF), and the front colour indexes are bit 10
// (0x400). The 0xFFF argument is the set of bits the caller allows.
TEST_F(Lighting, ColorMaterialAndMask) {
    ff_context c;
    _vorn_ColorMaterial(GL_FRONT, GL_SHININESS);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.last_message, "glColorMaterial");
    _vorn_ColorMaterial(GL_BACK, GL_SPECULAR);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    EXPECT_EQ(c.ctx->light.color_material_bitmask, 0x20u);
    EXPECT_EQ(_vorn_material_attr_mask(c.ctx, GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, 0xFFF, "x"), 0xFu);
    EXPECT_EQ(_vorn_material_attr_mask(c.ctx, GL_FRONT, GL_COLOR_INDEXES, 0xFFF, "x"), 0x400u);
    // With colour material on, the current colour goes into the material at once.
    c.ctx->light.color_material_enabled = 1;
    c.ctx->current_attribs[VERT_ATTRIB_COLOR0][0] = 0.25f;
    // Tracking was switched on by writing the field, so it is this call that has to copy the
    // current red of 0.25 into the front emission.
    _vorn_ColorMaterial(GL_FRONT, GL_EMISSION);
    EXPECT_EQ(c.ctx->light.material.attrib[MAT_ATTRIB_FRONT_EMISSION][0], 0.25f);
}

// A query must name one face and one attribute. GL_FRONT_AND_BACK and GL_AMBIENT_AND_DIFFUSE are
// fine for setting but have no single answer, so both getters refuse them. The values read are the
// defaults: diffuse 0.8 and a diffuse colour index of 1.
TEST_F(Lighting, MaterialQueries) {
    ff_context c;
    float f[4];
    _vorn_GetMaterialfv(GL_FRONT, GL_DIFFUSE, f);
    EXPECT_FLOAT_EQ(f[0], 0.8f);
    _vorn_GetMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, f);
    EXPECT_EQ(c.last_message, "glGetMaterialfv(pname)");
    _vorn_GetMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, f);
    EXPECT_EQ(c.last_message, "glGetMaterialfv(face)");
    GLint i[4];
    _vorn_GetMaterialiv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, i);
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    _vorn_GetMaterialiv(GL_BACK, GL_COLOR_INDEXES, i);
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    EXPECT_EQ(i[1], 1);
}

// The light shines from +z with w = 0, and the spot points along -z, straight down the light's own
// direction. The cosine is therefore 1, inside the 45 degree cone, and 1 squared by the exponent 2
// stays 1.
TEST_F(Lighting, DirectionalSpotAttenuation) {
    ff_context c;
    c.ctx->light.enabled = 1;
    _vorn_light_list_enable(c.ctx, 0, true);
    const float pos[4] = {0, 0, 1, 0};
    const float dir[3] = {0, 0, -1};
    _vorn_Lightfv(GL_LIGHT0, GL_POSITION, pos);
    _vorn_Lightfv(GL_LIGHT0, GL_SPOT_DIRECTION, dir);
    _vorn_Lightf(GL_LIGHT0, GL_SPOT_EXPONENT, 2);
    _vorn_Lightf(GL_LIGHT0, GL_SPOT_CUTOFF, 45);
    // The order matters: the enabled light's products are brought up to date, then the coordinate
    // space is chosen, and the positions are computed in that space last.
    _vorn_update_lighting(c.ctx);
    _vorn_update_lighting_space(c.ctx, DIRTY_LIGHT | DIRTY_MODELVIEW);
    _vorn_compute_light_positions(c.ctx);
    EXPECT_FLOAT_EQ(c.ctx->light.lights[0].directional_spot_attenuation, 1.0f);
    EXPECT_TRUE(c.ctx->light.need_eye_coords);
    // Products of the enabled light with the front material.
    EXPECT_FLOAT_EQ(c.ctx->light.lights[0].diffuse_product[0][0], 0.8f);
}

// The list is circular with enabled_list as its head, so the last light points back to the head.
// Adding 3 and 1, removing 3 and adding 5 leaves 1, 5. That is both index order and insertion
// order, so the test does not pin down which one the list keeps.
TEST_F(Lighting, EnabledListOrder) {
    ff_context c;
    _vorn_light_list_enable(c.ctx, 3, true);
    _vorn_light_list_enable(c.ctx, 1, true);
    _vorn_light_list_enable(c.ctx, 3, false);
    _vorn_light_list_enable(c.ctx, 5, true);
    gl_light *head = &c.ctx->light.enabled_list;
    ASSERT_EQ(head->next, &c.ctx->light.lights[1]);
    ASSERT_EQ(head->next->next, &c.ctx->light.lights[5]);
    EXPECT_EQ(head->next->next->next, head);
}

}  // namespace
