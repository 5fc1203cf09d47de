// Where variables live in the intermediate form: declarations of state uniforms, variable,
// array-element and record dereferences, swizzles, assignments with their write masks and
// conditional block moves, and constants.
#include <cstring>
#include <new>

#include "gl/vorn_gl.h"
#include "glsl/glsl_shader_object.h"
#include "glsl/ir_operations.h"
#include "pipe/zirc/zirc_token.h"
#include "util/pool.h"
#include "vorn/main/context.h"
#include "vorn/main/stage_program.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/tracker/st_glsl_to_zirc.h"

namespace {

// The record lives in the visitor's pool, so there is no matching delete here. With keep set it is
// also handed to st_zirc_keep_storage; system values pass false and skip that step.
st_zirc_storage *add_storage(glsl_to_zirc_visitor *v, int32_t file, int32_t index, ir_variable *var,
                             uint32_t array_id, bool keep = true) {
    auto *s = ::new (pool_zalloc(v->pool, sizeof(st_zirc_storage))) st_zirc_storage();
    s->file = file;
    s->index = index;
    s->var = var;
    s->array_id = array_id;
    if (keep) st_zirc_keep_storage(v, s);
    return s;
}

// Null is accepted because a dereference may have no single variable behind it; the answer is then
// false.
bool is_shader_output(const ir_variable *var) { return var != nullptr && var->mode() == ir_var_shader_out; }

// An input or output declared as a ZIRC array: its table entry, or 0 after a failed link when
// the table is full.
uint32_t add_io_array(glsl_to_zirc_visitor *v, st_zirc_array_decl *table, uint32_t *count,
                      const ir_variable *var, bool is_2d) {
    // The bound is tested before the table is indexed, so a full table fails the link instead of
    // being written past its end.
    if (*count >= ST_ZIRC_MAX_IO_ARRAYS) {
        st_zirc_fail_link(v, "error: too many input or output arrays (`%s')\n", var->name);
        return 0;
    }
    // For a per-vertex variable the outer array counts vertices, not slots, so it is stripped
    // first. An input mat4 m[3] is thus recorded with the slots of one mat4.
    const glsl_type_desc *t = is_2d ? var->type->element : var->type;
    st_zirc_array_decl &d = table[*count];
    d.first_slot = static_cast<uint32_t>(var->location);
    // Ids start at 1 so that 0 can stand for "not part of a declared array": the first entry gets
    // 1, the second 2.
    d.array_id = *count + 1;
    d.slot_count = static_cast<uint32_t>(st_zirc_type_slots(t));
    ++*count;
    return d.array_id;
}

}  // namespace

// Handles two kinds of built-in: gl_FragCoord passes its layout choices on to the fragment
// program, and uniforms with a gl_ prefix are bound to state parameters. Other variables return
// early and get storage on first use, in visit_dereference_variable.
void glsl_to_zirc_visitor::visit_variable(ir_variable *var) {
    if (std::strcmp(var->name, "gl_FragCoord") == 0 && stage_program != nullptr &&
        stage_program->target == GL_FRAGMENT_PROGRAM_ARB && linked_shader != nullptr) {
        auto *fp = static_cast<gl_fragment_stage_program *>(stage_program);
        fp->origin_upper_left = linked_shader->layout.origin_upper_left;
        fp->pixel_center_integer = linked_shader->layout.pixel_center_integer;
    }
    if (var->mode() != ir_var_uniform || std::strncmp(var->name, "gl_", 3) != 0) return;
    // A variable whose element type is its own interface block loads no state slots here, so both
    // loops below are skipped.
    const unsigned slots = var->type->without_array() == var->iface_type ? 0 : var->state_slot_count;
    // State whose slots all use the plain xyzw order can be read in place. One slot with a
    // different swizzle forces the whole variable into temporaries, since the storage record holds
    // a file and an index but no swizzle.
    bool identity = true;
    for (unsigned i = 0; i < slots; ++i)
        if (static_cast<uint32_t>(var->state_slots[i].swizzle) != ST_ZIRC_SWIZZLE_XYZW) identity = false;
    st_zirc_storage *storage;
    st_zirc_dst d;
    if (identity) {
        // The index stays -1 until the first state parameter is added below.
        storage = add_storage(this, PROGRAM_STATE, -1, var, 0);
    } else {
        const st_zirc_src t = st_zirc_new_temp(this, var->type);
        storage = add_storage(this, t.file, t.index, var, 0);
        d = st_zirc_dst_from_src(t);
    }
    for (unsigned i = 0; i < slots; ++i) {
        const int32_t p = _vorn_parameter_list_add_state(stage_program->parameters, var->state_slots[i].tokens);
        if (p < 0) {
            st_zirc_fail_link(this, "error: out of memory for state uniform `%s'\n", var->name);
            return;
        }
        if (storage->file == PROGRAM_STATE) {
            // Just the first parameter's index is kept. Later slots are reached as index plus
            // offset, so they have to sit directly after it in the parameter list.
            if (storage->index == -1) storage->index = p;
            continue;
        }
        st_zirc_src s;
        s.file = PROGRAM_STATE;
        s.index = p;
        s.type = GLSL_KIND_FLOAT;
        // The slot's own swizzle is applied during the copy, so later reads of the temporary need
        // no knowledge of it.
        s.swizzle = static_cast<uint32_t>(var->state_slots[i].swizzle);
        st_zirc_emit1(this, var, ZIRC_OPCODE_MOV, d, s);
        ++d.index;  // every slot fills a whole register
    }
    if (storage->file == PROGRAM_TEMP && d.index != storage->index + static_cast<int32_t>(slots))
        st_zirc_fail_link(this, "failed to load builtin uniform `%s'  (%d/%d regs loaded)\n", var->name,
                          d.index - storage->index, st_zirc_type_slots(var->type));
}

// Tells whether an input or output needs a ZIRC array declaration. The out parameter says whether
// an outer per-vertex dimension was removed first; it is not written on the earliest return, so
// callers initialise it. For a per-vertex input at stage 3, vec4 v[3] reduces to vec4 and gives
// false, while vec4 v[3][2] reduces to vec4[2] and gives true.
bool st_zirc_is_inout_array(int stage, const ir_variable *var, bool *is_2d) {
    const bool in = var->mode() == ir_var_shader_in;
    if ((stage == 0 && in) || (stage == 4 && !in)) return false;
    *is_2d = false;
    const glsl_type_desc *t = var->type;
    // Stage 1 has per-vertex inputs and outputs, stages 2 and 3 per-vertex inputs alone. Patch
    // variables have no vertex dimension, so their type is taken as it is.
    if (!var->has_bit(ir_var_bits::patch) && (stage == 1 || ((stage == 2 || stage == 3) && in))) {
        if (!t->is_array()) return false;
        t = t->element;
        *is_2d = true;
    }
    // A matrix counts as an array because it spans several slots that can be indexed by column.
    return t->is_array() || t->is_matrix();
}

// Storage is created lazily: the first dereference picks a register file from the variable's mode,
// and later ones reuse the record found by st_zirc_find_storage. The result is left in
// last_result, which is how the visit methods pass values to each other.
void glsl_to_zirc_visitor::visit_dereference_variable(ir_dereference_variable *deref) {
    ir_variable *var = deref->var;
    st_zirc_storage *entry = st_zirc_find_storage(this, var);
    const int stage = stage_program != nullptr ? st_zirc_stage_of_target(stage_program->target) : 0;
    if (entry == nullptr) {
        bool is_2d = false;
        switch (var->mode()) {
        case ir_var_auto:
        case ir_var_temporary: {
            const st_zirc_src t = st_zirc_new_temp(this, var->type);
            entry = add_storage(this, t.file, t.index, var, 0);
            break;
        }
        case ir_var_uniform: entry = add_storage(this, PROGRAM_UNIFORM, var->location, var, 0); break;
        case ir_var_shader_in: {
            uint32_t id = 0;
            if (st_zirc_is_inout_array(stage, var, &is_2d))
                id = add_io_array(this, input_array_decls, &input_array_count, var, is_2d);
            // The array id is saved in the record, so dereferences that find this record again do
            // not add a second table entry.
            entry = add_storage(this, PROGRAM_INPUT, var->location, var, id);
            break;
        }
        case ir_var_shader_out: {
            uint32_t id = 0;
            if (st_zirc_is_inout_array(stage, var, &is_2d))
                id = add_io_array(this, output_array_decls, &output_array_count, var, is_2d);
            // A dual-source output (index 1) is the slot after its location's index-0 colour.
            const int index = id == 0 ? var->location + (var->dual_source_index() ? 1 : 0) : var->location;
            entry = add_storage(this, PROGRAM_OUTPUT, index, var, id);
            break;
        }
        case ir_var_system_value:
            entry = add_storage(this, PROGRAM_SYSVAL, var->location, var, 0, false);
            break;
        default:
            // Buffer variables and parameters without a record: no storage rule exists.
            st_zirc_fail_link(this, "error: failed to make storage for %s\n", var->name);
            // Clears the value left by an earlier visit, so that a stale register is not taken for
            // this variable.
            last_result = st_zirc_src();
            return;
        }
    }
    last_result = st_zirc_src_for_type(entry->file, entry->index, var->type);
    last_result.array_id = entry->array_id;
    // Without native integers, integer and boolean values are held as floats, so the operand has
    // to be typed as float for the right opcodes to be chosen.
    if (!has_native_integers) last_result.type = GLSL_KIND_FLOAT;
}

// Turns a subscript into a register offset. A constant index is folded into the register number,
// while a variable one becomes a relative address. The first subscript of a per-vertex variable
// goes into the separate second dimension instead.
void glsl_to_zirc_visitor::visit_dereference_array(ir_dereference_array *deref) {
    int element_size = st_zirc_type_slots(deref->type);
    ir_constant *k = deref->index->evaluate_constant();
    deref->array->accept(this);
    // This copy must be taken before the index is visited, because that visit overwrites
    // last_result.
    st_zirc_src src = last_result;
    if (src.file == PROGRAM_UNDEFINED) return;

    bool two_d = false;
    // If the array operand is itself an array dereference, the vertex subscript has already been
    // consumed, so just the innermost dereference can select a vertex. In v[1][2], the 1 picks the
    // vertex and the 2 an element within it.
    if (deref->array->kind != ir_kind_dereference_array && stage_program != nullptr) {
        const ir_variable *var = deref->array->referenced_variable();
        const bool patch = var != nullptr && var->has_bit(ir_var_bits::patch);
        switch (stage_program->target) {
        case GL_TESS_CONTROL_PROGRAM_NV:
            two_d = (src.file == PROGRAM_INPUT || src.file == PROGRAM_OUTPUT) && !patch;
            break;
        case GL_TESS_EVALUATION_PROGRAM_NV: two_d = src.file == PROGRAM_INPUT && !patch; break;
        case GL_GEOMETRY_PROGRAM_NV: two_d = src.file == PROGRAM_INPUT; break;
        default: break;
        }
        // A vertex index counts vertices, so it must not be multiplied by the number of slots in
        // the element.
        if (two_d) element_size = 1;
    }
    if (k != nullptr) {
        const int32_t i = k->get_int_component(0);
        if (two_d) {
            src.index_2d = i;
            src.has_index_2d = true;
        } else {
            // For an array of mat4, whose elements take four slots, constant index 2 moves the
            // register number on by 8.
            src.index += i * element_size;
        }
    } else {
        // Marking the result undefined first makes an index expression that yields no value
        // detectable afterwards.
        last_result.file = PROGRAM_UNDEFINED;
        deref->index->accept(this);
        st_zirc_src index_reg = last_result;
        if (index_reg.file == PROGRAM_UNDEFINED) {
            if (!failed) st_zirc_fail_link(this, "error: array index without a value\n");
            return;
        }
        const glsl_type_desc *index_type = has_native_integers ? &glsl_type_int : &glsl_type_float;
        // Relative addresses count registers, so the index is multiplied by the element's slot
        // count. The multiply is skipped when that count is 1.
        if (element_size != 1) {
            st_zirc_src scaled = st_zirc_new_temp(this, index_type);
            st_zirc_emit1(this, deref, ZIRC_OPCODE_MUL, st_zirc_dst_from_src(scaled), index_reg,
                          st_zirc_typed_src(this, scaled.type, element_size));
            index_reg = scaled;
        }
        if (two_d) {
            // The address operand is copied because src outlives the local index_reg.
            src.rel_addr_2d = st_zirc_copy_src(this, index_reg);
            src.index_2d = 0;
            src.has_index_2d = true;
        } else {
            // An inner dereference may already have left a relative address. For a[i][j] with rows
            // of 3 slots, the inner visit leaves i*3 and this step forms i*3 + j; replacing the
            // address instead would lose the row.
            if (src.rel_addr != nullptr) {
                st_zirc_src accum = st_zirc_new_temp(this, index_type);
                st_zirc_emit1(this, deref, ZIRC_OPCODE_ADD, st_zirc_dst_from_src(accum), index_reg, *src.rel_addr);
                index_reg = accum;
            }
            src.rel_addr = st_zirc_copy_src(this, index_reg);
        }
    }
    const glsl_type_desc *t = deref->type;
    // Scalars and vectors get a swizzle of their own width, whereas matrices and aggregates keep
    // xyzw because whole registers are addressed.
    src.swizzle = t->is_numeric() && t->columns == 1 ? st_zirc_size_swizzle(t->rows) : ST_ZIRC_SWIZZLE_XYZW;
    src.type = static_cast<int32_t>(t->base_kind);
    last_result = src;
}

// The record is visited first, then last_result is moved forward by the slots of the members
// before the named one. In a struct of float, mat4 and vec4, the vec4 lies 1 + 4 = 5 slots in. Any
// relative address from an enclosing array dereference is kept.
void glsl_to_zirc_visitor::visit_dereference_record(ir_dereference_record *deref) {
    deref->record->accept(this);
    const glsl_type_desc *rt = deref->record->type;
    int offset = 0;
    const glsl_type_desc *field = &glsl_type_error;
    for (uint32_t i = 0; i < rt->length; ++i) {
        if (std::strcmp(rt->members[i].name, deref->field_name) == 0) {
            field = rt->members[i].type;
            break;
        }
        offset += st_zirc_type_slots(rt->members[i].type);
    }
    last_result.index += offset;
    last_result.swizzle =
        field->is_numeric() && field->columns == 1 ? st_zirc_size_swizzle(field->rows) : ST_ZIRC_SWIZZLE_XYZW;
    last_result.type = static_cast<int32_t>(field->base_kind);
}

// Composes the new selection with the swizzle the operand already carries, so no instruction is
// emitted. Applying .xy to a value already swizzled as wzyx gives w, z.
void glsl_to_zirc_visitor::visit_swizzle(ir_swizzle *swz) {
    swz->val->accept(this);
    st_zirc_src src = last_result;
    const unsigned width = swz->count();
    uint32_t swizzle = 0, last = 0;
    for (unsigned i = 0; i < 4; ++i) {
        // Channels beyond the width repeat the last selector. With three bits per channel, .zy on
        // an xyzw operand becomes z, y, y, y, or 2 + 8 + 64 + 512 = 586.
        if (i < width) last = st_zirc_selector(src.swizzle, swz->component(i));
        swizzle |= last << (3 * i);
    }
    src.swizzle = swizzle;
    last_result = src;
}

// Evaluates the target with the same visitors that read a value, then converts the operand to a
// destination. The file is reset first so the caller can detect a target that produced nothing.
// All four channels are enabled here; visit_assignment narrows the mask.
st_zirc_dst st_zirc_assignment_lhs(glsl_to_zirc_visitor *v, ir_dereference *lhs) {
    v->last_result.file = PROGRAM_UNDEFINED;
    lhs->accept(v);
    st_zirc_dst d = st_zirc_dst_from_src(v->last_result);
    d.write_mask = WRITEMASK_XYZW;
    return d;
}

// The right side is evaluated and copied into r before the left side is visited, since both
// deliver through last_result. Then the mask and swizzle are matched up, and the store is emitted
// as conditional moves, a rewritten last instruction, or plain moves, in that order of choice.
void glsl_to_zirc_visitor::visit_assignment(ir_assignment *asg) {
    last_result.file = PROGRAM_UNDEFINED;
    asg->rhs->accept(this);
    st_zirc_src r = last_result;
    st_zirc_dst l = st_zirc_assignment_lhs(this, asg->lhs);
    if (r.file == PROGRAM_UNDEFINED || l.file == PROGRAM_UNDEFINED) {
        if (!failed) st_zirc_fail_link(this, "error: assignment without a value or a target\n");
        return;
    }
    const glsl_type_desc *lt = asg->lhs->type;
    // A zero mask means a whole-variable store, as used for aggregates. A non-double scalar shader
    // output is also written in all four channels.
    if (asg->write_mask == 0 ||
        (lt->is_scalar() && !lt->is_double() && is_shader_output(asg->lhs->referenced_variable()))) {
        l.write_mask = WRITEMASK_XYZW;
    } else {
        l.write_mask = static_cast<int32_t>(asg->write_mask & 0xF);
        unsigned lowest = 0;
        while (lowest < 4 && !(l.write_mask & (1 << lowest))) ++lowest;
        // Right-side components are packed, while the mask may have gaps, so each enabled channel
        // takes the next packed component. For mask yw and a source swizzled xyyy, y receives x
        // and w receives y. Disabled channels are filled with a selector already in use, here y,
        // giving y, x, y, y.
        const uint32_t f = st_zirc_selector(r.swizzle, lowest);
        uint32_t swizzle = 0;
        unsigned next = 0;
        for (unsigned c = 0; c < 4; ++c) {
            const uint32_t sel = (l.write_mask & (1 << c)) ? st_zirc_selector(r.swizzle, next++) : f;
            swizzle |= sel << (3 * c);
        }
        r.swizzle = swizzle;
    }
    if (asg->condition != nullptr) {
        // The condition is visited after both sides, so its instructions precede the moves that
        // test it. Its result must be copied out of last_result before being passed on.
        const bool swap = st_zirc_process_move_condition(this, asg->condition);
        const st_zirc_src cond = last_result;
        st_zirc_emit_block_move(this, asg, lt, &l, &r, &cond, swap);
        return;
    }
    // Looks for a chance to avoid a temporary. The tail must have been emitted for this very
    // expression; if visiting the target added address arithmetic, the tail belongs to something
    // else and the plain move below is used.
    exec_node *tail = insn_list.last_node();
    if (asg->rhs->kind == ir_kind_expression && tail != nullptr) {
        auto *last = static_cast<st_zirc_insn *>(tail);
        // The store must also fit one register and write the same channels as the expression did,
        // because the instruction is repeated with its sources unchanged. The swizzled r is not
        // used on this path.
        if (last->ir == asg->rhs && st_zirc_type_slots(lt) == 1 && l.write_mask == last->dst[0].write_mask) {
            // Write the expression's result straight into the variable; the first copy dies.
            st_zirc_insn *again = st_zirc_emit1(this, asg, last->opcode, l, last->src[0], last->src[1],
                                                last->src[2], last->src[3]);
            again->opcode = last->opcode;  // already the typed one (a compare storing 1.0 stays so)
            again->saturate = last->saturate;
            last->dead_channels = last->dst[0].write_mask;
            return;
        }
    }
    st_zirc_emit_block_move(this, asg, asg->rhs->type, &l, &r, nullptr, false);
}

// Leaves the value to test in last_result and returns whether the two move sources must be
// exchanged. With native integers the test is for non-zero; without them it is for a negative
// value. Comparisons against zero are reduced to their other operand, which saves the compare
// instruction.
bool st_zirc_process_move_condition(glsl_to_zirc_visitor *v, ir_rvalue *cond) {
    ir_expression *e = cond->kind == ir_kind_expression ? static_cast<ir_expression *>(cond) : nullptr;
    const bool binary = e != nullptr && ir_expression_operand_count(e) == 2;
    if (v->has_native_integers) {
        if (binary) {
            const uint32_t k0 = e->operands[0]->type->base_kind, k1 = e->operands[1]->type->base_kind;
            const bool integral = (k0 <= GLSL_KIND_INT || k0 == GLSL_KIND_BOOL) && (k1 <= GLSL_KIND_INT || k1 == GLSL_KIND_BOOL);
            const int zero = e->operands[0]->all_zero() ? 0 : e->operands[1]->all_zero() ? 1 : -1;
            // For n == 0 the value tested is n itself, and non-zero means the condition is false,
            // so the sources are swapped. For n != 0 the sense already agrees. Comparisons with a
            // float operand do not take this shortcut.
            if (integral && zero >= 0 && (e->operation == ir_op_equal || e->operation == ir_op_nequal)) {
                e->operands[1 - zero]->accept(v);
                return e->operation == ir_op_equal;
            }
        }
        cond->accept(v);
        return false;
    }
    int zero = -1;
    if (binary) zero = e->operands[0]->all_zero() ? 0 : e->operands[1]->all_zero() ? 1 : -1;
    // These defaults serve a plain boolean: true is 1.0, which becomes negative once negated.
    bool swap = false, negate = true;
    if (zero >= 0) {
        const bool zero_left = zero == 0;
        ir_rvalue *a = e->operands[1 - zero];
        switch (e->operation) {
        // The operand is negated so that a negative value selects the wanted source: a < 0 is
        // tested as a, and 0 < a as -a.
        case ir_op_less: negate = zero_left; break;
        case ir_op_greater: negate = !zero_left; break;
        // The inclusive comparisons test the opposite strict one and swap the sources, so that
        // zero lands on the right side. For a >= 0 with a = 0, the value is not negative, the
        // second source is picked, and after the swap that is the new value.
        case ir_op_lequal: swap = true; negate = !zero_left; break;
        case ir_op_gequal: swap = true; negate = zero_left; break;
        default: a = cond; break;
        }
        a->accept(v);
    } else {
        cond->accept(v);
    }
    // Flipping rather than setting the bits lets an operand that is already negated cancel out.
    if (negate) v->last_result.negate = ~v->last_result.negate;
    return swap;
}

// Splits an aggregate into one move per register by recursion. The cursors l and r are shared
// through pointers and advance at each leaf, so the next member continues where the last one
// stopped. A struct of vec4 and mat3 yields four moves at offsets 0 to 3. Callers see both cursors
// changed afterwards.
void st_zirc_emit_block_move(glsl_to_zirc_visitor *v, ir_instruction *ir, const glsl_type_desc *type,
                             st_zirc_dst *l, st_zirc_src *r, const st_zirc_src *cond, bool swap) {
    if (type->is_struct()) {
        for (uint32_t i = 0; i < type->length; ++i) st_zirc_emit_block_move(v, ir, type->members[i].type, l, r, cond, swap);
        return;
    }
    if (type->is_array()) {
        for (uint32_t i = 0; i < type->length; ++i) st_zirc_emit_block_move(v, ir, type->element, l, r, cond, swap);
        return;
    }
    if (type->is_matrix()) {
        const glsl_type_desc *column = glsl_type_float_vec(type->rows);
        for (uint32_t i = 0; i < type->columns; ++i) st_zirc_emit_block_move(v, ir, column, l, r, cond, swap);
        return;
    }
    // Set at each leaf because the members of one struct can differ in base type.
    r->type = static_cast<int32_t>(type->base_kind);
    if (cond != nullptr) {
        // A conditional store writes the register either way: the target is read back as the
        // second source, so a false condition rewrites the old value. When swap is set, the two
        // sources change places.
        st_zirc_src l_src = st_zirc_src_from_dst(*l);
        l_src.swizzle = st_zirc_size_swizzle(type->rows);
        st_zirc_emit1(v, ir, v->has_native_integers ? ZIRC_OPCODE_UCMP : ZIRC_OPCODE_CMP, *l, *cond,
                      swap ? l_src : *r, swap ? *r : l_src);
    } else {
        st_zirc_emit1(v, ir, ZIRC_OPCODE_MOV, *l, *r);
    }
    ++l->index;
    ++r->index;
}

// Scalars and vectors become one immediate operand. Matrices, structs and arrays are assembled in
// a temporary by moves, because their parts are registered one by one and need consecutive
// registers to be indexable.
void glsl_to_zirc_visitor::visit_constant(ir_constant *c) {
    // Leaf values anywhere inside an array constant go to PROGRAM_CONST; others use the immediate
    // file.
    const int32_t file = array_constant_depth > 0 ? static_cast<int32_t>(PROGRAM_CONST) : ST_ZIRC_FILE_IMMEDIATE;
    const glsl_type_desc *t = c->type;
    if (t->is_struct() || t->is_array()) {
        const st_zirc_src temp = st_zirc_new_temp(this, t);
        st_zirc_dst d = st_zirc_dst_from_src(temp);
        // Visiting a member may recurse and replaces last_result, so the source is copied before
        // the moves. The destination cursor d is captured by reference and carries on from one
        // member to the next.
        auto copy = [&](ir_constant *member) {
            const int n = st_zirc_type_slots(member->type);
            member->accept(this);
            st_zirc_src s = last_result;
            for (int i = 0; i < n; ++i) {
                st_zirc_emit1(this, c, ZIRC_OPCODE_MOV, d, s);
                ++d.index;
                ++s.index;
            }
        };
        if (t->is_struct()) {
            for (exec_node *n = c->members.head(); !n->is_tail_sentinel(); n = n->next)
                copy(static_cast<ir_constant *>(ir_instruction::from_link(n)));
        } else {
            // A counter instead of a flag keeps the array setting in force for the outer array
            // after a nested one has finished.
            ++array_constant_depth;
            for (uint32_t i = 0; i < t->length; ++i) copy(c->elements[i]);
            --array_constant_depth;
        }
        // Must come last, since last_result still refers to the final member visited.
        last_result = temp;
        return;
    }
    const int32_t kind = static_cast<int32_t>(t->base_kind);
    if (t->is_matrix()) {
        const st_zirc_src temp = st_zirc_new_temp(this, t);
        st_zirc_dst d = st_zirc_dst_from_src(temp);
        for (unsigned col = 0; col < t->columns; ++col) {
            uint32_t words[4];
            // Values are stored column by column without padding, so column 2 of a mat3 starts at
            // f[6].
            std::memcpy(words, &c->value.f[col * t->rows], t->rows * sizeof(float));
            uint32_t swizzle = ST_ZIRC_SWIZZLE_XYZW;
            st_zirc_src s;
            s.file = file;
            // The swizzle is passed by address and may be changed to say where in the register the
            // values were placed, so it has to be read back after the call.
            s.index = st_zirc_add_immediate(this, file, words, t->rows, GL_FLOAT, &swizzle);
            s.swizzle = swizzle;
            s.type = kind;
            st_zirc_emit1(this, c, ZIRC_OPCODE_MOV, d, s);
            ++d.index;
        }
        last_result = temp;
        return;
    }
    const unsigned n = t->rows;
    // Eight words are needed because each double takes two: component 3 of a four-component double
    // vector fills words 6 and 7.
    uint32_t words[8] = {};
    uint32_t data_type = GL_FLOAT;
    for (unsigned i = 0; i < n && i < 4; ++i) {
        float f = 0.0f;
        // Bits are copied unconverted when the target has the type natively. Without native
        // integers the value is converted first, so integer 3 is stored as the bits of 3.0f.
        switch (kind) {
        case GLSL_KIND_FLOAT: std::memcpy(&words[i], &c->value.f[i], 4); break;
        case GLSL_KIND_DOUBLE: std::memcpy(&words[2 * i], &c->value.d[i], 8); break;
        case GLSL_KIND_UINT:
            if (has_native_integers) words[i] = c->value.u[i];
            else f = static_cast<float>(c->value.u[i]), std::memcpy(&words[i], &f, 4);
            break;
        case GLSL_KIND_INT:
            if (has_native_integers) std::memcpy(&words[i], &c->value.i[i], 4);
            else f = static_cast<float>(c->value.i[i]), std::memcpy(&words[i], &f, 4);
            break;
        case GLSL_KIND_BOOL:
            if (has_native_integers) {
                // True uses the context's own bit pattern rather than a fixed 1.
                words[i] = c->value.b[i] ? ctx->limits.uniform_boolean_true : 0;
            } else {
                f = c->value.b[i] ? 1.0f : 0.0f;
                std::memcpy(&words[i], &f, 4);
            }
            break;
        default: break;
        }
    }
    // This tag must agree with the encoding chosen in the loop above; integers and booleans that
    // were converted are therefore labelled GL_FLOAT.
    switch (kind) {
    case GLSL_KIND_DOUBLE: data_type = GL_DOUBLE; break;
    case GLSL_KIND_UINT: data_type = has_native_integers ? GL_UNSIGNED_INT : GL_FLOAT; break;
    case GLSL_KIND_INT: data_type = has_native_integers ? GL_INT : GL_FLOAT; break;
    case GLSL_KIND_BOOL: data_type = has_native_integers ? GL_BOOL : GL_FLOAT; break;
    default: break;
    }
    uint32_t swizzle = st_zirc_size_swizzle(n);
    st_zirc_src s;
    s.file = file;
    s.index = st_zirc_add_immediate(this, file, words, n, data_type, &swizzle);
    s.swizzle = swizzle;
    s.type = kind;
    last_result = s;
}
