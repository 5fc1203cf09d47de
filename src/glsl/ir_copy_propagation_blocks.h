// The block handling both copy-propagation passes share: per block an available list and a
// kill list; branches start from the outer copies, loop bodies and function bodies from none,
// a call forgets everything, and what a block wrote is forgotten after it.
//
// Self provides copy_entry(exec_node *outer_entry) (append a copy of an available entry to the
// current list) and replay_kill(exec_node *kill_entry) (kill it again in the outer block).
#pragma once
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "util/pool.h"
#include "util/pool_slab.h"

template <typename Base, typename Self>
class ir_copy_propagation_blocks : public Base {
public:
    ir_copy_propagation_blocks() : pool_(pool_new_context()) {
        available_ = carve<exec_node_list>();
        kills_ = carve<exec_node_list>();
    }
    ~ir_copy_propagation_blocks() override { pool_free(pool_); }
    ir_copy_propagation_blocks(const ir_copy_propagation_blocks &) = delete;
    ir_copy_propagation_blocks &operator=(const ir_copy_propagation_blocks &) = delete;

    // Nothing flows across function boundaries.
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
    // The body may run more than once: nothing from before the loop is known in it.
    ir_visitor_status enter_loop(ir_loop *l) override {
        branch(&l->body, false);
        return walk_continue_with_parent;
    }
    // The callee may write any global; out arguments are not reads.
    ir_visitor_status enter_call(ir_call *call) override {
        ir_for_each_call_argument(call, [&](ir_variable *param, ir_rvalue *value) {
            if (!ir_param_is_written(param)) value->accept_hierarchical(this);
            return false;
        });
        available_->make_empty();
        killed_all_ = true;
        return walk_continue_with_parent;
    }

protected:
    struct block_state {
        exec_node_list *available;
        exec_node_list *kills;
        bool killed_all;
    };

    block_state open_block(bool copy_outer) {
        const block_state saved{available_, kills_, killed_all_};
        available_ = carve<exec_node_list>();
        kills_ = carve<exec_node_list>();
        killed_all_ = false;
        if (copy_outer)
            for (exec_node *n = saved.available->head(); !n->is_tail_sentinel(); n = n->next)
                static_cast<Self *>(this)->copy_entry(n);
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
        for (exec_node *n = inner_kills->head(); !n->is_tail_sentinel();) {
            exec_node *next = n->next;
            static_cast<Self *>(this)->replay_kill(n);
            n = next;
        }
    }

    // A zero-filled entry of the visitor's pool.
    template <typename T>
    T *new_entry() {
        return carve<T>();
    }

    // Lists and entries are carved from slabs of the pool (a block has two lists, a copy or a
    // kill an entry; none is freed before the pass ends).
    template <typename T>
    T *carve() {
        static_assert(alignof(T) <= 16, "slab alignment");
        void *block = pool_slab_alloc(&slab_, pool_, sizeof(T), alignof(T));
        return block != nullptr ? ::new (block) T() : nullptr;
    }

    void *pool_;
    pool_slab slab_{};
    exec_node_list *available_;
    exec_node_list *kills_;
    bool killed_all_ = false;
};
