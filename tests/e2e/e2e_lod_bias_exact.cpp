// GL_TEXTURE_LOD_BIAS: the level of detail is the scale factor's plus the sum of the texture's
// bias, the texture unit's bias (compatibility) and the shader's bias argument (programs),
// checked through the mipmap level a nearest-mipmap texture shows.
#include <math.h>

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
    GLuint vao = 0, buf = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &buf);
    gl.BindBuffer(GL_ARRAY_BUFFER, buf);
    const float quad[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    const GLint at = gl.GetAttribLocation(prog, "position");
    gl.EnableVertexAttribArray(GLuint(at));
    gl.VertexAttribPointer(GLuint(at), 4, GL_FLOAT, GL_FALSE, 0, nullptr);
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
    gl.BindVertexArray(0);
    gl.DeleteBuffers(1, &buf);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteTextures(1, &tex);
    gl.UseProgram(0);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
