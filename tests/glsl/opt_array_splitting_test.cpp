// Array and structure splitting.
#include "glsl/ir_optimization.h"
#include "ir_pass_test_util.h"

namespace {

// The flag tells the pass whether the program is linked. Unlinked, an array declared outside a
// function has to stay whole, which the last check of the first test covers.
bool split_linked(exec_node_list *l) { return do_split_arrays(l, true); }
bool split_unlinked(exec_node_list *l) { return do_split_arrays(l, false); }

// Wraps the body in main, so arrays declared in it are local to the function, while i and o stay
// outside.
#define FN(body) "(declare (uniform) int i) (declare (shader_out) float o) (function main (signature void (parameters) (" body ")))"

// Splitting needs every use to name one element at compile time. A variable index could mean a_0
// or a_1, and a whole copy needs the complete array on both sides, so b stays too although its
// other use has a constant index. Index 5 of a two-element array names no element, so the read
// goes to a fresh temporary called undef. The 65-element array stays whole even though its one
// index is constant.
TEST(SplitArrays, Table) {
    // New temporaries are named after the array and the element, and the expected text declares
    // them where the array was declared, including elements that nothing reads.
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

// A matrix is split like an array of its columns, so mat2 gives two vec2 temporaries. The swizzle
// stays on the column: m[1].y becomes y of m_1, which holds 2.0. Column 0 is still declared
// although nothing uses it.
TEST(SplitArrays, MatrixColumns) {
    const pass_case c{"mat2",
                      FN("(declare () mat2 m) (assign (xy) (array_ref (var_ref m) (constant int (1))) (constant vec2 (1.0 2.0)))"
                         "(assign (x) (var_ref o) (swiz y (array_ref (var_ref m) (constant int (1)))))"),
                      FN("(declare (temporary) vec2 m_0) (declare (temporary) vec2 m_1)"
                         "(assign (xy) (var_ref m_1) (constant vec2 (1.0 2.0))) (assign (x) (var_ref o) (swiz y (var_ref m_1)))")};
    expect_pass_case(c, split_linked);
}

// The type is written out in full wherever it is used. One scalar and one vec2 field make the
// per-field write masks differ, x against xy, so a copy that used one mask for both would show.
#define S "(struct S (float a) (vec2 b))"
// Like FN, but with a uniform u of the structure type. It is not split itself, which makes it the
// source for copies from a structure that stays.
#define SFN(body) "(declare (uniform) " S " u) (declare (shader_out) float o) (function main (signature void (parameters) (" body ")))"
// Both arguments are string literals and are not stringised: FIELD("s", "a") gives (record_ref
// (var_ref s) a).
#define FIELD(v, f) "(record_ref (var_ref " v ") " f ")"

// A structure can be split when it is used through its fields or in unconditional whole copies,
// since such a copy can be written field by field. Copying u to s reads u's fields with record_ref
// because u stays, while copying s to t goes directly from s_a to t_a. A comparison or a call
// argument needs the complete value and keeps the structure, as does a conditional copy.
TEST(SplitStructures, Table) {
    // In the indexed record case s appears nowhere but inside the array index, so the search for
    // whole uses must also descend into index expressions. Missing it would leave a reference to a
    // variable that has been replaced.
    const pass_case cases[] = {
        {"field accesses only: one temporary per field",
         SFN("(declare () " S " s) (assign (x) " FIELD("s", "a") " (constant float (1.0)))"
             "(assign (xy) " FIELD("s", "b") " (constant vec2 (2.0 3.0)))"
             "(assign (x) (var_ref o) (expression float + " FIELD("s", "a") " (swiz y " FIELD("s", "b") "))))"),
         SFN("(declare (temporary) float s_a) (declare (temporary) vec2 s_b)"
             "(assign (x) (var_ref s_a) (constant float (1.0))) (assign (xy) (var_ref s_b) (constant vec2 (2.0 3.0)))"
             "(assign (x) (var_ref o) (expression float + (var_ref s_a) (swiz y (var_ref s_b))))")},
        {"whole copies become copies per field, also from a structure that stays",
         SFN("(declare () " S " s) (declare () " S " t) (assign () (var_ref s) (var_ref u))"
             "(assign () (var_ref t) (var_ref s)) (assign (x) (var_ref o) " FIELD("t", "a") ")"),
         SFN("(declare (temporary) float s_a) (declare (temporary) vec2 s_b)"
             "(declare (temporary) float t_a) (declare (temporary) vec2 t_b)"
             "(assign (x) (var_ref s_a) " FIELD("u", "a") ") (assign (xy) (var_ref s_b) " FIELD("u", "b") ")"
             "(assign (x) (var_ref t_a) (var_ref s_a)) (assign (xy) (var_ref t_b) (var_ref s_b))"
             "(assign (x) (var_ref o) (var_ref t_a))")},
        {"a whole comparison keeps both",
         SFN("(declare () " S " s) (declare () " S " t) (assign (x) " FIELD("s", "a") " (constant float (1.0)))"
             "(assign (x) (var_ref o) (expression float b2f (expression bool all_equal (var_ref s) (var_ref t))))"),
         nullptr},
        {"a whole use inside an indexed record keeps it",
         SFN("(declare () " S " s) (declare () (array " S " 2) r)"
             "(assign (x) (var_ref o) (record_ref (array_ref (var_ref r)"
             " (expression int b2i (expression bool all_equal (var_ref s) (var_ref u)))) a))"),
         nullptr},
        {"a call argument keeps it (and a parameter is never split)",
         "(declare (uniform) " S " u) (declare (shader_out) float o)"
         "(function f (signature float (parameters (declare (in) " S " p)) ((return " FIELD("p", "a") "))))"
         "(function main (signature void (parameters) ((declare () " S " s) (assign (x) " FIELD("s", "a") " (constant float (1.0)))"
         "(call f (var_ref o) ((var_ref s))))))",
         nullptr},
        {"a conditional whole copy keeps both",
         SFN("(declare () " S " s) (declare () " S " t) (assign (constant bool (1)) () (var_ref t) (var_ref s))"
             "(assign (x) (var_ref o) " FIELD("t", "a") ")"),
         nullptr},
        {"interface structures stay", "(declare (shader_out) " S " so) (declare (shader_in) " S " si) (declare (uniform) float f)"
         "(assign (x) " FIELD("so", "a") " (var_ref f)) (assign (x) (var_ref f) " FIELD("si", "a") ")", nullptr},
    };
    // The nested check after this loop needs repeated runs. The first replaces n by n_x and n_in,
    // where n_in is itself a structure, and the next replaces n_in by n_in_a and n_in_b. Fields
    // that are never read, such as n_x, keep their declarations.
    for (const pass_case &c : cases) expect_pass_case(c, do_split_structures);
    // A nested structure splits one level per run.
    expect_pass_fixed_point({"nested",
                             SFN("(declare () (struct N (float x) (" S " in)) n)"
                                 "(assign (x) (record_ref " FIELD("n", "in") " a) (constant float (1.0)))"
                                 "(assign (x) (var_ref o) (record_ref " FIELD("n", "in") " a))"),
                             SFN("(declare (temporary) float n_x) (declare (temporary) float n_in_a) (declare (temporary) vec2 n_in_b)"
                                 "(assign (x) (var_ref n_in_a) (constant float (1.0))) (assign (x) (var_ref o) (var_ref n_in_a))")},
                            do_split_structures);
}

}  // namespace
