// glReadPixels in the tracker: a driver blit into a staging texture of the client layout
// when the driver prefers that, else the core's software read.
#pragma once
#include "gl/vorn_gl.h"
#include "pipe/p_defines.h"

struct gl_context_record;
struct gl_pixel_packing;

// The format a sampler reads a renderbuffer of this format through: sRGB as its linear
// twin, luminance and intensity as red (red-alpha). PIPE_FORMAT_NONE where no red twin exists.
pipe_format st_readback_source_format(pipe_format format);
void st_ReadPixels(gl_context_record *ctx, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                   GLenum type, const gl_pixel_packing *pack, void *pixels);
