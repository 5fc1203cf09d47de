// The conversions of the state queries: one template over the output type, one trait each.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "gl/vorn_gl.h"
#include "vorn/main/get_values.h"
#include "vorn/main/object_common.h"

// One value of any stored type; lives on the caller's stack.
// Ints of the scratch value: the longest list is the compressed formats, a count first.
constexpr unsigned VORN_GET_SCRATCH_INTS = 32;

// The union holds one answer at a time, and the GETV_ type that travels with it says which member
// to read. The 16 floats are room for a whole matrix, and with the count in slot 0 a list has room
// for 31 values.
struct get_scratch {
    union {
        int32_t i[VORN_GET_SCRATCH_INTS];
        int64_t i64[2];
        float f[16];
        double d[2];
        uint8_t b;
    };
};

// A typed view that owns nothing: type decides how many bytes are read from data and in which
// format. When data points into a get_scratch, the conversion has to run before that scratch goes
// out of scope.
struct get_found {
    uint8_t type;
    const void *data;
};

// A false result ends the query: _vorn_get_state passes found in uninitialised, so after false it
// neither reads it nor writes to params.
bool _vorn_find_get_value(gl_context_record *ctx, const char *func, GLenum pname, get_scratch *scratch,
                          get_found *found);

// A normalised value (colour component, depth) as an integer: v x (2^31 - 1), truncated, for
// glGetIntegerv and glGetInteger64v alike, as GL converts colours, depth ranges and depth clear
// values to integers.
inline int32_t get_normalized_to_int(double v) { return vorn_double_to_int_trunc(v * 2147483647.0); }

// GLfixed is 16.16, so 3 becomes 196608 and the whole numbers that fit run from -32768 to 32767.
// The bounds are tested before the multiplication, so a huge 64-bit value saturates instead of
// overflowing.
inline GLfixed get_int_to_fixed(int64_t v) {
    if (v >= 32768) return INT32_MAX;
    if (v < -32768) return INT32_MIN;
    return static_cast<GLfixed>(v * 65536);
}
// Exactly 2^31 would not fit either, so it joins the upper bound.
inline GLfixed get_float_to_fixed(float v) {
    // Scaling comes first and the range tests look at the scaled value: 1.5 gives 98304, and a
    // product that overflows to infinity is caught by the bounds.
    float p = v * 65536.0f;
    // NaN fails both comparisons below, so without this test it would reach the cast, where the
    // result is undefined.
    if (std::isnan(p)) return 0;
    if (p >= 2147483648.0f) return INT32_MAX;
    if (p < -2147483648.0f) return INT32_MIN;
    return static_cast<GLfixed>(p);
}
inline GLfixed get_double_to_fixed(double v) {
    double p = v * 65536.0;
    if (std::isnan(p)) return 0;
    // A double holds 2147483647 exactly, so the bound can be the largest result itself; values
    // just above it saturate too. What passes is truncated towards zero.
    if (p > 2147483647.0) return INT32_MAX;
    if (p < -2147483648.0) return INT32_MIN;
    return static_cast<GLfixed>(p);
}

// Output traits: how each stored kind becomes the entry point's result type.
struct get_out_boolean {
    using type = GLboolean;
    static type from_int(int64_t v) { return v != 0 ? GL_TRUE : GL_FALSE; }
    static type from_bool(bool v) { return v ? GL_TRUE : GL_FALSE; }
    // Tiny values still count as true: 0.25 gives GL_TRUE, while both 0.0 and -0.0 give GL_FALSE.
    // NaN is true.
    static type from_float(float v) { return v != 0.0f || std::isnan(v) ? GL_TRUE : GL_FALSE; }
    static type from_floatn(float v) { return from_float(v); }
    static type from_doublen(double v) { return v != 0.0 || std::isnan(v) ? GL_TRUE : GL_FALSE; }
};
struct get_out_int {
    using type = GLint;
    // Saturates instead of wrapping: a stored 5000000000 is returned as 2147483647.
    static type from_int(int64_t v) {
        return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<type>(v));
    }
    static type from_bool(bool v) { return v ? 1 : 0; }
    static type from_float(float v) { return vorn_round_float_to_int(v); }
    // The stored kind decides the scale: 1.0 held as a plain float comes out as 1, but held as a
    // normalised float it comes out as 2147483647.
    static type from_floatn(float v) { return get_normalized_to_int(v); }
    static type from_doublen(double v) { return get_normalized_to_int(v); }
};
struct get_out_int64 {
    using type = GLint64;
    static type from_int(int64_t v) { return v; }
    static type from_bool(bool v) { return v ? 1 : 0; }
    static type from_float(float v) { return vorn_round_float_to_int64(v); }
    // Normalised values keep the 32-bit scale even in this 64-bit form, so 1.0 gives 2147483647
    // and not 2^63 - 1.
    static type from_floatn(float v) { return get_normalized_to_int(v); }
    static type from_doublen(double v) { return get_normalized_to_int(v); }
};
struct get_out_float {
    using type = GLfloat;
    // A float has 24 bits of precision, so larger integers may be rounded: 16777217 comes out as
    // 16777216.
    static type from_int(int64_t v) { return static_cast<type>(v); }
    static type from_bool(bool v) { return v ? 1.0f : 0.0f; }
    static type from_float(float v) { return v; }
    static type from_floatn(float v) { return v; }
    static type from_doublen(double v) { return static_cast<type>(v); }
};
struct get_out_double {
    using type = GLdouble;
    static type from_int(int64_t v) { return static_cast<type>(v); }
    static type from_bool(bool v) { return v ? 1.0 : 0.0; }
    static type from_float(float v) { return v; }
    static type from_floatn(float v) { return v; }
    static type from_doublen(double v) { return v; }
};
struct get_out_fixed {
    using type = GLfixed;
    static type from_int(int64_t v) { return get_int_to_fixed(v); }
    // 65536 is 1.0 in 16.16.
    static type from_bool(bool v) { return v ? 65536 : 0; }
    static type from_float(float v) { return get_float_to_fixed(v); }
    // Fixed point can hold fractions, so a normalised 1.0 becomes 65536 and is not stretched over
    // the integer range.
    static type from_floatn(float v) { return get_float_to_fixed(v); }
    static type from_doublen(double v) { return get_double_to_fixed(v); }
};

// Number of output values of a stored type (0: the type writes nothing).
constexpr int get_value_count(uint8_t type) {
    switch (type) {
    case GETV_INT_2: case GETV_ENUM_2: case GETV_FLOAT_2: case GETV_FLOATN_2: case GETV_DOUBLEN_2: return 2;
    case GETV_INT_3: case GETV_FLOAT_3: case GETV_FLOATN_3: return 3;
    case GETV_INT_4: case GETV_FLOAT_4: case GETV_FLOATN_4: return 4;
    case GETV_MATRIX: case GETV_MATRIX_T: return 16;
    case GETV_INVALID: return 0;
    // Scalars and single bits land here, and so does GETV_INT_LIST, whose real length is known
    // only from its data.
    default: return 1;
    }
}

// Converts a found value into params; INT_LIST values carry their count first.
template <typename Out>
void get_convert(const get_found &found, typename Out::type *params) {
    const uint8_t type = found.type;
    const char *p = static_cast<const char *>(found.data);
    // Elements are copied out with memcpy because data is untyped: this needs no particular
    // alignment and breaks no aliasing rule. k counts elements, not bytes.
    auto i32 = [p](int k) { int32_t v; std::memcpy(&v, p + 4 * k, 4); return v; };
    auto f32 = [p](int k) { float v; std::memcpy(&v, p + 4 * k, 4); return v; };
    switch (type) {
    case GETV_INT: case GETV_INT_2: case GETV_INT_3: case GETV_INT_4:
    case GETV_ENUM: case GETV_ENUM_2: case GETV_CONST:
        for (int k = 0; k < get_value_count(type); k++) params[k] = Out::from_int(i32(k));
        return;
    // The cast to uint32_t must come before the widening to 64 bits: 0xFFFFFFFF then arrives as
    // 4294967295 and not as -1, and get_out_int clamps it to INT32_MAX.
    case GETV_UINT: params[0] = Out::from_int(static_cast<uint32_t>(i32(0))); return;
    case GETV_INT_LIST: {
        // The count itself is not written out, hence the k + 1 below. A count of 0 leaves params
        // untouched; otherwise the caller's array needs room for n values.
        int32_t n = i32(0);
        for (int k = 0; k < n; k++) params[k] = Out::from_int(i32(k + 1));
        return;
    }
    case GETV_INT64: {
        int64_t v;
        std::memcpy(&v, p, 8);
        params[0] = Out::from_int(v);
        return;
    }
    case GETV_BOOLEAN: params[0] = Out::from_bool(*reinterpret_cast<const uint8_t *>(p) != 0); return;
    // The bit number is the distance from GETV_BIT_0, so these eight constants have to stay
    // consecutive. With GETV_BIT_3 and a stored word of 8, the shift by 3 leaves 1 and the answer
    // is true.
    case GETV_BIT_0: case GETV_BIT_1: case GETV_BIT_2: case GETV_BIT_3:
    case GETV_BIT_4: case GETV_BIT_5: case GETV_BIT_6: case GETV_BIT_7:
        params[0] = Out::from_bool((static_cast<uint32_t>(i32(0)) >> (type - GETV_BIT_0)) & 1u);
        return;
    case GETV_FLOAT: case GETV_FLOAT_2: case GETV_FLOAT_3: case GETV_FLOAT_4:
        for (int k = 0; k < get_value_count(type); k++) params[k] = Out::from_float(f32(k));
        return;
    // Matrices share the normalised path, so the integer outputs scale their elements by 2^31 - 1
    // while the float outputs pass them through.
    case GETV_FLOATN: case GETV_FLOATN_2: case GETV_FLOATN_3: case GETV_FLOATN_4: case GETV_MATRIX:
        for (int k = 0; k < get_value_count(type); k++) params[k] = Out::from_floatn(f32(k));
        return;
    case GETV_MATRIX_T:
        // Swaps rows and columns while reading: output 1 comes from element 4, output 4 from
        // element 1, and the diagonal 0, 5, 10, 15 stays in place.
        for (int k = 0; k < 16; k++) params[k] = Out::from_floatn(f32((k % 4) * 4 + k / 4));
        return;
    case GETV_DOUBLEN: case GETV_DOUBLEN_2:
        for (int k = 0; k < get_value_count(type); k++) {
            double v;
            std::memcpy(&v, p + 8 * k, 8);
            params[k] = Out::from_doublen(v);
        }
        return;
    // GETV_INVALID and any type not listed above leave params as the caller had it.
    default: return;
    }
}

// The common body of the non-indexed queries: find the value, then convert it to the type that Out
// names. func is passed on to the lookup.
template <typename Out>
void _vorn_get_state(GLenum pname, typename Out::type *params, const char *func) {
    gl_context_record *ctx = vorn_current();
    get_scratch scratch;
    get_found found;
    if (!_vorn_find_get_value(ctx, func, pname, &scratch, &found)) return;
    // Tested after the lookup, so a null params does not keep the lookup from running.
    if (params == nullptr) return;
    get_convert<Out>(found, params);
}
