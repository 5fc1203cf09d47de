// Checks and mappings of pixel data that may lie in a bound pixel-buffer object: bounds
// tests, validation with GL errors, mapping through the buffer's internal slot for one call,
// and the validate-and-map forms of the stipple and texture-image paths.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_pixel_packing;

// A pixel buffer is bound to the record: its reference is a buffer with a name.
bool _vorn_packing_has_buffer(const gl_pixel_packing *packing);

// buf_size 2147483647 means no limit; a negative buf_size limits to nothing.
bool _vorn_pbo_access_in_bounds(GLuint dimensions, const gl_pixel_packing *packing, GLsizei width, GLsizei height,
                                GLsizei depth, GLenum format, GLenum type, GLsizei buf_size, const void *ptr);
bool _vorn_check_pbo_access(gl_context_record *ctx, GLuint dimensions, const gl_pixel_packing *packing,
                            GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                            const void *ptr, const char *where);
bool _vorn_check_compressed_pbo_access(gl_context_record *ctx, const gl_pixel_packing *packing, GLsizei image_size,
                                       const void *ptr, const char *where);
// The pointer itself without a buffer; else the buffer's mapping plus the offset, or null.
const void *_vorn_pbo_map_for_unpack(gl_context_record *ctx, const gl_pixel_packing *unpack, const void *ptr);
void *_vorn_pbo_map_for_pack(gl_context_record *ctx, const gl_pixel_packing *pack, void *ptr);
void _vorn_pbo_unmap_for_unpack(gl_context_record *ctx, const gl_pixel_packing *unpack);
void _vorn_pbo_unmap_for_pack(gl_context_record *ctx, const gl_pixel_packing *pack);
void _vorn_unmap_teximage_source(gl_context_record *ctx, const gl_pixel_packing *unpack);
const GLubyte *_vorn_map_stipple_source(gl_context_record *ctx, const gl_pixel_packing *unpack, const GLubyte *ptr);
GLubyte *_vorn_map_stipple_destination(gl_context_record *ctx, const gl_pixel_packing *pack, GLsizei buf_size,
                                       GLubyte *ptr);
const void *_vorn_map_teximage_source(gl_context_record *ctx, GLuint dimensions, GLsizei width, GLsizei height,
                                      GLsizei depth, GLenum format, GLenum type, const void *pixels,
                                      const gl_pixel_packing *unpack, const char *where);
const void *_vorn_map_compressed_teximage_source(gl_context_record *ctx, GLsizei image_size, const void *data,
                                                 const gl_pixel_packing *unpack);
