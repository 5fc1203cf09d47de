// Feedback and selection render modes and glRasterPos: vertices run through the tracker's own
// draw module on the CPU into a final stage of the tracker's in place of the rasterizer.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "vorn/vbo/vbo_types.h"

struct gl_context_record;
struct gl_driver_hooks;
struct st_tracker_context;

void st_draw_via_draw_module(gl_context_record *ctx, const vbo_draw_prim *prims, uint32_t count,
                             const vbo_index_info *ib, uint8_t index_bounds_valid, uint32_t min_index,
                             uint32_t max_index, gl_xfb_object *xfb, uint32_t stream, gl_buffer *indirect);
void st_install_feedback_hooks(gl_driver_hooks *hooks);
// Frees the three stages (context destruction, before the draw module goes).
void st_feedback_release(st_tracker_context *st);
