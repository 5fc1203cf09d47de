// Arrays of a shader's own indexed by values that differ between the vertices or fragments
// shaded together: gl_VertexID in a vertex shader reads and writes each vertex's own element,
// for arrays given by a constructor, filled element by element, and whole-array copies; a
// fragment shader writes each fragment's own element (GLSL ES 3.00, 1.30 and 3.30).
#include <string>

#include "e2e.h"

namespace {

struct language {
    e2e::kind kind;
    // Holds the #version line and, for GLSL ES, the default precisions a fragment shader needs;
    // the shader text is appended directly, so it has to end in a newline.
    const char *head;
};

// The bodies are shared by all three, so they have to keep to what GLSL 1.30 already offers, such
// as gl_VertexID, array constructors and in/out variables.
constexpr language kLanguages[] = {
    {e2e::kind::es30, "#version 300 es\nprecision highp float;\nprecision highp int;\n"},
    {e2e::kind::legacy30, "#version 130\n"},
    {e2e::kind::core33, "#version 330\n"},
};

// Vertex i is a point at the centre of pixel (2i + 1, 4) of the 8 x 8 viewport; its red is
// element i of an array of values 40 (i + 1) / 255, found through the body's `value`.
const char *const kPositions =
    "    vec2 at[4] = vec2[4](vec2(-0.625, 0.125), vec2(-0.125, 0.125), vec2(0.375, 0.125), vec2(0.875, 0.125));\n"
    "    gl_Position = vec4(at[gl_VertexID], 0.0, 1.0);\n"
    "    gl_PointSize = 1.0;\n";

}  // namespace

E2E_CASE(vertex_arrays_indexed_by_vertex_id) {
    struct body {
        const char *what;
        // It is pasted into main after kPositions, so it must not declare another variable named
        // at.
        const char *code;  // sets float value from an array indexed by gl_VertexID
    };
    // All bodies give vertex i the value 40 (i + 1). For vertex 2, the computed index reads v[5],
    // which is 120. The element write sets v[2] alone to 1, so the weighted sum is 120 as well; a
    // write that strayed into another vertex's array would add that element's weight to the sum.
    const body bodies[] = {
        {"constructed",
         "    float v[4] = float[4](40.0, 80.0, 120.0, 160.0);\n"
         "    float value = v[gl_VertexID];\n"},
        {"filled element by element",
         "    float v[4];\n"
         "    for (int i = 0; i < 4; i++) v[i] = 40.0 * float(i + 1);\n"
         "    float value = v[gl_VertexID];\n"},
        {"a copy of a constant array",
         "    const float k[4] = float[4](40.0, 80.0, 120.0, 160.0);\n"
         "    float v[4] = k;\n"
         "    float value = v[gl_VertexID];\n"},
        {"an index computed from gl_VertexID",
         "    float v[8] = float[8](0.0, 40.0, 0.0, 80.0, 0.0, 120.0, 0.0, 160.0);\n"
         "    float value = v[gl_VertexID * 2 + 1];\n"},
        {"an element written at gl_VertexID",
         "    float v[4] = float[4](0.0, 0.0, 0.0, 0.0);\n"
         "    v[gl_VertexID] = 1.0;\n"
         "    float value = v[0] * 40.0 + v[1] * 80.0 + v[2] * 120.0 + v[3] * 160.0;\n"},
        {"a component of a vector element written at gl_VertexID",
         "    vec2 v[4] = vec2[4](vec2(0.0), vec2(0.0), vec2(0.0), vec2(0.0));\n"
         "    v[gl_VertexID].y = 40.0 * float(gl_VertexID + 1);\n"
         "    float value = v[0].y + v[1].y + v[2].y + v[3].y;\n"},
        {"vectors of an array, then a component",
         "    vec2 v[4] = vec2[4](vec2(40.0, 1.0), vec2(80.0, 2.0), vec2(120.0, 3.0), vec2(160.0, 4.0));\n"
         "    float value = v[gl_VertexID].x * (v[gl_VertexID].y / float(gl_VertexID + 1));\n"},
    };
    for (const language &l : kLanguages) {
        e2e::context c({.kind = l.kind, .width = 8, .height = 8});
        E2E_CHECK(c.ok()) << e2e::kind_name(l.kind);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        GLuint vao = 0;
        gl.GenVertexArrays(1, &vao);
        // It stays without attribute arrays, as the shaders take their input from gl_VertexID, but
        // the core profile requires one to be bound for drawing.
        gl.BindVertexArray(vao);
        for (const body &b : bodies) {
            const std::string vs = std::string(l.head) + "out float red;\nvoid main() {\n" + kPositions + b.code +
                                   "    red = value / 255.0;\n}\n";
            const std::string fs = std::string(l.head) + "in float red;\nout vec4 color;\n"
                                                          "void main() { color = vec4(red, 0.0, 0.0, 1.0); }\n";
            const GLuint p = c.program(vs.c_str(), fs.c_str());
            E2E_CHECK(p != 0) << e2e::kind_name(l.kind) << " " << b.what;
            if (p == 0) continue;
            gl.UseProgram(p);
            // Blue appears in no expected point, so a missing point fails on the blue channel as
            // well as on the red.
            gl.ClearColor(0, 0, 1, 1);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            // Four points in one draw let an implementation shade them together. If it applied one
            // vertex's index to them all, the pixels would share one red value instead of 40, 80,
            // 120 and 160.
            gl.DrawArrays(GL_POINTS, 0, 4);
            for (int i = 0; i < 4; i++)
                E2E_CHECK_PIXEL_NEAR(c, 2 * i + 1, 4, 40 * (i + 1), 0, 0, 255, 1)
                    << e2e::kind_name(l.kind) << " " << b.what << ", vertex " << i;
            // The program is still in use here, so GL defers the deletion until another one
            // replaces it.
            gl.DeleteProgram(p);
        }
        gl.BindVertexArray(0);
        gl.DeleteVertexArrays(1, &vao);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(l.kind);
    }
}

// Sixteen points, vertex v at pixel (v % 8, v / 8) reading element v of an array of sixteen:
// all of them, a draw starting at vertex 5, and an indexed draw in reverse order.
E2E_CASE(vertex_arrays_indexed_by_vertex_id_across_batches) {
    for (const language &l : kLanguages) {
        e2e::context c({.kind = l.kind, .width = 8, .height = 8});
        E2E_CHECK(c.ok()) << e2e::kind_name(l.kind);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        // Red is 16 v + 8, from 8 to 248, so neighbouring elements differ by far more than the
        // tolerance of 1. Vertex 11 goes to pixel (3, 1): its x is 3.5 / 4 - 1 = -0.125, the
        // centre of column 3.
        const std::string vs = std::string(l.head) +
                               "out float red;\nvoid main() {\n"
                               "    float v[16];\n"
                               "    for (int i = 0; i < 16; i++) v[i] = float(i * 16 + 8);\n"
                               "    int id = gl_VertexID;\n"
                               "    gl_Position = vec4((float(id % 8) + 0.5) / 4.0 - 1.0, (float(id / 8) + 0.5) / 4.0 - 1.0, 0.0, 1.0);\n"
                               "    gl_PointSize = 1.0;\n"
                               "    red = v[id] / 255.0;\n}\n";
        const std::string fs = std::string(l.head) + "in float red;\nout vec4 color;\n"
                                                      "void main() { color = vec4(red, 0.0, 0.0, 1.0); }\n";
        const GLuint p = c.program(vs.c_str(), fs.c_str());
        E2E_CHECK(p != 0) << e2e::kind_name(l.kind);
        if (p == 0) continue;
        GLuint vao = 0, ibo = 0;
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        // In an indexed draw gl_VertexID is the index fetched, not the place in the draw.
        // Reversing the order therefore changes which vertices are shaded together but leaves the
        // picture of the first draw.
        GLushort reverse[16];
        for (int i = 0; i < 16; i++) reverse[i] = static_cast<GLushort>(15 - i);
        gl.GenBuffers(1, &ibo);
        // The element buffer binding is part of the vertex array object, so that has to be bound
        // already.
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof reverse, reverse, GL_STATIC_DRAW);
        gl.UseProgram(p);
        for (int draw = 0; draw < 3; draw++) {
            gl.ClearColor(0, 0, 1, 1);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            // DrawArrays counts gl_VertexID from first, so the second draw shades vertices 5 to 15
            // as eleven points, and a batch no longer begins at element 0.
            const int first = draw == 1 ? 5 : 0;
            if (draw == 2) gl.DrawElements(GL_POINTS, 16, GL_UNSIGNED_SHORT, nullptr);
            else gl.DrawArrays(GL_POINTS, first, 16 - first);
            for (int v = 0; v < 16; v++) {
                // The points skipped by the second draw must still show the clear colour; in the
                // other two draws first is 0 and this branch is not taken.
                if (v < first) E2E_CHECK_PIXEL(c, v % 8, v / 8, 0, 0, 255, 255) << e2e::kind_name(l.kind) << " draw " << draw;
                else E2E_CHECK_PIXEL_NEAR(c, v % 8, v / 8, v * 16 + 8, 0, 0, 255, 1)
                         << e2e::kind_name(l.kind) << " draw " << draw << ", vertex " << v;
            }
        }
        gl.BindVertexArray(0);
        gl.DeleteBuffers(1, &ibo);
        gl.DeleteVertexArrays(1, &vao);
        gl.DeleteProgram(p);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(l.kind);
    }
}

// A 4 x 2 window: each fragment sets element x % 2 of its own array, so even columns are red
// and odd ones green; the four fragments of a quad shade together.
E2E_CASE(fragment_arrays_written_at_an_index_of_each_fragment) {
    for (const language &l : kLanguages) {
        e2e::context c({.kind = l.kind, .width = 4, .height = 2});
        E2E_CHECK(c.ok()) << e2e::kind_name(l.kind);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        // One triangle reaching to 3 on both axes covers the whole window, so no inner edge splits
        // a quad of fragments.
        const std::string vs = std::string(l.head) +
                               "void main() {\n"
                               "    vec2 at[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));\n"
                               "    gl_Position = vec4(at[gl_VertexID], 0.0, 1.0);\n}\n";
        // gl_FragCoord.x is 0.5 to 3.5 across the columns, which int() cuts to 0 to 3. Both
        // columns of a quad thus write different elements, and an index shared by the quad would
        // paint them the same colour.
        const std::string fs = std::string(l.head) +
                               "out vec4 color;\nvoid main() {\n"
                               "    float a[2] = float[2](0.0, 0.0);\n"
                               "    a[int(gl_FragCoord.x) % 2] = 1.0;\n"
                               "    color = vec4(a[0], a[1], 0.0, 1.0);\n}\n";
        const GLuint p = c.program(vs.c_str(), fs.c_str());
        E2E_CHECK(p != 0) << e2e::kind_name(l.kind);
        if (p == 0) continue;
        GLuint vao = 0;
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        gl.UseProgram(p);
        gl.ClearColor(0, 0, 1, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 4; x++)
                E2E_CHECK_PIXEL(c, x, y, x % 2 == 0 ? 255 : 0, x % 2 == 1 ? 255 : 0, 0, 255)
                    << e2e::kind_name(l.kind) << " pixel " << x << ", " << y;
        gl.BindVertexArray(0);
        gl.DeleteVertexArrays(1, &vao);
        gl.DeleteProgram(p);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(l.kind);
    }
}
