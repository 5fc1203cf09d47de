// No-op swizzles: a swizzle selecting every component of its operand in order is its operand.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

class ir_noop_swizzle_visitor : public ir_rvalue_visitor {
public:
    bool progress = false;

    void rewrite_rvalue(ir_rvalue **place) override {
        ir_swizzle *s = *place != nullptr ? (*place)->as_swizzle() : nullptr;
        if (s == nullptr || s->type != s->val->type) return;
        const unsigned n = s->val->type->components();
        for (unsigned i = 0; i < n && i < 4; ++i)
            if (s->component(i) != i) return;
        *place = s->val;
        progress = true;
    }
};

}  // namespace

bool do_drop_noop_swizzles(exec_node_list *instructions) {
    ir_noop_swizzle_visitor v;
    v.run(instructions);
    return v.progress;
}
