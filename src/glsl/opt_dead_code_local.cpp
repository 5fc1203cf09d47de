// Local dead-code elimination: inside each basic block, components an unconditional
// assignment overwrites before anything read them are dropped from the earlier assignment.
#include "glsl/ir_optimization.h"
#include "glsl/ir_variable_refcount.h"
#include "util/flat_pointer_map.h"
#include "util/pool.h"
#include "util/pool_slab.h"

#include <utility>
#include <vector>

namespace {

struct pending_assignment : exec_node {
    ir_variable *var;
    ir_assignment *assign;
    unsigned unread;  // write-mask components nothing has read yet
};

// The assignments of a block whose components nothing has read yet, kept per variable: a read
// or a later write looks only at its own variable's entries, so a block's cost grows with its
// length and not with its length squared (a long switch gives thousands of conditional writes
// of one flag, each next to a read of the test value). One table serves every block of a pass:
// blocks are numbered as they begin, and a variable's list of another block counts as none.
class pending_table {
public:
    explicit pending_table(void *pool) : pool_(pool) {}

    void begin_block() {
        ++block_;
        block_lists_.clear();
    }
    // The variable's entries in block order; null when it has none and none is to be made.
    exec_node_list *entries(const ir_variable *v, bool create) {
        if (const stamped_list *known = by_var_.find(v); known != nullptr && known->block == block_) return known->list;
        if (!create) return nullptr;
        void *storage = pool_slab_alloc(&slab_, pool_, sizeof(exec_node_list), alignof(exec_node_list));
        exec_node_list *list = storage != nullptr ? ::new (storage) exec_node_list() : nullptr;
        if (list == nullptr) return nullptr;
        by_var_.put(v, stamped_list{block_, list});
        block_lists_.push_back({v, list});
        return list;
    }
    void kill(const ir_variable *v) {
        if (exec_node_list *list = entries(v, false)) list->make_empty();
    }
    void kill_outputs() {
        for (const auto &[v, list] : block_lists_)
            if (v->mode() == ir_var_shader_out) list->make_empty();
    }
    void add(ir_variable *v, ir_assignment *a) {
        exec_node_list *list = entries(v, true);
        auto *entry = static_cast<pending_assignment *>(
            pool_slab_alloc(&slab_, pool_, sizeof(pending_assignment), alignof(pending_assignment)));
        if (list == nullptr || entry == nullptr) return;
        ::new (entry) pending_assignment();
        entry->var = v;
        entry->assign = a;
        entry->unread = a->write_mask & 0xFu;
        list->append_node(entry);
    }

private:
    struct stamped_list {
        uint32_t block;
        exec_node_list *list;
    };

    void *pool_;
    // The lists and entries, which go with the pass's pool: carved, they cost no pool block each.
    pool_slab slab_{};
    flat_pointer_map<stamped_list> by_var_;
    std::vector<std::pair<const ir_variable *, exec_node_list *>> block_lists_;  // of the current block
    uint32_t block_ = 0;
};

class kill_for_derefs_visitor : public ir_hierarchical_visitor {
public:
    explicit kill_for_derefs_visitor(pending_table *pending) : pending_(pending) {}

    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        pending_->kill(d->var);
        return walk_continue;
    }
    ir_visitor_status leave_emit_vertex(ir_emit_vertex *) override {
        // An emitted vertex reads every output.
        pending_->kill_outputs();
        return walk_continue;
    }

private:
    pending_table *pending_;
};

// Array indices inside a left-hand side are reads.
class array_index_visit : public ir_hierarchical_visitor {
public:
    explicit array_index_visit(kill_for_derefs_visitor *kill) : kill_(kill) {}
    ir_visitor_status enter_dereference_array(ir_dereference_array *d) override {
        d->index->accept_hierarchical(kill_);
        return walk_continue;
    }

private:
    kill_for_derefs_visitor *kill_;
};

struct local_state {
    pending_table *pending;
    bool progress = false;
};

bool process_assignment(pending_table *pending, ir_assignment *a) {
    bool progress = false;
    kill_for_derefs_visitor kill(pending);
    a->rhs->accept_hierarchical(&kill);
    if (a->condition != nullptr) a->condition->accept_hierarchical(&kill);
    array_index_visit indices(&kill);
    a->lhs->accept_hierarchical(&indices);
    ir_variable *v = a->lhs->referenced_variable();
    if (v == nullptr) return false;
    exec_node_list *earlier_writes = a->condition == nullptr ? pending->entries(v, false) : nullptr;
    if (earlier_writes != nullptr) {
        if (a->lhs->kind == ir_kind_dereference_variable && ir_type_is_trackable(v->type)) {
            for (pending_assignment *e : exec_list_range<pending_assignment>(*earlier_writes)) {
                const unsigned removed = a->write_mask & e->unread;
                if (removed == 0) continue;
                ir_assignment *earlier = e->assign;
                const unsigned old_mask = earlier->write_mask;
                earlier->write_mask &= ~removed;
                e->unread &= ~removed;
                progress = true;
                if ((earlier->write_mask & 0xFu) != 0) {
                    unsigned components[4] = {0, 0, 0, 0};
                    unsigned count = 0, rhs_component = 0;
                    for (unsigned bit = 0; bit < 4; ++bit) {
                        if ((old_mask & (1u << bit)) == 0) continue;
                        if ((removed & (1u << bit)) == 0) components[count++] = rhs_component;
                        ++rhs_component;
                    }
                    ir_swizzle *s = ir_new<ir_swizzle>(ir_node_context(earlier), earlier->rhs, components, count);
                    if (s != nullptr) earlier->rhs = s;
                } else {
                    earlier->unlink();
                    e->unlink();
                }
            }
        } else if (ir_assignment_writes_whole_variable(a)) {
            for (pending_assignment *e : exec_list_range<pending_assignment>(*earlier_writes)) {
                e->assign->unlink();
                e->unlink();
                progress = true;
            }
        }
    }
    pending->add(v, a);
    return progress;
}

void dead_code_local_block(ir_instruction *first, ir_instruction *last, void *data) {
    local_state *state = static_cast<local_state *>(data);
    pending_table &pending = *state->pending;
    pending.begin_block();
    bool progress = false;
    for (exec_node *n = first;; ) {
        ir_instruction *ir = ir_instruction::from_link(n);
        exec_node *next = n->next;
        if (ir_assignment *a = ir->as_assignment()) {
            progress = process_assignment(&pending, a) || progress;
        } else {
            kill_for_derefs_visitor kill(&pending);
            ir->accept_hierarchical(&kill);
        }
        if (ir == last || next == nullptr || next->is_tail_sentinel()) break;
        n = next;
    }
    state->progress = state->progress || progress;
}

}  // namespace

bool do_dead_code_local(exec_node_list *instructions) {
    void *pool = pool_new_context();
    bool progress = false;
    {
        pending_table pending(pool);
        local_state state{&pending};
        ir_for_each_basic_block(instructions, dead_code_local_block, &state);
        progress = state.progress;
    }
    pool_free(pool);
    return progress;
}
