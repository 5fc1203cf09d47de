// Block-aware copy of a rectangle of stored pixels between two images of one format.
#pragma once
#include <stdint.h>
#include <string.h>

#include "pipe/format/u_format.h"

// x, y, width and height are pixels; they are turned into whole blocks of the format.
inline void util_format_copy_rect(uint8_t *dst, pipe_format format, unsigned dst_stride,
                                  unsigned dst_x, unsigned dst_y, unsigned width, unsigned height,
                                  const uint8_t *src, unsigned src_stride, unsigned src_x,
                                  unsigned src_y) {
    const util_format_desc *d = util_format_get_desc(format);
    const unsigned bw = d ? d->block_width : 1, bh = d ? d->block_height : 1;
    const unsigned bytes = util_format_get_blocksize(format);
    const size_t row_bytes = size_t((width + bw - 1) / bw) * bytes;
    const unsigned rows = (height + bh - 1) / bh;
    dst += size_t(dst_y / bh) * dst_stride + size_t(dst_x / bw) * bytes;
    src += size_t(src_y / bh) * src_stride + size_t(src_x / bw) * bytes;
    for (unsigned r = 0; r < rows; ++r) memmove(dst + size_t(r) * dst_stride, src + size_t(r) * src_stride, row_bytes);
}
