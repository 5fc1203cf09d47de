// The stand-in linker of the shader tests: builds uniform storage, the remap table, the
// resource list and linked shaders with stage programs, as the shading-language linker does.
#include "glsl_fixture.h"

#include <cstring>

#include "glsl/ir.h"
#include "util/pool.h"
#include "util/pool_string.h"
#include "vorn/main/glsl_link.h"
#include "vorn/main/stage_program.h"

// Replaces the shading-language linker with one that turns a plain description into a linked
// program. A test fills this shared object with uniforms, inputs, outputs, blocks and stages; the
// link callback reads it and builds the program's tables from it. The fixture methods register
// that callback, reset the description, and create shaders and programs through the usual entry
// points. The description must be complete before glLinkProgram runs, because it is read during
// the link.
fixture_link fixture_linker;

namespace {

// The order of the table has to match the stage numbers: vertex, tessellation control,
// tessellation evaluation, geometry, fragment, compute. The index is not checked, so stage must be
// 0 to 5.
GLenum stage_target(uint32_t stage) {
    static const GLenum targets[] = {GL_VERTEX_PROGRAM_ARB,  GL_TESS_CONTROL_PROGRAM_NV, GL_TESS_EVALUATION_PROGRAM_NV,
                                     GL_GEOMETRY_PROGRAM_NV, GL_FRAGMENT_PROGRAM_ARB,    GL_COMPUTE_PROGRAM_NV};
    return targets[stage];
}

// Counts 32-bit slots for one array element. A double matrix of 3 rows and 2 columns needs 3 * 2 *
// 2 = 12, while a sampler or image takes 1.
uint32_t slots_of(const glsl_type_desc *t) {
    const uint32_t w = t->base_kind == GLSL_KIND_DOUBLE ? 2 : 1;
    const uint32_t c = t->is_sampler() || t->is_image() ? 1 : t->rows * t->columns;
    return c * w;
}

// Tables are allocated with prog as their pool parent. The remap table is sized in a first pass,
// because the second pass writes into it by location.
void fixture_link_shaders(gl_context_record *ctx, gl_glsl_program *prog) {
    // A requested failure returns before any table is built. The success path leaves link_status
    // untouched.
    if (fixture_linker.fail) {
        _vorn_append_info_log(prog, "error: fixture link failure\n");
        prog->link_status = 0;
        return;
    }
    const auto &us = fixture_linker.uniforms;
    const uint32_t n = static_cast<uint32_t>(us.size());
    prog->num_uniform_storage = n;
    prog->uniform_storage = static_cast<gl_uniform_storage_entry *>(pool_zalloc_array(prog, sizeof(gl_uniform_storage_entry), n > 0 ? n : 1));
    uint32_t locations = 0, samplers = 0;
    for (const fixture_uniform &f : us) {
        const uint32_t count = f.array_elements > 0 ? f.array_elements : 1;
        // An explicit location can raise the end, and an implicit uniform extends it. A 3-element
        // array at location 4 gives 7, and a following implicit scalar gives 8.
        const uint32_t end = (f.location >= 0 ? static_cast<uint32_t>(f.location) : locations) + count;
        if (end > locations) locations = end;
    }
    prog->num_uniform_remap = locations;
    prog->uniform_remap = static_cast<gl_uniform_storage_entry **>(pool_zalloc_array(prog, sizeof(void *), locations > 0 ? locations : 1));
    const auto &ins = fixture_linker.inputs;
    const auto &outs = fixture_linker.outputs;
    const auto &blocks = fixture_linker.blocks;
    const uint32_t total = n + static_cast<uint32_t>(ins.size() + outs.size() + blocks.size());
    prog->resources = static_cast<gl_program_resource *>(pool_zalloc_array(prog, sizeof(gl_program_resource), total > 0 ? total : 1));
    prog->num_resources = total;
    uint32_t next = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const fixture_uniform &f = us[i];
        gl_uniform_storage_entry &u = prog->uniform_storage[i];
        const uint32_t count = f.array_elements > 0 ? f.array_elements : 1;
        u.name = pool_strdup(prog, f.name.c_str());
        u.type = f.type;
        u.array_elements = f.array_elements;
        u.storage = static_cast<uint32_t *>(pool_zalloc_array(prog, 4, slots_of(f.type) * count));
        // -1 means outside a block; the block loop below replaces it for members.
        u.block_index = -1;
        u.atomic_buffer_index = -1;
        u.builtin = f.name.rfind("gl_", 0) == 0;
        while (f.location < 0 && next < locations && prog->uniform_remap[next] != nullptr) ++next;
        // Implicit uniforms take the first free slot at or after next. With location 0 already
        // taken, next moves to 1.
        u.remap_location = f.location >= 0 ? f.location : static_cast<int32_t>(next);
        // All elements of an array point at one entry, so an element is found as its location
        // minus remap_location.
        for (uint32_t e = 0; e < count; ++e) prog->uniform_remap[u.remap_location + e] = &u;
        if (f.type->is_sampler()) {
            // The stages share one numbering. A sampler array of 2 that starts at 0 makes the next
            // sampler start at 2.
            for (uint32_t s = 0; s < VORN_SHADER_STAGES; ++s) u.sampler_slot[s] = {static_cast<uint8_t>(samplers), 1};
            samplers += count;
        }
        // 0x11 sets bits 0 and 4, the vertex and fragment positions in stage_target, whichever
        // stages are linked.
        prog->resources[i] = {GL_UNIFORM, &u, 0x11};
    }
    // Resources lie in the order uniforms, inputs, outputs, blocks; total was computed from the
    // same four lists.
    uint32_t r = n;
    for (const fixture_variable &v : ins) {
        auto *var = ir_new<ir_variable>(prog, v.type, v.name.c_str(), v.system_value ? ir_var_system_value : ir_var_shader_in);
        var->location = v.location;
        prog->resources[r++] = {GL_PROGRAM_INPUT, var, v.stage_references != 0 ? v.stage_references : uint8_t{0x01}};
    }
    for (const fixture_variable &v : outs) {
        auto *var = ir_new<ir_variable>(prog, v.type, v.name.c_str(), ir_var_shader_out);
        var->location = v.location;
        var->set_bit(ir_var_bits::dual_source_index, v.dual_source_index);
        prog->resources[r++] = {GL_PROGRAM_OUTPUT, var, v.stage_references != 0 ? v.stage_references : uint8_t{0x10}};
    }
    prog->num_uniform_blocks = static_cast<uint32_t>(blocks.size());
    prog->uniform_blocks = static_cast<gl_uniform_block_entry *>(
        pool_zalloc_array(prog, sizeof(gl_uniform_block_entry), prog->num_uniform_blocks > 0 ? prog->num_uniform_blocks : 1));
    for (uint32_t b = 0; b < blocks.size(); ++b) {
        gl_uniform_block_entry &e = prog->uniform_blocks[b];
        e.name = pool_strdup(prog, blocks[b].name.c_str());
        e.binding = blocks[b].binding;
        e.member_count = static_cast<uint32_t>(blocks[b].members.size());
        e.members = static_cast<gl_uniform_block_member *>(pool_zalloc_array(prog, sizeof(gl_uniform_block_member), e.member_count));
        for (uint32_t m = 0; m < e.member_count; ++m) {
            e.members[m].index_name = pool_strdup(prog, blocks[b].members[m].c_str());
            // Members are tied to uniforms by exact name; if two blocks list the same name, the
            // later one wins.
            for (uint32_t i = 0; i < n; ++i)
                if (blocks[b].members[m] == us[i].name) prog->uniform_storage[i].block_index = static_cast<int32_t>(b);
        }
        prog->resources[r++] = {GL_UNIFORM_BLOCK, &e, 0x11};
    }
    for (GLenum type : fixture_linker.stages) {
        const uint32_t stage = _vorn_shader_stage_from_type(type);
        gl_shader *sh = ctx->driver.NewShaderObject(ctx, 0, type);
        sh->program = ctx->driver.NewProgram(ctx, stage_target(stage), 0);
        // Shifting a 32-bit value by 32 is undefined, hence the separate case. Three samplers give
        // (1 << 3) - 1 = 7.
        sh->linked.active_samplers = samplers >= 32 ? ~0u : (1u << samplers) - 1;
        if (sh->program != nullptr) sh->program->samplers_used = sh->linked.active_samplers;
        prog->linked_shaders[stage] = sh;
    }
    prog->samplers_valid = 1;
}

const gl_glsl_linker_ops fixture_ops = {fixture_link_shaders, nullptr};

}  // namespace

void GlslTest::SetUp() {
    ObjectTest::SetUp();
    // The description is global, so it is reset here to keep one test's lists out of the next.
    fixture_linker = fixture_link{};
    _vorn_set_glsl_linker(&fixture_ops);
}

// The linker stays registered until the base teardown has finished.
void GlslTest::TearDown() {
    ObjectTest::TearDown();
    _vorn_set_glsl_linker(nullptr);
}

GLuint GlslTest::shader(GLenum type) {
    const GLuint s = _vorn_CreateShader(type);
    const char *text = "void main() {}";
    _vorn_ShaderSource(s, 1, &text, nullptr);
    // No compiler runs here; the status is set by hand so that the shader counts as compiled.
    _vorn_lookup_shader(ctx, s)->compile_status = 1;
    return s;
}

GLuint GlslTest::linked_program(const std::vector<fixture_uniform> &uniforms, std::vector<GLenum> stages) {
    fixture_linker.uniforms = uniforms;
    fixture_linker.stages = stages;
    const GLuint p = _vorn_CreateProgram();
    for (GLenum type : stages) {
        const GLuint s = shader(type);
        _vorn_AttachShader(p, s);
        // An attached shader is only marked for deletion, so the program keeps it alive.
        _vorn_DeleteShader(s);
    }
    _vorn_LinkProgram(p);
    return p;
}

// The pointer leads into the current link's storage. A later link allocates a new array, so look
// the uniform up again afterwards.
gl_uniform_storage_entry *GlslTest::uniform(GLuint prog, const char *name) {
    gl_glsl_program *p = program(prog);
    for (uint32_t i = 0; i < p->num_uniform_storage; ++i)
        if (strcmp(p->uniform_storage[i].name, name) == 0) return &p->uniform_storage[i];
    return nullptr;
}
