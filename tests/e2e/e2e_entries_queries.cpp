// Entry points a program fetches by name and expects to act: the attached-object query of
// the ARB shader objects, the integer texture-parameter queries on a target and on a named
// texture, and the EXT direct-state storage forms, which the library refuses.
#include <string.h>

#include "e2e.h"

namespace {

constexpr const char *VS = "void main() { gl_Position = gl_Vertex; }\n";
constexpr const char *FS = "void main() { gl_FragColor = vec4(1.0); }\n";

}  // namespace

E2E_CASE(get_attached_objects_lists_the_shaders) {
    e2e::context c({.kind = e2e::kind::legacy30});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(gl.GetAttachedObjectsARB != nullptr);
    const GLuint vs = c.shader(GL_VERTEX_SHADER, VS), fs = c.shader(GL_FRAGMENT_SHADER, FS);
    const GLuint prog = gl.CreateProgram();
    gl.AttachShader(prog, vs);
    gl.AttachShader(prog, fs);

    GLhandleARB objects[4] = {0, 0, 0, 0};
    GLsizei count = -1;
    gl.GetAttachedObjectsARB(prog, 4, &count, objects);
    E2E_CHECK_EQ(count, 2);
    E2E_CHECK_EQ(objects[0], vs);
    E2E_CHECK_EQ(objects[1], fs);
    E2E_CHECK_EQ(objects[2], 0u);
    // Fewer slots than shaders: the first ones in order of attachment; a null count is fine.
    GLhandleARB one[2] = {0, 0};
    gl.GetAttachedObjectsARB(prog, 1, &count, one);
    E2E_CHECK_EQ(count, 1);
    E2E_CHECK_EQ(one[0], vs);
    E2E_CHECK_EQ(one[1], 0u);
    gl.GetAttachedObjectsARB(prog, 4, nullptr, objects);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);

    struct bad_case {
        const char *what;
        GLhandleARB object;
        GLsizei max_count;
        GLenum error;
    };
    const bad_case bad[] = {
        {"negative maxCount", prog, -1, GL_INVALID_VALUE},
        {"no such object", prog + 100, 4, GL_INVALID_VALUE},
        {"a shader, not a program", vs, 4, GL_INVALID_OPERATION},
    };
    for (const bad_case &b : bad) {
        count = -1;
        gl.GetAttachedObjectsARB(b.object, b.max_count, &count, objects);
        E2E_CHECK_GL_ERROR(c, b.error) << b.what;
        E2E_CHECK_EQ(count, -1) << b.what;
    }
    gl.DeleteProgram(prog);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
}

E2E_CASE(integer_texture_parameter_queries) {
    e2e::context c({.kind = e2e::kind::legacy30});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(gl.GetTexParameterIiv != nullptr && gl.GetTexParameterIuiv != nullptr);
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    // The integer border colour reads back as the words it was set with, in both forms.
    const GLint border[4] = {-5, 7, 300000, -1};
    gl.TexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    GLint iv[4] = {};
    gl.GetTexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, iv);
    for (int i = 0; i < 4; ++i) E2E_CHECK_EQ(iv[i], border[i]) << "Iiv border " << i;
    const GLuint uborder[4] = {1u, 0xFFFFFFFFu, 0x80000000u, 42u};
    gl.TexParameterIuiv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, uborder);
    GLuint uiv[4] = {};
    gl.GetTexParameterIuiv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, uiv);
    for (int i = 0; i < 4; ++i) E2E_CHECK_EQ(uiv[i], uborder[i]) << "Iuiv border " << i;

    // Other parameters answer as glGetTexParameteriv does.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 5);
    GLint value = 0;
    gl.GetTexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    E2E_CHECK_EQ(value, GL_NEAREST);
    GLuint uvalue = 0;
    gl.GetTexParameterIuiv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &uvalue);
    E2E_CHECK_EQ(uvalue, 5u);
    GLuint swizzle[4] = {};
    gl.GetTexParameterIuiv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    E2E_CHECK_EQ(swizzle[0], static_cast<GLuint>(GL_RED));
    E2E_CHECK_EQ(swizzle[3], static_cast<GLuint>(GL_ALPHA));
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);

    // Errors write nothing.
    value = 1234;
    uvalue = 1234;
    gl.GetTexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_ENV_MODE, &value);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
    gl.GetTexParameterIuiv(GL_TEXTURE_2D, GL_TEXTURE_ENV_MODE, &uvalue);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
    gl.GetTexParameterIiv(GL_TEXTURE_ENV, GL_TEXTURE_MIN_FILTER, &value);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
    E2E_CHECK_EQ(value, 1234);
    E2E_CHECK_EQ(uvalue, 1234u);
    gl.DeleteTextures(1, &tex);
}

E2E_CASE(integer_named_texture_parameter_queries) {
    e2e::context c({.kind = e2e::kind::core33});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(gl.GetTextureParameterIiv != nullptr && gl.GetTextureParameterIuiv != nullptr);
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    const GLint border[4] = {3, -3, 65536, 0};
    gl.TexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    gl.BindTexture(GL_TEXTURE_2D, 0);  // the named forms do not need the binding

    GLint iv[4] = {};
    gl.GetTextureParameterIiv(tex, GL_TEXTURE_BORDER_COLOR, iv);
    for (int i = 0; i < 4; ++i) E2E_CHECK_EQ(iv[i], border[i]) << "border " << i;
    GLuint wrap = 0;
    gl.GetTextureParameterIuiv(tex, GL_TEXTURE_WRAP_S, &wrap);
    E2E_CHECK_EQ(wrap, static_cast<GLuint>(GL_CLAMP_TO_EDGE));
    GLint target = 0;
    gl.GetTextureParameterIiv(tex, GL_TEXTURE_TARGET, &target);
    E2E_CHECK_EQ(target, GL_TEXTURE_2D);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);

    GLint value = 99;
    GLuint uvalue = 99;
    gl.GetTextureParameterIiv(tex + 50, GL_TEXTURE_WRAP_S, &value);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    gl.GetTextureParameterIuiv(tex + 50, GL_TEXTURE_WRAP_S, &uvalue);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    gl.GetTextureParameterIuiv(tex, GL_TEXTURE_ENV_MODE, &uvalue);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
    E2E_CHECK_EQ(value, 99);
    E2E_CHECK_EQ(uvalue, 99u);
    gl.DeleteTextures(1, &tex);
}

// GL_EXT_direct_state_access is not offered: its storage forms refuse and change nothing.
E2E_CASE(ext_texture_storage_forms_refuse) {
    e2e::context c({.kind = e2e::kind::legacy30});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(gl.TextureStorage1DEXT != nullptr && gl.TextureStorage2DEXT != nullptr &&
                gl.TextureStorage3DEXT != nullptr);
    GLuint tex[3] = {};
    gl.GenTextures(3, tex);
    gl.BindTexture(GL_TEXTURE_1D, tex[0]);
    gl.BindTexture(GL_TEXTURE_2D, tex[1]);
    gl.BindTexture(GL_TEXTURE_3D, tex[2]);
    gl.TextureStorage1DEXT(tex[0], GL_TEXTURE_1D, 1, GL_RGBA8, 4);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    gl.TextureStorage2DEXT(tex[1], GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    gl.TextureStorage3DEXT(tex[2], GL_TEXTURE_3D, 1, GL_RGBA8, 4, 4, 4);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    const GLenum targets[3] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D};
    for (GLenum t : targets) {
        GLint immutable = -1, width = -1;
        gl.GetTexParameteriv(t, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        gl.GetTexLevelParameteriv(t, 0, GL_TEXTURE_WIDTH, &width);
        E2E_CHECK_EQ(immutable, GL_FALSE) << t;
        E2E_CHECK_EQ(width, 0) << t;
    }
    // The core storage call on the same texture still works.
    gl.TexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.DeleteTextures(3, tex);
}
