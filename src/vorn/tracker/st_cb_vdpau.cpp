// Video-surface hooks: mapping makes the surface's resource (an output surface, or one field of
// a video surface's plane) the storage of the texture and its level-0 image; unmapping lets go
// of it. Everything the video library returns is checked before use, and only resources of the
// tracker's own pipe driver are taken.
#include "vorn/tracker/st_cb_vdpau.h"

#include <stdint.h>

#include "pipe/p_context.h"
#include "pipe/p_refcount.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/new_state.h"
#include "vorn/main/texture_image.h"
#include "vorn/tracker/st_cb_texture.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_format.h"
#include "vorn/tracker/st_texture.h"

namespace {

// Video-library handles are 32-bit values carried in pointer-sized GL arguments.
uint32_t vdp_handle(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

void *lookup_procedure(const gl_context_record *ctx, uint32_t id) {
    const auto get_proc =
        reinterpret_cast<st_vdpau_get_proc_address_fn>(const_cast<void *>(ctx->vdpau.get_proc_address));
    if (get_proc == nullptr) return nullptr;
    void *function = nullptr;
    if (get_proc(vdp_handle(ctx->vdpau.device), id, &function) != 0) return nullptr;
    return function;
}

// The resource of an output surface, or of plane index / 2 of a video surface; null when any
// step fails.
pipe_resource *surface_resource(const gl_context_record *ctx, bool output, const void *surface, uint32_t index) {
    if (output) {
        const auto fn = reinterpret_cast<st_vdpau_output_surface_fn>(
            lookup_procedure(ctx, ST_VDPAU_OUTPUT_SURFACE_RESOURCE));
        return fn != nullptr ? fn(vdp_handle(surface)) : nullptr;
    }
    const auto fn = reinterpret_cast<st_vdpau_video_surface_fn>(lookup_procedure(ctx, ST_VDPAU_VIDEO_SURFACE_BUFFER));
    st_vdpau_video_buffer *buffer = fn != nullptr ? fn(vdp_handle(surface)) : nullptr;
    if (buffer == nullptr || buffer->get_sampler_view_planes == nullptr) return nullptr;
    pipe_sampler_view **planes = buffer->get_sampler_view_planes(buffer);
    if (planes == nullptr) return nullptr;
    const pipe_sampler_view *plane = planes[index / 2];
    return plane != nullptr ? plane->texture : nullptr;
}

void st_VDPAUMapSurface(gl_context_record *ctx, GLenum, GLenum, GLboolean output, gl_tex_object *texture,
                        gl_tex_image *image, const void *surface, GLuint index) {
    st_tracker_context *st = ctx->st_context;
    // Video surfaces have four textures (two fields of two planes), output surfaces one.
    const uint32_t layer = output ? 0 : index & 1;
    pipe_resource *res = output || index < 4 ? surface_resource(ctx, output != 0, surface, index) : nullptr;
    if (res == nullptr || res->driver != st->pipe->driver || layer >= res->array_size) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "VDPAUMapSurfacesNV");
        return;
    }
    st_tracker_texture *obj = st_tracker_texture_of(texture);
    st_texture_become_surface_based(ctx, obj);
    _vorn_init_teximage_fields(ctx, image, static_cast<GLint>(res->width), static_cast<GLint>(res->height), 1, 0,
                               GL_RGBA, static_cast<uint32_t>(st_pipe_format_to_vorn(res->format)));
    pipe_resource_set_ref(&obj->resource, res);
    st_texture_release_all_sampler_views(obj);
    pipe_resource_set_ref(&st_tracker_texture_image_of(image)->resource, obj->resource);

    // This context's view shows the surface's field: one layer, every level.
    if (pipe_sampler_view **slot = st_texture_view_slot(st, obj); slot != nullptr) {
        pipe_sampler_view templ{};
        templ.target = res->target;
        templ.format = res->format;
        templ.u.tex.first_level = 0;
        templ.u.tex.last_level = res->last_level;
        templ.u.tex.first_layer = templ.u.tex.last_layer = static_cast<uint16_t>(layer);
        templ.swizzle = texture->packed_swizzle;
        pipe_sampler_view *view = st->pipe->new_sampler_view(st->pipe, res, &templ);
        pipe_sampler_view_set_ref(slot, nullptr);
        *slot = view;  // the creation reference
    }
    obj->width0 = res->width;
    obj->height0 = res->height;
    obj->depth0 = 1;
    obj->surface_format = res->format;
    texture->base_complete = texture->mipmap_complete = 0;
    ctx->new_state |= DIRTY_TEXTURE;
}

void st_VDPAUUnmapSurface(gl_context_record *ctx, GLenum, GLenum, GLboolean, gl_tex_object *texture,
                          gl_tex_image *image, const void *, GLuint) {
    st_tracker_texture *obj = st_tracker_texture_of(texture);
    pipe_resource_set_ref(&obj->resource, nullptr);
    st_texture_release_all_sampler_views(obj);
    if (image != nullptr) pipe_resource_set_ref(&st_tracker_texture_image_of(image)->resource, nullptr);
    texture->base_complete = texture->mipmap_complete = 0;
    ctx->new_state |= DIRTY_TEXTURE;
    // The video library may reuse the surface once unmapped: rendering that reads it is finished here.
    st_flush_context(ctx->st_context, nullptr, 0);
}

}  // namespace

void st_install_vdpau_hooks(gl_driver_hooks *h) {
    h->VDPAUMapSurface = st_VDPAUMapSurface;
    h->VDPAUUnmapSurface = st_VDPAUUnmapSurface;
}
