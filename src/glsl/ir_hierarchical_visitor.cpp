// The nodes' visitor entry points: accept for flat visitors and accept_hierarchical, which
// walks each node's children in a fixed order under the walk statuses.
#include "glsl/ir_visitor.h"

#include "util/hash_table.h"

// Provides two ways to traverse the IR. The flat accept makes a single visit call and leaves any
// descent to the visitor, while accept_hierarchical calls an enter method, walks the children and
// then calls the leave method. A walk_stop status travels up through every level and ends the
// whole walk; walk_continue_with_parent cuts short only the work around the node that returned it,
// and how much depends on the parent. During a walk the visitor carries the current statement and
// a flag telling whether the value being visited is written.
void ir_visit_list(exec_node_list *list, ir_visitor *visitor) {
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*list)) ir->accept(visitor);
}

ir_visitor_status ir_walk_list(ir_hierarchical_visitor *v, exec_node_list *list, bool statement_list) {
    ir_instruction *saved = v->current_statement;
    // The successor is read before the node is walked, so a visitor may unlink or replace the
    // current node. A node it inserts directly behind the current one is not walked.
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*list)) {
        // A large list's nodes lie far apart: the next one is fetched while this one's
        // children are walked (a walk of a big shader waits on memory more than it works).
        __builtin_prefetch(ir->next);
        // Call parameters and signature lists are walked without this, so the visitor keeps seeing
        // the statement that encloses them.
        if (statement_list) v->current_statement = ir;
        const ir_visitor_status s = ir->accept_hierarchical(v);
        if (s != walk_continue) return s;
    }
    // Hands the outer statement back after a nested list, so that an if's leave method sees the if
    // again rather than the last statement of a branch.
    if (statement_list) v->current_statement = saved;
    return walk_continue;
}

// Drops the final status; use run or ir_walk_list to learn whether the walk was stopped.
void ir_walk_statements(ir_hierarchical_visitor *v, exec_node_list *list) { ir_walk_list(v, list, true); }

ir_visitor_status ir_hierarchical_visitor::run(exec_node_list *list, bool statement_list) {
    return ir_walk_list(this, list, statement_list);
}

// Runs one walk with a plain visitor on the stack, so callers need no class of their own. The
// root's status is returned as it is.
ir_visitor_status ir_walk_with_callbacks(ir_instruction *node, ir_walk_callback enter, void *enter_data,
                                         ir_walk_callback leave) {
    ir_hierarchical_visitor v;
    v.enter_callback = enter;
    v.enter_data = enter_data;
    v.leave_callback = leave;
    return node->accept_hierarchical(&v);
}

namespace {

// A single child: any status but walk_continue ends the parent (continue_with_parent becomes
// walk_continue for the parent's caller). Returns true when the parent goes on.
bool single_child(ir_instruction *child, ir_hierarchical_visitor *v, ir_visitor_status *out) {
    // On false the caller returns *out at once, so the parent's remaining children and its leave
    // method are skipped.
    const ir_visitor_status s = child->accept_hierarchical(v);
    if (s == walk_continue) return true;
    *out = s == walk_stop ? walk_stop : walk_continue;
    return false;
}

// A list child: only walk_stop ends the parent.
bool list_child(exec_node_list *list, ir_hierarchical_visitor *v, bool statements, ir_visitor_status *out) {
    // walk_continue_with_parent ends just this list; the parent goes on to its next child or its
    // leave method.
    if (ir_walk_list(v, list, statements) == walk_stop) {
        *out = walk_stop;
        return false;
    }
    return true;
}

// The enter status decides whether the children are walked.
bool entered(ir_visitor_status s, ir_visitor_status *out) {
    // A refused node gets no leave call. Its walk_continue_with_parent becomes walk_continue, so a
    // visitor can skip one subtree and still have the siblings walked.
    if (s == walk_continue) return true;
    *out = s == walk_continue_with_parent ? walk_continue : walk_stop;
    return false;
}

}  // namespace

// The macro supplies the body for each class, so that the visitor receives the node as its
// concrete type.
#define IR_ACCEPT(cls, visit) \
    void cls::accept(ir_visitor *v) { v->visit(this); }
IR_ACCEPT(ir_rvalue, visit_rvalue)
IR_ACCEPT(ir_dereference_variable, visit_dereference_variable)
IR_ACCEPT(ir_dereference_array, visit_dereference_array)
IR_ACCEPT(ir_dereference_record, visit_dereference_record)
IR_ACCEPT(ir_swizzle, visit_swizzle)
IR_ACCEPT(ir_expression, visit_expression)
IR_ACCEPT(ir_texture, visit_texture)
IR_ACCEPT(ir_constant, visit_constant)
IR_ACCEPT(ir_variable, visit_variable)
IR_ACCEPT(ir_assignment, visit_assignment)
IR_ACCEPT(ir_function_signature, visit_function_signature)
IR_ACCEPT(ir_function, visit_function)
IR_ACCEPT(ir_call, visit_call)
IR_ACCEPT(ir_if, visit_if)
IR_ACCEPT(ir_loop, visit_loop)
IR_ACCEPT(ir_return, visit_return)
IR_ACCEPT(ir_discard, visit_discard)
IR_ACCEPT(ir_loop_jump, visit_loop_jump)
IR_ACCEPT(ir_emit_vertex, visit_emit_vertex)
IR_ACCEPT(ir_end_primitive, visit_end_primitive)
IR_ACCEPT(ir_barrier, visit_barrier)
#undef IR_ACCEPT

ir_visitor_status ir_rvalue::accept_hierarchical(ir_hierarchical_visitor *v) { return v->visit_rvalue(this); }
// Leaf nodes have no enter and leave pair: the visit status goes straight to the parent, where it
// can end the walk of the siblings.
ir_visitor_status ir_dereference_variable::accept_hierarchical(ir_hierarchical_visitor *v) {
    return v->visit_dereference_variable(this);
}
ir_visitor_status ir_constant::accept_hierarchical(ir_hierarchical_visitor *v) { return v->visit_constant(this); }
ir_visitor_status ir_variable::accept_hierarchical(ir_hierarchical_visitor *v) { return v->visit_variable(this); }
ir_visitor_status ir_loop_jump::accept_hierarchical(ir_hierarchical_visitor *v) { return v->visit_loop_jump(this); }
ir_visitor_status ir_barrier::accept_hierarchical(ir_hierarchical_visitor *v) { return v->visit_barrier(this); }

ir_visitor_status ir_end_primitive::accept_hierarchical(ir_hierarchical_visitor *v) {
    ir_visitor_status out = walk_continue;
    if (!entered(v->enter_end_primitive(this), &out)) return out;
    // The stream is walked without a null test, so it must be set.
    if (!single_child(stream, v, &out)) return out;
    return v->leave_end_primitive(this);
}

ir_visitor_status ir_emit_vertex::accept_hierarchical(ir_hierarchical_visitor *v) {
    ir_visitor_status out = walk_continue;
    if (!entered(v->enter_emit_vertex(this), &out)) return out;
    if (!single_child(stream, v, &out)) return out;
    return v->leave_emit_vertex(this);
}

ir_visitor_status ir_if::accept_hierarchical(ir_hierarchical_visitor *v) {
    ir_visitor_status out = walk_continue;
    if (!entered(v->enter_if(this), &out)) return out;
    // walk_continue_with_parent from the condition skips both branches and leave_if.
    if (!single_child(condition, v, &out)) return out;
    const ir_visitor_status s = ir_walk_list(v, &then_list, true);
    if (s == walk_stop) return walk_stop;
    // walk_continue_with_parent from the then list skips the else list as well.
    if (s == walk_continue && ir_walk_list(v, &else_list, true) == walk_stop) return walk_stop;
    // Reached even when a branch was cut short by walk_continue_with_parent; only walk_stop in a
    // branch prevents it.
    return v->leave_if(this);
}

ir_visitor_status ir_discard::accept_hierarchical(ir_hierarchical_visitor *v) {
    ir_visitor_status out = walk_continue;
    if (!entered(v->enter_discard(this), &out)) return out;
    // An unconditional discard has a null condition.
    if (condition != nullptr && !single_child(condition, v, &out)) return out;
    return v->leave_discard(this);
}

ir_visitor_status ir_return::accept_hierarchical(ir_hierarchical_visitor *v) {
    ir_visitor_status out = walk_continue;
    if (!entered(v->enter_return(this), &out)) return out;
    // The value is null for a return without one.
    if (value != nullptr && !single_child(value, v, &out)) return out;
    return v->leave_return(this);
}

ir_visitor_status ir_call::accept_hierarchical(ir_hierarchical_visitor *v) {
    ir_visitor_status out = walk_continue;
    if (!entered(v->enter_call(this), &out)) return out;
    if (return_storage != nullptr) {
        // The call writes its result here, so the storage is visited as a target, like the left
        // side of an assignment.
        v->in_assignment_target = true;
        const bool go_on = single_child(return_storage, v, &out);
        // Cleared before the status is tested, so that an early return cannot leave the flag set
        // for later nodes.
        v->in_assignment_target = false;
        if (!go_on) return out;
    }
    // Arguments are walked with the flag clear, out arguments included; a visitor that tracks
    // writes has to look at the callee's parameters as well.
    if (!list_child(&parameters, v, false, &out)) return out;
    return v->leave_call(this);
}

// Children are walked in the order left side, right side, condition, so a visitor meets the
// written variable before the values read.
ir_visitor_status ir_assignment::accept_hierarchical(ir_hierarchical_visitor *v) {
    ir_visitor_status out = walk_continue;
    if (!entered(v->enter_assignment(this), &out)) return out;
    // Fetches the right side while the left is being walked.
    __builtin_prefetch(rhs);
    v->in_assignment_target = true;
    const bool go_on = single_child(lhs, v, &out);
    v->in_assignment_target = false;
    if (!go_on) return out;
    if (!single_child(rhs, v, &out)) return out;
    // Unlike the two sides, a condition that returns walk_continue_with_parent does not suppress
    // leave_assignment.
    if (condition != nullptr && condition->accept_hierarchical(v) == walk_stop) return walk_stop;
    return v->leave_assignment(this);
}

ir_visitor_status ir_dereference_record::accept_hierarchical(ir_hierarchical_visitor *v) {
    ir_visitor_status out = walk_continue;
    if (!entered(v->enter_dereference_record(this), &out)) return out;
    // The target flag is left as it is: in s.f = x, the dereference of s is visited as written.
    // Only walk_stop skips the leave method.
    if (record->accept_hierarchical(v) == walk_stop) return walk_stop;
    return v->leave_dereference_record(this);
}

// Walks the index before the array. In a[i] = x, i is visited with the target flag clear and a
// with it set.
ir_visitor_status ir_dereference_array::accept_hierarchical(ir_hierarchical_visitor *v) {
    ir_visitor_status out = walk_continue;
    if (!entered(v->enter_dereference_array(this), &out)) return out;
    // The index is read, not written, even inside an assignment's left side.
    const bool was_target = v->in_assignment_target;
    v->in_assignment_target = false;
    const bool go_on = single_child(index, v, &out);
    // Restores the saved value rather than true, since the same node may also stand in a plain
    // read.
    v->in_assignment_target = was_target;
    if (!go_on) return out;
    if (array->accept_hierarchical(v) == walk_stop) return walk_stop;
    return v->leave_dereference_array(this);
}

ir_visitor_status ir_swizzle::accept_hierarchical(ir_hierarchical_visitor *v) {
    ir_visitor_status out = walk_continue;
    if (!entered(v->enter_swizzle(this), &out)) return out;
    // The value inherits the target flag, so in v.xy = e the dereference of v counts as written.
    if (val->accept_hierarchical(v) == walk_stop) return walk_stop;
    return v->leave_swizzle(this);
}

ir_visitor_status ir_texture::accept_hierarchical(ir_hierarchical_visitor *v) {
    ir_visitor_status out = walk_continue;
    if (!entered(v->enter_texture(this), &out)) return out;
    if (!single_child(sampler, v, &out)) return out;
    // The four pointers are copied before the first child is walked. If a visitor replaces one of
    // these operands on the node during the loop, the old operand is still the one walked.
    for (ir_rvalue *child : {coordinate, projector, shadow_comparator, offset}) {
        if (child != nullptr && !single_child(child, v, &out)) return out;
    }
    // level_info is skipped for opcodes that do not use it, even when it is set.
    if (uses_level_info() && level_info != nullptr && !single_child(level_info, v, &out)) return out;
    if (op == ir_txd && derivative_y != nullptr && !single_child(derivative_y, v, &out)) return out;
    return v->leave_texture(this);
}

ir_visitor_status ir_expression::accept_hierarchical(ir_hierarchical_visitor *v) {
    ir_visitor_status out = walk_continue;
    if (!entered(v->enter_expression(this), &out)) return out;
    // Read after the enter call, so an enter method that changes the operation or type gets the
    // new operand count.
    const unsigned n = num_operands();
    // Starts at 1 because operand 0 is walked immediately.
    for (unsigned i = 1; i < n && i < 4; ++i) __builtin_prefetch(operands[i]);
    for (unsigned i = 0; i < n && i < 4; ++i) {
        const ir_visitor_status s = operands[i]->accept_hierarchical(v);
        if (s == walk_stop) return walk_stop;
        // Skips the remaining operands but still calls leave_expression, unlike nodes that use
        // single_child.
        if (s == walk_continue_with_parent) break;
    }
    return v->leave_expression(this);
}

ir_visitor_status ir_function::accept_hierarchical(ir_hierarchical_visitor *v) {
    ir_visitor_status out = walk_continue;
    if (!entered(v->enter_function(this), &out)) return out;
    // Signatures are not statements, so the current statement stays what it was outside.
    if (!list_child(&signatures, v, false, &out)) return out;
    return v->leave_function(this);
}

ir_visitor_status ir_function_signature::accept_hierarchical(ir_hierarchical_visitor *v) {
    ir_visitor_status out = walk_continue;
    if (!entered(v->enter_function_signature(this), &out)) return out;
    // Parameters are walked as statements: while one is visited, the current statement is its own
    // declaration.
    if (!list_child(&parameters, v, true, &out)) return out;
    if (!list_child(&body, v, true, &out)) return out;
    return v->leave_function_signature(this);
}

ir_visitor_status ir_loop::accept_hierarchical(ir_hierarchical_visitor *v) {
    ir_visitor_status out = walk_continue;
    if (!entered(v->enter_loop(this), &out)) return out;
    // walk_continue_with_parent inside the body skips the rest of the body, and leave_loop still
    // runs.
    if (!list_child(&body, v, true, &out)) return out;
    return v->leave_loop(this);
}

namespace {
// Redirects calls to the signatures that replace their callees, for instance after functions were
// copied. The table maps an old signature pointer to the new one.
class fixup_ir_call_visitor : public ir_hierarchical_visitor {
public:
    explicit fixup_ir_call_visitor(hash_table *remap) : remap_(remap) {}
    ir_visitor_status enter_call(ir_call *call) override {
        // A callee without an entry gives null and keeps its present target.
        if (auto *sig = static_cast<ir_function_signature *>(hash_table_find(remap_, call->callee)))
            call->callee = sig;
        // Continuing lets the walk go on through the call's children and the statements behind it.
        return walk_continue;
    }

private:
    // Borrowed from the caller, who must keep it alive during the walk.
    hash_table *remap_;
};
}  // namespace

// Changes calls in place, including those nested in branches, loops and function bodies, as the
// walk descends into all of them.
void ir_fixup_calls(hash_table *remap, exec_node_list *list) {
    fixup_ir_call_visitor v(remap);
    ir_walk_list(&v, list, true);
}
