// The draw inputs of array draws: built from the bound vertex-array object and the current
// values, and the module's reaction to derived-state changes.
#include "vorn/main/context.h"
#include "vorn/main/state_update.h"
#include "vorn/vbo/array_element.h"
#include "vorn/vbo/program_view.h"
#include "vorn/vbo/vbo_context.h"

// Chooses, for each attribute slot of an array draw, between an enabled array of the bound
// vertex-array object and the constant current value. vbo_exec_note_state_change only marks that
// choice stale; vbo_use_array_inputs rebuilds it when next called, so several state changes cost
// one rebuild. The rebuild can itself raise new state, which is resolved before
// vbo_use_array_inputs returns.
void vbo_use_array_inputs(gl_context_record *ctx) {
    vbo_immediate_state &e = ctx->vbo_context->exec;
    if (ctx->array.draw_input_kind != VBO_INPUTS_ARRAYS) {
        ctx->array.draw_input_kind = VBO_INPUTS_ARRAYS;
        ctx->array.draw_inputs = e.array_inputs;
        ctx->driver_dirty_bits |= ctx->array.driver_array_flag;
    }
    if (e.recompute_inputs) {
        vbo_rebuild_array_inputs(ctx);
        e.recompute_inputs = 0;
        if (ctx->new_state != 0) {
            // While validating is set, array or program bits reported during this update do not
            // mark the inputs stale again.
            e.validating = 1;
            _vorn_update_state(ctx);
            e.validating = 0;
        }
    }
}

void vbo_rebuild_array_inputs(gl_context_record *ctx) {
    vbo_module_context *vbo = ctx->vbo_context;
    const gl_client_array_view *const cur = vbo->current;
    const gl_client_array_view *const views = ctx->array.vao->views;
    const gl_client_array_view **in = vbo->exec.array_inputs;
    const vbo_program_view p = vbo_programs(ctx);
    uint64_t constant = 0;
    // Stores a pointer, not a copy, and keys the constant bit by the slot i, whichever source k
    // fills it.
    auto pick = [&](uint32_t i, uint32_t k) {
        if (views[k].enabled) {
            in[i] = &views[k];
        } else {
            in[i] = &cur[k];
            constant |= VBO_ATTRIB_BIT(i);
        }
    };
    if (!vbo_user_vertex_program(p)) {
        for (uint32_t i = 0; i < 17; ++i) pick(i, i);
        // Generic attribute 0 is the vertex position of a compatibility context: its array,
        // when enabled, gives the positions in place of the conventional vertex array.
        if (ctx->api == API_OPENGL_COMPAT && views[VBO_ATTRIB_GENERIC0].enabled) {
            in[0] = &views[VBO_ATTRIB_GENERIC0];
            // pick(0, 0) may have marked slot 0 constant, but its positions now come from an
            // array.
            constant &= ~VBO_ATTRIB_BIT(0);
        }
        for (uint32_t i = 17; i < 29; ++i) {
            in[i] = &cur[VBO_ATTRIB_MAT0 + (i - 17)];
            constant |= VBO_ATTRIB_BIT(i);
        }
        for (uint32_t i = 29; i < VBO_ARRAY_ATTRIBS; ++i) {
            in[i] = &cur[i];
            constant |= VBO_ATTRIB_BIT(i);
        }
    } else if (ctx->api == API_OPENGL_COMPAT) {
        if (views[VBO_ATTRIB_GENERIC0].enabled) in[0] = &views[VBO_ATTRIB_GENERIC0];
        else pick(0, 0);
        for (uint32_t i = 1; i < 17; ++i) pick(i, i);
        for (uint32_t i = 18; i < VBO_ARRAY_ATTRIBS; ++i) pick(i, i);
        // The loops leave this slot out, so that both position slots share one source.
        in[VBO_ATTRIB_GENERIC0] = in[0];
    } else {
        for (uint32_t i = 0; i < 17; ++i) {
            in[i] = &cur[i];
            constant |= VBO_ATTRIB_BIT(i);
        }
        for (uint32_t i = 17; i < VBO_ARRAY_ATTRIBS; ++i) pick(i, i);
    }
    // If just slots 0 and 3 read arrays, varying is binary 1001, or 9. The shift needs
    // VBO_ARRAY_ATTRIBS below 64.
    const uint64_t varying = ~constant & ((uint64_t{1} << VBO_ARRAY_ATTRIBS) - 1);
    if (varying != ctx->varying_vertex_inputs) {
        ctx->varying_vertex_inputs = varying;
        if (p.ff_vertex != nullptr || p.ff_fragment != nullptr) ctx->new_state |= DIRTY_VARYING_VP_INPUTS;
    }
    // Set even when the mask is unchanged, since the same slots may now point at other arrays.
    ctx->driver_dirty_bits |= ctx->array.driver_array_flag;
}

void vbo_exec_note_state_change(gl_context_record *ctx, uint32_t dirty) {
    vbo_module_context *vbo = ctx->vbo_context;
    if (vbo == nullptr) return;
    const uint32_t b = dirty & (DIRTY_ARRAY | DIRTY_PROGRAM);
    if (b != 0 && !vbo->exec.validating) vbo->exec.recompute_inputs = 1;
    if (dirty & DIRTY_EVAL) vbo->exec.eval_maps_changed = 1;
    if (b != 0) _vorn_array_element_invalidate(ctx, b);
}
