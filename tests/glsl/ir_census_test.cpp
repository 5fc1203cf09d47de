// The census of a list and the lowering passes it lets the tracker leave out: on every list of
// the table, a pass that changes the list is one its census says may act, and the census
// records what the list holds.
#include "glsl/ir_optimization.h"
#include "ir_pass_test_util.h"

namespace {

// Shared prefix of the test programs, joined to the text after it by literal concatenation. It
// declares the inputs the programs read and the one output they write, so removing a name here
// makes the programs that use it fail to read.
#define DECLS                                                                                                      \
    "(declare (uniform) float x) (declare (uniform) float y) (declare (uniform) int i) (declare (uniform) uint u) " \
    "(declare (uniform) vec2 v) (declare (uniform) vec4 w) (declare (uniform) mat2 m) (declare (uniform) bool c) " \
    "(declare (shader_out) vec4 o) "
// Wraps one expression in an assignment to o. The mask and type are turned into text, while e is
// already a string: O(x, float, "exp (var_ref x)") becomes (assign (x) (var_ref o) (expression
// float exp (var_ref x))).
#define O(mask, t, e) "(assign (" #mask ") (var_ref o) (expression " #t " " e "))"

// The tracker's gates, pass by pass, with the pass at its widest.
struct gated_pass {
    const char *name;
    bool (*may_act)(const ir_census &);
    bool (*run)(exec_node_list *);
};
const gated_pass kPasses[] = {
    {"packing", lower_packing_builtins_may_act, lower_packing_builtins},
    {"instructions", lower_instructions_may_act, [](exec_node_list *l) { return lower_instructions(l, 0xFFFFFFFFu); }},
    {"matrices", [](const ir_census &c) { return c.matrix_operand; }, lower_mat_op_to_vec},
    {"vector index", [](const ir_census &c) { return c.has(ir_op_vector_extract); }, lower_vec_index_to_cond_assign},
    {"vector insert", [](const ir_census &c) { return c.has(ir_op_vector_insert); },
     [](exec_node_list *l) { return lower_vector_insert(l, true); }},
    {"vector constructors", [](const ir_census &c) { return c.has(ir_op_vector); },
     [](exec_node_list *l) { return lower_vector_constructors(l, false); }},
    {"noise", [](const ir_census &c) { return c.has(ir_op_noise); }, lower_noise},
    {"discard", [](const ir_census &c) { return c.discard; }, lower_discard},
};

// Checks one direction only. A gate that allows a pass which then does nothing is merely wasted
// work, but one that holds back a pass with work to do would leave operations unlowered.
TEST(IrCensus, APassThatChangesAListIsOneItsCensusLetsRun) {
    const char *const programs[] = {
        DECLS O(x, float, "+ (var_ref x) (var_ref y)"),
        DECLS O(x, float, "- (var_ref x) (var_ref y)"),
        DECLS O(x, float, "/ (var_ref x) (var_ref y)"),
        DECLS O(x, int, "/ (var_ref i) (var_ref i)"),
        DECLS O(x, float, "exp (var_ref x)"),
        DECLS O(x, float, "log (var_ref x)"),
        DECLS O(x, float, "pow (var_ref x) (var_ref y)"),
        DECLS O(x, float, "sat (var_ref x)"),
        DECLS O(x, float, "% (var_ref x) (var_ref y)"),
        DECLS O(x, uint, "carry (var_ref u) (var_ref u)"),
        DECLS O(x, uint, "borrow (var_ref u) (var_ref u)"),
        DECLS O(x, float, "ldexp (var_ref x) (var_ref i)"),
        DECLS O(x, uint, "packSnorm2x16 (var_ref v)"),
        DECLS O(x, uint, "packHalf2x16 (var_ref v)"),
        DECLS O(xy, vec2, "unpackUnorm2x16 (var_ref u)"),
        DECLS O(xyzw, vec4, "unpackSnorm4x8 (var_ref u)"),
        DECLS O(x, float, "noise (var_ref x)"),
        DECLS O(x, float, "vector_extract (var_ref w) (var_ref i)"),
        DECLS O(xyzw, vec4, "vector_insert (var_ref w) (var_ref x) (var_ref i)"),
        DECLS O(xy, vec2, "vector (var_ref x) (var_ref y)"),
        DECLS "(declare (temporary) mat2 t) (assign (xy) (var_ref t) (expression mat2 * (var_ref m) (var_ref m)))"
              "(assign (xy) (var_ref o) (array_ref (var_ref t) (constant int (0))))",
        DECLS O(xy, vec2, "* (var_ref m) (var_ref v)"),
        DECLS "(if (var_ref c) ((discard)) ())",
        DECLS "(if (var_ref c) () ((assign (x) (var_ref o) (var_ref x)) (discard)))",
    };
    for (const char *text : programs) {
        for (const gated_pass &p : kPasses) {
            // Passes rewrite the list in place, so each pairing of program and pass reads the text
            // afresh; otherwise one pass would see what another had left behind.
            scoped_pool pool;
            exec_node_list list;
            std::string error;
            ASSERT_TRUE(ir_test_read(pool.ctx, text, &list, &error)) << text << ": " << error;
            // Taken before the pass runs, because a lowered operation is gone from the list
            // afterwards and the gate would be judged on the wrong contents.
            const ir_census census = ir_take_census(&list);
            const std::string before = ir_test_print(&list);
            const bool reported = p.run(&list);
            // Comparing the printed lists also catches a pass that changes something but returns
            // false. Either sign of activity requires the gate to be open.
            const bool changed = ir_test_print(&list) != before;
            if (reported || changed) {
                EXPECT_TRUE(p.may_act(census)) << p.name << " acts on " << text;
            }
        }
    }
}

TEST(IrCensus, RecordsTheOperationsAndNodesOfEveryNesting) {
    // Inside a loop, an if's condition and branches, a call's arguments and a function body.
    const char *const text =
        DECLS "(function f (signature float (parameters (declare (in) float a)) ((return (expression float exp (var_ref a))))))"
              "(declare (temporary) float r)"
              "(loop ((if (expression bool < (var_ref x) (expression float noise (var_ref y)))"
              " ((call f (var_ref r) ((expression float sat (var_ref x))))) ((discard)))))";
    scoped_pool pool;
    exec_node_list list;
    std::string error;
    ASSERT_TRUE(ir_test_read(pool.ctx, text, &list, &error)) << error;
    const ir_census c = ir_take_census(&list);
    // Each operation sits at a different depth: exp in the function body, less and noise in the
    // if's condition inside the loop, saturate in a call argument. A walk that skips one of these
    // places loses its operation. The discard in the else branch is checked the same way below.
    for (int op : {int(ir_op_exp), int(ir_op_less), int(ir_op_noise), int(ir_op_saturate)})
        EXPECT_TRUE(c.has(op)) << ir_expression::operator_string(op);
    for (int op : {int(ir_op_add), int(ir_op_div), int(ir_op_vector)}) EXPECT_FALSE(c.has(op)) << ir_expression::operator_string(op);
    EXPECT_TRUE(c.discard);
    // DECLS declares the mat2 m, but no expression uses it, so a declaration alone must not set
    // this flag.
    EXPECT_FALSE(c.matrix_operand);
    EXPECT_FALSE(c.block_member_read);
    EXPECT_FALSE(c.gather_offset_array);
}

}  // namespace
