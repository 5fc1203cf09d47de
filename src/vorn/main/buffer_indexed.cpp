// glBindBufferBase/Range and glBindBuffersBase/Range: the uniform-block, shader-storage,
// atomic-counter and transform-feedback binding points of the context.
#include "vorn/main/buffer_indexed.h"

#include <cinttypes>

#include "util/scoped_lock.h"
#include "vorn/main/buffer_binding.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"
#include "vorn/main/transform_feedback.h"

namespace {

// Attaches buffers to numbered binding points, one index per call or a run of consecutive indexes,
// after checking index, offset and size against the context's limits. Single binds resolve the
// buffer name first, then update both the generic binding and the indexed slot. Multi-binds go
// through bind_buffers, which refuses the whole call on a bad target or index run, flushes once,
// then handles the entries one by one under the buffer table's lock and leaves the generic
// bindings alone. Unbinding stores the shared null buffer object in the slot. Block and counter
// slots are written only after stored vertices are flushed and dirty bits raised.
enum class block_kind : uint8_t { uniform, shader_storage };

// Name 0 resolves to this shared object rather than to nullptr, so "nothing bound" is tested by
// comparing with it, while nullptr from a lookup means the name was refused.
gl_buffer *null_buffer(const gl_context_record *ctx) { return ctx->shared->null_buffer_obj; }

// Rebinding the object a slot already holds skips the reference call altogether; every buffer
// pointer stored by this code goes through here.
void set(gl_context_record *ctx, gl_buffer **slot, gl_buffer *buffer) {
    if (*slot != buffer) _vorn_buffer_object_set_ref(ctx, slot, buffer);
}

// Turns a signed context limit into a usable count that never exceeds the array size: with 16
// slots, a limit of -1 gives 0, 8 gives 8 and 90 gives 16. The sign test must come first, since -1
// cast to unsigned would be a huge value and yield all 16 slots.
uint32_t clamp_limit(int32_t limit, uint32_t slots) {
    return limit < 0 ? 0u : static_cast<uint32_t>(limit) < slots ? static_cast<uint32_t>(limit) : slots;
}

// The pieces of one block kind: limit, alignment, arrays, generic binding and usage bit.
struct block_points {
    // Already clamped to the array size, so an index below it is a valid subscript of slots.
    uint32_t limit;
    // Offsets are tested with the mask alignment - 1, which means "is a multiple" only for a power
    // of two; 0 or less turns the check off.
    int64_t alignment;
    // Points into ctx->buffers, as generic does, so the struct is a cheap view to build per call
    // and owns nothing.
    gl_buffer_range_binding *slots;
    gl_buffer **generic;
    uint32_t usage_bit;
    uint64_t dirty;
    const char *limit_name;
    const char *alignment_name;
    const char *target_name;
};

// Both branches fill the fields in declaration order by aggregate initialisation, so a field added
// to or moved within block_points must be changed in both lists.
block_points points_of(gl_context_record *ctx, block_kind kind) {
    gl_buffer_bindings &b = ctx->buffers;
    const gl_limits &lim = ctx->limits;
    if (kind == block_kind::uniform)
        return {clamp_limit(lim.max_uniform_buffer_bindings, VORN_MAX_UNIFORM_BLOCK_BINDINGS),
                lim.uniform_buffer_offset_alignment, b.uniform_blocks, &b.uniform, VORN_BUFFER_USAGE_UNIFORM,
                b.driver_flags.uniform_buffer, "GL_MAX_UNIFORM_BUFFER_BINDINGS", "GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT",
                "GL_UNIFORM_BUFFER"};
    return {clamp_limit(lim.max_shader_storage_buffer_bindings, VORN_MAX_SHADER_STORAGE_BINDINGS),
            lim.shader_storage_buffer_offset_alignment, b.shader_storage_blocks, &b.shader_storage,
            VORN_BUFFER_USAGE_SHADER_STORAGE, b.driver_flags.shader_storage_buffer,
            "GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS", "GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT",
            "GL_SHADER_STORAGE_BUFFER"};
}

uint32_t atomic_limit(const gl_context_record *ctx) {
    return clamp_limit(ctx->limits.max_atomic_buffer_bindings, VORN_MAX_ATOMIC_COUNTER_BINDINGS);
}
uint32_t xfb_limit(const gl_context_record *ctx) {
    return clamp_limit(ctx->limits.max_transform_feedback_buffers, VORN_MAX_XFB_BUFFERS);
}

// The flush comes before the caller touches a slot, so that vertices stored so far go out with the
// bindings they were issued under. Call it before the store, not after.
void flush_and_mark(gl_context_record *ctx, uint64_t mask) {
    vorn_flush_stored_vertices(ctx);
    ctx->driver_dirty_bits |= mask;
}

// Writes the slot without any check or flush; callers have done both. An unbound slot is passed as
// offset and size -1.
void store_block(gl_context_record *ctx, const block_points &p, gl_buffer_range_binding &slot, gl_buffer *buffer,
                 int64_t offset, int64_t size, bool automatic) {
    set(ctx, &slot.buffer, buffer);
    slot.offset = offset;
    slot.size = size;
    slot.automatic_size = automatic;
    // Only a real range leaves a trace in the usage history. A base bind passes size 0 and counts;
    // an unbind passes -1 and so leaves the null buffer unmarked.
    if (size >= 0) buffer->usage_history |= p.usage_bit;
}

void bind_block(gl_context_record *ctx, const block_points &p, uint32_t index, gl_buffer *buffer, int64_t offset,
                int64_t size, bool automatic) {
    gl_buffer_range_binding &slot = p.slots[index];
    // An identical rebind costs no flush. automatic_size is part of the comparison because a base
    // bind and a range bind may agree on the other fields and still differ in how their size
    // follows the buffer.
    if (slot.buffer == buffer && slot.offset == offset && slot.size == size && slot.automatic_size == automatic)
        return;
    flush_and_mark(ctx, p.dirty);
    store_block(ctx, p, slot, buffer, offset, size, automatic);
}

// Whatever range comes with the null buffer is dropped and -1 stored for both fields, so callers
// need not special-case an unbind as they do for blocks.
void store_counter(gl_context_record *ctx, gl_buffer_range_binding &slot, gl_buffer *buffer, int64_t offset,
                   int64_t size) {
    set(ctx, &slot.buffer, buffer);
    if (buffer == null_buffer(ctx)) {
        slot.offset = slot.size = -1;
        return;
    }
    slot.offset = offset;
    slot.size = size;
    buffer->usage_history |= VORN_BUFFER_USAGE_ATOMIC;
}

// Index and offset are checked before anything is written, so a refused call leaves both the
// generic binding and the slot as they were.
void bind_counter(gl_context_record *ctx, GLuint index, gl_buffer *buffer, int64_t offset, int64_t size,
                  const char *caller) {
    if (index >= atomic_limit(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(index=%u)", caller, index);
        return;
    }
    // Counter offsets go in steps of 4 bytes: 8 passes, 6 leaves a remainder of 2 and is refused.
    if (offset % 4 != 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(offset misaligned %" PRId64 "/%d)", caller, offset, 4);
        return;
    }
    gl_buffer_bindings &b = ctx->buffers;
    set(ctx, &b.atomic_counter, buffer);
    gl_buffer_range_binding &slot = b.atomic_counters[index];
    // The generic binding has been updated by now, so this shortcut skips only the indexed slot:
    // binding the same range again still makes the buffer the current generic one.
    if (slot.buffer == buffer && slot.offset == offset && slot.size == size) return;
    flush_and_mark(ctx, b.driver_flags.atomic_buffer);
    store_counter(ctx, slot, buffer, offset, size);
}

// The buffer of a single bind: created on first bind of a free or reserved name outside
// core profile, as glBindBuffer does; before the target is looked at.
bool single_bind_buffer(gl_context_record *ctx, GLuint name, gl_buffer **out, const char *caller) {
    *out = null_buffer(ctx);
    // Name 0 is an unbind and succeeds with the null buffer, without touching the name table.
    if (name == 0) return true;
    *out = _vorn_lookup_buffer(ctx, name);
    // Gets the lookup result through out and may replace it with a newly created object; on false
    // the callers return without recording an error of their own.
    return _vorn_buffer_bind_ensure_object(ctx, name, out, caller);
}

// Writes kind only when it returns true; a caller that reads kind regardless must initialise it
// first, as bind_buffers does.
bool block_target(GLenum target, block_kind *kind) {
    if (target == GL_UNIFORM_BUFFER) *kind = block_kind::uniform;
    else if (target == GL_SHADER_STORAGE_BUFFER) *kind = block_kind::shader_storage;
    else return false;
    return true;
}

// The target gate of the multi-binds.
bool multibind_target_open(gl_context_record *ctx, GLenum target, const char *caller) {
    const gl_extensions &ext = ctx->extensions;
    // Starts closed, so a target without a case is refused in the same way as one whose extension
    // is off.
    bool open = false;
    switch (target) {
    case GL_UNIFORM_BUFFER: open = ext.ARB_uniform_buffer_object; break;
    case GL_SHADER_STORAGE_BUFFER: open = ext.ARB_shader_storage_buffer_object; break;
    case GL_ATOMIC_COUNTER_BUFFER: open = ext.ARB_shader_atomic_counters; break;
    case GL_TRANSFORM_FEEDBACK_BUFFER: open = ext.EXT_transform_feedback; break;
    default: break;
    }
    if (!open) _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(target=%s)", caller, enum_name(target));
    return open;
}

// Per-entry checks of glBindBuffersRange; false skips the entry.
bool range_entry_ok(gl_context_record *ctx, GLenum target, uint32_t i, int64_t offset, int64_t size) {
    if (offset < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glBindBuffersRange(offsets[%u]=%" PRId64 " < 0)", i, offset);
        return false;
    }
    if (size <= 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glBindBuffersRange(sizes[%u]=%" PRId64 " <= 0)", i, size);
        return false;
    }
    // Left uninitialised on purpose of use: it is read only inside the branch where block_target
    // has set it.
    block_kind kind;
    if (block_target(target, &kind)) {
        const block_points p = points_of(ctx, kind);
        // With an alignment of 256 the mask is 255: offset 512 gives 0 and passes, offset 300
        // gives 44 and is refused. The test for > 0 matters because an alignment of 0 would make
        // the mask all ones and refuse every offset but 0.
        if (p.alignment > 0 && (offset & (p.alignment - 1)) != 0) {
            _vorn_record_error(ctx, GL_INVALID_VALUE,
                               "glBindBuffersRange(offsets[%u]=%" PRId64
                               " is misaligned; it must be a multiple of the value of %s=%u when target=%s)",
                               i, offset, p.alignment_name, static_cast<uint32_t>(p.alignment), p.target_name);
            return false;
        }
        return true;
    }
    if (target == GL_ATOMIC_COUNTER_BUFFER) {
        if (offset % 4 != 0) {
            _vorn_record_error(ctx, GL_INVALID_VALUE,
                               "glBindBuffersRange(offsets[%u]=%" PRId64
                               " is misaligned; it must be a multiple of %d when target=GL_ATOMIC_COUNTER_BUFFER)",
                               i, offset, 4);
            return false;
        }
        return true;
    }
    // Only the transform-feedback target is left here, since bind_buffers has turned away every
    // other one. It is also the only target whose size must be a multiple of 4.
    if (offset % 4 != 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE,
                           "glBindBuffersRange(offsets[%u]=%" PRId64
                           " is misaligned; it must be a multiple of 4 when target=GL_TRANSFORM_FEEDBACK_BUFFER)",
                           i, offset);
        return false;
    }
    if (size % 4 != 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE,
                           "glBindBuffersRange(sizes[%u]=%" PRId64
                           " is misaligned; it must be a multiple of 4 when target=GL_TRANSFORM_FEEDBACK_BUFFER)",
                           i, size);
        return false;
    }
    return true;
}

// Shared body of both multi-binds. Errors found before the flush cancel the whole call; errors
// found inside the loop cost only their own entry. With range false, offsets and sizes are null
// and must not be read.
void bind_buffers(GLenum target, GLuint first, GLsizei count, const GLuint *names, const GLintptr *offsets,
                  const GLsizeiptr *sizes, bool range) {
    gl_context_record *ctx = vorn_current();
    const char *caller = range ? "glBindBuffersRange" : "glBindBuffersBase";
    if (target != GL_UNIFORM_BUFFER && target != GL_SHADER_STORAGE_BUFFER && target != GL_ATOMIC_COUNTER_BUFFER &&
        target != GL_TRANSFORM_FEEDBACK_BUFFER) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(target=%s)", caller, enum_name(target));
        return;
    }
    if (!multibind_target_open(ctx, target, caller)) return;
    // A driver without transform-feedback objects leaves the context without a current one.
    gl_xfb_object *xfb = ctx->xfb.current;
    if (target == GL_TRANSFORM_FEEDBACK_BUFFER && xfb != nullptr && xfb->active) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION,
                           "%s(Changing transform feedback buffers while transform feedback is active)", caller);
        return;
    }
    // The initial value lets points_of run for counter and transform-feedback targets too; p is
    // then filled for uniform blocks but not used.
    block_kind kind = block_kind::uniform;
    const bool is_block = block_target(target, &kind);
    const block_points p = points_of(ctx, kind);
    uint32_t limit = 0;
    const char *limit_name = nullptr;
    uint64_t dirty = 0;
    if (is_block) {
        limit = p.limit, limit_name = p.limit_name, dirty = p.dirty;
    } else if (target == GL_ATOMIC_COUNTER_BUFFER) {
        limit = atomic_limit(ctx), limit_name = "GL_MAX_ATOMIC_BUFFER_BINDINGS";
        dirty = ctx->buffers.driver_flags.atomic_buffer;
    } else {
        limit = xfb_limit(ctx), limit_name = "GL_MAX_TRANSFORM_FEEDBACK_BUFFERS";
        dirty = ctx->buffers.driver_flags.transform_feedback;
    }
    // In 64 bits a negative count or a wrapping first + count is refused as too large.
    if (count < 0 || int64_t{first} + count > int64_t{limit}) {
        // Example: with a limit of 16, first=12 and count=4 reach exactly 16 and pass, count=5
        // gives 17 and is refused. After this check first + count fits 32 bits, so the loops below
        // cannot wrap.
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(first=%u + count=%d > the value of %s=%u)", caller, first,
                           count, limit_name, limit);
        return;
    }
    // One flush covers the run and happens before the first slot changes, even if entries are
    // skipped later or count is 0.
    flush_and_mark(ctx, dirty);
    gl_buffer *null = null_buffer(ctx);
    gl_buffer_range_binding *counters = ctx->buffers.atomic_counters;
    // A null name array unbinds the whole run. Offsets and sizes are not looked at, and no lock is
    // needed because no name is looked up.
    if (names == nullptr) {
        for (uint32_t index = first; index < first + static_cast<uint32_t>(count); ++index) {
            if (is_block) store_block(ctx, p, p.slots[index], null, -1, -1, true);
            else if (target == GL_ATOMIC_COUNTER_BUFFER) store_counter(ctx, counters[index], null, -1, -1);
            else if (xfb != nullptr) _vorn_set_xfb_binding(ctx, xfb, index, null, 0, 0);
        }
        return;
    }
    gl_name_table *table = ctx->shared->buffer_objects;
    _vorn_HashLock(table);
    for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
        // Messages and input arrays use i, the slots use index: with first=4, the entry i=2 lands
        // in slot 6.
        const uint32_t index = first + i;
        const int64_t offset = range ? offsets[i] : 0, size = range ? sizes[i] : 0;
        // The range is checked before the name, so an entry with name 0 and a bad range is skipped
        // as well and its slot keeps the old buffer.
        if (range && !range_entry_ok(ctx, target, i, offset, size)) continue;
        // A slot that already holds the named buffer saves the table lookup. Without a current
        // transform-feedback object there is no slot to compare, so the name is looked up and can
        // still raise its error.
        gl_buffer *current = is_block ? p.slots[index].buffer
                             : target == GL_ATOMIC_COUNTER_BUFFER ? counters[index].buffer
                             : xfb != nullptr                     ? xfb->buffers[index]
                                                                  : nullptr;
        gl_buffer *b = current != nullptr && current->name == names[i]
                           ? current
                           : _vorn_multibind_buffer_lookup(ctx, names, i, caller);
        // The lookup has recorded the error. The loop goes on instead of returning, which keeps
        // the valid entries and makes sure the unlock at the end is reached.
        if (b == nullptr) continue;
        if (is_block) {
            // Unbinding ignores the entry's range and stores -1 for both fields, which also keeps
            // the usage bit off the null buffer.
            if (b == null) store_block(ctx, p, p.slots[index], null, -1, -1, !range);
            else store_block(ctx, p, p.slots[index], b, offset, size, !range);
        } else if (target == GL_ATOMIC_COUNTER_BUFFER) {
            store_counter(ctx, counters[index], b, offset, size);
        } else if (xfb != nullptr) {
            _vorn_set_xfb_binding(ctx, xfb, index, b, offset, size);
        }
    }
    _vorn_HashUnlock(table);
}

}  // namespace

// Uses the unlocked find because the caller holds the table's lock for the whole run.
gl_buffer *_vorn_multibind_buffer_lookup(gl_context_record *ctx, const GLuint *names, uint32_t i,
                                         const char *caller) {
    if (names[i] == 0) return null_buffer(ctx);
    auto *b = static_cast<gl_buffer *>(_vorn_HashFindUnlocked(ctx->shared->buffer_objects, names[i]));
    // A name that was reserved but never given an object maps to the placeholder; it counts as
    // missing here, where a single bind may create the object.
    if (b == nullptr || b == _vorn_buffer_placeholder()) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION,
                           "%s(buffers[%u]=%u is not zero or the name of an existing buffer object)", caller, i,
                           names[i]);
        return nullptr;
    }
    return b;
}

// Keeps buffer, name, offset and size of one index in step. It checks nothing: the index must be
// below the transform-feedback limit and the object should not be active.
void _vorn_set_xfb_binding(gl_context_record *ctx, gl_xfb_object *xfb, uint32_t index, gl_buffer *buffer,
                           int64_t offset, int64_t size) {
    set(ctx, &xfb->buffers[index], buffer);
    xfb->buffer_names[index] = buffer != nullptr ? buffer->name : 0;
    xfb->offset[index] = offset;
    xfb->requested_size[index] = size;
}

// Runs every check before the first write, so an error leaves the old bindings intact. A null xfb
// is accepted: the arguments are still checked and the generic binding still moves, but no indexed
// slot is written.
void _vorn_bind_xfb_buffer_range(gl_context_record *ctx, gl_xfb_object *xfb, GLuint index, gl_buffer *buffer,
                                 int64_t offset, int64_t size, bool named) {
    const char *caller = named ? "glTransformFeedbackBufferRange" : "glBindBufferRange";
    if (xfb != nullptr && xfb->active) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(transform feedback active)", caller);
        return;
    }
    if (index >= xfb_limit(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(index=%u out of bounds)", caller, index);
        return;
    }
    if (size % 4 != 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(size=%" PRId64 " must be a multiple of four)", caller, size);
        return;
    }
    // The remainder keeps the sign in C++, so offset -3 gives -3 and is reported here as
    // misaligned, while -4 gives 0 and is caught by the next check.
    if (offset % 4 != 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(offset=%" PRId64 " must be a multiple of four)", caller,
                           offset);
        return;
    }
    if (offset < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(offset=%" PRId64 " must be >= 0)", caller, offset);
        return;
    }
    // The size may be 0 or negative only when a glBindBufferRange call unbinds; named calls need a
    // positive size even with the null buffer.
    if (size <= 0 && (named || buffer != null_buffer(ctx))) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(size=%" PRId64 " must be > 0)", caller, size);
        return;
    }
    if (!named) set(ctx, &ctx->xfb.bound_buffer, buffer);
    if (xfb != nullptr) _vorn_set_xfb_binding(ctx, xfb, index, buffer, offset, size);
}

void _vorn_bind_xfb_buffer_base(gl_context_record *ctx, gl_xfb_object *xfb, GLuint index, gl_buffer *buffer,
                                bool named) {
    const char *caller = named ? "glTransformFeedbackBufferBase" : "glBindBufferBase";
    if (xfb != nullptr && xfb->active) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(transform feedback active)", caller);
        return;
    }
    if (index >= xfb_limit(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(index=%u out of bounds)", caller, index);
        return;
    }
    if (!named) set(ctx, &ctx->xfb.bound_buffer, buffer);
    // Offset 0 and requested size 0 mark a base bind; _vorn_bound_range_size takes a size of 0 as
    // "up to the end of the buffer".
    if (xfb != nullptr) _vorn_set_xfb_binding(ctx, xfb, index, buffer, 0, 0);
}

int64_t _vorn_bound_range_size(const gl_buffer *buffer, int64_t offset, int64_t size, bool automatic) {
    // Unbound block and counter slots hold offset -1 and so end up here with 0 bytes.
    if (buffer == nullptr || offset < 0 || offset >= buffer->size) return 0;
    const int64_t available = buffer->size - offset;
    // For a buffer of 1024 bytes and offset 256, 768 are available: size 512 gives 512, size 1000
    // gives 768, and size 0 or an automatic binding gives 768. The result follows the buffer's
    // size at the time of the call.
    return automatic || size <= 0 || size > available ? available : size;
}

void GLAPIENTRY _vorn_BindBufferBase(GLenum target, GLuint index, GLuint name) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glBindBufferBase";
    gl_buffer *b = nullptr;
    if (!single_bind_buffer(ctx, name, &b, caller)) return;
    const bool is_null = b == null_buffer(ctx);
    block_kind kind;
    if (block_target(target, &kind)) {
        const block_points p = points_of(ctx, kind);
        if (index >= p.limit) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(index=%u)", caller, index);
            return;
        }
        set(ctx, p.generic, b);
        // The slot records offset and size 0 with automatic_size set, so no byte count is frozen
        // at bind time; the null buffer gets -1 for both instead.
        bind_block(ctx, p, index, b, is_null ? -1 : 0, is_null ? -1 : 0, true);
        return;
    }
    switch (target) {
    case GL_ATOMIC_COUNTER_BUFFER: bind_counter(ctx, index, b, 0, 0, caller); return;
    case GL_TRANSFORM_FEEDBACK_BUFFER: _vorn_bind_xfb_buffer_base(ctx, ctx->xfb.current, index, b, false); return;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "glBindBufferBase(target)"); return;
    }
}

void GLAPIENTRY _vorn_BindBufferRange(GLenum target, GLuint index, GLuint name, GLintptr offset, GLsizeiptr size) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glBindBufferRange";
    gl_buffer *b = nullptr;
    if (!single_bind_buffer(ctx, name, &b, caller)) return;
    // Goes by the name, so unbinding with name 0 may pass any size. It runs before the target
    // check: an unknown target with size 0 and a non-zero name reports GL_INVALID_VALUE, not
    // GL_INVALID_ENUM.
    if (name != 0 && size <= 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glBindBufferRange(size=%" PRId64 ")", int64_t{size});
        return;
    }
    const bool is_null = b == null_buffer(ctx);
    block_kind kind;
    const bool is_block = block_target(target, &kind);
    // A range before the buffer's start can never be read.
    if ((is_block || target == GL_ATOMIC_COUNTER_BUFFER) && !is_null && offset < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glBindBufferRange(offset=%" PRId64 " < 0)", int64_t{offset});
        return;
    }
    if (is_block) {
        const block_points p = points_of(ctx, kind);
        if (index >= p.limit) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glBindBufferRange(index=%u)", index);
            return;
        }
        if (p.alignment > 0 && (offset & (p.alignment - 1)) != 0) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glBindBufferRange(offset misaligned %" PRId64 "/%d)",
                               int64_t{offset}, static_cast<int>(p.alignment));
            return;
        }
        set(ctx, p.generic, b);
        // For an unbind the caller's offset and size are replaced by -1, though the offset has
        // still had to pass the alignment check above.
        bind_block(ctx, p, index, b, is_null ? -1 : offset, is_null ? -1 : size, false);
        return;
    }
    // The remaining targets check index and alignment in their own helpers. A negative
    // transform-feedback offset is refused there too.
    switch (target) {
    case GL_ATOMIC_COUNTER_BUFFER: bind_counter(ctx, index, b, offset, size, caller); return;
    case GL_TRANSFORM_FEEDBACK_BUFFER:
        _vorn_bind_xfb_buffer_range(ctx, ctx->xfb.current, index, b, offset, size, false);
        return;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "glBindBufferRange(target)"); return;
    }
}

void GLAPIENTRY _vorn_BindBuffersBase(GLenum target, GLuint first, GLsizei count, const GLuint *buffers) {
    bind_buffers(target, first, count, buffers, nullptr, nullptr, false);
}

void GLAPIENTRY _vorn_BindBuffersRange(GLenum target, GLuint first, GLsizei count, const GLuint *buffers,
                                       const GLintptr *offsets, const GLsizeiptr *sizes) {
    bind_buffers(target, first, count, buffers, offsets, sizes, true);
}

namespace {

// The object of a named transform-feedback call: 0 is the default object.
gl_xfb_object *xfb_for_call(gl_context_record *ctx, GLuint name, const char *caller) {
    auto *xfb = name == 0 ? ctx->xfb.default_object
                          : static_cast<gl_xfb_object *>(_vorn_HashFind(ctx->xfb.xfb_table, name));
    if (xfb == nullptr)
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(xfb=%u: non-generated object name)", caller, name);
    return xfb;
}

// A reserved name has no record to bind: it counts as missing.
gl_buffer *xfb_buffer_for_call(gl_context_record *ctx, GLuint name, GLenum error, const char *message) {
    if (name == 0) return null_buffer(ctx);
    gl_buffer *b = _vorn_lookup_buffer(ctx, name);
    if (b == nullptr || b == _vorn_buffer_placeholder()) {
        _vorn_record_error(ctx, error, message, name);
        return nullptr;
    }
    return b;
}

}  // namespace

void GLAPIENTRY _vorn_TransformFeedbackBufferBase(GLuint xfb_name, GLuint index, GLuint buffer) {
    gl_context_record *ctx = vorn_current();
    // The object is resolved before the buffer, so when both names are bad only the object's error
    // is raised.
    gl_xfb_object *xfb = xfb_for_call(ctx, xfb_name, "glTransformFeedbackBufferBase");
    if (xfb == nullptr) return;
    gl_buffer *b = xfb_buffer_for_call(ctx, buffer, GL_INVALID_VALUE, "glTransformFeedbackBufferBase(invalid buffer=%u)");
    if (b != nullptr) _vorn_bind_xfb_buffer_base(ctx, xfb, index, b, true);
}

void GLAPIENTRY _vorn_TransformFeedbackBufferRange(GLuint xfb_name, GLuint index, GLuint buffer, GLintptr offset,
                                                   GLsizeiptr size) {
    gl_context_record *ctx = vorn_current();
    gl_xfb_object *xfb = xfb_for_call(ctx, xfb_name, "glTransformFeedbackBufferRange");
    if (xfb == nullptr) return;
    gl_buffer *b = xfb_buffer_for_call(ctx, buffer, GL_INVALID_VALUE, "glTransformFeedbackBufferRange(invalid buffer=%u)");
    if (b != nullptr) _vorn_bind_xfb_buffer_range(ctx, xfb, index, b, offset, size, true);
}

// Takes no size, so it stores a requested size of 0, as a base bind does, but with the given
// offset. All argument checks come before the buffer lookup.
void GLAPIENTRY _vorn_BindBufferOffsetEXT(GLenum target, GLuint index, GLuint buffer, GLintptr offset) {
    gl_context_record *ctx = vorn_current();
    if (target != GL_TRANSFORM_FEEDBACK_BUFFER) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glBindBufferOffsetEXT(target)");
        return;
    }
    gl_xfb_object *xfb = ctx->xfb.current;
    if (xfb != nullptr && xfb->active) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBindBufferOffsetEXT(transform feedback active)");
        return;
    }
    if (index >= xfb_limit(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glBindBufferOffsetEXT(index=%u)", index);
        return;
    }
    if (offset % 4 != 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glBindBufferOffsetEXT(offset=%" PRId64 ")", int64_t{offset});
        return;
    }
    gl_buffer *b = xfb_buffer_for_call(ctx, buffer, GL_INVALID_OPERATION, "glBindBufferOffsetEXT(invalid buffer=%u)");
    if (b == nullptr) return;
    set(ctx, &ctx->xfb.bound_buffer, b);
    if (xfb != nullptr) _vorn_set_xfb_binding(ctx, xfb, index, b, offset, 0);
}
