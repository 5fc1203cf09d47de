// The fog block and its setters.
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"

struct gl_context_record;

// The fog block, saved with GL_FOG_BIT.
struct gl_fog_state {
    uint8_t enabled;              // GL_FOG
    uint8_t color_sum_enabled;    // GL_COLOR_SUM
    float color_unclamped[4];     // GL_FOG_COLOR as passed
    float color[4];               // clamped to [0, 1]
    float density;                // GL_FOG_DENSITY
    float start;                  // GL_FOG_START
    float end;                    // GL_FOG_END
    float index;                  // GL_FOG_INDEX
    GLenum mode;                  // GL_FOG_MODE
    GLenum coordinate_source;     // GL_FOG_COORDINATE_SOURCE
    float scale;                  // derived: 1 / (end - start), 1 when equal
    GLenum distance_mode;         // GL_FOG_DISTANCE_MODE_NV
};

void _vorn_init_fog(gl_context_record *ctx);
