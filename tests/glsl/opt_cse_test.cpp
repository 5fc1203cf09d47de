// Common subexpression elimination.
#include "glsl/ir_optimization.h"
#include "glsl/ir_validate.h"
#include "ir_pass_test_util.h"

#include <ctype.h>

namespace {

// The printer numbers same-named temporaries by a counter of its own: every cse@N reads cse@2.
std::string number_cse_as_two(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // The @ is part of the match, so the first temporary, printed as plain cse, keeps its own
        // name and stays distinct from the second.
        if (text.compare(i, 4, "cse@") == 0) {
            out += "cse@2";
            // The old number is skipped whole, so cse@17 becomes cse@2 and not cse@27. Two
            // differently numbered temporaries would become one name, so the result is meaningful
            // only for programs with a single numbered one.
            i += 4;
            while (i < text.size() && isdigit(static_cast<unsigned char>(text[i]))) ++i;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The read_only qualifier on a and b matters: sums over them are candidates for merging, while t
// is writable and may change between two occurrences.
#define DECLS "(declare (uniform read_only) float a) (declare (uniform read_only) float b) (declare () float t) (declare (shader_out) float o)"
#define AB "(expression float + (var_ref a) (var_ref b))"
#define SET(e) "(assign (x) (var_ref o) " e ")"
#define PLUS_A(k) "(expression float + (var_ref a) (constant float (" k ")))"
#define V_DECLS DECLS "(declare (uniform read_only) vec4 v)"
// A sum whose operand lies under eight swizzles, the innermost selecting c.
#define DEEP(c) "(expression float + (var_ref a) (swiz x (swiz x (swiz x (swiz x (swiz x (swiz x (swiz x (swiz " c " (var_ref v))))))))))"
#define AB_TIMES_AB "(expression float * " AB " " AB ")"
// The temporary takes the value right before the first statement that used the expression, so that
// statement reads it too.
#define CSE_DECL "(declare (temporary) float cse) (assign (x) (var_ref cse) " AB ")"

TEST(Cse, Table) {
    // Zero and negative zero compare equal as floats but must not merge: for a = -0.0, a + 0.0 is
    // 0.0 while a + -0.0 is -0.0. A value computed in one branch is not available in the other. An
    // if condition is evaluated on every path that reaches the if, so it can reuse the earlier
    // sum. In the deep rows x and y differ only under eight swizzles, so a comparison that stops
    // early would merge different values.
    const pass_case cases[] = {
        {"two occurrences, then a third reusing the temporary", DECLS SET(AB) SET(AB) SET(AB),
         DECLS CSE_DECL SET("(var_ref cse)") SET("(var_ref cse)") SET("(var_ref cse)")},
        {"an expression over a writable variable stays",
         DECLS SET("(expression float + (var_ref t) (var_ref b))") SET("(expression float + (var_ref t) (var_ref b))"), nullptr},
        {"different branches are not merged", DECLS "(if (constant bool (1)) (" SET(AB) ") (" SET(AB) "))", nullptr},
        {"before and inside a loop are not merged", DECLS SET(AB) "(loop (" SET(AB) " break))", nullptr},
        {"an if condition merges with what comes before",
         DECLS SET(AB) "(if (expression bool < " AB " (constant float (1.0))) () ())",
         DECLS CSE_DECL SET("(var_ref cse)") "(if (expression bool < (var_ref cse) (constant float (1.0))) () ())"},
        {"equal only in bits: a zero and a negative zero differ, the third matches the first",
         DECLS SET(PLUS_A("0.0")) SET(PLUS_A("-0.0")) SET(PLUS_A("0.0")),
         DECLS "(declare (temporary) float cse) (assign (x) (var_ref cse) " PLUS_A("0.0") ")"
               SET("(var_ref cse)") SET(PLUS_A("-0.0")) SET("(var_ref cse)")},
        {"deep operands: equal ones merge, ones differing far down stay",
         V_DECLS SET(DEEP("x")) SET(DEEP("y")) SET(DEEP("x")),
         V_DECLS "(declare (temporary) float cse) (assign (x) (var_ref cse) " DEEP("x") ")"
                 SET("(var_ref cse)") SET(DEEP("y")) SET("(var_ref cse)")},
    };
    for (const pass_case &c : cases) expect_pass_case(c, do_cse);
}

// Each level of a repeated tree is found in one pass: the pass's own temporaries are written
// once, so sums over them are candidates like sums over uniforms.
TEST(Cse, RepeatedTreeTakesATemporaryPerLevelInOnePass) {
    // The sum a + b occurs four times in the two statements. Once it is read from cse, both right
    // sides are cse * cse, and that product takes the second temporary.
    const char *input = DECLS SET(AB_TIMES_AB) SET(AB_TIMES_AB);
    scoped_pool pool;
    exec_node_list list;
    std::string error;
    ASSERT_TRUE(ir_test_read(pool.ctx, input, &list, &error)) << error;
    // The pass is called directly because the printed text needs its temporaries renumbered before
    // it can be compared. One call has to find both levels.
    EXPECT_TRUE(do_cse(&list));
    ir_validate_tree(&list);
    const std::string after = number_cse_as_two(ir_test_print(&list));
    // The expected program already uses cse@2, the number the helper gives the second temporary,
    // and is put into canonical form to match the printer's layout.
    EXPECT_EQ(after, ir_test_canonical(DECLS CSE_DECL
                                       "(declare (temporary) float cse@2) (assign (x) (var_ref cse@2) (expression float * (var_ref cse) (var_ref cse)))"
                                       SET("(var_ref cse@2)") SET("(var_ref cse@2)")));
    // (2 + 3) * (2 + 3), before and after.
    expect_same_values(input, do_cse, {{{"a", {&glsl_type_float, float_words({2.0f})}}, {"b", {&glsl_type_float, float_words({3.0f})}}}},
                       {"o"});
}

}  // namespace
