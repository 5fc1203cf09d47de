// Explicit uniform locations, the subroutine bookkeeping, and the uniform, subroutine and
// image limits of each stage and of the program.
#include <string.h>

#include "glsl/glsl_compiler_context.h"
#include "glsl/linker/link_internal.h"
#include "util/pool.h"
#include "util/pool_string.h"

// ---- Explicit locations and subroutines ----

void link_claim_explicit_locations(glsl_compiler_context *ctx, gl_glsl_program *prog) {
    if (!link_has_extension(ctx, EXT_ARB_explicit_uniform_location)) return;
    // Remembers where each non-subroutine uniform was first claimed, across all stages, so that a
    // second stage may declare the same uniform again.
    name_index_map map;
    if (!map.ht) return link_report_error(prog, LM_OUT_OF_MEMORY);
    // A limit that is zero or negative is replaced by 65535.
    const uint32_t limit = ctx->limits.max_user_assignable_uniform_locations > 0
                               ? static_cast<uint32_t>(ctx->limits.max_user_assignable_uniform_locations)
                               : 0xFFFFu;
    for (gl_shader *sh : prog->linked_shaders) {
        if (!sh) continue;
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*sh->ir)) {
            ir_variable *v = ir->as_variable();
            if (!v || !link_is_uniform_like(v) || !v->has_bit(ir_var_bits::explicit_location)) continue;
            const bool subroutine = v->type->without_array()->is_subroutine();
            // The sum is done in 64 bits so that a large location plus a large count cannot wrap
            // round and pass the limit check. A negative location counts as 0 here and is rejected
            // below.
            const uint64_t start = v->location < 0 ? 0 : static_cast<uint64_t>(v->location);
            const uint64_t end = start + glsl_type_uniform_location_count(v->type);
            // The end is checked before any table grows, in 64 bits.
            if (v->location < 0 || end > limit) {
                link_report_error(prog, LM_UNIFORM_LOCATION_LIMIT, v->name, v->location, static_cast<int>(limit));
                return;
            }
            // Subroutine uniforms have a location table per stage, whereas all other uniforms
            // share the table of the program.
            gl_uniform_storage_entry ***table =
                subroutine ? &sh->linked.subroutine_uniform_remap : &prog->uniform_remap;
            uint32_t *count = subroutine ? &sh->linked.num_subroutine_uniform_locations : &prog->num_uniform_remap;
            if (!link_grow_remap(table, count, static_cast<uint32_t>(end), subroutine ? static_cast<void *>(sh) : prog))
                return link_report_error(prog, LM_OUT_OF_MEMORY);
            for (uint64_t l = start; l < end; l++) {
                gl_uniform_storage_entry *&slot = (*table)[l];
                if (slot != nullptr) {
                    uint32_t first;
                    // A filled slot is accepted only for the same name at the same start. If the
                    // vertex stage puts a uniform at 3, the map holds 4; the fragment stage finds
                    // the slot taken, reads 4 == 3 + 1 and goes on. For subroutine uniforms a
                    // filled slot is an overlap in every case, as their table belongs to one
                    // stage.
                    const bool same = !subroutine && map.get(first, v->name) && first == start + 1;
                    if (!same) return link_report_error(prog, LM_UNIFORM_OVERLAP, v->name);
                }
                // The marker reserves the location before a storage record exists. It is not a
                // real record, so code that walks the table has to test for it before following
                // the pointer.
                slot = VORN_INACTIVE_UNIFORM_EXPLICIT_LOCATION;
            }
            if (!subroutine) map.put(static_cast<uint32_t>(start + 1), v->name);
        }
    }
}

void link_gather_subroutine_functions(gl_glsl_program *prog) {
    for (gl_shader *sh : prog->linked_shaders) {
        if (!sh) continue;
        for (ir_instruction *ir : exec_list_range<ir_instruction>(*sh->ir)) {
            ir_function *f = ir->as_function();
            if (!f) continue;
            // A function can count as a subroutine type, as an implementation of such types, or as
            // neither. Only implementations get a record below.
            if (f->is_subroutine) sh->linked.num_subroutine_types++;
            if (f->subroutine_type_count <= 0) continue;
            gl_linked_shader_data &d = sh->linked;
            // The table grows by one record per function and is appended to, so a second run over
            // the same stage would list its functions twice. The stored pointer changes only after
            // the allocation has succeeded.
            auto *list = static_cast<gl_subroutine_function *>(pool_realloc_array(
                sh, d.subroutine_functions, sizeof(gl_subroutine_function), d.num_subroutine_functions + 1));
            if (!list) return link_report_error(prog, LM_OUT_OF_MEMORY);
            d.subroutine_functions = list;
            gl_subroutine_function &r = list[d.num_subroutine_functions++];
            r.name = pool_strdup(sh, f->name);
            r.num_compat_types = f->subroutine_type_count;
            r.types = static_cast<const glsl_type_desc **>(
                pool_alloc_array(sh, sizeof(glsl_type_desc *), static_cast<uint32_t>(f->subroutine_type_count)));
            // The list of type pointers is copied, but the types themselves are shared. When the
            // allocation fails, types stays null while num_compat_types is set, so readers have to
            // test types first.
            if (r.types)
                memcpy(r.types, f->subroutine_types,
                       sizeof(glsl_type_desc *) * static_cast<size_t>(f->subroutine_type_count));
        }
    }
}

// Needs both the functions from link_gather_subroutine_functions and the table entries that
// link_assign_uniform_storage fills in.
void link_count_compatible_subroutines(gl_glsl_program *prog) {
    for (gl_shader *sh : prog->linked_shaders) {
        if (!sh) continue;
        const gl_linked_shader_data &d = sh->linked;
        for (uint32_t l = 0; l < d.num_subroutine_uniform_locations; l++) {
            gl_uniform_storage_entry *e = d.subroutine_uniform_remap[l];
            if (!e || e == VORN_INACTIVE_UNIFORM_EXPLICIT_LOCATION) continue;
            uint32_t n = 0;
            // Types are compared by pointer, and the record holds the element type of an array. A
            // uniform array fills several locations, so its count is computed once per location
            // with the same result.
            for (uint32_t f = 0; f < d.num_subroutine_functions; f++)
                for (int32_t t = 0; t < d.subroutine_functions[f].num_compat_types; t++)
                    if (d.subroutine_functions[f].types && d.subroutine_functions[f].types[t] == e->type) n++;
            e->compatible_subroutine_count = n;
        }
    }
}

// ---- Limits ----

void link_check_uniform_limits(glsl_compiler_context *ctx, gl_glsl_program *prog) {
    const glsl_limits &lim = ctx->limits;
    // This switch turns the two component limits into warnings. Samplers and blocks over their
    // limits stay errors.
    const bool lenient = lim.glsl_skip_strict_max_uniform_limit_check;
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        gl_shader *sh = prog->linked_shaders[s];
        if (!sh) continue;
        const glsl_stage_limits &pl = lim.program[s];
        const char *stage = link_stage_name(s);
        if (sh->linked.num_samplers > static_cast<uint32_t>(pl.max_texture_image_units))
            link_report_error(prog, LM_TOO_MANY_SAMPLERS, stage);
        if (sh->linked.num_uniform_components > static_cast<uint32_t>(pl.max_uniform_components)) {
            if (lenient)
                link_report_warning(prog, LM_TOO_MANY_DEFAULT_WARN, stage);
            else
                link_report_error(prog, LM_TOO_MANY_DEFAULT, stage);
        }
        if (sh->linked.num_combined_uniform_components > static_cast<uint32_t>(pl.max_combined_uniform_components)) {
            if (lenient)
                link_report_warning(prog, LM_TOO_MANY_COMPONENTS_WARN, stage);
            else
                link_report_error(prog, LM_TOO_MANY_COMPONENTS, stage);
        }
    }
    // A block counts once for each stage that uses it: 3 blocks used by both the vertex and the
    // fragment stage give 3 per stage and a total of 6.
    uint32_t per_stage[VORN_SHADER_STAGES] = {}, total = 0;
    for (uint32_t b = 0; b < prog->num_uniform_blocks; b++) {
        const gl_uniform_block_entry &blk = prog->uniform_blocks[b];
        if (blk.data_size > static_cast<uint32_t>(lim.max_uniform_block_size))
            link_report_error(prog, LM_BLOCK_TOO_BIG, blk.name, static_cast<int>(blk.data_size),
                              lim.max_uniform_block_size);
        for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
            // An index of -1 means that the stage does not use the block.
            if (prog->stage_block_index[s] && prog->stage_block_index[s][b] != -1) {
                per_stage[s]++;
                total++;
            }
        }
    }
    if (total > static_cast<uint32_t>(lim.max_combined_uniform_blocks)) {
        link_report_error(prog, LM_TOO_MANY_COMBINED_BLOCKS, static_cast<int>(prog->num_uniform_blocks),
                          lim.max_combined_uniform_blocks);
        return;
    }
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        if (per_stage[s] > static_cast<uint32_t>(lim.program[s].max_uniform_blocks)) {
            link_report_error(prog, LM_TOO_MANY_BLOCKS, link_stage_name(s), static_cast<int>(per_stage[s]),
                              lim.program[s].max_uniform_blocks);
            // Only the first stage over its limit is reported.
            return;
        }
    }
}

void link_check_subroutine_limits(gl_glsl_program *prog) {
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        gl_shader *sh = prog->linked_shaders[s];
        // The size of the table is what counts, including gaps left by explicit locations. A
        // single uniform at location 1024 makes the table 1025 long and fails.
        if (sh && sh->linked.num_subroutine_uniform_locations > 1024)
            link_report_error(prog, LM_TOO_MANY_SUBROUTINES, link_stage_name(s));
    }
}

void link_check_image_limits(glsl_compiler_context *ctx, gl_glsl_program *prog) {
    if (!link_has_extension(ctx, EXT_ARB_shader_image_load_store)) return;
    uint32_t total = 0, outputs = 0;
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        gl_shader *sh = prog->linked_shaders[s];
        if (!sh) continue;
        const uint32_t max = static_cast<uint32_t>(ctx->limits.program[s].max_image_uniforms);
        if (sh->linked.num_images > max)
            link_report_error(prog, LM_TOO_MANY_IMAGES, link_stage_name(s), sh->linked.num_images, max);
        // An image that two stages use is added twice to the combined total.
        total += sh->linked.num_images;
        if (s == STAGE_FRAGMENT) {
            link_each_variable(sh->ir, [&](ir_variable *v) {
                // Fragment outputs count in location slots and share one limit with the images: 6
                // images and 3 slots are compared as 9.
                if (v->mode() == ir_var_shader_out) outputs += glsl_type_location_slots(v->type);
            });
        }
    }
    if (total > static_cast<uint32_t>(ctx->limits.max_combined_image_uniforms))
        link_report_error(prog, LM_TOO_MANY_COMBINED_IMAGES);
    if (total + outputs > static_cast<uint32_t>(ctx->limits.max_combined_image_units_and_fragment_outputs))
        link_report_error(prog, LM_TOO_MANY_IMAGES_OUTPUTS);
}
