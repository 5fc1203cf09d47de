// Indexed buffer bindings: uniform blocks, shader-storage blocks, atomic counters and the
// transform-feedback buffers, bound one at a time or as a run of consecutive indexes.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_buffer;
struct gl_xfb_object;

// Usage-history bits of a buffer bound at an indexed point.
constexpr uint32_t VORN_BUFFER_USAGE_UNIFORM = 0x1;
constexpr uint32_t VORN_BUFFER_USAGE_ATOMIC = 0x4;
constexpr uint32_t VORN_BUFFER_USAGE_SHADER_STORAGE = 0x8;

// names[i] inside a multi-bind, whose caller holds the buffer table's lock: the null buffer for
// 0, else the real record, or null after "%s(buffers[%u]=%u is not zero or the name of an
// existing buffer object)".
gl_buffer *_vorn_multibind_buffer_lookup(gl_context_record *ctx, const GLuint *names, uint32_t i,
                                         const char *caller);

// The four per-index fields of a transform-feedback object.
void _vorn_set_xfb_binding(gl_context_record *ctx, gl_xfb_object *xfb, uint32_t index, gl_buffer *buffer,
                           int64_t offset, int64_t size);
// The range and base binds of the transform-feedback state; named selects the named-object
// call's message name and leaves the generic binding alone.
void _vorn_bind_xfb_buffer_range(gl_context_record *ctx, gl_xfb_object *xfb, GLuint index, gl_buffer *buffer,
                                 int64_t offset, int64_t size, bool named);
void _vorn_bind_xfb_buffer_base(gl_context_record *ctx, gl_xfb_object *xfb, GLuint index, gl_buffer *buffer,
                                bool named);

// The range a binding reads, clamped to the buffer's present size (an automatic or unbounded
// range is the whole buffer); 0 bytes when the offset lies beyond the end.
int64_t _vorn_bound_range_size(const gl_buffer *buffer, int64_t offset, int64_t size, bool automatic);

void GLAPIENTRY _vorn_BindBufferBase(GLenum target, GLuint index, GLuint buffer);
void GLAPIENTRY _vorn_BindBufferRange(GLenum target, GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size);
void GLAPIENTRY _vorn_BindBuffersBase(GLenum target, GLuint first, GLsizei count, const GLuint *buffers);
void GLAPIENTRY _vorn_BindBuffersRange(GLenum target, GLuint first, GLsizei count, const GLuint *buffers,
                                       const GLintptr *offsets, const GLsizeiptr *sizes);
void GLAPIENTRY _vorn_TransformFeedbackBufferBase(GLuint xfb, GLuint index, GLuint buffer);
void GLAPIENTRY _vorn_TransformFeedbackBufferRange(GLuint xfb, GLuint index, GLuint buffer, GLintptr offset,
                                                   GLsizeiptr size);
void GLAPIENTRY _vorn_BindBufferOffsetEXT(GLenum target, GLuint index, GLuint buffer, GLintptr offset);
