// Tree grafting.
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "glsl/ir_optimization.h"
#include "glsl/ir_validate.h"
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

// The leaves of a chain of `op` from left to right, each as its variable's name or "?".
void collect_leaves(ir_rvalue *r, int op, std::vector<std::string> *out) {
    if (ir_expression *e = r->as_expression(); e != nullptr && e->operation == op) {
        collect_leaves(e->operands[0], op, out);
        collect_leaves(e->operands[1], op, out);
        return;
    }
    ir_dereference_variable *d = r->as_dereference_variable();
    out->push_back(d != nullptr ? d->var->name : "?");
}

TEST(TreeGrafting, ChainPiecesJoinBalancedInOnePass) {
    // A chain the front end settles in pieces of 16 links, t0 = l0 op ... op l16, t1 = t0 op
    // l17 op ..., over 8 uniforms u0..u7 in turn: 200 pieces, far past what plain grafting
    // joins under the bound. One pass joins the pieces of one associative chain into one tree
    // with the leaves in source order, about twice log2 of the leaves deep; pieces that are no
    // such chain stay apart within the bound.
    constexpr unsigned kLinks = 16, kPieces = 200, kUniforms = 8;
    struct row {
        const char *name;
        const char *op, *type;  // the chain's operation and type
        // every 5th leaf is this operation on u: neg is a leaf of the chain (a - b lowered to
        // a + -b), any other operation makes the pieces no reduction chain
        const char *fifth_leaf_op;
        bool joined;
        // o as the GL rules give it for u_i = (i + 1) / 4096 (or 1 for the products), as words
        std::vector<uint32_t> value;
    };
    // 1 + 16 x 200 = 3,201 leaves: u_(j mod 8) for leaf j, so 401 leaves read u0 and 400 each of
    // u1..u7: (401 x 1 + 400 x (2 + ... + 8)) / 4096 = (401 + 400 x 35) / 4096 = 14,401 / 4096 (exact
    // in float).
    // With every 5th leaf negated, 640 leaves count against the sum: 8,641 / 4096 (every partial
    // sum is a small multiple of 1/4096, so exact in float in any order).
    const float sum = 14401.0f / 4096.0f, alternating = 8641.0f / 4096.0f;
    const row rows[] = {
        {"sum", "+", "float", nullptr, true, float_words({sum})},
        {"product", "*", "float", nullptr, true, float_words({1.0f})},
        {"vector sum", "+", "vec2", nullptr, true, float_words({sum, sum})},
        {"negated leaves join as leaves", "+", "float", "neg", true, float_words({alternating})},
        {"an absolute value keeps the pieces apart", "+", "float", "abs", false, {}},
    };
    for (const row &r : rows) {
        const bool product = std::string(r.op) == "*", vector = std::string(r.type) == "vec2";
        const std::string mask = vector ? "xy" : "x";
        std::string text = "(declare (shader_out) " + std::string(r.type) + " o)";
        for (unsigned i = 0; i < kUniforms; ++i)
            text += "(declare (uniform) " + std::string(r.type) + " u" + std::to_string(i) + ")";
        for (unsigned i = 0; i < kPieces; ++i)
            text += "(declare (temporary) " + std::string(r.type) + " t" + std::to_string(i) + ")";
        std::vector<std::string> want_leaves;
        unsigned j = 0;
        auto leaf = [&]() {
            const unsigned at = j++;
            const std::string name = "u" + std::to_string(at % kUniforms);
            const bool wrapped = r.fifth_leaf_op != nullptr && at % 5 == 4;
            want_leaves.push_back(wrapped ? "?" : name);
            const std::string ref = "(var_ref " + name + ")";
            return wrapped ? "(expression " + std::string(r.type) + " " + r.fifth_leaf_op + " " + ref + ")" : ref;
        };
        for (unsigned p = 0; p < kPieces; ++p) {
            std::string value = p == 0 ? leaf() : "(var_ref t" + std::to_string(p - 1) + ")";
            for (unsigned k = 0; k < kLinks; ++k)
                value = "(expression " + std::string(r.type) + " " + r.op + " " + value + " " + leaf() + ")";
            text += "(assign (" + mask + ") (var_ref t" + std::to_string(p) + ") " + value + ")";
        }
        text += "(assign (" + mask + ") (var_ref o) (var_ref t" + std::to_string(kPieces - 1) + "))";
        void *ctx = pool_new_context();
        exec_node_list list;
        std::string error;
        ASSERT_TRUE(ir_test_read(ctx, text.c_str(), &list, &error)) << r.name << ": " << error;
        ASSERT_TRUE(do_tree_grafting(&list)) << r.name;
        ir_validate_tree(&list);
        std::vector<ir_assignment *> left;
        for (exec_node *node = list.head(); !node->is_tail_sentinel(); node = node->next)
            if (ir_assignment *a = ir_instruction::from_link(node)->as_assignment()) left.push_back(a);
        unsigned deepest = 0;
        for (ir_assignment *a : left) deepest = std::max(deepest, value_depth(a->rhs));
        EXPECT_LE(deepest, ir_max_graft_depth) << r.name;
        if (r.joined) {
            ASSERT_EQ(left.size(), 1u) << r.name;
            std::vector<std::string> leaves;
            collect_leaves(left[0]->rhs, product ? ir_op_mul : ir_op_add, &leaves);
            EXPECT_EQ(leaves, want_leaves) << r.name;
            // 3,201 leaves: 2 x 12 levels and the piece's own few.
            EXPECT_LE(deepest, 2u * 12u + 6u) << r.name;
            ir_test_inputs in;
            for (unsigned i = 0; i < kUniforms; ++i) {
                const float u = product ? 1.0f : float(i + 1) / 4096.0f;
                in["u" + std::to_string(i)] = {vector ? &glsl_type_vec2 : &glsl_type_float,
                                               vector ? float_words({u, u}) : float_words({u})};
            }
            std::string want;
            char word[16];
            for (uint32_t w : r.value) {
                snprintf(word, sizeof word, " %08x", w);
                want += word;
            }
            EXPECT_EQ(ir_test_run(&list, in, {"o"}), want) << r.name;
        } else {
            EXPECT_GT(left.size(), 2u) << r.name;
        }
        pool_free(ctx);
    }
}

}  // namespace
