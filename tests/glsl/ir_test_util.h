// Small helpers for the IR tests: a pool per test and compact constant makers.
#pragma once
#include <gtest/gtest.h>

#include <math.h>

#include <initializer_list>

#include "glsl/ir.h"
#include "util/pool.h"

// Gives each test a fresh pool and short makers for constants, variables and references, all
// allocated in that pool. The destructor frees the pool, so no node may be used after its test
// ends. The numeric makers take the vector width from the number of values unless a type is
// passed, and share fill to store them.
class IrTest : public ::testing::Test {
protected:
    IrTest() : ctx(pool_new_context()) {}
    ~IrTest() override { pool_free(ctx); }

    ir_constant *floats(std::initializer_list<float> v, const glsl_type_desc *t = nullptr) {
        return fill(v, t != nullptr ? t : glsl_type_float_vec(unsigned(v.size())), &ir_constant_data::f);
    }
    ir_constant *doubles(std::initializer_list<double> v, const glsl_type_desc *t = nullptr) {
        return fill(v, t != nullptr ? t : glsl_type_double_vec(unsigned(v.size())), &ir_constant_data::d);
    }
    ir_constant *ints(std::initializer_list<int32_t> v) {
        return fill(v, glsl_type_int_vec(unsigned(v.size())), &ir_constant_data::i);
    }
    ir_constant *uints(std::initializer_list<uint32_t> v) {
        return fill(v, glsl_type_uint_vec(unsigned(v.size())), &ir_constant_data::u);
    }
    ir_constant *bools(std::initializer_list<bool> v) {
        ir_constant *c = ir_new<ir_constant>(ctx);
        c->type = glsl_type_bool_vec(unsigned(v.size()));
        unsigned i = 0;
        // Booleans are stored as the numbers 1 and 0, so this maker writes them itself and does
        // not use fill.
        for (bool b : v) c->value.b[i++] = b ? 1 : 0;
        return c;
    }
    ir_variable *var(const glsl_type_desc *t, const char *name, ir_variable_mode mode = ir_var_auto) {
        return ir_new<ir_variable>(ctx, t, name, mode);
    }
    ir_dereference_variable *ref(ir_variable *v) { return ir_new<ir_dereference_variable>(ctx, v); }
    static float nan_value() { return NAN; }

    void *ctx;

private:
    // The member pointer selects which array of the constant's value is written. It has 16 slots,
    // so a list must not be longer.
    template <typename T>
    ir_constant *fill(std::initializer_list<T> v, const glsl_type_desc *t, T (ir_constant_data::*view)[16]) {
        ir_constant *c = ir_new<ir_constant>(ctx);
        c->type = t;
        unsigned i = 0;
        for (T x : v) (c->value.*view)[i++] = x;
        return c;
    }
};
