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
// Integer luminance: R + G + B summed exactly and saturated to the destination type, with alpha
// beside it for GL_LUMINANCE_ALPHA_INTEGER_EXT. `rgba` holds n pixels of four 32-bit integers,
// signed when `src_signed`; other formats and types write nothing.
void _vorn_sum_rgb_to_luminance_int(uint32_t n, const void *rgba, bool src_signed, void *dst, GLenum format,
                                    GLenum type);
// Clamp of an exact sum of three 32-bit channels: to 32 bits as the source and destination
// signedness allow, then to a destination narrower than 32 bits.
int64_t _vorn_saturate_luminance_int(int64_t sum, bool src_signed, bool dst_signed, uint32_t bits);
// Clamp of a 32-bit alpha (read as signed or unsigned by the source) to the destination range.
int64_t _vorn_saturate_alpha_int(uint32_t alpha, bool src_signed, bool dst_signed, uint32_t bits);

void GLAPIENTRY _vorn_ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                 void *pixels);
void GLAPIENTRY _vorn_ReadnPixelsARB(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                     GLsizei buf_size, void *pixels);
