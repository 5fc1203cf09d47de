// Window-system renderbuffers and the renderbuffer mapping hooks.
#include "vorn/tracker/st_renderbuffer.h"

#include <new>
#include <stdlib.h>
#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_refcount.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/tracker/st_context.h"

namespace {

void delete_renderbuffer(gl_render_buffer *rb) {
    st_tracker_renderbuffer *srb = st_renderbuffer_of(rb);
    pipe_surface_set_ref(&srb->surface, nullptr);
    pipe_resource_set_ref(&srb->texture, nullptr);
    free(srb->software);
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

}  // namespace

GLenum st_base_format_for_pipe(pipe_format format) {
    const util_format_desc *d = util_format_get_desc(format);
    if (d == nullptr || format == PIPE_FORMAT_NONE) return 0;
    if (d->colorspace == UTIL_FORMAT_COLORSPACE_ZS) {
        const bool depth = d->swizzle[0] != UTIL_FORMAT_SWIZZLE_NONE;
        const bool stencil = d->swizzle[1] != UTIL_FORMAT_SWIZZLE_NONE;
        if (depth && stencil) return GL_DEPTH_STENCIL;
        return depth ? GL_DEPTH_COMPONENT : GL_STENCIL_INDEX;
    }
    return util_format_test_has_alpha(format) ? GL_RGBA : GL_RGB;
}

gl_render_buffer *st_new_renderbuffer_fb(pipe_format format, uint32_t samples, bool software) {
    const GLenum base = st_base_format_for_pipe(format);
    if (base == 0) {
        _vorn_report_implementation_error(nullptr, "Unexpected format %s in st_new_renderbuffer_fb",
                                          util_format_get_desc(format) != nullptr ? util_format_get_desc(format)->name : "?");
        return nullptr;
    }
    void *memory = calloc(1, sizeof(st_tracker_renderbuffer));
    if (memory == nullptr) return nullptr;
    auto *srb = new (memory) st_tracker_renderbuffer{};
    gl_render_buffer *rb = &srb->base;
    rb->ref_count.store(1, std::memory_order_relaxed);
    rb->name = 0;
    rb->samples = samples;
    rb->base_format = base;
    rb->internal_format = base == GL_RGB || base == GL_RGBA ? GL_RGBA8 : base;
    rb->software = software;
    rb->delete_fn = delete_renderbuffer;
    rb->alloc_storage = alloc_window_storage;
    srb->format = format;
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
    uint32_t usage = 0;
    if (mode & GL_MAP_READ_BIT) usage |= PIPE_MAP_READ;
    if (mode & GL_MAP_WRITE_BIT) usage |= PIPE_MAP_WRITE;
    // A window-system buffer keeps its top row first: GL row y is texture row h - y - 1.
    const bool flip = true;
    pipe_region box{};
    box.x = static_cast<int32_t>(x);
    box.y = flip ? static_cast<int32_t>(rb->height - y - height) : static_cast<int32_t>(y);
    box.width = static_cast<int32_t>(width);
    box.height = static_cast<int32_t>(height);
    box.depth = 1;
    auto *base = static_cast<GLubyte *>(pipe->map_resource(pipe, srb->texture, 0, usage, &box, &srb->mapping));
    if (base == nullptr) return;
    const int64_t stride = srb->mapping->stride;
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
