// The fast paths a textured, blended, depth-tested frame takes: the bilinear repeat filter of
// a power-of-two texture across the wrap, the source-alpha blend into an 8-bit buffer, and the
// 24-bit depth test that writes depth and keeps the stencil byte beside it.
#include <math.h>

#include "e2e.h"

namespace {

constexpr int W = 64;
constexpr int T = 4;  // texture size: the window shows it twice in each direction

int texel(int x, int y, int c) {
    const int v[4] = {(x * 60 + y * 10) & 255, (y * 60 + 20) & 255, (x + y) * 30, 255};
    return v[c];
}

// The bilinear repeat sample at pixel centre (px, py), in 0..255.
double bilinear_repeat(int px, int py, int c) {
    const double u = (px + 0.5) * 2 * T / W - 0.5, v = (py + 0.5) * 2 * T / W - 0.5;
    const int i0 = int(floor(u)), j0 = int(floor(v));
    const double wi = u - i0, wj = v - j0;
    const int x0 = i0 & (T - 1), x1 = (i0 + 1) & (T - 1), y0 = j0 & (T - 1), y1 = (j0 + 1) & (T - 1);
    const double r0 = texel(x0, y0, c) + wi * (texel(x1, y0, c) - texel(x0, y0, c));
    const double r1 = texel(x0, y1, c) + wi * (texel(x1, y1, c) - texel(x0, y1, c));
    return r0 + wj * (r1 - r0);
}

void quad(const e2e::gl_api &gl, float z, float x0, float x1) {
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0), gl.Vertex3f(x0, -1, z);
    gl.TexCoord2f(2, 0), gl.Vertex3f(x1, -1, z);
    gl.TexCoord2f(2, 2), gl.Vertex3f(x1, 1, z);
    gl.TexCoord2f(0, 2), gl.Vertex3f(x0, 1, z);
    gl.End();
}

}  // namespace

E2E_CASE(frame_bilinear_repeat_blend_depth24_keeps_stencil) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    const e2e::gl_api &gl = c.gl;
    uint8_t rgba[T * T * 4];
    for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x)
            for (int k = 0; k < 4; ++k) rgba[(y * T + x) * 4 + k] = uint8_t(texel(x, y, k));
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, T, T, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.ClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    gl.ClearDepth(1.0);
    gl.ClearStencil(0x5A);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_TEXTURE_2D);
    gl.Color4f(1, 1, 1, 0.5f);
    quad(gl, 0.0f, -1, 1);  // depth 0.5: passes and writes
    gl.Color4f(1, 0, 0, 1);
    quad(gl, 0.5f, -1, 0);  // depth 0.75 on the left half: fails
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);

    const int dst[3] = {51, 102, 153};
    const int points[][2] = {{0, 0}, {3, 5}, {4, 4}, {7, 8}, {15, 31}, {28, 3}, {31, 63}, {40, 17}, {63, 63}, {50, 44}};
    for (const auto &p : points) {
        int want[3];
        for (int k = 0; k < 3; ++k) want[k] = int(lround(bilinear_repeat(p[0], p[1], k) / 2 + dst[k] / 2.0));
        E2E_CHECK_PIXEL_NEAR(c, p[0], p[1], want[0], want[1], want[2], 191, 1) << "pixel " << p[0] << "," << p[1];
    }

    // The depth writes left the stencil byte: only pixels holding 0x5A take the blue quad.
    gl.Disable(GL_TEXTURE_2D);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_DEPTH_TEST);
    gl.Enable(GL_STENCIL_TEST);
    gl.StencilFunc(GL_EQUAL, 0x5A, 0xFF);
    gl.Color4f(0, 0, 1, 1);
    quad(gl, 0.0f, -1, 1);
    E2E_CHECK_PIXEL(c, 5, 5, 0, 0, 255, 255);
    E2E_CHECK_PIXEL(c, 60, 60, 0, 0, 255, 255);
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
