// Clear-value packing, CPU region copies, CPU surface clears and blits done as copies.
#pragma once
#include <stdint.h>

#include "pipe/format/u_format.h"
#include "pipe/p_state.h"

// Writes the colour packed in the format's own layout (up to 16 bytes).
void util_pack_color_value(const float rgba[4], pipe_format format, void *out);
// Packed depth (0 for formats without depth); the value is not clamped.
uint32_t util_pack_depth_value(pipe_format format, double depth);
uint64_t util_pack_depth_stencil_value(pipe_format format, double depth, uint32_t stencil);

// The pipe_context.copy_resource_region hook: maps both sides and copies without conversion.
void util_copy_region_cpu(pipe_context *context, pipe_resource *dst, uint32_t dst_level,
                          uint32_t dstx, uint32_t dsty, uint32_t dstz, pipe_resource *src,
                          uint32_t src_level, const pipe_region *src_box);
// The name under which the driver's hook table knows it.
inline void util_copy_resource_region(pipe_context *context, pipe_resource *dst,
                                      uint32_t dst_level, uint32_t dstx, uint32_t dsty,
                                      uint32_t dstz, pipe_resource *src, uint32_t src_level,
                                      const pipe_region *src_box) {
    util_copy_region_cpu(context, dst, dst_level, dstx, dsty, dstz, src, src_level, src_box);
}

// Clears a rectangle of a colour surface (floats, or integers for pure-integer formats).
void util_fill_render_target(pipe_context *context, pipe_surface *surface,
                             const uint32_t color[4], uint32_t x, uint32_t y, uint32_t width,
                             uint32_t height);
// Clears depth (1), stencil (2) or both, keeping the other part of combined formats.
void util_fill_depth_stencil(pipe_context *context, pipe_surface *surface, uint32_t clear_flags,
                             double depth, uint32_t stencil, uint32_t x, uint32_t y,
                             uint32_t width, uint32_t height);

// The channels a blit must cover to be a plain copy.
uint32_t util_format_channel_mask(pipe_format format);
bool util_region_inside_level(const pipe_resource *resource, const pipe_region *box,
                              uint32_t level);
// True when the blit was done as a region copy.
bool util_try_blit_as_copy(pipe_context *context, const pipe_blit_request *blit);
// True when a nearest-filter blit of single-sampled images was done on mapped memory (colour
// of any formats; depth and stencil between one format, every part of it written): the texel
// under each destination pixel's centre, exactly; pixels whose texel lies outside the source
// level are not written.
bool util_try_blit_nearest_cpu(pipe_context *context, const pipe_blit_request *blit);
