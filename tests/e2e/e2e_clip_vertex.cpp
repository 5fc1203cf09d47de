// User clip planes with a shading-language vertex program clip gl_ClipVertex against the
// planes in eye space, as fixed function clips the eye-space position.
#include "e2e.h"

namespace {

constexpr const char *CLIP_VS = R"(#version 120
void main() {
    gl_ClipVertex = gl_ModelViewMatrix * gl_Vertex;
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
)";
constexpr const char *WHITE_FS = "void main() { gl_FragColor = vec4(1.0); }\n";

}  // namespace

E2E_CASE(clip_plane_cuts_in_eye_space_with_and_without_a_program) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 64, .height = 64});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint prog = c.program(CLIP_VS, WHITE_FS);
    E2E_REQUIRE(prog != 0);
    // Window coordinates as eye coordinates; the plane keeps x <= 32.
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, 64, 0, 64, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    const GLdouble plane[4] = {-1, 0, 0, 32};
    gl.ClipPlane(GL_CLIP_PLANE0, plane);
    gl.Enable(GL_CLIP_PLANE0);
    gl.ClearColor(0, 0, 0, 1);
    for (GLuint p : {GLuint{0}, prog}) {
        gl.UseProgram(p);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Color3f(1, 1, 1);
        gl.Begin(GL_QUADS);
        gl.Vertex2f(0, 0);
        gl.Vertex2f(64, 0);
        gl.Vertex2f(64, 64);
        gl.Vertex2f(0, 64);
        gl.End();
        const char *what = p == 0 ? "fixed function" : "gl_ClipVertex";
        E2E_CHECK_PIXEL(c, 16, 32, 255, 255, 255, 255) << what;
        E2E_CHECK_PIXEL(c, 30, 10, 255, 255, 255, 255) << what;
        E2E_CHECK_PIXEL(c, 48, 32, 0, 0, 0, 255) << what;
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.UseProgram(0);
    gl.DeleteProgram(prog);
}
