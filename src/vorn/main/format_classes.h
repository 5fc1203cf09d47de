// Internal format classes: which internal formats a context offers, their base formats,
// and the colour, depth, stencil, integer, signed-normalized and sRGB sets.
#pragma once
#include "gl/vorn_gl.h"

struct gl_context_record;

bool _vorn_gl_format_is_base_format(GLenum f);
bool _vorn_is_unorm_color_internal_format(GLenum f);
bool _vorn_is_snorm_internal_format(GLenum f);
bool _vorn_gl_format_is_unsigned_integer(GLenum f);
bool _vorn_gl_format_is_signed_integer(GLenum f);
bool _vorn_gl_format_is_integer(GLenum f);
bool _vorn_gl_format_is_depth(GLenum f);
bool _vorn_gl_format_is_stencil(GLenum f);
bool _vorn_gl_format_is_ycbcr(GLenum f);
bool _vorn_gl_format_is_depth_stencil(GLenum f);
bool _vorn_gl_format_is_depth_or_stencil(GLenum f);
bool _vorn_gl_format_is_color(GLenum f);

GLenum _vorn_base_format_without_integer(GLenum f);
GLenum _vorn_base_format_with_integer(GLenum f);
GLenum _vorn_generic_compressed_to_base_format(GLenum f);
GLenum _vorn_base_format_to_sized_format(GLenum f);
GLenum _vorn_gl_srgb_format_to_linear(GLenum f);
// -1 for values that are no such base format, GL_LUMINANCE included.
int _vorn_base_format_component_count(GLenum base);
bool _vorn_base_format_has_channel(GLenum base, GLenum pname);

bool _vorn_is_supported_compressed_format(const gl_context_record *ctx, GLenum f);
// The base format, or -1 when the internal format is not valid for the context.
GLint _vorn_base_internal_format(const gl_context_record *ctx, GLint internal_format);
