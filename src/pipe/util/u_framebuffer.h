// Value semantics for pipe_framebuffer_desc: copies and releases with counted surfaces.
#pragma once
#include <stdint.h>

#include "pipe/p_state.h"

// Copies size, count and surfaces; slots from the source count up to 8 end up null.
void util_assign_framebuffer_state(pipe_framebuffer_desc *dst, const pipe_framebuffer_desc *src);
// Releases every surface and zeroes size and count.
void util_release_framebuffer_state(pipe_framebuffer_desc *fb);
// The largest layer count of the bound surfaces; 0 when there is none.
uint32_t util_framebuffer_layer_count(const pipe_framebuffer_desc *fb);
