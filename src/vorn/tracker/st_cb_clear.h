// gl_driver_hooks.Clear: whole buffers through the driver's clear, buffers limited by the
// scissor box or write masks by one quad drawn through the pipeline.
#pragma once
#include <stdint.h>

#include "pipe/p_state.h"

struct gl_context_record;
struct gl_render_buffer;
struct st_tracker_context;

// The clear quad's shaders, made on first use and owned by the tracker context.
struct st_clear_state {
    pipe_raster_desc raster;  // half-pixel centres, bottom-edge rule, depth clipping
    void *vs;
    void *fs;
};

void st_clear_state_init(st_clear_state *state);
void st_clear_state_release(st_tracker_context *st);

// mask: bit n = buffer index n of the draw framebuffer.
void st_Clear(gl_context_record *ctx, uint32_t mask);
// The pipe clear bits (PIPE_CLEAR_*) drawn by one quad.
void st_clear_by_quad(gl_context_record *ctx, uint32_t bits);
bool st_scissor_limits_buffer(const gl_context_record *ctx, const gl_render_buffer *rb);
bool st_color_mask_partial(const gl_context_record *ctx, uint32_t index);
