// Array splitting.
#include "glsl/ir_optimization.h"
#include "ir_pass_test_util.h"

namespace {

bool split_linked(exec_node_list *l) { return do_split_arrays(l, true); }
bool split_unlinked(exec_node_list *l) { return do_split_arrays(l, false); }

#define FN(body) "(declare (uniform) int i) (declare (shader_out) float o) (function main (signature void (parameters) (" body ")))"

TEST(SplitArrays, Table) {
    const pass_case cases[] = {
        {"constant indices: one temporary per element",
         FN("(declare () (array float 2) a) (assign (x) (array_ref (var_ref a) (constant int (0))) (constant float (1.0)))"
            "(assign (x) (array_ref (var_ref a) (constant int (1))) (constant float (2.0)))"
            "(assign (x) (var_ref o) (expression float + (array_ref (var_ref a) (constant int (0))) (array_ref (var_ref a) (constant int (1)))))"),
         FN("(declare (temporary) float a_0) (declare (temporary) float a_1)"
            "(assign (x) (var_ref a_0) (constant float (1.0))) (assign (x) (var_ref a_1) (constant float (2.0)))"
            "(assign (x) (var_ref o) (expression float + (var_ref a_0) (var_ref a_1)))")},
        {"a variable index keeps the array",
         FN("(declare () (array float 2) a) (assign (x) (var_ref o) (array_ref (var_ref a) (var_ref i)))"), nullptr},
        {"a whole use keeps the array",
         FN("(declare () (array float 2) a) (declare () (array float 2) b) (assign (x) (var_ref b) (var_ref a))"
            "(assign (x) (var_ref o) (array_ref (var_ref b) (constant int (0))))"),
         nullptr},
        {"an index out of bounds reads undef",
         FN("(declare () (array float 2) a) (assign (x) (var_ref o) (array_ref (var_ref a) (constant int (5))))"),
         FN("(declare (temporary) float undef) (declare (temporary) float a_0) (declare (temporary) float a_1)"
            "(assign (x) (var_ref o) (var_ref undef))")},
        {"a long array stays whole",
         FN("(declare () (array float 65) a) (assign (x) (var_ref o) (array_ref (var_ref a) (constant int (0))))"), nullptr},
    };
    for (const pass_case &c : cases) expect_pass_case(c, split_linked);
    // A global before linking stays whole.
    expect_pass_case({"global", "(declare () (array float 2) g) (declare (shader_out) float o)"
                                "(assign (x) (var_ref o) (array_ref (var_ref g) (constant int (1))))",
                      nullptr},
                     split_unlinked);
}

TEST(SplitArrays, MatrixColumns) {
    const pass_case c{"mat2",
                      FN("(declare () mat2 m) (assign (xy) (array_ref (var_ref m) (constant int (1))) (constant vec2 (1.0 2.0)))"
                         "(assign (x) (var_ref o) (swiz y (array_ref (var_ref m) (constant int (1)))))"),
                      FN("(declare (temporary) vec2 m_0) (declare (temporary) vec2 m_1)"
                         "(assign (xy) (var_ref m_1) (constant vec2 (1.0 2.0))) (assign (x) (var_ref o) (swiz y (var_ref m_1)))")};
    expect_pass_case(c, split_linked);
}

}  // namespace
