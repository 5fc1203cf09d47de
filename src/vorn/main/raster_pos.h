// The raster-position block and the glRasterPos / glWindowPos cores.
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"

struct gl_context_record;

constexpr uint32_t VORN_MAX_RASTER_TEX_COORDS = 8;

// Saved with GL_CURRENT_BIT together with the current attributes.
struct gl_raster_pos_state {
    float raster_pos[4];                                  // GL_CURRENT_RASTER_POSITION
    float raster_distance;                                // GL_CURRENT_RASTER_DISTANCE
    float raster_color[4];                                // GL_CURRENT_RASTER_COLOR
    float raster_secondary_color[4];                      // GL_CURRENT_RASTER_SECONDARY_COLOR
    float raster_tex_coords[VORN_MAX_RASTER_TEX_COORDS][4];
    uint8_t raster_pos_valid;                             // GL_CURRENT_RASTER_POSITION_VALID
    // Set while glRasterPos runs the vertex stage: the fixed-function vertex program then
    // writes every colour and texture coordinate, which the raster position keeps whether
    // or not the fragment stage reads them.
    uint8_t computing;
};

void _vorn_raster_pos_state_init(gl_context_record *ctx);
void _vorn_raster_pos_common(float x, float y, float z, float w);
void _vorn_window_pos_xyz(float x, float y, float z);
void _vorn_window_pos_xyzw(float x, float y, float z, float w);
