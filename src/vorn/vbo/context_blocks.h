// The vertex-array, primitive-restart, draw-input and evaluator blocks of the GL context.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_array_object;
struct gl_buffer;
struct gl_client_array_view;
struct gl_name_table;

// Where the draw function reads its vertex inputs from (gl_array_state::draw_input_kind).
constexpr uint32_t VBO_INPUTS_NONE = 0;
constexpr uint32_t VBO_INPUTS_IMMEDIATE = 1;
constexpr uint32_t VBO_INPUTS_LIST = 2;  // a display list's vertex list
constexpr uint32_t VBO_INPUTS_ARRAYS = 3;

// Array state of a context beside its current vertex-array object.
struct gl_array_state {
    gl_array_object *vao;           // current object (counted)
    gl_array_object *default_vao;   // name 0 (owned)
    gl_array_object *last_found;    // last object found by a direct-state-access lookup (counted)
    gl_name_table *vao_table;       // per-context names
    uint32_t client_active_texture; // unit of glTexCoordPointer
    uint32_t locked_first;          // glLockArraysEXT range; count 0: unlocked
    uint32_t locked_count;
    gl_buffer *array_buffer;        // GL_ARRAY_BUFFER binding (counted)
    gl_buffer *draw_indirect_buffer;  // GL_DRAW_INDIRECT_BUFFER binding (counted, may be null)
    uint32_t legal_types;           // cache of the context's legal vertex types, 0 when unset
    uint32_t legal_types_api;
    // Primitive restart.
    uint8_t restart_enabled;        // GL_PRIMITIVE_RESTART
    uint8_t fixed_index_restart;    // GL_PRIMITIVE_RESTART_FIXED_INDEX
    uint8_t restart_in_effect;      // either of the two
    uint32_t restart_index;
    // The draw function's inputs: 33 view pointers, and where they come from.
    uint32_t draw_input_kind;
    const gl_client_array_view *const *draw_inputs;
    uint64_t driver_array_flag;  // the driver's bit for "vertex inputs changed", ORed into
                                 // driver_dirty_bits whenever the inputs change
};

constexpr uint32_t VORN_EVAL_MAPS = 9;
constexpr uint32_t VORN_MAX_EVAL_ORDER = 30;

struct gl_eval_curve_map {
    uint32_t order;
    float u1, u2, du;  // du = 1 / (u2 - u1)
    float *points;     // order x components floats, or null
};

struct gl_eval_surface_map {
    uint32_t uorder, vorder;
    float u1, u2, du, v1, v2, dv;
    float *points;  // uorder x vorder x components floats and the evaluators' scratch, or null
};

// Map order of the enables: colour 4, index, normal, texture coordinate 1-4, vertex 3, vertex 4.
// Map order of the records: vertex 3, vertex 4, index, colour 4, normal, texture coordinate 1-4.
struct gl_eval_state {
    uint8_t map1_enabled[VORN_EVAL_MAPS];
    uint8_t map2_enabled[VORN_EVAL_MAPS];
    uint8_t auto_normal;
    int32_t grid1_un;
    float grid1_u1, grid1_u2, grid1_du;  // u1, u2 adjacent: the GL_MAP1_GRID_DOMAIN pair
    int32_t grid2_un, grid2_vn;
    float grid2_u1, grid2_u2, grid2_v1, grid2_v2;  // GL_MAP2_GRID_DOMAIN order
    float grid2_du, grid2_dv;
    gl_eval_curve_map map1[VORN_EVAL_MAPS];
    gl_eval_surface_map map2[VORN_EVAL_MAPS];
};
