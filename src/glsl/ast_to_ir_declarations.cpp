// Declarations: declarator lists, precision statements, requalifications, subroutine uniforms.
#include "glsl/ast_to_ir_internal.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "glsl/glsl_symbol_registry.h"

namespace ast_conversion {

namespace {

// A variable of the shader's own storage (a local or a plain global) lives in registers of
// the back end, which numbers them with 16 bits: one too large for them is refused here
// instead of compiling to code that cannot run.
void check_private_size(conversion *c, const glsl_source_location *loc, const ir_variable *v) {
    // The mode is tested first because uniforms and shader inputs and outputs are not
    // `ir_var_auto`. Plain globals and locals are, and they go on to the count.
    if (v->mode() != ir_var_auto) return;
    uint64_t slots = 1;
    const glsl_type_desc *t = v->type;
    // Each array dimension multiplies the count and the loop leaves `t` at the innermost element.
    // For an element of 4 slots declared as `[3][5]` the count goes 1, 3, 15, then 60. An unsized
    // dimension has length 0 and counts as 1, since multiplying by 0 would let an array of any
    // element size pass.
    for (; t->is_array(); t = t->element) slots *= t->length != 0 ? t->length : 1;
    slots *= glsl_type_location_slots(t);
    if (slots > glsl_max_private_slots)
        glsl_report_error(loc, c->st, "`%s' is too large: it needs %llu registers, at most %u are available", v->name,
                          static_cast<unsigned long long>(slots), glsl_max_private_slots);
}

// subroutine uniform T u, v[2]; declares hidden uniforms of the subroutine type.
void subroutine_uniforms_to_ir(conversion *c, exec_node_list *ins, ast_declarator_list *dl) {
    glsl_compile_state *st = c->st;
    glsl_source_location loc = loc_of(dl);
    ast_type_specifier *ts = dl->type->specifier;
    // A specifier without a type name leaves `base` null. The loop below then reports each
    // declarator by name, just as it does for a type that is not a subroutine type.
    const glsl_type_desc *base = ts && ts->type_name ? st->symbols->get_type(ts->type_name) : nullptr;
    if (st->current_function) {
        // One error per declarator, after which nothing is declared, so a later use of such a name
        // finds no variable from this list.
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
        // The brackets after the type are applied to the base type first and those after the name
        // to the result. A null result ends the whole list, unlike the faults above and below,
        // which skip only one declarator.
        const glsl_type_desc *t = ts->array_specifier ? apply_array(c, ins, base, ts->array_specifier) : base;
        if (t) t = apply_array(c, ins, t, d->array_specifier);
        if (!t) return;
        // The symbol is stored under the stage's subroutine prefix, an underscore and the written
        // name, so it does not occupy the plain name. Code that looks up a subroutine uniform has
        // to build the same string, while messages keep the name as the shader wrote it.
        std::string name = std::string(subroutine_prefix(st->stage)) + "_" + d->identifier;
        check_identifier(c, &loc, d->identifier);
        // Tested on the prefixed name, so only another subroutine uniform of this stage, or an
        // identifier spelled exactly like the prefixed form, collides. Because of this test the
        // later `add_variable` needs no check of its own result.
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

// A statement that only marks earlier variables invariant or precise.
void requalify_to_ir(conversion *c, ast_declarator_list *dl) {
    glsl_compile_state *st = c->st;
    glsl_source_location loc = loc_of(dl);
    const bool invariant = dl->invariant;
    // This does not stop the loop: the variables named are still looked up and checked, so one
    // statement can yield this error and others as well.
    if (invariant && st->current_function) glsl_report_error(&loc, st, "all uses of `invariant' keyword must be at global scope");
    for (exec_node *n = dl->declarations.head(); !n->is_tail_sentinel(); n = n->next) {
        const char *name = static_cast<ast_declaration *>(n)->identifier;
        // The lookup goes through all visible scopes, and the statement creates no variable. It
        // sets a bit on the one found, so the bit holds for everything that shares that variable.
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
    // Faults are reported and the checks go on, so the caller gets `v` back with its qualifiers
    // applied even after an error. Some rules test `q`, what was written, and others test `v`,
    // what was settled; the two can differ, so keep each rule on the source it uses.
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
    // This has to come before the rules below, which read mode and interpolation back from `v`,
    // and before `is_stage_interface`, which judges the same variable.
    apply_qualifiers(c, loc, q, v);
    const bool interface = is_stage_interface(st, v);
    if (q.has(AST_Q_INVARIANT) && !interface)
        glsl_report_error(loc, st, "`%s' cannot be marked invariant; interfaces between shader stages only", v->name);
    if (st->current_function) {
        // The order of the rows decides the message, because the loop stops at the first flag that
        // matches. A local declared `varying in` is reported once, as `varying`, and not a second
        // time as `in`.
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
    // Taken from the variable's mode rather than from the `in` flag, so an input declared with
    // another keyword that gives the same mode is covered too.
    const bool fragment_input = stage == STAGE_FRAGMENT && mode == ir_var_shader_in;
    // On the desktop only the fragment side is held to this rule; ES also holds the vertex side to
    // it. `out ivec2 id;` in a vertex shader passes in 3.30 and is an error in ES 3.00, while `in
    // ivec2 id;` without `flat` in a fragment shader fails in both.
    if (st->is_version(130, 300) && glsl_type_has_integer(v->type) && !flat &&
        (fragment_input || (st->es_shader && stage == STAGE_VERTEX && mode == ir_var_shader_out)))
        glsl_report_error(loc, st, "if a %s is (or contains) an integer, then it must be qualified with 'flat'",
                          fragment_input ? "fragment input" : "vertex output");
    if (glsl_type_has_double(v->type) && !flat && fragment_input)
        glsl_report_error(loc, st, "if a fragment input is (or contains) a double, then it must be qualified with 'flat'");
    if (q.has_interpolation_qualifier()) {
        const char *word = q.interpolation_keyword();
        // The 0 in the ES position means that no ES version qualifies, so this rule is for the
        // desktop from 1.30 on. `flat varying vec3 n;` is reported there.
        if (st->is_version(130, 0) && q.has(AST_Q_VARYING))
            glsl_report_error(loc, st, "qualifier '%s' cannot be applied to the deprecated storage qualifier '%s'", word,
                              q.has(AST_Q_CENTROID) ? "centroid varying" : "varying");
        // Interpolation happens between the vertex and fragment stages, so a qualifier for it has
        // no meaning on what enters the first or leaves the second.
        if (st->is_version(130, 300) && stage == STAGE_VERTEX && q.has(AST_Q_IN))
            glsl_report_error(loc, st, "qualifier '%s' cannot be applied to vertex shader inputs", word);
        if (st->is_version(130, 300) && stage == STAGE_FRAGMENT && q.has(AST_Q_OUT))
            glsl_report_error(loc, st, "qualifier '%s' cannot be applied to fragment shader outputs", word);
    }
    if (q.has(AST_Q_PATCH) && q.has(AST_Q_IN) && stage != STAGE_TESS_EVAL)
        glsl_report_error(loc, st, "'patch in' can only be used in a tessellation evaluation shader");
    if (q.has(AST_Q_PATCH) && q.has(AST_Q_OUT) && stage != STAGE_TESS_CTRL)
        glsl_report_error(loc, st, "'patch out' can only be used in a tessellation control shader");
    // `glsl_check_version` reports by itself when the version is too low. The type rule then stays
    // silent, and one misplaced qualifier gives one message.
    if (q.precision != ast_precision_none && glsl_check_version(st, 130, 100, loc, "precision qualifiers are forbidden")) {
        // Arrays are judged by their innermost element, so `highp float a[2][3]` is treated like
        // `highp float`, and `lowp bool b[4]` is refused like `lowp bool`.
        const glsl_type_desc *e = v->type->without_array();
        if (!(e->is_integer() || e->is_float() || e->is_struct()) && !glsl_type_has_opaque(v->type))
            glsl_report_error(loc, st, "precision qualifiers apply only to floating point, integer and opaque types");
    }
    if (glsl_type_has_opaque(v->type) && !q.has(AST_Q_UNIFORM)) glsl_report_error(loc, st, "opaque variables must be declared uniform");
}

// The types a global shader input or output may have: vertex attributes, the inputs of ES
// fragment shaders and the outputs of every stage each allow a narrower set than variables.
void interface_type_checks(conversion *c, const glsl_source_location *loc, ir_variable *v) {
    glsl_compile_state *st = c->st;
    // `t` and `e` describe the type as declared. The geometry and tessellation branches below may
    // replace `v->type`, and these two do not follow, so code added after such a replacement must
    // read `v->type` again.
    const glsl_type_desc *t = v->type, *e = t->without_array();
    const int32_t stage = st->stage;
    const bool array_of_arrays = t->is_array() && t->element->is_array();
    // One message for each member of a structure that is itself an array or a structure.
    auto nested_members = [&](const char *message) {
        // A type that is not a structure makes no pass. An array of structures makes none either,
        // since `t` is then the array; the callers refuse that case with a message of its own.
        for (uint32_t i = 0; t->is_struct() && i < t->length; ++i)
            if (t->members[i].type->is_array() || t->members[i].type->is_struct()) glsl_report_error(loc, st, "%s", message);
    };
    if (v->mode() == ir_var_shader_in) {
        v->set_read_only(true);
        if (stage == STAGE_VERTEX) {
            // The element type decides, so an array is as acceptable as its element. Booleans,
            // structures and opaque types fall through to false in every version.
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
            // An input that is not an array is reported here and comes back unchanged from the
            // next call, which therefore needs no test for it.
            if (!t->is_array()) glsl_report_error(loc, st, "geometry shader inputs must be arrays");
            // With `layout(triangles) in;` seen earlier, `in vec4 c[];` becomes an array of 3.
            // Without it the required size is 0 and the array stays unsized. `gs_input_size` is
            // passed by reference and remembers the first explicit size for later declarations.
            v->type = per_vertex_array_type(c, loc, t, geometry_input_size(st), st->gs_input_size, "geometry shader input");
        } else if ((stage == STAGE_TESS_CTRL || stage == STAGE_TESS_EVAL) && !v->has_bit(ir_var_bits::patch)) {
            // An unsized input takes the limit for patch vertices, as the number really supplied
            // is not known here. An explicit size is kept as written.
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
        // As with inputs, `patch` outputs are exempt. For the others the size comes from
        // `layout(vertices = N) out;`: with N of 4 an unsized output becomes an array of 4, and
        // one declared with 3 is an error.
        if (stage == STAGE_TESS_CTRL && !v->has_bit(ir_var_bits::patch)) {
            if (!t->is_array()) glsl_report_error(loc, st, "tessellation control shader outputs must be arrays");
            v->type = per_vertex_array_type(c, loc, t, tess_ctrl_output_size(st), st->tcs_output_size,
                                            "tessellation control shader output");
        }
    }
}

}  // namespace

// A type specifier standing alone: a structure definition, or a default precision statement.
// A float one in an ES fragment shader declares the marker that lets later float declarations
// of this scope omit their precision.
void precision_statement_to_ir(conversion *c, exec_node_list *ins, ast_type_specifier *ts) {
    glsl_source_location loc = loc_of(ts);
    // Without a default precision only a structure definition has any effect; another bare type
    // specifier is accepted and produces nothing.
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
    // `int` and `float` are compared by the address of their type object, which singles out the
    // scalars: `precision highp vec2;` and `precision highp uint;` are both refused.
    if (!t || !(t == &glsl_type_int || t == &glsl_type_float || t->is_sampler() || t->is_image() ||
                t->base_kind == GLSL_KIND_ATOMIC_UINT)) {
        glsl_report_error(&loc, c->st, "default precision statements apply only to float, int, and opaque types");
        return;
    }
    // Desktop GLSL accepts the statement but nothing is stored for it. In ES a marker is made for
    // every accepted type, `int`, samplers and images included, with atomic counters as the
    // exception.
    if (c->st->es_shader && t->base_kind != GLSL_KIND_ATOMIC_UINT) {
        // The scope's default for the type: a marker holding the precision.
        char name[64];
        // No GLSL identifier can contain `#` or a space, so the marker cannot clash with a
        // variable of the shader. Whoever looks up the default must build exactly this text.
        snprintf(name, sizeof name, "#default precision %s", t->name);
        ir_variable *marker = ir_new<ir_variable>(c->st, t, name, ir_var_auto);
        marker->precision = static_cast<uint8_t>(ts->default_precision);
        // The marker goes into the symbol table alone and is not appended to `ins`, so it leaves
        // no variable in the generated code and lasts as long as its scope.
        c->st->symbols->add_variable(marker);
    }
}

// The type of a per-vertex array (a geometry shader input, a tessellation control shader
// output): an unsized one takes the size the layout requires; a sized one must agree with the
// layout and with the earlier declarations, and its size is recorded.
const glsl_type_desc *per_vertex_array_type(conversion *c, const glsl_source_location *loc, const glsl_type_desc *t,
                                            uint32_t required, uint32_t &recorded, const char *what) {
    // The callers have already reported a type that is not an array, so it passes through without
    // a second message.
    if (!t->is_array()) return t;
    // A `required` of 0 means that no layout has fixed the size yet, and the array then stays
    // unsized. The size filled in here is not written to `recorded`, which keeps only sizes the
    // shader spelled out.
    if (t->length == 0) return required ? glsl_type_lookup_array(t->element, required) : t;
    // The layout is tested before earlier declarations. If it requires 3, a size of 4 fails here;
    // with no layout, a 4 after a recorded 3 fails in the next test. A size that fails is not
    // recorded, so it cannot make later, correct declarations look inconsistent.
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
    // The flag is tested first because the primitive type counts only once a layout has given one.
    // Callers read the 0 as no requirement.
    return st->gs_input_prim_type_specified ? ir_vertices_per_primitive(st->in_qualifier->prim_type) : 0;
}

uint32_t tess_ctrl_output_size(const glsl_compile_state *st) {
    return st->tcs_output_vertices_specified ? uint32_t(st->out_qualifier->vertices) : 0;
}

// A declaration statement; the value is that of the last initializer that gave one (a loop
// condition that declares its variable tests that value).
ir_rvalue *declarator_list_to_ir(conversion *c, exec_node_list *ins, ast_declarator_list *dl) {
    // Returns null for every form that declares no ordinary variable. Those forms are sorted out
    // first, and the order counts: requalifications come before the test for a missing type, since
    // they are handled without one.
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
        // This catches declarations such as `float[3];`, ahead of the structure case, so a
        // structure definition with brackets but no name is refused as well.
        if (ft->specifier && ft->specifier->array_specifier) {
            glsl_report_error(&dloc, c->st, "array declaration without a name");
            return nullptr;
        }
        // A structure definition, or an empty declaration of a plain type.
        if (ft->specifier && ft->specifier->structure) {
            // Called for its effect: resolving the specifier is what defines the structure. The
            // resulting type is not needed, as no variable follows.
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
        // Indexed by the precision value, so the order of the words must match that of the
        // enumerators. The empty first entry is not printed, because no precision takes the other
        // branch.
        static const char *const precisions[4] = {"", "highp", "mediump", "lowp"};
        if (q.precision == ast_precision_none)
            glsl_report_warning(&dloc, c->st, "empty declaration");
        else
            glsl_report_warning(&dloc, c->st, "empty declaration with precision qualifier, to set the default precision, use `precision %s %s;'",
                                precisions[q.precision & 3], ft->specifier->type_name);
        return nullptr;
    }
    // Resolved once for the whole list, so a structure defined in it is defined once however many
    // variables follow.
    const glsl_type_desc *base = resolve_type(c, ins, ft->specifier);
    if (!base || base->is_void()) {
        const char *type_name = ft->specifier ? ft->specifier->type_name : nullptr;
        // Each name gets its own message: `void a, b;` gives two errors. The form without a type
        // name serves specifiers that have none.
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
        // Always starts from `base`, so brackets after one name do not carry over to the next: in
        // `float a[2], b;` only `a` is an array.
        const glsl_type_desc *t = apply_array(c, ins, base, d->array_specifier);
        const ir_variable_mode mode = storage_mode(c, q, global);
        ir_variable *v = ir_new<ir_variable>(c->st, t, d->identifier, mode);
        v->precision = effective_precision(c, q.precision, t);
        declaration_checks(c, &dloc, q, v);
        if (global) interface_type_checks(c, &dloc, v);
        // Read again because the interface checks may have given `v` a sized type. Everything
        // below, the initializer included, must work with that type.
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
            // Only new names are checked. A legal redeclaration of a built-in such as
            // `gl_FragCoord` takes the other branch and escapes the error for the `gl_` prefix.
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
            // A braced list such as `{1.0, 2.0}` has no type of its own, so it must be told the
            // variable's type before it is converted.
            if (d->initializer->oper == ast_aggregate)
                glsl_set_aggregate_type(t, static_cast<ast_aggregate_initializer *>(d->initializer));
            // For a new variable this runs before its name is entered, so the name still means an
            // outer one: after `int x = 1;`, an inner `int x = x + 1;` reads the outer `x` and
            // yields 2.
            ir_rvalue *init = expression_to_ir(c, &init_ins, d->initializer, true);
            // An unsized array takes its length from the initializer: `float a[] = float[](1.0,
            // 2.0, 3.0);` turns `t` into an array of 3. This must precede `validate_assignment`,
            // which compares the initializer with `t`.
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
                    // `const int n = (1, 2);` evaluates to 2 and is accepted in 3.30, but is
                    // refused in 4.30 although the value is just as constant.
                    if (k && (!c->st->is_version(430, 300) || !d->initializer->has_comma_sequence())) {
                        if (is_const) v->constant_val = k;
                        value = k;
                    } else if (!(glsl_state_has_420pack(c->st) && !global)) {
                        glsl_report_error(&loc, c->st, "initializer of %s variable `%s' must be a constant expression",
                                          is_const ? "const" : is_uniform ? "uniform" : "global", d->identifier);
                        // After the error a numeric constant still gets a value, zero, so later
                        // code that needs a constant from it finds one.
                        if (is_const && t->is_numeric() && !t->is_boolean()) v->constant_val = ir_constant::zero_of_type(c->st, t);
                    }
                }
                // Kept for any variable with a constant initializer, `const` or not, whereas
                // `constant_val` is for `const` alone. The clone keeps this copy apart from the
                // node used in the assignment below.
                if (ir_constant *k = value->as_constant()) v->constant_init = k->clone_rvalue(c->st, nullptr)->as_constant();
                v->set_bit(ir_var_bits::has_initializer, true);
                // A uniform is not written by the shader, so its initializer lives only in
                // `constant_init` and it gives no value to the caller. Other variables get a real
                // assignment and a fresh dereference as the result, separate from the one being
                // assigned.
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
        // Placed after the initializer so that an array sized by it passes; only one that is still
        // unsized here is an error.
        if (c->st->es_shader && v->type->is_array() && v->type->length == 0)
            glsl_report_error(&loc, c->st, "unsized array declarations are not allowed in GLSL ES");
        // A redeclared variable is already in the symbol table and the instruction list, so only
        // its initializer is added below.
        if (!earlier) {
            // The variable becomes visible after its own initializer.
            if (!c->st->symbols->add_variable(v)) {
                glsl_report_error(&dloc, c->st, "name `%s' already taken in the current scope", d->identifier);
                // Skips the two steps after this block as well: the collected initializer
                // instructions are dropped, since they would refer to a variable that was not
                // emitted.
                continue;
            }
            ins->append_node(v);
        }
        ins->append_list(&init_ins);
        // A declarator without a value leaves the previous result in place: `int a = 1, b;`
        // returns the value of `a`.
        if (value_of_this) result = value_of_this;
    }
    return result;
}

void check_identifier(conversion *c, const glsl_source_location *loc, const char *name) {
    // The prefix is tested first and the two are exclusive, so `gl_a__b` gives the error alone.
    // Neither outcome is returned, and callers go on to declare the variable.
    if (strncmp(name, "gl_", 3) == 0) glsl_report_error(loc, c->st, "identifier `%s' uses reserved `gl_' prefix", name);
    else if (strstr(name, "__")) glsl_report_warning(loc, c->st, "identifier `%s' uses reserved `__' string", name);
}

}  // namespace ast_conversion
