// Array splitting: a local array or matrix indexed only by constants becomes one variable per
// element or column.
#include <stdio.h>

#include "glsl/ir_optimization.h"
#include "glsl/opt_split_reference.h"

namespace {

// Gives separate variables to local arrays and matrices whose uses all go through constant
// indexes, in two walks over the instructions. The first walk collects candidates and clears split
// on any that is used whole or with a computed index. do_split_arrays then drops those that must
// stay whole and declares the component variables. The second walk replaces indexed reads and
// writes by the matching component, so it relies on the candidate list having been pruned before
// it starts.
bool is_array_candidate(const ir_variable *v) {
    if (v->mode() != ir_var_auto && v->mode() != ir_var_temporary) return false;
    const glsl_type_desc *t = v->type;
    // Untrusted shaders: a long array would become as many variables; it stays an array.
    if (t->is_array()) return t->length != 0 && t->length <= ir_max_split_array_length;
    return t->is_matrix();
}

struct array_candidate : split_candidate_base {
    unsigned size;  // elements, or columns of a matrix
    bool split;

    static bool accepts(const ir_variable *v) { return is_array_candidate(v); }
    void start() {
        size = var->type->is_array() ? var->type->length : var->type->columns;
        split = true;
    }
};

class ir_array_reference_visitor : public split_reference_visitor<array_candidate> {
public:
    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        // A variable reached here is used without an index, for example in a whole-array copy, and
        // so needs to stay in one piece. Indexed uses don't arrive here, because
        // enter_dereference_array keeps the walk away from the variable under the index.
        if (array_candidate *c = get(d->var)) c->split = false;
        return walk_continue;
    }
    ir_visitor_status enter_dereference_array(ir_dereference_array *d) override {
        ir_dereference_variable *array = d->array->as_dereference_variable();
        if (array == nullptr) return walk_continue;
        if (d->index->as_constant() == nullptr)
            if (array_candidate *c = get(array->var)) c->split = false;
        // The index is walked by hand because it can hold references of its own: in a[b[1]] the
        // inner b is still checked, while a has just lost split. Walking d->array as well would
        // count the array as used whole.
        d->index->accept_hierarchical(this);
        return walk_continue_with_parent;
    }
};

class ir_array_splitting_visitor : public ir_rvalue_visitor {
public:
    explicit ir_array_splitting_visitor(exec_node_list *candidates) : candidates_(candidates) {}

    void split_deref(ir_rvalue **place) {
        ir_dereference_array *d = *place != nullptr ? (*place)->as_dereference_array() : nullptr;
        ir_dereference_variable *array = d != nullptr ? d->array->as_dereference_variable() : nullptr;
        if (array == nullptr) return;
        array_candidate *c = split_find<array_candidate>(candidates_, array->var);
        if (c == nullptr) return;
        ir_constant *index = d->index->as_constant();
        if (index == nullptr) return;
        const int32_t i = index->type->base_kind == GLSL_KIND_UINT ? int32_t(index->value.u[0] & 0x7FFFFFFFu) : index->value.i[0];
        ir_variable *target;
        // With a size of 4, indexes 0 to 3 pick a component. A constant 4 or -1 names no element,
        // so the access goes to a fresh temporary that is given no value, and components[] is
        // never read out of bounds.
        if (i >= 0 && uint32_t(i) < c->size) {
            target = c->components[i];
        } else {
            target = ir_new<ir_variable>(c->mem_ctx, d->type, "undef", ir_var_temporary);
            c->components[0]->link_before(target);
        }
        *place = ir_new<ir_dereference_variable>(c->mem_ctx, target);
    }

    void rewrite_rvalue(ir_rvalue **place) override { split_deref(place); }

    ir_visitor_status leave_assignment(ir_assignment *a) override {
        ir_rvalue *lhs = a->lhs;
        split_deref(&lhs);
        // The cast holds because split_deref either leaves the place alone or stores a variable
        // dereference in it.
        a->lhs = static_cast<ir_dereference *>(lhs);
        a->lhs->accept_hierarchical(this);
        split_deref(&a->rhs);
        a->rhs->accept_hierarchical(this);
        if (a->condition != nullptr) {
            split_deref(&a->condition);
            a->condition->accept_hierarchical(this);
        }
        return walk_continue;
    }

private:
    exec_node_list *candidates_;
};

}  // namespace

bool do_split_arrays(exec_node_list *instructions, bool linked) {
    ir_array_reference_visitor refs;
    ir_walk_list(&refs, instructions, true);
    if (!linked) {
        // Globals other shaders may see stay whole before linking.
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*instructions)) {
            ir_variable *v = ir->as_variable();
            if (v == nullptr) continue;
            if (array_candidate *c = split_find<array_candidate>(&refs.candidates, v)) c->unlink();
        }
    }
    // This needs the finished reference walk, since even the last instruction can clear split.
    // Candidates whose declaration was not met go too.
    for (array_candidate *c : exec_list_range<array_candidate>(refs.candidates))
        if (!c->declared || !c->split) c->unlink();
    if (refs.candidates.is_empty()) return false;
    const bool declared = refs.declare_components(
        [](const array_candidate *c) { return c->size; },
        [](const array_candidate *c, unsigned i, char *name, size_t size) {
            snprintf(name, size, "%s_%u", c->var->name != nullptr ? c->var->name : "", i);
            // A matrix is split by columns: one with 2 columns and 3 rows gives two vectors of 3
            // components, named like m_0 and m_1.
            const glsl_type_desc *t = c->var->type;
            return t->is_array() ? t->element : glsl_type_vec_of_kind(t->base_kind, t->rows);
        });
    // Leaving before the second walk keeps the references on the original variables.
    if (!declared) return false;
    ir_array_splitting_visitor split(&refs.candidates);
    ir_walk_list(&split, instructions, true);
    return true;
}
