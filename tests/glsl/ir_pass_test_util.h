// The pass tests' fixture: tables of IR text before and after a pass, and a small interpreter
// that runs a list (loops and jumps included) to compare values before and after.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "glsl/ir.h"
#include "ir_test_reader.h"
#include "util/pool.h"

// A pool context freed at the end of the scope.
struct scoped_pool {
    void *ctx = pool_new_context();
    ~scoped_pool() { pool_free(ctx); }
    scoped_pool() = default;
    scoped_pool(const scoped_pool &) = delete;
    scoped_pool &operator=(const scoped_pool &) = delete;
};

struct pass_case {
    const char *name;
    const char *input;
    const char *expected;  // the text after the pass; null: unchanged
};

typedef std::function<bool(exec_node_list *)> ir_pass_fn;

// Reads the input, runs the pass once, validates, and compares the printed text with the
// expectation; progress must be reported exactly when the text changed.
void expect_pass_case(const pass_case &c, const ir_pass_fn &pass);
// Runs the pass until it reports no progress (at most 16 times).
void expect_pass_fixed_point(const pass_case &c, const ir_pass_fn &pass);

// Input values by variable name: the constant's components as 32-bit words.
struct ir_test_value {
    const glsl_type_desc *type;
    std::vector<uint32_t> words;
};
typedef std::map<std::string, ir_test_value> ir_test_inputs;

// Runs the top-level statements of a list: variables start at their input value, their
// constant value, or zero.
// The result lists the named outputs' words in hex ("discard" for a discarded run), or "stuck" when a statement has no value or the step budget
// runs out.
std::string ir_test_run(exec_node_list *program, const ir_test_inputs &inputs, const std::vector<std::string> &outputs);
// Reads the text, runs it before and after the pass on every input set, and expects equal
// results that are not "stuck".
void expect_same_values(const char *text, const ir_pass_fn &pass, const std::vector<ir_test_inputs> &input_sets,
                        const std::vector<std::string> &outputs);

std::vector<uint32_t> float_words(std::initializer_list<float> v);
