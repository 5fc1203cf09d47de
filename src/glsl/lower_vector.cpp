// Removal of three expression operations the translators do not take: "vector_insert"
// becomes assignments to a temporary, "vector" becomes masked assignments of a constant and
// of each other operand, and "noise" becomes zero.
#include "glsl/ir_builder.h"
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "util/pool.h"

namespace {

// Moves the pending statements, in order, before the current statement.
void flush_before(exec_node_list *pending, ir_instruction *statement) {
    // Each node is unlinked first, since it sits in one list at a time, and is then placed
    // directly before the statement, which puts it after the nodes moved earlier.
    while (!pending->is_empty()) {
        exec_node *n = pending->head();
        n->unlink();
        statement->link_before(n);
    }
}

// Replaces a vector_insert by a read of a temporary. New statements collect in pending_ through
// factory_ and move before the current statement at the end of each rewrite.
class vector_insert_visitor : public ir_rvalue_visitor {
public:
    explicit vector_insert_visitor(bool lower_nonconstant) : lower_nonconstant_(lower_nonconstant) {}
    bool progress = false;

    void rewrite_rvalue(ir_rvalue **place) override {
        ir_expression *e = *place ? (*place)->as_expression() : nullptr;
        if (!e || e->operation != ir_op_vector_insert || !current_statement) return;
        void *ctx = ir_node_context(e);
        factory_ = ir_build_factory{&pending_, ctx};
        ir_rvalue *v = e->operands[0], *s = e->operands[1], *i = e->operands[2];
        ir_variable *result = nullptr;
        // A constant index gives a fixed write mask. For a vec4 and index 2 the whole vector is
        // copied with mask 15, then the scalar is written with mask 4; the copy must come first or
        // it would overwrite the scalar.
        if (ir_constant *k = i->evaluate_constant(nullptr)) {
            const unsigned c = k->value.u[0];
            result = ir_build_temp(&factory_, v->type, "vec_tmp");
            emit(result, v, (1u << v->type->rows) - 1u);
            // An index of 4 or more, which includes a negative one read as unsigned, emits no
            // second write and leaves the plain copy.
            if (c < 4) emit(result, s, 1u << c);
        } else if (lower_nonconstant_) {
            result = ir_build_temp(&factory_, v->type, "vec_tmp");
            // The scalar gets its own temporary because each guarded assignment below reads it;
            // this way it is evaluated once and its tree keeps one parent.
            ir_variable *src = ir_build_temp(&factory_, s->type, "src_temp");
            emit(result, v, (1u << v->type->rows) - 1u);
            emit(src, s, 1u);
            for (unsigned c = 0; c < e->type->rows; ++c) {
                ir_variable *cond = ir_build_temp(&factory_, &glsl_type_bool, "index_condition");
                // The index tree is cloned for each comparison so that no node is shared. Index 1
                // on a vec3 yields false, true, false, and just the write with mask 2 takes
                // effect.
                emit(cond, ir_new<ir_expression>(ctx, ir_op_equal, i->clone_rvalue(ctx, nullptr), ir_constant::from_int(ctx, int32_t(c))), 1u);
                ir_assignment *a = ir_new<ir_assignment>(ctx, ir_new<ir_dereference_variable>(ctx, result),
                                                         ir_new<ir_dereference_variable>(ctx, src), nullptr, 1u << c);
                ir_build_emit(&factory_, ir_build_if(ir_new<ir_dereference_variable>(ctx, cond), a));
            }
        }
        // With a non-constant index and lowering of those switched off, result stays null, the
        // expression stays in place and no progress is reported.
        if (result) {
            *place = ir_new<ir_dereference_variable>(ctx, result);
            progress = true;
        }
        flush_before(&pending_, current_statement);
    }

private:
    bool lower_nonconstant_;
    exec_node_list pending_;
    ir_build_factory factory_{nullptr, nullptr};

    void emit(ir_variable *to, ir_rvalue *value, unsigned mask) {
        void *ctx = factory_.mem_ctx;
        ir_build_emit(&factory_, ir_new<ir_assignment>(ctx, ir_new<ir_dereference_variable>(ctx, to), value, nullptr, mask));
    }
};

// An operand of an extended swizzle: a dereference (looking through negations and swizzles)
// or a constant whose components are all 1, all 0 or all -1.
bool extended_swizzle_operand(ir_rvalue *op, const ir_variable **var) {
    for (;;) {
        // Negations and swizzles may nest in either order, so -(v.x) and (-v).x both end at v.
        if (ir_expression *n = op->as_expression(); n && n->operation == ir_op_neg) op = n->operands[0];
        else if (ir_swizzle *s = op->as_swizzle()) op = s->val;
        else break;
    }
    if (ir_dereference_variable *d = op->as_dereference_variable()) {
        // The caller passes the same var for all operands of one vector: the first dereference
        // sets it and later ones must match, so (v.x, -v.y, 0) passes and (v.x, w.y) fails.
        if (*var && *var != d->var) return false;
        *var = d->var;
        return true;
    }
    ir_constant *c = op->as_constant();
    return c && (c->all_one() || c->all_zero() || c->all_minus_one());
}

class lower_vector_visitor : public ir_rvalue_visitor {
public:
    explicit lower_vector_visitor(bool keep_extended_swizzles) : keep_(keep_extended_swizzles) {}
    bool progress = false;

    void rewrite_rvalue(ir_rvalue **place) override {
        ir_expression *e = *place ? (*place)->as_expression() : nullptr;
        if (!e || e->operation != ir_op_vector || !current_statement) return;
        const unsigned n = e->type->rows;
        if (keep_) {
            const ir_variable *var = nullptr;
            bool extended = true;
            for (unsigned i = 0; i < n && extended; ++i) extended = e->operands[i] && extended_swizzle_operand(e->operands[i], &var);
            if (extended) return;
        }
        void *ctx = ir_node_context(e);
        ir_variable *t = ir_new<ir_variable>(ctx, e->type, "vecop_tmp", ir_var_temporary);
        current_statement->link_before(t);
        // The constant operands, gathered into one constant and one masked assignment.
        unsigned constants = 0;
        for (unsigned i = 0; i < n; ++i) constants += e->operands[i] && e->operands[i]->as_constant();
        if (constants) {
            // The constants are packed while the mask keeps their destinations: for (1.0, x, 0.5,
            // y) the gathered pair is (1.0, 0.5) with mask 5, and x and y follow with masks 2 and
            // 8.
            ir_constant *gathered = ir_constant::zero_of_type(ctx, glsl_type_vec_of_kind(e->type->base_kind, constants));
            unsigned mask = 0, k = 0;
            for (unsigned i = 0; i < n; ++i) {
                ir_constant *c = e->operands[i] ? e->operands[i]->as_constant() : nullptr;
                if (!c) continue;
                // The type decides which member of the value holds the component; the last branch
                // copies 32 bits unchanged, so floats and integers share it.
                if (e->type->is_double()) gathered->value.d[k] = c->value.d[0];  // doubles keep their value too
                else if (e->type->is_boolean()) gathered->value.b[k] = c->value.b[0];
                else gathered->value.u[k] = c->value.u[0];
                mask |= 1u << i;
                ++k;
            }
            current_statement->link_before(ir_new<ir_assignment>(ctx, ir_new<ir_dereference_variable>(ctx, t), gathered, nullptr, mask));
        }
        for (unsigned i = 0; i < n; ++i) {
            ir_rvalue *op = e->operands[i];
            if (!op || op->as_constant()) continue;
            // The operand nodes move into the assignments without cloning, since e leaves the tree
            // when *place is replaced.
            current_statement->link_before(ir_new<ir_assignment>(ctx, ir_new<ir_dereference_variable>(ctx, t), op, nullptr, 1u << i));
        }
        *place = ir_new<ir_dereference_variable>(ctx, t);
        progress = true;
    }

private:
    bool keep_;
};

class lower_noise_visitor : public ir_rvalue_visitor {
public:
    bool progress = false;
    void rewrite_rvalue(ir_rvalue **place) override {
        ir_expression *e = *place ? (*place)->as_expression() : nullptr;
        if (!e || e->operation != ir_op_noise) return;
        *place = ir_constant::zero_of_type(ir_node_context(e), e->type);
        progress = true;
    }
};

}  // namespace

bool lower_vector_insert(exec_node_list *instructions, bool lower_nonconstant_index) {
    vector_insert_visitor v(lower_nonconstant_index);
    ir_walk_list(&v, instructions, true);
    return v.progress;
}

bool lower_vector_constructors(exec_node_list *instructions, bool keep_extended_swizzles) {
    lower_vector_visitor v(keep_extended_swizzles);
    ir_walk_list(&v, instructions, true);
    return v.progress;
}

bool lower_noise(exec_node_list *instructions) {
    lower_noise_visitor v;
    ir_walk_list(&v, instructions, true);
    return v.progress;
}
