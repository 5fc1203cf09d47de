// The largest vertex index that every attribute of a draw can read from its buffer.
#include "pipe/format/u_format.h"
#include "pipe/util/u_draw.h"
#include "util/debug_log.h"

uint32_t util_draw_max_index(const pipe_vertex_buffer_binding *slots,
                             const pipe_vertex_attribute *attributes, uint32_t attribute_count,
                             const pipe_draw_request *request) {
    uint32_t max = 0xFFFFFFFEu;
    for (uint32_t i = 0; i < attribute_count; ++i) {
        const pipe_vertex_attribute &a = attributes[i];
        if (a.vertex_buffer_index >= PIPE_MAX_VERTEX_BUFFERS) return 0;
        const pipe_vertex_buffer_binding &vb = slots[a.vertex_buffer_index];
        if (vb.buffer == nullptr) continue;  // caller memory is not limited
        uint32_t size = vb.buffer->width;
        if (vb.buffer_offset >= size) return 0;
        size -= vb.buffer_offset;
        if (a.src_offset >= size) return 0;
        size -= a.src_offset;
        const util_format_desc *d = util_format_get_desc(a.src_format);
        uint32_t bytes = d != nullptr ? d->block_bits / 8 : 0;
        if (bytes > size) return 0;
        size -= bytes;
        if (vb.stride == 0) continue;
        uint32_t k = size / vb.stride;
        if (a.instance_divisor == 0) {
            if (k < max) max = k;
        } else {
            // Instance i reads element base + i / divisor: the last one read is that of the
            // draw's last instance.
            if (request->instance_count == 0) continue;
            const uint64_t last = uint64_t{request->start_instance} + (request->instance_count - 1) / a.instance_divisor;
            if (last > k) {
                // A developer diagnostic: the trace channel, not the log.
                debug_trace("%s: too many instances for vertex buffer\n", "util_draw_max_index");
                return 0;
            }
        }
    }
    return max + 1;
}
