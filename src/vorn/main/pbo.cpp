// Pixel-buffer checks and mappings. Offsets and limits are 64-bit: an image or skip beyond
// the buffer fails the bounds test instead of wrapping.
#include "vorn/main/pbo.h"

#include <algorithm>

#include "vorn/main/buffer_object.h"
#include "vorn/main/client_formats.h"
#include "vorn/main/client_image.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/pixel_store.h"

namespace {

// As a client-memory size this exact value means "unknown", and the bounds test then passes
// without looking at the layout. With a buffer bound it has no effect, because the buffer's own
// size is the limit.
constexpr GLsizei no_limit = 2147483647;

// The application's own mapping keeps the buffer from pixel use unless it is persistent.
bool mapping_blocks_use(const gl_buffer *b) {
    // Only the application's slot is examined; map_whole uses the internal slot, so the driver's
    // own mappings don't count here.
    const gl_buffer_map_slot &user = b->mappings[VORN_MAP_USER];
    return user.pointer != nullptr && (user.access & GL_MAP_PERSISTENT_BIT) == 0;
}

// Maps from byte 0 rather than from the image, so callers add their offset to the returned base
// themselves.
uint8_t *map_whole(gl_context_record *ctx, gl_buffer *b, GLbitfield access) {
    return static_cast<uint8_t *>(ctx->driver.MapBufferRange(ctx, 0, b->size, access, b, VORN_MAP_INTERNAL));
}

// Does nothing for client memory, so callers can pair map and unmap without asking which kind of
// source they had. It doesn't test whether a mapping exists.
void unmap(gl_context_record *ctx, const gl_pixel_packing *packing) {
    if (_vorn_packing_has_buffer(packing)) ctx->driver.UnmapBuffer(ctx, packing->buffer_obj, VORN_MAP_INTERNAL);
}

// With a buffer bound, the caller's pointer is a byte offset into that buffer and must not be
// dereferenced.
inline uint64_t offset_of(const void *ptr) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ptr)); }

}  // namespace

bool _vorn_packing_has_buffer(const gl_pixel_packing *packing) { return vorn_is_named_buffer(packing->buffer_obj); }

// Computes the image's first byte and its exclusive end relative to ptr, then fits both into the
// space after the offset. Records no error, so each caller picks its own message.
bool _vorn_pbo_access_in_bounds(GLuint dimensions, const gl_pixel_packing *packing, GLsizei width, GLsizei height,
                                GLsizei depth, GLenum format, GLenum type, GLsizei buf_size, const void *ptr) {
    uint64_t offset = 0, limit;
    if (_vorn_packing_has_buffer(packing)) {
        offset = offset_of(ptr);
        limit = static_cast<uint64_t>(packing->buffer_obj->size < 0 ? 0 : packing->buffer_obj->size);
        // The offset must be a multiple of the type's size: GL_FLOAT at offset 6 fails, as 6 % 4
        // is 2. A type without a positive size is refused before the division. Bitmaps have no
        // such alignment rule.
        if (type != GL_BITMAP) {
            const int element = _vorn_gl_packed_type_size(type);
            if (element <= 0 || offset % static_cast<uint64_t>(element) != 0) return false;
        }
    } else {
        // For client memory the offset stays 0, since the size counts from ptr itself.
        if (buf_size == no_limit) return true;
        limit = buf_size < 0 ? 0 : static_cast<uint64_t>(buf_size);
    }
    // Must come before the subtractions below: they are unsigned, and an offset past the limit
    // would wrap to a huge remainder. An empty buffer or zero size fails even for an empty image.
    if (limit == 0 || offset > limit) return false;
    // Inverted rows run backwards in memory, so the last row holds the lowest address. With height
    // 4 the range starts at row 3 and ends at row 0.
    const bool inverted = packing->invert && type != GL_BITMAP;
    const GLint first_row = inverted ? height - 1 : 0, last_row = inverted ? 0 : height - 1;
    const int64_t first = _vorn_client_image_address(dimensions, packing, width, height, format, type, 0, first_row, 0);
    // For a bitmap the end is the byte after the one that holds the last bit (saturated: a width
    // that near INT_MAX fails the limit anyway).
    const GLint end_column =
        type == GL_BITMAP ? static_cast<GLint>(std::min<int64_t>(int64_t{width} + 7, INT32_MAX)) : width;
    // The column is one past the last pixel, which makes the end exclusive. A 32-pixel bitmap row
    // gives column 39, which lies in byte 4, just after bytes 0 to 3.
    const int64_t end = _vorn_client_image_address(dimensions, packing, width, height, format, type, depth - 1,
                                                   last_row, end_column);
    if (first < 0 || end < 0) return false;
    if (static_cast<uint64_t>(first) > limit - offset) return false;
    // Equality passes because the end is exclusive. A tightly packed 4x4 GL_RGBA, GL_UNSIGNED_BYTE
    // image ends at 64: at offset 16 an 80-byte buffer just holds it, at offset 20 only 60 bytes
    // remain and it fails.
    return static_cast<uint64_t>(end) <= limit - offset;
}

bool _vorn_check_pbo_access(gl_context_record *ctx, GLuint dimensions, const gl_pixel_packing *packing,
                            GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                            const void *ptr, const char *where) {
    // Passing no_limit lets client memory through, so both errors here can arise only with a
    // buffer bound.
    if (!_vorn_pbo_access_in_bounds(dimensions, packing, width, height, depth, format, type, no_limit, ptr)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(out of bounds PBO access)", where);
        return false;
    }
    if (_vorn_packing_has_buffer(packing) && mapping_blocks_use(packing->buffer_obj)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(PBO is mapped)", where);
        return false;
    }
    return true;
}

bool _vorn_check_compressed_pbo_access(gl_context_record *ctx, const gl_pixel_packing *packing, GLsizei image_size,
                                       const void *ptr, const char *where) {
    if (!_vorn_packing_has_buffer(packing)) return true;
    // The offset is capped at half the 64-bit range so that adding the 32-bit image size can't
    // overflow. Offset 100 with 28 bytes ends at 128 and fits a 128-byte buffer.
    const int64_t end = static_cast<int64_t>(offset_of(ptr) > uint64_t(INT64_MAX / 2) ? INT64_MAX / 2 : offset_of(ptr)) +
                        int64_t(image_size);
    if (end > packing->buffer_obj->size) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(invalid PBO access)", where);
        return false;
    }
    if (mapping_blocks_use(packing->buffer_obj)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(PBO is mapped)", where);
        return false;
    }
    return true;
}

const void *_vorn_pbo_map_for_unpack(gl_context_record *ctx, const gl_pixel_packing *unpack, const void *ptr) {
    if (!_vorn_packing_has_buffer(unpack)) return ptr;
    uint8_t *base = map_whole(ctx, unpack->buffer_obj, GL_MAP_READ_BIT);
    // Null here means the map failed, but without a buffer a null client pointer is returned
    // unchanged, so callers test for failure only once they know a buffer is bound.
    return base ? base + offset_of(ptr) : nullptr;
}
void *_vorn_pbo_map_for_pack(gl_context_record *ctx, const gl_pixel_packing *pack, void *ptr) {
    if (!_vorn_packing_has_buffer(pack)) return ptr;
    uint8_t *base = map_whole(ctx, pack->buffer_obj, GL_MAP_WRITE_BIT);
    return base ? base + offset_of(ptr) : nullptr;
}
void _vorn_pbo_unmap_for_unpack(gl_context_record *ctx, const gl_pixel_packing *unpack) { unmap(ctx, unpack); }
void _vorn_pbo_unmap_for_pack(gl_context_record *ctx, const gl_pixel_packing *pack) { unmap(ctx, pack); }
void _vorn_unmap_teximage_source(gl_context_record *ctx, const gl_pixel_packing *unpack) { unmap(ctx, unpack); }

const GLubyte *_vorn_map_stipple_source(gl_context_record *ctx, const gl_pixel_packing *unpack, const GLubyte *ptr) {
    // The pattern is a 32x32 bitmap. The check records its own error, so null can be returned
    // directly.
    if (!_vorn_check_pbo_access(ctx, 2, unpack, 32, 32, 1, GL_COLOR_INDEX, GL_BITMAP, ptr, "glPolygonStipple"))
        return nullptr;
    if (!_vorn_packing_has_buffer(unpack)) return ptr;
    const void *mapped = _vorn_pbo_map_for_unpack(ctx, unpack, ptr);
    if (!mapped) _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glPolygonStipple");
    return static_cast<const GLubyte *>(mapped);
}

GLubyte *_vorn_map_stipple_destination(gl_context_record *ctx, const gl_pixel_packing *pack, GLsizei buf_size,
                                       GLubyte *ptr) {
    const bool bound = _vorn_packing_has_buffer(pack);
    // Calls the bounds test directly, because here client memory has a real limit. With tight rows
    // of 4 bytes the pattern needs 128 bytes, so a buf_size of 127 fails.
    if (!_vorn_pbo_access_in_bounds(2, pack, 32, 32, 1, GL_COLOR_INDEX, GL_BITMAP, buf_size, ptr)) {
        if (bound)
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(out of bounds PBO access)", "glGetPolygonStipple");
        else
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(out of bounds access: bufSize (%d) is too small)",
                               "glGetPolygonStipple", buf_size);
        return nullptr;
    }
    if (!bound) return ptr;
    if (mapping_blocks_use(pack->buffer_obj)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(PBO is mapped)", "glGetPolygonStipple");
        return nullptr;
    }
    void *mapped = _vorn_pbo_map_for_pack(ctx, pack, ptr);
    if (!mapped) _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glGetPolygonStipple");
    return static_cast<GLubyte *>(mapped);
}

const void *_vorn_map_teximage_source(gl_context_record *ctx, GLuint dimensions, GLsizei width, GLsizei height,
                                      GLsizei depth, GLenum format, GLenum type, const void *pixels,
                                      const gl_pixel_packing *unpack, const char *where) {
    // Client memory is returned unchecked; the caller gets its own pointer back, null included.
    if (!_vorn_packing_has_buffer(unpack)) return pixels;
    if (!_vorn_pbo_access_in_bounds(dimensions, unpack, width, height, depth, format, type, no_limit, pixels)) {
        // The dimension count is joined to the name, so "glTexImage" with 2 reads "glTexImage2D".
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s%uD(invalid PBO access)", where, dimensions);
        return nullptr;
    }
    const void *mapped = _vorn_pbo_map_for_unpack(ctx, unpack, pixels);
    if (!mapped) _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s%uD(PBO is mapped)", where, dimensions);
    return mapped;
}

const void *_vorn_map_compressed_teximage_source(gl_context_record *ctx, GLsizei image_size, const void *data,
                                                 const gl_pixel_packing *unpack) {
    if (!_vorn_packing_has_buffer(unpack)) return data;
    // Compressed data is measured by image_size alone, so no format, type or row layout enters
    // this check.
    if (!_vorn_check_compressed_pbo_access(ctx, unpack, image_size, data, "glCompressedTexSubImage")) return nullptr;
    const void *mapped = _vorn_pbo_map_for_unpack(ctx, unpack, data);
    if (!mapped) _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glCompressedTexSubImage");
    return mapped;
}
