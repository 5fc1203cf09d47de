// Program rewrites: position-invariant code, the fog option blend, output-read replacement,
// and the texture-instruction counts.
#pragma once
#include <cstdint>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_stage_program;

// Prepends the clip-space position from the modelview-projection matrix: four dot products
// when the vertex stage's option says so, else a multiply-add chain on the transposed rows.
void _vorn_insert_mvp_code(gl_context_record *ctx, gl_stage_program *vp);
void _vorn_insert_mvp_dp4_code(gl_context_record *ctx, gl_stage_program *vp);
void _vorn_insert_mvp_mad_code(gl_context_record *ctx, gl_stage_program *vp);
// Appends the fixed-function fog blend (GL_EXP, GL_EXP2 or GL_LINEAR) to a fragment program
// that writes the colour result.
void _vorn_append_fog_code(gl_context_record *ctx, gl_stage_program *fp, GLenum fog_mode);
// Redirects every output the program reads to a free temporary and copies the temporaries to
// the outputs before the first END. False (program unchanged) when the instructions cannot be
// grown or no temporary is free.
[[nodiscard]] bool _vorn_replace_output_reads(gl_stage_program *prog);
// The texture-instruction count (TEX .. TXP_NV) and the texture-indirection count (at least 1).
uint32_t _vorn_count_texture_instructions(const gl_stage_program *prog);
uint32_t _vorn_count_texture_indirections(const gl_stage_program *prog);
