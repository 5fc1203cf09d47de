// Type lookups and constant folding: a cached run-time type lookup against the lock-free
// table read of a built-in vector, on one and on several threads.
#include <benchmark/benchmark.h>

#include "glsl/ir.h"
#include "util/pool.h"

namespace {

void BM_BuiltinVectorLookup(benchmark::State &state) {
    unsigned n = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(glsl_type_float_vec(n));
        n = n == 4 ? 1 : n + 1;
    }
}
BENCHMARK(BM_BuiltinVectorLookup)->Threads(1)->Threads(4);

void BM_ArrayLookupHit(benchmark::State &state) {
    glsl_type_lookup_array(&glsl_type_vec4, 8);
    for (auto _ : state) benchmark::DoNotOptimize(glsl_type_lookup_array(&glsl_type_vec4, 8));
}
BENCHMARK(BM_ArrayLookupHit)->Threads(1)->Threads(4);

void BM_StructLookupHit(benchmark::State &state) {
    glsl_struct_field members[3] = {{&glsl_type_vec4, "a", -1, 0, 0, 0, 0, 0, -1},
                                    {&glsl_type_mat4, "b", -1, 0, 0, 0, 0, 0, -1},
                                    {&glsl_type_float, "c", -1, 0, 0, 0, 0, 0, -1}};
    glsl_type_lookup_struct(members, 3, "BenchStruct");
    for (auto _ : state) benchmark::DoNotOptimize(glsl_type_lookup_struct(members, 3, "BenchStruct"));
}
BENCHMARK(BM_StructLookupHit)->Threads(1)->Threads(4);

// Folding a vec4 multiply-add of constants, the tree freed with its pool every 1024 folds.
void BM_FoldVec4MultiplyAdd(benchmark::State &state) {
    void *ctx = pool_new_context();
    unsigned folds = 0;
    for (auto _ : state) {
        ir_constant *a = ir_constant::from_float(ctx, 1.5f, 4);
        ir_constant *b = ir_constant::from_float(ctx, 2.0f, 4);
        ir_expression *mul = ir_new<ir_expression>(ctx, int(ir_op_mul), a, b);
        ir_expression *add = ir_new<ir_expression>(ctx, int(ir_op_add), mul, a);
        benchmark::DoNotOptimize(add->evaluate_constant());
        if (++folds == 1024) {
            pool_free(ctx);
            ctx = pool_new_context();
            folds = 0;
        }
    }
    pool_free(ctx);
}
BENCHMARK(BM_FoldVec4MultiplyAdd);

}  // namespace

BENCHMARK_MAIN();
