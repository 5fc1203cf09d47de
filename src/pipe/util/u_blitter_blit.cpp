// Blits and region copies by drawing: the blit core, source coordinates and layer walks.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_refcount.h"
#include "pipe/util/u_blitter.h"
#include "pipe/util/u_blitter_internal.h"

namespace {

// |v| without overflow for the most negative value.
int64_t iabs(int32_t v) {
    return v < 0 ? -int64_t{v} : int64_t{v};
}

// A sample count of zero means not multisampled, the same as one, so callers can compare source
// and destination counts directly.
uint32_t samples_of(const pipe_resource *r) {
    return r->nr_samples ? r->nr_samples : 1;
}

// Size of a mip level, never below 1: 256 at level 2 gives 64, and 5 at level 3 shifts to 0 and
// becomes 1. Levels of 32 and above skip the shift, which would be undefined for a 32-bit value.
uint32_t minify(uint32_t v, uint32_t level) {
    uint32_t s = level < 32 ? v >> level : 0;
    return s ? s : 1;
}

bool is_zs(const util_format_desc *d) {
    return d != nullptr && d->colorspace == UTIL_FORMAT_COLORSPACE_ZS;
}

// Corner coordinates of the source box: texels for rectangles and multisample sources,
// else normalized by the size of the view's first level. No half-texel offset is added.
void u_blitter_source_coords(const pipe_sampler_view *view, uint32_t width0, uint32_t height0,
                             float x1, float y1, float x2, float y2, float out[4]) {
    const pipe_resource *tex = view->texture;
    if (tex->target == PIPE_TARGET_RECT || samples_of(tex) > 1) {
        out[0] = x1;
        out[1] = y1;
        out[2] = x2;
        out[3] = y2;
        return;
    }
    // The sizes passed in are those of level 0, so they are reduced to the viewed level first.
    // With a width of 256 and first_level 2, x1 = 16 becomes 16 / 64 = 0.25.
    float w = static_cast<float>(minify(width0, view->u.tex.first_level));
    float h = static_cast<float>(minify(height0, view->u.tex.first_level));
    out[0] = x1 / w;
    out[1] = y1 / h;
    out[2] = x2 / w;
    out[3] = y2 / h;
}

// Fills the attribute half (floats 4 to 7) of the four vertices in the blitter, for draws that
// need a layer or sample besides x and y. Positions in floats 0 to 3 are left alone. It must run
// before the quad that uses it, since the next call overwrites the same storage.
void u_blitter_put_source_coords(u_blitter_ctx *b, const pipe_sampler_view *view,
                                 uint32_t width0, uint32_t height0, float layer, uint32_t sample,
                                 int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    float c[4];
    u_blitter_source_coords(view, width0, height0, static_cast<float>(x1), static_cast<float>(y1),
                            static_cast<float>(x2), static_cast<float>(y2), c);
    // Corners run around the rectangle: (x1, y1), (x2, y1), (x2, y2), (x1, y2). The vertices are
    // filled in this same order, so changing it would twist the image.
    const float corners[4][2] = {{c[0], c[1]}, {c[2], c[1]}, {c[2], c[3]}, {c[0], c[3]}};
    const pipe_resource *tex = view->texture;
    if (tex->target == PIPE_TARGET_CUBE || tex->target == PIPE_TARGET_CUBE_ARRAY) {
        // Cube layers count faces, six to a cube. Layer 13 of a cube array is face 1 here, and the
        // switch below stores cube 13 / 6 = 2 in the fourth component.
        uint32_t face = static_cast<uint32_t>(layer) % 6;
        util_cube_face_corner_coords(face, corners, &b->vertices[0][4]);
    } else {
        for (int i = 0; i < 4; ++i) {
            b->vertices[i][4] = corners[i][0];
            b->vertices[i][5] = corners[i][1];
        }
    }
    // Where the layer and sample go depends on the target: a 1D array takes the layer as its
    // second coordinate, a 2D array as its third. Targets without a case keep what the code above
    // wrote.
    for (auto &v : b->vertices) {
        switch (tex->target) {
        case PIPE_TARGET_2D:
            v[7] = static_cast<float>(sample);
            break;
        case PIPE_TARGET_2D_ARRAY:
            v[6] = layer;
            v[7] = static_cast<float>(sample);
            break;
        case PIPE_TARGET_3D:
            // The third coordinate of a 3D texture is normalized like the others, by the depth of
            // the viewed level: layer 3 of 8 gives 0.375.
            v[6] = layer / static_cast<float>(minify(tex->depth, view->u.tex.first_level));
            break;
        case PIPE_TARGET_1D_ARRAY:
            v[5] = layer;
            break;
        case PIPE_TARGET_CUBE_ARRAY:
            v[7] = static_cast<float>(static_cast<uint32_t>(layer) / 6);
            break;
        default:
            break;
        }
    }
}

}  // namespace

// Maps normalized face coordinates from 0..1 to -1..1 and puts them on the two axes that span the
// face, with the major axis fixed at 1 or -1. For face 0, the corner (0, 0) gives s = t = -1 and
// the direction (1, 1, 1). A face above 5 yields a zero vector.
void util_cube_face_corner_coords(uint32_t face, const float uv[4][2], float *out) {
    for (int i = 0; i < 4; ++i) {
        float s = 2.0f * uv[i][0] - 1.0f, t = 2.0f * uv[i][1] - 1.0f;
        float d[3] = {0, 0, 0};
        switch (face) {
        case 0: d[0] = 1; d[1] = -t; d[2] = -s; break;
        case 1: d[0] = -1; d[1] = -t; d[2] = s; break;
        case 2: d[0] = s; d[1] = 1; d[2] = t; break;
        case 3: d[0] = s; d[1] = -1; d[2] = -t; break;
        case 4: d[0] = s; d[1] = -t; d[2] = 1; break;
        case 5: d[0] = -s; d[1] = -t; d[2] = -1; break;
        default: break;
        }
        // Three floats are written per corner, so the fourth attribute component stays free for
        // the cube index.
        memcpy(out + 8 * i, d, sizeof d);
    }
}

// Draws the source view into dst, starting at the layer dst describes and stepping on through
// next_layer when the source needs the layered path. The caller must have stored its state
// beforehand and keeps ownership of dst and src. The early returns come before u_blitter_enter, so
// in those cases nothing is bound or drawn.
void u_blitter_blit_surface(u_blitter_ctx *b, pipe_surface *dst, const pipe_region *dst_box,
                            pipe_sampler_view *src, const pipe_region *src_box,
                            uint32_t src_width0, uint32_t src_height0, uint32_t mask,
                            uint32_t filter, const pipe_scissor_rect *scissor, bool alpha_blend) {
    pipe_context *p = b->pipe;
    const util_format_desc *sd = util_format_get_desc(src->format);
    const util_format_desc *dd = util_format_get_desc(dst->format);
    if (sd == nullptr || dd == nullptr) return;
    // Colour needs both formats to be colour, while depth and stencil need the component on both
    // sides. A colour to depth pair therefore sets none of the three flags and ends at the return
    // below.
    bool colour = !is_zs(sd) && !is_zs(dd);
    bool depth = is_zs(sd) && is_zs(dd) && sd->swizzle[0] != UTIL_FORMAT_SWIZZLE_NONE &&
                 dd->swizzle[0] != UTIL_FORMAT_SWIZZLE_NONE;
    bool stencil = is_zs(sd) && is_zs(dd) && sd->swizzle[1] != UTIL_FORMAT_SWIZZLE_NONE &&
                   dd->swizzle[1] != UTIL_FORMAT_SWIZZLE_NONE;
    bool blit_colour = colour && (mask & PIPE_MASK_RGBA);
    bool blit_depth = depth && (mask & PIPE_MASK_Z);
    // Stencil is written from the fragment shader, which needs stencil export. Without it the
    // stencil part is dropped, and a combined request still copies depth.
    bool blit_stencil = stencil && (mask & PIPE_MASK_S) && b->has_stencil_export;

    if (blit_stencil) {
        // Stencil values are indices that must not be averaged. A combined blit uses one filter
        // for both parts, so depth is read with nearest as well.
        filter = PIPE_TEX_FILTER_NEAREST;
    } else if (!blit_colour && !blit_depth) {
        return;
    } else if (iabs(src_box->width) == dst_box->width && iabs(src_box->height) == dst_box->height) {
        // At equal size there is nothing to interpolate. Absolute source sizes are compared, so a
        // mirrored box of width -64 onto a width of 64 also counts as unscaled.
        filter = PIPE_TEX_FILTER_NEAREST;
    }

    u_blitter_enter(b);
    u_blitter_pause_render_condition(b);

    pipe_framebuffer_desc fb{};
    fb.width = dst->width;
    fb.height = dst->height;
    pipe_resource *tex = src->texture;
    uint32_t src_samples = samples_of(tex);
    uint32_t dst_samples = samples_of(dst->texture);
    if (blit_colour) {
        fb.nr_cbufs = 1;
        p->use_blend_state(p, b->blend[mask & 15][alpha_blend ? 1 : 0]);
        p->use_depth_stencil_alpha_state(p, b->dsa_keep);
        b->use_fs(p, u_blitter_color_fetch_shader(b, src->format, tex->target, src_samples,
                                                  dst_samples, filter));
    } else {
        p->use_blend_state(p, b->blend[0][0]);
        if (blit_depth && blit_stencil) {
            p->use_depth_stencil_alpha_state(p, b->dsa_write_depth_stencil);
            b->use_fs(p, u_blitter_depth_stencil_fetch_shader(b, tex->target, src_samples));
        } else if (blit_depth) {
            p->use_depth_stencil_alpha_state(p, b->dsa_write_depth);
            b->use_fs(p, u_blitter_depth_fetch_shader(b, tex->target, src_samples));
        } else {
            p->use_depth_stencil_alpha_state(p, b->dsa_write_stencil);
            b->use_fs(p, u_blitter_stencil_fetch_shader(b, tex->target, src_samples));
        }
    }

    // Rectangle textures pick the unnormalized pair at 2 and 3, matching the texel coordinates
    // that u_blitter_source_coords leaves undivided for them. Linear on a rectangle gives 1 + 2 =
    // 3.
    uint32_t sampler_index = (filter == PIPE_TEX_FILTER_LINEAR ? 1 : 0) +
                             (tex->target == PIPE_TARGET_RECT ? 2 : 0);
    void *sampler = b->samplers[sampler_index];
    void *samplers[2] = {sampler, sampler};
    pipe_sampler_view *views[2] = {src, nullptr};
    uint32_t count = 1;
    pipe_sampler_view *extra = nullptr;
    // Depth and stencil are sampled through separate views of one texture: depth in slot 0,
    // stencil in slot 1. For stencil alone, the stencil view takes slot 0 instead. The copied
    // template keeps the level and layer range of src and changes just the format.
    if (blit_depth && blit_stencil) {
        pipe_sampler_view templ = *src;
        templ.format = util_format_stencil_part(src->format);
        extra = p->new_sampler_view(p, tex, &templ);
        views[1] = extra;
        count = 2;
    } else if (blit_stencil) {
        pipe_sampler_view templ = *src;
        templ.format = util_format_stencil_part(src->format);
        extra = p->new_sampler_view(p, tex, &templ);
        views[0] = extra;
    }
    p->bind_sampler_views(p, PIPE_SHADER_FRAGMENT, 0, count, views);
    p->use_sampler_states(p, PIPE_SHADER_FRAGMENT, 0, count, samplers);
    // The local reference ends before the draws, so the binding has to keep the extra view alive
    // until they are done.
    pipe_sampler_view_set_ref(&extra, nullptr);

    p->use_vertex_layout(p, b->quad_layout);
    if (scissor != nullptr) p->set_scissor_rects(p, 0, 1, scissor);
    p->use_raster_state(p, scissor != nullptr ? b->raster_scissor : b->raster_plain);
    p->use_vertex_shader(p, u_blitter_get_vs_plain(b));
    u_blitter_unbind_other_stages(b);
    b->dst_width = dst->width;
    b->dst_height = dst->height;

    int32_t dx1 = dst_box->x, dy1 = dst_box->y;
    int32_t dx2 = dst_box->x + dst_box->width, dy2 = dst_box->y + dst_box->height;
    // These sources need no layer or sample coordinate, so the four corner values suffice and the
    // replaceable draw_rect hook can be used. This path draws once and does not read the box
    // depth.
    bool simple = (tex->target == PIPE_TARGET_1D || tex->target == PIPE_TARGET_2D ||
                   tex->target == PIPE_TARGET_RECT) &&
                  src_samples <= 1;
    if (simple) {
        float coords[4];
        u_blitter_source_coords(src, src_width0, src_height0, static_cast<float>(src_box->x),
                                static_cast<float>(src_box->y),
                                static_cast<float>(src_box->x + src_box->width),
                                static_cast<float>(src_box->y + src_box->height), coords);
        if (blit_colour) fb.cbufs[0] = dst;
        else fb.zsbuf = dst;
        p->set_render_targets(p, &fb);
        p->set_coverage_mask(p, 0xFFFFFFFFu);
        b->draw_rect(b, dx1, dy1, dx2, dy2, 0.0f, U_BLITTER_VALUES_COORDS, coords);
    } else {
        int32_t s = src_box->depth, d = dst_box->depth;
        // A destination depth of zero avoids the division and leaves the loop below without a
        // pass; the saved state is still restored. With equal depths, scale is 1 and offset is 0,
        // so destination layer i reads source layer z + i.
        float scale = d != 0 ? static_cast<float>(s) / static_cast<float>(d) : 0.0f;
        float offset = (static_cast<float>(s - 1) - static_cast<float>(d - 1) * scale) * 0.5f;
        pipe_surface *surface = dst;
        for (int32_t i = 0; i < d; ++i) {
            float layer = static_cast<float>(src_box->z) + (static_cast<float>(i) + offset) * scale;
            if (blit_colour) fb.cbufs[0] = surface;
            else fb.zsbuf = surface;
            p->set_render_targets(p, &fb);
            // Equal multisample counts are copied sample by sample: with 4 samples, the masks 1,
            // 2, 4 and 8 each admit one sample, and j tells the shader which one to fetch.
            // Otherwise one draw covers all samples.
            uint32_t draws = (src_samples == dst_samples && src_samples > 1) ? src_samples : 1;
            for (uint32_t j = 0; j < draws; ++j) {
                p->set_coverage_mask(p, draws > 1 ? 1u << j : 0xFFFFFFFFu);
                u_blitter_put_source_coords(b, src, src_width0, src_height0, layer, j, src_box->x,
                                            src_box->y, src_box->x + src_box->width,
                                            src_box->y + src_box->height);
                u_blitter_draw_quad(b, dx1, dy1, dx2, dy2, 0.0f, 1);
            }
            // No surface is requested after the last layer, which could lie past the end of the
            // resource. The current one is released after its successor has been made from it, and
            // dst is skipped because it belongs to the caller. If next_layer returns null, the
            // remaining layers are not drawn.
            if (i + 1 < d) {
                pipe_surface *next = b->next_layer(p, surface);
                if (surface != dst) pipe_surface_set_ref(&surface, nullptr);
                surface = next;
                if (surface == nullptr) break;
            }
        }
        if (surface != dst) pipe_surface_set_ref(&surface, nullptr);
    }

    u_blitter_restore_vertex_side(b);
    u_blitter_restore_fragment_side(b);
    u_blitter_restore_sampling(b);
    u_blitter_restore_framebuffer(b);
    // The scissor is put back just when this blit replaced it.
    if (scissor != nullptr) p->set_scissor_rects(p, 0, 1, &b->saved_scissor);
    u_blitter_resume_render_condition(b);
    u_blitter_leave(b);
}

namespace {

// Wraps both resources in a temporary surface and view, then runs u_blitter_blit_surface. If
// either cannot be created the blit is skipped without a report, and whichever one exists is still
// released.
void blit_with(u_blitter_ctx *b, pipe_resource *dst, uint32_t dst_level, pipe_format dst_format,
               const pipe_region *dst_box, pipe_resource *src, uint32_t src_level,
               pipe_format src_format, const pipe_region *src_box, uint32_t mask, uint32_t filter,
               const pipe_scissor_rect *scissor, bool alpha_blend) {
    pipe_context *p = b->pipe;
    pipe_surface st{};
    st.format = dst_format;
    st.u.tex.level = dst_level;
    // The surface covers one layer, the first of the destination box; the layer loop moves on from
    // there.
    st.u.tex.first_layer = static_cast<uint16_t>(dst_box->z);
    st.u.tex.last_layer = static_cast<uint16_t>(dst_box->z);
    pipe_surface *surface = p->new_surface(p, dst, &st);
    pipe_sampler_view vt{};
    vt.target = src->target;
    vt.format = src_format;
    // The view is limited to one level, and its first_level is what later scales the coordinates.
    // It spans the layers from 0, so the z of the source box can be used as an absolute layer.
    vt.u.tex.first_level = static_cast<uint8_t>(src_level);
    vt.u.tex.last_level = static_cast<uint8_t>(src_level);
    vt.u.tex.first_layer = 0;
    // A 3D texture loses depth with each level, while an array keeps its layer count: depth 16 at
    // level 2 gives 4 layers and a last_layer of 3.
    uint32_t layers = src->target == PIPE_TARGET_3D ? minify(src->depth, src_level) : src->array_size;
    vt.u.tex.last_layer = static_cast<uint16_t>(layers ? layers - 1 : 0);
    vt.swizzle = PIPE_SWIZZLE_IDENTITY;
    pipe_sampler_view *view = p->new_sampler_view(p, src, &vt);
    if (surface != nullptr && view != nullptr)
        u_blitter_blit_surface(b, surface, dst_box, view, src_box, src->width, src->height, mask,
                               filter, scissor, alpha_blend);
    pipe_surface_set_ref(&surface, nullptr);
    pipe_sampler_view_set_ref(&view, nullptr);
}

}  // namespace

// Passes the request on with its own formats, mask and filter. A null scissor stands for a
// disabled one and also selects the raster state without scissoring.
void u_blitter_blit(u_blitter_ctx *b, const pipe_blit_request *blit) {
    pipe_scissor_rect scissor{blit->scissor[0], blit->scissor[1], blit->scissor[2], blit->scissor[3]};
    blit_with(b, blit->dst.resource, blit->dst.level, blit->dst.format, &blit->dst.box,
              blit->src.resource, blit->src.level, blit->src.format, &blit->src.box, blit->mask,
              blit->filter, blit->scissor_enable ? &scissor : nullptr, blit->alpha_blend != 0);
}

void u_blitter_copy_region(u_blitter_ctx *b, pipe_resource *dst, uint32_t dst_level,
                           uint32_t dstx, uint32_t dsty, uint32_t dstz, pipe_resource *src,
                           uint32_t src_level, const pipe_region *src_box) {
    // The destination takes the absolute size of the source box, so the copy is unscaled. A
    // negative source width or height mirrors the image, since the source corners keep their sign.
    pipe_region dst_box{static_cast<int32_t>(dstx), static_cast<int32_t>(dsty),
                        static_cast<int32_t>(dstz), static_cast<int32_t>(iabs(src_box->width)),
                        static_cast<int32_t>(iabs(src_box->height)),
                        static_cast<int32_t>(iabs(src_box->depth))};
    // For colour formats, 63 & 15 selects write mask 15, so all four channels are copied, with
    // blending off.
    blit_with(b, dst, dst_level, util_format_linear_twin(dst->format), &dst_box, src, src_level,
              util_format_linear_twin(src->format), src_box, 63, PIPE_TEX_FILTER_NEAREST, nullptr,
              false);
}
