// Values a fragment shader computes from uniforms and texture sizes alone (the same for every
// fragment of a draw): they follow every change between draws (a texture bound to a unit, a
// sampler uniform, a float or bool uniform), and meet per-fragment values where branches join.
// Textures are nearest-filtered and clamped to the edge; texel (x, y) of texture n holds red
// 30x + 10, green 30y + 10 and blue 50 (n + 1), so a pixel names the texel it read.
#include <algorithm>
#include <string>

#include "e2e.h"

namespace {

struct texture_size {
    int w, h;
};
constexpr texture_size kSizes[3] = {{4, 2}, {8, 4}, {2, 8}};

const char *const kVertex =
    "#version 330\nlayout(location = 0) in vec2 pos;\nvoid main() { gl_Position = vec4(pos, 0.0, 1.0); }\n";

struct scene {
    GLuint tex[3] = {}, vao = 0, buffer = 0;
};

// The bound texture's image as texture n of size z.
void specify(const e2e::gl_api &gl, texture_size z, int n) {
    std::string texels(static_cast<size_t>(z.w) * z.h * 4, '\0');
    for (int y = 0; y < z.h; y++)
        for (int x = 0; x < z.w; x++) {
            char *t = &texels[(static_cast<size_t>(y) * z.w + x) * 4];
            t[0] = static_cast<char>(30 * x + 10), t[1] = static_cast<char>(30 * y + 10);
            t[2] = static_cast<char>(50 * (n + 1)), t[3] = static_cast<char>(255);
        }
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, z.w, z.h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
}

// The three textures and a full-viewport strip at location 0.
scene make_scene(const e2e::gl_api &gl) {
    scene s;
    gl.GenTextures(3, s.tex);
    for (int n = 0; n < 3; n++) {
        gl.BindTexture(GL_TEXTURE_2D, s.tex[n]);
        specify(gl, kSizes[n], n);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    const float strip[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    gl.GenVertexArrays(1, &s.vao);
    gl.BindVertexArray(s.vao);
    gl.GenBuffers(1, &s.buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, s.buffer);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof strip, strip, GL_STATIC_DRAW);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(0);
    return s;
}

void free_scene(const e2e::gl_api &gl, scene &s) {
    gl.BindVertexArray(0);
    gl.DeleteBuffers(1, &s.buffer);
    gl.DeleteVertexArrays(1, &s.vao);
    gl.DeleteTextures(3, s.tex);
}

// The texel of texture n that nearest filtering clamped to the edge reads at column i, row j.
struct texel {
    int r, g, b;
};
texel texel_at(int n, int i, int j) {
    i = std::clamp(i, 0, kSizes[n].w - 1), j = std::clamp(j, 0, kSizes[n].h - 1);
    return {30 * i + 10, 30 * j + 10, 50 * (n + 1)};
}

}  // namespace

// Sizes from textureSize of two units scale the fragment's coordinates into texel coordinates
// (1 / size each way, as a blur's offsets are made), and a uniform shifts them: pixel (x, y)
// reads texel (x, y) of the texture of a, or texel (x + k, y) of that of b; blue is
// 16 w(a) + h(b). Between draws units are re-bound, sampler uniforms swapped and k and second
// changed.
E2E_CASE(glsl_uniform_values_follow_bindings_and_uniforms) {
    e2e::context c({.kind = e2e::kind::core33, .width = 8, .height = 8});
    E2E_CHECK(c.ok());
    if (!c.ok()) return;
    const e2e::gl_api &gl = c.gl;
    const char *const fs =
        "#version 330\nuniform sampler2D a;\nuniform sampler2D b;\nuniform float k;\nuniform bool second;\n"
        "out vec4 color;\n"
        "void main() {\n"
        "    vec2 ta = 1.0 / vec2(textureSize(a, 0));\n"
        "    vec2 tb = 1.0 / vec2(textureSize(b, 0));\n"
        "    vec3 s = texture(a, gl_FragCoord.xy * ta).rgb;\n"
        "    if (second) s = texture(b, (gl_FragCoord.xy + vec2(k, 0.0)) * tb).rgb;\n"
        "    color = vec4(s.rg, float(textureSize(a, 0).x * 16 + textureSize(b, 0).y) / 255.0, 1.0);\n"
        "}\n";
    const GLuint p = c.program(kVertex, fs);
    E2E_CHECK(p != 0);
    if (p == 0) return;
    scene s = make_scene(gl);
    gl.UseProgram(p);
    const GLint la = gl.GetUniformLocation(p, "a"), lb = gl.GetUniformLocation(p, "b");
    const GLint lk = gl.GetUniformLocation(p, "k"), lsecond = gl.GetUniformLocation(p, "second");
    struct draw {
        int unit0, unit1;  // textures bound to units 0 and 1
        int a_unit, b_unit;
        int k;
        bool second;
    };
    const draw draws[] = {
        {0, 1, 0, 1, 0, false}, {0, 1, 0, 1, 3, true},  {2, 1, 0, 1, 3, true}, {2, 1, 0, 1, 3, false},
        {2, 0, 0, 1, 1, true},  {2, 0, 1, 0, 1, false}, {2, 0, 1, 0, 2, true}, {1, 2, 1, 0, 2, true},
    };
    for (size_t d = 0; d < std::size(draws); d++) {
        const draw &w = draws[d];
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, s.tex[w.unit0]);
        gl.ActiveTexture(GL_TEXTURE1);
        gl.BindTexture(GL_TEXTURE_2D, s.tex[w.unit1]);
        gl.Uniform1i(la, w.a_unit);
        gl.Uniform1i(lb, w.b_unit);
        gl.Uniform1f(lk, static_cast<float>(w.k));
        gl.Uniform1i(lsecond, w.second);
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        const int na = w.a_unit == 0 ? w.unit0 : w.unit1, nb = w.b_unit == 0 ? w.unit0 : w.unit1;
        const int blue = 16 * kSizes[na].w + kSizes[nb].h;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                const texel t = w.second ? texel_at(nb, x + w.k, y) : texel_at(na, x, y);
                E2E_CHECK_PIXEL_NEAR(c, x, y, t.r, t.g, blue, 255, 1) << "draw " << d << " at " << x << ", " << y;
            }
    }
    free_scene(gl, s);
    gl.DeleteProgram(p);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Uniform values where per-fragment ones meet them: o starts as (k, 0) and t as 1 / size; on
// the right half (x >= 4) a branch makes o per-fragment, (0, floor(y / 2)), and halves t, so
// both names carry either value after the branch. Pixel (x, y) reads texel (x + k, y) of the
// 8 x 4 texture on the left half and ((x + 0.5) / 2, (y + 0.5 + floor(y / 2)) / 2) on the
// right one; blue is 40 o.x + 10 o.y. Red is the mean of the reds of a loop's two taps, at
// offsets i * t.x (i = 0, 1): the next texel on the left half, half a texel on.
E2E_CASE(glsl_uniform_values_meet_fragment_values) {
    e2e::context c({.kind = e2e::kind::core33, .width = 8, .height = 8});
    E2E_CHECK(c.ok());
    if (!c.ok()) return;
    const e2e::gl_api &gl = c.gl;
    const char *const fs =
        "#version 330\nuniform sampler2D a;\nuniform float k;\nout vec4 color;\n"
        "void main() {\n"
        "    vec2 t = 1.0 / vec2(textureSize(a, 0));\n"
        "    vec2 o = vec2(k, 0.0);\n"
        "    if (gl_FragCoord.x > 4.0) {\n"
        "        o = vec2(0.0, floor(gl_FragCoord.y * 0.5));\n"
        "        t = t * 0.5;\n"
        "    }\n"
        "    vec2 at = (gl_FragCoord.xy + o) * t;\n"
        "    float r = 0.0;\n"
        "    for (int i = 0; i < 2; ++i) r += texture(a, at + vec2(t.x * float(i), 0.0)).r * 0.5;\n"
        "    color = vec4(r, texture(a, at).g, (o.x * 40.0 + o.y * 10.0) / 255.0, 1.0);\n"
        "}\n";
    const GLuint p = c.program(kVertex, fs);
    E2E_CHECK(p != 0);
    if (p == 0) return;
    scene s = make_scene(gl);
    gl.UseProgram(p);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, s.tex[1]);
    gl.Uniform1i(gl.GetUniformLocation(p, "a"), 0);
    const GLint lk = gl.GetUniformLocation(p, "k");
    for (const int k : {1, 2, 0}) {
        gl.Uniform1f(lk, static_cast<float>(k));
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                const bool right = x >= 4;
                const int j = right ? (y + y / 2) / 2 : y;
                const texel t0 = right ? texel_at(1, x / 2, j) : texel_at(1, x + k, j);
                const texel t1 = right ? texel_at(1, (x + 1) / 2, j) : texel_at(1, x + k + 1, j);
                const int blue = right ? 10 * (y / 2) : 40 * k;
                E2E_CHECK_PIXEL_NEAR(c, x, y, (t0.r + t1.r) / 2, t0.g, blue, 255, 1) << "k " << k << " at " << x << ", " << y;
            }
    }
    free_scene(gl, s);
    gl.DeleteProgram(p);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A size from textureSize follows the bound texture's own image when it is specified again at
// another size between draws, with nothing re-bound: red and green are its width and height,
// and blue the red of the texel at (1 / width, 0) scaled to texel units, the texel just right
// of the first (red 40) whatever the size.
E2E_CASE(glsl_uniform_values_follow_a_texture_specified_again) {
    e2e::context c({.kind = e2e::kind::core33, .width = 4, .height = 4});
    E2E_CHECK(c.ok());
    if (!c.ok()) return;
    const e2e::gl_api &gl = c.gl;
    const char *const fs =
        "#version 330\nuniform sampler2D a;\nout vec4 color;\n"
        "void main() {\n"
        "    vec2 t = 1.0 / vec2(textureSize(a, 0));\n"
        "    float r = texture(a, vec2(1.5, 0.5) * t).r;\n"
        "    color = vec4(vec2(textureSize(a, 0)) / 255.0, r, 1.0);\n"
        "}\n";
    const GLuint p = c.program(kVertex, fs);
    E2E_CHECK(p != 0);
    if (p == 0) return;
    scene s = make_scene(gl);
    gl.UseProgram(p);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, s.tex[0]);
    gl.Uniform1i(gl.GetUniformLocation(p, "a"), 0);
    const texture_size sizes[] = {{4, 2}, {16, 8}, {2, 32}, {4, 2}};
    for (const texture_size z : sizes) {
        specify(gl, z, 0);
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                E2E_CHECK_PIXEL_NEAR(c, x, y, z.w, z.h, 40, 255, 1) << "size " << z.w << " x " << z.h << " at " << x << ", " << y;
    }
    free_scene(gl, s);
    gl.DeleteProgram(p);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
