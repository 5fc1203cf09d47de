// Variable indexing to conditional assignments: a run-time index into an array or matrix
// becomes a bounded search, a chain of comparisons each guarding a copy of one element.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

// Vectors are left out, so a run-time index into a vector is not touched by this pass.
bool is_indexable(const glsl_type_desc *t) { return t->is_array() || t->is_matrix(); }

class find_variable_index : public ir_hierarchical_visitor {
public:
    ir_dereference_array *found = nullptr;
    ir_visitor_status enter_dereference_array(ir_dereference_array *d) override {
        // Constant indices are passed over, so in a[2].b[i] the dereference of b is the one found.
        // The walk stops at the first match, and further ones wait for another walk.
        if (is_indexable(d->array->type) && d->index->as_constant() == nullptr) {
            found = d;
            return walk_stop;
        }
        return walk_continue;
    }
};

// Replaces every dereference of one variable by a value.
class deref_replacer : public ir_rvalue_visitor {
public:
    deref_replacer(ir_variable *var, ir_rvalue *value) : var_(var), value_(value) {}
    void rewrite_rvalue(ir_rvalue **place) override {
        ir_dereference_variable *d = *place != nullptr ? (*place)->as_dereference_variable() : nullptr;
        // Each place receives its own clone, so one constant node never hangs in two trees.
        if (d != nullptr && d->var == var_) *place = value_->clone_rvalue(ir_node_context(d), nullptr);
    }

private:
    ir_variable *var_;
    ir_rvalue *value_;
};

// Carries what a search needs to copy an element. templ is indexed by the variable index, which
// copy_element replaces by a constant in a clone. value is the source if is_write is set and the
// destination otherwise; write_mask is used for writes only.
struct element_copier {
    ir_instruction *statement;
    ir_dereference *templ;
    ir_variable *index;
    bool is_write;
    unsigned write_mask;
    ir_variable *value;
};

class search_generator {
public:
    search_generator(element_copier *copier, void *ctx) : copier_(copier), ctx_(ctx) {}

    void generate(unsigned begin, unsigned end, exec_node_list *out) {
        // Larger ranges are halved by if statements until at most four elements remain, which one
        // vector comparison can cover. Ten elements split at 5, then at 2 and 7, leaving 0 to 1, 2
        // to 4, 5 to 6 and 7 to 9.
        if (end - begin > 4) bisect(begin, end, out);
        else linear(begin, end, out);
    }

private:
    ir_dereference_variable *ref(ir_variable *v) { return ir_new<ir_dereference_variable>(ctx_, v); }

    void copy_element(unsigned k, ir_rvalue *condition, exec_node_list *out) {
        void *sctx = ir_node_context(copier_->statement);
        ir_dereference *element = copier_->templ->clone_deref(sctx, nullptr);
        // With k = 3, a clone of a[index].f becomes a[3].f. The template itself stays unchanged
        // for the next element.
        deref_replacer replace(copier_->index, ir_constant::from_uint(sctx, k));
        element->accept_hierarchical(&replace);
        // A template that is itself the index dereference cannot happen: it is an array element.
        if (copier_->is_write) {
            out->append_node(ir_new<ir_assignment>(sctx, element, ref(copier_->value), condition, copier_->write_mask));
        } else {
            ir_dereference_variable *v = ref(copier_->value);
            const glsl_type_desc *t = copier_->value->type;
            const unsigned mask = t->is_scalar() || t->is_vector() ? (1u << t->rows) - 1u : 0u;
            out->append_node(ir_new<ir_assignment>(sctx, v, element, condition, mask));
        }
    }

    void linear(unsigned begin, unsigned end, exec_node_list *out) {
        // An array of length 0 ends here without a copy.
        if (begin == end) return;
        unsigned start = begin;
        // A read copies the first element of the range without a test. That saves a comparison,
        // and an index that matches nothing still leaves an element of the array in value. A write
        // has no such default, as it would change an element that was not addressed.
        if (!copier_->is_write) copy_element(start++, nullptr, out);
        for (; start < end; start += 4) {
            const unsigned c = end - start < 4 ? end - start : 4;
            ir_variable *cond = ir_new<ir_variable>(ctx_, glsl_type_bool_vec(c), "dereference_condition", ir_var_temporary);
            out->append_node(cond);
            const glsl_type_desc *index_type = copier_->index->type;
            ir_rvalue *replicated = ref(copier_->index);
            // The index is repeated so that a single equal tests all candidates. A read of
            // elements 0 to 3 compares it with (1, 2, 3) and gets a bvec3; a lone candidate
            // compares scalars and needs no swizzle.
            if (c > 1) {
                const unsigned xs[4] = {0, 0, 0, 0};
                replicated = ir_new<ir_swizzle>(ctx_, replicated, xs, c);
            }
            ir_constant_data data{};
            for (unsigned k = 0; k < c; ++k) data.i[k] = int32_t(start + k);
            ir_constant *values = ir_new<ir_constant>(ctx_, glsl_type_vec_of_kind(index_type->base_kind, c), &data);
            out->append_node(ir_new<ir_assignment>(ctx_, ref(cond), ir_new<ir_expression>(ctx_, int(ir_op_equal), replicated, values),
                                                   nullptr, (1u << c) - 1u));
            for (unsigned k = 0; k < c; ++k) {
                ir_rvalue *guard = ref(cond);
                if (c > 1) guard = ir_new<ir_swizzle>(ctx_, guard, k, 0u, 0u, 0u, 1u);
                copy_element(start + k, guard, out);
            }
        }
    }

    void bisect(unsigned begin, unsigned end, exec_node_list *out) {
        const unsigned middle = (begin + end) / 2;
        // The constant takes the signedness of the index so that both operands of the comparison
        // have the same type. A negative signed index goes to the lower half at each split and
        // ends in the range that starts at 0.
        ir_constant *m = copier_->index->type->base_kind == GLSL_KIND_UINT ? ir_constant::from_uint(ctx_, middle)
                                                                             : ir_constant::from_int(ctx_, int32_t(middle));
        ir_if *branch = ir_new<ir_if>(ctx_, ir_new<ir_expression>(ctx_, int(ir_op_less), ref(copier_->index), m));
        generate(begin, middle, &branch->then_list);
        generate(middle, end, &branch->else_list);
        out->append_node(branch);
    }

    element_copier *copier_;
    void *ctx_;
};

// Reads are replaced through rewrite_rvalue and assignment targets through leave_assignment; both
// rely on convert to link the search before the current statement. The four flags choose which
// kinds of variable are lowered.
class variable_index_to_cond_assign_visitor : public ir_rvalue_visitor {
public:
    variable_index_to_cond_assign_visitor(int stage, bool inputs, bool outputs, bool temps, bool uniforms)
        : stage_(stage), inputs_(inputs), outputs_(outputs), temps_(temps), uniforms_(uniforms) {}
    bool progress = false;

    void rewrite_rvalue(ir_rvalue **place) override {
        // Targets are left to leave_assignment, because replacing one by a copy of the element
        // would send the write into the temporary.
        if (in_assignment_target || *place == nullptr) return;
        ir_dereference_array *d = (*place)->as_dereference_array();
        if (d == nullptr || !qualifies(d)) return;
        ir_variable *value = convert(d, nullptr);
        if (value == nullptr) return;
        *place = ir_new<ir_dereference_variable>(ir_node_context(value), value);
        progress = true;
    }

    ir_visitor_status leave_assignment(ir_assignment *a) override {
        // The right side and condition come before the target, since converting the target moves
        // both into new statements.
        rewrite_rvalue(&a->rhs);
        rewrite_rvalue(&a->condition);
        find_variable_index find;
        a->lhs->accept_hierarchical(&find);
        // The assignment is unlinked only once convert has linked its replacement; a null result
        // leaves it in place.
        if (find.found != nullptr && needs_lowering(find.found) && convert(find.found, a) != nullptr) {
            a->unlink();
            progress = true;
        }
        return walk_continue;
    }

private:
    bool needs_lowering(ir_dereference_array *d) const {
        ir_variable *v = d->array->referenced_variable();
        // An array with no variable behind it is treated like a temporary.
        if (v == nullptr) return temps_;
        switch (v->mode()) {
        case ir_var_auto:
        case ir_var_function_in:
        case ir_var_function_inout:
        case ir_var_const_in:
        case ir_var_temporary: return temps_;
        case ir_var_uniform:
        case ir_var_buffer: return uniforms_;
        case ir_var_shader_in:
            // In stages 1 and 2 an input without the patch bit keeps its run-time index even when
            // inputs_ is set.
            if ((stage_ == 1 || stage_ == 2) && !v->has_bit(ir_var_bits::patch)) return false;
            return inputs_;
        case ir_var_shader_out: return outputs_;
        case ir_var_function_out:
            if (stage_ == 1 && !v->has_bit(ir_var_bits::patch)) return false;
            return temps_;
        default: return false;
        }
    }
    bool qualifies(ir_dereference_array *d) const {
        return d->index->as_constant() == nullptr && is_indexable(d->array->type) && needs_lowering(d);
    }

    // Returns the value variable; the statements go before the current statement.
    ir_variable *convert(ir_dereference_array *d, ir_assignment *write) {
        // The new statements need a place to go, so without one null tells the caller to leave the
        // dereference alone.
        if (current_statement == nullptr) return nullptr;
        const glsl_type_desc *t = d->array->type;
        const unsigned n = t->is_array() ? t->length : t->columns;
        void *ctx = ir_node_context(current_statement);
        ir_instruction *at = current_statement;
        ir_variable *value =
            ir_new<ir_variable>(ctx, write != nullptr ? write->rhs->type : d->type, "dereference_array_value", ir_var_temporary);
        at->link_before(value);
        if (write != nullptr) {
            const glsl_type_desc *vt = value->type;
            // The right side is saved once, because the search mentions the value again for each
            // element.
            at->link_before(ir_new<ir_assignment>(ctx, ir_new<ir_dereference_variable>(ctx, value), write->rhs, nullptr,
                                                  vt->is_scalar() || vt->is_vector() ? (1u << vt->rows) - 1u : 0u));
        }
        ir_variable *index = ir_new<ir_variable>(ctx, d->index->type, "dereference_array_index", ir_var_temporary);
        at->link_before(index);
        // The index is evaluated once too, and the comparisons read the temporary. Pointing
        // d->index at it afterwards gives copy_element the reference it looks for, so this has to
        // precede the search.
        at->link_before(ir_new<ir_assignment>(ctx, ir_new<ir_dereference_variable>(ctx, index), d->index, nullptr, 1u));
        d->index = ir_new<ir_dereference_variable>(ctx, index);
        // A write uses the whole left side as template, since d may sit deeper in it, as in
        // a[i].f.
        element_copier copier{at, write != nullptr ? write->lhs : static_cast<ir_dereference *>(d), index, write != nullptr,
                              write != nullptr ? (write->write_mask & 0xFu) : 0u, value};
        search_generator search(&copier, ir_node_context(index));
        exec_node_list list;
        search.generate(0, n, &list);
        // The condition slots of the copies are taken by the index tests, so the assignment's own
        // condition wraps the whole search in an if.
        if (write != nullptr && write->condition != nullptr) {
            ir_if *guard = ir_new<ir_if>(ctx, write->condition);
            guard->then_list.append_list(&list);
            at->link_before(guard);
        } else {
            // Each node leaves the list before it is linked elsewhere, and going from the head
            // keeps the order, which puts declarations ahead of their uses.
            while (!list.is_empty()) {
                exec_node *node = list.head();
                node->unlink();
                at->link_before(node);
            }
        }
        return value;
    }

    int stage_;
    bool inputs_, outputs_, temps_, uniforms_;
};

}  // namespace

bool lower_variable_index_to_cond_assign(int stage, exec_node_list *instructions, bool lower_inputs,
                                         bool lower_outputs, bool lower_temps, bool lower_uniforms) {
    bool first = false;
    // A target such as a[i][j] has one index replaced per walk, so walks repeat until nothing
    // changes. The first result is enough to return: without progress there the loop ends at once.
    for (int walk = 0;; ++walk) {
        variable_index_to_cond_assign_visitor v(stage, lower_inputs, lower_outputs, lower_temps, lower_uniforms);
        ir_walk_list(&v, instructions, true);
        if (walk == 0) first = v.progress;
        if (!v.progress) break;
    }
    return first;
}
