// A textured, blended quad drawn again (into an RGBA8 framebuffer object) over the same pixels after one piece of its state
// changed between the draws (the texels, the wrap mode, the filter, the bound texture, the
// current colour): the second frame is the one the new state gives, whatever the first draw
// left behind for the same planes. And quads of different texture coordinates in one draw
// each take their own.
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 128, H = 64;  // two tiles side by side
constexpr int T = 8;  // texture size: s in [0, 2] over the width, t in [0, 1] over the height

uint8_t texel(int i, int j, int k, int pattern) {
    const int v[4] = {(i * 29 + j * 7 + pattern * 61) & 255, (j * 31 + 5 + pattern * 97) & 255, (i * j * 13 + 3 * pattern) & 255, 255};
    return uint8_t(v[k]);
}
std::vector<uint8_t> texels(int pattern, int size = T) {
    std::vector<uint8_t> t(size * size * 4);
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i)
            for (int k = 0; k < 4; ++k) t[(j * size + i) * 4 + k] = texel(i, j, k, pattern);
    return t;
}

GLuint make_texture(const e2e::gl_api &gl, int pattern, int size = T) {
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    const std::vector<uint8_t> t = texels(pattern, size);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return tex;
}

// An RGBA8 framebuffer object of the window's size, bound for drawing and reading.
struct target {
    const e2e::gl_api &gl;
    GLuint fbo = 0, color = 0;
    explicit target(const e2e::gl_api &g) : gl(g) {
        gl.GenRenderbuffers(1, &color);
        gl.BindRenderbuffer(GL_RENDERBUFFER, color);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, W, H);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    }
    ~target() {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteRenderbuffers(1, &color);
    }
};

// The window covered by s in [s0, s0 + 1] over each half, t in [0, 1], from arrays without
// colours (the current colour is the same for every vertex): a pixel centre lies 1/16 texel or
// more inside its texel (8 pixels a texel each way).
void quads(const e2e::gl_api &gl, float left_s0, float right_s0) {
    const float pos[] = {-1, -1, 0, -1, 0, 1, -1, 1, 0, -1, 1, -1, 1, 1, 0, 1};
    const float tc[] = {left_s0, 0, left_s0 + 1, 0, left_s0 + 1, 1, left_s0, 1,
                        right_s0, 0, right_s0 + 1, 0, right_s0 + 1, 1, right_s0, 1};
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.VertexPointer(2, GL_FLOAT, 0, pos);
    gl.TexCoordPointer(2, GL_FLOAT, 0, tc);
    gl.DrawArrays(GL_QUADS, 0, 8);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
}
void quad(const e2e::gl_api &gl) { quads(gl, 0, 1); }

// What the rules give: the nearest texel of pattern (of size texels each way) at column
// floor(u) (wrapped), or the bilinear blend of the four around u - 1/2, v - 1/2, times the
// colour, added to the black the frame was cleared to.
struct expected {
    int pattern = 0;
    GLenum wrap = GL_REPEAT;
    float color[4] = {1, 1, 1, 1};
    int shift = 0;  // texels the right half's coordinates are moved by
    GLenum filter = GL_NEAREST;
    int size = T;
};
void check_frame(const e2e::context &c, const expected &e, const char *what) {
    std::vector<uint8_t> got(W * H * 4);
    c.gl.ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    const int n = e.size;
    auto repeat = [n](int i) { return (i % n + n) % n; };
    auto wrap_s = [&](int i) { return e.wrap == GL_REPEAT ? repeat(i) : std::clamp(i, 0, n - 1); };
    int wrong = 0;
    for (int y = 0; y < H && wrong < 4; ++y)
        for (int x = 0; x < W && wrong < 4; ++x) {
            // The pixel centre in texels: the width's half and the height are each one texture.
            const double u = (x + 0.5) * n / (W / 2) + (x >= W / 2 ? e.shift : 0), v = (y + 0.5) * n / H;
            for (int k = 0; k < 4; ++k) {
                double value;
                if (e.filter == GL_LINEAR) {
                    const int i0 = int(floor(u - 0.5)), j0 = int(floor(v - 0.5));
                    const double a = u - 0.5 - i0, b = v - 0.5 - j0;
                    auto at = [&](int i, int j) { return double(texel(wrap_s(i), repeat(j), k, e.pattern)); };
                    value = (1 - a) * (1 - b) * at(i0, j0) + a * (1 - b) * at(i0 + 1, j0) + (1 - a) * b * at(i0, j0 + 1) +
                            a * b * at(i0 + 1, j0 + 1);
                } else {
                    value = texel(wrap_s(int(floor(u))), int(floor(v)), k, e.pattern);
                }
                const double exact = value * e.color[k];
                const int want = int(exact + 0.5);
                const int have = got[(y * W + x) * 4 + k];
                // A bilinear value can lie within rounding of a half between two bytes.
                if (e.filter == GL_LINEAR ? abs(have - want) > 1 : have != want) {
                    E2E_CHECK(false) << what << ": pixel " << x << "," << y << " channel " << k << " is " << have
                                            << ", not " << want;
                    ++wrong;
                    break;
                }
            }
        }
}

}  // namespace

E2E_CASE(texture_state_changed_between_draws_of_the_same_quad) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
    const e2e::gl_api &gl = c.gl;
    const target fbo(gl);
    E2E_REQUIRE(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.Enable(GL_TEXTURE_2D);
    gl.Enable(GL_BLEND);
    gl.ClearColor(0, 0, 0, 0);
    const GLuint other = make_texture(gl, 2), larger = make_texture(gl, 4, 2 * T);
    const struct {
        const char *what;
        GLenum blend_src, blend_dst;
        std::function<void()> change;
        expected after;
    } cases[] = {
        {"texels replaced", GL_ONE, GL_ONE,
         [&] {
             const std::vector<uint8_t> t = texels(1);
             gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, T, T, GL_RGBA, GL_UNSIGNED_BYTE, t.data());
         },
         {.pattern = 1}},
        {"wrap to the edge", GL_ONE, GL_ONE,
         [&] {
             gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
         },
         {.wrap = GL_CLAMP_TO_EDGE}},
        {"another texture bound", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, [&] { gl.BindTexture(GL_TEXTURE_2D, other); },
         {.pattern = 2}},
        {"a larger texture bound", GL_ONE, GL_ONE, [&] { gl.BindTexture(GL_TEXTURE_2D, larger); },
         {.pattern = 4, .size = 2 * T}},
        {"filter to linear", GL_ONE, GL_ONE,
         [&] {
             gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
             gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
         },
         {.filter = GL_LINEAR}},
        {"another colour", GL_ONE, GL_ONE, [&] { gl.Color4f(0, 1, 0, 1); }, {.color = {0, 1, 0, 1}}},
        {"another colour, alpha blend", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, [&] { gl.Color4f(1, 0, 1, 1); },
         {.color = {1, 0, 1, 1}}},
    };
    for (const auto &k : cases) {
        const GLuint tex = make_texture(gl, 0);
        gl.Color4f(1, 1, 1, 1);
        gl.BlendFunc(k.blend_src, k.blend_dst);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        quad(gl);
        check_frame(c, expected{}, k.what);
        k.change();
        gl.Clear(GL_COLOR_BUFFER_BIT);
        quad(gl);
        check_frame(c, k.after, k.what);
        gl.DeleteTextures(1, &tex);
    }
    gl.DeleteTextures(1, &other);
    gl.DeleteTextures(1, &larger);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

E2E_CASE(texture_quads_of_one_draw_take_their_own_coordinates) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
    const e2e::gl_api &gl = c.gl;
    const target fbo(gl);
    E2E_REQUIRE(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.Enable(GL_TEXTURE_2D);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_ONE, GL_ONE);
    gl.ClearColor(0, 0, 0, 0);
    const GLuint tex = make_texture(gl, 3);
    gl.Color4f(1, 1, 1, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    // The right half's coordinates run three texels ahead of the left half's.
    quads(gl, 0, 1 + 3.0f / T);
    check_frame(c, {.pattern = 3, .shift = 3}, "two quads");
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
