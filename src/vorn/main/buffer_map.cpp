// Buffer mappings: glMapBuffer(Range), the explicit flush and the unmap, target and named.
#include <cinttypes>

#include "vorn/main/buffer_binding.h"
#include "vorn/main/buffer_data.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"

namespace {

// Gives the application a pointer into a buffer's storage, lets it announce written parts, and
// takes the pointer back. Each entry point finds its buffer by target or by name and passes it to
// a shared helper, which does the checks and calls the driver. Mapping, flushing and unmapping all
// work on the buffer's VORN_MAP_USER slot, so a flush or unmap needs an earlier successful map.
// The first failing check decides the error, and the driver is not called after it.
constexpr GLbitfield kReadDisallowed =
    GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_UNSYNCHRONIZED_BIT;

// glMapBuffer's access enum as map bits; 0 when the context does not take it.
GLbitfield map_access_bits(const gl_context_record *ctx, GLenum access) {
    // Outside desktop GL only GL_WRITE_ONLY is taken. The callers turn 0 into GL_INVALID_ENUM
    // before they look for the buffer, so a bad access is reported ahead of a bad target or name.
    switch (access) {
    case GL_READ_ONLY: return vorn_is_desktop(ctx) ? GL_MAP_READ_BIT : 0;
    case GL_WRITE_ONLY: return GL_MAP_WRITE_BIT;
    case GL_READ_WRITE: return vorn_is_desktop(ctx) ? GL_MAP_READ_BIT | GL_MAP_WRITE_BIT : 0;
    default: return 0;
    }
}

// A null buffer is passed on as a null pointer without an error of its own. The length is the
// buffer's present size, so an empty buffer is refused by the length = 0 check with
// GL_INVALID_OPERATION.
void *map_whole(gl_context_record *ctx, gl_buffer *b, GLbitfield bits, const char *caller) {
    return b != nullptr ? _vorn_map_buffer_range(ctx, b, 0, b->size, bits, caller) : nullptr;
}

bool has_map_range(gl_context_record *ctx, const char *caller) {
    if (ctx->extensions.ARB_map_buffer_range) return true;
    _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(ARB_map_buffer_range not supported)", caller);
    return false;
}

// Returns GL_FALSE for a refused call and otherwise whatever the driver reports.
GLboolean unmap(gl_context_record *ctx, gl_buffer *b, const char *caller) {
    if (b == nullptr) return GL_FALSE;
    if (vorn_inside_begin_end(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "Inside glBegin/glEnd");
        return GL_FALSE;
    }
    if (!vorn_buffer_is_mapped(b)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(buffer is not mapped)", caller);
        return GL_FALSE;
    }
    const GLboolean result = ctx->driver.UnmapBuffer(ctx, b, VORN_MAP_USER);
    // Cleared after the driver call, so the driver can still see the access bits of the mapping it
    // ends; this happens whatever result it returned.
    b->mappings[VORN_MAP_USER].access = 0;
    return result;
}

}  // namespace

// Shared by whole-buffer and range maps, so glMapBuffer also has to satisfy the storage checks
// below. Nothing in the buffer changes until all checks have passed.
void *_vorn_map_buffer_range(gl_context_record *ctx, gl_buffer *b, int64_t offset, int64_t length,
                             GLbitfield access, const char *caller) {
    if (vorn_inside_begin_end(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "Inside glBegin/glEnd");
        return nullptr;
    }
    if (offset < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(offset %" PRId64 " < 0)", caller, offset);
        return nullptr;
    }
    if (length < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(length %" PRId64 " < 0)", caller, length);
        return nullptr;
    }
    if (length == 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(length = 0)", caller);
        return nullptr;
    }
    // Buffer storage widens the mask by 0x40 and 0x80, the persistent and coherent bits; without
    // the extension either of them is an undefined bit and gives GL_INVALID_VALUE.
    const GLbitfield allowed = ctx->extensions.ARB_buffer_storage ? 0xFFu : 0x3Fu;
    if (access & ~allowed) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(access has undefined bits set)", caller);
        return nullptr;
    }
    const GLbitfield rw = access & (GL_MAP_READ_BIT | GL_MAP_WRITE_BIT);
    if (rw == 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(access indicates neither read or write)", caller);
        return nullptr;
    }
    // Read access rules these bits out even when write is also asked for: read, write and
    // unsynchronized together are refused, write and unsynchronized pass.
    if ((access & GL_MAP_READ_BIT) && (access & kReadDisallowed)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(read access with disallowed bits)", caller);
        return nullptr;
    }
    if ((access & GL_MAP_FLUSH_EXPLICIT_BIT) && !(access & GL_MAP_WRITE_BIT)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(access has flush explicit without write)", caller);
        return nullptr;
    }
    // The access the storage was made for.
    static constexpr struct {
        GLbitfield bit;
        const char *fault;
    } kNeeds[] = {
        {GL_MAP_READ_BIT, "%s(buffer does not allow read access)"},
        {GL_MAP_WRITE_BIT, "%s(buffer does not allow write access)"},
        {GL_MAP_COHERENT_BIT, "%s(buffer does not allow coherent access)"},
        {GL_MAP_PERSISTENT_BIT, "%s(buffer does not allow persistent access)"},
    };
    // Only bits that are asked for are compared with the storage flags, in table order, so a map
    // that lacks both read and write permission reports read. Each fault text takes the caller's
    // name as its one argument.
    for (const auto &need : kNeeds) {
        if ((access & need.bit) && !(b->storage_flags & need.bit)) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, need.fault, caller);
            return nullptr;
        }
    }
    // Subtracting avoids the overflow that offset + length could cause with huge values. For size
    // 100 and offset 60, length 40 passes and 41 fails; offset 120 leaves -20, so any length is
    // too long.
    if (length > b->size - offset) {
        _vorn_record_error(ctx, GL_INVALID_VALUE,
                           "%s(offset %" PRId64 " + length %" PRId64 " > buffer_size %" PRId64 ")", caller, offset,
                           length, b->size);
        return nullptr;
    }
    // A second map is refused rather than replacing the first, whose pointer the application may
    // still be using.
    if (vorn_buffer_is_mapped(b)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(buffer already mapped)", caller);
        return nullptr;
    }
    if (b->size == 0) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s(buffer size = 0)", caller);
        return nullptr;
    }
    void *pointer = ctx->driver.MapBufferRange(ctx, offset, length, access, b, VORN_MAP_USER);
    // The error accompanies the null pointer, which is then returned as the result.
    if (pointer == nullptr) _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s(map failed)", caller);
    if (access & GL_MAP_WRITE_BIT) b->written = true;
    return pointer;
}

// Applies only to mappings made with GL_MAP_FLUSH_EXPLICIT_BIT. The buffer must not be null; both
// entry points test that first.
void _vorn_flush_mapped_buffer_range(gl_context_record *ctx, gl_buffer *b, int64_t offset, int64_t length,
                                     const char *caller) {
    if (!has_map_range(ctx, caller)) return;
    if (offset < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(offset %" PRId64 " < 0)", caller, offset);
        return;
    }
    if (length < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(length %" PRId64 " < 0)", caller, length);
        return;
    }
    if (!vorn_buffer_is_mapped(b)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(buffer is not mapped)", caller);
        return;
    }
    // The limit is the mapping, not the buffer: for 64 mapped bytes, offset 32 allows a length of
    // up to 32, wherever in the buffer the mapping starts.
    const gl_buffer_map_slot &map = b->mappings[VORN_MAP_USER];
    if (!(map.access & GL_MAP_FLUSH_EXPLICIT_BIT)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(GL_MAP_FLUSH_EXPLICIT_BIT not set)", caller);
        return;
    }
    // The offset is relative to the mapped range.
    if (length > map.length - offset) {
        _vorn_record_error(ctx, GL_INVALID_VALUE,
                           "%s(offset %" PRId64 " + length %" PRId64 " > mapped length %" PRId64 ")", caller, offset,
                           length, map.length);
        return;
    }
    // The driver hook is optional; without one a valid flush ends here with no error. The offset
    // is handed over still relative to the mapping.
    if (ctx->driver.FlushMappedBufferRange != nullptr)
        ctx->driver.FlushMappedBufferRange(ctx, offset, length, b, VORN_MAP_USER);
}

void *GLAPIENTRY _vorn_MapBuffer(GLenum target, GLenum access) {
    gl_context_record *ctx = vorn_current();
    const GLbitfield bits = map_access_bits(ctx, access);
    if (bits == 0) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glMapBuffer(invalid access)");
        return nullptr;
    }
    return map_whole(ctx, _vorn_bound_buffer_for_call(ctx, target, "glMapBuffer", GL_INVALID_OPERATION), bits,
                     "glMapBuffer");
}

void *GLAPIENTRY _vorn_MapNamedBuffer(GLuint buffer, GLenum access) {
    gl_context_record *ctx = vorn_current();
    const GLbitfield bits = map_access_bits(ctx, access);
    if (bits == 0) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glMapNamedBuffer(invalid access)");
        return nullptr;
    }
    return map_whole(ctx, _vorn_buffer_object_lookup_checked(ctx, buffer, "glMapNamedBuffer"), bits,
                     "glMapNamedBuffer");
}

void *GLAPIENTRY _vorn_MapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glMapBufferRange";
    // Checked before the buffer is looked up, so a context without the extension reports that
    // first. The flush calls do it the other way round, since their extension check sits in the
    // shared helper.
    if (!has_map_range(ctx, caller)) return nullptr;
    gl_buffer *b = _vorn_bound_buffer_for_call(ctx, target, caller, GL_INVALID_OPERATION);
    return b != nullptr ? _vorn_map_buffer_range(ctx, b, offset, length, access, caller) : nullptr;
}

void *GLAPIENTRY _vorn_MapNamedBufferRange(GLuint buffer, GLintptr offset, GLsizeiptr length, GLbitfield access) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glMapNamedBufferRange";
    if (!has_map_range(ctx, caller)) return nullptr;
    gl_buffer *b = _vorn_buffer_object_lookup_checked(ctx, buffer, caller);
    return b != nullptr ? _vorn_map_buffer_range(ctx, b, offset, length, access, caller) : nullptr;
}

void GLAPIENTRY _vorn_FlushMappedBufferRange(GLenum target, GLintptr offset, GLsizeiptr length) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glFlushMappedBufferRange";
    // On a failed lookup the call ends here, before the extension and range checks.
    if (gl_buffer *b = _vorn_bound_buffer_for_call(ctx, target, caller, GL_INVALID_OPERATION))
        _vorn_flush_mapped_buffer_range(ctx, b, offset, length, caller);
}

void GLAPIENTRY _vorn_FlushMappedNamedBufferRange(GLuint buffer, GLintptr offset, GLsizeiptr length) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glFlushMappedNamedBufferRange";
    if (gl_buffer *b = _vorn_buffer_object_lookup_checked(ctx, buffer, caller))
        _vorn_flush_mapped_buffer_range(ctx, b, offset, length, caller);
}

GLboolean GLAPIENTRY _vorn_UnmapBuffer(GLenum target) {
    gl_context_record *ctx = vorn_current();
    return unmap(ctx, _vorn_bound_buffer_for_call(ctx, target, "glUnmapBuffer", GL_INVALID_OPERATION),
                 "glUnmapBuffer");
}

// Differs from the target form only in the lookup; unmap turns a null result into GL_FALSE.
GLboolean GLAPIENTRY _vorn_UnmapNamedBuffer(GLuint buffer) {
    gl_context_record *ctx = vorn_current();
    return unmap(ctx, _vorn_buffer_object_lookup_checked(ctx, buffer, "glUnmapNamedBuffer"), "glUnmapNamedBuffer");
}
