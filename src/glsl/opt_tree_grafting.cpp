// Tree grafting: a variable written once and read once later in the same basic block, with
// nothing in between changing the inputs of the written expression, gets the expression in
// place of the read, and the assignment goes.
#include <algorithm>
#include <vector>

#include "glsl/ir_optimization.h"
#include "glsl/ir_variable_refcount.h"
#include "util/flat_pointer_map.h"

namespace {

// The depth of an expression tree (a leaf is 1); statements: their deepest operand.
unsigned tree_depth(const ir_instruction *ir) {
    if (ir == nullptr) return 0;
    switch (ir->kind) {
    case ir_kind_expression: {
        const ir_expression *e = static_cast<const ir_expression *>(ir);
        unsigned d = 0;
        for (unsigned i = 0; i < 4; ++i) d = std::max(d, tree_depth(e->operands[i]));
        return d + 1;
    }
    case ir_kind_swizzle: return tree_depth(static_cast<const ir_swizzle *>(ir)->val) + 1;
    case ir_kind_dereference_array: {
        const ir_dereference_array *d = static_cast<const ir_dereference_array *>(ir);
        return std::max(tree_depth(d->array), tree_depth(d->index)) + 1;
    }
    case ir_kind_dereference_record: return tree_depth(static_cast<const ir_dereference_record *>(ir)->record) + 1;
    case ir_kind_texture: {
        const ir_texture *t = static_cast<const ir_texture *>(ir);
        const unsigned d = std::max({tree_depth(t->coordinate), tree_depth(t->projector), tree_depth(t->offset),
                                     tree_depth(t->shadow_comparator), tree_depth(t->level_info),
                                     tree_depth(t->derivative_y)});
        return d + 1;
    }
    case ir_kind_assignment: {
        const ir_assignment *a = static_cast<const ir_assignment *>(ir);
        return std::max({tree_depth(a->lhs), tree_depth(a->rhs), tree_depth(a->condition)});
    }
    case ir_kind_call: {
        unsigned d = 0;
        for (const exec_node *n = static_cast<const ir_call *>(ir)->parameters.head(); !n->is_tail_sentinel(); n = n->next)
            d = std::max(d, tree_depth(static_cast<const ir_instruction *>(n)));
        return d + 1;
    }
    case ir_kind_if: return tree_depth(static_cast<const ir_if *>(ir)->condition);
    case ir_kind_return: return tree_depth(static_cast<const ir_return *>(ir)->value);
    case ir_kind_discard: return tree_depth(static_cast<const ir_discard *>(ir)->condition);
    default: return 1;
    }
}

struct read_test {
    ir_variable *var;
    bool found;
};

void flag_read(ir_instruction *node, void *data) {
    read_test *t = static_cast<read_test *>(data);
    if (ir_dereference_variable *d = node->as_dereference_variable())
        if (d->var == t->var) t->found = true;
}

// The tree depths of the statements a grafting pass has measured, kept exact as it grafts: a
// chain of pieces grafted one into the next is then measured once, not once per piece.
class statement_depths {
public:
    unsigned of(const ir_instruction *statement) {
        if (const unsigned *known = depths_.find(statement)) return *known;
        const unsigned d = tree_depth(statement);
        depths_.put(statement, d);
        return d;
    }
    void set(const ir_instruction *statement, unsigned d) { depths_.put(statement, d); }

private:
    flat_pointer_map<unsigned> depths_;
};

bool is_chain_link(const ir_rvalue *r, int op, const glsl_type_desc *type) {
    return r != nullptr && r->kind == ir_kind_expression && static_cast<const ir_expression *>(r)->operation == op &&
           r->type == type;
}

// Joins one reduction chain into the next when a plain graft would build a tree deeper than
// the bound. A chain a op b op ... op z that the source splits into pieces (each value
// settled in a temporary every few links) is one associative chain, which the rebalance pass
// reshapes as it likes; each graft that meets the bound would otherwise wait for that pass and
// a round of every other pass, so a chain of n pieces took about log(n) rounds. Here the
// pieces join in one pass, kept balanced as they join: the chain so far is a right spine of
// balanced trees whose leaf counts fall from left to right, and a piece joining at the right
// end merges with its left neighbours while they are no larger (a binary counter), so that
// every tree is about log2 of the chain deep, the spine about as long, and each piece costs
// its own size and the spine's length. The leaves keep their order.
class chain_joiner {
public:
    // Joins the chain the assignment `graft` computes into the chain of `statement` whose
    // leftmost leaf `slot` reads the assigned variable: true, with the statement's new
    // depth, when both are such chains of one operation and type.
    bool join(ir_instruction *statement, ir_rvalue **slot, ir_assignment *graft, unsigned *depth) {
        ir_assignment *target = statement->as_assignment();
        if (target == nullptr || target->condition != nullptr) return false;
        ir_expression *e = target->rhs != nullptr ? target->rhs->as_expression() : nullptr;
        ir_expression *a = graft->rhs != nullptr ? graft->rhs->as_expression() : nullptr;
        if (e == nullptr || a == nullptr || e->operation != a->operation || e->type != a->type ||
            e->num_operands() != 2)
            return false;
        const int op = e->operation;
        // The innermost link of the piece's left spine holds the leftmost leaf.
        ir_expression *parent = nullptr, *inner = e;
        while (is_chain_link(inner->operands[0], op, e->type)) {
            parent = inner;
            inner = static_cast<ir_expression *>(inner->operands[0]);
        }
        if (&inner->operands[0] != slot) return false;
        const ir_reduction_chain_facts piece = ir_reduction_chain_of(e);
        if (!piece.is_reduction) return false;
        spine *chain = known_spine(a);
        ir_reduction_chain_facts facts;
        if (chain == nullptr) {
            facts = ir_reduction_chain_of(a);
            if (!facts.is_reduction) return false;
        }
        if ((chain != nullptr ? chain->contains_constant : facts.contains_constant) && piece.contains_constant)
            return false;
        // The join happens from here on.
        if (chain == nullptr) chain = new_spine(a, facts);

        // The piece without its leftmost leaf: the innermost link leaves the tree and becomes
        // the one link the longer chain needs.
        ir_rvalue *rest;
        if (parent == nullptr) {
            rest = inner->operands[1];
        } else {
            parent->operands[0] = inner->operands[1];
            rest = e;
        }
        inner->operands[0] = inner->operands[1] = nullptr;
        // The spine's links and that one serve the merges and the spine built again.
        chain->spare.push_back(inner);
        for (ir_expression *l : chain->links) chain->spare.push_back(l);
        chain->links.clear();
        if (ir_expression *r = rest->as_expression(); r != nullptr && r->operation == op)
            rest = ir_balance_reduction_chain(r);
        chain->trees.push_back({rest, static_cast<uint64_t>(piece.links), tree_depth(rest)});
        chain->contains_constant |= piece.contains_constant;
        while (chain->trees.size() >= 2 && chain->trees[chain->trees.size() - 2].leaves <= chain->trees.back().leaves) {
            const tree right = chain->trees.back();
            chain->trees.pop_back();
            tree &left = chain->trees.back();
            left.root = link(chain, op, left.root, right.root);
            left.leaves += right.leaves;
            left.depth = std::max(left.depth, right.depth) + 1;
        }
        // The spine again, from its right end.
        ir_rvalue *root = chain->trees.back().root;
        unsigned d = chain->trees.back().depth;
        for (size_t i = chain->trees.size() - 1; i-- > 0;) {
            root = link(chain, op, chain->trees[i].root, root);
            chain->links.push_back(static_cast<ir_expression *>(root));
            d = std::max(d, chain->trees[i].depth) + 1;
        }
        target->rhs = root;
        graft->unlink();
        forget(a);
        forget(e);
        if (ir_expression *r = root->as_expression()) known_.put(r, chain_index(chain) + 1);
        *depth = d;
        return true;
    }

    // Whether `r` is the root of a chain this pass joined.
    bool knows(const ir_rvalue *r) const {
        const uint32_t *at = r != nullptr ? known_.find(r) : nullptr;
        return at != nullptr && *at != 0;
    }
    // A plain graft changed the tree under `r`, or moved it: no chain of this pass is known
    // by that root any more.
    void forget(const ir_rvalue *r) {
        if (knows(r)) known_.put(r, 0);
    }

private:
    struct tree {
        ir_rvalue *root;
        uint64_t leaves;
        unsigned depth;
    };
    struct spine {
        std::vector<tree> trees;
        std::vector<ir_expression *> links;  // of the spine, from its right end
        std::vector<ir_expression *> spare;  // links out of any tree, to be reused
        bool contains_constant = false;
    };

    spine *known_spine(const ir_expression *a) { return knows(a) ? &spines_[*known_.find(a) - 1] : nullptr; }
    // A spine of one tree: the reduction chain `a`, balanced.
    spine *new_spine(ir_expression *a, const ir_reduction_chain_facts &facts) {
        spine s;
        ir_rvalue *balanced = ir_balance_reduction_chain(a);
        s.trees.push_back({balanced, static_cast<uint64_t>(facts.links) + 1, tree_depth(balanced)});
        s.contains_constant = facts.contains_constant;
        spines_.push_back(std::move(s));
        return &spines_.back();
    }
    uint32_t chain_index(const spine *s) const { return static_cast<uint32_t>(s - spines_.data()); }

    // A link of the chain over two trees, typed as the rebalance pass types its links.
    static ir_expression *link(spine *chain, int op, ir_rvalue *left, ir_rvalue *right) {
        ir_expression *l = chain->spare.back();
        chain->spare.pop_back();
        l->operation = op;
        l->operands[0] = left;
        l->operands[1] = right;
        const unsigned n = std::max(left->type->components(), right->type->components());
        l->type = glsl_type_vec_of_kind(l->type->base_kind, n);
        return l;
    }

    std::vector<spine> spines_;
    flat_pointer_map<uint32_t> known_;  // chain root -> spine index + 1; 0: none
};

class ir_tree_grafting_visitor : public ir_hierarchical_visitor {
public:
    ir_tree_grafting_visitor(ir_assignment *a, ir_variable *v, statement_depths *depths, chain_joiner *joiner)
        : graft_assign(a), graft_var(v), joiner_(joiner) {
        // An assignment is as deep as its right side when it has no condition (its left side,
        // the whole variable, is one level).
        graft_depth = a->condition == nullptr ? depths->of(a) : tree_depth(a->rhs);
    }

    bool progress = false;
    ir_assignment *graft_assign;
    ir_variable *graft_var;
    chain_joiner *joiner_;
    ir_instruction *statement = nullptr;  // being searched
    unsigned graft_depth;
    unsigned statement_depth = 0;  // of the instruction being searched
    // Levels of the statement above the children of the node being entered, as tree_depth
    // counts them: a slot among that node's own operands lies below level + 1 of them.
    unsigned level = 0;
    unsigned grafted_depth = 0;  // of the searched statement, once the expression moved

    // The grafting step on one slot, below `above` counted levels of the statement: true when
    // the slot reads the variable, which ends the search (its one read is found) whether or
    // not the expression could move there.
    bool try_graft(ir_rvalue **slot, unsigned above) {
        ir_dereference_variable *d = *slot != nullptr ? (*slot)->as_dereference_variable() : nullptr;
        if (d == nullptr || d->var != graft_var) return false;
        // Untrusted shaders: never build a tree deeper than the nesting bound; two chains of
        // one associative operation join balanced instead.
        // A chain joined so far joins the next piece in the same way, so that it stays balanced.
        const bool too_deep = graft_depth + statement_depth > ir_max_graft_depth;
        if (too_deep || joiner_->knows(graft_assign->rhs)) {
            if (joiner_->join(statement, slot, graft_assign, &grafted_depth)) {
                progress = true;
                return true;
            }
            if (too_deep) return true;
        }
        joiner_->forget(graft_assign->rhs);
        if (ir_assignment *a = statement->as_assignment()) joiner_->forget(a->rhs);
        graft_assign->unlink();
        *slot = graft_assign->rhs;
        // The slot's path now ends in the grafted tree; every other path is as it was.
        grafted_depth = std::max(statement_depth, above + graft_depth);
        progress = true;
        return true;
    }

    // The walk ends when the grafted expression reads w.
    ir_visitor_status kill_test(ir_variable *w) {
        if (w == nullptr) return walk_continue;
        read_test t{w, false};
        ir_walk_with_callbacks(graft_assign->rhs, flag_read, &t, nullptr);
        return t.found ? walk_stop : walk_continue;
    }

    // The nodes tree_depth counts as a level: entered, their children lie one level lower.
    ir_visitor_status descend() {
        ++level;
        return walk_continue;
    }
    ir_visitor_status ascend() {
        --level;
        return walk_continue;
    }

    ir_visitor_status enter_expression(ir_expression *e) override {
        const unsigned n = e->num_operands();
        for (unsigned i = 0; i < n && i < 4; ++i)
            if (try_graft(&e->operands[i], level + 1)) return walk_stop;
        return descend();
    }
    ir_visitor_status leave_expression(ir_expression *) override { return ascend(); }
    ir_visitor_status enter_swizzle(ir_swizzle *s) override {
        return try_graft(&s->val, level + 1) ? walk_stop : descend();
    }
    ir_visitor_status leave_swizzle(ir_swizzle *) override { return ascend(); }
    ir_visitor_status enter_texture(ir_texture *t) override {
        const unsigned above = level + 1;
        if (try_graft(&t->coordinate, above) || try_graft(&t->projector, above) || try_graft(&t->offset, above) ||
            try_graft(&t->shadow_comparator, above))
            return walk_stop;
        if (t->op == ir_txd) {
            if (try_graft(&t->level_info, above) || try_graft(&t->derivative_y, above)) return walk_stop;
        } else if (t->uses_level_info() && try_graft(&t->level_info, above)) {
            return walk_stop;
        }
        return descend();
    }
    ir_visitor_status leave_texture(ir_texture *) override { return ascend(); }
    ir_visitor_status enter_dereference_array(ir_dereference_array *) override { return descend(); }
    ir_visitor_status leave_dereference_array(ir_dereference_array *) override { return ascend(); }
    ir_visitor_status enter_dereference_record(ir_dereference_record *) override { return descend(); }
    ir_visitor_status leave_dereference_record(ir_dereference_record *) override { return ascend(); }
    ir_visitor_status enter_if(ir_if *i) override {
        return try_graft(&i->condition, level) ? walk_stop : walk_continue_with_parent;
    }
    ir_visitor_status enter_loop(ir_loop *) override { return walk_stop; }
    ir_visitor_status enter_function(ir_function *) override { return walk_continue_with_parent; }
    ir_visitor_status enter_function_signature(ir_function_signature *) override { return walk_continue_with_parent; }
    ir_visitor_status enter_call(ir_call *call) override {
        bool stop = false;
        ir_for_each_call_argument(call, [&](ir_variable *param, ir_rvalue *arg) {
            if (ir_param_is_read_only_input(param)) {
                ir_rvalue *slot = arg;
                stop = try_graft(&slot, level + 1);
                if (slot != arg) arg->replace_with(slot);
            } else {
                stop = kill_test(arg->referenced_variable()) == walk_stop;
            }
            return stop;
        });
        if (stop) return walk_stop;
        if (call->return_storage != nullptr && kill_test(call->return_storage->var) == walk_stop) return walk_stop;
        return descend();
    }
    ir_visitor_status leave_call(ir_call *) override { return ascend(); }
    ir_visitor_status leave_assignment(ir_assignment *a) override {
        if (try_graft(&a->rhs, level) || try_graft(&a->condition, level)) return walk_stop;
        return kill_test(a->lhs->referenced_variable());
    }
};

struct grafting_state {
    ir_variable_refcount_visitor *refs;
    statement_depths depths;
    chain_joiner joiner;
    bool progress;
    // Locals whose one write was grafted into their one read: nothing refers to them now.
    std::vector<ir_variable *> unreferenced;
    // A grafted variable whose declaration stays (a global), referred to by nothing now.
    bool left_declarations;
};

bool try_tree_graft(ir_assignment *a, ir_variable *v, ir_instruction *last, statement_depths *depths,
                    chain_joiner *joiner) {
    if (a == last) return false;
    ir_tree_grafting_visitor visitor(a, v, depths, joiner);
    for (exec_node *n = a->next; n != nullptr && !n->is_tail_sentinel(); n = n->next) {
        ir_instruction *ir = ir_instruction::from_link(n);
        visitor.statement = ir;
        visitor.statement_depth = depths->of(ir);
        visitor.level = 0;
        const bool stopped = ir->accept_hierarchical(&visitor) == walk_stop;
        if (visitor.progress) depths->set(ir, visitor.grafted_depth);
        if (stopped || ir == last) break;
    }
    return visitor.progress;
}

void graft_block(ir_instruction *first, ir_instruction *last, void *data) {
    grafting_state *state = static_cast<grafting_state *>(data);
    for (exec_node *n = first; n != nullptr && !n->is_tail_sentinel();) {
        ir_instruction *ir = ir_instruction::from_link(n);
        exec_node *next = n->next;
        if (ir_assignment *a = ir->as_assignment()) {
            ir_variable *v = a->lhs->whole_variable();
            if (v != nullptr && ir_assignment_writes_whole_variable(a)) {
                const ir_variable_mode mode = v->mode();
                variable_refcount_entry *e = state->refs->get_variable_entry(v);
                if (mode != ir_var_buffer && mode != ir_var_shader_out && mode != ir_var_function_out &&
                    mode != ir_var_function_inout && e != nullptr && e->declared && e->assigned_count == 1 &&
                    e->referenced_count == 2 && try_tree_graft(a, v, last, &state->depths, &state->joiner)) {
                    state->progress = true;
                    if (e->declared_in_body && (mode == ir_var_auto || mode == ir_var_temporary))
                        state->unreferenced.push_back(v);
                    else
                        state->left_declarations = true;
                }
            }
        }
        if (ir == last) break;
        n = next;
    }
}

}  // namespace

bool do_tree_grafting_noting_declarations(exec_node_list *instructions, bool *left_declarations) {
    ir_variable_refcount_visitor refs;
    refs.run(instructions);
    grafting_state state{&refs, {}, {}, false, {}, false};
    ir_for_each_basic_block(instructions, graft_block, &state);
    // Their declarations go now, as the dead-code pass would take them a whole round of every
    // pass later (once the blocks are walked: a declaration may stand where a walk goes on).
    for (ir_variable *v : state.unreferenced) v->unlink();
    *left_declarations = state.left_declarations;
    return state.progress;
}

bool do_tree_grafting(exec_node_list *instructions) {
    bool left_declarations = false;
    return do_tree_grafting_noting_declarations(instructions, &left_declarations);
}
