// Points and wide lines to the pixel: the square a point of each size covers, distance
// attenuation of the point size, gl_PointCoord across a wide point, the largest aliased size,
// and wide points and lines at the viewport's edges.
#include <math.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr int kSize = 64;

// A point drawn at a window position with a size, the way each context kind draws one: glBegin
// on the compatibility context, a vertex array on ES 1.1, a program writing gl_PointSize on
// core (with GL_PROGRAM_POINT_SIZE) and ES 3.0, whose fragment shader may be given.
class point_drawer {
public:
    explicit point_drawer(e2e::context &c, const char *fragment_body = nullptr) : c_(c) {
        const e2e::gl_api &gl = c_.gl;
        const e2e::kind k = c_.options().kind;
        if (k == e2e::kind::es11 || (k == e2e::kind::legacy30 && fragment_body == nullptr)) {
            gl.Color4f(1, 1, 1, 1);
            return;
        }
        const std::string head = k == e2e::kind::es30   ? "#version 300 es\nprecision highp float;\n"
                                 : k == e2e::kind::core33 ? "#version 330 core\n"
                                                          : "#version 130\n";
        const std::string vs = head +
                               "in vec4 position;\nuniform float size;\n"
                               "void main() { gl_Position = position; gl_PointSize = size; }\n";
        const std::string fs = head + "out vec4 frag;\nvoid main() { " +
                               (fragment_body != nullptr ? fragment_body : "frag = vec4(1.0);") + " }\n";
        prog_ = c_.program(vs.c_str(), fs.c_str());
        gl.GenVertexArrays(1, &vao_);
        gl.GenBuffers(1, &buf_);
        if (k == e2e::kind::core33) gl.Enable(GL_PROGRAM_POINT_SIZE);
    }
    ~point_drawer() {
        const e2e::gl_api &gl = c_.gl;
        if (prog_ != 0) gl.DeleteProgram(prog_);
        if (vao_ != 0) gl.DeleteVertexArrays(1, &vao_);
        if (buf_ != 0) gl.DeleteBuffers(1, &buf_);
    }
    point_drawer(const point_drawer &) = delete;
    point_drawer &operator=(const point_drawer &) = delete;

    // A point at window (x, y) of a kSize x kSize viewport at the origin.
    void draw(float x, float y, float size) {
        const e2e::gl_api &gl = c_.gl;
        const float v[4] = {x / (kSize / 2.0f) - 1.0f, y / (kSize / 2.0f) - 1.0f, 0.0f, 1.0f};
        switch (prog_ == 0 ? c_.options().kind : e2e::kind::core33) {
        case e2e::kind::legacy30:
            gl.PointSize(size);
            gl.Begin(GL_POINTS);
            gl.Vertex4fv(v);
            gl.End();
            return;
        case e2e::kind::es11:
            gl.PointSize(size);
            gl.EnableClientState(GL_VERTEX_ARRAY);
            gl.VertexPointer(4, GL_FLOAT, 0, v);
            gl.DrawArrays(GL_POINTS, 0, 1);
            gl.DisableClientState(GL_VERTEX_ARRAY);
            return;
        default: break;
        }
        gl.UseProgram(prog_);
        gl.Uniform1f(gl.GetUniformLocation(prog_, "size"), size);
        gl.BindVertexArray(vao_);
        gl.BindBuffer(GL_ARRAY_BUFFER, buf_);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
        const GLint at = gl.GetAttribLocation(prog_, "position");
        gl.EnableVertexAttribArray(GLuint(at));
        gl.VertexAttribPointer(GLuint(at), 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.DrawArrays(GL_POINTS, 0, 1);
        gl.BindVertexArray(0);
        gl.UseProgram(0);
    }

private:
    e2e::context &c_;
    GLuint prog_ = 0, vao_ = 0, buf_ = 0;
};

std::vector<uint8_t> read_frame(const e2e::gl_api &gl) {
    std::vector<uint8_t> px(size_t(kSize) * kSize * 4);
    gl.ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// The lit pixels (red above half) are exactly the rectangle [x0, x1) x [y0, y1) (clipped to
// the frame); a message naming the first differences otherwise.
std::string square_diff(const std::vector<uint8_t> &px, int x0, int y0, int x1, int y1) {
    std::ostringstream out;
    int total = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const bool want = x >= x0 && x < x1 && y >= y0 && y < y1;
            const bool got = px[(size_t(y) * kSize + size_t(x)) * 4] > 127;
            if (want != got && total++ < 6) out << "(" << x << "," << y << (want ? " missing) " : " extra) ");
        }
    if (total == 0) return std::string();
    std::ostringstream msg;
    msg << total << " pixels differ: " << out.str();
    return msg.str();
}

void clear_black(const e2e::gl_api &gl) {
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
}

// The first column (row) of a non-antialiased point of integer size w at x: the square of side
// w centred on floor(x) + 1/2 for odd sizes and on floor(x + 1/2) for even ones, whose
// pixel centres it covers: floor(x - (w - 1) / 2) for both.
int point_first(float x, int w) { return static_cast<int>(floor(double(x) - (w - 1) / 2.0)); }

struct point_case {
    float x, y;
    int size;
    bool centre_on_edge;  // a centre on a pixel edge or centre: the tie the legacy rule settles
};
const point_case kPointCases[] = {
    {32.25f, 20.75f, 6, false}, {32.25f, 32.25f, 5, false}, {20.75f, 40.25f, 2, false}, {40.6f, 12.3f, 9, false},
    {32.5f, 32.5f, 7, false},   {10.5f, 40.5f, 6, true},     {33.0f, 30.0f, 3, true},    {50.0f, 17.0f, 4, false},
    {20.0f, 30.0f, 1, true},    {21.5f, 9.5f, 1, false},
};

}  // namespace

// Non-antialiased points of odd and even sizes cover the square centred as the rule says, on
// every context kind, into the window and into a framebuffer object (whose rows run the other
// way in memory).
E2E_CASE(point_squares_of_odd_and_even_sizes) {
    for (e2e::kind k : e2e::all_kinds) {
        e2e::context c({.kind = k, .width = kSize, .height = kSize});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        point_drawer d(c);
        const bool legacy_rule = k == e2e::kind::legacy30 || k == e2e::kind::es11;
        GLuint rb = 0, fbo = 0;
        if (k != e2e::kind::es11) {
            gl.GenRenderbuffers(1, &rb);
            gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
            gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
            gl.GenFramebuffers(1, &fbo);
            gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        }
        std::vector<GLuint> targets{0};
        if (fbo != 0) targets.push_back(fbo);
        for (GLuint target : targets) {
            if (fbo != 0) gl.BindFramebuffer(GL_FRAMEBUFFER, target);
            for (const point_case &p : kPointCases) {
                if (p.centre_on_edge && !legacy_rule) continue;
                clear_black(gl);
                d.draw(p.x, p.y, float(p.size));
                const int x0 = point_first(p.x, p.size), y0 = point_first(p.y, p.size);
                const std::string diff = square_diff(read_frame(gl), x0, y0, x0 + p.size, y0 + p.size);
                E2E_CHECK(diff.empty()) << e2e::kind_name(k) << (target ? " fbo" : " window") << " point (" << p.x
                                        << "," << p.y << ") size " << p.size << ": " << diff;
            }
        }
        if (fbo != 0) gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        if (fbo != 0) gl.DeleteFramebuffers(1, &fbo);
        if (rb != 0) gl.DeleteRenderbuffers(1, &rb);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// GL_POINT_DISTANCE_ATTENUATION (a, b, c) scales the size by sqrt(1 / (a + b d + c d^2)) with
// d the distance from the eye to the point (not its depth): points in the eye's z = 0 plane
// under an orthographic projection.
E2E_CASE(point_size_attenuation_by_eye_distance) {
    struct attenuation_case {
        float coef[3], eye_x, eye_y;
        int size;  // the size the rule gives for glPointSize(40)
    } cases[] = {
        {{0, 0, 1}, -12, -16, 2},  // d = 20: 40 / 20
        {{0, 1, 0}, 15, 20, 8},    // d = 25: 40 / 5
        {{4, 0, 0}, 9, 12, 20},    // no distance term: 40 / 2
        {{0, 0, 0.25f}, 0, -10, 8},
    };
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::es11}) {
        e2e::context c({.kind = k, .width = kSize, .height = kSize});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadIdentity();
        if (k == e2e::kind::es11) gl.Orthof(-32, 32, -32, 32, -1, 1);
        else gl.Ortho(-32, 32, -32, 32, -1, 1);
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        gl.Color4f(1, 1, 1, 1);
        gl.PointSize(40);
        for (const attenuation_case &a : cases) {
            clear_black(gl);
            gl.PointParameterfv(GL_POINT_DISTANCE_ATTENUATION, a.coef);
            const float v[3] = {a.eye_x, a.eye_y, 0};
            gl.EnableClientState(GL_VERTEX_ARRAY);
            gl.VertexPointer(3, GL_FLOAT, 0, v);
            gl.DrawArrays(GL_POINTS, 0, 1);
            gl.DisableClientState(GL_VERTEX_ARRAY);
            const float wx = a.eye_x + 32, wy = a.eye_y + 32;
            const int x0 = point_first(wx, a.size), y0 = point_first(wy, a.size);
            const std::string diff = square_diff(read_frame(gl), x0, y0, x0 + a.size, y0 + a.size);
            E2E_CHECK(diff.empty()) << e2e::kind_name(k) << " eye (" << a.eye_x << "," << a.eye_y << ") size "
                                    << a.size << ": " << diff;
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

namespace {

// Window coordinates of a kSize x kSize frame drawn through a smaller viewport: clip
// coordinates for the viewport (16, 16, 32, 32).
constexpr int kVp = 16, kVpSize = 32;
float clip_x(float window) { return (window - kVp) / (kVpSize / 2.0f) - 1.0f; }

}  // namespace

// A point is clipped by its centre alone: one whose centre is inside the viewport draws its
// whole square, also outside the viewport; one whose centre is outside draws nothing.
E2E_CASE(wide_points_at_the_viewport_edges) {
    struct edge_case {
        float x, y;
        bool drawn;
    } cases[] = {
        {17.25f, 30.25f, true}, {46.75f, 40.75f, true}, {30.25f, 17.25f, true}, {40.75f, 47.75f, true},
        {15.75f, 30.25f, false}, {48.25f, 30.25f, false}, {30.25f, 15.75f, false}, {30.25f, 48.25f, false},
    };
    constexpr int kPointSize = 8;
    for (e2e::kind k : e2e::all_kinds) {
        e2e::context c({.kind = k, .width = kSize, .height = kSize});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        point_drawer d(c);
        for (const edge_case &e : cases) {
            gl.Viewport(0, 0, kSize, kSize);
            clear_black(gl);
            gl.Viewport(kVp, kVp, kVpSize, kVpSize);
            // The drawer maps window x over the whole frame: place the point through the viewport.
            d.draw((clip_x(e.x) + 1.0f) * (kSize / 2.0f), (clip_x(e.y) + 1.0f) * (kSize / 2.0f), float(kPointSize));
            const int x0 = point_first(e.x, kPointSize), y0 = point_first(e.y, kPointSize);
            const std::string diff = e.drawn ? square_diff(read_frame(gl), x0, y0, x0 + kPointSize, y0 + kPointSize)
                                             : square_diff(read_frame(gl), 0, 0, 0, 0);
            E2E_CHECK(diff.empty()) << e2e::kind_name(k) << " point (" << e.x << "," << e.y << "): " << diff;
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// A wide line is clipped as a line and then widened: at the viewport's edges its full width
// is drawn, also outside the viewport. Its colour is interpolated along the line: every pixel
// of a column of a horizontal line (a row of a vertical one) takes the value of the line at
// that column's centre.
E2E_CASE(wide_lines_at_the_viewport_edges_and_their_colours) {
    struct line_case {
        float x0, y0, x1, y1;
        int width;
        int first, last;  // the rows (columns for vertical lines) the width covers
        bool vertical;
    } cases[] = {
        {20.5f, 17.5f, 44.5f, 17.5f, 7, 14, 20, false}, {20.5f, 46.5f, 44.5f, 46.5f, 5, 44, 48, false},
        {16.5f, 20.5f, 16.5f, 44.5f, 5, 14, 18, true},  {47.5f, 20.5f, 47.5f, 44.5f, 6, 45, 50, true},
    };
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::es11}) {
        e2e::context c({.kind = k, .width = kSize, .height = kSize});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        for (const line_case &l : cases) {
            gl.Viewport(0, 0, kSize, kSize);
            clear_black(gl);
            gl.Viewport(kVp, kVp, kVpSize, kVpSize);
            gl.LineWidth(float(l.width));
            const float v[8] = {clip_x(l.x0), clip_x(l.y0), 0, 1, clip_x(l.x1), clip_x(l.y1), 0, 1};
            const float colours[8] = {1, 0, 0, 1, 0, 1, 0, 1};
            gl.EnableClientState(GL_VERTEX_ARRAY);
            gl.EnableClientState(GL_COLOR_ARRAY);
            gl.VertexPointer(4, GL_FLOAT, 0, v);
            gl.ColorPointer(4, GL_FLOAT, 0, colours);
            gl.DrawArrays(GL_LINES, 0, 2);
            gl.DisableClientState(GL_COLOR_ARRAY);
            gl.DisableClientState(GL_VERTEX_ARRAY);
            const std::vector<uint8_t> px = read_frame(gl);
            const float along0 = l.vertical ? l.y0 : l.x0, along1 = l.vertical ? l.y1 : l.x1;
            int wrong = 0;
            std::ostringstream first;
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x) {
                    const int across = l.vertical ? x : y, along = l.vertical ? y : x;
                    const bool inside = across >= l.first && across <= l.last && along + 0.5f > along0 &&
                                        along + 0.5f < along1;
                    const uint8_t *p = &px[(size_t(y) * kSize + size_t(x)) * 4];
                    const bool lit = p[0] + p[1] > 0;
                    // Pixels on the ends' own columns may or may not be drawn: only the ones
                    // strictly between the ends are held to the rule, with the rest dark.
                    const bool end = along + 0.5f == along0 || along + 0.5f == along1;
                    if (end && across >= l.first && across <= l.last) continue;
                    bool ok = lit == inside;
                    if (ok && inside) {
                        const double t = (along + 0.5 - along0) / (along1 - along0);
                        ok = abs(p[0] - int(floor((1 - t) * 255 + 0.5))) <= 2 && abs(p[1] - int(floor(t * 255 + 0.5))) <= 2;
                    }
                    if (!ok && wrong++ < 4)
                        first << "(" << x << "," << y << ": " << +p[0] << "," << +p[1] << (inside ? " in) " : " out) ");
                }
            E2E_CHECK_EQ(wrong, 0) << e2e::kind_name(k) << " line (" << l.x0 << "," << l.y0 << ")-(" << l.x1 << ","
                                   << l.y1 << ") width " << l.width << ": " << first.str();
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// gl_PointCoord across a wide point: s = 1/2 + (x - xw) / size from the left, t = 1/2 - (y -
// yw) / size from the top (upper-left origin), or from the bottom with GL_LOWER_LEFT, at each
// fragment centre (x, y), for a point centred at (xw, yw); into the window and a framebuffer
// object.
E2E_CASE(point_coord_across_wide_points) {
    const struct {
        float x, y;
        int size;
    } points[] = {{20.25f, 30.75f, 8}, {40.75f, 20.25f, 11}};
    for (e2e::kind k : {e2e::kind::legacy30, e2e::kind::core33, e2e::kind::es30}) {
        e2e::context c({.kind = k, .width = kSize, .height = kSize});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        std::unique_ptr<point_drawer> d;
        if (k == e2e::kind::legacy30) {
            // A program of the compatibility context: point sprites give gl_PointCoord.
            gl.Enable(GL_POINT_SPRITE);
            gl.Enable(GL_VERTEX_PROGRAM_POINT_SIZE);
        }
        d = std::make_unique<point_drawer>(c, "frag = vec4(gl_PointCoord, 0.0, 1.0);");
        GLuint rb = 0, fbo = 0;
        gl.GenRenderbuffers(1, &rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        for (GLuint target : {GLuint(0), fbo}) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, target);
            for (bool lower_left : {false, true}) {
                if (k == e2e::kind::es30 && lower_left) continue;  // ES has the upper-left origin only
                if (k != e2e::kind::es30)
                    gl.PointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, lower_left ? GL_LOWER_LEFT : GL_UPPER_LEFT);
                for (const auto &p : points) {
                    clear_black(gl);
                    d->draw(p.x, p.y, float(p.size));
                    const std::vector<uint8_t> px = read_frame(gl);
                    const int x0 = point_first(p.x, p.size), y0 = point_first(p.y, p.size);
                    int wrong = 0;
                    std::ostringstream first;
                    for (int y = y0; y < y0 + p.size; ++y)
                        for (int x = x0; x < x0 + p.size; ++x) {
                            const double s = 0.5 + (x + 0.5 - p.x) / p.size;
                            const double up = (y + 0.5 - p.y) / p.size;
                            const double t = lower_left ? 0.5 + up : 0.5 - up;
                            const uint8_t *q = &px[(size_t(y) * kSize + size_t(x)) * 4];
                            const int ws = int(floor(s * 255 + 0.5)), wt = int(floor(t * 255 + 0.5));
                            if ((abs(q[0] - ws) > 2 || abs(q[1] - wt) > 2) && wrong++ < 4)
                                first << "(" << x << "," << y << ": " << +q[0] << "," << +q[1] << " want " << ws
                                      << "," << wt << ") ";
                        }
                    E2E_CHECK_EQ(wrong, 0) << e2e::kind_name(k) << (target ? " fbo" : " window")
                                           << (lower_left ? " lower-left" : " upper-left") << " point (" << p.x
                                           << "," << p.y << ") size " << p.size << ": " << first.str();
                }
            }
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteRenderbuffers(1, &rb);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}

// The largest size of GL_ALIASED_POINT_SIZE_RANGE draws its whole square: from a point near a
// corner it covers the frame (the sizes offered reach past 2 x 64).
E2E_CASE(largest_aliased_point_size_is_drawn) {
    for (e2e::kind k : e2e::all_kinds) {
        e2e::context c({.kind = k, .width = kSize, .height = kSize});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        GLfloat range[2] = {};
        gl.GetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
        E2E_CHECK_EQ(range[0], 1.0f) << e2e::kind_name(k);
        E2E_REQUIRE(range[1] >= 2 * kSize);
        point_drawer d(c);
        for (const float at : {1.25f, 62.75f}) {
            clear_black(gl);
            d.draw(at, at, range[1]);
            const int x0 = point_first(at, int(range[1]));
            const std::string diff = square_diff(read_frame(gl), x0, x0, x0 + int(range[1]), x0 + int(range[1]));
            E2E_CHECK(diff.empty()) << e2e::kind_name(k) << " size " << range[1] << " at " << at << ": " << diff;
        }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    }
}
