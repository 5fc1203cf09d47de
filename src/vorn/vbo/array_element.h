// glArrayElement: one element of every enabled array issued as immediate-mode calls.
#pragma once
#include "dispatch/dispatch_table.h"
#include "vorn/vbo/vbo_types.h"

typedef void (*array_element_emitter)(GLuint index, const void *data);
// Calls a table entry taking one pointer through the entry's own type (the pointer to the
// element's components, of the array's component type).
typedef void (*array_element_call)(dispatch_proc entry, const void *data);

struct gl_array_element_array {
    gl_array_attrib_format format;
    gl_array_buffer_binding binding;  // a copy; its buffer pointer is not counted
    int32_t slot;                     // dispatch slot of the call taking the element's pointer
    array_element_call call;          // chosen with the slot, by the component type
};

struct gl_array_element_attrib {
    gl_array_attrib_format format;
    gl_array_buffer_binding binding;
    array_element_emitter emitter;
    uint32_t index;
};

struct gl_array_element_state {
    gl_array_element_array arrays[32];
    gl_array_element_attrib attribs[34];
    uint32_t rebuild_bits;
    gl_buffer *buffers[33];
    uint32_t buffer_count;
    uint8_t buffers_mapped;
};

bool _vorn_array_element_create(gl_context_record *ctx);
void _vorn_array_element_destroy(gl_context_record *ctx);
void _vorn_array_element_invalidate(gl_context_record *ctx, uint32_t dirty);
void _vorn_array_element_map_buffers(gl_context_record *ctx);
void _vorn_array_element_unmap_buffers(gl_context_record *ctx);
void _vorn_array_element_rebuild(gl_context_record *ctx);
