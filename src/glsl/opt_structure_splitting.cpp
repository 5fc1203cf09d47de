// Structure splitting: a local structure accessed only field by field, or copied whole to and
// from other structures, becomes one variable per field.
#include <stdio.h>

#include "glsl/ir_optimization.h"
#include "glsl/opt_split_reference.h"

namespace {

struct structure_candidate : split_candidate_base {
    unsigned whole_accesses;

    static bool accepts(const ir_variable *v) {
        if (!v->type->is_struct()) return false;
        const ir_variable_mode m = v->mode();
        return m != ir_var_uniform && m != ir_var_buffer && m != ir_var_shader_in && m != ir_var_shader_out;
    }
    void start() { whole_accesses = 0; }
};

// A plain read or write of a whole variable, or null.
ir_dereference_variable *as_whole_variable(ir_rvalue *r) {
    return r != nullptr ? r->as_dereference_variable() : nullptr;
}

class ir_structure_reference_visitor : public split_reference_visitor<structure_candidate> {
public:
    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        if (structure_candidate *c = get(d->var)) ++c->whole_accesses;
        return walk_continue;
    }
    ir_visitor_status enter_dereference_record(ir_dereference_record *d) override {
        // A field of a variable is no whole access. Any other record operand is walked: a whole
        // use of a structure inside it (an array index comparing two of them) must count.
        return d->record->as_dereference_variable() != nullptr ? walk_continue_with_parent : walk_continue;
    }
    ir_visitor_status enter_assignment(ir_assignment *a) override {
        // A plain copy of one whole variable to another can become one copy per field.
        if (as_whole_variable(a->lhs) != nullptr && as_whole_variable(a->rhs) != nullptr && a->condition == nullptr)
            return walk_continue_with_parent;
        return walk_continue;
    }
};

class ir_structure_splitting_visitor : public ir_rvalue_visitor {
public:
    explicit ir_structure_splitting_visitor(exec_node_list *candidates) : candidates_(candidates) {}

    void rewrite_rvalue(ir_rvalue **place) override {
        ir_dereference_record *d = *place != nullptr ? (*place)->as_dereference_record() : nullptr;
        ir_dereference_variable *record = d != nullptr ? d->record->as_dereference_variable() : nullptr;
        structure_candidate *c = record != nullptr ? find(record->var) : nullptr;
        if (c == nullptr) return;
        const int field = glsl_type_field_index(c->var->type, d->field_name);
        if (field < 0) return;
        *place = ir_new<ir_dereference_variable>(c->mem_ctx, c->components[field]);
    }

    ir_visitor_status leave_assignment(ir_assignment *a) override {
        ir_dereference_variable *lhs = as_whole_variable(a->lhs);
        ir_dereference_variable *rhs = as_whole_variable(a->rhs);
        structure_candidate *lhs_split = lhs != nullptr ? find(lhs->var) : nullptr;
        structure_candidate *rhs_split = rhs != nullptr ? find(rhs->var) : nullptr;
        if ((lhs_split == nullptr && rhs_split == nullptr) || a->condition != nullptr) {
            rewrite_rvalue(&a->rhs);
            ir_rvalue *target = a->lhs;
            rewrite_rvalue(&target);
            a->lhs = static_cast<ir_dereference *>(target);
            rewrite_rvalue(&a->condition);
            return walk_continue;
        }
        // A whole copy: one assignment per field, in field order, then the copy goes.
        structure_candidate *owner = lhs_split != nullptr ? lhs_split : rhs_split;
        const glsl_type_desc *t = owner->var->type;
        for (unsigned i = 0; i < t->length; ++i) {
            ir_assignment *field = ir_new<ir_assignment>(owner->mem_ctx, field_of(lhs_split, a->lhs, i, owner),
                                                         field_of(rhs_split, a->rhs, i, owner));
            if (field != nullptr) a->link_before(field);
        }
        a->unlink();
        return walk_continue;
    }

private:
    structure_candidate *find(const ir_variable *v) { return split_find<structure_candidate>(candidates_, v); }

    // Field i of one side of a whole copy: its own variable when that side is split, else a
    // field reference of a copy of the side.
    static ir_rvalue *field_of(structure_candidate *side, ir_rvalue *whole, unsigned i, structure_candidate *owner) {
        if (side != nullptr) return ir_new<ir_dereference_variable>(owner->mem_ctx, side->components[i]);
        return ir_new<ir_dereference_record>(owner->mem_ctx, whole->clone_rvalue(owner->mem_ctx, nullptr),
                                             owner->var->type->members[i].name);
    }

    exec_node_list *candidates_;
};

}  // namespace

bool do_split_structures(exec_node_list *instructions) {
    ir_structure_reference_visitor refs;
    ir_walk_list(&refs, instructions, true);
    for (structure_candidate *c : exec_list_range<structure_candidate>(refs.candidates))
        if (!c->declared || c->whole_accesses != 0) c->unlink();
    if (refs.candidates.is_empty()) return false;
    const bool declared = refs.declare_components(
        [](const structure_candidate *c) { return unsigned(c->var->type->length); },
        [](const structure_candidate *c, unsigned i, char *name, size_t size) {
            const glsl_struct_field &field = c->var->type->members[i];
            snprintf(name, size, "%s_%s", c->var->name != nullptr ? c->var->name : "", field.name);
            return field.type;
        });
    if (!declared) return false;
    ir_structure_splitting_visitor split(&refs.candidates);
    ir_walk_list(&split, instructions, true);
    return true;
}
