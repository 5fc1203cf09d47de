// The shade-pipeline middle end: fetch, vertex shading, clip test, then the primitive
// stages or a direct emit.
#include <stdlib.h>
#include <string.h>

#include "pipe/draw/draw_private.h"

namespace {

struct shade_middle_end {
    draw_middle_end base;
    draw_emit *emit;
    draw_fetch *fetch;
    draw_clip_test clip;
    uint32_t vertex_size;
    uint32_t prim;
    uint32_t path_flags;
    // Reused from segment to segment: no allocation per vertex or per segment once grown.
    void *verts;
    size_t capacity;  // bytes
};

uint32_t assembled_prim(uint32_t prim) {
    switch (prim) {
    case PIPE_PRIM_LINES_ADJACENCY:
    case PIPE_PRIM_LINE_STRIP_ADJACENCY: return PIPE_PRIM_LINES;
    case PIPE_PRIM_TRIANGLES_ADJACENCY:
    case PIPE_PRIM_TRIANGLE_STRIP_ADJACENCY: return PIPE_PRIM_TRIANGLES;
    default: return prim;
    }
}

void shade_prepare(draw_middle_end *me, uint32_t prim, uint32_t path_flags, uint32_t *max_vertices) {
    auto *s = reinterpret_cast<shade_middle_end *>(me);
    draw_module *draw = me->draw;
    draw_vertex_program *vs = draw->vs;
    const uint32_t out_prim = draw->gs ? draw->gs->output_prim : assembled_prim(prim);
    // The vertex program writes its own outputs; a geometry program reads them and makes new vertices.
    uint32_t slots = draw->gs ? (vs ? vs->num_outputs : 0) : draw_total_outputs(draw);
    const uint32_t inputs = vs ? vs->num_inputs : 0;
    if (inputs > slots) slots = inputs;
    s->vertex_size = draw_vertex_size(slots);
    s->prim = prim;
    s->path_flags = path_flags;
    draw_fetch_prepare(s->fetch, inputs, s->vertex_size, vs ? vs->instance_id_input : DRAW_SLOT_NONE);
    const uint32_t rflags = draw->raster ? draw->raster->flags : 0;
    const bool points = out_prim == PIPE_PRIM_POINTS || ((rflags >> PIPE_RASTER_FILL_FRONT_SHIFT) & 3u) == 2u;
    const bool guard = points ? draw->guard_band_points : draw->guard_band_xy;
    const bool edge = vs && vs->edgeflag_output != 0 && vs->edgeflag_output != DRAW_SLOT_NONE;
    draw_clip_test_prepare(&s->clip, draw->clip_xy, draw->clip_z, draw->clip_user, guard, draw->bypass_viewport,
                           (rflags & PIPE_RASTER_CLIP_HALFZ) != 0, edge);
    draw_so_prepare(draw);
    if (!(path_flags & DRAW_PATH_PIPELINE) && draw->backend) {
        draw_emit_prepare(s->emit, out_prim, max_vertices);
        if (*max_vertices < DRAW_MAX_SHADE_VERTICES) *max_vertices = DRAW_MAX_SHADE_VERTICES;
    } else {
        *max_vertices = DRAW_MAX_SHADE_VERTICES;
    }
    if (vs) draw_vs_prepare(vs);
}

// Fills the target's offsets when every attribute of the emit layout is four floats of an
// output of the vertex program, each output at most once and the position among them: the
// program's lanes can then be stored straight into the back end's vertices.
bool emit_target_offsets(const draw_emit *emit, const draw_vertex_program *vs, draw_vs_emit_target *target) {
    const draw_emit_layout *layout = emit->layout;
    if (!layout || !emit->current || layout->count == 0 || layout->count > DRAW_EMIT_MAX_ATTRIBS) return false;
    for (uint32_t &o : target->offset) o = DRAW_SLOT_NONE;
    for (uint32_t a = 0; a < layout->count; ++a) {
        const uint32_t src = draw_emit_attrib_src(layout->attrib[a]);
        if (draw_emit_attrib_format(layout->attrib[a]) != EMIT_4F || src >= vs->num_outputs ||
            target->offset[src] != DRAW_SLOT_NONE)
            return false;
        target->offset[src] = 16 * a;
    }
    target->stride = layout->size * 4;
    return target->stride == 16 * layout->count && vs->position_output < vs->num_outputs &&
           target->offset[vs->position_output] != DRAW_SLOT_NONE;
}

// Shades the run straight into a back-end buffer and draws it when no vertex needs clipping;
// false (nothing drawn, the buffer released, the fetched inputs intact) otherwise, and when
// the back end gives no buffer: the run then takes the ordinary way. Saves the vertices' header
// and clip positions and the emit step's copy of every output.
bool shade_into_backend(shade_middle_end *s, const uint32_t *fetch_elts, uint32_t start, uint32_t fetch_count,
                        const draw_prim_info &prim, uint8_t *verts) {
    draw_module *draw = s->base.draw;
    vbuf_backend *be = draw->backend;
    draw_vs_emit_target target;
    if (!emit_target_offsets(s->emit, draw->vs, &target) || fetch_count > 0xFFFFu || target.stride > 0xFFFFu)
        return false;
    draw_flush_backend(draw);
    be->set_primitive_type(be, prim.prim);
    if (!be->reserve_vertices(be, static_cast<uint16_t>(target.stride), static_cast<uint16_t>(fetch_count)))
        return false;
    target.vertices = static_cast<uint8_t *>(be->map_vertices(be));
    if (!target.vertices) return false;
    const bool clipped = draw_vs_run(draw->vs, verts, fetch_count, s->vertex_size, DRAW_VERTEX_HEADER_SIZE,
                                     fetch_elts, start, &s->clip, &target);
    be->unmap_vertices(be, 0, static_cast<uint16_t>(fetch_count - 1));
    if (clipped) {
        be->release_vertices(be);
        return false;
    }
    if (draw->collect_statistics) draw->statistics.c_invocations += draw_prims_for_vertices(prim.prim, prim.count);
    draw_so_count_generated(draw, &prim);
    if (prim.linear) be->draw_sequential(be, 0, prim.count);
    else draw_backend_draw_elements(be, prim.prim, prim.elements, prim.count);
    be->release_vertices(be);
    return true;
}

// Runs one segment: fetch_elts or linear start, then the primitive. False only when the
// vertices found no memory, before anything was shaded, counted or drawn.
bool shade_run_common(shade_middle_end *s, const uint32_t *fetch_elts, uint32_t start, uint32_t fetch_count,
                      const draw_prim_info &prim) {
    draw_module *draw = s->base.draw;
    if (fetch_count == 0) return true;
    const size_t need = size_t{(fetch_count + 3u) & ~3u} * s->vertex_size;
    if (need > s->capacity) {
        void *p = malloc(need);
        if (!p) return false;
        free(s->verts);
        s->verts = p;
        s->capacity = need;
    }
    if (draw->collect_statistics) {
        draw->statistics.ia_vertices += prim.count;
        // The primitives the elements make: an indexed run fetches each shared vertex once.
        draw->statistics.ia_primitives += draw_prims_for_vertices(prim.prim, prim.count);
        draw->statistics.vs_invocations += fetch_count;
    }
    uint8_t *verts = static_cast<uint8_t *>(s->verts);
    if (fetch_elts) draw_fetch_run(s->fetch, fetch_elts, fetch_count, verts);
    else draw_fetch_run_linear(s->fetch, start, fetch_count, verts);
    // Without stages between the program and the clip test, the test is done on the shaded
    // lanes before they are stored: one pass over the vertices instead of two.
    const bool shade = (s->path_flags & DRAW_PATH_SHADE) && draw->vs;
    const bool clip_in_lanes = shade && draw_clip_test_in_lanes(&s->clip, prim.prim);
    if (clip_in_lanes && s->clip.window_lanes && !(s->path_flags & DRAW_PATH_PIPELINE) && draw->backend &&
        shade_into_backend(s, fetch_elts, start, fetch_count, prim, verts))
        return true;
    bool clipped = false;
    if (shade)
        clipped = draw_vs_run(draw->vs, verts, fetch_count, s->vertex_size, DRAW_VERTEX_HEADER_SIZE, fetch_elts, start,
                              clip_in_lanes ? &s->clip : nullptr);
    draw_vertex_info info{reinterpret_cast<draw_vertex *>(verts), s->vertex_size, s->vertex_size, fetch_count};
    draw_prim_info geometry_prims;
    const draw_prim_info *run_prims = &prim;
    if (draw->gs) {
        draw_vertex_info shaded = info;
        if (!draw_gs_run(draw->gs, &shaded, &prim, draw->vs ? &draw->vs->info : nullptr, &info, &geometry_prims))
            return true;
        run_prims = &geometry_prims;
    }
    draw_vertex_info assembled_verts;
    draw_prim_info assembled_prims;
    bool assembled = false;
    if (!draw->gs && draw_prim_assembler_needed(draw, prim.prim)) {
        if (!draw_assemble_prims(draw->assembler, &prim, &info, &assembled_prims, &assembled_verts)) return true;
        info = assembled_verts;
        run_prims = &assembled_prims;
        assembled = true;
    }
    const draw_prim_info &out = *run_prims;
    if (out.primitive_count == 0 || info.count == 0) return true;
    if (draw->collect_statistics)
        for (uint32_t i = 0; i < out.primitive_count; ++i)
            draw->statistics.c_invocations += draw_prims_for_vertices(out.prim, out.primitive_lengths[i]);
    draw_so_run(draw, &info, &out);
    if (draw_position_output(draw) == DRAW_SLOT_NONE) return true;
    if (!clip_in_lanes) clipped = s->clip.run(&s->clip, &info, &out);
    // Geometry output runs may be longer than the emit step was prepared for: they take the stages.
    if (clipped || (s->path_flags & DRAW_PATH_PIPELINE) || !draw->backend || draw->gs || assembled) {
        if (out.linear) draw_run_prim_pipeline_linear(draw, &info, &out);
        else draw_run_prim_pipeline(draw, &info, &out);
    } else {
        if (out.linear) draw_emit_run_linear(s->emit, &info, &out);
        else draw_emit_run(s->emit, &info, &out);
    }
    return true;
}

void shade_run(draw_middle_end *me, const uint32_t *fetch_elts, uint32_t fetch_count, const uint16_t *draw_elts,
               uint32_t draw_count, uint32_t flags) {
    auto *s = reinterpret_cast<shade_middle_end *>(me);
    const uint32_t length = draw_count;
    draw_prim_info prim{0, 0, draw_elts, draw_count, s->prim, flags, &length, 1};
    shade_run_common(s, fetch_elts, 0, fetch_count, prim);
}

void shade_run_linear(draw_middle_end *me, uint32_t start, uint32_t count, uint32_t flags) {
    auto *s = reinterpret_cast<shade_middle_end *>(me);
    const uint32_t length = count;
    draw_prim_info prim{1, 0, nullptr, count, s->prim, flags, &length, 1};
    shade_run_common(s, nullptr, start, count, prim);
}

bool shade_run_linear_elts(draw_middle_end *me, uint32_t start, uint32_t count, const uint16_t *draw_elts,
                           uint32_t draw_count, uint32_t flags) {
    auto *s = reinterpret_cast<shade_middle_end *>(me);
    const uint32_t length = draw_count;
    draw_prim_info prim{0, 0, draw_elts, draw_count, s->prim, flags, &length, 1};
    // A run that finds no memory for its vertices is left to the caller, whose segments ask
    // for less: the draw is not lost.
    return shade_run_common(s, nullptr, start, count, prim);
}

void shade_nothing(draw_middle_end *) {}

void shade_destroy(draw_middle_end *me) {
    auto *s = reinterpret_cast<shade_middle_end *>(me);
    draw_free_fetch(s->fetch);
    draw_free_emit(s->emit);
    free(s->verts);
    free(s);
}

}  // namespace

draw_middle_end *draw_new_shade_middle_end(draw_module *draw) {
    auto *s = static_cast<shade_middle_end *>(calloc(1, sizeof(shade_middle_end)));
    if (!s) return nullptr;
    s->base.prepare = shade_prepare;
    s->base.bind_parameters = shade_nothing;
    s->base.run = shade_run;
    s->base.run_linear = shade_run_linear;
    s->base.run_linear_elts = shade_run_linear_elts;
    s->base.finish = shade_nothing;
    s->base.destroy = shade_destroy;
    s->base.draw = draw;
    s->fetch = draw_new_fetch(draw);
    s->emit = draw_new_emit(draw);
    s->clip.draw = draw;
    if (!s->fetch || !s->emit) {
        shade_destroy(&s->base);
        return nullptr;
    }
    return &s->base;
}
