// Matrix flipping: products of the built-in model-view-projection or texture matrix with a
// vector become products of the vector with the transposed matrix, when the shader declares
// the transpose, which suits back ends that prefer vector operations.
#include <string.h>

#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

// Rewrites M * v as v * transpose(M), which is the same value, by editing the multiply in place.
// The constructor scans the top-level instructions for the transposed variables, and the walk then
// flips a product only if its transpose was found there. The expression's type stays as it was,
// and progress reports whether any product changed.
class matrix_flipper : public ir_hierarchical_visitor {
public:
    explicit matrix_flipper(exec_node_list *instructions) {
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*instructions)) {
            ir_variable *v = ir->as_variable();
            if (!v || !v->name) continue;
            if (strcmp(v->name, "gl_ModelViewProjectionMatrixTranspose") == 0) mvp_transpose_ = v;
            else if (strcmp(v->name, "gl_TextureMatrixTranspose") == 0) texmat_transpose_ = v;
        }
    }
    bool progress = false;

    ir_visitor_status enter_expression(ir_expression *e) override {
        if (e->operation != ir_op_mul || !e->operands[0] || !e->operands[1]) return walk_continue;
        // A flipped product has its vector first, so it fails this test and is not flipped back.
        if (!e->operands[0]->type->is_matrix() || !e->operands[1]->type->is_vector()) return walk_continue;
        ir_variable *m = e->operands[0]->referenced_variable();
        if (!m || !m->name) return walk_continue;
        void *ctx = ir_node_context(e);
        if (mvp_transpose_ && strcmp(m->name, "gl_ModelViewProjectionMatrix") == 0) {
            // The vector moves first, because the next line overwrites the slot it came from.
            e->operands[0] = e->operands[1];
            e->operands[1] = ir_new<ir_dereference_variable>(ctx, mvp_transpose_);
            progress = true;
        } else if (texmat_transpose_ && strcmp(m->name, "gl_TextureMatrix") == 0) {
            ir_dereference_array *element = e->operands[0]->as_dereference_array();
            ir_dereference_variable *inner = element && element->array ? element->array->as_dereference_variable() : nullptr;
            // Only an element taken directly from the variable qualifies; this return comes before
            // any operand has moved.
            if (!inner) return walk_continue;
            e->operands[0] = e->operands[1];
            e->operands[1] = element;
            // The element node keeps its index and only its variable changes: gl_TextureMatrix[2]
            // * v becomes v * gl_TextureMatrixTranspose[2].
            inner->var = texmat_transpose_;
            // The transpose takes over these accesses, so its recorded maximum rises to cover
            // them: 3 against 1 gives 3.
            if (uint32_t(m->max_access) > uint32_t(texmat_transpose_->max_access))
                texmat_transpose_->max_access = m->max_access;
            progress = true;
        }
        return walk_continue;
    }

private:
    ir_variable *mvp_transpose_ = nullptr;
    ir_variable *texmat_transpose_ = nullptr;
};

}  // namespace

bool do_flip_matrices(exec_node_list *instructions) {
    matrix_flipper v(instructions);
    ir_walk_list(&v, instructions, true);
    return v.progress;
}
