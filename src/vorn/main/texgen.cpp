// glTexGen: generation modes and object and eye planes of the active texture unit.
#include <cstring>

#include "vorn/main/ff_api.h"
#include "vorn/main/ff_common.h"
#include "vorn/main/texenv.h"

namespace {

// The record a coordinate names, or null; writes the coordinate's index 0..3.
gl_texgen *lookup(gl_context_record *ctx, gl_texture_unit_env *u, GLenum coord, int *index) {
    // In ES 1 the combined coordinate is the one legal name. It yields the record of S with index
    // 0, so a query reads S for all three, and the setter itself must widen its writes to T and R.
    if (ff_is_es1(ctx)) {
        if (coord != GL_TEXTURE_GEN_STR_OES) return nullptr;
        *index = 0;
        return &u->gen[0];
    }
    // GL_S to GL_Q are consecutive values, 0x2000 to 0x2003, so GL_R gives 0x2002 - 0x2000 = 2.
    // The range test has to come first: any other enum would index outside gen[4].
    if (coord < GL_S || coord > GL_Q) return nullptr;
    *index = static_cast<int>(coord - GL_S);
    return &u->gen[*index];
}

// The unit of the texture-generation entries, or null after recording the unit error.
gl_texture_unit_env *texgen_unit(gl_context_record *ctx, const char *message) {
    const uint32_t unit = ff_active_texture_unit(ctx);
    gl_texture_unit_env *u = _vorn_texture_unit_env(ctx, unit);
    // Environment blocks exist for more units than have texture coordinates, so a non-null block
    // is not enough. With a coordinate limit of 8, active unit 10 has a block and still gets
    // GL_INVALID_OPERATION.
    if (static_cast<int64_t>(unit) >= ctx->limits.max_texture_coord_units || u == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s", message);
        return nullptr;
    }
    return u;
}

// The setter calls this after mode_allowed, and every mode accepted there has a case here, so a
// mode it stores has a nonzero bit.
uint8_t mode_bit(GLenum mode) {
    switch (mode) {
    case GL_SPHERE_MAP: return TEXGEN_SPHERE_MAP;
    case GL_OBJECT_LINEAR: return TEXGEN_OBJ_LINEAR;
    case GL_EYE_LINEAR: return TEXGEN_EYE_LINEAR;
    case GL_REFLECTION_MAP: return TEXGEN_REFLECTION_MAP;
    case GL_NORMAL_MAP: return TEXGEN_NORMAL_MAP;
    default: return 0;
    }
}

// The index is 0..3 for S, T, R, Q. Sphere mapping produces two coordinates, so GL_SPHERE_MAP on R
// (index 2) is refused; reflection and normal maps produce three, so Q is refused. Those two modes
// do not need the compatibility profile, which is what lets ES 1 use them.
bool mode_allowed(const gl_context_record *ctx, int index, GLenum mode) {
    const bool ff = ff_is_compat(ctx);
    switch (mode) {
    case GL_EYE_LINEAR: case GL_OBJECT_LINEAR: return ff;
    case GL_SPHERE_MAP: return ff && index <= 1;
    case GL_REFLECTION_MAP: case GL_NORMAL_MAP: return index != 3;
    default: return false;
    }
}

}  // namespace

// The other setters convert their arguments to four floats and end here. Errors are checked in the
// order unit, coordinate, pname, value, and state is written after all of them, so a rejected call
// changes nothing. A value equal to the stored one returns early, without dirtying state or
// reaching the driver hook.
void GLAPIENTRY _vorn_TexGenfv(GLenum coord, GLenum pname, const GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    gl_texture_unit_env *u = texgen_unit(ctx, "glTexGen(current unit)");
    if (u == nullptr) return;
    int index = 0;
    gl_texgen *g = lookup(ctx, u, coord, &index);
    if (g == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexGen(coord)");
        return;
    }
    switch (pname) {
    case GL_TEXTURE_GEN_MODE: {
        // The enum arrives as a float. Floats hold integers up to 2^24 exactly, so
        // GL_REFLECTION_MAP (34066) survives the round trip.
        const GLenum mode = static_cast<GLenum>(ff_trunc_to_int(params[0]));
        // OpenGL ES 1's GL_TEXTURE_GEN_STR_OES names S, T and R together: all three take the mode.
        const int last = ff_is_es1(ctx) ? 2 : index;
        bool unchanged = true;
        // All coordinates in the range must already hold the mode. In ES 1, if S and T match but R
        // differs, the call still counts as a change and rewrites all three.
        for (int k = index; k <= last; ++k) unchanged = unchanged && u->gen[k].mode == mode;
        if (unchanged) return;
        if (!mode_allowed(ctx, index, mode)) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexGenfv(param)");
            return;
        }
        ff_prologue(ctx, DIRTY_TEXTURE);
        for (int k = index; k <= last; ++k) {
            u->gen[k].mode = mode;
            u->gen[k].mode_bit = mode_bit(mode);
        }
        break;
    }
    case GL_OBJECT_PLANE:
        if (!ff_is_compat(ctx)) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexGenfv(param)");
            return;
        }
        if (ff_equal4(g->object_plane, params)) return;
        ff_prologue(ctx, DIRTY_TEXTURE);
        std::memcpy(g->object_plane, params, 4 * sizeof(float));
        break;
    case GL_EYE_PLANE: {
        if (!ff_is_compat(ctx)) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexGenfv(param)");
            return;
        }
        gl_matrix *mv = ctx->matrix.modelview.top;
        // The inverse is read below. Without this update a modelview changed since its last use
        // would transform the plane by an outdated inverse.
        if (_vorn_matrix_is_dirty(mv)) _vorn_matrix_update(mv);
        float e[4];
        // The plane is fixed in eye coordinates by the modelview current now; later matrix changes
        // do not move it. Under a translation by z = -5, plane (0, 0, 1, 0) is stored as (0, 0, 1,
        // 5). The comparison uses the transformed plane, so equal params under another modelview
        // are still a change.
        _vorn_transform_plane(e, params, mv->inv);
        if (ff_equal4(g->eye_plane, e)) return;
        ff_prologue(ctx, DIRTY_TEXTURE);
        std::memcpy(g->eye_plane, e, sizeof e);
        break;
    }
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexGenfv(pname)"); return;
    }
    // The hook receives the caller's params, which for GL_EYE_PLANE are the values before the
    // transform; the eye-space plane is in the unit's record.
    if (ctx->driver.TexGen) ctx->driver.TexGen(ctx, coord, pname, params);
}

void GLAPIENTRY _vorn_TexGenf(GLenum coord, GLenum pname, GLfloat param) {
    const float p[4] = {param, 0, 0, 0};
    _vorn_TexGenfv(coord, pname, p);
}
void GLAPIENTRY _vorn_TexGend(GLenum coord, GLenum pname, GLdouble param) {
    const float p[4] = {static_cast<float>(param), 0, 0, 0};
    _vorn_TexGenfv(coord, pname, p);
}
void GLAPIENTRY _vorn_TexGeni(GLenum coord, GLenum pname, GLint param) {
    const float p[4] = {static_cast<float>(param), 0, 0, 0};
    _vorn_TexGenfv(coord, pname, p);
}
void GLAPIENTRY _vorn_TexGeniv(GLenum coord, GLenum pname, const GLint *params) {
    float p[4] = {static_cast<float>(params[0]), 0, 0, 0};
    // For the mode the caller need supply just one element, so reading params[1..3] then could run
    // past its array.
    if (pname != GL_TEXTURE_GEN_MODE)
        for (int i = 1; i < 4; i++) p[i] = static_cast<float>(params[i]);
    _vorn_TexGenfv(coord, pname, p);
}
void GLAPIENTRY _vorn_TexGendv(GLenum coord, GLenum pname, const GLdouble *params) {
    float p[4] = {static_cast<float>(params[0]), 0, 0, 0};
    if (pname != GL_TEXTURE_GEN_MODE)
        for (int i = 1; i < 4; i++) p[i] = static_cast<float>(params[i]);
    _vorn_TexGenfv(coord, pname, p);
}

void _vorn_texgen_str_oes(GLenum coord, GLenum pname, GLint value) {
    gl_context_record *ctx = vorn_current();
    // This test is needed besides the one in lookup, which accepts GL_S to GL_Q outside ES 1.
    if (coord != GL_TEXTURE_GEN_STR_OES) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glTexGen[fx](pname)");
        return;
    }
    // The canonical setter applies the combined coordinate's mode to S, T and R in ES 1.
    const float p[4] = {static_cast<float>(value), 0, 0, 0};
    _vorn_TexGenfv(coord, pname, p);
}

// The fixed-point argument carries a bare enum, so it is passed on without any 16.16 scaling.
void GLAPIENTRY _vorn_TexGenxOES(GLenum coord, GLenum pname, GLfixed param) { _vorn_texgen_str_oes(coord, pname, param); }
void GLAPIENTRY _vorn_TexGenxvOES(GLenum coord, GLenum pname, const GLfixed *params) {
    _vorn_texgen_str_oes(coord, pname, params[0]);
}

namespace {

// Shared body of the queries. The converter is applied to plane components, while the mode is cast
// directly. On an error params is left untouched.
template <typename T, typename Convert>
void get_texgen(GLenum coord, GLenum pname, T *params, const char *unit_msg, const char *coord_msg,
                const char *param_msg, const char *pname_msg, Convert convert) {
    gl_context_record *ctx = vorn_current();
    gl_texture_unit_env *u = texgen_unit(ctx, unit_msg);
    if (u == nullptr) return;
    int index = 0;
    const gl_texgen *g = lookup(ctx, u, coord, &index);
    if (g == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s", coord_msg);
        return;
    }
    switch (pname) {
    case GL_TEXTURE_GEN_MODE: params[0] = static_cast<T>(g->mode); return;
    case GL_OBJECT_PLANE:
    case GL_EYE_PLANE:
        if (param_msg != nullptr && !ff_is_compat(ctx)) {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "%s", param_msg);
            return;
        }
        // The eye plane comes back as stored, in eye coordinates, so it equals the values once
        // given to the setter only if the modelview left them unchanged.
        for (int i = 0; i < 4; i++) params[i] = convert(pname == GL_OBJECT_PLANE ? g->object_plane[i] : g->eye_plane[i]);
        return;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "%s", pname_msg); return;
    }
}

}  // namespace

void GLAPIENTRY _vorn_GetTexGenfv(GLenum coord, GLenum pname, GLfloat *params) {
    get_texgen(coord, pname, params, "glGetTexGenfv(current unit)", "glGetTexGenfv(coord)", "glGetTexGenfv(param)",
               "glGetTexGenfv(pname)", [](float v) { return v; });
}
void GLAPIENTRY _vorn_GetTexGeniv(GLenum coord, GLenum pname, GLint *params) {
    get_texgen(coord, pname, params, "glGetTexGeniv(current unit)", "glGetTexGeniv(coord)", "glGetTexGeniv(param)",
               "glGetTexGeniv(pname)", [](float v) { return ff_trunc_to_int(v); });
}
void GLAPIENTRY _vorn_GetTexGendv(GLenum coord, GLenum pname, GLdouble *params) {
    get_texgen(coord, pname, params, "glGetTexGendv(current unit)", "glGetTexGendv(coord)", nullptr,
               "glGetTexGendv(pname)", [](float v) { return static_cast<double>(v); });
}
void GLAPIENTRY _vorn_GetTexGenxvOES(GLenum coord, GLenum pname, GLfixed *params) {
    // GLfixed is the same integer type as GLint, so the integer query fills the array directly,
    // and the mode comes back as a plain enum value.
    _vorn_GetTexGeniv(coord, pname, params);
}
