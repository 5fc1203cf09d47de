// Depth and stencil rows: float and 32-bit depth, 8-bit stencil, 24_8 words and
// {float depth, stencil} pairs to and from the depth and stencil rows of the format table.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

// Every row operation reports an unlisted format as an implementation error and writes nothing.
void _vorn_pack_float_z_row(int32_t format, uint32_t n, const float *src, void *dst);
void _vorn_pack_uint_z_row(int32_t format, uint32_t n, const uint32_t *src, void *dst);
void _vorn_pack_ubyte_stencil_row(int32_t format, uint32_t n, const uint8_t *src, void *dst);
void _vorn_pack_uint_24_8_depth_stencil_row(int32_t format, uint32_t n, const uint32_t *src, void *dst);
void _vorn_unpack_float_z_row(int32_t format, uint32_t n, const void *src, float *dst);
void _vorn_unpack_uint_z_row(int32_t format, uint32_t n, const void *src, uint32_t *dst);
void _vorn_unpack_ubyte_s_row(int32_t format, uint32_t n, const void *src, uint8_t *dst);
void _vorn_unpack_uint_24_8_depth_stencil_row(int32_t format, uint32_t n, const void *src, uint32_t *dst);
void _vorn_unpack_float_32_uint_24_8_depth_stencil_row(int32_t format, uint32_t n, const void *src, void *dst);
void _vorn_unpack_depth_stencil_row(int32_t format, uint32_t n, const void *src, GLenum type, void *dst);

using pack_float_z_func = void (*)(const void *src, void *dst);
using pack_uint_z_func = void (*)(const void *src, void *dst);
using pack_ubyte_stencil_func = void (*)(const void *src, void *dst);
pack_float_z_func _vorn_get_pack_float_z_func(int32_t format);
pack_uint_z_func _vorn_get_pack_uint_z_func(int32_t format);
pack_ubyte_stencil_func _vorn_pack_ubyte_stencil_func(int32_t format);

void _vorn_unpack_s8_z24_to_z32f_s8(const void *src, void *dst, uint32_t n);
void _vorn_unpack_z24_s8_to_z32f_s8(const void *src, void *dst, uint32_t n);
void _vorn_z32f_s8_pairs_to_uint_24_8(const void *src, uint32_t *dst, uint32_t n);
