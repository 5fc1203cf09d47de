// Line, point and polygon rasterisation state.
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"

struct gl_context_record;

constexpr uint32_t VORN_MAX_COORD_REPLACE_UNITS = 8;

// Saved with GL_LINE_BIT.
struct gl_line_state {
    uint8_t line_smooth;             // GL_LINE_SMOOTH
    uint8_t line_stipple_enabled;    // GL_LINE_STIPPLE
    uint16_t line_stipple_pattern;   // GL_LINE_STIPPLE_PATTERN
    int32_t line_stipple_factor;     // GL_LINE_STIPPLE_REPEAT, 1..256
    float line_width;                // GL_LINE_WIDTH, unclamped
};

// Saved with GL_POINT_BIT.
struct gl_point_state {
    float point_size;                // GL_POINT_SIZE
    float point_attenuation[3];      // GL_POINT_DISTANCE_ATTENUATION
    float point_size_min;            // GL_POINT_SIZE_MIN
    float point_size_max;            // GL_POINT_SIZE_MAX
    float point_fade_threshold;      // GL_POINT_FADE_THRESHOLD_SIZE
    uint8_t point_smooth;            // GL_POINT_SMOOTH
    uint8_t point_attenuated;        // attenuation differs from (1, 0, 0)
    uint8_t point_sprite;            // GL_POINT_SPRITE
    uint8_t point_coord_replace[VORN_MAX_COORD_REPLACE_UNITS];  // GL_COORD_REPLACE per unit
    GLenum point_sprite_r_mode;      // GL_POINT_SPRITE_R_MODE_NV
    GLenum point_sprite_origin;      // GL_POINT_SPRITE_COORD_ORIGIN
};

// Saved with GL_POLYGON_BIT (the stipple rows with GL_POLYGON_STIPPLE_BIT).
struct gl_polygon_state {
    GLenum front_face;               // GL_FRONT_FACE
    GLenum polygon_front_mode;       // GL_POLYGON_MODE, front
    GLenum polygon_back_mode;        // GL_POLYGON_MODE, back
    uint8_t front_bit;               // derived: clockwise is front after the clip origin
    uint8_t cull_face_enabled;       // GL_CULL_FACE
    uint8_t polygon_smooth;          // GL_POLYGON_SMOOTH
    uint8_t polygon_stipple_enabled; // GL_POLYGON_STIPPLE
    GLenum cull_face_mode;           // GL_CULL_FACE_MODE
    float offset_factor;             // GL_POLYGON_OFFSET_FACTOR
    float offset_units;              // GL_POLYGON_OFFSET_UNITS
    float offset_clamp;              // GL_POLYGON_OFFSET_CLAMP_EXT
    uint8_t offset_point;            // GL_POLYGON_OFFSET_POINT
    uint8_t offset_line;             // GL_POLYGON_OFFSET_LINE
    uint8_t offset_fill;             // GL_POLYGON_OFFSET_FILL
    uint32_t polygon_stipple[32];    // rows, row 0 first, MSB leftmost
};

void _vorn_line_state_init(gl_context_record *ctx);
void _vorn_point_state_init(gl_context_record *ctx);
void _vorn_polygon_state_init(gl_context_record *ctx);
void _vorn_polygon_offset_set(gl_context_record *ctx, float factor, float units, float clamp);
