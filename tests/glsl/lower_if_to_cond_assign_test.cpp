// If flattening and discard lowering.
#include "glsl/ir_optimization.h"
#include "ir_pass_test_util.h"

namespace {

// Runs the if flattening and the discard lowering on short programs, comparing either the
// resulting IR text or the value of o before and after. The macros splice shared declarations and
// assignments into the program literals, with a and b as the conditions and o as the observed
// output. Text tables pin the exact temporaries and their order, while the value tests try all
// four combinations of a and b.
#define DECLS "(declare (uniform) bool a) (declare (uniform) bool b) (declare (shader_out) float o)"
// Stringises its argument, so SET(1.0) becomes an assignment of the constant 1.0 to o and can
// stand next to other literals in one program.
#define SET(v) "(assign (x) (var_ref o) (constant float (" #v ")))"

// Adapts the two-argument pass to the one-argument form the helpers call. With 0 even an outermost
// if is flattened; the separate depth 1 case shows the same if being kept.
bool flatten_all(exec_node_list *l) { return lower_if_to_cond_assign(l, 0); }

TEST(LowerIfToCondAssign, Table) {
    // The condition is copied to a temporary before either branch, and the else predicate negates
    // that copy rather than reading a again. With a true, the first predicate lets 1.0 through and
    // the second is false, so 2.0 is not stored. Rows in which the if must survive give nullptr
    // instead of an expected text.
    const pass_case cases[] = {
        {"both branches predicated", DECLS "(if (var_ref a) (" SET(1.0) ") (" SET(2.0) "))",
         DECLS "(declare (temporary) bool if_to_cond_assign_then) (assign (x) (var_ref if_to_cond_assign_then) (var_ref a))"
               "(assign (var_ref if_to_cond_assign_then) (x) (var_ref o) (constant float (1.0)))"
               "(declare (temporary) bool if_to_cond_assign_else)"
               "(assign (x) (var_ref if_to_cond_assign_else) (expression bool ! (var_ref if_to_cond_assign_then)))"
               "(assign (var_ref if_to_cond_assign_else) (x) (var_ref o) (constant float (2.0)))"},
        {"an empty else makes no else variable", DECLS "(if (var_ref a) (" SET(1.0) ") ())",
         DECLS "(declare (temporary) bool if_to_cond_assign_then) (assign (x) (var_ref if_to_cond_assign_then) (var_ref a))"
               "(assign (var_ref if_to_cond_assign_then) (x) (var_ref o) (constant float (1.0)))"},
        {"a discard keeps the if", DECLS "(if (var_ref a) ((discard)) ())", nullptr},
        {"a loop keeps the if", DECLS "(if (var_ref a) ((loop (break))) ())", nullptr},
    };
    for (const pass_case &c : cases) expect_pass_case(c, flatten_all);
    expect_pass_case({"depth 1 keeps the outer if", DECLS "(if (var_ref a) (" SET(1.0) ") ())", nullptr},
                     [](exec_node_list *l) { return lower_if_to_cond_assign(l, 1); });
}

TEST(LowerIfToCondAssign, NestedValuesAgree) {
    // The sum after the inner if reads what that if stored, so the copies must keep their order: a
    // and b true give 1 + 10 = 11, a alone gives 2 + 10 = 12, and a false gives 3 whatever b is.
    const char *program = DECLS SET(0.0)
        "(if (var_ref a) ((if (var_ref b) (" SET(1.0) ") (" SET(2.0) ")) (assign (x) (var_ref o) (expression float + (var_ref o) (constant float (10.0))))) (" SET(3.0) "))";
    std::vector<ir_test_inputs> inputs;
    for (bool a : {false, true})
        for (bool b : {false, true})
            inputs.push_back({{"a", {&glsl_type_bool, {a ? 1u : 0u}}}, {"b", {&glsl_type_bool, {b ? 1u : 0u}}}});
    expect_same_values(program, flatten_all, inputs, {"o"});
}

TEST(LowerDiscard, Table) {
    // The flag starts false so that a path without a discard leaves the final one inactive. A
    // plain discard stores true and a conditional one stores its own condition. In the second row
    // only the first discard of the branch moves into the flag; the next one keeps its place after
    // that assignment.
    const pass_case cases[] = {
        {"discards in both branches become one after the if",
         DECLS "(if (var_ref a) ((discard)) ((discard (var_ref b))))",
         DECLS "(declare (temporary) bool discard_cond_temp) (assign (x) (var_ref discard_cond_temp) (constant bool (0)))"
               "(if (var_ref a) ((assign (x) (var_ref discard_cond_temp) (constant bool (1))))"
               " ((assign (x) (var_ref discard_cond_temp) (var_ref b))))"
               "(discard (var_ref discard_cond_temp))"},
        {"a second discard stays in place", DECLS "(if (var_ref a) ((discard) (discard (var_ref b))) ())",
         DECLS "(declare (temporary) bool discard_cond_temp) (assign (x) (var_ref discard_cond_temp) (constant bool (0)))"
               "(if (var_ref a) ((assign (x) (var_ref discard_cond_temp) (constant bool (1))) (discard (var_ref b))) ())"
               "(discard (var_ref discard_cond_temp))"},
    };
    for (const pass_case &c : cases) expect_pass_case(c, lower_discard);
    std::vector<ir_test_inputs> inputs;
    for (bool a : {false, true})
        for (bool b : {false, true})
            inputs.push_back({{"a", {&glsl_type_bool, {a ? 1u : 0u}}}, {"b", {&glsl_type_bool, {b ? 1u : 0u}}}});
    // The writes of 1.0 before and 2.0 after the if make it visible in o whether execution got
    // past the discard. Only with a and b both false is nothing discarded.
    expect_same_values(DECLS SET(1.0) "(if (var_ref a) ((discard)) ((discard (var_ref b))))" SET(2.0), lower_discard, inputs,
                       {"o"});
}

}  // namespace
