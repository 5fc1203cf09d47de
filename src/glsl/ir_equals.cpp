// Structural equality of value subtrees. Only constants, expressions, swizzles, textures and
// variable and array dereferences can be equal; every other node compares unequal.
#include <string.h>

#include "glsl/ir.h"

// Compares two value trees node by node: each equals casts the other node to its own class, gives
// false when that yields null, checks its own fields and then recurses into its children. Types
// are compared by descriptor pointer. The ignore kind is handed down unchanged and matters to
// swizzles alone, where it drops the mask from the comparison.
bool ir_constant::equals(const ir_instruction *other, ir_node_kind) const {
    const ir_constant *c = other->as_constant();
    if (c == nullptr || c->type != type) return false;
    // Bits, not values: 0.0 and -0.0 differ, two NaNs with the same bits are equal.
    const unsigned n = type->components() < 16 ? type->components() : 16;
    for (unsigned i = 0; i < n; ++i) {
        // The types are identical here, so one kind selects the member to read in both constants.
        switch (type->base_kind) {
        case GLSL_KIND_DOUBLE:
            if (memcmp(&value.d[i], &c->value.d[i], sizeof(double)) != 0) return false;
            break;
        case GLSL_KIND_BOOL:
            if (value.b[i] != c->value.b[i]) return false;
            break;
        default:
            if (value.u[i] != c->value.u[i]) return false;
            break;
        }
    }
    return true;
}

bool ir_dereference_variable::equals(const ir_instruction *other, ir_node_kind) const {
    const ir_dereference_variable *d = const_cast<ir_instruction *>(other)->as_dereference_variable();
    // Identity of the variable object decides: two variables with equal names and types do not
    // match.
    return d != nullptr && d->var == var;
}

bool ir_dereference_array::equals(const ir_instruction *other, ir_node_kind ignore) const {
    const ir_dereference_array *d = const_cast<ir_instruction *>(other)->as_dereference_array();
    // The index is compared as a tree, type included, so a[1] and a[1u] differ.
    return d != nullptr && d->type == type && array->equals(d->array, ignore) &&
           index->equals(d->index, ignore);
}

bool ir_swizzle::equals(const ir_instruction *other, ir_node_kind ignore) const {
    const ir_swizzle *s = const_cast<ir_instruction *>(other)->as_swizzle();
    if (s == nullptr || s->type != type) return false;
    // With swizzles ignored, v.xy equals v.yx, but v.xyz still differs from both because the type
    // was compared first.
    if (ignore != ir_kind_swizzle && (mask & 0xFFu) != (s->mask & 0xFFu)) return false;
    return val->equals(s->val, ignore);
}

bool ir_texture::equals(const ir_instruction *other, ir_node_kind ignore) const {
    const ir_texture *t = const_cast<ir_instruction *>(other)->as_texture();
    if (t == nullptr || t->type != type || t->op != op) return false;
    if (!ir_nullable_equals(coordinate, t->coordinate, ignore) ||
        !ir_nullable_equals(projector, t->projector, ignore) ||
        !ir_nullable_equals(shadow_comparator, t->shadow_comparator, ignore) ||
        !ir_nullable_equals(offset, t->offset, ignore))
        return false;
    if (!sampler->equals(t->sampler, ignore)) return false;
    // Must come before the uses_level_info() test, which is also true for ir_txd and would leave
    // derivative_y uncompared.
    if (op == ir_txd) {
        return ir_nullable_equals(level_info, t->level_info, ignore) &&
               ir_nullable_equals(derivative_y, t->derivative_y, ignore);
    }
    if (uses_level_info()) return ir_nullable_equals(level_info, t->level_info, ignore);
    return true;
}

bool ir_expression::equals(const ir_instruction *other, ir_node_kind ignore) const {
    const ir_expression *e = const_cast<ir_instruction *>(other)->as_expression();
    if (e == nullptr || e->type != type || e->operation != operation) return false;
    const unsigned n = num_operands();
    // Equal operation and type imply equal operand counts, so this node's count serves both.
    // Operands are compared position by position: a + b does not equal b + a.
    for (unsigned i = 0; i < n && i < 4; ++i) {
        if (!operands[i]->equals(e->operands[i], ignore)) return false;
    }
    return true;
}
