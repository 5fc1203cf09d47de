// glBlitFramebuffer in the tracker: one pipe blit per colour draw buffer and one or two for
// depth and stencil. Clipping to the framebuffers only decides a scissor; the blit keeps the
// scaled rectangles as given.
#include "vorn/tracker/st_cb_blit.h"

#include "pipe/format/u_format.h"
#include "pipe/format/u_format_conv.h"
#include "pipe/p_context.h"
#include "pipe/util/u_blitter.h"
#include "vorn/main/context.h"
#include "vorn/main/formats.h"
#include "vorn/main/framebuffer.h"
#include "vorn/tracker/st_cb_drawpixels.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_framebuffer.h"
#include "vorn/tracker/st_renderbuffer.h"

namespace {

constexpr GLint kMaxCoordinate = 1 << 30;

// Differences and sums in 64 bits: GL coordinates may use the whole int range.
float diff(int32_t a, int32_t b) { return static_cast<float>(int64_t{a} - b); }
int32_t offset(int32_t base, float amount) {
    const int64_t v = int64_t{base} + util_trunc_to_i32_sat(amount);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Clips d0..d1 at an upper edge m, moving the other rectangle's s0..s1 in proportion (each
// fraction first, the product after it, all in single precision).
void clip_upper(int32_t &d0, int32_t &d1, int32_t &s0, int32_t &s1, int32_t m) {
    const float e = s0 < s1 ? 0.5f : -0.5f;
    if (d1 > m) {
        const float frac = diff(m, d0) / diff(d1, d0);
        s1 = offset(s0, diff(s1, s0) * frac + e);
        d1 = m;
    } else if (d0 > m) {
        const float frac = diff(m, d1) / diff(d0, d1);
        s0 = offset(s1, diff(s0, s1) * frac - e);
        d0 = m;
    }
}

// The same at a lower edge; with move_d false only the other rectangle moves.
void clip_lower(int32_t &d0, int32_t &d1, int32_t &s0, int32_t &s1, int32_t m, bool move_d = true) {
    const float e = s0 < s1 ? 0.5f : -0.5f;
    if (d0 < m) {
        const float frac = diff(m, d0) / diff(d1, d0);
        s0 = offset(s0, diff(s1, s0) * frac + e);
        if (move_d) d0 = m;
    } else if (d1 < m) {
        const float frac = diff(m, d1) / diff(d0, d1);
        s1 = offset(s1, diff(s0, s1) * frac - e);
        if (move_d) d1 = m;
    }
}

// h - v for the clipped values, which may have moved to the ends of the int range.
int32_t flipped(int32_t h, int32_t v) {
    const int64_t r = int64_t{h} - v;
    return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : static_cast<int32_t>(r);
}

uint16_t to_u16(int32_t v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); }

bool outside(int32_t a0, int32_t a1, int32_t lo, int32_t hi) {
    return (a0 <= lo && a1 <= lo) || (a0 >= hi && a1 >= hi);
}

pipe_surface *surface_of(st_tracker_context *st, gl_render_buffer *rb) {
    return rb != nullptr ? st_renderbuffer_surface(st, rb) : nullptr;
}

// One side of a blit from a renderbuffer's surface; false without a surface.
template <typename Side>
bool from_surface(Side &side, pipe_surface *surface) {
    if (surface == nullptr || surface->texture == nullptr) return false;
    side.resource = surface->texture;
    side.level = surface->u.tex.level;
    side.box.z = surface->u.tex.first_layer;
    side.format = surface->format;
    return true;
}

// A colour side: an sRGB-encoded buffer is decoded when read and encoded when written while
// sRGB conversion is on (GL_FRAMEBUFFER_SRGB; always in ES), else its bytes pass unconverted.
template <typename Side>
bool from_color_surface(Side &side, pipe_surface *surface, const gl_render_buffer *rb, bool srgb) {
    if (!from_surface(side, surface)) return false;
    const pipe_format linear = util_format_linear_twin(surface->format);
    const bool encoded = _vorn_format_color_encoding(static_cast<int32_t>(rb->format)) == GL_SRGB;
    side.format = srgb && encoded ? pipe_format_srgb_twin(linear) : linear;
    return true;
}

void st_BlitFramebuffer(gl_context_record *ctx, gl_frame_buffer *read, gl_frame_buffer *draw, GLint sx0, GLint sy0,
                        GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1, GLbitfield mask,
                        GLenum filter) {
    st_tracker_context *st = ctx->st_context;
    st_validate_window_framebuffers(st);
    st_bitmap_cache_flush(st);
    // Rectangles whose sizes and flips do not fit the pipe's 32-bit boxes are not drawn.
    for (const GLint v : {sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1})
        if (v >= kMaxCoordinate || v <= -kMaxCoordinate) return;
    if (dx0 == dx1 || dy0 == dy1 || outside(dx0, dx1, draw->xmin, draw->xmax) ||
        outside(dy0, dy1, draw->ymin, draw->ymax))
        return;
    if (sx0 == sx1 || sy0 == sy1 || outside(sx0, sx1, 0, read->width) || outside(sy0, sy1, 0, read->height)) return;

    // Clipped copies decide the scissor only.
    int32_t cdx0 = dx0, cdx1 = dx1, cdy0 = dy0, cdy1 = dy1;
    int32_t csx0 = sx0, csx1 = sx1, csy0 = sy0, csy1 = sy1;
    clip_upper(cdx0, cdx1, csx0, csx1, draw->xmax);
    clip_upper(cdy0, cdy1, csy0, csy1, draw->ymax);
    clip_lower(cdx0, cdx1, csx0, csx1, draw->xmin);
    clip_lower(cdy0, cdy1, csy0, csy1, draw->ymin);
    clip_upper(csx0, csx1, cdx0, cdx1, read->width);
    clip_upper(csy0, csy1, cdy0, cdy1, read->height);
    clip_lower(csx0, csx1, cdx0, cdx1, 0, false);
    clip_lower(csy0, csy1, cdy0, cdy1, 0, false);

    pipe_blit_desc blit{};
    blit.scissor_enable = cdx0 != dx0 || cdx1 != dx1 || cdy0 != dy0 || cdy1 != dy1;
    if (draw->name == 0) {
        const int32_t h = draw->height;
        dy0 = h - dy0;
        dy1 = h - dy1;
        cdy0 = flipped(h, cdy0);
        cdy1 = flipped(h, cdy1);
    }
    blit.scissor[0] = to_u16(cdx0 < cdx1 ? cdx0 : cdx1);
    blit.scissor[1] = to_u16(cdy0 < cdy1 ? cdy0 : cdy1);
    blit.scissor[2] = to_u16(cdx0 < cdx1 ? cdx1 : cdx0);
    blit.scissor[3] = to_u16(cdy0 < cdy1 ? cdy1 : cdy0);
    if (read->name == 0) {
        sy0 = read->height - sy0;
        sy1 = read->height - sy1;
    }
    if (sy1 < sy0 && dy1 < dy0) {
        const int32_t t0 = sy0, t1 = dy0;
        sy0 = sy1;
        sy1 = t0;
        dy0 = dy1;
        dy1 = t1;
    }
    const bool x_forward = dx0 < dx1, y_forward = dy0 < dy1;
    blit.dst.box = {x_forward ? dx0 : dx1, y_forward ? dy0 : dy1, 0, x_forward ? dx1 - dx0 : dx0 - dx1,
                    y_forward ? dy1 - dy0 : dy0 - dy1, 1};
    blit.src.box = {x_forward ? sx0 : sx1, y_forward ? sy0 : sy1, 0, x_forward ? sx1 - sx0 : sx0 - sx1,
                    y_forward ? sy1 - sy0 : sy0 - sy1, 1};
    blit.filter = filter == GL_NEAREST ? PIPE_TEX_FILTER_NEAREST : PIPE_TEX_FILTER_LINEAR;
    blit.render_condition_enable = 1;
    blit.src_flipped = read->name == 0;
    pipe_context *pipe = st->pipe;

    if (mask & GL_COLOR_BUFFER_BIT) {
        // A texture read attachment is read through its render-to-texture renderbuffer, whose
        // surface is the texture's resource at the attachment's level and layer.
        const bool srgb = ctx->color.srgb_enabled;
        if (!from_color_surface(blit.src, surface_of(st, read->color_read_renderbuffer), read->color_read_renderbuffer,
                                srgb))
            return;
        blit.mask = PIPE_MASK_RGBA;
        const pipe_resource *src = blit.src.resource;
        const int32_t src_z = blit.src.box.z;
        for (uint32_t i = 0; i < draw->num_color_draw_buffers && i < VORN_MAX_FB_DRAW_BUFFERS; ++i) {
            gl_render_buffer *rb = draw->color_draw_buffers[i];
            if (rb == nullptr || !from_color_surface(blit.dst, surface_of(st, rb), rb, srgb)) continue;
            if (src->nr_samples > 1 && blit.dst.resource->nr_samples <= 1) {
                // A resolve keeps the destination's encoding on both sides.
                blit.dst.format = blit.dst.resource->format;
                const util_format_desc *d = util_format_get_desc(blit.dst.format);
                const bool dst_srgb = d != nullptr && d->colorspace == UTIL_FORMAT_COLORSPACE_SRGB;
                blit.src.format = dst_srgb ? src->format : util_format_linear_twin(src->format);
            }
            blit.src.box.z = src_z;
            pipe->blit(pipe, &blit);
            rb->defined = 1;
        }
    }
    const GLbitfield zs = mask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (zs == 0) return;
    gl_render_buffer *read_depth = read->attachment[BUFFER_INDEX_DEPTH].renderbuffer;
    gl_render_buffer *read_stencil = read->attachment[BUFFER_INDEX_STENCIL].renderbuffer;
    gl_render_buffer *draw_depth = draw->attachment[BUFFER_INDEX_DEPTH].renderbuffer;
    gl_render_buffer *draw_stencil = draw->attachment[BUFFER_INDEX_STENCIL].renderbuffer;
    const bool combined = read_depth != nullptr && read_depth == read_stencil && draw_depth != nullptr &&
                          draw_depth == draw_stencil;
    if (zs == (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT) && combined) {
        blit.mask = PIPE_MASK_ZS;
        if (from_surface(blit.src, surface_of(st, read_depth)) && from_surface(blit.dst, surface_of(st, draw_depth)))
            pipe->blit(pipe, &blit);
        return;
    }
    if (zs & GL_DEPTH_BUFFER_BIT) {
        blit.mask = PIPE_MASK_Z;
        if (from_surface(blit.src, surface_of(st, read_depth)) && from_surface(blit.dst, surface_of(st, draw_depth)))
            pipe->blit(pipe, &blit);
    }
    if (zs & GL_STENCIL_BUFFER_BIT) {
        blit.mask = PIPE_MASK_S;
        if (from_surface(blit.src, surface_of(st, read_stencil)) &&
            from_surface(blit.dst, surface_of(st, draw_stencil)))
            pipe->blit(pipe, &blit);
    }
}

}  // namespace

void st_install_blit_hook(gl_driver_hooks *h) { h->BlitFramebuffer = st_BlitFramebuffer; }
