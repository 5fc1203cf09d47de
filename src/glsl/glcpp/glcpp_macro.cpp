// Preprocessor macros: definition, expansion, defined, pasting, printing and the token source.
#include <inttypes.h>
#include <string.h>

#include "glcpp_parse.h"
#include "glsl/glcpp/glcpp.h"
#include "glsl/glcpp/glcpp_scanner.h"
#include "util/hash_table.h"
#include "util/pool.h"
#include "util/pool_string.h"

namespace {

// Storage is zeroed and belongs to the parser's pool. Objects made here can also be given back
// singly with pool_free, as the active entries are; what carve returns is not released that way.
template <typename T>
T *alloc(glcpp_parser *parser) {
    return static_cast<T *>(pool_zalloc(parser, sizeof(T)));
}
// Tokens, token lists and their nodes, which are never freed before the parser.
template <typename T>
T *carve(glcpp_parser *parser) {
    return static_cast<T *>(pool_slab_alloc(&parser->slab, parser, sizeof(T), alignof(T)));
}

// Tells which member of a token's value to read: value.str for these three types, value.ival for
// the others. Code that compares, prints or replays a token must ask this before touching the
// string.
bool is_text_type(int type) {
    return type == IDENTIFIER || type == INTEGER_STRING || type == OTHER;
}

// The copy is shallow: a text token's string is shared with the source. That is enough for
// callers, which change the location of a copy but not its characters.
glcpp_token *token_copy(glcpp_parser *parser, const glcpp_token *token) {
    glcpp_token *copy = carve<glcpp_token>(parser);
    if (!copy) return nullptr;
    *copy = *token;
    return copy;
}

// Both nodes and tokens are duplicated, because expansion relinks nodes and relocate overwrites
// token locations. Without this, one use of a macro would alter its stored body. A null list gives
// a new empty list, not null.
glcpp_token_list *list_copy(glcpp_parser *parser, const glcpp_token_list *list) {
    glcpp_token_list *copy = glcpp_token_list_create(parser);
    if (!copy || !list) return copy;
    for (glcpp_token_node *n = list->head; n; n = n->next)
        glcpp_token_list_append(parser, copy, token_copy(parser, n->token));
    return copy;
}

// Needed after code that unlinks nodes by writing next pointers directly. Appending relies on
// tail, and trimming on non_space_tail, so a stale value would attach tokens to a node no longer
// in the list.
void list_recompute_tails(glcpp_token_list *list) {
    list->tail = nullptr;
    list->non_space_tail = nullptr;
    for (glcpp_token_node *n = list->head; n; n = n->next) {
        list->tail = n;
        if (n->token->type != SPACE) list->non_space_tail = n;
    }
}

// Equality ignoring white space: runs of SPACE on both sides match each other.
bool lists_equal_ignoring_space(const glcpp_token_list *a, const glcpp_token_list *b) {
    const glcpp_token_node *na = a ? a->head : nullptr;
    const glcpp_token_node *nb = b ? b->head : nullptr;
    for (;;) {
        // Spaces are skipped when both sides stand on one, so the amount of space is ignored but
        // its presence counts. "x  + y" equals "x + y", while "x+y" differs because '+' meets
        // SPACE.
        if (na && nb && na->token->type == SPACE && nb->token->type == SPACE) {
            while (na && na->token->type == SPACE) na = na->next;
            while (nb && nb->token->type == SPACE) nb = nb->next;
        }
        // An absent list equals a list of spaces only.
        if (!na || !nb) {
            while (na && na->token->type == SPACE) na = na->next;
            while (nb && nb->token->type == SPACE) nb = nb->next;
            return !na && !nb;
        }
        const glcpp_token *ta = na->token;
        const glcpp_token *tb = nb->token;
        // Operators and punctuation are fully described by their type. Text and integers need
        // their values compared too.
        if (ta->type != tb->type) return false;
        if (is_text_type(ta->type) && strcmp(ta->value.str, tb->value.str) != 0) return false;
        if (ta->type == INTEGER && ta->value.ival != tb->value.ival) return false;
        na = na->next;
        nb = nb->next;
    }
}

// Order matters, so (a, b) differs from (b, a). A null list equals an empty one, which is why
// define_macro compares is_function separately.
bool string_lists_equal(const glcpp_string_list *a, const glcpp_string_list *b) {
    const glcpp_string_node *na = a ? a->head : nullptr;
    const glcpp_string_node *nb = b ? b->head : nullptr;
    for (; na && nb; na = na->next, nb = nb->next)
        if (strcmp(na->str, nb->str) != 0) return false;
    return !na && !nb;
}

// Gives the position from 0, which expand_call uses directly as the index into its argument array,
// or -1 for a name that is no parameter.
int string_list_index(const glcpp_string_list *list, const char *str) {
    int i = 0;
    if (list)
        for (const glcpp_string_node *n = list->head; n; n = n->next, i++)
            if (strcmp(n->str, str) == 0) return i;
    return -1;
}

int string_list_length(const glcpp_string_list *list) {
    int i = 0;
    if (list)
        for (const glcpp_string_node *n = list->head; n; n = n->next) i++;
    return i;
}

const char *string_list_first_duplicate(const glcpp_string_list *list) {
    if (!list) return nullptr;
    for (const glcpp_string_node *n = list->head; n; n = n->next)
        for (const glcpp_string_node *m = n->next; m; m = m->next)
            if (strcmp(n->str, m->str) == 0) return n->str;
    return nullptr;
}

// The macros every shader has, and whether a directive may define or undefine them. The GL_
// names never; __LINE__, __FILE__ and __VERSION__ not in GLSL ES, whose preprocessor makes that
// an error, but in desktop GLSL, which only reserves names with two underscores (the directive
// then has the reserved-name warning).
bool is_protected_name(const glcpp_parser *parser, const char *name) {
    if (strncmp(name, "GL_", 3) == 0) return true;
    return parser->is_es && (strcmp(name, "__LINE__") == 0 || strcmp(name, "__FILE__") == 0 ||
                             strcmp(name, "__VERSION__") == 0);
}

void warn_reserved_name(glcpp_parser *parser, const glcpp_location *loc, const char *name) {
    if (strstr(name, "__"))
        glcpp_report_warning(loc, parser,
                             "Macro names containing \"__\" are reserved for use by the "
                             "implementation.\n");
}

// A null loc marks a predefined macro added by the program itself, which skips the name checks.
// For both kinds, repeating an equal definition is silent, while a differing one is reported and
// then replaces the old.
void define_macro(glcpp_parser *parser, const glcpp_location *loc, glcpp_macro *macro) {
    if (loc) {
        // The operator defined is no macro name; neither is a predefined macro's.
        if (strcmp(macro->name, "defined") == 0) {
            glcpp_report_error(loc, parser, "\"defined\" cannot be used as a macro name");
            return;
        }
        // GL_ names are left out here because they get their own message below.
        if (strncmp(macro->name, "GL_", 3) != 0 && is_protected_name(parser, macro->name)) {
            glcpp_report_error(loc, parser, "Built-in (pre-defined) macro names cannot be redefined.");
            return;
        }
        warn_reserved_name(parser, loc, macro->name);
        if (strncmp(macro->name, "GL_", 3) == 0)
            glcpp_report_error(loc, parser, "Macro names starting with \"GL_\" are reserved.\n");
    }
    hash_table_node *existing = hash_table_find_node(parser->defines, macro->name);
    if (existing) {
        auto *old = static_cast<glcpp_macro *>(existing->data);
        // "#define f x" and "#define f() x" have equal bodies and no parameters, so the kind of
        // macro has to match as well.
        if (old->is_function == macro->is_function &&
            string_lists_equal(old->parameters, macro->parameters) &&
            lists_equal_ignoring_space(old->replacements, macro->replacements))
            return;
        glcpp_report_error(loc, parser, "Redefinition of macro %s\n", macro->name);
    }
    hash_table_replace(parser->defines, macro, macro->name);
}

// An active macro is one whose expansion is still being walked. Finding its name again there means
// self-reference, which expand_identifier must not expand.
bool is_active(const glcpp_parser *parser, const char *name) {
    for (const glcpp_active_entry *e = parser->active; e; e = e->next)
        if (strcmp(e->name, name) == 0) return true;
    return false;
}

// The marker is the first node after the expansion; the entry ends when the walk reaches it. A
// null marker means the expansion runs to the end of the list, and glcpp_expand_list then drops
// the entry when its walk finishes. The name is not copied, so the token's string must outlive the
// entry.
void active_push(glcpp_parser *parser, const char *name, glcpp_token_node *marker) {
    glcpp_active_entry *e = alloc<glcpp_active_entry>(parser);
    if (!e) return;
    e->name = name;
    e->marker = marker;
    e->next = parser->active;
    parser->active = e;
}

// Several entries can share one marker, since nested expansions may end at the same place, so the
// search goes on after a match. Keeping a pointer to the link lets the first entry be unlinked
// like the others.
void active_remove_marker(glcpp_parser *parser, const glcpp_token_node *marker) {
    glcpp_active_entry **link = &parser->active;
    while (*link) {
        if ((*link)->marker == marker) {
            glcpp_active_entry *gone = *link;
            *link = gone->next;
            pool_free(gone);
        } else {
            link = &(*link)->next;
        }
    }
}

glcpp_token_list *single_token_list(glcpp_parser *parser, glcpp_token *token) {
    glcpp_token_list *list = glcpp_token_list_create(parser);
    if (list) glcpp_token_list_append(parser, list, token);
    return list;
}

void print_token_to_log(glcpp_parser *parser, const glcpp_token *token) {
    glcpp_print_token(&parser->info_log, &parser->info_log_length, token);
}

// Returns the joined token, or left when the two cannot be joined or storage runs out. Neither
// input is modified. An empty argument arrives as PLACEHOLDER, and pasting with it yields the
// other operand.
glcpp_token *paste_tokens(glcpp_parser *parser, glcpp_token *left, glcpp_token *right) {
    if (right->type == PLACEHOLDER) return left;
    if (left->type == PLACEHOLDER) return right;
    struct pair {
        int a, b, result;
    };
    // Single characters have their character code as token type, so two types are enough to find
    // the joined operator: '<' and '=' give LESS_OR_EQUAL.
    static constexpr pair pairs[] = {
        {'!', '=', NOT_EQUAL},     {'&', '&', AND},         {'<', '<', LEFT_SHIFT},
        {'<', '=', LESS_OR_EQUAL}, {'=', '=', EQUAL},        {'>', '>', RIGHT_SHIFT},
        {'>', '=', GREATER_OR_EQUAL}, {'|', '|', OR},
    };
    for (const pair &p : pairs)
        if (left->type == p.a && right->type == p.b) {
            glcpp_token *t = glcpp_token_create_ival(parser, p.result, p.result);
            if (t) t->location = left->location;
            return t ? t : left;
        }
    auto is_word = [](int type) { return is_text_type(type) || type == INTEGER; };
    if (is_word(left->type) && is_word(right->type)) {
        char *text = nullptr;
        // A name may be followed by any word: foo and 3 give foo3, still an IDENTIFIER, which the
        // walk in glcpp_expand_list can then expand as a macro.
        if (left->type == IDENTIFIER || left->type == OTHER) {
            text = pool_strdup(parser, left->value.str);
        } else {
            // After a number, the right side must begin with a digit, so 1 and 2 give 12, but 1
            // and x are refused. A negative integer is refused as well, since its text would start
            // with a minus sign.
            bool right_ok = (right->type == INTEGER && right->value.ival >= 0) ||
                            (right->type == INTEGER_STRING && right->value.str[0] >= '0' &&
                             right->value.str[0] <= '9');
            if (right_ok)
                text = left->type == INTEGER
                           ? pool_asprintf(parser, "%lli", static_cast<long long>(left->value.ival))
                           : pool_strdup(parser, left->value.str);
        }
        if (text) {
            if (right->type == INTEGER)
                pool_append_printf(&text, "%lli", static_cast<long long>(right->value.ival));
            else
                pool_strcat(&text, right->value.str);
            // Digits joined to an INTEGER are kept as text in an INTEGER_STRING. Other left
            // operands keep their type, so a name already barred from expansion as OTHER stays
            // barred.
            int type = left->type == INTEGER ? INTEGER_STRING : left->type;
            glcpp_token *t = glcpp_token_create_str(parser, type, text);
            if (t) {
                t->location = left->location;
                return t;
            }
            return left;
        }
    }
    glcpp_report_error(&left->location, parser, "%s", "");
    // The message continues the prefix just written, replacing its line end.
    if (parser->info_log_length) parser->info_log_length--;
    pool_printf_at(&parser->info_log, &parser->info_log_length, "Pasting \"");
    print_token_to_log(parser, left);
    pool_printf_at(&parser->info_log, &parser->info_log_length, "\" and \"");
    print_token_to_log(parser, right);
    pool_printf_at(&parser->info_log, &parser->info_log_length,
                   "\" does not give a valid preprocessing token.\n");
    return left;
}

// Joins in place from left to right. For a ## b ## c, prev stays on a's node, which first receives
// ab and then abc. Spaces around the operator disappear with it.
void apply_pastes(glcpp_parser *parser, glcpp_token_list *list) {
    if (!list) return;
    glcpp_token_node *prev = nullptr;  // last non-space node before the current one
    glcpp_token_node *node = list->head;
    while (node) {
        if (node->token->type == PASTE) {
            glcpp_token_node *next = node->next;
            while (next && next->token->type == SPACE) next = next->next;
            // An operator needs a non-space token on both sides. On failure the rest of the list
            // is left as it is, but the tails are still recomputed.
            if (!next || !prev) {
                glcpp_report_error(&node->token->location, parser,
                                   "'##' cannot appear at either end of a macro expansion\n");
                break;
            }
            prev->token = paste_tokens(parser, prev->token, next->token);
            // This drops the operator, the right operand and the spaces between. prev is not
            // moved, so a following ## takes the joined token as its left operand.
            prev->next = next->next;
            node = prev->next;
            continue;
        }
        if (node->token->type != SPACE) prev = node;
        node = node->next;
    }
    list_recompute_tails(list);
}

// Replaces every defined operator from node start on by an INTEGER token holding 0 or 1. The
// operand may lie beyond the expansion that gave the operator (#define AAA defined, then
// #if AAA AAA): it is taken as it stands, unexpanded, and an active entry whose marker it was
// ends at the token after the operator instead.
void replace_defined_from(glcpp_parser *parser, glcpp_token_node *start) {
    for (glcpp_token_node *node = start; node; node = node->next) {
        if (node->token->type != DEFINED) continue;
        glcpp_token_node *n = node->next;
        auto skip_space = [&]() {
            while (n && n->token->type == SPACE) n = n->next;
        };
        skip_space();
        glcpp_token_node *name = nullptr;
        glcpp_token_node *last = nullptr;
        // OTHER is accepted because a macro name met inside its own expansion has been turned into
        // that type and is still a valid operand.
        if (n && (n->token->type == IDENTIFIER || n->token->type == OTHER)) {
            name = last = n;
        } else if (n && n->token->type == '(') {
            n = n->next;
            skip_space();
            if (n && (n->token->type == IDENTIFIER || n->token->type == OTHER)) {
                glcpp_token_node *candidate = n;
                n = n->next;
                skip_space();
                // The name counts only once the closing parenthesis is found. Until then name
                // stays null, so "defined ( FOO" reports an error and leaves the nodes in place.
                if (n && n->token->type == ')') {
                    name = candidate;
                    last = n;
                }
            }
        }
        if (!name) {
            glcpp_report_error(&node->token->location, parser,
                               "\"defined\" not followed by an identifier");
            continue;
        }
        // The operator's node is reused for the result. With FOO defined, "defined ( FOO ) && x"
        // becomes "1 && x".
        glcpp_token *value = glcpp_token_create_ival(
            parser, INTEGER, glcpp_find_macro(parser, name->token->value.str) ? 1 : 0);
        if (!value) continue;
        value->location = node->token->location;
        node->token = value;
        // The nodes about to be unlinked may be markers of active entries. The walk would never
        // reach them, so those macros would stay active too long; their marker moves to the first
        // node that remains.
        for (glcpp_token_node *gone = node->next; gone != last->next; gone = gone->next)
            for (glcpp_active_entry *e = parser->active; e; e = e->next)
                if (e->marker == gone) e->marker = last->next;
        node->next = last->next;
    }
}

// Whole-list form, used before expansion begins. The tails are recomputed because the last operand
// may have been the end of the list; glcpp_expand_list calls the inner function directly and
// recomputes them itself at its end.
void replace_defined(glcpp_parser *parser, glcpp_token_list *list) {
    if (!list) return;
    replace_defined_from(parser, list->head);
    list_recompute_tails(list);
}

glcpp_token_list *expand_call(glcpp_parser *parser, glcpp_macro *macro, glcpp_token_node *node,
                              glcpp_token_node **last, int mode);

// Puts the tokens of a replacement list on the location of the macro's use: what a
// replacement yields, __LINE__ among it, belongs to the line where the macro's name stands.
// The tokens of a call's arguments keep their own lines, so a __LINE__ written on the second
// line of a call spanning lines gives that line.
void relocate(glcpp_token_node *first, const glcpp_location &use) {
    for (glcpp_token_node *n = first; n; n = n->next) n->token->location = use;
}

// The expansion of the identifier at node, or null when it is not expanded. *last is the
// final node of the call (the identifier itself for object-like macros).
glcpp_token_list *expand_identifier(glcpp_parser *parser, glcpp_token_node *node,
                                    glcpp_token_node **last, int mode) {
    glcpp_token *token = node->token;
    const char *name = token->value.str;
    *last = node;
    // These two depend on where the token stands, so they are handled before the table lookup and
    // have no stored body. The third character tells them apart: L gives the line, F the source
    // number.
    if (strcmp(name, "__LINE__") == 0 || strcmp(name, "__FILE__") == 0) {
        int64_t v = name[2] == 'L' ? token->location.first_line : token->location.source;
        glcpp_token *t = glcpp_token_create_ival(parser, INTEGER, v);
        if (!t) return nullptr;
        t->location = token->location;
        return single_token_list(parser, t);
    }
    glcpp_macro *macro = glcpp_find_macro(parser, name);
    if (!macro) return nullptr;
    if (is_active(parser, name)) {
        // Self-reference: the name stays as text and is never expanded again.
        glcpp_token *t = glcpp_token_create_str(parser, OTHER, token->value.str);
        if (!t) return nullptr;
        t->location = token->location;
        return single_token_list(parser, t);
    }
    if (macro->is_function) return expand_call(parser, macro, node, last, mode);
    // An empty body expands to one space, which keeps the neighbouring tokens apart.
    if (!macro->replacements)
        return single_token_list(parser, glcpp_token_create_ival(parser, SPACE, SPACE));
    // relocate writes to these tokens, so they must be copies. Pasting comes before the caller
    // walks the result, so that names formed by ## can be expanded in turn.
    glcpp_token_list *expansion = list_copy(parser, macro->replacements);
    relocate(expansion ? expansion->head : nullptr, token->location);
    apply_pastes(parser, expansion);
    return expansion;
}

// Gathers the arguments, checks their number, then builds the body with expanded arguments in
// place of parameters and applies ## last. Null leaves the name unexpanded: when no '(' follows,
// or after a reported error. *last moves to the closing parenthesis once the arguments are
// collected.
glcpp_token_list *expand_call(glcpp_parser *parser, glcpp_macro *macro, glcpp_token_node *node,
                              glcpp_token_node **last, int mode) {
    glcpp_token_node *n = node->next;
    while (n && n->token->type == SPACE) n = n->next;
    // A function-like macro's name without a call is ordinary text, not an error.
    if (!n || n->token->type != '(') return nullptr;

    // Collect the arguments: one token list per argument.
    uint32_t capacity = 4, count = 0;
    auto **args = static_cast<glcpp_token_list **>(
        pool_zalloc_array(parser, sizeof(glcpp_token_list *), capacity));
    if (!args) return nullptr;
    glcpp_token_list *arg = glcpp_token_list_create(parser);
    int depth = 1;
    glcpp_token_node *close = nullptr;
    // Stores the current argument and starts the next. The array doubles when full, from 4 to 8
    // and so on. False means storage ran out, and the call is then abandoned.
    auto finish_arg = [&]() {
        glcpp_token_list_trim_trailing_space(arg);
        if (count == capacity) {
            capacity *= 2;
            auto **grown = static_cast<glcpp_token_list **>(
                pool_realloc_array(parser, args, sizeof(glcpp_token_list *), capacity));
            if (!grown) return false;
            args = grown;
        }
        args[count++] = arg;
        arg = glcpp_token_list_create(parser);
        return arg != nullptr;
    };
    // Only a comma at depth 1 separates arguments. In f((a,b),c) the first comma is met at depth 2
    // and kept, giving the two arguments (a,b) and c. Inner parentheses are part of the argument;
    // the outer pair is not.
    for (n = n->next; n; n = n->next) {
        int type = n->token->type;
        if (type == '(') {
            depth++;
        } else if (type == ')') {
            if (--depth == 0) {
                close = n;
                break;
            }
        } else if (type == ',' && depth == 1) {
            if (!finish_arg()) return nullptr;
            continue;
        }
        // Leading spaces are dropped here and trailing ones in finish_arg, so an argument made of
        // spaces only has a null head and counts as empty.
        if (type == SPACE && !arg->head) continue;
        glcpp_token_list_append(parser, arg, n->token);
    }
    if (!close) {
        glcpp_report_error(&node->token->location, parser,
                           "Macro %s call has unbalanced parentheses\n", macro->name);
        return nullptr;
    }
    // The last argument has no comma after it. This also means count is at least 1, even for f().
    if (!finish_arg()) return nullptr;
    *last = close;

    if (!macro->replacements)
        return single_token_list(parser, glcpp_token_create_ival(parser, SPACE, SPACE));

    int parameters = string_list_length(macro->parameters);
    // f() yields one empty argument, which is right for a macro without parameters. With one
    // parameter the same call passes an empty argument and count already matches.
    bool empty_call = parameters == 0 && count == 1 && !args[0]->head;
    if (static_cast<int>(count) != parameters && !empty_call) {
        glcpp_report_error(&node->token->location, parser,
                           "Error: macro %s invoked with %d arguments (expected %d)\n",
                           macro->name, static_cast<int>(count), parameters);
        return nullptr;
    }

    glcpp_token_list *result = glcpp_token_list_create(parser);
    if (!result) return nullptr;
    for (glcpp_token_node *r = macro->replacements->head; r; r = r->next) {
        int index = r->token->type == IDENTIFIER
                        ? string_list_index(macro->parameters, r->token->value.str)
                        : -1;
        if (index < 0) {
            // The location is changed to that of the use, so the stored body's token must not be
            // used directly.
            glcpp_token *copy = token_copy(parser, r->token);
            if (copy) copy->location = node->token->location;
            glcpp_token_list_append(parser, result, copy);
            continue;
        }
        glcpp_token_list *value = args[index];
        // The placeholder gives ## an operand where the argument is empty: with x empty, a ## x
        // yields a instead of an error. It prints as nothing.
        if (!value->head) {
            glcpp_token_list_append(parser, result,
                                    glcpp_token_create_ival(parser, PLACEHOLDER, PLACEHOLDER));
            continue;
        }
        // A parameter may appear several times in the body, and expansion relinks the list it
        // works on, so each occurrence expands a fresh copy. This call is where the recursion
        // counted by expansion_depth arises.
        glcpp_token_list *expanded = list_copy(parser, value);
        glcpp_expand_list(parser, expanded, mode);
        for (glcpp_token_node *e = expanded ? expanded->head : nullptr; e; e = e->next)
            glcpp_token_list_append(parser, result, e->token);
    }
    glcpp_token_list_trim_trailing_space(result);
    apply_pastes(parser, result);
    return result;
}

// Spaces count too, as they also take up storage and time in the walk.
uint64_t list_length(const glcpp_token_list *list) {
    uint64_t n = 0;
    for (const glcpp_token_node *t = list ? list->head : nullptr; t; t = t->next) n++;
    return n;
}

}  // namespace

// The string is stored, not copied, so it must live as long as the token.
glcpp_token *glcpp_token_create_str(glcpp_parser *parser, int type, char *str) {
    glcpp_token *t = carve<glcpp_token>(parser);
    if (!t) return nullptr;
    t->type = type;
    t->value.str = str;
    return t;
}

glcpp_token *glcpp_token_create_ival(glcpp_parser *parser, int type, int64_t ival) {
    glcpp_token *t = carve<glcpp_token>(parser);
    if (!t) return nullptr;
    t->type = type;
    t->value.ival = ival;
    return t;
}

// No field is set here, yet appending reads tail first, so an empty list depends on the slab
// handing out zeroed storage.
glcpp_token_list *glcpp_token_list_create(glcpp_parser *parser) {
    return carve<glcpp_token_list>(parser);
}

// A null list or token is ignored, which lets callers pass on the result of a failed creation
// without testing it. The token itself is shared, not copied; the node is new, so one token may be
// in several lists.
void glcpp_token_list_append(glcpp_parser *parser, glcpp_token_list *list, glcpp_token *token) {
    if (!list || !token) return;
    glcpp_token_node *node = carve<glcpp_token_node>(parser);
    if (!node) return;
    node->token = token;
    if (list->tail)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    if (token->type != SPACE) list->non_space_tail = node;
}

// Cuts after the last non-space node, which append has kept up to date. A list with no such node
// becomes empty.
void glcpp_token_list_trim_trailing_space(glcpp_token_list *list) {
    if (!list) return;
    if (!list->non_space_tail) {
        list->head = list->tail = nullptr;
        return;
    }
    list->non_space_tail->next = nullptr;
    list->tail = list->non_space_tail;
}

glcpp_string_list *glcpp_string_list_create(glcpp_parser *parser) {
    return alloc<glcpp_string_list>(parser);
}

void glcpp_string_list_append(glcpp_parser *parser, glcpp_string_list *list, char *str) {
    if (!list) return;
    glcpp_string_node *node = alloc<glcpp_string_node>(parser);
    if (!node) return;
    node->str = str;
    if (list->tail)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
}

// Null means not defined. __LINE__ and __FILE__ need no entry here to expand, because
// expand_identifier handles them first.
glcpp_macro *glcpp_find_macro(glcpp_parser *parser, const char *name) {
    return static_cast<glcpp_macro *>(hash_table_find(parser->defines, name));
}

// The macro keeps name and replacements as passed, and name also becomes the table key, so the
// caller must not release or change them. Null replacements mean an empty body.
void glcpp_define_object_macro(glcpp_parser *parser, const glcpp_location *loc, char *name,
                               glcpp_token_list *replacements) {
    glcpp_macro *macro = alloc<glcpp_macro>(parser);
    if (!macro) return;
    macro->name = name;
    macro->replacements = replacements;
    define_macro(parser, loc, macro);
}

void glcpp_define_function_macro(glcpp_parser *parser, const glcpp_location *loc, char *name,
                                 glcpp_string_list *parameters, glcpp_token_list *replacements) {
    if (const char *dup = string_list_first_duplicate(parameters))
        glcpp_report_error(loc, parser, "Duplicate macro parameter \"%s\"", dup);
    glcpp_macro *macro = alloc<glcpp_macro>(parser);
    if (!macro) return;
    macro->is_function = 1;
    macro->name = name;
    macro->parameters = parameters;
    macro->replacements = replacements;
    define_macro(parser, loc, macro);
}

// The name is duplicated because the macro keeps the pointer it is given. The null location tells
// define_macro to skip the checks on names, which a predefined GL_ name would otherwise fail.
void glcpp_add_builtin_define(glcpp_parser *parser, const char *name, int64_t value) {
    glcpp_token *token = glcpp_token_create_ival(parser, INTEGER, value);
    glcpp_token_list *list = single_token_list(parser, token);
    char *copy = pool_strdup(parser, name);
    if (!copy || !list) return;
    glcpp_define_object_macro(parser, nullptr, copy, list);
}

// A protected name gives the error alone, without the warning about underscores.
void glcpp_undefine(glcpp_parser *parser, const glcpp_location *loc, const char *name) {
    if (is_protected_name(parser, name))
        glcpp_report_error(loc, parser, "Built-in (pre-defined) macro names cannot be undefined.");
    else
        warn_reserved_name(parser, loc, name);
    hash_table_remove(parser->defines, name);
}

// Expands list in place. Each expansion is spliced in where its name stood and walked again from
// its first token, so nested macros need no recursion; only call arguments recurse. With A defined
// as B and B as A, the text A becomes B, then A again, which is active and stays as OTHER. Mode 1
// is for #if, where defined operators are evaluated too.
void glcpp_expand_list(glcpp_parser *parser, glcpp_token_list *list, int mode) {
    if (!list) return;
    // The flag limits this to one report until glcpp_next_token clears it at a newline. The list
    // is left unexpanded.
    if (parser->expansion_depth >= GLCPP_MAX_EXPANSION_DEPTH) {
        if (!parser->expansion_overflow)
            glcpp_report_error(list->head ? &list->head->token->location : nullptr, parser,
                               "macro expansion nested too deeply");
        parser->expansion_overflow = 1;
        return;
    }
    parser->expansion_depth++;
    // Must come before expansion, or the operand would be replaced: with FOO defined as 0,
    // "defined FOO" would turn into "defined 0".
    if (mode == 1) replace_defined(parser, list);
    glcpp_active_entry *active_at_start = parser->active;
    glcpp_token_node *prev = nullptr;
    glcpp_token_node *node = list->head;
    while (node) {
        // Comes before the name is looked at, so a macro that ended just before this node can be
        // expanded again here.
        active_remove_marker(parser, node);
        if (node->token->type != IDENTIFIER || parser->expansion_overflow) {
            prev = node;
            node = node->next;
            continue;
        }
        glcpp_token_node *last = node;
        glcpp_token_list *expansion = expand_identifier(parser, node, &last, mode);
        if (!expansion) {
            prev = node;
            node = node->next;
            continue;
        }
        // The count includes tokens that are expanded again later, so it bounds the work done and
        // not just the final length. Doubling macros, each using the one before twice, reach it
        // quickly.
        const uint64_t expanded = list_length(expansion);
        parser->expansion_tokens += expanded;
        parser->tokens += expanded;
        if (parser->expansion_tokens > GLCPP_MAX_EXPANSION_TOKENS) {
            glcpp_report_error(&node->token->location, parser,
                               "macro expansion exceeds %" PRIu64 " tokens",
                               GLCPP_MAX_EXPANSION_TOKENS);
            parser->expansion_overflow = 1;
            // Leaves before splicing, so the list keeps the unexpanded name. The clean-up below
            // still has to run to restore the active entries and the depth.
            break;
        }
        // For a call, everything from the name through the closing parenthesis is replaced.
        glcpp_token_node *after = last->next;
        // The call's own nodes leave the list and will not be visited. With g defined as f, in
        // g(1) the entry for g has '(' as its marker and must end here, when f takes that
        // parenthesis.
        for (glcpp_token_node *n = node->next; n && n != after; n = n->next)
            active_remove_marker(parser, n);
        active_push(parser, node->token->value.str, after);
        // If the expansion holds no nodes, the walk continues directly with what follows the call.
        glcpp_token_node *first = expansion->head ? expansion->head : after;
        if (expansion->tail) expansion->tail->next = after;
        if (prev)
            prev->next = first;
        else
            list->head = first;
        // In #if, a defined operator that the expansion yields takes the tokens after it.
        if (mode == 1) replace_defined_from(parser, first);
        // prev stays where it is, since the new first node may itself be replaced next.
        node = first;
    }
    // Entries pushed during this walk end with it.
    while (parser->active && parser->active != active_at_start) {
        glcpp_active_entry *gone = parser->active;
        parser->active = gone->next;
        pool_free(gone);
    }
    list_recompute_tails(list);
    parser->expansion_depth--;
}

// Expands the list, then has glcpp_next_token feed it back to the grammar. The leading token tells
// the grammar what kind of input follows, and spaces are dropped from the replay.
void glcpp_expand_and_replay(glcpp_parser *parser, int leading_type, glcpp_token_list *list,
                             int mode) {
    glcpp_expand_list(parser, list, mode);
    glcpp_token_list *replay = glcpp_token_list_create(parser);
    if (!replay) return;
    glcpp_token *lead = glcpp_token_create_ival(parser, leading_type, leading_type);
    if (lead && list && list->head) lead->location = list->head->token->location;
    glcpp_token_list_append(parser, replay, lead);
    for (glcpp_token_node *n = list ? list->head : nullptr; n; n = n->next)
        if (n->token->type != SPACE) glcpp_token_list_append(parser, replay, n->token);
    // From here the replay list takes precedence over the scanner until it is used up. An empty
    // list still yields the leading token and then a newline.
    parser->lex_from_list = replay;
    parser->lex_from_node = replay->head;
}

// Appends to *str at *length and advances the length. Types below 256 are the characters
// themselves.
void glcpp_print_token(char **str, uint64_t *length, const glcpp_token *token) {
    int type = token->type;
    if (type < 256) {
        pool_printf_at(str, length, "%c", type);
        return;
    }
    const char *text = nullptr;
    switch (type) {
    case DEFINED: text = "defined"; break;
    case IDENTIFIER:
    case INTEGER_STRING:
    case OTHER: text = token->value.str; break;
    case INTEGER:
        pool_printf_at(str, length, "%lli", static_cast<long long>(token->value.ival));
        return;
    case SPACE: text = " "; break;
    case PLUS_PLUS: text = "++"; break;
    case MINUS_MINUS: text = "--"; break;
    case PASTE: text = "##"; break;
    case OR: text = "||"; break;
    case AND: text = "&&"; break;
    case NOT_EQUAL: text = "!="; break;
    case EQUAL: text = "=="; break;
    case GREATER_OR_EQUAL: text = ">="; break;
    case LESS_OR_EQUAL: text = "<="; break;
    case RIGHT_SHIFT: text = ">>"; break;
    case LEFT_SHIFT: text = "<<"; break;
    default: return;  // placeholders, newlines and directive tokens print nothing
    }
    pool_printf_at(str, length, "%s", text);
}

// Writes to the parser's output rather than to a string. Common types go straight out, without
// building a temporary text.
void glcpp_print_token_list(glcpp_parser *parser, const glcpp_token_list *list) {
    if (!list) return;
    for (const glcpp_token_node *n = list->head; n; n = n->next) {
        const glcpp_token *t = n->token;
        if (t->type < 256) {
            const char c = static_cast<char>(t->type);
            glcpp_output_text(parser, &c, 1);
        } else if (is_text_type(t->type)) {
            glcpp_output_text(parser, t->value.str, strlen(t->value.str));
        } else if (t->type == SPACE) {
            glcpp_output_text(parser, " ", 1);
        } else if (t->type == INTEGER) {
            glcpp_output(parser, "%lli", static_cast<long long>(t->value.ival));
        } else {
            // Operators and the rest: the shared printer writes them into a small text.
            char *text = pool_strdup(parser, "");
            uint64_t length = 0;
            glcpp_print_token(&text, &length, t);
            if (text) glcpp_output_text(parser, text, length);
            pool_free(text);
        }
    }
}

// Sources are tried in order: the replay list, newlines owed after a multi-line call, then the
// scanner. A scanned token also updates the state that decides whether coming newlines end a line
// or count as spaces within a macro call.
int glcpp_next_token(GLCPP_STYPE *value, glcpp_location *loc, glcpp_parser *parser) {
    if (parser->lex_from_list) {
        glcpp_token_node *node = parser->lex_from_node;
        if (node) {
            parser->lex_from_node = node->next;
            value->ival = node->token->value.ival;
            // The string is filled in for text types alone; for others the grammar reads the
            // integer.
            if (is_text_type(node->token->type)) value->str = node->token->value.str;
            *loc = node->token->location;
            return node->token->type;
        }
        // The end of the replay yields one newline, which closes the line for the grammar. The
        // next call goes on to the other sources.
        parser->lex_from_list = nullptr;
        return NEWLINE;
    }
    if (parser->owed_newlines > 0) {
        // Each line a call spanned stays a line of the output, so later lines keep their numbers.
        parser->owed_newlines--;
        return NEWLINE;
    }
    // 0 is the parser's end of input. Once set, the flag makes the scanner look exhausted, so
    // parsing ends instead of failing again on the same text.
    if (parser->scanner_failed) return 0;
    int ret;
    try {
        ret = glcpp_scan(value, loc, parser->scanner);
    } catch (const glcpp_scanner_fault &fault) {
        glcpp_report_error(loc, parser, "%s", fault.message);
        parser->scanner_failed = 1;
        return 0;
    }
    // Spaces and newlines are not counted. Tokens from expansions were added to the same total by
    // glcpp_expand_list, so large expansions use up this limit too.
    if (ret != SPACE && ret != NEWLINE && ret != 0 && ++parser->tokens > GLCPP_MAX_TOKENS) {
        glcpp_report_error(loc, parser, "shader too large: more than %" PRIu64 " tokens", GLCPP_MAX_TOKENS);
        parser->scanner_failed = 1;
        return 0;
    }
    if (ret == NEWLINE) {
        // A new text line starts with the full expansion budget.
        parser->expansion_tokens = 0;
        parser->expansion_overflow = 0;
    }
    // Follows a possible call after a function-like macro's name. For f((1)) the count goes 1, 2,
    // 1, 0, and at 0 newlines regain their meaning. A token other than a space or '(' before any
    // parenthesis means there is no call.
    if (parser->newline_as_space) {
        if (ret == '(') {
            parser->paren_count++;
        } else if (ret == ')') {
            if (--parser->paren_count == 0) parser->newline_as_space = 0;
        } else if (ret == NEWLINE) {
            ret = SPACE;
            parser->call_newlines++;
        } else if (ret != SPACE && parser->paren_count == 0) {
            parser->newline_as_space = 0;
        }
    } else if (parser->in_control_line) {
        // In a directive the newline ends the line even after a function-like macro's name, so
        // identifiers there must not start the call tracking below.
        if (ret == NEWLINE) parser->in_control_line = 0;
    } else if (ret == HASH_TOKEN || ret == DEFINE_TOKEN || ret == ELIF || ret == ELSE ||
               ret == ENDIF || ret == IF || ret == IFDEF || ret == IFNDEF || ret == UNDEF) {
        parser->in_control_line = 1;
    } else if (ret == IDENTIFIER) {
        glcpp_macro *macro = glcpp_find_macro(parser, value->str);
        if (macro && macro->is_function) {
            parser->newline_as_space = 1;
            parser->paren_count = 0;
        }
    }
    // Pays back the newlines turned into spaces. A call spread over three lines hides two; the
    // newline that ends its last line is returned now, and the next two calls return the others.
    if (ret == NEWLINE && parser->call_newlines > 0) {
        parser->owed_newlines = parser->call_newlines;
        parser->call_newlines = 0;
    }
    return ret;
}
