// The exported WGL and driver functions for contexts, and the ones that are not offered.
#include "dispatch/stubs.h"
#include "util/scoped_lock.h"
#include "wgl/stw_context.h"
#include "wgl/stw_device.h"
#include "wgl/stw_ext.h"

std::atomic<stw_create_context_fn> stw_recorded_create_context{nullptr};
std::atomic<stw_delete_context_fn> stw_recorded_delete_context{nullptr};

bool stw_recorded_pair_is_own(stw_create_context_fn create) { return create == wglCreateContext; }

namespace {

HGLRC to_hglrc(uint32_t handle) { return reinterpret_cast<HGLRC>(static_cast<uintptr_t>(handle)); }
uint32_t from_hglrc(HGLRC ctx) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(ctx);
    return v > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(v);
}

void record_own_pair() {
    stw_recorded_create_context.store(wglCreateContext, std::memory_order_release);
    stw_recorded_delete_context.store(wglDeleteContext, std::memory_order_release);
}

BOOL copy_context_refused() {
    if (stw_globals != nullptr) util_scoped_lock guard(&stw_globals->context_lock);
    return FALSE;
}

}  // namespace

extern "C" {

// ---- driver family ----
OS_EXPORT ULONG_PTR WINAPI DrvCreateContext(HDC hdc) {
    return stw_context_create(hdc, 0, 0, 1, 0, 0, STW_PROFILE_COMPATIBILITY, 0);
}
OS_EXPORT ULONG_PTR WINAPI DrvCreateLayerContext(HDC hdc, INT layer) {
    return stw_context_create(hdc, layer, 0, 1, 0, 0, STW_PROFILE_COMPATIBILITY, 0);
}
OS_EXPORT BOOL WINAPI DrvDeleteContext(ULONG_PTR handle) {
    return handle > 0xFFFFFFFFu ? FALSE : stw_delete_context(static_cast<uint32_t>(handle));
}
OS_EXPORT BOOL WINAPI DrvReleaseContext(ULONG_PTR handle) {
    return handle > 0xFFFFFFFFu ? FALSE : stw_release_context(static_cast<uint32_t>(handle));
}
OS_EXPORT const void *WINAPI DrvSetContext(HDC hdc, ULONG_PTR handle, void *) {
    if (handle > 0xFFFFFFFFu) return nullptr;
    return stw_bind_context(hdc, static_cast<uint32_t>(handle)) ? &icd_proc_table : nullptr;
}
OS_EXPORT BOOL WINAPI DrvShareLists(ULONG_PTR first, ULONG_PTR second) {
    if (first > 0xFFFFFFFFu || second > 0xFFFFFFFFu) return FALSE;
    return stw_share_lists(static_cast<uint32_t>(first), static_cast<uint32_t>(second));
}
OS_EXPORT BOOL WINAPI DrvCopyContext(ULONG_PTR, ULONG_PTR, UINT) { return copy_context_refused(); }
OS_EXPORT BOOL WINAPI DrvDescribeLayerPlane(HDC, INT, INT, UINT, LAYERPLANEDESCRIPTOR *) { return FALSE; }
OS_EXPORT int WINAPI DrvGetLayerPaletteEntries(HDC, INT, INT, INT, COLORREF *) { return 0; }
OS_EXPORT int WINAPI DrvSetLayerPaletteEntries(HDC, INT, INT, INT, const COLORREF *) { return 0; }
OS_EXPORT BOOL WINAPI DrvRealizeLayerPalette(HDC, INT, BOOL) { return FALSE; }

// ---- WGL family ----
OS_EXPORT HGLRC WINAPI wglCreateContext(HDC hdc) {
    record_own_pair();
    return to_hglrc(static_cast<uint32_t>(DrvCreateContext(hdc)));
}
OS_EXPORT HGLRC WINAPI wglCreateLayerContext(HDC hdc, int layer) {
    record_own_pair();
    return to_hglrc(static_cast<uint32_t>(DrvCreateLayerContext(hdc, layer)));
}
OS_EXPORT BOOL WINAPI wglDeleteContext(HGLRC ctx) { return DrvDeleteContext(from_hglrc(ctx)); }
OS_EXPORT BOOL WINAPI wglMakeCurrent(HDC hdc, HGLRC ctx) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(ctx);
    if (v > 0xFFFFFFFFu) return FALSE;
    return stw_bind_context(hdc, static_cast<uint32_t>(v)) ? TRUE : FALSE;
}
OS_EXPORT HGLRC WINAPI wglGetCurrentContext(void) { return to_hglrc(stw_get_current_handle()); }
OS_EXPORT HDC WINAPI wglGetCurrentDC(void) { return stw_get_current_dc(); }
OS_EXPORT BOOL WINAPI wglShareLists(HGLRC first, HGLRC second) {
    return stw_share_lists(from_hglrc(first), from_hglrc(second));
}
OS_EXPORT BOOL WINAPI wglCopyContext(HGLRC, HGLRC, UINT) { return copy_context_refused(); }
OS_EXPORT BOOL WINAPI wglDescribeLayerPlane(HDC, int, int, UINT, LAYERPLANEDESCRIPTOR *) { return FALSE; }
OS_EXPORT int WINAPI wglGetLayerPaletteEntries(HDC, int, int, int, COLORREF *) { return 0; }
OS_EXPORT int WINAPI wglSetLayerPaletteEntries(HDC, int, int, int, const COLORREF *) { return 0; }
OS_EXPORT BOOL WINAPI wglRealizeLayerPalette(HDC, int, BOOL) { return FALSE; }
OS_EXPORT BOOL WINAPI wglUseFontBitmapsA(HDC, DWORD, DWORD, DWORD) { return FALSE; }
OS_EXPORT BOOL WINAPI wglUseFontBitmapsW(HDC, DWORD, DWORD, DWORD) { return FALSE; }
OS_EXPORT BOOL WINAPI wglUseFontOutlinesA(HDC, DWORD, DWORD, DWORD, FLOAT, FLOAT, int, LPGLYPHMETRICSFLOAT) { return FALSE; }
OS_EXPORT BOOL WINAPI wglUseFontOutlinesW(HDC, DWORD, DWORD, DWORD, FLOAT, FLOAT, int, LPGLYPHMETRICSFLOAT) { return FALSE; }

}  // extern "C"
