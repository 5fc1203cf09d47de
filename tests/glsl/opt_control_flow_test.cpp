// If simplification, nested ifs, conditional discards and redundant jumps.
#include "glsl/ir_optimization.h"
#include "ir_pass_test_util.h"

namespace {

// These macros expand to string literals that the compiler joins with their neighbours, so a row
// reads as one program. Both conditions are uniforms, which keeps their values unknown to the
// passes.
#define DECLS "(declare (uniform) bool a) (declare (uniform) bool b) (declare (shader_out) float o)"
// This set declares neither b nor o, so rows built on it must write to v instead and cannot use
// SET.
#define VDECLS "(declare (uniform) bool a) (declare (uniform) vec2 u) (declare (shader_out) vec2 v)"
// The argument is turned into text, not evaluated, so it has to be spelled as the IR reader
// expects a float constant.
#define SET(v) "(assign (x) (var_ref o) (constant float (" #v ")))"

TEST(IfSimplification, Table) {
    // A select replaces an if only when both branches store a plain value to the same channels of
    // the same variable. It evaluates both operands whatever a is, so u + u in one branch keeps
    // the if. For a vec2 the scalar condition is widened with xx, one copy per channel. With x
    // written in one branch and y in the other, a single write mask would also touch the channel
    // that should have been left alone.
    const pass_case cases[] = {
        {"true condition: the then instructions in place",
         DECLS SET(0.0) "(if (constant bool (1)) (" SET(1.0) SET(2.0) ") (" SET(3.0) "))" SET(4.0),
         DECLS SET(0.0) SET(1.0) SET(2.0) SET(4.0)},
        {"false condition without else disappears", DECLS "(if (constant bool (0)) (" SET(1.0) ") ())", DECLS},
        {"two empty branches disappear", DECLS "(if (var_ref a) () ())", DECLS},
        {"only an else branch: negated",
         DECLS "(if (var_ref a) () (" SET(1.0) "))",
         DECLS "(if (expression bool ! (var_ref a)) (" SET(1.0) ") ())"},
        {"both branches stay", DECLS "(if (var_ref a) (" SET(1.0) SET(2.0) ") (" SET(3.0) "))", nullptr},
        {"one plain value per branch to the same variable: a select",
         DECLS "(if (var_ref a) (" SET(1.0) ") (" SET(2.0) "))",
         DECLS "(assign (x) (var_ref o) (expression float csel (var_ref a) (constant float (1.000000)) "
               "(constant float (2.000000))))"},
        {"a vector select reads the condition in every channel",
         VDECLS "(if (var_ref a) ((assign (xy) (var_ref v) (var_ref u))) ((assign (xy) (var_ref v) (swiz yx (var_ref u)))))",
         VDECLS "(assign (xy) (var_ref v) (expression vec2 csel (swiz xx (var_ref a)) (var_ref u) (swiz yx (var_ref u))))"},
        {"a value that computes keeps the branch",
         VDECLS "(if (var_ref a) ((assign (xy) (var_ref v) (expression vec2 + (var_ref u) (var_ref u)))) "
                "((assign (xy) (var_ref v) (var_ref u))))",
         nullptr},
        {"different variables keep the branch",
         VDECLS "(if (var_ref a) ((assign (xy) (var_ref v) (var_ref u))) ((assign (xy) (var_ref u) (var_ref v))))", nullptr},
        {"different channels keep the branch",
         VDECLS "(if (var_ref a) ((assign (x) (var_ref v) (swiz x (var_ref u)))) ((assign (y) (var_ref v) (swiz y (var_ref u)))))",
         nullptr},
    };
    for (const pass_case &c : cases) expect_pass_case(c, do_if_simplification);
}

TEST(NestedIfs, Table) {
    // The inner pair merges before the outer one, which is why three levels print as a && (b && a)
    // and not (a && b) && a. An inner else blocks the merge: with a false the original writes
    // nothing, but an else on a && b would store 2.0. A second instruction depends on a alone, so
    // it cannot move under a && b.
    const pass_case cases[] = {
        {"two levels",
         DECLS "(if (var_ref a) ((if (var_ref b) (" SET(1.0) ") ())) ())",
         DECLS "(if (expression bool && (var_ref a) (var_ref b)) (" SET(1.0) ") ())"},
        {"three levels in one walk",
         DECLS "(if (var_ref a) ((if (var_ref b) ((if (var_ref a) (" SET(1.0) ") ())) ())) ())",
         DECLS "(if (expression bool && (var_ref a) (expression bool && (var_ref b) (var_ref a))) (" SET(1.0) ") ())"},
        {"an inner else prevents it",
         DECLS "(if (var_ref a) ((if (var_ref b) (" SET(1.0) ") (" SET(2.0) "))) ())", nullptr},
        {"a second instruction prevents it",
         DECLS "(if (var_ref a) ((if (var_ref b) (" SET(1.0) ") ()) " SET(2.0) ") ())", nullptr},
    };
    for (const pass_case &c : cases) expect_pass_case(c, do_flatten_nested_ifs);
}

TEST(ConditionalDiscard, Table) {
    // Conditions of the if and of the discard are joined, so the discard still needs both. In the
    // last row the store of 1.0 depends on a as well, and taking the if away would run it when a
    // is false.
    const pass_case cases[] = {
        {"single discard", DECLS "(if (var_ref a) ((discard)) ())", DECLS "(discard (var_ref a))"},
        {"a discard with its own condition gets both",
         DECLS "(if (var_ref a) ((discard (var_ref b))) ())",
         DECLS "(discard (expression bool && (var_ref a) (var_ref b)))"},
        {"a second instruction keeps the if", DECLS "(if (var_ref a) ((discard) " SET(1.0) ") ())", nullptr},
    };
    for (const pass_case &c : cases) expect_pass_case(c, do_conditional_discard);
}

TEST(RedundantJumps, Table) {
    // A jump can move behind the if only when both branches end in the same one; break and
    // continue lead to different places. A continue at the end of a loop body does what reaching
    // the end does anyway, but dropping a trailing break would make the loop run again.
    const pass_case cases[] = {
        {"breaks ending both branches become one break after the if",
         DECLS "(loop ((if (var_ref a) (" SET(1.0) " break) (" SET(2.0) " break))))",
         DECLS "(loop ((if (var_ref a) (" SET(1.0) ") (" SET(2.0) ")) break))"},
        {"branches holding only the jump leave the jump in place",
         DECLS "(loop ((if (var_ref a) (break) (break))))", DECLS "(loop (break))"},
        {"break and continue stay", DECLS "(loop ((if (var_ref a) (break) (continue)) break))", nullptr},
        {"a trailing continue goes, a trailing break stays",
         DECLS "(loop (" SET(1.0) " continue)) (loop (break))", DECLS "(loop (" SET(1.0) ")) (loop (break))"},
    };
    for (const pass_case &c : cases) expect_pass_case(c, do_remove_redundant_jumps);
}

TEST(ControlFlow, ValuesAgree) {
    // The loop runs three times, for i = 0, 1 and 2. With a and b true o reaches 3.0, with a true
    // and b false it stays 0.0, and with a false it reaches 30.0. After the loop a true b
    // discards, so two of the four input sets end in a discard.
    const char *program =
        DECLS "(declare () int i) (assign (x) (var_ref i) (constant int (0)))" SET(0.0)
        "(loop ((if (expression bool >= (var_ref i) (constant int (3))) (break) ())"
        " (if (var_ref a) ((if (var_ref b) ((assign (x) (var_ref o) (expression float + (var_ref o) (constant float (1.0))))) ()))"
        "  ((assign (x) (var_ref o) (expression float + (var_ref o) (constant float (10.0))))))"
        " (assign (x) (var_ref i) (expression int + (var_ref i) (constant int (1)))) continue))"
        "(if (var_ref b) ((discard)) ())";
    std::vector<ir_test_inputs> inputs;
    for (bool a : {false, true})
        for (bool b : {false, true})
            inputs.push_back({{"a", {&glsl_type_bool, {a ? 1u : 0u}}}, {"b", {&glsl_type_bool, {b ? 1u : 0u}}}});
    // The passes run in sequence on the same list, and each call stands left of its ||, so
    // progress in one never skips a later one.
    auto all = [](exec_node_list *l) {
        bool p = do_if_simplification(l);
        p = do_flatten_nested_ifs(l) || p;
        p = do_conditional_discard(l) || p;
        return do_remove_redundant_jumps(l) || p;
    };
    expect_same_values(program, all, inputs, {"o"});
}

}  // namespace
