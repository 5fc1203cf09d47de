// Texture parameters: glTex(ture)Parameter* setters, the fixed-point forms and the
// glGetTex(ture)Parameter* queries.
#pragma once
#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_tex_object;

// True when state changed; the errors are recorded with the call's word ("" or "ture").
bool _vorn_apply_int_tex_param(gl_context_record *ctx, gl_tex_object *obj, GLenum pname, const GLint *params, bool dsa);
bool _vorn_apply_float_tex_param(gl_context_record *ctx, gl_tex_object *obj, GLenum pname, const GLfloat *params,
                                 bool dsa);

void GLAPIENTRY _vorn_TexParameterf(GLenum target, GLenum pname, GLfloat param);
void GLAPIENTRY _vorn_TexParameterfv(GLenum target, GLenum pname, const GLfloat *params);
void GLAPIENTRY _vorn_TexParameteri(GLenum target, GLenum pname, GLint param);
void GLAPIENTRY _vorn_TexParameteriv(GLenum target, GLenum pname, const GLint *params);
void GLAPIENTRY _vorn_TexParameterIiv(GLenum target, GLenum pname, const GLint *params);
void GLAPIENTRY _vorn_TexParameterIuiv(GLenum target, GLenum pname, const GLuint *params);
void GLAPIENTRY _vorn_TextureParameterf(GLuint texture, GLenum pname, GLfloat param);
void GLAPIENTRY _vorn_TextureParameterfv(GLuint texture, GLenum pname, const GLfloat *params);
void GLAPIENTRY _vorn_TextureParameteri(GLuint texture, GLenum pname, GLint param);
void GLAPIENTRY _vorn_TextureParameteriv(GLuint texture, GLenum pname, const GLint *params);
void GLAPIENTRY _vorn_TextureParameterIiv(GLuint texture, GLenum pname, const GLint *params);
void GLAPIENTRY _vorn_TextureParameterIuiv(GLuint texture, GLenum pname, const GLuint *params);
void GLAPIENTRY _vorn_TexParameterx(GLenum target, GLenum pname, GLfixed param);
void GLAPIENTRY _vorn_TexParameterxv(GLenum target, GLenum pname, const GLfixed *params);

void GLAPIENTRY _vorn_GetTexParameterfv(GLenum target, GLenum pname, GLfloat *params);
void GLAPIENTRY _vorn_GetTexParameteriv(GLenum target, GLenum pname, GLint *params);
void GLAPIENTRY _vorn_GetTexParameterxv(GLenum target, GLenum pname, GLfixed *params);
void GLAPIENTRY _vorn_GetTextureParameterfv(GLuint texture, GLenum pname, GLfloat *params);
void GLAPIENTRY _vorn_GetTextureParameteriv(GLuint texture, GLenum pname, GLint *params);
void GLAPIENTRY _vorn_GetTexParameterIiv(GLenum target, GLenum pname, GLint *params);
void GLAPIENTRY _vorn_GetTexParameterIuiv(GLenum target, GLenum pname, GLuint *params);
void GLAPIENTRY _vorn_GetTextureParameterIiv(GLuint texture, GLenum pname, GLint *params);
void GLAPIENTRY _vorn_GetTextureParameterIuiv(GLuint texture, GLenum pname, GLuint *params);
