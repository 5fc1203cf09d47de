// The texture state: unit bindings and proxies at set-up and teardown, glActiveTexture,
// glClientActiveTexture, and the choice of each unit's sampled object before drawing.
#include "vorn/main/texture_state.h"

#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/matrix_stack.h"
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

// The fixed-function choice for a unit: the enabled target of the lowest index whose object
// is complete, else the placeholder of that index. Null when no target is enabled.
gl_tex_object *fixed_function_choice(gl_context_record *ctx, gl_tex_unit &u) {
    uint32_t enabled = u.enabled;
    while (enabled != 0) {
        const int index = __builtin_ctz(enabled);
        enabled &= enabled - 1;
        gl_tex_object *obj = u.bindings[index];
        if (obj == nullptr) continue;
        if (!obj->base_complete || !obj->mipmap_complete) _vorn_test_texobj_completeness(ctx, obj);
        const GLenum min = obj->sampler.min_filter;
        const bool needs_mipmaps = min != GL_NEAREST && min != GL_LINEAR;
        if (obj->base_complete && (!needs_mipmaps || obj->mipmap_complete)) return obj;
        return _vorn_get_placeholder_texture(ctx, index);
    }
    return nullptr;
}

}  // namespace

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
    for (gl_tex_unit &u : t.units) bind_defaults(ctx, u);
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
    t.highest_enabled_unit = -1;
    t.enabled_coord_units = 0;
    // Only used units are visited: those that ever held a binding, and the fixed-function
    // units whose enables can select a default object.
    uint32_t limit = static_cast<uint32_t>(t.units_in_use);
    const uint32_t ff_units = static_cast<uint32_t>(ctx->limits.max_texture_units);
    if (limit < ff_units) limit = ff_units;
    if (limit > _vorn_texture_unit_limit(ctx)) limit = _vorn_texture_unit_limit(ctx);
    for (uint32_t unit = 0; unit < limit; ++unit) {
        gl_tex_unit &u = t.units[unit];
        if (u.enabled == 0 && u.current == nullptr) continue;
        gl_tex_object *choice = fixed_function_choice(ctx, u);
        if (u.current != choice) _vorn_texture_object_set_ref(&u.current, choice);
        if (choice != nullptr) {
            t.highest_enabled_unit = static_cast<int32_t>(unit);
            if (unit < 32) t.enabled_coord_units |= 1u << unit;
        }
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
