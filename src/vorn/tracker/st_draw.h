// The draw callback: every GL draw ends here, is validated and goes to the pipe context one
// primitive record at a time.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "pipe/p_state.h"

struct gl_context_record;
struct gl_buffer;
struct gl_xfb_object;
struct st_tracker_context;

// One primitive of a draw, as the vertex-array code hands it over (the same layout as its
// primitive record).
struct st_draw_prim {
    uint32_t flags;  // GL primitive number in bits 0-7 (equal to the pipe primitive number)
    uint32_t start;
    uint32_t count;
    int32_t index_bias;
    uint32_t num_instances;
    uint32_t base_instance;
    uint64_t indirect_offset;
};

// The indices of an indexed draw.
struct st_draw_indices {
    uint32_t count;
    GLenum type;     // GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT or GL_UNSIGNED_INT
    gl_buffer *obj;  // a buffer object holding them; null (or a nameless one) for client memory
    const void *ptr; // client pointer, or the byte offset into obj
};

// Primitive-restart and patch state of the draw (the vertex-array state owns it).
struct st_draw_state {
    uint8_t primitive_restart;
    uint8_t fixed_index_restart;
    uint32_t restart_index;
    uint32_t patch_vertices;
};

// The pipe resource behind a buffer object; null until buffer objects join the tracker.
pipe_resource *st_buffer_resource(gl_buffer *obj);

void st_draw_setup(st_tracker_context *st);
void st_draw_release(st_tracker_context *st);
// False (and count 0) for a type of 15 or more or a count below the type's minimum; else
// the count is rounded down to the type's multiple.
bool st_trim_prim_count(uint32_t mode, uint32_t *count);
bool st_index_setup(st_tracker_context *st, const st_draw_indices *ib, pipe_index_binding *out);
void st_draw_prims(gl_context_record *ctx, const st_draw_prim *prims, uint32_t count, const st_draw_indices *ib,
                   bool index_bounds_valid, uint32_t min_index, uint32_t max_index, const st_draw_state *state,
                   gl_xfb_object *xfb, uint32_t stream, gl_buffer *indirect);
