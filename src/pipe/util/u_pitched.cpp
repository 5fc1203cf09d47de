// Pitched rectangle and box copies and fills; contiguous rows collapse into one operation.
#include "pipe/util/u_pitched.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Copies and fills rectangles of pixels in memory, counted in format blocks, so that compressed
// formats work like plain ones. Sizes in pixels are rounded up to whole blocks and positions
// rounded down. Box copies repeat the rectangle copy for each layer, while the rectangle fill is a
// box fill of one layer. Strides are in bytes, and the caller must provide memory for all the rows
// touched.
struct block_info {
    uint32_t width, height, bytes;
};

block_info block_of(pipe_format format, bool min_one_byte) {
    const util_format_desc *d = util_format_get_desc(format);
    // A format without a description is handled as single pixels of one byte.
    if (d == nullptr) return {1, 1, 1};
    uint32_t bytes = d->block_bits / 8;
    if (min_one_byte && bytes == 0) bytes = 1;
    return {d->block_width, d->block_height, bytes};
}

uint32_t div_ceil(uint32_t a, uint32_t b) {
    // The 64-bit sum keeps sizes near the 32-bit limit from wrapping; 10 pixels in 4-wide blocks
    // give 3.
    return static_cast<uint32_t>((uint64_t{a} + b - 1) / b);
}

template <typename T>
void store_words(uint8_t *row, uint32_t blocks, const void *pixel) {
    T v;
    // Going through memcpy lets both the pixel and the row be unaligned for T.
    memcpy(&v, pixel, sizeof v);
    for (uint32_t i = 0; i < blocks; ++i) memcpy(row + i * sizeof v, &v, sizeof v);
}

}  // namespace

void util_copy_pixel_rect(uint8_t *dst, pipe_format format, uint32_t dst_stride, uint32_t dst_x,
                          uint32_t dst_y, uint32_t width, uint32_t height, const uint8_t *src,
                          int32_t src_stride, uint32_t src_x, uint32_t src_y) {
    block_info b = block_of(format, true);
    size_t row_bytes = static_cast<size_t>(b.bytes) * div_ceil(width, b.width);
    uint32_t rows = div_ceil(height, b.height);
    if (row_bytes == 0 || rows == 0) return;
    // Widened before the negation, because the lowest 32-bit value has no positive counterpart in
    // 32 bits.
    size_t src_abs = static_cast<size_t>(src_stride < 0 ? -static_cast<int64_t>(src_stride) : src_stride);
    // The start is found with the stride's magnitude, while the loop below steps by its signed
    // value. Stride -64 and source row 3 with one-row blocks start 192 bytes after src, and each
    // further row lies 64 bytes lower.
    src += src_abs * (src_y / b.height) + static_cast<size_t>(b.bytes) * (src_x / b.width);
    dst += static_cast<size_t>(dst_stride) * (dst_y / b.height) + static_cast<size_t>(b.bytes) * (dst_x / b.width);
    // Without gaps on either side the rows form one run and a single copy does. A negative stride
    // never qualifies, as its rows run backwards.
    if (dst_stride == row_bytes && src_stride >= 0 && static_cast<size_t>(src_stride) == row_bytes) {
        memcpy(dst, src, row_bytes * rows);
        return;
    }
    for (uint32_t r = 0; r < rows; ++r) {
        memcpy(dst, src, row_bytes);
        dst += dst_stride;
        src += static_cast<ptrdiff_t>(src_stride);
    }
}

void util_copy_box_layers(uint8_t *dst, pipe_format format, uint32_t dst_stride,
                          uint32_t dst_layer_stride, uint32_t width, uint32_t height,
                          uint32_t depth, const uint8_t *src, uint32_t src_stride,
                          uint32_t src_layer_stride) {
    for (uint32_t z = 0; z < depth; ++z) {
        // The rectangle copy takes a signed source stride, so src_stride must fit in an int32_t.
        util_copy_pixel_rect(dst, format, dst_stride, 0, 0, width, height, src,
                             static_cast<int32_t>(src_stride), 0, 0);
        dst += dst_layer_stride;
        src += src_layer_stride;
    }
}

void util_fill_pixel_rect(uint8_t *dst, pipe_format format, uint32_t stride, uint32_t width,
                          uint32_t height, const void *pixel) {
    // With a single layer the layer stride is only multiplied by 0, so 0 will do.
    util_fill_box_layers(dst, format, stride, 0, width, height, 1, pixel);
}

void util_fill_box_layers(uint8_t *dst, pipe_format format, uint32_t stride,
                          uint32_t layer_stride, uint32_t width, uint32_t height, uint32_t depth,
                          const void *pixel) {
    // No minimum of one byte here: a format of fewer than 8 bits per block fills nothing.
    block_info b = block_of(format, false);
    if (b.bytes == 0) return;
    uint32_t blocks = div_ceil(width, b.width);
    uint32_t rows = div_ceil(height, b.height);
    size_t row_bytes = static_cast<size_t>(b.bytes) * blocks;
    for (uint32_t z = 0; z < depth; ++z) {
        uint8_t *layer = dst + static_cast<size_t>(layer_stride) * z;
        if (b.bytes == 1) {
            uint8_t v = *static_cast<const uint8_t *>(pixel);
            // One memset is right only when rows touch. Otherwise each row is set by itself, so
            // the bytes between rows keep their contents.
            if (stride == row_bytes) {
                memset(layer, v, row_bytes * rows);
            } else {
                for (uint32_t r = 0; r < rows; ++r) memset(layer + static_cast<size_t>(stride) * r, v, row_bytes);
            }
            continue;
        }
        for (uint32_t r = 0; r < rows; ++r) {
            uint8_t *row = layer + static_cast<size_t>(stride) * r;
            if (b.bytes == 2) {
                store_words<uint16_t>(row, blocks, pixel);
            } else if (b.bytes == 4) {
                store_words<uint32_t>(row, blocks, pixel);
            } else {
                // Other block sizes, such as 3, 8 or 16 bytes, are copied block by block; pixel
                // must hold one whole block.
                for (uint32_t i = 0; i < blocks; ++i) memcpy(row + static_cast<size_t>(i) * b.bytes, pixel, b.bytes);
            }
        }
    }
}
