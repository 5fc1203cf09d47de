// Copy propagation of whole variables and dead functions.
#include "glsl/ir_optimization.h"
#include "ir_pass_test_util.h"

namespace {

// In the rows built on this set a is only read, so a copy of it can be ended only by a write to b,
// a loop, a call or the end of a branch.
#define DECLS "(declare (uniform) float a) (declare (uniform) bool c) (declare () float b) (declare (shader_out) float o)"
#define COPY "(assign (x) (var_ref b) (var_ref a))"
#define USE_B "(assign (x) (var_ref o) (expression float + (var_ref b) (constant float (1.0))))"
// This is USE_B with the source in place of the copy, the form a propagated read has to print as.
#define USE_A "(assign (x) (var_ref o) (expression float + (var_ref a) (constant float (1.0))))"

TEST(CopyPropagation, Table) {
    // A self copy is not deleted here but given a false condition, which constant folding then
    // removes. A copy made inside the branch holds only when c is true, so the read after the if
    // must keep b. The loop and call rows expect b to stay even though neither the loop body nor g
    // writes a or b.
    const pass_case cases[] = {
        {"a later read of the copy reads the source", DECLS COPY USE_B, DECLS COPY USE_A},
        {"a self copy becomes conditional on false", DECLS "(assign (x) (var_ref b) (var_ref b))",
         DECLS "(assign (constant bool (0)) (x) (var_ref b) (var_ref b))"},
        {"writing the copy kills it", DECLS COPY "(assign (x) (var_ref b) (constant float (2.0)))" USE_B, nullptr},
        {"not into a loop", DECLS COPY "(loop (" USE_B " break))", nullptr},
        {"into a branch", DECLS COPY "(if (var_ref c) (" USE_B ") ())", DECLS COPY "(if (var_ref c) (" USE_A ") ())"},
        {"a copy made in a branch is not seen after it", DECLS "(if (var_ref c) (" COPY ") ())" USE_B, nullptr},
        {"a call empties the copies",
         "(function g (signature void (parameters) ()))" DECLS COPY "(call g ())" USE_B, nullptr},
        {"storage variables are never copy targets",
         "(declare (uniform) float a) (declare (shader_storage) float b) (declare (shader_out) float o)" COPY USE_B, nullptr},
    };
    for (const pass_case &c : cases) expect_pass_case(c, do_copy_propagation);
}

#define VDECLS "(declare (uniform) vec4 u) (declare () vec4 v) (declare (shader_out) vec2 o)"

TEST(CopyPropagationElements, Table) {
    // The store with mask xy makes v.x = u.z and v.y = u.w, so v.yx is u.wz. Reading v.xz stays
    // whole, because z was never copied even though x was. In the swap the source is overwritten
    // by the same store: from (1, 2) v becomes (2, 1), and reading v.y in place of v.x would give
    // 1 instead of 2. After u = v, u.zw no longer holds what v.xy was copied from.
    const pass_case cases[] = {
        {"v.yx after v.xy = u.zw reads u.wz",
         VDECLS "(assign (xy) (var_ref v) (swiz zw (var_ref u))) (assign (xy) (var_ref o) (expression vec2 neg (swiz yx (var_ref v))))",
         VDECLS "(assign (xy) (var_ref v) (swiz zw (var_ref u))) (assign (xy) (var_ref o) (expression vec2 neg (swiz wz (var_ref u))))"},
        {"a channel without a source keeps the read",
         VDECLS "(assign (xy) (var_ref v) (swiz zw (var_ref u))) (assign (xy) (var_ref o) (expression vec2 neg (swiz xz (var_ref v))))",
         nullptr},
        {"a swap within one variable keeps no channel",
         VDECLS "(assign (xy) (var_ref v) (swiz yx (var_ref v))) (assign (xy) (var_ref o) (expression vec2 neg (swiz xy (var_ref v))))",
         nullptr},
        {"writing the source kills the copy",
         VDECLS "(assign (xy) (var_ref v) (swiz zw (var_ref u))) (assign (xyzw) (var_ref u) (var_ref v))"
                "(assign (xy) (var_ref o) (expression vec2 neg (swiz yx (var_ref v))))",
         nullptr},
    };
    for (const pass_case &c : cases) expect_pass_case(c, do_copy_propagation_elements);
}

// What main cannot reach goes in one run, a chain of uncalled functions included (one level
// per run made a chain cost a run per function).
TEST(DeadFunctions, UnreachableSignaturesGoMainStays) {
    // Only f is reachable from main. The function h does have a caller, but that caller is g,
    // which nothing calls, so counting callers alone would keep h for one more run.
    const pass_case c{
        "chain",
        "(function h (signature void (parameters) ()))"
        "(function g (signature void (parameters) ((call h ()))))"
        "(function f (signature void (parameters) ()))"
        "(function main (signature void (parameters) ((call f ()))))",
        "(function f (signature void (parameters) ()))"
        "(function main (signature void (parameters) ((call f ()))))"};
    // The single run must already remove both g and h; the repeated run below must end at the same
    // program.
    expect_pass_case(c, do_dead_functions);
    expect_pass_fixed_point(c, do_dead_functions);
    // Reachability has to follow calls beyond the first level: main calls g, and h is called only
    // from g.
    const pass_case reached{"a callee of a callee stays",
                            "(function h (signature void (parameters) ()))"
                            "(function g (signature void (parameters) ((call h ()))))"
                            "(function main (signature void (parameters) ((call g ()))))",
                            nullptr};
    expect_pass_case(reached, do_dead_functions);
}

}  // namespace
