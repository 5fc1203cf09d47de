// Clears: the driver's whole-buffer clear where nothing limits a buffer, else one quad
// through the pipeline with the scissor box and write masks in force and the caller's pipe
// state saved and restored around it.
#include "vorn/tracker/st_cb_clear.h"

#include <string.h>

#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "pipe/util/cso_binder.h"
#include "pipe/util/u_uploader.h"
#include "pipe/zirc/zirc_simple_shaders.h"
#include "pipe/zirc/zirc_token.h"
#include "vorn/main/accum.h"
#include "vorn/main/context.h"
#include "vorn/main/framebuffer.h"
#include "vorn/tracker/st_atom.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_cso_stages.h"
#include "vorn/tracker/st_renderbuffer.h"

namespace {

// Clears the draw framebuffer's buffers, choosing the means for each one. st_Clear syncs pipe
// state, then sorts the requested buffers into two sets of PIPE_CLEAR bits: those the scissor box
// or a write mask limits go to st_clear_by_quad, the rest to the driver's clear_buffers, and the
// accumulation buffer is handled apart. The quad path saves the bound state, sets up its own
// blend, depth-stencil, viewport and shaders, draws, and restores. Its shaders live in st->clear,
// are made on first use, and stay until st_clear_state_release.
constexpr uint32_t kColorIndexBits = 0xff8f;

pipe_surface *surface_of(st_tracker_context *st, gl_render_buffer *rb) {
    return rb != nullptr ? st_renderbuffer_surface(st, rb) : nullptr;
}

// Without EXT_draw_buffers2 one colour mask, entry 0, serves each draw buffer.
uint32_t mask_index(const gl_context_record *ctx, uint32_t i) { return ctx->extensions.EXT_draw_buffers2 ? i : 0; }

void bind_clear_shaders(st_tracker_context *st) {
    st_clear_state &cs = st->clear;
    if (cs.fs == nullptr) cs.fs = util_shader_fs_passthrough(st->pipe, ZIRC_SEMANTIC_GENERIC, true);
    if (cs.vs == nullptr) {
        const uint32_t names[2] = {ZIRC_SEMANTIC_POSITION, ZIRC_SEMANTIC_GENERIC};
        const uint32_t indices[2] = {0, 0};
        cs.vs = util_shader_vs_passthrough(st->pipe, 2, names, indices, nullptr);
    }
    cso_bind_fragment_shader(st->cso, cs.fs);
    // The application's tessellation and geometry stages must be unbound, or the quad would pass
    // through them.
    cso_bind_tess_control_shader(st->cso, nullptr);
    cso_bind_tess_eval_shader(st->cso, nullptr);
    cso_bind_vertex_shader(st->cso, cs.vs);
    cso_bind_geometry_shader(st->cso, nullptr);
}

void st_clear_quad_draw(st_tracker_context *st, float x0, float y0, float x1, float y1, float depth, uint32_t instances,
                        const float color[4]) {
    uint32_t offset = 0;
    pipe_resource *buffer = nullptr;
    void *memory = nullptr;
    // Room for four vertices of 32 bytes. If the upload space cannot be had nothing is drawn; the
    // caller still restores its state.
    if (util_uploader_alloc(st->vertex_uploader, 0, 128, &offset, &buffer, &memory) != 0) return;
    // The viewport set by st_clear_by_quad scales z by 0.5 and adds 0.5, undoing this: depth 0.25
    // becomes -0.5 here and 0.25 again in the buffer.
    const float z = depth * 2.0f - 1.0f;
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    float v[4][8];
    for (int i = 0; i < 4; ++i) {
        v[i][0] = corners[i][0];
        v[i][1] = corners[i][1];
        v[i][2] = z;
        v[i][3] = 1.0f;
        memcpy(&v[i][4], color, 4 * sizeof(float));
    }
    memcpy(memory, v, sizeof v);
    util_uploader_unmap(st->vertex_uploader);
    pipe_vertex_buffer_binding vb{};
    vb.stride = 32;
    vb.buffer_offset = offset;
    vb.buffer = buffer;
    cso_bind_vertex_buffers(st->cso, cso_aux_vertex_buffer_slot(st->cso), 1, &vb);
    cso_draw_quad_instances(st->cso, instances);
    pipe_resource_set_ref(&buffer, nullptr);
}

}  // namespace

void st_clear_state_init(st_clear_state *state) {
    *state = st_clear_state{};
    state->raster.flags = PIPE_RASTER_HALF_PIXEL_CENTER | PIPE_RASTER_WINDOW_ORIENTATION | PIPE_RASTER_DEPTH_CLIP;
}

// Frees through st->cso, so the binder must still exist. The pointers are nulled, which makes a
// second call a no-op and lets bind_clear_shaders create the shaders again.
void st_clear_state_release(st_tracker_context *st) {
    st_clear_state &cs = st->clear;
    if (cs.fs != nullptr) {
        cso_free_fragment_shader(st->cso, cs.fs);
        cs.fs = nullptr;
    }
    if (cs.vs != nullptr) {
        cso_free_vertex_shader(st->cso, cs.vs);
        cs.vs = nullptr;
    }
}

// Tests scissor rectangle 0 against the renderbuffer's own size, not the framebuffer's, so
// attachments of different sizes can get different answers. At origin 0, 0 a 640 x 480 box does
// not limit a 640 x 480 buffer, but a 639 x 480 box does.
bool st_scissor_limits_buffer(const gl_context_record *ctx, const gl_render_buffer *rb) {
    if (!(ctx->scissor.scissor_enable_flags & 1u)) return false;
    const gl_scissor_rect &s = ctx->scissor.scissor_rect[0];
    return s.x > 0 || s.y > 0 || static_cast<uint32_t>(s.width) < rb->width ||
           static_cast<uint32_t>(s.height) < rb->height;
}

bool st_color_mask_partial(const gl_context_record *ctx, uint32_t index) {
    const uint8_t *m = ctx->color.color_mask[index];
    // Also true when all four channels are off; st_Clear has already skipped that case.
    return !m[0] || !m[1] || !m[2] || !m[3];
}

void st_clear_by_quad(gl_context_record *ctx, uint32_t bits) {
    st_tracker_context *st = ctx->st_context;
    const gl_frame_buffer *fb = ctx->draw_buffer;
    const float w = static_cast<float>(fb->width), h = static_cast<float>(fb->height);
    // The framebuffer bounds are turned into clip coordinates that the viewport below turns back:
    // xmin 50 of width 200 gives -0.5, and -0.5 x 100 + 100 is 50.
    const float x0 = static_cast<float>(fb->xmin) / w * 2.0f - 1.0f;
    const float x1 = static_cast<float>(fb->xmax) / w * 2.0f - 1.0f;
    const float y0 = static_cast<float>(fb->ymin) / h * 2.0f - 1.0f;
    const float y1 = static_cast<float>(fb->ymax) / h * 2.0f - 1.0f;
    cso_binder *cso = st->cso;
    pipe_context *pipe = st->pipe;

    // Each state saved here is restored at the end, with no return between; a new cso_bind call in
    // this function needs its own pair, or the caller's state is lost.
    cso_save_blend(cso);
    cso_save_stencil_ref(cso);
    cso_save_depth_stencil_alpha(cso);
    cso_save_rasterizer(cso);
    cso_save_sample_mask(cso);
    cso_save_min_samples(cso);
    cso_save_viewport(cso);
    cso_save_fragment_shader(cso);
    st_save_vertex_stages(cso);

    // Starts with empty colour masks, so a quad for depth or stencil alone leaves colour
    // untouched.
    pipe_blend_desc blend{};
    if (bits & PIPE_CLEAR_COLOR) {
        const uint32_t n = ctx->extensions.EXT_draw_buffers2 ? fb->num_color_draw_buffers : 1;
        if (n > 1) blend.header = pipe_bits_set(blend.header, PIPE_BLEND_INDEPENDENT, 1);
        for (uint32_t i = 0; i < n && i < PIPE_MAX_COLOR_BUFS; ++i) {
            if (!(bits & (PIPE_CLEAR_COLOR0 << i))) continue;
            const uint8_t *m = ctx->color.color_mask[i];
            // Channels pack into bits 0 to 3: red, green and alpha on with blue off gives 1 + 2 +
            // 8 = 11.
            const uint32_t mask = (m[0] ? 1u : 0u) | (m[1] ? 2u : 0u) | (m[2] ? 4u : 0u) | (m[3] ? 8u : 0u);
            blend.rt[i] = pipe_bits_set(blend.rt[i], PIPE_BLEND_RT_COLORMASK, mask);
        }
        if (ctx->color.dither) blend.header |= 1u << 6;
    }
    cso_bind_blend(cso, &blend);

    pipe_depth_stencil_alpha_desc dsa{};
    if (bits & PIPE_CLEAR_DEPTH) {
        dsa.depth = pipe_bits_set(dsa.depth, PIPE_DEPTH_ENABLED, 1);
        dsa.depth = pipe_bits_set(dsa.depth, PIPE_DEPTH_WRITEMASK, 1);
        dsa.depth = pipe_bits_set(dsa.depth, PIPE_DEPTH_FUNC, 7);
    }
    if (bits & PIPE_CLEAR_STENCIL) {
        uint32_t s = pipe_bits_set(0, PIPE_STENCIL_ENABLED, 1);
        s = pipe_bits_set(s, PIPE_STENCIL_FUNC, 7);
        s = pipe_bits_set(s, PIPE_STENCIL_FAIL_OP, 2);
        s = pipe_bits_set(s, PIPE_STENCIL_ZFAIL_OP, 2);
        s = pipe_bits_set(s, PIPE_STENCIL_ZPASS_OP, 2);
        s = pipe_bits_set(s, PIPE_STENCIL_VALUEMASK, 0xff);
        // The stencil write mask still applies to the quad, which is how a partial mask such as
        // 0x0f changes just its own bits.
        s = pipe_bits_set(s, PIPE_STENCIL_WRITEMASK, ctx->stencil.write_mask[0] & 0xff);
        dsa.stencil[0] = s;
        const uint8_t refs[2] = {static_cast<uint8_t>(ctx->stencil.clear & 0xff), 0};
        cso_bind_stencil_ref(cso, refs);
    }
    cso_bind_depth_stencil_alpha(cso, &dsa);

    const pipe_vertex_attribute layout[2] = {
        {0, 0, cso_aux_vertex_buffer_slot(cso), PIPE_FORMAT_R32G32B32A32_FLOAT},
        {16, 0, cso_aux_vertex_buffer_slot(cso), PIPE_FORMAT_R32G32B32A32_FLOAT},
    };
    cso_bind_vertex_elements(cso, 2, layout);
    // No targets are bound, so an active transform feedback does not capture the quad.
    cso_bind_stream_outputs(cso, 0, nullptr, nullptr);
    cso_bind_sample_mask(cso, ~0u);
    if (pipe->set_min_shading_samples != nullptr) cso_bind_min_samples(cso, 1);
    cso_bind_rasterizer(cso, &st->clear.raster);
    pipe_viewport_transform vp{};
    vp.scale[0] = w * 0.5f;
    // Framebuffer 0 is flipped in y: with h 100, clip y -1 lands on 100 there and on 0 for a
    // framebuffer object.
    vp.scale[1] = fb->name != 0 ? h * 0.5f : h * -0.5f;
    vp.scale[2] = 0.5f;
    vp.translate[0] = w * 0.5f;
    vp.translate[1] = h * 0.5f;
    vp.translate[2] = 0.5f;
    cso_bind_viewport(cso, &vp);
    // Layered framebuffers (a quad instance per layer) come with framebuffer objects.
    bind_clear_shaders(st);
    float color[4];
    for (int i = 0; i < 4; ++i) color[i] = ctx->color.clear_color[i].f;
    st_clear_quad_draw(st, x0, y0, x1, y1, static_cast<float>(ctx->depth.depth_clear), 1, color);

    cso_restore_blend(cso);
    cso_restore_stencil_ref(cso);
    cso_restore_depth_stencil_alpha(cso);
    cso_restore_rasterizer(cso);
    cso_restore_sample_mask(cso);
    cso_restore_min_samples(cso);
    cso_restore_viewport(cso);
    cso_restore_fragment_shader(cso);
    st_restore_vertex_stages(cso);
}

void st_Clear(gl_context_record *ctx, uint32_t mask) {
    st_tracker_context *st = ctx->st_context;
    st_sync_pipe_state(st);
    gl_frame_buffer *fb = ctx->draw_buffer;
    if (fb == nullptr || fb == _vorn_incomplete_framebuffer) return;
    uint32_t quad = 0, driver = 0;
    if (mask & kColorIndexBits) {
        for (uint32_t i = 0; i < fb->num_color_draw_buffers && i < PIPE_MAX_COLOR_BUFS; ++i) {
            const uint32_t index = fb->color_draw_buffer_index[i];
            // The range test must come first: it guards both the shift and the attachment lookup.
            if (index >= BUFFER_INDEX_COUNT || !(mask & (1u << index))) continue;
            gl_render_buffer *rb = fb->attachment[index].renderbuffer;
            if (surface_of(st, rb) == nullptr) continue;
            const uint32_t m = mask_index(ctx, i);
            const uint8_t *cm = ctx->color.color_mask[m];
            if (!cm[0] && !cm[1] && !cm[2] && !cm[3]) continue;
            if (st_scissor_limits_buffer(ctx, rb) || st_color_mask_partial(ctx, m))
                quad |= PIPE_CLEAR_COLOR0 << i;
            else
                driver |= PIPE_CLEAR_COLOR0 << i;
        }
    }
    if (mask & (1u << BUFFER_INDEX_DEPTH)) {
        gl_render_buffer *rb = fb->attachment[BUFFER_INDEX_DEPTH].renderbuffer;
        if (surface_of(st, rb) != nullptr && ctx->depth.depth_mask) {
            if (st_scissor_limits_buffer(ctx, rb))
                quad |= PIPE_CLEAR_DEPTH;
            else
                driver |= PIPE_CLEAR_DEPTH;
        }
    }
    if (mask & (1u << BUFFER_INDEX_STENCIL)) {
        gl_render_buffer *rb = fb->attachment[BUFFER_INDEX_STENCIL].renderbuffer;
        const uint32_t w = ctx->stencil.write_mask[0] & 0xff;
        if (surface_of(st, rb) != nullptr && w != 0) {
            // A mask that is neither 0 nor 0xff has to go by the quad; only the low 8 bits count.
            if (st_scissor_limits_buffer(ctx, rb) || w != 0xff)
                quad |= PIPE_CLEAR_STENCIL;
            else
                driver |= PIPE_CLEAR_STENCIL;
        }
    }
    // Depth and stencil of one buffer are cleared by the same means.
    if ((quad & PIPE_CLEAR_DEPTHSTENCIL) && (driver & PIPE_CLEAR_DEPTHSTENCIL)) {
        // A full depth clear with a stencil mask of 0x0f, for example, starts as driver depth and
        // quad stencil and ends as one quad for both.
        quad |= driver & PIPE_CLEAR_DEPTHSTENCIL;
        driver &= ~PIPE_CLEAR_DEPTHSTENCIL;
    }
    if (quad != 0) st_clear_by_quad(ctx, quad);
    if (driver != 0) {
        uint32_t color[4];
        // The driver gets the clear colour's raw 32-bit words, while the quad path reads the same
        // entries as floats.
        for (int i = 0; i < 4; ++i) color[i] = ctx->color.clear_color[i].u;
        st->pipe->clear_buffers(st->pipe, driver, color, ctx->depth.depth_clear,
                                static_cast<uint32_t>(ctx->stencil.clear));
    }
    if (mask & (1u << BUFFER_INDEX_ACCUM)) _vorn_clear_accum_buffer(ctx);
}
