// Buffer names, the placeholder of reserved names, binding points and their set-up.
#include "vorn/main/buffer_binding.h"

#include <mutex>

#include "util/scoped_lock.h"
#include "vorn/main/buffer_indexed.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"
#include "vorn/vbo/array_element.h"
#include "vorn/vbo/vbo_types.h"

namespace {

// One record stands for all reserved names and is recognised by its address. Code that needs a
// real buffer must compare against it before using a table entry.
gl_buffer placeholder_record;
std::once_flag placeholder_once;

// The version is major times ten plus minor, so ES 3.0 is 30 and ES 3.1 is 31.
bool is_es3(const gl_context_record *ctx) { return ctx->api == API_OPENGLES2 && ctx->version >= 30; }
bool desktop_or_es3(const gl_context_record *ctx) { return vorn_is_desktop(ctx) || is_es3(ctx); }

gl_buffer *null_buffer(const gl_context_record *ctx) { return ctx->shared->null_buffer_obj; }

// Changes a counted slot. An unchanged slot is skipped, which avoids dropping and retaking the
// same reference; a slot must therefore hold null or a valid record before the call, not leftover
// memory.
void set(gl_context_record *ctx, gl_buffer **slot, gl_buffer *buffer) {
    if (*slot != buffer) _vorn_buffer_object_set_ref(ctx, slot, buffer);
}

// Unbinds the buffer from every indexed point of a kind below the limit, as glBindBufferBase
// of name 0 would, then from the kind's generic binding.
void unbind_indexed(gl_context_record *ctx, GLenum target, const gl_buffer_range_binding *slots, uint32_t slots_size,
                    int32_t limit, gl_buffer *buffer) {
    // The limit is signed and may be smaller than the array. The index is widened to int64_t so
    // that a negative limit ends the loop at once rather than turning into a huge unsigned number.
    for (uint32_t i = 0; i < slots_size && static_cast<int64_t>(i) < limit; ++i)
        if (slots[i].buffer == buffer) _vorn_BindBufferBase(target, i, 0);
    // The generic binding is separate from the indexed ones and can hold the buffer even when no
    // indexed point does.
    if (gl_buffer **slot = _vorn_buffer_binding_for_target(ctx, target); slot != nullptr && *slot == buffer)
        _vorn_bind_buffer_target(ctx, target, 0);
}

// Body of glGenBuffers and glCreateBuffers. Both reserve a block of consecutive names; they differ
// in what is stored under each, the placeholder or a new driver record.
void gen_buffers(GLsizei n, GLuint *names, bool create) {
    gl_context_record *ctx = vorn_current();
    const char *caller = create ? "glCreateBuffers" : "glGenBuffers";
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(n %d < 0)", caller, n);
        return;
    }
    if (names == nullptr || n == 0) return;
    gl_shared_objects *shared = ctx->shared;
    // Held from the search to the last store, so that two contexts of the share group calling this
    // at once cannot be given the same free block.
    util_scoped_lock guard(&shared->lock);
    // For n = 3 and first = 5 the caller receives 5, 6 and 7.
    const GLuint first = _vorn_HashFindFreeKeyBlock(shared->buffer_objects, static_cast<GLuint>(n));
    for (GLsizei i = 0; i < n; ++i) {
        const GLuint name = first + static_cast<GLuint>(i);
        names[i] = name;
        void *entry = _vorn_buffer_placeholder();
        if (create) {
            entry = ctx->driver.NewBufferObject(ctx, name);
            if (entry == nullptr) {
                // The loop stops at the first failed allocation. Names handled earlier stay in the
                // table with their records.
                _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", caller);
                return;
            }
        }
        // The table has its own lock, needed besides the shared one because
        // _vorn_buffer_bind_ensure_object takes only the table's.
        _vorn_HashLock(shared->buffer_objects);
        _vorn_HashStoreUnlocked(shared->buffer_objects, name, entry);
        _vorn_HashUnlock(shared->buffer_objects);
    }
}

}  // namespace

bool _vorn_buffer_api_desktop_or_es3(const gl_context_record *ctx) { return desktop_or_es3(ctx); }

// std::call_once makes concurrent first callers wait until the lock and count are set up, so no
// thread receives a half-prepared record.
gl_buffer *_vorn_buffer_placeholder() {
    std::call_once(placeholder_once, [] {
        InitializeCriticalSection(&placeholder_record.lock);
        // The record is static storage and must not be freed, so its count starts far above what
        // stray releases could bring to zero.
        placeholder_record.ref_count = 1000000000;
    });
    return &placeholder_record;
}

// Returns the address of the slot, so callers can both read and replace the binding. Null covers
// an unknown target, a missing extension and an unsuitable API alike.
gl_buffer **_vorn_buffer_binding_for_target(gl_context_record *ctx, GLenum target) {
    // Contexts below ES 3 know just the two vertex targets; this single test spares the cases
    // below from repeating it.
    if (!desktop_or_es3(ctx) && target != GL_ARRAY_BUFFER && target != GL_ELEMENT_ARRAY_BUFFER) return nullptr;
    const gl_extensions &ext = ctx->extensions;
    gl_buffer_bindings &b = ctx->buffers;
    switch (target) {
    case GL_ARRAY_BUFFER: return &ctx->array.array_buffer;
    // The element buffer belongs to the bound vertex array object, so this slot changes with that
    // object and does not exist without one.
    case GL_ELEMENT_ARRAY_BUFFER: return ctx->array.vao != nullptr ? &ctx->array.vao->element_buffer : nullptr;
    case GL_PIXEL_PACK_BUFFER: return &ctx->pack.buffer_obj;
    case GL_PIXEL_UNPACK_BUFFER: return &ctx->unpack.buffer_obj;
    case GL_UNIFORM_BUFFER: return ext.ARB_uniform_buffer_object ? &b.uniform : nullptr;
    case GL_TEXTURE_BUFFER:
        return ctx->api == API_OPENGL_CORE && ext.ARB_texture_buffer_object ? &ctx->texture.buffer : nullptr;
    case GL_TRANSFORM_FEEDBACK_BUFFER: return ext.EXT_transform_feedback ? &ctx->xfb.bound_buffer : nullptr;
    case GL_COPY_READ_BUFFER: return &b.copy_read;
    case GL_COPY_WRITE_BUFFER: return &b.copy_write;
    case GL_DRAW_INDIRECT_BUFFER:
        // Core profile needs the extension, whereas ES has the target from version 3.1 on, hence
        // the comparison with 31.
        return (ctx->api == API_OPENGL_CORE && ext.ARB_draw_indirect) ||
                       (ctx->api == API_OPENGLES2 && ctx->version >= 31)
                   ? &ctx->array.draw_indirect_buffer
                   : nullptr;
    case GL_SHADER_STORAGE_BUFFER: return ext.ARB_shader_storage_buffer_object ? &b.shader_storage : nullptr;
    case GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD: return ext.AMD_pinned_memory ? &b.pinned_memory : nullptr;
    case GL_ATOMIC_COUNTER_BUFFER: return ext.ARB_shader_atomic_counters ? &b.atomic_counter : nullptr;
    default: return nullptr;
    }
}

gl_buffer *_vorn_lookup_buffer(gl_context_record *ctx, GLuint name) {
    if (name == 0) return nullptr;
    return static_cast<gl_buffer *>(_vorn_HashFind(ctx->shared->buffer_objects, name));
}

gl_buffer *_vorn_buffer_object_lookup_checked(gl_context_record *ctx, GLuint name, const char *caller) {
    gl_buffer *b = _vorn_lookup_buffer(ctx, name);
    // A name that was generated but not yet bound counts as non-existent here, because its entry
    // is still the placeholder.
    if (b == nullptr || b == &placeholder_record) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(non-existent buffer object %u)", caller, name);
        return nullptr;
    }
    return b;
}

bool _vorn_buffer_bind_ensure_object(gl_context_record *ctx, GLuint name, gl_buffer **buffer,
                                     const char *caller) {
    // The usual case, a record that already exists, returns without taking the table lock.
    if (*buffer != nullptr && *buffer != &placeholder_record) return true;
    // Find, create and store under one hold of the table's lock, so that two contexts binding
    // the same new name at once end with one record.
    gl_name_table *table = ctx->shared->buffer_objects;
    _vorn_HashLock(table);
    auto *b = static_cast<gl_buffer *>(_vorn_HashFindUnlocked(table, name));
    // Core profile accepts only names that came from glGenBuffers or glCreateBuffers. Elsewhere an
    // unknown name is created on its first bind, just like a reserved one.
    const bool never_generated = b == nullptr && ctx->api == API_OPENGL_CORE;
    // The entry is looked up again under the lock, so a record stored by another context since the
    // caller's lookup is reused and no second one is created.
    if (!never_generated && (b == nullptr || b == &placeholder_record)) {
        b = ctx->driver.NewBufferObject(ctx, name);
        if (b != nullptr) _vorn_HashStoreUnlocked(table, name, b);
    }
    _vorn_HashUnlock(table);
    // Errors are recorded once the table is unlocked, so the reporting code does not run with the
    // lock held.
    if (never_generated) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(non-gen name)", caller);
        return false;
    }
    if (b == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", caller);
        return false;
    }
    *buffer = b;
    return true;
}

// Resolves the target to its slot, then the name to a record, and only then changes the slot; on
// an error the old binding stays.
void _vorn_bind_buffer_target(gl_context_record *ctx, GLenum target, GLuint name) {
    gl_buffer **binding = _vorn_buffer_binding_for_target(ctx, target);
    if (binding == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glBindBufferARB(target 0x%x)", target);
        return;
    }
    // Rebinding the current name is a no-op unless the bound record was deleted. A deleted name
    // can be given out again, so an equal name may then mean a different buffer.
    if (*binding != nullptr && (*binding)->name == name && !(*binding)->delete_pending) return;
    // Name 0 binds the share group's null buffer rather than a null pointer.
    gl_buffer *b = null_buffer(ctx);
    if (name != 0) {
        b = _vorn_lookup_buffer(ctx, name);
        if (!_vorn_buffer_bind_ensure_object(ctx, name, &b, "glBindBuffer")) return;
    }
    set(ctx, binding, b);
    // glArrayElement keeps the element buffer without a count: it must not outlive the binding.
    if (target == GL_ELEMENT_ARRAY_BUFFER) _vorn_array_element_invalidate(ctx, DIRTY_ARRAY);
}

void _vorn_buffer_object_unmap_all(gl_context_record *ctx, gl_buffer *buffer) {
    for (uint32_t slot : {VORN_MAP_USER, VORN_MAP_INTERNAL}) {
        // Only mapped slots reach the driver, so calling this for an unmapped buffer has no
        // effect.
        if (buffer->mappings[slot].pointer == nullptr) continue;
        if (ctx->driver.UnmapBuffer != nullptr) ctx->driver.UnmapBuffer(ctx, buffer, slot);
        buffer->mappings[slot].access = 0;
    }
}

void _vorn_buffer_objects_init(gl_context_record *ctx) {
    gl_buffer_bindings &b = ctx->buffers;
    gl_buffer *null = null_buffer(ctx);
    for (gl_buffer **slot : {&b.copy_read, &b.copy_write, &b.uniform, &b.shader_storage, &b.atomic_counter})
        set(ctx, slot, null);
    // The plain assignment overwrites the pointer without releasing it, so this may run only on a
    // context that holds no indexed bindings yet. The references to the null buffer are taken by
    // the second set of loops.
    for (gl_buffer_range_binding &r : b.uniform_blocks) r = {nullptr, -1, -1, false};
    for (gl_buffer_range_binding &r : b.shader_storage_blocks) r = {nullptr, -1, -1, false};
    // Atomic counter points start with offset and size 0, unlike the -1 of the two kinds above.
    for (gl_buffer_range_binding &r : b.atomic_counters) r = {nullptr, 0, 0, false};
    for (gl_buffer_range_binding &r : b.uniform_blocks) set(ctx, &r.buffer, null);
    for (gl_buffer_range_binding &r : b.shader_storage_blocks) set(ctx, &r.buffer, null);
    for (gl_buffer_range_binding &r : b.atomic_counters) set(ctx, &r.buffer, null);
}

// Drops references by setting the slots to null instead of the null buffer, so the bindings are
// not usable afterwards until they are set up again.
void _vorn_buffer_objects_free(gl_context_record *ctx) {
    gl_buffer_bindings &b = ctx->buffers;
    for (gl_buffer **slot : {&b.copy_read, &b.copy_write, &b.uniform, &b.shader_storage, &b.atomic_counter,
                             &b.pinned_memory, &ctx->xfb.bound_buffer})
        set(ctx, slot, nullptr);
    for (gl_buffer_range_binding &r : b.uniform_blocks) set(ctx, &r.buffer, nullptr);
    for (gl_buffer_range_binding &r : b.shader_storage_blocks) set(ctx, &r.buffer, nullptr);
    for (gl_buffer_range_binding &r : b.atomic_counters) set(ctx, &r.buffer, nullptr);
}

void _vorn_unbind_all_buffer_targets(gl_context_record *ctx) {
    // Read from ctx->shared at the time of the call, so whichever group the context points to then
    // supplies the buffer that replaces the old bindings.
    gl_buffer *null = null_buffer(ctx);
    // These go through the lookup because the element buffer has no slot when no vertex array
    // object is bound.
    for (GLenum t : {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER})
        if (gl_buffer **slot = _vorn_buffer_binding_for_target(ctx, t); slot != nullptr) set(ctx, slot, null);
    // Every other binding of this context also lets go of the old share group: its buffers
    // (and its null buffer) are freed with that group, and a binding left on one would dangle.
    // The pixel stores are reset directly where their targets are not bindable.
    gl_buffer_bindings &b = ctx->buffers;
    for (gl_buffer **slot : {&ctx->pack.buffer_obj, &ctx->unpack.buffer_obj, &ctx->default_packing.buffer_obj,
                             &b.copy_read, &b.copy_write, &b.uniform, &b.shader_storage, &b.atomic_counter,
                             &ctx->texture.buffer, &ctx->array.draw_indirect_buffer, &ctx->xfb.bound_buffer})
        if (*slot != nullptr) set(ctx, slot, null);
    // Pinned memory rests at a null pointer, not at the null buffer, as _vorn_buffer_objects_init
    // leaves it unset.
    if (b.pinned_memory != nullptr) set(ctx, &b.pinned_memory, nullptr);
    for (gl_buffer_range_binding &r : b.uniform_blocks) set(ctx, &r.buffer, null);
    for (gl_buffer_range_binding &r : b.shader_storage_blocks) set(ctx, &r.buffer, null);
    for (gl_buffer_range_binding &r : b.atomic_counters) set(ctx, &r.buffer, null);
}

void GLAPIENTRY _vorn_BindBuffer(GLenum target, GLuint buffer) {
    _vorn_bind_buffer_target(vorn_current(), target, buffer);
}

void GLAPIENTRY _vorn_GenBuffers(GLsizei n, GLuint *buffers) { gen_buffers(n, buffers, false); }
void GLAPIENTRY _vorn_CreateBuffers(GLsizei n, GLuint *buffers) { gen_buffers(n, buffers, true); }

// For each real buffer the order is unmap, unbind from this context, remove the name, mark the
// record and release the table's reference. Releasing comes last because the earlier steps still
// use the record.
void GLAPIENTRY _vorn_DeleteBuffers(GLsizei n, const GLuint *buffers) {
    gl_context_record *ctx = vorn_current();
    // Stored vertices may still draw from a buffer about to go, so they are flushed first.
    vorn_flush_stored_vertices(ctx);
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDeleteBuffersARB(n)");
        return;
    }
    if (buffers == nullptr) return;
    gl_shared_objects *shared = ctx->shared;
    util_scoped_lock guard(&shared->lock);
    for (GLsizei i = 0; i < n; ++i) {
        const GLuint name = buffers[i];
        gl_buffer *b = _vorn_lookup_buffer(ctx, name);
        // Unknown names and 0 are skipped silently. A name listed twice is also harmless: the
        // first pass removed it, so the second finds nothing.
        if (b == nullptr) continue;
        if (b == &placeholder_record) {
            // A reserved name has no object: freeing the name is all there is to do.
            _vorn_HashRemove(shared->buffer_objects, name);
            continue;
        }
        _vorn_buffer_object_unmap_all(ctx, b);
        // Only the current vertex array object is searched; other array objects are not touched by
        // this call.
        if (gl_array_object *vao = ctx->array.vao; vao != nullptr)
            for (gl_array_buffer_binding &vb : vao->bindings)
                if (vb.buffer == b) {
                    set(ctx, &vb.buffer, null_buffer(ctx));
                    ctx->new_state |= DIRTY_ARRAY;
                    // Cached array state may still refer to the old buffer, so it is invalidated
                    // along with the dirty bit.
                    _vorn_array_element_invalidate(ctx, DIRTY_ARRAY);
                }
        // Targets this context does not support give a null slot and are passed over, so the lists
        // below can name them without raising GL_INVALID_ENUM.
        const auto reset = [&](GLenum target) {
            if (gl_buffer **slot = _vorn_buffer_binding_for_target(ctx, target); slot != nullptr && *slot == b)
                _vorn_bind_buffer_target(ctx, target, 0);
        };
        for (GLenum t : {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_DRAW_INDIRECT_BUFFER, GL_COPY_READ_BUFFER,
                         GL_COPY_WRITE_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER})
            reset(t);
        // The indexed feedback points live in the current transform feedback object, apart from
        // the generic binding reset above.
        if (gl_xfb_object *xfb = ctx->xfb.current; xfb != nullptr)
            for (uint32_t k = 0; k < VORN_MAX_XFB_BUFFERS; ++k)
                if (xfb->buffers[k] == b) _vorn_BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, k, 0);
        gl_buffer_bindings &bb = ctx->buffers;
        unbind_indexed(ctx, GL_UNIFORM_BUFFER, bb.uniform_blocks, VORN_MAX_UNIFORM_BLOCK_BINDINGS,
                       ctx->limits.max_uniform_buffer_bindings, b);
        unbind_indexed(ctx, GL_SHADER_STORAGE_BUFFER, bb.shader_storage_blocks, VORN_MAX_SHADER_STORAGE_BINDINGS,
                       ctx->limits.max_shader_storage_buffer_bindings, b);
        unbind_indexed(ctx, GL_ATOMIC_COUNTER_BUFFER, bb.atomic_counters, VORN_MAX_ATOMIC_COUNTER_BINDINGS,
                       ctx->limits.max_atomic_buffer_bindings, b);
        for (GLenum t : {GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER, GL_TEXTURE_BUFFER,
                         GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD})
            reset(t);
        _vorn_HashRemove(shared->buffer_objects, name);
        // Tells _vorn_bind_buffer_target not to trust an equal name where the record is still
        // bound, for example in another context.
        b->delete_pending = true;
        gl_buffer *table_ref = b;
        // Releases the reference held by the table through a local pointer. The record itself
        // lasts as long as other bindings still count it.
        _vorn_buffer_object_set_ref(ctx, &table_ref, nullptr);
    }
}

GLboolean GLAPIENTRY _vorn_IsBuffer(GLuint buffer) {
    gl_context_record *ctx = vorn_current();
    if (vorn_inside_begin_end(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "Inside glBegin/glEnd");
        return GL_FALSE;
    }
    util_scoped_lock guard(&ctx->shared->lock);
    gl_buffer *b = _vorn_lookup_buffer(ctx, buffer);
    // A name from glGenBuffers gives GL_FALSE until its first bind replaces the placeholder; one
    // from glCreateBuffers gives GL_TRUE at once.
    return b != nullptr && b != &placeholder_record ? GL_TRUE : GL_FALSE;
}
