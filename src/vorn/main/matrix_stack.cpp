// Matrix stacks, glMatrixMode and the load/multiply/push/pop entry points, and clip planes.
#include "vorn/main/matrix_stack.h"

#include <cstring>
#include <new>

#include "vorn/main/enums.h"
#include "vorn/main/ff_api.h"
#include "vorn/main/ff_common.h"

// Keeps the matrix stacks of a context and carries out the GL calls that edit them. glMatrixMode
// points `current` at one stack, and the load, multiply, push and pop calls then work on that
// stack's top and OR its dirty bit into `new_state`. The derived data is brought up to date later
// by _vorn_refresh_matrices, which updates the modelview and projection when their bits are set
// and then rebuilds their product. Clip planes are stored in eye coordinates through the inverse
// modelview, and the enabled ones are also kept in clip coordinates through the inverse
// projection, so they must follow each projection change.
bool _vorn_init_matrix_stack(gl_matrix_stack *stack, uint32_t max_depth, uint32_t dirty_bit) {
    stack->depth = 0;
    stack->max_depth = max_depth;
    stack->dirty_bit = dirty_bit;
    // The trailing () zeroes the entries, and nothrow turns a failed allocation into the null test
    // below instead of an exception.
    stack->items = new (std::nothrow) gl_matrix[max_depth]();
    stack->top = stack->items;
    if (stack->items == nullptr) {
        // With no items, a zero depth limit makes each push report overflow instead of writing
        // through the null array.
        stack->max_depth = 0;
        return false;
    }
    bool ok = true;
    for (uint32_t i = 0; i < max_depth; i++) {
        _vorn_matrix_init(&stack->items[i]);
        // The loop goes on after a failure so that each entry has been initialised. The items stay
        // owned by the stack, so the caller still has to free it when this returns false.
        if (stack->items[i].m == nullptr) ok = false;
    }
    return ok;
}

// Frees all max_depth entries and not just those up to `depth`, because init gives each one its
// arrays. The pointers are nulled at the end, so a second call does nothing.
void _vorn_free_matrix_stack(gl_matrix_stack *stack) {
    if (stack->items != nullptr) {
        for (uint32_t i = 0; i < stack->max_depth; i++) _vorn_matrix_free(&stack->items[i]);
        delete[] stack->items;
    }
    stack->items = nullptr;
    stack->top = nullptr;
}

// Returns false if any allocation failed, but runs through every stack first, so
// _vorn_free_matrix_state can be called after either result.
bool _vorn_init_matrix_state(gl_context_record *ctx) {
    gl_matrix_state *ms = &ctx->matrix;
    bool ok = _vorn_init_matrix_stack(&ms->modelview, VORN_MODELVIEW_STACK_DEPTH, DIRTY_MODELVIEW);
    // `&=` does not short-circuit: the call on the right runs even when `ok` is already false.
    ok &= _vorn_init_matrix_stack(&ms->projection, VORN_PROJECTION_STACK_DEPTH, DIRTY_PROJECTION);
    for (gl_matrix_stack &s : ms->texture)
        ok &= _vorn_init_matrix_stack(&s, VORN_TEXTURE_STACK_DEPTH, DIRTY_TEXTURE_MATRIX);
    for (gl_matrix_stack &s : ms->program)
        ok &= _vorn_init_matrix_stack(&s, VORN_PROGRAM_STACK_DEPTH, DIRTY_PROGRAM_MATRIX);
    // Matches the GL_MODELVIEW mode that _vorn_init_transform_state sets; the two must agree from
    // the start.
    ms->current = &ms->modelview;
    _vorn_matrix_init(&ms->modelview_projection);
    return ok && ms->modelview_projection.m != nullptr;
}

void _vorn_free_matrix_state(gl_context_record *ctx) {
    gl_matrix_state *ms = &ctx->matrix;
    _vorn_free_matrix_stack(&ms->modelview);
    _vorn_free_matrix_stack(&ms->projection);
    for (gl_matrix_stack &s : ms->texture) _vorn_free_matrix_stack(&s);
    for (gl_matrix_stack &s : ms->program) _vorn_free_matrix_stack(&s);
    _vorn_matrix_free(&ms->modelview_projection);
    ms->current = nullptr;
}

void _vorn_init_transform_state(gl_context_record *ctx) {
    gl_transform_state *t = &ctx->transform;
    t->matrix_mode = GL_MODELVIEW;
    t->normalize = 0;
    t->rescale_normals = 0;
    t->raster_position_unclipped = 0;
    const uint32_t n = static_cast<uint32_t>(ctx->limits.max_clip_planes);
    // The second bound keeps the writes inside the fixed eye_planes array, whatever the context
    // limit says.
    for (uint32_t i = 0; i < n && i < VORN_MAX_CLIP_PLANE_SLOTS; i++)
        std::memset(t->eye_planes[i], 0, sizeof t->eye_planes[i]);
    t->clip_planes_enabled = 0;
}

namespace {

// Turns the signed context limit into a usable slot count: -1 gives 0, 6 gives 6 and 12 gives 8,
// the size of the plane arrays. With at most 8 slots, the shifts 1u << i used for the enable bits
// stay in range.
uint32_t clip_plane_limit(const gl_context_record *ctx) {
    const int32_t n = ctx->limits.max_clip_planes;
    if (n <= 0) return 0;
    return static_cast<uint32_t>(n) < VORN_MAX_CLIP_PLANE_SLOTS ? static_cast<uint32_t>(n)
                                                                : VORN_MAX_CLIP_PLANE_SLOTS;
}

// The texture stacks cover units 0..31; a higher active unit keeps to the last stack.
gl_matrix_stack *texture_stack_for_unit(gl_context_record *ctx, uint32_t unit) {
    if (unit >= VORN_TEXTURE_STACK_COUNT) unit = VORN_TEXTURE_STACK_COUNT - 1;
    return &ctx->matrix.texture[unit];
}

// Skips the work when no dirty bit is set. Callers use it just before reading `inv`, which is
// valid only while its dirty bit is clear.
void bring_up_to_date(gl_matrix *m) {
    if (_vorn_matrix_is_dirty(m)) _vorn_matrix_update(m);
}

// Uses the bit of the selected stack, so the same entry point dirties the modelview, projection,
// texture or program state depending on the matrix mode.
void mark_stack(gl_context_record *ctx) { ctx->new_state |= ctx->matrix.current->dirty_bit; }

}  // namespace

// Updates the projection first because the loop reads its inverse, then recomputes the clip-space
// copy of each enabled plane. Disabled planes keep whatever clip-space value they had.
void _vorn_refresh_projection(gl_context_record *ctx) {
    gl_matrix *p = ctx->matrix.projection.top;
    _vorn_matrix_update(p);
    gl_transform_state *t = &ctx->transform;
    if (t->clip_planes_enabled == 0) return;
    const uint32_t n = clip_plane_limit(ctx);
    for (uint32_t i = 0; i < n; i++)
        if (t->clip_planes_enabled & (1u << i)) _vorn_transform_plane(t->clip_planes[i], t->eye_planes[i], p->inv);
}

// Projection is the left operand, so a vertex goes through the modelview first. The product is a
// cached copy and has to be rebuilt after a change to either top.
void _vorn_refresh_mvp(gl_context_record *ctx) {
    _vorn_matrix_mul_matrices(&ctx->matrix.modelview_projection, ctx->matrix.projection.top,
                              ctx->matrix.modelview.top);
    _vorn_matrix_update(&ctx->matrix.modelview_projection);
}

// The two tops are brought up to date before their product is taken. The product is rebuilt on
// each call, whatever bits are passed; texture and program matrices are not updated here.
void _vorn_refresh_matrices(gl_context_record *ctx, uint32_t new_state) {
    if (new_state & DIRTY_MODELVIEW) _vorn_matrix_update(ctx->matrix.modelview.top);
    if (new_state & DIRTY_PROJECTION) _vorn_refresh_projection(ctx);
    _vorn_refresh_mvp(ctx);
}

// Must run when the active unit changes; otherwise, in GL_TEXTURE mode, matrix calls would go on
// editing the old unit's stack. In other modes `current` does not depend on the unit.
void _vorn_matrix_mode_texture_unit_changed(gl_context_record *ctx, uint32_t unit) {
    if (ctx->transform.matrix_mode == GL_TEXTURE) ctx->matrix.current = texture_stack_for_unit(ctx, unit);
}

// ---- Entry points ----

void GLAPIENTRY _vorn_MatrixMode(GLenum mode) {
    gl_context_record *ctx = vorn_current();
    // GL_TEXTURE is exempt from the shortcut because the same mode can stand for another stack
    // once the active unit differs.
    if (ctx->transform.matrix_mode == mode && mode != GL_TEXTURE) return;
    ff_prologue(ctx, DIRTY_TRANSFORM);
    gl_matrix_stack *stack = nullptr;
    switch (mode) {
    case GL_MODELVIEW: stack = &ctx->matrix.modelview; break;
    case GL_PROJECTION: stack = &ctx->matrix.projection; break;
    case GL_TEXTURE: stack = texture_stack_for_unit(ctx, ff_active_texture_unit(ctx)); break;
    default:
        if (mode >= GL_MATRIX0_ARB && mode <= GL_MATRIX31_ARB) {
            const uint32_t i = mode - GL_MATRIX0_ARB;
            // Only GL_MATRIX0_ARB to GL_MATRIX7_ARB have a stack here. A higher index, another
            // profile or the lack of both program extensions falls through to the general
            // invalid-enum error below.
            if (i <= 7 && ff_is_compat(ctx) &&
                (ctx->extensions.ARB_vertex_program || ctx->extensions.ARB_fragment_program)) {
                if (static_cast<int32_t>(i) > ctx->limits.max_program_matrices) {
                    _vorn_record_error(ctx, GL_INVALID_ENUM, "glMatrixMode(GL_MATRIX%d_ARB)", static_cast<int>(i));
                    return;
                }
                stack = &ctx->matrix.program[i];
                break;
            }
        }
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glMatrixMode(mode)");
        return;
    }
    // Stack and mode are written together, and only after the mode was accepted, so a bad enum
    // leaves the old selection in place.
    ctx->matrix.current = stack;
    ctx->transform.matrix_mode = mode;
}

namespace {

// Names the unit for GL_TEXTURE, since the mode alone would not tell which of the texture stacks
// overflowed or underflowed.
void stack_error(gl_context_record *ctx, GLenum error, const char *fn) {
    if (ctx->transform.matrix_mode == GL_TEXTURE)
        _vorn_record_error(ctx, error, "%s(mode=GL_TEXTURE, unit=%d)", fn,
                           static_cast<int>(ff_active_texture_unit(ctx)));
    else
        _vorn_record_error(ctx, error, "%s(mode=%s)", fn, _vorn_lookup_enum_name(ctx->transform.matrix_mode));
}

}  // namespace

void GLAPIENTRY _vorn_PushMatrix() {
    gl_context_record *ctx = vorn_current();
    gl_matrix_stack *s = ctx->matrix.current;
    // The last usable index is max_depth - 1. With a depth limit of 4, pushes succeed at depths 0,
    // 1 and 2, and a push at depth 3 is an overflow that changes nothing.
    if (s->depth + 1 >= s->max_depth) {
        stack_error(ctx, GL_STACK_OVERFLOW, "glPushMatrix");
        return;
    }
    // The copy goes into the next entry's own arrays before `depth` moves, so the new top starts
    // out equal to the old one.
    _vorn_matrix_copy(&s->items[s->depth + 1], &s->items[s->depth]);
    s->depth++;
    // `top` is a cached pointer and must follow each change of `depth`, as the other entry points
    // go through it alone.
    s->top = &s->items[s->depth];
    ctx->new_state |= s->dirty_bit;
}

void GLAPIENTRY _vorn_PopMatrix() {
    gl_context_record *ctx = vorn_current();
    gl_matrix_stack *s = ctx->matrix.current;
    vorn_flush_stored_vertices(ctx);
    // The bottom entry cannot be popped, so a stack always keeps one current matrix.
    if (s->depth == 0) {
        stack_error(ctx, GL_STACK_UNDERFLOW, "glPopMatrix");
        return;
    }
    s->depth--;
    // The popped entry is not freed. Its arrays stay allocated and are overwritten by the next
    // push to that depth.
    s->top = &s->items[s->depth];
    ctx->new_state |= s->dirty_bit;
}

void GLAPIENTRY _vorn_LoadIdentity() {
    gl_context_record *ctx = vorn_current();
    // The flush comes before the edit, so that vertices stored so far are not handled with the new
    // matrix.
    vorn_flush_stored_vertices(ctx);
    _vorn_matrix_set_identity(ctx->matrix.current->top);
    mark_stack(ctx);
}

void GLAPIENTRY _vorn_LoadMatrixf(const GLfloat *m) {
    if (m == nullptr) return;
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    _vorn_matrix_loadf(ctx->matrix.current->top, m);
    mark_stack(ctx);
}

// Narrows to float and hands over to the float version, which does the flush and the marking; the
// stacks hold single precision only.
void GLAPIENTRY _vorn_LoadMatrixd(const GLdouble *m) {
    if (m == nullptr) return;
    float f[16];
    for (int i = 0; i < 16; i++) f[i] = static_cast<float>(m[i]);
    _vorn_LoadMatrixf(f);
}

void GLAPIENTRY _vorn_MultMatrixf(const GLfloat *m) {
    if (m == nullptr) return;
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    _vorn_matrix_mul_general(ctx->matrix.current->top, m);
    mark_stack(ctx);
}

void GLAPIENTRY _vorn_MultMatrixd(const GLdouble *m) {
    if (m == nullptr) return;
    float f[16];
    for (int i = 0; i < 16; i++) f[i] = static_cast<float>(m[i]);
    _vorn_MultMatrixf(f);
}

// Row-major input is transposed into a local array, as storage is column-major: m[1], row 0 and
// column 1, lands at index 4.
void GLAPIENTRY _vorn_LoadTransposeMatrixf(const GLfloat *m) {
    if (m == nullptr) return;
    float t[16];
    _vorn_transpose_matrix_float(t, m);
    _vorn_LoadMatrixf(t);
}

void GLAPIENTRY _vorn_LoadTransposeMatrixd(const GLdouble *m) {
    if (m == nullptr) return;
    float t[16];
    _vorn_transpose_matrix_double_to_float(t, m);
    _vorn_LoadMatrixf(t);
}

void GLAPIENTRY _vorn_MultTransposeMatrixf(const GLfloat *m) {
    if (m == nullptr) return;
    float t[16];
    _vorn_transpose_matrix_float(t, m);
    _vorn_MultMatrixf(t);
}

void GLAPIENTRY _vorn_MultTransposeMatrixd(const GLdouble *m) {
    if (m == nullptr) return;
    float t[16];
    _vorn_transpose_matrix_double_to_float(t, m);
    _vorn_MultMatrixf(t);
}

void GLAPIENTRY _vorn_Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    // A zero angle is the identity whatever the axis, so neither the matrix nor the dirty bits are
    // touched and nothing gets recomputed.
    if (angle == 0.0f) return;
    _vorn_matrix_rotate(ctx->matrix.current->top, angle, x, y, z);
    mark_stack(ctx);
}

void GLAPIENTRY _vorn_Rotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
    _vorn_Rotatef(static_cast<float>(angle), static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

void GLAPIENTRY _vorn_Scalef(GLfloat x, GLfloat y, GLfloat z) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    _vorn_matrix_scale(ctx->matrix.current->top, x, y, z);
    mark_stack(ctx);
}

void GLAPIENTRY _vorn_Scaled(GLdouble x, GLdouble y, GLdouble z) {
    _vorn_Scalef(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

void GLAPIENTRY _vorn_Translatef(GLfloat x, GLfloat y, GLfloat z) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    _vorn_matrix_translate(ctx->matrix.current->top, x, y, z);
    mark_stack(ctx);
}

void GLAPIENTRY _vorn_Translated(GLdouble x, GLdouble y, GLdouble z) {
    _vorn_Translatef(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

void GLAPIENTRY _vorn_Frustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble nearval,
                   GLdouble farval) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    // The equality tests rule out the zero divisors right - left, top - bottom and far - near.
    // Near and far must also be positive, as the eye point lies at distance 0.
    if (nearval <= 0.0 || farval <= 0.0 || nearval == farval || left == right || top == bottom) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glFrustum");
        return;
    }
    _vorn_matrix_frustum(ctx->matrix.current->top, static_cast<float>(left), static_cast<float>(right),
                         static_cast<float>(bottom), static_cast<float>(top), static_cast<float>(nearval),
                         static_cast<float>(farval));
    mark_stack(ctx);
}

void GLAPIENTRY _vorn_Ortho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble nearval,
                 GLdouble farval) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    // Unlike glFrustum, negative near and far values are accepted, because a parallel projection
    // may include space behind the eye.
    if (left == right || bottom == top || nearval == farval) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glOrtho");
        return;
    }
    _vorn_matrix_ortho(ctx->matrix.current->top, static_cast<float>(left), static_cast<float>(right),
                       static_cast<float>(bottom), static_cast<float>(top), static_cast<float>(nearval),
                       static_cast<float>(farval));
    mark_stack(ctx);
}

// ---- User clip planes ----

void _vorn_update_clip_plane(gl_context_record *ctx, uint32_t index) {
    gl_matrix *p = ctx->matrix.projection.top;
    bring_up_to_date(p);
    _vorn_transform_plane(ctx->transform.clip_planes[index], ctx->transform.eye_planes[index], p->inv);
}

void _vorn_clip_plane_set(gl_context_record *ctx, GLenum plane, const float equation[4]) {
    // For a plane below GL_CLIP_PLANE0 the unsigned subtraction wraps to a huge index, which is
    // never used because the test below returns first.
    const uint32_t i = plane - GL_CLIP_PLANE0;
    if (plane < GL_CLIP_PLANE0 || i >= clip_plane_limit(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glClipPlane");
        return;
    }
    gl_matrix *mv = ctx->matrix.modelview.top;
    // The inverse modelview in force now takes the object-space equation to eye space. Later
    // modelview changes do not move the stored plane.
    bring_up_to_date(mv);
    float e[4];
    _vorn_transform_plane(e, equation, mv->inv);
    // An unchanged plane returns before any state is marked, so repeating the same call costs no
    // revalidation.
    if (ff_equal4(e, ctx->transform.eye_planes[i])) return;
    ff_prologue(ctx, DIRTY_TRANSFORM);
    std::memcpy(ctx->transform.eye_planes[i], e, sizeof e);
    // Only an enabled plane gets its clip-space copy here. For a disabled one, clip_planes[i] is
    // left as it was and must be updated before use.
    if (ctx->transform.clip_planes_enabled & (1u << i)) _vorn_update_clip_plane(ctx, i);
    if (ctx->driver.ClipPlane) ctx->driver.ClipPlane(ctx, plane, e);
}

void GLAPIENTRY _vorn_ClipPlane(GLenum plane, const GLdouble *equation) {
    gl_context_record *ctx = vorn_current();
    const uint32_t i = plane - GL_CLIP_PLANE0;
    if (plane < GL_CLIP_PLANE0 || i >= clip_plane_limit(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glClipPlane");
        return;
    }
    const float eq[4] = {static_cast<float>(equation[0]), static_cast<float>(equation[1]),
                         static_cast<float>(equation[2]), static_cast<float>(equation[3])};
    _vorn_clip_plane_set(ctx, plane, eq);
}

void GLAPIENTRY _vorn_GetClipPlane(GLenum plane, GLdouble *equation) {
    gl_context_record *ctx = vorn_current();
    const uint32_t i = plane - GL_CLIP_PLANE0;
    if (plane < GL_CLIP_PLANE0 || i >= clip_plane_limit(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetClipPlane");
        return;
    }
    // Returns the eye-space plane, so the values match what was given to glClipPlane only if the
    // modelview was the identity then.
    for (int j = 0; j < 4; j++) equation[j] = ctx->transform.eye_planes[i][j];
}
