// Channel-wise copy propagation: after v.xy = u.zw, a read of v.yx reads u.wz, for scalar and
// vector variables, until either side is written.
#include "glsl/ir_copy_propagation_blocks.h"

namespace {

struct available_channel_copy : exec_node {
    ir_variable *lhs;
    ir_variable *rhs;
    // Destination channels that still hold the copy, one bit each; a swizzle element has meaning
    // only where its bit is set.
    unsigned mask;
    int swizzle[4];  // source channel of each destination channel
};

struct channel_kill : exec_node {
    ir_variable *var;
    unsigned mask;
};

class ir_copy_propagation_elements_visitor
    : public ir_copy_propagation_blocks<ir_rvalue_visitor, ir_copy_propagation_elements_visitor> {
public:

    bool progress = false;

    // Maps each channel read to its recorded source, and replaces the read only if all of them
    // come from one variable. With v.yz = u.zw held as mask 0b0110 and swizzle {0, 2, 3, 0}, a
    // read of v.zy looks up channels 2 and 1, finds source channels 3 and 2, and becomes u.wz. A
    // read of v.xy stays as it is, since x has no source.
    void rewrite_rvalue(ir_rvalue **place) override {
        if (in_assignment_target || *place == nullptr) return;
        ir_rvalue *r = *place;
        ir_dereference_variable *deref = r->as_dereference_variable();
        int read[4] = {0, 1, 2, 3};
        unsigned count;
        if (ir_swizzle *s = r->as_swizzle()) {
            deref = s->val->as_dereference_variable();
            if (deref == nullptr) return;
            for (unsigned i = 0; i < 4; ++i) read[i] = int(s->component(i));
            count = s->type->rows;
        } else if (deref != nullptr) {
            count = deref->type->rows;
        } else {
            return;
        }
        // The arrays here have four slots, and copies are recorded only for trackable
        // destinations, so other reads could not match.
        if (!ir_type_is_trackable(deref->var->type) || count > 4) return;
        ir_variable *source[4] = {nullptr, nullptr, nullptr, nullptr};
        int source_channel[4] = {0, 0, 0, 0};
        for (available_channel_copy *c : exec_list_range<available_channel_copy>(*available_)) {
            if (c->lhs != deref->var) continue;
            for (unsigned i = 0; i < count; ++i) {
                if ((c->mask & (1u << read[i])) == 0) continue;
                source[i] = c->rhs;
                source_channel[i] = c->swizzle[read[i]];
            }
        }
        if (source[0] == nullptr) return;
        // Replacing a read by the same channels of the same variable would change nothing yet
        // report progress.
        bool noop = source[0] == deref->var;
        for (unsigned i = 0; i < count; ++i) {
            if (source[i] != source[0]) return;
            if (source_channel[i] != read[i]) noop = false;
        }
        if (noop) return;
        if (shader_ctx_ == nullptr) shader_ctx_ = ir_node_context(deref);
        unsigned components[4];
        for (unsigned i = 0; i < 4; ++i) components[i] = unsigned(source_channel[i]);
        *place = ir_new<ir_swizzle>(shader_ctx_, ir_new<ir_dereference_variable>(shader_ctx_, source[0]), components, count);
        progress = true;
    }

    ir_visitor_status leave_swizzle(ir_swizzle *) override { return walk_continue; }

    ir_visitor_status leave_assignment(ir_assignment *a) override {
        ir_variable *v = a->lhs->referenced_variable();
        // A write through a plain variable dereference touches just the channels in its write
        // mask; any other target, such as an indexed one, counts as writing all of them.
        if (v != nullptr && ir_type_is_trackable(v->type))
            kill(v, a->lhs->kind == ir_kind_dereference_variable ? (a->write_mask & 0xFu) : ~0u);
        add_copy(a);
        return walk_continue;
    }

    // Makes a separate entry because kill clears mask bits in place, which must not reach the list
    // the original stands in.
    void copy_entry(exec_node *n) {
        const available_channel_copy *c = static_cast<available_channel_copy *>(n);
        append_copy(c->lhs, c->rhs, c->mask, c->swizzle);
    }
    void replay_kill(exec_node *n) {
        const channel_kill *k = static_cast<channel_kill *>(n);
        kill(k->var, k->mask);
    }

private:
    void append_copy(ir_variable *lhs, ir_variable *rhs, unsigned mask, const int swizzle[4]) {
        available_channel_copy *c = new_entry<available_channel_copy>();
        if (c == nullptr) return;
        c->lhs = lhs;
        c->rhs = rhs;
        c->mask = mask;
        for (unsigned i = 0; i < 4; ++i) c->swizzle[i] = swizzle[i];
        available_->append_node(c);
    }

    void kill(ir_variable *v, unsigned mask) {
        for (available_channel_copy *c : exec_list_range<available_channel_copy>(*available_)) {
            // A partial write leaves the copies in the other channels good: after v.xy = u.zw,
            // writing v.x turns mask 0b0011 into 0b0010.
            if (c->lhs == v) {
                c->mask &= ~mask;
                if (c->mask == 0) {
                    c->unlink();
                    // The entry is already unlinked, so the source test below must not unlink it a
                    // second time.
                    continue;
                }
            }
            // The source side has no test per channel: a write to u.x drops the entry even if it
            // reads only u.zw.
            if (c->rhs == v) c->unlink();
        }
        channel_kill *k = new_entry<channel_kill>();
        if (k == nullptr) return;
        k->var = v;
        k->mask = mask;
        kills_->append_node(k);
    }

    void add_copy(ir_assignment *a) {
        if (a->condition != nullptr) return;
        ir_dereference_variable *lhs = a->lhs->as_dereference_variable();
        if (lhs == nullptr || !ir_type_is_trackable(lhs->var->type)) return;
        int source_channels[4] = {0, 1, 2, 3};
        ir_dereference_variable *rhs = a->rhs->as_dereference_variable();
        if (ir_swizzle *s = a->rhs->as_swizzle()) {
            rhs = s->val->as_dereference_variable();
            for (unsigned i = 0; i < 4; ++i) source_channels[i] = int(s->component(i));
        }
        if (rhs == nullptr) return;
        int swizzle[4] = {0, 0, 0, 0};
        unsigned mask = a->write_mask & 0xFu;
        unsigned next = 0;
        // The right side is packed: its components go in order to the set bits of the mask. For
        // v.yw = u.xz, source_channels starts with 0 and 2, so swizzle becomes {0, 0, 0, 2}.
        for (unsigned i = 0; i < 4; ++i)
            if ((mask & (1u << i)) != 0) swizzle[i] = source_channels[next++];
        if (lhs->var == rhs->var) {
            // A channel read from a channel this assignment writes does not hold a copy.
            for (unsigned i = 0; i < 4; ++i)
                if ((a->write_mask & (1u << source_channels[i])) != 0) mask &= ~(1u << i);
        }
        append_copy(lhs->var, rhs->var, mask, swizzle);
    }

    void *shader_ctx_ = nullptr;
};

}  // namespace

bool do_copy_propagation_elements(exec_node_list *instructions) {
    ir_copy_propagation_elements_visitor v;
    ir_walk_list(&v, instructions, true);
    return v.progress;
}
