/*
 * Builds a GL context in a fixed sequence: driver hooks, version, a framebuffer marked complete
 * and made current, dispatch tables, then the vertex module, whose draw callback is replaced last
 * with a counter that adds up primitives.
 */
#include "vbo_bench_context.h"

#include <stdlib.h>

#include <new>

#include "dispatch/install_context.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/version.h"
#include "vorn/main/visual.h"
#include "vorn/vbo/vbo_context.h"

uint64_t vbo_bench_drawn_prims;

void vbo_bench_draw_nothing(gl_context_record *, const vbo_draw_prim *, uint32_t n, const vbo_index_info *, uint8_t,
                            uint32_t, uint32_t, gl_xfb_object *, uint32_t, gl_buffer *) {
    vbo_bench_drawn_prims += n;
}

namespace {
void notify(gl_context_record *ctx, uint32_t bits) { vbo_exec_note_state_change(ctx, bits); }
// The framebuffer is constructed by placement new in calloc memory, so it has to be destroyed and
// then freed in two steps; delete would not match the allocation.
void delete_fb(gl_frame_buffer *fb) {
    fb->~gl_frame_buffer();
    free(fb);
}

}  // namespace

gl_context_record *vbo_bench_create_context(gl_driver_hooks hooks) {
    hooks.NotifyStateChange = notify;
    auto *c = _vorn_create_context(API_OPENGL_COMPAT, nullptr, nullptr, &hooks,
                                   static_cast<gl_context_record *>(calloc(1, sizeof(gl_context_record))));
    _vorn_settle_version(c);
    auto *fb = new (calloc(1, sizeof(gl_frame_buffer))) gl_frame_buffer{};
    fb->width = fb->height = 64;
    fb->status = GL_FRAMEBUFFER_COMPLETE;
    _vorn_init_visual(&fb->visual, true, false, 8, 8, 8, 8, 24, 8, 0, 0, 0, 0, 0);
    fb->delete_fn = delete_fb;
    _vorn_make_current(c, fb, fb);
    _vorn_install_dispatch_tables(c);
    vbo_context_create(c);
    // Follows vbo_context_create because the zeroed context record holds no vbo_context to write
    // through before that call.
    c->vbo_context->draw_prims = vbo_bench_draw_nothing;
    return c;
}
