// Built-in functions: the time of a first setup (a full build of the built-in shader under
// its lock) against the setup call once built, and of one match for common calls.
#include <benchmark/benchmark.h>

#include "glsl/glsl_builtin_functions.h"
#include "glsl/glsl_types.h"
#include "util/pool.h"

namespace {

void BM_FirstSetup(benchmark::State &state) {
    for (auto _ : state) {
        glsl_builtin_functions_setup();
        state.PauseTiming();
        glsl_builtin_functions_release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstSetup)->Unit(benchmark::kMillisecond);

// Baseline: setup when the builder is already built (lock and test only).
void BM_SetupWhenBuilt(benchmark::State &state) {
    glsl_builtin_functions_setup();
    for (auto _ : state) glsl_builtin_functions_setup();
}
BENCHMARK(BM_SetupWhenBuilt);

struct call_case {
    const char *name;
    const glsl_type_desc *args[3];
};

// One match per iteration over calls a typical shader makes, an inexact one included.
void BM_MatchCommonCalls(benchmark::State &state) {
    glsl_builtin_functions_setup();
    void *ctx = pool_new_context();
    const call_case calls[] = {
        {"texture", {&glsl_type_sampler2D, &glsl_type_vec2, nullptr}},
        {"dot", {&glsl_type_vec3, &glsl_type_vec3, nullptr}},
        {"normalize", {&glsl_type_vec3, nullptr, nullptr}},
        {"max", {&glsl_type_float, &glsl_type_float, nullptr}},
        {"mix", {&glsl_type_vec4, &glsl_type_vec4, &glsl_type_float}},
        {"clamp", {&glsl_type_vec3, &glsl_type_float, &glsl_type_float}},
        {"pow", {&glsl_type_float, &glsl_type_float, nullptr}},
        {"max", {&glsl_type_int, &glsl_type_float, nullptr}},
    };
    constexpr unsigned n = sizeof calls / sizeof calls[0];
    exec_node_list lists[n];
    for (unsigned i = 0; i < n; ++i) {
        for (const glsl_type_desc *t : calls[i].args) {
            if (t == nullptr) break;
            lists[i].append_node(ir_new<ir_dereference_variable>(ctx, ir_new<ir_variable>(ctx, t, "a", ir_var_auto)));
        }
    }
    glsl_language_state st;
    st.language_version = 330;
    st.stage = 4;
    unsigned i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(glsl_builtin_match_signature(&st, calls[i].name, &lists[i]));
        i = i + 1 == n ? 0 : i + 1;
    }
    pool_free(ctx);
}
BENCHMARK(BM_MatchCommonCalls);

}  // namespace

BENCHMARK_MAIN();
