// Long indexed draws over few vertices, which the vertex side shades once as one range: their
// pixels must be those of the same vertices drawn in element order as plain arrays, for lists
// and strips longer than one batch of the back end, 8-, 16- and 32-bit indices and a base vertex;
// and both must be the pixels the lighting and rasterization rules give.
#include <math.h>

#include <vector>

#include "e2e.h"
#include "e2e_raster_model.h"

namespace {

constexpr int W = 64;
constexpr int N = 24;  // grid cells a side: (N + 1)^2 vertices

struct mesh {
    std::vector<float> pos, nrm;
};

// A lit, depth-tested grid whose vertices start at vertex `base` of the arrays.
mesh grid(int base) {
    mesh m;
    m.pos.assign(3 * base, 0.0f);
    m.nrm.assign(3 * base, 0.0f);
    for (int i = 0; i <= N; ++i)
        for (int j = 0; j <= N; ++j) {
            const float x = -0.9f + 1.8f * j / N, y = -0.9f + 1.8f * i / N;
            const float z = 0.4f * sinf(3.0f * x) * cosf(2.0f * y);
            m.pos.insert(m.pos.end(), {x, y, z});
            const float nx = sinf(2.0f * x + y), ny = cosf(3.0f * y), nz = 1.0f;
            m.nrm.insert(m.nrm.end(), {nx, ny, nz});
        }
    return m;
}

std::vector<uint32_t> triangle_list() {
    std::vector<uint32_t> idx;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            const uint32_t a = i * (N + 1) + j, b = a + N + 1;
            idx.insert(idx.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    return idx;
}

// One strip over all rows, joined by repeated vertices (degenerate triangles draw nothing).
std::vector<uint32_t> triangle_strip() {
    std::vector<uint32_t> idx;
    for (int i = 0; i < N; ++i) {
        if (i > 0) idx.push_back(i * (N + 1));
        for (int j = 0; j <= N; ++j) idx.insert(idx.end(), {uint32_t(i * (N + 1) + j), uint32_t((i + 1) * (N + 1) + j)});
        if (i + 1 < N) idx.push_back((i + 1) * (N + 1) + N);
    }
    return idx;
}

void set_up(const e2e::gl_api &gl) {
    gl.Viewport(0, 0, W, W);
    const float dir[4] = {0.3f, 0.5f, 0.8f, 0.0f}, diffuse[4] = {0.9f, 0.7f, 0.5f, 1.0f};
    gl.Lightfv(GL_LIGHT0, GL_POSITION, dir);
    gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    gl.Enable(GL_LIGHTING);
    gl.Enable(GL_LIGHT0);
    gl.Enable(GL_NORMALIZE);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_NORMAL_ARRAY);
}

std::vector<uint8_t> frame(const e2e::gl_api &gl) {
    std::vector<uint8_t> px(W * W * 4);
    gl.ReadPixels(0, 0, W, W, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

void clear(const e2e::gl_api &gl) {
    gl.ClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The elements' vertices in order, drawn as arrays.
std::vector<uint8_t> drawn_as_arrays(const e2e::gl_api &gl, const mesh &m, GLenum mode, const std::vector<uint32_t> &idx,
                                     int base) {
    std::vector<float> pos, nrm;
    for (uint32_t e : idx) {
        const size_t v = 3 * (size_t(e) + base);
        pos.insert(pos.end(), m.pos.begin() + v, m.pos.begin() + v + 3);
        nrm.insert(nrm.end(), m.nrm.begin() + v, m.nrm.begin() + v + 3);
    }
    clear(gl);
    gl.VertexPointer(3, GL_FLOAT, 0, pos.data());
    gl.NormalPointer(GL_FLOAT, 0, nrm.data());
    gl.DrawArrays(mode, 0, GLsizei(idx.size()));
    return frame(gl);
}

// The frame the rules give: each vertex lit by the directional light (the default material:
// ambient 0.2 under the scene's ambient 0.2, diffuse (0.8, 0.8, 0.8, 1), no specular; alpha
// the diffuse alpha), the identity matrices, the triangles of the list or strip with the depth test.
void check_modelled(const char *what, const std::vector<uint8_t> &got, const mesh &m, GLenum mode,
                    const std::vector<uint32_t> &idx, int base) {
    const float len = sqrtf(0.3f * 0.3f + 0.5f * 0.5f + 0.8f * 0.8f);
    const float light[3] = {0.3f / len, 0.5f / len, 0.8f / len}, diffuse[3] = {0.9f, 0.7f, 0.5f};
    std::vector<e2e::model::vertex> v;
    for (uint32_t e : idx) {
        const float *p = &m.pos[3 * (size_t(e) + base)], *n = &m.nrm[3 * (size_t(e) + base)];
        const float nl = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const float lambert = std::max(0.0f, (n[0] * light[0] + n[1] * light[1] + n[2] * light[2]) / nl);
        e2e::model::vertex mv{{p[0], p[1], p[2], 1.0f}, {}};
        for (int k = 0; k < 3; ++k) mv.attr[k] = 0.04f + lambert * diffuse[k] * 0.8f;
        mv.attr[3] = 1.0f;
        v.push_back(mv);
    }
    e2e::model::frame f(W, W, 1.0f);
    const size_t step = mode == GL_TRIANGLES ? 3 : 1;
    for (size_t t = 0; t + 2 < v.size(); t += step) f.triangle(v[t], v[t + 1], v[t + 2], int(t), GL_LESS, false);
    // 26, 51, 76 or 77, 255: the clear colour (0.1, 0.2, 0.3, 1) in eight bits.
    const int compared = e2e::model::check_frame(__FILE__, __LINE__, f, got, 1, what, [](const e2e::model::pixel &p, int out[4]) {
        static const int clear[4] = {26, 51, 76, 255};
        for (int k = 0; k < 4; ++k) out[k] = p.triangle < 0 ? clear[k] : e2e::model::unorm8(p.attr[k]);
        return true;
    });
    E2E_CHECK(compared > W * W / 2) << what;
}

}  // namespace

E2E_CASE(long_indexed_draws_match_their_vertices_as_arrays) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    set_up(gl);
    const struct {
        const char *name;
        GLenum mode, type;
        int base;
    } cases[] = {
        {"list, 32-bit", GL_TRIANGLES, GL_UNSIGNED_INT, 0},
        {"list, 16-bit", GL_TRIANGLES, GL_UNSIGNED_SHORT, 0},
        {"strip, 32-bit", GL_TRIANGLE_STRIP, GL_UNSIGNED_INT, 0},
        {"list, base vertex", GL_TRIANGLES, GL_UNSIGNED_INT, 37},
    };
    for (const auto &k : cases) {
        const mesh m = grid(k.base);
        const std::vector<uint32_t> idx = k.mode == GL_TRIANGLES ? triangle_list() : triangle_strip();
        const std::vector<uint8_t> want = drawn_as_arrays(gl, m, k.mode, idx, k.base);
        check_modelled(k.name, want, m, k.mode, idx, k.base);
        std::vector<uint16_t> idx16(idx.begin(), idx.end());
        const void *indices = k.type == GL_UNSIGNED_INT ? static_cast<const void *>(idx.data()) : idx16.data();
        clear(gl);
        gl.VertexPointer(3, GL_FLOAT, 0, m.pos.data());
        gl.NormalPointer(GL_FLOAT, 0, m.nrm.data());
        if (k.base == 0) {
            gl.DrawElements(k.mode, GLsizei(idx.size()), k.type, indices);
        } else {
            if (gl.DrawElementsBaseVertex == nullptr) continue;
            gl.DrawElementsBaseVertex(k.mode, GLsizei(idx.size()), k.type, indices, k.base);
        }
        const std::vector<uint8_t> got = frame(gl);
        E2E_CHECK(got == want) << k.name;
        E2E_CHECK(want != std::vector<uint8_t>(want.size(), want[0])) << k.name << ": the mesh drew nothing";
    }
    // Eight-bit indices reach 256 vertices: the first rows of the grid.
    std::vector<uint32_t> small;
    const std::vector<uint32_t> all = triangle_list();
    for (size_t t = 0; t + 2 < all.size(); t += 3)
        if (all[t] < 250 && all[t + 1] < 250 && all[t + 2] < 250) small.insert(small.end(), &all[t], &all[t] + 3);
    const mesh m = grid(0);
    const std::vector<uint8_t> want = drawn_as_arrays(gl, m, GL_TRIANGLES, small, 0);
    std::vector<uint8_t> idx8(small.begin(), small.end());
    clear(gl);
    gl.VertexPointer(3, GL_FLOAT, 0, m.pos.data());
    gl.NormalPointer(GL_FLOAT, 0, m.nrm.data());
    gl.DrawElements(GL_TRIANGLES, GLsizei(idx8.size()), GL_UNSIGNED_BYTE, idx8.data());
    const std::vector<uint8_t> got = frame(gl);
    E2E_CHECK(got == want) << "list, 8-bit";
    check_modelled("list, 8-bit", got, m, GL_TRIANGLES, small, 0);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
