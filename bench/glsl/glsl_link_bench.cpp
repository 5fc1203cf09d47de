// Links per second of a vertex and fragment shader pair with ten uniforms and six varyings, and
// link time against shader size: a fragment shader of many statements and one of a chain of
// many functions, at two sizes each. Each baseline compiles the same shaders in the same run,
// so a link reads as a fraction of the compile time, and the two sizes show how it grows.
#include <benchmark/benchmark.h>

#include <string>

#include "glsl/glsl_compile.h"
#include "glsl/glsl_program_object.h"
#include "glsl/glsl_shader_object.h"
#include "glsl/linker/linker.h"
#include "util/pool.h"
#include "util/pool_string.h"
#include "vorn/main/compiler_context.h"
#include "vorn/main/context.h"
#include "vorn/main/debug_output.h"

namespace {

// Six uniforms here and five in the fragment text share tint, which gives ten distinct ones. The
// six v_ outputs match the fragment inputs by name and type, so a varying changed here must change
// there too.
const char *const vertex_text =
    "#version 330\n"
    "uniform mat4 mvp;\nuniform mat3 normal_matrix;\nuniform vec3 light_dir;\nuniform vec4 tint;\n"
    "uniform float scale;\nuniform vec2 uv_offset;\n"
    "in vec4 position;\nin vec3 normal;\nin vec2 uv;\n"
    "out vec3 v_normal;\nout vec2 v_uv;\nout float v_light;\nout vec4 v_tint;\nflat out int v_id;\nout vec3 v_pos;\n"
    "void main() {\n"
    "    v_normal = normal_matrix * normal;\n"
    "    v_uv = uv * scale + uv_offset;\n"
    "    v_light = max(dot(v_normal, light_dir), 0.0);\n"
    "    v_tint = tint;\n"
    "    v_id = int(position.w);\n"
    "    v_pos = position.xyz;\n"
    "    gl_Position = mvp * position;\n"
    "}\n";

// The integer input v_id is flat because GLSL does not interpolate integers. Each varying and
// uniform feeds color, v_id through a product with 0.0.
const char *const fragment_text =
    "#version 330\n"
    "uniform sampler2D albedo;\nuniform vec4 tint;\nuniform float gamma;\nuniform vec3 fog_color;\nuniform float "
    "fog_density;\n"
    "in vec3 v_normal;\nin vec2 v_uv;\nin float v_light;\nin vec4 v_tint;\nflat in int v_id;\nin vec3 v_pos;\n"
    "out vec4 color;\n"
    "void main() {\n"
    "    vec4 c = texture(albedo, v_uv) * v_tint * tint * v_light;\n"
    "    float f = exp(-fog_density * length(v_pos));\n"
    "    c.rgb = mix(fog_color, c.rgb, f) + normalize(v_normal) * 0.01 + vec3(float(v_id) * 0.0);\n"
    "    color = pow(c, vec4(1.0 / gamma));\n"
    "}\n";

// A fragment shader of n statements, each updating the one accumulator and a temporary.
std::string statements_text(int n) {
    std::string text = "#version 330\nuniform float u;\nuniform vec4 v;\nout vec4 color;\nvoid main() {\n"
                       "    vec4 acc = v;\n    float t = u;\n";
    // For n = 2 the body adds t = t * u + 1.0 and then t = t * u + 2.0, each followed by a clamp
    // to the same bound. Each step reads the t and acc of the one before, and color takes the
    // final acc, so the statements form one dependent chain.
    for (int i = 1; i <= n; i++)
        text += "    t = t * u + " + std::to_string(i) + ".0;\n    acc += clamp(v * t, 0.0, " + std::to_string(i) + ".0);\n";
    text += "    color = acc;\n}\n";
    return text;
}

// A fragment shader of n functions, each calling the one before it.
std::string chained_functions_text(int n) {
    std::string text = "#version 330\nuniform float u;\nout vec4 color;\nfloat f0(float x) { return x * u; }\n";
    // GLSL needs a function declared before its call, so the functions are written in rising
    // order. For n = 2, f1 calls f0 and f2 calls f1; main then calls only f2, which reaches the
    // whole chain.
    for (int i = 1; i <= n; i++)
        text += "float f" + std::to_string(i) + "(float x) { return f" + std::to_string(i - 1) + "(x) * u + " +
                std::to_string(i) + ".0; }\n";
    text += "void main() { color = vec4(f" + std::to_string(n) + "(u)); }\n";
    return text;
}

// Owns a context, two compiled shaders and a program they are attached to, without any GL entry
// points. The program points into this object's own shaders array, so the object must stay where
// it was built and must not be copied.
struct bench_program {
    gl_context_record *ctx = new gl_context_record();
    glsl_compiler_context compiler{};
    gl_shader *shaders[2] = {};
    gl_glsl_program *prog = nullptr;
    const char *texts[2] = {vertex_text, fragment_text};

    explicit bench_program(const char *fragment = fragment_text) {
        // Only the pointer is kept, and compile() reads it again on every call, so the caller's
        // text must outlive this object.
        texts[1] = fragment;
        InitializeCriticalSection(&ctx->debug_lock);
        ctx->api = API_OPENGL_CORE;
        ctx->version = 45;
        _vorn_init_limits(&ctx->limits, API_OPENGL_CORE);
        // Set after the limits are initialised, so that the initialiser cannot overwrite it.
        ctx->limits.glsl_version = 450;
        vorn_extension_flag_bytes(&ctx->extensions)[EXT_dummy_true] = 1;
        // Reads the context, so the version, limits and extension flags above have to be in place
        // first.
        _vorn_fill_compiler_context(ctx, &compiler);
        const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
        for (int i = 0; i < 2; i++) {
            shaders[i] = static_cast<gl_shader *>(pool_zalloc(nullptr, sizeof(gl_shader)));
            shaders[i]->type = types[i];
            shaders[i]->stage = _vorn_shader_stage_from_type(types[i]);
            shaders[i]->ref_count = 1;
        }
        // Compiles once here, so a new object can be linked at once; callers check compile_status
        // themselves.
        compile();
        prog = static_cast<gl_glsl_program *>(pool_zalloc(nullptr, sizeof(gl_glsl_program)));
        prog->tag = VORN_GLSL_PROGRAM_TAG;
        prog->xfb_buffer_mode = GL_INTERLEAVED_ATTRIBS;
        // Allocated under the program, so it goes with it; link() needs a writable string here,
        // even an empty one.
        prog->info_log = pool_strdup(prog, "");
        prog->attached = shaders;
        prog->num_attached = 2;
    }
    ~bench_program() {
        // Linked shaders are counted and freed only when the last reference goes, while the
        // attached ones below are freed outright. Both this loop and the name map are reached
        // through prog, so they come before its release.
        for (gl_shader *&s : prog->linked_shaders)
            if (s && --s->ref_count <= 0) pool_free(s);
        name_index_map_delete(prog->uniform_names);
        pool_free(prog);
        for (gl_shader *s : shaders) pool_free(s);
        if (ctx->debug_state) _vorn_destroy_debug_state(ctx->debug_state);
        DeleteCriticalSection(&ctx->debug_lock);
        delete ctx;
    }
    void compile() {
        for (int i = 0; i < 2; i++) {
            // The text is lent for the length of the call and the pointer is cleared afterwards,
            // so the shader never keeps memory it does not own.
            shaders[i]->source = const_cast<char *>(texts[i]);
            glsl_compile_shader_source(&compiler, shaders[i]);
            shaders[i]->source = nullptr;
        }
    }
    // A relink frees the previous results itself.
    bool link() {
        prog->info_log[0] = '\0';
        link_program_shaders(&compiler, prog);
        // The resource list is built only from a successful link, and its cost is part of each
        // measured link.
        if (prog->link_status) link_build_resource_list(&compiler, prog);
        return prog->link_status != 0;
    }
};

void BM_Baseline_CompilePair(benchmark::State &st) {
    // The constructor's compile is outside the timing, so the loop measures recompiling the same
    // two shader objects.
    bench_program p;
    for (auto _ : st) p.compile();
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()));
}
BENCHMARK(BM_Baseline_CompilePair);

void BM_LinkPair(benchmark::State &st) {
    bench_program p;
    // The first link happens here, untimed, so each timed one is a relink that also pays for
    // dropping the previous results.
    if (!p.shaders[0]->compile_status || !p.shaders[1]->compile_status || !p.link()) {
        st.SkipWithError("the pair does not compile and link");
        return;
    }
    for (auto _ : st) benchmark::DoNotOptimize(p.link());
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()));
    st.counters["uniforms"] = static_cast<double>(p.prog->num_uniform_storage);
}
BENCHMARK(BM_LinkPair);

// Large shaders: arg 0 picks the shape (0 statements, 1 chained functions), arg 1 the size.
std::string large_text(const benchmark::State &st) {
    const int n = static_cast<int>(st.range(1));
    return st.range(0) == 0 ? statements_text(n) : chained_functions_text(n);
}

void BM_Baseline_CompileLarge(benchmark::State &st) {
    const std::string text = large_text(st);
    // The string is declared before the program that borrows its characters, so it is destroyed
    // after it.
    bench_program p(text.c_str());
    for (auto _ : st) p.compile();
    // Checks the last compile of the fragment shader; the small vertex shader is compiled in the
    // timed loop as well.
    if (!p.shaders[1]->compile_status) st.SkipWithError("the shader does not compile");
}

void BM_LinkLarge(benchmark::State &st) {
    const std::string text = large_text(st);
    bench_program p(text.c_str());
    if (!p.shaders[0]->compile_status || !p.shaders[1]->compile_status) {
        st.SkipWithError("the shader does not compile");
        return;
    }
    // No link is made beforehand, so with the single iteration set in large_sizes the time is that
    // of a first link.
    for (auto _ : st) {
        if (!p.link()) {
            st.SkipWithError("the shader does not link");
            return;
        }
    }
}

void large_sizes(benchmark::internal::Benchmark *b) {
    // Each pair is shape and size: {1, 10000} is a chain of 10,000 functions, shown as
    // chained:1/n:10000.
    b->Args({0, 1000})->Args({0, 5000})->Args({0, 20000})->Args({1, 1000})->Args({1, 10000});
    b->ArgNames({"chained", "n"})->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
}
// Both benchmarks take the same argument list, so each link time has a compile time of the same
// shader beside it.
BENCHMARK(BM_Baseline_CompileLarge)->Apply(large_sizes);
BENCHMARK(BM_LinkLarge)->Apply(large_sizes);

}  // namespace

BENCHMARK_MAIN();
