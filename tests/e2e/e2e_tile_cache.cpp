// What the renderer's tile caches hold between a draw and the read-back: tiles drawn in a
// scattered order over a 1024 x 768 window, blending against the stored 8-bit values, and
// clears of a combined depth-stencil buffer (both parts, or depth alone) under a depth test.
#include <stdint.h>

#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 1024, H = 768, CELL = 64;  // one square per 64 x 64 cell: 16 x 12 of them

// Colour of cell n: distinct per cell, every channel away from 0 and 255.
void cell_color(int n, uint8_t out[4]) {
    out[0] = uint8_t(16 + (n * 37) % 224);
    out[1] = uint8_t(16 + (n * 91) % 224);
    out[2] = uint8_t(16 + (n * 13) % 224);
    out[3] = 255;
}

void quad(const e2e::gl_api &gl, float x0, float y0, float x1, float y1, float z) {
    gl.Begin(GL_TRIANGLES);
    gl.Vertex3f(x0, y0, -z), gl.Vertex3f(x1, y0, -z), gl.Vertex3f(x1, y1, -z);
    gl.Vertex3f(x0, y0, -z), gl.Vertex3f(x1, y1, -z), gl.Vertex3f(x0, y1, -z);
    gl.End();
}

// A framebuffer object of RGBA8 colour and a 24/8 depth-stencil renderbuffer.
struct fbo {
    const e2e::gl_api &gl;
    GLuint fb = 0, rb[2] = {};
    fbo(const e2e::gl_api &g, int w, int h) : gl(g) {
        gl.GenFramebuffers(1, &fb);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
        gl.GenRenderbuffers(2, rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb[0]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb[1]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    }
    ~fbo() {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fb);
        gl.DeleteRenderbuffers(2, rb);
    }
    bool complete() const { return gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }
};

}  // namespace

// Every cell of a 1024 x 768 window (192 tiles, more than the renderer once kept) gets a
// square in a scattered order, each one twice, the second time blended over the first; read
// back, every square and the clear colour between them are exact, and so is the swapped frame.
E2E_CASE(scattered_squares_over_a_large_window_read_back) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    pixel_ortho(gl, W, H);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    constexpr int cells = (W / CELL) * (H / CELL);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            gl.Enable(GL_BLEND);
            gl.BlendFunc(GL_ONE, GL_ONE);  // adds 1 to green: exact in 8 bits
        }
        for (int i = 0; i < cells; ++i) {
            const int n = (i * 67 + pass * 31) % cells;  // 67 and 192 share no factor: every cell once
            const int x = (n % (W / CELL)) * CELL + 20, y = (n / (W / CELL)) * CELL + 12;
            uint8_t col[4];
            cell_color(n, col);
            if (pass == 0) gl.Color4ub(col[0], col[1], col[2], col[3]);
            else gl.Color4ub(0, 1, 0, 0);
            quad(gl, float(x), float(y), float(x + 8), float(y + 8), 0.0f);
        }
    }
    gl.Disable(GL_BLEND);
    for (int n = 0; n < cells; ++n) {
        const int x = (n % (W / CELL)) * CELL + 20, y = (n / (W / CELL)) * CELL + 12;
        uint8_t col[4];
        cell_color(n, col);
        E2E_CHECK_PIXEL(c, x + 3, y + 4, col[0], uint8_t(col[1] + 1), col[2], 255) << "cell " << n;
        E2E_CHECK_PIXEL(c, x - 10, y + 30, 0, 0, 0, 255) << "between cells " << n;
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    E2E_REQUIRE(c.swap());
    uint8_t col[4];
    cell_color(0, col);
    // Cell 0 lies at the bottom left: window row H - 1 - (12 + 4).
    E2E_CHECK_PRESENTED(c, 20 + 3, H - 1 - 16, uint32_t(col[0]) << 16 | uint32_t(col[1] + 1) << 8 | col[2]);
    E2E_CHECK_PRESENTED(c, 0, 0, 0x000000u);
}

// Blending reads what the framebuffer stores. A clear to 127.4/255 stores 127; adding 0.3/255
// gives 127.3, stored as 127 (blending with the unrounded clear value would give 128). A
// second draw over a drawn value rounds the same way.
E2E_CASE(blending_reads_the_stored_eight_bit_value) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    pixel_ortho(gl, 16, 16);
    gl.ClearColor(127.4f / 255, 127.4f / 255, 127.4f / 255, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_ONE, GL_ONE);
    gl.Color4f(0.3f / 255, 0.3f / 255, 0.3f / 255, 0);
    quad(gl, 0, 0, 8, 16, 0);
    E2E_CHECK_PIXEL(c, 3, 3, 127, 127, 127, 255);
    gl.Disable(GL_BLEND);
    gl.Color4f(100.4f / 255, 0, 0, 1);  // stored as 100
    quad(gl, 8, 0, 16, 16, 0);
    gl.Enable(GL_BLEND);
    gl.Color4f(0.3f / 255, 0, 0, 0);
    quad(gl, 8, 0, 16, 16, 0);
    quad(gl, 8, 0, 16, 16, 0);
    E2E_CHECK_PIXEL(c, 12, 3, 100, 0, 0, 255);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Clearing colour, depth and stencil of a 24/8 buffer, then a depth-tested draw: depth holds
// the cleared and the drawn values, stencil the cleared one; a later clear of depth alone
// keeps the stencil bytes.
E2E_CASE(depth_stencil_clear_then_depth_tested_draw) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    constexpr int S = 200;  // several tiles of 64, the last one cut
    fbo f(gl, S, S);
    E2E_REQUIRE(f.complete());
    pixel_ortho(gl, S, S);
    gl.ClearColor(0, 0, 1, 1);
    gl.ClearDepth(0.5);
    gl.ClearStencil(0x5A);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    gl.Color4f(1, 0, 0, 1);
    quad(gl, 0, 0, S / 2, float(S), -0.5f);  // depth 0.25, in front of the clear: drawn
    gl.Color4f(0, 1, 0, 1);
    quad(gl, 0, 0, float(S), float(S), 0.5f);  // depth 0.75, behind everything: not drawn
    gl.Disable(GL_DEPTH_TEST);
    E2E_CHECK_PIXEL(c, 10, 150, 255, 0, 0, 255);
    E2E_CHECK_PIXEL(c, 190, 199, 0, 0, 255, 255);
    std::vector<GLuint> zs(size_t(S) * S);
    gl.ReadPixels(0, 0, S, S, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, zs.data());
    // 0.25 x 16777215 truncated by the test's conversion; 0.5 rounded by the clear's.
    E2E_CHECK_EQ(zs[size_t(150) * S + 10], (0x3FFFFFu << 8) | 0x5Au);
    E2E_CHECK_EQ(zs[size_t(199) * S + 190], (0x800000u << 8) | 0x5Au);
    E2E_CHECK_EQ(zs[size_t(0) * S + 99], (0x3FFFFFu << 8) | 0x5Au);
    E2E_CHECK_EQ(zs[size_t(0) * S + 100], (0x800000u << 8) | 0x5Au);
    gl.ClearDepth(1.0);
    gl.Clear(GL_DEPTH_BUFFER_BIT);
    gl.ReadPixels(0, 0, S, S, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, zs.data());
    E2E_CHECK_EQ(zs[size_t(150) * S + 10], 0xFFFFFF5Au);
    E2E_CHECK_EQ(zs[size_t(S) * S - 1], 0xFFFFFF5Au);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Frame-sized clears finished on their own, then again with one square drawn among the
// cleared tiles, in a framebuffer whose rows are not a whole number of 16 bytes (1001 pixels)
// and whose last tile column and row are cut: every pixel of colour, depth and stencil holds
// the clear's value (0.2 x 255 = 51 ..., depth 0.5 and 0.25 of 2^24 - 1 rounded) or the square's.
E2E_CASE(frame_sized_clears_reach_every_pixel) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    constexpr int FW = 1001, FH = 700;  // 2.8 MB of colour and as much of depth-stencil
    fbo f(gl, FW, FH);
    E2E_REQUIRE(f.complete());
    pixel_ortho(gl, FW, FH);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    const struct {
        float color[4];
        double depth;
        GLint stencil;
        bool square;
        uint32_t rgba, zs;  // as read back: bytes R, G, B, A from the lowest; depth << 8 | stencil
    } frames[] = {
        {{0.2f, 0.4f, 0.6f, 0.8f}, 0.5, 0x5A, false, 0xCC996633u, (0x800000u << 8) | 0x5Au},
        {{0.8f, 0.6f, 0.4f, 0.2f}, 0.25, 0xA5, true, 0x336699CCu, (0x400000u << 8) | 0xA5u},
    };
    constexpr int SX0 = 300, SY0 = 200, SX1 = 364, SY1 = 264;  // straddles four tiles
    std::vector<uint32_t> rgba(size_t(FW) * FH), zs(size_t(FW) * FH);
    for (const auto &fr : frames) {
        gl.ClearColor(fr.color[0], fr.color[1], fr.color[2], fr.color[3]);
        gl.ClearDepth(fr.depth);
        gl.ClearStencil(fr.stencil);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        if (fr.square) {
            gl.Color4f(1, 0, 0, 1);
            quad(gl, SX0, SY0, SX1, SY1, 0.0f);
        }
        gl.Finish();
        gl.ReadPixels(0, 0, FW, FH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        gl.ReadPixels(0, 0, FW, FH, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, zs.data());
        size_t wrong_color = 0, wrong_zs = 0, first = SIZE_MAX;
        for (int y = 0; y < FH; ++y)
            for (int x = 0; x < FW; ++x) {
                const size_t i = size_t(y) * FW + x;
                const bool in_square = fr.square && x >= SX0 && x < SX1 && y >= SY0 && y < SY1;
                const uint32_t want = in_square ? 0xFF0000FFu : fr.rgba;
                if (rgba[i] != want && !wrong_color++) first = i;
                wrong_zs += zs[i] != fr.zs;
            }
        E2E_CHECK_EQ(wrong_color, size_t(0)) << "first at x " << first % FW << ", y " << first / FW;
        E2E_CHECK_EQ(wrong_zs, size_t(0));
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A depth-only clear after drawing stencil into part of the buffer, then depth-tested drawing
// and a scissored depth-only clear: every pixel keeps the stencil it had, tiles drawn before
// the clear, tiles first drawn after it and tiles never drawn alike.
E2E_CASE(depth_only_clear_keeps_drawn_stencil) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    constexpr int S = 200;
    fbo f(gl, S, S);
    E2E_REQUIRE(f.complete());
    pixel_ortho(gl, S, S);
    gl.ClearDepth(0.5);
    gl.ClearStencil(0x5A);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.Enable(GL_STENCIL_TEST);
    gl.StencilFunc(GL_ALWAYS, 0x33, 0xFF);
    gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    quad(gl, 0, 0, S / 2, float(S), 0.0f);  // stencil 0x33 in the left half, depth untouched
    gl.Disable(GL_STENCIL_TEST);
    gl.ClearDepth(1.0);
    gl.Clear(GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    quad(gl, 0, S / 2, float(S), float(S), -0.5f);  // depth 0.25 in the top half
    gl.Disable(GL_DEPTH_TEST);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(150, 0, 50, 50);
    gl.ClearDepth(0.0);
    gl.Clear(GL_DEPTH_BUFFER_BIT);
    gl.Disable(GL_SCISSOR_TEST);
    std::vector<GLuint> zs(size_t(S) * S);
    gl.ReadPixels(0, 0, S, S, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, zs.data());
    struct probe {
        int x, y;
        GLuint expected;
    };
    constexpr probe kProbes[] = {
        {10, 150, (0x3FFFFFu << 8) | 0x33u},  {150, 150, (0x3FFFFFu << 8) | 0x5Au}, {99, 199, (0x3FFFFFu << 8) | 0x33u},
        {10, 10, 0xFFFFFF33u},                {120, 10, 0xFFFFFF5Au},               {149, 10, 0xFFFFFF5Au},
        {150, 0, 0x5Au},                      {199, 49, 0x5Au},                     {199, 50, 0xFFFFFF5Au},
    };
    for (const probe &p : kProbes)
        E2E_CHECK_EQ(zs[size_t(p.y) * S + size_t(p.x)], p.expected) << "at " << p.x << ", " << p.y;
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Framebuffers bound in turn, one of them given new storage of another size between its
// uses: a framebuffer bound again holds what was drawn into it before (colour and depth, so
// a draw behind its depth stays hidden), and the respecified one holds only what was cleared
// and drawn after its new storage came.
E2E_CASE(framebuffers_bound_in_turn_keep_their_own_pixels) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    fbo a(gl, 64, 64), b(gl, 512, 384);  // one tile; 48 tiles, large enough for page storage
    E2E_REQUIRE(b.complete());
    auto bind = [&](const fbo &f, int w, int h) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, f.fb);
        pixel_ortho(gl, w, h);
    };
    auto clear = [&](float r, float g, float bl) {
        gl.ClearColor(r, g, bl, 1);
        gl.ClearDepth(0.5);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    };
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    bind(a, 64, 64);
    clear(1, 0, 0);
    gl.Color4f(0, 1, 0, 1);
    quad(gl, 0, 0, 32, 64, -0.5f);  // depth 0.25: drawn over the left half
    bind(b, 512, 384);
    clear(0, 0, 1);
    gl.Color4f(1, 1, 1, 1);
    quad(gl, 0, 192, 512, 384, -0.5f);  // the top half
    gl.Color4f(1, 0, 1, 1);
    quad(gl, 0, 0, 512, 384, 0.5f);  // depth 0.75: behind everything
    bind(a, 64, 64);
    gl.Color4f(1, 1, 0, 1);
    quad(gl, 32, 0, 64, 64, 0.5f);  // behind a's cleared depth: the right half stays red
    E2E_CHECK_PIXEL(c, 10, 40, 0, 255, 0, 255);
    E2E_CHECK_PIXEL(c, 50, 40, 255, 0, 0, 255);
    // New storage of 300 x 200 for a: cleared, then drawn in its last tile column only.
    gl.BindRenderbuffer(GL_RENDERBUFFER, a.rb[0]);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 300, 200);
    gl.BindRenderbuffer(GL_RENDERBUFFER, a.rb[1]);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 300, 200);
    E2E_REQUIRE(a.complete());
    bind(a, 300, 200);
    clear(0, 1, 1);
    gl.Color4f(1, 0, 1, 1);
    quad(gl, 256, 0, 300, 200, -0.5f);
    E2E_CHECK_PIXEL(c, 10, 40, 0, 255, 255, 255);
    E2E_CHECK_PIXEL(c, 299, 199, 255, 0, 255, 255);
    E2E_CHECK_PIXEL(c, 255, 199, 0, 255, 255, 255);
    bind(b, 512, 384);
    gl.Disable(GL_DEPTH_TEST);
    E2E_CHECK_PIXEL(c, 511, 383, 255, 255, 255, 255);
    E2E_CHECK_PIXEL(c, 0, 191, 0, 0, 255, 255);
    GLuint zs[2] = {};
    gl.ReadPixels(300, 300, 1, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, &zs[0]);
    gl.ReadPixels(300, 100, 1, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, &zs[1]);
    // Depth 0.25 from the draw (truncated by the test's conversion), 0.5 from the clear.
    E2E_CHECK_EQ(zs[0] >> 8, 0x3FFFFFu);
    E2E_CHECK_EQ(zs[1] >> 8, 0x800000u);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
