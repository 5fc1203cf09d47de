// Matrix stacks, the matrix mode and the transform block (clip planes, normalize, clip control).
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"
#include "vorn/main/matrix.h"

struct gl_context_record;

constexpr uint32_t VORN_MODELVIEW_STACK_DEPTH = 32;
constexpr uint32_t VORN_PROJECTION_STACK_DEPTH = 32;
constexpr uint32_t VORN_TEXTURE_STACK_DEPTH = 10;
constexpr uint32_t VORN_PROGRAM_STACK_DEPTH = 4;
constexpr uint32_t VORN_TEXTURE_STACK_COUNT = 32;
constexpr uint32_t VORN_PROGRAM_STACK_COUNT = 8;
constexpr uint32_t VORN_MAX_CLIP_PLANE_SLOTS = 8;

// A fixed-depth stack; `top` is always &items[depth].
struct gl_matrix_stack {
    gl_matrix *top;
    gl_matrix *items;
    uint32_t depth;
    uint32_t max_depth;
    uint32_t dirty_bit;  // the new-state bit ORed in when the stack changes
};

// The matrix stacks of a context. `current` points at the stack glMatrixMode selected.
struct gl_matrix_state {
    gl_matrix_stack modelview;
    gl_matrix_stack projection;
    gl_matrix_stack texture[VORN_TEXTURE_STACK_COUNT];
    gl_matrix_stack program[VORN_PROGRAM_STACK_COUNT];
    gl_matrix_stack *current;
    gl_matrix modelview_projection;  // projection x modelview, kept by _vorn_refresh_matrices
};

// The transform block, saved whole with GL_TRANSFORM_BIT.
struct gl_transform_state {
    GLenum matrix_mode;                                  // GL_MATRIX_MODE
    float eye_planes[VORN_MAX_CLIP_PLANE_SLOTS][4];      // GL_CLIP_PLANEi in eye coordinates
    float clip_planes[VORN_MAX_CLIP_PLANE_SLOTS][4];     // the same in clip coordinates (enabled ones)
    uint32_t clip_planes_enabled;                        // bit i: GL_CLIP_PLANE0 + i
    uint8_t normalize;                                   // GL_NORMALIZE
    uint8_t rescale_normals;                             // GL_RESCALE_NORMAL
    uint8_t raster_position_unclipped;                   // GL_RASTER_POSITION_UNCLIPPED_IBM
    uint8_t depth_clamp;                                 // GL_DEPTH_CLAMP
    GLenum clip_origin;                                  // GL_CLIP_ORIGIN
    GLenum clip_depth_mode;                              // GL_CLIP_DEPTH_MODE
};

bool _vorn_init_matrix_stack(gl_matrix_stack *stack, uint32_t max_depth, uint32_t dirty_bit);
void _vorn_free_matrix_stack(gl_matrix_stack *stack);
bool _vorn_init_matrix_state(gl_context_record *ctx);
void _vorn_free_matrix_state(gl_context_record *ctx);
void _vorn_init_transform_state(gl_context_record *ctx);

// Derived-state steps.
void _vorn_refresh_matrices(gl_context_record *ctx, uint32_t new_state);
void _vorn_refresh_projection(gl_context_record *ctx);
void _vorn_refresh_mvp(gl_context_record *ctx);

// Re-points the current stack at the active unit's texture stack while the mode is GL_TEXTURE.
void _vorn_matrix_mode_texture_unit_changed(gl_context_record *ctx, uint32_t unit);

// Clip planes.
void _vorn_update_clip_plane(gl_context_record *ctx, uint32_t index);
void _vorn_clip_plane_set(gl_context_record *ctx, GLenum plane, const float equation[4]);
