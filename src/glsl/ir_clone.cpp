// Deep copies of IR nodes. Variables and function signatures record (old, new) in the remap
// table so that dereferences and calls in the copy can reach the copies.
#include <string.h>

#include "glsl/ir.h"
#include "glsl/ir_visitor.h"
#include "util/hash_table.h"
#include "util/pool.h"

namespace {

// Lets optional children be copied without a test at the call site: null stays null. The cast
// relies on clone() returning a node of the same kind as its source.
template <typename T>
T *clone_of(const T *node, void *mem_ctx, hash_table *remap) {
    return node != nullptr ? static_cast<T *>(node->clone(mem_ctx, remap)) : nullptr;
}

void clone_list_into(exec_node_list *dst, const exec_node_list &src, void *mem_ctx, hash_table *remap) {
    for (ir_instruction *ir : exec_list_range<ir_instruction>(src)) {
        // A node whose clone is null is left out, so the copy can be shorter than the source.
        // Going in list order matters: a declaration is recorded in remap before later
        // dereferences look it up.
        if (ir_instruction *copy = ir->clone(mem_ctx, remap)) dst->append_node(copy);
    }
}

}  // namespace

// Fallback for value nodes that do not override clone: the copy is an error value rather than
// null, so the parent still gets an operand.
ir_instruction *ir_rvalue::clone(void *mem_ctx, hash_table *) const { return make_error_value(mem_ctx); }

// Copies the declaration together with the arrays and constants it owns, then records the pair in
// remap. Type, name and mode go through the constructor; the other fields are carried over by
// hand, so a field added to the variable must be added here too.
ir_instruction *ir_variable::clone(void *mem_ctx, hash_table *remap) const {
    ir_variable *v = ir_new<ir_variable>(mem_ctx, type, name, mode());
    if (v == nullptr) return nullptr;
    v->max_access = max_access;
    if (is_interface_instance()) {
        // One int32_t per interface member. Both arrays are tested because either may be null.
        if (member_max_access != nullptr && v->member_max_access != nullptr)
            memcpy(v->member_max_access, member_max_access, sizeof(int32_t) * iface_type->length);
    }
    v->qualifiers = qualifiers;
    v->qualifiers2 = qualifiers2;
    v->warn_extension = warn_extension;
    v->precision = precision;
    v->state_slot_count = state_slot_count;
    v->binding = binding;
    v->location = location;
    v->stream = stream;
    v->counter_offset = counter_offset;
    if (!is_interface_instance()) {
        // The copy gets its own slot array, allocated under v, so it does not share storage with
        // the source. Interface instances skip this block.
        v->state_slots = nullptr;
        if (state_slot_count != 0 && state_slots != nullptr) {
            v->state_slots = static_cast<ir_state_slot *>(
                pool_alloc_array(v, sizeof(ir_state_slot), state_slot_count));
            // The count was copied earlier, so on a failed allocation it goes back to 0; otherwise
            // it would promise slots behind a null pointer.
            if (v->state_slots != nullptr) memcpy(v->state_slots, state_slots, sizeof(ir_state_slot) * state_slot_count);
            else v->state_slot_count = 0;
        }
    }
    // Both constants are allocated in the context of the new variable instead of mem_ctx, tying
    // them to the variable that holds them.
    v->constant_val = clone_of(constant_val, v, remap);
    v->constant_init = clone_of(constant_init, v, remap);
    v->iface_type = iface_type;
    // The value comes before the key: the original is the key and the copy is what a lookup
    // returns.
    if (remap != nullptr) hash_table_insert(remap, v, this);
    return v;
}

// Constants refer to no variables, so remap is ignored and nested constants are cloned with a null
// table.
ir_instruction *ir_constant::clone(void *mem_ctx, hash_table *) const {
    if (type->is_numeric()) return ir_new<ir_constant>(mem_ctx, type, &value);
    if (type->is_array()) {
        ir_constant *c = ir_new<ir_constant>(mem_ctx);
        if (c == nullptr) return nullptr;
        c->type = type;
        // Zeroed memory keeps entries null when the source has no elements or an element has no
        // copy. The pointer array belongs to c, while the elements themselves go to mem_ctx.
        c->elements = static_cast<ir_constant **>(pool_zalloc_array(c, sizeof(ir_constant *), type->length));
        if (c->elements != nullptr && elements != nullptr) {
            for (unsigned i = 0; i < type->length; ++i) c->elements[i] = clone_of(elements[i], mem_ctx, nullptr);
        }
        return c;
    }
    if (type->is_struct()) {
        ir_constant *c = ir_new<ir_constant>(mem_ctx);
        if (c == nullptr) return nullptr;
        c->type = type;
        clone_list_into(&c->members, members, mem_ctx, nullptr);
        return c;
    }
    // Other types give null, which clone_of hands on and clone_list_into skips.
    return nullptr;
}

ir_instruction *ir_dereference_variable::clone(void *mem_ctx, hash_table *remap) const {
    // Falls back to the original variable when remap is null or has no entry, as for a variable
    // declared outside the copied code. A variable inside it must be cloned before this runs, or
    // the copy would still point at the old one.
    ir_variable *target = var;
    if (remap != nullptr) {
        if (auto *mapped = static_cast<ir_variable *>(hash_table_find(remap, var))) target = mapped;
    }
    return ir_new<ir_dereference_variable>(mem_ctx, target);
}

ir_instruction *ir_dereference_array::clone(void *mem_ctx, hash_table *remap) const {
    ir_rvalue *i = clone_of(index, mem_ctx, remap);
    ir_rvalue *a = clone_of(array, mem_ctx, remap);
    return ir_new<ir_dereference_array>(mem_ctx, a, i);
}

ir_instruction *ir_dereference_record::clone(void *mem_ctx, hash_table *remap) const {
    return ir_new<ir_dereference_record>(mem_ctx, clone_of(record, mem_ctx, remap), field_name);
}

ir_instruction *ir_swizzle::clone(void *mem_ctx, hash_table *remap) const {
    // Passes the existing mask whole, so component order and count carry over without being packed
    // into a selector again.
    return ir_new<ir_swizzle>(mem_ctx, clone_of(val, mem_ctx, remap), mask);
}

ir_instruction *ir_expression::clone(void *mem_ctx, hash_table *remap) const {
    ir_rvalue *op[4] = {nullptr, nullptr, nullptr, nullptr};
    const unsigned n = num_operands();
    for (unsigned i = 0; i < n && i < 4; ++i) op[i] = clone_of(operands[i], mem_ctx, remap);
    // Unused operands stay null: a two-operand expression passes op[2] and op[3] as null. Passing
    // the type keeps the source's result type instead of having it worked out from the operands.
    return ir_new<ir_expression>(mem_ctx, int(operation), type, op[0], op[1], op[2], op[3]);
}

ir_instruction *ir_texture::clone(void *mem_ctx, hash_table *remap) const {
    ir_texture *t = ir_new<ir_texture>(mem_ctx, int(op));
    if (t == nullptr) return nullptr;
    t->type = type;
    t->sampler = clone_of(sampler, mem_ctx, remap);
    t->coordinate = clone_of(coordinate, mem_ctx, remap);
    t->projector = clone_of(projector, mem_ctx, remap);
    t->shadow_comparator = clone_of(shadow_comparator, mem_ctx, remap);
    t->offset = clone_of(offset, mem_ctx, remap);
    // level_info and derivative_y are read only for operations that use them; for the rest the
    // copy keeps what the constructor set.
    if (uses_level_info()) t->level_info = clone_of(level_info, mem_ctx, remap);
    if (op == ir_txd) t->derivative_y = clone_of(derivative_y, mem_ctx, remap);
    return t;
}

ir_instruction *ir_assignment::clone(void *mem_ctx, hash_table *remap) const {
    ir_rvalue *c = clone_of(condition, mem_ctx, remap);
    ir_rvalue *r = clone_of(rhs, mem_ctx, remap);
    ir_dereference *l = clone_of(lhs, mem_ctx, remap);
    ir_assignment *a = ir_new<ir_assignment>(mem_ctx, static_cast<ir_rvalue *>(l), r, c);
    // This constructor is given no mask, so the source's is put in afterwards. Without it a
    // partial write, such as mask 1 for x alone, would be lost.
    if (a != nullptr) a->write_mask = write_mask;
    return a;
}

ir_instruction *ir_call::clone(void *mem_ctx, hash_table *remap) const {
    ir_dereference_variable *storage = clone_of(return_storage, mem_ctx, remap);
    exec_node_list params;
    clone_list_into(&params, parameters, mem_ctx, remap);
    // The callee is still the original signature here. ir_list_clone_into redirects calls once its
    // whole list is copied; anyone cloning a call directly together with its function must do the
    // same.
    return ir_new<ir_call>(mem_ctx, callee, storage, &params);
}

ir_instruction *ir_return::clone(void *mem_ctx, hash_table *remap) const {
    // A return without a value copies as well, since clone_of lets null through; the same goes for
    // the discard condition below.
    return ir_new<ir_return>(mem_ctx, clone_of(value, mem_ctx, remap));
}

ir_instruction *ir_discard::clone(void *mem_ctx, hash_table *remap) const {
    return ir_new<ir_discard>(mem_ctx, clone_of(condition, mem_ctx, remap));
}

ir_instruction *ir_emit_vertex::clone(void *mem_ctx, hash_table *remap) const {
    return ir_new<ir_emit_vertex>(mem_ctx, clone_of(stream, mem_ctx, remap));
}

ir_instruction *ir_end_primitive::clone(void *mem_ctx, hash_table *remap) const {
    return ir_new<ir_end_primitive>(mem_ctx, clone_of(stream, mem_ctx, remap));
}

ir_instruction *ir_loop_jump::clone(void *mem_ctx, hash_table *) const {
    return ir_new<ir_loop_jump>(mem_ctx, int(mode));
}

ir_instruction *ir_barrier::clone(void *mem_ctx, hash_table *) const { return ir_new<ir_barrier>(mem_ctx); }

ir_instruction *ir_if::clone(void *mem_ctx, hash_table *remap) const {
    ir_if *i = ir_new<ir_if>(mem_ctx, clone_of(condition, mem_ctx, remap));
    if (i == nullptr) return nullptr;
    // Condition and both branches share one remap, so a variable declared inside a branch is
    // matched by the dereferences that follow it there.
    clone_list_into(&i->then_list, then_list, mem_ctx, remap);
    clone_list_into(&i->else_list, else_list, mem_ctx, remap);
    return i;
}

ir_instruction *ir_loop::clone(void *mem_ctx, hash_table *remap) const {
    ir_loop *l = ir_new<ir_loop>(mem_ctx);
    if (l == nullptr) return nullptr;
    clone_list_into(&l->body, body, mem_ctx, remap);
    return l;
}

// Copies the signature without its body or its defined flag. Parameters go into remap here, which
// is why clone() calls this before copying the body: the body's dereferences then find the new
// parameters. origin names the immediate source, so a copy of a copy points to the middle one.
ir_function_signature *ir_function_signature::clone_header(void *mem_ctx, hash_table *remap) const {
    ir_function_signature *s = ir_new<ir_function_signature>(mem_ctx, return_type, availability);
    if (s == nullptr) return nullptr;
    s->origin = this;
    clone_list_into(&s->parameters, parameters, mem_ctx, remap);
    return s;
}

ir_instruction *ir_function_signature::clone(void *mem_ctx, hash_table *remap) const {
    ir_function_signature *s = clone_header(mem_ctx, remap);
    if (s == nullptr) return nullptr;
    s->defined = defined;
    clone_list_into(&s->body, body, mem_ctx, remap);
    return s;
}

ir_instruction *ir_function::clone(void *mem_ctx, hash_table *remap) const {
    ir_function *f = ir_new<ir_function>(mem_ctx, name);
    if (f == nullptr) return nullptr;
    f->is_subroutine = is_subroutine;
    f->subroutine_type_count = subroutine_type_count;
    if (subroutine_type_count > 0 && subroutine_types != nullptr) {
        // Only the array of pointers is duplicated; the type descriptors are shared with the
        // source.
        f->subroutine_types = static_cast<const glsl_type_desc **>(
            pool_alloc_array(mem_ctx, sizeof(glsl_type_desc *), static_cast<uint32_t>(subroutine_type_count)));
        if (f->subroutine_types != nullptr)
            memcpy(f->subroutine_types, subroutine_types, sizeof(glsl_type_desc *) * subroutine_type_count);
    }
    for (ir_function_signature *sig : exec_list_range<ir_function_signature>(signatures)) {
        auto *copy = static_cast<ir_function_signature *>(sig->clone(mem_ctx, remap));
        if (copy == nullptr) continue;
        f->add_signature(copy);
        // Signatures are recorded here and not in their own clone(), so one cloned on its own
        // leaves no entry for redirecting calls.
        if (remap != nullptr) hash_table_insert(remap, copy, sig);
    }
    return f;
}

// Appends the copies after anything destination already holds. If the table cannot be created,
// cloning still goes ahead, but dereferences and calls keep pointing at the originals.
void ir_list_clone_into(void *mem_ctx, exec_node_list *destination, const exec_node_list *source) {
    hash_table *remap = hash_table_create(16, hash_table_hash_pointer, hash_table_pointers_differ);
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*source)) {
        if (ir_instruction *copy = ir->clone(mem_ctx, remap)) destination->append_node(copy);
    }
    if (remap != nullptr) {
        // Must wait until the loop is done: a call may come before the function it calls, whose
        // signature copy is not yet in the table when the call is cloned. The table is needed for
        // this step, so it is destroyed last.
        ir_fixup_calls(remap, destination);
        hash_table_destroy(remap);
    }
}
