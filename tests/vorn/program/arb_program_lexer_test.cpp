// The assembly-program scanner: keywords by program kind and option, masks and swizzles,
// numbers, and the token locations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../main/ff_fixture.h"
#include "arb_program_parse.h"
#include "glsl/symbol_table.h"
#include "vorn/program/arb_parse_actions.h"

namespace {

// The result of one scan. Entry i of tokens, values and locations belongs to token i, but values
// has one entry more, added for the call that reported the end.
struct scanned {
    std::vector<int> tokens;
    std::vector<arb_value> values;
    std::vector<arb_location> locations;
};

class ArbLexerTest : public FFTest {
protected:
    ff_context c;
    // Runs the scanner over the text until it returns zero or less, with no parser involved. The
    // state lives on the stack, so nothing returned may refer to it.
    scanned scan(uint32_t mode, uint32_t options, const std::string &text) {
        arb_parse_state state{};
        state.ctx = c.ctx;
        state.mode = mode;
        state.options = options;
        state.symbols = _vorn_symbol_table_create();
        void *scanner = arb_lexer_create(&state, text.data(), static_cast<uint32_t>(text.size()));
        scanned out;
        arb_location loc{1, 1, 1, 1, 0};
        for (int token; scanner != nullptr && (token = arb_lexer_next(&(out.values.emplace_back()), &loc, scanner)) > 0;) {
            out.tokens.push_back(token);
            out.locations.push_back(loc);
            // The caller owns the string of an identifier token. It is freed here, so tests may
            // compare tokens but must not read the string in the values.
            if (token == IDENTIFIER || token == USED_IDENTIFIER) free(out.values.back().string);
        }
        arb_lexer_destroy(scanner);
        _vorn_symbol_table_destroy(state.symbols);
        return out;
    }
};

constexpr uint32_t V = ARB_MODE_VERTEX, F = ARB_MODE_FRAGMENT;

TEST_F(ArbLexerTest, WordsDependOnProgramKindAndOptions) {
    // A mask takes components in xyzw order and stops where the order breaks: .xzy is .xz and then
    // the word y, .yx is .y and then x. Four components in free order form a swizzle. In 1..3 the
    // first dot must not be taken into the number, or the range would be lost. A # without a line
    // end after it is no comment and comes out as a plain character.
    const struct {
        uint32_t mode, options;
        const char *text;
        std::vector<int> tokens;
    } cases[] = {
        {V, 0, "MOV_SAT", {IDENTIFIER}},
        {F, 0, "MOV_SAT", {VECTOR_OP}},
        {F, 0, "ADDH", {IDENTIFIER}},
        {F, ARB_OPT_NV_FRAGMENT, "ADDH", {BIN_OP}},
        {F, 0, "EXP", {IDENTIFIER}},
        {V, 0, "TEX", {IDENTIFIER}},
        {V, 0, "ADDRESS", {ADDRESS}},
        {F, 0, "ADDRESS", {IDENTIFIER}},
        {V, 0, ".xzy", {MASK2, IDENTIFIER}},
        {V, 0, ".yx", {MASK1, IDENTIFIER}},
        {V, 0, ".xyzx", {SWIZZLE}},
        {V, 0, ".rgb", {DOT, IDENTIFIER}},
        {V, 0, ".r", {TEXGEN_R}},
        {F, 0, ".r", {MASK1}},
        {F, 0, ".texgen", {DOT, IDENTIFIER}},
        {V, 0, "1. ", {REAL}},
        {V, 0, "1..3", {INTEGER, DOT_DOT, INTEGER}},
        {V, 0, "5e3", {REAL}},
        {F, ARB_OPT_TEX_RECT, "RECT", {TEX_RECT}},
        {F, 0, "RECT", {IDENTIFIER}},
        {F, ARB_OPT_SHADOW, "ARRAY2D", {IDENTIFIER}},
        {F, 0, "END # comment\n#", {END, '#'}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(scan(k.mode, k.options, k.text).tokens, k.tokens);
    }
}

TEST_F(ArbLexerTest, ValuesOfSuffixesMasksAndNumbers) {
    // ADDHC_SAT is ADD with three suffixes: H sets the precision, C the condition update and _SAT
    // saturation. It needs the option, without which the H form is just an identifier.
    scanned s = scan(F, ARB_OPT_NV_FRAGMENT, "ADDHC_SAT .yzw .wzyx 5e3 12");
    ASSERT_EQ(s.tokens.size(), 5u);
    EXPECT_EQ(s.values[0].temp_inst.opcode, static_cast<uint32_t>(OPCODE_ADD));
    EXPECT_EQ(s.values[0].temp_inst.precision, 2u);
    EXPECT_EQ(s.values[0].temp_inst.cond_update, 1u);
    EXPECT_EQ(s.values[0].temp_inst.saturate, 1u);
    EXPECT_EQ(s.values[1].swiz_mask.mask, WRITEMASK_Y | WRITEMASK_Z | WRITEMASK_W);
    // The first argument is the selector for x, so .wzyx gives 3, 2, 1, 0.
    EXPECT_EQ(s.values[2].swiz_mask.swizzle, make_swizzle(3, 2, 1, 0));
    EXPECT_EQ(s.values[3].real, 5000.0f);
    EXPECT_EQ(s.values[4].integer, 12);
}

TEST_F(ArbLexerTest, LocationsFollowColumnsAndLineEnds) {
    scanned s = scan(V, 0, "!!ARBvp1.0\nMOV  r;");
    ASSERT_EQ(s.tokens.size(), 4u);
    EXPECT_EQ(s.locations[0].position, 1);  // the first token at line 1, column 1
    EXPECT_EQ(s.locations[1].first_line, 2);
    EXPECT_EQ(s.locations[1].first_column, 1);
    EXPECT_EQ(s.locations[1].position, 6);  // 1, the line end adds 2, MOV 3
    // MOV fills columns 1 to 3 and two blanks follow, so r starts at 6. The semicolon is at column
    // 7 and its last column, 8, is one past it.
    EXPECT_EQ(s.locations[2].first_column, 6);
    EXPECT_EQ(s.locations[3].last_column, 8);
}

}  // namespace
