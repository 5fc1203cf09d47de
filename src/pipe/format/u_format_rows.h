// Row walks shared by the hand-written format families: one pixel (or block) at a time
// between stored rows and rows of four working values.
#pragma once
#include <stdint.h>

namespace util_rows {

// Calls fn(stored pixel, working pixel) for each pixel of a rectangle of 1x1 blocks.
// Working rows of 32-bit elements advance by the stride divided by 4.
template <unsigned bytes, typename S, typename W, typename Fn>
inline void each_pixel(S *stored, unsigned stored_stride, W *work, unsigned work_stride,
                       unsigned width, unsigned height, Fn fn) {
    constexpr bool byte_work = sizeof(*work) == 1;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) fn(stored + x * bytes, work + 4 * x);
        stored += stored_stride;
        work += byte_work ? work_stride : work_stride / 4;
    }
}

}  // namespace util_rows
