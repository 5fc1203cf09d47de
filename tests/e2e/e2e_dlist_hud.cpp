// Display lists that nest and carry per-vertex attributes and matrix changes, and the
// heads-up display drawn over the frame's last primitive.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

// A legacy context with object coordinates in [0, 1] over a 32x32 window.
struct unit_square {
    e2e::context c{{.kind = e2e::kind::legacy30, .width = 32, .height = 32}};
    const e2e::gl_api &gl = c.gl;
    unit_square() {
        if (!c.ok()) return;
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadIdentity();
        gl.Ortho(0, 1, 0, 1, -1, 1);
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }
};

// A quad over x in [x0, x1], red on the left, blue on the right, one colour per vertex.
void red_to_blue_quad(const e2e::gl_api &gl, float x0, float x1, float y0, float y1) {
    gl.Begin(GL_QUADS);
    gl.Color3f(1, 0, 0);
    gl.Vertex2f(x0, y0);
    gl.Color3f(0, 0, 1);
    gl.Vertex2f(x1, y0);
    gl.Color3f(0, 0, 1);
    gl.Vertex2f(x1, y1);
    gl.Color3f(1, 0, 0);
    gl.Vertex2f(x0, y1);
    gl.End();
}

void green_quad(const e2e::gl_api &gl, float x0, float x1, float y0, float y1) {
    gl.Color3f(0, 1, 0);
    gl.Begin(GL_QUADS);
    gl.Vertex2f(x0, y0);
    gl.Vertex2f(x1, y0);
    gl.Vertex2f(x1, y1);
    gl.Vertex2f(x0, y1);
    gl.End();
}

}  // namespace

// A list with a red-to-blue quad, called after a list that pushes the matrix, translates,
// calls a third list and pops: the quad keeps its per-vertex colours, at its own place.
E2E_CASE(nested_lists_keep_per_vertex_colours_and_matrices) {
    struct {
        const char *name;
        bool inner_per_vertex;  // the innermost list's quad has per-vertex colours too
        bool compile_and_execute;
        bool inner_is_quad;  // the outer list calls the red-to-blue list itself
    } const cases[] = {
        {"single-colour inner list", false, false, false},
        {"per-vertex inner list", true, false, false},
        {"lists made with GL_COMPILE_AND_EXECUTE", false, true, false},
        {"the outer list calls the quad list", false, false, true},
    };
    for (const auto &k : cases) {
        unit_square f;
        E2E_REQUIRE(f.c.ok());
        const e2e::gl_api &gl = f.gl;
        const GLuint base = gl.GenLists(3);
        const GLuint inner = base, outer = base + 1, quad = base + 2;
        const GLenum mode = k.compile_and_execute ? GL_COMPILE_AND_EXECUTE : GL_COMPILE;
        gl.NewList(inner, mode);
        if (k.inner_per_vertex) red_to_blue_quad(gl, 0, 0.25f, 0, 0.25f);
        else green_quad(gl, 0, 0.25f, 0, 0.25f);
        gl.EndList();
        gl.NewList(outer, mode);
        gl.PushMatrix();
        gl.Translatef(0.5f, 0.5f, 0);
        gl.CallList(k.inner_is_quad ? quad : inner);
        gl.PopMatrix();
        gl.EndList();
        gl.NewList(quad, mode);
        red_to_blue_quad(gl, 0, 1, 0, 0.5f);
        gl.EndList();
        E2E_CHECK_GL_ERROR(f.c, GL_NO_ERROR) << k.name;
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.CallList(outer);
        gl.CallList(quad);
        // The bottom half: red fading to blue from left to right.
        uint8_t left[4], right[4];
        f.c.read_rgba(1, 8, left);
        f.c.read_rgba(30, 8, right);
        E2E_CHECK(left[0] > 200 && left[2] < 40) << k.name << ": left " << +left[0] << "," << +left[2];
        E2E_CHECK(right[2] > 200 && right[0] < 40) << k.name << ": right " << +right[0] << "," << +right[2];
        // The inner quad was drawn translated by (0.5, 0.5): pixels 16..23 of both axes.
        if (k.inner_per_vertex || k.inner_is_quad) {
            uint8_t a[4], b[4];
            f.c.read_rgba(17, 20, a);
            f.c.read_rgba(k.inner_is_quad ? 30 : 22, 20, b);
            E2E_CHECK(a[0] > b[0] && b[2] > a[2]) << k.name << ": inner quad " << +a[0] << "/" << +b[0];
        } else {
            E2E_CHECK_PIXEL(f.c, 20, 20, 0, 255, 0, 255) << k.name;
        }
        E2E_CHECK_PIXEL(f.c, 4, 20, 0, 0, 0, 255) << k.name << ": the inner quad left its place";
        // The matrix was popped: a quad drawn now lands at the origin.
        green_quad(gl, 0, 0.125f, 0.75f, 0.875f);
        E2E_CHECK_PIXEL(f.c, 2, 26, 0, 255, 0, 255) << k.name;
        gl.DeleteLists(base, 3);
        E2E_CHECK_GL_ERROR(f.c, GL_NO_ERROR) << k.name;
    }
}

// Per-vertex normals, texture coordinates and colours of a list, replayed through a nested
// call with a matrix change, reach lighting-free drawing as recorded: the last colour of
// the list is the current colour afterwards.
E2E_CASE(nested_lists_leave_the_last_recorded_attributes_current) {
    unit_square f;
    E2E_REQUIRE(f.c.ok());
    const e2e::gl_api &gl = f.gl;
    const GLuint base = gl.GenLists(2);
    gl.NewList(base, GL_COMPILE);
    gl.Begin(GL_TRIANGLES);
    gl.Color3f(1, 0, 0);
    gl.Vertex2f(0, 0);
    gl.Color3f(0, 1, 0);
    gl.Vertex2f(1, 0);
    gl.Color3f(0, 0, 1);
    gl.Vertex2f(0, 1);
    gl.End();
    gl.EndList();
    gl.NewList(base + 1, GL_COMPILE);
    gl.PushMatrix();
    gl.Scalef(0.5f, 0.5f, 1);
    gl.CallList(base);
    gl.PopMatrix();
    gl.EndList();
    gl.Color3f(1, 1, 1);
    gl.CallList(base + 1);
    GLfloat current[4] = {};
    gl.GetFloatv(GL_CURRENT_COLOR, current);
    E2E_CHECK(current[0] == 0 && current[1] == 0 && current[2] == 1) << current[0] << "," << current[1] << "," << current[2];
    uint8_t corner[4];
    f.c.read_rgba(0, 0, corner);
    E2E_CHECK(corner[0] > 200 && corner[1] < 60 && corner[2] < 60) << +corner[0] << "," << +corner[1] << "," << +corner[2];
    E2E_CHECK_PIXEL(f.c, 20, 20, 0, 0, 0, 255);  // scaled: nothing past the middle
    gl.DeleteLists(base, 2);
    E2E_CHECK_GL_ERROR(f.c, GL_NO_ERROR);
}

namespace {

// Sets an environment variable for the library (both the process and the C runtime copy) and
// puts the old value back on destruction.
class scoped_env {
public:
    scoped_env(const char *name, const char *value) : name_(name) {
        const char *old = getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        set(value);
    }
    ~scoped_env() { set(had_ ? old_.c_str() : nullptr); }

private:
    void set(const char *value) {
#if defined(_WIN32)
        SetEnvironmentVariableA(name_, value);
        _putenv((std::string(name_) + "=" + (value ? value : "")).c_str());
#else
        if (value) setenv(name_, value, 1);
        else unsetenv(name_);
#endif
    }
    const char *name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace

// The heads-up display is drawn over the frame: the frame's last immediate-mode primitive (a
// green quad over the whole window, still pending at the swap) lies under the overlay. The
// shown frame is read back from the front buffer, which the window shows after the swap.
E2E_CASE(hud_overlay_is_drawn_over_the_last_primitive) {
    scoped_env hud("TARSINE_HUD", "fps,cpu");
    constexpr int kW = 320, kH = 240;
    e2e::context c({.kind = e2e::kind::legacy30, .width = kW, .height = kH});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    gl.ClearColor(0, 0, 0, 1);
    std::vector<uint8_t> shown(static_cast<size_t>(kW) * kH * 4);
    // A pixel in window coordinates (row 0 at the top) is green.
    auto green = [&](int x, int y) {
        const uint8_t *p = &shown[(static_cast<size_t>(kH - 1 - y) * kW + x) * 4];
        return p[0] == 0 && p[1] == 255 && p[2] == 0;
    };
    for (int frame = 0; frame < 3; ++frame) {
        gl.ReadBuffer(GL_BACK);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Color3f(0, 1, 0);
        gl.Begin(GL_QUADS);
        gl.Vertex2f(-1, -1);
        gl.Vertex2f(1, -1);
        gl.Vertex2f(1, 1);
        gl.Vertex2f(-1, 1);
        gl.End();
        E2E_CHECK(c.swap());
        gl.ReadBuffer(GL_FRONT);
        gl.ReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
        // The overlay's panes start at (10, 10), 251 pixels wide, darkening what lies under
        // them; right of them the frame shows the green quad.
        int covered = 0;
        for (int y = 12; y < 40; ++y)
            for (int x = 12; x < 60; ++x) covered += !green(x, y);
        E2E_CHECK(covered > 0) << "frame " << frame << ": no overlay pixel over the green quad";
        E2E_CHECK(green(300, 120)) << "frame " << frame;
        E2E_CHECK(green(2, 2)) << "frame " << frame;
    }
    gl.ReadBuffer(GL_BACK);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Primitives of thousands of vertices compiled into a list run over several vertex-list nodes
// (the capture's store fills and the primitive continues in the next node). Each covers the
// square [0.25, 0.75]^2 exactly, so the pixels with centres inside it (8..23 on both axes of
// the 32x32 window) are green and all others stay black, both when the list is compiled and
// executed at once and when it is called afterwards.
E2E_CASE(long_primitives_in_a_list_cover_their_area_across_nodes) {
    struct shape {
        GLenum mode;
        const char *name;
    };
    const shape shapes[] = {{GL_TRIANGLE_FAN, "fan"}, {GL_POLYGON, "polygon"}, {GL_TRIANGLE_STRIP, "strip"},
                            {GL_QUAD_STRIP, "quad strip"}, {GL_TRIANGLES, "triangles"}, {GL_QUADS, "quads"}};
    const int steps = 3000;
    for (const shape &sh : shapes) {
        for (GLenum mode : {GLenum(GL_COMPILE_AND_EXECUTE), GLenum(GL_COMPILE)}) {
            unit_square u;
            E2E_REQUIRE(u.c.ok());
            const e2e::gl_api &gl = u.gl;
            gl.NewList(1, mode);
            gl.Color3f(0, 1, 0);
            gl.Begin(sh.mode);
            auto at = [&](int i) { return 0.25f + 0.5f * float(i) / float(steps); };
            if (sh.mode == GL_TRIANGLE_FAN || sh.mode == GL_POLYGON) {
                if (sh.mode == GL_TRIANGLE_FAN) gl.Vertex2f(0.5f, 0.5f);
                // The boundary counter-clockwise, `steps` points per side, closed for the fan.
                for (int i = 0; i < steps; ++i) gl.Vertex2f(at(i), 0.25f);
                for (int i = 0; i < steps; ++i) gl.Vertex2f(0.75f, at(i));
                for (int i = 0; i < steps; ++i) gl.Vertex2f(at(steps - i), 0.75f);
                for (int i = 0; i < steps; ++i) gl.Vertex2f(0.25f, at(steps - i));
                if (sh.mode == GL_TRIANGLE_FAN) gl.Vertex2f(0.25f, 0.25f);
            } else if (sh.mode == GL_TRIANGLE_STRIP || sh.mode == GL_QUAD_STRIP) {
                for (int i = 0; i <= steps; ++i) {
                    gl.Vertex2f(at(i), 0.25f);
                    gl.Vertex2f(at(i), 0.75f);
                }
            } else {
                // Column i of the square as two triangles or one quad.
                for (int i = 0; i < steps; ++i) {
                    const float x0 = at(i), x1 = at(i + 1);
                    if (sh.mode == GL_TRIANGLES) {
                        gl.Vertex2f(x0, 0.25f), gl.Vertex2f(x1, 0.25f), gl.Vertex2f(x1, 0.75f);
                        gl.Vertex2f(x0, 0.25f), gl.Vertex2f(x1, 0.75f), gl.Vertex2f(x0, 0.75f);
                    } else {
                        gl.Vertex2f(x0, 0.25f), gl.Vertex2f(x1, 0.25f), gl.Vertex2f(x1, 0.75f), gl.Vertex2f(x0, 0.75f);
                    }
                }
            }
            gl.End();
            gl.EndList();
            if (mode == GL_COMPILE) gl.CallList(1);
            E2E_CHECK_GL_ERROR(u.c, GL_NO_ERROR);
            std::vector<uint8_t> px(32 * 32 * 4);
            gl.ReadPixels(0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
            int wrong = 0, first = -1;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const bool inside = x >= 8 && x <= 23 && y >= 8 && y <= 23;
                    const uint8_t *p = &px[size_t(y * 32 + x) * 4];
                    if (p[0] != 0 || p[1] != (inside ? 255 : 0) || p[2] != 0) {
                        if (first < 0) first = y * 32 + x;
                        ++wrong;
                    }
                }
            E2E_CHECK_EQ(wrong, 0) << sh.name << (mode == GL_COMPILE ? " compile" : " compile and execute")
                                   << " first at " << first % 32 << "," << first / 32;
        }
    }
}

// Packed attribute calls outside glBegin/glEnd are recorded like the float attribute calls:
// under GL_COMPILE the current values stay as they were until the list runs, and the list then
// sets the decoded values (2_10_10_10 unsigned normalised: 1023 -> 1.0, 512 -> 512/1023).
E2E_CASE(packed_attributes_outside_begin_are_recorded) {
    unit_square u;
    E2E_REQUIRE(u.c.ok());
    const e2e::gl_api &gl = u.gl;
    gl.Color4f(0, 0, 1, 0.5f);
    gl.Normal3f(0, 0, 1);
    const GLuint red = 0x3FFu, half_green = 512u << 10;
    gl.NewList(1, GL_COMPILE);
    gl.ColorP4ui(GL_UNSIGNED_INT_2_10_10_10_REV, red | half_green | (3u << 30));
    gl.NormalP3ui(GL_INT_2_10_10_10_REV, 511u << 10);  // (0, 1, 0)
    gl.EndList();
    E2E_CHECK_GL_ERROR(u.c, GL_NO_ERROR);
    GLfloat color[4] = {}, normal[3] = {};
    gl.GetFloatv(GL_CURRENT_COLOR, color);
    gl.GetFloatv(GL_CURRENT_NORMAL, normal);
    E2E_CHECK(color[0] == 0.0f && color[1] == 0.0f && color[2] == 1.0f && color[3] == 0.5f)
        << color[0] << " " << color[1] << " " << color[2] << " " << color[3];
    E2E_CHECK(normal[0] == 0.0f && normal[1] == 0.0f && normal[2] == 1.0f);
    gl.CallList(1);
    gl.GetFloatv(GL_CURRENT_COLOR, color);
    gl.GetFloatv(GL_CURRENT_NORMAL, normal);
    E2E_CHECK(color[0] == 1.0f && color[1] == 512.0f / 1023.0f && color[2] == 0.0f && color[3] == 1.0f)
        << color[0] << " " << color[1] << " " << color[2] << " " << color[3];
    E2E_CHECK(normal[0] == 0.0f && normal[1] == 1.0f && normal[2] == 0.0f) << normal[0] << " " << normal[1];
    // A bad type is still refused at once, and nothing is recorded.
    gl.NewList(2, GL_COMPILE);
    gl.ColorP3ui(GL_FLOAT, 0);
    E2E_CHECK_GL_ERROR(u.c, GL_INVALID_ENUM);
    gl.EndList();
    gl.CallList(2);
    E2E_CHECK_GL_ERROR(u.c, GL_NO_ERROR);
}

// Integer generic attributes set outside glBegin/glEnd are recorded as well: GL_COMPILE leaves
// the current value alone, the list sets it when it runs, and GL_COMPILE_AND_EXECUTE sets it
// at once too (glVertexAttribI2i fills in (x, y, 0, 1)).
E2E_CASE(integer_attributes_outside_begin_are_recorded) {
    unit_square u;
    E2E_REQUIRE(u.c.ok());
    const e2e::gl_api &gl = u.gl;
    gl.VertexAttribI4i(3, 7, 7, 7, 7);
    gl.NewList(1, GL_COMPILE);
    gl.VertexAttribI4i(3, -5, 6, -7, 8);
    gl.EndList();
    GLint v[4] = {};
    gl.GetVertexAttribIiv(3, GL_CURRENT_VERTEX_ATTRIB, v);
    E2E_CHECK(v[0] == 7 && v[1] == 7 && v[2] == 7 && v[3] == 7) << v[0] << " " << v[1];
    gl.CallList(1);
    gl.GetVertexAttribIiv(3, GL_CURRENT_VERTEX_ATTRIB, v);
    E2E_CHECK(v[0] == -5 && v[1] == 6 && v[2] == -7 && v[3] == 8) << v[0] << " " << v[1] << " " << v[2] << " " << v[3];

    gl.NewList(2, GL_COMPILE_AND_EXECUTE);
    gl.VertexAttribI2ui(4, 4000000000u, 9u);
    gl.EndList();
    GLuint w[4] = {};
    gl.GetVertexAttribIuiv(4, GL_CURRENT_VERTEX_ATTRIB, w);
    E2E_CHECK(w[0] == 4000000000u && w[1] == 9u && w[2] == 0u && w[3] == 1u) << w[0] << " " << w[1];
    gl.VertexAttribI4ui(4, 1, 1, 1, 1);
    gl.CallList(2);
    gl.GetVertexAttribIuiv(4, GL_CURRENT_VERTEX_ATTRIB, w);
    E2E_CHECK(w[0] == 4000000000u && w[1] == 9u && w[2] == 0u && w[3] == 1u) << w[0] << " " << w[1];
    E2E_CHECK_GL_ERROR(u.c, GL_NO_ERROR);
}

// An image compiled into a list is copied when the list is compiled, also from a bound
// pixel-unpack buffer (the offset as the pixel pointer, the unpack row length applied): the
// replay uploads the bytes of compile time, whatever the buffer and the unpack state hold
// then.
E2E_CASE(list_images_are_copied_from_the_unpack_buffer_at_compile_time) {
    unit_square u;
    E2E_REQUIRE(u.c.ok());
    const e2e::gl_api &gl = u.gl;
    GLuint tex = 0, pbo = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Rows of 3 pixels in the buffer, of which the image takes the first 2, from byte 4 on.
    uint8_t bytes[4 + 2 * 3 * 4];
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = uint8_t(i * 7 + 1);
    gl.GenBuffers(1, &pbo);
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo);
    gl.BufferData(GL_PIXEL_UNPACK_BUFFER, sizeof bytes, bytes, GL_STATIC_DRAW);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 3);
    gl.NewList(1, GL_COMPILE);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<const void *>(4));
    gl.EndList();
    // Change everything the copy depended on before the list runs.
    const uint8_t zeros[sizeof bytes] = {};
    gl.BufferData(GL_PIXEL_UNPACK_BUFFER, sizeof zeros, zeros, GL_STATIC_DRAW);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.CallList(1);
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    E2E_CHECK_GL_ERROR(u.c, GL_NO_ERROR);
    uint8_t got[2 * 2 * 4] = {};
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got);
    int wrong = 0;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2 * 4; ++x)
            if (got[y * 8 + x] != bytes[4 + y * 12 + x]) ++wrong;
    E2E_CHECK_EQ(wrong, 0);
    gl.DeleteBuffers(1, &pbo);
    gl.DeleteTextures(1, &tex);
}
