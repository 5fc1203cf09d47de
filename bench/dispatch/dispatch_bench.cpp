// Calls per second through an entry stub against a direct call of the same implementation,
// on the single-threaded path, for a thread the fast pointer does not serve, and after the
// switch to thread-local storage.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <thread>

#include "dispatch/dispatch.h"
#include "dispatch/dispatch_accessors.h"

namespace {

int sink;
[[gnu::noinline]] void GLAPIENTRY impl_color(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    sink += static_cast<int>(r + g + b + a);
}
[[gnu::noinline]] void GLAPIENTRY impl_copy(GLuint a0, GLenum a1, GLint a2, GLint a3, GLint a4, GLint a5, GLuint a6,
                                            GLenum a7, GLint a8, GLint a9, GLint a10, GLint a11, GLsizei a12,
                                            GLsizei a13, GLsizei a14) {
    sink += static_cast<int>(a0 + a6 + a14);
}

dispatch_table *bench_table() {
    static dispatch_table *t = [] {
        dispatch_table *table = dispatch_new_noop_table(DISPATCH_TABLE_SIZE);
        dispatch_set_Color4f(table, impl_color);
        dispatch_remap_once();
        dispatch_set_CopyImageSubData(table, impl_copy);
        return table;
    }();
    return t;
}

auto color_stub() { return reinterpret_cast<dispatch_fn_Color4f>(dispatch_get_proc_address("glColor4f")); }
auto copy_stub() { return reinterpret_cast<dispatch_fn_CopyImageSubData>(dispatch_get_proc_address("glCopyImageSubData")); }

void BM_DirectColor4f(benchmark::State &state) {
    dispatch_fn_Color4f f = impl_color;
    benchmark::DoNotOptimize(f);
    for (auto _ : state) f(1.0f, 2.0f, 3.0f, 4.0f);
}

void BM_StubColor4f(benchmark::State &state) {
    dispatch_set_current_table(bench_table());
    dispatch_fn_Color4f f = color_stub();
    benchmark::DoNotOptimize(f);
    for (auto _ : state) f(1.0f, 2.0f, 3.0f, 4.0f);
}

void BM_DirectCopyImageSubData(benchmark::State &state) {
    dispatch_fn_CopyImageSubData f = impl_copy;
    benchmark::DoNotOptimize(f);
    for (auto _ : state) f(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

void BM_StubCopyImageSubData(benchmark::State &state) {
    dispatch_set_current_table(bench_table());
    dispatch_fn_CopyImageSubData f = copy_stub();
    benchmark::DoNotOptimize(f);
    for (auto _ : state) f(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

// Runs on a thread of its own that has not bound: the stub takes the redirect path.
void BM_StubColor4fOtherThread(benchmark::State &state) {
    dispatch_set_current_table(bench_table());
    dispatch_fn_Color4f f = color_stub();
    benchmark::DoNotOptimize(f);
    std::thread t([&] {
        for (auto _ : state) f(1.0f, 2.0f, 3.0f, 4.0f);
    });
    t.join();
}

// After a second thread has bound: every call reads thread-local storage.
void BM_StubColor4fMultithreaded(benchmark::State &state) {
    std::thread([] { dispatch_set_current_table(nullptr); }).join();
    dispatch_set_current_table(bench_table());
    dispatch_fn_Color4f f = color_stub();
    benchmark::DoNotOptimize(f);
    for (auto _ : state) f(1.0f, 2.0f, 3.0f, 4.0f);
}

// Registration order is run order: the switch to thread-local storage comes last.
BENCHMARK(BM_DirectColor4f);
BENCHMARK(BM_StubColor4f);
BENCHMARK(BM_DirectCopyImageSubData);
BENCHMARK(BM_StubCopyImageSubData);
BENCHMARK(BM_StubColor4fOtherThread);
BENCHMARK(BM_StubColor4fMultithreaded);

}  // namespace

BENCHMARK_MAIN();
