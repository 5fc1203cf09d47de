// Framebuffer switches per second: glBindFramebuffer between two complete framebuffer objects
// with the status check, beside the status check of one bound framebuffer (the baseline) and the
// switch followed by the derived-state refresh a draw would run.
#include <benchmark/benchmark.h>

#include "../../tests/vorn/main/test_driver.h"
#include "dispatch/dispatch_protos.h"
#include "vorn/main/context.h"
#include "vorn/main/state_update.h"

namespace {

// A current context with two complete 256 x 256 framebuffers (RGBA8 colour, depth-stencil).
struct bench_context {
    gl_context_record *ctx;
    GLuint fbo[2] = {};
    bench_context() {
        test_context_options o;
        o.api = API_OPENGL_CORE;
        o.glsl = 330;
        ctx = test_create_context(o);
        // The calls below act on the current context, so this has to come first. No window
        // surfaces are given: the work goes to the framebuffer objects.
        _vorn_make_current(ctx, nullptr, nullptr);
        _vorn_GenFramebuffers(2, fbo);
        // Both framebuffers get the same formats and size, so a switch changes the object but not
        // the kind of surface. The second one remains bound after the loop.
        for (GLuint name : fbo) {
            GLuint rb[2];
            _vorn_GenRenderbuffers(2, rb);
            _vorn_BindFramebuffer(GL_FRAMEBUFFER, name);
            // A generated name becomes a renderbuffer object when it is first bound, so the bind
            // has to precede both the storage call and the attachment.
            _vorn_BindRenderbuffer(GL_RENDERBUFFER, rb[0]);
            _vorn_RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 256, 256);
            _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
            _vorn_BindRenderbuffer(GL_RENDERBUFFER, rb[1]);
            // One packed renderbuffer serves as both depth and stencil through the combined
            // attachment point.
            _vorn_RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 256, 256);
            _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
            // An incomplete framebuffer would make the figures meaningless, so the program stops
            // here, before any timing.
            if (_vorn_CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) abort();
        }
    }
    ~bench_context() {
        // The context is released from the thread before it is destroyed, so it is not torn down
        // while current.
        _vorn_make_current(nullptr, nullptr, nullptr);
        _vorn_destroy_context(ctx);
    }
};

void status_only(benchmark::State &state) {
    bench_context b;
    // Checks the framebuffer the constructor left bound, fbo[1]. Nothing changes between calls, so
    // this is the cost of a repeated check.
    for (auto _ : state) benchmark::DoNotOptimize(_vorn_CheckFramebufferStatus(GL_FRAMEBUFFER));
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void switch_and_status(benchmark::State &state) {
    bench_context b;
    uint32_t i = 0;
    for (auto _ : state) {
        // i becomes 1 first, so the first iteration binds fbo[1], which is already bound. From
        // then on the index alternates 0, 1, 0 and each bind is a real switch.
        _vorn_BindFramebuffer(GL_FRAMEBUFFER, b.fbo[++i & 1]);
        benchmark::DoNotOptimize(_vorn_CheckFramebufferStatus(GL_FRAMEBUFFER));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void switch_status_and_refresh(benchmark::State &state) {
    bench_context b;
    uint32_t i = 0;
    for (auto _ : state) {
        _vorn_BindFramebuffer(GL_FRAMEBUFFER, b.fbo[++i & 1]);
        benchmark::DoNotOptimize(_vorn_CheckFramebufferStatus(GL_FRAMEBUFFER));
        // Runs after the bind so that it has the change of framebuffer to process. The difference
        // from switch_and_status is the cost of this call.
        _vorn_update_state(b.ctx);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK(status_only);
BENCHMARK(switch_and_status);
BENCHMARK(switch_status_and_refresh);
BENCHMARK_MAIN();
