// Clears through the driver, one call per buffer, inside the scissor box.
#include "vorn/tracker/st_cb_clear.h"

#include "pipe/p_context.h"
#include "vorn/main/accum.h"
#include "vorn/main/context.h"
#include "vorn/main/framebuffer.h"
#include "vorn/tracker/st_atom.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_renderbuffer.h"

namespace {

bool all_channels_written(const gl_context_record *ctx, uint32_t draw_slot) {
    const uint8_t *m = ctx->color.color_mask[draw_slot];
    return m[0] && m[1] && m[2] && m[3];
}

}  // namespace

void st_Clear(gl_context_record *ctx, uint32_t buffers) {
    st_tracker_context *st = ctx->st_context;
    st_sync_pipe_state(st);
    gl_frame_buffer *fb = ctx->draw_buffer;
    if (fb == nullptr || fb == _vorn_incomplete_framebuffer) return;
    // The drawing bounds already hold the scissor box; the surfaces keep their top row first.
    const uint32_t x = static_cast<uint32_t>(fb->xmin);
    const uint32_t w = static_cast<uint32_t>(fb->xmax - fb->xmin);
    const uint32_t h = static_cast<uint32_t>(fb->ymax - fb->ymin);
    const uint32_t y = fb->name == 0 ? static_cast<uint32_t>(fb->height - fb->ymax) : static_cast<uint32_t>(fb->ymin);
    if (w == 0 || h == 0) return;

    uint32_t color[4];
    for (int i = 0; i < 4; ++i) color[i] = ctx->color.clear_color[i].u;
    for (uint32_t index = 0; index < BUFFER_INDEX_DEPTH; ++index) {
        if (!(buffers & (1u << index))) continue;
        gl_render_buffer *rb = fb->attachment[index].renderbuffer;
        if (rb == nullptr || st_renderbuffer_of(rb)->surface == nullptr) continue;
        // Partial colour masks need the quad path, which joins with the clear shaders.
        if (!all_channels_written(ctx, 0)) continue;
        st->pipe->clear_color_surface(st->pipe, st_renderbuffer_of(rb)->surface, color, x, y, w, h);
        rb->defined = 1;
    }
    uint32_t zs_flags = 0;
    if (buffers & (1u << BUFFER_INDEX_DEPTH)) zs_flags |= PIPE_CLEAR_DEPTH;
    if (buffers & (1u << BUFFER_INDEX_STENCIL)) zs_flags |= PIPE_CLEAR_STENCIL;
    gl_render_buffer *zs = fb->attachment[BUFFER_INDEX_DEPTH].renderbuffer;
    if (zs == nullptr) zs = fb->attachment[BUFFER_INDEX_STENCIL].renderbuffer;
    if (zs_flags != 0 && zs != nullptr && st_renderbuffer_of(zs)->surface != nullptr)
        st->pipe->clear_depth_stencil_surface(st->pipe, st_renderbuffer_of(zs)->surface, zs_flags,
                                              ctx->depth.depth_clear, static_cast<uint32_t>(ctx->stencil.clear) & 0xff,
                                              x, y, w, h);
    if (buffers & (1u << BUFFER_INDEX_ACCUM)) _vorn_clear_accum_buffer(ctx);
}
