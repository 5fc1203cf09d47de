// RGTC and LATC: texel fetches and the block walks of the stores, over staged arrays.
#pragma once
#include <stdint.h>

// Encodes a width x height image of channels (1 or 2) unsigned bytes per texel, rows
// tightly packed, into one- or two-block RGTC rows starting dst_row_stride apart (rows
// packed when the stride is below one block row).
void _vorn_rgtc_encode_unsigned(int channels, int width, int height, const uint8_t *src, uint8_t *dst,
                                int dst_row_stride);
// The same from floats, each made a signed byte by truncating f x 127 and clamping.
void _vorn_rgtc_encode_signed(int channels, int width, int height, const float *src, uint8_t *dst,
                              int dst_row_stride);
