// The fixed-function fragment shader's key, built from GL state set through the entry table
// on a Rastello context: codes, packing, compared length and what the key leaves out.
#include <gtest/gtest.h>

#include <string.h>

#include "../tracker/st_fixture.h"
#include "dispatch/dispatch_accessors.h"
#include "dispatch/dispatch_protos.h"
#include "vorn/main/state_update.h"
#include "vorn/program/ff_fragment_shader.h"

// Checks the code tables and the term matcher first, then whole keys. The key tests share one
// path: the fixture leaves two textures bound with unit 0 enabled and active, GL calls change the
// state, build() refreshes derived state and fills a key, and the FF_ accessors read the packed
// fields back. The length returned follows the enabled units: 8 bytes with none, 28 with one and
// 48 with two, so 20 for a unit. The macro fetches the current dispatch table at every use.
#define GL(Name) dispatch_get_##Name(dispatch_current_table())

namespace {

TEST(FfTexenvCodes, TablesGiveTheCodesAndClamping) {
    EXPECT_EQ(ff_texenv_mode_code(GL_COMBINE, GL_ADD), 2u);
    // The four-operand combine forms a sum of two products, so its add needs a code apart from
    // plain GL_COMBINE's: 13 here against 2 above. Modulate keeps code 1 under either environment
    // mode.
    EXPECT_EQ(ff_texenv_mode_code(GL_COMBINE4_NV, GL_ADD), 13u);
    EXPECT_EQ(ff_texenv_mode_code(GL_COMBINE4_NV, GL_ADD_SIGNED), 14u);
    EXPECT_EQ(ff_texenv_mode_code(GL_COMBINE4_NV, GL_MODULATE), 1u);
    EXPECT_EQ(ff_texenv_mode_code(GL_COMBINE, GL_DOT3_RGBA_EXT), 9u);
    EXPECT_EQ(ff_texenv_mode_code(GL_COMBINE, GL_BLEND), 16u);
    EXPECT_EQ(ff_texenv_source_code(GL_TEXTURE3), 4);
    EXPECT_EQ(ff_texenv_source_code(GL_PREVIOUS), 11);
    EXPECT_EQ(ff_texenv_source_code(GL_ONE), 15);
    EXPECT_EQ(ff_texenv_operand_code(GL_ONE_MINUS_SRC_ALPHA), 3);
    EXPECT_EQ(ff_texenv_operand_code(GL_TEXTURE), 7);
    EXPECT_EQ(ff_texenv_fog_mode_code(GL_EXP2), 2u);
    EXPECT_EQ(ff_texenv_fog_mode_code(GL_LINEAR), 0u);
    EXPECT_EQ(ff_texenv_fog_mode_code(GL_NONE), 3u);
    // Indexed by mode code, 0 to 16. Modulate, code 1, needs no clamp since a product of two
    // values in 0..1 stays there; add, code 2, does, as 1 + 1 gives 2. A new mode code needs an
    // entry here and a larger loop bound.
    const bool clamps[17] = {0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
    for (uint32_t m = 0; m < 17; ++m) EXPECT_EQ(ff_texenv_mode_clamps(m), clamps[m]) << m;
}

// A match means the alpha term equals what the RGB term gives when read for alpha: a colour
// operand counts as the alpha operand of the same polarity. Source colour therefore pairs with
// source alpha, but one-minus colour does not pair with plain alpha, nor does a term with a
// different source.
TEST(FfTexenvCodes, AlphaTermsMatchOnlyForAlphaOfTheSameSource) {
    const struct {
        uint8_t rgb_source, rgb_operand, alpha_source, alpha_operand;
        bool match;
    } rows[] = {
        {FF_SRC_TEXTURE, FF_OPERAND_SRC_COLOR, FF_SRC_TEXTURE, FF_OPERAND_SRC_ALPHA, true},
        {FF_SRC_TEXTURE, FF_OPERAND_SRC_ALPHA, FF_SRC_TEXTURE, FF_OPERAND_SRC_ALPHA, true},
        {FF_SRC_TEXTURE, FF_OPERAND_ONE_MINUS_SRC_COLOR, FF_SRC_TEXTURE, FF_OPERAND_ONE_MINUS_SRC_ALPHA, true},
        {FF_SRC_TEXTURE, FF_OPERAND_ONE_MINUS_SRC_COLOR, FF_SRC_TEXTURE, FF_OPERAND_SRC_ALPHA, false},
        {FF_SRC_TEXTURE, FF_OPERAND_SRC_COLOR, FF_SRC_PREVIOUS, FF_OPERAND_SRC_ALPHA, false},
        {FF_SRC_TEXTURE, FF_OPERAND_SRC_COLOR, FF_SRC_TEXTURE, FF_OPERAND_ONE, false},
    };
    for (const auto &r : rows) {
        ff_texenv_unit_key unit{};
        // Only the RGB count is set. The unit is zeroed first, so its alpha count stays 0 and the
        // expected matches hold with it so.
        FF_UNIT_RGB_TERM_COUNT.set(&unit.word, 1);
        unit.rgb_terms[0] = {r.rgb_source, r.rgb_operand};
        unit.alpha_terms[0] = {r.alpha_source, r.alpha_operand};
        EXPECT_EQ(ff_texenv_alpha_terms_match(unit), r.match);
    }
}

struct key_context : st_bound_context {
    // The base class is constructed before this initialiser runs, which is what makes its st
    // member usable here.
    gl_context_record *ctx = st->ctx;
    GLuint textures[2] = {};
    key_context() {
        GL(GenTextures)(2, textures);
        const uint8_t texel[4] = {255, 128, 0, 255};
        for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
            GL(ActiveTexture)(unit);
            // Texture unit enums are consecutive, so the subtraction turns GL_TEXTURE0 and
            // GL_TEXTURE1 into indices 0 and 1.
            GL(BindTexture)(GL_TEXTURE_2D, textures[unit - GL_TEXTURE0]);
            GL(TexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
            // The default minification filter uses mipmaps, and with level 0 alone specified the
            // texture could be incomplete. GL_NEAREST needs just that level.
            GL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        }
        GL(ActiveTexture)(GL_TEXTURE0);
        // The enable belongs to the active unit, so unit 1 has a texture bound but stays disabled
        // until a test turns it on.
        GL(Enable)(GL_TEXTURE_2D);
        // The key reads bindings, enables and the environment, not texels: an upload the
        // texture store cannot take yet does not matter here.
        (void)GL(GetError)();
    }
    // Returns the key's length in bytes. State must be updated first, because the GL calls before
    // it may have left derived state stale.
    uint32_t build(ff_texenv_key *key) {
        _vorn_update_state(ctx);
        return ff_texenv_build_key(ctx, key);
    }
};

TEST(FfTexenvKey, ModulateOnOneUnitIsTwentyEightBytes) {
    key_context c;
    ff_texenv_key key;
    ASSERT_EQ(c.build(&key), 28u);
    const uint32_t h = key.header[0];
    EXPECT_EQ(FF_KEY_UNIT_COUNT.get(h), 1u);
    EXPECT_EQ(FF_KEY_UNIT_MASK.get(h), 1u);
    EXPECT_EQ(FF_KEY_DRAW_BUFFER_COUNT.get(key.header[1]), 1u);
    const ff_texenv_unit_key &u = key.units[0];
    EXPECT_EQ(FF_UNIT_ENABLED.get(u.word), 1u);
    EXPECT_EQ(FF_UNIT_TARGET_INDEX.get(u.word), 10u);  // 2D
    EXPECT_EQ(FF_UNIT_RGB_MODE.get(u.word), uint32_t{FF_MODE_MODULATE});
    EXPECT_EQ(FF_UNIT_ALPHA_MODE.get(u.word), uint32_t{FF_MODE_MODULATE});
    EXPECT_EQ(FF_UNIT_RGB_TERM_COUNT.get(u.word), 2u);
    EXPECT_EQ(u.rgb_terms[0].source, FF_SRC_TEXTURE);
    EXPECT_EQ(u.rgb_terms[1].source, FF_SRC_PREVIOUS);
    EXPECT_TRUE(ff_texenv_alpha_terms_match(u));

    // Disabled units and state the key does not hold leave the compared bytes alone.
    GL(ActiveTexture)(GL_TEXTURE1);
    // Unit 1 is disabled, so its environment must not reach the key.
    GL(TexEnvi)(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
    GL(ActiveTexture)(GL_TEXTURE0);
    // Fog start is a parameter value; the key records the fog enable and mode instead.
    GL(Fogf)(GL_FOG_START, 3.0f);
    ff_texenv_key again;
    ASSERT_EQ(c.build(&again), 28u);
    // Both keys start uninitialised on the stack, so equality also requires the builder to write
    // every one of the 28 bytes, unused term slots included.
    EXPECT_EQ(memcmp(&key, &again, 28), 0);
}

TEST(FfTexenvKey, CombineScalesFogAndColourSum) {
    key_context c;
    GL(TexEnvi)(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    GL(TexEnvi)(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_ADD);
    GL(TexEnvi)(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    // Scales are stored as shifts: 2.0 becomes 1 and 4.0 becomes 2.
    GL(TexEnvf)(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
    GL(TexEnvf)(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 4.0f);
    GL(TexEnvi)(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_CONSTANT);
    GL(ActiveTexture)(GL_TEXTURE1);
    GL(Enable)(GL_TEXTURE_2D);
    GL(TexEnvi)(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    GL(TexEnvi)(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_DOT3_RGBA);
    // Unit 1 reads unit 0's texture by name rather than its own, so the key must hold a numbered
    // source. Texture n has code n + 1: GL_TEXTURE0 gives 1 here, as GL_TEXTURE3 gives 4 in the
    // table test.
    GL(TexEnvi)(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE0);
    GL(Enable)(GL_FOG);
    GL(Fogi)(GL_FOG_MODE, GL_EXP2);
    GL(Enable)(GL_COLOR_SUM);
    // The fixture has already read the error flag, so this reports on the calls made in this test.
    ASSERT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    ff_texenv_key key;
    ASSERT_EQ(c.build(&key), 48u);
    const uint32_t h = key.header[0];
    EXPECT_EQ(FF_KEY_UNIT_MASK.get(h), 3u);
    EXPECT_EQ(FF_KEY_SEPARATE_SPECULAR.get(h), 1u);
    EXPECT_EQ(FF_KEY_FOG_ENABLED.get(h), 1u);
    EXPECT_EQ(FF_KEY_FOG_MODE.get(h), 2u);
    const ff_texenv_unit_key &u0 = key.units[0], &u1 = key.units[1];
    EXPECT_EQ(FF_UNIT_RGB_MODE.get(u0.word), uint32_t{FF_MODE_ADD});
    EXPECT_EQ(FF_UNIT_ALPHA_MODE.get(u0.word), uint32_t{FF_MODE_REPLACE});
    EXPECT_EQ(FF_UNIT_RGB_SHIFT.get(u0.word), 1u);
    EXPECT_EQ(FF_UNIT_ALPHA_SHIFT.get(u0.word), 2u);
    EXPECT_EQ(FF_UNIT_ALPHA_TERM_COUNT.get(u0.word), 1u);
    EXPECT_EQ(u0.rgb_terms[1].source, FF_SRC_CONSTANT);
    EXPECT_EQ(FF_UNIT_RGB_MODE.get(u1.word), uint32_t{FF_MODE_DOT3_RGBA});
    EXPECT_EQ(u1.rgb_terms[0].source, 1);  // GL_TEXTURE0
    // The vertex side gives colours and texture coordinates only as far as they vary or are
    // made; the key keeps the ones it references.
    const uint32_t available = FF_KEY_INPUTS_AVAILABLE.get(h);
    // Both checks are subset tests: a bit outside the allowed set fails, while a missing bit
    // passes.
    EXPECT_EQ(available & ~(ff_texenv_available_inputs(c.ctx)), 0u);
    EXPECT_EQ(available & ~(FF_INPUT_COLOR0 | FF_INPUT_COLOR1 | FF_INPUT_FOGC | FF_INPUT_TEX0 | FF_INPUT_TEX0 << 1),
              0u);
}

TEST(FfTexenvKey, AGlslVertexStageGivesTheInputsItWrites) {
    key_context c;
    const char *source =
        "#version 120\n"
        "void main() { gl_Position = gl_Vertex; gl_FrontColor = gl_Color; gl_TexCoord[1] = gl_MultiTexCoord0; }\n";
    const GLuint vs = GL(CreateShader)(GL_VERTEX_SHADER);
    GL(ShaderSource)(vs, 1, &source, nullptr);
    GL(CompileShader)(vs);
    const GLuint program = GL(CreateProgram)();
    GL(AttachShader)(program, vs);
    GL(LinkProgram)(program);
    GLint linked = 0;
    GL(GetProgramiv)(program, GL_LINK_STATUS, &linked);
    ASSERT_TRUE(linked);
    // The fixed-function side would give the secondary colour for colour sum.
    GL(Enable)(GL_COLOR_SUM);
    _vorn_update_state(c.ctx);
    // Baseline with no program bound, so that the loss of the secondary colour below can be put
    // down to the program.
    EXPECT_NE(ff_texenv_available_inputs(c.ctx) & FF_INPUT_COLOR1, 0u);
    GL(UseProgram)(program);
    _vorn_update_state(c.ctx);
    // What counts is the output written, not the attribute read: the shader copies
    // gl_MultiTexCoord0 into gl_TexCoord[1], so the second coordinate is available and the first
    // is not. Colour sum stays enabled, yet the secondary colour is gone because the shader does
    // not write it.
    EXPECT_EQ(ff_texenv_available_inputs(c.ctx), FF_INPUT_COLOR0 | FF_INPUT_TEX0 << 1);
    GL(Enable)(GL_POINT_SPRITE);
    // Point sprites can generate coordinates themselves, so all eight coordinate bits, 4 to 11,
    // are set whatever the shader writes. The result is expected straight after the enable, with
    // no state update between.
    EXPECT_EQ(ff_texenv_available_inputs(c.ctx), FF_INPUT_COLOR0 | 0xFFu << 4);
    GL(Disable)(GL_POINT_SPRITE);
    // Unbinding comes before deletion, since GL defers deleting a program that is still current.
    // It also shows the fixed-function inputs coming back.
    GL(UseProgram)(0);
    _vorn_update_state(c.ctx);
    EXPECT_NE(ff_texenv_available_inputs(c.ctx) & FF_INPUT_COLOR1, 0u);
    GL(DeleteProgram)(program);
    GL(DeleteShader)(vs);
    EXPECT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
}

TEST(FfTexenvKey, NoEnabledUnitIsTheHeaderAlone) {
    key_context c;
    GL(Disable)(GL_TEXTURE_2D);
    ff_texenv_key key;
    EXPECT_EQ(c.build(&key), 8u);
    EXPECT_EQ(FF_KEY_UNIT_MASK.get(key.header[0]), 0u);
}

}  // namespace

namespace {

TEST(FfTexenvKey, ClassicModesStandForTheirCombines) {
    // Rows in order on one unit: a change of the mode or of the image's base format alone
    // gives the combine of the new pair.
    const struct {
        GLenum base, env_mode;
        uint32_t rgb_mode, alpha_mode;
        // Sources are checked for RGB slots 0 and 2 and alpha slot 0. Decal on RGBA interpolates
        // texture over previous by the texture's alpha, so slot 2 is the texture; blend takes the
        // constant in slot 0 and is weighted by the texture in slot 2.
        uint8_t rgb_source0, alpha_source0, rgb_source2;
        uint32_t rgb_terms;
    } rows[] = {
        {GL_RGBA, GL_REPLACE, FF_MODE_REPLACE, FF_MODE_REPLACE, FF_SRC_TEXTURE, FF_SRC_TEXTURE, FF_SRC_CONSTANT, 1},
        {GL_RGBA, GL_MODULATE, FF_MODE_MODULATE, FF_MODE_MODULATE, FF_SRC_TEXTURE, FF_SRC_TEXTURE, FF_SRC_CONSTANT, 2},
        {GL_RGBA, GL_DECAL, FF_MODE_INTERPOLATE, FF_MODE_REPLACE, FF_SRC_TEXTURE, FF_SRC_PREVIOUS, FF_SRC_TEXTURE, 3},
        {GL_RGBA, GL_BLEND, FF_MODE_INTERPOLATE, FF_MODE_MODULATE, FF_SRC_CONSTANT, FF_SRC_TEXTURE, FF_SRC_TEXTURE, 3},
        {GL_RGBA, GL_ADD, FF_MODE_ADD, FF_MODE_MODULATE, FF_SRC_TEXTURE, FF_SRC_TEXTURE, FF_SRC_CONSTANT, 2},
        {GL_ALPHA, GL_MODULATE, FF_MODE_REPLACE, FF_MODE_MODULATE, FF_SRC_PREVIOUS, FF_SRC_TEXTURE, FF_SRC_CONSTANT, 1},
        {GL_ALPHA, GL_BLEND, FF_MODE_REPLACE, FF_MODE_MODULATE, FF_SRC_PREVIOUS, FF_SRC_TEXTURE, FF_SRC_CONSTANT, 1},
        {GL_LUMINANCE, GL_ADD, FF_MODE_ADD, FF_MODE_REPLACE, FF_SRC_TEXTURE, FF_SRC_PREVIOUS, FF_SRC_CONSTANT, 2},
        {GL_INTENSITY, GL_ADD, FF_MODE_ADD, FF_MODE_ADD, FF_SRC_TEXTURE, FF_SRC_TEXTURE, FF_SRC_CONSTANT, 2},
        {GL_RGB, GL_DECAL, FF_MODE_REPLACE, FF_MODE_REPLACE, FF_SRC_TEXTURE, FF_SRC_PREVIOUS, FF_SRC_CONSTANT, 1},
        {GL_LUMINANCE_ALPHA, GL_DECAL, FF_MODE_REPLACE, FF_MODE_REPLACE, FF_SRC_PREVIOUS, FF_SRC_PREVIOUS, FF_SRC_CONSTANT, 1},
        {GL_INTENSITY, GL_BLEND, FF_MODE_INTERPOLATE, FF_MODE_INTERPOLATE, FF_SRC_CONSTANT, FF_SRC_CONSTANT, FF_SRC_TEXTURE, 3},
    };
    key_context c;
    const uint8_t texel[4] = {255, 128, 0, 255};
    for (const auto &r : rows) {
        // GL_INTENSITY is valid as an internal format but not as a pixel format, so its texel is
        // uploaded as luminance.
        const GLenum format = r.base == GL_INTENSITY ? GLenum{GL_LUMINANCE} : r.base;
        GL(TexImage2D)(GL_TEXTURE_2D, 0, static_cast<GLint>(r.base), 1, 1, 0, format, GL_UNSIGNED_BYTE, texel);
        GL(TexEnvi)(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(r.env_mode));
        ff_texenv_key key;
        ASSERT_EQ(c.build(&key), 28u);
        const ff_texenv_unit_key &u = key.units[0];
        SCOPED_TRACE(testing::Message() << std::hex << r.base << " " << r.env_mode);
        EXPECT_EQ(FF_UNIT_RGB_MODE.get(u.word), r.rgb_mode);
        EXPECT_EQ(FF_UNIT_ALPHA_MODE.get(u.word), r.alpha_mode);
        EXPECT_EQ(u.rgb_terms[0].source, r.rgb_source0);
        EXPECT_EQ(u.alpha_terms[0].source, r.alpha_source0);
        // Checked even when the term count is 1 or 2: the unused slot must still hold the constant
        // source, which keeps the compared bytes predictable.
        EXPECT_EQ(u.rgb_terms[2].source, r.rgb_source2);
        EXPECT_EQ(FF_UNIT_RGB_TERM_COUNT.get(u.word), r.rgb_terms);
    }
}

}  // namespace
