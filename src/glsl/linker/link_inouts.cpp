// The slots a stage's code reads and writes, recorded in its program for the translators.
#include <string.h>

#include "glsl/glsl_compiler_context.h"
#include "glsl/glsl_stage_program.h"
#include "glsl/ir_visitor.h"
#include "glsl/linker/link_internal.h"

namespace {

// Walks a stage's IR and records which input, output, system value and patch slots it touches, as
// bit masks in the stage program. ir_record_program_inouts clears the masks and runs the visitor,
// whose handlers choose between mark_whole and mark_indexed; both end in mark_slots, which sets
// the bits. A constant index narrows the mark to the slots of one element, and anything else falls
// back to the whole variable when the walk reaches its plain dereference. Some flags, such as
// discard and derivative use, are set on the way.
class ir_set_program_inouts_visitor : public ir_hierarchical_visitor {
public:
    gl_stage_program *prog;
    uint32_t stage;
    ir_set_program_inouts_visitor(gl_stage_program *p, uint32_t s) : prog(p), stage(s) {}

    static bool is_interface(const ir_variable *v) {
        const ir_variable_mode m = v->mode();
        return m == ir_var_shader_in || m == ir_var_shader_out || m == ir_var_system_value;
    }
    // Tells whether the outermost array index selects a vertex instead of a slot. Patch variables
    // are shared by the whole patch and so never qualify.
    bool per_vertex(const ir_variable *v) const {
        if (v->has_bit(ir_var_bits::patch)) return false;
        const ir_variable_mode m = v->mode();
        return (m == ir_var_shader_in &&
                (stage == STAGE_TESS_CTRL || stage == STAGE_TESS_EVAL || stage == STAGE_GEOMETRY)) ||
               (m == ir_var_shader_out && stage == STAGE_TESS_CTRL);
    }
    // Every vertex uses the same slots, so the per-vertex dimension must not be counted. A
    // geometry input vec4 v[3] is measured as vec4 and takes one slot, not three.
    const glsl_type_desc *outer_stripped(const ir_variable *v) const {
        const glsl_type_desc *t = v->type;
        if (!t->is_array()) return t;
        const ir_variable_mode m = v->mode();
        const bool patch = v->has_bit(ir_var_bits::patch);
        if ((m == ir_var_shader_in && stage == STAGE_GEOMETRY) || (m == ir_var_shader_in && stage == STAGE_TESS_CTRL) ||
            (m == ir_var_shader_out && stage == STAGE_TESS_CTRL && !patch) ||
            (m == ir_var_shader_in && stage == STAGE_TESS_EVAL && !patch))
            return t->element;
        return t;
    }

    void mark_slots(const ir_variable *v, uint32_t offset, uint32_t count) {
        // A negative location means no slot has been assigned, so the variable leaves no mark.
        if (v->location < 0) return;
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t slot = static_cast<uint32_t>(v->location) + v->dual_source_index() + offset + i;
            const bool patch = v->has_bit(ir_var_bits::patch) && slot != 24 && slot != 25;
            // Patch slots have their own 32-bit masks starting at slot 58, so slot 60 becomes bit
            // 2. Below 58 the unsigned subtraction wraps, and the test that follows rejects the
            // slot.
            const uint32_t bit = patch ? slot - 58 : slot;
            // Slots past the masks are ignored.
            if ((patch && (slot < 58 || bit >= 32)) || (!patch && bit >= 64)) continue;
            switch (v->mode()) {
            case ir_var_shader_in:
                if (patch) {
                    prog->patch_inputs_read |= 1u << bit;
                    // Leaves the switch, so a patch input sets no bit in inputs_read or in the
                    // fragment fields.
                    break;
                }
                prog->inputs_read |= 1ull << bit;
                if (link_is_double_wide(v->type) && v->type->without_array()->is_vector())
                    prog->double_inputs_read |= 1ull << bit;
                if (stage == STAGE_FRAGMENT) {
                    auto *fp = static_cast<gl_fragment_stage_program *>(prog);
                    // The array is indexed by slot and the bound of 58 guards the write, since the
                    // 64-bit mask admits slots up to 63.
                    if (bit < 58) fp->input_interpolation[bit] = v->interpolation();
                    if (v->has_bit(ir_var_bits::centroid)) fp->centroid_inputs |= 1ull << bit;
                    if (v->has_bit(ir_var_bits::sample)) fp->sample_inputs |= 1ull << bit;
                }
                break;
            case ir_var_system_value:
                // This mask has only 32 bits, and a shift by 32 or more would be undefined.
                if (bit < 32) prog->system_values_read |= 1u << bit;
                break;
            case ir_var_shader_out:
                if (patch)
                    prog->patch_outputs_written |= 1u << bit;
                else
                    prog->outputs_written |= 1ull << bit;
                break;
            default: break;
            }
        }
    }
    void mark_whole(const ir_variable *v) { mark_slots(v, 0, glsl_type_location_slots(outer_stripped(v))); }
    // Marks just the indexed element or column and returns false when it cannot, leaving the
    // caller to fall back to the whole variable. That covers a non-constant or out-of-range index,
    // an unsized array with length 0, and elements that are not numeric, such as structs.
    bool mark_indexed(const ir_variable *v, ir_rvalue *index) {
        const glsl_type_desc *t = outer_stripped(v);
        const bool matrix = t->is_matrix();
        if (!matrix && !(t->is_array() && (t->element->is_numeric()))) return false;
        ir_constant *k = index->evaluate_constant(nullptr);
        const uint32_t n = matrix ? t->columns : t->length;
        if (!k || k->value.i[0] < 0 || static_cast<uint32_t>(k->value.i[0]) >= n) return false;
        const uint32_t width = !matrix && t->element->is_matrix() ? t->element->columns : 1;
        // Indexing a matrix picks one column, hence width 1. For mat4 a[3], the access a[2] has
        // width 4 and marks four slots from offset 2 * 4 = 8.
        mark_slots(v, static_cast<uint32_t>(k->value.i[0]) * width, width);
        return true;
    }

    // The fallback for every access that was not narrowed. A handler that marked a part must keep
    // the walk from reaching this node, or the whole variable would be marked after all.
    ir_visitor_status visit_dereference_variable(ir_dereference_variable *d) override {
        if (is_interface(d->var)) mark_whole(d->var);
        return walk_continue;
    }
    ir_visitor_status enter_dereference_array(ir_dereference_array *d) override {
        if (ir_dereference_array *inner = d->array->as_dereference_array()) {
            ir_dereference_variable *base = inner->array->as_dereference_variable();
            // In v[i][2] on a per-vertex variable the outer node holds the slot index 2 and the
            // inner node the vertex index i, so the slots are narrowed by d->index.
            if (base && per_vertex(base->var) && mark_indexed(base->var, d->index)) {
                // Returning with the parent skips the children, so the vertex index is walked by
                // hand; it may itself read an input or a system value. The constant slot index has
                // nothing to record.
                inner->index->accept_hierarchical(this);
                return walk_continue_with_parent;
            }
            return walk_continue;
        }
        ir_dereference_variable *base = d->array->as_dereference_variable();
        if (!base) return walk_continue;
        if (per_vertex(base->var)) {
            // A single index on a per-vertex variable selects a vertex, so all of that vertex's
            // slots count even if the index is constant.
            mark_whole(base->var);
            d->index->accept_hierarchical(this);
            return walk_continue_with_parent;
        }
        if (is_interface(base->var) && mark_indexed(base->var, d->index)) return walk_continue_with_parent;
        return walk_continue;
    }
    ir_visitor_status enter_function_signature(ir_function_signature *sig) override {
        // Only the body is walked, so the parameter list is not visited.
        ir_walk_list(this, &sig->body, true);
        return walk_continue_with_parent;
    }
    ir_visitor_status enter_discard(ir_discard *) override {
        // The cast is valid only for a fragment program, hence the stage test before it. The walk
        // continues because the discard condition may read inputs.
        if (stage == STAGE_FRAGMENT) static_cast<gl_fragment_stage_program *>(prog)->uses_kill = 1;
        return walk_continue;
    }
    ir_visitor_status enter_expression(ir_expression *e) override {
        if (stage == STAGE_FRAGMENT &&
            (e->operation == ir_op_dFdy || e->operation == ir_op_dFdy_coarse || e->operation == ir_op_dFdy_fine))
            static_cast<gl_fragment_stage_program *>(prog)->uses_dfdy = 1;
        return walk_continue;
    }
    ir_visitor_status enter_texture(ir_texture *t) override {
        if (t->op == ir_tg4) prog->uses_gather = 1;
        return walk_continue;
    }
};

}  // namespace

// Locations must have been assigned before this runs, because variables without one are skipped.
// For STAGE_FRAGMENT the program must really be a gl_fragment_stage_program.
void ir_record_program_inouts(exec_node_list *instructions, gl_stage_program *program, uint32_t stage) {
    // The walk only ORs bits into these masks, so without the reset a second run would keep slots
    // the code no longer uses.
    program->inputs_read = program->outputs_written = 0;
    program->patch_inputs_read = program->patch_outputs_written = 0;
    program->system_values_read = 0;
    if (stage == STAGE_FRAGMENT) {
        auto *fp = static_cast<gl_fragment_stage_program *>(program);
        memset(fp->input_interpolation, 0, sizeof fp->input_interpolation);
        fp->centroid_inputs = fp->sample_inputs = 0;
        fp->uses_kill = fp->uses_dfdy = 0;
    }
    ir_set_program_inouts_visitor v(program, stage);
    v.run(instructions);
}
