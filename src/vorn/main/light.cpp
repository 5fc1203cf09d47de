// Light, light-model, material and colour-material setters, queries and derived lighting values.
#include "vorn/main/light.h"

#include <cmath>
#include <cstring>

#include "vorn/main/ff_api.h"
#include "vorn/main/ff_common.h"

float _vorn_int_to_float_color(GLint i) {
    const float twice = static_cast<float>(i) * 2.0f + 1.0f;
    return static_cast<float>(static_cast<double>(twice) * (1.0 / 4294967294.0));
}

GLint _vorn_float_color_to_int(float c) { return ff_trunc_to_int(static_cast<double>(c) * 2147483647.0); }

namespace {


void set4(float *dst, float a, float b, float c, float d) {
    dst[0] = a;
    dst[1] = b;
    dst[2] = c;
    dst[3] = d;
}

void init_light(gl_light *l, uint32_t index) {
    std::memset(l, 0, sizeof *l);
    l->next = l->prev = l;
    set4(l->ambient, 0, 0, 0, 1);
    if (index == 0) {
        set4(l->diffuse, 1, 1, 1, 1);
        set4(l->specular, 1, 1, 1, 1);
    } else {
        set4(l->diffuse, 0, 0, 0, 1);
        set4(l->specular, 0, 0, 0, 1);
    }
    set4(l->eye_position, 0, 0, 1, 0);
    set4(l->spot_direction, 0, 0, -1, 0);
    l->spot_exponent = 0;
    l->spot_cutoff = 180;
    l->cos_cutoff = 0;
    l->constant_attenuation = 1;
    l->linear_attenuation = 0;
    l->quadratic_attenuation = 0;
    l->enabled = 0;
    l->light_flags = 0;
}

void init_material(gl_material *m) {
    for (int face = 0; face < 2; face++) {
        set4(m->attrib[MAT_ATTRIB_FRONT_AMBIENT + face], 0.2f, 0.2f, 0.2f, 1);
        set4(m->attrib[MAT_ATTRIB_FRONT_DIFFUSE + face], 0.8f, 0.8f, 0.8f, 1);
        set4(m->attrib[MAT_ATTRIB_FRONT_SPECULAR + face], 0, 0, 0, 1);
        set4(m->attrib[MAT_ATTRIB_FRONT_EMISSION + face], 0, 0, 0, 1);
        set4(m->attrib[MAT_ATTRIB_FRONT_SHININESS + face], 0, 0, 0, 0);
        set4(m->attrib[MAT_ATTRIB_FRONT_INDEXES + face], 0, 1, 1, 0);
    }
}

uint32_t max_lights(const gl_context_record *ctx) {
    const int32_t n = ctx->limits.max_lights;
    if (n <= 0) return 0;
    return static_cast<uint32_t>(n) < VORN_MAX_LIGHT_SLOTS ? static_cast<uint32_t>(n) : VORN_MAX_LIGHT_SLOTS;
}

bool light_index(const gl_context_record *ctx, GLenum light, uint32_t *index) {
    const uint32_t i = light - GL_LIGHT0;
    if (light < GL_LIGHT0 || i >= max_lights(ctx)) return false;
    *index = i;
    return true;
}

bool light_pname_ok(GLenum pname) { return pname >= GL_AMBIENT && pname <= GL_QUADRATIC_ATTENUATION; }

// Number of values a light parameter carries.
int light_pname_count(GLenum pname) {
    switch (pname) {
    case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: case GL_POSITION: return 4;
    case GL_SPOT_DIRECTION: return 3;
    default: return 1;
    }
}

bool is_light_color(GLenum pname) { return pname == GL_AMBIENT || pname == GL_DIFFUSE || pname == GL_SPECULAR; }

}  // namespace

void _vorn_init_lighting(gl_context_record *ctx) {
    gl_light_state *ls = &ctx->light;
    for (uint32_t i = 0; i < VORN_MAX_LIGHT_SLOTS; i++) init_light(&ls->lights[i], i);
    set4(ls->model.ambient, 0.2f, 0.2f, 0.2f, 1.0f);
    ls->model.local_viewer = 0;
    ls->model.two_side = 0;
    ls->model.color_control = GL_SINGLE_COLOR;
    init_material(&ls->material);
    ls->enabled = 0;
    ls->color_material_enabled = 0;
    ls->shade_model = GL_SMOOTH;
    ls->provoking_vertex = GL_LAST_VERTEX_CONVENTION;
    ls->color_material_face = GL_FRONT_AND_BACK;
    ls->color_material_mode = GL_AMBIENT_AND_DIFFUSE;
    ls->color_material_bitmask = 0xF;
    const bool compat = ff_is_compat(ctx);
    ls->clamp_vertex_effective = compat ? 1 : 0;
    ls->clamp_vertex = compat ? GL_TRUE : GL_FALSE;
    ls->need_eye_coords = 0;
    ls->need_vertices = 0;
    ls->enabled_list.next = ls->enabled_list.prev = &ls->enabled_list;
    std::memset(ls->base_color, 0, sizeof ls->base_color);
    ctx->lighting.eye_z_dir[0] = ctx->lighting.eye_z_dir[1] = 0;
    ctx->lighting.eye_z_dir[2] = 1;
    ctx->lighting.modelview_inverse_scale = 1.0f;
    ctx->lighting.need_eye_coords = 0;
    ctx->lighting.force_eye_coords = 0;
}

void _vorn_light_list_enable(gl_context_record *ctx, uint32_t index, bool enable) {
    gl_light *head = &ctx->light.enabled_list;
    gl_light *l = &ctx->light.lights[index];
    const bool linked = l->next != l;
    if (enable && !linked) {
        l->prev = head->prev;
        l->next = head;
        head->prev->next = l;
        head->prev = l;
    } else if (!enable && linked) {
        l->prev->next = l->next;
        l->next->prev = l->prev;
        l->next = l->prev = l;
    }
    l->enabled = enable ? 1 : 0;
}

void _vorn_light(gl_context_record *ctx, uint32_t index, GLenum pname, const float *params) {
    gl_light *l = &ctx->light.lights[index];
    float *dst4 = nullptr;
    float *dst1 = nullptr;
    switch (pname) {
    case GL_AMBIENT: dst4 = l->ambient; break;
    case GL_DIFFUSE: dst4 = l->diffuse; break;
    case GL_SPECULAR: dst4 = l->specular; break;
    case GL_POSITION: dst4 = l->eye_position; break;
    case GL_SPOT_DIRECTION:
        if (params[0] == l->spot_direction[0] && params[1] == l->spot_direction[1] &&
            params[2] == l->spot_direction[2])
            return;
        ff_prologue(ctx, DIRTY_LIGHT);
        std::memcpy(l->spot_direction, params, 3 * sizeof(float));
        break;
    case GL_SPOT_EXPONENT: dst1 = &l->spot_exponent; break;
    case GL_SPOT_CUTOFF:
        if (params[0] == l->spot_cutoff) return;
        ff_prologue(ctx, DIRTY_LIGHT);
        l->spot_cutoff = params[0];
        l->cos_cutoff = std::cos(static_cast<float>(static_cast<double>(params[0]) * 3.141592653589793 / 180.0));
        if (l->cos_cutoff < 0.0f) l->cos_cutoff = 0.0f;
        if (l->spot_cutoff != 180.0f) l->light_flags |= LIGHT_FLAG_SPOT;
        else l->light_flags &= ~LIGHT_FLAG_SPOT;
        break;
    case GL_CONSTANT_ATTENUATION: dst1 = &l->constant_attenuation; break;
    case GL_LINEAR_ATTENUATION: dst1 = &l->linear_attenuation; break;
    case GL_QUADRATIC_ATTENUATION: dst1 = &l->quadratic_attenuation; break;
    default:
        _vorn_report_implementation_error(ctx, "Unexpected pname in _vorn_light()");
        return;
    }
    if (dst4 != nullptr) {
        if (ff_equal4(dst4, params)) return;
        ff_prologue(ctx, DIRTY_LIGHT);
        std::memcpy(dst4, params, 4 * sizeof(float));
        if (pname == GL_POSITION) {
            if (params[3] != 0.0f) l->light_flags |= LIGHT_FLAG_POSITIONAL;
            else l->light_flags &= ~LIGHT_FLAG_POSITIONAL;
        }
    } else if (dst1 != nullptr) {
        if (*dst1 == params[0]) return;
        ff_prologue(ctx, DIRTY_LIGHT);
        *dst1 = params[0];
    }
    if (ctx->driver.Lightfv) ctx->driver.Lightfv(ctx, GL_LIGHT0 + index, pname, params);
}

void GLAPIENTRY _vorn_Lightfv(GLenum light, GLenum pname, const GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    uint32_t i;
    if (!light_index(ctx, light, &i)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glLight(light=0x%x)", light);
        return;
    }
    if (!light_pname_ok(pname)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glLight(pname=0x%x)", pname);
        return;
    }
    float temp[4];
    switch (pname) {
    case GL_POSITION: {
        const float *m = ctx->matrix.modelview.top->m;
        for (int r = 0; r < 4; r++)
            temp[r] = m[r] * params[0] + m[4 + r] * params[1] + m[8 + r] * params[2] + m[12 + r] * params[3];
        params = temp;
        break;
    }
    case GL_SPOT_DIRECTION: {
        gl_matrix *mv = ctx->matrix.modelview.top;
        if (_vorn_matrix_is_dirty(mv)) _vorn_matrix_update(mv);
        const float *m = mv->m;
        for (int r = 0; r < 3; r++) temp[r] = m[r] * params[0] + m[4 + r] * params[1] + m[8 + r] * params[2];
        temp[3] = 0;
        params = temp;
        break;
    }
    case GL_SPOT_EXPONENT:
        if (params[0] < 0.0f || params[0] > ctx->limits.max_spot_exponent) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glLight");
            return;
        }
        break;
    case GL_SPOT_CUTOFF:
        if ((params[0] < 0.0f || params[0] > 90.0f) && params[0] != 180.0f) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glLight");
            return;
        }
        break;
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION:
        if (params[0] < 0.0f) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glLight");
            return;
        }
        break;
    default: break;
    }
    _vorn_light(ctx, i, pname, params);
}

void GLAPIENTRY _vorn_Lightf(GLenum light, GLenum pname, GLfloat param) {
    const float p[4] = {param, 0, 0, 0};
    _vorn_Lightfv(light, pname, p);
}

void GLAPIENTRY _vorn_Lightiv(GLenum light, GLenum pname, const GLint *params) {
    float f[4] = {0, 0, 0, 0};
    if (is_light_color(pname)) {
        for (int i = 0; i < 4; i++) f[i] = _vorn_int_to_float_color(params[i]);
    } else if (light_pname_ok(pname)) {
        const int n = light_pname_count(pname);
        for (int i = 0; i < n; i++) f[i] = static_cast<float>(params[i]);
    }
    // Any other pname passes the unset (zero) buffer, which glLightfv rejects.
    _vorn_Lightfv(light, pname, f);
}

void GLAPIENTRY _vorn_Lighti(GLenum light, GLenum pname, GLint param) {
    const GLint p[4] = {param, 0, 0, 0};
    _vorn_Lightiv(light, pname, p);
}

void GLAPIENTRY _vorn_GetLightfv(GLenum light, GLenum pname, GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    uint32_t i;
    if (!light_index(ctx, light, &i) || !light_pname_ok(pname)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetLightfv");
        return;
    }
    const gl_light *l = &ctx->light.lights[i];
    switch (pname) {
    case GL_AMBIENT: std::memcpy(params, l->ambient, 16); break;
    case GL_DIFFUSE: std::memcpy(params, l->diffuse, 16); break;
    case GL_SPECULAR: std::memcpy(params, l->specular, 16); break;
    case GL_POSITION: std::memcpy(params, l->eye_position, 16); break;
    case GL_SPOT_DIRECTION: std::memcpy(params, l->spot_direction, 12); break;
    case GL_SPOT_EXPONENT: params[0] = l->spot_exponent; break;
    case GL_SPOT_CUTOFF: params[0] = l->spot_cutoff; break;
    case GL_CONSTANT_ATTENUATION: params[0] = l->constant_attenuation; break;
    case GL_LINEAR_ATTENUATION: params[0] = l->linear_attenuation; break;
    default: params[0] = l->quadratic_attenuation; break;
    }
}

void GLAPIENTRY _vorn_GetLightiv(GLenum light, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    uint32_t i;
    if (!light_index(ctx, light, &i) || !light_pname_ok(pname)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetLightiv");
        return;
    }
    const gl_light *l = &ctx->light.lights[i];
    const float *src = nullptr;
    switch (pname) {
    case GL_AMBIENT: src = l->ambient; break;
    case GL_DIFFUSE: src = l->diffuse; break;
    case GL_SPECULAR: src = l->specular; break;
    default: break;
    }
    if (src != nullptr) {
        for (int k = 0; k < 4; k++) params[k] = _vorn_float_color_to_int(src[k]);
        return;
    }
    switch (pname) {
    case GL_POSITION: for (int k = 0; k < 4; k++) params[k] = ff_trunc_to_int(l->eye_position[k]); break;
    case GL_SPOT_DIRECTION: for (int k = 0; k < 3; k++) params[k] = ff_trunc_to_int(l->spot_direction[k]); break;
    case GL_SPOT_EXPONENT: params[0] = ff_trunc_to_int(l->spot_exponent); break;
    case GL_SPOT_CUTOFF: params[0] = ff_trunc_to_int(l->spot_cutoff); break;
    case GL_CONSTANT_ATTENUATION: params[0] = ff_trunc_to_int(l->constant_attenuation); break;
    case GL_LINEAR_ATTENUATION: params[0] = ff_trunc_to_int(l->linear_attenuation); break;
    default: params[0] = ff_trunc_to_int(l->quadratic_attenuation); break;
    }
}

void GLAPIENTRY _vorn_LightModelfv(GLenum pname, const GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    gl_light_model *lm = &ctx->light.model;
    switch (pname) {
    case GL_LIGHT_MODEL_AMBIENT:
        if (ff_equal4(lm->ambient, params)) return;
        ff_prologue(ctx, DIRTY_LIGHT);
        std::memcpy(lm->ambient, params, 16);
        break;
    case GL_LIGHT_MODEL_LOCAL_VIEWER: {
        if (!ff_is_compat(ctx)) goto bad_pname;
        const uint8_t v = params[0] != 0.0f ? 1 : 0;  // a NaN counts as true
        if (lm->local_viewer == v) return;
        ff_prologue(ctx, DIRTY_LIGHT);
        lm->local_viewer = v;
        break;
    }
    case GL_LIGHT_MODEL_TWO_SIDE: {
        const uint8_t v = params[0] != 0.0f ? 1 : 0;
        if (lm->two_side == v) return;
        ff_prologue(ctx, DIRTY_LIGHT);
        lm->two_side = v;
        break;
    }
    case GL_LIGHT_MODEL_COLOR_CONTROL: {
        if (!ff_is_compat(ctx)) goto bad_pname;
        GLenum newenum;
        if (params[0] == static_cast<float>(GL_SINGLE_COLOR)) newenum = GL_SINGLE_COLOR;
        else if (params[0] == static_cast<float>(GL_SEPARATE_SPECULAR_COLOR)) newenum = GL_SEPARATE_SPECULAR_COLOR;
        else {
            _vorn_record_error(ctx, GL_INVALID_ENUM, "glLightModel(param=0x0%x)",
                               static_cast<unsigned>(ff_trunc_to_int(params[0])));
            return;
        }
        if (lm->color_control == newenum) return;
        ff_prologue(ctx, DIRTY_LIGHT);
        lm->color_control = newenum;
        break;
    }
    default:
    bad_pname:
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glLightModel(pname=0x%x)", pname);
        return;
    }
    if (ctx->driver.LightModelfv) ctx->driver.LightModelfv(ctx, pname, params);
}

void GLAPIENTRY _vorn_LightModelf(GLenum pname, GLfloat param) {
    const float p[4] = {param, 0, 0, 0};
    _vorn_LightModelfv(pname, p);
}

void GLAPIENTRY _vorn_LightModeliv(GLenum pname, const GLint *params) {
    float f[4] = {0, 0, 0, 0};
    switch (pname) {
    case GL_LIGHT_MODEL_AMBIENT:
        for (int i = 0; i < 4; i++) f[i] = _vorn_int_to_float_color(params[i]);
        break;
    case GL_LIGHT_MODEL_LOCAL_VIEWER:
    case GL_LIGHT_MODEL_TWO_SIDE:
    case GL_LIGHT_MODEL_COLOR_CONTROL: f[0] = static_cast<float>(params[0]); break;
    default: break;
    }
    _vorn_LightModelfv(pname, f);
}

void GLAPIENTRY _vorn_LightModeli(GLenum pname, GLint param) {
    const GLint p[4] = {param, 0, 0, 0};
    _vorn_LightModeliv(pname, p);
}

void GLAPIENTRY _vorn_ShadeModel(GLenum mode) {
    gl_context_record *ctx = vorn_current();
    if (ctx->light.shade_model == mode) return;
    if (mode != GL_FLAT && mode != GL_SMOOTH) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glShadeModel");
        return;
    }
    ff_prologue(ctx, DIRTY_LIGHT);
    ctx->light.shade_model = mode;
    if (ctx->driver.ShadeModel) ctx->driver.ShadeModel(ctx, mode);
}

void GLAPIENTRY _vorn_ProvokingVertex(GLenum mode) {
    gl_context_record *ctx = vorn_current();
    if (mode != GL_FIRST_VERTEX_CONVENTION && mode != GL_LAST_VERTEX_CONVENTION) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glProvokingVertexEXT(0x%x)", mode);
        return;
    }
    if (ctx->light.provoking_vertex == mode) return;
    ff_prologue(ctx, DIRTY_LIGHT);
    ctx->light.provoking_vertex = mode;
}

uint32_t _vorn_material_attr_mask(gl_context_record *ctx, GLenum face, GLenum pname, uint32_t legal,
                                  const char *caller) {
    uint32_t bits;
    switch (pname) {
    case GL_AMBIENT: bits = 0x3; break;
    case GL_DIFFUSE: bits = 0xC; break;
    case GL_SPECULAR: bits = 0x30; break;
    case GL_EMISSION: bits = 0xC0; break;
    case GL_SHININESS: bits = 0x300; break;
    case GL_AMBIENT_AND_DIFFUSE: bits = 0xF; break;
    case GL_COLOR_INDEXES: bits = 0xC00; break;
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "%s", caller); return 0;
    }
    if (face == GL_FRONT) bits &= 0x555;
    else if (face == GL_BACK) bits &= 0xAAA;
    else if (face != GL_FRONT_AND_BACK) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s", caller);
        return 0;
    }
    if (bits & ~legal) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s", caller);
        return 0;
    }
    return bits;
}

void _vorn_update_material(gl_context_record *ctx, uint32_t bitmask) {
    gl_light_state *ls = &ctx->light;
    const gl_material *mat = &ls->material;
    for (gl_light *l = ls->enabled_list.next; l != &ls->enabled_list; l = l->next) {
        for (int face = 0; face < 2; face++) {
            if (bitmask & (1u << (MAT_ATTRIB_FRONT_AMBIENT + face)))
                for (int c = 0; c < 3; c++) l->ambient_product[face][c] = l->ambient[c] * mat->attrib[MAT_ATTRIB_FRONT_AMBIENT + face][c];
            if (bitmask & (1u << (MAT_ATTRIB_FRONT_DIFFUSE + face)))
                for (int c = 0; c < 3; c++) l->diffuse_product[face][c] = l->diffuse[c] * mat->attrib[MAT_ATTRIB_FRONT_DIFFUSE + face][c];
            if (bitmask & (1u << (MAT_ATTRIB_FRONT_SPECULAR + face)))
                for (int c = 0; c < 3; c++) l->specular_product[face][c] = l->specular[c] * mat->attrib[MAT_ATTRIB_FRONT_SPECULAR + face][c];
        }
    }
    for (int face = 0; face < 2; face++) {
        if (bitmask & ((1u << (MAT_ATTRIB_FRONT_AMBIENT + face)) | (1u << (MAT_ATTRIB_FRONT_EMISSION + face))))
            for (int c = 0; c < 3; c++)
                ls->base_color[face][c] = mat->attrib[MAT_ATTRIB_FRONT_EMISSION + face][c] +
                                          ls->model.ambient[c] * mat->attrib[MAT_ATTRIB_FRONT_AMBIENT + face][c];
    }
}

void _vorn_apply_color_material(gl_context_record *ctx, const float color[4]) {
    const uint32_t mask = ctx->light.color_material_bitmask;
    for (uint32_t i = 0; i < MAT_ATTRIB_COUNT; i++)
        if (mask & (1u << i)) std::memcpy(ctx->light.material.attrib[i], color, 16);
    _vorn_update_material(ctx, mask);
}

void GLAPIENTRY _vorn_ColorMaterial(GLenum face, GLenum mode) {
    gl_context_record *ctx = vorn_current();
    const uint32_t legal = 0xFF;  // ambient, diffuse, specular, emission, ambient-and-diffuse
    const uint32_t bitmask = _vorn_material_attr_mask(ctx, face, mode, legal, "glColorMaterial");
    if (bitmask == 0) return;
    gl_light_state *ls = &ctx->light;
    if (ls->color_material_bitmask == bitmask && ls->color_material_face == face &&
        ls->color_material_mode == mode)
        return;
    ff_prologue(ctx, DIRTY_LIGHT);
    ls->color_material_bitmask = bitmask;
    ls->color_material_face = face;
    ls->color_material_mode = mode;
    if (ls->color_material_enabled) {
        vorn_flush_current(ctx);
        _vorn_apply_color_material(ctx, ctx->current_attribs[VERT_ATTRIB_COLOR0]);
    }
    if (ctx->driver.ColorMaterial) ctx->driver.ColorMaterial(ctx, face, mode);
}

namespace {

// The material attribute of a face for a query pname; -1 when the pname is not accepted.
int material_query_attrib(GLenum pname, int face, bool allow_indexes) {
    switch (pname) {
    case GL_AMBIENT: return MAT_ATTRIB_FRONT_AMBIENT + face;
    case GL_DIFFUSE: return MAT_ATTRIB_FRONT_DIFFUSE + face;
    case GL_SPECULAR: return MAT_ATTRIB_FRONT_SPECULAR + face;
    case GL_EMISSION: return MAT_ATTRIB_FRONT_EMISSION + face;
    case GL_SHININESS: return MAT_ATTRIB_FRONT_SHININESS + face;
    case GL_COLOR_INDEXES: return allow_indexes ? MAT_ATTRIB_FRONT_INDEXES + face : -1;
    default: return -1;
    }
}

// The shared front of the two material queries: flushes, checks face and pname and returns
// the attribute's values, or null after recording the error.
const float *material_query(gl_context_record *ctx, GLenum face, GLenum pname, bool allow_indexes,
                            const char *face_msg, const char *pname_msg) {
    vorn_flush_stored_vertices(ctx);
    vorn_flush_current(ctx);
    if (face != GL_FRONT && face != GL_BACK) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s", face_msg);
        return nullptr;
    }
    const int a = material_query_attrib(pname, face == GL_FRONT ? 0 : 1, allow_indexes);
    if (a < 0) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s", pname_msg);
        return nullptr;
    }
    return ctx->light.material.attrib[a];
}

}  // namespace

void GLAPIENTRY _vorn_GetMaterialfv(GLenum face, GLenum pname, GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    const float *v = material_query(ctx, face, pname, ff_is_compat(ctx), "glGetMaterialfv(face)",
                                    "glGetMaterialfv(pname)");
    if (v == nullptr) return;
    const int n = pname == GL_SHININESS ? 1 : (pname == GL_COLOR_INDEXES ? 3 : 4);
    for (int i = 0; i < n; i++) params[i] = v[i];
}

void GLAPIENTRY _vorn_GetMaterialiv(GLenum face, GLenum pname, GLint *params) {
    gl_context_record *ctx = vorn_current();
    const float *v = material_query(ctx, face, pname, true, "glGetMaterialiv(face)", "glGetMaterialiv(pname)");
    if (v == nullptr) return;
    if (pname == GL_SHININESS) {
        params[0] = _vorn_round_to_int(v[0]);
    } else if (pname == GL_COLOR_INDEXES) {
        for (int i = 0; i < 3; i++) params[i] = _vorn_round_to_int(v[i]);
    } else {
        for (int i = 0; i < 4; i++) params[i] = _vorn_float_color_to_int(v[i]);
    }
}

// ---- Derived lighting values ----

void _vorn_update_lighting(gl_context_record *ctx) {
    gl_light_state *ls = &ctx->light;
    ls->need_eye_coords = 0;
    if (!ls->enabled) return;
    uint32_t flags = 0;
    for (gl_light *l = ls->enabled_list.next; l != &ls->enabled_list; l = l->next) flags |= l->light_flags;
    ls->need_vertices = ((flags & (LIGHT_FLAG_POSITIONAL | LIGHT_FLAG_SPOT)) != 0 ||
                         ls->model.color_control == GL_SEPARATE_SPECULAR_COLOR || ls->model.local_viewer)
                            ? 1
                            : 0;
    ls->need_eye_coords = (ls->need_vertices || (flags & LIGHT_FLAG_POSITIONAL) || ls->model.local_viewer) ? 1 : 0;
    _vorn_update_material(ctx, ls->model.two_side ? 0xFF : 0x55);
}

void _vorn_update_modelview_scale(gl_context_record *ctx) {
    ctx->lighting.modelview_inverse_scale = 1.0f;
    const gl_matrix *mv = ctx->matrix.modelview.top;
    if (_vorn_matrix_is_length_preserving(mv)) return;
    const float *inv = mv->inv;
    float s = inv[2] * inv[2] + inv[6] * inv[6] + inv[10] * inv[10];
    if (s < 1e-12f) s = 1.0f;
    ctx->lighting.modelview_inverse_scale = ctx->lighting.need_eye_coords ? 1.0f / std::sqrt(s) : std::sqrt(s);
}

void _vorn_compute_light_positions(gl_context_record *ctx) {
    gl_light_state *ls = &ctx->light;
    if (!ls->enabled) return;
    const float *m = ctx->matrix.modelview.top->m;
    const float *inv = ctx->matrix.modelview.top->inv;
    const bool eye = ctx->lighting.need_eye_coords != 0;
    float *ez = ctx->lighting.eye_z_dir;
    if (eye) {
        ez[0] = 0; ez[1] = 0; ez[2] = 1;
    } else {
        for (int j = 0; j < 3; j++) ez[j] = 0.0f * m[4 * j] + 0.0f * m[4 * j + 1] + 1.0f * m[4 * j + 2];
    }
    for (gl_light *l = ls->enabled_list.next; l != &ls->enabled_list; l = l->next) {
        if (eye) {
            std::memcpy(l->position, l->eye_position, 16);
        } else {
            const float *p = l->eye_position;
            for (int r = 0; r < 4; r++)
                l->position[r] = inv[r] * p[0] + inv[4 + r] * p[1] + inv[8 + r] * p[2] + inv[12 + r] * p[3];
        }
        if (l->light_flags & LIGHT_FLAG_POSITIONAL) {
            const float w = 1.0f / l->position[3];
            l->position[0] *= w;
            l->position[1] *= w;
            l->position[2] *= w;
        } else {
            std::memcpy(l->vp_direction, l->position, 12);
            _vorn_normalize3(l->vp_direction);
            if (!ls->model.local_viewer) {
                for (int c = 0; c < 3; c++) l->half_vector[c] = l->vp_direction[c] + ez[c];
                _vorn_normalize3(l->half_vector);
            }
            l->directional_spot_attenuation = 1.0f;
        }
        if (l->light_flags & LIGHT_FLAG_SPOT) {
            if (eye) {
                std::memcpy(l->norm_spot_direction, l->spot_direction, 12);
                _vorn_normalize3(l->norm_spot_direction);
            } else {
                float d[3];
                std::memcpy(d, l->spot_direction, 12);
                _vorn_normalize3(d);
                for (int j = 0; j < 3; j++)
                    l->norm_spot_direction[j] = d[0] * m[4 * j] + d[1] * m[4 * j + 1] + d[2] * m[4 * j + 2];
            }
            _vorn_normalize3(l->norm_spot_direction);
            if (!(l->light_flags & LIGHT_FLAG_POSITIONAL)) {
                const float c = -_vorn_dot3(l->vp_direction, l->norm_spot_direction);
                l->directional_spot_attenuation = c > l->cos_cutoff ? std::pow(c, l->spot_exponent) : 0.0f;
            }
        }
    }
}

void _vorn_update_lighting_space(gl_context_record *ctx, uint32_t new_state) {
    const uint8_t old = ctx->lighting.need_eye_coords;
    bool need = ctx->lighting.force_eye_coords != 0;
    // Sphere-map, eye-linear, reflection-map and normal-map generation work in eye space.
    constexpr uint32_t eye_space_texgen =
        TEXGEN_SPHERE_MAP | TEXGEN_EYE_LINEAR | TEXGEN_REFLECTION_MAP | TEXGEN_NORMAL_MAP;
    if (_vorn_texgen_mode_mask(ctx) & eye_space_texgen) need = true;
    if (ctx->point.point_attenuated) need = true;
    if (ctx->light.need_eye_coords) need = true;
    if (ctx->light.enabled && !_vorn_matrix_is_length_preserving(ctx->matrix.modelview.top)) need = true;
    ctx->lighting.need_eye_coords = need ? 1 : 0;
    if (ctx->lighting.need_eye_coords != old) {
        _vorn_update_modelview_scale(ctx);
        _vorn_compute_light_positions(ctx);
        if (ctx->driver.LightingSpaceChange) ctx->driver.LightingSpaceChange(ctx);
    } else {
        if (new_state & DIRTY_MODELVIEW) _vorn_update_modelview_scale(ctx);
        if (new_state & (DIRTY_LIGHT | DIRTY_MODELVIEW)) _vorn_compute_light_positions(ctx);
    }
}

void _vorn_allow_light_in_model_space(gl_context_record *ctx, bool allow) {
    ctx->lighting.force_eye_coords = allow ? 0 : 1;
    ctx->new_state |= DIRTY_POINT;
}
