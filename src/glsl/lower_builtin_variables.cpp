// Built-in variable lowerings of a linked shader: gl_ClipDistance (a float array) becomes
// vec4s packing four distances each, the tessellation level arrays become a vec4 and a vec2,
// and reads of the vertex identifier become a temporary that main sets to the identifier
// without base vertex plus the base vertex.
#include <string.h>

#include "glsl/glsl_shader_object.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "util/pool_string.h"

namespace {

constexpr uint32_t kExplicitIndex = 1u << 19;

// What differs between the clip-distance and the tessellation-level forms.
struct array_packing {
    bool clip;  // clip distance: element and component indices; else one vector
    const char *temp_name;
};

class packed_array_visitor : public ir_rvalue_visitor {
public:
    explicit packed_array_visitor(array_packing kind) : kind_(kind) {}
    bool progress = false;
    ir_variable *old_vars[2] = {};  // clip: output, input; tess: outer, inner
    ir_variable *new_vars[2] = {};

    ir_visitor_status visit_variable(ir_variable *v) override {
        if (!v->name) return walk_continue;
        int slot = -1;
        const glsl_type_desc *packed = nullptr;
        const char *new_name = nullptr;
        if (kind_.clip) {
            if (strcmp(v->name, "gl_ClipDistance") != 0) return walk_continue;
            slot = v->mode() == ir_var_shader_out ? 0 : 1;
            new_name = "gl_ClipDistanceVORN";
            const glsl_type_desc *t = v->type;
            if (t->is_array() && t->element->is_array()) {
                const glsl_type_desc *inner = glsl_type_lookup_array(&glsl_type_vec4, (t->element->length + 3) / 4);
                packed = glsl_type_lookup_array(inner, t->length);
            } else {
                packed = glsl_type_lookup_array(&glsl_type_vec4, (t->length + 3) / 4);
            }
        } else if (strcmp(v->name, "gl_TessLevelOuter") == 0) {
            slot = 0, new_name = "gl_TessLevelOuterVORN", packed = &glsl_type_vec4;
        } else if (strcmp(v->name, "gl_TessLevelInner") == 0) {
            slot = 1, new_name = "gl_TessLevelInnerVORN", packed = &glsl_type_vec2;
        } else {
            return walk_continue;
        }
        if (old_vars[slot]) return walk_continue;
        progress = true;
        old_vars[slot] = v;
        auto *n = static_cast<ir_variable *>(v->clone(ir_node_context(v), nullptr));
        if (!n) return walk_continue;
        n->name = pool_strdup(n, new_name);
        n->type = packed;
        n->max_access = kind_.clip ? int32_t(uint32_t(v->max_access) / 4u) : 0;
        new_vars[slot] = n;
        v->replace_with(n);
        return walk_continue;
    }

    void rewrite_rvalue(ir_rvalue **place) override {
        ir_dereference_array *d = *place ? (*place)->as_dereference_array() : nullptr;
        if (!d || !is_packed(d->array)) return;
        progress = true;
        void *ctx = ir_node_context(d);
        ir_rvalue *vec = replacement(d->array);
        if (kind_.clip) {
            ir_rvalue *element, *component;
            split_index(d->index, &element, &component);
            *place = ir_new<ir_expression>(ctx, ir_op_vector_extract, ir_new<ir_dereference_array>(ctx, vec, element), component);
        } else {
            *place = ir_new<ir_expression>(ctx, ir_op_vector_extract, vec, d->index);
        }
    }

    ir_visitor_status leave_assignment(ir_assignment *a) override {
        ir_rvalue_visitor::leave_assignment(a);
        if (is_packed(a->lhs) || is_packed(a->rhs)) {
            void *ctx = ir_node_context(a);
            const unsigned n = a->lhs->type->length;
            for (unsigned i = 0; i < n; ++i) {
                auto *lhs = ir_new<ir_dereference_array>(ctx, a->lhs->clone_rvalue(ctx, nullptr), ir_constant::from_int(ctx, int32_t(i)));
                ir_rvalue *rhs = ir_new<ir_dereference_array>(ctx, a->rhs->clone_rvalue(ctx, nullptr), ir_constant::from_int(ctx, int32_t(i)));
                rewrite_rvalue(&rhs);
                ir_assignment *e = ir_new<ir_assignment>(ctx, lhs, rhs);
                ir_rvalue *l = e->lhs;
                rewrite_rvalue(&l);
                if (l != e->lhs) fix_lhs(e, l);
                current_statement->link_before(e);
            }
            a->unlink();
            return walk_continue;
        }
        ir_rvalue *lhs = a->lhs;
        rewrite_rvalue(&lhs);
        if (lhs != a->lhs) fix_lhs(a, lhs);
        rewrite_rvalue(&a->rhs);
        rewrite_rvalue(&a->condition);
        return walk_continue;
    }

    ir_visitor_status leave_call(ir_call *call) override {
        exec_node *formal = call->callee->parameters.head();
        for (ir_rvalue *actual : exec_list_range<ir_rvalue>(call->parameters)) {
            if (formal->is_tail_sentinel()) break;
            const ir_variable *param = static_cast<ir_variable *>(formal);
            formal = formal->next;
            if (!is_packed(actual)) continue;
            void *ctx = ir_node_context(call);
            ir_variable *t = ir_new<ir_variable>(ctx, actual->type, kind_.temp_name, ir_var_temporary);
            current_statement->link_before(t);
            actual->replace_with(ir_new<ir_dereference_variable>(ctx, t));
            const uint32_t mode = param->mode();
            if (mode == ir_var_function_in || mode == ir_var_function_inout)
                walk_new(ir_new<ir_assignment>(ctx, ir_new<ir_dereference_variable>(ctx, t), actual->clone_rvalue(ctx, nullptr)), true);
            if (mode == ir_var_function_out || mode == ir_var_function_inout)
                walk_new(ir_new<ir_assignment>(ctx, actual->clone_rvalue(ctx, nullptr), ir_new<ir_dereference_variable>(ctx, t)), false);
        }
        return ir_rvalue_visitor::leave_call(call);
    }

private:
    array_packing kind_;

    bool is_packed(const ir_rvalue *v) const {
        if (!v || !v->type->is_array() || v->type->element != &glsl_type_float) return false;
        const ir_variable *root = v->referenced_variable();
        return root && (root == old_vars[0] || root == old_vars[1]);
    }
    ir_variable *new_of(const ir_rvalue *v) const {
        return v->referenced_variable() == old_vars[0] ? new_vars[0] : new_vars[1];
    }
    // The packed variable standing for a float array: the whole variable, or for an array of
    // arrays the element by the same outer index.
    ir_rvalue *replacement(ir_rvalue *v) {
        void *ctx = ir_node_context(v);
        ir_variable *n = new_of(v);
        if (kind_.clip)
            if (ir_dereference_array *outer = v->as_dereference_array()) return ir_new<ir_dereference_array>(ctx, n, outer->index);
        return ir_new<ir_dereference_variable>(ctx, n);
    }
    void split_index(ir_rvalue *i, ir_rvalue **element, ir_rvalue **component) {
        void *ctx = ir_node_context(i);
        if (i->type->base_kind != GLSL_KIND_INT) i = ir_new<ir_expression>(ctx, ir_op_u2i, i);
        if (ir_constant *c = i->evaluate_constant(nullptr)) {
            const int32_t k = c->value.i[0];
            *element = ir_constant::from_int(ctx, k / 4);
            *component = ir_constant::from_int(ctx, k % 4);
            return;
        }
        ir_variable *t = ir_new<ir_variable>(ctx, &glsl_type_int, "clip_distance_index", ir_var_temporary);
        current_statement->link_before(t);
        current_statement->link_before(ir_new<ir_assignment>(ctx, ir_new<ir_dereference_variable>(ctx, t), i));
        *element = ir_new<ir_expression>(ctx, ir_op_rshift, ir_new<ir_dereference_variable>(ctx, t), ir_constant::from_int(ctx, 2));
        *component = ir_new<ir_expression>(ctx, ir_op_bit_and, ir_new<ir_dereference_variable>(ctx, t), ir_constant::from_int(ctx, 3));
    }
    // A left side rewritten into vector_extract(vector, index) writes through the vector.
    void fix_lhs(ir_assignment *a, ir_rvalue *lhs) {
        ir_expression *x = lhs->as_expression();
        if (!x || x->operation != ir_op_vector_extract) {
            a->set_lhs(lhs);
            return;
        }
        void *ctx = ir_node_context(a);
        ir_rvalue *vec = x->operands[0], *index = x->operands[1];
        ir_constant *c = kind_.clip ? nullptr : index->evaluate_constant(nullptr);
        if (c) {
            a->set_lhs(vec);
            a->write_mask = 1u << (c->value.u[0] & 3u);
            return;
        }
        a->rhs = ir_new<ir_expression>(ctx, ir_op_vector_insert, vec->type, vec->clone_rvalue(ctx, nullptr), a->rhs, index);
        a->set_lhs(vec);
        a->write_mask = (1u << vec->type->rows) - 1u;
    }
    // Inserts a copy before (or after) the current statement and lowers it too.
    void walk_new(ir_assignment *copy, bool before) {
        ir_instruction *saved = current_statement;
        if (before) saved->link_before(copy);
        else saved->link_after(copy);
        current_statement = copy;
        copy->accept_hierarchical(this);
        current_statement = saved;
    }
};

bool run_packing(gl_shader *shader, array_packing kind) {
    if (!shader || !shader->ir) return false;
    packed_array_visitor v(kind);
    ir_walk_list(&v, shader->ir, true);
    for (ir_variable *n : v.new_vars)
        if (n && shader->symbols) shader->symbols->add_variable(n);
    return v.progress;
}

ir_function_signature *main_signature(exec_node_list *ir) {
    for (ir_instruction *i : exec_list_range<ir_instruction>(*ir)) {
        ir_function *f = i->as_function();
        if (!f || !f->name || strcmp(f->name, "main") != 0) continue;
        for (ir_instruction *s : exec_list_range<ir_instruction>(f->signatures)) {
            auto *sig = static_cast<ir_function_signature *>(s);
            if (sig->parameters.is_empty() && !sig->is_builtin()) return sig;
        }
    }
    return nullptr;
}

class lower_vertex_id_visitor : public ir_hierarchical_visitor {
public:
    lower_vertex_id_visitor(exec_node_list *ir, ir_function_signature *main) : ir_(ir), main_(main) {
        for (ir_instruction *i : exec_list_range<ir_instruction>(*ir))
            if (ir_variable *v = i->as_variable(); v && v->mode() == ir_var_system_value && v->location == 3) {
                base_vertex_ = v;
                break;
            }
    }
    bool progress = false;

    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        if (d->var->mode() != ir_var_system_value || d->var->location != 0) return walk_continue;
        if (!vertex_id_) {
            void *ctx = ir_node_context(d);
            vertex_id_ = ir_new<ir_variable>(ctx, &glsl_type_int, "__VertexID", ir_var_temporary);
            ir_->prepend_node(vertex_id_);
            ir_variable *without_base = system_value(ctx, "gl_VertexIDVORN", 2);
            ir_->prepend_node(without_base);
            if (!base_vertex_) {
                base_vertex_ = system_value(ctx, "gl_BaseVertex", 3);
                ir_->prepend_node(base_vertex_);
            }
            main_->body.prepend_node(ir_new<ir_assignment>(
                ctx, ir_new<ir_dereference_variable>(ctx, vertex_id_),
                ir_new<ir_expression>(ctx, ir_op_add, ir_new<ir_dereference_variable>(ctx, without_base),
                                      ir_new<ir_dereference_variable>(ctx, base_vertex_))));
        }
        d->var = vertex_id_;
        progress = true;
        return walk_continue;
    }

private:
    exec_node_list *ir_;
    ir_function_signature *main_;
    ir_variable *base_vertex_ = nullptr;
    ir_variable *vertex_id_ = nullptr;

    static ir_variable *system_value(void *ctx, const char *name, int32_t location) {
        ir_variable *v = ir_new<ir_variable>(ctx, &glsl_type_int, name, ir_var_system_value);
        v->location = location;
        v->set_bit(ir_var_bits::read_only, true);
        v->set_declaration_origin(ir_var_declared_implicitly);
        v->set_bit(ir_var_bits::explicit_location, true);
        v->set_bit(kExplicitIndex, false);
        return v;
    }
};

}  // namespace

bool lower_clip_distance(gl_shader *shader) { return run_packing(shader, {true, "temp_clip_distance"}); }

bool lower_tess_level(gl_shader *shader) {
    if (!shader || (shader->stage != 1 && shader->stage != 2)) return false;
    return run_packing(shader, {false, "temp_tess_level"});
}

bool lower_vertex_id(gl_shader *shader) {
    if (!shader || shader->stage != 0 || !shader->ir) return false;
    ir_function_signature *main = main_signature(shader->ir);
    if (!main) return false;
    lower_vertex_id_visitor v(shader->ir, main);
    ir_walk_list(&v, shader->ir, true);
    return v.progress;
}
