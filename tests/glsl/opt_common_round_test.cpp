// The common optimisation round repeated to its fixed point.
#include <string>
#include <vector>

#include "glsl/ir_optimization.h"
#include "ir_pass_test_util.h"
#include "util/pool.h"

namespace {

bool round_linked(exec_node_list *l) { return glsl_common_passes_round(l, true, false, nullptr, true); }

const char *const programs[] = {
    // Constants through temporaries, a branch and a loop with a counter.
    "(declare (uniform) float u) (declare (uniform) bool c) (declare (shader_out) vec2 o)"
    "(declare (temporary) float t) (declare () float k) (declare () int i)"
    "(assign (x) (var_ref k) (expression float * (constant float (0.5)) (constant float (4.0))))"
    "(assign (x) (var_ref t) (expression float + (var_ref u) (var_ref k)))"
    "(assign (x) (var_ref o) (expression float * (var_ref t) (constant float (3.0))))"
    "(assign (y) (var_ref o) (constant float (0.0)))"
    "(if (var_ref c) ((assign (y) (var_ref o) (expression float neg (var_ref k)))) ())"
    "(assign (x) (var_ref i) (constant int (0)))"
    "(loop ((if (expression bool >= (var_ref i) (constant int (4))) (break) ())"
    " (assign (y) (var_ref o) (expression float + (swiz y (var_ref o)) (var_ref u)))"
    " (assign (x) (var_ref i) (expression int + (var_ref i) (constant int (1))))))",
    // A two-deep loop nest over counters, unrolled by the round.
    "(declare (uniform) float u) (declare (shader_out) vec2 o) (declare () int i) (declare () int j)"
    "(assign (xy) (var_ref o) (constant vec2 (0.0 1.0))) (assign (x) (var_ref i) (constant int (0)))"
    "(loop ((if (expression bool >= (var_ref i) (constant int (3))) (break) ())"
    " (assign (x) (var_ref j) (constant int (0)))"
    " (loop ((if (expression bool >= (var_ref j) (constant int (2))) (break) ())"
    "  (assign (x) (var_ref o) (expression float + (expression float * (swiz x (var_ref o)) (var_ref u))"
    "   (expression float i2f (expression int + (var_ref i) (var_ref j)))))"
    "  (assign (x) (var_ref j) (expression int + (var_ref j) (constant int (1))))))"
    " (assign (x) (var_ref i) (expression int + (var_ref i) (constant int (1))))))",
    // Returns in main with code after a conditional one.
    "(declare (uniform) bool c) (declare (uniform) float u) (declare (shader_out) vec2 o)"
    "(function main (signature void (parameters) ((assign (xy) (var_ref o) (constant vec2 (1.0 2.0)))"
    " (if (var_ref c) ((return)) ()) (assign (x) (var_ref o) (expression float * (var_ref u) (constant float (1.0)))))))",
    // Dead temporaries and overwritten components.
    "(declare (uniform) vec2 a) (declare (shader_out) vec2 o) (declare (temporary) vec2 d)"
    "(assign (xy) (var_ref d) (var_ref a)) (assign (xy) (var_ref o) (var_ref a))"
    "(assign (x) (var_ref o) (expression float neg (swiz y (var_ref a))))",
    // A loop that leaves on a negated comparison, its result out through a constructor's
    // temporary: the comparison is inverted, and the graft leaves the temporary's top-level
    // declaration to the dead-code pass.
    "(declare (uniform) float u) (declare (shader_out) vec2 o) (declare () float x) (declare (temporary) vec2 t)"
    "(assign (x) (var_ref x) (constant float (0.0)))"
    "(loop ((if (expression bool ! (expression bool < (var_ref x) (var_ref u))) (break) ())"
    " (assign (x) (var_ref x) (expression float + (expression float * (var_ref x) (var_ref u)) (constant float (1.0))))))"
    "(assign (xy) (var_ref t) (swiz xx (var_ref x))) (assign (xy) (var_ref o) (var_ref t))",
    // A global written once and read once: grafted, its declaration is left for the dead-code
    // pass.
    "(declare (uniform) float u) (declare (shader_out) vec2 o) (declare () float g)"
    "(function main (signature void (parameters) ((assign (x) (var_ref g) (expression float * (var_ref u) (var_ref u)))"
    " (assign (xy) (var_ref o) (swiz xx (var_ref g))))))",
};

TEST(CommonRound, ReachesAFixedPointAndKeepsValues) {
    // Simplification may drop a product with zero, which IEEE arithmetic keeps for infinities
    // and NaN: values are compared on finite inputs (signed zeros and denormals included).
    std::vector<ir_test_inputs> inputs;
    for (float u : {0.0f, -0.0f, 1e-40f, 2.5f, -3.0f, 1e30f})
        for (bool c : {false, true})
            inputs.push_back({{"u", {&glsl_type_float, float_words({u})}},
                              {"c", {&glsl_type_bool, {c ? 1u : 0u}}},
                              {"a", {&glsl_type_vec2, float_words({u, 1.5f})}}});
    for (const char *program : programs) {
        // The fixed point itself: one more round reports nothing and prints the same.
        void *ctx = pool_new_context();
        exec_node_list list;
        std::string error;
        ASSERT_TRUE(ir_test_read(ctx, program, &list, &error)) << error;
        int rounds = 0;
        while (round_linked(&list) && ++rounds < 32) {
        }
        EXPECT_LT(rounds, 32);
        const std::string settled = ir_test_print(&list);
        EXPECT_FALSE(round_linked(&list));
        EXPECT_EQ(ir_test_print(&list), settled);
        pool_free(ctx);
        expect_same_values(program, round_linked, inputs, {"o"});
    }
}

// Repeats the round to its fixed point over a fresh reading of the program and prints the result.
std::string settled(const char *program, bool with_memo, int *rounds) {
    void *ctx = pool_new_context();
    exec_node_list list;
    std::string error;
    EXPECT_TRUE(ir_test_read(ctx, program, &list, &error)) << error;
    glsl_passes_memo memo;
    *rounds = 0;
    while (glsl_common_passes_round(&list, true, false, nullptr, true, with_memo ? &memo : nullptr) && ++*rounds < 32) {
    }
    std::string printed = ir_test_print(&list);
    pool_free(ctx);
    return printed;
}

TEST(CommonRound, MemoSkipsOnlyPassesThatWouldFindNothing) {
    for (const char *program : programs) {
        int plain_rounds = 0, memo_rounds = 0;
        const std::string plain = settled(program, false, &plain_rounds);
        EXPECT_EQ(settled(program, true, &memo_rounds), plain) << program;
        EXPECT_EQ(memo_rounds, plain_rounds) << program;
    }
}

// The compile's rounds settled with a memo, then the linker's over the same list: starting
// from the compile's memo, they end where they end from none, as the passes whose linked form
// is another pass (whole-list dead code, constant globals, array splitting) run all the same,
// and so do the linked-only ones (inlining).
TEST(CommonRound, CompileMemoCarriedIntoTheLinkedRounds) {
    std::vector<std::string> cases(std::begin(programs), std::end(programs));
    // A global written once (constant only for the linker) and one written but never read
    // (dead only for the linker).
    cases.push_back("(declare (uniform) float u) (declare (shader_out) float o) (declare () float g) (declare () float w)"
                    "(function main (signature void (parameters) ((assign (x) (var_ref g) (constant float (2.0)))"
                    " (assign (x) (var_ref w) (var_ref u))"
                    " (assign (x) (var_ref o) (expression float * (var_ref u) (var_ref g))))))");
    // A call the linker inlines.
    cases.push_back("(declare (uniform) float u) (declare (shader_out) float o)"
                    "(function twice (signature float (parameters (declare (in) float a))"
                    " ((return (expression float + (var_ref a) (var_ref a))))))"
                    "(function main (signature void (parameters) ((declare (temporary) float r)"
                    " (call twice (var_ref r) ((var_ref u))) (assign (x) (var_ref o) (var_ref r)))))");
    for (const std::string &program : cases) {
        std::string linked[2];
        for (int carried = 0; carried < 2; ++carried) {
            scoped_pool pool;
            exec_node_list list;
            std::string error;
            ASSERT_TRUE(ir_test_read(pool.ctx, program.c_str(), &list, &error)) << error;
            glsl_passes_memo compile;
            for (int rounds = 0; glsl_common_passes_round(&list, false, false, nullptr, true, &compile) && rounds < 32; ++rounds) {
            }
            glsl_passes_memo link = carried ? compile : glsl_passes_memo{};
            for (int rounds = 0; glsl_common_passes_round(&list, true, false, nullptr, true, &link) && rounds < 32; ++rounds) {
            }
            linked[carried] = ir_test_print(&list);
        }
        EXPECT_EQ(linked[1], linked[0]) << program;
    }
}

TEST(CommonRound, MemoRunsEveryPassAgainAfterAChangeOutsideTheRound) {
    // Settled with a memo, the round runs no pass at all; after a change the loop reports
    // (here a copy of the uniform written into the output), the passes run and fold it again.
    void *ctx = pool_new_context();
    exec_node_list list;
    std::string error;
    ASSERT_TRUE(ir_test_read(ctx,
                             "(declare (uniform) float u) (declare (shader_out) float o) (declare (temporary) float t)"
                             "(assign (x) (var_ref t) (var_ref u)) (assign (x) (var_ref o) (var_ref t))",
                             &list, &error))
        << error;
    glsl_passes_memo memo;
    for (int rounds = 0; glsl_common_passes_round(&list, true, false, nullptr, true, &memo) && rounds < 32; ++rounds) {
    }
    const std::string folded = ir_test_print(&list);
    const uint32_t changes = memo.changes;
    EXPECT_FALSE(glsl_common_passes_round(&list, true, false, nullptr, true, &memo));
    EXPECT_EQ(memo.changes, changes);
    exec_node_list extra;
    ASSERT_TRUE(ir_test_read(ctx,
                             "(declare (temporary) float t2) (assign (x) (var_ref t2) (constant float (1.0)))"
                             "(assign (x) (var_ref t2) (constant float (2.0)))",
                             &extra, &error))
        << error;
    list.append_list(&extra);
    memo.changed();
    EXPECT_TRUE(glsl_common_passes_round(&list, true, false, nullptr, true, &memo));
    for (int rounds = 0; glsl_common_passes_round(&list, true, false, nullptr, true, &memo) && rounds < 32; ++rounds) {
    }
    EXPECT_EQ(ir_test_print(&list), folded);
    pool_free(ctx);
}

TEST(CommonRound, LinkedRoundSplitsLocalStructures) {
#define FIELD(f) "(record_ref (var_ref s) " f ")"
    const pass_case c{
        "a structure written and read by field",
        "(declare (uniform) float u) (declare (shader_out) float o) (function main (signature void (parameters) ("
        "(declare () (struct S (float a) (float b)) s) (assign (x) " FIELD("a") " (var_ref u))"
        "(assign (x) " FIELD("b") " (constant float (2.0)))"
        "(assign (x) (var_ref o) (expression float * " FIELD("a") " " FIELD("b") ")))))",
        "(declare (uniform) float u) (declare (shader_out) float o) (function main (signature void (parameters) ("
        "(assign (x) (var_ref o) (expression float * (var_ref u) (constant float (2.0)))))))"};
#undef FIELD
    expect_pass_fixed_point(c, round_linked);
}

}  // namespace
