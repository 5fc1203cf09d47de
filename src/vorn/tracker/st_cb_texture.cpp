// Texture hooks: the tracker's object and image records, made and destroyed for the core,
// with the pipe resources, sampler views and slice mappings they hold released on the way.
#include "vorn/tracker/st_cb_texture.h"

#include <stdlib.h>

#include "pipe/p_context.h"
#include "pipe/p_refcount.h"
#include "vorn/main/context.h"
#include "vorn/main/mipmap.h"
#include "vorn/main/texgetimage.h"
#include "vorn/main/texstorage.h"
#include "vorn/main/texstore.h"
#include "vorn/tracker/st_context.h"

namespace {

gl_tex_object *st_NewTextureObject(gl_context_record *ctx, GLuint name, GLenum target) {
    auto *obj = static_cast<st_tracker_texture *>(calloc(1, sizeof(st_tracker_texture)));
    if (obj == nullptr) return nullptr;
    _vorn_texture_object_init(ctx, &obj->base, name, target);
    return &obj->base;
}

void st_DeleteTexture(gl_context_record *ctx, gl_tex_object *texture) {
    st_tracker_texture *obj = st_tracker_texture_of(texture);
    pipe_resource_set_ref(&obj->resource, nullptr);
    st_texture_release_all_sampler_views(obj);
    free(obj->sampler_views);
    obj->sampler_views = nullptr;
    // The core deletes the images through the hooks and frees the record.
    _vorn_texture_object_destroy(ctx, texture);
}

gl_tex_image *st_NewTextureImage(gl_context_record *) {
    auto *image = static_cast<st_tracker_texture_image *>(calloc(1, sizeof(st_tracker_texture_image)));
    if (image == nullptr) return nullptr;
    image->base.fixed_sample_locations = true;
    return &image->base;
}

void st_FreeTextureImageBuffer(gl_context_record *ctx, gl_tex_image *texture_image) {
    st_tracker_texture_image *image = st_tracker_texture_image_of(texture_image);
    // A slice still mapped holds a reference to its resource: it is unmapped first, and a
    // temporary buffer standing in for it is dropped undecoded.
    pipe_context *pipe = ctx->st_context != nullptr ? ctx->st_context->pipe : nullptr;
    for (uint32_t i = 0; i < image->num_mappings; ++i) {
        st_texture_mapping &m = image->mappings[i];
        free(m.temp_data);
        if (m.mapping != nullptr && pipe != nullptr) pipe->unmap_resource(pipe, m.mapping);
    }
    free(image->mappings);
    image->mappings = nullptr;
    image->num_mappings = 0;
    pipe_resource_set_ref(&image->resource, nullptr);
}

void st_DeleteTextureImage(gl_context_record *ctx, gl_tex_image *image) {
    ctx->driver.FreeTextureImageBuffer(ctx, image);
    free(st_tracker_texture_image_of(image));
}

// Texture images have no pipe storage yet: every storage request fails and every mapping
// comes back empty, so uploads, storage, mipmaps and read-back through the core's software
// paths record GL_OUT_OF_MEMORY instead of reaching empty hook slots.
// TODO(issue 30): pipe-backed image storage and slice mappings replace these three.
GLboolean st_AllocTextureImageBuffer(gl_context_record *, gl_tex_image *) { return GL_FALSE; }

void st_MapTextureImageSlice(gl_context_record *, gl_tex_image *, GLuint, GLuint, GLuint, GLuint, GLuint, GLbitfield,
                             GLubyte **map_out, GLint *row_stride_out) {
    *map_out = nullptr;
    *row_stride_out = 0;
}

void st_UnmapTextureImageSlice(gl_context_record *, gl_tex_image *, GLuint) {}

}  // namespace

void st_texture_release_all_sampler_views(st_tracker_texture *obj) {
    for (uint32_t i = 0; i < obj->num_sampler_views; ++i) pipe_sampler_view_set_ref(&obj->sampler_views[i], nullptr);
}

void st_install_texture_hooks(gl_driver_hooks *h) {
    h->NewTextureObject = st_NewTextureObject;
    h->DeleteTexture = st_DeleteTexture;
    h->NewTextureImage = st_NewTextureImage;
    h->DeleteTextureImage = st_DeleteTextureImage;
    h->FreeTextureImageBuffer = st_FreeTextureImageBuffer;
    h->AllocTextureImageBuffer = st_AllocTextureImageBuffer;
    h->MapTextureImageSlice = st_MapTextureImageSlice;
    h->UnmapTextureImageSlice = st_UnmapTextureImageSlice;
    // The core's software paths, over the mappings above.
    h->TexImage = _vorn_store_teximage_default;
    h->TexSubImage = _vorn_store_texsubimage_default;
    h->GetTexSubImage = _vorn_get_texsubimage_default;
    h->AllocTexStorage = _vorn_alloc_texture_storage_default;
    h->GenerateMipmap = _vorn_generate_mipmap_levels;
}
