// The capture entry points: attribute calls store into the captured vertex (a position emits
// it), packed and double attributes and materials, glBegin, glEnd and primitive restart
// inside a captured primitive, the calls that end a capture early, and draw calls while a
// list is compiled, which become captured primitives of array elements.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "dispatch/dispatch_accessors.h"
#include "dispatch/immediate_positions.h"
#include "dispatch/loopback_convert.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/dlist.h"
#include "vorn/main/errors.h"
#include "vorn/vbo/array_element.h"
#include "vorn/vbo/draw_validate.h"
#include "vorn/vbo/exec_entries.h"
#include "vorn/vbo/prim_utils.h"
#include "vorn/vbo/vbo_context.h"
#include "vorn/vbo/vbo_packed_entries.h"
#include "vorn/vbo/vbo_save.h"

namespace {

// Attribute calls end in store_attr, which writes 32-bit words into the vertex being built in the
// current context's vbo_save_state. The position, slot 0, completes that vertex, so the other
// attributes of a vertex have to be stored before it. Draw calls take a longer path: they open a
// primitive with vbo_save_notify_begin, then issue ArrayElement per element and End through the
// current dispatch table. Two functions at the end publish the entries: one fills the
// immediate-mode table of the capture, the other puts the draw calls into the save table. Errors
// found here go mostly to _vorn_record_list_error, and a refused call stores nothing.
vbo_save_state *state() { return vbo_save(vorn_current()); }

// What every attribute entry does after its checks: fix up the layout, store, and emit a
// vertex for the position.
void store_attr(vbo_save_state *s, uint32_t attr, uint32_t words, GLenum type, const void *values) {
    // The layout is touched only when the slot is missing or the number of words differs from the
    // last store. A repeated glColor4f with 4 words skips the fixup, while a glColor3f after it
    // has 3 and goes through it.
    if (s->active_size[attr] != words || s->attr_ptr[attr] == nullptr) vbo_save_fixup_vertex(s, attr, words, type);
    // The fixup can leave the attribute without a slot; the value is then dropped, and for a
    // position no vertex is emitted either.
    if (s->attr_ptr[attr] == nullptr) return;
    // Sizes are counted in 32-bit words, not components: three floats are 3 words or 12 bytes, two
    // doubles are 4 words or 16 bytes.
    memcpy(s->attr_ptr[attr], values, words * 4);
    s->attr_type[attr] = type;
    // This must stay last, because the emitted vertex has to include the position just copied and
    // every attribute stored before it.
    if (attr == 0) vbo_save_emit_vertex(s);
}

// The defaults only complete the local array. store_attr copies the first n words, so for a call
// with n = 2 the z of 0 and w of 1 never reach the vertex.
void attr_f(uint32_t attr, uint32_t n, GLfloat x, GLfloat y = 0.0f, GLfloat z = 0.0f, GLfloat w = 1.0f) {
    const GLfloat v[4] = {x, y, z, w};
    store_attr(state(), attr, n, GL_FLOAT, v);
}

// Decides whether generic attribute 0 is another name for the position. Where it is,
// glVertexAttrib with index 0 emits a vertex just as glVertex does; elsewhere index 0 is an
// ordinary generic slot and emits nothing.
bool generic0_is_position(const gl_context_record *ctx) {
    return ctx->api == API_OPENGLES ||
           (ctx->api == API_OPENGL_COMPAT && !(ctx->limits.context_flags & VORN_CONTEXT_FLAG_FORWARD_COMPATIBLE));
}

// The capture attribute of a generic index, or -1 after the deferred error (the message is
// the entry point's own name).
int32_t generic_attr(gl_context_record *ctx, GLuint index, const char *entry, bool zero_is_position) {
    // Index 0 has two possible results: slot 0 when it stands for the position, otherwise
    // VBO_ATTRIB_GENERIC0. Index 5 gives VBO_ATTRIB_GENERIC0 + 5 in both cases, and 16 or more is
    // refused. Valid slots are not negative, so -1 is unambiguous to the callers.
    if (index == 0 && zero_is_position) return 0;
    if (index < 16) return int32_t(VBO_ATTRIB_GENERIC0 + index);
    _vorn_record_list_error(ctx, GL_INVALID_VALUE, entry);
    return -1;
}

// T must be a 4-byte type, since store_attr takes n as a count of 32-bit words; the instances
// below use GLfloat, GLint and GLuint. Doubles have their own template because they need two words
// per component.
template <class T>
void generic(GLuint index, uint32_t n, GLenum type, const char *entry, T x, T y, T z, T w) {
    gl_context_record *ctx = vorn_current();
    const int32_t a = generic_attr(ctx, index, entry, generic0_is_position(ctx));
    if (a < 0) return;
    const T v[4] = {x, y, z, w};
    store_attr(vbo_save(ctx), uint32_t(a), n, type, v);
}

// The GL_TEXTUREi enums start at 0x84C0, so the low three bits are the unit: 0x84C3 & 7 = 3. The
// mask also keeps the result within eight slots for every argument, without raising an error;
// 0x84C8 lands on unit 0 again.
GLuint unit_attr(GLenum target) { return VBO_ATTRIB_TEX0 + (target & 7u); }

// Only Name is used by the expansion. The attribute and size arguments are discarded, so changing
// them alters nothing: the values passed to attr_f in the body are the ones that count.
#define SAVE_F(Name, Attr, N, ...) void GLAPIENTRY _save_##Name
SAVE_F(Vertex2f, 0, 2)(GLfloat x, GLfloat y) { attr_f(0, 2, x, y); }
SAVE_F(Vertex2fv, 0, 2)(const GLfloat *v) { attr_f(0, 2, v[0], v[1]); }
SAVE_F(Vertex3f, 0, 3)(GLfloat x, GLfloat y, GLfloat z) { attr_f(0, 3, x, y, z); }
SAVE_F(Vertex3fv, 0, 3)(const GLfloat *v) { attr_f(0, 3, v[0], v[1], v[2]); }
SAVE_F(Vertex4f, 0, 4)(GLfloat x, GLfloat y, GLfloat z, GLfloat w) { attr_f(0, 4, x, y, z, w); }
SAVE_F(Vertex4fv, 0, 4)(const GLfloat *v) { attr_f(0, 4, v[0], v[1], v[2], v[3]); }
SAVE_F(Normal3f, 2, 3)(GLfloat x, GLfloat y, GLfloat z) { attr_f(VBO_ATTRIB_NORMAL, 3, x, y, z); }
SAVE_F(Normal3fv, 2, 3)(const GLfloat *v) { attr_f(VBO_ATTRIB_NORMAL, 3, v[0], v[1], v[2]); }
SAVE_F(Color3f, 3, 3)(GLfloat r, GLfloat g, GLfloat b) { attr_f(VBO_ATTRIB_COLOR0, 3, r, g, b); }
SAVE_F(Color3fv, 3, 3)(const GLfloat *v) { attr_f(VBO_ATTRIB_COLOR0, 3, v[0], v[1], v[2]); }
SAVE_F(Color4f, 3, 4)(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { attr_f(VBO_ATTRIB_COLOR0, 4, r, g, b, a); }
SAVE_F(Color4fv, 3, 4)(const GLfloat *v) { attr_f(VBO_ATTRIB_COLOR0, 4, v[0], v[1], v[2], v[3]); }
// Byte colours are turned into floats before the store, so they occupy the same four-word GL_FLOAT
// layout as glColor4f and mixing the two forms does not change the vertex layout.
SAVE_F(Color4ub, 3, 4)(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
    attr_f(VBO_ATTRIB_COLOR0, 4, loopback_norm_ubyte(r), loopback_norm_ubyte(g), loopback_norm_ubyte(b),
           loopback_norm_ubyte(a));
}
SAVE_F(Color4ubv, 3, 4)(const GLubyte *v) {
    attr_f(VBO_ATTRIB_COLOR0, 4, loopback_norm_ubyte(v[0]), loopback_norm_ubyte(v[1]), loopback_norm_ubyte(v[2]),
           loopback_norm_ubyte(v[3]));
}
SAVE_F(SecondaryColor3fEXT, 4, 3)(GLfloat r, GLfloat g, GLfloat b) { attr_f(VBO_ATTRIB_COLOR1, 3, r, g, b); }
SAVE_F(SecondaryColor3fvEXT, 4, 3)(const GLfloat *v) { attr_f(VBO_ATTRIB_COLOR1, 3, v[0], v[1], v[2]); }
SAVE_F(FogCoordfEXT, 5, 1)(GLfloat f) { attr_f(VBO_ATTRIB_FOG, 1, f); }
SAVE_F(FogCoordfvEXT, 5, 1)(const GLfloat *v) { attr_f(VBO_ATTRIB_FOG, 1, v[0]); }
SAVE_F(Indexf, 6, 1)(GLfloat c) { attr_f(VBO_ATTRIB_COLOR_INDEX, 1, c); }
SAVE_F(Indexfv, 6, 1)(const GLfloat *v) { attr_f(VBO_ATTRIB_COLOR_INDEX, 1, v[0]); }
// The flag is kept as a float, 1 for any nonzero value and 0 otherwise, so that it fits the same
// one-word float store as the other attributes.
SAVE_F(EdgeFlag, 7, 1)(GLboolean flag) { attr_f(VBO_ATTRIB_EDGEFLAG, 1, flag ? 1.0f : 0.0f); }
SAVE_F(TexCoord1f, 8, 1)(GLfloat s) { attr_f(VBO_ATTRIB_TEX0, 1, s); }
SAVE_F(TexCoord1fv, 8, 1)(const GLfloat *v) { attr_f(VBO_ATTRIB_TEX0, 1, v[0]); }
SAVE_F(TexCoord2f, 8, 2)(GLfloat s, GLfloat t) { attr_f(VBO_ATTRIB_TEX0, 2, s, t); }
SAVE_F(TexCoord2fv, 8, 2)(const GLfloat *v) { attr_f(VBO_ATTRIB_TEX0, 2, v[0], v[1]); }
SAVE_F(TexCoord3f, 8, 3)(GLfloat s, GLfloat t, GLfloat r) { attr_f(VBO_ATTRIB_TEX0, 3, s, t, r); }
SAVE_F(TexCoord3fv, 8, 3)(const GLfloat *v) { attr_f(VBO_ATTRIB_TEX0, 3, v[0], v[1], v[2]); }
SAVE_F(TexCoord4f, 8, 4)(GLfloat s, GLfloat t, GLfloat r, GLfloat q) { attr_f(VBO_ATTRIB_TEX0, 4, s, t, r, q); }
SAVE_F(TexCoord4fv, 8, 4)(const GLfloat *v) { attr_f(VBO_ATTRIB_TEX0, 4, v[0], v[1], v[2], v[3]); }
SAVE_F(MultiTexCoord1fARB, 8, 1)(GLenum u, GLfloat s) { attr_f(unit_attr(u), 1, s); }
SAVE_F(MultiTexCoord1fvARB, 8, 1)(GLenum u, const GLfloat *v) { attr_f(unit_attr(u), 1, v[0]); }
SAVE_F(MultiTexCoord2fARB, 8, 2)(GLenum u, GLfloat s, GLfloat t) { attr_f(unit_attr(u), 2, s, t); }
SAVE_F(MultiTexCoord2fvARB, 8, 2)(GLenum u, const GLfloat *v) { attr_f(unit_attr(u), 2, v[0], v[1]); }
SAVE_F(MultiTexCoord3fARB, 8, 3)(GLenum u, GLfloat s, GLfloat t, GLfloat r) { attr_f(unit_attr(u), 3, s, t, r); }
SAVE_F(MultiTexCoord3fvARB, 8, 3)(GLenum u, const GLfloat *v) { attr_f(unit_attr(u), 3, v[0], v[1], v[2]); }
SAVE_F(MultiTexCoord4fARB, 8, 4)(GLenum u, GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
    attr_f(unit_attr(u), 4, s, t, r, q);
}
SAVE_F(MultiTexCoord4fvARB, 8, 4)(GLenum u, const GLfloat *v) { attr_f(unit_attr(u), 4, v[0], v[1], v[2], v[3]); }

// The NV forms name the capture attribute itself; above 44 they are ignored.
SAVE_F(VertexAttrib1fNV, a, 1)(GLuint a, GLfloat x) { if (a < VBO_ATTRIBS) attr_f(a, 1, x); }
// The range check comes before v is read, so an ignored index never dereferences the pointer.
// Index 0 is the position slot here whatever the API, so unlike the ARB forms these calls do not
// consult generic0_is_position.
SAVE_F(VertexAttrib1fvNV, a, 1)(GLuint a, const GLfloat *v) { if (a < VBO_ATTRIBS) attr_f(a, 1, v[0]); }
SAVE_F(VertexAttrib2fNV, a, 2)(GLuint a, GLfloat x, GLfloat y) { if (a < VBO_ATTRIBS) attr_f(a, 2, x, y); }
SAVE_F(VertexAttrib2fvNV, a, 2)(GLuint a, const GLfloat *v) { if (a < VBO_ATTRIBS) attr_f(a, 2, v[0], v[1]); }
SAVE_F(VertexAttrib3fNV, a, 3)(GLuint a, GLfloat x, GLfloat y, GLfloat z) { if (a < VBO_ATTRIBS) attr_f(a, 3, x, y, z); }
SAVE_F(VertexAttrib3fvNV, a, 3)(GLuint a, const GLfloat *v) { if (a < VBO_ATTRIBS) attr_f(a, 3, v[0], v[1], v[2]); }
SAVE_F(VertexAttrib4fNV, a, 4)(GLuint a, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    if (a < VBO_ATTRIBS) attr_f(a, 4, x, y, z, w);
}
SAVE_F(VertexAttrib4fvNV, a, 4)(GLuint a, const GLfloat *v) {
    if (a < VBO_ATTRIBS) attr_f(a, 4, v[0], v[1], v[2], v[3]);
}
#undef SAVE_F

// N, Type and T are dropped by the expansion, as in SAVE_F; the component count and GL type that
// take effect are those given to G4. The index parameter is named i because G4 refers to it by
// that name.
#define SAVE_GENERIC(Name, N, Type, T, ...)                                                         \
    void GLAPIENTRY _save_##Name(GLuint i, __VA_ARGS__)
// Expands inside an entry body and picks up its parameter i. All four components are spelled out,
// since generic has no default arguments, but only the first N are stored.
#define G4(N, T, TYPE, x, y, z, w, name) generic<T>(i, N, TYPE, name, x, y, z, w)
SAVE_GENERIC(VertexAttrib1fARB, 1, f, GLfloat, GLfloat x) { G4(1, GLfloat, GL_FLOAT, x, 0.0f, 0.0f, 1.0f, "_save_VertexAttrib1fARB"); }
SAVE_GENERIC(VertexAttrib1fvARB, 1, f, GLfloat, const GLfloat *v) { G4(1, GLfloat, GL_FLOAT, v[0], 0.0f, 0.0f, 1.0f, "_save_VertexAttrib1fvARB"); }
SAVE_GENERIC(VertexAttrib2fARB, 2, f, GLfloat, GLfloat x, GLfloat y) { G4(2, GLfloat, GL_FLOAT, x, y, 0.0f, 1.0f, "_save_VertexAttrib2fARB"); }
SAVE_GENERIC(VertexAttrib2fvARB, 2, f, GLfloat, const GLfloat *v) { G4(2, GLfloat, GL_FLOAT, v[0], v[1], 0.0f, 1.0f, "_save_VertexAttrib2fvARB"); }
SAVE_GENERIC(VertexAttrib3fARB, 3, f, GLfloat, GLfloat x, GLfloat y, GLfloat z) {
    G4(3, GLfloat, GL_FLOAT, x, y, z, 1.0f, "_save_VertexAttrib3fARB");
}
SAVE_GENERIC(VertexAttrib3fvARB, 3, f, GLfloat, const GLfloat *v) { G4(3, GLfloat, GL_FLOAT, v[0], v[1], v[2], 1.0f, "_save_VertexAttrib3fvARB"); }
SAVE_GENERIC(VertexAttrib4fARB, 4, f, GLfloat, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    G4(4, GLfloat, GL_FLOAT, x, y, z, w, "_save_VertexAttrib4fARB");
}
SAVE_GENERIC(VertexAttrib4fvARB, 4, f, GLfloat, const GLfloat *v) { G4(4, GLfloat, GL_FLOAT, v[0], v[1], v[2], v[3], "_save_VertexAttrib4fvARB"); }
// Integer forms store their bits unconverted and tag the slot GL_INT or GL_UNSIGNED_INT, so no
// value is rounded by a trip through float. The message names omit the EXT suffix that the
// functions carry.
SAVE_GENERIC(VertexAttribI1iEXT, 1, i, GLint, GLint x) { G4(1, GLint, GL_INT, x, 0, 0, 1, "_save_VertexAttribI1i"); }
SAVE_GENERIC(VertexAttribI2iEXT, 2, i, GLint, GLint x, GLint y) { G4(2, GLint, GL_INT, x, y, 0, 1, "_save_VertexAttribI2i"); }
SAVE_GENERIC(VertexAttribI3iEXT, 3, i, GLint, GLint x, GLint y, GLint z) { G4(3, GLint, GL_INT, x, y, z, 1, "_save_VertexAttribI3i"); }
SAVE_GENERIC(VertexAttribI4iEXT, 4, i, GLint, GLint x, GLint y, GLint z, GLint w) { G4(4, GLint, GL_INT, x, y, z, w, "_save_VertexAttribI4i"); }
SAVE_GENERIC(VertexAttribI2ivEXT, 2, i, GLint, const GLint *v) { G4(2, GLint, GL_INT, v[0], v[1], 0, 1, "_save_VertexAttribI2iv"); }
SAVE_GENERIC(VertexAttribI3ivEXT, 3, i, GLint, const GLint *v) { G4(3, GLint, GL_INT, v[0], v[1], v[2], 1, "_save_VertexAttribI3iv"); }
SAVE_GENERIC(VertexAttribI4ivEXT, 4, i, GLint, const GLint *v) { G4(4, GLint, GL_INT, v[0], v[1], v[2], v[3], "_save_VertexAttribI4iv"); }
SAVE_GENERIC(VertexAttribI1uiEXT, 1, u, GLuint, GLuint x) { G4(1, GLuint, GL_UNSIGNED_INT, x, 0u, 0u, 1u, "_save_VertexAttribI1ui"); }
SAVE_GENERIC(VertexAttribI2uiEXT, 2, u, GLuint, GLuint x, GLuint y) { G4(2, GLuint, GL_UNSIGNED_INT, x, y, 0u, 1u, "_save_VertexAttribI2ui"); }
SAVE_GENERIC(VertexAttribI3uiEXT, 3, u, GLuint, GLuint x, GLuint y, GLuint z) {
    G4(3, GLuint, GL_UNSIGNED_INT, x, y, z, 1u, "_save_VertexAttribI3ui");
}
SAVE_GENERIC(VertexAttribI4uiEXT, 4, u, GLuint, GLuint x, GLuint y, GLuint z, GLuint w) {
    G4(4, GLuint, GL_UNSIGNED_INT, x, y, z, w, "_save_VertexAttribI4ui");
}
SAVE_GENERIC(VertexAttribI2uivEXT, 2, u, GLuint, const GLuint *v) { G4(2, GLuint, GL_UNSIGNED_INT, v[0], v[1], 0u, 1u, "_save_VertexAttribI2uiv"); }
SAVE_GENERIC(VertexAttribI3uivEXT, 3, u, GLuint, const GLuint *v) { G4(3, GLuint, GL_UNSIGNED_INT, v[0], v[1], v[2], 1u, "_save_VertexAttribI3uiv"); }
SAVE_GENERIC(VertexAttribI4uivEXT, 4, u, GLuint, const GLuint *v) { G4(4, GLuint, GL_UNSIGNED_INT, v[0], v[1], v[2], v[3], "_save_VertexAttribI4uiv"); }
#undef G4
#undef SAVE_GENERIC

// ---- packed attributes ----

void packed(const char *name, uint32_t attr, uint32_t n, bool normalized, GLenum type, GLuint word) {
    gl_context_record *ctx = vorn_current();
    GLfloat v[4];
    // The unpacker expands the word to floats in v and returns false for a type it does not
    // accept. That error goes to _vorn_record_error, whereas an index out of range in generic_attr
    // goes to _vorn_record_list_error.
    if (!vbo_unpack_packed(type, word, normalized, false, v)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(type)", name);
        return;
    }
    // Once unpacked, the value is an ordinary float attribute: n of the four floats are stored,
    // and a packed position emits its vertex like glVertex.
    store_attr(vbo_save(ctx), attr, n, GL_FLOAT, v);
}

void packed_generic(const char *name, const char *entry, GLuint index, uint32_t n, GLenum type, GLboolean normalized,
                    GLuint word) {
    gl_context_record *ctx = vorn_current();
    GLfloat v[4];
    // The type is examined before the index, so a call with both wrong reports only
    // GL_INVALID_ENUM.
    if (!vbo_unpack_packed(type, word, normalized != 0, n < 4, v)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(type)", name);
        return;
    }
    // Passing true makes index 0 the position without asking generic0_is_position, so
    // glVertexAttribP with index 0 emits a vertex in every API.
    const int32_t a = generic_attr(ctx, index, entry, true);
    if (a >= 0) store_attr(vbo_save(ctx), uint32_t(a), n, GL_FLOAT, v);
}

// Each row of the list yields two entries, by value and by pointer; the pointer form reads a
// single word, as all components are packed in it. Name is also pasted into the message, so
// VertexP2 reports as "glVertexP2ui(type)".
#define SAVE_P(Name, Attr, N, Norm)                                                                                 \
    void GLAPIENTRY _save_##Name##ui(GLenum type, GLuint v) { packed("gl" #Name "ui", Attr, N, Norm, type, v); }  \
    void GLAPIENTRY _save_##Name##uiv(GLenum type, const GLuint *v) { packed("gl" #Name "uiv", Attr, N, Norm, type, v[0]); }
VBO_PACKED_FIXED_ENTRIES(SAVE_P)
#undef SAVE_P

#define SAVE_MP(N)                                                                                                  \
    void GLAPIENTRY _save_MultiTexCoordP##N##ui(GLenum u, GLenum type, GLuint v) {                                \
        packed("glMultiTexCoordP" #N "ui", unit_attr(u), N, false, type, v);                                        \
    }                                                                                                               \
    void GLAPIENTRY _save_MultiTexCoordP##N##uiv(GLenum u, GLenum type, const GLuint *v) {                        \
        packed("glMultiTexCoordP" #N "uiv", unit_attr(u), N, false, type, v[0]);                                    \
    }                                                                                                               \
    void GLAPIENTRY _save_VertexAttribP##N##ui(GLuint i, GLenum type, GLboolean norm, GLuint v) {                 \
        packed_generic("glVertexAttribP" #N "ui", "_save_VertexAttribP" #N "ui", i, N, type, norm, v);             \
    }                                                                                                               \
    void GLAPIENTRY _save_VertexAttribP##N##uiv(GLuint i, GLenum type, GLboolean norm, const GLuint *v) {         \
        packed_generic("glVertexAttribP" #N "uiv", "_save_VertexAttribP" #N "uiv", i, N, type, norm, v[0]);        \
    }
SAVE_MP(1)
SAVE_MP(2)
SAVE_MP(3)
SAVE_MP(4)
#undef SAVE_MP

// ---- double attributes ----

template <uint32_t N>
void doubles(GLuint index, const char *entry, const GLdouble *v) {
    gl_context_record *ctx = vorn_current();
    const int32_t a = generic_attr(ctx, index, entry, generic0_is_position(ctx));
    // A double takes two words, so N components are 2 * N words: glVertexAttribL3d stores 6 words,
    // 24 bytes. The values are copied bit for bit and not narrowed to float.
    if (a >= 0) store_attr(vbo_save(ctx), uint32_t(a), 2 * N, GL_DOUBLE, v);
}
// Taking the address of the parameter is fine because store_attr copies the value before the call
// returns.
void GLAPIENTRY _save_VertexAttribL1d(GLuint i, GLdouble x) { doubles<1>(i, "_save_VertexAttribL1d", &x); }
void GLAPIENTRY _save_VertexAttribL2d(GLuint i, GLdouble x, GLdouble y) {
    const GLdouble v[2] = {x, y};
    doubles<2>(i, "_save_VertexAttribL2d", v);
}
void GLAPIENTRY _save_VertexAttribL3d(GLuint i, GLdouble x, GLdouble y, GLdouble z) {
    const GLdouble v[3] = {x, y, z};
    doubles<3>(i, "_save_VertexAttribL3d", v);
}
void GLAPIENTRY _save_VertexAttribL4d(GLuint i, GLdouble x, GLdouble y, GLdouble z, GLdouble w) {
    const GLdouble v[4] = {x, y, z, w};
    doubles<4>(i, "_save_VertexAttribL4d", v);
}
void GLAPIENTRY _save_VertexAttribL1dv(GLuint i, const GLdouble *v) { doubles<1>(i, "_save_VertexAttribL1dv", v); }
void GLAPIENTRY _save_VertexAttribL2dv(GLuint i, const GLdouble *v) { doubles<2>(i, "_save_VertexAttribL2dv", v); }
void GLAPIENTRY _save_VertexAttribL3dv(GLuint i, const GLdouble *v) { doubles<3>(i, "_save_VertexAttribL3dv", v); }
void GLAPIENTRY _save_VertexAttribL4dv(GLuint i, const GLdouble *v) { doubles<4>(i, "_save_VertexAttribL4dv", v); }

// ---- material ----

void GLAPIENTRY _save_Materialfv(GLenum face, GLenum pname, const GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    if (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK) {
        _vorn_record_list_error(ctx, GL_INVALID_ENUM, "glMaterial(face)");
        return;
    }
    // The front attribute of each pair: 33 ambient, 35 diffuse, 37 specular, 39 emission,
    // 41 shininess, 43 colour indexes; the back one follows it.
    uint32_t first[2] = {0, 0}, pairs = 1, count = 4;
    switch (pname) {
    case GL_AMBIENT: first[0] = 33; break;
    case GL_DIFFUSE: first[0] = 35; break;
    case GL_SPECULAR: first[0] = 37; break;
    case GL_EMISSION: first[0] = 39; break;
    // The one name that sets two properties: both pairs receive the same four params. With
    // GL_FRONT_AND_BACK the loop below writes slots 33, 34, 35 and 36.
    case GL_AMBIENT_AND_DIFFUSE:
        first[0] = 33;
        first[1] = 35;
        pairs = 2;
        break;
    case GL_SHININESS:
        // Both ends of the range are allowed: 0 and max_shininess themselves pass.
        if (params[0] < 0.0f || params[0] > ctx->limits.max_shininess) {
            _vorn_record_list_error(ctx, GL_INVALID_VALUE, "glMaterial(shininess)");
            return;
        }
        first[0] = 41;
        count = 1;
        break;
    case GL_COLOR_INDEXES:
        first[0] = 43;
        count = 3;
        break;
    default: _vorn_record_list_error(ctx, GL_INVALID_ENUM, "glMaterial(pname)"); return;
    }
    vbo_save_state *s = vbo_save(ctx);
    for (uint32_t p = 0; p < pairs; ++p) {
        // The tests are by exclusion so that GL_FRONT_AND_BACK satisfies both. GL_FRONT with
        // GL_SPECULAR writes only slot 37, and GL_BACK with GL_SHININESS only slot 42.
        if (face != GL_BACK) store_attr(s, first[p], count, GL_FLOAT, params);
        if (face != GL_FRONT) store_attr(s, first[p] + 1, count, GL_FLOAT, params);
    }
}

// ---- begin, end, restart and the calls that end a capture ----

void GLAPIENTRY _save_Begin(GLenum) {
    _vorn_record_list_error(vorn_current(), GL_INVALID_OPERATION, "Recursive glBegin");
}

void GLAPIENTRY _save_End(void) { vbo_save_end_primitive(state()); }

// Restarts by closing the last primitive of the run and opening another of the same kind. It does
// nothing when the run has no primitive to take the mode from.
void GLAPIENTRY _save_PrimitiveRestartNV(void) {
    gl_context_record *ctx = vorn_current();
    vbo_save_state *s = vbo_save(ctx);
    if (s->prim_count == 0) return;
    // Kept aside so that whatever ending and beginning a primitive do to this value is undone at
    // the end; to the rest of the context the restart looks like one uninterrupted primitive.
    const uint32_t saved_primitive = ctx->driver.exec_primitive[1];
    const uint32_t flags = s->run_prims[s->prim_count - 1].flags;
    // The low six bits of the flags are the GL mode. The two tests below translate the primitive's
    // bits into the differently placed bits that vbo_save_notify_begin takes: a weak triangle
    // strip (5) that leaves the current values alone becomes 5 | 0x40 | 0x80 = 0xC5. Without them
    // a restart inside a captured draw call would reopen as a plain glBegin primitive.
    GLenum mode = flags & 0x3fu;
    if (flags & VBO_PRIM_WEAK) mode |= VBO_SAVE_MODE_WEAK;
    if (flags & VBO_PRIM_NO_CURRENT_UPDATE) mode |= VBO_SAVE_MODE_NO_CURRENT;
    // The mode has to be complete by now, because this call works on the same run that the flags
    // were read from.
    vbo_save_end_primitive(s);
    vbo_save_notify_begin(ctx, mode);
    ctx->driver.exec_primitive[1] = saved_primitive;
}

// The flush comes first so that vertices captured so far keep their place ahead of this call in
// the list. The entry is then looked up in ctx->save_table after the flush; if the lookup still
// found the capture's own entry, the call would come straight back here.
#define SAVE_FALLBACK(Name, Params, Args)                                   \
    void GLAPIENTRY _save_##Name Params {                                   \
        gl_context_record *ctx = vorn_current();                            \
        vbo_save_fallback_flush(vbo_save(ctx));                             \
        dispatch_get_##Name(ctx->save_table) Args;                          \
    }
// What these calls produce is settled only when the list runs: evaluators use the maps in effect
// then, and a called list may have been redefined. So there are no vertex values to capture at
// compile time.
SAVE_FALLBACK(EvalCoord1f, (GLfloat u), (u))
SAVE_FALLBACK(EvalCoord1fv, (const GLfloat *u), (u))
SAVE_FALLBACK(EvalCoord2f, (GLfloat u, GLfloat v), (u, v))
SAVE_FALLBACK(EvalCoord2fv, (const GLfloat *u), (u))
SAVE_FALLBACK(EvalPoint1, (GLint i), (i))
SAVE_FALLBACK(EvalPoint2, (GLint i, GLint j), (i, j))
SAVE_FALLBACK(CallList, (GLuint list), (list))
SAVE_FALLBACK(CallLists, (GLsizei n, GLenum type, const void *lists), (n, type, lists))
#undef SAVE_FALLBACK

// ---- draw calls while compiling ----

bool index_type_ok(GLenum type) { return type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT || type == GL_UNSIGNED_INT; }

// The captured primitive of count array elements, the index of element i from `element`.
template <class Element>
void capture_elements(gl_context_record *ctx, GLenum mode, GLsizei count, Element element) {
    // Array elements are read by the CPU during the loop, so the buffers stay mapped from before
    // the primitive is opened until after End.
    _vorn_array_element_map_buffers(ctx);
    vbo_save_notify_begin(ctx, mode | VBO_SAVE_MODE_WEAK | VBO_SAVE_MODE_NO_CURRENT);
    // The table is fetched again for each element, so a change of the current table or its entries
    // during the loop takes effect at the next element. With count 0 the loop is skipped and an
    // empty primitive is opened and closed.
    for (GLsizei i = 0; i < count; ++i) dispatch_get_ArrayElement(dispatch_current_table())(element(i));
    dispatch_get_End(dispatch_current_table())();
    _vorn_array_element_unmap_buffers(ctx);
}

// The arguments are checked while compiling, mode before count, and only the first failure is
// recorded.
void GLAPIENTRY _save_DrawArrays(GLenum mode, GLint first, GLsizei count) {
    gl_context_record *ctx = vorn_current();
    if (!_vorn_primitive_mode_allowed(ctx, mode)) {
        _vorn_record_list_error(ctx, GL_INVALID_ENUM, "glDrawArrays(mode)");
        return;
    }
    if (count < 0) {
        _vorn_record_list_error(ctx, GL_INVALID_VALUE, "glDrawArrays(count<0)");
        return;
    }
    // Once the capture has run out of memory, draw calls are dropped without a further error.
    if (vbo_save(ctx)->out_of_memory) return;
    // Elements past the largest index stay at it rather than wrap.
    capture_elements(ctx, mode, count, [first](GLsizei i) {
        // The sum is made in 64 bits because first + i could overflow an int. With first =
        // 2147483646 the elements are 2147483646, 2147483647, 2147483647 and so on.
        return static_cast<GLint>(std::min<int64_t>(int64_t{first} + i, INT32_MAX));
    });
}

// Expects count and type to have passed check_elements: the size computation treats count as
// unsigned, and any type other than byte or short is read as 32-bit. indices is a client pointer,
// or a byte offset when the vertex array has a named element buffer.
void capture_indices(gl_context_record *ctx, GLenum mode, GLsizei count, GLenum type, const void *indices,
                     GLint base_vertex) {
    // Tested before the buffers are mapped, so this return has nothing to unmap.
    if (vbo_save(ctx)->out_of_memory) return;
    // Mapped here because the index buffer's pointer is needed below, before capture_elements does
    // its own mapping. The two map and unmap pairs therefore nest, and the inner unmap comes only
    // after the last index has been read.
    _vorn_array_element_map_buffers(ctx);
    const gl_buffer *ib = ctx->array.vao->element_buffer;
    const uint8_t *base = static_cast<const uint8_t *>(indices);
    if (vorn_is_named_buffer(ib)) {
        // Indices past the end of the buffer capture nothing, as a draw reading them draws nothing.
        const auto *map = static_cast<const uint8_t *>(ib->mappings[VORN_MAP_INTERNAL].pointer);
        const uint64_t offset = reinterpret_cast<uintptr_t>(indices);
        // Widened to 64 bits first: 2147483647 indices of 4 bytes are 8589934588 bytes, which 32
        // bits could not hold.
        const uint64_t bytes = uint64_t(static_cast<uint32_t>(count)) *
                               (type == GL_UNSIGNED_BYTE ? 1u : type == GL_UNSIGNED_SHORT ? 2u : 4u);
        const uint64_t size = ib->size > 0 ? static_cast<uint64_t>(ib->size) : 0;
        // The comparison offset <= size has to come first, or size - offset would wrap. With a
        // 100-byte buffer and offset 40, 30 short indices (60 bytes) just fit; 31 need 62 and the
        // whole draw is dropped, not only its last index. An unmapped buffer is handled the same
        // way.
        base = map != nullptr && offset <= size && bytes <= size - offset ? map + offset : nullptr;
    }
    // A null base, from a refused buffer range or a null client pointer, skips the capture but
    // still reaches the unmap below.
    if (base != nullptr) {
        capture_elements(ctx, mode, count, [&](GLsizei i) {
            // Wider indices are read with memcpy because the offset may be any byte count and so
            // unaligned. The short case fills only two bytes of index, and the mask clears the two
            // that were never set; this counts on a little-endian layout.
            uint32_t index;
            if (type == GL_UNSIGNED_BYTE) index = base[i];
            else if (type == GL_UNSIGNED_SHORT) memcpy(&index, base + 2 * i, 2), index &= 0xffffu;
            else memcpy(&index, base + 4 * i, 4);
            // Added as unsigned so that the sum wraps instead of overflowing a signed int. Index 5
            // with base vertex -2 is 5 + 4294967294, which wraps to 3.
            return static_cast<GLint>(index + static_cast<uint32_t>(base_vertex));
        });
    }
    _vorn_array_element_unmap_buffers(ctx);
}

// The messages come from the caller so that each entry point reports under its own name. The tests
// run in the order mode, count, type and stop at the first failure; a count of 0 passes.
bool check_elements(gl_context_record *ctx, GLenum mode, GLsizei count, GLenum type, const char *mode_error,
                    const char *count_error, const char *type_error) {
    if (!_vorn_primitive_mode_allowed(ctx, mode)) {
        _vorn_record_list_error(ctx, GL_INVALID_ENUM, mode_error);
        return false;
    }
    if (count < 0) {
        _vorn_record_list_error(ctx, GL_INVALID_VALUE, count_error);
        return false;
    }
    if (!index_type_ok(type)) {
        _vorn_record_list_error(ctx, GL_INVALID_ENUM, type_error);
        return false;
    }
    return true;
}

void GLAPIENTRY _save_DrawElements(GLenum mode, GLsizei count, GLenum type, const void *indices) {
    gl_context_record *ctx = vorn_current();
    if (!check_elements(ctx, mode, count, type, "glDrawElements(mode)", "glDrawElements(count<0)",
                        "glDrawElements(type)"))
        return;
    capture_indices(ctx, mode, count, type, indices, 0);
}

void GLAPIENTRY _save_DrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                                        const void *indices) {
    gl_context_record *ctx = vorn_current();
    if (!check_elements(ctx, mode, count, type, "glDrawRangeElements(mode)", "glDrawRangeElements(count<0)",
                        "glDrawRangeElements(type)"))
        return;
    // start and end are only compared with each other, and equal values pass. The indices
    // themselves are not held against the range, and the capture goes on exactly as for
    // glDrawElements.
    if (end < start) {
        _vorn_record_list_error(ctx, GL_INVALID_VALUE, "glDrawRangeElements(end < start)");
        return;
    }
    capture_indices(ctx, mode, count, type, indices, 0);
}

void GLAPIENTRY _save_MultiDrawElements(GLenum mode, const GLsizei *count, GLenum type, const void *const *indices,
                                        GLsizei draws) {
    // Each draw goes through the current table's DrawElements and becomes a separate primitive
    // with its own checks, so a bad mode is reported once per non-empty draw. Counts of zero or
    // less are skipped silently.
    for (GLsizei i = 0; i < draws; ++i)
        if (count[i] > 0) dispatch_get_DrawElements(dispatch_current_table())(mode, count[i], type, indices[i]);
}

// Captured like glDrawElements with the base vertex added to every index.
void GLAPIENTRY _save_MultiDrawElementsBaseVertex(GLenum mode, const GLsizei *count, GLenum type,
                                                  const void *const *indices, GLsizei draws, const GLint *base) {
    gl_context_record *ctx = vorn_current();
    for (GLsizei i = 0; i < draws; ++i) {
        if (count[i] <= 0) continue;
        // Mode and type are shared by all draws, so the first failure ends the call and is
        // recorded once. The count test cannot fail here, because counts of zero or less were
        // skipped just above.
        if (!check_elements(ctx, mode, count[i], type, "glDrawElements(mode)", "glDrawElements(count<0)",
                            "glDrawElements(type)"))
            return;
        capture_indices(ctx, mode, count[i], type, indices[i], base[i]);
    }
}

}  // namespace

// ArrayElement is the one entry that is not a _save_ function of this code; it is what the loop in
// capture_elements calls while this table's entries are current.
void vbo_save_fill_entry_table(immediate_entry_table *t) {
    immediate_set_ArrayElement(t, _vorn_ArrayElement);
// Ties each table slot to the function of the same name with a _save_ prefix, and brings its own
// semicolon. A new entry point needs a line here, otherwise its slot keeps whatever the table held
// before.
#define SET(Name) immediate_set_##Name(t, _save_##Name);
    SET(Color3f) SET(Color3fv) SET(Color4f) SET(Color4fv) SET(Color4ub) SET(Color4ubv) SET(EdgeFlag)
    SET(EvalCoord1f) SET(EvalCoord1fv) SET(EvalCoord2f) SET(EvalCoord2fv) SET(EvalPoint1) SET(EvalPoint2)
    SET(FogCoordfEXT) SET(FogCoordfvEXT) SET(Indexf) SET(Indexfv) SET(Materialfv)
    SET(MultiTexCoord1fARB) SET(MultiTexCoord1fvARB) SET(MultiTexCoord2fARB) SET(MultiTexCoord2fvARB)
    SET(MultiTexCoord3fARB) SET(MultiTexCoord3fvARB) SET(MultiTexCoord4fARB) SET(MultiTexCoord4fvARB)
    SET(Normal3f) SET(Normal3fv) SET(SecondaryColor3fEXT) SET(SecondaryColor3fvEXT)
    SET(TexCoord1f) SET(TexCoord1fv) SET(TexCoord2f) SET(TexCoord2fv) SET(TexCoord3f) SET(TexCoord3fv)
    SET(TexCoord4f) SET(TexCoord4fv) SET(Vertex2f) SET(Vertex2fv) SET(Vertex3f) SET(Vertex3fv) SET(Vertex4f)
    SET(Vertex4fv) SET(CallList) SET(CallLists) SET(Begin) SET(End) SET(PrimitiveRestartNV)
    SET(VertexAttrib1fNV) SET(VertexAttrib1fvNV) SET(VertexAttrib2fNV) SET(VertexAttrib2fvNV)
    SET(VertexAttrib3fNV) SET(VertexAttrib3fvNV) SET(VertexAttrib4fNV) SET(VertexAttrib4fvNV)
    SET(VertexAttrib1fARB) SET(VertexAttrib1fvARB) SET(VertexAttrib2fARB) SET(VertexAttrib2fvARB)
    SET(VertexAttrib3fARB) SET(VertexAttrib3fvARB) SET(VertexAttrib4fARB) SET(VertexAttrib4fvARB)
    SET(VertexAttribI1iEXT) SET(VertexAttribI2iEXT) SET(VertexAttribI3iEXT) SET(VertexAttribI4iEXT)
    SET(VertexAttribI2ivEXT) SET(VertexAttribI3ivEXT) SET(VertexAttribI4ivEXT)
    SET(VertexAttribI1uiEXT) SET(VertexAttribI2uiEXT) SET(VertexAttribI3uiEXT) SET(VertexAttribI4uiEXT)
    SET(VertexAttribI2uivEXT) SET(VertexAttribI3uivEXT) SET(VertexAttribI4uivEXT)
    SET(VertexP2ui) SET(VertexP2uiv) SET(VertexP3ui) SET(VertexP3uiv) SET(VertexP4ui) SET(VertexP4uiv)
    SET(TexCoordP1ui) SET(TexCoordP1uiv) SET(TexCoordP2ui) SET(TexCoordP2uiv) SET(TexCoordP3ui) SET(TexCoordP3uiv)
    SET(TexCoordP4ui) SET(TexCoordP4uiv) SET(MultiTexCoordP1ui) SET(MultiTexCoordP1uiv) SET(MultiTexCoordP2ui)
    SET(MultiTexCoordP2uiv) SET(MultiTexCoordP3ui) SET(MultiTexCoordP3uiv) SET(MultiTexCoordP4ui)
    SET(MultiTexCoordP4uiv) SET(NormalP3ui) SET(NormalP3uiv) SET(ColorP3ui) SET(ColorP3uiv) SET(ColorP4ui)
    SET(ColorP4uiv) SET(SecondaryColorP3ui) SET(SecondaryColorP3uiv) SET(VertexAttribP1ui) SET(VertexAttribP2ui)
    SET(VertexAttribP3ui) SET(VertexAttribP4ui) SET(VertexAttribP1uiv) SET(VertexAttribP2uiv) SET(VertexAttribP3uiv)
    SET(VertexAttribP4uiv) SET(VertexAttribL1d) SET(VertexAttribL2d) SET(VertexAttribL3d) SET(VertexAttribL4d)
    SET(VertexAttribL1dv) SET(VertexAttribL2dv) SET(VertexAttribL3dv) SET(VertexAttribL4dv)
#undef SET
}

// Draw calls go into the save table and not into the immediate table above, because they open and
// close their own primitive rather than add vertices to one already open.
void vbo_save_install_draw_entries(dispatch_table *save) {
    dispatch_set_DrawArrays(save, _save_DrawArrays);
    dispatch_set_DrawElements(save, _save_DrawElements);
    dispatch_set_DrawRangeElements(save, _save_DrawRangeElements);
    dispatch_set_MultiDrawElementsEXT(save, _save_MultiDrawElements);
    dispatch_set_MultiDrawElementsBaseVertex(save, _save_MultiDrawElementsBaseVertex);
}
