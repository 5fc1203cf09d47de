// Swizzle merging: a swizzle of a swizzle becomes one swizzle of the inner operand.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

class ir_swizzle_swizzle_visitor : public ir_hierarchical_visitor {
public:
    bool progress = false;

    // Slot i of the outer swizzle picks a slot of the inner one, which names the component of the
    // inner operand. For v.wzyx.xy, slots 0 and 1 pick components 3 and 2, giving v.wz.
    ir_visitor_status enter_swizzle(ir_swizzle *outer) override {
        ir_swizzle *inner = outer->val->as_swizzle();
        if (inner == nullptr) return walk_continue;
        uint32_t mask = outer->mask;
        for (unsigned i = 0; i < outer->count() && i < 4; ++i) {
            const unsigned picked = inner->component(outer->component(i));
            // Each slot holds two bits at 2 * i, cleared before the new pick goes in.
            mask = (mask & ~(3u << (2 * i))) | (picked << (2 * i));
        }
        outer->mask = mask;
        outer->val = inner->val;
        progress = true;
        return walk_continue;
    }
};

}  // namespace

bool do_merge_swizzles(exec_node_list *instructions) {
    ir_swizzle_swizzle_visitor v;
    v.run(instructions);
    return v.progress;
}
