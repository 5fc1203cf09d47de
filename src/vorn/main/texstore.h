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
// The store routines of the depth and stencil formats and of the compressed formats, chosen
// by destination format from tables built at compile time; false when nothing was stored.
bool _vorn_depth_stencil_texstore(gl_context_record *ctx, GLuint dims, GLenum base_format, int32_t dst_format,
                                  int32_t dst_stride, GLubyte **dst_slices, GLint width, GLint height, GLint depth,
                                  GLenum src_format, GLenum src_type, const void *src,
                                  const gl_pixel_packing *packing);
bool _vorn_compressed_texstore(gl_context_record *ctx, GLuint dims, GLenum base_format, int32_t dst_format,
                               int32_t dst_stride, GLubyte **dst_slices, GLint width, GLint height, GLint depth,
                               GLenum src_format, GLenum src_type, const void *src, const gl_pixel_packing *packing);
// Whether the compressed store encodes uncompressed data into the format.
bool _vorn_compressed_texstore_encodes(int32_t format);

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

// Where the blocks of a compressed client image lie: bytes skipped to the first block, bytes
// and rows of blocks copied per slice, the client row stride, rows per client slice, slices.
struct compressed_pixel_store {
    uint32_t skip_bytes;
    uint32_t copy_row_bytes;
    uint32_t copy_rows;
    uint32_t row_stride_bytes;
    uint32_t slice_rows;
    uint32_t copy_slices;
};
void _vorn_compute_compressed_pixel_store(GLuint dims, int32_t format, GLsizei width, GLsizei height,
                                          GLsizei depth, const gl_pixel_packing *packing,
                                          compressed_pixel_store *out);
// Compressed client data copied block row by block row into the image (defaults of the
// CompressedTexImage and CompressedTexSubImage hooks).
void _vorn_store_compressed_image_default(gl_context_record *ctx, GLuint dims, gl_tex_image *image,
                                          GLsizei image_size, const void *data);
void _vorn_store_compressed_subimage_default(gl_context_record *ctx, GLuint dims, gl_tex_image *image, GLint x,
                                             GLint y, GLint z, GLsizei width, GLsizei height, GLsizei depth,
                                             GLenum format, GLsizei image_size, const void *data);
// The blocks of a region copied unchanged into client memory or the pack buffer (default of
// the GetCompressedTexSubImage hook).
void _vorn_read_compressed_texture_image_sw(gl_context_record *ctx, gl_tex_image *image, GLint x, GLint y,
                                            GLint z, GLsizei width, GLsizei height, GLsizei depth, void *data);
// Every texel of the region receives the value, already in the stored format (zero when null).
void _vorn_clear_texsubimage_default(gl_context_record *ctx, gl_tex_image *image, GLint x, GLint y, GLint z,
                                     GLsizei width, GLsizei height, GLsizei depth, const void *clear_value);
