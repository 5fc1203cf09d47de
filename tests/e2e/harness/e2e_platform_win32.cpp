// The suite's platform on Windows: opengl32.dll from the program's own folder, real windows,
// and what they show read back with BitBlt.
#include <stdio.h>
#include <string.h>

#include "e2e_platform.h"
#include "os/os.h"

namespace e2e::platform {
namespace {

const char kClassName[] = "vorn_e2e_window";

HMODULE load_from_own_folder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    while (n > 0 && path[n - 1] != '\\' && path[n - 1] != '/') --n;
    path[n] = 0;
    strncat(path, "opengl32.dll", MAX_PATH - strlen(path) - 1);
    HMODULE lib = LoadLibraryA(path);
    if (lib == nullptr) printf("e2e: cannot load %s (error %lu)\n", path, GetLastError());
    return lib;
}

void register_class() {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
}

}  // namespace

HMODULE library() {
    static HMODULE lib = load_from_own_folder();
    return lib;
}

HWND create_window(int width, int height) {
    register_class();
    // A popup has no frame: its client area is the size asked for, with no minimum size.
    HWND hwnd = CreateWindowExA(0, kClassName, "vorn e2e", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    if (hwnd == nullptr) return nullptr;
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    pump_messages();
    return hwnd;
}

void destroy_window(HWND hwnd) {
    DestroyWindow(hwnd);
    pump_messages();
}

void resize_window(HWND hwnd, int width, int height) {
    SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    pump_messages();
}

void pump_messages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

std::vector<uint32_t> read_window(HWND hwnd, HDC hdc, int *width, int *height) {
    *width = *height = 0;
    RECT r{};
    if (!GetClientRect(hwnd, &r) || r.right <= 0 || r.bottom <= 0) return {};
    const int w = r.right, h = r.bottom;
    GdiFlush();
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // rows from the top
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HDC mem = CreateCompatibleDC(hdc);
    HBITMAP bitmap = CreateDIBSection(hdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<uint32_t> out;
    if (mem != nullptr && bitmap != nullptr) {
        HGDIOBJ old = SelectObject(mem, bitmap);
        if (BitBlt(mem, 0, 0, w, h, hdc, 0, 0, SRCCOPY)) {
            GdiFlush();
            const uint32_t *p = static_cast<const uint32_t *>(bits);
            out.assign(p, p + static_cast<size_t>(w) * h);
            for (uint32_t &v : out) v &= 0xFFFFFFu;
            *width = w;
            *height = h;
        }
        SelectObject(mem, old);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (mem != nullptr) DeleteDC(mem);
    return out;
}

void thread_started() {}
void thread_ending() {}
void sleep_ms(unsigned ms) { Sleep(ms); }

}  // namespace e2e::platform
