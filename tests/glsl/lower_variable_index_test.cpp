// Variable indexing to conditional assignments.
#include <string>

#include "glsl/ir_optimization.h"
#include "glsl/ir_validate.h"
#include "ir_pass_test_util.h"
#include "util/pool.h"

namespace {

// Adapts the pass to the one-argument form the helpers call. Of the four storage flags just the
// third is set, which covers function-local arrays such as a and leaves uniform arrays alone.
bool lower_temps(exec_node_list *l) { return lower_variable_index_to_cond_assign(4, l, false, false, true, false); }

// Put in front of a program by string literal concatenation, so input and expected text share the
// same index i and output o.
#define IDX "(declare (uniform) int i) (declare (shader_out) float o)"
#define COND(c, start) "(declare (temporary) " c " dereference_condition)"

// The index is first copied to a temporary, so it is evaluated once however many comparisons
// follow. Element 0 is then read without a condition, and elements 1 and 2 overwrite it when their
// half of the bvec2 is true. With i = 2 the condition is (false, true) and the value goes from
// a[0] to a[2]. An index that matches neither constant leaves a[0] in place.
TEST(LowerVariableIndex, ReadOfThreeElements) {
    const pass_case c{
        "float[3]",
        IDX "(declare () (array float 3) a) (assign (x) (var_ref o) (array_ref (var_ref a) (var_ref i)))",
        IDX "(declare () (array float 3) a)"
            "(declare (temporary) float dereference_array_value)"
            "(declare (temporary) int dereference_array_index) (assign (x) (var_ref dereference_array_index) (var_ref i))"
            "(assign (x) (var_ref dereference_array_value) (array_ref (var_ref a) (constant uint (0))))"
            "(declare (temporary) bvec2 dereference_condition)"
            "(assign (xy) (var_ref dereference_condition) (expression bvec2 == (swiz xx (var_ref dereference_array_index)) (constant ivec2 (1 2))))"
            "(assign (swiz x (var_ref dereference_condition)) (x) (var_ref dereference_array_value) (array_ref (var_ref a) (constant uint (1))))"
            "(assign (swiz y (var_ref dereference_condition)) (x) (var_ref dereference_array_value) (array_ref (var_ref a) (constant uint (2))))"
            "(assign (x) (var_ref o) (var_ref dereference_array_value))"};
    expect_pass_case(c, lower_temps);
}

// Covers a variable read and a variable write in one program. The final sum adds a[2] after the
// write, which shows whether the right element was changed: i = 2 gives 12 - 1 = 11, while i = 4
// gives 14 + 12 = 26.
TEST(LowerVariableIndex, SixElementsBisectAndValuesAgree) {
    const char *program =
        "(declare (uniform) int i) (declare (shader_out) float o) (declare () (array float 6) a)"
        "(assign (x) (array_ref (var_ref a) (constant int (0))) (constant float (10.0)))"
        "(assign (x) (array_ref (var_ref a) (constant int (1))) (constant float (11.0)))"
        "(assign (x) (array_ref (var_ref a) (constant int (2))) (constant float (12.0)))"
        "(assign (x) (array_ref (var_ref a) (constant int (3))) (constant float (13.0)))"
        "(assign (x) (array_ref (var_ref a) (constant int (4))) (constant float (14.0)))"
        "(assign (x) (array_ref (var_ref a) (constant int (5))) (constant float (15.0)))"
        "(assign (x) (var_ref o) (array_ref (var_ref a) (var_ref i)))"
        "(assign (x) (array_ref (var_ref a) (var_ref i)) (constant float (-1.0)))"
        "(assign (x) (var_ref o) (expression float + (var_ref o) (array_ref (var_ref a) (constant int (2)))))";
    std::vector<ir_test_inputs> inputs;
    for (uint32_t i = 0; i < 6; ++i) inputs.push_back({{"i", {&glsl_type_int, {i}}}});
    expect_same_values(program, lower_temps, inputs, {"o"});
    // Equal values do not show how the array was lowered, so the program is read again and lowered
    // once more to look at its shape.
    void *ctx = pool_new_context();
    exec_node_list list;
    std::string error;
    ASSERT_TRUE(ir_test_read(ctx, program, &list, &error)) << error;
    EXPECT_TRUE(lower_temps(&list));
    const std::string text = ir_test_print(&list);
    // Six elements are split in the middle: indices below 3 go to one branch and the rest to the
    // other. The search text stops after the condition, so the branch bodies are left open.
    EXPECT_NE(text.find("(if (expression bool < (var_ref dereference_array_index) (constant int (3)))"), std::string::npos)
        << text;
    pool_free(ctx);
}

// A null expected text means the pass must leave the program as it is. The tessellation control
// case at the end turns on all four storage flags, so the stage alone is what keeps its input
// array from being lowered.
TEST(LowerVariableIndex, StorageClassesAndStages) {
    // Each case lacks one thing the lowering needs: the first has a variable index but a storage
    // class that is not enabled, the second an enabled class but a constant index.
    const pass_case untouched[] = {
        {"a uniform array with only temporaries lowered",
         IDX "(declare (uniform) (array float 3) u) (assign (x) (var_ref o) (array_ref (var_ref u) (var_ref i)))", nullptr},
        {"a constant index", IDX "(declare () (array float 3) a) (assign (x) (var_ref o) (array_ref (var_ref a) (constant int (1))))",
         nullptr},
    };
    for (const pass_case &c : untouched) expect_pass_case(c, lower_temps);
    // A per-vertex input of a tessellation control shader is never lowered.
    expect_pass_case({"tessellation control input",
                      IDX "(declare (shader_in) (array float 3) v) (assign (x) (var_ref o) (array_ref (var_ref v) (var_ref i)))",
                      nullptr},
                     [](exec_node_list *l) { return lower_variable_index_to_cond_assign(1, l, true, true, true, true); });
}

// The extraction is an operand of an addition, so the pass has to find it inside a larger
// expression and not just as the whole right-hand side.
TEST(LowerVecIndex, ValuesAgree) {
    const char *program =
        "(declare (uniform) int i) (declare (uniform) vec4 v) (declare (shader_out) float o)"
        "(assign (x) (var_ref o) (expression float + (expression float vector_extract (var_ref v) (var_ref i)) (constant float (1.0))))";
    std::vector<ir_test_inputs> inputs;
    // One input set per component of v; i = 0 gives 0.5 + 1.0 = 1.5 and i = 3 gives 8.0.
    for (uint32_t i = 0; i < 4; ++i)
        inputs.push_back({{"i", {&glsl_type_int, {i}}}, {"v", {&glsl_type_vec4, float_words({0.5f, -0.0f, 1e-40f, 7.0f})}}});
    expect_same_values(program, lower_vec_index_to_cond_assign, inputs, {"o"});
    void *ctx = pool_new_context();
    exec_node_list list;
    std::string error;
    ASSERT_TRUE(ir_test_read(ctx, program, &list, &error)) << error;
    EXPECT_TRUE(lower_vec_index_to_cond_assign(&list));
    // The rewritten tree must still be well formed, which a comparison of values alone would not
    // establish.
    ir_validate_tree(&list);
    // A pass that did nothing would also keep the values equal, so the printed text must no longer
    // contain the operation.
    EXPECT_EQ(ir_test_print(&list).find("vector_extract"), std::string::npos);
    pool_free(ctx);
}

}  // namespace
