// Edge flags in GL_LINE polygon mode (glEdgeFlag inside and outside glBegin, the edge-flag
// array), transform feedback capturing a triangle and counting its primitive, and the
// replace texture environment over a 2 x 2 texture.
#include "e2e.h"

namespace {

// The projection maps one unit to one pixel of this size, and the probe positions are chosen for
// 64.
constexpr int WINDOW_SIZE = 64;

// A triangle with its corners on pixel centres: the bottom edge runs along row 8, the left
// edge along column 8, the long edge through (32, 32).
constexpr float TRIANGLE[3][2] = {{8.5f, 8.5f}, {56.5f, 8.5f}, {8.5f, 56.5f}};
// A pixel position counted from the bottom left, as glReadPixels does.
struct edge_probe {
    int x, y;
};
// Each edge is probed well away from its corners, so the end of a neighbouring edge cannot light
// the probe. INSIDE keeps 12 pixels from the bottom and left edges, and its centre sum of 41 is
// far below the long edge's x + y = 65.
constexpr edge_probe BOTTOM{32, 8}, LONG{32, 32}, LEFT{8, 32}, INSIDE{20, 20};

// A compatibility context drawing white outlines in window coordinates.
void outline_setup(const e2e::gl_api &gl) {
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    // Makes object coordinates equal window coordinates, so 8.5 is the centre of pixel 8.
    gl.Ortho(0, WINDOW_SIZE, 0, WINDOW_SIZE, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    // Edge flags have an effect only when polygons are drawn as lines or points, so the outline
    // mode is what makes them visible.
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Color3f(1, 1, 1);
}

// Which of the three edges show (bottom, long, left), and that the inside stays clear.
void check_edges(const e2e::context &c, bool bottom, bool long_edge, bool left, const char *what) {
    const int on = 255;
    // Alpha is 255 either way, since both the clear colour and the outline have alpha 1; only the
    // colour tells whether an edge was drawn.
    E2E_CHECK_PIXEL(c, BOTTOM.x, BOTTOM.y, bottom ? on : 0, bottom ? on : 0, bottom ? on : 0, 255) << what;
    E2E_CHECK_PIXEL(c, LONG.x, LONG.y, long_edge ? on : 0, long_edge ? on : 0, long_edge ? on : 0, 255) << what;
    E2E_CHECK_PIXEL(c, LEFT.x, LEFT.y, left ? on : 0, left ? on : 0, left ? on : 0, 255) << what;
    // Catches a triangle that was filled in spite of the line mode, which would light all the edge
    // probes too.
    E2E_CHECK_PIXEL(c, INSIDE.x, INSIDE.y, 0, 0, 0, 255) << what;
}

}  // namespace

E2E_CASE(edge_flag_inside_begin_hides_its_edge) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = WINDOW_SIZE, .height = WINDOW_SIZE});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    outline_setup(gl);
    // A vertex's flag governs the edge that starts at it: B's hides the long edge B-C.
    gl.Begin(GL_TRIANGLES);
    // The flag is current state that each Vertex call picks up, so it has to be set before the
    // vertex it belongs to. The vertices A, B, C start the bottom, the long and the left edge.
    gl.EdgeFlag(GL_TRUE);
    gl.Vertex2fv(TRIANGLE[0]);
    gl.EdgeFlag(GL_FALSE);
    gl.Vertex2fv(TRIANGLE[1]);
    // Without this the flag set for B would carry over to C and hide the left edge as well.
    gl.EdgeFlag(GL_TRUE);
    gl.Vertex2fv(TRIANGLE[2]);
    gl.End();
    check_edges(c, true, false, true, "flag off at B");
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);

    // Filled polygons ignore the flags.
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Begin(GL_TRIANGLES);
    // One call covers all three vertices, as the flag stays in force until it is changed.
    gl.EdgeFlag(GL_FALSE);
    for (const auto &v : TRIANGLE) gl.Vertex2fv(v);
    gl.End();
    E2E_CHECK_PIXEL(c, INSIDE.x, INSIDE.y, 255, 255, 255, 255) << "filled";
}

E2E_CASE(edge_flag_outside_begin_hides_every_edge) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = WINDOW_SIZE, .height = WINDOW_SIZE});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    outline_setup(gl);
    // Sends no flags of its own, so each vertex uses whatever flag is current when the lambda is
    // called.
    auto draw = [&] {
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Begin(GL_TRIANGLES);
        for (const auto &v : TRIANGLE) gl.Vertex2fv(v);
        gl.End();
    };
    draw();
    check_edges(c, true, true, true, "current flag on");
    gl.EdgeFlag(GL_FALSE);
    draw();
    check_edges(c, false, false, false, "current flag off");
    // Starts at the opposite of the expected value, so a query that writes nothing fails the
    // check.
    GLboolean flag = GL_TRUE;
    gl.GetBooleanv(GL_EDGE_FLAG, &flag);
    E2E_CHECK_EQ(flag, GLboolean{GL_FALSE});
    // Points are not polygons: a flag of 0 leaves them drawn.
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Begin(GL_POINTS);
    // The centre of pixel 40, so a point of size 1 covers just that pixel.
    gl.Vertex2f(40.5f, 40.5f);
    gl.End();
    E2E_CHECK_PIXEL(c, 40, 40, 255, 255, 255, 255) << "point with the flag off";
    gl.EdgeFlag(GL_TRUE);
    draw();
    check_edges(c, true, true, true, "current flag on again");
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Each draw from an edge-flag array in a fresh context: one with the long edge hidden
// (glDrawArrays), one with the left edge hidden (glDrawElements).
E2E_CASE(edge_flag_array_hides_its_edges) {
    // The flags are in vertex order A, B, C and the last three fields say which edges should show;
    // `elements` chooses between glDrawElements and glDrawArrays.
    struct array_case {
        const char *what;
        GLboolean flags[3];
        bool elements;
        bool bottom, long_edge, left;
    };
    const array_case cases[] = {
        {"glDrawArrays, flag off at B", {GL_TRUE, GL_FALSE, GL_TRUE}, false, true, false, true},
        {"glDrawElements, flag off at C", {GL_TRUE, GL_TRUE, GL_FALSE}, true, true, true, false},
        {"glDrawArrays, every flag on", {GL_TRUE, GL_TRUE, GL_TRUE}, false, true, true, true},
    };
    const GLushort indices[3] = {0, 1, 2};
    for (const array_case &k : cases) {
        e2e::context c({.kind = e2e::kind::legacy30, .width = WINDOW_SIZE, .height = WINDOW_SIZE});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        outline_setup(gl);
        gl.VertexPointer(2, GL_FLOAT, 0, TRIANGLE);
        // No buffer is bound, so these are client pointers read when the draw runs; the cases
        // array must stay alive until then. Stride 0 means one flag per byte, closely packed.
        gl.EdgeFlagPointer(0, k.flags);
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.EnableClientState(GL_EDGE_FLAG_ARRAY);
        if (k.elements)
            gl.DrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices);
        else
            gl.DrawArrays(GL_TRIANGLES, 0, 3);
        check_edges(c, k.bottom, k.long_edge, k.left, k.what);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << k.what;
    }
}

// The array's flags win over a current flag of 0, and the current flag holds without the array.
E2E_CASE(edge_flag_array_overrides_the_current_flag) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = WINDOW_SIZE, .height = WINDOW_SIZE});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    outline_setup(gl);
    const GLboolean flags[3] = {GL_TRUE, GL_FALSE, GL_TRUE};
    // With the current flag off, a draw that ignored the array would show no edge at all, so the
    // two visible edges prove that the array was read.
    gl.EdgeFlag(GL_FALSE);
    gl.VertexPointer(2, GL_FLOAT, 0, TRIANGLE);
    gl.EdgeFlagPointer(0, flags);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_EDGE_FLAG_ARRAY);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    check_edges(c, true, false, true, "array with the current flag off");
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A program whose vertex outputs are captured: each vertex doubled.
constexpr const char *CAPTURE_VS = R"(#version 130
out vec4 captured;
void main() {
    captured = gl_Vertex * 2.0;
    gl_Position = gl_Vertex;
}
)";
// Does not read `captured`: an output is recorded because it is named to
// glTransformFeedbackVaryings, not because a later stage uses it.
constexpr const char *CAPTURE_FS = R"(#version 130
void main() { gl_FragColor = vec4(1.0); }
)";

E2E_CASE(transform_feedback_captures_a_triangle) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = WINDOW_SIZE, .height = WINDOW_SIZE});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint vs = c.shader(GL_VERTEX_SHADER, CAPTURE_VS);
    const GLuint fs = c.shader(GL_FRAGMENT_SHADER, CAPTURE_FS);
    E2E_REQUIRE(vs != 0 && fs != 0);
    const GLuint prog = gl.CreateProgram();
    gl.AttachShader(prog, vs);
    gl.AttachShader(prog, fs);
    const char *varyings[] = {"captured"};
    // The list takes effect at the next link, so it has to come before LinkProgram. Interleaved
    // mode puts the outputs into the one buffer at binding 0.
    gl.TransformFeedbackVaryings(prog, 1, varyings, GL_INTERLEAVED_ATTRIBS);
    gl.LinkProgram(prog);
    GLint linked = 0;
    gl.GetProgramiv(prog, GL_LINK_STATUS, &linked);
    E2E_REQUIRE(linked == GL_TRUE);

    // Begin without a current program, then without a buffer at binding 0.
    gl.BeginTransformFeedback(GL_TRIANGLES);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    gl.UseProgram(prog);
    gl.BeginTransformFeedback(GL_TRIANGLES);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    // There is still no buffer at binding 0, so this expects the bad mode to be reported ahead of
    // the missing buffer. Feedback accepts only points, lines and triangles as its mode.
    gl.BeginTransformFeedback(GL_TRIANGLE_STRIP);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);

    GLuint buffer = 0;
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
    float init[16];
    // Three captured vec4s fill 12 of the 16 floats. The filler in the last four must survive,
    // which shows that the capture stopped where it should.
    for (float &f : init) f = -7.0f;
    gl.BufferData(GL_TRANSFORM_FEEDBACK_BUFFER, sizeof init, init, GL_STATIC_READ);
    // Feedback writes to the indexed binding, which this sets; BufferData and GetBufferSubData go
    // through the plain target.
    gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
    GLuint queries[2] = {};
    gl.GenQueries(2, queries);
    // Queries of different targets may run at the same time. Both enclose the feedback, so each
    // one counts the same triangle.
    gl.BeginQuery(GL_PRIMITIVES_GENERATED, queries[0]);
    gl.BeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, queries[1]);
    gl.BeginTransformFeedback(GL_TRIANGLES);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    GLboolean active = GL_FALSE;
    gl.GetBooleanv(GL_TRANSFORM_FEEDBACK_BUFFER_ACTIVE, &active);
    E2E_CHECK_EQ(active, GLboolean{GL_TRUE});
    // A refused call changes nothing, so the capture begun above is still running for the triangle
    // that follows.
    gl.BeginTransformFeedback(GL_TRIANGLES);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);  // already active
    gl.Begin(GL_TRIANGLES);
    // Vertex3f gives w = 1, which is why every fourth captured float is 2.
    gl.Vertex3f(0.25f, 0.5f, 0.0f);
    gl.Vertex3f(-0.5f, 0.125f, 0.5f);
    gl.Vertex3f(0.0f, -1.0f, 0.25f);
    gl.End();
    gl.EndTransformFeedback();
    gl.EndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
    gl.EndQuery(GL_PRIMITIVES_GENERATED);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);

    GLuint written = 0, generated = 0;
    // Asking for GL_QUERY_RESULT waits until the count is ready, so no polling is needed.
    gl.GetQueryObjectuiv(queries[1], GL_QUERY_RESULT, &written);
    gl.GetQueryObjectuiv(queries[0], GL_QUERY_RESULT, &generated);
    E2E_CHECK_EQ(written, 1u);
    // Generated and written agree because the buffer had room: one triangle takes 48 of its 64
    // bytes. A full buffer would leave written behind.
    E2E_CHECK_EQ(generated, 1u);

    float out[16] = {};
    gl.GetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, sizeof out, out);
    const float expected[16] = {0.5f, 1.0f, 0.0f, 2.0f, -1.0f, 0.25f, 1.0f, 2.0f,
                                0.0f, -2.0f, 0.5f, 2.0f, -7.0f, -7.0f, -7.0f, -7.0f};
    // Exact comparison works because the inputs are binary fractions and doubling them loses
    // nothing: (-0.5, 0.125, 0.5, 1) becomes (-1, 0.25, 1, 2).
    for (int i = 0; i < 16; ++i) E2E_CHECK_EQ(out[i], expected[i]) << "float " << i;

    gl.EndTransformFeedback();
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);  // not active
    gl.DeleteQueries(2, queries);
    gl.DeleteBuffers(1, &buffer);
    // A program in use is only marked by DeleteProgram, so it is released first.
    gl.UseProgram(0);
    gl.DeleteProgram(prog);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
}

// GL_REPLACE shows the texture alone: each quarter of a window-filling quad shows its texel,
// also after an untextured draw.
E2E_CASE(replace_texture_environment_shows_every_texel) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = WINDOW_SIZE, .height = WINDOW_SIZE});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    // Rows from the bottom: red, green / blue, white.
    const uint8_t texels[2][2][4] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 255, 255}}};
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    // A row of two RGBA texels is 8 bytes, which suits the default unpack alignment of 4. The
    // first row in memory is the bottom one, at t = 0.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // The default minifying filter wants mipmaps and only level 0 exists, so without this the
    // texture would be incomplete and the quads would be drawn untextured.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // An untextured draw first: the texture coordinates it did not send must not stay constant
    // for the textured draws after it.
    gl.Begin(GL_QUADS);
    // The matrices are left at identity, so -1 to 1 fills the window.
    gl.Vertex2f(-1, -1);
    gl.Vertex2f(1, -1);
    gl.Vertex2f(1, 1);
    gl.Vertex2f(-1, 1);
    gl.End();
    gl.Enable(GL_TEXTURE_2D);
    // With a white colour and opaque texels all three modes give the texel itself, so one set of
    // expected pixels serves them all. GL_REPLACE comes again after GL_MODULATE to check the
    // switch back.
    for (GLint mode : {GL_REPLACE, GL_MODULATE, GL_REPLACE, GL_DECAL}) {
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
        // Alpha 0 differs from the expected 255, so a pixel that was not drawn fails even where
        // its colour happens to match.
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Color4f(1, 1, 1, 1);
        gl.Begin(GL_QUADS);
        // The coordinate is picked up by the next Vertex call, so each pair must stay in this
        // order.
        gl.TexCoord2f(0, 0);
        gl.Vertex2f(-1, -1);
        gl.TexCoord2f(1, 0);
        gl.Vertex2f(1, -1);
        gl.TexCoord2f(1, 1);
        gl.Vertex2f(1, 1);
        gl.TexCoord2f(0, 1);
        gl.Vertex2f(-1, 1);
        gl.End();
        const char *name = mode == GL_REPLACE ? "GL_REPLACE" : mode == GL_DECAL ? "GL_DECAL" : "GL_MODULATE";
        // The probes sit inside the quarters, clear of the texel borders: pixel 16 has the
        // coordinate 16.5 / 64, about 0.26, in the first texel, and pixel 48 about 0.76, in the
        // second.
        E2E_CHECK_PIXEL(c, 16, 16, 255, 0, 0, 255) << name;
        E2E_CHECK_PIXEL(c, 48, 16, 0, 255, 0, 255) << name;
        E2E_CHECK_PIXEL(c, 16, 48, 0, 0, 255, 255) << name;
        E2E_CHECK_PIXEL(c, 48, 48, 255, 255, 255, 255) << name;
    }
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.DeleteTextures(1, &tex);
}

// The same capture in a core context from a vertex-array object, with rasterization off.
E2E_CASE(transform_feedback_captures_a_triangle_from_a_vao) {
    e2e::context c({.kind = e2e::kind::core33, .width = WINDOW_SIZE, .height = WINDOW_SIZE});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const GLuint vs = c.shader(GL_VERTEX_SHADER, R"(#version 330 core
layout(location = 0) in vec4 pos;
out vec4 captured;
void main() {
    captured = pos * 2.0;
    gl_Position = pos;
}
)");
    const GLuint fs = c.shader(GL_FRAGMENT_SHADER, "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n");
    E2E_REQUIRE(vs != 0 && fs != 0);
    const GLuint prog = gl.CreateProgram();
    gl.AttachShader(prog, vs);
    gl.AttachShader(prog, fs);
    const char *varyings[] = {"captured"};
    gl.TransformFeedbackVaryings(prog, 1, varyings, GL_INTERLEAVED_ATTRIBS);
    gl.LinkProgram(prog);
    GLint linked = 0;
    gl.GetProgramiv(prog, GL_LINK_STATUS, &linked);
    E2E_REQUIRE(linked == GL_TRUE);

    // The triangle of the compatibility case, with w written out because the attribute is read as
    // four floats.
    const float positions[12] = {0.25f, 0.5f, 0.0f, 1.0f, -0.5f, 0.125f, 0.5f, 1.0f, 0.0f, -1.0f, 0.25f, 1.0f};
    GLuint vao = 0, buffers[2] = {};
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(2, buffers);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof positions, positions, GL_STATIC_DRAW);
    gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(0);
    gl.BindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffers[1]);
    // Storage without contents. The last four floats stay undefined, so only the 12 captured ones
    // are read back and compared.
    gl.BufferData(GL_TRANSFORM_FEEDBACK_BUFFER, 16 * sizeof(float), nullptr, GL_STATIC_READ);
    gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers[1]);
    gl.UseProgram(prog);
    GLuint query = 0;
    gl.GenQueries(1, &query);
    // The discard acts after the feedback stage: vertices are still captured and counted while no
    // fragment is produced.
    gl.Enable(GL_RASTERIZER_DISCARD);
    gl.BeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, query);
    gl.BeginTransformFeedback(GL_TRIANGLES);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    gl.EndTransformFeedback();
    gl.EndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
    gl.Disable(GL_RASTERIZER_DISCARD);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    GLuint written = 0;
    gl.GetQueryObjectuiv(query, GL_QUERY_RESULT, &written);
    E2E_CHECK_EQ(written, 1u);
    float out[12] = {};
    gl.GetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, sizeof out, out);
    for (int i = 0; i < 12; ++i) E2E_CHECK_EQ(out[i], positions[i] * 2.0f) << "float " << i;
    gl.DeleteQueries(1, &query);
    gl.DeleteBuffers(2, buffers);
    gl.DeleteVertexArrays(1, &vao);
    gl.UseProgram(0);
    gl.DeleteProgram(prog);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
}
