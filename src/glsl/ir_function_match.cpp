// Overload resolution: an exact match when one exists, else the best match through implicit
// conversions under the ranking rules of GLSL 4.00 and ARB_gpu_shader5.
#include <stdlib.h>

#include "gl/vorn_gl.h"
#include "glsl/ir.h"
#include "util/gl_error_hook.h"

namespace {

// Resolves a call to one signature of a function. Each signature considered is classified as
// exact, inexact or no match; an exact one is returned at once, and the inexact ones are collected
// and ranked against each other argument by argument. These ranks order the conversions, lower
// being better, with one exception made in ir_conversion_rank_better. A separate lookup,
// find_exact_signature, compares types only and never converts.
enum conversion_rank : int { rank_exact = 0, rank_float_to_double = 1, rank_int_to_float = 2,
                             rank_int_to_double = 3, rank_other = 4 };

// The casts are unchecked: pass only links from the matching list, never a sentinel.
ir_variable *formal_of(exec_node *n) { return static_cast<ir_variable *>(ir_instruction::from_link(n)); }
ir_rvalue *actual_of(exec_node *n) { return static_cast<ir_rvalue *>(ir_instruction::from_link(n)); }

// User signatures always take part. Built-ins need allow_builtins and, when a state is given,
// their own availability test.
bool considered(const ir_function_signature *sig, const glsl_language_state *state, bool allow_builtins) {
    if (!sig->is_builtin()) return true;
    return allow_builtins && (state == nullptr || sig->availability(state));
}

}  // namespace

int ir_params_match_kind(const glsl_language_state *state, const exec_node_list *formals,
                         const exec_node_list *actuals) {
    bool inexact = false;
    exec_node *f = formals->head();
    exec_node *a = actuals->head();
    for (; !f->is_tail_sentinel(); f = f->next, a = a->next) {
        // Fewer arguments than parameters. The test must come before actual_of, which would
        // otherwise cast the tail sentinel to a value.
        if (a->is_tail_sentinel()) return ir_params_no_match;
        const ir_variable *formal = formal_of(f);
        const ir_rvalue *actual = actual_of(a);
        // Identical types match in every mode, including those that permit no conversion.
        if (formal->type == actual->type) continue;
        switch (formal->mode()) {
        case ir_var_function_in:
        case ir_var_const_in:
            if (!glsl_type_converts_implicitly_to(actual->type, formal->type, state)) return ir_params_no_match;
            break;
        // An out value travels from the parameter back to the argument, so the conversion is
        // tested in reverse: where int converts to float, an out int parameter accepts a float
        // argument, but an out float rejects an int.
        case ir_var_function_out:
            if (!glsl_type_converts_implicitly_to(formal->type, actual->type, state)) return ir_params_no_match;
            break;
        default: return ir_params_no_match;
        }
        inexact = true;
    }
    // Arguments left over mean too many were passed. Two empty lists get here with inexact still
    // false and match exactly.
    if (!a->is_tail_sentinel()) return ir_params_no_match;
    return inexact ? ir_params_inexact : ir_params_exact;
}

// Ranks a conversion already known to be allowed; it does not check that again. For in parameters,
// float to double gives 1, int to float 2, int to double 3 and int to uint 4.
int ir_param_conversion_rank(const ir_variable *formal, const ir_rvalue *actual) {
    const bool out = formal->mode() == ir_var_function_out;
    const glsl_type_desc *from = out ? formal->type : actual->type;
    const glsl_type_desc *to = out ? actual->type : formal->type;
    if (from == to) return rank_exact;
    if (to->is_double()) return from->is_float() ? rank_float_to_double : rank_int_to_double;
    if (to->is_float()) return rank_int_to_float;
    return rank_other;
}

// Tells whether a is strictly better than b. 2 beats 3, so int to float is preferred to int to
// double, while 2 against 4 is false both ways. Ranks 0 and 1 still beat 4.
bool ir_conversion_rank_better(int a, int b) {
    // An int-to-float or int-to-double conversion is neither better nor worse than int-to-uint.
    if (a >= rank_int_to_float && b == rank_other) return false;
    return a < b;
}

// True when s beats every other candidate: worse for no argument and better for at least one. With
// two int arguments, (float, double) ranks 2, 3 and (double, float) ranks 3, 2, so each loses one
// argument and neither is best.
bool ir_signature_is_best_inexact(const exec_node_list *actuals, ir_function_signature *const *candidates,
                                  unsigned count, const ir_function_signature *s) {
    if (s->parameters.is_empty()) return false;
    for (unsigned c = 0; c < count; ++c) {
        const ir_function_signature *o = candidates[c];
        // Compared with itself, s would never be better somewhere and would be rejected.
        if (o == s) continue;
        bool better_somewhere = false;
        exec_node *fs = s->parameters.head();
        exec_node *fo = o->parameters.head();
        exec_node *a = actuals->head();
        for (; !fs->is_tail_sentinel() && !fo->is_tail_sentinel() && !a->is_tail_sentinel();
             fs = fs->next, fo = fo->next, a = a->next) {
            const int rank_s = ir_param_conversion_rank(formal_of(fs), actual_of(a));
            const int rank_o = ir_param_conversion_rank(formal_of(fo), actual_of(a));
            if (ir_conversion_rank_better(rank_o, rank_s)) return false;
            if (ir_conversion_rank_better(rank_s, rank_o)) better_somewhere = true;
        }
        if (!better_somewhere) return false;
    }
    return true;
}

ir_function_signature *ir_choose_best_inexact(const glsl_language_state *state, const exec_node_list *actuals,
                                              ir_function_signature *const *candidates, unsigned count) {
    if (count == 0) return nullptr;
    // A lone inexact match needs no ranking and is accepted in every language version.
    if (count == 1) return candidates[0];
    // Before 4.00 (and without ARB_gpu_shader5) several inexact matches are ambiguous.
    if (state != nullptr && (state->es_shader || state->effective_version() < 400) &&
        !state->ARB_gpu_shader5_enable)
        return nullptr;
    // At most one candidate can pass, since passing means beating all the others, so the order of
    // the scan does not affect the result.
    for (unsigned i = 0; i < count; ++i) {
        if (ir_signature_is_best_inexact(actuals, candidates, count, candidates[i])) return candidates[i];
    }
    return nullptr;
}

// Returns null when nothing matches, when the best match is ambiguous or when memory runs out;
// only the last records an error. is_exact must not be null and is set on every path.
ir_function_signature *ir_function::matching_signature(const glsl_language_state *state,
                                                       const exec_node_list *actual_parameters,
                                                       bool allow_builtins, bool *is_exact) {
    ir_function_signature **candidates = nullptr;
    unsigned count = 0;
    for (ir_function_signature *sig : exec_list_range<ir_function_signature>(signatures)) {
        if (!considered(sig, state, allow_builtins)) continue;
        const int match = ir_params_match_kind(state, &sig->parameters, actual_parameters);
        if (match == ir_params_exact) {
            free(candidates);
            *is_exact = true;
            return sig;
        }
        if (match == ir_params_inexact) {
            // The result goes into a separate pointer because a failed realloc leaves the old
            // block allocated, and it must still be freed.
            auto *grown = static_cast<ir_function_signature **>(
                realloc(candidates, sizeof(ir_function_signature *) * (count + 1)));
            if (grown == nullptr) {
                util_record_gl_error(GL_OUT_OF_MEMORY, "out of memory in %s", "ir_function::matching_signature");
                free(candidates);
                *is_exact = false;
                return nullptr;
            }
            candidates = grown;
            candidates[count++] = sig;
        }
    }
    *is_exact = false;
    // With no candidates the array is null and the count zero, which yields null. The result
    // points to a signature, not into the array, so it outlives the free.
    ir_function_signature *best = ir_choose_best_inexact(state, actual_parameters, candidates, count);
    free(candidates);
    return best;
}

ir_function_signature *ir_function::matching_signature(const glsl_language_state *state,
                                                       const exec_node_list *actual_parameters,
                                                       bool allow_builtins) {
    bool is_exact = false;
    return matching_signature(state, actual_parameters, allow_builtins, &is_exact);
}

// Accepts variables or values in either list, so it can compare two parameter lists or parameters
// with arguments. Parameter modes are not compared.
bool ir_param_lists_equal_types(const exec_node_list *a, const exec_node_list *b) {
    exec_node *x = a->head();
    exec_node *y = b->head();
    for (; !x->is_tail_sentinel() && !y->is_tail_sentinel(); x = x->next, y = y->next) {
        const ir_instruction *p = ir_instruction::from_link(x);
        const ir_instruction *q = ir_instruction::from_link(y);
        const glsl_type_desc *tp = p->kind == ir_kind_variable ? static_cast<const ir_variable *>(p)->type
                                                               : static_cast<const ir_rvalue *>(p)->type;
        const glsl_type_desc *tq = q->kind == ir_kind_variable ? static_cast<const ir_variable *>(q)->type
                                                               : static_cast<const ir_rvalue *>(q)->type;
        if (tp != tq) return false;
    }
    // Both must have ended: lists of two and three entries differ even if the first two types
    // agree.
    return x->is_tail_sentinel() && y->is_tail_sentinel();
}

// Returns the first signature with identical types. A null state skips the availability test,
// which otherwise applies to user signatures too.
ir_function_signature *ir_function::find_exact_signature(const glsl_language_state *state,
                                                         const exec_node_list *actual_parameters) {
    for (ir_function_signature *sig : exec_list_range<ir_function_signature>(signatures)) {
        if (state != nullptr && !sig->is_available(state)) continue;
        if (ir_param_lists_equal_types(&sig->parameters, actual_parameters)) return sig;
    }
    return nullptr;
}
