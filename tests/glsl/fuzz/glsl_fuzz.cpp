// libFuzzer targets over the shading-language front end (built by tools/fuzz_glsl.sh).
// GLSL_FUZZ_PREPROCESS_ONLY selects the preprocessor-and-parser target; otherwise the whole
// compile entry runs, for every stage in turn.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "glsl/glsl_compile.h"
#include "glsl/glsl_compile_state.h"
#include "glsl/glsl_compiler_context.h"
#include "glsl/glsl_shader_object.h"
#include "util/pool.h"

namespace {

// Every extension on; no debug output, so that memory stays flat across inputs.
glsl_compiler_context *fuzz_context() {
    // The initialiser runs once, on the first input, and each later input reuses the same context,
    // which lives until the process ends.
    static glsl_compiler_context *ctx = [] {
        auto *c = new glsl_compiler_context();
        c->api = API_OPENGL_COMPAT;
        c->version = 45;
        // Limits not set here stay zero from the value-initialisation above.
        c->limits.glsl_version = 450;
        c->limits.max_patch_vertices = 32;
        c->limits.max_vertex_streams = 4;
        for (int i = 0; i < 3; i++) c->limits.max_compute_work_group_size[i] = 1024;
        c->limits.max_compute_work_group_invocations = 1024;
        auto *flags = new uint8_t[VORN_EXTENSION_FLAG_COUNT];
        c->extension_flags = flags;
        for (uint32_t i = 0; i < VORN_EXTENSION_FLAG_COUNT; i++) flags[i] = 1;
        // This has to follow the loop, which turned every flag on, so that the dummy flag reads as
        // off again.
        flags[EXT_dummy_false] = 0;
        return c;
    }();
    return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // libFuzzer's bytes carry no terminator; the string copy adds one.
    std::string text(reinterpret_cast<const char *>(data), size);
    glsl_compiler_context *ctx = fuzz_context();
#ifdef GLSL_FUZZ_PREPROCESS_ONLY
    pool_owner root(pool_new_context());
    glsl_compile_state *state = glsl_compile_state_alloc(root.get());
    if (!state) return 0;
    // The length picks the stage, so a given input replays the same way: 13 bytes give 13 % 6 = 1.
    glsl_compile_state_init(state, ctx, static_cast<int32_t>(size % 6), root.get());
    glsl_compile_state_parse(state, text.c_str());
    // The symbol table is released explicitly while the state that points to it is still alive;
    // the root pool goes at the end of the function.
    pool_free(state->symbols);
#else
    static const GLenum types[] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER,
                                   GL_TESS_EVALUATION_SHADER, GL_GEOMETRY_SHADER,
                                   GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER};
    // Each stage gets a fresh zeroed shader, so nothing carries over from the stage before it.
    for (GLenum type : types) {
        auto *shader = static_cast<gl_shader *>(pool_zalloc(nullptr, sizeof(gl_shader)));
        if (!shader) return 0;
        shader->type = type;
        shader->stage = _vorn_shader_stage_from_type(type);
        shader->source = text.data();
        glsl_compile_shader_source(ctx, shader);
        // The text belongs to the local string, so it is detached before the shader is freed.
        shader->source = nullptr;
        pool_free(shader);
    }
#endif
    return 0;
}
