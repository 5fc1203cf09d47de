// The pass test fixture and the test interpreter.
#include "ir_pass_test_util.h"

#include <stdio.h>
#include <string.h>

#include "glsl/ir_validate.h"
#include "util/hash_table.h"
#include "util/pool.h"

namespace {

// Runs a pass over IR read from text and judges the outcome in two ways: by the printed tree, or
// by the values the program computes. The text comparisons print the list after validation and set
// it against the canonical form of the expected text. The value comparison executes an untouched
// copy and a transformed copy with the interpreter, which keeps one constant for each variable and
// updates it in place. Trees and values live in pools local to each call, so only strings leave
// them.
bool read_or_fail(void *ctx, const char *text, exec_node_list *list) {
    std::string error;
    if (ir_test_read(ctx, text, list, &error)) return true;
    ADD_FAILURE() << "cannot read: " << error << "\n" << text;
    return false;
}

// Tells the enclosing lists what a statement did. Only run_next lets a list go on; the others
// travel upwards until a loop or the caller handles them.
enum run_result { run_next, run_break, run_continue, run_return, run_discard, run_stuck };

class interpreter {
public:
    interpreter(void *ctx, const ir_test_inputs &inputs) : ctx_(ctx), inputs_(inputs) {
        // Keyed by variable pointer, so variables that share a name keep separate values. The name
        // map holds only the one declared last.
        values_ = hash_table_create(16, hash_table_hash_pointer, hash_table_pointers_differ);
    }
    ~interpreter() { hash_table_destroy(values_); }
    interpreter(const interpreter &) = delete;
    interpreter &operator=(const interpreter &) = delete;

    run_result run(exec_node_list *list) {
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*list)) {
            const run_result r = step(ir);
            if (r != run_next) return r;
        }
        return run_next;
    }

    ir_constant *value_of(const std::string &name) {
        auto found = by_name_.find(name);
        return found == by_name_.end() ? nullptr : static_cast<ir_constant *>(hash_table_find(values_, found->second));
    }

private:
    // Writes out only on success, so callers must check the result before they use the flag.
    bool truth(ir_rvalue *condition, bool *out) {
        ir_constant *c = condition->evaluate_constant(values_);
        if (c == nullptr || !c->type->is_boolean()) return false;
        *out = c->value.b[0] != 0;
        return true;
    }

    run_result step(ir_instruction *ir) {
        // The count is shared by nested lists and loop rounds; statement 100001 makes the run
        // stuck.
        if (++steps_ > 100000) return run_stuck;
        switch (ir->kind) {
        case ir_kind_variable: {
            // The starting constant is a clone because assignments write into it in place, and the
            // same list is run again for other input sets.
            ir_variable *v = ir->as_variable();
            // A variable with a constant value (a hidden uniform, a constant) starts from it.
            ir_constant *c = v->constant_val ? static_cast<ir_constant *>(v->constant_val->clone(ctx_, nullptr))
                                             : ir_constant::zero_of_type(ctx_, v->type);
            if (c == nullptr) return run_stuck;
            auto input = inputs_.find(v->name);
            // Input words replace the starting value from word 0, at most 16 of them. A shorter
            // input leaves the remaining words as they were.
            if (input != inputs_.end())
                for (size_t i = 0; i < input->second.words.size() && i < 16; ++i) c->value.u[i] = input->second.words[i];
            hash_table_insert(values_, c, v);
            by_name_[v->name] = v;
            return run_next;
        }
        case ir_kind_assignment: {
            ir_assignment *a = ir->as_assignment();
            bool go = true;
            if (a->condition != nullptr && !truth(a->condition, &go)) return run_stuck;
            if (!go) return run_next;
            ir_constant *store = nullptr;
            int offset = 0;
            // The target resolves to the variable's stored constant plus an offset into it, so the
            // copy below updates the variable directly.
            if (!resolve_constant_target(a->lhs, values_, &store, &offset)) return run_stuck;
            ir_constant *value = a->rhs->evaluate_constant(values_);
            if (value == nullptr) return run_stuck;
            if (a->write_mask == 0 && !value->type->is_scalar() && !value->type->is_vector())
                store->copy_offset(value, unsigned(offset));  // a whole matrix
            else
                store->copy_masked_offset(value, unsigned(offset), a->write_mask);
            return run_next;
        }
        case ir_kind_if: {
            ir_if *i = ir->as_if();
            bool go = false;
            if (!truth(i->condition, &go)) return run_stuck;
            // The result passes through unchanged, so a break inside a branch still reaches the
            // loop around it.
            return run(go ? &i->then_list : &i->else_list);
        }
        case ir_kind_loop:
            for (;;) {
                const run_result r = run(&ir->as_loop()->body);
                // A break ends here and becomes run_next, so it leaves only the innermost loop.
                // Return, discard and stuck leave all of them.
                if (r == run_break) return run_next;
                if (r == run_next || r == run_continue) {
                    if (steps_ > 100000) return run_stuck;
                    continue;
                }
                return r;
            }
        case ir_kind_loop_jump: return ir->as_loop_jump()->is_break() ? run_break : run_continue;
        case ir_kind_return: return run_return;
        case ir_kind_discard: {
            ir_discard *d = ir->as_discard();
            bool go = true;
            if (d->condition != nullptr && !truth(d->condition, &go)) return run_stuck;
            return go ? run_discard : run_next;
        }
        case ir_kind_function: {
            // main runs where it stands; other functions only through calls, which this
            // interpreter does not run.
            ir_function *f = ir->as_function();
            // Only the first signature of main is run. A return in it also ends the list that
            // holds main.
            if (strcmp(f->name, "main") != 0 || f->signatures.is_empty()) return run_next;
            return run(&static_cast<ir_function_signature *>(ir_instruction::from_link(f->signatures.head()))->body);
        }
        case ir_kind_barrier: return run_next;
        // Other kinds, calls among them, make the run stuck rather than being skipped, so a result
        // never ignores them.
        default: return run_stuck;
        }
    }

    void *ctx_;
    const ir_test_inputs &inputs_;
    hash_table *values_;
    std::map<std::string, ir_variable *> by_name_;
    unsigned steps_ = 0;
};

}  // namespace

void expect_pass_case(const pass_case &c, const ir_pass_fn &pass) {
    SCOPED_TRACE(c.name);
    scoped_pool pool;
    exec_node_list list;
    if (!read_or_fail(pool.ctx, c.input, &list)) return;
    // Printed from the tree rather than taken from the input, so the layout of the test's text
    // cannot look like a change.
    const std::string before = ir_test_print(&list);
    const bool progress = pass(&list);
    ir_validate_tree(&list);
    const std::string after = ir_test_print(&list);
    const std::string expected = c.expected != nullptr ? ir_test_canonical(c.expected) : before;
    EXPECT_EQ(after, expected);
    EXPECT_EQ(progress, after != before);
}

void expect_pass_fixed_point(const pass_case &c, const ir_pass_fn &pass) {
    SCOPED_TRACE(c.name);
    scoped_pool pool;
    exec_node_list list;
    if (!read_or_fail(pool.ctx, c.input, &list)) return;
    // Counts the calls that report progress. If two do, the third call ends the loop with rounds
    // at 2; a pass that keeps reporting progress stops at 16 and fails the check.
    int rounds = 0;
    while (pass(&list) && ++rounds < 16) ir_validate_tree(&list);
    EXPECT_LT(rounds, 16) << "no fixed point";
    ir_validate_tree(&list);
    const std::string after = ir_test_print(&list);
    // One more run must report nothing and leave the text alone, which catches a pass that changes
    // the tree without saying so.
    EXPECT_FALSE(pass(&list));
    EXPECT_EQ(ir_test_print(&list), after);
    EXPECT_EQ(after, c.expected != nullptr ? ir_test_canonical(c.expected) : ir_test_canonical(c.input));
}

std::string ir_test_run(exec_node_list *program, const ir_test_inputs &inputs, const std::vector<std::string> &outputs) {
    // Declared before the interpreter so that it is destroyed after it.
    scoped_pool pool;
    interpreter run(pool.ctx, inputs);
    const run_result r = run.run(program);
    // A break or continue that gets this far had no loop around it.
    if (r == run_stuck || r == run_break || r == run_continue) return "stuck";
    if (r == run_discard) return "discard";
    // A return from main ends the run as falling off its end does.
    std::string text;
    for (const std::string &name : outputs) {
        ir_constant *c = run.value_of(name);
        if (c == nullptr) return "stuck";
        char word[16];
        for (unsigned i = 0; i < c->type->components(); ++i) {
            // The first word is appended here and the second by the shared line below, so on a
            // little-endian machine 1.0 gives 00000000 3ff00000.
            if (c->type->is_double()) {  // both words, low first
                uint32_t w[2];
                memcpy(w, &c->value.d[i], sizeof w);
                snprintf(word, sizeof word, " %08x", w[0]);
                text += word;
                snprintf(word, sizeof word, " %08x", w[1]);
            } else {
                snprintf(word, sizeof word, " %08x", c->type->is_boolean() ? unsigned(c->value.b[i]) : c->value.u[i]);
            }
            text += word;
        }
    }
    return text;
}

void expect_same_values(const char *text, const ir_pass_fn &pass, const std::vector<ir_test_inputs> &input_sets,
                        const std::vector<std::string> &outputs) {
    scoped_pool pool;
    // The text is read twice because the pass rewrites its list in place, and the first copy must
    // stay as it was.
    exec_node_list before, after;
    if (!read_or_fail(pool.ctx, text, &before) || !read_or_fail(pool.ctx, text, &after)) return;
    int rounds = 0;
    while (pass(&after) && ++rounds < 16) {
    }
    ir_validate_tree(&after);
    for (const ir_test_inputs &inputs : input_sets) {
        const std::string want = ir_test_run(&before, inputs, outputs);
        // Needed because two stuck runs would compare as equal.
        EXPECT_NE(want, "stuck");
        EXPECT_EQ(ir_test_run(&after, inputs, outputs), want) << ir_test_print(&after);
    }
}

std::vector<uint32_t> float_words(std::initializer_list<float> v) {
    std::vector<uint32_t> out;
    for (float f : v) {
        uint32_t w;
        // Copies the bits instead of converting the number: 1.0f becomes 0x3f800000, not 1.
        memcpy(&w, &f, sizeof w);
        out.push_back(w);
    }
    return out;
}
