// glGenerateMipmap in the tracker: room for the levels in the object's resource, the levels
// built by blitting each from the one above (the core's CPU builder when the driver cannot),
// and the level images pointed at the resource.
#include "vorn/tracker/st_gen_mipmap.h"

#include "pipe/p_refcount.h"
#include "pipe/util/u_draw_quad.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/mipmap.h"
#include "vorn/tracker/st_cb_texture.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_texture.h"

uint32_t st_mipmap_level_count(gl_context_record *, gl_tex_object *obj, GLenum target) {
    const uint32_t face = _vorn_tex_target_to_face(target);
    const int32_t base = obj->base_level;
    if (base < 0 || base >= static_cast<int32_t>(VORN_MAX_TEXTURE_LEVELS) || obj->images[face][base] == nullptr)
        return 0;
    int64_t n = int64_t{obj->images[face][base]->max_num_levels} + base;
    if (int64_t{obj->max_level} + 1 < n) n = int64_t{obj->max_level} + 1;
    if (obj->immutable && int64_t{obj->num_levels} < n) n = obj->num_levels;
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

namespace {


void st_GenerateMipmap(gl_context_record *ctx, GLenum target, gl_tex_object *texture) {
    st_tracker_context *st = ctx->st_context;
    st_tracker_texture *obj = st_tracker_texture_of(texture);
    if (obj->resource == nullptr) return;
    const uint32_t n = st_mipmap_level_count(ctx, texture, target);
    if (n <= 1) return;
    const uint32_t base = static_cast<uint32_t>(texture->base_level);
    const uint32_t last = n - 1;
    obj->last_level = last;
    if (!texture->immutable) {
        pipe_resource *old = obj->resource;
        if (old->last_level < last) {
            pipe_resource *bigger = st_texture_create(st, old->target, old->format, last, old->width, old->height,
                                                      old->depth, old->array_size, 0, old->bind);
            if (bigger != nullptr) {
                // The images still hold the old resource; completion copies them across.
                obj->resource = bigger;
                pipe_resource_set_ref(&old, nullptr);
                st_texture_release_all_sampler_views(obj);
            }
        }
        st_texture_complete_storage(ctx, texture);
        if (obj->resource == nullptr) return;
    }
    pipe_resource *r = obj->resource;
    uint32_t first_layer = 0, last_layer = 0;
    if (target == GL_TEXTURE_3D) {
        last_layer = st_minify(r->depth, base) - 1;
    } else if (target == GL_TEXTURE_1D_ARRAY || target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY) {
        last_layer = r->array_size - 1;
    } else if (r->target == PIPE_TARGET_CUBE) {
        first_layer = last_layer = _vorn_tex_target_to_face(target);
    }
    if (!util_make_mipmaps_by_blit(st->pipe, r, r->format, base, last, first_layer, last_layer))
        _vorn_generate_mipmap_levels(ctx, target, texture);

    const uint32_t face = _vorn_tex_target_to_face(target);
    for (uint32_t level = base + 1; level <= last && level < VORN_MAX_TEXTURE_LEVELS; ++level) {
        const gl_tex_image *src = texture->images[face][level - 1];
        gl_tex_image *dst = _vorn_texture_image_obtain(ctx, texture, target, static_cast<GLint>(level));
        if (src == nullptr || dst == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "generating mipmaps");
            return;
        }
        ctx->driver.FreeTextureImageBuffer(ctx, dst);
        const uint32_t w = st_minify(r->width, level);
        const uint32_t h = texture->target == GL_TEXTURE_1D_ARRAY ? r->array_size : st_minify(r->height, level);
        const uint32_t d = texture->target == GL_TEXTURE_2D_ARRAY || texture->target == GL_TEXTURE_CUBE_MAP_ARRAY
                               ? r->array_size
                               : st_minify(r->depth, level);
        _vorn_init_teximage_fields(ctx, dst, static_cast<GLint>(w), static_cast<GLint>(h), static_cast<GLint>(d),
                                   static_cast<GLint>(src->border), src->internal_format, src->format);
        pipe_resource_set_ref(&st_tracker_texture_image_of(dst)->resource, r);
    }
}

}  // namespace

void st_install_mipmap_hooks(gl_driver_hooks *h) { h->GenerateMipmap = st_GenerateMipmap; }
