// Fence sync objects: handles are record addresses, valid only while in the shared sync set.
#include "vorn/main/sync.h"

#include "util/open_hash.h"
#include "util/scoped_lock.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/object_common.h"
#include "vorn/main/shared.h"

namespace {

constexpr uint32_t SYNC_SIGNALLED = 1u;

}  // namespace

// The validity test and a reference for the caller in one step under the shared lock, so
// that another thread's glDeleteSync cannot free the record between the two.
gl_sync_object *_vorn_ref_sync_if_valid(gl_context_record *ctx, const void *handle) {
    if (handle == nullptr || ctx->shared->sync_objects == nullptr) return nullptr;
    util_scoped_lock guard(&ctx->shared->lock);
    if (open_hash_set_search(ctx->shared->sync_objects, handle) == nullptr) return nullptr;
    gl_sync_object *sync = static_cast<gl_sync_object *>(const_cast<void *>(handle));
    if (sync->type != GL_SYNC_FENCE || sync->delete_pending) return nullptr;
    sync->refcount++;
    return sync;
}

bool _vorn_sync_is_valid(gl_context_record *ctx, const void *handle) {
    if (handle == nullptr || ctx->shared->sync_objects == nullptr) return false;
    // Searched under the shared lock: another context of the group may be adding or removing
    // a sync meanwhile, and an insertion can reallocate the set's table.
    util_scoped_lock guard(&ctx->shared->lock);
    if (open_hash_set_search(ctx->shared->sync_objects, handle) == nullptr) return false;
    const gl_sync_object *sync = static_cast<const gl_sync_object *>(handle);
    return sync->type == GL_SYNC_FENCE && !sync->delete_pending;
}

void _vorn_ref_sync(gl_context_record *ctx, gl_sync_object *sync) {
    util_scoped_lock guard(&ctx->shared->lock);
    sync->refcount++;
}

void _vorn_unref_sync(gl_context_record *ctx, gl_sync_object *sync) {
    bool release = false;
    {
        util_scoped_lock guard(&ctx->shared->lock);
        if (--sync->refcount == 0) {
            open_hash_set_entry *entry = open_hash_set_search(ctx->shared->sync_objects, sync);
            if (entry != nullptr) open_hash_set_remove_entry(ctx->shared->sync_objects, entry);
            release = true;
        }
    }
    // The driver frees the record after the lock is left.
    if (release) ctx->driver.DeleteSyncObject(ctx, sync);
}

void _vorn_free_sync_set(gl_context_record *ctx, gl_shared_objects *shared) {
    open_hash_set *set = shared->sync_objects;
    if (set == nullptr) return;
    // Each pass takes one live entry: an unreference may remove it from the set.
    for (;;) {
        gl_sync_object *sync = nullptr;
        for (open_hash_set_entry *e = open_hash_set_next_entry(set, nullptr); e != nullptr;
             e = open_hash_set_next_entry(set, e)) {
            sync = static_cast<gl_sync_object *>(const_cast<void *>(e->key));
            break;
        }
        if (sync == nullptr) break;
        bool release;
        {
            util_scoped_lock guard(&shared->lock);
            release = --sync->refcount <= 0;
            open_hash_set_entry *e = open_hash_set_search(set, sync);
            // A sync still referenced by a wait in progress leaves the set all the same:
            // the set is going away.
            if (e != nullptr) open_hash_set_remove_entry(set, e);
        }
        if (release) ctx->driver.DeleteSyncObject(ctx, sync);
    }
    open_hash_set_destroy(set, nullptr);
    shared->sync_objects = nullptr;
}

GLsync GLAPIENTRY _vorn_FenceSync(GLenum condition, GLbitfield flags) {
    gl_context_record *ctx = vorn_current();
    if (vorn_check_inside_begin_end(ctx)) return nullptr;
    if (condition != GL_SYNC_GPU_COMMANDS_COMPLETE) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glFenceSync(condition=0x%x)", condition);
        return nullptr;
    }
    if (flags != 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glFenceSync(flags=0x%x)", flags);
        return nullptr;
    }
    if (ctx->shared->sync_objects == nullptr) return nullptr;
    gl_sync_object *sync = ctx->driver.NewSyncObject(ctx, GL_SYNC_FENCE);
    if (sync == nullptr) return nullptr;
    sync->type = GL_SYNC_FENCE;
    sync->name = 1;
    sync->label = nullptr;
    sync->refcount = 1;
    sync->delete_pending = 0;
    sync->condition = GL_SYNC_GPU_COMMANDS_COMPLETE;
    sync->flags = 0;
    sync->status &= ~SYNC_SIGNALLED;
    ctx->driver.FenceSync(ctx, sync, GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    bool added;
    {
        util_scoped_lock guard(&ctx->shared->lock);
        added = open_hash_set_add(ctx->shared->sync_objects, sync) != nullptr;
    }
    if (!added) {
        // A handle that no set knows could never be deleted: give it back now.
        ctx->driver.DeleteSyncObject(ctx, sync);
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glFenceSync");
        return nullptr;
    }
    return reinterpret_cast<GLsync>(sync);
}

GLboolean GLAPIENTRY _vorn_IsSync(GLsync handle) {
    gl_context_record *ctx = vorn_current();
    if (vorn_check_inside_begin_end(ctx)) return GL_FALSE;
    return _vorn_sync_is_valid(ctx, handle) ? GL_TRUE : GL_FALSE;
}

void GLAPIENTRY _vorn_DeleteSync(GLsync handle) {
    gl_context_record *ctx = vorn_current();
    if (handle == nullptr) return;
    // Test and mark in one step: of two threads deleting one handle only one drops the
    // application's reference.
    gl_sync_object *sync = _vorn_ref_sync_if_valid(ctx, handle);
    if (sync == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDeleteSync (not a valid sync object)");
        return;
    }
    bool first;
    {
        util_scoped_lock guard(&ctx->shared->lock);
        first = !sync->delete_pending;
        sync->delete_pending = 1;
    }
    if (first) _vorn_unref_sync(ctx, sync);  // the application's reference
    _vorn_unref_sync(ctx, sync);             // the one taken above
    if (!first) _vorn_record_error(ctx, GL_INVALID_VALUE, "glDeleteSync (not a valid sync object)");
}

GLenum GLAPIENTRY _vorn_ClientWaitSync(GLsync handle, GLbitfield flags, GLuint64 timeout) {
    gl_context_record *ctx = vorn_current();
    if (vorn_check_inside_begin_end(ctx)) return GL_WAIT_FAILED;
    // The wait's own reference keeps the record alive if another thread deletes the handle.
    gl_sync_object *sync = _vorn_ref_sync_if_valid(ctx, handle);
    if (sync == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glClientWaitSync (not a valid sync object)");
        return GL_WAIT_FAILED;
    }
    if ((flags & ~static_cast<GLbitfield>(GL_SYNC_FLUSH_COMMANDS_BIT)) != 0) {
        _vorn_unref_sync(ctx, sync);
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glClientWaitSync(flags=0x%x)", flags);
        return GL_WAIT_FAILED;
    }
    ctx->driver.CheckSync(ctx, sync);
    GLenum status;
    if (sync->status & SYNC_SIGNALLED) {
        status = GL_ALREADY_SIGNALED;
    } else if (timeout == 0) {
        status = GL_TIMEOUT_EXPIRED;
    } else {
        ctx->driver.ClientWaitSync(ctx, sync, flags, timeout);
        status = (sync->status & SYNC_SIGNALLED) ? GL_CONDITION_SATISFIED : GL_TIMEOUT_EXPIRED;
    }
    _vorn_unref_sync(ctx, sync);
    return status;
}

void GLAPIENTRY _vorn_WaitSync(GLsync handle, GLbitfield flags, GLuint64 timeout) {
    gl_context_record *ctx = vorn_current();
    gl_sync_object *sync = _vorn_ref_sync_if_valid(ctx, handle);
    if (sync == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glWaitSync (not a valid sync object)");
        return;
    }
    if (flags != 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glWaitSync(flags=0x%x)", flags);
    } else if (timeout != GL_TIMEOUT_IGNORED) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glWaitSync(timeout=0x%llx)",
                           static_cast<unsigned long long>(timeout));
    } else {
        ctx->driver.ServerWaitSync(ctx, sync, 0, GL_TIMEOUT_IGNORED);
    }
    _vorn_unref_sync(ctx, sync);
}

void GLAPIENTRY _vorn_GetSynciv(GLsync handle, GLenum pname, GLsizei bufSize, GLsizei *length,
                                GLint *values) {
    gl_context_record *ctx = vorn_current();
    gl_sync_object *sync = _vorn_ref_sync_if_valid(ctx, handle);
    if (sync == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetSynciv (not a valid sync object)");
        return;
    }
    if (bufSize < 0) {
        _vorn_unref_sync(ctx, sync);
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetSynciv(bufSize < 0)");
        return;
    }
    GLint value;
    switch (pname) {
    case GL_OBJECT_TYPE: value = GL_SYNC_FENCE; break;
    case GL_SYNC_CONDITION: value = static_cast<GLint>(sync->condition); break;
    case GL_SYNC_STATUS:
        ctx->driver.CheckSync(ctx, sync);
        value = (sync->status & SYNC_SIGNALLED) ? GL_SIGNALED : GL_UNSIGNALED;
        break;
    case GL_SYNC_FLAGS: value = static_cast<GLint>(sync->flags); break;
    default:
        _vorn_unref_sync(ctx, sync);
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetSynciv(pname=0x%x)\n", pname);
        return;
    }
    _vorn_unref_sync(ctx, sync);
    if (bufSize > 0 && values != nullptr) values[0] = value;
    if (length != nullptr) *length = 1;
}
