// Texture helpers shared by the texture, renderbuffer, mipmap and pixel hooks: texture
// creation, GL targets and sizes in pipe terms, image fit, slice mappings, level copies and
// the per-context sampler-view slots of a texture object.
#pragma once
#include <stdint.h>

#include "gl/vorn_gl.h"
#include "pipe/p_state.h"

struct gl_context_record;
struct gl_tex_image;
struct st_tracker_context;
struct st_tracker_texture;
struct st_tracker_texture_image;

struct st_pipe_dims {
    uint32_t width, height, depth, array_size;
};

// The size of a level: the level-0 size halved per level, at least 1.
inline uint32_t st_minify(uint32_t size, uint32_t level) {
    const uint32_t s = level < 32 ? size >> level : 0;
    return s > 0 ? s : 1;
}

pipe_texture_target st_gl_target_to_pipe(GLenum target);
st_pipe_dims st_gl_dims_to_pipe(GLenum target, uint32_t width, uint32_t height, uint32_t depth);

// A texture resource (default usage), or null when the driver refuses.
pipe_resource *st_texture_create(st_tracker_context *st, pipe_texture_target target, pipe_format format,
                                 uint32_t last_level, uint32_t width, uint32_t height, uint32_t depth,
                                 uint32_t array_size, uint32_t samples, uint32_t bind);
// Whether the resource can hold the image at the image's level.
bool st_texture_matches_image(st_tracker_context *st, const pipe_resource *resource, const gl_tex_image *image);

// Maps one slice of an image (its own resource or the object's) and keeps the mapping in the
// image's entry of that slice; null when the image has no resource or the mapping fails.
void *st_texture_image_map(st_tracker_context *st, st_tracker_texture_image *image, uint32_t usage, uint32_t x,
                           uint32_t y, uint32_t slice, uint32_t width, uint32_t height, pipe_mapping **mapping);
void st_texture_image_unmap(st_tracker_context *st, st_tracker_texture_image *image, uint32_t slice);
// The level of the image within the resource it holds: its own level in the object's
// resource (after a view's first level), 0 in a resource of its own.
uint32_t st_texture_image_level(const st_tracker_texture_image *image);
// The entry of a slice after the view and face offsets that st_texture_image_map adds.
uint32_t st_texture_image_slice_index(const st_tracker_texture_image *image, uint32_t slice);

// Copies every layer of one level into another of the same size; nothing when sizes differ.
void st_texture_copy_levels(pipe_context *pipe, pipe_resource *dst, uint32_t dst_level, pipe_resource *src,
                            uint32_t src_level, uint32_t face);

// Sampler-view slots: at most one view per pipe context. Callers hold the shared texture lock.
pipe_sampler_view **st_texture_view_slot(st_tracker_context *st, st_tracker_texture *obj);
void st_texture_drop_context_view(st_tracker_context *st, st_tracker_texture *obj);
void st_texture_release_sampler_views(st_tracker_context *st, st_tracker_texture *obj);
void st_texture_free_view_array(st_tracker_texture *obj);

pipe_resource *st_new_colormap_texture(gl_context_record *ctx);
// The blit mask copying between images of these base formats.
uint32_t st_blit_mask_for_formats(GLenum src_base, GLenum dst_base);
