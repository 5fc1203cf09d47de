// Stream output on the draw side: selected output components of every primitive written
// into the bound targets before clipping, and the written/generated primitive counts.
#include <string.h>

#include "pipe/draw/draw_private.h"

namespace {

// Calls out(indices, n) for every point, line or triangle of a run of l vertices.
template <typename Out>
void decompose(uint32_t prim, uint32_t l, uint32_t split, bool first_pv, Out out) {
    // The index array lives only for the duration of the call, so out must use the indices at once
    // and not keep the pointer.
    auto o1 = [&](uint32_t a) { const uint32_t v[1] = {a}; out(v, 1); };
    auto o2 = [&](uint32_t a, uint32_t b) { const uint32_t v[2] = {a, b}; out(v, 2); };
    auto o3 = [&](uint32_t a, uint32_t b, uint32_t c) { const uint32_t v[3] = {a, b, c}; out(v, 3); };
    switch (prim) {
    case PIPE_PRIM_POINTS:
        for (uint32_t i = 0; i < l; ++i) o1(i);
        break;
    case PIPE_PRIM_LINES:
        // Adding to i instead of subtracting from l keeps an empty run from wrapping, and leftover
        // vertices are dropped: five vertices give (0,1) and (2,3).
        for (uint32_t i = 0; i + 1 < l; i += 2) o2(i, i + 1);
        break;
    case PIPE_PRIM_LINE_STRIP:
    case PIPE_PRIM_LINE_LOOP:
        // Without this the closing edge below would join a lone vertex to itself, or wrap l - 1
        // when the run is empty.
        if (l < 2) break;
        for (uint32_t i = 1; i < l; ++i) o2(i - 1, i);
        // A split loop gets no closing edge here: the front end appends the loop's first vertex to
        // the last piece, so the ordinary edges already close it.
        if (prim == PIPE_PRIM_LINE_LOOP && split == 0) o2(l - 1, 0);
        break;
    case PIPE_PRIM_TRIANGLES:
        for (uint32_t i = 0; i + 2 < l; i += 3) o3(i, i + 1, i + 2);
        break;
    case PIPE_PRIM_TRIANGLE_STRIP:
        // Odd triangles swap two vertices to keep the winding, while the provoking vertex stays
        // first or last: i = 3 gives (1,3,2) or (2,1,3). Parity counts from the start of the run,
        // so a strip must be split after an even number of triangles, as segment_length arranges.
        for (uint32_t i = 2; i < l; ++i) {
            if (i % 2 == 0) o3(i - 2, i - 1, i);
            else if (first_pv) o3(i - 2, i, i - 1);
            else o3(i - 1, i - 2, i);
        }
        break;
    case PIPE_PRIM_TRIANGLE_FAN:
        for (uint32_t i = 2; i < l; ++i) {
            if (first_pv) o3(i - 1, i, 0);
            else o3(0, i - 1, i);
        }
        break;
    case PIPE_PRIM_QUADS:
        // The diagonal depends on the convention, so that both triangles share the provoking
        // vertex: vertex 0 leads in (0,1,2) and (0,2,3), vertex 3 ends (0,1,3) and (1,2,3).
        for (uint32_t i = 0; i + 3 < l; i += 4) {
            if (first_pv) {
                o3(i, i + 1, i + 2);
                o3(i, i + 2, i + 3);
            } else {
                o3(i, i + 1, i + 3);
                o3(i + 1, i + 2, i + 3);
            }
        }
        break;
    case PIPE_PRIM_QUAD_STRIP:
        for (uint32_t i = 3; i < l; i += 2) {
            if (first_pv) o3(i - 3, i, i - 1);
            else o3(i - 1, i - 3, i);
            o3(i - 3, i - 2, i);
        }
        break;
    case PIPE_PRIM_POLYGON:
        // Vertex 0 is the provoking vertex under both conventions, so it is rotated to the front
        // or to the back.
        for (uint32_t i = 2; i < l; ++i) {
            if (first_pv) o3(0, i - 1, i);
            else o3(i - 1, i, 0);
        }
        break;
    default:
        break;  // adjacency types were turned into plain primitives before this point
    }
}

// State of one draw_so_run call. The two counters are in primitives; the write position is each
// target's own bytes_written, so later runs append.
struct so_writer {
    draw_module *draw;
    const pipe_stream_output_info *info;
    uint32_t written, generated;

    pipe_stream_output_target *target(uint32_t b) const {
        if (b >= draw->so_target_count) return nullptr;
        pipe_stream_output_target *t = draw->so_targets[b];
        return t && t->storage ? t : nullptr;
    }

    // Whether every entry of every vertex fits in its target.
    bool fits(uint32_t n) const {
        // A trial run of write that changes no target. With 32 bytes written, a stride of 4 and
        // one four-component entry at offset 0, a triangle ends at 48, 64 and 80, so a size of 79
        // rejects the whole primitive.
        uint64_t total[PIPE_MAX_SO_BUFFERS];
        for (uint32_t b = 0; b < PIPE_MAX_SO_BUFFERS; ++b) total[b] = target(b) ? target(b)->bytes_written : 0;
        const uint32_t entries = info->num_outputs < PIPE_MAX_SO_OUTPUTS ? info->num_outputs : PIPE_MAX_SO_OUTPUTS;
        for (uint32_t k = 0; k < n; ++k) {
            for (uint32_t e = 0; e < entries; ++e) {
                const pipe_stream_output_entry entry = info->output[e];
                const pipe_stream_output_target *t = target(pipe_so_output_buffer(entry));
                if (!t) return false;
                const uint64_t end = total[pipe_so_output_buffer(entry)] + 4ull * pipe_so_dst_offset(entry) +
                                     4ull * pipe_so_num_components(entry);
                if (t->buffer_size < end) return false;
            }
            for (uint32_t b = 0; b < PIPE_MAX_SO_BUFFERS; ++b) total[b] += 4ull * info->stride[b];
        }
        return true;
    }

    // Call only after fits has accepted the same primitive: the targets are used here without a
    // null check.
    void write(const draw_vertex *const *v, uint32_t n) {
        const uint32_t entries = info->num_outputs < PIPE_MAX_SO_OUTPUTS ? info->num_outputs : PIPE_MAX_SO_OUTPUTS;
        for (uint32_t k = 0; k < n; ++k) {
            bool used[PIPE_MAX_SO_BUFFERS] = {};
            for (uint32_t e = 0; e < entries; ++e) {
                const pipe_stream_output_entry entry = info->output[e];
                const uint32_t b = pipe_so_output_buffer(entry);
                pipe_stream_output_target *t = target(b);
                const uint32_t first = pipe_so_start_component(entry);
                uint32_t count = pipe_so_num_components(entry);
                if (first + count > 4) count = 4 - first;  // never past the slot's four floats
                uint8_t *dst = static_cast<uint8_t *>(t->storage) + t->buffer_offset + t->bytes_written +
                               4 * size_t{pipe_so_dst_offset(entry)};
                memcpy(dst, draw_vertex_slot(v[k], pipe_so_register_index(entry)) + first, 4 * size_t{count});
                used[b] = true;
            }
            // Positions advance once per vertex, after all its entries, because entries sharing a
            // buffer are placed from the same base. Strides and offsets count four-byte units: a
            // stride of 5 moves 20 bytes.
            for (uint32_t b = 0; b < PIPE_MAX_SO_BUFFERS; ++b)
                if (used[b]) target(b)->bytes_written += 4 * info->stride[b];
        }
    }
};

}  // namespace

// A geometry program's description takes precedence even when it has no outputs; there is no
// fallback to the vertex program.
const pipe_stream_output_info *draw_so_info(const draw_module *draw) {
    const pipe_stream_output_info *info = draw->gs   ? &draw->gs->stream_output
                                          : draw->vs ? &draw->vs->stream_output
                                                     : nullptr;
    if (!info || info->num_outputs == 0) return nullptr;
    for (uint32_t i = 0; i < draw->so_target_count && i < PIPE_MAX_SO_BUFFERS; ++i)
        if (draw->so_targets[i]) return info;
    return nullptr;
}

bool draw_so_prepare(draw_module *draw) {
    if (!draw_so_info(draw)) return false;
    draw_flush_backend(draw);
    return true;
}

// Does nothing while stream output is active, since draw_so_run then reports its own totals and
// the primitives would be counted twice.
void draw_so_count_generated(draw_module *draw, const draw_prim_info *prims) {
    if (draw_so_info(draw) || !draw->backend || !draw->backend->add_stream_output_counts) return;
    uint32_t generated = 0;
    // Vertex order does not affect the count, so the convention passed is arbitrary. Quads count
    // as triangles: eight vertices add four.
    for (uint32_t p = 0; p < prims->primitive_count; ++p)
        decompose(prims->prim, prims->primitive_lengths[p], prims->flags, false,
                  [&](const uint32_t *, uint32_t) { ++generated; });
    if (generated) draw->backend->add_stream_output_counts(draw->backend, 0, generated);
}

void draw_so_run(draw_module *draw, const draw_vertex_info *verts, const draw_prim_info *prims) {
    const pipe_stream_output_info *info = draw_so_info(draw);
    if (!info) return draw_so_count_generated(draw, prims);
    if (verts->count == 0) return;
    so_writer w{draw, info, 0, 0};
    draw_flush_backend(draw);
    const pipe_raster_desc *r = draw->raster;
    const bool first_pv = r && (r->flags & PIPE_RASTER_FLATSHADE_FIRST);
    // Cannot wrap, because an empty vertex list has already returned.
    const uint32_t max_index = verts->count - 1;
    uint32_t offset = prims->start;
    for (uint32_t p = 0; p < prims->primitive_count; ++p) {
        const uint32_t l = prims->primitive_lengths[p];
        decompose(prims->prim, l, prims->flags, first_pv, [&](const uint32_t *idx, uint32_t n) {
            const draw_vertex *v[3];
            for (uint32_t k = 0; k < n; ++k) {
                uint32_t i = prims->linear ? offset + idx[k] : prims->elements[offset + idx[k]];
                // An element past the shaded vertices reads the last one instead of memory beyond
                // the array.
                if (i > max_index) i = max_index;
                v[k] = draw_vertex_at(verts->verts, verts->stride, i);
            }
            // Counted before the space check, so with room for two of five triangles the run
            // reports five generated and two written.
            ++w.generated;
            if (!w.fits(n)) return;
            w.write(v, n);
            ++w.written;
        });
        // Run lengths add up whether or not anything was written: after a run of 3, index 0 of the
        // next is position 3 from the start.
        offset += l;
    }
    if (draw->backend && draw->backend->add_stream_output_counts)
        draw->backend->add_stream_output_counts(draw->backend, w.written, w.generated);
}
