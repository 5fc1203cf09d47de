// Draw-request defaults, vertex-buffer slot copies, the largest safe index and indirect draws.
#pragma once
#include <stdint.h>

#include "pipe/p_state.h"

// All zero except one instance and a maximum index with all bits set (no bound given).
void util_draw_init_request(pipe_draw_request *request);

// Copies the bindings into slots first .. first + count - 1 (references counted) and sets
// each slot's bit in the mask by whether it has a resource or caller memory; null bindings
// release the slots and clear their bits.
void util_assign_vertex_buffers_mask(pipe_vertex_buffer_binding *slots, uint32_t *enabled_mask,
                                     const pipe_vertex_buffer_binding *bindings, uint32_t first,
                                     uint32_t count);

// 1 + the largest vertex index every attribute can read completely from its buffer
// (0xFFFFFFFF when nothing limits it); 0 when an attribute cannot be read at all.
uint32_t util_draw_max_index(const pipe_vertex_buffer_binding *slots,
                             const pipe_vertex_attribute *attributes, uint32_t attribute_count,
                             const pipe_draw_request *request);

// The request with count, instance count, start, index bias and first instance read from its
// indirect-arguments resource and the resource cleared; false when they cannot be read.
bool util_draw_resolve_indirect(pipe_context *context, const pipe_draw_request *request,
                                pipe_draw_request *resolved);

// Reads count, instance count, start, index bias and first instance from the request's
// indirect-arguments resource and draws; nothing when the arguments cannot be mapped.
void util_draw_indirect(pipe_context *context, const pipe_draw_request *request);
