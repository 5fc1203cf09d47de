// Min/max pruning and tree rebalancing.
#include "glsl/ir_optimization.h"
#include "glsl/ir_validate.h"
#include "ir_pass_test_util.h"
#include "util/pool.h"

namespace {

// Runs two passes over single assignments: one drops min and max operands that cannot affect the
// result, the other turns a long left-leaning chain of additions into a shallower tree with its
// leaves in the same order. The macros build the IR text from string literals that the compiler
// joins, so a row reads as a nested expression. The table rows compare whole listings, and the
// last test also validates the rebuilt tree, whose operands differ in width.
#define DECLS "(declare (uniform) float x) (declare (shader_out) float o)"
#define ASSIGN(e) "(assign (x) (var_ref o) " e ")"
#define F(v) "(constant float (" #v "))"

TEST(MinmaxPrune, Table) {
    // In the fourth row the result is at least 0.5 whatever x is, so the inner 0.0 never shows: x
    // = -1 gives 0.5 with or without it. In the last row neither constant is the smaller one as a
    // whole, so each component is decided alone: min(0, 1) is 0 and min(2, 1) is 1.
    const pass_case cases[] = {
        {"max(min(x, 0.5), 1.0) is 1.0", DECLS ASSIGN("(expression float max (expression float min (var_ref x) " F(0.5) ") " F(1.0) ")"),
         DECLS ASSIGN(F(1.0))},
        {"min(max(x, 2.0), 1.0) is 1.0", DECLS ASSIGN("(expression float min (expression float max (var_ref x) " F(2.0) ") " F(1.0) ")"),
         DECLS ASSIGN(F(1.0))},
        {"min(x, 1.0) stays", DECLS ASSIGN("(expression float min (var_ref x) " F(1.0) ")"), nullptr},
        {"the inner bound cannot win against the enclosing one",
         DECLS ASSIGN("(expression float max (expression float max (var_ref x) " F(0.0) ") " F(0.5) ")"),
         DECLS ASSIGN("(expression float max (var_ref x) " F(0.5) ")")},
        {"mixed constants fold component-wise",
         "(declare (shader_out) vec2 v) (assign (xy) (var_ref v) (expression vec2 min (constant vec2 (0.0 2.0)) (constant vec2 (1.0 1.0))))",
         "(declare (shader_out) vec2 v) (assign (xy) (var_ref v) (constant vec2 (0.0 1.0)))"},
    };
    for (const pass_case &c : cases) expect_pass_case(c, do_minmax_prune);
}

unsigned depth(const ir_rvalue *r) {
    const ir_expression *e = r != nullptr ? const_cast<ir_rvalue *>(r)->as_expression() : nullptr;
    if (e == nullptr) return 0;
    const unsigned a = depth(e->operands[0]), b = depth(e->operands[1]);
    return 1 + (a > b ? a : b);
}

#define SUM_DECLS                                                                                              \
    "(declare (uniform) float a) (declare (uniform) float b) (declare (uniform) float c) (declare (uniform) " \
    "float d) (declare (uniform) float e) (declare (uniform) vec4 v) (declare (shader_out) float o) (declare (shader_out) vec4 w)"
#define R(n) "(var_ref " #n ")"
// Only the type is turned into text here. The operands are string literals already and are
// expanded first, which is what allows one ADD inside another.
#define ADD(t, p, q) "(expression " #t " + " p " " q ")"
// Takes a bare variable name and not an expression text, so the row with a negated sum has to
// spell its negation out.
#define NEG(n) "(expression float neg (var_ref " #n "))"

TEST(RebalanceTree, Table) {
    // The first chain, (((a + b) + c) + d) + e, is four additions deep. Its five leaves split into
    // two and three, and the three into two and one, which gives (a + b) + ((c + d) + e). Three
    // leaves need two levels in any shape, so that row has nothing to gain. In the mixed row the
    // product cuts the chain: the sum above it has two leaves and the one below it three.
    const pass_case cases[] = {
        {"five operands: depth 3", SUM_DECLS ASSIGN(ADD(float, ADD(float, ADD(float, ADD(float, R(a), R(b)), R(c)), R(d)), R(e))),
         SUM_DECLS ASSIGN(ADD(float, ADD(float, R(a), R(b)), ADD(float, ADD(float, R(c), R(d)), R(e))))},
        {"three operands stay", SUM_DECLS ASSIGN(ADD(float, ADD(float, R(a), R(b)), R(c))), nullptr},
        {"mixed operations stay",
         SUM_DECLS ASSIGN(ADD(float, "(expression float * " ADD(float, ADD(float, R(a), R(b)), R(c)) " " R(d) ")", R(e))), nullptr},
        {"two constants stay",
         SUM_DECLS ASSIGN(ADD(float, ADD(float, ADD(float, ADD(float, R(a), F(1.0)), R(c)), F(2.0)), R(e))), nullptr},
        // a - b + c - d - e lowered: the negated values are leaves, in their places
        {"negated leaves: depth 3",
         SUM_DECLS ASSIGN(ADD(float, ADD(float, ADD(float, ADD(float, R(a), NEG(b)), R(c)), NEG(d)), NEG(e))),
         SUM_DECLS ASSIGN(ADD(float, ADD(float, R(a), NEG(b)), ADD(float, ADD(float, R(c), NEG(d)), NEG(e))))},
        {"a negated sum is no leaf",
         SUM_DECLS ASSIGN(ADD(float, ADD(float, ADD(float, ADD(float, R(a), "(expression float neg " ADD(float, R(b), R(c)) ")"),
                                                      R(c)), R(d)), R(e))),
         nullptr},
        {"an absolute value is no leaf",
         SUM_DECLS ASSIGN(ADD(float, ADD(float, ADD(float, ADD(float, R(a), "(expression float abs " R(b) ")"), R(c)), R(d)), R(e))),
         nullptr},
    };
    for (const pass_case &c : cases) expect_pass_case(c, do_rebalance_tree);
}

// Every addition in the input is a vec4, since v sits at the bottom of the chain. After the split,
// b, c and d form a half without v, so the types have to be worked out anew from the operands:
// keeping the old ones would leave vec4 additions of two floats.
TEST(RebalanceTree, DepthAndTypesOfMixedWidths) {
    void *ctx = pool_new_context();
    exec_node_list list;
    std::string error;
    ASSERT_TRUE(ir_test_read(ctx,
                             SUM_DECLS "(assign (xyzw) (var_ref w) (expression vec4 + (expression vec4 + (expression vec4 + "
                                       "(expression vec4 + (var_ref v) (var_ref a)) (var_ref b)) (var_ref c)) (var_ref d)))",
                             &list, &error))
        << error;
    // The float sub-sums get float types, a sum the vec4 enters vec4.
    EXPECT_TRUE(do_rebalance_tree(&list));
    ir_validate_tree(&list);
    EXPECT_EQ(ir_test_print(&list),
              ir_test_canonical(SUM_DECLS "(assign (xyzw) (var_ref w) (expression vec4 + (expression vec4 + (var_ref v) "
                                          "(var_ref a)) (expression float + (expression float + (var_ref b) (var_ref c)) "
                                          "(var_ref d))))"));
    pool_free(ctx);
}

}  // namespace
