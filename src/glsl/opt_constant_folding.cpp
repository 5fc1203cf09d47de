// Constant folding: every rvalue whose value follows from constants becomes that constant;
// assignments and discards under a constant condition lose the condition or disappear; calls
// with a computable result become an assignment of it.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

// Replaces values computable from constants by the constants themselves, and simplifies the
// statements that depend on them. ir_fold_rvalue does the work for one place and is the single
// step behind rewrite_rvalue; the visitor folds the subtree first, so that operands are already
// constant when their parent is tried. Conditions take one more step, where a known result removes
// either the condition or the whole statement. ir_run_on_function_bodies is a separate helper that
// applies a list pass to function bodies.
bool ir_fold_rvalue(ir_rvalue **place, bool fold_textures) {
    ir_rvalue *value = *place;
    if (value == nullptr || value->kind == ir_kind_constant) return false;
    if (ir_expression *e = value->as_expression()) {
        const unsigned n = ir_expression_operand_count(e);
        // One operand that is not yet constant settles the matter, which spares the evaluation
        // below. A null operand is refused in the same way.
        for (unsigned i = 0; i < n && i < 4; ++i)
            if (e->operands[i] == nullptr || e->operands[i]->kind != ir_kind_constant) return false;
    }
    if (ir_swizzle *s = value->as_swizzle()) {
        if (s->val->kind != ir_kind_constant) return false;
    }
    if (value->kind == ir_kind_texture && !fold_textures) return false;
    ir_constant *c = value->evaluate_constant(nullptr);
    // Constant operands don't guarantee a result; without one the place keeps its old value and
    // the caller sees no progress.
    if (c == nullptr) return false;
    *place = c;
    return true;
}

bool ir_run_on_function_bodies(exec_node_list *instructions, bool (*pass)(exec_node_list *)) {
    bool progress = false;
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*instructions)) {
        ir_function *f = ir->as_function();
        if (f == nullptr) continue;
        for (ir_function_signature *sig : exec_list_range<ir_function_signature>(f->signatures))
            progress = pass(&sig->body) || progress;
    }
    return progress;
}

namespace {

class ir_constant_folding_visitor : public ir_rvalue_visitor {
public:
    bool progress = false;

    // The walk offers each place after its subtree was folded (the enter operations below walk
    // first too), so a value without a constant needs no second look.
    void rewrite_rvalue(ir_rvalue **place) override {
        if (ir_fold_rvalue(place, false)) progress = true;
    }

    // Folds a condition slot; 1 true, 0 false, -1 not constant.
    int fold_condition(ir_rvalue **condition) {
        (*condition)->accept_hierarchical(this);
        rewrite_rvalue(condition);
        ir_constant *c = (*condition)->as_constant();
        if (c == nullptr) return -1;
        // Set even when the slot held a constant from the start, because the callers then drop the
        // condition or the statement, which is a change in itself.
        progress = true;
        return c->value.b[0] != 0 ? 1 : 0;
    }

    ir_visitor_status enter_assignment(ir_assignment *a) override {
        a->rhs->accept_hierarchical(this);
        rewrite_rvalue(&a->rhs);
        if (a->condition != nullptr) {
            const int known = fold_condition(&a->condition);
            // A condition known to be true makes the assignment unconditional; one known to be
            // false means it never happens, so the statement is unlinked.
            if (known == 1) a->condition = nullptr;
            else if (known == 0) a->unlink();
        }
        return walk_continue_with_parent;
    }

    ir_visitor_status enter_discard(ir_discard *d) override {
        // A discard without a condition has nothing to fold, and fold_condition would dereference
        // the null slot.
        if (d->condition == nullptr) return walk_continue_with_parent;
        const int known = fold_condition(&d->condition);
        if (known == 1) d->condition = nullptr;
        else if (known == 0) d->unlink();
        return walk_continue_with_parent;
    }

    ir_visitor_status enter_call(ir_call *call) override {
        ir_for_each_call_argument(call, [&](ir_variable *param, ir_rvalue *value) {
            // Other arguments may name storage the callee writes to, and a constant could not take
            // its place.
            if (!ir_param_is_read_only_input(param)) return false;
            ir_rvalue *new_value = value;
            value->accept_hierarchical(this);
            rewrite_rvalue(&new_value);
            // value sits in the call's argument list, so a new constant has to be linked in at its
            // position; changing new_value alone would not reach the call.
            if (new_value != value) value->replace_with(new_value);
            return false;
        });
        ir_constant *result = call->callee->evaluate_constant_call(&call->parameters, nullptr);
        if (result != nullptr && call->return_storage != nullptr) {
            ir_assignment *a = ir_new<ir_assignment>(ir_node_context(call), static_cast<ir_rvalue *>(call->return_storage),
                                                     static_cast<ir_rvalue *>(result), nullptr);
            if (a != nullptr) call->replace_with(a);
        }
        return walk_continue_with_parent;
    }
};

}  // namespace

bool do_constant_folding(exec_node_list *instructions) {
    ir_constant_folding_visitor v;
    v.run(instructions);
    return v.progress;
}
