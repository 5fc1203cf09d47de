// Buffer-object hot paths on a Rastello context: 64-byte glBufferSubData calls and
// glMapBufferRange/glUnmapBuffer pairs, beside a plain 64-byte memcpy as the floor.
#include <benchmark/benchmark.h>

#include <string.h>

#include "../../tests/vorn/tracker/st_fixture.h"
#include "vorn/main/buffer_binding.h"
#include "vorn/main/buffer_data.h"
#include "vorn/main/context.h"
#include "vorn/main/get_string.h"

namespace {

// The buffer holds a whole number of chunks (65536 / 64 = 1024), so the running offset in the
// loops below wraps to exactly 0. The last chunk starts at 65472 and ends at 65536, inside the
// storage. Keep the size a multiple of the chunk if either changes.
constexpr GLsizeiptr kBufferBytes = 64 * 1024;
constexpr GLsizeiptr kChunk = 64;

// A context with one 64 KiB buffer bound to GL_ARRAY_BUFFER.
struct bound_buffer {
    st_bound_context b;
    GLuint name = 0;
    bound_buffer() {
        _vorn_GenBuffers(1, &name);
        _vorn_BindBuffer(GL_ARRAY_BUFFER, name);
        // A null data pointer allocates the storage and leaves its contents undefined, which is
        // enough because no benchmark reads them.
        _vorn_BufferData(GL_ARRAY_BUFFER, kBufferBytes, nullptr, GL_DYNAMIC_DRAW);
    }
};

void BM_Memcpy64Floor(benchmark::State &state) {
    static uint8_t dst[kBufferBytes];
    uint8_t src[kChunk] = {1, 2, 3};
    GLintptr offset = 0;
    for (auto _ : state) {
        memcpy(dst + offset, src, kChunk);
        benchmark::DoNotOptimize(dst);
        offset = (offset + kChunk) % kBufferBytes;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BufferSubData64(benchmark::State &state) {
    bound_buffer t;
    uint8_t src[kChunk] = {1, 2, 3};
    GLintptr offset = 0;
    for (auto _ : state) {
        _vorn_BufferSubData(GL_ARRAY_BUFFER, offset, kChunk, src);
        offset = (offset + kChunk) % kBufferBytes;
    }
    // A GL error flag stays set until it is read, so one check after the loop catches an error
    // from any iteration without adding its cost to the timing.
    if (_vorn_GetError() != GL_NO_ERROR) state.SkipWithError("GL error");
    state.SetItemsProcessed(state.iterations());
}

void BM_MapUnmap64(benchmark::State &state) {
    bound_buffer t;
    GLintptr offset = 0;
    for (auto _ : state) {
        // Invalidating the range lets the old 64 bytes be discarded. Nothing is written through
        // the pointer, so the figure is for the map and unmap pair without a copy.
        void *p = _vorn_MapBufferRange(GL_ARRAY_BUFFER, offset, kChunk, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        benchmark::DoNotOptimize(p);
        // Mapping a buffer that is already mapped is a GL error, so the unmap has to come before
        // the next iteration.
        _vorn_UnmapBuffer(GL_ARRAY_BUFFER);
        offset = (offset + kChunk) % kBufferBytes;
    }
    if (_vorn_GetError() != GL_NO_ERROR) state.SkipWithError("GL error");
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Memcpy64Floor);
BENCHMARK(BM_BufferSubData64);
BENCHMARK(BM_MapUnmap64);

}  // namespace

BENCHMARK_MAIN();
