// Contexts through WGL on Rastello: clear and swap into a window, resizes, single-buffered
// swaps, pixel-format mismatches, make-current rules, deletion and procedure lookup.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "wgl/stw_device.h"
#include "wgl/stw_framebuffer.h"
#include "wgl_fixture.h"

namespace {

using WglContext = wgl_test;

void clear_to(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

TEST_F(WglContext, ClearAndSwapFillTheWindow) {
    const int format = choose_typical();
    ASSERT_EQ(format, 21);
    wgl_window w(32, 16, format);
    HGLRC ctx = wglCreateContext(w.hdc);
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(wglMakeCurrent(w.hdc, ctx));
    EXPECT_EQ(wglGetCurrentContext(), ctx);
    EXPECT_EQ(wglGetCurrentDC(), w.hdc);
    clear_to(1.0f, 0.5f, 0.0f);
    ASSERT_TRUE(wglSwapBuffers(w.hdc));
    EXPECT_TRUE(w.all(rgb(255, 128, 0)));
    EXPECT_EQ(w.surface().width, 32);
    // The next frame goes to the other buffer and shows as well.
    clear_to(0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(wglSwapBuffers(w.hdc));
    EXPECT_TRUE(w.all(rgb(0, 0, 255)));
    EXPECT_EQ(w.surface().presents, 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_TRUE(wglDeleteContext(ctx));
}

TEST_F(WglContext, ResizeReachesTheFramebufferAtTheNextSwap) {
    wgl_window w(16, 16, choose_typical());
    HGLRC ctx = wglCreateContext(w.hdc);
    ASSERT_TRUE(wglMakeCurrent(w.hdc, ctx));
    clear_to(1, 0, 0);
    wglSwapBuffers(w.hdc);
    ASSERT_TRUE(os_test_resize_window(w.hwnd, 40, 24));
    clear_to(0, 1, 0);  // still the old size: the resize reaches the textures after this swap
    wglSwapBuffers(w.hdc);
    clear_to(0, 1, 0);
    wglSwapBuffers(w.hdc);
    EXPECT_TRUE(w.all(rgb(0, 255, 0)));
    EXPECT_EQ(w.surface().width, 40);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // A minimised window keeps its last size, and swaps still succeed.
    os_test_minimize_window(w.hwnd, true);
    EXPECT_TRUE(wglSwapBuffers(w.hdc));
    stw_window_buffer *fb = stw_window_buffer_from_hdc(w.hdc);
    ASSERT_NE(fb, nullptr);
    EXPECT_TRUE(fb->minimized);
    EXPECT_EQ(fb->width, 40);
    stw_window_buffer_unlock(fb);
    os_test_minimize_window(w.hwnd, false);
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(ctx);
}

TEST_F(WglContext, SingleBufferedSwapShowsNothingAndSucceeds) {
    PIXELFORMATDESCRIPTOR pfd = typical_request(0);
    wgl_window w(8, 8, wglChoosePixelFormat(nullptr, &pfd));
    HGLRC ctx = wglCreateContext(w.hdc);
    ASSERT_TRUE(wglMakeCurrent(w.hdc, ctx));
    clear_to(1, 1, 1);
    EXPECT_TRUE(wglSwapBuffers(w.hdc));
    EXPECT_EQ(w.surface().presents, 0);
    // glFlush shows the front buffer that single-buffered drawing goes to.
    glFlush();
    EXPECT_TRUE(w.all(rgb(255, 255, 255)));
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(ctx);
}

TEST_F(WglContext, SwapRulesWithoutBufferOrFrameOrGdi) {
    wgl_window none(8, 8, 0);
    EXPECT_FALSE(wglSwapBuffers(none.hdc));  // no pixel format set through this library
    wgl_window w(8, 8, choose_typical());
    EXPECT_TRUE(wglSwapBuffers(w.hdc));  // nothing drawn yet: two empty textures exchange
    EXPECT_EQ(w.surface().presents, 0);
    EXPECT_FALSE(wglSwapLayerBuffers(w.hdc, 2));
    HGLRC ctx = wglCreateContext(w.hdc);
    ASSERT_TRUE(wglMakeCurrent(w.hdc, ctx));
    clear_to(0, 0, 0);
    os_test_set_stretch_fails(true);
    EXPECT_FALSE(wglSwapBuffers(w.hdc));  // GDI refused the frame
    os_test_set_stretch_fails(false);
    clear_to(1, 0, 1);
    EXPECT_TRUE(wglSwapLayerBuffers(w.hdc, 1));
    EXPECT_TRUE(w.all(rgb(255, 0, 255)));
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(ctx);
}

TEST_F(WglContext, MakeCurrentOnAnotherPixelFormatFailsWithError2000) {
    wgl_window a(8, 8, 21), b(8, 8, 9);
    HGLRC ctx = wglCreateContext(a.hdc);
    ASSERT_TRUE(wglMakeCurrent(a.hdc, ctx));
    SetLastError(0);
    EXPECT_FALSE(wglMakeCurrent(b.hdc, ctx));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PIXEL_FORMAT));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);  // a failed bind leaves nothing current
    EXPECT_FALSE(wglMakeCurrent(a.hdc, reinterpret_cast<HGLRC>(99)));
    EXPECT_TRUE(wglDeleteContext(ctx));
    EXPECT_FALSE(wglDeleteContext(ctx));
}

TEST_F(WglContext, WindowWithAGdiFormatGetsItsBufferAtMakeCurrent) {
    HWND hwnd = os_test_create_window(8, 8);
    HDC hdc = GetDC(hwnd);
    ASSERT_TRUE(SetPixelFormat(hdc, 21, nullptr));  // GDI only, not through this library
    HGLRC ctx = wglCreateContext(hdc);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(wglGetPixelFormat(hdc), 0);
    ASSERT_TRUE(wglMakeCurrent(hdc, ctx));
    EXPECT_EQ(wglGetPixelFormat(hdc), 21);
    // Destroying the window while current keeps the buffer until the context lets go.
    DestroyWindow(hwnd);
    EXPECT_NE(stw_globals->framebuffers, nullptr);
    wglMakeCurrent(nullptr, nullptr);
    EXPECT_EQ(stw_globals->framebuffers, nullptr);
    wglDeleteContext(ctx);
}

TEST_F(WglContext, DeletingTheCurrentContextUnbindsIt) {
    wgl_window w(8, 8, choose_typical());
    HGLRC mine = wglCreateContext(w.hdc);
    ASSERT_TRUE(wglMakeCurrent(w.hdc, mine));
    EXPECT_TRUE(wglDeleteContext(mine));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_FALSE(wglDeleteContext(mine));
    EXPECT_FALSE(wglCopyContext(mine, mine, 0));
}

TEST_F(WglContext, LayerPlanesAndDriverFamily) {
    wgl_window w(8, 8, choose_typical());
    EXPECT_EQ(wglCreateLayerContext(w.hdc, 1), nullptr);
    const ULONG_PTR handle = DrvCreateContext(w.hdc);
    ASSERT_NE(handle, 0u);
    const void *table = DrvSetContext(w.hdc, handle, nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(*static_cast<const uint32_t *>(table), 336u);
    EXPECT_FALSE(DrvReleaseContext(handle + 1));
    EXPECT_TRUE(DrvReleaseContext(handle));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_TRUE(DrvDeleteContext(handle));
}

TEST_F(WglContext, ProcedureLookup) {
    EXPECT_EQ(wglGetProcAddress("wglGetExtensionsStringARB"), reinterpret_cast<PROC>(&wglGetExtensionsStringARB));
    EXPECT_EQ(wglGetProcAddress("WGLGetExtensionsStringARB"), nullptr);
    EXPECT_EQ(wglGetProcAddress("glClear"), reinterpret_cast<PROC>(&glClear));
    EXPECT_EQ(wglGetProcAddress("wglNoSuchFunction"), nullptr);
    PROC stub = wglGetProcAddress("glVertex2hNV");
    ASSERT_NE(stub, nullptr);
    os_test_clear_debug_output();
    reinterpret_cast<void(GLAPIENTRY *)(GLhalfNV, GLhalfNV)>(stub)(1, 2);
    EXPECT_NE(os_test_debug_output().find("Application calling unsupported glVertex2hNV function"), std::string::npos)
        << os_test_debug_output();
    auto unmap = reinterpret_cast<GLboolean(GLAPIENTRY *)(GLuint)>(wglGetProcAddress("glUnmapNamedBufferEXT"));
    ASSERT_NE(unmap, nullptr);
    EXPECT_EQ(unmap(1), GL_FALSE);
}

}  // namespace

namespace {

// With TARSINE_HUD set, a context carries the overlay and each swap draws its pane into the
// back buffer before the exchange: the window shows more than the clear colour.
TEST_F(WglContext, HeadsUpDisplayIsDrawnAtEachSwap) {
    wgl_window w(256, 128, choose_typical());
    setenv("TARSINE_HUD", "fps", 1);
    HGLRC ctx = wglCreateContext(w.hdc);
    unsetenv("TARSINE_HUD");
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(wglMakeCurrent(w.hdc, ctx));
    for (int frame = 0; frame < 2; ++frame) {
        clear_to(0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(wglSwapBuffers(w.hdc));
        EXPECT_FALSE(w.all(rgb(0, 0, 0))) << "frame " << frame;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(ctx));

    // Without it there is no overlay: the clear colour alone.
    HGLRC plain = wglCreateContext(w.hdc);
    ASSERT_TRUE(wglMakeCurrent(w.hdc, plain));
    clear_to(0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(wglSwapBuffers(w.hdc));
    EXPECT_TRUE(w.all(rgb(0, 0, 0)));
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(plain));
}

}  // namespace
