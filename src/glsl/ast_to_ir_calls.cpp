// Functions and calls: declarations, definitions, subroutines, overload resolution, call emission.
#include "glsl/ast_to_ir_internal.h"

#include <string.h>

#include <string>
#include <vector>

#include "glsl/ast_to_ir.h"
#include "glsl/glsl_builtin_functions.h"
#include "glsl/glsl_symbol_registry.h"

namespace ast_conversion {

namespace {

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

void glsl_report_no_matching_function(conversion *c, const char *name, const glsl_source_location *loc,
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

ir_function_signature *glsl_find_callee(conversion *c, const char *name, exec_node_list *actuals) {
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
ir_function_signature *glsl_find_subroutine_callee(conversion *c, const char *name, exec_node_list *actuals, ir_variable **var) {
    glsl_compile_state *st = c->st;
    const char *prefix = glsl_subroutine_prefix(st->stage);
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
bool glsl_check_argument_modes(conversion *c, ir_function_signature *sig, exec_node_list *actuals, ast_expression *call) {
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
ir_rvalue *glsl_fix_out_argument(conversion *c, ir_rvalue *actual, const glsl_type_desc *formal_type, exec_node_list *before,
                                 exec_node_list *after, bool inout) {
    ir_expression *x = actual->as_expression();
    const bool extract = x && x->operation == ir_op_vector_extract;
    if (formal_type == actual->type && !extract) return actual;
    ir_variable *tmp = new_temp(c, before, formal_type, "inout_tmp");
    if (inout) assign(c, before, tmp, actual->clone_rvalue(c->st, nullptr));
    ir_rvalue *back = deref(c, tmp);
    if (formal_type != actual->type) back = glsl_convert_scalar_kind(c, back, actual->type);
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
ir_rvalue *glsl_emit_call(conversion *c, exec_node_list *ins, const char *name, ir_function_signature *sig, exec_node_list *actuals,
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
        if (m == ir_var_function_in || m == ir_var_const_in) taken = glsl_convert_scalar_kind(c, actual, formal->type);
        else if (m == ir_var_function_out || m == ir_var_function_inout)
            taken = glsl_fix_out_argument(c, actual, formal->type, ins, &after, m == ir_var_function_inout);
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

}  // namespace

ir_rvalue *function_call(conversion *c, exec_node_list *ins, ast_function_expression *call) {
    glsl_source_location loc = loc_of(call);
    ast_expression *callee = call->subexpressions[0];
    // The callee is a name, or an element of an array of subroutine uniforms.
    ir_rvalue *subroutine_index = nullptr;
    glsl_source_location index_loc = loc;
    if (callee->oper == ast_array_index) {
        index_loc = loc_of(callee->subexpressions[1]);
        subroutine_index = ast_expression_to_ir(c, ins, callee->subexpressions[1], true);
        callee = callee->subexpressions[0];
    }
    const char *name = callee->primary_expression.identifier;
    std::vector<ir_rvalue *> args;
    const bool args_ok = glsl_process_call_arguments(c, ins, call, &args);
    if (!args_ok || (subroutine_index && subroutine_index->type->is_error())) return error_value(c);
    exec_node_list actuals;
    for (ir_rvalue *v : args) actuals.append_node(v);
    ir_variable *subroutine_var = nullptr;
    ir_function_signature *sig = glsl_find_callee(c, name, &actuals);
    if (!sig) sig = glsl_find_subroutine_callee(c, name, &actuals, &subroutine_var);
    if (!sig) {
        glsl_report_no_matching_function(c, name, &loc, &actuals);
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
    if (!glsl_check_argument_modes(c, sig, &actuals, call)) return error_value(c);
    if (ir_rvalue *value = glsl_emit_call(c, ins, name, sig, &actuals, subroutine_var, subroutine_index)) return value;
    return deref(c, new_temp(c, ins, &glsl_type_void, "void_var"));
}

ir_function_signature *function_to_ir(conversion *c, exec_node_list *ins, ast_function *fn) {
    glsl_source_location loc = loc_of(fn);
    // 1.10 still allows prototypes inside a function body.
    if (c->st->current_function && c->st->is_version(120, 100)) {
        glsl_report_error(&loc, c->st, "declaration of function `%s' not allowed within function body", fn->identifier);
        return nullptr;
    }
    glsl_check_identifier(c, &loc, fn->identifier);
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
        t = glsl_array_type_from_specifier(c, ins, t, p->array_specifier);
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
        glsl_apply_qualifiers_to_variable(c, &ploc, q, v);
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
        // GLSL ES 1.00 lets a function have one prototype (a definition may follow or precede it).
        if (!fn->is_definition && sig->prototyped && c->st->es_shader && !c->st->is_version(0, 300)) {
            glsl_report_error(&loc, c->st, "function `%s' prototype declared more than once in GLSL ES 1.00", fn->identifier);
            return nullptr;
        }
        if (!fn->is_definition) sig->prototyped = true;
        if (fn->is_definition) sig->replace_parameters(&params);
        return sig;
    }
    ir_function_signature *sig = ir_new<ir_function_signature>(c->st, ret);
    sig->prototyped = !fn->is_definition;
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

}  // namespace ast_conversion

using namespace ast_conversion;

std::string glsl_signature_text(const glsl_type_desc *return_type, const char *name,
                                const exec_node_list *parameters) {
    return signature_text(return_type, name, parameters, true);
}
