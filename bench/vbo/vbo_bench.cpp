// Immediate-mode vertices per second into the store (glVertex3f through its entry stub,
// against plain stores of the same twelve bytes), and array draws per second (glDrawArrays
// through its stub, against a direct call of an empty draw function with the same record).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <new>

#include "dispatch/dispatch.h"
#include "dispatch/dispatch_accessors.h"
#include "dispatch/install_context.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/version.h"
#include "vorn/main/visual.h"
#include "vorn/vbo/vbo_context.h"

#include "vbo_bench_context.h"

namespace {


gl_buffer *new_buffer(gl_context_record *, GLuint name) {
    auto *b = static_cast<gl_buffer *>(calloc(1, sizeof(gl_buffer)));
    InitializeCriticalSection(&b->lock);
    b->ref_count = 1;
    b->name = name;
    return b;
}
void delete_buffer(gl_context_record *, gl_buffer *b) {
    DeleteCriticalSection(&b->lock);
    free(b->data);
    free(b);
}

// One compatibility context, current on the calling thread, drawing into nothing.
gl_context_record *bench_context() {
    static gl_context_record *ctx = [] {
        gl_driver_hooks hooks{};
        hooks.NewBufferObject = new_buffer;
        hooks.DeleteBuffer = delete_buffer;
        gl_context_record *c = vbo_bench_create_context(hooks);
        dispatch_install_immediate_exec(c, vbo_immediate_entries(c));
        return c;
    }();
    return ctx;
}

template <typename F>
F stub(const char *name) {
    return reinterpret_cast<F>(dispatch_get_proc_address(name));
}

void BM_ImmediateVertex3f(benchmark::State &state) {
    bench_context();
    auto begin = stub<dispatch_fn_Begin>("glBegin");
    auto end = stub<dispatch_fn_End>("glEnd");
    auto vertex = stub<dispatch_fn_Vertex3f>("glVertex3f");
    const int64_t per_primitive = state.range(0);
    float x = 0.0f;
    for (auto _ : state) {
        begin(GL_LINE_STRIP);
        for (int64_t i = 0; i < per_primitive; ++i, x += 1.0f) vertex(x, 1.0f, 2.0f);
        end();
    }
    state.SetItemsProcessed(state.iterations() * per_primitive);
}
BENCHMARK(BM_ImmediateVertex3f)->Arg(4)->Arg(1000);

// The baseline: the same twelve bytes stored into a 64 KiB area that wraps the same way.
void BM_PlainStores(benchmark::State &state) {
    static uint32_t store[VBO_STORE_SIZE / 4];
    const int64_t per_primitive = state.range(0);
    uint32_t *cursor = store;
    uint32_t *const limit = store + (VBO_STORE_SIZE / 12) * 3;
    float x = 0.0f;
    for (auto _ : state) {
        for (int64_t i = 0; i < per_primitive; ++i, x += 1.0f) {
            const float v[3] = {x, 1.0f, 2.0f};
            memcpy(cursor, v, sizeof v);
            cursor += 3;
            if (cursor == limit) cursor = store;
        }
        benchmark::DoNotOptimize(store);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * per_primitive);
}
BENCHMARK(BM_PlainStores)->Arg(4)->Arg(1000);

void BM_DrawArrays(benchmark::State &state) {
    bench_context();
    static const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    stub<dispatch_fn_VertexPointer>("glVertexPointer")(3, GL_FLOAT, 0, positions);
    stub<dispatch_fn_EnableClientState>("glEnableClientState")(GL_VERTEX_ARRAY);
    auto draw = stub<dispatch_fn_DrawArrays>("glDrawArrays");
    for (auto _ : state) draw(GL_TRIANGLES, 0, 3);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawArrays);

// The baseline: the draw function called directly with the record a draw builds.
void BM_DrawFunctionDirect(benchmark::State &state) {
    gl_context_record *ctx = bench_context();
    vbo_draw_callback fn = vbo_bench_draw_nothing;
    benchmark::DoNotOptimize(fn);
    for (auto _ : state) {
        vbo_draw_prim p{};
        p.flags = GL_TRIANGLES | VBO_PRIM_BEGIN | VBO_PRIM_END;
        p.count = 3;
        p.num_instances = 1;
        benchmark::DoNotOptimize(p);
        fn(ctx, &p, 1, nullptr, 1, 0, 2, nullptr, 0, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawFunctionDirect);

}  // namespace

BENCHMARK_MAIN();
