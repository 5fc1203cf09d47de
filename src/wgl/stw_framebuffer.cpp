// Window framebuffers and their drawables: creation, look-up, size tracking, textures for
// the state tracker, reference counting and release.
#include "wgl/stw_framebuffer.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "pipe/format/u_format.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "util/scoped_lock.h"
#include "wgl/stw_device.h"

namespace {

// Keeps one record per window on a linked list and hands the state tracker the textures it draws
// into. Two locks guard this: the framebuffer lock in stw_globals covers the list, and each
// buffer's own lock covers its fields; where both are needed the framebuffer lock comes first. A
// resize travels through stw_window_buffer_update_size, which marks the buffer and raises the
// drawable's stamp, to the next stw_drawable_fetch_attachments, which replaces the textures.
// Buffers are reference counted and freed when the count reaches zero.
stw_window_buffer *owner_of(st_drawable *d) { return reinterpret_cast<stw_drawable *>(d)->owner; }

void drop_textures(stw_drawable *d) {
    for (pipe_resource *&t : d->textures) pipe_resource_set_ref(&t, nullptr);
}

// Makes the textures that mask names and that are not there yet. A size change empties the slots
// first, so textures of the old size are never kept beside new ones.
void stw_drawable_allocate(stw_drawable *d, int32_t width, int32_t height, uint32_t mask) {
    if (width != d->width || height != d->height) drop_textures(d);
    pipe_resource templ{};
    templ.target = PIPE_TARGET_2D;
    templ.width = static_cast<uint32_t>(width);
    templ.height = static_cast<uint32_t>(height);
    templ.depth = 1;
    templ.array_size = 1;
    templ.nr_samples = static_cast<uint8_t>(d->config.samples);
    pipe_driver *driver = stw_globals->driver;
    uint32_t have = 0;
    for (uint32_t n = 0; n < STW_TEXTURE_SLOTS; ++n) {
        if (d->textures[n] != nullptr) {
            have |= 1u << n;
            continue;
        }
        if (!(mask & (1u << n))) continue;
        if (n == ST_ATTACHMENT_FRONT_LEFT || n == ST_ATTACHMENT_BACK_LEFT) {
            templ.format = d->config.color_format;
            templ.bind = PIPE_BIND_RENDER_TARGET | PIPE_BIND_SAMPLER_VIEW | PIPE_BIND_DISPLAY_TARGET;
        } else if (n == ST_ATTACHMENT_DEPTH_STENCIL) {
            templ.format = d->config.depth_stencil_format;
            templ.bind = PIPE_BIND_DEPTH_STENCIL;
        } else {
            continue;
        }
        if (templ.format == PIPE_FORMAT_NONE) continue;
        d->textures[n] = driver->new_resource(driver, &templ);
    }
    d->width = width;
    d->height = height;
    // Kinds that got no texture, such as those without a slot, stay in the mask too, so asking for
    // them again does not bring every fetch back here. After a resize the bits of dropped textures
    // outside the request are gone, and the next fetch that names them allocates them.
    d->mask = mask | have;
}

bool stw_drawable_fetch_attachments(st_context_public *, st_drawable *drawable, const st_attachment_kind *kinds,
                                    uint32_t count, pipe_resource **out) {
    stw_drawable *d = reinterpret_cast<stw_drawable *>(drawable);
    stw_window_buffer *fb = owner_of(drawable);
    uint32_t mask = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (kinds[i] < 32) mask |= 1u << kinds[i];
    stw_window_buffer_lock(fb);
    // Allocates only for a new size or a kind not asked for before. With d->mask at binary 01 and
    // a request of 11, the missing bit 10 leads to an allocation; a later request of 01 does not.
    if (fb->size_changed || (mask & ~d->mask) != 0) {
        stw_drawable_allocate(d, fb->width, fb->height, mask);
        fb->size_changed = false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The entry is cleared first because pipe_resource_set_ref treats the old value as a
        // reference to drop, and the caller's array may hold anything. The caller then owns a
        // reference of its own, which outlasts a later resize.
        out[i] = nullptr;
        if (kinds[i] < STW_TEXTURE_SLOTS) pipe_resource_set_ref(&out[i], d->textures[kinds[i]]);
    }
    stw_window_buffer_unlock(fb);
    return true;
}

bool stw_drawable_show_attachment(st_context_public *, st_drawable *drawable, st_attachment_kind kind) {
    stw_drawable *d = reinterpret_cast<stw_drawable *>(drawable);
    stw_window_buffer *fb = owner_of(drawable);
    stw_window_buffer_lock(fb);
    HDC hdc = GetDC(fb->hwnd);
    // Presenting unlocks the buffer, after which another thread may free it, so the window handle
    // for ReleaseDC is copied while the lock is held.
    const HWND hwnd = fb->hwnd;
    pipe_resource *tex = kind < STW_TEXTURE_SLOTS ? d->textures[kind] : nullptr;
    if (tex != nullptr) stw_window_buffer_present(hdc, fb, tex);
    else stw_window_buffer_unlock(fb);
    ReleaseDC(hwnd, hdc);
    return true;
}

// The zeroed memory means no textures, an empty mask and size 0 by 0, so the first fetch
// allocates. The owner pointer is not counted as a reference, since the buffer itself owns the
// drawable.
stw_drawable *stw_drawable_create(stw_window_buffer *fb) {
    stw_drawable *d = static_cast<stw_drawable *>(calloc(1, sizeof(stw_drawable)));
    if (d == nullptr) return nullptr;
    d->owner = fb;
    d->config = fb->format->config;
    d->base.visual = &d->config;
    d->base.show_attachment = stw_drawable_show_attachment;
    d->base.fetch_attachments = stw_drawable_fetch_attachments;
    d->base.stamp = 1;
    return d;
}

void stw_drawable_destroy(stw_drawable *d) {
    drop_textures(d);
    free(d);
}

// The caller holds the framebuffer lock. Locking the buffer before that lock is given up keeps it
// alive, because a release needs both. No reference is added.
stw_window_buffer *find_in_list(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    for (stw_window_buffer *fb = stw_globals->framebuffers; fb != nullptr; fb = fb->next) {
        if (fb->hwnd == hwnd) {
            stw_window_buffer_lock(fb);
            return fb;
        }
    }
    return nullptr;
}

}  // namespace

void stw_window_buffer_lock(stw_window_buffer *fb) { EnterCriticalSection(&fb->lock); }
void stw_window_buffer_unlock(stw_window_buffer *fb) { LeaveCriticalSection(&fb->lock); }

stw_window_buffer *stw_window_buffer_create(HDC hdc, int pixel_format) {
    HWND hwnd = WindowFromDC(hdc);
    if (hwnd == nullptr) return nullptr;
    const stw_pixel_format *pf = stw_pixel_format_get(pixel_format);
    if (pf == nullptr) return nullptr;
    stw_window_buffer *fb = static_cast<stw_window_buffer *>(calloc(1, sizeof(stw_window_buffer)));
    if (fb == nullptr) return nullptr;
    fb->hwnd = hwnd;
    fb->pixel_format = pixel_format;
    fb->format = pf;
    // Formats above the window count are not for windows, so GDI is given index 1 for them. With
    // 48 window formats, index 12 stays 12 and index 50 becomes 1.
    fb->gdi_pixel_format = static_cast<uint32_t>(pixel_format) > stw_globals->window_format_count ? 1 : pixel_format;
    fb->drawable = stw_drawable_create(fb);
    if (fb->drawable == nullptr) {
        free(fb);
        return nullptr;
    }
    fb->refs = 1;
    fb->size_changed = true;
    // A size of 1 by 1 stands until the window reports a real one, since the update below changes
    // nothing for an empty client area; textures thus never have a zero side.
    fb->width = fb->height = 1;
    fb->client_rect = RECT{0, 0, 1, 1};
    stw_window_buffer_update_size(fb);
    InitializeCriticalSection(&fb->lock);
    // The framebuffer lock comes before the buffer's own, also for a buffer no one sees yet.
    util_scoped_lock guard(&stw_globals->framebuffer_lock);
    EnterCriticalSection(&fb->lock);
    fb->next = stw_globals->framebuffers;
    stw_globals->framebuffers = fb;
    return fb;
}

stw_window_buffer *stw_window_buffer_find_locked(HDC hdc) { return find_in_list(WindowFromDC(hdc)); }
stw_window_buffer *stw_window_buffer_find_hwnd_locked(HWND hwnd) { return find_in_list(hwnd); }

stw_window_buffer *stw_window_buffer_from_hdc(HDC hdc) {
    if (stw_globals == nullptr) return nullptr;
    HWND hwnd = WindowFromDC(hdc);
    util_scoped_lock guard(&stw_globals->framebuffer_lock);
    // The guard ends on return but the buffer's own lock stays held, and the caller has to unlock
    // it.
    return find_in_list(hwnd);
}

stw_window_buffer *stw_window_buffer_find_hwnd(HWND hwnd) {
    if (stw_globals == nullptr) return nullptr;
    util_scoped_lock guard(&stw_globals->framebuffer_lock);
    return find_in_list(hwnd);
}

void stw_window_buffer_update_size(stw_window_buffer *fb) {
    RECT client;
    if (!GetClientRect(fb->hwnd, &client)) return;
    fb->minimized = client.right == client.left || client.bottom == client.top;
    const int32_t width = client.right - client.left, height = client.bottom - client.top;
    // An empty client area, as of a minimized window, keeps the last size and its textures; only
    // the minimized flag changes.
    if (width <= 0 || height <= 0) return;
    if (width != fb->width || height != fb->height) {
        fb->size_changed = true;
        fb->width = width;
        fb->height = height;
        // A new stamp makes the state tracker fetch textures of the new size at its next
        // validation; without it only a swap or a viewport change would, and a clear right
        // after the resize filled the old size.
        if (fb->drawable != nullptr) std::atomic_ref<int32_t>(fb->drawable->base.stamp).fetch_add(1);
    }
    // The client area is stored relative to the window's corner. A window at (100, 100) with its
    // client origin at (108, 131) and a size of 640 by 480 gives left 8, top 31, right 648, bottom
    // 511.
    POINT origin{0, 0};
    RECT window;
    if (ClientToScreen(fb->hwnd, &origin) && GetWindowRect(fb->hwnd, &window)) {
        fb->client_rect.left = origin.x - window.left;
        fb->client_rect.top = origin.y - window.top;
    }
    fb->client_rect.right = fb->client_rect.left + width;
    fb->client_rect.bottom = fb->client_rect.top + height;
}

// The buffer is unlocked on return in both cases, and after the last reference it no longer
// exists, so the caller must not touch it again.
void stw_window_buffer_release(stw_window_buffer *fb) {
    if (--fb->refs > 0) {
        stw_window_buffer_unlock(fb);
        return;
    }
    for (stw_window_buffer **p = &stw_globals->framebuffers; *p != nullptr; p = &(*p)->next) {
        if (*p == fb) {
            *p = fb->next;
            break;
        }
    }
    if (fb->opened_surface != nullptr && stw_globals->target->close_shared_surface != nullptr)
        stw_globals->target->close_shared_surface(stw_globals->driver, fb->opened_surface);
    stw_drawable_destroy(fb->drawable);
    // A critical section must not be deleted while it is owned, so the unlock comes first.
    stw_window_buffer_unlock(fb);
    DeleteCriticalSection(&fb->lock);
    free(fb);
}

void stw_window_buffer_release_unlocked(stw_window_buffer *fb) {
    if (fb == nullptr) return;
    util_scoped_lock guard(&stw_globals->framebuffer_lock);
    stw_window_buffer_lock(fb);
    stw_window_buffer_release(fb);
}

// The old buffer is returned, not released here: releasing takes the framebuffer lock, and the
// caller already holds the new buffer's lock, which would reverse the lock order. An unchanged
// slot gives null and leaves the count alone.
stw_window_buffer *stw_window_buffer_set_ref(stw_window_buffer **slot, stw_window_buffer *fb) {
    if (*slot == fb) return nullptr;
    if (fb != nullptr) ++fb->refs;
    stw_window_buffer *old = *slot;
    *slot = fb;
    return old;
}

void stw_window_buffer_release_all() {
    util_scoped_lock guard(&stw_globals->framebuffer_lock);
    stw_window_buffer *fb = stw_globals->framebuffers;
    while (fb != nullptr) {
        // The release may free the buffer, so its successor is read beforehand. A buffer with
        // further references survives off the list, and its last release frees it without finding
        // an entry to unlink.
        stw_window_buffer *next = fb->next;
        stw_window_buffer_lock(fb);
        stw_window_buffer_release(fb);
        fb = next;
    }
    stw_globals->framebuffers = nullptr;
}
