// The texture environment of units beyond the fixed-function ones: glTexEnv reaches every
// combined texture image unit, and the unit's LOD bias applies to what programs sample there.
#include <stddef.h>
#include <stdint.h>

#include "e2e.h"

namespace {

constexpr int WINDOW = 8;
constexpr GLuint HIGH_UNIT = 40;

// An 8x8 texture whose level 0 is red and level 1 green, sampled nearest from nearest level.
GLuint two_level_texture(const e2e::gl_api &gl) {
    uint8_t red[WINDOW * WINDOW * 4], green[WINDOW / 2 * WINDOW / 2 * 4];
    for (size_t i = 0; i < sizeof red; i += 4) red[i] = 255, red[i + 1] = 0, red[i + 2] = 0, red[i + 3] = 255;
    for (size_t i = 0; i < sizeof green; i += 4) green[i] = 0, green[i + 1] = 255, green[i + 2] = 0, green[i + 3] = 255;
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, WINDOW, WINDOW, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
    gl.TexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, WINDOW / 2, WINDOW / 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return tex;
}

}  // namespace

E2E_CASE(texture_env_reaches_units_beyond_the_fixed_function_ones) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = WINDOW, .height = WINDOW});
    if (!c.ok()) return;
    const e2e::gl_api &gl = c.gl;
    gl.ActiveTexture(GL_TEXTURE0 + HIGH_UNIT);
    gl.TexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 1.5f);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    GLfloat bias = 0.0f;
    GLint mode = 0;
    gl.GetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &bias);
    gl.GetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    E2E_CHECK_EQ(bias, 1.5f);
    E2E_CHECK_EQ(mode, GL_ADD);
    // Point-sprite coordinate replacement stays limited to the coordinate units.
    gl.TexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    // Another unit keeps its own defaults.
    gl.ActiveTexture(GL_TEXTURE0 + HIGH_UNIT + 1);
    gl.GetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &bias);
    E2E_CHECK_EQ(bias, 0.0f);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

E2E_CASE(texture_env_lod_bias_of_a_high_unit_applies_to_program_sampling) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = WINDOW, .height = WINDOW});
    if (!c.ok()) return;
    const e2e::gl_api &gl = c.gl;
    const GLuint prog = c.program("#version 130\nvoid main() { gl_Position = gl_Vertex; }\n",
                                  "#version 130\nuniform sampler2D t;\n"
                                  "void main() { gl_FragColor = texture(t, gl_FragCoord.xy / 8.0); }\n");
    if (prog == 0) return;
    gl.ActiveTexture(GL_TEXTURE0 + HIGH_UNIT);
    two_level_texture(gl);
    gl.UseProgram(prog);
    gl.Uniform1i(gl.GetUniformLocation(prog, "t"), static_cast<GLint>(HIGH_UNIT));
    const float white[4] = {1, 1, 1, 1};
    c.fill_rect(-1, -1, 1, 1, white);
    E2E_CHECK_PIXEL(c, 3, 3, 255, 0, 0, 255);  // one texel a pixel: level 0
    gl.TexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 1.0f);
    c.fill_rect(-1, -1, 1, 1, white);
    E2E_CHECK_PIXEL(c, 3, 3, 0, 255, 0, 255);  // biased one level down
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
