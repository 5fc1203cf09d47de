// Hints, multisample state and the sample-count validation.
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"

struct gl_context_record;

// Saved with GL_HINT_BIT.
struct gl_hint_state {
    GLenum hint_perspective_correction;
    GLenum hint_point_smooth;
    GLenum hint_line_smooth;
    GLenum hint_polygon_smooth;
    GLenum hint_fog;
    GLenum hint_texture_compression;
    GLenum hint_generate_mipmap;
    GLenum hint_fragment_shader_derivative;
};

// Saved with GL_MULTISAMPLE_BIT.
struct gl_multisample_state {
    uint8_t multisample_enabled;       // GL_MULTISAMPLE
    uint8_t multisample_active;        // derived
    uint8_t sample_alpha_to_coverage;  // GL_SAMPLE_ALPHA_TO_COVERAGE
    uint8_t sample_alpha_to_one;       // GL_SAMPLE_ALPHA_TO_ONE
    uint8_t sample_coverage;           // GL_SAMPLE_COVERAGE
    uint8_t sample_coverage_invert;    // GL_SAMPLE_COVERAGE_INVERT
    uint8_t sample_shading;            // GL_SAMPLE_SHADING
    uint8_t sample_mask_enabled;       // GL_SAMPLE_MASK
    float sample_coverage_value;       // GL_SAMPLE_COVERAGE_VALUE
    float min_sample_shading;          // GL_MIN_SAMPLE_SHADING_VALUE
    uint32_t sample_mask_value;        // GL_SAMPLE_MASK_VALUE, word 0
};

void _vorn_hint_state_init(gl_context_record *ctx);
void _vorn_multisample_state_init(gl_context_record *ctx);
// 0 when a multisample renderbuffer or texture may have that many samples, else the GL error
// (GL_INVALID_OPERATION or GL_INVALID_VALUE) for the caller to record; records nothing.
GLenum _vorn_validate_sample_count(const gl_context_record *ctx, GLenum target, GLenum internal_format,
                                   GLsizei samples);

// The pixel paths report that they draw their own rectangle (fixed-function program keys).
void _vorn_set_vertex_program_override(gl_context_record *ctx, bool overridden);
