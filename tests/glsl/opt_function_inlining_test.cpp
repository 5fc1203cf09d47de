// Function inlining.
#include <string>

#include "glsl/ir_optimization.h"
#include "ir_pass_test_util.h"
#include "util/pool.h"

namespace {

// Checks that a call is replaced by a copy of the callee's body, with assignments around it that
// carry arguments in and results out. The table covers single calls, the next test a chain of
// calls that starts in main, and the last one drives the pass until its growth budget stops it.
// DECLS goes into both the input and the expected text of a table row, so that the call and the
// inlined code name the same globals.
#define DECLS "(declare (uniform) float a) (declare (uniform) bool c) (declare (shader_out) float o) (declare () float r)"

TEST(FunctionInlining, Table) {
    // In the out and inout row the copies back come after the whole body. With r = 5, q@i starts
    // as 5, p@i takes that 5 and q@i becomes 1, so o ends as 5 and r as 1. No assignment fills p@i
    // beforehand, because an out parameter brings no value in.
    const pass_case cases[] = {
        {"a single final return becomes an assignment of the result; in becomes a local copy",
         "(function sq (signature float (parameters (declare (in) float p)) ((return (expression float * (var_ref p) (var_ref p))))))" DECLS
         "(call sq (var_ref r) ((var_ref a)))",
         "(function sq (signature float (parameters (declare (in) float p)) ((return (expression float * (var_ref p) (var_ref p))))))" DECLS
         "(declare () float p@i) (assign (x) (var_ref p@i) (var_ref a))"
         "(assign (x) (var_ref r) (expression float * (var_ref p@i) (var_ref p@i)))"},
        {"out copied back, inout both ways",
         "(function g (signature void (parameters (declare (out) float p) (declare (inout) float q))"
         " ((assign (x) (var_ref p) (var_ref q)) (assign (x) (var_ref q) (constant float (1.0))))))" DECLS
         "(call g ((var_ref o) (var_ref r)))",
         "(function g (signature void (parameters (declare (out) float p) (declare (inout) float q))"
         " ((assign (x) (var_ref p) (var_ref q)) (assign (x) (var_ref q) (constant float (1.0))))))" DECLS
         "(declare () float p@i) (declare () float q@i) (assign (x) (var_ref q@i) (var_ref r))"
         "(assign (x) (var_ref p@i) (var_ref q@i)) (assign (x) (var_ref q@i) (constant float (1.0)))"
         "(assign (x) (var_ref o) (var_ref p@i)) (assign (x) (var_ref r) (var_ref q@i))"},
        {"a return inside an if is not inlined",
         DECLS "(function f (signature float (parameters) ((if (var_ref c) ((return (constant float (1.0)))) ())"
         " (return (constant float (2.0)))))) (call f (var_ref r) ())",
         nullptr},
        {"an empty void body is inlined", "(function e (signature void (parameters) ()))" DECLS "(call e ())",
         "(function e (signature void (parameters) ()))" DECLS},
    };
    // The printer names the copies as their parameters; the expectations name them p@i and q@i
    // only to read; they print alike once renamed below.
    for (const pass_case &c : cases) {
        std::string expected = c.expected != nullptr ? c.expected : "";
        for (std::string::size_type at; (at = expected.find("@i")) != std::string::npos;) expected.erase(at, 2);
        // The row holds bare pointers, so the string expected has to live until the check is done.
        // A null expectation stays null here: an empty string would ask for an empty list instead
        // of an unchanged one.
        const pass_case renamed{c.name, c.input, c.expected != nullptr ? expected.c_str() : nullptr};
        expect_pass_case(renamed, [](exec_node_list *l) { return do_function_inlining(l); });
    }
}

// main takes the whole chain in one run, the calls the inlined bodies bring included; the
// functions it called are left as they were (dead-function removal takes them).
TEST(FunctionInlining, MainTakesAChainOfCallsInOneRun) {
    // Callees stand before their callers. Inlining f into main brings a call of g, that one a call
    // of h, and only the body of h holds an assignment, which is all that main keeps.
    const char *chain = "(declare (shader_out) float o)"
                        "(function h (signature void (parameters) ((assign (x) (var_ref o) (constant float (1.0))))))"
                        "(function g (signature void (parameters) ((call h ()))))"
                        "(function f (signature void (parameters) ((call g ()))))";
    const std::string input = std::string(chain) + "(function main (signature void (parameters) ((call f ()))))";
    const std::string expected =
        std::string(chain) + "(function main (signature void (parameters) ((assign (x) (var_ref o) (constant float (1.0))))))";
    expect_pass_case({"chain", input.c_str(), expected.c_str()}, [](exec_node_list *l) { return do_function_inlining(l); });
}

TEST(FunctionInlining, BudgetStopsGrowth) {
    // f calls itself: every round would add a copy; the budget ends it with calls left.
    void *ctx = pool_new_context();
    exec_node_list list;
    std::string error;
    std::string body;
    // The long body makes each inlined copy add 64 assignments, so the list grows quickly from
    // round to round.
    for (int i = 0; i < 64; ++i) body += "(assign (x) (var_ref o) (expression float + (var_ref o) (constant float (1.0))))";
    ASSERT_TRUE(ir_test_read(ctx, ("(declare (shader_out) float o) (function f (signature void (parameters) (" + body +
                                   " (call f ()))))(function main (signature void (parameters) ((call f ()))))")
                                      .c_str(),
                             &list, &error))
        << error;
    bool exceeded = false;
    int rounds = 0;
    // The round limit keeps the test from hanging if the budget never takes effect. The flag
    // starts as false, so the check below passes only if the pass itself has set it.
    while (do_function_inlining(&list, &exceeded) && ++rounds < 100000) {
    }
    EXPECT_TRUE(exceeded);
    pool_free(ctx);
}

}  // namespace
