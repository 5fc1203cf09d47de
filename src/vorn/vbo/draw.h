// The array draw entry points and their installer.
#pragma once
#include "dispatch/dispatch_table.h"
#include "gl/vorn_gl.h"

// Declares the draw entry points for arrays, indexed, indirect and rectangle drawing, plus the
// function that takes a context and a dispatch table to install them. The entry points use the GL
// calling convention and carry no context parameter, so each has to obtain the context itself.
struct gl_context_record;

void vbo_install_draw_entry_points(gl_context_record *ctx, dispatch_table *exec);

void GLAPIENTRY vbo_exec_DrawArrays(GLenum mode, GLint first, GLsizei count);
void GLAPIENTRY vbo_exec_DrawElements(GLenum mode, GLsizei count, GLenum type, const void *indices);
void GLAPIENTRY vbo_exec_DrawArraysIndirect(GLenum mode, const void *offset);
void GLAPIENTRY vbo_exec_DrawElementsIndirect(GLenum mode, GLenum type, const void *offset);
void GLAPIENTRY vbo_exec_MultiDrawArraysIndirect(GLenum mode, const void *offset, GLsizei draw_count, GLsizei stride);
void GLAPIENTRY vbo_exec_MultiDrawElementsIndirect(GLenum mode, GLenum type, const void *offset, GLsizei draw_count,
                                                   GLsizei stride);
void GLAPIENTRY vbo_exec_Rectf(GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2);
