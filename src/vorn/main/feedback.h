// Render mode, feedback buffer, selection buffer and name stack.
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"

struct gl_context_record;

constexpr uint32_t VORN_MAX_NAME_STACK_DEPTH = 64;

struct gl_feedback_state {
    GLenum render_mode;            // GL_RENDER_MODE
    GLenum feedback_type;          // GL_FEEDBACK_BUFFER_TYPE
    uint32_t feedback_flags;       // bit 0 z, bit 1 w, bit 2 colour, bit 3 texture
    GLfloat *feedback_buffer;      // application's buffer
    uint32_t feedback_buffer_size; // GL_FEEDBACK_BUFFER_SIZE
    uint32_t feedback_count;       // floats produced; grows past the size
    GLuint *select_buffer;
    uint32_t select_buffer_size;   // GL_SELECTION_BUFFER_SIZE
    uint32_t select_count;         // words produced; grows past the size
    uint32_t select_hits;
    uint32_t name_stack_depth;     // GL_NAME_STACK_DEPTH
    uint32_t name_stack[VORN_MAX_NAME_STACK_DEPTH];
    uint8_t hit_flag;
    float hit_min_z;
    float hit_max_z;
};

void _vorn_feedback_select_init(gl_context_record *ctx);
void _vorn_feedback_token(gl_context_record *ctx, float value);
void _vorn_write_feedback_vertex(gl_context_record *ctx, const float win[4], const float color[4],
                                 const float texcoord[4]);
void _vorn_select_hit_update(gl_context_record *ctx, float z);
void _vorn_select_write_hit(gl_context_record *ctx);
void _vorn_select_word(gl_context_record *ctx, uint32_t value);
