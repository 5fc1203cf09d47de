// Format-aware copies and fills of pitched images in memory.
#pragma once
#include <stdint.h>

#include "pipe/format/u_format.h"

// Copies a width x height pixel rectangle; a negative source stride walks up the source.
void util_copy_pixel_rect(uint8_t *dst, pipe_format format, uint32_t dst_stride, uint32_t dst_x,
                          uint32_t dst_y, uint32_t width, uint32_t height, const uint8_t *src,
                          int32_t src_stride, uint32_t src_x, uint32_t src_y);
// Copies depth layers of width x height pixels, both pointers at the box origin.
void util_copy_box_layers(uint8_t *dst, pipe_format format, uint32_t dst_stride,
                          uint32_t dst_layer_stride, uint32_t width, uint32_t height,
                          uint32_t depth, const uint8_t *src, uint32_t src_stride,
                          uint32_t src_layer_stride);
// Fills a rectangle, or depth layers, with one packed pixel (block bytes of the format).
void util_fill_pixel_rect(uint8_t *dst, pipe_format format, uint32_t stride, uint32_t width,
                          uint32_t height, const void *pixel);
void util_fill_box_layers(uint8_t *dst, pipe_format format, uint32_t stride,
                          uint32_t layer_stride, uint32_t width, uint32_t height, uint32_t depth,
                          const void *pixel);
