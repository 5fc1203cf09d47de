// The window system's refusals as programs see them: the last-error codes of a failed
// wglMakeCurrent and wglCreateContextAttribsARB, of calls on the DC of a destroyed window and
// of refused wglShareLists, and a forward-compatible 3.0 context that refuses the functions
// 3.0 deprecates.
#include <string.h>

#include <memory>
#include <string>

#include "e2e.h"

namespace {

constexpr unsigned long kErrorInvalidHandle = 6;
constexpr unsigned long kErrorInvalidPixelFormat = 2000;
constexpr unsigned long kErrorInvalidOperation = 4317;
constexpr unsigned long kErrorInvalidVersionArb = 0x2095;

// A pixel format other than `format` that the library offers for windows.
int other_window_format(HDC hdc, int format) {
    PIXELFORMATDESCRIPTOR pfd{};
    const int count = e2e::wgl().DescribePixelFormat(hdc, 1, sizeof pfd, &pfd);
    for (int i = 1; i <= count; ++i) {
        if (i == format || e2e::wgl().DescribePixelFormat(hdc, i, sizeof pfd, &pfd) == 0) continue;
        if ((pfd.dwFlags & PFD_DRAW_TO_WINDOW) && (pfd.dwFlags & PFD_SUPPORT_OPENGL)) return i;
    }
    return 0;
}

}  // namespace

// A context made for one pixel format cannot be made current on a window of another: FALSE,
// ERROR_INVALID_PIXEL_FORMAT, and no context current afterwards.
E2E_CASE(make_current_on_another_pixel_format_fails) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(c.ok());
    const e2e::wgl_api &w = e2e::wgl();
    const int format = w.GetPixelFormat(c.dc());
    E2E_REQUIRE(format > 0);
    e2e::window other(16, 16);
    const int other_format = other_window_format(other.hdc, format);
    E2E_REQUIRE(other_format > 0);
    E2E_REQUIRE(other.set_pixel_format(other_format));
    e2e::set_last_error(0);
    E2E_CHECK_EQ(w.MakeCurrent(other.hdc, c.rc()), FALSE);
    E2E_CHECK_EQ(e2e::last_error(), kErrorInvalidPixelFormat);
    E2E_CHECK(w.GetCurrentContext() == nullptr);
    // The context still works on its own window.
    E2E_CHECK(c.make_current());
    c.gl.ClearColor(0, 1, 0, 1);
    c.gl.Clear(GL_COLOR_BUFFER_BIT);
    E2E_CHECK_PIXEL(c, 0, 0, 0, 255, 0, 255);
}

// Versions the attribute list may name but the library does not offer: null, and the last
// error is the WGL one, with nothing of the library's own inner calls left in it.
E2E_CASE(create_context_attribs_refuses_versions_with_the_wgl_error) {
    e2e::context helper({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(helper.ok());
    const e2e::wgl_api &w = e2e::wgl();
    E2E_REQUIRE(w.CreateContextAttribsARB != nullptr);
    struct {
        const char *name;
        int major, minor, profile, flags;
    } const cases[] = {
        {"4.5 core", 4, 5, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0},
        {"4.0 core", 4, 0, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0},
        {"3.3 compatibility", 3, 3, WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB, 0},
        {"3.2 compatibility", 3, 2, WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB, 0},
        {"6.0 core", 6, 0, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0},
        {"2.1 forward-compatible", 2, 1, WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB,
         WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB},
    };
    for (const auto &k : cases) {
        const int attribs[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, k.major, WGL_CONTEXT_MINOR_VERSION_ARB, k.minor,
                               WGL_CONTEXT_PROFILE_MASK_ARB,  k.profile, WGL_CONTEXT_FLAGS_ARB, k.flags,
                               0};
        e2e::set_last_error(0);
        HGLRC rc = w.CreateContextAttribsARB(helper.dc(), nullptr, attribs);
        E2E_CHECK(rc == nullptr) << k.name;
        if (rc != nullptr) w.DeleteContext(rc);
        E2E_CHECK_EQ(e2e::last_error(), kErrorInvalidVersionArb) << k.name;
    }
    // The helper context is still current and draws.
    E2E_CHECK(w.GetCurrentContext() == helper.rc());
    helper.gl.ClearColor(0, 0, 1, 1);
    helper.gl.Clear(GL_COLOR_BUFFER_BIT);
    E2E_CHECK_PIXEL(helper, 0, 0, 0, 0, 255, 255);
}

// A 3.0 context asked for as forward-compatible reports the flag and has no deprecated
// functions: glBegin is refused with GL_INVALID_OPERATION and draws nothing.
E2E_CASE(forward_compatible_30_refuses_begin) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16, .forward_compatible = true});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLint flags = 0;
    gl.GetIntegerv(GL_CONTEXT_FLAGS, &flags);
    E2E_CHECK((flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) != 0) << flags;
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Begin(GL_TRIANGLES);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    gl.Vertex2f(-1, -1);
    gl.Vertex2f(3, -1);
    gl.Vertex2f(-1, 3);
    gl.End();
    gl.Finish();
    E2E_CHECK_PIXEL(c, 4, 4, 0, 0, 0, 255);
    // The other removed entry points answer the same way.
    gl.MatrixMode(GL_MODELVIEW);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION);
    // A plain 3.0 context keeps them.
    e2e::context plain({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
    E2E_REQUIRE(plain.ok());
    plain.gl.Begin(GL_TRIANGLES);
    plain.gl.End();
    E2E_CHECK_GL_ERROR(plain, GL_NO_ERROR);
}

// The DC of a destroyed window names nothing: wglDescribePixelFormat gives 0 (also for the
// count a null descriptor asks for) and wglMakeCurrent FALSE, each with ERROR_INVALID_HANDLE,
// also for the context that was current on that DC when its window went; no context is
// current afterwards.
E2E_CASE(calls_on_the_dc_of_a_destroyed_window_fail) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::wgl_api &w = e2e::wgl();
    const int format = w.GetPixelFormat(c.dc());
    E2E_REQUIRE(format > 0);
    e2e::run_thread([&] {
        auto win = std::make_unique<e2e::window>(8, 8);
        E2E_REQUIRE(win->set_pixel_format(format));
        const HDC dead = win->hdc;
        const HGLRC rc = w.CreateContext(dead);
        E2E_REQUIRE(rc != nullptr);
        E2E_REQUIRE(w.MakeCurrent(dead, rc));
        win.reset();  // destroyed while its context is current on it
        PIXELFORMATDESCRIPTOR pfd{};
        for (PIXELFORMATDESCRIPTOR *out : {&pfd, static_cast<PIXELFORMATDESCRIPTOR *>(nullptr)}) {
            e2e::set_last_error(0);
            E2E_CHECK_EQ(w.DescribePixelFormat(dead, 1, sizeof pfd, out), 0) << (out != nullptr ? "describe" : "count");
            E2E_CHECK_EQ(e2e::last_error(), kErrorInvalidHandle) << (out != nullptr ? "describe" : "count");
        }
        e2e::set_last_error(0);
        E2E_CHECK_EQ(w.MakeCurrent(dead, rc), FALSE);
        E2E_CHECK_EQ(e2e::last_error(), kErrorInvalidHandle);
        E2E_CHECK(w.GetCurrentContext() == nullptr);
        E2E_CHECK(w.DeleteContext(rc));
    });
    // A live window's DC still answers with the format count.
    PIXELFORMATDESCRIPTOR pfd{};
    E2E_CHECK(w.DescribePixelFormat(c.dc(), format, sizeof pfd, &pfd) > 0);
    E2E_CHECK(w.GetCurrentContext() == c.rc());
}

// A refused share says why in the last error: a context handle that names no context is
// ERROR_INVALID_HANDLE; a context that has objects of its own, and a desktop OpenGL context
// with an OpenGL ES one (in either order, through wglShareLists or as the share context of
// wglCreateContextAttribsARB), are ERROR_INVALID_OPERATION, the error WGL gives contexts that
// cannot share. Contexts of one API share: compatibility with core, ES 1.1 with ES 3.0.
E2E_CASE(refused_shares_set_the_last_error) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::wgl_api &w = e2e::wgl();
    E2E_REQUIRE(w.CreateContextAttribsARB != nullptr);
    const auto made = [&](e2e::kind k) {
        return std::make_unique<e2e::context>(e2e::context_options{.kind = k, .width = 8, .height = 8, .make_current = false});
    };
    const auto core = made(e2e::kind::core33), es11 = made(e2e::kind::es11), es30 = made(e2e::kind::es30);
    const auto es30_b = made(e2e::kind::es30), with_list = made(e2e::kind::legacy30), plain = made(e2e::kind::legacy30);
    E2E_REQUIRE(core->ok() && es11->ok() && es30->ok() && es30_b->ok() && with_list->ok() && plain->ok());
    E2E_REQUIRE(with_list->make_current());
    E2E_REQUIRE(with_list->gl.GenLists(1) != 0);
    E2E_REQUIRE(c.make_current());
    // Deleted after the others are made, so that none of them takes its handle.
    const HGLRC gone = w.CreateContext(c.dc());
    E2E_REQUIRE(gone != nullptr);
    E2E_REQUIRE(w.DeleteContext(gone));
    const struct {
        const char *name;
        HGLRC first, second;
        BOOL result;
        unsigned long error;  // 0: none set
    } rows[] = {
        {"a deleted first context", gone, plain->rc(), FALSE, kErrorInvalidHandle},
        {"a deleted second context", plain->rc(), gone, FALSE, kErrorInvalidHandle},
        {"a second context with a list", c.rc(), with_list->rc(), FALSE, kErrorInvalidOperation},
        {"desktop into ES 3.0", c.rc(), es30->rc(), FALSE, kErrorInvalidOperation},
        {"ES 3.0 into desktop", es30->rc(), plain->rc(), FALSE, kErrorInvalidOperation},
        {"ES 1.1 into core", es11->rc(), core->rc(), FALSE, kErrorInvalidOperation},
        {"compatibility into core", c.rc(), core->rc(), TRUE, 0},
        {"ES 3.0 into ES 3.0", es30->rc(), es30_b->rc(), TRUE, 0},
        {"ES 3.0 into ES 1.1", es30->rc(), es11->rc(), TRUE, 0},
    };
    for (const auto &r : rows) {
        e2e::set_last_error(0);
        E2E_CHECK_EQ(w.ShareLists(r.first, r.second), r.result) << r.name;
        E2E_CHECK_EQ(e2e::last_error(), r.error) << r.name;
    }
    // The same rule for a share context given at creation.
    const int es3_attribs[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 0,
                               WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_ES2_PROFILE_BIT_EXT, 0};
    const int gl30_attribs[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 0, 0};
    const struct {
        const char *name;
        HGLRC share;
        const int *attribs;
        bool made;
    } creations[] = {
        {"ES 3.0 sharing with desktop", c.rc(), es3_attribs, false},
        {"desktop sharing with ES 3.0", es30->rc(), gl30_attribs, false},
        {"ES 3.0 sharing with ES 3.0", es30->rc(), es3_attribs, true},
    };
    for (const auto &k : creations) {
        e2e::set_last_error(0);
        const HGLRC rc = w.CreateContextAttribsARB(c.dc(), k.share, k.attribs);
        E2E_CHECK_EQ(rc != nullptr, k.made) << k.name;
        if (!k.made) {
            E2E_CHECK_EQ(e2e::last_error(), kErrorInvalidOperation) << k.name;
        }
        if (rc != nullptr) w.DeleteContext(rc);
    }
    E2E_CHECK(w.GetCurrentContext() == c.rc());
}
