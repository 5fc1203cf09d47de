// The window and library fixture of the window-system tests.
#include "wgl_fixture.h"

// Callers pass 0 for a single-buffered request, since the double-buffer flag comes only from the
// default argument.
PIXELFORMATDESCRIPTOR typical_request(DWORD extra_flags) {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(pfd);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | extra_flags;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 24;
    pfd.cStencilBits = 8;
    return pfd;
}

// For example, rgb(30, 255, 225) gives 0x1EFFE1.
uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

// A pixel_format of 0 leaves the window without one, for tests that set it themselves.
wgl_window::wgl_window(int width, int height, int pixel_format) {
    hwnd = os_test_create_window(width, height);
    hdc = GetDC(hwnd);
    if (pixel_format != 0) {
        EXPECT_TRUE(wglSetPixelFormat(hdc, pixel_format, nullptr));
    }
}

wgl_window::~wgl_window() { destroy(); }

void wgl_window::destroy() {
    if (hwnd != nullptr) DestroyWindow(hwnd);
    // Clearing the handle lets a test destroy the window early, as the destructor calls this
    // again.
    hwnd = nullptr;
}

os_test_surface wgl_window::surface() const {
    os_test_surface s;
    os_test_window_surface(hwnd, &s);
    return s;
}

bool wgl_window::all(uint32_t value) const {
    const os_test_surface s = surface();
    // Without this, a window with no pixels would match any colour.
    if (s.pixels.empty()) return false;
    for (uint32_t p : s.pixels)
        if (p != value) return false;
    return true;
}

void wgl_test::SetUp() { DllMain(nullptr, DLL_ATTACH, nullptr); }

void wgl_test::TearDown() {
    // Unbinds this thread's context while the library is still loaded.
    wglMakeCurrent(nullptr, nullptr);
    DllMain(nullptr, DLL_DETACH, nullptr);
}

int wgl_test::choose_typical() {
    const PIXELFORMATDESCRIPTOR pfd = typical_request();
    return wglChoosePixelFormat(nullptr, &pfd);
}
