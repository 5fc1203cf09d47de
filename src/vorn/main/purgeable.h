// GL_APPLE_object_purgeable entry points.
#pragma once
#include "gl/vorn_gl.h"

// Two calls answer with a state enum as return value, while the parameter query reports through
// its params pointer.
GLenum GLAPIENTRY _vorn_ObjectPurgeableAPPLE(GLenum type, GLuint name, GLenum option);
GLenum GLAPIENTRY _vorn_ObjectUnpurgeableAPPLE(GLenum type, GLuint name, GLenum option);
void GLAPIENTRY _vorn_GetObjectParameterivAPPLE(GLenum type, GLuint name, GLenum pname, GLint *params);
