// Uniform updates and queries: location decoding, the scalar/vector and matrix setters,
// driver-side copies, sampler and image units, value, location and index queries.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "glsl/glsl_program_object.h"
#include "vorn/main/context.h"

struct gl_context_record;
struct gl_program_pipeline;

// The target of the uniform calls without a program argument: the current pipeline's active
// program (inline: every glUniform call reads it).
inline gl_glsl_program *vorn_uniform_target(const gl_context_record *ctx) {
    const gl_program_pipeline *pipe = ctx->pipeline.current;
    return pipe != nullptr ? pipe->active_program : nullptr;
}

// The uniform at a location and its array element, or null (with or without an error).
gl_uniform_storage_entry *_vorn_uniform_at_location(gl_context_record *ctx, gl_glsl_program *prog, GLint location,
                                                    GLsizei count, uint32_t *element, const char *caller);
// kind: the glsl_base_kind of the call (uint, int, float, double).
void _vorn_set_uniform_values(gl_context_record *ctx, gl_glsl_program *prog, GLint location, GLsizei count,
                              const void *values, uint32_t kind, uint32_t components);
void _vorn_set_uniform_matrix_values(gl_context_record *ctx, gl_glsl_program *prog, uint32_t columns, uint32_t rows,
                                     GLint location, GLsizei count, GLboolean transpose, const void *values,
                                     uint32_t kind);
void _vorn_copy_uniform_to_driver_storage(gl_uniform_storage_entry *u, uint32_t element, uint32_t count);

void _vorn_add_uniform_driver_storage(gl_uniform_storage_entry *u, uint32_t element_stride, uint32_t vector_stride,
                                      gl_uniform_store_format format, void *data);
void _vorn_clear_uniform_driver_storage(gl_uniform_storage_entry *u);
void _vorn_update_program_sampler_units(gl_glsl_program *prog, gl_stage_program *sp);
const char *_vorn_base_kind_name(uint32_t kind);
bool _vorn_pipeline_samplers_valid(gl_program_pipeline *pipe);
// Reads one uniform element converted to kind (uint, int, float or double).
void _vorn_get_uniform_values(gl_context_record *ctx, GLuint program, GLint location, GLsizei buf_size, uint32_t kind,
                              void *out);

// "[" digits "]" at the very end of name: the number, *end set to the "["; -1 otherwise.
int64_t _vorn_parse_subscript_suffix(const char *name, const char **end);

// Active vertex inputs (GL_PROGRAM_INPUT resources) and the longest name + 1.
GLint _vorn_count_active_attributes(const gl_glsl_program *prog);
GLint _vorn_longest_attribute_name(const gl_glsl_program *prog);
