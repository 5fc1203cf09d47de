// Compile time of the shading-language front end per phase on a large generated shader:
// preprocessing alone, preprocessing with lexing and parsing, those with the conversion to IR
// (no optimisation), and the compile entry (with the optimisation rounds). The
// baseline is one pass over the text (its length), to read the others as a cost per byte.
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>

#include "glsl/ast_to_ir.h"
#include "glsl/glcpp/glcpp.h"
#include "glsl/glsl_compile.h"
#include "glsl/glsl_compile_state.h"
#include "glsl/glsl_compiler_context.h"
#include "glsl/glsl_shader_object.h"
#include "util/pool.h"
#include "util/pool_string.h"

namespace {

// About 500 KB: macros, structures, uniforms and many small functions with loops.
const std::string &large_shader() {
    static const std::string text = [] {
        std::string s = "#version 450\n#define SCALE(x, k) ((x) * (k) + 0.5)\n#define N 8\n";
        s += "struct Light { vec3 dir; float power; };\nuniform Light lights[N];\n";
        s += "layout(location = 0) in vec3 normal;\nlayout(location = 0) out vec4 color;\n";
        for (int i = 0; i < 1500; i++) {
            s += "float shade" + std::to_string(i) + "(vec3 n, float k) {\n";
            s += "    float sum = 0.0; /* accumulate every light */\n";
            s += "    for (int j = 0; j < N; j++) {\n";
            s += "        sum += SCALE(max(dot(n, lights[j].dir), 0.0), k) * lights[j].power;\n";
            s += "    }\n    return sum > 1.0 ? 1.0 : sum; // clamp\n}\n";
        }
        s += "void main() { color = vec4(shade0(normal, 2.0)); }\n";
        return s;
    }();
    return text;
}

struct bench_context {
    uint8_t flags[VORN_EXTENSION_FLAG_COUNT] = {};
    glsl_compiler_context compiler{};
    glsl_compiler_context *ctx = &compiler;
    bench_context() {
        ctx->api = API_OPENGL_CORE;
        ctx->version = 45;
        ctx->limits.glsl_version = 450;
        flags[EXT_dummy_true] = 1;
        ctx->extension_flags = flags;
    }
    bench_context(const bench_context &) = delete;
    bench_context &operator=(const bench_context &) = delete;
};

void BM_Baseline_TextPass(benchmark::State &st) {
    const std::string &text = large_shader();
    for (auto _ : st) benchmark::DoNotOptimize(strlen(text.c_str()));
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}

void BM_Preprocess(benchmark::State &st) {
    const std::string &text = large_shader();
    for (auto _ : st) {
        pool_owner root(pool_new_context());
        char *log = pool_strdup(root.get(), "");
        const char *source = text.c_str();
        benchmark::DoNotOptimize(
            glcpp_preprocess_api(root.get(), &source, &log, nullptr, API_OPENGL_CORE, 1));
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}

// Preprocesses and parses the large shader once per iteration, converting it to IR as well
// when asked.
void parse_phases(benchmark::State &st, bool convert) {
    bench_context bc;
    const std::string &text = large_shader();
    for (auto _ : st) {
        pool_owner root(pool_new_context());
        glsl_compile_state *state = glsl_compile_state_alloc(root.get());
        glsl_compile_state_init(state, bc.ctx, STAGE_FRAGMENT, root.get());
        glsl_compile_state_parse(state, text.c_str());
        exec_node_list *ir = convert && !state->error ? exec_node_list_alloc(state) : nullptr;
        if (ir) ast_translation_unit_to_ir(ir, state);
        if (state->error || (convert && !ir)) st.SkipWithError("the shader does not parse or convert");
        pool_free(state->symbols);
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}

void BM_PreprocessAndParse(benchmark::State &st) { parse_phases(st, false); }
void BM_PreprocessParseAndConvert(benchmark::State &st) { parse_phases(st, true); }

// Compiles the text through the compile entry once per iteration.
void compile_text(benchmark::State &st, std::string text) {
    bench_context bc;
    for (auto _ : st) {
        auto *shader = static_cast<gl_shader *>(pool_zalloc(nullptr, sizeof(gl_shader)));
        shader->type = GL_FRAGMENT_SHADER;
        shader->stage = 4;
        shader->source = text.data();
        glsl_compile_shader_source(bc.ctx, shader);
        if (!shader->compile_status) st.SkipWithError("the shader does not compile");
        shader->source = nullptr;
        pool_free(shader);
    }
}

void BM_CompileEntry(benchmark::State &st) {
    compile_text(st, large_shader());
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * large_shader().size()));
}

// Switches of n case labels: long straight-line code for the optimisation passes, n
// conditional writes of one flag in a row. Labels: every label shares one body. Cases: a
// default first, then n cases with a body and a break each. The large shader's compile above
// is the baseline. Release, both builds in one session on a loaded machine: 20,000 labels
// 5,278 ms with local dead-code elimination scanning every pending write of the block per read
// and common subexpression elimination clearing its indexes in place, 759 ms with both fixed;
// 20,000 cases 6,250 and 1,985 ms; the baseline 1,544 and 1,495 ms.
std::string switch_shader(int n, bool shared_body) {
    std::string s = "#version 450\nuniform int k;\nlayout(location = 0) out vec4 color;\n"
                    "void main() {\n    float v = 0.0;\n    switch (k) {\n";
    if (!shared_body) s += "    default: v = -1.0; break;\n";
    for (int i = 0; i < n; i++)
        s += "    case " + std::to_string(i) + (shared_body ? ":\n" : ": v = " + std::to_string(i) + ".0; break;\n");
    if (shared_body) s += "        v = 1.0;\n";
    s += "    }\n    color = vec4(v);\n}\n";
    return s;
}

void compile_switch(benchmark::State &st, bool shared_body) {
    compile_text(st, switch_shader(static_cast<int>(st.range(0)), shared_body));
    st.SetItemsProcessed(st.iterations() * st.range(0));
}

void BM_CompileSwitch_Labels(benchmark::State &st) { compile_switch(st, true); }
void BM_CompileSwitch_Cases(benchmark::State &st) { compile_switch(st, false); }

BENCHMARK(BM_Baseline_TextPass);
BENCHMARK(BM_Preprocess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreprocessAndParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreprocessParseAndConvert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileSwitch_Labels)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileSwitch_Cases)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
