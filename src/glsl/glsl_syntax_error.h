// The verbose syntax-error text shared by the preprocessor and the language parser.
//
// The text reads "syntax error, unexpected X, expecting A or B": the end of input is named
// "$end", an unknown token "$undefined", and at most four expected tokens are listed (none
// when more are possible).
#pragma once
#include <stddef.h>

constexpr int GLSL_SYNTAX_MAX_EXPECTED = 4;
constexpr size_t GLSL_SYNTAX_MESSAGE_SIZE = 512;

// The printed name of a grammar symbol; `name` is the generator's name for it.
const char *glsl_syntax_symbol_name(const char *name, bool is_end, bool is_undefined);
// Writes the message; unexpected is null when the parser had no lookahead token.
void glsl_format_syntax_error(char *out, size_t size, const char *unexpected,
                              const char *const *expected, int count);
