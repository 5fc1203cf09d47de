// Context sharing under hostile but legal use: a share context deleted while other threads
// create contexts from it, wglShareLists on a context another thread holds, on a context that
// has objects of its own and with deleted contexts, and make-current on a destroyed window.
#include <stdint.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "e2e.h"

namespace {

constexpr unsigned long kErrorInvalidHandle = 6;
constexpr unsigned long kErrorBusy = 170;
constexpr unsigned long kErrorInvalidOperation = 4317;

constexpr int kAttribs30[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 0, 0};

// Runs the bodies at once, each on its own thread of the library, and waits for all.
template <typename... Bodies>
void run_together(const Bodies &...bodies) {
    std::thread threads[] = {std::thread([&bodies] { e2e::run_thread(bodies); })...};
    for (std::thread &t : threads) t.join();
}

// A 1x1 RGBA8 texture of the given texel, bound to GL_TEXTURE_2D.
GLuint make_texture(const e2e::gl_api &gl, const uint8_t texel[4]) {
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    return tex;
}

bool texel_is(const e2e::gl_api &gl, GLuint tex, const uint8_t texel[4]) {
    uint8_t back[4] = {};
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
    return back[0] == texel[0] && back[1] == texel[1] && back[2] == texel[2] && back[3] == texel[3];
}

}  // namespace

// One thread creates a context S sharing with a base context, publishes it and deletes it, over
// and over; two others create contexts sharing with whatever S names at the moment and delete
// them. Every creation either succeeds or, when S was already gone, fails with
// ERROR_INVALID_OPERATION; the base context's objects live on throughout.
E2E_CASE(share_context_deleted_while_two_threads_create_from_it) {
    e2e::context base({.kind = e2e::kind::legacy30, .width = 8, .height = 8});
    E2E_REQUIRE(base.ok());
    const uint8_t texel[4] = {11, 22, 33, 44};
    const GLuint tex = make_texture(base.gl, texel);
    base.gl.Finish();
    const e2e::wgl_api &wgl = e2e::wgl();
    E2E_REQUIRE(wgl.CreateContextAttribsARB != nullptr);
    const HDC dc = base.dc();
    const HGLRC shared_with = base.rc();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    std::atomic<HGLRC> published{nullptr};
    std::atomic<bool> done{false};
    std::atomic<int> made{0}, refused{0}, wrong{0}, lost{0};
    auto publisher = [&] {
        while (std::chrono::steady_clock::now() < deadline) {
            HGLRC s = wgl.CreateContextAttribsARB(dc, shared_with, kAttribs30);
            if (s == nullptr) {
                ++lost;
                continue;
            }
            published.store(s);
            std::this_thread::yield();
            if (!wgl.DeleteContext(s)) ++lost;
        }
        done.store(true);
    };
    auto creator = [&] {
        while (!done.load()) {
            e2e::set_last_error(0);
            HGLRC h = wgl.CreateContextAttribsARB(dc, published.load(), kAttribs30);
            if (h != nullptr) {
                ++made;
                if (!wgl.DeleteContext(h)) ++lost;
            } else if (e2e::last_error() == kErrorInvalidOperation) {
                ++refused;
            } else {
                ++wrong;
            }
        }
    };
    run_together(publisher, creator, creator);
    E2E_CHECK_EQ(lost.load(), 0);
    E2E_CHECK_EQ(wrong.load(), 0);
    E2E_CHECK(made.load() > 0);
    E2E_CHECK(texel_is(base.gl, tex, texel));
    base.gl.DeleteTextures(1, &tex);
    E2E_CHECK_GL_ERROR(base, GL_NO_ERROR);
}

// wglShareLists(a, b) while b is current on another thread is refused with ERROR_BUSY, and
// that thread draws on with its own objects; once b is current nowhere the share is made and b
// sees a's texture.
E2E_CASE(share_lists_into_a_context_held_by_another_thread_is_busy) {
    e2e::context a({.kind = e2e::kind::legacy30, .width = 8, .height = 8});
    E2E_REQUIRE(a.ok());
    const uint8_t texel[4] = {200, 100, 50, 25};
    const GLuint tex = make_texture(a.gl, texel);
    a.gl.Finish();
    const e2e::wgl_api &wgl = e2e::wgl();
    const int format = wgl.GetPixelFormat(a.dc());
    const HGLRC b = wgl.CreateContext(a.dc());
    E2E_REQUIRE(b != nullptr);
    BOOL shared_while_held = TRUE;
    unsigned long error = 0;
    e2e::run_thread([&] {
        e2e::window w(8, 8);
        E2E_REQUIRE(w.set_pixel_format(format));
        E2E_REQUIRE(wgl.MakeCurrent(w.hdc, b));
        run_together([&] {
            e2e::set_last_error(0);
            shared_while_held = wgl.ShareLists(a.rc(), b);
            error = e2e::last_error();
        });
        a.gl.ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        a.gl.Clear(GL_COLOR_BUFFER_BIT);
        uint8_t pixel[4] = {};
        a.gl.ReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        E2E_CHECK_EQ(int{pixel[1]}, 255);
        E2E_CHECK(a.gl.IsTexture(tex) == GL_FALSE);
        E2E_CHECK(wgl.MakeCurrent(nullptr, nullptr));
    });
    E2E_CHECK(!shared_while_held);
    E2E_CHECK_EQ(error, kErrorBusy);
    E2E_CHECK(wgl.ShareLists(a.rc(), b));
    E2E_REQUIRE(wgl.MakeCurrent(a.dc(), b));
    E2E_CHECK(texel_is(a.gl, tex, texel));
    E2E_CHECK(wgl.DeleteContext(b));
    E2E_CHECK(a.make_current());
    a.gl.DeleteTextures(1, &tex);
}

// wglShareLists(a, b) when b has an object of its own is refused and the object stays, for
// each kind of shared object; a context whose objects were all deleted again is empty and
// takes the share.
E2E_CASE(share_lists_into_a_context_with_objects_is_refused) {
    e2e::context a({.kind = e2e::kind::legacy30, .width = 8, .height = 8});
    E2E_REQUIRE(a.ok());
    const e2e::wgl_api &wgl = e2e::wgl();
    struct object_case {
        const char *what;
        GLuint (*make)(const e2e::gl_api &gl);
        GLboolean (*exists)(const e2e::gl_api &gl, GLuint name);
        void (*remove)(const e2e::gl_api &gl, GLuint name);
    };
    const object_case cases[] = {
        {"texture",
         [](const e2e::gl_api &gl) {
             const uint8_t texel[4] = {1, 2, 3, 4};
             return make_texture(gl, texel);
         },
         [](const e2e::gl_api &gl, GLuint n) { return gl.IsTexture(n); },
         [](const e2e::gl_api &gl, GLuint n) { gl.DeleteTextures(1, &n); }},
        {"buffer",
         [](const e2e::gl_api &gl) {
             GLuint n = 0;
             gl.GenBuffers(1, &n);
             gl.BindBuffer(GL_ARRAY_BUFFER, n);
             gl.BufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
             gl.BindBuffer(GL_ARRAY_BUFFER, 0);
             return n;
         },
         [](const e2e::gl_api &gl, GLuint n) { return gl.IsBuffer(n); },
         [](const e2e::gl_api &gl, GLuint n) { gl.DeleteBuffers(1, &n); }},
        {"display list",
         [](const e2e::gl_api &gl) {
             const GLuint n = gl.GenLists(1);
             gl.NewList(n, GL_COMPILE);
             gl.Color3f(1.0f, 0.0f, 0.0f);
             gl.EndList();
             return n;
         },
         [](const e2e::gl_api &gl, GLuint n) { return gl.IsList(n); },
         [](const e2e::gl_api &gl, GLuint n) { gl.DeleteLists(n, 1); }},
        {"shader", [](const e2e::gl_api &gl) { return gl.CreateShader(GL_VERTEX_SHADER); },
         [](const e2e::gl_api &gl, GLuint n) { return gl.IsShader(n); },
         [](const e2e::gl_api &gl, GLuint n) { gl.DeleteShader(n); }},
        {"renderbuffer",
         [](const e2e::gl_api &gl) {
             GLuint n = 0;
             gl.GenRenderbuffers(1, &n);
             gl.BindRenderbuffer(GL_RENDERBUFFER, n);
             gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 2, 2);
             gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
             return n;
         },
         [](const e2e::gl_api &gl, GLuint n) { return gl.IsRenderbuffer(n); },
         [](const e2e::gl_api &gl, GLuint n) { gl.DeleteRenderbuffers(1, &n); }},
    };
    for (const object_case &k : cases) {
        e2e::context b({.kind = e2e::kind::legacy30, .width = 8, .height = 8});
        E2E_REQUIRE(b.ok());
        const GLuint name = k.make(b.gl);
        E2E_CHECK(name != 0) << k.what;
        E2E_CHECK(!wgl.ShareLists(a.rc(), b.rc())) << k.what;
        E2E_CHECK(k.exists(b.gl, name) == GL_TRUE) << k.what;
        k.remove(b.gl, name);
        E2E_CHECK(wgl.ShareLists(a.rc(), b.rc())) << k.what << " deleted";
        E2E_CHECK_GL_ERROR(b, GL_NO_ERROR);
    }
}

// A share handle that names no context (one deleted before, one never given) makes
// wglCreateContextAttribsARB fail with ERROR_INVALID_OPERATION instead of giving an unshared
// context; wglShareLists with a deleted context on either side fails.
E2E_CASE(sharing_with_a_deleted_context_fails) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::wgl_api &wgl = e2e::wgl();
    E2E_REQUIRE(wgl.CreateContextAttribsARB != nullptr);
    const HGLRC gone = wgl.CreateContext(c.dc());
    E2E_REQUIRE(gone != nullptr);
    E2E_REQUIRE(wgl.DeleteContext(gone));
    const HGLRC never = reinterpret_cast<HGLRC>(uintptr_t{0x7fff0});
    for (HGLRC share : {gone, never}) {
        e2e::set_last_error(0);
        const HGLRC made = wgl.CreateContextAttribsARB(c.dc(), share, kAttribs30);
        E2E_CHECK(made == nullptr);
        E2E_CHECK_EQ(e2e::last_error(), kErrorInvalidOperation);
        if (made != nullptr) wgl.DeleteContext(made);
    }
    E2E_CHECK(!wgl.ShareLists(gone, c.rc()));
    E2E_CHECK(!wgl.ShareLists(c.rc(), gone));
    E2E_CHECK(wgl.GetCurrentContext() == c.rc());
}

// wglMakeCurrent on the device context of a window that was destroyed fails with
// ERROR_INVALID_HANDLE and leaves no context current, also when one was current before.
E2E_CASE(make_current_on_a_destroyed_window_fails) {
    e2e::context c({.kind = e2e::kind::legacy30, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::wgl_api &wgl = e2e::wgl();
    const int format = wgl.GetPixelFormat(c.dc());
    const HGLRC rc = wgl.CreateContext(c.dc());
    E2E_REQUIRE(rc != nullptr);
    e2e::run_thread([&] {
        HDC dead = nullptr;
        {
            e2e::window w(8, 8);
            E2E_REQUIRE(w.set_pixel_format(format));
            dead = w.hdc;
        }
        e2e::set_last_error(0);
        E2E_CHECK(!wgl.MakeCurrent(dead, rc));
        E2E_CHECK_EQ(e2e::last_error(), kErrorInvalidHandle);
        E2E_CHECK(wgl.GetCurrentContext() == nullptr);

        e2e::window live(8, 8);
        E2E_REQUIRE(live.set_pixel_format(format));
        HDC gone_too = nullptr;
        {
            e2e::window w(8, 8);
            E2E_REQUIRE(w.set_pixel_format(format));
            gone_too = w.hdc;
        }
        E2E_REQUIRE(wgl.MakeCurrent(live.hdc, rc));
        e2e::set_last_error(0);
        E2E_CHECK(!wgl.MakeCurrent(gone_too, rc));
        E2E_CHECK_EQ(e2e::last_error(), kErrorInvalidHandle);
        E2E_CHECK(wgl.GetCurrentContext() == nullptr);
    });
    E2E_CHECK(wgl.DeleteContext(rc));
    E2E_CHECK(wgl.GetCurrentContext() == c.rc());
}
