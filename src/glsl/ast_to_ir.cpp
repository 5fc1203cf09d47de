// Conversion of the syntax tree into shader IR: built-in variables, declarations, expressions
// with their implicit conversions, assignments, functions and calls, and control flow.
#include "glsl/ast_to_ir.h"

#include "glsl/glsl_builtin_variables.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "gl/vorn_gl.h"
#include "glsl/ast.h"
#include "glsl/glsl_builtin_functions.h"
#include "glsl/glsl_compile_state.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl/ir_visitor.h"
#include "glsl/glsl_types.h"
#include "glsl/glsl_version.h"
#include "glsl/ir.h"
#include "util/pool.h"
#include "vorn/main/context.h"

namespace {

struct conversion {
    glsl_compile_state *st;
    unsigned loop_depth = 0;
    // Innermost breakable construct is a switch (its lowering loop takes the break).
    bool in_switch = false;
    // The rest expression of the innermost for loop, run before each continue.
    ast_expression *loop_rest = nullptr;
    // The condition of the innermost loop when it is a do-while loop: tested before each continue.
    ast_node *loop_exit = nullptr;
    // Set by a continue inside the innermost switch; the switch continues the loop after it.
    ir_variable *switch_continue = nullptr;
};

glsl_source_location loc_of(const ast_node *n) { return n->get_location(); }

ir_rvalue *error_value(conversion *c) { return ir_rvalue::make_error_value(c->st); }

void check_identifier(conversion *c, const glsl_source_location *loc, const char *name);
void check_builtin_array_max_size(conversion *c, const glsl_source_location *loc, const char *name, uint32_t size);

// Declaration origin of a built-in redeclared inside a gl_PerVertex block.
constexpr uint32_t kDeclaredInBlock = 1;

// The name a subroutine uniform is declared under: a prefix of the stage keeps it apart from
// the functions and variables of the shader.
const char *subroutine_prefix(int32_t stage) {
    static const char *const prefixes[6] = {"__subu_v", "__subu_t", "__subu_e", "__subu_g", "__subu_f", "__subu_c"};
    return stage >= 0 && stage < 6 ? prefixes[stage] : nullptr;
}

ir_variable *new_temp(conversion *c, exec_node_list *ins, const glsl_type_desc *t, const char *name) {
    ir_variable *v = ir_new<ir_variable>(c->st, t, name, ir_var_temporary);
    ins->append_node(v);
    return v;
}

ir_dereference_variable *deref(conversion *c, ir_variable *v) {
    return ir_new<ir_dereference_variable>(c->st, v);
}

void assign(conversion *c, exec_node_list *ins, ir_variable *v, ir_rvalue *value) {
    ins->append_node(ir_new<ir_assignment>(c->st, deref(c, v), value, nullptr));
}

// ---- Built-in variables ----

// ---- Types ----

// A construct the parser never produces reached the conversion: the compile fails with a
// message instead of keeping a half-converted shader.
void report_internal_error(conversion *c, const ast_node *n, const char *what) {
    glsl_source_location loc = loc_of(n);
    glsl_report_error(&loc, c->st, "internal error: %s", what);
}

ir_interp_mode interpolation_from_qualifiers(conversion *c, const glsl_source_location *loc, const ast_qualifier_set &q,
                                             ir_variable_mode mode);
void check_precision(conversion *c, ast_fully_specified_type *ft, const glsl_type_desc *t);
uint8_t effective_precision(conversion *c, int32_t declared, const glsl_type_desc *t);

// Appends an entry to a list in the compile state; false when memory runs out.
template <typename T>
bool append_to_state_list(glsl_compile_state *st, T **&list, uint32_t &count, T *item) {
    T **grown = static_cast<T **>(pool_realloc_array(st, list, sizeof(T *), count + 1));
    if (!grown) return false;
    list = grown;
    list[count++] = item;
    return true;
}

// The array type of the specifier's dimensions around base: the error type after a reported
// error; a dimension that fails to evaluate leaves its array unsized.
const glsl_type_desc *apply_array(conversion *c, exec_node_list *ins, const glsl_type_desc *base,
                                  ast_array_specifier *array_spec);

const glsl_type_desc *resolve_type(conversion *c, exec_node_list *ins, ast_type_specifier *ts);

// The fields of the member declarations of a structure or an interface block, in order, with
// the rules every member follows; a member whose type is unknown gets the error type.
void member_fields(conversion *c, exec_node_list *ins, exec_node_list *declarations, const glsl_source_location *loc,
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
            if (!redeclaring) check_identifier(c, loc, decl->identifier);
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
            f.type = apply_array(c, ins, base, decl->array_specifier);
            f.name = decl->identifier;
            f.location = -1;
            // Block members keep their own explicit locations for the interface matching.
            if (is_block && mq.has(AST_Q_EXPLICIT_LOCATION) && mq.location >= 0)
                f.location = mq.location + (mq.has(AST_Q_PATCH) ? 58 : 26);
            f.interpolation = interpolation_from_qualifiers(c, loc, mq, block_mode);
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
    member_fields(c, ins, &ss->declarations, &loc, false, GLSL_MATRIX_LAYOUT_INHERITED, false, ir_var_auto, fields);
    --st->struct_specifier_depth;
    const char *name = ss->name ? ss->name : glsl_anonymous_struct_name(st);
    check_identifier(c, &loc, name);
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
    if (ts->array_specifier) t = apply_array(c, ins, t, ts->array_specifier);
    return t;
}

ir_rvalue *expression_to_ir(conversion *c, exec_node_list *ins, ast_expression *e, bool needs_value);

// The size one array dimension gives; 0 after a reported error.
uint32_t array_size(conversion *c, ast_expression *dim) {
    glsl_source_location loc = loc_of(dim);
    exec_node_list scratch;  // the size expression emits nothing into the shader
    ir_rvalue *v = expression_to_ir(c, &scratch, dim, true);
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

const glsl_type_desc *apply_array(conversion *c, exec_node_list *ins, const glsl_type_desc *base,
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
        sizes.push_back(array_size(c, static_cast<ast_expression *>(node)));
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

// ---- Implicit conversions ----

int conversion_operation(uint32_t to, uint32_t from, const glsl_compile_state *st) {
    const bool gpu5 = (!st->es_shader && st->effective_version() >= 400) || st->ARB_gpu_shader5_enable;
    const bool doubles = glsl_state_has_doubles(st);
    if (to == GLSL_KIND_UINT && from == GLSL_KIND_INT) return gpu5 ? ir_op_i2u : 0;
    if (to == GLSL_KIND_FLOAT && from == GLSL_KIND_UINT) return ir_op_u2f;
    if (to == GLSL_KIND_FLOAT && from == GLSL_KIND_INT) return ir_op_i2f;
    if (to == GLSL_KIND_DOUBLE && doubles) {
        if (from == GLSL_KIND_FLOAT) return ir_op_f2d;
        if (from == GLSL_KIND_INT) return ir_op_i2d;
        if (from == GLSL_KIND_UINT) return ir_op_u2d;
    }
    return 0;
}

// Converts value to the base kind of target (keeping its shape) when the language allows it.
bool apply_implicit_conversion(conversion *c, const glsl_type_desc *target, ir_rvalue *&value) {
    if (target->base_kind == value->type->base_kind) return true;
    if (!c->st->is_version(120, 0)) return false;  // no implicit conversions in 1.10 or ES
    if (!value->type->is_numeric() || value->type->is_boolean() || value->type->is_array()) return false;
    const int op = conversion_operation(target->base_kind, value->type->base_kind, c->st);
    if (op == 0) return false;
    const glsl_type_desc *t = glsl_type_lookup_numeric(target->base_kind, value->type->rows, value->type->columns);
    if (t->is_error()) return false;
    value = ir_new<ir_expression>(c->st, op, t, value);
    return true;
}

// The value an assignment or initializer stores, or null after reporting.
ir_rvalue *validate_assignment(conversion *c, const glsl_source_location *loc, const glsl_type_desc *lhs,
                               ir_rvalue *rhs, bool is_initializer) {
    // An error-typed side was reported where it arose; a second message would only repeat it.
    if (rhs->type->is_error() || lhs->is_error()) return rhs;
    if (rhs->type == lhs) return rhs;
    if (lhs->is_array() && lhs->length == 0 && rhs->type->is_array() && rhs->type->element == lhs->element) {
        if (is_initializer) return rhs;
        glsl_report_error(loc, c->st, "implicitly sized arrays cannot be assigned");
        return nullptr;
    }
    ir_rvalue *converted = rhs;
    if (!lhs->is_array() && apply_implicit_conversion(c, lhs, converted) && converted->type == lhs)
        return converted;
    glsl_report_error(loc, c->st, "%s of type %s cannot be assigned to variable of type %s",
                      is_initializer ? "initializer" : "value", rhs->type->name, lhs->name);
    return nullptr;
}

// ---- Expressions ----

// uint, int, float or double: what arithmetic takes.
bool is_arithmetic_operand(const glsl_type_desc *t) { return t->is_numeric() && !t->is_boolean(); }

// Unary plus and negation: the operand's type, or the error type after reporting.
const glsl_type_desc *unary_arithmetic_type(conversion *c, const glsl_type_desc *t, const glsl_source_location *loc) {
    if (is_arithmetic_operand(t)) return t;
    glsl_report_error(loc, c->st, "operands to arithmetic operators must be numeric");
    return &glsl_type_error;
}

// The result type of a + b, a - b, a * b or a / b, or the error type after reporting; may
// convert either operand. An error-typed operand is not numeric and is reported here too.
const glsl_type_desc *arithmetic_type(conversion *c, ir_rvalue *&a, ir_rvalue *&b, bool multiply,
                                      const glsl_source_location *loc) {
    if (!is_arithmetic_operand(a->type) || !is_arithmetic_operand(b->type)) {
        glsl_report_error(loc, c->st, "operands to arithmetic operators must be numeric");
        return &glsl_type_error;
    }
    if (!apply_implicit_conversion(c, a->type, b) && !apply_implicit_conversion(c, b->type, a)) {
        glsl_report_error(loc, c->st, "could not implicitly convert operands to arithmetic operator");
        return &glsl_type_error;
    }
    const glsl_type_desc *ta = a->type, *tb = b->type;
    if (ta->base_kind != tb->base_kind) {
        glsl_report_error(loc, c->st, "base type mismatch for arithmetic operator");
        return &glsl_type_error;
    }
    if (ta->is_scalar()) return tb;
    if (tb->is_scalar()) return ta;
    if (ta->is_vector() && tb->is_vector()) {
        if (ta == tb) return ta;
        glsl_report_error(loc, c->st, "vector size mismatch for arithmetic operator");
        return &glsl_type_error;
    }
    if (!multiply) {
        if (ta == tb) return ta;
        glsl_report_error(loc, c->st, "type mismatch");
        return &glsl_type_error;
    }
    const glsl_type_desc *p = glsl_type_product_type(ta, tb);
    if (!p || p->is_error()) {
        glsl_report_error(loc, c->st, "size mismatch for matrix multiplication");
        return &glsl_type_error;
    }
    return p;
}

int binary_ir_operation(int32_t op) {
    switch (op) {
    case ast_add: case ast_add_assign: case ast_pre_inc: case ast_post_inc: return ir_op_add;
    case ast_sub: case ast_sub_assign: case ast_pre_dec: case ast_post_dec: return ir_op_sub;
    case ast_mul: case ast_mul_assign: return ir_op_mul;
    case ast_div: case ast_div_assign: return ir_op_div;
    case ast_mod: case ast_mod_assign: return ir_op_mod;
    case ast_lshift: case ast_ls_assign: return ir_op_lshift;
    case ast_rshift: case ast_rs_assign: return ir_op_rshift;
    case ast_bit_and: case ast_and_assign: return ir_op_bit_and;
    case ast_bit_xor: case ast_xor_assign: return ir_op_bit_xor;
    case ast_bit_or: case ast_or_assign: return ir_op_bit_or;
    case ast_less: return ir_op_less;
    case ast_greater: return ir_op_greater;
    case ast_lequal: return ir_op_lequal;
    case ast_gequal: return ir_op_gequal;
    default: return -1;
    }
}

// The result type of a % b, or the error type after reporting; may convert either operand.
const glsl_type_desc *modulus_type(conversion *c, ir_rvalue *&a, ir_rvalue *&b, const glsl_source_location *loc) {
    if (!glsl_check_version(c->st, 130, 300, loc, "operator '%%' is reserved")) return &glsl_type_error;
    if (!a->type->is_integer()) {
        glsl_report_error(loc, c->st, "LHS of operator %% must be an integer");
        return &glsl_type_error;
    }
    if (!b->type->is_integer()) {
        glsl_report_error(loc, c->st, "RHS of operator %% must be an integer");
        return &glsl_type_error;
    }
    if (!apply_implicit_conversion(c, a->type, b) && !apply_implicit_conversion(c, b->type, a)) {
        glsl_report_error(loc, c->st, "could not implicitly convert operands to modulus (%%) operator");
        return &glsl_type_error;
    }
    if (!a->type->is_vector()) return b->type;
    if (!b->type->is_vector() || a->type->rows == b->type->rows) return a->type;
    glsl_report_error(loc, c->st, "type mismatch");
    return &glsl_type_error;
}

// The result type of a relational operator (bool), or the error type after reporting; may
// convert either operand.
const glsl_type_desc *relational_type(conversion *c, ir_rvalue *&a, ir_rvalue *&b, const glsl_source_location *loc) {
    if (!a->type->is_scalar() || !b->type->is_scalar() || a->type->is_boolean() || b->type->is_boolean()) {
        glsl_report_error(loc, c->st, "operands to relational operators must be scalar and numeric");
        return &glsl_type_error;
    }
    if (!apply_implicit_conversion(c, a->type, b) && !apply_implicit_conversion(c, b->type, a)) {
        glsl_report_error(loc, c->st, "could not implicitly convert operands to relational operator");
        return &glsl_type_error;
    }
    if (a->type->base_kind != b->type->base_kind) {
        glsl_report_error(loc, c->st, "base type mismatch");
        return &glsl_type_error;
    }
    return &glsl_type_bool;
}

// The result type of a bit-wise and, or or exclusive or (no implicit conversion).
const glsl_type_desc *bit_logic_type(conversion *c, const glsl_type_desc *ta, const glsl_type_desc *tb,
                                     const char *text, const glsl_source_location *loc) {
    if (!glsl_check_version(c->st, 130, 300, loc, "bit-wise operations are forbidden")) return &glsl_type_error;
    const char *problem = !ta->is_integer()                ? "LHS of `%s' must be an integer"
                          : !tb->is_integer()              ? "RHS of `%s' must be an integer"
                          : ta->base_kind != tb->base_kind ? "operands of `%s' must have the same base type"
                          : ta->is_vector() && tb->is_vector() && ta->rows != tb->rows
                              ? "operands of `%s' cannot be vectors of different sizes"
                              : nullptr;
    if (problem != nullptr) {
        glsl_report_error(loc, c->st, problem, text);
        return &glsl_type_error;
    }
    return ta->is_scalar() ? tb : ta;
}

// The result type of a shift (no implicit conversion): the left type.
const glsl_type_desc *shift_type(conversion *c, const glsl_type_desc *ta, const glsl_type_desc *tb, const char *text,
                                 const glsl_source_location *loc) {
    if (!glsl_check_version(c->st, 130, 300, loc, "bit-wise operations are forbidden")) return &glsl_type_error;
    const char *problem = !ta->is_integer() ? "LHS of operator %s must be an integer or integer vector"
                          : !tb->is_integer() ? "RHS of operator %s must be an integer or integer vector"
                          : ta->is_scalar() && !tb->is_scalar()
                              ? "if the first operand of %s is scalar, the second must be scalar as well"
                          : ta->is_vector() && tb->is_vector() && ta->rows != tb->rows
                              ? "vector operands to operator %s must have same number of elements"
                              : nullptr;
    if (problem != nullptr) {
        glsl_report_error(loc, c->st, problem, text);
        return &glsl_type_error;
    }
    return ta;
}

// An array variable read as a whole value: its highest accessed index is its last element.
void mark_read_whole(ir_rvalue *value) {
    const glsl_type_desc *t = value->type;
    if (!t->is_array() || t->length == 0 || !value->as_dereference_variable()) return;
    if (ir_variable *v = value->referenced_variable(); v && v->max_access < int32_t(t->length) - 1)
        v->max_access = int32_t(t->length) - 1;
}

// The value of a binary arithmetic, modulus, shift or bit-wise operation (and of the
// operation of a compound assignment); error-typed after a reported fault.
ir_rvalue *arithmetic(conversion *c, int32_t op, ir_rvalue *a, ir_rvalue *b, const glsl_source_location *loc) {
    const int irop = binary_ir_operation(op);
    const char *text = glsl_operator_text(op);
    const glsl_type_desc *t;
    switch (irop) {
    case ir_op_add: case ir_op_sub: case ir_op_mul: case ir_op_div:
        t = arithmetic_type(c, a, b, irop == ir_op_mul, loc);
        break;
    case ir_op_mod: t = modulus_type(c, a, b, loc); break;
    case ir_op_lshift: case ir_op_rshift: t = shift_type(c, a->type, b->type, text, loc); break;
    case ir_op_bit_and: case ir_op_bit_xor: case ir_op_bit_or: t = bit_logic_type(c, a->type, b->type, text, loc); break;
    default:  // only the operators above and their assignment forms come here
        glsl_report_error(loc, c->st, "internal error: operator %d has no arithmetic form", int(op));
        return error_value(c);
    }
    if (t->is_error()) return error_value(c);
    return ir_new<ir_expression>(c->st, irop, t, a, b);
}

// Operand `e` of a logical operator or the condition of ?:, which must be a scalar bool. The
// first bad operand of an expression is reported (*reported is its flag) and replaced by true.
ir_rvalue *scalar_bool_operand(conversion *c, exec_node_list *ins, ast_expression *e, const char *what,
                               const char *op_text, bool *reported) {
    ir_rvalue *v = expression_to_ir(c, ins, e, true);
    if (v->type == &glsl_type_bool) return v;
    if (!*reported) {
        glsl_source_location loc = loc_of(e);
        glsl_report_error(&loc, c->st, "%s of `%s' must be scalar boolean", what, op_text);
        *reported = true;
    }
    return ir_constant::from_bool(c->st, true);
}

// The index of the array dereference applied directly to the variable that lhs writes
// (through members, elements and swizzles), or null when there is none.
ir_rvalue *lvalue_outer_index(ir_rvalue *lhs) {
    for (ir_rvalue *r = lhs; r;) {
        if (ir_dereference_array *d = r->as_dereference_array()) {
            if (d->array->as_dereference_variable()) return d->index;
            r = d->array;
        } else if (ir_dereference_record *m = r->as_dereference_record()) {
            r = m->record;
        } else if (ir_swizzle *s = r->as_swizzle()) {
            r = s->val;
        } else {
            return nullptr;
        }
    }
    return nullptr;
}

// Each invocation of a tessellation control shader writes only its own per-vertex outputs.
bool tess_control_output_index_ok(conversion *c, ir_rvalue *lhs) {
    if (c->st->stage != STAGE_TESS_CTRL) return true;
    ir_variable *v = lhs->referenced_variable();
    if (!v || v->mode() != ir_var_shader_out || v->has_bit(ir_var_bits::patch)) return true;
    ir_rvalue *index = lvalue_outer_index(lhs);
    ir_variable *iv = index ? index->referenced_variable() : nullptr;
    return iv && strcmp(iv->name, "gl_InvocationID") == 0;
}

// The value an assignment to lhs stores, or null after reporting.
ir_rvalue *validate_assigned_value(conversion *c, const glsl_source_location *loc, ir_rvalue *lhs, ir_rvalue *rhs) {
    if (rhs->type->is_error()) return rhs;
    if (!tess_control_output_index_ok(c, lhs)) {
        glsl_report_error(loc, c->st, "Tessellation control shader outputs can only be indexed by gl_InvocationID");
        return nullptr;
    }
    return validate_assignment(c, loc, lhs->type, rhs, false);
}

// Emits lhs = rhs after the checks of an assignment (non_lvalue: the description of a
// left operand that is no variable, such as an increment); returns whether an error was
// reported or an operand was already error-typed. When the value is needed, *value is a
// temporary holding the stored value, built even after a failed check so that an enclosing
// expression keeps a well-typed operand; otherwise *value is null.
bool emit_assignment(conversion *c, exec_node_list *ins, const char *non_lvalue, ir_rvalue *lhs, ir_rvalue *rhs,
                     ir_rvalue **value, bool needs_value, const glsl_source_location *loc) {
    bool error = lhs->type->is_error() || rhs->type->is_error();
    *value = nullptr;
    // v[i] = x with a run-time i writes the whole vector: v = vector_insert(v, x, i).
    ir_rvalue *index = nullptr;
    if (ir_expression *x = lhs->as_expression(); x && x->operation == ir_op_vector_extract) {
        ir_rvalue *component = validate_assigned_value(c, loc, lhs, rhs);
        if (!component) {
            if (needs_value) *value = error_value(c);
            return true;
        }
        ir_rvalue *vec = x->operands[0];
        index = x->operands[1];
        rhs = ir_new<ir_expression>(c->st, ir_op_vector_insert, vec->type, vec, component,
                                    index->clone_rvalue(c->st, nullptr));
        lhs = vec->clone_rvalue(c->st, nullptr);
    }
    ir_variable *root = lhs->referenced_variable();
    if (root) root->set_bit(ir_var_bits::assigned, true);
    if (!error) {
        if (non_lvalue) {
            glsl_report_error(loc, c->st, "assignment to %s", non_lvalue);
            error = true;
        } else if (root && root->read_only()) {
            glsl_report_error(loc, c->st, "assignment to read-only variable '%s'", root->name);
            error = true;
        } else if (lhs->type->is_array() && !glsl_check_version(c->st, 120, 300, loc, "whole array assignment forbidden")) {
            error = true;
        } else if (!lhs->is_lvalue()) {
            glsl_report_error(loc, c->st, "non-lvalue in assignment");
            error = true;
        }
    }
    if (ir_rvalue *checked = validate_assigned_value(c, loc, lhs, rhs)) {
        if (lhs->type->is_array()) {
            mark_read_whole(rhs);
            mark_read_whole(lhs);
        }
        rhs = checked;
    } else {
        error = true;  // reported; a value of another type is never stored
    }
    if (!needs_value) {
        if (!error) ins->append_node(ir_new<ir_assignment>(c->st, lhs, rhs, nullptr));
        return error;
    }
    if (rhs->type->is_error()) {
        *value = rhs;
        return error;
    }
    ir_variable *tmp = new_temp(c, ins, rhs->type, "assignment_tmp");
    assign(c, ins, tmp, rhs);
    if (!error) ins->append_node(ir_new<ir_assignment>(c->st, lhs, deref(c, tmp), nullptr));
    if (index)
        *value = ir_new<ir_expression>(c->st, ir_op_vector_extract, deref(c, tmp), index->clone_rvalue(c->st, nullptr));
    else
        *value = deref(c, tmp);
    return error;
}

ir_rvalue *function_call(conversion *c, exec_node_list *ins, ast_function_expression *call);
ir_rvalue *aggregate_to_ir(conversion *c, exec_node_list *ins, ast_aggregate_initializer *list);
ir_rvalue *constructor(conversion *c, exec_node_list *ins, ast_function_expression *call);

// The boolean value of a whole-value comparison (all_equal or any_nequal): numeric values in
// one expression, structures member by member and arrays element by element, joined from the
// left with && (all_equal) or || (any_nequal); true when nothing is compared.
ir_rvalue *aggregate_comparison(conversion *c, int irop, ir_rvalue *a, ir_rvalue *b) {
    const glsl_type_desc *t = a->type;
    if (t->is_numeric()) {
        if (t->is_scalar()) irop = irop == ir_op_all_equal ? ir_op_equal : ir_op_nequal;
        return ir_new<ir_expression>(c->st, irop, &glsl_type_bool, a, b);
    }
    const int join = irop == ir_op_all_equal ? ir_op_logic_and : ir_op_logic_or;
    ir_rvalue *result = nullptr;
    auto add = [&](ir_rvalue *part) {
        result = result == nullptr ? part : ir_new<ir_expression>(c->st, join, &glsl_type_bool, result, part);
    };
    if (t->is_struct()) {
        for (uint32_t i = 0; i < t->length; ++i) {
            const char *name = t->members[i].name;
            add(aggregate_comparison(c, irop, ir_new<ir_dereference_record>(c->st, a->clone_rvalue(c->st, nullptr), name),
                                     ir_new<ir_dereference_record>(c->st, b->clone_rvalue(c->st, nullptr), name)));
        }
    } else if (t->is_array()) {
        for (uint32_t i = 0; i < t->length; ++i) {
            ir_rvalue *ea = ir_new<ir_dereference_array>(c->st, a->clone_rvalue(c->st, nullptr),
                                                         ir_constant::from_int(c->st, int32_t(i)));
            ir_rvalue *eb = ir_new<ir_dereference_array>(c->st, b->clone_rvalue(c->st, nullptr),
                                                         ir_constant::from_int(c->st, int32_t(i)));
            add(aggregate_comparison(c, irop, ea, eb));
        }
        mark_read_whole(a);
        mark_read_whole(b);
    }
    return result != nullptr ? result : ir_constant::from_bool(c->st, true);
}

// a == b or a != b: a whole-value comparison, or the constant false after reporting (*error).
ir_rvalue *equality(conversion *c, int32_t op, ir_rvalue *a, ir_rvalue *b, const glsl_source_location *loc,
                    bool *error) {
    const char *text = glsl_operator_text(op);
    *error = true;
    if (a->type->is_void() || b->type->is_void()) {
        glsl_report_error(loc, c->st,
                          "`%s':  wrong operand types: no operation `%s' exists that takes a left-hand operand "
                          "of type 'void' or a right operand of type 'void'",
                          text, text);
    } else if ((!apply_implicit_conversion(c, a->type, b) && !apply_implicit_conversion(c, b->type, a)) ||
               a->type != b->type) {
        glsl_report_error(loc, c->st, "operands of `%s' must have the same type", text);
    } else if ((a->type->is_array() || b->type->is_array()) &&
               !glsl_check_version(c->st, 120, 300, loc, "array comparisons forbidden")) {
        // the version check reported
    } else if (glsl_type_has_opaque(a->type) || glsl_type_has_opaque(b->type)) {
        glsl_report_error(loc, c->st, "opaque type comparisons forbidden");
    } else {
        *error = false;
        return aggregate_comparison(c, op == ast_equal ? ir_op_all_equal : ir_op_any_nequal, a, b);
    }
    return ir_constant::from_bool(c->st, false);
}

// The constant one of an increment or decrement of a value of type t: of its kind for uint
// and int, else a float (a double operand converts it).
ir_rvalue *constant_one(conversion *c, const glsl_type_desc *t) {
    switch (t->base_kind) {
    case GLSL_KIND_INT: return ir_constant::from_int(c->st, 1);
    case GLSL_KIND_UINT: return ir_constant::from_uint(c->st, 1);
    default: return ir_constant::from_float(c->st, 1.0f);
    }
}

// ---- Field selection, array indexing and the length method ----

// A member of a structure or block, or a swizzle of a vector (of a scalar with 420pack).
// *operand_failed: the operand was already error-typed, and nothing was reported here.
ir_rvalue *field_selection(conversion *c, exec_node_list *ins, ast_expression *e, bool *operand_failed) {
    glsl_source_location loc = loc_of(e);
    ir_rvalue *a = expression_to_ir(c, ins, e->subexpressions[0], true);
    *operand_failed = a->type->is_error();
    if (*operand_failed) return a;
    const char *field = e->primary_expression.identifier;
    if (a->type->is_record()) {
        // A missing member leaves the dereference error-typed; it is still the value.
        ir_dereference_record *member = ir_new<ir_dereference_record>(c->st, a, field);
        if (member->type->is_error()) glsl_report_error(&loc, c->st, "cannot access field `%s' of structure", field);
        return member;
    }
    if (a->type->is_vector() || (a->type->is_scalar() && glsl_state_has_420pack(c->st))) {
        if (ir_swizzle *s = ir_swizzle::from_string(a, field, a->type->rows)) return s;
        glsl_report_error(&loc, c->st, "invalid swizzle / mask `%s'", field);
        return error_value(c);
    }
    glsl_report_error(&loc, c->st, "cannot access field `%s' of non-structure / non-vector", field);
    return error_value(c);
}

// Records the highest constant index used on a whole array variable, or on an array member of
// an interface block instance (or of an element of an instance array): unsized arrays take
// their size from it, and the built-in arrays may not outgrow their limits through it.
void note_constant_array_access(conversion *c, ir_rvalue *a, int32_t index, const glsl_source_location *loc) {
    if (ir_dereference_variable *d = a->as_dereference_variable()) {
        if (index > d->var->max_access) {
            d->var->max_access = index;
            check_builtin_array_max_size(c, loc, d->var->name, uint32_t(index) + 1u);
        }
        return;
    }
    ir_dereference_record *member = a->as_dereference_record();
    if (!member) return;
    ir_dereference_variable *d = member->record->as_dereference_variable();
    if (!d)
        if (ir_dereference_array *element = member->record->as_dereference_array())
            d = element->array->as_dereference_variable();
    if (!d || !d->var->is_interface_instance() || !d->var->member_max_access) return;
    const int field = glsl_type_field_index(member->record->type, member->field_name);
    if (field < 0 || index <= d->var->member_max_access[field]) return;
    d->var->member_max_access[field] = index;
    check_builtin_array_max_size(c, loc, member->field_name, uint32_t(index) + 1u);
}

// The element count that an unsized per-vertex tessellation input implies: gl_MaxPatchVertices.
uint32_t implicit_input_array_size(conversion *c, ir_rvalue *a) {
    ir_variable *root = a->referenced_variable();
    if (!root || root->mode() != ir_var_shader_in) return 0;
    if (c->st->stage == STAGE_TESS_CTRL ||
        (c->st->stage == STAGE_TESS_EVAL && !root->has_bit(ir_var_bits::patch)))
        return c->st->limits.max_patch_vertices;
    return 0;
}

// The rules of an array indexed by a value known only at run time.
void check_run_time_index(conversion *c, ir_rvalue *a, const glsl_source_location *loc) {
    glsl_compile_state *st = c->st;
    const glsl_type_desc *t = a->type;
    ir_variable *root = a->referenced_variable();
    ir_dereference_variable *whole = a->as_dereference_variable();
    const bool gpu5 = (!st->es_shader && st->effective_version() >= 400) || st->ARB_gpu_shader5_enable;
    if (t->length == 0) {
        if (const uint32_t implied = implicit_input_array_size(c, a)) {
            if (whole) whole->var->max_access = int32_t(implied - 1);
        } else if (st->stage == STAGE_TESS_CTRL && root && root->mode() == ir_var_shader_out &&
                   !root->has_bit(ir_var_bits::patch)) {
            // Per-vertex outputs of a tessellation control shader are sized by the linker.
        } else if (root && root->mode() == ir_var_buffer) {
            // The last member of a storage block takes its length from the bound buffer.
        } else {
            // A geometry shader's per-vertex inputs are sized by its input layout, also those
            // declared before it; before the layout their size is not known yet.
            glsl_report_error(loc, st, "unsized array index must be constant");
        }
    } else if (t->element->is_interface() && root && root->mode() == ir_var_uniform && !gpu5) {
        glsl_report_error(loc, st, "uniform block array index must be constant");
    } else if (whole) {
        whole->var->max_access = int32_t(t->length - 1);  // any element may be read
    }
    const glsl_type_desc *base = t->without_array();
    if (base->is_sampler() && !gpu5) {
        if (st->is_version(130, 300))
            glsl_report_error(loc, st, "sampler arrays indexed with non-constant expressions are forbidden in GLSL %s and later",
                              st->es_shader ? "ES 3.00" : "1.30");
        else
            glsl_report_warning(loc, st, "sampler arrays indexed with non-constant expressions will be forbidden in GLSL %s and later",
                                st->es_shader ? "3.00" : "1.30");
    }
    if (st->es_shader && base->is_image())
        glsl_report_error(loc, st, "image arrays indexed with non-constant expressions are forbidden in GLSL ES.");
}

// An element of an array, a column of a matrix or a component of a vector. Every check reports
// and goes on: the value is always built, error-typed when the operand cannot be indexed.
ir_rvalue *array_index(conversion *c, ir_rvalue *a, ir_rvalue *index, const glsl_source_location *loc,
                       const glsl_source_location *index_loc) {
    const glsl_type_desc *t = a->type;
    if (!t->is_error() && !t->is_array() && !t->is_matrix() && !t->is_vector())
        glsl_report_error(index_loc, c->st, "cannot dereference non-array / non-matrix / non-vector");
    if (!index->type->is_error()) {
        if (!index->type->is_integer())
            glsl_report_error(index_loc, c->st, "array index must be integer type");
        else if (!index->type->is_scalar())
            glsl_report_error(index_loc, c->st, "array index must be scalar");
    }
    ir_constant *k = index->evaluate_constant(nullptr);
    if (k && k->type->is_integer()) {
        const int32_t i = k->value.i[0];  // a uint index reads as signed: above INT32_MAX is negative
        // The kind word is filled in only by an exceeded upper bound.
        const char *kind = "error";
        uint32_t bound = 0;
        if (t->is_matrix()) {
            if (i >= int32_t(t->columns)) kind = "matrix", bound = t->columns;
        } else if (t->is_vector()) {
            if (i >= int32_t(t->rows)) kind = "vector", bound = t->rows;
        } else if (t->is_array() && t->length > 0 && int64_t(i) >= int64_t(t->length)) {
            kind = "array", bound = t->length;
        }
        if (bound > 0)
            glsl_report_error(loc, c->st, "%s index must be < %u", kind, bound);
        else if (i < 0)
            glsl_report_error(loc, c->st, "%s index must be >= 0", kind);
        if (t->is_array()) note_constant_array_access(c, a, i, loc);
    } else if (!k && t->is_array()) {
        check_run_time_index(c, a, loc);
    }
    if (t->is_error()) return a;
    // A vector component, constant or not, is extracted (inserted when assigned); the common
    // passes turn a constant one into a swizzle.
    if (t->is_vector()) return ir_new<ir_expression>(c->st, ir_op_vector_extract, a, index);
    return ir_new<ir_dereference_array>(c->st, a, index);  // error-typed for anything else
}

// A method call: length() of an array, or of a vector or matrix with 420pack.
ir_rvalue *method_call(conversion *c, exec_node_list *ins, ast_function_expression *call) {
    glsl_source_location loc = loc_of(call);
    ast_expression *selection = call->subexpressions[0];
    glsl_check_version(c->st, 120, 300, &loc, "methods not supported");
    const char *name = selection->primary_expression.identifier;
    ir_rvalue *object = expression_to_ir(c, ins, selection->subexpressions[0], true);
    if (strcmp(name, "length") != 0) {
        glsl_report_error(&loc, c->st, "unknown method: `%s'", name);
        return error_value(c);
    }
    if (!call->expressions.is_empty()) {
        glsl_report_error(&loc, c->st, "length method takes no arguments");
        return error_value(c);
    }
    const glsl_type_desc *t = object->type;
    if (t->is_array()) {
        if (t->length != 0) return ir_constant::from_int(c->st, int32_t(t->length));
        glsl_report_error(&loc, c->st, "length called on unsized array");
        return error_value(c);
    }
    if (t->is_vector() || t->is_matrix()) {
        if (glsl_state_has_420pack(c->st)) return ir_constant::from_int(c->st, int32_t(t->is_vector() ? t->rows : t->columns));
        // The message names matrices for vectors too.
        glsl_report_error(&loc, c->st, "length method on matrix only availablewith ARB_shading_language_420pack");
        return error_value(c);
    }
    glsl_report_error(&loc, c->st, "length called on scalar.");
    return error_value(c);
}

// The value of one expression node; *error tells whether the node itself reported (or met)
// the fault behind an error-typed value, so that expression_to_ir adds no "type mismatch".
ir_rvalue *expression_value(conversion *c, exec_node_list *ins, ast_expression *e, bool needs_value, bool *error) {
    glsl_source_location loc = loc_of(e);
    ast_expression **sub = e->subexpressions;
    *error = false;
    switch (e->oper) {
    case ast_int_constant: return ir_constant::from_int(c->st, e->primary_expression.int_constant);
    case ast_uint_constant: return ir_constant::from_uint(c->st, e->primary_expression.uint_constant);
    case ast_float_constant: return ir_constant::from_float(c->st, e->primary_expression.float_constant);
    case ast_bool_constant: return ir_constant::from_bool(c->st, e->primary_expression.bool_constant);
    case ast_double_constant: return ir_constant::from_double(c->st, e->primary_expression.double_constant);
    case ast_identifier: {
        const char *name = e->primary_expression.identifier;
        ir_variable *v = c->st->symbols->get_variable(name);
        if (v) {
            v->set_bit(ir_var_bits::used, true);  // unused built-ins are dropped after the passes
            return deref(c, v);
        }
        glsl_report_error(&loc, c->st, "`%s' undeclared", name);
        *error = true;
        return error_value(c);
    }
    case ast_assign: {
        ir_rvalue *lhs = expression_to_ir(c, ins, sub[0], true);
        ir_rvalue *rhs = expression_to_ir(c, ins, sub[1], true);
        glsl_source_location lhs_loc = loc_of(sub[0]);
        ir_rvalue *value;
        *error = emit_assignment(c, ins, sub[0]->non_lvalue_description, lhs, rhs, &value, needs_value, &lhs_loc);
        return value;
    }
    case ast_plus: case ast_neg: {
        ir_rvalue *a = expression_to_ir(c, ins, sub[0], true);
        const glsl_type_desc *t = unary_arithmetic_type(c, a->type, &loc);
        *error = t->is_error();
        if (e->oper == ast_plus) return a;
        return t->is_error() ? error_value(c) : ir_new<ir_expression>(c->st, ir_op_neg, t, a);
    }
    case ast_add: case ast_sub: case ast_mul: case ast_div: case ast_mod: case ast_lshift: case ast_rshift:
    case ast_bit_and: case ast_bit_xor: case ast_bit_or: {
        ir_rvalue *a = expression_to_ir(c, ins, sub[0], true);
        ir_rvalue *b = expression_to_ir(c, ins, sub[1], true);
        ir_rvalue *v = arithmetic(c, e->oper, a, b, &loc);
        *error = v->type->is_error();  // the type rules report every fault they find
        return v;
    }
    case ast_less: case ast_greater: case ast_lequal: case ast_gequal: {
        ir_rvalue *a = expression_to_ir(c, ins, sub[0], true);
        ir_rvalue *b = expression_to_ir(c, ins, sub[1], true);
        const glsl_type_desc *t = relational_type(c, a, b, &loc);
        *error = t->is_error();
        return t->is_error() ? error_value(c) : ir_new<ir_expression>(c->st, binary_ir_operation(e->oper), t, a, b);
    }
    case ast_equal: case ast_nequal: {
        ir_rvalue *a = expression_to_ir(c, ins, sub[0], true);
        ir_rvalue *b = expression_to_ir(c, ins, sub[1], true);
        return equality(c, e->oper, a, b, &loc, error);
    }
    case ast_bit_not: {
        ir_rvalue *a = expression_to_ir(c, ins, sub[0], true);
        *error = !glsl_check_version(c->st, 130, 300, &loc, "bit-wise operations are forbidden");
        if (!a->type->is_integer()) {
            glsl_report_error(&loc, c->st, "operand of `~' must be an integer");
            *error = true;
        }
        return *error ? error_value(c) : ir_new<ir_expression>(c->st, ir_op_bit_not, a->type, a);
    }
    case ast_logic_not: {
        ir_rvalue *a = scalar_bool_operand(c, ins, sub[0], "operand", "!", error);
        return ir_new<ir_expression>(c->st, ir_op_logic_not, &glsl_type_bool, a);
    }
    case ast_logic_xor: {
        ir_rvalue *a = scalar_bool_operand(c, ins, sub[0], "LHS", "^^", error);
        ir_rvalue *b = scalar_bool_operand(c, ins, sub[1], "RHS", "^^", error);
        return ir_new<ir_expression>(c->st, ir_op_logic_xor, &glsl_type_bool, a, b);
    }
    case ast_logic_and: case ast_logic_or: {
        const bool is_and = e->oper == ast_logic_and;
        const char *text = is_and ? "&&" : "||";
        ir_rvalue *a = scalar_bool_operand(c, ins, sub[0], "LHS", text, error);
        exec_node_list rhs_ins;
        ir_rvalue *b = scalar_bool_operand(c, &rhs_ins, sub[1], "RHS", text, error);
        if (rhs_ins.is_empty())
            return ir_new<ir_expression>(c->st, is_and ? ir_op_logic_and : ir_op_logic_or, &glsl_type_bool, a, b);
        // The right side has effects: it runs only when the left side does not decide.
        ir_variable *tmp = new_temp(c, ins, &glsl_type_bool, is_and ? "and_tmp" : "or_tmp");
        ir_if *branch = ir_new<ir_if>(c->st, a);
        exec_node_list *run = is_and ? &branch->then_list : &branch->else_list;
        run->append_list(&rhs_ins);
        assign(c, run, tmp, b);
        assign(c, is_and ? &branch->else_list : &branch->then_list, tmp, ir_constant::from_bool(c->st, !is_and));
        ins->append_node(branch);
        return deref(c, tmp);
    }
    case ast_add_assign: case ast_sub_assign: case ast_mul_assign: case ast_div_assign: case ast_mod_assign:
    case ast_ls_assign: case ast_rs_assign: case ast_and_assign: case ast_xor_assign: case ast_or_assign: {
        ir_rvalue *lhs = expression_to_ir(c, ins, sub[0], true);
        ir_rvalue *rhs = expression_to_ir(c, ins, sub[1], true);
        ir_rvalue *combined = arithmetic(c, e->oper, lhs, rhs, &loc);
        glsl_source_location lhs_loc = loc_of(sub[0]);
        ir_rvalue *value;
        *error = emit_assignment(c, ins, sub[0]->non_lvalue_description, lhs->clone_rvalue(c->st, nullptr), combined,
                                 &value, needs_value, &lhs_loc);
        return value;
    }
    case ast_pre_inc: case ast_pre_dec: case ast_post_inc: case ast_post_dec: {
        static const char *const descriptions[4] = {"pre-increment operation", "pre-decrement operation",
                                                    "post-increment operation", "post-decrement operation"};
        e->non_lvalue_description = descriptions[e->oper - ast_pre_inc];  // its value cannot be assigned
        ir_rvalue *x = expression_to_ir(c, ins, sub[0], true);
        ir_rvalue *operand = x->clone_rvalue(c->st, nullptr), *one = constant_one(c, x->type);
        const glsl_type_desc *t = arithmetic_type(c, operand, one, false, &loc);
        ir_rvalue *stepped =
            t->is_error() ? error_value(c) : ir_new<ir_expression>(c->st, binary_ir_operation(e->oper), t, operand, one);
        glsl_source_location x_loc = loc_of(sub[0]);
        const char *x_description = sub[0]->non_lvalue_description;
        ir_rvalue *value;
        if (e->oper == ast_pre_inc || e->oper == ast_pre_dec) {
            *error = emit_assignment(c, ins, x_description, x->clone_rvalue(c->st, nullptr), stepped, &value,
                                     needs_value, &x_loc);
            return value;
        }
        // The old value is the result; the temporary stays even when unused (the passes drop it).
        ir_rvalue *old = x->type->is_error() ? error_value(c) : nullptr;
        if (!old) {
            ir_variable *tmp = new_temp(c, ins, x->type, "_post_incdec_tmp");
            assign(c, ins, tmp, x->clone_rvalue(c->st, nullptr));
            old = deref(c, tmp);
        }
        *error = emit_assignment(c, ins, x_description, x->clone_rvalue(c->st, nullptr), stepped, &value, false, &x_loc);
        return old;
    }
    case ast_conditional: {
        bool reported = false;
        ir_rvalue *cond = scalar_bool_operand(c, ins, sub[0], "condition", "?:", &reported);
        exec_node_list then_ins, else_ins;
        ir_rvalue *a = expression_to_ir(c, &then_ins, sub[1], true);
        ir_rvalue *b = expression_to_ir(c, &else_ins, sub[2], true);
        if ((!apply_implicit_conversion(c, a->type, b) && !apply_implicit_conversion(c, b->type, a)) ||
            a->type != b->type) {
            glsl_source_location second = loc_of(sub[1]);
            glsl_report_error(&second, c->st, "second and third operands of ?: operator must have matching types");
            *error = true;
            return error_value(c);
        }
        const glsl_type_desc *t = a->type;
        *error = reported;
        if (t->is_array() &&
            !glsl_check_version(c->st, 120, 300, &loc, "second and third operands of ?: operator cannot be arrays"))
            *error = true;
        if (glsl_type_has_opaque(t)) {
            glsl_report_error(&loc, c->st, "opaque variables cannot be operands of the ?: operator");
            *error = true;
        }
        // A constant condition over operands that need no instructions picks one of them.
        if (then_ins.is_empty() && else_ins.is_empty())
            if (ir_constant *k = cond->evaluate_constant(nullptr)) return k->value.b[0] ? a : b;
        if (t->is_error()) return error_value(c);
        mark_read_whole(a);
        mark_read_whole(b);
        ir_variable *tmp = new_temp(c, ins, t, "conditional_tmp");
        ir_if *branch = ir_new<ir_if>(c->st, cond);
        branch->then_list.append_list(&then_ins);
        assign(c, &branch->then_list, tmp, a);
        branch->else_list.append_list(&else_ins);
        assign(c, &branch->else_list, tmp, b);
        ins->append_node(branch);
        return deref(c, tmp);
    }
    case ast_field_selection: {
        bool operand_failed = false;
        ir_rvalue *v = field_selection(c, ins, e, &operand_failed);
        *error = v->type->is_error() && !operand_failed;  // the selection reported its own fault
        return v;
    }
    case ast_array_index: {
        ir_rvalue *a = expression_to_ir(c, ins, sub[0], true);
        ir_rvalue *i = expression_to_ir(c, ins, sub[1], true);
        glsl_source_location index_loc = loc_of(sub[1]);
        ir_rvalue *v = array_index(c, a, i, &loc, &index_loc);
        *error = v->type->is_error();
        return v;
    }
    case ast_function_call: {
        *error = true;  // calls, constructors and methods report their own faults
        ast_function_expression *call = static_cast<ast_function_expression *>(e);
        if (call->cons) return constructor(c, ins, call);
        if (sub[0] && sub[0]->oper == ast_field_selection) return method_call(c, ins, call);
        // The callee is a name, or an element of an array of subroutine uniforms; the grammar
        // lets any postfix expression stand before the argument list.
        const bool element = sub[0] && sub[0]->oper == ast_array_index && sub[0]->subexpressions[0]->oper == ast_identifier;
        if (!sub[0] || (sub[0]->oper != ast_identifier && !element)) {
            glsl_report_error(&loc, c->st, "only functions, constructors, methods and subroutine uniforms can be called");
            return error_value(c);
        }
        return function_call(c, ins, call);
    }
    case ast_aggregate:
        *error = true;  // an initializer list reports its own faults
        return aggregate_to_ir(c, ins, static_cast<ast_aggregate_initializer *>(e));
    case ast_sequence: {
        *error = true;  // a sequence never adds a message of its own to its last value's
        ir_rvalue *last = nullptr;
        ast_expression *previous = nullptr;
        exec_node *tail_before = nullptr;
        for (exec_node *n = e->expressions.head(); !n->is_tail_sentinel(); n = n->next) {
            if (previous && ins->tail() == tail_before) {
                glsl_source_location at = loc_of(previous);
                glsl_report_warning(&at, c->st, "left-hand operand of comma expression has no effect");
            }
            previous = static_cast<ast_expression *>(n);
            tail_before = ins->tail();
            last = expression_to_ir(c, ins, previous, true);
        }
        return last ? last : error_value(c);
    }
    default:  // every operator the parser builds is a case above
        glsl_report_error(&loc, c->st, "internal error: expression operator %d cannot be converted", int(e->oper));
        *error = true;
        return error_value(c);
    }
}

ir_rvalue *expression_to_ir(conversion *c, exec_node_list *ins, ast_expression *e, bool needs_value) {
    bool error;
    ir_rvalue *v = expression_value(c, ins, e, needs_value, &error);
    if (v && v->type->is_error() && !error) {
        glsl_source_location loc = loc_of(e);
        glsl_report_error(&loc, c->st, "type mismatch");
    }
    return v;
}

// ---- Constructors ----

// Memory ran out while building a value: the compile fails with a message, and the conversion
// goes on with the error value.
ir_rvalue *out_of_memory(conversion *c) {
    glsl_report_error(nullptr, c->st, "out of memory");
    return error_value(c);
}

// The value folded to a constant where it can be.
ir_rvalue *folded(ir_rvalue *v) {
    ir_constant *k = v->evaluate_constant(nullptr);
    return k ? k : v;
}

// The value converted component by component to the scalar kind of `to`, keeping its own
// shape: one conversion, or two through int or float where no direct one exists; the result
// is folded. An error-typed value, one of that kind already and a non-numeric one come back
// unchanged; null when memory runs out.
ir_rvalue *convert_scalar_kind(conversion *c, ir_rvalue *v, const glsl_type_desc *to) {
    struct step {
        int first;
        uint32_t via;  // the kind the first operation yields when a second one follows
        int second;
    };
    constexpr uint32_t I = GLSL_KIND_INT, F = GLSL_KIND_FLOAT;
    // [to][from] over the kinds uint, int, float, double and bool.
    static constexpr step table[5][5] = {
        {{0, 0, 0}, {ir_op_i2u, 0, 0}, {ir_op_f2u, 0, 0}, {ir_op_d2u, 0, 0}, {ir_op_b2i, I, ir_op_i2u}},
        {{ir_op_u2i, 0, 0}, {0, 0, 0}, {ir_op_f2i, 0, 0}, {ir_op_d2i, 0, 0}, {ir_op_b2i, 0, 0}},
        {{ir_op_u2f, 0, 0}, {ir_op_i2f, 0, 0}, {0, 0, 0}, {ir_op_d2f, 0, 0}, {ir_op_b2f, 0, 0}},
        {{ir_op_u2d, 0, 0}, {ir_op_i2d, 0, 0}, {ir_op_f2d, 0, 0}, {0, 0, 0}, {ir_op_b2f, F, ir_op_f2d}},
        {{ir_op_u2i, I, ir_op_i2b}, {ir_op_i2b, 0, 0}, {ir_op_f2b, 0, 0}, {ir_op_d2b, 0, 0}, {0, 0, 0}},
    };
    const uint32_t from = v->type->base_kind, kind = to->base_kind;
    if (from == kind || !v->type->is_numeric() || !to->is_numeric()) return v;
    const step &s = table[kind][from];
    const unsigned rows = v->type->rows, columns = v->type->columns;
    ir_rvalue *x = v;
    if (s.second) x = ir_new<ir_expression>(c->st, s.first, glsl_type_lookup_numeric(s.via, rows, columns), x);
    if (x) x = ir_new<ir_expression>(c->st, s.second ? s.second : s.first, glsl_type_lookup_numeric(kind, rows, columns), x);
    return x ? folded(x) : nullptr;
}

void store_component(ir_constant_data *d, uint32_t kind, unsigned i, const ir_constant *k, unsigned j) {
    switch (kind) {
    case GLSL_KIND_FLOAT: d->f[i] = k->get_float_component(j); break;
    case GLSL_KIND_INT: d->i[i] = k->get_int_component(j); break;
    case GLSL_KIND_UINT: d->u[i] = k->get_uint_component(j); break;
    case GLSL_KIND_BOOL: d->b[i] = k->get_bool_component(j); break;
    case GLSL_KIND_DOUBLE: d->d[i] = k->get_double_component(j); break;
    }
}

// The converted arguments of a call in order, each folded to a constant where it can be;
// false when one of them is an error (already reported).
bool call_arguments(conversion *c, exec_node_list *ins, ast_expression *call, std::vector<ir_rvalue *> *out) {
    bool ok = true;
    for (exec_node *e = call->expressions.head(); !e->is_tail_sentinel(); e = e->next) {
        ir_rvalue *v = expression_to_ir(c, ins, static_cast<ast_expression *>(e), true);
        if (v->type->is_error()) ok = false;
        out->push_back(folded(v));
    }
    return ok;
}

// A constant aggregate from all-constant element values, or null.
ir_constant *constant_aggregate(conversion *c, const glsl_type_desc *t, const std::vector<ir_rvalue *> &args) {
    exec_node_list list;
    for (ir_rvalue *a : args) {
        ir_constant *k = a->as_constant();
        if (!k) return nullptr;
        list.append_node(k);
    }
    return ir_constant::from_list(c->st, t, &list);
}

// Component 0 of a converted scalar or vector argument.
ir_rvalue *first_component(conversion *c, ir_rvalue *v) {
    if (ir_constant *k = v->as_constant()) return ir_constant::from_component(c->st, k, 0);
    if (v->type->is_scalar()) return v;
    return ir_new<ir_swizzle>(c->st, v, 0u, 0u, 0u, 0u, 1u);
}

// A vector from converted arguments that are not all constant: one assignment gathers the
// constant components, then every other argument is written through its own mask.
ir_rvalue *emit_vector_constructor(conversion *c, exec_node_list *ins, const glsl_type_desc *t,
                                   const std::vector<ir_rvalue *> &args) {
    const unsigned n = t->components();
    ir_variable *tmp = new_temp(c, ins, t, "vec_ctor");
    if (args.size() == 1 && args[0]->type->is_scalar()) {
        ins->append_node(
            ir_new<ir_assignment>(c->st, deref(c, tmp), ir_new<ir_swizzle>(c->st, args[0], 0u, 0u, 0u, 0u, n), nullptr, (1u << n) - 1u));
        return deref(c, tmp);
    }
    ir_constant_data data{};
    unsigned gathered = 0, mask = 0, at = 0;
    for (ir_rvalue *a : args) {
        const unsigned count = a->type->components() < n - at ? a->type->components() : n - at;
        if (const ir_constant *k = a->as_constant()) {
            for (unsigned i = 0; i < count; ++i) {
                store_component(&data, t->base_kind, gathered++, k, i);
                mask |= 1u << (at + i);
            }
        }
        at += count;
    }
    if (gathered) {
        ir_constant *k = ir_new<ir_constant>(c->st, glsl_type_lookup_numeric(t->base_kind, gathered, 1), &data);
        ins->append_node(ir_new<ir_assignment>(c->st, deref(c, tmp), k, nullptr, mask));
    }
    at = 0;
    for (ir_rvalue *a : args) {
        const unsigned count = a->type->components() < n - at ? a->type->components() : n - at;
        if (count == 0) break;  // the columns of a matrix argument beyond the vector's end
        if (!a->as_constant()) {
            ir_rvalue *part = ir_new<ir_swizzle>(c->st, a, 0u, 1u, 2u, 3u, count);
            ins->append_node(ir_new<ir_assignment>(c->st, deref(c, tmp), part, nullptr, ((1u << count) - 1u) << at));
        }
        at += count;
    }
    return deref(c, tmp);
}

// Column i of a matrix variable, addressed with a uint constant.
ir_dereference *matrix_column(conversion *c, ir_variable *m, unsigned i) {
    return ir_new<ir_dereference_array>(c->st, deref(c, m), ir_constant::from_uint(c->st, i));
}

// Writes `count` components of src, from src_base on, into a column of the matrix from row
// row_base on.
void assign_matrix_column(conversion *c, exec_node_list *ins, ir_variable *m, unsigned column, unsigned row_base,
                          ir_variable *src, unsigned src_base, unsigned count) {
    ir_rvalue *value = deref(c, src);
    if (count < src->type->components())
        value = ir_new<ir_swizzle>(c->st, value, src_base, src_base + 1, src_base + 2, src_base + 3, count);
    ins->append_node(ir_new<ir_assignment>(c->st, matrix_column(c, m, column), value, nullptr, ((1u << count) - 1u) << row_base));
}

// A matrix from converted arguments that are not all constant: a scalar on the diagonal, a
// matrix over the identity, or scalars and vectors filling the columns in order.
ir_rvalue *emit_matrix_constructor(conversion *c, exec_node_list *ins, const glsl_type_desc *t,
                                   const std::vector<ir_rvalue *> &args) {
    const unsigned columns = t->columns, rows = t->rows;
    ir_variable *tmp = new_temp(c, ins, t, "mat_ctor");
    ir_rvalue *first = args[0];
    if (args.size() == 1 && first->type->is_scalar()) {
        // The scalar goes to x of a zero vector: each column selects x on the diagonal and
        // the zero y elsewhere.
        const glsl_type_desc *vec4 = glsl_type_lookup_numeric(first->type->base_kind, 4, 1);
        ir_variable *v = new_temp(c, ins, vec4, "mat_ctor_vec");
        assign(c, ins, v, ir_constant::zero_of_type(c->st, vec4));
        ins->append_node(ir_new<ir_assignment>(c->st, deref(c, v), first, nullptr, 1u));
        for (unsigned i = 0; i < columns; ++i) {
            unsigned select[4] = {1, 1, 1, 1};
            if (i < rows) select[i] = 0;
            ins->append_node(ir_new<ir_assignment>(c->st, matrix_column(c, tmp, i), ir_new<ir_swizzle>(c->st, deref(c, v), select, rows)));
        }
        return deref(c, tmp);
    }
    if (first->type->is_matrix()) {
        const unsigned from_columns = first->type->columns, from_rows = first->type->rows;
        if (from_columns < columns || from_rows < rows) {
            // The columns the argument does not cover whole start as those of the identity.
            const glsl_type_desc *column_type = glsl_type_column_type(t);
            for (unsigned i = from_rows < rows ? 0 : from_columns; i < columns; ++i) {
                ir_constant_data d{};
                if (i < rows && t->is_double()) d.d[i] = 1.0;
                else if (i < rows) d.f[i] = 1.0f;
                ins->append_node(ir_new<ir_assignment>(c->st, matrix_column(c, tmp, i), ir_new<ir_constant>(c->st, column_type, &d)));
            }
        }
        ir_variable *src = new_temp(c, ins, first->type, "mat_ctor_mat");
        assign(c, ins, src, first);
        const unsigned lr = from_rows < rows ? from_rows : rows, lc = from_columns < columns ? from_columns : columns;
        for (unsigned i = 0; i < lc; ++i) {
            ir_rvalue *value = matrix_column(c, src, i);
            if (from_rows != rows) value = ir_new<ir_swizzle>(c->st, value, 0u, 1u, 2u, 3u, lr);
            ins->append_node(ir_new<ir_assignment>(c->st, matrix_column(c, tmp, i), value, nullptr, (1u << lr) - 1u));
        }
        return deref(c, tmp);
    }
    // Column-major fill: a vector argument may span two columns (a vec4 fills a mat2).
    unsigned remaining = rows * columns, column = 0, row = 0;
    for (ir_rvalue *a : args) {
        if (remaining == 0) break;
        ir_variable *v = new_temp(c, ins, a->type, "mat_ctor_vec");
        assign(c, ins, v, a);
        const unsigned size = a->type->components();
        for (unsigned used = 0; used < size && remaining > 0;) {
            const unsigned count = rows - row < size - used ? rows - row : size - used;
            assign_matrix_column(c, ins, tmp, column, row, v, used, count);
            used += count;
            row += count;
            remaining -= count;
            if (row == rows) {
                row = 0;
                ++column;
            }
        }
    }
    return deref(c, tmp);
}

ir_rvalue *record_constructor(conversion *c, exec_node_list *ins, const glsl_type_desc *t, ast_expression *call,
                              const glsl_source_location *loc) {
    std::vector<ir_rvalue *> args;
    if (!call_arguments(c, ins, call, &args)) return error_value(c);
    for (unsigned i = 0; i < t->length; ++i) {
        const glsl_struct_field &f = t->members[i];
        if (i >= args.size()) {
            glsl_report_error(loc, c->st, "insufficient parameters to constructor for `%s'", t->name);
            return error_value(c);
        }
        apply_implicit_conversion(c, f.type, args[i]);
        if (args[i]->type != f.type) {
            glsl_report_error(loc, c->st, "parameter type mismatch in constructor for `%s.%s' (%s vs %s)", t->name, f.name,
                              args[i]->type->name, f.type->name);
            return error_value(c);
        }
        // A converted constant stays constant, so that the structure can still fold.
        args[i] = folded(args[i]);
    }
    if (args.size() > t->length) {
        glsl_report_error(loc, c->st, "too many parameters in constructor for `%s'", t->name);
        return error_value(c);
    }
    if (ir_constant *k = constant_aggregate(c, t, args)) return k;
    ir_variable *tmp = new_temp(c, ins, t, "record_ctor");
    for (unsigned i = 0; i < t->length; ++i)
        ins->append_node(ir_new<ir_assignment>(c->st, ir_new<ir_dereference_record>(c->st, tmp, t->members[i].name), args[i]));
    return deref(c, tmp);
}

// Converts an argument of another kind to the kind of `to` (keeping its shape) when the
// language converts it implicitly (never in ES or before 1.20); false when memory runs out.
bool convert_implicitly_to_kind(conversion *c, ir_rvalue *&a, const glsl_type_desc *to) {
    if (a->type->base_kind == to->base_kind || !a->type->is_numeric() || !to->is_numeric()) return true;
    if (!c->st->is_version(120, 0)) return true;
    const glsl_type_desc *target = glsl_type_lookup_numeric(to->base_kind, a->type->rows, a->type->columns);
    if (!glsl_type_converts_implicitly_to(a->type, target, c->st)) return true;
    ir_rvalue *v = convert_scalar_kind(c, a, to);
    if (!v) return false;
    a = v;
    return true;
}

ir_rvalue *array_constructor(conversion *c, exec_node_list *ins, const glsl_type_desc *t, ast_expression *call,
                             const glsl_source_location *loc) {
    std::vector<ir_rvalue *> args;
    if (!call_arguments(c, ins, call, &args)) return error_value(c);
    const bool unsized = t->length == 0;
    if (args.empty() || (!unsized && args.size() != t->length)) {
        const unsigned want = unsized ? 1u : t->length;
        glsl_report_error(loc, c->st, "array constructor must have %s %u parameter%s", unsized ? "at least" : "exactly", want,
                          want > 1 ? "s" : "");
        return error_value(c);
    }
    if (unsized) t = glsl_type_lookup_array(t->element, unsigned(args.size()));
    const glsl_type_desc *element = t->element;
    for (ir_rvalue *&a : args) {
        if (!convert_implicitly_to_kind(c, a, element)) return out_of_memory(c);
        if (a->type != element) {
            glsl_report_error(loc, c->st, "type error in array constructor: expected: %s, found %s", element->name, a->type->name);
            return error_value(c);
        }
        a = folded(a);
    }
    if (ir_constant *k = constant_aggregate(c, t, args)) return k;
    ir_variable *tmp = new_temp(c, ins, t, "array_ctor");
    for (size_t i = 0; i < args.size(); ++i)
        ins->append_node(ir_new<ir_assignment>(
            c->st, ir_new<ir_dereference_array>(c->st, tmp, ir_constant::from_int(c->st, int32_t(i))), args[i]));
    return deref(c, tmp);
}

// A constructor call: the callee names the type, with its array dimensions.
ir_rvalue *constructor(conversion *c, exec_node_list *ins, ast_function_expression *call) {
    glsl_source_location loc = loc_of(call);
    ast_type_specifier *ts = call->callee_type;
    const glsl_type_desc *t = ts->structure ? struct_to_type(c, ins, ts->structure) : c->st->symbols->get_type(ts->type_name);
    if (!t) {
        if (!ts->structure)
            glsl_report_error(&loc, c->st, "unknown type `%s' (structure name may be shadowed by a variable with the same name)",
                              ts->type_name);
        return error_value(c);
    }
    t = apply_array(c, ins, t, ts->array_specifier);
    if (!t) return error_value(c);
    if (glsl_type_has_opaque(t)) {
        glsl_report_error(&loc, c->st, "cannot construct opaque type `%s'", t->name);
        return error_value(c);
    }
    if (t->is_array()) {
        if (!glsl_check_version(c->st, 120, 300, &loc, "array constructors forbidden")) return error_value(c);
        return array_constructor(c, ins, t, call, &loc);
    }
    if (t->is_struct()) return record_constructor(c, ins, t, call, &loc);
    if (!t->is_scalar() && !t->is_vector() && !t->is_matrix()) {
        glsl_report_error(&loc, c->st, "cannot construct type `%s'", t->name);
        return error_value(c);
    }

    // Scalars, vectors and matrices take their components freely from numeric and boolean
    // arguments; one scalar fills everything (or the diagonal of a matrix).
    const unsigned want = t->components();
    std::vector<ir_rvalue *> args;
    unsigned used = 0, matrices = 0;
    for (exec_node *e = call->expressions.head(); !e->is_tail_sentinel(); e = e->next) {
        ir_rvalue *v = expression_to_ir(c, ins, static_cast<ast_expression *>(e), true);
        if (v->type->is_error()) return v;  // reported already
        if (used >= want) {
            glsl_report_error(&loc, c->st, "too many parameters to `%s' constructor", t->name);
            return error_value(c);
        }
        if (!v->type->is_numeric()) {
            glsl_report_error(&loc, c->st, "cannot construct `%s' from a non-numeric data type", t->name);
            return error_value(c);
        }
        matrices += v->type->is_matrix();
        args.push_back(v);
        used += v->type->components();
    }
    if (matrices && t->is_matrix()) {
        if (!glsl_check_version(c->st, 120, 100, &loc, "cannot construct `%s' from a matrix", t->name)) return error_value(c);
        if (args.size() > 1) {
            glsl_report_error(&loc, c->st, "for matrix `%s' constructor, matrix must be only parameter", t->name);
            return error_value(c);
        }
    }
    if (used < want && used != 1 && !matrices) {
        glsl_report_error(&loc, c->st, "too few components to construct `%s'", t->name);
        return error_value(c);
    }
    if (matrices && !t->is_matrix()) {
        // A scalar or vector reads a matrix argument column by column, through a temporary
        // that keeps the argument's constant value, so constant columns still fold.
        std::vector<ir_rvalue *> split;
        for (ir_rvalue *a : args) {
            if (!a->type->is_matrix()) {
                split.push_back(a);
                continue;
            }
            ir_variable *tmp = new_temp(c, ins, a->type, "matrix_tmp");
            if (ir_constant *k = a->evaluate_constant(nullptr))
                tmp->constant_val = k == a ? static_cast<ir_constant *>(k->clone(c->st, nullptr)) : k;
            assign(c, ins, tmp, a);
            for (unsigned i = 0; i < a->type->columns; ++i)
                split.push_back(ir_new<ir_dereference_array>(c->st, deref(c, tmp), ir_constant::from_int(c->st, int32_t(i))));
        }
        args.swap(split);
    }
    bool all_constant = true;
    for (ir_rvalue *&a : args) {
        ir_rvalue *v = convert_scalar_kind(c, a, t);
        if (!v) return out_of_memory(c);
        a = folded(v);
        all_constant = all_constant && a->as_constant();
    }
    if (all_constant) {
        ir_constant *k = constant_aggregate(c, t, args);
        return k ? k : out_of_memory(c);
    }
    if (t->is_scalar()) return first_component(c, args[0]);
    if (t->is_vector()) return emit_vector_constructor(c, ins, t, args);
    return emit_matrix_constructor(c, ins, t, args);
}

// A vector or matrix from a brace list: one scalar per component of a vector, one column
// vector per column of a matrix.
ir_rvalue *vector_matrix_from_list(conversion *c, exec_node_list *ins, const glsl_type_desc *t, ast_expression *list,
                                   const glsl_source_location *loc) {
    if (t->rows < 2 || !t->is_numeric()) {
        glsl_report_error(loc, c->st, "aggregates can only initialize vectors, matrices, arrays, and structs");
        return error_value(c);
    }
    std::vector<ir_rvalue *> args;
    if (!call_arguments(c, ins, list, &args)) return error_value(c);
    const bool matrix = t->is_matrix();
    const unsigned want = matrix ? t->columns : t->components();
    if (args.size() != want) {
        glsl_report_error(loc, c->st, "%s constructor must have %u parameters", matrix ? "matrix" : "vector", want);
        return error_value(c);
    }
    const glsl_type_desc *element = matrix ? glsl_type_column_type(t) : glsl_type_lookup_numeric(t->base_kind, 1, 1);
    for (ir_rvalue *&a : args) {
        if (!convert_implicitly_to_kind(c, a, t)) return out_of_memory(c);
        if (a->type != element) {
            glsl_report_error(loc, c->st, "type error in %s constructor: expected: %s, found %s", matrix ? "matrix" : "vector",
                              element->name, a->type->name);
            return error_value(c);
        }
        a = folded(a);
    }
    if (ir_constant *k = constant_aggregate(c, t, args)) return k;
    ir_variable *tmp = new_temp(c, ins, t, "vec_mat_ctor");
    for (size_t i = 0; i < args.size(); ++i) {
        if (matrix)
            ins->append_node(ir_new<ir_assignment>(
                c->st, ir_new<ir_dereference_array>(c->st, deref(c, tmp), ir_constant::from_int(c->st, int32_t(i))), args[i]));
        else
            ins->append_node(ir_new<ir_assignment>(c->st, deref(c, tmp), args[i], nullptr, 1u << i));
    }
    return deref(c, tmp);
}

// A brace initializer list, converted with the type its declaration gave it.
ir_rvalue *aggregate_to_ir(conversion *c, exec_node_list *ins, ast_aggregate_initializer *list) {
    glsl_source_location loc = loc_of(list);
    const glsl_type_desc *t = list->constructor_type;
    if (!t) {
        glsl_report_error(&loc, c->st, "type of C-style initializer unknown");
        return error_value(c);
    }
    if (!glsl_state_has_420pack(c->st)) {
        glsl_report_error(&loc, c->st, "C-style initialization requires the GL_ARB_shading_language_420pack extension");
        return error_value(c);
    }
    if (t->is_array()) return array_constructor(c, ins, t, list, &loc);
    if (t->is_struct()) return record_constructor(c, ins, t, list, &loc);
    return vector_matrix_from_list(c, ins, t, list, &loc);
}

// ---- Calls ----

std::string signature_text(const glsl_type_desc *ret, const char *name, const exec_node_list *list,
                           bool variables) {
    std::string s;
    if (ret) {
        s += ret->name;
        s += ' ';
    }
    s += name;
    s += '(';
    bool first = true;
    for (exec_node *n = list->head(); !n->is_tail_sentinel(); n = n->next) {
        if (!first) s += ", ";
        first = false;
        ir_instruction *i = ir_instruction::from_link(n);
        s += variables ? i->as_variable()->type->name : i->as_rvalue()->type->name;
    }
    s += ')';
    return s;
}

void report_no_matching_function(conversion *c, const char *name, const glsl_source_location *loc,
                                 const exec_node_list *actuals) {
    ir_function *f = c->st->symbols->get_function(name);
    // The built-ins are candidates only once the shader has looked one up.
    ir_function *builtin = c->st->uses_builtin_functions ? glsl_builtin_state_lookup_function(c->st, name) : nullptr;
    if (!f && !builtin) {
        glsl_report_error(loc, c->st, "no function with name '%s'", name);
        return;
    }
    std::string call = signature_text(nullptr, name, actuals, false);
    glsl_report_error(loc, c->st, "no matching function for call to `%s'; candidates are:", call.c_str());
    for (ir_function *fn : {f, builtin}) {
        if (!fn) continue;
        for (exec_node *n = fn->signatures.head(); !n->is_tail_sentinel(); n = n->next) {
            ir_function_signature *sig = ir_instruction::from_link(n)->as_function_signature();
            if (fn == f && sig->is_builtin()) continue;  // imported built-in prototypes come below
            if (!sig->is_available(c->st)) continue;
            std::string text = signature_text(sig->return_type, name, &sig->parameters, true);
            glsl_report_error(loc, c->st, "   %s", text.c_str());
        }
    }
}

ir_function_signature *find_callee(conversion *c, const char *name, exec_node_list *actuals) {
    glsl_symbol_registry *reg = c->st->symbols;
    ir_function *f = reg->get_function(name);
    if (reg->get_type(name)) return nullptr;
    if (!reg->functions_share_names && reg->get_variable(name)) return nullptr;
    ir_function_signature *local = nullptr;
    bool allow_builtins = true;
    if (f) {
        allow_builtins = c->st->es_shader || !f->has_user_signature();
        bool exact = false;
        local = f->matching_signature(c->st, actuals, allow_builtins, &exact);
        if (local && exact) return local;
        if (!allow_builtins) return local;
    }
    glsl_builtin_functions_setup();
    ir_function_signature *sig = glsl_builtin_match_signature(c->st, name, actuals);
    if (sig && sig != local) {
        // The prototype joins the shader so that the call names a function of its own.
        if (!f) {
            f = ir_new<ir_function>(c->st, name);
            reg->add_global_function(f);
            c->st->toplevel_ir->append_node(f);
        }
        ir_function_signature *header = sig->clone_header(c->st, nullptr);
        f->add_signature(header);
    }
    return sig;
}

// A call through a subroutine uniform of the stage: the uniform's subroutine type gives the
// signature, and the uniform (with the element index) goes with the call.
ir_function_signature *find_subroutine_callee(conversion *c, const char *name, exec_node_list *actuals, ir_variable **var) {
    glsl_compile_state *st = c->st;
    const char *prefix = subroutine_prefix(st->stage);
    if (!prefix) return nullptr;
    const std::string uniform = std::string(prefix) + "_" + name;
    ir_variable *v = st->symbols->get_variable(uniform.c_str());
    if (!v) return nullptr;
    const glsl_type_desc *t = v->type->without_array();
    for (uint32_t i = 0; i < st->num_subroutine_types; ++i) {
        ir_function *f = st->subroutine_types[i];
        if (strcmp(f->name, t->name) != 0) continue;
        *var = v;
        v->set_bit(ir_var_bits::used, true);
        return f->matching_signature(st, actuals, false);
    }
    return nullptr;
}

// Whether the arguments suit their parameters' modes: constants for constant parameters,
// shader inputs for the interpolants, writable values for out and inout parameters, and
// image arguments whose memory qualifiers the parameters keep. Reports the first fault.
bool check_argument_modes(conversion *c, ir_function_signature *sig, exec_node_list *actuals, ast_expression *call) {
    exec_node *a = actuals->head();
    exec_node *arg_node = call->expressions.head();
    for (exec_node *p = sig->parameters.head(); !p->is_tail_sentinel() && !a->is_tail_sentinel();
         p = p->next, a = a->next, arg_node = arg_node->next) {
        ir_variable *formal = ir_instruction::from_link(p)->as_variable();
        ir_rvalue *actual = ir_instruction::from_link(a)->as_rvalue();
        ast_expression *arg = static_cast<ast_expression *>(static_cast<ast_node *>(arg_node));
        const glsl_source_location aloc = loc_of(arg);
        const ir_variable_mode m = formal->mode();
        // Only built-ins ask for constant arguments: a shader's own const parameter is a
        // read-only input that takes any value.
        if (m == ir_var_const_in && sig->is_builtin() && !actual->as_constant()) {
            glsl_report_error(&aloc, c->st, "parameter `in %s' must be a constant expression", formal->name);
            return false;
        }
        if (formal->qualifiers2 & ir_var_bits::must_be_shader_input) {
            ir_variable *root = actual->referenced_variable();
            if (root && root->mode() != ir_var_shader_in) {
                glsl_report_error(&aloc, c->st, "parameter `%s` must be a shader input", formal->name);
                return false;
            }
            if (actual->as_swizzle()) {
                glsl_report_error(&aloc, c->st, "parameter `%s` must not be swizzled", formal->name);
                return false;
            }
        }
        if (m == ir_var_function_out || m == ir_var_function_inout) {
            const char *word = m == ir_var_function_out ? "out" : "inout";
            if (arg->non_lvalue_description) {
                glsl_report_error(&aloc, c->st, "function parameter '%s %s' references a %s", word, formal->name,
                                  arg->non_lvalue_description);
                return false;
            }
            if (ir_variable *root = actual->referenced_variable()) {
                root->set_bit(ir_var_bits::assigned, true);
                if (root->read_only()) {
                    glsl_report_error(&aloc, c->st, "function parameter '%s %s' references the read-only variable '%s'", word,
                                      formal->name, root->name);
                    return false;
                }
            }
            // A vector component chosen at run time is written back whole after the call.
            ir_expression *x = actual->as_expression();
            if (!actual->is_lvalue() && !(x && x->operation == ir_op_vector_extract && x->operands[0]->is_lvalue())) {
                glsl_report_error(&aloc, c->st, "function parameter '%s %s' is not an lvalue", word, formal->name);
                return false;
            }
        }
        // An image argument keeps its memory qualifiers: the parameter must carry each of them.
        ir_variable *image_root = formal->type->without_array()->is_image() ? actual->referenced_variable() : nullptr;
        if (image_root) {
            static const struct {
                uint32_t bit;
                const char *word;
            } memory[] = {{ir_var_bits::image_coherent, "coherent"}, {ir_var_bits::image_volatile, "volatile"},
                          {ir_var_bits::image_restrict, "restrict"}, {ir_var_bits::image_read_only, "readonly"},
                          {ir_var_bits::image_write_only, "writeonly"}};
            for (const auto &mq : memory)
                if ((image_root->qualifiers2 & mq.bit) && !(formal->qualifiers2 & mq.bit)) {
                    glsl_report_error(&aloc, c->st, "function call parameter `%s' drops `%s' qualifier", formal->name, mq.word);
                    return false;
                }
        }
    }
    return true;
}

// An out or inout argument of another type than its parameter, or a vector component chosen
// at run time, goes through a temporary of the parameter's type: set from the argument
// before the call (inout only), copied back converted after it. Returns the argument the
// call takes; null when memory runs out.
ir_rvalue *fix_out_argument(conversion *c, ir_rvalue *actual, const glsl_type_desc *formal_type, exec_node_list *before,
                            exec_node_list *after, bool inout) {
    ir_expression *x = actual->as_expression();
    const bool extract = x && x->operation == ir_op_vector_extract;
    if (formal_type == actual->type && !extract) return actual;
    ir_variable *tmp = new_temp(c, before, formal_type, "inout_tmp");
    if (inout) assign(c, before, tmp, actual->clone_rvalue(c->st, nullptr));
    ir_rvalue *back = deref(c, tmp);
    if (formal_type != actual->type) back = convert_scalar_kind(c, back, actual->type);
    if (!back) return nullptr;
    ir_rvalue *target = actual;
    if (extract) {
        ir_rvalue *vec = x->operands[0];
        back = ir_new<ir_expression>(c->st, ir_op_vector_insert, vec->type, vec->clone_rvalue(c->st, nullptr), back,
                                     x->operands[1]->clone_rvalue(c->st, nullptr));
        target = vec->clone_rvalue(c->st, nullptr);
    }
    after->append_node(ir_new<ir_assignment>(c->st, target, back));
    return deref(c, tmp);
}

// Emits the call of a matched signature: the arguments take the parameters' kinds, a call of
// a built-in on constants folds, and out and inout arguments are copied back after the call.
// Returns the value, null for a void function.
ir_rvalue *emit_call(conversion *c, exec_node_list *ins, const char *name, ir_function_signature *sig, exec_node_list *actuals,
                     ir_variable *subroutine_var, ir_rvalue *subroutine_index) {
    exec_node_list after;
    exec_node *a = actuals->head();
    for (exec_node *p = sig->parameters.head(); !p->is_tail_sentinel() && !a->is_tail_sentinel(); p = p->next, a = a->next) {
        ir_variable *formal = ir_instruction::from_link(p)->as_variable();
        ir_rvalue *actual = ir_instruction::from_link(a)->as_rvalue();
        // Structures, arrays and opaque values match their parameters exactly.
        if (!formal->type->is_numeric()) continue;
        const ir_variable_mode m = formal->mode();
        ir_rvalue *taken = actual;
        if (m == ir_var_function_in || m == ir_var_const_in) taken = convert_scalar_kind(c, actual, formal->type);
        else if (m == ir_var_function_out || m == ir_var_function_inout)
            taken = fix_out_argument(c, actual, formal->type, ins, &after, m == ir_var_function_inout);
        if (!taken) return out_of_memory(c);
        if (taken != actual) {
            a->replace_with(taken);
            a = taken;
        }
    }
    if (c->st->is_version(120, 100))
        if (ir_constant *k = sig->evaluate_constant_call(actuals, nullptr)) return k;
    ir_dereference_variable *ret = nullptr;
    if (!sig->return_type->is_void()) {
        const std::string tmp_name = std::string(name) + "_retval";
        ret = deref(c, new_temp(c, ins, sig->return_type, tmp_name.c_str()));
    }
    ir_call *emitted = ir_new<ir_call>(c->st, sig, ret, actuals);
    if (!emitted) return out_of_memory(c);
    emitted->subroutine_var = subroutine_var;
    emitted->subroutine_index = subroutine_index;
    ins->append_node(emitted);
    ins->append_list(&after);
    return ret ? ret->clone_rvalue(c->st, nullptr) : nullptr;
}

ir_rvalue *function_call(conversion *c, exec_node_list *ins, ast_function_expression *call) {
    glsl_source_location loc = loc_of(call);
    ast_expression *callee = call->subexpressions[0];
    // The callee is a name, or an element of an array of subroutine uniforms.
    ir_rvalue *subroutine_index = nullptr;
    glsl_source_location index_loc = loc;
    if (callee->oper == ast_array_index) {
        index_loc = loc_of(callee->subexpressions[1]);
        subroutine_index = expression_to_ir(c, ins, callee->subexpressions[1], true);
        callee = callee->subexpressions[0];
    }
    const char *name = callee->primary_expression.identifier;
    std::vector<ir_rvalue *> args;
    const bool args_ok = call_arguments(c, ins, call, &args);
    if (!args_ok || (subroutine_index && subroutine_index->type->is_error())) return error_value(c);
    exec_node_list actuals;
    for (ir_rvalue *v : args) actuals.append_node(v);
    ir_variable *subroutine_var = nullptr;
    ir_function_signature *sig = find_callee(c, name, &actuals);
    if (!sig) sig = find_subroutine_callee(c, name, &actuals, &subroutine_var);
    if (!sig) {
        report_no_matching_function(c, name, &loc, &actuals);
        return error_value(c);
    }
    if (subroutine_index) {
        // Only an array of subroutine uniforms has elements to call, chosen by an integer.
        if (!subroutine_var || !subroutine_var->type->is_array()) {
            glsl_report_error(&index_loc, c->st, "cannot dereference non-array / non-matrix / non-vector");
            return error_value(c);
        }
        const glsl_type_desc *it = subroutine_index->type;
        if (!it->is_integer() || !it->is_scalar()) {
            glsl_report_error(&index_loc, c->st, it->is_integer() ? "array index must be scalar" : "array index must be integer type");
            return error_value(c);
        }
        // An unsized array of subroutine uniforms is sized by the highest constant index called.
        if (subroutine_var->type->length == 0) {
            ir_constant *k = subroutine_index->evaluate_constant(nullptr);
            if (!k) {
                glsl_report_error(&loc, c->st, "unsized array index must be constant");
                return error_value(c);
            }
            const int64_t idx = it->base_kind == GLSL_KIND_UINT ? int64_t(k->value.u[0]) : int64_t(k->value.i[0]);
            if (idx < 0) {
                glsl_report_error(&loc, c->st, "array index must be >= 0");
                return error_value(c);
            }
            if (idx > subroutine_var->max_access) subroutine_var->max_access = int32_t(idx);
        }
    }
    if (!check_argument_modes(c, sig, &actuals, call)) return error_value(c);
    if (ir_rvalue *value = emit_call(c, ins, name, sig, &actuals, subroutine_var, subroutine_index)) return value;
    return deref(c, new_temp(c, ins, &glsl_type_void, "void_var"));
}

// ---- Declarations ----

// Whether the layout's binding may be given to a variable or block of type t; reports why not.
bool glsl_validate_binding(glsl_compile_state *st, const glsl_source_location *loc, const glsl_type_desc *t,
                           const ast_qualifier_set &q) {
    if (!q.has(AST_Q_UNIFORM | AST_Q_BUFFER)) {
        glsl_report_error(loc, st, "the \"binding\" qualifier only applies to uniforms and shader storage buffer objects");
        return false;
    }
    const int64_t b = q.binding;
    if (b < 0) {
        glsl_report_error(loc, st, "binding values must be >= 0");
        return false;
    }
    const int64_t n = t->is_array() ? int64_t(t->length) : 1;
    const int64_t last = b + n - 1;
    const glsl_type_desc *e = t->without_array();
    const glsl_compile_limits &l = st->limits;
    if (e->is_interface()) {
        if (q.has(AST_Q_UNIFORM) && last >= int64_t(l.max_uniform_buffer_bindings)) {
            glsl_report_error(loc, st, "layout(binding = %d) for %d UBOs exceeds the maximum number of UBO binding points (%d)",
                              int(b), int(n), int(l.max_uniform_buffer_bindings));
            return false;
        }
        if (q.has(AST_Q_BUFFER) && last >= int64_t(l.max_shader_storage_buffer_bindings)) {
            glsl_report_error(loc, st, "layout(binding = %d) for %d SSBOs exceeds the maximum number of SSBO binding points (%d)",
                              int(b), int(n), int(l.max_shader_storage_buffer_bindings));
            return false;
        }
        return true;
    }
    if (e->is_sampler()) {
        if (last >= int64_t(l.max_combined_texture_image_units)) {
            glsl_report_error(loc, st, "layout(binding = %d) for %d samplers exceeds the maximum number of texture image units (%d)",
                              int(b), int(n), int(l.max_combined_texture_image_units));
            return false;
        }
        return true;
    }
    if (glsl_type_holds_atomic_counters(e)) {
        if (b >= int64_t(l.max_atomic_buffer_bindings)) {
            glsl_report_error(loc, st, "layout(binding = %d) exceeds the  maximum number of atomic counter buffer bindings(%d)",
                              int(b), int(l.max_atomic_buffer_bindings));
            return false;
        }
        return true;
    }
    if (st->is_version(420, 310) && e->is_image()) {
        if (last >= int64_t(l.max_image_units)) {
            glsl_report_error(loc, st, "Image binding %d exceeds the  maximum number of image units (%d)", int(last),
                              int(l.max_image_units));
            return false;
        }
        return true;
    }
    glsl_report_error(loc, st, "the \"binding\" qualifier only applies to uniform blocks, opaque variables, or arrays thereof");
    return false;
}

// A fragment shader writes its colour through one of gl_FragColor, gl_FragData or its own
// outputs; writing two of them is an error.
void check_fragment_output_conflicts(glsl_compile_state *st, exec_node_list *ins) {
    bool color = false, data = false;
    const ir_variable *user = nullptr;
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*ins)) {
        const ir_variable *v = ir->as_variable();
        if (!v || !v->has_bit(ir_var_bits::assigned)) continue;
        if (strcmp(v->name, "gl_FragColor") == 0) color = true;
        else if (strcmp(v->name, "gl_FragData") == 0) data = true;
        else if (strncmp(v->name, "gl_", 3) != 0 && st->stage == STAGE_FRAGMENT && v->mode() == ir_var_shader_out) user = v;
    }
    const glsl_source_location loc{};
    if (color && data) glsl_report_error(&loc, st, "fragment shader writes to both `gl_FragColor' and `gl_FragData'");
    else if (color && user) glsl_report_error(&loc, st, "fragment shader writes to both `gl_FragColor' and `%s'", user->name);
    else if (data && user) glsl_report_error(&loc, st, "fragment shader writes to both `gl_FragData' and `%s'", user->name);
}

// A type specifier standing alone: a structure definition, or a default precision statement.
// A float one in an ES fragment shader declares the marker that lets later float declarations
// of this scope omit their precision.
void precision_statement_to_ir(conversion *c, exec_node_list *ins, ast_type_specifier *ts) {
    glsl_source_location loc = loc_of(ts);
    if (ts->default_precision == ast_precision_none) {
        if (ts->structure) struct_to_type(c, ins, ts->structure);
        return;
    }
    if (!glsl_check_version(c->st, 130, 100, &loc, "precision qualifiers are forbidden")) return;
    if (ts->structure) {
        glsl_report_error(&loc, c->st, "precision qualifiers do not apply to structures");
        return;
    }
    if (ts->array_specifier) {
        glsl_report_error(&loc, c->st, "default precision statements do not apply to arrays");
        return;
    }
    const glsl_type_desc *t = c->st->symbols->get_type(ts->type_name);
    if (!t || !(t == &glsl_type_int || t == &glsl_type_float || t->is_sampler() || t->is_image() ||
                t->base_kind == GLSL_KIND_ATOMIC_UINT)) {
        glsl_report_error(&loc, c->st, "default precision statements apply only to float, int, and opaque types");
        return;
    }
    if (c->st->es_shader && t->base_kind != GLSL_KIND_ATOMIC_UINT) {
        // The scope's default for the type: a marker holding the precision.
        char name[64];
        snprintf(name, sizeof name, "#default precision %s", t->name);
        ir_variable *marker = ir_new<ir_variable>(c->st, t, name, ir_var_auto);
        marker->precision = static_cast<uint8_t>(ts->default_precision);
        c->st->symbols->add_variable(marker);
    }
}

// The default precision in scope for the type (float, int for both integer kinds, or the
// opaque type itself), 0 when it has none.
uint8_t default_precision(conversion *c, const glsl_type_desc *bare) {
    const bool is_float = bare->base_kind == GLSL_KIND_FLOAT, is_integer = bare->is_integer();
    const bool is_opaque = bare->is_sampler() || bare->is_image();
    if (!is_float && !is_integer && !is_opaque) return 0;
    char name[64];
    snprintf(name, sizeof name, "#default precision %s", is_float ? "float" : is_integer ? "int" : bare->name);
    if (ir_variable *marker = c->st->symbols->get_variable(name)) return marker->precision;
    // The languages' own defaults: highp numbers in the vertex stages, mediump int in the
    // fragment one, lowp sampler2D and samplerCube.
    if (is_opaque)
        return bare == &glsl_type_sampler2D || bare == &glsl_type_samplerCube || bare == &glsl_type_samplerExternalOES
                   ? ast_precision_low : 0;
    if (c->st->stage != STAGE_FRAGMENT) return ast_precision_high;
    return is_float ? 0 : ast_precision_medium;
}

// In ES, the precision a declaration takes: its own, else the default for its type.
uint8_t effective_precision(conversion *c, int32_t declared, const glsl_type_desc *t) {
    if (!c->st->es_shader) return 0;
    if (declared != ast_precision_none) return static_cast<uint8_t>(declared);
    return default_precision(c, t->without_array());
}

// In ES a declaration needs a precision, its own or a default one in scope: float in a
// fragment shader, and from ES 3.00 on every sampler and image type but the ones given a
// default (sampler2D, samplerCube and the external sampler). A default of one type covers
// only that type.
void check_precision(conversion *c, ast_fully_specified_type *ft, const glsl_type_desc *t) {
    if (!c->st->es_shader || ft->qualifier.precision != ast_precision_none) return;
    const glsl_type_desc *bare = t->without_array();
    glsl_source_location loc = loc_of(ft);
    if (bare->base_kind == GLSL_KIND_FLOAT) {
        if (c->st->stage == STAGE_FRAGMENT && !c->st->symbols->get_variable("#default precision float"))
            glsl_report_error(&loc, c->st, "no precision specified this scope for type `%s'", t->name);
        return;
    }
    if (!(bare->is_sampler() || bare->is_image()) || !c->st->is_version(0, 300) || bare == &glsl_type_sampler2D ||
        bare == &glsl_type_samplerCube || bare == &glsl_type_samplerExternalOES)
        return;
    char name[64];
    snprintf(name, sizeof name, "#default precision %s", bare->name);
    if (!c->st->symbols->get_variable(name))
        glsl_report_error(&loc, c->st, "no precision specified this scope for type `%s'", bare->name);
}


// A variable of the shader's own storage (a local or a plain global) lives in registers of
// the back end, which numbers them with 16 bits: one too large for them is refused here
// instead of compiling to code that cannot run.
void check_private_size(conversion *c, const glsl_source_location *loc, const ir_variable *v) {
    if (v->mode() != ir_var_auto) return;
    uint64_t slots = 1;
    const glsl_type_desc *t = v->type;
    for (; t->is_array(); t = t->element) slots *= t->length != 0 ? t->length : 1;
    slots *= glsl_type_location_slots(t);
    if (slots > glsl_max_private_slots)
        glsl_report_error(loc, c->st, "`%s' is too large: it needs %llu registers, at most %u are available", v->name,
                          static_cast<unsigned long long>(slots), glsl_max_private_slots);
}

ir_variable_mode storage_mode(conversion *c, const ast_qualifier_set &q, bool global) {
    if (!global) return ir_var_auto;
    if (q.has(AST_Q_UNIFORM)) return ir_var_uniform;
    if (q.has(AST_Q_IN) || q.has(AST_Q_ATTRIBUTE) || (q.has(AST_Q_VARYING) && c->st->stage == STAGE_FRAGMENT))
        return ir_var_shader_in;
    if (q.has(AST_Q_OUT) || q.has(AST_Q_VARYING)) return ir_var_shader_out;
    return ir_var_auto;
}

// The next atomic counter offset of a binding point, or null for a binding past the limit.
uint32_t *atomic_counter_offset(glsl_compile_state *st, int32_t binding) {
    const uint32_t n = st->limits.max_atomic_buffer_bindings;
    if (binding < 0 || uint32_t(binding) >= n) return nullptr;
    if (!st->atomic_counter_offsets)
        st->atomic_counter_offsets = static_cast<uint32_t *>(pool_zalloc_array(st, sizeof(uint32_t), n));
    return st->atomic_counter_offsets ? &st->atomic_counter_offsets[binding] : nullptr;
}

// layout(binding = B, offset = O) on an atomic counter declaration moves the binding's next
// offset to O.
void set_atomic_counter_offset(conversion *c, const glsl_type_desc *t, const ast_qualifier_set &q) {
    if (!t || !glsl_type_holds_atomic_counters(t) || !q.has(AST_Q_EXPLICIT_BINDING) || !q.has(AST_Q_EXPLICIT_OFFSET)) return;
    if (uint32_t *next = atomic_counter_offset(c->st, q.binding)) *next = uint32_t(q.offset);
}

// A variable that passes values between shader stages.
bool is_stage_interface(const glsl_compile_state *st, const ir_variable *v) {
    const ir_variable_mode m = v->mode();
    if (st->stage == STAGE_VERTEX) return m == ir_var_shader_out;
    if (st->stage == STAGE_FRAGMENT) return m == ir_var_shader_in;
    return m == ir_var_shader_in || m == ir_var_shader_out;
}

bool has_explicit_attrib_location(const glsl_compile_state *st) {
    return glsl_ext_enabled(st, GLSL_EXT_ARB_explicit_attrib_location) || st->is_version(330, 300);
}

// "%s explicit location requires %s" unless the test passes.
bool check_location_test(conversion *c, const glsl_source_location *loc, const ir_variable *v, bool attrib) {
    glsl_compile_state *st = c->st;
    if (attrib ? has_explicit_attrib_location(st) : glsl_state_has_separate_shader_objects(st)) return true;
    const char *requirement = attrib ? (st->es_shader ? "GLSL ES 3.00" : "GL_ARB_explicit_attrib_location extension or GLSL 3.30")
                                     : (st->es_shader ? "GL_EXT_separate_shader_objects extension or GLSL ES 3.10"
                                                      : "GL_ARB_separate_shader_objects extension or GLSL 4.20");
    glsl_report_error(loc, st, "%s explicit location requires %s", ir_variable_mode_string(v), requirement);
    return false;
}

// An explicit location becomes the variable's slot: the location plus the base of its kind.
void apply_explicit_location(conversion *c, const glsl_source_location *loc, ir_variable *v, const ast_qualifier_set &q) {
    glsl_compile_state *st = c->st;
    const int32_t l = q.location;
    if (q.has(AST_Q_UNIFORM)) {
        const bool ok = has_explicit_attrib_location(st) &&
                        (glsl_ext_enabled(st, GLSL_EXT_ARB_explicit_uniform_location) || st->is_version(430, 310));
        if (!ok) {
            glsl_report_error(loc, st, "uniform explicit location requires %s",
                              st->es_shader ? "GLSL ES 3.10"
                                            : "GL_ARB_explicit_uniform_location and either GL_ARB_explicit_attrib_location or GLSL 3.30.");
            return;
        }
        if (l < 0) {
            glsl_report_error(loc, st, "explicit location < 0 for uniform %s", v->name);
            return;
        }
        if (int64_t(l) + glsl_type_uniform_location_count(v->type) - 1 < int64_t(st->limits.max_uniform_locations)) {
            v->set_bit(ir_var_bits::explicit_location, true);
            v->location = l;
        } else {
            glsl_report_error(loc, st, "location(s) consumed by uniform %s >= MAX_UNIFORM_LOCATIONS (%u)", v->name,
                              st->limits.max_uniform_locations);
        }
        return;
    }
    const ir_variable_mode m = v->mode();
    const bool in = m == ir_var_shader_in, out = m == ir_var_shader_out;
    if (st->stage == STAGE_COMPUTE) {
        glsl_report_error(loc, st, "compute shader variables cannot be given explicit locations");
        return;
    }
    if (!in && !out) {
        glsl_report_error(loc, st, "%s cannot be given an explicit location in %s shader", ir_variable_mode_string(v),
                          glsl_stage_display_name(st->stage));
        return;
    }
    const bool attrib = (st->stage == STAGE_VERTEX && in) || (st->stage == STAGE_FRAGMENT && out);
    if (!check_location_test(c, loc, v, attrib)) return;
    int32_t base = 26;
    if (st->stage == STAGE_VERTEX && in) base = VERT_ATTRIB_GENERIC0;
    else if (st->stage == STAGE_FRAGMENT && out) base = 4;
    else if (q.has(AST_Q_PATCH)) base = 58;
    v->set_bit(ir_var_bits::explicit_location, true);
    v->location = l < 0 ? l : l + base;
    if (q.has(AST_Q_EXPLICIT_INDEX)) {
        if (q.index == 0 || q.index == 1) v->set_bit(ir_var_bits::dual_source_index, q.index == 1);
        else glsl_report_error(loc, st, "explicit index may only be 0 or 1");
    }
}

// The interpolation the qualifiers give, with the reports of where it may not appear.
ir_interp_mode interpolation_from_qualifiers(conversion *c, const glsl_source_location *loc, const ast_qualifier_set &q,
                                             ir_variable_mode mode) {
    if (!q.has_interpolation_qualifier()) return ir_interp_none;
    const ir_interp_mode m = q.has(AST_Q_FLAT) ? ir_interp_flat : q.has(AST_Q_NOPERSPECTIVE) ? ir_interp_noperspective : ir_interp_smooth;
    const char *word = q.interpolation_keyword();
    if (mode != ir_var_shader_in && mode != ir_var_shader_out)
        glsl_report_error(loc, c->st, "interpolation qualifier `%s' can only be applied to shader inputs or outputs.", word);
    if ((c->st->stage == STAGE_VERTEX && mode == ir_var_shader_in) || (c->st->stage == STAGE_FRAGMENT && mode == ir_var_shader_out))
        glsl_report_error(loc, c->st, "interpolation qualifier `%s' cannot be applied to vertex shader inputs or fragment shader outputs",
                          word);
    return m;
}

const char *frag_coord_layout_text(bool upper_left, bool integer_center) {
    if (upper_left && integer_center) return "origin_upper_left, pixel_center_integer";
    return upper_left ? "origin_upper_left" : integer_center ? "pixel_center_integer" : " ";
}

// A redeclaration of gl_FragCoord sets the fragment coordinate conventions of the shader;
// later ones must agree, and none may follow a use.
void record_frag_coord_layout(conversion *c, const glsl_source_location *loc, const ast_qualifier_set &q) {
    glsl_compile_state *st = c->st;
    const bool upper_left = q.has(AST_Q_ORIGIN_UPPER_LEFT), integer_center = q.has(AST_Q_PIXEL_CENTER_INTEGER);
    ir_variable *earlier = st->symbols->get_variable("gl_FragCoord");
    if (earlier && earlier->has_bit(ir_var_bits::used) && !st->fs_redeclares_gl_fragcoord)
        glsl_report_error(loc, st, "gl_FragCoord used before its first redeclaration in fragment shader");
    if (st->fs_redeclares_gl_fragcoord && (st->fs_origin_upper_left != upper_left || st->fs_pixel_center_integer != integer_center))
        glsl_report_error(loc, st, "gl_FragCoord redeclared with different layout qualifiers (%s) and (%s) ",
                          frag_coord_layout_text(st->fs_origin_upper_left, st->fs_pixel_center_integer),
                          frag_coord_layout_text(upper_left, integer_center));
    st->fs_origin_upper_left = upper_left;
    st->fs_pixel_center_integer = integer_center;
    st->fs_redeclares_gl_fragcoord_with_no_layout_qualifiers = !upper_left && !integer_center;
    st->fs_redeclares_gl_fragcoord = 1;
}

// Memory qualifiers and the format of an image variable or parameter; an image variable
// itself cannot be assigned.
void image_qualifiers(conversion *c, const glsl_source_location *loc, const ast_qualifier_set &q, ir_variable *v) {
    glsl_compile_state *st = c->st;
    const glsl_type_desc *e = v->type->without_array();
    if (!e->is_image()) {
        if (q.has(AST_Q_EXPLICIT_IMAGE_FORMAT | AST_Q_MEMORY)) glsl_report_error(loc, st, "memory qualifiers may only be applied to images");
    } else {
        if (v->mode() != ir_var_uniform && v->mode() != ir_var_function_in)
            glsl_report_error(loc, st, "image variables may only be declared as function parameters or uniform-qualified global variables");
        const struct {
            uint64_t flag;
            uint32_t bit;
        } access[] = {{AST_Q_READ_ONLY, ir_var_bits::image_read_only}, {AST_Q_WRITE_ONLY, ir_var_bits::image_write_only},
                      {AST_Q_COHERENT, ir_var_bits::image_coherent}, {AST_Q_VOLATILE, ir_var_bits::image_volatile},
                      {AST_Q_RESTRICT, ir_var_bits::image_restrict}};
        for (const auto &a : access)
            if (q.has(a.flag)) v->qualifiers2 |= a.bit;
        v->set_read_only(true);
        const bool read_only = q.has(AST_Q_READ_ONLY), write_only = q.has(AST_Q_WRITE_ONLY);
        uint32_t format = 0;
        if (q.has(AST_Q_EXPLICIT_IMAGE_FORMAT)) {
            if (v->mode() == ir_var_function_in)
                glsl_report_error(loc, st, "format qualifiers cannot be used on image function parameters");
            if (q.image_base_type != e->sampled_kind)
                glsl_report_error(loc, st, "format qualifier doesn't match the base data type of the image");
            format = q.image_format;
        } else if (v->mode() == ir_var_uniform) {
            if (st->es_shader) glsl_report_error(loc, st, "all image uniforms must have a format layout qualifier");
            else if (!write_only)
                glsl_report_error(loc, st, "image uniforms not qualified with `writeonly' must have a format layout qualifier");
        }
        if (st->es_shader && format != GL_R32F && format != GL_R32I && format != GL_R32UI && !read_only && !write_only)
            glsl_report_error(loc, st, "image variables of format other than r32f, r32i or r32ui must be qualified `readonly' or `writeonly'");
    }
}

// The qualifiers of a global or local declaration applied to its new variable, each misuse
// reported; the variable keeps what could be applied.
void apply_qualifiers(conversion *c, const glsl_source_location *loc, const ast_qualifier_set &q, ir_variable *v) {
    glsl_compile_state *st = c->st;
    const int32_t stage = st->stage;
    const char *name = v->name ? v->name : "";  // prototype parameters may be unnamed
    if (q.has(AST_Q_INVARIANT)) v->set_bit(ir_var_bits::invariant, true);  // a new variable is unused
    if (q.has(AST_Q_PRECISE)) v->set_bit(ir_var_bits::precise, true);
    if (q.has(AST_Q_CONST | AST_Q_ATTRIBUTE | AST_Q_UNIFORM) || (q.has(AST_Q_VARYING) && stage == STAGE_FRAGMENT))
        v->set_read_only(true);
    if (q.has(AST_Q_CENTROID)) v->set_bit(ir_var_bits::centroid, true);
    if (q.has(AST_Q_SAMPLE)) v->set_bit(ir_var_bits::sample, true);
    if (q.has(AST_Q_PATCH)) v->set_bit(ir_var_bits::patch, true);
    if (stage == STAGE_GEOMETRY && q.has(AST_Q_OUT) && q.has(AST_Q_STREAM)) v->stream = q.stream;
    if (q.has(AST_Q_ATTRIBUTE) && stage != STAGE_VERTEX) {
        v->type = &glsl_type_error;
        glsl_report_error(loc, st, "`attribute' variables may not be declared in the %s shader", glsl_stage_display_name(stage));
    }
    if (q.has(AST_Q_PRIM_TYPE))
        glsl_report_error(loc, st, "Primitive type may only be specified on GS input or output layout declaration, not on variables.");
    const bool interface = is_stage_interface(st, v);
    if (interface) {
        if (stage == STAGE_COMPUTE) glsl_report_error(loc, st, "user-defined input and output variables are not permitted in compute shaders");
        const glsl_type_desc *e = glsl_type_element_scalar_type(v->type);
        const uint32_t kind = e ? e->base_kind : GLSL_KIND_ERROR;
        if (kind == GLSL_KIND_INT || kind == GLSL_KIND_UINT) {
            if (!st->is_version(130, 300))
                glsl_report_error(loc, st, "varying variables must be of base type float in %s", glsl_state_version_text(st));
        } else if (kind == GLSL_KIND_STRUCT) {
            if (!st->is_version(150, 300)) glsl_report_error(loc, st, "varying variables may not be of type struct");
        } else if (kind != GLSL_KIND_FLOAT && kind != GLSL_KIND_DOUBLE) {
            glsl_report_error(loc, st, "illegal type for a varying variable");
        }
        if (st->all_invariant && !st->current_function && stage != STAGE_COMPUTE) v->set_bit(ir_var_bits::invariant, true);
    }
    v->set_interpolation(interpolation_from_qualifiers(c, loc, q, v->mode()));
    if (q.has(AST_Q_ORIGIN_UPPER_LEFT | AST_Q_PIXEL_CENTER_INTEGER) && strcmp(name, "gl_FragCoord") != 0)
        glsl_report_error(loc, st, "layout qualifier `%s' can only be applied to fragment shader input `gl_FragCoord'",
                          q.has(AST_Q_ORIGIN_UPPER_LEFT) ? "origin_upper_left" : "pixel_center_integer");
    if (strcmp(name, "gl_FragCoord") == 0) record_frag_coord_layout(c, loc, q);
    if (q.has(AST_Q_EXPLICIT_LOCATION)) apply_explicit_location(c, loc, v, q);
    else if (q.has(AST_Q_EXPLICIT_INDEX)) glsl_report_error(loc, st, "explicit index requires explicit location");
    if (q.has(AST_Q_EXPLICIT_BINDING) && glsl_validate_binding(st, loc, v->type, q)) {
        v->set_bit(ir_var_bits::explicit_binding, true);
        v->binding = int16_t(q.binding);
    }
    if (glsl_type_holds_atomic_counters(v->type)) {
        if (v->mode() == ir_var_uniform) {
            if (!v->has_bit(ir_var_bits::explicit_binding)) {
                glsl_report_error(loc, st, "atomic counters require explicit binding point");
            } else if (uint32_t *next = atomic_counter_offset(st, v->binding)) {
                if (*next % 4 != 0) glsl_report_error(loc, st, "misaligned atomic counter offset");
                v->counter_offset = int32_t(*next);
                *next += glsl_type_atomic_counter_bytes(v->type);
            }
        } else if (v->mode() != ir_var_function_in) {
            glsl_report_error(loc, st, "atomic counters may only be declared as function parameters or uniform-qualified global variables");
        }
    }
    if (q.has(AST_Q_SAMPLE) && (!interface || q.has(AST_Q_ATTRIBUTE | AST_Q_VARYING)))
        glsl_report_error(loc, st, "sample qualifier may only be used on `in` or `out` variables between shader stages");
    if (q.has(AST_Q_CENTROID) && !interface)
        glsl_report_error(loc, st, "centroid qualifier may only be used with `in', `out' or `varying' variables between shader stages");
    if (q.has(AST_Q_LAYOUT) && q.has(AST_Q_ATTRIBUTE | AST_Q_VARYING)) {
        if (glsl_ext_enabled(st, GLSL_EXT_ARB_fragment_coord_conventions))
            glsl_report_warning(loc, st, "`layout' qualifier may not be used with `attribute' or `varying'");
        else
            glsl_report_error(loc, st, "`layout' qualifier may not be used with `attribute' or `varying'");
    }
    const uint64_t depth = AST_Q_DEPTH_ANY | AST_Q_DEPTH_GREATER | AST_Q_DEPTH_LESS | AST_Q_DEPTH_UNCHANGED;
    if (q.has(depth)) {
        const unsigned n = __builtin_popcountll(q.flags & depth);
        if (!glsl_ext_enabled(st, GLSL_EXT_AMD_conservative_depth) && !glsl_ext_enabled(st, GLSL_EXT_ARB_conservative_depth))
            glsl_report_error(loc, st, "extension GL_AMD_conservative_depth or GL_ARB_conservative_depth must be enabled to use depth layout qualifiers");
        else if (strcmp(name, "gl_FragDepth") != 0)
            glsl_report_error(loc, st, "depth layout qualifiers can be applied only to gl_FragDepth");
        else if (n > 1)
            glsl_report_error(loc, st, "at most one depth layout qualifier can be applied to gl_FragDepth");
        v->set_depth_layout(q.has(AST_Q_DEPTH_ANY) ? 1 : q.has(AST_Q_DEPTH_GREATER) ? 2 : q.has(AST_Q_DEPTH_LESS) ? 3 : 4);
    }
    if (q.has(AST_Q_STD140 | AST_Q_SHARED | AST_Q_PACKED))
        glsl_report_error(loc, st, "uniform block layout qualifiers std140, packed, and shared can only be applied to uniform blocks, not members");
    if (q.has(AST_Q_ROW_MAJOR | AST_Q_COLUMN_MAJOR))
        glsl_report_error(loc, st, "uniform block layout qualifiers row_major and column_major may not be applied to variables outside of uniform blocks");
    image_qualifiers(c, loc, q, v);
    if (q.has(AST_Q_EARLY_FRAGMENT_TESTS))
        glsl_report_error(loc, st, "early_fragment_tests layout qualifier only valid in fragment shader input layout declaration.");
}

// subroutine uniform T u, v[2]; declares hidden uniforms of the subroutine type.
void subroutine_uniforms_to_ir(conversion *c, exec_node_list *ins, ast_declarator_list *dl) {
    glsl_compile_state *st = c->st;
    glsl_source_location loc = loc_of(dl);
    ast_type_specifier *ts = dl->type->specifier;
    const glsl_type_desc *base = ts && ts->type_name ? st->symbols->get_type(ts->type_name) : nullptr;
    if (st->current_function) {
        for (exec_node *n = dl->declarations.head(); !n->is_tail_sentinel(); n = n->next)
            glsl_report_error(&loc, st, "subroutine uniform variable `%s' must be declared at global scope",
                              static_cast<ast_declaration *>(n)->identifier);
        return;
    }
    for (exec_node *n = dl->declarations.head(); !n->is_tail_sentinel(); n = n->next) {
        ast_declaration *d = static_cast<ast_declaration *>(n);
        if (!base || !base->is_subroutine()) {
            glsl_report_error(&loc, st, "invalid type in declaration of `%s'", d->identifier);
            continue;
        }
        const glsl_type_desc *t = ts->array_specifier ? apply_array(c, ins, base, ts->array_specifier) : base;
        if (t) t = apply_array(c, ins, t, d->array_specifier);
        if (!t) return;
        std::string name = std::string(subroutine_prefix(st->stage)) + "_" + d->identifier;
        check_identifier(c, &loc, d->identifier);
        if (st->symbols->declared_in_current_scope(name.c_str())) {
            glsl_report_error(&loc, st, "name `%s' already taken in the current scope", d->identifier);
            continue;
        }
        ir_variable *v = ir_new<ir_variable>(st, t, name.c_str(), ir_var_uniform);
        if (!v) return;
        v->set_read_only(true);
        v->set_declaration_origin(3);  // hidden: reached only through calls
        if (dl->type->qualifier.has(AST_Q_EXPLICIT_LOCATION)) apply_explicit_location(c, &loc, v, dl->type->qualifier);
        st->symbols->add_variable(v);
        ins->append_node(v);
    }
}

// A declared gl_TexCoord or gl_ClipDistance array may not outgrow its limit.
void check_builtin_array_max_size(conversion *c, const glsl_source_location *loc, const char *name, uint32_t size) {
    const glsl_compile_limits &l = c->st->limits;
    if (strcmp(name, "gl_TexCoord") == 0 && size > l.max_texture_coords)
        glsl_report_error(loc, c->st, "`gl_TexCoord' array size cannot be larger than gl_MaxTextureCoords (%u)", l.max_texture_coords);
    else if (strcmp(name, "gl_ClipDistance") == 0 && size > l.max_clip_planes)
        glsl_report_error(loc, c->st, "`gl_ClipDistance' array size cannot be larger than gl_MaxClipDistances (%u)", l.max_clip_planes);
}

// The earlier variable a declaration redeclares, changed as the redeclaration allows; null
// when the declaration makes a new variable. The new variable is then dropped.
ir_variable *find_redeclared_variable(conversion *c, const glsl_source_location *loc, ir_variable *v) {
    glsl_compile_state *st = c->st;
    ir_variable *e = st->symbols->get_variable(v->name);
    if (!e || (st->current_function && !st->symbols->declared_in_current_scope(v->name))) return nullptr;
    const bool same = e->type == v->type && e->mode() == v->mode();
    if (e->type->is_array() && e->type->length == 0 && v->type->is_array() && v->type->element == e->type->element) {
        check_builtin_array_max_size(c, loc, v->name, v->type->length);
        if (v->type->length != 0 && e->max_access >= int32_t(v->type->length))
            glsl_report_error(loc, st, "array size must be > %u due to previous access", unsigned(e->max_access));
        e->type = v->type;
        return e;
    }
    if ((glsl_ext_enabled(st, GLSL_EXT_ARB_fragment_coord_conventions) || (!st->es_shader && st->effective_version() >= 150)) &&
        same && strcmp(v->name, "gl_FragCoord") == 0)
        return e;  // the layout went to the compile state with the qualifiers
    static const char *const colours[] = {"gl_FrontColor", "gl_BackColor", "gl_FrontSecondaryColor",
                                          "gl_BackSecondaryColor", "gl_Color", "gl_SecondaryColor"};
    if (!st->es_shader && st->effective_version() >= 130 && same)
        for (const char *name : colours)
            if (strcmp(v->name, name) == 0) {
                e->set_interpolation(v->interpolation());
                return e;
            }
    if ((glsl_ext_enabled(st, GLSL_EXT_AMD_conservative_depth) || glsl_ext_enabled(st, GLSL_EXT_ARB_conservative_depth)) && same &&
        strcmp(v->name, "gl_FragDepth") == 0) {
        if (e->has_bit(ir_var_bits::used))
            glsl_report_error(loc, st, "the first redeclaration of gl_FragDepth must appear before any use of gl_FragDepth");
        if (e->depth_layout() != 0 && e->depth_layout() != v->depth_layout())
            glsl_report_error(loc, st, "gl_FragDepth: depth layout is declared here as '%s, but it was previously declared as '%s'",
                              ir_depth_layout_string(v->depth_layout()), ir_depth_layout_string(e->depth_layout()));
        e->set_depth_layout(v->depth_layout());
        return e;
    }
    glsl_report_error(loc, st, "`%s' redeclared", v->name);
    return e;
}

// A statement that only marks earlier variables invariant or precise.
void requalify_to_ir(conversion *c, ast_declarator_list *dl) {
    glsl_compile_state *st = c->st;
    glsl_source_location loc = loc_of(dl);
    const bool invariant = dl->invariant;
    if (invariant && st->current_function) glsl_report_error(&loc, st, "all uses of `invariant' keyword must be at global scope");
    for (exec_node *n = dl->declarations.head(); !n->is_tail_sentinel(); n = n->next) {
        const char *name = static_cast<ast_declaration *>(n)->identifier;
        ir_variable *v = st->symbols->get_variable(name);
        if (invariant) {
            if (!v) glsl_report_error(&loc, st, "undeclared variable `%s' cannot be marked invariant", name);
            else if (!is_stage_interface(st, v))
                glsl_report_error(&loc, st, "`%s' cannot be marked invariant; interfaces between shader stages only.", name);
            else if (v->has_bit(ir_var_bits::used))
                glsl_report_error(&loc, st, "variable `%s' may not be redeclared `invariant' after being used", name);
            else v->set_bit(ir_var_bits::invariant, true);
            continue;
        }
        if (!v) glsl_report_error(&loc, st, "undeclared variable `%s' cannot be marked precise", name);
        else if (st->current_function && !st->symbols->declared_in_current_scope(name))
            glsl_report_error(&loc, st, "variable `%s' from an outer scope may not be redeclared `precise' in this scope", name);
        else if (v->has_bit(ir_var_bits::used))
            glsl_report_error(&loc, st, "variable `%s' may not be redeclared `precise' after being used", name);
        else v->set_bit(ir_var_bits::precise, true);
    }
}

// The qualifiers applied to a newly declared variable, with the rules that tie its storage,
// interpolation and precision to the stage and version.
void declaration_checks(conversion *c, const glsl_source_location *loc, const ast_qualifier_set &q, ir_variable *v) {
    glsl_compile_state *st = c->st;
    const int32_t stage = st->stage;
    if (q.has(AST_Q_VARYING) && q.has(AST_Q_IN))
        glsl_report_error(loc, st, "`varying in' qualifier in declaration of `%s' only valid for geometry shaders using ARB_geometry_shader4 or EXT_geometry_shader4", v->name);
    else if (q.has(AST_Q_VARYING) && q.has(AST_Q_OUT))
        glsl_report_error(loc, st, "`varying out' qualifier in declaration of `%s' only valid for geometry shaders using ARB_geometry_shader4 or EXT_geometry_shader4", v->name);
    else if (!st->is_version(130, 300) && !has_explicit_attrib_location(st) && !glsl_state_has_separate_shader_objects(st) &&
             !glsl_ext_enabled(st, GLSL_EXT_ARB_fragment_coord_conventions)) {
        if (q.has(AST_Q_OUT))
            glsl_report_error(loc, st, "`out' qualifier in declaration of `%s' only valid for function parameters in %s", v->name,
                              glsl_state_version_text(st));
        if (q.has(AST_Q_IN))
            glsl_report_error(loc, st, "`in' qualifier in declaration of `%s' only valid for function parameters in %s", v->name,
                              glsl_state_version_text(st));
    }
    apply_qualifiers(c, loc, q, v);
    const bool interface = is_stage_interface(st, v);
    if (q.has(AST_Q_INVARIANT) && !interface)
        glsl_report_error(loc, st, "`%s' cannot be marked invariant; interfaces between shader stages only", v->name);
    if (st->current_function) {
        static const struct {
            uint64_t flag;
            const char *word, *tail;
        } globals_only[] = {{AST_Q_ATTRIBUTE, "attribute", ""}, {AST_Q_SUBROUTINE, "subroutine uniform", ""},
                            {AST_Q_UNIFORM, "uniform", ""},     {AST_Q_VARYING, "varying", ""},
                            {AST_Q_IN, "in", " or in function parameter list"}, {AST_Q_OUT, "out", " or in function parameter list"}};
        for (const auto &g : globals_only)
            if (q.has(g.flag)) {
                glsl_report_error(loc, st, "%s variable `%s' must be declared at global scope%s", g.word, v->name, g.tail);
                break;
            }
    }
    const ir_variable_mode mode = v->mode();
    const bool flat = v->interpolation() == ir_interp_flat;
    const bool fragment_input = stage == STAGE_FRAGMENT && mode == ir_var_shader_in;
    if (st->is_version(130, 300) && glsl_type_has_integer(v->type) && !flat &&
        (fragment_input || (st->es_shader && stage == STAGE_VERTEX && mode == ir_var_shader_out)))
        glsl_report_error(loc, st, "if a %s is (or contains) an integer, then it must be qualified with 'flat'",
                          fragment_input ? "fragment input" : "vertex output");
    if (glsl_type_has_double(v->type) && !flat && fragment_input)
        glsl_report_error(loc, st, "if a fragment input is (or contains) a double, then it must be qualified with 'flat'");
    if (q.has_interpolation_qualifier()) {
        const char *word = q.interpolation_keyword();
        if (st->is_version(130, 0) && q.has(AST_Q_VARYING))
            glsl_report_error(loc, st, "qualifier '%s' cannot be applied to the deprecated storage qualifier '%s'", word,
                              q.has(AST_Q_CENTROID) ? "centroid varying" : "varying");
        if (st->is_version(130, 300) && stage == STAGE_VERTEX && q.has(AST_Q_IN))
            glsl_report_error(loc, st, "qualifier '%s' cannot be applied to vertex shader inputs", word);
        if (st->is_version(130, 300) && stage == STAGE_FRAGMENT && q.has(AST_Q_OUT))
            glsl_report_error(loc, st, "qualifier '%s' cannot be applied to fragment shader outputs", word);
    }
    if (q.has(AST_Q_PATCH) && q.has(AST_Q_IN) && stage != STAGE_TESS_EVAL)
        glsl_report_error(loc, st, "'patch in' can only be used in a tessellation evaluation shader");
    if (q.has(AST_Q_PATCH) && q.has(AST_Q_OUT) && stage != STAGE_TESS_CTRL)
        glsl_report_error(loc, st, "'patch out' can only be used in a tessellation control shader");
    if (q.precision != ast_precision_none && glsl_check_version(st, 130, 100, loc, "precision qualifiers are forbidden")) {
        const glsl_type_desc *e = v->type->without_array();
        if (!(e->is_integer() || e->is_float() || e->is_struct()) && !glsl_type_has_opaque(v->type))
            glsl_report_error(loc, st, "precision qualifiers apply only to floating point, integer and opaque types");
    }
    if (glsl_type_has_opaque(v->type) && !q.has(AST_Q_UNIFORM)) glsl_report_error(loc, st, "opaque variables must be declared uniform");
}

// The type of a per-vertex array (a geometry shader input, a tessellation control shader
// output): an unsized one takes the size the layout requires; a sized one must agree with the
// layout and with the earlier declarations, and its size is recorded.
const glsl_type_desc *per_vertex_array_type(conversion *c, const glsl_source_location *loc, const glsl_type_desc *t,
                                            uint32_t required, uint32_t &recorded, const char *what) {
    if (!t->is_array()) return t;
    if (t->length == 0) return required ? glsl_type_lookup_array(t->element, required) : t;
    if (required && required != t->length)
        glsl_report_error(loc, c->st, "%s size contradicts previously declared layout (size is %u, but layout requires a size of %u)",
                          what, t->length, required);
    else if (recorded && recorded != t->length)
        glsl_report_error(loc, c->st, "%s sizes are inconsistent (size is %u, but a previous declaration has size %u)", what,
                          t->length, recorded);
    else recorded = t->length;
    return t;
}

uint32_t geometry_input_size(const glsl_compile_state *st) {
    return st->gs_input_prim_type_specified ? ir_vertices_per_primitive(st->in_qualifier->prim_type) : 0;
}

uint32_t tess_ctrl_output_size(const glsl_compile_state *st) {
    return st->tcs_output_vertices_specified ? uint32_t(st->out_qualifier->vertices) : 0;
}

// The types a global shader input or output may have: vertex attributes, the inputs of ES
// fragment shaders and the outputs of every stage each allow a narrower set than variables.
void interface_type_checks(conversion *c, const glsl_source_location *loc, ir_variable *v) {
    glsl_compile_state *st = c->st;
    const glsl_type_desc *t = v->type, *e = t->without_array();
    const int32_t stage = st->stage;
    const bool array_of_arrays = t->is_array() && t->element->is_array();
    // One message for each member of a structure that is itself an array or a structure.
    auto nested_members = [&](const char *message) {
        for (uint32_t i = 0; t->is_struct() && i < t->length; ++i)
            if (t->members[i].type->is_array() || t->members[i].type->is_struct()) glsl_report_error(loc, st, "%s", message);
    };
    if (v->mode() == ir_var_shader_in) {
        v->set_read_only(true);
        if (stage == STAGE_VERTEX) {
            const bool ok = e->is_integer()  ? st->is_version(120, 300)
                            : e->is_float()  ? true
                            : e->is_double() ? st->is_version(410, 0) || glsl_ext_enabled(st, GLSL_EXT_ARB_vertex_attrib_64bit)
                                             : false;
            if (!ok)
                glsl_report_error(loc, st, "vertex shader input / attribute cannot have type %s`%s'", t->is_array() ? "array of " : "",
                                  e->name);
            else if (t->is_array())
                glsl_check_version(st, 150, 0, loc, "vertex shader input / attribute cannot have array type");
        } else if (stage == STAGE_FRAGMENT && st->es_shader) {
            if (e->is_boolean() || glsl_type_has_opaque(e)) glsl_report_error(loc, st, "fragment shader input cannot have type %s", e->name);
            if (array_of_arrays)
                glsl_report_error(loc, st, "%s shader output cannot have an array of arrays", glsl_stage_display_name(stage));
            else if (t->is_array() && e->is_struct())
                glsl_report_error(loc, st, "fragment shader input cannot have an array of structs");
            nested_members("fragement shader input cannot have a struct that contains an array or struct");
        } else if (stage == STAGE_GEOMETRY) {
            if (!t->is_array()) glsl_report_error(loc, st, "geometry shader inputs must be arrays");
            v->type = per_vertex_array_type(c, loc, t, geometry_input_size(st), st->gs_input_size, "geometry shader input");
        } else if ((stage == STAGE_TESS_CTRL || stage == STAGE_TESS_EVAL) && !v->has_bit(ir_var_bits::patch)) {
            if (t->is_array() && t->length == 0) v->type = glsl_type_lookup_array(t->element, st->limits.max_patch_vertices);
            else if (!t->is_array()) glsl_report_error(loc, st, "per-vertex tessellation shader inputs must be arrays");
        }
    } else if (v->mode() == ir_var_shader_out) {
        if (e->is_boolean() || glsl_type_has_opaque(e))
            glsl_report_error(loc, st, "%s shader output cannot have type %s", glsl_stage_display_name(stage), e->name);
        if (stage == STAGE_FRAGMENT) {
            if (e->is_struct() || e->is_matrix()) glsl_report_error(loc, st, "fragment shader output cannot have struct or matrix type");
            if (!e->is_integer() && !e->is_float()) glsl_report_error(loc, st, "fragment shader output cannot have type %s", e->name);
        }
        if (st->es_shader) {
            if (array_of_arrays)
                glsl_report_error(loc, st, "%s shader output cannot have an array of arrays", glsl_stage_display_name(stage));
            if (stage == STAGE_VERTEX) {
                if (t->is_array() && e->is_struct()) glsl_report_error(loc, st, "vertex shader output cannot have an array of structs");
                nested_members("vertex shader output cannot have a struct that contains an array or struct");
            }
        }
        if (stage == STAGE_TESS_CTRL && !v->has_bit(ir_var_bits::patch)) {
            if (!t->is_array()) glsl_report_error(loc, st, "tessellation control shader outputs must be arrays");
            v->type = per_vertex_array_type(c, loc, t, tess_ctrl_output_size(st), st->tcs_output_size,
                                            "tessellation control shader output");
        }
    }
}

// A declaration statement; the value is that of the last initializer that gave one (a loop
// condition that declares its variable tests that value).
ir_rvalue *declarator_list_to_ir(conversion *c, exec_node_list *ins, ast_declarator_list *dl) {
    const bool global = c->st->current_function == nullptr;
    ast_fully_specified_type *ft = dl->type;
    if (dl->invariant || dl->precise) {
        requalify_to_ir(c, dl);
        return nullptr;
    }
    if (!ft) {
        report_internal_error(c, dl, "declaration without a type");
        return nullptr;
    }
    const ast_qualifier_set &q = ft->qualifier;
    const glsl_source_location dloc = loc_of(dl);
    if (q.has(AST_Q_SUBROUTINE)) {
        if (!q.has(AST_Q_UNIFORM))
            glsl_report_error(&dloc, c->st, "`subroutine' may only be applied to uniforms, subroutine type declarations, or function definitions");
        else subroutine_uniforms_to_ir(c, ins, dl);
        return nullptr;
    }
    // A list of subroutine types belongs to function definitions only.
    if (q.has(AST_Q_SUBROUTINE_DEF)) {
        glsl_report_error(&dloc, c->st, "`subroutine' may only be applied to uniforms, subroutine type declarations, or function definitions");
        return nullptr;
    }
    if (q.has(AST_Q_BUFFER)) {
        glsl_report_error(&dloc, c->st, "buffer variables cannot be declared outside interface blocks");
        return nullptr;
    }
    if (dl->declarations.is_empty()) {
        if (ft->specifier && ft->specifier->array_specifier) {
            glsl_report_error(&dloc, c->st, "array declaration without a name");
            return nullptr;
        }
        // A structure definition, or an empty declaration of a plain type.
        if (ft->specifier && ft->specifier->structure) {
            resolve_type(c, ins, ft->specifier);
            if (q.precision != ast_precision_none)
                glsl_report_error(&dloc, c->st, "precision qualifiers can't be applied to structures");
            return nullptr;
        }
        const glsl_type_desc *t = resolve_type(c, ins, ft->specifier);
        if (!t) {
            glsl_report_error(&dloc, c->st, "invalid type `%s' in empty declaration", ft->specifier->type_name);
            return nullptr;
        }
        if (t->base_kind == GLSL_KIND_ATOMIC_UINT) {
            set_atomic_counter_offset(c, t, q);  // the declaration's only purpose
            return nullptr;
        }
        static const char *const precisions[4] = {"", "highp", "mediump", "lowp"};
        if (q.precision == ast_precision_none)
            glsl_report_warning(&dloc, c->st, "empty declaration");
        else
            glsl_report_warning(&dloc, c->st, "empty declaration with precision qualifier, to set the default precision, use `precision %s %s;'",
                                precisions[q.precision & 3], ft->specifier->type_name);
        return nullptr;
    }
    const glsl_type_desc *base = resolve_type(c, ins, ft->specifier);
    if (!base || base->is_void()) {
        const char *type_name = ft->specifier ? ft->specifier->type_name : nullptr;
        for (exec_node *n = dl->declarations.head(); !n->is_tail_sentinel(); n = n->next) {
            const char *name = static_cast<ast_declaration *>(n)->identifier;
            if (type_name) glsl_report_error(&dloc, c->st, "invalid type `%s' in declaration of `%s'", type_name, name);
            else glsl_report_error(&dloc, c->st, "invalid type in declaration of `%s'", name);
        }
        return nullptr;
    }
    ir_rvalue *result = nullptr;
    set_atomic_counter_offset(c, base, q);
    check_precision(c, ft, base);
    for (exec_node *n = dl->declarations.head(); !n->is_tail_sentinel(); n = n->next) {
        ast_declaration *d = static_cast<ast_declaration *>(n);
        glsl_source_location loc = loc_of(d);
        const glsl_type_desc *t = apply_array(c, ins, base, d->array_specifier);
        const ir_variable_mode mode = storage_mode(c, q, global);
        ir_variable *v = ir_new<ir_variable>(c->st, t, d->identifier, mode);
        v->precision = effective_precision(c, q.precision, t);
        declaration_checks(c, &dloc, q, v);
        if (global) interface_type_checks(c, &dloc, v);
        t = v->type;
        check_private_size(c, &loc, v);
        // A global of a type holding subroutines is reached only through subroutine calls.
        if (global && mode != ir_var_shader_in && mode != ir_var_shader_out && glsl_type_has_subroutine(t))
            v->set_declaration_origin(3);
        // A redeclared variable keeps the earlier declaration, which takes the initializer.
        ir_variable *earlier = find_redeclared_variable(c, &loc, v);
        if (earlier) {
            if (strncmp(earlier->name, "gl_", 3) == 0 && earlier->declaration_origin() == kDeclaredInBlock)
                glsl_report_error(&dloc, c->st, "`%s' has already been redeclared using gl_PerVertex", earlier->name);
            earlier->set_declaration_origin(ir_var_declared_normally);
            v = earlier;
            t = earlier->type;
        } else {
            check_identifier(c, &dloc, d->identifier);
        }

        exec_node_list init_ins;  // emitted after the variable, and only with it
        ir_rvalue *value_of_this = nullptr;
        if (d->initializer) {
            if (mode == ir_var_uniform) glsl_check_version(c->st, 120, 0, &loc, "cannot initialize uniforms");
            if (glsl_type_has_opaque(t)) glsl_report_error(&loc, c->st, "cannot initialize opaque variable");
            if (mode == ir_var_shader_in && global)
                glsl_report_error(&loc, c->st, "cannot initialize %s shader input / %s", glsl_stage_display_name(c->st->stage),
                                  c->st->stage == STAGE_VERTEX ? "attribute" : "varying");
            if (d->initializer->oper == ast_aggregate)
                glsl_set_aggregate_type(t, static_cast<ast_aggregate_initializer *>(d->initializer));
            ir_rvalue *init = expression_to_ir(c, &init_ins, d->initializer, true);
            if (t->is_array() && t->length == 0 && init->type->is_array() && init->type->element == t->element) {
                v->type = init->type;
                t = init->type;
            }
            ir_rvalue *value = validate_assignment(c, &loc, t, init, true);
            if (value && !value->type->is_error()) {
                // Constants, uniforms and the globals of ES shaders take constant initializers;
                // from 4.30 and ES 3.00 on a comma sequence keeps an initializer from being one.
                const bool is_const = q.has(AST_Q_CONST), is_uniform = mode == ir_var_uniform;
                if (is_const || is_uniform || (c->st->es_shader && global)) {
                    ir_constant *k = value->evaluate_constant(nullptr);
                    if (k && (!c->st->is_version(430, 300) || !d->initializer->has_comma_sequence())) {
                        if (is_const) v->constant_val = k;
                        value = k;
                    } else if (!(glsl_state_has_420pack(c->st) && !global)) {
                        glsl_report_error(&loc, c->st, "initializer of %s variable `%s' must be a constant expression",
                                          is_const ? "const" : is_uniform ? "uniform" : "global", d->identifier);
                        if (is_const && t->is_numeric() && !t->is_boolean()) v->constant_val = ir_constant::zero_of_type(c->st, t);
                    }
                }
                if (ir_constant *k = value->as_constant()) v->constant_init = k->clone_rvalue(c->st, nullptr)->as_constant();
                v->set_bit(ir_var_bits::has_initializer, true);
                if (!is_uniform) {
                    v->set_bit(ir_var_bits::assigned, true);
                    init_ins.append_node(ir_new<ir_assignment>(c->st, deref(c, v), value, nullptr));
                    value_of_this = deref(c, v);
                }
            }
        } else if (q.has(AST_Q_CONST)) {
            glsl_report_error(&loc, c->st, "const declaration of `%s' must be initialized", d->identifier);
        }
        if (q.has(AST_Q_CONST)) v->set_read_only(true);
        if (c->st->es_shader && v->type->is_array() && v->type->length == 0)
            glsl_report_error(&loc, c->st, "unsized array declarations are not allowed in GLSL ES");
        if (!earlier) {
            // The variable becomes visible after its own initializer.
            if (!c->st->symbols->add_variable(v)) {
                glsl_report_error(&dloc, c->st, "name `%s' already taken in the current scope", d->identifier);
                continue;
            }
            ins->append_node(v);
        }
        ins->append_list(&init_ins);
        if (value_of_this) result = value_of_this;
    }
    return result;
}

// ---- Functions and statements ----

void statement_to_ir(conversion *c, exec_node_list *ins, ast_node *node);
void interface_block_to_ir(conversion *c, exec_node_list *ins, ast_interface_block *ib);


// A function defined with subroutine(T1, T2 ...): it records the types it implements and
// joins the shader's subroutine functions, whose order gives the subroutine indices.
bool subroutine_function(conversion *c, ir_function *f, const ast_qualifier_set &q) {
    glsl_compile_state *st = c->st;
    unsigned count = 0;
    if (q.subroutine_list)
        for (exec_node *n = q.subroutine_list->declarations.head(); !n->is_tail_sentinel(); n = n->next) ++count;
    auto **types = static_cast<const glsl_type_desc **>(pool_zalloc_array(st, sizeof(glsl_type_desc *), count ? count : 1));
    if (!types) return false;
    unsigned i = 0;
    if (q.subroutine_list)
        for (exec_node *n = q.subroutine_list->declarations.head(); !n->is_tail_sentinel(); n = n->next, ++i) {
            ast_declaration *d = static_cast<ast_declaration *>(n);
            const glsl_type_desc *t = st->symbols->get_type(d->identifier);
            if (!t || !t->is_subroutine()) {
                glsl_source_location dloc = loc_of(d);
                glsl_report_error(&dloc, st, "unknown type '%s' in subroutine function definition", d->identifier);
                t = nullptr;
            }
            types[i] = t;
        }
    f->subroutine_type_count = int32_t(count);
    f->subroutine_types = types;
    for (int k = 0; k < st->num_subroutines; ++k)
        if (st->subroutines[k] == f) return true;  // another signature of the same function
    uint32_t n = uint32_t(st->num_subroutines);
    const bool ok = append_to_state_list(st, st->subroutines, n, f);
    st->num_subroutines = int(n);
    return ok;
}

// A subroutine type declaration: its name becomes the subroutine type, and the function
// holds the signature that calls through uniforms of that type are matched against.
bool declare_subroutine_type(conversion *c, const glsl_source_location *loc, ir_function *f) {
    glsl_compile_state *st = c->st;
    if (!st->symbols->add_type(f->name, glsl_type_lookup_subroutine(f->name))) {
        glsl_report_error(loc, st, "type '%s' previously defined", f->name);
        return false;
    }
    f->is_subroutine = 1;
    return append_to_state_list(st, st->subroutine_types, st->num_subroutine_types, f);
}

// Whether the type is an array or a structure holding one at any depth.
bool holds_array(const glsl_type_desc *t) {
    if (t->is_array()) return true;
    if (t->is_struct())
        for (uint32_t i = 0; i < t->length; i++)
            if (holds_array(t->members[i].type)) return true;
    return false;
}

// Whether the shader sees a built-in function of that name: any signature available to it, or
// one with those parameter types when params is given.
bool visible_builtin(conversion *c, const char *name, const exec_node_list *params) {
    ir_function *f = glsl_builtin_state_lookup_function(c->st, name);
    if (!f) return false;
    for (exec_node *n = f->signatures.head(); !n->is_tail_sentinel(); n = n->next) {
        ir_function_signature *sig = ir_instruction::from_link(n)->as_function_signature();
        if (sig->is_available(c->st) && (!params || ir_param_lists_equal_types(&sig->parameters, params))) return true;
    }
    return false;
}

ir_function_signature *function_to_ir(conversion *c, exec_node_list *ins, ast_function *fn) {
    glsl_source_location loc = loc_of(fn);
    // 1.10 still allows prototypes inside a function body.
    if (c->st->current_function && c->st->is_version(120, 100)) {
        glsl_report_error(&loc, c->st, "declaration of function `%s' not allowed within function body", fn->identifier);
        return nullptr;
    }
    check_identifier(c, &loc, fn->identifier);
    const ast_qualifier_set &rq = fn->return_type->qualifier;
    const bool subroutine_type = rq.has(AST_Q_SUBROUTINE);
    if (rq.has(AST_Q_SUBROUTINE_DEF) && !fn->is_definition)
        glsl_report_error(&loc, c->st, "function declaration `%s' cannot have subroutine prepended", fn->identifier);
    if (fn->return_type->has_any_qualifier()) {
        glsl_report_error(&loc, c->st, "function `%s' return type has qualifiers", fn->identifier);
        return nullptr;
    }
    const glsl_type_desc *ret = resolve_type(c, ins, fn->return_type->specifier);
    if (!ret) {
        glsl_report_error(&loc, c->st, "function `%s' has undeclared return type `%s'", fn->identifier,
                          fn->return_type->specifier && fn->return_type->specifier->type_name ? fn->return_type->specifier->type_name : "");
        return nullptr;
    }
    if (ret->is_array() && ret->length == 0)
        glsl_report_error(&loc, c->st, "function `%s' return type array must be explicitly sized", fn->identifier);
    if (glsl_type_has_opaque(ret))
        glsl_report_error(&loc, c->st, "function `%s' return type can't contain an opaque type", fn->identifier);
    if (c->st->es_shader && !c->st->is_version(0, 300) && holds_array(ret))
        glsl_report_error(&loc, c->st, "function `%s' return type can't contain an array in GLSL ES 1.00", fn->identifier);
    exec_node_list params;
    unsigned parameter_count = 0;
    const ast_parameter_declarator *void_parameter = nullptr;
    for (exec_node *n = fn->parameters.head(); !n->is_tail_sentinel(); n = n->next) {
        ast_parameter_declarator *p = static_cast<ast_parameter_declarator *>(n);
        glsl_source_location ploc = loc_of(p);
        ++parameter_count;
        const ast_qualifier_set &q = p->type->qualifier;
        const glsl_type_desc *t = resolve_type(c, ins, p->type->specifier);
        if (!t) {
            const char *type_name = p->type->specifier ? p->type->specifier->type_name : nullptr;
            const char *name = p->identifier ? p->identifier : "";
            if (type_name) glsl_report_error(&ploc, c->st, "invalid type `%s' in declaration of `%s'", type_name, name);
            else glsl_report_error(&ploc, c->st, "invalid type in declaration of `%s'", name);
            t = &glsl_type_error;
        }
        if (t->is_void()) {
            if (p->identifier) glsl_report_error(&ploc, c->st, "named parameter cannot have type `void'");
            p->is_void = 1;
            void_parameter = p;
            continue;
        }
        t = apply_array(c, ins, t, p->array_specifier);
        if (!t) return nullptr;
        if (t->is_array() && t->length == 0) {
            glsl_report_error(&ploc, c->st, "arrays passed as parameters must have a declared size");
            t = &glsl_type_error;
        }
        // A const parameter is an input the body may not assign (the qualifier rules make it
        // read-only); it takes any argument. Only built-ins have const-in parameters, whose
        // arguments must be constant expressions.
        ir_variable_mode m = ir_var_function_in;
        if (q.has(AST_Q_IN) && q.has(AST_Q_OUT)) m = ir_var_function_inout;
        else if (q.has(AST_Q_OUT)) m = ir_var_function_out;
        if (q.has(AST_Q_CONST) && q.has(AST_Q_OUT))
            glsl_report_error(&ploc, c->st, "`const' may not be applied to `out' or `inout' function parameters");
        if (m == ir_var_function_out || m == ir_var_function_inout) {
            if (glsl_type_has_opaque(t)) glsl_report_error(&ploc, c->st, "out and inout parameters cannot contain opaque variables");
            if (t->is_array()) glsl_check_version(c->st, 120, 100, &ploc, "arrays cannot be out or inout parameters");
        }
        ir_variable *v = ir_new<ir_variable>(c->st, t, p->identifier, m);
        // The direction is the mode; the other qualifiers go through the rules of every
        // declaration (precise applies, interpolation and layouts are errors).
        apply_qualifiers(c, &ploc, q, v);
        params.append_node(v);
    }
    if (void_parameter && parameter_count > 1) {
        glsl_source_location vloc = loc_of(void_parameter);
        glsl_report_error(&vloc, c->st, "`void' parameter must be only parameter");
    }
    if (strcmp(fn->identifier, "main") == 0) {
        if (!params.is_empty()) glsl_report_error(&loc, c->st, "main() must not take any parameters");
        if (!ret->is_void()) glsl_report_error(&loc, c->st, "main() must return void");
    }
    glsl_symbol_registry *reg = c->st->symbols;
    ir_function *f = reg->get_function(fn->identifier);
    if (!f) {
        if (reg->declared_in_current_scope(fn->identifier) && !reg->functions_share_names) {
            glsl_report_error(&loc, c->st, "function name `%s' conflicts with non-function", fn->identifier);
            return nullptr;
        }
        f = ir_new<ir_function>(c->st, fn->identifier);
        if (!subroutine_type) reg->add_function(f);  // a subroutine type's name is a type
        c->st->toplevel_ir->append_node(f);
    }
    if (rq.has(AST_Q_SUBROUTINE_DEF) && fn->is_definition && !subroutine_function(c, f, rq)) return nullptr;
    if (subroutine_type && !declare_subroutine_type(c, &loc, f)) return nullptr;
    // ES 3.00 takes built-in names from user functions altogether; ES 1.00 lets a shader
    // overload a built-in function but not define one of its signatures.
    if (c->st->es_shader && c->st->is_version(0, 300) && visible_builtin(c, fn->identifier, nullptr)) {
        glsl_report_error(&loc, c->st, "A shader cannot redefine or overload built-in function `%s' in GLSL ES 3.00", fn->identifier);
        return nullptr;
    }
    if (c->st->es_shader && fn->is_definition && visible_builtin(c, fn->identifier, &params)) {
        glsl_report_error(&loc, c->st, "A shader cannot redefine built-in function `%s' in GLSL ES 1.00", fn->identifier);
        return nullptr;
    }
    // An earlier prototype of the same parameter types is the same signature.
    for (exec_node *n = f->signatures.head(); !n->is_tail_sentinel(); n = n->next) {
        ir_function_signature *sig = ir_instruction::from_link(n)->as_function_signature();
        if (sig->is_builtin() || !ir_param_lists_equal_types(&sig->parameters, &params)) continue;
        if (const char *mismatch = sig->first_mismatched_parameter(&params))
            glsl_report_error(&loc, c->st, "function `%s' parameter `%s' qualifiers don't match prototype", fn->identifier, mismatch);
        if (sig->return_type != ret) {
            glsl_report_error(&loc, c->st, "function `%s' return type doesn't match prototype", fn->identifier);
            return nullptr;
        }
        if (fn->is_definition && sig->defined) {
            glsl_report_error(&loc, c->st, "function `%s' redefined", fn->identifier);
            return nullptr;
        }
        if (fn->is_definition) sig->replace_parameters(&params);
        return sig;
    }
    ir_function_signature *sig = ir_new<ir_function_signature>(c->st, ret);
    sig->replace_parameters(&params);
    f->add_signature(sig);
    return sig;
}

void function_definition_to_ir(conversion *c, exec_node_list *ins, ast_function_definition *def) {
    def->prototype->is_definition = 1;
    ir_function_signature *sig = function_to_ir(c, ins, def->prototype);
    if (!sig) return;
    glsl_symbol_registry *reg = c->st->symbols;
    reg->push_scope();
    for (exec_node *n = sig->parameters.head(); !n->is_tail_sentinel(); n = n->next) {
        ir_variable *v = ir_instruction::from_link(n)->as_variable();
        if (v->name && !reg->add_variable(v)) {
            glsl_source_location loc = loc_of(def->prototype);
            glsl_report_error(&loc, c->st, "parameter `%s' redeclared", v->name);
        }
    }
    // Before GLSL 1.30 and ES 3.00 the body is a scope inside that of the parameters, so its
    // locals may hide them; later the two are one scope.
    const bool body_scope = !c->st->is_version(130, 300);
    if (body_scope) reg->push_scope();
    c->st->current_function = sig;
    c->st->found_return = 0;
    for (exec_node *n = def->body->statements.head(); !n->is_tail_sentinel(); n = n->next)
        statement_to_ir(c, &sig->body, static_cast<ast_node *>(n));
    if (body_scope) reg->pop_scope();
    sig->defined = true;
    if (!sig->return_type->is_void() && !c->st->found_return) {
        glsl_source_location loc = loc_of(def->prototype);
        glsl_report_error(&loc, c->st, "function `%s' has non-void return type %s, but no return statement",
                          def->prototype->identifier, sig->return_type->name);
    }
    c->st->current_function = nullptr;
    reg->pop_scope();
}

ir_rvalue *condition_value(conversion *c, exec_node_list *ins, ast_expression *e, const char *message) {
    ir_rvalue *v = expression_to_ir(c, ins, e, true);
    if (!v->type->is_error() && v->type != &glsl_type_bool) {
        glsl_source_location loc = loc_of(e);
        glsl_report_error(&loc, c->st, "%s", message);
    }
    return v;
}

void body_to_ir(conversion *c, exec_node_list *ins, ast_node *body) {
    if (!body) return;
    ast_compound_statement *block = dynamic_cast<ast_compound_statement *>(body);
    if (block && !block->new_scope) {
        for (exec_node *n = block->statements.head(); !n->is_tail_sentinel(); n = n->next)
            statement_to_ir(c, ins, static_cast<ast_node *>(n));
        return;
    }
    statement_to_ir(c, ins, body);
}

// if (!cond) break; for a loop's condition (nothing without one). A condition that declares
// its variable (while (bool b = f())) declares it in the list and tests its value.
void emit_loop_exit(conversion *c, exec_node_list *list, ast_node *cond) {
    if (!cond) return;
    ir_rvalue *v;
    if (auto *dl = dynamic_cast<ast_declarator_list *>(cond)) {
        v = declarator_list_to_ir(c, list, dl);
    } else if (auto *es = dynamic_cast<ast_expression_statement *>(cond)) {
        v = es->expression ? expression_to_ir(c, list, es->expression, true) : nullptr;
    } else {
        v = expression_to_ir(c, list, static_cast<ast_expression *>(cond), true);
    }
    if (!v || v->type != &glsl_type_bool) {
        if (!v || !v->type->is_error()) {
            glsl_source_location loc = loc_of(cond);
            glsl_report_error(&loc, c->st, "loop condition must be scalar boolean");
        }
        return;
    }
    ir_if *leave = ir_new<ir_if>(c->st, ir_new<ir_expression>(c->st, ir_op_logic_not, &glsl_type_bool, v));
    leave->then_list.append_node(ir_new<ir_loop_jump>(c->st, ir_jump_break));
    list->append_node(leave);
}

// A continue of the innermost loop: it runs the for loop's rest expression or the do-while
// loop's test first. Inside a switch it leaves the switch's own loop and lets the switch
// continue after it.
void emit_continue(conversion *c, exec_node_list *ins) {
    if (c->in_switch) {
        assign(c, ins, c->switch_continue, ir_constant::from_bool(c->st, true));
        ins->append_node(ir_new<ir_loop_jump>(c->st, ir_jump_break));
        return;
    }
    if (c->loop_rest) expression_to_ir(c, ins, c->loop_rest, false);
    emit_loop_exit(c, ins, c->loop_exit);
    ins->append_node(ir_new<ir_loop_jump>(c->st, ir_jump_continue));
}

void loop_to_ir(conversion *c, exec_node_list *ins, ast_iteration_statement *it) {
    glsl_symbol_registry *reg = c->st->symbols;
    reg->push_scope();
    if (it->init_statement) statement_to_ir(c, ins, it->init_statement);
    ast_node *cond = it->condition;
    ir_loop *loop = ir_new<ir_loop>(c->st);
    const bool do_while = it->mode == ast_iteration_statement::ast_do_while;
    if (!do_while) emit_loop_exit(c, &loop->body, cond);
    const bool saved_switch = c->in_switch;
    ast_expression *saved_rest = c->loop_rest;
    ast_node *saved_exit = c->loop_exit;
    c->in_switch = false;
    c->loop_rest = it->mode == ast_iteration_statement::ast_for ? it->rest_expression : nullptr;
    c->loop_exit = do_while ? cond : nullptr;
    c->loop_depth++;
    body_to_ir(c, &loop->body, it->body);
    c->loop_depth--;
    c->in_switch = saved_switch;
    c->loop_rest = saved_rest;
    c->loop_exit = saved_exit;
    if (it->rest_expression) expression_to_ir(c, &loop->body, it->rest_expression, false);
    if (do_while) emit_loop_exit(c, &loop->body, cond);
    ins->append_node(loop);
    reg->pop_scope();
}

// The constant a case label compares with the test value, of the test's type; null (after a
// message) when the label cannot match. Where int converts to uint, an int and a uint side
// compare as uint: the same as comparing their 32-bit patterns in the test's type.
ir_constant *case_label_value(conversion *c, ast_case_label *label, const glsl_type_desc *test_type) {
    glsl_source_location vloc = loc_of(label->test_value);
    exec_node_list scratch;
    ir_rvalue *v = expression_to_ir(c, &scratch, label->test_value, true);
    ir_constant *k = v ? v->evaluate_constant(nullptr) : nullptr;
    if (!k) {
        glsl_report_error(&vloc, c->st, "switch statement case label must be a constant expression");
        k = ir_constant::from_int(c->st, 0);
    }
    if (k->type == test_type) return k;
    if (k->type->is_integer() && k->type->is_scalar() && conversion_operation(GLSL_KIND_UINT, GLSL_KIND_INT, c->st) != 0)
        return test_type->base_kind == GLSL_KIND_UINT ? ir_constant::from_uint(c->st, k->value.u[0])
                                                      : ir_constant::from_int(c->st, k->value.i[0]);
    glsl_report_error(&vloc, c->st, "type mismatch with switch init-expression and case label (%s != %s)", k->type->name,
                      test_type->name);
    return nullptr;
}

// A switch becomes a loop run once: each case runs when control falls into it, which is when
// one of its labels matches or an earlier case ran; the default label matches when no label
// does. Every label adds one flat conditional assignment, so any number of labels is fine.
void switch_to_ir(conversion *c, exec_node_list *ins, ast_switch_statement *sw) {
    glsl_source_location tloc = loc_of(sw->test_expression);
    ir_rvalue *test = expression_to_ir(c, ins, sw->test_expression, true);
    if (!test->type->is_error() && (!test->type->is_integer() || !test->type->is_scalar())) {
        glsl_report_error(&tloc, c->st, "switch-statement expression must be scalar integer");
        return;
    }
    if (test->type->is_error()) return;
    ir_variable *test_tmp = new_temp(c, ins, test->type, "switch_test_tmp");
    assign(c, ins, test_tmp, test);
    ir_variable *fallthru = new_temp(c, ins, &glsl_type_bool, "switch_is_fallthru_tmp");
    assign(c, ins, fallthru, ir_constant::from_bool(c->st, false));
    if (!sw->body || !sw->body->stmts) return;

    // The label values in source order; duplicates compare the 32-bit patterns.
    const ast_case_label *previous_default = nullptr;
    std::unordered_map<uint32_t, const ast_case_label *> seen;
    std::unordered_map<const ast_case_label *, ir_constant *> values;
    std::vector<ir_constant *> distinct;
    for (exec_node *cn = sw->body->stmts->cases.head(); !cn->is_tail_sentinel(); cn = cn->next) {
        ast_case_statement *cs = static_cast<ast_case_statement *>(cn);
        for (exec_node *ln = cs->labels->labels.head(); !ln->is_tail_sentinel(); ln = ln->next) {
            ast_case_label *label = static_cast<ast_case_label *>(ln);
            if (!label->test_value) {
                if (previous_default) {
                    glsl_source_location lloc = loc_of(label), previous = loc_of(previous_default);
                    glsl_report_error(&lloc, c->st, "multiple default labels in one switch");
                    glsl_report_error(&previous, c->st, "this is the first default label");
                }
                previous_default = label;
                continue;
            }
            ir_constant *k = case_label_value(c, label, test_tmp->type);
            if (!k) continue;
            values[label] = k;
            const auto inserted = seen.emplace(k->value.u[0], label);
            if (inserted.second) {
                distinct.push_back(k);
                continue;
            }
            glsl_source_location vloc = loc_of(label->test_value), ploc = loc_of(inserted.first->second->test_value);
            glsl_report_error(&vloc, c->st, "duplicate case value");
            glsl_report_error(&ploc, c->st, "this is the previous case label");
        }
    }
    auto matches = [&](ir_constant *k) {
        return ir_new<ir_expression>(c->st, ir_op_equal, &glsl_type_bool, deref(c, test_tmp), k->clone_rvalue(c->st, nullptr));
    };
    ir_variable *run_default = nullptr;
    if (previous_default) {
        run_default = new_temp(c, ins, &glsl_type_bool, "run_default_tmp");
        assign(c, ins, run_default, ir_constant::from_bool(c->st, true));
        for (ir_constant *k : distinct)
            ins->append_node(ir_new<ir_assignment>(c->st, deref(c, run_default), ir_constant::from_bool(c->st, false), matches(k)));
    }

    ir_variable *continue_inside = nullptr;
    if (c->loop_depth > 0) {
        continue_inside = new_temp(c, ins, &glsl_type_bool, "continue_inside_tmp");
        assign(c, ins, continue_inside, ir_constant::from_bool(c->st, false));
    }
    ir_loop *loop = ir_new<ir_loop>(c->st);
    const bool saved_switch = c->in_switch;
    ir_variable *saved_continue = c->switch_continue;
    c->in_switch = true;
    c->switch_continue = continue_inside;
    for (exec_node *cn = sw->body->stmts->cases.head(); !cn->is_tail_sentinel(); cn = cn->next) {
        ast_case_statement *cs = static_cast<ast_case_statement *>(cn);
        for (exec_node *ln = cs->labels->labels.head(); !ln->is_tail_sentinel(); ln = ln->next) {
            ast_case_label *label = static_cast<ast_case_label *>(ln);
            ir_rvalue *match = nullptr;
            if (!label->test_value) match = deref(c, run_default);
            else if (const auto found = values.find(label); found != values.end()) match = matches(found->second);
            if (match)
                loop->body.append_node(ir_new<ir_assignment>(c->st, deref(c, fallthru), ir_constant::from_bool(c->st, true), match));
        }
        ir_if *run = ir_new<ir_if>(c->st, deref(c, fallthru));
        for (exec_node *sn = cs->stmts.head(); !sn->is_tail_sentinel(); sn = sn->next)
            statement_to_ir(c, &run->then_list, static_cast<ast_node *>(sn));
        loop->body.append_node(run);
    }
    c->in_switch = saved_switch;
    c->switch_continue = saved_continue;
    loop->body.append_node(ir_new<ir_loop_jump>(c->st, ir_jump_break));
    ins->append_node(loop);
    if (continue_inside) {
        ir_if *resume = ir_new<ir_if>(c->st, deref(c, continue_inside));
        emit_continue(c, &resume->then_list);
        ins->append_node(resume);
    }
}

void jump_to_ir(conversion *c, exec_node_list *ins, ast_jump_statement *j) {
    glsl_source_location loc = loc_of(j);
    switch (j->mode) {
    case ast_jump_statement::ast_return: {
        ir_function_signature *fn = c->st->current_function;
        if (!fn) {
            report_internal_error(c, j, "return outside a function");
            return;
        }
        const char *name = fn->function_name();
        const glsl_type_desc *ret = fn->return_type;
        // A return of the wrong kind is reported and still emitted.
        if (j->opt_return_value) {
            ir_rvalue *v = expression_to_ir(c, ins, j->opt_return_value, true);
            const glsl_type_desc *t = v ? v->type : &glsl_type_void;
            if (t == ret && t->is_void()) {
                glsl_report_error(&loc, c->st, "void functions can only use `return' without a return argument");
            } else if (t != ret && !t->is_error()) {
                if (!glsl_state_has_420pack(c->st))
                    glsl_report_error(&loc, c->st, "`return' with wrong type %s, in function `%s' returning %s", t->name, name,
                                      ret->name);
                else if (!v || !apply_implicit_conversion(c, ret, v) || v->type != ret)
                    glsl_report_error(&loc, c->st, "could not implicitly convert return value to %s, in function `%s'", ret->name,
                                      name);
            }
            ins->append_node(ir_new<ir_return>(c->st, v));
        } else {
            if (!ret->is_void())
                glsl_report_error(&loc, c->st, "`return' with no value, in function %s returning non-void", name);
            ins->append_node(ir_new<ir_return>(c->st));
        }
        c->st->found_return = 1;
        return;
    }
    case ast_jump_statement::ast_discard:
        if (c->st->stage != STAGE_FRAGMENT) glsl_report_error(&loc, c->st, "`discard' may only appear in a fragment shader");
        ins->append_node(ir_new<ir_discard>(c->st));
        return;
    case ast_jump_statement::ast_break:
        if (c->loop_depth == 0 && !c->in_switch) {
            glsl_report_error(&loc, c->st, "break may only appear in a loop or a switch");
            return;
        }
        ins->append_node(ir_new<ir_loop_jump>(c->st, ir_jump_break));
        return;
    case ast_jump_statement::ast_continue:
        if (c->loop_depth == 0) {
            glsl_report_error(&loc, c->st, "continue may only appear in a loop");
            return;
        }
        emit_continue(c, ins);
        return;
    }
}

void statement_to_ir(conversion *c, exec_node_list *ins, ast_node *node) {
    if (!node) return;
    if (auto *es = dynamic_cast<ast_expression_statement *>(node)) {
        if (es->expression) expression_to_ir(c, ins, es->expression, false);
    } else if (auto *block = dynamic_cast<ast_compound_statement *>(node)) {
        if (block->new_scope) c->st->symbols->push_scope();
        for (exec_node *n = block->statements.head(); !n->is_tail_sentinel(); n = n->next)
            statement_to_ir(c, ins, static_cast<ast_node *>(n));
        if (block->new_scope) c->st->symbols->pop_scope();
    } else if (auto *dl = dynamic_cast<ast_declarator_list *>(node)) {
        declarator_list_to_ir(c, ins, dl);

    } else if (auto *ts = dynamic_cast<ast_type_specifier *>(node)) {
        precision_statement_to_ir(c, ins, ts);
    } else if (auto *sel = dynamic_cast<ast_selection_statement *>(node)) {
        ir_rvalue *cond = condition_value(c, ins, sel->condition, "if-statement condition must be scalar boolean");
        ir_if *branch = ir_new<ir_if>(c->st, cond);
        c->st->symbols->push_scope();
        body_to_ir(c, &branch->then_list, sel->then_statement);
        c->st->symbols->pop_scope();
        c->st->symbols->push_scope();
        body_to_ir(c, &branch->else_list, sel->else_statement);
        c->st->symbols->pop_scope();
        ins->append_node(branch);
    } else if (auto *it = dynamic_cast<ast_iteration_statement *>(node)) {
        loop_to_ir(c, ins, it);
    } else if (auto *sw = dynamic_cast<ast_switch_statement *>(node)) {
        switch_to_ir(c, ins, sw);
    } else if (auto *j = dynamic_cast<ast_jump_statement *>(node)) {
        jump_to_ir(c, ins, j);
    } else if (auto *fn = dynamic_cast<ast_function *>(node)) {
        function_to_ir(c, ins, fn);
    } else if (auto *ib = dynamic_cast<ast_interface_block *>(node)) {
        interface_block_to_ir(c, ins, ib);
    } else {
        report_internal_error(c, node, "unknown statement");
    }
}

// ---- Interface blocks ----

// Whether a variable of the mode with the block type is used anywhere in the list.
class interface_block_usage_visitor : public ir_hierarchical_visitor {
public:
    interface_block_usage_visitor(ir_variable_mode mode, const glsl_type_desc *block) : mode_(mode), block_(block) {}
    bool found = false;
    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        if (d->var->mode() == mode_ && d->var->iface_type == block_) {
            found = true;
            return walk_stop;
        }
        return walk_continue;
    }
    bool run_over(exec_node_list *ins) {
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*ins))
            if (ir->accept_hierarchical(this) == walk_stop) break;
        return found;
    }

private:
    ir_variable_mode mode_;
    const glsl_type_desc *block_;
};

// Takes every variable of the block type and mode out of the list and the symbol table.
void remove_block_variables(conversion *c, exec_node_list *ins, const glsl_type_desc *block, ir_variable_mode mode,
                            bool report_redeclared, const glsl_source_location *loc) {
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*ins)) {
        ir_variable *v = ir->as_variable();
        if (!v || v->iface_type != block || v->mode() != mode) continue;
        if (report_redeclared && v->declaration_origin() == ir_var_declared_normally)
            glsl_report_error(loc, c->st, "redeclaration of gl_PerVertex cannot follow a redeclaration of `%s'", v->name);
        c->st->symbols->disable_variable(v->name);
        v->unlink();
    }
}

void check_identifier(conversion *c, const glsl_source_location *loc, const char *name) {
    if (strncmp(name, "gl_", 3) == 0) glsl_report_error(loc, c->st, "identifier `%s' uses reserved `gl_' prefix", name);
    else if (strstr(name, "__")) glsl_report_warning(loc, c->st, "identifier `%s' uses reserved `__' string", name);
}

void interface_block_to_ir(conversion *c, exec_node_list *ins, ast_interface_block *ib) {
    glsl_compile_state *st = c->st;
    glsl_source_location loc = loc_of(ib);
    const ast_qualifier_set &q = ib->layout;
    if (st->current_function) glsl_report_error(&loc, st, "Interface block `%s' must be declared at global scope", ib->block_name);
    ir_variable_mode mode = ir_var_auto;
    const char *word = "UNKNOWN";
    if (q.has(AST_Q_IN)) mode = ir_var_shader_in, word = "in";
    else if (q.has(AST_Q_OUT)) mode = ir_var_shader_out, word = "out";
    else if (q.has(AST_Q_UNIFORM)) mode = ir_var_uniform, word = "uniform";
    else if (q.has(AST_Q_BUFFER)) mode = ir_var_buffer, word = "buffer";
    const uint32_t packing = q.has(AST_Q_SHARED) ? 1 : q.has(AST_Q_PACKED) ? 2 : 0;
    const uint32_t block_layout = q.has(AST_Q_ROW_MAJOR) ? GLSL_MATRIX_LAYOUT_ROW_MAJOR
                                  : q.has(AST_Q_COLUMN_MAJOR) ? GLSL_MATRIX_LAYOUT_COLUMN_MAJOR
                                                              : GLSL_MATRIX_LAYOUT_INHERITED;
    const bool redeclaring = strcmp(ib->block_name, "gl_PerVertex") == 0;
    const char *stage_name = glsl_stage_display_name(st->stage);

    // Members.
    std::vector<glsl_struct_field> fields;
    ++st->struct_specifier_depth;
    member_fields(c, ins, &ib->declarations, &loc, true, block_layout, redeclaring, mode, fields);
    --st->struct_specifier_depth;
    const unsigned count = unsigned(fields.size());

    if (!redeclaring) {
        check_identifier(c, &loc, ib->block_name);
        ir_variable *same = st->symbols->get_variable(ib->block_name);
        if (same && !same->type->without_array()->is_interface())
            glsl_report_error(&loc, st, "Block name `%s' is already used in the scope.", ib->block_name);
    }

    const glsl_type_desc *earlier = nullptr;
    if (redeclaring) {
        if (mode == ir_var_shader_in) {
            if (ir_variable *in = st->symbols->get_variable("gl_in")) earlier = in->iface_type;
            else glsl_report_error(&loc, st, "redeclaration of gl_PerVertex input not allowed in the %s shader", stage_name);
            if (!ib->instance_name || strcmp(ib->instance_name, "gl_in") != 0 || !ib->array_specifier)
                glsl_report_error(&loc, st, "gl_PerVertex input must be redeclared as gl_in[]");
        } else if (mode == ir_var_shader_out) {
            if (ir_variable *pos = st->symbols->get_variable("gl_Position")) earlier = pos->iface_type;
            else if (ir_variable *out = st->symbols->get_variable("gl_out")) earlier = out->iface_type;
            else glsl_report_error(&loc, st, "redeclaration of gl_PerVertex output not allowed in the %s shader", stage_name);
            if (st->stage == STAGE_TESS_CTRL) {
                if (!ib->instance_name || strcmp(ib->instance_name, "gl_out") != 0 || !ib->array_specifier)
                    glsl_report_error(&loc, st, "gl_PerVertex output must be redeclared as gl_out[]");
            } else if (ib->instance_name) {
                glsl_report_error(&loc, st, "gl_PerVertex output may not be redeclared with an instance name");
            }
        } else {
            glsl_report_error(&loc, st, "gl_PerVertex must be declared as an input or an output");
            return;
        }
        if (!earlier) return;
        for (unsigned i = 0; i < count; ++i) {
            const int k = glsl_type_field_index(earlier, fields[i].name);
            if (k < 0) {
                glsl_report_error(&loc, st, "redeclaration of gl_PerVertex must be a subset of the built-in members of gl_PerVertex");
                continue;
            }
            const glsl_struct_field &e = earlier->members[k];
            fields[i].location = e.location;
            fields[i].interpolation = e.interpolation;
            fields[i].centroid = e.centroid;
            fields[i].sample = e.sample;
            fields[i].patch = e.patch;
        }
        interface_block_usage_visitor used(mode, earlier);
        if (used.run_over(ins))
            glsl_report_error(&loc, st,
                              "redeclaration of a built-in interface block must appear before any use of any member of the interface block");
    }

    const glsl_type_desc *block = glsl_type_lookup_interface(fields.data(), count, packing, ib->block_name);
    if (block->is_error()) return;
    if (!st->symbols->add_interface(ib->block_name, block, mode))
        glsl_report_error(&loc, st, "interface block `%s' with type `%s' already taken in the current scope", ib->block_name, word);

    if (!ib->array_specifier) {
        if (st->stage == STAGE_GEOMETRY && mode == ir_var_shader_in)
            glsl_report_error(&loc, st, "geometry shader inputs must be arrays");
        else if ((st->stage == STAGE_TESS_CTRL || st->stage == STAGE_TESS_EVAL) && mode == ir_var_shader_in)
            glsl_report_error(&loc, st, "per-vertex tessellation shader inputs must be arrays");
        else if (st->stage == STAGE_TESS_CTRL && mode == ir_var_shader_out)
            glsl_report_error(&loc, st, "tessellation control shader outputs must be arrays");
    }
    const bool read_only = mode == ir_var_shader_in || mode == ir_var_uniform;
    const uint32_t var_layout = block_layout == GLSL_MATRIX_LAYOUT_INHERITED ? GLSL_MATRIX_LAYOUT_COLUMN_MAJOR : block_layout;
    (void)var_layout;

    if (ib->instance_name) {
        if (!redeclaring) check_identifier(c, &loc, ib->instance_name);
        const glsl_type_desc *t = block;
        if (ib->array_specifier) {
            if (ib->array_specifier->is_unsized) {
                const bool in_ok = mode == ir_var_shader_in &&
                                   (st->stage == STAGE_TESS_CTRL || st->stage == STAGE_TESS_EVAL || st->stage == STAGE_GEOMETRY);
                const bool out_ok = mode == ir_var_shader_out && st->stage == STAGE_TESS_CTRL;
                if (mode == ir_var_shader_in && !in_ok)
                    glsl_report_error(&loc, st, "unsized input block arrays not allowed in %s shader", stage_name);
                else if (mode == ir_var_shader_out && !out_ok)
                    glsl_report_error(&loc, st, "unsized output block arrays not allowed in %s shader", stage_name);
                else if (mode != ir_var_shader_in && mode != ir_var_shader_out)
                    glsl_report_error(&loc, st, "unsized uniform block arrays not allowed in %s shader", stage_name);
            }
            t = apply_array(c, ins, block, ib->array_specifier);
            if (!t) return;
            if (st->es_shader && t->is_array() && t->element->is_array())
                glsl_report_error(&loc, st, "arrays of arrays interface blocks are not allowed");
        }
        if (st->stage == STAGE_GEOMETRY && mode == ir_var_shader_in)
            t = per_vertex_array_type(c, &loc, t, geometry_input_size(st), st->gs_input_size, "geometry shader input");
        if (st->stage == STAGE_TESS_CTRL && mode == ir_var_shader_out)
            t = per_vertex_array_type(c, &loc, t, tess_ctrl_output_size(st), st->tcs_output_size, "tessellation control shader output");
        if ((st->stage == STAGE_TESS_CTRL || st->stage == STAGE_TESS_EVAL) && mode == ir_var_shader_in) {
            if (t->is_array() && t->length == 0) t = glsl_type_lookup_array(t->element, st->limits.max_patch_vertices);
            else if (!t->is_array()) glsl_report_error(&loc, st, "per-vertex tessellation shader inputs must be arrays");
        }
        if (ir_variable *existing = st->symbols->get_variable(ib->instance_name)) {
            if (!redeclaring) glsl_report_error(&loc, st, "`%s' redeclared", ib->instance_name);
            existing->set_declaration_origin(ir_var_declared_normally);
            existing->type = t;
            existing->attach_interface_type(block);
            return;
        }
        ir_variable *v = ir_new<ir_variable>(st, t, ib->instance_name, mode);
        if (!v) return;
        v->set_read_only(read_only);
        v->attach_interface_type(block);
        if (q.has(AST_Q_EXPLICIT_BINDING) && glsl_validate_binding(st, &loc, t, q)) {
            v->set_bit(ir_var_bits::explicit_binding, true);
            v->binding = int16_t(q.binding);
        }
        st->symbols->add_variable(v);
        ins->append_node(v);
        return;
    }

    const bool bound = q.has(AST_Q_EXPLICIT_BINDING) && glsl_validate_binding(st, &loc, block, q);
    for (unsigned i = 0; i < count; ++i) {
        const glsl_struct_field &f = fields[i];
        if (f.stream != -1 && f.stream != q.stream)
            glsl_report_error(&loc, st, "stream layout qualifier on interface block member `%s' does not match the interface block (%d vs %d)",
                              f.name, f.stream, q.stream);
        if (redeclaring) {
            ir_variable *found = strncmp(f.name, "gl_", 3) == 0 ? st->symbols->get_variable(f.name) : nullptr;
            if (!found) {
                glsl_report_error(&loc, st, "redeclaration of gl_PerVertex can only include built-in variables");
            } else if (found->declaration_origin() == ir_var_declared_normally) {
                glsl_report_error(&loc, st, "`%s' has already been redeclared", found->name);
            } else {
                found->set_declaration_origin(kDeclaredInBlock);
                found->attach_interface_type(block);
            }
            continue;
        }
        if (st->symbols->get_variable(f.name)) {
            glsl_report_error(&loc, st, "`%s' redeclared", f.name);
            continue;
        }
        ir_variable *v = ir_new<ir_variable>(st, f.type, f.name, mode);
        if (!v) continue;
        v->set_interpolation(ir_interp_mode(f.interpolation));
        v->set_bit(ir_var_bits::centroid, f.centroid);
        v->set_bit(ir_var_bits::sample, f.sample);
        v->set_bit(ir_var_bits::patch, f.patch);
        v->attach_interface_type(block);
        v->location = int32_t(i);  // the member's number within the block
        v->set_read_only(read_only);
        if (bound) {
            v->set_bit(ir_var_bits::explicit_binding, true);
            v->binding = int16_t(q.binding);
        }
        st->symbols->add_variable(v);
        ins->append_node(v);
    }
    if (redeclaring && block != earlier) remove_block_variables(c, ins, earlier, mode, true, &loc);
}

// A built-in per-vertex block the shader never touches is taken away.
void drop_untouched_per_vertex_block(conversion *c, exec_node_list *ins, ir_variable_mode mode) {
    ir_variable *v = c->st->symbols->get_variable(mode == ir_var_shader_in ? "gl_in" : "gl_Position");
    if (!v || !v->iface_type) return;
    interface_block_usage_visitor used(mode, v->iface_type);
    if (used.run_over(ins)) return;
    const glsl_type_desc *block = v->iface_type;
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*ins)) {
        ir_variable *w = ir->as_variable();
        if (!w || w->iface_type != block || w->mode() != mode) continue;
        c->st->symbols->disable_variable(w->name);
        w->unlink();
    }
}

void external_to_ir(conversion *c, exec_node_list *ins, ast_node *node) {
    if (auto *def = dynamic_cast<ast_function_definition *>(node)) {
        function_definition_to_ir(c, ins, def);
    } else if (auto *fn = dynamic_cast<ast_function *>(node)) {
        function_to_ir(c, ins, fn);
    } else if (auto *dl = dynamic_cast<ast_declarator_list *>(node)) {
        declarator_list_to_ir(c, ins, dl);
    } else if (auto *ib = dynamic_cast<ast_interface_block *>(node)) {
        interface_block_to_ir(c, ins, ib);
    } else if (auto *ts = dynamic_cast<ast_type_specifier *>(node)) {
        precision_statement_to_ir(c, ins, ts);
    } else if (dynamic_cast<ast_gs_input_layout *>(node) || dynamic_cast<ast_tcs_output_layout *>(node) ||
               dynamic_cast<ast_cs_input_layout *>(node)) {
        node->emit_ir(ins, c->st);
    } else {
        report_internal_error(c, node, "unknown declaration");
    }
}

}  // namespace

void ast_translation_unit_to_ir(exec_node_list *instructions, glsl_compile_state *state) {
    conversion c{state};
    glsl_declare_builtin_variables(instructions, state);
    state->symbols->functions_share_names = state->language_version == 110;
    state->current_function = nullptr;
    state->toplevel_ir = instructions;
    state->gs_input_prim_type_specified = 0;
    state->tcs_output_vertices_specified = 0;
    state->cs_input_local_size_specified = 0;
    state->symbols->push_scope();
    for (exec_node *n = state->translation_unit.head(); !n->is_tail_sentinel(); n = n->next)
        external_to_ir(&c, instructions, static_cast<ast_node *>(n));
    check_fragment_output_conflicts(state, instructions);
    drop_untouched_per_vertex_block(&c, instructions, ir_var_shader_in);
    drop_untouched_per_vertex_block(&c, instructions, ir_var_shader_out);
    state->toplevel_ir = nullptr;
    state->current_function = nullptr;
    if (ir_variable *frag_coord = state->symbols->get_variable("gl_FragCoord"))
        state->fs_uses_gl_fragcoord = frag_coord->has_bit(ir_var_bits::used);
    // Every top-level variable moves ahead of the other instructions.
    for (exec_node *n = instructions->head(); !n->is_tail_sentinel();) {
        exec_node *next = n->next;
        if (ir_instruction::from_link(n)->as_variable()) {
            n->unlink();
            instructions->prepend_node(n);
        }
        n = next;
    }
}

std::string glsl_signature_text(const glsl_type_desc *return_type, const char *name,
                                const exec_node_list *parameters) {
    return signature_text(return_type, name, parameters, true);
}
