// Saving and restoring the evaluator and primitive-restart state for the attribute stack.
#include "vorn/vbo/attrib_groups.h"

#include <stdlib.h>
#include <string.h>

#include "dispatch/dispatch_protos.h"
#include "vorn/main/context.h"
#include "vorn/main/enable.h"
#include "vorn/vbo/array_state.h"
#include "vorn/vbo/eval.h"

namespace {

// One saved GL_EVAL_BIT entry, filled by vbo_eval_attrib_save and read back by
// vbo_eval_attrib_restore. The grid steps are left out because they follow from the counts and
// domains.
struct eval_save {
    vbo_enable_save enables;
    int32_t grid1_un;
    float grid1_u1, grid1_u2;
    int32_t grid2_un, grid2_vn;
    float grid2_u1, grid2_u2, grid2_v1, grid2_v2;
};

void restore_map_enables(gl_context_record *ctx, const vbo_enable_save *e) {
    for (uint32_t i = 0; i < VORN_EVAL_MAPS; ++i) {
        // Each family of map targets is nine consecutive enums in the enables' map order, so
        // adding i selects the target: i = 7 gives GL_MAP1_VERTEX_3 here.
        _vorn_switch_capability(ctx, GL_MAP1_COLOR_4 + i, e->map1[i] ? GL_TRUE : GL_FALSE);
        _vorn_switch_capability(ctx, GL_MAP2_COLOR_4 + i, e->map2[i] ? GL_TRUE : GL_FALSE);
    }
    _vorn_switch_capability(ctx, GL_AUTO_NORMAL, e->auto_normal ? GL_TRUE : GL_FALSE);
}

float *copy_floats(const float *src, size_t n) {
    if (src == nullptr) return nullptr;
    auto *out = static_cast<float *>(malloc(n * sizeof(float)));
    if (out != nullptr) memcpy(out, src, n * sizeof(float));
    return out;
}

}  // namespace

void vbo_enable_save_state(const gl_context_record *ctx, vbo_enable_save *e) {
    for (uint32_t i = 0; i < VORN_EVAL_MAPS; ++i) {
        e->map1[i] = ctx->eval.map1_enabled[i];
        e->map2[i] = ctx->eval.map2_enabled[i];
    }
    e->auto_normal = ctx->eval.auto_normal;
    e->restart = ctx->array.restart_enabled;
    e->fixed_index_restart = ctx->array.fixed_index_restart;
}

// Goes through the setters rather than writing the flags back, so that the flag derived from both
// restart enables stays in step; that is why the saved block does not hold it.
void vbo_enable_restore_state(gl_context_record *ctx, const vbo_enable_save *e) {
    restore_map_enables(ctx, e);
    _vorn_set_primitive_restart(ctx, GL_PRIMITIVE_RESTART, e->restart ? GL_TRUE : GL_FALSE);
    _vorn_set_primitive_restart(ctx, GL_PRIMITIVE_RESTART_FIXED_INDEX, e->fixed_index_restart ? GL_TRUE : GL_FALSE);
}

void *vbo_eval_attrib_save(gl_context_record *ctx) {
    auto *s = static_cast<eval_save *>(calloc(1, sizeof(eval_save)));
    if (s == nullptr) return nullptr;
    // This also records the restart flags, but vbo_eval_attrib_restore reads only the map and
    // automatic-normal enables, so restoring GL_EVAL_BIT leaves primitive restart alone.
    vbo_enable_save_state(ctx, &s->enables);
    const gl_eval_state &e = ctx->eval;
    s->grid1_un = e.grid1_un;
    s->grid1_u1 = e.grid1_u1;
    s->grid1_u2 = e.grid1_u2;
    s->grid2_un = e.grid2_un;
    s->grid2_vn = e.grid2_vn;
    s->grid2_u1 = e.grid2_u1;
    s->grid2_u2 = e.grid2_u2;
    s->grid2_v1 = e.grid2_v1;
    s->grid2_v2 = e.grid2_v2;
    return s;
}

void vbo_eval_attrib_restore(gl_context_record *ctx, const void *data) {
    const auto *s = static_cast<const eval_save *>(data);
    restore_map_enables(ctx, &s->enables);
    // The MapGrid entry points take no context argument and act on the current one, so ctx has to
    // be current when this runs.
    _vorn_MapGrid1f(s->grid1_un, s->grid1_u1, s->grid1_u2);
    _vorn_MapGrid2f(s->grid2_un, s->grid2_u1, s->grid2_u2, s->grid2_vn, s->grid2_v1, s->grid2_v2);
}

void vbo_eval_attrib_copy(const gl_context_record *src, gl_context_record *dst) {
    gl_eval_state &d = dst->eval;
    const gl_eval_state &s = src->eval;
    for (uint32_t i = 0; i < VORN_EVAL_MAPS; ++i) {
        d.map1_enabled[i] = s.map1_enabled[i];
        d.map2_enabled[i] = s.map2_enabled[i];
    }
    d.auto_normal = s.auto_normal;
    d.grid1_un = s.grid1_un;
    d.grid1_u1 = s.grid1_u1;
    d.grid1_u2 = s.grid1_u2;
    d.grid1_du = s.grid1_du;
    d.grid2_un = s.grid2_un;
    d.grid2_vn = s.grid2_vn;
    d.grid2_u1 = s.grid2_u1;
    d.grid2_u2 = s.grid2_u2;
    d.grid2_du = s.grid2_du;
    d.grid2_v1 = s.grid2_v1;
    d.grid2_v2 = s.grid2_v2;
    d.grid2_dv = s.grid2_dv;
    // The maps with their own copy of the control points (a failed copy leaves none).
    for (uint32_t r = 0; r < VORN_EVAL_MAPS; ++r) {
        // r counts in the records' map order, not in the enables' order of the loop above: r = 0
        // is vertex 3, where i = 0 was colour 4.
        const uint32_t n = _vorn_eval_record_components(r);
        gl_eval_curve_map &c = d.map1[r];
        free(c.points);
        // The struct assignment brings over the source's points pointer as well. The next
        // statement must replace it, or both contexts would own the same block; the old block is
        // freed first, while c still points to it.
        c = s.map1[r];
        c.points = copy_floats(s.map1[r].points, size_t{c.order} * n);
        gl_eval_surface_map &m = d.map2[r];
        free(m.points);
        m = s.map2[r];
        m.points = copy_floats(s.map2[r].points, _vorn_eval_surface_floats(m.uorder, m.vorder, n));
    }
    dst->new_state |= DIRTY_EVAL;
}
