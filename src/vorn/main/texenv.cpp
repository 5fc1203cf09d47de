// glTexEnv: environment mode and colour, combiner modes, sources, operands and scales.
#include "vorn/main/texenv.h"

#include <cstring>

#include "vorn/main/blend.h"
#include "vorn/main/enums.h"
#include "vorn/main/ff_api.h"
#include "vorn/main/ff_common.h"
#include "vorn/main/state_update.h"

void _vorn_init_texture_unit_env(gl_context_record *ctx, gl_texture_unit_env *u) {
    // Clears everything first, and the defaults below go on top. What stays zero is meaningful
    // too: scale shifts of 0 mean a factor of 1, no coordinate generation is enabled, and the LOD
    // bias is 0.
    std::memset(u, 0, sizeof *u);
    u->env_mode = GL_MODULATE;
    // One plane per coordinate: S follows x, T follows y, and R and Q are zero. Object and eye
    // planes start out alike.
    static const float planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    for (int i = 0; i < 4; i++) {
        u->gen[i].mode = GL_EYE_LINEAR;
        u->gen[i].mode_bit = TEXGEN_EYE_LINEAR;
        std::memcpy(u->gen[i].object_plane, planes[i], sizeof planes[i]);
        std::memcpy(u->gen[i].eye_plane, planes[i], sizeof planes[i]);
    }
    gl_tex_env_combine &c = u->combine;
    c.mode_rgb = c.mode_a = GL_MODULATE;
    // Arguments 0 and 1 are the texture and the previous stage, the two that the default
    // GL_MODULATE multiplies; 2 and 3 start as the constant colour. Alpha operands are all
    // GL_SRC_ALPHA, as an alpha argument has no colour to read.
    const GLenum sources[4] = {GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT, GL_CONSTANT};
    const GLenum operands[4] = {GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_ALPHA, GL_SRC_ALPHA};
    for (int i = 0; i < 4; i++) {
        c.source_rgb[i] = c.source_a[i] = sources[i];
        c.operand_rgb[i] = operands[i];
        c.operand_a[i] = GL_SRC_ALPHA;
    }
    c.num_args_rgb = c.num_args_a = 2;
    (void)ctx;
}

static_assert(VORN_MAX_TEXTURE_ENV_UNITS == VORN_MAX_TEXTURE_UNITS, "one environment block per texture unit");

gl_texture_unit_env *_vorn_texture_unit_env(gl_context_record *ctx, uint32_t unit) {
    // A unit past the stored array gives null, which checked_unit turns into a GL error.
    return unit < VORN_MAX_TEXTURE_ENV_UNITS ? &ctx->texture_env[unit] : nullptr;
}

uint32_t _vorn_texgen_mode_mask(const gl_context_record *ctx) {
    // Generation is enabled only on units below the coordinate-unit limit.
    uint32_t units = static_cast<uint32_t>(ctx->limits.max_texture_coord_units);
    // Keeps the loop inside texture_env if the limit exceeds the stored units.
    if (units > VORN_MAX_TEXTURE_ENV_UNITS) units = VORN_MAX_TEXTURE_ENV_UNITS;
    uint32_t mask = 0;
    for (uint32_t unit = 0; unit < units; ++unit) {
        const gl_texture_unit_env &u = ctx->texture_env[unit];
        // Bit i of gen_enabled belongs to gen[i]; the mode of a disabled coordinate does not
        // count.
        for (uint32_t i = 0; i < 4; ++i)
            if (u.gen_enabled & (1u << i)) mask |= u.gen[i].mode_bit;
    }
    return mask;
}

namespace {

bool compat(const gl_context_record *ctx) { return ff_is_compat(ctx); }

void bad_param(gl_context_record *ctx, GLenum value) {
    _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexEnv(param=%s)", enum_name(value));
}

void set_env_mode(gl_context_record *ctx, gl_texture_unit_env *u, GLenum mode) {
    // Needs no validation before this test, because env_mode only ever gets its default or a mode
    // accepted below.
    if (u->env_mode == mode) return;
    switch (mode) {
    case GL_ADD: case GL_BLEND: case GL_REPLACE: case GL_MODULATE: case GL_DECAL: case GL_COMBINE: break;
    case GL_COMBINE4_NV:
        if (!ctx->extensions.NV_texture_env_combine4) {
            bad_param(ctx, mode);
            return;
        }
        break;
    default: bad_param(ctx, mode); return;
    }
    // Called only once a change is certain, and before the store: the flush then covers work
    // queued under the old mode, and a redundant call costs no state update. The other setters
    // keep the same order.
    ff_prologue(ctx, DIRTY_TEXTURE);
    u->env_mode = mode;
}

void set_env_color(gl_context_record *ctx, gl_texture_unit_env *u, const float *c) {
    // Compares the unclamped colour: going from 1.5 to 2.0 is a change although both clamp to 1.
    if (ff_equal4(u->env_color_unclamped, c)) return;
    ff_prologue(ctx, DIRTY_TEXTURE);
    for (int i = 0; i < 4; i++) {
        // Both forms are kept, because clamping depends on state that may change later; the float
        // query chooses between them.
        u->env_color_unclamped[i] = c[i];
        u->env_color[i] = ff_clampf(c[i], 0.0f, 1.0f);
    }
}

void set_combine_mode(gl_context_record *ctx, gl_texture_unit_env *u, GLenum pname, GLenum mode) {
    const auto &e = ctx->extensions;
    // The caller passes only the two combine pnames, so anything but GL_COMBINE_RGB means alpha.
    const bool rgb = pname == GL_COMBINE_RGB;
    bool ok;
    switch (mode) {
    case GL_ADD: case GL_REPLACE: case GL_MODULATE: case GL_ADD_SIGNED: case GL_INTERPOLATE: ok = true; break;
    case GL_SUBTRACT: ok = e.ARB_texture_env_combine; break;
    // Dot products are accepted for the RGB combiner only, so GL_COMBINE_ALPHA with GL_DOT3_RGB
    // ends in the param error.
    case GL_DOT3_RGB: case GL_DOT3_RGBA: ok = e.ARB_texture_env_dot3 && rgb; break;
    case GL_DOT3_RGB_EXT: case GL_DOT3_RGBA_EXT: ok = compat(ctx) && e.EXT_texture_env_dot3 && rgb; break;
    case GL_MODULATE_ADD_ATI: case GL_MODULATE_SIGNED_ADD_ATI: case GL_MODULATE_SUBTRACT_ATI:
        ok = compat(ctx) && e.ATI_texture_env_combine3;
        break;
    default: ok = false; break;
    }
    if (!ok) {
        bad_param(ctx, mode);
        return;
    }
    GLenum *dst = rgb ? &u->combine.mode_rgb : &u->combine.mode_a;
    if (*dst == mode) return;
    ff_prologue(ctx, DIRTY_TEXTURE);
    *dst = mode;
}

// Index 0..3 of a source or operand pname and whether it is an alpha pname; false otherwise.
bool arg_index(GLenum pname, GLenum base_rgb, GLenum base_a, GLenum rgb3, GLenum a3, uint32_t *index, bool *alpha) {
    // Relies on the three enums of a group being consecutive: base_rgb + 2 gives index 2. The
    // fourth argument has a pname of its own, tested below.
    if (pname >= base_rgb && pname <= base_rgb + 2) { *index = pname - base_rgb; *alpha = false; return true; }
    if (pname >= base_a && pname <= base_a + 2) { *index = pname - base_a; *alpha = true; return true; }
    if (pname == rgb3) { *index = 3; *alpha = false; return true; }
    if (pname == a3) { *index = 3; *alpha = true; return true; }
    return false;
}

// The fourth argument exists only in a compatibility context with NV_texture_env_combine4. The
// error names the pname, since the value has not been looked at yet.
bool index3_allowed(gl_context_record *ctx, GLenum pname) {
    if (compat(ctx) && ctx->extensions.NV_texture_env_combine4) return true;
    _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexEnv(pname=%s)", enum_name(pname));
    return false;
}

void set_combine_source(gl_context_record *ctx, gl_texture_unit_env *u, GLenum pname, GLenum value) {
    uint32_t i = 0;
    bool alpha = false;
    // The result can be ignored because the caller has already tested pname with is_source_pname;
    // the two functions must go on accepting the same pnames.
    arg_index(pname, GL_SOURCE0_RGB, GL_SOURCE0_ALPHA, GL_SOURCE3_RGB_NV, GL_SOURCE3_ALPHA_NV, &i, &alpha);
    if (i == 3 && !index3_allowed(ctx, pname)) return;
    const auto &e = ctx->extensions;
    bool ok;
    switch (value) {
    case GL_TEXTURE: case GL_CONSTANT: case GL_PRIMARY_COLOR: case GL_PREVIOUS: ok = true; break;
    case GL_ZERO: ok = compat(ctx) && (e.ATI_texture_env_combine3 || e.NV_texture_env_combine4); break;
    case GL_ONE: ok = compat(ctx) && e.ATI_texture_env_combine3; break;
    default:
        // Crossbar sources name a unit directly and must lie both within GL_TEXTURE0 to
        // GL_TEXTURE7 and below the context's limit: with 4 units GL_TEXTURE3 passes and
        // GL_TEXTURE4 fails.
        ok = value >= GL_TEXTURE0 && value <= GL_TEXTURE7 && e.ARB_texture_env_crossbar &&
             static_cast<int32_t>(value - GL_TEXTURE0) < ctx->limits.max_texture_units;
        break;
    }
    if (!ok) {
        bad_param(ctx, value);
        return;
    }
    // Sources are stored (with flush and dirty bit) even when unchanged.
    ff_prologue(ctx, DIRTY_TEXTURE);
    (alpha ? u->combine.source_a : u->combine.source_rgb)[i] = value;
}

void set_combine_operand(gl_context_record *ctx, gl_texture_unit_env *u, GLenum pname, GLenum value) {
    uint32_t i = 0;
    bool alpha = false;
    arg_index(pname, GL_OPERAND0_RGB, GL_OPERAND0_ALPHA, GL_OPERAND3_RGB_NV, GL_OPERAND3_ALPHA_NV, &i, &alpha);
    if (i == 3 && !index3_allowed(ctx, pname)) return;
    const auto &e = ctx->extensions;
    bool ok;
    switch (value) {
    case GL_SRC_ALPHA: ok = true; break;
    // Colour operands make sense only for an RGB argument; an alpha argument may use GL_SRC_ALPHA
    // or its complement.
    case GL_SRC_COLOR: case GL_ONE_MINUS_SRC_COLOR: ok = !alpha; break;
    case GL_ONE_MINUS_SRC_ALPHA: ok = true; break;
    default: ok = false; break;
    }
    // Arguments 2 and 3 take operands other than GL_SRC_ALPHA only with one of these extensions.
    // In practice this decides argument 2, as index3_allowed has already required
    // NV_texture_env_combine4 for argument 3.
    if (ok && i >= 2 && value != GL_SRC_ALPHA)
        ok = e.ARB_texture_env_combine || e.NV_texture_env_combine4;
    if (!ok) {
        bad_param(ctx, value);
        return;
    }
    ff_prologue(ctx, DIRTY_TEXTURE);
    (alpha ? u->combine.operand_a : u->combine.operand_rgb)[i] = value;
}

// Stores the factor as a shift, so that the queries return 1 << shift: 4 is kept as 2. The
// comparison is exact, and 3, 0 or NaN gives GL_INVALID_VALUE.
void set_combine_scale(gl_context_record *ctx, gl_texture_unit_env *u, GLenum pname, float scale) {
    uint32_t shift;
    if (scale == 1.0f) shift = 0;
    else if (scale == 2.0f) shift = 1;
    else if (scale == 4.0f) shift = 2;
    else {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glTexEnv(GL_RGB_SCALE not 1, 2 or 4)");
        return;
    }
    uint32_t *dst = pname == GL_RGB_SCALE ? &u->combine.scale_shift_rgb : &u->combine.scale_shift_a;
    if (*dst == shift) return;
    ff_prologue(ctx, DIRTY_TEXTURE);
    *dst = shift;
}

// Must cover the same pnames as the arg_index call in set_combine_source, which does not check for
// a miss.
bool is_source_pname(GLenum p) {
    return (p >= GL_SOURCE0_RGB && p <= GL_SOURCE2_RGB) || (p >= GL_SOURCE0_ALPHA && p <= GL_SOURCE2_ALPHA) ||
           p == GL_SOURCE3_RGB_NV || p == GL_SOURCE3_ALPHA_NV;
}
// The counterpart for set_combine_operand, which likewise relies on this test.
bool is_operand_pname(GLenum p) {
    return (p >= GL_OPERAND0_RGB && p <= GL_OPERAND2_RGB) || (p >= GL_OPERAND0_ALPHA && p <= GL_OPERAND2_ALPHA) ||
           p == GL_OPERAND3_RGB_NV || p == GL_OPERAND3_ALPHA_NV;
}

bool point_sprite_ext(const gl_context_record *ctx) {
    return ctx->extensions.NV_point_sprite || ctx->extensions.ARB_point_sprite;
}

// The unit check of the setters and queries; null after recording the error.
gl_texture_unit_env *checked_unit(gl_context_record *ctx, GLenum target, GLenum pname, const char *message) {
    const uint32_t unit = ff_active_texture_unit(ctx);
    // Coordinate replacement belongs to texture coordinates, so it has the coordinate-unit limit;
    // everything else is checked against the combined image units.
    const int32_t limit = (target == GL_POINT_SPRITE && pname == GL_COORD_REPLACE)
                              ? ctx->limits.max_texture_coord_units
                              : ctx->limits.max_combined_texture_image_units;
    gl_texture_unit_env *u = _vorn_texture_unit_env(ctx, unit);
    // The 64-bit comparison keeps a large unit number from turning negative. The null test catches
    // a unit that is within the limit but has no stored environment.
    if (static_cast<int64_t>(unit) >= limit || u == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", message);
        return nullptr;
    }
    return u;
}

}  // namespace

// Checks run in the order extension, pname, value, unit, and the first failure decides the error.
// The active unit is passed in, so this works on a unit without its environment block.
void _vorn_set_coord_replace(gl_context_record *ctx, uint32_t unit, GLenum pname, const GLfloat *params) {
    if (!point_sprite_ext(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexEnv(target=0x%x)", GL_POINT_SPRITE);
        return;
    }
    if (pname != GL_COORD_REPLACE) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexEnv(pname=0x%x)", pname);
        return;
    }
    // Truncation lets 1.9 count as GL_TRUE, while 2.0 gives GL_INVALID_VALUE.
    const GLenum value = static_cast<GLenum>(ff_trunc_to_int(params[0]));
    if (value != GL_FALSE && value != GL_TRUE) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glTexEnv(param=0x%x)", value);
        return;
    }
    if (unit >= VORN_MAX_COORD_REPLACE_UNITS) return;  // no flag beyond the stored units
    if (ctx->point.point_coord_replace[unit] == value) return;
    ff_prologue(ctx, DIRTY_POINT);
    ctx->point.point_coord_replace[unit] = static_cast<uint8_t>(value);
    if (ctx->driver.TexEnv) ctx->driver.TexEnv(ctx, GL_POINT_SPRITE, pname, params);
}

// The float, integer and scalar entry points all end up here, so validation and dispatch exist
// once. The unit is checked first: a bad active unit is reported even if target or pname is wrong
// too.
void GLAPIENTRY _vorn_TexEnvfv(GLenum target, GLenum pname, const GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    gl_texture_unit_env *u = checked_unit(ctx, target, pname, "glTexEnvfv(current unit)");
    if (u == nullptr) return;
    const uint32_t unit = ff_active_texture_unit(ctx);
    // The enum reading of the first parameter. Enum values are small enough for a float to hold
    // exactly; the scale, colour and LOD bias branches use params instead.
    const GLenum value = static_cast<GLenum>(ff_trunc_to_int(params[0]));
    if (target == GL_TEXTURE_ENV) {
        // The scale gets the raw float, as truncation would make 2.5 pass for 2.
        if (pname == GL_ALPHA_SCALE || pname == GL_RGB_SCALE) set_combine_scale(ctx, u, pname, params[0]);
        else if (pname == GL_TEXTURE_ENV_MODE) set_env_mode(ctx, u, value == GL_REPLACE_EXT ? GL_REPLACE : value);
        else if (pname == GL_TEXTURE_ENV_COLOR) set_env_color(ctx, u, params);
        else if (pname == GL_COMBINE_RGB || pname == GL_COMBINE_ALPHA) set_combine_mode(ctx, u, pname, value);
        else if (is_source_pname(pname)) set_combine_source(ctx, u, pname, value);
        else if (is_operand_pname(pname)) set_combine_operand(ctx, u, pname, value);
        else {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexEnv(pname)");
            return;
        }
    } else if (target == GL_TEXTURE_FILTER_CONTROL) {
        if (pname != GL_TEXTURE_LOD_BIAS) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexEnv(pname=%s)", enum_name(pname));
            return;
        }
        // An unchanged bias returns at once, without a flush or a driver call.
        if (u->lod_bias == params[0]) return;
        ff_prologue(ctx, DIRTY_TEXTURE);
        u->lod_bias = params[0];
    } else if (target == GL_POINT_SPRITE) {
        _vorn_set_coord_replace(ctx, unit, pname, params);
        // Returns instead of falling through, because _vorn_set_coord_replace calls the driver
        // hook itself and the call at the end would repeat it.
        return;
    } else {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexEnv(target=%s)", enum_name(target));
        return;
    }
    if (ctx->driver.TexEnv) ctx->driver.TexEnv(ctx, target, pname, params);
}

void GLAPIENTRY _vorn_TexEnvf(GLenum target, GLenum pname, GLfloat param) {
    // Padded to four values because GL_TEXTURE_ENV_COLOR reads four; a scalar call with that pname
    // sets (param, 0, 0, 0).
    const float p[4] = {param, 0, 0, 0};
    _vorn_TexEnvfv(target, pname, p);
}

void GLAPIENTRY _vorn_TexEnvi(GLenum target, GLenum pname, GLint param) {
    const float p[4] = {static_cast<float>(param), 0, 0, 0};
    _vorn_TexEnvfv(target, pname, p);
}

void GLAPIENTRY _vorn_TexEnviv(GLenum target, GLenum pname, const GLint *params) {
    // Only params[0] is read at first, since the caller need not supply more for a pname other
    // than the colour. The colour converts all four as normalised integers, replacing the plain
    // cast in p[0].
    float p[4] = {static_cast<float>(params[0]), 0, 0, 0};
    if (pname == GL_TEXTURE_ENV_COLOR)
        for (int i = 0; i < 4; i++) p[i] = _vorn_int_to_float_color(params[i]);
    _vorn_TexEnvfv(target, pname, p);
}

namespace {

// -1 after recording "glGetTexEnvfv(pname)".
GLint _vorn_get_tex_env_value(gl_context_record *ctx, const gl_texture_unit_env *u, GLenum pname) {
    // Shared by the float and integer queries. Every valid result is zero or positive, which
    // leaves -1 free to signal an error.
    const gl_tex_env_combine &c = u->combine;
    switch (pname) {
    case GL_ALPHA_SCALE: return 1 << c.scale_shift_a;
    case GL_RGB_SCALE: return 1 << c.scale_shift_rgb;
    case GL_TEXTURE_ENV_MODE: return static_cast<GLint>(u->env_mode);
    case GL_COMBINE_RGB: return static_cast<GLint>(c.mode_rgb);
    case GL_COMBINE_ALPHA: return static_cast<GLint>(c.mode_a);
    default: break;
    }
    // Without the extension the fourth-argument pnames fall through to the error, matching
    // index3_allowed in the setters.
    const bool ext3 = compat(ctx) && ctx->extensions.NV_texture_env_combine4;
    if (pname >= GL_SOURCE0_RGB && pname <= GL_SOURCE2_RGB) return static_cast<GLint>(c.source_rgb[pname - GL_SOURCE0_RGB]);
    if (pname >= GL_SOURCE0_ALPHA && pname <= GL_SOURCE2_ALPHA) return static_cast<GLint>(c.source_a[pname - GL_SOURCE0_ALPHA]);
    if (pname >= GL_OPERAND0_RGB && pname <= GL_OPERAND2_RGB) return static_cast<GLint>(c.operand_rgb[pname - GL_OPERAND0_RGB]);
    if (pname >= GL_OPERAND0_ALPHA && pname <= GL_OPERAND2_ALPHA)
        return static_cast<GLint>(c.operand_a[pname - GL_OPERAND0_ALPHA]);
    if (ext3) {
        if (pname == GL_SOURCE3_RGB_NV) return static_cast<GLint>(c.source_rgb[3]);
        if (pname == GL_SOURCE3_ALPHA_NV) return static_cast<GLint>(c.source_a[3]);
        if (pname == GL_OPERAND3_RGB_NV) return static_cast<GLint>(c.operand_rgb[3]);
        if (pname == GL_OPERAND3_ALPHA_NV) return static_cast<GLint>(c.operand_a[3]);
    }
    _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetTexEnvfv(pname)");
    return -1;
}

}  // namespace

void GLAPIENTRY _vorn_GetTexEnvfv(GLenum target, GLenum pname, GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    gl_texture_unit_env *u = checked_unit(ctx, target, pname, "glGetTexEnvfv(current unit)");
    if (u == nullptr) return;
    if (target == GL_TEXTURE_ENV) {
        if (pname == GL_TEXTURE_ENV_COLOR) {
            // The clamp decision depends on the draw framebuffer, so pending buffer or clamp
            // changes are resolved before it is read.
            if (ctx->new_state & (DIRTY_BUFFERS | DIRTY_FRAG_CLAMP)) _vorn_update_state(ctx);
            const bool clamped =
                _vorn_resolve_clamp(ctx->color.clamp_fragment, ff_draw_framebuffer_clamp_flags(ctx)) != GL_FALSE;
            std::memcpy(params, clamped ? u->env_color : u->env_color_unclamped, 4 * sizeof(float));
            return;
        }
        const GLint v = _vorn_get_tex_env_value(ctx, u, pname);
        // After an error params stays untouched.
        if (v >= 0) params[0] = static_cast<float>(v);
    } else if (target == GL_TEXTURE_FILTER_CONTROL) {
        if (pname == GL_TEXTURE_LOD_BIAS) params[0] = u->lod_bias;
        else _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetTexEnvfv(pname)");
    } else if (target == GL_POINT_SPRITE && point_sprite_ext(ctx)) {
        const uint32_t unit = ff_active_texture_unit(ctx);
        if (pname == GL_COORD_REPLACE)
            params[0] = unit < VORN_MAX_COORD_REPLACE_UNITS && ctx->point.point_coord_replace[unit] ? 1.0f : 0.0f;
        else _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetTexEnvfv(pname)");
    } else {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetTexEnvfv(target)");
    }
}

void GLAPIENTRY _vorn_GetTexEnviv(GLenum target, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    gl_texture_unit_env *u = checked_unit(ctx, target, pname, "glGetTexEnviv(current unit)");
    if (u == nullptr) return;
    if (target == GL_TEXTURE_ENV) {
        if (pname == GL_TEXTURE_ENV_COLOR) {
            // Reads the clamped colour directly, so no state update is needed here, unlike in the
            // float query.
            for (int i = 0; i < 4; i++) params[i] = _vorn_float_color_to_int(u->env_color[i]);
            return;
        }
        const GLint v = _vorn_get_tex_env_value(ctx, u, pname);
        if (v >= 0) params[0] = v;
    } else if (target == GL_TEXTURE_FILTER_CONTROL) {
        // The fraction is dropped towards zero: a bias of 1.5 reads as 1 and -0.5 as 0.
        if (pname == GL_TEXTURE_LOD_BIAS) params[0] = ff_trunc_to_int(u->lod_bias);
        else _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetTexEnviv(pname)");
    } else if (target == GL_POINT_SPRITE && point_sprite_ext(ctx)) {
        // The active unit is read again because checked_unit returns only the environment block,
        // while the flags are stored per unit in the point state.
        const uint32_t unit = ff_active_texture_unit(ctx);
        if (pname == GL_COORD_REPLACE)
            params[0] = unit < VORN_MAX_COORD_REPLACE_UNITS && ctx->point.point_coord_replace[unit] ? 1 : 0;
        else _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetTexEnviv(pname)");
    } else {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetTexEnviv(target)");
    }
}
