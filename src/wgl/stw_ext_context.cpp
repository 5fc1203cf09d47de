// Context creation with attributes, the extension strings and the swap interval.
#include "util/debug_log.h"
#include "wgl/stw_context.h"
#include "wgl/stw_device.h"
#include "wgl/stw_ext.h"

namespace {

constexpr const char kExtensions[] =
    "WGL_ARB_create_context WGL_ARB_create_context_profile WGL_ARB_extensions_string "
    "WGL_ARB_multisample WGL_ARB_pbuffer WGL_ARB_pixel_format WGL_EXT_create_context_es_profile "
    "WGL_EXT_create_context_es2_profile WGL_EXT_extensions_string";

bool valid_version(int major, int minor, int profile_mask, int flags) {
    if (major < 1 || minor < 0) return false;
    if ((flags & WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB) && major < 3) return false;
    if (profile_mask == WGL_CONTEXT_ES_PROFILE_BIT_EXT) {
        switch (major) {
        case 1: return minor <= 1;
        case 2: return minor == 0;
        case 3: return minor <= 1;
        default: return false;
        }
    }
    switch (major) {
    case 1: return minor <= 5;
    case 2: return minor <= 1;
    case 3: return minor <= 3;
    case 4: return minor <= 5;
    default: return false;
    }
}

uint32_t handle_of(HGLRC ctx) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(ctx);
    return v > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(v);
}

}  // namespace

extern "C" const char *WINAPI wglGetExtensionsStringARB(HDC hdc) { return hdc != nullptr ? kExtensions : nullptr; }
extern "C" const char *WINAPI wglGetExtensionsStringEXT(void) { return kExtensions; }

extern "C" BOOL WINAPI wglSwapIntervalEXT(int) { return TRUE; }
extern "C" int WINAPI wglGetSwapIntervalEXT(void) { return 0; }

extern "C" HGLRC WINAPI wglCreateContextAttribsARB(HDC hdc, HGLRC share, const int *attribs) {
    int major = 1, minor = 0, layer = 0, flags = 0, profile_mask = WGL_CONTEXT_CORE_PROFILE_BIT_ARB;
    for (const int *a = attribs; a != nullptr && a[0] != 0; a += 2) {
        switch (a[0]) {
        case WGL_CONTEXT_MAJOR_VERSION_ARB: major = a[1]; break;
        case WGL_CONTEXT_MINOR_VERSION_ARB: minor = a[1]; break;
        case WGL_CONTEXT_LAYER_PLANE_ARB: layer = a[1]; break;
        case WGL_CONTEXT_FLAGS_ARB: flags = a[1]; break;
        case WGL_CONTEXT_PROFILE_MASK_ARB: profile_mask = a[1]; break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
        }
    }
    if (flags & ~(WGL_CONTEXT_DEBUG_BIT_ARB | WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (profile_mask != WGL_CONTEXT_CORE_PROFILE_BIT_ARB && profile_mask != WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB &&
        profile_mask != WGL_CONTEXT_ES_PROFILE_BIT_EXT) {
        SetLastError(ERROR_INVALID_PROFILE_ARB);
        return nullptr;
    }
    if (!valid_version(major, minor, profile_mask, flags)) {
        SetLastError(ERROR_INVALID_VERSION_ARB);
        return nullptr;
    }
    stw_create_context_fn create = stw_recorded_create_context.load(std::memory_order_acquire);
    stw_delete_context_fn destroy = stw_recorded_delete_context.load(std::memory_order_acquire);
    if (create == nullptr || destroy == nullptr) {
        HMODULE runtime = GetModuleHandleA("opengl32.dll");
        if (runtime == nullptr) {
            debug_log_printf("wgl: GetModuleHandleA(\"opengl32.dll\") failed\n");
            return nullptr;
        }
        create = reinterpret_cast<stw_create_context_fn>(GetProcAddress(runtime, "wglCreateContext"));
        if (create == nullptr) {
            debug_log_printf("wgl: failed to get wglCreateContext()\n");
            return nullptr;
        }
        destroy = reinterpret_cast<stw_delete_context_fn>(GetProcAddress(runtime, "wglDeleteContext"));
        if (destroy == nullptr) {
            debug_log_printf("wgl: failed to get wglDeleteContext()\n");
            return nullptr;
        }
        stw_recorded_create_context.store(create, std::memory_order_release);
        stw_recorded_delete_context.store(destroy, std::memory_order_release);
    }
    const bool converted = stw_globals != nullptr && stw_globals->callbacks.entry[2] != nullptr;
    // A share handle that is not a context handle of this library names no context.
    const uint32_t no_context = UINT32_MAX;
    DWORD error = 0;
    if (!converted && stw_recorded_pair_is_own(create)) {
        // Handles are this library's own: the context is made with its attributes at once. A
        // placeholder made first would be visible to other threads (a stale handle of theirs
        // could name it, share with it or delete it) until it is replaced.
        const uint32_t share_handle = share == nullptr ? 0 : handle_of(share) != 0 ? handle_of(share) : no_context;
        const uint32_t handle = stw_context_create(hdc, layer, share_handle, major, minor, flags, profile_mask, 0, &error);
        if (handle == 0 && error != 0) SetLastError(error);
        return reinterpret_cast<HGLRC>(static_cast<uintptr_t>(handle));
    }
    HGLRC ctx = create(hdc);
    if (ctx == nullptr) return nullptr;
    uint32_t handle = handle_of(ctx), share_handle = share == nullptr ? 0 : handle_of(share);
    if (converted) {
        auto convert = reinterpret_cast<stw_convert_handle_fn>(stw_globals->callbacks.entry[2]);
        handle = convert(ctx);
        if (share != nullptr) share_handle = convert(share);
    }
    if (share != nullptr && share_handle == 0) share_handle = no_context;
    if (stw_context_create(hdc, layer, share_handle, major, minor, flags, profile_mask, handle, &error) == 0) {
        destroy(ctx);
        // Set after the clean-up, which makes calls of its own.
        if (error != 0) SetLastError(error);
        return nullptr;
    }
    return ctx;
}
