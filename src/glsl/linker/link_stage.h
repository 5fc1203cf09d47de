// Per-stage checks, layout merges and array sizing.
#pragma once
#include "glsl/linker/link_internal.h"

void link_merge_stage_layouts(gl_glsl_program *prog, gl_shader *linked, gl_shader **shaders, uint32_t count);
void link_size_geometry_inputs(gl_glsl_program *prog, gl_shader *linked, uint32_t vertices);
// The number of vertices a geometry shader receives for its input primitive.
uint32_t link_gs_input_vertices(GLenum input_primitive);
void link_size_arrays(gl_shader *linked);
void link_size_tes_input_arrays(glsl_compiler_context *ctx, gl_glsl_program *prog);
void link_check_barrier_use(gl_glsl_program *prog, gl_shader *linked);

void link_scan_clip_outputs(gl_glsl_program *prog, gl_shader *sh, uint8_t *used, uint32_t *size);
void link_check_vertex_stage(gl_glsl_program *prog, gl_shader *sh);
void link_check_fragment_stage(gl_glsl_program *prog, gl_shader *sh);
void link_check_geometry_streams(glsl_compiler_context *ctx, gl_glsl_program *prog);
bool link_check_sampler_indexing(glsl_compiler_context *ctx, gl_glsl_program *prog);
void link_record_frag_depth_layout(gl_glsl_program *prog);
// True when the list assigns a variable of that name, also through out parameters.
bool link_list_writes(exec_node_list *list, const char *name);
// True when the list refers to a variable of that name anywhere.
bool link_list_refers_to(exec_node_list *list, const char *name);
bool link_list_refers_to_variable(exec_node_list *list, const ir_variable *var);
