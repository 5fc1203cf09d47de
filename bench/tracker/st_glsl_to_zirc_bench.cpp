// GLSL-to-ZIRC translation of a 30-statement fragment shader's IR: the intermediate list with
// its clean-up passes, and list plus token emission into a new builder; beside a clone of the
// same IR, the floor of any walk that builds records for every node.
#include <benchmark/benchmark.h>

#include <string>

#include "../../tests/vorn/tracker/st_glsl_to_zirc_fixture.h"
#include "glsl/ir.h"
#include "pipe/zirc/zirc_ureg.h"
#include "util/pool.h"

namespace {

// 30 statements of arithmetic, comparisons, selections, built-ins and a texture lookup.
std::string shader_source() {
    std::string s =
        "#version 330\nlayout(location=0) in vec4 a; layout(location=1) in vec4 b; layout(location=2) in vec2 t;\n"
        "uniform vec4 k; uniform sampler2D s;\nlayout(location=0) out vec4 o;\nvoid main() {\n"
        "  vec4 x = a * b + k;\n  vec4 y = texture(s, t);\n";
    const char *steps[] = {"x = x * y + a", "y = max(x, b) - k", "x.xy = y.zw * 2.0", "y = abs(x) + vec4(dot(x, y))",
                           "x = x.y < 0.5 ? y : x", "y = clamp(y, 0.0, 1.0)", "x = mix(x, y, 0.25)"};
    for (int i = 0; i < 28; ++i) s += std::string("  ") + steps[i % 7] + ";\n";
    return s + "  o = x + y;\n}\n";
}

struct compiled {
    zirc_fixture f;
    const std::string source = shader_source();
    compiled() {
        f.samplers["s"] = {0, true};
        f.check_tokens = false;
        if (!f.translate(source.c_str())) abort();
    }
    std::unique_ptr<glsl_to_zirc_visitor> fresh_visitor() {
        auto v = std::make_unique<glsl_to_zirc_visitor>();
        v->ctx = f.fx.ctx.get();
        v->stage_program = f.program;
        v->glsl_program = &f.view;
        v->linked_shader = f.shader;
        v->compiler_options = &f.fx.ctx->limits.compiler_options[4];
        v->has_native_integers = true;
        v->has_sqrt = true;
        return v;
    }
};

void BM_CloneIrBaseline(benchmark::State &state) {
    compiled c;
    for (auto _ : state) {
        void *mem = pool_new_context();
        exec_node_list copy;
        ir_list_clone_into(mem, &copy, c.f.shader->ir);
        benchmark::DoNotOptimize(copy.head());
        pool_free(mem);
    }
}

void BM_TranslateToList(benchmark::State &state) {
    compiled c;
    for (auto _ : state) {
        auto v = c.fresh_visitor();
        st_glsl_translate_ir(v.get(), c.f.shader->ir, 4);
        benchmark::DoNotOptimize(v->next_temp_index);
    }
}

void BM_TranslateToTokens(benchmark::State &state) {
    compiled c;
    for (auto _ : state) {
        auto v = c.fresh_visitor();
        st_glsl_translate_ir(v.get(), c.f.shader->ir, 4);
        st_zirc_record_samplers(v.get(), c.f.program);
        c.f.v = std::move(v);
        benchmark::DoNotOptimize(c.f.make_tokens());
    }
}

BENCHMARK(BM_CloneIrBaseline);
BENCHMARK(BM_TranslateToList);
BENCHMARK(BM_TranslateToTokens);

}  // namespace

BENCHMARK_MAIN();
