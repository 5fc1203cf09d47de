// Jump lowering.
#include <string>

#include "glsl/ir_optimization.h"
#include "ir_pass_test_util.h"
#include "util/pool.h"

namespace {

#define DECLS "(declare (uniform) bool c) (declare (uniform) bool d) (declare (uniform) float a) (declare (shader_out) float o)"
// The argument is stringized, so SET(1.0) pastes the text 1.0 into the program. Different numbers
// tell the writes apart, so an expected text shows which of them survived a pass and in what
// order.
#define SET(v) "(assign (x) (var_ref o) (constant float (" #v ")))"
#define MAIN(body) "(function main (signature void (parameters) (" body ")))"

// Wrappers with the one-argument shape that show() takes; a pointer to lower_jumps itself would
// still need the three flags. With the flags off, main keeps its final return of a value, while
// the returns in f below are lowered.
bool defaults(exec_node_list *l) { return lower_jumps(l, false, false, false); }
bool lower_all(exec_node_list *l) { return lower_jumps(l, true, true, true); }

std::string show(const char *text, bool (*pass)(exec_node_list *)) {
    void *ctx = pool_new_context();
    exec_node_list list;
    std::string error;
    // The comma runs the pass first and drops its result, then prints the changed list. If reading
    // fails, the error text is returned instead, so a comparison with expected IR fails and
    // displays the message.
    std::string out = ir_test_read(ctx, text, &list, &error) ? (pass(&list), ir_test_print(&list)) : error;
    pool_free(ctx);
    return out;
}

TEST(LowerJumps, DefaultsTable) {
    const pass_case cases[] = {
        {"breaks ending both branches become one break after the if",
         DECLS MAIN("(loop ((if (var_ref c) (" SET(1.0) " break) (" SET(2.0) " break))))"),
         DECLS MAIN("(loop ((if (var_ref c) (" SET(1.0) ") (" SET(2.0) ")) break))")},
        {"void returns ending both branches become one return, then the final return goes",
         DECLS MAIN("(if (var_ref c) (" SET(1.0) " (return)) (" SET(2.0) " (return)))"),
         DECLS MAIN("(if (var_ref c) (" SET(1.0) ") (" SET(2.0) "))")},
        {"code after a jump goes, and a final continue",
         DECLS MAIN("(loop (" SET(1.0) " continue " SET(2.0) "))"), DECLS MAIN("(loop (" SET(1.0) "))")},
        {"code after an if whose branches both leave goes; the stronger jump is pulled out",
         DECLS MAIN("(loop ((if (var_ref c) (break) (continue)) " SET(2.0) "))"),
         DECLS MAIN("(loop ((if (var_ref c) () (continue)) break))")},
        {"a return ending main stays without lowering", DECLS "(function main (signature float (parameters) ((return (var_ref a)))))",
         nullptr},
    };
    for (const pass_case &c : cases) expect_pass_case(c, defaults);
}

TEST(LowerJumps, ReturnsOfOtherFunctionsAreLowered) {
    // f(): if (c) return a; return b;
    const char *text = DECLS
        "(function f (signature float (parameters) ((if (var_ref c) ((return (var_ref a))) ())"
        " (return (constant float (2.0))))))";
    // When c holds, nothing after the if may run, so the second return moves into the else branch.
    // Both branches then store return_value, set return_flag and clear execute_flag, which leaves
    // a single return at the end.
    const std::string expected = ir_test_canonical(
        DECLS "(function f (signature float (parameters) ("
        "(declare (temporary) bool execute_flag) (assign (x) (var_ref execute_flag) (constant bool (1)))"
        "(declare (temporary) float return_value)"
        "(declare (temporary) bool return_flag) (assign (x) (var_ref return_flag) (constant bool (0)))"
        "(if (var_ref c) ((assign (x) (var_ref return_value) (var_ref a))"
        "  (assign (x) (var_ref return_flag) (constant bool (1))) (assign (x) (var_ref execute_flag) (constant bool (0))))"
        " ((assign (x) (var_ref return_value) (constant float (2.0)))"
        "  (assign (x) (var_ref return_flag) (constant bool (1))) (assign (x) (var_ref execute_flag) (constant bool (0)))))"
        "(return (var_ref return_value)))))");
    EXPECT_EQ(show(text, defaults), expected);
}

TEST(LowerJumps, ReturnInALoopBecomesFlagAndBreak) {
    const char *text = DECLS
        "(function f (signature void (parameters) ((loop ((if (var_ref c) ((return)) ()) " SET(1.0) ")) " SET(2.0) ")))";
    // A break leaves the loop but not f, so the write of 2.0 after the loop has to sit in the else
    // branch of a test of return_flag; unguarded, it would run after the return. The flag is
    // cleared before the loop so that this test reads a defined value.
    const std::string expected = ir_test_canonical(
        DECLS "(function f (signature void (parameters) ("
        "(declare (temporary) bool return_flag) (assign (x) (var_ref return_flag) (constant bool (0)))"
        "(loop ((if (var_ref c) ((assign (x) (var_ref return_flag) (constant bool (1))) break) ()) " SET(1.0) "))"
        "(if (var_ref return_flag) () (" SET(2.0) ")))))");
    EXPECT_EQ(show(text, defaults), expected);
}

TEST(LowerJumps, ValuesAgreeWhenEverythingIsLowered) {
    // In the first program only c false with d true reaches the return: o gains 10 for i = 1 and
    // 2, and i = 3 leaves with 20, while the other inputs end at 100. In the second, c and d both
    // true leave with 1 and the rest end at 3. A lost or misplaced return therefore changes a
    // value.
    const char *programs[] = {
        DECLS MAIN("(declare () int i) (assign (x) (var_ref i) (constant int (0)))" SET(0.0)
                   "(loop ((assign (x) (var_ref i) (expression int + (var_ref i) (constant int (1))))"
                   " (if (expression bool >= (var_ref i) (constant int (5))) (break) ())"
                   " (if (var_ref c) ((assign (x) (var_ref o) (expression float + (var_ref o) (constant float (1.0)))) continue) ())"
                   " (if (var_ref d) ((if (expression bool == (var_ref i) (constant int (3))) ((return)) ())) ())"
                   " (assign (x) (var_ref o) (expression float + (var_ref o) (constant float (10.0))))))"
                   SET(100.0)),
        DECLS MAIN(SET(1.0) "(if (var_ref c) ((if (var_ref d) ((return)) ()) " SET(2.0) ") ())" SET(3.0)),
    };
    std::vector<ir_test_inputs> inputs;
    for (bool c : {false, true})
        for (bool d : {false, true})
            inputs.push_back({{"c", {&glsl_type_bool, {c ? 1u : 0u}}}, {"d", {&glsl_type_bool, {d ? 1u : 0u}}}});
    for (const char *p : programs) {
        expect_same_values(p, lower_all, inputs, {"o"});
        expect_same_values(p, defaults, inputs, {"o"});
        // Everything lowered: no jump but the breaks the loops end with is left.
        const std::string lowered = show(p, lower_all);
        EXPECT_EQ(lowered.find("continue"), std::string::npos) << lowered;
        // The parenthesis matters: flags print as (var_ref return_flag), which a search for return
        // alone would match.
        EXPECT_EQ(lowered.find("(return"), std::string::npos) << lowered;
    }
}

}  // namespace
