// Whole-program operations on stage programs: deep copy, the combination of two fragment
// programs, register-index limits and the sample-shading invocation count.
#pragma once
#include <stdint.h>

#include "vorn/main/stage_program.h"

// A deep copy through the driver's record constructor, or null.
gl_stage_program *_vorn_clone_program(gl_context_record *ctx, const gl_stage_program *prog);
// a's code without its END, then b's, as one new program of a's target (id 0), or null.
gl_stage_program *_vorn_combine_programs(gl_context_record *ctx, const gl_stage_program *a, const gl_stage_program *b);
bool _vorn_valid_register_index(const gl_context_record *ctx, uint32_t stage, uint32_t file, int32_t index);
uint32_t _vorn_min_sample_shading_invocations(const gl_context_record *ctx, const gl_stage_program *fp,
                                              bool ignore_sample_qualifier);
