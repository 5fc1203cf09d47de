// GL_TEXTURE_LOD_BIAS: the level of detail is the scale factor's plus the sum of the texture's
// bias, the texture unit's bias (compatibility) and the shader's bias argument (programs),
// clamped to GL_MAX_TEXTURE_LOD_BIAS as a sum, checked through the mipmap level a
// nearest-mipmap texture shows.
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// A 16 x 16 texture whose levels 0 to 4 are each one colour.
constexpr uint8_t kLevelColours[5][4] = {
    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {255, 0, 255, 255}};

GLuint level_texture(const e2e::gl_api &gl) {
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    for (int level = 0; level < 5; ++level) {
        const int size = 16 >> level;
        std::vector<uint8_t> px(size_t(size) * size_t(size) * 4);
        for (size_t i = 0; i < px.size(); ++i) px[i] = kLevelColours[level][i % 4];
        gl.TexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    }
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return tex;
}

// The level nearest-mipmap filtering takes at lambda (magnification below 0 with a nearest
// magnification filter): ceil(lambda + 1/2) - 1, clamped to the levels there are.
int level_for(double lambda) {
    if (lambda <= 0) return 0;
    const int d = int(ceil(lambda + 0.5)) - 1;
    return d > 4 ? 4 : d;
}

// A vertex array drawing the whole viewport as a strip of four clip-space vertices from
// attribute `at`; bound while it lives.
struct viewport_quad {
    const e2e::gl_api &gl;
    GLuint vao = 0, buf = 0;
    viewport_quad(const e2e::gl_api &api, GLuint at) : gl(api) {
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        gl.GenBuffers(1, &buf);
        gl.BindBuffer(GL_ARRAY_BUFFER, buf);
        const float quad[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
        gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        gl.EnableVertexAttribArray(at);
        gl.VertexAttribPointer(at, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    ~viewport_quad() {
        gl.BindVertexArray(0);
        gl.DeleteBuffers(1, &buf);
        gl.DeleteVertexArrays(1, &vao);
    }
};

struct bias_case {
    float texture, other;  // the texture's bias; the unit's (compatibility) or the shader's
};
// Sums on both sides of whole levels, away from the rounding ties.
const bias_case kBiases[] = {{0, 0},     {1, 0},    {0, 1},     {1, 1},    {2, -1},
                             {1.5f, 1.5f}, {-1, 3},  {0.4f, 0.4f}, {-2, 1.2f}, {0.3f, 0}};

}  // namespace

// Compatibility context: the texture object's bias plus the unit's (glTexEnv
// GL_TEXTURE_FILTER_CONTROL), with one texel per pixel (scale factor 1, lambda 0).
E2E_CASE(lod_bias_of_texture_and_unit_add_up) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint tex = level_texture(gl);
    gl.Enable(GL_TEXTURE_2D);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    for (const bias_case &b : kBiases) {
        gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, b.texture);
        gl.TexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, b.other);
        gl.Begin(GL_QUADS);
        gl.TexCoord2f(0, 0);
        gl.Vertex2f(-1, -1);
        gl.TexCoord2f(1, 0);
        gl.Vertex2f(1, -1);
        gl.TexCoord2f(1, 1);
        gl.Vertex2f(1, 1);
        gl.TexCoord2f(0, 1);
        gl.Vertex2f(-1, 1);
        gl.End();
        const uint8_t *want = kLevelColours[level_for(double(b.texture) + b.other)];
        for (const int at : {3, 8, 12}) {
            E2E_CHECK_PIXEL(c, at, at, want[0], want[1], want[2], want[3])
                << "texture bias " << b.texture << " unit bias " << b.other;
        }
    }
    gl.TexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 0);
    GLfloat unit = -1;
    gl.GetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &unit);
    E2E_CHECK_EQ(unit, 0.0f);
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A 3.3 program: the texture's bias plus texture()'s bias argument.
E2E_CASE(lod_bias_of_texture_and_shader_add_up) {
    e2e::context c({.kind = e2e::kind::core33, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint prog = c.program(
        "#version 330 core\nin vec4 position;\nout vec2 uv;\n"
        "void main() { gl_Position = position; uv = position.xy * 0.5 + 0.5; }\n",
        "#version 330 core\nin vec2 uv;\nuniform sampler2D t;\nuniform float bias;\nout vec4 frag;\n"
        "void main() { frag = texture(t, uv, bias); }\n");
    E2E_REQUIRE(prog != 0);
    const GLuint tex = level_texture(gl);
    const viewport_quad quad(gl, GLuint(gl.GetAttribLocation(prog, "position")));
    gl.UseProgram(prog);
    gl.Uniform1i(gl.GetUniformLocation(prog, "t"), 0);
    for (const bias_case &b : kBiases) {
        gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, b.texture);
        gl.Uniform1f(gl.GetUniformLocation(prog, "bias"), b.other);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        const uint8_t *want = kLevelColours[level_for(double(b.texture) + b.other)];
        for (const int p : {3, 8, 12}) {
            E2E_CHECK_PIXEL(c, p, p, want[0], want[1], want[2], want[3])
                << "texture bias " << b.texture << " shader bias " << b.other;
        }
    }
    gl.DeleteTextures(1, &tex);
    gl.UseProgram(0);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// lambda' = lambda_base + clamp(texture bias + shader bias, -max, +max), max being
// GL_MAX_TEXTURE_LOD_BIAS. In the vertex stage textureLod's level of detail is lambda_base and
// the texture's bias still counts; in the fragment stage texture()'s bias argument joins the
// texture's before the sum is clamped (one texel per pixel: lambda_base 0).
E2E_CASE(lod_bias_sums_before_clamping_in_both_stages) {
    struct bias_case {
        bool vertex;
        float lod_or_bias, texture_bias;
    } cases[] = {
        {true, 16.0f, -15.748f}, {true, 1.0f, 1.2f},  {true, 3.0f, -0.6f},     {true, 20.0f, -20.0f},
        {true, -14.0f, 17.0f},   {true, 2.0f, 0.0f},  {false, 16.0f, -15.748f}, {false, 21.0f, -20.0f},
        {false, -19.0f, 20.0f},  {false, -0.7f, 2.0f}, {false, 9.0f, 9.0f},
    };
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33}) {
        e2e::context c({.kind = k, .width = 16, .height = 16});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLfloat max_bias = 0;
        gl.GetFloatv(GL_MAX_TEXTURE_LOD_BIAS, &max_bias);
        E2E_REQUIRE(max_bias >= 2.0f);
        const std::string head = k == e2e::kind::core33 ? "#version 330 core\n" : "#version 130\n";
        const GLuint in_vertex = c.program(
            (head + "in vec4 position;\nuniform sampler2D t;\nuniform float lod;\nout vec4 v_colour;\n"
                    "void main() { gl_Position = position; v_colour = textureLod(t, vec2(0.5), lod); }\n")
                .c_str(),
            nullptr, (head + "in vec4 v_colour;\nout vec4 frag;\nvoid main() { frag = v_colour; }\n").c_str(),
            [&](GLuint p) { gl.BindAttribLocation(p, 0, "position"); });
        const GLuint in_fragment = c.program(
            (head + "in vec4 position;\nout vec2 uv;\n"
                    "void main() { gl_Position = position; uv = position.xy * 0.5 + 0.5; }\n")
                .c_str(),
            nullptr,
            (head + "in vec2 uv;\nuniform sampler2D t;\nuniform float lod;\nout vec4 frag;\n"
                    "void main() { frag = texture(t, uv, lod); }\n")
                .c_str(),
            [&](GLuint p) { gl.BindAttribLocation(p, 0, "position"); });
        E2E_REQUIRE(in_vertex != 0 && in_fragment != 0);
        const GLuint tex = level_texture(gl);
        const viewport_quad quad(gl, 0);
        for (const bias_case &b : cases) {
            const GLuint prog = b.vertex ? in_vertex : in_fragment;
            gl.UseProgram(prog);
            gl.Uniform1i(gl.GetUniformLocation(prog, "t"), 0);
            gl.Uniform1f(gl.GetUniformLocation(prog, "lod"), b.lod_or_bias);
            gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, b.texture_bias);
            gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            const double base = b.vertex ? b.lod_or_bias : 0.0;
            const double bias = b.vertex ? b.texture_bias : double(b.texture_bias) + b.lod_or_bias;
            const uint8_t *want = kLevelColours[level_for(base + std::clamp(bias, -double(max_bias), double(max_bias)))];
            for (const int p : {3, 12}) {
                E2E_CHECK_PIXEL(c, p, p, want[0], want[1], want[2], want[3])
                    << e2e::kind_name(k) << (b.vertex ? " vertex textureLod " : " fragment bias ") << b.lod_or_bias
                    << ", texture bias " << b.texture_bias;
            }
        }
        gl.UseProgram(0);
        gl.DeleteTextures(1, &tex);
        gl.DeleteProgram(in_vertex);
        gl.DeleteProgram(in_fragment);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}
