// ETC1 and ETC2/EAC: texel fetches, whole-image decoders and the ETC2/EAC encoder (ETC1 is
// only ever given compressed).
#pragma once
#include <stdint.h>

#include "vorn/main/texcompress.h"

void _vorn_decode_etc1_rgb8_to_rgba8(uint8_t *dst, int dst_row_stride, const uint8_t *src, int src_row_stride,
                                     int width, int height);
// Formats 208-217; any other format writes nothing.
void _vorn_decode_etc2_to_rgba8(uint8_t *dst, int dst_row_stride, const uint8_t *src, int src_row_stride,
                                int width, int height, int32_t format);
// Encodes a width x height image into the blocks of ETC2/EAC format 208-217, rows of blocks
// dst_stride bytes apart. The colour formats read R, G, B, A bytes per texel; the R11 and RG11
// formats read one or two floats per texel. Source rows lie src_stride bytes apart.
void _vorn_etc2_encode_image(int32_t format, int width, int height, const uint8_t *src, int64_t src_stride,
                             uint8_t *dst, int32_t dst_stride);
