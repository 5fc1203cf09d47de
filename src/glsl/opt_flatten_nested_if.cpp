// Nested-if flattening: an if whose only then instruction is another if, neither with an else
// branch, becomes one if on the && of both conditions.
#include "glsl/ir_builder.h"
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

class nested_if_flattener : public ir_hierarchical_visitor {
public:
    bool progress = false;

    ir_visitor_status enter_assignment(ir_assignment *) override { return walk_continue_with_parent; }

    ir_visitor_status leave_if(ir_if *outer) override {
        if (!outer->else_list.is_empty()) return walk_continue;
        exec_node *only = outer->then_list.first_node();
        if (only == nullptr || only->next != &outer->then_list.tail_sentinel) return walk_continue;
        ir_if *inner = ir_instruction::from_link(only)->as_if();
        if (inner == nullptr || !inner->else_list.is_empty()) return walk_continue;
        ir_expression *both = ir_build_binop(ir_op_logic_and, outer->condition, inner->condition);
        if (both == nullptr) return walk_continue;
        outer->condition = both;
        outer->then_list.make_empty();
        outer->then_list.take_all_nodes(&inner->then_list);
        progress = true;
        return walk_continue;
    }
};

}  // namespace

bool do_flatten_nested_ifs(exec_node_list *instructions) {
    nested_if_flattener v;
    v.run(instructions);
    return v.progress;
}
