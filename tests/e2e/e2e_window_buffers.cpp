// The window's colour buffers as programs see them: a window resized and cleared, a
// single-buffered surface read back in every context kind (OpenGL ES calls its only buffer
// GL_BACK), and the read buffers ES accepts.
#include "e2e.h"

// After the window grows in one direction and shrinks in the other, a clear covers the whole
// new client area, read back and presented, whether or not the program sets a new viewport
// first.
E2E_CASE(resized_window_clears_its_new_area) {
    for (e2e::kind k : e2e::all_kinds) for (bool viewport : {true, false}) {
        e2e::context c({.kind = k, .width = 64, .height = 64});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        gl.ClearColor(1, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        E2E_CHECK(c.swap()) << e2e::kind_name(k);
        gl.Clear(GL_COLOR_BUFFER_BIT);  // the next frame has begun at the old size
        c.win().resize(100, 40);
        if (viewport) gl.Viewport(0, 0, 100, 40);
        gl.ClearColor(0, 1, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        constexpr int corners[4][2] = {{0, 0}, {99, 39}, {99, 0}, {0, 39}};
        for (const auto &p : corners)
            E2E_CHECK_PIXEL(c, p[0], p[1], 0, 255, 0, 255) << e2e::kind_name(k) << " at " << p[0] << ", " << p[1];
        E2E_CHECK(c.swap()) << e2e::kind_name(k);
        E2E_CHECK_PRESENTED(c, 99, 39, 0x00FF00u) << e2e::kind_name(k);
        E2E_CHECK_PRESENTED(c, 0, 0, 0x00FF00u) << e2e::kind_name(k);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// The depth buffer follows the window's size too.
E2E_CASE(resized_window_clears_its_new_depth) {
    e2e::context c({.width = 32, .height = 32});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    gl.Clear(GL_DEPTH_BUFFER_BIT);
    c.win().resize(48, 20);
    gl.Viewport(0, 0, 48, 20);
    gl.ClearDepth(0.25);
    gl.Clear(GL_DEPTH_BUFFER_BIT);
    float d = -1;
    gl.ReadPixels(47, 19, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    E2E_CHECK(d > 0.2499f && d < 0.2501f) << d;
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A single-buffered pixel format: every kind clears and reads back its only buffer, and shows
// it after glFlush. ES reports that buffer as GL_BACK for drawing and reading.
E2E_CASE(single_buffered_window_reads_back_in_every_kind) {
    for (e2e::kind k : e2e::all_kinds) {
        e2e::context c({.kind = k, .width = 24, .height = 16, .double_buffer = false});
        E2E_CHECK(c.ok()) << e2e::kind_name(k);
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        const bool es = k == e2e::kind::es11 || k == e2e::kind::es30;
        if (k != e2e::kind::es11) {
            GLint read = 0, draw = 0;
            gl.GetIntegerv(GL_READ_BUFFER, &read);
            gl.GetIntegerv(GL_DRAW_BUFFER0, &draw);
            E2E_CHECK_EQ(read, es ? GL_BACK : GL_FRONT) << e2e::kind_name(k);
            E2E_CHECK_EQ(draw, es ? GL_BACK : GL_FRONT) << e2e::kind_name(k);
        }
        gl.ClearColor(0, 0, 1, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        E2E_CHECK_PIXEL(c, 0, 0, 0, 0, 255, 255) << e2e::kind_name(k);
        E2E_CHECK_PIXEL(c, 23, 15, 0, 0, 255, 255) << e2e::kind_name(k);
        gl.Flush();
        E2E_CHECK_PRESENTED(c, 5, 5, 0x0000FFu) << e2e::kind_name(k);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k);
    }
}

// OpenGL ES reads the window only through GL_BACK (or nothing); the desktop names of the
// window's buffers are not ES enums.
E2E_CASE(es_read_buffer_accepts_back_and_none_only) {
    struct row {
        GLenum buffer;
        GLenum error;
    };
    constexpr row rows[] = {
        {GL_BACK, GL_NO_ERROR},        {GL_NONE, GL_NO_ERROR},          {GL_FRONT, GL_INVALID_ENUM},
        {GL_FRONT_LEFT, GL_INVALID_ENUM}, {GL_BACK_LEFT, GL_INVALID_ENUM}, {GL_LEFT, GL_INVALID_ENUM},
        {GL_COLOR_ATTACHMENT0, GL_INVALID_OPERATION},
    };
    for (bool double_buffer : {true, false}) {
        e2e::context c({.kind = e2e::kind::es30, .width = 8, .height = 8, .double_buffer = double_buffer});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        for (const row &r : rows) {
            gl.ReadBuffer(r.buffer);
            E2E_CHECK_GL_ERROR(c, r.error) << e2e::hex(r.buffer) << (double_buffer ? " double" : " single");
        }
        // GL_BACK still reads the cleared buffer.
        gl.ReadBuffer(GL_BACK);
        gl.ClearColor(1, 1, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        E2E_CHECK_PIXEL(c, 4, 4, 255, 255, 0, 255) << (double_buffer ? "double" : "single");
    }
}
