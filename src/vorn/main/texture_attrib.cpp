// GL_TEXTURE_BIT: the active unit, and per used unit its enables, environment, bindings and
// the parameters of the bound objects. Objects are kept by name, so a saved block holds no
// reference; a pop rebinds a name only while it still names an object of that target.
#include "vorn/main/texture_attrib.h"

#include <stdlib.h>
#include <string.h>

#include "vorn/main/context.h"
#include "vorn/main/matrix_stack.h"
#include "vorn/main/texenv.h"
#include "vorn/main/texture_object.h"
#include "vorn/main/texture_state.h"

namespace {

// One unit's share of a saved block. The block is zeroed by calloc, so a target with no binding at
// save time keeps name 0 and target 0 in objects, and has_env stays false where the unit had no
// environment.
struct saved_unit {
    uint32_t enabled;
    gl_texture_unit_env env;
    bool has_env;
    gl_tex_object objects[NUM_TEXTURE_TARGETS];  // names, targets and parameters only
};

struct saved_textures {
    uint32_t active_unit;
    uint32_t unit_count;
    saved_unit units[1];  // unit_count entries
};

// Covers units_in_use, but at least max_texture_units and at most the unit limit: 2 in use, a
// minimum of 8 and a limit of 32 give 8.
uint32_t saved_unit_count(const gl_context_record *ctx) {
    uint32_t n = static_cast<uint32_t>(ctx->texture.units_in_use);
    const uint32_t ff = static_cast<uint32_t>(ctx->limits.max_texture_units);
    if (n < ff) n = ff;
    const uint32_t limit = _vorn_texture_unit_limit(ctx);
    return n > limit ? limit : n;
}

}  // namespace

void *_vorn_texture_attrib_save(gl_context_record *ctx) {
    const uint32_t n = saved_unit_count(ctx);
    // The struct already holds one unit, so 8 units add 7. With no units the size still covers the
    // header and one unused entry.
    const size_t bytes = sizeof(saved_textures) + sizeof(saved_unit) * (n > 0 ? n - 1 : 0);
    auto *block = static_cast<saved_textures *>(calloc(1, bytes));
    if (block == nullptr) return nullptr;
    block->active_unit = ctx->texture.active_unit;
    block->unit_count = n;
    for (uint32_t u = 0; u < n; ++u) {
        const gl_tex_unit &unit = ctx->texture.units[u];
        saved_unit &s = block->units[u];
        s.enabled = unit.enabled;
        if (const gl_texture_unit_env *env = _vorn_texture_unit_env(ctx, u); env != nullptr) {
            s.env = *env;
            s.has_env = true;
        }
        for (uint32_t i = 0; i < NUM_TEXTURE_TARGETS; ++i)
            if (unit.bindings[i] != nullptr) _vorn_texture_object_copy_attribs(&s.objects[i], unit.bindings[i]);
    }
    return block;
}

// Nothing here frees the block or takes ownership of it, and the block must come from
// _vorn_texture_attrib_save.
void _vorn_texture_attrib_restore(gl_context_record *ctx, const void *data) {
    const auto *block = static_cast<const saved_textures *>(data);
    for (uint32_t u = 0; u < block->unit_count; ++u) {
        const saved_unit &s = block->units[u];
        gl_tex_unit &unit = ctx->texture.units[u];
        unit.enabled = s.enabled;
        if (gl_texture_unit_env *env = _vorn_texture_unit_env(ctx, u); env != nullptr && s.has_env) *env = s.env;
        for (uint32_t i = 0; i < NUM_TEXTURE_TARGETS; ++i) {
            const gl_tex_object &saved = s.objects[i];
            // The shared default object is the fallback when the saved name is 0, was deleted, or
            // now names an object of another target.
            gl_tex_object *obj = ctx->shared->default_tex[i];
            if (saved.name != 0) {
                gl_tex_object *named = _vorn_lookup_texture(ctx, saved.name);
                if (named != nullptr && named->target == saved.target) obj = named;
            }
            if (unit.bindings[i] != obj) _vorn_texture_object_set_ref(&unit.bindings[i], obj);
            // The mask bit follows the object really bound, so falling back to a default object
            // clears it.
            if (obj->name != 0)
                unit.bound_mask |= 1u << i;
            else
                unit.bound_mask &= ~(1u << i);
            // After a fallback the names differ and the default object keeps its own parameters. A
            // saved default object (name 0) matches here and gets its parameters back, while an
            // entry with no saved binding has target 0 and is left alone.
            if (obj->name == saved.name && saved.target == obj->target) {
                // Parameters return; the images and storage stay those of the object now.
                const int32_t index = obj->target_index;
                _vorn_texture_object_copy_attribs(obj, &saved);
                // The copy overwrites target_index, which belongs to the live object, so it is put
                // back.
                obj->target_index = index;
                _vorn_texture_object_mark_dirty(ctx, obj);
            }
        }
    }
    ctx->texture.active_unit = block->active_unit;
    // In texture matrix mode the current matrix depends on the active unit, so the matrix code is
    // told after the unit has changed.
    if (ctx->transform.matrix_mode == GL_TEXTURE) _vorn_matrix_mode_texture_unit_changed(ctx, block->active_unit);
    ctx->new_state |= DIRTY_TEXTURE;
}
