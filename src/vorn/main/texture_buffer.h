// Buffer textures: the texel formats a buffer may be read with, and glTex(ture)Buffer(Range).
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_buffer;
struct gl_tex_object;

// Usage-history bit of a buffer once attached to a buffer texture.
constexpr uint32_t VORN_BUFFER_USAGE_TEXTURE = 0x2;

// The stored format of a buffer-texture internal format in the context, 0 when not allowed.
uint32_t _vorn_texbuffer_format(const gl_context_record *ctx, GLenum internal_format);
// The same, also refusing formats whose data type or channels need a missing extension.
uint32_t _vorn_validate_texbuffer_format(const gl_context_record *ctx, GLenum internal_format);

// Range tests of the range calls with a buffer; false after GL_INVALID_VALUE.
bool _vorn_texbuffer_range_ok(gl_context_record *ctx, const gl_buffer *buffer, int64_t offset, int64_t size,
                              const char *caller);
// Attaches buffer (null: the null buffer detaches) to the texture with the range.
void _vorn_texture_buffer_range(gl_context_record *ctx, gl_tex_object *texture, GLenum internal_format,
                                gl_buffer *buffer, int64_t offset, int64_t size, const char *caller);

void GLAPIENTRY _vorn_TexBuffer(GLenum target, GLenum internal_format, GLuint buffer);
void GLAPIENTRY _vorn_TexBufferRange(GLenum target, GLenum internal_format, GLuint buffer, GLintptr offset,
                                     GLsizeiptr size);
void GLAPIENTRY _vorn_TextureBuffer(GLuint texture, GLenum internal_format, GLuint buffer);
void GLAPIENTRY _vorn_TextureBufferRange(GLuint texture, GLenum internal_format, GLuint buffer, GLintptr offset,
                                         GLsizeiptr size);
