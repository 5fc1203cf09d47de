// Single-pixel colour-space conversions of the YUV formats.
#pragma once
#include <stdint.h>

// Converts one pixel between RGB and YUV, in float or 8-bit integers, returning results through
// references or a three-element array.
void yuv_from_rgb_float(float r, float g, float b, uint8_t &y, uint8_t &u, uint8_t &v);
void rgb_float_from_yuv(uint8_t y, uint8_t u, uint8_t v, float rgb[3]);
void yuv_from_rgb_8unorm(int r, int g, int b, uint8_t &y, uint8_t &u, uint8_t &v);
void rgb_8unorm_from_yuv(uint8_t y, uint8_t u, uint8_t v, uint8_t rgb[3]);
