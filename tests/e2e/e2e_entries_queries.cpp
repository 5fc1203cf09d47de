// Entry points a program fetches by name and expects to act: the attached-object query of
// the ARB shader objects, the texture-parameter queries on a target and on a named texture
// (which pnames each context answers, and how), and the EXT direct-state storage forms,
// which the library refuses.
#include <string.h>

#include "e2e.h"

namespace {

// The program that takes these two shaders is never linked or drawn with, so they only supply one
// vertex and one fragment object to attach.
constexpr const char *VS = "void main() { gl_Position = gl_Vertex; }\n";
constexpr const char *FS = "void main() { gl_FragColor = vec4(1.0); }\n";

}  // namespace

E2E_CASE(get_attached_objects_lists_the_shaders) {
    e2e::context c({.kind = e2e::kind::legacy30});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    // The pointer is fetched by name and may come back null, so it is tested before the first call
    // through it.
    E2E_REQUIRE(gl.GetAttachedObjectsARB != nullptr);
    const GLuint vs = c.shader(GL_VERTEX_SHADER, VS), fs = c.shader(GL_FRAGMENT_SHADER, FS);
    const GLuint prog = gl.CreateProgram();
    // The order of these two calls matters: the checks below expect the vertex shader in slot 0
    // and the fragment shader in slot 1.
    gl.AttachShader(prog, vs);
    gl.AttachShader(prog, fs);

    GLhandleARB objects[4] = {0, 0, 0, 0};
    // No successful query can report -1, so a call that leaves count alone cannot pass for one
    // that found nothing.
    GLsizei count = -1;
    gl.GetAttachedObjectsARB(prog, 4, &count, objects);
    E2E_CHECK_EQ(count, 2);
    E2E_CHECK_EQ(objects[0], vs);
    E2E_CHECK_EQ(objects[1], fs);
    // Four slots were offered but only two shaders exist, so the slots past count must keep their
    // initial zero.
    E2E_CHECK_EQ(objects[2], 0u);
    // Fewer slots than shaders: the first ones in order of attachment; a null count is fine.
    GLhandleARB one[2] = {0, 0};
    // The array has one slot more than maxCount allows, so a write past the limit lands in one[1],
    // where the check below sees it.
    gl.GetAttachedObjectsARB(prog, 1, &count, one);
    E2E_CHECK_EQ(count, 1);
    E2E_CHECK_EQ(one[0], vs);
    E2E_CHECK_EQ(one[1], 0u);
    gl.GetAttachedObjectsARB(prog, 4, nullptr, objects);
    // GL keeps an error recorded until it is fetched, so this one check covers the three valid
    // queries above.
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);

    struct bad_case {
        const char *what;
        GLhandleARB object;
        GLsizei max_count;
        GLenum error;
    };
    // Each row breaks a single rule and keeps the other arguments valid, so the error can only
    // come from that rule. This case makes just three objects, so prog + 100 is taken as a name
    // that was never handed out.
    const bad_case bad[] = {
        {"negative maxCount", prog, -1, GL_INVALID_VALUE},
        {"no such object", prog + 100, 4, GL_INVALID_VALUE},
        {"a shader, not a program", vs, 4, GL_INVALID_OPERATION},
    };
    for (const bad_case &b : bad) {
        // The valid queries left 1 here. Resetting before each row lets the -1 check prove that
        // the refused call did not touch count.
        count = -1;
        gl.GetAttachedObjectsARB(b.object, b.max_count, &count, objects);
        E2E_CHECK_GL_ERROR(c, b.error) << b.what;
        E2E_CHECK_EQ(count, -1) << b.what;
    }
    // A shader deleted while attached is only flagged for deletion. Deleting the program first
    // detaches both, so the two calls below free them at once.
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
    // Two of these words do not fit a signed int and 0xFFFFFFFF has no exact 32-bit float, so
    // clamping to GLint or a detour through float would change them.
    const GLuint uborder[4] = {1u, 0xFFFFFFFFu, 0x80000000u, 42u};
    gl.TexParameterIuiv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, uborder);
    GLuint uiv[4] = {};
    gl.GetTexParameterIuiv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, uiv);
    for (int i = 0; i < 4; ++i) E2E_CHECK_EQ(uiv[i], uborder[i]) << "Iuiv border " << i;

    // Other parameters answer as glGetTexParameteriv does.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // 5 differs from the default maximum level of 1000, so reading it back shows that the value
    // set here was the one returned.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 5);
    GLint value = 0;
    gl.GetTexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    E2E_CHECK_EQ(value, GL_NEAREST);
    GLuint uvalue = 0;
    gl.GetTexParameterIuiv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &uvalue);
    E2E_CHECK_EQ(uvalue, 5u);
    GLuint swizzle[4] = {};
    // The swizzle was never set, so the default order of red, green, blue, alpha is expected. This
    // query writes four words, hence the array.
    gl.GetTexParameterIuiv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    E2E_CHECK_EQ(swizzle[0], static_cast<GLuint>(GL_RED));
    E2E_CHECK_EQ(swizzle[3], static_cast<GLuint>(GL_ALPHA));
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);

    // Errors write nothing.
    value = 1234;
    uvalue = 1234;
    // GL_TEXTURE_ENV_MODE is a real enum but belongs to the texture environment, not to a texture,
    // so the pname is refused while the target is valid.
    gl.GetTexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_ENV_MODE, &value);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
    gl.GetTexParameterIuiv(GL_TEXTURE_2D, GL_TEXTURE_ENV_MODE, &uvalue);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
    // Now the pname is valid and the target is not, which must give the same error.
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
    // glGenTextures only reserves a name; the first bind creates the texture and fixes its target.
    // Without it the named queries below would have no object to read.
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
    // The target was fixed by the first bind and still reads back although the texture is no
    // longer bound.
    gl.GetTextureParameterIiv(tex, GL_TEXTURE_TARGET, &target);
    E2E_CHECK_EQ(target, GL_TEXTURE_2D);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);

    GLint value = 99;
    GLuint uvalue = 99;
    // Only one name was generated, so tex + 50 names no texture. The named forms report that as
    // GL_INVALID_OPERATION; a wrong pname on an existing texture is GL_INVALID_ENUM.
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

// Each texture parameter answers only in the contexts whose GL version or extensions have
// it; elsewhere the query is GL_INVALID_ENUM and writes nothing. The priority, a [0, 1]
// value, reads through the integer query scaled onto the full integer range.
E2E_CASE(texture_parameter_queries_follow_the_context) {
    // All the answers in the table are zero or positive, so a negative marker cannot be mistaken
    // for one. The float query uses -3.0 in the same way.
    constexpr GLint untouched = -12345;
    struct row {
        e2e::kind kind;
        GLenum pname;
        // Unless this is GL_NO_ERROR, the two answers below are ignored and the markers are
        // expected instead.
        GLenum error;
        GLint value;    // when the query is accepted: the integer answer
        GLfloat fvalue; // and the float answer
    };
    // The case sets no parameter, so accepted rows expect the defaults. The default priority 1.0
    // reads as 1.0 * (2^31 - 1) = 2147483647 through the integer query, while enums and booleans
    // keep their plain number in both forms.
    const row rows[] = {
        {e2e::kind::legacy30, GL_TEXTURE_TARGET, GL_INVALID_ENUM, 0, 0.0f},
        {e2e::kind::legacy30, GL_TEXTURE_PRIORITY, GL_NO_ERROR, 2147483647, 1.0f},
        {e2e::kind::legacy30, GL_TEXTURE_RESIDENT, GL_NO_ERROR, GL_TRUE, GLfloat(GL_TRUE)},
        {e2e::kind::legacy30, GL_GENERATE_MIPMAP, GL_NO_ERROR, GL_FALSE, GLfloat(GL_FALSE)},
        {e2e::kind::legacy30, GL_DEPTH_TEXTURE_MODE, GL_NO_ERROR, GL_LUMINANCE, GLfloat(GL_LUMINANCE)},
        {e2e::kind::core33, GL_TEXTURE_TARGET, GL_NO_ERROR, GL_TEXTURE_2D, GLfloat(GL_TEXTURE_2D)},
        {e2e::kind::core33, GL_TEXTURE_PRIORITY, GL_INVALID_ENUM, 0, 1.0f},
        {e2e::kind::core33, GL_TEXTURE_RESIDENT, GL_INVALID_ENUM, 0, 0.0f},
        {e2e::kind::core33, GL_GENERATE_MIPMAP, GL_INVALID_ENUM, 0, 0.0f},
        {e2e::kind::core33, GL_DEPTH_TEXTURE_MODE, GL_INVALID_ENUM, 0, 0.0f},
        {e2e::kind::core33, GL_TEXTURE_LOD_BIAS, GL_NO_ERROR, 0, 0.0f},
        {e2e::kind::es30, GL_TEXTURE_LOD_BIAS, GL_INVALID_ENUM, 0, 0.0f},
        {e2e::kind::es30, GL_TEXTURE_BORDER_COLOR, GL_INVALID_ENUM, 0, 0.0f},
        {e2e::kind::es30, GL_GENERATE_MIPMAP, GL_INVALID_ENUM, 0, 0.0f},
        {e2e::kind::es30, GL_TEXTURE_BASE_LEVEL, GL_NO_ERROR, 0, 0.0f},
        {e2e::kind::es30, GL_TEXTURE_SWIZZLE_G, GL_NO_ERROR, GL_GREEN, GLfloat(GL_GREEN)},
        {e2e::kind::es11, GL_GENERATE_MIPMAP, GL_NO_ERROR, GL_FALSE, GLfloat(GL_FALSE)},
        {e2e::kind::es11, GL_TEXTURE_MIN_LOD, GL_INVALID_ENUM, 0, 0.0f},
        {e2e::kind::es11, GL_TEXTURE_BASE_LEVEL, GL_INVALID_ENUM, 0, 0.0f},
        {e2e::kind::es11, GL_TEXTURE_MAG_FILTER, GL_NO_ERROR, GL_LINEAR, GLfloat(GL_LINEAR)},
    };
    // Each kind gets a fresh context and runs only its own rows. A row whose kind is not in
    // all_kinds would be skipped without a failure.
    for (e2e::kind kind : e2e::all_kinds) {
        e2e::context c({.kind = kind});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        for (const row &r : rows) {
            if (r.kind != kind) continue;
            // Four slots leave room for the border colour, which writes four values if accepted;
            // only the first is checked.
            GLint value[4] = {untouched, untouched, untouched, untouched};
            gl.GetTexParameteriv(GL_TEXTURE_2D, r.pname, value);
            GLfloat f[4] = {-3.0f, -3.0f, -3.0f, -3.0f};
            gl.GetTexParameterfv(GL_TEXTURE_2D, r.pname, f);
            // Both queries have run by now, so this error may come from either one. The two marker
            // checks below show separately whether each of them wrote.
            const GLenum error = gl.GetError();
            E2E_CHECK_EQ(error, r.error) << e2e::kind_name(kind) << " pname 0x" << std::hex << r.pname;
            E2E_CHECK_EQ(value[0], r.error == GL_NO_ERROR ? r.value : untouched)
                << e2e::kind_name(kind) << " pname 0x" << std::hex << r.pname;
            E2E_CHECK_EQ(f[0], r.error == GL_NO_ERROR ? r.fvalue : -3.0f)
                << e2e::kind_name(kind) << " pname 0x" << std::hex << r.pname;
            // Drains whatever is still recorded, so a failing row cannot spill its error into the
            // next one.
            while (gl.GetError() != GL_NO_ERROR) {
            }
        }
        gl.DeleteTextures(1, &tex);
    }
}

// The float border colour follows the fragment clamp setting (the window's colour buffer is
// fixed-point, so GL_FIXED_ONLY clamps); the integer query always clamps, then scales onto
// [0, 2^31 - 1]. Integer state reads back exactly through both integer forms, also where a
// float would round it.
E2E_CASE(texture_border_colour_query_follows_the_fragment_clamp) {
    e2e::context c({.kind = e2e::kind::legacy30});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(e2e::has_extension(gl, "GL_ARB_texture_float") && gl.ClampColor != nullptr);
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    // One component lies above the range, one below, one inside and one on its edge. Clamping
    // changes only the first two: 2.0 to 1.0 and -1.0 to 0.0.
    const GLfloat border[4] = {2.0f, -1.0f, 0.5f, 1.0f};
    gl.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    const GLfloat clamped[4] = {1.0f, 0.0f, 0.5f, 1.0f};
    const struct {
        GLenum setting;
        const GLfloat *expected;
    } settings[] = {{GL_FALSE, border}, {GL_TRUE, clamped}, {GL_FIXED_ONLY, clamped}};
    // The border is set once, before the loop, so differing answers show that the clamp acts on
    // the read and leaves the stored colour intact.
    for (const auto &s : settings) {
        gl.ClampColor(GL_CLAMP_FRAGMENT_COLOR, s.setting);
        GLfloat fv[4] = {};
        gl.GetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, fv);
        for (int i = 0; i < 4; ++i) E2E_CHECK_EQ(fv[i], s.expected[i]) << "setting 0x" << std::hex << s.setting << " " << i;
        GLint iv[4] = {};
        gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, iv);
        // 0.5 * (2^31 - 1) truncated.
        const GLint expected_iv[4] = {2147483647, 0, 1073741823, 2147483647};
        for (int i = 0; i < 4; ++i) E2E_CHECK_EQ(iv[i], expected_iv[i]) << "iv " << i;
    }
    // 16777217 is 2^24 + 1, the first positive integer a 32-bit float cannot hold; a detour
    // through float would return 16777216.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 16777217);
    GLint level = 0;
    gl.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &level);
    E2E_CHECK_EQ(level, 16777217);
    GLuint ulevel = 0;
    gl.GetTexParameterIuiv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &ulevel);
    E2E_CHECK_EQ(ulevel, 16777217u);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.DeleteTextures(1, &tex);
}

// GL_EXT_direct_state_access is not offered: its storage forms refuse and change nothing.
E2E_CASE(ext_texture_storage_forms_refuse) {
    e2e::context c({.kind = e2e::kind::legacy30});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    // The functions must resolve even so: the refusal is a GL error raised by the call, not a null
    // pointer.
    E2E_REQUIRE(gl.TextureStorage1DEXT != nullptr && gl.TextureStorage2DEXT != nullptr &&
                gl.TextureStorage3DEXT != nullptr);
    GLuint tex[3] = {};
    gl.GenTextures(3, tex);
    // Binding creates each texture with the target its storage call names, and the queries by
    // target below rely on these bindings.
    gl.BindTexture(GL_TEXTURE_1D, tex[0]);
    gl.BindTexture(GL_TEXTURE_2D, tex[1]);
    gl.BindTexture(GL_TEXTURE_3D, tex[2]);
    // One level, a sized format and non-zero sizes would suit a storage call, so the error is not
    // due to the arguments.
    gl.TextureStorage1DEXT(tex[0], GL_TEXTURE_1D, 1, GL_RGBA8, 4);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    gl.TextureStorage2DEXT(tex[1], GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    gl.TextureStorage3DEXT(tex[2], GL_TEXTURE_3D, 1, GL_RGBA8, 4, 4, 4);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    const GLenum targets[3] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D};
    for (GLenum t : targets) {
        // Starting from -1 tells a query that wrote 0 from one that wrote nothing. No immutable
        // flag and a level 0 of width 0 mean that no storage was made.
        GLint immutable = -1, width = -1;
        gl.GetTexParameteriv(t, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        gl.GetTexLevelParameteriv(t, 0, GL_TEXTURE_WIDTH, &width);
        E2E_CHECK_EQ(immutable, GL_FALSE) << t;
        E2E_CHECK_EQ(width, 0) << t;
    }
    // The core storage call on the same texture still works.
    gl.TexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    // glTexStorage2D rejects a texture that is already immutable, so success here also shows that
    // the refused 2D call left tex[1] unchanged.
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.DeleteTextures(3, tex);
}
