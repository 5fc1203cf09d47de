// Multisample texture images and storage.
#pragma once
#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_tex_object;

// The targets a dimension count allows; named calls take no proxy target.
bool _vorn_check_multisample_target(GLuint dims, GLenum target, bool by_name);
// A format a multisample texture may have: renderable, and stencil-only only with stencil textures.
bool _vorn_is_renderable_texture_format(const gl_context_record *ctx, GLenum internal_format);
// The common definition; a call name containing "ture" is a named-object call.
void _vorn_texture_image_multisample(gl_context_record *ctx, GLuint dims, gl_tex_object *obj, GLenum target,
                                     GLsizei samples, GLenum internal_format, GLsizei width, GLsizei height,
                                     GLsizei depth, bool fixed_sample_locations, bool immutable, const char *caller);

void GLAPIENTRY _vorn_TexImage2DMultisample(GLenum target, GLsizei samples, GLenum internal_format, GLsizei width,
                                            GLsizei height, GLboolean fixed_sample_locations);
void GLAPIENTRY _vorn_TexImage3DMultisample(GLenum target, GLsizei samples, GLenum internal_format, GLsizei width,
                                            GLsizei height, GLsizei depth, GLboolean fixed_sample_locations);
void GLAPIENTRY _vorn_TexStorage2DMultisample(GLenum target, GLsizei samples, GLenum internal_format, GLsizei width,
                                              GLsizei height, GLboolean fixed_sample_locations);
void GLAPIENTRY _vorn_TexStorage3DMultisample(GLenum target, GLsizei samples, GLenum internal_format, GLsizei width,
                                              GLsizei height, GLsizei depth, GLboolean fixed_sample_locations);
void GLAPIENTRY _vorn_TextureStorage2DMultisample(GLuint texture, GLsizei samples, GLenum internal_format,
                                                  GLsizei width, GLsizei height, GLboolean fixed_sample_locations);
void GLAPIENTRY _vorn_TextureStorage3DMultisample(GLuint texture, GLsizei samples, GLenum internal_format,
                                                  GLsizei width, GLsizei height, GLsizei depth,
                                                  GLboolean fixed_sample_locations);
