/* Grammar of the shading language: the translation unit, declarations, statements and
   expressions, building the syntax tree in the compile state. */
%code requires {
#include "glsl/ast.h"
#include "glsl/glsl_compile_state.h"
#define GLSL_LTYPE glsl_source_location
#define GLSL_LTYPE_IS_DECLARED 1
/* Plain records: the parser may grow its stacks by copying them (up to 10,000 entries). */
#define GLSL_LTYPE_IS_TRIVIAL 1
#define GLSL_STYPE_IS_TRIVIAL 1

struct glsl_node_pair {
    ast_node *first;
    ast_node *second;
};
}

%code {
#include <string.h>

#include "glsl/glsl_lexer.h"
#include "glsl/glsl_parser_support.h"
#include "glsl/glsl_syntax_error.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl/glsl_types.h"
#include "glsl/glsl_version.h"
#include "util/pool_string.h"

int glsl_parser_lex(GLSL_STYPE *value, glsl_source_location *loc, glsl_compile_state *state);
#undef yylex
#define yylex glsl_parser_lex
static void glsl_error(glsl_source_location *loc, glsl_compile_state *state, const char *msg);

/* A nonterminal's location spans its symbols; its source number is 0. */
#define YYLLOC_DEFAULT(Current, Rhs, N)                                   \
    do {                                                                  \
        if (N) {                                                          \
            (Current).first_line = YYRHSLOC(Rhs, 1).first_line;           \
            (Current).first_column = YYRHSLOC(Rhs, 1).first_column;       \
            (Current).last_line = YYRHSLOC(Rhs, N).last_line;             \
            (Current).last_column = YYRHSLOC(Rhs, N).last_column;         \
        } else {                                                          \
            (Current).first_line = (Current).last_line = YYRHSLOC(Rhs, 0).last_line; \
            (Current).first_column = (Current).last_column = YYRHSLOC(Rhs, 0).last_column; \
        }                                                                 \
        (Current).source = 0;                                             \
    } while (0)

#define NEW(T, ...) ast_new<T>(state __VA_OPT__(,) __VA_ARGS__)
/* Nodes whose nesting passes the bound end the parse (see glsl_parser_nest). */
#define NEST(node, loc, ...) \
    do { if (!glsl_parser_nest(state, (node), &(loc), {__VA_ARGS__})) YYABORT; } while (0)
/* A failed step ends the parse; a step that failed without a message ran out of memory. */
#define CHECK(expr)                                                             \
    do {                                                                        \
        if (!(expr)) {                                                          \
            if (!state->error) glsl_report_error(&yylloc, state, "out of memory"); \
            YYABORT;                                                            \
        }                                                                       \
    } while (0)
}

%define api.pure full
%define api.prefix {glsl_}
%define parse.error custom
%locations
%parse-param {glsl_compile_state *state}
%lex-param {glsl_compile_state *state}

%initial-action {
    @$.first_line = 1;
    @$.first_column = 1;
    @$.last_line = 1;
    @$.last_column = 1;
    @$.source = 0;
}

%union {
    int32_t int_value;
    float float_value;
    double double_value;
    char *text;
    ast_qualifier_set qualifier;
    glsl_node_pair pair;
    ast_node *node;
    ast_type_specifier *type_specifier;
    ast_array_specifier *array_specifier;
    ast_fully_specified_type *fully_specified_type;
    ast_function *function;
    ast_parameter_declarator *parameter_declarator;
    ast_function_definition *function_definition;
    ast_compound_statement *compound_statement;
    ast_expression *expression;
    ast_declarator_list *declarator_list;
    ast_struct_specifier *struct_specifier;
    ast_declaration *declaration;
    ast_switch_body *switch_body;
    ast_case_label *case_label;
    ast_case_label_list *case_label_list;
    ast_case_statement *case_statement;
    ast_case_statement_list *case_statement_list;
    ast_interface_block *interface_block;
    ast_subroutine_list *subroutine_list;
}

%token ATTRIBUTE CONST_TOK BOOL_TOK FLOAT_TOK INT_TOK UINT_TOK DOUBLE_TOK
%token BREAK BUFFER CONTINUE DO ELSE FOR IF DISCARD RETURN SWITCH CASE DEFAULT
%token BVEC2 BVEC3 BVEC4 IVEC2 IVEC3 IVEC4 UVEC2 UVEC3 UVEC4 VEC2 VEC3 VEC4 DVEC2 DVEC3 DVEC4
%token CENTROID IN_TOK OUT_TOK INOUT_TOK UNIFORM VARYING SAMPLE
%token NOPERSPECTIVE FLAT SMOOTH
%token MAT2X2 MAT2X3 MAT2X4 MAT3X2 MAT3X3 MAT3X4 MAT4X2 MAT4X3 MAT4X4
%token DMAT2X2 DMAT2X3 DMAT2X4 DMAT3X2 DMAT3X3 DMAT3X4 DMAT4X2 DMAT4X3 DMAT4X4
%token SAMPLER1D SAMPLER2D SAMPLER3D SAMPLERCUBE SAMPLER1DSHADOW SAMPLER2DSHADOW
%token SAMPLERCUBESHADOW SAMPLER1DARRAY SAMPLER2DARRAY SAMPLER1DARRAYSHADOW
%token SAMPLER2DARRAYSHADOW SAMPLERCUBEARRAY SAMPLERCUBEARRAYSHADOW
%token ISAMPLER1D ISAMPLER2D ISAMPLER3D ISAMPLERCUBE ISAMPLER1DARRAY ISAMPLER2DARRAY
%token ISAMPLERCUBEARRAY USAMPLER1D USAMPLER2D USAMPLER3D USAMPLERCUBE USAMPLER1DARRAY
%token USAMPLER2DARRAY USAMPLERCUBEARRAY
%token SAMPLER2DRECT ISAMPLER2DRECT USAMPLER2DRECT SAMPLER2DRECTSHADOW
%token SAMPLERBUFFER ISAMPLERBUFFER USAMPLERBUFFER
%token SAMPLER2DMS ISAMPLER2DMS USAMPLER2DMS
%token SAMPLER2DMSARRAY ISAMPLER2DMSARRAY USAMPLER2DMSARRAY
%token SAMPLEREXTERNALOES
%token IMAGE1D IMAGE2D IMAGE3D IMAGE2DRECT IMAGECUBE IMAGEBUFFER IMAGE1DARRAY IMAGE2DARRAY
%token IMAGECUBEARRAY IMAGE2DMS IMAGE2DMSARRAY IIMAGE1D IIMAGE2D IIMAGE3D IIMAGE2DRECT
%token IIMAGECUBE IIMAGEBUFFER IIMAGE1DARRAY IIMAGE2DARRAY IIMAGECUBEARRAY IIMAGE2DMS
%token IIMAGE2DMSARRAY UIMAGE1D UIMAGE2D UIMAGE3D UIMAGE2DRECT UIMAGECUBE UIMAGEBUFFER
%token UIMAGE1DARRAY UIMAGE2DARRAY UIMAGECUBEARRAY UIMAGE2DMS UIMAGE2DMSARRAY IMAGE1DSHADOW
%token IMAGE2DSHADOW IMAGE1DARRAYSHADOW IMAGE2DARRAYSHADOW COHERENT VOLATILE RESTRICT
%token READONLY WRITEONLY ATOMIC_UINT
%token STRUCT VOID_TOK WHILE
%token <text> IDENTIFIER TYPE_IDENTIFIER NEW_IDENTIFIER
%token <float_value> FLOATCONSTANT
%token <double_value> DOUBLECONSTANT
%token <int_value> INTCONSTANT UINTCONSTANT BOOLCONSTANT
%token <text> FIELD_SELECTION
%token LEFT_OP RIGHT_OP
%token INC_OP DEC_OP LE_OP GE_OP EQ_OP NE_OP
%token AND_OP OR_OP XOR_OP MUL_ASSIGN DIV_ASSIGN ADD_ASSIGN
%token MOD_ASSIGN LEFT_ASSIGN RIGHT_ASSIGN AND_ASSIGN XOR_ASSIGN OR_ASSIGN
%token SUB_ASSIGN
%token INVARIANT PRECISE
%token LOWP MEDIUMP HIGHP SUPERP PRECISION
%token VERSION_TOK EXTENSION LINE COLON EOL INTERFACE OUTPUT
%token PRAGMA_DEBUG_ON PRAGMA_DEBUG_OFF
%token PRAGMA_OPTIMIZE_ON PRAGMA_OPTIMIZE_OFF
%token PRAGMA_INVARIANT_ALL
%token LAYOUT_TOK
%token DOT_TOK
%token ASM CLASS UNION ENUM TYPEDEF TEMPLATE THIS PACKED_TOK GOTO
%token INLINE_TOK NOINLINE PUBLIC_TOK STATIC EXTERN EXTERNAL
%token LONG_TOK SHORT_TOK HALF FIXED_TOK UNSIGNED INPUT_TOK
%token HVEC2 HVEC3 HVEC4 FVEC2 FVEC3 FVEC4
%token SAMPLER3DRECT
%token SIZEOF CAST NAMESPACE USING
%token RESOURCE PATCH
%token SUBROUTINE
%token ERROR_TOK
%token COMMON PARTITION ACTIVE FILTER ROW_MAJOR
%token THEN

%type <text> variable_identifier any_identifier basic_type_specifier_nonarray
%type <expression> primary_expression postfix_expression integer_expression function_call
%type <expression> function_call_or_method function_call_generic
%type <expression> function_call_header_with_parameters function_call_header_no_parameters
%type <expression> function_call_header function_identifier unary_expression
%type <expression> multiplicative_expression additive_expression shift_expression
%type <expression> relational_expression equality_expression and_expression
%type <expression> exclusive_or_expression inclusive_or_expression logical_and_expression
%type <expression> logical_xor_expression logical_or_expression conditional_expression
%type <expression> assignment_expression expression constant_expression initializer
%type <expression> initializer_list
%type <int_value> unary_operator assignment_operator precision_qualifier integer_constant
%type <node> declaration external_declaration declaration_statement statement
%type <node> simple_statement statement_no_new_scope statement_list expression_statement
%type <node> selection_statement switch_statement iteration_statement jump_statement
%type <node> for_init_statement condition conditionopt layout_defaults
%type <function> function_prototype function_declarator function_header
%type <function> function_header_with_parameters
%type <parameter_declarator> parameter_declarator parameter_declaration
%type <type_specifier> parameter_type_specifier type_specifier type_specifier_nonarray
%type <declarator_list> init_declarator_list single_declaration struct_declaration
%type <declarator_list> struct_declaration_list member_declaration member_list
%type <fully_specified_type> fully_specified_type
%type <qualifier> parameter_qualifier parameter_direction_qualifier layout_qualifier
%type <qualifier> layout_default_groups
%type <qualifier> layout_qualifier_id_list layout_qualifier_id interface_block_layout_qualifier
%type <qualifier> subroutine_qualifier interpolation_qualifier type_qualifier
%type <qualifier> auxiliary_storage_qualifier storage_qualifier memory_qualifier
%type <qualifier> interface_qualifier
%type <subroutine_list> subroutine_type_list
%type <array_specifier> array_specifier
%type <struct_specifier> struct_specifier
%type <declaration> struct_declarator_list struct_declarator
%type <compound_statement> compound_statement compound_statement_no_new_scope
%type <pair> selection_rest_statement for_rest_statement
%type <switch_body> switch_body
%type <case_label> case_label
%type <case_label_list> case_label_list
%type <case_statement> case_statement
%type <case_statement_list> case_statement_list
%type <function_definition> function_definition
%type <interface_block> interface_block basic_interface_block instance_name_opt

%right THEN ELSE

%start translation_unit

%%

translation_unit:
    version_statement extension_statement_list {
        glsl_state_add_builtin_types(state);
    } external_declarations {
        glsl_parser_finish_translation_unit(state);
    }
;

// A translation unit may hold no declaration at all (only comments and directives): such a
// shader compiles, and a program needing its main fails at link.
external_declarations:
    %empty
|   external_declaration_list
;

version_statement:
    %empty
|   VERSION_TOK INTCONSTANT EOL {
        glsl_process_version_directive(state, &@2, $2, NULL);
        CHECK(!state->error);
    }
|   VERSION_TOK INTCONSTANT any_identifier EOL {
        glsl_process_version_directive(state, &@2, $2, $3);
        CHECK(!state->error);
    }
;

pragma_statement:
    PRAGMA_DEBUG_ON EOL
|   PRAGMA_DEBUG_OFF EOL
|   PRAGMA_OPTIMIZE_ON EOL
|   PRAGMA_OPTIMIZE_OFF EOL
|   PRAGMA_INVARIANT_ALL EOL {
        glsl_parser_pragma_invariant_all(state, &@1);
    }
;

extension_statement_list:
    %empty
|   extension_statement_list extension_statement
;

any_identifier:
    IDENTIFIER
|   TYPE_IDENTIFIER
|   NEW_IDENTIFIER
;

extension_statement:
    EXTENSION any_identifier COLON any_identifier EOL {
        CHECK(glsl_process_extension_directive($2, &@2, $4, &@4, state));
    }
;

external_declaration_list:
    external_declaration {
        if ($1) state->translation_unit.append_node($1);
    }
|   external_declaration_list external_declaration {
        if ($2) state->translation_unit.append_node($2);
    }
|   external_declaration_list extension_statement {
        if (!state->allow_extension_directive_midshader) {
            glsl_report_error(&@2, state,
                              "#extension directive is not allowed in the middle of a shader");
            YYABORT;
        }
    }
;

variable_identifier:
    IDENTIFIER
|   NEW_IDENTIFIER
;

primary_expression:
    variable_identifier {
        $$ = NEW(ast_expression, ast_identifier, nullptr, nullptr, nullptr);
        CHECK($$);
        $$->set_location(@1);
        $$->primary_expression.identifier = $1;
    }
|   INTCONSTANT {
        $$ = NEW(ast_expression, ast_int_constant, nullptr, nullptr, nullptr);
        CHECK($$);
        $$->set_location(@1);
        $$->primary_expression.int_constant = $1;
    }
|   UINTCONSTANT {
        $$ = NEW(ast_expression, ast_uint_constant, nullptr, nullptr, nullptr);
        CHECK($$);
        $$->set_location(@1);
        $$->primary_expression.uint_constant = (uint32_t)$1;
    }
|   FLOATCONSTANT {
        $$ = NEW(ast_expression, ast_float_constant, nullptr, nullptr, nullptr);
        CHECK($$);
        $$->set_location(@1);
        $$->primary_expression.float_constant = $1;
    }
|   DOUBLECONSTANT {
        $$ = NEW(ast_expression, ast_double_constant, nullptr, nullptr, nullptr);
        CHECK($$);
        $$->set_location(@1);
        $$->primary_expression.double_constant = $1;
    }
|   BOOLCONSTANT {
        $$ = NEW(ast_expression, ast_bool_constant, nullptr, nullptr, nullptr);
        CHECK($$);
        $$->set_location(@1);
        $$->primary_expression.bool_constant = $1 != 0;
    }
|   '(' expression ')' {
        $$ = $2;
        // Parentheses in parentheses nest; one pair is the level of the operand it encloses.
        if ($$->parenthesized) ++$$->depth;
        $$->parenthesized = true;
        NEST($$, @$);
    }
;

postfix_expression:
    primary_expression
|   postfix_expression '[' integer_expression ']' {
        $$ = NEW(ast_expression, ast_array_index, $1, $3, nullptr);
        CHECK($$);
        $$->set_location_range(@1, @4);
        NEST($$, @$, $1, $3);
    }
|   function_call
|   postfix_expression DOT_TOK FIELD_SELECTION {
        $$ = NEW(ast_expression, ast_field_selection, $1, nullptr, nullptr);
        CHECK($$);
        $$->set_location_range(@1, @3);
        $$->primary_expression.identifier = $3;
        NEST($$, @$, $1);
    }
|   postfix_expression INC_OP {
        $$ = NEW(ast_expression, ast_post_inc, $1, nullptr, nullptr);
        CHECK($$);
        $$->set_location_range(@1, @2);
        NEST($$, @$, $1);
    }
|   postfix_expression DEC_OP {
        $$ = NEW(ast_expression, ast_post_dec, $1, nullptr, nullptr);
        CHECK($$);
        $$->set_location_range(@1, @2);
        NEST($$, @$, $1);
    }
;

integer_expression:
    expression
;

function_call:
    function_call_or_method
;

function_call_or_method:
    function_call_generic
;

function_call_generic:
    function_call_header_with_parameters ')'
|   function_call_header_no_parameters ')'
;

function_call_header_no_parameters:
    function_call_header VOID_TOK
|   function_call_header
;

function_call_header_with_parameters:
    function_call_header assignment_expression {
        $$ = $1;
        $$->set_location(@1);
        $$->expressions.append_node($2);
        NEST($$, @2, $$, $2);
    }
|   function_call_header_with_parameters ',' assignment_expression {
        $$ = $1;
        $$->set_location(@1);
        $$->expressions.append_node($3);
        NEST($$, @3, $$, $3);
    }
;

function_call_header:
    function_identifier '('
;

function_identifier:
    type_specifier {
        $$ = NEW(ast_function_expression, $1);
        CHECK($$);
        $$->set_location(@1);
    }
|   postfix_expression {
        $$ = NEW(ast_function_expression, $1, false);
        CHECK($$);
        $$->set_location(@1);
        NEST($$, @1, $1);
    }
;

unary_expression:
    postfix_expression
|   INC_OP unary_expression {
        $$ = NEW(ast_expression, ast_pre_inc, $2, nullptr, nullptr);
        CHECK($$);
        $$->set_location(@1);
        NEST($$, @$, $2);
    }
|   DEC_OP unary_expression {
        $$ = NEW(ast_expression, ast_pre_dec, $2, nullptr, nullptr);
        CHECK($$);
        $$->set_location(@1);
        NEST($$, @$, $2);
    }
|   unary_operator unary_expression {
        $$ = NEW(ast_expression, $1, $2, nullptr, nullptr);
        CHECK($$);
        $$->set_location_range(@1, @2);
        NEST($$, @$, $2);
    }
;

unary_operator:
    '+' { $$ = ast_plus; }
|   '-' { $$ = ast_neg; }
|   '!' { $$ = ast_logic_not; }
|   '~' { $$ = ast_bit_not; }
;

multiplicative_expression:
    unary_expression
|   multiplicative_expression '*' unary_expression { CHECK($$ = glsl_parser_binary(state, ast_mul, $1, $3, &@$)); }
|   multiplicative_expression '/' unary_expression { CHECK($$ = glsl_parser_binary(state, ast_div, $1, $3, &@$)); }
|   multiplicative_expression '%' unary_expression { CHECK($$ = glsl_parser_binary(state, ast_mod, $1, $3, &@$)); }
;

additive_expression:
    multiplicative_expression
|   additive_expression '+' multiplicative_expression { CHECK($$ = glsl_parser_binary(state, ast_add, $1, $3, &@$)); }
|   additive_expression '-' multiplicative_expression { CHECK($$ = glsl_parser_binary(state, ast_sub, $1, $3, &@$)); }
;

shift_expression:
    additive_expression
|   shift_expression LEFT_OP additive_expression { CHECK($$ = glsl_parser_binary(state, ast_lshift, $1, $3, &@$)); }
|   shift_expression RIGHT_OP additive_expression { CHECK($$ = glsl_parser_binary(state, ast_rshift, $1, $3, &@$)); }
;

relational_expression:
    shift_expression
|   relational_expression '<' shift_expression { CHECK($$ = glsl_parser_binary(state, ast_less, $1, $3, &@$)); }
|   relational_expression '>' shift_expression { CHECK($$ = glsl_parser_binary(state, ast_greater, $1, $3, &@$)); }
|   relational_expression LE_OP shift_expression { CHECK($$ = glsl_parser_binary(state, ast_lequal, $1, $3, &@$)); }
|   relational_expression GE_OP shift_expression { CHECK($$ = glsl_parser_binary(state, ast_gequal, $1, $3, &@$)); }
;

equality_expression:
    relational_expression
|   equality_expression EQ_OP relational_expression { CHECK($$ = glsl_parser_binary(state, ast_equal, $1, $3, &@$)); }
|   equality_expression NE_OP relational_expression { CHECK($$ = glsl_parser_binary(state, ast_nequal, $1, $3, &@$)); }
;

and_expression:
    equality_expression
|   and_expression '&' equality_expression { CHECK($$ = glsl_parser_binary(state, ast_bit_and, $1, $3, &@$)); }
;

exclusive_or_expression:
    and_expression
|   exclusive_or_expression '^' and_expression { CHECK($$ = glsl_parser_binary(state, ast_bit_xor, $1, $3, &@$)); }
;

inclusive_or_expression:
    exclusive_or_expression
|   inclusive_or_expression '|' exclusive_or_expression { CHECK($$ = glsl_parser_binary(state, ast_bit_or, $1, $3, &@$)); }
;

logical_and_expression:
    inclusive_or_expression
|   logical_and_expression AND_OP inclusive_or_expression { CHECK($$ = glsl_parser_binary(state, ast_logic_and, $1, $3, &@$)); }
;

logical_xor_expression:
    logical_and_expression
|   logical_xor_expression XOR_OP logical_and_expression { CHECK($$ = glsl_parser_binary(state, ast_logic_xor, $1, $3, &@$)); }
;

logical_or_expression:
    logical_xor_expression
|   logical_or_expression OR_OP logical_xor_expression { CHECK($$ = glsl_parser_binary(state, ast_logic_or, $1, $3, &@$)); }
;

conditional_expression:
    logical_or_expression
|   logical_or_expression '?' expression ':' assignment_expression {
        $$ = NEW(ast_expression, ast_conditional, $1, $3, $5);
        CHECK($$);
        $$->set_location_range(@1, @5);
        NEST($$, @$, $1, $3, $5);
    }
;

assignment_expression:
    conditional_expression
|   unary_expression assignment_operator assignment_expression {
        $$ = NEW(ast_expression, $2, $1, $3, nullptr);
        CHECK($$);
        $$->set_location_range(@1, @3);
        NEST($$, @$, $1, $3);
    }
;

assignment_operator:
    '=' { $$ = ast_assign; }
|   MUL_ASSIGN { $$ = ast_mul_assign; }
|   DIV_ASSIGN { $$ = ast_div_assign; }
|   MOD_ASSIGN { $$ = ast_mod_assign; }
|   ADD_ASSIGN { $$ = ast_add_assign; }
|   SUB_ASSIGN { $$ = ast_sub_assign; }
|   LEFT_ASSIGN { $$ = ast_ls_assign; }
|   RIGHT_ASSIGN { $$ = ast_rs_assign; }
|   AND_ASSIGN { $$ = ast_and_assign; }
|   XOR_ASSIGN { $$ = ast_xor_assign; }
|   OR_ASSIGN { $$ = ast_or_assign; }
;

expression:
    assignment_expression
|   expression ',' assignment_expression {
        if ($1->oper != ast_sequence) {
            $$ = NEW(ast_expression, ast_sequence, nullptr, nullptr, nullptr);
            CHECK($$);
            $$->set_location_range(@1, @3);
            $$->expressions.append_node($1);
            NEST($$, @$, $1);
        } else {
            $$ = $1;
        }
        $$->expressions.append_node($3);
        NEST($$, @3, $$, $3);
    }
;

constant_expression:
    conditional_expression
;

declaration:
    function_prototype ';' {
        state->symbols->pop_scope();
        $$ = $1;
    }
|   init_declarator_list ';' {
        $$ = $1;
    }
|   PRECISION precision_qualifier type_specifier ';' {
        $3->default_precision = $2;
        $$ = $3;
    }
|   interface_block {
        if ($1->has_layout_groups)
            CHECK(glsl_parser_block_layout(state, &$1->layout_groups_location, $1->layout_groups, $1));
        $$ = $1;
    }
;

function_prototype:
    function_declarator ')'
;

function_declarator:
    function_header
|   function_header_with_parameters
;

function_header_with_parameters:
    function_header parameter_declaration {
        $$ = $1;
        $$->parameters.append_node($2);
    }
|   function_header_with_parameters ',' parameter_declaration {
        $$ = $1;
        $$->parameters.append_node($3);
    }
;

function_header:
    fully_specified_type variable_identifier '(' {
        CHECK($$ = glsl_parser_function_header(state, $1, $2, &@2));
    }
;

parameter_declarator:
    type_specifier any_identifier {
        CHECK($$ = glsl_parser_parameter(state, $1, &@1, $2, nullptr));
        $$->set_location_range(@1, @2);
    }
|   type_specifier any_identifier array_specifier {
        CHECK($$ = glsl_parser_parameter(state, $1, &@1, $2, $3));
        $$->set_location_range(@1, @3);
    }
;

parameter_declaration:
    parameter_qualifier parameter_declarator {
        $$ = $2;
        $$->type->qualifier = $1;
    }
|   parameter_qualifier parameter_type_specifier {
        CHECK($$ = glsl_parser_parameter(state, $2, &@2, nullptr, nullptr));
        $$->set_location(@2);
        $$->type->qualifier = $1;
        $$->type->set_location_range(@1, @2);
    }
;

parameter_qualifier:
    %empty {
        memset(&$$, 0, sizeof $$);
    }
|   CONST_TOK parameter_qualifier {
        if ($2.has(AST_Q_CONST)) glsl_report_error(&@1, state, "duplicate const qualifier");
        $$ = $2;
        $$.flags |= AST_Q_CONST;
    }
|   PRECISE parameter_qualifier {
        if ($2.has(AST_Q_PRECISE)) glsl_report_error(&@1, state, "duplicate precise qualifier");
        $$ = $2;
        $$.flags |= AST_Q_PRECISE;
    }
|   parameter_direction_qualifier parameter_qualifier {
        if (($1.flags & $2.flags & (AST_Q_IN | AST_Q_OUT)) || ($2.has(AST_Q_IN | AST_Q_OUT)))
            glsl_report_error(&@1, state, "duplicate in/out/inout qualifier");
        if (!glsl_state_has_420pack(state) && $2.has(AST_Q_CONST | AST_Q_PRECISE))
            glsl_report_error(&@1, state, "in/out/inout must come after const or precise");
        $$ = $1;
        $$.merge(&@1, state, $2);
    }
|   precision_qualifier parameter_qualifier {
        glsl_parser_add_precision(state, &@1, $1, &$2);
        $$ = $2;
    }
|   memory_qualifier parameter_qualifier {
        $$ = $1;
        $$.merge(&@1, state, $2);
    }
;

parameter_direction_qualifier:
    IN_TOK { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_IN; }
|   OUT_TOK { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_OUT; }
|   INOUT_TOK { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_IN | AST_Q_OUT; }
;

parameter_type_specifier:
    type_specifier
;

init_declarator_list:
    single_declaration
|   init_declarator_list ',' any_identifier {
        CHECK(glsl_parser_add_declarator(state, $1, $3, &@3, nullptr, &@3, nullptr));
        $$ = $1;
    }
|   init_declarator_list ',' any_identifier array_specifier {
        CHECK(glsl_parser_add_declarator(state, $1, $3, &@3, $4, &@4, nullptr));
        $$ = $1;
    }
|   init_declarator_list ',' any_identifier array_specifier '=' initializer {
        CHECK(glsl_parser_add_declarator(state, $1, $3, &@3, $4, &@4, $6));
        $$ = $1;
    }
|   init_declarator_list ',' any_identifier '=' initializer {
        CHECK(glsl_parser_add_declarator(state, $1, $3, &@3, nullptr, &@3, $5));
        $$ = $1;
    }
;

single_declaration:
    fully_specified_type {
        $$ = NEW(ast_declarator_list, $1);
        CHECK($$);
        $$->set_location(@1);
    }
|   fully_specified_type any_identifier {
        CHECK($$ = glsl_parser_single_declaration(state, $1, &@1, $2, &@2, nullptr, &@2, nullptr));
    }
|   fully_specified_type any_identifier array_specifier {
        CHECK($$ = glsl_parser_single_declaration(state, $1, &@1, $2, &@2, $3, &@3, nullptr));
    }
|   fully_specified_type any_identifier array_specifier '=' initializer {
        CHECK($$ = glsl_parser_single_declaration(state, $1, &@1, $2, &@2, $3, &@3, $5));
    }
|   fully_specified_type any_identifier '=' initializer {
        CHECK($$ = glsl_parser_single_declaration(state, $1, &@1, $2, &@2, nullptr, &@2, $4));
    }
|   INVARIANT variable_identifier {
        CHECK($$ = glsl_parser_redeclaration(state, $2, &@2, true));
    }
|   PRECISE variable_identifier {
        CHECK($$ = glsl_parser_redeclaration(state, $2, &@2, false));
    }
;

fully_specified_type:
    type_specifier {
        $$ = NEW(ast_fully_specified_type);
        CHECK($$);
        $$->set_location(@1);
        $$->specifier = $1;
    }
|   type_qualifier type_specifier {
        $$ = NEW(ast_fully_specified_type);
        CHECK($$);
        $$->set_location_range(@1, @2);
        $$->qualifier = $1;
        $$->specifier = $2;
    }
;

layout_qualifier:
    LAYOUT_TOK '(' layout_qualifier_id_list ')' {
        $$ = $3;
    }
;

layout_qualifier_id_list:
    layout_qualifier_id
|   layout_qualifier_id_list ',' layout_qualifier_id {
        $$ = $1;
        CHECK($$.merge(&@3, state, $3));
    }
;

integer_constant:
    INTCONSTANT
|   UINTCONSTANT
;

layout_qualifier_id:
    any_identifier {
        CHECK(glsl_parser_layout_identifier(state, $1, &@1, &$$));
    }
|   any_identifier '=' integer_constant {
        CHECK(glsl_parser_layout_identifier_value(state, $1, &@1, $3, &@3, &$$));
    }
|   interface_block_layout_qualifier
;

interface_block_layout_qualifier:
    ROW_MAJOR { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_ROW_MAJOR; }
|   PACKED_TOK { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_PACKED; }
;

subroutine_qualifier:
    SUBROUTINE { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_SUBROUTINE; }
|   SUBROUTINE '(' subroutine_type_list ')' {
        memset(&$$, 0, sizeof $$);
        $$.flags = AST_Q_SUBROUTINE_DEF;
        $$.subroutine_list = $3;
    }
;

subroutine_type_list:
    any_identifier {
        CHECK($$ = NEW(ast_subroutine_list));
        ast_declaration *d = NEW(ast_declaration, $1, nullptr, nullptr);
        CHECK(d);
        d->set_location(@1);
        $$->declarations.append_node(d);
    }
|   subroutine_type_list ',' any_identifier {
        $$ = $1;
        ast_declaration *d = NEW(ast_declaration, $3, nullptr, nullptr);
        CHECK(d);
        d->set_location(@3);
        $$->declarations.append_node(d);
    }
;

interpolation_qualifier:
    SMOOTH { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_SMOOTH; }
|   FLAT { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_FLAT; }
|   NOPERSPECTIVE { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_NOPERSPECTIVE; }
;

type_qualifier:
    INVARIANT { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_INVARIANT; }
|   PRECISE { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_PRECISE; }
|   auxiliary_storage_qualifier
|   storage_qualifier
|   interpolation_qualifier
|   layout_qualifier
|   memory_qualifier
|   subroutine_qualifier
|   precision_qualifier {
        memset(&$$, 0, sizeof $$);
        $$.precision = $1;
    }
|   PRECISE type_qualifier {
        if ($2.has(AST_Q_PRECISE))
            glsl_report_error(&@1, state, "duplicate \"precise\" qualifier");
        $$ = $2;
        $$.flags |= AST_Q_PRECISE;
    }
|   INVARIANT type_qualifier {
        glsl_parser_invariant_qualifier(state, &@1, &$2);
        $$ = $2;
    }
|   interpolation_qualifier type_qualifier {
        glsl_parser_combine_qualifiers(state, &@1, GLSL_QUALIFIER_INTERPOLATION, &$1, $2);
        $$ = $1;
    }
|   layout_qualifier type_qualifier {
        glsl_parser_combine_qualifiers(state, &@1, GLSL_QUALIFIER_LAYOUT, &$1, $2);
        $$ = $1;
    }
|   subroutine_qualifier type_qualifier {
        glsl_parser_combine_qualifiers(state, &@1, GLSL_QUALIFIER_SUBROUTINE, &$1, $2);
        $$ = $1;
    }
|   auxiliary_storage_qualifier type_qualifier {
        glsl_parser_combine_qualifiers(state, &@1, GLSL_QUALIFIER_AUXILIARY, &$1, $2);
        $$ = $1;
    }
|   storage_qualifier type_qualifier {
        glsl_parser_combine_qualifiers(state, &@1, GLSL_QUALIFIER_STORAGE, &$1, $2);
        $$ = $1;
    }
|   precision_qualifier type_qualifier {
        glsl_parser_add_precision(state, &@1, $1, &$2);
        $$ = $2;
    }
|   memory_qualifier type_qualifier {
        glsl_parser_combine_qualifiers(state, &@1, GLSL_QUALIFIER_MEMORY, &$1, $2);
        $$ = $1;
    }
;

auxiliary_storage_qualifier:
    CENTROID { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_CENTROID; }
|   SAMPLE { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_SAMPLE; }
|   PATCH { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_PATCH; }
;

storage_qualifier:
    CONST_TOK { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_CONST; }
|   ATTRIBUTE { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_ATTRIBUTE; }
|   VARYING { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_VARYING; }
|   IN_TOK { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_IN; }
|   OUT_TOK { glsl_parser_out_qualifier(state, &$$); }
|   UNIFORM { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_UNIFORM; }
|   BUFFER { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_BUFFER; }
;

memory_qualifier:
    COHERENT { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_COHERENT; }
|   VOLATILE { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_VOLATILE; }
|   RESTRICT { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_RESTRICT; }
|   READONLY { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_READ_ONLY; }
|   WRITEONLY { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_WRITE_ONLY; }
;

array_specifier:
    '[' ']' {
        CHECK($$ = NEW(ast_array_specifier, nullptr));
        $$->set_location_range(@1, @2);
    }
|   '[' constant_expression ']' {
        CHECK($$ = NEW(ast_array_specifier, $2));
        $$->set_location_range(@1, @3);
    }
|   array_specifier '[' ']' {
        $$ = $1;
        if (glsl_state_has_arrays_of_arrays(state))
            glsl_report_error(&@1, state, "only the outermost array dimension can be unsized");
        else
            glsl_report_error(&@1, state,
                              "GL_ARB_arrays_of_arrays required for defining arrays of arrays");
    }
|   array_specifier '[' constant_expression ']' {
        $$ = $1;
        if (!glsl_state_has_arrays_of_arrays(state))
            glsl_report_error(&@1, state,
                              "GL_ARB_arrays_of_arrays required for defining arrays of arrays");
        $$->add_dimension($3);
    }
;

type_specifier:
    type_specifier_nonarray
|   type_specifier_nonarray array_specifier {
        $$ = $1;
        $$->array_specifier = $2;
    }
;

type_specifier_nonarray:
    basic_type_specifier_nonarray {
        CHECK($$ = NEW(ast_type_specifier, (const char *)$1));
        $$->set_location(@1);
    }
|   struct_specifier {
        CHECK($$ = NEW(ast_type_specifier, $1));
        $$->set_location(@1);
    }
|   TYPE_IDENTIFIER {
        CHECK($$ = NEW(ast_type_specifier, (const char *)$1));
        $$->set_location(@1);
    }
;

basic_type_specifier_nonarray:
    VOID_TOK { $$ = (char *)"void"; }
|   FLOAT_TOK { $$ = (char *)"float"; }
|   DOUBLE_TOK { $$ = (char *)"double"; }
|   INT_TOK { $$ = (char *)"int"; }
|   UINT_TOK { $$ = (char *)"uint"; }
|   BOOL_TOK { $$ = (char *)"bool"; }
|   VEC2 { $$ = (char *)"vec2"; }
|   VEC3 { $$ = (char *)"vec3"; }
|   VEC4 { $$ = (char *)"vec4"; }
|   BVEC2 { $$ = (char *)"bvec2"; }
|   BVEC3 { $$ = (char *)"bvec3"; }
|   BVEC4 { $$ = (char *)"bvec4"; }
|   IVEC2 { $$ = (char *)"ivec2"; }
|   IVEC3 { $$ = (char *)"ivec3"; }
|   IVEC4 { $$ = (char *)"ivec4"; }
|   UVEC2 { $$ = (char *)"uvec2"; }
|   UVEC3 { $$ = (char *)"uvec3"; }
|   UVEC4 { $$ = (char *)"uvec4"; }
|   DVEC2 { $$ = (char *)"dvec2"; }
|   DVEC3 { $$ = (char *)"dvec3"; }
|   DVEC4 { $$ = (char *)"dvec4"; }
|   MAT2X2 { $$ = (char *)"mat2"; }
|   MAT2X3 { $$ = (char *)"mat2x3"; }
|   MAT2X4 { $$ = (char *)"mat2x4"; }
|   MAT3X2 { $$ = (char *)"mat3x2"; }
|   MAT3X3 { $$ = (char *)"mat3"; }
|   MAT3X4 { $$ = (char *)"mat3x4"; }
|   MAT4X2 { $$ = (char *)"mat4x2"; }
|   MAT4X3 { $$ = (char *)"mat4x3"; }
|   MAT4X4 { $$ = (char *)"mat4"; }
|   DMAT2X2 { $$ = (char *)"dmat2"; }
|   DMAT2X3 { $$ = (char *)"dmat2x3"; }
|   DMAT2X4 { $$ = (char *)"dmat2x4"; }
|   DMAT3X2 { $$ = (char *)"dmat3x2"; }
|   DMAT3X3 { $$ = (char *)"dmat3"; }
|   DMAT3X4 { $$ = (char *)"dmat3x4"; }
|   DMAT4X2 { $$ = (char *)"dmat4x2"; }
|   DMAT4X3 { $$ = (char *)"dmat4x3"; }
|   DMAT4X4 { $$ = (char *)"dmat4"; }
|   SAMPLER1D { $$ = (char *)"sampler1D"; }
|   SAMPLER2D { $$ = (char *)"sampler2D"; }
|   SAMPLER2DRECT { $$ = (char *)"sampler2DRect"; }
|   SAMPLER3D { $$ = (char *)"sampler3D"; }
|   SAMPLERCUBE { $$ = (char *)"samplerCube"; }
|   SAMPLEREXTERNALOES { $$ = (char *)"samplerExternalOES"; }
|   SAMPLER1DSHADOW { $$ = (char *)"sampler1DShadow"; }
|   SAMPLER2DSHADOW { $$ = (char *)"sampler2DShadow"; }
|   SAMPLER2DRECTSHADOW { $$ = (char *)"sampler2DRectShadow"; }
|   SAMPLERCUBESHADOW { $$ = (char *)"samplerCubeShadow"; }
|   SAMPLER1DARRAY { $$ = (char *)"sampler1DArray"; }
|   SAMPLER2DARRAY { $$ = (char *)"sampler2DArray"; }
|   SAMPLER1DARRAYSHADOW { $$ = (char *)"sampler1DArrayShadow"; }
|   SAMPLER2DARRAYSHADOW { $$ = (char *)"sampler2DArrayShadow"; }
|   SAMPLERBUFFER { $$ = (char *)"samplerBuffer"; }
|   SAMPLERCUBEARRAY { $$ = (char *)"samplerCubeArray"; }
|   SAMPLERCUBEARRAYSHADOW { $$ = (char *)"samplerCubeArrayShadow"; }
|   ISAMPLER1D { $$ = (char *)"isampler1D"; }
|   ISAMPLER2D { $$ = (char *)"isampler2D"; }
|   ISAMPLER2DRECT { $$ = (char *)"isampler2DRect"; }
|   ISAMPLER3D { $$ = (char *)"isampler3D"; }
|   ISAMPLERCUBE { $$ = (char *)"isamplerCube"; }
|   ISAMPLER1DARRAY { $$ = (char *)"isampler1DArray"; }
|   ISAMPLER2DARRAY { $$ = (char *)"isampler2DArray"; }
|   ISAMPLERBUFFER { $$ = (char *)"isamplerBuffer"; }
|   ISAMPLERCUBEARRAY { $$ = (char *)"isamplerCubeArray"; }
|   USAMPLER1D { $$ = (char *)"usampler1D"; }
|   USAMPLER2D { $$ = (char *)"usampler2D"; }
|   USAMPLER2DRECT { $$ = (char *)"usampler2DRect"; }
|   USAMPLER3D { $$ = (char *)"usampler3D"; }
|   USAMPLERCUBE { $$ = (char *)"usamplerCube"; }
|   USAMPLER1DARRAY { $$ = (char *)"usampler1DArray"; }
|   USAMPLER2DARRAY { $$ = (char *)"usampler2DArray"; }
|   USAMPLERBUFFER { $$ = (char *)"usamplerBuffer"; }
|   USAMPLERCUBEARRAY { $$ = (char *)"usamplerCubeArray"; }
|   SAMPLER2DMS { $$ = (char *)"sampler2DMS"; }
|   ISAMPLER2DMS { $$ = (char *)"isampler2DMS"; }
|   USAMPLER2DMS { $$ = (char *)"usampler2DMS"; }
|   SAMPLER2DMSARRAY { $$ = (char *)"sampler2DMSArray"; }
|   ISAMPLER2DMSARRAY { $$ = (char *)"isampler2DMSArray"; }
|   USAMPLER2DMSARRAY { $$ = (char *)"usampler2DMSArray"; }
|   IMAGE1D { $$ = (char *)"image1D"; }
|   IMAGE2D { $$ = (char *)"image2D"; }
|   IMAGE3D { $$ = (char *)"image3D"; }
|   IMAGE2DRECT { $$ = (char *)"image2DRect"; }
|   IMAGECUBE { $$ = (char *)"imageCube"; }
|   IMAGEBUFFER { $$ = (char *)"imageBuffer"; }
|   IMAGE1DARRAY { $$ = (char *)"image1DArray"; }
|   IMAGE2DARRAY { $$ = (char *)"image2DArray"; }
|   IMAGECUBEARRAY { $$ = (char *)"imageCubeArray"; }
|   IMAGE2DMS { $$ = (char *)"image2DMS"; }
|   IMAGE2DMSARRAY { $$ = (char *)"image2DMSArray"; }
|   IIMAGE1D { $$ = (char *)"iimage1D"; }
|   IIMAGE2D { $$ = (char *)"iimage2D"; }
|   IIMAGE3D { $$ = (char *)"iimage3D"; }
|   IIMAGE2DRECT { $$ = (char *)"iimage2DRect"; }
|   IIMAGECUBE { $$ = (char *)"iimageCube"; }
|   IIMAGEBUFFER { $$ = (char *)"iimageBuffer"; }
|   IIMAGE1DARRAY { $$ = (char *)"iimage1DArray"; }
|   IIMAGE2DARRAY { $$ = (char *)"iimage2DArray"; }
|   IIMAGECUBEARRAY { $$ = (char *)"iimageCubeArray"; }
|   IIMAGE2DMS { $$ = (char *)"iimage2DMS"; }
|   IIMAGE2DMSARRAY { $$ = (char *)"iimage2DMSArray"; }
|   UIMAGE1D { $$ = (char *)"uimage1D"; }
|   UIMAGE2D { $$ = (char *)"uimage2D"; }
|   UIMAGE3D { $$ = (char *)"uimage3D"; }
|   UIMAGE2DRECT { $$ = (char *)"uimage2DRect"; }
|   UIMAGECUBE { $$ = (char *)"uimageCube"; }
|   UIMAGEBUFFER { $$ = (char *)"uimageBuffer"; }
|   UIMAGE1DARRAY { $$ = (char *)"uimage1DArray"; }
|   UIMAGE2DARRAY { $$ = (char *)"uimage2DArray"; }
|   UIMAGECUBEARRAY { $$ = (char *)"uimageCubeArray"; }
|   UIMAGE2DMS { $$ = (char *)"uimage2DMS"; }
|   UIMAGE2DMSARRAY { $$ = (char *)"uimage2DMSArray"; }
|   ATOMIC_UINT { $$ = (char *)"atomic_uint"; }
;

precision_qualifier:
    HIGHP {
        glsl_check_version(state, 130, 100, &@1, "precision qualifiers are forbidden");
        $$ = ast_precision_high;
    }
|   MEDIUMP {
        glsl_check_version(state, 130, 100, &@1, "precision qualifiers are forbidden");
        $$ = ast_precision_medium;
    }
|   LOWP {
        glsl_check_version(state, 130, 100, &@1, "precision qualifiers are forbidden");
        $$ = ast_precision_low;
    }
;

struct_specifier:
    STRUCT any_identifier '{' struct_declaration_list '}' {
        CHECK($$ = NEW(ast_struct_specifier, (const char *)$2, $4));
        $$->set_location_range(@2, @5);
        state->symbols->add_type($2, &glsl_type_void);
    }
|   STRUCT '{' struct_declaration_list '}' {
        CHECK($$ = NEW(ast_struct_specifier, glsl_anonymous_struct_name(state), $3));
        $$->set_location_range(@2, @4);
    }
;

struct_declaration_list:
    struct_declaration {
        $$ = $1;
        ast_ring_start($1);
    }
|   struct_declaration_list struct_declaration {
        $$ = $1;
        ast_ring_append($1, $2);
    }
;

struct_declaration:
    fully_specified_type struct_declarator_list ';' {
        $1->set_location(@1);
        if ($1->has_any_qualifier())
            glsl_report_error(&@1, state, "only precision qualifiers may be applied to structure members");
        CHECK($$ = glsl_parser_member_list(state, $1, $2, &@2));
    }
;

struct_declarator_list:
    struct_declarator {
        $$ = $1;
        ast_ring_start($1);
    }
|   struct_declarator_list ',' struct_declarator {
        $$ = $1;
        ast_ring_append($1, $3);
    }
;

struct_declarator:
    any_identifier {
        CHECK($$ = NEW(ast_declaration, (const char *)$1, nullptr, nullptr));
        $$->set_location(@1);
    }
|   any_identifier array_specifier {
        CHECK($$ = NEW(ast_declaration, (const char *)$1, $2, nullptr));
        $$->set_location_range(@1, @2);
    }
;

initializer:
    assignment_expression
|   '{' initializer_list '}' {
        $$ = $2;
    }
|   '{' initializer_list ',' '}' {
        $$ = $2;
    }
;

initializer_list:
    initializer {
        CHECK($$ = NEW(ast_aggregate_initializer));
        $$->set_location(@1);
        $$->expressions.append_node($1);
        NEST($$, @1, $1);
    }
|   initializer_list ',' initializer {
        $$ = $1;
        $$->expressions.append_node($3);
        NEST($$, @3, $$, $3);
    }
;

declaration_statement:
    declaration
;

statement:
    compound_statement { $$ = $1; }
|   simple_statement
;

simple_statement:
    declaration_statement
|   expression_statement
|   selection_statement
|   switch_statement
|   iteration_statement
|   jump_statement
;

compound_statement:
    '{' '}' {
        CHECK($$ = NEW(ast_compound_statement, 1, nullptr));
        $$->set_location_range(@1, @2);
    }
|   '{' {
        state->symbols->push_scope();
    } statement_list '}' {
        CHECK($$ = NEW(ast_compound_statement, 1, $3));
        $$->set_location_range(@1, @4);
        NEST($$, @$, $3);
        state->symbols->pop_scope();
    }
;

statement_no_new_scope:
    compound_statement_no_new_scope { $$ = $1; }
|   simple_statement
;

compound_statement_no_new_scope:
    '{' '}' {
        CHECK($$ = NEW(ast_compound_statement, 0, nullptr));
        $$->set_location_range(@1, @2);
    }
|   '{' statement_list '}' {
        CHECK($$ = NEW(ast_compound_statement, 0, $2));
        $$->set_location_range(@1, @3);
        NEST($$, @$, $2);
    }
;

statement_list:
    statement {
        if (!$1) {
            glsl_report_error(&@1, state, "<nil> statement");
            $$ = nullptr;
        } else {
            $$ = $1;
            ast_ring_start($1);
        }
    }
|   statement_list statement {
        if (!$2) {
            glsl_report_error(&@2, state, "<nil> statement");
            $$ = $1;
        } else if (!$1) {
            $$ = $2;
            ast_ring_start($2);
        } else {
            $$ = $1;
            ast_ring_append($1, $2);
            glsl_parser_nest_ring($1, $2);
        }
    }
;

expression_statement:
    ';' {
        CHECK($$ = NEW(ast_expression_statement, nullptr));
        $$->set_location(@1);
    }
|   expression ';' {
        CHECK($$ = NEW(ast_expression_statement, $1));
        $$->set_location(@1);
        NEST($$, @1, $1);
    }
;

selection_statement:
    IF '(' expression ')' selection_rest_statement {
        CHECK($$ = NEW(ast_selection_statement, $3, $5.first, $5.second));
        $$->set_location_range(@1, @5);
        NEST($$, @$, $3, $5.first, $5.second);
    }
;

selection_rest_statement:
    statement ELSE statement {
        $$.first = $1;
        $$.second = $3;
    }
|   statement %prec THEN {
        $$.first = $1;
        $$.second = nullptr;
    }
;

condition:
    expression {
        $$ = $1;
    }
|   fully_specified_type any_identifier '=' initializer {
        ast_declaration *decl = NEW(ast_declaration, (const char *)$2, nullptr, $4);
        CHECK(decl);
        decl->set_location_range(@2, @4);
        ast_declarator_list *list = NEW(ast_declarator_list, $1);
        CHECK(list);
        list->set_location(@1);
        list->declarations.append_node(decl);
        NEST(decl, @$, $4);
        NEST(list, @$, decl);
        $$ = list;
    }
;

switch_statement:
    SWITCH '(' expression ')' switch_body {
        CHECK($$ = NEW(ast_switch_statement, $3, $5));
        $$->set_location_range(@1, @5);
        NEST($$, @$, $3, $5);
    }
;

switch_body:
    '{' '}' {
        CHECK($$ = NEW(ast_switch_body, nullptr));
        $$->set_location_range(@1, @2);
    }
|   '{' case_statement_list '}' {
        CHECK($$ = NEW(ast_switch_body, $2));
        $$->set_location_range(@1, @3);
        NEST($$, @$, $2);
    }
;

case_label:
    CASE expression ':' {
        CHECK($$ = NEW(ast_case_label, $2));
        $$->set_location(@2);
        NEST($$, @$, $2);
    }
|   DEFAULT ':' {
        CHECK($$ = NEW(ast_case_label, nullptr));
        $$->set_location(@2);
    }
;

case_label_list:
    case_label {
        CHECK($$ = NEW(ast_case_label_list));
        $$->set_location(@1);
        $$->labels.append_node($1);
        NEST($$, @$, $1);
    }
|   case_label_list case_label {
        $$ = $1;
        $$->labels.append_node($2);
        NEST($$, @2, $$, $2);
    }
;

case_statement:
    case_label_list statement {
        CHECK($$ = NEW(ast_case_statement, $1));
        $$->set_location(@2);
        $$->stmts.append_node($2);
        NEST($$, @$, $1, $2);
    }
|   case_statement statement {
        $$ = $1;
        $$->stmts.append_node($2);
        NEST($$, @2, $$, $2);
    }
;

case_statement_list:
    case_statement {
        CHECK($$ = NEW(ast_case_statement_list));
        $$->set_location(@1);
        $$->cases.append_node($1);
        NEST($$, @$, $1);
    }
|   case_statement_list case_statement {
        $$ = $1;
        $$->cases.append_node($2);
        NEST($$, @2, $$, $2);
    }
;

iteration_statement:
    WHILE '(' condition ')' statement_no_new_scope {
        CHECK($$ = NEW(ast_iteration_statement, ast_iteration_statement::ast_while, nullptr, $3,
                       nullptr, $5));
        $$->set_location_range(@1, @4);
        NEST($$, @$, $3, $5);
    }
|   DO statement WHILE '(' expression ')' ';' {
        CHECK($$ = NEW(ast_iteration_statement, ast_iteration_statement::ast_do_while, nullptr, $5,
                       nullptr, $2));
        $$->set_location_range(@1, @6);
        NEST($$, @$, $5, $2);
    }
|   FOR '(' for_init_statement for_rest_statement ')' statement_no_new_scope {
        CHECK($$ = NEW(ast_iteration_statement, ast_iteration_statement::ast_for, $3, $4.first,
                       (ast_expression *)$4.second, $6));
        $$->set_location_range(@1, @6);
        NEST($$, @$, $3, $4.first, $4.second, $6);
    }
;

for_init_statement:
    expression_statement
|   declaration_statement
;

conditionopt:
    condition
|   %empty {
        $$ = nullptr;
    }
;

for_rest_statement:
    conditionopt ';' {
        $$.first = $1;
        $$.second = nullptr;
    }
|   conditionopt ';' expression {
        $$.first = $1;
        $$.second = $3;
    }
;

jump_statement:
    CONTINUE ';' {
        CHECK($$ = NEW(ast_jump_statement, ast_jump_statement::ast_continue, nullptr));
        $$->set_location(@1);
    }
|   BREAK ';' {
        CHECK($$ = NEW(ast_jump_statement, ast_jump_statement::ast_break, nullptr));
        $$->set_location(@1);
    }
|   RETURN ';' {
        CHECK($$ = NEW(ast_jump_statement, ast_jump_statement::ast_return, nullptr));
        $$->set_location(@1);
    }
|   RETURN expression ';' {
        CHECK($$ = NEW(ast_jump_statement, ast_jump_statement::ast_return, $2));
        $$->set_location_range(@1, @2);
        NEST($$, @$, $2);
    }
|   DISCARD ';' {
        CHECK($$ = NEW(ast_jump_statement, ast_jump_statement::ast_discard, nullptr));
        $$->set_location(@1);
    }
;

external_declaration:
    function_definition { $$ = $1; }
|   declaration
|   pragma_statement { $$ = nullptr; }
|   layout_defaults
;

function_definition:
    function_prototype compound_statement_no_new_scope {
        CHECK($$ = NEW(ast_function_definition, $1, $2));
        $$->set_location_range(@1, @2);
        state->symbols->pop_scope();
    }
;

interface_block:
    basic_interface_block
|   layout_qualifier interface_block {
        $$ = $2;
        CHECK(glsl_parser_block_layout_group(state, &@1, $1, $$));
    }
;

basic_interface_block:
    interface_qualifier NEW_IDENTIFIER '{' member_list '}' instance_name_opt ';' {
        $$ = $6;
        glsl_parser_interface_block(state, &@1, $1, $2, $4, $$);
    }
;

interface_qualifier:
    IN_TOK { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_IN; }
|   OUT_TOK { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_OUT; }
|   UNIFORM { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_UNIFORM; }
|   BUFFER { memset(&$$, 0, sizeof $$); $$.flags = AST_Q_BUFFER; }
;

instance_name_opt:
    %empty {
        CHECK($$ = NEW(ast_interface_block, *state->default_uniform_qualifier, nullptr, nullptr));
    }
|   NEW_IDENTIFIER {
        CHECK($$ = NEW(ast_interface_block, *state->default_uniform_qualifier, $1, nullptr));
        $$->set_location(@1);
    }
|   NEW_IDENTIFIER array_specifier {
        CHECK($$ = NEW(ast_interface_block, *state->default_uniform_qualifier, $1, $2));
        $$->set_location_range(@1, @2);
    }
;

member_list:
    member_declaration {
        $$ = $1;
        ast_ring_start($1);
    }
|   member_declaration member_list {
        $$ = $1;
        /* The declaration goes in front of the following ones. */
        ast_ring_start($1);
        ast_ring_append($2, $1);
        $$ = $1;
    }
;

member_declaration:
    fully_specified_type struct_declarator_list ';' {
        $1->set_location(@1);
        if ($1->qualifier.has(AST_Q_ATTRIBUTE))
            glsl_report_error(&@1, state, "keyword 'attribute' cannot be used with interface block member");
        else if ($1->qualifier.has(AST_Q_VARYING))
            glsl_report_error(&@1, state, "keyword 'varying' cannot be used with interface block member");
        CHECK($$ = glsl_parser_member_list(state, $1, $2, &@2));
    }
;

layout_defaults:
    layout_default_groups {
        // The groups' values, combined, then merged once into the record of the storage word.
        const uint64_t kind = $1.flags & (AST_Q_UNIFORM | AST_Q_IN | AST_Q_OUT);
        ast_qualifier_set layout = $1;
        layout.flags &= ~kind;
        $$ = nullptr;
        if (kind == AST_Q_UNIFORM)
            CHECK(state->default_uniform_qualifier->merge(&@1, state, layout));
        else if (kind == AST_Q_IN)
            CHECK(state->in_qualifier->merge_input_layout(&@1, state, layout, &$$));
        else
            CHECK(glsl_parser_output_layout(state, &@1, layout, &$$));
    }
;

/* One or more layout groups and the storage word; the word's flag marks which record the
   groups go to. A later group's values win, as on variables. */
layout_default_groups:
    layout_qualifier UNIFORM ';' { $$ = $1; $$.flags |= AST_Q_UNIFORM; }
|   layout_qualifier IN_TOK ';' { $$ = $1; $$.flags |= AST_Q_IN; }
|   layout_qualifier OUT_TOK ';' { $$ = $1; $$.flags |= AST_Q_OUT; }
|   layout_qualifier layout_default_groups {
        if (!glsl_state_has_420pack(state)) glsl_report_error(&@1, state, "duplicate layout(...) qualifiers");
        $$ = $1;
        CHECK($$.merge(&@1, state, $2));
    }
;

%%

static int yyreport_syntax_error(const yypcontext_t *ctx, glsl_compile_state *state)
{
    enum { max_expected = GLSL_SYNTAX_MAX_EXPECTED };
    yysymbol_kind_t expected[max_expected];
    int count = yypcontext_expected_tokens(ctx, expected, max_expected);
    // Before the first declaration the empty list has been reduced already, so only the end
    // seems expected; every declaration could start there: the message names none.
    if (count == 1 && expected[0] == YYSYMBOL_YYEOF && state->translation_unit.is_empty()) count = 0;
    const char *names[max_expected];
    for (int i = 0; i < count; i++)
        names[i] = glsl_syntax_symbol_name(yysymbol_name(expected[i]), expected[i] == YYSYMBOL_YYEOF,
                                           expected[i] == YYSYMBOL_YYUNDEF);
    yysymbol_kind_t lookahead = yypcontext_token(ctx);
    const char *unexpected = lookahead == YYSYMBOL_YYEMPTY
        ? NULL
        : glsl_syntax_symbol_name(yysymbol_name(lookahead), lookahead == YYSYMBOL_YYEOF,
                                  lookahead == YYSYMBOL_YYUNDEF);
    char text[GLSL_SYNTAX_MESSAGE_SIZE];
    glsl_format_syntax_error(text, sizeof text, unexpected, names, count < 0 ? 0 : count);
    glsl_report_error(yypcontext_location(ctx), state, "%s", text);
    return 0;
}

static void glsl_error(glsl_source_location *loc, glsl_compile_state *state, const char *msg)
{
    glsl_report_error(loc, state, "%s", msg);
}

int glsl_parse_translation_unit(glsl_compile_state *state)
{
    return glsl_parse(state);
}

int glsl_parser_state_count(void)
{
    return YYNSTATES;
}
