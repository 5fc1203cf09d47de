// Texture level queries: glGetTexLevelParameter* and glGetTextureLevelParameter*.
#pragma once
#include "gl/vorn_gl.h"

// Four entry points that read one property of one texture level, by bound target or texture name,
// as float or integer; params stays untouched on error.
void GLAPIENTRY _vorn_GetTexLevelParameterfv(GLenum target, GLint level, GLenum pname, GLfloat *params);
void GLAPIENTRY _vorn_GetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint *params);
void GLAPIENTRY _vorn_GetTextureLevelParameterfv(GLuint texture, GLint level, GLenum pname, GLfloat *params);
void GLAPIENTRY _vorn_GetTextureLevelParameteriv(GLuint texture, GLint level, GLenum pname, GLint *params);
