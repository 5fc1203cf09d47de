// Texture clears: glClearTexImage and glClearTexSubImage.
#pragma once
#include "gl/vorn_gl.h"

// Clears a whole level, border and all cube faces included; null data clears to zero.
void GLAPIENTRY _vorn_ClearTexImage(GLuint texture, GLint level, GLenum format, GLenum type, const void *data);
// For a cube map, zoffset and depth select faces.
void GLAPIENTRY _vorn_ClearTexSubImage(GLuint texture, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                                       GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                                       const void *data);
