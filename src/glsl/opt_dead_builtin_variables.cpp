// Removes the declarations of implicitly declared built-in variables that the shader never
// uses, so that later stages do not see inputs, outputs and uniforms nobody touches.
#include <string.h>

#include "glsl/ir_optimization.h"

void do_drop_unused_builtins(exec_node_list *instructions, uint32_t other_mode) {
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*instructions)) {
        ir_variable *v = ir->as_variable();
        if (!v || v->has_bit(ir_var_bits::used) || !v->name) continue;
        const uint32_t mode = v->mode();
        if (mode != ir_var_auto && mode != ir_var_uniform && mode != ir_var_system_value && mode != other_mode) continue;
        if ((mode == other_mode || mode == ir_var_system_value) && v->declaration_origin() != ir_var_declared_implicitly)
            continue;
        if (strncmp(v->name, "gl_", 3) != 0) continue;
        if (strcmp(v->name, "gl_ModelViewProjectionMatrix") == 0 || strcmp(v->name, "gl_Vertex") == 0 ||
            strstr(v->name, "Transpose") != nullptr)
            continue;
        v->unlink();
    }
}
