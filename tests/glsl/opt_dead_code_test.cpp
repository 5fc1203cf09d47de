// Dead-code elimination over a list, per basic block, and the basic-block walk.
#include <vector>

#include "glsl/ir_optimization.h"
#include "glsl/ir_variable_refcount.h"
#include "ir_pass_test_util.h"
#include "util/pool.h"

namespace {

// Feeds small IR listings to the dead-code pass over a whole list, to its per-block variant and to
// the basic-block walker, and compares what is left or visited. Table tests hand each row to
// expect_pass_case as a name, an input text and an expected text, where a null expectation marks
// input the pass has to leave as it is. The other tests build their own list, by parsing text or
// allocating nodes, so that they can call a pass repeatedly, set a field or record callbacks. They
// take a pool context first, allocate the nodes from it and free it last.
TEST(DeadCode, Table) {
    // Binds the flag to false, which leaves the one-argument form that expect_pass_case calls.
    // With true, the row whose unreferenced uniform goes would keep its declaration.
    auto pass = [](exec_node_list *l) { return do_dead_code(l, false); };
    // An expectation describes the list after one call, not after the pass has run dry. The first
    // row shows it: neither write of t is ever read, yet one write and the declaration are still
    // there afterwards.
    const pass_case cases[] = {
        {"one unread assignment per call",
         "(declare (temporary) float t) (declare (uniform) float u)"
         "(assign (x) (var_ref t) (var_ref u)) (assign (x) (var_ref t) (var_ref u))",
         "(declare (temporary) float t) (declare (uniform) float u)"
         "(assign (x) (var_ref t) (var_ref u))"},
        {"declarations go once nothing reads or writes them, outputs too",
         "(declare (temporary) float t) (declare (shader_out) float o)", ""},
        {"outputs keep their writes", "(declare (shader_out) float o) (assign (x) (var_ref o) (constant float (1.0)))",
         nullptr},
        {"an unreferenced uniform goes", "(declare (uniform) vec4 u)", ""},
        {"a read keeps the write",
         "(declare () float t) (declare (shader_out) float o)"
         "(assign (x) (var_ref t) (constant float (1.0))) (assign (x) (var_ref o) (var_ref t))",
         nullptr},
        {"parameters are not declarations of the list",
         "(function f (signature void (parameters (declare (in) float p)) ()))", nullptr},
    };
    for (const pass_case &c : cases) expect_pass_case(c, pass);
}

// The last write and the declaration go in one call.
TEST(DeadCode, ThreeWritesGoOneCallEachWithTheDeclarationAtTheLast) {
    void *ctx = pool_new_context();
    exec_node_list list;
    std::string error;
    ASSERT_TRUE(ir_test_read(ctx,
                             "(declare (temporary) float t)"
                             "(assign (x) (var_ref t) (constant float (1.0)))"
                             "(assign (x) (var_ref t) (constant float (2.0)))"
                             "(assign (x) (var_ref t) (constant float (3.0)))",
                             &list, &error))
        << error;
    // The list starts with four nodes, one declaration and three writes. Each call that reports
    // progress records the count it left; the call that returns false ends the loop and records
    // nothing.
    std::vector<unsigned> counts;
    while (do_dead_code(&list, false)) counts.push_back(list.node_count());
    // A declaration that had to wait for a round of its own would give 3, 2, 1, 0 instead.
    EXPECT_EQ(counts, (std::vector<unsigned>{3, 2, 0}));
    pool_free(ctx);
}

TEST(DeadCode, UniformsTheLinkStillNeedsStay) {
    void *ctx = pool_new_context();
    exec_node_list list;
    ir_variable *with_init = ir_new<ir_variable>(ctx, &glsl_type_float, "i", ir_var_uniform);
    // The initializer is what sets i apart from p. Nothing refers to either uniform, yet i has to
    // survive the call that removes p.
    with_init->constant_init = ir_constant::from_float(ctx, 1.0f);
    list.append_node(with_init);
    ir_variable *plain = ir_new<ir_variable>(ctx, &glsl_type_float, "p", ir_var_uniform);
    list.append_node(plain);
    // This call has to come before the one with false: it changes nothing, so both can use the
    // same list. The other way round p would already be gone, and keeping everything would prove
    // less.
    EXPECT_FALSE(do_dead_code(&list, true));  // locations assigned: everything stays
    EXPECT_TRUE(do_dead_code(&list, false));
    EXPECT_EQ(ir_test_print(&list), ir_test_canonical("(declare (uniform) float i)"));
    pool_free(ctx);
}

// The per-block pass works on single components. In the first row the later write covers y, so the
// earlier mask shrinks from xy to x, and its right side gets a matching swizzle because the number
// of values must equal the number of components written. The last write of an output stays even
// though nothing in the list reads it.
TEST(DeadCodeLocal, Table) {
    // In the row with the conditional write, the second assignment may not happen, so it cannot
    // make the first one dead. The third one happens in any case and nothing reads v before it, so
    // it removes both.
    const pass_case cases[] = {
        {"a later write narrows the earlier one",
         "(declare (uniform) vec2 a) (declare (uniform) float b) (declare (shader_out) vec2 v)"
         "(assign (xy) (var_ref v) (var_ref a)) (assign (y) (var_ref v) (var_ref b))",
         "(declare (uniform) vec2 a) (declare (uniform) float b) (declare (shader_out) vec2 v)"
         "(assign (x) (var_ref v) (swiz x (var_ref a))) (assign (y) (var_ref v) (var_ref b))"},
        {"a whole overwrite removes the earlier write",
         "(declare (uniform) vec2 a) (declare (uniform) vec2 b) (declare (shader_out) vec2 v)"
         "(assign (xy) (var_ref v) (var_ref a)) (assign (xy) (var_ref v) (var_ref b))",
         "(declare (uniform) vec2 a) (declare (uniform) vec2 b) (declare (shader_out) vec2 v)"
         "(assign (xy) (var_ref v) (var_ref b))"},
        {"a read in between keeps it",
         "(declare (uniform) vec2 a) (declare (shader_out) vec2 v) (declare (shader_out) float o)"
         "(assign (xy) (var_ref v) (var_ref a)) (assign (x) (var_ref o) (swiz y (var_ref v)))"
         "(assign (xy) (var_ref v) (var_ref a))",
         nullptr},
        {"a conditional write removes nothing but is removable",
         "(declare (uniform) bool c) (declare (uniform) float a) (declare (shader_out) float v)"
         "(assign (x) (var_ref v) (var_ref a)) (assign (var_ref c) (x) (var_ref v) (var_ref a))"
         "(assign (x) (var_ref v) (constant float (1.0)))",
         "(declare (uniform) bool c) (declare (uniform) float a) (declare (shader_out) float v)"
         "(assign (x) (var_ref v) (constant float (1.0)))"},
        {"a jump ends the block",
         "(declare (uniform) float a) (declare (shader_out) float v)"
         "(loop ((assign (x) (var_ref v) (var_ref a)) break (assign (x) (var_ref v) (var_ref a))))",
         nullptr},
        {"an emitted vertex reads the outputs",
         "(declare (uniform) float a) (declare (shader_out) float v)"
         "(assign (x) (var_ref v) (var_ref a)) (emit-vertex (constant int (0))) (assign (x) (var_ref v) (var_ref a))",
         nullptr},
        // Writes of several variables interleave: a read keeps only its own variable's writes.
        {"a read keeps its own variable's write only",
         "(declare (uniform) float a) (declare (uniform) float b) (declare (shader_out) float v) (declare (shader_out) float w)"
         "(declare (shader_out) float o) (assign (x) (var_ref v) (var_ref a)) (assign (x) (var_ref w) (var_ref a))"
         "(assign (x) (var_ref o) (var_ref w)) (assign (x) (var_ref v) (var_ref b)) (assign (x) (var_ref w) (var_ref b))",
         "(declare (uniform) float a) (declare (uniform) float b) (declare (shader_out) float v) (declare (shader_out) float w)"
         "(declare (shader_out) float o) (assign (x) (var_ref w) (var_ref a))"
         "(assign (x) (var_ref o) (var_ref w)) (assign (x) (var_ref v) (var_ref b)) (assign (x) (var_ref w) (var_ref b))"},
        {"an emitted vertex leaves a local's write removable",
         "(declare (uniform) float a) (declare (shader_out) float v) (declare () float t)"
         "(assign (x) (var_ref t) (var_ref a)) (assign (x) (var_ref v) (var_ref a)) (emit-vertex (constant int (0)))"
         "(assign (x) (var_ref t) (var_ref a)) (assign (x) (var_ref v) (var_ref t))",
         "(declare (uniform) float a) (declare (shader_out) float v) (declare () float t)"
         "(assign (x) (var_ref v) (var_ref a)) (emit-vertex (constant int (0)))"
         "(assign (x) (var_ref t) (var_ref a)) (assign (x) (var_ref v) (var_ref t))"},
        {"an index on the left is a read",
         "(declare (uniform) float a) (declare () int i) (declare (shader_out) (array float 2) v)"
         "(assign (x) (var_ref i) (constant int (1))) (assign (x) (array_ref (var_ref v) (var_ref i)) (var_ref a))"
         "(assign (x) (var_ref i) (constant int (0)))",
         nullptr},
    };
    for (const pass_case &c : cases) expect_pass_case(c, do_dead_code_local);
}

// Callback for the block walk. The walk passes data through untyped, so it must point to a vector
// of exactly this pair type, as the cast cannot check it. Storing the kinds instead of the
// pointers lets a test compare the blocks with a literal list.
void record_block(ir_instruction *first, ir_instruction *last, void *data) {
    static_cast<std::vector<std::pair<int, int>> *>(data)->push_back({first->kind, last->kind});
}

TEST(BasicBlocks, LeadersAndEnds) {
    void *ctx = pool_new_context();
    exec_node_list list;
    std::string error;
    ASSERT_TRUE(ir_test_read(ctx,
                             "(declare () float t) (assign (x) (var_ref t) (constant float (1.0)))"
                             "(if (constant bool (1)) ((assign (x) (var_ref t) (constant float (2.0)))) ())"
                             "(loop (break)) (assign (x) (var_ref t) (constant float (3.0)))",
                             &list, &error))
        << error;
    std::vector<std::pair<int, int>> blocks;
    ir_for_each_basic_block(&list, record_block, &blocks);
    // The declaration, the first assignment and the if share a block, because the if belongs to
    // the block it ends. Its then branch follows as a block of one, and the empty else branch adds
    // no entry. The loop instruction stands alone, the break is the block of its body, and the
    // last assignment starts afresh after the loop. Nested blocks thus come before the code that
    // follows their if or loop.
    const std::vector<std::pair<int, int>> expected = {{ir_kind_variable, ir_kind_if},
                                                       {ir_kind_assignment, ir_kind_assignment},
                                                       {ir_kind_loop, ir_kind_loop},
                                                       {ir_kind_loop_jump, ir_kind_loop_jump},
                                                       {ir_kind_assignment, ir_kind_assignment}};
    EXPECT_EQ(blocks, expected);
    // An empty list must not reach the callback at all, since record_block reads both pointers
    // without a check. The vector is cleared first because it still holds the five pairs from
    // above.
    exec_node_list empty;
    blocks.clear();
    ir_for_each_basic_block(&empty, record_block, &blocks);
    EXPECT_TRUE(blocks.empty());
    pool_free(ctx);
}

}  // namespace
