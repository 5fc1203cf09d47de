// The library as a program sees it on the simulated window system: loaded once per test,
// windows with pixel formats, contexts through WGL on Rastello, read-back of presented pixels.
#pragma once
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "gl/vorn_gl.h"
#include "os/os.h"
#include "os/os_testing.h"
#include "wgl/stw_ext.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved);
extern "C" {
void GLAPIENTRY glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void GLAPIENTRY glClear(GLbitfield mask);
void GLAPIENTRY glFlush(void);
const GLubyte *GLAPIENTRY glGetString(GLenum name);
GLenum GLAPIENTRY glGetError(void);
void GLAPIENTRY glReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void *data);
void GLAPIENTRY glGetIntegerv(GLenum name, GLint *values);
}

constexpr int DLL_ATTACH = 1, DLL_DETACH = 0, DLL_THREAD_ON = 2, DLL_THREAD_OFF = 3;

// The descriptor a typical program asks for: 24 colour, 24 depth, 8 stencil, double-buffered.
PIXELFORMATDESCRIPTOR typical_request(DWORD extra_flags = PFD_DOUBLEBUFFER);

// 0x00RRGGBB as a window surface holds it.
uint32_t rgb(uint8_t r, uint8_t g, uint8_t b);

struct wgl_window {
    HWND hwnd = nullptr;
    HDC hdc = nullptr;
    wgl_window(int width, int height, int pixel_format);
    ~wgl_window();
    void destroy();
    os_test_surface surface() const;
    // True when every presented pixel has the value.
    bool all(uint32_t value) const;
};

// Loads the library for the test and unloads it afterwards (contexts deleted first).
class wgl_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    int choose_typical();
};
