// Texture parameters: the six value forms of the setters route each pname to the integer or
// the float applier, which check it against the API, the extensions and the target.
#include "vorn/main/texparam.h"

#include <atomic>
#include <cmath>

#include "util/scoped_lock.h"
#include "vorn/main/blend.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/ff_common.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"
#include "vorn/main/state_update.h"
#include "vorn/main/texture_object.h"
#include "vorn/main/texture_state.h"

namespace {

// Calls made while the anisotropy extension is off; only the first ten report an error.
std::atomic<uint32_t> anisotropy_warnings{0};

// Multisample textures are fetched without a sampler, so most sampler pnames are refused for them
// in the appliers below.
bool is_ms(const gl_tex_object *t) {
    return t->target == GL_TEXTURE_2D_MULTISAMPLE || t->target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
}
// API_OPENGLES2 also covers the 3.x contexts, so the version decides. It is written as major times
// ten plus minor: 30 is the default and 31 asks for ES 3.1.
bool is_es3(const gl_context_record *ctx, uint32_t v = 30) { return ctx->api == API_OPENGLES2 && ctx->version >= v; }
bool desktop(const gl_context_record *ctx) { return vorn_is_desktop(ctx); }
// Fills the %s in "glTex%sParameter", giving glTextureParameter for the calls that name a texture
// and glTexParameter for those that name a target.
const char *word(bool dsa) { return dsa ? "ture" : ""; }

// The appliers use this and param_error in the form "return pname_error(...), false", which
// records the error and reports that nothing changed in one statement.
void pname_error(gl_context_record *ctx, GLenum pname, bool dsa) {
    _vorn_record_error(ctx, GL_INVALID_ENUM, "glTex%sParameter(pname=%s)", word(dsa), enum_name(pname));
}
void param_error(gl_context_record *ctx, GLint value, bool dsa) {
    _vorn_record_error(ctx, GL_INVALID_ENUM, "glTex%sParameter(param=%s)", word(dsa), enum_name(static_cast<uint32_t>(value)));
}
// Must run before the state is written: vertices already stored were issued under the old
// parameters and have to be drawn with them. The dirty bit then makes the texture state be derived
// again.
void flush(gl_context_record *ctx) {
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_TEXTURE;
}
// For changes to the level range. Which levels count decides whether the texture is complete, so
// both cached results are dropped and have to be worked out again.
void invalidate(gl_context_record *ctx, gl_tex_object *t) {
    flush(ctx);
    t->base_complete = t->mipmap_complete = false;
}

// Maps a swizzle source to its three-bit code. The -1 for any other value doubles as the validity
// test in _vorn_apply_int_tex_param.
int swizzle_code(GLint v) {
    switch (v) {
    case GL_RED: return 0;
    case GL_GREEN: return 1;
    case GL_BLUE: return 2;
    case GL_ALPHA: return 3;
    case GL_ZERO: return 4;
    case GL_ONE: return 5;
    default: return -1;
    }
}
// Keeps the enum array and the packed word in step; the queries read the array. The value must
// have passed swizzle_code, since a -1 would spill over the other channels. The identity swizzle
// packs to 0 + 8 + 128 + 1536 = 1672; setting green (c = 1) to GL_ONE clears bits 3 to 5 and puts
// in 5 << 3 = 40, which gives 1704.
void set_swizzle(gl_tex_object *t, int c, GLint v) {
    t->swizzle[c] = static_cast<GLenum>(v);
    t->packed_swizzle = (t->packed_swizzle & ~(7u << (3 * c))) | (uint32_t(swizzle_code(v)) << (3 * c));
}

// Tests a wrap mode against the API, the extensions and the target, and records the error itself,
// so the caller only has to stop. External textures accept GL_CLAMP_TO_EDGE alone; rectangle
// textures refuse the repeating and mirroring modes.
bool wrap_mode_allowed(gl_context_record *ctx, GLenum target, GLint mode) {
    const gl_extensions &e = ctx->extensions;
    const bool rect = target == GL_TEXTURE_RECTANGLE, ext = target == GL_TEXTURE_EXTERNAL_OES;
    bool ok;
    switch (mode) {
    case GL_CLAMP: ok = ctx->api == API_OPENGL_COMPAT && !ext; break;
    case GL_CLAMP_TO_EDGE: ok = true; break;
    case GL_CLAMP_TO_BORDER: ok = desktop(ctx) && e.ARB_texture_border_clamp && !ext; break;
    case GL_REPEAT: case GL_MIRRORED_REPEAT: ok = !rect && !ext; break;
    case GL_MIRROR_CLAMP_EXT: ok = desktop(ctx) && (e.ATI_texture_mirror_once || e.EXT_texture_mirror_clamp) && !rect && !ext; break;
    case GL_MIRROR_CLAMP_TO_EDGE:
        // Any one of three extensions brings in this mode, while the border variant below depends
        // on EXT_texture_mirror_clamp alone.
        ok = desktop(ctx) &&
             (e.ATI_texture_mirror_once || e.EXT_texture_mirror_clamp || e.ARB_texture_mirror_clamp_to_edge) && !rect &&
             !ext;
        break;
    case GL_MIRROR_CLAMP_TO_BORDER_EXT: ok = desktop(ctx) && e.EXT_texture_mirror_clamp && !rect && !ext; break;
    default: ok = false; break;
    }
    if (!ok) _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexParameter(param=0x%x)", static_cast<unsigned>(mode));
    return ok;
}

// Nearest integer, halves away from zero, saturating; NaN gives 0.
GLint round_param(GLfloat p) {
    // NaN is the only value that differs from itself, and converting it to an integer would be
    // undefined.
    if (!(p == p)) return 0;
    // The half is added in double, because in float a value just below 0.5 would round up to 1. So
    // 2.5 gives 3, and exactly 2^31 passes the first test but is held at 2147483647 by fmin.
    if (p > 0) return p > 2147483648.0f ? INT32_MAX : static_cast<GLint>(std::fmin(double(p) + 0.5, 2147483647.0));
    return p < -2147483648.0f ? INT32_MIN : static_cast<GLint>(double(p) - 0.5);
}
// Toward zero, saturating; NaN gives 0.
GLint trunc_param(GLfloat p) {
    if (!(p == p)) return 0;
    // As a float, 2147483647 is really 2^31, so this catches each value that does not fit; the
    // next lower float, 2147483520, converts normally.
    if (p >= 2147483647.0f) return INT32_MAX;
    if (p <= -2147483648.0f) return INT32_MIN;
    return static_cast<GLint>(p);
}
// Maps the signed range onto [-1, 1] as (2i + 1) / (2^32 - 2). INT32_MAX gives 1 and INT32_MIN
// gives -1 after rounding, but 0 becomes about 2.3e-10 and not exactly 0.
GLfloat normalise(GLint i) { return static_cast<GLfloat>(double(2.0f * float(i) + 1.0f) * (1.0 / 4294967294.0)); }

// Pnames whose value is stored as an integer, an enum or a flag. The float setters use this list
// to convert the value and go to the integer applier. A new scalar integer pname has to be added
// here, or the float forms will send it to the float applier, which refuses it.
bool int_pname(GLenum pname) {
    switch (pname) {
    case GL_TEXTURE_MAG_FILTER: case GL_TEXTURE_MIN_FILTER: case GL_TEXTURE_WRAP_S: case GL_TEXTURE_WRAP_T:
    case GL_TEXTURE_WRAP_R: case GL_TEXTURE_BASE_LEVEL: case GL_TEXTURE_MAX_LEVEL: case GL_GENERATE_MIPMAP:
    case GL_DEPTH_TEXTURE_MODE: case GL_TEXTURE_COMPARE_MODE: case GL_TEXTURE_COMPARE_FUNC:
    case GL_TEXTURE_CUBE_MAP_SEAMLESS: case GL_TEXTURE_SRGB_DECODE_EXT: case GL_DEPTH_STENCIL_TEXTURE_MODE:
    case GL_TEXTURE_SWIZZLE_R: case GL_TEXTURE_SWIZZLE_G: case GL_TEXTURE_SWIZZLE_B: case GL_TEXTURE_SWIZZLE_A:
        return true;
    default: return false;
    }
}
// The counterpart for the integer setters: a pname listed here is converted to float and goes to
// the float applier.
bool float_pname(GLenum pname) {
    switch (pname) {
    case GL_TEXTURE_PRIORITY: case GL_TEXTURE_MIN_LOD: case GL_TEXTURE_MAX_LOD: case GL_TEXTURE_MAX_ANISOTROPY_EXT:
    case GL_TEXTURE_LOD_BIAS: case GL_TEXTURE_COMPARE_FAIL_VALUE_ARB: return true;
    default: return false;
    }
}

// Called only after an applier has returned true, so the driver sees the new value already stored
// in the texture object. The hook is optional.
void notify(gl_context_record *ctx, gl_tex_object *t, GLenum pname) {
    if (ctx->driver.TexParameter != nullptr) ctx->driver.TexParameter(ctx, t, pname);
}

// Scalar float form. Integer pnames are rounded to nearest, so 2.7 sets a level of 3. Enum values
// are small enough to pass through a float unchanged.
void set_f(gl_context_record *ctx, gl_tex_object *t, GLenum pname, GLfloat param, bool dsa) {
    bool changed;
    if (int_pname(pname)) {
        const GLint p[4] = {round_param(param), 0, 0, 0};
        changed = _vorn_apply_int_tex_param(ctx, t, pname, p, dsa);
    } else if (pname == GL_TEXTURE_SWIZZLE_RGBA || pname == GL_TEXTURE_BORDER_COLOR) {
        // One value cannot fill a four-component parameter, so the scalar forms refuse it here
        // before an applier could read three made-up zeros.
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glTex%sParameterf(non-scalar pname)", word(dsa));
        return;
    } else {
        const GLfloat p[4] = {param, 0, 0, 0};
        changed = _vorn_apply_float_tex_param(ctx, t, pname, p, dsa);
    }
    if (changed) notify(ctx, t, pname);
}

// Vector float form. Unlike set_f it truncates, so 2.7 sets a level of 2.
void set_fv(gl_context_record *ctx, gl_tex_object *t, GLenum pname, const GLfloat *params, bool dsa) {
    bool changed;
    if (int_pname(pname)) {
        // Only the first element is read, because the caller's array may hold just one value for a
        // scalar pname.
        const GLint p[4] = {trunc_param(params[0]), 0, 0, 0};
        changed = _vorn_apply_int_tex_param(ctx, t, pname, p, dsa);
    } else if (pname == GL_TEXTURE_SWIZZLE_RGBA || pname == GL_TEXTURE_CROP_RECT_OES) {
        const GLint p[4] = {trunc_param(params[0]), trunc_param(params[1]), trunc_param(params[2]), trunc_param(params[3])};
        changed = _vorn_apply_int_tex_param(ctx, t, pname, p, dsa);
    } else {
        // The caller's array is passed on directly. The float applier reads past the first element
        // only for the border colour, which is a four-element parameter by definition.
        changed = _vorn_apply_float_tex_param(ctx, t, pname, params, dsa);
    }
    if (changed) notify(ctx, t, pname);
}

void set_i(gl_context_record *ctx, gl_tex_object *t, GLenum pname, GLint param, bool dsa) {
    bool changed;
    if (pname == GL_TEXTURE_SWIZZLE_RGBA || pname == GL_TEXTURE_BORDER_COLOR) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glTex%sParameteri(non-scalar pname)", word(dsa));
        return;
    }
    // Pnames in neither list go to the integer applier, whose default case records the error.
    if (float_pname(pname)) {
        const GLfloat p[4] = {static_cast<GLfloat>(param), 0, 0, 0};
        changed = _vorn_apply_float_tex_param(ctx, t, pname, p, dsa);
    } else {
        const GLint p[4] = {param, 0, 0, 0};
        changed = _vorn_apply_int_tex_param(ctx, t, pname, p, dsa);
    }
    if (changed) notify(ctx, t, pname);
}

void set_iv(gl_context_record *ctx, gl_tex_object *t, GLenum pname, const GLint *params, bool dsa) {
    bool changed;
    if (pname == GL_TEXTURE_BORDER_COLOR) {
        // Integer border colours are normalised here, whereas the Iiv and Iuiv forms keep the
        // integers as they are.
        const GLfloat p[4] = {normalise(params[0]), normalise(params[1]), normalise(params[2]), normalise(params[3])};
        changed = _vorn_apply_float_tex_param(ctx, t, pname, p, dsa);
    } else if (float_pname(pname)) {
        const GLfloat p[4] = {static_cast<GLfloat>(params[0]), 0, 0, 0};
        changed = _vorn_apply_float_tex_param(ctx, t, pname, p, dsa);
    } else {
        // Elements 1 to 3 are fetched only for the two four-element pnames; reading them for a
        // scalar could run past the end of the caller's array.
        GLint p[4] = {params[0], 0, 0, 0};
        if (pname == GL_TEXTURE_SWIZZLE_RGBA || pname == GL_TEXTURE_CROP_RECT_OES)
            for (int i = 1; i < 4; ++i) p[i] = params[i];
        changed = _vorn_apply_int_tex_param(ctx, t, pname, p, dsa);
    }
    if (changed) notify(ctx, t, pname);
}

// Differs from set_iv for the border colour alone: the four integers are stored unconverted, for
// integer textures, and get_Iiv returns the same words.
void set_Iiv(gl_context_record *ctx, gl_tex_object *t, GLenum pname, const GLint *params, bool dsa) {
    if (pname != GL_TEXTURE_BORDER_COLOR) return set_iv(ctx, t, pname, params, dsa);
    flush(ctx);
    for (int i = 0; i < 4; ++i) t->sampler.border_color.i[i] = params[i];
}

// The texture bound to a target on the active unit, or null (after an error for a bad unit
// or target; silently for an empty slot).
gl_tex_object *by_target(gl_context_record *ctx, GLenum target, bool query) {
    if (ctx->texture.active_unit >= static_cast<uint32_t>(ctx->limits.max_combined_texture_image_units)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "gl%sTexParameter(current unit)", query ? "Get" : "");
        return nullptr;
    }
    const int32_t index = _vorn_texture_target_index(ctx, target);
    // Buffer textures have a binding slot but no parameters, so their index is refused together
    // with unknown targets.
    if (index < 0 || index == TEXTURE_BUFFER_INDEX) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "gl%sTexParameter(target)", query ? "Get" : "");
        return nullptr;
    }
    return ctx->texture.units[ctx->texture.active_unit].bindings[index];
}

// Finds the texture for the calls that take a name. Only the listed targets have parameters that
// can be set or read this way, so buffer and external textures end in null. The call string is
// used only in the message.
gl_tex_object *_vorn_tex_param_named_texture(gl_context_record *ctx, GLuint name, bool query, const char *call) {
    gl_tex_object *t = static_cast<gl_tex_object *>(_vorn_HashFind(ctx->shared->tex_objects, name));
    if (t != nullptr) {
        switch (t->target) {
        case GL_TEXTURE_1D: case GL_TEXTURE_2D: case GL_TEXTURE_3D: case GL_TEXTURE_RECTANGLE: case GL_TEXTURE_CUBE_MAP:
        case GL_TEXTURE_1D_ARRAY: case GL_TEXTURE_2D_ARRAY: case GL_TEXTURE_CUBE_MAP_ARRAY: case GL_TEXTURE_2D_MULTISAMPLE:
        case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: break;
        default:
            _vorn_record_error(ctx, GL_INVALID_ENUM, "gl%sTextureParameter(target)", query ? "Get" : "");
            t = nullptr;
        }
    }
    if (t == nullptr) _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(texture)", call);
    return t;
}

}  // namespace

// Applies one integer parameter. True tells the setter to notify the driver; false means that the
// value was refused, with an error recorded, or that it was already set. Most cases keep one
// order: test that the pname is available, return early on an equal value, validate, flush, and
// only then write. Moving a write before the flush would let stored vertices draw with the new
// state.
bool _vorn_apply_int_tex_param(gl_context_record *ctx, gl_tex_object *t, GLenum pname, const GLint *params, bool dsa) {
    const gl_extensions &e = ctx->extensions;
    gl_sampler &s = t->sampler;
    const GLint v = params[0];
    switch (pname) {
    case GL_TEXTURE_WRAP_S: case GL_TEXTURE_WRAP_T: case GL_TEXTURE_WRAP_R: {
        if (is_ms(t)) return pname_error(ctx, pname, dsa), false;
        GLenum &slot = pname == GL_TEXTURE_WRAP_S ? s.wrap_s : pname == GL_TEXTURE_WRAP_T ? s.wrap_t : s.wrap_r;
        // Comparing first spares a redundant call the flush, which would otherwise break up a run
        // of stored vertices for nothing.
        if (slot == GLenum(v)) return false;
        if (!wrap_mode_allowed(ctx, t->target, v)) return false;
        flush(ctx);
        slot = GLenum(v);
        return true;
    }
    case GL_TEXTURE_MIN_FILTER:
        if (is_ms(t)) return pname_error(ctx, pname, dsa), false;
        if (s.min_filter == GLenum(v)) return false;
        switch (v) {
        case GL_NEAREST: case GL_LINEAR: break;
        case GL_NEAREST_MIPMAP_NEAREST: case GL_LINEAR_MIPMAP_NEAREST: case GL_NEAREST_MIPMAP_LINEAR:
        case GL_LINEAR_MIPMAP_LINEAR:
            // Rectangle and external textures have no mipmaps, so for them the four mipmap filters
            // fall through to the parameter error.
            if (t->target != GL_TEXTURE_RECTANGLE && t->target != GL_TEXTURE_EXTERNAL_OES) break;
            [[fallthrough]];
        default: return param_error(ctx, v, dsa), false;
        }
        flush(ctx);
        s.min_filter = GLenum(v);
        return true;
    case GL_TEXTURE_MAG_FILTER:
        if (is_ms(t)) return pname_error(ctx, pname, dsa), false;
        if (s.mag_filter == GLenum(v)) return false;
        if (v != GL_NEAREST && v != GL_LINEAR) return param_error(ctx, v, dsa), false;
        flush(ctx);
        s.mag_filter = GLenum(v);
        return true;
    case GL_TEXTURE_BASE_LEVEL:
        if (!desktop(ctx) && !is_es3(ctx)) return pname_error(ctx, pname, dsa), false;
        if (t->base_level == v) return false;
        // A multisample texture has only level 0. This test comes before the sign test, so -1 on
        // such a texture gives GL_INVALID_OPERATION and not GL_INVALID_VALUE.
        if (is_ms(t) && v != 0) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTex%sParameter(pname=%s)", word(dsa), enum_name(pname));
            return false;
        }
        if (v < 0) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glTex%sParameter(param=%d)", word(dsa), v);
            return false;
        }
        if (t->target == GL_TEXTURE_RECTANGLE && v != 0) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "glTex%sParameter(target=%s, param=%d)", word(dsa),
                               enum_name(t->target), v);
            return false;
        }
        invalidate(ctx, t);
        // Immutable storage has a fixed number of levels, and the base is held to the last of
        // them: with 5 levels a request for 9 stores 4. A later query returns the 4.
        t->base_level = t->immutable && v > t->immutable_levels - 1 ? t->immutable_levels - 1 : v;
        return true;
    case GL_TEXTURE_MAX_LEVEL:
        if (t->max_level == v) return false;
        if (v < 0 || (v > 0 && t->target == GL_TEXTURE_RECTANGLE)) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glTex%sParameter(param=%d)", word(dsa), v);
            return false;
        }
        invalidate(ctx, t);
        // For immutable storage the value is brought into the range from base_level to the last
        // level. With base level 2 and 5 levels, 1 becomes 2, 9 becomes 4 and 3 stays. Mutable
        // textures keep the value as given, since levels can still be added.
        if (t->immutable)
            t->max_level = v < t->base_level ? t->base_level : (v > t->immutable_levels - 1 ? t->immutable_levels - 1 : v);
        else
            t->max_level = v;
        return true;
    case GL_GENERATE_MIPMAP:
        if (ctx->api != API_OPENGL_COMPAT && ctx->api != API_OPENGLES) return pname_error(ctx, pname, dsa), false;
        // Any nonzero value switches the flag on. External textures refuse only that; setting them
        // to 0 is accepted and changes nothing if the flag is already off.
        if (v != 0 && t->target == GL_TEXTURE_EXTERNAL_OES) return param_error(ctx, v, dsa), false;
        if (t->generate_mipmap == (v != 0)) return false;
        t->generate_mipmap = v != 0;
        return true;
    case GL_DEPTH_TEXTURE_MODE:
        if (ctx->api != API_OPENGL_COMPAT || !e.ARB_depth_texture) return pname_error(ctx, pname, dsa), false;
        if (t->depth_mode == GLenum(v)) return false;
        // GL_RED is a valid mode only when red textures exist in this context.
        if (v != GL_LUMINANCE && v != GL_INTENSITY && v != GL_ALPHA && !(v == GL_RED && e.ARB_texture_rg))
            return param_error(ctx, v, dsa), false;
        flush(ctx);
        t->depth_mode = GLenum(v);
        return true;
    case GL_TEXTURE_CROP_RECT_OES:
        if (ctx->api != API_OPENGLES || !e.OES_draw_texture) return pname_error(ctx, pname, dsa), false;
        // Four integers are copied, so callers must supply a full array; set_fv and set_iv do so
        // for this pname. There is no comparison with the old values, so the driver is told about
        // each call.
        for (int i = 0; i < 4; ++i) t->crop_rect[i] = params[i];
        return true;
    case GL_TEXTURE_COMPARE_MODE: case GL_TEXTURE_COMPARE_FUNC: {
        if (!((desktop(ctx) && e.ARB_shadow) || is_es3(ctx)) || is_ms(t)) return pname_error(ctx, pname, dsa), false;
        GLenum &slot = pname == GL_TEXTURE_COMPARE_MODE ? s.compare_mode : s.compare_func;
        if (slot == GLenum(v)) return false;
        // The eight comparison functions are consecutive enums from GL_NEVER to GL_ALWAYS, so a
        // range test covers them.
        const bool ok = pname == GL_TEXTURE_COMPARE_MODE ? (v == GL_NONE || v == GL_COMPARE_REF_TO_TEXTURE)
                                                         : (v >= GL_NEVER && v <= GL_ALWAYS);
        if (!ok) return param_error(ctx, v, dsa), false;
        flush(ctx);
        slot = GLenum(v);
        return true;
    }
    case GL_TEXTURE_CUBE_MAP_SEAMLESS:
        if (!desktop(ctx) || !e.ARB_seamless_cubemap_per_texture || is_ms(t)) return pname_error(ctx, pname, dsa), false;
        // The unsigned cast lets one comparison refuse negative values too: -1 turns into
        // 4294967295.
        if (uint32_t(v) > 1) return param_error(ctx, v, dsa), false;
        // An unchanged value skips the flush but still returns true, so the driver hook runs
        // anyway.
        if (s.cube_map_seamless != v) {
            flush(ctx);
            s.cube_map_seamless = static_cast<uint8_t>(v);
        }
        return true;
    case GL_TEXTURE_SRGB_DECODE_EXT:
        if (!desktop(ctx) || !e.EXT_texture_sRGB_decode || is_ms(t) || (v != GL_DECODE_EXT && v != GL_SKIP_DECODE_EXT))
            return pname_error(ctx, pname, dsa), false;
        if (s.srgb_decode != GLenum(v)) {
            flush(ctx);
            s.srgb_decode = GLenum(v);
        }
        return true;
    case GL_TEXTURE_SWIZZLE_R: case GL_TEXTURE_SWIZZLE_G: case GL_TEXTURE_SWIZZLE_B: case GL_TEXTURE_SWIZZLE_A:
    case GL_TEXTURE_SWIZZLE_RGBA: {
        if (!((desktop(ctx) && e.ARB_texture_swizzle) || is_es3(ctx))) return pname_error(ctx, pname, dsa), false;
        const int count = pname == GL_TEXTURE_SWIZZLE_RGBA ? 4 : 1;
        // All the components are checked before the first is written, so a bad one in the RGBA
        // form leaves the whole swizzle as it was.
        for (int i = 0; i < count; ++i)
            if (swizzle_code(params[i]) < 0) {
                _vorn_record_error(ctx, GL_INVALID_ENUM, "glTex%sParameter(swizzle 0x%x)", word(dsa),
                                   static_cast<unsigned>(params[i]));
                return false;
            }
        flush(ctx);
        // The single-channel pnames are consecutive from red to alpha, so the distance from
        // GL_TEXTURE_SWIZZLE_R is the component number: 2 for blue.
        if (count == 4)
            for (int c = 0; c < 4; ++c) set_swizzle(t, c, params[c]);
        else
            set_swizzle(t, int(pname - GL_TEXTURE_SWIZZLE_R), v);
        return true;
    }
    case GL_DEPTH_STENCIL_TEXTURE_MODE: {
        // In ES this pname needs version 3.1, one step later than the other ES 3 parameters here.
        if (!((desktop(ctx) && e.ARB_stencil_texturing) || is_es3(ctx, 31))) return pname_error(ctx, pname, dsa), false;
        if (v != GL_STENCIL_INDEX && v != GL_DEPTH_COMPONENT) return param_error(ctx, v, dsa), false;
        // The choice between the two enums is kept as a flag; answer_of turns it back into the
        // enum.
        const bool stencil = v == GL_STENCIL_INDEX;
        if (t->stencil_sampling == stencil) return false;
        flush(ctx);
        t->stencil_sampling = stencil;
        return true;
    }
    default: return pname_error(ctx, pname, dsa), false;
    }
}

// Applies one float parameter, with the same return value and the same flush-before-write rule as
// the integer applier.
bool _vorn_apply_float_tex_param(gl_context_record *ctx, gl_tex_object *t, GLenum pname, const GLfloat *params,
                                 bool dsa) {
    gl_sampler &s = t->sampler;
    const GLfloat v = params[0];
    // Both comparisons are false for NaN, so NaN ends as 0.
    const auto clamp01 = [](GLfloat x) { return x > 1.0f ? 1.0f : (x >= 0.0f ? x : 0.0f); };
    switch (pname) {
    case GL_TEXTURE_BORDER_COLOR:
        if (!desktop(ctx) || is_ms(t)) return pname_error(ctx, pname, dsa), false;
        flush(ctx);
        for (int i = 0; i < 4; ++i)
            s.border_color.f[i] = ctx->extensions.ARB_texture_float ? params[i] : clamp01(params[i]);
        return true;
    case GL_TEXTURE_PRIORITY:
        if (ctx->api != API_OPENGL_COMPAT) return pname_error(ctx, pname, dsa), false;
        flush(ctx);
        t->priority = clamp01(v);
        return true;
    case GL_TEXTURE_MIN_LOD: case GL_TEXTURE_MAX_LOD: {
        if (!(desktop(ctx) || is_es3(ctx)) || is_ms(t)) return pname_error(ctx, pname, dsa), false;
        GLfloat &slot = pname == GL_TEXTURE_MIN_LOD ? s.min_lod : s.max_lod;
        // There is no range check on the LOD limits: negative values are legal, and a minimum
        // above the maximum is not an error.
        if (slot == v) return false;
        flush(ctx);
        slot = v;
        return true;
    }
    case GL_TEXTURE_MAX_ANISOTROPY_EXT:
        if (!ctx->extensions.EXT_texture_filter_anisotropic) {
            // The counter belongs to the process and not to a context, and is atomic because
            // contexts may run on different threads. The earlier count is compared, so values 0 to
            // 9 report.
            if (anisotropy_warnings.fetch_add(1) < 10) pname_error(ctx, pname, dsa);
            return false;
        }
        if (is_ms(t)) return pname_error(ctx, pname, dsa), false;
        if (s.max_anisotropy == v) return false;
        // Written as a negation so that NaN is refused along with values below 1.
        if (!(v >= 1.0f)) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glTex%sParameter(param)", word(dsa));
            return false;
        }
        flush(ctx);
        // Values above the limit are lowered without an error: with a limit of 16, a request for
        // 32 stores 16. Asking for 32 again differs from the stored 16, so it flushes once more.
        s.max_anisotropy = v < ctx->limits.max_texture_max_anisotropy ? v : ctx->limits.max_texture_max_anisotropy;
        return true;
    case GL_TEXTURE_LOD_BIAS:
        // Bias per texture object is a desktop parameter; each ES version refuses it here.
        if (vorn_is_gles(ctx) || is_ms(t)) return pname_error(ctx, pname, dsa), false;
        if (s.lod_bias == v) return false;
        flush(ctx);
        s.lod_bias = v;
        return true;
    default: return pname_error(ctx, pname, dsa), false;
    }
}

// Builds a glTexParameter entry point. A null texture means that by_target has recorded an error
// or that the slot is empty, and the call ends there. The final false selects the target wording
// in messages.
#define TARGET_SETTER(Name, Type, body)                                        \
    void GLAPIENTRY _vorn_TexParameter##Name(GLenum target, GLenum pname, Type param) { \
        gl_context_record *ctx = vorn_current();                               \
        if (gl_tex_object *t = by_target(ctx, target, false); t != nullptr) body(ctx, t, pname, param, false); \
    }
// Builds a glTextureParameter entry point. The stringised suffix completes the call name for a bad
// texture name, and the final true selects the "ture" wording.
#define NAME_SETTER(Name, Type, body)                                          \
    void GLAPIENTRY _vorn_TextureParameter##Name(GLuint texture, GLenum pname, Type param) { \
        gl_context_record *ctx = vorn_current();                               \
        if (gl_tex_object *t = _vorn_tex_param_named_texture(ctx, texture, false, "glTextureParameter" #Name); t != nullptr) \
            body(ctx, t, pname, param, true);                                  \
    }

namespace {
// The unsigned form stores the same bits as the signed one. Reading unsigned integers through a
// pointer to the signed type is allowed by the language.
void set_Iuiv(gl_context_record *ctx, gl_tex_object *t, GLenum pname, const GLuint *params, bool dsa) {
    set_Iiv(ctx, t, pname, reinterpret_cast<const GLint *>(params), dsa);
}
}  // namespace

// Target and name versions of a form share the same body, so a change in a set_ function reaches
// both.
TARGET_SETTER(f, GLfloat, set_f)
TARGET_SETTER(fv, const GLfloat *, set_fv)
TARGET_SETTER(i, GLint, set_i)
TARGET_SETTER(iv, const GLint *, set_iv)
TARGET_SETTER(Iiv, const GLint *, set_Iiv)
TARGET_SETTER(Iuiv, const GLuint *, set_Iuiv)
NAME_SETTER(f, GLfloat, set_f)
NAME_SETTER(fv, const GLfloat *, set_fv)
NAME_SETTER(i, GLint, set_i)
NAME_SETTER(iv, const GLint *, set_iv)
NAME_SETTER(Iiv, const GLint *, set_Iiv)
NAME_SETTER(Iuiv, const GLuint *, set_Iuiv)

void GLAPIENTRY _vorn_TexParameterx(GLenum target, GLenum pname, GLfixed param) {
    // Only the anisotropy is treated as 16.16: 131072 becomes 2.0. The other pnames carry enums or
    // integers in the fixed-point argument, and dividing them would destroy them; GL_LINEAR has to
    // arrive as 9729.
    _vorn_TexParameterf(target, pname,
                        pname == GL_TEXTURE_MAX_ANISOTROPY_EXT ? static_cast<GLfloat>(param) / 65536.0f
                                                               : static_cast<GLfloat>(param));
}

void GLAPIENTRY _vorn_TexParameterxv(GLenum target, GLenum pname, const GLfixed *params) {
    GLfloat f[4] = {};
    // Only the two four-element pnames read four values, so a caller may pass a single one for the
    // rest. The unread elements stay 0.
    const int count = pname == GL_TEXTURE_CROP_RECT_OES || pname == GL_TEXTURE_BORDER_COLOR ? 4 : 1;
    for (int i = 0; i < count; ++i)
        f[i] = pname == GL_TEXTURE_MAX_ANISOTROPY_EXT ? static_cast<GLfloat>(params[i]) / 65536.0f
                                                      : static_cast<GLfloat>(params[i]);
    _vorn_TexParameterfv(target, pname, f);
}

// ---- queries ----

namespace {

// How an answer becomes the integers of the iv forms: as it is, rounded to nearest (halves
// away from zero), or a [0, 1] value scaled onto [0, 2^31 - 1].
enum class int_form : uint8_t { exact, rounded, scaled };

// One answer that serves the float, integer and fixed-point queries, so that answer_of decides on
// availability and value in a single place. Only the array that matches form is filled, and the
// first count elements are valid.
struct param_answer {
    int count = 0;  // 0: the pname is refused in this context
    int_form form = int_form::exact;
    bool is_enum = false;  // an exact answer that names a GL enum
    GLint i[4] = {};       // exact answers
    GLfloat f[4] = {};  // rounded and scaled answers
};

param_answer exact(GLint v) {
    param_answer a;
    a.count = 1;
    a.i[0] = v;
    return a;
}
param_answer exact4(const GLint v[4]) {
    param_answer a;
    a.count = 4;
    for (int c = 0; c < 4; ++c) a.i[c] = v[c];
    return a;
}
param_answer floating(GLfloat v, int_form form) {
    param_answer a;
    a.count = 1;
    a.form = form;
    a.f[0] = v;
    return a;
}

// The answer of a pname, or count 0 when the context's API and extensions do not have it.
param_answer answer_of(const gl_context_record *ctx, const gl_tex_object *t, GLenum pname) {
    const gl_extensions &e = ctx->extensions;
    const gl_sampler &s = t->sampler;
    const bool compat = ctx->api == API_OPENGL_COMPAT, es1 = ctx->api == API_OPENGLES;
    const bool swizzle = (desktop(ctx) && e.ARB_texture_swizzle) || is_es3(ctx);
    // Marks the value as an enum, which the fixed-point query must return unscaled.
    const auto en = [](GLenum v) {
        param_answer a = exact(static_cast<GLint>(v));
        a.is_enum = true;
        return a;
    };
    switch (pname) {
    case GL_TEXTURE_BORDER_COLOR: {
        // Throughout this switch, a break means that the pname is not available here and leads to
        // the empty answer at the end.
        if (!desktop(ctx)) break;
        param_answer a;
        a.count = 4;
        // Integer queries scale colours and priorities, which are fractions that plain rounding
        // would reduce to 0 or 1.
        a.form = int_form::scaled;
        for (int c = 0; c < 4; ++c) a.f[c] = s.border_color.f[c];
        return a;
    }
    case GL_TEXTURE_TARGET:
        if (ctx->api != API_OPENGL_CORE) break;
        return en(t->target);
    case GL_TEXTURE_MAG_FILTER: return en(s.mag_filter);
    case GL_TEXTURE_MIN_FILTER: return en(s.min_filter);
    case GL_TEXTURE_WRAP_S: return en(s.wrap_s);
    case GL_TEXTURE_WRAP_T: return en(s.wrap_t);
    case GL_TEXTURE_WRAP_R: return en(s.wrap_r);
    case GL_TEXTURE_PRIORITY:
        if (!compat) break;
        return floating(t->priority, int_form::scaled);
    case GL_TEXTURE_RESIDENT:
        if (!compat) break;
        // Residency is not tracked; each texture answers as resident.
        return exact(1);
    case GL_TEXTURE_MIN_LOD: case GL_TEXTURE_MAX_LOD:
        if (!desktop(ctx) && !is_es3(ctx)) break;
        return floating(pname == GL_TEXTURE_MIN_LOD ? s.min_lod : s.max_lod, int_form::rounded);
    case GL_TEXTURE_BASE_LEVEL:
        if (!desktop(ctx) && !is_es3(ctx)) break;
        return exact(t->base_level);
    case GL_TEXTURE_MAX_LEVEL: return exact(t->max_level);
    case GL_GENERATE_MIPMAP:
        if (!compat && !es1) break;
        return exact(t->generate_mipmap ? 1 : 0);
    case GL_TEXTURE_VIEW_MIN_LEVEL: case GL_TEXTURE_VIEW_NUM_LEVELS: case GL_TEXTURE_VIEW_MIN_LAYER:
    case GL_TEXTURE_VIEW_NUM_LAYERS: {
        if (!e.ARB_texture_view) break;
        // The view fields are unsigned in the texture object; the queries hand them out as signed
        // integers.
        const uint32_t v = pname == GL_TEXTURE_VIEW_MIN_LEVEL    ? t->min_level
                           : pname == GL_TEXTURE_VIEW_NUM_LEVELS ? t->num_levels
                           : pname == GL_TEXTURE_VIEW_MIN_LAYER  ? t->min_layer
                                                                 : t->num_layers;
        return exact(static_cast<GLint>(v));
    }
    case GL_TEXTURE_IMMUTABLE_LEVELS:
        if (!is_es3(ctx) && !(desktop(ctx) && e.ARB_texture_view)) break;
        return exact(t->immutable_levels);
    case GL_TEXTURE_MAX_ANISOTROPY_EXT:
        if (!e.EXT_texture_filter_anisotropic) break;
        return floating(s.max_anisotropy, int_form::rounded);
    case GL_TEXTURE_LOD_BIAS:
        if (vorn_is_gles(ctx)) break;
        return floating(s.lod_bias, int_form::rounded);
    case GL_DEPTH_TEXTURE_MODE:
        if (!compat || !e.ARB_depth_texture) break;
        return en(t->depth_mode);
    case GL_TEXTURE_COMPARE_MODE: case GL_TEXTURE_COMPARE_FUNC:
        if (!(desktop(ctx) && e.ARB_shadow) && !is_es3(ctx)) break;
        return en(pname == GL_TEXTURE_COMPARE_MODE ? s.compare_mode : s.compare_func);
    case GL_TEXTURE_CUBE_MAP_SEAMLESS:
        if (!desktop(ctx) || !e.ARB_seamless_cubemap_per_texture) break;
        return exact(s.cube_map_seamless ? 1 : 0);
    case GL_TEXTURE_SRGB_DECODE_EXT:
        if (!e.EXT_texture_sRGB_decode) break;
        return en(s.srgb_decode);
    case GL_TEXTURE_CROP_RECT_OES:
        if (!es1 || !e.OES_draw_texture) break;
        return exact4(t->crop_rect);
    case GL_REQUIRED_TEXTURE_IMAGE_UNITS_OES:
        if (!vorn_is_gles(ctx) || !e.OES_EGL_image_external) break;
        return exact(t->required_texture_image_units);
    case GL_TEXTURE_SWIZZLE_R: case GL_TEXTURE_SWIZZLE_G: case GL_TEXTURE_SWIZZLE_B: case GL_TEXTURE_SWIZZLE_A:
        if (!swizzle) break;
        // Same index rule as in the setter: the channel pnames are consecutive from red to alpha.
        return en(t->swizzle[pname - GL_TEXTURE_SWIZZLE_R]);
    case GL_TEXTURE_SWIZZLE_RGBA: {
        if (!swizzle) break;
        const GLint v[4] = {static_cast<GLint>(t->swizzle[0]), static_cast<GLint>(t->swizzle[1]),
                            static_cast<GLint>(t->swizzle[2]), static_cast<GLint>(t->swizzle[3])};
        param_answer a = exact4(v);
        a.is_enum = true;
        return a;
    }
    case GL_IMAGE_FORMAT_COMPATIBILITY_TYPE:
        if (!e.ARB_shader_image_load_store) break;
        return en(t->image_format_compatibility_type);
    case GL_DEPTH_STENCIL_TEXTURE_MODE:
        if (!desktop(ctx) || !e.ARB_stencil_texturing) break;
        return en(t->stencil_sampling ? GL_STENCIL_INDEX : GL_DEPTH_COMPONENT);
    case GL_TEXTURE_IMMUTABLE_FORMAT: return exact(t->immutable ? 1 : 0);
    default: break;
    }
    return {};
}

// Single-precision rounding with halves away from zero, saturating; NaN gives 0.
GLint round_answer(GLfloat x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0f) return INT32_MAX;
    if (x <= -2147483648.0f) return INT32_MIN;
    // So 1.5 gives 2 and -1.5 gives -2. The limits above keep the conversion within the integer
    // range.
    return x >= 0.0f ? static_cast<GLint>(x + 0.5f) : static_cast<GLint>(x - 0.5f);
}
GLint scale_answer(GLfloat x) {
    // Values outside [0, 1] are clamped first, and NaN becomes 0.
    const double c = x > 1.0f ? 1.0 : (x >= 0.0f ? double(x) : 0.0);
    // Done in double because 2^31 - 1 has no exact float. 1.0 gives 2147483647, and 0.5 gives
    // 1073741823 after the fraction is dropped.
    return static_cast<GLint>(c * 2147483647.0);
}

// The float query, under the share group's texture lock: a texture changed by another
// context marks this context's texture state first. The float border colour follows the
// fragment clamp setting. Count 0 after an error (recorded once the lock is released).
int query_fv(gl_context_record *ctx, const gl_tex_object *t, GLenum pname, GLfloat out[4], bool dsa,
             param_answer *answer) {
    {
        util_scoped_lock guard(&ctx->shared->tex_mutex);
        // Differing stamps mean that a texture of the share group has changed since this context
        // last looked. Taking over the stamp makes the same change count only once.
        if (ctx->texture_stamp != ctx->shared->texture_stamp) {
            ctx->new_state |= DIRTY_TEXTURE;
            ctx->texture_stamp = ctx->shared->texture_stamp;
        }
        *answer = answer_of(ctx, t, pname);
        if (answer->count != 0 && pname == GL_TEXTURE_BORDER_COLOR) {
            // The clamp decision depends on the draw framebuffer, so pending buffer or clamp
            // changes have to be resolved first, or it would be made from old flags.
            if (ctx->new_state & (DIRTY_BUFFERS | DIRTY_FRAG_CLAMP)) _vorn_update_derived_state(ctx);
            const bool clamp = _vorn_resolve_clamp(ctx->color.clamp_fragment, ff_draw_framebuffer_clamp_flags(ctx)) != GL_FALSE;
            for (int c = 0; c < 4; ++c) {
                const GLfloat v = answer->f[c];
                // Only the returned copy is clamped; the stored colour and the answer record keep
                // the full value.
                out[c] = clamp ? (v > 1.0f ? 1.0f : (v >= 0.0f ? v : 0.0f)) : v;
            }
            return 4;
        }
    }
    // This test stands outside the block so that the lock is already released when the error is
    // recorded.
    if (answer->count == 0) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetTex%sParameterfv(pname=0x%x)", word(dsa), pname);
        return 0;
    }
    // Exact answers, enums included, are converted to float; rounded and scaled ones already are
    // floats and go out unchanged.
    for (int c = 0; c < answer->count; ++c)
        out[c] = answer->form == int_form::exact ? static_cast<GLfloat>(answer->i[c]) : answer->f[c];
    return answer->count;
}

// The integer query, under the texture lock taken with a raised stamp, so that every
// context sharing the textures revalidates its texture state. Count 0 after an error.
int query_iv(gl_context_record *ctx, const gl_tex_object *t, GLenum pname, GLint out[4], bool dsa) {
    param_answer a;
    {
        vorn_texture_lock guard(ctx);
        // The answer is copied out under the lock, so the conversion and any error need no lock.
        a = answer_of(ctx, t, pname);
    }
    if (a.count == 0) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetTex%sParameteriv(pname=0x%x)", word(dsa), pname);
        return 0;
    }
    // For example, a maximum LOD of 2.5 is returned as 3, and a priority of 1.0 as 2147483647.
    for (int c = 0; c < a.count; ++c) {
        switch (a.form) {
        case int_form::exact: out[c] = a.i[c]; break;
        case int_form::rounded: out[c] = round_answer(a.f[c]); break;
        case int_form::scaled: out[c] = scale_answer(a.f[c]); break;
        }
    }
    return a.count;
}

// The values go through a local array, so params is left alone when the query fails and returns 0.
// On success only as many elements are written as the pname has, which lets a caller pass a single
// variable for a scalar.
void get_fv(gl_context_record *ctx, const gl_tex_object *t, GLenum pname, GLfloat *params, bool dsa) {
    GLfloat v[4];
    param_answer a;
    const int n = query_fv(ctx, t, pname, v, dsa, &a);
    for (int i = 0; i < n; ++i) params[i] = v[i];
}

// Same pattern as get_fv, with the conversions of query_iv.
void get_iv(gl_context_record *ctx, const gl_tex_object *t, GLenum pname, GLint *params, bool dsa) {
    GLint v[4];
    const int n = query_iv(ctx, t, pname, v, dsa);
    for (int i = 0; i < n; ++i) params[i] = v[i];
}

// The border colour of the integer queries is the four stored words as they were set;
// every other pname answers as glGetTexParameteriv does.
void get_Iiv(gl_context_record *ctx, const gl_tex_object *t, GLenum pname, GLint *params, bool dsa) {
    if (pname == GL_TEXTURE_BORDER_COLOR) {
        for (int i = 0; i < 4; ++i) params[i] = t->sampler.border_color.i[i];
        return;
    }
    get_iv(ctx, t, pname, params, dsa);
}

void get_Iuiv(gl_context_record *ctx, const gl_tex_object *t, GLenum pname, GLuint *params, bool dsa) {
    if (pname == GL_TEXTURE_BORDER_COLOR) {
        // Reads the unsigned view of the stored colour, so a value set through the Iuiv form comes
        // back without a sign change.
        for (int i = 0; i < 4; ++i) params[i] = t->sampler.border_color.ui[i];
        return;
    }
    GLint v[4];
    const int n = query_iv(ctx, t, pname, v, dsa);  // nothing is written after an error
    for (int i = 0; i < n; ++i) params[i] = static_cast<GLuint>(v[i]);
}

}  // namespace

// The true passed to by_target only changes the wording of its errors to the Get form; the lookup
// is the same as for the setters.
void GLAPIENTRY _vorn_GetTexParameterfv(GLenum target, GLenum pname, GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    if (const gl_tex_object *t = by_target(ctx, target, true); t != nullptr) get_fv(ctx, t, pname, params, false);
}
void GLAPIENTRY _vorn_GetTexParameteriv(GLenum target, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    if (const gl_tex_object *t = by_target(ctx, target, true); t != nullptr) get_iv(ctx, t, pname, params, false);
}
void GLAPIENTRY _vorn_GetTexParameterxv(GLenum target, GLenum pname, GLfixed *params) {
    gl_context_record *ctx = vorn_current();
    const gl_tex_object *t = by_target(ctx, target, true);
    if (t == nullptr) return;
    // The float query, then enums as they are and every other value in 16.16.
    GLfloat v[4];
    param_answer a;
    const int n = query_fv(ctx, t, pname, v, false, &a);
    // A LOD bias of 1.5 becomes 98304 and a maximum level of 1000 becomes 65536000, while
    // GL_LINEAR stays 9729. Results beyond the integer range saturate in round_answer, so 40000.0
    // gives 2147483647.
    for (int i = 0; i < n; ++i)
        params[i] = a.is_enum ? static_cast<GLfixed>(a.i[i]) : round_answer(v[i] * 65536.0f);
}
// The named queries differ from the target ones only in how the texture is found and in the error
// wording; the get_ helpers behind them are shared.
void GLAPIENTRY _vorn_GetTextureParameterfv(GLuint texture, GLenum pname, GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    if (const gl_tex_object *t = _vorn_tex_param_named_texture(ctx, texture, true, "glGetTextureParameterfv"); t != nullptr)
        get_fv(ctx, t, pname, params, true);
}
void GLAPIENTRY _vorn_GetTextureParameteriv(GLuint texture, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    if (const gl_tex_object *t = _vorn_tex_param_named_texture(ctx, texture, true, "glGetTextureParameteriv"); t != nullptr)
        get_iv(ctx, t, pname, params, true);
}
void GLAPIENTRY _vorn_GetTexParameterIiv(GLenum target, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    if (const gl_tex_object *t = by_target(ctx, target, true); t != nullptr) get_Iiv(ctx, t, pname, params, false);
}
void GLAPIENTRY _vorn_GetTexParameterIuiv(GLenum target, GLenum pname, GLuint *params) {
    gl_context_record *ctx = vorn_current();
    if (const gl_tex_object *t = by_target(ctx, target, true); t != nullptr) get_Iuiv(ctx, t, pname, params, false);
}
void GLAPIENTRY _vorn_GetTextureParameterIiv(GLuint texture, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    if (const gl_tex_object *t = _vorn_tex_param_named_texture(ctx, texture, true, "glGetTextureParameterIiv"); t != nullptr)
        get_Iiv(ctx, t, pname, params, true);
}
void GLAPIENTRY _vorn_GetTextureParameterIuiv(GLuint texture, GLenum pname, GLuint *params) {
    gl_context_record *ctx = vorn_current();
    if (const gl_tex_object *t = _vorn_tex_param_named_texture(ctx, texture, true, "glGetTextureParameterIuiv"); t != nullptr)
        get_Iuiv(ctx, t, pname, params, true);
}
