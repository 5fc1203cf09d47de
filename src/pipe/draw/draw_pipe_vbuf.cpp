// The "vbuf" stage: converts each pipeline vertex once into the back end's layout, queues
// 16-bit indices and draws them when the buffer fills, the class changes or on flush.
#include <stdlib.h>
#include <string.h>

#include "pipe/draw/draw_private.h"
#include "pipe/draw/translate.h"
#include "util/aligned_memory.h"

namespace {

// Ends the stage chain by turning points, lines and triangles into indexed draws on a back end.
// The first primitive of a class flushes what is queued, fetches the layout and converter and maps
// a buffer; later ones go through a steady hook that appends vertices and indices. A vertex's id
// is its position in the current buffer, which lets primitives share converted vertices, so ids
// must be cleared whenever the buffer is given up.
struct vbuf_stage {
    draw_prim_stage base;
    vbuf_backend *backend;
    const draw_emit_layout *layout;
    uint32_t vertex_size;
    translate *converter;
    uint8_t *vertices;  // mapped back-end buffer, null when none is mapped
    uint8_t *write;
    uint32_t max_vertices;
    uint32_t vertex_count;
    uint16_t *indices;
    uint32_t max_indices;
    uint32_t index_count;
    float point_size;
    translate_cache *cache;
};

vbuf_stage *as_vbuf(draw_prim_stage *s) { return reinterpret_cast<vbuf_stage *>(s); }

void first_point(draw_prim_stage *s, draw_prim_header *h);
void first_line(draw_prim_stage *s, draw_prim_header *h);
void first_triangle(draw_prim_stage *s, draw_prim_header *h);

// Unmaps the buffer before drawing from it and releases it after. Ids are cleared because they
// point into the buffer being released. Without a mapped buffer this just resets the index count
// and re-arms the first hooks.
void flush_vertices(vbuf_stage *v) {
    if (v->vertices) {
        vbuf_backend *be = v->backend;
        be->unmap_vertices(be, 0, static_cast<uint16_t>(v->vertex_count ? v->vertex_count - 1 : 0));
        if (v->index_count > 0) {
            be->draw_indexed(be, v->indices, v->index_count);
            v->index_count = 0;
        }
        if (v->vertex_count > 0) draw_clear_vertex_ids(v->base.draw);
        be->release_vertices(be);
        v->max_vertices = v->vertex_count = 0;
        v->vertices = v->write = nullptr;
    }
    v->index_count = 0;
    v->base.emit_point = first_point;
    v->base.emit_line = first_line;
    v->base.emit_triangle = first_triangle;
}

void allocate_vertices(vbuf_stage *v) {
    // A zero vertex size gives no room instead of dividing by zero. The cap keeps counts and
    // indices within 16 bits: 32-byte vertices in a 1 MiB buffer give 32768, while 8-byte ones
    // would give 131072 and are cut to 65534.
    uint32_t max = v->vertex_size ? v->backend->max_vertex_buffer_bytes / v->vertex_size : 0;
    if (max >= 65535) max = 65534;
    v->max_vertices = max;
    v->backend->reserve_vertices(v->backend, static_cast<uint16_t>(v->vertex_size), static_cast<uint16_t>(max));
    v->vertices = v->write = static_cast<uint8_t *>(v->backend->map_vertices(v->backend));
    if (!v->vertices) v->max_vertices = 0;
}

void start_class(vbuf_stage *v, uint32_t prim) {
    vbuf_backend *be = v->backend;
    // The class is announced before the layout is requested, so a back end can pick the layout by
    // class.
    be->set_primitive_type(be, prim);
    v->layout = be->emit_layout(be);
    v->vertex_size = v->layout->size * 4;
    translate_desc desc{};
    draw_emit_layout_desc(v->layout, &desc);
    if (!v->converter || !translate_desc_key_equal(v->converter->desc, desc)) {
        v->converter = translate_cache_find(v->cache, &desc);
        // The point size is bound by address and stored only below, so the converter has to read
        // it through the pointer when it runs.
        if (v->converter) v->converter->set_buffer(v->converter, 1, &v->point_size, 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
    }
    const pipe_raster_desc *r = v->base.draw->raster;
    v->point_size = r ? r->point_size : 1.0f;
    allocate_vertices(v);
}

void make_room(vbuf_stage *v, uint32_t n) {
    // Assumes that all n vertices are new, the worst case. With max_indices = 65534 and 65532
    // queued, a triangle needs 65535 and starts a new buffer.
    if (v->vertex_count + n > v->max_vertices || v->index_count + n > v->max_indices) {
        flush_vertices(v);
        allocate_vertices(v);
    }
}

// Appends the vertex's index, converting it first when it is not in this buffer yet.
// Without a mapped buffer (or a converter) nothing is appended.
bool emit_vertex(vbuf_stage *v, draw_vertex *vertex) {
    if (!v->vertices || !v->converter) return false;
    // A vertex that already has an id costs only an index: two triangles sharing an edge take four
    // vertices and six indices.
    if (draw_vertex_id(vertex) == DRAW_VERTEX_ID_UNSET) {
        if (v->vertex_count >= v->max_vertices) return false;
        v->converter->set_buffer(v->converter, 0, draw_vertex_slot(vertex, 0), 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
        v->converter->run_linear(v->converter, 0, 1, 0, 0, v->write);
        v->write += v->vertex_size;
        draw_vertex_set_id(vertex, v->vertex_count++);
    }
    v->indices[v->index_count++] = static_cast<uint16_t>(draw_vertex_id(vertex));
    return true;
}

// The whole primitive or none of it: a half-queued primitive would shift every later one.
void emit_prim(vbuf_stage *v, draw_prim_header *h, uint32_t n) {
    make_room(v, n);
    // Checked again after make_room(), since mapping can fail and max_indices may be smaller than
    // one primitive.
    if (!v->vertices || !v->converter || v->index_count + n > v->max_indices) return;
    const uint32_t mark = v->index_count;
    for (uint32_t i = 0; i < n; ++i) {
        if (!emit_vertex(v, h->v[i])) {
            // Only the indices are taken back. Vertices converted before the failure keep their
            // ids and places in the buffer.
            v->index_count = mark;
            return;
        }
    }
}

using emit_hook = void (*)(draw_prim_stage *, draw_prim_header *);

template <uint32_t N>
void steady(draw_prim_stage *s, draw_prim_header *h) {
    emit_prim(as_vbuf(s), h, N);
}

// The first primitive of a class: the queued ones are drawn, the class starts and the
// steady hook takes over until the next buffer flush.
template <uint32_t Prim, uint32_t N, emit_hook draw_prim_stage::*Slot>
void first(draw_prim_stage *s, draw_prim_header *h) {
    vbuf_stage *v = as_vbuf(s);
    flush_vertices(v);
    start_class(v, Prim);
    // Has to follow flush_vertices(), which resets all three hooks. The other two stay on their
    // first versions, so a change of class forces a flush.
    s->*Slot = steady<N>;
    steady<N>(s, h);
}

void first_point(draw_prim_stage *s, draw_prim_header *h) {
    first<PIPE_PRIM_POINTS, 1, &draw_prim_stage::emit_point>(s, h);
}
void first_line(draw_prim_stage *s, draw_prim_header *h) {
    first<PIPE_PRIM_LINES, 2, &draw_prim_stage::emit_line>(s, h);
}
void first_triangle(draw_prim_stage *s, draw_prim_header *h) {
    first<PIPE_PRIM_TRIANGLES, 3, &draw_prim_stage::emit_triangle>(s, h);
}

void vbuf_flush(draw_prim_stage *s, uint32_t) { flush_vertices(as_vbuf(s)); }
// Earlier stages forward restarts without checking for null, so the end of the chain needs a hook
// that does nothing.
void vbuf_restart(draw_prim_stage *) {}

void vbuf_destroy(draw_prim_stage *s) {
    vbuf_stage *v = as_vbuf(s);
    util_aligned_free(v->indices);
    if (v->backend && v->backend->destroy_backend) v->backend->destroy_backend(v->backend);
    translate_cache_free(v->cache);
    free(v);
}

}  // namespace

// Takes ownership of the back end even on failure: each path that returns null also calls its
// destroy hook if it has one. The zeroed stage has no mapped buffer, so its first flush draws
// nothing.
draw_prim_stage *draw_new_vbuf_stage(draw_module *draw, vbuf_backend *backend) {
    auto *v = static_cast<vbuf_stage *>(calloc(1, sizeof(vbuf_stage)));
    if (!v) {
        if (backend && backend->destroy_backend) backend->destroy_backend(backend);
        return nullptr;
    }
    draw_prim_stage *s = &v->base;
    s->draw = draw;
    s->name = "vbuf";
    s->emit_point = first_point;
    s->emit_line = first_line;
    s->emit_triangle = first_triangle;
    s->flush_stage = vbuf_flush;
    s->restart_line_stipple = vbuf_restart;
    s->destroy_stage = vbuf_destroy;
    v->backend = backend;
    v->max_indices = backend->max_indices < 65534 ? backend->max_indices : 65534;
    // Room for at least one index avoids a zero-byte request.
    v->indices = static_cast<uint16_t *>(util_aligned_alloc(size_t{v->max_indices ? v->max_indices : 1} * 2, 16));
    v->cache = translate_cache_create();
    if (!v->indices || !v->cache) {
        vbuf_destroy(s);
        return nullptr;
    }
    return s;
}
