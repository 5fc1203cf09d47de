// Interface blocks: uniform, buffer, input and output blocks, and the built-in per-vertex blocks.
#include "glsl/ast_to_ir_internal.h"

#include <string.h>

#include <vector>

#include "glsl/glsl_symbol_registry.h"
#include "glsl/ir_visitor.h"

namespace ast_conversion {

namespace {

// Whether a variable of the mode with the block type is used anywhere in the list.
class interface_block_usage_visitor : public ir_hierarchical_visitor {
public:
    // Blocks are matched by the address of their type descriptor, so the caller must pass the same
    // pointer that the variables carry in iface_type.
    interface_block_usage_visitor(ir_variable_mode mode, const glsl_type_desc *block) : mode_(mode), block_(block) {}
    // Nothing resets this to false, so each search needs a fresh visitor.
    bool found = false;
    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        // The mode is tested as well as the block type, so a use of an input block does not count
        // as a use of an output block.
        if (d->var->mode() == mode_ && d->var->iface_type == block_) {
            found = true;
            // One use settles the question: walk_stop ends the walk inside this instruction, and
            // run_over then leaves its own loop.
            return walk_stop;
        }
        return walk_continue;
    }
    // Walks the top-level instructions one by one and lets the hierarchical walk descend into
    // each; an empty list gives false.
    bool run_over(exec_node_list *ins) {
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*ins))
            if (ir->accept_hierarchical(this) == walk_stop) break;
        return found;
    }

private:
    ir_variable_mode mode_;
    const glsl_type_desc *block_;
};

// Takes every variable of the block type and mode out of the list and the symbol table.
void remove_block_variables(conversion *c, exec_node_list *ins, const glsl_type_desc *block, ir_variable_mode mode,
                            bool report_redeclared, const glsl_source_location *loc) {
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*ins)) {
        ir_variable *v = ir->as_variable();
        // Instructions that are not variables, and variables of another block or of the other
        // direction, stay where they are.
        if (!v || v->iface_type != block || v->mode() != mode) continue;
        if (report_redeclared && v->declaration_origin() == ir_var_declared_normally)
            glsl_report_error(loc, c->st, "redeclaration of gl_PerVertex cannot follow a redeclaration of `%s'", v->name);
        // The name leaves the symbol table and the node leaves the list together; doing just one
        // would leave a name without a declaration, or a declaration no later lookup can find.
        c->st->symbols->disable_variable(v->name);
        v->unlink();
    }
}

}  // namespace

// Converts one block declaration in stages: mode and layout, the member fields, the checks against
// the built-in block for gl_PerVertex, the block type, and then the variables. A block with an
// instance name becomes a single variable of the block type; one without becomes a variable per
// member. Most errors are reported without stopping, so one pass can show several.
void interface_block_to_ir(conversion *c, exec_node_list *ins, ast_interface_block *ib) {
    glsl_compile_state *st = c->st;
    glsl_source_location loc = loc_of(ib);
    const ast_qualifier_set &q = ib->layout;
    if (st->current_function) glsl_report_error(&loc, st, "Interface block `%s' must be declared at global scope", ib->block_name);
    ir_variable_mode mode = ir_var_auto;
    const char *word = "UNKNOWN";
    // The first qualifier that matches decides the mode. With none of the four, the mode stays
    // ir_var_auto.
    if (q.has(AST_Q_IN)) mode = ir_var_shader_in, word = "in";
    else if (q.has(AST_Q_OUT)) mode = ir_var_shader_out, word = "out";
    else if (q.has(AST_Q_UNIFORM)) mode = ir_var_uniform, word = "uniform";
    else if (q.has(AST_Q_BUFFER)) mode = ir_var_buffer, word = "buffer";
    // Shared gives 1, packed gives 2 and everything else 0; shared wins if both flags are set.
    const uint32_t packing = q.has(AST_Q_SHARED) ? 1 : q.has(AST_Q_PACKED) ? 2 : 0;
    const uint32_t block_layout = q.has(AST_Q_ROW_MAJOR) ? GLSL_MATRIX_LAYOUT_ROW_MAJOR
                                  : q.has(AST_Q_COLUMN_MAJOR) ? GLSL_MATRIX_LAYOUT_COLUMN_MAJOR
                                                              : GLSL_MATRIX_LAYOUT_INHERITED;
    const bool redeclaring = strcmp(ib->block_name, "gl_PerVertex") == 0;
    const char *stage_name = glsl_stage_display_name(st->stage);

    // Members.
    std::vector<glsl_struct_field> fields;
    // The depth is raised just while the members are processed, so the increment and decrement
    // must stay paired around this call.
    ++st->struct_specifier_depth;
    glsl_process_member_declarations(c, ins, &ib->declarations, &loc, true, block_layout, redeclaring, mode, fields);
    --st->struct_specifier_depth;
    const unsigned count = unsigned(fields.size());

    // Names beginning with gl_ are reserved in GLSL, so the name checks run for the shader's own
    // blocks and are skipped for gl_PerVertex.
    if (!redeclaring) {
        glsl_check_identifier(c, &loc, ib->block_name);
        ir_variable *same = st->symbols->get_variable(ib->block_name);
        // A variable of this name is no clash when its type, with arrays stripped, is itself an
        // interface block.
        if (same && !same->type->without_array()->is_interface())
            glsl_report_error(&loc, st, "Block name `%s' is already used in the scope.", ib->block_name);
    }

    // The type of the built-in block being redeclared. It stays null for the shader's own blocks,
    // and for a gl_PerVertex that has nothing to redeclare.
    const glsl_type_desc *earlier = nullptr;
    if (redeclaring) {
        if (mode == ir_var_shader_in) {
            if (ir_variable *in = st->symbols->get_variable("gl_in")) earlier = in->iface_type;
            else glsl_report_error(&loc, st, "redeclaration of gl_PerVertex input not allowed in the %s shader", stage_name);
            if (!ib->instance_name || strcmp(ib->instance_name, "gl_in") != 0 || !ib->array_specifier)
                glsl_report_error(&loc, st, "gl_PerVertex input must be redeclared as gl_in[]");
        } else if (mode == ir_var_shader_out) {
            // Output members are normally visible by their own names, so gl_Position leads to the
            // block; where they sit behind the arrayed instance gl_out, that variable leads to it
            // instead.
            if (ir_variable *pos = st->symbols->get_variable("gl_Position")) earlier = pos->iface_type;
            else if (ir_variable *out = st->symbols->get_variable("gl_out")) earlier = out->iface_type;
            else glsl_report_error(&loc, st, "redeclaration of gl_PerVertex output not allowed in the %s shader", stage_name);
            if (st->stage == STAGE_TESS_CTRL) {
                if (!ib->instance_name || strcmp(ib->instance_name, "gl_out") != 0 || !ib->array_specifier)
                    glsl_report_error(&loc, st, "gl_PerVertex output must be redeclared as gl_out[]");
            } else if (ib->instance_name) {
                // Outside the tessellation control stage the output members are reached by bare
                // name, so an instance name is refused.
                glsl_report_error(&loc, st, "gl_PerVertex output may not be redeclared with an instance name");
            }
        } else {
            glsl_report_error(&loc, st, "gl_PerVertex must be declared as an input or an output");
            return;
        }
        // Without the earlier block there are no built-in members to compare with or copy from, so
        // no new type is made.
        if (!earlier) return;
        for (unsigned i = 0; i < count; ++i) {
            // Members are matched by name, so the redeclaration may list them in another order or
            // leave some out.
            const int k = glsl_type_field_index(earlier, fields[i].name);
            if (k < 0) {
                glsl_report_error(&loc, st, "redeclaration of gl_PerVertex must be a subset of the built-in members of gl_PerVertex");
                // An unknown member is reported and skipped, and the loop goes on to check the
                // rest.
                continue;
            }
            // The new member takes the built-in's location and interpolation settings. This must
            // come before the type lookup below, because the fields are what that type is made
            // from.
            const glsl_struct_field &e = earlier->members[k];
            fields[i].location = e.location;
            fields[i].interpolation = e.interpolation;
            fields[i].centroid = e.centroid;
            fields[i].sample = e.sample;
            fields[i].patch = e.patch;
        }
        // The list holds what has been converted so far, so a use found here comes before the
        // redeclaration. The search must use the earlier type, which the built-in variables still
        // carry at this point.
        interface_block_usage_visitor used(mode, earlier);
        if (used.run_over(ins))
            glsl_report_error(&loc, st,
                              "redeclaration of a built-in interface block must appear before any use of any member of the interface block");
    }

    const glsl_type_desc *block = glsl_type_lookup_interface(fields.data(), count, packing, ib->block_name);
    if (block->is_error()) return;
    if (!st->symbols->add_interface(ib->block_name, block, mode))
        glsl_report_error(&loc, st, "interface block `%s' with type `%s' already taken in the current scope", ib->block_name, word);

    // These stages see one block instance per vertex, so a block without an array is reported;
    // conversion still continues.
    if (!ib->array_specifier) {
        if (st->stage == STAGE_GEOMETRY && mode == ir_var_shader_in)
            glsl_report_error(&loc, st, "geometry shader inputs must be arrays");
        else if ((st->stage == STAGE_TESS_CTRL || st->stage == STAGE_TESS_EVAL) && mode == ir_var_shader_in)
            glsl_report_error(&loc, st, "per-vertex tessellation shader inputs must be arrays");
        else if (st->stage == STAGE_TESS_CTRL && mode == ir_var_shader_out)
            glsl_report_error(&loc, st, "tessellation control shader outputs must be arrays");
    }
    // Inputs and uniforms cannot be written by the shader; outputs and buffer blocks can.
    const bool read_only = mode == ir_var_shader_in || mode == ir_var_uniform;
    const uint32_t var_layout = block_layout == GLSL_MATRIX_LAYOUT_INHERITED ? GLSL_MATRIX_LAYOUT_COLUMN_MAJOR : block_layout;
    (void)var_layout;

    if (ib->instance_name) {
        if (redeclaring) {
            // The sizes the shader gives built-in member arrays are checked against their limits;
            // the instance name itself was already checked above.
            for (unsigned i = 0; i < count; ++i)
                if (fields[i].type->is_array()) glsl_check_builtin_array_max_size(c, &loc, fields[i].name, fields[i].type->length);
        } else {
            glsl_check_identifier(c, &loc, ib->instance_name);
        }
        const glsl_type_desc *t = block;
        if (ib->array_specifier) {
            // An empty [] is accepted where the stage supplies the size: inputs of the geometry
            // and both tessellation stages, and outputs of tessellation control.
            if (ib->array_specifier->is_unsized) {
                const bool in_ok = mode == ir_var_shader_in &&
                                   (st->stage == STAGE_TESS_CTRL || st->stage == STAGE_TESS_EVAL || st->stage == STAGE_GEOMETRY);
                const bool out_ok = mode == ir_var_shader_out && st->stage == STAGE_TESS_CTRL;
                if (mode == ir_var_shader_in && !in_ok)
                    glsl_report_error(&loc, st, "unsized input block arrays not allowed in %s shader", stage_name);
                else if (mode == ir_var_shader_out && !out_ok)
                    glsl_report_error(&loc, st, "unsized output block arrays not allowed in %s shader", stage_name);
                else if (mode != ir_var_shader_in && mode != ir_var_shader_out)
                    glsl_report_error(&loc, st, "unsized uniform block arrays not allowed in %s shader", stage_name);
            }
            t = glsl_array_type_from_specifier(c, ins, block, ib->array_specifier);
            if (!t) return;
            if (st->es_shader && t->is_array() && t->element->is_array())
                glsl_report_error(&loc, st, "arrays of arrays interface blocks are not allowed");
        }
        // The array must agree with the vertex count from the input layout. The recorded size is
        // passed by reference, so the helper can also note a size for later declarations.
        if (st->stage == STAGE_GEOMETRY && mode == ir_var_shader_in)
            t = per_vertex_array_type(c, &loc, t, geometry_input_size(st), st->gs_input_size, "geometry shader input");
        if (st->stage == STAGE_TESS_CTRL && mode == ir_var_shader_out)
            t = per_vertex_array_type(c, &loc, t, tess_ctrl_output_size(st), st->tcs_output_size, "tessellation control shader output");
        if ((st->stage == STAGE_TESS_CTRL || st->stage == STAGE_TESS_EVAL) && mode == ir_var_shader_in) {
            // An unsized per-vertex input takes the largest patch size: with a limit of 32,
            // gl_in[] becomes an array of 32 blocks.
            if (t->is_array() && t->length == 0) t = glsl_type_lookup_array(t->element, st->limits.max_patch_vertices);
            else if (!t->is_array()) glsl_report_error(&loc, st, "per-vertex tessellation shader inputs must be arrays");
        }
        // A redeclared gl_in or gl_out keeps its variable object and gets the new type and block
        // in place. It is already in the symbol table and the list, so it must not be added again.
        if (ir_variable *existing = st->symbols->get_variable(ib->instance_name)) {
            if (!redeclaring) glsl_report_error(&loc, st, "`%s' redeclared", ib->instance_name);
            existing->set_declaration_origin(ir_var_declared_normally);
            existing->type = t;
            existing->attach_interface_type(block);
            return;
        }
        ir_variable *v = ir_new<ir_variable>(st, t, ib->instance_name, mode);
        if (!v) return;
        v->set_read_only(read_only);
        v->attach_interface_type(block);
        // The binding is checked against the full type including its array, so the number of
        // blocks counts towards the limit. A refused binding leaves the variable without one.
        if (q.has(AST_Q_EXPLICIT_BINDING) && glsl_validate_binding(st, &loc, t, q)) {
            v->set_bit(ir_var_bits::explicit_binding, true);
            v->binding = int16_t(q.binding);
        }
        st->symbols->add_variable(v);
        ins->append_node(v);
        return;
    }

    // Without an instance name the binding is checked once for the whole block, so a bad one is
    // reported once and not again for every member.
    const bool bound = q.has(AST_Q_EXPLICIT_BINDING) && glsl_validate_binding(st, &loc, block, q);
    for (unsigned i = 0; i < count; ++i) {
        const glsl_struct_field &f = fields[i];
        // A stream of -1 means the member named none; any other value must equal the block's.
        if (f.stream != -1 && f.stream != q.stream)
            glsl_report_error(&loc, st, "stream layout qualifier on interface block member `%s' does not match the interface block (%d vs %d)",
                              f.name, f.stream, q.stream);
        if (redeclaring) {
            // The member redeclares the built-in of its name, in the built-in's type and mode;
            // an unsized built-in array takes the member's size.
            ir_variable *member = strncmp(f.name, "gl_", 3) == 0 ? ir_new<ir_variable>(st, f.type, f.name, mode) : nullptr;
            // The new variable serves just to look up the built-in; it is not added to the list. A
            // name without the gl_ prefix gives null here and ends in the first report below.
            ir_variable *found = member ? glsl_find_redeclared_variable(c, &loc, member, true) : nullptr;
            if (!found) {
                glsl_report_error(&loc, st, "redeclaration of gl_PerVertex can only include built-in variables");
            } else if (found->declaration_origin() == ir_var_declared_normally) {
                glsl_report_error(&loc, st, "`%s' has already been redeclared", found->name);
            } else {
                // The separate origin marks a redeclaration made inside a block, as opposed to a
                // standalone one, which is reported above. Attaching the new block also keeps the
                // variable out of the removal at the end, which looks for the earlier type.
                found->set_declaration_origin(kDeclaredInBlock);
                found->attach_interface_type(block);
            }
            continue;
        }
        // Members of an unnamed block share the global scope, so a name already in use is reported
        // and that member gets no variable.
        if (st->symbols->get_variable(f.name)) {
            glsl_report_error(&loc, st, "`%s' redeclared", f.name);
            continue;
        }
        ir_variable *v = ir_new<ir_variable>(st, f.type, f.name, mode);
        if (!v) continue;
        v->set_interpolation(ir_interp_mode(f.interpolation));
        v->set_bit(ir_var_bits::centroid, f.centroid);
        v->set_bit(ir_var_bits::sample, f.sample);
        v->set_bit(ir_var_bits::patch, f.patch);
        // The block type ties the separate member variables together; the usage search and the
        // removal find them through it.
        v->attach_interface_type(block);
        v->location = int32_t(i);  // the member's number within the block
        v->set_read_only(read_only);
        if (bound) {
            v->set_bit(ir_var_bits::explicit_binding, true);
            v->binding = int16_t(q.binding);
        }
        st->symbols->add_variable(v);
        ins->append_node(v);
    }
    // What still carries the earlier type was not redeclared and goes away: after a block listing
    // just gl_Position, the other old members are removed. If the lookup returned the same type,
    // the redeclared members carry it too, and removal would take them as well.
    if (redeclaring && block != earlier) remove_block_variables(c, ins, earlier, mode, true, &loc);
}

// A built-in per-vertex block the shader never touches is taken away.
void glsl_drop_untouched_per_vertex_block(conversion *c, exec_node_list *ins, ir_variable_mode mode) {
    // An input block is found through its instance gl_in, an output block through its member
    // gl_Position; if that name is not visible, nothing is removed.
    ir_variable *v = c->st->symbols->get_variable(mode == ir_var_shader_in ? "gl_in" : "gl_Position");
    if (!v || !v->iface_type) return;
    interface_block_usage_visitor used(mode, v->iface_type);
    // A single use of any member keeps the whole block.
    if (used.run_over(ins)) return;
    const glsl_type_desc *block = v->iface_type;
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*ins)) {
        ir_variable *w = ir->as_variable();
        // Unnamed output members are separate variables, so the loop removes each one that shares
        // the block type and mode.
        if (!w || w->iface_type != block || w->mode() != mode) continue;
        c->st->symbols->disable_variable(w->name);
        w->unlink();
    }
}

}  // namespace ast_conversion
