// The preprocessor scanner's entry points (generated from glcpp_lex.l).
#pragma once
#include <stddef.h>

#include "glsl/glcpp/glcpp.h"

// Thrown by the generated scanner's support routines on an internal fault or exhausted
// memory; caught by the token source, which ends the input and fails the compile.
struct glcpp_scanner_fault {
    const char *message;
};

union GLCPP_STYPE;
// Creates the scanner over a copy of the text; throws glcpp_scanner_fault on exhaustion.
void glcpp_scanner_begin(glcpp_parser *parser, const char *text, size_t length);
void glcpp_scanner_end(glcpp_parser *parser);
int glcpp_scan(GLCPP_STYPE *value, glcpp_location *loc, void *scanner);
