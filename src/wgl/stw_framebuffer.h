// Window framebuffers: one stw_window_buffer per window that GL draws into, with the
// drawable through which the state tracker fetches its textures.
#pragma once
#include <stdint.h>

#include "os/os.h"
#include "vorn/tracker/st_api.h"
#include "wgl/stw_pixelformat.h"

struct stw_window_buffer;

constexpr uint32_t STW_TEXTURE_SLOTS = 7;

struct stw_drawable {
    st_drawable base;  // first: the state tracker sees only this
    stw_window_buffer *owner;
    st_buffer_config config;
    pipe_resource *textures[STW_TEXTURE_SLOTS];
    int32_t width, height;
    uint32_t mask;
};

struct stw_window_buffer {
    CRITICAL_SECTION lock;  // recursive
    HWND hwnd;
    int32_t pixel_format;
    const stw_pixel_format *format;
    int32_t gdi_pixel_format;
    bool pbuffer;
    stw_drawable *drawable;
    int32_t refs;
    bool size_changed;
    bool minimized;
    int32_t width, height;
    RECT client_rect;
    void *shared_handle;
    void *opened_surface;
    stw_window_buffer *next;
};

// Returns the new buffer locked; null on failure.
stw_window_buffer *stw_window_buffer_create(HDC hdc, int pixel_format);
// The caller holds the framebuffer lock; the buffer comes back locked.
stw_window_buffer *stw_window_buffer_find_locked(HDC hdc);
stw_window_buffer *stw_window_buffer_find_hwnd_locked(HWND hwnd);
// Take and release the framebuffer lock themselves; the buffer comes back locked.
stw_window_buffer *stw_window_buffer_from_hdc(HDC hdc);
stw_window_buffer *stw_window_buffer_find_hwnd(HWND hwnd);
void stw_window_buffer_lock(stw_window_buffer *fb);
void stw_window_buffer_unlock(stw_window_buffer *fb);
// The caller holds the buffer's lock.
void stw_window_buffer_update_size(stw_window_buffer *fb);
// The caller holds the framebuffer lock and the buffer's lock; drops one reference.
void stw_window_buffer_release(stw_window_buffer *fb);
// Takes the framebuffer lock, then the buffer's lock, and drops one reference.
void stw_window_buffer_release_unlocked(stw_window_buffer *fb);
// Points a context's slot at a locked buffer; returns the buffer the slot held before, whose
// reference the caller drops with stw_window_buffer_release_unlocked after unlocking.
stw_window_buffer *stw_window_buffer_set_ref(stw_window_buffer **slot, stw_window_buffer *fb);
void stw_window_buffer_release_all();
// Presents a texture; the buffer is locked on entry and unlocked on return.
bool stw_window_buffer_present(HDC hdc, stw_window_buffer *fb, pipe_resource *texture);
