// Compressed texture images: glCompressedTex(Sub)Image*, glCompressedTextureSubImage* and the
// expansion of ES 1 paletted images into ordinary images.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

// Declares the GL entry points that define or update compressed texture images, and the helpers
// that size, check and expand paletted ones. The definition entries hand their arguments, marked
// as compressed, to the general image definition, while the sub-image entries validate and store
// the blocks themselves. All of them work on the current context and report failure by recording a
// GL error there. For paletted images the order matters: the error check must pass before the
// expansion, which trusts its format, level and data size.
struct gl_context_record;

// Relies on the ten paletted enums being consecutive. The row lookup in the source file subtracts
// the first of them, so this test is what keeps that index in range.
inline bool _vorn_is_paletted_format(GLenum f) { return f >= GL_PALETTE4_RGB8_OES && f <= GL_PALETTE8_RGB5_A1_OES; }
// Bytes of a paletted image with its -level further levels; 0 for other formats.
uint32_t _vorn_paletted_image_size(GLint level, GLenum internal_format, GLsizei width, GLsizei height);
// True when an error was recorded.
bool _vorn_compressed_teximage_error_check(gl_context_record *ctx, GLuint dims, GLenum target, GLint level,
                                           GLint internal_format, GLsizei width, GLsizei height, GLsizei depth,
                                           GLint border, GLsizei image_size, const void *data);
// Defines levels 0 to -level from a validated paletted image through glTexImage2D.
void _vorn_paletted_teximage2d(gl_context_record *ctx, GLenum target, GLint level, GLenum internal_format,
                               GLsizei width, GLsizei height, const void *data);

// For paletted formats level is zero or negative and one call defines several levels; for other
// formats it names the single level to define.
void GLAPIENTRY _vorn_CompressedTexImage1D(GLenum target, GLint level, GLenum internal_format, GLsizei width,
                                           GLint border, GLsizei image_size, const void *data);
void GLAPIENTRY _vorn_CompressedTexImage2D(GLenum target, GLint level, GLenum internal_format, GLsizei width,
                                           GLsizei height, GLint border, GLsizei image_size, const void *data);
void GLAPIENTRY _vorn_CompressedTexImage3D(GLenum target, GLint level, GLenum internal_format, GLsizei width,
                                           GLsizei height, GLsizei depth, GLint border, GLsizei image_size,
                                           const void *data);
// The sub-image entries need a level that already exists with the same format, and image_size must
// be exactly the size of the region.
void GLAPIENTRY _vorn_CompressedTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width,
                                              GLenum format, GLsizei image_size, const void *data);
void GLAPIENTRY _vorn_CompressedTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                              GLsizei width, GLsizei height, GLenum format, GLsizei image_size,
                                              const void *data);
void GLAPIENTRY _vorn_CompressedTexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                              GLint zoffset, GLsizei width, GLsizei height, GLsizei depth,
                                              GLenum format, GLsizei image_size, const void *data);
// The named variants take the target from the texture object, so the binding points play no part.
// An unknown name is an invalid operation.
void GLAPIENTRY _vorn_CompressedTextureSubImage1D(GLuint texture, GLint level, GLint xoffset, GLsizei width,
                                                  GLenum format, GLsizei image_size, const void *data);
void GLAPIENTRY _vorn_CompressedTextureSubImage2D(GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                                  GLsizei width, GLsizei height, GLenum format, GLsizei image_size,
                                                  const void *data);
// For a cube map, zoffset and depth select consecutive faces, and the level must be complete over
// the cube.
void GLAPIENTRY _vorn_CompressedTextureSubImage3D(GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                                  GLint zoffset, GLsizei width, GLsizei height, GLsizei depth,
                                                  GLenum format, GLsizei image_size, const void *data);
