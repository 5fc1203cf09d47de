// The primitive assembler: without a geometry program, turns a shaded run into separate
// points, lines or triangles, dropping adjacency vertices and stamping primitive ids.
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "pipe/draw/draw_private.h"

// Gathers each primitive of a shaded run as up to three vertex indices, copies those vertices into
// storage the assembler owns, and hands back one unindexed run of the reduced type.
// draw_assemble_prims sizes the storage and walks the input runs, decompose picks the vertices by
// primitive type, and emit checks, stamps and appends them. The id slot has to be set up before a
// run is assembled, since emit writes ids into that slot. The id counter carries on from one run
// to the next until it is reset.
struct draw_prim_assembler {
    draw_module *draw;
    const draw_vertex_info *in_verts;
    draw_vertex_info *out_verts;
    uint8_t needs_ids;
    int32_t id_slot;
    uint32_t next_id;
    uint32_t primitive_count;
    uint32_t length;  // the output's single primitive length
    uint8_t *storage;  // output vertices, grown as needed
    size_t capacity;  // bytes
};

namespace {

void emit(draw_prim_assembler *a, const uint32_t *idx, uint32_t n) {
    const draw_vertex_info *in = a->in_verts;
    draw_vertex_info *out = a->out_verts;
    // All indices are checked before anything is written, so a rejected primitive leaves no
    // partial output and uses up no id.
    for (uint32_t k = 0; k < n; ++k) {
        if (idx[k] >= in->count) return;  // an element past the shaded run: the primitive is dropped
    }
    if (a->needs_ids) {
        if (a->id_slot >= 0)
            for (uint32_t k = 0; k < n; ++k) {
                // The id goes into the input vertex just before the copy below. A vertex shared by
                // two primitives is stamped again for the second, but the first one's copy already
                // holds its own id.
                float *slot = draw_vertex_slot(draw_vertex_at(in->verts, in->stride, idx[k]), uint32_t(a->id_slot));
                // memcpy keeps the integer's bits; an assignment would convert the id to a float.
                for (uint32_t c = 0; c < 4; ++c) memcpy(&slot[c], &a->next_id, 4);
            }
        ++a->next_id;
    }
    for (uint32_t k = 0; k < n; ++k) {
        memcpy(a->storage + size_t{out->count} * out->stride, draw_vertex_at(in->verts, in->stride, idx[k]),
               in->vertex_size);
        ++out->count;
    }
    ++a->primitive_count;
}

// Positions count from 0 within one run, and e maps them to vertex indices. Strip parity therefore
// restarts with each run.
template <typename Elt>
void decompose(draw_prim_assembler *a, uint32_t prim, uint32_t n, uint32_t split, bool first_pv, Elt e) {
    auto out = [&](std::initializer_list<uint32_t> positions) {
        uint32_t idx[3], k = 0;
        for (uint32_t p : positions) idx[k++] = e(p);
        emit(a, idx, k);
    };
    switch (prim) {
    case PIPE_PRIM_POINTS:
        for (uint32_t i = 0; i < n; ++i) out({i});
        break;
    case PIPE_PRIM_LINES:
        for (uint32_t i = 0; i + 1 < n; i += 2) out({i, i + 1});
        break;
    case PIPE_PRIM_LINE_STRIP:
    case PIPE_PRIM_LINE_LOOP:
        // A single vertex would otherwise close a loop onto itself.
        if (n < 2) break;
        for (uint32_t i = 1; i < n; ++i) out({i - 1, i});
        // Only an unsplit loop is closed here: 4 vertices give 0-1, 1-2, 2-3 and 3-0.
        if (prim == PIPE_PRIM_LINE_LOOP && split == 0) out({n - 1, 0});
        break;
    case PIPE_PRIM_TRIANGLES:
        for (uint32_t i = 0; i + 2 < n; i += 3) out({i, i + 1, i + 2});
        break;
    case PIPE_PRIM_TRIANGLE_STRIP:
        for (uint32_t k = 0; k + 2 < n; ++k) {
            // Odd triangles swap two vertices to keep the strip's winding. For k = 1 that is (1,
            // 3, 2) or (2, 1, 3), the same cycle, rotated to put the provoking vertex first or
            // last.
            if (k % 2 == 0) out({k, k + 1, k + 2});
            else if (first_pv) out({k, k + 2, k + 1});
            else out({k + 1, k, k + 2});
        }
        break;
    case PIPE_PRIM_TRIANGLE_FAN:
        for (uint32_t k = 0; k + 2 < n; ++k) {
            // Both orders wind alike; the provoking vertex is k + 1 when first, k + 2 when last.
            if (first_pv) out({k + 1, k + 2, 0});
            else out({0, k + 1, k + 2});
        }
        break;
    case PIPE_PRIM_LINES_ADJACENCY:
        for (uint32_t i = 0; i + 3 < n; i += 4) out({i + 1, i + 2});
        break;
    case PIPE_PRIM_LINE_STRIP_ADJACENCY:
        for (uint32_t i = 3; i < n; ++i) out({i - 2, i - 1});
        break;
    case PIPE_PRIM_TRIANGLES_ADJACENCY:
        for (uint32_t i = 0; i + 5 < n; i += 6) out({i, i + 2, i + 4});
        break;
    case PIPE_PRIM_TRIANGLE_STRIP_ADJACENCY:
        // Even positions are the corners. With 8 vertices, k = 0 gives (0, 2, 4) and k = 1 gives
        // (2, 6, 4) or (4, 2, 6).
        for (uint32_t k = 0; 2 * k + 5 < n; ++k) {
            const uint32_t p = 2 * k, q = 2 * k + 2, r = 2 * k + 4;
            if (k % 2 == 0) out({p, q, r});
            else if (first_pv) out({p, r, q});
            else out({q, p, r});
        }
        break;
    default:
        break;  // quads, quad strips and polygons produce nothing
    }
}

uint32_t vertices_per_prim(uint32_t reduced) {
    return reduced == PIPE_PRIM_POINTS ? 1 : reduced == PIPE_PRIM_LINES ? 2 : 3;
}

}  // namespace

draw_prim_assembler *draw_new_prim_assembler(draw_module *draw) {
    // Zeroed memory means no storage, zero capacity and ids starting at 0.
    auto *a = static_cast<draw_prim_assembler *>(calloc(1, sizeof(draw_prim_assembler)));
    if (a) a->draw = draw;
    return a;
}

void draw_free_prim_assembler(draw_prim_assembler *a) {
    if (!a) return;
    free(a->storage);
    free(a);
}

void draw_reset_primitive_ids(draw_prim_assembler *a) { a->next_id = 0; }

bool draw_primitive_ids_needed(const draw_module *draw) {
    if (!draw->fs || !draw->fs->info.reads_primitive_id) return false;
    if (!draw->gs) return true;
    const zirc_shader_summary &g = draw->gs->info;
    for (uint32_t i = 0; i < g.output_count && i < ZIRC_SCAN_MAX_IO; ++i)
        if (g.output_names[i] == ZIRC_SEMANTIC_PRIMID) return false;
    return true;
}

bool draw_prim_assembler_needed(const draw_module *draw, uint32_t prim) {
    // Relies on the adjacency types having consecutive values.
    if (prim >= PIPE_PRIM_LINES_ADJACENCY && prim <= PIPE_PRIM_TRIANGLE_STRIP_ADJACENCY) return true;
    return draw_primitive_ids_needed(draw);
}

void draw_prim_assembler_id_slot(draw_prim_assembler *a) {
    // -1 makes emit skip the stamping.
    a->id_slot = draw_primitive_ids_needed(a->draw) ? draw_add_extra_output(a->draw, ZIRC_SEMANTIC_PRIMID, 0) : -1;
}

bool draw_assemble_prims(draw_prim_assembler *a, const draw_prim_info *in_prims, const draw_vertex_info *in_verts,
                         draw_prim_info *out_prims, draw_vertex_info *out_verts) {
    draw_module *draw = a->draw;
    const uint32_t reduced = pipe_reduced_prim(in_prims->prim);
    // Held in 64 bits so the size product below cannot wrap before it is checked. A 6-vertex strip
    // makes 4 triangles, hence 12 output vertices.
    const uint64_t max_prims = draw_prims_for_vertices(in_prims->prim, in_prims->count);
    const uint64_t bytes = max_prims * vertices_per_prim(reduced) * in_verts->vertex_size;
    if (bytes > (uint64_t{1} << 31)) return false;
    if (bytes > a->capacity) {
        void *p = malloc(bytes);
        if (!p) return false;  // the run is dropped
        // The old block goes only once the new one exists, so a failed allocation leaves storage
        // and capacity matching. Its contents are not carried over, as each call refills from the
        // start.
        free(a->storage);
        a->storage = static_cast<uint8_t *>(p);
        a->capacity = bytes;
    }
    *out_verts = {reinterpret_cast<draw_vertex *>(a->storage), in_verts->vertex_size, in_verts->stride, 0};
    a->in_verts = in_verts;
    a->out_verts = out_verts;
    a->needs_ids = draw_primitive_ids_needed(draw);
    a->primitive_count = 0;
    // Without a raster description the last vertex provokes.
    const bool first_pv = draw->raster && (draw->raster->flags & PIPE_RASTER_FLATSHADE_FIRST);
    uint32_t start = in_prims->start;
    for (uint32_t p = 0; p < in_prims->primitive_count; ++p) {
        const uint32_t len = in_prims->primitive_lengths[p];
        if (in_prims->linear) {
            decompose(a, in_prims->prim, len, in_prims->flags, first_pv, [&](uint32_t i) { return start + i; });
        } else {
            const uint16_t *elts = in_prims->elements + start;
            decompose(a, in_prims->prim, len, in_prims->flags, first_pv, [&](uint32_t i) { return uint32_t{elts[i]}; });
        }
        // Runs lie back to back, in vertices when linear and in elements otherwise.
        start += len;
    }
    // Kept in the assembler because out_prims stores its address, which must outlive this call.
    a->length = out_verts->count;
    *out_prims = {1, 0, nullptr, out_verts->count, reduced, 0, &a->length, 1};
    return true;
}
