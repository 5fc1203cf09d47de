// The language lexer's entry points (the scanner is generated from glsl_lexer.l).
#pragma once
#include <stdint.h>

#include "glsl/ast.h"

struct glsl_compile_state;

// Thrown by the generated scanner's support routines on exhausted memory or an internal
// fault; the token source catches it, reports it and ends the input.
struct glsl_scanner_fault {
    const char *message;
};

// Creates the scanner over a copy of the text into the state; false when memory runs out.
bool glsl_lexer_create(glsl_compile_state *state, const char *text);
void glsl_lexer_destroy(glsl_compile_state *state);
// Parses the whole token stream into the state's translation unit: 0 accepted, 1 stopped at
// an error, 2 out of stack.
int glsl_parse_translation_unit(glsl_compile_state *state);
// Number of states of the generated parse tables.
int glsl_parser_state_count();

// INTCONSTANT or UINTCONSTANT for an integer literal, reporting its range problems.
int glsl_lexer_convert_integer(const char *text, uint32_t length, glsl_compile_state *state,
                               int32_t *value, const glsl_source_location *loc, uint32_t base);
// FIELD_SELECTION, IDENTIFIER, TYPE_IDENTIFIER or NEW_IDENTIFIER for a word.
int glsl_lexer_classify_word(glsl_compile_state *state, const char *name);
// The token of a word: a keyword's token, ERROR_TOK after a reserved-word error, or the
// classification of an identifier (*is_identifier set, the text to be copied by the caller).
int glsl_lexer_keyword(glsl_compile_state *state, const char *word, const glsl_source_location *loc,
                       bool *is_identifier, bool *classify);
