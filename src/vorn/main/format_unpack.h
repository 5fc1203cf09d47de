// Colour row unpacking: rows of the uncompressed colour rows read back as RGBA floats,
// bytes or 32-bit integers.
#pragma once
#include <stdint.h>

// Rows 1-31, 36-55, 59-94 and 96-113; any other format reports "bad format" and writes nothing.
void _vorn_unpack_rgba_row(int32_t format, uint32_t n, const void *src, float (*dst)[4]);
// Fast integer cases for rows 1-31, 36-41, 44-55 and 59-92; other rows go through floats in
// a stack chunk. A format the float form rejects writes nothing.
void _vorn_unpack_rgba_row_to_ubyte(int32_t format, uint32_t n, const void *src, uint8_t (*dst)[4]);
// The integer rows 115-188.
void _vorn_unpack_uint_rgba_row(int32_t format, uint32_t n, const void *src, uint32_t (*dst)[4]);
void _vorn_unpack_rgba_block(int32_t format, const void *src, int32_t src_stride, float *dst,
                             int32_t dst_stride, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
