// Draw-request defaults, vertex-buffer slot copies and indirect draws.
#include "pipe/util/u_draw.h"

#include <string.h>

#include "pipe/p_context.h"
#include "pipe/p_refcount.h"
#include "pipe/util/u_transfer.h"
#include "util/debug_log.h"

// Prepares draw requests and vertex-buffer slots before they reach a context. An indirect draw is
// turned into a direct one: its argument words are mapped, copied out and unmapped, then merged
// into a copy of the request, which goes to the context's draw. The caller's request is left
// unchanged, and a failed resolve ends the call without a draw.
void util_draw_init_request(pipe_draw_request *request) {
    memset(request, 0, sizeof *request);
    request->instance_count = 1;
    request->max_index = 0xFFFFFFFFu;
}

void util_assign_vertex_buffers_mask(pipe_vertex_buffer_binding *slots, uint32_t *enabled_mask,
                                     const pipe_vertex_buffer_binding *bindings, uint32_t first,
                                     uint32_t count) {
    if (first >= PIPE_MAX_VERTEX_BUFFERS) return;
    // The test above keeps this subtraction from wrapping. Bindings past the last slot are
    // dropped: with 32 slots, first 30 and count 5 leave 2.
    if (count > PIPE_MAX_VERTEX_BUFFERS - first) count = PIPE_MAX_VERTEX_BUFFERS - first;
    // In 64 bits so that a range of all 32 slots works.
    uint32_t range = static_cast<uint32_t>(((uint64_t{1} << count) - 1) << first);
    // Collects the new bits of the range only; bits of slots outside it survive the merge at the
    // end. First 2 and count 3 give the range 0x1C.
    uint32_t enabled = 0;
    for (uint32_t i = 0; i < count; ++i) {
        pipe_vertex_buffer_binding *slot = &slots[first + i];
        if (bindings != nullptr) {
            const pipe_vertex_buffer_binding *src = &bindings[i];
            // The slot owns a counted reference, so the pointer is replaced through the helper; a
            // plain assignment would upset the counts.
            pipe_resource_set_ref(&slot->buffer, src->buffer);
            slot->stride = src->stride;
            slot->buffer_offset = src->buffer_offset;
            slot->user_buffer = src->user_buffer;
            if (src->buffer != nullptr || src->user_buffer != nullptr) enabled |= 1u << (first + i);
        } else {
            // Stride and offset keep their old values here; the cleared mask bit marks the slot as
            // unused.
            pipe_resource_set_ref(&slot->buffer, nullptr);
            slot->user_buffer = nullptr;
        }
    }
    *enabled_mask = (*enabled_mask & ~range) | enabled;
}

bool util_draw_resolve_indirect(pipe_context *context, const pipe_draw_request *request,
                                pipe_draw_request *resolved) {
    uint32_t bytes = request->indexed ? 20 : 16;
    // The offset is compared with the width before it is subtracted, so the remainder can't wrap.
    // Width 64 and offset 48 leave 16 bytes: enough for a plain draw, too few for an indexed one.
    pipe_resource *args = request->indirect;
    // The offset comes from the application: the five (or four) words must lie in the buffer.
    if (args == nullptr || request->indirect_offset > args->width ||
        args->width - request->indirect_offset < bytes)
        return false;
    pipe_mapping *mapping = nullptr;
    const void *p = util_map_buffer_range(context, args, request->indirect_offset, bytes,
                                          PIPE_MAP_READ, &mapping);
    if (p == nullptr) return false;
    uint32_t words[5] = {};
    // The words are copied out so that the mapping can be released before they are used.
    memcpy(words, p, bytes);
    context->unmap_resource(context, mapping);
    *resolved = *request;
    resolved->count = words[0];
    resolved->instance_count = words[1];
    resolved->start = words[2];
    if (request->indexed) {
        // The fourth word depends on the kind of draw: a signed index bias when indexed, the first
        // instance otherwise.
        resolved->index_bias = static_cast<int32_t>(words[3]);
        resolved->start_instance = words[4];
    } else {
        resolved->index_bias = 0;
        resolved->start_instance = words[3];
    }
    // Marks the result as a direct draw, since its arguments are now filled in.
    resolved->indirect = nullptr;
    return true;
}

void util_draw_indirect(pipe_context *context, const pipe_draw_request *request) {
    pipe_draw_request copy;
    // The diagnostic is for developers only: it goes to the trace channel, not the log.
    if (!util_draw_resolve_indirect(context, request, &copy)) {
        debug_trace("%s: failed to map indirect buffer\n", "util_draw_indirect");
        return;
    }
    context->draw(context, &copy);
}
