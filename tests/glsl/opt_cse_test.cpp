// Common subexpression elimination.
#include "glsl/ir_optimization.h"
#include "ir_pass_test_util.h"

namespace {

#define DECLS "(declare (uniform read_only) float a) (declare (uniform read_only) float b) (declare () float t) (declare (shader_out) float o)"
#define AB "(expression float + (var_ref a) (var_ref b))"
#define SET(e) "(assign (x) (var_ref o) " e ")"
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
    };
    for (const pass_case &c : cases) expect_pass_case(c, do_cse);
}

}  // namespace
