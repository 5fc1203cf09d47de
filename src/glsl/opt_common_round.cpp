// The common optimisation round: the passes in the compile driver's order, once each.
#include "glsl/ir_optimization.h"
#include "glsl/loop_analysis.h"

bool do_common_optimization_round(exec_node_list *instructions, bool linked) {
    bool progress = false;
    progress = lower_jumps(instructions, false, false, false) || progress;
    if (linked) {
        // Calls the budget leaves are found by the link, which then fails.
        progress = do_function_inlining(instructions) || progress;
        progress = do_dead_functions(instructions) || progress;
    }
    progress = do_split_arrays(instructions, linked) || progress;
    progress = do_if_simplification(instructions) || progress;
    progress = do_flatten_nested_ifs(instructions) || progress;
    progress = do_conditional_discard(instructions) || progress;
    progress = do_copy_propagation(instructions) || progress;
    progress = do_copy_propagation_elements(instructions) || progress;
    progress = do_tree_grafting(instructions) || progress;
    progress = (linked ? do_dead_code(instructions, false) : do_dead_code_in_functions(instructions)) || progress;
    progress = do_dead_code_local(instructions) || progress;
    progress = do_cse(instructions) || progress;
    progress = (linked ? do_constant_variables(instructions) : do_constant_variables_in_functions(instructions)) ||
               progress;
    progress = do_constant_propagation(instructions) || progress;
    progress = do_constant_folding(instructions) || progress;
    progress = do_algebraic(instructions, true, nullptr) || progress;
    progress = do_merge_swizzles(instructions) || progress;
    progress = do_drop_noop_swizzles(instructions) || progress;
    progress = do_minmax_prune(instructions) || progress;
    progress = do_rebalance_tree(instructions) || progress;
    progress = do_remove_redundant_jumps(instructions) || progress;
    loop_analysis_result *loops = analyze_loops(instructions);
    if (loops->loops_found) {
        progress = do_set_loop_controls(instructions, loops) || progress;
        progress = do_unroll_loops(instructions, loops, nullptr) || progress;
    }
    destroy_loop_analysis(loops);
    return progress;
}
