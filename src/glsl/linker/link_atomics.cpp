// Atomic counter buffers: counters grouped by binding point, their overlaps and their limits.
#include <string.h>

#include <algorithm>
#include <vector>

#include "glsl/glsl_compiler_context.h"
#include "glsl/linker/link_internal.h"
#include "util/pool.h"

namespace {

// Groups a program's atomic counters into buffers by binding point, records them in the program
// and holds them against the context's limits. collect_atomic_buffers gathers the groups afresh
// for both entry points: link_assign_atomic_buffers turns them into the program's buffer table and
// writes buffer index, offset and stride back into uniform_storage, while link_check_atomic_limits
// counts them per stage and in total. Uniform names and storage must exist beforehand, because a
// counter is looked up in uniform_names and addressed by its storage index.
struct atomic_counter_ref {
    uint32_t uniform_index;
    ir_variable *variable;
};

struct active_atomic_buffer {
    std::vector<atomic_counter_ref> counters;
    uint32_t stage_counts[VORN_SHADER_STAGES] = {};
    uint32_t size = 0;
};

// The buffers by binding point; bindings outside the limit and counters without storage are
// reported, never indexed.
std::vector<active_atomic_buffer> collect_atomic_buffers(glsl_compiler_context *ctx, gl_glsl_program *prog,
                                                         uint32_t *num_used, bool report_skipped) {
    // A negative limit becomes 0 here; cast to size_t as it stands, it would ask for an enormous
    // vector.
    const int32_t limit = std::max(ctx->limits.max_atomic_buffer_bindings, 0);
    std::vector<active_atomic_buffer> buffers(static_cast<size_t>(limit));
    *num_used = 0;
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        gl_shader *sh = prog->linked_shaders[s];
        if (!sh) continue;
        link_each_variable(sh->ir, [&](ir_variable *v) {
            const uint32_t bytes = glsl_type_atomic_counter_bytes(v->type);
            if (bytes == 0) return;
            uint32_t id = 0;
            // Ids in the name table are one-based and 0 counts as absent, so id 5 stands for entry
            // 4 of uniform_storage.
            if (!prog->uniform_names || !prog->uniform_names->get(id, v->name) || id == 0) {
                if (report_skipped) link_report_error(prog, LM_ATOMIC_NOT_FOUND, v->name);
                return;
            }
            if (v->binding < 0 || v->binding >= limit) {
                if (report_skipped) link_report_error(prog, LM_ATOMIC_BINDING, v->name, v->binding, limit);
                return;
            }
            active_atomic_buffer &b = buffers[static_cast<size_t>(v->binding)];
            // Size 0 marks a binding without counters, so the buffer is counted before the size
            // below is raised. The later loops skip unused bindings by the same mark.
            if (b.size == 0) ++*num_used;
            b.counters.push_back({id - 1, v});
            b.stage_counts[s]++;
            // The size reaches to the furthest end, gaps included: 4-byte counters at offsets 0
            // and 8 give 12.
            b.size = std::max(b.size, static_cast<uint32_t>(v->counter_offset) + bytes);
        });
    }
    for (active_atomic_buffer &b : buffers) {
        if (b.size == 0) continue;
        std::stable_sort(b.counters.begin(), b.counters.end(),
                         [](const atomic_counter_ref &a, const atomic_counter_ref &c) {
                             return static_cast<uint32_t>(a.variable->counter_offset) <
                                    static_cast<uint32_t>(c.variable->counter_offset);
                         });
        // With offsets in ascending order, a counter that reaches into a later one also reaches
        // into its direct successor, so comparing neighbours is enough to notice it.
        for (size_t i = 1; i < b.counters.size(); i++) {
            const ir_variable *prev = b.counters[i - 1].variable, *cur = b.counters[i].variable;
            const uint32_t po = static_cast<uint32_t>(prev->counter_offset),
                           co = static_cast<uint32_t>(cur->counter_offset);
            const uint32_t ps = glsl_type_atomic_counter_bytes(prev->type),
                           cs = glsl_type_atomic_counter_bytes(cur->type);
            // Ranges are half open: 8 bytes at offset 4 cover 4 to 11, so a neighbour at 8
            // overlaps and one at 12 does not.
            const bool overlap = (co >= po && co < po + ps) || (po >= co && po < co + cs);
            // The same name seen from two stages is one shared counter, which may occupy the same
            // bytes.
            if (overlap && strcmp(prev->name, cur->name) != 0)
                link_report_error(prog, LM_ATOMIC_OVERLAP, cur->name, cur->counter_offset);
        }
    }
    return buffers;
}

}  // namespace

void link_assign_atomic_buffers(glsl_compiler_context *ctx, gl_glsl_program *prog) {
    uint32_t used = 0;
    std::vector<active_atomic_buffer> buffers = collect_atomic_buffers(ctx, prog, &used, true);
    // The table of an earlier link goes before the early return, so a relink without counters
    // leaves a null table and a count of 0.
    pool_free(prog->atomic_buffers);
    prog->atomic_buffers = nullptr;
    prog->num_atomic_buffers = 0;
    if (used == 0) return;
    auto *out = static_cast<gl_atomic_buffer_entry *>(pool_zalloc_array(prog, sizeof(gl_atomic_buffer_entry), used));
    if (!out) return link_report_error(prog, LM_OUT_OF_MEMORY);
    prog->atomic_buffers = out;
    prog->num_atomic_buffers = used;
    // Entries are packed in binding order: if bindings 1 and 4 are in use, they become entries 0
    // and 1, and it is this index that uniform_storage receives.
    uint32_t i = 0;
    for (size_t binding = 0; binding < buffers.size(); binding++) {
        const active_atomic_buffer &b = buffers[binding];
        if (b.size == 0) continue;
        gl_atomic_buffer_entry &e = out[i];
        e.binding = static_cast<uint32_t>(binding);
        e.minimum_size = b.size;
        e.uniform_count = static_cast<uint32_t>(b.counters.size());
        e.uniform_indices = static_cast<uint32_t *>(pool_zalloc_array(out, sizeof(uint32_t), e.uniform_count));
        if (!e.uniform_indices) return link_report_error(prog, LM_OUT_OF_MEMORY);
        for (uint32_t c = 0; c < e.uniform_count; c++) {
            const atomic_counter_ref &r = b.counters[c];
            e.uniform_indices[c] = r.uniform_index;
            if (!r.variable->has_bit(ir_var_bits::explicit_binding)) r.variable->binding = static_cast<int16_t>(i);
            gl_uniform_storage_entry &u = prog->uniform_storage[r.uniform_index];
            u.atomic_buffer_index = static_cast<int32_t>(i);
            u.offset = r.variable->counter_offset;
            u.array_stride = r.variable->type->is_array() ? 4 : 0;
        }
        for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) e.stage_refs[s] = b.stage_counts[s] != 0;
        i++;
    }
}

void link_check_atomic_limits(glsl_compiler_context *ctx, gl_glsl_program *prog) {
    uint32_t used = 0;
    // Skipped counters were already reported by link_assign_atomic_buffers, so false keeps those
    // messages from appearing twice.
    std::vector<active_atomic_buffer> buffers = collect_atomic_buffers(ctx, prog, &used, false);
    uint32_t counters[VORN_SHADER_STAGES] = {}, nbuffers[VORN_SHADER_STAGES] = {};
    uint32_t total_counters = 0, total_buffers = 0;
    for (const active_atomic_buffer &b : buffers) {
        if (b.size == 0) continue;
        for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
            const uint32_t n = b.stage_counts[s];
            if (n == 0) continue;
            counters[s] += n;
            total_counters += n;
            // A buffer counts once for each stage that uses it, also in the combined total: one
            // buffer shared by two stages adds 2 to total_buffers.
            nbuffers[s]++;
            total_buffers++;
        }
    }
    const glsl_limits &lim = ctx->limits;
    for (uint32_t s = 0; s < VORN_SHADER_STAGES; s++) {
        if (counters[s] > static_cast<uint32_t>(lim.program[s].max_atomic_counters))
            link_report_error(prog, LM_TOO_MANY_STAGE_COUNTERS, link_stage_name(s));
        if (nbuffers[s] > static_cast<uint32_t>(lim.program[s].max_atomic_buffers))
            link_report_error(prog, LM_TOO_MANY_STAGE_BUFFERS, link_stage_name(s));
    }
    if (total_counters > static_cast<uint32_t>(lim.max_combined_atomic_counters))
        link_report_error(prog, LM_TOO_MANY_COMBINED_COUNTERS);
    if (total_buffers > static_cast<uint32_t>(lim.max_combined_atomic_buffers))
        link_report_error(prog, LM_TOO_MANY_COMBINED_BUFFERS);
}
