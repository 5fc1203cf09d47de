// The host's simulated window system: classes, windows, device contexts, per-thread hooks,
// pixel formats, StretchDIBits into per-window surfaces, and thread snapshots.
//
// All records sit behind one lock, which is never held while a hook or window procedure
// runs: those call back into the window-system layer, which takes its own locks and asks
// for window rectangles from other threads.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "os/os.h"
#include "os/os_testing.h"

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

struct host_class {
    WNDPROC proc;
};

struct host_window {
    uintptr_t id;
    WNDPROC proc;
    DWORD owner;
    DWORD style;
    int x, y;                 // screen position of the window rectangle
    int width, height;        // client size while not minimised
    RECT frame;               // AdjustWindowRectEx of a 0-size client: left/top negative
    bool minimized;
    int pixel_format;
    std::vector<uint32_t> surface;  // width x height while not minimised
    int presents;
};

struct host_hook {
    uintptr_t id;
    DWORD thread;
    HOOKPROC proc;
};

struct host_snapshot {
    std::vector<DWORD> threads;
    size_t next;
};

std::recursive_mutex ws_mutex;
std::map<std::string, host_class> classes;
std::map<uintptr_t, host_window> windows;
std::vector<host_hook> hooks;  // newest first within each thread
std::map<uintptr_t, host_snapshot> snapshots;
uintptr_t next_id = 0x10000;
bool stretch_fails = false;
bool hooks_fail = false;

// Window handles are multiples of 4 from next_id; a window's DC is its handle + 2.
HWND to_hwnd(uintptr_t id) { return reinterpret_cast<HWND>(id); }
uintptr_t from_hwnd(HWND h) { return reinterpret_cast<uintptr_t>(h); }

host_window *find_window(HWND hwnd) {
    auto it = windows.find(from_hwnd(hwnd));
    return it == windows.end() ? nullptr : &it->second;
}

host_window *find_dc(HDC hdc) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(hdc);
    if ((v & 3) != 2) return nullptr;
    auto it = windows.find(v - 2);
    return it == windows.end() ? nullptr : &it->second;
}

void frame_of(DWORD style, RECT *r) {
    int border = 0;
    if (style & WS_THICKFRAME) border = 8;
    else if (style & WS_BORDER) border = 1;
    const int caption = (style & WS_CAPTION) == WS_CAPTION ? 23 : 0;
    r->left -= border;
    r->right += border;
    r->top -= border + caption;
    r->bottom += border;
}

void resize_surface(host_window *w) {
    const size_t n = w->minimized ? 0 : static_cast<size_t>(w->width) * static_cast<size_t>(w->height);
    w->surface.assign(n, 0);
}

// The first hook of a thread's chain after `after` (0: the first of the chain); 0 when none.
const host_hook *next_hook(DWORD thread, uintptr_t after) {
    bool passed = after == 0;
    for (const host_hook &h : hooks) {
        if (h.thread != thread) continue;
        if (passed) return &h;
        if (h.id == after) passed = true;
    }
    return nullptr;
}

// Sends a message: through the owner thread's hook chain, then to the window procedure.
LRESULT send_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    HOOKPROC first = nullptr;
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(ws_mutex);
        host_window *w = find_window(hwnd);
        if (w == nullptr) return 0;
        proc = w->proc;
        if (const host_hook *h = next_hook(w->owner, 0)) first = h->proc;
    }
    if (first != nullptr) {
        CWPSTRUCT cwp{lparam, wparam, message, hwnd};
        first(HC_ACTION, 0, reinterpret_cast<LPARAM>(&cwp));
    }
    return proc != nullptr ? proc(hwnd, message, wparam, lparam) : 0;
}

void send_position_changed(HWND hwnd, UINT flags) {
    WINDOWPOS pos{};
    {
        std::lock_guard<std::recursive_mutex> guard(ws_mutex);
        host_window *w = find_window(hwnd);
        if (w == nullptr) return;
        pos.hwnd = hwnd;
        pos.x = w->x;
        pos.y = w->y;
        pos.cx = w->width + (w->frame.right - w->frame.left);
        pos.cy = w->height + (w->frame.bottom - w->frame.top);
        pos.flags = flags;
    }
    send_message(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

LRESULT CALLBACK test_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

}  // namespace

extern "C" {

ATOM RegisterClassA(const WNDCLASSA *wc) {
    if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    if (classes.count(wc->lpszClassName) != 0) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    classes[wc->lpszClassName] = host_class{wc->lpfnWndProc};
    return static_cast<ATOM>(0xC000 + classes.size());
}

BOOL UnregisterClassA(LPCSTR name, HINSTANCE) {
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    return name != nullptr && classes.erase(name) != 0;
}

HWND CreateWindowExA(DWORD, LPCSTR class_name, LPCSTR, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE, LPVOID) {
    HWND hwnd;
    {
        std::lock_guard<std::recursive_mutex> guard(ws_mutex);
        auto cls = class_name != nullptr ? classes.find(class_name) : classes.end();
        if (cls == classes.end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        host_window w{};
        w.id = next_id;
        next_id += 4;
        w.proc = cls->second.proc;
        w.owner = GetCurrentThreadId();
        w.style = style;
        w.x = x == CW_USEDEFAULT ? 0 : x;
        w.y = y == CW_USEDEFAULT ? 0 : y;
        frame_of(style, &w.frame);
        const int fw = w.frame.right - w.frame.left, fh = w.frame.bottom - w.frame.top;
        w.width = std::max(0, (width == CW_USEDEFAULT ? 640 + fw : width) - fw);
        w.height = std::max(0, (height == CW_USEDEFAULT ? 480 + fh : height) - fh);
        hwnd = to_hwnd(w.id);
        windows[w.id] = std::move(w);
    }
    // As on Windows, the window's size is limited to the tracking size its procedure allows.
    MINMAXINFO mmi{};
    mmi.ptMaxSize = {kScreenWidth, kScreenHeight};
    mmi.ptMaxTrackSize = {kScreenWidth + 16, kScreenHeight + 16};
    send_message(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    if (host_window *w = find_window(hwnd)) {
        const int fw = w->frame.right - w->frame.left, fh = w->frame.bottom - w->frame.top;
        w->width = std::min(w->width, std::max(0, static_cast<int>(mmi.ptMaxTrackSize.x) - fw));
        w->height = std::min(w->height, std::max(0, static_cast<int>(mmi.ptMaxTrackSize.y) - fh));
        resize_surface(w);
    }
    return hwnd;
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD) {
    if (rect == nullptr) return FALSE;
    frame_of(style, rect);
    return TRUE;
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }

BOOL DestroyWindow(HWND hwnd) {
    {
        std::lock_guard<std::recursive_mutex> guard(ws_mutex);
        if (find_window(hwnd) == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
    }
    send_message(hwnd, WM_DESTROY, 0, 0);
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    windows.erase(from_hwnd(hwnd));
    return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) { return reinterpret_cast<HCURSOR>(const_cast<char *>(name)); }
HICON LoadIconA(HINSTANCE, LPCSTR name) { return reinterpret_cast<HICON>(const_cast<char *>(name)); }

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    host_window *w = find_window(hwnd);
    if (w == nullptr || rect == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = RECT{0, 0, w->minimized ? 0 : w->width, w->minimized ? 0 : w->height};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    host_window *w = find_window(hwnd);
    if (w == nullptr || rect == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const int fw = w->frame.right - w->frame.left, fh = w->frame.bottom - w->frame.top;
    *rect = RECT{w->x, w->y, w->x + w->width + fw, w->y + w->height + fh};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    host_window *w = find_window(hwnd);
    if (w == nullptr || point == nullptr) return FALSE;
    point->x += w->x - w->frame.left;
    point->y += w->y - w->frame.top;
    return TRUE;
}

HHOOK SetWindowsHookExA(int kind, HOOKPROC proc, HINSTANCE, DWORD thread_id) {
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    if (kind != WH_CALLWNDPROC || proc == nullptr || thread_id == 0 || hooks_fail) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    host_hook h{next_id, thread_id, proc};
    next_id += 4;
    hooks.insert(hooks.begin(), h);
    return reinterpret_cast<HHOOK>(h.id);
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam) {
    HOOKPROC next = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(ws_mutex);
        const uintptr_t id = reinterpret_cast<uintptr_t>(hook);
        for (const host_hook &h : hooks) {
            if (h.id != id) continue;
            if (const host_hook *n = next_hook(h.thread, id)) next = n->proc;
            break;
        }
    }
    return next != nullptr ? next(code, wparam, lparam) : 0;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    const uintptr_t id = reinterpret_cast<uintptr_t>(hook);
    auto it = std::find_if(hooks.begin(), hooks.end(), [id](const host_hook &h) { return h.id == id; });
    if (it == hooks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    hooks.erase(it);
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    host_window *w = find_window(hwnd);
    return w != nullptr ? reinterpret_cast<HDC>(w->id + 2) : nullptr;
}

int ReleaseDC(HWND hwnd, HDC hdc) {
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    host_window *w = find_dc(hdc);
    return w != nullptr && to_hwnd(w->id) == hwnd ? 1 : 0;
}

HWND WindowFromDC(HDC hdc) {
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    host_window *w = find_dc(hdc);
    return w != nullptr ? to_hwnd(w->id) : nullptr;
}

int GetPixelFormat(HDC hdc) {
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    host_window *w = find_dc(hdc);
    return w != nullptr ? w->pixel_format : 0;
}

BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR *) {
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    host_window *w = find_dc(hdc);
    if (w == nullptr || format <= 0) {
        SetLastError(w == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    if (w->pixel_format != 0) return w->pixel_format == format;  // a window's format is set once
    w->pixel_format = format;
    return TRUE;
}

int StretchDIBits(HDC hdc, int x_dest, int y_dest, int dest_width, int dest_height, int x_src,
                  int y_src, int src_width, int src_height, const void *bits, const BITMAPINFO *info,
                  UINT usage, DWORD rop) {
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    host_window *w = find_dc(hdc);
    if (w == nullptr || bits == nullptr || info == nullptr || stretch_fails || usage != DIB_RGB_COLORS ||
        rop != SRCCOPY || info->bmiHeader.biBitCount != 32 || info->bmiHeader.biCompression != BI_RGB ||
        info->bmiHeader.biWidth <= 0 || info->bmiHeader.biHeight == 0 || dest_width <= 0 ||
        dest_height <= 0 || src_width <= 0 || src_height <= 0)
        return 0;
    const int64_t img_w = info->bmiHeader.biWidth;
    const bool top_down = info->bmiHeader.biHeight < 0;
    const int64_t img_h = top_down ? -static_cast<int64_t>(info->bmiHeader.biHeight) : info->bmiHeader.biHeight;
    const uint32_t *src = static_cast<const uint32_t *>(bits);
    ++w->presents;
    if (w->minimized) return dest_height;
    for (int dy = 0; dy < dest_height; ++dy) {
        const int64_t ty = static_cast<int64_t>(y_dest) + dy;
        if (ty < 0 || ty >= w->height) continue;
        const int64_t sy = y_src + static_cast<int64_t>(dy) * src_height / dest_height;
        if (sy < 0 || sy >= img_h) continue;
        const int64_t row = top_down ? sy : img_h - 1 - sy;
        for (int dx = 0; dx < dest_width; ++dx) {
            const int64_t tx = static_cast<int64_t>(x_dest) + dx;
            if (tx < 0 || tx >= w->width) continue;
            const int64_t sx = x_src + static_cast<int64_t>(dx) * src_width / dest_width;
            if (sx < 0 || sx >= img_w) continue;
            w->surface[static_cast<size_t>(ty * w->width + tx)] = src[row * img_w + sx] & 0xFFFFFFu;
        }
    }
    return dest_height;
}

DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
    if ((flags & TH32CS_SNAPTHREAD) == 0) return INVALID_HANDLE_VALUE;
    host_snapshot snap{};
    if (DIR *dir = opendir("/proc/self/task")) {
        while (dirent *e = readdir(dir))
            if (e->d_name[0] != '.') snap.threads.push_back(static_cast<DWORD>(std::strtoul(e->d_name, nullptr, 10)));
        closedir(dir);
    }
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    const uintptr_t id = next_id;
    next_id += 4;
    snapshots[id] = std::move(snap);
    return reinterpret_cast<HANDLE>(id);
}

namespace {
BOOL snapshot_entry(HANDLE snapshot, THREADENTRY32 *entry, bool first) {
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    auto it = snapshots.find(reinterpret_cast<uintptr_t>(snapshot));
    if (it == snapshots.end() || entry == nullptr || entry->dwSize < sizeof(DWORD)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (first) it->second.next = 0;
    if (it->second.next >= it->second.threads.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    THREADENTRY32 e{};
    e.dwSize = static_cast<DWORD>(std::min<size_t>(entry->dwSize, sizeof(THREADENTRY32)));
    e.th32ThreadID = it->second.threads[it->second.next++];
    e.th32OwnerProcessID = GetCurrentProcessId();
    std::memcpy(entry, &e, e.dwSize);
    return TRUE;
}
}  // namespace

BOOL Thread32First(HANDLE snapshot, THREADENTRY32 *entry) { return snapshot_entry(snapshot, entry, true); }
BOOL Thread32Next(HANDLE snapshot, THREADENTRY32 *entry) { return snapshot_entry(snapshot, entry, false); }

BOOL CloseHandle(HANDLE handle) {
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    return snapshots.erase(reinterpret_cast<uintptr_t>(handle)) != 0;
}

}  // extern "C"

HWND os_test_create_window(int width, int height) {
    {
        std::lock_guard<std::recursive_mutex> guard(ws_mutex);
        if (classes.count("vorn_test") == 0) classes["vorn_test"] = host_class{test_window_proc};
    }
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
    return CreateWindowExA(0, "vorn_test", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                           r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
}

bool os_test_resize_window(HWND hwnd, int width, int height) {
    {
        std::lock_guard<std::recursive_mutex> guard(ws_mutex);
        host_window *w = find_window(hwnd);
        if (w == nullptr || width < 0 || height < 0) return false;
        w->width = width;
        w->height = height;
        resize_surface(w);
    }
    send_position_changed(hwnd, SWP_NOMOVE | SWP_NOZORDER);
    return true;
}

bool os_test_move_window(HWND hwnd, int x, int y) {
    {
        std::lock_guard<std::recursive_mutex> guard(ws_mutex);
        host_window *w = find_window(hwnd);
        if (w == nullptr) return false;
        w->x = x;
        w->y = y;
    }
    send_position_changed(hwnd, SWP_NOSIZE | SWP_NOZORDER);
    return true;
}

bool os_test_minimize_window(HWND hwnd, bool minimized) {
    {
        std::lock_guard<std::recursive_mutex> guard(ws_mutex);
        host_window *w = find_window(hwnd);
        if (w == nullptr) return false;
        w->minimized = minimized;
        resize_surface(w);
    }
    send_position_changed(hwnd, SWP_NOZORDER | (minimized ? 0u : static_cast<UINT>(SWP_SHOWWINDOW)));
    return true;
}

bool os_test_window_exists(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    return find_window(hwnd) != nullptr;
}

bool os_test_window_surface(HWND hwnd, os_test_surface *out) {
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    host_window *w = find_window(hwnd);
    if (w == nullptr || out == nullptr) return false;
    out->width = w->minimized ? 0 : w->width;
    out->height = w->minimized ? 0 : w->height;
    out->pixels = w->surface;
    out->presents = w->presents;
    return true;
}

int os_test_hook_count() {
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    return static_cast<int>(hooks.size());
}

void os_test_set_stretch_fails(bool fails) {
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    stretch_fails = fails;
}

void os_test_set_hooks_fail(bool fails) {
    std::lock_guard<std::recursive_mutex> guard(ws_mutex);
    hooks_fail = fails;
}
