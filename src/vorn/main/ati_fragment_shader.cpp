// The ATI fragment shader entry points: names, binding, the recording bracket, setup and
// arithmetic operations under the pass and pairing rules, and the shader constants.
#include "vorn/main/ati_fragment_shader.h"

#include <cstdlib>
#include <cstring>

#include "dispatch/dispatch_protos.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"

// Records fragment shaders as per-pass arrays of setup and arithmetic instructions owned by the
// bound shader. The order is bind, begin, setup and arithmetic calls, then end; the compiling flag
// marks the open bracket, and while it is set, generating, binding and deleting are refused so the
// shader being recorded cannot change. current_stage drives the recording: 0 is first-pass setup,
// 1 first-pass arithmetic, 2 second-pass setup and 3 second-pass arithmetic. Shaders are reference
// counted, with one reference for the name table and one for a binding.
gl_ati_fragment_shader _vorn_placeholder_ati_shader;

// The block is zeroed, so the instruction and setup pointers start null and can be passed to free
// before any recording has taken place. The initial reference stands for the name table entry and
// is the one glDeleteFragmentShaderATI drops.
gl_ati_fragment_shader *_vorn_new_ati_fragment_shader(GLuint id) {
    auto *s = static_cast<gl_ati_fragment_shader *>(calloc(1, sizeof(gl_ati_fragment_shader)));
    if (s == nullptr) return nullptr;
    s->id = id;
    s->ref_count = 1;
    return s;
}

void _vorn_delete_ati_fragment_shader(gl_ati_fragment_shader *shader) {
    // The placeholder is a static object standing for reserved names, not a heap block, so it must
    // not reach free.
    if (shader == nullptr || shader == &_vorn_placeholder_ati_shader) return;
    // The shader owns its per-pass arrays. A shader that was never recorded has null pointers
    // here, which free accepts.
    for (uint32_t p = 0; p < ATI_MAX_PASSES; ++p) {
        free(shader->instructions[p]);
        free(shader->setup[p]);
    }
    free(shader);
}

namespace {

gl_ati_fragment_shader_state &ati(gl_context_record *ctx) { return ctx->program.ati; }

// Flushes before the dirty bit is set and before callers alter the binding or constants, so stored
// vertices are handled under the old state.
void program_changed(gl_context_record *ctx) {
    vorn_flush_stored_vertices(ctx);
    ctx->new_state |= DIRTY_PROGRAM;
}

// Drops one reference; the last frees the shader (its name is already gone).
void unref_shader(gl_ati_fragment_shader *s) {
    // Shaders with id 0 are outside the counting: binding adds no reference to them, so none may
    // be dropped here either.
    if (s == nullptr || s->id == 0 || s == &_vorn_placeholder_ati_shader) return;
    if (--s->ref_count <= 0) _vorn_delete_ati_fragment_shader(s);
}

// Accepts the six registers GL_REG_0_ATI to GL_REG_5_ATI; higher register enums are refused.
bool is_register(GLuint r) { return r >= GL_REG_0_ATI && r <= GL_REG_5_ATI; }
bool is_constant(GLuint r) { return r >= GL_CON_0_ATI && r <= GL_CON_7_ATI; }

// Closes a colour operation that got no alpha partner.
void close_pairing(gl_ati_fragment_shader *s) {
    if (s->last_op_type == ATI_OP_COLOR) s->last_op_type = ATI_OP_ALPHA;
}

// Shared path of glPassTexCoordATI and glSampleMapATI. It records one setup instruction per
// destination register and pass, and src_word only names the source argument in error messages.
void setup_op(GLuint dst, GLuint src, GLenum swizzle, GLenum op, const char *name, const char *src_word) {
    gl_context_record *ctx = vorn_current();
    gl_ati_fragment_shader *s = ati(ctx).current;
    if (!ati(ctx).compiling || s == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(outsideShader)", name);
        return;
    }
    // A setup call after first-pass arithmetic is what opens the second pass. The last colour
    // operation is closed as well, so pairing does not carry over into the new pass.
    if (s->current_stage == 1) {
        close_pairing(s);
        s->current_stage = 2;
    }
    // Stages 0 and 1 map to pass 0, stages 2 and 3 to pass 1.
    const uint32_t pass = s->current_stage >= 2 ? 1 : 0;
    // Wraps to a large number when dst lies below GL_REG_0_ATI, so reg may be used as a shift or
    // index only once reg_valid is known to be true.
    const uint32_t reg = dst - GL_REG_0_ATI;
    const bool reg_valid = is_register(dst);
    // Setup is refused after second-pass arithmetic, since there is no third pass, and for a
    // register already set up in this pass. Register 2 is bit 2, so a mask of 4 blocks a second
    // write to it.
    if (s->current_stage == 3 || (reg_valid && (s->regs_assigned[pass] >> reg) & 1)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(pass)",
                           op == ATI_SETUP_PASS_TEXCOORD ? "glPassTexCoord" : name);
        return;
    }
    const GLint units = ctx->limits.max_texture_units;
    // Registers are also limited by the number of texture units: with 4 units, GL_REG_4_ATI is
    // refused although it is a valid register name.
    if (!reg_valid || static_cast<GLint>(reg) >= units) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(dst)", name);
        return;
    }
    const bool src_register = is_register(src);
    const bool src_coord = src >= GL_TEXTURE0_ARB && src <= GL_TEXTURE7_ARB &&
                           static_cast<GLint>(src - GL_TEXTURE0_ARB) < units;
    if (!src_register && !src_coord) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(%s)", name, src_word);
        return;
    }
    // In the first pass no register holds a result yet, so a register can be a source only from
    // the second pass on.
    if (src_register && s->current_stage == 0) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(%s)", name, src_word);
        return;
    }
    if (swizzle < GL_SWIZZLE_STR_ATI) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "%s(swizzle)", name);
        return;
    }
    // The swizzle enums alternate between STR and STQ forms starting at GL_SWIZZLE_STR_ATI, which
    // is even, so an odd value is an STQ form.
    const bool stq = (swizzle & 1) != 0;
    // Registers carry no q component, so the STQ forms are limited to texture coordinates.
    if (stq && src_register) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(swizzle)", name);
        return;
    }
    if (src_coord) {
        // Each texture coordinate owns two bits in swizzle_use: 0 for unused, 1 for STR and 2 for
        // STQ. GL_TEXTURE3_ARB uses shift 6, so reading it as STQ sets the value 128.
        const uint32_t shift = (src - GL_TEXTURE0_ARB) * 2;
        const uint32_t form = stq ? 2 : 1;
        const uint32_t used = (s->swizzle_use >> shift) & 3;
        // A coordinate must keep one form throughout the shader. The mask is cleared only when
        // recording begins, so a clash between the two passes is caught too.
        if (used != 0 && used != form) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(swizzle)", name);
            return;
        }
        s->swizzle_use |= form << shift;
    }
    // Marked only after all checks have passed, so a refused call does not use up the register.
    s->regs_assigned[pass] = static_cast<uint8_t>(s->regs_assigned[pass] | (1u << reg));
    s->setup[pass][reg] = gl_ati_setup_instruction{op, src, swizzle};
}

// Tests one argument; false after recording the error.
bool check_arg(gl_context_record *ctx, gl_ati_fragment_shader *s, uint8_t type, GLuint arg, GLuint rep) {
    if (!is_register(arg) && !is_constant(arg) && arg != GL_ZERO && arg != GL_ONE && arg != GL_PRIMARY_COLOR_ARB &&
        arg != GL_SECONDARY_INTERPOLATOR_ATI) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "C/AFragmentOpATI(arg)");
        return false;
    }
    // The secondary interpolator has no usable alpha. A colour operation may not replicate alpha
    // from it, and an alpha operation may not use GL_NONE, which would read alpha by default.
    if (arg == GL_SECONDARY_INTERPOLATOR_ATI &&
        ((type == ATI_OP_COLOR && rep == GL_ALPHA) || (type == ATI_OP_ALPHA && rep == GL_NONE))) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "C/AFragmentOpATI(sec_interp)");
        return false;
    }
    // Merely noted here, because it becomes an error only if a second pass follows;
    // glEndFragmentShaderATI decides.
    if (s->current_stage == 1 && (arg == GL_PRIMARY_COLOR_ARB || arg == GL_SECONDARY_INTERPOLATOR_ATI))
        s->interp_in_first_pass = 1;
    return true;
}

// Saturation may accompany any scale, so it is masked off first. The remainder must be exactly one
// scale or none: saturate with 2X passes, while 2X combined with 4X matches no case and fails.
bool valid_dst_mod(GLuint mod) {
    switch (mod & ~static_cast<GLuint>(GL_SATURATE_BIT_ATI)) {
    case GL_NONE: case GL_2X_BIT_ATI: case GL_4X_BIT_ATI: case GL_8X_BIT_ATI: case GL_HALF_BIT_ATI:
    case GL_QUARTER_BIT_ATI: case GL_EIGHTH_BIT_ATI:
        return true;
    default:
        return false;
    }
}

// Common recorder for colour and alpha operations. One instruction holds a colour half and an
// alpha half, selected by type, so colour, alpha, alpha fills two instructions: the first alpha
// joins the colour and the second opens a new one.
void fragment_op(uint8_t type, GLuint arg_count, GLenum op, GLuint dst, GLuint dst_mask, GLuint dst_mod,
                 const gl_ati_src (&args)[3]) {
    gl_context_record *ctx = vorn_current();
    gl_ati_fragment_shader *s = ati(ctx).current;
    if (!ati(ctx).compiling || s == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "C/AFragmentOpATI(outsideShader)");
        return;
    }
    // The first arithmetic call moves from a setup stage to the arithmetic stage of the same pass:
    // 0 becomes 1 and 2 becomes 3.
    if (s->current_stage == 0 || s->current_stage == 2) s->current_stage++;
    const uint32_t pass = s->current_stage >= 2 ? 1 : 0;
    // A colour operation, an alpha operation after an alpha one, or an alpha operation with no
    // open instruction starts a new instruction.
    if (type == ATI_OP_COLOR || s->last_op_type == ATI_OP_ALPHA || s->num_arith_instructions[pass] == 0) {
        // Keeps the index used below within the ATI_MAX_INSTRUCTIONS entries that were allocated
        // for each pass.
        if (s->num_arith_instructions[pass] >= ATI_MAX_INSTRUCTIONS) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "C/AFragmentOpATI(instrCount)");
            return;
        }
        if (type == s->last_op_type) s->last_op_type = ATI_OP_ALPHA;
        s->num_arith_instructions[pass]++;
    }
    s->last_op_type = type;
    // The count was raised above for a new instruction, so count minus one is the open one; a
    // joining alpha operation lands on its partner's entry.
    gl_ati_instruction &inst = s->instructions[pass][s->num_arith_instructions[pass] - 1];

    if (!is_register(dst)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "C/AFragmentOpATI(dst)");
        return;
    }
    if (!valid_dst_mod(dst_mod)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "C/AFragmentOpATI(dstMod)%x", dst_mod);
        return;
    }
    // GL_MOV_ATI lies outside the run from GL_ADD_ATI to GL_DOT2_ADD_ATI and needs its own test.
    if (op != GL_MOV_ATI && (op < GL_ADD_ATI || op > GL_DOT2_ADD_ATI)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "C/AFragmentOpATI(op)");
        return;
    }
    // Dot products span both halves, so an alpha dot must repeat the colour operation, and a
    // colour DOT4 accepts nothing but DOT4 in alpha. An alpha dot without a colour partner fails
    // as well, because the zeroed colour half matches no dot operation.
    if (type == ATI_OP_ALPHA) {
        const GLenum color_op = inst.op[ATI_OP_COLOR];
        const bool dot = op == GL_DOT2_ADD_ATI || op == GL_DOT3_ATI || op == GL_DOT4_ATI;
        if ((dot && color_op != op) || (color_op == GL_DOT4_ATI && op != GL_DOT4_ATI)) {
            _vorn_record_error(ctx, GL_INVALID_OPERATION, "AFragmentOpATI(op)");
            return;
        }
    }
    if (op == GL_DOT4_ATI &&
        ((args[0].arg == GL_SECONDARY_INTERPOLATOR_ATI &&
          (args[0].replicate == GL_ALPHA || args[0].replicate == GL_NONE)) ||
         (args[1].arg == GL_SECONDARY_INTERPOLATOR_ATI &&
          (args[1].replicate == GL_ALPHA || args[1].replicate == GL_NONE))))
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "C/AFragmentOpATI(sec_interp)");
    for (GLuint i = 0; i < arg_count; ++i) {
        // A later argument of 0 is GL_ZERO, which check_arg would accept in any position, so it
        // can be skipped.
        if (i > 0 && args[i].arg == 0) continue;
        if (!check_arg(ctx, s, type, args[i].arg, args[i].replicate)) return;
    }
    // An instruction may read at most two different constants. Constants 0, 1 and 0 pass, while 0,
    // 1 and 2 are refused.
    if (arg_count == 3 && is_constant(args[0].arg) && is_constant(args[1].arg) && is_constant(args[2].arg) &&
        args[0].arg != args[1].arg && args[0].arg != args[2].arg && args[1].arg != args[2].arg) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "C/AFragmentOpATI(3Consts)");
        return;
    }
    // The instruction half is filled in only after the argument checks, and the other half is left
    // as it was.
    inst.op[type] = op;
    inst.arg_count[type] = arg_count;
    for (GLuint i = 0; i < arg_count; ++i)
        if (i == 0 || args[i].arg != 0) inst.src[type][i] = args[i];
    // The write mask has meaning for colour only; alpha operations store 0.
    inst.dst[type] = gl_ati_dst{dst, dst_mod, type == ATI_OP_COLOR ? dst_mask : 0};
}

}  // namespace

GLuint GLAPIENTRY _vorn_GenFragmentShadersATI(GLuint range) {
    gl_context_record *ctx = vorn_current();
    if (range == 0) {
        _vorn_record_error(ctx, GL_INVALID_VALUE, "glGenFragmentShadersATI(range)");
        return 0;
    }
    if (ati(ctx).compiling) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGenFragmentShadersATI(insideShader)");
        return 0;
    }
    gl_name_table *table = ctx->shared->ati_shaders;
    // The lock is held from the search through the stores, so contexts sharing the table cannot be
    // given overlapping names.
    _vorn_HashLock(table);
    const GLuint first = _vorn_HashFindFreeKeyBlock(table, range);
    // A first name of 0 means no free block was found; nothing is reserved and 0 goes back to the
    // caller.
    if (first != 0)
        for (GLuint i = 0; i < range; ++i) _vorn_HashStoreUnlocked(table, first + i, &_vorn_placeholder_ati_shader);
    _vorn_HashUnlock(table);
    return first;
}

void GLAPIENTRY _vorn_BindFragmentShaderATI(GLuint id) {
    gl_context_record *ctx = vorn_current();
    gl_ati_fragment_shader_state &st = ati(ctx);
    if (st.compiling) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBindFragmentShaderATI(insideShader)");
        return;
    }
    program_changed(ctx);
    // Rebinding the current shader leaves its reference count alone.
    if (st.current != nullptr && st.current->id == id) return;
    gl_ati_fragment_shader *s;
    if (id == 0) {
        s = ctx->shared->default_ati_shader;
    } else {
        s = static_cast<gl_ati_fragment_shader *>(_vorn_HashFind(ctx->shared->ati_shaders, id));
        // An unknown or merely reserved name gets its shader on first bind, and storing it
        // replaces the placeholder.
        if (s == nullptr || s == &_vorn_placeholder_ati_shader) {
            s = _vorn_new_ati_fragment_shader(id);
            if (s == nullptr) {
                _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glBindFragmentShaderATI");
                return;
            }
            _vorn_HashStore(ctx->shared->ati_shaders, id, s);
        }
    }
    // The old binding gives up its reference before the new one takes its own. A shader created
    // just above goes from 1 to 2: one for the table, one for this binding.
    unref_shader(st.current);
    st.current = s;
    if (s != nullptr && s->id != 0) s->ref_count++;
}

void GLAPIENTRY _vorn_DeleteFragmentShaderATI(GLuint id) {
    gl_context_record *ctx = vorn_current();
    if (ati(ctx).compiling) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glDeleteFragmentShaderATI(insideShader)");
        return;
    }
    if (id == 0) return;
    gl_name_table *table = ctx->shared->ati_shaders;
    auto *s = static_cast<gl_ati_fragment_shader *>(_vorn_HashFind(table, id));
    if (s == nullptr) return;
    // A reserved name has no shader behind it, so removing the table entry is all there is to do.
    if (s == &_vorn_placeholder_ati_shader) {
        _vorn_HashRemove(table, id);
        return;
    }
    // Unbinding drops the binding's reference, then the table's goes below: 2 to 1, then 1 to 0,
    // which frees the shader. The table's reference keeps s alive in between.
    if (ati(ctx).current == s) {
        program_changed(ctx);
        _vorn_BindFragmentShaderATI(0);
    }
    _vorn_HashRemove(table, id);
    unref_shader(s);
}

void GLAPIENTRY _vorn_BeginFragmentShaderATI(void) {
    gl_context_record *ctx = vorn_current();
    gl_ati_fragment_shader_state &st = ati(ctx);
    if (st.compiling) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glBeginFragmentShaderATI(insideShader)");
        return;
    }
    program_changed(ctx);
    gl_ati_fragment_shader *s = st.current;
    if (s == nullptr) return;
    for (uint32_t p = 0; p < ATI_MAX_PASSES; ++p) {
        auto *insts = static_cast<gl_ati_instruction *>(calloc(ATI_MAX_INSTRUCTIONS, sizeof(gl_ati_instruction)));
        auto *setup = static_cast<gl_ati_setup_instruction *>(calloc(ATI_NUM_REGISTERS, sizeof(gl_ati_setup_instruction)));
        // Both arrays are obtained before the old ones are freed, so a failed allocation cannot
        // leave the shader pointing at released memory. Whichever of the two succeeded is
        // released; free ignores the null one.
        if (insts == nullptr || setup == nullptr) {
            free(insts);
            free(setup);
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glBeginFragmentShaderATI");
            return;
        }
        free(s->instructions[p]);
        free(s->setup[p]);
        s->instructions[p] = insts;
        s->setup[p] = setup;
        s->num_arith_instructions[p] = 0;
        s->regs_assigned[p] = 0;
    }
    s->local_constants_defined = 0;
    s->num_passes = 0;
    s->current_stage = 0;
    // Starting as colour does not make a leading alpha operation join anything, because the
    // instruction count of 0 forces a new instruction.
    s->last_op_type = ATI_OP_COLOR;
    s->interp_in_first_pass = 0;
    s->valid = 0;
    s->swizzle_use = 0;
    // Set last, so the early returns above leave the bracket closed.
    st.compiling = 1;
}

void GLAPIENTRY _vorn_EndFragmentShaderATI(void) {
    gl_context_record *ctx = vorn_current();
    gl_ati_fragment_shader_state &st = ati(ctx);
    if (!st.compiling) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glEndFragmentShaderATI(outsideShader)");
        return;
    }
    // Not null here: beginning refuses an empty binding, and the binding cannot change while
    // compiling.
    gl_ati_fragment_shader *s = st.current;
    // Interpolators may be read in the first pass only when it is the sole pass; a stage above 1
    // shows that a second was opened. The bracket is still closed below, so recording does not
    // stay open after the error.
    if (s->interp_in_first_pass && s->current_stage > 1)
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glEndFragmentShaderATI(interpinfirstpass)");
    close_pairing(s);
    st.compiling = 0;
    s->valid = 1;
    // Stage 0 or 2 means that the latest pass has no arithmetic call, since the first such call
    // would have moved the stage on.
    if (s->current_stage == 0 || s->current_stage == 2)
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glEndFragmentShaderATI(noarithinst)");
    // Must be worked out before the stage is reset: ending in stage 1 gives one pass, ending in
    // stage 3 gives two.
    s->num_passes = s->current_stage < 2 ? 1 : 2;
    s->current_stage = 0;
    // The driver receives a null program and can refuse the shader, which withdraws the valid mark
    // set above.
    if (ctx->driver.NotifyProgramString != nullptr &&
        !ctx->driver.NotifyProgramString(ctx, GL_FRAGMENT_SHADER_ATI, nullptr)) {
        s->valid = 0;
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glEndFragmentShaderATI(driver rejected shader)");
    }
}

void GLAPIENTRY _vorn_PassTexCoordATI(GLuint dst, GLuint coord, GLenum swizzle) {
    setup_op(dst, coord, swizzle, ATI_SETUP_PASS_TEXCOORD, "glPassTexCoordATI", "coord");
}

void GLAPIENTRY _vorn_SampleMapATI(GLuint dst, GLuint interp, GLenum swizzle) {
    setup_op(dst, interp, swizzle, ATI_SETUP_SAMPLE_MAP, "glSampleMapATI", "interp");
}

void GLAPIENTRY _vorn_ColorFragmentOp1ATI(GLenum op, GLuint dst, GLuint dstMask, GLuint dstMod, GLuint arg1,
                                          GLuint arg1Rep, GLuint arg1Mod) {
    fragment_op(ATI_OP_COLOR, 1, op, dst, dstMask, dstMod, {{arg1, arg1Rep, arg1Mod}, {}, {}});
}
void GLAPIENTRY _vorn_ColorFragmentOp2ATI(GLenum op, GLuint dst, GLuint dstMask, GLuint dstMod, GLuint arg1,
                                          GLuint arg1Rep, GLuint arg1Mod, GLuint arg2, GLuint arg2Rep,
                                          GLuint arg2Mod) {
    fragment_op(ATI_OP_COLOR, 2, op, dst, dstMask, dstMod, {{arg1, arg1Rep, arg1Mod}, {arg2, arg2Rep, arg2Mod}, {}});
}
void GLAPIENTRY _vorn_ColorFragmentOp3ATI(GLenum op, GLuint dst, GLuint dstMask, GLuint dstMod, GLuint arg1,
                                          GLuint arg1Rep, GLuint arg1Mod, GLuint arg2, GLuint arg2Rep,
                                          GLuint arg2Mod, GLuint arg3, GLuint arg3Rep, GLuint arg3Mod) {
    fragment_op(ATI_OP_COLOR, 3, op, dst, dstMask, dstMod,
                {{arg1, arg1Rep, arg1Mod}, {arg2, arg2Rep, arg2Mod}, {arg3, arg3Rep, arg3Mod}});
}
// Alpha variants have no mask parameter and pass 0 in its place.
void GLAPIENTRY _vorn_AlphaFragmentOp1ATI(GLenum op, GLuint dst, GLuint dstMod, GLuint arg1, GLuint arg1Rep,
                                          GLuint arg1Mod) {
    fragment_op(ATI_OP_ALPHA, 1, op, dst, 0, dstMod, {{arg1, arg1Rep, arg1Mod}, {}, {}});
}
void GLAPIENTRY _vorn_AlphaFragmentOp2ATI(GLenum op, GLuint dst, GLuint dstMod, GLuint arg1, GLuint arg1Rep,
                                          GLuint arg1Mod, GLuint arg2, GLuint arg2Rep, GLuint arg2Mod) {
    fragment_op(ATI_OP_ALPHA, 2, op, dst, 0, dstMod, {{arg1, arg1Rep, arg1Mod}, {arg2, arg2Rep, arg2Mod}, {}});
}
void GLAPIENTRY _vorn_AlphaFragmentOp3ATI(GLenum op, GLuint dst, GLuint dstMod, GLuint arg1, GLuint arg1Rep,
                                          GLuint arg1Mod, GLuint arg2, GLuint arg2Rep, GLuint arg2Mod, GLuint arg3,
                                          GLuint arg3Rep, GLuint arg3Mod) {
    fragment_op(ATI_OP_ALPHA, 3, op, dst, 0, dstMod,
                {{arg1, arg1Rep, arg1Mod}, {arg2, arg2Rep, arg2Mod}, {arg3, arg3Rep, arg3Mod}});
}

void GLAPIENTRY _vorn_SetFragmentShaderConstantATI(GLuint dst, const GLfloat *value) {
    gl_context_record *ctx = vorn_current();
    if (!is_constant(dst)) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glSetFragmentShaderConstantATI(dst)");
        return;
    }
    const uint32_t i = dst - GL_CON_0_ATI;
    gl_ati_fragment_shader_state &st = ati(ctx);
    // Inside the bracket a constant belongs to the shader and its bit records that it was defined
    // there: GL_CON_2_ATI gives index 2 and bit value 4. Outside, it goes to the context-wide set,
    // which needs the flush and dirty bit first.
    if (st.compiling && st.current != nullptr) {
        std::memcpy(st.current->constants[i], value, sizeof(float[4]));
        st.current->local_constants_defined |= 1u << i;
    } else {
        program_changed(ctx);
        std::memcpy(st.global_constants[i], value, sizeof(float[4]));
    }
}
