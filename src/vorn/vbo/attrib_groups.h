// The vertex-input parts of the server attribute groups: GL_EVAL_BIT, and the evaluator and
// primitive-restart enables of GL_ENABLE_BIT.
#pragma once
#include <stdint.h>

#include "vorn/vbo/context_blocks.h"

struct gl_context_record;

struct vbo_enable_save {
    uint8_t map1[VORN_EVAL_MAPS], map2[VORN_EVAL_MAPS], auto_normal;
    uint8_t restart, fixed_index_restart;
};

void vbo_enable_save_state(const gl_context_record *ctx, vbo_enable_save *e);
void vbo_enable_restore_state(gl_context_record *ctx, const vbo_enable_save *e);

// GL_EVAL_BIT: the map enables, automatic normals and both grids (a new block, or null).
void *vbo_eval_attrib_save(gl_context_record *ctx);
void vbo_eval_attrib_restore(gl_context_record *ctx, const void *data);
// Copies the GL_EVAL_BIT state between contexts (glCopyContext), each map with its own copy
// of the control points.
void vbo_eval_attrib_copy(const gl_context_record *src, gl_context_record *dst);
