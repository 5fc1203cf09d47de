// Whole-image pixel operations beside the spans: the polygon stipple transfer and its entry
// points, tightly packed copies of client images, client bitmaps, and RGBA images built from
// colour-index images.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_pixel_packing;

void _vorn_reverse_bits_in_bytes(GLubyte *buffer, uint32_t n);
// A heap copy (free with free()) of the client image, rows of exactly the pixel bytes,
// elements in native order, bitmaps most significant bit first; null when there is nothing
// to copy or no memory.
void *_vorn_client_image_to_packed_copy(GLuint dimensions, GLsizei width, GLsizei height, GLsizei depth,
                                        GLenum format, GLenum type, const void *pixels,
                                        const gl_pixel_packing *unpack);
void _vorn_read_client_stipple(const GLubyte *pattern, uint32_t dst[32], const gl_pixel_packing *unpack);
void _vorn_write_client_stipple(const uint32_t pattern[32], GLubyte *dst, const gl_pixel_packing *pack);
void _vorn_pack_client_bitmap(GLsizei width, GLsizei height, const GLubyte *source, GLubyte *dst,
                              const gl_pixel_packing *pack);
// RGBA images (heap blocks, free with free()) built from a colour-index client image.
float *_vorn_color_index_image_to_rgba_float(gl_context_record *ctx, GLuint dimensions, const void *pixels,
                                             GLenum format, GLenum type, GLsizei width, GLsizei height,
                                             GLsizei depth, const gl_pixel_packing *unpack, uint32_t transfer_ops);
uint8_t *_vorn_build_temp_ubyte_rgba_image(gl_context_record *ctx, GLuint dimensions, const void *pixels,
                                           GLenum format, GLenum type, GLsizei width, GLsizei height, GLsizei depth,
                                           const gl_pixel_packing *unpack, uint32_t transfer_ops);

void GLAPIENTRY _vorn_PolygonStipple(const GLubyte *pattern);
void GLAPIENTRY _vorn_GetPolygonStipple(GLubyte *pattern);
void GLAPIENTRY _vorn_GetnPolygonStippleARB(GLsizei buf_size, GLubyte *pattern);
