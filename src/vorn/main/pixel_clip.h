// RGBA colour arrays between unsigned 8-bit, unsigned 16-bit and float elements, and the
// clipping of pixel rectangles (draw, read, copy, plain size, blits) that moves the client
// image's skips by what was cut.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_frame_buffer;
struct gl_pixel_packing;

void _vorn_convert_colors(GLenum src_type, const void *src, GLenum dst_type, void *dst, uint32_t count,
                          const GLubyte *mask);
void _vorn_clamped_float4_to_ubyte4(GLubyte dst[4], const GLfloat src[4]);

bool _vorn_clip_draw_pixels_rect(const gl_context_record *ctx, GLint *x, GLint *y, GLsizei *width, GLsizei *height,
                                 gl_pixel_packing *unpack);
bool _vorn_clip_read_pixels_rect(const gl_context_record *ctx, const gl_frame_buffer *fb, GLint *x, GLint *y,
                                 GLsizei *width, GLsizei *height, gl_pixel_packing *pack);
bool _vorn_clip_copy_source_rect(const gl_context_record *ctx, GLint *dst_x, GLint *dst_y, GLint *src_x,
                                 GLint *src_y, GLsizei *width, GLsizei *height);
bool _vorn_clip_rect_to_size(GLint x_max, GLint y_max, GLint *x, GLint *y, GLsizei *width, GLsizei *height);
bool _vorn_clip_blit_rects(const gl_context_record *ctx, const gl_frame_buffer *read, const gl_frame_buffer *draw,
                           GLint *src_x0, GLint *src_y0, GLint *src_x1, GLint *src_y1, GLint *dst_x0, GLint *dst_y0,
                           GLint *dst_x1, GLint *dst_y1);
void _vorn_blit_clip_high_end(GLint *p0, GLint *p1, GLint *q0, GLint *q1, GLint bound);
void _vorn_blit_clip_low_end(GLint *p0, GLint *p1, GLint *q0, GLint *q1, GLint bound);
