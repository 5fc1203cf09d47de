// The vertex format of an attribute array, and the vertex-array atom.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "pipe/p_defines.h"

// The pipe format that fetches an array of this GL type and size (format GL_BGRA for the
// four-channel BGRA order); PIPE_FORMAT_NONE for a type a vertex cannot have.
pipe_format st_pipe_vertex_format(GLenum type, int32_t size, GLenum format, bool normalized, bool integer);
