// Algebraic simplification.
#include "glsl/glsl_compiler_context.h"
#include "glsl/ir_optimization.h"
#include "ir_pass_test_util.h"

namespace {

// Starts both the input and the expected text of a case, so the two differ in their statements
// alone. The operands are uniforms, whose values the pass cannot know, so a rewrite has to come
// from the shape of the expression and its constants.
#define DECLS                                                                                                     \
    "(declare (uniform) float x) (declare (uniform) float y) (declare (uniform) vec4 v) (declare (uniform) bool p)" \
    " (declare (uniform) bool q) (declare (shader_out) float o) (declare (shader_out) vec4 w) (declare (shader_out) bool b)"
// The pow expansions add a temporary named x, so the input has another name here to keep the two
// apart in the expected text.
#define POW_DECLS "(declare (uniform) float base) (declare (shader_out) float o)"
#define O(e) "(assign (x) (var_ref o) " e ")"
#define W(e) "(assign (xyzw) (var_ref w) " e ")"
#define B(e) "(assign (x) (var_ref b) " e ")"
// The value is turned into text as written, so F(0.0) yields (constant float (0.0)).
#define F(v) "(constant float (" #v "))"
#define X "(var_ref x)"
#define Y "(var_ref y)"
// The type and operator are stringised, which lets bare tokens such as +, && or ! be passed. The
// operands are already strings and need an explicit " " between them: E(float, +, X " " F(1.0))
// becomes (expression float + (var_ref x) (constant float (1.0))). Because the operands are not
// stringised, E can be nested.
#define E(t, op, ...) "(expression " #t " " #op " " __VA_ARGS__ ")"

// Runs the pass with no compiler options. In that mode the pow and saturate rewrites are allowed
// and the sum-to-dot rewrite is not, as the option tests below show by contrast.
bool algebraic(exec_node_list *l) { return do_algebraic(l, true, nullptr); }

// Several rows guard the result type. When a vec4 of ones times x reduces to x, the scalar must be
// widened with swiz xxxx or a float would be assigned to a vec4. Reassociation has the same
// concern: the inner expression that pairs 2.0 with the vec4 constant must itself be typed vec4.
// Reassociation only moves constants next to each other; the sum 2 + 1 is left for constant
// folding.
TEST(Algebraic, Table) {
    // Some rows by number. For min(max(x, 0), 0.5), x = 0.8 gives 0.5 and x = -1 gives 0, the same
    // as sat(min(x, 0.5)). Pow 4 of 3 is 3 * 3 = 9, then 9 * 9 = 81, with temporaries so that the
    // base is evaluated once. A dot with (1, 0, 2, 0) needs just x and z of v. For x = -2.7, sign
    // times floor(3.2) is -3, and so is trunc(-2.7 - 0.5).
    const pass_case cases[] = {
        {"x + 0 is x", DECLS O(E(float, +, X " " F(0.0))), DECLS O(X)},
        {"0 - x is neg x", DECLS O(E(float, -, F(0.0) " " X)), DECLS O(E(float, neg, X))},
        {"a zero product is a zero of the product's type", DECLS O(E(float, *, X " " F(0.0))), DECLS O(F(0.0))},
        {"a scalar replacing a vector product is splatted",
         DECLS W(E(vec4, *, "(constant vec4 (1.0 1.0 1.0 1.0)) " X)), DECLS W("(swiz xxxx (var_ref x))")},
        {"reassociation: (x + 1) + 2 is (2 + 1) + x", DECLS O(E(float, +, E(float, +, X " " F(1.0)) " " F(2.0))),
         DECLS O(E(float, +, E(float, +, F(2.0) " " F(1.0)) " " X))},
        {"reassociating a scalar into a vector product keeps the vector type",
         DECLS W(E(vec4, *, F(2.0) " " E(vec4, *, X " (constant vec4 (0.0 1.0 0.0 1.0))"))),
         DECLS W(E(vec4, *, X " " E(vec4, *, F(2.0) " (constant vec4 (0.0 1.0 0.0 1.0))")))},
        {"reassociating a scalar into a vector sum keeps the vector type",
         DECLS W(E(vec4, +, E(vec4, +, X " (constant vec4 (0.0 1.0 0.0 1.0))") " " F(2.0))),
         DECLS W(E(vec4, +, E(vec4, +, F(2.0) " (constant vec4 (0.0 1.0 0.0 1.0))") " " X))},
        {"min(max(x, 0), 0.5) with a scalar bound is sat(min(x, 0.5))",
         DECLS O(E(float, min, E(float, max, X " " F(0.0)) " " F(0.5))),
         DECLS O(E(float, sat, E(float, min, X " " F(0.5))))},
        {"pow base 2 is exp2", DECLS O(E(float, pow, F(2.0) " " X)), DECLS O(E(float, exp2, X))},
        {"pow base 1 is 1", DECLS O(E(float, pow, F(1.0) " " X)), DECLS O(F(1.0))},
        {"pow exponent 2 squares a temporary",
         POW_DECLS O(E(float, pow, "(var_ref base) " F(2.0))),
         POW_DECLS "(declare (temporary) float x) (assign (x) (var_ref x) (var_ref base))"
                   O(E(float, *, "(var_ref x) (var_ref x)"))},
        {"pow exponent 4 squares twice",
         POW_DECLS O(E(float, pow, "(var_ref base) " F(4.0))),
         POW_DECLS "(declare (temporary) float x) (assign (x) (var_ref x) (var_ref base))"
                   "(declare (temporary) float squared) (assign (x) (var_ref squared) " E(float, *, "(var_ref x) (var_ref x)") ")"
                   O(E(float, *, "(var_ref squared) (var_ref squared)"))},
        {"exp2 of log2(a) * b is pow", DECLS O(E(float, exp2, E(float, *, E(float, log2, X) " " Y))),
         DECLS O(E(float, pow, X " " Y))},
        {"min(max(x, 0), 1) is sat x", DECLS O(E(float, min, E(float, max, X " " F(0.0)) " " F(1.0))),
         DECLS O(E(float, sat, X))},
        {"!(a < b) is a >= b", DECLS B(E(bool, !, E(bool, <, X " " Y))), DECLS B(E(bool, >=, X " " Y))},
        {"!(a == b) is a != b", DECLS B(E(bool, !, E(bool, ==, X " " Y))), DECLS B(E(bool, !=, X " " Y))},
        {"dot with zero components uses the others",
         DECLS O(E(float, dot, "(var_ref v) (constant vec4 (1.0 0.0 2.0 0.0))")),
         DECLS O(E(float, dot, "(swiz xz (var_ref v)) (swiz xz (constant vec4 (1.0 0.0 2.0 0.0)))")) },
        {"dot with one non-zero component is a product",
         DECLS O(E(float, dot, "(var_ref v) (constant vec4 (0.0 0.0 2.0 0.0))")),
         DECLS O(E(float, *, "(swiz z (var_ref v)) (swiz z (constant vec4 (0.0 0.0 2.0 0.0)))")) },
        {"dot without zero components stays", DECLS O(E(float, dot, "(var_ref v) (constant vec4 (1.0 2.0 3.0 4.0))")),
         nullptr},
        {"sign x * floor(abs x + 0.5) is trunc(x + sign x * 0.5)",
         DECLS O(E(float, *, E(float, sign, X) " " E(float, floor, E(float, +, E(float, abs, X) " " F(0.5))))),
         DECLS O(E(float, trunc, E(float, +, X " " E(float, *, E(float, sign, X) " " F(0.5)))))},
        {"neg neg x is x", DECLS O(E(float, neg, E(float, neg, X))), DECLS O(X)},
        {"p && true is p", DECLS B(E(bool, &&, "(var_ref p) (constant bool (1))")), DECLS B("(var_ref p)")},
        {"!p && !q is !(p || q)", DECLS B(E(bool, &&, E(bool, !, "(var_ref p)") " " E(bool, !, "(var_ref q)"))),
         DECLS B(E(bool, !, E(bool, ||, "(var_ref p) (var_ref q)")))},
        {"lrp with a zero weight is its first operand", DECLS O(E(float, lrp, X " " Y " " F(0.0))), DECLS O(X)},
        {"nothing to do", DECLS O(E(float, +, X " " Y)), nullptr},
    };
    for (const pass_case &c : cases) expect_pass_case(c, algebraic);
}

// Both inputs also appear in the table above, where they are rewritten to pow and sat. Leaving
// them unchanged here is therefore the effect of the options.
TEST(Algebraic, OptionsForbidPowAndSaturate) {
    // Value initialisation clears the other options, so just the two set below differ from zero.
    gl_compiler_options options{};
    options.emit_no_pow = 1;
    options.emit_no_sat = 1;
    auto forbidden = [&](exec_node_list *l) { return do_algebraic(l, true, &options); };
    expect_pass_case({"no pow", DECLS O(E(float, exp2, E(float, *, E(float, log2, X) " " Y))), nullptr}, forbidden);
    expect_pass_case({"no sat", DECLS O(E(float, min, E(float, max, X " " F(0.0)) " " F(1.0))), nullptr}, forbidden);
}

// The sum of all four components of one vector equals its dot product with a vector of ones, and
// the pass makes that change only when asked to prefer vector operations.
TEST(Algebraic, DotSumWhereVectorOperationsArePreferred) {
    gl_compiler_options options{};
    options.optimize_for_aos = 1;
    auto vector_machine = [&](exec_node_list *l) { return do_algebraic(l, true, &options); };
// (v.a + v.b) + (v.c + u.d)
#define SUM(a, b, c, d, u)                                                                      \
    E(float, +, E(float, +, "(swiz " #a " (var_ref v)) (swiz " #b " (var_ref v))") " "          \
                    E(float, +, "(swiz " #c " (var_ref v)) (swiz " #d " (var_ref " #u "))"))
#define DOT_V E(float, dot, "(var_ref v) (constant vec4 (1.0 1.0 1.0 1.0))")
    // Each component must occur exactly once and all must come from the same vector, in whatever
    // order. With x, y, x, w the sum is 2x + y + w, which a dot with ones would turn into x + y +
    // z + w.
    const pass_case cases[] = {
        {"x + y + z + w", DECLS O(SUM(x, y, z, w, v)), DECLS O(DOT_V)},
        {"any order", DECLS O(SUM(w, x, z, y, v)), DECLS O(DOT_V)},
        {"a component twice", DECLS O(SUM(x, y, x, w, v)), nullptr},
        {"another vector", DECLS "(declare (uniform) vec4 u)" O(SUM(x, y, z, w, u)), nullptr},
    };
    for (const pass_case &c : cases) expect_pass_case(c, vector_machine);
    // The first sum again, without the option: it has to stay a chain of additions.
    expect_pass_case({"not preferred", DECLS O(SUM(x, y, z, w, v)), nullptr}, algebraic);
#undef SUM
#undef DOT_V
}

// Neither pass reaches this result alone: the algebraic pass gives (2 + 1) + x, and folding then
// turns the constant pair into 3.
TEST(Algebraic, ReassociationThenFoldingGivesThreePlusX) {
    const pass_case c{"(x + 1) + 2", DECLS O(E(float, +, E(float, +, X " " F(1.0)) " " F(2.0))),
                      DECLS O(E(float, +, F(3.0) " " X))};
    expect_pass_fixed_point(c, [](exec_node_list *l) {
        const bool p = do_algebraic(l, true, nullptr);
        // Folding is called on the left of || so that it runs even when the algebraic pass has
        // made progress. With the operands swapped, short-circuiting would skip it in just those
        // rounds.
        return do_constant_folding(l) || p;
    });
}

}  // namespace
