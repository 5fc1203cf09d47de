// Fixed-function vertex programs: the per-update lookup (key and last-hit check) against
// generating the program, and translating a generated program to ZIRC.
#include <benchmark/benchmark.h>

#include "../../tests/vorn/main/test_driver.h"
#include "dispatch/dispatch_protos.h"
#include "pipe/zirc/zirc_ureg.h"
#include "vorn/main/ffvertex_prog.h"
#include "vorn/main/stage_program.h"
#include "vorn/main/state_update.h"
#include "vorn/tracker/st_vorn_translate.h"

namespace {

// A current context with two lights, two-sided lighting and sphere-map texture coordinates.
struct lit_context {
    gl_context_record *ctx = test_create_context();
    lit_context() {
        _vorn_make_current(ctx, nullptr, nullptr);
        _vorn_set_varying_vertex_inputs(ctx, 0x10D);
        _vorn_Enable(GL_LIGHTING);
        _vorn_Enable(GL_LIGHT0);
        _vorn_Enable(GL_LIGHT1);
        _vorn_LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
        _vorn_TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        _vorn_Enable(GL_TEXTURE_GEN_S);
        // Runs after all the settings above, so that the derived state which the lookup and the
        // key work from is up to date.
        _vorn_update_state(ctx);
    }
    ~lit_context() {
        _vorn_destroy_context(ctx);
        _vorn_make_current(nullptr, nullptr, nullptr);
    }
};

// The context does not change inside the loop, so once a call has produced the program, the calls
// after it repeat the lookup for an unchanged state.
void BM_ff_lookup_hit(benchmark::State &state) {
    lit_context c;
    for (auto _ : state) benchmark::DoNotOptimize(_vorn_ff_vertex_program_for_state(c.ctx));
}
BENCHMARK(BM_ff_lookup_hit);

void BM_ff_generate(benchmark::State &state) {
    lit_context c;
    ffvp_state_key key;
    // The key is taken once, outside the loop, so reading the context state is not part of the
    // generation time.
    ffvp_key_from_state(c.ctx, &key);
    for (auto _ : state) {
        // Each iteration generates into a new program and frees it again, so memory does not grow;
        // creating and freeing are included in the time.
        gl_stage_program *p = _vorn_new_program(c.ctx, GL_VERTEX_PROGRAM_ARB, 0);
        benchmark::DoNotOptimize(ffvp_generate(&key, p, false, 256));
        _vorn_free_stage_program(c.ctx, p);
    }
}
BENCHMARK(BM_ff_generate);

void BM_translate_generated(benchmark::State &state) {
    lit_context c;
    gl_stage_program *vp = _vorn_ff_vertex_program_for_state(c.ctx);
    // One entry for each bit of the 64-bit masks. The maps are filled only for bits that are set,
    // and the other entries stay uninitialised.
    uint32_t in_map[64], out_map[64], names[64], indices[64];
    uint32_t n_in = 0, n_out = 0;
    // Numbers the inputs read without gaps, in bit order: with bits 0, 2 and 3 set, in_map[0] is
    // 0, in_map[2] is 1 and in_map[3] is 2.
    for (uint32_t a = 0; a < 64; ++a)
        if (vp->inputs_read & (uint64_t{1} << a)) in_map[a] = n_in++;
    // out_map is indexed by the program's output slot, names and indices by the dense number. If
    // slots 0 and 5 are written, slot 5 gives out_map[5] = 1 and indices[1] = 5. Using the slot as
    // index keeps the generic outputs distinct.
    for (uint32_t s = 0; s < 64; ++s) {
        if (!(vp->outputs_written & (uint64_t{1} << s))) continue;
        names[n_out] = ZIRC_SEMANTIC_GENERIC;
        indices[n_out] = s;
        out_map[s] = n_out++;
    }
    for (auto _ : state) {
        // The builder collects one program, so each iteration starts a new one and frees it after
        // the finished tokens have been used.
        ureg_builder *u = ureg_builder_new_plain(ZIRC_PROCESSOR_VERTEX);
        st_translate_vorn_program(c.ctx, ZIRC_PROCESSOR_VERTEX, u, vp, n_in, in_map, nullptr, nullptr, nullptr,
                                  n_out, out_map, names, indices, false, false);
        benchmark::DoNotOptimize(ureg_finalize(u));
        ureg_builder_free(u);
    }
}
BENCHMARK(BM_translate_generated);

}  // namespace

BENCHMARK_MAIN();
