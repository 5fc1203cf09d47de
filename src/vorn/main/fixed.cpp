// ES 1 fixed-point (16.16) and single-precision wrappers of the fixed-function entry points.
#include <cmath>
#include <cstring>

#include "vorn/main/drawtex.h"
#include "vorn/main/ff_api.h"
#include "vorn/main/ff_common.h"
#include "vorn/main/errors.h"
#include "vorn/vbo/exec_entries.h"

namespace {

// The scale is a power of two, so only the int-to-float cast can round, and that starts above 24
// significant bits: 0x18000 is 98304 and gives 1.5 exactly, while 16777217 becomes 16777216 and
// gives 256.0.
float fx_to_f(GLfixed x) { return static_cast<float>(x) * (1.0f / 65536.0f); }
// A double holds any 32-bit integer exactly, so this conversion loses nothing.
double fx_to_d(GLfixed x) { return static_cast<double>(x) * (1.0 / 65536.0); }
// For parameters that carry an enum or a flag in a GLfixed: the integer itself is the value.
// GL_EXP, 0x0800, must arrive as 2048.0; scaled it would be 0.03125 and match no fog mode.
float raw(GLfixed x) { return static_cast<float>(x); }
// Float to fixed: times 65536 in single precision, truncated; out-of-range values saturate.
GLfixed f_to_fx(float f) { return ff_trunc_to_int(f * 65536.0f); }

}  // namespace

void GLAPIENTRY _vorn_AlphaFuncx(GLenum func, GLfixed ref) { _vorn_AlphaFunc(func, fx_to_f(ref)); }
void GLAPIENTRY _vorn_ClearColorx(GLfixed r, GLfixed g, GLfixed b, GLfixed a) {
    _vorn_ClearColor(fx_to_f(r), fx_to_f(g), fx_to_f(b), fx_to_f(a));
}
void GLAPIENTRY _vorn_ClearDepthx(GLfixed depth) { _vorn_ClearDepth(static_cast<double>(fx_to_f(depth))); }
void GLAPIENTRY _vorn_DepthRangex(GLfixed n, GLfixed f) {
    _vorn_DepthRange(static_cast<double>(fx_to_f(n)), static_cast<double>(fx_to_f(f)));
}
void GLAPIENTRY _vorn_Fogx(GLenum pname, GLfixed param) {
    // The mode is an enum and goes through unscaled; other pnames are scaled. The three zeros
    // matter because _vorn_Fogfv reads four values for GL_FOG_COLOR, and a shorter array would be
    // read past its end.
    const float p[4] = {pname == GL_FOG_MODE ? raw(param) : fx_to_f(param), 0, 0, 0};
    _vorn_Fogfv(pname, p);
}
void GLAPIENTRY _vorn_Frustumf(GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f) {
    _vorn_Frustum(l, r, b, t, n, f);
}
void GLAPIENTRY _vorn_Frustumx(GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f) {
    _vorn_Frustum(fx_to_d(l), fx_to_d(r), fx_to_d(b), fx_to_d(t), fx_to_d(n), fx_to_d(f));
}
void GLAPIENTRY _vorn_Orthof(GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f) { _vorn_Ortho(l, r, b, t, n, f); }
void GLAPIENTRY _vorn_Orthox(GLfixed l, GLfixed r, GLfixed b, GLfixed t, GLfixed n, GLfixed f) {
    _vorn_Ortho(fx_to_d(l), fx_to_d(r), fx_to_d(b), fx_to_d(t), fx_to_d(n), fx_to_d(f));
}
// Queries in double through _vorn_GetClipPlane, then narrows into the caller's array. The plane is
// tested here as well because this wrapper does the writing: when the test returns, equation is
// left untouched. e starts at zero so that no indeterminate value can be copied out.
void GLAPIENTRY _vorn_GetClipPlanef(GLenum plane, GLfloat *equation) {
    GLdouble e[4] = {0, 0, 0, 0};
    gl_context_record *ctx = vorn_current();
    _vorn_GetClipPlane(plane, e);
    const uint32_t i = plane - GL_CLIP_PLANE0;
    // The unsigned subtraction wraps for a plane below GL_CLIP_PLANE0, so that case is tested
    // first rather than through i. With max_clip_planes 6, GL_CLIP_PLANE0 + 6 gives i = 6 and
    // returns.
    if (plane < GL_CLIP_PLANE0 || static_cast<int32_t>(i) >= ctx->limits.max_clip_planes) return;
    for (int k = 0; k < 4; k++) equation[k] = static_cast<float>(e[k]);
}
void GLAPIENTRY _vorn_GetClipPlanex(GLenum plane, GLfixed *equation) {
    GLdouble e[4] = {0, 0, 0, 0};
    gl_context_record *ctx = vorn_current();
    _vorn_GetClipPlane(plane, e);
    const uint32_t i = plane - GL_CLIP_PLANE0;
    if (plane < GL_CLIP_PLANE0 || static_cast<int32_t>(i) >= ctx->limits.max_clip_planes) return;
    // Scaled in double, then truncated: 0.7 becomes 45875.2 and is stored as 45875.
    for (int k = 0; k < 4; k++) equation[k] = ff_trunc_to_int(e[k] * 65536.0);
}
void GLAPIENTRY _vorn_ClipPlanef(GLenum plane, const GLfloat *equation) {
    _vorn_clip_plane_set(vorn_current(), plane, equation);
}
void GLAPIENTRY _vorn_ClipPlanex(GLenum plane, const GLfixed *equation) {
    float e[4];
    for (int k = 0; k < 4; k++) e[k] = static_cast<float>(fx_to_d(equation[k]));
    _vorn_clip_plane_set(vorn_current(), plane, e);
}
void GLAPIENTRY _vorn_LightModelx(GLenum pname, GLfixed param) {
    // Passed unscaled because the scalar light model parameter is a flag: 1 stays 1.0 instead of
    // becoming 1/65536.
    const float p[4] = {raw(param), 0, 0, 0};
    _vorn_LightModelfv(pname, p);
}
void GLAPIENTRY _vorn_Lightx(GLenum light, GLenum pname, GLfixed param) {
    // Light scalars are quantities, not enums, so they are scaled: a spot cutoff of 45 degrees
    // arrives as 2949120 and leaves as 45.0. light and pname are passed on unchecked; the vector
    // form below checks them itself.
    const float p[4] = {fx_to_f(param), 0, 0, 0};
    _vorn_Lightfv(light, pname, p);
}
void GLAPIENTRY _vorn_LineWidthx(GLfixed width) { _vorn_LineWidth(fx_to_f(width)); }
void GLAPIENTRY _vorn_LoadMatrixx(const GLfixed *m) {
    float f[16];
    // Element order is kept, so the caller's column-major layout reaches _vorn_LoadMatrixf as it
    // is; a 1 on the diagonal is 0x10000.
    for (int i = 0; i < 16; i++) f[i] = fx_to_f(m[i]);
    _vorn_LoadMatrixf(f);
}
void GLAPIENTRY _vorn_MultMatrixx(const GLfixed *m) {
    float f[16];
    for (int i = 0; i < 16; i++) f[i] = fx_to_f(m[i]);
    _vorn_MultMatrixf(f);
}
void GLAPIENTRY _vorn_PointParameterx(GLenum pname, GLfixed param) {
    const float p[3] = {fx_to_f(param), 0, 0};
    _vorn_PointParameterfv(pname, p);
}
void GLAPIENTRY _vorn_PointSizex(GLfixed size) { _vorn_PointSize(fx_to_f(size)); }
void GLAPIENTRY _vorn_PolygonOffsetx(GLfixed factor, GLfixed units) {
    // Goes straight to the shared setter with 0 for the last argument, for which glPolygonOffsetx
    // has no parameter.
    _vorn_polygon_offset_set(vorn_current(), fx_to_f(factor), fx_to_f(units), 0.0f);
}
void GLAPIENTRY _vorn_Rotatex(GLfixed angle, GLfixed x, GLfixed y, GLfixed z) {
    _vorn_Rotatef(fx_to_f(angle), fx_to_f(x), fx_to_f(y), fx_to_f(z));
}
void GLAPIENTRY _vorn_SampleCoveragex(GLclampx value, GLboolean invert) { _vorn_SampleCoverage(fx_to_f(value), invert); }
void GLAPIENTRY _vorn_Scalex(GLfixed x, GLfixed y, GLfixed z) { _vorn_Scalef(fx_to_f(x), fx_to_f(y), fx_to_f(z)); }
void GLAPIENTRY _vorn_Translatex(GLfixed x, GLfixed y, GLfixed z) { _vorn_Translatef(fx_to_f(x), fx_to_f(y), fx_to_f(z)); }

// ---- Validating vector wrappers ----

void GLAPIENTRY _vorn_Fogxv(GLenum pname, const GLfixed *params) {
    // Zeroed so that the elements a one-value pname does not fill are still defined when the
    // vector goes to _vorn_Fogfv.
    float p[4] = {0, 0, 0, 0};
    switch (pname) {
    // Just params[0] is read here, since for these pnames the caller may pass a pointer to a
    // single value.
    case GL_FOG_DENSITY: case GL_FOG_START: case GL_FOG_END: p[0] = fx_to_f(params[0]); break;
    case GL_FOG_MODE: p[0] = raw(params[0]); break;
    case GL_FOG_COLOR: for (int i = 0; i < 4; i++) p[i] = fx_to_f(params[i]); break;
    // Returning here keeps params from being read for an unknown pname, and the error names
    // glFogxv. The set accepted is narrower than that of _vorn_Fogfv, which also takes the index,
    // coordinate source and distance mode.
    default: _vorn_record_error(vorn_current(), GL_INVALID_ENUM, "glFogxv(pname=0x%x)", pname); return;
    }
    _vorn_Fogfv(pname, p);
}

void GLAPIENTRY _vorn_LightModelxv(GLenum pname, const GLfixed *params) {
    float p[4] = {0, 0, 0, 0};
    switch (pname) {
    case GL_LIGHT_MODEL_TWO_SIDE: p[0] = raw(params[0]); break;
    case GL_LIGHT_MODEL_AMBIENT: for (int i = 0; i < 4; i++) p[i] = fx_to_f(params[i]); break;
    default: _vorn_record_error(vorn_current(), GL_INVALID_ENUM, "glLightModelxv(pname=0x%x)", pname); return;
    }
    _vorn_LightModelfv(pname, p);
}

namespace {

// Values carried by a light parameter of the fixed-point forms; 0 for an unknown pname.
int light_value_count(GLenum pname) {
    // The count bounds how much of the caller's array is read by _vorn_Lightxv and written by
    // _vorn_GetLightxv, so too large an entry would overrun the caller's buffer.
    switch (pname) {
    case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: case GL_POSITION: return 4;
    case GL_SPOT_DIRECTION: return 3;
    case GL_SPOT_EXPONENT: case GL_SPOT_CUTOFF: case GL_CONSTANT_ATTENUATION: case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION:
        return 1;
    default: return 0;
    }
}

}  // namespace

void GLAPIENTRY _vorn_Lightxv(GLenum light, GLenum pname, const GLfixed *params) {
    gl_context_record *ctx = vorn_current();
    if (light < GL_LIGHT0 || light > GL_LIGHT7) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glLightxv(light=0x%x)", light);
        return;
    }
    const int n = light_value_count(pname);
    if (n == 0) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glLightxv(pname=0x%x)", pname);
        return;
    }
    float p[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; i++) p[i] = fx_to_f(params[i]);
    _vorn_Lightfv(light, pname, p);
}

void GLAPIENTRY _vorn_GetLightxv(GLenum light, GLenum pname, GLfixed *params) {
    gl_context_record *ctx = vorn_current();
    if (light < GL_LIGHT0 || light > GL_LIGHT7) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetLightxv(light=0x%x)", light);
        return;
    }
    const int n = light_value_count(pname);
    if (n == 0) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetLightxv(pname=0x%x)", pname);
        return;
    }
    float f[4] = {0, 0, 0, 0};
    const GLenum before = ctx->error_value;
    _vorn_GetLightfv(light, pname, f);
    // A changed error value means the getter recorded an error, in which case f holds no answer
    // and params is left as it was. The value is taken before the call since an earlier error may
    // still be pending.
    if (ctx->error_value != before) return;
    // Truncation drops the part below 1/65536: 0.2 scales to 13107.2 and is returned as 13107.
    for (int i = 0; i < n; i++) params[i] = f_to_fx(f[i]);
}

void GLAPIENTRY _vorn_GetMaterialxv(GLenum face, GLenum pname, GLfixed *params) {
    gl_context_record *ctx = vorn_current();
    // A query names one face, so GL_FRONT_AND_BACK is refused here, whereas _vorn_Materialx and
    // _vorn_Materialxv take nothing else.
    if (face != GL_FRONT && face != GL_BACK) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetMaterialxv(face=0x%x)", face);
        return;
    }
    int n;
    switch (pname) {
    case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: case GL_EMISSION: n = 4; break;
    case GL_SHININESS: n = 1; break;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetMaterialxv(pname=0x%x)", pname); return;
    }
    float f[4] = {0, 0, 0, 0};
    _vorn_GetMaterialfv(face, pname, f);
    for (int i = 0; i < n; i++) params[i] = f_to_fx(f[i]);
}

void GLAPIENTRY _vorn_PointParameterxv(GLenum pname, const GLfixed *params) {
    float p[3] = {0, 0, 0};
    switch (pname) {
    case GL_POINT_SIZE_MIN: case GL_POINT_SIZE_MAX: case GL_POINT_FADE_THRESHOLD_SIZE: p[0] = fx_to_f(params[0]); break;
    case GL_POINT_DISTANCE_ATTENUATION: for (int i = 0; i < 3; i++) p[i] = fx_to_f(params[i]); break;
    default: _vorn_record_error(vorn_current(), GL_INVALID_ENUM, "glPointParameterxv(pname=0x%x)", pname); return;
    }
    _vorn_PointParameterfv(pname, p);
}

// Splits each element of the current matrix so that, up to truncation, element i equals
// mantissa[i] / 65536 * 2^exponent[i]. This keeps small numbers that plain 16.16 would lose. Bit i
// of the result is set when element i is not finite.
GLbitfield GLAPIENTRY _vorn_QueryMatrixxOES(GLfixed *mantissa, GLint *exponent) {
    gl_context_record *ctx = vorn_current();
    const float *m;
    switch (ctx->transform.matrix_mode) {
    case GL_MODELVIEW: m = ctx->matrix.modelview.top->m; break;
    case GL_PROJECTION: m = ctx->matrix.projection.top->m; break;
    case GL_TEXTURE: m = ctx->matrix.current->top->m; break;
    // Any other mode flags all sixteen elements and writes neither array.
    default: return 0xFFFF;
    }
    GLbitfield result = 0;
    for (int i = 0; i < 16; i++) {
        const float v = m[i];
        if (std::isnan(v)) {
            mantissa[i] = 0;
            exponent[i] = 0;
            result |= 1u << i;
        } else if (std::isinf(v)) {
            // An infinity keeps its sign as a mantissa of plus or minus 1.0, and its bit in the
            // result tells it from a real 1.0.
            mantissa[i] = v > 0 ? 0x10000 : -0x10000;
            exponent[i] = 0;
            result |= 1u << i;
        } else {
            int e = 0;
            // frexp gives a fraction with magnitude in [0.5, 1), or 0 for 0. So 3.0 is 0.75 * 2^2
            // and yields mantissa 49152 and exponent 2.
            const double frac = std::frexp(static_cast<double>(v), &e);
            mantissa[i] = ff_trunc_to_int(static_cast<double>(static_cast<float>(frac)) * 65536.0);
            exponent[i] = e;
        }
    }
    return result;
}

// ---- Texture environment ----

namespace {

bool texenv_target_ok(GLenum target) {
    return target == GL_TEXTURE_ENV || target == GL_TEXTURE_FILTER_CONTROL || target == GL_POINT_SPRITE;
}

// These pnames carry enums or a flag, which must pass unscaled. GL_TEXTURE_ENV_COLOR is neither
// here nor in texenv_fixed_scalar, which is why the scalar setter rejects it and the vector forms
// handle it by name.
bool texenv_integer_pname(GLenum pname) {
    switch (pname) {
    case GL_TEXTURE_ENV_MODE: case GL_COMBINE_RGB: case GL_COMBINE_ALPHA: case GL_SOURCE0_RGB: case GL_SOURCE1_RGB:
    case GL_SOURCE2_RGB: case GL_SOURCE0_ALPHA: case GL_SOURCE1_ALPHA: case GL_SOURCE2_ALPHA: case GL_OPERAND0_RGB:
    case GL_OPERAND1_RGB: case GL_OPERAND2_RGB: case GL_OPERAND0_ALPHA: case GL_OPERAND1_ALPHA: case GL_OPERAND2_ALPHA:
    case GL_COORD_REPLACE:
        return true;
    default: return false;
    }
}

bool texenv_fixed_scalar(GLenum pname) {
    return pname == GL_TEXTURE_LOD_BIAS || pname == GL_ALPHA_SCALE || pname == GL_RGB_SCALE;
}

}  // namespace

void GLAPIENTRY _vorn_TexEnvx(GLenum target, GLenum pname, GLfixed param) {
    gl_context_record *ctx = vorn_current();
    if (!texenv_target_ok(target)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexEnvx(target=0x%x)", target);
        return;
    }
    if (texenv_fixed_scalar(pname)) {
        _vorn_TexEnvf(target, pname, fx_to_f(param));
    } else if (texenv_integer_pname(pname)) {
        const float p[4] = {raw(param), 0, 0, 0};
        _vorn_TexEnvfv(target, pname, p);
    } else {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexEnvx(pname=0x%x)", pname);
    }
}

void GLAPIENTRY _vorn_TexEnvxv(GLenum target, GLenum pname, const GLfixed *params) {
    gl_context_record *ctx = vorn_current();
    if (!texenv_target_ok(target)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexEnvxv(target=0x%x)", target);
        return;
    }
    float p[4] = {0, 0, 0, 0};
    if (texenv_fixed_scalar(pname)) p[0] = fx_to_f(params[0]);
    else if (pname == GL_TEXTURE_ENV_COLOR) for (int i = 0; i < 4; i++) p[i] = fx_to_f(params[i]);
    else if (texenv_integer_pname(pname)) p[0] = raw(params[0]);
    else {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexEnvxv(pname=0x%x)", pname);
        return;
    }
    _vorn_TexEnvfv(target, pname, p);
}

void GLAPIENTRY _vorn_GetTexEnvxv(GLenum target, GLenum pname, GLfixed *params) {
    gl_context_record *ctx = vorn_current();
    // n doubles as the validity mark: it stays 0 unless the target accepts the pname. fixed tells
    // whether the answer is a quantity to scale or an enum or flag to return as an integer.
    int n = 0;
    bool fixed = false;
    switch (target) {
    case GL_TEXTURE_FILTER_CONTROL:
        if (pname == GL_TEXTURE_LOD_BIAS) { n = 1; fixed = true; }
        break;
    case GL_POINT_SPRITE:
        if (pname == GL_COORD_REPLACE) n = 1;
        break;
    case GL_TEXTURE_ENV:
        // GL_COORD_REPLACE is excluded in the last branch because it belongs to GL_POINT_SPRITE,
        // though texenv_integer_pname accepts it.
        if (pname == GL_TEXTURE_ENV_COLOR) { n = 4; fixed = true; }
        else if (pname == GL_ALPHA_SCALE || pname == GL_RGB_SCALE) { n = 1; fixed = true; }
        else if (texenv_integer_pname(pname) && pname != GL_COORD_REPLACE) n = 1;
        break;
    default: break;
    }
    if (n == 0) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetTexEnvxv(target=0x%x)", target);
        return;
    }
    float f[4] = {0, 0, 0, 0};
    const GLenum before = ctx->error_value;
    _vorn_GetTexEnvfv(target, pname, f);
    if (ctx->error_value != before) return;
    // A GL_RGB_SCALE of 2.0 returns 131072, while GL_MODULATE, 0x2100, returns as 8448.
    for (int i = 0; i < n; i++) params[i] = fixed ? f_to_fx(f[i]) : ff_trunc_to_int(f[i]);
}

// The immediate-mode attribute wrappers.
void GLAPIENTRY _vorn_Color4x(GLfixed r, GLfixed g, GLfixed b, GLfixed a) {
    vbo_Color4f(fx_to_f(r), fx_to_f(g), fx_to_f(b), fx_to_f(a));
}
void GLAPIENTRY _vorn_MultiTexCoord4x(GLenum target, GLfixed s, GLfixed t, GLfixed r, GLfixed q) {
    vbo_MultiTexCoord4fARB(target, fx_to_f(s), fx_to_f(t), fx_to_f(r), fx_to_f(q));
}
void GLAPIENTRY _vorn_Normal3x(GLfixed nx, GLfixed ny, GLfixed nz) { vbo_Normal3f(fx_to_f(nx), fx_to_f(ny), fx_to_f(nz)); }
void GLAPIENTRY _vorn_Materialx(GLenum face, GLenum pname, GLfixed param) {
    gl_context_record *ctx = vorn_current();
    // ES 1 materials are set for both faces together, and shininess is the one material parameter
    // with a single value.
    if (face != GL_FRONT_AND_BACK) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glMaterialx(face=0x%x)", face);
        return;
    }
    if (pname != GL_SHININESS) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glMaterialx(pname=0x%x)", pname);
        return;
    }
    const float v[4] = {fx_to_f(param), 0, 0, 0};
    vbo_Materialfv(GL_FRONT_AND_BACK, pname, v);
}
void GLAPIENTRY _vorn_Materialxv(GLenum face, GLenum pname, const GLfixed *params) {
    gl_context_record *ctx = vorn_current();
    if (face != GL_FRONT_AND_BACK) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glMaterialxv(face=0x%x)", face);
        return;
    }
    int n;
    switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE: n = 4; break;
    case GL_SHININESS: n = 1; break;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "glMaterialxv(pname=0x%x)", pname); return;
    }
    float v[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; ++i) v[i] = fx_to_f(params[i]);
    vbo_Materialfv(GL_FRONT_AND_BACK, pname, v);
}

void GLAPIENTRY _vorn_DrawTexxOES(GLfixed x, GLfixed y, GLfixed z, GLfixed width, GLfixed height) {
    _vorn_DrawTexfOES(fx_to_f(x), fx_to_f(y), fx_to_f(z), fx_to_f(width), fx_to_f(height));
}

void GLAPIENTRY _vorn_DrawTexxvOES(const GLfixed *coords) {
    // coords holds x, y, z, width and height in that order, so the caller must supply five values.
    _vorn_draw_texture_rect(vorn_current(), fx_to_f(coords[0]), fx_to_f(coords[1]), fx_to_f(coords[2]),
                            fx_to_f(coords[3]), fx_to_f(coords[4]));
}
