// Per-vertex point sizes: the ES 1.1 point-size array through the generated vertex program,
// and gl_PointSize of a shading-language program under GL_VERTEX_PROGRAM_POINT_SIZE, aliased
// and smooth.
#include "e2e.h"

namespace {

constexpr int WINDOW = 64;

// Two points in window coordinates: the left one small, the right one large.
constexpr float POINT_CENTRES[2][2] = {{16.0f, 32.0f}, {48.0f, 32.0f}};

void window_projection(const e2e::gl_api &gl, bool es) {
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    if (es)
        gl.Orthof(0, WINDOW, 0, WINDOW, -1, 1);
    else
        gl.Ortho(0, WINDOW, 0, WINDOW, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
}

// The large point covers 3 pixels either side of its centre; the small one only its centre.
void check_sizes(const e2e::context &c, const char *what) {
    E2E_CHECK_PIXEL(c, 48, 32, 255, 255, 255, 255) << what;
    E2E_CHECK_PIXEL(c, 45, 32, 255, 255, 255, 255) << what;
    E2E_CHECK_PIXEL(c, 50, 34, 255, 255, 255, 255) << what;
    E2E_CHECK_PIXEL(c, 15, 31, 255, 255, 255, 255) << what;
    E2E_CHECK_PIXEL(c, 13, 32, 0, 0, 0, 255) << what;
    E2E_CHECK_PIXEL(c, 18, 32, 0, 0, 0, 255) << what;
}

}  // namespace

E2E_CASE(es11_point_size_array_sizes_each_point) {
    e2e::context c({.kind = e2e::kind::es11, .width = WINDOW, .height = WINDOW});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(gl.PointSizePointerOES != nullptr);
    window_projection(gl, true);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    const GLfloat sizes[2] = {2.0f, 8.0f};
    gl.PointSize(20.0f);  // the array wins over the single size
    gl.VertexPointer(2, GL_FLOAT, 0, POINT_CENTRES);
    gl.PointSizePointerOES(GL_FLOAT, 0, sizes);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_POINT_SIZE_ARRAY_OES);
    gl.DrawArrays(GL_POINTS, 0, 2);
    check_sizes(c, "point-size array");
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

constexpr const char *SIZED_VS = R"(#version 120
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    gl_PointSize = gl_Vertex.x < 32.0 ? 2.0 : 8.0;
}
)";
constexpr const char *WHITE_FS = "void main() { gl_FragColor = vec4(1.0); }\n";

E2E_CASE(program_point_size_sizes_each_point) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = WINDOW, .height = WINDOW});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint prog = c.program(SIZED_VS, WHITE_FS);
    E2E_REQUIRE(prog != 0);
    window_projection(gl, false);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.UseProgram(prog);
    gl.Enable(GL_VERTEX_PROGRAM_POINT_SIZE);
    gl.PointSize(20.0f);
    gl.Begin(GL_POINTS);
    gl.Vertex2fv(POINT_CENTRES[0]);
    gl.Vertex2fv(POINT_CENTRES[1]);
    gl.End();
    check_sizes(c, "gl_PointSize");
    // Smooth points take the program's sizes too, not the single size of 20.
    gl.Enable(GL_POINT_SMOOTH);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Begin(GL_POINTS);
    gl.Vertex2fv(POINT_CENTRES[0]);
    gl.Vertex2fv(POINT_CENTRES[1]);
    gl.End();
    E2E_CHECK_PIXEL(c, 48, 32, 255, 255, 255, 255) << "smooth";
    E2E_CHECK_PIXEL(c, 40, 32, 0, 0, 0, 255) << "smooth, beyond the large point";
    E2E_CHECK_PIXEL(c, 12, 32, 0, 0, 0, 255) << "smooth, beyond the small point";
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.UseProgram(0);
    gl.DeleteProgram(prog);
}
