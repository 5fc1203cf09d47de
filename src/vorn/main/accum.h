// The accumulation clear value and the software accumulation arithmetic.
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"

struct gl_context_record;

struct gl_accum_state {
    float accum_clear_color[4];  // GL_ACCUM_CLEAR_VALUE, each within [-1, 1]
};

void _vorn_init_accum_state(gl_context_record *ctx);
void _vorn_accum(gl_context_record *ctx, GLenum op, GLfloat value);
void _vorn_clear_accum_buffer(gl_context_record *ctx);

// Row arithmetic on RGBA signed 16-bit accumulation rows (4 values per pixel). Each operates
// on `height` rows of `width` pixels, advancing by the given byte strides.
void _vorn_accum_rows_clear(uint8_t *rows, intptr_t stride, uint32_t width, uint32_t height,
                            const float clear[4]);
void _vorn_accum_rows_bias(uint8_t *rows, intptr_t stride, uint32_t width, uint32_t height, float value);
void _vorn_accum_rows_scale(uint8_t *rows, intptr_t stride, uint32_t width, uint32_t height, float value);
// Load (accumulate == false) or accumulate one row of RGBA floats into one accumulation row.
void _vorn_accum_row_load(int16_t *accum, const float *rgba, uint32_t width, float value, bool accumulate);
// One accumulation row to RGBA floats, value / 32767 scaling.
void _vorn_accum_row_return(float *rgba, const int16_t *accum, uint32_t width, float value);
