// Packed varyings: varyings that share a slot or straddle two are copied through one
// four-component variable per generic slot.
#include <string.h>

#include "glsl/glsl_compiler_context.h"
#include "glsl/ir_visitor.h"
#include "glsl/linker/link_internal.h"
#include "util/pool.h"
#include "util/pool_string.h"

namespace {

// Breaks varyings into scalars and vectors and copies them to or from shared four-component
// variables, one for each generic slot in use. run picks the variables and turns them into
// ordinary globals; lower_value descends through structs, arrays and matrices, splits what crosses
// a slot boundary and hands the pieces to pack_assign or unpack_assign. Positions are counted in
// single components and passed from one piece to the next. The copies and their temporaries
// collect in two lists, which link_pack_varyings then places in the shader according to stage and
// direction.
class packed_varying_lowerer {
public:
    void *mem;
    uint32_t slots;
    // Indexed by slot minus LINK_GENERIC_SLOT. An entry stays null until the first piece falls
    // into its slot.
    ir_variable **packed;
    ir_variable_mode mode;
    // Nonzero for geometry inputs alone; packed variables are then arrays with one element per
    // vertex.
    uint32_t gs_vertices;
    exec_node_list *copies;
    exec_node_list *new_vars;
    exec_node_list *instructions;

    // A four-component float or integer vector fills its slot exactly and stays as it is, as do
    // the columns of a mat4. A vec3 leaves room, a dvec4 needs two slots and a struct is split by
    // member, so these are packed.
    bool needs_packing(const ir_variable *v) const {
        const glsl_type_desc *t = v->type->without_array();
        if (t->is_matrix()) t = glsl_type_column_type(t);
        return t->rows != 4 || t->is_double() || t->is_struct();
    }

    void run() {
        for (exec_node *n = instructions->head(); !n->is_tail_sentinel(); n = n->next) {
            ir_variable *v = ir_instruction::from_link(n)->as_variable();
            // Block instances are flattened before; one left here is not packed.
            if (!v || v->mode() != mode || v->location < LINK_GENERIC_SLOT || v->location >= LINK_PATCH_SLOT ||
                v->type->without_array()->is_interface() || v->has_bit(ir_var_bits::explicit_location) ||
                !needs_packing(v))
                continue;
            // The packed variable takes over the interface, so this one becomes an ordinary global
            // that the shader body goes on using unchanged.
            v->set_mode(ir_var_auto);
            ir_dereference_variable *d = ir_new<ir_dereference_variable>(mem, v);
            if (!d) continue;
            // Location 33 with component 2 becomes position 134; dividing by 4 gives slot 33 and
            // remainder 2 again.
            lower_value(d, static_cast<uint32_t>(v->location) * 4 + v->location_component(), v, v->name,
                        gs_vertices != 0, 0);
        }
    }

    uint32_t lower_value(ir_rvalue *value, uint32_t fine, ir_variable *unpacked, const char *name, bool gs_top,
                         uint32_t vertex) {
        const glsl_type_desc *t = value->type;
        if (t->is_struct()) {
            for (uint32_t i = 0; i < t->length; i++) {
                // An expression node has one place in the tree, so the first member takes the
                // value itself and the rest take clones.
                ir_rvalue *r = i == 0 ? value : value->clone_rvalue(mem, nullptr);
                ir_dereference_record *f = ir_new<ir_dereference_record>(mem, r, t->members[i].name);
                char *field = pool_asprintf(mem, "%s.%s", name, t->members[i].name);
                if (!f || !field) return fine;
                fine = lower_value(f, fine, unpacked, field, false, vertex);
            }
            return fine;
        }
        if (t->is_array()) return lower_elements(value, t->length, fine, unpacked, name, gs_top, vertex);
        if (t->is_matrix()) return lower_elements(value, t->columns, fine, unpacked, name, false, vertex);
        const uint32_t dmul = t->is_double() ? 2 : 1;
        const uint32_t w = t->rows * dmul;
        if (w + fine % 4 > 4) {
            // left is the number of whole elements that still fit. A vec3 at component 2 puts xy
            // in this slot and z in the next; a dvec3 at component 0 puts xy here, filling four
            // components, and z in the next.
            const uint32_t left = (4 - fine % 4) / dmul;
            const uint32_t right = t->rows - left;
            static const char letters[] = "xyzw";
            if (left > 0) {
                unsigned comps[4] = {0, 1, 2, 3};
                ir_swizzle *l = ir_new<ir_swizzle>(mem, value->clone_rvalue(mem, nullptr), comps, left);
                char *ln = pool_asprintf(mem, "%s.%.*s", name, static_cast<int>(left), letters);
                if (!l || !ln) return fine;
                fine = lower_value(l, fine, unpacked, ln, false, vertex);
            } else {
                // Reached when a double meets component 3: half of one does not fit, so that
                // component stays empty and the value starts at the next slot.
                fine += 1;
            }
            unsigned comps[4] = {left, left + 1, left + 2, left + 3};
            ir_swizzle *r = ir_new<ir_swizzle>(mem, value, comps, right);
            char *rn = pool_asprintf(mem, "%s.%.*s", name, static_cast<int>(right), letters + left);
            if (!r || !rn) return fine;
            return lower_value(r, fine, unpacked, rn, false, vertex);
        }
        const uint32_t slot = fine / 4, first = fine % 4;
        ir_dereference *packed_deref = packed_slot_deref(slot, unpacked, name, vertex);
        // The position moves on even when no packed variable is available, so the values after
        // this one keep their places.
        if (!packed_deref) return fine + w;
        unsigned comps[4] = {first, first + 1, first + 2, first + 3};
        ir_swizzle *sw = ir_new<ir_swizzle>(mem, packed_deref, comps, w);
        if (!sw) return fine + w;
        if (mode == ir_var_shader_out)
            pack_assign(sw, value);
        else
            unpack_assign(value, sw);
        return fine + w;
    }

    uint32_t lower_elements(ir_rvalue *value, uint32_t count, uint32_t fine, ir_variable *unpacked, const char *name,
                            bool gs_top, uint32_t vertex) {
        for (uint32_t i = 0; i < count; i++) {
            ir_rvalue *r = i == 0 ? value : value->clone_rvalue(mem, nullptr);
            ir_constant *k = ir_constant::from_int(mem, static_cast<int32_t>(i));
            ir_dereference_array *e = k ? ir_new<ir_dereference_array>(mem, r, k) : nullptr;
            if (!e) return fine;
            if (gs_top) {
                // The outer index of a geometry input selects the vertex, so each pass starts at
                // the same position and i picks the element of the packed array.
                lower_value(e, fine, unpacked, name, false, i);
            } else {
                char *element = pool_asprintf(mem, "%s[%u]", name, i);
                if (!element) return fine;
                fine = lower_value(e, fine, unpacked, element, false, vertex);
            }
        }
        return fine;  // the vertices of a geometry input share one fine location
    }

    ir_dereference *packed_slot_deref(uint32_t slot, ir_variable *unpacked, const char *name, uint32_t vertex) {
        const uint32_t index = slot - LINK_GENERIC_SLOT;
        if (index >= slots) return nullptr;
        ir_variable *&p = packed[index];
        if (!p) {
            const bool flat = unpacked->interpolation() == ir_interp_flat;
            // Flat slots are held as integers, so that ints, uints, doubles and flat floats can
            // share one bit for bit.
            const glsl_type_desc *t = flat ? &glsl_type_ivec4 : &glsl_type_vec4;
            if (gs_vertices) t = glsl_type_lookup_array(t, gs_vertices);
            char *packed_name = pool_asprintf(mem, "packed:%s", name);
            if (!packed_name) return nullptr;
            p = ir_new<ir_variable>(mem, t, packed_name, mode);
            if (!p) return nullptr;
            if (gs_vertices) p->max_access = static_cast<int32_t>(gs_vertices) - 1;
            const uint32_t copied = ir_var_bits::centroid | ir_var_bits::sample | ir_var_bits::patch;
            // Interpolation and the centroid, sample and patch bits come from the first variable
            // in the slot, so variables that share it must agree on them.
            p->qualifiers = (p->qualifiers & ~copied) | (unpacked->qualifiers & copied);
            p->set_interpolation(unpacked->interpolation());
            p->location = static_cast<int32_t>(slot);
            // Placed before the current node, the packed variable is not met again by the loop in
            // run.
            unpacked->link_before(p);
        } else if (!gs_vertices || vertex == 0) {
            // The name is the variable's own block, so it moves with the variable.
            char *grown = pool_asprintf(p, "%s,%s", p->name, name);
            // A geometry input adds its name for vertex 0 and not again for the others. Variables
            // a and b in one slot give packed:a,b.
            if (grown) {
                pool_free(const_cast<char *>(p->name));
                p->name = grown;
            }
        }
        ir_dereference *d = ir_new<ir_dereference_variable>(mem, p);
        if (d && gs_vertices) {
            ir_constant *k = ir_constant::from_int(mem, static_cast<int32_t>(vertex));
            d = k ? ir_new<ir_dereference_array>(mem, d, k) : nullptr;
        }
        return d;
    }

    ir_variable *temp(const glsl_type_desc *t, const char *name) {
        ir_variable *v = ir_new<ir_variable>(mem, t, name, ir_var_temporary);
        if (v) new_vars->append_node(v);
        return v;
    }
    void emit(ir_dereference *lhs, ir_rvalue *rhs, unsigned mask) {
        if (lhs && rhs) copies->append_node(ir_new<ir_assignment>(mem, lhs, rhs, nullptr, mask));
    }
    ir_expression *unop(int op, const glsl_type_desc *t, ir_rvalue *a) {
        return a ? ir_new<ir_expression>(mem, op, t, a) : nullptr;
    }

    // packed swizzle = value, converted bit for bit into the packed variable's kind.
    void pack_assign(ir_swizzle *dst, ir_rvalue *value) {
        const glsl_type_desc *dt = dst->type;
        if (dt->base_kind != value->type->base_kind) {
            if (value->type->is_double()) {
                // lower_value has cut the value to at most four components, so a double arrives
                // here with one or two elements.
                const unsigned n = value->type->rows;
                auto half = [&](unsigned c) {
                    unsigned comps[4] = {c, 0, 0, 0};
                    ir_swizzle *s = ir_new<ir_swizzle>(mem, value->clone_rvalue(mem, nullptr), comps, 1u);
                    return unop(ir_op_u2i, &glsl_type_ivec2, unop(ir_op_unpack_double_2x32, &glsl_type_uvec2, s));
                };
                if (n == 1) {
                    value = half(0);
                } else {
                    ir_variable *t = temp(glsl_type_vec_of_kind(dt->base_kind, 4), "pack");
                    if (!t) return;
                    // Each double gives two integers: those of the first go to xy of the temporary
                    // and those of the second to zw.
                    emit(ir_new<ir_dereference_variable>(mem, t), half(0), 0x3);
                    emit(ir_new<ir_dereference_variable>(mem, t), half(1), 0xC);
                    value = ir_new<ir_dereference_variable>(mem, t);
                }
            } else if (value->type->base_kind == GLSL_KIND_UINT) {
                value = unop(ir_op_u2i, glsl_type_vec_of_kind(GLSL_KIND_INT, value->type->rows), value);
            } else {
                value = unop(ir_op_bitcast_f2i, glsl_type_vec_of_kind(GLSL_KIND_INT, value->type->rows), value);
            }
        }
        if (value) copies->append_node(ir_new<ir_assignment>(mem, dst, value));
    }

    // value = packed swizzle, converted back into the value's kind.
    void unpack_assign(ir_rvalue *value, ir_swizzle *src) {
        const glsl_type_desc *vt = value->type;
        ir_rvalue *rhs = src;
        if (vt->base_kind != src->type->base_kind) {
            if (vt->is_double()) {
                // The mirror of half in pack_assign: two neighbouring integers starting at a form
                // one double, at 0 for the first and at 2 for the second.
                auto whole = [&](unsigned a) {
                    unsigned comps[4] = {a, a + 1, 0, 0};
                    ir_swizzle *s = ir_new<ir_swizzle>(mem, src->clone_rvalue(mem, nullptr), comps, 2u);
                    return unop(ir_op_pack_double_2x32, &glsl_type_double, unop(ir_op_i2u, &glsl_type_uvec2, s));
                };
                if (vt->rows == 1) {
                    rhs = whole(0);
                } else {
                    ir_variable *t = temp(vt, "unpack");
                    if (!t) return;
                    emit(ir_new<ir_dereference_variable>(mem, t), whole(0), 0x1);
                    emit(ir_new<ir_dereference_variable>(mem, t), whole(2), 0x2);
                    rhs = ir_new<ir_dereference_variable>(mem, t);
                }
            } else if (vt->base_kind == GLSL_KIND_UINT) {
                rhs = unop(ir_op_i2u, vt, src);
            } else {
                rhs = unop(ir_op_bitcast_i2f, vt, src);
            }
        }
        if (rhs) copies->append_node(ir_new<ir_assignment>(mem, value, rhs));
    }
};

// Output values are undefined after EmitVertex, so the packed outputs have to be written ahead of
// each emit. Each emit gets clones of the whole list, since a node can sit in one list at a time;
// linking them before the emit in turn keeps their order.
class lower_packed_varyings_gs_splicer : public ir_hierarchical_visitor {
public:
    void *mem;
    exec_node_list *copies;
    lower_packed_varyings_gs_splicer(void *m, exec_node_list *c) : mem(m), copies(c) {}
    ir_visitor_status visit_leave_emit(ir_emit_vertex *ev) {
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*copies))
            if (ir_instruction *c = ir->clone(mem, nullptr)) ev->link_before(c);
        return walk_continue;
    }
    ir_visitor_status leave_emit_vertex(ir_emit_vertex *ev) override { return visit_leave_emit(ev); }
};

}  // namespace

void link_pack_varyings(void *mem, uint32_t slots_used, ir_variable_mode mode, uint32_t gs_input_vertices,
                        gl_shader *shader) {
    ir_function_signature *main_sig = glsl_find_main_signature(shader->symbols);
    if (!main_sig || slots_used == 0) return;
    auto **packed = static_cast<ir_variable **>(pool_zalloc_array(mem, sizeof(ir_variable *), slots_used));
    exec_node_list *copies = exec_node_list_alloc(mem), *vars = exec_node_list_alloc(mem);
    if (!packed || !copies || !vars) return;
    packed_varying_lowerer l{mem,    slots_used, packed,    mode, mode == ir_var_shader_in ? gs_input_vertices : 0u,
                             copies, vars,       shader->ir};
    l.run();
    exec_node_list &body = main_sig->body;
    if (mode == ir_var_shader_out) {
        if (shader->stage == STAGE_GEOMETRY) {
            lower_packed_varyings_gs_splicer splicer(mem, copies);
            splicer.run(shader->ir);
            while (!vars->is_empty()) {
                // Taking nodes from the tail and prepending them keeps their order.
                exec_node *n = vars->tail();
                n->unlink();
                body.prepend_node(n);
            }
        } else {
            // The copies read values that main has written, so they go at its end, behind the
            // declarations of the temporaries they use.
            body.append_list(vars);
            body.append_list(copies);
        }
    } else {
        // Inputs have to be unpacked before main reads them. The copies go in first and the
        // temporaries after, which leaves declarations, then copies, then main's own code.
        while (!copies->is_empty()) {
            exec_node *n = copies->tail();
            n->unlink();
            body.prepend_node(n);
        }
        while (!vars->is_empty()) {
            exec_node *n = vars->tail();
            n->unlink();
            body.prepend_node(n);
        }
    }
}
