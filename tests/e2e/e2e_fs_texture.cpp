// The fixed-function texture environments GL_REPLACE and GL_MODULATE of one 2-D unit run as a
// fragment variant of their own; a shading-language program computing the same texture
// sample (and product with the colour) runs on the interpreter. Both must give the same frame
// bit for bit, through every sampler path and with perspective interpolation.
#include <vector>

#include "e2e.h"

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
std::vector<uint8_t> draw(const e2e::context &c) {
    const e2e::gl_api &gl = c.gl;
    gl.Clear(GL_COLOR_BUFFER_BIT);
    const struct {
        float x, y, w, s, t, rgba[4];
    } v[4] = {
        {-1, -1, 1.0f, -0.7f, -0.45f, {1.0f, 0.2f, 0.4f, 0.9f}},
        {1, -1, 2.0f, 1.85f, -0.45f, {0.3f, 0.9f, 0.1f, 0.6f}},
        {1, 1, 0.5f, 1.85f, 1.6f, {0.5f, 0.5f, 1.0f, 0.3f}},
        {-1, 1, 1.5f, -0.7f, 1.6f, {0.8f, 0.0f, 0.7f, 1.0f}},
    };
    gl.Begin(GL_QUADS);
    for (const auto &p : v) {
        gl.Color4f(p.rgba[0], p.rgba[1], p.rgba[2], p.rgba[3]);
        gl.TexCoord2f(p.s, p.t);
        gl.Vertex4f(p.x * p.w, p.y * p.w, 0.0f, p.w);
    }
    gl.End();
    std::vector<uint8_t> frame(W * W * 4);
    gl.ReadPixels(0, 0, W, W, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    return frame;
}

}  // namespace

E2E_CASE(fs_texture_variant_matches_the_interpreted_program) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = W});
    const e2e::gl_api &gl = c.gl;
    const GLuint replace = c.program(VERTEX, FRAGMENT_REPLACE), modulate = c.program(VERTEX, FRAGMENT_MODULATE);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.ClearColor(0.25f, 0.5f, 0.75f, 1.0f);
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
