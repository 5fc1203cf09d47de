// Rasterization to the pixel where programs and fixed function meet the same rules: size-1 and
// wide points against pixel centres and the viewport's edges, points captured by transform
// feedback, wide lines crossing the viewport's edges and their perspective-correct colours,
// triangles with w != 1 clipped by two planes, one unit of polygon offset against an equal
// depth test, gl_PointSize beyond the aliased range and gl_ClipDistance of exactly 0 on lines.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr int kSize = 64;

struct vertex {
    float x, y, z, w;     // clip coordinates
    float r, g, b, a;     // colour
};

bool has_programs(e2e::kind k) { return k == e2e::kind::core33 || k == e2e::kind::es30; }

const char *head_of(e2e::kind k) {
    return k == e2e::kind::es30 ? "#version 300 es\nprecision highp float;\n"
           : k == e2e::kind::core33 ? "#version 330 core\n"
                                    : "#version 130\n";
}

// A program of the kind's shading language: the vertex shader's declarations and body after
// the version line, a white fragment shader, and a step run before the link.
GLuint white_program(e2e::context &c, const char *vertex, const std::function<void(GLuint)> &before_link) {
    const std::string head = head_of(c.options().kind);
    const std::string vs = head + vertex, fs = head + "out vec4 frag;\nvoid main() { frag = vec4(1.0); }\n";
    return c.program(vs.c_str(), nullptr, fs.c_str(), before_link);
}

// Draws vertices with a colour each the way each context kind draws: glBegin on the
// compatibility context, client arrays on ES 1.1, a program on core and ES 3.0 whose points
// take their size from gl_PointSize (GL_PROGRAM_POINT_SIZE on core).
class drawer {
public:
    // noperspective: the program's colour is interpolated linearly in the window (core only).
    // compatibility_program: the compatibility context draws through the program too (with
    // GL_VERTEX_PROGRAM_POINT_SIZE).
    explicit drawer(e2e::context &c, bool noperspective = false, bool compatibility_program = false) : c_(c) {
        const e2e::gl_api &gl = c_.gl;
        const e2e::kind k = c_.options().kind;
        if (!has_programs(k) && !(k == e2e::kind::legacy30 && compatibility_program)) return;
        const std::string head = head_of(k), q = noperspective ? "noperspective " : "";
        const std::string vs = head + "in vec4 position;\nin vec4 colour;\nuniform float size;\n" + q +
                               "out vec4 v_colour;\n"
                               "void main() { gl_Position = position; gl_PointSize = size; v_colour = colour; }\n";
        const std::string fs = head + q + "in vec4 v_colour;\nout vec4 frag;\nvoid main() { frag = v_colour; }\n";
        prog_ = c_.program(vs.c_str(), nullptr, fs.c_str(), [&](GLuint p) {
            gl.BindAttribLocation(p, 0, "position");
            gl.BindAttribLocation(p, 1, "colour");
        });
        gl.GenVertexArrays(1, &vao_);
        gl.GenBuffers(1, &buf_);
        if (k != e2e::kind::es30) gl.Enable(GL_PROGRAM_POINT_SIZE);
    }
    ~drawer() {
        const e2e::gl_api &gl = c_.gl;
        if (prog_ != 0) gl.DeleteProgram(prog_);
        if (vao_ != 0) gl.DeleteVertexArrays(1, &vao_);
        if (buf_ != 0) gl.DeleteBuffers(1, &buf_);
    }
    drawer(const drawer &) = delete;
    drawer &operator=(const drawer &) = delete;

    // point_size: the size of points (glPointSize, or the value gl_PointSize takes).
    void draw(GLenum mode, const std::vector<vertex> &v, float point_size = 1.0f) {
        const e2e::gl_api &gl = c_.gl;
        switch (prog_ != 0 ? e2e::kind::core33 : c_.options().kind) {
        case e2e::kind::legacy30:
            gl.PointSize(point_size);
            gl.Begin(mode);
            for (const vertex &p : v) {
                gl.Color4f(p.r, p.g, p.b, p.a);
                gl.Vertex4f(p.x, p.y, p.z, p.w);
            }
            gl.End();
            return;
        case e2e::kind::es11:
            gl.PointSize(point_size);
            gl.EnableClientState(GL_VERTEX_ARRAY);
            gl.EnableClientState(GL_COLOR_ARRAY);
            gl.VertexPointer(4, GL_FLOAT, sizeof(vertex), &v[0].x);
            gl.ColorPointer(4, GL_FLOAT, sizeof(vertex), &v[0].r);
            gl.DrawArrays(mode, 0, GLsizei(v.size()));
            gl.DisableClientState(GL_COLOR_ARRAY);
            gl.DisableClientState(GL_VERTEX_ARRAY);
            return;
        default: break;
        }
        gl.UseProgram(prog_);
        gl.Uniform1f(gl.GetUniformLocation(prog_, "size"), point_size);
        gl.BindVertexArray(vao_);
        gl.BindBuffer(GL_ARRAY_BUFFER, buf_);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(vertex)), v.data(), GL_STREAM_DRAW);
        gl.EnableVertexAttribArray(0);
        gl.EnableVertexAttribArray(1);
        gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(vertex), nullptr);
        gl.VertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(vertex), reinterpret_cast<const void *>(16));
        gl.DrawArrays(mode, 0, GLsizei(v.size()));
        gl.BindVertexArray(0);
        gl.UseProgram(0);
    }

private:
    e2e::context &c_;
    GLuint prog_ = 0, vao_ = 0, buf_ = 0;
};

// A white vertex at window (x, y) of a viewport at (vx, vy) of size vw x vh.
vertex at_window(float x, float y, int vx, int vy, int vw, int vh) {
    return {(x - vx) / (vw / 2.0f) - 1.0f, (y - vy) / (vh / 2.0f) - 1.0f, 0, 1, 1, 1, 1, 1};
}

std::vector<uint8_t> read_frame(const e2e::gl_api &gl, int w = kSize, int h = kSize) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

void clear_black(const e2e::gl_api &gl, int w = kSize, int h = kSize) {
    gl.Viewport(0, 0, w, h);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
}

bool lit(const std::vector<uint8_t> &px, int x, int y, int w = kSize) {
    const uint8_t *p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return p[0] > 127 || p[1] > 127 || p[2] > 127;
}

// want(x, y): 1 lit, 0 dark, -1 either (a pixel the rules leave to the rasterizer). Gives the
// count and the first few differing pixels, or an empty string.
template <typename Want>
std::string coverage_diff(const std::vector<uint8_t> &px, Want want, int w = kSize, int h = kSize) {
    std::ostringstream out;
    int total = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int expect = want(x, y);
            if (expect < 0) continue;
            const bool got = lit(px, x, y, w);
            if (got != (expect == 1) && total++ < 6) out << "(" << x << "," << y << (got ? " extra) " : " missing) ");
        }
    if (total == 0) return std::string();
    std::ostringstream msg;
    msg << total << " pixels differ: " << out.str();
    return msg.str();
}

// The first column (row) a non-antialiased point of integer size s at window x covers: the
// pixels whose centres lie in [x - s/2, x + s/2] (programs, sprites), which for positions away
// from a tie are also those of the fixed-function square centred on floor(x) + 1/2 (odd s) or
// floor(x + 1/2) (even s).
int point_first(double x, int s) { return int(floor(x - (s - 1) / 2.0)); }

// A colour (or depth) framebuffer object of w x h when the kind has them (not ES 1.1).
struct target {
    const e2e::gl_api &gl;
    GLuint rb[2] = {}, fbo = 0;
    target(const e2e::gl_api &api, int w, int h, GLenum depth_format = 0) : gl(api) {
        gl.GenRenderbuffers(2, rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb[0]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
        if (depth_format != 0) {
            gl.BindRenderbuffer(GL_RENDERBUFFER, rb[1]);
            gl.RenderbufferStorage(GL_RENDERBUFFER, depth_format, w, h);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
        }
    }
    ~target() {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteRenderbuffers(2, rb);
    }
    bool complete() const { return gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }
};

// Runs body(name) into the window and, where the kind has framebuffer objects, into a kSize x
// kSize one (whose rows run the other way in memory than the window's).
template <typename Body>
void for_window_and_fbo(e2e::context &c, Body body) {
    body("window");
    if (c.options().kind == e2e::kind::es11) return;
    target t(c.gl, kSize, kSize);
    if (!t.complete()) {
        e2e::record_failure(__FILE__, __LINE__, "requirement failed: framebuffer object complete");
        return;
    }
    body("fbo");
}

// Runs body(c, d, where) on a kSize context of every kind with its drawer, into the window and
// a framebuffer object (not on ES 1.1), and checks that no GL error is left.
template <typename Body>
void on_every_kind(Body body) {
    for (e2e::kind k : e2e::all_kinds) {
        e2e::context c({.kind = k, .width = kSize, .height = kSize});
        E2E_REQUIRE(c.ok());
        drawer d(c);
        for_window_and_fbo(c, [&](const char *where) { body(c, d, where); });
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

}  // namespace

// A size-1 point lights the pixel whose centre lies within half a pixel of it: four points at
// (+-0.9375, +-0.9375) in a 2 x 2 viewport light all four pixels; points 0.4375 pixel outward
// from the centres of the four inner pixels of a 4 x 4 viewport light those four pixels.
E2E_CASE(size_one_points_light_the_pixel_they_are_within_half_a_pixel_of) {
    on_every_kind([&](e2e::context &c, drawer &d, const char *where) {
        const e2e::gl_api &gl = c.gl;
        const e2e::kind k = c.options().kind;
        clear_black(gl);
        gl.Viewport(0, 0, 2, 2);
        d.draw(GL_POINTS, {{-0.9375f, -0.9375f, 0, 1, 1, 1, 1, 1},
                           {0.9375f, -0.9375f, 0, 1, 1, 1, 1, 1},
                           {-0.9375f, 0.9375f, 0, 1, 1, 1, 1, 1},
                           {0.9375f, 0.9375f, 0, 1, 1, 1, 1, 1}});
        std::string diff = coverage_diff(read_frame(gl), [](int x, int y) { return x < 2 && y < 2 ? 1 : 0; });
        E2E_CHECK(diff.empty()) << e2e::kind_name(k) << " " << where << " 2x2 viewport: " << diff;
        clear_black(gl);
        gl.Viewport(0, 0, 4, 4);
        std::vector<vertex> v;
        for (float y : {1.0625f, 2.9375f})
            for (float x : {1.0625f, 2.9375f}) v.push_back(at_window(x, y, 0, 0, 4, 4));
        d.draw(GL_POINTS, v);
        diff = coverage_diff(read_frame(gl), [](int x, int y) { return x >= 1 && x <= 2 && y >= 1 && y <= 2 ? 1 : 0; });
        E2E_CHECK(diff.empty()) << e2e::kind_name(k) << " " << where << " 4x4 viewport: " << diff;
    });
}

// Points of sizes 1 to 6 whose square's edges lie 1/16 and 7/16 of a pixel from pixel centres
// on either side cover exactly the pixels whose centres the square holds.
E2E_CASE(point_squares_near_pixel_centres) {
    const float fractions[] = {0.0625f, 0.9375f, 0.4375f, 0.5625f};
    on_every_kind([&](e2e::context &c, drawer &d, const char *where) {
        const e2e::gl_api &gl = c.gl;
        const e2e::kind k = c.options().kind;
        for (int size = 1; size <= 6; ++size)
            for (float fx : fractions)
                for (float fy : fractions) {
                    // The square's left edge x - size/2 sits at 20 + fx - 1/2 (centre 19.5 + fx).
                    const float x = 20.0f + fx + (size - 1) * 0.5f, y = 30.0f + fy + (size - 1) * 0.5f;
                    clear_black(gl);
                    d.draw(GL_POINTS, {at_window(x, y, 0, 0, kSize, kSize)}, float(size));
                    const int x0 = point_first(x, size), y0 = point_first(y, size);
                    const std::string diff = coverage_diff(read_frame(gl), [&](int px, int py) {
                        return px >= x0 && px < x0 + size && py >= y0 && py < y0 + size ? 1 : 0;
                    });
                    E2E_CHECK(diff.empty()) << e2e::kind_name(k) << " " << where << " size " << size << " at ("
                                            << x << "," << y << "): " << diff;
                }
    });
}

// Points drawn while transform feedback captures their positions: the captured clip
// coordinates are the ones given, and the pixels lit are the ones those positions give.
E2E_CASE(points_under_transform_feedback_land_at_their_captured_positions) {
    for (e2e::kind k : {e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 16, .height = 16});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const char *vs = "in vec4 position;\nout vec4 captured;\n"
                         "void main() { gl_Position = position; captured = position; gl_PointSize = 1.0; }\n";
        const GLuint prog = white_program(c, vs, [&](GLuint p) {
            const char *names[] = {"captured"};
            gl.TransformFeedbackVaryings(p, 1, names, GL_INTERLEAVED_ATTRIBS);
            gl.BindAttribLocation(p, 0, "position");
        });
        E2E_REQUIRE(prog != 0);
        if (k == e2e::kind::core33) gl.Enable(GL_PROGRAM_POINT_SIZE);
        // Window (3.0625, 5.9375), (12.9375, 1.0625), (8.0625, 14.9375), (0.9375, 9.0625).
        const float pos[] = {-0.6171875f, -0.2578125f, 0, 1, 0.6171875f, -0.8671875f, 0, 1,
                             0.0078125f,  0.8671875f,  0, 1, -0.8828125f, 0.1328125f, 0, 1};
        const int want[4][2] = {{3, 5}, {12, 1}, {8, 14}, {0, 9}};
        GLuint vao = 0, bufs[2] = {};
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        gl.GenBuffers(2, bufs);
        gl.BindBuffer(GL_ARRAY_BUFFER, bufs[0]);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof pos, pos, GL_STATIC_DRAW);
        gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.EnableVertexAttribArray(0);
        gl.BindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, bufs[1]);
        gl.BufferData(GL_TRANSFORM_FEEDBACK_BUFFER, sizeof pos, nullptr, GL_DYNAMIC_READ);
        gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, bufs[1]);
        clear_black(gl, 16, 16);
        gl.UseProgram(prog);
        gl.BeginTransformFeedback(GL_POINTS);
        gl.DrawArrays(GL_POINTS, 0, 4);
        gl.EndTransformFeedback();
        gl.UseProgram(0);
        float got[16] = {};
        if (const void *p = gl.MapBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0, sizeof got, GL_MAP_READ_BIT)) {
            memcpy(got, p, sizeof got);
            gl.UnmapBuffer(GL_TRANSFORM_FEEDBACK_BUFFER);
        }
        for (int i = 0; i < 16; ++i) E2E_CHECK_EQ(got[i], pos[i]) << e2e::kind_name(k) << " captured float " << i;
        const std::string diff = coverage_diff(
            read_frame(gl, 16, 16),
            [&](int x, int y) {
                for (const auto &p : want)
                    if (p[0] == x && p[1] == y) return 1;
                return 0;
            },
            16, 16);
        E2E_CHECK(diff.empty()) << e2e::kind_name(k) << ": " << diff;
        gl.BindVertexArray(0);
        gl.DeleteBuffers(2, bufs);
        gl.DeleteVertexArrays(1, &vao);
        gl.DeleteProgram(prog);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

namespace {

// The viewport inside the frame for the edge cases.
constexpr int kVp = 16, kVpSize = 32;

}  // namespace

// A wide point whose centre lies inside the viewport draws its whole square, also the part
// beyond the viewport's edge (only the window and the scissor cut it); one whose centre lies
// outside draws nothing. Size-5 points 1/16 and 7/16 of a pixel inside and outside each edge
// of a viewport smaller than the window, and at the window's own edges.
E2E_CASE(wide_points_straddling_the_viewport_edges) {
    struct edge_case {
        float x, y;
        bool viewport_inside;  // the viewport (16, 16, 32, 32), else the whole window
        bool drawn;
    } cases[] = {
        {16.0625f, 30.25f, true, true},  {16.4375f, 40.75f, true, true},  {47.9375f, 30.25f, true, true},
        {47.5625f, 20.75f, true, true},  {30.25f, 16.0625f, true, true},  {20.75f, 47.9375f, true, true},
        {15.9375f, 30.25f, true, false}, {48.0625f, 30.25f, true, false}, {30.25f, 15.9375f, true, false},
        {30.25f, 48.0625f, true, false}, {0.0625f, 30.25f, false, true},  {63.9375f, 20.75f, false, true},
        {30.25f, 0.4375f, false, true},  {40.75f, 63.5625f, false, true}, {0.0625f, 0.0625f, false, true},
    };
    constexpr int kPointSize = 5;
    on_every_kind([&](e2e::context &c, drawer &d, const char *where) {
        const e2e::gl_api &gl = c.gl;
        const e2e::kind k = c.options().kind;
        for (const edge_case &e : cases) {
            clear_black(gl);
            const int vx = e.viewport_inside ? kVp : 0, vs = e.viewport_inside ? kVpSize : kSize;
            gl.Viewport(vx, vx, vs, vs);
            d.draw(GL_POINTS, {at_window(e.x, e.y, vx, vx, vs, vs)}, float(kPointSize));
            const int x0 = point_first(e.x, kPointSize), y0 = point_first(e.y, kPointSize);
            const std::string diff = coverage_diff(read_frame(gl), [&](int x, int y) {
                return e.drawn && x >= x0 && x < x0 + kPointSize && y >= y0 && y < y0 + kPointSize ? 1 : 0;
            });
            E2E_CHECK(diff.empty()) << e2e::kind_name(k) << " " << where << " point (" << e.x << "," << e.y
                                    << "): " << diff;
        }
    });
}

namespace {

// The GL rule of a non-antialiased line of integer width w from a to b in window coordinates
// (already clipped): for an x-major line, each column whose centre the segment passes gets w
// fragments upwards from floor(y - (w - 1) / 2), y the line's height at the column's centre;
// columns within half a pixel of an end, and columns whose lowest row lies within 1/32 of a
// pixel of a boundary, are left to the rasterizer. y-major lines the same with x and y swapped.
struct wide_line_model {
    double ax, ay, bx, by;
    int w;
    int operator()(int x, int y) const {
        const bool x_major = fabs(bx - ax) > fabs(by - ay);
        const double a0 = x_major ? ax : ay, a1 = x_major ? bx : by, b0 = x_major ? ay : ax, b1 = x_major ? by : bx;
        const double along = (x_major ? x : y) + 0.5;
        const int across = x_major ? y : x;
        const double lo = std::min(a0, a1), hi = std::max(a0, a1);
        if (along < lo - 0.5 - 1e-3 || along > hi + 0.5 + 1e-3) return 0;
        if (along < lo + 0.5 + 1e-3 || along > hi - 0.5 - 1e-3) return -1;
        const double at = b0 + (b1 - b0) * (along - a0) / (a1 - a0) - (w - 1) / 2.0;
        const double low = floor(at);
        if (at - low < 1.0 / 32 || low + 1 - at < 1.0 / 32) return -1;
        return across >= low && across < low + w ? 1 : 0;
    }
};

// Clips the window-space segment a-b to the rectangle [x0, x1] x [y0, y1] (Liang-Barsky);
// false when nothing is left.
bool clip_segment(double &ax, double &ay, double &bx, double &by, double x0, double y0, double x1, double y1) {
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {ax - x0, x1 - ax, ay - y0, y1 - ay};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
    }
    if (t0 >= t1) return false;
    const double nax = ax + t0 * dx, nay = ay + t0 * dy;
    bx = ax + t1 * dx, by = ay + t1 * dy;
    ax = nax, ay = nay;
    return true;
}

// The widest aliased line the context draws (at least 1).
float max_line_width(const e2e::gl_api &gl) {
    GLfloat range[2] = {1, 1};
    gl.GetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
    return range[1];
}

}  // namespace

// A wide line is clipped as a segment and then widened: where it crosses the viewport's edge
// along its length it ends there; where its width reaches past the edge, the part outside the
// viewport is drawn. x-major and y-major lines of widths 3, 4 and 5 crossing each edge of a
// viewport smaller than the window.
E2E_CASE(wide_lines_crossing_the_viewport_edges) {
    struct line_case {
        float ax, ay, bx, by;  // window coordinates
    } cases[] = {
        {8.3f, 30.2f, 40.7f, 36.9f},   // across the left edge
        {24.1f, 20.35f, 56.7f, 26.4f}, // across the right edge
        {30.2f, 8.3f, 36.9f, 40.7f},   // across the bottom edge
        {20.35f, 24.1f, 26.4f, 56.7f}, // across the top edge
        {20.3f, 44.6f, 44.2f, 55.9f},  // x-major across the top edge: its width reaches past it
        {21.7f, 19.4f, 45.1f, 9.2f},   // x-major across the bottom edge
        {44.6f, 20.3f, 55.9f, 44.2f},  // y-major across the right edge
        {19.4f, 21.7f, 9.2f, 45.1f},   // y-major across the left edge
        {4.3f, 5.2f, 60.1f, 58.3f},    // across two corners
    };
    on_every_kind([&](e2e::context &c, drawer &d, const char *where) {
        const e2e::gl_api &gl = c.gl;
        const e2e::kind k = c.options().kind;
        const float widest = max_line_width(gl);
        for (int w : {3, 4, 5}) {
            if (float(w) > widest) continue;
            gl.LineWidth(float(w));
            for (const line_case &l : cases) {
                clear_black(gl);
                gl.Viewport(kVp, kVp, kVpSize, kVpSize);
                d.draw(GL_LINES, {at_window(l.ax, l.ay, kVp, kVp, kVpSize, kVpSize),
                                  at_window(l.bx, l.by, kVp, kVp, kVpSize, kVpSize)});
                double ax = l.ax, ay = l.ay, bx = l.bx, by = l.by;
                const bool any = clip_segment(ax, ay, bx, by, kVp, kVp, kVp + kVpSize, kVp + kVpSize);
                const wide_line_model m{ax, ay, bx, by, w};
                const std::string diff =
                    coverage_diff(read_frame(gl), [&](int x, int y) { return any ? m(x, y) : 0; });
                E2E_CHECK(diff.empty()) << e2e::kind_name(k) << " " << where << " width " << w << " line ("
                                        << l.ax << "," << l.ay << ")-(" << l.bx << "," << l.by << "): " << diff;
            }
        }
        gl.LineWidth(1);
    });
}

// A wide line's colour is interpolated with perspective correction: ends with w = 1 and w = 4
// (the clip coordinates scaled), red to green; at the centre of each column strictly between
// the ends, whose screen fraction along the line is s, every pixel of the column holds
// t = (s / 4) / ((1 - s) + s / 4) of green and 1 - t of red. A noperspective colour (core)
// holds t = s.
E2E_CASE(wide_lines_interpolate_with_perspective) {
    const float wa = 1.0f, wb = 4.0f;
    const struct {
        e2e::kind k;
        bool linear;
    } runs[] = {{e2e::kind::legacy30, false}, {e2e::kind::core33, false}, {e2e::kind::es11, false},
                {e2e::kind::es30, false},     {e2e::kind::core33, true}};
    for (const auto &run : runs) {
        const e2e::kind k = run.k;
        const bool linear = run.linear;
        e2e::context c({.kind = k, .width = kSize, .height = kSize});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        drawer d(c, linear);
        if (max_line_width(gl) < 5) continue;
        for (const bool vertical : {false, true}) {
            clear_black(gl);
            gl.LineWidth(5);
            // Window from 8.5 to 56.5 along the line, across at 32.5.
            const float a0 = 8.5f / 32 - 1, a1 = 56.5f / 32 - 1, across = 32.5f / 32 - 1;
            const vertex va = vertical ? vertex{across * wa, a0 * wa, 0, wa, 1, 0, 0, 1}
                                       : vertex{a0 * wa, across * wa, 0, wa, 1, 0, 0, 1};
            const vertex vb = vertical ? vertex{across * wb, a1 * wb, 0, wb, 0, 1, 0, 1}
                                       : vertex{a1 * wb, across * wb, 0, wb, 0, 1, 0, 1};
            d.draw(GL_LINES, {va, vb});
            gl.LineWidth(1);
            const std::vector<uint8_t> px = read_frame(gl);
            int wrong = 0;
            std::ostringstream first;
            for (int along = 9; along < 56; ++along) {
                const double s = (along + 0.5 - 8.5) / 48.0;
                const double t = linear ? s : (s / wb) / ((1 - s) / wa + s / wb);
                const int want_r = int(floor((1 - t) * 255 + 0.5)), want_g = int(floor(t * 255 + 0.5));
                for (int row = 30; row <= 34; ++row) {
                    const int x = vertical ? row : along, y = vertical ? along : row;
                    const uint8_t *p = &px[(size_t(y) * kSize + size_t(x)) * 4];
                    if ((abs(p[0] - want_r) > 2 || abs(p[1] - want_g) > 2) && wrong++ < 4)
                        first << "(" << x << "," << y << ": " << +p[0] << "," << +p[1] << " want " << want_r << ","
                              << want_g << ") ";
                }
            }
            E2E_CHECK_EQ(wrong, 0) << e2e::kind_name(k) << (linear ? " noperspective" : "")
                                   << (vertical ? " vertical: " : " horizontal: ") << first.str();
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

namespace {

// Whether window pixel (x, y) of a kSize frame is covered by the triangle of clip-space
// vertices v (every w > 0) drawn through the viewport (vx, vy, vs, vs): its centre inside the
// projected triangle, inside the viewport and with normalized depth in [-1, 1] (z / w is linear
// across the window). 1 covered, 0 not, -1 within 1/32 of a pixel of a boundary.
int clipped_triangle_model(const vertex v[3], int vx, int vy, int vs, int x, int y) {
    double sx[3], sy[3], sz[3];
    for (int i = 0; i < 3; ++i) {
        sx[i] = vx + (v[i].x / v[i].w + 1) * vs / 2.0;
        sy[i] = vy + (v[i].y / v[i].w + 1) * vs / 2.0;
        sz[i] = v[i].z / v[i].w;
    }
    const double px = x + 0.5, py = y + 0.5;
    const double area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
    double m = 1e9, b[3];
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        const double e = (sx[k] - sx[j]) * (py - sy[j]) - (sy[k] - sy[j]) * (px - sx[j]);
        b[i] = e / area;
        m = std::min(m, e / hypot(sx[k] - sx[j], sy[k] - sy[j]) * (area > 0 ? 1 : -1));
    }
    m = std::min({m, px - vx, vx + vs - px, py - vy, vy + vs - py});
    const double z = b[0] * sz[0] + b[1] * sz[1] + b[2] * sz[2];
    // The depth bound as a distance in pixels: the depth's change per pixel over the triangle.
    const double dz = hypot((sz[1] - sz[0]) * (sy[2] - sy[0]) - (sz[2] - sz[0]) * (sy[1] - sy[0]),
                            (sx[1] - sx[0]) * (sz[2] - sz[0]) - (sx[2] - sx[0]) * (sz[1] - sz[0])) /
                      fabs(area);
    if (dz > 0) m = std::min(m, (1 - fabs(z)) / dz);
    if (fabs(m) < 1.0 / 32) return -1;
    return m > 0 ? 1 : 0;
}

}  // namespace

// Triangles with vertices outside two planes at once and w other than 1, drawn through a
// viewport smaller than the window: the pixels drawn are those of the projected triangle
// inside the viewport whose depth lies in the view volume, also along the edges the clipping
// made.
E2E_CASE(triangles_with_w_clipped_by_two_planes) {
    struct tri_case {
        const char *name;
        float v[3][4];  // x, y, z, w
    } cases[] = {
        {"-x -z", {{-2.4f, 0.3f, -2.6f, 2.0f}, {1.2f, -0.9f, 0.5f, 1.5f}, {0.4f, 2.1f, 1.0f, 2.5f}}},
        {"+x +y", {{3.3f, 2.9f, 0.2f, 2.5f}, {-1.1f, 0.4f, -0.3f, 1.25f}, {0.6f, -1.9f, 0.9f, 3.0f}}},
        {"+x -y +z", {{1.9f, -1.8f, 1.7f, 1.5f}, {-0.7f, 0.5f, 0.2f, 1.0f}, {0.9f, 2.7f, -0.4f, 3.0f}}},
        {"-x +y and +z", {{-3.1f, 2.8f, 0.1f, 2.0f}, {2.2f, 0.6f, 2.9f, 2.5f}, {0.3f, -1.4f, -0.6f, 1.5f}}},
        {"+x -z", {{2.9f, 0.4f, -2.8f, 2.25f}, {-0.6f, 1.0f, 0.3f, 1.75f}, {-0.2f, -1.7f, 0.4f, 2.0f}}},
    };
    on_every_kind([&](e2e::context &c, drawer &d, const char *where) {
        const e2e::gl_api &gl = c.gl;
        const e2e::kind k = c.options().kind;
        for (const bool small_viewport : {true, false}) {
            const int vx = small_viewport ? 12 : 0, vs = small_viewport ? 40 : kSize;
            for (const tri_case &t : cases) {
                clear_black(gl);
                gl.Viewport(vx, vx, vs, vs);
                vertex v[3];
                for (int i = 0; i < 3; ++i) v[i] = {t.v[i][0], t.v[i][1], t.v[i][2], t.v[i][3], 1, 1, 1, 1};
                d.draw(GL_TRIANGLES, {v[0], v[1], v[2]});
                const std::string diff = coverage_diff(
                    read_frame(gl), [&](int x, int y) { return clipped_triangle_model(v, vx, vx, vs, x, y); });
                E2E_CHECK(diff.empty()) << e2e::kind_name(k) << " " << where
                                        << (small_viewport ? " small viewport " : " whole viewport ") << t.name
                                        << ": " << diff;
            }
        }
    });
}

// A sloped triangle drawn with GL_LESS, then again with GL_EQUAL: unchanged, every pixel of it
// passes (the same fragment gives the same depth); with glPolygonOffset(0, 1) or (0, -1) the
// offset is at least the buffer's minimum resolvable difference, so no pixel passes. On the
// window's 24-bit depth and on 16-bit, 24-bit and float depth buffers.
E2E_CASE(polygon_offset_of_one_unit_fails_an_equal_depth_test) {
    const vertex tris[2][3] = {
        {{-0.95f, -0.9f, -0.7f, 1, 1, 1, 1, 1}, {0.97f, -0.6f, 0.4f, 1, 1, 1, 1, 1}, {-0.2f, 0.93f, 0.85f, 1, 1, 1, 1, 1}},
        {{-0.9f, 0.8f, 0.9f, 1, 1, 1, 1, 1}, {0.85f, 0.95f, -0.95f, 1, 1, 1, 1, 1}, {0.3f, -0.92f, 0.1f, 1, 1, 1, 1, 1}},
    };
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = kSize, .height = kSize});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        drawer d(c);
        for (GLenum df : {GLenum(0), GLenum(GL_DEPTH_COMPONENT16), GLenum(GL_DEPTH_COMPONENT24),
                          GLenum(GL_DEPTH_COMPONENT32F)}) {
            std::unique_ptr<target> fbo;
            if (df != 0) {
                fbo = std::make_unique<target>(gl, kSize, kSize, df);
                E2E_REQUIRE(fbo->complete());
            }
            gl.Enable(GL_DEPTH_TEST);
            for (const auto &tri : tris) {
                for (const float units : {0.0f, 1.0f, -1.0f}) {
                    clear_black(gl);
                    if (k == e2e::kind::es30) gl.ClearDepthf(1.0f);
                    else gl.ClearDepth(1.0);
                    gl.Clear(GL_DEPTH_BUFFER_BIT);
                    gl.DepthFunc(GL_LESS);
                    gl.Disable(GL_POLYGON_OFFSET_FILL);
                    std::vector<vertex> first(tri, tri + 3), second(tri, tri + 3);
                    for (vertex &v : first) v.r = 1, v.g = 0, v.b = 0;
                    for (vertex &v : second) v.r = 0, v.g = 1, v.b = 0;
                    d.draw(GL_TRIANGLES, first);
                    gl.DepthFunc(GL_EQUAL);
                    if (units != 0) {
                        gl.Enable(GL_POLYGON_OFFSET_FILL);
                        gl.PolygonOffset(0, units);
                    }
                    d.draw(GL_TRIANGLES, second);
                    const std::vector<uint8_t> px = read_frame(gl);
                    int drawn = 0, passed = 0;
                    for (size_t i = 0; i < px.size(); i += 4) {
                        drawn += px[i] > 127 || px[i + 1] > 127;
                        passed += px[i + 1] > 127;
                    }
                    E2E_CHECK(drawn > 1000) << e2e::kind_name(k) << " depth " << df;
                    E2E_CHECK_EQ(passed, units == 0 ? drawn : 0)
                        << e2e::kind_name(k) << " depth format " << df << " units " << units;
                }
            }
            gl.Disable(GL_POLYGON_OFFSET_FILL);
            gl.PolygonOffset(0, 0);
            gl.Disable(GL_DEPTH_TEST);
            gl.DepthFunc(GL_LESS);
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// gl_PointSize beyond the top of GL_ALIASED_POINT_SIZE_RANGE draws a point of the top size,
// and one below its bottom a point of the bottom size (1): a 320 x 320 target, the point at
// its centre (away from the ties where the compatibility context's square rule differs).
E2E_CASE(program_point_size_is_clamped_to_the_aliased_range) {
    constexpr int kBig = 320;
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = 16, .height = 16});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLfloat range[2] = {};
        gl.GetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
        E2E_REQUIRE(range[0] == 1.0f && range[1] >= 64.0f && range[1] + 16 < kBig);
        target t(gl, kBig, kBig);
        E2E_REQUIRE(t.complete());
        drawer d(c, false, true);
        const struct {
            float size;
            int side;
        } cases[] = {{range[1] + 16, int(range[1])}, {range[1], int(range[1])}, {range[1] - 1, int(range[1]) - 1},
                     {0.25f, 1},                     {3, 3}};
        for (const auto &p : cases) {
            clear_black(gl, kBig, kBig);
            const float at = kBig / 2 + 0.25f;
            d.draw(GL_POINTS, {at_window(at, at, 0, 0, kBig, kBig)}, p.size);
            const int first = point_first(at, p.side);
            const std::string diff = coverage_diff(
                read_frame(gl, kBig, kBig),
                [&](int x, int y) {
                    return x >= first && x < first + p.side && y >= first && y < first + p.side ? 1 : 0;
                },
                kBig, kBig);
            E2E_CHECK(diff.empty()) << e2e::kind_name(k) << " gl_PointSize " << p.size << ": " << diff;
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// gl_ClipDistance[0] on lines: a vertex whose distance is exactly 0 lies inside the plane's
// half-space. Horizontal lines from window x 8.5 to 56.5 along row 20; the columns drawn for
// the distances at the two ends: (0, 0) and (0, 1) the whole line (columns 8 to 55), (1, -1)
// up to the middle (8 to 31), (-1, 1) from the middle (32 to 55), (0, -1) and (-1, 0) nothing
// of width (a point's length).
E2E_CASE(clip_distance_of_zero_keeps_line_ends) {
    struct clip_case {
        float d0, d1;
        int first, last;  // columns drawn (first > last: none)
    } cases[] = {{0, 0, 8, 55}, {0, 1, 8, 55}, {1, 0, 8, 55}, {1, -1, 8, 31}, {-1, 1, 32, 55}, {0, -1, 1, 0}, {-1, 0, 1, 0}};
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33}) {
        e2e::context c({.kind = k, .width = kSize, .height = kSize});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        const char *vs = "in vec4 position;\nin float distance;\nout float gl_ClipDistance[1];\n"
                         "void main() { gl_Position = position; gl_ClipDistance[0] = distance; }\n";
        const GLuint prog = white_program(c, vs, [&](GLuint p) {
            gl.BindAttribLocation(p, 0, "position");
            gl.BindAttribLocation(p, 1, "distance");
        });
        E2E_REQUIRE(prog != 0);
        GLuint vao = 0, buf = 0;
        gl.GenVertexArrays(1, &vao);
        gl.BindVertexArray(vao);
        gl.GenBuffers(1, &buf);
        gl.BindBuffer(GL_ARRAY_BUFFER, buf);
        gl.Enable(GL_CLIP_DISTANCE0);
        gl.UseProgram(prog);
        for (const clip_case &cc : cases) {
            clear_black(gl);
            const float y = 20.5f / 32 - 1;
            const float data[] = {8.5f / 32 - 1, y, 0, 1, cc.d0, 56.5f / 32 - 1, y, 0, 1, cc.d1};
            gl.BufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STREAM_DRAW);
            gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 20, nullptr);
            gl.VertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void *>(16));
            gl.EnableVertexAttribArray(0);
            gl.EnableVertexAttribArray(1);
            gl.DrawArrays(GL_LINES, 0, 2);
            const std::string diff = coverage_diff(read_frame(gl), [&](int x, int yy) {
                // The column a clip at the middle ends in holds the end at its centre: not drawn
                // by the line that ends there, drawn by the one that starts there.
                return yy == 20 && x >= cc.first && x <= cc.last ? 1 : 0;
            });
            E2E_CHECK(diff.empty()) << e2e::kind_name(k) << " distances " << cc.d0 << ", " << cc.d1 << ": " << diff;
        }
        gl.Disable(GL_CLIP_DISTANCE0);
        gl.UseProgram(0);
        gl.BindVertexArray(0);
        gl.DeleteBuffers(1, &buf);
        gl.DeleteVertexArrays(1, &vao);
        gl.DeleteProgram(prog);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}
