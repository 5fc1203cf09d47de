// Texture image specification: glTexImage*, glTexSubImage*, glTextureSubImage* and the
// stored-format choice.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_tex_object;
struct gl_tex_image;
struct gl_pixel_packing;

// The image definition behind glTexImage* and glCompressedTexImage*; image_size counts only
// for compressed calls.
void _vorn_teximage(gl_context_record *ctx, bool compressed, GLuint dims, GLenum target, GLint level,
                    GLint internal_format, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format,
                    GLenum type, GLsizei image_size, const void *pixels);
// The unpack state and sizes of an upload whose one-texel border the driver does not store.
void _vorn_strip_texture_border(GLenum target, GLsizei *width, GLsizei *height, GLsizei *depth,
                                const gl_pixel_packing *in, gl_pixel_packing *out);
// True when a client format may fill an image of the internal format.
bool _vorn_formats_agree(GLenum internal_format, GLenum format);
// True when an error was recorded.
bool _vorn_teximage_error_check(gl_context_record *ctx, GLuint dims, GLenum target, GLint level,
                                GLint internal_format, GLenum format, GLenum type, GLint width, GLint height,
                                GLint depth, GLint border, const void *pixels);
// False, after recording GL_INVALID_OPERATION, when the base format of the internal format
// (depth, depth-stencil, stencil) cannot be stored in images of the target.
bool _vorn_check_base_format_for_target(gl_context_record *ctx, GLenum target, GLint internal_format, GLuint dims,
                                        const char *caller);
bool _vorn_texsubimage_error_check(gl_context_record *ctx, GLuint dims, gl_tex_object *obj, GLenum target,
                                   GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint width,
                                   GLint height, GLint depth, GLenum format, GLenum type, const void *pixels,
                                   const char *caller);
uint32_t _vorn_select_texture_format(gl_context_record *ctx, gl_tex_object *obj, GLenum target, GLint level,
                                     GLint internal_format, GLenum format, GLenum type);
void _vorn_check_gen_mipmap(gl_context_record *ctx, GLenum target, gl_tex_object *obj, GLint level);

void GLAPIENTRY _vorn_TexImage1D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLint border,
                                 GLenum format, GLenum type, const void *pixels);
void GLAPIENTRY _vorn_TexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                                 GLint border, GLenum format, GLenum type, const void *pixels);
void GLAPIENTRY _vorn_TexImage3D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                                 GLsizei depth, GLint border, GLenum format, GLenum type, const void *pixels);
void GLAPIENTRY _vorn_TexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                                    GLenum type, const void *pixels);
void GLAPIENTRY _vorn_TexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                                    GLsizei height, GLenum format, GLenum type, const void *pixels);
void GLAPIENTRY _vorn_TexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                                    GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                                    const void *pixels);
void GLAPIENTRY _vorn_TextureSubImage1D(GLuint texture, GLint level, GLint xoffset, GLsizei width, GLenum format,
                                        GLenum type, const void *pixels);
void GLAPIENTRY _vorn_TextureSubImage2D(GLuint texture, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                                        GLsizei height, GLenum format, GLenum type, const void *pixels);
void GLAPIENTRY _vorn_TextureSubImage3D(GLuint texture, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                                        GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                                        const void *pixels);
void GLAPIENTRY _vorn_EGLImageTargetTexture2DOES(GLenum target, GLeglImageOES image_handle);
