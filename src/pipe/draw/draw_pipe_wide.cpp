// The line and point stages: "stipple" cuts lines into dashes, "wide-line" and "wide-point"
// turn lines and points into pairs of triangles (with point-sprite coordinates).
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "pipe/draw/draw_private.h"
#include "pipe/p_driver.h"

namespace {

const pipe_raster_desc &raster_of(const draw_module *draw) {
    static const pipe_raster_desc k_none{};
    return draw->raster ? *draw->raster : k_none;
}

void emit_quad(draw_prim_stage *s, float det, draw_vertex *c0, draw_vertex *c1, draw_vertex *c2, draw_vertex *c3) {
    draw_prim_header t0{det, 0, 0, {c0, c2, c3}};
    s->next->emit_triangle(s->next, &t0);
    draw_prim_header t1{det, 0, 0, {c0, c3, c1}};
    s->next->emit_triangle(s->next, &t1);
}

// ---- stipple ----

struct stipple_stage {
    draw_prim_stage base;
    float counter;
    uint32_t pattern;
    uint32_t factor;
};
stipple_stage *as_stipple(draw_prim_stage *s) { return reinterpret_cast<stipple_stage *>(s); }

// Every output slot of `dst` becomes a + t (b - a), slot by slot.
void lerp_vertex(const draw_module *draw, draw_vertex *dst, const draw_vertex *a, const draw_vertex *b, float t) {
    const uint32_t n = draw_total_outputs(draw);
    for (uint32_t slot = 0; slot < n; ++slot) {
        const float *pa = draw_vertex_slot(a, slot), *pb = draw_vertex_slot(b, slot);
        float *d = draw_vertex_slot(dst, slot);
        for (uint32_t k = 0; k < 4; ++k) d[k] = pa[k] + t * (pb[k] - pa[k]);
    }
}

void stipple_segment(draw_prim_stage *s, const draw_prim_header *h, float t0, float t1) {
    draw_prim_header out = *h;
    if (t0 > 0.0f) {
        out.v[0] = draw_stage_copy_vertex(s, h->v[0], 0);
        lerp_vertex(s->draw, out.v[0], h->v[0], h->v[1], t0);
    }
    if (t1 < 1.0f) {
        out.v[1] = draw_stage_copy_vertex(s, h->v[1], 1);
        lerp_vertex(s->draw, out.v[1], h->v[0], h->v[1], t1);
    }
    s->next->emit_line(s->next, &out);
}

void stipple_line(draw_prim_stage *s, draw_prim_header *h) {
    stipple_stage *st = as_stipple(s);
    const uint32_t pos = draw_position_output(s->draw);
    const float *p0 = draw_vertex_slot(h->v[0], pos), *p1 = draw_vertex_slot(h->v[1], pos);
    if (h->flags & DRAW_PRIM_RESET_STIPPLE) st->counter = 0.0f;
    const float dx = fabsf(p0[0] - p1[0]), dy = fabsf(p0[1] - p1[1]);
    const float length = dx > dy ? dx : dy;
    if (!(length > 0.0f)) return;
    // The counter stays far below 2^31 in practice; a run past it wraps the pattern.
    const uint32_t base = st->counter < 2147483648.0f ? static_cast<uint32_t>(st->counter) : 0u;
    bool state = false;
    uint32_t start = 0, i = 0;
    for (; static_cast<float>(i) < length; ++i) {
        const uint32_t bit = ((base + i) / st->factor) % 16u;
        const bool on = (st->pattern >> bit) & 1u;
        if (on != state) {
            if (on) start = i;
            else if (start != i) stipple_segment(s, h, static_cast<float>(start) / length, static_cast<float>(i) / length);
            state = on;
        }
    }
    if (state && static_cast<float>(start) < length) stipple_segment(s, h, static_cast<float>(start) / length, 1.0f);
    st->counter += length;
}

void stipple_first_line(draw_prim_stage *s, draw_prim_header *h) {
    stipple_stage *st = as_stipple(s);
    const pipe_raster_desc &r = raster_of(s->draw);
    st->pattern = r.line_stipple_pattern;
    st->factor = uint32_t{r.line_stipple_factor} + 1u;
    s->emit_line = stipple_line;
    stipple_line(s, h);
}
void stipple_reset_point(draw_prim_stage *s, draw_prim_header *h) {
    as_stipple(s)->counter = 0.0f;
    s->next->emit_point(s->next, h);
}
void stipple_reset_triangle(draw_prim_stage *s, draw_prim_header *h) {
    as_stipple(s)->counter = 0.0f;
    s->next->emit_triangle(s->next, h);
}
void stipple_restart(draw_prim_stage *s) {
    as_stipple(s)->counter = 0.0f;
    s->next->restart_line_stipple(s->next);
}
void stipple_flush(draw_prim_stage *s, uint32_t flags) {
    s->emit_line = stipple_first_line;
    s->next->flush_stage(s->next, flags);
}

// ---- wide-line ----

struct wide_line_stage {
    draw_prim_stage base;
    uint8_t modes[DRAW_MAX_SLOTS];  // each output slot's interpolation, latched at the first line
};
wide_line_stage *as_wide_line(draw_prim_stage *s) { return reinterpret_cast<wide_line_stage *>(s); }

// dst becomes the point of the line a-b at screen fraction t: the window position and the
// outputs interpolated without perspective move linearly, the others as the rasterizer
// interpolates them along the line, linearly in value / w (the position's fourth component
// holds 1 / w).
void move_along(const wide_line_stage *w, draw_vertex *dst, const draw_vertex *a, const draw_vertex *b, float t) {
    const draw_module *draw = w->base.draw;
    const uint32_t pos = draw_position_output(draw);
    const float qa = draw_vertex_slot(a, pos)[3], qb = draw_vertex_slot(b, pos)[3];
    const float q = qa + t * (qb - qa);
    // A line whose ends lie in the w = 0 plane has no perspective to follow.
    const float tp = q != 0.0f && isfinite(q) ? t * qb / q : t;
    const uint32_t n = draw_total_outputs(draw);
    for (uint32_t slot = 0; slot < n; ++slot) {
        const float f = slot == pos || (slot < DRAW_MAX_SLOTS && w->modes[slot] == ZIRC_INTERPOLATE_LINEAR) ? t : tp;
        const float *pa = draw_vertex_slot(a, slot), *pb = draw_vertex_slot(b, slot);
        float *d = draw_vertex_slot(dst, slot);
        for (uint32_t k = 0; k < 4; ++k) d[k] = pa[k] + f * (pb[k] - pa[k]);
    }
}

void wide_line(draw_prim_stage *s, draw_prim_header *h) {
    draw_module *draw = s->draw;
    const pipe_raster_desc &r = raster_of(draw);
    const uint32_t pos = draw_position_output(draw);
    // The width rounded to an integer (0 as 1): each column (row) of an x-major (y-major) line
    // holds that many fragments, those whose centres lie within half of it from the line.
    const float rounded = roundf(r.line_width);
    const float half = (rounded >= 1.0f ? rounded : 1.0f) * 0.5f;
    draw_vertex *c0 = draw_stage_copy_vertex(s, h->v[0], 0), *c1 = draw_stage_copy_vertex(s, h->v[0], 1);
    draw_vertex *c2 = draw_stage_copy_vertex(s, h->v[1], 2), *c3 = draw_stage_copy_vertex(s, h->v[1], 3);
    float *p0 = draw_vertex_slot(c0, pos), *p1 = draw_vertex_slot(c1, pos), *p2 = draw_vertex_slot(c2, pos),
          *p3 = draw_vertex_slot(c3, pos);
    const float dx = fabsf(p0[0] - p2[0]), dy = fabsf(p0[1] - p2[1]);
    const bool half_centre = (r.flags & PIPE_RASTER_HALF_PIXEL_CENTER) != 0;
    const bool x_major = dy < dx;
    // With pixel centres at halves, the columns (rows) a line covers are those of centres half
    // a pixel before its ends, so the quad moves back half a pixel along the line. Its corners
    // are taken at those points of the line, attributes as well, so that each fragment keeps
    // the value of the line at its own centre.
    const float along = x_major ? p2[0] - p0[0] : p2[1] - p0[1];
    if (half_centre && along != 0.0f) {
        const float t = (along > 0.0f ? -0.5f : 0.5f) / along;
        const wide_line_stage *w = as_wide_line(s);
        move_along(w, c0, h->v[0], h->v[1], t);
        move_along(w, c1, h->v[0], h->v[1], t);
        move_along(w, c2, h->v[0], h->v[1], 1.0f + t);
        move_along(w, c3, h->v[0], h->v[1], 1.0f + t);
    }
    if (x_major) {
        p0[1] -= half;
        p1[1] += half;
        p2[1] -= half;
        p3[1] += half;
    } else {
        p0[0] -= half;
        p1[0] += half;
        p2[0] -= half;
        p3[0] += half;
    }
    emit_quad(s, h->det, c0, c1, c2, c3);
}

void wide_first_line(draw_prim_stage *s, draw_prim_header *h) {
    draw_bind_raster_variant(s->draw);
    draw_output_interpolation(s->draw, as_wide_line(s)->modes);
    s->emit_line = wide_line;
    wide_line(s, h);
}
void wide_line_flush(draw_prim_stage *s, uint32_t flags) {
    s->emit_line = wide_first_line;
    s->next->flush_stage(s->next, flags);
    draw_bind_stage_raster(s->draw, s->draw->raster_handle);
}

// ---- wide-point ----

struct wide_point_stage {
    draw_prim_stage base;
    float half_size;
    float max_size;  // the top of the driver's point size range, which program sizes are clamped to
    uint32_t coord_count;
    uint32_t coord_slots[DRAW_MAX_SHADER_OUTPUTS];
    uint32_t sprite_semantic;
    int32_t size_slot;
    uint32_t in_size;  // bytes of the incoming vertices, latched before outputs are added
};
wide_point_stage *as_wide_point(draw_prim_stage *s) { return reinterpret_cast<wide_point_stage *>(s); }

void widen_point(draw_prim_stage *s, draw_prim_header *h) {
    wide_point_stage *w = as_wide_point(s);
    draw_module *draw = s->draw;
    const pipe_raster_desc &r = raster_of(draw);
    const uint32_t pos = draw_position_output(draw);
    const uint32_t full = draw_current_vertex_size(draw);
    draw_vertex *c[4];
    for (uint32_t i = 0; i < 4; ++i) {
        // Only the bytes the incoming vertex holds are read; added outputs start at zero.
        c[i] = s->temporaries[i];
        memcpy(c[i], h->v[0], w->in_size < full ? w->in_size : full);
        if (full > w->in_size) memset(reinterpret_cast<uint8_t *>(c[i]) + w->in_size, 0, full - w->in_size);
        draw_vertex_set_id(c[i], DRAW_VERTEX_ID_UNSET);
    }
    float half = w->half_size;
    if (w->size_slot >= 0) {
        // A program's size is clamped to the point size range [1, max] (NaN to 1).
        const float size = draw_vertex_slot(h->v[0], static_cast<uint32_t>(w->size_slot))[0];
        half = 0.5f * (size > w->max_size ? w->max_size : (size >= 1.0f ? size : 1.0f));
    }
    // The square is centred on the point itself, unmoved: it covers the pixels whose centres
    // lie within half its size of the point.
    const float left = -half, right = half, top = -half, bottom = half;
    const float dx[4] = {left, left, right, right}, dy[4] = {top, bottom, top, bottom};
    for (uint32_t i = 0; i < 4; ++i) {
        float *p = draw_vertex_slot(c[i], pos);
        p[0] += dx[i];
        p[1] += dy[i];
    }
    if ((r.flags & PIPE_RASTER_POINT_QUAD) && half > 0.0f) {
        // The coordinates run from 0 to 1 over the square: the corners carry the values of
        // their own positions.
        const bool lower_left = (r.flags & PIPE_RASTER_SPRITE_COORD_LOWER_LEFT) != 0;
        const float inv_size = 0.5f / half;
        for (uint32_t i = 0; i < 4; ++i)
            for (uint32_t k = 0; k < w->coord_count; ++k) {
                float *tc = draw_vertex_slot(c[i], w->coord_slots[k]);
                const float t = 0.5f + dy[i] * inv_size;
                tc[0] = 0.5f + dx[i] * inv_size;
                tc[1] = lower_left ? 1.0f - t : t;
                tc[2] = 0.0f;
                tc[3] = 1.0f;
            }
    }
    emit_quad(s, h->det, c[0], c[1], c[2], c[3]);
}

void wide_first_point(draw_prim_stage *s, draw_prim_header *h) {
    wide_point_stage *w = as_wide_point(s);
    draw_module *draw = s->draw;
    const pipe_raster_desc &r = raster_of(draw);
    w->half_size = r.point_size * 0.5f;
    draw_bind_raster_variant(draw);
    const bool quads = (r.flags & PIPE_RASTER_POINT_QUAD) != 0;
    s->emit_point = r.point_size > draw->wide_point_threshold || (quads && draw->point_sprites) ? widen_point
                                                                                                : draw_pass_point;
    w->in_size = draw_current_vertex_size(draw);
    draw->extra_count = 0;
    w->coord_count = 0;
    if (quads && draw->fs) {
        const zirc_shader_summary &fi = draw->fs->info;
        for (uint32_t i = 0; i < fi.input_count && i < ZIRC_SCAN_MAX_IO; ++i) {
            const uint32_t name = fi.input_names[i], index = fi.input_name_indices[i];
            const bool sprite = name == w->sprite_semantic && index < 32 && ((r.sprite_coord_enable >> index) & 1u);
            if (!sprite && name != ZIRC_SEMANTIC_PCOORD) continue;
            const int32_t slot = draw_add_extra_output(draw, name, index);
            if (slot >= 0 && w->coord_count < DRAW_MAX_SHADER_OUTPUTS)
                w->coord_slots[w->coord_count++] = static_cast<uint32_t>(slot);
        }
    }
    w->size_slot = -1;
    if ((r.flags & PIPE_RASTER_POINT_SIZE_PER_VERTEX)) {
        const zirc_shader_summary *sum = draw_output_summary(draw);
        const uint32_t n = draw_num_outputs(draw);
        for (uint32_t i = 0; sum && i < n && i < ZIRC_SCAN_MAX_IO; ++i)
            if (sum->output_names[i] == ZIRC_SEMANTIC_PSIZE) {
                w->size_slot = static_cast<int32_t>(i);
                break;
            }
    }
    s->emit_point(s, h);
}

void wide_point_flush(draw_prim_stage *s, uint32_t flags) {
    s->emit_point = wide_first_point;
    s->next->flush_stage(s->next, flags);
    s->draw->extra_count = 0;
    draw_bind_stage_raster(s->draw, s->draw->raster_handle);
}

}  // namespace

draw_prim_stage *draw_new_stipple_stage(draw_module *draw) {
    stipple_stage *s = draw_alloc_stage<stipple_stage>(draw, "stipple", 2);
    if (!s) return nullptr;
    s->factor = 1;
    s->base.emit_point = stipple_reset_point;
    s->base.emit_line = stipple_first_line;
    s->base.emit_triangle = stipple_reset_triangle;
    s->base.restart_line_stipple = stipple_restart;
    s->base.flush_stage = stipple_flush;
    return &s->base;
}

draw_prim_stage *draw_new_wide_line_stage(draw_module *draw) {
    wide_line_stage *s = draw_alloc_stage<wide_line_stage>(draw, "wide-line", 4);
    if (!s) return nullptr;
    s->base.emit_line = wide_first_line;
    s->base.flush_stage = wide_line_flush;
    return &s->base;
}

draw_prim_stage *draw_new_wide_point_stage(draw_module *draw) {
    wide_point_stage *s = draw_alloc_stage<wide_point_stage>(draw, "wide-point", 4);
    if (!s) return nullptr;
    pipe_driver *driver = draw->pipe ? draw->pipe->driver : nullptr;
    const bool texcoord = driver && driver->query_cap && driver->query_cap(driver, PIPE_CAP_TEXCOORD_SEMANTIC) != 0;
    s->sprite_semantic = texcoord ? ZIRC_SEMANTIC_TEXCOORD : ZIRC_SEMANTIC_GENERIC;
    const float max_size = driver && driver->query_capf ? driver->query_capf(driver, PIPE_CAPF_MAX_POINT_SIZE) : 0.0f;
    s->max_size = max_size >= 1.0f ? max_size : 1.0f;
    s->size_slot = -1;
    s->base.emit_point = wide_first_point;
    s->base.flush_stage = wide_point_flush;
    return &s->base;
}
