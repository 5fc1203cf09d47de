// Program interfaces and vertex input beyond the basic draw: debug output (messages, the
// callback and the log, groups, object labels), integer and double vertex attributes, GLSL ES
// 1.00 shaders on ES 3.0, program binaries, the invalidate commands, separate program pipelines
// and shader subroutines where the context offers them.
#include <string.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr int SIDE = 16;

bool has_extension(const e2e::gl_api &gl, const char *name) {
    GLint n = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const char *e = reinterpret_cast<const char *>(gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e != nullptr && strcmp(e, name) == 0) return true;
    }
    return false;
}

// One full-viewport quad from a buffer, its corners in the attribute at location 0.
struct quad_vertices {
    const e2e::gl_api &gl;
    GLuint vao = 0, vbo = 0;
    explicit quad_vertices(const e2e::gl_api &g) : gl(g) {
        const float quad[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        gl.GenBuffers(1, &vbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        gl.EnableVertexAttribArray(0);
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    ~quad_vertices() {
        gl.DeleteBuffers(1, &vbo);
        gl.DeleteVertexArrays(1, &vao);
    }
    void draw() const { gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4); }
};

// ---- debug output -------------------------------------------------------------------------

struct debug_message {
    GLenum source, type;
    GLuint id;
    GLenum severity;
    std::string text;
};

void GLAPIENTRY collect_message(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                const GLchar *message, const void *user) {
    auto *out = static_cast<std::vector<debug_message> *>(const_cast<void *>(user));
    // The length counts the characters without the terminating zero.
    out->push_back({source, type, id, severity, std::string(message, static_cast<size_t>(length))});
}

}  // namespace

// The callback receives application messages with their fields as given, API errors as
// high-severity errors (glGetError still reports them), and group pushes and pops; control
// switches a kind of message off; groups keep their depth and refuse to pop the default one.
E2E_CASE(debug_output_callback_control_and_groups) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33}) {
        e2e::context c({.kind = k, .width = SIDE, .height = SIDE, .debug = true});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        E2E_REQUIRE(gl.DebugMessageCallback != nullptr);
        GLint flags = 0;
        gl.GetIntegerv(GL_CONTEXT_FLAGS, &flags);
        E2E_CHECK(flags & GL_CONTEXT_FLAG_DEBUG_BIT) << e2e::kind_name(k);
        E2E_CHECK(gl.IsEnabled(GL_DEBUG_OUTPUT)) << "a debug context starts with debug output on";
        std::vector<debug_message> got;
        gl.Enable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        gl.DebugMessageCallback(collect_message, &got);
        // Low-severity messages start disabled; enabling every severity lets them through.
        gl.DebugMessageInsert(GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_PERFORMANCE, 6, GL_DEBUG_SEVERITY_LOW, -1,
                              "not delivered");
        gl.DebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
        gl.DebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 42, GL_DEBUG_SEVERITY_NOTIFICATION,
                              -1, "frame start");
        gl.DebugMessageInsert(GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_PERFORMANCE, 7, GL_DEBUG_SEVERITY_LOW, 5,
                              "slow!ignored");
        E2E_REQUIRE(got.size() == 2u);
        E2E_CHECK(got[0].source == GL_DEBUG_SOURCE_APPLICATION && got[0].type == GL_DEBUG_TYPE_MARKER &&
                  got[0].id == 42u && got[0].severity == GL_DEBUG_SEVERITY_NOTIFICATION && got[0].text == "frame start");
        E2E_CHECK(got[1].source == GL_DEBUG_SOURCE_THIRD_PARTY && got[1].type == GL_DEBUG_TYPE_PERFORMANCE &&
                  got[1].id == 7u && got[1].severity == GL_DEBUG_SEVERITY_LOW && got[1].text == "slow!");
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);

        got.clear();
        gl.Enable(0xFFFFu);  // not a capability
        E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
        E2E_REQUIRE(got.size() == 1u);
        E2E_CHECK(got[0].source == GL_DEBUG_SOURCE_API && got[0].type == GL_DEBUG_TYPE_ERROR &&
                  got[0].severity == GL_DEBUG_SEVERITY_HIGH && !got[0].text.empty())
            << got[0].text;

        // Markers of the application off, other application messages still on.
        got.clear();
        gl.DebugMessageControl(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, GL_DONT_CARE, 0, nullptr, GL_FALSE);
        gl.DebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 1, GL_DEBUG_SEVERITY_HIGH, -1, "off");
        gl.DebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 2, GL_DEBUG_SEVERITY_HIGH, -1, "on");
        E2E_REQUIRE(got.size() == 1u);
        E2E_CHECK(got[0].id == 2u && got[0].text == "on");
        // Only the application and third-party sources may be inserted.
        gl.DebugMessageInsert(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_OTHER, 3, GL_DEBUG_SEVERITY_HIGH, -1, "api");
        E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);

        // A group: its push and pop are messages of their own, with the group's id and text.
        got.clear();
        GLint base_depth = -1, depth = -1;
        gl.GetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &base_depth);
        gl.PushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 9, -1, "shadow pass");
        gl.GetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &depth);
        E2E_CHECK_EQ(depth, base_depth + 1);
        // Inside the group the markers are on again: a group starts with its parent's control
        // state, and control changes inside it end with the pop.
        gl.DebugMessageControl(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, GL_DONT_CARE, 0, nullptr, GL_TRUE);
        gl.DebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 4, GL_DEBUG_SEVERITY_HIGH, -1, "in");
        gl.PopDebugGroup();
        gl.DebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 5, GL_DEBUG_SEVERITY_HIGH, -1, "out");
        gl.GetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &depth);
        E2E_CHECK_EQ(depth, base_depth);
        E2E_REQUIRE(got.size() == 3u);
        E2E_CHECK(got[0].type == GL_DEBUG_TYPE_PUSH_GROUP && got[0].id == 9u && got[0].text == "shadow pass" &&
                  got[0].source == GL_DEBUG_SOURCE_APPLICATION && got[0].severity == GL_DEBUG_SEVERITY_NOTIFICATION);
        E2E_CHECK(got[1].id == 4u && got[1].text == "in");
        E2E_CHECK(got[2].type == GL_DEBUG_TYPE_POP_GROUP && got[2].id == 9u && got[2].text == "shadow pass");
        got.clear();
        gl.PopDebugGroup();  // the default group stays
        E2E_CHECK_GL_ERROR(c, GL_STACK_UNDERFLOW);
        gl.DebugMessageCallback(nullptr, nullptr);
    }
}

// Without a callback the messages go to the log, oldest first; reading takes them out, and a
// buffer too small for the next message stops the read before it.
E2E_CASE(debug_output_message_log) {
    e2e::context c({.kind = e2e::kind::core33, .width = SIDE, .height = SIDE, .debug = true});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(gl.GetDebugMessageLog != nullptr);
    gl.DebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 11, GL_DEBUG_SEVERITY_MEDIUM, -1, "first");
    gl.DebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 12, GL_DEBUG_SEVERITY_HIGH, -1, "second");
    GLint logged = 0, next_length = 0;
    gl.GetIntegerv(GL_DEBUG_LOGGED_MESSAGES, &logged);
    gl.GetIntegerv(GL_DEBUG_NEXT_LOGGED_MESSAGE_LENGTH, &next_length);
    E2E_CHECK_EQ(logged, 2);
    E2E_CHECK_EQ(next_length, 6);  // "first" and its terminating zero

    // A buffer of 8 characters holds the first message, not the second as well.
    GLenum sources[2] = {}, types[2] = {}, severities[2] = {};
    GLuint ids[2] = {};
    GLsizei lengths[2] = {};
    char text[8] = {};
    GLuint n = gl.GetDebugMessageLog(2, sizeof text, sources, types, ids, severities, lengths, text);
    E2E_CHECK_EQ(n, 1u);
    E2E_CHECK_EQ(ids[0], 11u);
    E2E_CHECK_EQ(lengths[0], 6);
    E2E_CHECK(severities[0] == GL_DEBUG_SEVERITY_MEDIUM && sources[0] == GL_DEBUG_SOURCE_APPLICATION &&
              types[0] == GL_DEBUG_TYPE_OTHER);
    E2E_CHECK(strcmp(text, "first") == 0) << text;
    char rest[32] = {};
    n = gl.GetDebugMessageLog(2, sizeof rest, sources, types, ids, severities, lengths, rest);
    E2E_CHECK_EQ(n, 1u);
    E2E_CHECK_EQ(ids[0], 12u);
    E2E_CHECK(strcmp(rest, "second") == 0) << rest;
    gl.GetIntegerv(GL_DEBUG_LOGGED_MESSAGES, &logged);
    E2E_CHECK_EQ(logged, 0);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Labels of objects and of sync objects read back whole or cut to the buffer; a name that is no
// object of the kind is refused, and an empty label removes the label.
E2E_CASE(debug_output_object_labels) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33}) {
        e2e::context c({.kind = k, .width = SIDE, .height = SIDE});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        E2E_REQUIRE(gl.ObjectLabel != nullptr && gl.GetObjectLabel != nullptr);
        GLuint tex = 0, buf = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.GenBuffers(1, &buf);
        gl.BindBuffer(GL_ARRAY_BUFFER, buf);
        gl.ObjectLabel(GL_TEXTURE, tex, -1, "albedo map");
        gl.ObjectLabel(GL_BUFFER, buf, 4, "mesh vertices");
        char out[64] = {};
        GLsizei length = -1;
        gl.GetObjectLabel(GL_TEXTURE, tex, sizeof out, &length, out);
        E2E_CHECK_EQ(length, 10);
        E2E_CHECK(strcmp(out, "albedo map") == 0) << out;
        gl.GetObjectLabel(GL_BUFFER, buf, sizeof out, &length, out);
        E2E_CHECK_EQ(length, 4);
        E2E_CHECK(strcmp(out, "mesh") == 0) << out;
        // A buffer of 6 holds five characters and the zero.
        gl.GetObjectLabel(GL_TEXTURE, tex, 6, &length, out);
        E2E_CHECK_EQ(length, 5);
        E2E_CHECK(strcmp(out, "albed") == 0) << out;
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);

        gl.ObjectLabel(GL_TEXTURE, tex, 0, nullptr);
        gl.GetObjectLabel(GL_TEXTURE, tex, sizeof out, &length, out);
        E2E_CHECK_EQ(length, 0);
        gl.ObjectLabel(GL_TEXTURE, 9999, -1, "none");
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
        gl.ObjectLabel(GL_BUFFER, tex + buf + 100, -1, "none");
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
        gl.ObjectLabel(GL_TEXTURE_2D, tex, -1, "not an identifier");
        E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);

        if (gl.FenceSync != nullptr) {
            GLsync sync = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            gl.ObjectPtrLabel(sync, -1, "fence");
            gl.GetObjectPtrLabel(sync, sizeof out, &length, out);
            E2E_CHECK_EQ(length, 5);
            E2E_CHECK(strcmp(out, "fence") == 0) << out;
            gl.DeleteSync(sync);
        }
        gl.DeleteTextures(1, &tex);
        gl.DeleteBuffers(1, &buf);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// ---- vertex input -------------------------------------------------------------------------

// Integer attributes reach integer inputs with every bit kept (no float conversion): signed
// types into an ivec4, unsigned ones into a uvec4, from arrays and from the current value,
// written to an RGBA32I target (a uint's bits pass to the int output unchanged).
E2E_CASE(integer_vertex_attributes_keep_every_bit) {
    for (e2e::kind k : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = SIDE, .height = SIDE});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const std::string head = k == e2e::kind::es30 ? "#version 300 es\nprecision highp int;\n" : "#version 330 core\n";
        const std::string vs = head +
                               "layout(location = 0) in vec2 p;\nlayout(location = 1) in ivec4 s;\n"
                               "layout(location = 2) in uvec4 u;\nuniform int use_unsigned;\nflat out ivec4 o;\n"
                               "void main() { o = use_unsigned != 0 ? ivec4(u) : s; gl_Position = vec4(p, 0.0, 1.0); }\n";
        const std::string fs = head + "flat in ivec4 o;\nlayout(location = 0) out ivec4 c;\nvoid main() { c = o; }\n";
        const GLuint prog = c.program(vs.c_str(), fs.c_str());
        E2E_REQUIRE(prog != 0);
        GLuint rb = 0, fbo = 0;
        gl.GenRenderbuffers(1, &rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA32I, SIDE, SIDE);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        E2E_REQUIRE(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
        gl.UseProgram(prog);
        const GLint use_unsigned = gl.GetUniformLocation(prog, "use_unsigned");
        quad_vertices quad(gl);

        const int32_t ints[4] = {2147483647, -2147483647 - 1, 16777217, -3};
        const int16_t shorts[4] = {-32768, 32767, -1, 300};
        const int8_t bytes[4] = {-128, 127, 0, -1};
        const uint32_t uints[4] = {0x80000001u, 5u, 0xFFFFFFFFu, 16777219u};
        const uint16_t ushorts[4] = {65535, 0, 32768, 7};
        const uint8_t ubytes[4] = {255, 0, 128, 1};
        struct array_case {
            GLenum type;
            GLuint location;
            const void *data;
            size_t size;  // bytes of the four components
            int32_t expected[4];
        };
        const array_case cases[] = {
            {GL_INT, 1, ints, 16, {2147483647, -2147483647 - 1, 16777217, -3}},
            {GL_SHORT, 1, shorts, 8, {-32768, 32767, -1, 300}},
            {GL_BYTE, 1, bytes, 4, {-128, 127, 0, -1}},
            {GL_UNSIGNED_INT, 2, uints, 16, {-2147483647, 5, -1, 16777219}},
            {GL_UNSIGNED_SHORT, 2, ushorts, 8, {65535, 0, 32768, 7}},
            {GL_UNSIGNED_BYTE, 2, ubytes, 4, {255, 0, 128, 1}},
        };
        GLuint attrib_buffer = 0;
        gl.GenBuffers(1, &attrib_buffer);
        gl.BindBuffer(GL_ARRAY_BUFFER, attrib_buffer);
        for (const array_case &ac : cases) {
            // Each of the quad's four corners reads its own copy of the value.
            std::vector<uint8_t> data;
            const uint8_t *first = static_cast<const uint8_t *>(ac.data);
            for (int v = 0; v < 4; ++v) data.insert(data.end(), first, first + ac.size);
            gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size()), data.data(), GL_STATIC_DRAW);
            gl.DisableVertexAttribArray(1);
            gl.DisableVertexAttribArray(2);
            gl.EnableVertexAttribArray(ac.location);
            gl.VertexAttribIPointer(ac.location, 4, ac.type, static_cast<GLsizei>(ac.size), nullptr);
            gl.Uniform1i(use_unsigned, ac.location == 2);
            quad.draw();
            GLint px[4] = {};
            gl.ReadPixels(SIDE / 2, SIDE / 2, 1, 1, GL_RGBA_INTEGER, GL_INT, px);
            for (int i = 0; i < 4; ++i)
                E2E_CHECK_EQ(px[i], ac.expected[i]) << e2e::kind_name(k) << " type " << e2e::hex(ac.type);
        }
        // The current values, set with glVertexAttribI4i and glVertexAttribI4ui, while the
        // arrays are off.
        gl.DisableVertexAttribArray(1);
        gl.DisableVertexAttribArray(2);
        const int32_t cur[4] = {-2147483647 - 1, 123456789, 0, 2147483647};
        gl.VertexAttribI4i(1, cur[0], cur[1], cur[2], cur[3]);
        gl.VertexAttribI4ui(2, 4294967295u, 16777217u, 1u, 0u);
        const int32_t cur_u[4] = {-1, 16777217, 1, 0};
        for (int unsigned_input = 0; unsigned_input < 2; ++unsigned_input) {
            gl.Uniform1i(use_unsigned, unsigned_input);
            quad.draw();
            GLint px[4] = {};
            gl.ReadPixels(3, 3, 1, 1, GL_RGBA_INTEGER, GL_INT, px);
            for (int i = 0; i < 4; ++i)
                E2E_CHECK_EQ(px[i], unsigned_input ? cur_u[i] : cur[i]) << e2e::kind_name(k) << " current value";
        }
        GLint back[4] = {};
        gl.GetVertexAttribIiv(1, GL_CURRENT_VERTEX_ATTRIB, back);
        for (int i = 0; i < 4; ++i) E2E_CHECK_EQ(back[i], cur[i]);
        GLint is_integer = 0;
        gl.VertexAttribIPointer(1, 4, GL_SHORT, 0, nullptr);
        gl.GetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &is_integer);
        E2E_CHECK_EQ(is_integer, 1);
        gl.VertexAttribPointer(1, 4, GL_SHORT, GL_FALSE, 0, nullptr);
        gl.GetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &is_integer);
        E2E_CHECK_EQ(is_integer, 0);
        // A float type is no integer array type.
        gl.VertexAttribIPointer(1, 4, GL_FLOAT, 0, nullptr);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
        gl.DeleteBuffers(1, &attrib_buffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteRenderbuffers(1, &rb);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// Doubles given to a float attribute are converted to float; where the context offers 64-bit
// attributes, a dvec input keeps the double's precision (1e10 + 0.5 minus 1e10 is 0.5, which a
// float would round to 0).
E2E_CASE(double_vertex_attributes) {
    {
        e2e::context c({.kind = e2e::kind::legacy30, .width = SIDE, .height = SIDE});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const GLuint prog = c.program("#version 130\nin vec2 p;\nin vec4 v;\nout vec4 o;\n"
                                      "void main() { o = v; gl_Position = vec4(p, 0.0, 1.0); }\n",
                                      "#version 130\nin vec4 o;\nvoid main() { gl_FragColor = o; }\n");
        E2E_REQUIRE(prog != 0);
        gl.BindAttribLocation(prog, 0, "p");
        gl.BindAttribLocation(prog, 1, "v");
        gl.LinkProgram(prog);
        gl.UseProgram(prog);
        quad_vertices quad(gl);
        const double values[4][4] = {{0.25, 0.5, 1.0, 1.0}, {0.25, 0.5, 1.0, 1.0}, {0.25, 0.5, 1.0, 1.0}, {0.25, 0.5, 1.0, 1.0}};
        GLuint buf = 0;
        gl.GenBuffers(1, &buf);
        gl.BindBuffer(GL_ARRAY_BUFFER, buf);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof values, values, GL_STATIC_DRAW);
        gl.EnableVertexAttribArray(1);
        gl.VertexAttribPointer(1, 4, GL_DOUBLE, GL_FALSE, 0, nullptr);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        quad.draw();
        E2E_CHECK_PIXEL_NEAR(c, 8, 8, 64, 128, 255, 255, 1);
        gl.DeleteBuffers(1, &buf);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
    e2e::context c({.kind = e2e::kind::core33, .width = SIDE, .height = SIDE});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    if (!has_extension(gl, "GL_ARB_vertex_attrib_64bit")) {
        E2E_CHECK(gl.VertexAttribLPointer == nullptr) << "the entry point of an extension the context does not offer";
        return;
    }
    E2E_REQUIRE(gl.VertexAttribLPointer != nullptr);
    const GLuint prog = c.program("#version 330 core\n#extension GL_ARB_vertex_attrib_64bit : require\n"
                                  "#extension GL_ARB_gpu_shader_fp64 : require\n"
                                  "layout(location = 0) in vec2 p;\nlayout(location = 1) in dvec2 d;\nout float o;\n"
                                  "void main() { o = float(d.x - d.y); gl_Position = vec4(p, 0.0, 1.0); }\n",
                                  "#version 330 core\nin float o;\nout vec4 c;\nvoid main() { c = vec4(o, 0.0, 0.0, 1.0); }\n");
    E2E_REQUIRE(prog != 0);
    gl.UseProgram(prog);
    quad_vertices quad(gl);
    const double d[4][2] = {{1e10 + 0.5, 1e10}, {1e10 + 0.5, 1e10}, {1e10 + 0.5, 1e10}, {1e10 + 0.5, 1e10}};
    GLuint buf = 0;
    gl.GenBuffers(1, &buf);
    gl.BindBuffer(GL_ARRAY_BUFFER, buf);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof d, d, GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(1);
    gl.VertexAttribLPointer(1, 2, GL_DOUBLE, 0, nullptr);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    quad.draw();
    E2E_CHECK_PIXEL(c, 8, 8, 128, 0, 0, 255);
    gl.DeleteBuffers(1, &buf);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// ---- GLSL ES 1.00 -------------------------------------------------------------------------

// GLSL ES 1.00 shaders draw on ES 3.0 (attributes, varyings, gl_FragColor, texture2D); a 1.00
// shader does not link with a 3.00 one.
E2E_CASE(glsl_es_100_shaders_on_es30) {
    e2e::context c({.kind = e2e::kind::es30, .width = SIDE, .height = SIDE});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const char *vs100 = "#version 100\nattribute vec2 p;\nvarying vec2 uv;\n"
                        "void main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }\n";
    const char *fs100 = "#version 100\nprecision mediump float;\nvarying vec2 uv;\nuniform sampler2D t;\n"
                        "uniform vec4 tint;\nvoid main() { gl_FragColor = texture2D(t, uv) * tint; }\n";
    const GLuint prog = c.program(vs100, nullptr, fs100, [&](GLuint p) { gl.BindAttribLocation(p, 0, "p"); });
    E2E_REQUIRE(prog != 0);
    // A 2x1 texture: left half (200, 100, 40, 255), right half (20, 60, 240, 128), nearest.
    const uint8_t texels[8] = {200, 100, 40, 255, 20, 60, 240, 128};
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.UseProgram(prog);
    gl.Uniform1i(gl.GetUniformLocation(prog, "t"), 0);
    gl.Uniform4f(gl.GetUniformLocation(prog, "tint"), 1.0f, 0.5f, 1.0f, 1.0f);
    quad_vertices quad(gl);
    quad.draw();
    // 100 * 0.5 = 50; 60 * 0.5 = 30.
    E2E_CHECK_PIXEL(c, 2, 8, 200, 50, 40, 255);
    E2E_CHECK_PIXEL(c, 13, 8, 20, 30, 240, 128);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);

    const GLuint vs = c.shader(GL_VERTEX_SHADER, vs100);
    const GLuint fs300 = c.shader(GL_FRAGMENT_SHADER, "#version 300 es\nprecision mediump float;\nout vec4 c;\n"
                                                      "void main() { c = vec4(1.0); }\n");
    E2E_REQUIRE(vs != 0 && fs300 != 0);
    const GLuint mixed = gl.CreateProgram();
    gl.AttachShader(mixed, vs);
    gl.AttachShader(mixed, fs300);
    gl.LinkProgram(mixed);
    GLint linked = 1;
    gl.GetProgramiv(mixed, GL_LINK_STATUS, &linked);
    E2E_CHECK_EQ(linked, 0) << "GLSL ES 1.00 and 3.00 shaders in one program";
    gl.DeleteProgram(mixed);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs300);
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// ---- program binaries ---------------------------------------------------------------------

// A program saved with glGetProgramBinary and loaded into a new program object links and draws
// as the original, uniforms included; a binary of an unknown format or a damaged one fails to
// load (link status false, no GL error) where formats exist, and is GL_INVALID_ENUM where
// none do.
E2E_CASE(program_binaries_round_trip) {
    for (e2e::kind k : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = SIDE, .height = SIDE});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const bool es = k == e2e::kind::es30;
        const std::string head = es ? "#version 300 es\nprecision mediump float;\n" : "#version 330 core\n";
        const std::string vs = head + "layout(location = 0) in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
        const std::string fs = head + "uniform vec4 colour;\nout vec4 c;\nvoid main() { c = colour * 0.5; }\n";
        GLuint prog = c.program(vs.c_str(), fs.c_str());
        E2E_REQUIRE(prog != 0);
        GLint formats = -1;
        gl.GetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
        E2E_REQUIRE(formats >= 0);
        const GLuint copy = gl.CreateProgram();
        if (formats == 0) {
            const uint8_t junk[16] = {};
            gl.ProgramBinary(copy, 0x1234, junk, sizeof junk);
            E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
            gl.DeleteProgram(copy);
            continue;
        }
        std::vector<GLint> format_list(static_cast<size_t>(formats));
        gl.GetIntegerv(GL_PROGRAM_BINARY_FORMATS, format_list.data());
        GLint length = 0;
        gl.GetProgramiv(prog, GL_PROGRAM_BINARY_LENGTH, &length);
        E2E_REQUIRE(length > 0);
        std::vector<uint8_t> binary(static_cast<size_t>(length));
        GLsizei written = 0;
        GLenum format = 0;
        gl.GetProgramBinary(prog, length, &written, &format, binary.data());
        E2E_CHECK_EQ(written, length);
        E2E_CHECK(format == static_cast<GLenum>(format_list[0]));
        // A buffer one byte short is refused.
        gl.GetProgramBinary(prog, length - 1, &written, &format, binary.data());
        E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);

        gl.ProgramBinary(copy, format, binary.data(), static_cast<GLsizei>(binary.size()));
        GLint linked = 0;
        gl.GetProgramiv(copy, GL_LINK_STATUS, &linked);
        E2E_CHECK_EQ(linked, 1) << e2e::kind_name(k);
        gl.UseProgram(copy);
        gl.Uniform4f(gl.GetUniformLocation(copy, "colour"), 1.0f, 0.5f, 0.0f, 1.0f);
        quad_vertices quad(gl);
        quad.draw();
        E2E_CHECK_PIXEL_NEAR(c, 5, 5, 128, 64, 0, 128, 1);

        // Damaged bytes and a wrong length leave the program unlinked, with no GL error.
        std::vector<uint8_t> damaged = binary;
        for (size_t i = 0; i < damaged.size(); i += 3) damaged[i] = static_cast<uint8_t>(damaged[i] ^ 0x5A);
        const GLuint bad = gl.CreateProgram();
        gl.ProgramBinary(bad, format, damaged.data(), static_cast<GLsizei>(damaged.size()));
        gl.GetProgramiv(bad, GL_LINK_STATUS, &linked);
        E2E_CHECK_EQ(linked, 0) << "damaged binary";
        gl.ProgramBinary(bad, format, binary.data(), static_cast<GLsizei>(binary.size() / 2));
        gl.GetProgramiv(bad, GL_LINK_STATUS, &linked);
        E2E_CHECK_EQ(linked, 0) << "half a binary";
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        gl.ProgramBinary(bad, format + 0x777, binary.data(), static_cast<GLsizei>(binary.size()));
        E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
        gl.UseProgram(0);
        gl.DeleteProgram(bad);
        gl.DeleteProgram(copy);
    }
}

// ---- invalidation -------------------------------------------------------------------------

// The invalidate commands accept what GL allows (and change nothing visible that GL defines)
// and refuse the rest with the errors GL gives.
E2E_CASE(invalidate_commands_check_their_arguments) {
    {
        e2e::context c({.kind = e2e::kind::core33, .width = SIDE, .height = SIDE});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLuint buf = 0, tex = 0;
        gl.GenBuffers(1, &buf);
        gl.BindBuffer(GL_ARRAY_BUFFER, buf);
        gl.BufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
        gl.InvalidateBufferData(buf);
        gl.InvalidateBufferSubData(buf, 16, 48);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        gl.InvalidateBufferSubData(buf, 16, 49);  // past the end
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
        gl.InvalidateBufferSubData(buf, -1, 4);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
        gl.InvalidateBufferData(buf + 50);  // no buffer
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
        gl.MapBufferRange(GL_ARRAY_BUFFER, 0, 64, GL_MAP_WRITE_BIT);
        gl.InvalidateBufferData(buf);  // mapped
        E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
        gl.UnmapBuffer(GL_ARRAY_BUFFER);

        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.InvalidateTexImage(tex, 0);
        gl.InvalidateTexSubImage(tex, 0, 2, 2, 0, 4, 4, 1);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        gl.InvalidateTexImage(tex, -1);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
        gl.InvalidateTexSubImage(tex, 0, 6, 0, 0, 4, 4, 1);  // past the right edge
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
        gl.InvalidateTexImage(tex + 77, 0);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);

        // The window's framebuffer takes GL_COLOR, GL_DEPTH and GL_STENCIL; an object takes
        // its attachment points.
        const GLenum window_ok[3] = {GL_COLOR, GL_DEPTH, GL_STENCIL};
        gl.InvalidateFramebuffer(GL_FRAMEBUFFER, 3, window_ok);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        const GLenum window_bad[1] = {GL_COLOR_ATTACHMENT0};
        gl.InvalidateFramebuffer(GL_FRAMEBUFFER, 1, window_bad);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
        gl.InvalidateFramebuffer(GL_FRAMEBUFFER, -1, window_ok);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
        GLuint fbo = 0;
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        const GLenum fbo_ok[2] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_STENCIL_ATTACHMENT};
        gl.InvalidateSubFramebuffer(GL_FRAMEBUFFER, 2, fbo_ok, 0, 0, 4, 4);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        const GLenum fbo_bad[1] = {GL_COLOR};
        gl.InvalidateFramebuffer(GL_FRAMEBUFFER, 1, fbo_bad);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
        GLint max_attachments = 0;
        gl.GetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &max_attachments);
        const GLenum past_max[1] = {static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + max_attachments)};
        gl.InvalidateFramebuffer(GL_FRAMEBUFFER, 1, past_max);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
        gl.InvalidateFramebuffer(GL_TEXTURE_2D, 1, fbo_ok);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
        // Drawing after an invalidation works as before.
        gl.ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        E2E_CHECK_PIXEL(c, 3, 3, 0, 255, 0, 255);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteTextures(1, &tex);
        gl.DeleteBuffers(1, &buf);
    }
    e2e::context c({.kind = e2e::kind::es30, .width = SIDE, .height = SIDE});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLenum window_ok[2] = {GL_COLOR, GL_DEPTH};
    gl.InvalidateFramebuffer(GL_DRAW_FRAMEBUFFER, 2, window_ok);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    const GLenum window_bad[1] = {GL_DEPTH_ATTACHMENT};
    gl.InvalidateFramebuffer(GL_READ_FRAMEBUFFER, 1, window_bad);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
}

// ---- separate programs and pipelines ------------------------------------------------------

// Separable programs of one stage each, combined in a pipeline, draw with uniforms set through
// glProgramUniform; the active program takes glUniform; a pipeline missing a stage's program
// does not validate; a bound program overrides the pipeline.
E2E_CASE(separate_program_pipelines_draw) {
    for (e2e::kind k : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = SIDE, .height = SIDE});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const bool es = k == e2e::kind::es30;
        // ES 3.0 offers the pipeline functions through GL_EXT_separate_shader_objects.
        // The ES form of glCreateShaderProgramv takes the strings without the inner const.
        auto create = [&](GLenum type, const char *text) {
            const char *texts[1] = {text};
            return es ? gl.CreateShaderProgramvEXT(type, 1, texts) : gl.CreateShaderProgramv(type, 1, texts);
        };
        auto gen = es ? gl.GenProgramPipelinesEXT : gl.GenProgramPipelines;
        auto bind = es ? gl.BindProgramPipelineEXT : gl.BindProgramPipeline;
        auto stages = es ? gl.UseProgramStagesEXT : gl.UseProgramStages;
        auto uniform4f = es ? gl.ProgramUniform4fEXT : gl.ProgramUniform4f;
        auto validate = es ? gl.ValidateProgramPipelineEXT : gl.ValidateProgramPipeline;
        auto pipeline_iv = es ? gl.GetProgramPipelineivEXT : gl.GetProgramPipelineiv;
        auto active = es ? gl.ActiveShaderProgramEXT : gl.ActiveShaderProgram;
        auto del = es ? gl.DeleteProgramPipelinesEXT : gl.DeleteProgramPipelines;
        if (es && !has_extension(gl, "GL_EXT_separate_shader_objects")) continue;
        E2E_REQUIRE((es ? gl.CreateShaderProgramvEXT != nullptr : gl.CreateShaderProgramv != nullptr) && gen && bind && stages && uniform4f && validate && pipeline_iv && active && del);
        const std::string head = es ? "#version 300 es\n#extension GL_EXT_separate_shader_objects : enable\n"
                                      "precision mediump float;\n"
                                    : "#version 330 core\n#extension GL_ARB_separate_shader_objects : enable\n";
        const std::string vs = head + "layout(location = 0) in vec2 p;\nuniform vec4 offset;\n"
                                      "out vec4 v;\nvoid main() { v = offset; gl_Position = vec4(p, 0.0, 1.0); }\n";
        const std::string fs = head + "in vec4 v;\nuniform vec4 scale;\nout vec4 c;\nvoid main() { c = v * scale; }\n";
        const GLuint vprog = create(GL_VERTEX_SHADER, vs.c_str());
        const GLuint fprog = create(GL_FRAGMENT_SHADER, fs.c_str());
        E2E_REQUIRE(vprog != 0 && fprog != 0);
        GLint linked = 0, separable = 0;
        gl.GetProgramiv(vprog, GL_LINK_STATUS, &linked);
        gl.GetProgramiv(vprog, GL_PROGRAM_SEPARABLE, &separable);
        E2E_CHECK(linked == 1 && separable == 1) << e2e::kind_name(k);
        GLuint pipe = 0;
        gen(1, &pipe);
        bind(pipe);
        stages(pipe, GL_VERTEX_SHADER_BIT, vprog);
        GLint valid = 0;
        if (!es) {
            // Without a fragment program a desktop pipeline is valid (its fragments are undefined).
            validate(pipe);
            pipeline_iv(pipe, GL_VALIDATE_STATUS, &valid);
            E2E_CHECK_EQ(valid, 1) << "vertex stage only";
        }
        stages(pipe, GL_FRAGMENT_SHADER_BIT, fprog);
        validate(pipe);
        pipeline_iv(pipe, GL_VALIDATE_STATUS, &valid);
        E2E_CHECK_EQ(valid, 1);
        GLint vs_of_pipe = 0;
        pipeline_iv(pipe, GL_VERTEX_SHADER, &vs_of_pipe);
        E2E_CHECK_EQ(static_cast<GLuint>(vs_of_pipe), vprog);

        uniform4f(vprog, gl.GetUniformLocation(vprog, "offset"), 0.8f, 0.4f, 1.0f, 1.0f);
        // glUniform reaches the pipeline's active program.
        active(pipe, fprog);
        gl.Uniform4f(gl.GetUniformLocation(fprog, "scale"), 1.0f, 0.5f, 0.25f, 1.0f);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        quad_vertices quad(gl);
        quad.draw();
        // 0.8 -> 204; 0.4 * 0.5 = 0.2 -> 51; 1.0 * 0.25 -> 64.
        E2E_CHECK_PIXEL_NEAR(c, 8, 8, 204, 51, 64, 255, 1);
        // A program made current with glUseProgram wins over the bound pipeline.
        const std::string mono_vs = (es ? std::string("#version 300 es\n") : std::string("#version 330 core\n")) +
                                    "layout(location = 0) in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
        const std::string mono_fs = (es ? std::string("#version 300 es\nprecision mediump float;\n")
                                        : std::string("#version 330 core\n")) +
                                    "out vec4 c;\nvoid main() { c = vec4(0.0, 1.0, 0.0, 1.0); }\n";
        const GLuint mono = c.program(mono_vs.c_str(), mono_fs.c_str());
        E2E_REQUIRE(mono != 0);
        gl.UseProgram(mono);
        quad.draw();
        E2E_CHECK_PIXEL(c, 8, 8, 0, 255, 0, 255);
        gl.UseProgram(0);
        quad.draw();  // back to the pipeline
        E2E_CHECK_PIXEL_NEAR(c, 8, 8, 204, 51, 64, 255, 1);
        // A program that is not separable cannot be a pipeline stage.
        stages(pipe, GL_FRAGMENT_SHADER_BIT, mono);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
        bind(0);
        del(1, &pipe);
        gl.DeleteProgram(vprog);
        gl.DeleteProgram(fprog);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// ---- subroutines --------------------------------------------------------------------------

// Where the core context offers subroutines: the index and location queries, the choice made
// with glUniformSubroutinesuiv and read back, and the refused counts and indices.
E2E_CASE(shader_subroutines_choose_a_function) {
    e2e::context c({.kind = e2e::kind::core33, .width = SIDE, .height = SIDE});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    if (!has_extension(gl, "GL_ARB_shader_subroutine")) {
        E2E_CHECK(gl.UniformSubroutinesuiv == nullptr) << "the entry point of an extension the context does not offer";
        return;
    }
    const GLuint prog = c.program(
        "#version 330 core\nlayout(location = 0) in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n",
        "#version 330 core\n#extension GL_ARB_shader_subroutine : require\nout vec4 c;\n"
        "subroutine vec4 shade_fn(float k);\nsubroutine uniform shade_fn shade;\n"
        "subroutine(shade_fn) vec4 reddish(float k) { return vec4(k, 0.0, 0.0, 1.0); }\n"
        "subroutine(shade_fn) vec4 bluish(float k) { return vec4(0.0, 0.0, k, 1.0); }\n"
        "void main() { c = shade(0.6); }\n");
    E2E_REQUIRE(prog != 0);
    const GLuint red = gl.GetSubroutineIndex(prog, GL_FRAGMENT_SHADER, "reddish");
    const GLuint blue = gl.GetSubroutineIndex(prog, GL_FRAGMENT_SHADER, "bluish");
    E2E_CHECK(red != GL_INVALID_INDEX && blue != GL_INVALID_INDEX && red != blue);
    E2E_CHECK_EQ(gl.GetSubroutineIndex(prog, GL_FRAGMENT_SHADER, "missing"), GL_INVALID_INDEX);
    gl.GetError();  // whether a missing name also records an error is left open here
    const GLint loc = gl.GetSubroutineUniformLocation(prog, GL_FRAGMENT_SHADER, "shade");
    E2E_CHECK_EQ(loc, 0);
    GLint count = 0;
    gl.GetProgramStageiv(prog, GL_FRAGMENT_SHADER, GL_ACTIVE_SUBROUTINES, &count);
    E2E_CHECK_EQ(count, 2);
    gl.UseProgram(prog);
    quad_vertices quad(gl);
    gl.UniformSubroutinesuiv(GL_FRAGMENT_SHADER, 1, &blue);
    quad.draw();
    E2E_CHECK_PIXEL_NEAR(c, 8, 8, 0, 0, 153, 255, 1);
    GLuint chosen = 99;
    gl.GetUniformSubroutineuiv(GL_FRAGMENT_SHADER, loc, &chosen);
    E2E_CHECK_EQ(chosen, blue);
    gl.UniformSubroutinesuiv(GL_FRAGMENT_SHADER, 1, &red);
    quad.draw();
    E2E_CHECK_PIXEL_NEAR(c, 8, 8, 153, 0, 0, 255, 1);
    // A count other than the stage's active subroutine uniform locations is refused.
    const GLuint two[2] = {red, blue};
    gl.UniformSubroutinesuiv(GL_FRAGMENT_SHADER, 2, two);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
    const GLuint bad = 77;
    gl.UniformSubroutinesuiv(GL_FRAGMENT_SHADER, 1, &bad);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
