// The rvalue rewriting walk: every place of a node that holds an rvalue is offered to the
// pass's rewrite hook, in a fixed order per node.
#include "glsl/ir_visitor.h"

// Hands the address of each place that holds an rvalue to rewrite_rvalue, so a pass can swap the
// value where it stands; the derived visitors decide whether this happens before or after the
// children are walked. Every helper returns walk_continue, so a rewrite does not by itself cut the
// walk short. Expressions offer their first num_operands() slots, four at most.
ir_visitor_status ir_rvalue_base_visitor::offer_expression(ir_expression *e) {
    const unsigned n = e->num_operands();
    for (unsigned i = 0; i < n && i < 4; ++i) rewrite_rvalue(&e->operands[i]);
    return walk_continue;
}

ir_visitor_status ir_rvalue_base_visitor::offer_texture(ir_texture *t) {
    // The sampler is never offered: it must stay a dereference.
    rewrite_rvalue(&t->coordinate);
    rewrite_rvalue(&t->projector);
    rewrite_rvalue(&t->shadow_comparator);
    rewrite_rvalue(&t->offset);
    // ir_txd offers level_info and derivative_y together; other ops offer level_info only when
    // uses_level_info() holds.
    if (t->op == ir_txd) {
        rewrite_rvalue(&t->level_info);
        rewrite_rvalue(&t->derivative_y);
    } else if (t->uses_level_info()) {
        rewrite_rvalue(&t->level_info);
    }
    return walk_continue;
}

ir_visitor_status ir_rvalue_base_visitor::offer_swizzle(ir_swizzle *s) {
    rewrite_rvalue(&s->val);
    return walk_continue;
}

ir_visitor_status ir_rvalue_base_visitor::offer_dereference_array(ir_dereference_array *d) {
    const bool was_target = in_assignment_target;
    // An index is read even when the element is written: in a[i] = x, i is offered with the flag
    // off and a with the flag as it was.
    in_assignment_target = false;
    rewrite_rvalue(&d->index);
    in_assignment_target = was_target;
    rewrite_rvalue(&d->array);
    return walk_continue;
}

ir_visitor_status ir_rvalue_base_visitor::offer_dereference_record(ir_dereference_record *d) {
    rewrite_rvalue(&d->record);
    return walk_continue;
}

// The lhs pointer is not offered here; an index inside the target is offered by its own
// dereference node.
ir_visitor_status ir_rvalue_base_visitor::offer_assignment(ir_assignment *a) {
    rewrite_rvalue(&a->rhs);
    rewrite_rvalue(&a->condition);
    return walk_continue;
}

ir_visitor_status ir_rvalue_base_visitor::offer_call(ir_call *c) {
    for (ir_rvalue *param : exec_list_range<ir_rvalue>(c->parameters)) {
        // Parameters are links of a list, not pointer fields, so the hook works on a local pointer
        // and a changed result takes the old node's place in the list.
        ir_rvalue *holder = param;
        rewrite_rvalue(&holder);
        if (holder != param) param->replace_with(holder);
    }
    return walk_continue;
}

ir_visitor_status ir_rvalue_base_visitor::offer_discard(ir_discard *d) {
    rewrite_rvalue(&d->condition);
    return walk_continue;
}

ir_visitor_status ir_rvalue_base_visitor::offer_if(ir_if *i) {
    rewrite_rvalue(&i->condition);
    return walk_continue;
}

ir_visitor_status ir_rvalue_base_visitor::offer_return(ir_return *r) {
    rewrite_rvalue(&r->value);
    return walk_continue;
}

ir_visitor_status ir_rvalue_base_visitor::offer_emit_vertex(ir_emit_vertex *e) {
    rewrite_rvalue(&e->stream);
    return walk_continue;
}

ir_visitor_status ir_rvalue_base_visitor::offer_end_primitive(ir_end_primitive *e) {
    rewrite_rvalue(&e->stream);
    return walk_continue;
}
