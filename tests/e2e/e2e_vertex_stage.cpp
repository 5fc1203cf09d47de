// The vertex stage of fixed-function draws from client arrays: positions of four components
// through a projection with every matrix entry set (clip w differs from vertex to vertex),
// colours outside [0, 1] clamped, runs whose length is not a multiple of four, and a triangle
// with a vertex behind the eye clipped; window positions, depths and colours against the
// transform, perspective division and viewport mapping done in doubles.
#include <math.h>

#include <utility>

#include "e2e.h"

namespace {

constexpr int kSize = 64;

// The projection, by rows (glLoadMatrixf takes its transpose).
constexpr double kM[4][4] = {
    {0.8, 0.1, 0.05, 0.02}, {-0.1, 0.7, 0.1, -0.03}, {0.05, -0.02, 0.6, 0.1}, {0.02, 0.03, 0.05, 1.1}};

struct window_point {
    double x, y, z;
};

window_point to_window(const float v[4]) {
    double clip[4];
    for (int r = 0; r < 4; ++r) clip[r] = kM[r][0] * v[0] + kM[r][1] * v[1] + kM[r][2] * v[2] + kM[r][3] * v[3];
    return {(clip[0] / clip[3] + 1) * kSize / 2, (clip[1] / clip[3] + 1) * kSize / 2, (clip[2] / clip[3] + 1) / 2};
}

// The point a + s (b - a) + t (c - a) of a window-space triangle: its depth is linear there.
window_point at(const window_point p[3], double s, double t) {
    return {p[0].x + s * (p[1].x - p[0].x) + t * (p[2].x - p[0].x), p[0].y + s * (p[1].y - p[0].y) + t * (p[2].y - p[0].y),
            p[0].z + s * (p[1].z - p[0].z) + t * (p[2].z - p[0].z)};
}

int unorm8(float c) {
    const double v = c < 0 ? 0 : c > 1 ? 1 : c;
    return int(lround(v * 255));
}

// Barycentric weights of the window point (x, y) in a window-space triangle.
void weights(const window_point p[3], double x, double y, double b[3]) {
    const double ex = p[1].x - p[0].x, ey = p[1].y - p[0].y, fx = p[2].x - p[0].x, fy = p[2].y - p[0].y;
    const double det = ex * fy - ey * fx, qx = x - p[0].x, qy = y - p[0].y;
    b[1] = (qx * fy - qy * fx) / det;
    b[2] = (ex * qy - ey * qx) / det;
    b[0] = 1 - b[1] - b[2];
}

// Draws count vertices as triangles from client arrays of four-component float positions and
// four-component colours of the given type, leaving both arrays disabled after.
void draw_client_triangles(const e2e::gl_api &gl, const float (*pos)[4], GLenum colour_type, const void *col,
                           int count) {
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.VertexPointer(4, GL_FLOAT, 0, pos);
    gl.ColorPointer(4, colour_type, 0, col);
    gl.DrawArrays(GL_TRIANGLES, 0, count);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_COLOR_ARRAY);
}

void load_projection(const e2e::gl_api &gl) {
    float m[16];
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) m[col * 4 + r] = float(kM[r][col]);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(m);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
}

}  // namespace

// Five flat-shaded triangles in one run of fifteen vertices: the provoking (last) vertices sit
// in every lane of a group of four, the last group has three. Each triangle's colour, and the
// depth at a pixel inside it, come from its own vertices.
E2E_CASE(vertex_stage_transforms_clamps_and_maps_runs) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = kSize, .height = kSize});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    load_projection(gl);
    constexpr int kTriangles = 5;
    float pos[kTriangles * 3][4], col[kTriangles * 3][4];
    const float centres[kTriangles][2] = {{-0.55f, -0.55f}, {0.45f, -0.5f}, {-0.5f, 0.45f}, {0.5f, 0.5f}, {0.0f, 0.0f}};
    const float ws[3] = {1.0f, 1.25f, 0.8f};
    for (int t = 0; t < kTriangles; ++t)
        for (int k = 0; k < 3; ++k) {
            // Object coordinates scaled by w, so that every triangle covers about 14 pixels a side.
            const float dx = k == 1 ? 0.45f : -0.2f, dy = k == 2 ? 0.45f : -0.2f;
            const float w = ws[(t + k) % 3];
            const float v[4] = {(centres[t][0] + dx) * w, (centres[t][1] + dy) * w, (0.3f * k - 0.2f * t + 0.1f) * w, w};
            const float rgba[4] = {1.5f - 0.55f * t, -0.5f + 0.35f * k, 0.22f * t - 0.1f, k == 2 ? 1.0f : 0.5f};
            for (int i = 0; i < 4; ++i) pos[t * 3 + k][i] = v[i], col[t * 3 + k][i] = rgba[i];
        }
    gl.ClearColor(0, 0, 0, 0);
    gl.ClearDepth(1.0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_ALWAYS);
    gl.ShadeModel(GL_FLAT);
    draw_client_triangles(gl, pos, GL_FLOAT, col, kTriangles * 3);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    for (int t = 0; t < kTriangles; ++t) {
        const window_point p[3] = {to_window(pos[t * 3]), to_window(pos[t * 3 + 1]), to_window(pos[t * 3 + 2])};
        const window_point inside = at(p, 1.0 / 3, 1.0 / 3);
        const int x = int(floor(inside.x)), y = int(floor(inside.y));
        const float *pc = col[t * 3 + 2];
        E2E_CHECK_PIXEL_NEAR(c, x, y, unorm8(pc[0]), unorm8(pc[1]), unorm8(pc[2]), unorm8(pc[3]), 1)
            << "triangle " << t;
        // The depth at the pixel centre, from the window-space plane of the three depths.
        double b[3];
        weights(p, x + 0.5, y + 0.5, b);
        float depth = -1;
        gl.ReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        E2E_CHECK(fabs(depth - at(p, b[1], b[2]).z) < 1e-4) << "triangle " << t << ": depth " << depth << ", want "
                                                       << at(p, b[1], b[2]).z;
    }
    // Outside every triangle: the clear colour.
    E2E_CHECK_PIXEL(c, 1, kSize - 2, 0, 0, 0, 0);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Colours outside [0, 1] are clamped at each vertex, before they are interpolated: under an
// identity transform (w = 1, so interpolation is linear in the window) a pixel's colour is
// the weighted sum of the clamped vertex colours.
E2E_CASE(vertex_stage_clamps_colours_before_interpolation) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = kSize, .height = kSize});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const float pos[3][4] = {{-0.9f, -0.9f, 0, 1}, {0.9f, -0.9f, 0, 1}, {-0.9f, 0.9f, 0, 1}};
    const float col[3][4] = {{2.5f, -1.0f, 0.5f, 1.0f}, {-1.0f, 2.0f, 0.5f, 1.0f}, {0.25f, 0.25f, 4.0f, 1.0f}};
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    draw_client_triangles(gl, pos, GL_FLOAT, col, 3);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    window_point p[3];
    for (int k = 0; k < 3; ++k) p[k] = {(pos[k][0] + 1) * kSize / 2, (pos[k][1] + 1) * kSize / 2, 0};
    for (const auto &st : {std::pair{0.2, 0.2}, std::pair{0.55, 0.2}, std::pair{0.2, 0.55}, std::pair{0.33, 0.33}}) {
        const window_point q = at(p, st.first, st.second);
        const int x = int(floor(q.x)), y = int(floor(q.y));
        double b[3];
        weights(p, x + 0.5, y + 0.5, b);
        int want[3];
        for (int i = 0; i < 3; ++i) {
            double v = 0;
            for (int k = 0; k < 3; ++k) v += b[k] * (col[k][i] < 0 ? 0 : col[k][i] > 1 ? 1 : col[k][i]);
            want[i] = int(lround(v * 255));
        }
        E2E_CHECK_PIXEL_NEAR(c, x, y, want[0], want[1], want[2], 255, 2) << "pixel " << x << "," << y;
    }
}

// A triangle whose third vertex lies behind the eye (clip w below zero) is clipped: what is
// drawn lies on the side of its first edge towards where the third vertex is in front of the
// eye, nothing on the other side, where the triangle divided by its w without clipping would be.
E2E_CASE(vertex_stage_clips_a_vertex_behind_the_eye) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = kSize, .height = kSize});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    load_projection(gl);
    const float pos[3][4] = {{-0.8f, -0.7f, 0.0f, 1.0f}, {0.8f, -0.7f, 0.0f, 1.0f}, {0.0f, 0.8f, 0.0f, -0.5f}};
    const uint8_t white[3][4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    draw_client_triangles(gl, pos, GL_UNSIGNED_BYTE, white, 3);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    // The third vertex divided by its negative w lands below the first edge.
    const window_point a = to_window(pos[0]), b = to_window(pos[1]), behind = to_window(pos[2]);
    E2E_REQUIRE(behind.y < (a.y + b.y) / 2 - 4);
    const int x = int(floor((a.x + b.x) / 2)), y = int(floor((a.y + b.y) / 2));
    // Drawn: a wedge above the edge, widening upwards between the rays from its ends away from
    // where the third vertex lands divided by its w.
    E2E_CHECK_PIXEL(c, x, y + 8, 255, 255, 255, 255);
    E2E_CHECK_PIXEL(c, x, y + 24, 255, 255, 255, 255);
    E2E_CHECK_PIXEL(c, x + 16, y + 12, 255, 255, 255, 255);
    E2E_CHECK_PIXEL(c, x, y - 4, 0, 0, 0, 0);
}
