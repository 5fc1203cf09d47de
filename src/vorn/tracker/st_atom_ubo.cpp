// The uniform-buffer atoms: each uniform block of a stage's current program reads the buffer
// range of its binding point as constant buffer 1 + its index.
#include "glsl/glsl_shader_object.h"
#include "pipe/p_context.h"
#include "pipe/p_defines.h"
#include "pipe/util/cso_binder.h"
#include "vorn/main/buffer_binding.h"
#include "vorn/main/context.h"
#include "vorn/tracker/st_atom_updates.h"
#include "vorn/tracker/st_cb_bufferobjects.h"
#include "vorn/tracker/st_context.h"

namespace {

// Turns the uniform blocks of one linked stage into constant-buffer bindings on the pipe. The five
// entry points at the end differ just in the pair of core and pipe stage they pass to
// bind_stage_ubos, which goes from the pipeline's current program to its linked shader and then
// through its block list. For each block it looks up the context's binding point, cuts the range
// to the buffer and sends the result through the CSO binder. A stage without a linked shader
// returns early with its slots untouched.
void bind_stage_ubos(st_tracker_context *st, uint32_t core_stage, uint32_t pipe_stage) {
    gl_context_record *ctx = st->ctx;
    const gl_program_pipeline *pipe = ctx->pipeline.current;
    const gl_glsl_program *prog = pipe != nullptr ? pipe->current_program[core_stage] : nullptr;
    const gl_shader *linked = prog != nullptr ? prog->linked_shaders[core_stage] : nullptr;
    if (linked == nullptr) return;
    // Slot 0 belongs to st_upload_constants, so one slot fewer than the pipe's maximum is open to
    // blocks.
    const uint32_t count = linked->linked.num_uniform_blocks < PIPE_MAX_CONSTANT_BUFFERS - 1 ? linked->linked.num_uniform_blocks
                                                                                       : PIPE_MAX_CONSTANT_BUFFERS - 1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t point = linked->linked.uniform_blocks[i]->binding;
        pipe_constant_binding cb{};
        if (point < VORN_MAX_UNIFORM_BLOCK_BINDINGS) {
            const gl_buffer_range_binding &range = ctx->buffers.uniform_blocks[point];
            pipe_resource *r = range.buffer != nullptr ? st_tracker_buffer_of(range.buffer)->buffer : nullptr;
            if (r != nullptr && range.offset >= 0 && static_cast<uint64_t>(range.offset) <= r->width) {
                cb.buffer = r;
                cb.buffer_offset = static_cast<uint32_t>(range.offset);
                cb.buffer_size = r->width - cb.buffer_offset;
                // With width 1024 and offset 256, 768 bytes remain: a bound size of 512 is kept,
                // 4096 is cut to 768, and an automatic size takes all 768.
                if (!range.automatic_size && range.size >= 0 && static_cast<uint64_t>(range.size) < cb.buffer_size)
                    cb.buffer_size = static_cast<uint32_t>(range.size);
            }
        }
        // Sent even when still empty, so a point without a usable buffer does not leave an earlier
        // one in the slot.
        cso_bind_constant_buffer(st->cso, pipe_stage, i + 1, &cb);
    }
}

}  // namespace

void st_bind_vs_ubos(st_tracker_context *st) { bind_stage_ubos(st, STAGE_VERTEX, PIPE_SHADER_VERTEX); }
void st_bind_fs_ubos(st_tracker_context *st) { bind_stage_ubos(st, STAGE_FRAGMENT, PIPE_SHADER_FRAGMENT); }
void st_bind_gs_ubos(st_tracker_context *st) { bind_stage_ubos(st, STAGE_GEOMETRY, PIPE_SHADER_GEOMETRY); }
void st_bind_tcs_ubos(st_tracker_context *st) { bind_stage_ubos(st, STAGE_TESS_CTRL, PIPE_SHADER_TESS_CTRL); }
void st_bind_tes_ubos(st_tracker_context *st) { bind_stage_ubos(st, STAGE_TESS_EVAL, PIPE_SHADER_TESS_EVAL); }
