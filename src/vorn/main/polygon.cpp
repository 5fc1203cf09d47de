// Line width and stipple, point size and parameters, cull face, front face, polygon mode, offset.
#include "vorn/main/polygon.h"

#include <cstring>

#include "vorn/main/ff_api.h"
#include "vorn/main/ff_common.h"
#include "vorn/main/framebuffer.h"

void _vorn_line_state_init(gl_context_record *ctx) {
    gl_line_state *l = &ctx->line;
    l->line_smooth = 0;
    l->line_stipple_enabled = 0;
    // All sixteen bits set draw a solid line even if stippling is switched on before a pattern is
    // given.
    l->line_stipple_pattern = 0xFFFF;
    l->line_stipple_factor = 1;
    l->line_width = 1.0f;
}

// Reads the context's limits, API and version profile, so these have to be filled in before this
// runs.
void _vorn_point_state_init(gl_context_record *ctx) {
    gl_point_state *p = &ctx->point;
    p->point_size = 1.0f;
    // Constant term 1 with zero linear and quadratic terms means no distance attenuation, which is
    // why point_attenuated starts at 0; the two must be kept in step.
    p->point_attenuation[0] = 1.0f;
    p->point_attenuation[1] = 0.0f;
    p->point_attenuation[2] = 0.0f;
    p->point_size_min = 0.0f;
    const float aliased = ctx->limits.max_point_size, smooth = ctx->limits.max_point_size_aa;
    // The larger of the aliased and smooth limits is used, so the default maximum does not cut
    // short a size that either kind of point can reach.
    p->point_size_max = aliased > smooth ? aliased : smooth;
    p->point_fade_threshold = 1.0f;
    p->point_smooth = 0;
    p->point_attenuated = 0;
    // ES 2 and core contexts have no switch for point sprites and treat points as sprites
    // throughout, so the flag starts on there.
    p->point_sprite = (ff_is_es2(ctx) || ff_is_core(ctx)) ? 1 : 0;
    std::memset(p->point_coord_replace, 0, sizeof p->point_coord_replace);
    p->point_sprite_r_mode = GL_ZERO;
    p->point_sprite_origin = GL_UPPER_LEFT;
}

void _vorn_polygon_state_init(gl_context_record *ctx) {
    gl_polygon_state *p = &ctx->polygon;
    p->front_face = GL_CCW;
    p->polygon_front_mode = GL_FILL;
    p->polygon_back_mode = GL_FILL;
    p->front_bit = 0;
    p->cull_face_enabled = 0;
    p->polygon_smooth = 0;
    p->polygon_stipple_enabled = 0;
    p->cull_face_mode = GL_BACK;
    p->offset_factor = 0.0f;
    p->offset_units = 0.0f;
    p->offset_clamp = 0.0f;
    p->offset_point = p->offset_line = p->offset_fill = 0;
    // Every bit set lets all fragments through, so enabling polygon stipple without a pattern has
    // no visible effect.
    for (uint32_t &row : p->polygon_stipple) row = 0xFFFFFFFFu;
}

// Like the other setters here, it goes through checks, a test for no change, the prologue, the
// write and then an optional driver hook. A repeated value costs no state change and no driver
// call.
void GLAPIENTRY _vorn_LineWidth(GLfloat width) {
    gl_context_record *ctx = vorn_current();
    if (ctx->line.line_width == width) return;
    // Widths above 1 are an error only in forward-compatible core contexts. Elsewhere a wide value
    // is stored as given, without clamping to a limit.
    if (width <= 0.0f ||
        (ff_is_core(ctx) && (ctx->limits.context_flags & VORN_CONTEXT_FLAG_FORWARD_COMPATIBLE) && width > 1.0f)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glLineWidth");
        return;
    }
    // The prologue gets the dirty bit and must come before the write, so that work it triggers
    // still sees the old width.
    ff_prologue(ctx, DIRTY_LINE);
    ctx->line.line_width = width;
    if (ctx->driver.LineWidth) ctx->driver.LineWidth(ctx, width);
}

void GLAPIENTRY _vorn_LineStipple(GLint factor, GLushort pattern) {
    gl_context_record *ctx = vorn_current();
    // Out-of-range factors are clamped without an error: 0 becomes 1 and 300 becomes 256. The
    // comparison below uses the clamped value, so asking for 300 when 256 is stored is no change.
    const GLint f = factor < 1 ? 1 : (factor > 256 ? 256 : factor);
    if (ctx->line.line_stipple_factor == f && ctx->line.line_stipple_pattern == pattern) return;
    ff_prologue(ctx, DIRTY_LINE);
    ctx->line.line_stipple_factor = f;
    ctx->line.line_stipple_pattern = pattern;
    if (ctx->driver.LineStipple) ctx->driver.LineStipple(ctx, f, pattern);
}

void GLAPIENTRY _vorn_PointSize(GLfloat size) {
    gl_context_record *ctx = vorn_current();
    if (size <= 0.0f) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glPointSize");
        return;
    }
    if (ctx->point.point_size == size) return;
    ff_prologue(ctx, DIRTY_POINT);
    ctx->point.point_size = size;
    if (ctx->driver.PointSize) ctx->driver.PointSize(ctx, size);
}

// The scalar and integer forms all end here. Cases that change a value leave the switch by break
// and reach the driver hook; errors and unchanged values return before it.
void GLAPIENTRY _vorn_PointParameterfv(GLenum pname, const GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    gl_point_state *p = &ctx->point;
    if (!ctx->extensions.ARB_point_parameters) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "unsupported function called (unsupported extension)");
        return;
    }
    switch (pname) {
    case GL_POINT_SIZE_MIN:
    case GL_POINT_SIZE_MAX:
    case GL_POINT_FADE_THRESHOLD_SIZE: {
        if (params[0] < 0.0f) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glPointParameterf[v]{EXT,ARB}(param)");
            return;
        }
        // The three sizes share one check and one store, with only the destination differing. No
        // test relates the minimum to the maximum.
        float *dst = pname == GL_POINT_SIZE_MIN ? &p->point_size_min
                     : pname == GL_POINT_SIZE_MAX ? &p->point_size_max
                                                  : &p->point_fade_threshold;
        if (*dst == params[0]) return;
        ff_prologue(ctx, DIRTY_POINT);
        *dst = params[0];
        break;
    }
    case GL_POINT_DISTANCE_ATTENUATION:
        if (p->point_attenuation[0] == params[0] && p->point_attenuation[1] == params[1] &&
            p->point_attenuation[2] == params[2])
            return;
        ff_prologue(ctx, DIRTY_POINT);
        // Three floats are read from params for this pname, against one for the others, so callers
        // that pad their input must supply all three.
        std::memcpy(p->point_attenuation, params, 3 * sizeof(float));
        // Kept in step with the copied values: (1, 0, 0) clears it and anything else sets it, so
        // other code can test one byte instead of three floats.
        p->point_attenuated = (params[0] != 1.0f || params[1] != 0.0f || params[2] != 0.0f) ? 1 : 0;
        break;
    case GL_POINT_SPRITE_R_MODE_NV: {
        // A pname the context does not support jumps to the default branch, so it reports the same
        // error as an unknown one.
        if (!vorn_is_desktop(ctx) || !ctx->extensions.NV_point_sprite) goto bad_pname;
        // The enum arrives as a float and is turned back into an integer before the comparison.
        // Floats hold integers up to 16777216 exactly, so these enum values survive the trip.
        const GLenum v = static_cast<GLenum>(ff_trunc_to_int(params[0]));
        if (v != GL_ZERO && v != GL_S && v != GL_R) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glPointParameterf[v]{EXT,ARB}(param)");
            return;
        }
        if (p->point_sprite_r_mode == v) return;
        ff_prologue(ctx, DIRTY_POINT);
        p->point_sprite_r_mode = v;
        break;
    }
    case GL_POINT_SPRITE_COORD_ORIGIN: {
        // The origin can be set in compatibility contexts from version 2.0 and in core contexts.
        if (!((ff_is_compat(ctx) && ctx->version >= 20) || ff_is_core(ctx))) goto bad_pname;
        const GLenum v = static_cast<GLenum>(ff_trunc_to_int(params[0]));
        if (v != GL_LOWER_LEFT && v != GL_UPPER_LEFT) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glPointParameterf[v]{EXT,ARB}(param)");
            return;
        }
        if (p->point_sprite_origin == v) return;
        ff_prologue(ctx, DIRTY_POINT);
        p->point_sprite_origin = v;
        break;
    }
    default:
    bad_pname:
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glPointParameterf[v]{EXT,ARB}(pname)");
        return;
    }
    if (ctx->driver.PointParameterfv) ctx->driver.PointParameterfv(ctx, pname, params);
}

void GLAPIENTRY _vorn_PointParameterf(GLenum pname, GLfloat param) {
    // The vector form may read three floats, so the single value is padded with zeros.
    const float p[3] = {param, 0, 0};
    _vorn_PointParameterfv(pname, p);
}

void GLAPIENTRY _vorn_PointParameteri(GLenum pname, GLint param) {
    const float p[3] = {static_cast<float>(param), 0, 0};
    _vorn_PointParameterfv(pname, p);
}

// Only the attenuation pname reads three integers from the caller; for the others the caller's
// array may hold a single element, and reading further would run past it.
void GLAPIENTRY _vorn_PointParameteriv(GLenum pname, const GLint *params) {
    float p[3] = {static_cast<float>(params[0]), 0, 0};
    if (pname == GL_POINT_DISTANCE_ATTENUATION) {
        p[1] = static_cast<float>(params[1]);
        p[2] = static_cast<float>(params[2]);
    }
    _vorn_PointParameterfv(pname, p);
}

void GLAPIENTRY _vorn_CullFace(GLenum mode) {
    gl_context_record *ctx = vorn_current();
    if (mode != GL_FRONT && mode != GL_BACK && mode != GL_FRONT_AND_BACK) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glCullFace");
        return;
    }
    if (ctx->polygon.cull_face_mode == mode) return;
    ff_prologue(ctx, DIRTY_POLYGON);
    ctx->polygon.cull_face_mode = mode;
    if (ctx->driver.CullFace) ctx->driver.CullFace(ctx, mode);
}

void GLAPIENTRY _vorn_FrontFace(GLenum mode) {
    gl_context_record *ctx = vorn_current();
    // The stored mode is one of the two valid values, so testing for no change before validating
    // cannot let a bad mode through.
    if (ctx->polygon.front_face == mode) return;
    if (mode != GL_CW && mode != GL_CCW) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glFrontFace");
        return;
    }
    ff_prologue(ctx, DIRTY_POLYGON);
    ctx->polygon.front_face = mode;
    if (ctx->driver.FrontFace) ctx->driver.FrontFace(ctx, mode);
}

void GLAPIENTRY _vorn_PolygonMode(GLenum face, GLenum mode) {
    gl_context_record *ctx = vorn_current();
    gl_polygon_state *p = &ctx->polygon;
    // The mode is checked before the face, so a call with both wrong reports the mode.
    if (mode != GL_POINT && mode != GL_LINE && mode != GL_FILL) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glPolygonMode(mode)");
        return;
    }
    switch (face) {
    case GL_FRONT:
    case GL_BACK: {
        // Core contexts accept GL_FRONT_AND_BACK alone, so there the two faces cannot be given
        // different modes.
        if (ff_is_core(ctx)) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "glPolygonMode(face)");
            return;
        }
        GLenum *dst = face == GL_FRONT ? &p->polygon_front_mode : &p->polygon_back_mode;
        if (*dst == mode) return;
        // Vertices stored so far were issued under the old mode, so they are flushed before the
        // field changes. The dirty bit is set after the switch, for both paths that get that far.
        vorn_flush_stored_vertices(ctx);
        *dst = mode;
        break;
    }
    case GL_FRONT_AND_BACK:
        if (p->polygon_front_mode == mode && p->polygon_back_mode == mode) return;
        vorn_flush_stored_vertices(ctx);
        p->polygon_front_mode = p->polygon_back_mode = mode;
        break;
    default:
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glPolygonMode(face)");
        return;
    }
    ctx->new_state |= DIRTY_POLYGON;
    if (ctx->driver.PolygonMode) ctx->driver.PolygonMode(ctx, face, mode);
}

// Common end of the three offset entry points. The units must already be in the form of
// glPolygonOffset; a clamp of 0 means the offset is not clamped.
void _vorn_polygon_offset_set(gl_context_record *ctx, float factor, float units, float clamp) {
    gl_polygon_state *p = &ctx->polygon;
    if (p->offset_factor == factor && p->offset_units == units && p->offset_clamp == clamp) return;
    ff_prologue(ctx, DIRTY_POLYGON);
    p->offset_factor = factor;
    p->offset_units = units;
    p->offset_clamp = clamp;
    if (ctx->driver.PolygonOffset) ctx->driver.PolygonOffset(ctx, factor, units, clamp);
}

void GLAPIENTRY _vorn_PolygonOffset(GLfloat factor, GLfloat units) { _vorn_polygon_offset_set(vorn_current(), factor, units, 0.0f); }

void GLAPIENTRY _vorn_PolygonOffsetClampEXT(GLfloat factor, GLfloat units, GLfloat clamp) {
    gl_context_record *ctx = vorn_current();
    if (!ctx->extensions.EXT_polygon_offset_clamp) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "unsupported function (glPolygonOffsetClampEXT) called");
        return;
    }
    _vorn_polygon_offset_set(ctx, factor, units, clamp);
}

void GLAPIENTRY _vorn_PolygonOffsetEXT(GLfloat factor, GLfloat bias) {
    gl_context_record *ctx = vorn_current();
    // The bias is given in units of the draw framebuffer's largest depth value.
    const float max_depth = ctx->draw_buffer != nullptr ? ctx->draw_buffer->depth_max_f : 0.0f;
    // With a largest depth value of 65535, a bias of 0.001 becomes 65.535 units. The product is
    // fixed at call time and does not follow a later change of draw framebuffer; without one the
    // units are 0.
    _vorn_polygon_offset_set(ctx, factor, bias * max_depth, 0.0f);
}
