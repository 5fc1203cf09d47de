// Pbuffers: a hidden popup window with its own window buffer.
#include "util/scoped_lock.h"
#include "wgl/stw_device.h"
#include "wgl/stw_ext.h"
#include "wgl/stw_framebuffer.h"

namespace {

os_static_lock class_lock = OS_STATIC_LOCK_INIT;
bool class_registered = false;

LRESULT CALLBACK stw_pbuffer_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_GETMINMAXINFO && lparam != 0) {
        // Pbuffer windows may be larger than the screen.
        MINMAXINFO *mmi = reinterpret_cast<MINMAXINFO *>(lparam);
        mmi->ptMaxSize.x = mmi->ptMaxSize.y = 60000;
        mmi->ptMaxTrackSize.x = mmi->ptMaxTrackSize.y = 60000;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

bool register_class() {
    util_scoped_lock guard(&class_lock);
    if (class_registered) return true;
    WNDCLASSA wc{};
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = stw_pbuffer_window_proc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = "wglpbuffer";
    class_registered = RegisterClassA(&wc) != 0;
    return class_registered;
}

// The live pbuffer whose handle this is, locked; null (with the error set) otherwise.
stw_window_buffer *lookup(HPBUFFERARB pbuffer) {
    stw_window_buffer *fb = nullptr;
    if (pbuffer != nullptr && stw_globals != nullptr) {
        util_scoped_lock guard(&stw_globals->framebuffer_lock);
        for (stw_window_buffer *p = stw_globals->framebuffers; p != nullptr; p = p->next) {
            if (p == reinterpret_cast<stw_window_buffer *>(pbuffer) && p->pbuffer) {
                stw_window_buffer_lock(p);
                fb = p;
                break;
            }
        }
    }
    if (fb == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return fb;
}

HWND window_of(HPBUFFERARB pbuffer) {
    stw_window_buffer *fb = lookup(pbuffer);
    if (fb == nullptr) return nullptr;
    HWND hwnd = fb->hwnd;
    stw_window_buffer_unlock(fb);
    return hwnd;
}

}  // namespace

extern "C" HPBUFFERARB WINAPI wglCreatePbufferARB(HDC, int pixel_format, int width, int height, const int *attribs) {
    if (stw_globals == nullptr) return nullptr;
    if (pixel_format < 1 || static_cast<uint32_t>(pixel_format) > stw_pixel_format_total_count()) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    if (width <= 0 || height <= 0) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    bool largest = false;
    for (const int *a = attribs; a != nullptr && a[0] != 0; a += 2) {
        if (a[0] != WGL_PBUFFER_LARGEST_ARB) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        largest = a[1] != 0;
    }
    const int max = stw_globals->max_2d_size;
    if (width > max || height > max) {
        if (!largest) {
            SetLastError(ERROR_NO_SYSTEM_RESOURCES);
            return nullptr;
        }
        width = width > max ? max : width;
        height = height > max ? max : height;
    }
    if (!register_class()) return nullptr;
    const DWORD style = WS_POPUPWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, style, FALSE, 0);
    HWND hwnd = CreateWindowExA(0, "wglpbuffer", nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    if (hwnd == nullptr) return nullptr;
    HDC hdc = GetDC(hwnd);
    if (hdc == nullptr) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    stw_window_buffer *fb = stw_window_buffer_create(hdc, pixel_format);
    if (fb == nullptr) {
        // No hidden window outlives a failed creation.
        ReleaseDC(hwnd, hdc);
        DestroyWindow(hwnd);
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        return nullptr;
    }
    fb->pbuffer = true;
    const int gdi_format = fb->gdi_pixel_format;
    stw_window_buffer_unlock(fb);
    PIXELFORMATDESCRIPTOR pfd{};
    SetPixelFormat(hdc, gdi_format, &pfd);
    return reinterpret_cast<HPBUFFERARB>(fb);
}

extern "C" HDC WINAPI wglGetPbufferDCARB(HPBUFFERARB pbuffer) {
    HWND hwnd = window_of(pbuffer);
    return hwnd != nullptr ? GetDC(hwnd) : nullptr;
}

extern "C" int WINAPI wglReleasePbufferDCARB(HPBUFFERARB pbuffer, HDC hdc) {
    HWND hwnd = window_of(pbuffer);
    return hwnd != nullptr ? ReleaseDC(hwnd, hdc) : 0;
}

extern "C" BOOL WINAPI wglDestroyPbufferARB(HPBUFFERARB pbuffer) {
    HWND hwnd = window_of(pbuffer);
    return hwnd != nullptr ? DestroyWindow(hwnd) : FALSE;
}

extern "C" BOOL WINAPI wglQueryPbufferARB(HPBUFFERARB pbuffer, int attribute, int *value) {
    stw_window_buffer *fb = lookup(pbuffer);
    if (fb == nullptr) return FALSE;
    BOOL ok = TRUE;
    switch (attribute) {
    case WGL_PBUFFER_WIDTH_ARB: *value = fb->width; break;
    case WGL_PBUFFER_HEIGHT_ARB: *value = fb->height; break;
    case WGL_PBUFFER_LOST_ARB: *value = 0; break;
    default: SetLastError(ERROR_INVALID_DATA); ok = FALSE; break;
    }
    stw_window_buffer_unlock(fb);
    return ok;
}
