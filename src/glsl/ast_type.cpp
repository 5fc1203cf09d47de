// Qualifier merging and the stand-alone stage layout declarations.
#include <string.h>

#include "gl/vorn_gl.h"
#include "glsl/ast.h"
#include "glsl/glsl_compile_state.h"
#include "glsl/glsl_symbol_registry.h"
#include "glsl/glsl_types.h"
#include "glsl/ir.h"
#include "glsl/glsl_version.h"

namespace {

// Explicit streams come from the extension or from desktop GLSL 4.00 and up. An ES shader gets
// them through the extension alone, whatever its version number.
bool explicit_streams(const glsl_compile_state *state) {
    return glsl_ext_enabled(state, GLSL_EXT_ARB_gpu_shader5) ||
           (!state->es_shader && state->effective_version() >= 400);
}

// Conflicting values of one layout field: error and false; else the value is copied.
template <typename T>
bool merge_value(const glsl_source_location *loc, glsl_compile_state *state, uint64_t flag,
                 uint64_t t_flags, uint64_t q_flags, T *t_value, T q_value, const char *message) {
    if (!(q_flags & flag)) return true;
    if ((t_flags & flag) && *t_value != q_value) {
        glsl_report_error(loc, state, "%s", message);
        return false;
    }
    *t_value = q_value;
    return true;
}

}  // namespace

// Folds q, the later qualifiers, into this set. Until the OR of q.flags near the end, has() on
// this set tells what was present before q, and the steps in between depend on that. A true result
// does not mean that nothing was reported: a stream out of range is logged and the merge still
// goes on.
bool ast_qualifier_set::merge(const glsl_source_location *loc, glsl_compile_state *state,
                              const ast_qualifier_set &q) {
    // These bits may occur on both sides; a bit outside this mask that is set in both is an error.
    // So binding 1 followed by binding 2 passes and ends as 2, while a second explicit location is
    // refused.
    uint64_t allowed_duplicates = AST_Q_ROW_MAJOR | AST_Q_COLUMN_MAJOR | AST_Q_STD140 |
                                  AST_Q_SHARED | AST_Q_PACKED | AST_Q_EXPLICIT_BINDING |
                                  AST_Q_EXPLICIT_OFFSET;
    // A geometry shader set can hold AST_Q_STREAM without the source having named a stream,
    // because the block below fills in a default. Without this exemption a later explicit stream
    // would be refused as a duplicate.
    if (state->stage == STAGE_GEOMETRY) allowed_duplicates |= AST_Q_STREAM;
    // This runs before any field is written, so a refused duplicate leaves the set as it was.
    if ((flags & q.flags) & ~allowed_duplicates) {
        glsl_report_error(loc, state, "duplicate layout qualifiers used");
        return false;
    }
    if (q.has(AST_Q_PRIM_TYPE)) {
        if (has(AST_Q_PRIM_TYPE) && prim_type != q.prim_type) {
            glsl_report_error(loc, state, "conflicting primitive type qualifiers used");
            return false;
        }
        prim_type = q.prim_type;
    }
    if (q.has(AST_Q_MAX_VERTICES)) {
        if (has(AST_Q_MAX_VERTICES) && max_vertices != q.max_vertices) {
            glsl_report_error(loc, state,
                              "geometry shader set conflicting max_vertices (%d and %d)",
                              max_vertices, q.max_vertices);
            return false;
        }
        max_vertices = q.max_vertices;
    }
    if (q.has(AST_Q_INVOCATIONS)) {
        if (has(AST_Q_INVOCATIONS) && invocations != q.invocations) {
            glsl_report_error(loc, state, "geometry shader set conflicting invocations (%d and %d)",
                              invocations, q.invocations);
            return false;
        }
        invocations = q.invocations;
    }
    // Streams are resolved here for geometry shaders only. With a limit of 4, stream 3 is accepted
    // and stream 4 is reported as 4 > 3.
    if (state->stage == STAGE_GEOMETRY && explicit_streams(state)) {
        const int32_t max = static_cast<int32_t>(state->limits.max_vertex_streams);
        if (q.has(AST_Q_STREAM) && q.stream >= max)
            glsl_report_error(loc, state,
                              "`stream' value is larger than MAX_VERTEX_STREAMS - 1 (%d > %d)",
                              q.stream, max - 1);
        if (has(AST_Q_EXPLICIT_STREAM) && stream >= max)
            glsl_report_error(loc, state,
                              "`stream' value is larger than MAX_VERTEX_STREAMS - 1 (%d > %d)",
                              stream, max - 1);
        if (has(AST_Q_EXPLICIT_STREAM)) {
            if (q.has(AST_Q_EXPLICIT_STREAM))
                glsl_report_error(loc, state, "duplicate layout `stream' qualifier");
        } else if (q.has(AST_Q_STREAM)) {
            flags |= AST_Q_STREAM;
            stream = q.stream;
        } else if (!has(AST_Q_STREAM) && has(AST_Q_OUT)) {
            flags |= AST_Q_STREAM;
            stream = state->out_qualifier->stream;
        }
    }
    if (q.has(AST_Q_VERTICES)) {
        if (has(AST_Q_VERTICES) && vertices != q.vertices) {
            glsl_report_error(loc, state,
                              "tessellation control shader set conflicting vertices (%d and %d)",
                              vertices, q.vertices);
            return false;
        }
        vertices = q.vertices;
    }
    if (!merge_value(loc, state, AST_Q_VERTEX_SPACING, flags, q.flags, &vertex_spacing,
                     q.vertex_spacing, "conflicting vertex spacing used") ||
        !merge_value(loc, state, AST_Q_ORDERING, flags, q.flags, &ordering, q.ordering,
                     "conflicting ordering used") ||
        !merge_value(loc, state, AST_Q_POINT_MODE, flags, q.flags, &point_mode, q.point_mode,
                     "conflicting point mode used"))
        return false;
    // The later matrix layout or block packing wins.
    if (q.has(AST_Q_ROW_MAJOR | AST_Q_COLUMN_MAJOR)) flags &= ~(AST_Q_ROW_MAJOR | AST_Q_COLUMN_MAJOR);
    // Clearing the whole group first keeps at most one old packing from lingering beside the new
    // one: std140 followed by shared loses the std140 bit here and gains shared in the OR below,
    // instead of holding both.
    if (q.has(AST_Q_STD140 | AST_Q_SHARED | AST_Q_PACKED))
        flags &= ~(AST_Q_STD140 | AST_Q_SHARED | AST_Q_PACKED);
    for (int i = 0; i < 3; i++) {
        // The shift relies on the X, Y and Z size flags being consecutive bits in that order,
        // matching indexes 0, 1 and 2 of local_size.
        const uint64_t f = AST_Q_LOCAL_SIZE_X << i;
        if (!q.has(f)) continue;
        if (has(f) && local_size[i] != q.local_size[i]) {
            glsl_report_error(loc, state,
                              "compute shader set conflicting values for local_size_%c (%d and %d)",
                              'x' + i, static_cast<int>(local_size[i]),
                              static_cast<int>(q.local_size[i]));
            return false;
        }
        local_size[i] = q.local_size[i];
    }
    // This has to follow the group clearing above, which would otherwise wipe the layout and
    // packing bits q has just brought. It also has to follow the default stream choice, which asks
    // whether this set had a stream before q.
    flags |= q.flags;
    if (q.has(AST_Q_EXPLICIT_LOCATION)) location = q.location;
    if (q.has(AST_Q_EXPLICIT_INDEX)) index = q.index;
    if (q.has(AST_Q_EXPLICIT_BINDING)) binding = q.binding;
    if (q.has(AST_Q_EXPLICIT_OFFSET)) offset = q.offset;
    // Precision is guarded by its own "none" value instead of a flag, so a q without a precision
    // keeps the earlier one.
    if (q.precision != ast_precision_none) precision = q.precision;
    // Format and base type are copied under one flag, so the pair always comes from the same
    // qualifier.
    if (q.has(AST_Q_EXPLICIT_IMAGE_FORMAT)) {
        image_format = q.image_format;
        image_base_type = q.image_base_type;
    }
    // A null list means q names no subroutines and must not erase a list merged earlier.
    if (q.subroutine_list) subroutine_list = q.subroutine_list;
    return true;
}

// The node gets the vertex count of q, the declaration at hand, not the merged value, so that its
// emit_ir can compare the two. It is made whatever merge returned; the result reports the merge
// alone. In other stages *node is left as the caller set it.
bool ast_qualifier_set::merge_output_layout(const glsl_source_location *loc,
                                            glsl_compile_state *state, const ast_qualifier_set &q,
                                            ast_node **node) {
    const bool ok = merge(loc, state, q);
    if (state->stage == STAGE_TESS_CTRL)
        *node = ast_new<ast_tcs_output_layout>(state, *loc, static_cast<uint32_t>(q.vertices));
    return ok;
}

// Unlike merge, this accepts repeated qualifiers as long as their values agree. Each stage sets
// the mask of flags it takes, and *node is written only when a geometry or compute declaration is
// the first of its kind, so the caller must initialise it.
bool ast_qualifier_set::merge_input_layout(const glsl_source_location *loc,
                                           glsl_compile_state *state, const ast_qualifier_set &q,
                                           ast_node **node) {
    uint64_t allowed = 0;
    bool create_gs = false, create_cs = false;
    const uint64_t local_sizes = AST_Q_LOCAL_SIZE_X | AST_Q_LOCAL_SIZE_Y | AST_Q_LOCAL_SIZE_Z;
    switch (state->stage) {
    case STAGE_TESS_EVAL:
        if (q.has(AST_Q_PRIM_TYPE) && q.prim_type != GL_TRIANGLES && q.prim_type != GL_QUADS &&
            q.prim_type != GL_ISOLINES)
            glsl_report_error(loc, state, "invalid tessellation evaluation shader input primitive type");
        allowed = AST_Q_PRIM_TYPE | AST_Q_VERTEX_SPACING | AST_Q_ORDERING | AST_Q_POINT_MODE;
        break;
    case STAGE_GEOMETRY:
        if (q.has(AST_Q_PRIM_TYPE) && q.prim_type != GL_POINTS && q.prim_type != GL_LINES &&
            q.prim_type != GL_LINES_ADJACENCY && q.prim_type != GL_TRIANGLES &&
            q.prim_type != GL_TRIANGLES_ADJACENCY)
            glsl_report_error(loc, state, "invalid geometry shader input primitive type");
        // This must be worked out before the primitive type is recorded below, since has() would
        // then be true and no node would be made for the first declaration.
        create_gs = q.has(AST_Q_PRIM_TYPE) && !has(AST_Q_PRIM_TYPE);
        allowed = AST_Q_PRIM_TYPE | AST_Q_INVOCATIONS;
        break;
    case STAGE_FRAGMENT: allowed = AST_Q_EARLY_FRAGMENT_TESTS; break;
    case STAGE_COMPUTE:
        create_cs = q.has(local_sizes) && !has(local_sizes);
        allowed = local_sizes;
        break;
    default:
        glsl_report_error(loc, state,
                          "input layout qualifiers only valid in geometry, fragment and compute "
                          "shaders");
        break;
    }
    // In a stage handled by the default case the mask is still 0, so whatever flag q carries ends
    // here with false.
    if (q.flags & ~allowed) {
        glsl_report_error(loc, state, "invalid input layout qualifiers used");
        return false;
    }
    if (q.has(AST_Q_PRIM_TYPE)) {
        // A conflicting primitive is reported but does not stop the merge, and the first value
        // stays in force. Conflicting invocations below do return false.
        if (has(AST_Q_PRIM_TYPE) && prim_type != q.prim_type) {
            glsl_report_error(loc, state, "conflicting input primitive %s specified",
                              state->stage == STAGE_GEOMETRY ? "type" : "mode");
        } else if (!has(AST_Q_PRIM_TYPE)) {
            flags |= AST_Q_PRIM_TYPE;
            prim_type = q.prim_type;
        }
    }
    if (q.has(AST_Q_INVOCATIONS)) {
        if (has(AST_Q_INVOCATIONS) && invocations != q.invocations) {
            glsl_report_error(loc, state, "conflicting invocations counts specified");
            return false;
        }
        flags |= AST_Q_INVOCATIONS;
        invocations = q.invocations;
    }
    // This goes straight into the compile state; the flag is not added to this set.
    if (q.has(AST_Q_EARLY_FRAGMENT_TESTS)) state->fs_early_fragment_tests = 1;
    struct field {
        uint64_t flag;
        uint32_t *t;
        uint32_t q;
        const char *message;
    };
    // The table below needs uint32_t pointers, but point_mode is stored as a uint8_t. It is
    // widened into a local here and written back after the loop.
    uint32_t t_point = point_mode, q_point = q.point_mode;
    field fields[] = {
        {AST_Q_VERTEX_SPACING, &vertex_spacing, q.vertex_spacing, "conflicting vertex spacing specified"},
        {AST_Q_ORDERING, &ordering, q.ordering, "conflicting ordering specified"},
        {AST_Q_POINT_MODE, &t_point, q_point, "conflicting point mode specified"},
    };
    // The first declaration of a field sets it. Later ones are only compared, and on a mismatch
    // the error is reported and the first value kept.
    for (field &f : fields) {
        if (!q.has(f.flag)) continue;
        if (has(f.flag)) {
            if (*f.t != f.q) glsl_report_error(loc, state, "%s", f.message);
        } else {
            flags |= f.flag;
            *f.t = f.q;
        }
    }
    point_mode = static_cast<uint8_t>(t_point);
    if (create_gs) *node = ast_new<ast_gs_input_layout>(state, *loc, q.prim_type);
    if (create_cs) {
        // An axis the declaration leaves out counts as 1, so local_size_x = 8 alone gives the node
        // 8, 1, 1. The set itself records just the axes that were written.
        uint32_t size[3];
        for (int i = 0; i < 3; i++)
            size[i] = q.has(AST_Q_LOCAL_SIZE_X << i) ? q.local_size[i] : 1;
        // The record keeps the sizes too: the conversion compares later declarations with it.
        for (int i = 0; i < 3; i++)
            if (q.has(AST_Q_LOCAL_SIZE_X << i)) local_size[i] = q.local_size[i];
        flags |= q.flags & local_sizes;
        *node = ast_new<ast_cs_input_layout>(state, *loc, size);
    }
    return true;
}

// The unsized per-vertex arrays declared before a stage layout take the size it gives: the
// inputs of a geometry shader (gl_in too), the outputs without `patch' of a tessellation
// control shader. The built-in gl_out stays unsized for the linker, which sizes it after
// comparing the vertex counts of the program's shaders. One already accessed at that size or
// beyond keeps its type and is reported.
static void size_earlier_per_vertex_arrays(exec_node_list *instructions, glsl_compile_state *state,
                                           const glsl_source_location *loc, bool geometry,
                                           uint32_t size) {
    const uint32_t mode = geometry ? ir_var_shader_in : ir_var_shader_out;
    // The list holds what has been emitted so far, so this reaches only variables declared ahead
    // of the layout. Arrays that already have a length are skipped and keep it.
    for (exec_node *n = instructions->head(); !n->is_tail_sentinel(); n = n->next) {
        ir_variable *v = ir_instruction::from_link(n)->as_variable();
        if (!v || v->mode() != mode || !v->type->is_array() || v->type->length != 0) continue;
        if (!geometry && (v->has_bit(ir_var_bits::patch) || v->declaration_origin() == ir_var_declared_implicitly))
            continue;
        // The highest index used must lie below the new size. With size 3, an access to element 2
        // lets the array become three long, while an access to element 3 is reported and the type
        // stays unsized.
        const uint32_t element = static_cast<uint32_t>(v->max_access);
        if (element < size)
            v->type = glsl_type_lookup_array(v->type->element, size);
        else if (geometry)
            glsl_report_error(loc, state,
                              "this geometry shader input layout implies %u vertices, but an "
                              "access to element %u of input `%s' already exists",
                              size, element, v->name);
        else
            glsl_report_error(loc, state,
                              "this tessellation control shader output layout specifies %u "
                              "vertices, but an access to element %u of output `%s' already "
                              "exists",
                              size, element, v->name);
    }
}

// The stage layout nodes record the stage's layout when the tree is converted, check it
// against earlier declarations and size the per-vertex arrays declared before them.
ir_rvalue *ast_tcs_output_layout::emit_ir(exec_node_list *instructions, glsl_compile_state *state) {
    glsl_source_location loc = get_location();
    if (state->tcs_output_vertices_specified &&
        static_cast<uint32_t>(state->out_qualifier->vertices) != vertices) {
        glsl_report_error(&loc, state,
                          "tessellation control shader output layout does not match previous "
                          "declaration");
        return nullptr;
    }
    // A recorded size of 0 means that no output has fixed one yet, so there is nothing to compare.
    if (state->tcs_output_size && state->tcs_output_size != vertices) {
        glsl_report_error(&loc, state,
                          "this tessellation control shader output layout specifies %u vertices, "
                          "but a previous output is declared with size %u",
                          vertices, state->tcs_output_size);
        return nullptr;
    }
    state->tcs_output_vertices_specified = 1;
    size_earlier_per_vertex_arrays(instructions, state, &loc, false, vertices);
    return nullptr;
}

// Turns the primitive into a vertex count and applies it to the unsized inputs, after checking it
// against the earlier layout and the earlier sized inputs.
ir_rvalue *ast_gs_input_layout::emit_ir(exec_node_list *instructions, glsl_compile_state *state) {
    glsl_source_location loc = get_location();
    // The final 3 covers triangles and also any primitive not listed, so a newly accepted
    // primitive with another vertex count needs its own case here.
    const uint32_t n = prim_type == GL_POINTS               ? 1
                       : prim_type == GL_LINES              ? 2
                       : prim_type == GL_LINES_ADJACENCY    ? 4
                       : prim_type == GL_TRIANGLES_ADJACENCY ? 6
                                                             : 3;
    if (state->gs_input_prim_type_specified && state->in_qualifier->prim_type != prim_type) {
        glsl_report_error(&loc, state,
                          "geometry shader input layout does not match previous declaration");
        return nullptr;
    }
    // For example, an input already declared with size 3 clashes with a lines layout, which
    // implies 2. A recorded size of 0 skips the test.
    if (state->gs_input_size && state->gs_input_size != n) {
        glsl_report_error(&loc, state,
                          "this geometry shader input layout implies %u vertices per primitive, "
                          "but a previous input is declared with size %u",
                          n, state->gs_input_size);
        return nullptr;
    }
    state->gs_input_prim_type_specified = 1;
    size_earlier_per_vertex_arrays(instructions, state, &loc, true, n);
    return nullptr;
}

// A mismatch with an earlier size stops the conversion, but a size over a limit is only reported:
// the size is still recorded and gl_WorkGroupSize still declared, so later uses of the name can be
// resolved.
ir_rvalue *ast_cs_input_layout::emit_ir(exec_node_list *instructions, glsl_compile_state *state) {
    glsl_source_location loc = get_location();
    if (state->cs_input_local_size_specified) {
        for (int i = 0; i < 3; i++)
            if (state->cs_input_local_size[i] != local_size[i]) {
                glsl_report_error(&loc, state,
                                  "compute shader input layout does not match previous "
                                  "declaration");
                return nullptr;
            }
    }
    // The product is 64 bits wide because sizes such as 65536 and 65536 multiply to 2^32, which
    // would wrap to 0 in 32 bits and pass the limit test.
    uint64_t product = 1;
    for (int i = 0; i < 3; i++) {
        if (local_size[i] > state->limits.max_compute_work_group_size[i]) {
            glsl_report_error(&loc, state, "local_size_%c exceeds MAX_COMPUTE_WORK_GROUP_SIZE (%d)",
                              'x' + i, static_cast<int>(state->limits.max_compute_work_group_size[i]));
            break;
        }
        product *= local_size[i];
        // Testing after each factor stops the multiplication as soon as the limit is passed, and
        // at most one product error is reported.
        if (product > state->limits.max_compute_work_group_invocations) {
            glsl_report_error(&loc, state,
                              "product of local_sizes exceeds MAX_COMPUTE_WORK_GROUP_INVOCATIONS "
                              "(%d)",
                              static_cast<int>(state->limits.max_compute_work_group_invocations));
            break;
        }
    }
    state->cs_input_local_size_specified = 1;
    for (int i = 0; i < 3; i++) state->cs_input_local_size[i] = local_size[i];

    // The declared size becomes the built-in constant gl_WorkGroupSize.
    ir_variable *v = ir_new<ir_variable>(state->symbols, &glsl_type_uvec3, "gl_WorkGroupSize", ir_var_auto);
    // Two separate constants are built, one for constant_val and one for constant_init, so the
    // variable's two fields do not share a node. Both are created with the variable as their
    // allocation parent.
    ir_constant *value = v ? ir_constant::zero_of_type(v, &glsl_type_uvec3) : nullptr;
    ir_constant *init = v ? ir_constant::zero_of_type(v, &glsl_type_uvec3) : nullptr;
    // If an allocation fails the built-in is not declared, though the size has already been
    // recorded in the state.
    if (!value || !init) return nullptr;
    for (int i = 0; i < 3; i++) value->value.u[i] = init->value.u[i] = local_size[i];
    v->set_declaration_origin(ir_var_declared_implicitly);
    v->set_read_only(true);
    v->constant_val = value;
    v->constant_init = init;
    v->set_bit(ir_var_bits::has_initializer, true);
    // The variable goes into the instruction list as a declaration and into the symbol table so
    // that code converted afterwards can find it by name. Its fields are filled in before either
    // can expose it.
    instructions->append_node(v);
    state->symbols->add_variable(v);
    return nullptr;
}
