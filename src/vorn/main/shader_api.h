// Shader and GLSL program objects: creation, references, lookups, attach and detach,
// compile, link, use and validate, and the object queries.
#pragma once
#include <stdint.h>

#include "dispatch/dispatch_protos.h"
#include "gl/vorn_gl.h"
#include "glsl/glsl_program_object.h"
#include "glsl/glsl_shader_object.h"

struct gl_context_record;
struct gl_program_pipeline;
struct gl_name_table;

// ---- objects ----
bool _vorn_is_shader_stage_supported(const gl_context_record *ctx, GLenum type);
GLuint _vorn_create_shader(gl_context_record *ctx, GLenum type);
GLuint _vorn_create_glsl_program(gl_context_record *ctx);
void _vorn_delete_shader(gl_context_record *ctx, GLuint name);
void _vorn_delete_glsl_program(gl_context_record *ctx, GLuint name);
// Make the slot refer to the object (may be null); at the last reference the name goes and
// the record is freed through the driver hook.
void _vorn_ref_shader(gl_context_record *ctx, gl_shader **slot, gl_shader *shader);
void _vorn_ref_glsl_program(gl_context_record *ctx, gl_glsl_program **slot, gl_glsl_program *prog);
gl_shader *_vorn_lookup_shader(gl_context_record *ctx, GLuint name);
gl_glsl_program *_vorn_lookup_glsl_program(gl_context_record *ctx, GLuint name);
// The same lookups with a reference taken under the table lock (drop it with _vorn_ref_*).
gl_shader *_vorn_lookup_shader_ref(gl_context_record *ctx, GLuint name);
gl_glsl_program *_vorn_lookup_glsl_program_ref(gl_context_record *ctx, GLuint name);
gl_shader *_vorn_lookup_shader_err(gl_context_record *ctx, GLuint name, const char *caller);
gl_glsl_program *_vorn_lookup_glsl_program_err(gl_context_record *ctx, GLuint name, const char *caller);
// Copies at most size - 1 characters and a terminating zero (size > 0); length gets the
// characters copied. A null source copies nothing.
void _vorn_copy_bounded_string(char *dst, GLsizei size, GLsizei *length, const char *src);

// Default driver hooks.
gl_shader *_vorn_new_shader(gl_context_record *ctx, GLuint name, GLenum type);
gl_glsl_program *_vorn_new_glsl_program(gl_context_record *ctx, GLuint name);
void _vorn_delete_shader_object(gl_context_record *ctx, gl_shader *shader);
void _vorn_delete_glsl_program_object(gl_context_record *ctx, gl_glsl_program *prog);
void _vorn_init_glsl_program(gl_glsl_program *prog);
void _vorn_clear_program_link_results(gl_context_record *ctx, gl_glsl_program *prog);
void _vorn_free_glsl_program_data(gl_context_record *ctx, gl_glsl_program *prog);
// Teardown of a share group: frees every program's data, then every shader and program.
void _vorn_free_shader_objects(gl_context_record *ctx, gl_name_table *table);

// ---- compile, link, use ----
void _vorn_compile_shader(gl_context_record *ctx, GLuint name);
void _vorn_link_program(gl_context_record *ctx, GLuint name);
void _vorn_use_glsl_program(gl_context_record *ctx, gl_glsl_program *prog);
void _vorn_use_stage_program(gl_context_record *ctx, uint32_t stage, gl_glsl_program *prog,
                             gl_program_pipeline *pipe);
void _vorn_validate_glsl_program(gl_context_record *ctx, GLuint name);
// Appends text to the program's info log (a pool string child of the program).
void _vorn_append_info_log(gl_glsl_program *prog, const char *text);
// The current pipeline's active program, or null.
gl_glsl_program *_vorn_active_program(gl_context_record *ctx);
// Null passes; otherwise sets the flag and refuses an unlinked program.
bool _vorn_check_program_linked(gl_context_record *ctx, const gl_glsl_program *prog, bool *seen,
                                const char *caller);
// The program, pipeline and sampler checks of the draw validation.
bool _vorn_validate_program_draw_state(gl_context_record *ctx, const char *caller);
// The stage program a linked program supplies for a stage, or null.
gl_stage_program *_vorn_linked_stage_program(const gl_glsl_program *prog, uint32_t stage);
// Program selection for the derived-state update: the stage programs the current pipeline's
// linked programs supply (read first by the vertex and fragment selection), and the
// geometry, tessellation and compute stages, which only program objects feed; the latter
// returns new-state bits when an effective program changed.
void _vorn_refresh_glsl_stage_programs(gl_context_record *ctx);
uint32_t _vorn_select_glsl_programs(gl_context_record *ctx);

// ---- subroutines and stage layouts ----
void _vorn_apply_subroutine_defaults(gl_glsl_program *prog);
GLenum _vorn_subroutine_interface_of_stage(uint32_t stage);
GLenum _vorn_subroutine_uniform_interface_of_stage(uint32_t stage);
void _vorn_copy_stage_layout_to_program(uint32_t stage, const gl_glsl_program *prog, gl_stage_program *sp);

// Entry points: the registry prototypes in dispatch/dispatch_protos.h.
