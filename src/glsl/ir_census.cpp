// The census of an instruction list: which expression operations and which kinds of node it
// holds, so that a lowering pass with nothing to act on can be left out without its walk.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

class census_visitor : public ir_hierarchical_visitor {
public:
    explicit census_visitor(ir_census *out) : out_(out) {}

    ir_visitor_status enter_expression(ir_expression *e) override {
        if (e->operation >= 0 && e->operation < ir_expression_operation_count) out_->set_operation(e->operation);
        const unsigned n = e->num_operands();
        for (unsigned i = 0; i < n && i < 4; ++i)
            if (e->operands[i] != nullptr && e->operands[i]->type->is_matrix()) out_->matrix_operand = true;
        return walk_continue;
    }
    ir_visitor_status enter_texture(ir_texture *t) override {
        if (t->op == ir_tg4 && t->offset != nullptr && t->offset->type->is_array()) out_->gather_offset_array = true;
        return walk_continue;
    }
    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        const ir_variable *v = d->var;
        if (v != nullptr && (v->mode() == ir_var_uniform || v->mode() == ir_var_buffer) && v->iface_type != nullptr)
            out_->block_member_read = true;
        return walk_continue;
    }
    ir_visitor_status enter_discard(ir_discard *) override {
        out_->discard = true;
        return walk_continue;
    }

private:
    ir_census *out_;
};

}  // namespace

ir_census ir_take_census(exec_node_list *instructions) {
    ir_census c;
    census_visitor v(&c);
    ir_walk_list(&v, instructions, true);
    return c;
}
