// The polygon stages: "cull", "twoside", "offset", "flatshade" and "unfilled".
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "pipe/draw/draw_private.h"

namespace {

// Drops, rewrites or splits primitives on their way down a chain of stages, where each stage hands
// its result to s->next. Settings are latched lazily: a first-primitive hook reads the raster
// state or shader summaries, installs the steady hook in its own place and runs it on the same
// primitive. A flush puts the first hooks back, so latched state may change only across a flush.
// The stages share the header's det: cull_triangle() computes it, and the later stages read it for
// facing, with negative meaning counter-clockwise in window space.
void pass_flush(draw_prim_stage *s, uint32_t flags) { s->next->flush_stage(s->next, flags); }

// Lets callers read flags without a null check: with no raster state bound they get a
// value-initialised description.
const pipe_raster_desc &raster_of(const draw_module *draw) {
    static const pipe_raster_desc k_none{};
    return draw->raster ? *draw->raster : k_none;
}

const float *window_pos(const draw_module *draw, const draw_vertex *v) {
    return draw_vertex_slot(v, draw_position_output(draw));
}

// Semantic name and index of output slot `slot` of the last vertex stage, extra outputs included.
bool output_semantic(const draw_module *draw, uint32_t slot, uint32_t *name, uint32_t *index) {
    // Slots number the shader's outputs first and the extras straight after: with n = 5 and two
    // extras, slot 6 reads extra entry 1 and slot 7 fails.
    const uint32_t n = draw_num_outputs(draw);
    if (slot < n) {
        const zirc_shader_summary *s = draw_output_summary(draw);
        // The summary holds at most ZIRC_SCAN_MAX_IO entries, so a slot beyond that has no known
        // semantic and its arrays must not be read.
        if (!s || slot >= ZIRC_SCAN_MAX_IO) return false;
        *name = s->output_names[slot];
        *index = s->output_name_indices[slot];
        return true;
    }
    if (slot - n >= draw->extra_count) return false;
    *name = draw->extra_names[slot - n];
    *index = draw->extra_indices[slot - n];
    return true;
}

// ---- cull ----

struct cull_stage {
    // Must stay the first member: as_cull() casts the base pointer to the whole stage, and the
    // other stages here do the same.
    draw_prim_stage base;
    uint32_t cull_faces;  // bit 0 front, bit 1 back
    uint32_t front_ccw;
};
cull_stage *as_cull(draw_prim_stage *s) { return reinterpret_cast<cull_stage *>(s); }

// Whether cull distance i of the vertex is out: negative, infinite or not a number.
bool distance_out(const draw_module *draw, const draw_vertex *v, uint32_t i) {
    // Distances are packed four to a slot: i = 5 is component 1 of the second cull-distance slot.
    const uint32_t slot = draw_culldistance_output(draw, i / 4);
    if (slot == DRAW_SLOT_NONE) return false;
    const float d = draw_vertex_slot(v, slot)[i % 4];
    // The negated >= makes NaN count as out, since a comparison with NaN is false.
    return !(d >= 0.0f) || isinf(d);
}

// Whether some cull distance is out at all `n` vertices of the primitive.
bool culled_by_distance(const draw_module *draw, const draw_prim_header *h, uint32_t n) {
    const uint32_t count = draw_num_culldistances(draw);
    for (uint32_t i = 0; i < count; ++i) {
        bool all = true;
        // The same distance must be out at all n vertices. Two vertices that are out on different
        // distances keep the primitive, and the loop stops at the first vertex that is in.
        for (uint32_t k = 0; k < n && all; ++k) all = distance_out(draw, h->v[k], i);
        if (all) return true;
    }
    return false;
}

void cull_point_test(draw_prim_stage *s, draw_prim_header *h) {
    if (!culled_by_distance(s->draw, h, 1)) s->next->emit_point(s->next, h);
}
void cull_line_test(draw_prim_stage *s, draw_prim_header *h) {
    if (!culled_by_distance(s->draw, h, 2)) s->next->emit_line(s->next, h);
}

// Stores det, twice the signed area, in the header before testing the face, because the stages
// below depend on it. For window positions (0,0), (10,0) and (0,10), e = (0,-10) and f = (10,-10),
// so det = 100, which is clockwise with y pointing down.
void cull_triangle(draw_prim_stage *s, draw_prim_header *h) {
    cull_stage *c = as_cull(s);
    if (draw_num_culldistances(s->draw) && culled_by_distance(s->draw, h, 3)) return;
    const float *p0 = window_pos(s->draw, h->v[0]), *p1 = window_pos(s->draw, h->v[1]),
                *p2 = window_pos(s->draw, h->v[2]);
    const float ex = p0[0] - p2[0], ey = p0[1] - p2[1], fx = p1[0] - p2[0], fy = p1[1] - p2[1];
    h->det = ex * fy - ey * fx;
    // A triangle without area goes whatever the cull mode. This also keeps a zero det from
    // reaching the division in offset_triangle() further down the chain.
    if (h->det == 0.0f) return;
    const uint32_t ccw = h->det < 0.0f;
    // Both values are 0 or 1, so equality means the front face. With front_ccw = 0, a triangle of
    // det 100 gets face 1 and is dropped if bit 0 of cull_faces is set.
    const uint32_t face = ccw == c->front_ccw ? 1u : 2u;
    if (face & c->cull_faces) return;
    s->next->emit_triangle(s->next, h);
}

void cull_first_point(draw_prim_stage *s, draw_prim_header *h) {
    // Chosen once per flush: without cull distances, later points go through the plain pass hook
    // and skip the test.
    s->emit_point = draw_num_culldistances(s->draw) ? cull_point_test : draw_pass_point;
    s->emit_point(s, h);
}
void cull_first_line(draw_prim_stage *s, draw_prim_header *h) {
    s->emit_line = draw_num_culldistances(s->draw) ? cull_line_test : draw_pass_line;
    s->emit_line(s, h);
}
void cull_first_triangle(draw_prim_stage *s, draw_prim_header *h) {
    const uint32_t f = raster_of(s->draw).flags;
    as_cull(s)->cull_faces = (f >> PIPE_RASTER_CULL_SHIFT) & 3u;
    as_cull(s)->front_ccw = (f & PIPE_RASTER_FRONT_CCW) != 0;
    s->emit_triangle = cull_triangle;
    cull_triangle(s, h);
}
void cull_arm(draw_prim_stage *s) {
    s->emit_point = cull_first_point;
    s->emit_line = cull_first_line;
    s->emit_triangle = cull_first_triangle;
}
void cull_flush(draw_prim_stage *s, uint32_t flags) {
    cull_arm(s);
    pass_flush(s, flags);
}

// ---- twoside ----

struct twoside_stage {
    draw_prim_stage base;
    // Makes det * sign negative for back faces: -1 when the front is counter-clockwise, else 1.
    float sign;
    // Output slots of colours 0 and 1 for each side, or -1 where the shader does not write one.
    int32_t front[2], back[2];
};
twoside_stage *as_twoside(draw_prim_stage *s) { return reinterpret_cast<twoside_stage *>(s); }

void twoside_triangle(draw_prim_stage *s, draw_prim_header *h) {
    twoside_stage *t = as_twoside(s);
    if (h->det * t->sign >= 0.0f) {
        s->next->emit_triangle(s->next, h);
        return;
    }
    // A back face needs its own header and vertices: its front-colour slots are overwritten, and a
    // neighbouring front face may share the original vertices.
    draw_prim_header out = *h;
    for (uint32_t i = 0; i < 3; ++i) {
        draw_vertex *copy = draw_stage_copy_vertex(s, h->v[i], i);
        // A colour is replaced only when both of its slots exist; otherwise the front value stays.
        for (uint32_t k = 0; k < 2; ++k)
            if (t->front[k] >= 0 && t->back[k] >= 0)
                memcpy(draw_vertex_slot(copy, static_cast<uint32_t>(t->front[k])),
                       draw_vertex_slot(copy, static_cast<uint32_t>(t->back[k])), 16);
        out.v[i] = copy;
    }
    s->next->emit_triangle(s->next, &out);
}

void twoside_first_triangle(draw_prim_stage *s, draw_prim_header *h) {
    twoside_stage *t = as_twoside(s);
    t->front[0] = t->front[1] = t->back[0] = t->back[1] = -1;
    const uint32_t n = draw_num_outputs(s->draw);
    if (const zirc_shader_summary *sum = draw_output_summary(s->draw)) {
        for (uint32_t i = 0; i < n && i < ZIRC_SCAN_MAX_IO; ++i) {
            const uint32_t k = sum->output_name_indices[i] == 0 ? 0 : 1;
            if (sum->output_names[i] == ZIRC_SEMANTIC_COLOR) t->front[k] = static_cast<int32_t>(i);
            else if (sum->output_names[i] == ZIRC_SEMANTIC_BCOLOR) t->back[k] = static_cast<int32_t>(i);
        }
    }
    t->sign = (raster_of(s->draw).flags & PIPE_RASTER_FRONT_CCW) ? -1.0f : 1.0f;
    s->emit_triangle = twoside_triangle;
    twoside_triangle(s, h);
}
void twoside_flush(draw_prim_stage *s, uint32_t flags) {
    s->emit_triangle = twoside_first_triangle;
    pass_flush(s, flags);
}

// ---- offset ----

struct offset_stage {
    draw_prim_stage base;
    // With float depth, units stays a count that each triangle multiplies by its own depth step;
    // otherwise it already holds a depth amount.
    float scale, units, clamp;
    float units_float_error;  // the units times 2^-21: four units in the last place, per unit
};
offset_stage *as_offset(draw_prim_stage *s) { return reinterpret_cast<offset_stage *>(s); }

float saturate(float z) { return z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z); }

// Takes the depth slopes from the cross product of the two edges that also define det, so h->det
// must already be set and non-zero. For (0,0,0), (10,0,1) and (0,10,0), a = -10, b = 0 and det =
// 100, so dzdx = 0.1 and dzdy = 0. The steeper slope is scaled, then the units are added.
void offset_triangle(draw_prim_stage *s, draw_prim_header *h) {
    offset_stage *o = as_offset(s);
    draw_module *draw = s->draw;
    const uint32_t pos = draw_position_output(draw);
    draw_prim_header out = *h;
    float *p[3];
    for (uint32_t i = 0; i < 3; ++i) {
        out.v[i] = draw_stage_copy_vertex(s, h->v[i], i);
        p[i] = draw_vertex_slot(out.v[i], pos);
    }
    const float inv = 1.0f / h->det;
    const float ex = p[0][0] - p[2][0], ey = p[0][1] - p[2][1], ez = p[0][2] - p[2][2];
    const float fx = p[1][0] - p[2][0], fy = p[1][1] - p[2][1], fz = p[1][2] - p[2][2];
    const float a = ey * fz - ez * fy, b = ez * fx - ex * fz;
    const float dzdx = fabsf(a * inv), dzdy = fabsf(b * inv);
    float offset = (dzdx > dzdy ? dzdx : dzdy) * o->scale;
    if (draw->float_depth) {
        // The step of the largest depth's exponent: 2^(E - 150) for biased exponent E.
        float maxz = p[0][2];
        if (p[1][2] > maxz) maxz = p[1][2];
        if (p[2][2] > maxz) maxz = p[2][2];
        uint32_t bits;
        memcpy(&bits, &maxz, 4);
        const int32_t e = static_cast<int32_t>((bits >> 23) & 0xFFu);
        // For maxz = 0.5, e is 126 and the step is 2^-24, the float spacing at that depth. Below e
        // = 24 the step would fall under the smallest normal float, 2^-126, and counts as zero.
        const float bias = e < 24 ? 0.0f : ldexpf(1.0f, e - 150);
        offset += o->units * bias;
    } else {
        offset += o->units;
    }
    if (dzdx != 0.0f || dzdy != 0.0f) {
        // The rasterizer evaluates a sloped triangle's depth plane in single precision, from
        // the window origin: each evaluation may be off by a few units in the last place of
        // the largest term it sums (the depth, dz/dx x, dz/dy y). One resolvable step is kept
        // distinct through both evaluations (of the triangle drawn with and without the
        // offset) only when the units move the depth by that much more.
        float xm = 0.0f, ym = 0.0f, zm = 0.0f;
        for (uint32_t i = 0; i < 3; ++i) {
            xm = fmaxf(xm, fabsf(p[i][0]));
            ym = fmaxf(ym, fabsf(p[i][1]));
            zm = fmaxf(zm, fabsf(p[i][2]));
        }
        const float largest = zm + dzdx * (xm + 2.0f) + dzdy * (ym + 2.0f);
        // This term has the sign of the units, so it moves the depth further in the direction they
        // ask for.
        offset += o->units_float_error * largest;
    }
    // The sign of clamp picks the bound: negative is a floor, positive a ceiling, and zero sets no
    // limit. With clamp = -0.01, an offset of -0.05 becomes -0.01. Clamping comes after the
    // rounding term so that the limit covers the whole sum.
    if (o->clamp < 0.0f) offset = offset > o->clamp ? offset : o->clamp;
    else if (o->clamp > 0.0f) offset = offset < o->clamp ? offset : o->clamp;
    for (uint32_t i = 0; i < 3; ++i) p[i][2] = saturate(p[i][2] + offset);
    s->next->emit_triangle(s->next, &out);
}

void offset_first_triangle(draw_prim_stage *s, draw_prim_header *h) {
    offset_stage *o = as_offset(s);
    const pipe_raster_desc &r = raster_of(s->draw);
    const uint32_t front = (r.flags >> PIPE_RASTER_FILL_FRONT_SHIFT) & 3u;
    const uint32_t back = (r.flags >> PIPE_RASTER_FILL_BACK_SHIFT) & 3u;
    const bool front_ccw = (r.flags & PIPE_RASTER_FRONT_CCW) != 0;
    // The back mode applies only when the two modes differ and the winding disagrees with
    // front_ccw; with equal modes the face makes no difference.
    const uint32_t mode = front != back && (h->det < 0.0f) != front_ccw ? back : front;
    // The enable bit follows how the face will be drawn, not the primitive seen here: a triangle
    // headed for outlines obeys the line bit.
    const uint32_t bit = mode == 0 ? PIPE_RASTER_OFFSET_TRI : mode == 1 ? PIPE_RASTER_OFFSET_LINE : PIPE_RASTER_OFFSET_POINT;
    if (r.flags & bit) {
        o->scale = r.offset_scale;
        o->clamp = r.offset_clamp;
        o->units = s->draw->float_depth ? r.offset_units
                                        : static_cast<float>(static_cast<double>(r.offset_units) * s->draw->mrd);
        o->units_float_error = ldexpf(r.offset_units, -21);
    } else {
        // With zeros the steady hook adds no offset, though it still limits the depths to 0..1.
        o->scale = o->units = o->clamp = o->units_float_error = 0.0f;
    }
    s->emit_triangle = offset_triangle;
    offset_triangle(s, h);
}
void offset_flush(draw_prim_stage *s, uint32_t flags) {
    s->emit_triangle = offset_first_triangle;
    pass_flush(s, flags);
}

// ---- flatshade ----

struct flatshade_stage {
    draw_prim_stage base;
    uint32_t flat_count;
    uint32_t flat[DRAW_MAX_SHADER_OUTPUTS + DRAW_MAX_EXTRA_OUTPUTS];
    uint8_t first_vertex;  // the provoking vertex is the first, else the last
};
flatshade_stage *as_flat(draw_prim_stage *s) { return reinterpret_cast<flatshade_stage *>(s); }

void copy_flat(const flatshade_stage *f, draw_vertex *dst, const draw_vertex *src) {
    for (uint32_t i = 0; i < f->flat_count; ++i)
        memcpy(draw_vertex_slot(dst, f->flat[i]), draw_vertex_slot(src, f->flat[i]), 16);
}

void flat_line(draw_prim_stage *s, draw_prim_header *h) {
    flatshade_stage *f = as_flat(s);
    draw_prim_header out = *h;
    const uint32_t pv = f->first_vertex ? 0 : 1, other = 1 - pv;
    // The provoking vertex goes on unchanged. Only the other end is copied, because its flat slots
    // are overwritten.
    out.v[other] = draw_stage_copy_vertex(s, h->v[other], 0);
    copy_flat(f, out.v[other], h->v[pv]);
    s->next->emit_line(s->next, &out);
}

void flat_triangle(draw_prim_stage *s, draw_prim_header *h) {
    flatshade_stage *f = as_flat(s);
    draw_prim_header out = *h;
    const uint32_t pv = f->first_vertex ? 0 : 2;
    // Scratch vertices are numbered apart from i, so two are enough whichever vertex provokes:
    // with first_vertex set, vertices 1 and 2 use scratch 0 and 1.
    uint32_t t = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        if (i == pv) continue;
        out.v[i] = draw_stage_copy_vertex(s, h->v[i], t++);
        copy_flat(f, out.v[i], h->v[pv]);
    }
    s->next->emit_triangle(s->next, &out);
}

// The fragment program's interpolation of input (name, index), or -1 when it has none.
int32_t fs_interp(const draw_module *draw, uint32_t name, uint32_t index) {
    if (!draw->fs) return -1;
    const zirc_shader_summary &fi = draw->fs->info;
    for (uint32_t i = 0; i < fi.input_count && i < ZIRC_SCAN_MAX_IO; ++i)
        if (fi.input_names[i] == name && fi.input_name_indices[i] == index) return fi.input_interp[i];
    return -1;
}

// Collects the output slots that are to be constant over a primitive. Extra outputs are included,
// so they must be added before the first line or triangle after a flush. Both hooks are installed
// whichever kind came first, as one list serves lines and triangles.
void build_flat_list(flatshade_stage *f) {
    draw_module *draw = f->base.draw;
    const pipe_raster_desc &r = raster_of(draw);
    int32_t colour[2];
    // The flat-shade flag sets the default for both colours. The loop below overrides it where the
    // fragment program declares a mode of its own; an input marked ZIRC_INTERPOLATE_COLOR keeps
    // the default.
    colour[0] = colour[1] = (r.flags & PIPE_RASTER_FLATSHADE) ? ZIRC_INTERPOLATE_CONSTANT : ZIRC_INTERPOLATE_PERSPECTIVE;
    if (draw->fs) {
        const zirc_shader_summary &fi = draw->fs->info;
        for (uint32_t i = 0; i < fi.input_count && i < ZIRC_SCAN_MAX_IO; ++i)
            if (fi.input_names[i] == ZIRC_SEMANTIC_COLOR && fi.input_interp[i] != ZIRC_INTERPOLATE_COLOR &&
                fi.input_name_indices[i] < 2)
                colour[fi.input_name_indices[i]] = fi.input_interp[i];
    }
    f->flat_count = 0;
    const uint32_t total = draw_total_outputs(draw);
    for (uint32_t slot = 0; slot < total && f->flat_count < DRAW_MAX_SHADER_OUTPUTS + DRAW_MAX_EXTRA_OUTPUTS; ++slot) {
        uint32_t name = 0, index = 0;
        if (!output_semantic(draw, slot, &name, &index)) continue;
        int32_t mode;
        // A back colour follows the mode of the front colour with the same index, so both sides of
        // a surface are shaded alike.
        if ((name == ZIRC_SEMANTIC_COLOR || name == ZIRC_SEMANTIC_BCOLOR) && index < 2) mode = colour[index];
        else mode = fs_interp(draw, name, index);
        if (mode == ZIRC_INTERPOLATE_CONSTANT) f->flat[f->flat_count++] = slot;
    }
    f->first_vertex = (r.flags & PIPE_RASTER_FLATSHADE_FIRST) != 0;
    f->base.emit_line = flat_line;
    f->base.emit_triangle = flat_triangle;
}

void flat_first_line(draw_prim_stage *s, draw_prim_header *h) {
    build_flat_list(as_flat(s));
    flat_line(s, h);
}
void flat_first_triangle(draw_prim_stage *s, draw_prim_header *h) {
    build_flat_list(as_flat(s));
    flat_triangle(s, h);
}
void flat_flush(draw_prim_stage *s, uint32_t flags) {
    s->emit_line = flat_first_line;
    s->emit_triangle = flat_first_triangle;
    pass_flush(s, flags);
}

// ---- unfilled ----

struct unfilled_stage {
    draw_prim_stage base;
    uint32_t mode[2];  // [0] counter-clockwise, [1] clockwise: 0 fill, 1 line, 2 point
    // Output slot that receives the facing value; negative turns write_face() off.
    int32_t face_slot;
};
unfilled_stage *as_unfilled(draw_prim_stage *s) { return reinterpret_cast<unfilled_stage *>(s); }

// Stores the facing in the vertices themselves because the lines and points built from them have a
// det of zero and can no longer tell which side they came from.
void write_face(draw_prim_stage *s, draw_prim_header *h) {
    const int32_t slot = as_unfilled(s)->face_slot;
    if (slot < 0) return;
    const bool front_ccw = (raster_of(s->draw).flags & PIPE_RASTER_FRONT_CCW) != 0;
    const bool front = front_ccw ? h->det < 0.0f : h->det >= 0.0f;
    const float value = front ? 1.0f : 0.0f;
    for (uint32_t i = 0; i < 3; ++i) {
        float *f = draw_vertex_slot(h->v[i], static_cast<uint32_t>(slot));
        f[0] = f[1] = f[2] = f[3] = value;
        // The last triangle to use this vertex may have faced the other way. Dropping the id makes
        // the vbuf stage convert the vertex again instead of reusing an entry with the old value.
        draw_vertex_set_id(h->v[i], DRAW_VERTEX_ID_UNSET);
    }
}

void unfilled_edge(draw_prim_stage *s, draw_vertex *a, draw_vertex *b) {
    draw_prim_header line{0.0f, 0, 0, {a, b, nullptr}};
    s->next->emit_line(s->next, &line);
}
void unfilled_point(draw_prim_stage *s, draw_vertex *a) {
    draw_prim_header point{0.0f, 0, 0, {a, nullptr, nullptr}};
    s->next->emit_point(s->next, &point);
}

void unfilled_triangle(draw_prim_stage *s, draw_prim_header *h) {
    const uint32_t mode = as_unfilled(s)->mode[h->det >= 0.0f ? 1 : 0];
    draw_vertex *const *v = h->v;
    if (mode == 0) {
        s->next->emit_triangle(s->next, h);
    } else if (mode == 1) {
        // The lines made by unfilled_edge() carry no flags, so the reset has to travel as a call,
        // ahead of the first edge.
        if (h->flags & DRAW_PRIM_RESET_STIPPLE) s->next->restart_line_stipple(s->next);
        write_face(s, h);
        // The order v2-v0, v0-v1, v1-v2 walks the outline end to end, so a stipple pattern can run
        // on from edge to edge. An edge is drawn only if both its header bit and the flag of its
        // starting vertex are set.
        if ((h->flags & DRAW_PRIM_EDGE2) && draw_vertex_edgeflag(v[2])) unfilled_edge(s, v[2], v[0]);
        if ((h->flags & DRAW_PRIM_EDGE0) && draw_vertex_edgeflag(v[0])) unfilled_edge(s, v[0], v[1]);
        if ((h->flags & DRAW_PRIM_EDGE1) && draw_vertex_edgeflag(v[1])) unfilled_edge(s, v[1], v[2]);
    } else {
        write_face(s, h);
        // Each corner is tied to the edge that starts there. The shift relies on the three edge
        // bits being adjacent and in order.
        for (uint32_t i = 0; i < 3; ++i)
            if ((h->flags & (DRAW_PRIM_EDGE0 << i)) && draw_vertex_edgeflag(v[i])) unfilled_point(s, v[i]);
    }
}

void unfilled_first_triangle(draw_prim_stage *s, draw_prim_header *h) {
    unfilled_stage *u = as_unfilled(s);
    const uint32_t f = raster_of(s->draw).flags;
    const uint32_t front = (f >> PIPE_RASTER_FILL_FRONT_SHIFT) & 3u, back = (f >> PIPE_RASTER_FILL_BACK_SHIFT) & 3u;
    const bool front_ccw = (f & PIPE_RASTER_FRONT_CCW) != 0;
    // Modes arrive by face and are kept by winding. With front = 1, back = 0 and front_ccw false,
    // mode[1] becomes 1, so clockwise triangles turn into outlines.
    u->mode[0] = front_ccw ? front : back;
    u->mode[1] = front_ccw ? back : front;
    s->emit_triangle = unfilled_triangle;
    unfilled_triangle(s, h);
}
void unfilled_flush(draw_prim_stage *s, uint32_t flags) {
    pass_flush(s, flags);
    s->emit_triangle = unfilled_first_triangle;
}

}  // namespace

draw_prim_stage *draw_new_cull_stage(draw_module *draw) {
    // The last argument matches the number of scratch vertices a stage copies into; cull changes
    // no vertex and asks for none.
    cull_stage *s = draw_alloc_stage<cull_stage>(draw, "cull", 0);
    if (!s) return nullptr;
    cull_arm(&s->base);
    s->base.flush_stage = cull_flush;
    return &s->base;
}

draw_prim_stage *draw_new_twoside_stage(draw_module *draw) {
    twoside_stage *s = draw_alloc_stage<twoside_stage>(draw, "twoside", 3);
    if (!s) return nullptr;
    s->base.emit_triangle = twoside_first_triangle;
    s->base.flush_stage = twoside_flush;
    return &s->base;
}

draw_prim_stage *draw_new_offset_stage(draw_module *draw) {
    offset_stage *s = draw_alloc_stage<offset_stage>(draw, "offset", 3);
    if (!s) return nullptr;
    s->base.emit_triangle = offset_first_triangle;
    s->base.flush_stage = offset_flush;
    return &s->base;
}

draw_prim_stage *draw_new_flatshade_stage(draw_module *draw) {
    flatshade_stage *s = draw_alloc_stage<flatshade_stage>(draw, "flatshade", 2);
    if (!s) return nullptr;
    s->base.emit_line = flat_first_line;
    s->base.emit_triangle = flat_first_triangle;
    s->base.flush_stage = flat_flush;
    return &s->base;
}

draw_prim_stage *draw_new_unfilled_stage(draw_module *draw) {
    unfilled_stage *s = draw_alloc_stage<unfilled_stage>(draw, "unfilled", 0);
    if (!s) return nullptr;
    // Slot 0 is a valid output, so the absence of a slot needs -1.
    s->face_slot = -1;
    s->base.emit_triangle = unfilled_first_triangle;
    s->base.flush_stage = unfilled_flush;
    return &s->base;
}

// Adds a facing output only when a face is drawn unfilled and the fragment program reads it. The
// slot is cleared first, so an early return leaves no stale slot behind.
void draw_unfilled_face_slot(draw_module *draw, draw_prim_stage *stage) {
    unfilled_stage *u = as_unfilled(stage);
    u->face_slot = -1;
    const uint32_t f = raster_of(draw).flags;
    const bool unfilled = ((f >> PIPE_RASTER_FILL_FRONT_SHIFT) & 3u) != 0 || ((f >> PIPE_RASTER_FILL_BACK_SHIFT) & 3u) != 0;
    if (!unfilled || !draw->fs) return;
    const zirc_shader_summary &fi = draw->fs->info;
    for (uint32_t i = 0; i < fi.input_count && i < ZIRC_SCAN_MAX_IO; ++i)
        if (fi.input_names[i] == ZIRC_SEMANTIC_FACE) {
            u->face_slot = draw_add_extra_output(draw, ZIRC_SEMANTIC_FACE, 0);
            return;
        }
}
