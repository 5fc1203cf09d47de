// Discard flow: a discard inside a loop also sets a "discarded" flag that makes the loop
// break, for back ends whose discard does not leave the loop.
#include <string.h>

#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

class lower_discard_flow_visitor : public ir_hierarchical_visitor {
public:
    explicit lower_discard_flow_visitor(ir_variable *discarded) : discarded_(discarded), ctx_(ir_node_context(discarded)) {}

    ir_visitor_status enter_function_signature(ir_function_signature *sig) override {
        if (strcmp(sig->function_name(), "main") == 0)
            sig->body.prepend_node(ir_new<ir_assignment>(ctx_, ref(), ir_constant::from_bool(ctx_, false)));
        return walk_continue;
    }
    ir_visitor_status enter_discard(ir_discard *d) override {
        ir_rvalue *value = d->condition ? d->condition : ir_constant::from_bool(ctx_, true);
        d->link_before(ir_new<ir_assignment>(ctx_, ref(), value));
        if (d->condition) d->condition = ref();
        return walk_continue;
    }
    ir_visitor_status enter_loop(ir_loop *l) override {
        l->body.append_node(check());
        return walk_continue;
    }
    ir_visitor_status visit_loop_jump(ir_loop_jump *j) override {
        if (j->mode == ir_jump_continue) j->link_before(check());
        return walk_continue;
    }

private:
    ir_variable *discarded_;
    void *ctx_;

    ir_dereference_variable *ref() { return ir_new<ir_dereference_variable>(ctx_, discarded_); }
    // if (discarded) break;
    ir_if *check() {
        ir_if *i = ir_new<ir_if>(ctx_, ref());
        i->then_list.append_node(ir_new<ir_loop_jump>(ctx_, int(ir_jump_break)));
        return i;
    }
};

// Whether any function of the list discards (a discard is a statement: the search passes over
// assignments).
class discard_search : public ir_hierarchical_visitor {
public:
    bool found = false;
    ir_visitor_status enter_assignment(ir_assignment *) override { return walk_continue_with_parent; }
    ir_visitor_status enter_discard(ir_discard *) override {
        found = true;
        return walk_stop;
    }
};

}  // namespace

void lower_discard_flow(exec_node_list *instructions) {
    // The nodes' own context: the list header may live outside any pool.
    if (instructions->is_empty()) return;
    // Without a discard the flag would only ever be false, and every check of it dead code
    // that the optimisation rounds spend a round of every pass removing.
    discard_search search;
    ir_walk_list(&search, instructions, true);
    if (!search.found) return;
    void *ctx = ir_node_context(instructions->head());
    ir_variable *discarded = ir_new<ir_variable>(ctx, &glsl_type_bool, "discarded", ir_var_temporary);
    if (!discarded) return;
    instructions->prepend_node(discarded);
    lower_discard_flow_visitor v(discarded);
    ir_walk_list(&v, instructions, true);
}
