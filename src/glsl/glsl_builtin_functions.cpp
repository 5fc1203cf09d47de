// The built-in function builder: the lock, the build and release of the built-in shader,
// and the lookups the front end makes.
#include "glsl/glsl_builtin_functions.h"

#include <atomic>

#include "glsl/glsl_builtin_generator.h"
#include "os/os.h"
#include "util/pool.h"

namespace {
// Guards the writes to builder_shader, the reference counts and the symbol lookups. The static
// initialiser makes it usable without a setup call.
os_static_lock glsl_builtin_lock = OS_STATIC_LOCK_INIT;
// Written under the lock; read without it by glsl_builtin_shader.
std::atomic<glsl_builtin_shader_data *> builder_shader{nullptr};

// Ties the lock to a scope, so the early returns below cannot leave it held.
struct lock_guard {
    lock_guard() { os_static_lock_enter(&glsl_builtin_lock); }
    ~lock_guard() { os_static_lock_leave(&glsl_builtin_lock); }
    lock_guard(const lock_guard &) = delete;
    lock_guard &operator=(const lock_guard &) = delete;
};

// Everything is allocated from one pool, so each failure is undone by a single pool_free and the
// caller sees either a complete shader or null.
glsl_builtin_shader_data *build() {
    void *pool = pool_new_context();
    if (pool == nullptr) return nullptr;
    auto *data = static_cast<glsl_builtin_shader_data *>(pool_zalloc(pool, sizeof(glsl_builtin_shader_data)));
    glsl_symbol_registry *symbols = data != nullptr ? glsl_symbol_registry::create(pool) : nullptr;
    if (symbols == nullptr) {
        pool_free(pool);
        return nullptr;
    }
    symbols->functions_share_names = false;
    glsl_builtin_generator g{pool, symbols, nullptr, nullptr};
    // The order matters: the ftransform body refers to the two variables, and the image, atomic
    // counter and memory barrier bodies look their intrinsics up by name.
    if (!g.create_shader_variables() || !g.create_intrinsics() || !g.create_functions()) {
        pool_free(pool);
        return nullptr;
    }
    data->symbols = symbols;
    data->model_view_projection = g.mvp;
    data->vertex = g.vertex;
    data->pool = pool;
    data->references = 1;
    return data;
}

// The caller must hold the lock. The counted struct lives in the pool being freed, so the shader
// must not be touched after this returns.
void drop_reference(glsl_builtin_shader_data *shader) {
    if (--shader->references == 0) pool_free(shader->pool);
}

// A failed build stores null again, so the next caller retries. The release store pairs with the
// acquire load in glsl_builtin_shader, which reads without the lock.
void setup_locked() {
    if (builder_shader.load(std::memory_order_relaxed) == nullptr)
        builder_shader.store(build(), std::memory_order_release);
}

// Runs when the reference block is freed and takes the lock itself through the unref call.
void reference_freed(void *user) { glsl_builtin_shader_unref(static_cast<glsl_builtin_reference *>(user)->shader); }

// Under the lock: the built-in shader the state resolves against. A state with an owner takes
// its reference on the first call and keeps that shader through a release; a reference that
// cannot be allocated leaves the state without built-ins (its calls are reported).
glsl_builtin_shader_data *state_shader_locked(glsl_language_state *state) {
    // Staying with the held shader keeps one compilation on one set of signatures even if the
    // builder's shader is replaced midway.
    if (state->builtin_reference != nullptr) return state->builtin_reference->shader;
    setup_locked();
    glsl_builtin_shader_data *shader = builder_shader.load(std::memory_order_relaxed);
    if (shader == nullptr || state->builtin_owner == nullptr) return shader;
    auto *reference = static_cast<glsl_builtin_reference *>(pool_zalloc(state->builtin_owner, sizeof(glsl_builtin_reference)));
    if (reference == nullptr) return nullptr;
    reference->shader = shader;
    // The increment and the destructor belong together: freeing the block undoes exactly this one
    // count.
    ++shader->references;
    pool_set_destructor(reference, reference_freed);
    state->builtin_reference = reference;
    return shader;
}
}  // namespace

void glsl_builtin_functions_setup() {
    lock_guard lock;
    setup_locked();
}

void glsl_builtin_functions_release() {
    lock_guard lock;
    glsl_builtin_shader_data *shader = builder_shader.load(std::memory_order_relaxed);
    if (shader == nullptr) return;
    // The pointer is withdrawn before the count drops, so a later lock-free load cannot pick up a
    // shader that is being freed.
    builder_shader.store(nullptr, std::memory_order_release);
    drop_reference(shader);
}

ir_function_signature *glsl_builtin_match_signature(glsl_language_state *state, const char *name,
                                                    const exec_node_list *actual_parameters) {
    lock_guard lock;
    state->uses_builtin_functions = 1;
    glsl_builtin_shader_data *shader = state_shader_locked(state);
    if (shader == nullptr || name == nullptr) return nullptr;
    ir_function *f = shader->symbols->get_function(name);
    if (f == nullptr) return nullptr;
    return f->matching_signature(state, actual_parameters, true);
}

// Does not build anything: before a setup, or after a release, the result is null.
ir_function *glsl_builtin_lookup_function(const char *name) {
    lock_guard lock;
    glsl_builtin_shader_data *shader = builder_shader.load(std::memory_order_relaxed);
    if (shader == nullptr || name == nullptr) return nullptr;
    return shader->symbols->get_function(name);
}

ir_function *glsl_builtin_state_lookup_function(glsl_language_state *state, const char *name) {
    lock_guard lock;
    glsl_builtin_shader_data *shader = state_shader_locked(state);
    if (shader == nullptr || name == nullptr) return nullptr;
    return shader->symbols->get_function(name);
}

// Hands out the pointer without counting it, so the caller needs a reference held elsewhere for as
// long as it uses the shader.
glsl_builtin_shader_data *glsl_builtin_shader() { return builder_shader.load(std::memory_order_acquire); }

// Setup and increment share one locked section, so a release cannot fall between them and free the
// shader first.
glsl_builtin_shader_data *glsl_builtin_shader_acquire() {
    lock_guard lock;
    setup_locked();
    glsl_builtin_shader_data *shader = builder_shader.load(std::memory_order_relaxed);
    if (shader != nullptr) ++shader->references;
    return shader;
}

void glsl_builtin_shader_unref(glsl_builtin_shader_data *shader) {
    if (shader == nullptr) return;
    lock_guard lock;
    drop_reference(shader);
}
