// Query, sync, conditional-render, transform-feedback, barrier, timestamp and sample-position
// hooks over the pipe context.
#include "vorn/tracker/st_cb_queryobj.h"

#include <stdlib.h>

#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "pipe/p_refcount.h"
#include "pipe/util/cso_binder.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/framebuffer.h"
#include "vorn/tracker/st_atom.h"
#include "vorn/tracker/st_cb_bufferobjects.h"
#include "vorn/tracker/st_cb_drawpixels.h"
#include "vorn/tracker/st_context.h"

namespace {

// Puts GL query, fence, conditional rendering and transform feedback objects on top of pipe
// queries, fences and stream output targets. Each GL object is the base of a larger tracker record
// that owns the pipe objects, and the hooks cast from one to the other. Queries are created at
// begin or end, kept for reuse and read by the check and wait hooks. Ending a transform feedback
// keeps one target per stream, from which the vertex count is later computed. Bitmaps held in the
// tracker's cache are flushed before query and conditional rendering boundaries, so that they fall
// on the right side of them.
constexpr uint32_t SIGNALLED = 1;

// Valid because the GL object is the base of a record allocated by st_NewQueryObject; a gl_query
// from elsewhere must not be passed.
st_query_record *query_of(gl_query *q) { return reinterpret_cast<st_query_record *>(q); }

// The pipe query kind of a GL target; ST_QUERY_KIND_NONE for targets without one.
uint32_t query_kind(const st_tracker_context *st, GLenum target) {
    switch (target) {
    case GL_SAMPLES_PASSED: case GL_ANY_SAMPLES_PASSED: case GL_ANY_SAMPLES_PASSED_CONSERVATIVE:
        return PIPE_QUERY_OCCLUSION_COUNTER;
    // Without driver support for elapsed time, a pair of timestamps stands in for it. The kind
    // stored in the record later tells fetch_result which of the two was used.
    case GL_TIME_ELAPSED: return st->has_time_elapsed ? PIPE_QUERY_TIME_ELAPSED : PIPE_QUERY_TIMESTAMP;
    case GL_PRIMITIVES_GENERATED: return PIPE_QUERY_PRIMITIVES_GENERATED;
    case GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN: return PIPE_QUERY_PRIMITIVES_EMITTED;
    // All pipeline statistics share one pipe query kind that returns every counter together;
    // statistics_counter then picks the one the target asked for.
    case GL_VERTICES_SUBMITTED_ARB: case GL_PRIMITIVES_SUBMITTED_ARB: case GL_VERTEX_SHADER_INVOCATIONS_ARB:
    case GL_GEOMETRY_SHADER_INVOCATIONS: case GL_GEOMETRY_SHADER_PRIMITIVES_EMITTED_ARB:
    case GL_CLIPPING_INPUT_PRIMITIVES_ARB: case GL_CLIPPING_OUTPUT_PRIMITIVES_ARB:
    case GL_FRAGMENT_SHADER_INVOCATIONS_ARB: case GL_TESS_CONTROL_SHADER_PATCHES_ARB:
    case GL_TESS_EVALUATION_SHADER_INVOCATIONS_ARB: case GL_COMPUTE_SHADER_INVOCATIONS_ARB:
        return PIPE_QUERY_PIPELINE_STATISTICS;
    default: return ST_QUERY_KIND_NONE;
    }
}

// The pipeline-statistics counter of a target, -1 for other targets.
int32_t statistics_counter(GLenum target) {
    // The number is an index into the pipeline_statistics array of the query result, so this order
    // must match that array.
    switch (target) {
    case GL_VERTICES_SUBMITTED_ARB: return 0;
    case GL_PRIMITIVES_SUBMITTED_ARB: return 1;
    case GL_VERTEX_SHADER_INVOCATIONS_ARB: return 2;
    case GL_GEOMETRY_SHADER_INVOCATIONS: return 3;
    case GL_GEOMETRY_SHADER_PRIMITIVES_EMITTED_ARB: return 4;
    case GL_CLIPPING_INPUT_PRIMITIVES_ARB: return 5;
    case GL_CLIPPING_OUTPUT_PRIMITIVES_ARB: return 6;
    case GL_FRAGMENT_SHADER_INVOCATIONS_ARB: return 7;
    case GL_TESS_CONTROL_SHADER_PATCHES_ARB: return 8;
    case GL_TESS_EVALUATION_SHADER_INVOCATIONS_ARB: return 9;
    case GL_COMPUTE_SHADER_INVOCATIONS_ARB: return 10;
    default: return -1;
    }
}

// Also resets the kind, so the next begin sees a record without queries and creates new ones.
void free_pipe_queries(pipe_context *pipe, st_query_record *q) {
    if (q->pq != nullptr) pipe->free_query(pipe, q->pq);
    if (q->pq_begin != nullptr) pipe->free_query(pipe, q->pq_begin);
    q->pq = q->pq_begin = nullptr;
    q->kind = ST_QUERY_KIND_NONE;
}

gl_query *st_NewQueryObject(gl_context_record *, GLuint id) {
    auto *q = static_cast<st_query_record *>(calloc(1, sizeof(st_query_record)));
    if (q == nullptr) return nullptr;
    q->base.id = id;
    // A query that was never begun counts as ready, with the zero result left by calloc.
    q->base.ready = 1;
    q->kind = ST_QUERY_KIND_NONE;
    return &q->base;
}

void st_DeleteQuery(gl_context_record *ctx, gl_query *query) {
    st_query_record *q = query_of(query);
    free_pipe_queries(ctx->st_context->pipe, q);
    free(q->base.label);
    free(q);
}

void st_BeginQuery(gl_context_record *ctx, gl_query *query) {
    // Bitmaps issued before the begin must be drawn outside the query, or it would count them.
    st_bitmap_cache_flush(ctx->st_context);
    pipe_context *pipe = ctx->st_context->pipe;
    st_query_record *q = query_of(query);
    const uint32_t kind = query_kind(ctx->st_context, query->target);
    if (kind == ST_QUERY_KIND_NONE) return;
    // A record used before for a target of another kind cannot reuse its pipe queries. For the
    // same kind they are kept and simply started again.
    if (kind != q->kind) free_pipe_queries(pipe, q);
    if (query->target == GL_TIME_ELAPSED && kind == PIPE_QUERY_TIMESTAMP) {
        // Emulated: the start time now, the end time at glEndQuery.
        if (q->pq_begin == nullptr) q->pq_begin = pipe->new_query(pipe, PIPE_QUERY_TIMESTAMP);
        if (q->pq_begin == nullptr) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glBeginQuery");
            return;
        }
        q->kind = kind;
        // A timestamp query has no start: stopping it is what records the time. The end time gets
        // its own query in pq, which st_EndQuery creates.
        pipe->stop_query(pipe, q->pq_begin);
        return;
    }
    if (q->pq == nullptr) q->pq = pipe->new_query(pipe, static_cast<pipe_query_kind>(kind));
    if (q->pq == nullptr) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glBeginQuery");
        return;
    }
    // Stored only after creation succeeded, so a failed begin leaves the record marked as having
    // no kind.
    q->kind = kind;
    if (!pipe->start_query(pipe, q->pq)) _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "glBeginQuery");
}

void st_EndQuery(gl_context_record *ctx, gl_query *query) {
    st_bitmap_cache_flush(ctx->st_context);
    pipe_context *pipe = ctx->st_context->pipe;
    st_query_record *q = query_of(query);
    // Covers targets with no query yet at this point: a plain timestamp, which has no begin, and
    // the first end of an emulated elapsed time. A native elapsed time query already exists from
    // the begin and is just stopped.
    if ((query->target == GL_TIMESTAMP || query->target == GL_TIME_ELAPSED) && q->pq == nullptr) {
        q->pq = pipe->new_query(pipe, PIPE_QUERY_TIMESTAMP);
        q->kind = PIPE_QUERY_TIMESTAMP;
    }
    if (q->pq != nullptr) pipe->stop_query(pipe, q->pq);
}

// Moves the result in; false while it is not available.
bool fetch_result(pipe_context *pipe, st_query_record *q, bool wait) {
    // With nothing to read, the result counts as available and keeps its old value.
    if (q->pq == nullptr) return true;
    pipe_query_value v{};
    if (!pipe->read_query_result(pipe, q->pq, wait, &v)) return false;
    const int32_t counter = statistics_counter(q->base.target);
    uint64_t result = v.u64;
    if (counter >= 0) result = v.pipeline_statistics[counter];
    // Only emulated elapsed time gets here. With a start of 2000 and an end of 5000 the result is
    // 3000. Waiting for the start does not delay much, as it was recorded before the end that has
    // just been read.
    if (q->base.target == GL_TIME_ELAPSED && q->kind == PIPE_QUERY_TIMESTAMP && q->pq_begin != nullptr) {
        pipe_query_value start{};
        if (pipe->read_query_result(pipe, q->pq_begin, true, &start)) result -= start.u64;
    }
    q->base.result = result;
    return true;
}

void st_CheckQuery(gl_context_record *ctx, gl_query *query) {
    query->ready = fetch_result(ctx->st_context->pipe, query_of(query), false);
}

void st_WaitQuery(gl_context_record *ctx, gl_query *query) {
    st_query_record *q = query_of(query);
    // Repeats the blocking read until it succeeds. A query that is already ready, or has no pipe
    // query, skips the loop and keeps its result.
    while (!query->ready && q->pq != nullptr) {
        if (fetch_result(ctx->st_context->pipe, q, true)) break;
    }
    query->ready = 1;
}

uint64_t st_GetTimestamp(gl_context_record *ctx) {
    pipe_driver *driver = ctx->st_context->pipe->driver;
    return driver->read_clock_ns(driver);
}

gl_sync_object *st_NewSyncObject(gl_context_record *, GLenum type) {
    // Fences are the only kind of sync object; other types give null.
    if (type != GL_SYNC_FENCE) return nullptr;
    auto *s = static_cast<st_sync_record *>(calloc(1, sizeof(st_sync_record)));
    return s != nullptr ? &s->base : nullptr;
}

st_sync_record *sync_of(gl_sync_object *s) { return reinterpret_cast<st_sync_record *>(s); }

void st_FenceSync(gl_context_record *ctx, gl_sync_object *sync, GLenum, GLbitfield) {
    pipe_context *pipe = ctx->st_context->pipe;
    // Flushing the context submits the work queued so far and yields the fence that signals when
    // that work is done.
    pipe->flush_context(pipe, &sync_of(sync)->fence, 0);
}

void release_fence(gl_context_record *ctx, st_sync_record *s) {
    pipe_driver *driver = ctx->st_context->pipe->driver;
    // Assigning null drops the record's reference through the driver, which owns the fence type.
    if (s->fence != nullptr) driver->assign_fence(driver, &s->fence, nullptr);
    s->fence = nullptr;
}

// Waits for at most the timeout and marks the object signalled on success. On a timeout the status
// and the fence stay as they were, so the caller can try again. After success the fence is
// released, and later calls return at once. An object without a fence counts as signalled.
void wait_sync(gl_context_record *ctx, gl_sync_object *sync, uint64_t timeout) {
    st_sync_record *s = sync_of(sync);
    pipe_driver *driver = ctx->st_context->pipe->driver;
    if (s->fence != nullptr) {
        if (!driver->wait_fence(driver, s->fence, timeout)) return;
        release_fence(ctx, s);
    }
    sync->status |= SIGNALLED;
}

// A timeout of zero makes this a poll that never blocks.
void st_CheckSync(gl_context_record *ctx, gl_sync_object *sync) { wait_sync(ctx, sync, 0); }
void st_ClientWaitSync(gl_context_record *ctx, gl_sync_object *sync, GLbitfield, GLuint64 timeout) {
    wait_sync(ctx, sync, timeout);
}
void st_ServerWaitSync(gl_context_record *, gl_sync_object *, GLbitfield, GLuint64) {}

void st_DeleteSyncObject(gl_context_record *ctx, gl_sync_object *sync) {
    st_sync_record *s = sync_of(sync);
    release_fence(ctx, s);
    free(s->base.label);
    free(s);
}

void st_BeginConditionalRender(gl_context_record *ctx, gl_query *query, GLenum mode) {
    // Cached bitmaps came before the condition, so they are drawn without it.
    st_bitmap_cache_flush(ctx->st_context);
    uint8_t inverted = 0;
    uint32_t pipe_mode = 0;
    // Each inverted mode uses the same pipe mode as its plain form and differs only in the flag. A
    // mode not listed is treated as a plain wait.
    switch (mode) {
    case GL_QUERY_WAIT: pipe_mode = 0; break;
    case GL_QUERY_NO_WAIT: pipe_mode = 1; break;
    case GL_QUERY_BY_REGION_WAIT: pipe_mode = 2; break;
    case GL_QUERY_BY_REGION_NO_WAIT: pipe_mode = 3; break;
    case GL_QUERY_WAIT_INVERTED: inverted = 1; pipe_mode = 0; break;
    case GL_QUERY_NO_WAIT_INVERTED: inverted = 1; pipe_mode = 1; break;
    case GL_QUERY_BY_REGION_WAIT_INVERTED: inverted = 1; pipe_mode = 2; break;
    case GL_QUERY_BY_REGION_NO_WAIT_INVERTED: inverted = 1; pipe_mode = 3; break;
    default: break;
    }
    cso_bind_render_condition(ctx->st_context->cso, query_of(query)->pq, inverted, pipe_mode);
}

void st_EndConditionalRender(gl_context_record *ctx, gl_query *) {
    // Here the cached bitmaps were issued under the condition, so they must be drawn before it is
    // lifted.
    st_bitmap_cache_flush(ctx->st_context);
    cso_binder *b = ctx->st_context->cso;
    // Skips the driver call when no condition is set.
    if (b->render_condition == nullptr && b->render_condition_cond == 0 && b->render_condition_mode == 0) return;
    b->context->set_conditional_render(b->context, nullptr, false, 0);
    // The driver was called directly, so the binder's record of the bound condition has to be
    // cleared by hand. Otherwise it would no longer match the context.
    b->render_condition = nullptr;
    b->render_condition_cond = 0;
    b->render_condition_mode = 0;
}

st_xfb_record *xfb_of(gl_xfb_object *x) { return reinterpret_cast<st_xfb_record *>(x); }

gl_xfb_object *st_NewTransformFeedback(gl_context_record *, GLuint name) {
    auto *x = static_cast<st_xfb_record *>(calloc(1, sizeof(st_xfb_record)));
    if (x == nullptr) return nullptr;
    x->base.name = name;
    x->base.refcount = 1;
    return &x->base;
}

void st_DeleteTransformFeedback(gl_context_record *ctx, gl_xfb_object *obj) {
    st_xfb_record *x = xfb_of(obj);
    for (uint32_t i = 0; i < VORN_MAX_XFB_BUFFERS; ++i) {
        // The draw count and the target may be the same object, but each slot holds its own
        // reference, so both are released.
        pipe_stream_output_target_set_ref(&x->draw_count[i], nullptr);
        pipe_stream_output_target_set_ref(&x->targets[i], nullptr);
        _vorn_buffer_object_set_ref(ctx, &x->base.buffers[i], nullptr);
    }
    free(x->base.label);
    free(x);
}

// The vertex stream buffer i records, as the captured program's link chose it.
uint32_t buffer_stream(const gl_xfb_object *obj, uint32_t i) {
    // The mask keeps the stream within 0 to 3, so it can index draw_count and draw_stride. Without
    // a program all buffers belong to stream 0.
    return obj->program != nullptr ? obj->program->linked_xfb.buffer_stream[i] & 3u : 0;
}

// Makes sure each bound buffer has a target for its current range, then binds them all for writing
// from the start. Targets from an earlier capture are reused where possible.
void st_BeginTransformFeedback(gl_context_record *ctx, GLenum, gl_xfb_object *obj) {
    st_tracker_context *st = ctx->st_context;
    pipe_context *pipe = st->pipe;
    st_xfb_record *x = xfb_of(obj);
    x->num_targets = 0;
    for (uint32_t i = 0; i < VORN_MAX_XFB_BUFFERS; ++i) {
        gl_buffer *b = obj->buffers[i];
        pipe_resource *r = b != nullptr ? st_tracker_buffer_of(b)->buffer : nullptr;
        // An empty slot drops any target left from an earlier capture, so that a stale buffer is
        // not bound again.
        if (r == nullptr) {
            pipe_stream_output_target_set_ref(&x->targets[i], nullptr);
            continue;
        }
        // Negative offsets and sizes are treated as zero before the change to unsigned.
        const uint32_t offset = obj->offset[i] > 0 ? static_cast<uint32_t>(obj->offset[i]) : 0;
        const uint32_t size = obj->size[i] > 0 ? static_cast<uint32_t>(obj->size[i]) : 0;
        pipe_stream_output_target *t = x->targets[i];
        // A target is reused only if buffer, offset and size are unchanged and it does not supply
        // its stream's draw count. Capturing into that one again would overwrite the byte count of
        // the previous capture, which may still be wanted for the vertex count.
        if (t == nullptr || t == x->draw_count[buffer_stream(obj, i)] || t->buffer != r || t->buffer_offset != offset ||
            t->buffer_size != size) {
            pipe_stream_output_target *made = pipe->new_stream_output_target(pipe, r, offset, size);
            pipe_stream_output_target_set_ref(&x->targets[i], nullptr);
            x->targets[i] = made;  // the creation reference
        }
        // One past the highest filled slot, not the number of targets: buffers in slots 0 and 2
        // give 3, with a null target passed for slot 1.
        if (x->targets[i] != nullptr) x->num_targets = i + 1;
    }
    // Offsets of zero begin writing at the start of each target, in contrast to the append values
    // used on resume.
    const uint32_t offsets[VORN_MAX_XFB_BUFFERS] = {};
    cso_bind_stream_outputs(st->cso, x->num_targets, x->targets, offsets);
}

void st_EndTransformFeedback(gl_context_record *ctx, gl_xfb_object *obj) {
    st_xfb_record *x = xfb_of(obj);
    cso_bind_stream_outputs(ctx->st_context->cso, 0, nullptr, nullptr);
    // Counts of the capture before this one are dropped first, since the loop below fills only
    // empty slots.
    for (pipe_stream_output_target *&t : x->draw_count) pipe_stream_output_target_set_ref(&t, nullptr);
    // The lowest buffer slot of each stream gives that stream's draw count.
    for (uint32_t i = 0; i < VORN_MAX_XFB_BUFFERS; ++i) {
        if (x->targets[i] == nullptr) continue;
        const uint32_t stream = buffer_stream(obj, i);
        pipe_stream_output_target *&slot = x->draw_count[stream];
        // Slots are visited in rising order, so the first target found for a stream is the one
        // kept.
        if (slot != nullptr) continue;
        pipe_stream_output_target_set_ref(&slot, x->targets[i]);
        // The linked stride is in 32-bit units and is turned into bytes: 7 becomes 28. Without a
        // program it is zero, which makes the vertex count zero too.
        x->draw_stride[stream] = obj->program != nullptr ? obj->program->linked_xfb.buffer_stride[i] * 4 : 0;
    }
}

// The vertices the object's last capture wrote to the stream: the bytes written to the
// stream's first buffer over the bytes of one vertex there.
GLsizei st_TransformFeedbackVertexCount(gl_context_record *, gl_xfb_object *obj, GLuint stream) {
    const st_xfb_record *x = xfb_of(obj);
    // Guards the array index, a stream with no finished capture, and the division by zero.
    if (stream >= VORN_MAX_XFB_BUFFERS || x->draw_count[stream] == nullptr || x->draw_stride[stream] == 0) return 0;
    // 336 bytes written at 28 bytes per vertex give 12 vertices; a partly written vertex is
    // rounded away. The result is then capped to fit the signed return type.
    const uint32_t n = x->draw_count[stream]->bytes_written / x->draw_stride[stream];
    return n < 0x7FFFFFFFu ? static_cast<GLsizei>(n) : 0x7FFFFFFF;
}

void st_PauseTransformFeedback(gl_context_record *ctx, gl_xfb_object *) {
    // Only unbinds. The record keeps its targets, and with them the amounts written, for the
    // resume.
    cso_bind_stream_outputs(ctx->st_context->cso, 0, nullptr, nullptr);
}

// Binds the kept targets again so that capture goes on behind what is already written. It updates
// the binder's slots and calls the context directly.
void st_ResumeTransformFeedback(gl_context_record *ctx, gl_xfb_object *obj) {
    st_xfb_record *x = xfb_of(obj);
    cso_binder *b = ctx->st_context->cso;
    // Nothing to do without stream output support, or when no targets are bound and none are to
    // be.
    if (!b->has_stream_output || (x->num_targets == 0 && b->so_count == 0)) return;
    // Slots past the object's targets are set to null, so the binder keeps no reference to another
    // object's buffers.
    for (uint32_t i = 0; i < PIPE_MAX_SO_BUFFERS; ++i)
        pipe_stream_output_target_set_ref(&b->so_targets[i], i < x->num_targets ? x->targets[i] : nullptr);
    // An offset of ~0u asks the driver to continue at the target's current position; zero would
    // overwrite what was captured before the pause.
    const uint32_t append[VORN_MAX_XFB_BUFFERS] = {~0u, ~0u, ~0u, ~0u};
    b->context->bind_stream_output_targets(b->context, x->num_targets, b->so_targets, append);
    // Keeps the binder's count in step with what was bound directly, so later binds and the check
    // above see the true state.
    b->so_count = x->num_targets;
}

void st_TextureBarrier(gl_context_record *ctx) {
    pipe_context *pipe = ctx->st_context->pipe;
    // Drivers whose sampling always sees finished rendering leave the hook empty.
    if (pipe->insert_texture_barrier != nullptr) pipe->insert_texture_barrier(pipe);
}

void st_MemoryBarrier(gl_context_record *ctx, GLbitfield barriers) {
    pipe_context *pipe = ctx->st_context->pipe;
    // Of all the barrier bits only the one for client-mapped buffers leads to a driver call, and
    // only if the driver provides the hook; the others are ignored.
    if ((barriers & GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT) && pipe->memory_barrier != nullptr) pipe->memory_barrier(pipe, 1);
}

void st_GetSampleLocation(gl_context_record *ctx, gl_frame_buffer *fb, GLuint index, GLfloat out[2]) {
    st_tracker_context *st = ctx->st_context;
    // Brings the pipe state up to date before the driver is asked about sample positions.
    st_sync_pipe_state(st);
    pipe_context *pipe = st->pipe;
    if (pipe->get_sample_position != nullptr) {
        pipe->get_sample_position(pipe, static_cast<uint32_t>(fb->visual.samples), index, out);
    } else {
        // Without a driver hook every sample is reported at the pixel center.
        out[0] = out[1] = 0.5f;
    }
}

}  // namespace

void st_install_query_hooks(gl_driver_hooks *h) {
    h->NewQueryObject = st_NewQueryObject;
    h->DeleteQuery = st_DeleteQuery;
    h->BeginQuery = st_BeginQuery;
    h->EndQuery = st_EndQuery;
    h->CheckQuery = st_CheckQuery;
    h->WaitQuery = st_WaitQuery;
    h->GetTimestamp = st_GetTimestamp;
    h->NewSyncObject = st_NewSyncObject;
    h->FenceSync = st_FenceSync;
    h->DeleteSyncObject = st_DeleteSyncObject;
    h->CheckSync = st_CheckSync;
    h->ClientWaitSync = st_ClientWaitSync;
    h->ServerWaitSync = st_ServerWaitSync;
    h->BeginConditionalRender = st_BeginConditionalRender;
    h->EndConditionalRender = st_EndConditionalRender;
    h->NewTransformFeedback = st_NewTransformFeedback;
    h->DeleteTransformFeedback = st_DeleteTransformFeedback;
    h->BeginTransformFeedback = st_BeginTransformFeedback;
    h->EndTransformFeedback = st_EndTransformFeedback;
    h->TransformFeedbackVertexCount = st_TransformFeedbackVertexCount;
    h->PauseTransformFeedback = st_PauseTransformFeedback;
    h->ResumeTransformFeedback = st_ResumeTransformFeedback;
    h->TextureBarrier = st_TextureBarrier;
    h->MemoryBarrier = st_MemoryBarrier;
    h->GetSampleLocation = st_GetSampleLocation;
}
