// glGetInternalformativ: the sample counts of an internal format for a multisample target.
#pragma once
#include <stddef.h>

#include "gl/vorn_gl.h"

struct gl_context_record;

// The core's answer when the driver gives none: one count of value 1.
size_t _vorn_default_sample_counts(gl_context_record *ctx, GLenum target, GLenum internal_format, int samples[16]);

void GLAPIENTRY _vorn_GetInternalformativ(GLenum target, GLenum internal_format, GLenum pname, GLsizei buf_size,
                                          GLint *params);
