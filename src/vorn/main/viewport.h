// Depth, scissor, viewport and depth-range state and the viewport transform.
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"

// Defines the per-context records for depth, scissor and viewport and the functions that
// initialise, change and read them. The store functions write one slot and leave the driver alone,
// which suits loops over many slots; the set functions store one slot and then call the driver
// hook. Neither kind checks the slot index.
struct gl_context_record;

// Sizes the per-slot arrays. The context's own limit may be larger, but the GL entry points cap it
// to this value.
constexpr uint32_t VORN_MAX_VIEWPORT_SLOTS = 16;

// Saved with GL_DEPTH_BUFFER_BIT.
struct gl_depth_state {
    GLenum depth_func;      // GL_DEPTH_FUNC
    double depth_clear;     // GL_DEPTH_CLEAR_VALUE
    uint8_t depth_test;     // GL_DEPTH_TEST
    uint8_t depth_mask;     // GL_DEPTH_WRITEMASK
    uint8_t bounds_test;    // GL_DEPTH_BOUNDS_TEST_EXT
    // Held as floats, although the setter takes and clamps doubles.
    float bounds_min;       // GL_DEPTH_BOUNDS_EXT
    float bounds_max;
};

struct gl_scissor_rect {
    int32_t x, y, width, height;
};

// Saved with GL_SCISSOR_BIT.
struct gl_scissor_state {
    // One bit per slot, so the slot count must not grow past 32 without widening this field.
    uint32_t scissor_enable_flags;                         // bit i: GL_SCISSOR_TEST for index i
    gl_scissor_rect scissor_rect[VORN_MAX_VIEWPORT_SLOTS];
};

struct gl_viewport_rect {
    float x, y, width, height;
    // Clamped to 0..1 by the store function; near may be greater than far.
    double near_val, far_val;   // GL_DEPTH_RANGE
};

void _vorn_init_depth_state(gl_context_record *ctx);
void _vorn_init_scissor_state(gl_context_record *ctx);
void _vorn_init_viewport_state(gl_context_record *ctx);

void _vorn_store_scissor_rect(gl_context_record *ctx, uint32_t index, int32_t x, int32_t y,
                              int32_t width, int32_t height);
void _vorn_store_viewport_rect(gl_context_record *ctx, uint32_t index, float x, float y, float width,
                               float height);
void _vorn_store_depth_range(gl_context_record *ctx, uint32_t index, double near_val, double far_val);
void _vorn_set_scissor(gl_context_record *ctx, uint32_t index, int32_t x, int32_t y, int32_t width,
                       int32_t height);
void _vorn_set_viewport(gl_context_record *ctx, uint32_t index, float x, float y, float width,
                        float height);
void _vorn_set_depth_range(gl_context_record *ctx, uint32_t index, double near_val, double far_val);
void _vorn_viewport_transform(const gl_context_record *ctx, uint32_t index, float scale[3],
                              float translate[3]);
