// glArrayElement: the per-array calls are chosen once per state change into two lists; each
// element then costs one address computation and one call per enabled array.
#include "vorn/vbo/array_element.h"

#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "dispatch/dispatch_accessors.h"
#include "dispatch/registry.h"
#include "pipe/format/u_format_conv.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/vbo/exec_entries.h"

namespace {

// Type column: GL_DOUBLE 7, any other type its low three bits.
uint32_t type_index(GLenum type) { return type == GL_DOUBLE ? 7 : (type & 7); }

// Dispatch slots of the conventional arrays by type column (b ub s us i ui f d); -1: none.
constexpr int32_t kIndexSlots[8] = {-1, DISPATCH_SLOT_Indexubv, DISPATCH_SLOT_Indexsv, -1,
                                    DISPATCH_SLOT_Indexiv, -1, DISPATCH_SLOT_Indexfv, DISPATCH_SLOT_Indexdv};
// A -1 means GL has no entry for that component type: glNormal3 has no unsigned forms, so those
// columns stay empty and add_array drops an enabled array that selects one, without an error.
constexpr int32_t kNormalSlots[8] = {DISPATCH_SLOT_Normal3bv, -1, DISPATCH_SLOT_Normal3sv, -1,
                                     DISPATCH_SLOT_Normal3iv, -1, DISPATCH_SLOT_Normal3fv, DISPATCH_SLOT_Normal3dv};
constexpr int32_t kColorSlots[2][8] = {
    {DISPATCH_SLOT_Color3bv, DISPATCH_SLOT_Color3ubv, DISPATCH_SLOT_Color3sv, DISPATCH_SLOT_Color3usv,
     DISPATCH_SLOT_Color3iv, DISPATCH_SLOT_Color3uiv, DISPATCH_SLOT_Color3fv, DISPATCH_SLOT_Color3dv},
    {DISPATCH_SLOT_Color4bv, DISPATCH_SLOT_Color4ubv, DISPATCH_SLOT_Color4sv, DISPATCH_SLOT_Color4usv,
     DISPATCH_SLOT_Color4iv, DISPATCH_SLOT_Color4uiv, DISPATCH_SLOT_Color4fv, DISPATCH_SLOT_Color4dv}};
// Rows stand for 2, 3 and 4 components. Bytes and the unsigned types have no glVertex entry, so a
// position array of such a type is skipped and the element then issues no position call from the
// list.
constexpr int32_t kVertexSlots[3][8] = {
    {-1, -1, DISPATCH_SLOT_Vertex2sv, -1, DISPATCH_SLOT_Vertex2iv, -1, DISPATCH_SLOT_Vertex2fv, DISPATCH_SLOT_Vertex2dv},
    {-1, -1, DISPATCH_SLOT_Vertex3sv, -1, DISPATCH_SLOT_Vertex3iv, -1, DISPATCH_SLOT_Vertex3fv, DISPATCH_SLOT_Vertex3dv},
    {-1, -1, DISPATCH_SLOT_Vertex4sv, -1, DISPATCH_SLOT_Vertex4iv, -1, DISPATCH_SLOT_Vertex4fv, DISPATCH_SLOT_Vertex4dv}};

// The remapped tables: filled once from the remap table.
int32_t secondary_color_slots[8];
int32_t fog_slots[8];
std::once_flag remapped_slots_once;

// These entries have no fixed slot, so their numbers can only be read at run time, after the remap
// table has been filled. _vorn_array_element_create runs this under call_once, which lets later
// contexts share the result without filling it again.
void fill_remapped_slots() {
    const int32_t *r = dispatch_remap_table;
    const int32_t sec[8] = {r[DISPATCH_REMAP_SecondaryColor3bv],    r[DISPATCH_REMAP_SecondaryColor3ubv],
                            r[DISPATCH_REMAP_SecondaryColor3sv],    r[DISPATCH_REMAP_SecondaryColor3usv],
                            r[DISPATCH_REMAP_SecondaryColor3iv],    r[DISPATCH_REMAP_SecondaryColor3uiv],
                            r[DISPATCH_REMAP_SecondaryColor3fvEXT], r[DISPATCH_REMAP_SecondaryColor3dv]};
    memcpy(secondary_color_slots, sec, sizeof sec);
    // Fog coordinates get only a float and a double entry. The other six columns must be -1 and
    // not 0, because 0 passes the slot < 0 test in add_array as a valid slot.
    for (int32_t &s : fog_slots) s = -1;
    fog_slots[6] = r[DISPATCH_REMAP_FogCoordfvEXT];
    fog_slots[7] = r[DISPATCH_REMAP_FogCoorddv];
}

// The entry of a conventional array's slot, called through its own type: every such entry
// takes one pointer to components of the type of its table column.
template <typename T>
void call_with(dispatch_proc entry, const void *data) {
    reinterpret_cast<void(GLAPIENTRY *)(const T *)>(entry)(static_cast<const T *>(data));
}

// By type column (b ub s us i ui f d); the edge flag's entry takes GLboolean components.
constexpr array_element_call kCallers[8] = {call_with<GLbyte>,  call_with<GLubyte>, call_with<GLshort>,
                                            call_with<GLushort>, call_with<GLint>,   call_with<GLuint>,
                                            call_with<GLfloat>,  call_with<GLdouble>};
// The edge flag needs its own caller because its type is no table column: GL_BOOL is 0x8B56, whose
// low three bits are 6, and column 6 would call the entry with floats.
constexpr array_element_call kEdgeFlagCaller = call_with<GLboolean>;

// ---- component conversion ----

template <uint32_t Col>
struct component;
template <> struct component<0> { using type = int8_t; };
template <> struct component<1> { using type = uint8_t; };
template <> struct component<2> { using type = int16_t; };
template <> struct component<3> { using type = uint16_t; };
template <> struct component<4> { using type = int32_t; };
template <> struct component<5> { using type = uint32_t; };

template <uint32_t Col>
typename component<Col>::type read(const void *p, uint32_t i) {
    typename component<Col>::type v;
    memcpy(&v, static_cast<const uint8_t *>(p) + i * sizeof v, sizeof v);
    return v;
}

// Plain conversion keeps the numeric value, so an unsigned byte 200 becomes 200.0. Normalized
// conversion maps the type's range onto 0..1 or -1..1, so an unsigned short 65535 becomes 1.0.
template <uint32_t Col, bool Normalized>
float to_float(const void *p, uint32_t i) {
    const auto c = read<Col>(p, i);
    if constexpr (!Normalized) {
        return static_cast<float>(c);
    } else if constexpr (Col == 0) {
        return util_snorm_to_float(c, 8);
    } else if constexpr (Col == 1) {
        return ubyte_to_float_table[c];
    } else if constexpr (Col == 2) {
        return util_snorm_to_float(c, 16);
    } else if constexpr (Col == 3) {
        return static_cast<float>(c) * (1.0f / 65535.0f);
    } else if constexpr (Col == 4) {
        return util_snorm_to_float(c, 32);
    } else {
        return static_cast<float>(static_cast<double>(c) * (1.0 / 4294967295.0));
    }
}

// Fetched again by each emitter and not cached in the lists, so that a change of the current
// dispatch table does not call for a rebuild. The lists hold slots and emitters, not entry
// pointers.
const dispatch_table *table() { return dispatch_current_table(); }

// Float calls of the NV (legacy) or ARB (generic) family.
template <bool Arb>
void call_f(GLuint i, uint32_t n, const float *v) {
    // The two families number attributes differently: the NV calls take the legacy attribute
    // number, the ARB calls the generic one. The rebuild therefore passes the VBO_ATTRIB value for
    // texture coordinates but 1 to 15 for generic arrays.
    const dispatch_table *t = table();
    if constexpr (Arb) {
        if (n == 1) dispatch_get_VertexAttrib1fARB(t)(i, v[0]);
        else if (n == 2) dispatch_get_VertexAttrib2fARB(t)(i, v[0], v[1]);
        else if (n == 3) dispatch_get_VertexAttrib3fARB(t)(i, v[0], v[1], v[2]);
        else dispatch_get_VertexAttrib4fARB(t)(i, v[0], v[1], v[2], v[3]);
    } else {
        if (n == 1) dispatch_get_VertexAttrib1fNV(t)(i, v[0]);
        else if (n == 2) dispatch_get_VertexAttrib2fNV(t)(i, v[0], v[1]);
        else if (n == 3) dispatch_get_VertexAttrib3fNV(t)(i, v[0], v[1], v[2]);
        else dispatch_get_VertexAttrib4fNV(t)(i, v[0], v[1], v[2], v[3]);
    }
}
template <bool Arb>
void call_fv(GLuint i, uint32_t n, const void *p) {
    const dispatch_table *t = table();
    const auto *v = static_cast<const GLfloat *>(p);
    if constexpr (Arb) {
        if (n == 1) dispatch_get_VertexAttrib1fvARB(t)(i, v);
        else if (n == 2) dispatch_get_VertexAttrib2fvARB(t)(i, v);
        else if (n == 3) dispatch_get_VertexAttrib3fvARB(t)(i, v);
        else dispatch_get_VertexAttrib4fvARB(t)(i, v);
    } else {
        if (n == 1) dispatch_get_VertexAttrib1fvNV(t)(i, v);
        else if (n == 2) dispatch_get_VertexAttrib2fvNV(t)(i, v);
        else if (n == 3) dispatch_get_VertexAttrib3fvNV(t)(i, v);
        else dispatch_get_VertexAttrib4fvNV(t)(i, v);
    }
}
template <bool Arb>
void call_dv(GLuint i, uint32_t n, const void *p) {
    const dispatch_table *t = table();
    const auto *v = static_cast<const GLdouble *>(p);
    if constexpr (Arb) {
        if (n == 1) dispatch_get_VertexAttrib1dv(t)(i, v);
        else if (n == 2) dispatch_get_VertexAttrib2dv(t)(i, v);
        else if (n == 3) dispatch_get_VertexAttrib3dv(t)(i, v);
        else dispatch_get_VertexAttrib4dv(t)(i, v);
    } else {
        if (n == 1) dispatch_get_VertexAttrib1dvNV(t)(i, v);
        else if (n == 2) dispatch_get_VertexAttrib2dvNV(t)(i, v);
        else if (n == 3) dispatch_get_VertexAttrib3dvNV(t)(i, v);
        else dispatch_get_VertexAttrib4dvNV(t)(i, v);
    }
}

// Plain and normalized emitters (legacy: NV calls, generic: ARB calls).
template <bool Arb, bool Normalized, uint32_t N, uint32_t Col>
void emit_float(GLuint index, const void *p) {
    // Floats and doubles are passed on from the array itself, so Normalized has no effect on these
    // two columns. The integer types are converted into v first; only the first N entries are set,
    // and call_f reads no more than N.
    if constexpr (Col == 6) {
        call_fv<Arb>(index, N, p);
    } else if constexpr (Col == 7) {
        call_dv<Arb>(index, N, p);
    } else {
        float v[4];
        for (uint32_t i = 0; i < N; ++i) v[i] = to_float<Col, Normalized>(p, i);
        call_f<Arb>(index, N, v);
    }
}

// Integer emitters: sizes 1-3 widen the components, size 4 passes the array's own vector.
template <uint32_t N, uint32_t Col>
void emit_int(GLuint index, const void *p) {
    const dispatch_table *t = table();
    constexpr bool is_signed = Col == 0 || Col == 2 || Col == 4;
    if constexpr (N == 4) {
        if constexpr (Col == 0) dispatch_get_VertexAttribI4bv(t)(index, static_cast<const GLbyte *>(p));
        else if constexpr (Col == 1) dispatch_get_VertexAttribI4ubv(t)(index, static_cast<const GLubyte *>(p));
        else if constexpr (Col == 2) dispatch_get_VertexAttribI4sv(t)(index, static_cast<const GLshort *>(p));
        else if constexpr (Col == 3) dispatch_get_VertexAttribI4usv(t)(index, static_cast<const GLushort *>(p));
        else if constexpr (Col == 4) dispatch_get_VertexAttribI4ivEXT(t)(index, static_cast<const GLint *>(p));
        else dispatch_get_VertexAttribI4uivEXT(t)(index, static_cast<const GLuint *>(p));
    } else if constexpr (is_signed) {
        // The cast widens by value: a byte 0xFF in a signed column becomes -1 here, while the
        // unsigned branch below turns it into 255. Signedness must follow the column, since it
        // also decides between the signed and unsigned entries.
        GLint v[3] = {};
        for (uint32_t i = 0; i < N; ++i) v[i] = static_cast<GLint>(read<Col>(p, i));
        if constexpr (N == 1) dispatch_get_VertexAttribI1iEXT(t)(index, v[0]);
        else if constexpr (N == 2) dispatch_get_VertexAttribI2iEXT(t)(index, v[0], v[1]);
        else dispatch_get_VertexAttribI3iEXT(t)(index, v[0], v[1], v[2]);
    } else {
        GLuint v[3] = {};
        for (uint32_t i = 0; i < N; ++i) v[i] = static_cast<GLuint>(read<Col>(p, i));
        if constexpr (N == 1) dispatch_get_VertexAttribI1uiEXT(t)(index, v[0]);
        else if constexpr (N == 2) dispatch_get_VertexAttribI2uiEXT(t)(index, v[0], v[1]);
        else dispatch_get_VertexAttribI3uiEXT(t)(index, v[0], v[1], v[2]);
    }
}

// These entries keep 64-bit precision in the attribute. Doubles of an array without the doubles
// flag go through call_dv instead, whose entries set an ordinary float attribute.
template <uint32_t N>
void emit_double(GLuint index, const void *p) {
    const dispatch_table *t = table();
    const auto *v = static_cast<const GLdouble *>(p);
    if constexpr (N == 1) dispatch_get_VertexAttribL1dv(t)(index, v);
    else if constexpr (N == 2) dispatch_get_VertexAttribL2dv(t)(index, v);
    else if constexpr (N == 3) dispatch_get_VertexAttribL3dv(t)(index, v);
    else dispatch_get_VertexAttribL4dv(t)(index, v);
}

template <bool Arb, bool Normalized, uint32_t N>
constexpr array_element_emitter kFloatRow[8] = {
    emit_float<Arb, Normalized, N, 0>, emit_float<Arb, Normalized, N, 1>, emit_float<Arb, Normalized, N, 2>,
    emit_float<Arb, Normalized, N, 3>, emit_float<Arb, Normalized, N, 4>, emit_float<Arb, Normalized, N, 5>,
    emit_float<Arb, Normalized, N, 6>, emit_float<Arb, Normalized, N, 7>};
template <uint32_t N>
constexpr array_element_emitter kIntRow[8] = {emit_int<N, 0>, emit_int<N, 1>, emit_int<N, 2>, emit_int<N, 3>,
                                              emit_int<N, 4>, emit_int<N, 5>, nullptr,        nullptr};
// Only column 7 is filled. A null emitter makes add_attrib drop the array, as it does for the
// float and double columns of kIntRow; a null must not enter the list, where it would mark the
// end.
template <uint32_t N>
constexpr array_element_emitter kDoubleRow[8] = {nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, emit_double<N>};

template <bool Arb, bool Normalized>
constexpr const array_element_emitter *kFloatKind[4] = {kFloatRow<Arb, Normalized, 1>, kFloatRow<Arb, Normalized, 2>,
                                                        kFloatRow<Arb, Normalized, 3>, kFloatRow<Arb, Normalized, 4>};
constexpr const array_element_emitter *kIntKind[4] = {kIntRow<1>, kIntRow<2>, kIntRow<3>, kIntRow<4>};
constexpr const array_element_emitter *kDoubleKind[4] = {kDoubleRow<1>, kDoubleRow<2>, kDoubleRow<3>, kDoubleRow<4>};

// [kind: plain, normalized][size - 1][type column]
constexpr const array_element_emitter *const *array_element_legacy_emitters[2] = {kFloatKind<false, false>,
                                                                                  kFloatKind<false, true>};
// [kind: plain, normalized, integer, double][size - 1][type column]
constexpr const array_element_emitter *const *array_element_generic_emitters[4] = {
    kFloatKind<true, false>, kFloatKind<true, true>, kIntKind, kDoubleKind};

void _vorn_array_element_add_buffer(gl_array_element_state *s, gl_buffer *b) {
    // Skips the unnamed buffer, and a buffer that already has an internal mapping: element_address
    // reads through that mapping, and leaving it off the list keeps the unmap from ending a
    // mapping made elsewhere.
    if (b == nullptr || b->name == 0 || b->mappings[VORN_MAP_INTERNAL].pointer != nullptr) return;
    for (uint32_t i = 0; i < s->buffer_count; ++i)
        if (s->buffers[i] == b) return;
    if (s->buffer_count < 33) s->buffers[s->buffer_count++] = b;
}

uint32_t size_index(int32_t size) { return static_cast<uint32_t>(size < 1 ? 0 : size > 4 ? 3 : size - 1); }

// The address of element e of an array; null for an element that a named buffer object does
// not hold (or a buffer that could not be mapped): such an array is skipped for it.
const void *element_address(const gl_array_attrib_format &f, const gl_array_buffer_binding &b, GLint e) {
    // Widened before the multiplication, which could overflow 32 bits: element 100000 at a stride
    // of 40000 lies 4,000,000,000 bytes in.
    const int64_t at = static_cast<int64_t>(e) * b.stride;
    if (!vorn_is_named_buffer(b.buffer))
        return reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(f.client_pointer) + static_cast<uintptr_t>(at));
    const uint8_t *map = static_cast<const uint8_t *>(b.buffer->mappings[VORN_MAP_INTERNAL].pointer);
    const int64_t offset = b.offset + static_cast<int64_t>(f.relative_offset) + at;
    // The whole element must fit, not just its start. With 12-byte elements at stride 12 in a
    // 36-byte buffer, element 2 ends at 36 and is used, while element 3 would end at 48 and is
    // skipped.
    if (map == nullptr || e < 0 || offset < 0 || offset + static_cast<int64_t>(f.element_size) > b.buffer->size)
        return nullptr;
    return map + offset;
}

}  // namespace

bool _vorn_array_element_create(gl_context_record *ctx) {
    if (ctx->array_element != nullptr) return true;
    std::call_once(remapped_slots_once, fill_remapped_slots);
    auto *s = static_cast<gl_array_element_state *>(calloc(1, sizeof(gl_array_element_state)));
    if (s == nullptr) return false;
    // All bits are set so that the first use builds the lists. Before that the zeroed lists have
    // no end mark for the arrays, as a slot of 0 counts as a valid entry.
    s->rebuild_bits = 0xFFFFFFFFu;
    ctx->array_element = s;
    return true;
}

void _vorn_array_element_destroy(gl_context_record *ctx) {
    // Nothing is released first, because the lists hold uncounted buffer pointers. free accepts
    // null, so this also works when creation failed or never ran.
    free(ctx->array_element);
    ctx->array_element = nullptr;
}

void _vorn_array_element_invalidate(gl_context_record *ctx, uint32_t dirty) {
    // Only marks the lists as stale; the next map or element call rebuilds them, so several state
    // changes in a row cost one rebuild. Other dirty bits are masked off, as they would only cause
    // needless rebuilds.
    if (ctx->array_element != nullptr) ctx->array_element->rebuild_bits |= dirty & (DIRTY_ARRAY | DIRTY_PROGRAM);
}

// Refills both lists from the bound vertex-array object. Format and binding are copied, so a
// change to the object reaches glArrayElement only after an invalidate, and since the copied
// buffer pointers are uncounted, the invalidate must come before a buffer in the lists can go
// away.
void _vorn_array_element_rebuild(gl_context_record *ctx) {
    gl_array_element_state *s = ctx->array_element;
    const gl_array_object *vao = ctx->array.vao;
    s->buffer_count = 0;
    uint32_t na = 0, ne = 0;
    auto add_array = [&](uint32_t a, int32_t slot, array_element_call call) {
        const gl_array_attrib_format &f = vao->formats[a];
        if (!f.enabled || slot < 0) return;
        s->arrays[na++] = {f, vao->bindings[f.binding_index], slot, call};
        _vorn_array_element_add_buffer(s, vao->bindings[f.binding_index].buffer);
    };
    auto col = [&](uint32_t a) { return type_index(vao->formats[a].type); };
    // A conventional array: its slot from a table column, called with components of that column.
    auto add_column = [&](uint32_t a, const int32_t (&slots)[8]) {
        const uint32_t c = col(a);
        add_array(a, slots[c], kCallers[c]);
    };
    add_column(VBO_ATTRIB_COLOR_INDEX, kIndexSlots);
    add_array(VBO_ATTRIB_EDGEFLAG, DISPATCH_SLOT_EdgeFlagv, kEdgeFlagCaller);
    add_column(VBO_ATTRIB_NORMAL, kNormalSlots);
    add_column(VBO_ATTRIB_COLOR0, kColorSlots[vao->formats[VBO_ATTRIB_COLOR0].size == 3 ? 0 : 1]);
    add_column(VBO_ATTRIB_COLOR1, secondary_color_slots);
    add_column(VBO_ATTRIB_FOG, fog_slots);
    auto add_attrib = [&](uint32_t a, array_element_emitter fn, uint32_t index) {
        if (fn == nullptr) return;
        const gl_array_attrib_format &f = vao->formats[a];
        s->attribs[ne++] = {f, vao->bindings[f.binding_index], fn, index};
        _vorn_array_element_add_buffer(s, vao->bindings[f.binding_index].buffer);
    };
    const int32_t units = ctx->limits.max_texture_coord_units;
    for (int32_t u = 0; u < units && u < 8; ++u) {
        const uint32_t a = VBO_ATTRIB_TEX0 + static_cast<uint32_t>(u);
        const gl_array_attrib_format &f = vao->formats[a];
        if (!f.enabled) continue;
        add_attrib(a, array_element_legacy_emitters[f.normalized ? 1 : 0][size_index(f.size)][type_index(f.type)], a);
    }
    for (uint32_t g = 1; g < 16; ++g) {
        const uint32_t a = VBO_ATTRIB_GENERIC0 + g;
        const gl_array_attrib_format &f = vao->formats[a];
        if (!f.enabled) continue;
        // The order of the tests matters: doubles wins over integer, and integer over normalized.
        // Two GL_SHORT components (0x1402) of an integer array select kind 2, row 1, column 2,
        // which is emit_int with N 2 and Col 2 and ends in VertexAttribI2iEXT.
        const uint32_t kind = f.doubles ? 3 : f.integer ? 2 : f.normalized ? 1 : 0;
        add_attrib(a, array_element_generic_emitters[kind][size_index(f.size)][type_index(f.type)], g);
    }
    // The position last: generic array 0 replaces the position array. Sizes below 2 use the
    // two-component calls.
    auto add_position = [&](uint32_t a) {
        // Sizes 1 and 2 select row 0, size 3 row 1 and size 4 row 2.
        const int32_t size = vao->formats[a].size;
        add_column(a, kVertexSlots[size <= 2 ? 0 : size - 2]);
    };
    if (vao->formats[VBO_ATTRIB_GENERIC0].enabled) add_position(VBO_ATTRIB_GENERIC0);
    else add_position(VBO_ATTRIB_POS);
    // No list entry reads the element buffer, but recording it here has it mapped and unmapped
    // together with the arrays.
    _vorn_array_element_add_buffer(s, vao->element_buffer);
    // End marks for the loops in _vorn_ArrayElement, which otherwise stop at the end of the
    // storage. They also cut off entries left from a longer earlier build.
    if (na < 32) s->arrays[na].slot = -1;
    if (ne < 34) s->attribs[ne].emitter = nullptr;
    s->rebuild_bits = 0;
}

void _vorn_array_element_map_buffers(gl_context_record *ctx) {
    gl_array_element_state *s = ctx->array_element;
    if (s->buffers_mapped) return;
    if (s->rebuild_bits) _vorn_array_element_rebuild(ctx);
    // Maps each buffer whole, since the elements to come are not known yet. A failed map is not
    // reported here; element_address then finds a null pointer and skips the arrays of that
    // buffer.
    for (uint32_t i = 0; i < s->buffer_count; ++i)
        ctx->driver.MapBufferRange(ctx, 0, static_cast<GLsizeiptr>(s->buffers[i]->size), GL_MAP_READ_BIT,
                                   s->buffers[i], VORN_MAP_INTERNAL);
    if (s->buffer_count > 0) s->buffers_mapped = 1;
}

void _vorn_array_element_unmap_buffers(gl_context_record *ctx) {
    gl_array_element_state *s = ctx->array_element;
    if (!s->buffers_mapped) return;
    for (uint32_t i = 0; i < s->buffer_count; ++i) ctx->driver.UnmapBuffer(ctx, s->buffers[i], VORN_MAP_INTERNAL);
    s->buffers_mapped = 0;
}

void GLAPIENTRY _vorn_ArrayElement(GLint e) {
    gl_context_record *ctx = vorn_current();
    // Compared as unsigned, so an element of -1 matches a restart index of 0xFFFFFFFF. The restart
    // is issued before any array is looked at and takes the place of the element.
    if (ctx->array.restart_enabled && static_cast<GLuint>(e) == ctx->array.restart_index) {
        dispatch_get_PrimitiveRestartNV(dispatch_current_table())();
        return;
    }
    gl_array_element_state *s = ctx->array_element;
    if (s->rebuild_bits) _vorn_array_element_rebuild(ctx);
    bool mapped_here = false;
    // A caller that has mapped the buffers around a run of elements keeps them mapped. Otherwise
    // they are mapped for this one element, and mapped_here makes sure that only such a mapping is
    // undone at the end.
    if (s->buffer_count > 0 && !s->buffers_mapped) {
        _vorn_array_element_map_buffers(ctx);
        mapped_here = true;
    }
    // The calls take typed pointers: an element at an address its type may not be read from (a
    // buffer offset or stride that is no multiple of it) is handed over from an aligned copy.
    alignas(8) uint8_t local[32];
    const auto aligned = [&](const void *p, const gl_array_attrib_format &f) -> const void * {
        // Tests for 8 whatever the type, so a float array at an address ending in 4 is copied too.
        // The 32 bytes hold the largest vector, four doubles. The copy is overwritten by the next
        // one, so it serves just the call it was made for.
        if ((reinterpret_cast<uintptr_t>(p) & 7u) == 0 || f.element_size > sizeof local) return p;
        memcpy(local, p, f.element_size);
        return local;
    };
    // The attributes go first because the arrays list ends with the position, and the position
    // call is what completes a vertex; values sent after it would belong to the next vertex.
    for (const gl_array_element_attrib *a = s->attribs; a < s->attribs + 34 && a->emitter != nullptr; ++a)
        if (const void *p = element_address(a->format, a->binding, e); p != nullptr)
            a->emitter(a->index, aligned(p, a->format));
    const dispatch_table *t = dispatch_current_table();
    for (const gl_array_element_array *a = s->arrays; a < s->arrays + 32 && a->slot >= 0; ++a) {
        if (const void *p = element_address(a->format, a->binding, e); p != nullptr)
            a->call(t->entry[a->slot], aligned(p, a->format));
    }
    if (mapped_here) _vorn_array_element_unmap_buffers(ctx);
}
