// The test reader of IR text: a tokenizer into nested lists, then one builder per form.
#include "ir_test_reader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <vector>

#include "glsl/ir_print_visitor.h"
#include "util/pool.h"
#include "util/pool_string.h"

namespace {

// Pass tests print temporaries with their given names.
const bool keep_names_once = (ir_set_temporaries_keep_names(), true);

// Turns IR text into nodes and nodes back into normalized text, so that pass tests can compare
// programs as strings. The parser first builds a tree of atoms and lists without knowing any form;
// the reader then walks that tree, resolves names through a stack of scopes and allocates nodes in
// the caller's pool. A failing step records a message and returns null or false, which travels up
// and ends the read. Printing runs the IR printer over a list and then folds the whitespace.
struct sexp {
    bool list = false;
    // Stays empty for a list, so comparing it with a keyword simply fails when a nested list
    // stands where a word was expected.
    std::string atom;
    std::vector<sexp> items;
};

// Reads one item and leaves p just behind it, calling itself for nested lists. For example, "(a
// (b))" gives a list with the atom a and a list holding b. On failure p stays at the place of the
// fault and out may be half filled.
bool parse(const char *&p, sexp *out, std::string *error) {
    while (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r') ++p;
    if (*p == '\0') {
        *error = "unexpected end";
        return false;
    }
    // A list consumes its own closing bracket in the loop below, so one that is met here has no
    // partner at this level.
    if (*p == ')') {
        *error = "unexpected )";
        return false;
    }
    if (*p == '(') {
        ++p;
        out->list = true;
        for (;;) {
            while (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r') ++p;
            // The test comes before the recursive call, so "()" gives an empty list; the recursive
            // call would reject the bracket as an error.
            if (*p == ')') {
                ++p;
                return true;
            }
            sexp item;
            // A missing closing bracket ends here too: the recursive call meets the end of the
            // text and reports it, which stops the loop.
            if (!parse(p, &item, error)) return false;
            out->items.push_back(std::move(item));
        }
    }
    // Whitespace, brackets and the end of the text are handled above, so an atom has at least one
    // character and the list loop always moves forward.
    const char *start = p;
    while (*p != '\0' && *p != '(' && *p != ')' && *p != ' ' && *p != '\n' && *p != '\t' && *p != '\r') ++p;
    out->atom.assign(start, size_t(p - start));
    return true;
}

// Finds a built-in type by trying every numeric kind and size and comparing names; "vec3", for
// instance, matches at three rows and one column. The loop relies on the numeric kinds lying
// between GLSL_KIND_UINT and GLSL_KIND_BOOL. Returns null for an unknown name and leaves the
// message to the caller.
const glsl_type_desc *type_by_name(const std::string &name) {
    if (name == "void") return &glsl_type_void;
    if (name == "sampler2D") return &glsl_type_sampler2D;
    for (uint32_t kind = GLSL_KIND_UINT; kind <= GLSL_KIND_BOOL; ++kind)
        for (unsigned columns = 1; columns <= 4; ++columns)
            for (unsigned rows = 1; rows <= 4; ++rows) {
                // Some combinations of kind and size may have no usable type, so null, error and
                // unnamed results are passed over before the names are compared.
                const glsl_type_desc *t = glsl_type_lookup_numeric(kind, rows, columns);
                if (t != nullptr && !t->is_error() && t->name != nullptr && name == t->name) return t;
            }
    return nullptr;
}

class reader {
public:
    // The first scope holds the top-level names. It must exist before anything is read, because
    // declaration writes to the last scope on the stack.
    reader(void *ctx, std::string *error) : ctx_(ctx), error_(error) { scopes_.emplace_back(); }

    // Appends nodes in text order, so a variable or function must come before its first use. After
    // a failure the nodes read so far remain in out.
    bool instructions(const sexp &list, exec_node_list *out) {
        if (!list.list) return fail("expected a list of instructions");
        for (const sexp &item : list.items) {
            ir_instruction *node = instruction(item);
            if (node == nullptr) return false;
            out->append_node(node);
        }
        return true;
    }

private:
    bool fail(const std::string &message) {
        // Only the first message is kept, since it is closest to the cause. This relies on the
        // string being empty at the start, which ir_test_read sees to.
        if (error_->empty()) *error_ = message;
        return false;
    }
    ir_instruction *fail_node(const std::string &message) {
        fail(message);
        return nullptr;
    }
    ir_rvalue *fail_value(const std::string &message) {
        fail(message);
        return nullptr;
    }

    // Calls itself for element and field types, so forms nest: (array (array float 2) 3) first
    // resolves the inner array and then makes three of them. Null means that a message has already
    // been recorded.
    const glsl_type_desc *type(const sexp &s) {
        if (!s.list) {
            const glsl_type_desc *t = type_by_name(s.atom);
            if (t == nullptr) fail("unknown type " + s.atom);
            return t;
        }
        if (s.items.size() == 3 && s.items[0].atom == "array") {
            const glsl_type_desc *element = type(s.items[1]);
            if (element == nullptr) return nullptr;
            return glsl_type_lookup_array(element, unsigned(strtoul(s.items[2].atom.c_str(), nullptr, 10)));
        }
        if (s.items.size() >= 2 && s.items[0].atom == "struct" && !s.items[1].list) {
            std::vector<glsl_struct_field> fields;
            for (size_t i = 2; i < s.items.size(); ++i) {
                const sexp &f = s.items[i];
                if (!f.list || f.items.size() != 2 || f.items[1].list) {
                    fail("bad structure field");
                    return nullptr;
                }
                // The braces set every member to zero; location and stream are then set to -1, as
                // zero would be a real index.
                glsl_struct_field field{};
                field.type = type(f.items[0]);
                if (field.type == nullptr) return nullptr;
                field.name = pool_strdup(ctx_, f.items[1].atom.c_str());
                field.location = -1;
                field.stream = -1;
                fields.push_back(field);
            }
            // The lookup keeps its own copy of the fields and the name.
            return glsl_type_lookup_struct(fields.data(), unsigned(fields.size()), s.items[1].atom.c_str());
        }
        fail("bad type form");
        return nullptr;
    }

    ir_variable *lookup(const std::string &name) {
        // The search runs from the innermost scope outwards, so a local declaration hides an outer
        // one of the same name.
        for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
            auto found = scope->find(name);
            if (found != scope->end()) return found->second;
        }
        fail("unknown variable " + name);
        return nullptr;
    }

    ir_variable *declaration(const sexp &s) {
        if (s.items.size() != 4 || !s.items[1].list) {
            fail("bad declare");
            return nullptr;
        }
        ir_variable_mode mode = ir_var_auto;
        uint32_t bits = 0;
        ir_interp_mode interp = ir_interp_none;
        static const std::map<std::string, ir_variable_mode> modes = {
            {"uniform", ir_var_uniform},       {"shader_storage", ir_var_buffer}, {"shader_in", ir_var_shader_in},
            {"shader_out", ir_var_shader_out}, {"in", ir_var_function_in},        {"out", ir_var_function_out},
            {"inout", ir_var_function_inout},  {"const_in", ir_var_const_in},     {"sys", ir_var_system_value},
            {"temporary", ir_var_temporary}};
        // Qualifiers may come in any order. If several modes are given the last one wins, and with
        // none the variable stays ir_var_auto.
        for (const sexp &q : s.items[1].items) {
            auto m = modes.find(q.atom);
            if (m != modes.end()) mode = m->second;
            else if (q.atom == "centroid") bits |= ir_var_bits::centroid;
            else if (q.atom == "invariant") bits |= ir_var_bits::invariant;
            else if (q.atom == "flat") interp = ir_interp_flat;
            else if (q.atom == "read_only") bits |= ir_var_bits::read_only;
            else {
                fail("unknown qualifier " + q.atom);
                return nullptr;
            }
        }
        const glsl_type_desc *t = type(s.items[2]);
        if (t == nullptr) return nullptr;
        ir_variable *v = ir_new<ir_variable>(ctx_, t, s.items[3].atom.c_str(), mode);
        // The bits are added to the existing ones, so anything the constructor has set is kept.
        v->qualifiers |= bits;
        v->set_interpolation(interp);
        // Declaring a name again in the same scope replaces the entry; later references mean the
        // new variable, while nodes already built keep the old one.
        scopes_.back()[s.items[3].atom] = v;
        return v;
    }

    // Sets one bit per letter, x being bit 0, so "xw" gives 1 + 8 = 9. Order and repetition make
    // no difference. The flag is only ever cleared here, so the caller must set it to true first.
    static unsigned mask_of(const std::string &letters, bool *ok) {
        unsigned mask = 0;
        for (char c : letters) {
            const char *at = strchr("xyzw", c);
            // strchr also finds the terminating zero of its string, so a zero character needs a
            // test of its own.
            if (at == nullptr || c == '\0') *ok = false;
            else mask |= 1u << unsigned(at - "xyzw");
        }
        return mask;
    }

    ir_instruction *instruction(const sexp &s) {
        if (!s.list) {
            if (s.atom == "break") return ir_new<ir_loop_jump>(ctx_, int(ir_jump_break));
            if (s.atom == "continue") return ir_new<ir_loop_jump>(ctx_, int(ir_jump_continue));
            return fail_node("unknown instruction " + s.atom);
        }
        if (s.items.empty() || s.items[0].list) return fail_node("bad instruction");
        const std::string &head = s.items[0].atom;
        const size_t n = s.items.size();
        if (head == "declare") return declaration(s);
        if (head == "assign") {
            if (n != 4 && n != 5) return fail_node("bad assign");
            ir_rvalue *condition = nullptr;
            size_t at = 1;
            // The item count alone tells the two forms apart: with five items the second is a
            // condition, and the mask and both sides move along by one.
            if (n == 5) {
                condition = value(s.items[1]);
                if (condition == nullptr) return nullptr;
                at = 2;
            }
            const sexp &m = s.items[at];
            // "()" is the empty mask of whole matrices, arrays and structures.
            bool ok = m.list && (m.items.empty() || (m.items.size() == 1 && !m.items[0].list));
            const unsigned mask = ok && !m.items.empty() ? mask_of(m.items[0].atom, &ok) : 0;
            if (!ok) return fail_node("bad write mask");
            ir_rvalue *lhs = value(s.items[at + 1]);
            ir_rvalue *rhs = value(s.items[at + 2]);
            if (lhs == nullptr || rhs == nullptr) return nullptr;
            // This check must come before the cast below, which does not verify the type itself.
            if (!lhs->is_dereference()) return fail_node("assignment to a non-dereference");
            return ir_new<ir_assignment>(ctx_, static_cast<ir_dereference *>(lhs), rhs, condition, mask);
        }
        if (head == "if") {
            if (n != 4) return fail_node("bad if");
            ir_rvalue *condition = value(s.items[1]);
            if (condition == nullptr) return nullptr;
            ir_if *node = ir_new<ir_if>(ctx_, condition);
            // Each branch is read in its own scope, so names declared in one are unknown in the
            // other and after the if.
            if (!block(s.items[2], &node->then_list) || !block(s.items[3], &node->else_list)) return nullptr;
            return node;
        }
        if (head == "loop") {
            if (n != 2) return fail_node("bad loop");
            ir_loop *node = ir_new<ir_loop>(ctx_);
            if (!block(s.items[1], &node->body)) return nullptr;
            return node;
        }
        if (head == "return" || head == "discard" || head == "emit-vertex" || head == "end-primitive") {
            ir_rvalue *operand = nullptr;
            if (n > 2) return fail_node("bad " + head);
            // Without an operand the node is built with a null one; a null from reading an operand
            // that is present is a failure and must not be mistaken for that.
            if (n == 2 && (operand = value(s.items[1])) == nullptr) return nullptr;
            if (head == "return") return ir_new<ir_return>(ctx_, operand);
            if (head == "discard") return ir_new<ir_discard>(ctx_, operand);
            if (head == "emit-vertex") return ir_new<ir_emit_vertex>(ctx_, operand);
            return ir_new<ir_end_primitive>(ctx_, operand);
        }
        if (head == "barrier") return ir_new<ir_barrier>(ctx_);
        if (head == "call") {
            if (n != 3 && n != 4) return fail_node("bad call");
            // Functions are found by name alone and must already have been read; argument types
            // play no part in the choice.
            auto found = functions_.find(s.items[1].atom);
            if (found == functions_.end()) return fail_node("unknown function " + s.items[1].atom);
            ir_dereference_variable *storage = nullptr;
            if (n == 4) {
                ir_rvalue *r = value(s.items[2]);
                if (r == nullptr) return nullptr;
                // The result can only be stored in a plain variable, so an array element or a
                // record field is refused here.
                storage = r->as_dereference_variable();
                if (storage == nullptr) return fail_node("bad call result");
            }
            exec_node_list arguments;
            const sexp &args = s.items[n - 1];
            if (!args.list) return fail_node("bad call arguments");
            for (const sexp &a : args.items) {
                ir_rvalue *r = value(a);
                if (r == nullptr) return nullptr;
                arguments.append_node(r);
            }
            return ir_new<ir_call>(ctx_, found->second, storage, &arguments);
        }
        if (head == "function") {
            if (n < 3) return fail_node("bad function");
            ir_function *f = ir_new<ir_function>(ctx_, s.items[1].atom.c_str());
            for (size_t i = 2; i < n; ++i) {
                const sexp &sig = s.items[i];
                if (!sig.list || sig.items.size() != 4 || sig.items[0].atom != "signature" ||
                    !sig.items[2].list || sig.items[2].items.empty() || sig.items[2].items[0].atom != "parameters")
                    return fail_node("bad signature");
                const glsl_type_desc *ret = type(sig.items[1]);
                if (ret == nullptr) return nullptr;
                ir_function_signature *fs = ir_new<ir_function_signature>(ctx_, ret);
                // The form always carries a body, even if it is empty, so each signature read
                // counts as defined.
                fs->defined = true;
                // Parameters get a scope of their own, and the body opens another inside it. The
                // body therefore sees the parameters and may hide them with its own locals.
                scopes_.emplace_back();
                for (size_t p = 1; p < sig.items[2].items.size(); ++p) {
                    ir_variable *param = declaration(sig.items[2].items[p]);
                    // The scope just opened is not closed on this path; the null ends the whole
                    // read, so no later lookup uses it.
                    if (param == nullptr) return nullptr;
                    fs->parameters.append_node(param);
                }
                f->add_signature(fs);
                // With several signatures the entry is overwritten each time, so a call refers to
                // the latest one read under that name.
                functions_[f->name] = fs;  // recursion resolves too
                const bool ok = block(sig.items[3], &fs->body);
                scopes_.pop_back();
                if (!ok) return nullptr;
            }
            return f;
        }
        return fail_node("unknown instruction " + head);
    }

    bool block(const sexp &s, exec_node_list *out) {
        scopes_.emplace_back();
        const bool ok = instructions(s, out);
        scopes_.pop_back();
        return ok;
    }

    ir_rvalue *value(const sexp &s) {
        if (!s.list || s.items.empty() || s.items[0].list) return fail_value("bad value");
        const std::string &head = s.items[0].atom;
        const size_t n = s.items.size();
        if (head == "var_ref" && n == 2) {
            ir_variable *v = lookup(s.items[1].atom);
            return v != nullptr ? ir_new<ir_dereference_variable>(ctx_, v) : nullptr;
        }
        if (head == "array_ref" && n == 3) {
            ir_rvalue *a = value(s.items[1]);
            ir_rvalue *i = value(s.items[2]);
            return a != nullptr && i != nullptr ? ir_new<ir_dereference_array>(ctx_, a, i) : nullptr;
        }
        if (head == "record_ref" && n == 3) {
            ir_rvalue *r = value(s.items[1]);
            if (r == nullptr) return nullptr;
            // The parsed text is gone once ir_test_read returns, so the field name is copied into
            // the pool that holds the node.
            return ir_new<ir_dereference_record>(ctx_, r, pool_strdup(ctx_, s.items[2].atom.c_str()));
        }
        if (head == "swiz" && n == 3) {
            ir_rvalue *v = value(s.items[2]);
            if (v == nullptr) return nullptr;
            // The row count of the operand is its vector width, which tells from_string which
            // letters are valid: a vec2 has no z.
            ir_swizzle *sw = ir_swizzle::from_string(v, s.items[1].atom.c_str(), v->type->rows);
            return sw != nullptr ? sw : fail_value("bad swizzle " + s.items[1].atom);
        }
        // Head, operation and type take three items, so four to seven items mean one to four
        // operands. Any other count falls through to the unknown value message at the end.
        if (head == "expression" && n >= 4 && n <= 7) {
            const glsl_type_desc *t = type(s.items[1]);
            const int op = ir_expression::operation_by_name(s.items[2].atom.c_str());
            if (t == nullptr) return nullptr;
            if (op < 0) return fail_value("unknown operation " + s.items[2].atom);
            ir_rvalue *ops[4] = {nullptr, nullptr, nullptr, nullptr};
            for (size_t i = 3; i < n; ++i)
                if ((ops[i - 3] = value(s.items[i])) == nullptr) return nullptr;
            return ir_new<ir_expression>(ctx_, op, t, ops[0], ops[1], ops[2], ops[3]);
        }
        if (head == "constant" && n == 3 && s.items[2].list) {
            const glsl_type_desc *t = type(s.items[1]);
            if (t == nullptr) return nullptr;
            // The number of values must match the type exactly: a vec2 needs two, and a single
            // value is not spread over the rest.
            if (!t->is_numeric() || s.items[2].items.size() != t->components())
                return fail_value("bad constant");
            // Starts as all zeros, so the slots beyond the type's components have a defined value.
            ir_constant_data data{};
            for (size_t i = 0; i < s.items[2].items.size(); ++i) {
                const char *text = s.items[2].items[i].atom.c_str();
                switch (t->base_kind) {
                // Base 0 accepts decimal and 0x forms. The float readers also take hexadecimal
                // floats, so text that the printer writes for tiny values can be read back.
                // Booleans are written as numbers: 0 is false and any other number is true.
                case GLSL_KIND_UINT: data.u[i] = uint32_t(strtoul(text, nullptr, 0)); break;
                case GLSL_KIND_INT: data.i[i] = int32_t(strtol(text, nullptr, 0)); break;
                case GLSL_KIND_FLOAT: data.f[i] = strtof(text, nullptr); break;
                case GLSL_KIND_DOUBLE: data.d[i] = strtod(text, nullptr); break;
                default: data.b[i] = strtol(text, nullptr, 0) != 0 ? 1 : 0; break;
                }
            }
            return ir_new<ir_constant>(ctx_, t, &data);
        }
        return fail_value("unknown value " + head);
    }

    void *ctx_;
    std::string *error_;
    // The innermost scope is last. The maps only point to variables, which belong to the pool.
    std::vector<std::map<std::string, ir_variable *>> scopes_;
    std::map<std::string, ir_function_signature *> functions_;
};

// Remembers that whitespace was seen and writes a single space only when the next character needs
// it, so trailing whitespace disappears. For example, "(a  ( b )\n)(c)" becomes "(a (b)) (c)".
std::string fold_spaces(const std::string &text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t') {
            space = true;
            continue;
        }
        // No space goes after an opening or before a closing bracket. One is added between ")" and
        // "(" even if the text had none, so both spellings fold to the same result.
        if (!out.empty() && out.back() != '(' && c != ')' && (space || (c == '(' && out.back() == ')')))
            out.push_back(' ');
        space = false;
        out.push_back(c);
    }
    return out;
}

}  // namespace

bool ir_test_read(void *mem_ctx, const char *text, exec_node_list *out, std::string *error) {
    error->clear();
    // The extra brackets make a single list of any number of instructions, which also lets an
    // empty text read as an empty program.
    std::string wrapped = std::string("(") + text + ")";
    const char *p = wrapped.c_str();
    sexp top;
    if (!parse(p, &top, error)) return false;
    reader r(mem_ctx, error);
    return r.instructions(top, out);
}

std::string ir_test_print(exec_node_list *list) {
    // A stream in memory: a temporary file would tie the text to the shared temporary
    // folder, which programs running at the same time can fill.
    char *buffer = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buffer, &size);
    if (f == nullptr) return "<no memory stream>";
    {
        // One printer serves the whole list, and the inner block ends its life before the stream
        // it writes to is closed.
        ir_print_visitor printer(f);
        for (exec_node *n = list->head(); !n->is_tail_sentinel(); n = n->next) {
            ir_instruction::from_link(n)->accept(&printer);
            fputc('\n', f);
        }
    }
    // The buffer and size are only up to date after a flush or close, so this must come before
    // they are read. The buffer then belongs to this function, which frees it.
    fclose(f);
    std::string text(buffer, size);
    free(buffer);
    return fold_spaces(text);
}

std::string ir_test_canonical(const char *text) {
    void *ctx = pool_new_context();
    exec_node_list list;
    std::string error;
    // A read error becomes the result text, so a failed comparison shows the message. The text is
    // complete before the pool and its nodes are freed.
    std::string result = ir_test_read(ctx, text, &list, &error) ? ir_test_print(&list) : "<read error: " + error + ">";
    pool_free(ctx);
    return result;
}
