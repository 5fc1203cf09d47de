// Uniforms declared with initializers (GLSL 1.20 and later): the link gives them their
// initial values, which the shader reads and glGetUniform* returns, until glUniform* changes
// them; the same uniform initialized in two stages must agree.
#include <math.h>

#include <string>

#include "e2e.h"

namespace {

// The core flag describes shader syntax, not the context: the second entry of kLanguages is a
// legacy30 context whose version 130 shaders still use in and out.
struct language {
    e2e::kind kind;
    const char *version;  // the #version line
    bool core;            // in/out variables instead of attribute and gl_FragColor
};

constexpr language kLanguages[] = {
    {e2e::kind::legacy30, "#version 120\n", false},
    {e2e::kind::legacy30, "#version 130\n", true},
    {e2e::kind::core33, "#version 330\n", true},
};

// The use text is pasted straight after the vec4, so it must continue that expression, as " * u"
// does. It scales w along with x and y, so the perspective divide cancels any positive factor.
std::string vertex_shader(const language &l, const char *decl = "", const char *use = "") {
    // The version string leads because GLSL allows only comments and white space before #version.
    return std::string(l.version) + decl + (l.core ? "in" : "attribute") +
           " vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0)" + use + "; }\n";
}

std::string fragment_shader(const language &l, const char *decl, const char *color) {
    return std::string(l.version) + decl + "\n" + (l.core ? "out vec4 result;\n" : "") +
           "void main() { " + (l.core ? "result" : "gl_FragColor") + " = " + color + "; }\n";
}

// A full-viewport quad drawn with the program, position in attribute "position".
void draw_quad(e2e::context &c, GLuint program) {
    const e2e::gl_api &gl = c.gl;
    // Corners in clip space, in fan order: triangles 0, 1, 2 and 0, 2, 3 cover the whole viewport.
    const float quad[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // A core profile context refuses to draw without a bound vertex array object, so one is made
    // for each call.
    GLuint vao = 0, vbo = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    const GLint loc = gl.GetAttribLocation(program, "position");
    E2E_CHECK(loc >= 0);
    // A location of -1 would become a huge index when cast, so the draw is skipped while the
    // deletions below still run.
    if (loc >= 0) {
        gl.EnableVertexAttribArray(static_cast<GLuint>(loc));
        // The null pointer is offset 0 into vbo, which must still be bound to GL_ARRAY_BUFFER
        // here.
        gl.VertexAttribPointer(static_cast<GLuint>(loc), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.UseProgram(program);
        // The expected colours in these tests all have some red, so blue left by a missed draw
        // cannot pass for one.
        gl.ClearColor(0, 0, 1, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
    gl.BindVertexArray(0);
    gl.DeleteBuffers(1, &vbo);
    gl.DeleteVertexArrays(1, &vao);
}

// glGetUniformfv of the named uniform gives the values (to within the rounding of a decimal
// literal).
void check_uniform(const e2e::gl_api &gl, GLuint p, const char *name, std::initializer_list<float> expected,
                   const std::string &what) {
    const GLint loc = gl.GetUniformLocation(p, name);
    E2E_CHECK(loc >= 0) << what << " " << name;
    if (loc < 0) return;
    // Sixteen floats hold the largest single uniform, a mat4; expected must not be longer than
    // that.
    float got[16] = {};
    // The query converts int and bool uniforms to float, so 51 reads as 51.0 and true as 1.0. An
    // array name gives one element, and a matrix comes column by column.
    gl.GetUniformfv(p, loc, got);
    size_t i = 0;
    for (float e : expected) {
        // The tolerance is absolute up to 1 and relative above it: 1e-6 for 0.1, about 1.5e-4 for
        // 153.
        E2E_CHECK(fabsf(got[i] - e) <= 1e-6f * fmaxf(1.0f, fabsf(e)))
            << what << " " << name << " component " << i << ": " << got[i] << " vs " << e;
        i++;
    }
}

}  // namespace

// Each initializer reaches the shader and the uniform queries.
E2E_CASE(uniform_initializers_read_in_shader_and_queries) {
    struct read {
        const char *name;
        std::initializer_list<float> values;
    };
    struct init_case {
        const char *decl;
        const char *color;
        // Window bytes, each channel times 255 and rounded: 0.25 gives 63.75, so 64. The pixel
        // check allows 1 either way.
        uint8_t expected[4];
        std::initializer_list<read> reads;
    };
    const init_case cases[] = {
        {"uniform float u = 0.5;", "vec4(u, 0.0, 0.0, 1.0)", {128, 0, 0, 255}, {{"u", {0.5f}}}},
        {"uniform vec2 u = vec2(0.25, 0.75);", "vec4(u, 0.0, 1.0)", {64, 191, 0, 255}, {{"u", {0.25f, 0.75f}}}},
        {"uniform float u[3] = float[3](0.1, 0.2, 0.3);", "vec4(u[0], u[1], u[2], 1.0)", {26, 51, 77, 255},
         {{"u", {0.1f}}, {"u[1]", {0.2f}}, {"u[2]", {0.3f}}}},
        // The weights of a five-tap Gaussian blur, summed as its two passes would: 0.227027 +
        // 2 (0.1945946 + 0.1216216 + 0.054054 + 0.016216) = 1.0.
        {"uniform float weight[5] = float[](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);",
         "vec4(weight[0] + 2.0 * (weight[1] + weight[2] + weight[3] + weight[4]), weight[1], weight[4] * 10.0, 1.0)",
         {255, 50, 41, 255},
         {{"weight[0]", {0.227027f}},
          {"weight[1]", {0.1945946f}},
          {"weight[2]", {0.1216216f}},
          {"weight[3]", {0.054054f}},
          {"weight[4]", {0.016216f}}}},
        {"uniform mat2 u = mat2(0.2, 0.4, 0.6, 0.8);", "vec4(u[0], u[1])", {51, 102, 153, 204},
         {{"u", {0.2f, 0.4f, 0.6f, 0.8f}}}},
        {"uniform int u = 51; uniform ivec2 v = ivec2(102, 153);", "vec4(float(u), vec2(v), 255.0) / 255.0",
         {51, 102, 153, 255}, {{"u", {51.0f}}, {"v", {102.0f, 153.0f}}}},
        {"uniform bool u = true; uniform bool v = false;", "vec4(u ? 1.0 : 0.0, v ? 1.0 : 0.0, 0.0, 1.0)",
         {255, 0, 0, 255}, {{"u", {1.0f}}, {"v", {0.0f}}}},
        {"struct S { float a; vec2 b; };\nuniform S u = S(0.5, vec2(0.25, 1.0));", "vec4(u.a, u.b, 1.0)",
         {128, 64, 255, 255}, {{"u.a", {0.5f}}, {"u.b", {0.25f, 1.0f}}}},
        // A uniform without initializer beside one with it starts at zero.
        {"uniform float u = 0.75; uniform float z;", "vec4(u, z, 0.0, 1.0)", {191, 0, 0, 255},
         {{"u", {0.75f}}, {"z", {0.0f}}}},
    };
    for (const language &l : kLanguages) {
        e2e::context c({.kind = l.kind, .width = 4, .height = 4});
        E2E_CHECK(c.ok()) << e2e::kind_name(l.kind);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        for (const init_case &u : cases) {
            const std::string what = std::string(l.version) + u.decl;
            const std::string vs = vertex_shader(l), fs = fragment_shader(l, u.decl, u.color);
            const GLuint p = c.program(vs.c_str(), fs.c_str());
            E2E_CHECK(p != 0) << what;
            if (p == 0) continue;
            // Queried before the program is ever used or drawn with, so the values can only come
            // from the link.
            for (const read &r : u.reads) check_uniform(gl, p, r.name, r.values, what);
            draw_quad(c, p);
            E2E_CHECK_PIXEL_NEAR(c, 1, 1, u.expected[0], u.expected[1], u.expected[2], u.expected[3], 1) << what;
            // The draw left p current, so GL only marks it for deletion until another program
            // replaces it.
            gl.DeleteProgram(p);
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(l.kind);
    }
}

// glUniform* replaces the initial value; linking the program again restores it. The same
// uniform initialized in both stages links when the values agree and fails when they differ.
E2E_CASE(uniform_initializers_across_stages_and_relinks) {
    for (const language &l : kLanguages) {
        e2e::context c({.kind = l.kind, .width = 4, .height = 4});
        E2E_CHECK(c.ok()) << e2e::kind_name(l.kind);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        const char *const decl = "uniform float u = 0.25;\n";
        // With u at 0.25 the factor is 1. If the vertex stage saw 0 instead, every corner would
        // collapse to (0, 0, 0, 0) and the clear colour would remain.
        const std::string vs = vertex_shader(l, decl, " * (u * 4.0)");
        const std::string fs = fragment_shader(l, decl, "vec4(u, 0.0, 0.0, 1.0)");
        const GLuint p = c.program(vs.c_str(), fs.c_str());
        E2E_CHECK(p != 0) << l.version;
        if (p == 0) continue;
        draw_quad(c, p);
        E2E_CHECK_PIXEL_NEAR(c, 1, 1, 64, 0, 0, 255, 1) << l.version;
        // glUniform1f writes to the current program, so p has to be in use first.
        gl.UseProgram(p);
        gl.Uniform1f(gl.GetUniformLocation(p, "u"), 0.5f);
        check_uniform(gl, p, "u", {0.5f}, std::string(l.version) + " after glUniform1f");
        // A relink may move locations, so check_uniform and draw_quad look theirs up again. Had
        // 0.5 survived, the red byte would be about 128 instead of 64.
        gl.LinkProgram(p);
        check_uniform(gl, p, "u", {0.25f}, std::string(l.version) + " after the relink");
        draw_quad(c, p);
        E2E_CHECK_PIXEL_NEAR(c, 1, 1, 64, 0, 0, 255, 1) << l.version << " after the relink";
        gl.DeleteProgram(p);

        // Different initial values of one uniform.
        const std::string other = vertex_shader(l, "uniform float u = 0.5;\n", " * u");
        // Each shader is valid by itself; 0.5 and 0.25 only conflict once both are linked into q.
        const GLuint vs_shader = c.shader(GL_VERTEX_SHADER, other.c_str());
        const GLuint fs_shader = c.shader(GL_FRAGMENT_SHADER, fs.c_str());
        const GLuint q = gl.CreateProgram();
        gl.AttachShader(q, vs_shader);
        gl.AttachShader(q, fs_shader);
        gl.LinkProgram(q);
        // Starts at 1 so that a query that writes nothing fails the check below.
        GLint linked = 1;
        gl.GetProgramiv(q, GL_LINK_STATUS, &linked);
        E2E_CHECK_EQ(linked, 0) << l.version << " initializers 0.5 and 0.25";
        gl.DeleteProgram(q);
        gl.DeleteShader(vs_shader);
        gl.DeleteShader(fs_shader);
        // A failed link is reported through GL_LINK_STATUS and raises no GL error, so none is
        // expected even here.
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(l.kind);
    }
}
