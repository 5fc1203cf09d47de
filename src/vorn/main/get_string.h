// The GL string, pointer, error and reset-status queries.
#pragma once
#include "gl/vorn_gl.h"

struct gl_context_record;

// "1.20" ... "4.50" (desktop), "OpenGL ES GLSL ES ..." (ES 2/3); null after an internal fault.
const char *shading_language_version(gl_context_record *ctx);

const GLubyte *GLAPIENTRY _vorn_GetString(GLenum name);
const GLubyte *GLAPIENTRY _vorn_GetStringi(GLenum name, GLuint index);
void GLAPIENTRY _vorn_GetPointerv(GLenum pname, void **params);
GLenum GLAPIENTRY _vorn_GetError(void);
GLenum GLAPIENTRY _vorn_GetGraphicsResetStatusARB(void);
