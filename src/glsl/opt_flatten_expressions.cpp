// Expression flattening: every expression with a matrix operand moves into a temporary of
// its own, assigned just before the statement that uses it. Inner expressions move first.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

bool has_matrix_operand(const ir_expression *e) {
    for (unsigned i = 0; i < e->num_operands(); ++i)
        if (e->operands[i] && e->operands[i]->type->is_matrix()) return true;
    return false;
}

class flattening_visitor : public ir_rvalue_visitor {
public:
    void rewrite_rvalue(ir_rvalue **place) override {
        ir_expression *e = *place ? (*place)->as_expression() : nullptr;
        if (!e || !current_statement || !has_matrix_operand(e)) return;
        void *ctx = ir_node_context(e);
        ir_variable *t = ir_new<ir_variable>(ctx, e->type, "flattening_tmp", ir_var_temporary);
        current_statement->link_before(t);
        current_statement->link_before(ir_new<ir_assignment>(ctx, ir_new<ir_dereference_variable>(ctx, t), e));
        *place = ir_new<ir_dereference_variable>(ctx, t);
    }
};

}  // namespace

void do_expression_flattening(exec_node_list *instructions) {
    flattening_visitor v;
    for (exec_node *n = instructions->head(); !n->is_tail_sentinel();) {
        exec_node *next = n->next;
        static_cast<ir_instruction *>(n)->accept_hierarchical(&v);
        n = next;
    }
}
