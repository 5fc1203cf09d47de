// Grammar actions: nesting bound, declarations, qualifier order, layout identifiers, blocks.
#include "glsl/glsl_parser_support.h"

#include <string.h>
#include <strings.h>

#include "gl/vorn_gl.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl/glsl_types.h"
#include "glsl/glsl_version.h"
#include "glsl/ir.h"
#include "util/pool.h"

namespace {

// Zeroes the whole struct, so flags == 0 can stand for "nothing recognized yet". The layout
// functions below rely on that both to choose their next test and to detect an unknown name.
ast_qualifier_set empty_set() {
    ast_qualifier_set q;
    memset(&q, 0, sizeof q);
    return q;
}

// Layout identifiers ignore letter case on desktop and match exactly on ES.
bool match(const glsl_compile_state *state, const char *name, const char *id) {
    // Desktop accepts "STD140" for "std140" while ES rejects it. Either way the whole string must
    // agree, so "rgba8" never matches the entry "rgba8ui".
    return state->es_shader ? strcmp(name, id) == 0 : strcasecmp(name, id) == 0;
}

struct named_value {
    const char *name;
    uint32_t value;
};

// Geometry input and output primitives share this table, so finding a name here doesn't mean the
// stage accepts it; glsl_parser_output_layout narrows the set for geometry outputs. "points" and
// "triangles" are always resolved here, before the tessellation names are tried.
constexpr named_value geometry_primitives[] = {
    {"points", GL_POINTS},
    {"lines", GL_LINES},
    {"lines_adjacency", GL_LINES_ADJACENCY},
    {"line_strip", GL_LINE_STRIP},
    {"triangles", GL_TRIANGLES},
    {"triangles_adjacency", GL_TRIANGLES_ADJACENCY},
    {"triangle_strip", GL_TRIANGLE_STRIP},
};

// One image format identifier, with the GL format and the component class that are copied into the
// qualifier set. The es flag marks names that ES 3.10 accepts too; desktop shaders may use each
// row.
struct image_format_row {
    const char *name;
    uint32_t format;
    uint32_t base;
    bool es;
};

// These values are stored in image_base_type unchanged, so they must stay in step with the
// encoding its readers use.
constexpr uint32_t kUint = 0, kInt = 1, kFloat = 2;

constexpr image_format_row image_formats[] = {
    {"rgba32f", GL_RGBA32F, kFloat, true},       {"rgba16f", GL_RGBA16F, kFloat, true},
    {"rg32f", GL_RG32F, kFloat, false},          {"rg16f", GL_RG16F, kFloat, false},
    {"r11f_g11f_b10f", GL_R11F_G11F_B10F, kFloat, false},
    {"r32f", GL_R32F, kFloat, true},             {"r16f", GL_R16F, kFloat, false},
    {"rgba32ui", GL_RGBA32UI, kUint, true},      {"rgba16ui", GL_RGBA16UI, kUint, true},
    {"rgb10_a2ui", GL_RGB10_A2UI, kUint, false}, {"rgba8ui", GL_RGBA8UI, kUint, true},
    {"rg32ui", GL_RG32UI, kUint, false},         {"rg16ui", GL_RG16UI, kUint, false},
    {"rg8ui", GL_RG8UI, kUint, false},           {"r32ui", GL_R32UI, kUint, true},
    {"r16ui", GL_R16UI, kUint, false},           {"r8ui", GL_R8UI, kUint, false},
    {"rgba32i", GL_RGBA32I, kInt, true},         {"rgba16i", GL_RGBA16I, kInt, true},
    {"rgba8i", GL_RGBA8I, kInt, true},           {"rg32i", GL_RG32I, kInt, false},
    {"rg16i", GL_RG16I, kInt, false},            {"rg8i", GL_RG8I, kInt, false},
    {"r32i", GL_R32I, kInt, true},               {"r16i", GL_R16I, kInt, false},
    {"r8i", GL_R8I, kInt, false},                {"rgba16", GL_RGBA16, kFloat, false},
    {"rgb10_a2", GL_RGB10_A2, kFloat, false},    {"rgba8", GL_RGBA8, kFloat, true},
    {"rg16", GL_RG16, kFloat, false},            {"rg8", GL_RG8, kFloat, false},
    {"r16", GL_R16, kFloat, false},              {"r8", GL_R8, kFloat, false},
    {"rgba16_snorm", GL_RGBA16_SNORM, kFloat, false},
    {"rgba8_snorm", GL_RGBA8_SNORM, kFloat, true},
    {"rg16_snorm", GL_RG16_SNORM, kFloat, false}, {"rg8_snorm", GL_RG8_SNORM, kFloat, false},
    {"r16_snorm", GL_R16_SNORM, kFloat, false},  {"r8_snorm", GL_R8_SNORM, kFloat, false},
};
// Stops the build when a row is dropped or added by accident; a deliberate change to the table
// must update the count as well.
static_assert(sizeof(image_formats) / sizeof(image_formats[0]) == 39, "39 image formats");

// Makes the lexer read the name as a variable in the current scope (a placeholder the
// conversion to IR never sees: it starts from a fresh symbol table).
bool add_lexer_variable(glsl_compile_state *state, const char *name) {
    // Only the name matters to the lexer, so the variable carries the error type instead of its
    // declared one. False means that memory ran out.
    ir_variable *v = ir_new<ir_variable>(state, &glsl_type_error, name, ir_var_auto);
    if (!v) return false;
    state->symbols->add_variable(v);
    return true;
}

}  // namespace

// Raises the node's depth to one more than its deepest child and checks it against the limit. The
// depth already stored is a lower bound, so the function can be called again as a node gains
// children. Children at depths 3 and 7 give 8. Null children are skipped, so optional parts can be
// passed unchecked.
bool glsl_parser_nest(glsl_compile_state *state, ast_node *node, const glsl_source_location *loc,
                      std::initializer_list<const ast_node *> children) {
    uint32_t depth = node->depth;
    // A node passed as its own child is ignored; otherwise each such call would deepen it by one.
    for (const ast_node *c : children)
        if (c && c != node && c->depth + 1 > depth) depth = c->depth + 1;
    // The depth is stored before the check, so a rejected node keeps its excessive value. False
    // means the error has been reported and the caller should give up on the node.
    node->depth = depth;
    if (depth <= GLSL_MAX_SYNTAX_DEPTH) return true;
    glsl_report_error(loc, state, "nesting of expressions and statements exceeds %u levels",
                      GLSL_MAX_SYNTAX_DEPTH);
    return false;
}

// Keeps the largest depth of the whole list in its first member, so a parent that passes just that
// member to glsl_parser_nest accounts for all of them. Members at depths 3, 7 and 5 leave 7 in the
// first. No limit check is needed, since the result is never larger than a depth some member
// already has.
void glsl_parser_nest_ring(ast_node *first, const ast_node *node) {
    // A statement list is one level: its members stand side by side.
    if (node->depth > first->depth) first->depth = node->depth;
}

// Builds a binary expression and bounds its nesting. Null means either that memory ran out or that
// the nesting error was reported.
ast_expression *glsl_parser_binary(glsl_compile_state *state, int32_t op, ast_expression *left,
                                   ast_expression *right, const glsl_source_location *loc) {
    ast_expression *e = ast_new<ast_expression_bin>(state, op, left, right);
    if (!e) return nullptr;
    e->set_location(*loc);
    e->source = 0;
    // The left operand of a chain link stands beside it, not below it: a + b + c is as deep as
    // its deepest operand plus one, whatever the number of links. A left operand in
    // parentheses, (a + b) + c, nests.
    const bool chain = left && ast_is_chain_operator(left->oper) && !left->parenthesized;
    // The link starts at the left operand's depth and only the right operand can raise it. With a,
    // b and c at depth 4, a + b gets 5 and a + b + c stays at 5, because c asks for 5 as well. In
    // (a + b) + c the left side counts as a child and the result is 6.
    if (chain) e->depth = left->depth;
    if (!glsl_parser_nest(state, e, loc, {chain ? nullptr : left, right})) return nullptr;
    return e;
}

// Declares the function's name and opens the scope for its parameters. The scope isn't closed
// here, so whoever ends the function or prototype must pop it. On a null return no scope has been
// pushed, and popping one would unbalance the registry.
ast_function *glsl_parser_function_header(glsl_compile_state *state,
                                          ast_fully_specified_type *type, const char *name,
                                          const glsl_source_location *loc) {
    ast_function *f = ast_new<ast_function>(state, type, name);
    if (!f) return nullptr;
    f->set_location(*loc);
    // A subroutine declaration introduces a type name, so later uses must reach the grammar as a
    // type and not as a function.
    if (type->qualifier.has(AST_Q_SUBROUTINE)) {
        state->symbols->add_type(name, glsl_type_lookup_subroutine(name));
    } else {
        ir_function *irf = ir_new<ir_function>(state, name);
        if (!irf) return nullptr;
        state->symbols->add_function(irf);
    }
    // The push comes after the name is added: the function belongs to the enclosing scope and
    // stays visible once the parameter scope is popped, whereas the parameters vanish with it.
    state->symbols->push_scope();
    return f;
}

// Wraps the bare type specifier in a fully specified type, which has its own location, and
// attaches it to the parameter. It must run after glsl_parser_function_header has pushed the
// scope, or the name would land in the enclosing one. An unnamed parameter has a null name and
// registers nothing.
ast_parameter_declarator *glsl_parser_parameter(glsl_compile_state *state,
                                                ast_type_specifier *type,
                                                const glsl_source_location *type_loc,
                                                const char *name, ast_array_specifier *array) {
    ast_parameter_declarator *p = ast_new<ast_parameter_declarator>(state);
    ast_fully_specified_type *t = ast_new<ast_fully_specified_type>(state);
    if (!p || !t) return nullptr;
    t->set_location(*type_loc);
    t->specifier = type;
    p->type = t;
    p->identifier = name;
    p->array_specifier = array;
    // In the function's scope the name is a variable to the lexer, even where it hides a type.
    if (name && !add_lexer_variable(state, name)) return nullptr;
    return p;
}

// Adds one more declarator to an existing list. The name must not be null, because it is
// registered without a test. The initializer has already been parsed at this point, so a use of
// the same name inside it was classified by the meaning the name had before this declaration.
bool glsl_parser_add_declarator(glsl_compile_state *state, ast_declarator_list *list,
                                const char *name, const glsl_source_location *name_loc,
                                ast_array_specifier *array, const glsl_source_location *end_loc,
                                ast_expression *initializer) {
    ast_declaration *d = ast_new<ast_declaration>(state, name, array, initializer);
    if (!d) return false;
    d->set_location_range(*name_loc, *end_loc);
    // The declaration's depth has to be settled before the list is nested over it, since the list
    // reads that depth. Declarators at depths 3, 7 and 2 give a list depth of 8, as they stand
    // side by side.
    if (!glsl_parser_nest(state, d, name_loc, {array, initializer})) return false;
    list->declarations.append_node(d);
    if (!glsl_parser_nest(state, list, name_loc, {d})) return false;
    // Later declarators are known to the lexer as variables from here on.
    return add_lexer_variable(state, name);
}

// Starts a declarator list with its first declaration; glsl_parser_add_declarator appends the
// later ones. A null name is allowed for a declaration that names no variable: the list still
// receives a declaration node, but the registry is left alone.
ast_declarator_list *glsl_parser_single_declaration(
    glsl_compile_state *state, ast_fully_specified_type *type,
    const glsl_source_location *type_loc, const char *name, const glsl_source_location *name_loc,
    ast_array_specifier *array, const glsl_source_location *end_loc, ast_expression *initializer) {
    ast_declarator_list *list = ast_new<ast_declarator_list>(state, type);
    ast_declaration *d = ast_new<ast_declaration>(state, name, array, initializer);
    if (!list || !d) return nullptr;
    d->set_location_range(*name_loc, *end_loc);
    // The list's location covers the type as well, while the declaration's begins at the name.
    list->set_location_range(*type_loc, *end_loc);
    list->declarations.append_node(d);
    if (!glsl_parser_nest(state, d, name_loc, {array, initializer}) ||
        !glsl_parser_nest(state, list, name_loc, {d}))
        return nullptr;
    if (name && !add_lexer_variable(state, name)) return nullptr;
    return list;
}

// Builds the list for a statement that only marks an existing name invariant or precise. The
// list's type is null, which sets it apart from an ordinary declaration, so code that reads the
// type must expect that. The name isn't registered again, because it refers to something already
// declared.
ast_declarator_list *glsl_parser_redeclaration(glsl_compile_state *state, const char *name,
                                               const glsl_source_location *loc, bool invariant) {
    ast_declarator_list *list = ast_new<ast_declarator_list>(state, nullptr);
    ast_declaration *d = ast_new<ast_declaration>(state, name, nullptr, nullptr);
    if (!list || !d) return nullptr;
    list->set_location(*loc);
    d->set_location(*loc);
    if (invariant)
        list->invariant = 1;
    else
        list->precise = 1;
    list->declarations.append_node(d);
    return list;
}

// Builds a member declaration of a structure or block from a ring of declarators. Unlike
// variables, the names aren't given to the lexer, so a member called like an outer type or
// function doesn't change how that word is read afterwards.
ast_declarator_list *glsl_parser_member_list(glsl_compile_state *state,
                                             ast_fully_specified_type *type,
                                             ast_declaration *declarators,
                                             const glsl_source_location *loc) {
    ast_declarator_list *list = ast_new<ast_declarator_list>(state, type);
    if (!list) return nullptr;
    list->set_location(*loc);
    ast_list_from_ring(&list->declarations, declarators);
    return list;
}

// Resolves a layout identifier that has no value. Groups of names are tried in turn, each one only
// while no flag is set, so one identifier sets one flag. A group whose version or extension is
// absent is either skipped, which leads to the "unrecognized" error at the end, or matched with an
// error about the requirement. *out is written only on success.
bool glsl_parser_layout_identifier(glsl_compile_state *state, const char *name,
                                   const glsl_source_location *loc, ast_qualifier_set *out) {
    ast_qualifier_set q = empty_set();
    if (glsl_ext_enabled(state, GLSL_EXT_ARB_fragment_coord_conventions) ||
        glsl_state_is_version(state, 150, 0)) {
        if (match(state, name, "origin_upper_left")) q.flags |= AST_Q_ORIGIN_UPPER_LEFT;
        else if (match(state, name, "pixel_center_integer")) q.flags |= AST_Q_PIXEL_CENTER_INTEGER;
        // An extension enabled with the "warn" behaviour still accepts the name but reports each
        // use of it.
        if (q.flags && glsl_ext_warn(state, GLSL_EXT_ARB_fragment_coord_conventions))
            glsl_report_warning(loc, state,
                                "GL_ARB_fragment_coord_conventions layout identifier `%s' used",
                                name);
    }
    if (!q.flags && (glsl_ext_enabled(state, GLSL_EXT_AMD_conservative_depth) ||
                     glsl_ext_enabled(state, GLSL_EXT_ARB_conservative_depth) ||
                     glsl_state_is_version(state, 420, 0))) {
        if (match(state, name, "depth_any")) q.flags |= AST_Q_DEPTH_ANY;
        else if (match(state, name, "depth_greater")) q.flags |= AST_Q_DEPTH_GREATER;
        else if (match(state, name, "depth_less")) q.flags |= AST_Q_DEPTH_LESS;
        else if (match(state, name, "depth_unchanged")) q.flags |= AST_Q_DEPTH_UNCHANGED;
        if (q.flags && glsl_ext_warn(state, GLSL_EXT_AMD_conservative_depth))
            glsl_report_warning(loc, state, "GL_AMD_conservative_depth layout qualifier `%s' is used",
                                name);
        if (q.flags && glsl_ext_warn(state, GLSL_EXT_ARB_conservative_depth))
            glsl_report_warning(loc, state, "GL_ARB_conservative_depth layout qualifier `%s' is used",
                                name);
    }
    if (!q.flags && glsl_state_has_uniform_buffer_objects(state)) {
        if (match(state, name, "std140")) q.flags |= AST_Q_STD140;
        else if (match(state, name, "shared")) q.flags |= AST_Q_SHARED;
        else if (match(state, name, "column_major")) q.flags |= AST_Q_COLUMN_MAJOR;
        else if (match(state, name, "row_major")) q.flags |= AST_Q_ROW_MAJOR;
        else if (match(state, name, "packed")) q.flags |= AST_Q_PACKED;
        if (q.flags && glsl_ext_warn(state, GLSL_EXT_ARB_uniform_buffer_object))
            glsl_report_warning(loc, state,
                                "#version 140 / GL_ARB_uniform_buffer_object layout qualifier `%s' "
                                "is used",
                                name);
    }
    if (!q.flags) {
        for (const named_value &p : geometry_primitives) {
            if (!match(state, name, p.name)) continue;
            q.flags |= AST_Q_PRIM_TYPE;
            q.prim_type = p.value;
            // The qualifier is kept after this error and the function still returns true, so the
            // rest of the layout list is parsed and checked as well.
            if (!glsl_state_is_version(state, 150, 0))
                glsl_report_error(loc, state, "#version 150 layout qualifier `%s' used", name);
            break;
        }
    }
    if (!q.flags) {
        if (glsl_ext_enabled(state, GLSL_EXT_ARB_shader_image_load_store) ||
            glsl_state_is_version(state, 420, 310)) {
            for (const image_format_row &f : image_formats) {
                // For a row without the es flag the required ES version is 0, which means never,
                // so on ES the name falls through as unknown. On ES 3.10 "rgba8" is accepted and
                // "rg8" is skipped.
                if (!glsl_state_is_version(state, 130, f.es ? 310 : 0)) continue;
                if (!match(state, name, f.name)) continue;
                q.flags |= AST_Q_EXPLICIT_IMAGE_FORMAT;
                q.image_format = f.format;
                q.image_base_type = f.base;
                break;
            }
        }
        if (!q.flags && match(state, name, "early_fragment_tests")) {
            q.flags |= AST_Q_EARLY_FRAGMENT_TESTS;
            if (state->stage != STAGE_FRAGMENT)
                glsl_report_error(loc, state,
                                  "early_fragment_tests layout qualifier only valid in fragment "
                                  "shaders");
        }
    }
    if (!q.flags) {
        const bool tess = glsl_ext_enabled(state, GLSL_EXT_ARB_tessellation_shader) ||
                          glsl_state_is_version(state, 400, 0);
        // Set only when a tessellation name matched, so one test after the chain covers all four
        // kinds. The version check comes after the match so that an older shader gets the specific
        // message and not "unrecognized".
        const char *message = nullptr;
        if (match(state, name, "quads") || match(state, name, "isolines")) {
            q.flags |= AST_Q_PRIM_TYPE;
            q.prim_type = match(state, name, "quads") ? GL_QUADS : GL_ISOLINES;
            message = "primitive mode qualifier `%s' requires GLSL 4.00 or ARB_tessellation_shader";
        } else if (match(state, name, "equal_spacing") ||
                   match(state, name, "fractional_odd_spacing") ||
                   match(state, name, "fractional_even_spacing")) {
            q.flags |= AST_Q_VERTEX_SPACING;
            q.vertex_spacing = match(state, name, "equal_spacing")            ? GL_EQUAL
                               : match(state, name, "fractional_odd_spacing") ? GL_FRACTIONAL_ODD
                                                                              : GL_FRACTIONAL_EVEN;
            message = "vertex spacing qualifier `%s' requires GLSL 4.00 or ARB_tessellation_shader";
        } else if (match(state, name, "cw") || match(state, name, "ccw")) {
            q.flags |= AST_Q_ORDERING;
            q.ordering = match(state, name, "cw") ? GL_CW : GL_CCW;
            message = "ordering qualifier `%s' requires GLSL 4.00 or ARB_tessellation_shader";
        } else if (match(state, name, "point_mode")) {
            q.flags |= AST_Q_POINT_MODE;
            q.point_mode = 1;
            message = "qualifier `point_mode' requires GLSL 4.00 or ARB_tessellation_shader";
        }
        // The point_mode text has no conversion for the name; a surplus argument to a printf-style
        // format is ignored.
        if (message && !tess) glsl_report_error(loc, state, message, name);
    }
    if (!q.flags) {
        glsl_report_error(loc, state, "unrecognized layout identifier `%s'", name);
        return false;
    }
    *out = q;
    return true;
}

// Resolves a layout identifier of the form name = value. The tests are independent, but the names
// are distinct, so at most one applies. An unusable value is reported and returns false with *out
// untouched, while a version problem is reported and the qualifier is kept.
bool glsl_parser_layout_identifier_value(glsl_compile_state *state, const char *name,
                                         const glsl_source_location *loc, int32_t value,
                                         const glsl_source_location *vloc,
                                         ast_qualifier_set *out) {
    ast_qualifier_set q = empty_set();
    if (match(state, name, "location")) {
        q.flags |= AST_Q_EXPLICIT_LOCATION;
        q.location = value;
        if (value < 0) {
            glsl_report_error(vloc, state, "invalid location %d specified", value);
            return false;
        }
    }
    if (match(state, name, "index")) {
        q.flags |= AST_Q_EXPLICIT_INDEX;
        q.index = value;
        if (value < 0) {
            glsl_report_error(vloc, state, "invalid index %d specified", value);
            return false;
        }
    }
    // Without one of these features "binding" sets no flag and ends up as an unrecognized
    // identifier; "offset" below works the same way.
    if ((glsl_state_has_420pack(state) || glsl_state_at_least_420_or_es310(state) ||
         glsl_state_has_shader_storage_buffer_objects(state)) &&
        match(state, name, "binding")) {
        q.flags |= AST_Q_EXPLICIT_BINDING;
        q.binding = value;
    }
    if (glsl_state_at_least_420_or_es310(state) && match(state, name, "offset")) {
        q.flags |= AST_Q_EXPLICIT_OFFSET;
        q.offset = value;
    }
    if (match(state, name, "max_vertices")) {
        q.flags |= AST_Q_MAX_VERTICES;
        q.max_vertices = value;
        if (value < 0) {
            glsl_report_error(vloc, state, "invalid max_vertices %d specified", value);
            return false;
        }
        if (!glsl_state_is_version(state, 150, 0))
            glsl_report_error(vloc, state, "#version 150 max_vertices qualifier specified");
    }
    // The name is compared before the feature check, which takes a location and so must run only
    // when a stream was really written. Outside geometry shaders the name counts as unrecognized.
    if (state->stage == STAGE_GEOMETRY && match(state, name, "stream") &&
        glsl_state_check_explicit_stream(state, vloc)) {
        // Two flags are set: one says that a stream value is present, the other that it was
        // written here and not inherited from the default.
        q.flags |= AST_Q_STREAM | AST_Q_EXPLICIT_STREAM;
        q.stream = value;
        if (value < 0) {
            glsl_report_error(vloc, state, "invalid stream %d specified", value);
            return false;
        }
    }
    static const char *const local_size[] = {"local_size_x", "local_size_y", "local_size_z"};
    for (int i = 0; i < 3; i++) {
        if (!match(state, name, local_size[i])) continue;
        // Zero is refused too, unlike for location or index, because a work group needs at least
        // one invocation in each dimension.
        if (value <= 0) {
            glsl_report_error(vloc, state, "invalid %s of %d specified", local_size[i], value);
            return false;
        }
        if (!glsl_state_has_compute_shader(state)) {
            glsl_report_error(vloc, state,
                              "%s qualifier requires GLSL 4.30 or GLSL ES 3.10 or "
                              "ARB_compute_shader",
                              local_size[i]);
            return false;
        }
        // Relies on the x, y and z flags being consecutive bits in that order: local_size_z has i
        // = 2 and shifts the x flag left by two.
        q.flags |= AST_Q_LOCAL_SIZE_X << i;
        q.local_size[i] = static_cast<uint32_t>(value);
    }
    if (match(state, name, "invocations")) {
        q.flags |= AST_Q_INVOCATIONS;
        q.invocations = value;
        if (value < 1) {
            glsl_report_error(vloc, state, "invalid invocations %d specified", value);
            return false;
        }
        // Together with the test above this leaves 1 to 32: 32 passes, and 0 and 33 are refused.
        // The bound is fixed here and not read from the state's limits.
        if (value > 32) {
            glsl_report_error(vloc, state,
                              "invocations (%d) exceeds GL_MAX_GEOMETRY_SHADER_INVOCATIONS", value);
            return false;
        }
        if (!glsl_state_is_version(state, 400, 0) && !glsl_ext_enabled(state, GLSL_EXT_ARB_gpu_shader5))
            glsl_report_error(vloc, state, "GL_ARB_gpu_shader5 invocations qualifier specified");
    }
    if (match(state, name, "vertices")) {
        q.flags |= AST_Q_VERTICES;
        q.vertices = value;
        if (value < 1) {
            glsl_report_error(vloc, state, "invalid vertices (%d) specified", value);
            return false;
        }
        // The value is at least 1 by now, so the cast to unsigned can't turn a negative number
        // into a huge one.
        if (static_cast<uint32_t>(value) > state->limits.max_patch_vertices) {
            glsl_report_error(vloc, state, "vertices (%d) exceeds GL_MAX_PATCH_VERTICES", value);
            return false;
        }
        if (!glsl_ext_enabled(state, GLSL_EXT_ARB_tessellation_shader) &&
            !glsl_state_is_version(state, 400, 0))
            glsl_report_error(loc, state, "vertices qualifier requires GLSL 4.00 or ARB_tessellation_shader");
    }
    if (!q.flags) {
        glsl_report_error(loc, state, "unrecognized layout identifier `%s'", name);
        return false;
    }
    *out = q;
    return true;
}

// Adds a precision qualifier in front of the qualifiers already gathered in rest, which are those
// that follow it in the source. Precision has its own field and no flag, hence the separate
// duplicate test. Without the 4.20 rules "in highp" passes, because rest is still empty when highp
// is added, while "highp in" finds the in flag and is reported. The new precision is stored in
// either case.
void glsl_parser_add_precision(glsl_compile_state *state, const glsl_source_location *loc,
                               int32_t precision, ast_qualifier_set *rest) {
    if (rest->precision != ast_precision_none)
        glsl_report_error(loc, state, "duplicate precision qualifier");
    else if (!glsl_state_has_420pack(state) && rest->flags != 0)
        glsl_report_error(loc, state, "precision qualifiers must come last");
    rest->precision = precision;
}

// Here too rest holds what follows in the source, so finding precise in it means that "invariant
// precise" was written; "precise invariant" is the order accepted without the 4.20 rules. The flag
// is set even after an error.
void glsl_parser_invariant_qualifier(glsl_compile_state *state, const glsl_source_location *loc,
                                     ast_qualifier_set *rest) {
    if (rest->has(AST_Q_INVARIANT))
        glsl_report_error(loc, state, "duplicate \"invariant\" qualifier");
    if (!glsl_state_has_420pack(state) && rest->has(AST_Q_PRECISE))
        glsl_report_error(loc, state, "\"invariant\" must come after \"precise\"");
    const bool had_in = rest->has(AST_Q_IN);
    rest->flags |= AST_Q_INVARIANT;
    if (state->es_shader && state->language_version >= 300 && had_in)
        glsl_report_error(loc, state, "invariant qualifiers cannot be used with shader inputs");
}

// Puts one leading qualifier, first, before those that follow it, rest, and leaves the union in
// first. Each case checks that nothing in rest should have come earlier. For "centroid out", first
// is centroid and rest is out, which passes; for "out centroid" the storage case finds an
// auxiliary qualifier in rest and reports it.
void glsl_parser_combine_qualifiers(glsl_compile_state *state, const glsl_source_location *loc,
                                    glsl_qualifier_group group, ast_qualifier_set *first,
                                    const ast_qualifier_set &rest) {
    // The 4.20 rules lift the ordering checks and permit repeated layout groups. Duplicate
    // interpolation, auxiliary and storage qualifiers remain errors.
    const bool relief = glsl_state_has_420pack(state);
    const uint64_t precise_invariant = AST_Q_PRECISE | AST_Q_INVARIANT;
    switch (group) {
    case GLSL_QUALIFIER_INTERPOLATION:
        if (rest.has_interpolation_qualifier())
            glsl_report_error(loc, state, "duplicate interpolation qualifier");
        if (!relief && rest.has(precise_invariant))
            glsl_report_error(loc, state,
                              "interpolation qualifiers must come after \"precise\" or "
                              "\"invariant\"");
        break;
    case GLSL_QUALIFIER_LAYOUT:
        if (!relief && rest.has_layout_qualifier())
            glsl_report_error(loc, state, "duplicate layout(...) qualifiers");
        break;
    case GLSL_QUALIFIER_AUXILIARY:
        if (rest.has_auxiliary_storage_qualifier())
            glsl_report_error(loc, state,
                              "duplicate auxiliary storage qualifier (centroid or sample)");
        if (!relief && (rest.has(precise_invariant) || rest.has_interpolation_qualifier() ||
                        rest.has_layout_qualifier()))
            glsl_report_error(loc, state,
                              "auxiliary storage qualifiers must come just before storage "
                              "qualifiers");
        break;
    case GLSL_QUALIFIER_STORAGE:
        if (rest.has_storage_qualifier()) glsl_report_error(loc, state, "duplicate storage qualifier");
        if (!relief && (rest.has(precise_invariant) || rest.has_interpolation_qualifier() ||
                        rest.has_layout_qualifier() || rest.has_auxiliary_storage_qualifier()))
            glsl_report_error(loc, state,
                              "storage qualifiers must come after precise, invariant, "
                              "interpolation, layout and auxiliary storage qualifiers");
        break;
    case GLSL_QUALIFIER_SUBROUTINE:
    case GLSL_QUALIFIER_MEMORY: break;
    }
    // Merging happens even after an error, so later checks see the complete set of qualifiers.
    first->merge(loc, state, rest);
}

// In a geometry shader a plain "out" takes the default stream in force at this point. After
// "layout(stream = 1) out;" a following "out vec4 a;" gets stream 1, and a later change of the
// default doesn't reach back to it.
void glsl_parser_out_qualifier(glsl_compile_state *state, ast_qualifier_set *out) {
    *out = empty_set();
    out->flags = AST_Q_OUT;
    if (state->stage == STAGE_GEOMETRY && glsl_state_has_explicit_stream(state)) {
        out->flags |= AST_Q_STREAM;
        out->flags &= ~AST_Q_EXPLICIT_STREAM;
        out->stream = state->out_qualifier->stream;
    }
}

// Completes a block once its members are known: stores name and members, checks that the version
// allows the block, and passes the interface qualifier down to the members. block->instance_name
// must be set beforehand, since it is tested here. Errors don't stop the work.
void glsl_parser_interface_block(glsl_compile_state *state, const glsl_source_location *loc,
                                 const ast_qualifier_set &q, const char *name,
                                 ast_declarator_list *members, ast_interface_block *block) {
    block->block_name = name;
    ast_list_from_ring(&block->declarations, members);
    if (q.has(AST_Q_BUFFER)) {
        if (!glsl_state_has_shader_storage_buffer_objects(state))
            glsl_report_error(loc, state,
                              "#version 430 / GL_ARB_shader_storage_buffer_object required for "
                              "defining shader storage blocks");
        else if (glsl_ext_warn(state, GLSL_EXT_ARB_shader_storage_buffer_object))
            glsl_report_warning(loc, state,
                                "#version 430 / GL_ARB_shader_storage_buffer_object required for "
                                "defining shader storage blocks");
    } else if (q.has(AST_Q_UNIFORM)) {
        if (!glsl_state_has_uniform_buffer_objects(state))
            glsl_report_error(loc, state,
                              "#version 140 / GL_ARB_uniform_buffer_object required for defining "
                              "uniform blocks");
        else if (glsl_ext_warn(state, GLSL_EXT_ARB_uniform_buffer_object))
            glsl_report_warning(loc, state,
                                "#version 140 / GL_ARB_uniform_buffer_object required for "
                                "defining uniform blocks");
    } else if (state->es_shader || state->language_version < 150) {
        glsl_report_error(loc, state, "#version 150 required for using interface blocks");
    }
    if (state->stage == STAGE_VERTEX && q.has(AST_Q_IN))
        glsl_report_error(loc, state, "`in' interface block is not allowed for a vertex shader");
    else if (state->stage == STAGE_FRAGMENT && q.has(AST_Q_OUT))
        glsl_report_error(loc, state, "`out' interface block is not allowed for a fragment shader");
    if (block->instance_name)
        glsl_check_version(state, 150, 300, loc,
                           "interface blocks with an instance name are not allowed");
    // Only flag bits are taken over from q. The stream value is filled in separately below, from
    // the default held in the state.
    block->layout.flags |= q.flags;
    if (state->stage == STAGE_GEOMETRY && glsl_state_has_explicit_stream(state)) {
        block->layout.flags |= AST_Q_STREAM;
        block->layout.flags &= ~AST_Q_EXPLICIT_STREAM;
        block->layout.stream = state->out_qualifier->stream;
    }
    const uint64_t interface_flags = AST_Q_IN | AST_Q_OUT | AST_Q_UNIFORM | AST_Q_BUFFER;
    // Each member's type is dereferenced, so the list must hold ordinary member declarations; a
    // list from glsl_parser_redeclaration has a null type and can't appear here.
    for (exec_node *n = block->declarations.head(); !n->is_tail_sentinel(); n = n->next) {
        auto *member = static_cast<ast_declarator_list *>(static_cast<ast_node *>(n));
        ast_qualifier_set &mq = member->type->qualifier;
        const uint64_t have = mq.flags & interface_flags;
        // A member may repeat the block's own qualifier but not name another: "in" inside an "out"
        // block is reported and stays as written. A member with none inherits the block's, so
        // later code can read the direction from the member alone.
        if (have && have != (q.flags & interface_flags))
            glsl_report_error(loc, state,
                              "uniform/in/out qualifier on interface block member does not match "
                              "the interface block");
        else if (!have)
            mq.flags |= q.flags & interface_flags;
        if (mq.has(AST_Q_INVARIANT))
            glsl_report_error(loc, state,
                              "invariant qualifiers cannot be used with interface blocks members");
    }
}

// Gathers the layout groups written before a block into layout_groups, apart from block->layout,
// which glsl_parser_block_layout fills. The merge works on a local copy, so a failure leaves the
// block as it was. layout_groups holds a meaningful value only once has_layout_groups is set, and
// the stored location is that of the latest group.
bool glsl_parser_block_layout_group(glsl_compile_state *state, const glsl_source_location *loc,
                                    const ast_qualifier_set &layout, ast_interface_block *block) {
    ast_qualifier_set combined = layout;
    if (block->has_layout_groups) {
        // Several groups need the 4.20 rules, as on variables; a later group's values win.
        if (!glsl_state_has_420pack(state)) glsl_report_error(loc, state, "duplicate layout(...) qualifiers");
        if (!combined.merge(loc, state, block->layout_groups)) return false;
    }
    block->layout_groups = combined;
    block->layout_groups_location = *loc;
    block->has_layout_groups = true;
    return true;
}

// Merges a layout into the finished block and then compares streams. It has to run after
// glsl_parser_interface_block, which fills the member list walked here and sets the block's
// default stream.
bool glsl_parser_block_layout(glsl_compile_state *state, const glsl_source_location *loc,
                              const ast_qualifier_set &layout, ast_interface_block *block) {
    if (!block->layout.merge(loc, state, layout)) return false;
    for (exec_node *n = block->declarations.head(); !n->is_tail_sentinel(); n = n->next) {
        auto *member = static_cast<ast_declarator_list *>(static_cast<ast_node *>(n));
        const ast_qualifier_set &mq = member->type->qualifier;
        // The comparison uses the stream left after the merge. With 1 on the block and 2 on a
        // member, the message ends in "(2 vs 1)" and the first mismatch ends the check.
        if (mq.has(AST_Q_STREAM) && mq.stream != block->layout.stream) {
            glsl_report_error(loc, state,
                              "stream layout qualifier on interface block member does not match "
                              "the interface block (%d vs %d)",
                              mq.stream, block->layout.stream);
            return false;
        }
    }
    return true;
}

// Handles a layout applied to "out" itself and not to a variable. For geometry shaders it updates
// the default in the state, which glsl_parser_out_qualifier and glsl_parser_interface_block copy
// from, so it affects only what is declared afterwards. *node is handed on only in the
// tessellation control case; elsewhere it isn't written, so the caller must initialize it.
bool glsl_parser_output_layout(glsl_compile_state *state, const glsl_source_location *loc,
                               const ast_qualifier_set &layout, ast_node **node) {
    if (state->stage == STAGE_GEOMETRY) {
        if (layout.has(AST_Q_PRIM_TYPE) && layout.prim_type != GL_POINTS &&
            layout.prim_type != GL_LINE_STRIP && layout.prim_type != GL_TRIANGLE_STRIP)
            glsl_report_error(loc, state, "invalid geometry shader output primitive type");
        if (!state->out_qualifier->merge(loc, state, layout)) return false;
        // The value now serves as the default for later outputs, so it must not look as if it had
        // been written on one of them.
        state->out_qualifier->flags &= ~AST_Q_EXPLICIT_STREAM;
        return true;
    }
    if (state->stage == STAGE_TESS_CTRL)
        return state->out_qualifier->merge_output_layout(loc, state, layout, node);
    glsl_report_error(loc, state,
                      "out layout qualifiers only valid in tessellation control or geometry "
                      "shaders");
    return true;
}

void glsl_parser_pragma_invariant_all(glsl_compile_state *state, const glsl_source_location *loc) {
    if (glsl_state_is_version(state, 120, 300) && state->stage == STAGE_FRAGMENT) {
        glsl_report_error(loc, state,
                          "pragma `invariant(all)' cannot be used in a fragment shader.");
    } else if (glsl_state_is_version(state, 120, 100)) {
        state->all_invariant = 1;
    } else {
        // The version is split for printing: 110 gives 1 and 10, shown as "1.10". The two-digit
        // field keeps a zero remainder readable as "00".
        glsl_report_warning(loc, state,
                            "pragma `invariant(all)' not supported in GLSL%s %d.%02d (GLSL ES 1.00 "
                            "or GLSL 1.20 required)",
                            state->es_shader ? " ES" : "",
                            static_cast<int>(state->language_version / 100),
                            static_cast<int>(state->language_version % 100));
    }
}

// Runs once parsing is over. All names and scopes recorded for the lexer go with the old registry,
// so pointers to it must not be kept, and words classified later would be judged by the new one.
void glsl_parser_finish_translation_unit(glsl_compile_state *state) {
    // The registry the lexer used is dropped; conversion starts from the built-in types.
    pool_free(state->symbols);
    state->symbols = glsl_symbol_registry::create(state->owner);
    // When creation fails, state->symbols is left null and not pointing at the freed registry;
    // callers must test it before starting the conversion.
    if (state->symbols) glsl_state_add_builtin_types(state);
}
