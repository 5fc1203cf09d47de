// Uniform setters: glUniform4fv and glUniformMatrix4fv calls per second on the current
// program, against a memcpy of the same bytes into the same storage.
#include <benchmark/benchmark.h>

#include <cstring>

#include "../../tests/vorn/main/test_driver.h"
#include "dispatch/dispatch_protos.h"
#include "glsl/glsl_types.h"
#include "util/pool.h"
#include "vorn/main/shader_api.h"

namespace {

// A current context whose active program has a vec4 at location 0 and a mat4 at location 1,
// each with one driver-side copy, as a translated program has.
struct uniform_context {
    gl_context_record *ctx = test_create_context();
    gl_glsl_program *prog = nullptr;
    alignas(16) float driver_copy[20] = {};
    uniform_context() {
        _vorn_make_current(ctx, nullptr, nullptr);
        // The object hooks are filled in before _vorn_CreateProgram, so that the calls that make
        // and look up the program find them in place.
        ctx->driver.NewShaderObject = _vorn_new_shader;
        ctx->driver.DeleteShaderObject = _vorn_delete_shader_object;
        ctx->driver.NewProgramObject = _vorn_new_glsl_program;
        ctx->driver.DeleteProgramObject = _vorn_delete_glsl_program_object;
        const GLuint name = _vorn_CreateProgram();
        prog = _vorn_lookup_glsl_program(ctx, name);
        // No shader is compiled or linked here: the uniform tables that the setters look up are
        // built by hand, in zeroed memory allocated with prog as its parent.
        prog->num_uniform_storage = 2;
        prog->uniform_storage = static_cast<gl_uniform_storage_entry *>(
            pool_zalloc_array(prog, sizeof(gl_uniform_storage_entry), 2));
        const glsl_type_desc *types[2] = {&glsl_type_vec4, &glsl_type_mat4};
        prog->num_uniform_remap = 2;
        prog->uniform_remap = static_cast<gl_uniform_storage_entry **>(pool_zalloc_array(prog, sizeof(void *), 2));
        for (int i = 0; i < 2; ++i) {
            gl_uniform_storage_entry &u = prog->uniform_storage[i];
            u.name = const_cast<char *>(i == 0 ? "v" : "m");
            u.type = types[i];
            // Both uniforms get 16 four-byte words, 64 bytes: the mat4 fills them and the vec4
            // uses the first 16 bytes.
            u.storage = static_cast<uint32_t *>(pool_zalloc_array(prog, 4, 16));
            // Location and table index are the same number, so location 0 reaches "v" and location
            // 1 reaches "m" through uniform_remap.
            u.remap_location = i;
            // Set to -1 because the zero left by the allocation would be a valid index.
            u.block_index = u.atomic_buffer_index = -1;
            prog->uniform_remap[i] = &u;
        }
        // Must precede _vorn_UseProgram: GL refuses to make a program current unless it has linked
        // successfully.
        prog->link_status = 1;
        _vorn_UseProgram(name);
    }
    ~uniform_context() {
        // Acts on the current context, so it has to run before the context goes away.
        _vorn_UseProgram(0);
        _vorn_destroy_context(ctx);
        _vorn_make_current(nullptr, nullptr, nullptr);
    }
};

// The matrix setter reads all 16 floats and the vec4 setter the first four. The values never
// change, so every call after the first writes what is already stored.
const GLfloat values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

void BM_uniform4fv(benchmark::State &state) {
    uniform_context c;
    for (auto _ : state) {
        _vorn_Uniform4fv(0, 1, values);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_uniform4fv);

void BM_uniform_matrix4fv(benchmark::State &state) {
    uniform_context c;
    for (auto _ : state) {
        // GL_FALSE means the values are already in column order, so no transpose is asked for and
        // the 64-byte copy in BM_memcpy_mat4 is a like-for-like floor.
        _vorn_UniformMatrix4fv(1, 1, GL_FALSE, values);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_uniform_matrix4fv);

// Baselines: the bytes alone, copied into the same storage.
void BM_memcpy_vec4(benchmark::State &state) {
    uniform_context c;
    // Fetched once outside the loop, so the timed part has no location lookup or checks, only the
    // copy.
    uint32_t *dst = c.prog->uniform_storage[0].storage;
    for (auto _ : state) {
        std::memcpy(dst, values, 16);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_memcpy_vec4);

void BM_memcpy_mat4(benchmark::State &state) {
    uniform_context c;
    uint32_t *dst = c.prog->uniform_storage[1].storage;
    for (auto _ : state) {
        std::memcpy(dst, values, 64);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_memcpy_mat4);

}  // namespace

BENCHMARK_MAIN();
