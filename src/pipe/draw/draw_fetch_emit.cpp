// The two bypass middle ends: fetch-emit converts application vertices straight into the
// back end's layout; the fused path fetches, shades and emits through a variant.
#include <stdlib.h>
#include <string.h>

#include "pipe/draw/draw_private.h"
#include "pipe/draw/translate.h"

namespace {

// State of the path that runs no vertex program. The base must stay the first member, because the
// callbacks cast the draw_middle_end pointer they get back to this type.
struct fetch_emit_middle_end {
    draw_middle_end base;
    // Null until a prepare finds a translate; while it is null, fe_map returns null and the runs
    // draw nothing.
    translate *current;
    const draw_emit_layout *layout;
    // A member and not a local, because the translate is given its address in one prepare and
    // reads it in later runs.
    float point_size;
    translate_cache *cache;
    uint32_t prim;
};

uint32_t layout_bytes(const draw_emit_layout *layout) { return layout->size * 4; }

// Reserve and map a buffer of count vertices of the layout after a back-end flush; null
// when the back end gives none.
void *map_vertices(draw_module *draw, const draw_emit_layout *layout, uint32_t count) {
    vbuf_backend *be = draw->backend;
    // Queued work is flushed before new vertex storage is asked for.
    draw_flush_backend(draw);
    // The back end takes the count as 16 bits, and the callers unmap up to count - 1, which would
    // wrap for an empty run.
    if (count == 0 || count > 0xFFFFu) return nullptr;
    if (!be->reserve_vertices(be, static_cast<uint16_t>(layout_bytes(layout)), static_cast<uint16_t>(count)))
        return nullptr;
    return be->map_vertices(be);
}

// Describes the conversion from the application's vertex elements to the back end's layout and
// picks a translate for it. The vertex limit stays 0 on the early returns, when there is no back
// end or no translate.
void fe_prepare(draw_middle_end *me, uint32_t prim, uint32_t, uint32_t *max_vertices) {
    auto *fe = reinterpret_cast<fetch_emit_middle_end *>(me);
    draw_module *draw = me->draw;
    vbuf_backend *be = draw->backend;
    *max_vertices = 0;
    if (!be) return;
    fe->prim = prim;
    be->set_primitive_type(be, prim);
    // The layout is asked for after the primitive type is set, and fetched anew in each prepare.
    fe->layout = be->emit_layout(be);
    const draw_emit_layout *layout = fe->layout;
    translate_desc desc{};
    desc.output_stride = layout_bytes(layout);
    const uint32_t count = layout->count < DRAW_EMIT_MAX_ATTRIBS ? layout->count : DRAW_EMIT_MAX_ATTRIBS;
    desc.nr_elements = count;
    uint32_t offset = 0;
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t format = draw_emit_attrib_format(layout->attrib[j]);
        const uint32_t bytes = draw_emit_format_bytes(format);
        if (bytes == 0) continue;  // an omitted attribute leaves an empty element
        translate_element &e = desc.element[j];
        e.kind = TRANSLATE_ELEMENT_ATTRIBUTE;
        e.output_format = draw_emit_pipe_format(format);
        e.output_offset = offset;
        offset += bytes;
        if (format == EMIT_1F_PSIZE) {
            // The point size sits one past the last vertex buffer.
            e.input_format = PIPE_FORMAT_R32_FLOAT;
            e.input_buffer = draw->vertex_buffer_count & 0xFFu;
            continue;
        }
        // With no program in between, the attribute's source number indexes the application's
        // vertex elements directly.
        const uint32_t src = draw_emit_attrib_src(layout->attrib[j]);
        if (src >= draw->layout_count) {
            e.input_format = static_cast<pipe_format>(0xFFFFu);  // no attribute feeds it: refused, nothing drawn
            continue;
        }
        const pipe_vertex_attribute &a = draw->layout[src];
        e.input_format = a.src_format;
        e.input_buffer = a.vertex_buffer_index & 0xFFu;
        e.input_offset = a.src_offset & 0xFFFFFFu;
        e.instance_divisor = a.instance_divisor;
    }
    // The point size's address is bound only when the translate changes. Its buffer number follows
    // the vertex buffer count, and a changed count alters the key of a layout that emits the point
    // size.
    if (!fe->current || !translate_desc_key_equal(fe->current->desc, desc)) {
        fe->current = translate_cache_find(fe->cache, &desc);
        if (fe->current) fe->current->set_buffer(fe->current, draw->vertex_buffer_count, &fe->point_size, 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
    }
    // Written on every prepare, outside the branch above, so that a new raster state takes effect
    // even when the translate stays the same.
    fe->point_size = draw->raster ? draw->raster->point_size : 1.0f;
    if (!fe->current) return;
    // The description holds buffer numbers but no addresses, so the buffers are bound again even
    // for an unchanged translate.
    draw_bind_translate_buffers(draw, fe->current);
    *max_vertices = layout->size ? be->max_vertex_buffer_bytes / layout_bytes(layout) : 0;
}

// The translate is tested before anything is reserved, so a null result leaves nothing to release.
void *fe_map(fetch_emit_middle_end *fe, uint32_t count) {
    return fe->current ? map_vertices(fe->base.draw, fe->layout, count) : nullptr;
}

// Converts the vertices named by fetch_elts into consecutive places, which draw_elts then index.
// Fetching 7, 9 and 12 writes vertices 0, 1 and 2, and the triangle is drawn as 0, 1, 2.
void fe_run(draw_middle_end *me, const uint32_t *fetch_elts, uint32_t fetch_count, const uint16_t *draw_elts,
            uint32_t draw_count, uint32_t) {
    auto *fe = reinterpret_cast<fetch_emit_middle_end *>(me);
    draw_module *draw = me->draw;
    vbuf_backend *be = draw->backend;
    void *out = fe_map(fe, fetch_count);
    if (!out) return;
    fe->current->run_indexed32(fe->current, fetch_elts, fetch_count, draw->start_instance, draw->instance_id, out);
    // The last vertex is included in the range; fe_map has refused a count of 0, so this can't
    // wrap.
    be->unmap_vertices(be, 0, static_cast<uint16_t>(fetch_count - 1));
    draw_backend_draw_elements(be, fe->prim, draw_elts, draw_count);
    be->release_vertices(be);
}

// Application vertices start to start + count - 1 land at the front of the buffer, so the draw
// begins at 0: with start 100 and count 6, vertices 100 to 105 are drawn as 0 to 5.
void fe_run_linear(draw_middle_end *me, uint32_t start, uint32_t count, uint32_t) {
    auto *fe = reinterpret_cast<fetch_emit_middle_end *>(me);
    draw_module *draw = me->draw;
    vbuf_backend *be = draw->backend;
    void *out = fe_map(fe, count);
    if (!out) return;
    fe->current->run_linear(fe->current, start, count, draw->start_instance, draw->instance_id, out);
    be->unmap_vertices(be, 0, static_cast<uint16_t>(count - 1));
    be->draw_sequential(be, 0, count);
    be->release_vertices(be);
}

// The draw elements count from start, as the converted vertices do. False tells the caller that no
// storage was mapped and nothing was drawn.
bool fe_run_linear_elts(draw_middle_end *me, uint32_t start, uint32_t count, const uint16_t *draw_elts,
                        uint32_t draw_count, uint32_t) {
    auto *fe = reinterpret_cast<fetch_emit_middle_end *>(me);
    draw_module *draw = me->draw;
    vbuf_backend *be = draw->backend;
    void *out = fe_map(fe, count);
    if (!out) return false;
    fe->current->run_linear(fe->current, start, count, draw->start_instance, draw->instance_id, out);
    be->unmap_vertices(be, 0, static_cast<uint16_t>(count - 1));
    draw_backend_draw_elements(be, fe->prim, draw_elts, draw_count);
    be->release_vertices(be);
    return true;
}

// Fills the callbacks for which these two middle ends have no work.
void nothing(draw_middle_end *) {}

void fe_destroy(draw_middle_end *me) {
    auto *fe = reinterpret_cast<fetch_emit_middle_end *>(me);
    translate_cache_free(fe->cache);
    free(fe);
}

// ---- fused ----

struct fused_middle_end {
    // First member, for the same cast as in fetch_emit_middle_end.
    draw_middle_end base;
    draw_vs_variant_key key;
    // Chosen anew by each prepare. Null sends all runs up to the next prepare to the fallback.
    draw_vs_variant *variant;
    const draw_emit_layout *layout;
    // Draws a variant cannot serve (pure-integer or instanced attributes, a failed
    // allocation) go through the shade pipeline instead of drawing nothing.
    draw_middle_end *fallback;
    uint32_t prim;
};

// Each program input needs a vertex element of its own, because fused_prepare reads one for every
// input. A program that reads the instance id is turned away too.
bool fused_can_serve(const draw_module *draw) {
    if (!draw->vs || !draw->backend) return false;
    for (uint32_t i = 0; i < draw->layout_count; ++i) {
        const pipe_vertex_attribute &a = draw->layout[i];
        if (a.instance_divisor != 0 || util_format_test_pure_integer(a.src_format)) return false;
    }
    return draw->vs->instance_id_input == DRAW_SLOT_NONE && draw->vs->num_inputs <= draw->layout_count;
}

void fused_prepare(draw_middle_end *me, uint32_t prim, uint32_t path_flags, uint32_t *max_vertices) {
    auto *f = reinterpret_cast<fused_middle_end *>(me);
    draw_module *draw = me->draw;
    // Cleared first, so that a refused draw or a failed lookup can't leave the runs on the variant
    // of an earlier prepare.
    f->variant = nullptr;
    f->prim = prim;
    if (fused_can_serve(draw)) {
        vbuf_backend *be = draw->backend;
        be->set_primitive_type(be, prim);
        f->layout = be->emit_layout(be);
        const draw_emit_layout *layout = f->layout;
        draw_vs_variant_key &key = f->key;
        // Clears padding and unused entries as well, so equal state gives equal key bytes. With 5
        // inputs and 3 outputs, the output fields of elements 3 and 4 stay zero.
        memset(&key, 0, sizeof key);
        const uint32_t outputs = layout->count < 32 ? layout->count : 32;
        const uint32_t inputs = draw->vs->num_inputs;
        // One key element carries both input i and output i, so the larger of the two counts
        // covers both.
        const uint32_t elements = inputs > outputs ? inputs : outputs;
        key.output_stride = layout_bytes(layout);
        // Elements take the low byte, inputs the next and outputs the third: 3 inputs and 5
        // outputs give 0x50305. The viewport flag at bit 24 makes that 0x1050305.
        key.word = elements | (inputs << 8) | (outputs << 16);
        if (!draw->bypass_viewport) key.word |= 1u << 24;
        if (draw->clip_xy || draw->clip_z || draw->clip_user) key.word |= 1u << 25;
        uint32_t highest = 0;
        for (uint32_t i = 0; i < inputs; ++i) {
            const pipe_vertex_attribute &a = draw->layout[i];
            key.element[i].input_format = a.src_format;
            key.element[i].input_buffer = a.vertex_buffer_index;
            key.element[i].input_offset = a.src_offset;
            // One past the highest buffer number in use, so it can serve as a loop bound.
            if (a.vertex_buffer_index + 1 > highest) highest = a.vertex_buffer_index + 1;
        }
        // The word has stride flags for buffers 0 to 4, at bits 26 to 30. The loop also stays
        // within the buffers that the inputs name.
        const uint32_t limit = highest < 5 ? highest : 5;
        for (uint32_t k = 0; k < limit; ++k)
            if (draw->vertex_buffers[k].stride == 0) key.word |= 1u << (26 + k);
        uint32_t offset = 0;
        for (uint32_t j = 0; j < outputs; ++j) {
            const uint32_t format = draw_emit_attrib_format(layout->attrib[j]);
            key.element[j].emit_format = format;
            // The source slot sits in the low byte with the output byte offset above it: slot 2
            // written at byte 16 gives 0x1002.
            key.element[j].output = draw_emit_attrib_src(layout->attrib[j]) | (offset << 8);
            offset += draw_emit_format_bytes(format);
        }
        f->variant = draw_vs_lookup_variant(draw->vs, &key);
    }
    if (!f->variant) {
        // The fallback has to shade, since this path would have run the vertex program itself. It
        // also sets the vertex limit for the caller.
        f->fallback->prepare(f->fallback, prim, path_flags | DRAW_PATH_SHADE, max_vertices);
        return;
    }
    draw_bind_translate_buffers(draw, f->variant->fetch);
    *max_vertices = f->layout->size ? draw->backend->max_vertex_buffer_bytes / layout_bytes(f->layout) : 0;
    // Reached only with a variant in hand; the fallback's branch has already returned.
    draw_vs_prepare(draw->vs);
}

// Uses the layout without a test, because the runs hand over to the fallback before they get here
// without a variant.
void *fused_map(fused_middle_end *f, uint32_t count) { return map_vertices(f->base.draw, f->layout, count); }

// As fe_run, but the variant fetches, shades and writes the vertices in one call.
void fused_run(draw_middle_end *me, const uint32_t *fetch_elts, uint32_t fetch_count, const uint16_t *draw_elts,
               uint32_t draw_count, uint32_t flags) {
    auto *f = reinterpret_cast<fused_middle_end *>(me);
    if (!f->variant) return f->fallback->run(f->fallback, fetch_elts, fetch_count, draw_elts, draw_count, flags);
    vbuf_backend *be = me->draw->backend;
    void *out = fused_map(f, fetch_count);
    if (!out) return;
    draw_vs_variant_run_elts(f->variant, fetch_elts, fetch_count, out);
    be->unmap_vertices(be, 0, static_cast<uint16_t>(fetch_count - 1));
    draw_backend_draw_elements(be, f->prim, draw_elts, draw_count);
    be->release_vertices(be);
}

void fused_run_linear(draw_middle_end *me, uint32_t start, uint32_t count, uint32_t flags) {
    auto *f = reinterpret_cast<fused_middle_end *>(me);
    if (!f->variant) return f->fallback->run_linear(f->fallback, start, count, flags);
    vbuf_backend *be = me->draw->backend;
    void *out = fused_map(f, count);
    if (!out) return;
    draw_vs_variant_run_linear(f->variant, start, count, out);
    be->unmap_vertices(be, 0, static_cast<uint16_t>(count - 1));
    be->draw_sequential(be, 0, count);
    be->release_vertices(be);
}

// The fallback's own result is passed on; with a variant, false means that no storage was mapped.
bool fused_run_linear_elts(draw_middle_end *me, uint32_t start, uint32_t count, const uint16_t *draw_elts,
                           uint32_t draw_count, uint32_t flags) {
    auto *f = reinterpret_cast<fused_middle_end *>(me);
    if (!f->variant) return f->fallback->run_linear_elts(f->fallback, start, count, draw_elts, draw_count, flags);
    vbuf_backend *be = me->draw->backend;
    void *out = fused_map(f, count);
    if (!out) return false;
    draw_vs_variant_run_linear(f->variant, start, count, out);
    be->unmap_vertices(be, 0, static_cast<uint16_t>(count - 1));
    draw_backend_draw_elements(be, f->prim, draw_elts, draw_count);
    be->release_vertices(be);
    return true;
}

// Only the object itself is freed: the fallback and the variant are not released here.
void fused_destroy(draw_middle_end *me) { free(me); }

}  // namespace

draw_middle_end *draw_new_fetch_emit_middle_end(draw_module *draw) {
    auto *fe = static_cast<fetch_emit_middle_end *>(calloc(1, sizeof(fetch_emit_middle_end)));
    if (!fe) return nullptr;
    // The initialisers are positional and must keep the order of the draw_middle_end fields.
    // calloc has already made the translate and layout null.
    fe->base = {fe_prepare, nothing, fe_run, fe_run_linear, fe_run_linear_elts, nullptr, nothing, fe_destroy, draw};
    fe->cache = translate_cache_create();
    if (!fe->cache) {
        free(fe);
        return nullptr;
    }
    return &fe->base;
}

// The fallback starts out null, and draw_fused_set_fallback must set it before the first prepare,
// which calls it untested when there is no variant.
draw_middle_end *draw_new_fused_middle_end(draw_module *draw) {
    auto *f = static_cast<fused_middle_end *>(calloc(1, sizeof(fused_middle_end)));
    if (!f) return nullptr;
    f->base = {fused_prepare, nothing, fused_run, fused_run_linear, fused_run_linear_elts, nullptr, nothing,
               fused_destroy, draw};
    return &f->base;
}

// Stores the pointer without taking ownership, so the fallback must outlive its use here.
void draw_fused_set_fallback(draw_middle_end *fused, draw_middle_end *fallback) {
    reinterpret_cast<fused_middle_end *>(fused)->fallback = fallback;
}
