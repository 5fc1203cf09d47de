// The "clipper" stage: points, lines and triangles cut against the frustum and user
// planes, with attributes interpolated as the fragment program reads them and the
// per-primitive values (layer, viewport index) kept from the provoking vertex.
#include <stdlib.h>
#include <string.h>

#include <bit>
#include <utility>

#include "pipe/draw/draw_private.h"

namespace {

constexpr uint32_t k_max_slots = DRAW_MAX_SLOTS;
// Interpolated triangle vertices and the copy that carries the flat values all come from this
// pool. A triangle that would need more of them is dropped whole.
constexpr uint32_t k_temps = 30;
// Longest polygon the triangle path handles. Its arrays have one element more, because the first
// vertex is repeated at the end to close the loop.
constexpr uint32_t k_max_list = 29;

// The stage switches its own emit pointers: the "first" functions do set-up and install a steady
// one, which serves until clip_flush puts the "first" ones back. The cached flat and noperspective
// tables are therefore valid only between flushes. base has to stay the first member, since
// as_clipper casts from it and clip_destroy frees the whole object through it.
struct clipper_stage {
    draw_prim_stage base;
    uint32_t flat_count;
    uint32_t flat[k_max_slots];
    uint8_t noperspective[k_max_slots];
    // Points at the draw module's own plane storage, so values changed there in place are seen
    // without rebuilding the stage.
    float (*planes)[4];
    uint32_t next_temp;
};

clipper_stage *as_clipper(draw_prim_stage *s) { return reinterpret_cast<clipper_stage *>(s); }

// Infinity and NaN are the floats whose exponent bits are all set. For example 1.0f is 0x3F800000
// and fails the test, while infinity is 0x7F800000 and passes.
bool not_finite(float v) { return (std::bit_cast<uint32_t>(v) & 0x7F800000u) == 0x7F800000u; }

// The slot holds integer bits, so they are copied out rather than converted from float. An index
// out of range falls back to 0, which keeps the later lookup in draw->viewports within bounds.
uint32_t viewport_of(const draw_module *draw, const draw_vertex *v) {
    const uint32_t slot = draw_viewport_index_output(draw);
    if (slot == DRAW_SLOT_NONE) return 0;
    uint32_t index;
    memcpy(&index, draw_vertex_slot(v, slot), 4);
    return index < PIPE_MAX_VIEWPORTS ? index : 0;
}

// Signed distance to a plane: negative is outside, zero counts as inside. Planes from 6 up are
// user planes and take the distance stored in the vertex when its header says there is one; plane
// 11 gives k = 5, so component 1 of the second clip distance slot.
float distance(const clipper_stage *c, const draw_vertex *v, uint32_t plane) {
    const draw_module *draw = c->base.draw;
    if ((v->header & DRAW_VERTEX_HAVE_CLIPDIST) && plane >= 6) {
        const uint32_t k = plane - 6;
        const uint32_t slot = draw_clipdistance_output(draw, k < 4 ? 0 : 1);
        return slot != DRAW_SLOT_NONE ? draw_vertex_slot(v, slot)[k & 3u] : 0.0f;
    }
    const float *p = c->planes[plane];
    return v->clip_pos[0] * p[0] + v->clip_pos[1] * p[1] + v->clip_pos[2] * p[2] + v->clip_pos[3] * p[3];
}

void copy_flat(const clipper_stage *c, draw_vertex *dst, const draw_vertex *src) {
    for (uint32_t i = 0; i < c->flat_count; ++i)
        memcpy(draw_vertex_slot(dst, c->flat[i]), draw_vertex_slot(src, c->flat[i]), 16);
}

// D = A + t (B - A) in clip space, projected again through the viewport.
void interpolate(const clipper_stage *c, draw_vertex *d, float t, const draw_vertex *a, const draw_vertex *b,
                 uint32_t viewport) {
    const draw_module *draw = c->base.draw;
    // Keeping the clip distance flag lets distance() read the interpolated distances when this
    // vertex is tested against a later user plane. The id is unset because the vertex is new and
    // matches no earlier one.
    d->header = (b->header & DRAW_VERTEX_HAVE_CLIPDIST) | (DRAW_VERTEX_ID_UNSET << DRAW_VERTEX_ID_SHIFT);
    for (int k = 0; k < 4; ++k) {
        d->clip_pos[k] = a->clip_pos[k] + t * (b->clip_pos[k] - a->clip_pos[k]);
        d->pre_clip_pos[k] = a->pre_clip_pos[k] + t * (b->pre_clip_pos[k] - a->pre_clip_pos[k]);
    }
    const uint32_t pos = draw_position_output(draw);
    const draw_viewport &vp = draw->viewports[viewport];
    // The window position comes from pre_clip_pos, while plane tests and the screen-space factor
    // use clip_pos. The fourth component stores 1/w, not w.
    float *wp = draw_vertex_slot(d, pos);
    const float *pc = d->pre_clip_pos;
    const float r = 1.0f / pc[3];
    wp[0] = pc[0] * r * vp.scale[0] + vp.translate[0];
    wp[1] = pc[1] * r * vp.scale[1] + vp.translate[1];
    wp[2] = pc[2] * r * vp.scale[2] + vp.translate[2];
    wp[3] = r;
    // The screen-space factor comes from the first axis on which the end points' NDC values
    // differ: clip coordinates that differ can still project to one NDC value (x = -2, w = 2
    // and x = -1, w = 1), which would divide 0 by 0.
    float tn = t;
    for (int k = 0; k < 2; ++k) {
        const float na = a->clip_pos[k] / a->clip_pos[3], nb = b->clip_pos[k] / b->clip_pos[3];
        if (na != nb) {
            // Worked example: a has x = 0, w = 1 and b has x = 3, w = 3. At t = 0.5, d has x =
            // 1.5, w = 2, so NDC 0.75 between 0 and 1, and tn is 0.75 where t is 0.5.
            tn = (d->clip_pos[k] / d->clip_pos[3] - na) / (nb - na);
            break;
        }
    }
    const uint32_t cv = draw_clipvertex_output(draw);
    const uint32_t slots = draw_total_outputs(draw);
    for (uint32_t s = 0; s < slots && s < k_max_slots; ++s) {
        // The position slot already holds window coordinates, and blending it here would overwrite
        // them.
        if (s == pos || s == cv) continue;
        // Flat slots are blended here too, which means nothing for them, so callers run copy_flat
        // after this function and not before.
        const float f = c->noperspective[s] ? tn : t;
        const float *va = draw_vertex_slot(a, s), *vb = draw_vertex_slot(b, s);
        float *vd = draw_vertex_slot(d, s);
        for (int k = 0; k < 4; ++k) vd[k] = va[k] + f * (vb[k] - va[k]);
    }
}

draw_vertex *next_temp(clipper_stage *c) {
    return c->next_temp < k_temps ? c->base.temporaries[c->next_temp++] : nullptr;
}

// ---- interpolation set-up on the first line or triangle ----

void setup_interpolation(clipper_stage *c) {
    uint8_t modes[DRAW_MAX_SLOTS];
    draw_output_interpolation(c->base.draw, modes);
    memset(c->noperspective, 0, sizeof c->noperspective);
    c->flat_count = 0;
    for (uint32_t slot = 0; slot < k_max_slots; ++slot) {
        // flat lists slot numbers for copy_flat, while noperspective is indexed by slot. Constant
        // slots keep the zero from the memset.
        if (modes[slot] == ZIRC_INTERPOLATE_CONSTANT) c->flat[c->flat_count++] = slot;
        else c->noperspective[slot] = modes[slot] == ZIRC_INTERPOLATE_LINEAR;
    }
}

// ---- points ----

void point_plain(draw_prim_stage *s, draw_prim_header *h) {
    if (draw_vertex_clipmask(h->v[0]) == 0) s->next->emit_point(s->next, h);
}

void point_guard_band(draw_prim_stage *s, draw_prim_header *h) {
    const draw_vertex *v = h->v[0];
    const uint32_t mask = draw_vertex_clipmask(v);
    if (mask == 0) {
        s->next->emit_point(s->next, h);
        return;
    }
    if (mask & ~0xFu) return;  // outside a z or user plane
    // The point lies outside x or y planes only, and is still passed on. With w at or below zero
    // the projection has no usable position, so it is dropped.
    if (v->clip_pos[3] <= 0 || not_finite(v->clip_pos[0]) || not_finite(v->clip_pos[1])) return;
    s->next->emit_point(s->next, h);
}

// Chooses the point variant once, so a change of guard_band_points takes effect after the next
// flush. Points need no interpolation set-up because no new vertex is made for them.
void point_first(draw_prim_stage *s, draw_prim_header *h) {
    s->emit_point = s->draw->guard_band_points ? point_guard_band : point_plain;
    s->emit_point(s, h);
}

// ---- lines ----

void line_steady(draw_prim_stage *s, draw_prim_header *h) {
    clipper_stage *c = as_clipper(s);
    draw_vertex *v0 = h->v[0], *v1 = h->v[1];
    const uint32_t m0 = draw_vertex_clipmask(v0), m1 = draw_vertex_clipmask(v1);
    const uint32_t mask = m0 | m1;
    if (mask == 0) {
        s->next->emit_line(s->next, h);
        return;
    }
    // Both ends are outside one same plane, so no part of the line can be visible.
    if (m0 & m1) return;
    const bool first_pv = s->draw->raster && (s->draw->raster->flags & PIPE_RASTER_FLATSHADE_FIRST);
    const draw_vertex *provoking = first_pv ? v0 : v1;
    const uint32_t viewport = viewport_of(s->draw, provoking);
    // t0 and t1 are the fractions cut off at each end, both measured from their own end point.
    // With d0 = -1 and d1 = 3, t0 is -1 / (-1 - 3) = 0.25. Keeping the largest value over the
    // planes leaves the part inside them all.
    float t0 = 0, t1 = 0;
    for (uint32_t bits = mask; bits != 0; bits &= bits - 1) {
        const uint32_t p = static_cast<uint32_t>(__builtin_ctz(bits));
        const float d0 = distance(c, v0, p), d1 = distance(c, v1, p);
        if (not_finite(d0) || not_finite(d1)) return;
        if (d1 < 0) {
            const float t = d1 / (d1 - d0);
            if (t > t1) t1 = t;
        }
        if (d0 < 0) {
            const float t = d0 / (d0 - d1);
            if (t > t0) t0 = t;
        }
        // The two cuts meet or cross, as with t0 = 0.6 and t1 = 0.5, so nothing is left between
        // them.
        if (t0 + t1 >= 1.0f) return;
    }
    // A copy of the header gets the new end points, leaving the caller's primitive and its
    // vertices untouched.
    draw_prim_header out = *h;
    if (m0) {
        interpolate(c, s->temporaries[0], t0, v0, v1, viewport);
        copy_flat(c, s->temporaries[0], provoking);
        out.v[0] = s->temporaries[0];
    }
    if (m1) {
        // The arguments are swapped because t1 runs from v1 towards v0.
        interpolate(c, s->temporaries[1], t1, v1, v0, viewport);
        copy_flat(c, s->temporaries[1], provoking);
        out.v[1] = s->temporaries[1];
    }
    s->next->emit_line(s->next, &out);
}

void line_first(draw_prim_stage *s, draw_prim_header *h) {
    setup_interpolation(as_clipper(s));
    s->emit_line = line_steady;
    s->emit_line(s, h);
}

// ---- triangles ----

bool tri_null(const draw_module *draw, const draw_prim_header &h) {
    const uint32_t pos = draw_position_output(draw);
    const float *a = draw_vertex_slot(h.v[0], pos), *b = draw_vertex_slot(h.v[1], pos), *c = draw_vertex_slot(h.v[2], pos);
    const float e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float f[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float x = e[1] * f[2] - e[2] * f[1], y = e[2] * f[0] - e[0] * f[2], z = e[0] * f[1] - e[1] * f[0];
    return x * x + y * y + z * z == 0.0f;
}

// Splits the convex polygon into a fan around list[0], placed where the flat-shading convention
// looks for the provoking vertex. The edge constants follow that rotation, so interior fan edges
// are never flagged. With n = 4 and the last vertex provoking, the triangles are (1, 2, 0) with
// first and middle edges and (2, 3, 0) with middle and last.
void emit_polygon(clipper_stage *c, const draw_prim_header &in, draw_vertex **list, const uint8_t *edges, uint32_t n) {
    draw_prim_stage *s = &c->base;
    const bool first_pv = s->draw->raster && (s->draw->raster->flags & PIPE_RASTER_FLATSHADE_FIRST);
    uint16_t edge_first, edge_middle, edge_last;
    if (first_pv) {
        edge_first = DRAW_PRIM_EDGE0;
        edge_middle = DRAW_PRIM_EDGE1;
        edge_last = DRAW_PRIM_EDGE2;
    } else {
        edge_first = DRAW_PRIM_EDGE2;
        edge_middle = DRAW_PRIM_EDGE0;
        edge_last = DRAW_PRIM_EDGE1;
    }
    if (!edges[0]) edge_first = 0;
    draw_prim_header h{in.det, static_cast<uint16_t>(DRAW_PRIM_RESET_STIPPLE | edge_first | edge_middle), 0, {}};
    bool emitted = false, prev_null = false;
    // The stipple reset and the first edge belong to the first triangle alone, so later ones start
    // from the middle edge.
    for (uint32_t i = 2; i < n; ++i, h.flags = edge_middle) {
        if (first_pv) {
            h.v[0] = list[0];
            h.v[1] = list[i - 1];
            h.v[2] = list[i];
        } else {
            h.v[0] = list[i - 1];
            h.v[1] = list[i];
            h.v[2] = list[0];
        }
        if (!edges[i - 1]) h.flags &= static_cast<uint16_t>(~edge_middle);
        if (i == n - 1 && edges[i]) h.flags |= edge_last;
        const bool null = tri_null(s->draw, h);
        // Cutting through a vertex that lies on a plane makes coincident points and so null
        // triangles. One is passed on only if nothing was emitted before it, so a wholly
        // degenerate polygon still yields one triangle.
        if (null && (emitted || prev_null)) {
            prev_null = true;
            continue;
        }
        prev_null = null;
        if (!null) emitted = true;
        s->next->emit_triangle(s->next, &h);
    }
}

void tri_steady(draw_prim_stage *s, draw_prim_header *h) {
    clipper_stage *c = as_clipper(s);
    const uint32_t m0 = draw_vertex_clipmask(h->v[0]), m1 = draw_vertex_clipmask(h->v[1]),
                   m2 = draw_vertex_clipmask(h->v[2]);
    uint32_t mask = m0 | m1 | m2;
    if (mask == 0) {
        s->next->emit_triangle(s->next, h);
        return;
    }
    if (m0 & m1 & m2) return;
    const bool first_pv = s->draw->raster && (s->draw->raster->flags & PIPE_RASTER_FLATSHADE_FIRST);
    draw_vertex *provoking = first_pv ? h->v[0] : h->v[2];
    const uint32_t viewport = viewport_of(s->draw, provoking);
    // Temporaries are reused from the start for each clipped triangle, so vertices handed on for
    // the previous one are overwritten.
    c->next_temp = 0;
    draw_vertex *lists[2][k_max_list + 1];
    uint8_t edge_lists[2][k_max_list + 1];
    draw_vertex **in = lists[0], **out = lists[1];
    uint8_t *in_e = edge_lists[0], *out_e = edge_lists[1];
    uint32_t n = 3;
    for (int i = 0; i < 3; ++i) {
        in[i] = h->v[i];
        in_e[i] = (h->flags >> i) & 1u;
    }
    // Cuts the polygon by one plane per pass, the output of one being the input of the next.
    // Planes that no input vertex violates are skipped, since the pieces stay within the original
    // triangle.
    while (mask && n >= 3) {
        const uint32_t p = static_cast<uint32_t>(__builtin_ctz(mask));
        mask &= mask - 1;
        const bool user = p >= 6;
        float dp_prev = distance(c, in[0], p);
        if (not_finite(dp_prev) || n >= k_max_list) return;
        // Repeating the first vertex lets the loop below treat the closing edge like the others.
        in[n] = in[0];
        in_e[n] = in_e[0];
        uint32_t outn = 0;
        for (uint32_t j = 1; j <= n; ++j) {
            draw_vertex *prev = in[j - 1], *cur = in[j];
            const float dp = distance(c, cur, p);
            if (not_finite(dp)) return;
            if (dp_prev >= 0) {
                if (outn >= k_max_list) return;
                out[outn] = prev;
                out_e[outn++] = in_e[j - 1];
            }
            // A zero distance also passes. With dp_prev = 0 and dp = 1, prev is kept and a new
            // vertex at t = 0 lands on the same spot; equal distances are excluded because they
            // would divide by zero.
            if (dp * dp_prev <= 0 && dp != dp_prev) {
                draw_vertex *nv = next_temp(c);
                if (!nv || outn >= k_max_list) return;
                if (dp < 0) {
                    // For an edge that truly crosses, both branches interpolate from the outside
                    // vertex towards the inside one. Neighbouring triangles that walk a shared
                    // edge in opposite directions thus compute the same point and leave no crack.
                    interpolate(c, nv, dp / (dp - dp_prev), cur, prev, viewport);
                    if (user) {
                        nv->header |= DRAW_VERTEX_EDGEFLAG;
                        out_e[outn] = 1;
                    } else {
                        nv->header &= ~DRAW_VERTEX_EDGEFLAG;
                        out_e[outn] = in_e[j - 1];
                    }
                } else {
                    interpolate(c, nv, dp_prev / (dp_prev - dp), prev, cur, viewport);
                    nv->header = (nv->header & ~DRAW_VERTEX_EDGEFLAG) | (prev->header & DRAW_VERTEX_EDGEFLAG);
                    out_e[outn] = in_e[j - 1];
                }
                out[outn++] = nv;
            }
            dp_prev = dp;
        }
        std::swap(in, out);
        std::swap(in_e, out_e);
        n = outn;
    }
    if (n < 3) return;
    // Every emitted triangle has list[0] as its provoking vertex (emit_polygon): it carries
    // the flat values, the layer and the viewport index of the input's provoking vertex.
    if (c->flat_count && in[0] != provoking) {
        draw_vertex *copy = next_temp(c);
        if (!copy) return;
        // The vertex is copied because in[0] may be an input vertex that other primitives share,
        // and writing flat values into it would change them. The copy's id is then unset so that
        // it isn't taken for the original.
        memcpy(copy, in[0], draw_current_vertex_size(s->draw));
        copy_flat(c, copy, provoking);
        draw_vertex_set_id(copy, DRAW_VERTEX_ID_UNSET);
        in[0] = copy;
    }
    emit_polygon(c, *h, in, in_e, n);
}

void tri_first(draw_prim_stage *s, draw_prim_header *h) {
    setup_interpolation(as_clipper(s));
    s->emit_triangle = tri_steady;
    s->emit_triangle(s, h);
}

// Restores the "first" functions before passing the flush on, so the next primitive reads the
// interpolation modes and guard band setting afresh.
void clip_flush(draw_prim_stage *s, uint32_t flags) {
    s->emit_point = point_first;
    s->emit_line = line_first;
    s->emit_triangle = tri_first;
    if (s->next) s->next->flush_stage(s->next, flags);
}

void clip_restart(draw_prim_stage *s) {
    if (s->next) s->next->restart_line_stipple(s->next);
}

void clip_destroy(draw_prim_stage *s) {
    draw_free_stage_temps(s);
    free(s);
}

}  // namespace

draw_prim_stage *draw_new_clipper_stage(draw_module *draw) {
    // Zeroed memory matters here: next and the temporaries start out null, and clip_flush and
    // clip_restart test next before using it.
    auto *c = static_cast<clipper_stage *>(calloc(1, sizeof(clipper_stage)));
    if (!c) return nullptr;
    draw_prim_stage *s = &c->base;
    s->draw = draw;
    s->name = "clipper";
    s->emit_point = point_first;
    s->emit_line = line_first;
    s->emit_triangle = tri_first;
    s->flush_stage = clip_flush;
    s->restart_line_stipple = clip_restart;
    s->destroy_stage = clip_destroy;
    c->planes = draw->planes;
    if (!draw_alloc_stage_temps(s, k_temps)) {
        // clip_destroy also serves as the failure path, so draw_free_stage_temps runs here after
        // an allocation that did not succeed.
        clip_destroy(s);
        return nullptr;
    }
    return s;
}
