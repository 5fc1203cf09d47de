// Depth, scissor, viewport, depth-range and clip-control setters and the viewport transform.
#include "vorn/main/viewport.h"

#include "vorn/main/ff_api.h"
#include "vorn/main/ff_common.h"
#include "vorn/main/object_common.h"

namespace {

// Takes GL calls for depth, scissor, viewport, depth range and clip control on the current context
// and keeps the results in its state records. Entry points that check their arguments do so before
// storing, so a refused call leaves the state as it was. The store helpers skip values that have
// not changed and mark the matching dirty bit for the rest. Optional driver hooks run after the
// storing, because most get just the context and must read the new values from it. The viewport
// transform turns the stored rectangle, depth range and clip-control modes into scale and
// translate vectors.
uint32_t max_viewports(const gl_context_record *ctx) {
    const int32_t n = ctx->limits.max_viewports;
    // Slot 0 exists even when the limit is zero or negative, so the unindexed calls still have one
    // slot to write.
    if (n <= 0) return 1;
    // The cap keeps loops and index checks within the fixed arrays: a limit of 32 gives 16, a
    // limit of 8 stays 8.
    return static_cast<uint32_t>(n) < VORN_MAX_VIEWPORT_SLOTS ? static_cast<uint32_t>(n) : VORN_MAX_VIEWPORT_SLOTS;
}

double clamp01d(double v) { return ff_clampd(v, 0.0, 1.0); }

// The range check of the array forms; fmt names the call and takes (first, count, limit). A
// negative count is refused, and so is a positive count whose sum with first wraps past 2^32:
// it would index past the arrays.
bool validate_first_count(gl_context_record *ctx, const char *fmt, GLuint first, GLsizei count, uint32_t n) {
    if (count >= 0 && vorn_unit_range_fits(first, count, n)) return true;
    _vorn_record_error(ctx, GL_INVALID_VALUE, fmt, static_cast<int>(first), count, static_cast<int>(n));
    return false;
}

// The index check of the indexed forms; fn names the call.
bool validate_index(gl_context_record *ctx, const char *fn, GLuint index, uint32_t n) {
    if (index < n) return true;
    _vorn_record_error(ctx, GL_INVALID_VALUE, "%s: index (%d) >= MaxViewports (%d)", fn, static_cast<int>(index),
                       static_cast<int>(n));
    return false;
}

}  // namespace

// Sets depth testing off with writes on, a GL_LESS comparison, and clear and bounds values that
// span the whole 0 to 1 range.
void _vorn_init_depth_state(gl_context_record *ctx) {
    gl_depth_state *d = &ctx->depth;
    d->depth_func = GL_LESS;
    d->depth_clear = 1.0;
    d->depth_test = 0;
    d->depth_mask = 1;
    d->bounds_test = 0;
    d->bounds_min = 0.0f;
    d->bounds_max = 1.0f;
}

// Clears every slot, not just those below the context's limit. It goes through the store helper,
// so a rectangle that is already zero is left alone and raises no dirty bit.
void _vorn_init_scissor_state(gl_context_record *ctx) {
    ctx->scissor.scissor_enable_flags = 0;
    for (uint32_t i = 0; i < VORN_MAX_VIEWPORT_SLOTS; i++) _vorn_store_scissor_rect(ctx, i, 0, 0, 0, 0);
}

// Writes the fields directly, so no dirty bit is set here. Every slot gets an empty rectangle and
// the depth range 0 to 1.
void _vorn_init_viewport_state(gl_context_record *ctx) {
    ctx->transform.clip_origin = GL_LOWER_LEFT;
    ctx->transform.clip_depth_mode = GL_NEGATIVE_ONE_TO_ONE;
    for (gl_viewport_rect &v : ctx->viewports) v = gl_viewport_rect{0, 0, 0, 0, 0.0, 1.0};
}

// The index is not checked here: it must be below VORN_MAX_VIEWPORT_SLOTS. The sizes are not
// checked either; the GL entry points refuse negative ones before they call. No driver hook runs,
// so a caller can store many slots and notify once.
void _vorn_store_scissor_rect(gl_context_record *ctx, uint32_t index, int32_t x, int32_t y, int32_t width,
                              int32_t height) {
    gl_scissor_rect &r = ctx->scissor.scissor_rect[index];
    if (r.x == x && r.y == y && r.width == width && r.height == height) return;
    // Reached only when some field differs, and called before the old rectangle is overwritten.
    ff_prologue(ctx, DIRTY_SCISSOR);
    r = gl_scissor_rect{x, y, width, height};
}

// Stores one rectangle after limiting it, without a driver call. The index must be below
// VORN_MAX_VIEWPORT_SLOTS, and negative sizes must be refused by the caller because only the upper
// bound is applied here. With a maximum width of 16384, a width of 20000 is stored as 16384.
void _vorn_store_viewport_rect(gl_context_record *ctx, uint32_t index, float x, float y, float width, float height) {
    const float max_w = static_cast<float>(ctx->limits.max_viewport_width);
    const float max_h = static_cast<float>(ctx->limits.max_viewport_height);
    // The negated test also catches NaN, which compares false with everything and so becomes the
    // maximum. A plain "width > max_w" would let it into the state.
    if (!(width < max_w)) width = max_w;
    if (!(height < max_h)) height = max_h;
    // The origin is limited only when the extension is on; otherwise x and y are stored as given.
    if (ctx->extensions.ARB_viewport_array) {
        x = ff_clampf(x, ctx->limits.viewport_bounds_min, ctx->limits.viewport_bounds_max);
        y = ff_clampf(y, ctx->limits.viewport_bounds_min, ctx->limits.viewport_bounds_max);
    }
    gl_viewport_rect &v = ctx->viewports[index];
    // Compared after the limiting, so two different requests that end in the same stored rectangle
    // count as no change.
    if (v.x == x && v.width == width && v.y == y && v.height == height) return;
    v.x = x;
    v.y = y;
    v.width = width;
    v.height = height;
    ctx->new_state |= DIRTY_VIEWPORT;
}

// Clamps both ends to 0..1 but does not order them: near may be greater than far, which gives a
// reversed depth range. The index must be below VORN_MAX_VIEWPORT_SLOTS.
void _vorn_store_depth_range(gl_context_record *ctx, uint32_t index, double near_val, double far_val) {
    gl_viewport_rect &v = ctx->viewports[index];
    if (v.near_val == near_val && v.far_val == far_val) return;
    v.near_val = clamp01d(near_val);
    v.far_val = clamp01d(far_val);
    ctx->new_state |= DIRTY_VIEWPORT;
}

// Stores one slot and then notifies the driver, which happens even when the rectangle did not
// change. Like the store helper, it relies on the caller for a valid index and non-negative sizes.
void _vorn_set_scissor(gl_context_record *ctx, uint32_t index, int32_t x, int32_t y, int32_t width, int32_t height) {
    _vorn_store_scissor_rect(ctx, index, x, y, width, height);
    if (ctx->driver.Scissor) ctx->driver.Scissor(ctx);
}

// The single-slot form for callers that have already checked the index and the sizes. The hook
// runs after the store so that it sees the limited rectangle.
void _vorn_set_viewport(gl_context_record *ctx, uint32_t index, float x, float y, float width, float height) {
    _vorn_store_viewport_rect(ctx, index, x, y, width, height);
    if (ctx->driver.Viewport) ctx->driver.Viewport(ctx);
}

void _vorn_set_depth_range(gl_context_record *ctx, uint32_t index, double near_val, double far_val) {
    _vorn_store_depth_range(ctx, index, near_val, far_val);
    if (ctx->driver.DepthRange) ctx->driver.DepthRange(ctx);
}

// Computes window = scale * ndc + translate for each axis. For x = 10 and width = 100, scale[0] is
// 50 and translate[0] is 60, so -1 maps to 10 and +1 maps to 110. The index is not checked.
void _vorn_viewport_transform(const gl_context_record *ctx, uint32_t index, float scale[3], float translate[3]) {
    const gl_viewport_rect &v = ctx->viewports[index];
    scale[0] = v.width * 0.5f;
    translate[0] = scale[0] + v.x;
    const float half = v.height * 0.5f;
    if (ctx->transform.clip_origin == GL_UPPER_LEFT) {
        scale[1] = -half;
        translate[1] = half - v.y;
    } else {
        scale[1] = half;
        translate[1] = half + v.y;
    }
    // Clip depth -1..1 needs half the range as scale and the midpoint as offset. For near 0.2 and
    // far 0.8 that is 0.3 and 0.5, so -1 gives 0.2 and +1 gives 0.8.
    if (ctx->transform.clip_depth_mode == GL_NEGATIVE_ONE_TO_ONE) {
        scale[2] = static_cast<float>((v.far_val - v.near_val) * 0.5);
        translate[2] = static_cast<float>((v.far_val + v.near_val) * 0.5);
    } else {
        // Clip depth 0..1 needs the full range as scale and near as offset. For near 0.2 and far
        // 0.8 that is 0.6 and 0.2, so 0 gives 0.2 and 1 gives 0.8.
        scale[2] = static_cast<float>(v.far_val - v.near_val);
        translate[2] = static_cast<float>(v.near_val);
    }
}

// ---- Depth ----

void GLAPIENTRY _vorn_ClearDepth(GLdouble depth) { vorn_current()->depth.depth_clear = clamp01d(depth); }
void GLAPIENTRY _vorn_ClearDepthf(GLfloat depth) { _vorn_ClearDepth(static_cast<double>(depth)); }

void GLAPIENTRY _vorn_DepthFunc(GLenum func) {
    gl_context_record *ctx = vorn_current();
    // A repeated value returns before the range check. That hides no error, since GL_LESS from the
    // initial state and the values accepted below are all valid.
    if (ctx->depth.depth_func == func) return;
    // The eight comparison functions have consecutive enum values from GL_NEVER to GL_ALWAYS, so
    // two comparisons cover them.
    if (func < GL_NEVER || func > GL_ALWAYS) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glDepth.Func");
        return;
    }
    ff_prologue(ctx, DIRTY_DEPTH);
    ctx->depth.depth_func = func;
    if (ctx->driver.DepthFunc) ctx->driver.DepthFunc(ctx, func);
}

void GLAPIENTRY _vorn_DepthMask(GLboolean flag) {
    gl_context_record *ctx = vorn_current();
    if (ctx->depth.depth_mask == flag) return;
    ff_prologue(ctx, DIRTY_DEPTH);
    ctx->depth.depth_mask = flag;
    if (ctx->driver.DepthMask) ctx->driver.DepthMask(ctx, flag);
}

// Stores the bounds without calling a driver hook; the change is announced only through
// DIRTY_DEPTH.
void GLAPIENTRY _vorn_DepthBoundsEXT(GLclampd zmin, GLclampd zmax) {
    gl_context_record *ctx = vorn_current();
    // The order is tested on the values as passed, before clamping. (1.5, 1.2) is refused although
    // both would clamp to 1, while (2, 3) is accepted and stored as (1, 1).
    if (zmin > zmax) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDepthBoundsEXT(zmin > zmax)");
        return;
    }
    zmin = clamp01d(zmin);
    zmax = clamp01d(zmax);
    if (static_cast<double>(ctx->depth.bounds_min) == zmin && static_cast<double>(ctx->depth.bounds_max) == zmax) return;
    ff_prologue(ctx, DIRTY_DEPTH);
    ctx->depth.bounds_min = static_cast<float>(zmin);
    ctx->depth.bounds_max = static_cast<float>(zmax);
}

// ---- Scissor ----

void GLAPIENTRY _vorn_Scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    gl_context_record *ctx = vorn_current();
    if (width < 0 || height < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glScissor");
        return;
    }
    const uint32_t n = max_viewports(ctx);
    // The unindexed call sets every usable slot to the same rectangle, and the driver is told once
    // after the loop.
    for (uint32_t i = 0; i < n; i++) _vorn_store_scissor_rect(ctx, i, x, y, width, height);
    if (ctx->driver.Scissor) ctx->driver.Scissor(ctx);
}

void GLAPIENTRY _vorn_ScissorArrayv(GLuint first, GLsizei count, const GLint *v) {
    gl_context_record *ctx = vorn_current();
    const uint32_t n = max_viewports(ctx);
    if (!validate_first_count(ctx, "glScissorArrayv: first (%d) + count (%d) >= MaxViewports (%d)", first, count, n))
        return;
    // All rectangles are checked before the first one is stored, so an error in a later one leaves
    // every slot unchanged. Merging the two loops would lose that.
    for (GLsizei i = 0; i < count; i++) {
        if (v[4 * i + 2] < 0 || v[4 * i + 3] < 0) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glScissorArrayv: index (%d) width or height < 0 (%d, %d)", i,
                               v[4 * i + 2], v[4 * i + 3]);
            return;
        }
    }
    // Each slot takes four integers: x, y, width, height. With first = 2 and count = 2, v[0..3]
    // goes to slot 2 and v[4..7] to slot 3.
    for (GLsizei i = 0; i < count; i++)
        _vorn_store_scissor_rect(ctx, first + static_cast<uint32_t>(i), v[4 * i], v[4 * i + 1], v[4 * i + 2], v[4 * i + 3]);
    if (ctx->driver.Scissor) ctx->driver.Scissor(ctx);
}

namespace {

// Shared body of the two indexed scissor calls; fn appears only in error messages. The index is
// checked first, so a call with both a bad index and a negative size reports the index. Passing
// that check also meets the index precondition of the store helper.
void scissor_indexed(const char *fn, GLuint index, GLint left, GLint bottom, GLsizei width, GLsizei height) {
    gl_context_record *ctx = vorn_current();
    const uint32_t n = max_viewports(ctx);
    if (!validate_index(ctx, fn, index, n)) return;
    if (width < 0 || height < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s: index (%d) width or height < 0 (%d, %d)", fn,
                           static_cast<int>(index), width, height);
        return;
    }
    _vorn_set_scissor(ctx, index, left, bottom, width, height);
}

// Shared body of the two indexed viewport calls, with the same order of checks as the scissor
// version: index first, then sizes.
void viewport_indexed(const char *fn, GLuint index, GLfloat x, GLfloat y, GLfloat w, GLfloat h) {
    gl_context_record *ctx = vorn_current();
    const uint32_t n = max_viewports(ctx);
    if (!validate_index(ctx, fn, index, n)) return;
    // NaN passes this test, since it is not less than zero; the store helper then replaces it with
    // the maximum size.
    if (w < 0.0f || h < 0.0f) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s: index (%d) width or height < 0 (%f, %f)", fn,
                           static_cast<int>(index), static_cast<double>(w), static_cast<double>(h));
        return;
    }
    _vorn_set_viewport(ctx, index, x, y, w, h);
}

}  // namespace

void GLAPIENTRY _vorn_ScissorIndexed(GLuint index, GLint left, GLint bottom, GLsizei width, GLsizei height) {
    scissor_indexed("glScissorIndexed", index, left, bottom, width, height);
}

// v must point to four integers. They are read before the index is checked, so the array must be
// readable even when the index is out of range.
void GLAPIENTRY _vorn_ScissorIndexedv(GLuint index, const GLint *v) {
    scissor_indexed("glScissorIndexedv", index, v[0], v[1], v[2], v[3]);
}

// ---- Viewport and depth range ----

void GLAPIENTRY _vorn_Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    gl_context_record *ctx = vorn_current();
    // The flush comes before any slot changes, because the viewport store helper itself only sets
    // the dirty bit. It also runs for a call that is then refused.
    vorn_flush_stored_vertices(ctx);
    if (width < 0 || height < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glViewport(%d, %d, %d, %d)", x, y, width, height);
        return;
    }
    const uint32_t n = max_viewports(ctx);
    // The integers become floats, which are exact up to 2^24 in magnitude; larger values may be
    // rounded.
    for (uint32_t i = 0; i < n; i++)
        _vorn_store_viewport_rect(ctx, i, static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                                  static_cast<float>(height));
    if (ctx->driver.Viewport) ctx->driver.Viewport(ctx);
}

void GLAPIENTRY _vorn_ViewportArrayv(GLuint first, GLsizei count, const GLfloat *v) {
    gl_context_record *ctx = vorn_current();
    const uint32_t n = max_viewports(ctx);
    if (!validate_first_count(ctx, "glViewportArrayv: first (%d) + count (%d) > MaxViewports (%d)", first, count, n))
        return;
    // The same two passes as in the scissor array form: a negative size anywhere in the array
    // refuses the whole call before any slot is written.
    for (GLsizei i = 0; i < count; i++) {
        if (v[4 * i + 2] < 0.0f || v[4 * i + 3] < 0.0f) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glViewportArrayv: index (%d) width or height < 0 (%f, %f)",
                               static_cast<int>(first + static_cast<uint32_t>(i)), static_cast<double>(v[4 * i + 2]),
                               static_cast<double>(v[4 * i + 3]));
            return;
        }
    }
    for (GLsizei i = 0; i < count; i++)
        _vorn_store_viewport_rect(ctx, first + static_cast<uint32_t>(i), v[4 * i], v[4 * i + 1], v[4 * i + 2], v[4 * i + 3]);
    if (ctx->driver.Viewport) ctx->driver.Viewport(ctx);
}

void GLAPIENTRY _vorn_ViewportIndexedf(GLuint index, GLfloat x, GLfloat y, GLfloat w, GLfloat h) {
    viewport_indexed("glViewportIndexedf", index, x, y, w, h);
}

void GLAPIENTRY _vorn_ViewportIndexedfv(GLuint index, const GLfloat *v) {
    viewport_indexed("glViewportIndexedfv", index, v[0], v[1], v[2], v[3]);
}

// Sets all usable slots and raises no error for the values: out-of-range ends are clamped by the
// store helper, and near may exceed far.
void GLAPIENTRY _vorn_DepthRange(GLdouble near_val, GLdouble far_val) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    const uint32_t n = max_viewports(ctx);
    for (uint32_t i = 0; i < n; i++) _vorn_store_depth_range(ctx, i, near_val, far_val);
    if (ctx->driver.DepthRange) ctx->driver.DepthRange(ctx);
}

void GLAPIENTRY _vorn_DepthRangef(GLfloat near_val, GLfloat far_val) {
    _vorn_DepthRange(static_cast<double>(near_val), static_cast<double>(far_val));
}

void GLAPIENTRY _vorn_DepthRangeArrayv(GLuint first, GLsizei count, const GLdouble *v) {
    gl_context_record *ctx = vorn_current();
    const uint32_t n = max_viewports(ctx);
    if (!validate_first_count(ctx, "glDepthRangev: first (%d) + count (%d) >= MaxViewports (%d)", first, count, n))
        return;
    // Each slot takes two doubles, near then far: with first = 1 and count = 2, v[0] and v[1] go
    // to slot 1, v[2] and v[3] to slot 2. One pass is enough because no value can be refused.
    for (GLsizei i = 0; i < count; i++) _vorn_store_depth_range(ctx, first + static_cast<uint32_t>(i), v[2 * i], v[2 * i + 1]);
    if (ctx->driver.DepthRange) ctx->driver.DepthRange(ctx);
}

void GLAPIENTRY _vorn_DepthRangeIndexed(GLuint index, GLdouble near_val, GLdouble far_val) {
    gl_context_record *ctx = vorn_current();
    const uint32_t n = max_viewports(ctx);
    if (!validate_index(ctx, "glDepthRangeIndexed", index, n)) return;
    _vorn_set_depth_range(ctx, index, near_val, far_val);
}

// Checks come in a fixed order: inside begin/end, missing extension, then bad enums. Nothing is
// stored until all of them pass.
void GLAPIENTRY _vorn_ClipControl(GLenum origin, GLenum depth) {
    gl_context_record *ctx = vorn_current();
    if (vorn_check_inside_begin_end(ctx)) return;
    if (!ctx->extensions.ARB_clip_control) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glClipControl");
        return;
    }
    if ((origin != GL_LOWER_LEFT && origin != GL_UPPER_LEFT) ||
        (depth != GL_NEGATIVE_ONE_TO_ONE && depth != GL_ZERO_TO_ONE)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glClipControl");
        return;
    }
    gl_transform_state *t = &ctx->transform;
    if (t->clip_origin == origin && t->clip_depth_mode == depth) return;
    // The viewport bit is needed as well as the transform bit, because the viewport scale and
    // translate depend on both modes.
    ff_prologue(ctx, DIRTY_TRANSFORM | DIRTY_VIEWPORT);
    if (t->clip_origin != origin) {
        // Changing the origin flips y and so reverses the winding seen in window space. Polygon
        // state is therefore marked dirty, and the driver gets the unchanged front-face setting
        // again, after the new origin is in place.
        ctx->new_state |= DIRTY_POLYGON;
        t->clip_origin = origin;
        if (ctx->driver.FrontFace) ctx->driver.FrontFace(ctx, ctx->polygon.front_face);
    }
    if (t->clip_depth_mode != depth) {
        t->clip_depth_mode = depth;
        // The same near and far values give a different z scale and offset under the new mode, so
        // the driver has to evaluate the depth range again.
        if (ctx->driver.DepthRange) ctx->driver.DepthRange(ctx);
    }
}
