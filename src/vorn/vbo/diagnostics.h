// Debugging aids of the array draws; no draw path calls them.
#pragma once
#include "vorn/vbo/vbo_types.h"

// Prints the draw inputs and, for inputs in named buffer objects, their first floats.
void vbo_dump_draw_arrays(gl_context_record *ctx, GLenum mode, GLint first, GLsizei count);
// Checks the arrays at every index of an indexed draw with vbo_check_array_values.
void vbo_check_indexed_arrays(gl_context_record *ctx, GLsizei count, GLenum type, const void *indices);
// Reports and replaces (by 1.0) float components that are not finite, >= 1e20 or <= -1e10.
void vbo_check_array_values(gl_context_record *ctx, gl_client_array_view *view, uint32_t array, uint32_t element);
// Prints the enabled arrays of a vertex-array object.
void _vorn_print_array_object(const gl_context_record *ctx, const gl_array_object *vao);
