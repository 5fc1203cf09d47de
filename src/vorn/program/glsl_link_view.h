// The view GLSL translators read of a linked program object: info log, link status, uniform
// names, sampler units and each stage's uniform-block sizes.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"

struct gl_context_record;
struct gl_glsl_program;
struct gl_stage_program;
struct st_glsl_link_view;

// The program target of a linked stage (0 vertex ... 5 compute).
GLenum _vorn_glsl_stage_target(uint32_t stage);
// A new stage program from the driver for the stage, named after the program, with a new
// empty parameter list; null when the driver gives none or memory runs out.
gl_stage_program *_vorn_new_glsl_stage_program(gl_context_record *ctx, const gl_glsl_program *program, uint32_t stage);

// A view of the program made in pool, living as long as the pool; its program member is the
// gl_glsl_program. Block sizes are copied when the view is made. Null when memory runs out.
st_glsl_link_view *_vorn_make_glsl_link_view(void *pool, gl_glsl_program *program);
