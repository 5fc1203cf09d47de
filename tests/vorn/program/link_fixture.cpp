// A program linked by hand for the link-hook and uniform tests.
#include "link_fixture.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "glsl/glsl_compile.h"
#include "glsl/ir_optimization.h"
#include "util/pool.h"
#include "util/pool_string.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/uniform_params.h"

namespace {

// Builds a linked program by hand, doing a linker's share of the work for the tests. The
// constructor sets the context limits and allocates an empty program, add_shader compiles a source
// and gives its variables slots, and add_uniform appends storage records with a name entry. The
// shaders are pools of their own, listed in the fixture, while most of the program's data hangs
// off the program's pool. Shaders and uniforms are to be added before a test calls a link hook.
constexpr uint32_t max_uniforms = 16;

// Returns -1 for other names, which leaves the variable to the running counters in add_shader.
// Slot 0 occurs twice because inputs and outputs are numbered separately.
int32_t builtin_location(const char *name) {
    static const struct {
        const char *name;
        int32_t slot;
    } rows[] = {{"gl_FragCoord", 0}, {"gl_FragColor", 2}, {"gl_Position", 0}, {"gl_PointSize", 12}};
    for (const auto &r : rows)
        if (strcmp(r.name, name) == 0) return r.slot;
    return -1;
}

}  // namespace

link_fixture::link_fixture() : fx(API_OPENGL_COMPAT, 450, 45) {
    gl_limits &l = fx.ctx->limits;
    l.native_integers = 1;
    l.uniform_boolean_true = ~0u;
    l.program[STAGE_FRAGMENT].max_texture_image_units = 16;
    prog = static_cast<gl_glsl_program *>(pool_zalloc(nullptr, sizeof(gl_glsl_program)));
    prog->tag = VORN_GLSL_PROGRAM_TAG;
    prog->name = 7;
    prog->ref_count = 1;
    prog->info_log = pool_strdup(prog, "");
    prog->link_status = 1;
    prog->language_version = 330;
    // Allocated at full size once, so the record pointers that add_uniform returns stay valid when
    // more uniforms are added.
    prog->uniform_storage =
        static_cast<gl_uniform_storage_entry *>(pool_zalloc_array(prog, sizeof(gl_uniform_storage_entry), max_uniforms));
    prog->uniform_names = name_index_map_new();
    prog->attached = static_cast<gl_shader **>(pool_zalloc_array(prog, sizeof(gl_shader *), VORN_SHADER_STAGES));
}

link_fixture::~link_fixture() {
    // Programs go first, while the context and the shaders that point to them still exist. The
    // driver storage and the name map are reached through prog, so they must be released before
    // its pool.
    for (gl_shader *s : shaders) _vorn_reference_program(fx.ctx.get(), &s->program, nullptr);
    for (uint32_t i = 0; i < prog->num_uniform_storage; ++i) free(prog->uniform_storage[i].driver_storage);
    for (gl_shader *s : shaders) pool_free(s);
    name_index_map_delete(prog->uniform_names);
    pool_free(prog);
}

gl_shader *link_fixture::add_shader(const char *source, int stage) {
    static constexpr GLenum types[6] = {GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                        GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER};
    auto *shader = static_cast<gl_shader *>(pool_zalloc(nullptr, sizeof(gl_shader)));
    // Listed before compiling, so that the destructor also frees a shader whose compile fails.
    shaders.push_back(shader);
    shader->type = types[stage];
    shader->stage = static_cast<uint32_t>(stage);
    shader->ref_count = 1;
    shader->source = pool_strdup(shader, source);
    glsl_compile_shader_source(fx.compiler(), shader);
    if (!shader->compile_status || shader->ir == nullptr) {
        ADD_FAILURE() << "compile failed: " << (shader->info_log ? shader->info_log : "");
        return nullptr;
    }
    do_function_inlining(shader->ir);
    // First free slots: vertex inputs start at 17 and fragment outputs at 4, everything else at
    // 26.
    int32_t next_in = stage == 0 ? 17 : 26, next_out = stage == 4 ? 4 : 26;
    for (exec_node *n = shader->ir->head(); !n->is_tail_sentinel(); n = n->next) {
        ir_variable *var = ir_instruction::from_link(n)->as_variable();
        // Variables that already have a location, such as one from a layout qualifier, keep it and
        // do not advance the counters.
        if (var == nullptr || var->location >= 0) continue;
        if (builtin_location(var->name) >= 0) {
            var->location = builtin_location(var->name);
            continue;
        }
        const int32_t slots = std::max(1, static_cast<int32_t>(type_vec4_slots(var->type)));
        // Yields the counter's old value while moving it on: with next_in at 26 and two slots, the
        // variable gets 26 and the next one 28.
        if (var->mode() == ir_var_shader_in) var->location = (next_in += slots) - slots;
        if (var->mode() == ir_var_shader_out) var->location = (next_out += slots) - slots;
    }
    prog->attached[prog->num_attached++] = shader;
    prog->linked_shaders[stage] = shader;
    return shader;
}

gl_uniform_storage_entry *link_fixture::add_uniform(const char *name, const glsl_type_desc *type, uint32_t elements,
                                                    uint8_t fragment_unit) {
    if (prog->num_uniform_storage == max_uniforms) return nullptr;
    const uint32_t index = prog->num_uniform_storage++;
    gl_uniform_storage_entry *u = &prog->uniform_storage[index];
    u->name = pool_strdup(prog, name);
    u->type = type;
    u->array_elements = elements;
    // Counts 32-bit words, with a non-array (0 elements) taken as one element and doubles as two
    // words per component: a vec4[3] needs 3 * 4 = 12, a dvec2 needs 1 * 2 * 2 = 4.
    const uint32_t words = std::max(1u, elements) * std::max(1u, type->components()) * (type->is_double() ? 2 : 1);
    u->storage = static_cast<uint32_t *>(pool_zalloc_array(prog, sizeof(uint32_t), words));
    for (gl_opaque_slot &s : u->sampler_slot) s = {255, 0};
    if (fragment_unit != 255) u->sampler_slot[4] = {fragment_unit, 1};
    u->builtin = strncmp(name, "gl_", 3) == 0;
    // Map values are one-based: the first uniform is stored as 1, so subtract one before indexing
    // uniform_storage.
    prog->uniform_names->put(index + 1, name);
    return u;
}
