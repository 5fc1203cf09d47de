// The framebuffer blit hook: the clipped rectangles of glBlitFramebuffer become pipe blits
// between the renderbuffers' textures, one per colour draw buffer plus depth and stencil.
#include "vorn/tracker/st_cb_blit.h"

#include <utility>

#include "pipe/p_context.h"
#include "vorn/main/context.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/pixel_clip.h"
#include "vorn/tracker/st_atom.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_renderbuffer.h"

namespace {

// Window-system buffers keep their rows top down: GL row y is texture row height - y.
void flip_rows(const gl_frame_buffer *fb, GLint *y0, GLint *y1) {
    if (fb->name != 0) return;
    *y0 = fb->height - *y0;
    *y1 = fb->height - *y1;
}

void blit_one(pipe_context *pipe, pipe_blit_desc *b, gl_render_buffer *src, gl_render_buffer *dst, uint32_t mask) {
    if (src == nullptr || dst == nullptr) return;
    st_tracker_renderbuffer *s = st_renderbuffer_of(src), *d = st_renderbuffer_of(dst);
    if (s->texture == nullptr || d->texture == nullptr) return;
    b->src.resource = s->texture;
    b->src.format = s->texture->format;
    b->src.level = s->surface != nullptr ? s->surface->u.tex.level : 0;
    b->src.box.z = s->surface != nullptr ? static_cast<int32_t>(s->surface->u.tex.first_layer) : 0;
    b->dst.resource = d->texture;
    b->dst.format = d->texture->format;
    b->dst.level = d->surface != nullptr ? d->surface->u.tex.level : 0;
    b->dst.box.z = d->surface != nullptr ? static_cast<int32_t>(d->surface->u.tex.first_layer) : 0;
    b->mask = mask;
    pipe->blit(pipe, b);
    dst->defined = 1;
}

}  // namespace

void st_BlitFramebuffer(gl_context_record *ctx, gl_frame_buffer *read, gl_frame_buffer *draw, GLint sx0, GLint sy0,
                        GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1, GLbitfield mask,
                        GLenum filter) {
    st_tracker_context *st = ctx->st_context;
    st_sync_pipe_state(st);
    if (!_vorn_clip_blit_rects(ctx, read, draw, &sx0, &sy0, &sx1, &sy1, &dx0, &dy0, &dx1, &dy1)) return;
    flip_rows(read, &sy0, &sy1);
    flip_rows(draw, &dy0, &dy1);
    // The destination goes in increasing order; a mirror moves to the source box.
    if (dx0 > dx1) {
        std::swap(dx0, dx1);
        std::swap(sx0, sx1);
    }
    if (dy0 > dy1) {
        std::swap(dy0, dy1);
        std::swap(sy0, sy1);
    }
    pipe_blit_desc b{};
    b.src.box = pipe_region{sx0, sy0, 0, sx1 - sx0, sy1 - sy0, 1};
    b.dst.box = pipe_region{dx0, dy0, 0, dx1 - dx0, dy1 - dy0, 1};
    b.filter = filter == GL_LINEAR ? PIPE_TEX_FILTER_LINEAR : PIPE_TEX_FILTER_NEAREST;
    pipe_context *pipe = st->pipe;
    if (mask & GL_COLOR_BUFFER_BIT)
        for (uint32_t i = 0; i < draw->num_color_draw_buffers && i < VORN_MAX_FB_DRAW_BUFFERS; ++i)
            blit_one(pipe, &b, read->color_read_renderbuffer, draw->color_draw_buffers[i], PIPE_MASK_RGBA);
    b.filter = PIPE_TEX_FILTER_NEAREST;
    gl_render_buffer *src_depth = read->attachment[BUFFER_INDEX_DEPTH].renderbuffer;
    gl_render_buffer *dst_depth = draw->attachment[BUFFER_INDEX_DEPTH].renderbuffer;
    gl_render_buffer *src_stencil = read->attachment[BUFFER_INDEX_STENCIL].renderbuffer;
    gl_render_buffer *dst_stencil = draw->attachment[BUFFER_INDEX_STENCIL].renderbuffer;
    const bool depth = mask & GL_DEPTH_BUFFER_BIT, stencil = mask & GL_STENCIL_BUFFER_BIT;
    if (depth && stencil && src_depth == src_stencil && dst_depth == dst_stencil) {
        blit_one(pipe, &b, src_depth, dst_depth, PIPE_MASK_ZS);
        return;
    }
    if (depth) blit_one(pipe, &b, src_depth, dst_depth, PIPE_MASK_Z);
    if (stencil) blit_one(pipe, &b, src_stencil, dst_stencil, PIPE_MASK_S);
}
