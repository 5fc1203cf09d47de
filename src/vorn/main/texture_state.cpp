// The texture state: unit bindings and proxies at set-up and teardown, glActiveTexture,
// glClientActiveTexture, and the choice of each unit's sampled object before drawing.
#include "vorn/main/texture_state.h"

#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/formats.h"
#include "vorn/main/matrix_stack.h"
#include "glsl/glsl_program_object.h"
#include "vorn/main/program_pipeline.h"
#include "glsl/glsl_shader_object.h"
#include "vorn/main/shader_api.h"
#include "vorn/main/stage_program.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

constexpr GLenum proxy_targets[NUM_TEXTURE_TARGETS] = {
    GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_2D_MULTISAMPLE_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY,
    GL_TEXTURE_BUFFER, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_1D_ARRAY, GL_TEXTURE_EXTERNAL_OES,
    GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D, GL_TEXTURE_RECTANGLE, GL_TEXTURE_2D, GL_TEXTURE_1D,
};

void bind_defaults(gl_context_record *ctx, gl_tex_unit &u) {
    for (uint32_t i = 0; i < NUM_TEXTURE_TARGETS; ++i)
        if (u.bindings[i] != ctx->shared->default_tex[i])
            _vorn_texture_object_set_ref(&u.bindings[i], ctx->shared->default_tex[i]);
    u.bound_mask = 0;
}

// Whether the object can be sampled with the sampler's filters: integer textures only with
// nearest filtering, stencil sampling of a depth-stencil image only with nearest filtering,
// and mipmap filters only over a complete mipmap chain.
bool complete_for_sampler(const gl_tex_object *obj, const gl_sampler *s) {
    const GLenum min = s->min_filter, mag = s->mag_filter;
    if (obj->integer_format && (mag != GL_NEAREST || (min != GL_NEAREST && min != GL_NEAREST_MIPMAP_NEAREST)))
        return false;
    if (obj->stencil_sampling && (min != GL_NEAREST || mag != GL_NEAREST)) {
        const int32_t level = obj->base_level;
        const gl_tex_image *image =
            level >= 0 && level < static_cast<int32_t>(VORN_MAX_TEXTURE_LEVELS) ? obj->images[0][level] : nullptr;
        if (image != nullptr && image->base_format == GL_DEPTH_STENCIL) return false;
    }
    return min == GL_NEAREST || min == GL_LINEAR ? obj->base_complete != 0 : obj->mipmap_complete != 0;
}

// The object complete for the unit's sampler (the unit's sampler object, else the object's
// own state), testing completeness again when the flags say it is not.
bool usable(gl_context_record *ctx, uint32_t unit, gl_tex_object *obj) {
    if (obj == nullptr) return false;
    const gl_sampler *bound = unit < VORN_MAX_SAMPLER_UNITS ? ctx->sampler_bindings.unit[unit] : nullptr;
    const gl_sampler *s = bound != nullptr ? bound : &obj->sampler;
    if (complete_for_sampler(obj, s)) return true;
    _vorn_test_texobj_completeness(ctx, obj);
    return complete_for_sampler(obj, s);
}

// The object a program's sampler reads: the binding of the target the program uses on the
// unit when it is complete, else the placeholder of that target.
gl_tex_object *program_choice(gl_context_record *ctx, uint32_t unit, uint32_t targets) {
    const int32_t index = targets != 0 ? __builtin_ctz(targets) : int32_t{TEXTURE_2D_INDEX};
    if (index >= static_cast<int32_t>(NUM_TEXTURE_TARGETS)) return _vorn_get_placeholder_texture(ctx, TEXTURE_2D_INDEX);
    gl_tex_object *obj = ctx->texture.units[unit].bindings[index];
    return usable(ctx, unit, obj) ? obj : _vorn_get_placeholder_texture(ctx, index);
}

// The fixed-function choice for a unit: the first enabled target, from the lowest index up,
// whose object is complete. Null (the unit is off) when none is.
gl_tex_object *fixed_function_choice(gl_context_record *ctx, uint32_t unit) {
    gl_tex_unit &u = ctx->texture.units[unit];
    for (uint32_t enabled = u.enabled; enabled != 0; enabled &= enabled - 1) {
        gl_tex_object *obj = u.bindings[__builtin_ctz(enabled)];
        if (usable(ctx, unit, obj)) return obj;
    }
    return nullptr;
}

// A program whose samplers choose unit objects, with the target of each sampler where the
// program's per-unit target masks cannot hold it (units from 32 up).
struct sampling_program {
    const gl_stage_program *prog = nullptr;
    const uint32_t *sampler_targets = nullptr;  // by sampler: target index (shading-language stages)

    uint32_t targets(uint32_t sampler, uint32_t unit) const {
        if (unit < VORN_MAX_SAMPLERS) return prog->textures_used[unit];
        return sampler_targets != nullptr ? 1u << (sampler_targets[sampler] & 31u) : 0;
    }
};

// Each stage's linked stage of its current shading-language program, else for the fragment
// stage an enabled assembly program.
void current_stage_programs(const gl_context_record *ctx, sampling_program out[VORN_SHADER_STAGES]) {
    const gl_program_pipeline *pipe = ctx->pipeline.current;
    for (uint32_t stage = 0; stage < VORN_SHADER_STAGES; ++stage) {
        const gl_glsl_program *glsl = pipe != nullptr ? pipe->current_program[stage] : nullptr;
        out[stage].prog = _vorn_linked_stage_program(glsl, stage);
        if (out[stage].prog != nullptr) out[stage].sampler_targets = glsl->linked_shaders[stage]->linked.sampler_targets;
    }
    const gl_fragment_program_state &fp = ctx->program.fragment;
    if (out[STAGE_FRAGMENT].prog == nullptr && fp.enabled && fp.current != nullptr && fp.current->instructions != nullptr)
        out[STAGE_FRAGMENT].prog = fp.current;
}

// Arguments a combine mode reads; 0 for a mode the environment cannot hold.
uint32_t argument_count(GLenum mode, GLenum env_mode, bool rgb) {
    switch (mode) {
    case GL_REPLACE: return 1;
    case GL_ADD:
    case GL_ADD_SIGNED: return env_mode == GL_COMBINE4_NV ? 4 : 2;
    case GL_MODULATE:
    case GL_SUBTRACT: return 2;
    case GL_DOT3_RGB:
    case GL_DOT3_RGBA:
    case GL_DOT3_RGB_EXT:
    case GL_DOT3_RGBA_EXT: return rgb ? 2 : 0;
    case GL_INTERPOLATE:
    case GL_MODULATE_ADD_ATI:
    case GL_MODULATE_SIGNED_ADD_ATI:
    case GL_MODULATE_SUBTRACT_ATI: return 3;
    default: return 0;
    }
}

// The combine state of a unit with a current object: the environment's own for the combine
// modes, else the one derived from the mode and the base format; then its argument counts.
void update_texture_state(gl_context_record *ctx, uint32_t index) {
    gl_tex_unit &u = ctx->texture.units[index];
    gl_texture_unit_env *env = _vorn_texture_unit_env(ctx, index);
    const gl_tex_object *tex = u.current;
    if (env == nullptr || tex == nullptr || tex->target == GL_TEXTURE_BUFFER) return;
    const GLenum mode = env->env_mode;
    if (mode == GL_COMBINE || mode == GL_COMBINE4_NV) {
        u.current_combine = &env->combine;
    } else {
        const int32_t level = tex->base_level;
        const gl_tex_image *image =
            level >= 0 && level < static_cast<int32_t>(VORN_MAX_TEXTURE_LEVELS) ? tex->images[0][level] : nullptr;
        GLenum base = image != nullptr ? image->base_format : GL_RGBA;
        if ((base == GL_DEPTH_COMPONENT || base == GL_DEPTH_STENCIL) && tex->depth_mode != 0) base = tex->depth_mode;
        u.current_combine = _vorn_calculate_derived_texenv(&u.derived_combine, mode, base) ? &u.derived_combine : nullptr;
    }
    gl_tex_env_combine *c = u.current_combine;
    if (c == nullptr) return;
    // Both counts are set, so neither keeps the value of an earlier mode.
    c->num_args_rgb = argument_count(c->mode_rgb, mode, true);
    c->num_args_a = argument_count(c->mode_a, mode, false);
    if (c->num_args_rgb == 0) _vorn_report_implementation_error(ctx, "invalid RGB combine mode in update_texture_state");
    if (c->num_args_a == 0) _vorn_report_implementation_error(ctx, "invalid Alpha combine mode in update_texture_state");
}

}  // namespace

bool _vorn_calculate_derived_texenv(gl_tex_env_combine *c, GLenum mode, GLenum base) {
    c->mode_rgb = c->mode_a = GL_MODULATE;
    const GLenum sources[4] = {GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT, GL_CONSTANT};
    for (int i = 0; i < 4; ++i) {
        c->source_rgb[i] = c->source_a[i] = sources[i];
        c->operand_rgb[i] = i < 2 ? GL_SRC_COLOR : GL_SRC_ALPHA;
        c->operand_a[i] = GL_SRC_ALPHA;
    }
    c->scale_shift_rgb = c->scale_shift_a = 0;
    c->num_args_rgb = c->num_args_a = 2;
    const bool alpha_only = base == GL_ALPHA;
    const bool no_alpha = base == GL_LUMINANCE || base == GL_RED || base == GL_RG || base == GL_RGB ||
                          base == GL_YCBCR_VORN;
    if (alpha_only) {
        c->source_rgb[0] = GL_PREVIOUS;
    } else if (no_alpha) {
        c->source_a[0] = GL_PREVIOUS;
    } else if (base != GL_LUMINANCE_ALPHA && base != GL_INTENSITY && base != GL_RGBA) {
        _vorn_report_implementation_error(nullptr, "Invalid texBaseFormat 0x%x in calculate_derived_texenv", base);
        return false;
    }
    switch (mode == GL_REPLACE_EXT ? GL_REPLACE : mode) {
    case GL_REPLACE: c->mode_rgb = c->mode_a = GL_REPLACE; break;
    case GL_MODULATE: c->mode_rgb = alpha_only ? GL_REPLACE : GL_MODULATE; break;
    case GL_DECAL:
        c->mode_rgb = no_alpha ? GL_REPLACE : GL_INTERPOLATE;
        c->mode_a = GL_REPLACE;
        c->source_a[0] = GL_PREVIOUS;
        if (base == GL_ALPHA || base == GL_LUMINANCE || base == GL_LUMINANCE_ALPHA || base == GL_INTENSITY)
            c->source_rgb[0] = GL_PREVIOUS;
        if (base == GL_RGBA) c->source_rgb[2] = GL_TEXTURE;
        break;
    case GL_BLEND:
        c->mode_rgb = alpha_only ? GL_REPLACE : GL_INTERPOLATE;
        c->mode_a = base == GL_INTENSITY ? GL_INTERPOLATE : GL_MODULATE;
        if (!alpha_only) {
            c->source_rgb[0] = GL_CONSTANT;
            c->source_rgb[2] = c->source_a[2] = GL_TEXTURE;
            c->operand_rgb[2] = GL_SRC_COLOR;
        }
        if (base == GL_INTENSITY) {
            c->source_a[0] = GL_CONSTANT;
            c->operand_a[2] = GL_SRC_ALPHA;
        }
        break;
    case GL_ADD:
        c->mode_rgb = alpha_only ? GL_REPLACE : GL_ADD;
        c->mode_a = base == GL_INTENSITY ? GL_ADD : GL_MODULATE;
        break;
    default:
        _vorn_report_implementation_error(nullptr, "Invalid texture env mode 0x%x in calculate_derived_texenv", mode);
        return false;
    }
    if (c->source_rgb[0] == GL_PREVIOUS) c->mode_rgb = GL_REPLACE;
    if (c->source_a[0] == GL_PREVIOUS) c->mode_a = GL_REPLACE;
    return true;
}

uint32_t _vorn_texture_unit_limit(const gl_context_record *ctx) {
    const int32_t a = ctx->limits.max_texture_coord_units, b = ctx->limits.max_combined_texture_image_units;
    const int32_t m = a > b ? a : b;
    return m > static_cast<int32_t>(VORN_MAX_TEXTURE_UNITS) ? VORN_MAX_TEXTURE_UNITS : static_cast<uint32_t>(m);
}

gl_tex_unit *_vorn_texture_unit_or_error(gl_context_record *ctx, GLuint unit, const char *caller) {
    if (unit >= _vorn_texture_unit_limit(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(unit=%s)", caller,
                           _vorn_lookup_enum_name(GL_TEXTURE0 + unit));
        return nullptr;
    }
    return &ctx->texture.units[unit];
}

bool _vorn_texture_state_init(gl_context_record *ctx) {
    gl_texture_state &t = ctx->texture;
    t.active_unit = 0;
    t.cube_map_seamless = ctx->api == API_OPENGLES2;
    t.highest_enabled_unit = -1;
    t.units_in_use = 0;
    for (uint32_t i = 0; i < NUM_TEXTURE_TARGETS; ++i) {
        if (ctx->driver.NewTextureObject == nullptr) break;
        t.proxy_tex[i] = ctx->driver.NewTextureObject(ctx, 0, proxy_targets[i]);
        if (t.proxy_tex[i] == nullptr) return false;
    }
    if (t.buffer != ctx->shared->null_buffer_obj) _vorn_buffer_object_set_ref(ctx, &t.buffer, ctx->shared->null_buffer_obj);
    for (gl_tex_unit &u : t.units) {
        bind_defaults(ctx, u);
        _vorn_calculate_derived_texenv(&u.derived_combine, GL_MODULATE, GL_RGBA);  // the default state
        u.current_combine = &u.derived_combine;
    }
    _vorn_init_image_units(ctx);
    return true;
}

void _vorn_texture_state_free(gl_context_record *ctx) {
    gl_texture_state &t = ctx->texture;
    for (gl_tex_unit &u : t.units) {
        for (gl_tex_object *&slot : u.bindings) _vorn_texture_object_set_ref(&slot, nullptr);
        _vorn_texture_object_set_ref(&u.current, nullptr);
    }
    for (gl_tex_object *&proxy : t.proxy_tex)
        if (proxy != nullptr) {
            ctx->driver.DeleteTexture(ctx, proxy);
            proxy = nullptr;
        }
    _vorn_buffer_object_set_ref(ctx, &t.buffer, nullptr);
    _vorn_free_image_units(ctx);
}

void _vorn_texture_state_rebind_defaults(gl_context_record *ctx) {
    for (gl_tex_unit &u : ctx->texture.units) {
        bind_defaults(ctx, u);
        _vorn_texture_object_set_ref(&u.current, nullptr);
    }
    ctx->new_state |= DIRTY_TEXTURE;
}

void _vorn_update_texture_unit_bindings(gl_context_record *ctx) {
    gl_texture_state &t = ctx->texture;
    sampling_program programs[VORN_SHADER_STAGES];
    current_stage_programs(ctx, programs);
    const int32_t old_highest = t.highest_enabled_unit;
    t.highest_enabled_unit = -1;
    t.enabled_coord_units = 0;
    ctx->new_state |= DIRTY_TEXTURE;
    uint32_t chosen[(VORN_MAX_TEXTURE_UNITS + 31) / 32] = {};
    const auto choose = [&](uint32_t unit, gl_tex_object *obj) {
        gl_tex_unit &u = t.units[unit];
        if (u.current != obj) _vorn_texture_object_set_ref(&u.current, obj);
        chosen[unit / 32] |= 1u << (unit % 32);
        if (static_cast<int32_t>(unit) > t.highest_enabled_unit) t.highest_enabled_unit = static_cast<int32_t>(unit);
    };
    const uint32_t unit_limit = _vorn_texture_unit_limit(ctx);

    // Samplers of the current programs read their units whether or not any target is enabled.
    for (const sampling_program &p : programs) {
        if (p.prog == nullptr) continue;
        for (uint32_t mask = p.prog->samplers_used; mask != 0; mask &= mask - 1) {
            const uint32_t sampler = static_cast<uint32_t>(__builtin_ctz(mask));
            const uint32_t unit = p.prog->sampler_units[sampler];
            if (unit >= unit_limit) continue;
            choose(unit, program_choice(ctx, unit, p.targets(sampler, unit)));
        }
    }
    const gl_stage_program *fragment = programs[STAGE_FRAGMENT].prog;
    if (fragment != nullptr) t.enabled_coord_units |= static_cast<uint32_t>(fragment->inputs_read >> 4) & 0xFFu;

    // Without a fragment program the enables choose; a unit without a complete enabled
    // target stays off.
    if (fragment == nullptr) {
        uint32_t ff_units = static_cast<uint32_t>(ctx->limits.max_texture_units);
        if (ff_units > unit_limit) ff_units = unit_limit;
        for (uint32_t unit = 0; unit < ff_units; ++unit) {
            if (t.units[unit].enabled == 0 || (chosen[unit / 32] & (1u << (unit % 32)))) continue;
            gl_tex_object *obj = fixed_function_choice(ctx, unit);
            if (obj == nullptr) continue;
            choose(unit, obj);
            if (unit < 32) t.enabled_coord_units |= 1u << unit;
            update_texture_state(ctx, unit);
        }
    }

    // Units no longer chosen let go of their objects.
    const int32_t last = old_highest > t.highest_enabled_unit ? old_highest : t.highest_enabled_unit;
    for (int32_t unit = 0; unit <= last && unit < static_cast<int32_t>(VORN_MAX_TEXTURE_UNITS); ++unit) {
        gl_tex_unit &u = t.units[unit];
        if (u.current != nullptr && !(chosen[unit / 32] & (1u << (unit % 32))))
            _vorn_texture_object_set_ref(&u.current, nullptr);
    }
}

void GLAPIENTRY _vorn_ActiveTexture(GLenum texture) {
    gl_context_record *ctx = vorn_current();
    const uint32_t unit = texture - GL_TEXTURE0;
    if (unit == ctx->texture.active_unit) return;
    if (unit >= _vorn_texture_unit_limit(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glActiveTexture(texture=%s)", _vorn_lookup_enum_name(texture));
        return;
    }
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_TEXTURE;
    ctx->texture.active_unit = unit;
    if (ctx->transform.matrix_mode == GL_TEXTURE) _vorn_matrix_mode_texture_unit_changed(ctx, unit);
}

void GLAPIENTRY _vorn_ClientActiveTexture(GLenum texture) {
    gl_context_record *ctx = vorn_current();
    if (texture == GL_TEXTURE0 + ctx->array.client_active_texture) return;
    const uint32_t unit = texture - GL_TEXTURE0;
    if (unit >= static_cast<uint32_t>(ctx->limits.max_texture_coord_units)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glClientActiveTexture(texture)");
        return;
    }
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_ARRAY;
    ctx->array.client_active_texture = unit;
}
