// Common subexpression elimination.
#include "glsl/ir_optimization.h"
#include "ir_pass_test_util.h"

namespace {

#define DECLS "(declare (uniform read_only) float a) (declare (uniform read_only) float b) (declare () float t) (declare (shader_out) float o)"
#define AB "(expression float + (var_ref a) (var_ref b))"
#define SET(e) "(assign (x) (var_ref o) " e ")"
#define PLUS_A(k) "(expression float + (var_ref a) (constant float (" k ")))"
#define V_DECLS DECLS "(declare (uniform read_only) vec4 v)"
// A sum whose operand lies under eight swizzles, the innermost selecting c.
#define DEEP(c) "(expression float + (var_ref a) (swiz x (swiz x (swiz x (swiz x (swiz x (swiz x (swiz x (swiz " c " (var_ref v))))))))))"
#define CSE_DECL "(declare (temporary) float cse) (assign (x) (var_ref cse) " AB ")"

TEST(Cse, Table) {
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

}  // namespace
