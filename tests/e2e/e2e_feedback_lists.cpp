// Feedback mode token by token and every vertex type; glCallList of drawing commands runs the
// same draw checks as the commands themselves.
#include <math.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "e2e.h"

namespace {

constexpr int kSize = 64;

// A compatibility context whose object coordinates are window coordinates (z 0 -> 0.5).
struct window_space {
    e2e::context c{{.kind = e2e::kind::legacy30, .width = kSize, .height = kSize}};
    const e2e::gl_api &gl = c.gl;
    window_space() {
        if (!c.ok()) return;
        e2e::pixel_ortho(gl, kSize, kSize);
    }
};

// Reads a feedback buffer as tokens and vertices of `vertex_floats` values each.
struct feedback_reader {
    const std::vector<GLfloat> &buf;
    size_t at = 0;
    size_t vertex_floats;
    bool more() const { return at < buf.size(); }
    GLenum token() { return more() ? GLenum(buf[at++]) : 0; }
    std::vector<GLfloat> vertex() {
        std::vector<GLfloat> v;
        for (size_t i = 0; i < vertex_floats && more(); ++i) v.push_back(buf[at++]);
        return v;
    }
};

using xy = std::pair<float, float>;

// The tokens and the (x, y) of the vertices of GL_2D feedback of one drawing step.
struct fed {
    std::vector<GLenum> tokens;
    std::vector<std::vector<xy>> vertices;  // per token
};
fed read_2d(const std::vector<GLfloat> &buf, GLint count) {
    std::vector<GLfloat> used(buf.begin(), buf.begin() + std::max(count, 0));
    feedback_reader r{used, 0, 2};
    fed out;
    while (r.more()) {
        const GLenum t = r.token();
        out.tokens.push_back(t);
        std::vector<xy> vs;
        size_t n = 0;
        switch (t) {
        case GL_POINT_TOKEN:
        case GL_BITMAP_TOKEN:
        case GL_DRAW_PIXEL_TOKEN:
        case GL_COPY_PIXEL_TOKEN: n = 1; break;
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN: n = 2; break;
        case GL_POLYGON_TOKEN: n = size_t(r.token()); break;
        case GL_PASS_THROUGH_TOKEN: vs.push_back({r.token() * 1.0f, 0}); break;
        default: return out;
        }
        for (size_t i = 0; i < n; ++i) {
            const std::vector<GLfloat> v = r.vertex();
            // Window coordinates to 1/1024, over the rounding of the transforms.
            if (v.size() == 2) vs.push_back({roundf(v[0] * 1024) / 1024, roundf(v[1] * 1024) / 1024});
        }
        out.vertices.push_back(vs);
    }
    return out;
}

std::string names(const std::vector<GLenum> &tokens) {
    std::string s;
    for (GLenum t : tokens) s += std::to_string(t - 0x0700) + " ";
    return s;
}

}  // namespace

// Lines give GL_LINE_RESET_TOKEN for the first segment after the stipple restarts: each
// independent segment, the first of a strip and of a loop, the first edge of each polygon in
// line mode; the others GL_LINE_TOKEN. Points, polygons, pass-through and the pixel commands
// give their own tokens.
E2E_CASE(feedback_tokens_of_each_primitive) {
    window_space w;
    E2E_REQUIRE(w.c.ok());
    const e2e::gl_api &gl = w.gl;
    const float a[2] = {10, 10}, b[2] = {20, 10}, c[2] = {20, 30}, d[2] = {10, 30};
    using V = std::vector<xy>;
    const xy A{10, 10}, B{20, 10}, C{20, 30}, D{10, 30};
    struct token_case {
        const char *name;
        void (*draw)(const e2e::gl_api &, const float *, const float *, const float *, const float *);
        std::vector<GLenum> tokens;
        std::vector<V> vertices;  // empty: not compared (polygon edges, whose order is free)
    } cases[] = {
        {"lines",
         [](const e2e::gl_api &g, const float *p, const float *q, const float *r, const float *s) {
             g.Begin(GL_LINES);
             for (const float *v : {p, q, r, s}) g.Vertex2fv(v);
             g.End();
         },
         {GL_LINE_RESET_TOKEN, GL_LINE_RESET_TOKEN},
         {V{A, B}, V{C, D}}},
        {"line strip",
         [](const e2e::gl_api &g, const float *p, const float *q, const float *r, const float *) {
             g.Begin(GL_LINE_STRIP);
             for (const float *v : {p, q, r}) g.Vertex2fv(v);
             g.End();
         },
         {GL_LINE_RESET_TOKEN, GL_LINE_TOKEN},
         {V{A, B}, V{B, C}}},
        {"line loop",
         [](const e2e::gl_api &g, const float *p, const float *q, const float *r, const float *) {
             g.Begin(GL_LINE_LOOP);
             for (const float *v : {p, q, r}) g.Vertex2fv(v);
             g.End();
         },
         {GL_LINE_RESET_TOKEN, GL_LINE_TOKEN, GL_LINE_TOKEN},
         {V{A, B}, V{B, C}, V{C, A}}},
        {"two strips",
         [](const e2e::gl_api &g, const float *p, const float *q, const float *r, const float *s) {
             g.Begin(GL_LINE_STRIP);
             for (const float *v : {p, q, r}) g.Vertex2fv(v);
             g.End();
             g.Begin(GL_LINE_STRIP);
             for (const float *v : {s, p}) g.Vertex2fv(v);
             g.End();
         },
         {GL_LINE_RESET_TOKEN, GL_LINE_TOKEN, GL_LINE_RESET_TOKEN},
         {V{A, B}, V{B, C}, V{D, A}}},
        {"points",
         [](const e2e::gl_api &g, const float *p, const float *q, const float *, const float *) {
             g.Begin(GL_POINTS);
             g.Vertex2fv(p);
             g.Vertex2fv(q);
             g.End();
         },
         {GL_POINT_TOKEN, GL_POINT_TOKEN},
         {V{A}, V{B}}},
        {"triangle",
         [](const e2e::gl_api &g, const float *p, const float *q, const float *r, const float *) {
             g.Begin(GL_TRIANGLES);
             for (const float *v : {p, q, r}) g.Vertex2fv(v);
             g.End();
         },
         {GL_POLYGON_TOKEN},
         {V{A, B, C}}},
        {"quad in line mode",
         [](const e2e::gl_api &g, const float *p, const float *q, const float *r, const float *s) {
             g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
             g.Begin(GL_QUADS);
             for (const float *v : {p, q, r, s}) g.Vertex2fv(v);
             g.End();
             g.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
         },
         {GL_LINE_RESET_TOKEN, GL_LINE_TOKEN, GL_LINE_TOKEN, GL_LINE_TOKEN},
         {}},
        {"two quads in line mode",
         [](const e2e::gl_api &g, const float *p, const float *q, const float *r, const float *s) {
             g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
             g.Begin(GL_QUADS);
             for (const float *v : {p, q, r, s, p, q, r, s}) g.Vertex2fv(v);
             g.End();
             g.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
         },
         {GL_LINE_RESET_TOKEN, GL_LINE_TOKEN, GL_LINE_TOKEN, GL_LINE_TOKEN, GL_LINE_RESET_TOKEN, GL_LINE_TOKEN,
          GL_LINE_TOKEN, GL_LINE_TOKEN},
         {}},
        {"quad in point mode",
         [](const e2e::gl_api &g, const float *p, const float *q, const float *r, const float *s) {
             g.PolygonMode(GL_FRONT_AND_BACK, GL_POINT);
             g.Begin(GL_QUADS);
             for (const float *v : {p, q, r, s}) g.Vertex2fv(v);
             g.End();
             g.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
         },
         {GL_POINT_TOKEN, GL_POINT_TOKEN, GL_POINT_TOKEN, GL_POINT_TOKEN},
         {}},
        {"pass-through and pixels",
         [](const e2e::gl_api &g, const float *p, const float *q, const float *r, const float *) {
             g.PassThrough(7);
             const GLubyte bits[8] = {};
             g.RasterPos2fv(p);
             g.Bitmap(8, 8, 0, 0, 0, 0, bits);
             const GLubyte px[4] = {};
             g.RasterPos2fv(q);
             g.DrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
             g.RasterPos2fv(r);
             g.CopyPixels(0, 0, 1, 1, GL_COLOR);
         },
         {GL_PASS_THROUGH_TOKEN, GL_BITMAP_TOKEN, GL_DRAW_PIXEL_TOKEN, GL_COPY_PIXEL_TOKEN},
         {V{{7, 0}}, V{A}, V{B}, V{C}}},
    };
    for (const token_case &tc : cases) {
        std::vector<GLfloat> buf(256, -1.0f);
        gl.FeedbackBuffer(GLsizei(buf.size()), GL_2D, buf.data());
        gl.RenderMode(GL_FEEDBACK);
        tc.draw(gl, a, b, c, d);
        const GLint count = gl.RenderMode(GL_RENDER);
        const fed got = read_2d(buf, count);
        E2E_CHECK(got.tokens == tc.tokens) << tc.name << ": tokens (less 0x700) " << names(got.tokens) << "want "
                                           << names(tc.tokens);
        if (!tc.vertices.empty()) {
            E2E_CHECK(got.vertices == tc.vertices) << tc.name << ": vertices differ";
        }
        if (std::string(tc.name) == "quad in line mode" && got.vertices.size() == 4) {
            // The four edges, in any order and direction.
            std::vector<std::pair<xy, xy>> edges;
            for (const V &e : got.vertices)
                if (e.size() == 2) edges.push_back(e[0] < e[1] ? std::make_pair(e[0], e[1]) : std::make_pair(e[1], e[0]));
            std::sort(edges.begin(), edges.end());
            std::vector<std::pair<xy, xy>> want = {{A, B}, {B, C}, {D, C}, {A, D}};
            for (auto &e : want)
                if (e.second < e.first) std::swap(e.first, e.second);
            std::sort(want.begin(), want.end());
            E2E_CHECK(edges == want) << tc.name << ": edges differ";
        }
    }
    E2E_CHECK_GL_ERROR(w.c, GL_NO_ERROR);
}

// Each feedback vertex type writes its values in order: position (x, y; x, y, z; or x, y, z,
// w), the colour, the texture coordinates.
E2E_CASE(feedback_vertex_types) {
    window_space w;
    E2E_REQUIRE(w.c.ok());
    const e2e::gl_api &gl = w.gl;
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f}, tex[4] = {0.125f, 0.25f, 0.375f, 1.0f};
    const float pos[3] = {12, 20, 0};
    struct type_case {
        GLenum type;
        std::vector<float> values;  // after GL_POINT_TOKEN
    } cases[] = {
        {GL_2D, {12, 20}},
        {GL_3D, {12, 20, 0.5f}},
        {GL_3D_COLOR, {12, 20, 0.5f, 0.25f, 0.5f, 0.75f, 1}},
        {GL_3D_COLOR_TEXTURE, {12, 20, 0.5f, 0.25f, 0.5f, 0.75f, 1, 0.125f, 0.25f, 0.375f, 1}},
        {GL_4D_COLOR_TEXTURE, {12, 20, 0.5f, 1, 0.25f, 0.5f, 0.75f, 1, 0.125f, 0.25f, 0.375f, 1}},
    };
    for (const type_case &tc : cases) {
        std::vector<GLfloat> buf(64, -1.0f);
        gl.FeedbackBuffer(GLsizei(buf.size()), tc.type, buf.data());
        gl.RenderMode(GL_FEEDBACK);
        gl.Begin(GL_POINTS);
        gl.Color4fv(colour);
        gl.TexCoord4fv(tex);
        gl.Vertex3fv(pos);
        gl.End();
        const GLint count = gl.RenderMode(GL_RENDER);
        E2E_CHECK_EQ(count, GLint(tc.values.size() + 1)) << "type " << tc.type;
        E2E_CHECK_EQ(buf[0], float(GL_POINT_TOKEN)) << "type " << tc.type;
        for (size_t i = 0; i < tc.values.size(); ++i)
            E2E_CHECK(fabsf(buf[i + 1] - tc.values[i]) < 1e-5f)
                << "type " << tc.type << " value " << i << ": " << buf[i + 1] << " want " << tc.values[i];
    }
    E2E_CHECK_GL_ERROR(w.c, GL_NO_ERROR);
}

// A compiled quad replayed by glCallList meets the draw checks of glBegin: with a bound but
// empty GL_VERTEX_PROGRAM_ARB enabled, GL_INVALID_OPERATION; with an incomplete framebuffer
// bound, GL_INVALID_FRAMEBUFFER_OPERATION; nothing is drawn either way. With sound state the
// list draws.
E2E_CASE(call_list_runs_the_draw_checks) {
    window_space w;
    E2E_REQUIRE(w.c.ok());
    const e2e::gl_api &gl = w.gl;
    const GLuint list = gl.GenLists(1);
    gl.NewList(list, GL_COMPILE);
    gl.Color4f(0, 1, 0, 1);
    gl.Begin(GL_QUADS);
    gl.Vertex2f(0, 0);
    gl.Vertex2f(kSize, 0);
    gl.Vertex2f(kSize, kSize);
    gl.Vertex2f(0, kSize);
    gl.End();
    gl.EndList();
    E2E_CHECK_GL_ERROR(w.c, GL_NO_ERROR);
    auto clear = [&] {
        gl.ClearColor(1, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    };
    auto immediate = [&] {
        gl.Begin(GL_QUADS);
        gl.Vertex2f(0, 0);
        gl.Vertex2f(kSize, 0);
        gl.Vertex2f(kSize, kSize);
        gl.Vertex2f(0, kSize);
        gl.End();
    };

    // An empty assembly vertex program.
    GLuint vp = 0;
    gl.GenProgramsARB(1, &vp);
    gl.BindProgramARB(GL_VERTEX_PROGRAM_ARB, vp);
    gl.Enable(GL_VERTEX_PROGRAM_ARB);
    clear();
    immediate();
    E2E_CHECK_GL_ERROR(w.c, GL_INVALID_OPERATION);
    gl.CallList(list);
    E2E_CHECK_GL_ERROR(w.c, GL_INVALID_OPERATION);
    E2E_CHECK_PIXEL(w.c, 32, 32, 255, 0, 0, 255);
    gl.Disable(GL_VERTEX_PROGRAM_ARB);
    gl.DeleteProgramsARB(1, &vp);

    // A framebuffer object without attachments.
    GLuint fbo = 0;
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    E2E_CHECK(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE);
    immediate();
    E2E_CHECK_GL_ERROR(w.c, GL_INVALID_FRAMEBUFFER_OPERATION);
    gl.CallList(list);
    E2E_CHECK_GL_ERROR(w.c, GL_INVALID_FRAMEBUFFER_OPERATION);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fbo);
    E2E_CHECK_PIXEL(w.c, 32, 32, 255, 0, 0, 255);

    // Sound state: the list draws.
    gl.CallList(list);
    E2E_CHECK_GL_ERROR(w.c, GL_NO_ERROR);
    E2E_CHECK_PIXEL(w.c, 32, 32, 0, 255, 0, 255);
    gl.DeleteLists(list, 1);
}

// glNewList between glBegin and glEnd is GL_INVALID_OPERATION, and glGetError there returns 0
// and keeps the error for after glEnd. A glBegin the GL refuses (incomplete framebuffer: an
// object without attachments; an unknown mode) starts no primitive: glNewList then opens its
// list, the glEnd after it is compiled into that list, and glEndList closes it.
E2E_CASE(new_list_after_begin_only_when_begin_was_refused) {
    window_space w;
    E2E_REQUIRE(w.c.ok());
    const e2e::gl_api &gl = w.gl;
    GLuint fbo = 0;
    gl.GenFramebuffers(1, &fbo);
    const struct {
        const char *what;
        bool incomplete;
        GLenum mode, begin_error;
    } rows[] = {
        {"taken glBegin", false, GL_TRIANGLES, GL_NO_ERROR},
        {"incomplete framebuffer", true, GL_TRIANGLES, GL_INVALID_FRAMEBUFFER_OPERATION},
        {"unknown mode", false, 0x7fff, GL_INVALID_ENUM},
    };
    const GLuint list = gl.GenLists(1);
    for (const auto &row : rows) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, row.incomplete ? fbo : 0);
        gl.Begin(row.mode);
        gl.NewList(list, GL_COMPILE);
        const bool taken = row.begin_error == GL_NO_ERROR;
        if (taken) {
            E2E_CHECK_EQ(gl.GetError(), GLenum(GL_NO_ERROR)) << "glGetError inside glBegin";
        }
        gl.End();
        E2E_CHECK_EQ(gl.GetError(), taken ? GLenum(GL_INVALID_OPERATION) : row.begin_error) << row.what;
        E2E_CHECK_EQ(gl.GetError(), GLenum(GL_NO_ERROR)) << row.what;
        GLint open = -1;
        gl.GetIntegerv(GL_LIST_INDEX, &open);
        E2E_CHECK_EQ(open, taken ? 0 : GLint(list)) << row.what;
        if (!taken) {
            gl.EndList();
            E2E_CHECK_EQ(gl.GetError(), GLenum(GL_NO_ERROR)) << row.what << ": glEndList";
        }
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteLists(list, 1);
}
