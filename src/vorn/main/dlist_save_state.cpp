// Compile functions of the state calls that convert their arguments, take vectors or differ
// from the plain protocol: list calls, clears, fog, lights, matrices, evaluators, pixel maps,
// point, texture and raster-position state.
#include "vorn/main/dlist_save.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/pbo.h"
#include "vorn/main/pixel_store.h"
#include "vorn/vbo/eval.h"

namespace {

// An integer colour component as a float: (2i + 1) / (2^32 - 2).
float signed_norm(GLint i) {
    // The range maps onto -1 to 1 with no exact zero: 0 gives about 2.3e-10, 2147483647 gives 1.0
    // and -2147483648 gives -1.0. The sum is done in float, so large inputs are rounded before the
    // double multiplication.
    const float t = 2.0f * static_cast<float>(i) + 1.0f;
    return static_cast<float>(static_cast<double>(t) * (1.0 / 4294967294.0));
}
// Unsigned values map onto 0 to 1, and here 0 stays exactly 0. The product is formed in double and
// rounded to float once, at the end.
float unsigned_norm32(GLuint u) { return static_cast<float>(static_cast<double>(u) * (1.0 / 4294967295.0)); }
float unsigned_norm16(GLushort u) { return static_cast<float>(u) * (1.0f / 65535.0f); }

// One instruction of `count` leading enum nodes followed by four value nodes, the values
// beyond `taken` set to 0 (an instruction is self-contained).
template <class T>
void store_head_and_values(gl_context_record *ctx, int32_t op, const GLuint *head, uint32_t heads, const T *values,
                           uint32_t taken, uint32_t slots) {
    // Payload size follows from the node counts: fog has one head and four slots, 20 bytes; a
    // light has two heads and four slots, 24 bytes; a point parameter has one head and three
    // slots, 16 bytes.
    gl_list_node *n = _vorn_list_alloc_instruction(ctx, op, 4 * (heads + slots), false);
    if (n == nullptr) return;
    for (uint32_t i = 0; i < heads; ++i) n[1 + i].ui = head[i];
    for (uint32_t i = 0; i < slots; ++i) {
        T v{};
        // Values past `taken` are not read, since the caller's array may end there. With `taken`
        // 0, as for an unknown light pname, `values` is not touched and every slot becomes zero.
        if (i < taken) v = values[i];
        // A bit copy, so the same code stores integers and floats; T has to be four bytes wide.
        memcpy(&n[1 + heads + i], &v, 4);
    }
}

// Records sixteen floats and reports whether the caller may go on to execute. False means that the
// prologue refused the call; a failed allocation still returns true, because the immediate call
// does not depend on the list.
bool record_matrix(gl_context_record *ctx, int32_t op, const GLfloat *m) {
    if (!list_save_prologue(ctx)) return false;
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, op, 64, false))
        for (int i = 0; i < 16; ++i) n[1 + i].f = m[i];
    return true;
}

// Converts sixteen values to floats in column-major order, transposing on request. For row 0,
// column 3, the x translation of a column-major matrix, out[12] comes from m[12] without
// transposing and from m[3] with it.
template <class T>
void round_matrix(const T *m, GLfloat out[16], bool transpose) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[c * 4 + r] = static_cast<GLfloat>(transpose ? m[r * 4 + c] : m[c * 4 + r]);
}

}  // namespace

// ---- list calls and clears ----

void GLAPIENTRY save_CallList(GLuint list) {
    gl_context_record *ctx = vorn_current();
    // glCallList is legal between glBegin and glEnd, so this flushes directly instead of going
    // through list_save_prologue, which can refuse a call.
    list_save_flush(ctx);
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_CALL_LIST, 4, false)) n[1].ui = list;
    // The called list may change any state, so what the compiler believed to be current no longer
    // holds. Without the reset a later call such as save_ShadeModel could be dropped as redundant
    // when it is not.
    save_reset_known_state(ctx);
    if (list_executing(ctx)) _vorn_CallList(list);
}

// Unrolls the array into one instruction for each list, translating the ids now because the
// caller's array need not outlive the call. A count of zero or less records no instruction, but
// the executed call still receives it.
void GLAPIENTRY save_CallLists(GLsizei count, GLenum type, const void *lists) {
    gl_context_record *ctx = vorn_current();
    list_save_flush(ctx);
    // The accepted types are consecutive enums from GL_BYTE to GL_4_BYTES, so a range test covers
    // them all.
    const bool invalid = type < GL_BYTE || type > GL_4_BYTES;
    for (GLsizei i = 0; i < count; ++i) {
        if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_CALL_LISTS, 8, false)) {
            // With a bad type the array cannot be interpreted and is not read. Each instruction
            // then carries id 0 and a flag of 1 in n[2], which keeps the error in the list for
            // replay.
            n[1].i = invalid ? 0 : translate_list_id(i, type, lists);
            n[2].ui = invalid ? 1 : 0;
        }
    }
    // One reset after the loop is enough, as nothing inside it consults the known state.
    save_reset_known_state(ctx);
    if (list_executing(ctx)) _vorn_CallLists(count, type, lists);
}

// Recorded as the separate form with the same factors for colour and alpha, so glBlendFunc needs
// no opcode here.
void GLAPIENTRY save_BlendFunc(GLenum sfactor, GLenum dfactor) { save_BlendFuncSeparate(sfactor, dfactor, sfactor, dfactor); }

namespace {
// Common body of the three glClearBuffer forms. `value` has the type of the entry point and its
// bits are stored unchanged, so the opcode must say whether a replay reads int, unsigned or float.
template <class T, class Exec>
void save_clear_buffer(int32_t op, GLenum buffer, GLint drawbuffer, const T *value, Exec exec) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    const GLuint head[2] = {buffer, static_cast<GLuint>(drawbuffer)};
    // A colour clear reads four values; for other buffers the caller may pass just one, so one is
    // read and three zeros are stored.
    store_head_and_values(ctx, op, head, 2, value, buffer == GL_COLOR ? 4 : 1, 4);
    if (list_executing(ctx)) exec(ctx);
}
}  // namespace

void GLAPIENTRY save_ClearBufferiv(GLenum buffer, GLint drawbuffer, const GLint *value) {
    save_clear_buffer(LIST_OP_CLEAR_BUFFER_IV, buffer, drawbuffer, value, [&](gl_context_record *ctx) {
        dispatch_get_ClearBufferiv(ctx->exec_table)(buffer, drawbuffer, value);
    });
}
void GLAPIENTRY save_ClearBufferuiv(GLenum buffer, GLint drawbuffer, const GLuint *value) {
    save_clear_buffer(LIST_OP_CLEAR_BUFFER_UIV, buffer, drawbuffer, value, [&](gl_context_record *ctx) {
        dispatch_get_ClearBufferuiv(ctx->exec_table)(buffer, drawbuffer, value);
    });
}
void GLAPIENTRY save_ClearBufferfv(GLenum buffer, GLint drawbuffer, const GLfloat *value) {
    save_clear_buffer(LIST_OP_CLEAR_BUFFER_FV, buffer, drawbuffer, value, [&](gl_context_record *ctx) {
        dispatch_get_ClearBufferfv(ctx->exec_table)(buffer, drawbuffer, value);
    });
}

void GLAPIENTRY save_ClipPlane(GLenum plane, const GLdouble *equation) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_CLIP_PLANE, 20, false)) {
        n[1].ui = plane;
        // The list holds the plane in floats, while the executed call gets the caller's doubles.
        // In compile-and-execute mode the two can differ by this rounding.
        for (int i = 0; i < 4; ++i) n[2 + i].f = static_cast<GLfloat>(equation[i]);
    }
    if (list_executing(ctx)) dispatch_get_ClipPlane(ctx->exec_table)(plane, equation);
}

void GLAPIENTRY save_EvalMesh1(GLenum mode, GLint i1, GLint i2) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_EVAL_MESH1, 12, false)) {
        n[1].ui = mode;
        n[2].i = i1;
        n[3].i = i2;
    }
    if (list_executing(ctx)) {
        // The scope object lasts to the end of the block and so covers the dispatched call. It has
        // to be declared before the dispatch, and as a named variable: an unnamed temporary would
        // be destroyed at once.
        list_exec_scope exec(ctx);
        dispatch_get_EvalMesh1(ctx->exec_table)(mode, i1, i2);
    }
}

void GLAPIENTRY save_EvalMesh2(GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_EVAL_MESH2, 20, false)) {
        n[1].ui = mode;
        n[2].i = i1;
        n[3].i = i2;
        n[4].i = j1;
        n[5].i = j2;
    }
    if (list_executing(ctx)) {
        // Same scope as in save_EvalMesh1, held while the mesh is evaluated.
        list_exec_scope exec(ctx);
        dispatch_get_EvalMesh2(ctx->exec_table)(mode, i1, i2, j1, j2);
    }
}

// ---- fog, lights and the light model ----

void GLAPIENTRY save_Fogfv(GLenum pname, const GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    // GL_FOG_COLOR is the one name that copies four values. Any other name, valid or not, copies
    // one, so `params` must point to at least one value.
    store_head_and_values(ctx, LIST_OP_FOG, &pname, 1, params, pname == GL_FOG_COLOR ? 4 : 1, 4);
    if (list_executing(ctx)) dispatch_get_Fogfv(ctx->exec_table)(pname, params);
}
void GLAPIENTRY save_Fogf(GLenum pname, GLfloat param) {
    const GLfloat v[4] = {param, 0.0f, 0.0f, 0.0f};
    save_Fogfv(pname, v);
}
// Converts to floats and hands over to save_Fogfv, which does both the recording and the
// executing. The executed call is therefore the float one.
void GLAPIENTRY save_Fogiv(GLenum pname, const GLint *params) {
    GLfloat v[4] = {};
    // GL_FOG_INDEX to GL_FOG_MODE are consecutive enums, and GL_FOG_COLOR lies just after them.
    // These scalars convert by value: GL_LINEAR, 9729, becomes 9729.0. Scaling them like a colour
    // would destroy the enum.
    if ((pname >= GL_FOG_INDEX && pname <= GL_FOG_MODE) || pname == GL_FOG_COORDINATE_SOURCE)
        v[0] = static_cast<GLfloat>(params[0]);
    else if (pname == GL_FOG_COLOR)
        for (int i = 0; i < 4; ++i) v[i] = signed_norm(params[i]);
    // A name matched by neither branch is passed on with zeros, without reading `params`, so that
    // the float form still sees the bad name.
    save_Fogfv(pname, v);
}
// The scalar forms read one value; a vector name given to them reads the padding, never past it.
void GLAPIENTRY save_Fogi(GLenum pname, GLint param) {
    const GLint v[4] = {param, 0, 0, 0};
    save_Fogiv(pname, v);
}

namespace {
// Gives the number of values a light pname takes. It limits what save_Lightfv copies and what
// save_Lightiv reads from the caller, so too large a result would read past the caller's array.
uint32_t light_value_count(GLenum pname) {
    // The enums run consecutively: ambient, diffuse, specular, position, then spot direction, then
    // the five scalars from spot exponent to quadratic attenuation.
    if (pname >= GL_AMBIENT && pname <= GL_POSITION) return 4;
    if (pname == GL_SPOT_DIRECTION) return 3;
    if (pname >= GL_SPOT_EXPONENT && pname <= GL_QUADRATIC_ATTENUATION) return 1;
    // Zero for an unknown name means no value is read for the list; the instruction still records
    // the name, with four zeros.
    return 0;
}
}  // namespace

void GLAPIENTRY save_Lightfv(GLenum light, GLenum pname, const GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    const GLuint head[2] = {light, pname};
    store_head_and_values(ctx, LIST_OP_LIGHT, head, 2, params, light_value_count(pname), 4);
    if (list_executing(ctx)) dispatch_get_Lightfv(ctx->exec_table)(light, pname, params);
}
void GLAPIENTRY save_Lightf(GLenum light, GLenum pname, GLfloat param) {
    const GLfloat v[4] = {param, 0.0f, 0.0f, 0.0f};
    save_Lightfv(light, pname, v);
}
void GLAPIENTRY save_Lightiv(GLenum light, GLenum pname, const GLint *params) {
    GLfloat v[4] = {};
    const uint32_t count = light_value_count(pname);
    // Only the three colours are normalized. Position and spot direction are coordinates and
    // convert by value: a position of 10 becomes 10.0, while an ambient of 2147483647 becomes 1.0.
    const bool colour = pname >= GL_AMBIENT && pname <= GL_SPECULAR;
    for (uint32_t i = 0; i < count; ++i) v[i] = colour ? signed_norm(params[i]) : static_cast<GLfloat>(params[i]);
    save_Lightfv(light, pname, v);
}
void GLAPIENTRY save_Lighti(GLenum light, GLenum pname, GLint param) {
    const GLint v[4] = {param, 0, 0, 0};
    save_Lightiv(light, pname, v);
}

void GLAPIENTRY save_LightModelfv(GLenum pname, const GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    // The ambient colour takes four values and every other name one, the rest of the slots being
    // zero.
    store_head_and_values(ctx, LIST_OP_LIGHT_MODEL, &pname, 1, params, pname == GL_LIGHT_MODEL_AMBIENT ? 4 : 1, 4);
    if (list_executing(ctx)) dispatch_get_LightModelfv(ctx->exec_table)(pname, params);
}
void GLAPIENTRY save_LightModelf(GLenum pname, GLfloat param) {
    const GLfloat v[4] = {param, 0.0f, 0.0f, 0.0f};
    save_LightModelfv(pname, v);
}
void GLAPIENTRY save_LightModeliv(GLenum pname, const GLint *params) {
    GLfloat v[4] = {};
    // Flags and the colour-control enum convert by value, the ambient colour is normalized, and an
    // unknown name goes on as zeros.
    if (pname == GL_LIGHT_MODEL_LOCAL_VIEWER || pname == GL_LIGHT_MODEL_TWO_SIDE || pname == GL_LIGHT_MODEL_COLOR_CONTROL)
        v[0] = static_cast<GLfloat>(params[0]);
    else if (pname == GL_LIGHT_MODEL_AMBIENT)
        for (int i = 0; i < 4; ++i) v[i] = signed_norm(params[i]);
    save_LightModelfv(pname, v);
}
void GLAPIENTRY save_LightModeli(GLenum pname, GLint param) {
    const GLint v[4] = {param, 0, 0, 0};
    save_LightModeliv(pname, v);
}

// ---- matrices: every form records LIST_OP_LOAD_MATRIX or LIST_OP_MULT_MATRIX of floats ----

void GLAPIENTRY save_LoadMatrixf(const GLfloat *m) {
    gl_context_record *ctx = vorn_current();
    // The short circuit matters: when the prologue refuses, the matrix must be neither recorded
    // nor executed.
    if (record_matrix(ctx, LIST_OP_LOAD_MATRIX, m) && list_executing(ctx)) dispatch_get_LoadMatrixf(ctx->exec_table)(m);
}
void GLAPIENTRY save_MultMatrixf(const GLfloat *m) {
    gl_context_record *ctx = vorn_current();
    if (record_matrix(ctx, LIST_OP_MULT_MATRIX, m) && list_executing(ctx)) dispatch_get_MultMatrixf(ctx->exec_table)(m);
}
void GLAPIENTRY save_LoadMatrixd(const GLdouble *m) {
    GLfloat f[16];
    // Rounds into a local array. That is enough because save_LoadMatrixf copies the floats into
    // the list and finishes any execution before it returns. The executed matrix is the rounded
    // one too.
    round_matrix(m, f, false);
    save_LoadMatrixf(f);
}
void GLAPIENTRY save_MultMatrixd(const GLdouble *m) {
    GLfloat f[16];
    round_matrix(m, f, false);
    save_MultMatrixf(f);
}
void GLAPIENTRY save_LoadTransposeMatrixf(const GLfloat *m) {
    GLfloat f[16];
    // Transposes before recording, so the list holds one layout and a replay needs no transpose
    // opcode.
    round_matrix(m, f, true);
    save_LoadMatrixf(f);
}
void GLAPIENTRY save_LoadTransposeMatrixd(const GLdouble *m) {
    GLfloat f[16];
    round_matrix(m, f, true);
    save_LoadMatrixf(f);
}
void GLAPIENTRY save_MultTransposeMatrixf(const GLfloat *m) {
    GLfloat f[16];
    round_matrix(m, f, true);
    save_MultMatrixf(f);
}
void GLAPIENTRY save_MultTransposeMatrixd(const GLdouble *m) {
    GLfloat f[16];
    round_matrix(m, f, true);
    save_MultMatrixf(f);
}
// The double forms of rotate, scale and translate round their arguments and leave recording and
// executing to the float forms.
void GLAPIENTRY save_Rotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
    save_Rotatef(static_cast<GLfloat>(angle), static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}
void GLAPIENTRY save_Scaled(GLdouble x, GLdouble y, GLdouble z) {
    save_Scalef(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}
void GLAPIENTRY save_Translated(GLdouble x, GLdouble y, GLdouble z) {
    save_Translatef(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}

// ---- evaluator maps and grids ----

namespace {
// Records a one-dimensional evaluator map. The control points are packed into a float array for
// the list, since the caller's array need not outlive the call; `pack` is chosen to match T.
// Execution passes the caller's original points and stride.
template <class T, class Exec>
void save_map1(GLenum target, T u1, T u2, GLint stride, GLint order, const T *points, float *(*pack)(GLenum, GLint, GLint, const T *), Exec exec) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_MAP1, 28, false)) {
        n[1].ui = target;
        n[2].f = static_cast<GLfloat>(u1);
        n[3].f = static_cast<GLfloat>(u2);
        // The caller's stride is not recorded. This node holds the component count, the step
        // between points once they are packed: 3 for GL_MAP1_VERTEX_3, whatever stride came in.
        n[4].i = static_cast<GLint>(_vorn_eval_map_component_count(target));
        n[5].i = order;
        // Packing waits until the instruction exists, so a failed allocation leaves no packed
        // array without a holder. The pointer takes nodes 6 and 7, the last of the 28 bytes.
        list_set_ptr(n + 6, pack(target, stride, order, points));
    }
    if (list_executing(ctx)) exec(ctx);
}

// The two-dimensional counterpart of save_map1. Eleven nodes hold the target, the u and v ranges,
// the strides of the packed points, both orders and the pointer to them.
template <class T, class Exec>
void save_map2(GLenum target, T u1, T u2, GLint ustride, GLint uorder, T v1, T v2, GLint vstride, GLint vorder,
               const T *points, float *(*pack)(GLenum, GLint, GLint, GLint, GLint, const T *), Exec exec) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_MAP2, 44, false)) {
        const GLint components = static_cast<GLint>(_vorn_eval_map_component_count(target));
        n[1].ui = target;
        n[2].f = static_cast<GLfloat>(u1);
        n[3].f = static_cast<GLfloat>(u2);
        n[4].f = static_cast<GLfloat>(v1);
        n[5].f = static_cast<GLfloat>(v2);
        // Strides of the packed array, in floats, with v running fastest. For three components,
        // uorder 5 and vorder 4, a step in u is 12 floats, a step in v is 3, and the whole array
        // is 60. The caller's strides would be wrong for it.
        n[6].i = components * vorder;
        n[7].i = components;
        n[8].i = uorder;
        n[9].i = vorder;
        // Packed after the allocation for the same reason as in save_map1; the pointer fills nodes
        // 10 and 11.
        list_set_ptr(n + 10, pack(target, ustride, uorder, vstride, vorder, points));
    }
    if (list_executing(ctx)) exec(ctx);
}
}  // namespace

void GLAPIENTRY save_Map1f(GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order, const GLfloat *points) {
    save_map1(target, u1, u2, stride, order, points, _vorn_pack_map1_points_f, [&](gl_context_record *ctx) {
        dispatch_get_Map1f(ctx->exec_table)(target, u1, u2, stride, order, points);
    });
}
// The list gets the range and points as floats, while an immediate call still goes to glMap1d with
// full double precision.
void GLAPIENTRY save_Map1d(GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order, const GLdouble *points) {
    save_map1(target, u1, u2, stride, order, points, _vorn_pack_map1_points_d, [&](gl_context_record *ctx) {
        dispatch_get_Map1d(ctx->exec_table)(target, u1, u2, stride, order, points);
    });
}
void GLAPIENTRY save_Map2f(GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1, GLfloat v2,
                           GLint vstride, GLint vorder, const GLfloat *points) {
    save_map2(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points, _vorn_pack_map2_points_f,
              [&](gl_context_record *ctx) {
                  dispatch_get_Map2f(ctx->exec_table)(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
              });
}
void GLAPIENTRY save_Map2d(GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder, GLdouble v1,
                           GLdouble v2, GLint vstride, GLint vorder, const GLdouble *points) {
    save_map2(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points, _vorn_pack_map2_points_d,
              [&](gl_context_record *ctx) {
                  dispatch_get_Map2d(ctx->exec_table)(target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
              });
}
// Rounds the range and delegates, so an immediate call also runs the float form, unlike
// save_Map1d.
void GLAPIENTRY save_MapGrid1d(GLint un, GLdouble u1, GLdouble u2) {
    save_MapGrid1f(un, static_cast<GLfloat>(u1), static_cast<GLfloat>(u2));
}
void GLAPIENTRY save_MapGrid2d(GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2) {
    save_MapGrid2f(un, static_cast<GLfloat>(u1), static_cast<GLfloat>(u2), vn, static_cast<GLfloat>(v1),
                   static_cast<GLfloat>(v2));
}

// ---- pixel maps and transfer ----

void GLAPIENTRY save_PixelMapfv(GLenum map, GLsizei mapsize, const GLfloat *values) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_PIXEL_MAP, 16, false)) {
        n[1].ui = map;
        n[2].i = mapsize;
        // The byte count is computed in 64 bits: a mapsize of 1073741824 times 4 would overflow a
        // 32-bit int. A size of zero or less, or null values, stores a null table and keeps the
        // size as given.
        list_set_ptr(n + 3, mapsize > 0 && values != nullptr ? list_memdup(values, int64_t{mapsize} * 4) : nullptr);
    }
    if (list_executing(ctx)) dispatch_get_PixelMapfv(ctx->exec_table)(map, mapsize, values);
}

namespace {
// The integer pixel maps record their values as floats. Only a table size of 1-256 is
// converted; any other size records a null table (the replayed glPixelMapfv refuses the
// size). A bound unpack buffer is read after a bounds check, as the executed call reads it.
template <class T>
void save_pixel_map_integers(GLenum map, GLsizei mapsize, const T *values, float (*norm)(T)) {
    gl_context_record *ctx = vorn_current();
    float converted[256];
    const GLfloat *table = nullptr;
    // The limit is also the capacity of `converted`, so it must not be raised without enlarging
    // that array.
    if (mapsize >= 1 && mapsize <= 256) {
        const T *source = values;
        const gl_pixel_packing *unpack = &ctx->unpack;
        const bool from_buffer = _vorn_packing_has_buffer(unpack);
        if (from_buffer) {
            // The element type follows from the width of T, four bytes for GLuint and two for
            // GLushort, so that the bounds check measures the right number of bytes.
            const GLenum type = sizeof(T) == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
            // With a buffer bound, `values` is an offset into it and not an address, so it must
            // not be dereferenced directly. Failing the bounds check gives a null source, which
            // skips the conversion and leaves the table null.
            source = _vorn_pbo_access_in_bounds(1, unpack, mapsize, 1, 1, GL_INTENSITY, type, INT32_MAX, values)
                         ? static_cast<const T *>(_vorn_pbo_map_for_unpack(ctx, unpack, values))
                         : nullptr;
        }
        if (source != nullptr) {
            // These two maps yield colour or stencil indices, which keep their value; the others
            // yield colour components and are normalized. A GLushort of 65535 stays 65535.0 in
            // GL_PIXEL_MAP_I_TO_I but becomes about 1.0 in GL_PIXEL_MAP_R_TO_R.
            const bool plain = map == GL_PIXEL_MAP_I_TO_I || map == GL_PIXEL_MAP_S_TO_S;
            for (GLsizei i = 0; i < mapsize; ++i) converted[i] = plain ? static_cast<float>(source[i]) : norm(source[i]);
            table = converted;
        }
        // Unmaps only what was mapped: a null source means the check or the mapping failed. It
        // must follow the loop, which reads through the mapping.
        if (from_buffer && source != nullptr) _vorn_pbo_unmap_for_unpack(ctx, unpack);
    }
    // The float form records and executes with the converted table; it must read client
    // memory, not the bound buffer.
    gl_pixel_packing saved = ctx->unpack;
    // Only the buffer is swapped; the context's own unpack state is changed for the length of the
    // next call and must be put back right after it.
    ctx->unpack.buffer_obj = ctx->default_packing.buffer_obj;
    // `converted` is a local array, which is enough because save_PixelMapfv duplicates the table
    // and finishes any execution before it returns. A refused prologue also returns here, so the
    // restore below still runs.
    save_PixelMapfv(map, mapsize, table);
    ctx->unpack = saved;
}
}  // namespace

void GLAPIENTRY save_PixelMapuiv(GLenum map, GLsizei mapsize, const GLuint *values) {
    save_pixel_map_integers<GLuint>(map, mapsize, values, unsigned_norm32);
}
void GLAPIENTRY save_PixelMapusv(GLenum map, GLsizei mapsize, const GLushort *values) {
    save_pixel_map_integers<GLushort>(map, mapsize, values, unsigned_norm16);
}
// Converts by value, with no normalization, so a flag of 1 or a shift of 8 arrives as 1.0 or 8.0.
void GLAPIENTRY save_PixelTransferi(GLenum pname, GLint param) { save_PixelTransferf(pname, static_cast<GLfloat>(param)); }

// ---- points, polygon offset, attribute stack, textures, shade model ----

void GLAPIENTRY save_PointParameterfv(GLenum pname, const GLfloat *params) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    // Three slots rather than four, as the distance attenuation's three coefficients are the
    // longest value here. Other names read one value and store two zeros.
    store_head_and_values(ctx, LIST_OP_POINT_PARAMETER, &pname, 1, params,
                          pname == GL_POINT_DISTANCE_ATTENUATION ? 3 : 1, 3);
    if (list_executing(ctx)) dispatch_get_PointParameterfv(ctx->exec_table)(pname, params);
}
void GLAPIENTRY save_PointParameterf(GLenum pname, GLfloat param) {
    // Three entries to match the slots of the vector form, which reads all of them if the name is
    // GL_POINT_DISTANCE_ATTENUATION.
    const GLfloat v[3] = {param, 0.0f, 0.0f};
    save_PointParameterfv(pname, v);
}
void GLAPIENTRY save_PointParameteri(GLenum pname, GLint param) { save_PointParameterf(pname, static_cast<GLfloat>(param)); }
void GLAPIENTRY save_PointParameteriv(GLenum pname, const GLint *params) {
    // Every value the pname takes, converted plainly.
    GLfloat v[3] = {static_cast<GLfloat>(params[0]), 0.0f, 0.0f};
    // The second and third values are read only for the name that has them; for others the caller
    // may have passed a single integer.
    if (pname == GL_POINT_DISTANCE_ATTENUATION)
        for (int i = 1; i < 3; ++i) v[i] = static_cast<GLfloat>(params[i]);
    save_PointParameterfv(pname, v);
}

void GLAPIENTRY save_PolygonOffsetEXT(GLfloat factor, GLfloat bias) {
    gl_context_record *ctx = vorn_current();
    // The EXT bias is in depth-range units, whereas glPolygonOffset counts steps of the depth
    // buffer. A bias of 0.001 with a maximum of 65535 is recorded as 65.535. The scale is fixed
    // when the list is compiled, so a later change of draw buffer does not alter it. With no draw
    // buffer the 16-bit maximum is used.
    const float scale = ctx->draw_buffer != nullptr ? ctx->draw_buffer->depth_max_f : 65535.0f;
    save_PolygonOffset(factor, bias * scale);
}

void GLAPIENTRY save_PopAttrib(void) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    // The instruction has no payload, so the returned node needs no filling and no check.
    _vorn_list_alloc_instruction(ctx, LIST_OP_POP_ATTRIB, 0, false);
    // The popped state is not known at compile time.
    ctx->list.shade_model = 0;
    // These records let later calls be judged redundant. After glShadeModel(GL_FLAT) and
    // glPopAttrib, a second glShadeModel(GL_FLAT) has to be recorded, because the pop may have
    // restored GL_SMOOTH; the zero set above matches neither mode.
    memset(ctx->list.material_size, 0, sizeof ctx->list.material_size);
    if (list_executing(ctx)) dispatch_get_PopAttrib(ctx->exec_table)();
}

void GLAPIENTRY save_PrioritizeTextures(GLsizei count, const GLuint *textures, const GLclampf *priorities) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    // One instruction for each texture, name and priority together, so no array has to be owned by
    // the list. Execution below stays a single call.
    for (GLsizei i = 0; i < count; ++i) {
        if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_PRIORITIZE_TEXTURES, 8, false)) {
            n[1].ui = textures[i];
            n[2].f = priorities[i];
        }
    }
    if (list_executing(ctx)) dispatch_get_PrioritizeTextures(ctx->exec_table)(count, textures, priorities);
}

void GLAPIENTRY save_ShadeModel(GLenum mode) {
    gl_context_record *ctx = vorn_current();
    // Makes its own glBegin/glEnd test in place of list_save_prologue, so that a redundant call
    // can return further down without any flush.
    if (list_save_primitive(ctx) < LIST_PRIM_OUTSIDE) {
        _vorn_record_list_error(ctx, GL_INVALID_OPERATION, "glBegin/End");
        return;
    }
    // Execution comes before the redundancy test: the test concerns what this list has recorded,
    // not the current state of the context, so the immediate call must be made even when nothing
    // is stored.
    if (list_executing(ctx)) dispatch_get_ShadeModel(ctx->exec_table)(mode);
    // A repeated mode adds no instruction and causes no flush. The remembered mode is 0 after
    // save_PopAttrib, so the next valid mode is recorded again.
    if (mode == ctx->list.shade_model) return;
    // The flush must precede the new instruction, so that work saved earlier is placed in the list
    // before the mode change.
    list_save_flush(ctx);
    ctx->list.shade_model = mode;
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_SHADE_MODEL, 4, false)) n[1].ui = mode;
}

void GLAPIENTRY save_StencilFuncSeparateATI(GLenum frontfunc, GLenum backfunc, GLint ref, GLuint mask) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    // The ATI call has no opcode of its own. It becomes two glStencilFuncSeparate instructions,
    // front then back, each with the shared ref and mask, and is executed as the same two calls.
    const GLenum faces[2][2] = {{GL_FRONT, frontfunc}, {GL_BACK, backfunc}};
    for (const auto &f : faces) {
        if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_STENCIL_FUNC_SEPARATE, 16, false)) {
            n[1].ui = f[0];
            n[2].ui = f[1];
            n[3].i = ref;
            n[4].ui = mask;
        }
    }
    if (list_executing(ctx))
        for (const auto &f : faces) dispatch_get_StencilFuncSeparate(ctx->exec_table)(f[0], f[1], ref, mask);
}

namespace {
// glTexEnv, glTexGen and glTexParameter: four value nodes, those the pname takes copied.
template <class Exec>
void save_tex_state(int32_t op, GLenum target, GLenum pname, const GLfloat *params, uint32_t taken, Exec exec) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    const GLuint head[2] = {target, pname};
    store_head_and_values(ctx, op, head, 2, params, taken, 4);
    if (list_executing(ctx)) exec(ctx);
}
// This count and the two below decide how many caller values are read. A name not listed, valid or
// not, counts as one value.
uint32_t tex_env_count(GLenum pname) { return pname == GL_TEXTURE_ENV_COLOR ? 4 : 1; }
// The two planes take four coefficients, while the generation mode takes one. The count also
// bounds the loops of save_TexGeniv and save_TexGendv.
uint32_t tex_gen_count(GLenum pname) { return pname == GL_OBJECT_PLANE || pname == GL_EYE_PLANE ? 4 : 1; }
uint32_t tex_param_count(GLenum pname) { return pname == GL_TEXTURE_BORDER_COLOR || pname == GL_TEXTURE_SWIZZLE_RGBA ? 4 : 1; }
}  // namespace

void GLAPIENTRY save_TexEnvfv(GLenum target, GLenum pname, const GLfloat *params) {
    save_tex_state(LIST_OP_TEX_ENV, target, pname, params, tex_env_count(pname),
                   [&](gl_context_record *ctx) { dispatch_get_TexEnvfv(ctx->exec_table)(target, pname, params); });
}
void GLAPIENTRY save_TexEnvf(GLenum target, GLenum pname, GLfloat param) {
    // Zeros follow the value because save_TexEnvfv copies four when the name is
    // GL_TEXTURE_ENV_COLOR.
    const GLfloat v[4] = {param, 0.0f, 0.0f, 0.0f};
    save_TexEnvfv(target, pname, v);
}
void GLAPIENTRY save_TexEnvi(GLenum target, GLenum pname, GLint param) {
    save_TexEnvf(target, pname, static_cast<GLfloat>(param));
}
void GLAPIENTRY save_TexEnviv(GLenum target, GLenum pname, const GLint *params) {
    // Enums and other scalars convert by value, so GL_MODULATE, 8448, becomes 8448.0. Only the
    // environment colour is normalized, and the loop then overwrites all four entries, including
    // this first one.
    GLfloat v[4] = {static_cast<GLfloat>(params[0]), 0.0f, 0.0f, 0.0f};
    if (pname == GL_TEXTURE_ENV_COLOR)
        for (int i = 0; i < 4; ++i) v[i] = signed_norm(params[i]);
    save_TexEnvfv(target, pname, v);
}
void GLAPIENTRY save_TexGenfv(GLenum coord, GLenum pname, const GLfloat *params) {
    save_tex_state(LIST_OP_TEX_GEN, coord, pname, params, tex_gen_count(pname),
                   [&](gl_context_record *ctx) { dispatch_get_TexGenfv(ctx->exec_table)(coord, pname, params); });
}
void GLAPIENTRY save_TexGenf(GLenum coord, GLenum pname, GLfloat param) {
    const GLfloat v[4] = {param, 0.0f, 0.0f, 0.0f};
    save_TexGenfv(coord, pname, v);
}
void GLAPIENTRY save_TexGeni(GLenum coord, GLenum pname, GLint param) { save_TexGenf(coord, pname, static_cast<GLfloat>(param)); }
void GLAPIENTRY save_TexGend(GLenum coord, GLenum pname, GLdouble param) { save_TexGenf(coord, pname, static_cast<GLfloat>(param)); }
void GLAPIENTRY save_TexGeniv(GLenum coord, GLenum pname, const GLint *params) {
    GLfloat v[4] = {};
    // Plane coefficients are coordinates, not colours, so they convert by value: a coefficient of
    // 2 stays 2.0.
    for (uint32_t i = 0; i < tex_gen_count(pname); ++i) v[i] = static_cast<GLfloat>(params[i]);
    save_TexGenfv(coord, pname, v);
}
void GLAPIENTRY save_TexGendv(GLenum coord, GLenum pname, const GLdouble *params) {
    GLfloat v[4] = {};
    // Coefficients are rounded to floats here, for the executed call as well as the list, since
    // both go through save_TexGenfv.
    for (uint32_t i = 0; i < tex_gen_count(pname); ++i) v[i] = static_cast<GLfloat>(params[i]);
    save_TexGenfv(coord, pname, v);
}
void GLAPIENTRY save_TexParameterfv(GLenum target, GLenum pname, const GLfloat *params) {
    save_tex_state(LIST_OP_TEX_PARAMETER, target, pname, params, tex_param_count(pname),
                   [&](gl_context_record *ctx) { dispatch_get_TexParameterfv(ctx->exec_table)(target, pname, params); });
}
void GLAPIENTRY save_TexParameterf(GLenum target, GLenum pname, GLfloat param) {
    const GLfloat v[4] = {param, 0.0f, 0.0f, 0.0f};
    save_TexParameterfv(target, pname, v);
}
// Enum values such as GL_LINEAR, 9729, are well below 2^24 and so pass through a float exactly.
void GLAPIENTRY save_TexParameteri(GLenum target, GLenum pname, GLint param) {
    save_TexParameterf(target, pname, static_cast<GLfloat>(param));
}
void GLAPIENTRY save_TexParameteriv(GLenum target, GLenum pname, const GLint *params) {
    // Every value the pname takes, converted plainly (a border colour of integers keeps
    // their values as the float form then reads them).
    GLfloat v[4] = {};
    for (uint32_t i = 0; i < tex_param_count(pname); ++i) v[i] = static_cast<GLfloat>(params[i]);
    save_TexParameterfv(target, pname, v);
}

// ---- raster and window positions: 24 forms each, recorded as four floats ----

#define LIST_POSITION_FORMS(Name, Canonical)                                                                       \
    void GLAPIENTRY save_##Name##2d(GLdouble x, GLdouble y) { Canonical(GLfloat(x), GLfloat(y), 0.0f, 1.0f); }    \
    void GLAPIENTRY save_##Name##2dv(const GLdouble *v) { Canonical(GLfloat(v[0]), GLfloat(v[1]), 0.0f, 1.0f); }   \
    void GLAPIENTRY save_##Name##2f(GLfloat x, GLfloat y) { Canonical(x, y, 0.0f, 1.0f); }                        \
    void GLAPIENTRY save_##Name##2fv(const GLfloat *v) { Canonical(v[0], v[1], 0.0f, 1.0f); }                     \
    void GLAPIENTRY save_##Name##2i(GLint x, GLint y) { Canonical(GLfloat(x), GLfloat(y), 0.0f, 1.0f); }          \
    void GLAPIENTRY save_##Name##2iv(const GLint *v) { Canonical(GLfloat(v[0]), GLfloat(v[1]), 0.0f, 1.0f); }      \
    void GLAPIENTRY save_##Name##2s(GLshort x, GLshort y) { Canonical(GLfloat(x), GLfloat(y), 0.0f, 1.0f); }      \
    void GLAPIENTRY save_##Name##2sv(const GLshort *v) { Canonical(GLfloat(v[0]), GLfloat(v[1]), 0.0f, 1.0f); }    \
    void GLAPIENTRY save_##Name##3d(GLdouble x, GLdouble y, GLdouble z) {                                          \
        Canonical(GLfloat(x), GLfloat(y), GLfloat(z), 1.0f);                                                       \
    }                                                                                                              \
    void GLAPIENTRY save_##Name##3dv(const GLdouble *v) { Canonical(GLfloat(v[0]), GLfloat(v[1]), GLfloat(v[2]), 1.0f); } \
    void GLAPIENTRY save_##Name##3f(GLfloat x, GLfloat y, GLfloat z) { Canonical(x, y, z, 1.0f); }                \
    void GLAPIENTRY save_##Name##3fv(const GLfloat *v) { Canonical(v[0], v[1], v[2], 1.0f); }                     \
    void GLAPIENTRY save_##Name##3i(GLint x, GLint y, GLint z) { Canonical(GLfloat(x), GLfloat(y), GLfloat(z), 1.0f); } \
    void GLAPIENTRY save_##Name##3iv(const GLint *v) { Canonical(GLfloat(v[0]), GLfloat(v[1]), GLfloat(v[2]), 1.0f); } \
    void GLAPIENTRY save_##Name##3s(GLshort x, GLshort y, GLshort z) {                                             \
        Canonical(GLfloat(x), GLfloat(y), GLfloat(z), 1.0f);                                                       \
    }                                                                                                              \
    void GLAPIENTRY save_##Name##3sv(const GLshort *v) { Canonical(GLfloat(v[0]), GLfloat(v[1]), GLfloat(v[2]), 1.0f); }

// Each expansion defines the sixteen two- and three-component forms; the macro below adds seven
// four-component ones, the 4f form being the target itself. A missing z becomes 0 and a missing w
// becomes 1, so save_RasterPos2i(3, 4) calls save_RasterPos4f(3, 4, 0, 1). Integers beyond 2^24
// may round: 16777217 becomes 16777216.
LIST_POSITION_FORMS(RasterPos, save_RasterPos4f)
LIST_POSITION_FORMS(WindowPos, save_WindowPos4fVORN)
#undef LIST_POSITION_FORMS

#define LIST_POSITION4_FORMS(Name, Suffix, Canonical)                                                               \
    void GLAPIENTRY save_##Name##4d##Suffix(GLdouble x, GLdouble y, GLdouble z, GLdouble w) {                       \
        Canonical(GLfloat(x), GLfloat(y), GLfloat(z), GLfloat(w));                                                  \
    }                                                                                                               \
    void GLAPIENTRY save_##Name##4dv##Suffix(const GLdouble *v) { Canonical(GLfloat(v[0]), GLfloat(v[1]), GLfloat(v[2]), GLfloat(v[3])); } \
    void GLAPIENTRY save_##Name##4fv##Suffix(const GLfloat *v) { Canonical(v[0], v[1], v[2], v[3]); }               \
    void GLAPIENTRY save_##Name##4i##Suffix(GLint x, GLint y, GLint z, GLint w) {                                   \
        Canonical(GLfloat(x), GLfloat(y), GLfloat(z), GLfloat(w));                                                  \
    }                                                                                                               \
    void GLAPIENTRY save_##Name##4iv##Suffix(const GLint *v) { Canonical(GLfloat(v[0]), GLfloat(v[1]), GLfloat(v[2]), GLfloat(v[3])); } \
    void GLAPIENTRY save_##Name##4s##Suffix(GLshort x, GLshort y, GLshort z, GLshort w) {                           \
        Canonical(GLfloat(x), GLfloat(y), GLfloat(z), GLfloat(w));                                                  \
    }                                                                                                               \
    void GLAPIENTRY save_##Name##4sv##Suffix(const GLshort *v) { Canonical(GLfloat(v[0]), GLfloat(v[1]), GLfloat(v[2]), GLfloat(v[3])); }

LIST_POSITION4_FORMS(RasterPos, , save_RasterPos4f)
LIST_POSITION4_FORMS(WindowPos, VORN, save_WindowPos4fVORN)
#undef LIST_POSITION4_FORMS

// ---- refused and nested calls ----

void GLAPIENTRY save_NewList(GLuint, GLenum) {
    // Lists cannot be nested, so the call adds no instruction and leaves the list being compiled
    // as it is. The error goes through _vorn_record_error, not the _vorn_record_list_error used by
    // save_ShadeModel.
    _vorn_record_error(vorn_current(), GL_INVALID_OPERATION, "%s", "glNewList");
}

// Defines an entry point that raises GL_INVALID_OPERATION and does nothing else: no instruction is
// recorded and no draw is executed, even in compile-and-execute mode. The parameters are bare
// types because the body ignores them.
#define LIST_REFUSED_DRAW(Name, ...)                                                               \
    void GLAPIENTRY save_##Name(__VA_ARGS__) {                                                     \
        _vorn_record_error(vorn_current(), GL_INVALID_OPERATION, "%s", "gl" #Name "() during display list compile"); \
    }
// The name is turned into the message text, here "glDrawArraysInstanced() during display list
// compile". The parameter types must match the GL signature of each call, since they form the
// signature of the function defined.
LIST_REFUSED_DRAW(DrawArraysInstanced, GLenum, GLint, GLsizei, GLsizei)
LIST_REFUSED_DRAW(DrawElementsInstanced, GLenum, GLsizei, GLenum, const void *, GLsizei)
LIST_REFUSED_DRAW(DrawElementsInstancedBaseVertex, GLenum, GLsizei, GLenum, const void *, GLsizei, GLint)
LIST_REFUSED_DRAW(DrawArraysInstancedBaseInstance, GLenum, GLint, GLsizei, GLsizei, GLuint)
LIST_REFUSED_DRAW(DrawElementsInstancedBaseInstance, GLenum, GLsizei, GLenum, const void *, GLsizei, GLuint)
LIST_REFUSED_DRAW(DrawElementsInstancedBaseVertexBaseInstance, GLenum, GLsizei, GLenum, const void *, GLsizei, GLint,
                  GLuint)
#undef LIST_REFUSED_DRAW
