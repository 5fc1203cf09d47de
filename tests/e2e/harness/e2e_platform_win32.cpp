// The suite's platform on Windows: opengl32.dll from the program's own folder, real windows,
// and what they show read back with BitBlt.
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <vector>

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

// A window position moved so that the whole window lies on the screen where it fits: the
// parts of a window outside the screen are not kept, and read back black.
POINT on_screen(int x, int y, int width, int height) {
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    if (x + width > sw) x = sw > width ? sw - width : 0;
    if (y + height > sh) y = sh > height ? sh - height : 0;
    return POINT{x, y};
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

// Hiding or destroying a visible window makes Wine wait about two seconds for the X server
// without a window manager, so windows given up stay shown and are given again to later
// cases of the same size and pixel format; the process's end takes them down.
// A window belongs to the thread that made it and dies with it, so only the windows of the
// suite's own thread are kept; another thread's windows are destroyed when given up.
struct pooled_window {
    HWND hwnd;
    int width, height, pixel_format;
    bool in_use;
    DWORD thread;
};
std::vector<pooled_window> &pool() {
    static std::vector<pooled_window> windows;
    return windows;
}
std::mutex pool_mutex;

HWND create_window(int width, int height, int pixel_format) {
    register_class();
    std::lock_guard<std::mutex> guard(pool_mutex);
    pooled_window *reuse = nullptr;
    for (pooled_window &p : pool()) {
        if (p.in_use || p.thread != GetCurrentThreadId() || p.width != width || p.height != height) continue;
        if (p.pixel_format == pixel_format) {
            reuse = &p;
            break;
        }
        if (p.pixel_format == 0 && reuse == nullptr) reuse = &p;
    }
    if (reuse == nullptr) {
        // A popup has no frame: its client area is the size asked for, with no minimum size.
        // Windows are spread over the screen so that two live at once do not cover each other.
        const int n = static_cast<int>(pool().size());
        const POINT at = on_screen((n % 8) * 150, (n / 8 % 6) * 160, width, height);
        HWND hwnd = CreateWindowExA(0, kClassName, "vorn e2e", WS_POPUP | WS_VISIBLE, at.x, at.y, width, height, nullptr,
                                    nullptr, GetModuleHandleA(nullptr), nullptr);
        if (hwnd == nullptr) return nullptr;
        ShowWindow(hwnd, SW_SHOW);
        UpdateWindow(hwnd);
        pool().push_back({hwnd, width, height, 0, false, GetCurrentThreadId()});
        reuse = &pool().back();
    }
    if (reuse->pixel_format != pixel_format) {
        if (!set_pixel_format(reuse->hwnd, pixel_format)) return nullptr;
        reuse->pixel_format = pixel_format;
    }
    reuse->in_use = true;
    SetWindowPos(reuse->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    pump_messages();
    return reuse->hwnd;
}

void destroy_window(HWND hwnd) {
    static const DWORD suite_thread = GetCurrentThreadId();  // the first caller: the suite's
    std::lock_guard<std::mutex> guard(pool_mutex);
    for (auto it = pool().begin(); it != pool().end(); ++it) {
        pooled_window &p = *it;
        if (p.hwnd != hwnd) continue;
        if (p.thread != suite_thread) {
            DestroyWindow(hwnd);
            pool().erase(it);
            break;
        }
        RECT r{};
        GetClientRect(hwnd, &r);
        p.width = r.right;
        p.height = r.bottom;
        p.pixel_format = pixel_format_of(hwnd);
        p.in_use = false;
    }
    pump_messages();
}

void resize_window(HWND hwnd, int width, int height) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    const POINT at = on_screen(r.left, r.top, width, height);
    SetWindowPos(hwnd, nullptr, at.x, at.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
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

bool run_with_stack(unsigned long stack_bytes, void (*fn)(void *), void *arg) {
    struct call {
        void (*fn)(void *);
        void *arg;
    } c{fn, arg};
    auto entry = [](void *p) -> DWORD {
        call *k = static_cast<call *>(p);
        k->fn(k->arg);
        return 0;
    };
    HANDLE t = CreateThread(nullptr, stack_bytes, entry, &c, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!t) return false;
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    return true;
}

void sleep_ms(unsigned ms) { Sleep(ms); }

}  // namespace e2e::platform
