// What frameworks do at start-up: a helper context, the pixel-format attributes through
// WGL_ARB_pixel_format, then the real context through wglCreateContextAttribsARB with a
// version, a profile and flags, and the version each request gets.
#include <string.h>

#include <string>

#include "e2e.h"

namespace {

// Four cases that take contexts from creation to deletion and check the outcome through what GL
// itself reports. The first walks a table of version requests, each on its own window. The second
// chooses formats by attribute, queries them back and then builds a context on the first one. The
// last two cover lifetime: objects visible from a second context on another thread, and a context
// destroyed in the middle of a primitive. The cases hand nothing to one another; each creates the
// windows and contexts it uses.
struct version_request {
    int major, minor, profile;  // profile 0: none given (the default, core, applies from 3.2)
    const char *expected;       // GL_VERSION's start; null: refused with ERROR_INVALID_VERSION_ARB
};

constexpr int CORE = WGL_CONTEXT_CORE_PROFILE_BIT_ARB, COMPAT = WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB,
              ES = WGL_CONTEXT_ES_PROFILE_BIT_EXT;

// Expected strings are compared as prefixes, so whatever follows them in GL_VERSION is free. The
// space in "3.0 " makes the version end there. A profile below 3.2 changes nothing: 3.0 with
// COMPAT expects the same answer as 3.0 without one.
constexpr version_request kRequests[] = {
    {1, 0, 0, "3.0 "},
    {2, 1, 0, "3.0 "},
    {3, 0, 0, "3.0 "},
    {3, 0, COMPAT, "3.0 "},
    {3, 1, 0, "3.3 (Core Profile)"},
    {3, 2, CORE, "3.3 (Core Profile)"},
    {3, 3, 0, "3.3 (Core Profile)"},
    {3, 3, CORE, "3.3 (Core Profile)"},
    {3, 2, COMPAT, nullptr},
    {3, 3, COMPAT, nullptr},
    {4, 0, CORE, nullptr},
    {4, 5, CORE, nullptr},
    {1, 0, ES, "OpenGL ES-CM 1.1"},
    {1, 1, ES, "OpenGL ES-CM 1.1"},
    {2, 0, ES, "OpenGL ES 3.0"},
    {3, 0, ES, "OpenGL ES 3.0"},
    {3, 2, ES, nullptr},
};

}  // namespace

E2E_CASE(context_versions_for_each_request) {
    const e2e::wgl_api &w = e2e::wgl();
    E2E_REQUIRE(w.CreateContextAttribsARB != nullptr);
    for (const version_request &r : kRequests) {
        // A window's pixel format can be set only once, so each request gets a new window.
        e2e::window win(16, 16);
        PIXELFORMATDESCRIPTOR pfd{};
        pfd.nSize = sizeof pfd;
        pfd.nVersion = 1;
        pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        pfd.cColorBits = 32;
        E2E_REQUIRE(win.set_pixel_format(w.ChoosePixelFormat(win.hdc, &pfd)));
        // With profile 0 the third name becomes 0, which ends the list early: {3, 1, 0} is read as
        // major 3, minor 1, end. The values after that terminator are not looked at.
        int attribs[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, r.major, WGL_CONTEXT_MINOR_VERSION_ARB, r.minor,
                         r.profile != 0 ? WGL_CONTEXT_PROFILE_MASK_ARB : 0, r.profile, 0};
        // Cleared so that the error compared below can only come from this creation call.
        e2e::set_last_error(0);
        HGLRC rc = w.CreateContextAttribsARB(win.hdc, nullptr, attribs);
        const std::string what = std::to_string(r.major) + "." + std::to_string(r.minor) + " profile " +
                                 std::to_string(r.profile);
        if (r.expected == nullptr) {
            E2E_CHECK(rc == nullptr) << what << " was accepted";
            E2E_CHECK_EQ(e2e::last_error(), static_cast<unsigned long>(ERROR_INVALID_VERSION_ARB)) << what;
        } else {
            E2E_CHECK(rc != nullptr) << what << " refused, error " << e2e::last_error();
        }
        if (rc == nullptr) continue;
        E2E_CHECK(w.MakeCurrent(win.hdc, rc)) << what;
        // glGetString needs a current context, so this stays after MakeCurrent, and the string is
        // compared before the context is deleted.
        auto get_string = reinterpret_cast<PFNGLGETSTRINGPROC>(e2e::gl_proc("glGetString"));
        const char *version = reinterpret_cast<const char *>(get_string(GL_VERSION));
        E2E_CHECK(version != nullptr && strncmp(version, r.expected, strlen(r.expected)) == 0)
            << what << " gave " << (version ? version : "(null)");
        w.MakeCurrent(nullptr, nullptr);
        w.DeleteContext(rc);
    }
}

// The 24 attributes a framework reads per format, and a format chosen by attributes that
// then creates a working double-buffered context with depth and stencil.
E2E_CASE(pixel_formats_through_wgl_arb_pixel_format) {
    // The helper supplies the device context for the extension calls below, and its window is not
    // the one that gets the chosen format.
    e2e::context helper;
    E2E_REQUIRE(helper.ok());
    const e2e::wgl_api &w = e2e::wgl();
    E2E_REQUIRE(w.ChoosePixelFormatARB != nullptr && w.GetPixelFormatAttribivARB != nullptr);
    E2E_REQUIRE(w.GetExtensionsStringARB != nullptr);
    const char *extensions = w.GetExtensionsStringARB(helper.dc());
    E2E_REQUIRE(extensions != nullptr);
    for (const char *name : {"WGL_ARB_pixel_format", "WGL_ARB_create_context", "WGL_ARB_create_context_profile",
                             "WGL_EXT_create_context_es2_profile"})
        E2E_CHECK(strstr(extensions, name) != nullptr) << name;

    // Name and value pairs, ended by 0. The bit counts are minimums, so a match may have more,
    // which is why the loop below compares them with >=.
    const int wanted[] = {WGL_DRAW_TO_WINDOW_ARB, GL_TRUE, WGL_SUPPORT_OPENGL_ARB, GL_TRUE, WGL_DOUBLE_BUFFER_ARB,
                          GL_TRUE, WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB, WGL_COLOR_BITS_ARB, 24, WGL_ALPHA_BITS_ARB, 8,
                          WGL_DEPTH_BITS_ARB, 24, WGL_STENCIL_BITS_ARB, 8, 0};
    int formats[64] = {};
    UINT count = 0;
    E2E_REQUIRE(w.ChoosePixelFormatARB(helper.dc(), wanted, nullptr, 64, formats, &count));
    // Finding no match still counts as success for the call, so the count needs its own check.
    E2E_REQUIRE(count > 0);
    // values[i] answers names[i], and the checks below use fixed indices (9 is depth, 18 double
    // buffering, 23 the number of formats), so reordering this list means renumbering them.
    // Entries that are not compared, such as acceleration, still have to be accepted by the query.
    const int names[24] = {WGL_SUPPORT_OPENGL_ARB, WGL_DRAW_TO_WINDOW_ARB, WGL_SAMPLES_ARB, WGL_ACCELERATION_ARB,
                           WGL_PIXEL_TYPE_ARB,     WGL_RED_BITS_ARB,       WGL_GREEN_BITS_ARB, WGL_BLUE_BITS_ARB,
                           WGL_ALPHA_BITS_ARB,     WGL_DEPTH_BITS_ARB,     WGL_STENCIL_BITS_ARB, WGL_ACCUM_BITS_ARB,
                           WGL_ACCUM_RED_BITS_ARB, WGL_ACCUM_GREEN_BITS_ARB, WGL_ACCUM_BLUE_BITS_ARB,
                           WGL_ACCUM_ALPHA_BITS_ARB, WGL_AUX_BUFFERS_ARB, WGL_STEREO_ARB, WGL_DOUBLE_BUFFER_ARB,
                           WGL_SAMPLE_BUFFERS_ARB, WGL_COLOR_BITS_ARB, WGL_SWAP_METHOD_ARB, WGL_SUPPORT_GDI_ARB,
                           WGL_NUMBER_PIXEL_FORMATS_ARB};
    for (UINT i = 0; i < count; ++i) {
        int values[24] = {};
        E2E_REQUIRE(w.GetPixelFormatAttribivARB(helper.dc(), formats[i], 0, 24, names, values));
        E2E_CHECK_EQ(values[0], GL_TRUE);
        E2E_CHECK_EQ(values[1], GL_TRUE);
        E2E_CHECK_EQ(values[2], 0) << "no multisampling";
        E2E_CHECK_EQ(values[4], WGL_TYPE_RGBA_ARB);
        E2E_CHECK(values[5] >= 8 && values[6] >= 8 && values[7] >= 8 && values[8] >= 8) << "format " << formats[i];
        E2E_CHECK(values[9] >= 24 && values[10] >= 8) << "format " << formats[i];
        E2E_CHECK_EQ(values[18], GL_TRUE);
        E2E_CHECK(values[23] >= static_cast<int>(count));
    }
    // The first format: a 3.3 core context on it has the depth and stencil bits it promised.
    e2e::context c({.kind = e2e::kind::core33, .pixel_format = formats[0]});
    E2E_REQUIRE(c.ok());
    GLint depth = 0, stencil = 0;
    // GL_DEPTH and GL_STENCIL name buffers of the default framebuffer, which a new context has
    // bound. Both sizes start at 0, so a query that writes nothing fails the comparisons below.
    c.gl.GetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
    c.gl.GetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                             &stencil);
    E2E_CHECK_EQ(depth, 24);
    E2E_CHECK_EQ(stencil, 8);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

// Two contexts that share objects: a texture made in one samples in the other; each context
// is current on its own thread in turn.
E2E_CASE(shared_contexts_see_each_others_objects) {
    e2e::context first({.kind = e2e::kind::legacy30, .width = 8, .height = 8});
    E2E_REQUIRE(first.ok());
    // Left not current, so that first stays current on this thread for the uploads. The pair also
    // mixes a legacy and a core context.
    e2e::context second({.kind = e2e::kind::core33, .width = 8, .height = 8, .share = first.rc(), .make_current = false});
    E2E_REQUIRE(second.ok());
    GLuint tex = 0, buf = 0;
    first.gl.GenTextures(1, &tex);
    first.gl.BindTexture(GL_TEXTURE_2D, tex);
    const uint8_t texel[4] = {10, 20, 30, 40};
    first.gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    first.gl.GenBuffers(1, &buf);
    first.gl.BindBuffer(GL_ARRAY_BUFFER, buf);
    const float data[3] = {1.5f, 2.5f, 3.5f};
    first.gl.BufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STATIC_DRAW);
    // The uploads must be complete before another context can count on seeing them.
    first.gl.Finish();
    bool seen_texture = false, seen_buffer = false;
    // The thread only records results; the checks run afterwards and rely on the lambda having
    // ended by then. If make_current fails, both flags stay false and both checks fail.
    e2e::run_thread([&] {
        if (!second.make_current()) return;
        // This asks only whether the name is known as a texture, which it became when first bound
        // it. The buffer's contents are compared byte for byte.
        seen_texture = second.gl.IsTexture(tex) == GL_TRUE;
        float back[3] = {};
        second.gl.BindBuffer(GL_ARRAY_BUFFER, buf);
        second.gl.GetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof back, back);
        seen_buffer = memcmp(back, data, sizeof back) == 0;
        // A context belongs to one thread while current, so it is released here before the main
        // thread destroys it.
        e2e::wgl().MakeCurrent(nullptr, nullptr);
    });
    E2E_CHECK(seen_texture);
    E2E_CHECK(seen_buffer);
    E2E_CHECK_GL_ERROR(first, GL_NO_ERROR);
}

// A context deleted while it is between glBegin and glEnd (current, or after it was released)
// goes away with everything it holds; the next context works.
E2E_CASE(context_deleted_between_begin_and_end) {
    for (bool release_first : {false, true}) {
        {
            // The inner block ends this context's life before the next one is created. Two of a
            // triangle's three vertices are sent, so the primitive is still incomplete.
            e2e::context c({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
            E2E_REQUIRE(c.ok());
            const e2e::gl_api &gl = c.gl;
            gl.Begin(GL_TRIANGLES);
            gl.Vertex2f(-1, -1);
            gl.Vertex2f(1, -1);
            // On the first pass the context is still current when it is destroyed; on the second
            // it has been released.
            if (release_first) e2e::wgl().MakeCurrent(nullptr, nullptr);
        }  // deleted here, inside its glBegin
        e2e::context next({.kind = e2e::kind::legacy30, .width = 16, .height = 16});
        E2E_REQUIRE(next.ok());
        next.gl.ClearColor(0, 1, 0, 1);
        // glClear is an error between glBegin and glEnd, so begin state left over from the deleted
        // context would show up in both the pixel and the error check.
        next.gl.Clear(GL_COLOR_BUFFER_BIT);
        E2E_CHECK_PIXEL(next, 8, 8, 0, 255, 0, 255);
        E2E_CHECK_GL_ERROR(next, GL_NO_ERROR);
    }
}
