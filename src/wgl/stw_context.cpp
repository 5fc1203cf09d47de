// Contexts: creation through the state tracker, handles, make-current, sharing, deletion.
#include "wgl/stw_context.h"

#include <stdlib.h>

#include <new>

#include "dispatch/stubs.h"
#include "util/scoped_lock.h"
#include "wgl/stw_device.h"
#include "wgl/stw_ext.h"
#include "wgl/stw_framebuffer.h"
#include "wgl/stw_hud.h"

namespace {

void destroy_record(stw_ctx_record *rec) {
    if (rec == nullptr) return;
    if (rec->hud != nullptr) hud_overlay_destroy(rec->hud);
    rec->st->destroy(rec->st);
    free(rec);
}

// Drops one reference; the last one destroys the context on the calling thread, which is
// none's current context then: the table's reference went first, and a held context keeps it.
void release_reference(stw_ctx_record *rec) {
    if (rec != nullptr && rec->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy_record(rec);
}

// The reference a creation holds on the context it shares with, given back on every way out.
struct share_reference {
    stw_ctx_record *rec = nullptr;
    ~share_reference() { release_reference(rec); }
};

DWORD tracker_refusal_error(int32_t refused) {
    // A version or profile the list may name but the library does not offer (4.5 core, 3.3
    // compatibility) is the window-system error of the request.
    switch (refused) {
    case ST_CONTEXT_ERROR_BAD_VERSION: return ERROR_INVALID_VERSION_ARB;
    case ST_CONTEXT_ERROR_BAD_API: return ERROR_INVALID_PROFILE_ARB;
    case ST_CONTEXT_ERROR_NO_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    default: return 0;
    }
}

// Gives back the window buffer of a record that stopped being current on this thread, then
// lets other threads take it; the record is not touched after that.
void release_record(stw_ctx_record *rec) {
    if (stw_window_buffer *fb = rec->current_buffer) {
        rec->current_buffer = nullptr;
        stw_window_buffer_release_unlocked(fb);
    }
    rec->owner_thread.store(0, std::memory_order_release);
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
                            int profile_mask, uint32_t replace, DWORD *error) {
    if (error != nullptr) *error = 0;
    if (stw_globals == nullptr || layer != 0) return 0;
    int pixel_format = GetPixelFormat(hdc);
    if (stw_window_buffer *fb = stw_window_buffer_from_hdc(hdc)) {
        pixel_format = fb->pixel_format;
        stw_window_buffer_unlock(fb);
    }
    if (pixel_format == 0) return 0;
    const stw_pixel_format *pf = stw_pixel_format_get(pixel_format);
    if (pf == nullptr) return 0;

    // The context to share with stays alive while this one is made from it, even when
    // another thread deletes it meanwhile. A handle that names no context (one deleted, one
    // never given) is an error: the new context must not silently share nothing.
    share_reference shared;
    if (share != 0) {
        util_scoped_lock guard(&stw_globals->context_lock);
        shared.rec = stw_lookup_context(share);
        if (shared.rec == nullptr) {
            if (error != nullptr) *error = ERROR_INVALID_OPERATION;
            return 0;
        }
        shared.rec->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void *memory = calloc(1, sizeof(stw_ctx_record));
    if (memory == nullptr) return 0;
    stw_ctx_record *rec = new (memory) stw_ctx_record{};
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
    // Desktop OpenGL and OpenGL ES contexts have no objects in common: sharing between them
    // is refused as with incompatible contexts.
    rec->es = profile_mask == STW_PROFILE_ES;
    if (shared.rec != nullptr && shared.rec->es != rec->es) {
        if (error != nullptr) *error = ERROR_INVALID_OPERATION;
        free(rec);
        return 0;
    }
    const st_entry_table *t = stw_globals->tracker;
    int32_t refused = ST_CONTEXT_SUCCESS;
    rec->st = t->new_context(t, stw_globals->host, &req, &refused, shared.rec != nullptr ? shared.rec->st : nullptr);
    if (rec->st == nullptr) {
        if (error != nullptr) *error = tracker_refusal_error(refused);
        free(rec);
        return 0;
    }
    rec->refs.store(1, std::memory_order_relaxed);
    rec->st->window_private = rec;
    if (rec->st->cso != nullptr) rec->hud = hud_overlay_create(rec->st->pipe, rec->st->cso);

    uint32_t handle = 0;
    stw_ctx_record *replaced = nullptr;
    {
        util_scoped_lock guard(&stw_globals->context_lock);
        if (replace != 0) {
            // The context under the handle was made a moment ago to be replaced; one that a
            // thread has made current since is not that one and stays.
            replaced = stw_lookup_context(replace);
            if (replaced != nullptr && replaced->owner_thread.load(std::memory_order_acquire) != 0) {
                replaced = nullptr;
                if (error != nullptr) *error = ERROR_BUSY;
            } else {
                handle = handle_map_put(stw_globals->contexts, replace, rec);
                if (handle == 0) replaced = nullptr;
            }
        } else {
            handle = handle_map_add(stw_globals->contexts, rec);
        }
        rec->handle = handle;
    }
    // The replaced context is out of the table: its last reference goes outside the lock.
    release_reference(replaced);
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
        // Current already, on a DC whose window still exists: nothing to do. A DC whose window
        // was destroyed meanwhile fails below as any such DC does.
        if (old->handle == handle && old->hdc == hdc && WindowFromDC(hdc) != nullptr) return TRUE;
        if (old->handle != handle) old->st->flush(old->st, ST_FLUSH_FRONT, nullptr);
    }
    const DWORD self = GetCurrentThreadId();
    stw_ctx_record *rec = nullptr;
    bool claimed = false;  // this call took the new record for the thread
    DWORD error = 0;       // set last, since unbinding may reset the thread's last error
    bool ok;
    if (handle == 0) {
        ok = t->bind_context(t, nullptr, nullptr, nullptr);
    } else {
        {
            util_scoped_lock guard(&stw_globals->context_lock);
            rec = stw_lookup_context(handle);
            // A context is current on one thread at most: two threads driving one context
            // would race on all of its state, and the other thread could delete it while
            // this one draws. The old record is this thread's own already.
            if (rec != nullptr && rec != old) {
                DWORD expected = 0;
                claimed = rec->owner_thread.compare_exchange_strong(expected, self, std::memory_order_acq_rel);
                if (!claimed) {
                    error = ERROR_BUSY;
                    rec = nullptr;
                }
            }
        }
        ok = false;
        stw_window_buffer *fb = nullptr;
        if (rec != nullptr && WindowFromDC(hdc) == nullptr) {
            // The device context of no window (one destroyed) has nothing to draw to.
            error = ERROR_INVALID_HANDLE;
        } else if (rec != nullptr) {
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
        if (claimed) release_record(rec);
        rec = nullptr;
    }
    if (old != nullptr && old != rec) release_record(old);
    if (error != 0) SetLastError(error);
    return ok ? TRUE : FALSE;
}

BOOL stw_delete_context(uint32_t handle) {
    if (stw_globals == nullptr) return FALSE;
    stw_ctx_record *rec;
    bool current;
    {
        util_scoped_lock guard(&stw_globals->context_lock);
        rec = stw_lookup_context(handle);
        if (rec == nullptr) return FALSE;
        // A context current on another thread stays: freeing it would pull it from under
        // that thread's GL calls. The claim is made under this lock, so it cannot appear
        // between this check and the removal.
        const DWORD owner = rec->owner_thread.load(std::memory_order_acquire);
        if (owner != 0 && owner != GetCurrentThreadId()) {
            SetLastError(ERROR_BUSY);
            return FALSE;
        }
        current = owner != 0;
        handle_map_remove(stw_globals->contexts, handle);
    }
    if (current) {
        unbind_thread();
        release_record(rec);
    }
    // A thread creating a context to share with this one holds it until that creation ends.
    release_reference(rec);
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
    DWORD error = 0;
    bool ok = false;
    {
        util_scoped_lock guard(&stw_globals->context_lock);
        stw_ctx_record *a = stw_lookup_context(first), *b = stw_lookup_context(second);
        // The second context's objects change under the thread that holds it: refused, as
        // taking or deleting it is. No thread can claim it while this lock is held.
        const DWORD owner = b != nullptr ? b->owner_thread.load(std::memory_order_acquire) : 0;
        if (a == nullptr || b == nullptr) error = ERROR_INVALID_HANDLE;
        else if (a->es != b->es || b->st->share_lists == nullptr) error = ERROR_INVALID_OPERATION;
        else if (owner != 0 && owner != GetCurrentThreadId()) error = ERROR_BUSY;
        // Refused by the context itself: it has objects of its own already.
        else if (!(ok = b->st->share_lists(b->st, a->st))) error = ERROR_INVALID_OPERATION;
    }
    if (error != 0) SetLastError(error);
    return ok ? TRUE : FALSE;
}
