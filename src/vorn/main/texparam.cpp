// Texture parameters: the six value forms of the setters route each pname to the integer or
// the float applier, which check it against the API, the extensions and the target.
#include "vorn/main/texparam.h"

#include <atomic>
#include <cmath>

#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"
#include "vorn/main/texture_object.h"
#include "vorn/main/texture_state.h"

namespace {

// Calls made while the anisotropy extension is off; only the first ten report an error.
std::atomic<uint32_t> anisotropy_warnings{0};

bool is_ms(const gl_tex_object *t) {
    return t->target == GL_TEXTURE_2D_MULTISAMPLE || t->target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
}
bool is_es3(const gl_context_record *ctx, uint32_t v = 30) { return ctx->api == API_OPENGLES2 && ctx->version >= v; }
bool desktop(const gl_context_record *ctx) { return vorn_is_desktop(ctx); }
const char *word(bool dsa) { return dsa ? "ture" : ""; }

void pname_error(gl_context_record *ctx, GLenum pname, bool dsa) {
    _vorn_record_error(ctx, GL_INVALID_ENUM, "glTex%sParameter(pname=%s)", word(dsa), enum_name(pname));
}
void param_error(gl_context_record *ctx, GLint value, bool dsa) {
    _vorn_record_error(ctx, GL_INVALID_ENUM, "glTex%sParameter(param=%s)", word(dsa), enum_name(static_cast<uint32_t>(value)));
}
void flush(gl_context_record *ctx) {
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_TEXTURE;
}
void invalidate(gl_context_record *ctx, gl_tex_object *t) {
    flush(ctx);
    t->base_complete = t->mipmap_complete = false;
}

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
void set_swizzle(gl_tex_object *t, int c, GLint v) {
    t->swizzle[c] = static_cast<GLenum>(v);
    t->packed_swizzle = (t->packed_swizzle & ~(7u << (3 * c))) | (uint32_t(swizzle_code(v)) << (3 * c));
}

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
    if (!(p == p)) return 0;
    if (p > 0) return p > 2147483648.0f ? INT32_MAX : static_cast<GLint>(std::fmin(double(p) + 0.5, 2147483647.0));
    return p < -2147483648.0f ? INT32_MIN : static_cast<GLint>(double(p) - 0.5);
}
// Toward zero, saturating; NaN gives 0.
GLint trunc_param(GLfloat p) {
    if (!(p == p)) return 0;
    if (p >= 2147483647.0f) return INT32_MAX;
    if (p <= -2147483648.0f) return INT32_MIN;
    return static_cast<GLint>(p);
}
GLfloat normalise(GLint i) { return static_cast<GLfloat>(double(2.0f * float(i) + 1.0f) * (1.0 / 4294967294.0)); }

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
bool float_pname(GLenum pname) {
    switch (pname) {
    case GL_TEXTURE_PRIORITY: case GL_TEXTURE_MIN_LOD: case GL_TEXTURE_MAX_LOD: case GL_TEXTURE_MAX_ANISOTROPY_EXT:
    case GL_TEXTURE_LOD_BIAS: case GL_TEXTURE_COMPARE_FAIL_VALUE_ARB: return true;
    default: return false;
    }
}

void notify(gl_context_record *ctx, gl_tex_object *t, GLenum pname) {
    if (ctx->driver.TexParameter != nullptr) ctx->driver.TexParameter(ctx, t, pname);
}

void set_f(gl_context_record *ctx, gl_tex_object *t, GLenum pname, GLfloat param, bool dsa) {
    bool changed;
    if (int_pname(pname)) {
        const GLint p[4] = {round_param(param), 0, 0, 0};
        changed = _vorn_apply_int_tex_param(ctx, t, pname, p, dsa);
    } else if (pname == GL_TEXTURE_SWIZZLE_RGBA || pname == GL_TEXTURE_BORDER_COLOR) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glTex%sParameterf(non-scalar pname)", word(dsa));
        return;
    } else {
        const GLfloat p[4] = {param, 0, 0, 0};
        changed = _vorn_apply_float_tex_param(ctx, t, pname, p, dsa);
    }
    if (changed) notify(ctx, t, pname);
}

void set_fv(gl_context_record *ctx, gl_tex_object *t, GLenum pname, const GLfloat *params, bool dsa) {
    bool changed;
    if (int_pname(pname)) {
        const GLint p[4] = {trunc_param(params[0]), 0, 0, 0};
        changed = _vorn_apply_int_tex_param(ctx, t, pname, p, dsa);
    } else if (pname == GL_TEXTURE_SWIZZLE_RGBA || pname == GL_TEXTURE_CROP_RECT_OES) {
        const GLint p[4] = {trunc_param(params[0]), trunc_param(params[1]), trunc_param(params[2]), trunc_param(params[3])};
        changed = _vorn_apply_int_tex_param(ctx, t, pname, p, dsa);
    } else {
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
        const GLfloat p[4] = {normalise(params[0]), normalise(params[1]), normalise(params[2]), normalise(params[3])};
        changed = _vorn_apply_float_tex_param(ctx, t, pname, p, dsa);
    } else if (float_pname(pname)) {
        const GLfloat p[4] = {static_cast<GLfloat>(params[0]), 0, 0, 0};
        changed = _vorn_apply_float_tex_param(ctx, t, pname, p, dsa);
    } else {
        GLint p[4] = {params[0], 0, 0, 0};
        if (pname == GL_TEXTURE_SWIZZLE_RGBA || pname == GL_TEXTURE_CROP_RECT_OES)
            for (int i = 1; i < 4; ++i) p[i] = params[i];
        changed = _vorn_apply_int_tex_param(ctx, t, pname, p, dsa);
    }
    if (changed) notify(ctx, t, pname);
}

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
    if (index < 0 || index == TEXTURE_BUFFER_INDEX) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "gl%sTexParameter(target)", query ? "Get" : "");
        return nullptr;
    }
    return ctx->texture.units[ctx->texture.active_unit].bindings[index];
}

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

bool _vorn_apply_int_tex_param(gl_context_record *ctx, gl_tex_object *t, GLenum pname, const GLint *params, bool dsa) {
    const gl_extensions &e = ctx->extensions;
    gl_sampler &s = t->sampler;
    const GLint v = params[0];
    switch (pname) {
    case GL_TEXTURE_WRAP_S: case GL_TEXTURE_WRAP_T: case GL_TEXTURE_WRAP_R: {
        if (is_ms(t)) return pname_error(ctx, pname, dsa), false;
        GLenum &slot = pname == GL_TEXTURE_WRAP_S ? s.wrap_s : pname == GL_TEXTURE_WRAP_T ? s.wrap_t : s.wrap_r;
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
        t->base_level = t->immutable && v > t->immutable_levels - 1 ? t->immutable_levels - 1 : v;
        return true;
    case GL_TEXTURE_MAX_LEVEL:
        if (t->max_level == v) return false;
        if (v < 0 || (v > 0 && t->target == GL_TEXTURE_RECTANGLE)) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glTex%sParameter(param=%d)", word(dsa), v);
            return false;
        }
        invalidate(ctx, t);
        if (t->immutable)
            t->max_level = v < t->base_level ? t->base_level : (v > t->immutable_levels - 1 ? t->immutable_levels - 1 : v);
        else
            t->max_level = v;
        return true;
    case GL_GENERATE_MIPMAP:
        if (ctx->api != API_OPENGL_COMPAT && ctx->api != API_OPENGLES) return pname_error(ctx, pname, dsa), false;
        if (v != 0 && t->target == GL_TEXTURE_EXTERNAL_OES) return param_error(ctx, v, dsa), false;
        if (t->generate_mipmap == (v != 0)) return false;
        t->generate_mipmap = v != 0;
        return true;
    case GL_DEPTH_TEXTURE_MODE:
        if (ctx->api != API_OPENGL_COMPAT || !e.ARB_depth_texture) return pname_error(ctx, pname, dsa), false;
        if (t->depth_mode == GLenum(v)) return false;
        if (v != GL_LUMINANCE && v != GL_INTENSITY && v != GL_ALPHA && !(v == GL_RED && e.ARB_texture_rg))
            return param_error(ctx, v, dsa), false;
        flush(ctx);
        t->depth_mode = GLenum(v);
        return true;
    case GL_TEXTURE_CROP_RECT_OES:
        if (ctx->api != API_OPENGLES || !e.OES_draw_texture) return pname_error(ctx, pname, dsa), false;
        for (int i = 0; i < 4; ++i) t->crop_rect[i] = params[i];
        return true;
    case GL_TEXTURE_COMPARE_MODE: case GL_TEXTURE_COMPARE_FUNC: {
        if (!((desktop(ctx) && e.ARB_shadow) || is_es3(ctx)) || is_ms(t)) return pname_error(ctx, pname, dsa), false;
        GLenum &slot = pname == GL_TEXTURE_COMPARE_MODE ? s.compare_mode : s.compare_func;
        if (slot == GLenum(v)) return false;
        const bool ok = pname == GL_TEXTURE_COMPARE_MODE ? (v == GL_NONE || v == GL_COMPARE_REF_TO_TEXTURE)
                                                         : (v >= GL_NEVER && v <= GL_ALWAYS);
        if (!ok) return param_error(ctx, v, dsa), false;
        flush(ctx);
        slot = GLenum(v);
        return true;
    }
    case GL_TEXTURE_CUBE_MAP_SEAMLESS:
        if (!desktop(ctx) || !e.ARB_seamless_cubemap_per_texture || is_ms(t)) return pname_error(ctx, pname, dsa), false;
        if (uint32_t(v) > 1) return param_error(ctx, v, dsa), false;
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
        for (int i = 0; i < count; ++i)
            if (swizzle_code(params[i]) < 0) {
                _vorn_record_error(ctx, GL_INVALID_ENUM, "glTex%sParameter(swizzle 0x%x)", word(dsa),
                                   static_cast<unsigned>(params[i]));
                return false;
            }
        flush(ctx);
        if (count == 4)
            for (int c = 0; c < 4; ++c) set_swizzle(t, c, params[c]);
        else
            set_swizzle(t, int(pname - GL_TEXTURE_SWIZZLE_R), v);
        return true;
    }
    case GL_DEPTH_STENCIL_TEXTURE_MODE: {
        if (!((desktop(ctx) && e.ARB_stencil_texturing) || is_es3(ctx, 31))) return pname_error(ctx, pname, dsa), false;
        if (v != GL_STENCIL_INDEX && v != GL_DEPTH_COMPONENT) return param_error(ctx, v, dsa), false;
        const bool stencil = v == GL_STENCIL_INDEX;
        if (t->stencil_sampling == stencil) return false;
        flush(ctx);
        t->stencil_sampling = stencil;
        return true;
    }
    default: return pname_error(ctx, pname, dsa), false;
    }
}

bool _vorn_apply_float_tex_param(gl_context_record *ctx, gl_tex_object *t, GLenum pname, const GLfloat *params,
                                 bool dsa) {
    gl_sampler &s = t->sampler;
    const GLfloat v = params[0];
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
        if (slot == v) return false;
        flush(ctx);
        slot = v;
        return true;
    }
    case GL_TEXTURE_MAX_ANISOTROPY_EXT:
        if (!ctx->extensions.EXT_texture_filter_anisotropic) {
            if (anisotropy_warnings.fetch_add(1) < 10) pname_error(ctx, pname, dsa);
            return false;
        }
        if (is_ms(t)) return pname_error(ctx, pname, dsa), false;
        if (s.max_anisotropy == v) return false;
        if (!(v >= 1.0f)) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glTex%sParameter(param)", word(dsa));
            return false;
        }
        flush(ctx);
        s.max_anisotropy = v < ctx->limits.max_texture_max_anisotropy ? v : ctx->limits.max_texture_max_anisotropy;
        return true;
    case GL_TEXTURE_LOD_BIAS:
        if (vorn_is_gles(ctx) || is_ms(t)) return pname_error(ctx, pname, dsa), false;
        if (s.lod_bias == v) return false;
        flush(ctx);
        s.lod_bias = v;
        return true;
    default: return pname_error(ctx, pname, dsa), false;
    }
}

#define TARGET_SETTER(Name, Type, body)                                        \
    void GLAPIENTRY _vorn_TexParameter##Name(GLenum target, GLenum pname, Type param) { \
        gl_context_record *ctx = vorn_current();                               \
        if (gl_tex_object *t = by_target(ctx, target, false); t != nullptr) body(ctx, t, pname, param, false); \
    }
#define NAME_SETTER(Name, Type, body)                                          \
    void GLAPIENTRY _vorn_TextureParameter##Name(GLuint texture, GLenum pname, Type param) { \
        gl_context_record *ctx = vorn_current();                               \
        if (gl_tex_object *t = _vorn_tex_param_named_texture(ctx, texture, false, "glTextureParameter" #Name); t != nullptr) \
            body(ctx, t, pname, param, true);                                  \
    }

namespace {
void set_Iuiv(gl_context_record *ctx, gl_tex_object *t, GLenum pname, const GLuint *params, bool dsa) {
    set_Iiv(ctx, t, pname, reinterpret_cast<const GLint *>(params), dsa);
}
}  // namespace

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
    _vorn_TexParameterf(target, pname,
                        pname == GL_TEXTURE_MAX_ANISOTROPY_EXT ? static_cast<GLfloat>(param) / 65536.0f
                                                               : static_cast<GLfloat>(param));
}

void GLAPIENTRY _vorn_TexParameterxv(GLenum target, GLenum pname, const GLfixed *params) {
    GLfloat f[4] = {};
    const int count = pname == GL_TEXTURE_CROP_RECT_OES || pname == GL_TEXTURE_BORDER_COLOR ? 4 : 1;
    for (int i = 0; i < count; ++i)
        f[i] = pname == GL_TEXTURE_MAX_ANISOTROPY_EXT ? static_cast<GLfloat>(params[i]) / 65536.0f
                                                      : static_cast<GLfloat>(params[i]);
    _vorn_TexParameterfv(target, pname, f);
}

// ---- queries ----

namespace {

// The float value(s) of a pname; count 0 after an error.
int get_values(gl_context_record *ctx, const gl_tex_object *t, GLenum pname, GLfloat out[4], bool *is_enum) {
    const gl_sampler &s = t->sampler;
    *is_enum = true;
    switch (pname) {
    case GL_TEXTURE_MAG_FILTER: out[0] = GLfloat(s.mag_filter); return 1;
    case GL_TEXTURE_MIN_FILTER: out[0] = GLfloat(s.min_filter); return 1;
    case GL_TEXTURE_WRAP_S: out[0] = GLfloat(s.wrap_s); return 1;
    case GL_TEXTURE_WRAP_T: out[0] = GLfloat(s.wrap_t); return 1;
    case GL_TEXTURE_WRAP_R: out[0] = GLfloat(s.wrap_r); return 1;
    case GL_TEXTURE_COMPARE_MODE: out[0] = GLfloat(s.compare_mode); return 1;
    case GL_TEXTURE_COMPARE_FUNC: out[0] = GLfloat(s.compare_func); return 1;
    case GL_DEPTH_TEXTURE_MODE: out[0] = GLfloat(t->depth_mode); return 1;
    case GL_TEXTURE_SRGB_DECODE_EXT: out[0] = GLfloat(s.srgb_decode); return 1;
    case GL_TEXTURE_SWIZZLE_R: case GL_TEXTURE_SWIZZLE_G: case GL_TEXTURE_SWIZZLE_B: case GL_TEXTURE_SWIZZLE_A:
        out[0] = GLfloat(t->swizzle[pname - GL_TEXTURE_SWIZZLE_R]);
        return 1;
    case GL_TEXTURE_SWIZZLE_RGBA:
        for (int i = 0; i < 4; ++i) out[i] = GLfloat(t->swizzle[i]);
        return 4;
    case GL_DEPTH_STENCIL_TEXTURE_MODE: out[0] = GLfloat(t->stencil_sampling ? GL_STENCIL_INDEX : GL_DEPTH_COMPONENT); return 1;
    default: break;
    }
    *is_enum = false;
    switch (pname) {
    case GL_TEXTURE_BASE_LEVEL: out[0] = GLfloat(t->base_level); return 1;
    case GL_TEXTURE_MAX_LEVEL: out[0] = GLfloat(t->max_level); return 1;
    case GL_GENERATE_MIPMAP: out[0] = t->generate_mipmap; return 1;
    case GL_TEXTURE_CUBE_MAP_SEAMLESS: out[0] = s.cube_map_seamless; return 1;
    case GL_TEXTURE_IMMUTABLE_FORMAT: out[0] = t->immutable; return 1;
    case GL_TEXTURE_IMMUTABLE_LEVELS: out[0] = GLfloat(t->immutable_levels); return 1;
    case GL_TEXTURE_VIEW_MIN_LEVEL: out[0] = GLfloat(t->min_level); return 1;
    case GL_TEXTURE_VIEW_NUM_LEVELS: out[0] = GLfloat(t->num_levels); return 1;
    case GL_TEXTURE_VIEW_MIN_LAYER: out[0] = GLfloat(t->min_layer); return 1;
    case GL_TEXTURE_VIEW_NUM_LAYERS: out[0] = GLfloat(t->num_layers); return 1;
    case GL_TEXTURE_PRIORITY: out[0] = t->priority; return 1;
    case GL_TEXTURE_MIN_LOD: out[0] = s.min_lod; return 1;
    case GL_TEXTURE_MAX_LOD: out[0] = s.max_lod; return 1;
    case GL_TEXTURE_LOD_BIAS: out[0] = s.lod_bias; return 1;
    case GL_TEXTURE_MAX_ANISOTROPY_EXT: out[0] = s.max_anisotropy; return 1;
    case GL_TEXTURE_RESIDENT: out[0] = 1.0f; return 1;
    case GL_TEXTURE_BORDER_COLOR:
        for (int i = 0; i < 4; ++i) out[i] = s.border_color.f[i];
        return 4;
    case GL_TEXTURE_CROP_RECT_OES:
        if (ctx->api != API_OPENGLES || !ctx->extensions.OES_draw_texture) break;
        for (int i = 0; i < 4; ++i) out[i] = GLfloat(t->crop_rect[i]);
        return 4;
    case GL_TEXTURE_TARGET: *is_enum = true; out[0] = GLfloat(t->target); return 1;
    default: break;
    }
    _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetTexParameter(pname=0x%x)", pname);
    return 0;
}

// Float to integer: nearest, saturating, NaN gives 0.
GLint float_to_int(GLfloat f) {
    if (!(f == f)) return 0;
    if (f >= 2147483647.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<GLint>(std::lround(f));
}

void get_fv(gl_context_record *ctx, const gl_tex_object *t, GLenum pname, GLfloat *params) {
    GLfloat v[4];
    bool is_enum;
    const int n = get_values(ctx, t, pname, v, &is_enum);
    for (int i = 0; i < n; ++i) params[i] = v[i];
}

// Writes the integer value(s) of a pname and returns their count; 0 after an error.
int get_iv(gl_context_record *ctx, const gl_tex_object *t, GLenum pname, GLint *params) {
    GLfloat v[4];
    bool is_enum;
    const int n = get_values(ctx, t, pname, v, &is_enum);
    for (int i = 0; i < n; ++i) {
        if (pname == GL_TEXTURE_BORDER_COLOR) {
            // Normalised like every colour query: [0, 1] onto [0, 2^31 - 1].
            const double c = v[i] > 1.0f ? 1.0 : (v[i] >= 0.0f ? double(v[i]) : 0.0);
            params[i] = static_cast<GLint>(c * 2147483647.0);
        } else {
            params[i] = is_enum ? static_cast<GLint>(v[i]) : float_to_int(v[i]);
        }
    }
    return n;
}

// The border colour of the integer queries is the four stored words as they were set;
// every other pname answers as glGetTexParameteriv does.
void get_Iiv(gl_context_record *ctx, const gl_tex_object *t, GLenum pname, GLint *params) {
    if (pname == GL_TEXTURE_BORDER_COLOR) {
        for (int i = 0; i < 4; ++i) params[i] = t->sampler.border_color.i[i];
        return;
    }
    get_iv(ctx, t, pname, params);
}

void get_Iuiv(gl_context_record *ctx, const gl_tex_object *t, GLenum pname, GLuint *params) {
    if (pname == GL_TEXTURE_BORDER_COLOR) {
        for (int i = 0; i < 4; ++i) params[i] = t->sampler.border_color.ui[i];
        return;
    }
    GLint v[4];
    const int n = get_iv(ctx, t, pname, v);  // nothing is written after an error
    for (int i = 0; i < n; ++i) params[i] = static_cast<GLuint>(v[i]);
}

}  // namespace

void GLAPIENTRY _vorn_GetTexParameterfv(GLenum target, GLenum pname, GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    if (const gl_tex_object *t = by_target(ctx, target, true); t != nullptr) get_fv(ctx, t, pname, params);
}
void GLAPIENTRY _vorn_GetTexParameteriv(GLenum target, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    if (const gl_tex_object *t = by_target(ctx, target, true); t != nullptr) get_iv(ctx, t, pname, params);
}
void GLAPIENTRY _vorn_GetTexParameterxv(GLenum target, GLenum pname, GLfixed *params) {
    gl_context_record *ctx = vorn_current();
    const gl_tex_object *t = by_target(ctx, target, true);
    if (t == nullptr) return;
    GLfloat v[4];
    bool is_enum;
    const int n = get_values(ctx, t, pname, v, &is_enum);
    for (int i = 0; i < n; ++i) params[i] = is_enum ? static_cast<GLfixed>(v[i]) : float_to_int(v[i] * 65536.0f);
}
void GLAPIENTRY _vorn_GetTextureParameterfv(GLuint texture, GLenum pname, GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    if (const gl_tex_object *t = _vorn_tex_param_named_texture(ctx, texture, true, "glGetTextureParameterfv"); t != nullptr)
        get_fv(ctx, t, pname, params);
}
void GLAPIENTRY _vorn_GetTextureParameteriv(GLuint texture, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    if (const gl_tex_object *t = _vorn_tex_param_named_texture(ctx, texture, true, "glGetTextureParameteriv"); t != nullptr)
        get_iv(ctx, t, pname, params);
}
void GLAPIENTRY _vorn_GetTexParameterIiv(GLenum target, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    if (const gl_tex_object *t = by_target(ctx, target, true); t != nullptr) get_Iiv(ctx, t, pname, params);
}
void GLAPIENTRY _vorn_GetTexParameterIuiv(GLenum target, GLenum pname, GLuint *params) {
    gl_context_record *ctx = vorn_current();
    if (const gl_tex_object *t = by_target(ctx, target, true); t != nullptr) get_Iuiv(ctx, t, pname, params);
}
void GLAPIENTRY _vorn_GetTextureParameterIiv(GLuint texture, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    if (const gl_tex_object *t = _vorn_tex_param_named_texture(ctx, texture, true, "glGetTextureParameterIiv"); t != nullptr)
        get_Iiv(ctx, t, pname, params);
}
void GLAPIENTRY _vorn_GetTextureParameterIuiv(GLuint texture, GLenum pname, GLuint *params) {
    gl_context_record *ctx = vorn_current();
    if (const gl_tex_object *t = _vorn_tex_param_named_texture(ctx, texture, true, "glGetTextureParameterIuiv"); t != nullptr)
        get_Iuiv(ctx, t, pname, params);
}
