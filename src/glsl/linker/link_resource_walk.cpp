// The name walk behind every uniform, block member and transform-feedback leaf.
#include "glsl/linker/link_resource_walk.h"

#include <string.h>

#include "util/pool.h"
#include "util/pool_string.h"

// Walks a private copy of name, because walk_type writes each member's name into the buffer and
// may replace it, which is why the buffer goes down by address. If the copy can't be allocated,
// nothing is visited.
void program_resource_visitor::walk_named_type(const glsl_type_desc *type, const char *name) {
    char *buf = pool_strdup(nullptr, name);
    if (!buf) return;
    walk_type(type, &buf, strlen(buf), false, nullptr, false);
    pool_free(buf);
}

namespace {

// A member of a block without instance name is a variable of its own; its layout qualifier
// (row_major on the member or on the block) is kept with the block's member, not the variable.
bool variable_row_major(const ir_variable *var) {
    uint32_t layout = var->matrix_layout();
    if (layout == GLSL_MATRIX_LAYOUT_INHERITED && var->iface_type != nullptr && !var->is_interface_instance()) {
        const int i = glsl_type_field_index(var->iface_type, var->name);
        if (i >= 0) layout = var->iface_type->members[i].matrix_layout;
    }
    // A layout still inherited after the lookup counts as column-major.
    return layout == GLSL_MATRIX_LAYOUT_ROW_MAJOR;
}

}  // namespace

void program_resource_visitor::walk_variable(const ir_variable *var) {
    const bool row_major = variable_row_major(var);
    const glsl_type_desc *t = var->type;
    char *buf = nullptr;
    if (var->has_bit(ir_var_bits::from_named_ifc_array) && var->iface_type) {
        buf = pool_strdup(nullptr, var->iface_type->name);
        if (!buf) return;
        const uint64_t base = strlen(buf);
        const uint32_t n = t->is_array() ? t->length : 1;
        for (uint32_t i = 0; i < n; i++) {
            // Each round starts again at base, so the new subscript overwrites the last name: for
            // block B, member v and length 2 the walks start at B[0].v and B[1].v.
            uint64_t length = base;
            if (!pool_printf_at(&buf, &length, "[%u].%s", i, var->name)) break;
            walk_type(t, &buf, length, row_major, nullptr, false);
        }
    } else if (var->has_bit(ir_var_bits::from_named_ifc_block) && var->iface_type) {
        buf = pool_asprintf(nullptr, "%s.%s", var->iface_type->name, var->name);
        if (buf) walk_type(t, &buf, strlen(buf), row_major, nullptr, false);
    } else if (t->without_array()->is_struct()) {
        buf = pool_strdup(nullptr, var->name);
        if (buf) walk_type(t, &buf, strlen(buf), row_major, nullptr, false);
    } else if (t->without_array()->is_interface()) {
        // Members of a block instance are named after the block, not the variable, and an array of
        // instances loses its outermost level: B b[4] is walked once as B.member, without a
        // subscript.
        buf = pool_strdup(nullptr, t->without_array()->name);
        if (buf) walk_type(t->is_array() ? t->element : t, &buf, strlen(buf), row_major, nullptr, false);
    } else {
        visit_leaf_detailed(t, var->name, row_major, nullptr, false);
    }
    pool_free(buf);
}

void program_resource_visitor::walk_type(const glsl_type_desc *type, char **name, uint64_t length, bool row_major,
                                         const glsl_type_desc *record, bool last) {
    if (type->is_record()) {
        // record marks the first leaf of a struct and is cleared after the first member. For
        // struct S { float a; vec2 b; } s, leaf s.a gets record S and last false, while s.b gets a
        // null record and last true.
        if (!record && type->is_struct()) record = type;
        if (type->is_struct()) enter_struct(type, *name, row_major);
        for (uint32_t i = 0; i < type->length; i++) {
            const glsl_struct_field &f = type->members[i];
            uint64_t at = length;
            if (!pool_printf_at(name, &at, length ? ".%s" : "%s", f.name)) return;
            // A member without a layout of its own takes the enclosing one; an explicit layout
            // also carries down into nested members.
            bool field_row_major = row_major;
            if (f.matrix_layout == GLSL_MATRIX_LAYOUT_ROW_MAJOR)
                field_row_major = true;
            else if (f.matrix_layout == GLSL_MATRIX_LAYOUT_COLUMN_MAJOR)
                field_row_major = false;
            walk_type(f.type, name, at, field_row_major, record, i + 1 == type->length);
            record = nullptr;
        }
        // The buffer still holds the last member's name here; cutting it back gives leave_struct
        // the name enter_struct got.
        if (type->is_struct()) {
            (*name)[length] = '\0';
            leave_struct(type, *name, row_major);
        }
    } else if (type->is_array() && type->without_array()->is_record()) {
        if (!record && type->element->is_struct()) record = type->element;
        // Arrays that end in records are expanded, while an array of a basic type stays one leaf.
        // A zero length visits nothing.
        for (uint32_t i = 0; i < type->length; i++) {
            uint64_t at = length;
            if (!pool_printf_at(name, &at, "[%u]", i)) return;
            walk_type(type->element, name, at, row_major, record, i + 1 == type->length);
            record = nullptr;
        }
    } else {
        visit_leaf_detailed(type, *name, row_major, record, last);
    }
}
