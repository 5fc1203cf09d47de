// Small predicates and conversions shared by the object and state-query entry points.
#pragma once
#include <cmath>
#include <cstdint>

#include "vorn/main/context.h"
#include "vorn/main/errors.h"

inline bool vorn_is_es3(const gl_context_record *ctx) {
    return ctx->api == API_OPENGLES2 && ctx->version >= 30;
}
inline bool vorn_is_es31(const gl_context_record *ctx) {
    return ctx->api == API_OPENGLES2 && ctx->version >= 31;
}
// Desktop with version 3.2, or with the geometry-shader flag (which no extension row names).
inline bool vorn_has_geometry_shaders(const gl_context_record *ctx) {
    return vorn_is_desktop(ctx) && (ctx->version >= 32 || ctx->extensions.geometry_shader);
}
inline bool vorn_has_tessellation_shaders(const gl_context_record *ctx) {
    return ctx->api == API_OPENGL_CORE && ctx->extensions.ARB_tessellation_shader;
}
inline bool vorn_has_compute_shaders(const gl_context_record *ctx) {
    return (ctx->api == API_OPENGL_CORE && ctx->extensions.ARB_compute_shader) || vorn_is_es31(ctx);
}

// first + count units must fit below limit. The test cannot wrap around; a negative count
// selects no unit and is judged by the 32-bit unsigned sum, as the unsigned check would.
inline bool vorn_unit_range_fits(uint32_t first, int32_t count, uint32_t limit) {
    if (count < 0) return first + static_cast<uint32_t>(count) <= limit;
    return first <= limit && static_cast<uint32_t>(count) <= limit - first;
}

// Float-to-integer conversions without undefined behaviour: NaN gives 0 and values beyond
// the range give the most negative value, as the queries specify.
inline int32_t vorn_double_to_int_trunc(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0 || v <= -2147483649.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}
inline int32_t vorn_float_to_int_trunc(float v) { return vorn_double_to_int_trunc(v); }
inline int64_t vorn_double_to_int64_trunc(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775808.0 || v < -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(v);
}
inline int64_t vorn_float_to_int64_trunc(float v) { return vorn_double_to_int64_trunc(v); }
// Half away from zero in single precision, then truncation.
inline int32_t vorn_round_float_to_int(float v) {
    float r = v >= 0.0f ? v + 0.5f : v - 0.5f;
    return vorn_float_to_int_trunc(r);
}
inline int64_t vorn_round_float_to_int64(float v) {
    float r = v >= 0.0f ? v + 0.5f : v - 0.5f;
    return vorn_float_to_int64_trunc(r);
}
