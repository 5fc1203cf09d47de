// Loop controls: loops that never run a full iteration go, and exit tests the limiting one
// makes redundant are removed.
#include "glsl/loop_analysis.h"

namespace {

// Uses the results of loop analysis to delete whole loops whose limiting exit test allows zero
// iterations, and otherwise to drop the other exit tests with a known count. It edits the shared
// loop_info as well as the instructions, so the analysis still fits the code when unrolling reads
// it.
class loop_control_visitor : public ir_hierarchical_visitor {
public:
    explicit loop_control_visitor(loop_analysis_result *loops) : loops_(loops) {}
    bool progress = false;

    ir_visitor_status leave_loop(ir_loop *l) override {
        loop_info *info = loops_->get(l);
        if (info == nullptr) return walk_continue;
        if (info->limiting_exit_test != nullptr && info->limiting_exit_test->iteration_count == 0) {
            l->unlink();
            progress = true;
            return walk_continue;
        }
        for (loop_exit_test *t : exec_list_range<loop_exit_test>(info->exit_tests)) {
            // A negative count marks a test that must stay, and a null next one that is already
            // unlinked.
            if (t->iteration_count < 0 || t == info->limiting_exit_test || t->if_stmt->next == nullptr) continue;
            t->if_stmt->unlink();
            // Unrolling decides by jump_count, so each removed exit has to leave the count too.
            info->jump_count--;
            progress = true;
        }
        return walk_continue;
    }

private:
    loop_analysis_result *loops_;
};

}  // namespace

bool do_set_loop_controls(exec_node_list *instructions, loop_analysis_result *loops) {
    loop_control_visitor v(loops);
    ir_walk_list(&v, instructions, true);
    return v.progress;
}
