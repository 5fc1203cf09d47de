// Colour row packing: rows of RGBA floats, bytes or 32-bit integers written into the
// uncompressed colour rows of the format table, and the colour-mask texel.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

using pack_ubyte_rgba_func = void (*)(const uint8_t src[4], void *dst);
using pack_float_rgba_func = void (*)(const float src[4], void *dst);

// Each handles its own set of rows and writes nothing for any other format.
void _vorn_pack_rgba_row_from_float(int32_t format, uint32_t n, const float (*src)[4], void *dst);
void _vorn_pack_rgba_row_from_ubyte(int32_t format, uint32_t n, const uint8_t (*src)[4], void *dst);
void _vorn_pack_rgba_row_from_uint(int32_t format, uint32_t n, const uint32_t (*src)[4], void *dst);
void _vorn_pack_rgba_rect_from_ubyte(int32_t format, uint32_t width, uint32_t height, const void *src,
                                     int32_t src_stride, void *dst, int32_t dst_stride);
pack_ubyte_rgba_func _vorn_get_pack_ubyte_rgba_func(int32_t format);
pack_float_rgba_func _vorn_get_pack_float_rgba_func(int32_t format);

// One texel of the format whose bits are set exactly in the fields of the enabled channels.
void _vorn_pack_colormask(int32_t format, const GLubyte mask[4], void *dst);
