// The CPU box filter of mipmap levels: which colour formats it takes, the filter of one level
// of one layer that halves the level above and of one that does not (an odd dimension),
// straight in mapped storage.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "pipe/format/u_format_enum.h"

// How a format's elements are averaged: 8- and 16-bit unorm codes in integer arithmetic, half
// and single floats in single precision.
enum class st_box_kind : uint8_t { none, unorm8, unorm16, half, float32 };

// A colour format whose texels are one to four equal elements (channels or padding); padding
// bytes get what the format's packer writes there. Texels of 1, 2, 4, 8 or 16 bytes are
// filtered sixteen output bytes a step, three-element texels one texel at a time.
struct st_box_format {
    st_box_kind kind = st_box_kind::none;
    uint32_t texel_bytes = 0;
    uint8_t fixed_mask[16] = {};  // bytes taken from fixed_bits rather than averaged
    uint8_t fixed_bits[16] = {};
    bool any_fixed = false;
    // sRGB 8-bit codes: the bytes holding colour (not alpha) are averaged in linear light,
    // decoded and encoded as the format's unpacker and packer do; these formats take the
    // scalar steps.
    uint8_t srgb[16] = {};
    bool any_srgb = false;
    // Half floats: the packer's clamp of finite magnitudes from 65520 up (false) or only above
    // 65536, those from 65520 up to 65536 becoming infinity (true).
    bool half_clamp_above_65536 = false;
};

// The filter's description of a format, kind none when it is not taken (compressed, integer,
// depth, packed fields, mixed channels, a packer or unpacker it does not match).
st_box_format st_box_format_of(pipe_format format);

// One level from the one above by the box rule, row by row: each element the mean of the 2 x 2
// elements above it (a dimension of 1 reads its one row or column twice, which gives the 2 x 1
// and 1 x 2 means). Unorm codes: (sum + 2) >> 2; sRGB colour codes: the float rule below on
// their linear values, encoded as the packer does. Floats: each tap times 0.25, then
// (A[j] + B[j]) + (A[k] + B[k]) in single precision for rows A, B and columns j, k; halves are
// decoded exactly and encoded as the format's packer encodes.
void st_box_level(uint8_t *dst, size_t dst_stride, const uint8_t *src, size_t src_stride, uint32_t src_width,
                  uint32_t src_height, uint32_t width, uint32_t height, const st_box_format &f);

// The source texels one output position covers along one dimension: first, then count - 1
// more, with their area weights.
struct st_box_taps {
    uint32_t first = 0, count = 0;
    float w[3] = {};
};

// One level from the one above where a dimension above 1 is odd: each element the mean of the
// texels above weighted by the area of the level's texel they cover. Along a dimension of s
// texels made into d = s / 2 (s odd), output i covers the end of texel 2i (weight (d - i) / s),
// texel 2i + 1 (d / s) and the start of texel 2i + 2 ((i + 1) / s); an even dimension takes
// 2i and 2i + 1 at 1/2 each, a dimension of 1 its texel. In single precision, the weights
// rounded quotients: first down the column, ((w0 a + w1 b) + w2 c) of the decoded elements
// (unorm codes as their integer values, sRGB colour codes as their linear values), then the
// same across the row of those sums; unorm codes then rounded half up (at most the largest
// code), halves and sRGB colour encoded as the packer does.
// False when its row of scratch cannot be allocated (nothing is written then).
bool st_box_level_weighted(uint8_t *dst, size_t dst_stride, const uint8_t *src, size_t src_stride, uint32_t src_width,
                           uint32_t src_height, uint32_t width, uint32_t height, const st_box_format &f);
