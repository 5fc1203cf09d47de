// Texture objects: record set-up and teardown, counted references, lookups, completeness,
// placeholders, and the object-level GL calls.
#include "vorn/main/texture_object.h"

#include <stdlib.h>
#include <string.h>

#include "util/scoped_lock.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/formats.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_state.h"

namespace {

// Creates texture objects, finds them by name, binds them to texture units and frees them when
// their last reference goes. The name table, default textures and placeholders belong to the share
// group, so creating an object or giving it its target happens under the shared lock, and a
// binding holds a counted reference. A name from glGenTextures has target 0 until its first bind
// fixes the target and with it the slot in a unit's binding array. Image changes clear the cached
// completeness flags, which the completeness test works out again.
constexpr GLenum index_targets[NUM_TEXTURE_TARGETS] = {
    GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_2D_MULTISAMPLE_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY,
    GL_TEXTURE_BUFFER, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_1D_ARRAY, GL_TEXTURE_EXTERNAL_OES,
    GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D, GL_TEXTURE_RECTANGLE, GL_TEXTURE_2D, GL_TEXTURE_1D,
};

bool is_es3(const gl_context_record *ctx) { return ctx->api == API_OPENGLES2 && ctx->version >= 30; }

// Index of a target with no availability gate (the placeholder and default tables).
int32_t plain_index(GLenum target) {
    // The position in the table is also the slot in a unit's bindings and in the default and
    // placeholder arrays, so the table order must agree with the TEXTURE_*_INDEX values. Cube
    // faces and proxies are not in it and give -1.
    for (int32_t i = 0; i < static_cast<int32_t>(NUM_TEXTURE_TARGETS); ++i)
        if (index_targets[i] == target) return i;
    return -1;
}

void new_texture_state(gl_context_record *ctx) {
    // Vertices already stored belong to the old state, so they are flushed before it changes.
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_TEXTURE;
}

// Sets the wrap and filter modes fixed by a target at its first bind.
void finish_first_bind(gl_context_record *ctx, gl_tex_object *obj, GLenum target) {
    GLenum filter = 0;
    if (target == GL_TEXTURE_RECTANGLE || target == GL_TEXTURE_EXTERNAL_OES) filter = GL_LINEAR;
    if (target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY) filter = GL_NEAREST;
    if (filter == 0) return;
    // An object from glGenTextures was set up for target 0, with GL_REPEAT and a mipmapped
    // minifying filter. The targets that get here have a single level, so both settings are
    // replaced.
    gl_sampler &s = obj->sampler;
    s.wrap_s = s.wrap_t = s.wrap_r = GL_CLAMP_TO_EDGE;
    s.min_filter = s.mag_filter = filter;
    // The callers write obj->target after this returns, so a TexParameter hook still sees target 0
    // at this point.
    if (ctx->driver.TexParameter != nullptr)
        for (GLenum pname : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R, GL_TEXTURE_MIN_FILTER,
                             GL_TEXTURE_MAG_FILTER})
            ctx->driver.TexParameter(ctx, obj, pname);
}

// The binding itself on one unit, once the checks are done: nothing when the only context
// already holds it.
void bind_on_unit(gl_context_record *ctx, uint32_t unit, gl_tex_object *obj, GLenum target, bool named) {
    gl_tex_unit &u = ctx->texture.units[unit];
    // Relies on target_index being set already, which a first bind does before it comes here.
    const int32_t index = obj->target_index;
    {
        // With several contexts in the share group even a repeated bind runs in full, because
        // another context may have changed the object and binding it again is how this one picks
        // that up.
        util_scoped_lock guard(&ctx->shared->lock);
        if (ctx->shared->ref_count == 1 && u.bindings[index] == obj) return;
    }
    new_texture_state(ctx);
    if (u.bindings[index] != obj) _vorn_texture_object_set_ref(&u.bindings[index], obj);
    // This is one past the highest unit bound so far: unit 5 raises it to 6, and nothing here
    // lowers it. Deletion scans only that many units, so a binding made without raising it would
    // be missed.
    if (ctx->texture.units_in_use < static_cast<int32_t>(unit) + 1)
        ctx->texture.units_in_use = static_cast<int32_t>(unit) + 1;
    // A set bit marks a slot with a named texture and a clear bit one with the default, so
    // unbind_unit visits only the slots that need a reset.
    if (named)
        u.bound_mask |= 1u << index;
    else
        u.bound_mask &= ~(1u << index);
    if (ctx->driver.BindTexture != nullptr) ctx->driver.BindTexture(ctx, unit, target, obj);
}

void unbind_unit(gl_context_record *ctx, uint32_t unit) {
    gl_tex_unit &u = ctx->texture.units[unit];
    // Takes the lowest set bit each round: a mask of 0x402 resets slot 1, then slot 10. The loop
    // ends because each round clears its own bit.
    while (u.bound_mask != 0) {
        const int index = __builtin_ctz(u.bound_mask);
        gl_tex_object *def = ctx->shared->default_tex[index];
        // The slot gets a counted reference to the default texture and is not left null.
        if (u.bindings[index] != def) _vorn_texture_object_set_ref(&u.bindings[index], def);
        // The target argument is 0 on this path, so a BindTexture hook cannot count on it to find
        // the slot.
        if (ctx->driver.BindTexture != nullptr) ctx->driver.BindTexture(ctx, unit, 0, def);
        u.bound_mask &= ~(1u << index);
        ctx->new_state |= DIRTY_TEXTURE;
    }
}

// Target 0 makes names that wait for a first bind, a real target makes objects ready for use. If
// memory runs out midway, the names already written stay valid: with n 3 and a failure on the
// third, the first two are usable and names[2] is untouched.
void gen_textures(gl_context_record *ctx, GLenum target, GLsizei n, GLuint *names, const char *word) {
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "gl%sTextures(n < 0)", word);
        return;
    }
    if (names == nullptr) return;
    gl_shared_objects *shared = ctx->shared;
    util_scoped_lock guard(&shared->lock);
    // The shared lock is held from this search to the last store, so no other context can generate
    // names from the same block. A block that starts at 7 with n 3 gives 7, 8 and 9.
    const GLuint first = _vorn_HashFindFreeKeyBlock(shared->tex_objects, static_cast<GLuint>(n));
    for (GLsizei i = 0; i < n; ++i) {
        const GLuint name = first + static_cast<GLuint>(i);
        gl_tex_object *obj = ctx->driver.NewTextureObject(ctx, name, target);
        if (obj == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "gl%sTextures", word);
            return;
        }
        // glCreateTextures has already refused targets this context does not offer, so the index
        // is not -1 here.
        if (target != 0) obj->target_index = _vorn_texture_target_index(ctx, target);
        _vorn_HashLock(shared->tex_objects);
        _vorn_HashStoreUnlocked(shared->tex_objects, name, obj);
        _vorn_HashUnlock(shared->tex_objects);
        names[i] = name;
    }
}

// Releases an image unit that holds the object back to its defaults.
void reset_image_units(gl_context_record *ctx, gl_tex_object *obj);

}  // namespace

// Gives the binding slot of a target that this context offers, and -1 for the rest, proxies and
// single cube faces included, since those cannot be bound. Callers use the result both as a
// validity test and as an array index, so they must check the sign first.
int32_t _vorn_texture_target_index(const gl_context_record *ctx, GLenum target) {
    const gl_extensions &e = ctx->extensions;
    const bool desktop = vorn_is_desktop(ctx);
    switch (target) {
    case GL_TEXTURE_2D_MULTISAMPLE:
        return (desktop && e.ARB_texture_multisample) || (ctx->api == API_OPENGLES2 && ctx->version >= 31)
                   ? int32_t{TEXTURE_2D_MULTISAMPLE_INDEX}
                   : -1;
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
        return desktop && e.ARB_texture_multisample ? int32_t{TEXTURE_2D_MULTISAMPLE_ARRAY_INDEX} : -1;
    case GL_TEXTURE_CUBE_MAP_ARRAY: return desktop && e.ARB_texture_cube_map_array ? int32_t{TEXTURE_CUBE_ARRAY_INDEX} : -1;
    case GL_TEXTURE_BUFFER:
        return ctx->api == API_OPENGL_CORE && e.ARB_texture_buffer_object ? int32_t{TEXTURE_BUFFER_INDEX} : -1;
    case GL_TEXTURE_2D_ARRAY: return (desktop && e.EXT_texture_array) || is_es3(ctx) ? int32_t{TEXTURE_2D_ARRAY_INDEX} : -1;
    case GL_TEXTURE_1D_ARRAY: return desktop && e.EXT_texture_array ? int32_t{TEXTURE_1D_ARRAY_INDEX} : -1;
    case GL_TEXTURE_EXTERNAL_OES: return vorn_is_gles(ctx) && e.OES_EGL_image_external ? int32_t{TEXTURE_EXTERNAL_INDEX} : -1;
    case GL_TEXTURE_CUBE_MAP: return e.ARB_texture_cube_map ? int32_t{TEXTURE_CUBE_INDEX} : -1;
    case GL_TEXTURE_3D: return ctx->api != API_OPENGLES ? int32_t{TEXTURE_3D_INDEX} : -1;
    case GL_TEXTURE_RECTANGLE: return desktop && e.ARB_texture_rectangle ? int32_t{TEXTURE_RECT_INDEX} : -1;
    case GL_TEXTURE_2D: return TEXTURE_2D_INDEX;
    case GL_TEXTURE_1D: return desktop ? int32_t{TEXTURE_1D_INDEX} : -1;
    default: return -1;
    }
}

// A cube map array counts as one face, because its faces are layers counted in the depth.
uint32_t _vorn_num_faces(GLenum target) {
    return target == GL_TEXTURE_CUBE_MAP || target == GL_PROXY_TEXTURE_CUBE_MAP ? 6 : 1;
}

// Overwrites the whole record, so it is for raw memory only: on a live object the memset would
// lose the images, the buffer reference, the label and the lock. The starting count of 1 belongs
// to whoever keeps the pointer, such as the name table.
void _vorn_texture_object_init(gl_context_record *ctx, gl_tex_object *obj, GLuint name, GLenum target) {
    memset(obj, 0, sizeof(*obj));
    InitializeCriticalSection(&obj->lock);
    obj->refcount = 1;
    obj->name = name;
    obj->target = target;
    // For target 0 the index is only a filler until the first bind replaces it; code that uses the
    // index has to test the target first.
    obj->target_index = target != 0 ? plain_index(target) : 0;
    gl_sampler &s = obj->sampler;
    // When the target is already known at creation, these two get clamping and a filter without
    // mipmaps at once, as finish_first_bind would give them.
    const bool clamp = target == GL_TEXTURE_RECTANGLE || target == GL_TEXTURE_EXTERNAL_OES;
    s.wrap_s = s.wrap_t = s.wrap_r = clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    s.min_filter = clamp ? GL_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    s.mag_filter = GL_LINEAR;
    s.min_lod = -1000.0f;
    s.max_lod = 1000.0f;
    s.max_anisotropy = 1.0f;
    s.compare_func = GL_LEQUAL;
    s.srgb_decode = GL_DECODE_EXT;
    // Core and ES 3 contexts have no depth texture mode: depth samples as (d, 0, 0, 1) there.
    obj->depth_mode = ctx != nullptr && (ctx->api == API_OPENGL_CORE || ctx->api == API_OPENGLES2) ? GL_RED : GL_LUMINANCE;
    obj->priority = 1.0f;
    // The initial value lies far past any real level; the completeness test cuts it down to what
    // the images and limits allow.
    obj->max_level = 1000;
    obj->swizzle[0] = GL_RED;
    obj->swizzle[1] = GL_GREEN;
    obj->swizzle[2] = GL_BLUE;
    obj->swizzle[3] = GL_ALPHA;
    // Must describe the same mapping as the four swizzle entries above it.
    obj->packed_swizzle = VORN_SWIZZLE_IDENTITY;
    obj->buffer_internal_format = GL_R8;
    obj->buffer_format = VORN_FORMAT_R_UNORM8;
    obj->required_texture_image_units = 1;
    obj->image_format_compatibility_type = GL_IMAGE_FORMAT_COMPATIBILITY_BY_SIZE;
}

// Expects that no reference is left. The caller must not hold obj->lock, because the lock is
// deleted here along with the record.
void _vorn_texture_object_destroy(gl_context_record *ctx, gl_tex_object *obj) {
    obj->target = VORN_DESTROYED_TEXTURE_TARGET;
    for (auto &face : obj->images)
        for (gl_tex_image *&image : face)
            if (image != nullptr) {
                // Images go back through the driver that supplies the image records, and the slot
                // is cleared so that no stale pointer stays in the array.
                ctx->driver.DeleteTextureImage(ctx, image);
                image = nullptr;
            }
    _vorn_buffer_object_set_ref(ctx, &obj->buffer, nullptr);
    DeleteCriticalSection(&obj->lock);
    // The object owns its label; free accepts null, which covers an object without one.
    free(obj->label);
    free(obj);
}

gl_tex_object *_vorn_new_texture_object(gl_context_record *ctx, GLuint name, GLenum target) {
    // Uses malloc because the destroy function ends with free. On failure it returns null and
    // records nothing, which leaves the error to the caller.
    auto *obj = static_cast<gl_tex_object *>(malloc(sizeof(gl_tex_object)));
    if (obj != nullptr) _vorn_texture_object_init(ctx, obj, name, target);
    return obj;
}

void _vorn_delete_texture_object(gl_context_record *ctx, gl_tex_object *obj) { _vorn_texture_object_destroy(ctx, obj); }

// Copies the sampling state, the level range and the cached completeness results. Images,
// reference count, lock, label, buffer and the immutable storage fields stay as they are in dst,
// so dst must be an initialised object. The name is copied too, but the name table still leads to
// src.
void _vorn_texture_object_copy_attribs(gl_tex_object *dst, const gl_tex_object *src) {
    dst->target = src->target;
    dst->target_index = src->target_index;
    dst->name = src->name;
    dst->priority = src->priority;
    const gl_sampler &s = src->sampler;
    gl_sampler &d = dst->sampler;
    d.border_color = s.border_color;
    d.wrap_s = s.wrap_s;
    d.wrap_t = s.wrap_t;
    d.wrap_r = s.wrap_r;
    d.min_filter = s.min_filter;
    d.mag_filter = s.mag_filter;
    d.min_lod = s.min_lod;
    d.max_lod = s.max_lod;
    d.lod_bias = s.lod_bias;
    d.max_anisotropy = s.max_anisotropy;
    d.compare_mode = s.compare_mode;
    d.compare_func = s.compare_func;
    d.cube_map_seamless = s.cube_map_seamless;
    d.srgb_decode = s.srgb_decode;
    dst->base_level = src->base_level;
    dst->max_level = src->max_level;
    dst->depth_mode = src->depth_mode;
    dst->stencil_sampling = src->stencil_sampling;
    dst->effective_max_level = src->effective_max_level;
    dst->max_lambda = src->max_lambda;
    dst->generate_mipmap = src->generate_mipmap;
    dst->base_complete = src->base_complete;
    dst->mipmap_complete = src->mipmap_complete;
    memcpy(dst->swizzle, src->swizzle, sizeof(dst->swizzle));
    dst->packed_swizzle = src->packed_swizzle;
    dst->is_float = src->is_float;
    dst->is_half_float = src->is_half_float;
    dst->es_packed_10bit = src->es_packed_10bit;
    dst->required_texture_image_units = src->required_texture_image_units;
}

void _vorn_texture_object_clear_images(gl_context_record *ctx, gl_tex_object *obj) {
    // An object with target 0 has not been bound yet, so there is nothing to clear. Otherwise the
    // image records stay in their slots and only their contents are cleared.
    if (obj->target == 0) return;
    for (auto &face : obj->images)
        for (gl_tex_image *image : face)
            if (image != nullptr) _vorn_clear_texture_image(ctx, image);
}

// Moves a counted reference into a slot; null only releases. With A in the slot and B stored, B
// goes up by one, then A goes down by one and is deleted when it reaches 0.
void _vorn_texture_object_set_ref(gl_tex_object **slot, gl_tex_object *obj) {
    // The new reference is taken first, so that dropping the old one cannot free the object
    // that is being stored when both are the same.
    bool stored = false;
    if (obj != nullptr) {
        util_scoped_lock guard(&obj->lock);
        // A count of 0 means the last reference is already gone and deletion is under way, so
        // raising it would hand out memory about to be freed. The slot becomes null in that case.
        if (obj->refcount == 0) {
            _vorn_report_implementation_error(vorn_current(), "referencing deleted texture object");
        } else {
            ++obj->refcount;
            stored = true;
        }
    }
    if (gl_tex_object *old = *slot; old != nullptr) {
        bool last;
        {
            util_scoped_lock guard(&old->lock);
            // The outcome is kept in a local and acted on after the guard has ended, because
            // deletion destroys the very lock held here.
            last = --old->refcount == 0;
        }
        if (last) {
            // Deletion needs a driver, and the one used is that of the context current on this
            // thread, which need not be the one that made the object.
            gl_context_record *ctx = vorn_current();
            if (ctx != nullptr)
                ctx->driver.DeleteTexture(ctx, old);
            else
                _vorn_report_implementation_error(nullptr, "Unable to delete texture, no context");
        }
    }
    *slot = stored ? obj : nullptr;
}

// The default textures go by name 0 and are reached through default_tex, not through this table.
// The returned pointer is not counted, so a caller that keeps it must store it with
// _vorn_texture_object_set_ref.
gl_tex_object *_vorn_lookup_texture(gl_context_record *ctx, GLuint name) {
    if (name == 0) return nullptr;
    return static_cast<gl_tex_object *>(_vorn_HashFind(ctx->shared->tex_objects, name));
}

gl_tex_object *_vorn_lookup_texture_err(gl_context_record *ctx, GLuint name, const char *function) {
    gl_tex_object *obj = _vorn_lookup_texture(ctx, name);
    if (obj == nullptr) _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(texture)", function);
    return obj;
}

void _vorn_lock_texture(gl_context_record *ctx) {
    EnterCriticalSection(&ctx->shared->tex_mutex);
    // The stamp rises with each lock and not with each real change, so comparing stamps can give a
    // false alarm but does not miss a change made under this lock. It is written only while the
    // mutex is held.
    ++ctx->shared->texture_stamp;
}
void _vorn_unlock_texture(gl_context_record *ctx) { LeaveCriticalSection(&ctx->shared->tex_mutex); }

// Only drops the cached answer; the flags stay false until _vorn_test_texobj_completeness runs
// again. Call it after a change to an image or to the storage.
void _vorn_texture_object_mark_dirty(gl_context_record *ctx, gl_tex_object *obj) {
    obj->base_complete = false;
    obj->mipmap_complete = false;
    ctx->new_state |= DIRTY_TEXTURE;
}

// Finds the object an image call works on: the active unit's binding for a real target, the
// context's proxy object for a proxy. The six cube faces all lead to the one cube map object. A
// target the context lacks gives null without a GL error, so the caller has to report it.
gl_tex_object *_vorn_get_current_tex_object(gl_context_record *ctx, GLenum target) {
    const gl_extensions &e = ctx->extensions;
    gl_tex_unit &u = ctx->texture.units[ctx->texture.active_unit];
    int32_t index = -1;
    bool proxy = false, open = true;
    switch (target) {
    // A proxy label sets the flag and falls into the label of its real target, so both share one
    // index and one extension test.
    case GL_PROXY_TEXTURE_1D: proxy = true; [[fallthrough]];
    case GL_TEXTURE_1D: index = TEXTURE_1D_INDEX; break;
    case GL_PROXY_TEXTURE_2D: proxy = true; [[fallthrough]];
    case GL_TEXTURE_2D: index = TEXTURE_2D_INDEX; break;
    case GL_PROXY_TEXTURE_3D: proxy = true; [[fallthrough]];
    case GL_TEXTURE_3D: index = TEXTURE_3D_INDEX; break;
    case GL_PROXY_TEXTURE_RECTANGLE: proxy = true; [[fallthrough]];
    case GL_TEXTURE_RECTANGLE: index = TEXTURE_RECT_INDEX; open = e.ARB_texture_rectangle; break;
    case GL_PROXY_TEXTURE_CUBE_MAP: proxy = true; [[fallthrough]];
    case GL_TEXTURE_CUBE_MAP: case GL_TEXTURE_CUBE_MAP_POSITIVE_X: case GL_TEXTURE_CUBE_MAP_NEGATIVE_X:
    case GL_TEXTURE_CUBE_MAP_POSITIVE_Y: case GL_TEXTURE_CUBE_MAP_NEGATIVE_Y: case GL_TEXTURE_CUBE_MAP_POSITIVE_Z:
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_Z: index = TEXTURE_CUBE_INDEX; open = e.ARB_texture_cube_map; break;
    case GL_PROXY_TEXTURE_1D_ARRAY: proxy = true; [[fallthrough]];
    case GL_TEXTURE_1D_ARRAY: index = TEXTURE_1D_ARRAY_INDEX; open = e.EXT_texture_array; break;
    case GL_PROXY_TEXTURE_2D_ARRAY: proxy = true; [[fallthrough]];
    case GL_TEXTURE_2D_ARRAY: index = TEXTURE_2D_ARRAY_INDEX; open = e.EXT_texture_array; break;
    case GL_TEXTURE_BUFFER:
        index = TEXTURE_BUFFER_INDEX;
        open = ctx->api == API_OPENGL_CORE && e.ARB_texture_buffer_object;
        break;
    case GL_TEXTURE_EXTERNAL_OES:
        index = TEXTURE_EXTERNAL_INDEX;
        open = vorn_is_gles(ctx) && e.OES_EGL_image_external;
        break;
    case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY: proxy = true; [[fallthrough]];
    case GL_TEXTURE_CUBE_MAP_ARRAY: index = TEXTURE_CUBE_ARRAY_INDEX; open = e.ARB_texture_cube_map_array; break;
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE: proxy = true; [[fallthrough]];
    case GL_TEXTURE_2D_MULTISAMPLE: index = TEXTURE_2D_MULTISAMPLE_INDEX; open = e.ARB_texture_multisample; break;
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY: proxy = true; [[fallthrough]];
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
        index = TEXTURE_2D_MULTISAMPLE_ARRAY_INDEX;
        open = e.ARB_texture_multisample;
        break;
    default:
        _vorn_report_implementation_error(ctx, "bad target in _vorn_get_current_tex_object()");
        return nullptr;
    }
    if (!open) return nullptr;
    // Proxy objects belong to the context and not to a unit, so switching the active unit does not
    // change which one is returned.
    return proxy ? ctx->texture.proxy_tex[index] : u.bindings[index];
}

// Takes face 0 as the model: it must be square and not empty, and the other five must match its
// size and format. Unlike the full completeness test this compares sizes with the border and does
// not look at internal_format.
bool _vorn_cube_level_complete(const gl_tex_object *obj, int32_t level) {
    if (obj->target != GL_TEXTURE_CUBE_MAP || level < 0 || level >= static_cast<int32_t>(VORN_MAX_TEXTURE_LEVELS))
        return false;
    const gl_tex_image *first = obj->images[0][level];
    if (first == nullptr || first->width == 0 || first->width != first->height) return false;
    for (uint32_t f = 1; f < 6; ++f) {
        const gl_tex_image *img = obj->images[f][level];
        if (img == nullptr || img->width != first->width || img->height != first->height ||
            img->format != first->format)
            return false;
    }
    return true;
}

// Starts with both flags true and lets a failed rule clear them: base_fail clears both, mip_fail
// only the mipmap flag. It also stores integer_format, effective_max_level and max_lambda, which
// keep their earlier values when a return comes before them. The outcome depends on the context's
// limits and, on ES, on the object's own filters.
void _vorn_test_texobj_completeness(gl_context_record *ctx, gl_tex_object *obj) {
    obj->base_complete = true;
    obj->mipmap_complete = true;
    const auto base_fail = [&] { obj->base_complete = obj->mipmap_complete = false; };
    const auto mip_fail = [&] { obj->mipmap_complete = false; };
    // A buffer texture reads from a buffer object and has no images to test.
    if (obj->target == GL_TEXTURE_BUFFER) return;
    const int32_t base = obj->base_level;
    // The base level comes from the object's state, so it is checked before it indexes the image
    // array.
    if (base < 0 || base >= static_cast<int32_t>(VORN_MAX_TEXTURE_LEVELS)) return base_fail();
    if (obj->max_level < base) {
        mip_fail();
        return;
    }
    const gl_tex_image *base_image = obj->images[0][base];
    if (base_image == nullptr || base_image->width == 0 || base_image->height == 0 || base_image->depth == 0)
        return base_fail();
    const GLenum data_type = _vorn_format_datatype_of(static_cast<int32_t>(base_image->format));
    obj->integer_format = data_type == GL_INT || data_type == GL_UNSIGNED_INT;
    if (vorn_is_gles(ctx)) {
        const gl_sampler &s = obj->sampler;
        // Only GL_NEAREST and GL_NEAREST_MIPMAP_NEAREST avoid blending altogether. On ES, float
        // and half-float textures each need an extension for linear filtering, and without it the
        // texture counts as incomplete.
        const bool filtered = s.mag_filter == GL_LINEAR ||
                              (s.min_filter != GL_NEAREST && s.min_filter != GL_NEAREST_MIPMAP_NEAREST);
        if (filtered && ((obj->is_half_float && !ctx->extensions.OES_texture_half_float_linear) ||
                         (obj->is_float && !ctx->extensions.OES_texture_float_linear)))
            return base_fail();
    }
    int32_t limit;
    switch (obj->target) {
    case GL_TEXTURE_1D: case GL_TEXTURE_2D: case GL_TEXTURE_1D_ARRAY: case GL_TEXTURE_2D_ARRAY:
        limit = ctx->limits.max_texture_levels;
        break;
    case GL_TEXTURE_3D: limit = ctx->limits.max_3d_texture_levels; break;
    case GL_TEXTURE_CUBE_MAP: case GL_TEXTURE_CUBE_MAP_ARRAY: limit = ctx->limits.max_cube_texture_levels; break;
    case GL_TEXTURE_RECTANGLE: case GL_TEXTURE_BUFFER: case GL_TEXTURE_EXTERNAL_OES: case GL_TEXTURE_2D_MULTISAMPLE:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: limit = 1; break;
    default:
        _vorn_report_implementation_error(ctx, "Bad t->Target in _vorn_test_texobj_completeness");
        return;
    }
    // The last usable level is the smallest of several bounds. Base level 1 with max_num_levels 8
    // gives 1 + 8 - 1 = 8, so a max_level of 1000 falls to 8; a context limit of 8 levels then
    // lowers it to 7.
    int32_t max = obj->max_level;
    if (base + static_cast<int32_t>(base_image->max_num_levels) - 1 < max)
        max = base + static_cast<int32_t>(base_image->max_num_levels) - 1;
    if (limit - 1 < max) max = limit - 1;
    // Immutable storage with 4 levels ends at level 3, whatever max_level says.
    if (obj->immutable && static_cast<uint32_t>(max) > obj->num_levels - 1) max = static_cast<int32_t>(obj->num_levels) - 1;
    obj->effective_max_level = max;
    // Counted from the base level: base 2 and last level 8 give 6.
    obj->max_lambda = static_cast<float>(max - base);
    // Immutable storage is allocated as a whole with matching levels and faces, so the comparisons
    // below are only for images defined one by one.
    if (obj->immutable) return;
    if (obj->target == GL_TEXTURE_CUBE_MAP) {
        // Cube complete: six square faces of one size and one internal format.
        if (base_image->width2 != base_image->height2) return base_fail();
        // A face that differs at the base level clears both flags, since a cube map needs all six
        // even without mipmaps.
        for (uint32_t f = 1; f < 6; ++f) {
            const gl_tex_image *img = obj->images[f][base];
            if (img == nullptr || img->width2 != base_image->width2 || img->height2 != base_image->height2 ||
                img->internal_format != base_image->internal_format || img->format != base_image->format)
                return base_fail();
        }
    }
    // The bounds above can fall below the base level: a rectangle texture with base_level 1 has
    // its last level cut to 0.
    if (base > max) return mip_fail();
    uint32_t width = base_image->width2, height = base_image->height2, depth = base_image->depth2;
    const uint32_t faces = _vorn_num_faces(obj->target);
    // Works out the size each level must have: a base of 8 by 4 expects 4 by 2, 2 by 1 and 1 by 1.
    // Levels past the last usable one are stepped over without a check.
    for (int32_t i = base + 1; i < limit && i < static_cast<int32_t>(VORN_MAX_TEXTURE_LEVELS); ++i) {
        if (width > 1) width /= 2;
        // A 1D array keeps its layer count in the height, and 2D and cube map arrays keep it in
        // the depth. Layers do not shrink from level to level, so those sizes are not halved.
        if (height > 1 && obj->target != GL_TEXTURE_1D_ARRAY) height /= 2;
        if (depth > 1 && obj->target != GL_TEXTURE_2D_ARRAY && obj->target != GL_TEXTURE_CUBE_MAP_ARRAY) depth /= 2;
        if (i >= base && i <= max) {
            for (uint32_t f = 0; f < faces; ++f) {
                const gl_tex_image *img = obj->images[f][i];
                if (img == nullptr || img->format != base_image->format || img->border != base_image->border ||
                    img->width2 != width || img->height2 != height || img->depth2 != depth)
                    return mip_fail();
                if (f > 0 && (img->width2 != obj->images[0][i]->width2 || img->height2 != obj->images[0][i]->height2))
                    return mip_fail();
            }
        }
        // The chain ends at a single texel. An array with more than one layer does not leave here,
        // because its layer count stays, and runs to the loop limit.
        if (width == 1 && height == 1 && depth == 1) return;
    }
}

// Gives a texture of one opaque black texel per face or layer for the target at this index, built
// on the first request. It has name 0 and is kept only in the placeholder array. A failed creation
// returns null and stores nothing, so the next request tries again.
gl_tex_object *_vorn_get_placeholder_texture(gl_context_record *ctx, int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(NUM_TEXTURE_TARGETS)) return nullptr;
    gl_shared_objects *shared = ctx->shared;
    // Made once per share group, under the shared lock, so that two contexts cannot both
    // make one.
    util_scoped_lock guard(&shared->lock);
    if (shared->placeholder_tex[index] != nullptr) return shared->placeholder_tex[index];
    // Follows the order of index_targets, so a change to one table needs the same change in the
    // other. The 0 belongs to GL_TEXTURE_BUFFER, which has no image dimensions.
    static constexpr GLuint dims_of[NUM_TEXTURE_TARGETS] = {2, 3, 3, 0, 3, 2, 2, 2, 3, 2, 2, 1};
    // A cube map array is uploaded in one call with depth 6 and needs all six texels; an upload of
    // size 1 by 1 by 1 needs just the first.
    static const GLubyte texels[6][4] = {{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255},
                                         {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}};
    const GLenum target = index_targets[index];
    const GLuint dims = dims_of[index];
    const uint32_t faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    const GLint depth = index == TEXTURE_CUBE_ARRAY_INDEX ? 6 : 1;
    gl_tex_object *obj = ctx->driver.NewTextureObject(ctx, 0, target);
    if (obj == nullptr) return nullptr;
    // The initial minifying filter uses mipmaps, and this texture gets level 0 only.
    obj->sampler.min_filter = obj->sampler.mag_filter = GL_NEAREST;
    const uint32_t format = ctx->driver.SelectTextureFormat != nullptr
                                ? ctx->driver.SelectTextureFormat(ctx, target, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE)
                                : uint32_t{VORN_FORMAT_R8G8B8A8_UNORM};
    for (uint32_t f = 0; f < faces; ++f) {
        // A cube map is filled through its face targets in six rounds, while other targets take
        // one round with their own target.
        const GLenum face_target = faces == 6 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : target;
        gl_tex_image *image = _vorn_texture_image_obtain(ctx, obj, face_target, 0);
        if (image == nullptr) continue;
        _vorn_init_teximage_fields(ctx, image, 1, 1, dims > 2 ? depth : 1, 0, GL_RGBA, format);
        if (ctx->driver.TexImage != nullptr)
            ctx->driver.TexImage(ctx, dims, image, GL_RGBA, GL_UNSIGNED_BYTE, texels, &ctx->default_packing);
    }
    // Tested before the pointer is stored, so that another context cannot pick up a placeholder
    // whose flags are not worked out yet.
    _vorn_test_texobj_completeness(ctx, obj);
    shared->placeholder_tex[index] = obj;
    return obj;
}

// A target without an object counts as not mutable, so one result covers both cases for the
// caller.
bool _vorn_is_mutable_texture(gl_context_record *ctx, GLenum target) {
    const gl_tex_object *obj = _vorn_get_current_tex_object(ctx, target);
    return obj != nullptr && !obj->immutable;
}

namespace {

void reset_image_units(gl_context_record *ctx, gl_tex_object *obj) { _vorn_unbind_image_units_of(ctx, obj); }

}  // namespace

void GLAPIENTRY _vorn_GenTextures(GLsizei n, GLuint *textures) { gen_textures(vorn_current(), 0, n, textures, "Gen"); }

void GLAPIENTRY _vorn_CreateTextures(GLenum target, GLsizei n, GLuint *textures) {
    gl_context_record *ctx = vorn_current();
    // The index serves only as a test here: proxies, cube faces and targets the context lacks give
    // -1. Objects made by this call have their target from the start and need no first
    // glBindTexture.
    if (_vorn_texture_target_index(ctx, target) < 0) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glCreateTextures(target)");
        return;
    }
    gen_textures(ctx, target, n, textures, "Create");
}

// A known name must agree with the target or receives it now, an unknown name is made on the spot
// except in core contexts, and name 0 selects the default texture. Only after this is settled does
// bind_on_unit touch the unit, so an error leaves the old binding in place.
void GLAPIENTRY _vorn_BindTexture(GLenum target, GLuint texture) {
    gl_context_record *ctx = vorn_current();
    const int32_t index = _vorn_texture_target_index(ctx, target);
    if (index < 0) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glBindTexture(target)");
        return;
    }
    gl_tex_object *obj;
    if (texture != 0) {
        obj = _vorn_lookup_texture(ctx, texture);
        if (obj != nullptr) {
            if (obj->target != target) {
                // The first bind gives the object its target, under the lock: the object may
                // be shared, and two contexts may bind it first at once. Later binds of the
                // same target write nothing that other threads read.
                util_scoped_lock guard(&ctx->shared->lock);
                // Tested again under the lock, because another context may have set a target since
                // the unlocked test above.
                if (obj->target != 0 && obj->target != target) {
                    _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBindTexture(target mismatch)");
                    return;
                }
                if (obj->target == 0) {
                    // The target is written last, after the sampler set-up and the index, because
                    // the unlocked test above takes a matching target to mean that both are done.
                    finish_first_bind(ctx, obj, target);
                    obj->target_index = index;
                    obj->target = target;
                }
            }
        } else {
            if (ctx->api == API_OPENGL_CORE) {
                _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBindTexture(non-gen name)");
                return;
            }
            // Found, made and stored under one lock: two contexts binding a new name at
            // once end with one object.
            util_scoped_lock guard(&ctx->shared->lock);
            obj = _vorn_lookup_texture(ctx, texture);
            if (obj == nullptr) {
                obj = ctx->driver.NewTextureObject(ctx, texture, target);
                if (obj == nullptr) {
                    _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glBindTexture");
                    return;
                }
                // The starting count of 1 now belongs to the table; the binding made below adds
                // its own.
                _vorn_HashStore(ctx->shared->tex_objects, texture, obj);
            } else if (obj->target != 0 && obj->target != target) {
                _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBindTexture(target mismatch)");
                return;
            } else if (obj->target == 0) {
                // Reached when another context generated the name after the first lookup failed,
                // so its first bind is finished here.
                finish_first_bind(ctx, obj, target);
                obj->target_index = index;
                obj->target = target;
            }
        }
    } else {
        obj = ctx->shared->default_tex[index];
    }
    // The guards above have ended by now; bind_on_unit takes the shared lock itself.
    bind_on_unit(ctx, ctx->texture.active_unit, obj, target, texture != 0);
}

void GLAPIENTRY _vorn_BindTextureUnit(GLuint unit, GLuint texture) {
    gl_context_record *ctx = vorn_current();
    // The unit is checked for name 0 too: a unit past the limit has no record.
    if (texture == 0) {
        if (_vorn_texture_unit_or_error(ctx, unit, "glBindTextureUnit") == nullptr) return;
        unbind_unit(ctx, unit);
        return;
    }
    gl_tex_object *obj = _vorn_lookup_texture(ctx, texture);
    if (obj == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBindTextureUnit(non-gen name)");
        return;
    }
    // A name from glGenTextures that was never bound has no target, hence no slot in the unit.
    // Here no target argument can supply one, unlike in glBindTexture.
    if (obj->target == 0) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glBindTextureUnit(target)");
        return;
    }
    if (_vorn_texture_unit_or_error(ctx, unit, "glBindTextureUnit") == nullptr) return;
    bind_on_unit(ctx, unit, obj, obj->target, true);
}

// Binds a run of units. A bad name costs only its own unit: with names {5, 99, 6} and 99 unknown,
// units first and first + 2 are bound, one error is recorded, and unit first + 1 keeps what it
// had.
void GLAPIENTRY _vorn_BindTextures(GLuint first, GLsizei count, const GLuint *textures) {
    gl_context_record *ctx = vorn_current();
    const uint32_t max = static_cast<uint32_t>(ctx->limits.max_combined_texture_image_units);
    // Summed in 64 bits: first 0xFFFFFFFF with count 2 must not wrap to a small value.
    if (count < 0 || uint64_t{first} + static_cast<uint64_t>(count) > max) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION,
                           "glBindTextures(first=%u + count=%d > the value of "
                           "GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS=%u)",
                           first, count, max);
        return;
    }
    vorn_flush_stored_vertices(ctx);
    // The 32-bit sum cannot wrap here, since the test above has limited it to max. The count is
    // raised once for the whole range.
    if (ctx->texture.units_in_use < static_cast<int32_t>(first + count))
        ctx->texture.units_in_use = static_cast<int32_t>(first + count);
    // A null array resets the whole range, as an array full of zeros would.
    if (textures == nullptr) {
        for (GLsizei i = 0; i < count; ++i) unbind_unit(ctx, first + static_cast<GLuint>(i));
        return;
    }
    gl_name_table *table = ctx->shared->tex_objects;
    // Held over the whole loop, so that all names are looked up in one state of the table. That is
    // why the loop uses the unlocked form of the search.
    _vorn_HashLock(table);
    for (GLsizei i = 0; i < count; ++i) {
        const uint32_t unit = first + static_cast<GLuint>(i);
        if (textures[i] == 0) {
            unbind_unit(ctx, unit);
            continue;
        }
        gl_tex_unit &u = ctx->texture.units[unit];
        // A unit whose current texture already has this name needs no table search.
        gl_tex_object *obj = u.current != nullptr && u.current->name == textures[i]
                                 ? u.current
                                 : static_cast<gl_tex_object *>(_vorn_HashFindUnlocked(table, textures[i]));
        if (obj == nullptr || obj->target == 0) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION,
                               "glBindTextures(textures[%d]=%u is not zero or the name of an existing texture "
                               "object)",
                               i, textures[i]);
            continue;
        }
        const int32_t index = obj->target_index;
        // An unchanged binding costs neither a reference swap nor a driver call, and sets no dirty
        // bit.
        if (u.bindings[index] != obj) {
            _vorn_texture_object_set_ref(&u.bindings[index], obj);
            u.bound_mask |= 1u << index;
            ctx->new_state |= DIRTY_TEXTURE;
            if (ctx->driver.BindTexture != nullptr) ctx->driver.BindTexture(ctx, unit, obj->target, obj);
        }
    }
    _vorn_HashUnlock(table);
}

// Removes the name and this context's uses of the object, but not always the object itself: a
// binding in another context holds its own reference and keeps it alive until that goes. Name 0
// and unknown names are skipped without an error.
void GLAPIENTRY _vorn_DeleteTextures(GLsizei n, const GLuint *textures) {
    gl_context_record *ctx = vorn_current();
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glDeleteTextures(n < 0)");
        return;
    }
    vorn_flush_stored_vertices(ctx);
    if (textures == nullptr) return;
    for (GLsizei i = 0; i < n; ++i) {
        if (textures[i] == 0) continue;
        gl_tex_object *obj = _vorn_lookup_texture(ctx, textures[i]);
        if (obj == nullptr) continue;
        _vorn_lock_texture(ctx);
        // The bound framebuffers let go of it; framebuffers not bound keep their attachments.
        if (obj->render_to_texture) {
            // One framebuffer may be bound for both drawing and reading and is then detached only
            // once. Framebuffer 0 is the window's and has no texture attachments.
            gl_frame_buffer *draw = ctx->draw_buffer, *read = ctx->read_buffer;
            if (draw != nullptr && draw->name != 0 && _vorn_detach_from_framebuffer(ctx, draw, obj))
                ctx->new_state |= DIRTY_BUFFERS;
            if (read != nullptr && read != draw && read->name != 0 && _vorn_detach_from_framebuffer(ctx, read, obj))
                ctx->new_state |= DIRTY_BUFFERS;
        }
        // Without a target the stored index is a filler, and the object cannot be in any slot.
        if (obj->target != 0) {
            const int32_t index = obj->target_index;
            for (int32_t unit = 0; unit < ctx->texture.units_in_use; ++unit) {
                gl_tex_unit &u = ctx->texture.units[unit];
                if (u.bindings[index] != obj) continue;
                // This does not free the object, because the name table still holds its reference.
                // The slot falls back to the default texture, as after a bind of name 0.
                _vorn_texture_object_set_ref(&u.bindings[index], ctx->shared->default_tex[index]);
                u.bound_mask &= ~(1u << index);
            }
        }
        reset_image_units(ctx, obj);
        _vorn_unlock_texture(ctx);
        ctx->new_state |= DIRTY_TEXTURE;
        {
            // The name leaves the table before its reference is dropped; in the other order a
            // lookup could return a freed object.
            util_scoped_lock guard(&ctx->shared->lock);
            _vorn_HashRemove(ctx->shared->tex_objects, textures[i]);
        }
        // The release function works on a slot, so a local stands for the pointer the table held.
        // The object may be freed by this call, and obj must not be used after it.
        gl_tex_object *table_ref = obj;
        _vorn_texture_object_set_ref(&table_ref, nullptr);
    }
}

void GLAPIENTRY _vorn_PrioritizeTextures(GLsizei n, const GLuint *textures, const GLclampf *priorities) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    // Tested before the null arrays, so a negative count is reported whatever the pointers are.
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glPrioritizeTextures");
        return;
    }
    if (priorities == nullptr || textures == nullptr) return;
    for (GLsizei i = 0; i < n; ++i) {
        if (textures[i] == 0) continue;
        gl_tex_object *obj = _vorn_lookup_texture(ctx, textures[i]);
        if (obj == nullptr) continue;
        const float p = priorities[i];
        // Clamps to the range 0 to 1: 1.5 becomes 1, and -2 becomes 0.
        obj->priority = p > 1.0f ? 1.0f : (p >= 0.0f ? p : 0.0f);  // NaN gives 0
    }
    ctx->new_state |= DIRTY_TEXTURE;
}

// Checks the names and nothing else. When all are known the answer is GL_TRUE and residences is
// not written, as GL specifies for textures that are all resident. A 0 or an unknown name ends the
// call with GL_INVALID_VALUE.
GLboolean GLAPIENTRY _vorn_AreTexturesResident(GLsizei n, const GLuint *textures, GLboolean *residences) {
    gl_context_record *ctx = vorn_current();
    if (vorn_inside_begin_end(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "Inside glBegin/glEnd");
        return GL_FALSE;
    }
    if (n < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glAreTexturesResident(n)");
        return GL_FALSE;
    }
    if (textures == nullptr || residences == nullptr) return GL_FALSE;
    for (GLsizei i = 0; i < n; ++i) {
        if (textures[i] == 0 || _vorn_lookup_texture(ctx, textures[i]) == nullptr) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "glAreTexturesResident");
            return GL_FALSE;
        }
    }
    return GL_TRUE;
}

GLboolean GLAPIENTRY _vorn_IsTexture(GLuint texture) {
    gl_context_record *ctx = vorn_current();
    if (vorn_inside_begin_end(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "Inside glBegin/glEnd");
        return GL_FALSE;
    }
    if (texture == 0) return GL_FALSE;
    const gl_tex_object *obj = _vorn_lookup_texture(ctx, texture);
    // A name from glGenTextures counts as a texture only after its first bind, while one from
    // glCreateTextures has a target and counts at once.
    return obj != nullptr && obj->target != 0 ? GL_TRUE : GL_FALSE;
}

namespace {

// The common checks of the invalidate calls; the object, or null after an error.
gl_tex_object *invalidate_checks(gl_context_record *ctx, GLuint texture, GLint level, const char *name) {
    gl_tex_object *obj = _vorn_lookup_texture(ctx, texture);
    if (obj == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(texture)", name);
        return nullptr;
    }
    const bool single_level = obj->target == GL_TEXTURE_RECTANGLE || obj->target == GL_TEXTURE_BUFFER ||
                              obj->target == GL_TEXTURE_2D_MULTISAMPLE ||
                              obj->target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
    // The bound is the max_level parameter, 1000 unless changed, and not the number of images
    // present, so a level that passes may still have no image.
    if (level < 0 || level > obj->max_level || (level != 0 && single_level)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(level)", name);
        return nullptr;
    }
    return obj;
}

}  // namespace

void GLAPIENTRY _vorn_InvalidateTexImage(GLuint texture, GLint level) {
    // Invalidating merely permits the contents to be dropped, so once the arguments are checked
    // the data is left as it is.
    invalidate_checks(vorn_current(), texture, level, "glInvalidateTexImage");
}

void GLAPIENTRY _vorn_InvalidateTexSubImage(GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                            GLint zoffset, GLsizei width, GLsizei height, GLsizei depth) {
    gl_context_record *ctx = vorn_current();
    gl_tex_object *obj = invalidate_checks(ctx, texture, level, "glInvalidateTexSubImage");
    if (obj == nullptr) return;
    if (width < 0 || height < 0 || depth < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glInvalidateTexSubImage(width, height or depth < 0)");
        return;
    }
    // The level check allows values up to max_level, which can lie past the image array; without
    // this return the next line would read outside it.
    if (level >= static_cast<GLint>(VORN_MAX_TEXTURE_LEVELS)) return;
    // For a cube map, face 0 supplies the sizes.
    const gl_tex_image *image = obj->images[0][level];
    if (image == nullptr) return;
    const int64_t b = image->border;
    // The starting values describe a 1 by 1 by 1 image without a border, and the switch widens the
    // axes a target has. On a 1D texture, yoffset 0 with height 1 fits and height 2 does not.
    int64_t xb = 0, xw = 1, yb = 0, yh = 1, zb = 0, zd = 1;
    switch (obj->target) {
    case GL_TEXTURE_BUFFER: break;
    case GL_TEXTURE_1D: xb = b, xw = image->width; break;
    // The rows are layers here, so they have a count but no border; the depth of the array targets
    // below is treated the same way.
    case GL_TEXTURE_1D_ARRAY: xb = b, xw = image->width, yh = image->height; break;
    case GL_TEXTURE_2D_ARRAY: case GL_TEXTURE_CUBE_MAP_ARRAY: case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
        xb = b, xw = image->width, yb = b, yh = image->height, zd = image->depth;
        break;
    case GL_TEXTURE_3D:
        xb = b, xw = image->width, yb = b, yh = image->height, zb = b, zd = image->depth;
        break;
    default: xb = b, xw = image->width, yb = b, yh = image->height; break;
    }
    const char *fault = nullptr;
    // Only the first fault is reported, in the order x, y, z. The sums are made in 64 bits, so an
    // offset of 2147483647 with width 1 gives 2147483648 and is refused, where 32 bits would
    // overflow.
    if (xoffset < -xb) fault = "xoffset";
    else if (int64_t{xoffset} + width > xw + xb) fault = "xoffset+width";
    else if (yoffset < -yb) fault = "yoffset";
    else if (int64_t{yoffset} + height > yh + yb) fault = "yoffset+height";
    else if (zoffset < -zb) fault = "zoffset";
    else if (int64_t{zoffset} + depth > zd + zb) fault = "zoffset+depth";
    if (fault != nullptr) _vorn_record_error(ctx, GL_INVALID_VALUE, "glInvalidateSubTexImage(%s)", fault);
}
