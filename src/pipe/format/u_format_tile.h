// Tile reads and writes between a mapped resource and caller buffers (raw, float RGBA,
// integer RGBA and 32-bit depth rows). Coordinates are pixels from the mapped box origin.
#pragma once
#include <stdint.h>

#include "pipe/format/u_format.h"
#include "pipe/p_state.h"

// Tile writes take 64x64 source tiles with rows 1,024 bytes apart.
constexpr unsigned UTIL_TILE_SIZE = 64;

void util_tile_read_raw(const pipe_mapping *mapping, const void *map, unsigned x, unsigned y,
                        unsigned w, unsigned h, void *dst);
void util_tile_write_raw(const pipe_mapping *mapping, void *map, unsigned x, unsigned y,
                         unsigned w, unsigned h, const void *src);
void util_tile_read_rgba_as(const pipe_mapping *mapping, const void *map, unsigned x, unsigned y,
                            unsigned w, unsigned h, pipe_format format, float *dst);
void util_tile_read_uint_as(const pipe_mapping *mapping, const void *map, unsigned x, unsigned y,
                            unsigned w, unsigned h, pipe_format format, uint32_t *dst);
void util_tile_read_sint_as(const pipe_mapping *mapping, const void *map, unsigned x, unsigned y,
                            unsigned w, unsigned h, pipe_format format, int32_t *dst);
void util_tile_write_rgba_as(const pipe_mapping *mapping, void *map, unsigned x, unsigned y,
                             pipe_format format, const float *src);
void util_tile_write_uint_as(const pipe_mapping *mapping, void *map, unsigned x, unsigned y,
                             pipe_format format, const uint32_t *src);
void util_tile_write_sint_as(const pipe_mapping *mapping, void *map, unsigned x, unsigned y,
                             pipe_format format, const int32_t *src);
void util_tile_read_z(const pipe_mapping *mapping, const void *map, unsigned y, unsigned w,
                      uint32_t *dst);
void util_tile_write_z(const pipe_mapping *mapping, void *map, unsigned y, unsigned w,
                       const uint32_t *src);
void util_tile_read_rgba(const pipe_mapping *mapping, const void *map, unsigned x, unsigned y,
                         unsigned w, unsigned h, float *dst);
void util_tile_write_rgba(const pipe_mapping *mapping, void *map, unsigned x, unsigned y,
                          const float *src);

// Packed pixels (rows back to back, w wide) to float RGBA, expanding depth and stencil
// formats into all four channels; dst_stride counts floats.
void util_tile_raw_to_rgba(pipe_format format, const void *src, unsigned w, unsigned h, float *dst,
                           unsigned dst_stride);
