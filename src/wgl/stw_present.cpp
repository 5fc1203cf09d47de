// Swap and presentation: the buffer exchange, the direct path through the target's
// show_buffer and the composition path through a hosting runtime.
#include <atomic>

#include "util/scoped_lock.h"
#include "wgl/stw_context.h"
#include "wgl/stw_device.h"
#include "wgl/stw_framebuffer.h"
#include "wgl/stw_hud.h"

namespace {

// Shows finished frames. DrvSwapBuffers exchanges the front and back textures of a window's
// drawable and passes the new front to stw_window_buffer_present, which either hands it to a
// registered callback or has the target show it directly. On the callback path the hosting runtime
// comes in through DrvPresentBuffers, which shows the texture through a shared surface if one is
// open. Both ways refresh the window's size and raise the drawable's stamp so that the state
// tracker fetches its textures again.
struct stw_present_request {
    uint64_t kind;
    uint64_t adapter_id;
    pipe_resource *texture;
    RECT client_rect;
};

// What a hosting runtime passes to DrvPresentBuffers.
struct stw_host_present {
    // A handle that differs from the buffer's shared_handle makes DrvPresentBuffers close the
    // opened surface and open this one; null only closes.
    void *surface_handle;
    void *unused;
    uint64_t present_value;
    pipe_resource *texture;
};

void bump_stamp(stw_window_buffer *fb) {
    std::atomic_ref<int32_t>(fb->drawable->base.stamp).fetch_add(1);
}

}  // namespace

// Every path unlocks the buffer, so callers must not use it afterwards without finding it again.
bool stw_window_buffer_present(HDC hdc, stw_window_buffer *fb, pipe_resource *texture) {
    const stw_target_ops *target = stw_globals->target;
    void *present_cb = stw_globals->callbacks.entry[4];
    if (present_cb != nullptr && target->present_shared_surface != nullptr) {
        // The client rectangle is copied into the request while the lock is held. The callback
        // runs without the lock, so a DrvPresentBuffers call on another thread can lock the same
        // buffer meanwhile.
        stw_present_request req{2, stw_globals->adapter_id, texture, fb->client_rect};
        bump_stamp(fb);
        stw_window_buffer_unlock(fb);
        return reinterpret_cast<stw_present_fn>(present_cb)(hdc, &req) != FALSE;
    }
    const bool shown = target->show_buffer(stw_globals->driver, texture, hdc);
    // The size is read after showing, so a resize takes effect with the next frame's textures.
    stw_window_buffer_update_size(fb);
    bump_stamp(fb);
    stw_window_buffer_unlock(fb);
    return shown;
}

extern "C" OS_EXPORT BOOL WINAPI DrvSwapBuffers(HDC hdc) {
    if (stw_globals == nullptr) return FALSE;
    stw_window_buffer *fb;
    {
        util_scoped_lock guard(&stw_globals->framebuffer_lock);
        fb = stw_window_buffer_find_locked(hdc);
    }
    if (fb == nullptr) return FALSE;
    // A single-buffered window has nothing to exchange, and the call succeeds without effect.
    if (!(fb->format->pfd.dwFlags & PFD_DOUBLEBUFFER)) {
        stw_window_buffer_unlock(fb);
        return TRUE;
    }
    stw_drawable *d = fb->drawable;
    stw_ctx_record *ctx = stw_current_context();
    // The current context may be drawing into another window; its queued work is flushed only if
    // it belongs to this one.
    const bool draws_here = ctx != nullptr && ctx->current_buffer == fb;
    // The frame's pending primitives (immediate-mode vertices still queued) are drawn before
    // the overlay, which has to lie over them; the overlay's own drawing is flushed after it.
    if (draws_here) ctx->st->flush(ctx->st, ST_FLUSH_FRONT, nullptr);
    if (ctx != nullptr && ctx->hud != nullptr && d->textures[ST_ATTACHMENT_BACK_LEFT] != nullptr) {
        hud_overlay_draw(ctx->hud, d->textures[ST_ATTACHMENT_BACK_LEFT]);
        if (draws_here) ctx->st->flush(ctx->st, ST_FLUSH_FRONT, nullptr);
    }
    // The pointers trade places, so no reference count changes, and the next frame is drawn into
    // the former front texture.
    pipe_resource *front = d->textures[ST_ATTACHMENT_BACK_LEFT];
    d->textures[ST_ATTACHMENT_BACK_LEFT] = d->textures[ST_ATTACHMENT_FRONT_LEFT];
    d->textures[ST_ATTACHMENT_FRONT_LEFT] = front;
    const uint32_t low = d->mask & 3u;
    // The two low mask bits follow their textures. If only the back buffer existed, low is 2 and
    // becomes 1; the next fetch then sees the back bit missing and allocates a texture instead of
    // returning null.
    d->mask = (d->mask & ~3u) | ((low & 1u) << 1) | ((low >> 1) & 1u);
    if (front == nullptr) {
        stw_window_buffer_unlock(fb);
        return TRUE;
    }
    // A frame that GDI refused to show is reported, not passed off as presented.
    return stw_window_buffer_present(hdc, fb, front) ? TRUE : FALSE;
}

extern "C" OS_EXPORT BOOL WINAPI DrvSwapLayerBuffers(HDC hdc, UINT planes) {
    return (planes & 1u) ? DrvSwapBuffers(hdc) : FALSE;
}

extern "C" OS_EXPORT BOOL WINAPI DrvPresentBuffers(HDC hdc, void *data) {
    if (stw_globals == nullptr || data == nullptr) return FALSE;
    const stw_host_present *rec = static_cast<const stw_host_present *>(data);
    stw_window_buffer *fb;
    {
        util_scoped_lock guard(&stw_globals->framebuffer_lock);
        fb = stw_window_buffer_find_locked(hdc);
    }
    if (fb == nullptr) return FALSE;
    const stw_target_ops *target = stw_globals->target;
    if (rec->surface_handle != fb->shared_handle) {
        if (fb->opened_surface != nullptr && target->close_shared_surface != nullptr)
            target->close_shared_surface(stw_globals->driver, fb->opened_surface);
        fb->opened_surface = nullptr;
        fb->shared_handle = rec->surface_handle;
        if (rec->surface_handle != nullptr && target->open_shared_surface != nullptr)
            fb->opened_surface = target->open_shared_surface(stw_globals->driver, rec->surface_handle);
    }
    // A minimized window shows nothing, but its surface, size and stamp are still brought up to
    // date. The flag comes from the latest size update.
    if (!fb->minimized) {
        if (fb->opened_surface != nullptr && target->present_shared_surface != nullptr)
            target->present_shared_surface(stw_globals->driver, rec->texture, fb->opened_surface, &fb->client_rect,
                                           rec->present_value);
        else if (rec->texture != nullptr)
            target->show_buffer(stw_globals->driver, rec->texture, hdc);
    }
    stw_window_buffer_update_size(fb);
    bump_stamp(fb);
    stw_window_buffer_unlock(fb);
    return TRUE;
}

extern "C" OS_EXPORT BOOL WINAPI wglSwapBuffers(HDC hdc) { return DrvSwapBuffers(hdc); }
extern "C" OS_EXPORT BOOL WINAPI wglSwapLayerBuffers(HDC hdc, UINT planes) { return DrvSwapLayerBuffers(hdc, planes); }

extern "C" OS_EXPORT DWORD WINAPI wglSwapMultipleBuffers(UINT count, const WGLSWAP *entries) {
    // A null array swaps nothing, whatever the count.
    for (UINT i = 0; entries != nullptr && i < count; ++i) DrvSwapBuffers(entries[i].hdc);
    return 0;
}
