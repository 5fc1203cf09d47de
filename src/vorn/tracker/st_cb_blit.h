// The tracker's framebuffer blit hook (gl_driver_hooks.BlitFramebuffer).
#pragma once
#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_frame_buffer;

void st_BlitFramebuffer(gl_context_record *ctx, gl_frame_buffer *read, gl_frame_buffer *draw, GLint sx0, GLint sy0,
                        GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1, GLbitfield mask,
                        GLenum filter);
