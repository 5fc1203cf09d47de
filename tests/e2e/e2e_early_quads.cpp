// The early quad stage's fused pass (depth test writing a 24-bit or float depth buffer, a
// fixed-function colour, flat or smooth, stored into an 8-bit colour buffer without blending)
// against the separate stages: the same scene drawn with an occlusion query active, which
// the fused pass leaves to them, shows the same pixels, and both show the pixels the
// rasterization rules give. On a surface of one tile, and on one of several tiles where
// many triangles cross the tiles' borders (the fused pass takes a small triangle's rows tile
// by tile). Triangles level in depth (their three vertices at one eye depth, so one window
// depth) take a path of their own in the fused pass; under an orthographic projection (w 1
// everywhere) the smooth colour is not divided by w; with the window's stencil buffer the
// depth test's writes keep the stencil values.
#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "e2e.h"
#include "e2e_raster_model.h"

namespace {

// A surface W pixels square and its triangles: their count, the spread of each one's vertices
// about its centre in normalized device coordinates, whether each is level in depth, and
// whether the projection is glOrtho's rather than glFrustum's.
struct surface_case {
    int W, triangles;
    float spread;
    bool level, ortho;
};
// 200: tile borders at 64, 128 and 192, triangles of about 16 pixels as on the 64-pixel one.
constexpr surface_case SURFACES[] = {{64, 300, 0.5f, false, false},
                                     {200, 2900, 0.16f, false, false},
                                     {200, 2900, 0.16f, true, false},
                                     {200, 2900, 0.16f, false, true}};

// Overlapping small triangles of both windings under a perspective projection (w varies
// across each triangle) or an orthographic one, with vertex colours and depths from a fixed
// seed: object coordinates, then the colour.
struct scene_vertex {
    float x, y, z, rgba[4];
};

std::vector<scene_vertex> scene_vertices(const surface_case &sc) {
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 16777216.0f;
    };
    std::vector<scene_vertex> out;
    for (int t = 0; t < sc.triangles; ++t) {
        const float cx = next() * 2.2f - 1.1f, cy = next() * 2.2f - 1.1f;
        const float level_z = sc.level ? -1.2f - 1.6f * next() : 0.0f;
        for (int v = 0; v < 3; ++v) {
            scene_vertex sv;
            for (float &c : sv.rgba) c = next();
            sv.z = sc.level ? level_z : -1.2f - 1.6f * next();
            const float scale = sc.ortho ? 1.0f : -sv.z;
            sv.x = (cx + (next() - 0.5f) * sc.spread) * scale;
            sv.y = (cy + (next() - 0.5f) * sc.spread) * scale;
            out.push_back(sv);
        }
    }
    return out;
}

void scene(const e2e::gl_api &gl, const std::vector<scene_vertex> &vertices) {
    gl.Begin(GL_TRIANGLES);
    for (const scene_vertex &v : vertices) {
        gl.Color4f(v.rgba[0], v.rgba[1], v.rgba[2], v.rgba[3]);
        gl.Vertex3f(v.x, v.y, v.z);
    }
    gl.End();
}

// The frame the rules give for the scene drawn twice under glFrustum(-1, 1, -1, 1, 1, 3) or
// glOrtho with the same bounds.
e2e::model::frame modelled(int W, const std::vector<scene_vertex> &vertices, GLenum func, GLenum shade, bool ortho) {
    float projection[16];
    if (ortho) e2e::model::ortho(-1, 1, -1, 1, 1, 3, projection);
    else e2e::model::frustum(-1, 1, -1, 1, 1, 3, projection);
    e2e::model::frame m(W, W, 1.0f);
    for (int pass = 0; pass < 2; ++pass)
        for (size_t t = 0; t + 2 < vertices.size(); t += 3) {
            e2e::model::vertex v[3];
            for (int k = 0; k < 3; ++k) {
                const scene_vertex &sv = vertices[t + k];
                e2e::model::transform(projection, sv.x, sv.y, sv.z, v[k].clip);
                std::copy(sv.rgba, sv.rgba + 4, v[k].attr);
            }
            m.triangle(v[0], v[1], v[2], int(t), func, shade == GL_FLAT);
        }
    return m;
}

constexpr GLint STENCIL = 0x5A;  // the stencil clear value, which the draws keep

std::vector<uint8_t> draw(const e2e::gl_api &gl, int W, const std::vector<scene_vertex> &vertices, bool query, GLenum func,
                          GLenum shade, GLuint *samples) {
    gl.ClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    gl.ClearDepth(1.0);
    gl.ClearStencil(STENCIL);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(func);
    gl.ShadeModel(shade);
    GLuint q = 0;
    if (query) {
        gl.GenQueries(1, &q);
        gl.BeginQuery(GL_SAMPLES_PASSED, q);
    }
    scene(gl, vertices);
    scene(gl, vertices);  // again over itself: LESS fails where LEQUAL passes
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
    for (const surface_case &sc : SURFACES) {
        const int W = sc.W;
        const std::vector<scene_vertex> vertices = scene_vertices(sc);
        e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
        const e2e::gl_api &gl = c.gl;
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadIdentity();
        if (sc.ortho) gl.Ortho(-1, 1, -1, 1, 1, 3);
        else gl.Frustum(-1, 1, -1, 1, 1, 3);
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        // The window's own buffers (depth 24, stencil 8), then 8-bit colour with float and 24-bit depth.
        e2e::for_window_and_depth_fbos(gl, W, W, [&](GLenum df) {
            for (GLenum func : {GL_LESS, GL_LEQUAL})
                for (GLenum shade : {GL_SMOOTH, GL_FLAT}) {
                    const std::string what = "size " + std::to_string(W) + " depth format " + std::to_string(df) + " func " +
                                             std::to_string(func) + " shade " + std::to_string(shade) +
                                             (sc.level ? " level" : "") + (sc.ortho ? " ortho" : "");
                    GLuint samples = 0;
                    const std::vector<uint8_t> fused = draw(gl, W, vertices, false, func, shade, nullptr);
                    const e2e::model::frame m = modelled(W, vertices, func, shade, sc.ortho);
                    // The stored depths of the pixels the rules are certain of, against the model's in
                    // double precision: a level triangle's depth is one value, apart from the model's by the
                    // rounding of the transform in single precision (a few 2^-24); a sloped one's moves with
                    // the sub-pixel snapping of its vertices, by up to its slope (about 0.03 a pixel at most
                    // here) times 1/256 pixel.
                    const float depth_tolerance = sc.level ? 1e-5f : 1e-3f;
                    std::vector<float> depth(W * W);
                    gl.ReadPixels(0, 0, W, W, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
                    int depth_off = 0;
                    for (int y = 0; y < W; ++y)
                        for (int x = 0; x < W; ++x) {
                            const e2e::model::pixel &p = m.at(x, y);
                            depth_off += p.certain && fabsf(depth[size_t(y) * W + x] - p.depth) > depth_tolerance;
                        }
                    E2E_CHECK_EQ(depth_off, 0) << what;
                    if (!df) {  // the window's buffers: depth 24 with stencil 8
                        std::vector<uint8_t> stencil(W * W);
                        gl.ReadPixels(0, 0, W, W, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
                        E2E_CHECK_EQ(int(std::count(stencil.begin(), stencil.end(), uint8_t(STENCIL))), W * W) << what;
                    }
                    const std::vector<uint8_t> stages = draw(gl, W, vertices, true, func, shade, &samples);
                    E2E_CHECK(samples > 0);
                    const e2e::frame_comparison d = e2e::compare_frames(fused, stages, 26, 51);  // 26, 51: the clear colour
                    E2E_CHECK(d.drawn > W * W / 2) << what;
                    E2E_CHECK_EQ(d.differ, 0) << what;
                    // 26, 51, 76, 102: the clear colour (0.1, 0.2, 0.3, 0.4) in eight bits (0.3 * 255 lies
                    // halfway between 76 and 77; either is one of the two nearest).
                    const int compared = e2e::model::check_frame(
                        __FILE__, __LINE__, m, fused, 1, what,
                        [](const e2e::model::pixel &p, int out[4]) {
                            static const int clear[4] = {26, 51, 76, 102};
                            for (int k = 0; k < 4; ++k) out[k] = p.triangle < 0 ? clear[k] : e2e::model::unorm8(p.attr[k]);
                            return true;
                        });
                    E2E_CHECK(compared > W * W / 2) << what;
                }
        });
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}
