// Common subexpression elimination: expressions and texture lookups over read-only variables
// computed more than once in a run of straight-line code are computed once into a temporary.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "util/pool.h"

namespace {

struct available_expression : exec_node {
    ir_rvalue **slot;
    ir_instruction *top_level;
    ir_variable *tmp;
};

void flag_writable(ir_instruction *ir, void *data) {
    ir_dereference_variable *d = ir->as_dereference_variable();
    if (d != nullptr && !d->var->read_only()) *static_cast<bool *>(data) = false;
}

bool is_cse_candidate(ir_rvalue *r) {
    if (!(r->type->is_numeric() && r->type->columns == 1)) return false;
    if (r->kind != ir_kind_expression && r->kind != ir_kind_texture) return false;
    bool candidate = true;
    ir_walk_with_callbacks(r, flag_writable, &candidate, nullptr);
    return candidate;
}

class contains_rvalue_visitor : public ir_rvalue_visitor {
public:
    explicit contains_rvalue_visitor(ir_rvalue *target) : target_(target) {}
    bool found = false;
    void rewrite_rvalue(ir_rvalue **place) override {
        if (*place == target_) found = true;
    }

private:
    ir_rvalue *target_;
};

class cse_visitor : public ir_rvalue_visitor {
public:
    cse_visitor() : pool_(pool_new_context()) { available_ = exec_node_list_alloc(pool_); }
    ~cse_visitor() override { pool_free(pool_); }
    cse_visitor(const cse_visitor &) = delete;
    cse_visitor &operator=(const cse_visitor &) = delete;

    bool progress = false;

    void rewrite_rvalue(ir_rvalue **place) override {
        ir_rvalue *r = *place;
        if (r == nullptr || !is_cse_candidate(r)) return;
        available_expression *found = nullptr;
        for (available_expression *e : exec_list_range<available_expression>(*available_)) {
            if ((*e->slot)->equals(r)) {
                found = e;
                break;
            }
        }
        if (found == nullptr) {
            add(place);
            return;
        }
        if (found->tmp == nullptr) {
            void *ctx = ir_node_context(r);
            ir_rvalue *moved = *found->slot;
            ir_variable *tmp = ir_new<ir_variable>(ctx, r->type, "cse", ir_var_temporary);
            ir_assignment *a = ir_new<ir_assignment>(ctx, ir_new<ir_dereference_variable>(ctx, tmp), moved, nullptr,
                                                     (1u << r->type->rows) - 1u);
            if (tmp == nullptr || a == nullptr) return;
            found->top_level->link_before(tmp);
            found->top_level->link_before(a);
            *found->slot = ir_new<ir_dereference_variable>(ctx, tmp);
            found->tmp = tmp;
            found->slot = &a->rhs;
            // Expressions inside the moved one now stand in the new assignment.
            for (available_expression *e : exec_list_range<available_expression>(*available_)) {
                if (e == found) continue;
                contains_rvalue_visitor contains(*e->slot);
                a->accept_hierarchical(&contains);
                if (contains.found) e->top_level = a;
            }
        }
        *place = ir_new<ir_dereference_variable>(ir_node_context(r), found->tmp);
        progress = true;
    }

    ir_visitor_status enter_if(ir_if *i) override {
        i->condition->accept_hierarchical(this);
        rewrite_rvalue(&i->condition);
        empty();
        ir_walk_list(this, &i->then_list, true);
        empty();
        ir_walk_list(this, &i->else_list, true);
        empty();
        return walk_continue_with_parent;
    }
    ir_visitor_status enter_loop(ir_loop *l) override {
        empty();
        ir_walk_list(this, &l->body, true);
        empty();
        return walk_continue_with_parent;
    }
    ir_visitor_status enter_function_signature(ir_function_signature *sig) override {
        empty();
        ir_walk_list(this, &sig->body, true);
        empty();
        return walk_continue_with_parent;
    }
    ir_visitor_status enter_call(ir_call *) override { return walk_continue_with_parent; }

private:
    void add(ir_rvalue **place) {
        available_expression *e;
        if (!free_.is_empty()) {
            e = static_cast<available_expression *>(free_.head());
            e->unlink();
        } else {
            e = static_cast<available_expression *>(pool_zalloc(pool_, sizeof(available_expression)));
            if (e == nullptr) return;
            ::new (e) available_expression();
        }
        e->slot = place;
        e->top_level = current_statement;
        e->tmp = nullptr;
        available_->append_node(e);
    }
    void empty() {
        while (!available_->is_empty()) {
            exec_node *n = available_->head();
            n->unlink();
            free_.append_node(n);
        }
    }

    void *pool_;
    exec_node_list *available_;
    exec_node_list free_;
};

}  // namespace

bool do_cse(exec_node_list *instructions) {
    cse_visitor v;
    v.run(instructions);
    return v.progress;
}
