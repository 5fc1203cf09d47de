// Query objects over the context's counters and the render condition.
#include <string.h>

#include "pipe/rastello/rastello_context.h"
#include "pipe/util/os_time.h"
#include "util/unique_buf.h"

struct pipe_query {
    pipe_query_kind kind;
    uint64_t start, end;
    uint64_t written, generated;
    uint8_t overflow;
    uint64_t stats[RASTELLO_STAT_COUNT];
};

namespace {

uint64_t clock_now() { return static_cast<uint64_t>(os_clock_ns()); }

pipe_query *new_query(pipe_context *, pipe_query_kind kind) {
    if (kind >= PIPE_QUERY_TYPES) return nullptr;
    auto *q = static_cast<pipe_query *>(util_zalloc(sizeof(pipe_query)));
    if (q) q->kind = kind;
    return q;
}

void free_query(pipe_context *, pipe_query *q) { free(q); }

bool start_query(pipe_context *p, pipe_query *q) {
    rastello_context *ctx = rastello_context_of(p);
    switch (q->kind) {
    case PIPE_QUERY_OCCLUSION_COUNTER:
    case PIPE_QUERY_OCCLUSION_PREDICATE: q->start = ctx->samples_passed; break;
    case PIPE_QUERY_TIME_ELAPSED: q->start = clock_now(); break;
    case PIPE_QUERY_PRIMITIVES_EMITTED: q->start = ctx->so_primitives_written; break;
    case PIPE_QUERY_PRIMITIVES_GENERATED: q->start = ctx->so_primitives_generated; break;
    case PIPE_QUERY_SO_STATISTICS:
    case PIPE_QUERY_SO_OVERFLOW_PREDICATE:
        q->written = ctx->so_primitives_written;
        q->generated = ctx->so_primitives_generated;
        q->overflow = 0;
        break;
    case PIPE_QUERY_PIPELINE_STATISTICS:
        if (ctx->active_statistics_queries == 0) memset(ctx->stats, 0, sizeof(ctx->stats));
        memcpy(q->stats, ctx->stats, sizeof(q->stats));
        ++ctx->active_statistics_queries;
        break;
    default: break;
    }
    ++ctx->active_queries;
    ctx->dirty |= RASTELLO_NEW_QUERY;
    return true;
}

void stop_query(pipe_context *p, pipe_query *q) {
    rastello_context *ctx = rastello_context_of(p);
    if (ctx->active_queries) --ctx->active_queries;
    switch (q->kind) {
    case PIPE_QUERY_OCCLUSION_COUNTER:
    case PIPE_QUERY_OCCLUSION_PREDICATE: q->end = ctx->samples_passed; break;
    case PIPE_QUERY_TIMESTAMP:
        q->start = 0;
        q->end = clock_now();
        break;
    case PIPE_QUERY_TIME_ELAPSED: q->end = clock_now(); break;
    case PIPE_QUERY_PRIMITIVES_EMITTED: q->written = ctx->so_primitives_written - q->start; break;
    case PIPE_QUERY_PRIMITIVES_GENERATED: q->generated = ctx->so_primitives_generated - q->start; break;
    case PIPE_QUERY_SO_STATISTICS:
    case PIPE_QUERY_SO_OVERFLOW_PREDICATE:
        q->written = ctx->so_primitives_written - q->written;
        q->generated = ctx->so_primitives_generated - q->generated;
        q->overflow = q->written < q->generated;
        break;
    case PIPE_QUERY_PIPELINE_STATISTICS:
        for (uint32_t i = 0; i < RASTELLO_STAT_HS_INVOCATIONS; ++i) q->stats[i] = ctx->stats[i] - q->stats[i];
        for (uint32_t i = RASTELLO_STAT_HS_INVOCATIONS; i < RASTELLO_STAT_COUNT; ++i) q->stats[i] = 0;
        if (ctx->active_statistics_queries) --ctx->active_statistics_queries;
        break;
    default: break;
    }
    ctx->dirty |= RASTELLO_NEW_QUERY;
}

bool read_query_result(pipe_context *, pipe_query *q, bool, pipe_query_value *out) {
    switch (q->kind) {
    case PIPE_QUERY_OCCLUSION_PREDICATE: out->b = q->end != q->start; break;
    case PIPE_QUERY_TIMESTAMP_DISJOINT:
        out->timestamp_disjoint.frequency = 1000000000;
        out->timestamp_disjoint.disjoint = 0;
        break;
    case PIPE_QUERY_PRIMITIVES_GENERATED: out->u64 = q->generated; break;
    case PIPE_QUERY_PRIMITIVES_EMITTED: out->u64 = q->written; break;
    case PIPE_QUERY_SO_STATISTICS:
        out->so_statistics.primitives_written = q->written;
        out->so_statistics.primitives_generated = q->generated;
        break;
    case PIPE_QUERY_SO_OVERFLOW_PREDICATE: out->b = q->overflow; break;
    case PIPE_QUERY_GPU_FINISHED: out->b = 1; break;
    case PIPE_QUERY_PIPELINE_STATISTICS: memcpy(out->pipeline_statistics, q->stats, sizeof(q->stats)); break;
    default: out->u64 = q->end - q->start; break;
    }
    return true;
}

void set_conditional_render(pipe_context *p, pipe_query *query, bool cond, uint32_t mode) {
    rastello_context *ctx = rastello_context_of(p);
    ctx->render_cond_query = query;
    ctx->render_cond_cond = cond;
    ctx->render_cond_mode = mode;
}

// The boolean value of a query result by its kind.
bool result_as_bool(pipe_query_kind kind, const pipe_query_value &v) {
    switch (kind) {
    case PIPE_QUERY_OCCLUSION_PREDICATE:
    case PIPE_QUERY_SO_OVERFLOW_PREDICATE:
    case PIPE_QUERY_GPU_FINISHED: return v.b != 0;
    case PIPE_QUERY_SO_STATISTICS: return v.so_statistics.primitives_written != 0;
    default: return v.u64 != 0;
    }
}

}  // namespace

bool rastello_check_render_cond(rastello_context *ctx) {
    pipe_query *q = ctx->render_cond_query;
    if (!q) return false;
    pipe_query_value v{};
    const bool wait = ctx->render_cond_mode == PIPE_RENDER_COND_WAIT || ctx->render_cond_mode == PIPE_RENDER_COND_BY_REGION_WAIT;
    if (!ctx->base.read_query_result(&ctx->base, q, wait, &v)) return false;
    return result_as_bool(q->kind, v) == (ctx->render_cond_cond != 0);
}

void rastello_init_query_hooks(rastello_context *ctx) {
    pipe_context &p = ctx->base;
    p.set_conditional_render = set_conditional_render;
    p.new_query = new_query;
    p.free_query = free_query;
    p.start_query = start_query;
    p.stop_query = stop_query;
    p.read_query_result = read_query_result;
}
