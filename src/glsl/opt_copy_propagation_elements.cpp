// Channel-wise copy propagation: after v.xy = u.zw, a read of v.yx reads u.wz, for scalar and
// vector variables, until either side is written.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "util/pool.h"

namespace {

struct available_channel_copy : exec_node {
    ir_variable *lhs;
    ir_variable *rhs;
    unsigned mask;
    int swizzle[4];  // source channel of each destination channel
};

struct channel_kill : exec_node {
    ir_variable *var;
    unsigned mask;
};

class ir_copy_propagation_elements_visitor : public ir_rvalue_visitor {
public:
    ir_copy_propagation_elements_visitor() : pool_(pool_new_context()) {
        available_ = exec_node_list_alloc(pool_);
        kills_ = exec_node_list_alloc(pool_);
    }
    ~ir_copy_propagation_elements_visitor() override { pool_free(pool_); }
    ir_copy_propagation_elements_visitor(const ir_copy_propagation_elements_visitor &) = delete;
    ir_copy_propagation_elements_visitor &operator=(const ir_copy_propagation_elements_visitor &) = delete;

    bool progress = false;

    void rewrite_rvalue(ir_rvalue **place) override {
        if (in_assignment_target || *place == nullptr) return;
        ir_rvalue *r = *place;
        ir_dereference_variable *deref = r->as_dereference_variable();
        int read[4] = {0, 1, 2, 3};
        unsigned count;
        if (ir_swizzle *s = r->as_swizzle()) {
            deref = s->val->as_dereference_variable();
            if (deref == nullptr) return;
            for (unsigned i = 0; i < 4; ++i) read[i] = int(s->component(i));
            count = s->type->rows;
        } else if (deref != nullptr) {
            count = deref->type->rows;
        } else {
            return;
        }
        if (!ir_type_is_trackable(deref->var->type) || count > 4) return;
        ir_variable *source[4] = {nullptr, nullptr, nullptr, nullptr};
        int source_channel[4] = {0, 0, 0, 0};
        for (available_channel_copy *c : exec_list_range<available_channel_copy>(*available_)) {
            if (c->lhs != deref->var) continue;
            for (unsigned i = 0; i < count; ++i) {
                if ((c->mask & (1u << read[i])) == 0) continue;
                source[i] = c->rhs;
                source_channel[i] = c->swizzle[read[i]];
            }
        }
        if (source[0] == nullptr) return;
        bool noop = source[0] == deref->var;
        for (unsigned i = 0; i < count; ++i) {
            if (source[i] != source[0]) return;
            if (source_channel[i] != read[i]) noop = false;
        }
        if (noop) return;
        if (shader_ctx_ == nullptr) shader_ctx_ = ir_node_context(deref);
        unsigned components[4];
        for (unsigned i = 0; i < 4; ++i) components[i] = unsigned(source_channel[i]);
        *place = ir_new<ir_swizzle>(shader_ctx_, ir_new<ir_dereference_variable>(shader_ctx_, source[0]), components, count);
        progress = true;
    }

    ir_visitor_status leave_swizzle(ir_swizzle *) override { return walk_continue; }

    ir_visitor_status leave_assignment(ir_assignment *a) override {
        ir_variable *v = a->lhs->referenced_variable();
        if (v != nullptr && ir_type_is_trackable(v->type))
            kill(v, a->lhs->kind == ir_kind_dereference_variable ? (a->write_mask & 0xFu) : ~0u);
        add_copy(a);
        return walk_continue;
    }

    ir_visitor_status enter_function_signature(ir_function_signature *sig) override {
        const block_state saved = open_block(false);
        ir_walk_list(this, &sig->body, true);
        available_ = saved.available;
        kills_ = saved.kills;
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

private:
    struct block_state {
        exec_node_list *available;
        exec_node_list *kills;
        bool killed_all;
    };

    block_state open_block(bool copy_outer) {
        const block_state saved{available_, kills_, killed_all_};
        available_ = exec_node_list_alloc(pool_);
        kills_ = exec_node_list_alloc(pool_);
        killed_all_ = false;
        if (copy_outer)
            for (available_channel_copy *c : exec_list_range<available_channel_copy>(*saved.available))
                append_copy(c->lhs, c->rhs, c->mask, c->swizzle);
        return saved;
    }

    void branch(exec_node_list *list, bool copy_outer) {
        const block_state saved = open_block(copy_outer);
        ir_walk_list(this, list, true);
        exec_node_list *inner_kills = kills_;
        if (killed_all_) saved.available->make_empty();
        available_ = saved.available;
        kills_ = saved.kills;
        killed_all_ = killed_all_ || saved.killed_all;
        for (channel_kill *k : exec_list_range<channel_kill>(*inner_kills)) kill(k->var, k->mask);
    }

    void append_copy(ir_variable *lhs, ir_variable *rhs, unsigned mask, const int swizzle[4]) {
        available_channel_copy *c = static_cast<available_channel_copy *>(pool_zalloc(pool_, sizeof(available_channel_copy)));
        if (c == nullptr) return;
        ::new (c) available_channel_copy();
        c->lhs = lhs;
        c->rhs = rhs;
        c->mask = mask;
        for (unsigned i = 0; i < 4; ++i) c->swizzle[i] = swizzle[i];
        available_->append_node(c);
    }

    void kill(ir_variable *v, unsigned mask) {
        for (available_channel_copy *c : exec_list_range<available_channel_copy>(*available_)) {
            if (c->lhs == v) {
                c->mask &= ~mask;
                if (c->mask == 0) {
                    c->unlink();
                    continue;
                }
            }
            if (c->rhs == v) c->unlink();
        }
        channel_kill *k = static_cast<channel_kill *>(pool_zalloc(pool_, sizeof(channel_kill)));
        if (k == nullptr) return;
        ::new (k) channel_kill();
        k->var = v;
        k->mask = mask;
        kills_->append_node(k);
    }

    void add_copy(ir_assignment *a) {
        if (a->condition != nullptr) return;
        ir_dereference_variable *lhs = a->lhs->as_dereference_variable();
        if (lhs == nullptr || !ir_type_is_trackable(lhs->var->type)) return;
        int source_channels[4] = {0, 1, 2, 3};
        ir_dereference_variable *rhs = a->rhs->as_dereference_variable();
        if (ir_swizzle *s = a->rhs->as_swizzle()) {
            rhs = s->val->as_dereference_variable();
            for (unsigned i = 0; i < 4; ++i) source_channels[i] = int(s->component(i));
        }
        if (rhs == nullptr) return;
        int swizzle[4] = {0, 0, 0, 0};
        unsigned mask = a->write_mask & 0xFu;
        unsigned next = 0;
        for (unsigned i = 0; i < 4; ++i)
            if ((mask & (1u << i)) != 0) swizzle[i] = source_channels[next++];
        if (lhs->var == rhs->var) {
            // A channel read from a channel this assignment writes does not hold a copy.
            for (unsigned i = 0; i < 4; ++i)
                if ((a->write_mask & (1u << source_channels[i])) != 0) mask &= ~(1u << i);
        }
        append_copy(lhs->var, rhs->var, mask, swizzle);
    }

    void *pool_;
    void *shader_ctx_ = nullptr;
    exec_node_list *available_;
    exec_node_list *kills_;
    bool killed_all_ = false;
};

}  // namespace

bool do_copy_propagation_elements(exec_node_list *instructions) {
    ir_copy_propagation_elements_visitor v;
    ir_walk_list(&v, instructions, true);
    return v.progress;
}
