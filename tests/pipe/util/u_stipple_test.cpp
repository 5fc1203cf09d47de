// The stipple texture's texels, and the shader rewrite's prolog: position input, sampler unit,
// immediate number and the declarations it adds or leaves out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mock_pipe.h"
#include "pipe/format/u_format.h"
#include "pipe/p_refcount.h"
#include "pipe/util/u_stipple.h"
#include "pipe/zirc/zirc_asm.h"
#include "pipe/zirc/zirc_parse.h"
#include "pipe/zirc/zirc_print.h"

namespace {

// Result of one rewrite. The unit starts at 99, so a rewrite that never stores a unit shows up in
// the comparisons.
struct Rewritten {
    std::string text;
    uint32_t unit = 99;
    int32_t extra_words = 0;
};

// Parses the source text, runs the rewrite, and returns the printed result with the chosen unit
// and the growth in tokens. A null result is reported by EXPECT and ends in an early return,
// because the ASSERT macros cannot be used in a function that returns a value.
Rewritten rewrite(const char *source) {
    std::vector<zirc_token> in(512);
    EXPECT_TRUE(zirc_text_to_tokens(source, in.data(), 512)) << source;
    Rewritten r;
    zirc_token *out = util_add_stipple_to_fragment_shader(in.data(), &r.unit);
    EXPECT_NE(out, nullptr);
    if (out == nullptr) return r;
    // Both counts are made signed before subtracting, so a shorter output would give a negative
    // number instead of wrapping.
    r.extra_words = static_cast<int32_t>(zirc_token_count(out)) - static_cast<int32_t>(zirc_token_count(in.data()));
    std::vector<char> text(8192);
    zirc_print_tokens_to_string(out, text.data(), static_cast<uint32_t>(text.size()));
    r.text = text.data();
    zirc_free_tokens(out);
    return r;
}

TEST(StippleTexture, PatternBitsBecomeZeroTexels) {
    mock_pipe m;
    // Only row 0 has bits set, the highest and the lowest, so both end texels of that row become 0
    // and the rest stay 255. The other 31 words are zero-initialised.
    uint32_t pattern[32] = {0x80000001u};
    pipe_resource *t = util_new_stipple_texture(&m.ctx, pattern);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->format, PIPE_FORMAT_A8_UNORM);
    const uint8_t *row0 = m.storage(t);
    EXPECT_EQ(row0[0], 0);
    EXPECT_EQ(row0[31], 0);
    EXPECT_EQ(row0[1], 255);
    EXPECT_EQ(row0[32], 255);  // row 1
    pipe_sampler_view *v = util_new_stipple_sampler_view(&m.ctx, t);
    EXPECT_EQ(v->swizzle, PIPE_SWIZZLE_IDENTITY);
    void *s = util_new_stipple_sampler(&m.ctx);
    // Sampler state has no reference count; the context that made it frees it.
    m.ctx.free_sampler_state(&m.ctx, s);
    pipe_sampler_view_set_ref(&v, nullptr);
    pipe_resource_set_ref(&t, nullptr);
    m.fail_new_resource = 1;
    EXPECT_EQ(util_new_stipple_texture(&m.ctx, pattern), nullptr);
}

TEST(StippleRewrite, DiscardsByTheStippleOnTheFirstFreeUnit) {
    Rewritten r = rewrite(
        "FRAG\n"
        "DCL IN[0], GENERIC[0], LINEAR\n"
        "DCL IN[4], GENERIC[1], LINEAR\n"
        "DCL OUT[0], COLOR\n"
        "DCL SAMP[0]\n"
        "DCL SAMP[1]\n"
        "IMM[0] FLT32 { 1.0, 2.0, 3.0, 4.0 }\n"
        "IMM[1] FLT32 { 5.0, 6.0, 7.0, 8.0 }\n"
        "  0: MOV OUT[0], IN[0]\n"
        "  1: END\n");
    // Samplers 0 and 1 are declared, so 2 is the first free unit. The position input likewise goes
    // after the highest declared input, 4, and not into the gap at 1 to 3.
    EXPECT_EQ(r.unit, 2u);
    EXPECT_NE(r.text.find("DCL IN[5], POSITION[1], LINEAR"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("DCL SAMP[2]"), std::string::npos) << r.text;
    // The source declares no sampler views, so none is added for the new sampler.
    EXPECT_EQ(r.text.find("SVIEW"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("DCL TEMP[0]"), std::string::npos) << r.text;
    // The scale is 1/32 = 0.03125, printed with four decimals, which maps 32 pixels onto one
    // repeat of the pattern. It takes number 2 because the shader already has immediates 0 and 1,
    // whose numbers must not shift.
    EXPECT_NE(r.text.find("IMM[2] FLT32 {    0.0312,     0.0312,     1.0000,     1.0000}"), std::string::npos)
        << r.text;
    EXPECT_NE(r.text.find("IMM[1] FLT32 {    5.0000"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("0: MUL TEMP[0], IN[5], IMM[2]"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("1: TEX TEMP[0], TEMP[0], SAMP[2], 2D"), std::string::npos) << r.text;
    // A texel of 255 samples as 1.0 and negates to -1, which discards the fragment; a texel of 0,
    // from a set pattern bit, is not below zero and lets it live.
    EXPECT_NE(r.text.find("2: KILL_IF -TEMP[0].wwww"), std::string::npos) << r.text;
    // The three prolog instructions push the shader's own first instruction from 0 to 3.
    EXPECT_NE(r.text.find("3: MOV OUT[0], IN[0]"), std::string::npos) << r.text;
    EXPECT_LE(r.extra_words, 27);
}

TEST(StippleRewrite, ExistingPositionTempAndViewsAndAFullSamplerList) {
    std::string src =
        "FRAG\n"
        "DCL IN[3], POSITION, LINEAR\n"
        "DCL OUT[0], COLOR\n"
        "DCL SAMP[0..17]\n"
        "DCL SVIEW[0], 2D, FLOAT\n"
        "DCL TEMP[0]\n"
        "  0: MOV OUT[0], IN[3]\n"
        "  1: END\n";
    Rewritten r = rewrite(src.c_str());
    // All of units 0 to 17 are taken, so the rewrite settles on the last one, 17, instead of going
    // past the end.
    EXPECT_EQ(r.unit, 17u);
    // The declared position input is reused, whatever its index, and with no immediates in the
    // source the scale becomes number 0.
    EXPECT_NE(r.text.find("MUL TEMP[0], IN[3], IMM[0]"), std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("DCL IN[4]"), std::string::npos) << r.text;
    // Once a shader declares any sampler view, the stipple unit needs one too.
    EXPECT_NE(r.text.find("DCL SVIEW[17], 2D, FLOAT"), std::string::npos) << r.text;
    // Searching again from one past the first match proves that the temporary the shader already
    // declares is not declared twice.
    size_t first = r.text.find("DCL TEMP[0]");
    EXPECT_EQ(r.text.find("DCL TEMP[0]", first + 1), std::string::npos) << r.text;
}

TEST(StippleRewrite, WithoutAUnitPointerUsesUnitZero) {
    std::vector<zirc_token> in(256);
    ASSERT_TRUE(zirc_text_to_tokens("FRAG\nDCL OUT[0], COLOR\nDCL SAMP[0]\n  0: END\n", in.data(), 256));
    // With nowhere to report a unit, the rewrite uses unit 0 even though the shader declares that
    // sampler itself.
    zirc_token *out = util_add_stipple_to_fragment_shader(in.data(), nullptr);
    ASSERT_NE(out, nullptr);
    std::vector<char> text(4096);
    zirc_print_tokens_to_string(out, text.data(), 4096);
    EXPECT_NE(std::string(text.data()).find("TEX TEMP[0], TEMP[0], SAMP[0], 2D"), std::string::npos)
        << text.data();
    zirc_free_tokens(out);
}

}  // namespace
