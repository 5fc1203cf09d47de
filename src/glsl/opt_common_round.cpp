// The common optimisation round: every pass once, in the compile driver's order; every pass
// runs whatever the earlier ones reported.
#include "glsl/glsl_compiler_context.h"
#include "glsl/ir_optimization.h"
#include "glsl/loop_analysis.h"

bool glsl_common_passes_round(exec_node_list *ir, bool linked, bool uniform_locations_assigned,
                              const gl_compiler_options *options, bool native_integers) {
    bool progress = false;
    progress |= lower_instructions(ir, LOWER_INSTR_SUB);
    if (linked) {
        // Calls the inlining budget leaves are found by the link, which then fails.
        progress |= do_function_inlining(ir);
        progress |= do_dead_functions(ir);
        progress |= do_split_structures(ir);
    }
    progress |= do_if_simplification(ir);
    progress |= do_flatten_nested_ifs(ir);
    progress |= do_conditional_discard(ir);
    progress |= do_copy_propagation(ir);
    progress |= do_copy_propagation_elements(ir);
    if (options && options->optimize_for_aos) progress |= linked ? do_vectorize(ir) : do_flip_matrices(ir);
    progress |= linked ? do_dead_code(ir, uniform_locations_assigned) : do_dead_code_in_functions(ir);
    progress |= do_dead_code_local(ir);
    progress |= do_tree_grafting(ir);
    progress |= do_constant_propagation(ir);
    progress |= linked ? do_constant_variables(ir) : do_constant_variables_in_functions(ir);
    progress |= do_constant_folding(ir);
    progress |= do_minmax_prune(ir);
    progress |= do_cse(ir);
    progress |= do_rebalance_tree(ir);
    progress |= do_algebraic(ir, native_integers, options);
    progress |= lower_jumps(ir, false, false, false);
    progress |= lower_vec_index_to_swizzle(ir);
    progress |= lower_vector_insert(ir, false);
    progress |= do_merge_swizzles(ir);
    progress |= do_drop_noop_swizzles(ir);
    progress |= do_split_arrays(ir, linked);
    progress |= do_remove_redundant_jumps(ir);
    loop_analysis_result *loops = analyze_loops(ir);
    if (loops->loops_found) {
        progress |= do_set_loop_controls(ir, loops);
        progress |= do_unroll_loops(ir, loops, options);
    }
    destroy_loop_analysis(loops);
    return progress;
}
