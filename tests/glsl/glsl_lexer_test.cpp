// The language lexer's token stream: literal forms, field selection, keywords by version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front_fixture.h"
#include "glsl/glsl_lexer.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl_parser.h"

// Feeds short texts to the language scanner and compares the token codes that come out with
// expected lists. A helper takes a compile state from the fixture, drains the scanner until it
// returns 0 and hands back the codes, and the table test calls it for each row. A second test
// skips scanning and asks the word classifier directly, after planting a type and a variable in
// the state's symbol registry.
int glsl_parser_lex(GLSL_STYPE *value, glsl_source_location *loc, glsl_compile_state *state);

namespace {

// The token codes of a text scanned by a state of the given version.
std::vector<int> tokens(front_context &fx, const char *text, uint32_t version) {
    glsl_compile_state *s = fx.state();
    // The version must be in place before scanning because it decides which words are keywords:
    // `uint switch` gives an identifier and an error token at 120, but two keyword tokens at 130.
    s->language_version = version;
    std::vector<int> out;
    // A failed create gives an empty list. No row expects one, so the failure shows up as a
    // mismatch.
    if (!glsl_lexer_create(s, text)) return out;
    GLSL_STYPE value{};
    glsl_source_location loc{};
    for (int t; (t = glsl_parser_lex(&value, &loc, s)) != 0;) out.push_back(t);
    glsl_lexer_destroy(s);
    pool_free(s->symbols);
    return out;
}

struct token_case {
    const char *text;
    uint32_t version;
    std::vector<int> expected;
};

TEST(GlslLexer, TokenStreams) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    const token_case cases[] = {
        {"1e", 450, {INTCONSTANT, NEW_IDENTIFIER}},
        {"08", 450, {INTCONSTANT, INTCONSTANT}},
        {"0x", 450, {INTCONSTANT, NEW_IDENTIFIER}},
        {"1.0Lf", 450, {FLOATCONSTANT, NEW_IDENTIFIER}},
        {"1.5.5", 450, {FLOATCONSTANT, FLOATCONSTANT}},
        {"1.0lf 2u 0x1F", 450, {DOUBLECONSTANT, UINTCONSTANT, INTCONSTANT}},
        {"v.xyz", 450, {NEW_IDENTIFIER, DOT_TOK, FIELD_SELECTION}},
        {"mat2 dmat2 dmat2x2 mat4x4", 450, {MAT2X2, DMAT2X2, DMAT2X2, MAT4X4}},
        {"uint switch", 120, {NEW_IDENTIFIER, ERROR_TOK}},  // switch is reserved before 1.30
        {"uint switch", 130, {UINT_TOK, SWITCH}},
        {"samplerExternalOES", 450, {IDENTIFIER}},
        {"a <<= b ^^ c", 450, {NEW_IDENTIFIER, LEFT_ASSIGN, NEW_IDENTIFIER, XOR_OP, NEW_IDENTIFIER}},
        {"\f", 450, {'\f'}},
        {"#pragma debug ( on )\nx", 450, {PRAGMA_DEBUG_ON, EOL, NEW_IDENTIFIER}},
        {"#pragma foo bar\nx", 450, {NEW_IDENTIFIER}},
        {"#pragma STDGLinvariant(all)\nx", 450, {NEW_IDENTIFIER}},
        {"#extension GL_x : enable\n", 450, {EXTENSION, IDENTIFIER, COLON, IDENTIFIER, EOL}},
        {"#version 0 10u\n", 450, {VERSION_TOK, '0', INTCONSTANT, IDENTIFIER, EOL}},
    };
    for (const token_case &c : cases) EXPECT_EQ(tokens(fx, c.text, c.version), c.expected) << c.text;
}

TEST(GlslLexer, ClassifiesAgainstTheRegistry) {
    front_context fx(API_OPENGL_COMPAT, 450, 45);
    glsl_compile_state *s = fx.state();
    s->symbols->add_type("T", &glsl_type_float);
    // The name could also be a vector swizzle, so the same word can be asked for both as a
    // variable and as a field.
    ir_variable *v = ir_new<ir_variable>(s, &glsl_type_float, "xyz", ir_var_auto);
    s->symbols->add_variable(v);
    EXPECT_EQ(glsl_lexer_classify_word(s, "T"), TYPE_IDENTIFIER);
    EXPECT_EQ(glsl_lexer_classify_word(s, "xyz"), IDENTIFIER);
    EXPECT_EQ(glsl_lexer_classify_word(s, "fresh"), NEW_IDENTIFIER);
    // After a period the next word is a field name even when a variable has that name.
    s->field_selection = 1;
    // The flag lasts for one word. Classifying `xyz` uses it up, so the same call repeated below
    // finds the variable again.
    EXPECT_EQ(glsl_lexer_classify_word(s, "xyz"), FIELD_SELECTION);
    EXPECT_EQ(glsl_lexer_classify_word(s, "xyz"), IDENTIFIER);
    pool_free(s->symbols);
}

}  // namespace
