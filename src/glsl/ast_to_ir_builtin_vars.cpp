// Built-in variables in declarations: redeclarations, array limits, gl_FragCoord, fragment outputs.
#include "glsl/ast_to_ir_internal.h"

#include <string.h>

#include "glsl/glsl_symbol_registry.h"

namespace ast_conversion {

namespace {

// Text for the conflict message. With neither qualifier it yields a single blank, so the message
// shows "( )" for a redeclaration without a layout.
const char *glsl_frag_coord_layout_text(bool upper_left, bool integer_center) {
    if (upper_left && integer_center) return "origin_upper_left, pixel_center_integer";
    return upper_left ? "origin_upper_left" : integer_center ? "pixel_center_integer" : " ";
}

}  // namespace

// A fragment shader writes its colour through one of gl_FragColor, gl_FragData or its own
// outputs; writing two of them is an error.
void glsl_check_fragment_output_conflicts(glsl_compile_state *st, exec_node_list *ins) {
    // Scans the finished top-level list, so it must run after the function bodies have been
    // converted and have marked the variables they assign.
    bool color = false, data = false;
    const ir_variable *user = nullptr;
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*ins)) {
        const ir_variable *v = ir->as_variable();
        if (!v || !v->has_bit(ir_var_bits::assigned)) continue;
        // Other names starting with gl_ are passed over, so writing gl_FragDepth beside a user
        // output is no conflict. When several user outputs are written, the last one in the list
        // is named in the message.
        if (strcmp(v->name, "gl_FragColor") == 0) color = true;
        else if (strcmp(v->name, "gl_FragData") == 0) data = true;
        else if (strncmp(v->name, "gl_", 3) != 0 && st->stage == STAGE_FRAGMENT && v->mode() == ir_var_shader_out) user = v;
    }
    // The conflict belongs to the shader as a whole, so the location is all zeros. At most one
    // pair is reported: with all three kinds written, only gl_FragColor against gl_FragData.
    const glsl_source_location loc{};
    if (color && data) glsl_report_error(&loc, st, "fragment shader writes to both `gl_FragColor' and `gl_FragData'");
    else if (color && user) glsl_report_error(&loc, st, "fragment shader writes to both `gl_FragColor' and `%s'", user->name);
    else if (data && user) glsl_report_error(&loc, st, "fragment shader writes to both `gl_FragData' and `%s'", user->name);
}

// A redeclaration of gl_FragCoord sets the fragment coordinate conventions of the shader;
// later ones must agree, and none may follow a use.
void record_frag_coord_layout(conversion *c, const glsl_source_location *loc, const ast_qualifier_set &q) {
    glsl_compile_state *st = c->st;
    const bool upper_left = q.has(AST_Q_ORIGIN_UPPER_LEFT), integer_center = q.has(AST_Q_PIXEL_CENTER_INTEGER);
    ir_variable *earlier = st->symbols->get_variable("gl_FragCoord");
    // Tested only until a first redeclaration is recorded; a later one that agrees with it is
    // accepted even after a use.
    if (earlier && earlier->has_bit(ir_var_bits::used) && !st->fs_redeclares_gl_fragcoord)
        glsl_report_error(loc, st, "gl_FragCoord used before its first redeclaration in fragment shader");
    // Compares with the values stored by the previous redeclaration, so it must come before they
    // are overwritten below. For example, origin_upper_left followed by an empty layout differs in
    // the first flag and is reported.
    if (st->fs_redeclares_gl_fragcoord && (st->fs_origin_upper_left != upper_left || st->fs_pixel_center_integer != integer_center))
        glsl_report_error(loc, st, "gl_FragCoord redeclared with different layout qualifiers (%s) and (%s) ",
                          glsl_frag_coord_layout_text(st->fs_origin_upper_left, st->fs_pixel_center_integer),
                          glsl_frag_coord_layout_text(upper_left, integer_center));
    // Stored even after a reported mismatch, so the next redeclaration is compared with this one.
    st->fs_origin_upper_left = upper_left;
    st->fs_pixel_center_integer = integer_center;
    st->fs_redeclares_gl_fragcoord_with_no_layout_qualifiers = !upper_left && !integer_center;
    st->fs_redeclares_gl_fragcoord = 1;
}

// A declared gl_TexCoord or gl_ClipDistance array may not outgrow its limit.
void glsl_check_builtin_array_max_size(conversion *c, const glsl_source_location *loc, const char *name, uint32_t size) {
    // A size equal to the limit passes: with a limit of 8, 8 is accepted and 9 reported. An
    // unsized array arrives as 0 and passes too.
    const glsl_compile_limits &l = c->st->limits;
    if (strcmp(name, "gl_TexCoord") == 0 && size > l.max_texture_coords)
        glsl_report_error(loc, c->st, "`gl_TexCoord' array size cannot be larger than gl_MaxTextureCoords (%u)", l.max_texture_coords);
    else if (strcmp(name, "gl_ClipDistance") == 0 && size > l.max_clip_planes)
        glsl_report_error(loc, c->st, "`gl_ClipDistance' array size cannot be larger than gl_MaxClipDistances (%u)", l.max_clip_planes);
}

// The earlier variable a declaration redeclares, changed as the redeclaration allows; null
// when the declaration makes a new variable. The new variable is then dropped.
ir_variable *glsl_find_redeclared_variable(conversion *c, const glsl_source_location *loc, ir_variable *v, bool allow_all) {
    glsl_compile_state *st = c->st;
    ir_variable *e = st->symbols->get_variable(v->name);
    // Inside a function, a name found only in an outer scope is hidden by the new variable, not
    // redeclared. At global scope the outer match counts, which is how built-ins are found.
    if (!e || (st->current_function && !st->symbols->declared_in_current_scope(v->name))) return nullptr;
    // Types are compared by pointer, so this relies on equal types sharing one descriptor.
    const bool same = e->type == v->type && e->mode() == v->mode();
    if (e->type->is_array() && e->type->length == 0 && v->type->is_array() && v->type->element == e->type->element) {
        glsl_check_builtin_array_max_size(c, loc, v->name, v->type->length);
        // The highest index used so far must fit the new size: after an access to element 5, size
        // 5 is reported and size 6 accepted. The cast keeps the comparison signed, so a negative
        // max_access passes. A redeclaration that is still unsized skips the test.
        if (v->type->length != 0 && e->max_access >= int32_t(v->type->length))
            glsl_report_error(loc, st, "array size must be > %u due to previous access", unsigned(e->max_access));
        // The earlier variable takes the new type even after an error, so existing references see
        // the sized array.
        e->type = v->type;
        return e;
    }
    if ((glsl_ext_enabled(st, GLSL_EXT_ARB_fragment_coord_conventions) || (!st->es_shader && st->effective_version() >= 150)) &&
        same && strcmp(v->name, "gl_FragCoord") == 0)
        return e;  // the layout went to the compile state with the qualifiers
    static const char *const colours[] = {"gl_FrontColor", "gl_BackColor", "gl_FrontSecondaryColor",
                                          "gl_BackSecondaryColor", "gl_Color", "gl_SecondaryColor"};
    // Only the interpolation is taken over. Below version 130, in ES shaders or with another type
    // or mode, these names fall through to the general checks at the end.
    if (!st->es_shader && st->effective_version() >= 130 && same)
        for (const char *name : colours)
            if (strcmp(v->name, name) == 0) {
                e->set_interpolation(v->interpolation());
                return e;
            }
    if ((glsl_ext_enabled(st, GLSL_EXT_AMD_conservative_depth) || glsl_ext_enabled(st, GLSL_EXT_ARB_conservative_depth)) && same &&
        strcmp(v->name, "gl_FragDepth") == 0) {
        if (e->has_bit(ir_var_bits::used))
            glsl_report_error(loc, st, "the first redeclaration of gl_FragDepth must appear before any use of gl_FragDepth");
        // A stored layout of 0 accepts any new one; after that, a different layout is reported.
        // The new layout replaces the old in both cases.
        if (e->depth_layout() != 0 && e->depth_layout() != v->depth_layout())
            glsl_report_error(loc, st, "gl_FragDepth: depth layout is declared here as '%s, but it was previously declared as '%s'",
                              ir_depth_layout_string(v->depth_layout()), ir_depth_layout_string(e->depth_layout()));
        e->set_depth_layout(v->depth_layout());
        return e;
    }
    // Reached when no special case applied. With allow_all, a redeclaration of equal mode and type
    // passes silently; otherwise one error is reported, mode before type. The earlier variable is
    // returned even then, so the caller continues with it unchanged.
    if (!allow_all)
        glsl_report_error(loc, st, "`%s' redeclared", v->name);
    else if (e->mode() != v->mode())
        glsl_report_error(loc, st, "redeclaration of `%s' with incorrect qualifiers", v->name);
    else if (e->type != v->type)
        glsl_report_error(loc, st, "redeclaration of `%s' has incorrect type", v->name);
    return e;
}

}  // namespace ast_conversion
