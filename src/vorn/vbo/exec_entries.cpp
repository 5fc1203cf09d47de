// The immediate-mode attribute entry points, the packed decoders, glMaterialfv and the
// filling of the entry and no-op tables.
#include "vorn/vbo/exec_entries.h"

#include <math.h>
#include <string.h>

#include "dispatch/dispatch_accessors.h"
#include "dispatch/loopback_convert.h"
#include "dispatch/immediate_positions.h"
#include "dispatch/noop.h"
#include "pipe/format/u_format_conv.h"
#include "vorn/main/context.h"
#include "vorn/main/dlist.h"
#include "vorn/main/errors.h"
#include "vorn/vbo/exec_attr.h"
#include "vorn/vbo/vbo_packed_entries.h"

namespace {

// Generic index 0 is the position in ES 1 and in compatibility contexts that are not
// forward-compatible.
bool generic0_is_position(const gl_context_record *ctx) {
    return ctx->api == API_OPENGLES ||
           (ctx->api == API_OPENGL_COMPAT && !(ctx->limits.context_flags & VORN_CONTEXT_FLAG_FORWARD_COMPATIBLE));
}

// The attribute of a generic index, or -1 after recording the entry's own name.
template <const char *Name>
int32_t generic_attrib(gl_context_record *ctx, GLuint index) {
    // Tested before the range, because index 0 also passes the test below and would then give
    // VBO_ATTRIB_GENERIC0, which stores a value but ends no vertex.
    if (index == 0 && generic0_is_position(ctx)) return VBO_ATTRIB_POS;
    if (index < 16) return static_cast<int32_t>(VBO_ATTRIB_GENERIC0 + index);
    _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", Name);
    return -1;
}

// Stores N words of type T into the attribute of a generic index. A refused index leaves the
// current vertex and the store untouched. Name is a template argument, so it has to be one of the
// constexpr arrays below; a string literal cannot be passed there.
template <uint32_t N, GLenum T, const char *Name>
void generic(GLuint index, const uint32_t (&w)[N]) {
    gl_context_record *ctx = vorn_current();
    const int32_t a = generic_attrib<Name>(ctx, index);
    if (a >= 0) vbo_attr<N, T>(ctx, static_cast<uint32_t>(a), w);
}

// Uses the index as the attribute number with no mapping, so index 0 ends a vertex. An index above
// 44 is dropped without recording a GL error. The component count is the number of values passed:
// three floats store a three-component attribute.
template <typename... V>
void nv(GLuint index, V... v) {
    if (index > 44) return;
    vbo_attr_f(index, v...);
}

// The array form of nv. The index is tested first, so v is not read when the call is dropped.
template <uint32_t N>
void nvv(GLuint index, const GLfloat *v) {
    if (index > 44) return;
    vbo_attr_fv<N>(index, v);
}

// Splits N doubles into 2 * N words bit for bit, in memory order and with no narrowing to float.
// Three doubles fill six words.
template <uint32_t N>
void words_of(const double *d, uint32_t (&w)[2 * N]) {
    memcpy(w, d, sizeof(double) * N);
}

// The position-less ES 2/3 setter behind glVertexAttrib*f.
void attrib4f_nopos(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    // Index 0 maps to VBO_ATTRIB_GENERIC0 here and not to the position, so none of these setters
    // ends a vertex. Four components are stored whatever the entry, so mixing the 1f to 4f forms
    // on one index keeps the attribute's size.
    gl_context_record *ctx = vorn_current();
    if (index > 15) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "VertexAttrib4f_nopos");
        return;
    }
    const uint32_t words[4] = {vbo_word(x), vbo_word(y), vbo_word(z), vbo_word(w)};
    vbo_attr<4, GL_FLOAT>(ctx, VBO_ATTRIB_GENERIC0 + index, words);
}

}  // namespace

// ---- packed decoders ----

float vbo_unpack_unsigned(uint32_t packed, int k, bool normalized) {
    // Components 0 to 2 are ten bits each, starting at bits 0, 10 and 20; component 3 is the top
    // two bits. For 0xC00003FF, component 0 is 1023 and component 3 is 3, and both become 1.0 when
    // normalized.
    const uint32_t v = k < 3 ? (packed >> (10 * k)) & 0x3FF : packed >> 30;
    if (!normalized) return static_cast<float>(v);
    return k < 3 ? static_cast<float>(v) / 1023.0f : static_cast<float>(v) / 3.0f;
}

// Same field layout as vbo_unpack_unsigned, with each field read as two's complement. k must be 0
// to 3.
float vbo_unpack_signed(uint32_t packed, int k, bool normalized) {
    int32_t s;
    if (k < 3) {
        const uint32_t v = (packed >> (10 * k)) & 0x3FF;
        // Bit 9 is the sign of a ten-bit field: 0x1FF stays 511, 0x200 gives 512 - 1024 = -512 and
        // 0x3FF gives 1023 - 1024 = -1.
        s = static_cast<int32_t>(v) - ((v & 0x200) ? 0x400 : 0);
    } else {
        const uint32_t v = packed >> 30;
        // The two-bit field has the values 0, 1, -2 and -1 for the bits 0, 1, 2 and 3.
        s = static_cast<int32_t>(v) - ((v & 2) ? 4 : 0);
    }
    if (!normalized) return static_cast<float>(s);
    // The rule and rounding of the array fetch of the same type, in every context.
    return util_snorm_to_float(s, k < 3 ? 10 : 2);
}

namespace {

// Widens an unsigned small float with a five-bit exponent e, biased by 15, and mantissa_bits bits
// of mantissa m. There is no sign bit, so finite results are zero or positive.
float unpack_small_float(uint32_t e, uint32_t m, uint32_t mantissa_bits) {
    const float scale = static_cast<float>(1u << mantissa_bits);
    // Exponent 0 means zero or a denormal, with no implied leading one. With six mantissa bits, m
    // = 1 gives 2 to the power -20, and m = 0 gives 0.0.
    if (e == 0) return ldexpf(static_cast<float>(m), -14 - static_cast<int>(mantissa_bits));
    if (e == 31) {
        // Exponent 31 is infinity when m is 0 and NaN otherwise. The shift puts the mantissa at
        // the top of the float's 23 bits, by 17 for six bits and by 18 for five, so a nonzero m
        // stays nonzero.
        const uint32_t bits = 0x7F800000u | (m << (23 - mantissa_bits));
        return std::bit_cast<float>(m == 0 ? 0x7F800000u : bits);
    }
    // Normal numbers have an implied leading one. With six mantissa bits, e = 16 and m = 32 give
    // (1 + 32/64) * 2 = 3.0.
    return ldexpf(1.0f + static_cast<float>(m) / scale, static_cast<int>(e) - 15);
}

}  // namespace

// Five exponent bits above six mantissa bits: 0x3C0 has exponent 15 and mantissa 0, which is 1.0.
// Bits above the eleventh are masked off.
float vbo_unpack_uf11(uint32_t bits) { return unpack_small_float((bits >> 6) & 0x1F, bits & 0x3F, 6); }
// One mantissa bit fewer than the eleven-bit form, so 1.0 is 0x1E0 here.
float vbo_unpack_uf10(uint32_t bits) { return unpack_small_float((bits >> 5) & 0x1F, bits & 0x1F, 5); }

// Decodes a packed word into four floats. Any type it does not accept returns false and leaves out
// unwritten; recording the error is left to the caller. The 10F_11F_11F type counts as unknown
// unless allow_10f is set, and normalized has no effect on it.
bool vbo_unpack_packed(GLenum type, uint32_t value, bool normalized, bool allow_10f, GLfloat out[4]) {
    if (type == GL_UNSIGNED_INT_2_10_10_10_REV) {
        for (int k = 0; k < 4; ++k) out[k] = vbo_unpack_unsigned(value, k, normalized);
    } else if (type == GL_INT_2_10_10_10_REV) {
        for (int k = 0; k < 4; ++k) out[k] = vbo_unpack_signed(value, k, normalized);
    } else if (allow_10f && type == GL_UNSIGNED_INT_10F_11F_11F_REV) {
        out[0] = vbo_unpack_uf11(value & 0x7FF);
        out[1] = vbo_unpack_uf11((value >> 11) & 0x7FF);
        // The shift leaves just the top ten bits, so no mask is needed.
        out[2] = vbo_unpack_uf10(value >> 22);
        // This format holds three components, so a four-component entry gets 1.0 as its last one.
        out[3] = 1.0f;
    } else {
        return false;
    }
    return true;
}

namespace {

// Decodes the first N components of a packed value; false after "%s(type)".
template <uint32_t N>
bool unpack(gl_context_record *ctx, GLenum type, uint32_t value, bool normalized, bool allow_10f, const char *name,
            uint32_t (&w)[N]) {
    // All four components are decoded even when the entry takes fewer; only the first N are handed
    // on, and w is not written when the type is refused.
    GLfloat f[4];
    if (!vbo_unpack_packed(type, value, normalized, allow_10f, f)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(type)", name);
        return false;
    }
    for (uint32_t k = 0; k < N; ++k) w[k] = vbo_word(f[k]);
    return true;
}

// The path of the packed entries with a fixed attribute. The value is stored as N floats even when
// it is not normalized, so it shares size and type with the float entries of the same component
// count. The 10F_11F_11F type is refused here with GL_INVALID_ENUM.
template <uint32_t N>
void packed(uint32_t a, GLenum type, uint32_t value, bool normalized, const char *name) {
    gl_context_record *ctx = vorn_current();
    uint32_t w[N];
    if (unpack<N>(ctx, type, value, normalized, false, name, w)) vbo_attr<N, GL_FLOAT>(ctx, a, w);
}

template <uint32_t N>
void packed_generic(GLuint index, GLenum type, GLboolean normalized, uint32_t value, const char *name,
                    const char *index_message) {
    gl_context_record *ctx = vorn_current();
    uint32_t w[N];
    // The type is checked before the index, so a call with both wrong records only
    // GL_INVALID_ENUM. Swapping the two tests would change the error the application sees.
    if (!unpack<N>(ctx, type, value, normalized != GL_FALSE, true, name, w)) return;
    if (index >= 16) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", index_message);
        return;
    }
    vbo_attr<N, GL_FLOAT>(ctx, index == 0 ? VBO_ATTRIB_POS : VBO_ATTRIB_GENERIC0 + index, w);
}

// GL_TEXTURE0 is 0x84C0, whose low three bits are zero, so the mask alone gives the unit:
// GL_TEXTURE3, 0x84C3, gives 3. No target raises an error; higher units wrap, so GL_TEXTURE8 lands
// on unit 0. The result therefore stays within eight texture attributes.
uint32_t tex_unit_attrib(GLenum target) { return VBO_ATTRIB_TEX0 + (target & 7); }

// Entry names used as whole messages.
constexpr char kA1f[] = "vbo_VertexAttrib1fARB", kA1fv[] = "vbo_VertexAttrib1fvARB", kA2f[] = "vbo_VertexAttrib2fARB",
               kA2fv[] = "vbo_VertexAttrib2fvARB", kA3f[] = "vbo_VertexAttrib3fARB",
               kA3fv[] = "vbo_VertexAttrib3fvARB", kA4f[] = "vbo_VertexAttrib4fARB",
               kA4fv[] = "vbo_VertexAttrib4fvARB";
// These texts carry no EXT, although the entries that record them are named with it.
constexpr char kI1i[] = "vbo_VertexAttribI1i", kI2i[] = "vbo_VertexAttribI2i", kI3i[] = "vbo_VertexAttribI3i",
               kI4i[] = "vbo_VertexAttribI4i", kI2iv[] = "vbo_VertexAttribI2iv", kI3iv[] = "vbo_VertexAttribI3iv",
               kI4iv[] = "vbo_VertexAttribI4iv";
constexpr char kI1ui[] = "vbo_VertexAttribI1ui", kI2ui[] = "vbo_VertexAttribI2ui", kI3ui[] = "vbo_VertexAttribI3ui",
               kI4ui[] = "vbo_VertexAttribI4ui", kI2uiv[] = "vbo_VertexAttribI2uiv",
               kI3uiv[] = "vbo_VertexAttribI3uiv", kI4uiv[] = "vbo_VertexAttribI4uiv";
// Each name goes through generic_d to generic_attrib, which records it when the index is out of
// range.
constexpr char kL1d[] = "vbo_VertexAttribL1d", kL2d[] = "vbo_VertexAttribL2d", kL3d[] = "vbo_VertexAttribL3d",
               kL4d[] = "vbo_VertexAttribL4d", kL1dv[] = "vbo_VertexAttribL1dv", kL2dv[] = "vbo_VertexAttribL2dv",
               kL3dv[] = "vbo_VertexAttribL3dv", kL4dv[] = "vbo_VertexAttribL4dv";

}  // namespace

// ---- fixed-function attributes ----

void GLAPIENTRY vbo_Color3f(GLfloat r, GLfloat g, GLfloat b) { vbo_attr_f(VBO_ATTRIB_COLOR0, r, g, b); }
void GLAPIENTRY vbo_Color3fv(const GLfloat *v) { vbo_attr_fv<3>(VBO_ATTRIB_COLOR0, v); }
void GLAPIENTRY vbo_Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { vbo_attr_f(VBO_ATTRIB_COLOR0, r, g, b, a); }
// The byte colours straight into the store, i / 255 as the other byte forms convert, without
// the call through the current table that the converting entries make.
void GLAPIENTRY vbo_Color4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
    // Four floats are stored, not bytes, so the attribute has the same size and type as after
    // vbo_Color4f and a program may mix the two forms without a new layout. 255 becomes 1.0 and 0
    // becomes 0.0.
    vbo_attr_f(VBO_ATTRIB_COLOR0, loopback_norm_ubyte(r), loopback_norm_ubyte(g), loopback_norm_ubyte(b),
               loopback_norm_ubyte(a));
}
void GLAPIENTRY vbo_Color4ubv(const GLubyte *v) {
    // Calls vbo_attr_current directly because vbo_attr_fv reads GLfloat elements. The bytes are
    // converted inside the callback, once on whichever path the call takes.
    vbo_attr_current<4, GL_FLOAT>(VBO_ATTRIB_COLOR0, [v] {
        return vbo_words<4>{vbo_word(loopback_norm_ubyte(v[0])), vbo_word(loopback_norm_ubyte(v[1])),
                            vbo_word(loopback_norm_ubyte(v[2])), vbo_word(loopback_norm_ubyte(v[3]))};
    });
}
void GLAPIENTRY vbo_Color4fv(const GLfloat *v) { vbo_attr_fv<4>(VBO_ATTRIB_COLOR0, v); }
// The flag is stored as a float number and not as a bit pattern: GL_TRUE becomes 1.0 and GL_FALSE
// 0.0.
void GLAPIENTRY vbo_EdgeFlag(GLboolean flag) { vbo_attr_f(VBO_ATTRIB_EDGEFLAG, static_cast<float>(flag & 0xFF)); }
void GLAPIENTRY vbo_FogCoordfEXT(GLfloat f) { vbo_attr_f(VBO_ATTRIB_FOG, f); }
void GLAPIENTRY vbo_FogCoordfvEXT(const GLfloat *v) { vbo_attr_fv<1>(VBO_ATTRIB_FOG, v); }
void GLAPIENTRY vbo_Indexf(GLfloat c) { vbo_attr_f(VBO_ATTRIB_COLOR_INDEX, c); }
void GLAPIENTRY vbo_Indexfv(const GLfloat *c) { vbo_attr_fv<1>(VBO_ATTRIB_COLOR_INDEX, c); }
void GLAPIENTRY vbo_MultiTexCoord1fARB(GLenum t, GLfloat s) { vbo_attr_f(tex_unit_attrib(t), s); }
void GLAPIENTRY vbo_MultiTexCoord1fvARB(GLenum t, const GLfloat *v) { vbo_attr_fv<1>(tex_unit_attrib(t), v); }
void GLAPIENTRY vbo_MultiTexCoord2fARB(GLenum t, GLfloat s, GLfloat u) { vbo_attr_f(tex_unit_attrib(t), s, u); }
void GLAPIENTRY vbo_MultiTexCoord2fvARB(GLenum t, const GLfloat *v) { vbo_attr_fv<2>(tex_unit_attrib(t), v); }
void GLAPIENTRY vbo_MultiTexCoord3fARB(GLenum t, GLfloat s, GLfloat u, GLfloat r) {
    vbo_attr_f(tex_unit_attrib(t), s, u, r);
}
void GLAPIENTRY vbo_MultiTexCoord3fvARB(GLenum t, const GLfloat *v) { vbo_attr_fv<3>(tex_unit_attrib(t), v); }
void GLAPIENTRY vbo_MultiTexCoord4fARB(GLenum t, GLfloat s, GLfloat u, GLfloat r, GLfloat q) {
    vbo_attr_f(tex_unit_attrib(t), s, u, r, q);
}
void GLAPIENTRY vbo_MultiTexCoord4fvARB(GLenum t, const GLfloat *v) { vbo_attr_fv<4>(tex_unit_attrib(t), v); }
void GLAPIENTRY vbo_Normal3f(GLfloat x, GLfloat y, GLfloat z) { vbo_attr_f(VBO_ATTRIB_NORMAL, x, y, z); }
void GLAPIENTRY vbo_Normal3fv(const GLfloat *v) { vbo_attr_fv<3>(VBO_ATTRIB_NORMAL, v); }
void GLAPIENTRY vbo_SecondaryColor3fEXT(GLfloat r, GLfloat g, GLfloat b) { vbo_attr_f(VBO_ATTRIB_COLOR1, r, g, b); }
void GLAPIENTRY vbo_SecondaryColor3fvEXT(const GLfloat *v) { vbo_attr_fv<3>(VBO_ATTRIB_COLOR1, v); }
// The TexCoord entries write the same attribute as the MultiTexCoord entries with GL_TEXTURE0, so
// the later of the two calls sets the value.
void GLAPIENTRY vbo_TexCoord1f(GLfloat s) { vbo_attr_f(VBO_ATTRIB_TEX0, s); }
void GLAPIENTRY vbo_TexCoord1fv(const GLfloat *v) { vbo_attr_fv<1>(VBO_ATTRIB_TEX0, v); }
void GLAPIENTRY vbo_TexCoord2f(GLfloat s, GLfloat t) { vbo_attr_f(VBO_ATTRIB_TEX0, s, t); }
void GLAPIENTRY vbo_TexCoord2fv(const GLfloat *v) { vbo_attr_fv<2>(VBO_ATTRIB_TEX0, v); }
void GLAPIENTRY vbo_TexCoord3f(GLfloat s, GLfloat t, GLfloat r) { vbo_attr_f(VBO_ATTRIB_TEX0, s, t, r); }
void GLAPIENTRY vbo_TexCoord3fv(const GLfloat *v) { vbo_attr_fv<3>(VBO_ATTRIB_TEX0, v); }
void GLAPIENTRY vbo_TexCoord4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q) { vbo_attr_f(VBO_ATTRIB_TEX0, s, t, r, q); }
void GLAPIENTRY vbo_TexCoord4fv(const GLfloat *v) { vbo_attr_fv<4>(VBO_ATTRIB_TEX0, v); }
// A position call is what produces a vertex: the store moves on to its next slot, vert_count
// grows, and a full store is handled there. The other attributes keep their current values for the
// vertices that follow. Switching between two, three and four components changes the size of the
// attribute and leaves the common path.
void GLAPIENTRY vbo_Vertex2f(GLfloat x, GLfloat y) { vbo_attr_f(VBO_ATTRIB_POS, x, y); }
void GLAPIENTRY vbo_Vertex2fv(const GLfloat *v) { vbo_attr_fv<2>(VBO_ATTRIB_POS, v); }
void GLAPIENTRY vbo_Vertex3f(GLfloat x, GLfloat y, GLfloat z) { vbo_attr_f(VBO_ATTRIB_POS, x, y, z); }
void GLAPIENTRY vbo_Vertex3fv(const GLfloat *v) { vbo_attr_fv<3>(VBO_ATTRIB_POS, v); }
void GLAPIENTRY vbo_Vertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w) { vbo_attr_f(VBO_ATTRIB_POS, x, y, z, w); }
void GLAPIENTRY vbo_Vertex4fv(const GLfloat *v) { vbo_attr_fv<4>(VBO_ATTRIB_POS, v); }

// ---- NV generic attributes: the index itself, 0 the position ----

void GLAPIENTRY vbo_VertexAttrib1fNV(GLuint i, GLfloat x) { nv(i, x); }
void GLAPIENTRY vbo_VertexAttrib1fvNV(GLuint i, const GLfloat *v) { nvv<1>(i, v); }
// Index 3 here is attribute 3 itself, while the ARB entries below turn it into VBO_ATTRIB_GENERIC0
// + 3. The two families must not share an index mapping.
void GLAPIENTRY vbo_VertexAttrib2fNV(GLuint i, GLfloat x, GLfloat y) { nv(i, x, y); }
void GLAPIENTRY vbo_VertexAttrib2fvNV(GLuint i, const GLfloat *v) { nvv<2>(i, v); }
void GLAPIENTRY vbo_VertexAttrib3fNV(GLuint i, GLfloat x, GLfloat y, GLfloat z) { nv(i, x, y, z); }
void GLAPIENTRY vbo_VertexAttrib3fvNV(GLuint i, const GLfloat *v) { nvv<3>(i, v); }
void GLAPIENTRY vbo_VertexAttrib4fNV(GLuint i, GLfloat x, GLfloat y, GLfloat z, GLfloat w) { nv(i, x, y, z, w); }
void GLAPIENTRY vbo_VertexAttrib4fvNV(GLuint i, const GLfloat *v) { nvv<4>(i, v); }

// ---- generic attributes ----

void GLAPIENTRY vbo_VertexAttrib1fARB(GLuint i, GLfloat x) { generic<1, GL_FLOAT, kA1f>(i, {vbo_word(x)}); }
// The elements are read while the argument is built, before generic checks the index, so v must be
// readable even for a call that ends in GL_INVALID_VALUE. This holds for all the array forms built
// on generic.
void GLAPIENTRY vbo_VertexAttrib1fvARB(GLuint i, const GLfloat *v) { generic<1, GL_FLOAT, kA1fv>(i, {vbo_word(v[0])}); }
void GLAPIENTRY vbo_VertexAttrib2fARB(GLuint i, GLfloat x, GLfloat y) {
    generic<2, GL_FLOAT, kA2f>(i, {vbo_word(x), vbo_word(y)});
}
void GLAPIENTRY vbo_VertexAttrib2fvARB(GLuint i, const GLfloat *v) {
    generic<2, GL_FLOAT, kA2fv>(i, {vbo_word(v[0]), vbo_word(v[1])});
}
void GLAPIENTRY vbo_VertexAttrib3fARB(GLuint i, GLfloat x, GLfloat y, GLfloat z) {
    generic<3, GL_FLOAT, kA3f>(i, {vbo_word(x), vbo_word(y), vbo_word(z)});
}
void GLAPIENTRY vbo_VertexAttrib3fvARB(GLuint i, const GLfloat *v) {
    generic<3, GL_FLOAT, kA3fv>(i, {vbo_word(v[0]), vbo_word(v[1]), vbo_word(v[2])});
}
void GLAPIENTRY vbo_VertexAttrib4fARB(GLuint i, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    generic<4, GL_FLOAT, kA4f>(i, {vbo_word(x), vbo_word(y), vbo_word(z), vbo_word(w)});
}
void GLAPIENTRY vbo_VertexAttrib4fvARB(GLuint i, const GLfloat *v) {
    generic<4, GL_FLOAT, kA4fv>(i, {vbo_word(v[0]), vbo_word(v[1]), vbo_word(v[2]), vbo_word(v[3])});
}

// Integer components keep their bits and are never converted to float: -1 is stored as 0xFFFFFFFF
// with type GL_INT. Setting the same index first with a float entry and then with an integer one
// changes its type, so vbo_attr prepares the attribute again.
void GLAPIENTRY vbo_VertexAttribI1iEXT(GLuint i, GLint x) { generic<1, GL_INT, kI1i>(i, {vbo_word(x)}); }
void GLAPIENTRY vbo_VertexAttribI2iEXT(GLuint i, GLint x, GLint y) { generic<2, GL_INT, kI2i>(i, {vbo_word(x), vbo_word(y)}); }
void GLAPIENTRY vbo_VertexAttribI3iEXT(GLuint i, GLint x, GLint y, GLint z) {
    generic<3, GL_INT, kI3i>(i, {vbo_word(x), vbo_word(y), vbo_word(z)});
}
void GLAPIENTRY vbo_VertexAttribI4iEXT(GLuint i, GLint x, GLint y, GLint z, GLint w) {
    generic<4, GL_INT, kI4i>(i, {vbo_word(x), vbo_word(y), vbo_word(z), vbo_word(w)});
}
void GLAPIENTRY vbo_VertexAttribI2ivEXT(GLuint i, const GLint *v) {
    generic<2, GL_INT, kI2iv>(i, {vbo_word(v[0]), vbo_word(v[1])});
}
void GLAPIENTRY vbo_VertexAttribI3ivEXT(GLuint i, const GLint *v) {
    generic<3, GL_INT, kI3iv>(i, {vbo_word(v[0]), vbo_word(v[1]), vbo_word(v[2])});
}
void GLAPIENTRY vbo_VertexAttribI4ivEXT(GLuint i, const GLint *v) {
    generic<4, GL_INT, kI4iv>(i, {vbo_word(v[0]), vbo_word(v[1]), vbo_word(v[2]), vbo_word(v[3])});
}
// Differs from the signed form only in the recorded type; the stored word is the same for the same
// bits.
void GLAPIENTRY vbo_VertexAttribI1uiEXT(GLuint i, GLuint x) { generic<1, GL_UNSIGNED_INT, kI1ui>(i, {x}); }
void GLAPIENTRY vbo_VertexAttribI2uiEXT(GLuint i, GLuint x, GLuint y) { generic<2, GL_UNSIGNED_INT, kI2ui>(i, {x, y}); }
void GLAPIENTRY vbo_VertexAttribI3uiEXT(GLuint i, GLuint x, GLuint y, GLuint z) {
    generic<3, GL_UNSIGNED_INT, kI3ui>(i, {x, y, z});
}
void GLAPIENTRY vbo_VertexAttribI4uiEXT(GLuint i, GLuint x, GLuint y, GLuint z, GLuint w) {
    generic<4, GL_UNSIGNED_INT, kI4ui>(i, {x, y, z, w});
}
void GLAPIENTRY vbo_VertexAttribI2uivEXT(GLuint i, const GLuint *v) { generic<2, GL_UNSIGNED_INT, kI2uiv>(i, {v[0], v[1]}); }
void GLAPIENTRY vbo_VertexAttribI3uivEXT(GLuint i, const GLuint *v) {
    generic<3, GL_UNSIGNED_INT, kI3uiv>(i, {v[0], v[1], v[2]});
}
void GLAPIENTRY vbo_VertexAttribI4uivEXT(GLuint i, const GLuint *v) {
    generic<4, GL_UNSIGNED_INT, kI4uiv>(i, {v[0], v[1], v[2], v[3]});
}

namespace {

// The attribute size is counted in words, so N doubles are stored with size 2 * N: four doubles
// give size 8. This is why they go through vbo_attr, as vbo_attr_current accepts at most four
// words.
template <uint32_t N, const char *Name>
void generic_d(GLuint index, const double *d) {
    uint32_t w[2 * N];
    words_of<N>(d, w);
    generic<2 * N, GL_DOUBLE, Name>(index, w);
}

}  // namespace

// The parameter itself serves as an array of one element; its bits are copied before the call
// returns.
void GLAPIENTRY vbo_VertexAttribL1d(GLuint i, GLdouble x) { generic_d<1, kL1d>(i, &x); }
void GLAPIENTRY vbo_VertexAttribL2d(GLuint i, GLdouble x, GLdouble y) {
    const double d[2] = {x, y};
    generic_d<2, kL2d>(i, d);
}
void GLAPIENTRY vbo_VertexAttribL3d(GLuint i, GLdouble x, GLdouble y, GLdouble z) {
    const double d[3] = {x, y, z};
    generic_d<3, kL3d>(i, d);
}
void GLAPIENTRY vbo_VertexAttribL4d(GLuint i, GLdouble x, GLdouble y, GLdouble z, GLdouble w) {
    const double d[4] = {x, y, z, w};
    generic_d<4, kL4d>(i, d);
}
void GLAPIENTRY vbo_VertexAttribL1dv(GLuint i, const GLdouble *v) { generic_d<1, kL1dv>(i, v); }
void GLAPIENTRY vbo_VertexAttribL2dv(GLuint i, const GLdouble *v) { generic_d<2, kL2dv>(i, v); }
void GLAPIENTRY vbo_VertexAttribL3dv(GLuint i, const GLdouble *v) { generic_d<3, kL3dv>(i, v); }
void GLAPIENTRY vbo_VertexAttribL4dv(GLuint i, const GLdouble *v) { generic_d<4, kL4dv>(i, v); }

// ---- packed attributes ----

#define EXEC_P(Name, Attr, N, Norm)                                                                      \
    void GLAPIENTRY vbo_##Name##ui(GLenum t, GLuint v) { packed<N>(Attr, t, v, Norm, "gl" #Name "ui"); } \
    void GLAPIENTRY vbo_##Name##uiv(GLenum t, const GLuint *v) { packed<N>(Attr, t, v[0], Norm, "gl" #Name "uiv"); }
// Each line of the list yields two entries, one taking the packed word and one reading it from
// v[0]. The error name is built from the same Name, so it always matches the GL entry point.
VBO_PACKED_FIXED_ENTRIES(EXEC_P)
#undef EXEC_P

void GLAPIENTRY vbo_MultiTexCoordP1ui(GLenum u, GLenum t, GLuint v) {
    // Texture coordinates are not normalized: a ten-bit field of 512 arrives as 512.0.
    packed<1>(tex_unit_attrib(u), t, v, false, "glMultiTexCoordP1ui");
}
void GLAPIENTRY vbo_MultiTexCoordP1uiv(GLenum u, GLenum t, const GLuint *v) {
    // One word holds every component, so the array forms read v[0] only, whatever the component
    // count.
    packed<1>(tex_unit_attrib(u), t, v[0], false, "glMultiTexCoordP1uiv");
}
void GLAPIENTRY vbo_MultiTexCoordP2ui(GLenum u, GLenum t, GLuint v) {
    packed<2>(tex_unit_attrib(u), t, v, false, "glMultiTexCoordP2ui");
}
void GLAPIENTRY vbo_MultiTexCoordP2uiv(GLenum u, GLenum t, const GLuint *v) {
    packed<2>(tex_unit_attrib(u), t, v[0], false, "glMultiTexCoordP2uiv");
}
void GLAPIENTRY vbo_MultiTexCoordP3ui(GLenum u, GLenum t, GLuint v) {
    packed<3>(tex_unit_attrib(u), t, v, false, "glMultiTexCoordP3ui");
}
void GLAPIENTRY vbo_MultiTexCoordP3uiv(GLenum u, GLenum t, const GLuint *v) {
    packed<3>(tex_unit_attrib(u), t, v[0], false, "glMultiTexCoordP3uiv");
}
void GLAPIENTRY vbo_MultiTexCoordP4ui(GLenum u, GLenum t, GLuint v) {
    packed<4>(tex_unit_attrib(u), t, v, false, "glMultiTexCoordP4ui");
}
void GLAPIENTRY vbo_MultiTexCoordP4uiv(GLenum u, GLenum t, const GLuint *v) {
    packed<4>(tex_unit_attrib(u), t, v[0], false, "glMultiTexCoordP4uiv");
}
void GLAPIENTRY vbo_VertexAttribP1ui(GLuint i, GLenum t, GLboolean n, GLuint v) {
    // The first name is completed to "glVertexAttribP1ui(type)" for a wrong type; the second is
    // the whole message for an index out of range.
    packed_generic<1>(i, t, n, v, "glVertexAttribP1ui", "vbo_VertexAttribP1ui");
}
void GLAPIENTRY vbo_VertexAttribP2ui(GLuint i, GLenum t, GLboolean n, GLuint v) {
    packed_generic<2>(i, t, n, v, "glVertexAttribP2ui", "vbo_VertexAttribP2ui");
}
void GLAPIENTRY vbo_VertexAttribP3ui(GLuint i, GLenum t, GLboolean n, GLuint v) {
    packed_generic<3>(i, t, n, v, "glVertexAttribP3ui", "vbo_VertexAttribP3ui");
}
void GLAPIENTRY vbo_VertexAttribP4ui(GLuint i, GLenum t, GLboolean n, GLuint v) {
    packed_generic<4>(i, t, n, v, "glVertexAttribP4ui", "vbo_VertexAttribP4ui");
}
void GLAPIENTRY vbo_VertexAttribP1uiv(GLuint i, GLenum t, GLboolean n, const GLuint *v) {
    packed_generic<1>(i, t, n, v[0], "glVertexAttribP1uiv", "vbo_VertexAttribP1uiv");
}
void GLAPIENTRY vbo_VertexAttribP2uiv(GLuint i, GLenum t, GLboolean n, const GLuint *v) {
    packed_generic<2>(i, t, n, v[0], "glVertexAttribP2uiv", "vbo_VertexAttribP2uiv");
}
void GLAPIENTRY vbo_VertexAttribP3uiv(GLuint i, GLenum t, GLboolean n, const GLuint *v) {
    packed_generic<3>(i, t, n, v[0], "glVertexAttribP3uiv", "vbo_VertexAttribP3uiv");
}
void GLAPIENTRY vbo_VertexAttribP4uiv(GLuint i, GLenum t, GLboolean n, const GLuint *v) {
    packed_generic<4>(i, t, n, v[0], "glVertexAttribP4uiv", "vbo_VertexAttribP4uiv");
}

// ---- ES 2/3 position-less generic setters ----

namespace {
// Components the call does not give are filled in here as 0, 0 and 1, since the setter below
// always stores four: a value of 5 becomes (5, 0, 0, 1).
void GLAPIENTRY es_VertexAttrib1f(GLuint i, GLfloat x) { attrib4f_nopos(i, x, 0, 0, 1); }
void GLAPIENTRY es_VertexAttrib1fv(GLuint i, const GLfloat *v) { attrib4f_nopos(i, v[0], 0, 0, 1); }
void GLAPIENTRY es_VertexAttrib2f(GLuint i, GLfloat x, GLfloat y) { attrib4f_nopos(i, x, y, 0, 1); }
void GLAPIENTRY es_VertexAttrib2fv(GLuint i, const GLfloat *v) { attrib4f_nopos(i, v[0], v[1], 0, 1); }
void GLAPIENTRY es_VertexAttrib3f(GLuint i, GLfloat x, GLfloat y, GLfloat z) { attrib4f_nopos(i, x, y, z, 1); }
void GLAPIENTRY es_VertexAttrib3fv(GLuint i, const GLfloat *v) { attrib4f_nopos(i, v[0], v[1], v[2], 1); }
void GLAPIENTRY es_VertexAttrib4f(GLuint i, GLfloat x, GLfloat y, GLfloat z, GLfloat w) { attrib4f_nopos(i, x, y, z, w); }
void GLAPIENTRY es_VertexAttrib4fv(GLuint i, const GLfloat *v) { attrib4f_nopos(i, v[0], v[1], v[2], v[3]); }
}  // namespace

// ---- materials ----

void GLAPIENTRY vbo_Materialfv(GLenum face, GLenum pname, const GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    // One bit for each of the twelve material attributes. Those that follow glColor through color
    // material are cleared, so this call leaves them alone.
    uint32_t mask = ctx->light.color_material_enabled ? ~ctx->light.color_material_bitmask & 0xFFFu : 0xFFFu;
    const bool es1 = ctx->api == API_OPENGLES;
    // ES 1 accepts only GL_FRONT_AND_BACK; the other contexts also accept a single face.
    if (es1 ? face != GL_FRONT_AND_BACK : (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glMaterial(invalid face)");
        return;
    }
    // Front and back attributes alternate, front on the even bits and back on the odd ones, so
    // 0x555 keeps the front and the mask below the back.
    if (face == GL_FRONT) mask &= 0x555;
    else if (face == GL_BACK) mask &= 0xAAA;
    // Both ambient attributes come first, front then back, followed by both diffuse ones.
    static constexpr uint8_t kAmbientDiffuse[4] = {0, 2, 1, 3};
    const uint8_t *order;
    uint32_t count;
    uint8_t pair[2];
    // Picks the front attribute of the pair; the back one is the next number. 0xFF is no attribute
    // but the mark for the four-attribute case.
    switch (pname) {
    case GL_AMBIENT: pair[0] = 0; break;
    case GL_DIFFUSE: pair[0] = 2; break;
    case GL_SPECULAR: pair[0] = 4; break;
    case GL_EMISSION: pair[0] = 6; break;
    case GL_SHININESS: pair[0] = 8; break;
    case GL_AMBIENT_AND_DIFFUSE: pair[0] = 0xFF; break;
    case GL_COLOR_INDEXES:
        if (!es1) {
            pair[0] = 10;
            break;
        }
        // In ES 1 this pname is unknown and ends in the same error as any other wrong one.
        [[fallthrough]];
    default: _vorn_record_error(ctx, GL_INVALID_ENUM, "glMaterialfv(pname)"); return;
    }
    if (pair[0] == 0xFF) {
        order = kAmbientDiffuse;
        count = 4;
    } else {
        pair[1] = static_cast<uint8_t>(pair[0] + 1);
        order = pair;
        count = 2;
    }
    // Checked before the loop, so a refused value changes neither face.
    if (pname == GL_SHININESS && (params[0] < 0.0f || params[0] > ctx->limits.max_shininess)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glMaterial(invalid shininess: %f out range [0, %f])",
                           static_cast<double>(params[0]), static_cast<double>(ctx->limits.max_shininess));
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t m = order[i];
        // Skips the face not asked for and the attributes that follow glColor. GL_BACK with
        // GL_DIFFUSE visits 2 and 3, and 0xAAA lets only 3 through. If no bit is left, the call
        // stores nothing and records no error.
        if (!(mask & (1u << m))) continue;
        const uint32_t a = VBO_ATTRIB_MAT0 + m;
        // The component count depends on pname, and no more than that many params are read: one
        // for shininess, three for color indexes, four for colors.
        if (pname == GL_SHININESS) {
            const uint32_t w[1] = {vbo_word(params[0])};
            vbo_attr<1, GL_FLOAT>(ctx, a, w);
        } else if (pname == GL_COLOR_INDEXES) {
            const uint32_t w[3] = {vbo_word(params[0]), vbo_word(params[1]), vbo_word(params[2])};
            vbo_attr<3, GL_FLOAT>(ctx, a, w);
        } else {
            const uint32_t w[4] = {vbo_word(params[0]), vbo_word(params[1]), vbo_word(params[2]), vbo_word(params[3])};
            vbo_attr<4, GL_FLOAT>(ctx, a, w);
        }
    }
}

// ---- tables ----

namespace {

// A do-nothing entry with the parameters of the slot's function type.
template <typename F>
struct noop_of;
// Takes the function pointer type apart, so the generated function has the same parameters and
// calling convention as the real entry it stands in for.
template <typename R, typename... A>
struct noop_of<R(GLAPIENTRY *)(A...)> {
    // R() is a zero value for arithmetic and pointer results, and the expression is also valid
    // when R is void.
    static R GLAPIENTRY fn(A...) { return R(); }
};

}  // namespace

// Installs no table and sets no mode, so the context stays outside glBegin after it.
void GLAPIENTRY vbo_noop_Begin(GLenum) {}

// Every position gets a do-nothing entry first, and the setters after the list then replace some
// of them. They have to stay after it, or the list would overwrite them.
void vbo_fill_noop_immediate_entries(immediate_entry_table *t) {
#define VBO_NOOP(Name) immediate_set_##Name(t, &noop_of<dispatch_fn_##Name>::fn);
    IMMEDIATE_POSITIONS(VBO_NOOP)
#undef VBO_NOOP
    immediate_set_Begin(t, vbo_noop_Begin);
    // Display lists keep running while vertex input is switched off.
    immediate_set_CallList(t, _vorn_CallList);
    immediate_set_CallLists(t, _vorn_CallLists);
}

namespace {

// Entries that are not attribute entries of this file.
constexpr dispatch_fn_ArrayElement vbo_ArrayElement = _vorn_ArrayElement;
// VBO_REAL puts vbo_ before each name of the position list, so functions defined elsewhere under
// another prefix need an alias here for the table filling to compile.
constexpr dispatch_fn_CallList vbo_CallList = _vorn_CallList;
constexpr dispatch_fn_CallLists vbo_CallLists = _vorn_CallLists;

}  // namespace

// Fills the table inside exec with the real entries. exec->ctx must already be set, because its
// API decides which generic setters are used.
void vbo_exec_fill_immediate_entries(vbo_immediate_state *exec) {
    immediate_entry_table *t = &exec->entries;
#define VBO_REAL(Name) immediate_set_##Name(t, vbo_##Name);
    IMMEDIATE_POSITIONS(VBO_REAL)
#undef VBO_REAL
    if (exec->ctx->api == API_OPENGLES2) {
        // Replaces the generic float setters just installed, so that index 0 is an ordinary
        // attribute in these contexts. This has to follow the list above, which would otherwise
        // put the ARB forms back.
        immediate_set_VertexAttrib1fARB(t, es_VertexAttrib1f);
        immediate_set_VertexAttrib1fvARB(t, es_VertexAttrib1fv);
        immediate_set_VertexAttrib2fARB(t, es_VertexAttrib2f);
        immediate_set_VertexAttrib2fvARB(t, es_VertexAttrib2fv);
        immediate_set_VertexAttrib3fARB(t, es_VertexAttrib3f);
        immediate_set_VertexAttrib3fvARB(t, es_VertexAttrib3fv);
        immediate_set_VertexAttrib4fARB(t, es_VertexAttrib4f);
        immediate_set_VertexAttrib4fvARB(t, es_VertexAttrib4fv);
    }
}
