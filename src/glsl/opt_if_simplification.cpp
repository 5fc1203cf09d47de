// If simplification: ifs with a constant condition or two empty branches go, and an if with
// only an else branch becomes one on the negated condition.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

class ir_if_simplification_visitor : public ir_hierarchical_visitor {
public:
    bool progress = false;

    ir_visitor_status enter_assignment(ir_assignment *) override { return walk_continue_with_parent; }

    ir_visitor_status leave_if(ir_if *i) override {
        if (i->then_list.is_empty() && i->else_list.is_empty()) {
            i->unlink();
            progress = true;
            return walk_continue;
        }
        ir_constant *c = i->condition->kind == ir_kind_texture ? nullptr : i->condition->evaluate_constant(nullptr);
        if (c == nullptr) {
            if (!i->then_list.is_empty()) return walk_continue;
            ir_expression *negated = ir_new<ir_expression>(ir_node_context(i->condition), int(ir_op_logic_not),
                                                           i->condition->type, i->condition);
            if (negated == nullptr) return walk_continue;
            i->condition = negated;
            i->then_list.take_all_nodes(&i->else_list);
            progress = true;
            return walk_continue;
        }
        exec_node_list *kept = c->value.b[0] != 0 ? &i->then_list : &i->else_list;
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*kept)) {
            ir->unlink();
            i->link_before(ir);
        }
        i->unlink();
        progress = true;
        return walk_continue;
    }
};

}  // namespace

bool do_if_simplification(exec_node_list *instructions) {
    ir_if_simplification_visitor v;
    v.run(instructions);
    return v.progress;
}
