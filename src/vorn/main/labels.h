// Object labels: glObjectLabel, glGetObjectLabel, glObjectPtrLabel, glGetObjectPtrLabel.
#pragma once
#include "gl/vorn_gl.h"

struct gl_context_record;

constexpr GLsizei VORN_MAX_LABEL_LENGTH = 256;

// The address of the object's label pointer, or null after recording the error.
char **_vorn_find_label(gl_context_record *ctx, GLenum identifier, GLuint name, const char *caller);
// Replaces the label (null text removes it); errors leave the label unchanged.
void _vorn_store_label(gl_context_record *ctx, char **label, const GLchar *text, GLsizei length,
                       const char *caller);
// Copies the label out, truncated to the buffer.
void _vorn_read_label(const char *label, GLchar *buffer, GLsizei *length, GLsizei buf_size);

void GLAPIENTRY _vorn_ObjectLabel(GLenum identifier, GLuint name, GLsizei length, const GLchar *label);
void GLAPIENTRY _vorn_GetObjectLabel(GLenum identifier, GLuint name, GLsizei buf_size,
                                     GLsizei *length, GLchar *label);
void GLAPIENTRY _vorn_ObjectPtrLabel(const void *ptr, GLsizei length, const GLchar *label);
void GLAPIENTRY _vorn_GetObjectPtrLabel(const void *ptr, GLsizei buf_size, GLsizei *length,
                                        GLchar *label);
