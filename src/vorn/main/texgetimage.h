// Texture image read-back: glGetTexImage, glGetnTexImageARB, glGetTextureImage,
// glGetTextureSubImage, the four compressed read-back calls, and the software read-back
// behind the GetTexSubImage hook.
#pragma once
#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_tex_image;

// Reads a region of an image into client memory (or the pack buffer) in the client format.
void _vorn_read_texture_image_sw(gl_context_record *ctx, GLint x, GLint y, GLint z, GLsizei width,
                                 GLsizei height, GLsizei depth, GLenum format, GLenum type, void *pixels,
                                 gl_tex_image *image);

void GLAPIENTRY _vorn_GetTexImage(GLenum target, GLint level, GLenum format, GLenum type, void *pixels);
void GLAPIENTRY _vorn_GetnTexImageARB(GLenum target, GLint level, GLenum format, GLenum type, GLsizei buf_size,
                                      void *pixels);
void GLAPIENTRY _vorn_GetTextureImage(GLuint texture, GLint level, GLenum format, GLenum type, GLsizei buf_size,
                                      void *pixels);
void GLAPIENTRY _vorn_GetTextureSubImage(GLuint texture, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                                         GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                                         GLsizei buf_size, void *pixels);
void GLAPIENTRY _vorn_GetCompressedTexImage(GLenum target, GLint level, void *pixels);
void GLAPIENTRY _vorn_GetnCompressedTexImageARB(GLenum target, GLint level, GLsizei buf_size, void *pixels);
void GLAPIENTRY _vorn_GetCompressedTextureImage(GLuint texture, GLint level, GLsizei buf_size, void *pixels);
void GLAPIENTRY _vorn_GetCompressedTextureSubImage(GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                                   GLint zoffset, GLsizei width, GLsizei height, GLsizei depth,
                                                   GLsizei buf_size, void *pixels);
