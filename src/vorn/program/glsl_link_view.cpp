// The view GLSL translators read of a linked program object.
#include "vorn/program/glsl_link_view.h"

#include "util/pool.h"
#include "vorn/main/context.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/prog_parameter.h"
#include "util/pool_string.h"
#include "glsl/glsl_program_object.h"
#include "glsl/glsl_shader_object.h"
#include "vorn/program/link_services.h"
#include "vorn/tracker/st_glsl_to_zirc.h"

namespace {

constexpr GLenum stage_targets[VORN_SHADER_STAGES] = {
    GL_VERTEX_PROGRAM_ARB,  GL_TESS_CONTROL_PROGRAM_NV, GL_TESS_EVALUATION_PROGRAM_NV,
    GL_GEOMETRY_PROGRAM_NV, GL_FRAGMENT_PROGRAM_ARB,    GL_COMPUTE_PROGRAM_NV};

gl_glsl_program *program_of(void *p) { return static_cast<gl_glsl_program *>(p); }

// The three void pointer parameters here and below are the view's program member, so each callback
// casts it back to the gl_glsl_program it was made with.
void view_append_log(void *p, const char *text) { pool_strcat(&program_of(p)->info_log, text); }
void view_set_unlinked(void *p) { program_of(p)->link_status = 0; }
uint32_t view_find_uniform(void *p, const char *name) {
    const gl_glsl_program *program = program_of(p);
    uint32_t index = 0;
    // Zero is the answer for an unknown name, so a stored index counts from 1 and may equal the
    // storage count: with 5 entries, 5 is returned and 6 becomes 0.
    if (program->uniform_names == nullptr || !program->uniform_names->get(index, name)) return 0;
    return index <= program->num_uniform_storage ? index : 0;
}
// The index here counts from 0, so one equal to the storage count is refused. On a refused index
// or stage the unit is left unwritten; for an inactive slot it is written, but the result is still
// false.
bool view_sampler_unit(void *p, uint32_t index, uint32_t stage, uint8_t *unit) {
    const gl_glsl_program *program = program_of(p);
    if (index >= program->num_uniform_storage || stage >= VORN_SHADER_STAGES) return false;
    const gl_opaque_slot &slot = program->uniform_storage[index].sampler_slot[stage];
    *unit = slot.index;
    return slot.active != 0;
}
void view_update_sampler_units(void *p, gl_stage_program *sp) { _vorn_update_program_sampler_units(program_of(p), sp); }

}  // namespace

st_glsl_link_view *_vorn_make_glsl_link_view(void *pool, gl_glsl_program *program) {
    // The zeroed allocation matters: a stage skipped in the loop below keeps a block count of 0
    // and a null size array.
    auto *pv = static_cast<st_glsl_link_view *>(pool_zalloc(pool, sizeof(st_glsl_link_view)));
    if (pv == nullptr) return nullptr;
    st_glsl_link_view &view = *pv;
    view.program = program;
    view.append_log = view_append_log;
    view.set_unlinked = view_set_unlinked;
    view.find_uniform = view_find_uniform;
    view.sampler_unit = view_sampler_unit;
    view.update_sampler_units = view_update_sampler_units;
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; ++s) {
        const gl_shader *linked = program->linked_shaders[s];
        if (linked == nullptr || linked->linked.num_uniform_blocks == 0) continue;
        const uint32_t n = linked->linked.num_uniform_blocks;
        auto *sizes = static_cast<uint32_t *>(pool_zalloc_array(pool, sizeof(uint32_t), n));
        if (sizes == nullptr) return nullptr;
        // A null block is given size 0 rather than skipped, so that a position in the array stays
        // the block's index.
        for (uint32_t i = 0; i < n; ++i)
            sizes[i] = linked->linked.uniform_blocks[i] != nullptr ? linked->linked.uniform_blocks[i]->data_size : 0;
        view.block_count[s] = n;
        view.block_sizes[s] = sizes;
    }
    return &view;
}

GLenum _vorn_glsl_stage_target(uint32_t stage) { return stage < VORN_SHADER_STAGES ? stage_targets[stage] : GL_NONE; }

gl_stage_program *_vorn_new_glsl_stage_program(gl_context_record *ctx, const gl_glsl_program *program, uint32_t stage) {
    // The stage is checked before it indexes stage_targets.
    if (ctx->driver.NewProgram == nullptr || stage >= VORN_SHADER_STAGES) return nullptr;
    gl_stage_program *P = ctx->driver.NewProgram(ctx, stage_targets[stage], program->name);
    if (P == nullptr) return nullptr;
    // The driver may have attached a parameter list of its own; it is freed before its pointer is
    // replaced.
    if (P->parameters != nullptr) _vorn_parameter_list_free(P->parameters);
    P->parameters = _vorn_parameter_list_create(0);
    if (P->parameters == nullptr) {
        _vorn_release_program(ctx, P);
        return nullptr;
    }
    return P;
}
