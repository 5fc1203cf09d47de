// glFog setters: validation, clamped colour and the linear-fog scale.
#include "vorn/main/fog.h"

#include <cstring>

#include "vorn/main/ff_api.h"
#include "vorn/main/ff_common.h"

// The derived scale is set by hand: with start 0 and end 1, update_fog_scale would give 1 / (1 -
// 0) = 1 as well. Change either default and scale must follow.
void _vorn_init_fog(gl_context_record *ctx) {
    gl_fog_state *f = &ctx->fog;
    f->enabled = 0;
    f->color_sum_enabled = 0;
    std::memset(f->color_unclamped, 0, sizeof f->color_unclamped);
    std::memset(f->color, 0, sizeof f->color);
    f->density = 1.0f;
    f->start = 0.0f;
    f->end = 1.0f;
    f->index = 0.0f;
    f->mode = GL_EXP;
    f->coordinate_source = GL_FRAGMENT_DEPTH;
    f->scale = 1.0f;
    f->distance_mode = GL_EYE_PLANE_ABSOLUTE_NV;
}

namespace {

// Must run after either distance is stored. Start 10 and end 60 give 0.02; equal distances would
// divide by zero, so they give 1.
void update_fog_scale(gl_fog_state *f) { f->scale = f->end != f->start ? 1.0f / (f->end - f->start) : 1.0f; }

}  // namespace

// Each case validates, returns early when nothing changes, calls ff_prologue and only then stores
// the new value; keep that order in a new case. An early return also skips the driver hook at the
// end.
void GLAPIENTRY _vorn_Fogfv(GLenum pname, const GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    gl_fog_state *f = &ctx->fog;
    switch (pname) {
    case GL_FOG_INDEX:
        if (!ff_is_compat(ctx)) goto bad;
        if (f->index == params[0]) return;
        ff_prologue(ctx, DIRTY_FOG);
        f->index = params[0];
        break;
    case GL_FOG_DENSITY:
        // This error is GL_INVALID_VALUE, so it does not go through the shared bad label, which
        // records GL_INVALID_ENUM.
        if (params[0] < 0.0f) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glFog");
            return;
        }
        if (f->density == params[0]) return;
        ff_prologue(ctx, DIRTY_FOG);
        f->density = params[0];
        break;
    case GL_FOG_START:
        if (f->start == params[0]) return;
        ff_prologue(ctx, DIRTY_FOG);
        f->start = params[0];
        update_fog_scale(f);
        break;
    case GL_FOG_END:
        if (f->end == params[0]) return;
        ff_prologue(ctx, DIRTY_FOG);
        f->end = params[0];
        update_fog_scale(f);
        break;
    // The braces are needed: later case labels and goto bad may not jump past an initialised local
    // in the same scope.
    case GL_FOG_MODE: {
        const GLenum m = static_cast<GLenum>(ff_trunc_to_int(params[0]));
        if (m != GL_EXP && m != GL_EXP2 && m != GL_LINEAR) goto bad;
        if (f->mode == m) return;
        ff_prologue(ctx, DIRTY_FOG);
        f->mode = m;
        break;
    }
    case GL_FOG_COLOR:
        if (ff_equal4(f->color, params)) return;
        ff_prologue(ctx, DIRTY_FOG);
        // Both forms are kept: a component of 1.5 is stored unclamped as 1.5 and clamped as 1.0.
        for (int i = 0; i < 4; i++) {
            f->color_unclamped[i] = params[i];
            f->color[i] = ff_clampf(params[i], 0.0f, 1.0f);
        }
        break;
    case GL_FOG_COORDINATE_SOURCE: {
        const GLenum s = static_cast<GLenum>(ff_trunc_to_int(params[0]));
        if (!ff_is_compat(ctx) || (s != GL_FOG_COORDINATE && s != GL_FRAGMENT_DEPTH)) goto bad;
        if (f->coordinate_source == s) return;
        ff_prologue(ctx, DIRTY_FOG);
        f->coordinate_source = s;
        break;
    }
    case GL_FOG_DISTANCE_MODE_NV: {
        const GLenum d = static_cast<GLenum>(ff_trunc_to_int(params[0]));
        if (!ff_is_compat(ctx) || !ctx->extensions.NV_fog_distance ||
            (d != GL_EYE_RADIAL_NV && d != GL_EYE_PLANE_ABSOLUTE_NV && d != GL_EYE_PLANE))
            goto bad;
        if (f->distance_mode == d) return;
        ff_prologue(ctx, DIRTY_FOG);
        f->distance_mode = d;
        break;
    }
    default:
    bad:
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glFog");
        return;
    }
    // Reached just when a value was stored; the hook gets params as passed, before clamping.
    if (ctx->driver.Fogfv) ctx->driver.Fogfv(ctx, pname, params);
}

void GLAPIENTRY _vorn_Fogf(GLenum pname, GLfloat param) {
    const float p[4] = {param, 0, 0, 0};
    _vorn_Fogfv(pname, p);
}

void GLAPIENTRY _vorn_Fogi(GLenum pname, GLint param) {
    const float p[4] = {static_cast<float>(param), 0, 0, 0};
    _vorn_Fogfv(pname, p);
}

void GLAPIENTRY _vorn_Fogiv(GLenum pname, const GLint *params) {
    float p[4] = {0, 0, 0, 0};
    switch (pname) {
    case GL_FOG_INDEX: case GL_FOG_DENSITY: case GL_FOG_START: case GL_FOG_END: case GL_FOG_MODE:
    case GL_FOG_COORDINATE_SOURCE: case GL_FOG_DISTANCE_MODE_NV:
        p[0] = static_cast<float>(params[0]);
        break;
    case GL_FOG_COLOR:
        // Integer colours go through a conversion of their own, not the plain cast used for the
        // scalars.
        for (int i = 0; i < 4; i++) p[i] = _vorn_int_to_float_color(params[i]);
        break;
    // An unknown pname leaves params unread and p zero; _vorn_Fogfv then records the error.
    default: break;
    }
    _vorn_Fogfv(pname, p);
}
