// Texture helpers: creation, target and size mapping, image fit, slice mappings, level copies
// and sampler-view slots.
#include "vorn/tracker/st_texture.h"

#include <stdlib.h>
#include <string.h>

#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "vorn/main/context.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"
#include "vorn/tracker/st_cb_texture.h"
#include "vorn/tracker/st_context.h"
#include "pipe/format/u_format.h"
#include "vorn/tracker/st_format.h"

pipe_texture_target st_gl_target_to_pipe(GLenum target) {
    if (_vorn_is_cube_face(target)) return PIPE_TARGET_CUBE;
    switch (target) {
    case GL_TEXTURE_1D: case GL_PROXY_TEXTURE_1D: return PIPE_TARGET_1D;
    case GL_TEXTURE_2D: case GL_PROXY_TEXTURE_2D: case GL_TEXTURE_EXTERNAL_OES: case GL_TEXTURE_2D_MULTISAMPLE:
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE: return PIPE_TARGET_2D;
    case GL_TEXTURE_3D: case GL_PROXY_TEXTURE_3D: return PIPE_TARGET_3D;
    case GL_TEXTURE_CUBE_MAP: case GL_PROXY_TEXTURE_CUBE_MAP: return PIPE_TARGET_CUBE;
    case GL_TEXTURE_RECTANGLE: case GL_PROXY_TEXTURE_RECTANGLE: return PIPE_TARGET_RECT;
    case GL_TEXTURE_1D_ARRAY: case GL_PROXY_TEXTURE_1D_ARRAY: return PIPE_TARGET_1D_ARRAY;
    case GL_TEXTURE_2D_ARRAY: case GL_PROXY_TEXTURE_2D_ARRAY: case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY: return PIPE_TARGET_2D_ARRAY;
    case GL_TEXTURE_CUBE_MAP_ARRAY: case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY: return PIPE_TARGET_CUBE_ARRAY;
    default: return PIPE_TARGET_BUFFER;
    }
}

st_pipe_dims st_gl_dims_to_pipe(GLenum target, uint32_t w, uint32_t h, uint32_t d) {
    if (_vorn_is_cube_face(target)) return {w, h, 1, 6};
    switch (target) {
    case GL_TEXTURE_1D: case GL_PROXY_TEXTURE_1D: return {w, 1, 1, 1};
    case GL_TEXTURE_2D: case GL_PROXY_TEXTURE_2D: case GL_TEXTURE_RECTANGLE: case GL_PROXY_TEXTURE_RECTANGLE:
    case GL_TEXTURE_EXTERNAL_OES: case GL_TEXTURE_2D_MULTISAMPLE: case GL_PROXY_TEXTURE_2D_MULTISAMPLE:
        return {w, h, 1, 1};
    case GL_TEXTURE_CUBE_MAP: case GL_PROXY_TEXTURE_CUBE_MAP: return {w, h, 1, 6};
    case GL_TEXTURE_1D_ARRAY: case GL_PROXY_TEXTURE_1D_ARRAY: return {w, 1, 1, h};
    case GL_TEXTURE_2D_ARRAY: case GL_PROXY_TEXTURE_2D_ARRAY: case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY: return {w, h, 1, d};
    case GL_TEXTURE_CUBE_MAP_ARRAY: case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY:
        // The layer count is whole cubes; depth is at most the layer limit, so nothing wraps.
        return {w, h, 1, (d + 5) / 6 * 6};
    default: return {w, h, d, 1};
    }
}

pipe_resource *st_texture_create(st_tracker_context *st, pipe_texture_target target, pipe_format format,
                                 uint32_t last_level, uint32_t width, uint32_t height, uint32_t depth,
                                 uint32_t array_size, uint32_t samples, uint32_t bind) {
    pipe_resource templ{};
    templ.target = target;
    templ.format = format;
    templ.width = width;
    templ.height = height;
    templ.depth = depth;
    templ.array_size = array_size;
    templ.last_level = static_cast<uint8_t>(last_level);
    templ.nr_samples = static_cast<uint8_t>(samples);
    templ.usage = PIPE_USAGE_DEFAULT;
    templ.bind = bind;
    pipe_driver *driver = st->pipe->driver;
    return driver->new_resource(driver, &templ);
}

namespace {


}  // namespace

bool st_texture_matches_image(st_tracker_context *st, const pipe_resource *resource, const gl_tex_image *image) {
    if (image->border != 0) return false;
    if (st_vorn_format_to_pipe(st, static_cast<vorn_format_id>(image->format)) != resource->format) return false;
    const st_pipe_dims d = st_gl_dims_to_pipe(image->tex_object->target, image->width, image->height, image->depth);
    const uint32_t level = image->level;
    return st_minify(resource->width, level) == d.width && st_minify(resource->height, level) == d.height &&
           st_minify(resource->depth, level) == d.depth && resource->array_size == d.array_size;
}

uint32_t st_texture_image_slice_index(const st_tracker_texture_image *image, uint32_t slice) {
    const gl_tex_object *obj = image->base.tex_object;
    if (obj->immutable) slice += obj->min_layer;
    return slice + image->base.face;
}

uint32_t st_texture_image_level(const st_tracker_texture_image *image) {
    const gl_tex_object *obj = image->base.tex_object;
    if (image->resource != reinterpret_cast<const st_tracker_texture *>(obj)->resource) return 0;
    return image->base.level + (obj->immutable ? obj->min_level : 0);
}

void *st_texture_image_map(st_tracker_context *st, st_tracker_texture_image *image, uint32_t usage, uint32_t x,
                           uint32_t y, uint32_t slice, uint32_t width, uint32_t height, pipe_mapping **mapping) {
    *mapping = nullptr;
    if (image->resource == nullptr) return nullptr;
    const uint32_t level = st_texture_image_level(image);
    slice = st_texture_image_slice_index(image, slice);
    if (slice >= image->num_mappings) {
        auto *grown = static_cast<st_texture_mapping *>(realloc(image->mappings, (slice + 1) * sizeof(st_texture_mapping)));
        if (grown == nullptr) return nullptr;
        memset(grown + image->num_mappings, 0, (slice + 1 - image->num_mappings) * sizeof(st_texture_mapping));
        image->mappings = grown;
        image->num_mappings = slice + 1;
    }
    const pipe_region box{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(slice),
                          static_cast<int32_t>(width), static_cast<int32_t>(height), 1};
    pipe_context *pipe = st->pipe;
    void *map = pipe->map_resource(pipe, image->resource, level, usage, &box, mapping);
    if (map != nullptr) image->mappings[slice].mapping = *mapping;
    return map;
}

void st_texture_image_unmap(st_tracker_context *st, st_tracker_texture_image *image, uint32_t slice) {
    slice = st_texture_image_slice_index(image, slice);
    if (slice >= image->num_mappings || image->mappings[slice].mapping == nullptr) return;
    st->pipe->unmap_resource(st->pipe, image->mappings[slice].mapping);
    image->mappings[slice].mapping = nullptr;
}

void st_texture_copy_levels(pipe_context *pipe, pipe_resource *dst, uint32_t dst_level, pipe_resource *src,
                            uint32_t src_level, uint32_t face) {
    const uint32_t w = st_minify(src->width, src_level), h = st_minify(src->height, src_level);
    const uint32_t d = st_minify(src->depth, src_level);
    if (w != st_minify(dst->width, dst_level) || h != st_minify(dst->height, dst_level) ||
        d != st_minify(dst->depth, dst_level))
        return;
    const bool array = src->target == PIPE_TARGET_1D_ARRAY || src->target == PIPE_TARGET_2D_ARRAY ||
                       src->target == PIPE_TARGET_CUBE_ARRAY;
    const uint32_t first = array ? 0 : face;
    const uint32_t count = array ? src->array_size : d;
    for (uint32_t i = first; i < first + count; ++i) {
        const pipe_region box{0, 0, static_cast<int32_t>(i), static_cast<int32_t>(w), static_cast<int32_t>(h), 1};
        pipe->copy_resource_region(pipe, dst, dst_level, 0, 0, i, src, src_level, &box);
    }
}

pipe_sampler_view **st_texture_view_slot(st_tracker_context *st, st_tracker_texture *obj) {
    pipe_sampler_view **free_slot = nullptr;
    pipe_sampler_view *other = nullptr;
    for (uint32_t i = 0; i < obj->num_sampler_views; ++i) {
        pipe_sampler_view *v = obj->sampler_views[i];
        if (v == nullptr) {
            free_slot = &obj->sampler_views[i];
        } else if (v->context == st->pipe) {
            return &obj->sampler_views[i];
        } else {
            other = v;
        }
    }
    if (free_slot == nullptr) {
        const uint32_t n = obj->num_sampler_views + 1;
        auto *grown = static_cast<pipe_sampler_view **>(realloc(obj->sampler_views, n * sizeof(pipe_sampler_view *)));
        if (grown == nullptr) return nullptr;
        grown[n - 1] = nullptr;
        obj->sampler_views = grown;
        obj->num_sampler_views = n;
        free_slot = &grown[n - 1];
    }
    // Another context's view of the same texture is a template: the binding code copies it
    // onto this context before use.
    if (other != nullptr) pipe_sampler_view_set_ref(free_slot, other);
    return free_slot;
}

void st_texture_drop_context_view(st_tracker_context *st, st_tracker_texture *obj) {
    for (uint32_t i = 0; i < obj->num_sampler_views; ++i) {
        if (obj->sampler_views[i] != nullptr && obj->sampler_views[i]->context == st->pipe) {
            pipe_sampler_view_set_ref(&obj->sampler_views[i], nullptr);
            return;
        }
    }
}

void st_texture_release_sampler_views(st_tracker_context *, st_tracker_texture *obj) {
    // Each view is freed by the context that made it: a view never outlives its context's
    // pipe objects, and no context frees objects of another.
    st_texture_release_all_sampler_views(obj);
}

void st_texture_free_view_array(st_tracker_texture *obj) {
    free(obj->sampler_views);
    obj->sampler_views = nullptr;
    obj->num_sampler_views = 0;
}

pipe_resource *st_new_colormap_texture(gl_context_record *ctx) {
    st_tracker_context *st = ctx->st_context;
    const pipe_format format =
        st_choose_pipe_format(st, GL_RGBA, GL_NONE, GL_NONE, PIPE_TARGET_2D, 0, PIPE_BIND_SAMPLER_VIEW, false);
    if (format == PIPE_FORMAT_NONE) return nullptr;
    return st_texture_create(st, PIPE_TARGET_2D, format, 0, 256, 256, 1, 1, 0, PIPE_BIND_SAMPLER_VIEW);
}

uint32_t st_blit_mask_for_formats(GLenum src, GLenum dst) {
    switch (dst) {
    case GL_STENCIL_INDEX: return src == GL_STENCIL_INDEX ? PIPE_MASK_S : 0;
    case GL_DEPTH_COMPONENT: return src == GL_DEPTH_COMPONENT || src == GL_DEPTH_STENCIL ? PIPE_MASK_Z : 0;
    case GL_DEPTH_STENCIL:
        switch (src) {
        case GL_STENCIL_INDEX: return PIPE_MASK_S;
        case GL_DEPTH_COMPONENT: return PIPE_MASK_Z;
        case GL_DEPTH_STENCIL: return PIPE_MASK_ZS;
        default: return 0;
        }
    default: return PIPE_MASK_RGBA;
    }
}
