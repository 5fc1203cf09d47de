// ATI fragment shaders: recording, the pass and pairing rules and their errors.
#include <gtest/gtest.h>

#include "ff_fixture.h"
#include "vorn/main/ati_fragment_shader.h"
#include "vorn/main/stage_program.h"

namespace {

// Records ATI fragment shaders through the GL entry points and checks how operations are grouped
// into instructions and passes. Most tests call begin() to bind and open a new shader, issue setup
// and arithmetic operations, then end the recording. The pointer from begin() lets them read the
// recorded counts directly while the shader is still open. After a deliberate mistake, expect()
// takes the error and checks its message, so the next step starts without a pending error.
class AtiShaderTest : public FFTest {
protected:
    ff_context c;
    gl_ati_fragment_shader *begin() {
        const GLuint id = _vorn_GenFragmentShadersATI(1);
        _vorn_BindFragmentShaderATI(id);
        _vorn_BeginFragmentShaderATI();
        EXPECT_EQ(c.take_error(), static_cast<GLenum>(GL_NO_ERROR));
        return c.ctx->program.ati.current;
    }
    void color_mov(GLuint dst = GL_REG_0_ATI) {
        // The colour form takes a destination mask before the modifier; the alpha form below has
        // no such argument.
        _vorn_ColorFragmentOp1ATI(GL_MOV_ATI, dst, GL_NONE, GL_NONE, GL_REG_0_ATI, GL_NONE, GL_NONE);
    }
    void alpha_mov() { _vorn_AlphaFragmentOp1ATI(GL_MOV_ATI, GL_REG_0_ATI, GL_NONE, GL_REG_0_ATI, GL_NONE, GL_NONE); }
    void expect(GLenum error, const char *message) {
        EXPECT_EQ(c.take_error(), error);
        EXPECT_EQ(c.last_message, message);
    }
};

TEST_F(AtiShaderTest, InstructionCountAndPairing) {
    gl_ati_fragment_shader *s = begin();
    color_mov();
    alpha_mov();  // pairs with the colour operation
    EXPECT_EQ(s->num_arith_instructions[0], 1u);
    alpha_mov();  // an alpha after an alpha opens the next instruction
    EXPECT_EQ(s->num_arith_instructions[0], 2u);
    // Two instructions exist already and a colour operation cannot join one that came before it,
    // so six more reach the limit of 8 in a pass.
    for (int i = 0; i < 6; ++i) color_mov();
    EXPECT_EQ(c.take_error(), static_cast<GLenum>(GL_NO_ERROR));
    color_mov();  // the ninth
    expect(GL_INVALID_OPERATION, "C/AFragmentOpATI(instrCount)");
    _vorn_EndFragmentShaderATI();
    // The refused ninth operation leaves the shader usable: it still ends as valid, with one pass.
    EXPECT_EQ(s->num_passes, 1u);
    EXPECT_TRUE(s->valid);
}

TEST_F(AtiShaderTest, AlphaFirstOpensAnInstruction) {
    gl_ati_fragment_shader *s = begin();
    alpha_mov();
    EXPECT_EQ(s->num_arith_instructions[0], 1u);
    // The first index is the pass and the second the instruction within it.
    EXPECT_EQ(s->instructions[0][0].op[ATI_OP_ALPHA], static_cast<GLenum>(GL_MOV_ATI));
    _vorn_EndFragmentShaderATI();
    EXPECT_EQ(c.take_error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(AtiShaderTest, SetupAndArgumentErrors) {
    gl_ati_fragment_shader *s = begin();
    _vorn_PassTexCoordATI(GL_REG_1_ATI, GL_TEXTURE0_ARB, GL_SWIZZLE_STR_ATI);
    EXPECT_EQ(c.take_error(), static_cast<GLenum>(GL_NO_ERROR));
    // Register 1 was already set up in this pass, and a second setup of it is refused even from
    // another texture unit.
    _vorn_PassTexCoordATI(GL_REG_1_ATI, GL_TEXTURE1_ARB, GL_SWIZZLE_STR_ATI);
    expect(GL_INVALID_OPERATION, "glPassTexCoord(pass)");
    // A register cannot be the coordinate source in the first pass; the same kind of source is
    // accepted further down, once a second pass has begun.
    _vorn_SampleMapATI(GL_REG_2_ATI, GL_REG_0_ATI, GL_SWIZZLE_STR_ATI);
    expect(GL_INVALID_OPERATION, "glSampleMapATI(interp)");
    // Texture unit 0 was read with r as its third coordinate above, so reading it with q now
    // conflicts.
    _vorn_PassTexCoordATI(GL_REG_3_ATI, GL_TEXTURE0_ARB, GL_SWIZZLE_STQ_ATI);
    expect(GL_INVALID_OPERATION, "glPassTexCoordATI(swizzle)");

    _vorn_ColorFragmentOp2ATI(GL_MUL_ATI, GL_REG_0_ATI, GL_NONE, GL_NONE, GL_REG_1_ATI, GL_NONE, GL_NONE,
                              GL_REG_1_ATI, GL_NONE, GL_NONE);
    // An alpha DOT3 needs a colour DOT3 to pair with, and the colour half here is MUL.
    _vorn_AlphaFragmentOp2ATI(GL_DOT3_ATI, GL_REG_0_ATI, GL_NONE, GL_REG_1_ATI, GL_NONE, GL_NONE, GL_REG_1_ATI,
                              GL_NONE, GL_NONE);
    expect(GL_INVALID_OPERATION, "AFragmentOpATI(op)");
    // Saturation may be combined with one scale such as a quarter.
    _vorn_ColorFragmentOp1ATI(GL_MOV_ATI, GL_REG_0_ATI, GL_NONE, GL_QUARTER_BIT_ATI | GL_SATURATE_BIT_ATI,
                              GL_REG_1_ATI, GL_NONE, GL_NONE);
    EXPECT_EQ(c.take_error(), static_cast<GLenum>(GL_NO_ERROR));
    // 0x80 is the bit just above the saturate bit and names no modifier; the message ends with the
    // value in hexadecimal.
    _vorn_ColorFragmentOp1ATI(GL_MOV_ATI, GL_REG_0_ATI, GL_NONE, 0x80, GL_REG_1_ATI, GL_NONE, GL_NONE);
    expect(GL_INVALID_ENUM, "C/AFragmentOpATI(dstMod)80");
    // A texture unit can feed the setup operations, but it is not an arithmetic argument.
    _vorn_ColorFragmentOp1ATI(GL_MOV_ATI, GL_REG_0_ATI, GL_NONE, GL_NONE, GL_TEXTURE0_ARB, GL_NONE, GL_NONE);
    expect(GL_INVALID_ENUM, "C/AFragmentOpATI(arg)");

    // A second pass that ends after its setup has no arithmetic.
    _vorn_PassTexCoordATI(GL_REG_1_ATI, GL_REG_0_ATI, GL_SWIZZLE_STR_ATI);
    EXPECT_EQ(c.take_error(), static_cast<GLenum>(GL_NO_ERROR));
    _vorn_EndFragmentShaderATI();
    expect(GL_INVALID_OPERATION, "glEndFragmentShaderATI(noarithinst)");
    // Setup after arithmetic opened the second pass, and it is counted even though the shader
    // ended with an error.
    EXPECT_EQ(s->num_passes, 2u);
}

TEST_F(AtiShaderTest, NamesAndRecordingBracket) {
    const GLuint id = _vorn_GenFragmentShadersATI(2);
    ASSERT_NE(id, 0u);
    _vorn_DeleteFragmentShaderATI(id + 1);  // reserved, never bound: only the name goes
    _vorn_EndFragmentShaderATI();
    expect(GL_INVALID_OPERATION, "glEndFragmentShaderATI(outsideShader)");
    _vorn_BindFragmentShaderATI(id);
    _vorn_BeginFragmentShaderATI();
    // Binding is refused while a shader is being recorded, even for the name 0.
    _vorn_BindFragmentShaderATI(0);
    expect(GL_INVALID_OPERATION, "glBindFragmentShaderATI(insideShader)");
    const GLfloat k[4] = {1, 2, 3, 4};
    _vorn_SetFragmentShaderConstantATI(GL_CON_2_ATI, k);
    EXPECT_EQ(c.ctx->program.ati.current->constants[2][3], 4.0f);
    // Setting constant 2 during recording makes it local to the shader and sets bit 2 of the mask.
    EXPECT_EQ(c.ctx->program.ati.current->local_constants_defined, 1u << 2);
    // One arithmetic operation is enough for the pass to end without an error.
    color_mov();
    _vorn_EndFragmentShaderATI();
    EXPECT_EQ(c.take_error(), static_cast<GLenum>(GL_NO_ERROR));
    // Deleting the bound shader rebinds the default one.
    _vorn_DeleteFragmentShaderATI(id);
    EXPECT_EQ(c.ctx->program.ati.current, c.ctx->shared->default_ati_shader);
    // The constants run from 0 to 7, so an offset of 8 is the first value past them.
    _vorn_SetFragmentShaderConstantATI(GL_CON_0_ATI + 8, k);
    expect(GL_INVALID_ENUM, "glSetFragmentShaderConstantATI(dst)");
}

}  // namespace
