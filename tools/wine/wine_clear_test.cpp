// A Win32 program that loads opengl32.dll from its own folder, creates a window and a
// context, clears, swaps and checks the window's pixels with GetPixel. Exit code 0: the
// clear colour was seen in the window.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// Tests the path from a GL clear to visible window pixels: main loads the library, resolves its
// entry points with need, opens a window and sets up a context, then repeats clear, swap and
// read-back until the colour matches or the attempts run out. pump keeps the window's messages
// moving between those steps. Exit code 2 means the library, an export or the window was not
// available, 3 means no pixel format or context, and 1 means the colour never appeared.
typedef int(WINAPI *choose_fn)(HDC, const PIXELFORMATDESCRIPTOR *);
typedef BOOL(WINAPI *set_format_fn)(HDC, int, const PIXELFORMATDESCRIPTOR *);
typedef HGLRC(WINAPI *create_fn)(HDC);
typedef BOOL(WINAPI *make_current_fn)(HDC, HGLRC);
typedef BOOL(WINAPI *delete_fn)(HGLRC);
typedef BOOL(WINAPI *swap_fn)(HDC);
typedef void(WINAPI *clear_color_fn)(float, float, float, float);
typedef void(WINAPI *clear_fn)(unsigned);

// Reports a missing export but leaves the decision to main, which resolves every name before
// testing the pointers, so one run lists all that are missing.
template <typename F>
F need(HMODULE lib, const char *name) {
    F f = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(lib, name)));
    if (f == nullptr) std::printf("missing export %s\n", name);
    return f;
}

// Handles the messages already queued and returns when there are none; PeekMessageA does not wait
// as GetMessage would.
void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace

int main() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    while (n > 0 && path[n - 1] != '\\' && path[n - 1] != '/') --n;
    path[n] = 0;
    strncat(path, "opengl32.dll", MAX_PATH - strlen(path) - 1);
    HMODULE lib = LoadLibraryA(path);
    if (lib == nullptr) {
        std::printf("cannot load %s (error %lu)\n", path, GetLastError());
        return 2;
    }
    auto choose = need<choose_fn>(lib, "wglChoosePixelFormat");
    auto set_format = need<set_format_fn>(lib, "wglSetPixelFormat");
    auto create = need<create_fn>(lib, "wglCreateContext");
    auto make_current = need<make_current_fn>(lib, "wglMakeCurrent");
    auto remove = need<delete_fn>(lib, "wglDeleteContext");
    auto swap = need<swap_fn>(lib, "wglSwapBuffers");
    auto clear_color = need<clear_color_fn>(lib, "glClearColor");
    auto clear = need<clear_fn>(lib, "glClear");
    if (!choose || !set_format || !create || !make_current || !remove || !swap || !clear_color || !clear) return 2;

    WNDCLASSA wc{};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "vorn_wine_test";
    RegisterClassA(&wc);
    RECT r{0, 0, 64, 48};
    // Grows the rectangle by the frame and caption so that the client area, not the outer window,
    // is 64 by 48. The corner reads below rely on this: the last client pixel is 63,47.
    AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
    HWND hwnd = CreateWindowExA(0, "vorn_wine_test", "vorn", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    if (hwnd == nullptr) {
        std::printf("no window\n");
        return 2;
    }
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    pump();
    HDC hdc = GetDC(hwnd);
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(pfd);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 24;
    pfd.cStencilBits = 8;
    const int format = choose(hdc, &pfd);
    std::printf("pixel format %d\n", format);
    if (format == 0 || !set_format(hdc, format, &pfd)) return 3;
    HGLRC ctx = create(hdc);
    if (ctx == nullptr || !make_current(hdc, ctx)) {
        std::printf("no context\n");
        return 3;
    }
    bool seen = false;
    // Allows up to 20 attempts with a 50 ms pause after each miss, about a second in all, for the
    // window to show the frame.
    for (int attempt = 0; attempt < 20 && !seen; ++attempt) {
        clear_color(1.0f, 0.5f, 0.0f, 1.0f);
        clear(0x4000 /* colour buffer */);
        // A refused swap is only reported; the pixels still decide the result.
        if (!swap(hdc)) std::printf("swap refused\n");
        pump();
        // GDI may batch drawing calls, so they are flushed before the pixels are read.
        GdiFlush();
        const COLORREF corners[4] = {GetPixel(hdc, 0, 0), GetPixel(hdc, 63, 0), GetPixel(hdc, 0, 47), GetPixel(hdc, 63, 47)};
        seen = true;
        // The match is exact: 1.0 gives 255, 0.5 gives 127.5, which is expected as 128, and 0.0
        // gives 0. A failed GetPixel returns CLR_INVALID, whose green byte is 255, so it counts as
        // a miss.
        for (COLORREF c : corners) seen = seen && GetRValue(c) == 255 && GetGValue(c) == 128 && GetBValue(c) == 0;
        if (!seen) {
            // COLORREF keeps red in the low byte, so the expected colour would print as 0080ff.
            std::printf("attempt %d: pixel 0,0 = %06lx\n", attempt, static_cast<unsigned long>(corners[0]));
            Sleep(50);
        }
    }
    make_current(nullptr, nullptr);
    remove(ctx);
    ReleaseDC(hwnd, hdc);
    DestroyWindow(hwnd);
    std::printf(seen ? "clear colour seen in the window\n" : "clear colour NOT seen\n");
    return seen ? 0 : 1;
}
