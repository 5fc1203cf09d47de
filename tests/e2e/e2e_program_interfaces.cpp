// Programs and vertex input beyond drawing: debug output (messages, the log, the callback,
// message control, groups, object labels), integer vertex attributes, GLSL ES 1.00 shaders,
// program binaries, buffer and texture invalidation, and separate program pipelines.
#include <stdint.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 8;

struct debug_message {
    GLenum source, type, severity;
    GLuint id;
    std::string text;
};

struct debug_sink {
    std::vector<debug_message> messages;
};

void GLAPIENTRY on_debug_message(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                 const GLchar *message, const void *user) {
    auto *sink = static_cast<debug_sink *>(const_cast<void *>(user));
    sink->messages.push_back({source, type, severity, id, std::string(message, size_t(length > 0 ? length : 0))});
}

// Draws the current program (or pipeline) over the window from attribute 0.
void draw_quad(const e2e::gl_api &gl) {
    const e2e::window_quad quad(gl, 0);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

constexpr const char *kVertex = "#version 330 core\nlayout(location = 0) in vec2 p;\n"
                                "void main() { gl_Position = vec4(p, 0.0, 1.0); }\n";

}  // namespace

// On a debug context: an inserted message reaches the log (while no callback is set) or the
// callback with its source, type, id, severity and text; GL errors arrive as API errors;
// glDebugMessageControl filters; a debug group announces its push and pop, and its message
// control ends with it; the default group counts in the stack depth, and popping it is a stack
// underflow.
E2E_CASE(debug_output_messages_log_callback_and_groups) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = W, .debug = true});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLint flags = 0;
    gl.GetIntegerv(GL_CONTEXT_FLAGS, &flags);
    E2E_CHECK(flags & GL_CONTEXT_FLAG_DEBUG_BIT);
    E2E_CHECK(gl.IsEnabled(GL_DEBUG_OUTPUT));
    gl.Enable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    // Notifications (the group messages among them) delivered too.
    gl.DebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr, GL_TRUE);

    // The log.
    gl.DebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 7, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
                          "hello");
    GLint logged = 0;
    gl.GetIntegerv(GL_DEBUG_LOGGED_MESSAGES, &logged);
    E2E_CHECK_EQ(logged, 1);
    GLenum source = 0, type = 0, severity = 0;
    GLuint id = 0;
    GLsizei length = 0;
    char text[64] = {};
    E2E_CHECK_EQ(gl.GetDebugMessageLog(1, sizeof text, &source, &type, &id, &severity, &length, text), 1u);
    E2E_CHECK(source == GL_DEBUG_SOURCE_APPLICATION && type == GL_DEBUG_TYPE_MARKER && id == 7 &&
              severity == GL_DEBUG_SEVERITY_NOTIFICATION);
    E2E_CHECK_EQ(length, 6);  // with the terminating null
    E2E_CHECK_EQ(std::string(text), std::string("hello"));
    gl.GetIntegerv(GL_DEBUG_LOGGED_MESSAGES, &logged);
    E2E_CHECK_EQ(logged, 0);

    // The callback.
    debug_sink sink;
    gl.DebugMessageCallback(&on_debug_message, &sink);
    gl.DebugMessageInsert(GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_OTHER, 42, GL_DEBUG_SEVERITY_HIGH, 3, "abcdef");
    E2E_REQUIRE(sink.messages.size() == 1);
    E2E_CHECK(sink.messages[0].source == GL_DEBUG_SOURCE_THIRD_PARTY && sink.messages[0].type == GL_DEBUG_TYPE_OTHER &&
              sink.messages[0].id == 42 && sink.messages[0].severity == GL_DEBUG_SEVERITY_HIGH);
    E2E_CHECK_EQ(sink.messages[0].text, std::string("abc"));
    gl.GetIntegerv(GL_DEBUG_LOGGED_MESSAGES, &logged);
    E2E_CHECK_EQ(logged, 0);
    void *user = nullptr;
    gl.GetPointerv(GL_DEBUG_CALLBACK_USER_PARAM, &user);
    E2E_CHECK(user == &sink);

    // A GL error.
    sink.messages.clear();
    gl.Enable(0x1234);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
    E2E_REQUIRE(sink.messages.size() == 1);
    E2E_CHECK(sink.messages[0].source == GL_DEBUG_SOURCE_API && sink.messages[0].type == GL_DEBUG_TYPE_ERROR &&
              sink.messages[0].severity == GL_DEBUG_SEVERITY_HIGH);

    // Message control: the application's messages off, then on again for id 9 only.
    sink.messages.clear();
    gl.DebugMessageControl(GL_DEBUG_SOURCE_APPLICATION, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    gl.DebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 8, GL_DEBUG_SEVERITY_HIGH, -1, "off");
    const GLuint nine = 9;
    gl.DebugMessageControl(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, GL_DONT_CARE, 1, &nine, GL_TRUE);
    gl.DebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 9, GL_DEBUG_SEVERITY_HIGH, -1, "nine");
    gl.DebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 10, GL_DEBUG_SEVERITY_HIGH, -1, "ten");
    E2E_REQUIRE(sink.messages.size() == 1);
    E2E_CHECK_EQ(sink.messages[0].text, std::string("nine"));
    gl.DebugMessageControl(GL_DEBUG_SOURCE_APPLICATION, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);

    // Groups.
    sink.messages.clear();
    GLint depth = 0;
    gl.GetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &depth);
    E2E_CHECK_EQ(depth, 1);
    gl.PushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 3, -1, "group");
    gl.GetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &depth);
    E2E_CHECK_EQ(depth, 2);
    gl.DebugMessageControl(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    gl.DebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 11, GL_DEBUG_SEVERITY_HIGH, -1, "hidden");
    gl.PopDebugGroup();
    gl.DebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 12, GL_DEBUG_SEVERITY_HIGH, -1, "shown");
    E2E_REQUIRE(sink.messages.size() == 3);
    E2E_CHECK(sink.messages[0].type == GL_DEBUG_TYPE_PUSH_GROUP && sink.messages[0].id == 3 &&
              sink.messages[0].source == GL_DEBUG_SOURCE_APPLICATION &&
              sink.messages[0].severity == GL_DEBUG_SEVERITY_NOTIFICATION && sink.messages[0].text == "group");
    E2E_CHECK(sink.messages[1].type == GL_DEBUG_TYPE_POP_GROUP && sink.messages[1].id == 3 &&
              sink.messages[1].text == "group");
    E2E_CHECK_EQ(sink.messages[2].text, std::string("shown"));
    sink.messages.clear();
    gl.PopDebugGroup();
    E2E_CHECK_GL_ERROR(c, GL_STACK_UNDERFLOW);
    gl.DebugMessageCallback(nullptr, nullptr);
    gl.GetDebugMessageLog(16, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);  // empties the log
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Object labels: set, read back (with their length), removed with a null label; a name that
// is no object of the namespace is GL_INVALID_VALUE.
E2E_CASE(debug_object_labels) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLuint tex = 0, buf = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.GenBuffers(1, &buf);
    gl.BindBuffer(GL_ARRAY_BUFFER, buf);
    const GLuint prog = c.program(kVertex, "#version 330 core\nout vec4 c; void main() { c = vec4(1.0); }\n");
    const GLsync sync = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    const struct {
        GLenum identifier;
        GLuint name;
        const char *label;
    } rows[] = {{GL_TEXTURE, tex, "a texture"}, {GL_BUFFER, buf, "the buffer"}, {GL_PROGRAM, prog, "program 1"}};
    for (const auto &row : rows) {
        gl.ObjectLabel(row.identifier, row.name, -1, row.label);
        char back[32] = {};
        GLsizei length = -1;
        gl.GetObjectLabel(row.identifier, row.name, sizeof back, &length, back);
        E2E_CHECK_EQ(std::string(back), std::string(row.label));
        E2E_CHECK_EQ(length, GLsizei(strlen(row.label)));
        gl.ObjectLabel(row.identifier, row.name, 0, nullptr);
        gl.GetObjectLabel(row.identifier, row.name, sizeof back, &length, back);
        E2E_CHECK_EQ(length, 0) << row.label;
    }
    gl.ObjectPtrLabel(sync, 4, "fence label");
    char back[32] = {};
    GLsizei length = 0;
    gl.GetObjectPtrLabel(sync, sizeof back, &length, back);
    E2E_CHECK_EQ(std::string(back), std::string("fenc"));
    E2E_CHECK_EQ(length, 4);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.ObjectLabel(GL_TEXTURE, 987, -1, "none");
    E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
    gl.ObjectLabel(GL_BUFFER, tex == buf ? tex + 1000 : 987, -1, "none");
    E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
    gl.DeleteSync(sync);
    gl.DeleteProgram(prog);
    gl.DeleteBuffers(1, &buf);
    gl.DeleteTextures(1, &tex);
}

// Integer attributes given with glVertexAttribIPointer and glVertexAttribI4i reach ivec4 and
// uvec4 inputs as integers, beyond what a float of the same bits or a normalized value gives.
E2E_CASE(integer_vertex_attributes) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint prog = c.program(
        "#version 330 core\nlayout(location = 0) in vec2 p; layout(location = 1) in ivec4 i;\n"
        "layout(location = 2) in uvec4 u; flat out int ok;\n"
        "void main() { gl_Position = vec4(p, 0.0, 1.0);\n"
        "  ok = int(i == ivec4(-70000, 3, 32767, -1)) + 2 * int(u == uvec4(4000000000u, 65535u, 0u, 7u)); }\n",
        "#version 330 core\nflat in int ok; out vec4 c;\n"
        "void main() { c = vec4(float(ok & 1), float(ok >> 1), 0.0, 1.0); }\n");
    E2E_REQUIRE(prog != 0);
    gl.UseProgram(prog);
    GLuint vao = 0, bufs[3] = {};
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(3, bufs);
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    gl.BindBuffer(GL_ARRAY_BUFFER, bufs[0]);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(0);
    // Attribute 1 from an array of GL_INT, the same four values at every vertex.
    GLint ints[16];
    for (int v = 0; v < 4; ++v) ints[4 * v] = -70000, ints[4 * v + 1] = 3, ints[4 * v + 2] = 32767, ints[4 * v + 3] = -1;
    gl.BindBuffer(GL_ARRAY_BUFFER, bufs[1]);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof ints, ints, GL_STATIC_DRAW);
    gl.VertexAttribIPointer(1, 4, GL_INT, 0, nullptr);
    gl.EnableVertexAttribArray(1);
    // Attribute 2 first from the current value, then from an array of GL_UNSIGNED_INT.
    gl.VertexAttribI4ui(2, 4000000000u, 65535u, 0u, 7u);
    GLuint current[4] = {};
    gl.GetVertexAttribIuiv(2, GL_CURRENT_VERTEX_ATTRIB, current);
    E2E_CHECK(current[0] == 4000000000u && current[1] == 65535u && current[2] == 0 && current[3] == 7);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    E2E_CHECK_PIXEL(c, 3, 3, 255, 255, 0, 255) << "array and current value";
    GLuint uints[16];
    for (int v = 0; v < 4; ++v) uints[4 * v] = 4000000000u, uints[4 * v + 1] = 65535u, uints[4 * v + 2] = 0, uints[4 * v + 3] = 7;
    gl.BindBuffer(GL_ARRAY_BUFFER, bufs[2]);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof uints, uints, GL_STATIC_DRAW);
    gl.VertexAttribIPointer(2, 4, GL_UNSIGNED_INT, 0, nullptr);
    gl.EnableVertexAttribArray(2);
    GLint integer = 0;
    gl.GetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &integer);
    E2E_CHECK_EQ(integer, GL_TRUE);
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    E2E_CHECK_PIXEL(c, 3, 3, 255, 255, 0, 255) << "two arrays";
    gl.UseProgram(0);
    gl.DeleteProgram(prog);
    gl.DeleteBuffers(3, bufs);
    gl.DeleteVertexArrays(1, &vao);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// GLSL ES 1.00 shaders on the ES 3.0 context: attributes, varyings, gl_FragColor and the
// built-in texture2D, with a precision qualifier for the fragment stage's floats.
E2E_CASE(glsl_es_100_shaders_draw) {
    e2e::context c({.kind = e2e::kind::es30, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint prog = c.program(
        "#version 100\nattribute vec2 p; attribute vec4 colour; varying vec4 v;\n"
        "void main() { gl_Position = vec4(p, 0.0, 1.0); v = colour; }\n",
        nullptr,
        "#version 100\nprecision mediump float; varying vec4 v; uniform sampler2D t;\n"
        "void main() { gl_FragColor = v * texture2D(t, vec2(0.5)); }\n",
        [&](GLuint p) {
            gl.BindAttribLocation(p, 0, "p");
            gl.BindAttribLocation(p, 1, "colour");
        });
    E2E_REQUIRE(prog != 0);
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    const uint8_t texel[4] = {255, 255, 255, 255};
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.UseProgram(prog);
    gl.VertexAttrib4f(1, 0.2f, 0.4f, 0.6f, 1.0f);  // 51, 102, 153: exact
    draw_quad(gl);
    E2E_CHECK_PIXEL(c, 4, 4, 51, 102, 153, 255);
    gl.UseProgram(0);
    gl.DeleteProgram(prog);
    gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A program's binary, taken with glGetProgramBinary, links another program that draws the
// same; without binary formats glProgramBinary refuses every format.
E2E_CASE(program_binaries_round_trip) {
    for (e2e::kind k : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = W, .height = W});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const std::string kn = e2e::kind_name(k);
        const std::string head = k == e2e::kind::es30 ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
        const std::string vs = head + "layout(location = 0) in vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
        const std::string fs = head + "uniform vec4 u; out vec4 c; void main() { c = u * 0.5; }\n";
        const GLuint prog = c.program(vs.c_str(), fs.c_str());
        E2E_REQUIRE(prog != 0);
        GLint formats = 0;
        gl.GetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
        const GLuint copy = gl.CreateProgram();
        if (formats == 0) {
            const uint8_t junk[16] = {};
            gl.ProgramBinary(copy, 0x1234, junk, sizeof junk);
            E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM) << kn;
        } else {
            GLint size = 0;
            gl.GetProgramiv(prog, GL_PROGRAM_BINARY_LENGTH, &size);
            E2E_REQUIRE(size > 0);
            std::vector<uint8_t> binary(static_cast<size_t>(size));
            GLenum format = 0;
            GLsizei written = 0;
            gl.GetProgramBinary(prog, size, &written, &format, binary.data());
            E2E_CHECK_EQ(written, size) << kn;
            gl.ProgramBinary(copy, format, binary.data(), written);
            GLint linked = 0;
            gl.GetProgramiv(copy, GL_LINK_STATUS, &linked);
            E2E_CHECK_EQ(linked, GL_TRUE) << kn;
            gl.UseProgram(copy);
            gl.Uniform4f(gl.GetUniformLocation(copy, "u"), 0.4f, 0.8f, 1.2f, 2.0f);  // halved: 51, 102, 153, 255
            draw_quad(gl);
            gl.UseProgram(0);
            E2E_CHECK_PIXEL(c, 4, 4, 51, 102, 153, 255) << kn;
            // A damaged binary does not link (and is no error).
            binary.assign(binary.size(), 0);
            gl.ProgramBinary(copy, format, binary.data(), written);
            gl.GetProgramiv(copy, GL_LINK_STATUS, &linked);
            E2E_CHECK_EQ(linked, GL_FALSE) << kn;
        }
        gl.DeleteProgram(copy);
        gl.DeleteProgram(prog);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << kn;
    }
}

// glInvalidateBufferSubData and glInvalidateTexSubImage: ranges inside the object are taken,
// ranges past it are GL_INVALID_VALUE, a mapped buffer's range GL_INVALID_OPERATION.
E2E_CASE(invalidate_buffer_and_texture_ranges) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    if (gl.InvalidateBufferSubData == nullptr) return;
    GLuint buf = 0, tex = 0;
    gl.GenBuffers(1, &buf);
    gl.BindBuffer(GL_ARRAY_BUFFER, buf);
    gl.BufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const struct {
        const char *name;
        std::function<void()> call;
        GLenum error;
    } rows[] = {
        {"whole buffer", [&] { gl.InvalidateBufferData(buf); }, GL_NO_ERROR},
        {"buffer range", [&] { gl.InvalidateBufferSubData(buf, 16, 48); }, GL_NO_ERROR},
        {"buffer range past the end", [&] { gl.InvalidateBufferSubData(buf, 16, 49); }, GL_INVALID_VALUE},
        {"negative offset", [&] { gl.InvalidateBufferSubData(buf, -1, 4); }, GL_INVALID_VALUE},
        {"no buffer", [&] { gl.InvalidateBufferData(buf + 100); }, GL_INVALID_VALUE},
        {"texture level", [&] { gl.InvalidateTexImage(tex, 0); }, GL_NO_ERROR},
        {"texture region", [&] { gl.InvalidateTexSubImage(tex, 0, 2, 2, 0, 6, 6, 1); }, GL_NO_ERROR},
        {"texture region past the edge", [&] { gl.InvalidateTexSubImage(tex, 0, 2, 2, 0, 7, 6, 1); }, GL_INVALID_VALUE},
        {"negative level", [&] { gl.InvalidateTexImage(tex, -1); }, GL_INVALID_VALUE},
    };
    for (const auto &row : rows) {
        row.call();
        E2E_CHECK_GL_ERROR(c, row.error) << row.name;
    }
    gl.MapBufferRange(GL_ARRAY_BUFFER, 0, 16, GL_MAP_WRITE_BIT);
    gl.InvalidateBufferSubData(buf, 0, 8);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    gl.UnmapBuffer(GL_ARRAY_BUFFER);
    gl.DeleteTextures(1, &tex);
    gl.DeleteBuffers(1, &buf);
}

// Separable programs made by glCreateShaderProgramv combine in a program pipeline: each stage
// comes from the program given it, glProgramUniform and glActiveShaderProgram with glUniform
// reach the stage's program, and a program made current with glUseProgram takes precedence.
E2E_CASE(separate_program_pipelines) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    if (gl.CreateShaderProgramv == nullptr) return;
    const char *vs = kVertex;
    const char *fs_a = "#version 330 core\nuniform vec4 u; out vec4 c; void main() { c = u; }\n";
    const char *fs_b = "#version 330 core\nuniform vec4 w; out vec4 c; void main() { c = w.bgra; }\n";
    const GLuint vp = gl.CreateShaderProgramv(GL_VERTEX_SHADER, 1, &vs);
    const GLuint fa = gl.CreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &fs_a);
    const GLuint fb = gl.CreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &fs_b);
    for (GLuint p : {vp, fa, fb}) {
        GLint linked = 0, separable = 0;
        gl.GetProgramiv(p, GL_LINK_STATUS, &linked);
        gl.GetProgramiv(p, GL_PROGRAM_SEPARABLE, &separable);
        E2E_CHECK(linked == GL_TRUE && separable == GL_TRUE) << "program " << p;
    }
    GLuint pipeline = 0;
    gl.GenProgramPipelines(1, &pipeline);
    gl.UseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, vp);
    gl.UseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, fa);
    gl.BindProgramPipeline(pipeline);
    gl.ProgramUniform4f(fa, gl.GetUniformLocation(fa, "u"), 0.2f, 0.4f, 0.6f, 1.0f);
    gl.ValidateProgramPipeline(pipeline);
    GLint valid = 0;
    gl.GetProgramPipelineiv(pipeline, GL_VALIDATE_STATUS, &valid);
    E2E_CHECK_EQ(valid, GL_TRUE);
    draw_quad(gl);
    E2E_CHECK_PIXEL(c, 4, 4, 51, 102, 153, 255) << "fragment stage a";

    gl.UseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, fb);
    gl.ActiveShaderProgram(pipeline, fb);
    GLint active = 0;
    gl.GetProgramPipelineiv(pipeline, GL_ACTIVE_PROGRAM, &active);
    E2E_CHECK_EQ(GLuint(active), fb);
    gl.Uniform4f(gl.GetUniformLocation(fb, "w"), 0.2f, 0.4f, 0.6f, 1.0f);  // to the active program
    draw_quad(gl);
    E2E_CHECK_PIXEL(c, 4, 4, 153, 102, 51, 255) << "fragment stage b, swizzled";
    GLint stage = 0;
    gl.GetProgramPipelineiv(pipeline, GL_FRAGMENT_SHADER, &stage);
    E2E_CHECK_EQ(GLuint(stage), fb);

    // glUseProgram wins over the bound pipeline, and gives it back when reset.
    const GLuint whole = c.program(kVertex, "#version 330 core\nout vec4 c; void main() { c = vec4(1.0, 0.0, 1.0, 1.0); }\n");
    gl.UseProgram(whole);
    draw_quad(gl);
    E2E_CHECK_PIXEL(c, 4, 4, 255, 0, 255, 255) << "glUseProgram";
    gl.UseProgram(0);
    draw_quad(gl);
    E2E_CHECK_PIXEL(c, 4, 4, 153, 102, 51, 255) << "the pipeline again";
    gl.BindProgramPipeline(0);
    gl.DeleteProgramPipelines(1, &pipeline);
    for (GLuint p : {vp, fa, fb, whole}) gl.DeleteProgram(p);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A pipeline validated once is validated again when its stages change: a two-stage separable
// program left on its vertex stage alone (another program took the fragment stage) is not
// active for every stage it was linked with, so drawing is GL_INVALID_OPERATION and draws
// nothing; giving it its fragment stage back makes the pipeline draw again, until the program
// is relinked without GL_PROGRAM_SEPARABLE.
E2E_CASE(program_pipeline_revalidated_after_stage_change) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint vs = c.shader(GL_VERTEX_SHADER, kVertex);
    const GLuint fs = c.shader(GL_FRAGMENT_SHADER, "#version 330 core\nout vec4 c; void main() { c = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    E2E_REQUIRE(vs != 0 && fs != 0);
    const GLuint both = gl.CreateProgram();
    gl.ProgramParameteri(both, GL_PROGRAM_SEPARABLE, GL_TRUE);
    gl.AttachShader(both, vs);
    gl.AttachShader(both, fs);
    gl.LinkProgram(both);
    GLint linked = 0;
    gl.GetProgramiv(both, GL_LINK_STATUS, &linked);
    E2E_REQUIRE(linked == GL_TRUE);
    const char *red = "#version 330 core\nout vec4 c; void main() { c = vec4(1.0, 0.0, 0.0, 1.0); }\n";
    const GLuint other = gl.CreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &red);
    GLuint pipeline = 0;
    gl.GenProgramPipelines(1, &pipeline);
    gl.UseProgramStages(pipeline, GL_VERTEX_SHADER_BIT | GL_FRAGMENT_SHADER_BIT, both);
    gl.BindProgramPipeline(pipeline);
    gl.ValidateProgramPipeline(pipeline);
    GLint valid = 0;
    gl.GetProgramPipelineiv(pipeline, GL_VALIDATE_STATUS, &valid);
    E2E_CHECK_EQ(valid, GL_TRUE);
    gl.ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    draw_quad(gl);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << "both stages of one program";
    E2E_CHECK_PIXEL(c, 4, 4, 0, 255, 0, 255) << "both stages of one program";

    gl.UseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, other);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    draw_quad(gl);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION) << "a two-stage program on one stage";
    E2E_CHECK_PIXEL(c, 4, 4, 0, 0, 255, 255) << "nothing drawn";

    gl.UseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, both);
    draw_quad(gl);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << "both stages again";
    E2E_CHECK_PIXEL(c, 4, 4, 0, 255, 0, 255) << "both stages again";

    // Relinked without the separable flag, the program no longer serves a pipeline.
    gl.ProgramParameteri(both, GL_PROGRAM_SEPARABLE, GL_FALSE);
    gl.LinkProgram(both);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    draw_quad(gl);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION) << "relinked without GL_PROGRAM_SEPARABLE";
    E2E_CHECK_PIXEL(c, 4, 4, 0, 0, 255, 255) << "nothing drawn after the relink";
    gl.BindProgramPipeline(0);
    gl.DeleteProgramPipelines(1, &pipeline);
    gl.DeleteProgram(both);
    gl.DeleteProgram(other);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A GLSL ES 1.00 shader and a 3.00 one do not link into one program.
E2E_CASE(glsl_es_versions_do_not_mix_in_a_program) {
    e2e::context c({.kind = e2e::kind::es30, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint vs = c.shader(GL_VERTEX_SHADER, "#version 100\nattribute vec2 p;\n"
                                                 "void main() { gl_Position = vec4(p, 0.0, 1.0); }\n");
    const GLuint fs = c.shader(GL_FRAGMENT_SHADER, "#version 300 es\nprecision mediump float;\nout vec4 c;\n"
                                                   "void main() { c = vec4(1.0); }\n");
    E2E_REQUIRE(vs != 0 && fs != 0);
    const GLuint prog = gl.CreateProgram();
    gl.AttachShader(prog, vs);
    gl.AttachShader(prog, fs);
    gl.LinkProgram(prog);
    GLint linked = 1;
    gl.GetProgramiv(prog, GL_LINK_STATUS, &linked);
    E2E_CHECK_EQ(linked, 0);
    gl.DeleteProgram(prog);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// glInvalidateFramebuffer and glInvalidateSubFramebuffer: the window's framebuffer takes
// GL_COLOR, GL_DEPTH and GL_STENCIL, a framebuffer object its attachment points (up to the
// maximum); anything else, a negative count or a bad target is refused, and drawing goes on.
E2E_CASE(invalidate_framebuffer_attachments) {
    for (e2e::kind k : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = W, .height = W});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const GLenum window_ok[3] = {GL_COLOR, GL_DEPTH, GL_STENCIL};
        gl.InvalidateFramebuffer(GL_FRAMEBUFFER, 3, window_ok);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        const GLenum window_bad[1] = {GL_COLOR_ATTACHMENT0};
        gl.InvalidateFramebuffer(GL_DRAW_FRAMEBUFFER, 1, window_bad);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
        gl.InvalidateFramebuffer(GL_FRAMEBUFFER, -1, window_ok);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
        GLuint tex = 0, fbo = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, W, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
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
        const GLenum past_max[1] = {GLenum(GL_COLOR_ATTACHMENT0 + max_attachments)};
        gl.InvalidateFramebuffer(GL_FRAMEBUFFER, 1, past_max);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
        gl.InvalidateFramebuffer(GL_TEXTURE_2D, 1, fbo_ok);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
        gl.ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        E2E_CHECK_PIXEL(c, 3, 3, 0, 255, 0, 255) << e2e::kind_name(k);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// Subroutine uniforms belong to their stage: a vertex and a fragment shader that each declare
// a subroutine uniform named pick (of the subroutine type pick_t, declared in both) both find
// it in their own stage, and each stage's selection picks among that stage's own functions. A
// stage counts its active subroutine uniforms (an array once) apart from their locations (an
// array of two takes two): the fragment stage has pick and shade[2], 2 uniforms on 3 locations.
E2E_CASE(subroutine_uniforms_of_one_name_in_two_stages) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = W});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint prog = c.program(
        "#version 330 core\n#extension GL_ARB_shader_subroutine : require\n"
        "layout(location = 0) in vec2 p;\n"
        "subroutine vec4 pick_t();\n"
        "subroutine(pick_t) vec4 flat_z() { return vec4(0.0, 0.0, 0.0, 1.0); }\n"
        "subroutine uniform pick_t pick;\n"
        "void main() { gl_Position = vec4(p, 0.0, 0.0) + pick(); }\n",
        "#version 330 core\n#extension GL_ARB_shader_subroutine : require\n"
        "out vec4 color;\n"
        "subroutine vec4 pick_t();\n"
        "subroutine(pick_t) vec4 red() { return vec4(1.0, 0.0, 0.0, 1.0); }\n"
        "subroutine(pick_t) vec4 green() { return vec4(0.0, 1.0, 0.0, 1.0); }\n"
        "subroutine uniform pick_t pick;\n"
        "subroutine uniform pick_t shade[2];\n"
        "void main() { color = pick() * shade[0]() * shade[1](); }\n");
    E2E_REQUIRE(prog != 0);
    struct stage_row {
        GLenum stage, interface;
        GLint uniforms, locations;
    };
    const stage_row rows[] = {{GL_VERTEX_SHADER, GL_VERTEX_SUBROUTINE_UNIFORM, 1, 1},
                              {GL_FRAGMENT_SHADER, GL_FRAGMENT_SUBROUTINE_UNIFORM, 2, 3}};
    for (const stage_row &r : rows) {
        const GLint pick = gl.GetSubroutineUniformLocation(prog, r.stage, "pick");
        E2E_CHECK(pick >= 0 && pick < r.locations) << r.stage << " " << pick;
        GLint value = -1;
        gl.GetProgramStageiv(prog, r.stage, GL_ACTIVE_SUBROUTINE_UNIFORMS, &value);
        E2E_CHECK_EQ(value, r.uniforms) << r.stage;
        gl.GetProgramStageiv(prog, r.stage, GL_ACTIVE_SUBROUTINE_UNIFORM_LOCATIONS, &value);
        E2E_CHECK_EQ(value, r.locations) << r.stage;
        gl.GetProgramInterfaceiv(prog, r.interface, GL_ACTIVE_RESOURCES, &value);
        E2E_CHECK_EQ(value, r.uniforms) << r.stage;
        E2E_CHECK(gl.GetProgramResourceIndex(prog, r.interface, "pick") != GL_INVALID_INDEX) << r.stage;
    }
    const GLuint green = gl.GetSubroutineIndex(prog, GL_FRAGMENT_SHADER, "green");
    const GLuint flat_z = gl.GetSubroutineIndex(prog, GL_VERTEX_SHADER, "flat_z");
    E2E_REQUIRE(green != GL_INVALID_INDEX && flat_z != GL_INVALID_INDEX);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.UseProgram(prog);
    const GLuint all_green[3] = {green, green, green};
    gl.UniformSubroutinesuiv(GL_VERTEX_SHADER, 1, &flat_z);
    gl.UniformSubroutinesuiv(GL_FRAGMENT_SHADER, 3, all_green);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    GLuint picked = 99;
    gl.GetUniformSubroutineuiv(GL_FRAGMENT_SHADER, gl.GetSubroutineUniformLocation(prog, GL_FRAGMENT_SHADER, "pick"),
                               &picked);
    E2E_CHECK_EQ(picked, green);
    gl.ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    draw_quad(gl);
    E2E_CHECK_PIXEL(c, 3, 3, 0, 255, 0, 255);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.UseProgram(0);
    gl.DeleteProgram(prog);
}
