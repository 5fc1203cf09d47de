// Redundant jumps: a break or continue ending both branches of an if moves behind it, and a
// continue ending a loop body goes.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

// Null when the list is empty or ends in anything but a loop jump.
ir_loop_jump *last_jump(exec_node_list *list) {
    exec_node *last = list->last_node();
    return last != nullptr ? ir_instruction::from_link(last)->as_loop_jump() : nullptr;
}

class redundant_jumps_visitor : public ir_hierarchical_visitor {
public:
    bool progress = false;

    ir_visitor_status enter_assignment(ir_assignment *) override { return walk_continue_with_parent; }

    // Runs after both branches were walked, so a jump moved out of a nested if can end a branch
    // here and move out again.
    ir_visitor_status leave_if(ir_if *i) override {
        ir_loop_jump *then_jump = last_jump(&i->then_list);
        ir_loop_jump *else_jump = last_jump(&i->else_list);
        if (then_jump == nullptr || else_jump == nullptr || then_jump->mode != else_jump->mode) return walk_continue;
        then_jump->unlink();
        else_jump->unlink();
        // One jump replaces both. It must be linked before i is unlinked, since i marks the
        // position.
        i->link_after(then_jump);
        if (i->then_list.is_empty() && i->else_list.is_empty()) i->unlink();
        progress = true;
        return walk_continue;
    }

    // Reaching the end of the body starts the next iteration anyway, so a trailing continue goes;
    // a trailing break leaves the loop and stays.
    ir_visitor_status leave_loop(ir_loop *l) override {
        ir_loop_jump *j = last_jump(&l->body);
        if (j != nullptr && j->is_continue()) {
            j->unlink();
            progress = true;
        }
        return walk_continue;
    }
};

}  // namespace

bool do_remove_redundant_jumps(exec_node_list *instructions) {
    redundant_jumps_visitor v;
    v.run(instructions);
    return v.progress;
}
