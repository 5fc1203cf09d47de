// Texture objects and images in the tracker: an object owns one pipe texture resource for all
// its levels and the sampler views made of it; an image shares that resource or, until the
// object is completed, holds one of its own, with its mappings of single slices.
#pragma once
#include <stdint.h>

#include "pipe/p_state.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

struct gl_driver_hooks;
struct st_tracker_context;

struct st_tracker_texture {
    gl_tex_object base;  // first: the core's view
    uint32_t last_level;  // the last level the resource must hold
    uint32_t width0, height0, depth0;  // size of level 0, as guessed or set
    pipe_resource *resource;  // one reference
    uint32_t num_sampler_views;
    pipe_sampler_view **sampler_views;  // counted, one slot per context that made one
    uint8_t surface_based;  // the resource comes from outside and is not re-made from the images
    pipe_format surface_format;  // view format while surface-based
};

// One mapped slice. Compressed formats the driver cannot sample are stored decoded: the caller
// sees the compressed rows in the temporary buffer, decoded into the real mapping at unmap
// when the mapping was for writing.
struct st_texture_mapping {
    pipe_mapping *mapping;
    uint8_t *temp_data;
    uint32_t temp_stride;
    void *real_data;  // set only for writing mappings, whose blocks are decoded at unmap
    uint32_t x, y, width, height;  // the mapped box
};

struct st_tracker_texture_image {
    gl_tex_image base;  // first: the core's view
    pipe_resource *resource;  // the object's resource or one of the image's own
    st_texture_mapping *mappings;  // one entry per slice
    uint32_t num_mappings;
    // The compressed blocks of an image the resource holds decoded, all slices, so that
    // compressed read-back returns what was stored.
    uint8_t *blocks;
    uint32_t blocks_stride, blocks_slice_size, blocks_slices;
};

inline st_tracker_texture *st_tracker_texture_of(gl_tex_object *obj) {
    return reinterpret_cast<st_tracker_texture *>(obj);
}
inline st_tracker_texture_image *st_tracker_texture_image_of(gl_tex_image *image) {
    return reinterpret_cast<st_tracker_texture_image *>(image);
}

// Drops every sampler view of the object; each view is freed by the context that made it.
void st_texture_release_all_sampler_views(st_tracker_texture *obj);

// Bind flags a texture of the format gets: sampler view and render target or depth-stencil
// where the driver supports them.
uint32_t st_default_bind_flags(st_tracker_context *st, pipe_format format);
// Gives the object a resource holding all its images; false with GL_OUT_OF_MEMORY when none
// can be made. Called before the texture is sampled or rendered to.
bool st_texture_complete_storage(gl_context_record *ctx, gl_tex_object *obj);
// Leaves a resource from outside before new images are specified: the object's images are
// cleared and this one keeps its size with a format chosen again for (format, type).
void st_teximage_leave_surface(gl_context_record *ctx, gl_tex_image *image, GLenum format, GLenum type);
// Moves the object to a resource from outside (external image, video surface): its images are
// cleared the first time.
void st_texture_become_surface_based(gl_context_record *ctx, st_tracker_texture *obj);

void st_install_texture_hooks(gl_driver_hooks *hooks);
// The upload, read-back and copy hooks (st_cb_texupload.cpp).
void st_install_texture_transfer_hooks(gl_driver_hooks *hooks);
