// If simplification: ifs with a constant condition or two empty branches go, an if whose two
// branches each assign one plain value to the same variable becomes one assignment of a select,
// and an if with only an else branch becomes one on the negated condition.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

// A value that reads nothing but a constant or a whole variable: selecting between two of them
// costs no more than the branch that picks one.
bool plain_value(const ir_rvalue *r) {
    if (r->kind == ir_kind_swizzle) r = static_cast<const ir_swizzle *>(r)->val;
    return r->kind == ir_kind_constant || r->kind == ir_kind_dereference_variable;
}

// The branch's only instruction, when it is an unconditional assignment of a plain value to a
// whole scalar or vector variable (or some of its channels).
ir_assignment *lone_plain_assignment(const exec_node_list &list) {
    if (list.is_empty() || list.head()->next != &list.tail_sentinel) return nullptr;
    ir_assignment *a = ir_instruction::from_link(list.head())->as_assignment();
    if (a == nullptr || a->condition != nullptr || a->lhs->kind != ir_kind_dereference_variable) return nullptr;
    const glsl_type_desc *t = a->rhs->type;
    if (!(t->is_scalar() || t->is_vector()) || t->is_double() || !plain_value(a->rhs)) return nullptr;
    return a;
}

// if (c) x = a; else x = b;  becomes  x = c ? a : b  by channel, with no flow: the condition is
// read once as before, and a comparison with a NaN operand is false here as it was there.
bool select_instead_of_branch(ir_if *i) {
    ir_assignment *then_a = lone_plain_assignment(i->then_list);
    ir_assignment *else_a = lone_plain_assignment(i->else_list);
    if (then_a == nullptr || else_a == nullptr || then_a->write_mask != else_a->write_mask ||
        then_a->lhs->referenced_variable() != else_a->lhs->referenced_variable() || then_a->rhs->type != else_a->rhs->type ||
        !i->condition->type->is_scalar())
        return false;
    void *ctx = ir_node_context(i);
    const unsigned width = then_a->rhs->type->components();
    ir_rvalue *cond = i->condition;
    if (width > 1) cond = ir_new<ir_swizzle>(ctx, cond, 0u, 0u, 0u, 0u, width);
    ir_expression *select =
        cond == nullptr ? nullptr : ir_new<ir_expression>(ctx, int(ir_op_csel), then_a->rhs->type, cond, then_a->rhs, else_a->rhs);
    if (select == nullptr) return false;
    then_a->rhs = select;
    then_a->unlink();
    i->link_before(then_a);
    i->unlink();
    return true;
}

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
            if (select_instead_of_branch(i)) {
                progress = true;
                return walk_continue;
            }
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
