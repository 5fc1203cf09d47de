// The shading-language preprocessor: records, tokens and the operations its grammar calls.
//
// One glcpp_parser runs per compilation. Everything it allocates (tokens, lists, macros,
// the output and log texts) is a child of its pool block, freed with it. The directive
// grammar (glcpp_parse.y) and the scanner (glcpp_lex.l) are generated at build time.
#pragma once
#include <stdint.h>

#include "util/pool_slab.h"

struct glsl_compiler_context;
struct glsl_compile_state;
struct hash_table;

// Location of a preprocessor token; lines and columns count from 1.
struct glcpp_location {
    uint32_t first_line;
    uint32_t first_column;
    uint32_t last_line;
    uint32_t last_column;
    uint32_t source;
};

struct glcpp_token;
struct glcpp_token_list;
struct glcpp_string_list;

// Value of an #if expression: the number and the first undefined name it used (ES rule).
struct glcpp_expression_value {
    int64_t value;
    const char *undefined_macro;
};

union glcpp_token_value {
    int64_t ival;
    char *str;
    glcpp_expression_value expr;
    glcpp_string_list *string_list;
    glcpp_token *token;
    glcpp_token_list *token_list;
};

struct glcpp_token {
    int32_t type;  // a character code below 256 or a named token of the grammar
    glcpp_token_value value;
    glcpp_location location;
};

struct glcpp_token_node {
    glcpp_token *token;
    glcpp_token_node *next;
};

struct glcpp_token_list {
    glcpp_token_node *head;
    glcpp_token_node *tail;
    glcpp_token_node *non_space_tail;  // last node that is not a SPACE, for trimming
};

struct glcpp_string_node {
    char *str;
    glcpp_string_node *next;
};

struct glcpp_string_list {
    glcpp_string_node *head;
    glcpp_string_node *tail;
};

struct glcpp_macro {
    int32_t is_function;
    glcpp_string_list *parameters;  // null for object-like macros and for F()
    char *name;
    glcpp_token_list *replacements;  // null for an empty replacement
};

// Conditional-stack node: 0 not skipping, 1 skip to the next #elif/#else, 2 skip to #endif.
struct glcpp_skip_node {
    int32_t type;
    uint8_t has_else;
    glcpp_location location;
    glcpp_skip_node *next;
};

// A macro being rescanned: its name is not expanded again until the walk reaches the marker.
struct glcpp_active_entry {
    const char *name;
    glcpp_token_node *marker;
    glcpp_active_entry *next;
};

struct glcpp_parser {
    void *scanner;
    hash_table *defines;
    glcpp_active_entry *active;
    int32_t lexing_directive;
    int32_t space_tokens;
    int32_t last_token_was_newline;
    int32_t last_token_was_space;
    int32_t first_non_space_token_this_line;
    int32_t newline_as_space;
    int32_t in_control_line;
    int32_t paren_count;
    int32_t commented_newlines;
    // Newlines inside a function-like macro call spanning lines (read as spaces), owed to the
    // output after the line that ends the call, and those of them still to be returned.
    int32_t call_newlines;
    int32_t owed_newlines;
    glcpp_skip_node *skip_stack;
    int32_t skipping;
    glcpp_token_list *lex_from_list;
    glcpp_token_node *lex_from_node;
    char *output;
    char *info_log;
    uint64_t output_length;
    uint64_t info_log_length;
    uint64_t output_capacity;  // the output grows geometrically, not once per token
    int32_t error;
    const uint8_t *extension_flags;  // the context's flag bytes, or null
    uint32_t api;
    uint8_t version_resolved;
    uint8_t has_new_line_number;
    int32_t new_line_number;
    uint8_t has_new_source_number;
    int32_t new_source_number;
    uint8_t is_es;
    // Bounds that keep hostile macros from exhausting time, memory or the stack.
    uint32_t expansion_depth;
    uint64_t expansion_tokens;  // tokens produced by expansion on the current line
    uint8_t expansion_overflow;  // the bound was reported for the current line
    uint8_t scanner_failed;      // the scanner hit an internal fault or the token bound; input ends there
    uint64_t tokens;             // tokens the scanner and the expansions gave, spaces aside
    // Where tokens, their text, token lists and list nodes are carved from: all of them live as
    // long as the parser, and carving saves a pool block per token.
    pool_slab slab;
};

// Bounds of macro expansion: nesting of argument expansion, and tokens one line may grow to.
constexpr uint32_t GLCPP_MAX_EXPANSION_DEPTH = 200;
constexpr uint64_t GLCPP_MAX_EXPANSION_TOKENS = 1u << 16;
// Bound of a whole shader's tokens: every later stage costs time and memory per token, so a
// source far larger than any real shader (megabytes of statements, a switch of 100,000 cases)
// is refused here, at once, instead of stalling the compiling thread for minutes.
constexpr uint64_t GLCPP_MAX_TOKENS = 1u << 19;

// Preprocesses *source (replaced by the result, a child of the state) and appends the
// messages to *info_log (a pool string). Non-zero when preprocessing failed.
int glcpp_preprocess(void *state_parent, const char **source, char **info_log,
                     const uint8_t *extension_flags, const glsl_compiler_context *ctx);
// The same with the API given directly (the compile driver and the tests use this form).
int glcpp_preprocess_api(void *state_parent, const char **source, char **info_log,
                         const uint8_t *extension_flags, uint32_t api, uint8_t join_lines);

glcpp_parser *glcpp_parser_new(const uint8_t *extension_flags, uint32_t api);
void glcpp_parser_free(glcpp_parser *parser);
int glcpp_parse(glcpp_parser *parser);

void glcpp_report_error(const glcpp_location *loc, glcpp_parser *parser, const char *format, ...)
    __attribute__((format(gnu_printf, 3, 4)));
void glcpp_report_warning(const glcpp_location *loc, glcpp_parser *parser, const char *format,
                          ...) __attribute__((format(gnu_printf, 3, 4)));

// Removes backslash-newline pairs, adding the removed newlines after the joined line.
char *glcpp_join_continued_lines(void *parent, const char *text);

void glcpp_cond_push(glcpp_parser *parser, const glcpp_location *loc, int64_t condition);
void glcpp_cond_change(glcpp_parser *parser, const glcpp_location *loc, const char *name,
                       int64_t condition);
void glcpp_cond_pop(glcpp_parser *parser, const glcpp_location *loc);
bool glcpp_is_skipping(const glcpp_parser *parser);

void glcpp_handle_version(glcpp_parser *parser, int64_t version, const char *profile,
                          bool explicit_version);
void glcpp_implicit_version(glcpp_parser *parser);

// Tokens and lists (all children of the parser).
glcpp_token *glcpp_token_create_str(glcpp_parser *parser, int type, char *str);
glcpp_token *glcpp_token_create_ival(glcpp_parser *parser, int type, int64_t ival);
glcpp_token_list *glcpp_token_list_create(glcpp_parser *parser);
void glcpp_token_list_append(glcpp_parser *parser, glcpp_token_list *list, glcpp_token *token);
void glcpp_token_list_trim_trailing_space(glcpp_token_list *list);
glcpp_string_list *glcpp_string_list_create(glcpp_parser *parser);
void glcpp_string_list_append(glcpp_parser *parser, glcpp_string_list *list, char *str);

// Macros (glcpp_macro.cpp).
void glcpp_define_object_macro(glcpp_parser *parser, const glcpp_location *loc, char *name,
                               glcpp_token_list *replacements);
void glcpp_define_function_macro(glcpp_parser *parser, const glcpp_location *loc, char *name,
                                 glcpp_string_list *parameters, glcpp_token_list *replacements);
void glcpp_add_builtin_define(glcpp_parser *parser, const char *name, int64_t value);
glcpp_macro *glcpp_find_macro(glcpp_parser *parser, const char *name);
void glcpp_undefine(glcpp_parser *parser, const glcpp_location *loc, const char *name);
// Mode 0 for text lines and #line, 1 for #if and #elif (defined operators first).
void glcpp_expand_list(glcpp_parser *parser, glcpp_token_list *list, int mode);
void glcpp_expand_and_replay(glcpp_parser *parser, int leading_type, glcpp_token_list *list,
                             int mode);
void glcpp_print_token_list(glcpp_parser *parser, const glcpp_token_list *list);
void glcpp_print_token(char **str, uint64_t *length, const glcpp_token *token);
// Value of an integer literal of a directive ("0x" hexadecimal, "0" octal, else decimal).
int64_t glcpp_parse_integer(const char *text);
void glcpp_output(glcpp_parser *parser, const char *format, ...)
    __attribute__((format(gnu_printf, 2, 3)));
// Appends n bytes of text to the output.
void glcpp_output_text(glcpp_parser *parser, const char *text, uint64_t n);
