// Conversion of a rectangle from one format to another through a staging buffer.
#include <new>
#include <memory>

#include "pipe/format/u_format.h"
#include "pipe/format/u_format_copy.h"

namespace {

// Converts a pixel rectangle between two formats by the cheapest route the descriptors allow.
// Bit-compatible formats are copied directly. Otherwise rows go through a temporary buffer: depth
// and stencil each in their own plane, colour as 8-bit RGBA when either side fits in that, and as
// float RGBA in the remaining cases. The colour routes work in bands as tall as the taller block
// of the two formats. Failed staging allocations come back as null pointers, not exceptions, so
// callers test the pointer.
template <typename T>
std::unique_ptr<T[]> staging(size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// Stages y_step rows at a time through rows of working values of type T.
template <typename T, typename Unpack, typename Pack>
bool stage_rows(uint8_t *dst_row, unsigned dst_stride, size_t dst_advance, const uint8_t *src_row,
                unsigned src_stride, size_t src_advance, unsigned width, unsigned height,
                unsigned x_step, unsigned y_step, Unpack unpack, Pack pack) {
    // A staging row is at least one block wide even when the rectangle is narrower.
    const unsigned pixels = width > x_step ? width : x_step;
    const unsigned stride = pixels * 4 * sizeof(T);
    auto rows = staging<T>(size_t(pixels) * 4 * y_step);
    if (!rows) return false;
    while (height > 0) {
        // The last band may be short: height 10 with a step of 4 runs as 4, 4 and 2 rows.
        const unsigned n = height >= y_step ? y_step : height;
        unpack(rows.get(), stride, src_row, src_stride, width, n);
        pack(dst_row, dst_stride, rows.get(), stride, width, n);
        dst_row += dst_advance;
        src_row += src_advance;
        height -= n;
    }
    return true;
}

}  // namespace

bool util_format_translate_rect(pipe_format dst_format, void *dst, unsigned dst_stride,
                                unsigned dst_x, unsigned dst_y, pipe_format src_format,
                                const void *src, unsigned src_stride, unsigned src_x,
                                unsigned src_y, unsigned width, unsigned height) {
    const util_format_desc *dd = util_format_get_desc(dst_format);
    const util_format_desc *sd = util_format_get_desc(src_format);
    if (!dd || !sd) return false;
    uint8_t *dst_bytes = static_cast<uint8_t *>(dst);
    const uint8_t *src_bytes = static_cast<const uint8_t *>(src);
    if (util_format_bits_compatible(sd, dd)) {
        util_format_copy_rect(dst_bytes, dst_format, dst_stride, dst_x, dst_y, width, height,
                              src_bytes, src_stride, src_x, src_y);
        return true;
    }
    uint8_t *dst_row = dst_bytes + (dst_y * dst_stride + dst_x * (dd->block_bits / 8));
    const uint8_t *src_row = src_bytes + (src_y * src_stride + src_x * (sd->block_bits / 8));
    const unsigned x_step = dd->block_width > sd->block_width ? dd->block_width : sd->block_width;
    const unsigned y_step = dd->block_height > sd->block_height ? dd->block_height : sd->block_height;
    // Each side moves by the number of its own block rows in one band. With 4-row blocks on one
    // side and 1-row blocks on the other, y_step is 4, so the first advances one stride and the
    // second four.
    const size_t dst_advance = size_t(y_step / dd->block_height) * dst_stride;
    const size_t src_advance = size_t(y_step / sd->block_height) * src_stride;

    if (dd->colorspace == UTIL_FORMAT_COLORSPACE_ZS || sd->colorspace == UTIL_FORMAT_COLORSPACE_ZS) {
        // Components without a slot pair, or whose row cannot be had, stay unconverted.
        auto depth = sd->unpack_z_float && dd->pack_z_float ? staging<float>(width) : nullptr;
        auto stencil = sd->unpack_s_8uint && dd->pack_s_8uint ? staging<uint8_t>(width) : nullptr;
        // One row is converted per pass, which is why the strides handed to the slots can be 0.
        for (unsigned y = 0; y < height; ++y) {
            if (depth) {
                sd->unpack_z_float(depth.get(), 0, src_row, 0, width, 1);
                dd->pack_z_float(dst_row, 0, depth.get(), 0, width, 1);
            }
            if (stencil) {
                sd->unpack_s_8uint(stencil.get(), 0, src_row, 0, width, 1);
                dd->pack_s_8uint(dst_row, 0, stencil.get(), 0, width, 1);
            }
            dst_row += dst_advance;
            src_row += src_advance;
        }
        return true;
    }
    // Eight bits are enough as soon as one side holds no more than that, since the result cannot
    // carry more precision than the narrower format.
    if (util_format_test_fits_unorm8(sd) || util_format_test_fits_unorm8(dd)) {
        if (!sd->unpack_rgba_8unorm || !dd->pack_rgba_8unorm) return false;
        return stage_rows<uint8_t>(dst_row, dst_stride, dst_advance, src_row, src_stride, src_advance,
                                   width, height, x_step, y_step, sd->unpack_rgba_8unorm,
                                   dd->pack_rgba_8unorm);
    }
    if (!sd->unpack_rgba_float || !dd->pack_rgba_float) return false;
    return stage_rows<float>(dst_row, dst_stride, dst_advance, src_row, src_stride, src_advance, width,
                             height, x_step, y_step, sd->unpack_rgba_float, dd->pack_rgba_float);
}
