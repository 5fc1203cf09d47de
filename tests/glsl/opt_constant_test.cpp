// Constant folding, constant propagation and constant variables.
#include "glsl/ir_optimization.h"
#include "ir_pass_test_util.h"

namespace {

// Rows give a name, the input and the expected output, with nullptr where the program must come
// out as it went in. The first row needs a bottom-up fold: 2.0 * 3.0 becomes 6.0, and only then is
// 1.0 + 6.0 a sum of two constants that folds to 7.0.
TEST(ConstantFolding, Table) {
    // An assignment whose condition is constant false can never write, so it goes whole, while 1.0
    // < 2.0 folds to true and only the condition is dropped. Discards follow the same rule: of
    // three, the one on false disappears and the one on true becomes plain, which leaves two. In
    // the last row 1 + 2 is an array index on the left side, and it stays although both operands
    // are constant.
    const pass_case cases[] = {
        {"sum of constants",
         "(declare (shader_out) float o)"
         "(assign (x) (var_ref o) (expression float + (constant float (1.0)) (expression float * (constant float (2.0)) (constant float (3.0)))))",
         "(declare (shader_out) float o)"
         "(assign (x) (var_ref o) (constant float (7.0)))"},
        {"a variable operand stops the fold, the constant subtree still folds",
         "(declare (uniform) float u) (declare (shader_out) float o)"
         "(assign (x) (var_ref o) (expression float + (var_ref u) (expression float neg (constant float (2.0)))))",
         "(declare (uniform) float u) (declare (shader_out) float o)"
         "(assign (x) (var_ref o) (expression float + (var_ref u) (constant float (-2.0))))"},
        {"swizzle of a constant",
         "(declare (shader_out) vec2 o)"
         "(assign (xy) (var_ref o) (swiz zx (constant vec3 (1.0 2.0 3.0))))",
         "(declare (shader_out) vec2 o)"
         "(assign (xy) (var_ref o) (constant vec2 (3.0 1.0)))"},
        {"false condition removes the assignment, true condition is dropped",
         "(declare (shader_out) float o)"
         "(assign (constant bool (0)) (x) (var_ref o) (constant float (1.0)))"
         "(assign (expression bool < (constant float (1.0)) (constant float (2.0))) (x) (var_ref o) (constant float (2.0)))",
         "(declare (shader_out) float o)"
         "(assign (x) (var_ref o) (constant float (2.0)))"},
        {"discard conditions",
         "(discard (constant bool (1))) (discard (constant bool (0))) (discard)",
         "(discard) (discard)"},
        {"the left side is never folded",
         "(declare (shader_out) (array float 4) o)"
         "(assign (x) (array_ref (var_ref o) (expression int + (constant int (1)) (constant int (2)))) (constant float (1.0)))",
         nullptr},
    };
    // Folding runs alone here, so the rows hold their constants directly in the tree. A value that
    // has to travel through a variable belongs in the propagation table.
    for (const pass_case &c : cases) expect_pass_case(c, do_constant_folding);
}

// Only the propagation pass runs, so the folded results in the expected programs are its own work:
// f is known as 2.0, the read in f + 1.0 is replaced, and 3.0 is stored in the same walk. The
// assignment to f stays, as removing dead writes is not this pass's job.
TEST(ConstantPropagation, Table) {
    // A masked store packs its value: with mask xz and (1.0 2.0), x takes component 0 and z takes
    // component 1, so the read of z is 2.0 and the sum is 2.5. Indexing the constant by channel
    // number would read past its two components. After the if, f is 2.0 or 3.0 depending on c, so
    // the last read must stay, while the then branch still sees 2.0. In the nested row v.x may
    // hold u afterwards, so 1.0 must not reach the last read.
    const pass_case cases[] = {
        {"straight line: propagated and folded in the same walk",
         "(declare () float f) (declare (shader_out) float o)"
         "(assign (x) (var_ref f) (constant float (2.0)))"
         "(assign (x) (var_ref o) (expression float + (var_ref f) (constant float (1.0))))",
         "(declare () float f) (declare (shader_out) float o)"
         "(assign (x) (var_ref f) (constant float (2.0)))"
         "(assign (x) (var_ref o) (constant float (3.0)))"},
        {"masked store: z is component 1 of the stored constant",
         "(declare () vec4 v) (declare (shader_out) float o)"
         "(assign (xz) (var_ref v) (constant vec2 (1.0 2.0)))"
         "(assign (x) (var_ref o) (expression float + (swiz z (var_ref v)) (constant float (0.5))))",
         "(declare () vec4 v) (declare (shader_out) float o)"
         "(assign (xz) (var_ref v) (constant vec2 (1.0 2.0)))"
         "(assign (x) (var_ref o) (constant float (2.5)))"},
        {"only x known: xy is not replaced",
         "(declare () vec2 v) (declare (shader_out) vec2 o)"
         "(assign (x) (var_ref v) (constant float (1.0)))"
         "(assign (xy) (var_ref o) (expression vec2 + (swiz xy (var_ref v)) (constant vec2 (1.0 1.0))))",
         nullptr},
        {"into both branches; forgotten after what a branch wrote",
         "(declare (uniform) bool c) (declare () float f) (declare (shader_out) float o)"
         "(assign (x) (var_ref f) (constant float (2.0)))"
         "(if (var_ref c) ((assign (x) (var_ref o) (expression float neg (var_ref f))))"
         " ((assign (x) (var_ref f) (constant float (3.0)))))"
         "(assign (x) (var_ref o) (expression float neg (var_ref f)))",
         "(declare (uniform) bool c) (declare () float f) (declare (shader_out) float o)"
         "(assign (x) (var_ref f) (constant float (2.0)))"
         "(if (var_ref c) ((assign (x) (var_ref o) (constant float (-2.0))))"
         " ((assign (x) (var_ref f) (constant float (3.0)))))"
         "(assign (x) (var_ref o) (expression float neg (var_ref f)))"},
        {"a component written in a branch and in a branch within it is forgotten after both",
         "(declare (uniform) bool c) (declare (uniform) bool d) (declare (uniform) float u) (declare () vec2 v)"
         "(declare (shader_out) vec2 o) (assign (xy) (var_ref v) (constant vec2 (1.0 2.0)))"
         "(if (var_ref c) ((assign (x) (var_ref v) (var_ref u)) (if (var_ref d) ((assign (x) (var_ref v) (var_ref u))) ())) ())"
         "(assign (x) (var_ref o) (swiz x (var_ref v)))",
         nullptr},
        {"not into a loop body",
         "(declare () float f) (declare (shader_out) float o)"
         "(assign (x) (var_ref f) (constant float (2.0)))"
         "(loop ((assign (x) (var_ref o) (expression float neg (var_ref f))) break))",
         nullptr},
        {"a call forgets everything",
         "(function g (signature void (parameters) ()))"
         "(declare () float f) (declare (shader_out) float o)"
         "(assign (x) (var_ref f) (constant float (2.0)))"
         "(call g ())"
         "(assign (x) (var_ref o) (expression float neg (var_ref f)))",
         nullptr},
        {"storage variables are never propagated",
         "(declare (shader_storage) float b) (declare (shader_out) float o)"
         "(assign (x) (var_ref b) (constant float (2.0)))"
         "(assign (x) (var_ref o) (expression float neg (var_ref b)))",
         nullptr},
    };
    // Several nullptr rows pin down caution rather than necessity: the loop body never writes f
    // and g has an empty body, yet the known value is given up at both. A change that makes the
    // pass look into loops or callees has to update these rows.
    for (const pass_case &c : cases) expect_pass_case(c, do_constant_propagation);
}

TEST(ConstantVariables, Table) {
    // The pass only marks variables; folding then reads them as constants.
    auto mark_and_fold = [](exec_node_list *list) {
        // Marking has to come first, since folding can replace a read of k only once k carries its
        // constant value.
        const bool marked = do_constant_variables(list);
        // The folding call stands left of the ||, so it runs even when marking has already
        // reported progress. With the operands swapped, a successful mark would skip the fold.
        return do_constant_folding(list) || marked;
    };
    // The rows with nullptr each break one condition for a mark. With two assignments no single
    // value holds throughout. The call to g writes 0.0 to k through its out parameter, so a read
    // folded from 1.0 would be wrong. A vec2 with only x written has no known y. Shader storage
    // can be written from outside the shader's own assignments.
    const pass_case cases[] = {
        {"assigned once, whole, constant",
         "(declare () float k) (declare (shader_out) float o)"
         "(assign (x) (var_ref k) (expression float + (constant float (1.0)) (constant float (1.0))))"
         "(assign (x) (var_ref o) (expression float * (var_ref k) (constant float (3.0))))",
         "(declare () float k) (declare (shader_out) float o)"
         "(assign (x) (var_ref k) (constant float (2.0)))"
         "(assign (x) (var_ref o) (constant float (6.0)))"},
        {"assigned twice",
         "(declare () float k) (declare (shader_out) float o)"
         "(assign (x) (var_ref k) (constant float (1.0)))"
         "(assign (x) (var_ref k) (constant float (2.0)))"
         "(assign (x) (var_ref o) (expression float neg (var_ref k)))",
         nullptr},
        {"assigned once and passed as an out argument",
         "(function g (signature void (parameters (declare (out) float p)) ((assign (x) (var_ref p) (constant float (0.0))))))"
         "(declare () float k) (declare (shader_out) float o)"
         "(assign (x) (var_ref k) (constant float (1.0)))"
         "(call g ((var_ref k)))"
         "(assign (x) (var_ref o) (expression float neg (var_ref k)))",
         nullptr},
        {"partly written vector",
         "(declare () vec2 k) (declare (shader_out) vec2 o)"
         "(assign (x) (var_ref k) (constant float (1.0)))"
         "(assign (xy) (var_ref o) (expression vec2 neg (var_ref k)))",
         nullptr},
        {"storage variable",
         "(declare (shader_storage) float k) (declare (shader_out) float o)"
         "(assign (x) (var_ref k) (constant float (1.0)))"
         "(assign (x) (var_ref o) (expression float neg (var_ref k)))",
         nullptr},
    };
    for (const pass_case &c : cases) expect_pass_case(c, mark_and_fold);
}

// The program folds a to 0.5 * 3.0 = 1.5 and keeps b = 1.5 + u, since u is known only at run time.
// For u = 2.5, b is 4.0 and o is (-0.0, 10.0). Infinity and NaN guard the product with -0.0:
// infinity times zero is NaN, so reducing that product to a zero would change the result.
TEST(ConstantFolding, ValuesAgreeOnSpecialInputs) {
    // Propagation and folding of straight-line code keep every bit of the results, on NaN,
    // infinities, denormals, signed zeros and halfway values.
    const char *program =
        "(declare (uniform) float u) (declare () float a) (declare () float b) (declare (shader_out) vec2 o)"
        "(assign (x) (var_ref a) (expression float * (constant float (0.5)) (constant float (3.0))))"
        "(assign (x) (var_ref b) (expression float + (var_ref a) (var_ref u)))"
        "(assign (xy) (var_ref o) (expression vec2 * (swiz xx (var_ref b)) (constant vec2 (-0.0 2.5))))";
    // One entry is the complete set of uniform values for one evaluation. The program reads only
    // u, so nothing else is supplied.
    std::vector<ir_test_inputs> inputs;
    // 1e-40 lies below the smallest normal float and is therefore a denormal. The value -1.5
    // cancels a exactly, which makes b zero and lets the two products differ in sign: -0.0 in x
    // and 0.0 in y.
    for (float u : {0.0f, -0.0f, 1e-40f, -1e-40f, 0.5f, 2.5f, -1.5f, __builtin_inff(), -__builtin_inff(),
                    __builtin_nanf("")})
        inputs.push_back({{"u", {&glsl_type_float, float_words({u})}}});
    // Propagation goes first because it puts constants where reads of a stood, which gives folding
    // more to work on.
    auto round = [](exec_node_list *l) {
        // The result is kept in a local so that folding still runs after propagation has changed
        // something.
        const bool p = do_constant_propagation(l);
        return do_constant_folding(l) || p;
    };
    // Only o is named for the comparison. The values of a and b are intermediate and matter just
    // through what they contribute to o.
    expect_same_values(program, round, inputs, {"o"});
}

}  // namespace

namespace {

// An in parameter has a value before its first assignment, so being assigned once does not make it
// constant. Marking p as 1.0 would turn the earlier o = p into o = 1.0 and lose the argument. The
// variable k in the table above has no such incoming value.
TEST(ConstantVariables, InParameterAssignedOnceKeepsItsArgument) {
    // f(p) { o = p; p = 1.0; }: the read before the assignment is the argument.
    const pass_case c{"in parameter",
                      "(declare (shader_out) float o)"
                      "(function f (signature void (parameters (declare (in) float p))"
                      " ((assign (x) (var_ref o) (var_ref p)) (assign (x) (var_ref p) (constant float (1.0))))))",
                      nullptr};
    // The fold after the mark is what would expose a wrong mark, by replacing the read of p in the
    // printed program.
    expect_pass_case(c, [](exec_node_list *l) {
        const bool marked = do_constant_variables(l);
        return do_constant_folding(l) || marked;
    });
}

}  // namespace
