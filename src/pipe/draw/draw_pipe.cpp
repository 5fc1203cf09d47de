// The primitive pipeline core: stage creation, the "validate" stage that builds the chain,
// the pipeline-need test, decomposition into points, lines and triangles, shared routines.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "pipe/draw/draw_private.h"

namespace {

// ---- the validate stage ----

bool wide_lines(const draw_module *draw, const pipe_raster_desc &r) {
    // The width is rounded before the test: with the default threshold of 1 a line of width 1.4
    // stays thin, while 1.5 rounds to 2 and counts as wide. Smooth lines are ruled out at any
    // width, because aaline widens them itself.
    return roundf(r.line_width) > draw->wide_line_threshold && !(r.flags & PIPE_RASTER_LINE_SMOOTH);
}

// The order of the tests matters. Sprite coordinates win even over smoothing; next, a smooth point
// is left to aapoint if that stage is installed; size and the quad flag are looked at last.
bool wide_points(const draw_module *draw, const pipe_raster_desc &r) {
    if (r.sprite_coord_enable != 0 && draw->point_sprites) return true;
    if ((r.flags & PIPE_RASTER_POINT_SMOOTH) && draw->stages[DRAW_STAGE_AAPOINT]) return false;
    if (r.point_size > draw->wide_point_threshold) return true;
    return (r.flags & PIPE_RASTER_POINT_QUAD) && draw->wide_point_sprites;
}

bool writes_cull_distances(const draw_module *draw) { return draw_num_culldistances(draw) != 0; }

// Links the stages from the back to the front: each prepend puts a stage before those already
// there, so the last one prepended runs first. With everything on, a primitive passes clipper,
// cull, twoside, offset, flatshade, unfilled, the two stipples, wide point, wide line, aapoint,
// aaline and the final stage. A stage may be prepended once per build, as a second time would link
// the chain into a loop.
draw_prim_stage *build_chain(draw_module *draw) {
    draw_prim_stage *validate = draw->stages[DRAW_STAGE_VALIDATE];
    // Lets validate_flush reach the final stage while validate is the first stage. It also clears
    // the link when there is no final stage.
    validate->next = draw->final_stage;
    if (!draw->final_stage) {
        // Keeping validate in front means that the next primitive tries the build again, so
        // drawing starts once a final stage has been set.
        draw->first = validate;  // nothing to draw into: primitives are dropped
        return nullptr;
    }
    draw_prim_stage *head = draw->final_stage;
    // A module without a raster state is treated as one with all flags and sizes zero, which adds
    // no optional stage by itself.
    static const pipe_raster_desc k_no_raster{};
    const pipe_raster_desc &r = draw->raster ? *draw->raster : k_no_raster;
    const uint32_t f = r.flags;
    // These collect what the stages already linked need from stages ahead of them. They are
    // settled further down, so that flatshade and cull go in once however many stages ask.
    bool need_flat = false, need_winding = false;
    // Prepends a stage when it exists; the optional stages are null until they join.
    auto prepend = [&head](draw_prim_stage *stage) {
        if (!stage) return;
        stage->next = head;
        head = stage;
    };
    draw_prim_stage *const *s = draw->stages;
    if ((f & PIPE_RASTER_LINE_SMOOTH) && s[DRAW_STAGE_AALINE]) {
        prepend(s[DRAW_STAGE_AALINE]);
        // aaline replaces a line by triangles made of copies of both ends, so flat colours have to
        // be settled before it, while the line is still whole.
        need_flat = true;
    }
    if ((f & PIPE_RASTER_POINT_SMOOTH) && s[DRAW_STAGE_AAPOINT]) prepend(s[DRAW_STAGE_AAPOINT]);
    if (wide_lines(draw, r)) {
        prepend(s[DRAW_STAGE_WIDE_LINE]);
        need_flat = true;
    }
    if (wide_points(draw, r)) prepend(s[DRAW_STAGE_WIDE_POINT]);
    if ((f & PIPE_RASTER_LINE_STIPPLE) && draw->line_stipple) {
        prepend(s[DRAW_STAGE_STIPPLE]);
        need_flat = true;
    }
    if (f & PIPE_RASTER_POLY_STIPPLE) prepend(s[DRAW_STAGE_POLY_STIPPLE]);
    // Each face has a two-bit fill mode, and nonzero in either one brings in the unfilled stage.
    // Flatshade is prepended after it and so runs before it, on whole triangles. The else branch
    // keeps flatshade from being linked twice.
    if (((f >> PIPE_RASTER_FILL_FRONT_SHIFT) & 3u) != 0 || ((f >> PIPE_RASTER_FILL_BACK_SHIFT) & 3u) != 0) {
        prepend(s[DRAW_STAGE_UNFILLED]);
        prepend(s[DRAW_STAGE_FLATSHADE]);
        need_winding = true;
    } else if (need_flat) {
        prepend(s[DRAW_STAGE_FLATSHADE]);
    }
    // The offset and unfilled stages work with the signed area in the header, which the
    // decomposition leaves at 0 and the cull stage fills in. That is why need_winding brings in
    // cull even when no face is culled.
    if (f & (PIPE_RASTER_OFFSET_POINT | PIPE_RASTER_OFFSET_LINE | PIPE_RASTER_OFFSET_TRI)) {
        prepend(s[DRAW_STAGE_OFFSET]);
        need_winding = true;
    }
    // Twosided lighting takes cull in front of it without asking further. The two branches exclude
    // each other, so cull is linked at most once.
    if (f & PIPE_RASTER_LIGHT_TWOSIDE) {
        prepend(s[DRAW_STAGE_TWOSIDE]);
        prepend(s[DRAW_STAGE_CULL]);
    } else if (need_winding || ((f >> PIPE_RASTER_CULL_SHIFT) & 3u) != 0 || writes_cull_distances(draw)) {
        prepend(s[DRAW_STAGE_CULL]);
    }
    // Prepended last, the clipper is the first to see a primitive, and the other stages get what
    // it lets through.
    if (draw->clip_xy || draw->clip_z || draw->clip_user) prepend(s[DRAW_STAGE_CLIPPER]);
    // From here on primitives go straight to the head and skip validate, until a flush with
    // DRAW_FLUSH_STATE_CHANGE puts validate back. State changed without such a flush is not seen
    // by the chain.
    draw->first = head;
    return head;
}

void validate_point(draw_prim_stage *stage, draw_prim_header *h) {
    // The primitive that triggered the build is handed on to the new head, so it is not lost. With
    // no chain it is dropped.
    if (draw_prim_stage *head = build_chain(stage->draw)) head->emit_point(head, h);
}
void validate_line(draw_prim_stage *stage, draw_prim_header *h) {
    if (draw_prim_stage *head = build_chain(stage->draw)) head->emit_line(head, h);
}
void validate_triangle(draw_prim_stage *stage, draw_prim_header *h) {
    if (draw_prim_stage *head = build_chain(stage->draw)) head->emit_triangle(head, h);
}
void validate_restart(draw_prim_stage *stage) {
    if (draw_prim_stage *head = build_chain(stage->draw)) head->restart_line_stipple(head);
}
void validate_flush(draw_prim_stage *stage, uint32_t flags) {
    // A flush does not build a chain. The link is null until the first build and afterwards leads
    // directly to the final stage.
    if (stage->next) stage->next->flush_stage(stage->next, flags);
}
// The validate stage has no temporaries, so its record is all there is to free.
void validate_destroy(draw_prim_stage *stage) { free(stage); }

// ---- decomposition ----

// Feeds the first stage; it is read again for every primitive because the validate stage
// replaces itself with the chain it builds.
struct feeder {
    draw_module *draw;
    void point(draw_vertex *a) {
        // The header lives on the stack for the length of the call. Its area starts at 0, and the
        // unused vertex pointers are null.
        draw_prim_header h{0.0f, 0, 0, {a, nullptr, nullptr}};
        draw->first->emit_point(draw->first, &h);
    }
    void line(uint16_t flags, draw_vertex *a, draw_vertex *b) {
        draw_prim_header h{0.0f, flags, 0, {a, b, nullptr}};
        draw->first->emit_line(draw->first, &h);
    }
    void tri(uint16_t flags, draw_vertex *a, draw_vertex *b, draw_vertex *c) {
        draw_prim_header h{0.0f, flags, 0, {a, b, c}};
        draw->first->emit_triangle(draw->first, &h);
    }
};

constexpr uint16_t R = DRAW_PRIM_RESET_STIPPLE, E0 = DRAW_PRIM_EDGE0, E1 = DRAW_PRIM_EDGE1, E2 = DRAW_PRIM_EDGE2;

// Turns one run of n vertices into points, lines and triangles. `e` maps a position in the run to
// a vertex, which lets the indexed and the linear caller share this code. `split` tells that the
// run is a piece of a longer primitive, so that edges and stipple carry over the cut. The loops
// compare i + 1 < n and the like instead of subtracting from n, which would wrap for an empty run.
template <typename Elt>
void decompose(draw_module *draw, uint32_t prim, uint32_t n, uint32_t split, Elt e) {
    // The first stage is null once the stages have been destroyed.
    if (!draw->first) return;
    feeder out{draw};
    const pipe_raster_desc *r = draw->raster;
    // The first vertex provokes only when flat shading is on as well. In all other cases the
    // vertex orders below keep the last-vertex convention.
    const bool first_pv = r && (r->flags & PIPE_RASTER_FLATSHADE) && (r->flags & PIPE_RASTER_FLATSHADE_FIRST);
    const bool split_before = split & DRAW_SPLIT_BEFORE, split_after = split & DRAW_SPLIT_AFTER;
    switch (prim) {
    case PIPE_PRIM_POINTS:
        for (uint32_t i = 0; i < n; ++i) out.point(e(i));
        break;
    case PIPE_PRIM_LINES:
        for (uint32_t i = 0; i + 1 < n; i += 2) out.line(R, e(i), e(i + 1));
        break;
    case PIPE_PRIM_LINE_STRIP:
    case PIPE_PRIM_LINE_LOOP:
        if (n < 2) break;
        // The stipple pattern restarts on the first segment alone and then runs on along the
        // strip. A piece that continues an earlier one does not restart it at all.
        for (uint32_t i = 1; i < n; ++i) out.line(i == 1 && !split_before ? R : 0, e(i - 1), e(i));
        // A piece of a split loop is not closed here, because its last vertex is not the last of
        // the loop or its first is not the first.
        if (prim == PIPE_PRIM_LINE_LOOP && split == 0) out.line(0, e(n - 1), e(0));
        break;
    case PIPE_PRIM_TRIANGLES:
        for (uint32_t i = 0; i + 2 < n; i += 3) out.tri(R | E0 | E1 | E2, e(i), e(i + 1), e(i + 2));
        break;
    case PIPE_PRIM_TRIANGLE_STRIP:
        for (uint32_t k = 0; k + 2 < n; ++k) {
            // Odd triangles swap two vertices to keep the winding of the even ones, and the swap
            // leaves the provoking vertex in place. For k = 1 that is 1,3,2 when the first vertex
            // provokes and 2,1,3 when the last one does.
            if (k % 2 == 0) out.tri(R | E0 | E1 | E2, e(k), e(k + 1), e(k + 2));
            else if (first_pv) out.tri(R | E0 | E1 | E2, e(k), e(k + 2), e(k + 1));
            else out.tri(R | E0 | E1 | E2, e(k + 1), e(k), e(k + 2));
        }
        break;
    case PIPE_PRIM_TRIANGLE_FAN:
        for (uint32_t k = 0; k + 2 < n; ++k) {
            // Both orders have the same winding and differ by a rotation. For k = 0, 1,2,0 puts
            // vertex 1 first and 0,1,2 puts vertex 2 last, so the provoking vertex is never the
            // shared centre.
            if (first_pv) out.tri(R | E0 | E1 | E2, e(k + 1), e(k + 2), e(0));
            else out.tri(R | E0 | E1 | E2, e(0), e(k + 1), e(k + 2));
        }
        break;
    case PIPE_PRIM_QUADS:
        for (uint32_t q = 0; 4 * q + 3 < n; ++q) {
            draw_vertex *a = e(4 * q), *b = e(4 * q + 1), *c = e(4 * q + 2), *d = e(4 * q + 3);
            // Both halves must hold the quad's provoking vertex in the provoking position, so the
            // diagonal depends on the convention. Here d comes last in both, and the diagonal b-d
            // has no edge flag, so that outlines do not show it. Only the first half restarts the
            // stipple.
            if (!first_pv) {
                out.tri(R | E0 | E2, a, b, d);
                out.tri(E0 | E1, b, c, d);
            } else if (draw->quads_last) {
                // The quad's last vertex provokes although the first-vertex convention is on, so d
                // moves to the front of both halves.
                out.tri(R | E0 | E1, d, a, b);
                out.tri(E1 | E2, d, b, c);
            } else {
                out.tri(R | E0 | E1, a, b, c);
                out.tri(E1 | E2, a, c, d);
            }
        }
        break;
    case PIPE_PRIM_QUAD_STRIP:
        // Neighbouring quads share a pair of vertices: six vertices give quads 0-3 and 2-5. Going
        // round the outline the order is a, b, d, c, which is why the flagged edges differ from
        // those of separate quads.
        for (uint32_t j = 0; 2 * j + 3 < n; ++j) {
            draw_vertex *a = e(2 * j), *b = e(2 * j + 1), *c = e(2 * j + 2), *d = e(2 * j + 3);
            if (!first_pv) {
                out.tri(R | E0 | E2, c, a, d);
                out.tri(E0 | E1, a, b, d);
            } else if (draw->quads_last) {
                out.tri(R | E0 | E1, d, c, a);
                out.tri(E1 | E2, d, a, b);
            } else {
                out.tri(R | E1 | E2, a, d, c);
                out.tri(E0 | E1, a, b, d);
            }
        }
        break;
    case PIPE_PRIM_POLYGON:
        // A polygon is cut as a fan around vertex 0, which stays the provoking vertex under both
        // conventions: last in one order, first in the other.
        for (uint32_t k = 0; k + 2 < n; ++k) {
            const bool first = k == 0, last = k + 3 == n;
            uint16_t flags;
            if (!first_pv) {
                // The side from k + 1 to k + 2 is always on the outline. The sides touching vertex
                // 0 are on it only in the first and last triangle. For a pentagon, k = 0 flags 1-2
                // and 0-1, k = 1 flags 2-3, and k = 2 flags 3-4 and 4-0. At a cut the closing side
                // is internal and gets no flag.
                flags = E0;
                if (first) flags |= R | (split_before ? 0 : E2);
                if (last && !split_after) flags |= E1;
                out.tri(flags, e(k + 1), e(k + 2), e(0));
            } else {
                flags = E1;
                if (first) flags |= R | (split_before ? 0 : E0);
                if (last && !split_after) flags |= E2;
                out.tri(flags, e(0), e(k + 1), e(k + 2));
            }
        }
        break;
    case PIPE_PRIM_LINES_ADJACENCY:
        // The outer two of each four vertices are neighbours and are not drawn.
        for (uint32_t i = 0; i + 3 < n; i += 4) out.line(R, e(i + 1), e(i + 2));
        break;
    case PIPE_PRIM_LINE_STRIP_ADJACENCY:
        if (n < 4) break;
        for (uint32_t i = 3; i < n; ++i) out.line(i == 3 && !split_before ? R : 0, e(i - 2), e(i - 1));
        break;
    case PIPE_PRIM_TRIANGLES_ADJACENCY:
        // The corners are the even vertices; the odd ones describe adjacent triangles and are
        // skipped.
        for (uint32_t i = 0; i + 5 < n; i += 6) out.tri(R | E0 | E1 | E2, e(i), e(i + 2), e(i + 4));
        break;
    case PIPE_PRIM_TRIANGLE_STRIP_ADJACENCY:
        // Triangle k has corners 2k, 2k + 2 and 2k + 4, so eight vertices give two triangles. Odd
        // ones are swapped as in a plain strip.
        for (uint32_t k = 0; 2 * k + 5 < n; ++k) {
            draw_vertex *a = e(2 * k), *b = e(2 * k + 2), *c = e(2 * k + 4);
            if (k % 2 == 0) out.tri(R | E0 | E1 | E2, a, b, c);
            else if (first_pv) out.tri(R | E0 | E1 | E2, a, c, b);
            else out.tri(R | E0 | E1 | E2, b, a, c);
        }
        break;
    default:
        break;  // types above 13 emit nothing
    }
}

}  // namespace

// ---- creation ----

draw_prim_stage *draw_new_validate_stage(draw_module *draw) {
    auto *stage = static_cast<draw_prim_stage *>(calloc(1, sizeof(draw_prim_stage)));
    if (!stage) return nullptr;
    stage->draw = draw;
    stage->name = "validate";
    stage->emit_point = validate_point;
    stage->emit_line = validate_line;
    stage->emit_triangle = validate_triangle;
    stage->flush_stage = validate_flush;
    stage->restart_line_stipple = validate_restart;
    stage->destroy_stage = validate_destroy;
    return stage;
}

bool draw_create_prim_stages(draw_module *draw) {
    // Made in this order; any that fails fails the module, and those made are freed with it.
    struct maker {
        draw_stage_slot slot;
        draw_prim_stage *(*create)(draw_module *);
    };
    constexpr maker makers[] = {
        {DRAW_STAGE_WIDE_LINE, draw_new_wide_line_stage}, {DRAW_STAGE_WIDE_POINT, draw_new_wide_point_stage},
        {DRAW_STAGE_STIPPLE, draw_new_stipple_stage},     {DRAW_STAGE_UNFILLED, draw_new_unfilled_stage},
        {DRAW_STAGE_TWOSIDE, draw_new_twoside_stage},     {DRAW_STAGE_OFFSET, draw_new_offset_stage},
        {DRAW_STAGE_CLIPPER, draw_new_clipper_stage},     {DRAW_STAGE_FLATSHADE, draw_new_flatshade_stage},
        {DRAW_STAGE_CULL, draw_new_cull_stage},           {DRAW_STAGE_VALIDATE, draw_new_validate_stage},
    };
    bool ok = true;
    for (const maker &m : makers) {
        draw->stages[m.slot] = m.create(draw);
        // Creation goes on after a failure, so each slot listed above ends up holding a stage or
        // null, and draw_destroy_prim_stages can release what was made.
        ok = ok && draw->stages[m.slot];
    }
    draw->first = draw->stages[DRAW_STAGE_VALIDATE];
    if (!ok) return false;
    // With this default, point size alone practically never asks for the wide point stage. A
    // driver that cannot draw large points has to lower it.
    draw->wide_point_threshold = 1000000.0f;
    draw->wide_line_threshold = 1.0f;
    draw->wide_point_sprites = 0;
    draw->line_stipple = 1;
    draw->point_sprites = 1;
    return true;
}

void draw_destroy_prim_stages(draw_module *draw) {
    // Includes the optional stages that draw_create_prim_stages does not make. aaline goes before
    // aapoint, and each puts back the context hooks it found, which unwinds them correctly when
    // aaline was installed second.
    constexpr draw_stage_slot order[] = {
        DRAW_STAGE_WIDE_LINE, DRAW_STAGE_WIDE_POINT, DRAW_STAGE_STIPPLE, DRAW_STAGE_UNFILLED, DRAW_STAGE_TWOSIDE,
        DRAW_STAGE_OFFSET,    DRAW_STAGE_CLIPPER,    DRAW_STAGE_FLATSHADE, DRAW_STAGE_CULL,   DRAW_STAGE_VALIDATE,
        DRAW_STAGE_AALINE,    DRAW_STAGE_AAPOINT,    DRAW_STAGE_POLY_STIPPLE,
    };
    for (draw_stage_slot s : order) {
        if (draw->stages[s]) draw->stages[s]->destroy_stage(draw->stages[s]);
        draw->stages[s] = nullptr;
    }
    if (draw->final_stage) draw->final_stage->destroy_stage(draw->final_stage);
    draw->final_stage = nullptr;
    // With no first stage, later runs and flushes do nothing.
    draw->first = nullptr;
}

// ---- the need test ----

bool draw_needs_prim_pipeline(draw_module *draw, const pipe_raster_desc *raster, uint32_t prim) {
    // A backend with its own test decides alone, and nothing below is looked at.
    if (draw->backend && draw->backend->needs_pipeline) return draw->backend->needs_pipeline(draw->backend, raster, prim);
    if (!raster) return false;
    const uint32_t f = raster->flags;
    // The type is reduced to points, lines or triangles first, so strips, fans and the rest share
    // one test. Clipping and face culling do not count here, although build_chain adds their
    // stages once a draw goes through for another reason.
    switch (pipe_reduced_prim(prim)) {
    case PIPE_PRIM_LINES:
        return ((f & PIPE_RASTER_LINE_STIPPLE) && draw->line_stipple) ||
               roundf(raster->line_width) > draw->wide_line_threshold ||
               ((f & PIPE_RASTER_LINE_SMOOTH) && draw->stages[DRAW_STAGE_AALINE]) || writes_cull_distances(draw);
    case PIPE_PRIM_POINTS:
        return raster->point_size > draw->wide_point_threshold ||
               ((f & PIPE_RASTER_POINT_QUAD) && draw->wide_point_sprites) ||
               ((f & PIPE_RASTER_POINT_SMOOTH) && draw->stages[DRAW_STAGE_AAPOINT]) ||
               (raster->sprite_coord_enable != 0 && draw->point_sprites);
    default:
        return ((f & PIPE_RASTER_POLY_STIPPLE) && draw->stages[DRAW_STAGE_POLY_STIPPLE]) ||
               ((f >> PIPE_RASTER_FILL_FRONT_SHIFT) & 3u) != 0 || ((f >> PIPE_RASTER_FILL_BACK_SHIFT) & 3u) != 0 ||
               (f & (PIPE_RASTER_OFFSET_POINT | PIPE_RASTER_OFFSET_LINE | PIPE_RASTER_OFFSET_TRI)) ||
               (f & PIPE_RASTER_LIGHT_TWOSIDE) || writes_cull_distances(draw);
    }
}

// ---- running ----

void draw_run_prim_pipeline(draw_module *draw, const draw_vertex_info *verts, const draw_prim_info *prims) {
    // The run is recorded in the module so that draw_clear_vertex_ids can reach its vertices while
    // stages are working on it.
    draw->pipeline_verts = verts->verts;
    draw->pipeline_vertex_stride = verts->stride;
    draw->pipeline_vertex_count = verts->count;
    // An empty vertex array is skipped, as the largest index would wrap around.
    if (verts->count != 0) {
        const uint32_t max_index = verts->count - 1;
        uint32_t start = prims->start;
        for (uint32_t p = 0; p < prims->primitive_count; ++p) {
            const uint32_t len = prims->primitive_lengths[p];
            const uint16_t *elts = prims->elements + start;
            decompose(draw, prims->prim, len, prims->flags, [&](uint32_t i) {
                // An index past the array is clamped to the last vertex: with four vertices, index
                // 9 reads vertex 3.
                const uint32_t index = elts[i] < max_index ? elts[i] : max_index;
                return draw_vertex_at(verts->verts, verts->stride, index);
            });
            // Each primitive starts in the element list where the one before it ended, so lengths
            // 3 and 4 from start 0 cover elements 0-2 and 3-6.
            start += len;
        }
    }
    // The vertices belong to the caller and may be gone after this call, so no later id reset may
    // touch them.
    draw->pipeline_verts = nullptr;
    draw->pipeline_vertex_count = 0;
}

void draw_run_prim_pipeline_linear(draw_module *draw, const draw_vertex_info *verts, const draw_prim_info *prims) {
    uint32_t start = prims->start;
    for (uint32_t p = 0; p < prims->primitive_count; ++p) {
        const uint32_t len = prims->primitive_lengths[p];
        // A length past the run's vertices is cut to what the run holds.
        const uint32_t avail = start < verts->count ? verts->count - start : 0;
        // With ten vertices, a start of 8 and a length of 5 are cut to two vertices. A start past
        // the end gives zero, and then the base vertex is not read.
        const uint32_t n = len < avail ? len : avail;
        draw_vertex *base = draw_vertex_at(verts->verts, verts->stride, start < verts->count ? start : 0);
        draw->pipeline_verts = base;
        draw->pipeline_vertex_stride = verts->stride;
        draw->pipeline_vertex_count = n;
        decompose(draw, prims->prim, n, prims->flags,
                  [&](uint32_t i) { return draw_vertex_at(base, verts->stride, i); });
        start += len;
    }
    draw->pipeline_verts = nullptr;
    draw->pipeline_vertex_count = 0;
}

void draw_flush_prim_pipeline(draw_module *draw, uint32_t flags) {
    // The flush must run through the built chain before validate replaces it. In the other order
    // it would go from validate directly to the final stage and miss stages such as aaline that
    // restore state when flushed.
    if (draw->first) draw->first->flush_stage(draw->first, flags);
    if (flags & DRAW_FLUSH_STATE_CHANGE) draw->first = draw->stages[DRAW_STAGE_VALIDATE];
}

// ---- shared routines ----

namespace {

uint32_t fs_interp(const draw_module *draw, uint32_t name, uint32_t index, uint32_t fallback) {
    if (!draw->fs) return fallback;
    const zirc_shader_summary &fs = draw->fs->info;
    for (uint32_t i = 0; i < fs.input_count && i < ZIRC_SCAN_MAX_IO; ++i)
        if (fs.input_names[i] == name && fs.input_name_indices[i] == index) return fs.input_interp[i];
    return fallback;
}

}  // namespace

void draw_output_interpolation(const draw_module *draw, uint8_t modes[DRAW_MAX_SLOTS]) {
    const bool flat = draw->raster && (draw->raster->flags & PIPE_RASTER_FLATSHADE);
    uint32_t colour[2];
    // This is what a colour gets when the fragment program leaves the choice to the raster state.
    // An explicit mode in the program replaces it: with flat shading on, a colour declared linear
    // stays linear.
    colour[0] = colour[1] = flat ? ZIRC_INTERPOLATE_CONSTANT : ZIRC_INTERPOLATE_PERSPECTIVE;
    if (draw->fs) {
        const zirc_shader_summary &fs = draw->fs->info;
        for (uint32_t i = 0; i < fs.input_count && i < ZIRC_SCAN_MAX_IO; ++i)
            if (fs.input_names[i] == ZIRC_SEMANTIC_COLOR && fs.input_interp[i] != ZIRC_INTERPOLATE_COLOR &&
                fs.input_name_indices[i] < 2)
                colour[fs.input_name_indices[i]] = fs.input_interp[i];
    }
    auto mode_of = [&](uint32_t name, uint32_t index) {
        // The layer and the viewport index belong to the primitive, whether or not the
        // fragment stage reads them: never interpolated.
        if (name == ZIRC_SEMANTIC_LAYER || name == ZIRC_SEMANTIC_VIEWPORT_INDEX) return uint32_t{ZIRC_INTERPOLATE_CONSTANT};
        // Front and back colours of the same index share one mode, since either may end up as the
        // colour the fragment stage reads.
        if (name == ZIRC_SEMANTIC_COLOR || name == ZIRC_SEMANTIC_BCOLOR)
            return index < 2 ? colour[index] : uint32_t{ZIRC_INTERPOLATE_PERSPECTIVE};
        return fs_interp(draw, name, index, ZIRC_INTERPOLATE_PERSPECTIVE);
    };
    // Fills in the default first, so slots that no output claims still have a valid mode. The
    // extra outputs are written last and win over an earlier entry for the same slot.
    memset(modes, ZIRC_INTERPOLATE_PERSPECTIVE, DRAW_MAX_SLOTS);
    if (const zirc_shader_summary *vs = draw_output_summary(draw))
        for (uint32_t i = 0; i < vs->output_count && i < ZIRC_SCAN_MAX_IO && i < DRAW_MAX_SLOTS; ++i)
            modes[i] = static_cast<uint8_t>(mode_of(vs->output_names[i], vs->output_name_indices[i]));
    for (uint32_t j = 0; j < draw->extra_count; ++j)
        if (draw->extra_slots[j] < DRAW_MAX_SLOTS)
            modes[draw->extra_slots[j]] = static_cast<uint8_t>(mode_of(draw->extra_names[j], draw->extra_indices[j]));
}

bool draw_alloc_stage_temps(draw_prim_stage *stage, uint32_t count) {
    // Cleared before anything can fail, so that a stage whose allocation failed can still be
    // destroyed.
    stage->temporaries = nullptr;
    stage->temporary_count = 0;
    if (count == 0) return true;
    auto *block = static_cast<uint8_t *>(calloc(count, DRAW_MAX_VERTEX_SIZE));
    auto **array = static_cast<draw_vertex **>(calloc(count, sizeof(draw_vertex *)));
    if (!block || !array) {
        free(block);
        free(array);
        return false;
    }
    // All vertices lie in one block, and the first pointer is the start of that block.
    // draw_free_stage_temps relies on this, so the pointers must not be reordered.
    for (uint32_t i = 0; i < count; ++i)
        array[i] = reinterpret_cast<draw_vertex *>(block + size_t{i} * DRAW_MAX_VERTEX_SIZE);
    stage->temporaries = array;
    stage->temporary_count = count;
    return true;
}

void draw_free_stage_temps(draw_prim_stage *stage) {
    // The block is reached through the pointer array and has to be freed first.
    if (stage->temporaries) free(stage->temporaries[0]);
    free(stage->temporaries);
    stage->temporaries = nullptr;
    stage->temporary_count = 0;
}

draw_vertex *draw_stage_copy_vertex(draw_prim_stage *stage, const draw_vertex *v, uint32_t i) {
    draw_vertex *copy = stage->temporaries[i];
    memcpy(copy, v, draw_current_vertex_size(stage->draw));
    // The copy is about to be changed, so it must not keep the id under which the original may
    // already have been emitted. It stays valid until the same temporary is used again.
    draw_vertex_set_id(copy, DRAW_VERTEX_ID_UNSET);
    return copy;
}

// The next stage is passed as the stage argument, because each hook finds its own fields through
// it.
void draw_pass_point(draw_prim_stage *stage, draw_prim_header *h) { stage->next->emit_point(stage->next, h); }
void draw_pass_line(draw_prim_stage *stage, draw_prim_header *h) { stage->next->emit_line(stage->next, h); }
void draw_pass_triangle(draw_prim_stage *stage, draw_prim_header *h) { stage->next->emit_triangle(stage->next, h); }

void draw_pass_restart(draw_prim_stage *stage) { stage->next->restart_line_stipple(stage->next); }

void draw_destroy_stage(draw_prim_stage *stage) {
    draw_free_stage_temps(stage);
    free(stage);
}

void draw_clear_vertex_ids(draw_module *draw) {
    // Only stages linked from the first one are visited. Outside a run the vertex count is 0, so
    // the second loop does nothing then.
    for (draw_prim_stage *s = draw->first; s; s = s->next)
        for (uint32_t i = 0; i < s->temporary_count; ++i) draw_vertex_set_id(s->temporaries[i], DRAW_VERTEX_ID_UNSET);
    for (uint32_t i = 0; i < draw->pipeline_vertex_count; ++i)
        draw_vertex_set_id(draw_vertex_at(draw->pipeline_verts, draw->pipeline_vertex_stride, i), DRAW_VERTEX_ID_UNSET);
}
