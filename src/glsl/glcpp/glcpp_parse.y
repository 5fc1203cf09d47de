/* Grammar of the preprocessor: directives, text lines and #if expressions. */
%code requires {
#include "glsl/glcpp/glcpp.h"
#define GLCPP_LTYPE glcpp_location
#define GLCPP_LTYPE_IS_DECLARED 1
/* Plain records: the parser may grow its stacks by copying them (up to 10,000 entries). */
#define GLCPP_LTYPE_IS_TRIVIAL 1
#define GLCPP_STYPE_IS_TRIVIAL 1
}

%code {
#include <stdio.h>
#include <string.h>

#include "glsl/glsl_syntax_error.h"
#include "util/pool.h"
#include "util/pool_string.h"

/* The parser reads the token source, which replays expanded lines before scanning on. */
int glcpp_next_token(GLCPP_STYPE *value, glcpp_location *loc, glcpp_parser *parser);
#undef yylex
#define yylex glcpp_next_token

static void glcpp_error(glcpp_location *loc, glcpp_parser *parser, const char *msg);

/* The source number travels with the location. */
#define YYLLOC_DEFAULT(Current, Rhs, N)                                   \
    do {                                                                  \
        if (N) {                                                          \
            (Current).first_line = YYRHSLOC(Rhs, 1).first_line;           \
            (Current).first_column = YYRHSLOC(Rhs, 1).first_column;       \
            (Current).last_line = YYRHSLOC(Rhs, N).last_line;             \
            (Current).last_column = YYRHSLOC(Rhs, N).last_column;         \
            (Current).source = YYRHSLOC(Rhs, 1).source;                   \
        } else {                                                          \
            (Current).first_line = (Current).last_line = YYRHSLOC(Rhs, 0).last_line; \
            (Current).first_column = (Current).last_column = YYRHSLOC(Rhs, 0).last_column; \
            (Current).source = YYRHSLOC(Rhs, 0).source;                   \
        }                                                                 \
    } while (0)

/* Arithmetic of #if wraps on 64 bits, as the hardware would, with no undefined cases. */
static int64_t wrap_add(int64_t a, int64_t b) { return (int64_t)((uint64_t)a + (uint64_t)b); }
static int64_t wrap_sub(int64_t a, int64_t b) { return (int64_t)((uint64_t)a - (uint64_t)b); }
static int64_t wrap_mul(int64_t a, int64_t b) { return (int64_t)((uint64_t)a * (uint64_t)b); }
static int64_t wrap_div(int64_t a, int64_t b) { return b == -1 ? wrap_sub(0, a) : a / b; }
static int64_t wrap_mod(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }
static int64_t wrap_shl(int64_t a, int64_t b) { return (int64_t)((uint64_t)a << (b & 63)); }
static int64_t wrap_shr(int64_t a, int64_t b)
{
    /* Arithmetic shift, written without relying on the sign behaviour of >>. */
    int s = (int)(b & 63);
    uint64_t u = (uint64_t)a >> s;
    if (a < 0 && s) u |= ~(~(uint64_t)0 >> s);
    return (int64_t)u;
}
static int64_t wrap_neg(int64_t a) { return wrap_sub(0, a); }

static glcpp_expression_value binary(glcpp_expression_value l, glcpp_expression_value r, int64_t v)
{
    glcpp_expression_value out;
    out.value = v;
    out.undefined_macro = l.undefined_macro ? l.undefined_macro : r.undefined_macro;
    return out;
}

static void check_es_undefined(glcpp_parser *parser, const glcpp_location *loc,
                               const glcpp_expression_value *v)
{
    if (parser->is_es && v->undefined_macro)
        glcpp_report_error(loc, parser, "undefined macro %s in expression (illegal in GLES)",
                           v->undefined_macro);
}

/* The replayed line carries the directive's location, where its messages point. */
static void replay_at(glcpp_parser *parser, int type, glcpp_token_list *list, int mode,
                      const glcpp_location *loc)
{
    glcpp_expand_and_replay(parser, type, list, mode);
    if (parser->lex_from_list && parser->lex_from_list->head)
        parser->lex_from_list->head->token->location = *loc;
}

static glcpp_token *token_at(glcpp_parser *parser, int type, char *str, const glcpp_location *loc)
{
    glcpp_token *t = glcpp_token_create_str(parser, type, str);
    if (t) t->location = *loc;
    return t;
}
}

%define api.pure full
%define api.prefix {glcpp_}
%define parse.error custom
%locations
%parse-param {glcpp_parser *parser}
%lex-param {glcpp_parser *parser}

%union {
    int64_t ival;
    char *str;
    glcpp_expression_value expr;
    glcpp_string_list *string_list;
    glcpp_token *token;
    glcpp_token_list *token_list;
}

%token DEFINED 258 ELIF_EXPANDED 259 HASH_TOKEN 260 DEFINE_TOKEN 261 FUNC_IDENTIFIER 262
%token OBJ_IDENTIFIER 263 ELIF 264 ELSE 265 ENDIF 266 ERROR_TOKEN 267 IF 268 IFDEF 269
%token IFNDEF 270 LINE 271 PRAGMA 272 UNDEF 273 VERSION_TOKEN 274 GARBAGE 275 IDENTIFIER 276
%token IF_EXPANDED 277 INTEGER 278 INTEGER_STRING 279 LINE_EXPANDED 280 NEWLINE 281 OTHER 282
%token PLACEHOLDER 283 SPACE 284 PLUS_PLUS 285 MINUS_MINUS 286

%type <ival> INTEGER operator integer_constant
%type <str> IDENTIFIER FUNC_IDENTIFIER OBJ_IDENTIFIER INTEGER_STRING OTHER ERROR_TOKEN PRAGMA
%type <str> VERSION_TOKEN
%type <expr> expression
%type <string_list> identifier_list
%type <token> preprocessing_token
%type <token_list> pp_tokens replacement_list junk

%left OR
%left AND
%left '|'
%left '^'
%left '&'
%left EQUAL NOT_EQUAL
%left '<' '>' LESS_OR_EQUAL GREATER_OR_EQUAL
%left LEFT_SHIFT RIGHT_SHIFT
%left '+' '-'
%left '*' '/' '%'
%precedence UNARY

%token PASTE 287 OR 288 AND 289 NOT_EQUAL 290 EQUAL 291 GREATER_OR_EQUAL 292 LESS_OR_EQUAL 293
%token RIGHT_SHIFT 294 LEFT_SHIFT 295 UNARY 296

%%

input:
    %empty
|   input line
;

line:
    control_line
|   SPACE control_line
|   text_line {
        glcpp_output(parser, "\n");
    }
|   expanded_line
;

expanded_line:
    IF_EXPANDED expression NEWLINE {
        check_es_undefined(parser, &@1, &$2);
        glcpp_cond_push(parser, &@1, $2.value);
    }
|   ELIF_EXPANDED expression NEWLINE {
        check_es_undefined(parser, &@1, &$2);
        glcpp_cond_change(parser, &@1, "elif", $2.value);
    }
|   LINE_EXPANDED integer_constant NEWLINE {
        parser->has_new_line_number = 1;
        parser->new_line_number = (int32_t)$2;
        glcpp_output(parser, "#line %lli\n", (long long)$2);
    }
|   LINE_EXPANDED integer_constant integer_constant NEWLINE {
        parser->has_new_line_number = 1;
        parser->new_line_number = (int32_t)$2;
        parser->has_new_source_number = 1;
        parser->new_source_number = (int32_t)$3;
        glcpp_output(parser, "#line %lli %lli\n", (long long)$2, (long long)$3);
    }
;

resolve_version:
    %empty {
        glcpp_implicit_version(parser);
    }
;

define:
    OBJ_IDENTIFIER replacement_list NEWLINE {
        glcpp_define_object_macro(parser, &@1, $1, $2);
    }
|   FUNC_IDENTIFIER '(' ')' replacement_list NEWLINE {
        glcpp_define_function_macro(parser, &@1, $1, NULL, $4);
    }
|   FUNC_IDENTIFIER '(' identifier_list ')' replacement_list NEWLINE {
        glcpp_define_function_macro(parser, &@1, $1, $3, $5);
    }
;

control_line:
    control_line_success {
        glcpp_output(parser, "\n");
    }
|   control_line_error
|   HASH_TOKEN LINE resolve_version pp_tokens NEWLINE {
        if (!glcpp_is_skipping(parser))
            replay_at(parser, LINE_EXPANDED, $4, 0, &@1);
    }
;

control_line_success:
    HASH_TOKEN DEFINE_TOKEN resolve_version define
|   HASH_TOKEN UNDEF resolve_version IDENTIFIER NEWLINE {
        glcpp_undefine(parser, &@1, $4);
    }
|   HASH_TOKEN IF resolve_version pp_tokens NEWLINE {
        if (glcpp_is_skipping(parser))
            glcpp_cond_push(parser, &@1, 0);
        else
            replay_at(parser, IF_EXPANDED, $4, 1, &@1);
    }
|   HASH_TOKEN IF resolve_version NEWLINE {
        if (!glcpp_is_skipping(parser))
            glcpp_report_error(&@1, parser, "#if with no expression");
        glcpp_cond_push(parser, &@1, 0);
    }
|   HASH_TOKEN IFDEF resolve_version IDENTIFIER junk NEWLINE {
        if ($5) glcpp_report_error(&@1, parser, "extra tokens at end of directive");
        glcpp_cond_push(parser, &@1, glcpp_find_macro(parser, $4) != NULL);
    }
|   HASH_TOKEN IFNDEF resolve_version IDENTIFIER junk NEWLINE {
        if ($5) glcpp_report_error(&@1, parser, "extra tokens at end of directive");
        glcpp_cond_push(parser, &@1, glcpp_find_macro(parser, $4) == NULL);
    }
|   HASH_TOKEN ELIF pp_tokens NEWLINE {
        glcpp_skip_node *top = parser->skip_stack;
        if (top && top->type == 1)
            replay_at(parser, ELIF_EXPANDED, $3, 1, &@1);
        else if (top && top->has_else)
            glcpp_report_error(&@1, parser, "#elif after #else");
        else if (top)
            top->type = 2;
        else
            glcpp_report_error(&@1, parser, "#%s without #if\n", "elif");
    }
|   HASH_TOKEN ELIF NEWLINE {
        glcpp_skip_node *top = parser->skip_stack;
        if (top && top->type == 1) {
            glcpp_report_error(&@1, parser, "#elif with no expression");
        } else if (top && top->has_else) {
            glcpp_report_error(&@1, parser, "#elif after #else");
        } else if (top) {
            top->type = 2;
            glcpp_report_warning(&@1, parser, "ignoring illegal #elif without expression");
        } else {
            glcpp_report_error(&@1, parser, "#%s without #if\n", "elif");
            glcpp_report_warning(&@1, parser, "ignoring illegal #elif without expression");
        }
    }
|   HASH_TOKEN ELSE {
        glcpp_skip_node *top = parser->skip_stack;
        if (top && top->has_else) {
            glcpp_report_error(&@1, parser, "multiple #else");
        } else if (top) {
            top->type = top->type == 1 ? 0 : 2;
        } else {
            glcpp_report_error(&@1, parser, "#%s without #if\n", "else");
        }
        if (top) top->has_else = 1;
        parser->lexing_directive = 1;
    } junk NEWLINE {
        // Inside a skipped group only the directive's name counts; elsewhere tokens after
        // #else are a fault.
        glcpp_skip_node *top = parser->skip_stack;
        const bool skipped_group = top && top->next && top->next->type != 0;
        if ($4 && !skipped_group) glcpp_report_error(&@1, parser, "extra tokens at end of directive");
    }
|   HASH_TOKEN ENDIF {
        glcpp_cond_pop(parser, &@1);
    } NEWLINE
|   HASH_TOKEN VERSION_TOKEN integer_constant NEWLINE {
        if (parser->version_resolved)
            glcpp_report_error(&@1, parser, "#version must appear on the first line");
        glcpp_handle_version(parser, $3, NULL, true);
    }
|   HASH_TOKEN VERSION_TOKEN integer_constant IDENTIFIER NEWLINE {
        if (parser->version_resolved)
            glcpp_report_error(&@1, parser, "#version must appear on the first line");
        glcpp_handle_version(parser, $3, $4, true);
    }
|   HASH_TOKEN NEWLINE {
        glcpp_implicit_version(parser);
    }
|   HASH_TOKEN PRAGMA NEWLINE {
        glcpp_output(parser, "#%s", $2);
    }
;

control_line_error:
    HASH_TOKEN ERROR_TOKEN NEWLINE {
        glcpp_report_error(&@1, parser, "#%s", $2);
    }
|   HASH_TOKEN DEFINE_TOKEN resolve_version NEWLINE {
        glcpp_report_error(&@1, parser, "#define without macro name");
    }
|   HASH_TOKEN GARBAGE pp_tokens NEWLINE {
        glcpp_report_error(&@1, parser, "Illegal non-directive after #");
    }
;

integer_constant:
    INTEGER_STRING {
        $$ = glcpp_parse_integer($1);
    }
|   INTEGER {
        $$ = $1;
    }
;

expression:
    integer_constant {
        $$.value = $1;
        $$.undefined_macro = NULL;
    }
|   IDENTIFIER {
        $$.value = 0;
        $$.undefined_macro = parser->is_es ? $1 : NULL;
    }
|   expression OR expression {
        $$ = binary($1, $3, $1.value || $3.value);
        $$.undefined_macro = $1.undefined_macro ? $1.undefined_macro
                           : ($1.value == 0 ? $3.undefined_macro : NULL);
    }
|   expression AND expression {
        $$ = binary($1, $3, $1.value && $3.value);
        $$.undefined_macro = $1.undefined_macro ? $1.undefined_macro
                           : ($1.value != 0 ? $3.undefined_macro : NULL);
    }
|   expression '|' expression { $$ = binary($1, $3, $1.value | $3.value); }
|   expression '^' expression { $$ = binary($1, $3, $1.value ^ $3.value); }
|   expression '&' expression { $$ = binary($1, $3, $1.value & $3.value); }
|   expression NOT_EQUAL expression { $$ = binary($1, $3, $1.value != $3.value); }
|   expression EQUAL expression { $$ = binary($1, $3, $1.value == $3.value); }
|   expression GREATER_OR_EQUAL expression { $$ = binary($1, $3, $1.value >= $3.value); }
|   expression LESS_OR_EQUAL expression { $$ = binary($1, $3, $1.value <= $3.value); }
|   expression '>' expression { $$ = binary($1, $3, $1.value > $3.value); }
|   expression '<' expression { $$ = binary($1, $3, $1.value < $3.value); }
|   expression RIGHT_SHIFT expression { $$ = binary($1, $3, wrap_shr($1.value, $3.value)); }
|   expression LEFT_SHIFT expression { $$ = binary($1, $3, wrap_shl($1.value, $3.value)); }
|   expression '-' expression { $$ = binary($1, $3, wrap_sub($1.value, $3.value)); }
|   expression '+' expression { $$ = binary($1, $3, wrap_add($1.value, $3.value)); }
|   expression '%' expression {
        if ($3.value == 0) {
            glcpp_report_error(&@1, parser, "zero modulus in preprocessor directive");
            $$ = binary($1, $3, $1.value);
        } else {
            $$ = binary($1, $3, wrap_mod($1.value, $3.value));
        }
    }
|   expression '/' expression {
        if ($3.value == 0) {
            glcpp_report_error(&@1, parser, "division by 0 in preprocessor directive");
            $$ = binary($1, $3, $1.value);
        } else {
            $$ = binary($1, $3, wrap_div($1.value, $3.value));
        }
    }
|   expression '*' expression { $$ = binary($1, $3, wrap_mul($1.value, $3.value)); }
|   '!' expression %prec UNARY { $$ = $2; $$.value = !$2.value; }
|   '~' expression %prec UNARY { $$ = $2; $$.value = ~$2.value; }
|   '-' expression %prec UNARY { $$ = $2; $$.value = wrap_neg($2.value); }
|   '+' expression %prec UNARY { $$ = $2; }
|   '(' expression ')' { $$ = $2; }
;

identifier_list:
    IDENTIFIER {
        $$ = glcpp_string_list_create(parser);
        glcpp_string_list_append(parser, $$, $1);
    }
|   identifier_list ',' IDENTIFIER {
        $$ = $1;
        glcpp_string_list_append(parser, $$, $3);
    }
;

text_line:
    NEWLINE
|   pp_tokens NEWLINE {
        // The first line of text settles the implicit version, so that its predefined macros
        // (GL_ES, __VERSION__) expand in it; a line of blanks leaves room for a #version.
        if ($1 && $1->non_space_tail) glcpp_implicit_version(parser);
        glcpp_expand_list(parser, $1, 0);
        glcpp_token_list_trim_trailing_space($1);
        glcpp_print_token_list(parser, $1);
    }
;

replacement_list:
    %empty { $$ = NULL; }
|   pp_tokens
;

junk:
    %empty { $$ = NULL; }
|   pp_tokens
;

pp_tokens:
    preprocessing_token {
        parser->space_tokens = 1;
        $$ = glcpp_token_list_create(parser);
        glcpp_token_list_append(parser, $$, $1);
    }
|   pp_tokens preprocessing_token {
        $$ = $1;
        glcpp_token_list_append(parser, $$, $2);
    }
;

preprocessing_token:
    IDENTIFIER { $$ = token_at(parser, IDENTIFIER, $1, &@1); }
|   INTEGER_STRING { $$ = token_at(parser, INTEGER_STRING, $1, &@1); }
|   operator { $$ = token_at(parser, (int)$1, NULL, &@1); }
|   DEFINED { $$ = token_at(parser, DEFINED, NULL, &@1); }
|   OTHER { $$ = token_at(parser, OTHER, $1, &@1); }
|   SPACE { $$ = token_at(parser, SPACE, NULL, &@1); }
;

operator:
    '[' { $$ = '['; }
|   ']' { $$ = ']'; }
|   '(' { $$ = '('; }
|   ')' { $$ = ')'; }
|   '{' { $$ = '{'; }
|   '}' { $$ = '}'; }
|   '.' { $$ = '.'; }
|   '&' { $$ = '&'; }
|   '*' { $$ = '*'; }
|   '+' { $$ = '+'; }
|   '-' { $$ = '-'; }
|   '~' { $$ = '~'; }
|   '!' { $$ = '!'; }
|   '/' { $$ = '/'; }
|   '%' { $$ = '%'; }
|   LEFT_SHIFT { $$ = LEFT_SHIFT; }
|   RIGHT_SHIFT { $$ = RIGHT_SHIFT; }
|   '<' { $$ = '<'; }
|   '>' { $$ = '>'; }
|   LESS_OR_EQUAL { $$ = LESS_OR_EQUAL; }
|   GREATER_OR_EQUAL { $$ = GREATER_OR_EQUAL; }
|   EQUAL { $$ = EQUAL; }
|   NOT_EQUAL { $$ = NOT_EQUAL; }
|   '^' { $$ = '^'; }
|   '|' { $$ = '|'; }
|   AND { $$ = AND; }
|   OR { $$ = OR; }
|   ';' { $$ = ';'; }
|   ',' { $$ = ','; }
|   '=' { $$ = '='; }
|   PASTE { $$ = PASTE; }
|   PLUS_PLUS { $$ = PLUS_PLUS; }
|   MINUS_MINUS { $$ = MINUS_MINUS; }
;

%%

static int yyreport_syntax_error(const yypcontext_t *ctx, glcpp_parser *parser)
{
    enum { max_expected = GLSL_SYNTAX_MAX_EXPECTED };
    yysymbol_kind_t expected[max_expected];
    /* Zero when nothing or more than four tokens are expected: then none is named. */
    int count = yypcontext_expected_tokens(ctx, expected, max_expected);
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
    glcpp_error(yypcontext_location(ctx), parser, text);
    return 0;
}

static void glcpp_error(glcpp_location *loc, glcpp_parser *parser, const char *msg)
{
    glcpp_report_error(loc, parser, "%s", msg);
}
