// gl_driver_hooks.GetString: the vendor and renderer names of the pipe driver.
#pragma once
#include "gl/vorn_gl.h"

struct gl_context_record;

const GLubyte *st_GetString(gl_context_record *ctx, GLenum name);
