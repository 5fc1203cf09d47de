// OpenGL ES 1.1 texture-coordinate generation through GL_OES_texture_cube_map: the combined
// coordinate GL_TEXTURE_GEN_STR_OES sets the mode of S, T and R together, and the generated
// coordinates pick the cube-map face.
#include <stdint.h>

#include <string>

#include "e2e.h"

namespace {

// OpenGL ES 1.1 lists its extensions only in glGetString(GL_EXTENSIONS).
bool es1_has_extension(const e2e::gl_api &gl, const char *name) {
    const char *all = reinterpret_cast<const char *>(gl.GetString(GL_EXTENSIONS));
    if (all == nullptr) return false;
    const std::string list = std::string(" ") + all + " ";
    return list.find(std::string(" ") + name + " ") != std::string::npos;
}

// One colour per cube face: +Y green, -Z red, every other face blue.
void make_cube(const e2e::gl_api &gl) {
    for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face) {
        uint8_t c[4] = {0, 0, 255, 255};
        if (face == GL_TEXTURE_CUBE_MAP_POSITIVE_Y) c[1] = 255, c[2] = 0;
        if (face == GL_TEXTURE_CUBE_MAP_NEGATIVE_Z) c[0] = 255, c[2] = 0;
        gl.TexImage2D(face, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, c);
    }
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

}  // namespace

// A full-window quad at eye depth -0.5 with the normal (0, 1, 0), identity matrices. At the
// centre the reflection of the eye vector u = (x, y, -0.5) / |.| about the normal is
// (ux, -uy, uz), which interpolates to (0, 0, -1/3): face -Z. The normal map gives the normal
// (0, 1, 0) itself: face +Y.
E2E_CASE(es11_texgen_str_sets_s_t_and_r) {
    e2e::context c({.kind = e2e::kind::es11, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(es1_has_extension(gl, "GL_OES_texture_cube_map"));
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_CUBE_MAP, tex);
    make_cube(gl);
    gl.Enable(GL_TEXTURE_CUBE_MAP);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.Enable(GL_TEXTURE_GEN_STR_OES);
    gl.Normal3f(0.0f, 1.0f, 0.0f);
    const GLfloat quad[] = {-1, -1, -0.5f, 1, -1, -0.5f, -1, 1, -0.5f, 1, 1, -0.5f};
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.VertexPointer(3, GL_FLOAT, 0, quad);
    // The initial mode of every coordinate is GL_REFLECTION_MAP.
    GLint mode = 0;
    gl.GetTexGeniv(GL_TEXTURE_GEN_STR_OES, GL_TEXTURE_GEN_MODE, &mode);
    E2E_CHECK_EQ(mode, GL_REFLECTION_MAP);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    E2E_CHECK_PIXEL(c, 8, 8, 255, 0, 0, 255);
    gl.TexGeni(GL_TEXTURE_GEN_STR_OES, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
    gl.GetTexGeniv(GL_TEXTURE_GEN_STR_OES, GL_TEXTURE_GEN_MODE, &mode);
    E2E_CHECK_EQ(mode, GL_NORMAL_MAP);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    E2E_CHECK_PIXEL(c, 8, 8, 0, 255, 0, 255);
    // The fixed-point form sets all three the same way.
    gl.TexGenxOES(GL_TEXTURE_GEN_STR_OES, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    E2E_CHECK_PIXEL(c, 8, 8, 255, 0, 0, 255);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.DeleteTextures(1, &tex);
}
