// Buffer data and storage, sub-data writes and reads, copies, invalidation and parameter
// queries; the target and named forms share one core per operation.
#include "vorn/main/buffer_data.h"

#include <algorithm>
#include <cinttypes>
#include <limits>

#include "vorn/main/buffer_binding.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/hash.h"
#include "vorn/main/new_state.h"
#include "vorn/main/shared.h"

namespace {

// Validates the GL calls that replace, write, read, copy, invalidate and query buffer contents,
// then hands the accepted ones to the driver. An entry point turns a target or a name into a
// gl_buffer, and a null result means the error is already recorded and the call ends. The shared
// cores then test arguments and buffer state before they change anything. The user mapping slot,
// the immutable flag and the storage flags decide what is refused; a persistent mapping does not
// block access. Range tests compare the size with what remains after the offset, which relies on
// negative values having been turned away first.
constexpr GLbitfield kDataStorageFlags = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_DYNAMIC_STORAGE_BIT;
// The complete set of flags _vorn_buffer_storage accepts; a bit outside it is GL_INVALID_VALUE. A
// new storage flag has to be added here before an application can pass it.
constexpr GLbitfield kStorageFlagBits = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT |
                                        GL_MAP_COHERENT_BIT | GL_DYNAMIC_STORAGE_BIT | GL_CLIENT_STORAGE_BIT;

// The accepted set grows with the API: static and dynamic draw pass everywhere, stream draw is
// refused for API_OPENGLES, and the read and copy usages need desktop GL or ES 3.
bool usage_accepted(const gl_context_record *ctx, GLenum usage) {
    switch (usage) {
    case GL_STATIC_DRAW:
    case GL_DYNAMIC_DRAW: return true;
    case GL_STREAM_DRAW: return ctx->api != API_OPENGLES;
    case GL_STREAM_READ:
    case GL_STREAM_COPY:
    case GL_STATIC_READ:
    case GL_STATIC_COPY:
    case GL_DYNAMIC_READ:
    case GL_DYNAMIC_COPY: return _vorn_buffer_api_desktop_or_es3(ctx);
    default: return false;
    }
}

// A user mapping that other access must respect: any but a persistent one.
bool mapped_non_persistent(const gl_buffer *b) {
    return vorn_buffer_is_mapped(b) && !(b->mappings[VORN_MAP_USER].access & GL_MAP_PERSISTENT_BIT);
}

// The steps shared by every replacement of a buffer's storage.
void begin_storage_change(gl_context_record *ctx, gl_buffer *b) {
    _vorn_buffer_object_unmap_all(ctx, b);
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_BUFFER_OBJECT;
    b->written = true;
}

// Reports a failed allocation but returns nothing, so callers cannot tell success from failure.
// The named entry points pass target 0, which makes their failure GL_OUT_OF_MEMORY.
void call_buffer_data(gl_context_record *ctx, gl_buffer *b, GLenum target, int64_t size, const void *data,
                      GLenum usage, GLbitfield flags, const char *caller) {
    if (ctx->driver.BufferData(ctx, target, size, data, usage, flags, b)) return;
    // Pinned memory that cannot be wrapped is the application's fault, not a lack of memory.
    _vorn_record_error(ctx, target == GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD ? GL_INVALID_OPERATION : GL_OUT_OF_MEMORY,
                       "%s", caller);
}

gl_buffer *named(gl_context_record *ctx, GLuint name, const char *caller) {
    return _vorn_buffer_object_lookup_checked(ctx, name, caller);
}

// Folds the access bits of a mapping into the older three-value enum. Other bits are ignored, so
// write plus persistent reads as GL_WRITE_ONLY. With neither read nor write set, as for a slot
// whose access is 0, the answer is the API's default: GL_WRITE_ONLY on ES, GL_READ_WRITE on
// desktop.
GLenum simplified_access(const gl_context_record *ctx, GLbitfield access) {
    const bool read = access & GL_MAP_READ_BIT, write = access & GL_MAP_WRITE_BIT;
    if (read && write) return GL_READ_WRITE;
    if (read) return GL_READ_ONLY;
    if (write) return GL_WRITE_ONLY;
    return vorn_is_gles(ctx) ? GL_WRITE_ONLY : GL_READ_WRITE;
}

void get_sub_data(gl_context_record *ctx, gl_buffer *b, int64_t offset, int64_t size, void *data,
                  const char *caller) {
    if (size < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(size < 0)", caller);
        return;
    }
    if (offset < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(offset < 0)", caller);
        return;
    }
    // Offset is known not to be negative, so the subtraction cannot overflow. With a 100-byte
    // buffer and offset 60, size 40 passes and 41 fails; an offset beyond the end leaves a
    // negative remainder, which refuses even size 0.
    if (size > b->size - offset) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(offset %" PRId64 " + size %" PRId64 " > buffer size %" PRId64 ")",
                           caller, offset, size, b->size);
        return;
    }
    // Where the mapping lies does not matter: a non-persistent one refuses the read even if the
    // ranges are far apart.
    if (mapped_non_persistent(b)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(buffer is mapped without persistent bit)", caller);
        return;
    }
    ctx->driver.GetBufferSubData(ctx, offset, size, data, b);
}

// T follows from the caller's params pointer, so the GLint forms clamp and the GLint64 forms store
// the value unchanged. A 3 GiB size, 3221225472, reads as 2147483647 through GLint instead of
// wrapping to a negative number. When the buffer is null or the pname is refused, *params is left
// untouched.
template <typename T>
void get_parameter(gl_context_record *ctx, const gl_buffer *b, GLenum pname, T *params, const char *caller) {
    if (b == nullptr) return;
    int64_t value = 0;
    if (!_vorn_get_buffer_parameter(ctx, b, pname, &value, caller)) return;
    // A value the 32-bit forms cannot hold (a size beyond 2 GiB) reads as the nearest one, as
    // every GL state query converts.
    if constexpr (sizeof(T) < sizeof(int64_t))
        value = std::clamp<int64_t>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    *params = static_cast<T>(value);
}

// Reads the user slot, so a mapping held in the internal slot is not handed to the application.
void get_pointer(gl_context_record *ctx, const gl_buffer *b, void **params) {
    if (b != nullptr) *params = b->mappings[VORN_MAP_USER].pointer;
}

// Invalidation looks the name up itself: a reserved name is an unmapped buffer of size 0.
const gl_buffer *invalidate_lookup(gl_context_record *ctx, GLuint name, const char *caller) {
    const gl_buffer *b = _vorn_lookup_buffer(ctx, name);
    if (b == nullptr) _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(name = 0x%x) invalid object", caller, name);
    return b;
}

}  // namespace

// Separates two failures: a target without a binding point is GL_INVALID_ENUM, while a valid
// target with no named buffer bound gives the error the caller chose. On null the error is already
// recorded, so callers must not add another.
gl_buffer *_vorn_bound_buffer_for_call(gl_context_record *ctx, GLenum target, const char *caller,
                                       GLenum unbound_error) {
    gl_buffer **binding = _vorn_buffer_binding_for_target(ctx, target);
    if (binding == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(target)", caller);
        return nullptr;
    }
    if (!vorn_is_named_buffer(*binding)) {
        _vorn_record_error(ctx, unbound_error, "%s(no buffer bound)", caller);
        return nullptr;
    }
    return *binding;
}

// Shared by sub-data writes, which pass overlap false, and by the clears, where the whole-buffer
// form passes false and the range form true. On false the error is recorded, and the caller just
// returns.
bool _vorn_buffer_subdata_range_check(gl_context_record *ctx, const gl_buffer *b, int64_t offset, int64_t size,
                                      bool overlap, const char *caller) {
    if (size < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(size < 0)", caller);
        return false;
    }
    if (offset < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(offset < 0)", caller);
        return false;
    }
    // Both are known not negative: the difference cannot overflow where the sum could.
    if (size > b->size - offset) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(offset %" PRId64 " + size %" PRId64 " > buffer size %" PRId64 ")",
                           caller, offset, size, b->size);
        return false;
    }
    const gl_buffer_map_slot &map = b->mappings[VORN_MAP_USER];
    // A persistent mapping allows access while mapped, so it ends the check before the overlap
    // test.
    if (map.access & GL_MAP_PERSISTENT_BIT) return true;
    if (!vorn_buffer_is_mapped(b)) return true;
    if (overlap) {
        // Half-open ranges meet only if each starts before the other ends. For a mapping of [64,
        // 128), offset 128 with size 16 passes because 128 < 128 is false, while offset 120 with
        // size 16 is refused.
        if (map.offset < offset + size && offset < map.offset + map.length) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(range is mapped without persistent bit)", caller);
            return false;
        }
        return true;
    }
    _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(buffer is mapped without persistent bit)", caller);
    return false;
}

// Unlike _vorn_buffer_storage it accepts size 0 and leaves the buffer mutable, so it can be called
// again on the same buffer. The refusals come before begin_storage_change, so a rejected call
// keeps the old contents and mappings.
void _vorn_buffer_data(gl_context_record *ctx, gl_buffer *b, GLenum target, int64_t size, const void *data,
                       GLenum usage, const char *caller) {
    if (size < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(size < 0)", caller);
        return;
    }
    if (!usage_accepted(ctx, usage)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(invalid usage: %s)", caller, enum_name(usage));
        return;
    }
    if (b->immutable) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(immutable)", caller);
        return;
    }
    begin_storage_change(ctx, b);
    // The application gives no storage flags here, so the driver gets a fixed set: read and write
    // mapping and sub-data updates, but not persistent or coherent mapping.
    call_buffer_data(ctx, b, target, size, data, usage, kDataStorageFlags, caller);
}

void _vorn_buffer_storage(gl_context_record *ctx, gl_buffer *b, GLenum target, int64_t size, const void *data,
                          GLbitfield flags, const char *caller) {
    if (size <= 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(size <= 0)", caller);
        return;
    }
    if (flags & ~kStorageFlagBits) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(invalid flag bits set)", caller);
        return;
    }
    // Masking to three bits and comparing with PERSISTENT alone catches a persistent request with
    // neither read nor write. PERSISTENT | READ keeps two bits after the mask and passes.
    if ((flags & (GL_MAP_PERSISTENT_BIT | GL_MAP_READ_BIT | GL_MAP_WRITE_BIT)) == GL_MAP_PERSISTENT_BIT) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(PERSISTENT and flags!=READ/WRITE)", caller);
        return;
    }
    // The same kind of test: COHERENT without PERSISTENT is refused, and COHERENT together with
    // PERSISTENT goes through.
    if ((flags & (GL_MAP_COHERENT_BIT | GL_MAP_PERSISTENT_BIT)) == GL_MAP_COHERENT_BIT) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(COHERENT and flags!=PERSISTENT)", caller);
        return;
    }
    if (b->immutable) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(immutable)", caller);
        return;
    }
    begin_storage_change(ctx, b);
    // Immutable even when the storage cannot be had: the call has used up the buffer.
    b->immutable = true;
    // This call takes no usage from the application, so GL_DYNAMIC_DRAW fills the driver's usage
    // argument.
    call_buffer_data(ctx, b, target, size, data, GL_DYNAMIC_DRAW, flags, caller);
}

void _vorn_buffer_sub_data(gl_context_record *ctx, gl_buffer *b, int64_t offset, int64_t size, const void *data,
                           const char *caller) {
    if (!_vorn_buffer_subdata_range_check(ctx, b, offset, size, false, caller)) return;
    // Immutable storage accepts sub-data writes only if it was created with
    // GL_DYNAMIC_STORAGE_BIT. The test stands before the size 0 return, so an empty write to such
    // a buffer is still an error.
    if (b->immutable && !(b->storage_flags & GL_DYNAMIC_STORAGE_BIT)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", caller);
        return;
    }
    // An empty write ends here, without marking the buffer written or calling the driver.
    if (size == 0) return;
    b->written = true;
    ctx->driver.BufferSubData(ctx, offset, size, data, b);
}

// Source and destination may be the same buffer, so both are tested separately and an overlap test
// follows. The mapping tests come first: a mapped buffer gives GL_INVALID_OPERATION even if the
// offsets are bad as well.
void _vorn_copy_buffer_sub_data(gl_context_record *ctx, gl_buffer *src, gl_buffer *dst, int64_t read_offset,
                                int64_t write_offset, int64_t size, const char *caller) {
    if (mapped_non_persistent(src)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(readBuffer is mapped)", caller);
        return;
    }
    if (mapped_non_persistent(dst)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(writeBuffer is mapped)", caller);
        return;
    }
    if (read_offset < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(readOffset %" PRId64 " < 0)", caller, read_offset);
        return;
    }
    if (write_offset < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(writeOffset %" PRId64 " < 0)", caller, write_offset);
        return;
    }
    if (size < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(size %" PRId64 " < 0)", caller, size);
        return;
    }
    // Both offsets and the size are known not to be negative by now, which keeps this subtraction
    // and the next one from overflowing.
    if (size > src->size - read_offset) {
        _vorn_record_error(ctx, GL_INVALID_VALUE,
                           "%s(readOffset %" PRId64 " + size %" PRId64 " > src_buffer_size %" PRId64 ")", caller,
                           read_offset, size, src->size);
        return;
    }
    if (size > dst->size - write_offset) {
        _vorn_record_error(ctx, GL_INVALID_VALUE,
                           "%s(writeOffset %" PRId64 " + size %" PRId64 " > dst_buffer_size %" PRId64 ")", caller,
                           write_offset, size, dst->size);
        return;
    }
    // Both ranges lie inside the buffer here, so the sums cannot overflow.
    if (src == dst && write_offset < read_offset + size && read_offset < write_offset + size) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(overlapping src/dst)", caller);
        return;
    }
    ctx->driver.CopyBufferSubData(ctx, src, dst, read_offset, write_offset, size);
}

// Reads through the buffer without a null test, so the caller must have resolved it; get_parameter
// does. Answers are 64 bits wide, and narrowing is left to get_parameter.
bool _vorn_get_buffer_parameter(gl_context_record *ctx, const gl_buffer *b, GLenum pname, int64_t *value,
                                const char *caller) {
    const gl_buffer_map_slot &map = b->mappings[VORN_MAP_USER];
    const gl_extensions &ext = ctx->extensions;
    switch (pname) {
    case GL_BUFFER_SIZE: *value = b->size; return true;
    case GL_BUFFER_USAGE: *value = b->usage; return true;
    case GL_BUFFER_ACCESS: *value = simplified_access(ctx, map.access); return true;
    case GL_BUFFER_MAPPED: *value = vorn_buffer_is_mapped(b) ? 1 : 0; return true;
    case GL_BUFFER_ACCESS_FLAGS:
        // Without the extension the pname counts as unknown: the break leads to the
        // GL_INVALID_ENUM after the switch, and *value is not written. The other extension cases
        // work the same way.
        if (!ext.ARB_map_buffer_range) break;
        *value = map.access;
        return true;
    case GL_BUFFER_MAP_LENGTH:
        if (!ext.ARB_map_buffer_range) break;
        *value = map.length;
        return true;
    case GL_BUFFER_MAP_OFFSET:
        if (!ext.ARB_map_buffer_range) break;
        *value = map.offset;
        return true;
    case GL_BUFFER_IMMUTABLE_STORAGE:
        if (!ext.ARB_buffer_storage) break;
        *value = b->immutable;
        return true;
    case GL_BUFFER_STORAGE_FLAGS:
        if (!ext.ARB_buffer_storage) break;
        *value = b->storage_flags;
        return true;
    default: break;
    }
    _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(invalid pname: %s)", caller, enum_name(pname));
    return false;
}

void GLAPIENTRY _vorn_BufferData(GLenum target, GLsizeiptr size, const void *data, GLenum usage) {
    gl_context_record *ctx = vorn_current();
    if (gl_buffer *b = _vorn_bound_buffer_for_call(ctx, target, "glBufferData", GL_INVALID_OPERATION))
        _vorn_buffer_data(ctx, b, target, size, data, usage, "glBufferData");
}

void GLAPIENTRY _vorn_NamedBufferData(GLuint buffer, GLsizeiptr size, const void *data, GLenum usage) {
    gl_context_record *ctx = vorn_current();
    // The named form has no target, so 0 is passed for it.
    if (gl_buffer *b = named(ctx, buffer, "glNamedBufferData"))
        _vorn_buffer_data(ctx, b, 0, size, data, usage, "glNamedBufferData");
}

void GLAPIENTRY _vorn_BufferStorage(GLenum target, GLsizeiptr size, const void *data, GLbitfield flags) {
    gl_context_record *ctx = vorn_current();
    if (gl_buffer *b = _vorn_bound_buffer_for_call(ctx, target, "glBufferStorage", GL_INVALID_OPERATION))
        _vorn_buffer_storage(ctx, b, target, size, data, flags, "glBufferStorage");
}

void GLAPIENTRY _vorn_NamedBufferStorage(GLuint buffer, GLsizeiptr size, const void *data, GLbitfield flags) {
    gl_context_record *ctx = vorn_current();
    if (gl_buffer *b = named(ctx, buffer, "glNamedBufferStorage"))
        _vorn_buffer_storage(ctx, b, 0, size, data, flags, "glNamedBufferStorage");
}

void GLAPIENTRY _vorn_BufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void *data) {
    gl_context_record *ctx = vorn_current();
    if (gl_buffer *b = _vorn_bound_buffer_for_call(ctx, target, "glBufferSubData", GL_INVALID_OPERATION))
        _vorn_buffer_sub_data(ctx, b, offset, size, data, "glBufferSubData");
}

void GLAPIENTRY _vorn_NamedBufferSubData(GLuint buffer, GLintptr offset, GLsizeiptr size, const void *data) {
    gl_context_record *ctx = vorn_current();
    if (gl_buffer *b = named(ctx, buffer, "glNamedBufferSubData"))
        _vorn_buffer_sub_data(ctx, b, offset, size, data, "glNamedBufferSubData");
}

void GLAPIENTRY _vorn_GetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void *data) {
    gl_context_record *ctx = vorn_current();
    if (gl_buffer *b = _vorn_bound_buffer_for_call(ctx, target, "glGetBufferSubData", GL_INVALID_OPERATION))
        get_sub_data(ctx, b, offset, size, data, "glGetBufferSubData");
}

void GLAPIENTRY _vorn_GetNamedBufferSubData(GLuint buffer, GLintptr offset, GLsizeiptr size, void *data) {
    gl_context_record *ctx = vorn_current();
    if (gl_buffer *b = named(ctx, buffer, "glGetNamedBufferSubData"))
        get_sub_data(ctx, b, offset, size, data, "glGetNamedBufferSubData");
}

void GLAPIENTRY _vorn_CopyBufferSubData(GLenum read_target, GLenum write_target, GLintptr read_offset,
                                        GLintptr write_offset, GLsizeiptr size) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glCopyBufferSubData";
    gl_buffer *src = _vorn_bound_buffer_for_call(ctx, read_target, caller, GL_INVALID_OPERATION);
    // Returning before the write target is looked up means that when both are bad, only the read
    // target's error is recorded.
    if (src == nullptr) return;
    gl_buffer *dst = _vorn_bound_buffer_for_call(ctx, write_target, caller, GL_INVALID_OPERATION);
    if (dst == nullptr) return;
    _vorn_copy_buffer_sub_data(ctx, src, dst, read_offset, write_offset, size, caller);
}

void GLAPIENTRY _vorn_CopyNamedBufferSubData(GLuint read_buffer, GLuint write_buffer, GLintptr read_offset,
                                             GLintptr write_offset, GLsizeiptr size) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glCopyNamedBufferSubData";
    gl_buffer *src = named(ctx, read_buffer, caller);
    if (src == nullptr) return;
    gl_buffer *dst = named(ctx, write_buffer, caller);
    if (dst == nullptr) return;
    _vorn_copy_buffer_sub_data(ctx, src, dst, read_offset, write_offset, size, caller);
}

void GLAPIENTRY _vorn_GetBufferParameteriv(GLenum target, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glGetBufferParameteriv";
    // The GLint pointer selects the clamping form of get_parameter, and a null from the lookup is
    // handled inside it.
    get_parameter(ctx, _vorn_bound_buffer_for_call(ctx, target, caller, GL_INVALID_OPERATION), pname, params, caller);
}

void GLAPIENTRY _vorn_GetBufferParameteri64v(GLenum target, GLenum pname, GLint64 *params) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glGetBufferParameteri64v";
    get_parameter(ctx, _vorn_bound_buffer_for_call(ctx, target, caller, GL_INVALID_OPERATION), pname, params, caller);
}

void GLAPIENTRY _vorn_GetNamedBufferParameteriv(GLuint buffer, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glGetNamedBufferParameteriv";
    get_parameter(ctx, named(ctx, buffer, caller), pname, params, caller);
}

void GLAPIENTRY _vorn_GetNamedBufferParameteri64v(GLuint buffer, GLenum pname, GLint64 *params) {
    gl_context_record *ctx = vorn_current();
    const char *caller = "glGetNamedBufferParameteri64v";
    get_parameter(ctx, named(ctx, buffer, caller), pname, params, caller);
}

void GLAPIENTRY _vorn_GetBufferPointerv(GLenum target, GLenum pname, void **params) {
    gl_context_record *ctx = vorn_current();
    // The pname is tested before the buffer is looked up, so a wrong pname gives GL_INVALID_ENUM
    // whatever the target is, and *params stays as it was.
    if (pname != GL_BUFFER_MAP_POINTER) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetBufferPointerv(pname != GL_BUFFER_MAP_POINTER)");
        return;
    }
    get_pointer(ctx, _vorn_bound_buffer_for_call(ctx, target, "glGetBufferPointerv", GL_INVALID_OPERATION), params);
}

void GLAPIENTRY _vorn_GetNamedBufferPointerv(GLuint buffer, GLenum pname, void **params) {
    gl_context_record *ctx = vorn_current();
    if (pname != GL_BUFFER_MAP_POINTER) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetNamedBufferPointerv(pname != GL_BUFFER_MAP_POINTER)");
        return;
    }
    get_pointer(ctx, named(ctx, buffer, "glGetNamedBufferPointerv"), params);
}

void GLAPIENTRY _vorn_InvalidateBufferData(GLuint buffer) {
    gl_context_record *ctx = vorn_current();
    const gl_buffer *b = invalidate_lookup(ctx, buffer, "glInvalidateBufferData");
    // The whole buffer is the range here, so a non-persistent mapping anywhere in it is a conflict
    // and no overlap test is needed.
    if (b != nullptr && mapped_non_persistent(b))
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glInvalidateBufferData(intersection with mapped range)");
    // Nothing more: the contents may stay as they are.
}

void GLAPIENTRY _vorn_InvalidateBufferSubData(GLuint buffer, GLintptr offset, GLsizeiptr length) {
    gl_context_record *ctx = vorn_current();
    const gl_buffer *b = invalidate_lookup(ctx, buffer, "glInvalidateBufferSubData");
    if (b == nullptr) return;
    // The order within the condition matters: the subtraction is evaluated only when offset is not
    // negative. A zero length at the very end of the buffer passes, since 0 does not exceed a
    // remainder of 0.
    if (offset < 0 || length < 0 || length > b->size - offset) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glInvalidateBufferSubData(invalid offset or length)");
        return;
    }
    const gl_buffer_map_slot &map = b->mappings[VORN_MAP_USER];
    // Only a non-persistent mapping that meets the range is an error. The sums cannot overflow for
    // the request, as offset + length is at most the buffer size here. With [0, 32) mapped,
    // invalidating from 32 onward is accepted, and from 16 it is refused.
    if (mapped_non_persistent(b) && map.offset < offset + length && offset < map.offset + map.length)
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glInvalidateBufferSubData(intersection with mapped range)");
}
