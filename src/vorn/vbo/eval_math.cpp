// Evaluator maths: Bezier curves and surfaces (Horner form), surface derivatives (de
// Casteljau), and evaluation of the active maps into the vertex being built.
#include <math.h>
#include <string.h>

#include <mutex>

#include "dispatch/dispatch_accessors.h"
#include "vorn/main/context.h"
#include "vorn/vbo/eval.h"
#include "vorn/vbo/exec_entries.h"
#include "vorn/vbo/vbo_context.h"

// Holds zeros until eval_init_reciprocals has run. Before that, a curve of order 3 or more would
// lose its terms past the second, because curve multiplies by entry i.
float eval_reciprocal_table[30];

namespace {

std::once_flag reciprocals_once;

// The curve kernel over points that lie stride floats apart.
void curve(const float *p, uint32_t stride, float *out, float t, uint32_t dim, uint32_t order) {
    // An order 1 curve is constant, and returning here keeps the code below from reading a second
    // point.
    if (order < 2) {
        memcpy(out, p, dim * sizeof(float));
        return;
    }
    // Each step multiplies the sum by s and adds the next term, so point 0 ends with the factor
    // s^(order - 1). For points 0, 2, 0 at t = 0.5, the first line gives 2 and the step for i = 2
    // gives 0.25 * 0 + 0.5 * 2 = 1.
    const float s = 1.0f - t;
    float b = static_cast<float>(order - 1);
    for (uint32_t k = 0; k < dim; ++k) out[k] = (b * t) * p[stride + k] + s * p[k];
    float power = t * t;
    for (uint32_t i = 2; i < order; ++i, power *= t) {
        // Derives each binomial coefficient from the one before: order 4 gives 3, then 2 * 3 / 2 =
        // 3, then 1 * 3 / 3 = 1.
        b = (static_cast<float>(order - i) * b) * eval_reciprocal_table[i];
        const float *pi = p + i * stride;
        for (uint32_t k = 0; k < dim; ++k) out[k] = (power * b) * pi[k] + s * out[k];
    }
}

// One de Casteljau step list: reduces n values a stride apart to two, at parameter t.
void reduce_to_two(float *v, uint32_t stride, uint32_t n, float t) {
    const float s = 1.0f - t;
    // Works in place, and i must ascend so that each step still reads the old value of its right
    // neighbour. With n = 4, two passes leave the results in v[0] and v[stride]; with n of 2 or
    // less nothing changes.
    for (uint32_t m = n; m > 2; --m)
        for (uint32_t i = 0; i + 1 < m; ++i) v[i * stride] = s * v[i * stride] + t * v[(i + 1) * stride];
}

}  // namespace

// Callers on several threads may arrive together; call_once fills the table once and holds the
// others until it is done. Entry 0 is a filler, as the kernel starts at entry 2.
void eval_init_reciprocals() {
    std::call_once(reciprocals_once, [] {
        eval_reciprocal_table[0] = 0.0f;
        for (int i = 1; i < 30; ++i) eval_reciprocal_table[i] = 1.0f / static_cast<float>(i);
    });
}

// The points lie dim floats apart. The parameter is not clamped, so t outside 0 to 1 extrapolates
// the curve.
void eval_bezier_curve(const float *p, float *out, float t, uint32_t dim, uint32_t order) {
    curve(p, dim, out, t, dim, order);
}

void eval_bezier_surface(const float *p, float *out, float u, float v, uint32_t dim, uint32_t nu, uint32_t nv) {
    // The const is cast away to write behind the points, so p must have the size given by
    // _vorn_eval_surface_floats, and one array can serve only one evaluation at a time.
    float *q = const_cast<float *>(p) + nu * nv * dim;  // the scratch area after the points
    // The shorter direction is reduced first, leaving one curve of the longer order. With nu = 4
    // and nv = 2, four linear curves in v give 4 points, and one cubic in u finishes.
    if (nu >= nv) {
        if (nv < 2) {
            curve(p, dim, out, u, dim, nu);
            return;
        }
        for (uint32_t i = 0; i < nu; ++i) curve(p + i * nv * dim, dim, q + i * dim, v, dim, nv);
        curve(q, dim, out, u, dim, nu);
    } else {
        if (nu < 2) {
            curve(p, dim, out, v, dim, nv);
            return;
        }
        // Neighbours along u are a whole row apart, hence the stride of nv * dim.
        for (uint32_t j = 0; j < nv; ++j) curve(p + j * dim, nv * dim, q + j * dim, u, dim, nu);
        curve(q, dim, out, v, dim, nv);
    }
}

void eval_bezier_surface_derivs(const float *p, float *out, float *du, float *dv, float u, float v, uint32_t dim,
                                uint32_t nu, uint32_t nv) {
    // Components are handled one at a time, so the scratch is reused for each k and does not grow
    // with dim.
    float *net = const_cast<float *>(p) + nu * nv * dim;  // one scratch float per net point
    const float s = 1.0f - u, r = 1.0f - v;
    for (uint32_t k = 0; k < dim; ++k) {
        float a, b, c, d;  // the final 2 x 2 net: (0,0), (1,0), (0,1), (1,1)
        // Reads the corners straight from the points, where v runs fastest: (0,1) is point 1 and
        // (1,0) is point 2. No scratch is touched, which is why the size function reserves none
        // for this kernel at 2 x 2.
        if (nu == 2 && nv == 2) {
            a = p[k];
            c = p[dim + k];
            b = p[2 * dim + k];
            d = p[3 * dim + k];
        } else {
            for (uint32_t i = 0; i < nu * nv; ++i) net[i] = p[i * dim + k];
            // Along u down to two rows (each column), then along v down to two columns.
            if (nu > 2)
                for (uint32_t j = 0; j < nv; ++j) reduce_to_two(net + j, nv, nu, u);
            // The u pass left its results in the first two rows, so only those are reduced, or the
            // single row when nu is 1.
            if (nv > 2)
                for (uint32_t i = 0; i < (nu < 2 ? 1u : 2u); ++i) reduce_to_two(net + i * nv, 1, nv, v);
            // With order 1 in a direction, both corners are the same value, so the derivative that
            // way comes out as 0.
            const uint32_t row1 = nu < 2 ? 0 : nv, col1 = nv < 2 ? 0 : 1;
            a = net[0];
            c = net[col1];
            b = net[row1];
            d = net[row1 + col1];
        }
        out[k] = s * (r * a + v * c) + u * (r * b + v * d);
        // These are plain differences without the degree factors nu - 1 and nv - 1. That suits
        // vbo_eval_coord2, which normalises the cross product built from them.
        du[k] = r * (b - a) + v * (d - c);
        dv[k] = s * (c - a) + u * (d - b);
    }
}

void vec3_cross(float *out, const float *a, const float *b) {
    // All three results are computed before the first store, so out may be the same array as a or
    // b.
    const float x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
float vec3_dot(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float vec3_length_squared(const float *a) { return vec3_dot(a, a); }
// A zero vector is left as it is instead of being divided by its length.
void vec3_normalize(float *v) {
    const float l = vec3_length_squared(v);
    if (l == 0.0f) return;
    const float f = 1.0f / sqrtf(l);
    v[0] *= f;
    v[1] *= f;
    v[2] *= f;
}

// ---- evaluation ----

namespace {

// Enable and record indexes of the map targets used for attributes.
constexpr uint32_t kEnColor = 0, kEnNormal = 2, kEnTex1 = 3, kEnVertex3 = 7, kEnVertex4 = 8;
// Enable flags follow the target offsets while records have their own order, so the two sets
// differ: the normal is flag 2 but record 4. They must match kRecord in the map API code.
constexpr uint32_t kRecVertex3 = 0, kRecVertex4 = 1, kRecColor = 3, kRecNormal = 4, kRecTex1 = 5;

// Turns the enable flags into one map pointer and size per attribute. The entries point at the
// records, so new points set by glMap are seen without another refresh.
template <typename Map>
void refresh(vbo_eval_map_entry *entries, const uint8_t *enabled, Map *maps) {
    for (uint32_t a = 0; a < VBO_ARRAY_ATTRIBS; ++a) entries[a] = {nullptr, 0};
    if (enabled[kEnColor]) entries[VBO_ATTRIB_COLOR0] = {&maps[kRecColor], 4};
    // Only the largest enabled texture map counts: with 1 and 3 enabled, the entry gets record 7
    // and size 3.
    for (uint32_t n = 4; n >= 1; --n) {
        if (enabled[kEnTex1 + n - 1]) {
            entries[VBO_ATTRIB_TEX0] = {&maps[kRecTex1 + n - 1], n};
            break;
        }
    }
    if (enabled[kEnNormal]) entries[VBO_ATTRIB_NORMAL] = {&maps[kRecNormal], 3};
    // The 4-component vertex map wins when both are enabled.
    if (enabled[kEnVertex4]) entries[VBO_ATTRIB_POS] = {&maps[kRecVertex4], 4};
    else if (enabled[kEnVertex3]) entries[VBO_ATTRIB_POS] = {&maps[kRecVertex3], 3};
}

void write_attrib(vbo_immediate_state *exec, uint32_t a, const float *data) {
    // Copies no more than the attribute's size in the vertex layout; an attribute of size 0 is
    // skipped.
    const uint32_t n = exec->attr_size[a] < 4 ? exec->attr_size[a] : 4;
    if (n > 0) memcpy(exec->attr_ptr[a], data, n * sizeof(float));
    exec->slot_written = VBO_SLOT_UNKNOWN;  // written into the current vertex only
}

}  // namespace

// Clearing the flag last lets evaluate skip this work until the enables change again.
void vbo_eval_refresh_maps(vbo_immediate_state *exec) {
    gl_eval_state &e = exec->ctx->eval;
    refresh(exec->map1, e.map1_enabled, e.map1);
    refresh(exec->map2, e.map2_enabled, e.map2);
    exec->eval_maps_changed = 0;
}

// Position comes last because the vertex call emits the vertex, and the other attributes must be
// in place by then.
void vbo_eval_coord1(vbo_immediate_state *exec, float u) {
    for (uint32_t a = 1; a < 16; ++a) {
        const auto *m = static_cast<const gl_eval_curve_map *>(exec->map1[a].map);
        if (m == nullptr || m->points == nullptr) continue;  // a map without points is skipped
        // Components that the map does not supply keep 0, 0, 0, 1.
        float data[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        eval_bezier_curve(m->points, data, (u - m->u1) * m->du, exec->map1[a].size, m->order);
        write_attrib(exec, a, data);
    }
    const auto *m = static_cast<const gl_eval_curve_map *>(exec->map1[0].map);
    // Without a usable vertex map nothing is emitted.
    if (m == nullptr || m->points == nullptr) return;
    float data[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    eval_bezier_curve(m->points, data, (u - m->u1) * m->du, exec->map1[0].size, m->order);
    if (exec->map1[0].size == 4) dispatch_get_Vertex4fv(dispatch_current_table())(data);
    else dispatch_get_Vertex3fv(dispatch_current_table())(data);
}

void vbo_eval_coord2(vbo_immediate_state *exec, float u, float v) {
    for (uint32_t a = 1; a < 16; ++a) {
        const auto *m = static_cast<const gl_eval_surface_map *>(exec->map2[a].map);
        if (m == nullptr || m->points == nullptr) continue;
        float data[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        eval_bezier_surface(m->points, data, (u - m->u1) * m->du, (v - m->v1) * m->dv, exec->map2[a].size, m->uorder,
                            m->vorder);
        write_attrib(exec, a, data);
    }
    const auto *m = static_cast<const gl_eval_surface_map *>(exec->map2[0].map);
    if (m == nullptr || m->points == nullptr) return;
    const uint32_t dim = exec->map2[0].size;
    float data[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float s = (u - m->u1) * m->du, t = (v - m->v1) * m->dv;
    // The computed normal is written after the loop above, so it replaces the one from an enabled
    // normal map.
    if (exec->ctx->eval.auto_normal) {
        float du[4] = {}, dv[4] = {};
        eval_bezier_surface_derivs(m->points, data, du, dv, s, t, dim, m->uorder, m->vorder);
        if (dim == 4) {
            // The derivatives of the projected point.
            for (int c = 0; c < 3; ++c) {
                // This is the numerator of the quotient rule for x / w. The divisor w * w is left
                // out because it changes only the length, which the normalisation removes.
                du[c] = du[c] * data[3] - du[3] * data[c];
                dv[c] = dv[c] * data[3] - dv[3] * data[c];
            }
        }
        float normal[4];
        vec3_cross(normal, du, dv);
        vec3_normalize(normal);
        normal[3] = 1.0f;
        write_attrib(exec, VBO_ATTRIB_NORMAL, normal);
    } else {
        eval_bezier_surface(m->points, data, s, t, dim, m->uorder, m->vorder);
    }
    // The choice follows the position size in the vertex layout, not dim; a 3-component map still
    // supplies w = 1 from the initial data.
    if (exec->attr_size[VBO_ATTRIB_POS] == 4) dispatch_get_Vertex4fv(dispatch_current_table())(data);
    else dispatch_get_Vertex3fv(dispatch_current_table())(data);
}

// ---- the immediate-mode evaluator entries ----

namespace {

// Grows every attribute with an active map to the map's size, then evaluates with the vertex
// being built saved around the call: evaluated values reach only the emitted vertex.
template <typename Eval>
void evaluate(const vbo_eval_map_entry *maps, bool surface, Eval eval) {
    gl_context_record *ctx = vorn_current();
    vbo_immediate_state *exec = &ctx->vbo_context->exec;
    // Must come before the loop below, since maps points at the very entries that the refresh
    // rewrites.
    if (exec->eval_maps_changed) vbo_eval_refresh_maps(exec);
    for (uint32_t a = 0; a < 16; ++a)
        if (maps[a].map != nullptr && maps[a].size != exec->active_size[a])
            vbo_exec_prepare_attribute(ctx, a, maps[a].size, GL_FLOAT);
    if (surface && ctx->eval.auto_normal && exec->active_size[VBO_ATTRIB_NORMAL] != 3)
        vbo_exec_prepare_attribute(ctx, VBO_ATTRIB_NORMAL, 3, GL_FLOAT);
    uint32_t saved[VBO_MAX_VERTEX_WORDS];
    // Taken after the attributes are prepared, so that the saved copy matches the settled layout.
    // Sizes are in 4-byte words.
    const uint32_t n = exec->vertex_size;
    memcpy(saved, exec->vertex, n * 4);
    eval(exec);
    // The smaller of the two sizes is copied back, in case the vertex size changed during the
    // call.
    memcpy(exec->vertex, saved, (exec->vertex_size < n ? exec->vertex_size : n) * 4);
    exec->slot_written = VBO_SLOT_UNKNOWN;
}

}  // namespace

void GLAPIENTRY vbo_EvalCoord1f(GLfloat u) {
    evaluate(vorn_current()->vbo_context->exec.map1, false, [u](vbo_immediate_state *e) { vbo_eval_coord1(e, u); });
}
void GLAPIENTRY vbo_EvalCoord1fv(const GLfloat *u) { vbo_EvalCoord1f(u[0]); }
void GLAPIENTRY vbo_EvalCoord2f(GLfloat u, GLfloat v) {
    evaluate(vorn_current()->vbo_context->exec.map2, true, [u, v](vbo_immediate_state *e) { vbo_eval_coord2(e, u, v); });
}
void GLAPIENTRY vbo_EvalCoord2fv(const GLfloat *u) { vbo_EvalCoord2f(u[0], u[1]); }
// The step is worked out again from the grid ends: for 0 to 1 in 4 steps, i = 2 gives 0.25 * 2 + 0
// = 0.5. The index is not limited to the grid.
void GLAPIENTRY vbo_EvalPoint1(GLint i) {
    const gl_eval_state &e = vorn_current()->eval;
    const float du = (e.grid1_u2 - e.grid1_u1) / static_cast<float>(e.grid1_un);
    vbo_EvalCoord1f(du * static_cast<float>(i) + e.grid1_u1);
}
void GLAPIENTRY vbo_EvalPoint2(GLint i, GLint j) {
    const gl_eval_state &e = vorn_current()->eval;
    const float du = (e.grid2_u2 - e.grid2_u1) / static_cast<float>(e.grid2_un);
    const float dv = (e.grid2_v2 - e.grid2_v1) / static_cast<float>(e.grid2_vn);
    vbo_EvalCoord2f(du * static_cast<float>(i) + e.grid2_u1, dv * static_cast<float>(j) + e.grid2_v1);
}
