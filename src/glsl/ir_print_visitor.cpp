// The S-expression printer of the IR.
#include "glsl/ir_print_visitor.h"

#include <math.h>
#include <string.h>

#include <atomic>

#include "glsl/symbol_table.h"
#include "util/open_hash.h"
#include "util/pool.h"
#include "util/pool_string.h"

namespace {

// Process-wide so that names stay distinct across printers; atomic because shaders of
// several contexts may be printed at once.
std::atomic<unsigned> unnamed_parameter_counter{1};
// unique_name adds one to the value it fetches, so the first duplicate prints as "i@2". The number
// is shared by all names: a later duplicate of "j" takes 3, not a fresh 2.
std::atomic<unsigned> duplicate_name_counter{1};

// Indexed by the number mode() returns, so the order of the entries must follow the numbering of
// the modes. visit_variable prints nothing for a mode of 11 or more.
const char *const mode_texts[11] = {"",         "uniform ", "shader_storage", "shader_in ",
                                    "shader_out ", "in ",      "out ",           "inout ",
                                    "const_in ", "sys ",     "temporary "};
// Stream 0 is the default and prints nothing. A new entry here needs the bound in visit_variable
// raised with it.
const char *const stream_texts[4] = {"", "stream1 ", "stream2 ", "stream3 "};
// Printed last inside the qualifier parentheses, hence no trailing spaces. It is indexed without a
// range test, so interpolation() must stay within 0 to 3.
const char *const interp_texts[4] = {"", "smooth", "flat", "noperspective"};

// Bit i of the mask selects letter i: 0b1011 prints "xyw". A zero mask prints nothing, which
// leaves "()" in the assignment.
void print_write_letters(FILE *out, unsigned mask) {
    for (unsigned i = 0; i < 4; ++i) {
        if ((mask & (1u << i)) != 0) fputc("xyzw"[i], out);
    }
}

void print_float_value(FILE *out, float f) {
    const double magnitude = fabs(static_cast<double>(f));
    // Zero has to be tested first, as its magnitude is also below 1e-6 and would take the
    // hexadecimal form.
    if (f == 0.0f) fprintf(out, "%f", static_cast<double>(f));
    else if (magnitude < static_cast<double>(1e-6f)) fprintf(out, "%a", static_cast<double>(f));
    else if (magnitude > 1000000.0) fprintf(out, "%e", static_cast<double>(f));
    else fprintf(out, "%f", static_cast<double>(f));
}

// The same choice of format as for floats, except that zero prints with one decimal, "0.0" rather
// than "0.000000".
void print_double_value(FILE *out, double d) {
    const double magnitude = fabs(d);
    if (d == 0.0) fprintf(out, "%.1f", d);
    else if (magnitude < 1e-6) fprintf(out, "%a", d);
    else if (magnitude > 1000000.0) fprintf(out, "%e", d);
    else fprintf(out, "%f", d);
}

}  // namespace

// Recurses through the element types, so an array of two arrays of three floats prints as "(array
// (array float 3) 2)".
void ir_print_type(FILE *out, const glsl_type_desc *type) {
    if (type->is_array()) {
        fputs("(array ", out);
        ir_print_type(out, type->element);
        fprintf(out, " %u)", type->length);
    } else if (type->is_struct() && strncmp(type->name, "gl_", 3) != 0) {
        // The address tells apart structures that share a name, and matches the one
        // ir_print_with_types prints with the structure's definition. Structures whose names start
        // with "gl_" print by name alone.
        fprintf(out, "%s@%p", type->name, static_cast<const void *>(type));
    } else {
        fputs(type->name, out);
    }
}

// The hash table maps each variable to the name it was printed with, the symbol table holds the
// names already in use, and the pool owns the names built here.
ir_print_visitor::ir_print_visitor(FILE *out)
    : printable_names_(open_hash_table_create(nullptr, fnv1a_hash_pointer, keys_equal_pointer)),
      symbols_(_vorn_symbol_table_create()), mem_ctx_(pool_new_context()), out_(out) {}

ir_print_visitor::~ir_print_visitor() {
    // No callback for the entries: their names belong to the pool or to the variables themselves,
    // so the table must not free them.
    open_hash_table_destroy(printable_names_, nullptr);
    _vorn_symbol_table_destroy(symbols_);
    pool_free(mem_ctx_);
}

void ir_print_visitor::indent() {
    for (int i = 0; i < indentation_; ++i) fputs("  ", out_);
}

// Puts each node on a line of its own at the current depth. Nodes that already end in a newline,
// such as calls, ifs and loops, are therefore followed by an empty line.
void ir_print_visitor::print_lines(exec_node_list *list) {
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*list)) {
        indent();
        ir->accept(this);
        fputc('\n', out_);
    }
}

void ir_print_visitor::newline_indent() {
    fputc('\n', out_);
    indent();
}

// Gives the name to print for a variable: its own name the first time that name is used,
// "name@number" when another variable already has it. The result lives no longer than the printer
// or the variable.
const char *ir_print_visitor::unique_name(ir_variable *var) {
    if (var->name == nullptr) {
        // An unnamed variable is not entered in the table, so each request for its name takes a
        // new number.
        const unsigned n = unnamed_parameter_counter.fetch_add(1, std::memory_order_relaxed);
        char *name = pool_asprintf(mem_ctx_, "parameter@%u", n);
        return name != nullptr ? name : "parameter";
    }
    // This lookup must come before the duplicate test. The variable's own name is in the symbol
    // table after the first call, so without it a reference to "i" would find that entry and print
    // as "i@2".
    if (printable_names_ != nullptr) {
        if (open_hash_table_entry *e = open_hash_table_search(printable_names_, var))
            return static_cast<const char *>(e->data);
    }
    const char *name = var->name;
    if (symbols_ != nullptr && _vorn_symbol_table_find_symbol(symbols_, -1, var->name) != nullptr) {
        const unsigned n = duplicate_name_counter.fetch_add(1, std::memory_order_relaxed) + 1;
        // If the allocation fails, the plain name is kept, so the output may be ambiguous but is
        // never without a name.
        if (char *dup = pool_asprintf(mem_ctx_, "%s@%u", var->name, n)) name = dup;
    }
    if (printable_names_ != nullptr) open_hash_table_insert(printable_names_, var, const_cast<char *>(name));
    // The original name is registered, not the suffixed one, so that a third variable called "i"
    // is also found to be a duplicate.
    if (symbols_ != nullptr) _vorn_symbol_table_add_symbol(symbols_, -1, var->name, var);
    return name;
}

void ir_print_visitor::visit_variable(ir_variable *v) {
    fputs("(declare ", out_);
    // The longest text, "location=-2147483648 ", takes 22 bytes with its terminator, so 32 are
    // enough. A location of -1 means none and prints nothing.
    char location[32] = "";
    if (v->location != -1) snprintf(location, sizeof location, "location=%i ", v->location);
    const unsigned mode = v->mode();
    // As unsigned, a negative stream becomes a large number, so the one test against 4 below
    // rejects it too.
    const unsigned stream = static_cast<unsigned>(v->stream);
    // Each qualifier brings its own trailing space, so absent ones leave no gap: a centroid input
    // with smooth interpolation gives "(centroid shader_in smooth) ".
    fprintf(out_, "(%s%s%s%s%s%s%s%s) ", location, v->has_bit(ir_var_bits::centroid) ? "centroid " : "",
            v->has_bit(ir_var_bits::sample) ? "sample " : "", v->has_bit(ir_var_bits::patch) ? "patch " : "",
            v->has_bit(ir_var_bits::invariant) ? "invariant " : "", mode < 11 ? mode_texts[mode] : "",
            stream < 4 ? stream_texts[stream] : "", interp_texts[v->interpolation()]);
    ir_print_type(out_, v->type);
    fprintf(out_, " %s)", unique_name(v));
}

void ir_print_visitor::visit_function_signature(ir_function_signature *sig) {
    // Opened before the parameters so that their names and the body's locals share one scope,
    // closed at the end. Parameters print first and so take the plain names; a local that repeats
    // one gets the suffix.
    _vorn_symbol_table_push_scope(symbols_);
    fputs("(signature ", out_);
    ir_print_type(out_, sig->return_type);
    ++indentation_;
    newline_indent();
    fputs("(parameters\n", out_);
    ++indentation_;
    print_lines(&sig->parameters);
    --indentation_;
    indent();
    fputs(")\n", out_);
    indent();
    fputs("(\n", out_);
    ++indentation_;
    print_lines(&sig->body);
    --indentation_;
    indent();
    fputs("))\n", out_);
    --indentation_;
    _vorn_symbol_table_pop_scope(symbols_);
}

void ir_print_visitor::visit_function(ir_function *f) {
    // For an ordinary function the first text is empty, which leaves a space after the
    // parenthesis: "( function main".
    fprintf(out_, "(%s function %s\n", f->is_subroutine ? "subroutine" : "", f->name);
    ++indentation_;
    print_lines(&f->signatures);
    --indentation_;
    indent();
    fputs(")\n\n", out_);
}

// Operands follow one another with no separator added here: a sum of two floats prints as
// "(expression float + (var_ref a) (var_ref b) ) ". Null operands are skipped.
void ir_print_visitor::visit_expression(ir_expression *e) {
    fputs("(expression ", out_);
    ir_print_type(out_, e->type);
    const char *name = e->operator_string();
    fprintf(out_, " %s ", name != nullptr ? name : "?");
    const unsigned n = e->num_operands();
    for (unsigned i = 0; i < n && i < 4; ++i) {
        if (e->operands[i] != nullptr) e->operands[i]->accept(this);
    }
    fputs(") ", out_);
}

// The fields are told apart by position, so most optional ones print a placeholder when absent: 0
// for the offset, 1 for the projector, "()" for the shadow comparator.
void ir_print_visitor::visit_texture(ir_texture *t) {
    const char *name = t->opcode_string();
    fprintf(out_, "(%s ", name != nullptr ? name : "?");
    ir_print_type(out_, t->type);
    fputc(' ', out_);
    t->sampler->accept(this);
    fputc(' ', out_);
    // Size and level-count queries take neither coordinate nor offset, so both fields are left out
    // altogether.
    if (t->op != ir_txs && t->op != ir_query_levels) {
        if (t->coordinate != nullptr) t->coordinate->accept(this);
        fputc(' ', out_);
        if (t->offset != nullptr) t->offset->accept(this);
        else fputc('0', out_);
        fputc(' ', out_);
    }
    if (t->op == ir_tex || t->op == ir_txb || t->op == ir_txl || t->op == ir_txd || t->op == ir_lod) {
        if (t->projector != nullptr) t->projector->accept(this);
        else fputc('1', out_);
        if (t->shadow_comparator != nullptr) {
            fputc(' ', out_);
            t->shadow_comparator->accept(this);
        } else {
            fputs(" ()", out_);
        }
    }
    fputc(' ', out_);
    // Explicit gradients need two values, so level_info and derivative_y print as a parenthesised
    // pair; other operations print level_info alone.
    if (t->op == ir_txd) {
        fputc('(', out_);
        if (t->level_info != nullptr) t->level_info->accept(this);
        fputc(' ', out_);
        if (t->derivative_y != nullptr) t->derivative_y->accept(this);
        fputc(')', out_);
    } else if (t->uses_level_info() && t->level_info != nullptr) {
        t->level_info->accept(this);
    }
    fputc(')', out_);
}

void ir_print_visitor::visit_swizzle(ir_swizzle *s) {
    fputs("(swiz ", out_);
    // The count comes from the result type, not from the swizzled value: a two-component .zx of a
    // vec4 prints "zx". Each component(i) must be 0 to 3 to index the letters.
    for (unsigned i = 0; i < s->type->components() && i < 4; ++i) fputc("xyzw"[s->component(i)], out_);
    fputc(' ', out_);
    s->val->accept(this);
    fputc(')', out_);
}

void ir_print_visitor::visit_dereference_variable(ir_dereference_variable *d) {
    fprintf(out_, "(var_ref %s) ", unique_name(d->var));
}

void ir_print_visitor::visit_dereference_array(ir_dereference_array *d) {
    fputs("(array_ref ", out_);
    d->array->accept(this);
    d->index->accept(this);
    fputs(") ", out_);
}

void ir_print_visitor::visit_dereference_record(ir_dereference_record *d) {
    fputs("(record_ref ", out_);
    d->record->accept(this);
    fprintf(out_, " %s) ", d->field_name);
}

void ir_print_visitor::visit_assignment(ir_assignment *a) {
    fputs("(assign ", out_);
    if (a->condition != nullptr) a->condition->accept(this);
    fputs(" (", out_);
    print_write_letters(out_, a->write_mask);
    fputs(") ", out_);
    a->lhs->accept(this);
    fputc(' ', out_);
    a->rhs->accept(this);
    fputs(") ", out_);
}

void ir_print_visitor::visit_constant(ir_constant *c) {
    fputs("(constant ", out_);
    ir_print_type(out_, c->type);
    fputs(" (", out_);
    const glsl_type_desc *t = c->type;
    if (t->is_array()) {
        // An array constant without an element table prints an empty value list.
        for (unsigned i = 0; i < t->length && c->elements != nullptr; ++i) c->elements[i]->accept(this);
    } else if (t->is_struct()) {
        // Members are a linked list while their names sit in the type's array, so i steps along
        // with the list; a value beyond the type's members is labelled "?".
        unsigned i = 0;
        for (ir_constant *m : exec_list_range<ir_constant>(c->members)) {
            fprintf(out_, "(%s ", i < t->length ? t->members[i].name : "?");
            m->accept(this);
            fputc(')', out_);
            ++i;
        }
    } else {
        // Sixteen is the component count of a 4x4 matrix, the largest value printed here.
        const unsigned n = t->components() < 16 ? t->components() : 16;
        for (unsigned i = 0; i < n; ++i) {
            if (i != 0) fputc(' ', out_);
            switch (t->base_kind) {
            case GLSL_KIND_UINT: fprintf(out_, "%u", c->value.u[i]); break;
            case GLSL_KIND_INT: fprintf(out_, "%d", c->value.i[i]); break;
            case GLSL_KIND_FLOAT: print_float_value(out_, c->value.f[i]); break;
            case GLSL_KIND_DOUBLE: print_double_value(out_, c->value.d[i]); break;
            case GLSL_KIND_BOOL: fprintf(out_, "%d", c->value.b[i] != 0 ? 1 : 0); break;
            default: break;
            }
        }
    }
    fputs(")) ", out_);
}

void ir_print_visitor::visit_call(ir_call *call) {
    const char *name = call->callee != nullptr ? call->callee_name() : nullptr;
    fprintf(out_, "(call %s ", name != nullptr ? name : "?");
    if (call->return_storage != nullptr) call->return_storage->accept(this);
    fputs(" (", out_);
    for (ir_instruction *p : exec_list_range<ir_instruction>(call->parameters)) p->accept(this);
    fputs("))\n", out_);
}

void ir_print_visitor::visit_return(ir_return *r) {
    fputs("(return", out_);
    if (r->value != nullptr) {
        fputc(' ', out_);
        r->value->accept(this);
    }
    fputc(')', out_);
}

void ir_print_visitor::visit_discard(ir_discard *d) {
    fputs("(discard ", out_);
    if (d->condition != nullptr) {
        fputc(' ', out_);
        d->condition->accept(this);
    }
    fputc(')', out_);
}

void ir_print_visitor::visit_if(ir_if *i) {
    fputs("(if ", out_);
    i->condition->accept(this);
    fputs("(\n", out_);
    ++indentation_;
    print_lines(&i->then_list);
    --indentation_;
    indent();
    fputs(")\n", out_);
    indent();
    // The indentation is already written, so both forms of the else part start on the same column.
    // An empty one prints "()" and closes the if.
    if (i->else_list.is_empty()) {
        fputs("())\n", out_);
        return;
    }
    fputs("(\n", out_);
    ++indentation_;
    print_lines(&i->else_list);
    --indentation_;
    indent();
    fputs("))\n", out_);
}

void ir_print_visitor::visit_loop(ir_loop *l) {
    fputs("(loop (\n", out_);
    ++indentation_;
    print_lines(&l->body);
    --indentation_;
    indent();
    fputs("))\n", out_);
}

void ir_print_visitor::visit_loop_jump(ir_loop_jump *j) { fputs(j->is_break() ? "break" : "continue", out_); }

void ir_print_visitor::visit_emit_vertex(ir_emit_vertex *e) {
    fputs("(emit-vertex ", out_);
    e->stream->accept(this);
    fputs(")\n", out_);
}

void ir_print_visitor::visit_end_primitive(ir_end_primitive *e) {
    fputs("(end-primitive ", out_);
    e->stream->accept(this);
    fputs(")\n", out_);
}

void ir_print_visitor::visit_barrier(ir_barrier *) { fputs("(barrier)\n", out_); }

void ir_print_visitor::visit_rvalue(ir_rvalue *) { fputs("error", out_); }

// Uses a new printer for the one node, so suffixes depend only on the names met inside that node
// and on the process-wide counters.
void ir_print_to_stream(ir_instruction *node, FILE *out) {
    ir_print_visitor v(out);
    node->accept(&v);
}

void ir_print_to_stdout(ir_instruction *node) { ir_print_to_stream(node, stdout); }

// With a state, the user's structures are listed first, so that the "name@address" types in the
// instructions can be looked up. A null state omits that section.
void ir_print_with_types(FILE *out, exec_node_list *instructions, const glsl_language_state *state) {
    if (state != nullptr) {
        for (unsigned i = 0; i < state->num_user_structures; ++i) {
            const glsl_type_desc *s = state->user_structures[i];
            fprintf(out, "(structure (%s) (%s@%p) (%u) (\n", s->name, s->name, static_cast<const void *>(s),
                    s->length);
            for (unsigned m = 0; m < s->length; ++m) {
                fputs("\t((", out);
                ir_print_type(out, s->members[m].type);
                fprintf(out, ")(%s))\n", s->members[m].name);
            }
            fputs(")\n", out);
        }
    }
    fputs("(\n", out);
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*instructions)) {
        // A printer per top-level node starts with empty name tables, so names are kept distinct
        // within one node, not between nodes of the list.
        ir_print_visitor v(out);
        ir->accept(&v);
        // visit_function ends its output with an empty line of its own.
        if (ir->kind != ir_kind_function) fputc('\n', out);
    }
    fputs(")\n", out);
}
