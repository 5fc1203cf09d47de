// The framebuffer atom: the draw framebuffer's renderbuffer surfaces as the pipe's render
// targets.
#include <string.h>

#include "pipe/p_refcount.h"
#include "pipe/util/cso_binder.h"
#include "vorn/main/context.h"
#include "vorn/main/framebuffer.h"
#include "vorn/tracker/st_atom_updates.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_renderbuffer.h"

void st_update_framebuffer(st_tracker_context *st) {
    gl_frame_buffer *fb = st->ctx->draw_buffer;
    pipe_framebuffer_desc *desc = &st->framebuffer;
    desc->width = fb != nullptr ? static_cast<uint32_t>(fb->width) : 0;
    desc->height = fb != nullptr ? static_cast<uint32_t>(fb->height) : 0;
    uint32_t n = 0;
    if (fb != nullptr && fb != _vorn_incomplete_framebuffer) {
        for (uint32_t i = 0; i < fb->num_color_draw_buffers && i < PIPE_MAX_COLOR_BUFS; ++i) {
            gl_render_buffer *rb = fb->color_draw_buffers[i];
            pipe_surface *surf = rb != nullptr ? st_renderbuffer_of(rb)->surface : nullptr;
            pipe_surface_set_ref(&desc->cbufs[i], surf);
            if (surf != nullptr) {
                rb->defined = 1;
                n = i + 1;
            }
        }
    }
    for (uint32_t i = n; i < PIPE_MAX_COLOR_BUFS; ++i) pipe_surface_set_ref(&desc->cbufs[i], nullptr);
    desc->nr_cbufs = n;
    gl_render_buffer *zs = fb != nullptr ? fb->attachment[BUFFER_INDEX_DEPTH].renderbuffer : nullptr;
    if (zs == nullptr && fb != nullptr) zs = fb->attachment[BUFFER_INDEX_STENCIL].renderbuffer;
    pipe_surface_set_ref(&desc->zsbuf, zs != nullptr ? st_renderbuffer_of(zs)->surface : nullptr);
    cso_bind_framebuffer(st->cso, desc);
}
