// The fragment-program rewrites of the smooth-point and smooth-line stages: which registers,
// sampler slot and GENERIC input they add, and what a program without a colour output keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipe/draw/draw_pipe.h"
#include "pipe/zirc/zirc_asm.h"
#include "pipe/zirc/zirc_parse.h"
#include "pipe/zirc/zirc_print.h"

namespace {

// Feeds small fragment programs through the antialiasing rewrite and searches the printed result
// for the instructions and declarations it should contain. The helper turns text into tokens,
// rewrites them, prints the new program and also returns the sampler slot and generic index that
// were picked. Tests match single lines, not the whole text, so unrelated output may change
// freely.
struct rewritten {
    std::string text;
    uint32_t unit = 0, generic = 0;
};

// The body comes without its FRAG and END lines; line chooses the smooth-line rewrite over the
// smooth-point one. If the rewrite gives null, the text stays empty and later searches simply
// fail.
rewritten rewrite(const std::string &body, bool line) {
    std::vector<zirc_token> tokens(1024);
    EXPECT_TRUE(zirc_text_to_tokens(("FRAG\n" + body + "END\n").c_str(), tokens.data(), 1024)) << body;
    rewritten r;
    zirc_token *out = draw_aa_rewrite_fragment_tokens(tokens.data(), line, &r.unit, &r.generic);
    EXPECT_NE(out, nullptr);
    if (!out) return r;
    std::vector<char> buf(16384);
    zirc_print_tokens_to_string(out, buf.data(), uint32_t(buf.size()));
    zirc_free_tokens(out);
    r.text = buf.data();
    return r;
}

// A plain substring search, so a pattern that ends in a newline also pins the end of the line.
bool has(const rewritten &r, const char *line) { return r.text.find(line) != std::string::npos; }

TEST(DrawAaRewrite, SmoothPointsTakeTheFirstFreeTemporariesAndTheNextGeneric) {
    const rewritten r = rewrite(
        "DCL IN[0], GENERIC[0], PERSPECTIVE\nDCL IN[1], GENERIC[3], PERSPECTIVE\nDCL OUT[0], COLOR\n"
        "DCL TEMP[0..1]\nMOV TEMP[1], IN[0]\nMOV OUT[0], TEMP[1]\n",
        false);
    // One above the highest index in use, 3, not the number of inputs, which is 2. The new input
    // register does follow the count and becomes IN[2].
    EXPECT_EQ(r.generic, 4u);
    for (const char *line : {"DCL IN[2], GENERIC[4], LINEAR", "DCL TEMP[2]\n", "DCL TEMP[3]\n",
                             "MUL TEMP[2].xy, IN[2], IN[2]", "KILL_IF -TEMP[2].yyyy",
                             "CMP TEMP[2].w, -TEMP[2].yyyy, IN[2].wwww, TEMP[2].wwww",
                             "MOV TEMP[3], TEMP[1]",  // the colour write goes to the colour temporary
                             "MOV OUT[0].xyz, TEMP[3]", "MUL OUT[0].w, TEMP[3], TEMP[2]"})
        EXPECT_TRUE(has(r, line)) << line << "\n" << r.text;
}

TEST(DrawAaRewrite, SmoothLinesSampleTheirTextureInTheFirstFreeSlot) {
    // Slots 0 and 1 taken give 2, and no sampler at all gives 0. A sampler view is expected only
    // where the program declares views itself.
    const struct {
        const char *decls;
        uint32_t unit;
        bool view;
    } cases[] = {
        {"DCL SAMP[0..1]\n", 2, false},
        {"DCL SAMP[0..1]\nDCL SVIEW[0], 2D, FLOAT\n", 2, true},
        {"DCL SAMP[0..17]\n", 17, false},  // every slot taken: the last one
        {"", 0, false},
    };
    for (const auto &c : cases) {
        const rewritten r = rewrite(std::string("DCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\n") + c.decls +
                                        "MOV OUT[0], IN[0]\n",
                                    true);
        SCOPED_TRACE(c.decls);
        EXPECT_EQ(r.unit, c.unit);
        EXPECT_EQ(r.generic, 1u);
        const std::string samp = "SAMP[" + std::to_string(c.unit) + "], 2D";
        EXPECT_TRUE(has(r, ("TEX TEMP[1], IN[1], " + samp).c_str())) << r.text;
        EXPECT_EQ(has(r, ("DCL SVIEW[" + std::to_string(c.unit) + "]").c_str()), c.view) << r.text;
        // The program has no temporaries, so the colour takes TEMP[0] and the texture sample
        // TEMP[1].
        EXPECT_TRUE(has(r, "MUL OUT[0].w, TEMP[0], TEMP[1]")) << r.text;
    }
}

TEST(DrawAaRewrite, AProgramWithoutAColourOutputKeepsItsOutputs) {
    // Without a colour there is nothing to scale by coverage, so no write to OUT[0].w may appear.
    for (bool line : {false, true}) {
        const rewritten r = rewrite("DCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], POSITION\nMOV OUT[0], IN[0]\n", line);
        EXPECT_TRUE(has(r, "MOV OUT[0], IN[0]")) << r.text;
        EXPECT_FALSE(has(r, "OUT[0].w")) << r.text;
        EXPECT_EQ(has(r, "KILL_IF"), !line) << r.text;  // the point's coverage code stays
    }
}

}  // namespace
