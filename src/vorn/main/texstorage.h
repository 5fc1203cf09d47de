// Immutable texture storage: glTex(ture)Storage1D/2D/3D, and the EXT direct-state forms that
// always refuse.
#pragma once
#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_tex_object;

bool _vorn_storage_format_is_sized(const gl_context_record *ctx, GLenum internal_format);
// The software storage: every level image of the object gets its own buffer.
GLboolean _vorn_alloc_texture_storage_default(gl_context_record *ctx, gl_tex_object *obj, GLsizei levels,
                                              GLsizei width, GLsizei height, GLsizei depth);

void GLAPIENTRY _vorn_TexStorage1D(GLenum target, GLsizei levels, GLenum internal_format, GLsizei width);
void GLAPIENTRY _vorn_TexStorage2D(GLenum target, GLsizei levels, GLenum internal_format, GLsizei width,
                                   GLsizei height);
void GLAPIENTRY _vorn_TexStorage3D(GLenum target, GLsizei levels, GLenum internal_format, GLsizei width,
                                   GLsizei height, GLsizei depth);
void GLAPIENTRY _vorn_TextureStorage1D(GLuint texture, GLsizei levels, GLenum internal_format, GLsizei width);
void GLAPIENTRY _vorn_TextureStorage2D(GLuint texture, GLsizei levels, GLenum internal_format, GLsizei width,
                                       GLsizei height);
void GLAPIENTRY _vorn_TextureStorage3D(GLuint texture, GLsizei levels, GLenum internal_format, GLsizei width,
                                       GLsizei height, GLsizei depth);
// The EXT direct-state forms: GL_EXT_direct_state_access is not offered, so each records
// GL_INVALID_OPERATION and changes nothing.
void GLAPIENTRY _vorn_TextureStorage1DEXT(GLuint texture, GLenum target, GLsizei levels, GLenum internal_format,
                                          GLsizei width);
void GLAPIENTRY _vorn_TextureStorage2DEXT(GLuint texture, GLenum target, GLsizei levels, GLenum internal_format,
                                          GLsizei width, GLsizei height);
void GLAPIENTRY _vorn_TextureStorage3DEXT(GLuint texture, GLenum target, GLsizei levels, GLenum internal_format,
                                          GLsizei width, GLsizei height, GLsizei depth);
