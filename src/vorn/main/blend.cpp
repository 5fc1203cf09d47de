// Blend factors and equations, blend colour, alpha test, logic op, colour masks, glClampColor.
#include "vorn/main/blend.h"

#include <cstring>

#include "vorn/main/enums.h"
#include "vorn/main/ff_api.h"
#include "vorn/main/ff_common.h"

// Sets up and changes the context's colour state: blending, alpha test, logic op, write masks,
// clamping and clear values. Most setters validate their arguments, return early when nothing
// would change, call ff_prologue with a dirty bit before writing, and then call the driver hook if
// one is installed. Non-indexed blend calls write a range of buffers and clear a per-buffer flag,
// while indexed calls write one buffer and set it. Clear values skip this path and are simply
// stored. The clamp settings are kept as requested, next to an effective value worked out from the
// draw framebuffer.
void _vorn_init_color_state(gl_context_record *ctx) {
    gl_color_state *c = &ctx->color;
    // Fields not assigned below start at zero, among them the per-buffer blend flags, the blend
    // colour and the clear values.
    std::memset(c, 0, sizeof *c);
    c->index_mask = 0xFFFFFFFFu;
    std::memset(c->color_mask, 0xFF, sizeof c->color_mask);
    // GL_FRONT is the start value only for a single-buffered visual outside GLES; a GLES context
    // starts at GL_BACK whatever its visual.
    c->draw_buffer[0] = (ctx->visual.double_buffer || vorn_is_gles(ctx)) ? GL_BACK : GL_FRONT;
    c->alpha_func = GL_ALWAYS;
    // ONE, ZERO and ADD give src * 1 + dst * 0, so blending with these defaults leaves the source
    // colour unchanged. Every entry is filled, including those beyond the context's draw buffer
    // limit.
    for (gl_blend_buffer &b : c->blend) {
        b.src_rgb = GL_ONE;
        b.dst_rgb = GL_ZERO;
        b.src_a = GL_ONE;
        b.dst_a = GL_ZERO;
        b.equation_rgb = GL_FUNC_ADD;
        b.equation_a = GL_FUNC_ADD;
        b.uses_dual_src = 0;
    }
    c->logic_op = GL_COPY;
    c->dither = 1;
    // This is the requested setting. The effective value stays 0 from the memset until
    // _vorn_update_clamp_fragment_color runs.
    c->clamp_fragment = ff_is_compat(ctx) ? GL_FIXED_ONLY : GL_FALSE;
    c->clamp_read = GL_FIXED_ONLY;
    c->srgb_enabled = vorn_is_gles(ctx) ? 1 : 0;
}

namespace {

// Yields a count from 1 to VORN_MAX_DRAW_BUFFER_SLOTS, which bounds both the loops and the index
// checks below. Buffer 0 is therefore accepted even when the limit is unset.
uint32_t max_draw_buffers(const gl_context_record *ctx) {
    const int32_t n = ctx->limits.max_draw_buffers;
    // Tested before the cast, because a negative limit would turn into a huge unsigned number and
    // come out as the maximum.
    if (n <= 0) return 1;
    return static_cast<uint32_t>(n) < VORN_MAX_DRAW_BUFFER_SLOTS ? static_cast<uint32_t>(n)
                                                                : VORN_MAX_DRAW_BUFFER_SLOTS;
}

// The buffers the non-indexed blend entries write.
uint32_t blend_buffer_count(const gl_context_record *ctx) {
    // Without the extension only entry 0 is compared and written; the other entries keep their
    // initial values.
    return ctx->extensions.ARB_draw_buffers_blend ? max_draw_buffers(ctx) : 1;
}

// A GLES context gets false here even if the extension flag is set, which closes off the
// dual-source factors for it.
bool blend_func_extended(const gl_context_record *ctx) {
    return vorn_is_desktop(ctx) && ctx->extensions.ARB_blend_func_extended;
}

// These factors are legal as source and as destination in every API, so both checks below try them
// first.
bool factor_common(GLenum f) {
    switch (f) {
    case GL_ZERO: case GL_ONE: case GL_SRC_COLOR: case GL_ONE_MINUS_SRC_COLOR: case GL_SRC_ALPHA:
    case GL_ONE_MINUS_SRC_ALPHA: case GL_DST_ALPHA: case GL_ONE_MINUS_DST_ALPHA: case GL_DST_COLOR:
    case GL_ONE_MINUS_DST_COLOR:
        return true;
    default: return false;
    }
}

bool factor_constant(GLenum f) {
    return f == GL_CONSTANT_COLOR || f == GL_ONE_MINUS_CONSTANT_COLOR || f == GL_CONSTANT_ALPHA ||
           f == GL_ONE_MINUS_CONSTANT_ALPHA;
}

float clamp01(float v) { return ff_clampf(v, 0.0f, 1.0f); }

}  // namespace

bool _vorn_blend_factor_is_dual_src(GLenum f) {
    return f == GL_SRC1_ALPHA || f == GL_SRC1_COLOR || f == GL_ONE_MINUS_SRC1_COLOR || f == GL_ONE_MINUS_SRC1_ALPHA;
}

// GL_SRC_ALPHA_SATURATE is accepted here unconditionally; as a destination factor it has
// conditions of its own. Constant-colour factors are refused only on ES 1.
bool _vorn_legal_blend_src_factor(const gl_context_record *ctx, GLenum f) {
    if (factor_common(f) || f == GL_SRC_ALPHA_SATURATE) return true;
    if (factor_constant(f)) return !ff_is_es1(ctx);
    if (_vorn_blend_factor_is_dual_src(f)) return blend_func_extended(ctx);
    return false;
}

bool _vorn_legal_blend_dst_factor(const gl_context_record *ctx, GLenum f) {
    if (factor_common(f)) return true;
    // As a destination this factor needs dual-source support or an ES context of version 30 or
    // later; an ES context at version 20 is refused.
    if (f == GL_SRC_ALPHA_SATURATE) return blend_func_extended(ctx) || (ff_is_es2(ctx) && ctx->version >= 30);
    if (factor_constant(f)) return !ff_is_es1(ctx);
    if (_vorn_blend_factor_is_dual_src(f)) return blend_func_extended(ctx);
    return false;
}

// Checks all four factors before the caller writes any, so a refused call leaves the blend state
// untouched. Only the first bad factor is reported, under the entry point name given in `name`.
bool _vorn_validate_blend_factors(gl_context_record *ctx, const char *name, GLenum src_rgb, GLenum dst_rgb,
                                  GLenum src_a, GLenum dst_a) {
    if (!_vorn_legal_blend_src_factor(ctx, src_rgb)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(sfactorRGB = %s)", name, enum_name(src_rgb));
        return false;
    }
    if (!_vorn_legal_blend_dst_factor(ctx, dst_rgb)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(dfactorRGB = %s)", name, enum_name(dst_rgb));
        return false;
    }
    // An alpha factor equal to its RGB partner has just passed the same test, so it is checked
    // only when it differs.
    if (src_a != src_rgb && !_vorn_legal_blend_src_factor(ctx, src_a)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(sfactorA = %s)", name, enum_name(src_a));
        return false;
    }
    if (dst_a != dst_rgb && !_vorn_legal_blend_dst_factor(ctx, dst_a)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(dfactorA = %s)", name, enum_name(dst_a));
        return false;
    }
    return true;
}

bool _vorn_legal_blend_equation(const gl_context_record *ctx, GLenum mode) {
    switch (mode) {
    case GL_FUNC_ADD: case GL_FUNC_SUBTRACT: case GL_FUNC_REVERSE_SUBTRACT: return true;
    case GL_MIN: case GL_MAX: return ctx->extensions.EXT_blend_minmax;
    default: return false;
    }
}

// Derives the flag from the four stored factors, so it must run after they are written. A single
// SRC1 factor in any position sets it.
void _vorn_update_uses_dual_src(gl_context_record *ctx, uint32_t buf) {
    gl_blend_buffer *b = &ctx->color.blend[buf];
    b->uses_dual_src = (_vorn_blend_factor_is_dual_src(b->src_rgb) || _vorn_blend_factor_is_dual_src(b->dst_rgb) ||
                        _vorn_blend_factor_is_dual_src(b->src_a) || _vorn_blend_factor_is_dual_src(b->dst_a))
                           ? 1
                           : 0;
}

void GLAPIENTRY _vorn_BlendFuncSeparate(GLenum src_rgb, GLenum dst_rgb, GLenum src_a, GLenum dst_a) {
    gl_context_record *ctx = vorn_current();
    if (!_vorn_validate_blend_factors(ctx, "glBlendFuncSeparate", src_rgb, dst_rgb, src_a, dst_a)) return;
    const uint32_t n = blend_buffer_count(ctx);
    bool same = true;
    // Stops at the first buffer that differs. If all of them match, the call ends before the
    // prologue and the driver hook.
    for (uint32_t i = 0; i < n && same; i++) {
        const gl_blend_buffer &b = ctx->color.blend[i];
        same = b.src_rgb == src_rgb && b.dst_rgb == dst_rgb && b.src_a == src_a && b.dst_a == dst_a;
    }
    if (same) return;
    ff_prologue(ctx, DIRTY_COLOR);
    for (uint32_t i = 0; i < n; i++) {
        gl_blend_buffer &b = ctx->color.blend[i];
        b.src_rgb = src_rgb;
        b.dst_rgb = dst_rgb;
        b.src_a = src_a;
        b.dst_a = dst_a;
        _vorn_update_uses_dual_src(ctx, i);
    }
    // All the buffers written now share one set of factors, so the per-buffer mark set by the
    // indexed call is cleared.
    ctx->color.blend_func_per_buffer = 0;
    if (ctx->driver.BlendFuncSeparate) ctx->driver.BlendFuncSeparate(ctx, src_rgb, dst_rgb, src_a, dst_a);
}

// Equal RGB and alpha factors make this a plain case of the separate form; errors therefore carry
// the name glBlendFuncSeparate.
void GLAPIENTRY _vorn_BlendFunc(GLenum sfactor, GLenum dfactor) { _vorn_BlendFuncSeparate(sfactor, dfactor, sfactor, dfactor); }

void GLAPIENTRY _vorn_BlendFuncSeparateiARB(GLuint buf, GLenum src_rgb, GLenum dst_rgb, GLenum src_a, GLenum dst_a) {
    gl_context_record *ctx = vorn_current();
    if (!ctx->extensions.ARB_draw_buffers_blend) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBlendFunc[Separate]i()");
        return;
    }
    // Must precede the reference into blend[] below. With a limit of 8, buffers 0 to 7 pass and 8
    // is an error.
    if (buf >= max_draw_buffers(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glBlendFuncSeparatei(buffer=%u)", buf);
        return;
    }
    if (!_vorn_validate_blend_factors(ctx, "glBlendFuncSeparatei", src_rgb, dst_rgb, src_a, dst_a)) return;
    gl_blend_buffer &b = ctx->color.blend[buf];
    if (b.src_rgb == src_rgb && b.dst_rgb == dst_rgb && b.src_a == src_a && b.dst_a == dst_a) return;
    ff_prologue(ctx, DIRTY_COLOR);
    b.src_rgb = src_rgb;
    b.dst_rgb = dst_rgb;
    b.src_a = src_a;
    b.dst_a = dst_a;
    _vorn_update_uses_dual_src(ctx, buf);
    ctx->color.blend_func_per_buffer = 1;
    if (ctx->driver.BlendFuncSeparatei) ctx->driver.BlendFuncSeparatei(ctx, buf, src_rgb, dst_rgb, src_a, dst_a);
}

void GLAPIENTRY _vorn_BlendFunciARB(GLuint buf, GLenum sfactor, GLenum dfactor) {
    _vorn_BlendFuncSeparateiARB(buf, sfactor, dfactor, sfactor, dfactor);
}

namespace {

// Shared end of the two non-indexed equation calls. The modes must already be validated, since
// they are stored as given.
void set_equations_all(gl_context_record *ctx, GLenum mode_rgb, GLenum mode_a) {
    const uint32_t n = blend_buffer_count(ctx);
    bool same = true;
    for (uint32_t i = 0; i < n && same; i++)
        same = ctx->color.blend[i].equation_rgb == mode_rgb && ctx->color.blend[i].equation_a == mode_a;
    if (same) return;
    ff_prologue(ctx, DIRTY_COLOR);
    for (uint32_t i = 0; i < n; i++) {
        ctx->color.blend[i].equation_rgb = mode_rgb;
        ctx->color.blend[i].equation_a = mode_a;
    }
    ctx->color.blend_equation_per_buffer = 0;
    if (ctx->driver.BlendEquationSeparate) ctx->driver.BlendEquationSeparate(ctx, mode_rgb, mode_a);
}

// The caller must have checked `buf` and both modes: `buf` indexes the array directly here.
void set_equations_one(gl_context_record *ctx, GLuint buf, GLenum mode_rgb, GLenum mode_a) {
    gl_blend_buffer &b = ctx->color.blend[buf];
    if (b.equation_rgb == mode_rgb && b.equation_a == mode_a) return;
    ff_prologue(ctx, DIRTY_COLOR);
    b.equation_rgb = mode_rgb;
    b.equation_a = mode_a;
    ctx->color.blend_equation_per_buffer = 1;
    if (ctx->driver.BlendEquationSeparatei) ctx->driver.BlendEquationSeparatei(ctx, buf, mode_rgb, mode_a);
}

}  // namespace

void GLAPIENTRY _vorn_BlendEquation(GLenum mode) {
    gl_context_record *ctx = vorn_current();
    if (!_vorn_legal_blend_equation(ctx, mode)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glBlendEquation");
        return;
    }
    set_equations_all(ctx, mode, mode);
}

void GLAPIENTRY _vorn_BlendEquationiARB(GLuint buf, GLenum mode) {
    gl_context_record *ctx = vorn_current();
    if (buf >= max_draw_buffers(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glBlendEquationi(buffer=%u)", buf);
        return;
    }
    if (!_vorn_legal_blend_equation(ctx, mode)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glBlendEquationi");
        return;
    }
    set_equations_one(ctx, buf, mode, mode);
}

void GLAPIENTRY _vorn_BlendEquationSeparate(GLenum mode_rgb, GLenum mode_a) {
    gl_context_record *ctx = vorn_current();
    // Equal modes need no extension, because they amount to glBlendEquation. Only a real split
    // between RGB and alpha is refused.
    if (mode_rgb != mode_a && !ctx->extensions.EXT_blend_equation_separate) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBlendEquationSeparateEXT not supported by driver");
        return;
    }
    if (!_vorn_legal_blend_equation(ctx, mode_rgb)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glBlendEquationSeparateEXT(modeRGB)");
        return;
    }
    if (!_vorn_legal_blend_equation(ctx, mode_a)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glBlendEquationSeparateEXT(modeA)");
        return;
    }
    set_equations_all(ctx, mode_rgb, mode_a);
}

void GLAPIENTRY _vorn_BlendEquationSeparateiARB(GLuint buf, GLenum mode_rgb, GLenum mode_a) {
    gl_context_record *ctx = vorn_current();
    if (buf >= max_draw_buffers(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glBlendEquationSeparatei(buffer=%u)", buf);
        return;
    }
    if (!_vorn_legal_blend_equation(ctx, mode_rgb)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glBlendEquationSeparatei(modeRGB)");
        return;
    }
    if (!_vorn_legal_blend_equation(ctx, mode_a)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glBlendEquationSeparatei(modeA)");
        return;
    }
    set_equations_one(ctx, buf, mode_rgb, mode_a);
}

void GLAPIENTRY _vorn_BlendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    gl_context_record *ctx = vorn_current();
    const float v[4] = {r, g, b, a};
    // Compares with the unclamped copy. Going from 1.5 to 2.0 leaves the clamped value at 1.0, yet
    // the stored unclamped value must still change.
    if (ff_equal4(v, ctx->color.blend_color_unclamped)) return;
    ff_prologue(ctx, DIRTY_COLOR);
    for (int i = 0; i < 4; i++) {
        ctx->color.blend_color_unclamped[i] = v[i];
        ctx->color.blend_color[i] = clamp01(v[i]);
    }
    // The hook gets the clamped colour; the original values stay available in
    // blend_color_unclamped.
    if (ctx->driver.BlendColor) ctx->driver.BlendColor(ctx, ctx->color.blend_color);
}

void GLAPIENTRY _vorn_AlphaFunc(GLenum func, GLclampf ref) {
    gl_context_record *ctx = vorn_current();
    // Can run before the range check because the stored function is already valid, so an illegal
    // `func` never matches it. A NaN `ref` never compares equal and always goes on.
    if (ctx->color.alpha_func == func && ctx->color.alpha_ref_unclamped == ref) return;
    // The eight comparison enums are consecutive, 0x0200 to 0x0207, so two bounds cover them all.
    if (func < GL_NEVER || func > GL_ALWAYS) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glAlphaFunc(func)");
        return;
    }
    ff_prologue(ctx, DIRTY_COLOR);
    ctx->color.alpha_func = func;
    ctx->color.alpha_ref_unclamped = ref;
    ctx->color.alpha_ref = clamp01(ref);
    if (ctx->driver.AlphaFunc) ctx->driver.AlphaFunc(ctx, func, ctx->color.alpha_ref);
}

void GLAPIENTRY _vorn_LogicOp(GLenum opcode) {
    gl_context_record *ctx = vorn_current();
    // The sixteen logic ops run without gaps from 0x1500 to 0x150F, which makes a range test
    // enough.
    if (opcode < GL_CLEAR || opcode > GL_SET) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glLogicOp");
        return;
    }
    if (ctx->color.logic_op == opcode) return;
    ff_prologue(ctx, DIRTY_COLOR);
    ctx->color.logic_op = opcode;
    if (ctx->driver.LogicOp) ctx->driver.LogicOp(ctx, opcode);
}

void GLAPIENTRY _vorn_IndexMask(GLuint mask) {
    gl_context_record *ctx = vorn_current();
    if (ctx->color.index_mask == mask) return;
    ff_prologue(ctx, DIRTY_COLOR);
    ctx->color.index_mask = mask;
}

void GLAPIENTRY _vorn_ColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    gl_context_record *ctx = vorn_current();
    // Any nonzero boolean becomes 0xFF, so 1 and 255 give the same bytes and the memcmp below
    // compares meaning, not raw input.
    const uint8_t m[4] = {static_cast<uint8_t>(r ? 0xFF : 0), static_cast<uint8_t>(g ? 0xFF : 0),
                          static_cast<uint8_t>(b ? 0xFF : 0), static_cast<uint8_t>(a ? 0xFF : 0)};
    const uint32_t n = max_draw_buffers(ctx);
    bool flushed = false;
    for (uint32_t i = 0; i < n; i++) {
        if (std::memcmp(ctx->color.color_mask[i], m, 4) == 0) continue;
        // The prologue has to run before the first mask is overwritten, and once covers the whole
        // call. If no mask differs it is not run at all.
        if (!flushed) {
            ff_prologue(ctx, DIRTY_COLOR);
            flushed = true;
        }
        std::memcpy(ctx->color.color_mask[i], m, 4);
    }
    if (ctx->driver.ColorMask) ctx->driver.ColorMask(ctx, r, g, b, a);
}

void GLAPIENTRY _vorn_ColorMaski(GLuint buf, GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    gl_context_record *ctx = vorn_current();
    if (buf >= max_draw_buffers(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glColorMaskIndexed(buf=%u)", buf);
        return;
    }
    const uint8_t m[4] = {static_cast<uint8_t>(r ? 0xFF : 0), static_cast<uint8_t>(g ? 0xFF : 0),
                          static_cast<uint8_t>(b ? 0xFF : 0), static_cast<uint8_t>(a ? 0xFF : 0)};
    if (std::memcmp(ctx->color.color_mask[buf], m, 4) == 0) return;
    ff_prologue(ctx, DIRTY_COLOR);
    std::memcpy(ctx->color.color_mask[buf], m, 4);
    if (ctx->driver.ColorMaskIndexed) ctx->driver.ColorMaskIndexed(ctx, buf, r, g, b, a);
}

// Turns a requested setting into a yes or no. GL_FALSE and GL_TRUE are 0 and 1 and are returned as
// they are; GL_FIXED_ONLY depends on the framebuffer, and a missing one counts as fixed point.
GLboolean _vorn_resolve_clamp(GLenum setting, const gl_clamp_fb_flags *fb) {
    if (setting < 2) return static_cast<GLboolean>(setting);
    if (fb == nullptr) return GL_TRUE;
    return fb->all_color_fixed_point ? GL_TRUE : GL_FALSE;
}

void _vorn_update_clamp_fragment_color(gl_context_record *ctx, const gl_clamp_fb_flags *fb) {
    // These cases force 0 even when the setting is GL_TRUE. With a float buffer and no integer
    // one, GL_TRUE gives 1, while GL_FIXED_ONLY gives 1 only if all_color_fixed_point is set.
    if (fb == nullptr || !fb->has_float_or_snorm_color || fb->has_integer_color)
        ctx->color.clamp_fragment_effective = 0;
    else
        ctx->color.clamp_fragment_effective = _vorn_resolve_clamp(ctx->color.clamp_fragment, fb);
}

void _vorn_update_clamp_vertex_color(gl_context_record *ctx, const gl_clamp_fb_flags *fb) {
    // Unlike the fragment case, the framebuffer matters only for GL_FIXED_ONLY, and without a
    // framebuffer that setting gives GL_TRUE.
    ctx->light.clamp_vertex_effective = _vorn_resolve_clamp(ctx->light.clamp_vertex, fb);
}

void GLAPIENTRY _vorn_ClampColor(GLenum target, GLenum clamp) {
    gl_context_record *ctx = vorn_current();
    if (clamp != GL_FALSE && clamp != GL_TRUE && clamp != GL_FIXED_ONLY) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glClampColorARB(clamp)");
        return;
    }
    // Applies to the vertex and fragment targets only; read clamping stays available in core. A
    // refused target breaks out to the same error as an unknown one.
    const bool refused_in_core = ff_is_core(ctx) && !ctx->extensions.ARB_color_buffer_float;
    const gl_clamp_fb_flags *fb = ff_draw_framebuffer_clamp_flags(ctx);
    switch (target) {
    case GL_CLAMP_VERTEX_COLOR:
        if (refused_in_core) break;
        ff_prologue(ctx, DIRTY_LIGHT);
        ctx->light.clamp_vertex = clamp;
        // Runs after the new setting is stored, because the effective value is computed from it.
        _vorn_update_clamp_vertex_color(ctx, fb);
        return;
    case GL_CLAMP_FRAGMENT_COLOR:
        if (refused_in_core) break;
        ff_prologue(ctx, DIRTY_FRAG_CLAMP);
        ctx->color.clamp_fragment = clamp;
        _vorn_update_clamp_fragment_color(ctx, fb);
        return;
    case GL_CLAMP_READ_COLOR:
        // Only the request is stored: there is no effective value to refresh and no prologue.
        ctx->color.clamp_read = clamp;
        return;
    default: break;
    }
    _vorn_record_error(ctx, GL_INVALID_ENUM, "glClampColor(%s)", enum_name(target));
}

// ---- Clear values ----

namespace {

// Stores four clear-colour words as floats, signed or unsigned integers, unclamped.
template <typename T>
void store_clear_color(T r, T g, T b, T a) {
    // Copies raw bits and records no type: 1.0f is stored as 0x3F800000, integer 1 as 0x00000001.
    // Whoever reads the words must know which kind is meant. T must be 32 bits wide, as it is for
    // the three callers, which select it by their argument types.
    gl_context_record *ctx = vorn_current();
    const T v[4] = {r, g, b, a};
    std::memcpy(ctx->color.clear_color, v, sizeof v);
}

}  // namespace

void GLAPIENTRY _vorn_ClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { store_clear_color(r, g, b, a); }
void GLAPIENTRY _vorn_ClearColorIiEXT(GLint r, GLint g, GLint b, GLint a) { store_clear_color(r, g, b, a); }
void GLAPIENTRY _vorn_ClearColorIuiEXT(GLuint r, GLuint g, GLuint b, GLuint a) { store_clear_color(r, g, b, a); }

void GLAPIENTRY _vorn_ClearIndex(GLfloat c) {
    gl_context_record *ctx = vorn_current();
    // Truncation toward zero, then the low 32 bits. Beyond the 64-bit range (and for NaN) the
    // conversion would be undefined; those values store 0.
    const double d = static_cast<double>(c);
    const bool in_range = d > -9223372036854775808.0 && d < 9223372036854775808.0;
    // Going through int64_t keeps negative input defined: -1.5 becomes -1 and stores 0xFFFFFFFF,
    // while 4294967296.0 stores 0. The excluded lower bound, -2^63, has zero low bits, so it gives
    // 0 either way.
    ctx->color.clear_index = in_range ? static_cast<uint32_t>(static_cast<int64_t>(d)) : 0u;
}
