// Draw-call validation: one check per draw family on three shared tests. Each records its
// GL error and returns false, or returns true when the draw may proceed; some return false
// without an error when there is nothing to draw.
#pragma once
#include "vorn/vbo/vbo_types.h"

extern const char *const _vorn_draw_mode_names[17];
// The name of a primitive mode for messages ("invalid mode" past the table).
const char *_vorn_draw_mode_name(uint32_t mode);

bool _vorn_primitive_mode_allowed(const gl_context_record *ctx, GLenum mode);
bool _vorn_validate_prim_mode(gl_context_record *ctx, GLenum mode, const char *name);
bool _vorn_validate_index_type(gl_context_record *ctx, GLenum type, const char *name);
bool _vorn_valid_to_render(gl_context_record *ctx, const char *name);
bool _vorn_validate_draw_arrays(gl_context_record *ctx, GLenum mode, GLsizei count);
bool _vorn_validate_draw_arrays_instanced(gl_context_record *ctx, GLenum mode, GLint first, GLsizei count,
                                          GLsizei instances);
bool _vorn_validate_draw_elements(gl_context_record *ctx, GLenum mode, GLsizei count, GLenum type,
                                  const void *indices, const char *name);
bool _vorn_validate_draw_range_elements(gl_context_record *ctx, GLenum mode, GLuint start, GLuint end,
                                        GLsizei count, GLenum type, const void *indices);
bool _vorn_validate_draw_elements_instanced(gl_context_record *ctx, GLenum mode, GLsizei count, GLenum type,
                                            const void *indices, GLsizei instances);
bool _vorn_validate_multi_draw_elements(gl_context_record *ctx, GLenum mode, const GLsizei *counts, GLenum type,
                                        const void *const *indices, GLsizei draw_count);
bool _vorn_validate_draw_transform_feedback(gl_context_record *ctx, GLenum mode, const gl_xfb_object *xfb,
                                            GLuint stream, GLsizei instances);
bool _vorn_validate_draw_indirect(gl_context_record *ctx, GLenum mode, GLintptr offset, int64_t bytes,
                                  const char *name);
bool _vorn_validate_draw_elements_indirect(gl_context_record *ctx, GLenum mode, GLenum type, GLintptr offset,
                                           int64_t bytes, const char *name);
bool _vorn_validate_multi_draw_arrays_indirect(gl_context_record *ctx, GLenum mode, GLintptr offset,
                                               GLsizei draw_count, GLsizei stride);
bool _vorn_validate_multi_draw_elements_indirect(gl_context_record *ctx, GLenum mode, GLenum type,
                                                 GLintptr offset, GLsizei draw_count, GLsizei stride);
