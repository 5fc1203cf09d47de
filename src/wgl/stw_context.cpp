// Contexts: creation through the state tracker, handles, make-current, sharing, deletion.
#include "wgl/stw_context.h"

#include <stdlib.h>

#include "dispatch/stubs.h"
#include "util/scoped_lock.h"
#include "wgl/stw_device.h"
#include "wgl/stw_framebuffer.h"
#include "wgl/stw_hud.h"

namespace {

void destroy_record(stw_ctx_record *rec) {
    if (rec == nullptr) return;
    if (rec->hud != nullptr) hud_overlay_destroy(rec->hud);
    rec->st->destroy(rec->st);
    free(rec);
}

bool unbind_thread() {
    const st_entry_table *t = stw_globals->tracker;
    return t->bind_context(t, nullptr, nullptr, nullptr);
}

}  // namespace

stw_ctx_record *stw_lookup_context(uint32_t handle) {
    if (handle == 0) return nullptr;
    return static_cast<stw_ctx_record *>(handle_map_get(stw_globals->contexts, handle));
}

stw_ctx_record *stw_current_context() {
    if (stw_globals == nullptr) return nullptr;
    const st_entry_table *t = stw_globals->tracker;
    st_context_public *st = t->current_context(t);
    return st != nullptr ? static_cast<stw_ctx_record *>(st->window_private) : nullptr;
}

uint32_t stw_get_current_handle() {
    stw_ctx_record *rec = stw_current_context();
    return rec != nullptr ? rec->handle : 0;
}

HDC stw_get_current_dc() {
    stw_ctx_record *rec = stw_current_context();
    return rec != nullptr ? rec->hdc : nullptr;
}

uint32_t stw_context_create(HDC hdc, int layer, uint32_t share, int major, int minor, int flags,
                            int profile_mask, uint32_t replace, int32_t *tracker_error) {
    if (stw_globals == nullptr || layer != 0) return 0;
    int pixel_format = GetPixelFormat(hdc);
    if (stw_window_buffer *fb = stw_window_buffer_from_hdc(hdc)) {
        pixel_format = fb->pixel_format;
        stw_window_buffer_unlock(fb);
    }
    if (pixel_format == 0) return 0;
    const stw_pixel_format *pf = stw_pixel_format_get(pixel_format);
    if (pf == nullptr) return 0;

    st_context_public *shared = nullptr;
    if (share != 0) {
        util_scoped_lock guard(&stw_globals->context_lock);
        if (stw_ctx_record *s = stw_lookup_context(share)) shared = s->st;
    }
    stw_ctx_record *rec = static_cast<stw_ctx_record *>(calloc(1, sizeof(stw_ctx_record)));
    if (rec == nullptr) return 0;
    rec->hdc = hdc;
    rec->pixel_format = pixel_format;

    st_context_request req{};
    req.visual = pf->config;
    req.major = major;
    req.minor = minor;
    if (flags & 2) req.flags |= ST_CONTEXT_FLAG_FORWARD_COMPATIBLE;
    if (flags & 1) req.flags |= ST_CONTEXT_FLAG_DEBUG;
    switch (profile_mask) {
    case STW_PROFILE_CORE:
        req.profile = (major > 3 || (major == 3 && minor >= 2)) ? ST_PROFILE_OPENGL_CORE : ST_PROFILE_DEFAULT;
        break;
    case STW_PROFILE_COMPATIBILITY: req.profile = ST_PROFILE_DEFAULT; break;
    case STW_PROFILE_ES: req.profile = major >= 2 ? ST_PROFILE_OPENGL_ES2 : ST_PROFILE_OPENGL_ES1; break;
    default: free(rec); return 0;
    }
    const st_entry_table *t = stw_globals->tracker;
    int32_t error = 0;
    rec->st = t->new_context(t, stw_globals->host, &req, &error, shared);
    if (rec->st == nullptr) {
        if (tracker_error != nullptr) *tracker_error = error;
        free(rec);
        return 0;
    }
    rec->st->window_private = rec;
    if (rec->st->cso != nullptr) rec->hud = hud_overlay_create(rec->st->pipe, rec->st->cso);

    uint32_t handle;
    {
        util_scoped_lock guard(&stw_globals->context_lock);
        if (replace != 0) {
            stw_ctx_record *old = stw_lookup_context(replace);
            handle = handle_map_put(stw_globals->contexts, replace, rec);
            if (handle != 0 && old != nullptr && old != rec) destroy_record(old);
        } else {
            handle = handle_map_add(stw_globals->contexts, rec);
        }
        rec->handle = handle;
    }
    if (handle == 0) {
        destroy_record(rec);
        return 0;
    }
    return handle;
}

BOOL stw_bind_context(HDC hdc, uint32_t handle) {
    if (stw_globals == nullptr) return FALSE;
    const st_entry_table *t = stw_globals->tracker;
    stw_ctx_record *old = stw_current_context();
    if (old != nullptr) {
        if (old->handle == handle && old->hdc == hdc) return TRUE;
        if (old->handle != handle) old->st->flush(old->st, ST_FLUSH_FRONT, nullptr);
    }
    stw_ctx_record *rec = nullptr;
    bool ok;
    DWORD error = 0;
    if (handle == 0) {
        ok = t->bind_context(t, nullptr, nullptr, nullptr);
    } else {
        {
            util_scoped_lock guard(&stw_globals->context_lock);
            rec = stw_lookup_context(handle);
        }
        ok = false;
        stw_window_buffer *fb = nullptr;
        if (rec != nullptr) {
            fb = stw_window_buffer_from_hdc(hdc);
            if (fb != nullptr) {
                stw_window_buffer_update_size(fb);
            } else if (const int gdi_format = GetPixelFormat(hdc); gdi_format != 0) {
                fb = stw_window_buffer_create(hdc, gdi_format);
            }
        }
        if (fb != nullptr) {
            if (fb->pixel_format != rec->pixel_format) {
                error = ERROR_INVALID_PIXEL_FORMAT;
                stw_window_buffer_unlock(fb);
            } else {
                rec->hdc = hdc;
                ok = t->bind_context(t, rec->st, &fb->drawable->base, &fb->drawable->base);
                stw_window_buffer *previous = stw_window_buffer_set_ref(&rec->current_buffer, fb);
                stw_window_buffer_unlock(fb);
                stw_window_buffer_release_unlocked(previous);
            }
        }
    }
    if (!ok) {
        unbind_thread();
        rec = nullptr;
    }
    if (old != nullptr && old != rec && old->current_buffer != nullptr) {
        stw_window_buffer *fb = old->current_buffer;
        old->current_buffer = nullptr;
        stw_window_buffer_release_unlocked(fb);
    }
    // Set last: the unbinding and releases above read thread-local slots, and a successful
    // TlsGetValue clears the thread's last error on Windows.
    if (error != 0) SetLastError(error);
    return ok ? TRUE : FALSE;
}

BOOL stw_delete_context(uint32_t handle) {
    if (stw_globals == nullptr) return FALSE;
    stw_ctx_record *rec;
    const bool current = stw_get_current_handle() == handle && handle != 0;
    {
        util_scoped_lock guard(&stw_globals->context_lock);
        rec = stw_lookup_context(handle);
        if (rec == nullptr) return FALSE;
        // A context current on another thread stays: freeing it would pull it from under
        // that thread's GL calls.
        if (!current && rec->current_buffer != nullptr) return FALSE;
        handle_map_remove(stw_globals->contexts, handle);
    }
    if (current) {
        unbind_thread();
        stw_window_buffer *fb = rec->current_buffer;
        rec->current_buffer = nullptr;
        stw_window_buffer_release_unlocked(fb);
    }
    destroy_record(rec);
    return TRUE;
}

BOOL stw_release_context(uint32_t handle) {
    if (stw_globals == nullptr) return FALSE;
    {
        util_scoped_lock guard(&stw_globals->context_lock);
        if (stw_lookup_context(handle) == nullptr) return FALSE;
    }
    if (stw_get_current_handle() != handle) return FALSE;
    return stw_bind_context(nullptr, 0);
}

BOOL stw_share_lists(uint32_t first, uint32_t second) {
    if (stw_globals == nullptr) return FALSE;
    util_scoped_lock guard(&stw_globals->context_lock);
    stw_ctx_record *a = stw_lookup_context(first), *b = stw_lookup_context(second);
    if (a == nullptr || b == nullptr || b->st->share_lists == nullptr) return FALSE;
    return b->st->share_lists(b->st, a->st) ? TRUE : FALSE;
}
