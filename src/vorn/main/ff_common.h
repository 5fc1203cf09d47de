// Shared steps of the fixed-function setters: the state-change prologue and clamps.
#pragma once
#include <cmath>
#include <cstdint>

#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/new_state.h"

// The state-change prologue: flush queued immediate-mode vertices, then OR the new-state bits.
inline void ff_prologue(gl_context_record *ctx, uint32_t bits) {
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= bits;
}
inline bool ff_is_compat(const gl_context_record *ctx) { return ctx->api == API_OPENGL_COMPAT; }
inline bool ff_is_core(const gl_context_record *ctx) { return ctx->api == API_OPENGL_CORE; }
inline bool ff_is_es1(const gl_context_record *ctx) { return ctx->api == API_OPENGLES; }
inline bool ff_is_es2(const gl_context_record *ctx) { return ctx->api == API_OPENGLES2; }

// Clamp to [lo, hi]; a NaN passes unchanged.
inline float ff_clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline double ff_clampd(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Truncation toward zero without undefined behaviour: NaN gives 0, out of range saturates.
inline int32_t ff_trunc_to_int(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}
inline bool ff_equal4(const float *a, const float *b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// The active texture unit.
inline uint32_t ff_active_texture_unit(const gl_context_record *ctx) { return ctx->texture.active_unit; }

// The colour-clamping flags of the draw framebuffer, or null without one.
inline const gl_clamp_fb_flags *ff_draw_framebuffer_clamp_flags(const gl_context_record *ctx) {
    return _vorn_framebuffer_clamp_flags(ctx->draw_buffer);
}
