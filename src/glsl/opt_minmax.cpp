// Min/max pruning: min and max operations whose result constant bounds already decide are
// replaced by the operand that wins.
#include "glsl/ir_builder.h"
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

// Outcome of comparing two constants over all their components. The plain less and greater are
// strict in each component, the or_equal forms have ties in some, and mixed means each side is
// smaller somewhere, so neither constant can stand for the min or max.
enum bound_comparison { less = 0, less_or_equal = 1, equal = 2, greater_or_equal = 3, greater = 4, mixed = 5 };

// Inclusive bounds of a value; null means that side is unknown. The pointers can refer to
// constants still used in the tree, so they are read and not written through.
struct value_bounds {
    ir_constant *low;
    ir_constant *high;
};

double component_as_double(const ir_constant *c, unsigned i, uint32_t kind) {
    switch (kind) {
    case GLSL_KIND_UINT: return double(c->value.u[i]);
    case GLSL_KIND_INT: return double(c->value.i[i]);
    case GLSL_KIND_FLOAT: return double(c->value.f[i]);
    default: return c->value.d[i];
    }
}

// Records which relations occur among the component pairs, then folds them into one result. (1, 2)
// against (1, 3) finds equal and less, giving less_or_equal; (1, 5) against scalar 3 finds less
// and greater, giving mixed.
bound_comparison compare_components(const ir_constant *a, const ir_constant *b) {
    const unsigned na = a->type->components(), nb = b->type->components();
    const unsigned n = na > nb ? na : nb;
    bool found_less = false, found_greater = false, found_equal = false;
    // The kind comes from a alone, so both constants must share a base kind.
    const uint32_t kind = a->type->base_kind;
    for (unsigned i = 0; i < n && i < 16; ++i) {
        // A scalar has one component, so index 0 is reused against each component of the other
        // side.
        const unsigned ia = a->type->is_scalar() ? 0 : i, ib = b->type->is_scalar() ? 0 : i;
        bool lt, gt;
        if (kind == GLSL_KIND_UINT) {
            lt = a->value.u[ia] < b->value.u[ib];
            gt = a->value.u[ia] > b->value.u[ib];
        } else if (kind == GLSL_KIND_INT) {
            lt = a->value.i[ia] < b->value.i[ib];
            gt = a->value.i[ia] > b->value.i[ib];
        } else {
            const double x = component_as_double(a, ia, kind), y = component_as_double(b, ib, kind);
            lt = x < y;
            gt = x > y;
        }
        if (lt) found_less = true;
        else if (gt) found_greater = true;
        else found_equal = true;
    }
    if (found_less && found_greater) return mixed;
    if (!found_equal) return found_less ? less : greater;
    if (found_less) return less_or_equal;
    if (found_greater) return greater_or_equal;
    return equal;
}

// mixed fails both tests, so an undecided comparison does not drop an operand.
bool is_less_or_equal(bound_comparison c) { return c == less || c == less_or_equal || c == equal; }
bool is_greater_or_equal(bound_comparison c) { return c == equal || c == greater_or_equal || c == greater; }

// When one constant wins throughout, that constant itself is returned, not a copy, and it can be a
// scalar even if the other is a vector.
ir_constant *combine(ir_constant *a, ir_constant *b, bool take_max) {
    const bound_comparison order = compare_components(a, b);
    if (order != mixed) {
        const bool a_first = order == less || order == less_or_equal;
        return take_max ? (a_first ? b : a) : (a_first ? a : b);
    }
    // Neither side wins throughout, so a copy of a is overwritten where b wins, which leaves a
    // intact for its other uses. The min of (1, 5) and (3, 2) becomes (1, 2).
    ir_constant *c = static_cast<ir_constant *>(a->clone(ir_node_context(a), nullptr));
    if (c == nullptr) return a;
    const uint32_t kind = c->type->base_kind;
    for (unsigned i = 0; i < c->type->components() && i < 16; ++i) {
        const unsigned ib = b->type->is_scalar() ? 0 : i;
        bool b_smaller;
        if (kind == GLSL_KIND_UINT) b_smaller = b->value.u[ib] < c->value.u[i];
        else if (kind == GLSL_KIND_INT) b_smaller = b->value.i[ib] < c->value.i[i];
        else b_smaller = component_as_double(b, ib, kind) < component_as_double(c, i, kind);
        const bool b_larger = kind == GLSL_KIND_UINT  ? b->value.u[ib] > c->value.u[i]
                              : kind == GLSL_KIND_INT ? b->value.i[ib] > c->value.i[i]
                                                      : component_as_double(b, ib, kind) > component_as_double(c, i, kind);
        if ((take_max && b_larger) || (!take_max && b_smaller)) {
            // This relies on u, i and f sharing storage: copying u carries int and float bits
            // unchanged, while a double needs its wider member.
            if (kind == GLSL_KIND_DOUBLE) c->value.d[i] = b->value.d[ib];
            else c->value.u[i] = b->value.u[ib];
        }
    }
    return c;
}

ir_constant *min_of(ir_constant *a, ir_constant *b) { return combine(a, b, false); }
ir_constant *max_of(ir_constant *a, ir_constant *b) { return combine(a, b, true); }

bool is_minmax(const ir_rvalue *r) {
    const ir_expression *e = r != nullptr ? const_cast<ir_rvalue *>(r)->as_expression() : nullptr;
    return e != nullptr && (e->operation == ir_op_min || e->operation == ir_op_max);
}

value_bounds range_of(ir_rvalue *r) {
    if (ir_constant *c = r->as_constant()) return {c, c};
    if (!is_minmax(r)) return {nullptr, nullptr};
    ir_expression *e = r->as_expression();
    const value_bounds r0 = range_of(e->operands[0]), r1 = range_of(e->operands[1]);
    if (e->operation == ir_op_min) {
        // A min is at most either operand, so one known high is enough, but its low needs both.
        // min(x, 3) gets no low and a high of 3.
        ir_constant *low = r0.low != nullptr && r1.low != nullptr ? min_of(r0.low, r1.low) : nullptr;
        ir_constant *high = r0.high != nullptr && r1.high != nullptr ? min_of(r0.high, r1.high)
                                                                     : (r0.high != nullptr ? r0.high : r1.high);
        return {low, high};
    }
    // The mirror case: one known low bounds a max from below, while its high needs both operands.
    ir_constant *low = r0.low != nullptr && r1.low != nullptr ? max_of(r0.low, r1.low)
                                                              : (r0.low != nullptr ? r0.low : r1.low);
    ir_constant *high = r0.high != nullptr && r1.high != nullptr ? max_of(r0.high, r1.high) : nullptr;
    return {low, high};
}

// Keeps the tighter bound on each side, the larger low and the smaller high. A null bound imposes
// nothing, so the other one is taken.
value_bounds intersect(value_bounds a, value_bounds b) {
    ir_constant *low = a.low != nullptr && b.low != nullptr ? max_of(a.low, b.low) : (a.low != nullptr ? a.low : b.low);
    ir_constant *high =
        a.high != nullptr && b.high != nullptr ? min_of(a.high, b.high) : (a.high != nullptr ? a.high : b.high);
    return {low, high};
}

class ir_minmax_visitor : public ir_rvalue_enter_visitor {
public:
    bool progress = false;

    // Returns what replaces e: e itself with its operands pruned in place, one of its operands, or
    // a folded constant. base holds the limits set by enclosing min and max operations. In
    // min(min(x, 5), 3) the inner min gets a base.high of 3; its 5 lies above that, so x alone
    // remains and the whole becomes min(x, 3).
    ir_rvalue *prune(ir_expression *e, value_bounds base) {
        const bool is_max = e->operation == ir_op_max;
        const value_bounds ranges[2] = {range_of(e->operands[0]), range_of(e->operands[1])};
        bound_comparison last = equal;
        for (unsigned i = 0; i < 2; ++i) {
            const unsigned j = 1 - i;
            bool never = false;
            // A max operand is judged by its high and a min operand by its low, the most
            // favourable value it can reach. For max(min(x, 2), 4), the high 2 is compared with
            // the low 4 and the constant 4 is kept.
            if (is_max && ranges[i].high != nullptr) {
                if (ranges[j].low != nullptr && is_less_or_equal(last = compare_components(ranges[i].high, ranges[j].low)))
                    never = true;
                else if (base.low != nullptr && is_less_or_equal(last = compare_components(ranges[i].high, base.low)))
                    never = true;
            } else if (!is_max && ranges[i].low != nullptr) {
                if (ranges[j].high != nullptr &&
                    is_greater_or_equal(last = compare_components(ranges[i].low, ranges[j].high)))
                    never = true;
                else if (base.high != nullptr &&
                         is_greater_or_equal(last = compare_components(ranges[i].low, base.high)))
                    never = true;
            }
            if (never) {
                progress = true;
                // The surviving operand takes e's place under the same enclosing operations, so it
                // is pruned with the same base.
                ir_rvalue *other = e->operands[j];
                return is_minmax(other) ? prune(other->as_expression(), base) : other;
            }
            if (last == mixed && e->operands[0]->as_constant() != nullptr && e->operands[1]->as_constant() != nullptr)
                return combine(e->operands[0]->as_constant(), e->operands[1]->as_constant(), is_max);
        }
        for (unsigned i = 0; i < 2; ++i) {
            if (!is_minmax(e->operands[i])) continue;
            value_bounds limit = ranges[1 - i];
            // In a max, the other operand's low hides smaller values here, but its high caps
            // nothing; a min is the reverse.
            if (is_max) limit.high = nullptr;
            else limit.low = nullptr;
            e->operands[i] = prune(e->operands[i]->as_expression(), intersect(limit, base));
        }
        // Pruning can leave two constants where there were nested operations, so folding is tried
        // here.
        ir_constant *c0 = e->operands[0]->as_constant(), *c1 = e->operands[1]->as_constant();
        if (c0 != nullptr && c1 != nullptr) return combine(c0, c1, is_max);
        return e;
    }

    void rewrite_rvalue(ir_rvalue **place) override {
        if (!is_minmax(*place)) return;
        ir_expression *e = (*place)->as_expression();
        ir_rvalue *result = prune(e, {nullptr, nullptr});
        if (result == e) return;
        // The winner can be a scalar where e was a vector, as when max(min(v, 1.0), 2.0) becomes
        // 2.0. Repeating component 0 keeps the type that the surrounding code expects.
        if (result->type->is_scalar() && e->type->is_vector())
            result = ir_build_swizzle(result, 0, e->type->rows);
        *place = result;
        progress = true;
    }
};

}  // namespace

bool do_minmax_prune(exec_node_list *instructions) {
    ir_minmax_visitor v;
    v.run(instructions);
    return v.progress;
}
