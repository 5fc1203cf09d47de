// Compile functions of assembly-program parameters and text, draw buffers, the ATI constant,
// integer texture parameters, sampler parameters and sync waits.
#include "vorn/main/dlist_save.h"

namespace {

// One program-parameter instruction: target, index and four floats.
void store_parameter(gl_context_record *ctx, int32_t op, GLenum target, GLuint index, const GLfloat v[4]) {
    // The 24 bytes are six four-byte nodes: target, index and four floats, in n[1] to n[6]. If the
    // allocation returns null the parameter is not recorded, and the caller carries on to the
    // execute step.
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, op, 24, false)) {
        n[1].ui = target;
        n[2].ui = index;
        for (int i = 0; i < 4; ++i) n[3 + i].f = v[i];
    }
}

// The vector and double forms record as the float form and execute it with the four floats.
template <class Exec>
void save_parameter(int32_t op, GLenum target, GLuint index, const GLfloat v[4], Exec exec) {
    gl_context_record *ctx = vorn_current();
    // A refused prologue ends the call before anything is recorded or executed, so it has to come
    // ahead of the allocation.
    if (!list_save_prologue(ctx)) return;
    store_parameter(ctx, op, target, index, v);
    // The callback runs before this function returns, so the lambdas may capture their arguments
    // and the caller's pointer by reference. It runs even when the instruction could not be
    // allocated.
    if (list_executing(ctx)) exec(ctx);
}

// Splits an array call into one single-parameter instruction for each index, so a replay needs no
// array opcode. With index 10 and count 3 it stores indices 10, 11 and 12 from params + 0, + 4 and
// + 8. A count of zero or less records nothing, yet the executed call still receives it.
template <class Exec>
void save_parameters(int32_t op, GLenum target, GLuint index, GLsizei count, const GLfloat *params, Exec exec) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    for (GLsizei i = 0; i < count; ++i) store_parameter(ctx, op, target, index + GLuint(i), params + 4 * i);
    // Execution is one call with the whole array, not one for each recorded instruction.
    if (list_executing(ctx)) exec(ctx);
}

// Four-value parameters of textures and samplers: the first always, all four for the pnames
// that take four, else zeros.
template <class T, class Exec>
void save_four_values(int32_t op, GLuint object, GLenum pname, const T *params, bool four, Exec exec) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, op, 24, false)) {
        n[1].ui = object;
        n[2].ui = pname;
        for (int i = 0; i < 4; ++i) {
            T v{};
            // For a one-value pname the caller's array may hold a single element, so params[1] to
            // params[3] are read only when `four` is set; the other nodes get zero.
            if (i == 0 || four) v = params[i];
            // Copies the bits without conversion, which lets GLint, GLuint and GLfloat share this
            // code: -1 is stored as 0xFFFFFFFF. T must therefore be four bytes wide, and the
            // opcode has to tell a replay how to read the nodes.
            memcpy(&n[3 + i], &v, 4);
        }
    }
    if (list_executing(ctx)) exec(ctx);
}

// The swizzle is texture state and has no sampler counterpart, so it is missing from sampler_four.
// A pname that takes four values must be listed here, or its last three are recorded as zero.
bool texture_four(GLenum pname) { return pname == GL_TEXTURE_BORDER_COLOR || pname == GL_TEXTURE_SWIZZLE_RGBA; }
bool sampler_four(GLenum pname) { return pname == GL_TEXTURE_BORDER_COLOR; }

}  // namespace

void GLAPIENTRY save_ProgramLocalParameter4fvARB(GLenum target, GLuint index, const GLfloat *params) {
    save_parameter(LIST_OP_PROGRAM_LOCAL_PARAMETER_ARB, target, index, params, [&](gl_context_record *ctx) {
        dispatch_get_ProgramLocalParameter4fvARB(ctx->exec_table)(target, index, params);
    });
}
void GLAPIENTRY save_ProgramLocalParameter4dARB(GLenum target, GLuint index, GLdouble x, GLdouble y, GLdouble z,
                                                GLdouble w) {
    // The list keeps floats, while the executed call below gets the original doubles. A value such
    // as 0.1 is thus rounded in the list but not in the immediate call.
    const GLfloat v[4] = {GLfloat(x), GLfloat(y), GLfloat(z), GLfloat(w)};
    save_parameter(LIST_OP_PROGRAM_LOCAL_PARAMETER_ARB, target, index, v, [&](gl_context_record *ctx) {
        dispatch_get_ProgramLocalParameter4dARB(ctx->exec_table)(target, index, x, y, z, w);
    });
}
void GLAPIENTRY save_ProgramLocalParameter4dvARB(GLenum target, GLuint index, const GLdouble *params) {
    const GLfloat v[4] = {GLfloat(params[0]), GLfloat(params[1]), GLfloat(params[2]), GLfloat(params[3])};
    save_parameter(LIST_OP_PROGRAM_LOCAL_PARAMETER_ARB, target, index, v, [&](gl_context_record *ctx) {
        dispatch_get_ProgramLocalParameter4dvARB(ctx->exec_table)(target, index, params);
    });
}
void GLAPIENTRY save_ProgramLocalParameters4fvEXT(GLenum target, GLuint index, GLsizei count, const GLfloat *params) {
    // Uses the opcode of the single-parameter form; the count shows up only as the number of
    // instructions.
    save_parameters(LIST_OP_PROGRAM_LOCAL_PARAMETER_ARB, target, index, count, params, [&](gl_context_record *ctx) {
        dispatch_get_ProgramLocalParameters4fvEXT(ctx->exec_table)(target, index, count, params);
    });
}

namespace {
// Shared tail of the single env-parameter forms. Unlike the local-parameter forms, which execute
// their own entry point, these all execute through ProgramEnvParameter4fARB with the four floats
// that were recorded, so double input is rounded in both places.
template <class Values>
void save_env(GLenum target, GLuint index, const Values &v) {
    save_parameter(LIST_OP_PROGRAM_ENV_PARAMETER_ARB, target, index, v, [&](gl_context_record *ctx) {
        dispatch_get_ProgramEnvParameter4fARB(ctx->exec_table)(target, index, v[0], v[1], v[2], v[3]);
    });
}
}  // namespace

void GLAPIENTRY save_ProgramEnvParameter4fvARB(GLenum target, GLuint index, const GLfloat *params) {
    const GLfloat v[4] = {params[0], params[1], params[2], params[3]};
    save_env(target, index, v);
}
void GLAPIENTRY save_ProgramEnvParameter4dARB(GLenum target, GLuint index, GLdouble x, GLdouble y, GLdouble z, GLdouble w) {
    const GLfloat v[4] = {GLfloat(x), GLfloat(y), GLfloat(z), GLfloat(w)};
    save_env(target, index, v);
}
void GLAPIENTRY save_ProgramEnvParameter4dvARB(GLenum target, GLuint index, const GLdouble *params) {
    const GLfloat v[4] = {GLfloat(params[0]), GLfloat(params[1]), GLfloat(params[2]), GLfloat(params[3])};
    save_env(target, index, v);
}
void GLAPIENTRY save_ProgramEnvParameters4fvEXT(GLenum target, GLuint index, GLsizei count, const GLfloat *params) {
    save_parameters(LIST_OP_PROGRAM_ENV_PARAMETER_ARB, target, index, count, params, [&](gl_context_record *ctx) {
        dispatch_get_ProgramEnvParameters4fvEXT(ctx->exec_table)(target, index, count, params);
    });
}

void GLAPIENTRY save_ProgramStringARB(GLenum target, GLenum format, GLsizei length, const void *string) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    // The copy is made before the instruction: a text that cannot be copied records
    // GL_OUT_OF_MEMORY and leaves nothing in the list that a replay or destruction could misread.
    void *copy = nullptr;
    // The text is counted by length and need not end in a zero byte, so exactly that length is
    // passed for copying and recorded next to the pointer.
    const bool copied = list_copy_bytes(ctx, string, length, &copy);
    gl_list_node *n = copied ? _vorn_list_alloc_instruction(ctx, LIST_OP_PROGRAM_STRING_ARB, 20, false) : nullptr;
    if (n != nullptr) {
        n[1].ui = target;
        n[2].ui = format;
        n[3].i = length;
        // From here the list holds the copy. The pointer fills nodes 4 and 5, which makes up the
        // 20 bytes together with target, format and length.
        list_set_ptr(n + 4, copy);
    } else {
        // Reached when the copy or the allocation failed. After a failed allocation the copy has
        // no other holder and must be released here; a pointer still null is harmless to free.
        free(copy);
    }
    // Executes with the caller's own text, so the immediate call does not depend on whether
    // recording succeeded.
    if (list_executing(ctx)) dispatch_get_ProgramStringARB(ctx->exec_table)(target, format, length, string);
}

void GLAPIENTRY save_DrawBuffers(GLsizei count, const GLenum *buffers) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    // 36 bytes hold the count and eight buffer nodes, n[2] to n[9].
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_DRAW_BUFFERS, 36, false)) {
        n[1].i = count;
        // The bound of 8 keeps the writes inside the instruction. The count in n[1] is stored as
        // given, not reduced to 8.
        for (GLsizei i = 0; i < count && i < 8; ++i) n[2 + i].ui = buffers[i];
    }
    if (list_executing(ctx)) dispatch_get_DrawBuffers(ctx->exec_table)(count, buffers);
}

void GLAPIENTRY save_SetFragmentShaderConstantATI(GLuint dst, const GLfloat *value) {
    gl_context_record *ctx = vorn_current();
    // Five payload nodes: the constant's name in n[1] and its four floats in n[2] to n[5].
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_SET_FRAGMENT_SHADER_CONSTANT_ATI, 20, false)) {
        n[1].ui = dst;
        for (int i = 0; i < 4; ++i) n[2 + i].f = value[i];
    }
    if (list_executing(ctx)) dispatch_get_SetFragmentShaderConstantATI(ctx->exec_table)(dst, value);
}

void GLAPIENTRY save_TexParameterIiv(GLenum target, GLenum pname, const GLint *params) {
    // The integer forms keep their values as raw integers, without the scaling to floats that
    // glTexParameteriv may imply, so they need opcodes of their own.
    save_four_values(LIST_OP_TEX_PARAMETER_IIV, target, pname, params, texture_four(pname), [&](gl_context_record *ctx) {
        dispatch_get_TexParameterIiv(ctx->exec_table)(target, pname, params);
    });
}
void GLAPIENTRY save_TexParameterIuiv(GLenum target, GLenum pname, const GLuint *params) {
    save_four_values(LIST_OP_TEX_PARAMETER_IUIV, target, pname, params, texture_four(pname), [&](gl_context_record *ctx) {
        dispatch_get_TexParameterIuiv(ctx->exec_table)(target, pname, params);
    });
}
void GLAPIENTRY save_SamplerParameteriv(GLuint sampler, GLenum pname, const GLint *params) {
    save_four_values(LIST_OP_SAMPLER_PARAMETER_IV, sampler, pname, params, sampler_four(pname), [&](gl_context_record *ctx) {
        dispatch_get_SamplerParameteriv(ctx->exec_table)(sampler, pname, params);
    });
}
void GLAPIENTRY save_SamplerParameteri(GLuint sampler, GLenum pname, GLint param) {
    // Padded to four because the vector form reads four values for GL_TEXTURE_BORDER_COLOR;
    // without the zeros it would read past `param`. Execution also goes through the vector entry
    // point.
    const GLint v[4] = {param, 0, 0, 0};
    save_SamplerParameteriv(sampler, pname, v);
}
void GLAPIENTRY save_SamplerParameterfv(GLuint sampler, GLenum pname, const GLfloat *params) {
    save_four_values(LIST_OP_SAMPLER_PARAMETER_FV, sampler, pname, params, sampler_four(pname), [&](gl_context_record *ctx) {
        dispatch_get_SamplerParameterfv(ctx->exec_table)(sampler, pname, params);
    });
}
void GLAPIENTRY save_SamplerParameterf(GLuint sampler, GLenum pname, GLfloat param) {
    const GLfloat v[4] = {param, 0.0f, 0.0f, 0.0f};
    save_SamplerParameterfv(sampler, pname, v);
}
void GLAPIENTRY save_SamplerParameterIiv(GLuint sampler, GLenum pname, const GLint *params) {
    // Differs from the plain iv form in the opcode and the entry point, not in the stored bits.
    // Merging the two would lose which call a replay has to make.
    save_four_values(LIST_OP_SAMPLER_PARAMETER_IIV, sampler, pname, params, sampler_four(pname), [&](gl_context_record *ctx) {
        dispatch_get_SamplerParameterIiv(ctx->exec_table)(sampler, pname, params);
    });
}
void GLAPIENTRY save_SamplerParameterIuiv(GLuint sampler, GLenum pname, const GLuint *params) {
    save_four_values(LIST_OP_SAMPLER_PARAMETER_IUIV, sampler, pname, params, sampler_four(pname), [&](gl_context_record *ctx) {
        dispatch_get_SamplerParameterIuiv(ctx->exec_table)(sampler, pname, params);
    });
}

void GLAPIENTRY save_WaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout) {
    gl_context_record *ctx = vorn_current();
    if (!list_save_prologue(ctx)) return;
    // The 20 bytes are one node of flags, two for the 64-bit timeout and two for the sync handle.
    // This order differs from the argument order, so a reader of the instruction must follow the
    // nodes.
    if (gl_list_node *n = _vorn_list_alloc_instruction(ctx, LIST_OP_WAIT_SYNC, 20, false)) {
        n[1].ui = flags;
        list_set_u64(n + 2, timeout);
        // Stores the handle itself, not a copy of the sync object.
        list_set_ptr(n + 4, sync);
    }
    if (list_executing(ctx)) dispatch_get_WaitSync(ctx->exec_table)(sync, flags, timeout);
}
