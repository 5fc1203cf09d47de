// The structure of a shader in the intermediate form: "main", calls and subroutines, returns,
// discard, branches and loops, texture operations with their operand layouts, the geometry
// instructions and barriers; and the stage translation that runs the clean-up passes.
#include <cstring>
#include <new>

#include "gl/vorn_gl.h"
#include "glsl/ir_operations.h"
#include "pipe/zirc/zirc_token.h"
#include "pipe/zirc/zirc_ureg.h"
#include "util/pool.h"
#include "vorn/main/context.h"
#include "vorn/main/stage_program.h"
#include "vorn/tracker/st_glsl_to_zirc.h"

namespace {

// The link to the next node is read before the visit, so the walk goes on correctly even if the
// visit unlinks or replaces the node it is given.
void visit_list(glsl_to_zirc_visitor *v, exec_node_list *list) {
    for (exec_node *n = list->head(); !n->is_tail_sentinel();) {
        exec_node *next = n->next;
        ir_instruction::from_link(n)->accept(v);
        n = next;
    }
}

// The value of an rvalue, or the undefined source after a failed link.
st_zirc_src value_of(glsl_to_zirc_visitor *v, ir_rvalue *r) {
    v->last_result.file = PROGRAM_UNDEFINED;
    r->accept(v);
    if (v->last_result.file == PROGRAM_UNDEFINED) {
        // One message per fault: an operand whose own translation failed already said why.
        if (!v->failed) st_zirc_fail_link(v, "error: failed to get tree for expression operand\n");
        return st_zirc_undef_src();
    }
    return v->last_result;
}

// Emits one MOV per register slot, stepping both indices together: with n = 3, a source at 8 and a
// destination at 20, it copies 8 to 20, 9 to 21 and 10 to 22. Both operands are taken by value, so
// the caller's indices stay where they were, and n = 0 emits nothing.
void copy_slots(glsl_to_zirc_visitor *v, ir_instruction *ir, st_zirc_dst l, st_zirc_src r, int n) {
    for (int i = 0; i < n; ++i) {
        st_zirc_emit1(v, ir, ZIRC_OPCODE_MOV, l, r);
        ++l.index;
        ++r.index;
    }
}

st_zirc_dst masked(st_zirc_src s, int mask) {
    st_zirc_dst d = st_zirc_dst_from_src(s);
    d.write_mask = mask;
    return d;
}

}  // namespace

// Functions other than main are passed over here; their bodies are translated when a call has made
// a subroutine record for them, so an uncalled function yields no code. For main, the first
// signature without parameters is used.
void glsl_to_zirc_visitor::visit_function(ir_function *f) {
    if (std::strcmp(f->name, "main") != 0) return;
    for (exec_node *n = f->signatures.head(); !n->is_tail_sentinel(); n = n->next) {
        auto *sig = static_cast<ir_function_signature *>(ir_instruction::from_link(n));
        if (!sig->parameters.is_empty()) continue;
        visit_list(this, &sig->body);
        return;
    }
}

// Empty on purpose of the flow: signature bodies are walked from visit_function for main and from
// st_glsl_translate_ir for subroutines.
void glsl_to_zirc_visitor::visit_function_signature(ir_function_signature *) {}

// Returns the one record for a signature, matched by pointer, and creates it at the first call.
// Creation gives the parameters and the return value fixed temporaries, shared by the callers and
// the body, so a call passes values by plain copies into and out of them.
st_zirc_subroutine *st_zirc_find_subroutine(glsl_to_zirc_visitor *v, ir_function_signature *sig) {
    for (exec_node *n = v->subroutine_list.head(); !n->is_tail_sentinel(); n = n->next) {
        auto *e = static_cast<st_zirc_subroutine *>(n);
        if (e->signature == sig) return e;
    }
    auto *e = ::new (pool_zalloc(v->pool, sizeof(st_zirc_subroutine))) st_zirc_subroutine();
    e->signature = sig;
    e->id = v->next_subroutine_id++;
    for (exec_node *n = sig->parameters.head(); !n->is_tail_sentinel(); n = n->next) {
        auto *param = static_cast<ir_variable *>(ir_instruction::from_link(n));
        const st_zirc_src t = st_zirc_new_temp(v, param->type);
        auto *s = ::new (pool_zalloc(v->pool, sizeof(st_zirc_storage))) st_zirc_storage();
        s->file = t.file;
        s->index = t.index;
        s->var = param;
        // Registering the storage under the parameter variable is what lets visit_call look it up
        // without a null check, and lets the body resolve its parameters to the same registers.
        st_zirc_keep_storage(v, s);
    }
    e->return_reg = sig->return_type->is_void() ? st_zirc_undef_src() : st_zirc_new_temp(v, sig->return_type);
    // The record goes on the list with first_insn still null, which marks its body as waiting for
    // translation. Appending at the end matters: st_glsl_translate_ir may be walking this list
    // when a nested call adds to it.
    v->subroutine_list.append_node(e);
    return e;
}

// A call becomes copy-in, CAL, copy-out. The in and inout arguments must reach the parameter
// registers before the CAL, and the out and inout ones can be read back only after it. An inout
// argument is therefore visited twice, once as a source and once as a target.
void glsl_to_zirc_visitor::visit_call(ir_call *c) {
    st_zirc_subroutine *e = st_zirc_find_subroutine(this, c->callee);
    // Walks formals and actuals in step and stops at the end of the shorter list.
    auto for_each = [&](auto fn) {
        exec_node *formal = c->callee->parameters.head();
        for (exec_node *actual = c->parameters.head(); !actual->is_tail_sentinel() && !formal->is_tail_sentinel();
             actual = actual->next, formal = formal->next)
            fn(static_cast<ir_variable *>(ir_instruction::from_link(formal)),
               static_cast<ir_rvalue *>(ir_instruction::from_link(actual)));
    };
    for_each([&](ir_variable *param, ir_rvalue *arg) {
        if (param->mode() != ir_var_function_in && param->mode() != ir_var_function_inout) return;
        const st_zirc_src r = value_of(this, arg);
        const st_zirc_storage *s = st_zirc_find_storage(this, param);
        st_zirc_dst l;
        l.file = s->file;
        l.index = s->index;
        l.write_mask = WRITEMASK_XYZW;
        copy_slots(this, c, l, r, st_zirc_type_slots(param->type));
    });
    st_zirc_insn *call = st_zirc_emit1(this, c, ZIRC_OPCODE_CAL, st_zirc_undef_dst());
    // The CAL carries the record, not a position, because the body may not have been emitted yet.
    call->subroutine = e;
    for_each([&](ir_variable *param, ir_rvalue *arg) {
        if (param->mode() != ir_var_function_out && param->mode() != ir_var_function_inout) return;
        const st_zirc_storage *s = st_zirc_find_storage(this, param);
        st_zirc_src r;
        r.file = s->file;
        r.index = s->index;
        r.swizzle = ST_ZIRC_SWIZZLE_XYZW;
        const st_zirc_src target = value_of(this, arg);
        copy_slots(this, c, st_zirc_dst_from_src(target), r, st_zirc_type_slots(param->type));
    });
    // A call statement names where its value goes: the return register is copied there.
    last_result = e->return_reg;
    if (c->return_storage != nullptr && e->return_reg.file != PROGRAM_UNDEFINED) {
        const st_zirc_src target = value_of(this, c->return_storage);
        copy_slots(this, c, st_zirc_dst_from_src(target), e->return_reg, st_zirc_type_slots(c->callee->return_type));
        // Visiting the storage target overwrote last_result, so the return register is put back as
        // the value of the call.
        last_result = e->return_reg;
    }
}

// The value must be in the subroutine's return register before RET leaves the body, since
// visit_call reads it from there. In main current_subroutine is null, so just the RET is emitted.
void glsl_to_zirc_visitor::visit_return(ir_return *r) {
    if (r->value != nullptr && current_subroutine != nullptr) {
        const st_zirc_src value = value_of(this, r->value);
        copy_slots(this, r, st_zirc_dst_from_src(current_subroutine->return_reg), value,
                   st_zirc_type_slots(current_subroutine->signature->return_type));
    }
    st_zirc_emit1(this, r, ZIRC_OPCODE_RET, st_zirc_undef_dst());
}

void glsl_to_zirc_visitor::visit_discard(ir_discard *d) {
    if (d->condition == nullptr) {
        st_zirc_emit1(this, d, ZIRC_OPCODE_KILL, st_zirc_undef_dst());
        return;
    }
    st_zirc_src c = value_of(this, d->condition);
    if (has_native_integers) {
        // The boolean-true word covers the bits of 1.0: true becomes 1.0, false 0.0.
        const st_zirc_src t = st_zirc_new_temp(this, d->condition->type);
        // The AND goes to a new temporary so that the condition's own register keeps its boolean
        // word for other readers.
        st_zirc_emit1(this, d, ZIRC_OPCODE_AND, st_zirc_dst_from_src(t), c, st_zirc_float_src(this, 1.0f));
        c = t;
    }
    // Flipping the negate bits, rather than setting them, also handles a condition that arrives
    // negated: its two negations cancel. For a plain condition, true reaches KILL_IF as -1.0 and
    // false as -0.0, so just the true case is below zero.
    c.negate = ~c.negate;
    st_zirc_emit1(this, d, ZIRC_OPCODE_KILL_IF, st_zirc_undef_dst(), c);
}

// The condition is evaluated before the opening instruction, so its code lies outside the branch.
// UIF tests the integer boolean word and IF the float form, matching how has_native_integers makes
// conditions be stored. ELSE is left out when the else list is empty.
void glsl_to_zirc_visitor::visit_if(ir_if *i) {
    const st_zirc_src c = value_of(this, i->condition);
    st_zirc_emit1(this, i->condition, has_native_integers ? ZIRC_OPCODE_UIF : ZIRC_OPCODE_IF, st_zirc_undef_dst(), c);
    visit_list(this, &i->then_list);
    if (!i->else_list.is_empty()) {
        st_zirc_emit1(this, i->condition, ZIRC_OPCODE_ELSE, st_zirc_undef_dst());
        visit_list(this, &i->else_list);
    }
    st_zirc_emit1(this, i->condition, ZIRC_OPCODE_ENDIF, st_zirc_undef_dst());
}

// The loop has no condition of its own here; leaving it depends on a jump in the body, which
// visit_loop_jump turns into BRK.
void glsl_to_zirc_visitor::visit_loop(ir_loop *l) {
    st_zirc_emit1(this, nullptr, ZIRC_OPCODE_BGNLOOP, st_zirc_undef_dst());
    visit_list(this, &l->body);
    st_zirc_emit1(this, nullptr, ZIRC_OPCODE_ENDLOOP, st_zirc_undef_dst());
}

void glsl_to_zirc_visitor::visit_loop_jump(ir_loop_jump *j) {
    if (j->is_break()) st_zirc_emit1(this, nullptr, ZIRC_OPCODE_BRK, st_zirc_undef_dst());
    else if (j->is_continue()) st_zirc_emit1(this, nullptr, ZIRC_OPCODE_CONT, st_zirc_undef_dst());
}

// The stream operand is evaluated as an argument of the emit call, so any instructions it needs
// come before the EMIT.
void glsl_to_zirc_visitor::visit_emit_vertex(ir_emit_vertex *e) {
    st_zirc_emit1(this, e, ZIRC_OPCODE_EMIT, st_zirc_undef_dst(), value_of(this, e->stream));
}

void glsl_to_zirc_visitor::visit_end_primitive(ir_end_primitive *e) {
    st_zirc_emit1(this, e, ZIRC_OPCODE_ENDPRIM, st_zirc_undef_dst(), value_of(this, e->stream));
}

void glsl_to_zirc_visitor::visit_barrier(ir_barrier *b) { st_zirc_emit1(this, b, ZIRC_OPCODE_BARRIER, st_zirc_undef_dst()); }

// Works in four steps: evaluate the operands and choose an opcode, pack projector, comparator,
// level or sample index into free channels of the coordinate, emit the instruction, then attach
// sampler, offsets and target to it. The packing depends on the order of the writes, because
// several values use the w channel in turn.
void glsl_to_zirc_visitor::visit_texture(ir_texture *t) {
    const glsl_type_desc *T = t->sampler->type->without_array();
    const bool cube_array = T->sampler_dim == GLSL_SAMPLER_DIM_CUBE && T->is_arrayed;
    ir_rvalue *k = nullptr;
    if (t->sampler->kind == ir_kind_dereference_array) {
        auto *a = static_cast<ir_dereference_array *>(t->sampler);
        // k is set just for an index that is not constant; a constant index is left to the sampler
        // unit lookup further down.
        if (a->index->as_constant() == nullptr) k = a->index;
    }
    st_zirc_src c, q, lod = st_zirc_undef_src(), dx, dy, s, comp, s2;
    st_zirc_src offsets[4] = {st_zirc_src(), st_zirc_src(), st_zirc_src(), st_zirc_src()};
    if (t->coordinate != nullptr) {
        const st_zirc_src coord = value_of(this, t->coordinate);
        // A plain texture() reads only its coordinate's channels from its first operand, so a
        // register read as it is (a temporary or an input, no addressing, no negation) is
        // that operand; every other form completes the coordinate in a temporary of its own.
        const bool in_place = t->op == ir_tex && t->projector == nullptr && t->shadow_comparator == nullptr &&
                              (coord.file == PROGRAM_TEMP || coord.file == PROGRAM_INPUT) && coord.negate == 0 &&
                              coord.rel_addr == nullptr && coord.rel_addr_2d == nullptr && !coord.has_index_2d;
        if (in_place) {
            c = coord;
        } else {
            c = st_zirc_new_temp(this, &glsl_type_vec4);
            // The mask covers just the coordinate's components: a two-component one gives (1 << 2)
            // - 1 = 3, that is x and y, leaving z and w for the values packed in later.
            st_zirc_emit1(this, t, ZIRC_OPCODE_MOV, masked(c, (1 << t->coordinate->type->rows) - 1), coord);
        }
    } else {
        c = st_zirc_new_temp(this, &glsl_type_vec4);
    }
    if (t->projector != nullptr) q = value_of(this, t->projector);
    const st_zirc_src res = st_zirc_new_temp(this, t->type);
    const st_zirc_dst rd = st_zirc_dst_from_src(res);
    st_zirc_src lv;
    uint32_t opcode = ZIRC_OPCODE_TEX;
    const bool shadow = t->shadow_comparator != nullptr;
    // Fills the first entry alone; the others stay undefined, which is how the count at the end
    // finds where the offsets stop.
    auto single_offset = [&]() {
        if (t->offset != nullptr) offsets[0] = value_of(this, t->offset);
    };
    switch (t->op) {
    case ir_tex:
        // The opcodes ending in 2 take a second operand for when the coordinate has no channel
        // left. A cube array uses x, y and z for the direction and w for the layer, so its
        // comparator needs another register.
        opcode = cube_array && shadow ? ZIRC_OPCODE_TEX2 : ZIRC_OPCODE_TEX;
        single_offset();
        break;
    case ir_txb:
        // A shadow cube that is not an array also lacks room for the bias: the direction fills x,
        // y and z, and the comparator takes w.
        opcode = cube_array || (T->sampler_dim == GLSL_SAMPLER_DIM_CUBE && T->is_shadow && !T->is_arrayed)
                     ? ZIRC_OPCODE_TXB2 : ZIRC_OPCODE_TXB;
        lod = value_of(this, t->level_info);
        single_offset();
        break;
    case ir_txl:
        opcode = cube_array ? ZIRC_OPCODE_TXL2 : ZIRC_OPCODE_TXL;
        lod = value_of(this, t->level_info);
        single_offset();
        break;
    case ir_txd:
        opcode = ZIRC_OPCODE_TXD;
        dx = value_of(this, t->level_info);
        dy = value_of(this, t->derivative_y);
        single_offset();
        break;
    case ir_txf:
        opcode = ZIRC_OPCODE_TXF;
        lod = value_of(this, t->level_info);
        single_offset();
        break;
    case ir_txf_ms:
        opcode = ZIRC_OPCODE_TXF;
        // For a multisample fetch level_info holds the sample index, not a level, so it is kept
        // apart in s and lod stays undefined.
        s = value_of(this, t->level_info);
        break;
    case ir_txs:
        opcode = ZIRC_OPCODE_TXQ;
        lod = value_of(this, t->level_info);
        break;
    case ir_query_levels:
        opcode = ZIRC_OPCODE_TXQ;
        // The query writes its full result to this scratch register, since the level count arrives
        // in w and has to be moved to x of the real result.
        lv = st_zirc_new_temp(this, t->type);
        break;
    case ir_tg4:
        opcode = ZIRC_OPCODE_TG4;
        comp = value_of(this, t->level_info);
        if (t->offset != nullptr) {
            const glsl_type_desc *ot = t->offset->type;
            const st_zirc_src base = value_of(this, t->offset);
            if (ot->is_array()) {
                const int slots = st_zirc_type_slots(ot->element);
                // An array of offsets is split into one source per element, at most four. With one
                // slot per element and a base index of 10, the sources get indices 10, 11, 12 and
                // 13. Type and swizzle are taken from the element, because the base describes the
                // whole array.
                for (uint32_t i = 0; i < ot->length && i < 4; ++i) {
                    offsets[i] = base;
                    offsets[i].index += static_cast<int32_t>(i) * slots;
                    offsets[i].type = static_cast<int32_t>(ot->element->base_kind);
                    offsets[i].swizzle = st_zirc_size_swizzle(ot->element->rows);
                }
            } else {
                offsets[0] = base;
            }
        }
        break;
    case ir_lod: opcode = ZIRC_OPCODE_LODQ; break;
    default: break;
    }
    // A plain TEX hands the division to TXP, with the projector in w. The other opcodes have no
    // projective form here and need w for other values, so they divide beforehand.
    if (t->projector != nullptr) {
        if (opcode == ZIRC_OPCODE_TEX) {
            st_zirc_emit1(this, t, ZIRC_OPCODE_MOV, masked(c, WRITEMASK_W), q);
            opcode = ZIRC_OPCODE_TXP;
        } else {
            // The projective divide in the shader.
            st_zirc_emit1(this, t, ZIRC_OPCODE_RCP, masked(c, WRITEMASK_W), q);
            st_zirc_src p = c;
            if (shadow) {
                // The comparator must be divided along with the coordinate, so both are gathered
                // in p and multiplied at once. With x = 4, y = 6, a comparator of 1 and a
                // projector of 2, c.w holds 0.5 and c.xyz becomes (2, 3, 0.5).
                p = st_zirc_new_temp(this, &glsl_type_vec4);
                st_zirc_emit1(this, t, ZIRC_OPCODE_MOV, masked(p, WRITEMASK_Z), value_of(this, t->shadow_comparator));
                st_zirc_emit1(this, t, ZIRC_OPCODE_MOV, masked(p, WRITEMASK_X | WRITEMASK_Y), c);
            }
            st_zirc_src cw = c;
            // A swizzle holds three bits per channel, and 585 is 1 + 8 + 64 + 512, so 3 * 585
            // selects w in all four channels.
            cw.swizzle = 3 * 585;
            st_zirc_emit1(this, t, ZIRC_OPCODE_MUL, masked(c, WRITEMASK_XYZ), p, cw);
            c.swizzle = ST_ZIRC_SWIZZLE_XYZW;
        }
    }
    // Skipped when the division above was done in the shader, because the divided comparator is
    // already in c.z and a second write would replace it with the undivided one.
    if (shadow && (t->projector == nullptr || opcode == ZIRC_OPCODE_TXP)) {
        const st_zirc_src ref = value_of(this, t->shadow_comparator);
        if (cube_array) {
            s2 = st_zirc_new_temp(this, &glsl_type_float);
            st_zirc_emit1(this, t, ZIRC_OPCODE_MOV, masked(s2, WRITEMASK_X), ref);
        } else {
            // The comparator goes to the first channel the coordinate leaves free: a 2D array uses
            // x, y and layer, and a cube three direction components, so both take w. A plain 2D
            // coordinate ends at y, which makes it z.
            const bool in_w = (T->sampler_dim == GLSL_SAMPLER_DIM_2D && T->is_arrayed) ||
                              T->sampler_dim == GLSL_SAMPLER_DIM_CUBE;
            st_zirc_emit1(this, t, ZIRC_OPCODE_MOV, masked(c, in_w ? WRITEMASK_W : WRITEMASK_Z), ref);
        }
    }
    // Tested before the opcode, since a multisample fetch is a TXF too and would otherwise put the
    // undefined lod in w. These writes come after the projective divide, which uses w for the
    // reciprocal and has finished with it by now.
    if (t->op == ir_txf_ms)
        st_zirc_emit1(this, t, ZIRC_OPCODE_MOV, masked(c, WRITEMASK_W), s);
    else if (opcode == ZIRC_OPCODE_TXL || opcode == ZIRC_OPCODE_TXB || opcode == ZIRC_OPCODE_TXF)
        st_zirc_emit1(this, t, ZIRC_OPCODE_MOV, masked(c, WRITEMASK_W), lod);
    // Loads the index into address register 2, the register that the sampler's rel_addr names
    // below, so this must come before the texture instruction.
    if (k != nullptr) st_zirc_emit_arl(this, t, st_zirc_address_reg(2), value_of(this, k));

    // n keeps the texture instruction itself, not the MOV that follows it in the level query,
    // because the sampler operands are attached to n.
    st_zirc_insn *n;
    switch (opcode) {
    case ZIRC_OPCODE_TXD: n = st_zirc_emit1(this, t, opcode, rd, c, dx, dy); break;
    case ZIRC_OPCODE_TXQ:
        if (t->op == ir_query_levels) {
            n = st_zirc_emit1(this, t, opcode, st_zirc_dst_from_src(lv), lod);
            st_zirc_src w = lv;
            w.swizzle = 3 * 585;
            st_zirc_emit1(this, t, ZIRC_OPCODE_MOV, masked(res, WRITEMASK_X), w);
        } else {
            n = st_zirc_emit1(this, t, opcode, rd, lod);
        }
        break;
    case ZIRC_OPCODE_TXL2:
    case ZIRC_OPCODE_TXB2: n = st_zirc_emit1(this, t, opcode, rd, c, lod); break;
    case ZIRC_OPCODE_TEX2: n = st_zirc_emit1(this, t, opcode, rd, c, s2); break;
    // A gather from a shadow cube array passes its comparator as the second operand in place of
    // the component, as the coordinate register is full.
    case ZIRC_OPCODE_TG4: n = st_zirc_emit1(this, t, opcode, rd, c, cube_array && shadow ? s2 : comp); break;
    default: n = st_zirc_emit1(this, t, opcode, rd, c); break;
    }
    // Set after the last operand visit, since each of those overwrites last_result, and before the
    // early return below, so the caller has a result register in either case.
    last_result = res;
    st_zirc_tex_operands *x = st_zirc_give_tex_operands(this, n);
    if (x == nullptr) return;
    x->shadow_compare = shadow;
    x->sampler.index = _vorn_sampler_unit_for_deref(t->sampler, glsl_program, stage_program);
    if (k != nullptr) {
        st_zirc_src a;
        a.file = PROGRAM_ADDR;
        a.index = 2;
        a.swizzle = 0;
        x->sampler.rel_addr = st_zirc_copy_src(this, a);
        // With a dynamic index the length tells how many samplers may be reached, or -1 when the
        // indexed value is not itself an array; a fixed sampler counts as 1.
        x->sampler_array_length =
            t->sampler->kind == ir_kind_dereference_array &&
                    static_cast<ir_dereference_array *>(t->sampler)->array->type->is_array()
                ? static_cast<int32_t>(static_cast<ir_dereference_array *>(t->sampler)->array->type->length)
                : -1;
    } else {
        x->sampler_array_length = 1;
    }
    if (t->offset != nullptr) {
        unsigned count = 0;
        // Counts the leading defined entries: a single offset gives 1 and a four-element gather
        // array gives 4. Operations that did not evaluate their offset leave 0.
        while (count < 4 && offsets[count].file != PROGRAM_UNDEFINED) {
            x->texel_offsets[count] = offsets[count];
            ++count;
        }
        x->texel_offset_count = count;
    }
    x->texture_target = st_zirc_texture_target_of(T);
    x->texture_base_kind = static_cast<int32_t>(t->type->base_kind);
}

namespace {

// The temporary registers the list names (before the merge: at least as many as after it).
uint64_t temporary_count(const glsl_to_zirc_visitor *v) {
    // Summed in 64 bits so that large array sizes cannot wrap the total and appear to fit.
    uint64_t count = v->next_temp_index > 0 ? static_cast<uint64_t>(v->next_temp_index) : 0;
    for (uint32_t i = 0; i < v->temp_array_count; ++i) count += v->temp_array_sizes[i];
    return count;
}

// Whether the temporaries the list names fit the stage's limit (any do without a context).
bool temporaries_fit(const glsl_to_zirc_visitor *v, int stage) {
    // The range test protects the index into the per-stage limits. A limit of zero or less is
    // treated as no limit.
    if (v->ctx == nullptr || stage < 0 || stage >= static_cast<int>(STAGE_COUNT)) return true;
    const int32_t limit = v->ctx->limits.program[stage].max_temps;
    return limit <= 0 || temporary_count(v) <= static_cast<uint64_t>(limit);
}

// The driver runs programs of at most its number of temporaries (registers and arrays
// together); a larger program would read registers that do not exist, so the link fails.
void check_temporary_count(glsl_to_zirc_visitor *v, int stage) {
    // Getting past this return implies that ctx is set and stage is in range, because
    // temporaries_fit returns true otherwise; the message below relies on both.
    if (temporaries_fit(v, stage)) return;
    st_zirc_fail_link(v, "error: the shader needs %llu temporary registers, more than the %d the driver has\n",
                      static_cast<unsigned long long>(temporary_count(v)), v->ctx->limits.program[stage].max_temps);
}

// A program holds at most the builder's number of immediates, less a few kept for those the
// emission adds on some paths (the window-position fix-up's offsets); a shader with more
// distinct constants than that fails the link here rather than building no program at its
// first draw.
constexpr uint32_t IMMEDIATE_RESERVE = 4;

void check_immediate_count(glsl_to_zirc_visitor *v) {
    // After an earlier failure the count is skipped, so the first message is not followed by
    // another.
    if (v->failed) return;
    const uint32_t limit = UREG_MAX_IMMEDIATES - IMMEDIATE_RESERVE;
    const uint32_t count = st_zirc_builder_immediates(v, v->stage_program);
    // A count equal to limit passes. The next IMMEDIATE_RESERVE counts, up to UREG_MAX_IMMEDIATES
    // itself, fail with their exact number, and anything higher is reported just as more than the
    // maximum.
    if (count > UREG_MAX_IMMEDIATES)
        st_zirc_fail_link(v, "error: the shader needs more than %u constant vectors; a program holds %u\n",
                          UREG_MAX_IMMEDIATES, limit);
    else if (count > limit)
        st_zirc_fail_link(v, "error: the shader needs %u constant vectors; a program holds %u\n", count, limit);
}

}  // namespace

// Translates main, then the subroutines it reaches, then runs the clean-up passes and closes the
// program with END. Returns false if the link failed at any step up to that point.
bool st_glsl_translate_ir(glsl_to_zirc_visitor *v, exec_node_list *ir, int stage) {
    visit_list(v, ir);
    // Main ends before the subroutine bodies.
    if (!v->subroutine_list.is_empty()) st_zirc_emit1(v, nullptr, ZIRC_OPCODE_RET, st_zirc_undef_dst());
    // Subroutine bodies, until a pass finds nothing left; calls in them add records.
    bool progress = true;
    while (progress) {
        progress = false;
        for (exec_node *n = v->subroutine_list.head(); !n->is_tail_sentinel(); n = n->next) {
            auto *e = static_cast<st_zirc_subroutine *>(n);
            // A set first_insn means the body is done or under way. It is assigned before the body
            // is visited, so a signature gets one body however many calls name it.
            if (e->first_insn != nullptr) continue;
            progress = true;
            // visit_return takes the return register from current_subroutine, so this must be set
            // before the body is walked; it is cleared after the pass.
            v->current_subroutine = e;
            e->first_insn = st_zirc_emit1(v, nullptr, ZIRC_OPCODE_BGNSUB, st_zirc_undef_dst());
            e->first_insn->subroutine = e;
            visit_list(v, &e->signature->body);
            exec_node *tail = v->insn_list.last_node();
            // Adds a RET unless the body already ends in one. A return inside a closing if does
            // not count, because ENDIF is then the last instruction and the path around the branch
            // still needs a RET.
            if (tail == nullptr || static_cast<st_zirc_insn *>(tail)->opcode != ZIRC_OPCODE_RET)
                st_zirc_emit1(v, nullptr, ZIRC_OPCODE_RET, st_zirc_undef_dst());
            st_zirc_emit1(v, nullptr, ZIRC_OPCODE_ENDSUB, st_zirc_undef_dst())->subroutine = e;
        }
        v->current_subroutine = nullptr;
    }
    // The passes below neither add nor drop constants (the emission keeps each it made), so
    // the count is final here: a shader with too many is refused before they run.
    check_immediate_count(v);
    // Also catches failures from the translation itself, so the passes run just on a complete
    // instruction list.
    if (v->failed) return false;
    st_zirc_fold_cmp_to_mov(v);
    st_zirc_reuse_indirect_loads(v);
    if (stage != 1 && stage != 2) st_zirc_propagate_copies(v);
    // Each pass may leave the other more to drop (a dropped store's sources may go unread).
    for (;;) {
        // The first count is stored so that both passes run in each round. The loop stops after a
        // round in which neither dropped anything; with 3 dead writes and 0 dead channels it goes
        // round again.
        const int dead = st_zirc_remove_dead_writes(v);
        if (st_zirc_remove_dead_channels(v) == 0 && dead == 0) break;
    }
    st_zirc_reuse_repeated_values(v, stage);
    // Moving code out of loops lengthens the lives of the values it moves, but the merge
    // never needs more temporaries than the list names: only where those fit is it done.
    if (temporaries_fit(v, stage)) st_zirc_hoist_loop_invariants(v);
    st_zirc_merge_two_dst(v);
    st_zirc_merge_temps(v);
    st_zirc_remove_self_copies(v);
    st_zirc_renumber_temps(v);
    // Checked after the merge and renumbering, so a shader is judged by the registers it still
    // needs, not by the larger number the translation handed out.
    check_temporary_count(v, stage);
    // END comes after the subroutine bodies. It is emitted even if the check above failed the
    // link, and the return value then reports the failure.
    st_zirc_emit1(v, nullptr, ZIRC_OPCODE_END, st_zirc_undef_dst());
    return !v->failed;
}
