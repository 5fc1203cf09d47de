// Constant propagation: constants assigned to scalar and vector variables are followed
// through straight-line code, and later reads of those components become constants.
#include <string.h>

#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "util/flat_pointer_map.h"
#include "util/pool.h"
#include "util/pool_slab.h"

namespace {

// Follows constants through code in execution order, keeping a list of the variable components
// whose value is known at the current point. Assignments first kill what they overwrite and then
// may add a new entry, and reads are replaced when all their components are known. Nested blocks
// work on a list of their own and hand their kills, but not their new constants, to the enclosing
// block. Calls clear everything. The lists and entries live in a pool that is freed with the
// visitor.
struct available_constant : exec_node {
    ir_variable *var;
    ir_constant *constant;
    unsigned write_mask;    // components of the variable still holding the stored value
    unsigned initial_mask;  // the k-th set bit names the component held in constant component k
};

struct killed_components : exec_node {
    ir_variable *var;
    unsigned mask;
};

// Maps a component to its place in the stored constant. For a write to y and w the mask is 0b1010,
// so w (bit 3) has one set bit below it and is found in constant component 1.
unsigned bits_below(unsigned mask, unsigned bit) {
    unsigned n = 0;
    for (unsigned i = 0; i < bit && i < 4; ++i) n += (mask >> i) & 1u;
    return n;
}

class ir_constant_propagation_visitor : public ir_rvalue_visitor {
public:
    ir_constant_propagation_visitor() : pool_(pool_new_context()) {
        available_ = carve<exec_node_list>();
        killed_ = carve<exec_node_list>();
    }
    ~ir_constant_propagation_visitor() override { pool_free(pool_); }
    // The destructor frees the pool, so a copy would free it a second time.
    ir_constant_propagation_visitor(const ir_constant_propagation_visitor &) = delete;
    ir_constant_propagation_visitor &operator=(const ir_constant_propagation_visitor &) = delete;

    bool progress = false;

    void rewrite_rvalue(ir_rvalue **place) override {
        // Propagation comes first so that folding sees the new constant, for instance in a swizzle
        // or an expression whose operands have just been replaced.
        propagate(place);
        fold(place);
    }

    ir_visitor_status leave_assignment(ir_assignment *a) override {
        fold(&a->rhs);
        if (in_assignment_target) return walk_continue;
        ir_variable *v = a->lhs->referenced_variable();
        // The kill must precede add_available, or it would remove the entry just made. It also
        // keeps each component of a variable in at most one entry. An indexed target may hit any
        // component, so all of them are killed.
        if (v != nullptr) kill(v, a->lhs->kind == ir_kind_dereference_array ? ~0u : a->write_mask);
        ir_constant *c = a->rhs->as_constant();
        // A conditional write still kills above but adds nothing, since afterwards the variable
        // may hold either value. Buffer variables are left out because their contents can change
        // without an assignment in this code.
        if (a->condition == nullptr && a->write_mask != 0 && a->lhs->kind == ir_kind_dereference_variable &&
            c != nullptr && v != nullptr && ir_type_is_trackable(v->type) && v->mode() != ir_var_buffer)
            add_available(available_, v, c, a->write_mask, a->write_mask);
        return walk_continue;
    }

    ir_visitor_status enter_if(ir_if *i) override {
        // The condition is evaluated before either branch, so it is rewritten with the outer
        // constants, before any kill from the branches.
        i->condition->accept_hierarchical(this);
        rewrite_rvalue(&i->condition);
        block(&i->then_list, true);
        // The kills of the then branch are already applied to the outer list when this copy is
        // made. The else branch may therefore know less than it could, but never something false.
        block(&i->else_list, true);
        return walk_continue_with_parent;
    }

    ir_visitor_status enter_loop(ir_loop *l) override {
        // The body starts with no constants: a value known before the loop may have been
        // overwritten by an earlier iteration.
        block(&l->body, false);
        return walk_continue_with_parent;
    }

    ir_visitor_status enter_function(ir_function *) override { return walk_continue; }

    // Nothing learnt inside a function body survives it.
    ir_visitor_status enter_function_signature(ir_function_signature *sig) override {
        const saved_state saved = begin_block();
        ir_walk_list(this, &sig->body, true);
        available_ = saved.available;
        killed_ = saved.killed;
        killed_all_ = saved.killed_all;
        block_ = saved.block;
        return walk_continue_with_parent;
    }

    ir_visitor_status enter_call(ir_call *call) override {
        ir_for_each_call_argument(call, [&](ir_variable *param, ir_rvalue *value) {
            // An argument the callee writes must stay a variable, so it is not replaced by its
            // current value.
            if (ir_param_is_written(param)) return false;
            ir_rvalue *new_value = value;
            rewrite_rvalue(&new_value);
            if (new_value == value) value->accept_hierarchical(this);
            else value->replace_with(new_value);
            return false;
        });
        // The callee may write any global.
        available_->make_empty();
        // Emptying the list covers only the current block. The flag makes block() clear the
        // enclosing lists too as the nested blocks close.
        killed_all_ = true;
        return walk_continue_with_parent;
    }

private:
    void add_available(exec_node_list *list, ir_variable *v, ir_constant *c, unsigned mask, unsigned initial) {
        available_constant *e = carve<available_constant>();
        if (e == nullptr) return;
        e->var = v;
        e->constant = c;
        e->write_mask = mask;
        e->initial_mask = initial;
        list->append_node(e);
    }

    void propagate(ir_rvalue **place) {
        ir_rvalue *value = *place;
        if (in_assignment_target || value == nullptr || !ir_type_is_trackable(value->type)) return;
        ir_dereference_variable *deref = value->as_dereference_variable();
        ir_swizzle *swizzle = value->as_swizzle();
        if (swizzle != nullptr) deref = swizzle->val->as_dereference_variable();
        if (deref == nullptr) return;
        ir_constant_data data{};
        const unsigned n = value->type->components();
        for (unsigned i = 0; i < n; ++i) {
            // For a read of v.yx, result component 0 looks up channel 1 and component 1 looks up
            // channel 0. The components may come from different entries, such as separate writes
            // to x and y.
            const unsigned channel = swizzle != nullptr ? swizzle->component(i) : i;
            available_constant *found = nullptr;
            for (available_constant *e : exec_list_range<available_constant>(*available_)) {
                if (e->var == deref->var && (e->write_mask & (1u << channel)) != 0) {
                    found = e;
                    break;
                }
            }
            // One unknown component gives up the whole read; a partly known vector is not
            // rewritten.
            if (found == nullptr) return;
            const unsigned at = bits_below(found->initial_mask, channel);
            switch (value->type->base_kind) {
            case GLSL_KIND_DOUBLE: data.d[i] = found->constant->value.d[at]; break;
            case GLSL_KIND_BOOL: data.b[i] = found->constant->value.b[at]; break;
            default: data.u[i] = found->constant->value.u[at]; break;
            }
        }
        // Allocated in the context of the IR node and not in pool_, because the constant stays in
        // the program after the pass has freed its pool.
        ir_constant *c = ir_new<ir_constant>(ir_node_context(deref), value->type, &data);
        if (c == nullptr) return;
        *place = c;
        progress = true;
    }

    void fold(ir_rvalue **place) {
        if (ir_fold_rvalue(place, true)) progress = true;
    }

    void kill(ir_variable *v, unsigned mask) {
        if (!ir_type_is_trackable(v->type)) return;
        for (available_constant *e : exec_list_range<available_constant>(*available_)) {
            if (e->var != v) continue;
            // Only write_mask shrinks. initial_mask still describes the layout of the constant:
            // after y is killed in an entry for y and w, w is still read from component 1.
            e->write_mask &= ~mask;
            if (e->write_mask == 0) e->unlink();
        }
        // The kill is recorded even when no entry was available here, because an enclosing block
        // may hold a constant for the same variable.
        if (const kill_slot *at = kill_at_.find(v); at != nullptr && at->block == block_) {
            at->entry->mask |= mask;
            return;
        }
        killed_components *k = carve<killed_components>();
        if (k == nullptr) return;
        k->var = v;
        k->mask = mask;
        killed_->append_node(k);
        kill_at_.put(v, kill_slot{block_, k});
    }

    struct saved_state {
        exec_node_list *available;
        exec_node_list *killed;
        bool killed_all;
        uint32_t block;
    };

    // Starts an empty state for a block or a function body and returns the outer one.
    saved_state begin_block() {
        const saved_state saved{available_, killed_, killed_all_, block_};
        available_ = carve<exec_node_list>();
        killed_ = carve<exec_node_list>();
        killed_all_ = false;
        block_ = ++blocks_;
        return saved;
    }

    void block(exec_node_list *list, bool copy_outer) {
        const saved_state saved = begin_block();
        if (copy_outer) {
            // The entries are copied, so a kill inside the block clears bits in its own copies;
            // the outer ones change only when the block closes.
            for (available_constant *e : exec_list_range<available_constant>(*saved.available))
                add_available(available_, e->var, e->constant, e->write_mask, e->initial_mask);
        }
        ir_walk_list(this, list, true);
        if (killed_all_) saved.available->make_empty();
        exec_node_list *inner_killed = killed_;
        available_ = saved.available;
        killed_ = saved.killed;
        killed_all_ = killed_all_ || saved.killed_all;
        block_ = saved.block;
        // Runs after the outer state is restored, so that each kill both clears the outer
        // constants and is recorded for the next block outwards.
        for (killed_components *k : exec_list_range<killed_components>(*inner_killed)) kill(k->var, k->mask);
    }

    // Lists and entries carved from one slab of the pool: none is freed before the pass ends.
    template <typename T>
    T *carve() {
        static_assert(alignof(T) <= 16, "slab alignment");
        void *block = pool_slab_alloc(&slab_, pool_, sizeof(T), alignof(T));
        return block != nullptr ? ::new (block) T() : nullptr;
    }

    // Where a variable's kill entry of a block is: blocks are numbered as they open, so an
    // entry of a closed block (or of an enclosing one) never answers for the current block.
    struct kill_slot {
        uint32_t block;
        killed_components *entry;
    };

    void *pool_;
    pool_slab slab_{};
    exec_node_list *available_ = nullptr;
    exec_node_list *killed_ = nullptr;  // the kills of the current block, each variable once
    flat_pointer_map<kill_slot> kill_at_;
    uint32_t block_ = 0, blocks_ = 0;
    bool killed_all_ = false;
};

}  // namespace

bool do_constant_propagation(exec_node_list *instructions) {
    ir_constant_propagation_visitor v;
    v.run(instructions);
    return v.progress;
}
