// Spans of colour-index, stencil and depth values between client data of any GL type and
// the in-memory forms (32-bit indices, 8-bit stencil, float or 16/32-bit depth), honouring
// the byte order and bitmap bit order of the client packing and applying the index, stencil
// and depth transfer operations. Work areas live on the stack in fixed chunks: no span
// allocates.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_pixel_packing;

void extract_uint_indexes(uint32_t n, uint32_t *dst, GLenum src_format, GLenum src_type, const void *src,
                          const gl_pixel_packing *unpack);
void _vorn_unpack_stencil_span(gl_context_record *ctx, uint32_t n, GLenum dst_type, void *dst, GLenum src_type,
                               const void *src, const gl_pixel_packing *unpack, uint32_t transfer_ops);
void _vorn_pack_index_span(gl_context_record *ctx, uint32_t n, GLenum dst_type, void *dst, const uint8_t *src,
                           const gl_pixel_packing *pack);
void _vorn_unpack_depth_span(gl_context_record *ctx, uint32_t n, GLenum dst_type, void *dst, uint32_t depth_max,
                             GLenum src_type, const void *src, const gl_pixel_packing *unpack);
void _vorn_pack_depth_span(gl_context_record *ctx, uint32_t n, void *dst, GLenum dst_type, const float *src,
                           const gl_pixel_packing *pack);
void _vorn_pack_depth_stencil_span(gl_context_record *ctx, uint32_t n, GLenum dst_type, uint32_t *dst,
                                   const float *depth, const uint8_t *stencil, const gl_pixel_packing *pack);
