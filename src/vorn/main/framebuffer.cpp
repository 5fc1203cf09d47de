// Counted references to framebuffers and renderbuffers; window-system framebuffer set-up,
// sizing, draw and read buffers, and the derived draw/read renderbuffers and bounds.
#include "vorn/main/framebuffer.h"

#include <algorithm>
#include <bit>

#include "vorn/main/context.h"
#include "vorn/main/errors.h"

namespace {
// Bound when a context has no drawable: never complete, never deleted.
struct incomplete_framebuffer : gl_frame_buffer {
    incomplete_framebuffer() : gl_frame_buffer{} {
        status = GL_FRAMEBUFFER_UNDEFINED;
        ref_count.store(1, std::memory_order_relaxed);
        for (uint32_t &i : color_draw_buffer_index) i = BUFFER_INDEX_NONE;
        color_read_buffer_index = BUFFER_INDEX_NONE;
    }
};
incomplete_framebuffer incomplete_placeholder;
}  // namespace

gl_frame_buffer *_vorn_incomplete_framebuffer = &incomplete_placeholder;

namespace {

// One reference rule for framebuffers and renderbuffers: take the new reference first, then
// drop the old, which may be the same object holding its last reference.
template <typename T>
void counted_set_ref(T **slot, T *object) {
    if (object != nullptr) object->ref_count.fetch_add(1, std::memory_order_relaxed);
    T *old = *slot;
    *slot = object;
    if (old != nullptr && old->ref_count.fetch_sub(1, std::memory_order_acq_rel) == 1 && old->delete_fn != nullptr)
        old->delete_fn(old);
}

}  // namespace

void _vorn_framebuffer_set_ref(gl_frame_buffer **slot, gl_frame_buffer *fb) { counted_set_ref(slot, fb); }

void _vorn_renderbuffer_set_ref(gl_render_buffer **slot, gl_render_buffer *rb) { counted_set_ref(slot, rb); }

namespace {

// Buffer-index masks of the colour buffers a window-system draw-buffer name selects.
uint32_t window_buffer_bits(GLenum buffer) {
    constexpr uint32_t FL = 1u << BUFFER_INDEX_FRONT_LEFT, BL = 1u << BUFFER_INDEX_BACK_LEFT,
                       FR = 1u << BUFFER_INDEX_FRONT_RIGHT, BR = 1u << BUFFER_INDEX_BACK_RIGHT;
    switch (buffer) {
    case GL_FRONT: return FL | FR;
    case GL_BACK: return BL | BR;
    case GL_LEFT: return FL | BL;
    case GL_RIGHT: return FR | BR;
    case GL_FRONT_AND_BACK: return FL | BL | FR | BR;
    case GL_FRONT_LEFT: return FL;
    case GL_BACK_LEFT: return BL;
    case GL_FRONT_RIGHT: return FR;
    case GL_BACK_RIGHT: return BR;
    case GL_AUX0: return 1u << BUFFER_INDEX_AUX0;
    default: return 0;
    }
}

// The buffers the visual provides.
uint32_t visual_buffer_bits(const gl_visual_config &v) {
    uint32_t bits = 1u << BUFFER_INDEX_FRONT_LEFT;
    if (v.double_buffer) bits |= 1u << BUFFER_INDEX_BACK_LEFT;
    if (v.stereo) {
        bits |= 1u << BUFFER_INDEX_FRONT_RIGHT;
        if (v.double_buffer) bits |= 1u << BUFFER_INDEX_BACK_RIGHT;
    }
    return bits;
}

uint32_t depth_max_for_bits(int32_t bits) {
    if (bits <= 0) return 0;
    return bits >= 32 ? 0xffffffffu : (1u << bits) - 1;
}

}  // namespace

void _vorn_init_window_system_framebuffer(gl_frame_buffer *fb, const gl_visual_config *visual) {
    fb->name = 0;
    fb->ref_count.store(1, std::memory_order_relaxed);
    fb->visual = *visual;
    fb->status = GL_FRAMEBUFFER_COMPLETE;
    const GLenum buffer = visual->double_buffer ? GL_BACK : GL_FRONT;
    for (uint32_t i = 0; i < VORN_MAX_FB_DRAW_BUFFERS; ++i) {
        fb->color_draw_buffer[i] = GL_NONE;
        fb->color_draw_buffer_index[i] = BUFFER_INDEX_NONE;
    }
    _vorn_framebuffer_set_draw_buffers(fb, 1, &buffer);
    _vorn_framebuffer_set_read_buffer(fb, buffer);
    fb->max_depth_value = depth_max_for_bits(visual->depth_bits);
    fb->depth_max_f = static_cast<GLfloat>(fb->max_depth_value);
}

void _vorn_framebuffer_attach_renderbuffer(gl_frame_buffer *fb, uint32_t index, gl_render_buffer *rb) {
    if (index >= BUFFER_INDEX_COUNT) return;
    gl_fb_attachment *att = &fb->attachment[index];
    _vorn_renderbuffer_set_ref(&att->renderbuffer, rb);
    att->type = rb != nullptr ? GL_RENDERBUFFER : GL_NONE;
    att->complete = rb != nullptr;
}

void _vorn_framebuffer_release_attachments(gl_frame_buffer *fb) {
    for (uint32_t i = 0; i < BUFFER_INDEX_COUNT; ++i) _vorn_framebuffer_attach_renderbuffer(fb, i, nullptr);
    for (gl_render_buffer *&rb : fb->color_draw_buffers) rb = nullptr;
    fb->color_read_renderbuffer = nullptr;
}

void _vorn_resize_window_framebuffer(gl_context_record *ctx, gl_frame_buffer *fb, GLuint width,
                                     GLuint height) {
    for (uint32_t i = 0; i < BUFFER_INDEX_COUNT; ++i) {
        gl_render_buffer *rb = fb->attachment[i].renderbuffer;
        // A renderbuffer serving depth and stencil is resized once, through the depth index.
        if (rb == nullptr || (i == BUFFER_INDEX_STENCIL && rb == fb->attachment[BUFFER_INDEX_DEPTH].renderbuffer))
            continue;
        if (rb->width == width && rb->height == height) continue;
        if (rb->alloc_storage == nullptr || !rb->alloc_storage(ctx, rb, rb->internal_format, width, height)) {
            if (ctx != nullptr) _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "Resizing framebuffer");
            continue;
        }
    }
    fb->width = static_cast<GLsizei>(width);
    fb->height = static_cast<GLsizei>(height);
    if (ctx != nullptr && (ctx->draw_buffer == fb || ctx->read_buffer == fb)) {
        ctx->new_state |= DIRTY_BUFFERS;
        _vorn_update_framebuffer_bounds(ctx, fb);
    }
}

uint32_t _vorn_window_draw_buffer_mask(const gl_frame_buffer *fb, GLenum buffer) {
    return window_buffer_bits(buffer) & visual_buffer_bits(fb->visual);
}

void _vorn_framebuffer_set_draw_buffers(gl_frame_buffer *fb, uint32_t n, const GLenum *buffers) {
    n = std::min(n, VORN_MAX_FB_DRAW_BUFFERS);
    uint32_t count = 0;
    for (uint32_t i = 0; i < VORN_MAX_FB_DRAW_BUFFERS; ++i) {
        const GLenum b = i < n ? buffers[i] : GL_NONE;
        fb->color_draw_buffer[i] = b;
        const uint32_t mask = b == GL_NONE ? 0 : _vorn_window_draw_buffer_mask(fb, b);
        // A name selecting several buffers (GL_FRONT on a stereo visual) writes the first
        // here; the clear path reads the whole set through the mask.
        fb->color_draw_buffer_index[i] = mask != 0 ? static_cast<uint32_t>(std::countr_zero(mask)) : BUFFER_INDEX_NONE;
        if (mask != 0) count = i + 1;
    }
    fb->num_color_draw_buffers = n == 1 ? 1 : count;
}

void _vorn_framebuffer_set_read_buffer(gl_frame_buffer *fb, GLenum buffer) {
    fb->color_read_buffer = buffer;
    const uint32_t mask = _vorn_window_draw_buffer_mask(fb, buffer);
    fb->color_read_buffer_index = mask != 0 ? static_cast<uint32_t>(std::countr_zero(mask)) : BUFFER_INDEX_NONE;
}

namespace {

void refresh_one(gl_frame_buffer *fb) {
    if (fb == nullptr || fb == _vorn_incomplete_framebuffer) return;
    for (uint32_t i = 0; i < VORN_MAX_FB_DRAW_BUFFERS; ++i) {
        const uint32_t idx = fb->color_draw_buffer_index[i];
        fb->color_draw_buffers[i] = idx < BUFFER_INDEX_COUNT ? fb->attachment[idx].renderbuffer : nullptr;
    }
    const uint32_t r = fb->color_read_buffer_index;
    fb->color_read_renderbuffer = r < BUFFER_INDEX_COUNT ? fb->attachment[r].renderbuffer : nullptr;
}

}  // namespace

void _vorn_refresh_draw_read_framebuffers(gl_context_record *, gl_frame_buffer *read, gl_frame_buffer *draw) {
    // Colour clamping that follows the framebuffer's formats joins with the colour-clamp state.
    refresh_one(draw);
    if (read != draw) refresh_one(read);
}

void _vorn_update_framebuffer_bounds(gl_context_record *ctx, gl_frame_buffer *fb) {
    if (fb == nullptr) return;
    fb->xmin = 0;
    fb->ymin = 0;
    fb->xmax = fb->width;
    fb->ymax = fb->height;
    if (ctx->scissor.scissor_enable_flags & 1u) {
        const gl_scissor_rect &s = ctx->scissor.scissor_rect[0];
        const int64_t x1 = int64_t{s.x} + s.width, y1 = int64_t{s.y} + s.height;
        fb->xmin = std::max(fb->xmin, s.x);
        fb->ymin = std::max(fb->ymin, s.y);
        fb->xmax = static_cast<GLint>(std::min<int64_t>(fb->xmax, x1));
        fb->ymax = static_cast<GLint>(std::min<int64_t>(fb->ymax, y1));
        // An empty box stays empty rather than inverted.
        if (fb->xmin > fb->xmax) fb->xmin = fb->xmax;
        if (fb->ymin > fb->ymax) fb->ymin = fb->ymax;
    }
}
