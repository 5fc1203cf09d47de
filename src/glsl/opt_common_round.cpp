// The common optimisation round: every pass once, in the compile driver's order; every pass
// runs whatever the earlier ones reported, unless the loop's memo shows that it would find
// nothing to do.
#include "glsl/glsl_compiler_context.h"
#include "glsl/ir_optimization.h"
#include "glsl/loop_analysis.h"

namespace {

// Runs the passes of one round in order, each in its own memo slot.
class round_runner {
public:
    round_runner(glsl_passes_memo *memo, bool linked) : memo_(memo), linked_(linked) {}
    bool progress = false;

    // `form_by_link`: the pass is another one in the linked round than in the compile's.
    template <typename Pass>
    void run(Pass &&pass, bool form_by_link = false) {
        const unsigned slot = next_slot_++;
        const bool remembered = memo_ != nullptr && slot < glsl_passes_memo::kSlots;
        const uint32_t bit = uint32_t(1) << (slot % glsl_passes_memo::kSlots);
        const bool same_form = !form_by_link || ((memo_ != nullptr && (memo_->compile_forms & bit) != 0) == !linked_);
        if (remembered && same_form && memo_->quiet_at[slot] == memo_->changes + 1) return;
        const bool changed = pass();
        progress |= changed;
        if (!remembered) return;
        if (form_by_link) memo_->compile_forms = linked_ ? memo_->compile_forms & ~bit : memo_->compile_forms | bit;
        if (changed) {
            memo_->changed();
            memo_->quiet_at[slot] = 0;
        } else {
            memo_->quiet_at[slot] = memo_->changes + 1;
        }
    }
    // A pass this round does not run at all: its slot stays its own.
    void absent() { ++next_slot_; }

private:
    glsl_passes_memo *memo_;
    bool linked_;
    unsigned next_slot_ = 0;
};

}  // namespace

bool glsl_common_passes_round(exec_node_list *ir, bool linked, bool uniform_locations_assigned,
                              const gl_compiler_options *options, bool native_integers, glsl_passes_memo *memo) {
    round_runner r(memo, linked);
    r.run([&] { return lower_instructions(ir, LOWER_INSTR_SUB); });
    if (linked) {
        // Calls the inlining budget leaves are found by the link, which then fails.
        r.run([&] { return do_function_inlining(ir); });
        r.run([&] { return do_dead_functions(ir); });
        r.run([&] { return do_split_structures(ir); });
    } else {
        r.absent();
        r.absent();
        r.absent();
    }
    r.run([&] { return do_if_simplification(ir); });
    r.run([&] { return do_flatten_nested_ifs(ir); });
    r.run([&] { return do_conditional_discard(ir); });
    r.run([&] { return do_copy_propagation(ir); });
    r.run([&] { return do_copy_propagation_elements(ir); });
    if (options && options->optimize_for_aos)
        r.run([&] { return linked ? do_vectorize(ir) : do_flip_matrices(ir); }, true);
    else
        r.absent();
    r.run([&] { return linked ? do_dead_code(ir, uniform_locations_assigned) : do_dead_code_in_functions(ir); }, true);
    r.run([&] { return do_dead_code_local(ir); });
    r.run([&] { return do_tree_grafting(ir); });
    r.run([&] { return do_constant_propagation(ir); });
    r.run([&] { return linked ? do_constant_variables(ir) : do_constant_variables_in_functions(ir); }, true);
    r.run([&] { return do_constant_folding(ir); });
    r.run([&] { return do_minmax_prune(ir); });
    r.run([&] { return do_cse(ir); });
    r.run([&] { return do_rebalance_tree(ir); });
    r.run([&] { return do_algebraic(ir, native_integers, options); });
    r.run([&] { return lower_jumps(ir, false, false, false); });
    r.run([&] { return lower_vec_index_to_swizzle(ir); });
    r.run([&] { return lower_vector_insert(ir, false); });
    r.run([&] { return do_merge_swizzles(ir); });
    r.run([&] { return do_drop_noop_swizzles(ir); });
    r.run([&] { return do_split_arrays(ir, linked); }, true);
    r.run([&] { return do_remove_redundant_jumps(ir); });
    // The loop analysis only reads the IR: with the two loop passes it is one step.
    r.run([&] {
        bool changed = false;
        loop_analysis_result *loops = analyze_loops(ir);
        if (loops->loops_found) {
            changed |= do_set_loop_controls(ir, loops);
            changed |= do_unroll_loops(ir, loops, options);
        }
        destroy_loop_analysis(loops);
        return changed;
    });
    return r.progress;
}
