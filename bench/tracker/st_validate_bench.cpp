// State validation cost per draw: a draw with nothing changed, one viewport change, and
// every atom (the first draw), beside an indirect call that does nothing as the floor.
#include <benchmark/benchmark.h>

#include "../../tests/vorn/tracker/st_fixture.h"
#include "vorn/main/context.h"
#include "vorn/tracker/st_atom.h"

namespace {

void nothing(st_tracker_context *) {}
void (*volatile g_nothing)(st_tracker_context *) = nothing;

void BM_IndirectCallFloor(benchmark::State &state) {
    st_bound_context b;
    for (auto _ : state) g_nothing(b.st);
}

void BM_SyncNothingChanged(benchmark::State &state) {
    st_bound_context b;
    for (auto _ : state) st_sync_pipe_state(b.st);
}

void BM_SyncViewportChanged(benchmark::State &state) {
    st_bound_context b;
    for (auto _ : state) {
        b.st->ctx->new_state |= DIRTY_VIEWPORT;
        st_sync_pipe_state(b.st);
    }
}

void BM_SyncEverything(benchmark::State &state) {
    st_bound_context b;
    for (auto _ : state) {
        b.st->dirty = ~uint64_t{0};
        b.st->dirty_core = ~0u;
        st_sync_pipe_state(b.st);
    }
}

BENCHMARK(BM_IndirectCallFloor);
BENCHMARK(BM_SyncNothingChanged);
BENCHMARK(BM_SyncViewportChanged);
BENCHMARK(BM_SyncEverything);

}  // namespace

BENCHMARK_MAIN();
