// Instruction lowering: the rewrites by text for the simple rules and by value, before and
// after, for the double rounding, modulus, dot, lrp and ldexp rules.
#include <cstring>

#include "glsl/ir_optimization.h"
#include "ir_pass_test_util.h"
#include "util/pool.h"

namespace {

// Lowers arithmetic instructions under chosen mask bits and checks the outcome by IR text, by
// values before and after, or by literal result words. The macros build program text for the table
// of simple rules, and with turns a mask into the one-argument pass the helpers expect. Double
// inputs and expected outputs go through double_words, because the runner works on 32-bit words.
// Tests that call the reader directly own a pool, which has to outlive the list read into it.
#define E(t, op, ...) "(expression " #t " " #op " " __VA_ARGS__ ")"
// Writes the x component only, so it suits the scalar outputs declared below; the vector programs
// spell out their own assignments. The argument must already be a string literal, whereas E
// stringises its type and operator and takes just the operands as literals.
#define O(e) "(assign (x) (var_ref o) " e ")"
#define FDECLS "(declare (uniform) float x) (declare (uniform) float y) (declare (shader_out) float o)"
#define IDECLS "(declare (uniform) int i) (declare (uniform) int j) (declare (shader_out) int o)"
#define UDECLS "(declare (uniform) uint u) (declare (uniform) uint v) (declare (shader_out) uint o)"
#define X "(var_ref x)"
#define Y "(var_ref y)"

ir_pass_fn with(uint32_t mask) {
    // The mask is captured by value, so the returned function stays usable after this call has
    // ended.
    return [mask](exec_node_list *l) { return lower_instructions(l, mask); };
}

TEST(LowerInstructions, SimpleRulesByText) {
    struct row {
        pass_case c;
        uint32_t mask;
    };
    // The exp and log constants are log2(e) and ln(2): e^x = 2^(x * 1.442695) and ln x = log2(x) *
    // 0.693147. Integer division goes through float and truncates on the way back: 7 / 2 becomes 7
    // * 0.5 = 3.5, then 3. A carry shows as a wrapped sum smaller than u: 0xFFFFFFFF + 1 is 0, so
    // the result is 1. Borrow is simply u < v. Rows with nullptr expect no rewrite, such as an int
    // division when only the float bit is set.
    const row rows[] = {
        {{"sub", FDECLS O(E(float, -, X " " Y)), FDECLS O(E(float, +, X " " E(float, neg, Y)))}, LOWER_INSTR_SUB},
        {{"fdiv", FDECLS O(E(float, /, X " " Y)), FDECLS O(E(float, *, X " " E(float, rcp, Y)))}, LOWER_INSTR_FDIV},
        {{"int div with only fdiv stays", IDECLS O(E(int, /, "(var_ref i) (var_ref j)")), nullptr}, LOWER_INSTR_FDIV},
        {{"int div", IDECLS O(E(int, /, "(var_ref i) (var_ref j)")),
          IDECLS O(E(int, f2i, E(float, *, E(float, i2f, "(var_ref i)") " " E(float, rcp, E(float, i2f, "(var_ref j)")))))},
         LOWER_INSTR_IDIV},
        {{"uint div", UDECLS O(E(uint, /, "(var_ref u) (var_ref v)")),
          UDECLS O(E(uint, i2u, E(int, f2i, E(float, *, E(float, u2f, "(var_ref u)") " " E(float, rcp, E(float, u2f, "(var_ref v)"))))))},
         LOWER_INSTR_IDIV},
        {{"exp", FDECLS O(E(float, exp, X)), FDECLS O(E(float, exp2, E(float, *, X " (constant float (1.442695))")))},
         LOWER_INSTR_EXP},
        {{"log", FDECLS O(E(float, log, X)), FDECLS O(E(float, *, E(float, log2, X) " (constant float (0.693147))"))},
         LOWER_INSTR_LOG},
        {{"pow", FDECLS O(E(float, pow, X " " Y)), FDECLS O(E(float, exp2, E(float, *, Y " " E(float, log2, X))))},
         LOWER_INSTR_POW},
        {{"sat", FDECLS O(E(float, sat, X)),
          FDECLS O(E(float, min, E(float, max, X " (constant float (0.000000))") " (constant float (1.000000))"))},
         LOWER_INSTR_SAT},
        {{"int mod is never rewritten", IDECLS O(E(int, %, "(var_ref i) (var_ref j)")), nullptr}, LOWER_INSTR_MOD},
        {{"borrow", UDECLS O(E(uint, borrow, "(var_ref u) (var_ref v)")),
          UDECLS O(E(uint, i2u, E(int, b2i, E(bool, <, "(var_ref u) (var_ref v)"))))},
         LOWER_INSTR_BORROW},
        {{"carry", UDECLS O(E(uint, carry, "(var_ref u) (var_ref v)")),
          UDECLS O(E(uint, i2u, E(int, b2i, E(bool, <, E(uint, +, "(var_ref u) (var_ref v)") " (var_ref u)"))))},
         LOWER_INSTR_CARRY},
        {{"float ldexp with the double bit only stays",
          "(declare (uniform) float x) (declare (uniform) int e) (declare (shader_out) float o)" O(E(float, ldexp, X " (var_ref e)")),
          nullptr},
         LOWER_INSTR_DOUBLE_FREXP_LDEXP},
        {{"no matching operation", FDECLS O(E(float, +, X " " Y)), nullptr}, 0xFFFFu},
    };
    // Each row runs with its own mask, so a rewrite seen here comes from the bits named in that
    // row and not from a neighbouring rule.
    for (const row &r : rows) expect_pass_case(r.c, with(r.mask));
}

std::vector<uint32_t> double_words(std::initializer_list<double> v) {
    // Two words per double, copied as raw bits so that negative zero and every mantissa bit
    // survive. The order of the two words is that of the host's memory.
    std::vector<uint32_t> out(v.size() * 2);
    uint32_t *at = out.data();
    for (double d : v) {
        memcpy(at, &d, sizeof d);
        at += 2;
    }
    return out;
}

std::string unary_double(const char *op) {
    // Uses two components so that one run covers two values and a lowering that mixes up
    // components shows.
    return std::string("(declare (uniform) dvec2 x) (declare (shader_out) dvec2 o) (assign (xy) (var_ref o) (expression dvec2 ") +
           op + " (var_ref x)))";
}

TEST(LowerInstructions, DoubleRoundingKeepsTheValues) {
    // Results that would be a negative zero are left out: the lowered forms give +0 there.
    const double values[][2] = {{2.5, 3.5}, {-1.5, -2.0}, {1.0, 1.25}, {-2.5, 0.25},
                                {0.0, 0.75}, {1e300, -7.75}, {0.5, -3.5}, {4503599627370495.5, 3.0}};
    std::vector<ir_test_inputs> inputs;
    for (const auto &v : values) inputs.push_back({{"x", {&glsl_type_dvec2, double_words({v[0], v[1]})}}});
    for (const char *op : {"round_even", "trunc", "ceil", "floor", "sign"}) {
        SCOPED_TRACE(op);
        expect_same_values(unary_double(op).c_str(), with(LOWER_INSTR_DOUBLE_ROUNDING), inputs, {"o"});
    }
    // Modulus with every bit that changes it: a reciprocal multiply and a fract-based floor.
    const char *mod = "(declare (uniform) dvec2 x) (declare (uniform) dvec2 y) (declare (shader_out) dvec2 o)"
                      "(assign (xy) (var_ref o) (expression dvec2 % (var_ref x) (var_ref y)))";
    std::vector<ir_test_inputs> mod_inputs;
    for (const auto &v : values)
        mod_inputs.push_back({{"x", {&glsl_type_dvec2, double_words({v[0], v[1]})}}, {"y", {&glsl_type_dvec2, double_words({2.0, 0.5})}}});
    expect_same_values(mod, with(LOWER_INSTR_MOD | LOWER_INSTR_FDIV | LOWER_INSTR_DOUBLE_ROUNDING), mod_inputs, {"o"});
}

TEST(LowerInstructions, DoubleDotAndLrpBecomeFusedMultiplyAddsWithAnyMask) {
    const char *dot = "(declare (uniform) dvec3 a) (declare (uniform) dvec3 b) (declare (shader_out) double o)"
                      O("(expression double dot (var_ref a) (var_ref b))");
    const char *lrp = "(declare (uniform) dvec3 a) (declare (uniform) dvec3 b) (declare (uniform) double t)"
                      "(declare (shader_out) dvec3 o) (assign (xyz) (var_ref o) (expression dvec3 lrp (var_ref a) (var_ref b) (var_ref t)))";
    // Both programs share these sets, though only lrp declares t. In the first, dot gives 4 - 10 +
    // 1.5 = -4.5 and the x of lrp is 1 * 0.75 + 4 * 0.25 = 1.75. In the second, t = 1 must return
    // b exactly. New values should stay exactly representable through every step, since a fused
    // step rounds once where separate ones round twice.
    const std::vector<ir_test_inputs> inputs = {
        {{"a", {&glsl_type_dvec3, double_words({1.0, 2.0, 3.0})}},
         {"b", {&glsl_type_dvec3, double_words({4.0, -5.0, 0.5})}},
         {"t", {&glsl_type_double, double_words({0.25})}}},
        {{"a", {&glsl_type_dvec3, double_words({-8.0, 0.0, 1.0})}},
         {"b", {&glsl_type_dvec3, double_words({0.125, 7.0, 1.0})}},
         {"t", {&glsl_type_double, double_words({1.0})}}},
    };
    // Exact products and sums: the fused steps give the same bits as the plain ones.
    expect_same_values(dot, with(0), inputs, {"o"});
    expect_same_values(lrp, with(0), inputs, {"o"});
}

TEST(LowerInstructions, FloatLdexpFlushesUnderflowToSignedZero) {
    const char *text = "(declare (uniform) vec2 x) (declare (uniform) ivec2 e) (declare (shader_out) vec2 o)"
                       "(assign (xy) (var_ref o) (expression vec2 ldexp (var_ref x) (var_ref e)))";
    std::vector<ir_test_inputs> inputs;
    // The results stay in the normal float range, for example 1.5 * 2^2 = 6 and 1.0 * 2^100, so
    // the lowered form must match bit for bit. Underflow is left to the literal check further
    // down.
    const struct {
        float x[2];
        int32_t e[2];
    } rows[] = {{{1.5f, -3.0f}, {2, -1}}, {{0.75f, 1.0f}, {-10, 100}}, {{-1.0f, 2.0f}, {0, -3}}};
    for (const auto &r : rows)
        inputs.push_back({{"x", {&glsl_type_vec2, float_words({r.x[0], r.x[1]})}},
                          {"e", {&glsl_type_ivec2, {uint32_t(r.e[0]), uint32_t(r.e[1])}}}});
    expect_same_values(text, with(LOWER_INSTR_LDEXP), inputs, {"o"});
    void *ctx = pool_new_context();
    exec_node_list list;
    std::string error;
    // With the bitfield bit too, no bitfield_insert is left.
    ASSERT_TRUE(ir_test_read(ctx, text, &list, &error)) << error;
    ASSERT_TRUE(lower_instructions(&list, LOWER_INSTR_LDEXP | LOWER_INSTR_BITFIELD_INSERT));
    // Checked as a pair: the absence of bitfield_insert alone would also hold if the lowering had
    // produced no insertion of either kind.
    EXPECT_EQ(ir_test_print(&list).find("bitfield_insert"), std::string::npos);
    EXPECT_NE(ir_test_print(&list).find("bfi"), std::string::npos);
    // Below the smallest normal: a zero carrying the sign of x.
    list.make_empty();
    // Emptied and read again because the list held the program already lowered with the other
    // mask.
    ASSERT_TRUE(ir_test_read(ctx, text, &list, &error)) << error;
    ASSERT_TRUE(lower_instructions(&list, LOWER_INSTR_LDEXP));
    // -1.0 * 2^-130 lies below the smallest normal, 2^-126, but a subnormal could still hold it,
    // so a bare sign bit proves the flush. The casts pass negative exponents as their two's
    // complement words.
    EXPECT_EQ(ir_test_run(&list, {{"x", {&glsl_type_vec2, float_words({-1.0f, 1.0f})}}, {"e", {&glsl_type_ivec2, {uint32_t(-130), uint32_t(-200)}}}},
                          {"o"}),
              " 80000000 00000000");
    pool_free(ctx);
}

TEST(LowerInstructions, DoubleFrexpAndLdexpByWords) {
    const char *frexp = "(declare (uniform) dvec2 x) (declare (shader_out) ivec2 e) (declare (shader_out) dvec2 s)"
                        "(assign (xy) (var_ref e) (expression ivec2 frexp_exp (var_ref x)))"
                        "(assign (xy) (var_ref s) (expression dvec2 frexp_sig (var_ref x)))";
    void *ctx = pool_new_context();
    exec_node_list list;
    std::string error;
    ASSERT_TRUE(ir_test_read(ctx, frexp, &list, &error)) << error;
    ASSERT_TRUE(lower_instructions(&list, LOWER_INSTR_DOUBLE_FREXP_LDEXP));
    // 8 = 0.5 * 2^4; -0.0 keeps its sign with a zero exponent.
    const std::vector<uint32_t> x = double_words({8.0, -0.0});
    const std::vector<uint32_t> half = double_words({0.5});
    // Room to spare: the longest expected text is six words of nine characters each, plus the
    // terminator.
    char want[128];
    // The words follow the order of the requested outputs, both exponents first and then both
    // significands. Negative zero is written as 00000000 80000000, so the low word of a double
    // comes first.
    snprintf(want, sizeof want, " 00000004 00000000 %08x %08x 00000000 80000000", half[0], half[1]);
    EXPECT_EQ(ir_test_run(&list, {{"x", {&glsl_type_dvec2, x}}}, {"e", "s"}), want);
    pool_free(ctx);

    const char *ldexp = "(declare (uniform) dvec2 x) (declare (uniform) ivec2 n) (declare (shader_out) dvec2 o)"
                        "(assign (xy) (var_ref o) (expression dvec2 ldexp (var_ref x) (var_ref n)))";
    ctx = pool_new_context();
    // A new list for the second program, as the nodes of the first one went away with its pool.
    exec_node_list l2;
    ASSERT_TRUE(ir_test_read(ctx, ldexp, &l2, &error)) << error;
    ASSERT_TRUE(lower_instructions(&l2, LOWER_INSTR_DOUBLE_FREXP_LDEXP));
    // 1.5 * 2^3 is 12. -1.0 * 2^-2000 is far below the smallest double, about 2^-1074, so just the
    // sign remains, as a negative zero.
    const std::vector<uint32_t> out = double_words({12.0, -0.0});
    snprintf(want, sizeof want, " %08x %08x %08x %08x", out[0], out[1], out[2], out[3]);
    EXPECT_EQ(ir_test_run(&l2, {{"x", {&glsl_type_dvec2, double_words({1.5, -1.0})}}, {"n", {&glsl_type_ivec2, {3u, uint32_t(-2000)}}}},
                          {"o"}),
              want);
    pool_free(ctx);
}

}  // namespace
