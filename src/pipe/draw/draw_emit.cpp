// The emit step: post-transform vertices written in the back end's layout by one
// translate run per segment, then drawn indexed or sequentially.
#include <stdlib.h>
#include <string.h>

#include "pipe/draw/draw_private.h"
#include "pipe/draw/translate.h"

// The plain float and the point size share one output format; they differ only in where
// draw_emit_layout_desc reads them from. Any other value gives PIPE_FORMAT_NONE.
pipe_format draw_emit_pipe_format(uint32_t emit) {
    switch (emit) {
    case EMIT_1F:
    case EMIT_1F_PSIZE: return PIPE_FORMAT_R32_FLOAT;
    case EMIT_2F: return PIPE_FORMAT_R32G32_FLOAT;
    case EMIT_3F: return PIPE_FORMAT_R32G32B32_FLOAT;
    case EMIT_4F: return PIPE_FORMAT_R32G32B32A32_FLOAT;
    case EMIT_4UB: return PIPE_FORMAT_R8G8B8A8_UNORM;
    case EMIT_4UB_BGRA: return PIPE_FORMAT_B8G8R8A8_UNORM;
    default: return PIPE_FORMAT_NONE;
    }
}

// Packs the attributes in layout order, each at the byte sum of those before it: a 4F, a 4UB and a
// 2F land at 0, 16 and 20. The caller must pass a zeroed description, because each branch sets
// only the input fields that differ from zero.
void draw_emit_layout_desc(const draw_emit_layout *layout, translate_desc *desc) {
    // The layout counts its size in 32-bit words, the description in bytes.
    desc->output_stride = layout->size * 4;
    const uint32_t count = layout->count < DRAW_EMIT_MAX_ATTRIBS ? layout->count : DRAW_EMIT_MAX_ATTRIBS;
    desc->nr_elements = count;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t format = draw_emit_attrib_format(layout->attrib[i]);
        translate_element &e = desc->element[i];
        e.kind = TRANSLATE_ELEMENT_ATTRIBUTE;
        if (format == EMIT_1F_PSIZE) {
            e.input_format = PIPE_FORMAT_R32_FLOAT;  // the point size, buffer 1
            e.input_buffer = 1;
        } else {
            e.input_format = PIPE_FORMAT_R32G32B32A32_FLOAT;
            // Every vertex output is four floats, so slot 3 starts at byte 48. The offset counts
            // from the first slot because emit_vertices binds buffer 0 past the vertex header.
            e.input_offset = draw_emit_attrib_src(layout->attrib[i]) * 16;
        }
        e.output_format = draw_emit_pipe_format(format);
        e.output_offset = offset;
        offset += draw_emit_format_bytes(format);
    }
}

// calloc leaves the layout and the current translate null, so draw_emit_prepare has to come before
// the first run.
draw_emit *draw_new_emit(draw_module *draw) {
    auto *emit = static_cast<draw_emit *>(calloc(1, sizeof(draw_emit)));
    if (!emit) return nullptr;
    emit->draw = draw;
    emit->cache = translate_cache_create();
    if (!emit->cache) {
        free(emit);
        return nullptr;
    }
    return emit;
}

void draw_free_emit(draw_emit *emit) {
    if (!emit) return;
    translate_cache_free(emit->cache);
    free(emit);
}

// Flushes first, so that queued work is drawn before the type and layout change. The limit is in
// whole vertices: a layout of 8 words takes 32 bytes, so a 65,536-byte buffer holds 2,048.
void draw_emit_prepare(draw_emit *emit, uint32_t prim, uint32_t *max_vertices) {
    draw_module *draw = emit->draw;
    vbuf_backend *be = draw->backend;
    draw_flush_backend(draw);
    emit->prim = prim;
    be->set_primitive_type(be, prim);
    emit->layout = be->emit_layout(be);
    const draw_emit_layout *layout = emit->layout;
    translate_desc desc{};
    draw_emit_layout_desc(layout, &desc);
    // An equal key keeps the current translate and spares the cache lookup. If the lookup gives
    // null, emit_vertices draws nothing.
    if (!emit->current || !translate_desc_key_equal(emit->current->desc, desc))
        emit->current = translate_cache_find(emit->cache, &desc);
    *max_vertices = layout->size ? be->max_vertex_buffer_bytes / (layout->size * 4) : 0;
}

namespace {

// Converts the run into a mapped back-end buffer; false when nothing can be drawn.
bool emit_vertices(draw_emit *emit, const draw_vertex_info *verts, const draw_prim_info *prims, uint32_t max_index) {
    draw_module *draw = emit->draw;
    vbuf_backend *be = draw->backend;
    const uint32_t n = verts->count;
    translate *t = emit->current;
    const uint32_t size = emit->layout->size * 4;
    // Size and count reach the back end as 16-bit numbers, and larger ones would be cut by the
    // casts. The zero test also keeps n - 1 below from wrapping.
    if (!t || n == 0 || n > 0xFFFFu || size > 0xFFFFu) return false;
    be->set_primitive_type(be, prims->prim);
    // A refused reservation stops the run in both forms: a back end that can refuse is
    // not then asked for storage.
    if (!be->reserve_vertices(be, static_cast<uint16_t>(size), static_cast<uint16_t>(n))) return false;
    void *storage = be->map_vertices(be);
    if (!storage) return false;
    const float point_size = draw->raster ? draw->raster->point_size : 1.0f;
    t->set_buffer(t, 0, reinterpret_cast<uint8_t *>(verts->verts) + DRAW_VERTEX_HEADER_SIZE, verts->stride, max_index, max_index);
    // Stride 0 makes every vertex read the same float. It is a local, so the translate must run
    // before this function returns.
    t->set_buffer(t, 1, &point_size, 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
    t->run_linear(t, 0, n, draw->start_instance, draw->instance_id, storage);
    // The range names the first and last vertex written, both included.
    be->unmap_vertices(be, 0, static_cast<uint16_t>(n - 1));
    return true;
}

}  // namespace

// Draws a list longer than the back end's index limit in pieces, each repeating the last overlap
// indices of the one before so that strips continue unbroken.
void draw_backend_draw_elements(vbuf_backend *be, uint32_t prim, const uint16_t *elts, uint32_t n) {
    uint32_t advance = 0, overlap = 0;  // a piece's whole primitives advance by a multiple of advance
    switch (prim) {
    case PIPE_PRIM_POINTS: advance = 1; break;
    case PIPE_PRIM_LINES: advance = 2; break;
    case PIPE_PRIM_TRIANGLES: advance = 3; break;
    case PIPE_PRIM_QUADS: advance = 4; break;
    case PIPE_PRIM_LINE_STRIP: advance = overlap = 1; break;
    // An even advance keeps each triangle's winding and each quad's vertex order.
    case PIPE_PRIM_TRIANGLE_STRIP:
    case PIPE_PRIM_QUAD_STRIP: advance = overlap = 2; break;
    default: break;
    }
    const uint32_t limit = be->max_indices;
    // A list goes out whole if it fits, if its type has no advance above, or if the limit can't
    // hold even one primitive.
    if (n <= limit || advance == 0 || limit < overlap + advance) {
        be->draw_indexed(be, elts, n);
        return;
    }
    // For a triangle strip and a limit of 11, the piece is 2 + 9 / 2 * 2 = 10 indices and the step
    // 8. Twenty indices then go out as 10, 10 and 4, giving 8 + 8 + 2 = 18 triangles, as many as
    // the uncut strip.
    const uint32_t piece = overlap + (limit - overlap) / advance * advance;
    // The loop ends once only repeated indices would remain, since they form no new primitive.
    for (uint32_t o = 0; o + overlap < n; o += piece - overlap) {
        const uint32_t len = n - o < piece ? n - o : piece;
        be->draw_indexed(be, elts + o, len);
    }
}

// The primitives' indices lie one after another in elements, so lengths of 3 and 6 start at 0 and
// 3. The vertex buffer is released only after the last of them is drawn.
void draw_emit_run(draw_emit *emit, const draw_vertex_info *verts, const draw_prim_info *prims) {
    draw_flush_backend(emit->draw);
    if (!emit_vertices(emit, verts, prims, 0xFFFFFFFFu)) return;
    vbuf_backend *be = emit->draw->backend;
    uint32_t start = 0;
    for (uint32_t i = 0; i < prims->primitive_count; ++i) {
        draw_backend_draw_elements(be, prims->prim, prims->elements + start, prims->primitive_lengths[i]);
        start += prims->primitive_lengths[i];
    }
    be->release_vertices(be);
}

void draw_emit_run_linear(draw_emit *emit, const draw_vertex_info *verts, const draw_prim_info *prims) {
    draw_flush_backend(emit->draw);
    // With no vertices count - 1 wraps, but emit_vertices returns on the zero count before using
    // it.
    if (!emit_vertices(emit, verts, prims, verts->count - 1)) return;
    vbuf_backend *be = emit->draw->backend;
    uint32_t start = 0;
    for (uint32_t i = 0; i < prims->primitive_count; ++i) {
        be->draw_sequential(be, start, prims->primitive_lengths[i]);
        start += prims->primitive_lengths[i];
    }
    be->release_vertices(be);
}
