// Transform feedback and rasterizer discard: draws discarded under GL_RASTERIZER_DISCARD (with
// and without capture), separate and interleaved capture of vertex and geometry outputs, the
// GL_PRIMITIVES_GENERATED and GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN queries with a buffer
// range that runs out, glDrawTransformFeedback with and without instances, the pause and
// resume state of feedback objects, and the name check of glDrawTransformFeedback. Expected
// values follow from the shaders' arithmetic on gl_VertexID and the capture rules.
#include <string.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr int W = 16, H = 16;

const char *version_of(e2e::kind k) {
    return k == e2e::kind::core33 ? "#version 330 core\n" : k == e2e::kind::es30 ? "#version 300 es\n" : "#version 130\n";
}

std::string white_fs(e2e::kind k) {
    return std::string(version_of(k)) + (k == e2e::kind::es30 ? "precision mediump float;\n" : "") +
           "out vec4 frag;\nvoid main() { frag = vec4(1.0); }\n";
}

// The floats of a buffer's first bytes (mapped for reading, then unmapped).
std::vector<float> read_floats(const e2e::gl_api &gl, GLenum target, GLuint buffer, int count) {
    std::vector<float> out(static_cast<size_t>(count), -999.0f);
    gl.BindBuffer(target, buffer);
    const void *p = gl.MapBufferRange(target, 0, count * 4, GL_MAP_READ_BIT);
    if (p != nullptr) {
        memcpy(out.data(), p, out.size() * 4);
        gl.UnmapBuffer(target);
    }
    return out;
}

// A buffer of n floats, each set to `fill`.
GLuint float_buffer(const e2e::gl_api &gl, GLenum target, int n, float fill) {
    GLuint b = 0;
    gl.GenBuffers(1, &b);
    gl.BindBuffer(target, b);
    const std::vector<float> data(static_cast<size_t>(n), fill);
    gl.BufferData(target, n * 4, data.data(), GL_DYNAMIC_READ);
    return b;
}

// The compatibility context draws vertices only with an array for attribute 0 enabled: every
// attribute-less draw below gets one (harmless on the other kinds).
GLuint vertex_source(const e2e::gl_api &gl) {
    const GLuint b = float_buffer(gl, GL_ARRAY_BUFFER, 16, 0.0f);
    gl.VertexAttribPointer(0, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(0);
    return b;
}

// Vertex outputs of vertex id: a = (id, id + 0.5, -id, 1), b = (2 id, 7), c = 3 id; the
// vertex lies at the window's centre.
std::string capture_vs(e2e::kind k) {
    return std::string(version_of(k)) +
           "out vec4 a;\n"
           "out vec2 b;\n"
           "out float c;\n"
           "void main() {\n"
           "    float id = float(gl_VertexID);\n"
           "    a = vec4(id, id + 0.5, -id, 1.0);\n"
           "    b = vec2(2.0 * id, 7.0);\n"
           "    c = 3.0 * id;\n"
           "    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n"
           "}\n";
}

// The program of capture_vs capturing c alone.
GLuint capture_c_program(e2e::context &c, e2e::kind kind) {
    const std::string vs = capture_vs(kind), fs = white_fs(kind);
    return c.program(vs.c_str(), nullptr, fs.c_str(), [&](GLuint p) {
        const char *names[] = {"c"};
        c.gl.TransformFeedbackVaryings(p, 1, names, GL_INTERLEAVED_ATTRIBS);
    });
}

// The capture_c_program in use on a vertex array of its own fed by vertex_source, and a capture
// buffer of `floats` floats set to -1; the buffers and the array are freed at the end of the
// scope.
struct capture_rig {
    const e2e::gl_api &gl;
    GLuint prog = 0, vao = 0, source = 0, buf = 0;
    capture_rig(e2e::context &c, e2e::kind kind, int floats) : gl(c.gl) {
        prog = capture_c_program(c, kind);
        if (prog == 0) return;
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        source = vertex_source(gl);
        gl.UseProgram(prog);
        buf = float_buffer(gl, GL_TRANSFORM_FEEDBACK_BUFFER, floats, -1.0f);
    }
    ~capture_rig() {
        if (prog == 0) return;
        gl.DeleteBuffers(1, &buf);
        gl.DeleteBuffers(1, &source);
        gl.DeleteVertexArrays(1, &vao);
    }
    capture_rig(const capture_rig &) = delete;
    capture_rig &operator=(const capture_rig &) = delete;
};

void expect_vertex_outputs(const std::vector<float> &a, const std::vector<float> &b, const std::vector<float> &c,
                           size_t a_at, size_t b_at, size_t c_at, size_t stride, int vertices, const char *what) {
    for (int v = 0; v < vertices; ++v) {
        const float id = static_cast<float>(v);
        const float want_a[4] = {id, id + 0.5f, -id, 1.0f}, want_b[2] = {2.0f * id, 7.0f};
        for (int k = 0; k < 4; ++k) E2E_CHECK_EQ(a[a_at + v * stride + k], want_a[k]) << what << " a of vertex " << v;
        for (int k = 0; k < 2; ++k) E2E_CHECK_EQ(b[b_at + v * stride + k], want_b[k]) << what << " b of vertex " << v;
        E2E_CHECK_EQ(c[c_at + v * stride], 3.0f * id) << what << " c of vertex " << v;
    }
}

// Interleaved: a, b, c packed in that order, 7 floats per vertex. Separate: one buffer each.
void run_vertex_capture(e2e::kind kind) {
    e2e::context c({.kind = kind, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const std::string vs = capture_vs(kind), fs = white_fs(kind);
    for (GLenum mode : {GL_INTERLEAVED_ATTRIBS, GL_SEPARATE_ATTRIBS}) {
        const GLuint prog = c.program(vs.c_str(), nullptr, fs.c_str(), [&](GLuint p) {
            const char *names[] = {"a", "b", "c"};
            gl.TransformFeedbackVaryings(p, 3, names, mode);
        });
        E2E_REQUIRE(prog != 0);
        GLuint vao = 0;
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        const GLuint source = vertex_source(gl);
        gl.UseProgram(prog);
        GLuint buffers[3] = {};
        const int floats = 5 * 7;
        for (int i = 0; i < 3; ++i) {
            buffers[i] = float_buffer(gl, GL_TRANSFORM_FEEDBACK_BUFFER, floats, -1.0f);
            if (mode == GL_SEPARATE_ATTRIBS || i == 0) gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, i, buffers[i]);
        }
        gl.Enable(GL_RASTERIZER_DISCARD);
        gl.BeginTransformFeedback(GL_POINTS);
        gl.DrawArrays(GL_POINTS, 0, 5);
        gl.EndTransformFeedback();
        gl.Disable(GL_RASTERIZER_DISCARD);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        if (mode == GL_INTERLEAVED_ATTRIBS) {
            const std::vector<float> all = read_floats(gl, GL_TRANSFORM_FEEDBACK_BUFFER, buffers[0], floats);
            expect_vertex_outputs(all, all, all, 0, 4, 6, 7, 5, "interleaved");
        } else {
            const std::vector<float> a = read_floats(gl, GL_TRANSFORM_FEEDBACK_BUFFER, buffers[0], floats);
            const std::vector<float> b = read_floats(gl, GL_TRANSFORM_FEEDBACK_BUFFER, buffers[1], floats);
            const std::vector<float> cc = read_floats(gl, GL_TRANSFORM_FEEDBACK_BUFFER, buffers[2], floats);
            // Separate buffers are tightly packed per output.
            for (int v = 0; v < 5; ++v) {
                const float id = static_cast<float>(v);
                E2E_CHECK_EQ(a[v * 4 + 1], id + 0.5f) << "separate a of vertex " << v;
                E2E_CHECK_EQ(b[v * 2], 2.0f * id) << "separate b of vertex " << v;
                E2E_CHECK_EQ(cc[v], 3.0f * id) << "separate c of vertex " << v;
            }
            E2E_CHECK_EQ(cc[5], -1.0f) << "past the five captured values";
        }
        gl.DeleteBuffers(3, buffers);
        gl.DeleteBuffers(1, &source);
        gl.DeleteVertexArrays(1, &vao);
        gl.UseProgram(0);
        gl.DeleteProgram(prog);
    }
}

// A geometry stage turning each input point into a one-triangle strip, twice: vertex k of
// copy j of point id has g = (id, j, k) and h = 100 id + 10 j + k.
const char *const kCaptureGs =
    "#version 330 core\n"
    "layout(points) in;\n"
    "layout(triangle_strip, max_vertices = 6) out;\n"
    "in float vid[];\n"
    "out vec3 g;\n"
    "out float h;\n"
    "void main() {\n"
    "    for (int j = 0; j < 2; ++j) {\n"
    "        for (int k = 0; k < 3; ++k) {\n"
    "            g = vec3(vid[0], float(j), float(k));\n"
    "            h = 100.0 * vid[0] + 10.0 * float(j) + float(k);\n"
    "            gl_Position = vec4(float(k) * 0.1, 0.0, 0.0, 1.0);\n"
    "            EmitVertex();\n"
    "        }\n"
    "        EndPrimitive();\n"
    "    }\n"
    "}\n";

const char *const kIdVs =
    "#version 330 core\n"
    "out float vid;\n"
    "void main() { vid = float(gl_VertexID); gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";

}  // namespace

E2E_CASE(xfb_vertex_outputs_core33) { run_vertex_capture(e2e::kind::core33); }
E2E_CASE(xfb_vertex_outputs_es30) { run_vertex_capture(e2e::kind::es30); }
E2E_CASE(xfb_vertex_outputs_compatibility) { run_vertex_capture(e2e::kind::legacy30); }

// Geometry outputs captured interleaved and separate, with the primitive counts of both
// queries: three points give six triangles of three vertices.
E2E_CASE(xfb_geometry_outputs_and_queries) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const std::string fs = white_fs(e2e::kind::core33);
    for (GLenum mode : {GL_INTERLEAVED_ATTRIBS, GL_SEPARATE_ATTRIBS}) {
        const GLuint prog = c.program(kIdVs, kCaptureGs, fs.c_str(), [&](GLuint p) {
            const char *names[] = {"g", "h"};
            gl.TransformFeedbackVaryings(p, 2, names, mode);
        });
        E2E_REQUIRE(prog != 0);
        GLuint vao = 0, queries[2] = {};
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        const GLuint source = vertex_source(gl);
        gl.UseProgram(prog);
        const int vertices = 3 * 2 * 3;
        const GLuint gbuf = float_buffer(gl, GL_TRANSFORM_FEEDBACK_BUFFER, vertices * 4, -1.0f);
        const GLuint hbuf = float_buffer(gl, GL_TRANSFORM_FEEDBACK_BUFFER, vertices, -1.0f);
        gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, gbuf);
        if (mode == GL_SEPARATE_ATTRIBS) gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 1, hbuf);
        gl.GenQueries(2, queries);
        gl.BeginQuery(GL_PRIMITIVES_GENERATED, queries[0]);
        gl.BeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, queries[1]);
        gl.BeginTransformFeedback(GL_TRIANGLES);
        gl.DrawArrays(GL_POINTS, 0, 3);
        gl.EndTransformFeedback();
        gl.EndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
        gl.EndQuery(GL_PRIMITIVES_GENERATED);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        GLuint generated = 0, written = 0;
        gl.GetQueryObjectuiv(queries[0], GL_QUERY_RESULT, &generated);
        gl.GetQueryObjectuiv(queries[1], GL_QUERY_RESULT, &written);
        E2E_CHECK_EQ(generated, 6u);
        E2E_CHECK_EQ(written, 6u);
        const std::vector<float> g = read_floats(gl, GL_TRANSFORM_FEEDBACK_BUFFER, gbuf, vertices * 4);
        const std::vector<float> h = read_floats(gl, GL_TRANSFORM_FEEDBACK_BUFFER, hbuf, vertices);
        const bool interleaved = mode == GL_INTERLEAVED_ATTRIBS;
        for (int n = 0; n < vertices; ++n) {
            const int id = n / 6, j = n / 3 % 2, k = n % 3;
            const size_t at = interleaved ? size_t(n) * 4 : size_t(n) * 3;
            E2E_CHECK(g[at] == float(id) && g[at + 1] == float(j) && g[at + 2] == float(k))
                << (interleaved ? "interleaved" : "separate") << " g of vertex " << n << ": " << g[at] << ","
                << g[at + 1] << "," << g[at + 2];
            const float want_h = 100.0f * float(id) + 10.0f * float(j) + float(k);
            E2E_CHECK_EQ(interleaved ? g[at + 3] : h[size_t(n)], want_h)
                << (interleaved ? "interleaved" : "separate") << " h of vertex " << n;
        }
        gl.DeleteQueries(2, queries);
        gl.DeleteBuffers(1, &gbuf);
        gl.DeleteBuffers(1, &hbuf);
        gl.DeleteBuffers(1, &source);
        gl.DeleteVertexArrays(1, &vao);
        gl.UseProgram(0);
        gl.DeleteProgram(prog);
    }
}

// A range that holds two of four triangles. GL: capture stops at its end (the bytes around
// the range keep their values), PRIMITIVES_GENERATED counts four and PRIMITIVES_WRITTEN two.
// ES 3.0: the draw that would overflow is GL_INVALID_OPERATION and writes nothing.
E2E_CASE(xfb_queries_with_a_range_that_runs_out) {
    for (e2e::kind kind : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = kind, .width = W, .height = H});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const capture_rig rig(c, kind, 16);
        E2E_REQUIRE(rig.prog != 0);
        const GLuint buf = rig.buf;
        GLuint queries[2] = {};
        // Floats 2 .. 7: six vertices.
        gl.BindBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buf, 8, 24);
        const bool generated_query = kind != e2e::kind::es30;
        gl.GenQueries(2, queries);
        if (generated_query) gl.BeginQuery(GL_PRIMITIVES_GENERATED, queries[0]);
        gl.BeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, queries[1]);
        gl.Enable(GL_RASTERIZER_DISCARD);
        gl.BeginTransformFeedback(GL_TRIANGLES);
        gl.DrawArrays(GL_TRIANGLES, 0, 12);
        gl.EndTransformFeedback();
        gl.Disable(GL_RASTERIZER_DISCARD);
        gl.EndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
        if (generated_query) gl.EndQuery(GL_PRIMITIVES_GENERATED);
        const bool es = kind == e2e::kind::es30;
        E2E_CHECK_GL_ERROR(c, es ? GL_INVALID_OPERATION : GL_NO_ERROR) << e2e::kind_name(kind);
        GLuint generated = 0, written = 0;
        if (generated_query) {
            gl.GetQueryObjectuiv(queries[0], GL_QUERY_RESULT, &generated);
            E2E_CHECK_EQ(generated, 4u) << e2e::kind_name(kind);
        }
        gl.GetQueryObjectuiv(queries[1], GL_QUERY_RESULT, &written);
        E2E_CHECK_EQ(written, es ? 0u : 2u) << e2e::kind_name(kind);
        const std::vector<float> got = read_floats(gl, GL_TRANSFORM_FEEDBACK_BUFFER, buf, 16);
        for (int i = 0; i < 16; ++i) {
            const float want = !es && i >= 2 && i < 8 ? 3.0f * float(i - 2) : -1.0f;
            E2E_CHECK_EQ(got[size_t(i)], want) << e2e::kind_name(kind) << " float " << i;
        }
        gl.DeleteQueries(2, queries);
    }
}

// GL_RASTERIZER_DISCARD discards draws (and clears) on every context kind; the capture of the
// discarded draw still happens, and the next draw after glDisable reaches the framebuffer.
E2E_CASE(rasterizer_discard_draws) {
    for (e2e::kind kind : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = kind, .width = W, .height = H});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        gl.ClearColor(0, 0, 1, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Enable(GL_RASTERIZER_DISCARD);
        E2E_CHECK_EQ(gl.IsEnabled(GL_RASTERIZER_DISCARD), GL_TRUE);
        c.fill(1, 0, 0, 1);
        gl.ClearColor(0, 1, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Disable(GL_RASTERIZER_DISCARD);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(kind);
        E2E_CHECK_PIXEL(c, W / 2, H / 2, 0, 0, 255, 255) << e2e::kind_name(kind) << ": discarded draw and clear";
        c.fill(1, 0, 0, 1);
        E2E_CHECK_PIXEL(c, W / 2, H / 2, 255, 0, 0, 255) << e2e::kind_name(kind) << ": after glDisable";

        // With capture: the vertices reach the buffer, no fragment the framebuffer.
        const capture_rig rig(c, kind, 4);
        E2E_REQUIRE(rig.prog != 0);
        const GLuint buf = rig.buf;
        gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buf);
        gl.Enable(GL_RASTERIZER_DISCARD);
        gl.BeginTransformFeedback(GL_POINTS);
        gl.DrawArrays(GL_POINTS, 0, 3);
        gl.EndTransformFeedback();
        gl.Disable(GL_RASTERIZER_DISCARD);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(kind);
        E2E_CHECK_PIXEL(c, W / 2, H / 2, 255, 0, 0, 255) << e2e::kind_name(kind) << ": the captured points are discarded";
        const std::vector<float> got = read_floats(gl, GL_TRANSFORM_FEEDBACK_BUFFER, buf, 4);
        for (int i = 0; i < 4; ++i)
            E2E_CHECK_EQ(got[size_t(i)], i < 3 ? 3.0f * float(i) : -1.0f) << e2e::kind_name(kind) << " float " << i;
    }
}

// Positions captured into a feedback object's buffer are drawn again with
// glDrawTransformFeedback, which takes the number of vertices captured (3 points, not the
// buffer's 8), and with glDrawTransformFeedbackInstanced, whose instances move by gl_InstanceID.
E2E_CASE(xfb_draw_transform_feedback) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    E2E_REQUIRE(e2e::has_extension(gl, "GL_ARB_transform_feedback2"));
    const bool instanced = e2e::has_extension(gl, "GL_ARB_transform_feedback_instanced");
    E2E_CHECK(instanced) << "the core context offers instanced draws of feedback";
    // Point i at pixel (2 + 4 i, 2) of the 16 x 16 window.
    const char *capture =
        "#version 330 core\n"
        "out vec4 position;\n"
        "void main() {\n"
        "    position = vec4((2.5 + 4.0 * float(gl_VertexID)) / 8.0 - 1.0, 2.5 / 8.0 - 1.0, 0.0, 1.0);\n"
        "    gl_Position = position;\n"
        "}\n";
    const char *replay =
        "#version 330 core\n"
        "layout(location = 0) in vec4 p;\n"
        "void main() { gl_Position = p + vec4(0.0, float(gl_InstanceID) * 4.0 / 8.0, 0.0, 0.0); }\n";
    const std::string fs = white_fs(e2e::kind::core33);
    const GLuint cap = c.program(capture, nullptr, fs.c_str(), [&](GLuint p) {
        const char *names[] = {"position"};
        gl.TransformFeedbackVaryings(p, 1, names, GL_INTERLEAVED_ATTRIBS);
    });
    const GLuint draw = c.program(replay, nullptr, fs.c_str(), {});
    E2E_REQUIRE(cap != 0 && draw != 0);
    GLuint vao = 0, xfb = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    const GLuint buf = float_buffer(gl, GL_ARRAY_BUFFER, 8 * 4, 0.0f);
    gl.GenTransformFeedbacks(1, &xfb);
    gl.BindTransformFeedback(GL_TRANSFORM_FEEDBACK, xfb);
    gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buf);
    gl.UseProgram(cap);
    gl.Enable(GL_RASTERIZER_DISCARD);
    gl.BeginTransformFeedback(GL_POINTS);
    gl.DrawArrays(GL_POINTS, 0, 3);
    gl.EndTransformFeedback();
    gl.Disable(GL_RASTERIZER_DISCARD);
    gl.BindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    gl.BindBuffer(GL_ARRAY_BUFFER, buf);
    gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(0);
    gl.UseProgram(draw);
    for (int instances : {0, 3}) {
        if (instances != 0 && !instanced) continue;
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        if (instances == 0) gl.DrawTransformFeedback(GL_POINTS, xfb);
        else gl.DrawTransformFeedbackInstanced(GL_POINTS, xfb, instances);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
        const int rows = instances == 0 ? 1 : instances;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool lit = y % 4 == 2 && y / 4 < rows && x % 4 == 2 && x / 4 < 3;
                const int v = lit ? 255 : 0;
                E2E_CHECK_PIXEL(c, x, y, v, v, v, 255) << instances << " instances";
            }
    }
    gl.DeleteTransformFeedbacks(1, &xfb);
    gl.DeleteBuffers(1, &buf);
    gl.DeleteVertexArrays(1, &vao);
}

// A name from glGenTransformFeedbacks is an object only once bound: drawing it before is
// GL_INVALID_VALUE, as is a name never generated; a bound object that never ended a capture
// is GL_INVALID_OPERATION.
E2E_CASE(xfb_draw_names) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint prog = c.program(kIdVs, nullptr, white_fs(e2e::kind::core33).c_str(), {});
    E2E_REQUIRE(prog != 0);
    GLuint vao = 0, names[2] = {};
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.UseProgram(prog);
    gl.GenTransformFeedbacks(2, names);
    E2E_CHECK_EQ(gl.IsTransformFeedback(names[0]), GL_FALSE);
    gl.DrawTransformFeedback(GL_POINTS, names[0]);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE) << "generated, never bound";
    gl.DrawTransformFeedback(GL_POINTS, names[1] + 100);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE) << "never generated";
    gl.BindTransformFeedback(GL_TRANSFORM_FEEDBACK, names[1]);
    gl.BindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    E2E_CHECK_EQ(gl.IsTransformFeedback(names[1]), GL_TRUE);
    gl.DrawTransformFeedback(GL_POINTS, names[1]);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION) << "bound, never ended";
    gl.DeleteTransformFeedbacks(2, names);
    gl.DeleteVertexArrays(1, &vao);
}

// Pause and resume belong to the feedback object: a paused object may be unbound and bound
// again and keeps its state, draws while paused capture nothing, and capture after resume goes
// on after what was written; the calls out of turn are GL_INVALID_OPERATION.
E2E_CASE(xfb_pause_and_resume) {
    for (e2e::kind kind : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = kind, .width = W, .height = H});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const capture_rig rig(c, kind, 8);
        E2E_REQUIRE(rig.prog != 0);
        const GLuint buf = rig.buf;
        const std::string vs = capture_vs(kind), fs = white_fs(kind);
        const GLuint other = c.program(vs.c_str(), nullptr, fs.c_str(), {});
        E2E_REQUIRE(other != 0);
        GLuint xfb[2] = {};
        gl.GenTransformFeedbacks(2, xfb);
        gl.BindTransformFeedback(GL_TRANSFORM_FEEDBACK, xfb[0]);
        gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buf);
        auto flags = [&](GLboolean *active, GLboolean *paused) {
            gl.GetBooleanv(GL_TRANSFORM_FEEDBACK_ACTIVE, active);
            gl.GetBooleanv(GL_TRANSFORM_FEEDBACK_PAUSED, paused);
        };
        GLboolean active = GL_TRUE, paused = GL_TRUE;
        gl.PauseTransformFeedback();
        E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION) << e2e::kind_name(kind) << ": pause while inactive";
        gl.Enable(GL_RASTERIZER_DISCARD);
        gl.BeginTransformFeedback(GL_POINTS);
        gl.ResumeTransformFeedback();
        E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION) << e2e::kind_name(kind) << ": resume while not paused";
        gl.DrawArrays(GL_POINTS, 0, 2);  // c = 0, 3
        gl.BindTransformFeedback(GL_TRANSFORM_FEEDBACK, xfb[1]);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION) << e2e::kind_name(kind) << ": bind while active";
        gl.UseProgram(other);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION) << e2e::kind_name(kind) << ": program change while active";
        gl.PauseTransformFeedback();
        flags(&active, &paused);
        E2E_CHECK(active == GL_TRUE && paused == GL_TRUE) << e2e::kind_name(kind) << ": paused";
        gl.PauseTransformFeedback();
        E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION) << e2e::kind_name(kind) << ": pause while paused";
        gl.DrawArrays(GL_POINTS, 0, 3);  // not captured
        // Another object has its own (inactive) state; the paused one keeps its own.
        gl.BindTransformFeedback(GL_TRANSFORM_FEEDBACK, xfb[1]);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(kind) << ": bind while paused";
        flags(&active, &paused);
        E2E_CHECK(active == GL_FALSE && paused == GL_FALSE) << e2e::kind_name(kind) << ": the other object";
        gl.BindTransformFeedback(GL_TRANSFORM_FEEDBACK, xfb[0]);
        flags(&active, &paused);
        E2E_CHECK(active == GL_TRUE && paused == GL_TRUE) << e2e::kind_name(kind) << ": bound again";
        gl.ResumeTransformFeedback();
        flags(&active, &paused);
        E2E_CHECK(active == GL_TRUE && paused == GL_FALSE) << e2e::kind_name(kind) << ": resumed";
        gl.DrawArrays(GL_POINTS, 0, 3);  // c = 0, 3, 6 after the first two
        gl.EndTransformFeedback();
        gl.Disable(GL_RASTERIZER_DISCARD);
        flags(&active, &paused);
        E2E_CHECK(active == GL_FALSE && paused == GL_FALSE) << e2e::kind_name(kind) << ": ended";
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(kind);
        const std::vector<float> got = read_floats(gl, GL_TRANSFORM_FEEDBACK_BUFFER, buf, 8);
        const float want[8] = {0, 3, 0, 3, 6, -1, -1, -1};
        for (int i = 0; i < 8; ++i) E2E_CHECK_EQ(got[size_t(i)], want[i]) << e2e::kind_name(kind) << " float " << i;
        gl.BindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
        gl.DeleteTransformFeedbacks(2, xfb);
    }
}

// GL_PRIMITIVES_GENERATED counts what the last vertex stage gives whether or not it is
// captured: the draws while feedback is paused and the draws with no feedback at all count
// (with a line loop closing on its first vertex and a strip of n vertices making n - 2
// triangles), and only the captured ones are written. ES 3.0 has no such query.
E2E_CASE(xfb_primitives_generated_while_paused) {
    for (e2e::kind kind : {e2e::kind::core33, e2e::kind::legacy30}) {
        e2e::context c({.kind = kind, .width = W, .height = H});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const capture_rig rig(c, kind, 8);
        E2E_REQUIRE(rig.prog != 0);
        const GLuint prog = rig.prog, buf = rig.buf;
        GLuint queries[2] = {};
        gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buf);
        gl.GenQueries(2, queries);
        for (bool discard : {true, false}) {
            if (discard) gl.Enable(GL_RASTERIZER_DISCARD);
            gl.BeginQuery(GL_PRIMITIVES_GENERATED, queries[0]);
            gl.BeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, queries[1]);
            gl.BeginTransformFeedback(GL_POINTS);
            gl.DrawArrays(GL_POINTS, 0, 2);
            gl.PauseTransformFeedback();
            gl.DrawArrays(GL_POINTS, 0, 3);
            gl.DrawArrays(GL_POINTS, 0, 4);
            gl.ResumeTransformFeedback();
            gl.DrawArrays(GL_POINTS, 0, 1);
            gl.EndTransformFeedback();
            gl.EndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
            gl.EndQuery(GL_PRIMITIVES_GENERATED);
            if (discard) gl.Disable(GL_RASTERIZER_DISCARD);
            GLuint generated = 0, written = 0;
            gl.GetQueryObjectuiv(queries[0], GL_QUERY_RESULT, &generated);
            gl.GetQueryObjectuiv(queries[1], GL_QUERY_RESULT, &written);
            E2E_CHECK_EQ(generated, 10u) << e2e::kind_name(kind) << (discard ? " discarding" : " drawing");
            E2E_CHECK_EQ(written, 3u) << e2e::kind_name(kind) << (discard ? " discarding" : " drawing");

            // No feedback at all: 4 lines of a loop, 3 points, 3 triangles of a strip of 5.
            gl.BeginQuery(GL_PRIMITIVES_GENERATED, queries[0]);
            if (discard) gl.Enable(GL_RASTERIZER_DISCARD);
            gl.DrawArrays(GL_LINE_LOOP, 0, 4);
            gl.DrawArrays(GL_POINTS, 0, 3);
            gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 5);
            if (discard) gl.Disable(GL_RASTERIZER_DISCARD);
            gl.EndQuery(GL_PRIMITIVES_GENERATED);
            gl.GetQueryObjectuiv(queries[0], GL_QUERY_RESULT, &generated);
            E2E_CHECK_EQ(generated, 10u) << e2e::kind_name(kind) << (discard ? " discarding" : " drawing")
                                         << ", no feedback";
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(kind);
        gl.DeleteQueries(2, queries);
        gl.UseProgram(0);
        gl.DeleteProgram(prog);
    }
}

// Interleaved capture with gl_SkipComponents2 and gl_NextBuffer (GL_ARB_transform_feedback3):
// buffer 0 takes a (4 floats) and then leaves 2 floats as they were, 6 floats per vertex;
// buffer 1 takes b, leaves 1 float as it was and takes c, 4 floats per vertex.
E2E_CASE(xfb_skip_components_and_next_buffer) {
    e2e::context c({.kind = e2e::kind::core33, .width = W, .height = H});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const std::string vs = capture_vs(e2e::kind::core33), fs = white_fs(e2e::kind::core33);
    const GLuint prog = c.program(vs.c_str(), nullptr, fs.c_str(), [&](GLuint p) {
        const char *names[] = {"a", "gl_SkipComponents2", "gl_NextBuffer", "b", "gl_SkipComponents1", "c"};
        gl.TransformFeedbackVaryings(p, 6, names, GL_INTERLEAVED_ATTRIBS);
    });
    E2E_REQUIRE(prog != 0);
    GLint varyings = 0;
    gl.GetProgramiv(prog, GL_TRANSFORM_FEEDBACK_VARYINGS, &varyings);
    E2E_CHECK_EQ(varyings, 6);
    GLuint vao = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    const GLuint source = vertex_source(gl);
    gl.UseProgram(prog);
    const int vertices = 3, floats = 6 * vertices;
    const GLuint buffers[2] = {float_buffer(gl, GL_TRANSFORM_FEEDBACK_BUFFER, floats, -1.0f),
                               float_buffer(gl, GL_TRANSFORM_FEEDBACK_BUFFER, floats, -1.0f)};
    gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers[0]);
    gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 1, buffers[1]);
    gl.Enable(GL_RASTERIZER_DISCARD);
    gl.BeginTransformFeedback(GL_POINTS);
    gl.DrawArrays(GL_POINTS, 0, vertices);
    gl.EndTransformFeedback();
    gl.Disable(GL_RASTERIZER_DISCARD);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    const std::vector<float> b0 = read_floats(gl, GL_TRANSFORM_FEEDBACK_BUFFER, buffers[0], floats);
    const std::vector<float> b1 = read_floats(gl, GL_TRANSFORM_FEEDBACK_BUFFER, buffers[1], floats);
    for (int v = 0; v < vertices; ++v) {
        const float id = static_cast<float>(v);
        const float want0[6] = {id, id + 0.5f, -id, 1.0f, -1.0f, -1.0f};
        const float want1[4] = {2.0f * id, 7.0f, -1.0f, 3.0f * id};
        for (int k = 0; k < 6; ++k) E2E_CHECK_EQ(b0[v * 6 + k], want0[k]) << "buffer 0, vertex " << v << ", float " << k;
        for (int k = 0; k < 4; ++k) E2E_CHECK_EQ(b1[v * 4 + k], want1[k]) << "buffer 1, vertex " << v << ", float " << k;
    }
    gl.DeleteBuffers(2, buffers);
    gl.DeleteBuffers(1, &source);
    gl.DeleteVertexArrays(1, &vao);
    gl.UseProgram(0);
    gl.DeleteProgram(prog);
}
