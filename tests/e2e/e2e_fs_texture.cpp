// The fixed-function texture environments GL_REPLACE and GL_MODULATE of one 2-D unit run as a
// fragment variant of their own; a shading-language program computing the same texture
// sample (and product with the colour) runs on the interpreter. Both must give the same frame
// bit for bit, through every sampler path and with perspective interpolation, and the frame
// the interpolation, filtering and blending rules give.
#include <math.h>

#include <algorithm>
#include <vector>

#include "e2e.h"
#include "e2e_raster_model.h"

namespace {

constexpr int W = 48;

constexpr const char *VERTEX =
    "#version 110\n"
    "void main() { gl_Position = gl_Vertex; gl_TexCoord[0] = gl_MultiTexCoord0; gl_FrontColor = gl_Color; }\n";
constexpr const char *FRAGMENT_REPLACE =
    "#version 110\nuniform sampler2D t;\n"
    "void main() { gl_FragColor = texture2D(t, gl_TexCoord[0].xy); }\n";
constexpr const char *FRAGMENT_MODULATE =
    "#version 110\nuniform sampler2D t;\n"
    "void main() { gl_FragColor = texture2D(t, gl_TexCoord[0].xy) * gl_Color; }\n";

// Two triangles whose vertices have different w (so every input is divided by w), colours
// that vary over the quad, and coordinates past the image on every side; the matrices are
// the identity, so fixed-function and program positions are the vertices themselves.
struct quad_vertex {
    float x, y, w, s, t, rgba[4];
};
constexpr quad_vertex kQuad[4] = {
    {-1, -1, 1.0f, -0.7f, -0.45f, {1.0f, 0.2f, 0.4f, 0.9f}},
    {1, -1, 2.0f, 1.85f, -0.45f, {0.3f, 0.9f, 0.1f, 0.6f}},
    {1, 1, 0.5f, 1.85f, 1.6f, {0.5f, 0.5f, 1.0f, 0.3f}},
    {-1, 1, 1.5f, -0.7f, 1.6f, {0.8f, 0.0f, 0.7f, 1.0f}},
};
constexpr int kTriangles[6] = {0, 1, 2, 0, 2, 3};

std::vector<uint8_t> draw(const e2e::context &c) {
    const e2e::gl_api &gl = c.gl;
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Begin(GL_TRIANGLES);
    for (int i : kTriangles) {
        const quad_vertex &p = kQuad[i];
        gl.Color4f(p.rgba[0], p.rgba[1], p.rgba[2], p.rgba[3]);
        gl.TexCoord2f(p.s, p.t);
        gl.Vertex4f(p.x * p.w, p.y * p.w, 0.0f, p.w);
    }
    gl.End();
    std::vector<uint8_t> frame(W * W * 4);
    gl.ReadPixels(0, 0, W, W, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    return frame;
}

// The texel coordinate i of a wrap mode on a size n.
int wrapped(int i, int n, GLenum wrap) {
    if (wrap == GL_REPEAT) return ((i % n) + n) % n;
    if (wrap == GL_CLAMP_TO_EDGE) return std::clamp(i, 0, n - 1);
    const int m = ((i % (2 * n)) + 2 * n) % (2 * n) - n;  // mirrored: (n - 1) - mirror((i mod 2n) - n)
    return (n - 1) - (m >= 0 ? m : -(1 + m));
}

// The frame the rules give: s, t and the colour interpolated with perspective correction over
// the two triangles, the texel fetched (nearest: floor(s * w); linear: the four around
// s * w - 1/2, weighed), modulated or replacing, blended with GL_SRC_ALPHA,
// GL_ONE_MINUS_SRC_ALPHA over the clear colour. Nearest pixels within 1/100 texel of a texel's
// edge are left out.
void check_modelled(const std::vector<uint8_t> &got, const std::vector<uint8_t> &texels, int tw, int th, GLenum format,
                    GLenum filter, GLenum wrap, GLenum mode, const float clear[4], const std::string &what) {
    e2e::model::frame m(W, W, 1.0f);
    for (int t = 0; t < 2; ++t) {
        e2e::model::vertex v[3];
        for (int k = 0; k < 3; ++k) {
            const quad_vertex &p = kQuad[kTriangles[3 * t + k]];
            v[k] = {{p.x * p.w, p.y * p.w, 0.0f, p.w}, {p.s, p.t, p.rgba[0], p.rgba[1], p.rgba[2], p.rgba[3]}};
        }
        m.triangle(v[0], v[1], v[2], t, 0, false);
    }
    const auto texel = [&](int i, int j, int k) {
        const int channel = format == GL_BGRA && k < 3 ? 2 - k : k;
        return texels[(size_t(wrapped(j, th, wrap)) * tw + wrapped(i, tw, wrap)) * 4 + channel] / 255.0;
    };
    const int compared = e2e::model::check_frame(__FILE__, __LINE__, m, got, 1, what, [&](const e2e::model::pixel &p, int out[4]) {
        const double u = p.attr[0] * tw, v = p.attr[1] * th;
        double c[4] = {};
        if (filter == GL_NEAREST) {
            const double fu = u - floor(u), fv = v - floor(v);
            if (fu < 0.01 || fu > 0.99 || fv < 0.01 || fv > 0.99) return false;
            for (int k = 0; k < 4; ++k) c[k] = texel(int(floor(u)), int(floor(v)), k);
        } else {
            const int i0 = int(floor(u - 0.5)), j0 = int(floor(v - 0.5));
            const double a = u - 0.5 - i0, b = v - 0.5 - j0;
            for (int k = 0; k < 4; ++k)
                c[k] = (1 - a) * (1 - b) * texel(i0, j0, k) + a * (1 - b) * texel(i0 + 1, j0, k) +
                       (1 - a) * b * texel(i0, j0 + 1, k) + a * b * texel(i0 + 1, j0 + 1, k);
        }
        if (mode == GL_MODULATE)
            for (int k = 0; k < 4; ++k) c[k] *= p.attr[2 + k];
        for (int k = 0; k < 4; ++k) out[k] = e2e::model::unorm8(float(c[k] * c[3] + clear[k] * (1 - c[3])));
        return true;
    });
    E2E_CHECK(compared > W * W / 2) << what;
}

}  // namespace

E2E_CASE(fs_texture_variant_matches_the_interpreted_program) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    const e2e::gl_api &gl = c.gl;
    const GLuint replace = c.program(VERTEX, FRAGMENT_REPLACE), modulate = c.program(VERTEX, FRAGMENT_MODULATE);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float clear[4] = {0.2f, 0.4f, 0.6f, 1.0f};  // 51, 102, 153, 255: no rounding
    gl.ClearColor(clear[0], clear[1], clear[2], clear[3]);
    const struct {
        int w, h;
        GLenum internal, format, filter, wrap;
    } textures[] = {
        {16, 16, GL_RGBA8, GL_RGBA, GL_LINEAR, GL_REPEAT},         // the direct power-of-two bilinear kernel
        {16, 8, GL_RGBA8, GL_BGRA, GL_LINEAR, GL_REPEAT},          // its other byte order
        {12, 10, GL_RGBA8, GL_RGBA, GL_NEAREST, GL_CLAMP_TO_EDGE},  // the direct path's general coordinates
        {8, 8, GL_RGBA8, GL_RGBA, GL_LINEAR, GL_MIRRORED_REPEAT},  // the general filters
    };
    for (const auto &tx : textures) {
        std::vector<uint8_t> texels(tx.w * tx.h * 4);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t((i * 37 + i / 13 * 101) % 251);
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.TexImage2D(GL_TEXTURE_2D, 0, tx.internal, tx.w, tx.h, 0, tx.format, GL_UNSIGNED_BYTE, texels.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, tx.filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, tx.filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, tx.wrap);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, tx.wrap);
        for (const GLenum mode : {GL_REPLACE, GL_MODULATE}) {
            gl.UseProgram(0);
            gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
            gl.Enable(GL_TEXTURE_2D);
            const std::vector<uint8_t> fixed = draw(c);
            gl.Disable(GL_TEXTURE_2D);
            const GLuint program = mode == GL_REPLACE ? replace : modulate;
            gl.UseProgram(program);
            gl.Uniform1i(gl.GetUniformLocation(program, "t"), 0);
            const std::vector<uint8_t> interpreted = draw(c);
            const std::string what = std::to_string(tx.w) + "x" + std::to_string(tx.h) + " filter " +
                                     std::to_string(tx.filter) + " wrap " + std::to_string(tx.wrap) + " mode " +
                                     std::to_string(mode);
            check_modelled(fixed, texels, tx.w, tx.h, tx.format, tx.filter, tx.wrap, mode, clear, what);
            E2E_CHECK(fixed == interpreted) << tx.w << "x" << tx.h << " filter " << tx.filter << " wrap " << tx.wrap
                                            << " mode " << mode;
        }
        gl.UseProgram(0);
        gl.DeleteTextures(1, &tex);
    }
    gl.DeleteProgram(replace);
    gl.DeleteProgram(modulate);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
