// If flattening: an if nested deeper than the caller's limit whose branches hold only
// straight-line code becomes its branch instructions, each assignment predicated by the
// branch condition.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "util/hash_table.h"

namespace {

// Raises the bool behind data and otherwise leaves it alone, so one flag gathers the answer for
// both branches. Ifs need no case here: an inner if that was not flattened contains one of these
// kinds, and the walk reaches it.
void find_control_flow(ir_instruction *ir, void *data) {
    switch (ir->kind) {
    case ir_kind_call:
    case ir_kind_loop:
    case ir_kind_loop_jump:
    case ir_kind_return:
    case ir_kind_discard: *static_cast<bool *>(data) = true; break;
    default: break;
    }
}

// condition_set_ holds two kinds of pointer: the flag variables made for flattened ifs, and the
// assignments already predicated. Both matter when an outer if is flattened after its inner ones.
class ir_if_to_cond_assign_visitor : public ir_hierarchical_visitor {
public:
    explicit ir_if_to_cond_assign_visitor(int max_depth) : max_depth_(max_depth) {
        condition_set_ = hash_table_create(16, hash_table_hash_pointer, hash_table_pointers_differ);
    }
    ~ir_if_to_cond_assign_visitor() override { hash_table_destroy(condition_set_); }
    ir_if_to_cond_assign_visitor(const ir_if_to_cond_assign_visitor &) = delete;
    ir_if_to_cond_assign_visitor &operator=(const ir_if_to_cond_assign_visitor &) = delete;

    bool progress = false;

    ir_visitor_status enter_if(ir_if *) override {
        ++depth_;
        return walk_continue;
    }

    ir_visitor_status leave_if(ir_if *i) override {
        // The postfix decrement gives this if's own depth, 1 for an outermost one. With a limit of
        // 1, an if at depth 1 stays and one at depth 2 is flattened.
        const int d = depth_--;
        if (uint32_t(d) <= uint32_t(max_depth_)) return walk_continue;
        bool found = false;
        for (exec_node_list *list : {&i->then_list, &i->else_list})
            for (ir_instruction *ir : exec_list_range<ir_instruction>(*list))
                ir_walk_with_callbacks(ir, find_control_flow, &found, nullptr);
        if (found) return walk_continue;
        void *ctx = ir_node_context(i);
        ir_variable *then_var = ir_new<ir_variable>(ctx, &glsl_type_bool, "if_to_cond_assign_then", ir_var_temporary);
        i->link_before(then_var);
        // The condition is saved before any branch code moves out, because that code may overwrite
        // the variables the condition reads.
        i->link_before(ir_new<ir_assignment>(ctx, ir_new<ir_dereference_variable>(ctx, then_var), i->condition, nullptr, 1u));
        ir_dereference_variable *then_ref = ir_new<ir_dereference_variable>(ctx, then_var);
        move_predicated(&i->then_list, i, then_ref);
        hash_table_insert(condition_set_, then_var, then_var);
        if (!i->else_list.is_empty()) {
            ir_variable *else_var = ir_new<ir_variable>(ctx, &glsl_type_bool, "if_to_cond_assign_else", ir_var_temporary);
            i->link_before(else_var);
            i->link_before(ir_new<ir_assignment>(ctx, ir_new<ir_dereference_variable>(ctx, else_var),
                                                 ir_new<ir_expression>(ctx, int(ir_op_logic_not), then_ref->clone_rvalue(ctx, nullptr)),
                                                 nullptr, 1u));
            move_predicated(&i->else_list, i, ir_new<ir_dereference_variable>(ctx, else_var));
            hash_table_insert(condition_set_, else_var, else_var);
        }
        i->unlink();
        progress = true;
        return walk_continue;
    }

private:
    // Empties the list in order in front of the if, predicating assignments by a clone of q. Other
    // instructions, such as declarations, move unchanged.
    void move_predicated(exec_node_list *list, ir_if *before, ir_dereference_variable *q) {
        void *ctx = ir_node_context(before);
        while (!list->is_empty()) {
            ir_instruction *ir = ir_instruction::from_link(list->head());
            ir->unlink();
            before->link_before(ir);
            ir_assignment *a = ir->as_assignment();
            // An assignment from an inner if already tests that if's flag, so it is not predicated
            // again; the inner flag itself takes in the outer condition below.
            if (a == nullptr || hash_table_find(condition_set_, a) != nullptr) continue;
            hash_table_insert(condition_set_, a, a);
            ir_variable *target = a->lhs->referenced_variable();
            if (a->condition != nullptr) {
                a->condition = ir_new<ir_expression>(ctx, int(ir_op_logic_and), &glsl_type_bool, q->clone_rvalue(ctx, nullptr),
                                                     a->condition);
            } else if (target != nullptr && hash_table_find(condition_set_, target) != nullptr) {
                // An inner flag must be written even when q is false, or its readers would see an
                // undefined value. So inner = c becomes inner = q && c, rather than a conditional
                // write.
                a->rhs = ir_new<ir_expression>(ctx, int(ir_op_logic_and), &glsl_type_bool, q->clone_rvalue(ctx, nullptr), a->rhs);
            } else {
                a->condition = q->clone_rvalue(ctx, nullptr);
            }
        }
    }

    int max_depth_;
    int depth_ = 0;
    hash_table *condition_set_;
};

}  // namespace

// A limit of -1 turns the pass off; 0 flattens at any depth.
bool lower_if_to_cond_assign(exec_node_list *instructions, int max_depth) {
    if (max_depth == -1) return false;
    ir_if_to_cond_assign_visitor v(max_depth);
    ir_walk_list(&v, instructions, true);
    return v.progress;
}
