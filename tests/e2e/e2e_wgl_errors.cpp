// The window system's refusals as programs see them: the last-error codes of a failed
// wglMakeCurrent and wglCreateContextAttribsARB, and a forward-compatible 3.0 context that
// refuses the functions 3.0 deprecates.
#include <string.h>

#include <string>

#include "e2e.h"

namespace {

constexpr unsigned long kErrorInvalidPixelFormat = 2000;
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
