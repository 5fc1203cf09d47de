// The early quad stage's fused pass (depth test writing a 24-bit or float depth buffer, a
// fixed-function colour, flat or smooth, stored into an 8-bit colour buffer without blending)
// against the separate stages: the same scene drawn with an occlusion query active, which
// the fused pass leaves to them, shows the same pixels.
#include <stdint.h>

#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 64;

// Overlapping small triangles of both windings under a perspective projection (w varies
// across each triangle), with vertex colours and depths from a fixed seed.
void scene(const e2e::gl_api &gl) {
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 16777216.0f;
    };
    gl.Begin(GL_TRIANGLES);
    for (int t = 0; t < 300; ++t) {
        const float cx = next() * 2.2f - 1.1f, cy = next() * 2.2f - 1.1f;
        for (int v = 0; v < 3; ++v) {
            gl.Color4f(next(), next(), next(), next());
            const float z = -1.2f - 1.6f * next();
            gl.Vertex3f((cx + (next() - 0.5f) * 0.5f) * -z, (cy + (next() - 0.5f) * 0.5f) * -z, z);
        }
    }
    gl.End();
}

std::vector<uint8_t> draw(const e2e::gl_api &gl, bool query, GLenum func, GLenum shade, GLuint *samples) {
    gl.ClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    gl.ClearDepth(1.0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(func);
    gl.ShadeModel(shade);
    GLuint q = 0;
    if (query) {
        gl.GenQueries(1, &q);
        gl.BeginQuery(GL_SAMPLES_PASSED, q);
    }
    scene(gl);
    scene(gl);  // again over itself: LESS fails where LEQUAL passes
    if (query) {
        gl.EndQuery(GL_SAMPLES_PASSED);
        gl.GetQueryObjectuiv(q, GL_QUERY_RESULT, samples);
        gl.DeleteQueries(1, &q);
    }
    std::vector<uint8_t> px(W * W * 4);
    gl.ReadPixels(0, 0, W, W, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

}  // namespace

E2E_CASE(early_quads_fused_pass_matches_the_stages) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    const e2e::gl_api &gl = c.gl;
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Frustum(-1, 1, -1, 1, 1, 3);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    // The window's own buffers (depth 24, stencil 8), then 8-bit colour with float and 24-bit depth.
    e2e::for_window_and_depth_fbos(gl, W, W, [&](GLenum df) {
        for (GLenum func : {GL_LESS, GL_LEQUAL})
            for (GLenum shade : {GL_SMOOTH, GL_FLAT}) {
                GLuint samples = 0;
                const std::vector<uint8_t> fused = draw(gl, false, func, shade, nullptr);
                const std::vector<uint8_t> stages = draw(gl, true, func, shade, &samples);
                E2E_CHECK(samples > 0);
                const e2e::frame_comparison d = e2e::compare_frames(fused, stages, 26, 51);  // 26, 51: the clear colour
                E2E_CHECK(d.drawn > W * W / 2) << "depth format " << df << " func " << func << " shade " << shade;
                E2E_CHECK_EQ(d.differ, 0) << "depth format " << df << " func " << func << " shade " << shade;
            }
    });
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
