// Array state of the current vertex-array object: formats, bindings, enables and queries.
#pragma once
#include "vorn/vbo/vbo_types.h"

// Legal-type bit of a vertex component type in this context (0: never legal).
uint32_t _vorn_vertex_type_bit(const gl_context_record *ctx, GLenum type);
// The legal types of the context, cached in the array state.
uint32_t _vorn_context_vertex_types(gl_context_record *ctx);
// The restart index that applies to indices of this type.
uint32_t _vorn_restart_index_for_type(const gl_context_record *ctx, GLenum type);
// GL_MAX_VERTEX_ATTRIBS of the context.
uint32_t vbo_max_vertex_attribs(const gl_context_record *ctx);
// glEnableClientState and the array capabilities of glEnable.
void _vorn_set_client_array_enable(gl_context_record *ctx, GLenum cap, GLboolean state);
// Enables of primitive restart (glEnable); keeps the derived flag.
void _vorn_set_primitive_restart(gl_context_record *ctx, GLenum cap, GLboolean state);
// The client-array capability's current enable for glIsEnabled; false with *known false when
// cap is not a client array of this context.
bool _vorn_client_array_enabled(const gl_context_record *ctx, GLenum cap, bool *known);
// The client pointer of a classic array, by its glGetPointerv name.
void *_vorn_client_array_pointer(const gl_context_record *ctx, GLenum pname);
