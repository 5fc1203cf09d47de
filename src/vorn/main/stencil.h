// The stencil group: three slots per setting (front, back, two-side back).
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"

struct gl_context_record;

// Saved with GL_STENCIL_BUFFER_BIT.
struct gl_stencil_state {
    uint8_t enabled;             // GL_STENCIL_TEST
    uint8_t test_two_side;       // GL_STENCIL_TEST_TWO_SIDE_EXT
    uint8_t active_face;         // slot edited by the one-face entries: 0 or 2
    uint8_t effective_enabled;   // derived
    uint8_t write_enabled;       // derived
    uint8_t effective_two_side;  // derived
    uint8_t back_face;           // slot drawn as the back face: 1, or 2 with two-side on
    GLenum func[3];
    GLenum fail_op[3];
    GLenum zpass_op[3];
    GLenum zfail_op[3];
    GLint ref[3];
    GLuint value_mask[3];
    GLuint write_mask[3];
    GLint clear;                 // GL_STENCIL_CLEAR_VALUE
};

void _vorn_init_stencil_state(gl_context_record *ctx);
// Derived update; `stencil_bits` is the draw framebuffer visual's stencil depth.
void _vorn_update_stencil(gl_context_record *ctx, uint32_t stencil_bits);
