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
// program's instructions untouched, after a failed link (the reason in the info log). With
// dump the linked IR goes to stderr and the instructions, each under the IR it came from, to
// stdout (VORN_GLSL "dump").
bool ir_to_vorn_translate_ir(gl_context_record *ctx, gl_stage_program *program, st_glsl_link_view *glsl_program,
                             const gl_compiler_options *options, exec_node_list *ir, bool dump = false);

struct gl_glsl_program;
struct gl_shader;

// The core's link hook for back ends without a pipe driver (not installed by default):
// lowers every linked stage, translates each into a stage program of core instructions and
// tells the driver. False when the driver refused a stage, else the link status.
bool ir_to_vorn_link_hook(gl_context_record *ctx, gl_glsl_program *program);
// The linked stage as a new stage program made the shader's, or null after a failure.
gl_stage_program *ir_to_vorn_translate_stage(gl_context_record *ctx, gl_glsl_program *program, gl_shader *shader);
