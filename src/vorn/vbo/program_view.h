// What the vertex-input module reads of the program state: the current stage programs, the
// generated fixed-function programs and the linked primitive kinds.
//
// vbo_programs is the one place that reads it; the draw paths never look at the program
// records themselves.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;

struct vbo_program_view {
    const void *vertex;           // the vertex program drawing runs (a generated one too), or null
    const void *tess_ctrl;        // the current program's linked stages, or null
    const void *tess_eval;
    const void *geometry;
    const void *ff_vertex;        // the generated fixed-function programs (compared only)
    const void *ff_fragment;
    uint64_t vertex_inputs_read;  // of the vertex program: bit 0 position, bit 17 generic 0
    GLenum geometry_input;        // linked geometry input and output primitives
    GLenum geometry_output;
    GLenum tess_eval_mode;        // GL_ISOLINES, GL_TRIANGLES or GL_QUADS
    uint8_t tess_eval_point_mode;
};

// The vertex program is the context's effective one, chosen by the derived-state update (so
// callers read it after that update: draw validation, the input rebuild, the store flush).
// The geometry and tessellation stages come straight from the current program or pipeline,
// so the primitive-mode test of a draw sees a glUseProgram made just before it.
vbo_program_view vbo_programs(const gl_context_record *ctx);

// A user vertex program is in effect (not the generated fixed-function one).
inline bool vbo_user_vertex_program(const vbo_program_view &p) {
    return p.vertex != nullptr && p.vertex != p.ff_vertex;
}
