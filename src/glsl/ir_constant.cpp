// Constants: construction, component access with its conversions, copies and comparisons.
#include <math.h>
#include <string.h>

#include "glsl/ir.h"
#include "glsl/ir_numeric.h"
#include "util/pool.h"

namespace {

// Component i of c converted to the kind `to`, as component access converts.
void store_converted(ir_constant *dst, unsigned at, const ir_constant *src, unsigned i) {
    // The destination's kind selects both the slot array and the getter, so int 3 stored into a
    // float constant becomes 3.0f. The destination type must be set before the call; any other
    // kind writes nothing.
    switch (dst->type->base_kind) {
    case GLSL_KIND_UINT: dst->value.u[at] = src->get_uint_component(i); break;
    case GLSL_KIND_INT: dst->value.i[at] = src->get_int_component(i); break;
    case GLSL_KIND_FLOAT: dst->value.f[at] = src->get_float_component(i); break;
    case GLSL_KIND_DOUBLE: dst->value.d[at] = src->get_double_component(i); break;
    case GLSL_KIND_BOOL: dst->value.b[at] = src->get_bool_component(i) ? 1 : 0; break;
    default: break;
    }
}

// Component i as the list constructor converts it: to uint from float or double through a
// 64-bit integer. A float gives bool != 0.0, as get_bool_component and the evaluator do.
void store_list_converted(ir_constant *dst, unsigned at, const ir_constant *src, unsigned i) {
    const uint32_t from = src->type->base_kind;
    if (from > GLSL_KIND_BOOL) return;  // other kinds convert to zero: the storage is clear
    // get_uint_component takes float values through a signed 32-bit integer, whose range ends at
    // 2147483647. The value 3000000000.0f fits uint32_t but not that integer, so the conversions
    // from float and double to uint do not use store_converted.
    if (dst->type->base_kind == GLSL_KIND_UINT && from == GLSL_KIND_FLOAT) {
        dst->value.u[at] = ir_float_to_uint_via_int64(src->value.f[i]);
        return;
    }
    if (dst->type->base_kind == GLSL_KIND_UINT && from == GLSL_KIND_DOUBLE) {
        dst->value.u[at] = ir_double_to_uint_via_int64(src->value.d[i]);
        return;
    }
    store_converted(dst, at, src, i);
}

// Copies bits without conversion, so both constants must have the same kind. The default case also
// serves int and float, because the 32-bit arrays of the value area share storage.
void copy_component_raw(ir_constant *dst, unsigned at, const ir_constant *src, unsigned i) {
    switch (dst->type->base_kind) {
    case GLSL_KIND_DOUBLE: dst->value.d[at] = src->value.d[i]; break;
    case GLSL_KIND_BOOL: dst->value.b[at] = src->value.b[i]; break;
    default: dst->value.u[at] = src->value.u[i]; break;
    }
}

}  // namespace

ir_constant::ir_constant(const glsl_type_desc *t, const ir_constant_data *data) : ir_rvalue(ir_kind_constant) {
    type = t;
    memcpy(&value, data, sizeof value);
}

namespace {
// A vector of n components of one kind holding v; the error type for n outside 1-4.
template <typename T>
ir_constant *splat(void *mem_ctx, const glsl_type_desc *type, T (ir_constant_data::*view)[16], T v, unsigned n) {
    ir_constant *c = ir_new<ir_constant>(mem_ctx);
    if (c == nullptr) return nullptr;
    c->type = type;
    for (unsigned i = 0; i < n && i < 4; ++i) (c->value.*view)[i] = v;
    return c;
}
}  // namespace

ir_constant *ir_constant::from_float(void *mem_ctx, float v, unsigned n) {
    return splat(mem_ctx, glsl_type_float_vec(n), &ir_constant_data::f, v, n);
}
ir_constant *ir_constant::from_double(void *mem_ctx, double v, unsigned n) {
    return splat(mem_ctx, glsl_type_double_vec(n), &ir_constant_data::d, v, n);
}
ir_constant *ir_constant::from_uint(void *mem_ctx, uint32_t v, unsigned n) {
    return splat(mem_ctx, glsl_type_uint_vec(n), &ir_constant_data::u, v, n);
}
ir_constant *ir_constant::from_int(void *mem_ctx, int32_t v, unsigned n) {
    return splat(mem_ctx, glsl_type_int_vec(n), &ir_constant_data::i, v, n);
}

ir_constant *ir_constant::from_bool(void *mem_ctx, bool v) {
    ir_constant *c = ir_new<ir_constant>(mem_ctx);
    if (c == nullptr) return nullptr;
    c->type = &glsl_type_bool;
    // same_value_as compares bool slots as stored, so true has to be exactly 1 here.
    c->value.b[0] = v ? 1 : 0;
    return c;
}

// The scalar keeps the kind of src, with no conversion. For a kind that has no scalar type the
// caller gets a constant of the error type, not null, and must check for it.
ir_constant *ir_constant::from_component(void *mem_ctx, const ir_constant *src, unsigned i) {
    ir_constant *c = ir_new<ir_constant>(mem_ctx);
    if (c == nullptr) return nullptr;
    c->type = glsl_type_vec_of_kind(src->type->base_kind, 1);
    if (i >= 16) i = 15;  // the value area has 16 slots
    if (!c->type->is_error()) copy_component_raw(c, 0, src, i);
    return c;
}

ir_constant *ir_constant::from_list(void *mem_ctx, const glsl_type_desc *t, exec_node_list *list) {
    ir_constant *c = ir_new<ir_constant>(mem_ctx);
    if (c == nullptr) return nullptr;
    c->type = t;
    if (t->is_array()) {
        c->elements = static_cast<ir_constant **>(pool_zalloc_array(c, sizeof(ir_constant *), t->length));
        unsigned i = 0;
        for (ir_constant *e : exec_list_range<ir_constant>(*list)) {
            // Values beyond the declared length are dropped. If the pointer array could not be
            // allocated, elements stays null, which get_array_element and same_value_as both test
            // for.
            if (i >= t->length || c->elements == nullptr) break;
            // The array points at the constants of the list itself, so they must live as long as c
            // does.
            c->elements[i++] = e;
        }
        return c;
    }
    if (t->is_struct()) {
        // The nodes move, so the caller's list is empty afterwards. Their order must be the order
        // of the fields, since get_record_field finds a member by counting nodes.
        c->members.take_all_nodes(list);
        return c;
    }
    ir_constant *first = static_cast<ir_constant *>(list->first_node());
    if (first == nullptr || t->components() > 16) return c;
    const unsigned rows = t->rows;
    const unsigned columns = t->columns;
    if (first->type->is_scalar() && first->next->is_tail_sentinel()) {
        if (t->is_matrix()) {
            for (unsigned col = 0; col < columns; ++col) {
                // Columns are stored one after another, so diagonal element col is at col * rows +
                // col. For a 3 by 3 matrix that is slots 0, 4 and 8; the other slots stay zero.
                const unsigned at = col * (rows + 1);
                if (t->is_double()) c->value.d[at] = first->get_double_component(0);
                else c->value.f[at] = first->get_float_component(0);
            }
        } else if (first->type->base_kind == t->base_kind) {
            for (unsigned i = 0; i < t->components(); ++i) copy_component_raw(c, i, first, 0);
        } else {
            // A raw copy of another kind's bits would be a wrong value: convert instead.
            for (unsigned i = 0; i < t->components(); ++i) store_list_converted(c, i, first, 0);
        }
        return c;
    }
    if (t->is_matrix() && first->type->is_matrix()) {
        const unsigned src_rows = first->type->rows;
        const unsigned src_columns = first->type->columns;
        for (unsigned col = 0; col < columns && col < src_columns; ++col) {
            for (unsigned row = 0; row < rows && row < src_rows; ++row) {
                // Row counts can differ, so source and destination slots are computed separately.
                // From a matrix of 3 rows to one of 2, column 1 row 1 moves from slot 4 to slot 3.
                store_converted(c, col * rows + row, first, col * src_rows + row);
            }
        }
        // The diagonal outside the copied part is that of the identity.
        for (unsigned col = 0; col < columns && col < rows; ++col) {
            // For a 4 by 4 matrix built from a 2 by 2 one, columns 0 and 1 are skipped and slots
            // 10 and 15 become 1.
            if (col < src_columns && col < src_rows) continue;
            if (t->is_double()) c->value.d[col * rows + col] = 1.0;
            else c->value.f[col * rows + col] = 1.0f;
        }
        return c;
    }
    const unsigned needed = t->components();
    unsigned filled = 0;
    for (ir_constant *src : exec_list_range<ir_constant>(*list)) {
        const unsigned n = src->type->components();
        // Arguments are laid end to end, a matrix column by column. A vec3 made from two vec2
        // values takes both components of the first and one of the second. With too few components
        // the rest stays zero.
        for (unsigned i = 0; i < n && filled < needed; ++i) store_list_converted(c, filled++, src, i);
        if (filled == needed) break;
    }
    return c;
}

// Plain values need no writes here, since new storage is clear. Arrays and structures recurse,
// because their parts are separate constants that later assignments write into.
ir_constant *ir_constant::zero_of_type(void *mem_ctx, const glsl_type_desc *t) {
    ir_constant *c = ir_new<ir_constant>(mem_ctx);
    if (c == nullptr) return nullptr;
    c->type = t;
    if (t->is_array()) {
        c->elements = static_cast<ir_constant **>(pool_zalloc_array(c, sizeof(ir_constant *), t->length));
        if (c->elements != nullptr) {
            for (unsigned i = 0; i < t->length; ++i) c->elements[i] = zero_of_type(c, t->element);
        }
    } else if (t->is_struct()) {
        for (unsigned i = 0; i < t->length; ++i) {
            if (ir_constant *m = zero_of_type(mem_ctx, t->members[i].type)) c->members.append_node(m);
        }
    }
    return c;
}

// The five getters read slot i of the array for the constant's own kind and do not check i, so
// callers must keep it within the value area.
bool ir_constant::get_bool_component(unsigned i) const {
    switch (type->base_kind) {
    case GLSL_KIND_UINT: return value.u[i] != 0;
    case GLSL_KIND_INT: return value.i[i] != 0;
    // As the float-to-bool conversion gives: bool(0.5) is true, NaN is true.
    case GLSL_KIND_FLOAT: return value.f[i] != 0.0f;
    case GLSL_KIND_DOUBLE: return value.d[i] != 0.0;
    case GLSL_KIND_BOOL: return value.b[i] != 0;
    default: return false;
    }
}

float ir_constant::get_float_component(unsigned i) const {
    switch (type->base_kind) {
    case GLSL_KIND_UINT: return static_cast<float>(value.u[i]);
    case GLSL_KIND_INT: return static_cast<float>(value.i[i]);
    case GLSL_KIND_FLOAT: return value.f[i];
    case GLSL_KIND_DOUBLE: return static_cast<float>(value.d[i]);
    case GLSL_KIND_BOOL: return value.b[i] != 0 ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}

double ir_constant::get_double_component(unsigned i) const {
    switch (type->base_kind) {
    case GLSL_KIND_UINT: return static_cast<double>(value.u[i]);
    case GLSL_KIND_INT: return static_cast<double>(value.i[i]);
    case GLSL_KIND_FLOAT: return static_cast<double>(value.f[i]);
    case GLSL_KIND_DOUBLE: return value.d[i];
    case GLSL_KIND_BOOL: return value.b[i] != 0 ? 1.0 : 0.0;
    default: return 0.0;
    }
}

int32_t ir_constant::get_int_component(unsigned i) const {
    switch (type->base_kind) {
    // Both integer kinds share these bits: uint 4294967295 reads as int -1.
    case GLSL_KIND_UINT:
    case GLSL_KIND_INT: return value.i[i];
    case GLSL_KIND_FLOAT: return ir_float_to_int_trunc(value.f[i]);
    case GLSL_KIND_DOUBLE: return ir_double_to_int_trunc(value.d[i]);
    case GLSL_KIND_BOOL: return value.b[i] != 0 ? 1 : 0;
    default: return 0;
    }
}

uint32_t ir_constant::get_uint_component(unsigned i) const {
    switch (type->base_kind) {
    case GLSL_KIND_UINT:
    case GLSL_KIND_INT: return value.u[i];
    // A negative value wraps: -1.0f truncates to int -1 and then becomes 4294967295.
    case GLSL_KIND_FLOAT: return static_cast<uint32_t>(ir_float_to_int_trunc(value.f[i]));
    case GLSL_KIND_DOUBLE: return static_cast<uint32_t>(ir_double_to_int_trunc(value.d[i]));
    case GLSL_KIND_BOOL: return value.b[i] != 0 ? 1u : 0u;
    default: return 0;
    }
}

// Indices outside the array are clamped: with length 3, -1 gives element 0 and 7 gives element 2.
// The element itself is returned, so resolve_constant_target can hand it out for writing.
ir_constant *ir_constant::get_array_element(int i) const {
    if (elements == nullptr || type->length == 0) return nullptr;
    if (i < 0) return elements[0];
    if (static_cast<unsigned>(i) >= type->length) return elements[type->length - 1];
    return elements[i];
}

ir_constant *ir_constant::get_record_field(const char *name) const {
    const int index = glsl_type_field_index(type, name);
    if (index < 0 || members.is_empty()) return nullptr;
    exec_node *node = members.head();
    // The name gives a position in the type, and the walk counts that many nodes. A member list
    // shorter than the type ends in null instead of the sentinel being taken for a constant.
    for (int i = 0; i < index; ++i) {
        node = node->next;
        if (node->is_tail_sentinel()) return nullptr;
    }
    if (node->is_tail_sentinel()) return nullptr;
    return static_cast<ir_constant *>(ir_instruction::from_link(node));
}

void ir_constant::copy_offset(const ir_constant *src, unsigned offset) {
    if (type->is_numeric()) {
        // The source decides how many slots change. Writing a vec3 at offset 3 of a 3 by 3 matrix
        // replaces slots 3 to 5, one column, and leaves the other two.
        const unsigned n = src->type->components();
        for (unsigned i = 0; i < n && offset + i < 16; ++i) store_converted(this, offset + i, src, i);
        return;
    }
    void *ctx = ir_node_context(this);
    if (type->is_struct()) {
        members.make_empty();
        for (ir_constant *m : exec_list_range<ir_constant>(src->members)) {
            if (ir_constant *copy = static_cast<ir_constant *>(m->clone(ctx, nullptr))) members.append_node(copy);
        }
        return;
    }
    if (type->is_array() && elements != nullptr && src->elements != nullptr) {
        for (unsigned i = 0; i < type->length && i < src->type->length; ++i)
            elements[i] = static_cast<ir_constant *>(src->elements[i]->clone(ctx, nullptr));
    }
}

void ir_constant::copy_masked_offset(const ir_constant *src, unsigned offset, unsigned mask) {
    // A scalar has one slot, so the caller's offset and mask are replaced by slot 0 alone.
    if (!type->is_vector() && !type->is_matrix()) {
        offset = 0;
        mask = 1;
    }
    unsigned next = 0;
    for (unsigned i = 0; i < 4; ++i) {
        // Mask bits name destination slots, while the source is packed. Mask 10, binary 1010, puts
        // source component 0 in slot offset + 1 and component 1 in slot offset + 3.
        if ((mask & (1u << i)) == 0) continue;
        if (offset + i < 16 && next < 16) store_converted(this, offset + i, src, next);
        ++next;
    }
}

bool ir_constant::same_value_as(const ir_constant *other) const {
    if (type != other->type) return false;
    if (type->is_array()) {
        if (elements == nullptr || other->elements == nullptr) return elements == other->elements;
        for (unsigned i = 0; i < type->length; ++i) {
            if (!elements[i]->same_value_as(other->elements[i])) return false;
        }
        return true;
    }
    if (type->is_struct()) {
        exec_node *b = other->members.head();
        for (exec_node *a = members.head(); !a->is_tail_sentinel(); a = a->next, b = b->next) {
            if (b->is_tail_sentinel()) return false;
            auto *x = static_cast<ir_constant *>(ir_instruction::from_link(a));
            auto *y = static_cast<ir_constant *>(ir_instruction::from_link(b));
            if (!x->same_value_as(y)) return false;
        }
        return true;
    }
    // Bool passes this test too and is compared by the default case below. A type that fails it is
    // never equal.
    if (!type->is_numeric()) return false;
    for (unsigned i = 0; i < type->components() && i < 16; ++i) {
        switch (type->base_kind) {
        case GLSL_KIND_UINT:
        case GLSL_KIND_INT:
            if (value.u[i] != other->value.u[i]) return false;
            break;
        case GLSL_KIND_FLOAT:
            // The comparison is numeric, not by bits: 0.0 equals -0.0, and a NaN makes the
            // constant differ even from itself.
            if (!(value.f[i] == other->value.f[i])) return false;
            break;
        case GLSL_KIND_DOUBLE:
            if (!(value.d[i] == other->value.d[i])) return false;
            break;
        default:
            if (value.b[i] != other->value.b[i]) return false;
            break;
        }
    }
    return true;
}

// The caller passes the value sought twice, as f for float and double constants and as i for
// integer and bool ones.
bool ir_constant::all_equal(float f, int i) const {
    if (!type->is_scalar() && !type->is_vector()) return false;
    // Bool slots are compared by truth below, so without this test all_equal(2.0f, 2) would accept
    // a constant true.
    if (type->is_boolean() && i != 0 && i != 1) return false;
    for (unsigned c = 0; c < type->components(); ++c) {
        switch (type->base_kind) {
        case GLSL_KIND_UINT:
        case GLSL_KIND_INT:
            if (value.i[c] != i) return false;
            break;
        case GLSL_KIND_FLOAT:
            if (!(value.f[c] == f)) return false;
            break;
        case GLSL_KIND_DOUBLE:
            if (!(value.d[c] == static_cast<double>(f))) return false;
            break;
        case GLSL_KIND_BOOL:
            if ((value.b[c] != 0) != (i != 0)) return false;
            break;
        default: return false;
        }
    }
    return true;
}

bool ir_constant::fits_uint16() const {
    if (!type->is_integer()) return false;
    // An int is read through u, so -1 becomes 4294967295 and fails; 65535 is the largest value
    // accepted.
    return value.u[0] < 65536u;
}
