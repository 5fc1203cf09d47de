// Discard lowering: a discard in a branch of an if becomes an assignment to a flag and one
// discard under that flag after the if.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

// Looks at the list's own statements without entering nested blocks. A discard of an inner if is
// still found, because leave_if has by then moved it out behind that if.
ir_discard *first_discard(exec_node_list *list) {
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*list))
        if (ir_discard *d = ir->as_discard()) return d;
    return nullptr;
}

class lower_discard_visitor : public ir_hierarchical_visitor {
public:
    bool progress = false;

    // Works on leaving, so inner ifs are done first and a discard climbs one level per if: from
    // two nested ifs it ends up after the outer one.
    ir_visitor_status leave_if(ir_if *i) override {
        ir_discard *then_discard = first_discard(&i->then_list);
        ir_discard *else_discard = first_discard(&i->else_list);
        if (then_discard == nullptr && else_discard == nullptr) return walk_continue;
        void *ctx = ir_node_context(i);
        ir_variable *flag = ir_new<ir_variable>(ctx, &glsl_type_bool, "discard_cond_temp", ir_var_temporary);
        i->link_before(flag);
        // The flag must start false ahead of the if, since a path without a discard assigns
        // nothing to it.
        i->link_before(ir_new<ir_assignment>(ctx, ir_new<ir_dereference_variable>(ctx, flag), ir_constant::from_bool(ctx, false),
                                             nullptr, 1u));
        for (ir_discard *d : {then_discard, else_discard}) {
            if (d == nullptr) continue;
            ir_rvalue *condition = d->condition != nullptr ? d->condition : ir_constant::from_bool(ctx, true);
            d->replace_with(ir_new<ir_assignment>(ctx, ir_new<ir_dereference_variable>(ctx, flag), condition, nullptr, 1u));
        }
        // One node is reused for the merged discard. Its old condition already belongs to the flag
        // assignment, so it can be overwritten here.
        ir_discard *kept = then_discard != nullptr ? then_discard : else_discard;
        kept->condition = ir_new<ir_dereference_variable>(ctx, flag);
        i->link_after(kept);
        progress = true;
        return walk_continue;
    }
};

}  // namespace

bool lower_discard(exec_node_list *instructions) {
    lower_discard_visitor v;
    ir_walk_list(&v, instructions, true);
    return v.progress;
}
