// Draw calls from buffer objects and vertex-array objects on the core and ES 3.0 contexts and
// the compatibility one: index types, primitive restart, base vertex, instancing with
// divisors, multi-draws and ranged draws. Each draw lights columns of a 16 x 4 window; the
// check reads which columns it lit.
#include <string.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Sixteen columns make each one pixel wide and exactly 2/16 = 0.125 of clip space, the step the
// instanced shader adds per instance. The expected strings in the tests have one character per
// column, so they depend on W as well.
constexpr int W = 16, H = 4;

// Column i of the window as two triangles of clip coordinates (vertices 4i .. 4i+3).
std::vector<float> column_quads() {
    std::vector<float> v;
    for (int i = 0; i < W; ++i) {
        const float x0 = -1 + 2.0f * i / W, x1 = -1 + 2.0f * (i + 1) / W;
        // Corners go bottom left, bottom right, top right, top left, so the four vertices serve as
        // a triangle fan as they stand. Column 1 spans x from -0.875 to -0.75.
        for (float p : {x0, -1.0f, x1, -1.0f, x1, 1.0f, x0, 1.0f}) v.push_back(p);
    }
    return v;
}

// Two triangles of column quad q as indices.
void quad_indices(std::vector<uint32_t> &out, uint32_t q) {
    // For q = 3 this appends 12, 13, 14, 12, 14, 15. It appends rather than replaces, so calls in
    // a row build one list of six indices per quad.
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) out.push_back(q * 4 + i);
}

// The version line has to come before everything else in a shader, so the constructor starts both
// sources with this. The ES head also sets a float precision, which ES fragment shaders have no
// default for.
std::string head(e2e::kind k) {
    return k == e2e::kind::es30 ? "#version 300 es\nprecision highp float;\n"
           : k == e2e::kind::core33 ? "#version 330 core\n"
                                    : "#version 130\n";
}

// A program drawing position (attribute 0) with colour (attribute 1, default white), offset
// by gl_InstanceID columns when `instanced` (and an instanced colour in attribute 2).
struct draw_fixture {
    // Held by reference, so the context must outlive the fixture; the tests declare the context
    // first in the same scope.
    e2e::context &c;
    const e2e::gl_api &gl;
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0;
    // Leaves the program current and the vertex array, the vertex buffer and the index buffer
    // bound, so a test can upload indices and draw at once. With `instanced` the colour comes from
    // attribute 2, which the test has to supply.
    explicit draw_fixture(e2e::context &ctx, bool instanced = false) : c(ctx), gl(ctx.gl) {
        const e2e::kind k = c.options().kind;
        std::string vs = head(k);
        std::string fs = head(k);
        if (k == e2e::kind::legacy30) {
            // GLSL 1.30 has no layout locations for inputs, so this kind gets its attribute
            // numbers by name before linking.
            vs += "in vec2 position; in vec4 color; in vec4 instance_color; out vec4 v_color;\n";
        } else {
            vs += "layout(location = 0) in vec2 position; layout(location = 1) in vec4 color;\n"
                  "layout(location = 2) in vec4 instance_color; out vec4 v_color;\n";
        }
        // The explicit float() is needed because GLSL ES does not convert int to float by itself.
        // Instance 3 moves column 0 by 0.375, which is three columns to the right.
        vs += instanced ? "void main() { v_color = instance_color; gl_Position = vec4(position.x + float(gl_InstanceID) "
                          "* 0.125, position.y, 0.0, 1.0); }\n"
                        : "void main() { v_color = color; gl_Position = vec4(position, 0.0, 1.0); }\n";
        fs += "in vec4 v_color; out vec4 result; void main() { result = v_color; }\n";
        if (k == e2e::kind::legacy30) {
            const GLuint v = c.shader(GL_VERTEX_SHADER, vs.c_str()), f = c.shader(GL_FRAGMENT_SHADER, fs.c_str());
            program = gl.CreateProgram();
            gl.AttachShader(program, v);
            gl.AttachShader(program, f);
            // Attribute bindings take effect at the next link, so these must come before
            // LinkProgram. The numbers match the layout locations in the other branch, which lets
            // the setup below serve both.
            gl.BindAttribLocation(program, 0, "position");
            gl.BindAttribLocation(program, 1, "color");
            gl.BindAttribLocation(program, 2, "instance_color");
            gl.LinkProgram(program);
            // The shaders are still attached, so they are only marked here and go away with the
            // program.
            gl.DeleteShader(v);
            gl.DeleteShader(f);
            GLint linked = 0;
            gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
            // Zeroed so that the message is an empty string if the driver writes no log.
            char log[1024] = {};
            gl.GetProgramInfoLog(program, sizeof log, nullptr, log);
            E2E_CHECK(linked == GL_TRUE) << log;
        } else {
            program = c.program(vs.c_str(), fs.c_str());
        }
        gl.UseProgram(program);
        gl.GenVertexArrays(1, &vao);
        // The attribute set-up and the index buffer binding made below are recorded in the
        // vertex-array object, so it has to be bound first.
        gl.BindVertexArray(vao);
        gl.GenBuffers(1, &vbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
        const std::vector<float> quads = column_quads();
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(float)), quads.data(), GL_STATIC_DRAW);
        gl.EnableVertexAttribArray(0);
        // Records the buffer bound to GL_ARRAY_BUFFER at this moment, so binding another buffer
        // there later does not disturb the positions.
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        // Attribute 1 has no array enabled, so every vertex takes this constant. Its initial value
        // is black with alpha 1, which lit() would report as unlit.
        gl.VertexAttrib4f(1, 1, 1, 1, 1);
        gl.GenBuffers(1, &ibo);
        // The buffer has no storage yet; a test that draws with indices uploads them through this
        // binding.
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    }
    void clear() {
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    // Which columns are lit (any colour but black), as a string of 0 and 1.
    std::string lit() {
        uint8_t px[W * 4];
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        // One row is enough because the quads span the full height of the window.
        gl.ReadPixels(0, 1, W, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        std::string s;
        // Alpha is left out of the test: the clear colour has alpha 1, which would make every
        // column count as lit.
        for (int i = 0; i < W; ++i) s += (px[i * 4] | px[i * 4 + 1] | px[i * 4 + 2]) != 0 ? '1' : '0';
        return s;
    }
};

// The values are cut to T without a check. The largest index in use is 63, the last vertex of
// column 15, which fits a byte.
template <typename T>
std::vector<T> narrowed(const std::vector<uint32_t> &v) {
    return std::vector<T>(v.begin(), v.end());
}

constexpr e2e::kind kProgramKinds[] = {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30};

}  // namespace

E2E_CASE(index_types_and_ranges) {
    for (e2e::kind k : kProgramKinds) {
        e2e::context c({.kind = k, .width = W, .height = H});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        draw_fixture f(c);
        std::vector<uint32_t> idx;
        // Five quads give 30 indices. Columns 3 and 4 touch, the others stand alone, and 15
        // reaches the last vertex, so a wrong index width shows up as a different pattern.
        for (uint32_t q : {1u, 3u, 4u, 10u, 15u}) quad_indices(idx, q);
        const std::string expected = "0101100000100001";
        struct typed {
            GLenum type;
            size_t size;
        };
        for (typed t : {typed{GL_UNSIGNED_BYTE, 1}, typed{GL_UNSIGNED_SHORT, 2}, typed{GL_UNSIGNED_INT, 4}}) {
            const std::vector<uint8_t> b8 = narrowed<uint8_t>(idx);
            const std::vector<uint16_t> b16 = narrowed<uint16_t>(idx);
            // The vectors live until the end of the loop body and BufferData copies from them, so
            // the pointer is valid for the upload. The 30 indices take 30, 60 or 120 bytes.
            const void *data = t.size == 1 ? static_cast<const void *>(b8.data())
                               : t.size == 2 ? static_cast<const void *>(b16.data())
                                             : static_cast<const void *>(idx.data());
            f.gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * t.size), data, GL_STATIC_DRAW);
            f.clear();
            f.gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(idx.size()), t.type, nullptr);
            E2E_CHECK_EQ(f.lit(), expected) << e2e::kind_name(k) << " type " << e2e::hex(t.type);
            // The same through glDrawRangeElements, and only the last two quads from an offset.
            f.clear();
            // The range must cover every index drawn: 4 is the first vertex of quad 1 and 63 the
            // last of quad 15.
            f.gl.DrawRangeElements(GL_TRIANGLES, 4, 63, static_cast<GLsizei>(idx.size()), t.type, nullptr);
            E2E_CHECK_EQ(f.lit(), expected) << e2e::kind_name(k) << " range type " << e2e::hex(t.type);
            f.clear();
            // With an index buffer bound the pointer is an offset in bytes. Skipping quads 1, 3
            // and 4 means 18 indices, so 18, 36 or 72 bytes, and the 12 left draw columns 10 and
            // 15.
            f.gl.DrawElements(GL_TRIANGLES, 12, t.type, reinterpret_cast<void *>(static_cast<uintptr_t>(18 * t.size)));
            E2E_CHECK_EQ(f.lit(), std::string("0000000000100001")) << e2e::kind_name(k) << " offset " << e2e::hex(t.type);
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// Primitive restart with a chosen index (3.1 and later) and with the fixed all-ones index
// (ES 3.0 and 4.3's GL_PRIMITIVE_RESTART_FIXED_INDEX): a strip broken into separate quads.
E2E_CASE(primitive_restart_breaks_strips) {
    for (e2e::kind k : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = W, .height = H});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        draw_fixture f(c);
        // Quads 2 and 6 as strips (0, 1, 3, 2 of each), separated by the restart index; without
        // restart the index would join them through the vertices between.
        const uint16_t fixed = 0xFFFF;
        // A strip zigzags, so the two top corners swap places compared with the fan order: 8, 9,
        // 11, 10 are bottom left, bottom right, top left, top right of quad 2.
        const uint16_t strip[9] = {8, 9, 11, 10, fixed, 24, 25, 27, 26};
        f.gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof strip, strip, GL_STATIC_DRAW);
        f.clear();
        // Desktop GL needs both the switch and the index value. The fixed variant takes the
        // largest value of the index type, here 0xFFFF for 16 bits.
        if (k == e2e::kind::core33) {
            f.gl.Enable(GL_PRIMITIVE_RESTART);
            f.gl.PrimitiveRestartIndex(0xFFFF);
        } else {
            f.gl.Enable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
        }
        f.gl.DrawElements(GL_TRIANGLE_STRIP, 9, GL_UNSIGNED_SHORT, nullptr);
        E2E_CHECK_EQ(f.lit(), std::string("0010001000000000")) << e2e::kind_name(k);
        if (k == e2e::kind::core33) {
            // A chosen index other than all ones.
            const uint16_t strip7[9] = {8, 9, 11, 10, 7, 24, 25, 27, 26};
            // 7 is also a real vertex, the top left of column 1. If it were drawn instead of
            // restarting, triangles such as 10, 7, 24 would reach across the columns between the
            // quads.
            f.gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof strip7, strip7, GL_STATIC_DRAW);
            f.gl.PrimitiveRestartIndex(7);
            f.clear();
            f.gl.DrawElements(GL_TRIANGLE_STRIP, 9, GL_UNSIGNED_SHORT, nullptr);
            E2E_CHECK_EQ(f.lit(), std::string("0010001000000000")) << "index 7";
            f.gl.Disable(GL_PRIMITIVE_RESTART);
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

E2E_CASE(base_vertex_draws) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33}) {
        e2e::context c({.kind = k, .width = W, .height = H});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        draw_fixture f(c);
        std::vector<uint32_t> idx;
        // Indices 0 to 7 only, so whichever other columns light up can come from the base vertex
        // alone.
        quad_indices(idx, 0);
        quad_indices(idx, 1);
        const std::vector<uint16_t> b16 = narrowed<uint16_t>(idx);
        f.gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(b16.size() * 2), b16.data(), GL_STATIC_DRAW);
        // A context that does not offer the entry point is passed over without failing the case.
        if (f.gl.DrawElementsBaseVertex == nullptr) continue;
        f.clear();
        // The base is added to each index after it is fetched: 0 to 7 become 20 to 27, columns 5
        // and 6.
        f.gl.DrawElementsBaseVertex(GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, nullptr, 4 * 5);
        E2E_CHECK_EQ(f.lit(), std::string("0000011000000000")) << e2e::kind_name(k);
        f.clear();
        // The range 0 to 7 is that of the indices before the base is added. Offset 12 skips six
        // 16-bit indices, so quad 1's 4 to 7 become 56 to 59, column 14.
        f.gl.DrawRangeElementsBaseVertex(GL_TRIANGLES, 0, 7, 6, GL_UNSIGNED_SHORT,
                                         reinterpret_cast<void *>(static_cast<uintptr_t>(12)), 4 * 13);
        E2E_CHECK_EQ(f.lit(), std::string("0000000000000010")) << e2e::kind_name(k);
        // glMultiDrawElementsBaseVertex: two draws with their own base vertex.
        const GLsizei counts[2] = {6, 6};
        const void *offsets[2] = {nullptr, reinterpret_cast<void *>(static_cast<uintptr_t>(12))};
        // The first draw takes quad 0 plus 8, vertices 8 to 11 in column 2. The second starts at
        // quad 1 and adds 28, giving 32 to 35 in column 8.
        const GLint bases[2] = {4 * 2, 4 * 7};
        f.clear();
        f.gl.MultiDrawElementsBaseVertex(GL_TRIANGLES, counts, GL_UNSIGNED_SHORT, offsets, 2, bases);
        E2E_CHECK_EQ(f.lit(), std::string("0010000010000000")) << e2e::kind_name(k);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// Instances offset by gl_InstanceID, their colour from a per-instance attribute (divisor 1
// and 2), from arrays and from indices.
E2E_CASE(instanced_draws_with_divisors) {
    for (e2e::kind k : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = W, .height = H});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        draw_fixture f(c, true);
        const e2e::gl_api &gl = f.gl;
        const uint8_t colors[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
        GLuint cbo = 0;
        gl.GenBuffers(1, &cbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, cbo);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof colors, colors, GL_STATIC_DRAW);
        gl.EnableVertexAttribArray(2);
        // Normalized, so 255 arrives in the shader as 1.0 and the pixels can be compared with the
        // table byte for byte.
        gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, nullptr);
        for (GLuint divisor : {1u, 2u}) {
            // With divisor 1 the attribute advances for each instance; with 2, instances 0 and 1
            // share the first colour and 2 and 3 the second.
            gl.VertexAttribDivisor(2, divisor);
            f.clear();
            gl.DrawArraysInstanced(GL_TRIANGLE_FAN, 0, 4, 4);  // column 0, instances 0..3
            uint8_t px[W * 4];
            gl.ReadPixels(0, 1, W, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            for (int i = 0; i < 4; ++i) {
                const uint8_t *want = colors[i / divisor];
                // The unary plus in the message turns the bytes into ints, which a stream prints
                // as numbers and not as characters.
                E2E_CHECK(memcmp(px + i * 4, want, 4) == 0)
                    << e2e::kind_name(k) << " divisor " << divisor << " instance " << i << " is " << +px[i * 4] << ","
                    << +px[i * 4 + 1] << "," << +px[i * 4 + 2];
            }
            E2E_CHECK(px[4 * 4] == 0 && px[4 * 4 + 1] == 0) << "column 4 stays clear";
        }
        // The loop leaves the divisor at 2; this goes back to one colour per instance, so the
        // three instances below are red, green and blue.
        gl.VertexAttribDivisor(2, 1);
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        f.clear();
        gl.DrawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, 3);
        E2E_CHECK_EQ(f.lit(), std::string("1110000000000000")) << e2e::kind_name(k);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

E2E_CASE(multi_draw_arrays) {
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33}) {
        e2e::context c({.kind = k, .width = W, .height = H});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        draw_fixture f(c);
        // First vertices, not columns: 4, 32 and 56 start columns 1, 8 and 14. Four vertices as a
        // fan fill one column, and no index buffer is read.
        const GLint firsts[3] = {4 * 1, 4 * 8, 4 * 14};
        const GLsizei counts[3] = {4, 4, 4};
        f.clear();
        f.gl.MultiDrawArrays(GL_TRIANGLE_FAN, firsts, counts, 3);
        E2E_CHECK_EQ(f.lit(), std::string("0100000010000010")) << e2e::kind_name(k);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}
