// Constant evaluation: every expression operation against reference values, the defined
// integer edge cases, swizzles and dereferences, and built-in bodies run on constants.
#include <math.h>
#include <stdint.h>

#include <set>
#include <vector>

#include "glsl/ir_builder.h"
#include "ir_test_util.h"

namespace {

// A row describes one expression and its reference result. make() turns it into an expression
// node, and the table test folds that node with evaluate_constant() and compares. Each row also
// counts as coverage for its operation.
class ConstantEvaluation : public IrTest {
protected:
    struct row {
        int op;
        // Kept in operand order. A one-component operand can stand beside a wider one: {1, 2} +
        // {0.5} gives {1.5, 2.5}. make() has room for four entries, so a longer list would write
        // past its array.
        std::vector<ir_constant *> operands;
        ir_constant *expected;  // null: the operation does not fold
        // Left null, the constructor is called without a type. The rows that set it are those with
        // four operands, which the switch in make() cannot pass on, and the ir_op_vector row,
        // whose three floats become a vec3.
        const glsl_type_desc *explicit_type = nullptr;
    };

    // Picks the constructor by operand count unless the row names a type. Without one, at most
    // three operands are passed on, so a four-operand row would silently lose its last.
    ir_expression *make(const row &r) {
        ir_rvalue *a[4] = {nullptr, nullptr, nullptr, nullptr};
        for (size_t i = 0; i < r.operands.size(); ++i) a[i] = r.operands[i];
        if (r.explicit_type != nullptr) return ir_new<ir_expression>(ctx, r.op, r.explicit_type, a[0], a[1], a[2], a[3]);
        switch (r.operands.size()) {
        case 1: return ir_new<ir_expression>(ctx, r.op, a[0]);
        case 2: return ir_new<ir_expression>(ctx, r.op, a[0], a[1]);
        default: return ir_new<ir_expression>(ctx, r.op, a[0], a[1], a[2]);
        }
    }
};

constexpr float nan_f = NAN;
constexpr double nan_d = NAN;

// Folds the rows of both tables, then walks the operation numbers to find any without a row. An
// operation that is not meant to fold still needs one, with a null reference, so a newly added
// operation fails here until it has a row.
TEST_F(ConstantEvaluation, EveryOperationAgainstItsReference) {
    const float inf = INFINITY;
    // One-operand rows, including the edges. A float out of int range, or NaN, converts to
    // INT32_MIN, while -1.0 to unsigned gives 0xFFFFFFFF. Negation and abs of INT32_MIN wrap to
    // itself. The reciprocal of zero is 0, yet rsq of zero is infinity. In the pack rows the first
    // component lands in the lowest bits: {1, -1, 0, 0.5} as snorm 4x8 scales by 127 to 0x7F,
    // 0x81, 0x00 and 63.5, which rounds to 64 or 0x40, giving 0x4000817F.
    const std::vector<row> rows = {
        {ir_op_bit_not, {ints({5})}, ints({-6})},
        {ir_op_logic_not, {bools({true, false})}, bools({false, true})},
        {ir_op_neg, {ints({INT32_MIN, 3})}, ints({INT32_MIN, -3})},
        {ir_op_neg, {floats({1.5f, 0.0f})}, floats({-1.5f, -0.0f})},
        {ir_op_neg, {doubles({2.0})}, doubles({-2.0})},
        {ir_op_abs, {ints({-3, INT32_MIN})}, ints({3, INT32_MIN})},
        {ir_op_abs, {floats({-0.0f, -2.0f})}, floats({0.0f, 2.0f})},
        {ir_op_sign, {floats({-2.0f, 0.0f, nan_f, 3.0f})}, floats({-1.0f, 0.0f, 0.0f, 1.0f})},
        {ir_op_sign, {ints({-5, 0, 7})}, ints({-1, 0, 1})},
        {ir_op_rcp, {floats({0.0f, 4.0f})}, floats({0.0f, 0.25f})},
        {ir_op_rcp, {ints({0, 1})}, ints({0, 1})},
        {ir_op_rsq, {floats({0.0f, 4.0f})}, floats({inf, 0.5f})},
        {ir_op_sqrt, {floats({9.0f})}, floats({3.0f})},
        {ir_op_exp, {floats({0.0f})}, floats({1.0f})},
        {ir_op_log, {floats({1.0f})}, floats({0.0f})},
        {ir_op_exp2, {floats({3.0f})}, floats({8.0f})},
        {ir_op_log2, {floats({8.0f})}, floats({3.0f})},
        {ir_op_f2i, {floats({3.0e9f, -2.7f, nan_f})}, ints({INT32_MIN, -2, INT32_MIN})},
        {ir_op_f2u, {floats({-1.0f, 3.0e9f})}, uints({0xFFFFFFFFu, 3000000000u})},
        {ir_op_i2f, {ints({-3})}, floats({-3.0f})},
        {ir_op_f2b, {floats({nan_f, 0.0f, 0.5f})}, bools({true, false, true})},
        {ir_op_b2f, {bools({true, false})}, floats({1.0f, 0.0f})},
        {ir_op_i2b, {ints({0, -4})}, bools({false, true})},
        {ir_op_b2i, {bools({true})}, ints({1})},
        {ir_op_u2f, {uints({4000000000u})}, floats({4.0e9f})},
        {ir_op_i2u, {ints({-1})}, uints({0xFFFFFFFFu})},
        {ir_op_u2i, {uints({0x80000000u})}, ints({INT32_MIN})},
        {ir_op_d2f, {doubles({1e300, 0.5})}, floats({inf, 0.5f})},
        {ir_op_f2d, {floats({0.5f})}, doubles({0.5})},
        {ir_op_d2i, {doubles({-1e10, 7.9})}, ints({INT32_MIN, 7})},
        {ir_op_i2d, {ints({-2})}, doubles({-2.0})},
        {ir_op_d2u, {doubles({-1.0})}, uints({0xFFFFFFFFu})},
        {ir_op_u2d, {uints({7})}, doubles({7.0})},
        {ir_op_d2b, {doubles({nan_d, 0.0})}, bools({true, false})},
        {ir_op_bitcast_i2f, {ints({0x3F800000})}, floats({1.0f})},
        {ir_op_bitcast_f2i, {floats({1.0f})}, ints({0x3F800000})},
        {ir_op_bitcast_u2f, {uints({0x40000000u})}, floats({2.0f})},
        {ir_op_bitcast_f2u, {floats({-0.0f})}, uints({0x80000000u})},
        {ir_op_any, {bools({false, true})}, bools({true})},
        {ir_op_trunc, {floats({-2.5f})}, floats({-2.0f})},
        {ir_op_ceil, {floats({1.2f})}, floats({2.0f})},
        {ir_op_floor, {doubles({-1.2})}, doubles({-2.0})},
        {ir_op_fract, {floats({-1.25f})}, floats({0.75f})},
        {ir_op_round_even, {floats({2.5f, 3.5f, -0.5f})}, floats({2.0f, 4.0f, -0.0f})},
        {ir_op_sin, {floats({0.0f})}, floats({0.0f})},
        {ir_op_cos, {floats({0.0f})}, floats({1.0f})},
        {ir_op_asin, {floats({1.0f})}, floats({1.5707964f})},
        {ir_op_acos, {floats({-1.0f})}, floats({3.1415927f})},
        {ir_op_atan, {floats({1.0f})}, floats({0.7853982f})},
        {ir_op_tan, {floats({0.0f})}, floats({0.0f})},
        {ir_op_dFdx, {floats({5.0f})}, floats({0.0f})},
        {ir_op_dFdx_coarse, {floats({5.0f})}, floats({0.0f})},
        {ir_op_dFdx_fine, {floats({5.0f})}, floats({0.0f})},
        {ir_op_dFdy, {floats({5.0f, 1.0f})}, floats({0.0f, 0.0f})},
        {ir_op_dFdy_coarse, {floats({5.0f})}, floats({0.0f})},
        {ir_op_dFdy_fine, {floats({5.0f})}, floats({0.0f})},
        {ir_op_pack_snorm_2x16, {floats({1.0f, -1.0f})}, uints({0x80017FFFu})},
        {ir_op_pack_snorm_4x8, {floats({1.0f, -1.0f, 0.0f, 0.5f})}, uints({0x4000817Fu})},
        {ir_op_pack_unorm_2x16, {floats({0.0f, 2.0f})}, uints({0xFFFF0000u})},
        {ir_op_pack_unorm_4x8, {floats({0.5f, 0.5f, 0.5f, 0.5f})}, uints({0x80808080u})},
        {ir_op_pack_half_2x16, {floats({1.0f, -2.0f})}, uints({0xC0003C00u})},
        {ir_op_unpack_snorm_2x16, {uints({0x80017FFFu})}, floats({1.0f, -1.0f})},
        {ir_op_unpack_snorm_4x8, {uints({0x80u})}, floats({-1.0f, 0.0f, 0.0f, 0.0f})},
        {ir_op_unpack_unorm_2x16, {uints({0xFFFF0000u})}, floats({0.0f, 1.0f})},
        {ir_op_unpack_unorm_4x8, {uints({0xFFu})}, floats({1.0f, 0.0f, 0.0f, 0.0f})},
        {ir_op_unpack_half_2x16, {uints({0xC0003C00u})}, floats({1.0f, -2.0f})},
        {ir_op_unpack_half_2x16_split_x, {uints({1u})}, nullptr},
        {ir_op_unpack_half_2x16_split_y, {uints({1u})}, nullptr},
        {ir_op_bitfield_reverse, {uints({1u})}, uints({0x80000000u})},
        {ir_op_bit_count, {uints({0xFFFFFFFFu})}, ints({32})},
        {ir_op_find_msb, {ints({-1, -2, 0, 1})}, ints({-1, 0, -1, 0})},
        {ir_op_find_msb, {uints({0x80000000u})}, ints({31})},
        {ir_op_find_lsb, {uints({0u, 8u})}, ints({-1, 3})},
        {ir_op_saturate, {floats({nan_f, -1.0f, 2.0f, 0.5f})}, floats({nan_f, 0.0f, 1.0f, 0.5f})},
        {ir_op_pack_double_2x32, {uints({0u, 0x3FF00000u})}, doubles({1.0})},
        {ir_op_unpack_double_2x32, {doubles({1.0})}, uints({0u, 0x3FF00000u})},
        {ir_op_frexp_sig, {floats({1.0f})}, nullptr},
        {ir_op_frexp_exp, {floats({1.0f})}, nullptr},
        {ir_op_noise, {floats({1.0f})}, nullptr},
        {ir_op_subroutine_to_int, {ints({1})}, nullptr},
        {ir_op_interpolate_at_centroid, {floats({1.0f})}, nullptr},
    };
    std::vector<row> all = rows;
    // Matrix storage runs column by column, so the columns are (1, 2) and (3, 4). Times the vector
    // (1, 1) that gives 1 + 3 and 2 + 4, hence (4, 6). With the vector on the left, each result is
    // a dot product with one column, 1 + 2 and 3 + 4, hence (3, 7).
    ir_constant *mat2 = floats({1.0f, 2.0f, 3.0f, 4.0f}, &glsl_type_mat2);
    // Rows with two or more operands. Integer arithmetic wraps, and integer division or modulo by
    // zero gives 0 instead of trapping; INT32_MIN / -1 stays INT32_MIN with remainder 0. Division
    // truncates towards zero, so -7 / 2 is -3 and -7 mod 3 is -1. Shift counts use their low five
    // bits: 33 shifts by 1, 32 by nothing and -1 by 31, so 3 << -1 is 0x80000000. With NaN as the
    // first operand, min and max return the second.
    const std::vector<row> binary_rows = {
        {ir_op_add, {ints({INT32_MAX}), ints({1})}, ints({INT32_MIN})},
        {ir_op_add, {floats({1.0f, 2.0f}), floats({0.5f})}, floats({1.5f, 2.5f})},
        {ir_op_sub, {uints({0u}), uints({1u})}, uints({0xFFFFFFFFu})},
        {ir_op_mul, {mat2, floats({1.0f, 1.0f})}, floats({4.0f, 6.0f})},
        {ir_op_mul, {floats({1.0f, 1.0f}), mat2}, floats({3.0f, 7.0f})},
        {ir_op_mul, {ints({INT32_MAX}), ints({2})}, ints({-2})},
        {ir_op_mul, {floats({2.0f}), floats({1.0f, 2.0f, 3.0f})}, floats({2.0f, 4.0f, 6.0f})},
        {ir_op_imul_high, {ints({1}), ints({2})}, nullptr},
        {ir_op_div, {ints({7, INT32_MIN}), ints({0, -1})}, ints({0, INT32_MIN})},
        {ir_op_div, {ints({-7}), ints({2})}, ints({-3})},
        {ir_op_div, {uints({7u}), uints({2u})}, uints({3u})},
        {ir_op_div, {floats({1.0f}), floats({0.0f})}, floats({inf})},
        {ir_op_carry, {uints({1u}), uints({2u})}, nullptr},
        {ir_op_borrow, {uints({1u}), uints({2u})}, nullptr},
        {ir_op_mod, {uints({7u}), uints({0u})}, uints({0u})},
        {ir_op_mod, {ints({INT32_MIN, -7}), ints({-1, 3})}, ints({0, -1})},
        {ir_op_mod, {floats({5.5f}), floats({2.0f})}, floats({1.5f})},
        {ir_op_less, {floats({nan_f, 1.0f}), floats({1.0f, 2.0f})}, bools({false, true})},
        {ir_op_greater, {ints({-1, 3}), ints({0, 2})}, bools({false, true})},
        {ir_op_lequal, {uints({0xFFFFFFFFu, 1u}), uints({1u, 1u})}, bools({false, true})},
        {ir_op_gequal, {doubles({nan_d, 2.0}), doubles({1.0, 2.0})}, bools({false, true})},
        {ir_op_equal, {floats({nan_f, 0.0f}), floats({nan_f, -0.0f})}, bools({false, true})},
        {ir_op_nequal, {floats({nan_f, 0.0f}), floats({nan_f, -0.0f})}, bools({true, false})},
        {ir_op_all_equal, {ints({1, 2}), ints({1, 2})}, bools({true})},
        {ir_op_any_nequal, {ints({1, 2}), ints({1, 3})}, bools({true})},
        {ir_op_lshift, {ints({1, 1}), ints({32, 33})}, ints({1, 2})},
        {ir_op_lshift, {uints({3u}), ints({-1})}, uints({0x80000000u})},
        {ir_op_rshift, {ints({-8, -1}), ints({1, 32})}, ints({-4, -1})},
        {ir_op_rshift, {uints({0x80000000u}), uints({31u})}, uints({1u})},
        {ir_op_bit_and, {uints({0xF0u, 0x3Cu}), uints({0x3Cu})}, uints({0x30u, 0x3Cu})},
        {ir_op_bit_xor, {ints({5}), ints({3})}, ints({6})},
        {ir_op_bit_or, {ints({4}), ints({1})}, ints({5})},
        {ir_op_logic_and, {bools({true, true}), bools({true, false})}, bools({true, false})},
        {ir_op_logic_xor, {bools({true, false}), bools({true, true})}, bools({false, true})},
        {ir_op_logic_or, {bools({false, false}), bools({true, false})}, bools({true, false})},
        {ir_op_dot, {floats({1.0f, 2.0f, 3.0f}), floats({4.0f, 5.0f, 6.0f})}, floats({32.0f})},
        {ir_op_dot, {doubles({1.0, 2.0}), doubles({3.0, 4.0})}, doubles({11.0})},
        {ir_op_min, {floats({nan_f, 3.0f}), floats({1.0f})}, floats({1.0f, 1.0f})},
        {ir_op_max, {floats({nan_f}), floats({1.0f})}, floats({1.0f})},
        {ir_op_min, {ints({-1}), ints({2})}, ints({-1})},
        {ir_op_max, {uints({0xFFFFFFFFu}), uints({1u})}, uints({0xFFFFFFFFu})},
        {ir_op_pow, {floats({2.0f}), floats({10.0f})}, floats({1024.0f})},
        {ir_op_atan2, {floats({1.0f}), floats({1.0f})}, floats({0.7853982f})},
        {ir_op_pack_half_2x16_split, {floats({1.0f}), floats({1.0f})}, nullptr},
        {ir_op_bfm, {ints({32}), ints({0})}, ints({-1})},
        {ir_op_bfm, {ints({4}), ints({4})}, ints({0xF0})},
        {ir_op_bfm, {ints({20}), ints({20})}, ints({0})},
        {ir_op_bfm, {ints({INT32_MAX}), ints({INT32_MAX})}, ints({0})},
        {ir_op_ubo_load, {uints({0u}), uints({0u})}, nullptr},
        {ir_op_ldexp, {floats({1.0f, -1.0f, 1.5f}), ints({200, -140, 2})}, floats({0.0f, -0.0f, 6.0f})},
        {ir_op_ldexp, {doubles({1.0}), ints({3})}, doubles({8.0})},
        {ir_op_vector_extract, {floats({1.0f, 2.0f, 3.0f, 4.0f}), ints({7})}, floats({4.0f})},
        {ir_op_vector_extract, {floats({1.0f, 2.0f, 3.0f, 4.0f}), ints({-1})}, floats({1.0f})},
        {ir_op_interpolate_at_offset, {floats({1.0f}), floats({0.0f, 0.0f})}, nullptr},
        {ir_op_interpolate_at_sample, {floats({1.0f}), ints({0})}, nullptr},

        {ir_op_fma, {floats({2.0f}), floats({3.0f}), floats({1.0f})}, floats({7.0f})},
        {ir_op_lrp, {floats({0.0f, 10.0f}), floats({10.0f, 20.0f}), floats({0.5f})}, floats({5.0f, 15.0f})},
        {ir_op_csel, {bools({true, false}), ints({1, 2}), ints({3, 4})}, ints({1, 4})},
        {ir_op_bfi, {uints({1u}), uints({1u}), uints({1u})}, nullptr},
        {ir_op_bitfield_extract, {ints({0xF0}), ints({4}), ints({4})}, ints({-1})},
        {ir_op_bitfield_extract, {uints({0xF0u}), ints({4}), ints({4})}, uints({15u})},
        {ir_op_bitfield_extract, {uints({0xF0u}), ints({4}), ints({0})}, uints({0u})},
        {ir_op_bitfield_extract, {uints({0xF0u}), ints({30}), ints({3})}, uints({0u})},
        {ir_op_bitfield_extract, {uints({0xF0u}), ints({1}), ints({INT32_MAX})}, uints({0u})},
        {ir_op_vector_insert, {floats({1.0f, 2.0f, 3.0f}), floats({9.0f}), ints({1})}, floats({1.0f, 9.0f, 3.0f})},
        {ir_op_bitfield_insert, {uints({0u}), uints({0xFFu}), ints({30}), ints({3})}, uints({0u}), &glsl_type_uint},
        {ir_op_bitfield_insert, {uints({0xF0F0u}), uints({5u}), ints({4}), ints({4})}, uints({0xF050u}), &glsl_type_uint},
        {ir_op_bitfield_insert, {uints({0xF0F0u}), uints({5u}), ints({4}), ints({0})}, uints({0xF0F0u}), &glsl_type_uint},
        {ir_op_vector, {floats({1.0f}), floats({2.0f}), floats({3.0f})}, floats({1.0f, 2.0f, 3.0f}), &glsl_type_vec3},
    };
    // The appended rows include bit fields whose offset plus width passes 32: 30 + 3 gives 0 for
    // both extract and insert, and a width of INT32_MAX must not overflow that sum. Four bits at
    // offset 4 of 0xF0 are 1111, which a signed extract extends to -1 and an unsigned one returns
    // as 15.
    all.insert(all.end(), binary_rows.begin(), binary_rows.end());

    std::set<int> covered;
    for (const row &r : all) {
        SCOPED_TRACE(ir_expression::operator_string(r.op));
        // Recorded before the result is checked, so a row with a wrong value still counts as
        // present and the closing loop reports just the operations that have no row.
        covered.insert(r.op);
        ir_expression *e = make(r);
        ir_constant *got = e->evaluate_constant();
        if (r.expected == nullptr) {
            EXPECT_EQ(got, nullptr);
            continue;
        }
        // Asserted because the lines below dereference it. A failure leaves the whole test, so
        // later rows and the coverage check do not run.
        ASSERT_NE(got, nullptr);
        // Compared by address and apart from the value, since the result type can differ from the
        // operand type: find_msb of a uint yields an int.
        EXPECT_EQ(got->type, r.expected->type) << got->type->name;
        // The saturate row expects NaN in its first component, so this comparison has to accept
        // NaN against NaN. same_value_as() would not do, as it treats two NaNs as different.
        EXPECT_TRUE(got->equals(r.expected, ir_kind_unset));
        EXPECT_EQ(ir_node_context(got), ctx) << "constants live with the expression";
    }
    // Relies on the operations being numbered from 0 without gaps up to the count.
    for (int op = 0; op < ir_expression_operation_count; ++op)
        EXPECT_TRUE(covered.count(op)) << "no reference row for " << ir_expression::operator_string(op);
}

// Tries a uniform, a local with a known value and an expression of error type; of these, just the
// local folds.
TEST_F(ConstantEvaluation, OperandsThatDoNotFoldGiveNothing) {
    ir_variable *u = var(&glsl_type_float, "u", ir_var_uniform);
    // Without a value here, the null result below would prove nothing about uniforms.
    u->constant_val = floats({2.0f});
    ir_variable *c = var(&glsl_type_float, "c", ir_var_auto);
    c->constant_val = floats({3.0f});
    // A uniform's initializer may be replaced by the application: not folded.
    EXPECT_EQ(ir_new<ir_expression>(ctx, ir_op_add, ref(u), floats({1.0f}))->evaluate_constant(), nullptr);
    // Same shape as the uniform case, but the variable's mode lets its value through: 3 + 1 = 4.
    ir_constant *sum = ir_new<ir_expression>(ctx, ir_op_add, ref(c), floats({1.0f}))->evaluate_constant();
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->value.f[0], 4.0f);
    ir_expression *bad = ir_new<ir_expression>(ctx, ir_op_add, floats({1.0f}), floats({1.0f}));
    // The node is built as a foldable 1 + 1 and then given the error type, so the type alone
    // accounts for the null result.
    bad->type = &glsl_type_error;
    EXPECT_EQ(bad->evaluate_constant(), nullptr);
}

// Matrix columns and array elements part ways on an index out of range: the first gives null, the
// second the nearest element.
TEST_F(ConstantEvaluation, SwizzlesAndDereferences) {
    ir_constant *v = floats({1.0f, 2.0f, 3.0f, 4.0f});
    // The last argument is the component count, so just 3 and 0 are used: w, then x, giving (4,
    // 1). The zeros after them are fillers.
    ir_constant *s = ir_new<ir_swizzle>(ctx, v, 3u, 0u, 0u, 0u, 2u)->evaluate_constant();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->equals(floats({4.0f, 1.0f}), ir_kind_unset));

    ir_variable *m = var(&glsl_type_mat2, "m");
    m->constant_val = floats({1.0f, 2.0f, 3.0f, 4.0f}, &glsl_type_mat2);
    // Column 1 starts at slot 2 of the column-by-column storage, so it holds 3 and 4.
    ir_constant *column = ir_new<ir_dereference_array>(ctx, m, ints({1}))->evaluate_constant();
    ASSERT_NE(column, nullptr);
    EXPECT_TRUE(column->equals(floats({3.0f, 4.0f}), ir_kind_unset));
    // A column past the matrix has no value rather than reading past the storage.
    EXPECT_EQ(ir_new<ir_dereference_array>(ctx, m, ints({9}))->evaluate_constant(), nullptr);

    const glsl_type_desc *arr = glsl_type_lookup_array(&glsl_type_int, 3);
    exec_node_list elements;
    elements.append_node(ints({10}));
    elements.append_node(ints({20}));
    elements.append_node(ints({30}));
    ir_variable *a = var(arr, "a");
    a->constant_val = ir_constant::from_list(ctx, arr, &elements);
    // Index 8 of a three-element array clamps to the last one, index 2, and reads 30.
    ir_constant *last = ir_new<ir_dereference_array>(ctx, a, ints({8}))->evaluate_constant();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->value.i[0], 30);
}

// A built-in signature: int twice(int x) { int t; t = x + x; return t; }
class BuiltinBodies : public IrTest {
protected:
    // Availability predicate that accepts any language state. A non-null predicate is what lets
    // the evaluator run a signature's body; the test for user functions clears it.
    static bool always(const glsl_language_state *) { return true; }

    // Builds the body as a flat list: the declaration of t, an optional empty loop, the
    // assignment, the return. The two variants are otherwise identical, so a difference in folding
    // comes from the loop alone.
    ir_function_signature *make_twice(bool with_loop) {
        ir_function *f = ir_new<ir_function>(ctx, "twice");
        ir_function_signature *sig = ir_new<ir_function_signature>(ctx, &glsl_type_int, always);
        ir_variable *x = var(&glsl_type_int, "x", ir_var_function_in);
        sig->parameters.append_node(x);
        ir_variable *t = var(&glsl_type_int, "t", ir_var_auto);
        sig->body.append_node(t);
        if (with_loop) sig->body.append_node(ir_new<ir_loop>(ctx));
        sig->body.append_node(ir_build_assign(ref(t), ir_build_add(ref(x), ref(x))));
        sig->body.append_node(ir_new<ir_return>(ctx, ref(t)));
        f->add_signature(sig);
        return sig;
    }
    // Passes one int constant, so the signature must take exactly one int parameter. ret is the
    // call's destination in the IR, but the tests read the constant that evaluate_constant()
    // returns.
    ir_call *call_of(ir_function_signature *sig, int argument) {
        ir_variable *ret = var(&glsl_type_int, "ret");
        exec_node_list params;
        params.append_node(ints({argument}));
        return ir_new<ir_call>(ctx, sig, ref(ret), &params);
    }
};

TEST_F(BuiltinBodies, ABodyAssigningALocalFolds) {
    ir_call *call = call_of(make_twice(false), 21);
    ir_constant *c = call->evaluate_constant();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->value.i[0], 42);
}

TEST_F(BuiltinBodies, ABodyWithALoopDoesNotFold) {
    // The loop is empty and comes before the assignment, yet its presence is enough for the
    // evaluator to give up.
    EXPECT_EQ(call_of(make_twice(true), 21)->evaluate_constant(), nullptr);
}

// The cloned header has no body of its own, so 5 + 5 = 10 can come only through origin. The
// predicate is cleared last, after the clone has used that signature.
TEST_F(BuiltinBodies, UserFunctionsAndClonesFollowTheirOrigin) {
    ir_function_signature *sig = make_twice(false);
    // A clone evaluates through the body of the signature it was cloned from.
    auto *header = sig->clone_header(ctx, nullptr);
    EXPECT_EQ(header->origin, sig);
    EXPECT_TRUE(header->body.is_empty());
    ir_constant *c = call_of(header, 5)->evaluate_constant();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->value.i[0], 10);
    sig->availability = nullptr;  // a user function is never run
    EXPECT_EQ(call_of(sig, 5)->evaluate_constant(), nullptr);
}

// Runs one signature twice, once for each branch: 3 > 0 selects the then list and gives 1, -3
// selects the else list and gives 2. The second run must not be affected by what the first left in
// t.
TEST_F(BuiltinBodies, ConditionalAssignmentsAndBranches) {
    // int pick(int x) { int t; if (x > 0) t = 1; else t = 2; return t; }
    ir_function *f = ir_new<ir_function>(ctx, "pick");
    ir_function_signature *sig = ir_new<ir_function_signature>(ctx, &glsl_type_int, always);
    ir_variable *x = var(&glsl_type_int, "x", ir_var_function_in);
    sig->parameters.append_node(x);
    // A two-component local, although one value is returned: the branches write y and the return
    // reads y, so a write that ignored the mask and landed in x would show.
    ir_variable *t = var(&glsl_type_ivec2, "t", ir_var_auto);
    sig->body.append_node(t);
    ir_if *branch = ir_new<ir_if>(ctx, ir_build_greater(ref(x), ints({0})));
    // Write mask 2 is bit 1, the y component. The right side has one component for the one bit
    // set, not one per component of t.
    branch->then_list.append_node(ir_build_assign(ref(t), ints({1}), 2u));
    branch->else_list.append_node(ir_build_assign(ref(t), ints({2}), 2u));
    sig->body.append_node(branch);
    sig->body.append_node(ir_new<ir_return>(ctx, ir_build_swizzle_y(ref(t))));
    f->add_signature(sig);
    EXPECT_EQ(call_of(sig, 3)->evaluate_constant()->value.i[0], 1);
    EXPECT_EQ(call_of(sig, -3)->evaluate_constant()->value.i[0], 2);
}

}  // namespace
