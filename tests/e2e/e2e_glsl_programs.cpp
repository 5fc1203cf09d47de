// Shading-language programs through the API on the core 3.3 and ES 3.0 contexts (and GLSL 1.30
// on the 3.0 one): uniforms of each type and uniform blocks, varyings with each interpolation,
// several fragment outputs, integer and shadow samplers, a geometry shader.
#include <string.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

// The text must come first in each shader, since #version may only follow blanks and comments. ES
// gets default precisions because its fragment shaders have none for float. A kind that is neither
// es30 nor core33 falls through to GLSL 1.30.
std::string head(e2e::kind k) {
    return k == e2e::kind::es30 ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
           : k == e2e::kind::core33 ? "#version 330 core\n"
                                    : "#version 130\n";
}

// A full-window quad drawn with the program, position in attribute "position".
void draw_quad(e2e::context &c, GLuint program) {
    // The program must be linked and have an active attribute called "position". The program is
    // left current on return, and uniforms set on it beforehand still hold, because they are
    // program state and not context state.
    const e2e::gl_api &gl = c.gl;
    // The corners go round the window, as GL_TRIANGLE_FAN needs: the fan makes triangles (0, 1, 2)
    // and (0, 2, 3), which together cover every pixel.
    const float quad[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    GLuint vao = 0, vbo = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    // The location is asked for on each call because kPassVertex gives none, so the linker may
    // choose a different one for each program.
    const GLint loc = gl.GetAttribLocation(program, "position");
    E2E_CHECK(loc >= 0);
    if (loc < 0) return;
    gl.EnableVertexAttribArray(static_cast<GLuint>(loc));
    // Stride 0 means tightly packed, here 8 bytes a vertex, and the null pointer is byte offset 0
    // in the buffer bound to GL_ARRAY_BUFFER, not a client address.
    gl.VertexAttribPointer(static_cast<GLuint>(loc), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.UseProgram(program);
    gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
    // Deleting straight after the draw is allowed, because GL behaves as if the draw had finished
    // reading the buffer. Both deletions also drop the bindings back to 0, so a later call starts
    // with nothing bound.
    gl.DeleteBuffers(1, &vbo);
    gl.DeleteVertexArrays(1, &vao);
}

// There is no #version line here: callers put head(k) in front. The in qualifier is accepted by
// all three language versions used, so one text serves every kind.
const char *kPassVertex = "in vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

// Tests that loop over this list make a new context for each kind, and go on to the next kind when
// one can't be made.
constexpr e2e::kind kKinds[] = {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30};

}  // namespace

// Each uniform type set through its glUniform* call, turned into the output colour.
E2E_CASE(uniforms_of_each_type) {
    // One row of the table: a declaration, an expression that turns the uniform into a colour, a
    // setter and the bytes the colour should give. The expression must really use u, since an
    // unused uniform is not active and its location would be -1.
    struct uniform_case {
        const char *decl;   // declaration
        const char *color;  // expression giving the output colour
        // Null for the struct row, because a struct uniform has no location of its own; the loop
        // below then sets u.a and u.b by their full names.
        void (*set)(const e2e::gl_api &gl, GLint loc);
        // Red, green, blue, alpha, compared with a tolerance of 1 because values such as 0.5 x 255
        // = 127.5 fall between two bytes.
        uint8_t expected[4];
        bool needs_330;  // unsigned integers need 1.30 on desktop: all have it; matrices 2x3 etc. too
    };
    const uniform_case cases[] = {
        {"uniform float u;", "vec4(u, 0.0, 0.0, 1.0)", [](const e2e::gl_api &gl, GLint l) { gl.Uniform1f(l, 0.5f); },
         {128, 0, 0, 255}, false},
        {"uniform vec4 u;", "u", [](const e2e::gl_api &gl, GLint l) { gl.Uniform4f(l, 0.0f, 0.25f, 0.5f, 1.0f); },
         {0, 64, 128, 255}, false},
        {"uniform ivec3 u;", "vec4(vec3(u) / 255.0, 1.0)", [](const e2e::gl_api &gl, GLint l) { gl.Uniform3i(l, 10, 20, 30); },
         {10, 20, 30, 255}, false},
        {"uniform uvec2 u;", "vec4(float(u.x) / 255.0, float(u.y >> 1u) / 255.0, 0.0, 1.0)",
         [](const e2e::gl_api &gl, GLint l) { gl.Uniform2ui(l, 200u, 100u); }, {200, 50, 0, 255}, false},
        {"uniform bool u;", "u ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0)",
         [](const e2e::gl_api &gl, GLint l) { gl.Uniform1i(l, 1); }, {0, 255, 0, 255}, false},
        {"uniform mat2 u;", "vec4(u * vec2(1.0, 0.0), u[1])",
         [](const e2e::gl_api &gl, GLint l) {
             // Matrices are column by column: column 0 is (0.2, 0.4) and column 1 is (0.6, 0.8).
             // Multiplying by (1, 0) picks column 0, giving 51 and 102, and u[1] gives 153 and
             // 204.
             const float m[4] = {0.2f, 0.4f, 0.6f, 0.8f};
             gl.UniformMatrix2fv(l, 1, GL_FALSE, m);
         },
         {51, 102, 153, 204}, false},
        {"uniform mat3 u;", "vec4(u * vec3(0.0, 0.0, 1.0), 1.0)",
         [](const e2e::gl_api &gl, GLint l) {
             // Only column 2, the last three floats, is nonzero, and multiplying by (0, 0, 1)
             // picks it out. A column and row mix-up would give (0, 0, 0.5) instead of (0.1, 0.3,
             // 0.5).
             const float m[9] = {0, 0, 0, 0, 0, 0, 0.1f, 0.3f, 0.5f};
             gl.UniformMatrix3fv(l, 1, GL_FALSE, m);
         },
         {26, 77, 128, 255}, false},
        {"uniform mat4 u;", "u * vec4(1.0, 0.0, 0.0, 0.0)",  // transpose: row 0 becomes column 0
         [](const e2e::gl_api &gl, GLint l) {
             // With GL_TRUE the four nonzero floats are the first row, so column 0 is (0.2, 0, 0,
             // 0) and the colour is 51, 0, 0, 0. Were the flag ignored, they would be column 0 and
             // the colour 51, 102, 153, 204.
             const float m[16] = {0.2f, 0.4f, 0.6f, 0.8f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
             gl.UniformMatrix4fv(l, 1, GL_TRUE, m);
         },
         {51, 0, 0, 0}, false},
        {"uniform float u[3];", "vec4(u[0], u[1], u[2], 1.0)",
         [](const e2e::gl_api &gl, GLint l) {
             // The location of "u" is that of u[0], and the count of 3 fills the elements after it
             // from the same call.
             const float v[3] = {0.1f, 0.2f, 0.3f};
             gl.Uniform1fv(l, 3, v);
         },
         {26, 51, 77, 255}, false},
        {"struct S { float a; vec2 b; }; uniform S u;", "vec4(u.a, u.b, 1.0)", nullptr, {64, 128, 191, 255}, false},
    };
    for (e2e::kind k : kKinds) {
        e2e::context c({.kind = k, .width = 4, .height = 4});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        for (const uniform_case &u : cases) {
            const std::string vs = head(k) + kPassVertex;
            // For the first row on core 3.3 this yields the version line, "uniform float u;", the
            // output declaration, and a main that assigns vec4(u, 0.0, 0.0, 1.0) to result.
            const std::string fs = head(k) + u.decl + "\nout vec4 result;\nvoid main() { result = " + u.color + "; }\n";
            const GLuint p = c.program(vs.c_str(), fs.c_str());
            E2E_CHECK(p != 0) << e2e::kind_name(k) << " " << u.decl;
            if (p == 0) continue;
            // glUniform* writes to the current program, so this has to come before the setters;
            // the UseProgram inside draw_quad would be too late for them.
            gl.UseProgram(p);
            if (u.set != nullptr) {
                const GLint loc = gl.GetUniformLocation(p, "u");
                E2E_CHECK(loc >= 0) << u.decl;
                u.set(gl, loc);
            } else {
                gl.Uniform1f(gl.GetUniformLocation(p, "u.a"), 0.25f);
                gl.Uniform2f(gl.GetUniformLocation(p, "u.b"), 0.5f, 0.75f);
            }
            // Clearing removes the previous row's colour, so a draw that wrote nothing can't pass
            // on what an earlier row left behind.
            gl.Clear(GL_COLOR_BUFFER_BIT);
            draw_quad(c, p);
            E2E_CHECK_PIXEL_NEAR(c, 1, 1, u.expected[0], u.expected[1], u.expected[2], u.expected[3], 1)
                << e2e::kind_name(k) << " " << u.decl;
            gl.DeleteProgram(p);
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// A std140 uniform block read from a buffer bound to a binding point; the layout queries give
// the offsets the rules give.
E2E_CASE(uniform_blocks_from_buffers) {
    // The 3.0 context is left out because GLSL 1.30 has no uniform blocks of its own.
    for (e2e::kind k : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 4, .height = 4});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        const std::string vs = head(k) + kPassVertex;
        const std::string fs = head(k) +
                               "layout(std140) uniform Colors { float scale; vec3 tint; vec4 pair[2]; };\n"
                               "out vec4 result;\n"
                               "void main() { result = vec4(tint * scale, pair[1].w); }\n";
        const GLuint p = c.program(vs.c_str(), fs.c_str());
        E2E_REQUIRE(p != 0);
        const GLuint block = gl.GetUniformBlockIndex(p, "Colors");
        E2E_REQUIRE(block != GL_INVALID_INDEX);
        GLint size = 0;
        gl.GetActiveUniformBlockiv(p, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        E2E_CHECK_EQ(size, 64) << e2e::kind_name(k);  // 4 + pad to 16, vec3 at 16, vec4[2] at 32
        // The block has no instance name, so its members are queried without a prefix, and an
        // array is queried by its first element.
        const char *names[3] = {"scale", "tint", "pair[0]"};
        GLuint indices[3] = {};
        gl.GetUniformIndices(p, 3, names, indices);
        GLint offsets[3] = {}, strides[3] = {};
        gl.GetActiveUniformsiv(p, 3, indices, GL_UNIFORM_OFFSET, offsets);
        gl.GetActiveUniformsiv(p, 3, indices, GL_UNIFORM_ARRAY_STRIDE, strides);
        E2E_CHECK_EQ(offsets[0], 0);
        E2E_CHECK_EQ(offsets[1], 16);
        E2E_CHECK_EQ(offsets[2], 32);
        // std140 rounds an array's stride up to 16 bytes, which a vec4 fills exactly. The other
        // two members are not arrays, so their strides are not compared.
        E2E_CHECK_EQ(strides[2], 16);
        // Sixteen floats are the 64 bytes of the block, and an index here is the byte offset
        // divided by 4: tint at byte 16 starts at data[4], and data[1] to data[3] are padding.
        float data[16] = {};
        data[0] = 0.5f;
        data[4] = 1.0f, data[5] = 0.5f, data[6] = 0.25f;
        // pair starts at byte 32, which is index 8, so pair[1] starts at index 12 and its w is 3
        // further on.
        data[12 + 3] = 0.75f;
        GLuint ubo = 0;
        gl.GenBuffers(1, &ubo);
        gl.BindBuffer(GL_UNIFORM_BUFFER, ubo);
        gl.BufferData(GL_UNIFORM_BUFFER, sizeof data, data, GL_STATIC_DRAW);
        // The block and the buffer meet only through the number 3, given once on the program's
        // side and once on the context's. Blocks start at binding 0, so a lost UniformBlockBinding
        // would leave the shader reading a point with no buffer.
        gl.UniformBlockBinding(p, block, 3);
        gl.BindBufferBase(GL_UNIFORM_BUFFER, 3, ubo);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        draw_quad(c, p);
        // tint x scale is (0.5, 0.25, 0.125), or 128, 64 and 32, and alpha is 0.75 x 255 = 191.25.
        E2E_CHECK_PIXEL_NEAR(c, 1, 1, 128, 64, 32, 191, 1) << e2e::kind_name(k);
        // The buffer changed after a draw: the next draw reads the new values.
        data[0] = 1.0f;
        // Only the first 4 bytes, scale, are rewritten. BindBufferBase also set the general
        // GL_UNIFORM_BUFFER binding, so this reaches the same buffer. Doubling scale doubles the
        // three colours, while alpha keeps 191.
        gl.BufferSubData(GL_UNIFORM_BUFFER, 0, 4, data);
        draw_quad(c, p);
        E2E_CHECK_PIXEL_NEAR(c, 1, 1, 255, 128, 64, 191, 1) << e2e::kind_name(k);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// Varyings across a quad of four differently coloured corners: smooth ones interpolate, flat
// ones take the provoking (last) vertex of each triangle.
E2E_CASE(varying_interpolation_qualifiers) {
    for (e2e::kind k : kKinds) {
        e2e::context c({.kind = k, .width = 16, .height = 16});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        // Both outputs copy the same attribute, so any difference between them comes from the flat
        // qualifier alone.
        const std::string vs = head(k) +
                               "in vec2 position; in vec4 color;\n"
                               "out vec4 smooth_color; flat out vec4 flat_color;\n"
                               "void main() { smooth_color = color; flat_color = color; gl_Position = vec4(position, 0.0, "
                               "1.0); }\n";
        const std::string fs = head(k) +
                               "in vec4 smooth_color; flat in vec4 flat_color; uniform int which;\n"
                               "out vec4 result;\n"
                               "void main() { result = which == 0 ? smooth_color : flat_color; }\n";
        const GLuint p = c.program(vs.c_str(), fs.c_str());
        E2E_REQUIRE(p != 0);
        // Two triangles: (0, 1, 2) and (0, 2, 3); vertex 2 is green, vertex 3 blue.
        const float v[4][6] = {{-1, -1, 1, 0, 0, 1}, {1, -1, 1, 0, 0, 1}, {1, 1, 0, 1, 0, 1}, {-1, 1, 0, 0, 1, 1}};
        GLuint vao = 0, vbo = 0;
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        gl.GenBuffers(1, &vbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STATIC_DRAW);
        const GLint pos = gl.GetAttribLocation(p, "position"), col = gl.GetAttribLocation(p, "color");
        E2E_REQUIRE(pos >= 0 && col >= 0);
        gl.EnableVertexAttribArray(static_cast<GLuint>(pos));
        // A vertex is 6 floats, 24 bytes: two for the position, then four for the colour, which
        // therefore starts at byte 8.
        gl.VertexAttribPointer(static_cast<GLuint>(pos), 2, GL_FLOAT, GL_FALSE, 24, nullptr);
        gl.EnableVertexAttribArray(static_cast<GLuint>(col));
        gl.VertexAttribPointer(static_cast<GLuint>(col), 4, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void *>(8));
        gl.UseProgram(p);
        const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        GLuint ibo = 0;
        gl.GenBuffers(1, &ibo);
        // The element buffer binding is part of the vertex array object, so vao must be bound
        // here; the null pointer in DrawElements is then an offset into this buffer.
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof idx, idx, GL_STATIC_DRAW);
        gl.Uniform1i(gl.GetUniformLocation(p, "which"), 1);
        gl.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        // The quad is split along the diagonal from lower left to upper right, and window y counts
        // from the bottom. (14, 2) lies well inside triangle (0, 1, 2) and (2, 14) well inside (0,
        // 2, 3), so edge rules don't matter.
        E2E_CHECK_PIXEL(c, 14, 2, 0, 255, 0, 255) << e2e::kind_name(k) << " flat, lower right triangle";
        E2E_CHECK_PIXEL(c, 2, 14, 0, 0, 255, 255) << e2e::kind_name(k) << " flat, upper left triangle";
        // No clear is needed between the passes, because the second draw covers the whole window
        // again with the other varying.
        gl.Uniform1i(gl.GetUniformLocation(p, "which"), 0);
        gl.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        // Pixel (12, 4) of the lower right triangle: barycentric weights from its centre.
        // Triangle (-1,-1) red, (1,-1) red, (1,1) green: the green weight is (y + 1) / 2 at the
        // pixel centre's y, whatever its x.
        const double y = (4.5 / 16) * 2 - 1;
        // Here y is -0.4375, so the green weight is 0.28125 and g is 72. The weights add up to 1
        // and the other two corners are both red, so r takes the remaining 183.
        const int g = static_cast<int>((y + 1) / 2 * 255 + 0.5), r = 255 - g;
        E2E_CHECK_PIXEL_NEAR(c, 12, 4, r, g, 0, 255, 1) << e2e::kind_name(k) << " smooth";
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// Two colour outputs into two attachments, by layout location and by glBindFragDataLocation.
E2E_CASE(fragment_outputs_into_two_attachments) {
    for (e2e::kind k : kKinds) {
        e2e::context c({.kind = k, .width = 4, .height = 4});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        GLuint tex[2] = {}, fbo = 0;
        gl.GenTextures(2, tex);
        // The storage starts with undefined contents; that does no harm, since the quad writes
        // every pixel of both textures before either is read.
        for (GLuint t : tex) {
            gl.BindTexture(GL_TEXTURE_2D, t);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[0], 0);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, tex[1], 0);
        const GLenum bufs[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        // Entry i of this list receives the output at location i. A new framebuffer object draws
        // to attachment 0 alone, so without this call the second output would be dropped.
        gl.DrawBuffers(2, bufs);
        // GLSL 1.30 has no layout(location) on fragment outputs, so there the locations must come
        // from the API.
        const bool layouts = k != e2e::kind::legacy30;
        const std::string vs = head(k) + kPassVertex;
        // second is declared before first on purpose of the check: locations handed out in order
        // of declaration would swap red and blue, and the pixels below would show it.
        const std::string fs = head(k) +
                               (layouts ? "layout(location = 1) out vec4 second;\nlayout(location = 0) out vec4 first;\n"
                                        : "out vec4 second;\nout vec4 first;\n") +
                               "void main() { first = vec4(1.0, 0.0, 0.0, 1.0); second = vec4(0.0, 0.0, 1.0, 1.0); }\n";
        GLuint p = 0;
        if (layouts) {
            p = c.program(vs.c_str(), fs.c_str());
        } else {
            const GLuint v = c.shader(GL_VERTEX_SHADER, vs.c_str()), f = c.shader(GL_FRAGMENT_SHADER, fs.c_str());
            p = gl.CreateProgram();
            gl.AttachShader(p, v);
            gl.AttachShader(p, f);
            // These bindings take effect only at the next link, so they must come before
            // LinkProgram. That is why this branch attaches and links the shaders itself.
            gl.BindFragDataLocation(p, 0, "first");
            gl.BindFragDataLocation(p, 1, "second");
            gl.LinkProgram(p);
            GLint linked = 0;
            gl.GetProgramiv(p, GL_LINK_STATUS, &linked);
            E2E_CHECK_EQ(linked, GL_TRUE);
            E2E_CHECK_EQ(gl.GetFragDataLocation(p, "first"), 0);
            E2E_CHECK_EQ(gl.GetFragDataLocation(p, "second"), 1);
        }
        E2E_REQUIRE(p != 0);
        draw_quad(c, p);
        // The read buffer selects the attachment that pixels are read from, so one draw serves
        // both checks.
        gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
        E2E_CHECK_PIXEL(c, 1, 1, 255, 0, 0, 255) << e2e::kind_name(k);
        gl.ReadBuffer(GL_COLOR_ATTACHMENT1);
        E2E_CHECK_PIXEL(c, 1, 1, 0, 0, 255, 255) << e2e::kind_name(k);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// Integer textures through isampler2D and usampler2D with texelFetch, and a depth texture
// through sampler2DShadow comparing against the reference.
E2E_CASE(integer_and_shadow_samplers) {
    for (e2e::kind k : kKinds) {
        e2e::context c({.kind = k, .width = 4, .height = 4});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        GLuint tex[3] = {};
        gl.GenTextures(3, tex);
        const int32_t ivals[4] = {-5, 100, 7, 1};
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, tex[0]);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32I, 1, 1, 0, GL_RGBA_INTEGER, GL_INT, ivals);
        // The default minifying filter wants mipmaps, and with level 0 alone the texture would be
        // incomplete. Integer textures also can't be filtered linearly, so both filters must be
        // nearest.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        const uint8_t uvals[4] = {200, 20, 2, 255};
        gl.ActiveTexture(GL_TEXTURE1);
        gl.BindTexture(GL_TEXTURE_2D, tex[1]);
        // Integer textures need one of the _INTEGER formats; plain GL_RGBA with an integer
        // internal format is an error.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8UI, 1, 1, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, uvals);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        const float depth = 0.5f;
        gl.ActiveTexture(GL_TEXTURE2);
        gl.BindTexture(GL_TEXTURE_2D, tex[2]);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, 1, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // A shadow sampler gives a defined result only when its texture has comparison switched
        // on. The lookup then returns the outcome of the test against ref, not the stored depth.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LESS);
        gl.ActiveTexture(GL_TEXTURE0);
        const std::string vs = head(k) + kPassVertex;
        // ES has no default precision for these three sampler types, so leaving out the precision
        // statements would stop the shader from compiling there.
        const std::string fs =
            head(k) + (k == e2e::kind::es30 ? "precision highp isampler2D; precision highp usampler2D; "
                                              "precision highp sampler2DShadow;\n"
                                            : "") +
            "uniform isampler2D ints; uniform usampler2D uints; uniform sampler2DShadow depths; uniform float ref;\n"
            "out vec4 result;\n"
            "void main() {\n"
            "  ivec4 i = texelFetch(ints, ivec2(0), 0);\n"
            "  uvec4 u = texelFetch(uints, ivec2(0), 0);\n"
            "  float lit = texture(depths, vec3(0.5, 0.5, ref));\n"
            "  result = vec4(float(i.y + i.x) / 255.0, float(u.x - u.z) / 255.0, lit, float(textureSize(ints, 0).x));\n"
            "}\n";
        const GLuint p = c.program(vs.c_str(), fs.c_str());
        E2E_REQUIRE(p != 0);
        gl.UseProgram(p);
        // A sampler uniform holds the number of a texture unit, not a texture name, so 0, 1 and 2
        // match the ActiveTexture calls above.
        gl.Uniform1i(gl.GetUniformLocation(p, "ints"), 0);
        gl.Uniform1i(gl.GetUniformLocation(p, "uints"), 1);
        gl.Uniform1i(gl.GetUniformLocation(p, "depths"), 2);
        // Red is 100 + (-5) = 95, which needs the sign kept; green is 200 - 2 = 198; alpha is the
        // texture width, 1, which reads as 255. Only blue depends on ref.
        for (float ref : {0.25f, 0.75f}) {
            gl.Uniform1f(gl.GetUniformLocation(p, "ref"), ref);
            draw_quad(c, p);
            // ref < depth passes GL_LESS (1.0); ref 0.75 fails (0.0).
            E2E_CHECK_PIXEL(c, 1, 1, 95, 198, ref < depth ? 255 : 0, 255) << e2e::kind_name(k) << " ref " << ref;
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// A geometry shader (3.3 core) that emits each triangle twice, the copy shifted right by half
// the window.
E2E_CASE(geometry_shader_emits_copies) {
    e2e::context c({.kind = e2e::kind::core33, .width = 16, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const char *vs = "#version 330 core\nin vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
    // Two copies of three vertices need max_vertices = 6. EndPrimitive ends the strip after each
    // copy; without it the six vertices would form one strip with extra triangles between the
    // copies. color is set again for each vertex because outputs are undefined after EmitVertex.
    // Clip space is 2 wide and w is 1, so adding 1 to x moves a copy by half the window.
    const char *gs = "#version 330 core\n"
                     "layout(triangles) in; layout(triangle_strip, max_vertices = 6) out;\n"
                     "out vec4 color;\n"
                     "void main() {\n"
                     "  for (int copy = 0; copy < 2; ++copy) {\n"
                     "    for (int i = 0; i < 3; ++i) {\n"
                     "      color = copy == 0 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0);\n"
                     "      gl_Position = gl_in[i].gl_Position + vec4(float(copy), 0.0, 0.0, 0.0);\n"
                     "      EmitVertex();\n"
                     "    }\n"
                     "    EndPrimitive();\n"
                     "  }\n"
                     "}\n";
    const char *fs = "#version 330 core\nin vec4 color;\nout vec4 result;\nvoid main() { result = color; }\n";
    const GLuint v = c.shader(GL_VERTEX_SHADER, vs), g = c.shader(GL_GEOMETRY_SHADER, gs), f = c.shader(GL_FRAGMENT_SHADER, fs);
    E2E_REQUIRE(v != 0 && g != 0 && f != 0);
    const GLuint p = gl.CreateProgram();
    gl.AttachShader(p, v);
    gl.AttachShader(p, g);
    gl.AttachShader(p, f);
    gl.LinkProgram(p);
    GLint linked = 0;
    gl.GetProgramiv(p, GL_LINK_STATUS, &linked);
    E2E_REQUIRE(linked == GL_TRUE);
    // The left half of the window as a quad: x from -1 to 0.
    const float quad[6][2] = {{-1, -1}, {0, -1}, {0, 1}, {-1, -1}, {0, 1}, {-1, 1}};
    GLuint vao = 0, vbo = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    const GLint pos = gl.GetAttribLocation(p, "position");
    E2E_REQUIRE(pos >= 0);
    gl.EnableVertexAttribArray(static_cast<GLuint>(pos));
    gl.VertexAttribPointer(static_cast<GLuint>(pos), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.UseProgram(p);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    // Two triangles go in and four come out, the red pair on the left half and the green pair on
    // the right.
    gl.DrawArrays(GL_TRIANGLES, 0, 6);
    // The centre of column 2 is at x = -0.6875, in the unshifted copy, and that of column 12 is at
    // 0.5625, which only the shifted copy reaches; otherwise it would stay at the black clear
    // colour.
    E2E_CHECK_PIXEL(c, 2, 4, 255, 0, 0, 255);
    E2E_CHECK_PIXEL(c, 12, 4, 0, 255, 0, 255);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Program-level link rules: on ES 3.0 a program needs both a vertex and a fragment shader; on
// the 3.0 compatibility context a generic input without a location next to gl_Vertex (which
// takes generic location 0) gets location 1, and the pair draws.
E2E_CASE(program_stage_rules_and_the_gl_vertex_location) {
    {
        // Each half of the test has its own block, so this context is gone before the next one is
        // made.
        e2e::context c({.kind = e2e::kind::es30, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const GLuint fs = c.shader(GL_FRAGMENT_SHADER, "#version 300 es\nprecision mediump float;\nout vec4 o;\n"
                                                       "void main() { o = vec4(1.0); }\n");
        E2E_REQUIRE(fs != 0);
        const GLuint prog = gl.CreateProgram();
        gl.AttachShader(prog, fs);
        gl.LinkProgram(prog);
        // Starting at -1 means that a 0 afterwards was written by the query and is not just the
        // initial value.
        GLint linked = -1;
        gl.GetProgramiv(prog, GL_LINK_STATUS, &linked);
        E2E_CHECK_EQ(linked, 0);
        gl.DeleteProgram(prog);
        gl.DeleteShader(fs);
        // A failed link is reported through the link status and raises no GL error, so the error
        // state must still be clear here.
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
    {
        e2e::context c({.kind = e2e::kind::legacy30, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        // tint has no location in the text and none is bound through the API, so the linker has to
        // choose one.
        const GLuint prog = c.program("#version 130\nin vec4 tint;\nout vec4 v_tint;\n"
                                      "void main() { v_tint = tint; gl_Position = gl_Vertex; }\n",
                                      "#version 130\nin vec4 v_tint;\nvoid main() { gl_FragColor = v_tint; }\n");
        E2E_REQUIRE(prog != 0);
        E2E_CHECK_EQ(gl.GetAttribLocation(prog, "tint"), 1);
        gl.UseProgram(prog);
        // No array is enabled for attribute 1, so this current value serves every vertex and the
        // whole quad comes out green. Had tint landed on another location, it would not receive
        // this colour.
        gl.VertexAttrib4f(1, 0.0f, 1.0f, 0.0f, 1.0f);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        // Each glVertex call supplies gl_Vertex and completes a vertex with the current values of
        // the other attributes, so VertexAttrib4f had to come first.
        gl.Begin(GL_QUADS);
        gl.Vertex2f(-1, -1), gl.Vertex2f(1, -1), gl.Vertex2f(1, 1), gl.Vertex2f(-1, 1);
        gl.End();
        E2E_CHECK_PIXEL(c, 4, 4, 0, 255, 0, 255);
        // A program that is still current is only marked for deletion, so it is released first.
        gl.UseProgram(0);
        gl.DeleteProgram(prog);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// One fragment shader object linked into programs, recompiled between the links and linked
// beside a second fragment shader: each program draws what its shaders' texts say. The shader's
// functions and globals are what the link alone may simplify (a call, a global written once, a
// global written and never read), so each link starts from the compile and does its own part.
E2E_CASE(shader_recompiled_between_links_draws_each_text) {
    e2e::context c({.kind = e2e::kind::core33, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const std::string vs_text = head(e2e::kind::core33) + kPassVertex;
    // o = (h, 0, 1 - h, 1) for h = half_of(g), g written once: each byte round(255 x value).
    auto fragment = [](const char *g) {
        // u is never set and stays 0, which can't show, as unread never reaches the output. The
        // line defining half_of must stay exactly as it is, because the split further down
        // searches for that same text.
        return head(e2e::kind::core33) + "out vec4 o;\nfloat g;\nfloat unread;\nuniform float u;\n"
               "float half_of(float v) { return v * 0.5; }\n"
               "void main() { g = " + g + "; unread = u; float h = half_of(g); o = vec4(h, 0.0, 1.0 - h, 1.0); }\n";
    };
    const GLuint vs = c.shader(GL_VERTEX_SHADER, vs_text.c_str());
    const std::string first = fragment("0.8"), second = fragment("2.0");
    const GLuint fs = c.shader(GL_FRAGMENT_SHADER, first.c_str());
    E2E_REQUIRE(vs != 0 && fs != 0);
    // An extra of 0 means no second fragment shader. fs is captured by reference and keeps its
    // name throughout, so each call links whatever was last compiled into it.
    auto link = [&](GLuint extra) {
        const GLuint p = gl.CreateProgram();
        gl.AttachShader(p, vs);
        gl.AttachShader(p, fs);
        if (extra != 0) gl.AttachShader(p, extra);
        gl.LinkProgram(p);
        GLint ok = 0;
        gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
        E2E_CHECK_EQ(ok, GL_TRUE);
        return p;
    };
    // The clear colour is green while every expected colour has green 0, so a draw that failed
    // would be noticed. draw_quad makes p current.
    auto draws = [&](GLuint p, int red, int blue) {
        gl.ClearColor(0, 1, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        draw_quad(c, p);
        E2E_CHECK_PIXEL(c, 4, 4, red, 0, blue, 255);
    };
    const GLuint p1 = link(0);
    draws(p1, 102, 153);  // h = 0.4
    const char *text = second.c_str();
    // A null length array means the string ends at its null character. The new source alone
    // changes nothing until CompileShader, and p1 keeps the code it was linked with.
    gl.ShaderSource(fs, 1, &text, nullptr);
    gl.CompileShader(fs);
    const GLuint p2 = link(0);
    draws(p2, 255, 0);  // h = 1
    draws(p1, 102, 153);  // the program linked before keeps its own copy
    // A second fragment shader gives half_of another body: the link joins the two texts.
    std::string split = fragment("1.6");
    const size_t at = split.find("float half_of(float v) { return v * 0.5; }\n");
    // The definition becomes a bare prototype, so this shader still compiles but needs the body
    // from elsewhere at link time. If the text were not found, at would be npos and replace would
    // throw.
    split.replace(at, strlen("float half_of(float v) { return v * 0.5; }\n"), "float half_of(float v);\n");
    text = split.c_str();
    gl.ShaderSource(fs, 1, &text, nullptr);
    gl.CompileShader(fs);
    const std::string quarter = head(e2e::kind::core33) + "float half_of(float v) { return v * 0.25; }\n";
    // This shader has no main, which desktop GL allows as long as exactly one of the stage's
    // shaders defines it.
    const GLuint other = c.shader(GL_FRAGMENT_SHADER, quarter.c_str());
    E2E_REQUIRE(other != 0);
    const GLuint p3 = link(other);
    // The old body would give h = 1.6 x 0.5 = 0.8, or 204 and 51, so these bytes show that the
    // second shader's body was used.
    draws(p3, 102, 153);  // h = 1.6 x 0.25
    gl.UseProgram(0);
    for (GLuint p : {p1, p2, p3}) gl.DeleteProgram(p);
    // The programs go first: a shader still attached to a program is only marked, and is freed
    // once nothing holds it.
    for (GLuint s : {vs, fs, other}) gl.DeleteShader(s);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
