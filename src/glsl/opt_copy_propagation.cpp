// Copy propagation of whole variables: after b = a, reads of b read a until either changes.
#include "glsl/ir_copy_propagation_blocks.h"

namespace {

// While an entry is listed, lhs and rhs hold the same value, so a read of lhs may read rhs
// instead; kill unlinks it once either is written.
struct available_copy : exec_node {
    ir_variable *lhs;
    ir_variable *rhs;
};

struct killed_variable : exec_node {
    ir_variable *var;
};

class ir_copy_propagation_visitor
    : public ir_copy_propagation_blocks<ir_hierarchical_visitor, ir_copy_propagation_visitor> {
public:
    bool progress = false;

    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        // A target must keep its own variable: after b = a, the b in b = c is a write, and
        // redirecting it would change a.
        if (in_assignment_target) return walk_continue;
        for (available_copy *c : exec_list_range<available_copy>(*available_)) {
            if (c->lhs != d->var) continue;
            d->var = c->rhs;
            progress = true;
            break;
        }
        return walk_continue;
    }

    ir_visitor_status enter_function(ir_function *) override { return walk_continue; }

    ir_visitor_status leave_assignment(ir_assignment *a) override {
        // The kill comes first, since it would otherwise unlink the entry add_copy makes. The
        // right side has been rewritten by now, so b = a; c = b records c as a copy of a, not of
        // b.
        if (ir_variable *v = a->lhs->referenced_variable()) kill(v);
        add_copy(a);
        return walk_continue;
    }

    void copy_entry(exec_node *n) {
        const available_copy *c = static_cast<available_copy *>(n);
        append_copy(c->lhs, c->rhs);
    }
    // Going through kill drops the variable's copies and also records the kill again, in the list
    // kills_ points to now.
    void replay_kill(exec_node *n) { kill(static_cast<killed_variable *>(n)->var); }

private:
    void append_copy(ir_variable *lhs, ir_variable *rhs) {
        available_copy *c = new_entry<available_copy>();
        if (c == nullptr) return;
        c->lhs = lhs;
        c->rhs = rhs;
        available_->append_node(c);
    }

    void kill(ir_variable *v) {
        for (available_copy *c : exec_list_range<available_copy>(*available_))
            if (c->lhs == v || c->rhs == v) c->unlink();
        killed_variable *k = new_entry<killed_variable>();
        if (k == nullptr) return;
        k->var = v;
        kills_->append_node(k);
    }

    void add_copy(ir_assignment *a) {
        // A conditional write may leave the old value in place, so it kills copies but makes none.
        if (a->condition != nullptr) return;
        ir_variable *lhs = a->whole_variable_written();
        ir_variable *rhs = a->rhs->whole_variable();
        if (lhs == nullptr || rhs == nullptr) return;
        if (lhs == rhs) {
            // A self copy does nothing: it is kept for dead-code removal, under a false condition.
            a->condition = ir_constant::from_bool(ir_node_context(a), false);
            progress = true;
            return;
        }
        if (lhs->mode() == ir_var_buffer) return;
        append_copy(lhs, rhs);
    }
};

}  // namespace

bool do_copy_propagation(exec_node_list *instructions) {
    ir_copy_propagation_visitor v;
    ir_walk_list(&v, instructions, true);
    return v.progress;
}
