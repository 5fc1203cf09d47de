// Agreement of globals declared in several shaders, interface block matching, and the merge of
// the stages' uniform blocks into the program's list.
#include <string.h>

#include "glsl/glsl_compiler_context.h"
#include "glsl/linker/link_internal.h"
#include "util/hash_table.h"
#include "util/pool.h"

namespace {

// Checks that declarations sharing a name agree between shaders, and builds the program's uniform
// block list with one index table per stage. link_check_global_agreement keeps the first
// declaration of a name and passes later ones to agree, which copies newly learned facts into that
// first one, so later shaders are held to what earlier ones added. The block checks reduce a
// variable with an interface type to a block_definition keyed by block name, then compare it with
// the stored one through blocks_match_within, or outputs with inputs through blocks_match_between.
// Failures are reported on the program, and the void checks give no other signal.
bool is_atomic(const glsl_type_desc *t) { return t->without_array()->base_kind == GLSL_KIND_ATOMIC_UINT; }

// One agreement check of a later declaration against the first; false ends the pass.
bool agree(gl_glsl_program *prog, ir_variable *var, ir_variable *existing) {
    const char *mode = ir_variable_mode_string(var);
    if (var->type != existing->type) {
        // A variable whose type without arrays is its own interface type is a block instance. It
        // is kept away from array reconciliation here, so differing instance types can pass only
        // through the struct comparison below.
        const glsl_type_desc *bare = var->type->without_array();
        const bool reconciled = bare != var->iface_type && link_reconcile_array_declarations(prog, var, existing);
        if (!reconciled) {
            if (var->type->is_struct() && existing->type->is_struct() &&
                glsl_type_struct_equal(var->type, existing->type)) {
                // The two types are distinct objects with equal structure, so the kept declaration
                // takes the later pointer and a further declaration using that same type passes
                // the pointer test at once.
                existing->type = var->type;
            } else {
                link_report_error(prog, LM_TYPE_MISMATCH, mode, var->name, var->type->name, existing->type->name);
                return false;
            }
        }
    }
    // ES uniforms of one name have one precision in every stage (their types, members'
    // precisions included, are compared above).
    if (prog->is_es && var->mode() == ir_var_uniform && var->precision != existing->precision) {
        link_report_error(prog, LM_PRECISION_MISMATCH, mode, var->name);
        return false;
    }
    // A location given on one side only is no conflict; the kept declaration adopts it. With no
    // location first, then 3, then 4, the second declaration sets 3 and the third fails against
    // it.
    if (var->has_bit(ir_var_bits::explicit_location)) {
        if (existing->has_bit(ir_var_bits::explicit_location) && existing->location != var->location) {
            link_report_error(prog, LM_LOCATION_MISMATCH, mode, var->name);
            return false;
        }
        existing->set_bit(ir_var_bits::explicit_location, true);
        existing->location = var->location;
    }
    // Bindings follow the same rule as locations: adopt when only the later side has one, fail
    // when both are explicit and differ.
    if (var->has_bit(ir_var_bits::explicit_binding)) {
        if (existing->has_bit(ir_var_bits::explicit_binding) && existing->binding != var->binding) {
            link_report_error(prog, LM_BINDING_MISMATCH, mode, var->name);
            return false;
        }
        existing->set_bit(ir_var_bits::explicit_binding, true);
        existing->binding = var->binding;
    }
    // Counter offsets are compared with no test for an explicit qualifier, so unlike a binding an
    // offset is never adopted from the later declaration.
    if (is_atomic(var->type) && var->counter_offset != existing->counter_offset) {
        link_report_error(prog, LM_OFFSET_MISMATCH, mode, var->name);
        return false;
    }
    // Neither depth report returns false, so the remaining checks still run. A later declaration
    // with no layout that is used, against a first one with a layout, gets only the second report;
    // one with a different nonzero layout that is also used gets both.
    if (strcmp(var->name, "gl_FragDepth") == 0) {
        if (var->depth_layout() != 0 && var->depth_layout() != existing->depth_layout())
            link_report_error(prog, LM_FRAGDEPTH_QUALIFIERS);
        if (var->has_bit(ir_var_bits::used) && var->depth_layout() != existing->depth_layout())
            link_report_error(prog, LM_FRAGDEPTH_LAYOUT);
    }
    if (var->constant_init) {
        if (!existing->constant_init) {
            // The constant is cloned instead of shared, so the kept variable does not point into
            // another shader's IR.
            existing->constant_init = var->constant_init->clone_rvalue(existing, nullptr)->as_constant();
        } else if (!var->constant_init->same_value_as(existing->constant_init)) {
            link_report_error(prog, LM_INITIALIZER_MISMATCH, mode, var->name);
            return false;
        }
    }
    if (var->has_bit(ir_var_bits::has_initializer)) {
        // When both sides have an initialiser, a later one without a constant value cannot be
        // compared by value and is refused.
        if (existing->has_bit(ir_var_bits::has_initializer) && (!var->constant_init || !existing->constant_init)) {
            link_report_error(prog, LM_MULTIPLE_INITIALIZERS, var->name);
            return false;
        }
        existing->set_bit(ir_var_bits::has_initializer, true);
    }
    // The exclusive or leaves a bit set where the two declarations differ. Only the three bits
    // tested below matter; a difference in any other bit, such as used, is ignored here.
    const uint32_t diff = var->qualifiers ^ existing->qualifiers;
    if (diff & ir_var_bits::invariant) {
        link_report_error(prog, LM_INVARIANT_MISMATCH, mode, var->name);
        return false;
    }
    if (diff & ir_var_bits::centroid) {
        link_report_error(prog, LM_CENTROID_MISMATCH, mode, var->name);
        return false;
    }
    if (diff & ir_var_bits::sample) {
        link_report_error(prog, LM_SAMPLE_MISMATCH, mode, var->name);
        return false;
    }
    return true;
}

// Record of one interface block declaration.
struct block_definition {
    ir_variable *var;
    const glsl_type_desc *type;
    // Null when the variable is a member of a block without an instance name, otherwise the
    // variable's own name.
    const char *instance_name;
    // False only for implicitly declared variables. Two differing block types are tolerated when
    // both sides are implicit, and one explicit side is enough to demand the same type.
    bool explicitly_declared;
};

block_definition definition_of(ir_variable *v) {
    // For a named instance the variable's type, arrays removed, is the block type itself. For an
    // unnamed block each member is a variable of its own type that merely refers to the block, so
    // this test tells the two forms apart.
    const bool instance = v->type->without_array() == v->iface_type;
    return {v, v->iface_type, instance ? v->name : nullptr, v->declaration_origin() != ir_var_declared_implicitly};
}

// Here a must be the stored definition and b the later one, because reconciling arrays may give
// a.var the sized type of b.var.
bool blocks_match_within(gl_glsl_program *prog, const block_definition &a, const block_definition &b) {
    if (a.type != b.type && (a.explicitly_declared || b.explicitly_declared)) return false;
    if ((a.instance_name == nullptr) != (b.instance_name == nullptr)) return false;
    const ir_variable_mode m = a.var->mode();
    // Uniform and buffer blocks may use different instance names in different shaders; the other
    // modes must use the same one.
    if (a.instance_name && m != ir_var_uniform && m != ir_var_buffer && strcmp(a.instance_name, b.instance_name) != 0)
        return false;
    // Without an instance name the variables are members, and two members of one block may well
    // have different types, so their types are not compared. Named instances must match exactly or
    // be an unsized and a sized array of the same element.
    return b.var->type == a.var->type || !a.instance_name || link_reconcile_array_declarations(prog, b.var, a.var);
}

bool blocks_match_between(const block_definition &p, const block_definition &c, bool extra_level) {
    if (p.type != c.type && (p.explicitly_declared || c.explicitly_declared)) return false;
    const glsl_type_desc *ct = c.var->type;
    // Removes the per-vertex dimension that only the consumer has. An output B b matches an input
    // B b[3] since B is left, and an output B b[2] matches an input B b[3][2] since B[2] is left
    // on both sides.
    if (extra_level && ct->is_array()) ct = ct->element;
    const bool p_array = p.instance_name && p.var->type->is_array();
    const bool c_array = c.instance_name && ct->is_array();
    // Types matter only when at least one side is still an array; two plain instances have already
    // passed the block type test above.
    return (!p_array && !c_array) || p.var->type == ct;
}

// Files a definition in the table or checks it against the stored one; false on a mismatch.
bool file_definition(gl_glsl_program *prog, void *mem, hash_table *table, ir_variable *v) {
    const block_definition d = definition_of(v);
    auto *stored = static_cast<block_definition *>(hash_table_find(table, d.type->name));
    if (!stored) {
        // The definition lives on this function's stack, so the table gets a copy from the
        // caller's pool, which has to outlive the lookups.
        auto *copy = static_cast<block_definition *>(pool_zalloc(mem, sizeof(block_definition)));
        if (!copy) return true;
        *copy = d;
        hash_table_insert(table, copy, d.type->name);
        return true;
    }
    if (blocks_match_within(prog, *stored, d)) return true;
    link_report_error(prog, LM_INTERFACE_MISMATCH, d.type->name);
    return false;
}

}  // namespace

// Joins an unsized and a sized declaration with the same element type; two sized or two unsized
// arrays give false. Returning true means only that the types are compatible, since an index
// beyond the size is reported and still gives true.
bool link_reconcile_array_declarations(gl_glsl_program *prog, ir_variable *var, ir_variable *existing) {
    const glsl_type_desc *t = var->type, *e = existing->type;
    if (!t->is_array() || !e->is_array() || t->element != e->element) return false;
    if (t->length != 0) {
        if (e->length != 0) return false;
        // The largest constant index used on the unsized array must lie below the size. If
        // existing is float[] with max_access 5, a later float[4] is reported because 5 >= 4,
        // while float[6] passes.
        if (existing->max_access >= static_cast<int32_t>(t->length))
            link_report_error(prog, LM_ARRAY_INDEX, ir_variable_mode_string(var), var->name, t->name,
                              existing->max_access);
        existing->type = t;
        return true;
    }
    if (e->length == 0) return false;
    // The mirrored case: existing already has the size, so its type stays and the later variable's
    // accesses are tested against it.
    if (var->max_access >= static_cast<int32_t>(e->length))
        link_report_error(prog, LM_ARRAY_INDEX, ir_variable_mode_string(var), var->name, e->name, var->max_access);
    return true;
}

void link_check_global_agreement(gl_glsl_program *prog, gl_shader **shaders, uint32_t count, bool uniforms_only) {
    link_string_table seen(64);
    if (!seen.t) {
        link_report_error(prog, LM_OUT_OF_MEMORY);
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        if (!shaders[i] || !shaders[i]->ir) continue;
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*shaders[i]->ir)) {
            ir_variable *v = ir->as_variable();
            if (!v) continue;
            const ir_variable_mode m = v->mode();
            if (uniforms_only && m != ir_var_uniform && m != ir_var_buffer) continue;
            // Temporaries are private to their shader, so equal names there mean nothing.
            // Variables containing subroutine types are left out as well.
            if (glsl_type_has_subroutine(v->type) || m == ir_var_temporary) continue;
            auto *existing = static_cast<ir_variable *>(hash_table_find(seen.t, v->name));
            if (!existing) {
                // The table holds the variable itself and not a copy, so what agree writes changes
                // the IR of the shader that declared the name first.
                hash_table_insert(seen.t, v, v->name);
                continue;
            }
            if (!agree(prog, v, existing)) return;
        }
    }
}

bool link_merge_stage_uniform_blocks(gl_glsl_program *prog) {
    pool_free(prog->uniform_blocks);
    prog->uniform_blocks = nullptr;
    prog->num_uniform_blocks = 0;
    // The sum over all stages is an upper bound for the merged list, because equal blocks share an
    // entry. Each stage's table therefore has room for any index returned below.
    uint32_t n = 0;
    for (gl_shader *sh : prog->linked_shaders)
        if (sh) n += sh->linked.num_uniform_blocks;
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        pool_free(prog->stage_block_index[s]);
        // At least one element is requested, so a null result means failure and not an empty
        // request.
        auto *table = static_cast<int32_t *>(pool_alloc_array(prog, sizeof(int32_t), n ? n : 1));
        if (!table) {
            prog->stage_block_index[s] = nullptr;
            link_report_error(prog, LM_OUT_OF_MEMORY);
            return false;
        }
        // The table maps a program block index to the stage's own index, with -1 where the stage
        // lacks the block. A missing stage keeps a table filled with -1.
        for (uint32_t i = 0; i < n; i++) table[i] = -1;
        prog->stage_block_index[s] = table;
        gl_shader *sh = prog->linked_shaders[s];
        if (!sh) continue;
        for (uint32_t j = 0; j < sh->linked.num_uniform_blocks; j++) {
            const int index = link_merge_uniform_block(prog, &prog->uniform_blocks, &prog->num_uniform_blocks,
                                                       sh->linked.uniform_blocks[j]);
            if (index < 0) {
                link_report_error(prog, LM_BLOCK_MISMATCH, sh->linked.uniform_blocks[j]->name);
                return false;
            }
            // If the stage's block 0 ends up at program index 2, table[2] becomes 0.
            table[index] = static_cast<int32_t>(j);
        }
    }
    return true;
}

void link_check_blocks_within_stage(gl_glsl_program *prog, gl_shader **shaders, uint32_t count) {
    // Declared before the tables so that it is destroyed after them, as they hold pointers into
    // this pool.
    pool_owner mem(pool_new_context());
    // One table per mode lets an input block and an output block share a name without being
    // compared with each other.
    link_string_table uniform(16), buffer(16), in(16), out(16);
    if (!mem || !uniform.t || !buffer.t || !in.t || !out.t) return link_report_error(prog, LM_OUT_OF_MEMORY);
    for (uint32_t i = 0; i < count; i++) {
        // Every entry of shaders must be non-null and have IR, since nothing is skipped here as it
        // is in link_check_global_agreement.
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*shaders[i]->ir)) {
            ir_variable *v = ir->as_variable();
            if (!v || !v->iface_type) continue;
            hash_table *t = nullptr;
            switch (v->mode()) {
            case ir_var_uniform: t = uniform.t; break;
            case ir_var_buffer: t = buffer.t; break;
            case ir_var_shader_in: t = in.t; break;
            case ir_var_shader_out: t = out.t; break;
            default: continue;
            }
            if (!file_definition(prog, mem.get(), t, v)) return;
        }
    }
}

void link_check_blocks_between_stages(gl_glsl_program *prog, gl_shader *producer, gl_shader *consumer) {
    pool_owner mem(pool_new_context());
    link_string_table inputs(16);
    if (!mem || !inputs.t) return link_report_error(prog, LM_OUT_OF_MEMORY);
    // True where only the consumer's inputs carry a per-vertex dimension, as from vertex to
    // geometry or from tessellation evaluation to geometry. From tessellation control to
    // evaluation it is false, so both sides are compared with their arrays intact.
    const bool extra =
        (producer->stage == STAGE_VERTEX && consumer->stage != STAGE_FRAGMENT) || consumer->stage == STAGE_GEOMETRY;
    // The inputs are filed first so that each output can look up its partner. The result is
    // ignored, so a mismatch among the inputs is reported but does not stop the walk.
    link_each_variable(consumer->ir, [&](ir_variable *v) {
        if (v->mode() == ir_var_shader_in && v->iface_type) file_definition(prog, mem.get(), inputs.t, v);
    });
    for (ir_instruction *ir : exec_list_range<ir_instruction>(*producer->ir)) {
        ir_variable *v = ir->as_variable();
        if (!v || v->mode() != ir_var_shader_out || !v->iface_type) continue;
        auto *c = static_cast<block_definition *>(hash_table_find(inputs.t, v->iface_type->name));
        // An output block that no input names is accepted without a report.
        if (c && !blocks_match_between(definition_of(v), *c, extra)) {
            link_report_error(prog, LM_INTERFACE_MISMATCH, v->iface_type->name);
            return;
        }
    }
}

void link_check_uniform_blocks_across_stages(gl_glsl_program *prog) {
    pool_owner mem(pool_new_context());
    // Uniform and buffer blocks share this one table, so a name used for both kinds is compared as
    // one block across the stages.
    link_string_table blocks(16);
    if (!mem || !blocks.t) return link_report_error(prog, LM_OUT_OF_MEMORY);
    for (gl_shader *sh : prog->linked_shaders) {
        if (!sh) continue;
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*sh->ir)) {
            ir_variable *v = ir->as_variable();
            if (!v || !v->iface_type || (v->mode() != ir_var_uniform && v->mode() != ir_var_buffer)) continue;
            if (!file_definition(prog, mem.get(), blocks.t, v)) return;
        }
    }
}
