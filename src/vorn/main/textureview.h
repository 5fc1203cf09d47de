// Texture views: glTextureView, the view classes and the legal target pairs.
#pragma once
#include "gl/vorn_gl.h"

struct gl_context_record;

// The view class of an internal format, or GL_FALSE when it has none.
GLenum _vorn_lookup_view_class(const gl_context_record *ctx, GLenum internal_format);

void GLAPIENTRY _vorn_TextureView(GLuint texture, GLenum target, GLuint origtexture, GLenum internalformat,
                                  GLuint minlevel, GLuint numlevels, GLuint minlayer, GLuint numlayers);
