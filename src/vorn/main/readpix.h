// glReadPixels: validation at the GL entry, and the software read paths that the driver's
// read hook falls back on (plain row copy, depth, stencil, depth-stencil and colour).
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_frame_buffer;
struct gl_pixel_packing;
struct gl_render_buffer;

// The renderbuffer of the read framebuffer that a read of the format uses, or null.
gl_render_buffer *_vorn_source_renderbuffer_for_format(gl_context_record *ctx, GLenum format);
bool renderbuffer_exists(gl_context_record *ctx, gl_frame_buffer *fb, GLenum format, bool reading);
GLenum _vorn_preferred_read_format(gl_context_record *ctx);
GLenum _vorn_preferred_read_type(gl_context_record *ctx);

GLenum _vorn_es3_readpixels_check(GLenum format, GLenum type, const gl_render_buffer *rb);
bool _vorn_readpixels_needs_conversion(gl_context_record *ctx, GLenum format, GLenum type, bool driver_copy);
uint32_t _vorn_readback_transfer_mask(gl_context_record *ctx, int32_t src_format, GLenum format, GLenum type,
                                      bool driver_copy);
void _vorn_read_pixels_generic(gl_context_record *ctx, GLint x, GLint y, GLsizei width, GLsizei height,
                               GLenum format, GLenum type, const gl_pixel_packing *packing, void *pixels);
// Luminance as the sum of red, green and blue (and alpha beside it for GL_LUMINANCE_ALPHA).
void _vorn_sum_rgb_to_luminance_float(uint32_t n, const float (*rgba)[4], float *dst, GLenum format,
                                      uint32_t transfer_ops);

void GLAPIENTRY _vorn_ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                 void *pixels);
void GLAPIENTRY _vorn_ReadnPixelsARB(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                     GLsizei buf_size, void *pixels);
