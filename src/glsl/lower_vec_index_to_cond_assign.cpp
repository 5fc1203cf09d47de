// Vector indexing to conditional assignments: vector_extract(v, i) becomes a comparison of i
// with every component index, each guarding a copy of that component.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

// Each method passes the child slots of its node to convert, which links the comparison and copies
// before the current statement and hands back a reference to the result for that slot.
class ir_vec_index_to_cond_assign_visitor : public ir_hierarchical_visitor {
public:
    bool progress = false;

    ir_rvalue *convert(ir_rvalue *value) {
        ir_expression *e = value != nullptr ? value->as_expression() : nullptr;
        // Anything that is not a vector extract comes back unchanged, null included, so callers
        // can store the result without a test.
        if (e == nullptr || e->operation != ir_op_vector_extract || current_statement == nullptr) return value;
        void *ctx = ir_node_context(current_statement);
        ir_instruction *at = current_statement;
        auto ref = [&](ir_variable *v) { return ir_new<ir_dereference_variable>(ctx, v); };
        ir_rvalue *vec = e->operands[0];
        const unsigned n = vec->type->components();
        ir_variable *index = ir_new<ir_variable>(ctx, &glsl_type_int, "vec_index_tmp_i", ir_var_temporary);
        at->link_before(index);
        // The index and the vector are each saved to a temporary, so both are evaluated once
        // although the copies below read the vector once per component.
        at->link_before(ir_new<ir_assignment>(ctx, ref(index), e->operands[1], nullptr, 1u));
        ir_variable *copy = ir_new<ir_variable>(ctx, vec->type, "vec_value_tmp", ir_var_temporary);
        at->link_before(copy);
        at->link_before(ir_new<ir_assignment>(ctx, ref(copy), vec, nullptr, (1u << n) - 1u));
        ir_variable *result = ir_new<ir_variable>(ctx, e->type, "vec_index_tmp_v", ir_var_temporary);
        at->link_before(result);
        ir_variable *cond = ir_new<ir_variable>(ctx, glsl_type_bool_vec(n), "dereference_condition", ir_var_temporary);
        at->link_before(cond);
        const unsigned xs[4] = {0, 0, 0, 0};
        ir_rvalue *replicated = n > 1 ? static_cast<ir_rvalue *>(ir_new<ir_swizzle>(ctx, ref(index), xs, n)) : ref(index);
        // The constant holds 0 to n - 1. For a vec3 and index 2 the comparison with (0, 1, 2)
        // gives (false, false, true), so only the third guarded copy takes effect.
        ir_constant_data data{};
        for (unsigned k = 0; k < n; ++k) data.i[k] = int32_t(k);
        ir_constant *values = ir_new<ir_constant>(ctx, glsl_type_int_vec(n), &data);
        at->link_before(ir_new<ir_assignment>(ctx, ref(cond), ir_new<ir_expression>(ctx, int(ir_op_equal), replicated, values),
                                              nullptr, (1u << n) - 1u));
        for (unsigned k = 0; k < n; ++k) {
            ir_rvalue *guard = n > 1 ? static_cast<ir_rvalue *>(ir_new<ir_swizzle>(ctx, ref(cond), k, 0u, 0u, 0u, 1u)) : ref(cond);
            at->link_before(ir_new<ir_assignment>(ctx, ref(result), ir_new<ir_swizzle>(ctx, ref(copy), k, 0u, 0u, 0u, 1u),
                                                  guard, 1u));
        }
        progress = true;
        return ref(result);
    }

    ir_visitor_status enter_if(ir_if *i) override {
        i->condition = convert(i->condition);
        return walk_continue;
    }
    ir_visitor_status enter_return(ir_return *r) override {
        r->value = convert(r->value);
        return walk_continue;
    }
    ir_visitor_status enter_call(ir_call *call) override {
        for (ir_rvalue *param : exec_list_range<ir_rvalue>(call->parameters)) {
            ir_rvalue *converted = convert(param);
            // Parameters are list nodes rather than pointer slots, so a changed one is swapped
            // within the list, and an unchanged one must not replace itself.
            if (converted != param) param->replace_with(converted);
        }
        return walk_continue;
    }
    ir_visitor_status enter_swizzle(ir_swizzle *s) override {
        s->val = convert(s->val);
        return walk_continue;
    }
    ir_visitor_status enter_expression(ir_expression *e) override {
        const unsigned n = ir_expression_operand_count(e);
        for (unsigned i = 0; i < n && i < 4; ++i) e->operands[i] = convert(e->operands[i]);
        return walk_continue;
    }
    // Runs on leaving, when extracts nested inside the right side are already converted. Their
    // statements therefore stand ahead of the ones linked here, which may read their results.
    ir_visitor_status leave_assignment(ir_assignment *a) override {
        a->rhs = convert(a->rhs);
        a->condition = convert(a->condition);
        return walk_continue;
    }
};

}  // namespace

// Makes a single walk and returns whether it replaced an extract.
bool lower_vec_index_to_cond_assign(exec_node_list *instructions) {
    ir_vec_index_to_cond_assign_visitor v;
    v.run(instructions);
    return v.progress;
}
