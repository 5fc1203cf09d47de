// GLSL IR to the core's program instructions: the visitor that translates one linked stage
// into a gl_stage_program's instruction array, for back ends without a pipe driver.
#pragma once
#include <cstdint>

struct exec_node_list;
struct gl_context_record;
struct gl_stage_program;
struct gl_compiler_options;
struct st_glsl_link_view;

// Translates the stage's top-level IR (only "main"; calls must be inlined) into the program's
// instructions and parameters: pending list, copy propagation, conversion and branch
// targets. The program needs a parameter list holding the stage's uniforms. False, with the
// program's instructions untouched, after a failed link (the reason in the info log).
bool ir_to_vorn_translate_ir(gl_context_record *ctx, gl_stage_program *program, st_glsl_link_view *glsl_program,
                             const gl_compiler_options *options, exec_node_list *ir);
