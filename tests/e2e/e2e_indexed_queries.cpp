// The indexed state queries a program reads per unit or per binding point: the texture bound
// to each target of a unit, the vertex buffer bindings that glVertexAttribPointer and
// glVertexAttribDivisor set, and which error a query of a pname the context lacks records.
#include <string>

#include "e2e.h"

namespace {

// A value no query writes: a refused query leaves it in place.
constexpr GLint kUntouched = -12345;

// glGetIntegeri_v of (pname, index) is refused with the error and writes nothing.
void check_refused(const e2e::context &c, GLenum pname, GLuint index, GLenum error, const std::string &what) {
    GLint v = kUntouched;
    c.gl.GetIntegeri_v(pname, index, &v);
    E2E_CHECK_EQ(v, kUntouched) << what;
    E2E_CHECK_GL_ERROR(c, error);
}

}  // namespace

// glGetIntegeri_v(GL_TEXTURE_BINDING_*, unit) names the texture bound to that target of that
// unit, whichever unit is active; an index at GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS is
// GL_INVALID_VALUE. Contexts other than core do not offer the indexed form: GL_INVALID_ENUM.
E2E_CASE(indexed_texture_bindings_name_each_units_texture) {
    {
        e2e::context c({.kind = e2e::kind::core33, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLuint tex[4] = {};
        gl.GenTextures(4, tex);
        struct binding_case {
            GLenum pname, target;
            GLuint unit;
            GLuint texture;
        };
        const binding_case cases[] = {
            {GL_TEXTURE_BINDING_2D, GL_TEXTURE_2D, 3, tex[0]},
            {GL_TEXTURE_BINDING_CUBE_MAP, GL_TEXTURE_CUBE_MAP, 5, tex[1]},
            {GL_TEXTURE_BINDING_2D_ARRAY, GL_TEXTURE_2D_ARRAY, 5, tex[2]},
            {GL_TEXTURE_BINDING_3D, GL_TEXTURE_3D, 31, tex[3]},
        };
        for (const binding_case &b : cases) {
            gl.ActiveTexture(GL_TEXTURE0 + b.unit);
            gl.BindTexture(b.target, b.texture);
        }
        gl.ActiveTexture(GL_TEXTURE0);
        for (const binding_case &b : cases) {
            const std::string what = e2e::hex(b.pname) + " unit " + std::to_string(b.unit);
            GLint v = kUntouched;
            gl.GetIntegeri_v(b.pname, b.unit, &v);
            E2E_CHECK_EQ(v, static_cast<GLint>(b.texture)) << what;
            GLint64 v64 = kUntouched;
            gl.GetInteger64i_v(b.pname, b.unit, &v64);
            E2E_CHECK_EQ(v64, static_cast<GLint64>(b.texture)) << what;
            // Unit 0 binds nothing to these targets: name 0.
            v = kUntouched;
            gl.GetIntegeri_v(b.pname, 0, &v);
            E2E_CHECK_EQ(v, 0) << what;
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        GLint units = 0;
        gl.GetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
        E2E_REQUIRE(units > 0);
        check_refused(c, GL_TEXTURE_BINDING_2D, static_cast<GLuint>(units), GL_INVALID_VALUE, "core33");
        gl.DeleteTextures(4, tex);
    }
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        check_refused(c, GL_TEXTURE_BINDING_2D, 0, GL_INVALID_ENUM, e2e::kind_name(k));
    }
}

// glVertexAttribPointer binds attribute i's buffer to binding point i with the pointer as
// offset and the effective stride (the packed size when the stride is 0); glVertexAttribDivisor
// sets the binding's divisor. An index at GL_MAX_VERTEX_ATTRIBS is GL_INVALID_VALUE; OpenGL ES
// 3.0 has no vertex binding points: GL_INVALID_ENUM.
E2E_CASE(indexed_vertex_bindings_follow_the_attribute_pointers) {
    for (e2e::kind k : {e2e::kind::core33, e2e::kind::legacy30}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLuint vao = 0, buf = 0;
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        gl.GenBuffers(1, &buf);
        gl.BindBuffer(GL_ARRAY_BUFFER, buf);
        gl.BufferData(GL_ARRAY_BUFFER, 256, nullptr, GL_STATIC_DRAW);
        gl.VertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void *>(8));
        gl.VertexAttribPointer(5, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, reinterpret_cast<const void *>(64));
        gl.VertexAttribPointer(7, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        if (k == e2e::kind::core33) gl.VertexAttribDivisor(2, 3);
        struct binding_case {
            GLenum pname;
            GLuint index;
            GLint value;
        };
        const binding_case cases[] = {
            {GL_VERTEX_BINDING_STRIDE, 2, 20}, {GL_VERTEX_BINDING_OFFSET, 2, 8},
            {GL_VERTEX_BINDING_STRIDE, 5, 4},  {GL_VERTEX_BINDING_OFFSET, 5, 64},
            {GL_VERTEX_BINDING_STRIDE, 7, 12}, {GL_VERTEX_BINDING_OFFSET, 7, 0},
        };
        for (const binding_case &b : cases) {
            GLint v = kUntouched;
            gl.GetIntegeri_v(b.pname, b.index, &v);
            E2E_CHECK_EQ(v, b.value) << e2e::kind_name(k) << " " << e2e::hex(b.pname) << " " << b.index;
        }
        if (k == e2e::kind::core33) {
            GLint divisor = kUntouched, other = kUntouched;
            gl.GetIntegeri_v(GL_VERTEX_BINDING_DIVISOR, 2, &divisor);
            gl.GetIntegeri_v(GL_VERTEX_BINDING_DIVISOR, 5, &other);
            E2E_CHECK_EQ(divisor, 3);
            E2E_CHECK_EQ(other, 0);
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        GLint attribs = 0;
        gl.GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribs);
        E2E_REQUIRE(attribs > 0);
        check_refused(c, GL_VERTEX_BINDING_STRIDE, static_cast<GLuint>(attribs), GL_INVALID_VALUE, e2e::kind_name(k));
        gl.DeleteBuffers(1, &buf);
        gl.DeleteVertexArrays(1, &vao);
    }
    e2e::context c({.kind = e2e::kind::es30, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    for (GLenum pname : {GL_VERTEX_BINDING_STRIDE, GL_VERTEX_BINDING_OFFSET, GL_VERTEX_BINDING_DIVISOR})
        check_refused(c, pname, 0, GL_INVALID_ENUM, e2e::hex(pname));
}

// A pname of an extension the context does not offer is GL_INVALID_ENUM whatever the index:
// the image-unit bindings without GL_ARB_shader_image_load_store.
E2E_CASE(indexed_query_of_an_absent_extension_is_an_invalid_enum) {
    for (e2e::kind k : {e2e::kind::core33, e2e::kind::legacy30}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        if (e2e::has_extension(c.gl, "GL_ARB_shader_image_load_store")) continue;
        for (GLuint index : {0u, 1u, 1000u})
            check_refused(c, GL_IMAGE_BINDING_NAME, index, GL_INVALID_ENUM,
                          std::string(e2e::kind_name(k)) + " " + std::to_string(index));
    }
}
