// Shading-language programs fed from vertex arrays: core and ES programs from buffer objects
// and client arrays, attribute-less draws from gl_VertexID, compatibility programs with
// generic attributes at bound, declared and linker-chosen locations, fragment-data locations,
// and the draws that follow a program draw.
#include <string.h>

#include <string>

#include "e2e.h"

namespace {

constexpr int W = 32, H = 32;

// A strip over the whole window, and one over its left half only.
constexpr float kFull[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
constexpr float kLeft[8] = {-1, -1, 0, -1, -1, 1, 0, 1};

// The window's left and right halves hold the given colours (sampled inside each half).
void check_halves(const e2e::context &c, const uint8_t left[4], const uint8_t right[4], const char *what) {
    for (int y : {2, H / 2, H - 3}) {
        E2E_CHECK_PIXEL(c, 2, y, left[0], left[1], left[2], left[3]) << what;
        E2E_CHECK_PIXEL(c, W / 2 - 2, y, left[0], left[1], left[2], left[3]) << what;
        E2E_CHECK_PIXEL(c, W / 2 + 2, y, right[0], right[1], right[2], right[3]) << what;
        E2E_CHECK_PIXEL(c, W - 3, y, right[0], right[1], right[2], right[3]) << what;
    }
}

constexpr uint8_t kRed[4] = {255, 0, 0, 255}, kGreen[4] = {0, 255, 0, 255}, kBlue[4] = {0, 0, 255, 255},
                  kBlack[4] = {0, 0, 0, 255};

const char *const kCoreVs =
    "#version 330 core\n"
    "layout(location = 0) in vec2 pos;\n"
    "void main() { gl_Position = vec4(pos, 0.0, 1.0); }\n";
const char *const kCoreFs =
    "#version 330 core\n"
    "uniform vec4 colour;\n"
    "out vec4 frag;\n"
    "void main() { frag = colour; }\n";

}  // namespace

// A VAO with a VBO, a #version 330 core program: the strip covers the window; a second VBO
// bound for a second draw on the left half draws too.
E2E_CASE(core33_vao_vbo_program_draws) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint prog = c.program(kCoreVs, kCoreFs);
    E2E_REQUIRE(prog != 0);
    GLuint vao = 0, vbo[2] = {};
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(2, vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo[0]);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof kFull, kFull, GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo[1]);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof kLeft, kLeft, GL_STATIC_DRAW);
    gl.UseProgram(prog);
    const GLint colour = gl.GetUniformLocation(prog, "colour");
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo[0]);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(0);
    gl.Uniform4f(colour, 0, 0, 1, 1);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    check_halves(c, kBlue, kBlue, "first VBO");
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo[1]);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.Uniform4f(colour, 1, 0, 0, 1);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    check_halves(c, kRed, kBlue, "second VBO");
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    E2E_CHECK(c.swap());
    E2E_CHECK_PRESENTED(c, 2, 2, 0xFF0000u);
    E2E_CHECK_PRESENTED(c, W - 3, 2, 0x0000FFu);
    gl.DeleteBuffers(2, vbo);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteProgram(prog);
}

// An ES 3.0 program draws from client arrays (the default vertex-array object), then from a
// VBO, then from client arrays again.
E2E_CASE(es30_program_draws_from_client_arrays_and_vbo) {
    e2e::context c({.kind = e2e::kind::es30, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint prog = c.program(
        "#version 300 es\n"
        "in vec2 pos;\n"
        "in vec4 col;\n"
        "out vec4 v_col;\n"
        "void main() { v_col = col; gl_Position = vec4(pos, 0.0, 1.0); }\n",
        "#version 300 es\n"
        "precision mediump float;\n"
        "in vec4 v_col;\n"
        "out vec4 frag;\n"
        "void main() { frag = v_col; }\n");
    E2E_REQUIRE(prog != 0);
    gl.UseProgram(prog);
    const GLint pos = gl.GetAttribLocation(prog, "pos"), col = gl.GetAttribLocation(prog, "col");
    E2E_REQUIRE(pos >= 0 && col >= 0);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    // Client arrays: the whole window green.
    gl.VertexAttribPointer(pos, 2, GL_FLOAT, GL_FALSE, 0, kFull);
    gl.EnableVertexAttribArray(pos);
    gl.VertexAttrib4f(col, 0, 1, 0, 1);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    check_halves(c, kGreen, kGreen, "client arrays");
    // A VBO holding the left half, colours from a second client array.
    GLuint vbo = 0;
    gl.GenBuffers(1, &vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof kLeft, kLeft, GL_STATIC_DRAW);
    gl.VertexAttribPointer(pos, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    const GLubyte reds[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    gl.VertexAttribPointer(col, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, reds);
    gl.EnableVertexAttribArray(col);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    check_halves(c, kRed, kGreen, "VBO positions, client colours");
    // Back to client positions, over the right half, in blue.
    const float right[8] = {0, -1, 1, -1, 0, 1, 1, 1};
    gl.VertexAttribPointer(pos, 2, GL_FLOAT, GL_FALSE, 0, right);
    gl.DisableVertexAttribArray(col);
    gl.VertexAttrib4f(col, 0, 0, 1, 1);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    check_halves(c, kRed, kBlue, "client arrays again");
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.DeleteBuffers(1, &vbo);
    gl.DeleteProgram(prog);
}

// Attribute-less draws: a full-window triangle built from gl_VertexID in a core context (an
// empty VAO) and an ES 3.0 context; the draws after it, with and without a program, draw too.
E2E_CASE(vertex_id_draws_and_the_draws_after_them) {
    const char *const core_vs =
        "#version 330 core\n"
        "void main() {\n"
        "  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));\n"
        "  gl_Position = vec4(p, 0.0, 1.0);\n"
        "}\n";
    const char *const es_vs =
        "#version 300 es\n"
        "void main() {\n"
        "  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));\n"
        "  gl_Position = vec4(p, 0.0, 1.0);\n"
        "}\n";
    const char *const es_fs =
        "#version 300 es\n"
        "precision mediump float;\n"
        "uniform vec4 colour;\n"
        "out vec4 frag;\n"
        "void main() { frag = colour; }\n";
    for (e2e::kind k : {e2e::kind::core33, e2e::kind::es30}) {
        const char *name = e2e::kind_name(k);
        e2e::context c({.kind = k, .width = W, .height = H});
        E2E_CHECK(c.ok()) << name;
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        const GLuint prog = k == e2e::kind::core33 ? c.program(core_vs, kCoreFs) : c.program(es_vs, es_fs);
        const GLuint strip = k == e2e::kind::core33 ? c.program(kCoreVs, kCoreFs)
                                                    : c.program(
                                                          "#version 300 es\n"
                                                          "layout(location = 0) in vec2 pos;\n"
                                                          "void main() { gl_Position = vec4(pos, 0.0, 1.0); }\n",
                                                          es_fs);
        E2E_CHECK(prog != 0 && strip != 0) << name;
        if (prog == 0 || strip == 0) continue;
        GLuint vao = 0;
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.UseProgram(prog);
        gl.Uniform4f(gl.GetUniformLocation(prog, "colour"), 0, 1, 0, 1);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        check_halves(c, kGreen, kGreen, name);
        // A second program from a VBO over the left half.
        GLuint vbo = 0;
        gl.GenBuffers(1, &vbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof kLeft, kLeft, GL_STATIC_DRAW);
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.EnableVertexAttribArray(0);
        gl.UseProgram(strip);
        gl.Uniform4f(gl.GetUniformLocation(strip, "colour"), 1, 0, 0, 1);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        check_halves(c, kRed, kGreen, name);
        // And into a framebuffer object.
        GLuint fbo = 0, rb = 0;
        gl.GenRenderbuffers(1, &rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, W, H);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Uniform4f(gl.GetUniformLocation(strip, "colour"), 0, 0, 1, 1);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        check_halves(c, kBlue, kBlack, name);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << name;
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteRenderbuffers(1, &rb);
        gl.DeleteBuffers(1, &vbo);
        gl.DeleteVertexArrays(1, &vao);
        gl.DeleteProgram(prog);
        gl.DeleteProgram(strip);
    }
}

// In a 3.0 context, a program draw leaves the fixed-function path drawing: glBegin and client
// arrays, on the window and into a framebuffer object. The program's position is a generic
// attribute (the linker puts it at 0), which the fixed-function draws after it do not read.
E2E_CASE(legacy_draws_after_a_program_draw) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint prog = c.program(
        "#version 110\n"
        "attribute vec2 p;\n"
        "void main() { gl_Position = vec4(p, 0.0, 1.0); }\n",
        "#version 110\n"
        "void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n");
    E2E_REQUIRE(prog != 0);
    const GLint p = gl.GetAttribLocation(prog, "p");
    E2E_REQUIRE(p >= 0);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.UseProgram(prog);
    gl.VertexAttribPointer(p, 2, GL_FLOAT, GL_FALSE, 0, kFull);
    gl.EnableVertexAttribArray(p);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    check_halves(c, kBlue, kBlue, "program from client arrays");
    gl.DisableVertexAttribArray(p);
    gl.UseProgram(0);
    gl.Color3ub(255, 0, 0);
    gl.VertexPointer(2, GL_FLOAT, 0, kFull);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    check_halves(c, kRed, kRed, "fixed function from client arrays");
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.Color3ub(0, 255, 0);
    gl.Begin(GL_QUADS);
    gl.Vertex2f(-1, -1);
    gl.Vertex2f(0, -1);
    gl.Vertex2f(0, 1);
    gl.Vertex2f(-1, 1);
    gl.End();
    check_halves(c, kGreen, kRed, "glBegin after the program");

    GLuint fbo = 0, rb = 0;
    gl.GenRenderbuffers(1, &rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, W, H);
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.UseProgram(prog);
    gl.VertexAttribPointer(p, 2, GL_FLOAT, GL_FALSE, 0, kLeft);
    gl.EnableVertexAttribArray(p);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.DisableVertexAttribArray(p);
    gl.UseProgram(0);
    gl.Color3ub(0, 255, 0);
    gl.Begin(GL_QUADS);
    gl.Vertex2f(0, -1);
    gl.Vertex2f(1, -1);
    gl.Vertex2f(1, 1);
    gl.Vertex2f(0, 1);
    gl.End();
    check_halves(c, kBlue, kGreen, "framebuffer object");
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteRenderbuffers(1, &rb);
    gl.DeleteProgram(prog);
}

// A GLSL 1.10 (or 1.30 with explicit locations) program in a compatibility context, its
// position and colour from generic attributes: bound by glBindAttribLocation, declared with
// layout(location) or chosen by the linker; position from an array, colour from an array or
// from the generic current value glVertexAttrib4f sets.
E2E_CASE(compat_generic_attributes_at_every_kind_of_location) {
    struct row {
        const char *name;
        const char *vs;
        GLint pos_bound, col_bound;  // glBindAttribLocation indices, -1: none
    };
    const row rows[] = {
        {"glBindAttribLocation",
         "#version 110\nattribute vec2 pos;\nattribute vec4 col;\nvarying vec4 v;\n"
         "void main() { v = col; gl_Position = vec4(pos, 0.0, 1.0); }\n",
         3, 5},
        {"glBindAttribLocation to generic 0",
         "#version 110\nattribute vec2 pos;\nattribute vec4 col;\nvarying vec4 v;\n"
         "void main() { v = col; gl_Position = vec4(pos, 0.0, 1.0); }\n",
         0, 1},
        {"layout(location)",
         "#version 130\n#extension GL_ARB_explicit_attrib_location : require\n"
         "layout(location = 2) in vec2 pos;\nlayout(location = 6) in vec4 col;\nout vec4 v;\n"
         "void main() { v = col; gl_Position = vec4(pos, 0.0, 1.0); }\n",
         -1, -1},
        {"the linker's choice",
         "#version 110\nattribute vec2 pos;\nattribute vec4 col;\nvarying vec4 v;\n"
         "void main() { v = col; gl_Position = vec4(pos, 0.0, 1.0); }\n",
         -1, -1},
    };
    const char *const fs = "#version 110\nvarying vec4 v;\nvoid main() { gl_FragColor = v; }\n";
    for (const row &r : rows) {
        e2e::context c({.kind = e2e::kind::legacy30, .width = W, .height = H});
        E2E_CHECK(c.ok()) << r.name;
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        const GLuint prog = c.program(r.vs, nullptr, fs, [&](GLuint p) {
            if (r.pos_bound >= 0) gl.BindAttribLocation(p, r.pos_bound, "pos");
            if (r.col_bound >= 0) gl.BindAttribLocation(p, r.col_bound, "col");
        });
        E2E_CHECK(prog != 0) << r.name;
        if (prog == 0) continue;
        const GLint pos = gl.GetAttribLocation(prog, "pos"), col = gl.GetAttribLocation(prog, "col");
        if (r.pos_bound >= 0) {
            E2E_CHECK_EQ(pos, r.pos_bound) << r.name;
            E2E_CHECK_EQ(col, r.col_bound) << r.name;
        }
        if (strcmp(r.name, "layout(location)") == 0) {
            E2E_CHECK_EQ(pos, 2) << r.name;
            E2E_CHECK_EQ(col, 6) << r.name;
        }
        E2E_CHECK(pos >= 0 && col >= 0 && pos != col) << r.name;
        if (pos < 0 || col < 0) continue;
        gl.UseProgram(prog);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        // The material and the fixed-function colour are set apart from the generic value, so
        // a program fed from them shows it.
        gl.Color4f(1, 1, 1, 1);
        gl.VertexAttribPointer(pos, 2, GL_FLOAT, GL_FALSE, 0, kFull);
        gl.EnableVertexAttribArray(pos);
        // Generic 0 has no current value of its own in a 3.0 context (setting it specifies a
        // vertex): a colour the linker put there comes from an array.
        const GLubyte greens[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
        if (col != 0) {
            gl.VertexAttrib4f(col, 0, 1, 0, 1);
        } else {
            gl.VertexAttribPointer(col, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, greens);
            gl.EnableVertexAttribArray(col);
        }
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        check_halves(c, kGreen, kGreen, r.name);
        const GLubyte reds[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
        gl.VertexAttribPointer(pos, 2, GL_FLOAT, GL_FALSE, 0, kLeft);
        gl.VertexAttribPointer(col, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, reds);
        gl.EnableVertexAttribArray(col);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        check_halves(c, kRed, kGreen, r.name);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << r.name;
        gl.DeleteProgram(prog);
    }
}

// glBindFragDataLocation before the link places the outputs; glGetFragDataLocation answers
// the bound draw buffers and the draw writes through them.
E2E_CASE(bound_frag_data_locations_are_reported_and_drawn) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint prog = c.program(kCoreVs, nullptr,
                                  "#version 330 core\n"
                                  "out vec4 second;\n"
                                  "out vec4 first;\n"
                                  "void main() { first = vec4(1.0, 0.0, 0.0, 1.0); second = vec4(0.0, 1.0, 0.0, 1.0); }\n",
                                  [&](GLuint p) {
                                      gl.BindFragDataLocation(p, 0, "first");
                                      gl.BindFragDataLocation(p, 1, "second");
                                  });
    E2E_REQUIRE(prog != 0);
    E2E_CHECK_EQ(gl.GetFragDataLocation(prog, "first"), 0);
    E2E_CHECK_EQ(gl.GetFragDataLocation(prog, "second"), 1);
    E2E_CHECK_EQ(gl.GetFragDataLocation(prog, "missing"), -1);
    GLuint vao = 0, vbo = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof kFull, kFull, GL_STATIC_DRAW);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(0);
    GLuint fbo = 0, rb[2] = {};
    gl.GenRenderbuffers(2, rb);
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    for (int i = 0; i < 2; ++i) {
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb[i]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, W, H);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER, rb[i]);
    }
    const GLenum bufs[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    gl.DrawBuffers(2, bufs);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.UseProgram(prog);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    check_halves(c, kRed, kRed, "draw buffer 0");
    gl.ReadBuffer(GL_COLOR_ATTACHMENT1);
    check_halves(c, kGreen, kGreen, "draw buffer 1");
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteRenderbuffers(2, rb);
    gl.DeleteBuffers(1, &vbo);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteProgram(prog);
}

// GL_ARB_vertex_attrib_binding: the format, the binding and the buffer given apart; a second
// buffer bound to the binding feeds the next draw.
E2E_CASE(core33_separate_attribute_format_and_buffer_binding) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(gl.BindVertexBuffer != nullptr && gl.VertexAttribFormat != nullptr);
    const GLuint prog = c.program(kCoreVs, kCoreFs);
    E2E_REQUIRE(prog != 0);
    GLuint vao = 0, vbo[2] = {};
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(2, vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo[0]);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof kFull, kFull, GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo[1]);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof kLeft, kLeft, GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.VertexAttribFormat(0, 2, GL_FLOAT, GL_FALSE, 0);
    gl.VertexAttribBinding(0, 3);
    gl.EnableVertexAttribArray(0);
    gl.BindVertexBuffer(3, vbo[0], 0, 8);
    gl.UseProgram(prog);
    const GLint colour = gl.GetUniformLocation(prog, "colour");
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Uniform4f(colour, 0, 1, 0, 1);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.BindVertexBuffer(3, vbo[1], 0, 8);
    gl.Uniform4f(colour, 1, 0, 0, 1);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    check_halves(c, kRed, kGreen, "two buffers through one binding");
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.DeleteBuffers(2, vbo);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteProgram(prog);
}
