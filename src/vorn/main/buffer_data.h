// Buffer contents: data and immutable storage, sub-data writes and reads, clears, copies,
// mappings, invalidation and the parameter queries, each in a target and a named form.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_buffer;

// The buffer bound to a target for a call: "%s(target)" GL_INVALID_ENUM for a target the
// context does not take, "%s(no buffer bound)" with unbound_error for the null buffer.
gl_buffer *_vorn_bound_buffer_for_call(gl_context_record *ctx, GLenum target, const char *caller,
                                       GLenum unbound_error);

// Offset and size against the buffer's size and its user mapping; with overlap only a mapped
// range that meets [offset, offset + size) refuses, without it any non-persistent mapping does.
bool _vorn_buffer_subdata_range_check(gl_context_record *ctx, const gl_buffer *buffer, int64_t offset,
                                      int64_t size, bool overlap, const char *caller);

void _vorn_buffer_data(gl_context_record *ctx, gl_buffer *buffer, GLenum target, int64_t size, const void *data,
                       GLenum usage, const char *caller);
void _vorn_buffer_storage(gl_context_record *ctx, gl_buffer *buffer, GLenum target, int64_t size,
                          const void *data, GLbitfield flags, const char *caller);
void _vorn_buffer_sub_data(gl_context_record *ctx, gl_buffer *buffer, int64_t offset, int64_t size,
                           const void *data, const char *caller);
void _vorn_copy_buffer_sub_data(gl_context_record *ctx, gl_buffer *src, gl_buffer *dst, int64_t read_offset,
                                int64_t write_offset, int64_t size, const char *caller);
// False, after GL_INVALID_ENUM, for a pname the context does not answer.
bool _vorn_get_buffer_parameter(gl_context_record *ctx, const gl_buffer *buffer, GLenum pname, int64_t *value,
                                const char *caller);

// Mapping (buffer_map.cpp).
void *_vorn_map_buffer_range(gl_context_record *ctx, gl_buffer *buffer, int64_t offset, int64_t length,
                             GLbitfield access, const char *caller);
void _vorn_flush_mapped_buffer_range(gl_context_record *ctx, gl_buffer *buffer, int64_t offset, int64_t length,
                                     const char *caller);

// Clears (buffer_clear.cpp). The format check gives the stored format, 0 after its error.
uint32_t _vorn_clear_buffer_format_check(gl_context_record *ctx, GLenum internal_format, GLenum format,
                                         GLenum type, const char *caller);
void _vorn_clear_buffer_sub_data(gl_context_record *ctx, gl_buffer *buffer, GLenum internal_format,
                                 int64_t offset, int64_t size, GLenum format, GLenum type, const void *data,
                                 const char *caller, bool overlap);
// The clear of drivers without a buffer-clear operation: map the range in the internal slot
// and repeat the value (or zeros) over it.
void _vorn_buffer_clear_subdata_default(gl_context_record *ctx, GLintptr offset, GLsizeiptr size,
                                        const void *value, GLsizeiptr value_size, gl_buffer *buffer);

void GLAPIENTRY _vorn_BufferData(GLenum target, GLsizeiptr size, const void *data, GLenum usage);
void GLAPIENTRY _vorn_NamedBufferData(GLuint buffer, GLsizeiptr size, const void *data, GLenum usage);
void GLAPIENTRY _vorn_BufferStorage(GLenum target, GLsizeiptr size, const void *data, GLbitfield flags);
void GLAPIENTRY _vorn_NamedBufferStorage(GLuint buffer, GLsizeiptr size, const void *data, GLbitfield flags);
void GLAPIENTRY _vorn_BufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void *data);
void GLAPIENTRY _vorn_NamedBufferSubData(GLuint buffer, GLintptr offset, GLsizeiptr size, const void *data);
void GLAPIENTRY _vorn_GetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void *data);
void GLAPIENTRY _vorn_GetNamedBufferSubData(GLuint buffer, GLintptr offset, GLsizeiptr size, void *data);
void GLAPIENTRY _vorn_CopyBufferSubData(GLenum read_target, GLenum write_target, GLintptr read_offset,
                                        GLintptr write_offset, GLsizeiptr size);
void GLAPIENTRY _vorn_CopyNamedBufferSubData(GLuint read_buffer, GLuint write_buffer, GLintptr read_offset,
                                             GLintptr write_offset, GLsizeiptr size);
void GLAPIENTRY _vorn_GetBufferParameteriv(GLenum target, GLenum pname, GLint *params);
void GLAPIENTRY _vorn_GetBufferParameteri64v(GLenum target, GLenum pname, GLint64 *params);
void GLAPIENTRY _vorn_GetNamedBufferParameteriv(GLuint buffer, GLenum pname, GLint *params);
void GLAPIENTRY _vorn_GetNamedBufferParameteri64v(GLuint buffer, GLenum pname, GLint64 *params);
void GLAPIENTRY _vorn_GetBufferPointerv(GLenum target, GLenum pname, void **params);
void GLAPIENTRY _vorn_GetNamedBufferPointerv(GLuint buffer, GLenum pname, void **params);
void GLAPIENTRY _vorn_InvalidateBufferData(GLuint buffer);
void GLAPIENTRY _vorn_InvalidateBufferSubData(GLuint buffer, GLintptr offset, GLsizeiptr length);

void *GLAPIENTRY _vorn_MapBuffer(GLenum target, GLenum access);
void *GLAPIENTRY _vorn_MapNamedBuffer(GLuint buffer, GLenum access);
void *GLAPIENTRY _vorn_MapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access);
void *GLAPIENTRY _vorn_MapNamedBufferRange(GLuint buffer, GLintptr offset, GLsizeiptr length, GLbitfield access);
void GLAPIENTRY _vorn_FlushMappedBufferRange(GLenum target, GLintptr offset, GLsizeiptr length);
void GLAPIENTRY _vorn_FlushMappedNamedBufferRange(GLuint buffer, GLintptr offset, GLsizeiptr length);
GLboolean GLAPIENTRY _vorn_UnmapBuffer(GLenum target);
GLboolean GLAPIENTRY _vorn_UnmapNamedBuffer(GLuint buffer);

void GLAPIENTRY _vorn_ClearBufferData(GLenum target, GLenum internal_format, GLenum format, GLenum type,
                                      const void *data);
void GLAPIENTRY _vorn_ClearNamedBufferData(GLuint buffer, GLenum internal_format, GLenum format, GLenum type,
                                           const void *data);
void GLAPIENTRY _vorn_ClearBufferSubData(GLenum target, GLenum internal_format, GLintptr offset, GLsizeiptr size,
                                         GLenum format, GLenum type, const void *data);
void GLAPIENTRY _vorn_ClearNamedBufferSubData(GLuint buffer, GLenum internal_format, GLintptr offset,
                                              GLsizeiptr size, GLenum format, GLenum type, const void *data);
