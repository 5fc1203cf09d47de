// What the vertex-input module reads of the program state: the current stage programs, the
// generated fixed-function programs and the linked primitive kinds.
//
// The program state has not joined the context yet: until it does, no program is current and
// every draw runs the fixed-function path. This is the one place that reads it.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;

struct vbo_program_view {
    const void *vertex;           // current vertex program, or null
    const void *tess_ctrl;
    const void *tess_eval;
    const void *geometry;
    const void *ff_vertex;        // the generated fixed-function programs (compared only)
    const void *ff_fragment;
    uint64_t vertex_inputs_read;  // bit 0 position, bit 17 generic 0
    GLenum geometry_input;        // linked geometry input and output primitives
    GLenum geometry_output;
    GLenum tess_eval_mode;        // GL_ISOLINES, GL_TRIANGLES or GL_QUADS
    uint8_t tess_eval_point_mode;
};

inline vbo_program_view vbo_programs(const gl_context_record *) { return vbo_program_view{}; }

// A user vertex program is in effect (not the generated fixed-function one).
inline bool vbo_user_vertex_program(const vbo_program_view &p) {
    return p.vertex != nullptr && p.vertex != p.ff_vertex;
}
