// Vectorisation, swizzle merging and no-op swizzles.
#include "glsl/ir_optimization.h"
#include "ir_pass_test_util.h"

namespace {

// Runs one optimisation pass at a time over small shaders written as IR text and compares the
// outcome with an expected text, where nullptr stands for a shader the pass must leave alone.
// DECLS gives the shaders a common set of variables and SUM builds the write of one component, so
// rows can differ in just what stands between the writes. The last test compares computed values
// instead of text.
#define DECLS                                                                                                 \
    "(declare (uniform) vec4 a) (declare (uniform) vec4 b) (declare (uniform) float f) (declare (uniform) bool c)" \
    " (declare (shader_out) vec4 v) (declare (shader_out) vec4 w)"
#define SUM(k) "(assign (" #k ") (var_ref v) (expression float + (swiz " #k " (var_ref a)) (swiz " #k " (var_ref b))))"

TEST(Vectorize, Table) {
    // The float f has no second component to pick, so its operand becomes swiz xx in the joined
    // write. A dot already reads several components to make one float, so widening it would not
    // give the two results side by side.
    const pass_case cases[] = {
        {"three scalar writes become one", DECLS SUM(x) SUM(y) SUM(z),
         DECLS "(assign (xyz) (var_ref v) (expression vec3 + (swiz xyz (var_ref a)) (swiz xyz (var_ref b))))"},
        {"a scalar operand is splatted",
         DECLS "(assign (x) (var_ref v) (expression float * (swiz x (var_ref a)) (var_ref f)))"
               "(assign (y) (var_ref v) (expression float * (swiz y (var_ref a)) (var_ref f)))",
         DECLS "(assign (xy) (var_ref v) (expression vec2 * (swiz xy (var_ref a)) (swiz xx (var_ref f))))"},
        {"the same component twice", DECLS "(assign (x) (var_ref v) (swiz x (var_ref a))) (assign (x) (var_ref v) (swiz x (var_ref b)))",
         nullptr},
        {"different targets", DECLS "(assign (x) (var_ref v) (swiz x (var_ref a))) (assign (y) (var_ref w) (swiz y (var_ref a)))",
         nullptr},
        {"the selected component must be the written one",
         DECLS "(assign (x) (var_ref v) (swiz x (var_ref a))) (assign (y) (var_ref v) (swiz x (var_ref a)))", nullptr},
        {"an if ends the group", DECLS SUM(x) "(if (var_ref c) () ())" SUM(y), nullptr},
        {"a conditional write ends the group",
         DECLS SUM(x) "(assign (var_ref c) (y) (var_ref v) (expression float + (swiz y (var_ref a)) (swiz y (var_ref b))))",
         nullptr},
        {"a barrier ends the group", DECLS SUM(x) "(barrier)" SUM(y), nullptr},
        {"an emitted vertex ends the group", DECLS SUM(x) "(emit-vertex (constant int (0)))" SUM(y), nullptr},
        {"a dot is never vectorised",
         DECLS "(assign (x) (var_ref v) (expression float dot (swiz xy (var_ref a)) (swiz xy (var_ref b))))"
               "(assign (y) (var_ref v) (expression float dot (swiz yx (var_ref a)) (swiz yx (var_ref b))))",
         nullptr},
    };
    for (const pass_case &c : cases) expect_pass_case(c, do_vectorize);
}

TEST(Vectorize, ACallEndsTheGroup) {
    // The body of g is empty, yet the call still separates the two writes.
    const pass_case c{"call",
                      "(function g (signature void (parameters) ()))" DECLS SUM(x) "(call g ())" SUM(y), nullptr};
    expect_pass_case(c, do_vectorize);
}

TEST(Swizzles, MergeAndNoOp) {
    // The outer y takes the second letter of zw, which is w, and the outer x takes the first, z.
    const pass_case merge[] = {
        {"yx of zw is wz", DECLS "(assign (xy) (var_ref v) (swiz yx (swiz zw (var_ref a))))",
         DECLS "(assign (xy) (var_ref v) (swiz wz (var_ref a)))"},
    };
    for (const pass_case &c : merge) expect_pass_case(c, do_merge_swizzles);
    const pass_case noop[] = {
        {"xyzw of a vec4 is the vec4", DECLS "(assign (xyzw) (var_ref v) (swiz xyzw (var_ref a)))",
         DECLS "(assign (xyzw) (var_ref v) (var_ref a))"},
        {"xy of a vec4 stays", DECLS "(assign (xy) (var_ref v) (swiz xy (var_ref a)))", nullptr},
        {"wzyx stays", DECLS "(assign (xyzw) (var_ref v) (swiz wzyx (var_ref a)))", nullptr},
    };
    for (const pass_case &c : noop) expect_pass_case(c, do_drop_noop_swizzles);
}

TEST(Vectorize, ValuesAgree) {
    std::vector<ir_test_inputs> inputs;
    // Signed zero, a denormal, infinity and NaN are included because rounding or reordering slips
    // tend to show there first.
    for (float x : {0.0f, -0.0f, 1e-40f, 0.5f, __builtin_inff(), __builtin_nanf("")})
        inputs.push_back({{"a", {&glsl_type_vec4, float_words({x, 1.0f, -2.5f, 3.0f})}},
                          {"b", {&glsl_type_vec4, float_words({1.0f, x, x, -x})}},
                          {"f", {&glsl_type_float, float_words({x})}}});
    // In SUM(w) the letter is the component, not the variable w from DECLS, so all four components
    // of v are written.
    expect_same_values(DECLS SUM(x) SUM(y) SUM(z) SUM(w), do_vectorize, inputs, {"v"});
}

}  // namespace
