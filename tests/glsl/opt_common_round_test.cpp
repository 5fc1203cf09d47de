// The common optimisation round repeated to its fixed point.
#include <string>

#include "glsl/ir_optimization.h"
#include "ir_pass_test_util.h"
#include "util/pool.h"

namespace {

bool round_linked(exec_node_list *l) { return do_common_optimization_round(l, true); }

const char *const programs[] = {
    // Constants through temporaries, a branch and a loop with a counter.
    "(declare (uniform) float u) (declare (uniform) bool c) (declare (shader_out) vec2 o)"
    "(declare (temporary) float t) (declare () float k) (declare () int i)"
    "(assign (x) (var_ref k) (expression float * (constant float (0.5)) (constant float (4.0))))"
    "(assign (x) (var_ref t) (expression float + (var_ref u) (var_ref k)))"
    "(assign (x) (var_ref o) (expression float * (var_ref t) (constant float (3.0))))"
    "(assign (y) (var_ref o) (constant float (0.0)))"
    "(if (var_ref c) ((assign (y) (var_ref o) (expression float neg (var_ref k)))) ())"
    "(assign (x) (var_ref i) (constant int (0)))"
    "(loop ((if (expression bool >= (var_ref i) (constant int (4))) (break) ())"
    " (assign (y) (var_ref o) (expression float + (swiz y (var_ref o)) (var_ref u)))"
    " (assign (x) (var_ref i) (expression int + (var_ref i) (constant int (1))))))",
    // Dead temporaries and overwritten components.
    "(declare (uniform) vec2 a) (declare (shader_out) vec2 o) (declare (temporary) vec2 d)"
    "(assign (xy) (var_ref d) (var_ref a)) (assign (xy) (var_ref o) (var_ref a))"
    "(assign (x) (var_ref o) (expression float neg (swiz y (var_ref a))))",
};

TEST(CommonRound, ReachesAFixedPointAndKeepsValues) {
    std::vector<ir_test_inputs> inputs;
    for (float u : {0.0f, -0.0f, 1e-40f, 2.5f, __builtin_inff(), __builtin_nanf("")})
        for (bool c : {false, true})
            inputs.push_back({{"u", {&glsl_type_float, float_words({u})}},
                              {"c", {&glsl_type_bool, {c ? 1u : 0u}}},
                              {"a", {&glsl_type_vec2, float_words({u, 1.5f})}}});
    for (const char *program : programs) {
        // The fixed point itself: one more round reports nothing and prints the same.
        void *ctx = pool_new_context();
        exec_node_list list;
        std::string error;
        ASSERT_TRUE(ir_test_read(ctx, program, &list, &error)) << error;
        int rounds = 0;
        while (round_linked(&list) && ++rounds < 32) {
        }
        EXPECT_LT(rounds, 32);
        const std::string settled = ir_test_print(&list);
        EXPECT_FALSE(round_linked(&list));
        EXPECT_EQ(ir_test_print(&list), settled);
        EXPECT_LT(settled.size(), std::string(program).size());
        pool_free(ctx);
        expect_same_values(program, round_linked, inputs, {"o"});
    }
}

}  // namespace
