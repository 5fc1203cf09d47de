// Derived-state update: recomputes what the changed groups feed, then tells the driver.
//
// Each step is guarded by its new-state bits and runs in this order: program enables,
// matrices, texture matrices and unit bindings, front-face flag, draw/read framebuffers,
// framebuffer bounds, lighting, two-sided lighting, stencil, pixel transfer, multisample
// flag, lighting space, program selection, vertex-array refresh. The driver's state-change
// notice then receives every bit handled; it passes the array, program and evaluator bits on
// to the vertex module, which rebuilds its draw inputs before the next draw.
#include "vorn/main/state_update.h"

#include "glsl/glsl_program_object.h"
#include "glsl/glsl_shader_object.h"
#include "util/scoped_lock.h"
#include "vorn/main/context.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/ffvertex_prog.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/shader_api.h"
#include "vorn/main/shared.h"
#include "vorn/program/ff_fragment_shader.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_statevars.h"
#include "vorn/vbo/array_object.h"

namespace {

// The groups that can change the generated fixed-function vertex program.
constexpr uint32_t TNL_PROGRAM_STATE = DIRTY_MODELVIEW | DIRTY_TEXTURE_MATRIX | DIRTY_FOG | DIRTY_LIGHT |
                                       DIRTY_POINT | DIRTY_TEXTURE | DIRTY_TRANSFORM | DIRTY_PROGRAM |
                                       DIRTY_VARYING_VP_INPUTS;

// An enabled assembly program that holds instructions, or null.
gl_stage_program *enabled_assembly_program(uint8_t enabled, gl_stage_program *current) {
    return enabled && current != nullptr && current->instructions != nullptr ? current : nullptr;
}

// Vertex-stage program selection: a linked GLSL vertex stage, else an enabled assembly
// program, else the generated fixed-function program.
uint32_t select_vertex_program(gl_context_record *ctx) {
    gl_vertex_program_state *vs = &ctx->program.vertex;
    gl_stage_program *vp = ctx->glsl.effective[STAGE_VERTEX];
    if (vp == nullptr) vp = enabled_assembly_program(vs->enabled, vs->current);
    if (vp == nullptr && ctx->maintain_tnl_program) {
        vp = _vorn_ff_vertex_program_for_state(ctx);
        _vorn_reference_program(ctx, &vs->generated, vp);
    }
    if (vp == vs->effective) return 0;
    _vorn_reference_program(ctx, &vs->effective, vp);
    if (ctx->driver.BindProgram != nullptr) ctx->driver.BindProgram(ctx, GL_VERTEX_PROGRAM_ARB, vp);
    return DIRTY_PROGRAM;
}

// The groups that can change the generated fixed-function fragment shader.
constexpr uint32_t TEXENV_PROGRAM_STATE = DIRTY_TEXTURE | DIRTY_TEXTURE_MATRIX | DIRTY_FOG | DIRTY_LIGHT |
                                          DIRTY_COLOR | DIRTY_BUFFERS | DIRTY_POINT | DIRTY_RENDER_MODE |
                                          DIRTY_PROGRAM | DIRTY_VARYING_VP_INPUTS;

// The linked fragment stage of the generated fixed-function shader, or null.
gl_stage_program *generated_fragment_program(gl_context_record *ctx) {
    const gl_glsl_program *p = _vorn_ff_fragment_shader_for_state(ctx);
    if (p == nullptr || !p->link_status || p->linked_shaders[4] == nullptr) return nullptr;
    return p->linked_shaders[4]->program;
}

// Fragment-stage program selection: a linked GLSL fragment stage, else an enabled assembly
// program, else the generated fixed-function shader when the context keeps one.
uint32_t select_fragment_program(gl_context_record *ctx) {
    gl_fragment_program_state *fs = &ctx->program.fragment;
    gl_stage_program *fp = ctx->glsl.effective[STAGE_FRAGMENT];
    if (fp == nullptr) fp = enabled_assembly_program(fs->enabled, fs->current);
    if (fp == nullptr && ctx->maintain_texenv_program) fp = generated_fragment_program(ctx);
    if (fp == fs->effective) return 0;
    _vorn_reference_program(ctx, &fs->effective, fp);
    if (ctx->driver.BindProgram != nullptr) ctx->driver.BindProgram(ctx, GL_FRAGMENT_PROGRAM_ARB, fp);
    return DIRTY_PROGRAM;
}

// Refreshes the state parameters of the effective programs when they were just selected or
// depend on the changed groups; DIRTY_PROGRAM_CONSTANTS when any was refreshed.
uint32_t refresh_program_constants(gl_context_record *ctx, uint32_t changed) {
    uint32_t bits = 0;
    for (gl_stage_program *p : {ctx->program.vertex.effective, ctx->program.fragment.effective}) {
        if (p == nullptr || p->parameters == nullptr) continue;
        if (!(changed & DIRTY_PROGRAM) && !(p->parameters->state_flags & changed)) continue;
        _vorn_refresh_state_parameters(ctx, p->parameters);
        bits = DIRTY_PROGRAM_CONSTANTS;
    }
    return bits;
}

}  // namespace

// A vertex program (a program object's vertex stage or an enabled assembly program) decides
// two-sided colours itself through GL_VERTEX_PROGRAM_TWO_SIDE; otherwise the light model does.
void _vorn_update_two_side_lighting(gl_context_record *ctx) {
    const gl_vertex_program_state &vs = ctx->program.vertex;
    const gl_program_pipeline *pipe = ctx->pipeline.current;
    if ((pipe != nullptr && pipe->current_program[STAGE_VERTEX] != nullptr) ||
        enabled_assembly_program(vs.enabled, vs.current) != nullptr)
        ctx->two_side_lighting = vs.two_side_enabled;
    else
        ctx->two_side_lighting = ctx->light.enabled && ctx->light.model.two_side;
}

void _vorn_update_derived_state(gl_context_record *ctx) {
    const uint32_t n = ctx->new_state;
    uint32_t program_bits = 0;
    // With only current attribute values changed nothing derived needs recomputing.
    if (n != DIRTY_CURRENT_ATTRIB) {
        if (n & (DIRTY_MODELVIEW | DIRTY_PROJECTION)) _vorn_refresh_matrices(ctx, n);
        if (n & DIRTY_POLYGON) {
            const GLenum front = ctx->polygon.front_face;
            ctx->polygon.front_bit =
                ctx->transform.clip_origin == GL_LOWER_LEFT ? front == GL_CW : front == GL_CCW;
        }
        if (n & DIRTY_BUFFERS) _vorn_refresh_draw_read_framebuffers(ctx, ctx->read_buffer, ctx->draw_buffer);
        if (n & (DIRTY_BUFFERS | DIRTY_VIEWPORT | DIRTY_SCISSOR))
            _vorn_update_framebuffer_bounds(ctx, ctx->draw_buffer);
        if (n & DIRTY_LIGHT) _vorn_update_lighting(ctx);
        _vorn_update_pixel_state(ctx, n);
        if (n & (DIRTY_LIGHT | DIRTY_PROGRAM)) _vorn_update_two_side_lighting(ctx);
        if (n & (DIRTY_BUFFERS | DIRTY_STENCIL)) {
            const uint32_t bits = ctx->draw_buffer != nullptr
                                      ? static_cast<uint32_t>(ctx->draw_buffer->visual.stencil_bits)
                                      : 0;
            _vorn_update_stencil(ctx, bits);
        }
        if (n & (DIRTY_BUFFERS | DIRTY_MULTISAMPLE))
            ctx->multisample.multisample_active = ctx->multisample.multisample_enabled &&
                                                  ctx->draw_buffer != nullptr &&
                                                  ctx->draw_buffer->visual.sample_buffers > 0;
        if (n & (DIRTY_TEXTURE | DIRTY_PROGRAM)) _vorn_update_texture_unit_bindings(ctx);
        if (n & (DIRTY_MODELVIEW | DIRTY_LIGHT | DIRTY_POINT | DIRTY_TEXTURE | DIRTY_PROGRAM))
            _vorn_update_lighting_space(ctx, n);
        const uint32_t select = DIRTY_PROGRAM | (ctx->maintain_tnl_program ? TNL_PROGRAM_STATE : 0);
        if (n & DIRTY_PROGRAM) _vorn_refresh_glsl_stage_programs(ctx);
        if (n & (ctx->maintain_texenv_program ? TEXENV_PROGRAM_STATE : DIRTY_PROGRAM))
            program_bits = select_fragment_program(ctx);
        if (n & DIRTY_PROGRAM) program_bits |= _vorn_select_glsl_programs(ctx);  // geometry, tessellation, compute
        if (n & select) program_bits |= select_vertex_program(ctx);
        if ((n & DIRTY_ARRAY) && ctx->array.vao != nullptr) _vorn_vao_refresh_client_arrays(ctx, ctx->array.vao);
    }
    const uint32_t constants = refresh_program_constants(ctx, ctx->new_state | program_bits);
    const uint32_t bits = ctx->new_state | program_bits | constants;
    ctx->new_state = 0;
    if (ctx->driver.NotifyStateChange != nullptr) ctx->driver.NotifyStateChange(ctx, bits);
}

void _vorn_update_state(gl_context_record *ctx) {
    gl_shared_objects *shared = ctx->shared;
    util_scoped_lock guard(&shared->tex_mutex);
    if (shared->texture_stamp != ctx->texture_stamp) {
        ctx->new_state |= DIRTY_TEXTURE;
        ctx->texture_stamp = shared->texture_stamp;
    }
    // A texture of the bound framebuffers may have changed in another context.
    if (_vorn_framebuffer_textures_changed(ctx->draw_buffer) || _vorn_framebuffer_textures_changed(ctx->read_buffer))
        ctx->new_state |= DIRTY_BUFFERS;
    _vorn_update_derived_state(ctx);
}

void _vorn_set_varying_vertex_inputs(gl_context_record *ctx, uint64_t mask) {
    if (ctx->varying_vertex_inputs == mask) return;
    ctx->varying_vertex_inputs = mask;
    ctx->new_state |= DIRTY_VARYING_VP_INPUTS;
}
