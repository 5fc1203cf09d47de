// Calls between glBegin and glEnd in a compatibility context: the state queries and object
// tests that stay callable there reach their own entry points, every other function records
// GL_INVALID_OPERATION "(invalid call)".

#include <string>

#include "e2e.h"

namespace {

// The text of the oldest logged debug message (removing it), or "" when none is logged.
std::string next_debug_text(const e2e::gl_api &gl) {
    char text[512] = {};
    GLsizei length = 0;
    if (gl.GetDebugMessageLog(1, sizeof text, nullptr, nullptr, nullptr, nullptr, &length, text) != 1) return {};
    return text;
}

}  // namespace

// glGetPointerv has no glBegin/glEnd test of its own: between glBegin and glEnd it answers the
// vertex-array pointer. glIsEnabled tests for glBegin/glEnd itself and records
// GL_INVALID_OPERATION "Inside glBegin/glEnd"; glGetError is no such function and records
// "GetError(invalid call)".
E2E_CASE(begin_end_reaches_the_queries_that_stay_callable) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    gl.Enable(GL_DEBUG_OUTPUT);
    gl.DebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    static const GLfloat vertices[3] = {0, 0, 0};
    gl.VertexPointer(3, GL_FLOAT, 0, vertices);
    gl.Enable(GL_DEPTH_TEST);

    gl.Begin(GL_POINTS);
    void *pointer = nullptr;
    gl.GetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    gl.End();
    E2E_CHECK(pointer == vertices);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);

    gl.Begin(GL_POINTS);
    const GLboolean depth = gl.IsEnabled(GL_DEPTH_TEST);
    gl.End();
    E2E_CHECK_EQ(depth, GLboolean{GL_FALSE});
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    const std::string inside = next_debug_text(gl);
    E2E_CHECK(inside.find("Inside glBegin/glEnd") != std::string::npos) << inside;

    gl.Begin(GL_POINTS);
    E2E_CHECK_EQ(gl.GetError(), GLenum{GL_NO_ERROR});
    gl.End();
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    const std::string invalid = next_debug_text(gl);
    E2E_CHECK(invalid.find("GetError(invalid call)") != std::string::npos) << invalid;
}
