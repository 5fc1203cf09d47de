// Triangles hidden behind depth already drawn, which the setup drops before scanning them under
// the early stage's fused pass: spheres drawn without face culling, their rings front to back
// (the back faces and the far sphere hidden when drawn) and back to front, show the pixels of
// the same scene drawn with an occlusion query active, which keeps every triangle.
#include <math.h>
#include <stdint.h>

#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 96;
constexpr int RINGS = 14, SEGMENTS = 28;

// A sphere of radius r at (cx, cy, cz), rings from the pole facing the viewer to the far one
// (or the other way), coloured by its normal.
void sphere(const e2e::gl_api &gl, float cx, float cy, float cz, float r, bool front_first) {
    const float pi = 3.14159265f;
    auto vertex = [&](int ring, int seg) {
        const float t = pi * float(ring) / RINGS, p = 2 * pi * float(seg) / SEGMENTS;
        const float nx = sinf(t) * cosf(p), ny = sinf(t) * sinf(p), nz = cosf(t);
        gl.Color3f(0.5f + 0.5f * nx, 0.5f + 0.5f * ny, 0.5f + 0.5f * nz);
        gl.Vertex3f(cx + r * nx, cy + r * ny, cz + r * nz);
    };
    gl.Begin(GL_TRIANGLES);
    for (int k = 0; k < RINGS; ++k) {
        const int ring = front_first ? k : RINGS - 1 - k;
        for (int seg = 0; seg < SEGMENTS; ++seg) {
            vertex(ring, seg), vertex(ring + 1, seg), vertex(ring + 1, seg + 1);
            vertex(ring, seg), vertex(ring + 1, seg + 1), vertex(ring, seg + 1);
        }
    }
    gl.End();
}

std::vector<uint8_t> draw(const e2e::gl_api &gl, bool query, GLenum func, bool front_first) {
    gl.ClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    gl.ClearDepth(1.0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(func);
    GLuint q = 0;
    if (query) {
        gl.GenQueries(1, &q);
        gl.BeginQuery(GL_SAMPLES_PASSED, q);
    }
    // The near sphere first when front to back; the far one overlaps it in part.
    if (front_first) {
        sphere(gl, -0.15f, 0.1f, -2.0f, 0.6f, true);
        sphere(gl, 0.35f, -0.2f, -2.6f, 0.7f, true);
    } else {
        sphere(gl, 0.35f, -0.2f, -2.6f, 0.7f, false);
        sphere(gl, -0.15f, 0.1f, -2.0f, 0.6f, false);
    }
    sphere(gl, -0.15f, 0.1f, -2.0f, 0.6f, !front_first);  // again over itself: LESS fails where LEQUAL passes
    if (query) {
        GLuint samples = 0;
        gl.EndQuery(GL_SAMPLES_PASSED);
        gl.GetQueryObjectuiv(q, GL_QUERY_RESULT, &samples);
        gl.DeleteQueries(1, &q);
        E2E_CHECK(samples > 0);
    }
    std::vector<uint8_t> px(W * W * 4);
    gl.ReadPixels(0, 0, W, W, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

}  // namespace

E2E_CASE(hidden_triangles_draw_what_every_triangle_draws) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    const e2e::gl_api &gl = c.gl;
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Frustum(-0.5, 0.5, -0.5, 0.5, 1, 4);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    // The window's own buffers (depth 24, stencil 8), then 8-bit colour with float and 24-bit depth.
    e2e::for_window_and_depth_fbos(gl, W, W, [&](GLenum df) {
        for (GLenum func : {GL_LESS, GL_LEQUAL})
            for (bool front_first : {true, false}) {
                const std::vector<uint8_t> fused = draw(gl, false, func, front_first);
                const std::vector<uint8_t> every = draw(gl, true, func, front_first);
                const e2e::frame_comparison d = e2e::compare_frames(fused, every, 26, 51);  // 26, 51: the clear colour
                E2E_CHECK(d.drawn > W * W / 4) << "depth format " << df << " func " << func << " front first " << front_first;
                E2E_CHECK_EQ(d.differ, 0) << "depth format " << df << " func " << func << " front first " << front_first;
            }
    });
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
