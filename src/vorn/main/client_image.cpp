// Client image addressing. All arithmetic is 64-bit so that large images and skips cannot
// wrap; callers have validated the format, type and sizes.
#include "vorn/main/client_image.h"

#include <string.h>

#include "vorn/main/client_formats.h"
#include "vorn/main/pixel_store.h"

namespace {

// Alignment as glPixelStore keeps it (1, 2, 4 or 8); a record never set counts as 1.
inline int64_t alignment_of(const gl_pixel_packing *p) { return p->alignment > 0 ? p->alignment : 1; }

// Uses the remainder rather than a bit mask, so the alignment only has to be positive. 10 bytes at
// alignment 4 leave a rest of 2 and become 12; 12 stays 12.
inline int64_t align_up(int64_t bytes, int64_t alignment) {
    const int64_t rest = bytes % alignment;
    return rest > 0 ? bytes + alignment - rest : bytes;
}

// Bytes of one row of the whole client image; -1 for an unusable format and type.
int64_t row_bytes(const gl_pixel_packing *p, int64_t width, GLenum format, GLenum type) {
    // A positive row_length replaces the width, so a narrow image can be addressed inside a wider
    // one.
    const int64_t pixels = p->row_length > 0 ? p->row_length : width;
    // Bitmaps pack eight pixels to a byte, so they are sized before the per-pixel lookup: 10
    // pixels need 2 bytes, or 4 at alignment 4. The format plays no part here.
    if (type == GL_BITMAP) return align_up((pixels + 7) / 8, alignment_of(p));
    const int bpp = _vorn_gl_bytes_per_pixel(format, type);
    if (bpp <= 0) return -1;
    return align_up(pixels * bpp, alignment_of(p));
}

// Saturating 64-bit arithmetic: an extent beyond the range stays at its end, so it fails
// every bounds test instead of wrapping.
inline int64_t sat_mul(int64_t a, int64_t b) {
    int64_t r;
    // A product can overflow only when neither factor is zero, so differing signs always mean the
    // negative end.
    if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
    return r;
}
inline int64_t sat_add(int64_t a, int64_t b) {
    int64_t r;
    // Only operands of the same sign can overflow a sum, so the sign of a alone picks the end.
    if (__builtin_add_overflow(a, b, &r)) return a < 0 ? INT64_MIN : INT64_MAX;
    return r;
}

inline int32_t clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

}  // namespace

int64_t _vorn_client_image_address(GLuint dimensions, const gl_pixel_packing *packing, GLsizei width,
                                   GLsizei height, GLenum format, GLenum type, GLint image, GLint row,
                                   GLint column) {
    const gl_pixel_packing *p = packing;
    const int64_t rows_per_image = p->image_height > 0 ? p->image_height : height;
    // Skipped images count only for three dimensions; a value left in the packing does not shift
    // 1D or 2D images.
    const int64_t skip_images = dimensions == 3 ? p->skip_images : 0;
    const int64_t img = int64_t(image) + skip_images;
    if (type == GL_BITMAP) {
        const int64_t w = row_bytes(p, width, format, type);
        const int64_t rows = sat_add(int64_t(row) + p->skip_rows, sat_mul(img, rows_per_image));
        // The division drops the bit position: column 13 with no skip gives byte 1, and the caller
        // must find bit 5 in it from the same sum.
        return sat_add((int64_t(column) + p->skip_pixels) / 8, sat_mul(rows, w));
    }
    const int64_t bpp = _vorn_gl_bytes_per_pixel(format, type);
    const int64_t w = align_up((p->row_length > 0 ? p->row_length : int64_t(width)) * bpp, alignment_of(p));
    const int64_t image_bytes = sat_mul(w, rows_per_image);
    // Mirroring uses the height passed in, not image_height, so callers must pass the real height
    // even when image_height is set.
    const int64_t r = p->invert ? int64_t(height) - 1 - row : int64_t(row);
    // Example: GL_RGB unsigned bytes, width 5, height 4, alignment 4 and no skips give 16-byte
    // rows. Column 1 of row 2 lies at 3 + 2 * 16 = 35; inverted, row 2 becomes row 1 and the
    // offset is 19.
    return sat_add(sat_add((int64_t(column) + p->skip_pixels) * bpp, sat_mul(r + p->skip_rows, w)),
                   sat_mul(img, image_bytes));
}

void *_vorn_client_image_pointer(GLuint dimensions, const gl_pixel_packing *packing, const void *base,
                                 GLsizei width, GLsizei height, GLenum format, GLenum type, GLint image,
                                 GLint row, GLint column) {
    const int64_t offset =
        _vorn_client_image_address(dimensions, packing, width, height, format, type, image, row, column);
    // The base may be a buffer offset rather than an address: integer arithmetic throughout.
    return reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>(offset));
}
void *_vorn_client_image_pointer_1d(const gl_pixel_packing *packing, const void *base, GLsizei width,
                                    GLenum format, GLenum type, GLint column) {
    // With height 1 and row 0, the invert flag maps the row onto itself and has no effect.
    return _vorn_client_image_pointer(1, packing, base, width, 1, format, type, 0, 0, column);
}
void *_vorn_client_image_pointer_2d(const gl_pixel_packing *packing, const void *base, GLsizei width,
                                    GLsizei height, GLenum format, GLenum type, GLint row, GLint column) {
    return _vorn_client_image_pointer(2, packing, base, width, height, format, type, 0, row, column);
}
void *_vorn_client_image_pointer_3d(const gl_pixel_packing *packing, const void *base, GLsizei width,
                                    GLsizei height, GLenum format, GLenum type, GLint image, GLint row) {
    return _vorn_client_image_pointer(3, packing, base, width, height, format, type, image, row, 0);
}

int32_t _vorn_client_image_row_stride(const gl_pixel_packing *packing, GLint width, GLenum format, GLenum type) {
    const int64_t bytes = row_bytes(packing, width, format, type);
    // Tested before the negation below, which would otherwise turn the error value into a stride
    // of 1.
    if (bytes < 0) return -1;
    return clamp32(packing->invert ? -bytes : bytes);
}

int32_t _vorn_client_image_slice_stride(const gl_pixel_packing *packing, GLint width, GLint height,
                                        GLenum format, GLenum type) {
    const int64_t bytes = row_bytes(packing, width, format, type);
    if (bytes < 0) return -1;
    // Unlike the row stride, this ignores the invert flag: rows are mirrored inside an image, but
    // images keep their order.
    return clamp32(sat_mul(bytes, packing->image_height > 0 ? packing->image_height : height));
}

void _vorn_swap_copy_u16(uint16_t *dst, const uint16_t *src, uint32_t count) {
    // The operands are promoted to int, so the cast is what discards the bits shifted above 16:
    // 0x1234 becomes 0x3412. Each element is read before it is written, which lets dst equal src.
    for (uint32_t i = 0; i < count; ++i) dst[i] = static_cast<uint16_t>(src[i] >> 8 | src[i] << 8);
}
void _vorn_swap_u16(uint16_t *data, uint32_t count) { _vorn_swap_copy_u16(data, data, count); }
void _vorn_swap_copy_u32(uint32_t *dst, const uint32_t *src, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t v = src[i];
        // 0x11223344 gives 0x11, 0x2200, 0x330000 and 0x44000000, which combine to 0x44332211.
        dst[i] = v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24;
    }
}
void _vorn_swap_u32(uint32_t *data, uint32_t count) { _vorn_swap_copy_u32(data, data, count); }

// Both pointers must already address the first row to process, since the packing's skips are not
// applied here. One stride serves both images, and padding between rows is not written.
void _vorn_swap_image_rows(GLenum format, GLenum type, const gl_pixel_packing *packing, GLsizei width,
                           GLsizei height, void *dst, const void *src) {
    const int element = _vorn_gl_packed_type_size(type);
    // For other element sizes dst is left untouched, so this does not stand in for a plain copy.
    if (element != 2 && element != 4) return;
    const int bpp = _vorn_gl_bytes_per_pixel(format, type);
    if (bpp <= 0 || width <= 0) return;
    // Counts elements, not pixels: GL_RGBA with GL_UNSIGNED_SHORT has 8 / 2 = 4 per pixel, so
    // width 10 swaps 40.
    const uint32_t elements = static_cast<uint32_t>(width) * static_cast<uint32_t>(bpp / element);
    const int64_t stride = _vorn_client_image_row_stride(packing, width, format, type);
    auto *out = static_cast<uint8_t *>(dst);
    const auto *in = static_cast<const uint8_t *>(src);
    for (GLsizei y = 0; y < height; ++y, out += stride, in += stride) {
        if (element == 2) _vorn_swap_copy_u16(reinterpret_cast<uint16_t *>(out), reinterpret_cast<const uint16_t *>(in), elements);
        else _vorn_swap_copy_u32(reinterpret_cast<uint32_t *>(out), reinterpret_cast<const uint32_t *>(in), elements);
    }
}

// Bytes for unset bits are not written, so the caller must fill dst beforehand.
void _vorn_bitmap_to_byte_mask(GLsizei width, GLsizei height, const gl_pixel_packing *unpack,
                               const GLubyte *bitmap, GLubyte *dst, GLint dst_stride) {
    const int64_t step = row_bytes(unpack, width, GL_COLOR_INDEX, GL_BITMAP);
    // The pixel skip splits into whole bytes here and a starting bit below: a skip of 11 moves 1
    // byte and starts each row at bit 3.
    const GLubyte *src = bitmap + unpack->skip_pixels / 8 + int64_t(unpack->skip_rows) * step;
    const unsigned first = static_cast<unsigned>(unpack->skip_pixels % 8);
    for (GLsizei y = 0; y < height; ++y, src += step, dst += dst_stride) {
        const GLubyte *s = src;
        if (unpack->lsb_first) {
            unsigned mask = 1u << first;
            for (GLsizei x = 0; x < width; ++x) {
                if (*s & mask) dst[x] = 0;
                // After the last bit of a byte the mask restarts at the lowest bit of the next
                // one.
                if (mask == 0x80u) { mask = 1; ++s; } else { mask <<= 1; }
            }
        } else {
            // Here the leftmost pixel is the highest bit, so a starting bit of 3 gives mask 0x10,
            // where the other order gives 0x08.
            unsigned mask = 0x80u >> first;
            for (GLsizei x = 0; x < width; ++x) {
                if (*s & mask) dst[x] = 0;
                if (mask == 1u) { mask = 0x80; ++s; } else { mask >>= 1; }
            }
        }
    }
}
