// Contexts: the window-system layer's record beside each state-tracker context, handles,
// make-current, sharing and deletion.
#pragma once
#include <stdint.h>

#include <atomic>

#include "os/os.h"
#include "vorn/tracker/st_api.h"

struct stw_window_buffer;
struct hud_overlay;

struct stw_ctx_record {
    st_context_public *st;
    uint32_t handle;
    int32_t pixel_format;
    HDC hdc;
    stw_window_buffer *current_buffer;
    hud_overlay *hud;
    // An OpenGL ES context (any version): its objects are shared with ES contexts only.
    bool es;
    // The thread the context is current on, 0 while it is current nowhere. Claimed and
    // checked under the context lock, so a context is current on one thread at most and is
    // never freed under the thread that holds it; cleared by the holder alone.
    std::atomic<DWORD> owner_thread;
    // One reference for the handle table, one for each thread that uses the record outside
    // the context lock (a context being created to share with it). The last one frees it.
    std::atomic<uint32_t> refs;
};

// Profile-mask bits of the context-creation attributes.
constexpr int32_t STW_PROFILE_CORE = 1;
constexpr int32_t STW_PROFILE_COMPATIBILITY = 2;
constexpr int32_t STW_PROFILE_ES = 4;

// Handle of the new context, or 0. A share handle that names no context fails the call. On
// failure the window-system error of the reason (0 when there is none to give) is stored
// through error when that is not null; the caller sets it as the thread's last error.
uint32_t stw_context_create(HDC hdc, int layer, uint32_t share, int major, int minor, int flags,
                            int profile_mask, uint32_t replace, DWORD *error = nullptr);
BOOL stw_bind_context(HDC hdc, uint32_t handle);
BOOL stw_delete_context(uint32_t handle);
BOOL stw_release_context(uint32_t handle);
BOOL stw_share_lists(uint32_t first, uint32_t second);
// The caller holds the context lock.
stw_ctx_record *stw_lookup_context(uint32_t handle);
stw_ctx_record *stw_current_context();
uint32_t stw_get_current_handle();
HDC stw_get_current_dc();
