// Textured rectangles and triangles whose s follows x only and t follows y only (an
// orthographic view of a texture kept square to the window), with the current colour, blended
// or stored with blending disabled, one draw after another in each of those ways: the filtered texel of every pixel is the one the bilinear (or the nearest) rule
// gives for its own coordinates, through the wrap of a repeated power-of-two texture in both directions,
// magnified, minified and mirrored, at the edges of the primitive, and each draw with its own
// coordinates where an earlier draw covered the same pixels with others, or with the same
// coordinates after the texels changed. Expected values come from the texels, the colour and
// the blend equations, never from the library.
#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr int FW = 160, FH = 96;  // the window: tiles across and down, the last ones partly
constexpr int TW = 16, TH = 8;    // the texture

// The texels, and those of the texture's second image (every byte changed).
uint8_t texel_byte(int x, int y, int ch, bool second) {
    return uint8_t((x * 73 + y * 151 + ch * 59 + (x * y) % 7 * 29) * 37 % 256 ^ (second ? 0x5A : 0));
}

// How a draw writes its colour: GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA; GL_ONE, GL_ONE; or
// stored with blending disabled.
enum class blend { alpha, additive, none };

// A primitive drawn in window pixels: a rectangle, or the triangle of its corners (x0, y0),
// (x1, y0), (x0, y1). s runs from s0 at x0 to s1 at x1, t from t0 at y0 to t1 at y1.
struct draw_case {
    const char *what;
    bool triangle;
    float x0, y0, x1, y1, s0, s1, t0, t1;
    float colour[4];
    blend how;
};

// Each one is drawn over what the cases before it left.
constexpr draw_case kCases[] = {
    {"magnified across both wraps", false, 0, 0, FW, FH, 0.3f, 1.55f, -0.2f, 0.6f, {0.8f, 0.6f, 0.9f, 0.7f}, blend::alpha},
    {"the same pixels half a texel on", false, 0, 0, FW, FH, 0.3f + 0.5f / TW, 1.55f + 0.5f / TW, -0.2f + 0.5f / TH,
     0.6f + 0.5f / TH, {1.0f, 1.0f, 1.0f, 1.0f}, blend::alpha},
    {"minified", false, 2, 6, 158, 90, 0.0f, 9.0f, 0.1f, 4.3f, {0.5f, 0.9f, 0.7f, 0.6f}, blend::alpha},
    {"mirrored", false, 8, 2, 150, 94, 1.2f, 0.1f, 0.9f, -0.4f, {0.9f, 0.3f, 1.0f, 0.8f}, blend::alpha},
    {"a triangle's edges", true, 4, 4, 150, 90, -0.35f, 0.8f, 0.05f, 1.1f, {0.7f, 1.0f, 0.5f, 0.9f}, blend::alpha},
    {"added", false, 0, 0, FW, FH, 0.65f, 1.4f, 0.2f, 0.95f, {0.3f, 0.2f, 0.25f, 0.5f}, blend::additive},
    {"stored unblended", false, 10, 4, 140, 80, 0.45f, 1.2f, 0.15f, 0.7f, {0.9f, 0.7f, 0.8f, 0.6f}, blend::none},
    {"minified more", false, 2, 6, 158, 90, 0.1f, 13.75f, 0.3f, 15.0f, {0.6f, 0.8f, 1.0f, 0.75f}, blend::alpha},
};

void window_projection(const e2e::gl_api &gl) {
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, FW, 0, FH, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
}

void draw(const e2e::gl_api &gl, const draw_case &d) {
    gl.Color4f(d.colour[0], d.colour[1], d.colour[2], d.colour[3]);
    gl.Begin(d.triangle ? GL_TRIANGLES : GL_QUADS);
    gl.TexCoord2f(d.s0, d.t0), gl.Vertex2f(d.x0, d.y0);
    gl.TexCoord2f(d.s1, d.t0), gl.Vertex2f(d.x1, d.y0);
    if (!d.triangle) gl.TexCoord2f(d.s1, d.t1), gl.Vertex2f(d.x1, d.y1);
    gl.TexCoord2f(d.s0, d.t1), gl.Vertex2f(d.x0, d.y1);
    gl.End();
}

std::vector<uint8_t> texture_image(GLenum format, bool second) {
    std::vector<uint8_t> texels(TW * TH * 4);
    for (int y = 0; y < TH; ++y)
        for (int x = 0; x < TW; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                const int stored = format == GL_BGRA && ch < 3 ? 2 - ch : ch;
                texels[(y * TW + x) * 4 + stored] = texel_byte(x, y, ch, second);
            }
    return texels;
}

std::vector<uint8_t> frame(const e2e::gl_api &gl) {
    std::vector<uint8_t> f(FW * FH * 4);
    gl.ReadPixels(0, 0, FW, FH, GL_RGBA, GL_UNSIGNED_BYTE, f.data());
    return f;
}

// Where pixel centre (px, py) lies: 1 inside, -1 outside, 0 too near an edge to tell.
int inside(const draw_case &d, double px, double py) {
    const double lx = std::min(d.x0, d.x1), hx = std::max(d.x0, d.x1), ly = std::min(d.y0, d.y1), hy = std::max(d.y0, d.y1);
    if (px < lx || px > hx || py < ly || py > hy) return -1;
    if (!d.triangle) return 1;
    // The diagonal from (x1, y0) to (x0, y1): the side of (x0, y0) is inside.
    const double e = (px - d.x1) * (d.y1 - d.y0) - (py - d.y0) * (d.x0 - d.x1);
    const double corner = (d.x0 - d.x1) * (d.y1 - d.y0);
    const double margin = 1e-3 * fabs(corner);
    if (fabs(e) < margin) return 0;
    return (e > 0) == (corner > 0) ? 1 : -1;
}

}  // namespace

E2E_CASE(texture_rows_filter_each_pixel_by_its_own_coordinates) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = FW, .height = FH});
    const e2e::gl_api &gl = c.gl;
    window_projection(gl);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.Enable(GL_TEXTURE_2D);
    gl.Enable(GL_BLEND);
    // Both byte orders of the stored texels, both filters.
    for (const GLenum format : {GL_RGBA, GL_BGRA})
    for (const GLenum filter : {GL_LINEAR, GL_NEAREST}) {
        const std::vector<uint8_t> texels = texture_image(format, false);
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, TW, TH, 0, format, GL_UNSIGNED_BYTE, texels.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        gl.ClearColor(0.2f, 0.4f, 0.6f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        // The table, then its triangle twice: on the texture's first image, then on its
        // second (the texels are all that changes between those two draws of one plane).
        constexpr size_t N = sizeof kCases / sizeof kCases[0], TRIANGLE = 4;
        for (size_t n = 0; n < N + 2; ++n) {
            const bool second = n == N + 1;
            const draw_case &d = kCases[n < N ? n : TRIANGLE];
            if (second)
                gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, TW, TH, format, GL_UNSIGNED_BYTE, texture_image(format, true).data());
            const std::vector<uint8_t> before = frame(gl);
            if (d.how == blend::none) gl.Disable(GL_BLEND);
            else gl.Enable(GL_BLEND);
            if (d.how == blend::additive) gl.BlendFunc(GL_ONE, GL_ONE);
            else gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            draw(gl, d);
            const std::vector<uint8_t> after = frame(gl);
            const std::string what = std::string(d.what) + (second ? ", the second image" : "") +
                                     (format == GL_BGRA ? " (BGRA texels)" : "") + (filter == GL_NEAREST ? ", nearest" : "");
            int wrong = 0;
            for (int y = 0; y < FH && wrong < 8; ++y)
                for (int x = 0; x < FW && wrong < 8; ++x) {
                    const double px = x + 0.5, py = y + 0.5;
                    const int where = inside(d, px, py);
                    if (where == 0) continue;
                    const uint8_t *got = &after[(y * FW + x) * 4], *dst = &before[(y * FW + x) * 4];
                    int want[4];
                    if (where < 0) {
                        for (int k = 0; k < 4; ++k) want[k] = dst[k];
                    } else {
                        // The filter's rule at the pixel's own s and t, on the repeated texture.
                        const double s = d.s0 + (px - d.x0) / (d.x1 - d.x0) * (d.s1 - d.s0);
                        const double t = d.t0 + (py - d.y0) / (d.y1 - d.y0) * (d.t1 - d.t0);
                        auto at = [second](int i, int j, int ch) {
                            return texel_byte(((i % TW) + TW) % TW, ((j % TH) + TH) % TH, ch, second) / 255.0;
                        };
                        double src[4];
                        if (filter == GL_NEAREST) {
                            // The texel u, v lie in; a centre too near a texel's edge to tell is left out.
                            const double u = s * TW, v = t * TH;
                            auto near_edge = [](double w) { return fabs(w - floor(w + 0.5)) < 2e-3; };
                            if (near_edge(u) || near_edge(v)) continue;
                            for (int k = 0; k < 4; ++k) src[k] = at(int(floor(u)), int(floor(v)), k) * d.colour[k];
                        } else {
                            const double u = s * TW - 0.5, v = t * TH - 0.5;
                            const int i0 = int(floor(u)), j0 = int(floor(v));
                            const double a = u - i0, b = v - j0;
                            for (int k = 0; k < 4; ++k)
                                src[k] = ((1 - a) * (1 - b) * at(i0, j0, k) + a * (1 - b) * at(i0 + 1, j0, k) +
                                          (1 - a) * b * at(i0, j0 + 1, k) + a * b * at(i0 + 1, j0 + 1, k)) *
                                         d.colour[k];
                        }
                        for (int k = 0; k < 4; ++k) {
                            const double old = dst[k] / 255.0;
                            const double out = d.how == blend::none       ? src[k]
                                               : d.how == blend::additive ? std::min(src[k] + old, 1.0)
                                                                          : src[k] * src[3] + old * (1 - src[3]);
                            want[k] = int(floor(out * 255.0 + 0.5));
                        }
                    }
                    bool matches = true;
                    for (int k = 0; k < 4; ++k) matches = matches && abs(got[k] - want[k]) <= 1;
                    if (!matches) {
                        ++wrong;
                        E2E_CHECK(matches) << what << ": pixel " << x << "," << y << " is " << int(got[0]) << "," << int(got[1])
                                        << "," << int(got[2]) << "," << int(got[3]) << ", the rules give " << want[0] << ","
                                        << want[1] << "," << want[2] << "," << want[3] << " over " << int(dst[0]) << "," << int(dst[1]) << "," << int(dst[2]) << "," << int(dst[3]);
                    }
                }
        }
        gl.DeleteTextures(1, &tex);
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
