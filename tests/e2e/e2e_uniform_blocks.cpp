// Uniform blocks read the buffer ranges bound to their binding points: glBindBufferBase and
// glBindBufferRange, a change of binding between draws, and glUniformBlockBinding, also when
// it is the only change between two draws; layout groups that set a block's binding.
#include <string>

#include "e2e.h"

namespace {

constexpr const char *BLOCK_VS = R"(#version 130
void main() { gl_Position = gl_Vertex; }
)";
constexpr const char *BLOCK_FS = R"(#version 130
#extension GL_ARB_uniform_buffer_object : require
layout(std140) uniform Colors {
    vec4 fill;
    vec4 unused;
};
void main() { gl_FragColor = fill; }
)";

// A 16 x 16 compatibility context with the Colors program, its block index and two buffer
// names, freed at the end of the case.
struct colors_program {
    e2e::context c{{.kind = e2e::kind::legacy30, .width = 16, .height = 16}};
    GLuint prog = 0, block = GL_INVALID_INDEX, buffers[2] = {};
    colors_program() {
        if (!c.ok()) return;
        prog = c.program(BLOCK_VS, BLOCK_FS);
        if (prog != 0) block = c.gl.GetUniformBlockIndex(prog, "Colors");
        c.gl.GenBuffers(2, buffers);
    }
    ~colors_program() {
        if (!c.ok()) return;
        c.gl.UseProgram(0);
        c.gl.DeleteBuffers(2, buffers);
        c.gl.DeleteProgram(prog);
    }
    colors_program(const colors_program &) = delete;
    colors_program &operator=(const colors_program &) = delete;
    bool ok() const { return prog != 0 && block != GL_INVALID_INDEX; }
};

// The header of the fragment shaders that use the 4.20 layout rules on a 1.30 shader.
constexpr const char *PACK_FS_HEADER = R"(#version 130
#extension GL_ARB_uniform_buffer_object : require
#extension GL_ARB_shading_language_420pack : require
)";

void draw_quad(const e2e::gl_api &gl) {
    gl.Begin(GL_QUADS);
    gl.Vertex2f(-1, -1);
    gl.Vertex2f(1, -1);
    gl.Vertex2f(1, 1);
    gl.Vertex2f(-1, 1);
    gl.End();
}

}  // namespace

E2E_CASE(uniform_block_reads_its_bound_buffer) {
    colors_program p;
    E2E_REQUIRE(p.ok());
    e2e::context &c = p.c;
    const e2e::gl_api &gl = c.gl;
    const GLuint prog = p.prog, block = p.block, *buffers = p.buffers;
    gl.UniformBlockBinding(prog, block, 2);

    // Two colours per buffer: red then green at 0, blue at 256 (a legal range offset).
    float data[128] = {};
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        data[i] = red[i];
        data[4 + i] = green[i];
        data[64 + i] = blue[i];
    }
    gl.BindBuffer(GL_UNIFORM_BUFFER, buffers[0]);
    gl.BufferData(GL_UNIFORM_BUFFER, sizeof data, data, GL_STATIC_DRAW);
    gl.BindBuffer(GL_UNIFORM_BUFFER, buffers[1]);
    gl.BufferData(GL_UNIFORM_BUFFER, 32, data + 4, GL_STATIC_DRAW);  // green first
    gl.UseProgram(prog);

    gl.BindBufferBase(GL_UNIFORM_BUFFER, 2, buffers[0]);
    draw_quad(gl);
    E2E_CHECK_PIXEL(c, 8, 8, 255, 0, 0, 255) << "base binding";
    gl.BindBufferRange(GL_UNIFORM_BUFFER, 2, buffers[0], 256, 32);
    draw_quad(gl);
    E2E_CHECK_PIXEL(c, 8, 8, 0, 0, 255, 255) << "range at 256";
    gl.BindBufferBase(GL_UNIFORM_BUFFER, 2, buffers[1]);
    draw_quad(gl);
    E2E_CHECK_PIXEL(c, 8, 8, 0, 255, 0, 255) << "another buffer";
    // New data in the bound buffer reaches the next draw.
    gl.BufferSubData(GL_UNIFORM_BUFFER, 0, 16, red);
    draw_quad(gl);
    E2E_CHECK_PIXEL(c, 8, 8, 255, 0, 0, 255) << "new data";
    // The block follows its binding point.
    gl.BindBufferRange(GL_UNIFORM_BUFFER, 5, buffers[0], 256, 32);
    gl.UniformBlockBinding(prog, block, 5);
    draw_quad(gl);
    E2E_CHECK_PIXEL(c, 8, 8, 0, 0, 255, 255) << "binding point 5";
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// glUniformBlockBinding on the program in use, with nothing else changed since the last draw:
// the block reads the buffer of its new binding point at the next draw, and of the old one
// after it is moved back (GL: a block reads the range bound to its binding point at draw time).
E2E_CASE(uniform_block_binding_alone_moves_the_block) {
    colors_program p;
    E2E_REQUIRE(p.ok());
    e2e::context &c = p.c;
    const e2e::gl_api &gl = c.gl;
    const GLuint prog = p.prog, block = p.block, *buffers = p.buffers;
    const float red[8] = {1, 0, 0, 1}, green[8] = {0, 1, 0, 1};
    gl.BindBuffer(GL_UNIFORM_BUFFER, buffers[0]);
    gl.BufferData(GL_UNIFORM_BUFFER, sizeof red, red, GL_STATIC_DRAW);
    gl.BindBuffer(GL_UNIFORM_BUFFER, buffers[1]);
    gl.BufferData(GL_UNIFORM_BUFFER, sizeof green, green, GL_STATIC_DRAW);
    gl.BindBufferBase(GL_UNIFORM_BUFFER, 1, buffers[0]);
    gl.BindBufferBase(GL_UNIFORM_BUFFER, 4, buffers[1]);
    gl.UniformBlockBinding(prog, block, 1);
    gl.UseProgram(prog);
    draw_quad(gl);
    E2E_CHECK_PIXEL(c, 8, 8, 255, 0, 0, 255) << "binding point 1";
    gl.UniformBlockBinding(prog, block, 4);
    draw_quad(gl);
    E2E_CHECK_PIXEL(c, 8, 8, 0, 255, 0, 255) << "moved to binding point 4";
    gl.UniformBlockBinding(prog, block, 1);
    draw_quad(gl);
    E2E_CHECK_PIXEL(c, 8, 8, 255, 0, 0, 255) << "moved back to binding point 1";
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// With GL_ARB_shading_language_420pack a block may carry several layout groups: all apply, so
// layout(std140) layout(binding = 3) links with the block on binding point 3, which reads the
// buffer bound there without a glUniformBlockBinding call.
E2E_CASE(uniform_block_layout_groups_set_its_binding) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const std::string fs = std::string(PACK_FS_HEADER) + R"(layout(std140) layout(binding = 3) uniform Colors {
    vec4 fill;
};
void main() { gl_FragColor = fill; }
)";
    const GLuint prog = c.program(BLOCK_VS, fs.c_str());
    E2E_REQUIRE(prog != 0);
    const GLuint block = gl.GetUniformBlockIndex(prog, "Colors");
    E2E_REQUIRE(block != GL_INVALID_INDEX);
    GLint binding = -1;
    gl.GetActiveUniformBlockiv(prog, block, GL_UNIFORM_BLOCK_BINDING, &binding);
    E2E_CHECK_EQ(binding, 3);
    const float color[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    GLuint buffer = 0;
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_UNIFORM_BUFFER, buffer);
    gl.BufferData(GL_UNIFORM_BUFFER, sizeof color, color, GL_STATIC_DRAW);
    gl.BindBufferBase(GL_UNIFORM_BUFFER, 3, buffer);
    gl.UseProgram(prog);
    draw_quad(gl);
    E2E_CHECK_PIXEL(c, 8, 8, 0, 255, 255, 255);
    gl.UseProgram(0);
    gl.DeleteBuffers(1, &buffer);
    gl.DeleteProgram(prog);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A default block layout of several groups applies all of them to the blocks declared after
// it: layout(std140) layout(row_major) uniform; makes the matrix of a later block row-major.
E2E_CASE(uniform_block_default_layout_groups) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const std::string fs = std::string(PACK_FS_HEADER) + R"(layout(std140) layout(row_major) uniform;
uniform Matrices {
    mat4 m;
};
void main() { gl_FragColor = m[0]; }
)";
    const GLuint prog = c.program(BLOCK_VS, fs.c_str());
    E2E_REQUIRE(prog != 0);
    const GLchar *name = "m";
    GLuint index = GL_INVALID_INDEX;
    gl.GetUniformIndices(prog, 1, &name, &index);
    E2E_REQUIRE(index != GL_INVALID_INDEX);
    GLint row_major = -1, matrix_stride = -1;
    gl.GetActiveUniformsiv(prog, 1, &index, GL_UNIFORM_IS_ROW_MAJOR, &row_major);
    gl.GetActiveUniformsiv(prog, 1, &index, GL_UNIFORM_MATRIX_STRIDE, &matrix_stride);
    E2E_CHECK_EQ(row_major, 1);
    E2E_CHECK_EQ(matrix_stride, 16);
    gl.DeleteProgram(prog);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
