// Every way a program reads a framebuffer after clearing it and drawing into part of it: the
// read-back of colour and of packed depth-stencil, a copy into a texture, a texture rendered to
// and then sampled, a context sharing the texture, and the presented frame; clears under
// colour, depth and stencil masks and under the scissor. The framebuffers are 1024 x 768 or
// larger, as a frame is, so drawn tiles, cleared tiles and tiles left alone meet in every row.
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 1024, H = 768;
// Clear colours exact in 8 bits, and the colour drawn.
constexpr uint8_t kClear[4] = {51, 102, 153, 204};
constexpr uint8_t kOther[4] = {17, 34, 68, 136};
constexpr float kRed[4] = {1, 0, 0, 1};
// The rectangle drawn (pixels x0, y0 to x1, y1, exclusive), across tile rows and columns.
constexpr int RX0 = 100, RY0 = 50, RX1 = 700, RY1 = 400;

void clear_color(const e2e::gl_api &gl, const uint8_t c[4]) {
    gl.ClearColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
}

// A rectangle in pixels of a w x h viewport through the identity matrices, at window depth
// (z + 1) / 2.
void rect(e2e::context &c, int w, int h, int x0, int y0, int x1, int y1, const float color[4], float z) {
    c.fill_rect(2.0f * x0 / w - 1, 2.0f * y0 / h - 1, 2.0f * x1 / w - 1, 2.0f * y1 / h - 1, color, z);
}

bool inside(int x, int y) { return x >= RX0 && x < RX1 && y >= RY0 && y < RY1; }

// Pixels to look at: both sides of the rectangle's edges, tile corners, the far corner.
struct point {
    int x, y;
};
constexpr point kPoints[] = {{0, 0},     {99, 60},    {100, 60},   {699, 399}, {700, 399}, {300, 49},
                             {300, 50},  {63, 63},    {64, 64},    {640, 384}, {1023, 767}, {1000, 10},
                             {500, 700}, {127, 400},  {128, 399}};

// A framebuffer object of RGBA8 colour (a texture when tex is set) and 24/8 depth-stencil.
struct target {
    const e2e::gl_api &gl;
    GLuint fb = 0, color = 0, zs = 0;
    bool texture;
    target(const e2e::gl_api &g, int w, int h, bool tex) : gl(g), texture(tex) {
        gl.GenFramebuffers(1, &fb);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
        if (tex) {
            gl.GenTextures(1, &color);
            gl.BindTexture(GL_TEXTURE_2D, color);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        } else {
            gl.GenRenderbuffers(1, &color);
            gl.BindRenderbuffer(GL_RENDERBUFFER, color);
            gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        }
        gl.GenRenderbuffers(1, &zs);
        gl.BindRenderbuffer(GL_RENDERBUFFER, zs);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, zs);
        gl.Viewport(0, 0, w, h);
    }
    ~target() {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fb);
        if (texture) gl.DeleteTextures(1, &color);
        else gl.DeleteRenderbuffers(1, &color);
        gl.DeleteRenderbuffers(1, &zs);
    }
    bool complete() const { return gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }
};

// The frame every case starts from: colour kClear, depth 0.5, stencil 0x5A, then the
// rectangle in red at depth 0.25 under a depth test.
void clear_and_draw(e2e::context &c, int w, int h) {
    const e2e::gl_api &gl = c.gl;
    clear_color(gl, kClear);
    gl.ClearDepth(0.5);
    gl.ClearStencil(0x5A);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    rect(c, w, h, RX0, RY0, RX1, RY1, kRed, -0.5f);
    gl.Disable(GL_DEPTH_TEST);
}

// RGBA8 pixels of a w-wide image against the frame clear_and_draw leaves.
void check_frame(const std::vector<uint8_t> &px, int w, const char *what) {
    for (const point &p : kPoints) {
        const uint8_t *got = &px[(size_t(p.y) * w + p.x) * 4];
        const uint8_t red[4] = {255, 0, 0, 255};
        const uint8_t *want = inside(p.x, p.y) ? red : kClear;
        for (int k = 0; k < 4; ++k)
            E2E_CHECK_EQ(+got[k], +want[k]) << what << " at " << p.x << ", " << p.y << " channel " << k;
    }
}

// Depth within one unit of 24 bits of d (the conversion may round either way), stencil exact.
void check_zs(GLuint word, double depth, uint32_t stencil, const char *what, const point &p) {
    const double want = depth * 16777215.0, got = double(word >> 8);
    E2E_CHECK(got >= want - 1.0 && got <= want + 1.0) << what << " depth at " << p.x << ", " << p.y << ": " << got;
    E2E_CHECK_EQ(word & 0xFFu, stencil) << what << " stencil at " << p.x << ", " << p.y;
}

}  // namespace

// The frame read back from a framebuffer object whose colour is a renderbuffer or a texture:
// glReadPixels of colour and of packed depth-stencil, glCopyTexImage2D into a texture read
// with glGetTexImage, and a second frame cleared and read without drawing.
E2E_CASE(reads_of_a_large_framebuffer_object_after_clear_and_draw) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    for (bool tex : {false, true}) {
        const char *kind = tex ? "texture" : "renderbuffer";
        target t(gl, W, H, tex);
        E2E_REQUIRE(t.complete());
        clear_and_draw(c, W, H);
        std::vector<uint8_t> px(size_t(W) * H * 4);
        gl.ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        check_frame(px, W, kind);
        std::vector<GLuint> zs(size_t(W) * H);
        gl.ReadPixels(0, 0, W, H, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, zs.data());
        for (const point &p : kPoints) check_zs(zs[size_t(p.y) * W + p.x], inside(p.x, p.y) ? 0.25 : 0.5, 0x5A, kind, p);
        // Drawn again, then copied into a texture of its own.
        clear_and_draw(c, W, H);
        GLuint copy = 0;
        gl.GenTextures(1, &copy);
        gl.BindTexture(GL_TEXTURE_2D, copy);
        gl.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, W, H, 0);
        std::fill(px.begin(), px.end(), uint8_t(0xEE));
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        check_frame(px, W, "copied");
        gl.DeleteTextures(1, &copy);
        // A clear alone after the drawn frame: every pixel takes it.
        clear_color(gl, kOther);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        for (const point &p : kPoints)
            E2E_CHECK_EQ(+px[(size_t(p.y) * W + p.x) * 4 + 2], +kOther[2]) << kind << " cleared again at " << p.x << ", " << p.y;
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << kind;
    }
}

// A texture rendered to (cleared, then drawn into) and sampled in the window without a
// glFinish between them, and read by a second context sharing it after the first finishes.
E2E_CASE(texture_rendered_after_clear_is_sampled_and_shared) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 256, .height = 192});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    target t(gl, W, H, true);
    E2E_REQUIRE(t.complete());
    clear_and_draw(c, W, H);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, 256, 192);
    // The texture over the whole window, nearest, replacing the colour: the centre of window
    // pixel (x, y) falls on the corner of texels (4x + 1, 4y + 1) and (4x + 2, 4y + 2), and
    // the pixel takes one of the four; points where they differ are not looked at.
    gl.BindTexture(GL_TEXTURE_2D, t.color);
    gl.Enable(GL_TEXTURE_2D);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0), gl.Vertex2f(-1, -1);
    gl.TexCoord2f(1, 0), gl.Vertex2f(1, -1);
    gl.TexCoord2f(1, 1), gl.Vertex2f(1, 1);
    gl.TexCoord2f(0, 1), gl.Vertex2f(-1, 1);
    gl.End();
    gl.Disable(GL_TEXTURE_2D);
    for (const point &p : kPoints) {
        const int x = p.x / 4, y = p.y / 4;
        const bool in = inside(4 * x + 2, 4 * y + 2);
        if (in != inside(4 * x + 1, 4 * y + 1)) continue;
        if (in) E2E_CHECK_PIXEL(c, x, y, 255, 0, 0, 255) << "sampled at " << x << ", " << y;
        else E2E_CHECK_PIXEL(c, x, y, kClear[0], kClear[1], kClear[2], kClear[3]) << "sampled at " << x << ", " << y;
    }
    // Drawn into once more and finished; a context sharing the texture reads it back.
    gl.BindFramebuffer(GL_FRAMEBUFFER, t.fb);
    gl.Viewport(0, 0, W, H);
    clear_and_draw(c, W, H);
    gl.Finish();
    {
        e2e::context other({.kind = e2e::kind::legacy30, .width = 16, .height = 16, .share = c.rc()});
        E2E_REQUIRE(other.ok());
        std::vector<uint8_t> px(size_t(W) * H * 4, 0xEE);
        other.gl.BindTexture(GL_TEXTURE_2D, t.color);
        other.gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        check_frame(px, W, "shared");
        E2E_CHECK_GL_ERROR(other, GL_NO_ERROR);
    }
    E2E_REQUIRE(c.make_current());
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Clears of a drawn window frame under masks and the scissor change only what the GL lets
// them: colour channels masked off, depth under glDepthMask(GL_FALSE), stencil bits outside
// glStencilMask and pixels outside the scissor box keep their values; read back, and
// presented after the swap.
E2E_CASE(masked_and_scissored_clears_of_a_drawn_window_frame) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    gl.Viewport(0, 0, W, H);
    clear_and_draw(c, W, H);
    // Red and alpha from kOther, green and blue kept.
    gl.ColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_TRUE);
    clear_color(gl, kOther);
    gl.DepthMask(GL_FALSE);
    gl.ClearDepth(1.0);
    gl.StencilMask(0x0F);
    gl.ClearStencil(0xC3);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.DepthMask(GL_TRUE);
    gl.StencilMask(0xFF);
    // Then a scissored clear of everything inside (600, 300)-(800, 500).
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(600, 300, 200, 200);
    gl.ClearColor(0, 1, 0, 1);
    gl.ClearDepth(0.0);
    gl.ClearStencil(0x11);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.Disable(GL_SCISSOR_TEST);
    auto scissored = [](int x, int y) { return x >= 600 && x < 800 && y >= 300 && y < 500; };
    constexpr point kMore[] = {{599, 350}, {600, 350}, {799, 499}, {800, 499}, {650, 299}, {650, 300}};
    std::vector<point> points(std::begin(kPoints), std::end(kPoints));
    points.insert(points.end(), std::begin(kMore), std::end(kMore));
    std::vector<GLuint> zs(size_t(W) * H);
    gl.ReadPixels(0, 0, W, H, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, zs.data());
    for (const point &p : points) {
        const bool in = inside(p.x, p.y);
        if (scissored(p.x, p.y)) {
            E2E_CHECK_PIXEL(c, p.x, p.y, 0, 255, 0, 255) << "scissored at " << p.x << ", " << p.y;
            check_zs(zs[size_t(p.y) * W + p.x], 0.0, 0x11, "scissored", p);
            continue;
        }
        // Green and blue of the red rectangle or of kClear; red and alpha of kOther.
        E2E_CHECK_PIXEL(c, p.x, p.y, kOther[0], in ? 0 : kClear[1], in ? 0 : kClear[2], kOther[3]) << "masked at " << p.x << ", " << p.y;
        check_zs(zs[size_t(p.y) * W + p.x], in ? 0.25 : 0.5, (0x5A & 0xF0) | (0xC3 & 0x0F), "masked", p);
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    E2E_REQUIRE(c.swap());
    // Presented rows count from the top.
    E2E_CHECK_PRESENTED(c, 300, H - 1 - 200, uint32_t(kOther[0]) << 16);
    E2E_CHECK_PRESENTED(c, 10, H - 1 - 600, uint32_t(kOther[0]) << 16 | uint32_t(kClear[1]) << 8 | kClear[2]);
    E2E_CHECK_PRESENTED(c, 700, H - 1 - 400, 0x00FF00u);
}
