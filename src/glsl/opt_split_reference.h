// What the array and structure splitting passes share: the list of candidate variables found
// by a reference walk, and the declaration of their component variables.
#pragma once
#include <new>

#include "glsl/ir_visitor.h"
#include "util/pool.h"

// The fields of every candidate; each pass's candidate record derives from it.
struct split_candidate_base : exec_node {
    ir_variable *var;
    bool declared;
    ir_variable **components;  // one new variable per element, column or field
    void *mem_ctx;             // the pool block that owns the variable
};

template <typename Candidate>
Candidate *split_find(exec_node_list *candidates, const ir_variable *v) {
    for (Candidate *c : exec_list_range<Candidate>(*candidates))
        if (c->var == v) return c;
    return nullptr;
}

// The reference walk's common part. Candidate provides `static bool accepts(const ir_variable *)`
// and `void start()` (its own fields on first use). Only function bodies are walked: parameters
// are never declared here, so they are never split.
template <typename Candidate>
class split_reference_visitor : public ir_hierarchical_visitor {
public:
    split_reference_visitor() : pool_(pool_new_context()) {}
    ~split_reference_visitor() override { pool_free(pool_); }
    split_reference_visitor(const split_reference_visitor &) = delete;
    split_reference_visitor &operator=(const split_reference_visitor &) = delete;

    exec_node_list candidates;

    // v's entry, appended on its first use; null when v is no candidate or memory ran out.
    Candidate *get(ir_variable *v) {
        if (!Candidate::accepts(v)) return nullptr;
        if (Candidate *c = split_find<Candidate>(&candidates, v)) return c;
        Candidate *c = static_cast<Candidate *>(pool_zalloc(pool_, sizeof(Candidate)));
        if (c == nullptr) return nullptr;
        ::new (c) Candidate();
        c->var = v;
        c->mem_ctx = ir_node_context(v);
        c->start();
        candidates.append_node(c);
        return c;
    }

    ir_visitor_status visit_variable(ir_variable *v) override {
        if (Candidate *c = get(v)) c->declared = true;
        return walk_continue;
    }
    ir_visitor_status enter_function_signature(ir_function_signature *sig) override {
        ir_walk_list(this, &sig->body, true);
        return walk_continue_with_parent;
    }

    // Gives every remaining candidate its count new temporaries, typed and named by
    // component(c, i, name, size) (which writes the name and returns the type), declared in
    // order before the candidate's declaration, which then goes. Every variable is made before
    // the first declaration changes: running out of memory leaves the list as it was.
    template <typename Count, typename Component>
    bool declare_components(Count count, Component component) {
        for (Candidate *c : exec_list_range<Candidate>(candidates)) {
            const unsigned n = count(c);
            c->components = static_cast<ir_variable **>(pool_zalloc_array(pool_, sizeof(ir_variable *), n + 1));
            if (c->components == nullptr) return false;
            for (unsigned i = 0; i < n; ++i) {
                char name[256];
                const glsl_type_desc *type = component(c, i, name, sizeof name);
                c->components[i] = ir_new<ir_variable>(c->mem_ctx, type, name, ir_var_temporary);
                if (c->components[i] == nullptr) return false;
            }
        }
        for (Candidate *c : exec_list_range<Candidate>(candidates)) {
            for (unsigned i = 0, n = count(c); i < n; ++i) c->var->link_before(c->components[i]);
            c->var->unlink();
        }
        return true;
    }

private:
    void *pool_;
};
