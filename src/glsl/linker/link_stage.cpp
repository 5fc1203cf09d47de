// Stage layouts merged into the program, implicit array sizes, and the checks of one stage.
#include <string.h>

#include <vector>

#include "glsl/glsl_compiler_context.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"
#include "glsl/linker/link_stage.h"
#include "util/pool.h"

namespace {

// GL_POINTS is 0, so zero can't stand for a primitive that was not declared. The single shaders'
// layouts must use this same value, since the merges below compare against it.
constexpr uint32_t undeclared_primitive = 16;

void merge_tcs_layout(gl_glsl_program *prog, gl_shader *linked, gl_shader **shaders, uint32_t count) {
    uint32_t &out = linked->layout.tcs_vertices_out;
    // Reset before the stage test, so a linked shader of another stage ends with 0. Declarations
    // of 0, 4 and 4 merge to 4; 3 followed by 4 is reported, and the program's result is not
    // written.
    out = 0;
    if (linked->stage != STAGE_TESS_CTRL) return;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t v = shaders[i]->layout.tcs_vertices_out;
        if (v == 0) continue;
        if (out != 0 && out != v) {
            link_report_error(prog, LM_TCS_VERTICES_CONFLICT, static_cast<int>(out), static_cast<int>(v));
            return;
        }
        out = v;
    }
    // One declaration among the shaders is enough, but there must be one.
    if (out == 0) {
        link_report_error(prog, LM_TCS_NO_VERTICES);
        return;
    }
    prog->stage_results.tcs_vertices_out = out;
}

void merge_tes_layout(gl_glsl_program *prog, gl_shader *linked, gl_shader **shaders, uint32_t count) {
    gl_shader_layout &l = linked->layout;
    l.tes_primitive_mode = undeclared_primitive;
    l.tes_spacing = 0;
    l.tes_vertex_order = 0;
    // Point mode needs -1 for undeclared, because 0 counts as a declared value in the merge below.
    l.tes_point_mode = -1;
    if (linked->stage != STAGE_TESS_EVAL) return;
    // Each qualifier is merged on its own, so the mode may come from one shader and the spacing
    // from another. The first conflict ends the merge before the program's results are touched.
    for (uint32_t i = 0; i < count; i++) {
        const gl_shader_layout &s = shaders[i]->layout;
        if (s.tes_primitive_mode != undeclared_primitive) {
            if (l.tes_primitive_mode != undeclared_primitive && l.tes_primitive_mode != s.tes_primitive_mode)
                return link_report_error(prog, LM_TES_MODE_CONFLICT);
            l.tes_primitive_mode = s.tes_primitive_mode;
        }
        if (s.tes_spacing != 0) {
            if (l.tes_spacing != 0 && l.tes_spacing != s.tes_spacing)
                return link_report_error(prog, LM_TES_SPACING_CONFLICT);
            l.tes_spacing = s.tes_spacing;
        }
        if (s.tes_vertex_order != 0) {
            if (l.tes_vertex_order != 0 && l.tes_vertex_order != s.tes_vertex_order)
                return link_report_error(prog, LM_TES_ORDER_CONFLICT);
            l.tes_vertex_order = s.tes_vertex_order;
        }
        if (s.tes_point_mode != -1) {
            if (l.tes_point_mode != -1 && l.tes_point_mode != s.tes_point_mode)
                return link_report_error(prog, LM_TES_POINT_CONFLICT);
            l.tes_point_mode = s.tes_point_mode;
        }
    }
    // The primitive mode is required; the others have defaults, which go to the program's results
    // while linked->layout keeps its undeclared values.
    if (l.tes_primitive_mode == undeclared_primitive) return link_report_error(prog, LM_TES_NO_MODE);
    gl_program_stage_results &r = prog->stage_results;
    r.tes_primitive_mode = l.tes_primitive_mode;
    r.tes_spacing = l.tes_spacing ? l.tes_spacing : GL_EQUAL;
    r.tes_vertex_order = l.tes_vertex_order ? l.tes_vertex_order : GL_CCW;
    r.tes_point_mode = l.tes_point_mode > 0;
}

// A declared value is taken when nothing is merged yet or it agrees; false after a conflict.
bool merge_value(uint32_t &merged, uint32_t value, uint32_t undeclared) {
    if (value == undeclared) return true;
    // On a conflict merged keeps its old value. With 0 as undeclared, the values 3, 0, 4 give 3,
    // then 3, then false.
    if (merged != undeclared && merged != value) return false;
    merged = value;
    return true;
}

void merge_geometry_layout(gl_glsl_program *prog, gl_shader *linked, gl_shader **shaders, uint32_t count) {
    gl_shader_layout &l = linked->layout;
    l.gs_input_type = undeclared_primitive;
    l.gs_output_type = undeclared_primitive;
    l.gs_vertices_out = 0;
    l.gs_invocations = 0;
    // The fields are reset before this test, so other stages and versions below 150 leave with
    // undeclared values and no error.
    if (linked->stage != STAGE_GEOMETRY || prog->language_version < 150) return;
    for (uint32_t i = 0; i < count; i++) {
        const gl_shader_layout &s = shaders[i]->layout;
        if (!merge_value(l.gs_input_type, s.gs_input_type, undeclared_primitive))
            return link_report_error(prog, LM_GS_INPUT_CONFLICT);
        if (!merge_value(l.gs_output_type, s.gs_output_type, undeclared_primitive))
            return link_report_error(prog, LM_GS_OUTPUT_CONFLICT);
        const uint32_t vertices = l.gs_vertices_out, invocations = l.gs_invocations;
        if (!merge_value(l.gs_vertices_out, s.gs_vertices_out, 0))
            return link_report_error(prog, LM_GS_VERTICES_CONFLICT, static_cast<int>(vertices),
                                     static_cast<int>(s.gs_vertices_out));
        if (!merge_value(l.gs_invocations, s.gs_invocations, 0))
            return link_report_error(prog, LM_GS_INVOCATIONS_CONFLICT, static_cast<int>(invocations),
                                     static_cast<int>(s.gs_invocations));
    }
    gl_program_stage_results &r = prog->stage_results;
    // Each result is stored right after its own check, so a later missing qualifier leaves the
    // earlier results in place. The invocation count may be left out and then becomes 1.
    if (l.gs_input_type == undeclared_primitive) return link_report_error(prog, LM_GS_NO_INPUT);
    r.gs_input_type = l.gs_input_type;
    if (l.gs_output_type == undeclared_primitive) return link_report_error(prog, LM_GS_NO_OUTPUT);
    r.gs_output_type = l.gs_output_type;
    if (l.gs_vertices_out == 0) return link_report_error(prog, LM_GS_NO_MAX_VERTICES);
    r.gs_vertices_out = l.gs_vertices_out;
    r.gs_invocations = l.gs_invocations ? l.gs_invocations : 1;
}

void merge_compute_layout(gl_glsl_program *prog, gl_shader *linked, gl_shader **shaders, uint32_t count) {
    uint32_t *size = linked->layout.cs_local_size;
    size[0] = size[1] = size[2] = 0;
    if (linked->stage != STAGE_COMPUTE) return;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t *s = shaders[i]->layout.cs_local_size;
        // A nonzero x marks a declared size. The whole triple is compared, so 8, 8, 1 against 8,
        // 4, 1 is a conflict although x agrees.
        if (s[0] == 0) continue;
        if (size[0] != 0 && memcmp(size, s, sizeof(uint32_t) * 3) != 0)
            return link_report_error(prog, LM_CS_SIZE_CONFLICT);
        memcpy(size, s, sizeof(uint32_t) * 3);
    }
    if (size[0] == 0) return link_report_error(prog, LM_CS_NO_SIZE);
    memcpy(prog->stage_results.cs_local_size, size, sizeof(uint32_t) * 3);
}

void merge_fragment_layout(gl_glsl_program *prog, gl_shader *linked, gl_shader **shaders, uint32_t count) {
    gl_shader_layout &l = linked->layout;
    l.redeclares_frag_coord = l.uses_frag_coord = l.origin_upper_left = l.pixel_center_integer = 0;
    l.early_fragment_tests = 0;
    if (linked->stage != STAGE_FRAGMENT || (prog->language_version < 150 && !prog->uses_frag_coord_conventions)) return;
    for (uint32_t i = 0; i < count; i++) {
        const gl_shader_layout &s = shaders[i]->layout;
        // A conflict arises when one shader redeclares gl_FragCoord and another uses it without
        // doing so, in either order, or when two redeclarations differ in origin or pixel center.
        // The loop goes on after an error, so more than one can be reported.
        const bool conflict =
            (l.redeclares_frag_coord && !s.redeclares_frag_coord && s.uses_frag_coord) ||
            (!l.redeclares_frag_coord && s.redeclares_frag_coord && l.uses_frag_coord) ||
            (l.redeclares_frag_coord && s.redeclares_frag_coord &&
             (l.origin_upper_left != s.origin_upper_left || l.pixel_center_integer != s.pixel_center_integer));
        if (conflict) link_report_error(prog, LM_FRAGCOORD_CONFLICT);
        // A shader that neither redeclares nor uses gl_FragCoord must not get in here, or its
        // zeros would erase the merged redeclaration.
        if (s.redeclares_frag_coord || s.uses_frag_coord) {
            l.redeclares_frag_coord = s.redeclares_frag_coord;
            l.origin_upper_left = s.origin_upper_left;
            l.pixel_center_integer = s.pixel_center_integer;
            l.uses_frag_coord = l.uses_frag_coord || s.uses_frag_coord;
        }
        // One shader asking for early tests is enough.
        l.early_fragment_tests = l.early_fragment_tests || s.early_fragment_tests;
    }
}

// Dereferences take their variable's (possibly resized) type, array dereferences the element.
class array_resize_visitor : public ir_hierarchical_visitor {
public:
    gl_glsl_program *prog;
    uint32_t vertices;
    bool geometry;
    array_resize_visitor(gl_glsl_program *p, uint32_t n, bool gs) : prog(p), vertices(n), geometry(gs) {}

    ir_visitor_status visit_variable(ir_variable *v) override {
        if (v->mode() != ir_var_shader_in || !v->type->is_array()) return walk_continue;
        // Outside the geometry stage the size is imposed, whatever was declared. Patch inputs are
        // left alone, as they hold one value per patch and not one per vertex.
        if (!geometry) {
            if (v->has_bit(ir_var_bits::patch)) return walk_continue;
            v->type = glsl_type_lookup_array(v->type->element, vertices);
            v->max_access = static_cast<int32_t>(vertices) - 1;
            return walk_continue;
        }
        // With 3 vertices, an unsized array used up to index 2 becomes length 3; a declared length
        // of 4 is a size error, and an unsized array used at index 3 is an access error.
        if (v->type->length != 0 && v->type->length != vertices) {
            link_report_error(prog, LM_GS_ARRAY_SIZE, v->name, v->type->length, vertices);
        } else if (v->max_access < static_cast<int32_t>(vertices)) {
            v->type = glsl_type_lookup_array(v->type->element, vertices);
            v->max_access = static_cast<int32_t>(vertices) - 1;
        } else {
            link_report_error(prog, LM_GS_ARRAY_ACCESS, v->max_access, v->name, static_cast<int>(vertices));
        }
        return walk_continue;
    }
    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        // Reads the variable's type at this moment, so the declaration has to be visited before
        // its uses.
        d->type = d->var->type;
        return walk_continue;
    }
    ir_visitor_status leave_dereference_array(ir_dereference_array *d) override {
        // Done on leaving, when the inner dereference already has its new type: for p[i][j], p[i]
        // is corrected first. Indexing a vector or matrix keeps its type.
        if (d->array->type->is_array()) d->type = d->array->type->element;
        return walk_continue;
    }
};

class find_assignment_visitor : public ir_hierarchical_visitor {
public:
    const char *name;
    bool found = false;
    explicit find_assignment_visitor(const char *n) : name(n) {}

    // Compares names, so different variables with the same name all count. A null value, or one
    // that refers to no variable, gives false.
    bool names(ir_rvalue *value) const {
        ir_variable *v = value ? value->referenced_variable() : nullptr;
        return v && strcmp(v->name, name) == 0;
    }
    ir_visitor_status enter_assignment(ir_assignment *a) override {
        if (names(a->lhs)) {
            found = true;
            return walk_stop;
        }
        return walk_continue_with_parent;
    }
    ir_visitor_status enter_call(ir_call *call) override {
        ir_for_each_call_argument(call, [&](ir_variable *formal, ir_rvalue *actual) {
            // The earlier result is part of the test, so a later argument can't reset a hit. An
            // argument counts when its formal parameter is written, as with out and inout.
            found = found || (ir_param_is_written(formal) && names(actual));
            return found;
        });
        if (found) return walk_stop;
        // A call also writes the variable that receives its return value.
        if (call->return_storage && names(call->return_storage)) {
            found = true;
            return walk_stop;
        }
        return walk_continue_with_parent;
    }
};

// Finds a dereference of the variable of that name, or of that very variable when one is given.
class find_deref_visitor : public ir_hierarchical_visitor {
public:
    const char *name;
    const ir_variable *var;
    bool found = false;
    find_deref_visitor(const char *n, const ir_variable *v) : name(n), var(v) {}
    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        // With var given, identity decides and the name is ignored, which keeps apart variables
        // that share a name.
        if (var ? d->var != var : strcmp(d->var->name, name) != 0) return walk_continue;
        found = true;
        return walk_stop;
    }
};

class barrier_use_visitor : public ir_hierarchical_visitor {
public:
    gl_glsl_program *prog;
    // Both flags describe the function being walked; leaving a function clears them, so a return
    // in a helper does not affect main.
    bool in_main = false, after_return = false;
    int depth = 0;
    explicit barrier_use_visitor(gl_glsl_program *p) : prog(p) {}

    ir_visitor_status enter_function(ir_function *f) override {
        if (strcmp(f->name, "main") == 0) in_main = true;
        return walk_continue;
    }
    ir_visitor_status leave_function(ir_function *) override {
        in_main = after_return = false;
        return walk_continue;
    }
    ir_visitor_status leave_return(ir_return *) override {
        // Set by a return at any depth: after "if (x) return;" a barrier in main is refused even
        // though depth is back to 0.
        after_return = true;
        return walk_continue;
    }
    ir_visitor_status enter_if(ir_if *) override { return ++depth, walk_continue; }
    ir_visitor_status leave_if(ir_if *) override { return --depth, walk_continue; }
    ir_visitor_status enter_loop(ir_loop *) override { return ++depth, walk_continue; }
    ir_visitor_status leave_loop(ir_loop *) override { return --depth, walk_continue; }
    ir_visitor_status enter_call(ir_call *call) override {
        // A user's own function called barrier passes, since calls_builtin is tested as well as
        // the name.
        if (!call->calls_builtin || strcmp(call->callee_name(), "barrier") != 0) return walk_continue;
        const char *problem = !in_main       ? LM_BARRIER_OUTSIDE_MAIN
                              : after_return ? LM_BARRIER_AFTER_RETURN
                              : depth != 0   ? LM_BARRIER_IN_FLOW
                                             : nullptr;
        if (!problem) return walk_continue;
        // The message goes in as an argument, so a percent sign in it would not be read as a
        // format.
        link_report_error(prog, "%s", problem);
        return walk_stop;
    }
};

class find_emit_vertex_visitor : public ir_hierarchical_visitor {
public:
    int max_stream;
    // 0 can mean that none was found, because stream 0 passes the check as long as max_stream is
    // not negative.
    int invalid_stream = 0;
    bool invalid_is_emit = false;
    bool end_primitive_found = false;
    bool nonzero_stream = false;
    explicit find_emit_vertex_visitor(int m) : max_stream(m) {}

    ir_visitor_status check(ir_rvalue *stream, bool emit) {
        // A missing stream, or one that does not evaluate to a constant, counts as 0. max_stream
        // is the highest allowed value: with 3, stream 3 passes and 4 stops the walk.
        ir_constant *k = stream ? stream->evaluate_constant(nullptr) : nullptr;
        const int s = k ? k->value.i[0] : 0;
        if (s < 0 || s > max_stream) {
            invalid_stream = s;
            invalid_is_emit = emit;
            return walk_stop;
        }
        if (s != 0) nonzero_stream = true;
        return walk_continue;
    }
    ir_visitor_status leave_emit_vertex(ir_emit_vertex *e) override { return check(e->stream, true); }
    ir_visitor_status leave_end_primitive(ir_end_primitive *e) override {
        // Noted before the check, so it is set even when this stream is invalid.
        end_primitive_found = true;
        return check(e->stream, false);
    }
};

class dynamic_sampler_indexing_visitor : public ir_hierarchical_visitor {
public:
    bool found = false;
    ir_visitor_status enter_dereference_array(ir_dereference_array *d) override {
        ir_variable *v = d->array->referenced_variable();
        // The type of the whole variable is tested, not that of the element, and an index counts
        // as dynamic when it does not evaluate to a constant.
        if (v && glsl_type_has_sampler(v->type) && !d->index->evaluate_constant(nullptr)) {
            found = true;
            return walk_stop;
        }
        return walk_continue;
    }
};

// The block type with every unsized array member sized by its largest index used, or null
// when no member is unsized.
const glsl_type_desc *sized_block(const glsl_type_desc *block, const int32_t *max_access) {
    // Works on a copy of the members, so the type passed in stays unchanged for its other users.
    std::vector<glsl_struct_field> fields(block->members, block->members + block->length);
    bool changed = false;
    for (size_t i = 0; i < fields.size(); i++) {
        const glsl_type_desc *t = fields[i].type;
        if (!t->is_array() || t->length != 0) continue;
        // A largest index of 4 gives length 5; without a table the length is 1.
        const int32_t largest = max_access ? max_access[i] : 0;
        fields[i].type = glsl_type_lookup_array(t->element, static_cast<unsigned>(largest + 1));
        changed = true;
    }
    if (!changed) return nullptr;
    return glsl_type_lookup_interface(fields.data(), block->length, block->block_packing, block->name);
}

// The same array levels around a new innermost element type.
const glsl_type_desc *rewrap_arrays(const glsl_type_desc *t, const glsl_type_desc *element) {
    // The recursion reaches the innermost element first and puts each length back on the way out,
    // so B[2][3] around a new element C becomes C[2][3].
    if (!t->is_array()) return element;
    return glsl_type_lookup_array(rewrap_arrays(t->element, element), t->length);
}

}  // namespace

void link_merge_stage_layouts(gl_glsl_program *prog, gl_shader *linked, gl_shader **shaders, uint32_t count) {
    // Each merge runs whatever the stage is: it first resets its own fields in linked->layout and
    // then returns if the stage is not its own, so those fields keep no stale values. A conflict
    // in one merge does not stop the others.
    merge_fragment_layout(prog, linked, shaders, count);
    merge_tcs_layout(prog, linked, shaders, count);
    merge_tes_layout(prog, linked, shaders, count);
    merge_geometry_layout(prog, linked, shaders, count);
    merge_compute_layout(prog, linked, shaders, count);
}

uint32_t link_gs_input_vertices(GLenum input_primitive) {
    switch (input_primitive) {
    case GL_POINTS: return 1;
    case GL_LINES: return 2;
    case GL_LINES_ADJACENCY: return 4;
    case GL_TRIANGLES_ADJACENCY: return 6;
    // Covers GL_TRIANGLES and whatever else is passed, including the value for an undeclared
    // primitive.
    default: return 3;
    }
}

void link_size_geometry_inputs(gl_glsl_program *prog, gl_shader *linked, uint32_t vertices) {
    // true selects the geometry rules, where a wrong declared size is reported and not replaced.
    array_resize_visitor v(prog, vertices, true);
    v.run(linked->ir);
}

void link_size_tes_input_arrays(glsl_compiler_context *ctx, gl_glsl_program *prog) {
    gl_shader *tes = prog->linked_shaders[STAGE_TESS_EVAL];
    if (!tes) return;
    gl_shader *tcs = prog->linked_shaders[STAGE_TESS_CTRL];
    // The input patch has as many vertices as the control stage puts out, so that stage's layout
    // must be merged first. Without a control stage the patch size is set through the API, and the
    // arrays take the limit.
    const uint32_t n = tcs ? tcs->layout.tcs_vertices_out : static_cast<uint32_t>(ctx->limits.max_patch_vertices);
    array_resize_visitor v(prog, n, false);
    v.run(tes->ir);
}

void link_size_arrays(gl_shader *linked) {
    // Implicitly sized arrays take the largest index used; members of unnamed blocks are kept
    // in step with the variables that stand for them.
    struct block_members {
        const glsl_type_desc *block;
        std::vector<ir_variable *> vars;
    };
    std::vector<block_members> blocks;
    link_each_variable(linked->ir, [&](ir_variable *v) {
        // A largest index of 5 gives length 6. This comes first, since the steps below read the
        // updated v->type.
        if (v->type->is_array() && v->type->length == 0)
            v->type = glsl_type_lookup_array(v->type->element, static_cast<unsigned>(v->max_access + 1));
        const glsl_type_desc *bare = v->type->without_array();
        // The variable is the block itself or an array of it. Its iface_type and innermost type
        // must stay the same pointer, as this test relies on it, so both are replaced together;
        // rewrap_arrays keeps the instance dimensions.
        if (v->iface_type && bare == v->iface_type) {
            if (const glsl_type_desc *sized = sized_block(bare, v->member_max_access)) {
                v->iface_type = sized;
                v->type = rewrap_arrays(v->type, sized);
            }
            return;
        }
        if (v->iface_type && bare != v->iface_type) {
            const int index = glsl_type_field_index(v->iface_type, v->name);
            if (index < 0) return;
            block_members *b = nullptr;
            // Variables are grouped by the pointer of their block type. b points into the vector
            // and is good until the next push_back, so it is looked up again for each variable.
            for (block_members &m : blocks)
                if (m.block == v->iface_type) b = &m;
            if (!b) {
                // One slot per member, null where no variable stands for it.
                blocks.push_back({v->iface_type, std::vector<ir_variable *>(v->iface_type->length, nullptr)});
                b = &blocks.back();
            }
            b->vars[static_cast<size_t>(index)] = v;
        }
    });
    // Waits until the walk is over, because a new block type needs the final types of all its
    // members.
    for (block_members &b : blocks) {
        std::vector<glsl_struct_field> fields(b.block->members, b.block->members + b.block->length);
        bool changed = false;
        for (size_t i = 0; i < fields.size(); i++) {
            if (b.vars[i] && fields[i].type != b.vars[i]->type) {
                fields[i].type = b.vars[i]->type;
                changed = true;
            }
        }
        if (!changed) continue;
        const glsl_type_desc *t =
            glsl_type_lookup_interface(fields.data(), b.block->length, b.block->block_packing, b.block->name);
        // The block's variables all move to the new type, also those whose own type did not
        // change, so they still share one iface_type.
        for (ir_variable *v : b.vars)
            if (v) v->iface_type = t;
    }
}

void link_check_barrier_use(gl_glsl_program *prog, gl_shader *linked) {
    barrier_use_visitor v(prog);
    v.run(linked->ir);
}

bool link_list_writes(exec_node_list *list, const char *name) {
    find_assignment_visitor v(name);
    v.run(list);
    return v.found;
}

bool link_list_refers_to(exec_node_list *list, const char *name) {
    find_deref_visitor v(name, nullptr);
    v.run(list);
    return v.found;
}

bool link_list_refers_to_variable(exec_node_list *list, const ir_variable *var) {
    // var must not be null: its name is read here although the visitor compares by identity.
    find_deref_visitor v(var->name, var);
    v.run(list);
    return v.found;
}

void link_scan_clip_outputs(gl_glsl_program *prog, gl_shader *sh, uint8_t *used, uint32_t *size) {
    *size = 0;
    // Clip outputs are not tracked for ES or below version 130; both results are 0.
    if (prog->is_es || prog->language_version < 130) {
        *used = 0;
        return;
    }
    // The two outputs exclude each other, so writing both in one stage is an error, whether or not
    // the writes are reached at run time.
    const bool vertex = link_list_writes(sh->ir, "gl_ClipVertex");
    const bool distance = link_list_writes(sh->ir, "gl_ClipDistance");
    if (vertex && distance) {
        link_report_error(prog, LM_CLIP_BOTH, link_stage_name(sh->stage));
        return;
    }
    *used = distance;
    // The size is the length of the variable's type and does not depend on a write; it stays 0
    // without a symbol table or the variable. An implicit size must be settled before this call.
    if (ir_variable *v = sh->symbols ? sh->symbols->get_variable("gl_ClipDistance") : nullptr) *size = v->type->length;
}

void link_check_vertex_stage(gl_glsl_program *prog, gl_shader *sh) {
    if (!sh) return;
    // From ES 300 and desktop 140 on, a missing write to gl_Position is accepted. Below that it
    // ends the check before the clip scan, with a warning on ES and an error elsewhere.
    if (prog->language_version < (prog->is_es ? 300u : 140u) && !link_list_writes(sh->ir, "gl_Position")) {
        if (prog->is_es)
            link_report_warning(prog, LM_NO_POSITION_ES);
        else
            link_report_error(prog, LM_NO_POSITION);
        return;
    }
    gl_program_stage_results &r = prog->stage_results;
    link_scan_clip_outputs(prog, sh, &r.vs_uses_clip_distance, &r.vs_clip_distance_array_size);
}

void link_check_fragment_stage(gl_glsl_program *prog, gl_shader *sh) {
    if (!sh) return;
    // Each name is searched for on its own in the whole list, so writes in separate branches also
    // collide.
    if (link_list_writes(sh->ir, "gl_FragColor") && link_list_writes(sh->ir, "gl_FragData"))
        link_report_error(prog, LM_FRAGCOLOR_AND_DATA);
}

void link_check_geometry_streams(glsl_compiler_context *ctx, gl_glsl_program *prog) {
    gl_shader *gs = prog->linked_shaders[STAGE_GEOMETRY];
    if (!gs) return;
    // The limit is a count, so the highest stream is one less: 4 streams allow 0 to 3.
    find_emit_vertex_visitor v(ctx->limits.max_vertex_streams - 1);
    v.run(gs->ir);
    if (v.invalid_stream != 0)
        link_report_error(prog, LM_INVALID_STREAM, v.invalid_is_emit ? "EmitStreamVertex" : "EndStreamPrimitive",
                          v.invalid_stream, v.max_stream);
    gl_program_stage_results &r = prog->stage_results;
    r.gs_uses_end_primitive = v.end_primitive_found;
    r.gs_uses_streams = v.nonzero_stream;
    // Reads the output type stored by merge_geometry_layout, which has to run first.
    if (v.nonzero_stream && r.gs_output_type != GL_POINTS) link_report_error(prog, LM_STREAMS_NEED_POINTS);
}

bool link_check_sampler_indexing(glsl_compiler_context *ctx, gl_glsl_program *prog) {
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        gl_shader *sh = prog->linked_shaders[s];
        if (!sh) continue;
        dynamic_sampler_indexing_visitor v;
        v.run(sh->ir);
        if (!v.found) continue;
        // The stage's own option decides: an error ends the check with false, while a warning lets
        // the loop go on to the next stage.
        if (ctx->limits.compiler_options[s].emit_no_indirect_uniform) {
            link_report_error(prog, LM_SAMPLER_INDEXING, prog->is_es ? "ES" : "", prog->language_version);
            return false;
        }
        link_report_warning(prog, LM_SAMPLER_INDEXING, prog->is_es ? "ES" : "", prog->language_version);
    }
    return true;
}

void link_record_frag_depth_layout(gl_glsl_program *prog) {
    gl_shader *fs = prog->linked_shaders[STAGE_FRAGMENT];
    if (!fs) return;
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*fs->ir)) {
        ir_variable *v = ir->as_variable();
        if (v && v->mode() == ir_var_shader_out && strcmp(v->name, "gl_FragDepth") == 0) {
            // The first output of that name decides; if there is none, the stored layout is left
            // as it was.
            prog->stage_results.fragment_depth_layout = static_cast<GLenum>(v->depth_layout());
            return;
        }
    }
}
