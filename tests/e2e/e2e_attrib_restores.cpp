// State that glPopAttrib puts back reaches the next draw, even when the draw before the pop
// already consumed the change: the material of GL_LIGHTING_BIT and the current colour of
// GL_CURRENT_BIT.
#include "e2e.h"

// Light 0 shines along +z on a quad whose normal is +z, so each colour channel is
// model ambient x material ambient + light diffuse x material diffuse = 0.2 x 0.2 + 1 x d.
// d = 0.8 gives 0.84 (214 of 255), d = 0 gives 0.04 (10). The pop restores d = 0.8.
E2E_CASE(pop_attrib_material_reaches_drawing) {
    e2e::context c({.width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLfloat grey[4] = {0.8f, 0.8f, 0.8f, 1.0f}, black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    gl.Enable(GL_LIGHTING);
    gl.Enable(GL_LIGHT0);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, grey);
    gl.Normal3f(0.0f, 0.0f, 1.0f);
    gl.Rectf(-1, -1, 1, 1);
    E2E_CHECK_PIXEL_NEAR(c, 8, 8, 214, 214, 214, 255, 1);
    gl.PushAttrib(GL_LIGHTING_BIT);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, black);
    gl.Rectf(-1, -1, 1, 1);
    E2E_CHECK_PIXEL_NEAR(c, 8, 8, 10, 10, 10, 255, 1);
    gl.PopAttrib();
    gl.Rectf(-1, -1, 1, 1);
    E2E_CHECK_PIXEL_NEAR(c, 8, 8, 214, 214, 214, 255, 1);
    GLfloat diffuse[4] = {};
    gl.GetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    E2E_CHECK_EQ(diffuse[0], 0.8f);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// The current colour saved by GL_CURRENT_BIT colours the draw after the pop.
E2E_CASE(pop_attrib_current_colour_reaches_drawing) {
    e2e::context c({.width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    gl.Color4f(1.0f, 0.0f, 0.0f, 1.0f);
    gl.Rectf(-1, -1, 1, 1);
    E2E_CHECK_PIXEL(c, 8, 8, 255, 0, 0, 255);
    gl.PushAttrib(GL_CURRENT_BIT);
    gl.Color4f(0.0f, 1.0f, 0.0f, 1.0f);
    gl.Rectf(-1, -1, 1, 1);
    E2E_CHECK_PIXEL(c, 8, 8, 0, 255, 0, 255);
    gl.PopAttrib();
    gl.Rectf(-1, -1, 1, 1);
    E2E_CHECK_PIXEL(c, 8, 8, 255, 0, 0, 255);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
