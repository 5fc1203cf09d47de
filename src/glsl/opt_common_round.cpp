// The common optimisation round: every pass once, in the compile driver's order; every pass
// runs whatever the earlier ones reported, unless the loop's memo shows that it would find
// nothing to do: its last run changed nothing, and no change since may have given it work.
#include "glsl/glsl_compiler_context.h"
#include "glsl/ir_optimization.h"
#include "glsl/loop_analysis.h"

namespace {

// The passes of the round, by memo slot, in the round's order.
enum round_slot : unsigned {
    slot_lower_sub,
    slot_inlining,
    slot_dead_functions,
    slot_split_structures,
    slot_if_simplification,
    slot_flatten_ifs,
    slot_conditional_discard,
    slot_copy_propagation,
    slot_copy_propagation_elements,
    slot_vectorize_or_flip,
    slot_dead_code,
    slot_dead_code_local,
    slot_grafting,
    slot_constant_propagation,
    slot_constant_variables,
    slot_constant_folding,
    slot_minmax,
    slot_cse,
    slot_rebalance,
    slot_algebraic,
    slot_jumps,
    slot_vec_index,
    slot_vector_insert,
    slot_merge_swizzles,
    slot_noop_swizzles,
    slot_split_arrays,
    slot_redundant_jumps,
    slot_loops,
    slot_count
};
static_assert(slot_count <= glsl_passes_memo::kSlots, "every pass of the round has a memo slot");

constexpr uint32_t slot_bit(round_slot s) { return uint32_t(1) << s; }

// What a change may give the passes to do: the slots it wakes. A pass whose change may give
// any pass new work wakes all.
constexpr uint32_t kWakesAll = ~uint32_t(0);
// Grafting moves a value into its one read and drops the write (and the declaration of a local
// of a body): every other variable keeps its reads and writes in their order, so the dead-code
// passes find nothing new, and it makes no subtraction. A declaration it leaves unreferenced
// (a global's) is the dead-code pass's to take.
constexpr uint32_t kGraftingWakes = kWakesAll & ~(slot_bit(slot_lower_sub) | slot_bit(slot_dead_code) | slot_bit(slot_dead_code_local));
// A comparison inversion (!(a < b) becoming a >= b) keeps the operands, and with them every
// read, every constant and the statements: the flow, copy, dead-code, constant and min/max
// passes and structure splitting find nothing new. Node counts and depths shrink (inlining,
// grafting) and equal expressions may appear (common subexpressions, vectorisation).
constexpr uint32_t kInversionWakes =
    kWakesAll & ~(slot_bit(slot_lower_sub) | slot_bit(slot_split_structures) | slot_bit(slot_if_simplification) |
                  slot_bit(slot_flatten_ifs) | slot_bit(slot_conditional_discard) | slot_bit(slot_copy_propagation) |
                  slot_bit(slot_copy_propagation_elements) | slot_bit(slot_dead_code) | slot_bit(slot_dead_code_local) |
                  slot_bit(slot_constant_propagation) | slot_bit(slot_constant_variables) |
                  slot_bit(slot_constant_folding) | slot_bit(slot_minmax));

uint32_t wakes_all_if(bool changed) { return changed ? kWakesAll : 0; }

// Runs the passes of one round, each in its own memo slot.
class round_runner {
public:
    round_runner(glsl_passes_memo *memo, bool linked) : memo_(memo), linked_(linked) {}
    bool progress = false;

    // `pass` answers the slots its change wakes (0: it changed nothing). `form_by_link`: the
    // pass is another one in the linked round than in the compile's.
    template <typename Pass>
    void run(round_slot slot, Pass &&pass, bool form_by_link = false) {
        const bool remembered = memo_ != nullptr;
        const uint32_t bit = slot_bit(slot);
        const bool same_form = !form_by_link || ((memo_ != nullptr && (memo_->compile_forms & bit) != 0) == !linked_);
        if (remembered && same_form && memo_->quiet_at[slot] == memo_->changes + 1) return;
        const uint32_t wakes = pass();
        progress |= wakes != 0;
        if (!remembered) return;
        if (form_by_link) memo_->compile_forms = linked_ ? memo_->compile_forms & ~bit : memo_->compile_forms | bit;
        if (wakes != 0) {
            memo_->changed(wakes);
            memo_->quiet_at[slot] = (wakes & bit) != 0 ? 0 : memo_->changes + 1;
        } else {
            memo_->quiet_at[slot] = memo_->changes + 1;
        }
    }

private:
    glsl_passes_memo *memo_;
    bool linked_;
};

}  // namespace

bool glsl_common_passes_round(exec_node_list *ir, bool linked, bool uniform_locations_assigned,
                              const gl_compiler_options *options, bool native_integers, glsl_passes_memo *memo) {
    round_runner r(memo, linked);
    r.run(slot_lower_sub, [&] { return wakes_all_if(lower_instructions(ir, LOWER_INSTR_SUB)); });
    if (linked) {
        // Calls the inlining budget leaves are found by the link, which then fails.
        r.run(slot_inlining, [&] { return wakes_all_if(do_function_inlining(ir)); });
        r.run(slot_dead_functions, [&] { return wakes_all_if(do_dead_functions(ir)); });
        r.run(slot_split_structures, [&] { return wakes_all_if(do_split_structures(ir)); });
    }
    r.run(slot_if_simplification, [&] { return wakes_all_if(do_if_simplification(ir)); });
    r.run(slot_flatten_ifs, [&] { return wakes_all_if(do_flatten_nested_ifs(ir)); });
    r.run(slot_conditional_discard, [&] { return wakes_all_if(do_conditional_discard(ir)); });
    r.run(slot_copy_propagation, [&] { return wakes_all_if(do_copy_propagation(ir)); });
    r.run(slot_copy_propagation_elements, [&] { return wakes_all_if(do_copy_propagation_elements(ir)); });
    if (options && options->optimize_for_aos)
        r.run(slot_vectorize_or_flip, [&] { return wakes_all_if(linked ? do_vectorize(ir) : do_flip_matrices(ir)); }, true);
    r.run(slot_dead_code, [&] {
        return wakes_all_if(linked ? do_dead_code(ir, uniform_locations_assigned) : do_dead_code_in_functions(ir));
    }, true);
    r.run(slot_dead_code_local, [&] { return wakes_all_if(do_dead_code_local(ir)); });
    r.run(slot_grafting, [&] {
        bool left_declarations = false;
        if (!do_tree_grafting_noting_declarations(ir, &left_declarations)) return uint32_t(0);
        return left_declarations ? kWakesAll : kGraftingWakes;
    });
    r.run(slot_constant_propagation, [&] { return wakes_all_if(do_constant_propagation(ir)); });
    r.run(slot_constant_variables, [&] {
        return wakes_all_if(linked ? do_constant_variables(ir) : do_constant_variables_in_functions(ir));
    }, true);
    r.run(slot_constant_folding, [&] { return wakes_all_if(do_constant_folding(ir)); });
    r.run(slot_minmax, [&] { return wakes_all_if(do_minmax_prune(ir)); });
    r.run(slot_cse, [&] { return wakes_all_if(do_cse(ir)); });
    r.run(slot_rebalance, [&] { return wakes_all_if(do_rebalance_tree(ir)); });
    r.run(slot_algebraic, [&] {
        bool beyond_inversions = false;
        if (!do_algebraic(ir, native_integers, options, &beyond_inversions)) return uint32_t(0);
        return beyond_inversions ? kWakesAll : kInversionWakes;
    });
    r.run(slot_jumps, [&] { return wakes_all_if(lower_jumps(ir, false, false, false)); });
    r.run(slot_vec_index, [&] { return wakes_all_if(lower_vec_index_to_swizzle(ir)); });
    r.run(slot_vector_insert, [&] { return wakes_all_if(lower_vector_insert(ir, false)); });
    r.run(slot_merge_swizzles, [&] { return wakes_all_if(do_merge_swizzles(ir)); });
    r.run(slot_noop_swizzles, [&] { return wakes_all_if(do_drop_noop_swizzles(ir)); });
    r.run(slot_split_arrays, [&] { return wakes_all_if(do_split_arrays(ir, linked)); }, true);
    r.run(slot_redundant_jumps, [&] { return wakes_all_if(do_remove_redundant_jumps(ir)); });
    // The loop analysis only reads the IR: with the two loop passes it is one step.
    r.run(slot_loops, [&] {
        bool changed = false;
        loop_analysis_result *loops = analyze_loops(ir);
        if (loops->loops_found) {
            changed |= do_set_loop_controls(ir, loops);
            changed |= do_unroll_loops(ir, loops, options);
        }
        destroy_loop_analysis(loops);
        return wakes_all_if(changed);
    });
    return r.progress;
}
