// Drawing from clip-space vertices for the exact-rule areas: glBegin on the compatibility
// context (identity matrices), a program of the area's own on core 3.3 and ES 3.0.
#pragma once
#include <string>

#include "e2e.h"

namespace e2e_exact {

// Draws batches of clip-space vertices in one flat colour on the context it is given. The program,
// vertex array and buffer are made by the first draw that needs them and reused by later ones, and
// the destructor deletes those that exist. The context is held by reference, so it must outlive
// the drawer and be current for each draw and for the destruction.
class drawer {
public:
    explicit drawer(e2e::context &c) : c_(c) {}
    ~drawer() {
        const e2e::gl_api &gl = c_.gl;
        if (prog_ != 0) gl.DeleteProgram(prog_);
        if (vao_ != 0) gl.DeleteVertexArrays(1, &vao_);
        if (buf_ != 0) gl.DeleteBuffers(1, &buf_);
    }
    drawer(const drawer &) = delete;
    drawer &operator=(const drawer &) = delete;

    // count vertices of four floats (x, y, z, w) in one colour.
    void draw(GLenum mode, const float *xyzw, int count, const float colour[4]) {
        const e2e::gl_api &gl = c_.gl;
        if (c_.options().kind == e2e::kind::legacy30) {
            gl.Color4fv(colour);
            gl.Begin(mode);
            for (int i = 0; i < count; ++i) gl.Vertex4fv(xyzw + 4 * i);
            gl.End();
            return;
        }
        // A failed build leaves prog_ at 0, so the next draw tries again and records its failure
        // again.
        if (prog_ == 0) {
            const std::string head =
                c_.options().kind == e2e::kind::es30 ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
            const std::string vs = head + "in vec4 position;\nvoid main() { gl_Position = position; }\n";
            const std::string fs = head + "uniform vec4 colour;\nout vec4 frag;\nvoid main() { frag = colour; }\n";
            prog_ = c_.program(vs.c_str(), fs.c_str());
            if (prog_ == 0) return;
            gl.GenVertexArrays(1, &vao_);
            gl.GenBuffers(1, &buf_);
        }
        gl.UseProgram(prog_);
        gl.Uniform4fv(gl.GetUniformLocation(prog_, "colour"), 1, colour);
        gl.BindVertexArray(vao_);
        gl.BindBuffer(GL_ARRAY_BUFFER, buf_);
        // The store is replaced at each draw, so count may change between calls; three vertices
        // take 4 * 4 * 3 = 48 bytes.
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(float) * 4 * size_t(count)), xyzw, GL_STREAM_DRAW);
        const GLint at = gl.GetAttribLocation(prog_, "position");
        gl.EnableVertexAttribArray(GLuint(at));
        // The pointer refers to the buffer bound at this moment, so buf_ must already be bound.
        gl.VertexAttribPointer(GLuint(at), 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.DrawArrays(mode, 0, count);
        gl.BindVertexArray(0);
        gl.UseProgram(0);
    }

private:
    e2e::context &c_;
    GLuint prog_ = 0, vao_ = 0, buf_ = 0;
};

}  // namespace e2e_exact
