// Instruction lowering: expression operations a back end cannot execute become combinations
// of simpler ones, chosen by a mask. Rewrites happen as an expression is left, so its
// operands are already lowered; the expression keeps its identity and type and changes only
// its operation and operands. Added statements go just before the current statement.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "util/pool.h"

namespace {

// Each helper reads the operands it needs from the expression, builds new nodes around them and
// then overwrites the expression in place, so its parent needs no update. A value used twice is
// either cloned or put in a temporary, which keeps a node from hanging in two places of the tree.
class lower_instructions_visitor : public ir_hierarchical_visitor {
public:
    explicit lower_instructions_visitor(uint32_t mask) : mask_(mask) {}
    bool progress = false;

    ir_visitor_status leave_expression(ir_expression *e) override {
        // New nodes go into the pool that owns the expression, so they live as long as it does.
        // The makers below depend on this being set first.
        ctx_ = pool_parent_of(e);
        const glsl_type_desc *t = e->type;
        const bool dbl = t->is_double(), flt = t->is_float();
        // Tests an operand's kind where the result type does not tell: frexp_exp yields integers
        // and dot yields a scalar. An absent operand counts as the error kind, which matches no
        // case.
        auto kind_of = [&](unsigned i) { return e->operands[i] ? e->operands[i]->type->base_kind : GLSL_KIND_ERROR; };
        switch (e->operation) {
        case ir_op_sign: if (has(LOWER_INSTR_DOUBLE_ROUNDING) && dbl) double_sign(e); break;
        case ir_op_exp: if (has(LOWER_INSTR_EXP)) exp_to_exp2(e); break;
        case ir_op_log: if (has(LOWER_INSTR_LOG)) log_to_log2(e); break;
        case ir_op_trunc: if (has(LOWER_INSTR_DOUBLE_ROUNDING) && dbl) double_trunc(e); break;
        case ir_op_ceil: if (has(LOWER_INSTR_DOUBLE_ROUNDING) && dbl) double_ceil(e); break;
        case ir_op_floor: if (has(LOWER_INSTR_DOUBLE_ROUNDING) && dbl) double_floor(e); break;
        case ir_op_round_even: if (has(LOWER_INSTR_DOUBLE_ROUNDING) && dbl) double_round_even(e); break;
        case ir_op_saturate: if (has(LOWER_INSTR_SAT)) sat_to_clamp(e); break;
        case ir_op_frexp_sig:
            if (has(LOWER_INSTR_DOUBLE_FREXP_LDEXP) && kind_of(0) == GLSL_KIND_DOUBLE) double_frexp_sig(e);
            break;
        case ir_op_frexp_exp:
            if (has(LOWER_INSTR_DOUBLE_FREXP_LDEXP) && kind_of(0) == GLSL_KIND_DOUBLE) double_frexp_exp(e);
            break;
        case ir_op_sub: if (has(LOWER_INSTR_SUB)) sub_to_add_neg(e); break;
        // The divisor's kind picks the rewrite, and integer and floating-point division have
        // separate mask bits.
        case ir_op_div: {
            const uint32_t k = kind_of(1);
            if ((k == GLSL_KIND_UINT || k == GLSL_KIND_INT) && has(LOWER_INSTR_IDIV)) int_div_to_mul_rcp(e);
            else if ((k == GLSL_KIND_FLOAT || k == GLSL_KIND_DOUBLE) && has(LOWER_INSTR_FDIV)) div_to_mul_rcp(e);
            break;
        }
        case ir_op_carry: if (has(LOWER_INSTR_CARRY)) carry_to_arith(e); break;
        case ir_op_borrow: if (has(LOWER_INSTR_BORROW)) borrow_to_arith(e); break;
        case ir_op_mod: if (has(LOWER_INSTR_MOD) && (flt || dbl)) mod_to_floor(e); break;
        // Double dot and lrp are rewritten whatever the mask says; no bit guards them.
        case ir_op_dot: if (kind_of(0) == GLSL_KIND_DOUBLE) double_dot(e); break;
        case ir_op_pow: if (has(LOWER_INSTR_POW)) pow_to_exp2(e); break;
        case ir_op_ldexp:
            if (has(LOWER_INSTR_LDEXP) && flt) float_ldexp(e);
            if (has(LOWER_INSTR_DOUBLE_FREXP_LDEXP) && dbl) double_ldexp(e);
            break;
        case ir_op_lrp: if (kind_of(0) == GLSL_KIND_DOUBLE) double_lrp(e); break;
        case ir_op_bitfield_insert: if (has(LOWER_INSTR_BITFIELD_INSERT)) bitfield_insert_to_bfm_bfi(e); break;
        default: break;
        }
        ctx_ = nullptr;
        return walk_continue;
    }

private:
    uint32_t mask_;
    void *ctx_ = nullptr;

    bool has(uint32_t bit) const { return (mask_ & bit) != 0; }

    // ---- node makers, in the memory context of the expression being rewritten ----
    ir_rvalue *cl(const ir_rvalue *v) { return v->clone_rvalue(ctx_, nullptr); }
    ir_expression *un(int op, ir_rvalue *a) { return ir_new<ir_expression>(ctx_, op, a); }
    ir_expression *un(int op, const glsl_type_desc *t, ir_rvalue *a) { return ir_new<ir_expression>(ctx_, op, t, a); }
    ir_expression *bin(int op, ir_rvalue *a, ir_rvalue *b) { return ir_new<ir_expression>(ctx_, op, a, b); }
    ir_expression *bin(int op, const glsl_type_desc *t, ir_rvalue *a, ir_rvalue *b) {
        return ir_new<ir_expression>(ctx_, op, t, a, b);
    }
    ir_expression *tri(int op, ir_rvalue *a, ir_rvalue *b, ir_rvalue *c) { return ir_new<ir_expression>(ctx_, op, a, b, c); }
    ir_constant *fc(float v, unsigned n = 1) { return ir_constant::from_float(ctx_, v, n); }
    ir_constant *dc(double v, unsigned n = 1) { return ir_constant::from_double(ctx_, v, n); }
    ir_constant *uc(uint32_t v, unsigned n = 1) { return ir_constant::from_uint(ctx_, v, n); }
    ir_constant *ic(int32_t v, unsigned n = 1) { return ir_constant::from_int(ctx_, v, n); }
    ir_dereference_variable *ref(ir_variable *v) { return ir_new<ir_dereference_variable>(ctx_, v); }
    // Selects the single component i; the final 1 is the component count, so the other indices are
    // placeholders.
    ir_swizzle *comp(ir_rvalue *v, unsigned i) { return ir_new<ir_swizzle>(ctx_, v, i, 0u, 0u, 0u, 1u); }

    // Declares a temporary just before the current statement.
    ir_variable *temp(const glsl_type_desc *t, const char *name) {
        ir_variable *v = ir_new<ir_variable>(ctx_, t, name, ir_var_temporary);
        // Statements are linked in call order, so a temporary has to be declared before the first
        // assign to it, and a value assigned before a later statement reads it.
        current_statement->link_before(v);
        return v;
    }
    void assign(ir_variable *v, ir_rvalue *value, unsigned mask) {
        current_statement->link_before(ir_new<ir_assignment>(ctx_, ref(v), value, nullptr, mask));
    }
    // Writes all components of a scalar or vector: three rows give (1 << 3) - 1 = 7.
    void assign(ir_variable *v, ir_rvalue *value) { assign(v, value, (1u << v->type->rows) - 1u); }
    ir_variable *temp_set(const glsl_type_desc *t, const char *name, ir_rvalue *value) {
        ir_variable *v = temp(t, name);
        assign(v, value);
        return v;
    }

    // Replaces all four operands, clearing the ones not passed, so no stale operand survives.
    // Callers must have read the old operands beforehand. The type is left as it was.
    static void set(ir_expression *e, int op, ir_rvalue *a, ir_rvalue *b = nullptr, ir_rvalue *c = nullptr,
                    ir_rvalue *d = nullptr) {
        e->operation = op;
        e->operands[0] = a;
        e->operands[1] = b;
        e->operands[2] = c;
        e->operands[3] = d;
    }
    void done() { progress = true; }

    // ---- the rewrites ----

    void sub_to_add_neg(ir_expression *e) {
        // x - y becomes x + (-y). The negation takes y's own type, so a scalar y beside a vector x
        // keeps its shape.
        ir_rvalue *y = e->operands[1];
        e->operation = ir_op_add;
        e->operands[1] = un(ir_op_neg, y->type, y);
        done();
    }

    void div_to_mul_rcp(ir_expression *e) {
        // x / y becomes x * rcp(y), with the reciprocal in the divisor's type. mod_to_floor also
        // calls this on a division it has just built.
        ir_rvalue *y = e->operands[1];
        e->operation = ir_op_mul;
        e->operands[1] = un(ir_op_rcp, y->type, y);
        done();
    }

    void int_div_to_mul_rcp(ir_expression *e) {
        // Divides in floating point and truncates the product: -7 / 2 becomes -7.0 * 0.5 = -3.5,
        // then -3. Operands are converted by their own signedness and keep their own shape, so an
        // ivec3 over an int multiplies a vec3 by a float. An unsigned result goes through int on
        // its way back.
        ir_rvalue *x = e->operands[0], *y = e->operands[1];
        const glsl_type_desc *fy_t = glsl_type_lookup_numeric(GLSL_KIND_FLOAT, y->type->rows, y->type->columns);
        const glsl_type_desc *fx_t = glsl_type_lookup_numeric(GLSL_KIND_FLOAT, x->type->rows, x->type->columns);
        const glsl_type_desc *p_t = glsl_type_lookup_numeric(GLSL_KIND_FLOAT, e->type->rows, e->type->columns);
        const bool y_int = y->type->base_kind == GLSL_KIND_INT;
        ir_expression *fy = un(y_int ? ir_op_i2f : ir_op_u2f, fy_t, y);
        ir_expression *r = un(ir_op_rcp, fy_t, fy);
        ir_expression *fx = un(x->type->base_kind == GLSL_KIND_INT ? ir_op_i2f : ir_op_u2f, fx_t, x);
        ir_expression *p = bin(ir_op_mul, p_t, fx, r);
        if (y_int) set(e, ir_op_f2i, p);
        else set(e, ir_op_i2u, un(ir_op_f2i, glsl_type_lookup_numeric(GLSL_KIND_INT, e->type->rows, e->type->columns), p));
        done();
    }

    void exp_to_exp2(ir_expression *e) {
        // Uses e^x = 2^(x * log2 e): for x = 1 the exponent is about 1.4427, and 2 to that power
        // is about 2.718. The scalar constant scales a vector x too.
        ir_rvalue *x = e->operands[0];
        set(e, ir_op_exp2, bin(ir_op_mul, x->type, x, fc(1.44269502f)));  // log2 e
        done();
    }

    void log_to_log2(ir_expression *e) {
        // Uses ln x = log2 x * ln 2: for x = 8 that is 3 * 0.6931, about 2.079.
        ir_rvalue *x = e->operands[0];
        set(e, ir_op_mul, un(ir_op_log2, x->type, x), fc(0.693147182f));  // ln 2
        done();
    }

    void pow_to_exp2(ir_expression *e) {
        // Uses x^y = 2^(y * log2 x): 8^2 gives log2 8 = 3, then 2 * 3 = 6, and 2^6 = 64.
        ir_rvalue *x = e->operands[0], *y = e->operands[1];
        ir_expression *l = un(ir_op_log2, x->type, x);
        set(e, ir_op_exp2, bin(ir_op_mul, y->type, y, l));
        done();
    }

    void mod_to_floor(ir_expression *e) {
        // Computes x - y * floor(x / y). For x = -1 and y = 3 the quotient is about -0.33, its
        // floor -1, and the result -1 + 3 = 2. Both operands are used twice, so they are evaluated
        // once into temporaries.
        ir_rvalue *x = e->operands[0], *y = e->operands[1];
        ir_variable *mx = temp_set(x->type, "mod_x", x);
        ir_variable *my = temp_set(y->type, "mod_y", y);
        ir_expression *d = bin(ir_op_div, mx->type, ref(mx), ref(my));
        // The division is new and leave_expression has not been called on it, so the mask is
        // applied to it by hand.
        if (has(LOWER_INSTR_FDIV)) div_to_mul_rcp(d);
        ir_rvalue *f;
        if (has(LOWER_INSTR_DOUBLE_ROUNDING) && e->type->is_double()) {
            // A double floor is itself to be avoided under this bit, so the same value is formed
            // as d - fract(d).
            f = bin(ir_op_sub, mx->type, d, un(ir_op_fract, mx->type, cl(d)));
            done();
        } else {
            f = un(ir_op_floor, mx->type, d);
        }
        set(e, ir_op_sub, ref(mx), bin(ir_op_mul, ref(my), f));
        done();
    }

    void bitfield_insert_to_bfm_bfi(ir_expression *e) {
        // bfm builds a mask of the given number of bits starting at offset, and bfi places insert
        // under that mask while keeping base elsewhere. With offset 8 and 4 bits the mask is
        // 0xF00. The mask is scalar even if the result is a vector.
        ir_rvalue *base = e->operands[0], *insert = e->operands[1], *offset = e->operands[2], *bits = e->operands[3];
        const uint32_t k = e->type->base_kind;
        const glsl_type_desc *scalar = k <= GLSL_KIND_BOOL ? glsl_type_lookup_numeric(k, 1, 1) : &glsl_type_error;
        set(e, ir_op_bfi, bin(ir_op_bfm, scalar, bits, offset), insert, base);
        done();
    }

    void carry_to_arith(ir_expression *e) {
        // An unsigned sum wraps, so it is smaller than x exactly when a carry occurred: 0xFFFFFFFF
        // + 2 gives 1, which is less than x, so the carry is 1. x is cloned because both the sum
        // and the comparison need it.
        ir_rvalue *x = e->operands[0], *y = e->operands[1];
        ir_rvalue *x2 = cl(x);
        set(e, ir_op_i2u, un(ir_op_b2i, bin(ir_op_less, bin(ir_op_add, x, y), x2)));
        done();
    }

    void borrow_to_arith(ir_expression *e) {
        // Subtracting y from x borrows exactly when x < y. The bool passes through int because the
        // conversion to uint is made from int.
        ir_rvalue *x = e->operands[0], *y = e->operands[1];
        set(e, ir_op_i2u, un(ir_op_b2i, bin(ir_op_less, x, y)));
        done();
    }

    void sat_to_clamp(ir_expression *e) {
        // The lower bound is applied first and the upper one to its result: -0.5 becomes 0, and
        // 1.5 becomes 1.
        ir_rvalue *x = e->operands[0];
        set(e, ir_op_min, bin(ir_op_max, x->type, x, fc(0.0f)), fc(1.0f));
        done();
    }

    void double_sign(ir_expression *e) {
        // Nested selects per component: -1 below zero, else 1 above zero, else 0. Clones supply
        // the repeated uses of x and zero.
        ir_rvalue *x = e->operands[0];
        const unsigned n = x->type->rows;
        ir_constant *zero = dc(0.0, n), *one = dc(1.0, n), *minus_one = dc(-1.0, n);
        ir_rvalue *x2 = cl(x);
        ir_constant *zero2 = static_cast<ir_constant *>(cl(zero));
        set(e, ir_op_csel, bin(ir_op_less, x2, cl(zero)), minus_one, tri(ir_op_csel, bin(ir_op_greater, x, zero), one, zero2));
        done();
    }

    void double_floor(ir_expression *e) {
        // fract(x) is the distance above the floor, so subtracting it also works for negatives:
        // for -2.25 it is 0.75, giving -3.
        ir_rvalue *x = e->operands[0];
        set(e, ir_op_sub, x, un(ir_op_fract, x->type, cl(x)));
        done();
    }

    void double_ceil(ir_expression *e) {
        // Takes the floor as x - fract(x) and adds 1 unless the fraction is zero: 2.25 becomes 2 +
        // 1 = 3, and 2.0 stays 2.
        ir_rvalue *x = e->operands[0];
        const unsigned n = x->type->rows;
        ir_constant *zero = dc(0.0, n), *one = dc(1.0, n);
        ir_variable *fr = temp_set(x->type, "frtemp", un(ir_op_fract, x->type, x));
        set(e, ir_op_add, bin(ir_op_sub, cl(x), ref(fr)), tri(ir_op_csel, bin(ir_op_nequal, ref(fr), zero), one, cl(zero)));
        done();
    }

    void double_trunc(ir_expression *e) {
        // For x >= 0 the floor is already the truncated value. A negative x with a fraction needs
        // one more: -2.25 has floor -3 and fraction 0.75, giving -2, while -2.0 has no fraction
        // and stays.
        ir_rvalue *x = e->operands[0];
        const unsigned n = x->type->rows;
        ir_constant *zero = dc(0.0, n), *one = dc(1.0, n);
        ir_variable *fr = temp_set(x->type, "frtemp", un(ir_op_fract, x->type, x));
        ir_variable *t = temp_set(x->type, "temp", bin(ir_op_sub, cl(x), ref(fr)));
        ir_rvalue *up = bin(ir_op_add, ref(t), tri(ir_op_csel, bin(ir_op_equal, ref(fr), cl(zero)), cl(zero), one));
        set(e, ir_op_csel, bin(ir_op_gequal, cl(x), zero), ref(t), up);
        done();
    }

    void double_round_even(ir_expression *e) {
        // t2 is floor(x + 0.5), which is the answer except on ties. On a tie, an odd t2 is lowered
        // by one: 2.5 gives 3, then 2, while 3.5 gives 4, which stays.
        ir_rvalue *x = e->operands[0];
        const unsigned n = x->type->rows;
        ir_constant *half = dc(0.5, n), *one = dc(1.0, n), *zero = dc(0.0, n);
        ir_variable *t = temp(x->type, "temp");
        assign(t, bin(ir_op_add, x, half));
        ir_variable *fr = temp(x->type, "frtemp");
        assign(fr, un(ir_op_fract, x->type, ref(t)));
        ir_variable *t2 = temp(x->type, "t2");
        assign(t2, bin(ir_op_sub, ref(t), ref(fr)));
        ir_rvalue *is_half = bin(ir_op_equal, un(ir_op_fract, x->type, cl(x)), cl(half));
        // t2 is even when half of it has no fraction: 3 * 0.5 = 1.5 is odd, 4 * 0.5 = 2.0 is even.
        ir_rvalue *even = tri(ir_op_csel, bin(ir_op_equal, un(ir_op_fract, x->type, bin(ir_op_mul, ref(t2), cl(half))), zero),
                              ref(t2), bin(ir_op_sub, ref(t2), one));
        set(e, ir_op_csel, is_half, even, ref(t2));
        done();
    }

    // fma from the last component down to the first. A one-component dot is one multiply.
    void double_dot(ir_expression *e) {
        ir_rvalue *x = e->operands[0], *y = e->operands[1];
        const unsigned n = x->type->rows;
        if (n < 2) {
            e->operation = ir_op_mul;
            done();
            return;
        }
        ir_variable *r = temp(glsl_type_scalar_type(x->type), "dot_res");
        // The last product starts the sum and later rounds accumulate onto it. For three
        // components: r = x2 * y2, r = fma(x1, y1, r), and the expression itself becomes fma(x0,
        // y0, r). Stopping at 1 also keeps the unsigned index from wrapping below zero.
        for (unsigned i = n - 1; i >= 1; --i) {
            ir_rvalue *xi = comp(cl(x), i), *yi = comp(cl(y), i);
            if (i == n - 1) assign(r, bin(ir_op_mul, xi, yi));
            else assign(r, tri(ir_op_fma, xi, yi, ref(r)));
        }
        set(e, ir_op_fma, comp(x, 0), comp(y, 0), ref(r));
        done();
    }

    void double_lrp(ir_expression *e) {
        // Computes a * y + (1 - a) * x: for x = 2, y = 6 and a = 0.25 that is 1.5 + 1.5 = 3.
        ir_rvalue *x = e->operands[0], *y = e->operands[1], *a = e->operands[2];
        const unsigned n = x->type->rows;
        ir_constant *one = dc(1.0, a->type->rows);
        // A scalar a is repeated across n components so that it matches y in the fma; a vector a
        // passes through in its own order.
        ir_rvalue *a_n = a->type->rows == 1 ? static_cast<ir_rvalue *>(ir_new<ir_swizzle>(ctx_, a, 0u, 0u, 0u, 0u, n))
                                             : static_cast<ir_rvalue *>(ir_new<ir_swizzle>(ctx_, a, 0u, 1u, 2u, 3u, n));
        ir_rvalue *rest = bin(ir_op_mul, bin(ir_op_sub, one, cl(a)), x);
        set(e, ir_op_fma, a_n, y, rest);
        done();
    }

    void float_ldexp(ir_expression *e) {
        // Adds the exponent operand straight to the exponent field of the float's bits. For
        // ldexp(1.5, 2) the field goes from 127 to 129, giving 6.0. abs clears the sign bit first,
        // so the shift by 23 leaves the field alone.
        const unsigned n = e->type->rows;
        const glsl_type_desc *ivec = glsl_type_int_vec(n);
        ir_variable *x = temp_set(e->type, "x", e->operands[0]);
        ir_variable *ex = temp_set(ivec, "exp", e->operands[1]);
        ir_variable *extracted = temp_set(
            ivec, "extracted_biased_exp", bin(ir_op_rshift, un(ir_op_bitcast_f2i, un(ir_op_abs, ref(x))), ic(23)));
        ir_variable *resulting = temp_set(ivec, "resulting_biased_exp", bin(ir_op_add, ref(extracted), ref(ex)));
        ir_variable *zero_sign_x = temp_set(
            e->type, "zero_sign_x", un(ir_op_bitcast_u2f, bin(ir_op_bit_and, un(ir_op_bitcast_f2u, ref(x)), uc(0x80000000u, n))));
        // The test is stored before x and the sum are changed, since both selects below rely on
        // the original sum. A sum below 1 has no normal representation and gives a zero with x's
        // sign: -1.0 scaled by -127 sums to 0 and yields -0.0.
        ir_variable *ok = temp_set(glsl_type_bool_vec(n), "is_not_zero_or_underflow",
                                   bin(ir_op_gequal, ref(resulting), ic(1, n)));
        assign(x, tri(ir_op_csel, ref(ok), ref(x), ref(zero_sign_x)));
        assign(resulting, tri(ir_op_csel, ref(ok), ref(resulting), ic(0, n)));
        ir_constant *shift = ic(23);
        ir_expression *bfi = ir_new<ir_expression>(ctx_, ir_op_bitfield_insert, ivec, un(ir_op_bitcast_f2i, ref(x)),
                                                   ref(resulting), cl(shift), ic(8));
        // This insert was created here and not visited, so it is lowered directly when the mask
        // asks for it.
        if (has(LOWER_INSTR_BITFIELD_INSERT)) bitfield_insert_to_bfm_bfi(bfi);
        set(e, ir_op_bitcast_i2f, bfi);
        done();
    }

    // The exponent of a double as frexp gives it: 0 for zero, else the power of two that puts
    // the significand in [0.5, 1). Rewrites e (an int vector) in place.
    void double_frexp_exp(ir_expression *e) {
        ir_rvalue *x = e->operands[0];
        const unsigned n = x->type->rows;
        ir_rvalue *a = un(ir_op_abs, x->type, x);
        ir_variable *nz = temp(glsl_type_bool_vec(n), "is_not_zero");
        ir_variable *high = temp(glsl_type_uint_vec(n), "high_words");
        assign(nz, bin(ir_op_nequal, cl(a), dc(0.0, n)));
        // Unpacking takes one double at a time, so the high words, component 1 of each pair, are
        // gathered one by one with a single-bit write mask.
        for (unsigned i = 0; i < n; ++i)
            assign(high, comp(un(ir_op_unpack_double_2x32, comp(cl(a), i)), 1), 1u << i);
        // The sign is already gone, so shifting the high word by 20 leaves the biased exponent.
        // For 8.0 that is 1026, and 1026 - 1022 = 4, matching 0.5 * 2^4.
        ir_rvalue *exponent =
            bin(ir_op_add, ic(-1022, n), un(ir_op_u2i, bin(ir_op_rshift, ref(high), ic(20, n))));
        set(e, ir_op_csel, ref(nz), exponent, ic(0, n));
        done();
    }

    void double_frexp_sig(ir_expression *e) {
        // Keeps sign and mantissa and replaces the exponent field, per component. The low word
        // passes through unchanged.
        ir_rvalue *x = e->operands[0];
        const unsigned n = e->type->rows;
        ir_variable *nz = temp_set(glsl_type_bool_vec(n), "is_not_zero", bin(ir_op_nequal, un(ir_op_abs, cl(x)), dc(0.0, n)));
        ir_rvalue *results[4] = {};
        for (unsigned i = 0; i < n; ++i) {
            ir_variable *bits = temp(&glsl_type_uint, "bits");
            ir_variable *unpacked = temp(&glsl_type_uvec2, "unpacked");
            assign(unpacked, un(ir_op_unpack_double_2x32, comp(cl(x), i)));
            assign(bits, comp(ref(unpacked), 1));
            // For 8.0 the high word 0x40200000 masks to 0, and the OR sets 0x3FE00000, the high
            // word of 0.5. A zero component gets 0 there, so it remains zero with its sign.
            assign(bits, bin(ir_op_bit_and, ref(bits), uc(0x800FFFFFu)));
            assign(bits, bin(ir_op_bit_or, ref(bits), tri(ir_op_csel, comp(ref(nz), i), uc(0x3FE00000u), uc(0))));
            // Write mask 2 selects the second component, the high word; the low word from the
            // unpacking stays.
            assign(unpacked, ref(bits), 2u);
            results[i] = un(ir_op_pack_double_2x32, ref(unpacked));
        }
        set(e, ir_op_vector, results[0], results[1], results[2], results[3]);
        done();
    }

    void double_ldexp(ir_expression *e) {
        // Follows float_ldexp, but the exponent lies in the high word of each double, so parts of
        // the work run per component.
        const unsigned n = e->type->rows;
        const glsl_type_desc *ivec = glsl_type_int_vec(n);
        ir_variable *x = temp_set(e->type, "x", e->operands[0]);
        ir_variable *ex = temp_set(ivec, "exp", e->operands[1]);
        ir_expression *fexp = un(ir_op_frexp_exp, ivec, ref(x));
        // fexp is a detached node, so it is rewritten here before being used. It subtracts 1022
        // from the field and the next line adds it back: for 1.5 the result is 1, then 1023; with
        // an exponent operand of 3 the sum is 1026, and the value 12.0.
        double_frexp_exp(fexp);
        ir_variable *extracted = temp_set(ivec, "extracted_biased_exp", bin(ir_op_add, fexp, ic(1022, n)));
        ir_variable *resulting = temp_set(ivec, "resulting_biased_exp", bin(ir_op_add, ref(extracted), ref(ex)));
        ir_variable *zero_sign_x = temp(e->type, "zero_sign_x");
        for (unsigned i = 0; i < n; ++i) {
            ir_variable *unpacked = temp(&glsl_type_uvec2, "unpacked");
            assign(unpacked, un(ir_op_unpack_double_2x32, comp(ref(x), i)));
            // Keeps just the sign bit in the high word; with the low word then cleared, the pair
            // packs to a zero carrying x's sign.
            assign(unpacked, bin(ir_op_bit_and, comp(ref(unpacked), 1), uc(0x80000000u)), 2u);
            assign(unpacked, uc(0), 1u);
            assign(zero_sign_x, un(ir_op_pack_double_2x32, ref(unpacked)), 1u << i);
        }
        ir_variable *ok = temp_set(glsl_type_bool_vec(n), "is_not_zero_or_underflow",
                                   bin(ir_op_gequal, ref(resulting), ic(1, n)));
        assign(x, tri(ir_op_csel, ref(ok), ref(x), ref(zero_sign_x)));
        assign(resulting, tri(ir_op_csel, ref(ok), ref(resulting), ic(0, n)));
        ir_rvalue *results[4] = {};
        for (unsigned i = 0; i < n; ++i) {
            ir_variable *unpacked = temp(&glsl_type_uvec2, "unpacked");
            assign(unpacked, un(ir_op_unpack_double_2x32, comp(ref(x), i)));
            // Writes the 11 exponent bits at position 20 of the high word. The exponent is
            // converted because the insert works on uint here.
            ir_expression *bfi = ir_new<ir_expression>(ctx_, ir_op_bitfield_insert, &glsl_type_uint, comp(ref(unpacked), 1),
                                                       un(ir_op_i2u, comp(ref(resulting), i)), ic(20), ic(11));
            if (has(LOWER_INSTR_BITFIELD_INSERT)) bitfield_insert_to_bfm_bfi(bfi);
            assign(unpacked, bfi, 2u);
            results[i] = un(ir_op_pack_double_2x32, ref(unpacked));
        }
        set(e, ir_op_vector, results[0], results[1], results[2], results[3]);
        done();
    }
};

}  // namespace

bool lower_instructions(exec_node_list *instructions, uint32_t mask) {
    lower_instructions_visitor v(mask);
    ir_walk_list(&v, instructions, true);
    return v.progress;
}

// A cheap test on the census that ignores the mask, so true means no more than that a rewrite is
// possible. An operation added to the switch must be added here too, or a shader using just that
// operation would be reported as having nothing to lower.
bool lower_instructions_may_act(const ir_census &c) {
    // The operations of leave_expression's switch.
    return c.has_any(ir_op_sign, ir_op_exp, ir_op_log, ir_op_trunc, ir_op_ceil, ir_op_floor, ir_op_round_even, ir_op_saturate,
                     ir_op_frexp_sig, ir_op_frexp_exp, ir_op_sub, ir_op_div, ir_op_carry, ir_op_borrow, ir_op_mod, ir_op_dot,
                     ir_op_pow, ir_op_ldexp, ir_op_lrp, ir_op_bitfield_insert);
}
