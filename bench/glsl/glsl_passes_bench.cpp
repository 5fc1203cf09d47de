// The common optimisation round on generated shaders: a 10,000-statement function and a
// four-deep loop nest; common subexpression elimination on a 10,000-statement block, alone and
// followed by 10,000 small if statements. Baseline:
// one reference-counting walk over the same tree (the cheapest whole-tree pass), measured in
// the same run.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include "glsl/ir_builder.h"
#include "glsl/ir_optimization.h"
#include "glsl/ir_variable_refcount.h"
#include "util/pool.h"

namespace {

ir_dereference_variable *ref(void *ctx, ir_variable *v) { return ir_new<ir_dereference_variable>(ctx, v); }
ir_assignment *assign(void *ctx, ir_variable *v, ir_rvalue *rhs) {
    return ir_new<ir_assignment>(ctx, ref(ctx, v), rhs, nullptr, 1u);
}

// Straight-line code: one chain of temporaries over eight uniforms, with constants to fold,
// clamps to saturate, and an output every 16 statements.
void build_long_function(void *ctx, exec_node_list *list, int statements) {
    ir_variable *u[8];
    char name[32];
    for (int i = 0; i < 8; ++i) {
        snprintf(name, sizeof name, "u%d", i);
        u[i] = ir_new<ir_variable>(ctx, &glsl_type_float, name, ir_var_uniform);
        list->append_node(u[i]);
    }
    ir_variable *out = ir_new<ir_variable>(ctx, &glsl_type_float, "o", ir_var_shader_out);
    list->append_node(out);
    ir_variable *previous = u[0];
    for (int i = 0; i < statements; ++i) {
        snprintf(name, sizeof name, "t%d", i);
        ir_variable *t = ir_new<ir_variable>(ctx, &glsl_type_float, name, ir_var_auto);
        list->append_node(t);
        ir_rvalue *value;
        switch (i % 4) {
        case 0: value = ir_build_add(ref(ctx, previous), ir_constant::from_float(ctx, 1.0f)); break;
        case 1: value = ir_build_mul(ref(ctx, previous), ref(ctx, u[i % 8])); break;
        case 2: value = ir_build_add(ir_build_mul(ir_constant::from_float(ctx, 2.0f), ir_constant::from_float(ctx, 3.0f)),
                                     ref(ctx, previous));
            break;
        default: value = ir_build_min(ir_build_max(ref(ctx, previous), ir_constant::from_float(ctx, 0.0f)),
                                      ir_constant::from_float(ctx, 1.0f));
            break;
        }
        list->append_node(assign(ctx, t, value));
        if (i % 16 == 15) list->append_node(assign(ctx, out, ref(ctx, t)));
        previous = t;
    }
}

// for i, j, k, l in 0..3: o = o * u + (i + j + k + l)
void build_loop_nest(void *ctx, exec_node_list *list) {
    ir_variable *u = ir_new<ir_variable>(ctx, &glsl_type_float, "u", ir_var_uniform);
    ir_variable *out = ir_new<ir_variable>(ctx, &glsl_type_float, "o", ir_var_shader_out);
    list->append_node(u);
    list->append_node(out);
    exec_node_list *where = list;
    ir_variable *counters[4];
    for (int depth = 0; depth < 4; ++depth) {
        char name[8];
        snprintf(name, sizeof name, "c%d", depth);
        ir_variable *c = ir_new<ir_variable>(ctx, &glsl_type_int, name, ir_var_auto);
        counters[depth] = c;
        where->append_node(c);
        where->append_node(assign(ctx, c, ir_constant::from_int(ctx, 0)));
        ir_loop *loop = ir_new<ir_loop>(ctx);
        ir_if *exit = ir_new<ir_if>(ctx, ir_build_gequal(ref(ctx, c), ir_constant::from_int(ctx, 4)));
        exit->then_list.append_node(ir_new<ir_loop_jump>(ctx, int(ir_jump_break)));
        loop->body.append_node(exit);
        where->append_node(loop);
        where = &loop->body;
    }
    ir_rvalue *sum = ref(ctx, counters[0]);
    for (int depth = 1; depth < 4; ++depth) sum = ir_build_add(sum, ref(ctx, counters[depth]));
    where->append_node(assign(ctx, out, ir_build_add(ir_build_mul(ref(ctx, out), ref(ctx, u)), ir_build_i2f(sum))));
    // Each loop ends by counting up; the innermost body is where, the others enclose it.
    exec_node_list *body = list;
    for (int depth = 0; depth < 4; ++depth) {
        ir_loop *loop = nullptr;
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*body))
            if (ir->as_loop() != nullptr) loop = ir->as_loop();
        loop->body.append_node(assign(ctx, counters[depth], ir_build_add(ref(ctx, counters[depth]), ir_constant::from_int(ctx, 1))));
        body = &loop->body;
    }
}

// Common subexpressions in one block: products of read-only uniforms with distinct constants,
// every fourth statement repeating the one two before it. Release, both builds in one session
// (medians of 3): searching the whole available list per expression 3620 ms, through the
// structural hash index 18.7 ms; the baseline walk 4.7 and 4.1 ms.
void build_cse_block(void *ctx, exec_node_list *list, int statements) {
    ir_variable *u[8];
    char name[32];
    for (int i = 0; i < 8; ++i) {
        snprintf(name, sizeof name, "u%d", i);
        u[i] = ir_new<ir_variable>(ctx, &glsl_type_float, name, ir_var_uniform);
        u[i]->set_read_only(true);
        list->append_node(u[i]);
    }
    ir_variable *out = ir_new<ir_variable>(ctx, &glsl_type_float, "o", ir_var_shader_out);
    list->append_node(out);
    for (int i = 0; i < statements; ++i) {
        const int k = i % 4 == 3 ? i - 2 : i;
        ir_rvalue *value = ir_build_add(ir_build_mul(ref(ctx, u[k % 8]), ir_constant::from_float(ctx, float(k))),
                                        ref(ctx, u[(k + 3) % 8]));
        list->append_node(assign(ctx, out, value));
    }
}

// The same block followed by as many small if statements: every if starts and ends blocks, so
// the pass empties its indexes three times per if; that must cost what the indexes hold, not
// what the long block once made them. Release, both builds in one session on a loaded machine
// (medians of 3): clearing the indexes in place (their bucket arrays stay as large as the long
// block made them) 215 ms, fresh indexes 48.9 ms; the block alone 51.5 ms, the baseline walk
// 10.6 ms.
void build_cse_block_then_ifs(void *ctx, exec_node_list *list, int statements) {
    build_cse_block(ctx, list, statements);
    ir_variable *flag = ir_new<ir_variable>(ctx, &glsl_type_bool, "c", ir_var_uniform);
    ir_variable *out = ir_new<ir_variable>(ctx, &glsl_type_float, "p", ir_var_shader_out);
    list->append_node(flag);
    list->append_node(out);
    for (int i = 0; i < statements; ++i) {
        ir_if *branch = ir_new<ir_if>(ctx, ref(ctx, flag));
        branch->then_list.append_node(assign(ctx, out, ir_constant::from_float(ctx, float(i))));
        list->append_node(branch);
    }
}

template <typename Build, typename Pass>
void first_run(benchmark::State &state, Build build, Pass pass) {
    for (auto _ : state) {
        state.PauseTiming();
        void *ctx = pool_new_context();
        exec_node_list list;
        build(ctx, &list);
        state.ResumeTiming();
        benchmark::DoNotOptimize(pass(&list));
        state.PauseTiming();
        pool_free(ctx);
        state.ResumeTiming();
    }
}

template <typename Build>
void first_round(benchmark::State &state, Build build) {
    first_run(state, build, [](exec_node_list *list) { return glsl_common_passes_round(list, true, false, nullptr, true); });
}

template <typename Build>
void settled_round(benchmark::State &state, Build build) {
    void *ctx = pool_new_context();
    exec_node_list list;
    build(ctx, &list);
    for (int i = 0; i < 64 && glsl_common_passes_round(&list, true, false, nullptr, true); ++i) {
    }
    for (auto _ : state) benchmark::DoNotOptimize(glsl_common_passes_round(&list, true, false, nullptr, true));
    pool_free(ctx);
}

template <typename Build>
void baseline_walk(benchmark::State &state, Build build) {
    void *ctx = pool_new_context();
    exec_node_list list;
    build(ctx, &list);
    for (auto _ : state) {
        ir_variable_refcount_visitor v;
        v.run(&list);
        uint32_t entries = 0;
        v.for_each_entry([&](variable_refcount_entry *) { ++entries; });
        benchmark::DoNotOptimize(entries);
    }
    pool_free(ctx);
}

auto long_function = [](void *ctx, exec_node_list *list) { build_long_function(ctx, list, 10000); };
auto loop_nest = [](void *ctx, exec_node_list *list) { build_loop_nest(ctx, list); };

void BM_LongFunction_FirstRound(benchmark::State &s) { first_round(s, long_function); }
void BM_LongFunction_SettledRound(benchmark::State &s) { settled_round(s, long_function); }
void BM_LongFunction_BaselineWalk(benchmark::State &s) { baseline_walk(s, long_function); }
void BM_LoopNest_FirstRound(benchmark::State &s) { first_round(s, loop_nest); }
void BM_LoopNest_SettledRound(benchmark::State &s) { settled_round(s, loop_nest); }
void BM_LoopNest_BaselineWalk(benchmark::State &s) { baseline_walk(s, loop_nest); }
void BM_CseBlock_Cse(benchmark::State &s) {
    first_run(s, [](void *ctx, exec_node_list *list) { build_cse_block(ctx, list, 10000); }, do_cse);
}
void BM_CseBlockThenIfs_Cse(benchmark::State &s) {
    first_run(s, [](void *ctx, exec_node_list *list) { build_cse_block_then_ifs(ctx, list, 10000); }, do_cse);
}
void BM_CseBlock_BaselineWalk(benchmark::State &s) {
    baseline_walk(s, [](void *ctx, exec_node_list *list) { build_cse_block(ctx, list, 10000); });
}
BENCHMARK(BM_LongFunction_FirstRound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongFunction_SettledRound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongFunction_BaselineWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopNest_FirstRound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopNest_SettledRound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopNest_BaselineWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CseBlock_Cse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CseBlockThenIfs_Cse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CseBlock_BaselineWalk)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
