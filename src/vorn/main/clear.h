// Colour-buffer selection for glClear and the glClearBuffer family.
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"

struct gl_context_record;

// True when draw buffer i exists and at least one of its present channels is enabled for writing.
bool _vorn_color_buffer_writes_enabled(gl_context_record *ctx, uint32_t i);
// The buffer mask of one draw-buffer slot, or -1 for an invalid slot.
int32_t _vorn_color_buffer_mask_for_drawbuffer(gl_context_record *ctx, GLint drawbuffer);
