// The fixed-function fragment shader's per-validation work: building the texture-environment
// key and finding it in the program cache, for one and for eight enabled units, against a
// memcmp of the key bytes (the least any byte-compared lookup does).
#include <benchmark/benchmark.h>

#include <string.h>

#include "../../tests/vorn/main/test_driver.h"
#include "dispatch/dispatch_protos.h"
#include "vorn/main/stage_program.h"
#include "vorn/main/state_update.h"
#include "vorn/program/ff_fragment_shader.h"
#include "vorn/program/prog_cache.h"

namespace {

// A current context with `units` 2-D textures enabled, modulated, with fog and colour sum.
struct texenv_context {
    gl_context_record *ctx = test_create_context();
    gl_program_lookup_cache *cache = _vorn_program_cache_create();
    ff_texenv_key key;
    // Stays zero when the program could not be added to the cache, which the lookup benchmark uses
    // as its failure sign.
    uint32_t size = 0;
    // At most 8 units may be passed, because names has eight entries and is indexed by the unit.
    explicit texenv_context(uint32_t units) {
        _vorn_make_current(ctx, nullptr, nullptr);
        GLuint names[8];
        _vorn_GenTextures(8, names);
        const uint8_t texel[4] = {255, 255, 255, 255};
        for (uint32_t u = 0; u < units; ++u) {
            _vorn_ActiveTexture(GL_TEXTURE0 + u);
            _vorn_BindTexture(GL_TEXTURE_2D, names[u]);
            _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
            // GL_NEAREST does not use mipmaps, so level 0 is all the texture needs.
            _vorn_TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            _vorn_Enable(GL_TEXTURE_2D);
        }
        _vorn_Enable(GL_FOG);
        _vorn_Enable(GL_COLOR_SUM);
        _vorn_update_state(ctx);
        // The key is built after the state update, so that it reflects the enables and textures
        // set above. The program stored under it is a new one without any code, as the benchmark
        // only looks it up and never runs it.
        size = ff_texenv_build_key(ctx, &key);
        if (!_vorn_program_cache_add(ctx, cache, &key, size, _vorn_new_program(ctx, GL_FRAGMENT_PROGRAM_ARB, 0)))
            size = 0;
    }
    ~texenv_context() {
        // The cache goes first because destroying it needs the context.
        _vorn_program_cache_destroy(ctx, cache);
        _vorn_destroy_context(ctx);
        _vorn_make_current(nullptr, nullptr, nullptr);
    }
};

void BM_texenv_key_and_lookup(benchmark::State &state) {
    texenv_context c(static_cast<uint32_t>(state.range(0)));
    // Compares the unit count packed into the key's header with the argument, so a key that lost a
    // unit, say 7 instead of 8, stops the benchmark instead of giving a time for less work.
    if (c.size == 0 || FF_KEY_UNIT_COUNT.get(c.key.header[0]) != state.range(0)) {
        state.SkipWithError("the key does not hold the enabled units");
        return;
    }
    ff_texenv_key key;
    for (auto _ : state) {
        // Nothing changes the state between iterations, so the rebuilt key describes the same
        // state as the stored one. Building the key and finding it are timed together.
        const uint32_t size = ff_texenv_build_key(c.ctx, &key);
        benchmark::DoNotOptimize(_vorn_program_cache_find(c.cache, &key, size));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["key_bytes"] = c.size;
}
BENCHMARK(BM_texenv_key_and_lookup)->Arg(1)->Arg(8);

void BM_texenv_memcmp_baseline(benchmark::State &state) {
    texenv_context c(static_cast<uint32_t>(state.range(0)));
    // A separate copy gives memcmp two different addresses with equal contents, so it has to go
    // through all c.size bytes to report equality.
    ff_texenv_key copy = c.key;
    for (auto _ : state) {
        // Handing out the address makes the compiler assume the copy may have changed, which keeps
        // the comparison inside the loop.
        benchmark::DoNotOptimize(&copy);
        benchmark::DoNotOptimize(memcmp(&copy, &c.key, c.size));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["key_bytes"] = c.size;
}
BENCHMARK(BM_texenv_memcmp_baseline)->Arg(1)->Arg(8);

}  // namespace

BENCHMARK_MAIN();
