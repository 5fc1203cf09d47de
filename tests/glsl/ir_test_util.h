// Small helpers for the IR tests: a pool per test and compact constant makers.
#pragma once
#include <gtest/gtest.h>

#include <math.h>

#include <initializer_list>

#include "glsl/ir.h"
#include "util/pool.h"

class IrTest : public ::testing::Test {
protected:
    IrTest() : ctx(pool_new_context()) {}
    ~IrTest() override { pool_free(ctx); }

    ir_constant *floats(std::initializer_list<float> v, const glsl_type_desc *t = nullptr) {
        ir_constant *c = ir_new<ir_constant>(ctx);
        c->type = t != nullptr ? t : glsl_type_float_vec(static_cast<unsigned>(v.size()));
        unsigned i = 0;
        for (float f : v) c->value.f[i++] = f;
        return c;
    }
    ir_constant *doubles(std::initializer_list<double> v, const glsl_type_desc *t = nullptr) {
        ir_constant *c = ir_new<ir_constant>(ctx);
        c->type = t != nullptr ? t : glsl_type_double_vec(static_cast<unsigned>(v.size()));
        unsigned i = 0;
        for (double d : v) c->value.d[i++] = d;
        return c;
    }
    ir_constant *ints(std::initializer_list<int32_t> v) {
        ir_constant *c = ir_new<ir_constant>(ctx);
        c->type = glsl_type_int_vec(static_cast<unsigned>(v.size()));
        unsigned i = 0;
        for (int32_t x : v) c->value.i[i++] = x;
        return c;
    }
    ir_constant *uints(std::initializer_list<uint32_t> v) {
        ir_constant *c = ir_new<ir_constant>(ctx);
        c->type = glsl_type_uint_vec(static_cast<unsigned>(v.size()));
        unsigned i = 0;
        for (uint32_t x : v) c->value.u[i++] = x;
        return c;
    }
    ir_constant *bools(std::initializer_list<bool> v) {
        ir_constant *c = ir_new<ir_constant>(ctx);
        c->type = glsl_type_bool_vec(static_cast<unsigned>(v.size()));
        unsigned i = 0;
        for (bool b : v) c->value.b[i++] = b ? 1 : 0;
        return c;
    }
    ir_variable *var(const glsl_type_desc *t, const char *name, ir_variable_mode mode = ir_var_auto) {
        return ir_new<ir_variable>(ctx, t, name, mode);
    }
    ir_dereference_variable *ref(ir_variable *v) { return ir_new<ir_dereference_variable>(ctx, v); }
    static float nan_value() { return NAN; }

    void *ctx;
};
