// Quads drawn from buffers or caller memory, sampler-view templates and mipmaps by blit.
#include "pipe/util/u_draw_quad.h"

#include <stdlib.h>
#include <string.h>

#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "pipe/util/cso_binder.h"

namespace {

// Builds small drawing jobs on top of a context: quads from a buffer, from caller memory or from
// corner coordinates, and mipmap chains made of successive blits. The two quad functions that take
// a context share one helper, which binds and draws through the binder when there is one and
// straight on the context otherwise. The sampler-view functions only fill in a template and draw
// nothing. The zero and one variants differ just in the selector they pass for missing channels.
uint32_t minify(uint32_t v, uint32_t level) {
    // Shifting a 32-bit value by 32 or more is undefined, so such levels take 0 and end up as 1. A
    // size of 5 gives 2 at level 1 and 1 at level 3.
    uint32_t s = level < 32 ? v >> level : 0;
    return s ? s : 1;
}

void draw_four(pipe_context *pipe, cso_binder *binder, uint32_t slot,
               const pipe_vertex_buffer_binding *vb, pipe_prim mode) {
    if (binder != nullptr) {
        cso_bind_vertex_buffers(binder, slot, 1, vb);
        cso_draw_vertices(binder, mode, 4);
        return;
    }
    pipe->bind_vertex_buffers(pipe, slot, 1, vb);
    // Fields not set below stay zero, so this is a plain draw from vertex 0. Its four vertices
    // have indices 0 to 3, which gives the bounds.
    pipe_draw_request r{};
    r.mode = mode;
    r.count = 4;
    r.instance_count = 1;
    r.min_index = 0;
    r.max_index = 3;
    pipe->draw(pipe, &r);
}

}  // namespace

void util_sampler_view_template_fill(pipe_sampler_view *templ, const pipe_resource *resource,
                                     pipe_format format, uint32_t missing) {
    memset(templ, 0, sizeof *templ);
    templ->target = resource->target;
    templ->format = format;
    templ->u.tex.first_level = 0;
    templ->u.tex.last_level = resource->last_level;
    templ->u.tex.first_layer = 0;
    // A 3D texture counts its depth slices as layers, other targets their array size. Depth 16
    // gives last layer 15, and a count of 0 is treated as one layer.
    uint32_t layers = resource->target == PIPE_TARGET_3D ? resource->depth : resource->array_size;
    templ->u.tex.last_layer = static_cast<uint16_t>(layers ? layers - 1 : 0);
    uint32_t sel[4] = {PIPE_SWIZZLE_X, PIPE_SWIZZLE_Y, PIPE_SWIZZLE_Z, PIPE_SWIZZLE_W};
    const util_format_desc *d = util_format_get_desc(format);
    // Only green and blue are replaced; red and alpha keep their own selectors. A8_UNORM is left
    // out, so its green and blue are not replaced by the missing selector.
    if (format != PIPE_FORMAT_A8_UNORM && d != nullptr) {
        if (d->swizzle[1] == UTIL_FORMAT_SWIZZLE_0) sel[1] = missing;
        if (d->swizzle[2] == UTIL_FORMAT_SWIZZLE_0) sel[2] = missing;
    }
    templ->swizzle = pipe_swizzle_word(sel[0], sel[1], sel[2], sel[3]);
}

void util_sampler_view_template_zero(pipe_sampler_view *templ, const pipe_resource *resource,
                                     pipe_format format) {
    util_sampler_view_template_fill(templ, resource, format, PIPE_SWIZZLE_0);
}

void util_sampler_view_template_one(pipe_sampler_view *templ, const pipe_resource *resource,
                                    pipe_format format) {
    util_sampler_view_template_fill(templ, resource, format, PIPE_SWIZZLE_1);
}

void util_draw_quad_from_buffer(pipe_context *pipe, cso_binder *binder, pipe_resource *buffer,
                                uint32_t slot, uint32_t offset, pipe_prim mode,
                                uint32_t attribute_count) {
    // Four floats take 16 bytes, so two attributes give a stride of 32. The buffer must hold four
    // such vertices from the offset on.
    pipe_vertex_buffer_binding vb{16 * attribute_count, offset, buffer, nullptr};
    draw_four(pipe, binder, slot, &vb, mode);
}

void util_draw_user_vertices(cso_binder *binder, const void *vertices, pipe_prim mode,
                             uint32_t vertex_count, uint32_t attribute_count) {
    // The vertices are passed by pointer and not copied here, so they must stay readable while the
    // binder draws. This path uses slot 0 and has no fallback to a context, unlike draw_four.
    pipe_vertex_buffer_binding vb{16 * attribute_count, 0, nullptr, vertices};
    cso_bind_vertex_buffers(binder, 0, 1, &vb);
    cso_draw_vertices(binder, mode, vertex_count);
}

void util_draw_textured_quad(pipe_context *pipe, cso_binder *binder, uint32_t slot, float x0,
                             float y0, float x1, float y1, float z) {
    // Four vertices of two four-float attributes: 4 x 2 x 16 = 128 bytes.
    auto *v = static_cast<float *>(malloc(128));
    if (v == nullptr) return;
    // Each row is a position followed by a texture coordinate from 0 to 1. The corners go round
    // the rectangle, as the triangle fan needs: it draws corners 0, 1, 2 and then 0, 2, 3.
    // Swapping two rows would break the shape.
    const float rows[4][8] = {{x0, y0, z, 1, 0, 0, 0, 1},
                              {x1, y0, z, 1, 1, 0, 0, 1},
                              {x1, y1, z, 1, 1, 1, 0, 1},
                              {x0, y1, z, 1, 0, 1, 0, 1}};
    memcpy(v, rows, 128);
    pipe_resource templ{};
    templ.target = PIPE_TARGET_BUFFER;
    // With a one-byte format the width counts bytes, so it matches the size of the vertex data.
    templ.format = PIPE_FORMAT_R8_UNORM;
    templ.width = 128;
    templ.height = templ.depth = templ.array_size = 1;
    templ.nr_samples = 1;
    templ.usage = PIPE_USAGE_STAGING;
    templ.bind = PIPE_BIND_VERTEX_BUFFER;
    pipe_resource *buffer = pipe->driver->new_resource(pipe->driver, &templ);
    if (buffer == nullptr) {
        free(v);
        return;
    }
    pipe_region box{0, 0, 0, 128, 1, 1};
    // Discarding the whole resource is requested only when the write covers all of it; for a wider
    // buffer only the written range is discarded.
    uint32_t usage = buffer->width == 128 ? PIPE_MAP_WRITE | PIPE_MAP_DISCARD_WHOLE_RESOURCE
                                          : PIPE_MAP_WRITE | PIPE_MAP_DISCARD_RANGE;
    pipe->write_resource(pipe, buffer, 0, usage, &box, v, 128, 0);
    pipe_vertex_buffer_binding vb{32, 0, buffer, nullptr};
    draw_four(pipe, binder, slot, &vb, PIPE_PRIM_TRIANGLE_FAN);
    // Gives up the reference received at creation; without this each call would leak a buffer.
    pipe_resource_set_ref(&buffer, nullptr);
    free(v);
}

bool util_make_mipmaps_by_blit(pipe_context *pipe, pipe_resource *texture, pipe_format format,
                               uint32_t base_level, uint32_t last_level, uint32_t first_layer,
                               uint32_t last_layer) {
    const util_format_desc *d = util_format_get_desc(format);
    if (d == nullptr) return false;
    // Depth is the first swizzle entry and stencil the second; a format with either is handled as
    // depth-stencil.
    bool zs = d->colorspace == UTIL_FORMAT_COLORSPACE_ZS &&
              (d->swizzle[0] != UTIL_FORMAT_SWIZZLE_NONE || d->swizzle[1] != UTIL_FORMAT_SWIZZLE_NONE);
    bool has_depth = d->colorspace == UTIL_FORMAT_COLORSPACE_ZS && d->swizzle[0] != UTIL_FORMAT_SWIZZLE_NONE;
    if (!zs) {
        // Integer data is not filtered.
        for (uint32_t i = 0; i < d->nr_channels; ++i) {
            // Padding channels say nothing about the data, so the first channel that isn't void
            // decides. For pure integers the function reports success without writing a level.
            if (d->channel[i].type == UTIL_FORMAT_TYPE_VOID) continue;
            if (d->channel[i].pure_integer) return true;
            break;
        }
    } else if (!has_depth) {
        // Stencil alone is not filtered either: success, with the levels left as they were.
        return true;
    }
    // Each step samples one level and renders into the next of the same texture, so the format
    // must support both uses.
    uint32_t bind = PIPE_BIND_SAMPLER_VIEW | (zs ? PIPE_BIND_DEPTH_STENCIL : PIPE_BIND_RENDER_TARGET);
    pipe_driver *drv = pipe->driver;
    if (!drv->supports_format(drv, format, texture->target, texture->nr_samples, bind)) return false;

    pipe_blit_request blit{};
    blit.dst.resource = blit.src.resource = texture;
    blit.dst.format = blit.src.format = format;
    // For a combined format only depth is blitted; the stencil of the lower levels isn't written.
    blit.mask = zs ? PIPE_MASK_Z : PIPE_MASK_RGBA;
    blit.filter = PIPE_TEX_FILTER_LINEAR;
    // Levels must go upwards, because each blit reads what the previous one wrote: 0 to 1, 1 to 2,
    // and so on. When last_level is not above base_level, nothing is blitted.
    for (uint32_t level = base_level + 1; level <= last_level; ++level) {
        blit.src.level = level - 1;
        blit.dst.level = level;
        blit.src.box.width = static_cast<int32_t>(minify(texture->width, level - 1));
        blit.src.box.height = static_cast<int32_t>(minify(texture->height, level - 1));
        blit.dst.box.width = static_cast<int32_t>(minify(texture->width, level));
        blit.dst.box.height = static_cast<int32_t>(minify(texture->height, level));
        // The slices of a 3D texture shrink with the level, so the whole depth is blitted and the
        // layer arguments are ignored. Other targets keep the same layers at each level: layers 2
        // to 5 give z 2 and depth 4.
        if (texture->target == PIPE_TARGET_3D) {
            blit.src.box.z = blit.dst.box.z = 0;
            blit.src.box.depth = static_cast<int32_t>(minify(texture->depth, level - 1));
            blit.dst.box.depth = static_cast<int32_t>(minify(texture->depth, level));
        } else {
            blit.src.box.z = blit.dst.box.z = static_cast<int32_t>(first_layer);
            blit.src.box.depth = blit.dst.box.depth = static_cast<int32_t>(last_layer - first_layer + 1);
        }
        pipe->blit(pipe, &blit);
    }
    return true;
}
