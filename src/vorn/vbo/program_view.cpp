// The vertex-input module's view of the program state, read from the context's program
// selection and its current program or pipeline.
#include "vorn/vbo/program_view.h"

#include "vorn/main/context.h"
#include "vorn/main/shader_api.h"

namespace {

// The linked stage of the current program or pipeline, or null.
const gl_stage_program *current_stage(const gl_context_record *ctx, uint32_t stage) {
    const gl_program_pipeline *pipe = ctx->pipeline.current;
    return pipe != nullptr ? _vorn_linked_stage_program(pipe->current_program[stage], stage) : nullptr;
}

// A GLSL fragment stage or an enabled assembly fragment program is in effect.
bool user_fragment_program(const gl_context_record *ctx) {
    const gl_fragment_program_state &fs = ctx->program.fragment;
    if (ctx->glsl.effective[STAGE_FRAGMENT] != nullptr) return true;
    return fs.enabled && fs.current != nullptr && fs.current->instructions != nullptr;
}

}  // namespace

vbo_program_view vbo_programs(const gl_context_record *ctx) {
    vbo_program_view p{};
    const gl_vertex_program_state &vs = ctx->program.vertex;
    p.vertex = vs.effective;
    p.ff_vertex = vs.generated;
    p.ff_fragment = user_fragment_program(ctx) ? nullptr : ctx->program.fragment.effective;
    p.vertex_inputs_read = vs.effective != nullptr ? vs.effective->inputs_read : 0;
    if (const gl_stage_program *g = current_stage(ctx, STAGE_GEOMETRY)) {
        const auto *geometry = static_cast<const gl_geometry_stage_program *>(g);
        p.geometry = g;
        p.geometry_input = geometry->input_type;
        p.geometry_output = geometry->output_type;
    }
    p.tess_ctrl = current_stage(ctx, STAGE_TESS_CTRL);
    if (const gl_stage_program *t = current_stage(ctx, STAGE_TESS_EVAL)) {
        const auto *tess = static_cast<const gl_tess_eval_stage_program *>(t);
        p.tess_eval = t;
        p.tess_eval_mode = tess->primitive_mode;
        p.tess_eval_point_mode = tess->point_mode;
    }
    return p;
}
