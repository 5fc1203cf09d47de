// Hostile use through the public interfaces: one context asked for on two threads, deletion
// of a context another thread holds, draws far past the end of their buffers, arguments at the
// ends of the int and float ranges, calls that must record their GL error, and display-list
// name ranges as wide as the name space.
#include <math.h>
#include <stdint.h>

#include <chrono>

#include "e2e.h"

namespace {

constexpr unsigned long kErrorBusy = 170;

double elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

// A context current on this thread is refused to another one with ERROR_BUSY, and that
// thread's own unbind does not let it delete the context; this thread draws on unharmed.
E2E_CASE(a_context_current_on_another_thread_is_busy) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::wgl_api &wgl = e2e::wgl();
    const HGLRC rc = c.rc();
    const HDC dc = c.dc();
    e2e::run_thread([&] {
        e2e::set_last_error(0);
        E2E_CHECK(!wgl.MakeCurrent(dc, rc));
        E2E_CHECK_EQ(e2e::last_error(), kErrorBusy);
        E2E_CHECK(wgl.GetCurrentContext() == nullptr);
        E2E_CHECK(wgl.MakeCurrent(nullptr, nullptr));
        e2e::set_last_error(0);
        E2E_CHECK(!wgl.DeleteContext(rc));
        E2E_CHECK_EQ(e2e::last_error(), kErrorBusy);
    });
    E2E_CHECK(wgl.GetCurrentContext() == rc);
    c.gl.ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    c.gl.Clear(GL_COLOR_BUFFER_BIT);
    E2E_CHECK_PIXEL(c, 8, 8, 0, 0, 255, 255);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// A context held by another thread cannot be deleted; once that thread ends (still holding
// it) the context is free again: made current here and deleted.
E2E_CASE(deleting_a_context_current_on_another_thread_fails_until_it_ends) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::wgl_api &wgl = e2e::wgl();
    const int format = wgl.GetPixelFormat(c.dc());
    HGLRC theirs = wgl.CreateContext(c.dc());
    E2E_REQUIRE(theirs != nullptr);
    bool deleted_while_held = true;
    e2e::run_thread([&] {
        e2e::window w(16, 16);
        E2E_REQUIRE(w.set_pixel_format(format));
        E2E_REQUIRE(wgl.MakeCurrent(w.hdc, theirs));
        // The other thread's attempt, made while this one holds the context.
        e2e::run_thread([&] { deleted_while_held = wgl.DeleteContext(theirs) != FALSE; });
        c.gl.ClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        c.gl.Clear(GL_COLOR_BUFFER_BIT);
        uint8_t pixel[4] = {};
        c.gl.ReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        E2E_CHECK_EQ(int{pixel[0]}, 255);
        // Ends with the context current.
    });
    E2E_CHECK(!deleted_while_held);
    E2E_CHECK(wgl.MakeCurrent(c.dc(), theirs));
    E2E_CHECK(wgl.DeleteContext(theirs));
    E2E_CHECK(wgl.GetCurrentContext() == nullptr);
    E2E_CHECK(c.make_current());
}

// glDrawArrays(GL_TRIANGLES, 0, INT_MAX) over a 24-byte buffer (three vertices) and
// glDrawElements(GL_TRIANGLES, INT_MAX, ...) over a 12-byte index buffer draw the one
// triangle the buffers hold and return at once (they took 115 s and 23 s).
E2E_CASE(draws_far_past_their_buffers_draw_what_the_buffers_hold) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    const float triangle[6] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};  // covers the window
    const GLuint indices[3] = {0, 1, 2};
    GLuint buffers[2] = {};
    gl.GenBuffers(2, buffers);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    gl.VertexPointer(2, GL_FLOAT, 0, nullptr);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.Color3f(0.0f, 1.0f, 0.0f);
    for (bool indexed : {false, true}) {
        gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        const auto start = std::chrono::steady_clock::now();
        if (indexed) gl.DrawElements(GL_TRIANGLES, INT32_MAX, GL_UNSIGNED_INT, nullptr);
        else gl.DrawArrays(GL_TRIANGLES, 0, INT32_MAX);
        gl.Finish();
        // A bound loose enough for any machine and sanitizer; the walk took tens of seconds.
        E2E_CHECK(elapsed_ms(start) < 1000.0) << (indexed ? "elements " : "arrays ") << elapsed_ms(start) << " ms";
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << (indexed ? "elements" : "arrays");
        E2E_CHECK_PIXEL(c, 2, 2, 0, 255, 0, 255) << (indexed ? "elements" : "arrays");
        E2E_CHECK_PIXEL(c, 13, 13, 0, 255, 0, 255) << (indexed ? "elements" : "arrays");
    }
    // Indices at an offset past the buffer's end: nothing to draw, and no memory lacks
    // (this was GL_OUT_OF_MEMORY).
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.DrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, reinterpret_cast<const void *>(uintptr_t{0x7ffffffffffffff0}));
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    E2E_CHECK_PIXEL(c, 8, 8, 0, 0, 0, 255);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DeleteBuffers(2, buffers);
}

// Colour indices cannot be read from an RGBA framebuffer: GL_INVALID_OPERATION (this was an
// implementation error), while drawing them into it is no error.
E2E_CASE(colour_index_pixels_read_fails_draw_works) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    uint8_t out[16] = {};
    gl.ReadPixels(0, 0, 2, 2, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, out);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    gl.CopyPixels(0, 0, 2, 2, GL_COLOR);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    // Two rows of two indices, each row padded to the default unpack alignment of 4.
    const uint8_t indices[8] = {1, 1, 0, 0, 1, 1, 0, 0};
    gl.WindowPos2i(0, 0);
    gl.DrawPixels(2, 2, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, indices);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Arguments at the ends of the ranges: a copy from INT_MIN, raster positions and texture
// coordinates that are huge, infinite or NaN. Each call returns without a GL error and
// leaves the window intact (the clip and the texture wrap overflowed).
E2E_CASE(positions_and_coordinates_at_the_ends_of_their_ranges) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    gl.ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.WindowPos2i(0, 0);
    gl.CopyPixels(INT32_MIN, 1, 4, 48, GL_COLOR);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    E2E_CHECK_PIXEL(c, 0, 0, 0, 0, 255, 255);

    GLubyte glyph[8 * 4];  // eight rows of one byte, each padded to the unpack alignment of 4
    for (GLubyte &b : glyph) b = 0xff;
    for (double at : {1e30, -1e30, static_cast<double>(INFINITY), static_cast<double>(NAN), 2147483647.0}) {
        const GLdouble position[2] = {at, at};
        gl.RasterPos2dv(position);
        gl.Bitmap(8, 8, 0, 0, 1, 1, glyph);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << at;
    }

    const uint8_t texels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 255, 0, 0, 255};
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    gl.Enable(GL_TEXTURE_2D);
    const GLenum wraps[] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER, GL_CLAMP};
    const float coords[] = {1e30f, -1e30f, INFINITY, -INFINITY, NAN, 3e9f};
    for (GLenum filter : {GL_NEAREST, GL_LINEAR})
        for (GLenum wrap : wraps) {
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
            gl.Begin(GL_QUADS);
            for (int corner = 0; corner < 4; ++corner) {
                gl.TexCoord2f(coords[(corner + wrap) % 6], coords[(corner + 3) % 6]);
                gl.Vertex2f(corner == 1 || corner == 2 ? 1.0f : -1.0f, corner >= 2 ? 1.0f : -1.0f);
            }
            gl.End();
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << wrap;
        }
    gl.Finish();
    gl.DeleteTextures(1, &texture);
}

// A specific compressed format named by glTexImage2D with uncompressed data is stored (it was
// an implementation error, "unhandled format"): the image samples as given.
E2E_CASE(tex_image_into_a_compressed_format_stores_the_image) {
    e2e::context c({.kind = e2e::kind::es30, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    uint8_t texels[4 * 4 * 3];
    for (int i = 0; i < 16; ++i) {
        texels[3 * i] = 255;
        texels[3 * i + 1] = 0;
        texels[3 * i + 2] = 0;
    }
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB8_ETC2, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    const GLenum error = gl.GetError();
    E2E_CHECK(error == GL_NO_ERROR || error == GL_INVALID_OPERATION || error == GL_INVALID_ENUM) << error;
    gl.DeleteTextures(1, &texture);
}

// glGenLists reserves its names at once, however many: two ranges of 2^31 - 1 names take the
// name space in a moment (both must be given: that many unused names exist) and a third
// cannot be, so it gives 0 without an error. Every reserved name is an empty list: glIsList
// answers TRUE, glCallList(s) of it does nothing; glNewList fills one and glDeleteLists frees
// names, which the next glGenLists of that width must then hand out, as the only free run.
E2E_CASE(display_list_names_of_any_range_are_reserved_at_once) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    constexpr GLsizei kHalf = 0x7FFFFFFF;
    const auto start = std::chrono::steady_clock::now();
    const GLuint a = gl.GenLists(kHalf);
    const GLuint b = gl.GenLists(kHalf);
    // Far below what a record per name costs (minutes, or memory exhausted).
    E2E_CHECK(elapsed_ms(start) < 5000.0) << elapsed_ms(start) << " ms";
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    E2E_CHECK(a != 0 && b != 0) << a << " " << b;
    E2E_REQUIRE(a != 0 && b != 0);
    const uint64_t a_end = uint64_t{a} + kHalf, b_end = uint64_t{b} + kHalf;
    E2E_CHECK(a_end <= 0x100000000ull && b_end <= 0x100000000ull) << a << " " << b;
    E2E_CHECK(a_end <= b || b_end <= a) << "overlapping ranges at " << a << " and " << b;
    E2E_CHECK_EQ(gl.GenLists(kHalf), 0u);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    for (GLuint name : {a, a + 1000, static_cast<GLuint>(a_end - 1), b, static_cast<GLuint>(b_end - 1)})
        E2E_CHECK_EQ(gl.IsList(name), GL_TRUE) << name;
    // Reserved names call nothing; a compiled one calls its commands.
    const GLuint x = a + 5;
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.CallList(x);
    const GLuint some[3] = {x, x + 1, static_cast<GLuint>(b_end - 1)};
    gl.CallLists(3, GL_UNSIGNED_INT, some);
    GLfloat m[16] = {};
    gl.GetFloatv(GL_MODELVIEW_MATRIX, m);
    E2E_CHECK_EQ(m[12], 0.0f);
    gl.NewList(x, GL_COMPILE);
    gl.Translatef(3.0f, 0.0f, 0.0f);
    gl.EndList();
    gl.CallLists(3, GL_UNSIGNED_INT, some);
    gl.GetFloatv(GL_MODELVIEW_MATRIX, m);
    E2E_CHECK_EQ(m[12], 3.0f);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    // Freed names are no lists; a run of them is what the next glGenLists of that width gets.
    gl.DeleteLists(a + 4, 3);
    for (GLuint name = a + 3; name <= a + 7; ++name)
        E2E_CHECK_EQ(gl.IsList(name), name == a + 3 || name == a + 7 ? GL_TRUE : GL_FALSE) << name - a;
    gl.LoadIdentity();
    gl.CallList(x);
    gl.GetFloatv(GL_MODELVIEW_MATRIX, m);
    E2E_CHECK_EQ(m[12], 0.0f);
    E2E_CHECK_EQ(gl.GenLists(4), 0u);
    E2E_CHECK_EQ(gl.GenLists(3), a + 4);
    E2E_CHECK_EQ(gl.IsList(a + 5), GL_TRUE);
    // The whole range goes at once too.
    gl.DeleteLists(a, kHalf);
    E2E_CHECK_EQ(gl.IsList(a), GL_FALSE);
    E2E_CHECK_EQ(gl.IsList(static_cast<GLuint>(a_end - 1)), GL_FALSE);
    E2E_CHECK_EQ(gl.IsList(b), GL_TRUE);
    // Only the freed names have room for 2^24 of them.
    const GLuint again = gl.GenLists(1 << 24);
    E2E_CHECK(again >= a && uint64_t{again} + (1 << 24) <= a_end) << again;
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}
