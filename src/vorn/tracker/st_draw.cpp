// The draw callback: validation, the index buffer and one pipe draw per primitive record.
#include "vorn/tracker/st_draw.h"

#include <string.h>

#include "pipe/draw/draw_context.h"
#include "pipe/p_context.h"
#include "pipe/p_refcount.h"
#include "pipe/util/u_uploader.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/tracker/st_atom.h"
#include "vorn/tracker/st_cb_bufferobjects.h"
#include "vorn/tracker/st_context.h"
#include "vorn/vbo/array_state.h"

namespace {

struct prim_count_rule {
    uint32_t minimum, multiple;
};
constexpr prim_count_rule kPrimCounts[15] = {
    {1, 1}, {2, 2}, {2, 1}, {2, 1}, {3, 3}, {3, 1}, {3, 1}, {4, 4},
    {4, 2}, {3, 1}, {4, 4}, {4, 1}, {6, 6}, {6, 2}, {0, 0},
};
constexpr uint32_t kPatches = 14;

// Holds a record's [start, start + count) to [0, limit): a draw past the end of the buffers its
// vertices or indices come from reads nothing there, and walking billions of such elements
// only takes time. False when nothing of the record is left.
bool clamp_to_limit(uint32_t start, uint32_t limit, uint32_t *count) {
    if (start >= limit) return false;
    if (*count > limit - start) *count = limit - start;
    return *count != 0;
}

// The indices of the element buffer from the record's offset on; UINT32_MAX for client memory.
uint32_t indices_held(const vbo_index_info *ib, uint32_t index_size) {
    if (!vorn_is_named_buffer(ib->buffer) || index_size == 0) return UINT32_MAX;
    const uint64_t size = ib->buffer->size > 0 ? static_cast<uint64_t>(ib->buffer->size) : 0;
    const uint64_t offset = reinterpret_cast<uintptr_t>(ib->pointer);
    if (offset >= size) return 0;
    const uint64_t n = (size - offset) / index_size;
    return n < UINT32_MAX ? static_cast<uint32_t>(n) : UINT32_MAX - 1;
}

}  // namespace

uint32_t st_index_size(GLenum type) {
    switch (type) {
    case GL_UNSIGNED_BYTE: return 1;
    case GL_UNSIGNED_SHORT: return 2;
    case GL_UNSIGNED_INT: return 4;
    default: return 0;
    }
}

pipe_resource *st_buffer_resource(gl_buffer *obj) {
    return vorn_is_named_buffer(obj) ? st_tracker_buffer_of(obj)->buffer : nullptr;
}

void st_draw_setup(st_tracker_context *st) {
    st->draw = draw_new_module(st->pipe);
    if (st->draw == nullptr) return;
    draw_set_wide_line_threshold(st->draw, 1000.0f);
    draw_set_wide_point_threshold(st->draw, 1000.0f);
    draw_set_line_stipple_enabled(st->draw, false);
    draw_set_point_sprites_enabled(st->draw, false);
}

void st_draw_release(st_tracker_context *st) {
    draw_free_module(st->draw);
    st->draw = nullptr;
}

bool st_trim_prim_count(uint32_t mode, uint32_t *count) {
    if (mode >= 15 || *count < kPrimCounts[mode].minimum) {
        *count = 0;
        return false;
    }
    const uint32_t m = kPrimCounts[mode].multiple;
    if (m > 1) *count -= *count % m;
    return true;
}

bool st_index_setup(st_tracker_context *st, const vbo_index_info *ib, pipe_index_binding *out) {
    *out = pipe_index_binding{};
    out->index_size = st_index_size(ib->type);
    if (vorn_is_named_buffer(ib->buffer)) {
        // Indices in a buffer object: its resource at the record's byte offset.
        pipe_resource *resource = st_buffer_resource(ib->buffer);
        const uintptr_t offset = reinterpret_cast<uintptr_t>(ib->pointer);
        if (resource == nullptr || offset > UINT32_MAX) return false;
        pipe_resource_set_ref(&out->buffer, resource);
        out->offset = static_cast<uint32_t>(offset);
    } else if (st->index_uploader != nullptr) {
        const uint64_t bytes = uint64_t{ib->count} * out->index_size;
        if (bytes > UINT32_MAX) return false;
        void *memory = nullptr;
        if (util_uploader_alloc(st->index_uploader, 0, static_cast<uint32_t>(bytes), &out->offset, &out->buffer,
                                &memory) != 0)
            return false;
        memcpy(memory, ib->pointer, static_cast<size_t>(bytes));
        util_uploader_unmap(st->index_uploader);
    } else {
        out->user_buffer = ib->pointer;
    }
    // The vertex fallback of the binder takes the index buffer once it is in use here.
    st->pipe->bind_index_buffer(st->pipe, out);
    return true;
}

void st_draw_prims(gl_context_record *ctx, const vbo_draw_prim *prims, uint32_t count, const vbo_index_info *ib,
                   uint8_t index_bounds_valid, uint32_t min_index, uint32_t max_index, gl_xfb_object *xfb,
                   uint32_t stream, gl_buffer *indirect) {
    st_tracker_context *st = ctx->st_context;
    if (st->dirty != 0 || ctx->driver_dirty_bits != 0 || ctx->new_state != 0) st_sync_pipe_state(st);
    if (st->vertex_setup_failed) return;
    const gl_array_state &arrays = ctx->array;

    pipe_draw_request req{};
    req.instance_count = 1;
    req.max_index = 0xFFFFFFFFu;
    pipe_index_binding binding{};
    uint32_t element_limit = st->vertex_limit;  // of the vertices, or of the indices when indexed
    if (ib != nullptr) {
        // Bounds of client-memory arrays are scanned by the vertex-array code before it calls.
        (void)index_bounds_valid;
        // Indices wholly outside their buffer (an offset past its end) draw nothing: no
        // memory is lacking, so this is no GL_OUT_OF_MEMORY.
        element_limit = indices_held(ib, st_index_size(ib->type));
        if (element_limit == 0) return;
        if (!st_index_setup(st, ib, &binding)) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glBegin/DrawElements/DrawArray");
            return;
        }
        req.indexed = 1;
        if (min_index != 0xFFFFFFFFu && max_index != 0xFFFFFFFFu) {
            req.min_index = min_index;
            req.max_index = max_index;
        }
        req.primitive_restart = arrays.restart_in_effect;
        req.restart_index = _vorn_restart_index_for_type(ctx, ib->type);
    } else if (xfb != nullptr) {
        // Drawing from a transform-feedback object's counts comes with its stream-output
        // targets; without a target for the stream nothing is drawn.
        (void)stream;
        return;
    }
    if (indirect != nullptr) {
        req.indirect = st_buffer_resource(indirect);
        if (req.indirect == nullptr) {
            pipe_resource_set_ref(&binding.buffer, nullptr);
            return;
        }
        req.primitive_restart = arrays.restart_in_effect;
        req.restart_index = arrays.restart_index;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const vbo_draw_prim &p = prims[i];
        const uint32_t mode = p.flags & 0xffu;
        req.mode = static_cast<pipe_prim>(mode);
        req.start = p.start;
        req.count = p.count;
        if (req.indirect == nullptr && req.count_from_stream_output == nullptr &&
            !clamp_to_limit(p.start, element_limit, &req.count))
            continue;
        req.index_bias = p.base_vertex;
        req.instance_count = p.num_instances;
        req.start_instance = p.base_instance;
        // A primitive cut by a full immediate-mode store goes on in the next draw.
        req.wrap = ((p.flags & VBO_PRIM_END) ? 0 : PIPE_DRAW_WRAP_NEXT) |
                   ((p.flags & VBO_PRIM_BEGIN) ? 0 : PIPE_DRAW_WRAP_PREVIOUS);
        // The pipe's indirect offset is 32 bits wide: a record beyond it is not drawn.
        if (p.indirect_offset > UINT32_MAX) continue;
        req.indirect_offset = static_cast<uint32_t>(p.indirect_offset);
        if (!req.indexed) {
            req.min_index = p.start;
            req.max_index = req.count > 0 ? p.start + req.count - 1 : p.start;
        }
        if (req.count_from_stream_output == nullptr && req.indirect == nullptr && !req.primitive_restart &&
            mode != kPatches && !st_trim_prim_count(mode, &req.count))
            continue;
        if (req.count == 0 && req.indirect == nullptr) continue;
        st->pipe->draw(st->pipe, &req);
    }
    // Uploaded indices: drop the upload's reference held by the binding.
    pipe_resource_set_ref(&binding.buffer, nullptr);
}
