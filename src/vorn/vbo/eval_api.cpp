// Evaluator maps: glMap1/glMap2, the grids, the map queries, and the map state of a context.
#include <stdlib.h>
#include <string.h>

#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/ff_common.h"
#include "vorn/vbo/eval.h"

namespace {

// Per map target (offset from GL_MAP1_COLOR_4 or GL_MAP2_COLOR_4): record index, components.
constexpr uint32_t kRecord[VORN_EVAL_MAPS] = {3, 2, 4, 5, 6, 7, 8, 0, 1};
// Both tables are indexed by the same target offset. GL_MAP1_VERTEX_3 is offset 7, which gives
// record 0 and 3 components. The counts must agree with kRecordComponents when looked up through
// kRecord.
constexpr uint32_t kComponents[VORN_EVAL_MAPS] = {4, 1, 3, 1, 2, 3, 4, 3, 4};

// A target outside the block of VORN_EVAL_MAPS consecutive enums at base gives -1, which callers
// test before they index a table.
int32_t target_offset(GLenum target, GLenum base) {
    return target >= base && target < base + VORN_EVAL_MAPS ? static_cast<int32_t>(target - base) : -1;
}

// Curve and surface targets share one numbering: GL_MAP1_VERTEX_3 and GL_MAP2_VERTEX_3 both give
// 7. The result therefore no longer tells which dimension the target had.
int32_t map_offset(GLenum target) {
    const int32_t o = target_offset(target, GL_MAP1_COLOR_4);
    return o >= 0 ? o : target_offset(target, GL_MAP2_COLOR_4);
}


// Copies the control points into a tight float array that the caller must free. The stride counts
// elements of T, not bytes: with stride 5 and n 3, point 1 is read from points[5..7] and stored at
// out[3..5]. The order must already be checked as positive. Null points, a target that is no map,
// or a failed allocation give null.
template <typename T>
float *pack1(GLenum target, GLint stride, GLint order, const T *points) {
    const uint32_t n = _vorn_eval_map_component_count(target);
    if (points == nullptr || n == 0) return nullptr;
    auto *out = static_cast<float *>(malloc(sizeof(float) * static_cast<size_t>(order) * n));
    if (out == nullptr) return nullptr;
    for (GLint i = 0; i < order; ++i)
        for (uint32_t k = 0; k < n; ++k) out[static_cast<uint32_t>(i) * n + k] = static_cast<float>(points[i * stride + k]);
    return out;
}

// The surface form of pack1. The v index runs fastest whatever the two strides are, and the
// kernels rely on that layout: with uorder 2, vorder 3 and n 3, point (1,2) lands at float (1 * 3
// + 2) * 3 = 15.
template <typename T>
float *pack2(GLenum target, GLint ustride, GLint uorder, GLint vstride, GLint vorder, const T *points) {
    const uint32_t n = _vorn_eval_map_component_count(target);
    if (points == nullptr || n == 0) return nullptr;
    const uint32_t uo = static_cast<uint32_t>(uorder), vo = static_cast<uint32_t>(vorder);
    // The count includes a tail after the points that stays unfilled here; the surface kernels
    // write their intermediate values into it.
    const size_t count = _vorn_eval_surface_floats(uo, vo, n);
    auto *out = static_cast<float *>(malloc(sizeof(float) * count));
    if (out == nullptr) return nullptr;
    for (uint32_t i = 0; i < uo; ++i)
        for (uint32_t j = 0; j < vo; ++j)
            for (uint32_t k = 0; k < n; ++k)
                out[(i * vo + j) * n + k] =
                    static_cast<float>(points[static_cast<ptrdiff_t>(i) * ustride + static_cast<ptrdiff_t>(j) * vstride + k]);
    return out;
}

// Callers run this after their checks and before they change a map or grid field, so stored
// vertices are flushed while the old state still stands.
void flush_and_mark(gl_context_record *ctx) {
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_EVAL;
}

// Every check comes before the first write, so a rejected call leaves the map as it was. When
// several arguments are bad, the order of the checks decides which error is recorded.
template <typename T>
void map1(GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order, const T *points) {
    gl_context_record *ctx = vorn_current();
    const uint32_t n = _vorn_eval_map_component_count(target);
    // Equal ends would make the division for du below a division by zero. A reversed domain, u1 >
    // u2, is accepted and gives a negative du.
    if (u1 == u2) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glMap1(u1,u2)");
        return;
    }
    // The curve kernel reads eval_reciprocal_table up to index order - 1 and the table has 30
    // entries, so VORN_MAX_EVAL_ORDER cannot go past 30 unless the table grows too.
    if (order < 1 || order > static_cast<GLint>(VORN_MAX_EVAL_ORDER)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glMap1(order)");
        return;
    }
    if (points == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glMap1(points)");
        return;
    }
    if (n == 0) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glMap1(target)");
        return;
    }
    // A stride counts elements of T, so anything below n would make neighbouring points overlap.
    // Negative strides fail here as well.
    if (stride < static_cast<GLint>(n)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glMap1(stride)");
        return;
    }
    if (ff_active_texture_unit(ctx) != 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glMap2(ACTIVE_TEXTURE != 0)");
        return;
    }
    // The component count accepts targets of both dimensions, so a GL_MAP2 target gets this far
    // and is turned away by the null result.
    gl_eval_curve_map *m = _vorn_get_1d_map(ctx, target);
    if (m == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glMap1(target)");
        return;
    }
    float *pts = pack1(target, stride, order, points);
    flush_and_mark(ctx);
    m->u2 = u2;
    m->u1 = u1;
    m->order = static_cast<uint32_t>(order);
    // Stored so that evaluation can map u to the 0 to 1 range by a multiplication: for u1 = 2 and
    // u2 = 4, du is 0.5 and u = 3 becomes (3 - 2) * 0.5 = 0.5.
    m->du = 1.0f / (u2 - u1);
    // The map owns its array, so the old one is released before the pointer is replaced. Freeing
    // null is harmless.
    free(m->points);
    m->points = pts;
}

// Follows map1, but collects the first fault in a chain and records it at one place. The error is
// GL_INVALID_VALUE unless a branch replaces it.
template <typename T>
void map2(GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1, GLfloat v2, GLint vstride,
          GLint vorder, const T *points) {
    gl_context_record *ctx = vorn_current();
    const uint32_t n = _vorn_eval_map_component_count(target);
    const char *fault = nullptr;
    GLenum error = GL_INVALID_VALUE;
    // Equal ends are refused in either direction because du and dv are reciprocals of the domain
    // widths.
    if (u1 == u2) fault = "glMap2(u1,u2)";
    else if (v1 == v2) fault = "glMap2(v1,v2)";
    else if (uorder < 1 || uorder > static_cast<GLint>(VORN_MAX_EVAL_ORDER)) fault = "glMap2(uorder)";
    else if (vorder < 1 || vorder > static_cast<GLint>(VORN_MAX_EVAL_ORDER)) fault = "glMap2(vorder)";
    else if (n == 0) fault = "glMap2(target)", error = GL_INVALID_ENUM;
    else if (ustride < static_cast<GLint>(n)) fault = "glMap2(ustride)";
    else if (vstride < static_cast<GLint>(n)) fault = "glMap2(vstride)";
    else if (ff_active_texture_unit(ctx) != 0) fault = "glMap2(ACTIVE_TEXTURE != 0)", error = GL_INVALID_OPERATION;
    // The lookup runs only when nothing has failed yet. A GL_MAP1 target passes the component test
    // above and is caught here, since it has no surface record.
    gl_eval_surface_map *m = fault == nullptr ? _vorn_get_2d_map(ctx, target) : nullptr;
    if (fault == nullptr && m == nullptr) fault = "glMap2(target)", error = GL_INVALID_ENUM;
    if (fault != nullptr) {
        _vorn_record_error(ctx, error, "%s", fault);
        return;
    }
    float *pts = pack2(target, ustride, uorder, vstride, vorder, points);
    flush_and_mark(ctx);
    m->u1 = u1;
    m->u2 = u2;
    m->v1 = v1;
    m->v2 = v2;
    m->uorder = static_cast<uint32_t>(uorder);
    m->vorder = static_cast<uint32_t>(vorder);
    m->du = 1.0f / (u2 - u1);
    m->dv = 1.0f / (v2 - v1);
    // As in map1, the record owns the array, and the new one already carries its scratch tail.
    free(m->points);
    m->points = pts;
}

// The bounded map query; E is the element type written.
template <typename E>
void get_map(GLenum target, GLenum query, GLsizei buf_size, E *v, const char *name, const char *bounded) {
    // Works in three steps: pick a source and a count, compare the size with the buffer, then
    // convert. Nothing is written to v before the target, the query and the size have passed.
    gl_context_record *ctx = vorn_current();
    const uint32_t n = _vorn_eval_map_component_count(target);
    if (n == 0) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(target)", name);
        return;
    }
    // A nonzero n means the target lies in one of the two blocks, so exactly one of c and s is set
    // and the branches below need only test c.
    const gl_eval_curve_map *c = _vorn_get_1d_map(ctx, target);
    const gl_eval_surface_map *s = c == nullptr ? _vorn_get_2d_map(ctx, target) : nullptr;
    // Four floats hold the largest answer that is not an array, the u and v domain of a surface.
    float values[4];
    const float *src = values;
    uint32_t count;
    // For integer output, coefficients and domain ends are rounded to nearest. Orders are whole
    // numbers already and take the plain cast.
    bool as_int_round = true;
    switch (query) {
    case GL_COEFF:
        src = c != nullptr ? c->points : s->points;
        // A map without points returns with v untouched and no error.
        if (src == nullptr) return;
        // Counts the control points only, not the scratch tail of a surface: 3 components at
        // orders 2 and 3 give 18 values.
        count = c != nullptr ? n * c->order : n * s->uorder * s->vorder;
        break;
    case GL_ORDER:
        as_int_round = false;
        if (c != nullptr) {
            values[0] = static_cast<float>(c->order);
            count = 1;
        } else {
            values[0] = static_cast<float>(s->uorder);
            values[1] = static_cast<float>(s->vorder);
            count = 2;
        }
        break;
    case GL_DOMAIN:
        if (c != nullptr) {
            values[0] = c->u1;
            values[1] = c->u2;
            count = 2;
        } else {
            values[0] = s->u1;
            values[1] = s->u2;
            values[2] = s->v1;
            values[3] = s->v2;
            count = 4;
        }
        break;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(query)", name); return;
    }
    // Computed in 64 bits before the comparison. A surface domain read as doubles needs 4 * 8 = 32
    // bytes, and a negative buf_size fails because the requirement is positive.
    const int64_t required = int64_t{count} * static_cast<int64_t>(sizeof(E));
    if (buf_size < required) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(out of bounds: bufSize is %d, but %d bytes are required)",
                           bounded, buf_size, static_cast<int>(required));
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Picks out GLint at compile time. GLint and GLfloat are both 4 bytes wide, so the size
        // alone cannot separate them, but 0.5 becomes 0 only in the integer type.
        if constexpr (sizeof(E) == 4 && static_cast<E>(0.5) == 0) {
            v[i] = as_int_round ? _vorn_nearest_int(src[i]) : static_cast<E>(src[i]);
        } else {
            v[i] = static_cast<E>(src[i]);
        }
    }
}

// Sets up a constant map of order 1. Its du of 0 does no harm, because the curve kernel copies the
// single point and ignores the parameter.
void _vorn_init_1d_map(gl_eval_curve_map *m, uint32_t n, const float *value) {
    m->order = 1;
    m->u1 = 0.0f;
    m->u2 = 1.0f;
    m->du = 0.0f;
    m->points = static_cast<float *>(malloc(n * sizeof(float)));
    // After a failed allocation points stays null, a state that the queries and the evaluation
    // both test for.
    if (m->points != nullptr) memcpy(m->points, value, n * sizeof(float));
}

void _vorn_init_2d_map(gl_eval_surface_map *m, uint32_t n, const float *value) {
    m->uorder = m->vorder = 1;
    m->u1 = m->v1 = 0.0f;
    m->u2 = m->v2 = 1.0f;
    m->du = m->dv = 0.0f;
    // The point with the scratch area that every surface array carries, so that the
    // derivative kernel never works past the array.
    m->points = static_cast<float *>(malloc(_vorn_eval_surface_floats(1, 1, n) * sizeof(float)));
    if (m->points != nullptr) memcpy(m->points, value, n * sizeof(float));
}

}  // namespace

// The tail must fit the larger of two uses: h for the row of intermediate points in
// eval_bezier_surface, and d for one float per net point in eval_bezier_surface_derivs, which
// needs none at 2 x 2. With orders 4 and 4 and n 3 that is 48 + max(12, 16) = 64 floats. A kernel
// that needs more scratch must raise this size.
size_t _vorn_eval_surface_floats(uint32_t uorder, uint32_t vorder, uint32_t n) {
    const size_t h = size_t{uorder > vorder ? uorder : vorder} * n;
    const size_t d = uorder == 2 && vorder == 2 ? 0 : size_t{uorder} * vorder;
    return size_t{uorder} * vorder * n + (h > d ? h : d);
}

uint32_t _vorn_eval_record_components(uint32_t record) {
    // Indexed by record, not by target offset: target offset 3 maps to record 5, which has 1
    // component in both tables.
    static constexpr uint32_t kRecordComponents[VORN_EVAL_MAPS] = {3, 4, 1, 4, 3, 1, 2, 3, 4};
    return record < VORN_EVAL_MAPS ? kRecordComponents[record] : 0;
}

int32_t _vorn_nearest_int(float x) {
    // Halves away from zero, truncated after the shift; values beyond int32 saturate.
    const float y = x >= 0.0f ? x + 0.5f : x - 0.5f;
    // The negated comparison also catches NaN, which fails every ordered comparison; NaN then
    // yields 0 and the rest saturates.
    if (!(y > -2147483648.0f)) return x != x ? 0 : INT32_MIN;
    // The constant rounds to 2147483648 as a float, so every value that passes is small enough for
    // the cast below.
    if (y >= 2147483647.0f) return INT32_MAX;
    // The cast drops the fraction: 2.4 was shifted to 2.9 and gives 2, while -2.5 was shifted to
    // -3.0 and gives -3.
    return static_cast<int32_t>(y);
}

// The result 0 doubles as the test for an unknown target.
uint32_t _vorn_eval_map_component_count(GLenum target) {
    const int32_t o = map_offset(target);
    return o < 0 ? 0 : kComponents[o];
}

// Returns a pointer into the context itself, so it must not be freed. Surface targets give null.
gl_eval_curve_map *_vorn_get_1d_map(gl_context_record *ctx, GLenum target) {
    const int32_t o = target_offset(target, GL_MAP1_COLOR_4);
    return o < 0 ? nullptr : &ctx->eval.map1[kRecord[o]];
}

gl_eval_surface_map *_vorn_get_2d_map(gl_context_record *ctx, GLenum target) {
    const int32_t o = target_offset(target, GL_MAP2_COLOR_4);
    return o < 0 ? nullptr : &ctx->eval.map2[kRecord[o]];
}

// This and the three wrappers below run no checks on order or stride; the caller makes them first
// and owns the returned array.
float *_vorn_pack_map1_points_f(GLenum target, GLint stride, GLint order, const GLfloat *points) {
    return pack1(target, stride, order, points);
}
float *_vorn_pack_map1_points_d(GLenum target, GLint stride, GLint order, const GLdouble *points) {
    return pack1(target, stride, order, points);
}
float *_vorn_pack_map2_points_f(GLenum target, GLint ustride, GLint uorder, GLint vstride, GLint vorder,
                                const GLfloat *points) {
    return pack2(target, ustride, uorder, vstride, vorder, points);
}
float *_vorn_pack_map2_points_d(GLenum target, GLint ustride, GLint uorder, GLint vstride, GLint vorder,
                                const GLdouble *points) {
    return pack2(target, ustride, uorder, vstride, vorder, points);
}

// Overwrites the point pointers without freeing them, so it must run on a new context or after
// _vorn_evaluator_state_free.
void _vorn_evaluator_state_init(gl_context_record *ctx) {
    gl_eval_state &e = ctx->eval;
    memset(e.map1_enabled, 0, sizeof e.map1_enabled);
    memset(e.map2_enabled, 0, sizeof e.map2_enabled);
    e.auto_normal = 0;
    e.grid1_un = 1;
    e.grid1_u1 = 0.0f;
    e.grid1_u2 = 1.0f;
    e.grid1_du = 1.0f;
    e.grid2_un = e.grid2_vn = 1;
    e.grid2_u1 = e.grid2_v1 = 0.0f;
    e.grid2_u2 = e.grid2_v2 = 1.0f;
    e.grid2_du = e.grid2_dv = 1.0f;
    // Defaults in record order: vertex 3, vertex 4, index, colour 4, normal, texture 1-4.
    static constexpr float kDefaults[VORN_EVAL_MAPS][4] = {{0, 0, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 0},
                                                           {1, 1, 1, 1}, {0, 0, 1, 0}, {0, 0, 0, 0},
                                                           {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}};
    // One index selects the record, its component count and its default, so the three tables must
    // keep the same order.
    for (uint32_t r = 0; r < VORN_EVAL_MAPS; ++r) {
        _vorn_init_1d_map(&e.map1[r], _vorn_eval_record_components(r), kDefaults[r]);
        _vorn_init_2d_map(&e.map2[r], _vorn_eval_record_components(r), kDefaults[r]);
    }
}

// Clearing the pointers makes a second call harmless and lets evaluation skip the maps.
void _vorn_evaluator_state_free(gl_context_record *ctx) {
    for (uint32_t r = 0; r < VORN_EVAL_MAPS; ++r) {
        free(ctx->eval.map1[r].points);
        ctx->eval.map1[r].points = nullptr;
        free(ctx->eval.map2[r].points);
        ctx->eval.map2[r].points = nullptr;
    }
}

// ---- GL entry points ----

void GLAPIENTRY _vorn_Map1f(GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order, const GLfloat *points) {
    map1(target, u1, u2, stride, order, points);
}
// The domain is narrowed before map1 compares its ends, so two doubles that round to the same
// float are rejected as equal.
void GLAPIENTRY _vorn_Map1d(GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order,
                            const GLdouble *points) {
    map1(target, static_cast<float>(u1), static_cast<float>(u2), stride, order, points);
}
void GLAPIENTRY _vorn_Map2f(GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1, GLfloat v2,
                            GLint vstride, GLint vorder, const GLfloat *points) {
    map2(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}
void GLAPIENTRY _vorn_Map2d(GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder, GLdouble v1,
                            GLdouble v2, GLint vstride, GLint vorder, const GLdouble *points) {
    map2(target, static_cast<float>(u1), static_cast<float>(u2), ustride, uorder, static_cast<float>(v1),
         static_cast<float>(v2), vstride, vorder, points);
}

// The count must be positive because it divides the range: 0 to 1 in 10 steps gives a step of 0.1.
void GLAPIENTRY _vorn_MapGrid1f(GLint un, GLfloat u1, GLfloat u2) {
    gl_context_record *ctx = vorn_current();
    if (un <= 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glMapGrid1f");
        return;
    }
    flush_and_mark(ctx);
    gl_eval_state &e = ctx->eval;
    e.grid1_u2 = u2;
    e.grid1_un = un;
    e.grid1_u1 = u1;
    e.grid1_du = (u2 - u1) / static_cast<float>(un);
}
void GLAPIENTRY _vorn_MapGrid1d(GLint un, GLdouble u1, GLdouble u2) {
    _vorn_MapGrid1f(un, static_cast<float>(u1), static_cast<float>(u2));
}
// Both counts are checked before anything is stored, so a bad vn leaves the u half of the grid
// unchanged too.
void GLAPIENTRY _vorn_MapGrid2f(GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2) {
    gl_context_record *ctx = vorn_current();
    if (un <= 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glMapGrid2f(un)");
        return;
    }
    if (vn <= 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glMapGrid2f(vn)");
        return;
    }
    flush_and_mark(ctx);
    gl_eval_state &e = ctx->eval;
    e.grid2_un = un;
    e.grid2_u1 = u1;
    e.grid2_u2 = u2;
    e.grid2_vn = vn;
    e.grid2_v1 = v1;
    e.grid2_v2 = v2;
    e.grid2_du = (u2 - u1) / static_cast<float>(un);
    e.grid2_dv = (v2 - v1) / static_cast<float>(vn);
}
void GLAPIENTRY _vorn_MapGrid2d(GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2) {
    _vorn_MapGrid2f(un, static_cast<float>(u1), static_cast<float>(u2), vn, static_cast<float>(v1),
                    static_cast<float>(v2));
}

// The first name appears in target and query errors, the second in the buffer size error.
void GLAPIENTRY _vorn_GetnMapdvARB(GLenum target, GLenum query, GLsizei buf_size, GLdouble *v) {
    get_map(target, query, buf_size, v, "glGetMapdv", "glGetnMapdvARB");
}
void GLAPIENTRY _vorn_GetnMapfvARB(GLenum target, GLenum query, GLsizei buf_size, GLfloat *v) {
    get_map(target, query, buf_size, v, "glGetMapfv", "glGetnMapfvARB");
}
void GLAPIENTRY _vorn_GetnMapivARB(GLenum target, GLenum query, GLsizei buf_size, GLint *v) {
    get_map(target, query, buf_size, v, "glGetMapiv", "glGetnMapivARB");
}
// The unbounded queries pass the largest GLsizei as the size, so the caller must supply enough
// room for the answer.
void GLAPIENTRY _vorn_GetMapdv(GLenum target, GLenum query, GLdouble *v) { _vorn_GetnMapdvARB(target, query, 0x7FFFFFFF, v); }
void GLAPIENTRY _vorn_GetMapfv(GLenum target, GLenum query, GLfloat *v) { _vorn_GetnMapfvARB(target, query, 0x7FFFFFFF, v); }
void GLAPIENTRY _vorn_GetMapiv(GLenum target, GLenum query, GLint *v) { _vorn_GetnMapivARB(target, query, 0x7FFFFFFF, v); }
