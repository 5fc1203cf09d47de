// Program state variables: fetching values from the context, dirty bits and display names.
#include "vorn/program/prog_statevars.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vorn/main/context.h"
#include "vorn/main/pixel.h"
#include "vorn/main/errors.h"
#include "vorn/main/ff_common.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/stage_program.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"
#include "vorn/program/prog_parameter.h"

namespace {

// Turns a five-integer state key into live context values, into the dirty bits that announce a
// change of them, and into a display name. The first token selects the kind of state, and the
// meaning of the other four depends on it: an index, a face, a property, a row range or a matrix
// modifier. _vorn_refresh_state_parameters drives the fetch for the state entries of a parameter
// list, while make_state_flags tells which context changes make a fetched value stale. The fetch,
// flag and name switches work on the same tokens, so a new token needs a case in all three and an
// entry in this table.
constexpr const char *token_names[] = {
    "material", "light", "lightmodel.ambient", "", "lightprod", "texgen", "fog.color", "fog.params",
    "clip", "point.size", "point.attenuation", "matrix.modelview", "matrix.projection", "matrix.mvp",
    "matrix.texture", "matrix.program", ".inverse", ".transpose", ".invtrans", ".ambient", ".diffuse",
    ".specular", ".emission", "lshininess", ".half", ".position", ".attenuation", ".spot.direction",
    ".spot.cutoff", ".eye.s", ".eye.t", ".eye.r", ".eye.q", ".object.s", ".object.t", ".object.r",
    ".object.q", "texenv", "numsamples", "depth.range", "", "", "env", "local", ".internal.",
    "current", "currentAttribMaybeVPClamped", "normalScale", "texrectScale", "fogParamsOptimized",
    "pointSizeClamped", "lightSpotDirNormalized", "lightPosition", "light.position.normalized",
    "lightHalfVector", "PTscale", "PTbias", "FbSize", "FbWposYTransform",
};
// Catches a token added without its name, since the lengths then differ. It does not catch two
// names in the wrong order: entries are found by position alone.
static_assert(sizeof(token_names) / sizeof(token_names[0]) == STATEVAR_FB_WPOS_Y_TRANSFORM - 100 + 1);

// Tokens outside the table's range get a generic name, so the lookup stays within the array.
const char *token_name(int32_t t) {
    return t >= STATEVAR_MATERIAL && t <= STATEVAR_FB_WPOS_Y_TRANSFORM ? token_names[t - STATEVAR_MATERIAL]
                                                                        : "driverState";
}

void copy4(float *dst, const float *src) { std::memcpy(dst, src, 16); }
void set4(float *v, float x, float y, float z, float w) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}
// Normalizes in place; a zero-length vector stays as it is.
void normalize3(float *v) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Guards the division below against a zero length.
    if (len == 0.0f) return;
    const float inv = 1.0f / len;
    v[0] *= inv;
    v[1] *= inv;
    v[2] *= inv;
}
// Adds the unit vector towards position to eye_dir and normalizes the sum. For position (0, 0, 5)
// and eye_dir (0, 0, 1) the sum is (0, 0, 2) and the result (0, 0, 1). The w of 1 survives, as
// normalize3 touches three components.
void half_vector(const float *position, const float *eye_dir, float *value) {
    float v[3] = {position[0], position[1], position[2]};
    normalize3(v);
    set4(value, v[0] + eye_dir[0], v[1] + eye_dir[1], v[2] + eye_dir[2], 1.0f);
    normalize3(value);
}

bool valid_light(int32_t i) { return i >= 0 && i < static_cast<int32_t>(VORN_MAX_LIGHT_SLOTS); }
bool valid_face(int32_t f) { return f == 0 || f == 1; }

// Material attribute of property AMBIENT..SHININESS and face f.
const float *material(const gl_context_record *ctx, int32_t property, int32_t face) {
    // Front and back values are interleaved, front at the even index. With diffuse one token after
    // ambient, back diffuse is 2 * 1 + 1 = 3. Nothing is checked here, so callers must pass a
    // valid property and a face of 0 or 1.
    return ctx->light.material.attrib[2 * (property - STATEVAR_AMBIENT) + face];
}
const float *light_color(const gl_light *l, int32_t property) {
    // Whatever is not ambient or diffuse yields specular, so callers check the property first.
    return property == STATEVAR_AMBIENT ? l->ambient : property == STATEVAR_DIFFUSE ? l->diffuse : l->specular;
}

// Returns the live matrix, not a copy. index matters for the texture and program matrices; an
// out-of-range one, or an unknown selector, gives null, which fetch_matrix reports.
gl_matrix *state_matrix(gl_context_record *ctx, int32_t selector, int32_t index) {
    switch (selector) {
    case STATEVAR_MODELVIEW_MATRIX: return ctx->matrix.modelview.top;
    case STATEVAR_PROJECTION_MATRIX: return ctx->matrix.projection.top;
    case STATEVAR_MVP_MATRIX: return &ctx->matrix.modelview_projection;
    case STATEVAR_TEXTURE_MATRIX:
        return index >= 0 && index < static_cast<int32_t>(VORN_TEXTURE_STACK_COUNT)
                   ? ctx->matrix.texture[index].top
                   : nullptr;
    case STATEVAR_PROGRAM_MATRIX:
        return index >= 0 && index < static_cast<int32_t>(VORN_PROGRAM_STACK_COUNT)
                   ? ctx->matrix.program[index].top
                   : nullptr;
    default: return nullptr;
    }
}

// Writes rows s[2] through s[3], four floats each, so value needs room for up to 16 floats. Bad
// names or rows are reported and leave value untouched.
void fetch_matrix(gl_context_record *ctx, const int32_t *s, float *value) {
    gl_matrix *mat = state_matrix(ctx, s[0], s[1]);
    if (mat == nullptr || s[2] < 0 || s[3] > 3) {
        _vorn_report_implementation_error(ctx, "Bad matrix name in _vorn_fetch_state()");
        return;
    }
    const int32_t modifier = s[4];
    const float *m = mat->m;
    if (modifier == STATEVAR_MATRIX_INVERSE || modifier == STATEVAR_MATRIX_INVTRANS) {
        // The inverse is derived data, so the matrix is brought up to date before inv is read. If
        // inv is null, m stays on the plain matrix.
        _vorn_matrix_update(mat);
        if (mat->inv != nullptr) m = mat->inv;
    }
    // The 16 floats are stored column by column. Row 1 of the matrix is therefore elements 1, 5,
    // 9, 13, while row 1 of its transpose is column 1, elements 4 to 7. For the inverse transpose,
    // the same column read is applied to the inverse.
    const bool by_columns = modifier == STATEVAR_MATRIX_TRANSPOSE || modifier == STATEVAR_MATRIX_INVTRANS;
    for (int32_t r = s[2]; r <= s[3]; ++r, value += 4) {
        if (by_columns)
            set4(value, m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]);
        else
            set4(value, m[r], m[r + 4], m[r + 8], m[r + 12]);
    }
}

// Delivers the unclamped size together with the bounds to clamp it to: x is the size, y the lower
// bound, z the upper bound and w the fade threshold. The bounds combine the application's limits
// with the implementation's, taking the stricter of the two: a user minimum of 0 with an
// implementation minimum of 1 gives 1.
void fetch_point_size_clamped(const gl_context_record *ctx, float *value) {
    const gl_limits &lim = ctx->limits;
    const gl_point_state &p = ctx->point;
    float lo = lim.min_point_size, hi = lim.max_point_size;
    // Sprites are tested first, so they take this pair of limits even when smoothing or
    // multisampling is on.
    if (p.point_sprite) {
        lo = lim.min_point_size_aa;
        hi = lim.max_point_size;
    } else if (p.point_smooth || ctx->multisample.multisample_active) {
        lo = lim.min_point_size_aa;
        hi = lim.max_point_size_aa;
    }
    set4(value, p.point_size, std::fmax(p.point_size_min, lo), std::fmin(p.point_size_max, hi),
         p.point_fade_threshold);
}

// Handles keys whose first token is STATEVAR_INTERNAL: s[1] selects the value and s[2] is its
// index, if it has one. Unlike the outer fetch, a bad index or unknown token returns without a
// report and leaves value as it was.
void fetch_internal(gl_context_record *ctx, const int32_t *s, float *value) {
    const int32_t arg = s[2];
    switch (s[1]) {
    case STATEVAR_CURRENT_ATTRIB:
    case STATEVAR_CURRENT_ATTRIB_MAYBE_VP_CLAMPED:
        if (arg < 0 || arg >= static_cast<int32_t>(VORN_ATTRIB_COUNT)) return;
        copy4(value, ctx->current_attribs[arg]);
        // Clamping applies to the two colour attributes alone: -0.5 becomes 0 and 1.5 becomes 1.
        // Other attributes pass through with their full range.
        if (s[1] == STATEVAR_CURRENT_ATTRIB_MAYBE_VP_CLAMPED && ctx->light.clamp_vertex_effective &&
            (arg == VERT_ATTRIB_COLOR0 || arg == VERT_ATTRIB_COLOR1)) {
            for (int c = 0; c < 4; ++c) value[c] = value[c] > 0.0f ? (value[c] < 1.0f ? value[c] : 1.0f) : 0.0f;
        }
        return;
    case STATEVAR_NORMAL_SCALE: {
        const float sc = ctx->lighting.modelview_inverse_scale;
        set4(value, sc, sc, sc, 1.0f);
        return;
    }
    case STATEVAR_TEXRECT_SCALE: {
        // Without a current texture (or its level-0 image) the value is left as it was.
        if (arg < 0 || arg >= static_cast<int32_t>(VORN_MAX_TEXTURE_UNITS)) return;
        const gl_tex_object *t = ctx->texture.units[arg].current;
        const gl_tex_image *image = t != nullptr ? t->images[0][0] : nullptr;
        // The size test also keeps the divisions below from dividing by zero. A 256 by 128 image
        // gives 0.00390625 and 0.0078125.
        if (image == nullptr || image->width == 0 || image->height == 0) return;
        set4(value, static_cast<float>(1.0 / image->width), static_cast<float>(1.0 / image->height), 0.0f, 1.0f);
        return;
    }
    case STATEVAR_FOG_PARAMS_OPTIMIZED: {
        const gl_fog_state &fog = ctx->fog;
        // Precomputes fog so that a program needs few instructions. For start 10 and end 20, x is
        // -0.1 and y is 2, so coordinate 15 gives 15 * -0.1 + 2 = 0.5. Equal start and end would
        // divide by zero, so x falls back to 1.
        const float f = fog.end == fog.start ? 1.0f : -1.0f / (fog.end - fog.start);
        // z is density / ln 2 and w is density / sqrt(ln 2), which let the exponential modes use a
        // base-2 power: squaring w * coord gives (density * coord)^2 / ln 2.
        set4(value, f, -(f * fog.end), static_cast<float>(fog.density * 1.4426950408889634),
             static_cast<float>(fog.density * 1.2011224087864498));
        return;
    }
    case STATEVAR_POINT_SIZE_CLAMPED: fetch_point_size_clamped(ctx, value); return;
    case STATEVAR_LIGHT_SPOT_DIR_NORMALIZED:
        if (!valid_light(arg)) return;
        copy4(value, ctx->light.lights[arg].norm_spot_direction);
        // The cutoff cosine rides in w, so a spotlight test can get direction and limit from one
        // parameter.
        value[3] = ctx->light.lights[arg].cos_cutoff;
        return;
    case STATEVAR_LIGHT_POSITION:
        if (valid_light(arg)) copy4(value, ctx->light.lights[arg].position);
        return;
    case STATEVAR_LIGHT_POSITION_NORMALIZED:
        if (!valid_light(arg)) return;
        copy4(value, ctx->light.lights[arg].position);
        // Scales x, y and z; w keeps the value from the light's position.
        normalize3(value);
        return;
    case STATEVAR_LIGHT_HALF_VECTOR:
        // Uses the context's eye direction, whereas the STATEVAR_HALF_VECTOR case of
        // _vorn_fetch_state uses a fixed (0, 0, 1) with the eye-space position.
        if (valid_light(arg)) half_vector(ctx->light.lights[arg].position, ctx->lighting.eye_z_dir, value);
        return;
    case STATEVAR_PT_SCALE:
        set4(value, ctx->pixel.red_scale, ctx->pixel.green_scale, ctx->pixel.blue_scale, ctx->pixel.alpha_scale);
        return;
    case STATEVAR_PT_BIAS:
        set4(value, ctx->pixel.red_bias, ctx->pixel.green_bias, ctx->pixel.blue_bias, ctx->pixel.alpha_bias);
        return;
    case STATEVAR_FB_SIZE:
        // Gives the largest pixel coordinates, not the size: 1024 by 768 yields 1023 and 767.
        // Without a draw buffer value is left alone.
        if (ctx->draw_buffer != nullptr)
            set4(value, static_cast<float>(ctx->draw_buffer->width - 1),
                 static_cast<float>(ctx->draw_buffer->height - 1), 0.0f, 0.0f);
        return;
    case STATEVAR_FB_WPOS_Y_TRANSFORM: {
        if (ctx->draw_buffer == nullptr) return;
        const float h = static_cast<float>(ctx->draw_buffer->height);
        // Holds two scale and offset pairs for y, in xy and zw, with opposite orientations. Name 0
        // is the window-system framebuffer, for which the flipping pair comes first: at height
        // 600, y = 10 becomes -10 + 600 = 590. Other framebuffers get the pairs swapped.
        if (ctx->draw_buffer->name != 0)
            set4(value, 1.0f, 0.0f, -1.0f, h);
        else
            set4(value, -1.0f, h, 1.0f, 0.0f);
        return;
    }
    default: return;
    }
}

// Reads an env parameter, which belongs to the context, or a local one, which belongs to the
// stage's current program. s[0] picks the stage, s[1] the set and s[2] the index; an index out of
// range leaves value unchanged without a report.
void fetch_program_param(gl_context_record *ctx, const int32_t *s, float *value) {
    const bool vertex = s[0] == STATEVAR_VERTEX_PROGRAM;
    const int32_t n = s[2];
    if (s[1] == STATEVAR_ENV) {
        if (n < 0 || n >= static_cast<int32_t>(VORN_MAX_PROGRAM_ENV_PARAMS)) return;
        copy4(value, vertex ? ctx->program.vertex.env_params[n] : ctx->program.fragment.env_params[n]);
    } else if (s[1] == STATEVAR_LOCAL) {
        gl_stage_program *prog = vertex ? ctx->program.vertex.current : ctx->program.fragment.current;
        if (prog == nullptr || n < 0 || n >= static_cast<int32_t>(VORN_MAX_PROGRAM_LOCAL_PARAMS)) return;
        // The local array is created on first use, even by a read, and then belongs to the
        // program. It is zero-filled, so parameters that were not set read as 0. If the allocation
        // fails, value is left alone.
        if (prog->local_params == nullptr) {
            prog->local_params = static_cast<float(*)[4]>(calloc(VORN_MAX_PROGRAM_LOCAL_PARAMS, 16));
            if (prog->local_params == nullptr) return;
        }
        copy4(value, prog->local_params[n]);
    } else {
        _vorn_report_implementation_error(ctx, "Bad state switch in _vorn_fetch_state()");
    }
}

}  // namespace

// value needs four floats, or four per row for a matrix key. A case that finds a bad index either
// reports its own message and returns, or breaks out to the general report at the end; in both
// cases value is not written.
void _vorn_fetch_state(gl_context_record *ctx, const int32_t state[5], float *value) {
    const int32_t *s = state;
    gl_light_state &ls = ctx->light;
    switch (s[0]) {
    case STATEVAR_MATERIAL:
        if (!valid_face(s[1]) || s[2] < STATEVAR_AMBIENT || s[2] > STATEVAR_SHININESS) {
            _vorn_report_implementation_error(ctx, "Invalid material state in fetch_state");
            return;
        }
        // Shininess is a single number, so it is spread into a vector with 0, 0, 1 instead of
        // being copied as four floats.
        if (s[2] == STATEVAR_SHININESS)
            set4(value, material(ctx, s[2], s[1])[0], 0.0f, 0.0f, 1.0f);
        else
            copy4(value, material(ctx, s[2], s[1]));
        return;
    case STATEVAR_LIGHT: {
        if (!valid_light(s[1])) break;
        const gl_light &l = ls.lights[s[1]];
        switch (s[2]) {
        case STATEVAR_AMBIENT:
        case STATEVAR_DIFFUSE:
        case STATEVAR_SPECULAR: copy4(value, light_color(&l, s[2])); return;
        case STATEVAR_POSITION: copy4(value, l.eye_position); return;
        case STATEVAR_ATTENUATION:
            // The spot exponent shares this vector, in w, with the three attenuation terms.
            set4(value, l.constant_attenuation, l.linear_attenuation, l.quadratic_attenuation, l.spot_exponent);
            return;
        case STATEVAR_SPOT_DIRECTION:
            set4(value, l.spot_direction[0], l.spot_direction[1], l.spot_direction[2], l.cos_cutoff);
            return;
        // Writes one float; the other three components of value keep their old contents.
        case STATEVAR_SPOT_CUTOFF: value[0] = l.spot_cutoff; return;
        case STATEVAR_HALF_VECTOR: {
            static const float eye_z[3] = {0.0f, 0.0f, 1.0f};
            half_vector(l.eye_position, eye_z, value);
            return;
        }
        default: break;
        }
        _vorn_report_implementation_error(ctx, "Invalid light state in fetch_state");
        return;
    }
    case STATEVAR_LIGHTMODEL_AMBIENT: copy4(value, ls.model.ambient); return;
    case STATEVAR_LIGHTMODEL_SCENECOLOR: {
        const int32_t f = s[1] == 0 ? 0 : 1;
        const float *amb = material(ctx, STATEVAR_AMBIENT, f);
        const float *emi = material(ctx, STATEVAR_EMISSION, f);
        // Light that does not depend on a source: with material ambient 0.2, model ambient 0.5 and
        // emission 0.1, the component is 0.2 * 0.5 + 0.1 = 0.2. Alpha is taken from the diffuse
        // material.
        for (int c = 0; c < 3; ++c) value[c] = amb[c] * ls.model.ambient[c] + emi[c];
        value[3] = material(ctx, STATEVAR_DIFFUSE, f)[3];
        return;
    }
    case STATEVAR_LIGHTPROD: {
        // The property must stop at specular: emission and shininess have no light counterpart,
        // and light_color would answer them with the specular colour.
        if (!valid_light(s[1]) || !valid_face(s[2]) || s[3] < STATEVAR_AMBIENT || s[3] > STATEVAR_SPECULAR) {
            _vorn_report_implementation_error(ctx, "Invalid lightprod state in fetch_state");
            return;
        }
        const float *mat = material(ctx, s[3], s[2]);
        const float *col = light_color(&ls.lights[s[1]], s[3]);
        for (int c = 0; c < 3; ++c) value[c] = mat[c] * col[c];
        // Alpha is the material's own and is not multiplied by the light's.
        value[3] = mat[3];
        return;
    }
    case STATEVAR_TEXGEN: {
        const int32_t plane = s[2];
        if (s[1] < 0 || s[1] >= static_cast<int32_t>(VORN_MAX_TEXTURE_ENV_UNITS) || plane < STATEVAR_TEXGEN_EYE_S ||
            plane > STATEVAR_TEXGEN_OBJECT_Q) {
            _vorn_report_implementation_error(ctx, "Invalid texgen state in fetch_state");
            return;
        }
        const gl_texture_unit_env &u = ctx->texture_env[s[1]];
        // The eye planes come before the object planes in token order, so subtracting the first
        // token of the matching group gives the coordinate index 0 to 3 for s, t, r and q.
        if (plane <= STATEVAR_TEXGEN_EYE_Q)
            copy4(value, u.gen[plane - STATEVAR_TEXGEN_EYE_S].eye_plane);
        else
            copy4(value, u.gen[plane - STATEVAR_TEXGEN_OBJECT_S].object_plane);
        return;
    }
    case STATEVAR_FOG_COLOR:
        // Which copy of the colour is used depends on the fragment clamp setting and on the draw
        // framebuffer. That is why make_state_flags adds DIRTY_FRAG_CLAMP and DIRTY_BUFFERS to the
        // fog and texture environment colours.
        copy4(value, _vorn_resolve_clamp(ctx->color.clamp_fragment, ff_draw_framebuffer_clamp_flags(ctx))
                         ? ctx->fog.color
                         : ctx->fog.color_unclamped);
        return;
    case STATEVAR_TEXENV_COLOR: {
        if (s[1] < 0 || s[1] >= static_cast<int32_t>(VORN_MAX_TEXTURE_ENV_UNITS)) break;
        const gl_texture_unit_env &u = ctx->texture_env[s[1]];
        copy4(value, _vorn_resolve_clamp(ctx->color.clamp_fragment, ff_draw_framebuffer_clamp_flags(ctx))
                         ? u.env_color
                         : u.env_color_unclamped);
        return;
    }
    case STATEVAR_FOG_PARAMS:
        set4(value, ctx->fog.density, ctx->fog.start, ctx->fog.end, 1.0f / (ctx->fog.end - ctx->fog.start));
        return;
    case STATEVAR_CLIPPLANE:
        if (s[1] < 0 || s[1] >= static_cast<int32_t>(VORN_MAX_CLIP_PLANE_SLOTS)) break;
        copy4(value, ctx->transform.eye_planes[s[1]]);
        return;
    case STATEVAR_POINT_SIZE:
        set4(value, ctx->point.point_size, ctx->point.point_size_min, ctx->point.point_size_max,
             ctx->point.point_fade_threshold);
        return;
    case STATEVAR_POINT_ATTENUATION:
        set4(value, ctx->point.point_attenuation[0], ctx->point.point_attenuation[1],
             ctx->point.point_attenuation[2], 1.0f);
        return;
    case STATEVAR_MODELVIEW_MATRIX:
    case STATEVAR_PROJECTION_MATRIX:
    case STATEVAR_MVP_MATRIX:
    case STATEVAR_TEXTURE_MATRIX:
    case STATEVAR_PROGRAM_MATRIX: fetch_matrix(ctx, s, value); return;
    case STATEVAR_NUM_SAMPLES: {
        const int32_t samples = ctx->draw_buffer != nullptr ? ctx->draw_buffer->visual.samples : 0;
        // Copies the integer's bits into the first float without converting, so a reader has to
        // take it as an integer. The other three components are not written.
        std::memcpy(value, &samples, 4);
        return;
    }
    case STATEVAR_DEPTH_RANGE: {
        const double n = ctx->viewports[0].near_val, f = ctx->viewports[0].far_val;
        // The depth difference is formed in double precision and narrowed afterwards. The values
        // are those of viewport 0.
        set4(value, static_cast<float>(n), static_cast<float>(f), static_cast<float>(f - n), 1.0f);
        return;
    }
    case STATEVAR_VERTEX_PROGRAM:
    case STATEVAR_FRAGMENT_PROGRAM: fetch_program_param(ctx, s, value); return;
    // As a first token this fills x alone with the scale; the internal form of the same token in
    // fetch_internal repeats it in x, y and z.
    case STATEVAR_NORMAL_SCALE: set4(value, ctx->lighting.modelview_inverse_scale, 0.0f, 0.0f, 1.0f); return;
    case STATEVAR_INTERNAL: fetch_internal(ctx, s, value); return;
    default: break;
    }
    _vorn_report_implementation_error(ctx, "Invalid state in _vorn_fetch_state");
}

// Returns the dirty bits after which a value fetched with this key has to be fetched again. The
// set must cover the context state the matching fetch case reads; a bit left out would let
// parameters go stale.
uint32_t make_state_flags(const int32_t state[5]) {
    switch (state[0]) {
    case STATEVAR_MATERIAL:
    case STATEVAR_LIGHTMODEL_SCENECOLOR:
    case STATEVAR_LIGHTPROD: return DIRTY_CURRENT_ATTRIB | DIRTY_LIGHT;
    case STATEVAR_LIGHT:
    case STATEVAR_LIGHTMODEL_AMBIENT: return DIRTY_LIGHT;
    case STATEVAR_TEXGEN: return DIRTY_TEXTURE;
    case STATEVAR_FOG_COLOR: return DIRTY_FRAG_CLAMP | DIRTY_BUFFERS | DIRTY_FOG;
    case STATEVAR_FOG_PARAMS: return DIRTY_FOG;
    case STATEVAR_CLIPPLANE: return DIRTY_TRANSFORM;
    case STATEVAR_POINT_SIZE:
    case STATEVAR_POINT_ATTENUATION: return DIRTY_POINT;
    case STATEVAR_MODELVIEW_MATRIX: return DIRTY_MODELVIEW;
    case STATEVAR_PROJECTION_MATRIX: return DIRTY_PROJECTION;
    // The product changes with either factor, so both bits are needed.
    case STATEVAR_MVP_MATRIX: return DIRTY_MODELVIEW | DIRTY_PROJECTION;
    case STATEVAR_TEXTURE_MATRIX: return DIRTY_TEXTURE_MATRIX;
    case STATEVAR_PROGRAM_MATRIX: return DIRTY_PROGRAM_MATRIX;
    case STATEVAR_TEXENV_COLOR: return DIRTY_FRAG_CLAMP | DIRTY_BUFFERS | DIRTY_TEXTURE;
    case STATEVAR_NUM_SAMPLES: return DIRTY_BUFFERS;
    case STATEVAR_DEPTH_RANGE: return DIRTY_VIEWPORT;
    case STATEVAR_VERTEX_PROGRAM:
    case STATEVAR_FRAGMENT_PROGRAM: return DIRTY_PROGRAM;
    case STATEVAR_NORMAL_SCALE: return DIRTY_MODELVIEW;
    case STATEVAR_INTERNAL:
        switch (state[1]) {
        case STATEVAR_CURRENT_ATTRIB: return DIRTY_CURRENT_ATTRIB;
        case STATEVAR_CURRENT_ATTRIB_MAYBE_VP_CLAMPED: return DIRTY_CURRENT_ATTRIB | DIRTY_BUFFERS | DIRTY_LIGHT;
        case STATEVAR_NORMAL_SCALE: return DIRTY_MODELVIEW;
        case STATEVAR_TEXRECT_SCALE: return DIRTY_TEXTURE;
        case STATEVAR_FOG_PARAMS_OPTIMIZED: return DIRTY_FOG;
        // The multisample bit is here because the clamp limits depend on whether multisampling is
        // active.
        case STATEVAR_POINT_SIZE_CLAMPED: return DIRTY_MULTISAMPLE | DIRTY_POINT;
        case STATEVAR_LIGHT_SPOT_DIR_NORMALIZED:
        case STATEVAR_LIGHT_POSITION:
        case STATEVAR_LIGHT_POSITION_NORMALIZED:
        case STATEVAR_LIGHT_HALF_VECTOR: return DIRTY_LIGHT;
        case STATEVAR_PT_SCALE:
        case STATEVAR_PT_BIAS: return DIRTY_PIXEL;
        case STATEVAR_FB_SIZE:
        case STATEVAR_FB_WPOS_Y_TRANSFORM: return DIRTY_BUFFERS;
        default: return 0;
        }
    default:
        // There is no context to pass in this function, so the report gets null.
        _vorn_report_implementation_error(nullptr, "unexpected state[0] in make_state_flags()");
        return 0;
    }
}

// Builds the name in a local buffer and returns a heap copy that the caller must free. An unknown
// first token is reported but still yields the text put together so far.
char *_vorn_program_state_string(const int32_t state[5]) {
    char text[1000];
    size_t at = 0;
    auto put = [&](const char *fmt, auto... args) {
        if (at >= sizeof text) return;
        const int n = snprintf(text + at, sizeof text - at, fmt, args...);
        if (n > 0) at += static_cast<size_t>(n);
        // snprintf returns the length the text would have needed, which can exceed the space left.
        // Capping at 999 keeps the offset inside the buffer, so later pieces add nothing and the
        // text stays terminated.
        if (at > sizeof text - 1) at = sizeof text - 1;
    };
    const int32_t *s = state;
    put("state.%s", token_name(s[0]));
    switch (s[0]) {
    case STATEVAR_MATERIAL: put("%s%s", s[1] == 0 ? "front." : "back.", token_name(s[2])); break;
    case STATEVAR_LIGHT:
    case STATEVAR_TEXGEN: put("[%d]%s", s[1], token_name(s[2])); break;
    case STATEVAR_LIGHTMODEL_AMBIENT: break;
    case STATEVAR_LIGHTMODEL_SCENECOLOR:
        put("%s", s[1] == 0 ? "lightmodel.front.scenecolor" : "lightmodel.back.scenecolor");
        break;
    case STATEVAR_LIGHTPROD:
        put("[%d]%s%s", s[1], s[2] == 0 ? "front." : "back.", token_name(s[3]));
        break;
    case STATEVAR_TEXENV_COLOR: put("[%d]color", s[1]); break;
    case STATEVAR_CLIPPLANE: put("[%d].plane", s[1]); break;
    case STATEVAR_MODELVIEW_MATRIX:
    case STATEVAR_PROJECTION_MATRIX:
    case STATEVAR_MVP_MATRIX:
    case STATEVAR_TEXTURE_MATRIX:
    case STATEVAR_PROGRAM_MATRIX:
        // Texture and program matrices show their index even when it is 0; the others show it when
        // it is not 0. Rows 0 to 3 of the transposed product read
        // state.matrix.mvp.transpose.row[0..3], and a lone row 2 without a modifier ends in
        // .row[2].
        if (s[1] != 0 || s[0] == STATEVAR_TEXTURE_MATRIX || s[0] == STATEVAR_PROGRAM_MATRIX) put("[%d]", s[1]);
        if (s[4] != 0) put("%s", token_name(s[4]));
        if (s[2] == s[3])
            put(".row[%d]", s[2]);
        else
            put(".row[%d..%d]", s[2], s[3]);
        break;
    case STATEVAR_VERTEX_PROGRAM:
    case STATEVAR_FRAGMENT_PROGRAM: put("%s[%d]", token_name(s[1]), s[2]); break;
    case STATEVAR_INTERNAL:
        put("%s", token_name(s[1]));
        // Of the internal values, current attributes alone show their index; the others print the
        // bare token name.
        if (s[1] == STATEVAR_CURRENT_ATTRIB) put("[%d]", s[2]);
        break;
    case STATEVAR_FOG_COLOR:
    case STATEVAR_FOG_PARAMS:
    case STATEVAR_POINT_SIZE:
    case STATEVAR_POINT_ATTENUATION:
    case STATEVAR_NUM_SAMPLES:
    case STATEVAR_DEPTH_RANGE:
    case STATEVAR_NORMAL_SCALE: break;
    default: _vorn_report_implementation_error(nullptr, "Invalid state in _vorn_program_state_string"); break;
    }
    return strdup(text);
}

// Accepts a null list. Entries and values are matched by index, and entries that are not
// PROGRAM_STATE, such as constants, keep their values.
void _vorn_refresh_state_parameters(gl_context_record *ctx, gl_param_list *list) {
    if (list == nullptr) return;
    for (uint32_t i = 0; i < list->count; ++i)
        if (list->entries[i].file == PROGRAM_STATE) _vorn_fetch_state(ctx, list->entries[i].state_tokens, list->values[i]);
}
