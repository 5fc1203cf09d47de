// Layout of client images under a gl_pixel_packing: pixel offsets and pointers, row and
// slice strides, byte swapping and bitmap masks. Offsets are 64-bit.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_pixel_packing;

// Byte offset of the pixel (for a bitmap: of the byte holding its bit). With the invert flag
// the rows are mirrored within the image; skip rows still count from the start of memory.
int64_t _vorn_client_image_address(GLuint dimensions, const gl_pixel_packing *packing, GLsizei width,
                                   GLsizei height, GLenum format, GLenum type, GLint image, GLint row,
                                   GLint column);
void *_vorn_client_image_pointer(GLuint dimensions, const gl_pixel_packing *packing, const void *base,
                                 GLsizei width, GLsizei height, GLenum format, GLenum type, GLint image,
                                 GLint row, GLint column);
void *_vorn_client_image_pointer_1d(const gl_pixel_packing *packing, const void *base, GLsizei width,
                                    GLenum format, GLenum type, GLint column);
void *_vorn_client_image_pointer_2d(const gl_pixel_packing *packing, const void *base, GLsizei width,
                                    GLsizei height, GLenum format, GLenum type, GLint row, GLint column);
void *_vorn_client_image_pointer_3d(const gl_pixel_packing *packing, const void *base, GLsizei width,
                                    GLsizei height, GLenum format, GLenum type, GLint image, GLint row);
// Signed byte distance between rows (negative with the invert flag); -1 for a format and
// type that do not go together.
int32_t _vorn_client_image_row_stride(const gl_pixel_packing *packing, GLint width, GLenum format, GLenum type);
int32_t _vorn_client_image_slice_stride(const gl_pixel_packing *packing, GLint width, GLint height,
                                        GLenum format, GLenum type);

void _vorn_swap_copy_u16(uint16_t *dst, const uint16_t *src, uint32_t count);
void _vorn_swap_u16(uint16_t *data, uint32_t count);
void _vorn_swap_copy_u32(uint32_t *dst, const uint32_t *src, uint32_t count);
void _vorn_swap_u32(uint32_t *data, uint32_t count);
void _vorn_swap_image_rows(GLenum format, GLenum type, const gl_pixel_packing *packing, GLsizei width,
                           GLsizei height, void *dst, const void *src);
// Clears the destination byte of every pixel whose bitmap bit is set.
void _vorn_bitmap_to_byte_mask(GLsizei width, GLsizei height, const gl_pixel_packing *unpack,
                               const GLubyte *bitmap, GLubyte *dst, GLint dst_stride);
