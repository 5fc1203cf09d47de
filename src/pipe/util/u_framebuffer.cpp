// Framebuffer-description copies with reference-counted surfaces.
#include "pipe/util/u_framebuffer.h"

#include "pipe/p_refcount.h"

// Copies, releases and measures framebuffer descriptions, changing surface pointers through the
// reference helper so that counts stay right. The colour count is stored as given, so each
// function limits it to the array size before it walks the slots.
void util_assign_framebuffer_state(pipe_framebuffer_desc *dst, const pipe_framebuffer_desc *src) {
    dst->width = src->width;
    dst->height = src->height;
    uint32_t count = src->nr_cbufs < PIPE_MAX_COLOR_BUFS ? src->nr_cbufs : PIPE_MAX_COLOR_BUFS;
    for (uint32_t i = 0; i < count; ++i) pipe_surface_set_ref(&dst->cbufs[i], src->cbufs[i]);
    // Drops surfaces left over from a longer earlier description. Release depends on this, since
    // it visits only the slots below the count.
    for (uint32_t i = count; i < PIPE_MAX_COLOR_BUFS; ++i) pipe_surface_set_ref(&dst->cbufs[i], nullptr);
    dst->nr_cbufs = src->nr_cbufs;
    pipe_surface_set_ref(&dst->zsbuf, src->zsbuf);
}

void util_release_framebuffer_state(pipe_framebuffer_desc *fb) {
    uint32_t count = fb->nr_cbufs < PIPE_MAX_COLOR_BUFS ? fb->nr_cbufs : PIPE_MAX_COLOR_BUFS;
    for (uint32_t i = 0; i < count; ++i) pipe_surface_set_ref(&fb->cbufs[i], nullptr);
    pipe_surface_set_ref(&fb->zsbuf, nullptr);
    fb->width = 0;
    fb->height = 0;
    fb->nr_cbufs = 0;
}

uint32_t util_framebuffer_layer_count(const pipe_framebuffer_desc *fb) {
    uint32_t layers = 0;
    auto consider = [&layers](const pipe_surface *s) {
        if (s == nullptr) return;
        // Both ends of the layer range are included: first 2 and last 5 make 4 layers.
        uint32_t n = static_cast<uint32_t>(s->u.tex.last_layer - s->u.tex.first_layer + 1);
        if (n > layers) layers = n;
    };
    uint32_t count = fb->nr_cbufs < PIPE_MAX_COLOR_BUFS ? fb->nr_cbufs : PIPE_MAX_COLOR_BUFS;
    for (uint32_t i = 0; i < count; ++i) consider(fb->cbufs[i]);
    consider(fb->zsbuf);
    return layers;
}
