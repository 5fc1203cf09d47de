// Block, array and call lowerings: named input/output interface blocks become one variable
// per member; constant arrays indexed at run time become hidden uniforms; a gather with four
// offsets becomes four gathers; constant vector_extract becomes a swizzle; a call through a
// subroutine variable becomes a chain of ifs over the subroutine index.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "glsl/glsl_compile_state.h"
#include "glsl/ir_builder.h"
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "util/hash_table.h"
#include "util/pool.h"
#include "util/pool_string.h"

namespace {

// ---- named interface blocks ----

constexpr uint32_t kNamedBlockMember = 1u << 27;
constexpr uint32_t kNamedBlockArrayMember = 1u << 28;

bool lowered_block_mode(uint32_t mode) { return mode != ir_var_uniform && mode != ir_var_buffer; }

std::string member_key(const ir_variable *instance, const char *member) {
    const char *dir = instance->mode() == ir_var_shader_in ? "in" : "out";
    const glsl_type_desc *block = instance->type->without_array();
    return std::string(dir) + " " + (block->name ? block->name : "") + "." + (instance->name ? instance->name : "") + "." + member;
}

class flatten_named_interface_blocks_declarations : public ir_rvalue_visitor {
public:
    explicit flatten_named_interface_blocks_declarations(void *mem_ctx) : ctx_(mem_ctx) {
        table_ = hash_table_create(16, hash_table_hash_string, hash_table_string_compare);
    }
    ~flatten_named_interface_blocks_declarations() override {
        if (table_) hash_table_destroy(table_);
    }
    flatten_named_interface_blocks_declarations(const flatten_named_interface_blocks_declarations &) = delete;
    flatten_named_interface_blocks_declarations &operator=(const flatten_named_interface_blocks_declarations &) = delete;

    void run(exec_node_list *instructions) {
        if (!table_) return;
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*instructions)) {
            ir_variable *v = ir->as_variable();
            if (!v || !v->is_interface_instance() || !lowered_block_mode(v->mode())) continue;
            const glsl_type_desc *block = v->type->without_array();
            ir_instruction *after = v;
            for (unsigned i = 0; i < block->length; ++i) {
                const glsl_struct_field &f = block->members[i];
                const std::string key = member_key(v, f.name);
                if (hash_table_find(table_, key.c_str())) continue;
                const glsl_type_desc *t = v->type->is_array() ? glsl_type_lookup_array(f.type, v->type->length) : f.type;
                ir_variable *m = ir_new<ir_variable>(ctx_, t, f.name, v->mode());
                if (!m) continue;
                m->set_bit(v->type->is_array() ? kNamedBlockArrayMember : kNamedBlockMember, true);
                m->location = f.location;
                m->set_bit(ir_var_bits::explicit_location, f.location >= 0);
                m->set_interpolation(ir_interp_mode(f.interpolation));
                m->set_bit(ir_var_bits::centroid, f.centroid);
                m->set_bit(ir_var_bits::sample, f.sample);
                m->set_bit(ir_var_bits::patch, f.patch);
                m->attach_interface_type(block);
                keys_.push_back(pool_strdup(ctx_, key.c_str()));
                hash_table_insert(table_, m, keys_.back());
                after->link_after(m);
                after = m;
            }
            v->unlink();
        }
        ir_walk_list(this, instructions, true);
        hash_table_clear(table_);
    }

    ir_visitor_status leave_assignment(ir_assignment *a) override {
        if (ir_dereference_record *r = a->lhs->as_dereference_record()) {
            ir_rvalue *lhs = r;
            replace(&lhs);
            if (lhs != r) a->set_lhs(lhs);
        }
        return ir_rvalue_visitor::leave_assignment(a);
    }
    void rewrite_rvalue(ir_rvalue **place) override { replace(place); }

private:
    void *ctx_;
    hash_table *table_ = nullptr;
    std::vector<const char *> keys_;

    void replace(ir_rvalue **place) {
        ir_dereference_record *r = *place ? (*place)->as_dereference_record() : nullptr;
        if (!r) return;
        ir_variable *instance = r->referenced_variable();
        if (!instance || !instance->is_interface_instance() || !lowered_block_mode(instance->mode())) return;
        auto *m = static_cast<ir_variable *>(hash_table_find(table_, member_key(instance, r->field_name).c_str()));
        if (!m) return;
        void *ctx = ir_node_context(r);
        if (ir_dereference_array *element = r->record->as_dereference_array())
            *place = ir_new<ir_dereference_array>(ctx, m, element->index);
        else
            *place = ir_new<ir_dereference_variable>(ctx, m);
    }
};

// ---- constant arrays ----

class lower_const_array_visitor : public ir_rvalue_visitor {
public:
    explicit lower_const_array_visitor(exec_node_list *instructions) : instructions_(instructions) {}
    bool progress = false;

    void rewrite_rvalue(ir_rvalue **place) override {
        ir_dereference_array *d = *place ? (*place)->as_dereference_array() : nullptr;
        ir_constant *c = d && d->array ? d->array->as_constant() : nullptr;
        if (!c || !c->type->is_array()) return;
        void *ctx = ir_node_context(c);
        char name[64];
        snprintf(name, sizeof name, "constarray__%p", static_cast<void *>(d));
        ir_variable *u = ir_new<ir_variable>(ctx, c->type, name, ir_var_uniform);
        if (!u) return;
        u->set_bit(ir_var_bits::read_only, true);
        u->set_declaration_origin(3);
        u->set_bit(ir_var_bits::has_initializer, true);
        u->constant_val = c;
        u->constant_init = c;
        u->max_access = int32_t(c->type->length) - 1;
        instructions_->prepend_node(u);
        *place = ir_new<ir_dereference_array>(ctx, u, d->index);
        progress = true;
    }

private:
    exec_node_list *instructions_;
};

// ---- gathers with four offsets ----

class lower_offset_array_visitor : public ir_rvalue_visitor {
public:
    bool progress = false;
    void rewrite_rvalue(ir_rvalue **place) override {
        ir_texture *t = *place ? (*place)->as_texture() : nullptr;
        if (!t || t->op != ir_tg4 || !t->offset || !t->offset->type->is_array() || !current_statement) return;
        void *ctx = ir_node_context(t);
        ir_variable *result = ir_new<ir_variable>(ctx, t->type, "result", ir_var_temporary);
        current_statement->link_before(result);
        for (int i = 0; i < 4; ++i) {
            auto *g = static_cast<ir_texture *>(t->clone(ctx, nullptr));
            g->offset = ir_new<ir_dereference_array>(ctx, g->offset, ir_constant::from_int(ctx, i));
            ir_rvalue *w = ir_new<ir_swizzle>(ctx, g, 3u, 0u, 0u, 0u, 1u);
            current_statement->link_before(ir_new<ir_assignment>(ctx, ir_new<ir_dereference_variable>(ctx, result), w, nullptr, 1u << i));
        }
        *place = ir_new<ir_dereference_variable>(ctx, result);
        progress = true;
    }
};

// ---- vector_extract with a constant index ----

class vec_index_to_swizzle_visitor : public ir_hierarchical_visitor {
public:
    bool progress = false;

    ir_visitor_status enter_expression(ir_expression *e) override {
        for (unsigned i = 0; i < e->num_operands(); ++i) convert(&e->operands[i]);
        return walk_continue;
    }
    ir_visitor_status enter_swizzle(ir_swizzle *s) override {
        convert(&s->val);
        return walk_continue;
    }
    ir_visitor_status enter_assignment(ir_assignment *a) override {
        convert(&a->rhs);
        return walk_continue;
    }
    ir_visitor_status enter_call(ir_call *c) override {
        for (ir_rvalue *p : exec_list_range<ir_rvalue>(c->parameters)) {
            ir_rvalue *n = p;
            convert(&n);
            if (n != p) {
                p->link_before(n);
                p->unlink();
            }
        }
        return walk_continue;
    }
    ir_visitor_status enter_return(ir_return *r) override {
        if (r->value) convert(&r->value);
        return walk_continue;
    }
    ir_visitor_status enter_if(ir_if *i) override {
        convert(&i->condition);
        return walk_continue;
    }

private:
    void convert(ir_rvalue **place) {
        ir_expression *e = *place ? (*place)->as_expression() : nullptr;
        if (!e || e->operation != ir_op_vector_extract) return;
        ir_constant *k = e->operands[1]->evaluate_constant(nullptr);
        if (!k) return;
        progress = true;
        int32_t i = k->value.i[0];
        const int32_t last = int32_t(e->operands[0]->type->rows) - 1;
        i = i < 0 ? 0 : i > last ? last : i;
        *place = ir_new<ir_swizzle>(ir_node_context(e), e->operands[0], unsigned(i), 0u, 0u, 0u, 1u);
    }
};

// ---- subroutine calls ----

class lower_subroutine_visitor : public ir_hierarchical_visitor {
public:
    explicit lower_subroutine_visitor(glsl_compile_state *state) : state_(state) {}

    ir_visitor_status leave_call(ir_call *call) override {
        if (!call->subroutine_var) return walk_continue;
        void *ctx = ir_node_context(call);
        const glsl_type_desc *wanted = call->subroutine_var->type->without_array();
        ir_if *chain = nullptr;
        ir_dereference_variable *storage = call->return_storage;
        for (int32_t s = int32_t(state_->num_subroutines) - 1; s >= 0; --s) {
            ir_function *f = state_->subroutines[s];
            bool compatible = false;
            for (int32_t k = 0; k < f->subroutine_type_count && !compatible; ++k) compatible = f->subroutine_types[k] == wanted;
            if (!compatible) continue;
            ir_rvalue *selector = ir_new<ir_dereference_variable>(ctx, call->subroutine_var);
            if (call->subroutine_index)
                selector = ir_new<ir_dereference_array>(ctx, selector, call->subroutine_index->clone_rvalue(ctx, nullptr));
            ir_function_signature *sig = f->find_exact_signature(state_, &call->parameters);
            if (!sig) continue;
            exec_node_list args;
            for (ir_rvalue *p : exec_list_range<ir_rvalue>(call->parameters)) args.append_node(p->clone_rvalue(ctx, nullptr));
            ir_call *direct = ir_new<ir_call>(ctx, sig, storage, &args);
            ir_rvalue *cond = ir_new<ir_expression>(ctx, ir_op_equal, ir_new<ir_expression>(ctx, ir_op_subroutine_to_int, &glsl_type_int, selector),
                                                    ir_constant::from_int(ctx, s));
            ir_if *i = ir_new<ir_if>(ctx, cond);
            i->then_list.append_node(direct);
            if (chain) i->else_list.append_node(chain);
            chain = i;
            if (s > 0 && storage) storage = static_cast<ir_dereference_variable *>(storage->clone(ctx, nullptr));
        }
        if (chain) call->link_before(chain);
        call->unlink();
        return walk_continue;
    }

private:
    glsl_compile_state *state_;
};

}  // namespace

void lower_named_interface_blocks(void *mem_ctx, exec_node_list *instructions) {
    flatten_named_interface_blocks_declarations v(mem_ctx);
    v.run(instructions);
}

bool lower_const_arrays_to_uniforms(exec_node_list *instructions) {
    lower_const_array_visitor v(instructions);
    ir_walk_list(&v, instructions, true);
    return v.progress;
}

bool lower_offset_arrays(exec_node_list *instructions) {
    lower_offset_array_visitor v;
    ir_walk_list(&v, instructions, true);
    return v.progress;
}

bool lower_vec_index_to_swizzle(exec_node_list *instructions) {
    vec_index_to_swizzle_visitor v;
    ir_walk_list(&v, instructions, true);
    return v.progress;
}

void lower_subroutine(exec_node_list *instructions, glsl_compile_state *state) {
    lower_subroutine_visitor v(state);
    ir_walk_list(&v, instructions, true);
}
