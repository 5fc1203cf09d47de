// Vectorisation: consecutive single-component assignments to one variable whose right sides
// differ only in the components they select become one vector assignment.
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

// Collects assignments by destination channel and merges them in place. Entering an assignment
// decides whether the open group must end first, the hooks for nodes inside it can disqualify it,
// and leaving it records it if it still qualifies. A flush keeps the last assignment of a group of
// two or more, unlinks the others and walks the kept right side to widen it. The group lives in
// the visitor between statements, so branches, loops and calls flush it, and so does the end of
// the walk.
struct widen_data {
    uint32_t mask;
    unsigned count;
};

// Rewrites the kept right side to the wider form.
void widen(ir_instruction *ir, void *data) {
    const widen_data *w = static_cast<const widen_data *>(data);
    if (ir_expression *e = ir->as_expression()) {
        if (!e->type->is_void()) e->type = glsl_type_vec_of_kind(e->type->base_kind, w->count);
        const unsigned n = ir_expression_operand_count(e);
        for (unsigned i = 0; i < n && i < 4; ++i) {
            ir_rvalue *op = e->operands[i];
            // Nested expressions and swizzles are widened on their own visit. Another scalar
            // operand has no components to select, so it is repeated: with count 3, f in a.x * f
            // becomes f.xxx.
            if (op == nullptr || !op->type->is_scalar() || op->as_expression() != nullptr || op->as_swizzle() != nullptr)
                continue;
            const unsigned xs[4] = {0, 0, 0, 0};
            ir_swizzle *splat = ir_new<ir_swizzle>(ir_node_context(e), op, xs, w->count);
            if (splat != nullptr) e->operands[i] = splat;
        }
        return;
    }
    if (ir_swizzle *s = ir->as_swizzle()) {
        // Only a swizzle of a numeric vector takes the group's channels; one over a scalar keeps
        // its mask, as there is just one component to repeat.
        if (s->val->type->is_numeric() && s->val->type->columns == 1 && s->val->type->is_vector()) s->mask = w->mask;
        s->type = glsl_type_vec_of_kind(s->type->base_kind, w->count);
    }
}

class ir_vectorize_visitor : public ir_hierarchical_visitor {
public:
    bool progress = false;

    void clear() {
        for (ir_assignment *&a : assignments_) a = nullptr;
        current_ = nullptr;
        last_ = nullptr;
        channels_ = 0;
        has_swizzle_ = false;
    }

    // Ends the open group. A group of one channel is left as it was, but the state is cleared
    // either way.
    void flush() {
        if (last_ != nullptr && channels_ >= 2) {
            unsigned components[4] = {0, 0, 0, 0};
            unsigned count = 0, write_mask = 0;
            for (unsigned c = 0; c < 4; ++c) {
                if (assignments_[c] == nullptr) continue;
                components[count++] = c;
                write_mask |= 1u << c;
            }
            // Sources are packed in channel order, two bits each, below the count. Writes to x and
            // z give components {0, 2}, count 2, write mask 0b101 and selector bits 0 | 2 << 2 =
            // 8.
            uint32_t swizzle_mask = count << ir_swizzle_mask::count_shift;
            for (unsigned i = 0; i < count; ++i) swizzle_mask |= components[i] << (2 * i);
            widen_data w{swizzle_mask, count};
            last_->write_mask = write_mask;
            for (ir_assignment *a : assignments_)
                if (a != nullptr && a != last_) a->unlink();
            ir_walk_with_callbacks(last_->rhs, widen, &w, nullptr);
            progress = true;
        }
        clear();
    }

    ir_visitor_status enter_assignment(ir_assignment *a) override {
        bool flush_first = a->condition != nullptr || channels_ >= 4;
        const unsigned mask = a->write_mask & 0xFu;
        // Clearing the lowest set bit leaves zero only for a single channel: 0b0100 passes, while
        // 0b0110 leaves 0b0100 and ends the group.
        if (!flush_first && (mask == 0 || (mask & (mask - 1)) != 0)) flush_first = true;
        if (!flush_first) {
            component_ = unsigned(__builtin_ctz(mask));
            // A channel already taken, another destination, or a right side that differs in more
            // than its swizzles starts a new group.
            if (assignments_[component_] != nullptr || (last_ != nullptr && !a->lhs->equals(last_->lhs)) ||
                (last_ != nullptr && !a->rhs->equals(last_->rhs, ir_kind_swizzle)))
                flush_first = true;
        }
        if (flush_first) flush();
        // Computed again because the earlier tests may have skipped it; the zero check matters, as
        // __builtin_ctz(0) is undefined. current_ is set after the flush, which would otherwise
        // reset it.
        if (mask != 0) component_ = unsigned(__builtin_ctz(mask));
        current_ = a;
        return walk_continue;
    }

    ir_visitor_status enter_swizzle(ir_swizzle *s) override {
        if (current_ != nullptr) {
            // The selected component must match the written one: v.y = a.y qualifies, v.y = a.x
            // does not.
            if (s->component(0) == component_) has_swizzle_ = true;
            else current_ = nullptr;
        }
        return walk_continue;
    }
    ir_visitor_status enter_dereference_array(ir_dereference_array *) override {
        // Swizzles inside an index do not follow the written channel, and widening them would
        // break the scalar index.
        current_ = nullptr;
        return walk_continue_with_parent;
    }
    ir_visitor_status enter_texture(ir_texture *) override {
        current_ = nullptr;
        return walk_continue_with_parent;
    }
    ir_visitor_status enter_expression(ir_expression *e) override {
        switch (e->operation) {
        // These operations do not work channel by channel, so widening their operands would change
        // the result.
        case ir_op_any:
        case ir_op_all_equal:
        case ir_op_any_nequal:
        case ir_op_dot:
        case ir_op_vector: current_ = nullptr; return walk_continue_with_parent;
        default: return walk_continue;
        }
    }
    ir_visitor_status leave_assignment(ir_assignment *) override {
        // A right side without a swizzle is not recorded: a bare scalar variable, for example, has
        // nothing that widen could rewrite.
        if (has_swizzle_ && current_ != nullptr) {
            assignments_[component_] = current_;
            channels_++;
            last_ = current_;
        }
        current_ = nullptr;
        has_swizzle_ = false;
        return walk_continue;
    }

    ir_visitor_status enter_if(ir_if *i) override {
        flush();
        // Flushing around each branch keeps assignments from different paths out of one group.
        const ir_visitor_status s = ir_walk_list(this, &i->then_list, true);
        flush();
        if (s != walk_stop) ir_walk_list(this, &i->else_list, true);
        flush();
        return walk_continue_with_parent;
    }
    ir_visitor_status enter_loop(ir_loop *l) override {
        flush();
        ir_walk_list(this, &l->body, true);
        flush();
        return walk_continue_with_parent;
    }
    // Writes must not move across what may read them: a call, an emitted vertex, a primitive
    // end or a barrier ends the group.
    ir_visitor_status enter_call(ir_call *) override {
        flush();
        return walk_continue_with_parent;
    }
    ir_visitor_status enter_emit_vertex(ir_emit_vertex *) override {
        flush();
        return walk_continue_with_parent;
    }
    ir_visitor_status enter_end_primitive(ir_end_primitive *) override {
        flush();
        return walk_continue_with_parent;
    }
    ir_visitor_status visit_barrier(ir_barrier *) override {
        flush();
        return walk_continue;
    }

private:
    // Indexed by destination channel; null where the open group has no write.
    ir_assignment *assignments_[4] = {nullptr, nullptr, nullptr, nullptr};
    // The assignment being visited; null once something in it rules it out.
    ir_assignment *current_ = nullptr;
    ir_assignment *last_ = nullptr;
    int channels_ = 0;
    bool has_swizzle_ = false;
    unsigned component_ = 0;
};

}  // namespace

bool do_vectorize(exec_node_list *instructions) {
    ir_vectorize_visitor v;
    v.run(instructions);
    // The last group may have no later statement to end it.
    v.flush();
    return v.progress;
}
