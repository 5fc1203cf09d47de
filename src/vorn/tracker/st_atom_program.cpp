// Program binding atoms and the constant atoms: the variant of each stage's current program
// for the key of the state it depends on, and the program's parameters as constant buffer 0.
#include <string.h>

#include "pipe/p_context.h"
#include "pipe/p_refcount.h"
#include "pipe/util/cso_binder.h"
#include "pipe/util/u_uploader.h"
#include "vorn/main/context.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_statevars.h"
#include "vorn/tracker/st_atom_updates.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_program.h"

namespace {

// These slots index current_variants and last_programs. The PIPE_SHADER_ values used for constant
// buffers are a separate numbering and are passed alongside, so the two must not be interchanged.
enum : uint32_t { SLOT_VERTEX = 0, SLOT_FRAGMENT = 1, SLOT_GEOMETRY = 2, SLOT_TESS_CTRL = 3, SLOT_TESS_EVAL = 4 };

// The constant atoms take their parameters from this slot, and st_update_array takes its input
// order from the vertex one, so it must be set before they run.
void remember_program(st_tracker_context *st, uint32_t slot, gl_stage_program *p) {
    _vorn_reference_program(st->ctx, &st->last_programs[slot], p);
}

}  // namespace

void st_upload_constants(st_tracker_context *st, gl_param_list *list, uint32_t stage) {
    if (list != nullptr && list->count > 0) {
        // State-derived parameters are brought up to date in the list itself, so this has to come
        // before the values are copied or bound.
        _vorn_refresh_state_parameters(st->ctx, list);
        // Each parameter occupies 16 bytes, four 32-bit components, so three parameters make a
        // 48-byte buffer.
        const uint32_t size = list->count * 16;
        pipe_constant_binding cb{};
        cb.buffer_size = size;
        if (st->constant_uploader != nullptr) {
            void *memory = nullptr;
            if (util_uploader_alloc(st->constant_uploader, 0, size, &cb.buffer_offset, &cb.buffer, &memory) != 0) {
                // Out of upload space: the stage keeps no constants rather than stale ones.
                cso_bind_constant_buffer(st->cso, stage, 0, nullptr);
                st->constants[stage] = {nullptr, 0};
                return;
            }
            memcpy(memory, list->values, size);
            util_uploader_unmap(st->constant_uploader);
        } else {
            // Without an uploader the list's own storage is bound directly instead of a copy.
            cb.user_buffer = list->values;
        }
        cso_bind_constant_buffer(st->cso, stage, 0, &cb);
        // Drops the local reference that the uploader handed out, which would otherwise leak on
        // each upload; on the user-memory path the pointer is already null.
        pipe_resource_set_ref(&cb.buffer, nullptr);
        st->constants[stage] = {list->values, size};
    } else if (st->constants[stage].values != nullptr || st->constants[stage].size != 0) {
        st->constants[stage] = {nullptr, 0};
        cso_bind_constant_buffer(st->cso, stage, 0, nullptr);
    }
}

void st_update_vp(st_tracker_context *st) {
    gl_context_record *ctx = st->ctx;
    gl_stage_program *p = ctx->program.vertex.effective;
    if (p == nullptr || p->target != GL_VERTEX_PROGRAM_ARB) {
        // A null variant makes st_update_array count zero inputs. The remembered program in the
        // slot is left as it was.
        st->current_variants[SLOT_VERTEX] = nullptr;
        st->vertex_input_map = nullptr;
        return;
    }
    // The cast relies on every program with this target having been allocated as an
    // st_vertex_program.
    auto *vp = reinterpret_cast<st_vertex_program *>(p);
    st_vertex_key key{};
    key.st = st;
    // Computed by st_update_edgeflag_keys, which runs before the atoms, so the key already
    // reflects the current draw.
    key.passthrough_edgeflags = st->edgeflags_from_array;
    // The clamp enters the key only when the program writes at least one of the outputs in the
    // mask; other programs keep a single variant whatever the clamp state.
    key.clamp_color = st->clamp_vert_color_in_shader && ctx->light.clamp_vertex_effective &&
                      (p->outputs_written & 0xfu) != 0;
    st_vertex_variant *v = st_find_vertex_variant(st, vp, &key);
    st->current_variants[SLOT_VERTEX] = v;
    remember_program(st, SLOT_VERTEX, p);
    st->vertex_input_map = vp->input_to_index;
    // When no variant could be obtained, a null shader is bound rather than leaving the previous
    // program's shader in place.
    cso_bind_vertex_shader(st->cso, v != nullptr ? v->driver_shader : nullptr);
}

void st_update_fp(st_tracker_context *st) {
    gl_context_record *ctx = st->ctx;
    gl_stage_program *p = ctx->program.fragment.effective;
    if (p == nullptr || (p->target != GL_FRAGMENT_PROGRAM_ARB && p->target != GL_FRAGMENT_PROGRAM_NV)) {
        // No fragment program (the generated fixed-function one is a fragment program too).
        st->current_variants[SLOT_FRAGMENT] = nullptr;
        return;
    }
    st_fragment_key key{};
    key.st = st;
    // The flag is set only when clamping must be done in the shader and is in effect, so toggling
    // the GL state selects another variant only on drivers that need it.
    if (st->clamp_frag_color_in_shader && ctx->color.clamp_fragment_effective) key.flags |= 0x40;
    st_fragment_variant *v = st_find_fragment_variant(st, reinterpret_cast<st_fragment_program *>(p), &key);
    st->current_variants[SLOT_FRAGMENT] = v;
    remember_program(st, SLOT_FRAGMENT, p);
    cso_bind_fragment_shader(st->cso, v != nullptr ? v->driver_shader : nullptr);
}

namespace {

// A geometry or tessellation stage: the variant of the core's current program, or no shader.
// Without a program the last-program reference stays as it was.
void update_stage_program(st_tracker_context *st, uint32_t core_stage, uint32_t slot, void (*bind)(cso_binder *, void *)) {
    // The bind call sits after both branches, so a stage that loses its program is explicitly
    // switched off.
    gl_stage_program *p = st->ctx->glsl.stage_effective[core_stage];
    void *shader = nullptr;
    if (p != nullptr) {
        st_stage_variant *v = st_find_stage_variant(st, p);
        st->current_variants[slot] = v;
        remember_program(st, slot, p);
        if (v != nullptr) shader = v->driver_shader;
    } else {
        st->current_variants[slot] = nullptr;
    }
    bind(st->cso, shader);
}

// The constants of a stage whose program is current.
void update_stage_constants(st_tracker_context *st, uint32_t core_stage, uint32_t slot, uint32_t pipe_stage) {
    // The last-program reference outlives the stage's program, so without this test the constants
    // of a program no longer in use would be uploaded.
    if (st->ctx->glsl.stage_effective[core_stage] == nullptr) return;
    gl_stage_program *p = st->last_programs[slot];
    st_upload_constants(st, p != nullptr ? p->parameters : nullptr, pipe_stage);
}

}  // namespace

void st_update_gp(st_tracker_context *st) {
    update_stage_program(st, STAGE_GEOMETRY, SLOT_GEOMETRY, cso_bind_geometry_shader);
}
// No context offers tessellation (the driver has no tessellation stages), so these two find no
// program and bind none.
void st_update_tcp(st_tracker_context *st) {
    update_stage_program(st, STAGE_TESS_CTRL, SLOT_TESS_CTRL, cso_bind_tess_control_shader);
}
void st_update_tep(st_tracker_context *st) {
    update_stage_program(st, STAGE_TESS_EVAL, SLOT_TESS_EVAL, cso_bind_tess_eval_shader);
}

// Works from the program st_update_vp remembered, so it has to run after that atom; otherwise the
// new shader would be paired with the previous program's parameters.
void st_update_vs_constants(st_tracker_context *st) {
    gl_stage_program *p = st->last_programs[SLOT_VERTEX];
    st_upload_constants(st, p != nullptr ? p->parameters : nullptr, PIPE_SHADER_VERTEX);
}

// Depends on st_update_fp in the same way. A null program or parameter list reaches
// st_upload_constants as an empty list, which unbinds the buffer.
void st_update_fs_constants(st_tracker_context *st) {
    gl_stage_program *p = st->last_programs[SLOT_FRAGMENT];
    st_upload_constants(st, p != nullptr ? p->parameters : nullptr, PIPE_SHADER_FRAGMENT);
}

// Has to follow st_update_gp: the stage test looks at the core's current program, but the
// parameters come from the remembered one.
void st_update_gs_constants(st_tracker_context *st) {
    update_stage_constants(st, STAGE_GEOMETRY, SLOT_GEOMETRY, PIPE_SHADER_GEOMETRY);
}
void st_update_tcs_constants(st_tracker_context *st) {
    update_stage_constants(st, STAGE_TESS_CTRL, SLOT_TESS_CTRL, PIPE_SHADER_TESS_CTRL);
}
void st_update_tes_constants(st_tracker_context *st) {
    update_stage_constants(st, STAGE_TESS_EVAL, SLOT_TESS_EVAL, PIPE_SHADER_TESS_EVAL);
}
