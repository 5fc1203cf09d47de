// Lines and points as programs draw them: wide lines of every width with the coverage the GL
// rules give non-antialiased wide lines, the raster state intact after them, smooth lines and
// points, clipped noperspective and smooth varyings, program point size and points drawn into
// a float colour attachment.
#include <math.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

constexpr int kSize = 32;

// A legacy context whose object coordinates are window coordinates, cleared to black, drawing
// in white.
struct window_coords {
    e2e::context c{{.kind = e2e::kind::legacy30, .width = kSize, .height = kSize}};
    const e2e::gl_api &gl = c.gl;
    window_coords() {
        if (!c.ok()) return;
        e2e::pixel_ortho(gl, kSize, kSize);
        clear();
        gl.Color4f(1, 1, 1, 1);
    }
    void clear() {
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    // Which pixels are lit (red channel above half), row-major from the bottom.
    std::vector<bool> lit() {
        std::vector<uint8_t> px(kSize * kSize * 4);
        gl.ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        std::vector<bool> on(kSize * kSize);
        for (int i = 0; i < kSize * kSize; ++i) on[i] = px[i * 4] > 127;
        return on;
    }
};

using mask = std::vector<bool>;

// The first pixels where the frame differs from the expected coverage, for the message.
std::string coverage_diff(const mask &got, const mask &want) {
    std::ostringstream out;
    int shown = 0, total = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (got[y * kSize + x] != want[y * kSize + x]) {
                ++total;
                if (shown++ < 8) out << "(" << x << "," << y << (want[y * kSize + x] ? " missing) " : " extra) ");
            }
    return total == 0 ? std::string() : std::to_string(total) + " pixels differ: " + out.str();
}

void set_rect(mask &m, int x0, int x1, int y0, int y1) {  // inclusive bounds
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (x >= 0 && y >= 0 && x < kSize && y < kSize) m[y * kSize + x] = true;
}

// Non-antialiased width w (an integer here): an x-major segment is the width-1 segment moved
// down by (w-1)/2, each of its fragments replaced by a column of w fragments (rows for y-major).
// End points sit where the diamond-exit rule is unambiguous: the first pixel is drawn, the
// last one not.

// Horizontal from x = 2.5 to x = 24.5 at y = 10 (even w) or 10.5 (odd w): columns 2..23, rows
// 10 - w/2 .. 10 - w/2 + w - 1.
void horizontal(mask &m, int w, int x0 = 2, int x1 = 23, int row = 10) {
    set_rect(m, x0, x1, row - w / 2, row - w / 2 + w - 1);
}
void vertical(mask &m, int w, int y0 = 2, int y1 = 23, int column = 10) {
    set_rect(m, column - w / 2, column - w / 2 + w - 1, y0, y1);
}
float centre(int w, int at = 10) { return static_cast<float>(at) + (w % 2 ? 0.5f : 0.0f); }

// From (2.5, y0) to (26.5, y0 + 8), slope 1/3, y0 chosen by the width's parity so that the
// width-1 fragment of every column (the row of the moved segment at the column's centre) lies
// at least 1/6 of a pixel from a row boundary.
float diagonal_start(int w) { return 8.0f + (w % 2 ? 1.0f / 6.0f : 2.0f / 3.0f); }
int diagonal_low_row(int w, int column) {
    return static_cast<int>(floor(diagonal_start(w) + (column + 0.5 - 2.5) / 3.0 - (w - 1) / 2.0));
}

// GL lets a rasterizer leave the diamond-exit rule on slanted segments as long as each
// fragment stays within one pixel of the rule's and the count stays: so every column of the
// span holds one run of exactly w fragments whose lowest lies within a row of the rule's, and
// no other pixel is lit.
std::string diagonal_diff(const mask &got, int w) {
    std::ostringstream out;
    for (int x = 0; x < kSize; ++x) {
        int low = -1, count = 0, runs = 0;
        for (int y = 0; y < kSize; ++y) {
            if (!got[y * kSize + x]) continue;
            if (y == 0 || !got[(y - 1) * kSize + x]) ++runs, low = low < 0 ? y : low;
            ++count;
        }
        const bool in_span = x >= 2 && x <= 25;
        if (!in_span) {
            if (count != 0) out << "column " << x << " lit; ";
            continue;
        }
        const int rule = diagonal_low_row(w, x);
        if (count != w || runs != 1 || low < rule - 1 || low > rule + 1)
            out << "column " << x << ": " << count << " in " << runs << " runs from row " << low << " (rule " << rule
                << "); ";
    }
    return out.str();
}

enum class shape { horizontal, vertical, diagonal, strip, bent_strip };
struct line_case {
    const char *name;
    shape kind;
};
constexpr line_case kLineCases[] = {
    {"horizontal", shape::horizontal}, {"vertical", shape::vertical},  {"diagonal", shape::diagonal},
    {"strip", shape::strip},           {"bent strip", shape::bent_strip},
};

// The vertices of a case for width w and the coverage they must give.
GLenum line_vertices(shape s, int w, std::vector<float> *xy, mask *want) {
    want->assign(kSize * kSize, false);
    const float c = centre(w);
    switch (s) {
    case shape::horizontal:
        *xy = {2.5f, c, 24.5f, c};
        horizontal(*want, w);
        return GL_LINES;
    case shape::vertical:
        *xy = {c, 2.5f, c, 24.5f};
        vertical(*want, w);
        return GL_LINES;
    case shape::diagonal:
        *xy = {2.5f, diagonal_start(w), 26.5f, diagonal_start(w) + 8.0f};
        return GL_LINES;
    case shape::strip:  // collinear pieces: the joins neither gap nor grow
        *xy = {2.5f, c, 9.5f, c, 17.5f, c, 24.5f, c};
        horizontal(*want, w);
        return GL_LINE_STRIP;
    case shape::bent_strip: {  // right, then up from the corner (the corner column and row)
        const float corner = 24.5f;
        *xy = {2.5f, c, corner, c, corner, 29.5f};
        horizontal(*want, w, 2, 23);
        vertical(*want, w, static_cast<int>(c), 28, 24);
        return GL_LINE_STRIP;
    }
    }
    return GL_LINES;
}

}  // namespace

// Widths 1 to 10, each shape through glBegin/glEnd and through glDrawArrays.
E2E_CASE(wide_lines_cover_the_gl_rule_pixels) {
    window_coords f;
    E2E_REQUIRE(f.c.ok());
    const e2e::gl_api &gl = f.gl;
    for (const line_case &lc : kLineCases) {
        for (int w = 1; w <= 10; ++w) {
            if (lc.kind == shape::bent_strip && w % 2 == 0) continue;  // an even width bends on a pixel edge
            std::vector<float> xy;
            mask want;
            const GLenum mode = line_vertices(lc.kind, w, &xy, &want);
            gl.LineWidth(static_cast<float>(w));
            for (int path = 0; path < 2; ++path) {
                f.clear();
                if (path == 0) {
                    gl.Begin(mode);
                    for (size_t i = 0; i + 1 < xy.size(); i += 2) gl.Vertex2f(xy[i], xy[i + 1]);
                    gl.End();
                } else {
                    gl.EnableClientState(GL_VERTEX_ARRAY);
                    gl.VertexPointer(2, GL_FLOAT, 0, xy.data());
                    gl.DrawArrays(mode, 0, static_cast<GLsizei>(xy.size() / 2));
                    gl.DisableClientState(GL_VERTEX_ARRAY);
                }
                const mask got = f.lit();
                const std::string diff = lc.kind == shape::diagonal ? diagonal_diff(got, w) : coverage_diff(got, want);
                E2E_CHECK(diff.empty()) << lc.name << " width " << w << (path == 0 ? " glBegin: " : " glDrawArrays: ")
                                        << diff;
            }
        }
    }
    E2E_CHECK_GL_ERROR(f.c, GL_NO_ERROR);
}

// A wide line binds a raster state of its own for its triangles; afterwards the application's
// state draws again: a width-1 line is one row, culling culls, the width reads back.
E2E_CASE(raster_state_is_intact_after_wide_lines) {
    window_coords f;
    E2E_REQUIRE(f.c.ok());
    const e2e::gl_api &gl = f.gl;
    const float line[] = {2.5f, 10.5f, 24.5f, 10.5f};
    gl.LineWidth(5);
    gl.Begin(GL_LINES);
    gl.Vertex2f(2.5f, 20.5f);
    gl.Vertex2f(24.5f, 20.5f);
    gl.End();
    GLfloat width = 0;
    gl.GetFloatv(GL_LINE_WIDTH, &width);
    E2E_CHECK_EQ(width, 5.0f);
    gl.LineWidth(1);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.VertexPointer(2, GL_FLOAT, 0, line);
    gl.DrawArrays(GL_LINES, 0, 2);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    mask want(kSize * kSize, false);
    horizontal(want, 5, 2, 23, 20);
    horizontal(want, 1, 2, 23, 10);
    E2E_CHECK(coverage_diff(f.lit(), want).empty()) << coverage_diff(f.lit(), want);

    // Back faces culled, then a wide line, then a clockwise (back-facing) triangle: still culled.
    f.clear();
    gl.Enable(GL_CULL_FACE);
    gl.CullFace(GL_BACK);
    gl.LineWidth(4);
    gl.Begin(GL_LINES);
    gl.Vertex2f(2.5f, 30.0f);
    gl.Vertex2f(24.5f, 30.0f);
    gl.End();
    gl.Begin(GL_TRIANGLES);
    gl.Vertex2f(2, 2);
    gl.Vertex2f(2, 20);
    gl.Vertex2f(20, 2);
    gl.End();
    E2E_CHECK_PIXEL(f.c, 5, 5, 0, 0, 0, 255) << "a back-facing triangle after a wide line";
    E2E_CHECK_PIXEL(f.c, 5, 29, 255, 255, 255, 255) << "the wide line itself";
    gl.Disable(GL_CULL_FACE);
    E2E_CHECK_GL_ERROR(f.c, GL_NO_ERROR);
}

// Smooth lines and points fade at their edges: full inside, nothing far outside, partial at
// the rim; the state after them draws plain primitives again.
E2E_CASE(smooth_lines_and_points_cover_with_fading_edges) {
    window_coords f;
    E2E_REQUIRE(f.c.ok());
    const e2e::gl_api &gl = f.gl;
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (float w : {1.0f, 3.0f, 6.0f}) {
        f.clear();
        gl.Enable(GL_LINE_SMOOTH);
        gl.LineWidth(w);
        gl.Begin(GL_LINES);
        gl.Vertex2f(4.0f, 16.0f);
        gl.Vertex2f(28.0f, 16.0f);
        gl.End();
        gl.Disable(GL_LINE_SMOOTH);
        uint8_t centre[4], outside[4];
        f.c.read_rgba(16, 15, centre);
        f.c.read_rgba(16, static_cast<int>(16 + w / 2 + 3), outside);
        E2E_CHECK(centre[0] > 100) << "smooth line width " << w << " centre " << +centre[0];
        E2E_CHECK_EQ(int{outside[0]}, 0) << "smooth line width " << w;
    }
    for (float size : {4.0f, 9.0f}) {
        f.clear();
        gl.Enable(GL_POINT_SMOOTH);
        gl.PointSize(size);
        gl.Begin(GL_POINTS);
        gl.Vertex2f(16.0f, 16.0f);
        gl.End();
        gl.Disable(GL_POINT_SMOOTH);
        uint8_t centre[4], corner[4], outside[4];
        f.c.read_rgba(16, 16, centre);
        const int r = static_cast<int>(size / 2);
        f.c.read_rgba(16 + r, 16 + r, corner);  // the bounding square's corner lies outside the disc
        f.c.read_rgba(16 + r + 3, 16, outside);
        E2E_CHECK(centre[0] > 200) << "smooth point size " << size << " centre " << +centre[0];
        E2E_CHECK(corner[0] < centre[0] / 2) << "smooth point size " << size << " corner " << +corner[0];
        E2E_CHECK_EQ(int{outside[0]}, 0) << "smooth point size " << size;
    }
    gl.Disable(GL_BLEND);
    // Plain primitives after the smooth ones: a 1-pixel line and a square point.
    f.clear();
    gl.LineWidth(1);
    gl.PointSize(3);
    gl.Begin(GL_LINES);
    gl.Vertex2f(2.5f, 4.5f);
    gl.Vertex2f(24.5f, 4.5f);
    gl.End();
    gl.Begin(GL_POINTS);
    gl.Vertex2f(16.5f, 20.5f);
    gl.End();
    mask want(kSize * kSize, false);
    horizontal(want, 1, 2, 23, 4);
    set_rect(want, 15, 17, 19, 21);
    E2E_CHECK(coverage_diff(f.lit(), want).empty()) << coverage_diff(f.lit(), want);
    E2E_CHECK_GL_ERROR(f.c, GL_NO_ERROR);
}

namespace {

// A triangle reaching past the right and top planes, its first vertex with w = 2 and the same
// NDC x as the third: the clipper cuts the edges it crosses.
const char *kClipVs = R"(#version 330 core
layout(location = 0) in vec4 pos;
layout(location = 1) in vec3 colour;
noperspective out vec3 linear_colour;
smooth out vec3 smooth_colour;
void main() { gl_Position = pos; linear_colour = colour; smooth_colour = colour; }
)";
const char *kClipFsLinear = R"(#version 330 core
noperspective in vec3 linear_colour;
smooth in vec3 smooth_colour;
out vec4 frag;
void main() { frag = vec4(linear_colour, 1.0); }
)";
const char *kClipFsSmooth = R"(#version 330 core
noperspective in vec3 linear_colour;
smooth in vec3 smooth_colour;
out vec4 frag;
void main() { frag = vec4(smooth_colour, 1.0); }
)";

}  // namespace

E2E_CASE(clipped_noperspective_and_smooth_varyings) {
    e2e::context c({.kind = e2e::kind::core33, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const float verts[] = {-2, -2, 0, 2, 1, 0, 0,  //
                           3,  -1, 0, 1, 0, 1, 0,  //
                           -1, 3,  0, 1, 0, 0, 1};
    GLuint vao = 0, vbo = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof verts, verts, GL_STATIC_DRAW);
    gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
    gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), reinterpret_cast<void *>(4 * sizeof(float)));
    gl.EnableVertexAttribArray(0);
    gl.EnableVertexAttribArray(1);
    // Pixel (2, 5) sits at NDC (-0.375, 0.375): screen-space weights (0.5, 0.15625, 0.34375);
    // perspective-correct with w (2, 1, 1): (1/3, 5/24, 11/24).
    struct {
        const char *fs;
        const char *name;
        int r, g, b;     // at (2, 5)
        int r0, g0, b0;  // at (0, 0): NDC (-0.875, -0.875), weights (0.9375, 0.03125, 0.03125)
    } const cases[] = {
        {kClipFsLinear, "noperspective", 128, 40, 88, 239, 8, 8},
        {kClipFsSmooth, "smooth", 85, 53, 117, 225, 15, 15},
    };
    for (const auto &k : cases) {
        GLuint prog = c.program(kClipVs, k.fs);
        if (prog == 0) continue;
        gl.UseProgram(prog);
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        E2E_CHECK_PIXEL_NEAR(c, 2, 5, k.r, k.g, k.b, 255, 1) << k.name;
        E2E_CHECK_PIXEL_NEAR(c, 0, 0, k.r0, k.g0, k.b0, 255, 1) << k.name;
        gl.UseProgram(0);
        gl.DeleteProgram(prog);
    }
    gl.DeleteBuffers(1, &vbo);
    gl.DeleteVertexArrays(1, &vao);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

const char *kPointVs = R"(#version 330 core
layout(location = 0) in vec4 pos;
void main() { gl_Position = pos; gl_PointSize = 8.0; }
)";
const char *kPointFs = R"(#version 330 core
out vec4 frag;
void main() { frag = vec4(0.25, 0.5, 0.75, 1.0); }
)";

}  // namespace

// gl_PointSize counts only with GL_PROGRAM_POINT_SIZE on; off, glPointSize's value does.
E2E_CASE(program_point_size_on_and_off) {
    e2e::context c({.kind = e2e::kind::core33, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLuint prog = c.program(kPointVs, kPointFs);
    E2E_REQUIRE(prog != 0);
    const float centre[] = {0, 0, 0, 1};  // window (8, 8): a pixel corner
    GLuint vao = 0, vbo = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof centre, centre, GL_STATIC_DRAW);
    gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(0);
    gl.UseProgram(prog);
    struct {
        bool program_size;
        float point_size;
        int half;  // the square covers [8 - half, 8 + half)
    } const cases[] = {{false, 1, 0}, {false, 2, 1}, {false, 4, 2}, {true, 1, 4}, {true, 4, 4}};
    for (const auto &k : cases) {
        if (k.program_size) gl.Enable(GL_PROGRAM_POINT_SIZE);
        else gl.Disable(GL_PROGRAM_POINT_SIZE);
        gl.PointSize(k.point_size);
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.DrawArrays(GL_POINTS, 0, 1);
        std::vector<uint8_t> px(16 * 16 * 4);
        gl.ReadPixels(0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int lit = 0, lo_x = 16, hi_x = -1, lo_y = 16, hi_y = -1;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (px[(y * 16 + x) * 4 + 3] != 0) {
                    ++lit;
                    lo_x = x < lo_x ? x : lo_x, hi_x = x > hi_x ? x : hi_x;
                    lo_y = y < lo_y ? y : lo_y, hi_y = y > hi_y ? y : hi_y;
                }
        const int side = k.half == 0 ? 1 : 2 * k.half;
        E2E_CHECK_EQ(lit, side * side) << "program size " << k.program_size << ", glPointSize " << k.point_size;
        E2E_CHECK_EQ(hi_x - lo_x + 1, side) << "program size " << k.program_size << ", glPointSize " << k.point_size;
        E2E_CHECK_EQ(hi_y - lo_y + 1, side) << "program size " << k.program_size << ", glPointSize " << k.point_size;
    }
    gl.Disable(GL_PROGRAM_POINT_SIZE);
    gl.UseProgram(0);
    gl.DeleteProgram(prog);
    gl.DeleteBuffers(1, &vbo);
    gl.DeleteVertexArrays(1, &vao);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A point drawn into an 8x8 RGBA32F colour attachment writes its fragment's float value.
E2E_CASE(points_into_a_float_attachment) {
    e2e::context c({.kind = e2e::kind::core33, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLuint tex = 0, fbo = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 8, 8, 0, GL_RGBA, GL_FLOAT, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    E2E_REQUIRE(gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    const char *fs = R"(#version 330 core
out vec4 frag;
void main() { frag = vec4(2.5, -1.0, 0.125, 1.0); }
)";
    GLuint prog = c.program(kPointVs, fs);
    E2E_REQUIRE(prog != 0);
    // Window (4.5, 4.5), (1.5, 1.5) and the corner (4, 4).
    const float pos[] = {0.125f, 0.125f, 0, 1, -0.625f, -0.625f, 0, 1, 0, 0, 0, 1};
    GLuint vao = 0, vbo = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof pos, pos, GL_STATIC_DRAW);
    gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(0);
    gl.Viewport(0, 0, 8, 8);
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.UseProgram(prog);
    gl.PointSize(1);
    gl.DrawArrays(GL_POINTS, 0, 2);
    float texels[8 * 8 * 4] = {};
    gl.ReadPixels(0, 0, 8, 8, GL_RGBA, GL_FLOAT, texels);
    for (int at : {4 * 8 + 4, 1 * 8 + 1}) {
        E2E_CHECK_EQ(texels[at * 4 + 0], 2.5f) << "texel " << at;
        E2E_CHECK_EQ(texels[at * 4 + 1], -1.0f) << "texel " << at;
        E2E_CHECK_EQ(texels[at * 4 + 2], 0.125f) << "texel " << at;
        E2E_CHECK_EQ(texels[at * 4 + 3], 1.0f) << "texel " << at;
    }
    int written = 0;
    for (int i = 0; i < 64; ++i) written += texels[i * 4 + 3] != 0.0f;
    E2E_CHECK_EQ(written, 2);
    // With the program's size (8) the point at (4, 4) covers the whole attachment.
    gl.Enable(GL_PROGRAM_POINT_SIZE);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.DrawArrays(GL_POINTS, 2, 1);
    gl.Disable(GL_PROGRAM_POINT_SIZE);
    gl.ReadPixels(0, 0, 8, 8, GL_RGBA, GL_FLOAT, texels);
    written = 0;
    for (int i = 0; i < 64; ++i) written += texels[i * 4 + 0] == 2.5f;
    E2E_CHECK_EQ(written, 64);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteTextures(1, &tex);
    gl.DeleteProgram(prog);
    gl.DeleteBuffers(1, &vbo);
    gl.DeleteVertexArrays(1, &vao);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
