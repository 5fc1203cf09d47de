// The draw callback: every GL draw ends here, is validated and goes to the pipe context one
// primitive record at a time.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "pipe/p_state.h"
#include "vorn/vbo/vbo_types.h"

struct gl_context_record;
struct gl_buffer;
struct gl_xfb_object;
struct st_tracker_context;

// The pipe resource behind a buffer object; null for client memory or a buffer without
// storage.
pipe_resource *st_buffer_resource(gl_buffer *obj);

// Bytes per index of a GL index type; 0 for other types.
uint32_t st_index_size(GLenum type);
void st_draw_setup(st_tracker_context *st);
void st_draw_release(st_tracker_context *st);
// False (and count 0) for a type of 15 or more or a count below the type's minimum; else
// the count is rounded down to the type's multiple.
bool st_trim_prim_count(uint32_t mode, uint32_t *count);
bool st_index_setup(st_tracker_context *st, const vbo_index_info *ib, pipe_index_binding *out);
// The vertex-array module's draw callback. Primitive restart comes from the context's array
// state; the vertex inputs from its draw-input list (through the vertex-array atom).
void st_draw_prims(gl_context_record *ctx, const vbo_draw_prim *prims, uint32_t count, const vbo_index_info *ib,
                   uint8_t index_bounds_valid, uint32_t min_index, uint32_t max_index, gl_xfb_object *xfb,
                   uint32_t stream, gl_buffer *indirect);
