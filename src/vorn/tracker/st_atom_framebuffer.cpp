// The framebuffer atom: the draw framebuffer's renderbuffer surfaces as the pipe's render
// targets, sized to the smallest of them.
#include <algorithm>

#include "pipe/p_refcount.h"
#include "pipe/util/cso_binder.h"
#include "vorn/main/context.h"
#include "vorn/main/formats.h"
#include "vorn/main/framebuffer.h"
#include "vorn/tracker/st_atom_updates.h"
#include "vorn/tracker/st_cb_drawpixels.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_renderbuffer.h"

namespace {

// A texture attachment follows its level and layer, and an sRGB-encoded renderbuffer the
// GL_FRAMEBUFFER_SRGB switch: both choose the surface anew before it is bound.
bool needs_refresh(const gl_render_buffer *rb) {
    const st_tracker_renderbuffer *srb = st_renderbuffer_of(const_cast<gl_render_buffer *>(rb));
    if (srb->rtt_active) return true;
    return srb->texture != nullptr && _vorn_format_color_encoding(static_cast<int32_t>(rb->format)) == GL_SRGB;
}

}  // namespace

void st_update_framebuffer(st_tracker_context *st) {
    // The bitmap cache belongs to the old framebuffer.
    st_bitmap_cache_flush(st);
    gl_frame_buffer *fb = st->ctx->draw_buffer;
    if (fb == _vorn_incomplete_framebuffer) fb = nullptr;
    st->fb_orientation = fb != nullptr && fb->name == 0 ? 1 : 2;
    pipe_framebuffer_desc *desc = &st->framebuffer;
    uint32_t width = ~0u, height = ~0u;
    auto lower = [&](const pipe_surface *s) {
        width = std::min(width, s->width);
        height = std::min(height, s->height);
    };
    uint32_t n = fb != nullptr ? std::min<uint32_t>(fb->num_color_draw_buffers, PIPE_MAX_COLOR_BUFS) : 0;
    for (uint32_t i = 0; i < n; ++i) {
        pipe_surface_set_ref(&desc->cbufs[i], nullptr);
        gl_render_buffer *rb = fb->color_draw_buffers[i];
        if (rb == nullptr) continue;
        if (needs_refresh(rb)) st_rb_refresh_surface(st, st_renderbuffer_of(rb));
        if (pipe_surface *surf = st_renderbuffer_surface(st, rb)) {
            pipe_surface_set_ref(&desc->cbufs[i], surf);
            lower(surf);
        }
        rb->defined = 1;
    }
    for (uint32_t i = n; i < PIPE_MAX_COLOR_BUFS; ++i) pipe_surface_set_ref(&desc->cbufs[i], nullptr);
    while (n > 0 && desc->cbufs[n - 1] == nullptr) --n;
    desc->nr_cbufs = n;
    gl_render_buffer *zs = fb != nullptr ? fb->attachment[BUFFER_INDEX_DEPTH].renderbuffer : nullptr;
    if (zs == nullptr && fb != nullptr) zs = fb->attachment[BUFFER_INDEX_STENCIL].renderbuffer;
    if (zs != nullptr && st_renderbuffer_of(zs)->rtt_active) st_rb_refresh_surface(st, st_renderbuffer_of(zs));
    pipe_surface *zsurf = zs != nullptr ? st_renderbuffer_surface(st, zs) : nullptr;
    pipe_surface_set_ref(&desc->zsbuf, zsurf);
    if (zsurf != nullptr) lower(zsurf);
    desc->width = width == ~0u ? 0 : width;
    desc->height = height == ~0u ? 0 : height;
    cso_bind_framebuffer(st->cso, desc);
}
