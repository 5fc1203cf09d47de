// Window-system renderbuffers and the renderbuffer mapping hooks.
#include "vorn/tracker/st_renderbuffer.h"

#include <algorithm>
#include <new>
#include <stdlib.h>
#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "pipe/util/u_blitter.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/formats.h"
#include "vorn/main/new_state.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_cb_texture.h"
#include "vorn/tracker/st_format.h"

namespace {

void delete_renderbuffer(gl_render_buffer *rb) {
    st_tracker_renderbuffer *srb = st_renderbuffer_of(rb);
    pipe_surface_set_ref(&srb->surface, nullptr);
    pipe_resource_set_ref(&srb->texture, nullptr);
    free(srb->software);
    free(rb->label);
    srb->~st_tracker_renderbuffer();
    free(srb);
}

// Window colour and depth storage comes from the drawable (the framebuffer's validation
// installs it); only software renderbuffers allocate here.
bool alloc_window_storage(gl_context_record *, gl_render_buffer *rb, GLenum, GLuint width, GLuint height) {
    st_tracker_renderbuffer *srb = st_renderbuffer_of(rb);
    if (rb->software) {
        const uint32_t block = util_format_get_blocksize(srb->format);
        uint64_t size = uint64_t{block} * width * height;
        void *memory = size != 0 ? calloc(1, size) : nullptr;
        if (size != 0 && memory == nullptr) return false;
        free(srb->software);
        srb->software = static_cast<uint8_t *>(memory);
        srb->software_stride = block * width;
    }
    rb->width = width;
    rb->height = height;
    return true;
}

// Storage of a renderbuffer object: a pipe texture and its surface. A format the driver cannot
// render to leaves the stored format VORN_FORMAT_NONE, which completeness reports as unsupported.
bool alloc_object_storage(gl_context_record *ctx, gl_render_buffer *rb, GLenum internal_format, GLuint width,
                          GLuint height) {
    st_tracker_renderbuffer *srb = st_renderbuffer_of(rb);
    st_tracker_context *st = ctx->st_context;
    pipe_surface_set_ref(&srb->surface, nullptr);
    pipe_resource_set_ref(&srb->texture, nullptr);
    // The size is the one asked for even where no storage is made (a zero dimension keeps the
    // other); a failure below makes the core reset it.
    rb->width = width;
    rb->height = height;
    rb->format = VORN_FORMAT_NONE;
    const pipe_format format = st_choose_rb_format(st, internal_format, rb->samples);
    if (format == PIPE_FORMAT_NONE) return true;
    srb->format = format;
    if (width == 0 || height == 0) {
        rb->format = static_cast<uint32_t>(st_pipe_format_to_vorn(format));
        return true;
    }
    const util_format_desc *d = util_format_get_desc(format);
    pipe_resource templ{};
    templ.target = PIPE_TARGET_2D;
    templ.format = format;
    templ.width = width;
    templ.height = height;
    templ.depth = templ.array_size = 1;
    templ.nr_samples = static_cast<uint8_t>(rb->samples);
    templ.usage = PIPE_USAGE_DEFAULT;
    templ.bind = (d != nullptr && d->colorspace == UTIL_FORMAT_COLORSPACE_ZS ? PIPE_BIND_DEPTH_STENCIL
                                                                              : PIPE_BIND_RENDER_TARGET) |
                 PIPE_BIND_SAMPLER_VIEW;
    pipe_driver *driver = st->pipe->driver;
    srb->texture = driver->new_resource(driver, &templ);
    if (srb->texture == nullptr) return false;
    pipe_surface surf_templ{};
    surf_templ.format = format;
    srb->surface = st->pipe->new_surface(st->pipe, srb->texture, &surf_templ);
    if (srb->surface == nullptr) {
        pipe_resource_set_ref(&srb->texture, nullptr);
        return false;
    }
    rb->format = static_cast<uint32_t>(st_pipe_format_to_vorn(format));
    rb->defined = 0;
    return true;
}

}  // namespace

pipe_surface *st_renderbuffer_surface(st_tracker_context *st, gl_render_buffer *rb) {
    st_tracker_renderbuffer *srb = st_renderbuffer_of(rb);
    if (srb->surface == nullptr && srb->texture != nullptr && rb->name != 0) {
        pipe_surface templ{};
        templ.format = srb->format;
        srb->surface = st->pipe->new_surface(st->pipe, srb->texture, &templ);
    }
    return srb->surface;
}

void st_renderbuffer_drop_context_surface(st_tracker_context *st, gl_render_buffer *rb) {
    st_tracker_renderbuffer *srb = st_renderbuffer_of(rb);
    if (srb->surface != nullptr && srb->surface->context == st->pipe) pipe_surface_set_ref(&srb->surface, nullptr);
}

gl_render_buffer *st_NewRenderbuffer(gl_context_record *, GLuint name) {
    void *memory = calloc(1, sizeof(st_tracker_renderbuffer));
    if (memory == nullptr) return nullptr;
    auto *srb = new (memory) st_tracker_renderbuffer{};
    gl_render_buffer *rb = &srb->base;
    _vorn_renderbuffer_init(rb, name);
    rb->delete_fn = delete_renderbuffer;
    rb->alloc_storage = alloc_object_storage;
    return rb;
}

GLenum st_base_format_for_pipe(pipe_format format) {
    const util_format_desc *d = util_format_get_desc(format);
    if (d == nullptr || format == PIPE_FORMAT_NONE) return 0;
    if (d->colorspace == UTIL_FORMAT_COLORSPACE_ZS) {
        const bool depth = d->swizzle[0] != UTIL_FORMAT_SWIZZLE_NONE;
        const bool stencil = d->swizzle[1] != UTIL_FORMAT_SWIZZLE_NONE;
        if (depth && stencil) return GL_DEPTH_STENCIL;
        return depth ? GL_DEPTH_COMPONENT : GL_STENCIL_INDEX;
    }
    if (d->nr_channels == 1 && d->swizzle[0] == 0) return GL_RED;
    if (d->nr_channels == 2 && d->swizzle[0] == 0 && d->swizzle[1] == 1) return GL_RG;
    return util_format_test_has_alpha(format) ? GL_RGBA : GL_RGB;
}

namespace {

struct window_format_row {
    pipe_format format;
    GLenum internal_format;
};
// The pipe formats a drawable may use, with the internal format its renderbuffers report.
constexpr window_format_row kWindowFormats[] = {
    {PIPE_FORMAT_B8G8R8A8_UNORM, GL_RGBA8},         {PIPE_FORMAT_A8R8G8B8_UNORM, GL_RGBA8},
    {PIPE_FORMAT_R8G8B8A8_UNORM, GL_RGBA8},         {PIPE_FORMAT_B8G8R8X8_UNORM, GL_RGB8},
    {PIPE_FORMAT_X8R8G8B8_UNORM, GL_RGB8},          {PIPE_FORMAT_R8G8B8X8_UNORM, GL_RGB8},
    {PIPE_FORMAT_B5G5R5A1_UNORM, GL_RGB5_A1},       {PIPE_FORMAT_B4G4R4A4_UNORM, GL_RGBA4},
    {PIPE_FORMAT_B5G6R5_UNORM, GL_RGB565},          {PIPE_FORMAT_Z16_UNORM, GL_DEPTH_COMPONENT16},
    {PIPE_FORMAT_Z32_UNORM, GL_DEPTH_COMPONENT32},  {PIPE_FORMAT_Z24_UNORM_S8_UINT, GL_DEPTH24_STENCIL8},
    {PIPE_FORMAT_S8_UINT_Z24_UNORM, GL_DEPTH24_STENCIL8}, {PIPE_FORMAT_Z24X8_UNORM, GL_DEPTH_COMPONENT24},
    {PIPE_FORMAT_X8Z24_UNORM, GL_DEPTH_COMPONENT24}, {PIPE_FORMAT_S8_UINT, GL_STENCIL_INDEX8},
    {PIPE_FORMAT_R32G32B32A32_FLOAT, GL_RGBA32F},   {PIPE_FORMAT_R16_UNORM, GL_R16},
    {PIPE_FORMAT_R16G16_UNORM, GL_RG16},            {PIPE_FORMAT_R16G16B16A16_UNORM, GL_RGBA16},
    {PIPE_FORMAT_R16G16B16A16_SNORM, GL_RGBA16_SNORM}, {PIPE_FORMAT_R8_UNORM, GL_R8},
    {PIPE_FORMAT_R8G8_UNORM, GL_RG8},               {PIPE_FORMAT_R16G16B16A16_FLOAT, GL_RGBA16F},
    {PIPE_FORMAT_B8G8R8A8_SRGB, GL_SRGB8_ALPHA8},   {PIPE_FORMAT_A8R8G8B8_SRGB, GL_SRGB8_ALPHA8},
    {PIPE_FORMAT_R8G8B8A8_SRGB, GL_SRGB8_ALPHA8},   {PIPE_FORMAT_B8G8R8X8_SRGB, GL_SRGB8},
    {PIPE_FORMAT_X8R8G8B8_SRGB, GL_SRGB8},          {PIPE_FORMAT_R8G8B8X8_SRGB, GL_SRGB8},
};

}  // namespace

GLenum st_window_internal_format(pipe_format format) {
    for (const window_format_row &r : kWindowFormats)
        if (r.format == format) return r.internal_format;
    return 0;
}

gl_render_buffer *st_new_renderbuffer_fb(pipe_format format, uint32_t samples, bool software) {
    const GLenum internal_format = st_window_internal_format(format);
    if (internal_format == 0) {
        const util_format_desc *d = util_format_get_desc(format);
        _vorn_report_implementation_error(nullptr, "Unexpected format %s in st_new_renderbuffer_fb",
                                          d != nullptr ? d->name : "PIPE_FORMAT_???");
        return nullptr;
    }
    void *memory = calloc(1, sizeof(st_tracker_renderbuffer));
    if (memory == nullptr) {
        if (gl_context_record *ctx = vorn_current())
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "creating renderbuffer");
        return nullptr;
    }
    auto *srb = new (memory) st_tracker_renderbuffer{};
    gl_render_buffer *rb = &srb->base;
    rb->ref_count.store(1, std::memory_order_relaxed);
    rb->name = 0;
    rb->samples = samples;
    rb->base_format = st_base_format_for_pipe(format);
    rb->internal_format = internal_format;
    rb->software = software;
    rb->delete_fn = delete_renderbuffer;
    rb->alloc_storage = alloc_window_storage;
    srb->format = format;
    rb->format = static_cast<uint32_t>(st_pipe_format_to_vorn(format));
    return rb;
}

void st_MapRenderbufferRegion(gl_context_record *ctx, gl_render_buffer *rb, GLuint x, GLuint y,
                              GLuint width, GLuint height, GLbitfield mode, GLubyte **map_out,
                              GLint *row_stride_out) {
    st_tracker_renderbuffer *srb = st_renderbuffer_of(rb);
    *map_out = nullptr;
    *row_stride_out = 0;
    if (x + uint64_t{width} > rb->width || y + uint64_t{height} > rb->height) return;
    const uint32_t block = util_format_get_blocksize(srb->format);
    if (rb->software) {
        if (srb->software == nullptr) return;
        *map_out = srb->software + uint64_t{y} * srb->software_stride + uint64_t{x} * block;
        *row_stride_out = static_cast<GLint>(srb->software_stride);
        return;
    }
    if (srb->texture == nullptr || srb->mapping != nullptr) return;
    pipe_context *pipe = ctx->st_context->pipe;
    // Read and write map directly; the range-discard bit moves to the pipe's discard bit.
    const uint32_t usage = (mode & 3u) | (((mode >> 2) << 8) & 0x1ffu);
    // A window-system buffer keeps its top row first: GL row y is texture row h - y - 1.
    // Renderbuffer objects keep GL rows in order.
    const bool flip = rb->name == 0;
    pipe_region box{};
    box.x = static_cast<int32_t>(x);
    box.y = flip ? static_cast<int32_t>(rb->height - y - height) : static_cast<int32_t>(y);
    box.width = static_cast<int32_t>(width);
    box.height = static_cast<int32_t>(height);
    box.depth = 1;
    // A texture attachment shows one level and layer (slice, cube face) of its texture: the
    // surface's.
    uint32_t level = 0;
    if (const pipe_surface *s = srb->surface; s != nullptr && s->texture == srb->texture) {
        level = s->u.tex.level;
        box.z = static_cast<int32_t>(s->u.tex.first_layer);
    }
    auto *base = static_cast<GLubyte *>(pipe->map_resource(pipe, srb->texture, level, usage, &box, &srb->mapping));
    if (base == nullptr) return;
    const int64_t stride = srb->mapping->stride;
    if (!flip) {
        *map_out = base;
        *row_stride_out = static_cast<GLint>(stride);
        return;
    }
    // Hand back the bottom row with a negative stride so that callers walk GL rows upwards.
    *map_out = base + (height > 0 ? (height - 1) * stride : 0);
    *row_stride_out = static_cast<GLint>(-stride);
}

void st_UnmapRenderbufferRegion(gl_context_record *ctx, gl_render_buffer *rb) {
    st_tracker_renderbuffer *srb = st_renderbuffer_of(rb);
    if (srb->mapping == nullptr) return;
    ctx->st_context->pipe->unmap_resource(ctx->st_context->pipe, srb->mapping);
    srb->mapping = nullptr;
}

namespace {

// The format a renderbuffer's texture is seen through: a surface-based texture object (a
// view) has its own over the shared storage.
pipe_format viewed_format(const gl_render_buffer *rb, const pipe_resource *tex) {
    const gl_tex_object *obj = rb->tex_image != nullptr ? rb->tex_image->tex_object : nullptr;
    if (obj == nullptr) return tex->format;
    const st_tracker_texture *t = st_tracker_texture_of(const_cast<gl_tex_object *>(obj));
    return t->surface_based && t->surface_format != PIPE_FORMAT_NONE ? t->surface_format : tex->format;
}

}  // namespace

void st_rb_refresh_surface(st_tracker_context *st, st_tracker_renderbuffer *srb) {
    gl_render_buffer *rb = &srb->base;
    pipe_resource *tex = srb->texture;
    if (tex == nullptr) return;
    const bool array_1d = tex->target == PIPE_TARGET_1D_ARRAY;
    // The level whose size is the renderbuffer's; one past the last when none is.
    uint32_t level = 0;
    for (; level <= tex->last_level; ++level) {
        const uint32_t w = std::max(tex->width >> level, 1u), h = std::max(tex->height >> level, 1u);
        const uint32_t d = std::max(tex->depth >> level, 1u);
        if (w == rb->width && (array_1d ? 1u : h) == (array_1d ? 1u : rb->height) &&
            (tex->target != PIPE_TARGET_3D || d == rb->depth))
            break;
    }
    if (level > tex->last_level) {  // no level of that size: nothing to draw into
        pipe_surface_set_ref(&srb->surface, nullptr);
        return;
    }
    uint32_t first = 0, last = 0;
    if (srb->rtt_layered) {
        last = tex->target == PIPE_TARGET_3D ? std::max(tex->depth >> level, 1u) - 1
                                              : (tex->array_size > 0 ? tex->array_size - 1 : 0);
    } else {
        first = last = static_cast<uint32_t>(srb->rtt_slice + srb->rtt_face);
    }
    const gl_tex_object *obj = rb->tex_image != nullptr ? rb->tex_image->tex_object : nullptr;
    if (obj != nullptr && tex->array_size > 1 && obj->immutable && obj->num_layers != 0) {
        first += obj->min_layer;
        last = srb->rtt_layered ? std::min(obj->min_layer + obj->num_layers - 1, last) : last + obj->min_layer;
    }
    // An sRGB texture is drawn to as sRGB only while GL_FRAMEBUFFER_SRGB is on; otherwise
    // through its linear twin, which stores the colour unconverted.
    const pipe_format viewed = viewed_format(rb, tex);
    const util_format_desc *desc = util_format_get_desc(viewed);
    const bool srgb = desc != nullptr && desc->colorspace == UTIL_FORMAT_COLORSPACE_SRGB;
    const pipe_format format = srgb && !st->ctx->color.srgb_enabled ? util_format_linear_twin(viewed) : viewed;
    pipe_surface *s = srb->surface;
    if (s != nullptr && s->texture == tex && s->format == format && s->u.tex.level == level &&
        s->u.tex.first_layer == first && s->u.tex.last_layer == last && tex->nr_samples == rb->samples)
        return;
    pipe_surface_set_ref(&srb->surface, nullptr);
    pipe_surface templ{};
    templ.format = format;
    templ.u.tex.level = level;
    templ.u.tex.first_layer = static_cast<uint16_t>(first);
    templ.u.tex.last_layer = static_cast<uint16_t>(last);
    srb->surface = st->pipe->new_surface(st->pipe, tex, &templ);
}

namespace {

const gl_tex_image *attached_image(const gl_fb_attachment &att) {
    return att.texture != nullptr && att.cube_face < VORN_MAX_FACES && att.level < VORN_MAX_TEXTURE_LEVELS
               ? att.texture->images[att.cube_face][att.level]
               : nullptr;
}

// The resource an attached texture level is drawn in: the object's, completed first; for a
// level of an object that cannot be completed (no base image), the image's own resource, so
// that the level GL lets a framebuffer draw into is drawn into.
pipe_resource *drawn_resource(gl_context_record *ctx, const gl_fb_attachment &att) {
    st_tracker_texture *obj = st_tracker_texture_of(att.texture);
    if (st_texture_complete_storage(ctx, att.texture) && obj->resource != nullptr) return obj->resource;
    const gl_tex_image *image = attached_image(att);
    return image != nullptr ? st_tracker_texture_image_of(const_cast<gl_tex_image *>(image))->resource : nullptr;
}

}  // namespace

void st_BeginRenderToTexture(gl_context_record *ctx, gl_frame_buffer *, void *attachment) {
    auto *att = static_cast<gl_fb_attachment *>(attachment);
    st_tracker_context *st = ctx->st_context;
    if (att->renderbuffer == nullptr || att->texture == nullptr) return;
    st_tracker_renderbuffer *srb = st_renderbuffer_of(att->renderbuffer);
    pipe_resource *resource = drawn_resource(ctx, *att);
    if (resource == nullptr) {
        // Nothing to draw into: no surface of an earlier storage stays.
        pipe_surface_set_ref(&srb->surface, nullptr);
        pipe_resource_set_ref(&srb->texture, nullptr);
        return;
    }
    srb->rtt_active = 1;
    srb->rtt_face = static_cast<int32_t>(att->cube_face);
    srb->rtt_slice = static_cast<int32_t>(att->zoffset);
    srb->rtt_layered = att->layered;
    pipe_resource_set_ref(&srb->texture, resource);
    st_rb_refresh_surface(st, srb);
    if (srb->texture != nullptr) {
        srb->format = viewed_format(&srb->base, srb->texture);
        srb->base.format = static_cast<uint32_t>(st_pipe_format_to_vorn(srb->format));
    }
    st->dirty_core |= DIRTY_BUFFERS;
    ctx->new_state |= DIRTY_BUFFERS;
    st->dirty |= ST_NEW_CORE;
}

void st_EndRenderToTexture(gl_context_record *ctx, gl_render_buffer *rb) {
    st_tracker_context *st = ctx->st_context;
    st_renderbuffer_of(rb)->rtt_active = 0;
    st->dirty_core |= DIRTY_BUFFERS;
    st->dirty |= ST_NEW_CORE;
}

namespace {

// Whether the driver can draw into an attachment in the format drawing uses: the format of the
// resource a texture level is drawn in, linear when the context has no framebuffer sRGB and the image is sRGB.
// Renderbuffer attachments pass: their storage was chosen for rendering.
bool attachment_supported(gl_context_record *ctx, const gl_fb_attachment &att, uint32_t bind) {
    if (att.type != GL_TEXTURE) return true;
    if (att.texture == nullptr) return false;
    const pipe_resource *r = drawn_resource(ctx, att);
    if (r == nullptr) return false;
    pipe_format format = r->format;
    const gl_tex_image *image = attached_image(att);
    if (!ctx->extensions.ARB_framebuffer_sRGB && image != nullptr &&
        _vorn_format_color_encoding(static_cast<int32_t>(image->format)) == GL_SRGB)
        format = util_format_linear_twin(format);
    pipe_driver *driver = ctx->st_context->pipe->driver;
    return driver->supports_format(driver, format, PIPE_TARGET_2D, r->nr_samples, bind);
}

}  // namespace

// The core has already refused depth and stencil from two different images. Colour
// attachments of different formats are not refused, although Rastello's capability answer
// says it cannot mix them: each colour buffer has its own tile cache, format and blend state,
// and framebuffers of mixed formats (a G-buffer of RGBA8 and RGBA16F) are drawn right.
void st_CheckFramebufferSupport(gl_context_record *ctx, gl_frame_buffer *fb) {
    const gl_fb_attachment &depth = fb->attachment[BUFFER_INDEX_DEPTH], &stencil = fb->attachment[BUFFER_INDEX_STENCIL];
    bool ok = attachment_supported(ctx, depth, PIPE_BIND_DEPTH_STENCIL) &&
              attachment_supported(ctx, stencil, PIPE_BIND_DEPTH_STENCIL);
    const uint32_t colors = std::min<uint32_t>(static_cast<uint32_t>(std::max(ctx->limits.max_color_attachments, 0)),
                                               VORN_MAX_COLOR_ATTACHMENTS);
    for (uint32_t i = 0; ok && i < colors; ++i)
        ok = attachment_supported(ctx, fb->attachment[BUFFER_INDEX_COLOR0 + i], PIPE_BIND_RENDER_TARGET);
    if (!ok) fb->status = GL_FRAMEBUFFER_UNSUPPORTED;
}
