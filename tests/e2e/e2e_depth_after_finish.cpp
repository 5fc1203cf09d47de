// Depth and stencil drawn, then glFinish (or a swap), then read, written or drawn on again by
// every path a program has: glReadPixels of depth-stencil and of depth, a blit into another
// framebuffer, glCopyTexImage2D of depth, the depth texture sampled, read back and written
// with glTexSubImage2D, a second context sharing the texture, a second context on the same
// window, a later draw tested against the finished depth, and clears of depth alone that keep
// the stencil a draw wrote.
#include <stdint.h>

#include <functional>
#include <vector>

#include "e2e.h"

namespace {

// Five by four tiles of 64, so that drawn tiles, cleared tiles and the clipped edges meet.
constexpr int W = 300, H = 250;
// The rectangle drawn (pixels, exclusive ends) at window depth 0.25 over a clear of 0.5 with
// stencil 0x5A.
constexpr int RX0 = 70, RY0 = 40, RX1 = 200, RY1 = 170;
constexpr double kClearDepth = 0.5, kDrawnDepth = 0.25;
constexpr uint32_t kClearStencil = 0x5A;

bool inside(int x, int y) { return x >= RX0 && x < RX1 && y >= RY0 && y < RY1; }

struct point {
    int x, y;
};
// Both sides of the rectangle's edges, tile corners, the far corner and the clipped edges.
constexpr point kPoints[] = {{0, 0},    {69, 100},  {70, 100},  {199, 169}, {200, 169}, {120, 39},
                             {120, 40}, {63, 63},   {64, 64},   {128, 128}, {299, 249}, {290, 10},
                             {10, 240}, {150, 200}, {199, 40}};

double want_depth(int x, int y, double clear = kClearDepth) { return inside(x, y) ? kDrawnDepth : clear; }

// A depth within one unit of 24 bits of d (the conversions may round either way).
void check_depth(double got_units, double d, const char *what, const point &p) {
    const double want = d * 16777215.0;
    E2E_CHECK(got_units >= want - 1.0 && got_units <= want + 1.0)
        << what << " depth at " << p.x << ", " << p.y << ": " << got_units << " for " << want;
}
// Packed GL_UNSIGNED_INT_24_8 words of a w-wide image against the drawn frame.
void check_zs_words(const std::vector<GLuint> &zs, int w, const char *what, uint32_t stencil = kClearStencil) {
    for (const point &p : kPoints) {
        const GLuint word = zs[size_t(p.y) * w + p.x];
        check_depth(double(word >> 8), want_depth(p.x, p.y), what, p);
        E2E_CHECK_EQ(word & 0xFFu, stencil) << what << " stencil at " << p.x << ", " << p.y;
    }
}
std::vector<GLuint> read_zs(const e2e::gl_api &gl) {
    std::vector<GLuint> zs(size_t(W) * H, 0xEEEEEEEEu);
    gl.ReadPixels(0, 0, W, H, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, zs.data());
    return zs;
}

// A framebuffer object of RGBA8 colour and a 24/8 depth-stencil texture.
struct target {
    const e2e::gl_api &gl;
    GLuint fb = 0, color = 0, depth = 0;
    explicit target(const e2e::gl_api &g) : gl(g) {
        gl.GenFramebuffers(1, &fb);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
        gl.GenRenderbuffers(1, &color);
        gl.BindRenderbuffer(GL_RENDERBUFFER, color);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, W, H);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        gl.GenTextures(1, &depth);
        gl.BindTexture(GL_TEXTURE_2D, depth);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, W, H, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
        gl.Viewport(0, 0, W, H);
    }
    ~target() {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fb);
        gl.DeleteRenderbuffers(1, &color);
        gl.DeleteTextures(1, &depth);
    }
    bool complete() const { return gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }
};

void rect(e2e::context &c, int x0, int y0, int x1, int y1, const float color[4], double depth) {
    c.fill_rect(2.0f * x0 / W - 1, 2.0f * y0 / H - 1, 2.0f * x1 / W - 1, 2.0f * y1 / H - 1, color,
                float(2.0 * depth - 1.0));
}

constexpr float kRed[4] = {1, 0, 0, 1}, kGreen[4] = {0, 1, 0, 1};

// The frame every case starts from, finished: colour black, depth kClearDepth, stencil
// kClearStencil, the rectangle in red at kDrawnDepth under a depth test. glClear of colour and
// depth alone after a clear of all three, as frames usually clear.
void draw_and_finish(e2e::context &c, double clear_depth = kClearDepth) {
    const e2e::gl_api &gl = c.gl;
    gl.ClearColor(0, 0, 0, 1);
    gl.ClearDepth(1.0);
    gl.ClearStencil(kClearStencil);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.ClearDepth(clear_depth);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    rect(c, RX0, RY0, RX1, RY1, kRed, kDrawnDepth);
    gl.Disable(GL_DEPTH_TEST);
    gl.Finish();
}

// The texture over the whole viewport of the bound framebuffer, replacing the colour
// (a depth texture reads as luminance: the depth in red, green and blue).
void draw_texture(const e2e::gl_api &gl, GLuint tex) {
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.Enable(GL_TEXTURE_2D);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0), gl.Vertex2f(-1, -1);
    gl.TexCoord2f(1, 0), gl.Vertex2f(1, -1);
    gl.TexCoord2f(1, 1), gl.Vertex2f(1, 1);
    gl.TexCoord2f(0, 1), gl.Vertex2f(-1, 1);
    gl.End();
    gl.Disable(GL_TEXTURE_2D);
}

// The red channel of a context's read buffer at the points, the depth scaled to 8 bits
// (either way of the half).
void check_sampled(e2e::context &c, const char *what, double clear_depth = kClearDepth) {
    for (const point &p : kPoints) {
        uint8_t px[4];
        c.read_rgba(p.x, p.y, px);
        const double want = want_depth(p.x, p.y, clear_depth) * 255.0;
        E2E_CHECK(px[0] >= want - 1.0 && px[0] <= want + 1.0) << what << " at " << p.x << ", " << p.y << ": " << +px[0];
    }
}

// A reader of the finished frame of a framebuffer object, in the context that drew it.
struct reader {
    const char *name;
    std::function<void(e2e::context &, target &)> read;
};

const reader kReaders[] = {
    {"glReadPixels of depth-stencil", [](e2e::context &c, target &) { check_zs_words(read_zs(c.gl), W, "read"); }},
    {"glReadPixels of depth as floats",
     [](e2e::context &c, target &) {
         std::vector<float> z(size_t(W) * H, -1.0f);
         c.gl.ReadPixels(0, 0, W, H, GL_DEPTH_COMPONENT, GL_FLOAT, z.data());
         for (const point &p : kPoints) check_depth(double(z[size_t(p.y) * W + p.x]) * 16777215.0, want_depth(p.x, p.y), "float read", p);
     }},
    {"a blit of depth and stencil into another framebuffer",
     [](e2e::context &c, target &t) {
         const e2e::gl_api &gl = c.gl;
         target other(gl);
         gl.BindFramebuffer(GL_READ_FRAMEBUFFER, t.fb);
         gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, other.fb);
         gl.BlitFramebuffer(0, 0, W, H, 0, 0, W, H, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
         gl.BindFramebuffer(GL_FRAMEBUFFER, other.fb);
         check_zs_words(read_zs(gl), W, "blit");
         gl.BindFramebuffer(GL_FRAMEBUFFER, t.fb);
     }},
    {"glCopyTexImage2D of depth",
     [](e2e::context &c, target &) {
         const e2e::gl_api &gl = c.gl;
         GLuint copy = 0;
         gl.GenTextures(1, &copy);
         gl.BindTexture(GL_TEXTURE_2D, copy);
         gl.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, 0, 0, W, H, 0);
         std::vector<GLuint> zs(size_t(W) * H, 0xEEEEEEEEu);
         gl.GetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, zs.data());
         check_zs_words(zs, W, "copied");
         gl.DeleteTextures(1, &copy);
     }},
    {"the depth texture read back with glGetTexImage",
     [](e2e::context &c, target &t) {
         std::vector<GLuint> zs(size_t(W) * H, 0xEEEEEEEEu);
         c.gl.BindTexture(GL_TEXTURE_2D, t.depth);
         c.gl.GetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, zs.data());
         check_zs_words(zs, W, "texture image");
     }},
    {"the depth texture sampled in the window",
     [](e2e::context &c, target &t) {
         c.gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
         draw_texture(c.gl, t.depth);
         check_sampled(c, "sampled");
         c.gl.BindFramebuffer(GL_FRAMEBUFFER, t.fb);
     }},
    {"the depth texture sampled into the colour while still attached, depth writes off",
     [](e2e::context &c, target &t) {
         c.gl.DepthMask(GL_FALSE);
         draw_texture(c.gl, t.depth);
         c.gl.DepthMask(GL_TRUE);
         check_sampled(c, "sampled while attached");
     }},
    {"a later draw tested against the finished depth",
     [](e2e::context &c, target &) {
         // Green at 0.375 over everything: it passes only where the clear's 0.5 is.
         c.gl.Enable(GL_DEPTH_TEST);
         rect(c, 0, 0, W, H, kGreen, 0.375);
         c.gl.Disable(GL_DEPTH_TEST);
         for (const point &p : kPoints) {
             if (inside(p.x, p.y)) E2E_CHECK_PIXEL(c, p.x, p.y, 255, 0, 0, 255) << "tested at " << p.x << ", " << p.y;
             else E2E_CHECK_PIXEL(c, p.x, p.y, 0, 255, 0, 255) << "tested at " << p.x << ", " << p.y;
         }
     }},
    {"part of the depth texture replaced with glTexSubImage2D",
     [](e2e::context &c, target &t) {
         // 0.75 with stencil 0x33 over (0, 0)-(100, 100): the rest stays as drawn.
         const GLuint word = (GLuint(0.75 * 16777215.0 + 0.5) << 8) | 0x33u;
         std::vector<GLuint> part(100 * 100, word);
         c.gl.BindTexture(GL_TEXTURE_2D, t.depth);
         c.gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 100, 100, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, part.data());
         const std::vector<GLuint> zs = read_zs(c.gl);
         for (const point &p : kPoints) {
             const GLuint got = zs[size_t(p.y) * W + p.x];
             if (p.x < 100 && p.y < 100) {
                 E2E_CHECK_EQ(got, word) << "replaced at " << p.x << ", " << p.y;
                 continue;
             }
             check_depth(double(got >> 8), want_depth(p.x, p.y), "beside the replaced part", p);
             E2E_CHECK_EQ(got & 0xFFu, kClearStencil) << "beside the replaced part at " << p.x << ", " << p.y;
         }
     }},
};

}  // namespace

// Each reader, after the frame was drawn and finished in a framebuffer object.
E2E_CASE(finished_depth_of_a_framebuffer_object_reaches_every_reader) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    for (const reader &r : kReaders) {
        target t(c.gl);
        E2E_REQUIRE(t.complete());
        draw_and_finish(c);
        r.read(c, t);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << r.name;
    }
}

// A second context sharing the depth texture, after the first finished each frame: it reads
// the texture, samples it, and samples it again still bound from the last frame (the first
// context clearing to another depth this time).
E2E_CASE(finished_depth_texture_read_and_sampled_by_a_sharing_context) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    target t(c.gl);
    E2E_REQUIRE(t.complete());
    e2e::context other({.kind = e2e::kind::legacy30, .width = W, .height = H, .share = c.rc()});
    E2E_REQUIRE(other.ok());
    other.gl.Viewport(0, 0, W, H);
    struct round {
        bool sample;
        double clear_depth;
    };
    for (const round &r : {round{false, kClearDepth}, round{true, kClearDepth}, round{true, 0.625}}) {
        E2E_REQUIRE(c.make_current());
        draw_and_finish(c, r.clear_depth);
        E2E_REQUIRE(other.make_current());
        if (r.sample) {
            draw_texture(other.gl, t.depth);
            check_sampled(other, "sampled by the other context", r.clear_depth);
        } else {
            std::vector<GLuint> zs(size_t(W) * H, 0xEEEEEEEEu);
            other.gl.BindTexture(GL_TEXTURE_2D, t.depth);
            other.gl.GetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, zs.data());
            check_zs_words(zs, W, "read by the other context");
        }
        E2E_CHECK_GL_ERROR(other, GL_NO_ERROR);
    }
    E2E_REQUIRE(c.make_current());
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// The window's own depth after glFinish and after a swap: read back by the context, and by a
// second context made current on the same window, whose depth buffer it is too.
E2E_CASE(finished_window_depth_read_after_finish_swap_and_by_another_context) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::wgl_api &wgl = e2e::wgl();
    c.gl.Viewport(0, 0, W, H);
    draw_and_finish(c);
    check_zs_words(read_zs(c.gl), W, "window after glFinish");
    draw_and_finish(c);
    E2E_REQUIRE(c.swap());
    check_zs_words(read_zs(c.gl), W, "window after the swap");
    draw_and_finish(c);
    const HGLRC second = wgl.CreateContext(c.dc());
    E2E_REQUIRE(second != nullptr);
    E2E_REQUIRE(wgl.MakeCurrent(c.dc(), second));
    check_zs_words(read_zs(c.gl), W, "window read by another context");
    E2E_CHECK(wgl.MakeCurrent(nullptr, nullptr));
    E2E_CHECK(wgl.DeleteContext(second));
    E2E_REQUIRE(c.make_current());
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// After the finish, glClear of depth alone sets the depth and keeps the stencil, whether the
// stencil is the clear's or was written by a draw (glStencilOp GL_REPLACE inside the
// rectangle), in a framebuffer object and in the window.
E2E_CASE(depth_clear_after_finish_keeps_the_stencil) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    for (bool fbo : {false, true}) {
        for (bool stencil_drawn : {false, true}) {
            const char *what = fbo ? (stencil_drawn ? "fbo, stencil drawn" : "fbo") : (stencil_drawn ? "window, stencil drawn" : "window");
            target t(gl);
            if (!fbo) gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
            gl.Viewport(0, 0, W, H);
            gl.ClearStencil(kClearStencil);
            gl.ClearDepth(kClearDepth);
            gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            if (stencil_drawn) {
                gl.Enable(GL_STENCIL_TEST);
                gl.StencilFunc(GL_ALWAYS, 0xC3, 0xFF);
                gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
            }
            rect(c, RX0, RY0, RX1, RY1, kRed, kDrawnDepth);
            gl.Disable(GL_STENCIL_TEST);
            gl.Finish();
            gl.ClearDepth(0.75);
            gl.Clear(GL_DEPTH_BUFFER_BIT);
            const std::vector<GLuint> zs = read_zs(gl);
            for (const point &p : kPoints) {
                const GLuint word = zs[size_t(p.y) * W + p.x];
                check_depth(double(word >> 8), 0.75, what, p);
                const uint32_t stencil = stencil_drawn && inside(p.x, p.y) ? 0xC3u : kClearStencil;
                E2E_CHECK_EQ(word & 0xFFu, stencil) << what << " stencil at " << p.x << ", " << p.y;
            }
        }
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
