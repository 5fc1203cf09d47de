// Program hooks and shader variants: tracker program records, translation of core-instruction
// programs into ZIRC for a key, the variant lists and their release through the context that
// made each variant.
#include "vorn/tracker/st_program.h"

#include "vorn/tracker/st_glsl_link.h"

#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pipe/draw/draw_context.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/util/cso_binder.h"
#include "pipe/zirc/zirc_token.h"
#include "pipe/zirc/zirc_ureg.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/hash.h"
#include "vorn/main/shader_api.h"
#include "vorn/main/shared.h"
#include "vorn/program/prog_rewrite.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/tracker/st_cb_drawpixels.h"
#include "vorn/tracker/st_context.h"
#include "vorn/tracker/st_glsl_to_zirc.h"
#include "vorn/tracker/st_vorn_translate.h"

namespace {

// Declared ahead because st_find_fragment_variant calls it, while its definition sits at the end
// of the source, after st_create_fragment_variant, which it uses in turn.
st_fragment_variant *make_fragment_variant(st_tracker_context *st, st_fragment_program *fp,
                                           const st_fragment_key *key);

// Makes a zeroed tracker record and hands its base to the core initialiser, whose result is
// returned as the program. The rest of this code casts a gl_stage_program pointer straight back to
// the tracker record, so base has to stay at the very start of T.
template <typename T, typename Init>
gl_stage_program *alloc_program(GLenum target, GLuint id, Init init) {
    void *memory = calloc(1, sizeof(T));
    if (memory == nullptr) return nullptr;
    T *p = new (memory) T{};
    return init(&p->base, target, id);
}

// The target picks the record type, and the same target later picks the cast in
// st_program_glsl_to_zirc, stage_list and destroy_program_variants. A new stage must therefore be
// added to those switches together, or a record would be read as the wrong type.
gl_stage_program *st_NewProgram(gl_context_record *ctx, GLenum target, GLuint id) {
    switch (target) {
    case GL_VERTEX_PROGRAM_ARB: return alloc_program<st_vertex_program>(target, id, _vorn_init_vertex_stage_program);
    case GL_FRAGMENT_PROGRAM_ARB:
    case GL_FRAGMENT_PROGRAM_NV:
        return alloc_program<st_fragment_program>(target, id, _vorn_init_fragment_stage_program);
    case GL_GEOMETRY_PROGRAM_NV:
        return alloc_program<st_geometry_program>(target, id, _vorn_init_geometry_stage_program);
    case GL_TESS_CONTROL_PROGRAM_NV:
        return alloc_program<st_tess_ctrl_program>(target, id, _vorn_init_tess_ctrl_stage_program);
    case GL_TESS_EVALUATION_PROGRAM_NV:
        return alloc_program<st_tess_eval_program>(target, id, _vorn_init_tess_eval_stage_program);
    // Other targets get a plain core program without tracker fields, which is why the lookups by
    // target answer null for them instead of casting.
    default: return _vorn_new_program(ctx, target, id);
    }
}

}  // namespace

// Returns the address of the visitor field rather than the visitor, so that st_DeleteProgram can
// clear it after the delete. A null result means the target has no such field; a non-null result
// may still point to a null visitor, as for a program that was not translated from the shading
// language.
glsl_to_zirc_visitor **st_program_glsl_to_zirc(gl_stage_program *program) {
    switch (program->target) {
    case GL_VERTEX_PROGRAM_ARB: return &reinterpret_cast<st_vertex_program *>(program)->glsl_to_zirc;
    case GL_FRAGMENT_PROGRAM_ARB:
    case GL_FRAGMENT_PROGRAM_NV: return &reinterpret_cast<st_fragment_program *>(program)->glsl_to_zirc;
    case GL_GEOMETRY_PROGRAM_NV: return &reinterpret_cast<st_geometry_program *>(program)->glsl_to_zirc;
    case GL_TESS_CONTROL_PROGRAM_NV: return &reinterpret_cast<st_tess_ctrl_program *>(program)->glsl_to_zirc;
    case GL_TESS_EVALUATION_PROGRAM_NV: return &reinterpret_cast<st_tess_eval_program *>(program)->glsl_to_zirc;
    default: return nullptr;
    }
}

namespace {

void st_DeleteProgram(gl_context_record *ctx, gl_stage_program *program) {
    // Variants go first: finding them needs the target and the list head inside the record, which
    // the last call gives up. The visitor is owned by the record and has to go before it too.
    st_release_program_variants(program);
    if (glsl_to_zirc_visitor **visitor = st_program_glsl_to_zirc(program)) {
        delete *visitor;
        *visitor = nullptr;
    }
    _vorn_free_stage_program(ctx, program);
}

// Gives 0 for a target without a tracked stage, so OR-ing the result into the dirty mask changes
// nothing.
uint64_t dirty_bit_for_target(GLenum target) {
    switch (target) {
    case GL_VERTEX_PROGRAM_ARB: return ST_NEW_VERTEX_PROGRAM;
    case GL_FRAGMENT_PROGRAM_ARB:
    case GL_FRAGMENT_PROGRAM_NV: return ST_NEW_FRAGMENT_PROGRAM;
    case GL_GEOMETRY_PROGRAM_NV: return ST_NEW_GEOMETRY_PROGRAM;
    case GL_TESS_CONTROL_PROGRAM_NV: return ST_NEW_TESSCTRL_PROGRAM;
    case GL_TESS_EVALUATION_PROGRAM_NV: return ST_NEW_TESSEVAL_PROGRAM;
    default: return 0;
    }
}

// The bound program itself is not looked at; marking the stage dirty is enough to have it
// reconsidered. A context without a tracker context is skipped.
void st_BindProgram(gl_context_record *ctx, GLenum target, gl_stage_program *) {
    if (ctx->st_context != nullptr) ctx->st_context->dirty |= dirty_bit_for_target(target);
}

// New program text makes the translated variants stale, so they are dropped for all contexts at
// once, even when the calling context has no tracker context. The next lookup then finds an empty
// list and translates again.
GLboolean st_NotifyProgramString(gl_context_record *ctx, GLenum target, gl_stage_program *program) {
    st_release_program_variants(program);
    st_tracker_context *st = ctx->st_context;
    if (st != nullptr) {
        // Entry 0 of last_programs is compared for vertex programs and entry 1 for fragment
        // programs. Comparing the dirty bit instead of the target lets both fragment targets match
        // with one test. A program that is not the last one used needs no flag here, since binding
        // it sets one.
        const bool current = (target == GL_VERTEX_PROGRAM_ARB && st->last_programs[0] == program) ||
                             (dirty_bit_for_target(target) == ST_NEW_FRAGMENT_PROGRAM && st->last_programs[1] == program);
        if (current) st->dirty |= dirty_bit_for_target(target);
    }
    return GL_TRUE;
}

GLboolean st_ProgramWithinNativeLimits(gl_context_record *, GLenum, gl_stage_program *) { return GL_TRUE; }

void st_UseProgram(gl_context_record *ctx, gl_glsl_program *) {
    // The same mask is set whichever program is passed, as the argument is ignored.
    if (ctx->st_context != nullptr) ctx->st_context->dirty |= 0x626;
}

// The context's list of programs holding its variants.
bool note_variant_program(st_tracker_context *st, gl_stage_program *p) {
    // Keeps each program in the list at most once, however many variants the context has of it.
    // Because of that, forget_variant_program can stop at its first match.
    for (uint32_t i = 0; i < st->num_variant_programs; ++i)
        if (st->variant_programs[i] == p) return true;
    if (st->num_variant_programs == st->cap_variant_programs) {
        // Capacity starts at 8 and doubles, so the ninth program grows the list to 16.
        const uint32_t cap = st->cap_variant_programs == 0 ? 8 : st->cap_variant_programs * 2;
        void *grown = realloc(st->variant_programs, cap * sizeof(gl_stage_program *));
        // A failed realloc leaves the old array valid, and neither the pointer nor the capacity
        // has been touched yet, so the list stays usable. Callers note the program before linking
        // the new variant, which lets them simply free the variant on this failure.
        if (grown == nullptr) return false;
        st->variant_programs = static_cast<gl_stage_program **>(grown);
        st->cap_variant_programs = cap;
    }
    st->variant_programs[st->num_variant_programs++] = p;
    return true;
}

void forget_variant_program(st_tracker_context *st, const gl_stage_program *p) {
    for (uint32_t i = 0; i < st->num_variant_programs; ++i)
        if (st->variant_programs[i] == p) {
            // The last entry fills the hole, so the order of the list is not kept. With entries A,
            // B, C, forgetting A leaves C, B. Removing the last entry copies it onto itself and
            // just shortens the list.
            st->variant_programs[i] = st->variant_programs[--st->num_variant_programs];
            return;
        }
}

// Unbinds the shader from its context's binder when bound there, then frees it through that
// context's pipe: a variant is only ever freed by the pipe context that made it.
void free_vertex_variant(st_vertex_variant *v) {
    // The owning context is read from the key, not taken from the caller, because a program shared
    // between contexts can carry variants of several of them.
    st_tracker_context *st = v->key.st;
    if (v->driver_shader != nullptr) cso_free_vertex_shader(st->cso, v->driver_shader);
    if (v->draw_shader != nullptr) draw_delete_vertex_shader(st->draw, v->draw_shader);
    // The variant owns its tokens for as long as it lives, so they are freed here. The casts undo
    // the ones made when desc.tokens was filled.
    ureg_free_tokens(reinterpret_cast<zirc_token *>(const_cast<uint32_t *>(v->desc.tokens)));
    free(v);
}

void free_fragment_variant(st_fragment_variant *v) {
    st_tracker_context *st = v->key.st;
    if (v->driver_shader != nullptr) cso_free_fragment_shader(st->cso, v->driver_shader);
    // Set only for variants built from a made bitmap or pixel-transfer program, where it is the
    // variant's own clone, so freeing it does not touch the parameters of any program.
    if (v->parameters != nullptr) _vorn_parameter_list_free(v->parameters);
    ureg_free_tokens(reinterpret_cast<zirc_token *>(const_cast<uint32_t *>(v->desc.tokens)));
    free(v);
}

// Kept apart from free_stage_variant so that st_find_stage_variant can also release a shader for
// which no heap variant could be allocated. The target must be passed in because the variant does
// not record which stage it belongs to.
void free_stage_variant_shader(st_stage_variant *v, GLenum target) {
    st_tracker_context *st = v->st;
    if (v->driver_shader != nullptr) {
        if (target == GL_GEOMETRY_PROGRAM_NV) cso_free_geometry_shader(st->cso, v->driver_shader);
        if (target == GL_TESS_CONTROL_PROGRAM_NV) cso_free_tess_control_shader(st->cso, v->driver_shader);
        if (target == GL_TESS_EVALUATION_PROGRAM_NV) cso_free_tess_eval_shader(st->cso, v->driver_shader);
    }
}

void free_stage_variant(st_stage_variant *v, GLenum target) {
    free_stage_variant_shader(v, target);
    free(v);
}

// Returns the address of the list head, so callers can both walk the list and push to its front.
// Vertex and fragment programs give null, as their variants have other types and are handled
// separately.
st_stage_variant **stage_list(gl_stage_program *p) {
    switch (p->target) {
    case GL_GEOMETRY_PROGRAM_NV: return &reinterpret_cast<st_geometry_program *>(p)->variants;
    case GL_TESS_CONTROL_PROGRAM_NV: return &reinterpret_cast<st_tess_ctrl_program *>(p)->variants;
    case GL_TESS_EVALUATION_PROGRAM_NV: return &reinterpret_cast<st_tess_eval_program *>(p)->variants;
    default: return nullptr;
    }
}

// Removes the variants whose key matches the context (all of them for a null context).
// Every context that loses its variants here no longer lists the program.
template <typename V, typename Owner, typename Free>
void remove_variants(gl_stage_program *p, V **list, st_tracker_context *st, Owner owner, Free free_one) {
    // Link points at the pointer that leads to the current variant, so the head needs no special
    // case. For a list X, Y, Z where X and Z belong to st, the head is set to Y, link moves to Y's
    // next field, and that field is then set to Z's next.
    V **link = list;
    while (*link != nullptr) {
        V *v = *link;
        if (st == nullptr || owner(v) == st) {
            *link = v->next;
            // Must run before free_one, since owner reads the variant. Dropping the program at the
            // first of a context's variants is right because this same walk also removes the
            // context's others; a walk that spared some would leave them unreachable from
            // st_destroy_all_variants. Repeated calls find nothing and do no harm.
            forget_variant_program(owner(v), p);
            free_one(v);
        } else {
            // Advances only past a variant that stays; after a removal link already leads to the
            // next candidate.
            link = &v->next;
        }
    }
}

void destroy_program_variants(gl_stage_program *p, st_tracker_context *st) {
    // Both cases must be caught before the target is used to cast the program to a tracker record.
    if (p == nullptr || p == &_vorn_placeholder_program) return;
    switch (p->target) {
    case GL_VERTEX_PROGRAM_ARB:
        remove_variants(p, &reinterpret_cast<st_vertex_program *>(p)->variants, st,
                        [](st_vertex_variant *v) { return v->key.st; }, free_vertex_variant);
        break;
    case GL_FRAGMENT_PROGRAM_ARB:
    case GL_FRAGMENT_PROGRAM_NV:
        remove_variants(p, &reinterpret_cast<st_fragment_program *>(p)->variants, st,
                        [](st_fragment_variant *v) { return v->key.st; }, free_fragment_variant);
        break;
    case GL_GEOMETRY_PROGRAM_NV:
    case GL_TESS_CONTROL_PROGRAM_NV:
    case GL_TESS_EVALUATION_PROGRAM_NV: {
        // Copied so that the lambda can tell free_stage_variant which stage's free function to
        // call.
        const GLenum target = p->target;
        remove_variants(p, stage_list(p), st, [](st_stage_variant *v) { return v->st; },
                        [target](st_stage_variant *v) { free_stage_variant(v, target); });
        break;
    }
    case GL_COMPUTE_PROGRAM_NV: break;
    default:
        _vorn_report_implementation_error(nullptr, "Unexpected program target 0x%x in destroy_program_variants_cb()",
                                          p->target);
        break;
    }
}

// A fragment stage translated from the shading language: the same inputs and outputs, given
// as byte semantics with the varying slot or result of each.
int translate_glsl_fragment(st_tracker_context *st, const st_fragment_program *fp, ureg_builder *ureg,
                            uint32_t num_inputs, const uint32_t *in_map, const uint32_t *in_name,
                            const uint32_t *in_index, const uint32_t *interp, uint32_t num_outputs,
                            const uint32_t *out_map, const uint32_t *out_name, const uint32_t *out_index,
                            bool clamp) {
    // The maps passed in go from slot or result to register; the translator also wants the
    // reverse, built here.
    uint32_t in_slots[ST_VARYING_SLOTS] = {}, out_slots[12] = {};
    uint8_t in_names[ST_VARYING_SLOTS] = {}, in_indices[ST_VARYING_SLOTS] = {}, out_names[12] = {},
            out_indices[12] = {};
    uint32_t modes[ST_VARYING_SLOTS] = {}, locations[ST_VARYING_SLOTS] = {};
    // Unused slots hold ~0u in in_map and fail the range test. A shader reading slots 0, 1 and 4
    // has in_map[4] = 2, which gives in_slots[2] = 4.
    for (uint32_t s = 0; s < ST_VARYING_SLOTS; ++s)
        if (in_map[s] < num_inputs) in_slots[in_map[s]] = s;
    for (uint32_t r = 0; r < 12; ++r)
        if (out_map[r] < num_outputs) out_slots[out_map[r]] = r;
    for (uint32_t i = 0; i < num_inputs; ++i) {
        in_names[i] = static_cast<uint8_t>(in_name[i]);
        in_indices[i] = static_cast<uint8_t>(in_index[i]);
        // A qualifier in the shader decides; an unqualified colour follows the shade model.
        switch (fp->base.input_interpolation[in_slots[i]]) {
        case ir_interp_flat: modes[i] = ZIRC_INTERPOLATE_CONSTANT; break;
        case ir_interp_noperspective: modes[i] = ZIRC_INTERPOLATE_LINEAR; break;
        case ir_interp_smooth: modes[i] = ZIRC_INTERPOLATE_PERSPECTIVE; break;
        // Falls back to the mode st_fs_input_semantic chose for the slot, which is the colour mode
        // for slots 1 and 2.
        default: modes[i] = interp[i]; break;
        }
        // Qualifier tables and location masks are indexed by varying slot, not by register, hence
        // the lookup through in_slots.
        locations[i] = st_fs_input_location(&fp->base, in_slots[i]);
    }
    for (uint32_t i = 0; i < num_outputs; ++i) {
        out_names[i] = static_cast<uint8_t>(out_name[i]);
        out_indices[i] = static_cast<uint8_t>(out_index[i]);
    }
    // Returns the translator's status unchanged; the caller takes the tokens only when it is 0.
    return st_translate_program(st->ctx, ZIRC_PROCESSOR_FRAGMENT, ureg, fp->glsl_to_zirc, &fp->base, num_inputs,
                                in_map, in_slots, in_names, in_indices, modes, locations, num_outputs, out_map,
                                out_slots, out_names, out_indices, false, clamp, st->pipe->driver);
}

// A vertex stage translated from the shading language: the outputs as byte semantics with the
// varying slot of each.
int translate_glsl_vertex(st_tracker_context *st, const st_vertex_program *vp, ureg_builder *ureg,
                          uint32_t num_inputs, uint32_t *in_map, uint32_t num_outputs, const st_vertex_key *key) {
    uint32_t out_slots[ST_VARYING_SLOTS + 1] = {};
    uint8_t out_names[ST_VARYING_SLOTS + 1] = {}, out_indices[ST_VARYING_SLOTS + 1] = {};
    // The range test also decides about the edge flag. If the program writes slots 0 and 4, they
    // take outputs 0 and 1 and slot 15 maps to 2. With passthrough num_outputs is 3 and
    // out_slots[2] becomes 15; without it num_outputs is 2 and slot 15 is left out.
    for (uint32_t s = 0; s < ST_VARYING_SLOTS; ++s)
        if (vp->result_to_output[s] < num_outputs) out_slots[vp->result_to_output[s]] = s;
    for (uint32_t i = 0; i < num_outputs; ++i) {
        out_names[i] = static_cast<uint8_t>(vp->output_semantic_name[i]);
        out_indices[i] = static_cast<uint8_t>(vp->output_semantic_index[i]);
    }
    return st_translate_program(st->ctx, ZIRC_PROCESSOR_VERTEX, ureg, vp->glsl_to_zirc, &vp->base, num_inputs, in_map,
                                nullptr, nullptr, nullptr, nullptr, nullptr, num_outputs, vp->result_to_output,
                                out_slots, out_names, out_indices, key->passthrough_edgeflags != 0,
                                key->clamp_color != 0, st->pipe->driver);
}

// Maps inputs and outputs of a vertex program before translation.
void prepare_vertex_program(st_tracker_context *st, st_vertex_program *vp) {
    gl_stage_program *p = &vp->base;
    // Comes before the masks below are scanned, so that inputs and outputs the inserted code adds
    // to them get registers as well.
    if (vp->base.is_position_invariant) _vorn_insert_mvp_code(st->ctx, p);
    // The maps and counts live in the program and are rebuilt from scratch for each new variant,
    // so they must not depend on the key. What the key adds, the edge flag, is placed one past the
    // counts and switched on by the caller.
    vp->num_inputs = 0;
    for (uint32_t a = 0; a < ST_VERTEX_ATTRIBS; ++a) {
        vp->input_to_index[a] = -1;
        // Attributes are packed in ascending order: a program reading attributes 0 and 3 gets
        // index 0 for 0 and index 1 for 3, and -1 for the rest.
        if (p->inputs_read & (uint64_t{1} << a)) {
            vp->input_to_index[a] = static_cast<int32_t>(vp->num_inputs);
            vp->index_to_input[vp->num_inputs++] = a;
        }
    }
    // Stored one past the program's own inputs without raising num_inputs, ready for variants that
    // pass the edge flag through.
    vp->index_to_input[vp->num_inputs] = VERT_ATTRIB_EDGEFLAG;
    const bool texcoord = st->cap_texcoord_semantic;
    vp->num_outputs = 0;
    for (uint32_t s = 0; s < ST_VARYING_SLOTS + 1; ++s) vp->result_to_output[s] = ~0u;
    for (uint32_t s = 0; s < ST_VARYING_SLOTS; ++s) {
        // Slot 15 is the edge flag. It is left out of the packing even when the program writes it,
        // because it gets its fixed place after the loop.
        if (!(p->outputs_written & (uint64_t{1} << s)) || s == 15) continue;
        const uint32_t o = vp->num_outputs++;
        vp->result_to_output[s] = o;
        st_vs_output_semantic(s, texcoord, &vp->output_semantic_name[o], &vp->output_semantic_index[o]);
    }
    // The edge flag goes last.
    vp->result_to_output[15] = vp->num_outputs;
    vp->output_semantic_name[vp->num_outputs] = ZIRC_SEMANTIC_EDGEFLAG;
    vp->output_semantic_index[vp->num_outputs] = 0;
}

}  // namespace

// Maps a vertex output slot to the semantic the next stage looks for. The arithmetic for slots 4
// to 11 and from 26 up must agree with st_fs_input_semantic and stage_io_semantic under the same
// texcoord setting, or the stages would not link up.
void st_vs_output_semantic(uint32_t slot, bool texcoord, uint32_t *name, uint32_t *index) {
    auto generic = [&](uint32_t s) {
        *name = ZIRC_SEMANTIC_GENERIC;
        // Without the texcoord semantic, slots 4 to 11 use generic 0 to 7, slot 23 uses 8, and
        // slot 26 starts at 26 - 17 = 9. With it, slots 4 to 11 have left the generic range, so
        // slot 26 starts at 0.
        if (s == 23) *index = 8;
        else if (s >= 4 && s <= 11) *index = s - 4;
        else if (s >= 26) *index = texcoord ? s - 26 : s - 17;
        else *index = 0;
    };
    *index = 0;
    switch (slot) {
    case 0: *name = ZIRC_SEMANTIC_POSITION; return;
    case 1: case 2: *name = ZIRC_SEMANTIC_COLOR; *index = slot - 1; return;
    case 3: *name = ZIRC_SEMANTIC_FOG; return;
    case ST_VARYING_SLOT_PSIZ: *name = ZIRC_SEMANTIC_PSIZE; return;
    case 13: case 14: *name = ZIRC_SEMANTIC_BCOLOR; *index = slot - 13; return;
    case 16: *name = ZIRC_SEMANTIC_CLIPVERTEX; return;
    case 17: case 18: *name = ZIRC_SEMANTIC_CLIPDIST; *index = slot - 17; return;
    case 20: *name = ZIRC_SEMANTIC_LAYER; return;
    case 21: *name = ZIRC_SEMANTIC_VIEWPORT_INDEX; return;
    default: break;
    }
    // Tested before the generic fallback, which would otherwise claim these slots as generic 0 to
    // 7.
    if (slot >= 4 && slot <= 11 && texcoord) {
        *name = ZIRC_SEMANTIC_TEXCOORD;
        *index = slot - 4;
        return;
    }
    generic(slot);
}

void st_install_program_hooks(gl_driver_hooks *h) {
    h->BindProgram = st_BindProgram;
    h->NewProgram = st_NewProgram;
    h->DeleteProgram = st_DeleteProgram;
    h->NotifyProgramString = st_NotifyProgramString;
    h->ProgramWithinNativeLimits = st_ProgramWithinNativeLimits;
    h->UseProgram = st_UseProgram;
    // Shader and program objects need no tracker data at creation or deletion, so the core
    // functions are installed directly; only linking goes through the tracker.
    h->NewShaderObject = _vorn_new_shader;
    h->DeleteShaderObject = _vorn_delete_shader_object;
    h->NewProgramObject = _vorn_new_glsl_program;
    h->DeleteProgramObject = _vorn_delete_glsl_program_object;
    h->LinkProgram = [](gl_context_record *ctx, gl_glsl_program *prog) -> GLboolean {
        return st_glsl_link_hook(ctx, prog) ? GL_TRUE : GL_FALSE;
    };
}

// Returns the variant for the key, translating on a miss. The key holds the context, so a hit is
// always a variant of that context. Null means failure; nothing is recorded about it, so the next
// call tries again.
st_vertex_variant *st_find_vertex_variant(st_tracker_context *st, st_vertex_program *vp, const st_vertex_key *key) {
    for (st_vertex_variant *v = vp->variants; v != nullptr; v = v->next)
        if (memcmp(&v->key, key, sizeof *key) == 0) return v;
    auto *v = static_cast<st_vertex_variant *>(calloc(1, sizeof(st_vertex_variant)));
    if (v == nullptr) return nullptr;
    gl_stage_program *p = &vp->base;
    prepare_vertex_program(st, vp);
    // Until the tokens are stored in the variant it owns nothing, so the failure paths up to that
    // point release it with a plain free.
    if (!_vorn_replace_output_reads(p)) {
        free(v);
        return nullptr;
    }
    ureg_builder *ureg = ureg_builder_new(ZIRC_PROCESSOR_VERTEX, st->pipe->driver);
    if (ureg == nullptr) {
        free(v);
        return nullptr;
    }
    v->key = *key;
    // Input and output each grow by one when the edge flag is passed through, which brings the
    // entry prepare_vertex_program placed past the end into range.
    v->num_inputs = vp->num_inputs + (key->passthrough_edgeflags ? 1 : 0);
    const uint32_t num_outputs = vp->num_outputs + (key->passthrough_edgeflags ? 1 : 0);
    uint32_t in_map[ST_VERTEX_ATTRIBS + 1];
    // Turns the signed -1 for an unread attribute into the ~0u that the translators take as
    // unused.
    for (uint32_t a = 0; a < ST_VERTEX_ATTRIBS; ++a)
        in_map[a] = vp->input_to_index[a] >= 0 ? static_cast<uint32_t>(vp->input_to_index[a]) : ~0u;
    in_map[ST_VERTEX_ATTRIBS] = ~0u;
    // A passed-through edge flag reads the input after the program's own.
    if (key->passthrough_edgeflags && in_map[VERT_ATTRIB_EDGEFLAG] == ~0u)
        in_map[VERT_ATTRIB_EDGEFLAG] = vp->num_inputs;
    const int rc =
        vp->glsl_to_zirc != nullptr
            ? translate_glsl_vertex(st, vp, ureg, v->num_inputs, in_map, num_outputs, key)
            : st_translate_vorn_program(st->ctx, ZIRC_PROCESSOR_VERTEX, ureg, p, v->num_inputs, in_map, nullptr,
                                        nullptr, nullptr, num_outputs, vp->result_to_output, vp->output_semantic_name,
                                        vp->output_semantic_index, key->passthrough_edgeflags != 0,
                                        key->clamp_color != 0, st->pipe->driver);
    // Taken before the builder is freed. From here on the tokens belong to this function, and once
    // in desc they belong to the variant.
    zirc_token *tokens = rc == 0 ? ureg_take_tokens(ureg) : nullptr;
    ureg_builder_free(ureg);
    if (tokens == nullptr) {
        fprintf(stderr, "vertex program translation failed (program %u)\n", p->id);
        free(v);
        return nullptr;
    }
    v->desc.tokens = reinterpret_cast<const uint32_t *>(tokens);
    // The outputs a linked program captures with transform feedback stream out of this stage.
    if (vp->glsl_to_zirc != nullptr)
        st_fill_stream_output_info(vp->glsl_to_zirc, vp->result_to_output, &v->desc.stream_output);
    // The driver is given the whole description, so the stream output part has to be filled in
    // before this call.
    v->driver_shader = st->pipe->new_vertex_shader(st->pipe, &v->desc);
    // From here the variant owns a shader and tokens, so this failure needs free_vertex_variant.
    // It is not yet in the program's list and needs no unlinking.
    if (!note_variant_program(st, p)) {
        free_vertex_variant(v);
        return nullptr;
    }
    v->next = vp->variants;
    vp->variants = v;
    return v;
}

// Looks up by key bytes like the vertex version, with the same demand for fully zeroed keys. The
// variant is linked to fp under the caller's key even when make_fragment_variant translated a
// different program for it, so later lookups on fp hit it.
st_fragment_variant *st_find_fragment_variant(st_tracker_context *st, st_fragment_program *fp,
                                              const st_fragment_key *key) {
    for (st_fragment_variant *v = fp->variants; v != nullptr; v = v->next)
        if (memcmp(&v->key, key, sizeof *key) == 0) return v;
    st_fragment_variant *v = make_fragment_variant(st, fp, key);
    if (v == nullptr) return nullptr;
    if (!note_variant_program(st, &fp->base)) {
        free_fragment_variant(v);
        return nullptr;
    }
    v->next = fp->variants;
    fp->variants = v;
    return v;
}

namespace {

// The semantic of a geometry or tessellation input (input true) or output varying slot.
void stage_io_semantic(uint32_t slot, bool texcoord, bool input, uint8_t *name, uint8_t *index) {
    // Starting from generic 0 lets the cases below set only what differs.
    uint32_t n = ZIRC_SEMANTIC_GENERIC, i = 0;
    switch (slot) {
    case 0: n = ZIRC_SEMANTIC_POSITION; break;
    case 1: case 2: n = ZIRC_SEMANTIC_COLOR; i = slot - 1; break;
    case 3: n = ZIRC_SEMANTIC_FOG; break;
    case 12: n = ZIRC_SEMANTIC_PSIZE; break;
    case 16: n = ZIRC_SEMANTIC_CLIPVERTEX; break;
    case 17: case 18: n = ZIRC_SEMANTIC_CLIPDIST; i = slot - 17; break;
    case 19: n = ZIRC_SEMANTIC_PRIMID; break;
    default:
        // These slots carry a fixed meaning as outputs only, so the direction has to be tested
        // along with the slot number.
        if (!input && (slot == 13 || slot == 14)) {
            n = ZIRC_SEMANTIC_BCOLOR;
            i = slot - 13;
        } else if (!input && slot == 20) {
            n = ZIRC_SEMANTIC_LAYER;
        } else if (!input && slot == 21) {
            n = ZIRC_SEMANTIC_VIEWPORT_INDEX;
        } else if (!input && slot == 24) {
            n = ZIRC_SEMANTIC_TESSOUTER;
        } else if (!input && slot == 25) {
            n = ZIRC_SEMANTIC_TESSINNER;
        } else if (slot >= 4 && slot <= 11 && texcoord) {
            n = ZIRC_SEMANTIC_TEXCOORD;
            i = slot - 4;
        } else if (slot == 23) {
            i = 8;
        } else if (slot >= 4 && slot <= 11) {
            i = slot - 4;
        } else if (slot >= 26) {
            // The same offsets as in st_vs_output_semantic: slot 30 becomes generic 4 with the
            // texcoord semantic and generic 13 without it.
            i = texcoord ? slot - 26 : slot - 17;
        }
        break;
    }
    *name = static_cast<uint8_t>(n);
    *index = static_cast<uint8_t>(i);
}

// The varying slots a stage reads or writes, in order, with their semantics; per-patch
// varyings follow at slot ST_VARYING_SLOTS + k with semantic PATCH k.
struct stage_io {
    // Number of registers handed out so far. Only the first count entries of slots, names and
    // indices are ever filled; map is the one array that is set in full.
    uint32_t count = 0;
    uint32_t map[ST_VARYING_SLOTS + 32];  // slot -> register, ~0u when unused
    // The reverse of map, indexed by register like names and indices.
    uint32_t slots[ST_VARYING_SLOTS + 32];
    uint8_t names[ST_VARYING_SLOTS + 32], indices[ST_VARYING_SLOTS + 32];
};

// Fills a fresh stage_io; count is not reset here, so a record serves for one call. With slots 0
// and 26 used and patch bit 1 set, the registers are 0, 1 and 2, and map[ST_VARYING_SLOTS + 1] is
// 2 with semantic PATCH 1.
void collect_stage_io(uint64_t used, uint32_t patches, bool texcoord, bool input, stage_io *io) {
    for (uint32_t s = 0; s < ST_VARYING_SLOTS + 32; ++s) io->map[s] = ~0u;
    for (uint32_t s = 0; s < ST_VARYING_SLOTS; ++s) {
        if (!(used & (uint64_t{1} << s))) continue;
        const uint32_t r = io->count++;
        io->map[s] = r;
        io->slots[r] = s;
        stage_io_semantic(s, texcoord, input, &io->names[r], &io->indices[r]);
    }
    // Runs after the per-vertex slots so that patch varyings take the registers behind them.
    for (uint32_t k = 0; k < 32; ++k) {
        if (!(patches & (1u << k))) continue;
        const uint32_t r = io->count++;
        io->map[ST_VARYING_SLOTS + k] = r;
        io->slots[r] = ST_VARYING_SLOTS + k;
        io->names[r] = ZIRC_SEMANTIC_PATCH;
        io->indices[r] = static_cast<uint8_t>(k);
    }
}

void set_stage_properties(ureg_builder *ureg, const gl_stage_program *p) {
    switch (p->target) {
    case GL_GEOMETRY_PROGRAM_NV: {
        const auto *g = static_cast<const gl_geometry_stage_program *>(p);
        ureg_set_property(ureg, ZIRC_PROPERTY_GS_INPUT_PRIM, static_cast<int32_t>(g->input_type));
        ureg_set_property(ureg, ZIRC_PROPERTY_GS_OUTPUT_PRIM, static_cast<int32_t>(g->output_type));
        ureg_set_property(ureg, ZIRC_PROPERTY_GS_MAX_OUTPUT_VERTICES, static_cast<int32_t>(g->vertices_out));
        ureg_set_property(ureg, ZIRC_PROPERTY_GS_INVOCATIONS, static_cast<int32_t>(g->invocations));
        break;
    }
    case GL_TESS_CONTROL_PROGRAM_NV:
        ureg_set_property(ureg, ZIRC_PROPERTY_TCS_VERTICES_OUT,
                          static_cast<int32_t>(static_cast<const gl_tess_ctrl_stage_program *>(p)->vertices_out));
        break;
    case GL_TESS_EVALUATION_PROGRAM_NV: {
        const auto *e = static_cast<const gl_tess_eval_stage_program *>(p);
        // Isolines are passed as 1; the other primitive modes go through as their GL values.
        ureg_set_property(ureg, ZIRC_PROPERTY_TES_PRIM_MODE,
                          e->primitive_mode == GL_ISOLINES ? 1 : static_cast<int32_t>(e->primitive_mode));
        // Equal spacing becomes 2, fractional even 1, and anything else 0.
        const int32_t spacing = e->spacing == GL_EQUAL ? 2 : e->spacing == GL_FRACTIONAL_EVEN ? 1 : 0;
        ureg_set_property(ureg, ZIRC_PROPERTY_TES_SPACING, spacing);
        ureg_set_property(ureg, ZIRC_PROPERTY_TES_VERTEX_ORDER_CW, e->vertex_order == GL_CW ? 1 : 0);
        ureg_set_property(ureg, ZIRC_PROPERTY_TES_POINT_MODE, e->point_mode ? 1 : 0);
        break;
    }
    default: break;
    }
}

// Translates a geometry or tessellation program of the shading language into a driver
// shader; null when there is no translation or it fails.
void *translate_stage_program(st_tracker_context *st, gl_stage_program *p, glsl_to_zirc_visitor *visitor) {
    uint32_t processor;
    switch (p->target) {
    case GL_GEOMETRY_PROGRAM_NV: processor = ZIRC_PROCESSOR_GEOMETRY; break;
    case GL_TESS_CONTROL_PROGRAM_NV: processor = ZIRC_PROCESSOR_TESS_CTRL; break;
    case GL_TESS_EVALUATION_PROGRAM_NV: processor = ZIRC_PROCESSOR_TESS_EVAL; break;
    default: return nullptr;
    }
    // Checked before the builder is made, so this exit has nothing to release.
    if (visitor == nullptr) return nullptr;
    ureg_builder *ureg = ureg_builder_new(processor, st->pipe->driver);
    if (ureg == nullptr) return nullptr;
    set_stage_properties(ureg, p);
    // A failed allocation of either record falls through to the common cleanup with shader still
    // null; deleting a null pointer is harmless.
    auto *in = new (std::nothrow) stage_io;
    auto *out = new (std::nothrow) stage_io;
    void *shader = nullptr;
    if (in != nullptr && out != nullptr) {
        const bool texcoord = st->cap_texcoord_semantic;
        collect_stage_io(p->inputs_read, p->patch_inputs_read, texcoord, true, in);
        collect_stage_io(p->outputs_written, p->patch_outputs_written, texcoord, false, out);
        // Interpolation modes and locations are passed as null, since they are worked out only for
        // fragment inputs.
        const int rc = st_translate_program(st->ctx, processor, ureg, visitor, p, in->count, in->map, in->slots,
                                            in->names, in->indices, nullptr, nullptr, out->count, out->map,
                                            out->slots, out->names, out->indices, false, false, st->pipe->driver);
        zirc_token *tokens = rc == 0 ? ureg_take_tokens(ureg) : nullptr;
        if (tokens != nullptr) {
            pipe_shader_desc desc{};
            desc.tokens = reinterpret_cast<const uint32_t *>(tokens);
            // The last vertex-processing stage streams out what transform feedback captures.
            st_fill_stream_output_info(visitor, out->map, &desc.stream_output);
            pipe_context *pipe = st->pipe;
            // The tessellation hooks are tested because a pipe may leave them null. The shader
            // then stays null, which the caller treats like a failed translation.
            if (processor == ZIRC_PROCESSOR_GEOMETRY) shader = pipe->new_geometry_shader(pipe, &desc);
            else if (processor == ZIRC_PROCESSOR_TESS_CTRL && pipe->new_tess_control_shader != nullptr)
                shader = pipe->new_tess_control_shader(pipe, &desc);
            else if (processor == ZIRC_PROCESSOR_TESS_EVAL && pipe->new_tess_eval_shader != nullptr)
                shader = pipe->new_tess_eval_shader(pipe, &desc);
            // Unlike vertex and fragment variants, a stage variant keeps no tokens, so they are
            // freed as soon as the driver has had its chance to use them.
            ureg_free_tokens(tokens);
        } else {
            fprintf(stderr, "program translation failed (program %u)\n", p->id);
        }
    }
    delete in;
    delete out;
    ureg_builder_free(ureg);
    return shader;
}

}  // namespace

// These stages have no key beyond the context, so there is at most one variant per context and
// program. A null result covers a target without a list, a program without a visitor, and a failed
// translation or allocation.
st_stage_variant *st_find_stage_variant(st_tracker_context *st, gl_stage_program *p) {
    st_stage_variant **list = stage_list(p);
    glsl_to_zirc_visitor **visitor = st_program_glsl_to_zirc(p);
    if (list == nullptr || visitor == nullptr) return nullptr;
    for (st_stage_variant *v = *list; v != nullptr; v = v->next)
        if (v->st == st) return v;
    void *shader = translate_stage_program(st, p, *visitor);
    if (shader == nullptr) return nullptr;
    auto *v = static_cast<st_stage_variant *>(calloc(1, sizeof(st_stage_variant)));
    if (v == nullptr) {
        // A shader no variant holds is freed here.
        st_stage_variant tmp{st, shader, nullptr};
        // The stack variant merely carries the context and shader to the release function; the
        // heap variant it stands for was never allocated.
        free_stage_variant_shader(&tmp, p->target);
        return nullptr;
    }
    v->st = st;
    v->driver_shader = shader;
    // Noted before linking, so on failure the variant can be freed without touching the list.
    if (!note_variant_program(st, p)) {
        free_stage_variant(v, p->target);
        return nullptr;
    }
    v->next = *list;
    *list = v;
    return v;
}

// The fragment side of st_vs_output_semantic, with an interpolation mode added. Perspective is the
// default and the cases override it: slot 2 gives COLOR with index 1 and the colour mode, which
// translate_glsl_fragment may replace with the shader's own qualifier.
void st_fs_input_semantic(uint32_t slot, bool texcoord, uint32_t *name, uint32_t *index, uint32_t *interp) {
    *index = 0;
    *interp = ZIRC_INTERPOLATE_PERSPECTIVE;
    switch (slot) {
    case 0: *name = ZIRC_SEMANTIC_POSITION; *interp = ZIRC_INTERPOLATE_LINEAR; return;
    case 1: case 2: *name = ZIRC_SEMANTIC_COLOR; *index = slot - 1; *interp = ZIRC_INTERPOLATE_COLOR; return;
    case 3: *name = ZIRC_SEMANTIC_FOG; return;
    case 17: case 18: *name = ZIRC_SEMANTIC_CLIPDIST; *index = slot - 17; return;
    case 19: *name = ZIRC_SEMANTIC_PRIMID; *interp = ZIRC_INTERPOLATE_CONSTANT; return;
    case 20: *name = ZIRC_SEMANTIC_LAYER; *interp = ZIRC_INTERPOLATE_CONSTANT; return;
    case 21: *name = ZIRC_SEMANTIC_VIEWPORT_INDEX; *interp = ZIRC_INTERPOLATE_CONSTANT; return;
    case 22: *name = ZIRC_SEMANTIC_FACE; *interp = ZIRC_INTERPOLATE_CONSTANT; return;
    case 23:
        // The point coordinate, which the wide-point stage fills in for point sprites.
        *interp = ZIRC_INTERPOLATE_LINEAR;
        *name = ZIRC_SEMANTIC_PCOORD;
        return;
    default: break;
    }
    if (slot >= 4 && slot <= 11 && texcoord) {
        *name = ZIRC_SEMANTIC_TEXCOORD;
        *index = slot - 4;
        return;
    }
    *name = ZIRC_SEMANTIC_GENERIC;
    // Any slot not matched here keeps index 0 from the top of the function.
    if (slot >= 4 && slot <= 11) *index = slot - 4;
    else if (slot >= 26) *index = texcoord ? slot - 26 : slot - 17;
}

// Sample is tested first, so an input marked both sample and centroid is read per sample.
uint32_t st_fs_input_location(const gl_fragment_stage_program *program, uint32_t slot) {
    // Shifting a 64-bit value by 64 or more is undefined, so such slots get an empty mask and fall
    // through to the centre location.
    const uint64_t bit = slot < 64 ? uint64_t{1} << slot : 0;
    if (program->sample_inputs & bit) return ZIRC_INTERP_LOC_SAMPLE;
    if (program->centroid_inputs & bit) return ZIRC_INTERP_LOC_CENTROID;
    return ZIRC_INTERP_LOC_CENTER;
}

// Translates fp for the key and makes the driver shader, but neither links the variant nor notes
// the program; st_find_fragment_variant does both. This lets make_fragment_variant call it on a
// temporary program without leaving anything in that program's list.
st_fragment_variant *st_create_fragment_variant(st_tracker_context *st, st_fragment_program *fp,
                                                const st_fragment_key *key) {
    gl_stage_program *p = &fp->base;
    // Done before the input and output masks are read, as it may rewrite the program.
    if (!_vorn_replace_output_reads(p)) return nullptr;
    uint32_t in_map[ST_VARYING_SLOTS], in_name[ST_VARYING_SLOTS], in_index[ST_VARYING_SLOTS], interp[ST_VARYING_SLOTS];
    uint32_t num_inputs = 0;
    for (uint32_t s = 0; s < ST_VARYING_SLOTS; ++s) {
        // Registers are handed out in slot order, and ~0u marks an unread slot for the
        // translators.
        in_map[s] = ~0u;
        if (!(p->inputs_read & (uint64_t{1} << s))) continue;
        in_map[s] = num_inputs;
        st_fs_input_semantic(s, st->cap_texcoord_semantic, &in_name[num_inputs], &in_index[num_inputs],
                             &interp[num_inputs]);
        ++num_inputs;
    }
    // Results: depth 0, stencil 1, colour 2, sample mask 3, data 4-11.
    constexpr uint32_t kResults = 12;
    uint32_t out_map[kResults], out_name[kResults], out_index[kResults];
    uint32_t num_outputs = 0, color_index = 0;
    for (uint32_t r = 0; r < kResults; ++r) out_map[r] = ~0u;
    // Registers follow the order of the calls, not the result numbers; out_map records which
    // register each result received.
    auto add_output = [&](uint32_t result, uint32_t name, uint32_t index) {
        out_map[result] = num_outputs;
        out_name[num_outputs] = name;
        out_index[num_outputs] = index;
        ++num_outputs;
    };
    const uint64_t written = p->outputs_written;
    if (written & 1u) add_output(0, ZIRC_SEMANTIC_POSITION, 0);
    if (written & 2u) add_output(1, ZIRC_SEMANTIC_STENCIL, 0);
    if (written & 8u) add_output(3, ZIRC_SEMANTIC_SAMPLEMASK, 0);
    // Colours come after depth, stencil and sample mask and count their index separately. With
    // results 0, 4 and 5 written, depth is output 0, result 4 is output 1 with COLOR 0, and result
    // 5 is output 2 with COLOR 1.
    for (uint32_t r : {2u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u})
        if (written & (uint64_t{1} << r)) add_output(r, ZIRC_SEMANTIC_COLOR, color_index++);
    ureg_builder *ureg = ureg_builder_new(ZIRC_PROCESSOR_FRAGMENT, st->pipe->driver);
    if (ureg == nullptr) return nullptr;
    // Result 2 is the single colour meant for every colour buffer, unlike results 4 to 11, which
    // each go to their own.
    if (written & 4u) ureg_set_property(ureg, ZIRC_PROPERTY_FS_COLOR0_WRITES_ALL_CBUFS, 1);
    const bool clamp = (key->flags & 0x40) != 0;
    const int rc = fp->glsl_to_zirc != nullptr
                       ? translate_glsl_fragment(st, fp, ureg, num_inputs, in_map, in_name, in_index, interp,
                                                 num_outputs, out_map, out_name, out_index, clamp)
                       : st_translate_vorn_program(st->ctx, ZIRC_PROCESSOR_FRAGMENT, ureg, p, num_inputs, in_map,
                                                   in_name, in_index, interp, num_outputs, out_map, out_name,
                                                   out_index, false, clamp, st->pipe->driver);
    zirc_token *tokens = rc == 0 ? ureg_take_tokens(ureg) : nullptr;
    ureg_builder_free(ureg);
    if (tokens == nullptr) return nullptr;
    auto *v = static_cast<st_fragment_variant *>(calloc(1, sizeof(st_fragment_variant)));
    if (v == nullptr) {
        // No variant exists yet to own the tokens, so they have to be freed here.
        ureg_free_tokens(tokens);
        return nullptr;
    }
    v->key = *key;
    // The zeroed record would read as sampler 0, a valid unit, so -1 is stored to say there is
    // none.
    v->bitmap_sampler = -1;
    v->desc.tokens = reinterpret_cast<const uint32_t *>(tokens);
    v->driver_shader = st->pipe->new_fragment_shader(st->pipe, &v->desc);
    return v;
}

namespace {

// glBitmap and glDrawPixels variants translate a program of their own: the bitmap test in
// front of the program, the pixel-transfer program with it, or the depth/stencil program.
st_fragment_variant *make_fragment_variant(st_tracker_context *st, st_fragment_program *fp,
                                           const st_fragment_key *key) {
    // Keys with neither of the two low flags are ordinary drawing and translate the program as it
    // is.
    if (!(key->flags & 0x3)) return st_create_fragment_variant(st, fp, key);
    gl_stage_program *p = &fp->base;
    gl_stage_program *made = nullptr;
    int32_t bitmap_unit = -1;
    // The bitmap flag is tested first and wins if others are set too. Made is set only for
    // programs this function must release; the depth/stencil program is used without taking
    // ownership, so made stays null for it.
    if (key->flags & 0x1) {
        made = st_bitmap_program_for(st, p, &bitmap_unit);
        p = made;
    } else if (key->flags & 0x30) {
        p = st_drawpix_zs_program(st, (key->flags & 0x10) != 0, (key->flags & 0x20) != 0);
    } else {
        made = st_drawpix_program_for(st, p);
        p = made;
    }
    // Made equals p whenever it is set, so a null p means there is nothing to release.
    if (p == nullptr) return nullptr;
    // Every program the pixel paths make comes from the tracker's own record constructor.
    st_fragment_variant *v = st_create_fragment_variant(st, reinterpret_cast<st_fragment_program *>(p), key);
    if (v != nullptr) {
        v->bitmap_sampler = bitmap_unit;
        if (made != nullptr && made->parameters != nullptr) {
            // The made program is released below and its parameters may go with it, so the variant
            // takes its own copy. If the clone fails, the variant is freed, and the made program
            // is still released on the way out.
            v->parameters = _vorn_parameter_list_clone(made->parameters);
            if (v->parameters == nullptr) {
                free_fragment_variant(v);
                v = nullptr;
            }
        }
    }
    if (made != nullptr) _vorn_release_program(st->ctx, made);
    return v;
}

}  // namespace

// The null context selects the variants of all contexts; each is still released through the
// context stored in it.
void st_release_program_variants(gl_stage_program *program) { destroy_program_variants(program, nullptr); }

// Has to run while the context's cso binder and draw module still exist, because the release
// functions use them.
void st_destroy_all_variants(st_tracker_context *st) {
    // The context's own list reaches programs already deleted from the shared table but still
    // bound elsewhere; each pass drops the program from the list.
    while (st->num_variant_programs > 0) {
        const uint32_t n = st->num_variant_programs;
        // Only this context's variants are removed; those of other contexts stay in the program's
        // list. Working from the end means forgetting the entry moves no other one.
        destroy_program_variants(st->variant_programs[n - 1], st);
        // If the program had no variant of this context, or was skipped, nothing was forgotten;
        // dropping the entry here guarantees that each pass shortens the list and the loop ends.
        if (st->num_variant_programs == n) --st->num_variant_programs;
    }
    free(st->variant_programs);
    // With the pointer null and the capacity 0, a later note_variant_program would start a fresh
    // list of 8.
    st->variant_programs = nullptr;
    st->cap_variant_programs = 0;
}
