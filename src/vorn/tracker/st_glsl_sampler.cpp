// Sampler unit lookup: the uniform name of a sampler dereference, its unit in the stage, and
// the texture targets of sampler types.
#include <new>

#include "gl/vorn_gl.h"
#include "pipe/zirc/zirc_token.h"
#include "util/pool.h"
#include "util/pool_string.h"
#include "vorn/main/shared.h"
#include "vorn/main/stage_program.h"
#include "vorn/tracker/st_glsl_to_zirc.h"

namespace {

// Rebuilds the uniform's API name from a dereference chain. The walk reaches an array's index
// before the array, so the sampler variable itself comes last and starts the final name.
class get_sampler_name : public ir_hierarchical_visitor {
public:
    // May be null; the walk then still builds the name but logs no warning.
    st_glsl_link_view *glsl_program;
    char *name = nullptr;
    // Owns each string made during the walk, so name is valid no longer than this object.
    pool_owner pool{pool_new_context()};
    int32_t offset = 0;
    // The dereference the lookup began with. If it is an array, its index goes to offset and stays
    // out of the name.
    ir_dereference *outermost;

    // For lights[2].maps[1] the walk makes "lights", then "lights[2]", then "lights[2].maps", and
    // the outermost index sets offset to 1. The uniform is thus looked up as a whole array and the
    // element is added to its unit.
    get_sampler_name(ir_dereference *deref, st_glsl_link_view *program) : glsl_program(program), outermost(deref) {}

    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        // A variable used inside an index may have set name already; the array's own variable
        // comes later and overwrites it.
        name = pool_strdup(pool.get(), d->var->name);
        return walk_continue;
    }
    ir_visitor_status leave_dereference_record(ir_dereference_record *d) override {
        name = pool_asprintf(pool.get(), "%s.%s", name ? name : "", d->field_name);
        return walk_continue;
    }
    ir_visitor_status leave_dereference_array(ir_dereference_array *d) override {
        // An index that is not constant counts as element 0. It leads to a warning, which unlike
        // report does not mark the program as unlinked.
        int32_t i = 0;
        ir_constant *k = d->index->as_constant();
        if (k != nullptr) {
            i = k->value.i[0];
        } else if (glsl_program != nullptr && glsl_program->append_log != nullptr) {
            glsl_program->append_log(glsl_program->program,
                                     "warning: Variable sampler array index unsupported.\nThis feature of the "
                                     "language was removed in GLSL 1.20 and is unlikely to be supported for "
                                     "1.10 in Vorn.\n");
        }
        if (d == outermost) offset = i;
        else name = pool_asprintf(pool.get(), "%s[%d]", name ? name : "", i);
        return walk_continue;
    }
};

// The format must take exactly one string. The program is marked unlinked even when the message
// could not be built.
void report(st_glsl_link_view *p, const char *format, const char *name) {
    if (p == nullptr) return;
    char *text = pool_asprintf(nullptr, format, name);
    if (text != nullptr && p->append_log != nullptr) {
        p->append_log(p->program, "error: ");
        p->append_log(p->program, text);
    }
    pool_free(text);
    if (p->set_unlinked != nullptr) p->set_unlinked(p->program);
}

}  // namespace

// The numbers follow the pipeline order, with compute last. Any other target gives -1, which
// _vorn_sampler_unit_for_deref tests before it asks for a unit.
int st_zirc_stage_of_target(uint32_t target) {
    switch (target) {
    case GL_VERTEX_PROGRAM_ARB: return 0;
    case GL_TESS_CONTROL_PROGRAM_NV: return 1;
    case GL_TESS_EVALUATION_PROGRAM_NV: return 2;
    case GL_GEOMETRY_PROGRAM_NV: return 3;
    case GL_FRAGMENT_PROGRAM_ARB: return 4;
    case GL_COMPUTE_PROGRAM_NV: return 5;
    default: return -1;
    }
}

// The result is the uniform's unit in this stage plus the outermost array index: a base unit of 4
// and element 1 give 5. Failures also return 0, which is a valid unit, so they show in the link
// status and log and not in the return value.
int _vorn_sampler_unit_for_deref(ir_dereference *sampler, st_glsl_link_view *program,
                                 const gl_stage_program *stage_program) {
    get_sampler_name walk(sampler, program);
    sampler->accept_hierarchical(&walk);
    const char *name = walk.name != nullptr ? walk.name : "";
    // find_uniform returns the uniform's index plus one, leaving 0 for "not found"; hence the
    // stored - 1 below. A missing program also gives 0, so past the next test program is not null.
    const uint32_t stored = program != nullptr && program->find_uniform != nullptr
                                ? program->find_uniform(program->program, name)
                                : 0;
    if (stored == 0) {
        report(program, "failed to find sampler named %s.\n", name);
        return 0;
    }
    const int stage = st_zirc_stage_of_target(stage_program->target);
    uint8_t unit = 0;
    if (stage >= 0 && program->sampler_unit != nullptr &&
        program->sampler_unit(program->program, stored - 1, static_cast<uint32_t>(stage), &unit))
        return unit + walk.offset;
    report(program,
           "cannot return a sampler named %s, because it is not used in this shader stage. This is a driver "
           "bug.\n",
           name);
    return 0;
}

// The array flag matters for 1D, 2D, cube and multisample samplers; the other kinds have one
// target each. A dimension not listed is taken as multisample.
int32_t st_zirc_texture_target_of(const glsl_type_desc *t) {
    const bool arrayed = t->is_arrayed;
    switch (t->sampler_dim) {
    case GLSL_SAMPLER_DIM_1D: return arrayed ? TEXTURE_1D_ARRAY_INDEX : TEXTURE_1D_INDEX;
    case GLSL_SAMPLER_DIM_2D: return arrayed ? TEXTURE_2D_ARRAY_INDEX : TEXTURE_2D_INDEX;
    case GLSL_SAMPLER_DIM_3D: return TEXTURE_3D_INDEX;
    case GLSL_SAMPLER_DIM_CUBE: return arrayed ? TEXTURE_CUBE_ARRAY_INDEX : TEXTURE_CUBE_INDEX;
    case GLSL_SAMPLER_DIM_RECT: return TEXTURE_RECT_INDEX;
    case GLSL_SAMPLER_DIM_BUF: return TEXTURE_BUFFER_INDEX;
    case GLSL_SAMPLER_DIM_EXTERNAL: return TEXTURE_EXTERNAL_INDEX;
    default: return arrayed ? TEXTURE_2D_MULTISAMPLE_ARRAY_INDEX : TEXTURE_2D_MULTISAMPLE_INDEX;
    }
}

uint32_t st_zirc_zirc_texture_target(int32_t target, bool shadow) {
    struct row {
        uint32_t plain, shadow;
    };
    // A row's position is its texture target number, so the order must follow the TEXTURE_*_INDEX
    // values. Targets without a separate shadow form repeat the plain value.
    static constexpr row rows[NUM_TEXTURE_TARGETS] = {
        {ZIRC_TEXTURE_2D_MSAA, ZIRC_TEXTURE_2D_MSAA},
        {ZIRC_TEXTURE_2D_ARRAY_MSAA, ZIRC_TEXTURE_2D_ARRAY_MSAA},
        {ZIRC_TEXTURE_CUBE_ARRAY, ZIRC_TEXTURE_SHADOWCUBE_ARRAY},
        {ZIRC_TEXTURE_BUFFER, ZIRC_TEXTURE_BUFFER},
        {ZIRC_TEXTURE_2D_ARRAY, ZIRC_TEXTURE_SHADOW2D_ARRAY},
        {ZIRC_TEXTURE_1D_ARRAY, ZIRC_TEXTURE_SHADOW1D_ARRAY},
        {ZIRC_TEXTURE_2D, ZIRC_TEXTURE_2D},
        {ZIRC_TEXTURE_CUBE, ZIRC_TEXTURE_SHADOWCUBE},
        {ZIRC_TEXTURE_3D, ZIRC_TEXTURE_3D},
        {ZIRC_TEXTURE_RECT, ZIRC_TEXTURE_SHADOWRECT},
        {ZIRC_TEXTURE_2D, ZIRC_TEXTURE_SHADOW2D},
        {ZIRC_TEXTURE_1D, ZIRC_TEXTURE_SHADOW1D},
    };
    // An out-of-range target falls back to 1D instead of reading past the table.
    if (target < 0 || target >= static_cast<int32_t>(NUM_TEXTURE_TARGETS)) return ZIRC_TEXTURE_1D;
    return shadow ? rows[target].shadow : rows[target].plain;
}
