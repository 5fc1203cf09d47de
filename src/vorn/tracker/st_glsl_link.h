// The state tracker's link hook for GLSL programs: lowering of every linked stage, the
// translation of each stage into a tracker program carrying its intermediate list, the dump
// of linked sources on request, and the stream-output description of a translated stage.
#pragma once
#include <stdint.h>

struct gl_context_record;
struct gl_glsl_program;
struct gl_shader;
struct gl_stage_program;
struct pipe_stream_output_info;
class glsl_to_zirc_visitor;

// Installed as gl_driver_hooks.LinkProgram. True when every stage was translated and
// accepted; false when the driver refused a stage.
bool st_glsl_link_hook(gl_context_record *ctx, gl_glsl_program *program);
// A new tracker program for the linked stage with the visitor stored in it, or null (no
// program from the driver, a failed translation, or a compute stage).
gl_stage_program *st_glsl_translate_stage(gl_context_record *ctx, gl_glsl_program *program, gl_shader *shader);
// Appends the attached shaders' sources to the file named by ST_DUMP_SHADERS.
void st_dump_linked_sources(gl_context_record *ctx, gl_glsl_program *program);
// The stream-output description of a stage translated by st_glsl_translate_stage, from the
// program's transform-feedback results; output_map goes from varying slot to output register.
void st_fill_stream_output_info(const glsl_to_zirc_visitor *v, const uint32_t *output_map,
                                pipe_stream_output_info *so);
