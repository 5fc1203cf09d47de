// Compile functions of immediate-mode calls recorded one by one outside a captured
// primitive (the list entry table): vertex attributes, material, evaluation points, glBegin,
// glEnd and glRectf; and the filling of that table.
#include "dispatch/immediate_positions.h"
#include "dispatch/loopback_convert.h"
#include "vorn/main/dlist_save.h"
#include "vorn/main/light.h"
#include "vorn/vbo/draw_validate.h"
#include "vorn/vbo/exec_entries.h"
#include "vorn/vbo/vbo_packed_entries.h"

namespace {

// Tells whether generic attribute 0 and the vertex position are the same attribute. That holds for
// API_OPENGLES and for a compatibility context that is not forward compatible. record_attr and
// save_int_attr use it to choose which slot of the list's known values a call changes.
bool generic0_is_position(const gl_context_record *ctx) {
    return ctx->api == API_OPENGLES ||
           (ctx->api == API_OPENGL_COMPAT && !(ctx->limits.context_flags & VORN_CONTEXT_FLAG_FORWARD_COMPATIBLE));
}

// Stores the instruction of an N-component attribute and notes the compile-time value.
// family: LIST_OP_ATTR_1F_NV (index = core attribute) or LIST_OP_ATTR_1F_ARB (generic index).
void record_attr(gl_context_record *ctx, int32_t family, GLuint index, uint32_t size, const GLfloat v[4]) {
    // The flush comes before the allocation: vertices already captured were issued earlier and
    // must precede this attribute in the list.
    list_save_flush(ctx);
    // The opcode follows from the size because each family runs from one to four components. Size
    // 3 gives family + 2 and a payload of 16 bytes: one index word and three floats. When no
    // instruction can be allocated, the writes are skipped.
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, family + int32_t(size) - 1, 4 * (size + 1), false)) {
        n[1].ui = index;
        for (uint32_t i = 0; i < size; ++i) n[2 + i].f = v[i];
    }
    uint32_t attr = index;
    // The known values are kept by core attribute number, so a generic index has to be mapped
    // first. Index 5 becomes VERT_ATTRIB_GENERIC0 + 5, while index 0 becomes 0 where it stands for
    // the position. The instruction itself keeps the index as given.
    if (family == LIST_OP_ATTR_1F_ARB) attr = index == 0 && generic0_is_position(ctx) ? 0 : VERT_ATTRIB_GENERIC0 + index;
    // Core numbers arrive here unmapped and may lie beyond the tracked ones. Without this test
    // they would write past the known-value arrays.
    if (attr < LIST_KNOWN_ATTRIBS) {
        ctx->list.attr_size[attr] = static_cast<uint8_t>(size);
        memcpy(ctx->list.attr_value[attr], v, sizeof ctx->list.attr_value[attr]);
    }
}

// A core attribute, executed as glVertexAttrib<N>fNV.
void save_attr_nv(GLuint attr, uint32_t size, GLfloat x, GLfloat y = 0.0f, GLfloat z = 0.0f, GLfloat w = 1.0f) {
    // Every float entry for a core attribute ends here. The instruction is recorded first; in
    // compile-and-execute mode the call then goes straight to the execute table, not through the
    // current one, which would record it again. The default arguments supply 0, 0 and 1 for
    // components the caller leaves out.
    gl_context_record *ctx = vorn_current();
    const GLfloat v[4] = {x, y, z, w};
    record_attr(ctx, LIST_OP_ATTR_1F_NV, attr, size, v);
    if (!list_executing(ctx)) return;
    dispatch_table *exec = ctx->exec_table;
    switch (size) {
    case 1: dispatch_get_VertexAttrib1fNV(exec)(attr, x); break;
    case 2: dispatch_get_VertexAttrib2fNV(exec)(attr, x, y); break;
    case 3: dispatch_get_VertexAttrib3fNV(exec)(attr, x, y, z); break;
    default: dispatch_get_VertexAttrib4fNV(exec)(attr, x, y, z, w); break;
    }
}

// A generic attribute; an index of 16 or more is refused at once and stores nothing.
void save_attr_arb(GLuint index, uint32_t size, GLfloat x, GLfloat y = 0.0f, GLfloat z = 0.0f, GLfloat w = 1.0f) {
    gl_context_record *ctx = vorn_current();
    if (index >= 16) {
        // The error is recorded in the context now, not deferred into the list, so replaying the
        // list does not raise it again. The return also keeps the call from reaching the execute
        // table.
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", "VertexAttribf(index)");
        return;
    }
    const GLfloat v[4] = {x, y, z, w};
    record_attr(ctx, LIST_OP_ATTR_1F_ARB, index, size, v);
    if (!list_executing(ctx)) return;
    dispatch_table *exec = ctx->exec_table;
    switch (size) {
    case 1: dispatch_get_VertexAttrib1fARB(exec)(index, x); break;
    case 2: dispatch_get_VertexAttrib2fARB(exec)(index, x, y); break;
    case 3: dispatch_get_VertexAttrib3fARB(exec)(index, x, y, z); break;
    default: dispatch_get_VertexAttrib4fARB(exec)(index, x, y, z, w); break;
    }
}

// Keeps the low three bits of the enum. GL_TEXTURE0 is 0x84C0, so GL_TEXTURE3 gives unit 3. A
// target outside the eight units raises no error but wraps: GL_TEXTURE8, 0x84C8, gives unit 0.
GLuint tex_unit_attr(GLenum target) { return VERT_ATTRIB_TEX0 + (target & 7u); }

// ---- the attribute entries of the list entry table ----

void GLAPIENTRY save_Vertex2f(GLfloat x, GLfloat y) { save_attr_nv(VERT_ATTRIB_POS, 2, x, y); }
void GLAPIENTRY save_Vertex2fv(const GLfloat *v) { save_attr_nv(VERT_ATTRIB_POS, 2, v[0], v[1]); }
void GLAPIENTRY save_Vertex3f(GLfloat x, GLfloat y, GLfloat z) { save_attr_nv(VERT_ATTRIB_POS, 3, x, y, z); }
void GLAPIENTRY save_Vertex3fv(const GLfloat *v) { save_attr_nv(VERT_ATTRIB_POS, 3, v[0], v[1], v[2]); }
void GLAPIENTRY save_Vertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w) { save_attr_nv(VERT_ATTRIB_POS, 4, x, y, z, w); }
void GLAPIENTRY save_Vertex4fv(const GLfloat *v) { save_attr_nv(VERT_ATTRIB_POS, 4, v[0], v[1], v[2], v[3]); }
void GLAPIENTRY save_Normal3f(GLfloat x, GLfloat y, GLfloat z) { save_attr_nv(VERT_ATTRIB_NORMAL, 3, x, y, z); }
void GLAPIENTRY save_Normal3fv(const GLfloat *v) { save_attr_nv(VERT_ATTRIB_NORMAL, 3, v[0], v[1], v[2]); }
void GLAPIENTRY save_Color3f(GLfloat r, GLfloat g, GLfloat b) { save_attr_nv(VERT_ATTRIB_COLOR0, 3, r, g, b); }
void GLAPIENTRY save_Color3fv(const GLfloat *v) { save_attr_nv(VERT_ATTRIB_COLOR0, 3, v[0], v[1], v[2]); }
void GLAPIENTRY save_Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { save_attr_nv(VERT_ATTRIB_COLOR0, 4, r, g, b, a); }
void GLAPIENTRY save_Color4fv(const GLfloat *v) { save_attr_nv(VERT_ATTRIB_COLOR0, 4, v[0], v[1], v[2], v[3]); }
// Byte colours are converted while compiling, so the list holds four floats and replay takes the
// same path as save_Color4f.
void GLAPIENTRY save_Color4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
    save_attr_nv(VERT_ATTRIB_COLOR0, 4, loopback_norm_ubyte(r), loopback_norm_ubyte(g), loopback_norm_ubyte(b),
                 loopback_norm_ubyte(a));
}
void GLAPIENTRY save_Color4ubv(const GLubyte *v) {
    save_attr_nv(VERT_ATTRIB_COLOR0, 4, loopback_norm_ubyte(v[0]), loopback_norm_ubyte(v[1]),
                 loopback_norm_ubyte(v[2]), loopback_norm_ubyte(v[3]));
}
void GLAPIENTRY save_SecondaryColor3f(GLfloat r, GLfloat g, GLfloat b) { save_attr_nv(VERT_ATTRIB_COLOR1, 3, r, g, b); }
void GLAPIENTRY save_SecondaryColor3fv(const GLfloat *v) { save_attr_nv(VERT_ATTRIB_COLOR1, 3, v[0], v[1], v[2]); }
void GLAPIENTRY save_FogCoordf(GLfloat f) { save_attr_nv(VERT_ATTRIB_FOG, 1, f); }
void GLAPIENTRY save_FogCoordfv(const GLfloat *v) { save_attr_nv(VERT_ATTRIB_FOG, 1, v[0]); }
void GLAPIENTRY save_Indexf(GLfloat c) { save_attr_nv(VERT_ATTRIB_COLOR_INDEX, 1, c); }
void GLAPIENTRY save_Indexfv(const GLfloat *v) { save_attr_nv(VERT_ATTRIB_COLOR_INDEX, 1, v[0]); }
// Any nonzero flag is stored as 1.0, so flags that mean the same give the same recorded value.
void GLAPIENTRY save_EdgeFlag(GLboolean flag) { save_attr_nv(VERT_ATTRIB_EDGEFLAG, 1, flag ? 1.0f : 0.0f); }
void GLAPIENTRY save_TexCoord1f(GLfloat s) { save_attr_nv(VERT_ATTRIB_TEX0, 1, s); }
void GLAPIENTRY save_TexCoord1fv(const GLfloat *v) { save_attr_nv(VERT_ATTRIB_TEX0, 1, v[0]); }
void GLAPIENTRY save_TexCoord2f(GLfloat s, GLfloat t) { save_attr_nv(VERT_ATTRIB_TEX0, 2, s, t); }
void GLAPIENTRY save_TexCoord2fv(const GLfloat *v) { save_attr_nv(VERT_ATTRIB_TEX0, 2, v[0], v[1]); }
void GLAPIENTRY save_TexCoord3f(GLfloat s, GLfloat t, GLfloat r) { save_attr_nv(VERT_ATTRIB_TEX0, 3, s, t, r); }
void GLAPIENTRY save_TexCoord3fv(const GLfloat *v) { save_attr_nv(VERT_ATTRIB_TEX0, 3, v[0], v[1], v[2]); }
void GLAPIENTRY save_TexCoord4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q) { save_attr_nv(VERT_ATTRIB_TEX0, 4, s, t, r, q); }
void GLAPIENTRY save_TexCoord4fv(const GLfloat *v) { save_attr_nv(VERT_ATTRIB_TEX0, 4, v[0], v[1], v[2], v[3]); }
// The unit is turned into an attribute number while compiling. The list keeps that number and not
// the texture enum.
void GLAPIENTRY save_MultiTexCoord1f(GLenum u, GLfloat s) { save_attr_nv(tex_unit_attr(u), 1, s); }
void GLAPIENTRY save_MultiTexCoord1fv(GLenum u, const GLfloat *v) { save_attr_nv(tex_unit_attr(u), 1, v[0]); }
void GLAPIENTRY save_MultiTexCoord2f(GLenum u, GLfloat s, GLfloat t) { save_attr_nv(tex_unit_attr(u), 2, s, t); }
void GLAPIENTRY save_MultiTexCoord2fv(GLenum u, const GLfloat *v) { save_attr_nv(tex_unit_attr(u), 2, v[0], v[1]); }
void GLAPIENTRY save_MultiTexCoord3f(GLenum u, GLfloat s, GLfloat t, GLfloat r) { save_attr_nv(tex_unit_attr(u), 3, s, t, r); }
void GLAPIENTRY save_MultiTexCoord3fv(GLenum u, const GLfloat *v) { save_attr_nv(tex_unit_attr(u), 3, v[0], v[1], v[2]); }
void GLAPIENTRY save_MultiTexCoord4f(GLenum u, GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
    save_attr_nv(tex_unit_attr(u), 4, s, t, r, q);
}
void GLAPIENTRY save_MultiTexCoord4fv(GLenum u, const GLfloat *v) { save_attr_nv(tex_unit_attr(u), 4, v[0], v[1], v[2], v[3]); }

// Packed attributes, decoded as the executed entries decode them and recorded as the float
// attribute of the same count. A type the entry does not take is refused at once.
bool unpack_or_refuse(GLenum type, GLuint value, bool normalized, bool allow_10f, const char *name, GLfloat v[4]) {
    // On success v holds the decoded components. On failure the error names the calling entry, for
    // example glMultiTexCoordP2ui(type), and the callers must not use v, which may be unset.
    if (vbo_unpack_packed(type, value, normalized, allow_10f, v)) return true;
    _vorn_record_error(vorn_current(), GL_INVALID_ENUM, "%s(type)", name);
    return false;
}
void save_packed(const char *name, GLuint attr, uint32_t n, bool normalized, GLenum type, GLuint value) {
    GLfloat v[4];
    // The packed-float format is not allowed for these entries, hence the false. n decides how
    // many of the four decoded components go into the instruction.
    if (unpack_or_refuse(type, value, normalized, false, name, v)) save_attr_nv(attr, n, v[0], v[1], v[2], v[3]);
}
void save_packed_generic(const char *name, GLuint index, uint32_t n, GLboolean normalized, GLenum type, GLuint value) {
    GLfloat v[4];
    // The packed-float type is let through only for fewer than four components, since that format
    // carries just three. The type is checked before the index, which save_attr_arb tests: a call
    // with both wrong reports only the type.
    if (unpack_or_refuse(type, value, normalized != GL_FALSE, n < 4, name, v)) save_attr_arb(index, n, v[0], v[1], v[2], v[3]);
}

// Makes two entries for each row of the shared list. The uiv form reads a single word, because all
// components of a packed attribute sit in one 32-bit value.
#define SAVE_P(Name, Attr, N, Norm)                                                                                 \
    void GLAPIENTRY save_##Name##ui(GLenum type, GLuint v) { save_packed("gl" #Name "ui", Attr, N, Norm, type, v); } \
    void GLAPIENTRY save_##Name##uiv(GLenum type, const GLuint *v) {                                                \
        save_packed("gl" #Name "uiv", Attr, N, Norm, type, v[0]);                                                   \
    }
// SET_P in _vorn_init_list_entry_table expands the same list, so a row added there gets both its
// functions and its table slots. The two macros must keep building the same function names.
VBO_PACKED_FIXED_ENTRIES(SAVE_P)
#undef SAVE_P

#define SAVE_MP(N)                                                                                  \
    void GLAPIENTRY save_MultiTexCoordP##N##ui(GLenum u, GLenum type, GLuint v) {                 \
        save_packed("glMultiTexCoordP" #N "ui", tex_unit_attr(u), N, false, type, v);             \
    }                                                                                               \
    void GLAPIENTRY save_MultiTexCoordP##N##uiv(GLenum u, GLenum type, const GLuint *v) {         \
        save_packed("glMultiTexCoordP" #N "uiv", tex_unit_attr(u), N, false, type, v[0]);         \
    }                                                                                               \
    void GLAPIENTRY save_VertexAttribP##N##ui(GLuint i, GLenum type, GLboolean norm, GLuint v) {  \
        save_packed_generic("glVertexAttribP" #N "ui", i, N, norm, type, v);                       \
    }                                                                                               \
    void GLAPIENTRY save_VertexAttribP##N##uiv(GLuint i, GLenum type, GLboolean norm, const GLuint *v) { \
        save_packed_generic("glVertexAttribP" #N "uiv", i, N, norm, type, v[0]);                   \
    }
SAVE_MP(1)
SAVE_MP(2)
SAVE_MP(3)
SAVE_MP(4)
#undef SAVE_MP

// Integer generic attributes (glVertexAttribI*). No opcode of the list format holds integer
// values, so they are recorded under an extension opcode of the list module: the index, whether
// the values are unsigned, and the four words with the missing components at (0, 0, 1).
struct int_attr_payload {
    // Six 32-bit words, 24 bytes, with no pointers, so the payload can be copied in and out of the
    // nodes as plain bytes. The words hold raw bits; is_unsigned decides how they are read.
    // Changing the layout affects recording, replay and printing together, as all three copy the
    // whole structure.
    uint32_t index, is_unsigned, words[4];
};

// Used both for immediate execution and for replay, so the two cannot differ. The four-component
// form is called whatever the original size was: glVertexAttribI1i with 7 arrives as (7, 0, 0, 1),
// the values the shorter call would set.
void apply_int_attr(gl_context_record *ctx, const int_attr_payload &p) {
    if (p.is_unsigned)
        dispatch_get_VertexAttribI4uiEXT(ctx->exec_table)(p.index, p.words[0], p.words[1], p.words[2], p.words[3]);
    else
        dispatch_get_VertexAttribI4iEXT(ctx->exec_table)(p.index, GLint(p.words[0]), GLint(p.words[1]),
                                                         GLint(p.words[2]), GLint(p.words[3]));
}

void execute_int_attr(gl_context_record *ctx, gl_list_node *args) {
    int_attr_payload p;
    // args is the first node after the opcode. Copying the bytes out avoids reading the nodes
    // through a pointer to an unrelated type.
    memcpy(&p, args, sizeof p);
    apply_int_attr(ctx, p);
}

void print_int_attr(gl_context_record *, gl_list_node *args, FILE *f) {
    int_attr_payload p;
    memcpy(&p, args, sizeof p);
    // The same words print differently by signedness: 0xFFFFFFFF is 4294967295 in the unsigned
    // form and -1 in the signed one.
    if (p.is_unsigned)
        fprintf(f, "ATTR_4UI attr %u: %u %u %u %u\n", p.index, p.words[0], p.words[1], p.words[2], p.words[3]);
    else
        fprintf(f, "ATTR_4I attr %u: %d %d %d %d\n", p.index, int32_t(p.words[0]), int32_t(p.words[1]),
                int32_t(p.words[2]), int32_t(p.words[3]));
}

// An index of 16 or more is refused at once and stores nothing, as for the float forms.
void save_int_attr(GLuint index, bool is_unsigned, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    gl_context_record *ctx = vorn_current();
    if (index >= 16) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s", "VertexAttribI(index)");
        return;
    }
    const int_attr_payload p{index, is_unsigned ? 1u : 0u, {x, y, z, w}};
    // Flushed ahead of the allocation to keep call order, and also when no opcode is registered,
    // in which case nothing of this call is stored.
    list_save_flush(ctx);
    // A negative opcode means that none is available. The call then leaves no instruction, but the
    // known value is still dropped and the call still executes if the mode asks for it.
    if (ctx->list.int_attr_opcode >= 0)
        if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, ctx->list.int_attr_opcode, sizeof p, false))
            memcpy(n + 1, &p, sizeof p);
    // The list no longer knows the attribute's current value (it holds integers now).
    const uint32_t attr = index == 0 && generic0_is_position(ctx) ? 0 : VERT_ATTRIB_GENERIC0 + index;
    // A size of 0 is the mark for an unknown value, the same one save_reset_known_state sets for
    // all attributes.
    if (attr < LIST_KNOWN_ATTRIBS) ctx->list.attr_size[attr] = 0;
    // Applied from the local copy and not from the list node, so execution does not depend on the
    // allocation having succeeded.
    if (list_executing(ctx)) apply_int_attr(ctx, p);
}

// The w component given to forms with fewer than four components. It is the integer 1, not the
// bits of 1.0f.
constexpr uint32_t kOne = 1;
// The signed forms pass their bits through uint32_t. A value of -1 is stored as 0xFFFFFFFF and
// becomes -1 again when apply_int_attr converts it back to GLint.
void GLAPIENTRY save_VertexAttribI1i(GLuint i, GLint x) { save_int_attr(i, false, uint32_t(x), 0, 0, kOne); }
void GLAPIENTRY save_VertexAttribI2i(GLuint i, GLint x, GLint y) { save_int_attr(i, false, uint32_t(x), uint32_t(y), 0, kOne); }
void GLAPIENTRY save_VertexAttribI3i(GLuint i, GLint x, GLint y, GLint z) {
    save_int_attr(i, false, uint32_t(x), uint32_t(y), uint32_t(z), kOne);
}
void GLAPIENTRY save_VertexAttribI4i(GLuint i, GLint x, GLint y, GLint z, GLint w) {
    save_int_attr(i, false, uint32_t(x), uint32_t(y), uint32_t(z), uint32_t(w));
}
void GLAPIENTRY save_VertexAttribI2iv(GLuint i, const GLint *v) { save_int_attr(i, false, uint32_t(v[0]), uint32_t(v[1]), 0, kOne); }
void GLAPIENTRY save_VertexAttribI3iv(GLuint i, const GLint *v) {
    save_int_attr(i, false, uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]), kOne);
}
void GLAPIENTRY save_VertexAttribI4iv(GLuint i, const GLint *v) {
    save_int_attr(i, false, uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]), uint32_t(v[3]));
}
// The unsigned forms need no conversion and differ from the signed ones only in the flag, which
// selects glVertexAttribI4ui on replay.
void GLAPIENTRY save_VertexAttribI1ui(GLuint i, GLuint x) { save_int_attr(i, true, x, 0, 0, kOne); }
void GLAPIENTRY save_VertexAttribI2ui(GLuint i, GLuint x, GLuint y) { save_int_attr(i, true, x, y, 0, kOne); }
void GLAPIENTRY save_VertexAttribI3ui(GLuint i, GLuint x, GLuint y, GLuint z) { save_int_attr(i, true, x, y, z, kOne); }
void GLAPIENTRY save_VertexAttribI4ui(GLuint i, GLuint x, GLuint y, GLuint z, GLuint w) { save_int_attr(i, true, x, y, z, w); }
void GLAPIENTRY save_VertexAttribI2uiv(GLuint i, const GLuint *v) { save_int_attr(i, true, v[0], v[1], 0, kOne); }
void GLAPIENTRY save_VertexAttribI3uiv(GLuint i, const GLuint *v) { save_int_attr(i, true, v[0], v[1], v[2], kOne); }
void GLAPIENTRY save_VertexAttribI4uiv(GLuint i, const GLuint *v) { save_int_attr(i, true, v[0], v[1], v[2], v[3]); }

// The NV forms name a core attribute directly. Numbers above 44 are ignored, as the
// executed entries ignore them; 33-44 (materials) are recorded and replayed unchanged.
constexpr GLuint NV_ATTRIB_LIMIT = 45;
// An attribute number outside the limit drops the call without an error, unlike the generic
// entries, which raise GL_INVALID_VALUE. The test is needed in each entry because save_attr_nv
// does not check its attribute.
void GLAPIENTRY save_VertexAttrib1fNV(GLuint a, GLfloat x) { if (a < NV_ATTRIB_LIMIT) save_attr_nv(a, 1, x); }
void GLAPIENTRY save_VertexAttrib1fvNV(GLuint a, const GLfloat *v) { if (a < NV_ATTRIB_LIMIT) save_attr_nv(a, 1, v[0]); }
void GLAPIENTRY save_VertexAttrib2fNV(GLuint a, GLfloat x, GLfloat y) { if (a < NV_ATTRIB_LIMIT) save_attr_nv(a, 2, x, y); }
void GLAPIENTRY save_VertexAttrib2fvNV(GLuint a, const GLfloat *v) { if (a < NV_ATTRIB_LIMIT) save_attr_nv(a, 2, v[0], v[1]); }
void GLAPIENTRY save_VertexAttrib3fNV(GLuint a, GLfloat x, GLfloat y, GLfloat z) {
    if (a < NV_ATTRIB_LIMIT) save_attr_nv(a, 3, x, y, z);
}
void GLAPIENTRY save_VertexAttrib3fvNV(GLuint a, const GLfloat *v) { if (a < NV_ATTRIB_LIMIT) save_attr_nv(a, 3, v[0], v[1], v[2]); }
void GLAPIENTRY save_VertexAttrib4fNV(GLuint a, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    if (a < NV_ATTRIB_LIMIT) save_attr_nv(a, 4, x, y, z, w);
}
void GLAPIENTRY save_VertexAttrib4fvNV(GLuint a, const GLfloat *v) {
    if (a < NV_ATTRIB_LIMIT) save_attr_nv(a, 4, v[0], v[1], v[2], v[3]);
}

// The generic entries leave the range check to save_attr_arb and record under the ARB family, so
// index 0 is resolved again by the executed entry on replay.
void GLAPIENTRY save_VertexAttrib1f(GLuint i, GLfloat x) { save_attr_arb(i, 1, x); }
void GLAPIENTRY save_VertexAttrib1fv(GLuint i, const GLfloat *v) { save_attr_arb(i, 1, v[0]); }
void GLAPIENTRY save_VertexAttrib2f(GLuint i, GLfloat x, GLfloat y) { save_attr_arb(i, 2, x, y); }
void GLAPIENTRY save_VertexAttrib2fv(GLuint i, const GLfloat *v) { save_attr_arb(i, 2, v[0], v[1]); }
void GLAPIENTRY save_VertexAttrib3f(GLuint i, GLfloat x, GLfloat y, GLfloat z) { save_attr_arb(i, 3, x, y, z); }
void GLAPIENTRY save_VertexAttrib3fv(GLuint i, const GLfloat *v) { save_attr_arb(i, 3, v[0], v[1], v[2]); }
void GLAPIENTRY save_VertexAttrib4f(GLuint i, GLfloat x, GLfloat y, GLfloat z, GLfloat w) { save_attr_arb(i, 4, x, y, z, w); }
void GLAPIENTRY save_VertexAttrib4fv(GLuint i, const GLfloat *v) { save_attr_arb(i, 4, v[0], v[1], v[2], v[3]); }

// ---- material, evaluation points, begin and end ----

void GLAPIENTRY save_Materialfv(GLenum face, GLenum pname, const GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    if (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK) {
        // Wrong enums are deferred through _vorn_record_list_error, whereas a bad generic
        // attribute index is reported at once.
        _vorn_record_list_error(ctx, GL_INVALID_ENUM, "glMaterial(face)");
        return;
    }
    // The number of floats pname takes. It bounds every read of params below: for GL_SHININESS the
    // caller need only supply one value, so reading four would overrun its array.
    uint32_t count;
    switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE: count = 4; break;
    case GL_SHININESS: count = 1; break;
    case GL_COLOR_INDEXES: count = 3; break;
    default: _vorn_record_list_error(ctx, GL_INVALID_ENUM, "glMaterial(pname)"); return;
    }
    // Executed before the redundancy test. That test only knows what the list has set, while the
    // context's material may differ, so the call has to run even when no instruction is stored.
    if (list_executing(ctx)) dispatch_get_Materialfv(ctx->exec_table)(face, pname, params);
    // One bit for each material attribute the call touches. GL_FRONT_AND_BACK sets bits for both
    // faces, and GL_AMBIENT_AND_DIFFUSE for both properties.
    uint32_t mask = _vorn_material_attr_mask(ctx, face, pname, 0xfffu, nullptr);
    gl_list_compile_state &s = ctx->list;
    for (uint32_t i = 0; i < LIST_KNOWN_MATERIALS; ++i) {
        if (!(mask & (1u << i))) continue;
        // Both size and bytes must match; size 0, meaning unknown, never equals a count of 1, 3 or
        // 4. The comparison is bitwise, so 0.0 and -0.0 count as different and the call is merely
        // recorded once more.
        if (s.material_size[i] == count && memcmp(s.material_value[i], params, count * sizeof(float)) == 0) {
            mask &= ~(1u << i);
        } else {
            s.material_size[i] = static_cast<uint8_t>(count);
            memcpy(s.material_value[i], params, count * sizeof(float));
        }
    }
    // Nothing is stored only when every touched attribute already had these values. If just the
    // back face differs in a GL_FRONT_AND_BACK call, the whole call is recorded with its original
    // face, which sets the front face again to the same value.
    if (mask == 0) return;
    list_save_flush(ctx);
    // 24 bytes hold face, pname and four floats, whatever the property. Unused floats are zeroed
    // so that no node of the instruction is left unset.
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_MATERIAL, 24, false)) {
        n[1].ui = face;
        n[2].ui = pname;
        for (uint32_t i = 0; i < count; ++i) n[3 + i].f = params[i];
        for (uint32_t i = count; i < 4; ++i) n[3 + i].f = 0.0f;
    }
}

// The evaluation entries skip list_save_prologue, since these calls are legal between glBegin and
// glEnd. They only flush, record and, if asked, execute. The known attribute values are left as
// they were.
void GLAPIENTRY save_EvalCoord1f(GLfloat u) {
    gl_context_record *ctx = vorn_current();
    list_save_flush(ctx);
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_EVAL_C1, 4, false)) n[1].f = u;
    if (list_executing(ctx)) dispatch_get_EvalCoord1f(ctx->exec_table)(u);
}
// Forwards to the scalar form, so the coordinates are read from the caller's array now and the
// list keeps no pointer to it.
void GLAPIENTRY save_EvalCoord1fv(const GLfloat *u) { save_EvalCoord1f(u[0]); }
void GLAPIENTRY save_EvalCoord2f(GLfloat u, GLfloat v) {
    gl_context_record *ctx = vorn_current();
    list_save_flush(ctx);
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_EVAL_C2, 8, false)) {
        n[1].f = u;
        n[2].f = v;
    }
    if (list_executing(ctx)) dispatch_get_EvalCoord2f(ctx->exec_table)(u, v);
}
void GLAPIENTRY save_EvalCoord2fv(const GLfloat *u) { save_EvalCoord2f(u[0], u[1]); }
// Stores the grid index, not a coordinate: the point is computed from the grid in force when the
// list is replayed.
void GLAPIENTRY save_EvalPoint1(GLint i) {
    gl_context_record *ctx = vorn_current();
    list_save_flush(ctx);
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_EVAL_P1, 4, false)) n[1].i = i;
    if (list_executing(ctx)) dispatch_get_EvalPoint1(ctx->exec_table)(i);
}
void GLAPIENTRY save_EvalPoint2(GLint i, GLint j) {
    gl_context_record *ctx = vorn_current();
    list_save_flush(ctx);
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_EVAL_P2, 8, false)) {
        n[1].i = i;
        n[2].i = j;
    }
    if (list_executing(ctx)) dispatch_get_EvalPoint2(ctx->exec_table)(i, j);
}

void GLAPIENTRY save_Begin(GLenum mode) {
    gl_context_record *ctx = vorn_current();
    // The mode is checked before the nesting test, so a wrong mode inside an open glBegin reports
    // GL_INVALID_ENUM. Both errors are deferred and both leave the recorded primitive state
    // unchanged.
    if (!_vorn_primitive_mode_allowed(ctx, mode)) {
        _vorn_record_list_error(ctx, GL_INVALID_ENUM, "glBegin(mode)");
        return;
    }
    // Values below LIST_PRIM_OUTSIDE are primitive modes, which means a glBegin of this list is
    // still open.
    if (list_save_primitive(ctx) < LIST_PRIM_OUTSIDE) {
        _vorn_record_list_error(ctx, GL_INVALID_OPERATION, "recursive glBegin");
        return;
    }
    // Set before the driver is asked, so the state is right on both paths. From here until glEnd,
    // list_save_prologue refuses calls such as glRectf.
    list_save_primitive(ctx) = mode;
    // When the driver answers true it has taken the primitive over, and this function neither
    // records an instruction nor executes the call. Otherwise the primitive is recorded call by
    // call through the entries of this table.
    if (ctx->driver.NotifyListBegin != nullptr && ctx->driver.NotifyListBegin(ctx, mode)) return;
    list_save_flush(ctx);
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_BEGIN, 4, false)) n[1].ui = mode;
    if (list_executing(ctx)) dispatch_get_Begin(ctx->exec_table)(mode);
}

void GLAPIENTRY save_End(void) {
    gl_context_record *ctx = vorn_current();
    list_save_flush(ctx);
    // The instruction has no operands, so the returned node needs no filling and a failed
    // allocation needs no handling here.
    _vorn_list_alloc_instruction(ctx, LIST_OP_END, 0, false);
    // Ends the primitive noted by save_Begin, after which list_save_prologue accepts calls again.
    list_save_primitive(ctx) = LIST_PRIM_OUTSIDE;
    if (list_executing(ctx)) dispatch_get_End(ctx->exec_table)();
}

}  // namespace

void GLAPIENTRY save_Rectf(GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2) {
    gl_context_record *ctx = vorn_current();
    // A rectangle is not allowed inside glBegin and glEnd. The prologue then defers the error, and
    // the call is neither stored nor executed. When it is accepted, the prologue has also flushed
    // the captured vertices.
    if (!list_save_prologue(ctx)) return;
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_RECTF, 16, false)) {
        n[1].f = x1;
        n[2].f = y1;
        n[3].f = x2;
        n[4].f = y2;
    }
    if (list_executing(ctx)) {
        // The executed rectangle issues its own vertices through the current table. With the save
        // table still current they would be added to the list beside the RECTF instruction, and
        // replay would draw the shape twice. The scope ends with this block and makes the save
        // table current again.
        list_exec_scope exec(ctx);
        dispatch_get_Rectf(ctx->exec_table)(x1, y1, x2, y2);
    }
}

// Fills the table with the entries that record call by call. Each setter must receive the function
// with the matching signature and component count, as a mismatch would store the wrong number of
// values.
void _vorn_init_list_entry_table(immediate_entry_table *t) {
    // Clearing comes first, so a slot that gets no function below is null and can be recognised as
    // a gap.
    memset(t, 0, sizeof *t);
    immediate_set_ArrayElement(t, _vorn_ArrayElement);
    immediate_set_Color3f(t, save_Color3f);
    immediate_set_Color3fv(t, save_Color3fv);
    immediate_set_Color4f(t, save_Color4f);
    immediate_set_Color4fv(t, save_Color4fv);
    immediate_set_Color4ub(t, save_Color4ub);
    immediate_set_Color4ubv(t, save_Color4ubv);
    immediate_set_EdgeFlag(t, save_EdgeFlag);
    immediate_set_EvalCoord1f(t, save_EvalCoord1f);
    immediate_set_EvalCoord1fv(t, save_EvalCoord1fv);
    immediate_set_EvalCoord2f(t, save_EvalCoord2f);
    immediate_set_EvalCoord2fv(t, save_EvalCoord2fv);
    immediate_set_EvalPoint1(t, save_EvalPoint1);
    immediate_set_EvalPoint2(t, save_EvalPoint2);
    immediate_set_FogCoordfEXT(t, save_FogCoordf);
    immediate_set_FogCoordfvEXT(t, save_FogCoordfv);
    immediate_set_Indexf(t, save_Indexf);
    immediate_set_Indexfv(t, save_Indexfv);
    immediate_set_Materialfv(t, save_Materialfv);
    immediate_set_MultiTexCoord1fARB(t, save_MultiTexCoord1f);
    immediate_set_MultiTexCoord1fvARB(t, save_MultiTexCoord1fv);
    immediate_set_MultiTexCoord2fARB(t, save_MultiTexCoord2f);
    immediate_set_MultiTexCoord2fvARB(t, save_MultiTexCoord2fv);
    immediate_set_MultiTexCoord3fARB(t, save_MultiTexCoord3f);
    immediate_set_MultiTexCoord3fvARB(t, save_MultiTexCoord3fv);
    immediate_set_MultiTexCoord4fARB(t, save_MultiTexCoord4f);
    immediate_set_MultiTexCoord4fvARB(t, save_MultiTexCoord4fv);
    immediate_set_Normal3f(t, save_Normal3f);
    immediate_set_Normal3fv(t, save_Normal3fv);
    immediate_set_SecondaryColor3fEXT(t, save_SecondaryColor3f);
    immediate_set_SecondaryColor3fvEXT(t, save_SecondaryColor3fv);
    immediate_set_TexCoord1f(t, save_TexCoord1f);
    immediate_set_TexCoord1fv(t, save_TexCoord1fv);
    immediate_set_TexCoord2f(t, save_TexCoord2f);
    immediate_set_TexCoord2fv(t, save_TexCoord2fv);
    immediate_set_TexCoord3f(t, save_TexCoord3f);
    immediate_set_TexCoord3fv(t, save_TexCoord3fv);
    immediate_set_TexCoord4f(t, save_TexCoord4f);
    immediate_set_TexCoord4fv(t, save_TexCoord4fv);
    immediate_set_Vertex2f(t, save_Vertex2f);
    immediate_set_Vertex2fv(t, save_Vertex2fv);
    immediate_set_Vertex3f(t, save_Vertex3f);
    immediate_set_Vertex3fv(t, save_Vertex3fv);
    immediate_set_Vertex4f(t, save_Vertex4f);
    immediate_set_Vertex4fv(t, save_Vertex4fv);
    immediate_set_CallList(t, save_CallList);
    immediate_set_CallLists(t, save_CallLists);
    immediate_set_Begin(t, save_Begin);
    immediate_set_End(t, save_End);
    // The NV float forms record through the attribute opcodes, the packed forms decoded into
    // them, the integer forms through the list's integer-attribute opcode; the double and
    // restart entries (left empty here) take the immediate entries when the table is completed
    // at context creation (_vorn_fill_list_entry_gaps).
    immediate_set_VertexAttribI1iEXT(t, save_VertexAttribI1i);
    immediate_set_VertexAttribI2iEXT(t, save_VertexAttribI2i);
    immediate_set_VertexAttribI3iEXT(t, save_VertexAttribI3i);
    immediate_set_VertexAttribI4iEXT(t, save_VertexAttribI4i);
    immediate_set_VertexAttribI2ivEXT(t, save_VertexAttribI2iv);
    immediate_set_VertexAttribI3ivEXT(t, save_VertexAttribI3iv);
    immediate_set_VertexAttribI4ivEXT(t, save_VertexAttribI4iv);
    immediate_set_VertexAttribI1uiEXT(t, save_VertexAttribI1ui);
    immediate_set_VertexAttribI2uiEXT(t, save_VertexAttribI2ui);
    immediate_set_VertexAttribI3uiEXT(t, save_VertexAttribI3ui);
    immediate_set_VertexAttribI4uiEXT(t, save_VertexAttribI4ui);
    immediate_set_VertexAttribI2uivEXT(t, save_VertexAttribI2uiv);
    immediate_set_VertexAttribI3uivEXT(t, save_VertexAttribI3uiv);
    immediate_set_VertexAttribI4uivEXT(t, save_VertexAttribI4uiv);
#define SET_P(Name, Attr, N, Norm)                  \
    immediate_set_##Name##ui(t, save_##Name##ui);     \
    immediate_set_##Name##uiv(t, save_##Name##uiv);
    // Expands the list used by SAVE_P, setting the ui and uiv slots of each fixed packed
    // attribute.
    VBO_PACKED_FIXED_ENTRIES(SET_P)
#undef SET_P
    immediate_set_MultiTexCoordP1ui(t, save_MultiTexCoordP1ui);
    immediate_set_MultiTexCoordP1uiv(t, save_MultiTexCoordP1uiv);
    immediate_set_MultiTexCoordP2ui(t, save_MultiTexCoordP2ui);
    immediate_set_MultiTexCoordP2uiv(t, save_MultiTexCoordP2uiv);
    immediate_set_MultiTexCoordP3ui(t, save_MultiTexCoordP3ui);
    immediate_set_MultiTexCoordP3uiv(t, save_MultiTexCoordP3uiv);
    immediate_set_MultiTexCoordP4ui(t, save_MultiTexCoordP4ui);
    immediate_set_MultiTexCoordP4uiv(t, save_MultiTexCoordP4uiv);
    immediate_set_VertexAttribP1ui(t, save_VertexAttribP1ui);
    immediate_set_VertexAttribP1uiv(t, save_VertexAttribP1uiv);
    immediate_set_VertexAttribP2ui(t, save_VertexAttribP2ui);
    immediate_set_VertexAttribP2uiv(t, save_VertexAttribP2uiv);
    immediate_set_VertexAttribP3ui(t, save_VertexAttribP3ui);
    immediate_set_VertexAttribP3uiv(t, save_VertexAttribP3uiv);
    immediate_set_VertexAttribP4ui(t, save_VertexAttribP4ui);
    immediate_set_VertexAttribP4uiv(t, save_VertexAttribP4uiv);
    // The NV and ARB slots must not be mixed up. NV functions take a core attribute number, ARB
    // functions a generic index: index 1 means the normal's neighbour range in neither case, but
    // two different attributes.
    immediate_set_VertexAttrib1fNV(t, save_VertexAttrib1fNV);
    immediate_set_VertexAttrib1fvNV(t, save_VertexAttrib1fvNV);
    immediate_set_VertexAttrib2fNV(t, save_VertexAttrib2fNV);
    immediate_set_VertexAttrib2fvNV(t, save_VertexAttrib2fvNV);
    immediate_set_VertexAttrib3fNV(t, save_VertexAttrib3fNV);
    immediate_set_VertexAttrib3fvNV(t, save_VertexAttrib3fvNV);
    immediate_set_VertexAttrib4fNV(t, save_VertexAttrib4fNV);
    immediate_set_VertexAttrib4fvNV(t, save_VertexAttrib4fvNV);
    immediate_set_VertexAttrib1fARB(t, save_VertexAttrib1f);
    immediate_set_VertexAttrib1fvARB(t, save_VertexAttrib1fv);
    immediate_set_VertexAttrib2fARB(t, save_VertexAttrib2f);
    immediate_set_VertexAttrib2fvARB(t, save_VertexAttrib2fv);
    immediate_set_VertexAttrib3fARB(t, save_VertexAttrib3f);
    immediate_set_VertexAttrib3fvARB(t, save_VertexAttrib3fv);
    immediate_set_VertexAttrib4fARB(t, save_VertexAttrib4f);
    immediate_set_VertexAttrib4fvARB(t, save_VertexAttrib4fv);
}

// Has to run for a context before integer attributes are compiled in it, because save_int_attr
// takes its opcode from this field. The payload size given here must equal the size used when the
// instruction is allocated, since replay steps over the nodes by the registered count.
void _vorn_register_list_attr_opcodes(gl_context_record *ctx) {
    ctx->list.int_attr_opcode =
        _vorn_list_register_ext_opcode(ctx, sizeof(int_attr_payload), execute_int_attr, nullptr, print_int_attr);
}
