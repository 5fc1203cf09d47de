// Dead-code elimination over a whole list: one unread assignment per variable, and the
// declarations of variables nothing reads or writes (or nothing else once that write is gone).
#include "glsl/ir_optimization.h"
#include "glsl/ir_variable_refcount.h"

namespace {

bool write_is_visible_outside(ir_variable_mode mode) {
    return mode == ir_var_buffer || mode == ir_var_shader_out || mode == ir_var_function_out ||
           mode == ir_var_function_inout;
}

// Uniforms and storage variables the link still needs even when unreferenced.
bool uniform_must_stay(const ir_variable *v, bool uniform_locations_assigned) {
    if (uniform_locations_assigned || v->constant_init != nullptr) return true;
    const glsl_type_desc *t = v->type->without_array();
    if (v->iface_type != nullptr || t->is_interface()) {
        const glsl_type_desc *block = t->is_interface() ? t : v->iface_type;
        if (block->block_packing != GLSL_PACKING_PACKED) return true;
    }
    return t->is_subroutine();
}

}  // namespace

bool do_dead_code(exec_node_list *instructions, bool uniform_locations_assigned) {
    bool progress = false;
    ir_variable_refcount_visitor v;
    v.run(instructions);
    v.for_each_entry([&](variable_refcount_entry *e) {
        if (e->referenced_count > e->assigned_count || !e->declared) return;
        if (e->assign != nullptr) {
            if (write_is_visible_outside(e->var->mode())) return;
            e->assign->unlink();
            // A variable whose one reference was that write is now neither read nor written:
            // its declaration goes too, where the next call would take it, a whole round of
            // every pass later.
            if (e->assigned_count == 1 && e->referenced_count == 1 && e->var->mode() != ir_var_uniform) e->var->unlink();
            progress = true;
            return;
        }
        const ir_variable_mode mode = e->var->mode();
        if ((mode == ir_var_uniform || mode == ir_var_buffer) && uniform_must_stay(e->var, uniform_locations_assigned))
            return;
        e->var->unlink();
        progress = true;
    });
    return progress;
}

bool do_dead_code_in_functions(exec_node_list *instructions) {
    return ir_run_on_function_bodies(instructions, [](exec_node_list *body) { return do_dead_code(body, false); });
}
