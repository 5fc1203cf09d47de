// Normalized integer vertex attributes at the ends of their range, read back exactly through
// transform feedback on every context kind that captures: the most negative value of a signed
// type and the one above it convert to -1, the largest to 1 (the packed 2_10_10_10 types per
// component, alpha included); unsigned types give 0 and 1. The immediate signed forms convert
// by the same rule.
#include <math.h>
#include <string.h>

#include <limits>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

uint32_t pack_2_10_10_10(int32_t x, int32_t y, int32_t z, int32_t w) {
    return (static_cast<uint32_t>(x) & 0x3FFu) | (static_cast<uint32_t>(y) & 0x3FFu) << 10 |
           (static_cast<uint32_t>(z) & 0x3FFu) << 20 | (static_cast<uint32_t>(w) & 3u) << 30;
}

// Three vertices of four components each and the vec4 each must read.
struct format_case {
    const char *name;
    GLenum type;
    bool packed;
    std::vector<uint8_t> data;  // three vertices, tightly packed
    float want[3];  // every component of vertex i
};

template <typename T>
std::vector<uint8_t> vertices(T a, T b, T c) {
    const T v[12] = {a, a, a, a, b, b, b, b, c, c, c, c};
    std::vector<uint8_t> out(sizeof v);
    memcpy(out.data(), v, sizeof v);
    return out;
}

std::vector<uint8_t> packed(uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t v[3] = {a, b, c};
    std::vector<uint8_t> out(sizeof v);
    memcpy(out.data(), v, sizeof v);
    return out;
}

std::vector<format_case> cases() {
    return {
        {"GL_BYTE", GL_BYTE, false, vertices<int8_t>(-128, -127, 127), {-1, -1, 1}},
        {"GL_SHORT", GL_SHORT, false, vertices<int16_t>(-32768, -32767, 32767), {-1, -1, 1}},
        {"GL_INT", GL_INT, false, vertices<int32_t>(INT32_MIN, INT32_MIN + 1, INT32_MAX), {-1, -1, 1}},
        {"GL_UNSIGNED_BYTE", GL_UNSIGNED_BYTE, false, vertices<uint8_t>(0, 0, 255), {0, 0, 1}},
        {"GL_UNSIGNED_SHORT", GL_UNSIGNED_SHORT, false, vertices<uint16_t>(0, 0, 65535), {0, 0, 1}},
        {"GL_UNSIGNED_INT", GL_UNSIGNED_INT, false, vertices<uint32_t>(0, 0, UINT32_MAX), {0, 0, 1}},
        {"GL_INT_2_10_10_10_REV", GL_INT_2_10_10_10_REV, true,
         packed(pack_2_10_10_10(-512, -512, -512, -2), pack_2_10_10_10(-511, -511, -511, -1),
                pack_2_10_10_10(511, 511, 511, 1)),
         {-1, -1, 1}},
        {"GL_UNSIGNED_INT_2_10_10_10_REV", GL_UNSIGNED_INT_2_10_10_10_REV, true,
         packed(0, 0, pack_2_10_10_10(1023, 1023, 1023, 3)), {0, 0, 1}},
    };
}

void run_extremes(e2e::kind kind) {
    e2e::context c({.kind = kind, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const bool es = kind == e2e::kind::es30;
    const bool packed_types = kind != e2e::kind::legacy30 || e2e::has_extension(gl, "GL_ARB_vertex_type_2_10_10_10_rev");
    const char *version = kind == e2e::kind::core33 ? "#version 330 core\n" : es ? "#version 300 es\n" : "#version 130\n";
    const std::string vs = std::string(version) +
                           "in vec4 value;\n"
                           "out vec4 captured;\n"
                           "void main() { captured = value; gl_Position = vec4(0.0, 0.0, 0.0, 1.0); gl_PointSize = 1.0; }\n";
    const std::string fs = std::string(version) + (es ? "precision mediump float;\n" : "") +
                           "out vec4 frag;\n"
                           "void main() { frag = vec4(1.0); }\n";
    const GLuint prog = c.program(vs.c_str(), nullptr, fs.c_str(), [&](GLuint p) {
        gl.BindAttribLocation(p, 0, "value");
        const char *names[] = {"captured"};
        gl.TransformFeedbackVaryings(p, 1, names, GL_INTERLEAVED_ATTRIBS);
    });
    E2E_REQUIRE(prog != 0);
    GLuint vao = 0, buffers[2] = {};
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(2, buffers);
    gl.BindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffers[1]);
    gl.BufferData(GL_TRANSFORM_FEEDBACK_BUFFER, 3 * 16, nullptr, GL_STREAM_READ);
    gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers[1]);
    gl.UseProgram(prog);
    for (const format_case &t : cases()) {
        if (t.packed && !packed_types) continue;
        gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(t.data.size()), t.data.data(), GL_STATIC_DRAW);
        gl.VertexAttribPointer(0, 4, t.type, GL_TRUE, 0, nullptr);
        gl.EnableVertexAttribArray(0);
        gl.BeginTransformFeedback(GL_POINTS);
        gl.DrawArrays(GL_POINTS, 0, 3);
        gl.EndTransformFeedback();
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << t.name;
        const float *got = static_cast<const float *>(gl.MapBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 48, GL_MAP_READ_BIT));
        E2E_REQUIRE(got != nullptr);
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 4; ++k)
                E2E_CHECK_EQ(got[v * 4 + k], t.want[v]) << e2e::kind_name(kind) << " " << t.name << " vertex " << v
                                                       << " component " << k;
        gl.UnmapBuffer(GL_TRANSFORM_FEEDBACK_BUFFER);
    }
    gl.DeleteBuffers(2, buffers);
    gl.DeleteVertexArrays(1, &vao);
}

}  // namespace

E2E_CASE(normalized_extremes_core33) { run_extremes(e2e::kind::core33); }
E2E_CASE(normalized_extremes_es30) { run_extremes(e2e::kind::es30); }
E2E_CASE(normalized_extremes_compatibility) { run_extremes(e2e::kind::legacy30); }

namespace {

// The signed normalized rule, max(c / (2^(b-1) - 1), -1), in double precision.
double snorm(double c, int bits) {
    const double v = c / (ldexp(1.0, bits - 1) - 1.0);
    return v < -1.0 ? -1.0 : v;
}

// Within one step of the float nearest the rule (the scale is a rounded reciprocal); the
// ends and zero exactly.
bool near_rule(float got, double want) {
    if (want == 0.0 || want == 1.0 || want == -1.0) return double(got) == want;
    return fabs(double(got) - want) <= ldexp(fabs(want), -23);
}

// The six values of each signed type: 0, 1, -1, the largest, the smallest and the one above.
template <typename T>
void six(T out[6]) {
    const T lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
    const T v[6] = {0, 1, -1, hi, lo, static_cast<T>(lo + 1)};
    memcpy(out, v, sizeof v);
}

}  // namespace

// The immediate signed normalized forms (glVertexAttrib4N*, the packed glVertexAttribP4ui,
// and glColor, glNormal and the arrays glArrayElement passes on in the compatibility context)
// convert by the rule the array fetch uses: 0 reads 0, the smallest value and the one above it
// read -1. Read back as the current values.
E2E_CASE(normalized_immediate_forms) {
    for (const e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLbyte b[6];
        GLshort s[6];
        GLint i[6];
        six(b), six(s), six(i);
        using gl_t = const e2e::gl_api &;
        // Each form sets every component it takes to the value of its type; the 3.0
        // compatibility context also has glColor, glNormal and glArrayElement.
        const struct {
            const char *name;
            int bits;
            GLenum query;  // GL_CURRENT_VERTEX_ATTRIB of attribute 1, or the fixed-function value
            bool compatibility;
            void (*call)(gl_t, GLbyte, GLshort, GLint);
        } forms[] = {
            {"glVertexAttrib4Nbv", 8, GL_CURRENT_VERTEX_ATTRIB, false,
             [](gl_t g, GLbyte v, GLshort, GLint) {
                 const GLbyte q[4] = {v, v, v, v};
                 g.VertexAttrib4Nbv(1, q);
             }},
            {"glVertexAttrib4Nsv", 16, GL_CURRENT_VERTEX_ATTRIB, false,
             [](gl_t g, GLbyte, GLshort v, GLint) {
                 const GLshort q[4] = {v, v, v, v};
                 g.VertexAttrib4Nsv(1, q);
             }},
            {"glVertexAttrib4Niv", 32, GL_CURRENT_VERTEX_ATTRIB, false,
             [](gl_t g, GLbyte, GLshort, GLint v) {
                 const GLint q[4] = {v, v, v, v};
                 g.VertexAttrib4Niv(1, q);
             }},
            {"glArrayElement of normalized GL_BYTE", 8, GL_CURRENT_VERTEX_ATTRIB, true,
             [](gl_t g, GLbyte v, GLshort, GLint) {
                 const GLbyte q[4] = {v, v, v, v};
                 g.VertexAttribPointer(1, 4, GL_BYTE, GL_TRUE, 0, q);
                 g.EnableVertexAttribArray(1);
                 g.ArrayElement(0);
                 g.DisableVertexAttribArray(1);
             }},
            {"glArrayElement of normalized GL_SHORT", 16, GL_CURRENT_VERTEX_ATTRIB, true,
             [](gl_t g, GLbyte, GLshort v, GLint) {
                 const GLshort q[4] = {v, v, v, v};
                 g.VertexAttribPointer(1, 4, GL_SHORT, GL_TRUE, 0, q);
                 g.EnableVertexAttribArray(1);
                 g.ArrayElement(0);
                 g.DisableVertexAttribArray(1);
             }},
            {"glColor3b", 8, GL_CURRENT_COLOR, true, [](gl_t g, GLbyte v, GLshort, GLint) { g.Color3b(v, v, v); }},
            {"glColor3s", 16, GL_CURRENT_COLOR, true, [](gl_t g, GLbyte, GLshort v, GLint) { g.Color3s(v, v, v); }},
            {"glColor3i", 32, GL_CURRENT_COLOR, true, [](gl_t g, GLbyte, GLshort, GLint v) { g.Color3i(v, v, v); }},
            {"glNormal3b", 8, GL_CURRENT_NORMAL, true, [](gl_t g, GLbyte v, GLshort, GLint) { g.Normal3b(v, v, v); }},
            {"glNormal3s", 16, GL_CURRENT_NORMAL, true, [](gl_t g, GLbyte, GLshort v, GLint) { g.Normal3s(v, v, v); }},
            {"glNormal3i", 32, GL_CURRENT_NORMAL, true, [](gl_t g, GLbyte, GLshort, GLint v) { g.Normal3i(v, v, v); }},
        };
        for (const auto &f : forms) {
            if (f.compatibility && k != e2e::kind::legacy30) continue;
            for (int n = 0; n < 6; ++n) {
                const double value = f.bits == 8 ? b[n] : f.bits == 16 ? s[n] : i[n], want = snorm(value, f.bits);
                f.call(gl, b[n], s[n], i[n]);
                GLfloat got[4] = {};
                const bool generic = f.query == GL_CURRENT_VERTEX_ATTRIB;
                if (generic) gl.GetVertexAttribfv(1, GL_CURRENT_VERTEX_ATTRIB, got);
                else gl.GetFloatv(f.query, got);
                for (int comp = 0; comp < (generic ? 4 : 3); ++comp)
                    E2E_CHECK(near_rule(got[comp], want)) << e2e::kind_name(k) << " " << f.name << "(" << value
                                                          << ") component " << comp << " read " << got[comp]
                                                          << ", want " << want;
            }
        }
        // glVertexAttribP4ui of GL_INT_2_10_10_10_REV: the 10-bit values and a 2-bit alpha.
        const int32_t p10[6] = {0, 1, -1, 511, -512, -511}, p2[6] = {0, 1, -1, 1, -2, -1};
        const bool packed_types = k != e2e::kind::legacy30 || e2e::has_extension(gl, "GL_ARB_vertex_type_2_10_10_10_rev");
        for (int n = 0; packed_types && n < 6; ++n) {
            gl.VertexAttribP4ui(1, GL_INT_2_10_10_10_REV, GL_TRUE, pack_2_10_10_10(p10[n], p10[n], p10[n], p2[n]));
            GLfloat got[4] = {};
            gl.GetVertexAttribfv(1, GL_CURRENT_VERTEX_ATTRIB, got);
            for (int comp = 0; comp < 4; ++comp) {
                const double want = comp < 3 ? snorm(p10[n], 10) : snorm(p2[n], 2);
                E2E_CHECK(near_rule(got[comp], want)) << e2e::kind_name(k) << " glVertexAttribP4ui(" << p10[n] << ", "
                                                      << p2[n] << ") component " << comp << " read " << got[comp]
                                                      << ", want " << want;
            }
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}
