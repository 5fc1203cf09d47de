// The vbuf back end: vertex storage for the draw module, the emitted and setup layouts, and
// the walk of each batch by primitive type into the primitive setup.
#include "pipe/rastello/rastello_vbuf.h"

#include <string.h>

#include "pipe/draw/draw_context.h"
#include "pipe/rastello/rastello_context.h"
#include "pipe/rastello/rastello_fs_variant.h"
#include "pipe/rastello/rastello_setup.h"
#include "pipe/zirc/zirc_scan.h"
#include "util/aligned_memory.h"
#include "util/unique_buf.h"

namespace {

rastello_vbuf_backend *self(vbuf_backend *b) { return reinterpret_cast<rastello_vbuf_backend *>(b); }

const draw_emit_layout *vbuf_emit_layout(vbuf_backend *b) {
    rastello_vbuf_backend *vb = self(b);
    rastello_update_vertex_layouts(vb->ctx);
    return &vb->layout;
}

bool vbuf_reserve(vbuf_backend *b, uint16_t vertex_size, uint16_t count) {
    rastello_vbuf_backend *vb = self(b);
    const uint32_t bytes = uint32_t(vertex_size) * count;
    if (bytes > vb->allocated) {
        util_aligned_free(vb->vertices);
        vb->vertices = static_cast<uint8_t *>(util_aligned_alloc(bytes, 16));
        vb->allocated = bytes;  // recorded even when the allocation failed
    }
    vb->vertex_size = vertex_size;
    vb->vertex_count = count;
    return vb->vertices != nullptr;
}

void *vbuf_map(vbuf_backend *b) { return self(b)->vertices; }
void vbuf_unmap(vbuf_backend *, uint16_t, uint16_t) {}

void vbuf_set_primitive(vbuf_backend *b, uint32_t prim) {
    rastello_vbuf_backend *vb = self(b);
    rastello_setup_prepare(vb->setup);
    vb->ctx->reduced_prim = pipe_reduced_prim(prim);
    vb->prim = prim;
}

void vbuf_draw_indexed(vbuf_backend *b, const uint16_t *indices, uint32_t count) {
    rastello_vbuf_walk_indexed(self(b), indices, count);
}
void vbuf_draw_sequential(vbuf_backend *b, uint32_t first, uint32_t count) {
    rastello_vbuf_walk_sequential(self(b), first, count);
}
void vbuf_release(vbuf_backend *) {}

void vbuf_destroy(vbuf_backend *b) { rastello_vbuf_destroy(self(b)); }

void vbuf_add_so(vbuf_backend *b, uint32_t written, uint32_t generated) {
    rastello_context *ctx = self(b)->ctx;
    ctx->so_primitives_written += written;
    ctx->so_primitives_generated += generated;
}

void vbuf_add_stats(vbuf_backend *b, const draw_pipeline_statistics *s) {
    rastello_context *ctx = self(b)->ctx;
    ctx->stats[RASTELLO_STAT_IA_VERTICES] += s->ia_vertices;
    ctx->stats[RASTELLO_STAT_IA_PRIMITIVES] += s->ia_primitives;
    ctx->stats[RASTELLO_STAT_VS_INVOCATIONS] += s->vs_invocations;
    ctx->stats[RASTELLO_STAT_GS_INVOCATIONS] += s->gs_invocations;
    ctx->stats[RASTELLO_STAT_GS_PRIMITIVES] += s->gs_primitives;
    ctx->stats[RASTELLO_STAT_C_INVOCATIONS] += s->c_invocations;
}

// The provoking-vertex convention: first (true) or last.
bool first_vertex(const rastello_vbuf_backend *b) {
    return (b->ctx->rasterizer->flags & PIPE_RASTER_FLATSHADE_FIRST) != 0;
}

constexpr uint32_t LOOKAHEAD = 2;

// One walk for both batch kinds: I maps a position of the batch to its vertex.
template <typename I>
void walk(rastello_vbuf_backend *b, uint32_t n, I idx, bool sequential) {
    rastello_setup_context *s = b->setup;
    const bool first = first_vertex(b);
    // Vertex k of the batch: rows of 4-float attributes. The storage and the layout stay as
    // they are while a batch is drawn, so they are read once rather than after every call.
    const uint8_t *const vertices = b->vertices;
    const size_t stride = size_t(b->layout.size) * 4;
    auto V = [&](uint32_t i) { return reinterpret_cast<rastello_vertex>(vertices + size_t(idx(i)) * stride); };
    // Triangles of the kinds whose next triangle is not at hand fetch their own tile rows
    // just before they are drawn; lists fetch the next triangle's while drawing one.
    auto tri = [&](rastello_vertex v0, rastello_vertex v1, rastello_vertex v2) {
        rastello_setup_prefetch_tri(s, v0, v1, v2);
        rastello_setup_tri(s, v0, v1, v2);
    };
    switch (b->prim) {
    case PIPE_PRIM_POINTS:
        for (uint32_t i = 0; i < n; ++i) rastello_setup_point(s, V(i));
        break;
    case PIPE_PRIM_LINES:
        for (uint32_t i = 1; i < n; i += 2) rastello_setup_line(s, V(i - 1), V(i));
        break;
    case PIPE_PRIM_LINE_LOOP:
        for (uint32_t i = 1; i < n; ++i) rastello_setup_line(s, V(i - 1), V(i));
        if (n >= 1) rastello_setup_line(s, V(n - 1), V(0));
        break;
    case PIPE_PRIM_LINE_STRIP:
        for (uint32_t i = 1; i < n; ++i) rastello_setup_line(s, V(i - 1), V(i));
        break;
    case PIPE_PRIM_TRIANGLES:
        for (uint32_t i = 2; i < n && i < 2 + 3 * LOOKAHEAD; i += 3) rastello_setup_prefetch_tri(s, V(i - 2), V(i - 1), V(i));
        for (uint32_t i = 2; i < n; i += 3) {
            if (i + 3 * LOOKAHEAD < n) rastello_setup_prefetch_tri(s, V(i + 3 * LOOKAHEAD - 2), V(i + 3 * LOOKAHEAD - 1), V(i + 3 * LOOKAHEAD));
            rastello_setup_tri(s, V(i - 2), V(i - 1), V(i));
        }
        break;
    case PIPE_PRIM_TRIANGLE_STRIP:
        for (uint32_t i = 2; i < n; ++i) {
            if (!(i & 1)) tri(V(i - 2), V(i - 1), V(i));
            else if (first) tri(V(i - 2), V(i), V(i - 1));
            else tri(V(i - 1), V(i - 2), V(i));
        }
        break;
    case PIPE_PRIM_TRIANGLE_FAN:
        for (uint32_t i = 2; i < n; ++i) {
            if (first) tri(V(i - 1), V(i), V(0));
            else tri(V(0), V(i - 1), V(i));
        }
        break;
    case PIPE_PRIM_QUADS:
        for (uint32_t i = 3; i < n; i += 4) {
            if (first) {
                tri(V(i), V(i - 3), V(i - 2));
                tri(V(i), V(i - 2), V(i - 1));
            } else {
                tri(V(i - 3), V(i - 2), V(i));
                tri(V(i - 2), V(i - 1), V(i));
            }
        }
        break;
    case PIPE_PRIM_QUAD_STRIP:
        for (uint32_t k = 0; k + 3 < n; k += 2) {
            if (first) {
                tri(V(k + 3), V(k), V(k + 1));
                tri(V(k + 3), V(k + 2), V(k));
            } else {
                tri(V(k), V(k + 1), V(k + 3));
                tri(V(k + 2), V(k), V(k + 3));
            }
        }
        break;
    case PIPE_PRIM_POLYGON:
        for (uint32_t i = 2; i < n; ++i) {
            if (first) tri(V(0), V(i - 1), V(i));
            else tri(V(i - 1), V(i), V(0));
        }
        break;
    case PIPE_PRIM_LINES_ADJACENCY:
        if (sequential)
            for (uint32_t k = 0; 4 * k + 3 < n; ++k) rastello_setup_line(s, V(4 * k + 1), V(4 * k + 2));
        break;
    case PIPE_PRIM_LINE_STRIP_ADJACENCY:
        if (sequential)
            for (uint32_t i = 1; i + 2 < n; ++i) rastello_setup_line(s, V(i), V(i + 1));
        break;
    case PIPE_PRIM_TRIANGLES_ADJACENCY:
        if (sequential)
            for (uint32_t k = 0; 6 * k + 5 < n; ++k) tri(V(6 * k), V(6 * k + 2), V(6 * k + 4));
        break;
    case PIPE_PRIM_TRIANGLE_STRIP_ADJACENCY:
        if (sequential)
            for (uint32_t k = 0; 2 * k + 5 < n; ++k) {
                const uint32_t a = 2 * k, bb = 2 * k + 2, c = 2 * k + 4;
                if (!(k & 1)) tri(V(a), V(bb), V(c));
                else if (first) tri(V(a), V(c), V(bb));
                else tri(V(bb), V(a), V(c));
            }
        break;
    default: break;
    }
}

}  // namespace

void rastello_vbuf_walk_sequential(rastello_vbuf_backend *b, uint32_t first, uint32_t count) {
    if (!b->vertices) return;
    walk(b, count, [first](uint32_t i) { return first + i; }, true);
}

void rastello_vbuf_walk_indexed(rastello_vbuf_backend *b, const uint16_t *indices, uint32_t count) {
    if (!b->vertices) return;
    walk(b, count, [indices](uint32_t i) { return uint32_t(indices[i]); }, false);
}

rastello_vbuf_backend *rastello_vbuf_create(rastello_context *ctx) {
    auto *b = static_cast<rastello_vbuf_backend *>(util_zalloc(sizeof(rastello_vbuf_backend)));
    if (!b) return nullptr;
    b->base.max_indices = 1024;
    b->base.max_vertex_buffer_bytes = 4096;
    b->base.emit_layout = vbuf_emit_layout;
    b->base.reserve_vertices = vbuf_reserve;
    b->base.map_vertices = vbuf_map;
    b->base.unmap_vertices = vbuf_unmap;
    b->base.set_primitive_type = vbuf_set_primitive;
    b->base.draw_indexed = vbuf_draw_indexed;
    b->base.draw_sequential = vbuf_draw_sequential;
    b->base.release_vertices = vbuf_release;
    b->base.destroy_backend = vbuf_destroy;
    b->base.add_stream_output_counts = vbuf_add_so;
    b->base.add_pipeline_statistics = vbuf_add_stats;
    b->ctx = ctx;
    b->setup = rastello_setup_create(ctx);
    if (!b->setup) {
        free(b);
        return nullptr;
    }
    ctx->setup = b->setup;
    ctx->setup_layout_stale = 1;
    return b;
}

void rastello_vbuf_destroy(rastello_vbuf_backend *b) {
    if (!b) return;
    if (b->ctx->vbuf_backend == b) {
        b->ctx->vbuf_backend = nullptr;
        b->ctx->setup = nullptr;
    }
    util_aligned_free(b->vertices);
    rastello_setup_destroy(b->setup);
    free(b);
}

// The emitted layout puts the position first and then every output of the last vertex
// stage in order, so that attribute 0 of a vertex is always the window position; the setup
// layout names, per fragment-shader input, the emitted attribute it reads.
void rastello_update_vertex_layouts(rastello_context *ctx) {
    if (!ctx->setup_layout_stale || !ctx->vbuf_backend) return;
    draw_module *draw = ctx->base.draw_module;
    draw_emit_layout &emit = ctx->vbuf_backend->layout;
    emit = draw_emit_layout{};
    const uint32_t outputs = draw_total_outputs(draw);
    const uint32_t pos = draw_position_output(draw);
    int32_t attrib_of_slot[DRAW_MAX_SHADER_OUTPUTS + DRAW_MAX_EXTRA_OUTPUTS];
    for (int32_t &a : attrib_of_slot) a = 0;
    emit.attrib[emit.count++] = draw_emit_attrib(RASTELLO_INTERP_PERSPECTIVE, EMIT_4F, pos < outputs ? pos : 0);
    for (uint32_t slot = 0; slot < outputs && emit.count < DRAW_EMIT_MAX_ATTRIBS; ++slot) {
        if (slot == pos) continue;
        attrib_of_slot[slot] = int32_t(emit.count);
        emit.attrib[emit.count++] = draw_emit_attrib(RASTELLO_INTERP_PERSPECTIVE, EMIT_4F, slot);
    }
    draw_emit_layout_size(&emit);

    rastello_vertex_info &vi = ctx->setup_layout;
    vi = rastello_vertex_info{};
    vi.psize_slot = vi.layer_slot = -1;
    const zirc_shader_summary *fs = ctx->fs_variant ? &ctx->fs_variant->summary : nullptr;
    const bool flat = ctx->rasterizer->flags & PIPE_RASTER_FLATSHADE;
    auto attrib_for = [&](int32_t slot) -> uint8_t {
        if (slot < 0 || uint32_t(slot) >= outputs || uint32_t(slot) == pos) return 0;
        return uint8_t(attrib_of_slot[slot]);
    };
    if (fs) {
        vi.count = fs->input_count < RASTELLO_SETUP_MAX_INPUTS ? fs->input_count : RASTELLO_SETUP_MAX_INPUTS;
        for (uint32_t i = 0; i < vi.count; ++i) {
            const uint32_t name = fs->input_names[i], index = fs->input_name_indices[i];
            uint8_t mode;
            switch (fs->input_interp[i]) {
            case ZIRC_INTERPOLATE_CONSTANT: mode = RASTELLO_INTERP_CONSTANT; break;
            case ZIRC_INTERPOLATE_LINEAR: mode = RASTELLO_INTERP_LINEAR; break;
            case ZIRC_INTERPOLATE_COLOR: mode = RASTELLO_INTERP_LINEAR; break;
            default: mode = RASTELLO_INTERP_PERSPECTIVE; break;
            }
            if (name == ZIRC_SEMANTIC_POSITION) mode = RASTELLO_INTERP_POS;
            else if (name == ZIRC_SEMANTIC_COLOR && fs->input_interp[i] == ZIRC_INTERPOLATE_COLOR)
                mode = flat ? RASTELLO_INTERP_CONSTANT : RASTELLO_INTERP_PERSPECTIVE;
            int32_t slot = draw_find_output_slot(draw, name, index);
            if (slot < 0 && name == ZIRC_SEMANTIC_COLOR) slot = draw_find_output_slot(draw, ZIRC_SEMANTIC_BCOLOR, index);
            vi.interp[i] = mode;
            vi.src[i] = attrib_for(slot);
        }
    }
    const zirc_shader_summary *vs = draw_output_summary(draw);
    // The program's point size counts only when the raster state says so (GL_PROGRAM_POINT_SIZE);
    // otherwise the raster state's size does, whatever the program writes.
    if (vs && vs->writes_point_size && (ctx->rasterizer->flags & PIPE_RASTER_POINT_SIZE_PER_VERTEX)) {
        const int32_t slot = draw_find_output_slot(draw, ZIRC_SEMANTIC_PSIZE, 0);
        if (slot >= 0) vi.psize_slot = attrib_for(slot);
    }
    if (vs && vs->writes_layer) {
        const int32_t slot = draw_find_output_slot(draw, ZIRC_SEMANTIC_LAYER, 0);
        if (slot >= 0) vi.layer_slot = attrib_for(slot);
    }
    if (ctx->setup) ctx->setup->tri_inputs_stale = true;
    ctx->setup_layout_stale = 0;
}
