// Tree grafting.
#include <string>

#include "glsl/ir_optimization.h"
#include "ir_pass_test_util.h"
#include "util/pool.h"

namespace {

const char *const decls =
    "(declare () float a) (declare () float b) (declare (temporary) float t)"
    "(declare (shader_out) float x) (declare (shader_out) float y)";

std::string with_decls(const char *body) { return std::string(decls) + body; }

TEST(TreeGrafting, Table) {
    const std::string sum = "(assign (x) (var_ref t) (expression float + (var_ref a) (var_ref b)))";
    struct row {
        const char *name;
        std::string input, expected;
    };
    const row rows[] = {
        {"grafted into the single read",
         with_decls((sum + "(assign (x) (var_ref x) (expression float * (var_ref t) (constant float (2.0))))").c_str()),
         with_decls("(assign (x) (var_ref x) (expression float * (expression float + (var_ref a) (var_ref b)) "
                    "(constant float (2.0))))")},
        {"an input written in between kills the graft",
         with_decls((sum + "(assign (x) (var_ref a) (constant float (1.0)))"
                           "(assign (x) (var_ref x) (expression float * (var_ref t) (constant float (2.0))))")
                        .c_str()),
         ""},
        {"a read in a branch is another block",
         with_decls((sum + "(if (constant bool (1)) ((assign (x) (var_ref x) (expression float neg (var_ref t)))) ())").c_str()),
         ""},
        {"the condition right after is grafted",
         with_decls("(declare (temporary) bool c) (assign (x) (var_ref c) (expression bool < (var_ref a) (var_ref b)))"
                    "(if (var_ref c) () ())"),
         with_decls("(declare (temporary) bool c) (if (expression bool < (var_ref a) (var_ref b)) () ())")},
        {"read twice",
         with_decls((sum + "(assign (x) (var_ref x) (expression float + (var_ref t) (var_ref t)))").c_str()), ""},
        {"an output is never grafted",
         with_decls("(assign (x) (var_ref y) (expression float + (var_ref a) (var_ref b)))"
                    "(assign (x) (var_ref x) (expression float neg (var_ref y)))"),
         ""},
        {"an in argument receives it",
         std::string("(function f (signature void (parameters (declare (in) float p)) ()))") +
             with_decls((sum + "(call f ((var_ref t)))").c_str()),
         std::string("(function f (signature void (parameters (declare (in) float p)) ()))") +
             with_decls("(call f ((expression float + (var_ref a) (var_ref b))))")},
        {"an out argument the tree reads ends the search",
         std::string("(function g (signature void (parameters (declare (out) float p)) ()))") +
             with_decls((sum + "(call g ((var_ref a)))(assign (x) (var_ref x) (expression float neg (var_ref t)))").c_str()),
         ""},
        // The graft leaves nothing that refers to a local of a body: its declaration goes too,
        // where the dead-code pass would take it a round later.
        {"a local of a function body goes with its write",
         with_decls("(function main (signature void (parameters) ((declare (temporary) float s)"
                    "(assign (x) (var_ref s) (expression float + (var_ref a) (var_ref b)))"
                    "(assign (x) (var_ref x) (expression float neg (var_ref s))))))"),
         with_decls("(function main (signature void (parameters) ("
                    "(assign (x) (var_ref x) (expression float neg (expression float + (var_ref a) (var_ref b)))))))")},
        // A parameter is declared in its signature, not in the body: it stays as it is.
        {"a parameter is neither grafted nor undeclared",
         with_decls("(function f (signature void (parameters (declare (in) float p)) ("
                    "(assign (x) (var_ref p) (expression float + (var_ref a) (var_ref b)))"
                    "(assign (x) (var_ref x) (expression float neg (var_ref p))))))"),
         ""},
    };
    for (const row &r : rows) {
        const pass_case c{r.name, r.input.c_str(), r.expected.empty() ? nullptr : r.expected.c_str()};
        expect_pass_case(c, do_tree_grafting);
    }
}

TEST(TreeGrafting, NeverDeeperThanTheNestingBound) {
    // A chain t0 = a; t1 = -t0; ...: grafting stops where the tree would pass the bound.
    std::string text = "(declare (uniform) float a) (declare (shader_out) float o)";
    const unsigned n = ir_max_graft_depth + 40;
    for (unsigned i = 0; i < n; ++i) text += "(declare (temporary) float t" + std::to_string(i) + ")";
    text += "(assign (x) (var_ref t0) (expression float neg (var_ref a)))";
    for (unsigned i = 1; i < n; ++i)
        text += "(assign (x) (var_ref t" + std::to_string(i) + ") (expression float neg (var_ref t" +
                std::to_string(i - 1) + ")))";
    text += "(assign (x) (var_ref o) (var_ref t" + std::to_string(n - 1) + "))";
    void *ctx = pool_new_context();
    exec_node_list list;
    std::string error;
    ASSERT_TRUE(ir_test_read(ctx, text.c_str(), &list, &error)) << error;
    while (do_tree_grafting(&list)) {
    }
    unsigned deepest = 0;
    for (exec_node *node = list.head(); !node->is_tail_sentinel(); node = node->next) {
        ir_assignment *as = ir_instruction::from_link(node)->as_assignment();
        if (as == nullptr) continue;
        unsigned d = 0;
        for (ir_rvalue *r = as->rhs; r != nullptr; ++d) {
            ir_expression *e = r->as_expression();
            r = e != nullptr ? e->operands[0] : nullptr;
        }
        deepest = d > deepest ? d : deepest;
    }
    EXPECT_GT(deepest, 8u);
    EXPECT_LE(deepest, ir_max_graft_depth);
    pool_free(ctx);
}

// The depth of a value tree as the bound counts it: a leaf is 1, an expression or a swizzle one
// more than its deepest child.
unsigned value_depth(ir_rvalue *r) {
    if (ir_swizzle *s = r->as_swizzle()) return value_depth(s->val) + 1;
    ir_expression *e = r->as_expression();
    if (e == nullptr) return 1;
    unsigned d = 0;
    for (unsigned i = 0; i < e->num_operands(); ++i) {
        const unsigned c = value_depth(e->operands[i]);
        d = c > d ? c : d;
    }
    return d + 1;
}

TEST(TreeGrafting, OnePassStopsWhereTheBoundDoes) {
    // t0 = W(a); t1 = W(t0); ...: one pass grafts each piece into the next while the grafted
    // tree plus the next statement stays within the bound. The read lies `slot` levels deep in
    // W, whose own tree is `own` deep, so a tree of depth g grafted into it is max(own, slot + g)
    // deep: the first statement left holds the group that one pass builds.
    struct row {
        const char *name, *wrapper;  // %s: the read
        unsigned slot, own;
    } rows[] = {
        {"negation", "(expression float neg %s)", 1, 2},
        {"swizzle of a negation", "(swiz x (expression float neg %s))", 2, 3},
        {"sum beside a deeper operand",
         "(expression float + (expression float neg (expression float neg (var_ref a))) %s)", 1, 4},
    };
    for (const row &r : rows) {
        auto wrap = [&](const std::string &read) {
            std::string out = r.wrapper;
            out.replace(out.find("%s"), 2, read);
            return out;
        };
        std::string text = "(declare (uniform) float a) (declare (shader_out) float o)";
        const unsigned n = 2 * ir_max_graft_depth;
        for (unsigned i = 0; i < n; ++i) text += "(declare (temporary) float t" + std::to_string(i) + ")";
        text += "(assign (x) (var_ref t0) " + wrap("(var_ref a)") + ")";
        for (unsigned i = 1; i < n; ++i)
            text += "(assign (x) (var_ref t" + std::to_string(i) + ") " + wrap("(var_ref t" + std::to_string(i - 1) + ")") +
                    ")";
        text += "(assign (x) (var_ref o) (var_ref t" + std::to_string(n - 1) + "))";
        void *ctx = pool_new_context();
        exec_node_list list;
        std::string error;
        ASSERT_TRUE(ir_test_read(ctx, text.c_str(), &list, &error)) << error;
        ASSERT_TRUE(do_tree_grafting(&list)) << r.name;
        unsigned group = r.own;
        while (group + r.own <= ir_max_graft_depth) group = r.slot + group > r.own ? r.slot + group : r.own;
        ir_assignment *first = nullptr;
        for (exec_node *node = list.head(); first == nullptr && !node->is_tail_sentinel(); node = node->next)
            first = ir_instruction::from_link(node)->as_assignment();
        ASSERT_NE(first, nullptr) << r.name;
        EXPECT_EQ(value_depth(first->rhs), group) << r.name;
        pool_free(ctx);
    }
}

}  // namespace
