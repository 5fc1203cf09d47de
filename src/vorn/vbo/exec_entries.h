// Immediate-mode entries that other files of the module call or install.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

void GLAPIENTRY vbo_Begin(GLenum mode);
void GLAPIENTRY vbo_End(void);
void GLAPIENTRY vbo_PrimitiveRestartNV(void);
void GLAPIENTRY vbo_Materialfv(GLenum face, GLenum pname, const GLfloat *params);
void GLAPIENTRY vbo_Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void GLAPIENTRY vbo_MultiTexCoord4fARB(GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q);
void GLAPIENTRY vbo_Normal3f(GLfloat x, GLfloat y, GLfloat z);
void GLAPIENTRY vbo_EvalCoord1f(GLfloat u);
void GLAPIENTRY vbo_EvalCoord1fv(const GLfloat *u);
void GLAPIENTRY vbo_EvalCoord2f(GLfloat u, GLfloat v);
void GLAPIENTRY vbo_EvalCoord2fv(const GLfloat *u);
void GLAPIENTRY vbo_EvalPoint1(GLint i);
void GLAPIENTRY vbo_EvalPoint2(GLint i, GLint j);
void GLAPIENTRY _vorn_ArrayElement(GLint index);

// Decoders of the packed 2_10_10_10 and 10F_11F_11F values (component k of four).
float vbo_unpack_unsigned(uint32_t packed, int k, bool normalized);
float vbo_unpack_signed(uint32_t packed, int k, bool normalized);
float vbo_unpack_uf11(uint32_t bits);
float vbo_unpack_uf10(uint32_t bits);
// The four components of a packed attribute value of the given type (10F_11F_11F only when
// allow_10f is set; its fourth component is 1); false, with nothing written, for another type.
bool vbo_unpack_packed(GLenum type, uint32_t value, bool normalized, bool allow_10f, GLfloat out[4]);
