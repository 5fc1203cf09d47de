// Display-list replay: instructions per second of a list of 1,000 state calls and vertices
// per second of a 10,000-vertex list, each against the same calls made directly through
// their entry stubs in the same run.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <new>

#include "dispatch/dispatch.h"
#include "dispatch/dispatch_accessors.h"
#include "dispatch/install_context.h"
#include "vorn/main/context.h"
#include "vorn/main/dlist.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/version.h"
#include "vorn/main/visual.h"
#include "vorn/vbo/vbo_context.h"

#include "../vbo/vbo_bench_context.h"

namespace {


// One compatibility context, current on the calling thread, drawing into nothing.
gl_context_record *bench_context() {
    // Built on the first call and then shared by all the benchmarks in the process, so state left
    // by one of them is still there for the next.
    static gl_context_record *ctx = [] {
        gl_driver_hooks hooks{};
        hooks.exec_primitive[0] = hooks.exec_primitive[1] = VORN_OUTSIDE_BEGIN_END;
        gl_context_record *c = vbo_bench_create_context(hooks);
        dispatch_install_immediate_defaults(c, vbo_immediate_entries(c), &c->list.entry_table);
        return c;
    }();
    return ctx;
}

// The cast is unchecked: F has to be the function type of the named entry, or the call through the
// result is undefined.
template <typename F>
F stub(const char *name) {
    return reinterpret_cast<F>(dispatch_get_proc_address(name));
}

// 1,000 state calls of ten kinds, through the stubs (recorded while a list is open).
void state_calls() {
    // The stubs are looked up on the first call and kept in statics, so the ten name lookups do
    // not recur in the timed loop of the direct benchmark. The same pointers serve for recording
    // and for direct execution.
    static auto enable = stub<dispatch_fn_Enable>("glEnable");
    static auto disable = stub<dispatch_fn_Disable>("glDisable");
    static auto depth_func = stub<dispatch_fn_DepthFunc>("glDepthFunc");
    static auto line_width = stub<dispatch_fn_LineWidth>("glLineWidth");
    static auto blend_func = stub<dispatch_fn_BlendFunc>("glBlendFunc");
    static auto clear_color = stub<dispatch_fn_ClearColor>("glClearColor");
    static auto translate = stub<dispatch_fn_Translatef>("glTranslatef");
    static auto point_size = stub<dispatch_fn_PointSize>("glPointSize");
    static auto stencil_mask = stub<dispatch_fn_StencilMask>("glStencilMask");
    static auto alpha_func = stub<dispatch_fn_AlphaFunc>("glAlphaFunc");
    // 100 passes of ten calls make the 1,000 items that both state benchmarks report as a literal.
    // Adding a call here means changing that number in both.
    for (int i = 0; i < 100; ++i) {
        enable(GL_DEPTH_TEST);
        disable(GL_DEPTH_TEST);
        // The depth function alternates and the line width cycles through 1, 2, 3 and 4, so these
        // calls change state, while the blend function, for one, is set to the same value each
        // time.
        depth_func(i & 1 ? GL_LESS : GL_LEQUAL);
        line_width(1.0f + float(i & 3));
        blend_func(GL_ONE, GL_ZERO);
        clear_color(0.5f, 0.25f, 0.125f, 1.0f);
        // Translations accumulate on the current matrix: one replay adds 100 x 0.001 = 0.1 in x,
        // and nothing here resets it between iterations.
        translate(0.001f, 0.0f, 0.0f);
        point_size(2.0f);
        stencil_mask(0xffu);
        alpha_func(GL_GREATER, 0.5f);
    }
}

// 10,000 is not a multiple of three: GL_TRIANGLES forms 3,333 triangles and ignores the one vertex
// left over. The rate counts vertices submitted, so that vertex counts too.
constexpr int kVertices = 10000;
void vertex_calls() {
    static auto begin = stub<dispatch_fn_Begin>("glBegin");
    static auto end = stub<dispatch_fn_End>("glEnd");
    static auto vertex = stub<dispatch_fn_Vertex3f>("glVertex3f");
    begin(GL_TRIANGLES);
    // The loop sends 9,999 vertices and the call after it sends the last, which adds up to the
    // count that the benchmarks report.
    for (int i = 0; i < kVertices - 1; ++i) vertex(float(i), 1.0f, 2.0f);
    vertex(0.0f, 1.0f, 2.0f);
    end();
}

// Records the given calls into a new list and returns its name. The context must exist first,
// since the list calls act on the current one. GL_COMPILE records without executing, so the calls
// take effect when the benchmark replays the list.
GLuint compile(void (*calls)()) {
    bench_context();
    auto gen = stub<dispatch_fn_GenLists>("glGenLists");
    const GLuint name = gen(1);
    stub<dispatch_fn_NewList>("glNewList")(name, GL_COMPILE);
    calls();
    stub<dispatch_fn_EndList>("glEndList")();
    return name;
}

void BM_ListStateCalls(benchmark::State &state) {
    const GLuint list = compile(state_calls);
    auto call = stub<dispatch_fn_CallList>("glCallList");
    for (auto _ : state) call(list);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ListStateCalls);

void BM_DirectStateCalls(benchmark::State &state) {
    bench_context();
    // Runs the very function that was recorded for the list benchmark, so both sides issue the
    // same calls with the same arguments.
    for (auto _ : state) state_calls();
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DirectStateCalls);

void BM_ListVertices(benchmark::State &state) {
    const GLuint list = compile(vertex_calls);
    auto call = stub<dispatch_fn_CallList>("glCallList");
    for (auto _ : state) call(list);
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_ListVertices);

void BM_DirectVertices(benchmark::State &state) {
    bench_context();
    for (auto _ : state) vertex_calls();
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_DirectVertices);

}  // namespace

BENCHMARK_MAIN();
