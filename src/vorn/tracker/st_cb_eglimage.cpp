// Copies between images, and external images bound to textures and renderbuffers.
#include "vorn/tracker/st_cb_eglimage.h"

#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_refcount.h"
#include "pipe/util/u_blitter.h"
#include "vorn/main/new_state.h"
#include "vorn/main/context.h"
#include "vorn/main/framebuffer.h"
#include "vorn/tracker/st_cb_texture.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_format.h"
#include "vorn/tracker/st_framebuffer.h"
#include "vorn/tracker/st_renderbuffer.h"
#include "vorn/tracker/st_texture.h"

namespace {

// The resource and level an image or renderbuffer keeps its texels in.
bool image_storage(gl_tex_image *image, gl_render_buffer *rb, pipe_resource **resource, uint32_t *level) {
    // An image takes precedence when both are given. The result is false when neither is given or
    // when the one chosen has no resource yet.
    if (image != nullptr) {
        const st_tracker_texture_image *i = st_tracker_texture_image_of(image);
        *resource = i->resource;
        *level = st_texture_image_level(i);
    } else if (rb != nullptr) {
        // A renderbuffer may show one level of a larger texture, so the level comes from its
        // surface; without a surface it is 0.
        st_tracker_renderbuffer *r = st_renderbuffer_of(rb);
        *resource = r->texture;
        *level = r->surface != nullptr ? r->surface->u.tex.level : 0;
    } else {
        return false;
    }
    return *resource != nullptr;
}

// Both ends are resolved to a resource and level first, and nothing is copied if either has no
// storage. Each call copies a single slice, sz to dz, as the box depth of 1 shows. The destination
// offsets are cast to unsigned and so must not be negative.
void st_CopyImageSubData(gl_context_record *ctx, gl_tex_image *src_image, gl_render_buffer *src_rb, GLint sx,
                         GLint sy, GLint sz, gl_tex_image *dst_image, gl_render_buffer *dst_rb, GLint dx, GLint dy,
                         GLint dz, GLsizei width, GLsizei height) {
    pipe_resource *src = nullptr, *dst = nullptr;
    uint32_t src_level = 0, dst_level = 0;
    if (!image_storage(src_image, src_rb, &src, &src_level) || !image_storage(dst_image, dst_rb, &dst, &dst_level))
        return;
    pipe_context *pipe = ctx->st_context->pipe;
    const pipe_region box{sx, sy, sz, width, height, 1};
    pipe->copy_resource_region(pipe, dst, dst_level, static_cast<uint32_t>(dx), static_cast<uint32_t>(dy),
                               static_cast<uint32_t>(dz), src, src_level, &box);
}

void st_EGLImageTargetTexture2D(gl_context_record *ctx, GLenum, gl_tex_object *texture, gl_tex_image *image,
                                void *handle) {
    // The lookup hands over a reference, dropped below once the texture has taken its own on the
    // underlying resource. When there is no surface, the texture keeps its old contents.
    pipe_surface *surface = st_get_egl_image_surface(ctx->st_context, handle);
    if (surface == nullptr) return;
    st_bind_surface_to_texture(ctx, texture, image, surface);
    pipe_surface_set_ref(&surface, nullptr);
}

void st_EGLImageTargetRenderbufferStorage(gl_context_record *ctx, gl_render_buffer *rb, void *handle) {
    pipe_surface *surface = st_get_egl_image_surface(ctx->st_context, handle);
    if (surface == nullptr) return;
    st_tracker_renderbuffer *r = st_renderbuffer_of(rb);
    const pipe_format f = surface->format;
    const util_format_desc *desc = util_format_get_desc(f);
    // RGBA stands unless the format shows otherwise. Stencil-only is picked out first, because the
    // depth/stencil branch can only yield a base that includes depth.
    GLenum base = GL_RGBA;
    if (f == PIPE_FORMAT_S8_UINT) {
        base = GL_STENCIL_INDEX;
    } else if (desc != nullptr && desc->colorspace == UTIL_FORMAT_COLORSPACE_ZS) {
        base = util_format_stencil_part(f) != PIPE_FORMAT_NONE ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT;
    } else if (desc != nullptr && (desc->layout == UTIL_FORMAT_LAYOUT_SUBSAMPLED || desc->swizzle[3] == PIPE_SWIZZLE_1)) {
        base = GL_RGB;
    }
    rb->width = surface->width;
    rb->height = surface->height;
    rb->format = static_cast<uint32_t>(st_pipe_format_to_vorn(f));
    rb->base_format = base;
    rb->internal_format = base;
    r->format = f;
    // The renderbuffer takes its references to the surface and its texture before the local one
    // goes; dropping that first could free the surface while it is still being read.
    pipe_surface_set_ref(&r->surface, surface);
    pipe_resource_set_ref(&r->texture, surface->texture);
    pipe_surface_set_ref(&surface, nullptr);
}

}  // namespace

// Makes the surface's resource the storage of both the texture object and the given image,
// described as one 2-D image of depth 1 without border. The caller keeps its own surface
// reference.
void st_bind_surface_to_texture(gl_context_record *ctx, gl_tex_object *texture, gl_tex_image *image,
                                pipe_surface *surface) {
    st_tracker_texture *obj = st_tracker_texture_of(texture);
    st_texture_become_surface_based(ctx, obj);
    const pipe_format f = surface->format;
    const GLint internal = util_format_test_has_alpha(f) ? GL_RGBA : GL_RGB;
    _vorn_init_teximage_fields(ctx, image, static_cast<GLint>(surface->width), static_cast<GLint>(surface->height), 1,
                               0, internal, static_cast<uint32_t>(st_pipe_format_to_vorn(f)));
    pipe_resource_set_ref(&obj->resource, surface->texture);
    // Existing sampler views refer to the previous resource, so they must go or sampling would
    // still read the old storage.
    st_texture_release_all_sampler_views(obj);
    pipe_resource_set_ref(&st_tracker_texture_image_of(image)->resource, obj->resource);
    obj->width0 = surface->width;
    obj->height0 = surface->height;
    obj->depth0 = 1;
    obj->surface_format = f;
    // Completeness found for the old image no longer holds; clearing it and marking textures dirty
    // has the state worked out again before it is used.
    texture->base_complete = texture->mipmap_complete = 0;
    ctx->new_state |= DIRTY_TEXTURE;
}

// Kept apart from the EGL image hooks, so a driver table can have either set without the other.
void st_install_copy_image_hooks(gl_driver_hooks *h) { h->CopyImageSubData = st_CopyImageSubData; }

void st_install_egl_image_hooks(gl_driver_hooks *h) {
    h->EGLImageTargetTexture2D = st_EGLImageTargetTexture2D;
    h->EGLImageTargetRenderbufferStorage = st_EGLImageTargetRenderbufferStorage;
}
