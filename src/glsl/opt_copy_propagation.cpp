// Copy propagation of whole variables: after b = a, reads of b read a until either changes.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "util/pool.h"

namespace {

struct available_copy : exec_node {
    ir_variable *lhs;
    ir_variable *rhs;
};

struct killed_variable : exec_node {
    ir_variable *var;
};

class ir_copy_propagation_visitor : public ir_hierarchical_visitor {
public:
    ir_copy_propagation_visitor() : pool_(pool_new_context()) {
        available_ = exec_node_list_alloc(pool_);
        killed_ = exec_node_list_alloc(pool_);
    }
    ~ir_copy_propagation_visitor() override { pool_free(pool_); }
    ir_copy_propagation_visitor(const ir_copy_propagation_visitor &) = delete;
    ir_copy_propagation_visitor &operator=(const ir_copy_propagation_visitor &) = delete;

    bool progress = false;

    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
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

    ir_visitor_status enter_function_signature(ir_function_signature *sig) override {
        const block_state saved = open_block(false);
        ir_walk_list(this, &sig->body, true);
        available_ = saved.available;
        killed_ = saved.killed;
        killed_all_ = saved.killed_all;
        return walk_continue_with_parent;
    }

    ir_visitor_status enter_if(ir_if *i) override {
        i->condition->accept_hierarchical(this);
        branch(&i->then_list, true);
        branch(&i->else_list, true);
        return walk_continue_with_parent;
    }

    ir_visitor_status enter_loop(ir_loop *l) override {
        branch(&l->body, false);
        return walk_continue_with_parent;
    }

    ir_visitor_status enter_call(ir_call *call) override {
        ir_for_each_call_argument(call, [&](ir_variable *param, ir_rvalue *value) {
            if (!ir_param_is_written(param)) value->accept_hierarchical(this);
            return false;
        });
        available_->make_empty();
        killed_all_ = true;
        return walk_continue_with_parent;
    }

    ir_visitor_status leave_assignment(ir_assignment *a) override {
        if (ir_variable *v = a->lhs->referenced_variable()) kill(v);
        add_copy(a);
        return walk_continue;
    }

private:
    struct block_state {
        exec_node_list *available;
        exec_node_list *killed;
        bool killed_all;
    };

    block_state open_block(bool copy_outer) {
        const block_state saved{available_, killed_, killed_all_};
        available_ = exec_node_list_alloc(pool_);
        killed_ = exec_node_list_alloc(pool_);
        killed_all_ = false;
        if (copy_outer)
            for (available_copy *c : exec_list_range<available_copy>(*saved.available)) append_copy(c->lhs, c->rhs);
        return saved;
    }

    void branch(exec_node_list *list, bool copy_outer) {
        const block_state saved = open_block(copy_outer);
        ir_walk_list(this, list, true);
        exec_node_list *inner_killed = killed_;
        if (killed_all_) saved.available->make_empty();
        available_ = saved.available;
        killed_ = saved.killed;
        killed_all_ = killed_all_ || saved.killed_all;
        for (killed_variable *k : exec_list_range<killed_variable>(*inner_killed)) kill(k->var);
    }

    void append_copy(ir_variable *lhs, ir_variable *rhs) {
        available_copy *c = static_cast<available_copy *>(pool_zalloc(pool_, sizeof(available_copy)));
        if (c == nullptr) return;
        ::new (c) available_copy();
        c->lhs = lhs;
        c->rhs = rhs;
        available_->append_node(c);
    }

    void kill(ir_variable *v) {
        for (available_copy *c : exec_list_range<available_copy>(*available_))
            if (c->lhs == v || c->rhs == v) c->unlink();
        killed_variable *k = static_cast<killed_variable *>(pool_zalloc(pool_, sizeof(killed_variable)));
        if (k == nullptr) return;
        ::new (k) killed_variable();
        k->var = v;
        killed_->append_node(k);
    }

    void add_copy(ir_assignment *a) {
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

    void *pool_;
    exec_node_list *available_;
    exec_node_list *killed_;
    bool killed_all_ = false;
};

}  // namespace

bool do_copy_propagation(exec_node_list *instructions) {
    ir_copy_propagation_visitor v;
    ir_walk_list(&v, instructions, true);
    return v.progress;
}
