// ETC1 and ETC2/EAC: texel fetches, whole-image decoders and the stores, which refuse.
#pragma once
#include <stdint.h>

#include "vorn/main/texcompress.h"

void _vorn_decode_etc1_rgb8_to_rgba8(uint8_t *dst, int dst_row_stride, const uint8_t *src, int src_row_stride,
                                     int width, int height);
// Formats 208-217; any other format writes nothing.
void _vorn_decode_etc2_to_rgba8(uint8_t *dst, int dst_row_stride, const uint8_t *src, int src_row_stride,
                                int width, int height, int32_t format);
// The store of formats 207-217: an uncompressed client image cannot be stored, so it
// returns false at once; null for other formats.
texstore_func _vorn_etc_store_func_for(int32_t format);
