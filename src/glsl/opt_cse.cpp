// Common subexpression elimination: expressions and texture lookups over read-only variables
// computed more than once in a run of straight-line code are computed once into a temporary.
#include <string.h>

#include <unordered_map>
#include <vector>

#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "util/flat_pointer_map.h"
#include "util/pool.h"

namespace {

struct available_expression : exec_node {
    ir_rvalue **slot;
    ir_instruction *top_level;
    ir_variable *tmp;
    uint64_t hash;
    available_expression *next_same_hash;  // the next younger entry of the same hash
};

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

// What the pass knows of a value subtree: a structural hash that equal trees share
// (ir_instruction.equals: only what equality compares goes in), and whether every variable it
// reads is read-only.
struct subtree_facts {
    uint64_t hash;
    bool read_only;
};

// The value subtrees directly below r, as equality and the read-only test walk them.
unsigned value_children(const ir_rvalue *r, const ir_rvalue *out[7]) {
    unsigned n = 0;
    auto put = [&](const ir_rvalue *c) {
        if (c != nullptr) out[n++] = c;
    };
    switch (r->kind) {
    case ir_kind_dereference_array: {
        const ir_dereference_array *d = static_cast<const ir_dereference_array *>(r);
        put(d->array);
        put(d->index);
        break;
    }
    case ir_kind_dereference_record: put(static_cast<const ir_dereference_record *>(r)->record); break;
    case ir_kind_swizzle: put(static_cast<const ir_swizzle *>(r)->val); break;
    case ir_kind_expression: {
        const ir_expression *e = static_cast<const ir_expression *>(r);
        for (unsigned i = 0; i < e->num_operands() && i < 4; ++i) put(e->operands[i]);
        break;
    }
    case ir_kind_texture: {
        const ir_texture *t = static_cast<const ir_texture *>(r);
        put(t->sampler);
        put(t->coordinate);
        put(t->projector);
        put(t->shadow_comparator);
        put(t->offset);
        put(t->level_info);
        put(t->derivative_y);
        break;
    }
    default: break;
    }
    return n;
}

// The node's own part of the hash, given its children's facts in value_children order.
uint64_t node_hash(const ir_rvalue *r, const subtree_facts *children, unsigned n) {
    // Equal whatever the dereference's own type: the variable alone.
    if (r->kind == ir_kind_dereference_variable) {
        const ir_variable *v = static_cast<const ir_dereference_variable *>(r)->var;
        return mix(uint64_t(r->kind), reinterpret_cast<uintptr_t>(v));
    }
    uint64_t h = mix(uint64_t(r->kind), reinterpret_cast<uintptr_t>(r->type));
    switch (r->kind) {
    case ir_kind_constant: {
        const ir_constant *c = static_cast<const ir_constant *>(r);
        const unsigned count = c->type->components() < 16 ? c->type->components() : 16;
        for (unsigned i = 0; i < count; ++i) {
            uint64_t bits;
            if (c->type->is_double()) memcpy(&bits, &c->value.d[i], sizeof bits);
            else if (c->type->is_boolean()) bits = c->value.b[i];
            else bits = c->value.u[i];
            h = mix(h, bits);
        }
        return h;
    }
    case ir_kind_swizzle: h = mix(h, static_cast<const ir_swizzle *>(r)->mask & 0xFFu); break;
    case ir_kind_expression: h = mix(h, uint64_t(static_cast<const ir_expression *>(r)->operation)); break;
    case ir_kind_texture: h = mix(h, uint64_t(static_cast<const ir_texture *>(r)->op)); break;
    case ir_kind_dereference_array: break;
    // Records and the other kinds: their kind and type (equality looks no further).
    default: return h;
    }
    // A texture's sampler and coordinate, and every operand of the other kinds.
    const unsigned hashed = r->kind == ir_kind_texture ? 2 : n;
    for (unsigned i = 0; i < n && i < hashed; ++i) h = mix(h, children[i].hash);
    return h;
}

void flag_writable(ir_instruction *ir, void *data) {
    ir_dereference_variable *d = ir->as_dereference_variable();
    if (d != nullptr && !d->var->read_only()) *static_cast<bool *>(data) = false;
}

// The facts of the subtrees the pass has seen, computed bottom-up once per node: an expression
// chain of n links costs n steps, not n * n, and the walk keeps its own stack, so no chain
// length reaches the machine's.
class subtree_facts_cache {
public:
    // The pass's own temporaries: each is written once, before the statement where its
    // expression first stood, and only read after that, so within the pass it is as read-only
    // as a uniform and expressions over it are candidates too. That finds every level of a
    // repeated tree in one pass: ((u+u)+(u+u)) takes one temporary for u+u and then one for
    // the sum of two of them, where a pass that stopped at its own temporaries needed a round
    // per level.
    void own(const ir_variable *tmp) { own_.put(tmp, true); }

    subtree_facts of(const ir_rvalue *root) {
        if (const subtree_facts *found = facts_.find(root)) return *found;
        std::vector<frame> &stack = stack_;
        stack.clear();
        auto push = [&](const ir_rvalue *r) {
            frame f{r, {}, 0, 0};
            f.count = value_children(r, f.children);
            stack.push_back(f);
        };
        push(root);
        while (!stack.empty()) {
            frame &f = stack.back();
            if (f.next < f.count) {
                const ir_rvalue *c = f.children[f.next++];
                if (facts_.find(c) == nullptr) push(c);
                continue;
            }
            subtree_facts children[7];
            bool read_only = true;
            for (unsigned i = 0; i < f.count; ++i) {
                children[i] = *facts_.find(f.children[i]);
                read_only = read_only && children[i].read_only;
            }
            if (f.node->kind == ir_kind_dereference_variable) {
                const ir_variable *v = static_cast<const ir_dereference_variable *>(f.node)->var;
                read_only = v->read_only() || own_.find(v) != nullptr;
            } else if (f.count == 0 && f.node->kind != ir_kind_constant) {
                // A leaf of another kind: the generic walk decides.
                ir_walk_with_callbacks(const_cast<ir_rvalue *>(f.node), flag_writable, &read_only, nullptr);
            }
            facts_.put(f.node, subtree_facts{node_hash(f.node, children, f.count), read_only});
            stack.pop_back();
        }
        return *facts_.find(root);
    }
    void clear() { facts_.clear(); }

private:
    flat_pointer_map<subtree_facts> facts_;
    flat_pointer_map<bool> own_;
    // The walk's own stack, kept between calls.
    struct frame {
        const ir_rvalue *node;
        const ir_rvalue *children[7];
        unsigned count, next;
    };
    std::vector<frame> stack_;
};

bool is_cse_candidate(ir_rvalue *r, subtree_facts_cache *facts) {
    if (!(r->type->is_numeric() && r->type->columns == 1)) return false;
    if (r->kind != ir_kind_expression && r->kind != ir_kind_texture) return false;
    return facts->of(r).read_only;
}

typedef std::unordered_multimap<const ir_rvalue *, available_expression *> entries_by_expression;

// Gives every entry (but one) whose expression stands in a walked subtree a new top-level
// instruction.
class move_contained_entries : public ir_rvalue_visitor {
public:
    move_contained_entries(entries_by_expression *entries, available_expression *skip, ir_instruction *top_level)
        : entries_(entries), skip_(skip), top_level_(top_level) {}
    void rewrite_rvalue(ir_rvalue **place) override {
        if (*place == nullptr) return;
        auto range = entries_->equal_range(*place);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second != skip_) it->second->top_level = top_level_;
    }

private:
    entries_by_expression *entries_;
    available_expression *skip_;
    ir_instruction *top_level_;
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
        if (r == nullptr || !is_cse_candidate(r, &facts_)) return;
        // The oldest available entry equal to r: entries of one hash are chained oldest first.
        const uint64_t hash = facts_.of(r).hash;
        available_expression *found = nullptr;
        auto chain = by_hash_.find(hash);
        if (chain != by_hash_.end())
            for (available_expression *e = chain->second.first; e != nullptr && found == nullptr; e = e->next_same_hash)
                if ((*e->slot)->equals(r)) found = e;
        if (found == nullptr) {
            add(place, hash);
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
            facts_.own(tmp);
            // Expressions inside the moved one now stand in the new assignment.
            move_contained_entries contains(&by_expression_, found, a);
            a->accept_hierarchical(&contains);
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
    void add(ir_rvalue **place, uint64_t hash) {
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
        e->hash = hash;
        e->next_same_hash = nullptr;
        available_->append_node(e);
        chain &c = by_hash_[hash];
        if (c.last != nullptr) c.last->next_same_hash = e;
        else c.first = e;
        c.last = e;
        // An entry's expression node stays the same when it moves into a temporary's
        // assignment. Its subtrees may change (to reads of a later temporary), which leaves the
        // recorded hash stale. A stale hash can only hide a match, which a later round finds: a
        // match is always confirmed by comparing the current trees.
        by_expression_.emplace(*place, e);
    }
    void empty() {
        while (!available_->is_empty()) {
            exec_node *n = available_->head();
            n->unlink();
            free_.append_node(n);
        }
        // clear() keeps the bucket array and clears all of it, so after one long block every
        // later one, however short, would pay for that block's buckets again: fresh indexes
        // cost only what was put in them.
        if (!by_hash_.empty()) std::unordered_map<uint64_t, chain>().swap(by_hash_);
        if (!by_expression_.empty()) entries_by_expression().swap(by_expression_);
        facts_.clear();
    }

    struct chain {
        available_expression *first = nullptr;
        available_expression *last = nullptr;
    };

    void *pool_;
    exec_node_list *available_;
    exec_node_list free_;
    // Indexes of the available list: by structural hash, and by expression node.
    std::unordered_map<uint64_t, chain> by_hash_;
    entries_by_expression by_expression_;
    subtree_facts_cache facts_;
};

}  // namespace

bool do_cse(exec_node_list *instructions) {
    cse_visitor v;
    v.run(instructions);
    return v.progress;
}
