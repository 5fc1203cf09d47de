// Uniform and storage block access lowering: reads of block members become "ubo_load"
// expressions or "__intrinsic_load_ssbo" calls at std140 byte offsets, writes into storage
// blocks "__intrinsic_store_ssbo" calls, so the translator sees block indices and offsets.
#include <stdio.h>
#include <string.h>

#include <string>

#include "glsl/glsl_language_state.h"
#include "glsl/glsl_program_object.h"
#include "glsl/glsl_shader_object.h"
#include "glsl/ir_optimization.h"
#include "glsl/ir_visitor.h"

namespace {

// The intrinsics are offered where storage blocks are part of the language (4.30, ES 3.10).
bool storage_blocks_available(const glsl_language_state *s) {
    return s->language_version >= (s->es_shader ? 310u : 430u);
}

// Rounds v up to a multiple of a: round_up(20, 16) is 35 / 16 * 16 = 32. An alignment of 0 or of
// all ones returns v unchanged, which avoids a division by zero and a sum that would wrap.
unsigned round_up(unsigned v, unsigned a) { return a == 0 || a == 0xFFFFFFFFu ? v : (v + a - 1) / a * a; }

// Arrays are looked through, so an array of mat4 counts as a matrix here.
bool is_matrix_type(const glsl_type_desc *t) { return t->without_array()->is_matrix(); }

// The row-major test of a dereference chain from n outwards, given what lies below n.
bool row_major_from(const ir_rvalue *n, bool matrix_seen, bool own_struct) {
    // Each round moves one step from the value toward the variable, and the first explicit
    // qualifier met decides. An inherited layout settles nothing, so the walk goes on to the
    // record around it.
    for (; n;) {
        // This flag tells a matrix column from an ordinary vector. For m[1] the walk starts at a
        // vec4 and then meets the mat4 m, so a row-major qualifier counts; a plain vec4 member
        // under the same qualifier meets no matrix and yields false.
        if (is_matrix_type(n->type)) matrix_seen = true;
        if (const auto *a = const_cast<ir_rvalue *>(n)->as_dereference_array()) {
            n = a->array;
            continue;
        }
        if (const auto *r = const_cast<ir_rvalue *>(n)->as_dereference_record()) {
            const glsl_type_desc *rt = r->record->type;
            const int i = glsl_type_field_index(rt, r->field_name);
            const uint32_t layout = i >= 0 ? rt->members[i].matrix_layout : GLSL_MATRIX_LAYOUT_INHERITED;
            if (layout == GLSL_MATRIX_LAYOUT_COLUMN_MAJOR) return false;
            // A struct counts even if no matrix was met, because the layout has to reach the
            // matrices among its members; emit hands it on to fields without a qualifier of their
            // own.
            if (layout == GLSL_MATRIX_LAYOUT_ROW_MAJOR) return matrix_seen || own_struct;
            n = r->record;
            continue;
        }
        if (const auto *v = const_cast<ir_rvalue *>(n)->as_dereference_variable()) {
            const ir_variable *var = v->var;
            // A member of a block without instance name: its layout is kept with the block's
            // field of that name (the variable's location counts member leaves, not fields).
            uint32_t layout = GLSL_MATRIX_LAYOUT_INHERITED;
            // With an instance name the members were already looked up as record fields above, so
            // the layout stays inherited here and the result is false.
            if (var->iface_type && !var->is_interface_instance()) {
                const int field = glsl_type_field_index(var->iface_type, var->name);
                if (field >= 0) layout = var->iface_type->members[field].matrix_layout;
            }
            if (layout != GLSL_MATRIX_LAYOUT_ROW_MAJOR) return false;
            return matrix_seen || own_struct;
        }
        return false;
    }
    return false;
}

// The row-major test of a dereference.
bool row_major(const ir_rvalue *d) { return row_major_from(d, false, d->type->without_array()->is_struct()); }

// The row-major test of field i of a record, as if dereferenced from it (no node is built).
bool field_row_major(const ir_rvalue *record, unsigned i) {
    // The answer has to match what row_major gives for a dereference of the same field, so the
    // field's own level is tested here and the outer levels are left to row_major_from.
    const glsl_struct_field &f = record->type->members[i];
    const bool matrix = is_matrix_type(f.type), own_struct = f.type->without_array()->is_struct();
    if (f.matrix_layout == GLSL_MATRIX_LAYOUT_COLUMN_MAJOR) return false;
    if (f.matrix_layout == GLSL_MATRIX_LAYOUT_ROW_MAJOR) return matrix || own_struct;
    return row_major_from(record, matrix, own_struct);
}

// Handles one access at a time: setup finds the block and splits the address into a constant and a
// run-time part, then emit breaks the value into scalars and vectors with a load or store for
// each. Values pass through temporaries, which are neither uniform nor buffer variables and so are
// not lowered again on a later walk.
class lower_ubo_reference_visitor : public ir_rvalue_enter_visitor {
public:
    lower_ubo_reference_visitor(gl_shader *stage, void *ctx) : stage_(stage), ctx_(ctx) {}
    bool progress = false;

    ir_visitor_status enter_assignment(ir_assignment *a) override {
        // The target goes first: write swaps it for a temporary and links the stores after the
        // statement. Loads for the right side and the condition are linked before it, so the final
        // order is loads, assignment, stores.
        if (lowered(a->lhs)) write(a);
        rewrite_rvalue(&a->rhs);
        rewrite_rvalue(&a->condition);
        return walk_continue;
    }

    void rewrite_rvalue(ir_rvalue **place) override {
        ir_rvalue *d = *place;
        // Without a current statement there is nowhere to link the loads, so the dereference stays
        // as it is.
        if (!d || !lowered(d) || !current_statement) return;
        access a;
        if (!setup(d, &a)) return;
        ir_variable *t = temp(d->type, "ubo_load_temp");
        ir_variable *off = temp(&glsl_type_uint, "ubo_load_temp_offset");
        // The run-time part of the address is computed once here, and each leaf access adds its
        // own constant to it. Loading a struct of ten vectors thus evaluates the index expression
        // once.
        before(assign(ref(off), a.dynamic, 1u));
        // For a scalar or vector, row_major is true only when the walk met a matrix, so the value
        // is part of a matrix column. Its components lie a row apart, which emit handles through
        // column rather than rm.
        const bool column = a.row_major && !d->type->is_struct() && !d->type->is_array() && !d->type->is_matrix();
        emit(false, ref(t), off, a.constant, column ? false : a.row_major, column, a.columns, a.dynamic_column, 0xF);
        *place = ref(t);
        progress = true;
    }

private:
    gl_shader *stage_;
    void *ctx_;
    // Set by setup, like storage_, and read by load and store. The pair describes only the latest
    // access, so emit has to finish before setup runs for another dereference.
    ir_rvalue *block_index_ = nullptr;
    bool storage_ = false;

    // The byte address is dynamic plus constant. columns is the column count of the row-major
    // matrix that was indexed, or 1 if there was none; emit derives the distance between rows from
    // it.
    struct access {
        ir_rvalue *dynamic = nullptr;
        unsigned constant = 0;
        bool row_major = false;
        unsigned columns = 1;
        // A column of a row-major matrix chosen by a non-constant index: the rows are loaded
        // whole and the column picked from each, so that every dynamic offset stays a multiple
        // of 16 (a load addresses whole 16-byte slots through a dynamic offset).
        ir_rvalue *dynamic_column = nullptr;
    };

    // The iface_type test leaves alone uniforms that belong to no block.
    static bool lowered(const ir_rvalue *r) {
        if (!r || !const_cast<ir_rvalue *>(r)->as_dereference()) return false;
        const ir_variable *v = r->referenced_variable();
        return v && (v->mode() == ir_var_uniform || v->mode() == ir_var_buffer) && v->iface_type;
    }

    // ---- node makers ----
    ir_dereference_variable *ref(ir_variable *v) { return ir_new<ir_dereference_variable>(ctx_, v); }
    ir_constant *uc(unsigned v) { return ir_constant::from_uint(ctx_, v); }
    ir_rvalue *to_uint(ir_rvalue *v) {
        return v->type->base_kind == GLSL_KIND_UINT ? v : ir_new<ir_expression>(ctx_, ir_op_i2u, v);
    }
    ir_variable *temp(const glsl_type_desc *t, const char *name) {
        ir_variable *v = ir_new<ir_variable>(ctx_, t, name, ir_var_temporary);
        current_statement->link_before(v);
        return v;
    }
    ir_assignment *assign(ir_dereference *lhs, ir_rvalue *rhs, unsigned mask) {
        return ir_new<ir_assignment>(ctx_, lhs, rhs, nullptr, mask);
    }
    void before(ir_instruction *i) { current_statement->link_before(i); }

    // The block, member, index and offsets of an access.
    bool setup(ir_rvalue *d, access *a) {
        ir_variable *v = d->referenced_variable();
        const glsl_type_desc *iface = v->iface_type;
        ir_rvalue *last_index = nullptr;
        // last_index is overwritten at each array step on the way to the variable, so it ends as
        // the index written next to the variable. For blocks[i].a[3] that is i, not 3.
        for (ir_rvalue *n = d; n;) {
            if (ir_dereference_array *x = n->as_dereference_array()) {
                last_index = x->index;
                n = x->array;
            } else if (ir_dereference_record *r = n->as_dereference_record()) {
                n = r->record;
            } else {
                break;
            }
        }
        const bool block_array = v->type->is_array() && v->type->without_array() == iface;
        std::string name = iface->name ? iface->name : "";
        ir_rvalue *dynamic_block = nullptr;
        // Each element of a block array is looked up under its own name, such as Lights[2]. A
        // run-time index cannot form a name, so element 0 is looked up and the index added to its
        // number: with [0] at entry 3, index 2 selects entry 5. This relies on the elements
        // standing in order, one after another, in uniform_blocks.
        if (block_array && last_index) {
            char buf[32];
            if (ir_constant *c = last_index->as_constant()) {
                snprintf(buf, sizeof buf, "[%d]", c->value.i[0]);
            } else {
                snprintf(buf, sizeof buf, "[0]");
                dynamic_block = last_index;
            }
            name += buf;
        }
        int found = -1;
        for (uint32_t i = 0; i < stage_->linked.num_uniform_blocks && found < 0; ++i)
            if (stage_->linked.uniform_blocks[i] && stage_->linked.uniform_blocks[i]->name &&
                name == stage_->linked.uniform_blocks[i]->name)
                found = int(i);
        if (found < 0) return false;  // the linker makes every referenced block known
        const gl_uniform_block_entry *block = stage_->linked.uniform_blocks[found];
        block_index_ = uc(unsigned(found));
        if (dynamic_block)
            block_index_ = ir_new<ir_expression>(ctx_, ir_op_add, to_uint(dynamic_block->clone_rvalue(ctx_, nullptr)), block_index_);
        storage_ = block->is_buffer_block;
        const bool instance = v->type->without_array() == iface;
        // With an instance name the variable is the whole block, so the address starts at member 0
        // and member_offset adds the distance to the field. Without one the variable is a single
        // member, and its location picks the entry whose offset is used.
        const uint32_t member = instance ? 0 : uint32_t(v->location < 0 ? 0 : v->location);
        if (member >= block->member_count) return false;
        const gl_uniform_block_member *m = &block->members[member];

        a->dynamic = uc(0);
        a->row_major = row_major(d);
        for (ir_rvalue *n = d; n;) {
            if (n->as_dereference_variable()) {
                a->constant += m->offset;
                break;
            }
            if (ir_dereference_record *r = n->as_dereference_record()) {
                a->constant += member_offset(r);
                n = r->record;
                continue;
            }
            ir_dereference_array *x = n->as_dereference_array();
            if (!x) break;
            const glsl_type_desc *at = x->array->type;
            unsigned stride;
            // Stepping to the next column of a row-major matrix moves one component along a row.
            // In a float mat4, m[2] begins 8 bytes into the matrix.
            if (at->is_matrix() && a->row_major) {
                a->columns = at->columns;
                stride = at->is_double() ? 8 : 4;
            } else if (at->is_array() && at->element->is_interface()) {
                // The index of a block array already went into the block number, so it must not
                // add to the byte offset too.
                n = x->array;
                continue;
            } else {
                // std140 puts array elements and matrix columns on multiples of 16 bytes, so a
                // float array has stride 16 and a[3] adds 48.
                stride = round_up(glsl_type_std140_size(x->type, row_major(x)), 16);
            }
            ir_rvalue *index = x->index;
            // The column adds nothing to the offset here and is kept as a signed integer for the
            // vector extract in emit. Storage blocks do not take this path: their run-time column
            // is multiplied by the stride like any other index.
            if (at->is_matrix() && a->row_major && !storage_ && !index->evaluate_constant(nullptr)) {
                a->dynamic_column = index->type->base_kind == GLSL_KIND_UINT
                                        ? ir_new<ir_expression>(ctx_, ir_op_u2i, index->clone_rvalue(ctx_, nullptr))
                                        : index->clone_rvalue(ctx_, nullptr);
                n = x->array;
                continue;
            }
            // Converting first means that value.u[0] can be read below whichever signedness the
            // source used, and that the run-time product is unsigned like the offset.
            if (index->type->base_kind == GLSL_KIND_INT) index = ir_new<ir_expression>(ctx_, ir_op_i2u, index->clone_rvalue(ctx_, nullptr));
            if (ir_constant *c = index->evaluate_constant(nullptr))
                a->constant += stride * c->value.u[0];
            else
                a->dynamic = ir_new<ir_expression>(ctx_, ir_op_add, a->dynamic,
                                                   ir_new<ir_expression>(ctx_, ir_op_mul, index->clone_rvalue(ctx_, nullptr), uc(stride)));
            n = x->array;
        }
        return true;
    }

    // Offset of a record member inside its record's type.
    unsigned member_offset(ir_dereference_record *r) {
        // Replays the std140 layout up to the named field. In struct { float a; vec3 b; float c; }
        // a ends at 4, b moves up to 16 and ends at 28, and c lands at 28.
        const glsl_type_desc *rt = r->record->type;
        unsigned offset = 0;
        for (unsigned i = 0; i < rt->length; ++i) {
            const glsl_struct_field &f = rt->members[i];
            const bool rm = field_row_major(r->record, i);
            const unsigned align = glsl_type_std140_alignment(f.type, rm);
            offset = round_up(offset, align);
            if (strcmp(f.name, r->field_name) == 0) break;
            offset += glsl_type_std140_size(f.type, rm);
            if (f.type->without_array()->is_struct()) offset = round_up(offset, align);
        }
        return offset;
    }

    void write(ir_assignment *a) {
        ir_dereference *d = a->lhs;
        const unsigned mask = a->write_mask & 0xF;
        ir_variable *t = temp(d->type, "ssbo_store_temp");
        // The assignment keeps its right side and mask but now fills the temporary, from which the
        // stores read. d still holds the original target for setup.
        a->lhs = ref(t);
        access acc;
        if (!setup(d, &acc)) return;
        ir_variable *off = temp(&glsl_type_uint, "ssbo_store_temp_offset");
        // The offset is fixed ahead of the assignment, so the stores use index values from before
        // it.
        before(assign(ref(off), acc.dynamic, 1u));
        const bool column = acc.row_major && !d->type->is_struct() && !d->type->is_array() && !d->type->is_matrix();
        emit(true, ref(t), off, acc.constant, column ? false : acc.row_major, column, acc.columns, nullptr, mask);
        progress = true;
    }

    // One bit per component, so a vec3 gives 7. Matrices, arrays and structs give 0.
    static unsigned full_mask(const glsl_type_desc *t) { return t->is_scalar() || t->is_vector() ? (1u << t->rows) - 1u : 0u; }

    // Loads (or stores) e from byte c past the offset in base. rm: the matrices inside e are
    // row-major; column: e is one column of a row-major matrix of n columns, its components
    // 16 bytes apart (a whole row apart), and dynamic_column the column when not constant.
    void emit(bool is_write, ir_dereference *e, ir_variable *base, unsigned c, bool rm, bool column, unsigned n,
              ir_rvalue *dynamic_column, unsigned mask) {
        // Recurses until a scalar or vector is left. The dereference of e and the constant c must
        // advance together, while base stays the same at all levels.
        const glsl_type_desc *t = e->type;
        if (t->is_struct()) {
            unsigned o = 0;
            for (unsigned i = 0; i < t->length; ++i) {
                const glsl_struct_field &f = t->members[i];
                // Settled before o is rounded, because the alignment and size of the field depend
                // on it.
                const bool field_rm = f.matrix_layout == GLSL_MATRIX_LAYOUT_ROW_MAJOR      ? true
                                      : f.matrix_layout == GLSL_MATRIX_LAYOUT_COLUMN_MAJOR ? false
                                                                                            : rm;
                o = round_up(o, glsl_type_std140_alignment(f.type, field_rm));
                ir_dereference *field = ir_new<ir_dereference_record>(ctx_, e->clone_deref(ctx_, nullptr), f.name);
                emit(is_write, field, base, c + o, field_rm, false, 1, nullptr, full_mask(f.type));
                o += glsl_type_std140_size(f.type, field_rm);
            }
        } else if (t->is_array()) {
            for (unsigned k = 0; k < t->length; ++k) {
                ir_dereference *el = ir_new<ir_dereference_array>(ctx_, e->clone_deref(ctx_, nullptr), uc(k));
                emit(is_write, el, base, c, rm, false, 1, nullptr, full_mask(t->element));
                // The stride has to agree with the one setup uses for a single element: a float[3]
                // at c occupies c, c + 16 and c + 32.
                c += round_up(glsl_type_std140_size(t->element, rm), 16);
            }
        } else if (t->is_matrix()) {
            const glsl_type_desc *col = glsl_type_column_type(t);
            for (unsigned i = 0; i < t->columns; ++i) {
                ir_dereference *vector = ir_new<ir_dereference_array>(ctx_, e->clone_deref(ctx_, nullptr), uc(i));
                const unsigned wide = t->is_double() ? 2 : 1;
                // Column i of a row-major matrix starts i components into the first row, byte 8
                // for column 2 of floats, and the recursion spreads it over the rows. Column-major
                // columns are 16 bytes apart, or 32 for doubles with three or four rows, which
                // need 24 or 32 bytes.
                if (rm) emit(is_write, vector, base, c + i * 4 * wide, false, true, t->columns, nullptr, full_mask(col));
                else emit(is_write, vector, base, c + i * (t->is_double() && t->rows >= 3 ? 32 : 16), false, false, t->columns, nullptr, full_mask(col));
            }
        } else if (column && dynamic_column && !is_write) {
            const glsl_type_desc *row = glsl_type_vec_of_kind(t->base_kind, n);
            const unsigned size = t->is_float() ? 4 : 8;
            // Row k supplies component k of e. For a float mat4 at byte 64 the rows are read at
            // 64, 80, 96 and 112.
            for (unsigned k = 0; k < t->rows; ++k) {
                ir_variable *whole = temp(row, "ubo_load_temp_row");
                before(assign(ref(whole), load(row, ir_new<ir_expression>(ctx_, ir_op_add, ref(base), uc(c))), (1u << n) - 1u));
                ir_rvalue *picked = ir_new<ir_expression>(ctx_, ir_op_vector_extract, ref(whole),
                                                          dynamic_column->clone_rvalue(ctx_, nullptr));
                before(assign(e->clone_deref(ctx_, nullptr), picked, 1u << k));
                c += round_up(size * n, 16);
            }
        } else if (column) {
            const glsl_type_desc *comp = t->is_float() ? &glsl_type_float : &glsl_type_double;
            const unsigned size = t->is_float() ? 4 : 8;
            // The components are not adjacent, so each needs its own access. Column 1 of a float
            // mat4 at byte 0 touches bytes 4, 20, 36 and 52; with four columns of doubles the rows
            // are 32 bytes apart.
            for (unsigned k = 0; k < t->rows; ++k) {
                ir_rvalue *address = ir_new<ir_expression>(ctx_, ir_op_add, ref(base), uc(c));
                if (is_write) {
                    store(ir_new<ir_swizzle>(ctx_, e->clone_rvalue(ctx_, nullptr), k, 0u, 0u, 0u, 1u), address, 1u);
                } else {
                    before(assign(e->clone_deref(ctx_, nullptr), load(comp, address), 1u << k));
                }
                c += round_up(size * n, 16);
            }
        } else {
            ir_rvalue *address = ir_new<ir_expression>(ctx_, ir_op_add, ref(base), uc(c));
            // A write to v.xz fills only x and z of the temporary, and its mask of 5 keeps the
            // store away from y and w.
            if (is_write) store(e->clone_rvalue(ctx_, nullptr), address, mask);
            else before(assign(e->clone_deref(ctx_, nullptr), load(t, address), full_mask(t)));
        }
    }

    ir_rvalue *load(const glsl_type_desc *t, ir_rvalue *address) {
        ir_rvalue *index = block_index_->clone_rvalue(ctx_, nullptr);
        // A uniform load is an expression and can sit inside the assignment. A storage load is a
        // call statement, so it returns its value through a temporary and has to be linked before
        // the statement that reads it.
        if (!storage_) return ir_new<ir_expression>(ctx_, ir_op_ubo_load, t, index, address);
        ir_variable *result = temp(t, "ssbo_load_result");
        ir_function_signature *sig = intrinsic("__intrinsic_load_ssbo", t);
        add_param(sig, &glsl_type_uint, "block_ref");
        add_param(sig, &glsl_type_uint, "offset_ref");
        exec_node_list args;
        args.append_node(index);
        args.append_node(address);
        before(ir_new<ir_call>(ctx_, sig, ref(result), &args));
        return ref(result);
    }

    void store(ir_rvalue *value, ir_rvalue *address, unsigned mask) {
        ir_function_signature *sig = intrinsic("__intrinsic_store_ssbo", &glsl_type_void);
        add_param(sig, &glsl_type_uint, "block_ref");
        add_param(sig, &glsl_type_uint, "offset");
        add_param(sig, value->type, "value");
        add_param(sig, &glsl_type_uint, "write_mask");
        exec_node_list args;
        args.append_node(block_index_->clone_rvalue(ctx_, nullptr));
        args.append_node(address);
        args.append_node(value);
        args.append_node(uc(mask));
        // Stores follow the assignment because it fills the temporary they read. Each one is
        // linked directly behind the statement, so later stores end up ahead of earlier ones; they
        // cover different components, so that order does not matter.
        current_statement->link_after(ir_new<ir_call>(ctx_, sig, nullptr, &args));
    }

    ir_function_signature *intrinsic(const char *name, const glsl_type_desc *ret) {
        // A new signature is made for each call, since the value or return type changes with the
        // access. The caller adds the parameters in the same order as its arguments.
        ir_function *f = ir_new<ir_function>(ctx_, name);
        ir_function_signature *sig = ir_new<ir_function_signature>(ctx_, ret, storage_blocks_available);
        sig->intrinsic = 1;
        f->add_signature(sig);
        return sig;
    }
    void add_param(ir_function_signature *sig, const glsl_type_desc *t, const char *name) {
        sig->parameters.append_node(ir_new<ir_variable>(ctx_, t, name, ir_var_function_in));
    }
};

}  // namespace

void lower_ubo_reference(gl_shader *stage, exec_node_list *instructions) {
    // The context comes from the first instruction, so an empty list has to return before that.
    if (!stage || instructions->is_empty()) return;
    void *ctx = ir_node_context(instructions->head());
    // Index expressions are copied into the new statements and may read block members themselves,
    // as in a[b.i]. Another walk picks those up, and the loop ends with the first walk that lowers
    // nothing.
    for (;;) {
        lower_ubo_reference_visitor v(stage, ctx);
        ir_walk_list(&v, instructions, true);
        if (!v.progress) break;
    }
}
