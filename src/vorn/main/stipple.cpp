// Polygon stipples, packed client-image copies and colour-index images.
#include "vorn/main/stipple.h"

#include <stdlib.h>
#include <string.h>

#include "pipe/format/u_format_conv.h"
#include "util/unique_buf.h"
#include "vorn/main/client_formats.h"
#include "vorn/main/client_image.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/pbo.h"
#include "vorn/main/pixel.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/pixel_transfer.h"
#include "vorn/main/span.h"

namespace {

// Moves whole images between client memory, laid out by a gl_pixel_packing, and tight internal
// forms. A stipple upload goes through the packed copy, which undoes row stride and bit order, and
// is then folded into 32 words; a query unfolds the words and hands them to the bitmap packer,
// which applies the packing again. Tight bitmaps keep the most significant bit first, so both
// directions meet in one bit order. Colour-index images take a separate path, row by row through a
// lookup to float RGBA and, if wanted, on to bytes. The entry points map client memory before a
// transfer and unmap it afterwards.
constexpr GLsizei no_limit = 2147483647;

// Swaps nibbles, then bit pairs, then single bits, each step working on the result of the last:
// 0x13 becomes 0x31, then 0xC4, then 0xC8.
inline GLubyte reverse_bits(GLubyte b) {
    b = static_cast<GLubyte>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<GLubyte>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<GLubyte>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Walks the bits of a client bitmap row from bit (skip mod 8) in the packing's bit order.
struct bit_reader {
    const GLubyte *p;
    unsigned mask;
    bool lsb;
    // skip has to be 0 to 7, since a larger shift would select no bit of the byte; callers mask it
    // with 7 or pass 0. With skip 3 the first mask is 0x08 when the low bit comes first and 0x10
    // when the high bit does.
    bit_reader(const GLubyte *row, unsigned skip, bool lsb_first)
        : p(row), mask(lsb_first ? 1u << skip : 0x80u >> skip), lsb(lsb_first) {}
    bool next() {
        const bool bit = (*p & mask) != 0;
        if (lsb) {
            // The pointer moves on as soon as a byte's last bit is used, but the new byte is read
            // only by the next call, so a row ending on a byte boundary reads nothing beyond it.
            if (mask == 0x80u) { mask = 1; ++p; } else { mask <<= 1; }
        } else {
            if (mask == 1u) { mask = 0x80; ++p; } else { mask >>= 1; }
        }
        return bit;
    }
};

}  // namespace

void _vorn_reverse_bits_in_bytes(GLubyte *buffer, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) buffer[i] = reverse_bits(buffer[i]);
}

// Null stands alike for a null source, an empty size, a format and type without a pixel size, and
// a failed allocation. No GL error is recorded here, so that is left to the caller.
void *_vorn_client_image_to_packed_copy(GLuint dimensions, GLsizei width, GLsizei height, GLsizei depth,
                                        GLenum format, GLenum type, const void *pixels,
                                        const gl_pixel_packing *unpack) {
    if (!pixels || width <= 0 || height <= 0 || depth <= 0) return nullptr;
    int64_t row_bytes;
    int components = 0, element = 0;
    if (type == GL_BITMAP) {
        row_bytes = (int64_t(width) + 7) / 8;
    } else {
        const int bpp = _vorn_gl_bytes_per_pixel(format, type);
        components = _vorn_gl_type_is_packed(type) ? 1 : _vorn_gl_format_component_count(format);
        if (bpp <= 0 || components <= 0) return nullptr;
        // The element is the unit of byte swapping. RGBA in 16-bit shorts has 8 bytes over 4
        // components, so 2 bytes each; a packed type counts as one component and is swapped as a
        // whole pixel.
        element = bpp / components;
        row_bytes = int64_t(bpp) * width;
    }
    const uint64_t total = uint64_t(row_bytes) * uint64_t(height) * uint64_t(depth);
    if (total > SIZE_MAX / 2) return nullptr;
    auto *copy = static_cast<GLubyte *>(malloc(static_cast<size_t>(total)));
    if (!copy) return nullptr;
    const unsigned skip = static_cast<unsigned>(unpack->skip_pixels) & 7;
    GLubyte *dst = copy;
    for (GLsizei img = 0; img < depth; ++img)
        for (GLsizei row = 0; row < height; ++row, dst += row_bytes) {
            const auto *src = static_cast<const GLubyte *>(
                _vorn_client_image_pointer(dimensions, unpack, pixels, width, height, format, type, img, row, 0));
            // A row that starts inside a byte cannot be copied bytewise, so it is realigned bit by
            // bit. The reader already follows the client's bit order and the output mask runs down
            // from 0x80, so the reversal further down must be skipped.
            if (type == GL_BITMAP && skip != 0) {
                bit_reader in(src, skip, unpack->lsb_first);
                unsigned mask = 0x80;
                GLubyte *o = dst;
                for (GLsizei x = 0; x < width; ++x) {
                    // malloc's memory is raw, so each byte is cleared before its first bit. This
                    // also zeroes the unused tail: with width 10 the second byte holds two pixels
                    // and six zero bits.
                    if (mask == 0x80u) *o = 0;
                    if (in.next()) *o = static_cast<GLubyte>(*o | mask);
                    if (mask == 1u) { mask = 0x80; ++o; } else { mask >>= 1; }
                }
                continue;
            }
            // Only the tight row length is copied, which drops the stride's padding. The
            // reordering that follows works on the copy, so client memory stays as it was.
            memcpy(dst, src, static_cast<size_t>(row_bytes));
            const uint32_t elements = static_cast<uint32_t>(components) * static_cast<uint32_t>(width);
            if (type == GL_BITMAP) {
                if (unpack->lsb_first) _vorn_reverse_bits_in_bytes(dst, static_cast<uint32_t>(row_bytes));
            } else if (unpack->swap_bytes && element == 2) {
                _vorn_swap_u16(reinterpret_cast<uint16_t *>(dst), elements);
            } else if (unpack->swap_bytes && element == 4) {
                _vorn_swap_u32(reinterpret_cast<uint32_t *>(dst), elements);
            }
        }
    return copy;
}

// If no copy can be made, dst keeps its former pattern.
void _vorn_read_client_stipple(const GLubyte *pattern, uint32_t dst[32], const gl_pixel_packing *unpack) {
    util_unique_buf copy(_vorn_client_image_to_packed_copy(2, 32, 32, 1, GL_COLOR_INDEX, GL_BITMAP, pattern, unpack));
    if (!copy) return;
    const auto *rows = static_cast<const GLubyte *>(copy.get());
    for (int r = 0; r < 32; ++r) {
        const GLubyte *b = rows + 4 * r;
        // Built by shifts, so the leftmost pixel is bit 31 on any host: row bytes 80 00 00 01 give
        // 0x80000001, the two outermost pixels.
        dst[r] = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }
}

// The inverse of the read: 32 rows of 4 bytes fill the array, top bit first as the packer expects,
// whatever the host's byte order.
void _vorn_write_client_stipple(const uint32_t pattern[32], GLubyte *dst, const gl_pixel_packing *pack) {
    GLubyte rows[128];
    for (int r = 0; r < 32; ++r) {
        rows[4 * r] = static_cast<GLubyte>(pattern[r] >> 24);
        rows[4 * r + 1] = static_cast<GLubyte>(pattern[r] >> 16);
        rows[4 * r + 2] = static_cast<GLubyte>(pattern[r] >> 8);
        rows[4 * r + 3] = static_cast<GLubyte>(pattern[r]);
    }
    _vorn_pack_client_bitmap(32, 32, rows, dst, pack);
}

void _vorn_pack_client_bitmap(GLsizei width, GLsizei height, const GLubyte *source, GLubyte *dst,
                              const gl_pixel_packing *pack) {
    if (!source) return;
    const int64_t row_bytes = width / 8 + (width % 8 != 0 ? 1 : 0);
    const unsigned skip = static_cast<unsigned>(pack->skip_pixels) & 7;
    for (GLsizei r = 0; r < height; ++r, source += row_bytes) {
        auto *o = static_cast<GLubyte *>(
            _vorn_client_image_pointer_2d(pack, dst, width, height, GL_COLOR_INDEX, GL_BITMAP, r, 0));
        if (!o) return;
        if (skip == 0) {
            memcpy(o, source, static_cast<size_t>(row_bytes));
            if (pack->lsb_first) _vorn_reverse_bits_in_bytes(o, static_cast<uint32_t>(row_bytes));
            continue;
        }
        // The source starts on a whole byte, top bit first, so its reader gets skip 0. Only the
        // destination mask starts at the skip and follows the packing's bit order.
        bit_reader in(source, 0, false);
        unsigned mask = pack->lsb_first ? 1u << skip : 0x80u >> skip;
        *o = 0;
        for (GLsizei x = 0; x < width; ++x) {
            if (in.next()) *o = static_cast<GLubyte>(*o | mask);
            // A new byte is cleared on entry, but not after the last pixel: with skip 3 and width
            // 5 the row ends exactly at a byte's edge, and clearing the next byte would write
            // outside the row.
            const bool last = x + 1 == width;
            if (pack->lsb_first) {
                if (mask == 0x80u) { mask = 1; ++o; if (!last) *o = 0; } else { mask <<= 1; }
            } else {
                if (mask == 1u) { mask = 0x80; ++o; if (!last) *o = 0; } else { mask >>= 1; }
            }
        }
    }
}

// Each row is read with the client row stride, so alignment padding and a row length other
// than the width are honoured.
float *_vorn_color_index_image_to_rgba_float(gl_context_record *ctx, GLuint dimensions, const void *pixels,
                                             GLenum format, GLenum type, GLsizei width, GLsizei height,
                                             GLsizei depth, const gl_pixel_packing *unpack, uint32_t transfer_ops) {
    // An empty size gives null without a GL error, unlike the memory failure below, so null alone
    // does not tell the two apart.
    if (width <= 0 || height <= 0 || depth <= 0) return nullptr;
    const uint64_t pixels_total = uint64_t(width) * uint64_t(height) * uint64_t(depth);
    // Scratch space for one row of indexes, refilled for each row; only the RGBA result covers the
    // whole image, at four floats or 16 bytes a pixel.
    util_unique_buf indices(util_alloc(size_t(width) * sizeof(uint32_t)));
    float *rgba = pixels_total > SIZE_MAX / 32 ? nullptr : static_cast<float *>(malloc(size_t(pixels_total) * 16));
    if (!indices || !rgba) {
        free(rgba);
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "pixel unpacking");
        return nullptr;
    }
    auto *idx = static_cast<uint32_t *>(indices.get());
    // Scale and bias and the colour map are kept away from the looked-up colours. Index shift and
    // offset is tested separately in the loop, because it has to change the indexes before the
    // lookup uses them.
    const uint32_t rgba_ops = transfer_ops & ~(TRANSFER_OP_SCALE_BIAS | TRANSFER_OP_MAP_COLOR);
    float(*out)[4] = reinterpret_cast<float(*)[4]>(rgba);
    for (GLsizei img = 0; img < depth; ++img)
        for (GLsizei row = 0; row < height; ++row, out += width) {
            const void *src =
                _vorn_client_image_pointer(dimensions, unpack, pixels, width, height, format, type, img, row, 0);
            const uint32_t n = static_cast<uint32_t>(width);
            extract_uint_indexes(n, idx, format, type, src, unpack);
            if (transfer_ops & TRANSFER_OP_INDEX_SHIFT_OFFSET) _vorn_index_shift_offset(ctx, n, idx);
            _vorn_index_to_rgba_lookup(ctx, n, idx, out);
            _vorn_rgba_transfer_ops_apply(ctx, rgba_ops, n, out);
        }
    return rgba;
}

// Clamping is added to the requested ops, so values are in range before they become bytes. A null
// from the float stage is passed on without another error, as that stage has already recorded a
// memory failure.
uint8_t *_vorn_build_temp_ubyte_rgba_image(gl_context_record *ctx, GLuint dimensions, const void *pixels,
                                           GLenum format, GLenum type, GLsizei width, GLsizei height, GLsizei depth,
                                           const gl_pixel_packing *unpack, uint32_t transfer_ops) {
    util_unique_buf rgba(_vorn_color_index_image_to_rgba_float(ctx, dimensions, pixels, format, type, width, height,
                                                               depth, unpack, transfer_ops | TRANSFER_OP_CLAMP));
    if (!rgba) return nullptr;
    const size_t n = size_t(width) * size_t(height) * size_t(depth) * 4;
    auto *out = static_cast<uint8_t *>(malloc(n));
    if (!out) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "pixel unpacking");
        return nullptr;
    }
    const float *f = static_cast<const float *>(rgba.get());
    for (size_t i = 0; i < n; ++i) out[i] = util_float_to_unorm8(f[i]);
    return out;
}

// Stored vertices are flushed before the pattern changes, so they are still drawn with the old
// one. If mapping gives null, the pattern stays as it was.
void GLAPIENTRY _vorn_PolygonStipple(const GLubyte *pattern) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_POLYGON_STIPPLE;
    const GLubyte *source = _vorn_map_stipple_source(ctx, &ctx->unpack, pattern);
    if (!source) return;
    _vorn_read_client_stipple(source, ctx->polygon.polygon_stipple, &ctx->unpack);
    // The mapping has to stay open until the words are stored, as source may point into it.
    _vorn_pbo_unmap_for_unpack(ctx, &ctx->unpack);
    // The driver reads the stored pattern: the source may have been a buffer mapping just closed.
    if (ctx->driver.PolygonStipple)
        ctx->driver.PolygonStipple(ctx, reinterpret_cast<const GLubyte *>(ctx->polygon.polygon_stipple));
}

// The mapping step is given buf_size and can refuse with null; then nothing is written and there
// is nothing to unmap.
void GLAPIENTRY _vorn_GetnPolygonStippleARB(GLsizei buf_size, GLubyte *pattern) {
    gl_context_record *ctx = vorn_current();
    GLubyte *dst = _vorn_map_stipple_destination(ctx, &ctx->pack, buf_size, pattern);
    if (!dst) return;
    _vorn_write_client_stipple(ctx->polygon.polygon_stipple, dst, &ctx->pack);
    _vorn_pbo_unmap_for_pack(ctx, &ctx->pack);
}

void GLAPIENTRY _vorn_GetPolygonStipple(GLubyte *pattern) { _vorn_GetnPolygonStippleARB(no_limit, pattern); }
