// Conditional discard: an if whose only instruction is a discard becomes a discard under the
// if's condition.
#include "glsl/ir_builder.h"
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

class opt_conditional_discard_visitor : public ir_hierarchical_visitor {
public:
    bool progress = false;

    // Ifs are statements: nothing below an assignment can hold one.
    ir_visitor_status enter_assignment(ir_assignment *) override { return walk_continue_with_parent; }
    ir_visitor_status leave_if(ir_if *i) override {
        exec_node *only = i->then_list.first_node();
        if (only == nullptr || only->next != &i->then_list.tail_sentinel || !i->else_list.is_empty())
            return walk_continue;
        ir_discard *d = ir_instruction::from_link(only)->as_discard();
        if (d == nullptr) return walk_continue;
        // A discard with a condition of its own discards only when both hold.
        ir_rvalue *condition = i->condition;
        if (d->condition != nullptr) {
            condition = ir_build_binop(ir_op_logic_and, i->condition, d->condition);
            if (condition == nullptr) return walk_continue;
        }
        d->unlink();
        d->condition = condition;
        i->replace_with(d);
        progress = true;
        return walk_continue;
    }
};

}  // namespace

bool do_conditional_discard(exec_node_list *instructions) {
    opt_conditional_discard_visitor v;
    v.run(instructions);
    return v.progress;
}
