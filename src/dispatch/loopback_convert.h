// The argument conversions of the loopback entries: normalised integers and narrowed doubles.
//
// Every step rounds to nearest in the precision named; no step relies on contraction.
#pragma once
#include <array>
#include <float.h>
#include <math.h>

#include "gl/vorn_gl.h"
#include "pipe/format/u_format_conv.h"

// Entry i is i / 255 rounded to single precision.
inline constexpr std::array<float, 256> loopback_ubyte_to_float = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = static_cast<float>(i) / 255.0f;
    return t;
}();

inline constexpr float loopback_k255 = 1.0f / 255.0f;
inline constexpr float loopback_k65535 = 1.0f / 65535.0f;

// Signed forms by c / (2^(b-1) - 1), the most negative value held at -1: the rule, and the
// rounding, of the signed normalized vertex fetch, so an immediate value equals the same
// value read from an array.
inline GLfloat loopback_norm_byte(GLbyte c) {
    return util_snorm_to_float(c, 8);
}
inline GLfloat loopback_norm_ubyte(GLubyte c) {
    return loopback_ubyte_to_float[c];
}
inline GLfloat loopback_norm_short(GLshort c) {
    return util_snorm_to_float(c, 16);
}
inline GLfloat loopback_norm_ushort(GLushort c) {
    return static_cast<float>(c) * loopback_k65535;
}
inline GLfloat loopback_norm_int(GLint c) {
    return util_snorm_to_float(c, 32);
}
// An integer colour of lighting state (glMaterialiv) by (2c + 1) / (2^32 - 2), as glLightiv
// and the other integer colour state entries convert: the int to single precision first,
// then a double-precision scale that makes the single-precision 2c + 1 exactly c * 2^-31.
inline GLfloat loopback_state_int(GLint c) {
    const float t = static_cast<float>(c) * 2.0f + 1.0f;
    return static_cast<float>(static_cast<double>(t) * (1.0 / 4294967294.0));
}
inline GLfloat loopback_norm_uint(GLuint c) {
    return static_cast<float>(static_cast<double>(c) * (1.0 / 4294967295.0));
}

// Nearest single-precision value, infinity beyond the float range (the conversion itself
// is undefined there). Values below FLT_MAX + half an ulp round down to FLT_MAX.
inline GLfloat loopback_narrow(GLdouble d) {
    constexpr double kOverflow = static_cast<double>(FLT_MAX) + 0x1p103;
    if (d >= kOverflow) return INFINITY;
    if (d <= -kOverflow) return -INFINITY;
    if (d > FLT_MAX) return FLT_MAX;
    if (d < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(d);
}
