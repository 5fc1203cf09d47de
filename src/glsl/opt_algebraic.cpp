// Algebraic simplification: identities with neutral and absorbing constants, double
// negations and inverses, comparisons against zero, reassociation of constants towards each
// other, a few idioms and strength reduction of pow with small constant exponents.
#include "glsl/glsl_compiler_context.h"
#include "glsl/ir_builder.h"
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

bool is_matrix_type(const ir_rvalue *r) { return r != nullptr && r->type->is_matrix(); }
// A vector of two to four numeric components. A scalar is not one: reading "one column" alone
// as a vector let a reassociated product take a scalar operand's type and lose components.
bool is_numeric_vector(const glsl_type_desc *t) { return t->is_numeric() && t->columns == 1 && t->rows > 1; }
// A numeric scalar or vector.
bool is_numeric_column(const glsl_type_desc *t) { return t->is_numeric() && t->columns == 1; }

// Returns r as an expression when its operation is op, else null. A null r is accepted, so the
// rules can chain lookups without checking first.
ir_expression *as_op(ir_rvalue *r, int op) {
    ir_expression *e = r != nullptr ? r->as_expression() : nullptr;
    return e != nullptr && e->operation == op ? e : nullptr;
}

// A null constant stands for an operand that is not constant and fails this test and the similar
// ones below, so callers pass c[i] unchecked.
bool is_zero(const ir_constant *c) { return c != nullptr && c->all_zero(); }
bool is_one(const ir_constant *c) {
    if (c == nullptr) return false;
    // Booleans are read from their own member of the value, and one false component is enough to
    // fail.
    if (c->type->is_boolean()) {
        for (unsigned i = 0; i < c->type->components(); ++i)
            if (c->value.b[i] == 0) return false;
        return true;
    }
    return c->all_one();
}
bool is_minus_one(const ir_constant *c) { return c != nullptr && c->all_minus_one(); }
bool is_two(const ir_constant *c) { return c != nullptr && c->all_equal(2.0f, 2); }
bool is_four(const ir_constant *c) { return c != nullptr && c->all_equal(4.0f, 4); }
bool is_half(const ir_constant *c) { return c != nullptr && c->all_equal(0.5f, 0); }

// Every component, read as float, compared against a bound.
bool all_components(const ir_constant *c, bool below, float bound) {
    if (c == nullptr || !is_numeric_column(c->type)) return false;
    for (unsigned i = 0; i < c->type->components(); ++i) {
        const float v = c->get_float_component(i);
        // The comparisons are strict and written negated, so a component equal to the bound fails,
        // and so does a NaN, whichever direction is asked for.
        if (below ? !(v < bound) : !(v > bound)) return false;
    }
    return true;
}

// The result is -1 for an operation that is not a comparison; callers must check for that before
// building a node from it.
int opposite_comparison(int op) {
    switch (op) {
    case ir_op_less: return ir_op_gequal;
    case ir_op_greater: return ir_op_lequal;
    case ir_op_lequal: return ir_op_greater;
    case ir_op_gequal: return ir_op_less;
    case ir_op_equal: return ir_op_nequal;
    case ir_op_nequal: return ir_op_equal;
    case ir_op_all_equal: return ir_op_any_nequal;
    case ir_op_any_nequal: return ir_op_all_equal;
    default: return -1;
    }
}

// Applies the rules of handle_expression to one expression at a time. A rule answers with a
// replacement node, or with e itself when nothing is to be replaced; reassociation instead edits
// the tree below e and sets progress directly.
class ir_algebraic_visitor : public ir_rvalue_visitor {
public:
    ir_algebraic_visitor(bool native_integers, const gl_compiler_options *options)
        : options_(options), native_integers_(native_integers) {}

    bool progress = false;
    // A rewrite other than the inversion of a negated comparison happened.
    bool beyond_inversions = false;

    void rewrite_rvalue(ir_rvalue **place) override {
        ir_expression *e = *place != nullptr ? (*place)->as_expression() : nullptr;
        if (e == nullptr || e->operation == ir_op_vector) return;
        const bool was_progress = progress;
        ir_rvalue *result = handle_expression(e);
        // A rule that rewrote inside e (a reassociation) set progress itself.
        if (progress != was_progress) beyond_inversions = true;
        if (result == nullptr || result == e) return;
        // A rule may hand back a scalar operand of a vector expression: vec3(0.0) + s gives s.
        // Repeating it as s.xxx keeps the type that the surrounding tree expects.
        if (is_numeric_vector(e->type) && result->type->is_scalar())
            result = ir_build_swizzle(result, 0, e->type->rows);
        if (!is_inversion(e, result)) beyond_inversions = true;
        *place = result;
        progress = true;
    }

private:
    const gl_compiler_options *options_;
    // Memory context for new nodes, taken from the first expression that gets as far as needing it
    // and kept for the rest of the walk.
    void *pool_ = nullptr;

    // !(a < b) rewritten as a >= b, the operands kept as they were.
    static bool is_inversion(const ir_expression *e, const ir_rvalue *result) {
        if (e->operation != ir_op_logic_not || e->operands[0] == nullptr) return false;
        if (e->operands[0]->kind != ir_kind_expression || result->kind != ir_kind_expression) return false;
        const ir_expression *compared = static_cast<const ir_expression *>(e->operands[0]);
        const ir_expression *r = static_cast<const ir_expression *>(result);
        // Operands are compared by pointer, not by structure, so this holds just when the
        // logic_not rule reused the very nodes of the old comparison.
        return r->type == e->type &&
               r->operation == opposite_comparison(compared->operation) && r->operation >= 0 &&
               r->operands[0] == compared->operands[0] && r->operands[1] == compared->operands[1];
    }
    [[maybe_unused]] bool native_integers_;  // given by the caller; no rule reads it

    // Null options mean no restriction, here and in forbid_saturate.
    bool forbid_pow() const { return options_ != nullptr && options_->emit_no_pow != 0; }
    bool forbid_saturate() const { return options_ != nullptr && options_->emit_no_sat != 0; }

    ir_expression *unop(int op, ir_rvalue *a) { return ir_new<ir_expression>(pool_, op, a); }
    ir_expression *binop(int op, ir_rvalue *a, ir_rvalue *b) { return ir_new<ir_expression>(pool_, op, a, b); }
    // Sets the result type explicitly, for rules where the new node must keep the type of the
    // expression it replaces.
    ir_expression *typed(int op, const glsl_type_desc *t, ir_rvalue *a, ir_rvalue *b = nullptr) {
        return ir_new<ir_expression>(pool_, op, t, a, b);
    }

    // The recomputed type of a reassociated expression: the vector operand's type when there
    // is one (scalar * vector and vector * scalar are vectors), else the scalar type.
    static void retype(ir_expression *e) {
        // With a scalar and a vec3 the result is vec3 on either side; with two scalars both
        // branches give the same kind of scalar result.
        e->type = is_numeric_vector(e->operands[0]->type) ? e->operands[0]->type : e->operands[1]->type;
    }

    // Swaps the outer constant *constant_place with the non-constant operand found below e.
    bool reassociate(ir_rvalue **constant_place, ir_expression *e) {
        // Matrix operands are left alone because a matrix product depends on the order of its
        // factors, and swapping operands would change it.
        if (is_matrix_type(e->operands[0]) || is_matrix_type(e->operands[1])) return false;
        ir_constant *v0 = e->operands[0]->evaluate_constant(nullptr);
        ir_constant *v1 = e->operands[1]->evaluate_constant(nullptr);
        // When both operands are constant, this level has no variable operand to trade for the
        // outer constant.
        if (v0 != nullptr && v1 != nullptr) return false;
        // Exactly one operand is constant here, so the other trades places with the outer
        // constant. In 2 * (x * 3) the x moves out and the 2 moves in, giving x * (2 * 3), whose
        // inner product is now constant and can be folded.
        if (v0 != nullptr || v1 != nullptr) {
            const unsigned other = v0 != nullptr ? 1 : 0;
            ir_rvalue *moved = e->operands[other];
            e->operands[other] = *constant_place;
            *constant_place = moved;
            // The incoming constant may be wider or narrower than the operand it replaced, so the
            // old type of e may no longer fit.
            retype(e);
            progress = true;
            return true;
        }
        // Without a constant at this level the search goes down through operands of the same
        // operation and stops at the first swap: 2 * ((x * 3) * y) becomes x * ((2 * 3) * y). Each
        // level on the way back is retyped, since the type below it may have changed.
        for (unsigned i = 0; i < 2; ++i) {
            ir_expression *inner = as_op(e->operands[i], e->operation);
            if (inner != nullptr && reassociate(constant_place, inner)) {
                retype(e);
                return true;
            }
        }
        return false;
    }

    void try_reassociate(ir_expression *e, ir_constant *c0, ir_constant *c1) {
        // Goes on only when exactly one operand is constant; two constants need no regrouping, and
        // with none there is nothing to move inwards.
        if ((c0 != nullptr) == (c1 != nullptr)) return;
        const unsigned i = c0 != nullptr ? 0 : 1;
        // Both operands must belong to the same operation for the regrouping to hold. The callers
        // are the add and mul rules, whose operands may be reordered and regrouped.
        ir_expression *other = as_op(e->operands[1 - i], e->operation);
        if (other == nullptr || is_matrix_type(e->operands[i])) return;
        ir_rvalue **constant_place = &e->operands[i];
        // The result is not needed: a successful swap has edited e in place and set progress, and
        // e stays the root of the expression.
        reassociate(constant_place, other);
    }

    // Stores value in a new variable ahead of the current statement, so a rule can read it more
    // than once with a single evaluation. Returns null when there is no current statement to
    // insert before, and the caller then keeps its expression.
    ir_variable *temporary(const char *name, ir_rvalue *value) {
        if (current_statement == nullptr) return nullptr;
        ir_variable *t = ir_new<ir_variable>(pool_, value->type, name, ir_var_temporary);
        if (t == nullptr) return nullptr;
        // The declaration must be linked before the assignment that writes the variable, and both
        // before the statement that reads it.
        current_statement->link_before(t);
        ir_assignment *a = ir_new<ir_assignment>(pool_, ir_new<ir_dereference_variable>(pool_, t), value, nullptr,
                                                 (1u << value->type->rows) - 1u);
        if (a == nullptr) return nullptr;
        current_statement->link_before(a);
        return t;
    }
    // Makes a fresh dereference for each use, because one node cannot hang in two places of the
    // tree.
    ir_dereference_variable *ref(ir_variable *v) { return ir_new<ir_dereference_variable>(pool_, v); }

    // Recognises a clamp built from min and max in either nesting, with the constants on either
    // side, and turns it into saturate. Returns null when no pattern fits.
    ir_rvalue *saturate_rule(ir_expression *e) {
        // Limited to float expressions, and skipped when the options rule out saturate.
        if (!e->type->is_float() || forbid_saturate()) return nullptr;
        // An outer min needs a max inside it and an outer max needs a min; k is then the outer
        // constant, m the inner one and x the remaining operand.
        const bool outer_min = e->operation == ir_op_min;
        for (unsigned i = 0; i < 2; ++i) {
            ir_expression *inner = as_op(e->operands[i], outer_min ? ir_op_max : ir_op_min);
            if (inner == nullptr) continue;
            ir_constant *k = e->operands[1 - i]->evaluate_constant(nullptr);
            if (k == nullptr) continue;
            if (inner->operands[0]->as_constant() == nullptr && inner->operands[1]->as_constant() == nullptr)
                return nullptr;
            for (unsigned j = 0; j < 2; ++j) {
                ir_rvalue *x = inner->operands[j];
                ir_constant *m = inner->operands[1 - j]->as_constant();
                if (m == nullptr) continue;
                // The plain forms min(max(x, 0), 1) and max(min(x, 1), 0) need no further
                // operation, so they are tried before the variants that keep a min or max.
                if (outer_min && is_zero(m) && is_one(k)) return unop(ir_op_saturate, x);
                if (!outer_min && is_one(m) && is_zero(k)) return unop(ir_op_saturate, x);
                if (outer_min && is_zero(m) && all_components(k, true, 1.0f))
                    return unop(ir_op_saturate, binop(ir_op_min, x, k));
                // For max(min(x, 0.7), 0) the upper limit stays as a min inside: x = 0.9 gives 0.7
                // and x = -2 gives 0, as before. A negative m gives 0 in both forms.
                if (!outer_min && all_components(m, true, 1.0f) && is_zero(k))
                    return unop(ir_op_saturate, binop(ir_op_min, x, m));
                if (!outer_min && is_one(m) && all_components(k, false, 0.0f))
                    return unop(ir_op_saturate, binop(ir_op_max, x, k));
                // For min(max(x, 0.2), 1) the lower limit stays as a max inside: x = 0 gives 0.2
                // and x = 3 gives 1, as before. An m above 1 gives 1 in both forms.
                if (outer_min && all_components(m, false, 0.0f) && is_one(k))
                    return unop(ir_op_saturate, binop(ir_op_max, x, m));
            }
        }
        return nullptr;
    }

    // Tries the rules for the operation of e in order and returns the first match. Returning e
    // means that no replacement was made, though a reassociation may have changed its operands.
    ir_rvalue *handle_expression(ir_expression *e) {
        const unsigned n = ir_expression_operand_count(e);
        ir_rvalue **op = e->operands;
        // (A * B) * v becomes A * (B * v).
        if (e->operation == ir_op_mul && is_matrix_type(op[0]) && is_numeric_vector(op[1]->type)) {
            ir_expression *ab = as_op(op[0], ir_op_mul);
            if (ab != nullptr && is_matrix_type(ab->operands[0]) && is_matrix_type(ab->operands[1])) {
                if (pool_ == nullptr) pool_ = ir_node_context(e);
                // Two matrix-vector products replace a matrix product followed by one: for 4x4
                // matrices that is 16 + 16 multiplications instead of 64 + 16.
                return binop(ir_op_mul, ab->operands[0], binop(ir_op_mul, ab->operands[1], op[1]));
            }
            return e;
        }
        // The rules below work component by component, which does not carry over to matrix
        // operands, so such expressions leave here unchanged.
        for (unsigned i = 0; i < n && i < 4; ++i)
            if (is_matrix_type(op[i])) return e;
        // Holds the value of each operand that evaluates to a constant, not just of literals, and
        // null for the others. It describes the operands as they are at this point.
        ir_constant *c[3] = {nullptr, nullptr, nullptr};
        for (unsigned i = 0; i < n && i < 3; ++i)
            if (op[i] != nullptr) c[i] = op[i]->evaluate_constant(nullptr);
        if (pool_ == nullptr) pool_ = ir_node_context(e);
        ir_expression *e0 = n > 0 && op[0] != nullptr ? op[0]->as_expression() : nullptr;

        switch (e->operation) {
        case ir_op_bit_not:
            if (ir_expression *x = as_op(op[0], ir_op_bit_not)) return x->operands[0];
            break;
        case ir_op_logic_not:
            if (e0 != nullptr) {
                const int opposite = opposite_comparison(e0->operation);
                // The operand nodes are passed on as they are, without clones; is_inversion relies
                // on that to recognise this rewrite.
                if (opposite >= 0) return typed(opposite, e->type, e0->operands[0], e0->operands[1]);
            }
            break;
        case ir_op_neg:
            if (ir_expression *x = as_op(op[0], ir_op_neg)) return x->operands[0];
            break;
        case ir_op_abs:
            // The sign of the operand does not matter to abs, so an inner negation or a second abs
            // drops out.
            if (e0 != nullptr && (e0->operation == ir_op_neg || e0->operation == ir_op_abs))
                return unop(ir_op_abs, e0->operands[0]);
            break;
        case ir_op_rcp:
            if (e0 == nullptr) break;
            if (e0->operation == ir_op_rcp) return e0->operands[0];
            // Uses 1 / exp(a) = exp(-a), and the same for exp2, which trades the reciprocal for a
            // negation.
            if (e0->operation == ir_op_exp || e0->operation == ir_op_exp2)
                return typed(e0->operation, e->type, unop(ir_op_neg, e0->operands[0]));
            if (e0->operation == ir_op_rsq) return unop(ir_op_sqrt, e0->operands[0]);
            if (e0->operation == ir_op_sqrt) return unop(ir_op_rsq, e0->operands[0]);
            break;
        case ir_op_exp:
            if (ir_expression *x = as_op(op[0], ir_op_log)) return x->operands[0];
            break;
        case ir_op_log:
            if (ir_expression *x = as_op(op[0], ir_op_exp)) return x->operands[0];
            break;
        case ir_op_exp2:
            if (ir_expression *x = as_op(op[0], ir_op_log2)) return x->operands[0];
            // Since exp2(log2(a) * b) is pow(a, b), the log2 may be either factor and the other
            // one becomes the exponent. The rule is off when the options exclude pow, as it would
            // otherwise introduce one.
            if (ir_expression *m = as_op(op[0], ir_op_mul); m != nullptr && !forbid_pow()) {
                for (unsigned i = 0; i < 2; ++i)
                    if (ir_expression *l = as_op(m->operands[i], ir_op_log2))
                        return typed(ir_op_pow, e->type, l->operands[0], m->operands[1 - i]);
            }
            break;
        case ir_op_log2:
            if (ir_expression *x = as_op(op[0], ir_op_exp2)) return x->operands[0];
            break;
        case ir_op_f2i:
        case ir_op_f2u:
            // The conversion to an integer drops the fraction itself: 2.7 becomes 2 with or
            // without the trunc.
            if (ir_expression *x = as_op(op[0], ir_op_trunc)) return typed(e->operation, e->type, x->operands[0]);
            break;
        case ir_op_saturate:
            // Each b2f gives 0 or 1, so the sum is 0, 1 or 2 and saturates to 0, 1 or 1, which is
            // the logical or of the two conditions.
            if (ir_expression *s = as_op(op[0], ir_op_add)) {
                ir_expression *a = as_op(s->operands[0], ir_op_b2f), *b = as_op(s->operands[1], ir_op_b2f);
                if (a != nullptr && b != nullptr)
                    return unop(ir_op_b2f, binop(ir_op_logic_or, a->operands[0], b->operands[0]));
            }
            break;
        case ir_op_add:
            if (is_zero(c[0])) return op[1];
            if (is_zero(c[1])) return op[0];
            // After a swap c[0] and c[1] no longer match the operands, so the idioms that follow
            // look at e and not at c. The same holds in the mul case.
            try_reassociate(e, c[0], c[1]);
            if (ir_rvalue *r = dot_sum_idiom(e)) return r;
            if (ir_rvalue *r = lrp_idiom(e)) return r;
            break;
        case ir_op_sub:
            if (is_zero(c[0])) return unop(ir_op_neg, op[1]);
            if (is_zero(c[1])) return op[0];
            break;
        case ir_op_mul:
            if (is_one(c[0])) return op[1];
            if (is_one(c[1])) return op[0];
            // The zero is built with the type of e, so a scalar 0 times a vec3 gives a zero vec3.
            if (is_zero(c[0]) || is_zero(c[1])) return ir_constant::zero_of_type(pool_, e->type);
            if (is_minus_one(c[0])) return unop(ir_op_neg, op[1]);
            if (is_minus_one(c[1])) return unop(ir_op_neg, op[0]);
            // A product of two values that are 0 or 1 is 1 just when both are, which is the
            // logical and of the conditions.
            if (ir_expression *a = as_op(op[0], ir_op_b2f))
                if (ir_expression *b = as_op(op[1], ir_op_b2f))
                    return unop(ir_op_b2f, binop(ir_op_logic_and, a->operands[0], b->operands[0]));
            try_reassociate(e, c[0], c[1]);
            if (ir_rvalue *r = trunc_idiom(e)) return r;
            break;
        case ir_op_div:
            // Integer division is excluded because its result is truncated: 1 / 2 is 0 there,
            // which a reciprocal does not express.
            if (is_one(c[0]) && (e->type->is_float() || e->type->is_double()))
                return typed(ir_op_rcp, op[1]->type, op[1]);
            if (is_one(c[1])) return op[0];
            break;
        case ir_op_less:
        case ir_op_greater:
        case ir_op_lequal:
        case ir_op_gequal:
        case ir_op_equal:
        case ir_op_nequal:
            for (unsigned i = 0; i < 2; ++i) {
                ir_expression *s = as_op(op[i], ir_op_add);
                if (s == nullptr || !is_zero(c[1 - i])) continue;
                // One addend crosses to the zero side with its sign flipped, while the sides keep
                // their order and so the operation is unchanged: a + b < 0 becomes a < -b, and 0 <
                // a + b becomes -a < b.
                if (i == 0) return typed(e->operation, e->type, s->operands[0], unop(ir_op_neg, s->operands[1]));
                return typed(e->operation, e->type, unop(ir_op_neg, s->operands[0]), s->operands[1]);
            }
            break;
        case ir_op_all_equal:
        case ir_op_any_nequal:
            // On scalars there is a single component to compare, so the reduction over components
            // adds nothing and the plain comparison is enough.
            if (op[0]->type->is_scalar() && op[1]->type->is_scalar())
                return binop(e->operation == ir_op_all_equal ? ir_op_equal : ir_op_nequal, op[0], op[1]);
            break;
        case ir_op_lshift:
        case ir_op_rshift:
            // A zero shifted by any amount and a value shifted by zero are both equal to the left
            // operand, so one return covers the two cases.
            if (is_zero(c[0]) || is_zero(c[1])) return op[0];
            break;
        case ir_op_logic_and:
            if (is_one(c[0])) return op[1];
            if (is_one(c[1])) return op[0];
            if (is_zero(c[0]) || is_zero(c[1])) return ir_constant::zero_of_type(pool_, e->type);
            // Applies !a && !b = !(a || b), which saves one negation; the logic_or case has the
            // mirrored rule.
            if (ir_expression *a = as_op(op[0], ir_op_logic_not))
                if (ir_expression *b = as_op(op[1], ir_op_logic_not))
                    return unop(ir_op_logic_not, binop(ir_op_logic_or, a->operands[0], b->operands[0]));
            if (op[0]->equals(op[1])) return op[0];
            break;
        case ir_op_logic_xor:
            if (is_zero(c[0])) return op[1];
            if (is_zero(c[1])) return op[0];
            // Xor with true flips the other operand, while xor with false, handled above, passes
            // it through.
            if (is_one(c[0])) return unop(ir_op_logic_not, op[1]);
            if (is_one(c[1])) return unop(ir_op_logic_not, op[0]);
            if (op[0]->equals(op[1])) return ir_constant::zero_of_type(pool_, e->type);
            break;
        case ir_op_logic_or:
            if (is_zero(c[0])) return op[1];
            if (is_zero(c[1])) return op[0];
            if (is_one(c[0]) || is_one(c[1])) {
                ir_constant_data data{};
                // Each component of the type is set to true, so the result also fits a vector of
                // booleans.
                for (unsigned i = 0; i < e->type->components(); ++i) data.b[i] = 1;
                return ir_new<ir_constant>(pool_, e->type, &data);
            }
            if (ir_expression *a = as_op(op[0], ir_op_logic_not))
                if (ir_expression *b = as_op(op[1], ir_op_logic_not))
                    return unop(ir_op_logic_not, binop(ir_op_logic_and, a->operands[0], b->operands[0]));
            if (op[0]->equals(op[1])) return op[0];
            break;
        case ir_op_dot:
            if (is_zero(c[0]) || is_zero(c[1])) return ir_constant::zero_of_type(pool_, e->type);
            // Passes the first constant operand; when neither is constant the argument is null and
            // the helper declines.
            if (ir_rvalue *r = dot_of_nonzero(e, c[0] != nullptr ? c[0] : c[1])) return r;
            break;
        case ir_op_min:
        case ir_op_max:
            if (ir_rvalue *r = saturate_rule(e)) return r;
            break;
        case ir_op_pow:
            if (is_one(c[0])) return c[0];
            if (is_one(c[1])) return op[0];
            if (is_two(c[0])) return unop(ir_op_exp2, op[1]);
            if (is_two(c[1])) {
                // The base goes into a temporary because it is read twice. Without a statement to
                // insert before, x is null and the pow stays.
                ir_variable *x = temporary("x", op[0]);
                if (x != nullptr) return binop(ir_op_mul, ref(x), ref(x));
            }
            if (is_four(c[1])) {
                ir_variable *x = temporary("x", op[0]);
                // Squaring twice takes two multiplications: for a base of 3 the temporary squared
                // holds 9 and the result is 81.
                ir_variable *squared = x != nullptr ? temporary("squared", binop(ir_op_mul, ref(x), ref(x))) : nullptr;
                if (squared != nullptr) return binop(ir_op_mul, ref(squared), ref(squared));
            }
            break;
        case ir_op_fma:
            // With a zero factor just the addend is left, with a zero addend the product, and with
            // a factor of 1 the sum of the other two operands.
            if (is_zero(c[0]) || is_zero(c[1])) return op[2];
            if (is_zero(c[2])) return binop(ir_op_mul, op[0], op[1]);
            if (is_one(c[0])) return binop(ir_op_add, op[1], op[2]);
            if (is_one(c[1])) return binop(ir_op_add, op[0], op[2]);
            break;
        case ir_op_lrp:
            if (is_zero(c[2])) return op[0];
            if (is_one(c[2])) return op[1];
            if (op[0]->equals(op[1])) return op[0];
            // With lrp(x, y, a) = x * (1 - a) + y * a, a zero x leaves y * a and, in the next
            // rule, a zero y leaves x * (1 - a).
            if (is_zero(c[0])) return binop(ir_op_mul, op[1], op[2]);
            if (is_zero(c[1])) {
                // The interpolant may be a scalar while e is a vector, so the 1 takes its width
                // from the interpolant and not from e.
                const unsigned width = op[2]->type->components();
                ir_constant *one = e->type->is_float() ? ir_constant::from_float(pool_, 1.0f, width)
                                                       : ir_constant::from_double(pool_, 1.0, width);
                return binop(ir_op_mul, op[0], binop(ir_op_add, one, unop(ir_op_neg, op[2])));
            }
            break;
        case ir_op_csel:
            // A vector condition counts only when all its components agree; a mixed constant
            // leaves the selection in place.
            if (is_one(c[0])) return op[1];
            if (is_zero(c[0])) return op[2];
            break;
        default: break;
        }
        return e;
    }

    // dot(v, c) where some components of c are zero: only the others are multiplied.
    ir_rvalue *dot_of_nonzero(ir_expression *e, ir_constant *c) {
        if (c == nullptr) return nullptr;
        unsigned components[4] = {0, 0, 0, 0};
        unsigned count = 0;
        const unsigned width = c->type->components();
        for (unsigned k = 0; k < width && k < 4; ++k) {
            // Doubles and floats are stored in different members of the value, so the test must
            // follow the type of the constant.
            const bool zero = c->type->is_double() ? c->value.d[k] == 0.0 : c->value.f[k] == 0.0f;
            if (!zero) components[count++] = k;
        }
        // Without a zero component there is nothing to drop, and without a nonzero one there would
        // be no component left to select.
        if (count >= width || count == 0) return nullptr;
        // Both operands get the same selection so that components still pair up: dot(v, vec3(2, 0,
        // 5)) becomes dot(v.xz, vec2(2, 5)). If one component is left, a plain multiplication
        // replaces the dot.
        ir_swizzle *a = ir_new<ir_swizzle>(pool_, e->operands[0], components, count);
        ir_swizzle *b = ir_new<ir_swizzle>(pool_, e->operands[1], components, count);
        return typed(count == 1 ? ir_op_mul : ir_op_dot, e->type, a, b);
    }

    // (v.a + v.b) + (v.c + v.d) over the four components of one vector, in any order, is
    // dot(v, 1.0) where vector operations are preferred. All four components are selected, so v
    // has four of them (never a scalar).
    ir_rvalue *dot_sum_idiom(ir_expression *e) {
        if (options_ == nullptr || options_->optimize_for_aos == 0) return nullptr;
        ir_expression *left = as_op(e->operands[0], ir_op_add);
        ir_expression *right = as_op(e->operands[1], ir_op_add);
        if (left == nullptr || right == nullptr || !left->type->is_float() || !right->type->is_float()) return nullptr;
        ir_rvalue *const terms[4] = {left->operands[0], left->operands[1], right->operands[0], right->operands[1]};
        ir_rvalue *v = nullptr;
        unsigned selected = 0;
        for (ir_rvalue *term : terms) {
            ir_swizzle *s = term->as_swizzle();
            if (s == nullptr || ir_swizzle_mask::count(s->mask) != 1) return nullptr;
            // The first term fixes v and the others must select from an equal expression, compared
            // by structure since each term has its own copy of the tree.
            if (v == nullptr) v = s->val;
            else if (!s->val->equals(v)) return nullptr;
            selected |= 1u << ir_swizzle_mask::component(s->mask, 0);
        }
        // Each term sets the bit of its component, so four terms reach 15 just when they are all
        // different: v.x + v.x + v.z + v.w gives 13 and is rejected.
        if (selected != 0xFu) return nullptr;
        return typed(ir_op_dot, e->type, v, ir_constant::from_float(pool_, 1.0f, 4));
    }

    // x + (y + -x) * a, in any operand order, with x, y and a of one type: lrp(x, y, a).
    ir_rvalue *lrp_idiom(ir_expression *e) {
        // The three loops try both positions of the product in the sum, of the inner sum in the
        // product and of the negation in the inner sum. For x = 2, y = 6, a = 0.25 the source
        // gives 2 + 4 * 0.25 = 3, and so does the lrp.
        for (unsigned i = 0; i < 2; ++i) {
            ir_expression *mul = as_op(e->operands[i], ir_op_mul);
            if (mul == nullptr) continue;
            ir_rvalue *x = e->operands[1 - i];
            for (unsigned j = 0; j < 2; ++j) {
                ir_expression *add = as_op(mul->operands[j], ir_op_add);
                if (add == nullptr) continue;
                ir_rvalue *a = mul->operands[1 - j];
                for (unsigned k = 0; k < 2; ++k) {
                    ir_expression *neg = as_op(add->operands[k], ir_op_neg);
                    if (neg == nullptr || !neg->operands[0]->equals(x)) continue;
                    ir_rvalue *y = add->operands[1 - k];
                    // Mixed widths, such as a scalar a with vector x and y, do not match and keep
                    // their arithmetic form.
                    if (x->type == y->type && x->type == a->type)
                        return ir_new<ir_expression>(pool_, int(ir_op_lrp), x, y, a);
                }
            }
        }
        return nullptr;
    }

    // sign(x) * floor(abs(x) + 0.5): trunc(x + sign(x) * 0.5).
    ir_rvalue *trunc_idiom(ir_expression *e) {
        // Looks for the sign on either side of the product. For x = -2.7 the source gives -1 *
        // floor(3.2) = -3, and the replacement gives trunc(-2.7 - 0.5) = -3.
        for (unsigned i = 0; i < 2; ++i) {
            ir_expression *sign = as_op(e->operands[i], ir_op_sign);
            ir_expression *floor = as_op(e->operands[1 - i], ir_op_floor);
            ir_expression *add = floor != nullptr ? as_op(floor->operands[0], ir_op_add) : nullptr;
            if (sign == nullptr || add == nullptr) continue;
            for (unsigned j = 0; j < 2; ++j) {
                ir_expression *abs = as_op(add->operands[j], ir_op_abs);
                ir_constant *half = add->operands[1 - j]->as_constant();
                // The abs and the sign must apply to equal operands; otherwise the pieces do not
                // describe the rounding of one value.
                if (abs == nullptr || !is_half(half) || !abs->operands[0]->equals(sign->operands[0])) continue;
                return unop(ir_op_trunc, binop(ir_op_add, abs->operands[0], binop(ir_op_mul, sign, half)));
            }
        }
        return nullptr;
    }
};

}  // namespace

bool do_algebraic(exec_node_list *instructions, bool native_integers, const gl_compiler_options *options,
                  bool *beyond_inversions) {
    ir_algebraic_visitor v(native_integers, options);
    v.run(instructions);
    // The caller may pass null if it does not need this; otherwise the value is written on each
    // call, even when nothing changed.
    if (beyond_inversions != nullptr) *beyond_inversions = v.beyond_inversions;
    return v.progress;
}
