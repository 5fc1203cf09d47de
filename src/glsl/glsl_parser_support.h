// Actions of the language grammar that are more than a node construction.
#pragma once
#include <initializer_list>

#include "glsl/ast.h"
#include "glsl/glsl_compile_state.h"

// Declares the helpers that grammar actions call when a reduction has to do more than build one
// node. Apart from glsl_parser_nest_ring, they take the compile state first, and most also take
// the source location that a message can point at. Results come back as a node pointer, as a bool,
// or in a qualifier set, list or block that the caller passes in to be changed. The enum tells
// glsl_parser_combine_qualifiers which class of qualifier its first set holds.
enum glsl_qualifier_group {
    GLSL_QUALIFIER_INTERPOLATION,
    GLSL_QUALIFIER_LAYOUT,
    GLSL_QUALIFIER_SUBROUTINE,
    GLSL_QUALIFIER_AUXILIARY,
    GLSL_QUALIFIER_STORAGE,
    GLSL_QUALIFIER_MEMORY,
};

// Records the subtree height of node from its children; false (after an error) when the
// nesting passes GLSL_MAX_SYNTAX_DEPTH.
bool glsl_parser_nest(glsl_compile_state *state, ast_node *node, const glsl_source_location *loc,
                      std::initializer_list<const ast_node *> children);
// Takes no compile state and gives no result, so it cannot report a nesting error itself. Only
// first can be written through; node is just read.
void glsl_parser_nest_ring(ast_node *first, const ast_node *node);
ast_expression *glsl_parser_binary(glsl_compile_state *state, int32_t op, ast_expression *left,
                                   ast_expression *right, const glsl_source_location *loc);

ast_function *glsl_parser_function_header(glsl_compile_state *state,
                                          ast_fully_specified_type *type, const char *name,
                                          const glsl_source_location *loc);
ast_parameter_declarator *glsl_parser_parameter(glsl_compile_state *state,
                                                ast_type_specifier *type,
                                                const glsl_source_location *type_loc,
                                                const char *name, ast_array_specifier *array);
// Extends a list that already exists, so no type is passed; glsl_parser_single_declaration takes
// the type and returns the list itself.
bool glsl_parser_add_declarator(glsl_compile_state *state, ast_declarator_list *list,
                                const char *name, const glsl_source_location *name_loc,
                                ast_array_specifier *array, const glsl_source_location *end_loc,
                                ast_expression *initializer);
ast_declarator_list *glsl_parser_single_declaration(
    glsl_compile_state *state, ast_fully_specified_type *type,
    const glsl_source_location *type_loc, const char *name, const glsl_source_location *name_loc,
    ast_array_specifier *array, const glsl_source_location *end_loc, ast_expression *initializer);
// Takes no type, because a redeclaration names a variable that already has one.
ast_declarator_list *glsl_parser_redeclaration(glsl_compile_state *state, const char *name,
                                               const glsl_source_location *loc, bool invariant);
ast_declarator_list *glsl_parser_member_list(glsl_compile_state *state,
                                             ast_fully_specified_type *type,
                                             ast_declaration *declarators,
                                             const glsl_source_location *loc);

bool glsl_parser_layout_identifier(glsl_compile_state *state, const char *name,
                                   const glsl_source_location *loc, ast_qualifier_set *out);
// The value has its own location besides that of the name, so a message about either can point at
// the right token.
bool glsl_parser_layout_identifier_value(glsl_compile_state *state, const char *name,
                                         const glsl_source_location *loc, int32_t value,
                                         const glsl_source_location *value_loc,
                                         ast_qualifier_set *out);
void glsl_parser_add_precision(glsl_compile_state *state, const glsl_source_location *loc,
                               int32_t precision, ast_qualifier_set *rest);
void glsl_parser_invariant_qualifier(glsl_compile_state *state, const glsl_source_location *loc,
                                     ast_qualifier_set *rest);
// The merged set ends up in first, the only set writable here. glsl_parser_add_precision and
// glsl_parser_invariant_qualifier write to rest instead.
void glsl_parser_combine_qualifiers(glsl_compile_state *state, const glsl_source_location *loc,
                                    glsl_qualifier_group group, ast_qualifier_set *first,
                                    const ast_qualifier_set &rest);
void glsl_parser_out_qualifier(glsl_compile_state *state, ast_qualifier_set *out);

// The block node exists before this call, since glsl_parser_block_layout_group takes the same kind
// of node for the layout groups written ahead of the declaration.
void glsl_parser_interface_block(glsl_compile_state *state, const glsl_source_location *loc,
                                 const ast_qualifier_set &q, const char *name,
                                 ast_declarator_list *members, ast_interface_block *block);
// One layout group written before a block: combined with the groups after it (reduced
// first); the declaration merges the result into the block's layout.
bool glsl_parser_block_layout_group(glsl_compile_state *state, const glsl_source_location *loc,
                                    const ast_qualifier_set &layout, ast_interface_block *block);
bool glsl_parser_block_layout(glsl_compile_state *state, const glsl_source_location *loc,
                              const ast_qualifier_set &layout, ast_interface_block *block);
// The bool is the success flag, so a resulting node has to come back through node.
bool glsl_parser_output_layout(glsl_compile_state *state, const glsl_source_location *loc,
                               const ast_qualifier_set &layout, ast_node **node);
void glsl_parser_pragma_invariant_all(glsl_compile_state *state, const glsl_source_location *loc);
// Receives nothing but the state, so it can work only on what earlier actions left there.
void glsl_parser_finish_translation_unit(glsl_compile_state *state);
