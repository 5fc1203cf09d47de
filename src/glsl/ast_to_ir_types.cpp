// Types of declarations: structure specifiers, array dimensions, members of structures and blocks.
#include "glsl/ast_to_ir_internal.h"

#include <vector>

#include "glsl/glsl_symbol_registry.h"

namespace ast_conversion {

namespace {

// The size one array dimension gives; 0 after a reported error.
uint32_t glsl_evaluate_array_size(conversion *c, ast_expression *dim) {
    glsl_source_location loc = loc_of(dim);
    exec_node_list scratch;  // the size expression emits nothing into the shader
    ir_rvalue *v = ast_expression_to_ir(c, &scratch, dim, true);
    if (!v) {
        glsl_report_error(&loc, c->st, "array size could not be resolved");
        return 0;
    }
    if (v->type->is_error()) return 0;  // reported already
    if (!v->type->is_integer()) {
        glsl_report_error(&loc, c->st, "array size must be integer type");
        return 0;
    }
    if (!v->type->is_scalar()) {
        glsl_report_error(&loc, c->st, "array size must be scalar type");
        return 0;
    }
    ir_constant *k = v->evaluate_constant(nullptr);
    if (!k) {
        glsl_report_error(&loc, c->st, "array size must be a constant valued expression");
        return 0;
    }
    if (k->value.i[0] <= 0) {
        glsl_report_error(&loc, c->st, "array size must be > 0");
        return 0;
    }
    return uint32_t(k->value.i[0]);
}

}  // namespace

// The fields of the member declarations of a structure or an interface block, in order, with
// the rules every member follows; a member whose type is unknown gets the error type.
void glsl_process_member_declarations(conversion *c, exec_node_list *ins, exec_node_list *declarations, const glsl_source_location *loc,
                                      bool is_block, uint32_t block_layout, bool redeclaring, ir_variable_mode block_mode,
                                      std::vector<glsl_struct_field> &fields) {
    glsl_compile_state *st = c->st;
    for (exec_node *n = declarations->head(); !n->is_tail_sentinel(); n = n->next) {
        ast_declarator_list *member = static_cast<ast_declarator_list *>(n);
        const glsl_source_location mloc = loc_of(member);
        ast_fully_specified_type *ft = member->type;
        const ast_qualifier_set &mq = ft->qualifier;
        if (st->es_shader && ft->specifier && ft->specifier->structure)
            glsl_report_error(loc, st, "embedded structure definitions are not allowed in GLSL ES 1.00");
        const glsl_type_desc *base = resolve_type(c, ins, ft->specifier);
        if (base) check_precision(c, ft, base);
        else base = &glsl_type_error;
        for (exec_node *d = member->declarations.head(); !d->is_tail_sentinel(); d = d->next) {
            ast_declaration *decl = static_cast<ast_declaration *>(d);
            if (!redeclaring) glsl_check_identifier(c, loc, decl->identifier);
            if (is_block && glsl_type_has_opaque(base))
                glsl_report_error(&mloc, st, "uniform/buffer in non-default interface block contains opaque variable");
            if (glsl_type_holds_atomic_counters(base))
                glsl_report_error(&mloc, st, "atomic counter in structure, shader storage block or uniform block");
            if (glsl_type_has_image(base)) glsl_report_error(&mloc, st, "image in structure, shader storage block or uniform block");
            if (mq.has(AST_Q_STD140 | AST_Q_SHARED | AST_Q_PACKED))
                glsl_report_error(loc, st,
                                  "uniform/shader storage block layout qualifiers std140, packed, and shared can only be applied "
                                  "to uniform/shader storage blocks, not members");
            if (mq.has(AST_Q_CONST))
                glsl_report_error(&mloc, st, "const storage qualifier cannot be applied to struct or interface block members");
            glsl_struct_field f{};
            f.type = glsl_array_type_from_specifier(c, ins, base, decl->array_specifier);
            f.name = decl->identifier;
            f.location = -1;
            // Block members keep their own explicit locations for the interface matching.
            if (is_block && mq.has(AST_Q_EXPLICIT_LOCATION) && mq.location >= 0)
                f.location = mq.location + (mq.has(AST_Q_PATCH) ? 58 : 26);
            f.interpolation = glsl_interpolation_from_qualifiers(c, loc, mq, block_mode);
            f.centroid = mq.has(AST_Q_CENTROID);
            f.sample = mq.has(AST_Q_SAMPLE);
            f.patch = mq.has(AST_Q_PATCH);
            f.stream = mq.has(AST_Q_EXPLICIT_STREAM) ? mq.stream : -1;
            f.precision = effective_precision(c, mq.precision, f.type) & 3;
            if (mq.has(AST_Q_ROW_MAJOR | AST_Q_COLUMN_MAJOR)) {
                if (!mq.has(AST_Q_UNIFORM | AST_Q_BUFFER))
                    glsl_report_error(loc, st, "row_major and column_major can only be applied to interface blocks");
                else if (f.type->is_struct())
                    glsl_report_warning(loc, st,
                                        "uniform block layout qualifiers row_major and column_major applied to structure types "
                                        "is not strictly conformant and may be rejected by other compilers");
                else if (!f.type->is_matrix())
                    glsl_report_warning(loc, st,
                                        "uniform block layout qualifiers row_major and column_major applied to non-matrix types "
                                        "may be rejected by older compilers");
            }
            if (mq.has(AST_Q_UNIFORM) && mq.has_interpolation_qualifier())
                glsl_report_error(loc, st, "interpolation qualifiers cannot be used with uniform interface blocks");
            if (mq.has(AST_Q_AUXILIARY) && (!is_block || mq.has(AST_Q_UNIFORM)))
                glsl_report_error(loc, st, "auxiliary storage qualifiers cannot be used in uniform blocks or structures.");
            const glsl_type_desc *e = f.type->without_array();
            if (e->is_matrix() || e->is_struct())
                f.matrix_layout = mq.has(AST_Q_ROW_MAJOR)      ? GLSL_MATRIX_LAYOUT_ROW_MAJOR
                                  : mq.has(AST_Q_COLUMN_MAJOR) ? GLSL_MATRIX_LAYOUT_COLUMN_MAJOR
                                                               : block_layout;
            else if (is_block && (mq.has(AST_Q_ROW_MAJOR) || (!mq.has(AST_Q_COLUMN_MAJOR) &&
                                                             block_layout == GLSL_MATRIX_LAYOUT_ROW_MAJOR)))
                // A member that holds no matrix keeps row_major too (it lays out nothing): the
                // stages must agree on every member's layout qualifiers, so row_major in one
                // stage and column_major (or none, the default) in the other do not match.
                f.matrix_layout = GLSL_MATRIX_LAYOUT_ROW_MAJOR;
            fields.push_back(f);
        }
    }
}

// The structure type of a specifier, registered under its name; null when it cannot be built.
const glsl_type_desc *struct_to_type(conversion *c, exec_node_list *ins, ast_struct_specifier *ss) {
    glsl_compile_state *st = c->st;
    glsl_source_location loc = loc_of(ss);
    if (st->language_version != 110 && st->struct_specifier_depth != 0)
        glsl_report_error(&loc, st, "embedded structure declarations are not allowed");
    std::vector<glsl_struct_field> fields;
    ++st->struct_specifier_depth;
    glsl_process_member_declarations(c, ins, &ss->declarations, &loc, false, GLSL_MATRIX_LAYOUT_INHERITED, false, ir_var_auto, fields);
    --st->struct_specifier_depth;
    const char *name = ss->name ? ss->name : glsl_anonymous_struct_name(st);
    glsl_check_identifier(c, &loc, name);
    // Only the last member of a shader storage block may be left unsized; a structure has a
    // fixed size.
    for (const glsl_struct_field &f : fields)
        if (f.type->is_array() && f.type->length == 0)
            glsl_report_error(&loc, st, "structure member `%s' must have an explicit array size", f.name);
    const glsl_type_desc *t = glsl_type_lookup_struct(fields.data(), unsigned(fields.size()), name);
    if (t->is_error()) return nullptr;
    if (!st->symbols->add_type(name, t)) {
        glsl_report_error(&loc, st, "struct `%s' previously defined", name);
        return t;
    }
    append_to_state_list(st, st->user_structures, st->num_user_structures, t);
    return t;
}

// The type a specifier names, with its own array dimensions; null for a name that is no type.
const glsl_type_desc *resolve_type(conversion *c, exec_node_list *ins, ast_type_specifier *ts) {
    if (!ts) return nullptr;
    const glsl_type_desc *t = ts->structure ? struct_to_type(c, ins, ts->structure) : c->st->symbols->get_type(ts->type_name);
    if (!t) return nullptr;
    if (ts->array_specifier) t = glsl_array_type_from_specifier(c, ins, t, ts->array_specifier);
    return t;
}

const glsl_type_desc *glsl_array_type_from_specifier(conversion *c, exec_node_list *ins, const glsl_type_desc *base,
                                                     ast_array_specifier *array_spec) {
    (void)ins;
    if (!array_spec) return base;
    glsl_compile_state *st = c->st;
    glsl_source_location loc = loc_of(array_spec);
    // An array of a type name that is itself an array (float[3] a[2]).
    if (base->is_array()) {
        if (!glsl_state_has_arrays_of_arrays(st)) {
            glsl_report_error(&loc, st, "invalid array of `%s'GL_ARB_arrays_of_arrays required for defining arrays of arrays",
                              base->name);
            return &glsl_type_error;
        }
        if (base->length == 0) {
            glsl_report_error(&loc, st, "only the outermost array dimension can be unsized");
            return &glsl_type_error;
        }
    }
    std::vector<uint32_t> sizes;
    for (exec_node *node = array_spec->array_dimensions.head(); !node->is_tail_sentinel(); node = node->next)
        sizes.push_back(glsl_evaluate_array_size(c, static_cast<ast_expression *>(node)));
    // The element count of the whole array must fit 32 bits.
    uint64_t total = 1;
    for (const glsl_type_desc *e = base; e->is_array(); e = e->element) total *= e->length;
    for (uint32_t size : sizes) {
        total *= size ? size : 1;
        if (total > UINT32_MAX) {
            glsl_report_error(&loc, st, "array size too large");
            return &glsl_type_error;
        }
    }
    // The last dimension written is the innermost: float a[2][3] is two arrays of three.
    const glsl_type_desc *t = base;
    for (size_t i = sizes.size(); i-- > 0;) t = glsl_type_lookup_array(t, sizes[i]);
    if (array_spec->is_unsized) t = glsl_type_lookup_array(t, 0);
    return t;
}

}  // namespace ast_conversion
