// Array queries, interleaved arrays, the compiled-array lock, the restart index and the
// multi-draw forwarders.
#include <inttypes.h>
#include <string.h>

#include "dispatch/dispatch_accessors.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/vbo/array_object.h"
#include "vorn/vbo/array_state.h"

namespace {

// Answers vertex-array queries from the bound or a named array object, and builds a few larger
// calls out of other entry points. The glGetVertexAttrib family splits on the pname: current
// values come from the context's own store, while other answers come from one integer lookup that
// joins an attribute's format record with the buffer binding it names. glInterleavedArrays turns
// one table row into a series of enable and pointer calls, and the multi-draw calls loop over the
// current dispatch table. The array lock and the restart index are context state, changed after a
// flush of stored vertices and with a dirty flag raised.
bool forward_compatible(const gl_context_record *ctx) {
    return (ctx->limits.context_flags & VORN_CONTEXT_FLAG_FORWARD_COMPATIBLE) != 0;
}

// The four words of generic attribute index's current value, or null after the error.
const float *current_vertex_attrib(gl_context_record *ctx, GLuint index, const char *name) {
    // ES 1 and compatibility contexts without the forward-compatible flag refuse index 0 with
    // GL_INVALID_OPERATION, ahead of the range test. Core and ES 2 contexts let index 0 through.
    if (index == 0 && (ctx->api == API_OPENGLES || (ctx->api == API_OPENGL_COMPAT && !forward_compatible(ctx)))) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(index==0)", name);
        return nullptr;
    }
    if (index >= vbo_max_vertex_attribs(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(index>=GL_MAX_VERTEX_ATTRIBS)", name);
        return nullptr;
    }
    // Brings current_attribs up to date before a pointer into it is handed out; the caller reads
    // through that pointer at once and does not keep it.
    vorn_flush_current(ctx);
    return ctx->current_attribs[VBO_ATTRIB_GENERIC0 + index];
}

bool desktop(const gl_context_record *ctx) { return vorn_is_desktop(ctx); }

// The integer answer of an array pname for generic attribute index; false after the error.
bool vertex_attrib_state(gl_context_record *ctx, const gl_array_object *vao, GLuint index, GLenum pname,
                         const char *name, int64_t *out) {
    *out = 0;
    if (index >= vbo_max_vertex_attribs(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(index=%u)", name, index);
        return false;
    }
    const uint32_t a = VBO_ATTRIB_GENERIC0 + index;
    const gl_array_attrib_format &f = vao->formats[a];
    // An attribute reads through the binding its format names, which need not have the same
    // number, so buffer name and divisor must come from this record.
    const gl_array_buffer_binding &b = vao->bindings[f.binding_index];
    const bool es3 = ctx->api == API_OPENGLES2 && ctx->version >= 30;
    switch (pname) {
    // Both numbers count from the first generic slot, so the base is taken off: attribute 3 still
    // on its own binding answers 3. A pname this context lacks breaks out to the shared
    // GL_INVALID_ENUM below, as do the other gated cases.
    case GL_VERTEX_ATTRIB_BINDING:
        if (!desktop(ctx)) break;
        *out = static_cast<int64_t>(f.binding_index) - VBO_ATTRIB_GENERIC0;
        return true;
    case GL_VERTEX_ATTRIB_RELATIVE_OFFSET:
        if (!desktop(ctx)) break;
        *out = static_cast<int64_t>(f.relative_offset);
        return true;
    case GL_VERTEX_ATTRIB_ARRAY_ENABLED: *out = f.enabled; return true;
    // A BGRA array is stored with size 4 and its order kept in format, so the token the
    // application passed is rebuilt here.
    case GL_VERTEX_ATTRIB_ARRAY_SIZE: *out = f.format == GL_BGRA ? GL_BGRA : f.size; return true;
    // This is the stride as the application gave it, so 0 stays 0 although the binding holds the
    // real step between elements.
    case GL_VERTEX_ATTRIB_ARRAY_STRIDE: *out = f.user_stride; return true;
    case GL_VERTEX_ATTRIB_ARRAY_TYPE: *out = f.type; return true;
    case GL_VERTEX_ATTRIB_ARRAY_LONG:
        if (!desktop(ctx)) break;
        *out = f.doubles;
        return true;
    case GL_VERTEX_ATTRIB_ARRAY_NORMALIZED: *out = f.normalized; return true;
    case GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING: *out = b.buffer->name; return true;
    case GL_VERTEX_ATTRIB_ARRAY_INTEGER:
        if (!((desktop(ctx) && (ctx->version >= 30 || ctx->extensions.EXT_gpu_shader4)) || es3)) break;
        *out = f.integer;
        return true;
    case GL_VERTEX_ATTRIB_ARRAY_DIVISOR:
        if (!((desktop(ctx) && ctx->extensions.ARB_instanced_arrays) || es3)) break;
        *out = b.instance_divisor;
        return true;
    default: break;
    }
    _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(pname=0x%x)", name, pname);
    return false;
}

// Shared body of the float, double and integer queries. GL_CURRENT_VERTEX_ATTRIB writes four
// converted values and other pnames write one; after an error params is left untouched.
template <typename T, typename Convert>
void get_vertex_attrib(GLuint index, GLenum pname, T *params, const char *name, Convert convert) {
    gl_context_record *ctx = vorn_current();
    if (pname == GL_CURRENT_VERTEX_ATTRIB) {
        const float *v = current_vertex_attrib(ctx, index, name);
        if (v == nullptr) return;
        for (int i = 0; i < 4; ++i) params[i] = convert(v[i]);
        return;
    }
    int64_t value;
    // The answer passes through uint32_t, so a divisor of 4294967295 reaches a float or double
    // caller as a large positive number and a GLint caller as -1.
    if (vertex_attrib_state(ctx, ctx->array.vao, index, pname, name, &value))
        params[0] = static_cast<T>(static_cast<uint32_t>(value));
}

// Copies the bits of a stored word instead of converting its value: 1.0f comes out as 0x3F800000.
// memcpy does this without breaking the aliasing rules.
template <typename T>
T raw_word(float f) {
    T t;
    memcpy(&t, &f, sizeof t);
    return t;
}

// Interleaved-array formats: which components, their sizes, the colour type and the offsets.
struct interleaved_layout {
    // Offsets and default_stride are in bytes. The offset of a component the format lacks is 0 and
    // is not read, because its has_ flag is tested first.
    GLenum format;
    uint8_t has_tex, has_color, has_normal;
    GLint tex_size, color_size, vertex_size;
    GLenum color_type;
    int32_t color_offset, normal_offset, vertex_offset, default_stride;
};

constexpr int32_t F = 4;  // bytes of a float
constexpr int32_t C = 4 * 1;  // four unsigned-byte colour components
// Rows are positional and tightly packed. GL_T2F_C3F_V3F, for example, has texture coordinates at
// 0, colour at 8, position at 20 and a default stride of 32. A new row must keep the texture
// coordinates at offset 0, since the table has no field for their place.
constexpr interleaved_layout kInterleaved[] = {
    {GL_V2F, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2 * F},
    {GL_V3F, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3 * F},
    {GL_C4UB_V2F, 0, 1, 0, 0, 4, 2, GL_UNSIGNED_BYTE, 0, 0, C, C + 2 * F},
    {GL_C4UB_V3F, 0, 1, 0, 0, 4, 3, GL_UNSIGNED_BYTE, 0, 0, C, C + 3 * F},
    {GL_C3F_V3F, 0, 1, 0, 0, 3, 3, GL_FLOAT, 0, 0, 3 * F, 6 * F},
    {GL_N3F_V3F, 0, 0, 1, 0, 0, 3, 0, 0, 0, 3 * F, 6 * F},
    {GL_C4F_N3F_V3F, 0, 1, 1, 0, 4, 3, GL_FLOAT, 0, 4 * F, 7 * F, 10 * F},
    {GL_T2F_V3F, 1, 0, 0, 2, 0, 3, 0, 0, 0, 2 * F, 5 * F},
    {GL_T4F_V4F, 1, 0, 0, 4, 0, 4, 0, 0, 0, 4 * F, 8 * F},
    {GL_T2F_C4UB_V3F, 1, 1, 0, 2, 4, 3, GL_UNSIGNED_BYTE, 2 * F, 0, C + 2 * F, C + 5 * F},
    {GL_T2F_C3F_V3F, 1, 1, 0, 2, 3, 3, GL_FLOAT, 2 * F, 0, 5 * F, 8 * F},
    {GL_T2F_N3F_V3F, 1, 0, 1, 2, 0, 3, 0, 0, 2 * F, 5 * F, 8 * F},
    {GL_T2F_C4F_N3F_V3F, 1, 1, 1, 2, 4, 3, GL_FLOAT, 2 * F, 6 * F, 9 * F, 12 * F},
    {GL_T4F_C4F_N3F_V4F, 1, 1, 1, 4, 4, 4, GL_FLOAT, 4 * F, 8 * F, 11 * F, 15 * F},
};

}  // namespace

void GLAPIENTRY _vorn_GetVertexAttribfv(GLuint index, GLenum pname, GLfloat *params) {
    get_vertex_attrib(index, pname, params, "glGetVertexAttribfv", [](float f) { return f; });
}
void GLAPIENTRY _vorn_GetVertexAttribdv(GLuint index, GLenum pname, GLdouble *params) {
    get_vertex_attrib(index, pname, params, "glGetVertexAttribdv", [](float f) { return double{f}; });
}
// Unlike glGetVertexAttribdv, which widens four stored floats, this copies the stored words out as
// doubles without conversion.
void GLAPIENTRY _vorn_GetVertexAttribLdv(GLuint index, GLenum pname, GLdouble *params) {
    gl_context_record *ctx = vorn_current();
    if (pname == GL_CURRENT_VERTEX_ATTRIB) {
        const float *v = current_vertex_attrib(ctx, index, "glGetVertexAttribLdv");
        if (v != nullptr) memcpy(params, v, 4 * sizeof(double));  // eight words hold four doubles
        return;
    }
    int64_t value;
    if (vertex_attrib_state(ctx, ctx->array.vao, index, pname, "glGetVertexAttribLdv", &value))
        params[0] = static_cast<double>(static_cast<uint32_t>(value));
}
void GLAPIENTRY _vorn_GetVertexAttribiv(GLuint index, GLenum pname, GLint *params) {
    // Truncates toward zero, so 1.9 gives 1. Values outside the int range are pinned to its ends
    // and NaN gives 0, because casting such a float to int is undefined in C++.
    get_vertex_attrib(index, pname, params, "glGetVertexAttribiv",
                      [](float f) { return f >= 2147483647.0f ? INT32_MAX : f <= -2147483648.0f ? INT32_MIN
                                                                         : f != f ? 0 : static_cast<GLint>(f); });
}
// The integer queries return the stored bits unconverted, so an integer written into the words
// comes back exactly.
void GLAPIENTRY _vorn_GetVertexAttribIiv(GLuint index, GLenum pname, GLint *params) {
    get_vertex_attrib(index, pname, params, "glGetVertexAttribIiv", raw_word<GLint>);
}
void GLAPIENTRY _vorn_GetVertexAttribIuiv(GLuint index, GLenum pname, GLuint *params) {
    get_vertex_attrib(index, pname, params, "glGetVertexAttribIuiv", raw_word<GLuint>);
}

// The index is tested before the pname, so a call wrong in both reports GL_INVALID_VALUE; pointer
// is written on success alone.
void GLAPIENTRY _vorn_GetVertexAttribPointerv(GLuint index, GLenum pname, void **pointer) {
    gl_context_record *ctx = vorn_current();
    if (index >= vbo_max_vertex_attribs(ctx)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGetVertexAttribPointerARB(index)");
        return;
    }
    if (pname != GL_VERTEX_ATTRIB_ARRAY_POINTER) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetVertexAttribPointerARB(pname)");
        return;
    }
    *pointer = const_cast<uint8_t *>(ctx->array.vao->formats[VBO_ATTRIB_GENERIC0 + index].client_pointer);
}

// The meaning of index depends on pname: for the four GL_VERTEX_BINDING_ names it is a binding
// number, checked against the binding limit, and otherwise an attribute number, checked in
// vertex_attrib_state.
void GLAPIENTRY _vorn_GetVertexArrayIndexediv(GLuint vaobj, GLuint index, GLenum pname, GLint *param) {
    gl_context_record *ctx = vorn_current();
    const char *name = "glGetVertexArrayIndexediv";
    gl_array_object *vao = _vorn_vao_lookup_for_dsa(ctx, vaobj, name);
    if (vao == nullptr) return;
    switch (pname) {
    case GL_VERTEX_BINDING_DIVISOR:
    case GL_VERTEX_BINDING_OFFSET:
    case GL_VERTEX_BINDING_STRIDE:
    case GL_VERTEX_BINDING_BUFFER: {
        // A binding index past the limit is refused before any binding is read.
        if (index >= static_cast<uint32_t>(ctx->limits.max_vertex_attrib_bindings)) {
            _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(index=%u)", name, index);
            return;
        }
        const gl_array_buffer_binding &b = vao->bindings[VBO_ATTRIB_GENERIC0 + index];
        // The offset is cut to its low 32 bits to fit a GLint: 0x100000010 answers 0x10.
        // glGetVertexArrayIndexed64iv returns it whole.
        if (pname == GL_VERTEX_BINDING_DIVISOR) *param = static_cast<GLint>(b.instance_divisor);
        else if (pname == GL_VERTEX_BINDING_OFFSET) *param = static_cast<GLint>(static_cast<uint32_t>(b.offset));
        else if (pname == GL_VERTEX_BINDING_STRIDE) *param = b.stride;
        else *param = static_cast<GLint>(b.buffer->name);
        return;
    }
    default: break;
    }
    int64_t value;
    if (vertex_attrib_state(ctx, vao, index, pname, name, &value)) *param = static_cast<GLint>(value);
}

void GLAPIENTRY _vorn_GetVertexArrayIndexed64iv(GLuint vaobj, GLuint index, GLenum pname, GLint64 *param) {
    gl_context_record *ctx = vorn_current();
    gl_array_object *vao = _vorn_vao_lookup_for_dsa(ctx, vaobj, "glGetVertexArrayIndexed64iv");
    if (vao == nullptr) return;
    if (pname != GL_VERTEX_BINDING_OFFSET) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGetVertexArrayIndexed64iv(pname != GL_VERTEX_BINDING_OFFSET)");
        return;
    }
    const int32_t max = ctx->limits.max_vertex_attrib_bindings;
    if (index >= static_cast<uint32_t>(max)) {
        _vorn_record_error(ctx, GL_INVALID_VALUE,
                           "glGetVertexArrayIndexed64iv(index %d >= the value of GL_MAX_VERTEX_ATTRIB_BINDINGS (%d))",
                           static_cast<int>(index), max);
        return;
    }
    *param = vao->bindings[VBO_ATTRIB_GENERIC0 + index].offset;
}

void GLAPIENTRY _vorn_InterleavedArrays(GLenum format, GLsizei stride, const void *pointer) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    if (stride < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glInterleavedArrays(stride)");
        return;
    }
    // Stride and format are both settled before an array is touched, so a refused call leaves the
    // array state as it was.
    const interleaved_layout *l = nullptr;
    for (const interleaved_layout &row : kInterleaved)
        if (row.format == format) l = &row;
    if (l == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glInterleavedArrays(format)");
        return;
    }
    // The packed stride must be filled in here. Passed on as 0, it would make each pointer call
    // use its own element size: for GL_T2F_V3F the texture coordinates would step by 8 bytes
    // instead of 20.
    if (stride == 0) stride = l->default_stride;
    // With an array buffer bound the pointer is a byte offset, often 0: the component offsets
    // are added as numbers, never to a null pointer.
    const uintptr_t base = reinterpret_cast<uintptr_t>(pointer);
    const auto at = [base](int32_t offset) {
        return reinterpret_cast<const void *>(base + static_cast<uintptr_t>(offset));
    };
    // No layout carries edge flags or colour indices, so both arrays are switched off; fog and
    // secondary colour arrays are left alone.
    _vorn_set_client_array_enable(ctx, GL_EDGE_FLAG_ARRAY, GL_FALSE);
    _vorn_set_client_array_enable(ctx, GL_INDEX_ARRAY, GL_FALSE);
    _vorn_set_client_array_enable(ctx, GL_TEXTURE_COORD_ARRAY, l->has_tex);
    // Texture coordinates start each element, so the pointer is passed unshifted. The call acts on
    // the client active texture unit, and the other units keep their arrays.
    if (l->has_tex) _vorn_TexCoordPointer(l->tex_size, GL_FLOAT, stride, pointer);
    _vorn_set_client_array_enable(ctx, GL_COLOR_ARRAY, l->has_color);
    if (l->has_color) _vorn_ColorPointer(l->color_size, l->color_type, stride, at(l->color_offset));
    _vorn_set_client_array_enable(ctx, GL_NORMAL_ARRAY, l->has_normal);
    if (l->has_normal) _vorn_NormalPointer(GL_FLOAT, stride, at(l->normal_offset));
    _vorn_set_client_array_enable(ctx, GL_VERTEX_ARRAY, GL_TRUE);
    _vorn_VertexPointer(l->vertex_size, GL_FLOAT, stride, at(l->vertex_offset));
}

void GLAPIENTRY _vorn_LockArraysEXT(GLint first, GLsizei count) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    if (first < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glLockArraysEXT(first)");
        return;
    }
    // A zero count has to be refused because locked_count != 0 is what marks the arrays as locked.
    if (count <= 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glLockArraysEXT(count)");
        return;
    }
    // Locks do not nest: a second lock is an error and leaves the first range in place.
    if (ctx->array.locked_count != 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glLockArraysEXT(reentry)");
        return;
    }
    ctx->array.locked_first = static_cast<uint32_t>(first);
    ctx->array.locked_count = static_cast<uint32_t>(count);
    ctx->new_state |= DIRTY_ARRAY;
}

void GLAPIENTRY _vorn_UnlockArraysEXT(void) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    if (ctx->array.locked_count == 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glUnlockArraysEXT(reexit)");
        return;
    }
    ctx->array.locked_first = ctx->array.locked_count = 0;
    ctx->new_state |= DIRTY_ARRAY;
}

void GLAPIENTRY _vorn_PrimitiveRestartIndex(GLuint index) {
    gl_context_record *ctx = vorn_current();
    if (!ctx->extensions.NV_primitive_restart && ctx->version < 31) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glPrimitiveRestartIndexNV()");
        return;
    }
    // An unchanged index returns before the flush, so repeating the call costs nothing and raises
    // no dirty flag.
    if (ctx->array.restart_index == index) return;
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_TRANSFORM;
    ctx->array.restart_index = index;
}

void GLAPIENTRY _vorn_MultiDrawArrays(GLenum mode, const GLint *first, const GLsizei *count, GLsizei drawcount) {
    gl_context_record *ctx = vorn_current();
    vorn_flush_stored_vertices(ctx);
    if (drawcount < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glMultiDrawArrays(primcount < 0)");
        return;
    }
    // Sub-draws with a zero or negative count are skipped silently. The dispatch table is fetched
    // again for each draw, so a table switched by one draw is used by the next.
    for (GLsizei i = 0; i < drawcount; ++i)
        if (count[i] > 0) dispatch_get_DrawArrays(dispatch_current_table())(mode, first[i], count[i]);
}

namespace {

// Calls draw (i, mode) for every sub-draw with a positive count; the mode of sub-draw i is the
// 32-bit value at modes + i x modestride. A negative number of draws is refused.
template <typename Draw>
void for_each_mode(const char *name, const GLenum *mode, const GLsizei *count, GLsizei primcount, GLint modestride,
                   Draw draw) {
    gl_context_record *ctx = vorn_current();
    // The flush comes before the count test, so stored vertices go out even when the call is then
    // refused.
    vorn_flush_stored_vertices(ctx);
    if (primcount < 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "%s(primcount < 0)", name);
        return;
    }
    const uint8_t *modes = reinterpret_cast<const uint8_t *>(mode);
    for (GLsizei i = 0; i < primcount; ++i) {
        // The count is tested first, so the mode of a skipped sub-draw is not read.
        if (count[i] <= 0) continue;
        uint32_t m;
        // modestride is in bytes and need not be a multiple of four, hence memcpy. The widening
        // keeps the product from overflowing 32 bits on 64-bit builds, and a stride of 0 gives
        // each sub-draw the first mode.
        memcpy(&m, modes + static_cast<ptrdiff_t>(i) * modestride, sizeof m);
        draw(i, m);
    }
}

}  // namespace

void GLAPIENTRY _vorn_MultiModeDrawArraysIBM(const GLenum *mode, const GLint *first, const GLsizei *count,
                                             GLsizei primcount, GLint modestride) {
    for_each_mode("glMultiModeDrawArraysIBM", mode, count, primcount, modestride, [&](GLsizei i, GLenum m) {
        dispatch_get_DrawArrays(dispatch_current_table())(m, first[i], count[i]);
    });
}

void GLAPIENTRY _vorn_MultiModeDrawElementsIBM(const GLenum *mode, const GLsizei *count, GLenum type,
                                               const void *const *indices, GLsizei primcount, GLint modestride) {
    for_each_mode("glMultiModeDrawElementsIBM", mode, count, primcount, modestride, [&](GLsizei i, GLenum m) {
        dispatch_get_DrawElements(dispatch_current_table())(m, count[i], type, indices[i]);
    });
}
