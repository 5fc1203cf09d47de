// glCopyPixels in the tracker: a colour copy that no per-fragment operation could change is
// one driver blit; otherwise colour or depth is blitted into a texture drawn as a zoomed
// quad through the glDrawPixels machinery. Stencil is copied on the CPU, and a depth-stencil
// copy is a stencil copy followed by a depth copy.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "pipe/util/u_surface.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/format_zs.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/pixel_transfer.h"
#include "vorn/main/query.h"
#include "vorn/main/readpix.h"
#include "vorn/tracker/st_atom.h"
#include "vorn/tracker/st_cb_drawpixels.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_format.h"
#include "vorn/tracker/st_program.h"
#include "vorn/tracker/st_renderbuffer.h"

namespace {

struct rect {
    int32_t x, y, width, height;
    int32_t skip_x, skip_y;  // what was cut on the left and bottom
};

// Clips the read rectangle to the read framebuffer, noting the cut in the skips.
bool clip_read(const gl_frame_buffer *fb, rect *r) {
    return st_pixel_clip_rect(&r->x, &r->y, &r->width, &r->height, fb->width, fb->height, &r->skip_x, &r->skip_y);
}

pipe_surface *surface_of(gl_render_buffer *rb) { return rb != nullptr ? st_renderbuffer_of(rb)->surface : nullptr; }

// Copies the w x h rectangle at (rx, ry) of the read buffer to (px, py) of the draw buffer,
// both in the framebuffers' own coordinates, through one blit; false when the driver cannot
// (overlap within one buffer, unsupported formats).
bool blit_clipped(st_tracker_context *st, gl_render_buffer *src_rb, gl_render_buffer *dst_rb, pipe_surface *src,
                  pipe_surface *dst, int32_t rx, int32_t ry, int32_t px, int32_t py, int32_t w, int32_t h) {
    gl_frame_buffer *read = st->ctx->read_buffer, *draw = st->ctx->draw_buffer;
    int32_t rh = h;
    if (read->name == 0) {
        ry = static_cast<int32_t>(src_rb->height) - ry;
        rh = -h;
    }
    if (draw->name == 0) {
        py = static_cast<int32_t>(dst_rb->height) - py - h;
        ry += rh;
        rh = -rh;
    }
    if (src_rb == dst_rb) {
        const int32_t ry0 = rh < 0 ? ry + rh : ry;
        if (_vorn_blit_regions_overlap(rx, ry0, rx + w, ry0 + h, px, py, px + w, py + h)) return false;
    }
    pipe_blit_desc blit{};
    blit.src.resource = src->texture;
    blit.src.level = src->u.tex.level;
    blit.src.format = src->texture->format;
    blit.src.box = {rx, ry, src->u.tex.first_layer, w, rh, 1};
    blit.dst.resource = dst->texture;
    blit.dst.level = dst->u.tex.level;
    blit.dst.format = dst->texture->format;
    blit.dst.box = {px, py, dst->u.tex.first_layer, w, h, 1};
    blit.mask = PIPE_MASK_RGBA;
    blit.filter = PIPE_TEX_FILTER_NEAREST;
    pipe_driver *d = st->pipe->driver;
    if (!d->supports_format(d, blit.src.format, src->texture->target, src->texture->nr_samples, PIPE_BIND_SAMPLER_VIEW) ||
        !d->supports_format(d, blit.dst.format, dst->texture->target, dst->texture->nr_samples, PIPE_BIND_RENDER_TARGET))
        return false;
    st->pipe->blit(st->pipe, &blit);
    return true;
}

bool st_copypix_try_blit(st_tracker_context *st, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t dx, int32_t dy) {
    gl_context_record *ctx = st->ctx;
    gl_frame_buffer *read = ctx->read_buffer, *draw = ctx->draw_buffer;
    const bool plain = ctx->pixel.zoom_x == 1.0f && ctx->pixel.zoom_y == 1.0f && ctx->pixel_transfer_ops == 0 &&
                       ctx->color.blend_enabled == 0 && !ctx->color.alpha_enabled && !ctx->depth.depth_test &&
                       !ctx->fog.enabled && !ctx->stencil.enabled && !ctx->program.vertex.enabled &&
                       !ctx->program.fragment.enabled && ctx->glsl.effective[STAGE_FRAGMENT] == nullptr &&
                       draw->num_color_draw_buffers == 1 && ctx->query.cond_render_query == nullptr &&
                       ctx->query.current_occlusion == nullptr;
    if (!plain) return false;
    gl_render_buffer *src_rb = read->color_read_renderbuffer, *dst_rb = draw->color_draw_buffers[0];
    pipe_surface *src = surface_of(src_rb), *dst = surface_of(dst_rb);
    if (src == nullptr || dst == nullptr) return false;
    rect r{sx, sy, width, height, 0, 0};
    if (!clip_read(read, &r)) return true;  // nothing to copy
    // The destination, scissored bounds of the draw framebuffer, moves the skips too. The
    // raster position may lie anywhere in the int range: the cut is done in 64 bits, and what
    // survives it lies inside the framebuffer.
    int64_t px = int64_t(dx) + r.skip_x, py = int64_t(dy) + r.skip_y, w = r.width, h = r.height;
    int64_t ux = r.skip_x, uy = r.skip_y;
    if (px < draw->xmin) {
        ux += draw->xmin - px;
        w -= draw->xmin - px;
        px = draw->xmin;
    }
    if (py < draw->ymin) {
        uy += draw->ymin - py;
        h -= draw->ymin - py;
        py = draw->ymin;
    }
    if (px + w > draw->xmax) w = draw->xmax - px;
    if (py + h > draw->ymax) h = draw->ymax - py;
    if (w <= 0 || h <= 0) return true;
    return blit_clipped(st, src_rb, dst_rb, src, dst, int32_t(r.x - r.skip_x + ux), int32_t(r.y - r.skip_y + uy),
                        int32_t(px), int32_t(py), int32_t(w), int32_t(h));
}

void st_copypix_stencil_on_cpu(st_tracker_context *st, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t dx,
                               int32_t dy) {
    gl_context_record *ctx = st->ctx;
    gl_frame_buffer *draw = ctx->draw_buffer;
    gl_render_buffer *rb = draw->attachment[BUFFER_INDEX_STENCIL].renderbuffer;
    st_tracker_renderbuffer *srb = rb != nullptr ? st_renderbuffer_of(rb) : nullptr;
    if (srb == nullptr || srb->texture == nullptr || srb->surface == nullptr) return;
    // Only the part that lies in both buffers is copied: the read rectangle within the read
    // framebuffer, the destination within the stencil buffer.
    rect r{sx, sy, width, height, 0, 0};
    if (!clip_read(ctx->read_buffer, &r)) return;
    dx += r.skip_x;
    dy += r.skip_y;
    // What is cut from the destination moves the source with it.
    int32_t w = r.width, h = r.height;
    if (!st_pixel_clip_rect(&dx, &dy, &w, &h, rb->width, rb->height, &r.x, &r.y)) return;
    auto *buffer = static_cast<uint8_t *>(malloc(static_cast<size_t>(w) * static_cast<size_t>(h)));
    if (buffer == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glCopyPixels(stencil)");
        return;
    }
    _vorn_read_pixels_generic(ctx, r.x, r.y, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &ctx->default_packing, buffer);
    const bool winsys = draw->name == 0;
    const int32_t map_y = winsys ? static_cast<int32_t>(rb->height) - h - dy : dy;
    const uint32_t usage = rb->base_format == GL_DEPTH_STENCIL ? PIPE_MAP_READ_WRITE : PIPE_MAP_WRITE;
    pipe_region box{dx, map_y, static_cast<int32_t>(srb->surface->u.tex.first_layer), w, h, 1};
    pipe_mapping *mapping = nullptr;
    auto *dst = static_cast<uint8_t *>(
        st->pipe->map_resource(st->pipe, srb->texture, srb->surface->u.tex.level, usage, &box, &mapping));
    if (dst != nullptr) {
        for (int32_t i = 0; i < h; ++i) {
            const int32_t row = winsys ? h - 1 - i : i;
            _vorn_pack_ubyte_stencil_row(static_cast<int32_t>(rb->format), static_cast<uint32_t>(w),
                                         buffer + static_cast<size_t>(i) * static_cast<size_t>(w),
                                         dst + size_t{mapping->stride} * static_cast<uint32_t>(row));
        }
        st->pipe->unmap_resource(st->pipe, mapping);
    }
    free(buffer);
}

// Depth scale and bias apply to copied depth as to drawn depth: each texel d of the copy
// becomes d x scale + bias, clamped to [0, 1], before it is drawn. Float depth takes the float
// rule, fixed-point depth the 32-bit one, as glDrawPixels unpacks them.
void scale_bias_copied_depth(st_tracker_context *st, pipe_resource *tex, int32_t width, int32_t height) {
    gl_context_record *ctx = st->ctx;
    const int32_t format = static_cast<int32_t>(st_pipe_format_to_vorn(tex->format));
    const bool float_depth = util_format_test_float(tex->format);
    pipe_region box{0, 0, 0, width, height, 1};
    pipe_mapping *mapping = nullptr;
    auto *rows = static_cast<uint8_t *>(st->pipe->map_resource(st->pipe, tex, 0, PIPE_MAP_READ_WRITE, &box, &mapping));
    if (rows == nullptr) return;
    void *span = malloc(static_cast<size_t>(width) * 4);
    if (span == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glCopyPixels(depth)");
    } else {
        const auto n = static_cast<uint32_t>(width);
        for (int32_t i = 0; i < height; ++i) {
            uint8_t *row = rows + size_t{mapping->stride} * static_cast<uint32_t>(i);
            if (float_depth) {
                auto *d = static_cast<float *>(span);
                _vorn_unpack_float_z_row(format, n, row, d);
                _vorn_depth_scale_bias_float(ctx, n, d);
                _vorn_pack_float_z_row(format, n, d, row);
            } else {
                auto *d = static_cast<uint32_t *>(span);
                _vorn_unpack_uint_z_row(format, n, row, d);
                _vorn_depth_scale_bias_uint(ctx, n, d);
                _vorn_pack_uint_z_row(format, n, d, row);
            }
        }
        free(span);
    }
    st->pipe->unmap_resource(st->pipe, mapping);
}

GLenum color_internal_format(pipe_format format) {
    if (util_format_test_float(format)) return GL_RGBA32F;
    if (util_format_test_pure_sint(format)) return GL_RGBA32I;
    if (util_format_test_pure_uint(format)) return GL_RGBA32UI;
    if (util_format_test_snorm(format)) return GL_RGBA16_SNORM;
    return GL_RGBA;
}

}  // namespace

void st_CopyPixels(gl_context_record *ctx, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t dx,
                   int32_t dy, uint32_t kind) {
    st_tracker_context *st = ctx->st_context;
    st_sync_pipe_state(st);
    if (kind == GL_DEPTH_STENCIL) {
        st_CopyPixels(ctx, sx, sy, width, height, dx, dy, GL_STENCIL);
        st_CopyPixels(ctx, sx, sy, width, height, dx, dy, GL_DEPTH);
        return;
    }
    if (kind == GL_STENCIL) {
        st_copypix_stencil_on_cpu(st, sx, sy, width, height, dx, dy);
        return;
    }
    if (kind == GL_COLOR && st_copypix_try_blit(st, sx, sy, width, height, dx, dy)) return;

    gl_frame_buffer *read = ctx->read_buffer;
    gl_render_buffer *src_rb = nullptr;
    st_fragment_variant *v = nullptr;
    void *vs = nullptr;
    const float *color = nullptr;
    pipe_sampler_view *views[2] = {};
    uint32_t num_views = 1;
    const bool depth = kind == GL_DEPTH;
    if (depth) {
        src_rb = read->attachment[BUFFER_INDEX_DEPTH].renderbuffer;
        v = st_drawpix_zs_variant(st, true, false);
        vs = st_drawpix_passthrough_vs(st, true);
        color = ctx->current_attribs[VERT_ATTRIB_COLOR0];
    } else {
        src_rb = read->color_read_renderbuffer;
        if (!st_drawpix_color_setup(st, &v, &vs, views, &num_views)) return;
    }
    pipe_surface *src = surface_of(src_rb);
    pipe_resource *tex = nullptr;
    const uint32_t bind = PIPE_BIND_SAMPLER_VIEW | (depth ? PIPE_BIND_DEPTH_STENCIL : PIPE_BIND_RENDER_TARGET);
    pipe_driver *d = st->pipe->driver;
    // Only the part of the source inside the read framebuffer is read, into a texture of
    // its size, and drawn where that part lands: no texel the blit did not write is drawn.
    rect r{sx, sy, width, height, 0, 0};
    if (v != nullptr && v->driver_shader != nullptr && vs != nullptr && src != nullptr && clip_read(read, &r)) {
        pipe_format format = src->texture->format;
        if (!d->supports_format(d, format, st->internal_target, 0, bind))
            format = st_choose_pipe_format(st, depth ? GL_DEPTH_COMPONENT : color_internal_format(format), GL_NONE,
                                           GL_NONE, st->internal_target, 0, bind, false);
        if (format != PIPE_FORMAT_NONE) {
            st_pixel_upload_constants(st, v);
            tex = st_drawpix_alloc_texture(st, static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height), format,
                                           bind);
        }
        if (tex != nullptr) views[0] = st_view_for_resource(st->pipe, tex, tex->format);
        if (views[0] != nullptr) {
            // A window-system buffer keeps its top row first: its rows reach the texture
            // top-down and the quad inverts them.
            const bool invert = read->name == 0;
            pipe_blit_desc blit{};
            blit.src.resource = src->texture;
            blit.src.level = src->u.tex.level;
            blit.src.format = src->texture->format;
            blit.src.box = {r.x, invert ? read->height - r.y - r.height : r.y, src->u.tex.first_layer, r.width,
                            r.height, 1};
            blit.dst.resource = tex;
            blit.dst.level = 0;
            blit.dst.format = tex->format;
            blit.dst.box = {0, 0, 0, r.width, r.height, 1};
            blit.mask = util_format_channel_mask(tex->format) & ~PIPE_MASK_S;
            blit.filter = PIPE_TEX_FILTER_NEAREST;
            st->pipe->blit(st->pipe, &blit);
            if (depth && !(ctx->pixel.depth_scale == 1.0f && ctx->pixel.depth_bias == 0.0f))
                scale_bias_copied_depth(st, tex, r.width, r.height);
            // The quad moves by the zoomed skips; a raster position at the end of the int range
            // keeps the quad at that end.
            auto moved = [](int32_t at, int32_t skip, float zoom) {
                double q = at + trunc(static_cast<double>(static_cast<float>(skip) * zoom));
                if (!(q >= INT32_MIN)) q = INT32_MIN;
                if (!(q <= INT32_MAX)) q = INT32_MAX;
                return static_cast<int32_t>(q);
            };
            const int32_t qx = moved(dx, r.skip_x, ctx->pixel.zoom_x), qy = moved(dy, r.skip_y, ctx->pixel.zoom_y);
            st_drawpix_textured_quad(st, qx, qy, ctx->raster.raster_pos[2], r.width, r.height, views, num_views, vs,
                                     v->driver_shader, color, invert, false, false);
        }
    }
    for (pipe_sampler_view *&view : views) pipe_sampler_view_set_ref(&view, nullptr);
    pipe_resource_set_ref(&tex, nullptr);
}
