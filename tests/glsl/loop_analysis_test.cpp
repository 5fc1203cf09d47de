// Loop analysis, loop controls and unrolling.
#include <string>

#include "glsl/glsl_compiler_context.h"
#include "glsl/ir_optimization.h"
#include "glsl/loop_analysis.h"
#include "glsl/ir_validate.h"
#include "ir_pass_test_util.h"
#include "util/pool.h"

namespace {

// Feeds small IR texts to the loop analysis and to the two passes that consume its result, then
// checks iteration counts, surviving loops, printed IR or computed values. read_list owns the pool
// and the list of one program, so the nodes stay usable until it leaves scope. Many programs are
// built by counter_loop and padded with body_of. An analysis is made, used and destroyed around
// one round of changes, and loop_info taken from it is read before that; unroll_round wraps this
// sequence and loops_left repeats it until a round changes nothing.
struct read_list {
    void *ctx = pool_new_context();
    exec_node_list list;
    explicit read_list(const std::string &text) {
        std::string error;
        // A constructor cannot use the ASSERT macros, which return from the function, so a bad
        // text is reported here and the test carries on with whatever list resulted.
        EXPECT_TRUE(ir_test_read(ctx, text.c_str(), &list, &error)) << error;
    }
    ~read_list() { pool_free(ctx); }
    ir_loop *first_loop() {
        // Walks the top level of the list only, so a loop nested in an if or in another loop is
        // not found. The nullptr result is what the zero-count test relies on to show that the
        // loop is gone.
        for (ir_instruction *ir : exec_list_range<ir_instruction>(list))
            if (ir_loop *l = ir->as_loop()) return l;
        return nullptr;
    }
};

// A counter loop: i = init; loop { if (i op limit) break; body; i = i + step; }
std::string counter_loop(const char *type, const char *init, const char *op, const char *limit, const char *step,
                         const std::string &body = "") {
    const std::string t = type;
    // The output o is declared though the loop itself never touches it, so that body_of can assign
    // to it. The body sits between the exit test and the increment: with 0, >=, 4 and 1 it runs
    // for i = 0, 1, 2, 3 and the test breaks at i = 4.
    return "(declare (shader_out) float o) (declare () " + t + " i) (assign (x) (var_ref i) (constant " + t + " (" +
           init + "))) (loop ((if (expression bool " + op + " (var_ref i) (constant " + t + " (" + limit +
           "))) (break) ()) " + body + " (assign (x) (var_ref i) (expression " + t + " + (var_ref i) (constant " + t +
           " (" + step + "))))))";
}

int count_of(const std::string &text) {
    read_list r(text);
    loop_analysis_result *loops = analyze_loops(&r.list);
    loop_info *info = loops->get(r.first_loop());
    // A loop without an info and a loop without a limiting test both give -2, so a row expecting
    // -2 does not tell the two apart. The count is copied out before the analysis that supplied
    // info is destroyed.
    const int count = info != nullptr && info->limiting_exit_test != nullptr ? info->limiting_exit_test->iteration_count : -2;
    destroy_loop_analysis(loops);
    return count;
}

TEST(LoopAnalysis, IterationCounts) {
    struct row {
        const char *name;
        std::string text;
        int count;  // -2: no limiting test
    };
    // The finite rows follow from the values i takes before the break: 10, 7, 4, 1 for the
    // downward loop, 0, 0.5, 1, 1.5 for the float one, and 0 to 3 for the mirrored test, as 3 < i
    // first holds at 4. For the rejected quotients, 1e30 / 1e-30 overflows a float to infinity,
    // and 1e20 / 1 is finite but far above the largest int, 2147483647. The two assignment rows
    // break the pattern of one unconditional step per iteration.
    const row rows[] = {
        {"0 by 1 until >= 4", counter_loop("int", "0", ">=", "4", "1"), 4},
        {"10 down by -3 until < 0", counter_loop("int", "10", "<", "0", "-3"), 4},
        {"float 0 by 0.5 until >= 2", counter_loop("float", "0.0", ">=", "2.0", "0.5"), 4},
        {"the constant first mirrors the comparison",
         "(declare () int i) (assign (x) (var_ref i) (constant int (0))) (loop ((if (expression bool < (constant int (3)) "
         "(var_ref i)) (break) ()) (assign (x) (var_ref i) (expression int + (var_ref i) (constant int (1))))))",
         4},
        {"an increment of zero gives no count", counter_loop("int", "0", ">=", "4", "0"), -2},
        {"an infinite quotient gives no count", counter_loop("float", "0.0", ">=", "1e30", "1e-30"), -2},
        {"a quotient outside int gives no count", counter_loop("float", "0.0", ">=", "1e20", "1.0"), -2},
        {"assigned twice in the body",
         counter_loop("int", "0", ">=", "4", "1", "(assign (x) (var_ref i) (expression int + (var_ref i) (constant int (1))))"), -2},
        {"assigned inside an if",
         "(declare (uniform) bool c) (declare () int i) (assign (x) (var_ref i) (constant int (0))) (loop ((if (expression "
         "bool >= (var_ref i) (constant int (4))) (break) ()) (if (var_ref c) ((assign (x) (var_ref i) (expression int + "
         "(var_ref i) (constant int (1))))) ())))",
         -2},
        {"a call: found, but no exit tests",
         "(function g (signature void (parameters) ()))" + counter_loop("int", "0", ">=", "4", "1", "(call g ())"), -2},
    };
    for (const row &r : rows) EXPECT_EQ(count_of(r.text), r.count) << r.name;
}

std::string body_of(int nodes) {
    std::string b;
    // Each assignment writes a constant and does not read i, so it counts as one node against the
    // size budget and does not disturb the counter. The surrounding program must declare o.
    for (int i = 0; i < nodes; ++i) b += "(assign (x) (var_ref o) (constant float (1.0)))";
    return b;
}

bool unroll_round(exec_node_list *list, const gl_compiler_options *options) {
    // Analysed afresh in each round, since the previous round may have removed or copied the loops
    // that the old result described.
    loop_analysis_result *loops = analyze_loops(list);
    bool progress = false;
    if (loops->loops_found) {
        progress = do_set_loop_controls(list, loops);
        // The call stands to the left of || so that it runs even when the loop controls already
        // made progress; the other way round it would be short-circuited.
        progress = do_unroll_loops(list, loops, options) || progress;
    }
    destroy_loop_analysis(loops);
    return progress;
}

int loops_left(const std::string &text, const gl_compiler_options *options) {
    read_list r(text);
    // Runs until a round reports no progress, because one round can open the way for the next.
    // Validation comes after the last round, and the count below covers top-level loops only.
    while (unroll_round(&r.list, options)) {
    }
    ir_validate_tree(&r.list);
    int n = 0;
    for (ir_instruction *ir : exec_list_range<ir_instruction>(r.list)) n += ir->as_loop() != nullptr;
    return n;
}

TEST(LoopUnroll, SizeBudget) {
    gl_compiler_options options{};
    // Well above the 8 iterations used below, so the node count decides these cases and not the
    // iteration limit.
    options.max_unroll_iterations = 32;
    // 8 iterations; the exit test's comparison and the counter's assignment and sum are 3
    // nodes, the rest plain assignments: 21 nodes (168 > 160) stay a loop, 20 (160) unroll.
    EXPECT_EQ(loops_left(counter_loop("int", "0", ">=", "8", "1", body_of(18)), &options), 1);
    EXPECT_EQ(loops_left(counter_loop("int", "0", ">=", "8", "1", body_of(17)), &options), 0);
    // Indexing an 8-element array by the counter forces it.
    const std::string indexed = "(declare () (array float 8) arr)" +
                                counter_loop("int", "0", ">=", "8", "1",
                                             "(assign (x) (array_ref (var_ref arr) (var_ref i)) (constant float (1.0)))" +
                                                 body_of(17));
    // The array store comes on top of the 17 assignments, so the loop has at least 21 nodes and
    // would stay by size alone. The array length equals the iteration count, 8, and that is what
    // tips it.
    EXPECT_EQ(loops_left(indexed, &options), 0);
    // Never past the fixed budget, whatever forces it.
    options.max_unroll_iterations = 1000;
    // The limit now equals the 1000 iterations and the array length matches too, leaving size as
    // the reason to stay: 10 assignments, the store and the 3 loop nodes make at least 14 nodes,
    // or 14000 over all iterations.
    const std::string huge = "(declare () (array float 1000) arr)" +
                             counter_loop("int", "0", ">=", "1000", "1",
                                          "(assign (x) (array_ref (var_ref arr) (var_ref i)) (constant float (1.0)))" +
                                              body_of(10));
    EXPECT_EQ(loops_left(huge, &options), 1);
}

TEST(LoopUnroll, CopiesKeepOrderAndValues) {
    gl_compiler_options options{};
    options.max_unroll_iterations = 32;
    // Each step computes o = o * 2 + i, so o goes 1, 2, 5, 12. The result depends on the order:
    // taking i as 2, 1, 0 would give 4, 9, 18, and a lost copy would stop at 5.
    const std::string program = "(declare (shader_out) float o) (declare () int i) (assign (x) (var_ref o) (constant float (1.0)))"
                                "(assign (x) (var_ref i) (constant int (0)))"
                                "(loop ((if (expression bool >= (var_ref i) (constant int (3))) (break) ())"
                                " (assign (x) (var_ref o) (expression float + (expression float * (var_ref o) (constant float (2.0)))"
                                " (expression float i2f (var_ref i))))"
                                " (assign (x) (var_ref i) (expression int + (var_ref i) (constant int (1))))))";
    // Proves that the loop really unrolls; the value comparison below would also hold for a loop
    // left untouched. The program has no uniforms, so that comparison passes a single empty input
    // set.
    EXPECT_EQ(loops_left(program, &options), 0);
    expect_same_values(program.c_str(), [&](exec_node_list *l) { return unroll_round(l, &options); }, {{}}, {"o"});
}

TEST(LoopControls, ZeroCountLoopGoesAndRedundantTestsToo) {
    // The counter starts at its limit, so the first test breaks before the body runs. The loop
    // controls alone must remove such a loop; no unrolling takes part.
    read_list zero(counter_loop("int", "4", ">=", "4", "1", body_of(1)));
    loop_analysis_result *loops = analyze_loops(&zero.list);
    EXPECT_TRUE(do_set_loop_controls(&zero.list, loops));
    destroy_loop_analysis(loops);
    EXPECT_EQ(zero.first_loop(), nullptr);

    read_list two("(declare () int i) (assign (x) (var_ref i) (constant int (0))) (loop ("
                  "(if (expression bool >= (var_ref i) (constant int (5))) (break) ())"
                  "(if (expression bool >= (var_ref i) (constant int (3))) (break) ())"
                  "(assign (x) (var_ref i) (expression int + (var_ref i) (constant int (1))))))");
    loops = analyze_loops(&two.list);
    loop_info *info = loops->get(two.first_loop());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->jump_count, 2);
    EXPECT_TRUE(do_set_loop_controls(&two.list, loops));
    // The counter reaches 3 before 5, so the first test can never be the one that ends the loop
    // and is dropped. The same info is read before and after the pass, which must keep its
    // jump_count in step with the IR; hence the analysis is destroyed only afterwards.
    EXPECT_EQ(info->jump_count, 1);
    destroy_loop_analysis(loops);
    EXPECT_EQ(ir_test_print(&two.list),
              ir_test_canonical("(declare () int i) (assign (x) (var_ref i) (constant int (0))) (loop ("
                                "(if (expression bool >= (var_ref i) (constant int (3))) (break) ())"
                                "(assign (x) (var_ref i) (expression int + (var_ref i) (constant int (1))))))"));
}

}  // namespace
