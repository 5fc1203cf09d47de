// Buffer clears: the format check, the conversion of the one clear pixel, and the software
// clear that drivers without a buffer-clear operation use.
#include <string.h>

#include "vorn/main/buffer_binding.h"
#include "vorn/main/buffer_data.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/client_formats.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/formats.h"
#include "vorn/main/texstore.h"
#include "vorn/main/texture_buffer.h"

namespace {

// Finds a buffer, checks range and formats, packs one client pixel into the stored format and has
// the driver repeat it over the range. The four entry points differ in how they find the buffer
// and whether they take a range, and they meet in _vorn_clear_buffer_sub_data, which stops at the
// first error it records. _vorn_buffer_clear_subdata_default takes the same arguments as the
// driver's ClearBufferSubData hook and fills through a mapping instead. The packed pixel lives in
// a stack array of kMaxClearValueBytes, so a stored format with larger pixels would need that
// constant raised.
constexpr int64_t kMaxClearValueBytes = 16;

// Integer client formats: GL_RG_INTEGER, the sized integer rows 0x8231-0x823B, and the integer
// formats 0x8D82-0x8D9D.
bool client_format_is_integer(GLenum format) {
    switch (format) {
    case GL_RG_INTEGER:
    case 0x8231: case 0x8233: case 0x8235: case 0x8237: case 0x8239: case 0x823B: return true;
    default: return format >= 0x8D82 && format <= 0x8D9D;
    }
}

// A null buffer means the lookup has already recorded its error, so nothing more is reported.
// Passing false for overlap makes a non-persistent user mapping anywhere in the buffer refuse the
// clear.
void clear_whole(gl_context_record *ctx, gl_buffer *b, GLenum internal_format, GLenum format, GLenum type,
                 const void *data, const char *caller) {
    if (b != nullptr) _vorn_clear_buffer_sub_data(ctx, b, internal_format, 0, b->size, format, type, data, caller, false);
}

// Passing true for overlap lets a clear go ahead beside a non-persistent mapping, as long as the
// two ranges do not meet.
void clear_range(gl_context_record *ctx, gl_buffer *b, GLenum internal_format, GLintptr offset, GLsizeiptr size,
                 GLenum format, GLenum type, const void *data, const char *caller) {
    if (b != nullptr) _vorn_clear_buffer_sub_data(ctx, b, internal_format, offset, size, format, type, data, caller, true);
}

}  // namespace

// The order of the tests decides which error the application sees: an integer mismatch gives
// GL_INVALID_OPERATION even when the format is not a color format either. The result is nonzero on
// success, so callers can use 0 as the failure mark.
uint32_t _vorn_clear_buffer_format_check(gl_context_record *ctx, GLenum internal_format, GLenum format,
                                         GLenum type, const char *caller) {
    const uint32_t stored = _vorn_validate_texbuffer_format(ctx, internal_format);
    if (stored == 0) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(invalid internalformat)", caller);
        return 0;
    }
    if (client_format_is_integer(format) != _vorn_format_is_integer_color(static_cast<int32_t>(stored))) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(integer vs non-integer)", caller);
        return 0;
    }
    if (!_vorn_gl_format_is_color(format)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(format is not a color format)", caller);
        return 0;
    }
    if (_vorn_check_format_and_type(ctx, format, type) != GL_NO_ERROR) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(invalid format or type)", caller);
        return 0;
    }
    return stored;
}

// The range is checked before the formats, and both before any data is read, so a failing call
// leaves the contents alone. Null data still passes through all these checks.
void _vorn_clear_buffer_sub_data(gl_context_record *ctx, gl_buffer *b, GLenum internal_format, int64_t offset,
                                 int64_t size, GLenum format, GLenum type, const void *data, const char *caller,
                                 bool overlap) {
    if (!_vorn_buffer_subdata_range_check(ctx, b, offset, size, overlap, caller)) return;
    const uint32_t stored = _vorn_clear_buffer_format_check(ctx, internal_format, format, type, caller);
    if (stored == 0) return;
    const int32_t id = static_cast<int32_t>(stored);
    const int64_t value_size = _vorn_format_block_bytes(id);
    // Offset and size must fall on whole pixels of the stored format. With 4-byte pixels, offset 8
    // and size 12 pass, while offset 6 fails because 6 % 4 is 2.
    if (offset % value_size != 0 || size % value_size != 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(offset or size is not a multiple of internalformat size)",
                           caller);
        return;
    }
    // Null data asks for zeros, so there is no pixel to convert; the null goes on to the driver as
    // the value.
    if (data == nullptr) {
        if (size > 0) ctx->driver.ClearBufferSubData(ctx, offset, size, nullptr, value_size, b);
        return;
    }
    alignas(16) GLubyte value[kMaxClearValueBytes] = {};
    GLubyte *slice = value;
    // Converts a 1x1x1 image, using the context's unpack state for the client data. This runs even
    // for size 0, so a failed conversion is reported there too.
    if (!_vorn_texstore_dispatch(ctx, 1, _vorn_format_base_format_of(id), id, 0, &slice, 1, 1, 1, format, type, data,
                                 &ctx->unpack)) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "%s", caller);
        return;
    }
    if (size > 0) ctx->driver.ClearBufferSubData(ctx, offset, size, value, value_size, b);
}

void _vorn_buffer_clear_subdata_default(gl_context_record *ctx, GLintptr offset, GLsizeiptr size, const void *value,
                                        GLsizeiptr value_size, gl_buffer *b) {
    // The internal slot keeps this mapping apart from the user slot, which may hold a persistent
    // mapping during a clear. Invalidating the range gives up its old bytes, so the fill below has
    // to write all of it.
    auto *dst = static_cast<GLubyte *>(ctx->driver.MapBufferRange(
        ctx, offset, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT, b, VORN_MAP_INTERNAL));
    if (dst == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glClearBuffer[Sub]Data");
        return;
    }
    if (value == nullptr || value_size <= 0) {
        memset(dst, 0, static_cast<size_t>(size));
    } else {
        // Stops before a partial copy could run past the mapping. Size 16 with a 4-byte value
        // writes at 0, 4, 8 and 12; a size that is no multiple would leave its tail unwritten,
        // which the multiple check in _vorn_clear_buffer_sub_data rules out.
        for (GLsizeiptr done = 0; done + value_size <= size; done += value_size)
            memcpy(dst + done, value, static_cast<size_t>(value_size));
    }
    ctx->driver.UnmapBuffer(ctx, b, VORN_MAP_INTERNAL);
}

void GLAPIENTRY _vorn_ClearBufferData(GLenum target, GLenum internal_format, GLenum format, GLenum type,
                                      const void *data) {
    gl_context_record *ctx = vorn_current();
    // An unbound target gives GL_INVALID_VALUE in the clear calls, where the calls in
    // buffer_data.cpp pass GL_INVALID_OPERATION.
    clear_whole(ctx, _vorn_bound_buffer_for_call(ctx, target, "glClearBufferData", GL_INVALID_VALUE), internal_format,
                format, type, data, "glClearBufferData");
}

void GLAPIENTRY _vorn_ClearNamedBufferData(GLuint buffer, GLenum internal_format, GLenum format, GLenum type,
                                           const void *data) {
    gl_context_record *ctx = vorn_current();
    clear_whole(ctx, _vorn_buffer_object_lookup_checked(ctx, buffer, "glClearNamedBufferData"), internal_format,
                format, type, data, "glClearNamedBufferData");
}

void GLAPIENTRY _vorn_ClearBufferSubData(GLenum target, GLenum internal_format, GLintptr offset, GLsizeiptr size,
                                         GLenum format, GLenum type, const void *data) {
    gl_context_record *ctx = vorn_current();
    clear_range(ctx, _vorn_bound_buffer_for_call(ctx, target, "glClearBufferSubData", GL_INVALID_VALUE),
                internal_format, offset, size, format, type, data, "glClearBufferSubData");
}

void GLAPIENTRY _vorn_ClearNamedBufferSubData(GLuint buffer, GLenum internal_format, GLintptr offset,
                                              GLsizeiptr size, GLenum format, GLenum type, const void *data) {
    gl_context_record *ctx = vorn_current();
    clear_range(ctx, _vorn_buffer_object_lookup_checked(ctx, buffer, "glClearNamedBufferSubData"), internal_format,
                offset, size, format, type, data, "glClearNamedBufferSubData");
}
