// Blitter clears, surface fills, custom-state draws and buffer copies and fills.
#include <string.h>

#include "pipe/p_context.h"
#include "pipe/p_refcount.h"
#include "pipe/util/u_blitter.h"
#include "pipe/util/u_blitter_internal.h"
#include "pipe/util/u_surface.h"
#include "pipe/util/u_uploader.h"

namespace {

// Returns the blend state that enables color writes on exactly the color buffers named in
// clear_mask. States are built on first request and kept in clear_blend, so each combination is
// created once per context and later clears only look it up. A mask without color bits takes the
// shared blend[0][0] and never touches the cache.
void *u_blitter_clear_blend_for(u_blitter_ctx *b, uint32_t clear_mask) {
    if ((clear_mask & PIPE_CLEAR_COLOR) == 0) return b->blend[0][0];
    // Drops the two low bits and keeps eight, one per color buffer, so depth and stencil bits
    // don't multiply the cache entries. A mask of 0x14 gives index 5, and 0x17 gives 5 as well.
    uint32_t index = (clear_mask >> 2) & 255;
    if (b->clear_blend[index] == nullptr) {
        pipe_blend_desc d{};
        // Independent blending makes the driver read each rt entry by itself. Without it rt[0]
        // would govern every color buffer, and a clear of one buffer could not leave the others
        // alone.
        d.header = pipe_bits_set(0, PIPE_BLEND_INDEPENDENT, 1);
        for (uint32_t i = 0; i < PIPE_MAX_COLOR_BUFS; ++i)
            if (clear_mask & (PIPE_CLEAR_COLOR0 << i)) d.rt[i] = pipe_bits_set(0, PIPE_BLEND_RT_COLORMASK, 0xF);
        b->clear_blend[index] = b->pipe->new_blend_state(b->pipe, &d);
    }
    return b->clear_blend[index];
}

// Picks the depth-stencil state whose writes match the mask. Both bits must be tested together
// first, since either single test would also match a combined clear and lose the other half. With
// neither bit set the result is dsa_keep, so a pure color clear leaves depth and stencil as they
// were.
void *dsa_for(u_blitter_ctx *b, uint32_t clear_mask) {
    bool z = clear_mask & PIPE_CLEAR_DEPTH, s = clear_mask & PIPE_CLEAR_STENCIL;
    if (z && s) return b->dsa_write_depth_stencil;
    if (z) return b->dsa_write_depth;
    if (s) return b->dsa_write_stencil;
    return b->dsa_keep;
}

// Binds the rasterizer and vertex shader for a non-layered rectangle, then clears the remaining
// stages so that the caller's geometry or tessellation shaders can't process the blitter's
// vertices.
void bind_plain_vertex_stages(u_blitter_ctx *b) {
    b->pipe->use_raster_state(b->pipe, b->raster_plain);
    b->pipe->use_vertex_shader(b->pipe, u_blitter_get_vs_plain(b));
    u_blitter_unbind_other_stages(b);
}

// Closes an operation that replaced the framebuffer: the caller's state goes back first, then the
// render condition, and the leave comes last to match the enter at the start. Clears of the bound
// framebuffer don't use this, because they have no framebuffer to put back.
void finish_fill(u_blitter_ctx *b) {
    u_blitter_restore_vertex_side(b);
    u_blitter_restore_fragment_side(b);
    u_blitter_restore_framebuffer(b);
    u_blitter_resume_render_condition(b);
    u_blitter_leave(b);
}

}  // namespace

// Clears by drawing one rectangle over the framebuffer that is already bound; it neither sets nor
// restores render targets. The caller's render condition is paused so it can't suppress the draw.
// A non-null custom_dsa replaces the state that clear_mask would select, while the mask still
// decides the color writes.
void u_blitter_clear_framebuffer(u_blitter_ctx *b, uint32_t width, uint32_t height,
                                 uint32_t layers, uint32_t clear_mask, const uint32_t *color,
                                 double depth, uint8_t stencil, void *custom_dsa) {
    pipe_context *p = b->pipe;
    u_blitter_enter(b);
    u_blitter_pause_render_condition(b);
    p->use_blend_state(p, u_blitter_clear_blend_for(b, clear_mask));
    p->use_depth_stencil_alpha_state(p, custom_dsa != nullptr ? custom_dsa : dsa_for(b, clear_mask));
    // Front and back reference values; only the front one carries the clear value.
    uint8_t refs[2] = {stencil, 0};
    p->set_stencil_refs(p, refs);
    p->use_vertex_layout(p, b->quad_layout);
    b->use_fs(p, u_blitter_get_fs_all_colors(b));
    p->set_coverage_mask(p, 0xFFFFFFFFu);
    b->dst_width = width;
    b->dst_height = height;
    // Layered clearing draws one instance per layer in a single call, so it needs both more than
    // one layer and a context that supports it. A count of 0 or 1 takes the plain rectangle path.
    if (layers > 1 && b->has_layered) {
        p->use_raster_state(p, b->raster_plain);
        p->use_vertex_shader(p, u_blitter_get_vs_layered(b));
        u_blitter_unbind_other_stages(b);
        u_blitter_put_clear_color(b, color);
        u_blitter_draw_quad(b, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height),
                            static_cast<float>(depth), layers);
    } else {
        bind_plain_vertex_stages(b);
        // The rectangle is told to expect color values, so a null color is replaced by four zero
        // words. They are static and need no setup per call.
        static const uint32_t zero[4] = {};
        b->draw_rect(b, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height),
                     static_cast<float>(depth), U_BLITTER_VALUES_COLOR, color ? color : zero);
    }
    u_blitter_restore_vertex_side(b);
    u_blitter_restore_fragment_side(b);
    u_blitter_resume_render_condition(b);
    u_blitter_leave(b);
}

void u_blitter_clear_buffers(u_blitter_ctx *b, uint32_t width, uint32_t height, uint32_t layers,
                             uint32_t clear_mask, const uint32_t *color, double depth,
                             uint8_t stencil) {
    u_blitter_clear_framebuffer(b, width, height, layers, clear_mask, color, depth, stencil, nullptr);
}

// Passes an empty clear mask, so color writes are off and custom_dsa alone decides what happens to
// depth and stencil. If custom_dsa is null, the empty mask leads to dsa_keep. The layer count of 0
// selects the single rectangle.
void u_blitter_clear_depth_with_state(u_blitter_ctx *b, uint32_t width, uint32_t height,
                                      double depth, void *custom_dsa) {
    static const uint32_t zero[4] = {};
    u_blitter_clear_framebuffer(b, width, height, 0, 0, zero, depth, 0, custom_dsa);
}

namespace {

// One surface-sized draw with the given objects: the common body of the fills and the
// custom-state draws, which restore the vertex and fragment sides and the framebuffer.
struct surface_draw {
    void *blend;
    void *dsa;
    void *fs;
    pipe_surface *color;  // or null
    pipe_surface *zs;     // or null
    uint32_t sample_mask;
    int32_t x1, y1, x2, y2;
    float depth;
    u_blitter_value_kind kind;
    const void *values;
};

// Runs a whole operation from enter to leave around one rectangle, on a framebuffer built from the
// given surfaces. At least one of color and zs must be set, since the size comes from one of them;
// zs wins when both are present. The pointers in the descriptor and stencil_ref are read during
// this call, so callers may pass addresses of their own parameters.
void draw_on_surface(u_blitter_ctx *b, const surface_draw &d, const uint8_t *stencil_ref) {
    pipe_context *p = b->pipe;
    pipe_surface *size_of = d.zs != nullptr ? d.zs : d.color;
    u_blitter_enter(b);
    u_blitter_pause_render_condition(b);
    p->use_blend_state(p, d.blend);
    p->use_depth_stencil_alpha_state(p, d.dsa);
    // A null pointer leaves the current stencil references bound, which suits draws that don't
    // write a reference value.
    if (stencil_ref != nullptr) {
        uint8_t refs[2] = {*stencil_ref, 0};
        p->set_stencil_refs(p, refs);
    }
    b->use_fs(p, d.fs);
    p->use_vertex_layout(p, b->quad_layout);
    // Zero-initialized, so with no color surface nr_cbufs stays 0 and the unused color slots stay
    // null.
    pipe_framebuffer_desc fb{};
    fb.width = size_of->width;
    fb.height = size_of->height;
    if (d.color != nullptr) {
        fb.nr_cbufs = 1;
        fb.cbufs[0] = d.color;
    }
    fb.zsbuf = d.zs;
    p->set_render_targets(p, &fb);
    p->set_coverage_mask(p, d.sample_mask);
    bind_plain_vertex_stages(b);
    b->dst_width = size_of->width;
    b->dst_height = size_of->height;
    b->draw_rect(b, d.x1, d.y1, d.x2, d.y2, d.depth, d.kind, d.values);
    finish_fill(b);
}

// Turns an origin and a length into the far corner the rectangle draw expects: start 16 and size
// 64 give 80. The sum is formed in unsigned arithmetic before the cast.
int32_t end_of(uint32_t start, uint32_t size) {
    return static_cast<int32_t>(start + size);
}

}  // namespace

// Fills part of a color surface with all four channels written and depth and stencil untouched. A
// surface without a texture is skipped before the enter, so no state changes in that case.
void u_blitter_fill_color_surface(u_blitter_ctx *b, pipe_surface *surface, const uint32_t color[4],
                                  uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    if (surface->texture == nullptr) return;
    draw_on_surface(b,
                    {b->blend[15][0], b->dsa_keep, u_blitter_get_fs_one_color(b), surface, nullptr,
                     0xFFFFFFFFu, static_cast<int32_t>(x), static_cast<int32_t>(y), end_of(x, width),
                     end_of(y, height), 0.0f, U_BLITTER_VALUES_COLOR, color},
                    nullptr);
}

// Fills depth, stencil or both, as clear_mask says, with no color buffer and an empty fragment
// shader. The stencil reference is passed only when the stencil bit is set.
void u_blitter_fill_depth_stencil_surface(u_blitter_ctx *b, pipe_surface *surface,
                                          uint32_t clear_mask, double depth, uint8_t stencil,
                                          uint32_t x, uint32_t y, uint32_t width,
                                          uint32_t height) {
    if (surface->texture == nullptr) return;
    draw_on_surface(b,
                    {b->blend[0][0], dsa_for(b, clear_mask), u_blitter_get_fs_empty(b), nullptr,
                     surface, 0xFFFFFFFFu, static_cast<int32_t>(x), static_cast<int32_t>(y),
                     end_of(x, width), end_of(y, height), static_cast<float>(depth),
                     U_BLITTER_VALUES_NONE, nullptr},
                    (clear_mask & PIPE_CLEAR_STENCIL) ? &stencil : nullptr);
}

// Draws over the full zs surface with the caller's depth-stencil state. zs is required, while
// color may be null; color writes and a color-producing shader are used only when it is given. The
// rectangle takes its size from zs even if color has other dimensions.
void u_blitter_draw_with_depth_state(u_blitter_ctx *b, pipe_surface *zs, pipe_surface *color,
                                     uint32_t sample_mask, void *custom_dsa, float depth) {
    if (zs->texture == nullptr) return;
    draw_on_surface(b,
                    {color != nullptr ? b->blend[15][0] : b->blend[0][0], custom_dsa,
                     color != nullptr ? u_blitter_get_fs_one_color(b) : u_blitter_get_fs_empty(b),
                     color, zs, sample_mask, 0, 0, static_cast<int32_t>(zs->width),
                     static_cast<int32_t>(zs->height), depth, U_BLITTER_VALUES_NONE, nullptr},
                    nullptr);
}

// Covers the whole surface with the caller's blend state, or with the ordinary all-channel write
// state when custom_blend is null.
void u_blitter_draw_with_blend(u_blitter_ctx *b, pipe_surface *surface, void *custom_blend) {
    if (surface->texture == nullptr) return;
    draw_on_surface(b,
                    {custom_blend != nullptr ? custom_blend : b->blend[15][0], b->dsa_keep,
                     u_blitter_get_fs_one_color(b), surface, nullptr, 0xFFFFFFFFu, 0, 0,
                     static_cast<int32_t>(surface->width), static_cast<int32_t>(surface->height),
                     0.0f, U_BLITTER_VALUES_NONE, nullptr},
                    nullptr);
}

// Binds source and destination together as two color buffers and draws one rectangle, leaving the
// transfer between them to custom_blend. The order matters to that state: the source is color
// buffer 0 and the destination is color buffer 1. The area is the source's full base size.
void u_blitter_resolve_with_blend(u_blitter_ctx *b, pipe_resource *dst, uint32_t dst_level,
                                  uint16_t dst_layer, pipe_resource *src, uint16_t src_layer,
                                  uint32_t sample_mask, void *custom_blend, pipe_format format) {
    pipe_context *p = b->pipe;
    u_blitter_enter(b);
    u_blitter_pause_render_condition(b);
    p->use_blend_state(p, custom_blend);
    p->use_depth_stencil_alpha_state(p, b->dsa_keep);
    p->use_vertex_layout(p, b->quad_layout);
    b->use_fs(p, u_blitter_get_fs_one_color(b));
    p->set_coverage_mask(p, sample_mask);
    pipe_surface t{};
    t.format = format;
    t.u.tex.level = dst_level;
    t.u.tex.first_layer = t.u.tex.last_layer = dst_layer;
    pipe_surface *dsurf = p->new_surface(p, dst, &t);
    // The same template now describes the source, so the level must go back to 0; otherwise
    // dst_level would carry over into the source view.
    t.u.tex.level = 0;
    t.u.tex.first_layer = t.u.tex.last_layer = src_layer;
    pipe_surface *ssurf = p->new_surface(p, src, &t);
    pipe_framebuffer_desc fb{};
    fb.width = src->width;
    fb.height = src->height;
    fb.nr_cbufs = 2;
    fb.cbufs[0] = ssurf;
    fb.cbufs[1] = dsurf;
    p->set_render_targets(p, &fb);
    bind_plain_vertex_stages(b);
    b->dst_width = src->width;
    b->dst_height = src->height;
    b->draw_rect(b, 0, 0, static_cast<int32_t>(src->width), static_cast<int32_t>(src->height), 0.0f,
                 U_BLITTER_VALUES_NONE, nullptr);
    u_blitter_restore_framebuffer(b);
    u_blitter_restore_vertex_side(b);
    u_blitter_restore_fragment_side(b);
    u_blitter_resume_render_condition(b);
    u_blitter_leave(b);
    // These two references were created here. They are dropped only after the saved framebuffer is
    // bound again, so the surfaces outlive their use as render targets.
    pipe_surface_set_ref(&dsurf, nullptr);
    pipe_surface_set_ref(&ssurf, nullptr);
}

namespace {

// The common end of the buffer copy and fill, once the vertex side is bound: rasterizer
// discard, a stream-output target on the destination range, one point per 32-bit word,
// then the vertex side and the render condition put back.
void draw_points_into(u_blitter_ctx *b, pipe_resource *dst, uint32_t offset, uint32_t size) {
    pipe_context *p = b->pipe;
    p->use_raster_state(p, b->raster_discard);
    pipe_stream_output_target *target = p->new_stream_output_target(p, dst, offset, size);
    // An offset of 0 starts writing at the beginning of the target, which itself begins at offset
    // in the buffer.
    uint32_t zero = 0;
    p->bind_stream_output_targets(p, 1, &target, &zero);
    pipe_draw_request r{};
    r.mode = PIPE_PRIM_POINTS;
    r.start = 0;
    r.count = size / 4;
    r.instance_count = 1;
    r.min_index = 0;
    // Guards against unsigned wraparound: 64 bytes give 16 points and a highest index of 15, while
    // fewer than 4 bytes give 0 instead of 0xFFFFFFFF.
    r.max_index = size / 4 ? size / 4 - 1 : 0;
    p->draw(p, &r);
    u_blitter_restore_vertex_side(b);
    u_blitter_resume_render_condition(b);
    u_blitter_leave(b);
    pipe_stream_output_target_set_ref(&target, nullptr);
}

}  // namespace

// Copies through stream output when everything is word-aligned, and on the CPU otherwise. Ranges
// past either end are shortened, and a copy that starts beyond an end does nothing.
void u_blitter_buffer_copy(u_blitter_ctx *b, pipe_resource *dst, uint32_t dst_offset,
                           pipe_resource *src, uint32_t src_offset, uint32_t size) {
    // Must come before the clamps, whose subtractions would wrap if an offset exceeded its
    // buffer's width.
    if (src_offset >= src->width || dst_offset >= dst->width) return;
    if (size > src->width - src_offset) size = src->width - src_offset;
    if (size > dst->width - dst_offset) size = dst->width - dst_offset;
    if (size == 0) return;
    pipe_context *p = b->pipe;
    // The OR shows a low bit if any of the three values has one, so one test covers them all. It
    // uses the clamped size: 40 bytes from offset 88 of a 98-byte source shrink to 10, which sends
    // the copy to the CPU. This path returns before any blitter state is touched.
    if ((size | src_offset | dst_offset) % 4 != 0 || !b->has_stream_output) {
        pipe_region box{static_cast<int32_t>(src_offset), 0, 0, static_cast<int32_t>(size), 1, 1};
        util_copy_region_cpu(p, dst, 0, dst_offset, 0, 0, src, 0, &box);
        return;
    }
    u_blitter_enter(b);
    u_blitter_pause_render_condition(b);
    // A stride of 4 moves each point on to the next source word.
    pipe_vertex_buffer_binding vb{4, src_offset, src, nullptr};
    p->bind_vertex_buffers(p, b->vb_slot, 1, &vb);
    p->use_vertex_layout(p, b->buffer_read_layouts[0]);
    p->use_vertex_shader(p, u_blitter_get_vs_stream_out(b));
    if (b->has_geometry_shaders) p->use_geometry_shader(p, nullptr);
    if (b->has_tessellation) {
        p->use_tess_control_shader(p, nullptr);
        p->use_tess_eval_shader(p, nullptr);
    }
    draw_points_into(b, dst, dst_offset, size);
}

// Fills a range by streaming out a small uploaded value instead of a source buffer. Unlike the
// copy it has no CPU path: without stream output, or with an unaligned offset or size, it returns
// and writes nothing.
void u_blitter_buffer_fill(u_blitter_ctx *b, pipe_resource *dst, uint32_t offset, uint32_t size,
                           uint32_t components, const uint32_t *value) {
    if (!b->has_stream_output || offset % 4 != 0 || size % 4 != 0) return;
    if (components < 1 || components > 4) return;
    pipe_context *p = b->pipe;
    uint32_t vb_offset = 0;
    pipe_resource *vb_buffer = nullptr;
    void *mem = nullptr;
    if (b->uploader != nullptr &&
        util_uploader_alloc(b->uploader, 0, 4 * components, &vb_offset, &vb_buffer, &mem) == 0)
        memcpy(mem, value, 4 * components);
    if (vb_buffer == nullptr) {
        u_blitter_restore_vertex_side(b);
        u_blitter_resume_render_condition(b);
        b->running = 0;
        return;
    }
    util_uploader_unmap(b->uploader);
    u_blitter_enter(b);
    u_blitter_pause_render_condition(b);
    pipe_vertex_buffer_binding vb{0, vb_offset, vb_buffer, nullptr};  // every vertex reads it
    p->bind_vertex_buffers(p, b->vb_slot, 1, &vb);
    // The layouts are indexed from zero by component count, so three components upload 12 bytes
    // and use entry 2.
    p->use_vertex_layout(p, b->buffer_read_layouts[components - 1]);
    p->use_vertex_shader(p, u_blitter_get_vs_stream_out(b));
    u_blitter_unbind_other_stages(b);
    draw_points_into(b, dst, offset, size);
    // Drops the reference the uploader handed out, once the draw has been issued and the vertex
    // state restored.
    pipe_resource_set_ref(&vb_buffer, nullptr);
}
