// Vertex-array objects: creation, counted references, binding, deletion, derived views.
#pragma once
#include "vorn/vbo/vbo_types.h"

// Bytes of one element of a GL type (-1 for a type that is not a vertex component type).
int32_t vbo_gl_type_size(GLenum type);
// Bytes of one attribute of that size and type; the packed types need size 4 (10F_11F_11F: 3).
int32_t vbo_vertex_attrib_byte_size(int32_t size, GLenum type);

void _vorn_vao_init(gl_context_record *ctx, gl_array_object *vao, GLuint name);
gl_array_object *_vorn_vao_create(gl_context_record *ctx, GLuint name);
void _vorn_vao_delete(gl_context_record *ctx, gl_array_object *vao);
void _vorn_vao_set_ref(gl_context_record *ctx, gl_array_object **slot, gl_array_object *vao);
void _vorn_vao_refresh_client_arrays(gl_context_record *ctx, gl_array_object *vao);
// The bind of glBindVertexArray (gen_required) and glBindVertexArrayAPPLE (creates on first bind).
void _vorn_bind_vertex_array_core(gl_context_record *ctx, GLuint name, bool gen_required);
gl_array_object *_vorn_vao_lookup_for_dsa(gl_context_record *ctx, GLuint name, const char *caller);
// The default object and the name table of a new context; false when the object cannot be made.
bool _vorn_array_state_init(gl_context_record *ctx);
void _vorn_array_state_free(gl_context_record *ctx);

// Copies for client-attribute push and pop; buffer references move with the records.
void _vorn_vao_copy_client_view(gl_context_record *ctx, gl_client_array_view *dst,
                                const gl_client_array_view *src);
void _vorn_vao_copy_attrib_format(gl_array_attrib_format *dst, const gl_array_attrib_format *src);
void _vorn_vao_copy_binding(gl_context_record *ctx, gl_array_buffer_binding *dst,
                            const gl_array_buffer_binding *src);
void _vorn_vao_view_from_format(gl_context_record *ctx, gl_client_array_view *view,
                                const gl_array_attrib_format *format, const gl_array_buffer_binding *binding);

// Moves every reference to the null buffer object from to that of to (a switch of the
// shared objects).
void _vorn_array_switch_null_buffer(gl_context_record *ctx, gl_buffer *from, gl_buffer *to);
// The null buffer object of the context's shared objects.
gl_buffer *vbo_null_buffer(const gl_context_record *ctx);
