// The texel store: client images into stored formats (plain copy, colour conversion), and the
// software upload defaults that reach the texels through image-slice mappings.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_pixel_packing;
struct gl_tex_image;

// Four 32-bit floats per pixel in RGBA order: the staging layout of the colour path.
constexpr int32_t VORN_ARRAY_RGBA_FLOAT32 = static_cast<int32_t>(0x8006889eu);

bool _vorn_texstore_transfer_ops_needed(const gl_context_record *ctx, GLenum base_format, int32_t dst_format);
bool _vorn_texstore_is_plain_copy(const gl_context_record *ctx, GLenum base_format, int32_t dst_format,
                                  GLenum src_format, GLenum src_type, const gl_pixel_packing *packing);
void _vorn_texstore_plain_copy(GLuint dims, int32_t dst_format, int32_t dst_stride, GLubyte **dst_slices,
                               GLint width, GLint height, GLint depth, GLenum src_format, GLenum src_type,
                               const void *src, const gl_pixel_packing *packing);
// Converts a client image into slices of a stored format. False when nothing could be stored
// (out of memory, or a stored kind this store does not write).
bool _vorn_texstore_dispatch(gl_context_record *ctx, GLuint dims, GLenum base_format, int32_t dst_format,
                             int32_t dst_stride, GLubyte **dst_slices, GLint width, GLint height, GLint depth,
                             GLenum src_format, GLenum src_type, const void *src, const gl_pixel_packing *packing);

// Stores a client region into an image, slice by slice; GL_OUT_OF_MEMORY "%s" with the caller
// when a slice cannot be mapped or stored.
void _vorn_store_texsubimage(gl_context_record *ctx, gl_tex_image *image, GLint x, GLint y, GLint z,
                             GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                             const void *pixels, const gl_pixel_packing *packing, const char *caller);
void _vorn_store_teximage_default(gl_context_record *ctx, GLuint dims, gl_tex_image *image, GLenum format,
                                  GLenum type, const void *pixels, const gl_pixel_packing *packing);
void _vorn_store_texsubimage_default(gl_context_record *ctx, GLuint dims, gl_tex_image *image, GLint x, GLint y,
                                     GLint z, GLsizei width, GLsizei height, GLsizei depth, GLenum format,
                                     GLenum type, const void *pixels, const gl_pixel_packing *packing);
