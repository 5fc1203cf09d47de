// Array splitting: a local array or matrix indexed only by constants becomes one variable per
// element or column.
#include <stdio.h>

#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "util/pool.h"

namespace {

struct split_candidate : exec_node {
    ir_variable *var;
    unsigned size;
    bool split;
    bool declared;
    ir_variable **components;
    void *mem_ctx;
};

bool is_array_candidate(const ir_variable *v) {
    if (v->mode() != ir_var_auto && v->mode() != ir_var_temporary) return false;
    const glsl_type_desc *t = v->type;
    // Untrusted shaders: a long array would become as many variables; it stays an array.
    if (t->is_array()) return t->length != 0 && t->length <= ir_max_split_array_length;
    return t->is_matrix();
}

class ir_array_reference_visitor : public ir_hierarchical_visitor {
public:
    ir_array_reference_visitor() : pool_(pool_new_context()) {}
    ~ir_array_reference_visitor() override { pool_free(pool_); }
    ir_array_reference_visitor(const ir_array_reference_visitor &) = delete;
    ir_array_reference_visitor &operator=(const ir_array_reference_visitor &) = delete;

    exec_node_list candidates;

    split_candidate *get(ir_variable *v) {
        if (!is_array_candidate(v)) return nullptr;
        for (split_candidate *c : exec_list_range<split_candidate>(candidates))
            if (c->var == v) return c;
        split_candidate *c = static_cast<split_candidate *>(pool_zalloc(pool_, sizeof(split_candidate)));
        if (c == nullptr) return nullptr;
        ::new (c) split_candidate();
        c->var = v;
        c->size = v->type->is_array() ? v->type->length : v->type->columns;
        c->split = true;
        c->mem_ctx = ir_node_context(v);
        candidates.append_node(c);
        return c;
    }

    ir_visitor_status visit_variable(ir_variable *v) override {
        if (split_candidate *c = get(v)) c->declared = true;
        return walk_continue;
    }
    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        if (split_candidate *c = get(d->var)) c->split = false;
        return walk_continue;
    }
    ir_visitor_status enter_dereference_array(ir_dereference_array *d) override {
        ir_dereference_variable *array = d->array->as_dereference_variable();
        if (array == nullptr) return walk_continue;
        if (d->index->as_constant() == nullptr)
            if (split_candidate *c = get(array->var)) c->split = false;
        d->index->accept_hierarchical(this);
        return walk_continue_with_parent;
    }
    ir_visitor_status enter_function_signature(ir_function_signature *sig) override {
        ir_walk_list(this, &sig->body, true);
        return walk_continue_with_parent;
    }

    void *pool() const { return pool_; }

private:
    void *pool_;
};

class ir_array_splitting_visitor : public ir_rvalue_visitor {
public:
    explicit ir_array_splitting_visitor(exec_node_list *candidates) : candidates_(candidates) {}

    void split_deref(ir_rvalue **place) {
        ir_dereference_array *d = *place != nullptr ? (*place)->as_dereference_array() : nullptr;
        ir_dereference_variable *array = d != nullptr ? d->array->as_dereference_variable() : nullptr;
        if (array == nullptr) return;
        split_candidate *c = find(array->var);
        if (c == nullptr) return;
        ir_constant *index = d->index->as_constant();
        if (index == nullptr) return;
        const int32_t i = index->type->base_kind == GLSL_KIND_UINT ? int32_t(index->value.u[0] & 0x7FFFFFFFu) : index->value.i[0];
        ir_variable *target;
        if (i >= 0 && uint32_t(i) < c->size) {
            target = c->components[i];
        } else {
            target = ir_new<ir_variable>(c->mem_ctx, d->type, "undef", ir_var_temporary);
            c->components[0]->link_before(target);
        }
        *place = ir_new<ir_dereference_variable>(c->mem_ctx, target);
    }

    void rewrite_rvalue(ir_rvalue **place) override { split_deref(place); }

    ir_visitor_status leave_assignment(ir_assignment *a) override {
        ir_rvalue *lhs = a->lhs;
        split_deref(&lhs);
        a->lhs = static_cast<ir_dereference *>(lhs);
        a->lhs->accept_hierarchical(this);
        split_deref(&a->rhs);
        a->rhs->accept_hierarchical(this);
        if (a->condition != nullptr) {
            split_deref(&a->condition);
            a->condition->accept_hierarchical(this);
        }
        return walk_continue;
    }

private:
    split_candidate *find(ir_variable *v) {
        for (split_candidate *c : exec_list_range<split_candidate>(*candidates_))
            if (c->var == v) return c;
        return nullptr;
    }
    exec_node_list *candidates_;
};

}  // namespace

bool do_split_arrays(exec_node_list *instructions, bool linked) {
    ir_array_reference_visitor refs;
    ir_walk_list(&refs, instructions, true);
    if (!linked) {
        // Globals other shaders may see stay whole before linking.
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*instructions)) {
            ir_variable *v = ir->as_variable();
            if (v == nullptr) continue;
            for (split_candidate *c : exec_list_range<split_candidate>(refs.candidates))
                if (c->var == v) c->unlink();
        }
    }
    for (split_candidate *c : exec_list_range<split_candidate>(refs.candidates))
        if (!c->declared || !c->split) c->unlink();
    if (refs.candidates.is_empty()) return false;
    for (split_candidate *c : exec_list_range<split_candidate>(refs.candidates)) {
        const glsl_type_desc *t = c->var->type;
        const glsl_type_desc *element = t->is_array() ? t->element : glsl_type_vec_of_kind(t->base_kind, t->rows);
        c->components = static_cast<ir_variable **>(pool_zalloc_array(refs.pool(), sizeof(ir_variable *), c->size));
        if (c->components == nullptr) return false;
        for (unsigned i = 0; i < c->size; ++i) {
            char name[256];
            snprintf(name, sizeof name, "%s_%u", c->var->name != nullptr ? c->var->name : "", i);
            c->components[i] = ir_new<ir_variable>(c->mem_ctx, element, name, ir_var_temporary);
            c->var->link_before(c->components[i]);
        }
        c->var->unlink();
    }
    ir_array_splitting_visitor split(&refs.candidates);
    ir_walk_list(&split, instructions, true);
    return true;
}
