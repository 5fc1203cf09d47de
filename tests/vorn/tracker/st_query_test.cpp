// Queries, syncs, conditional render and barriers through the tracker on Rastello.
#include <gtest/gtest.h>

#include "dispatch/dispatch_accessors.h"
#include "dispatch/dispatch_protos.h"
#include "pipe/util/cso_binder.h"
#include "st_fixture.h"
#include "vorn/main/perf_monitor.h"
#include "vorn/main/query.h"
#include "vorn/tracker/st_cb_queryobj.h"

// Runs queries, conditional rendering, fences, barriers and performance counters, partly through
// the current dispatch table and partly through the context's driver hooks. GL names and sync
// handles are cast to the tracker's records, so a test can compare what GL reports with what the
// tracker stored; the render condition is read from the state binder instead. The performance
// monitor test replaces two driver hooks before it makes its context, because the counter groups
// are read straight after that.
#define GL(Name) dispatch_get_##Name(dispatch_current_table())

namespace {

uint64_t clock_ns(st_bound_context &t) { return t.f.driver->read_clock_ns(t.f.driver); }

TEST(Queries, TimestampsAndTimeElapsedReadTheDriverClock) {
    st_bound_context t;
    GLuint ids[3] = {};
    GL(GenQueries)(3, ids);
    // The two reads bracket QueryCounter, so the stamp must fall between them; the bounds are
    // inclusive because the clock may not have moved.
    const uint64_t before = clock_ns(t);
    GL(QueryCounter)(ids[0], GL_TIMESTAMP);
    const uint64_t after = clock_ns(t);
    GLuint64 stamp = 0;
    GL(GetQueryObjectui64v)(ids[0], GL_QUERY_RESULT, &stamp);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    auto *q = reinterpret_cast<st_query_record *>(_vorn_lookup_query(t.st->ctx, ids[0]));
    EXPECT_EQ(q->kind, uint32_t{PIPE_QUERY_TIMESTAMP});

    // Without driver time-elapsed queries, two timestamps: end minus start.
    for (bool native : {true, false}) {
        SCOPED_TRACE(native);
        // Forces the path by hand; a separate id in each pass gives each path a record the other
        // has not used.
        t.st->has_time_elapsed = native;
        const GLuint id = native ? ids[1] : ids[2];
        const uint64_t t0 = clock_ns(t);
        GL(BeginQuery)(GL_TIME_ELAPSED, id);
        GL(EndQuery)(GL_TIME_ELAPSED);
        const uint64_t t1 = clock_ns(t);
        // All ones exceeds any real difference, so a result that was not written fails the bound
        // below.
        GLuint64 elapsed = ~GLuint64{0};
        GL(GetQueryObjectui64v)(id, GL_QUERY_RESULT, &elapsed);
        EXPECT_LE(elapsed, t1 - t0);
        auto *r = reinterpret_cast<st_query_record *>(_vorn_lookup_query(t.st->ctx, id));
        EXPECT_EQ(r->kind, uint32_t{native ? PIPE_QUERY_TIME_ELAPSED : PIPE_QUERY_TIMESTAMP});
        // Only the two-timestamp path has a begin query, which holds the start that is subtracted
        // from the end.
        EXPECT_EQ(r->pq_begin != nullptr, !native);
    }
    EXPECT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    GL(DeleteQueries)(3, ids);
}

TEST(Queries, ConditionalRenderModesAndItsEnd) {
    st_bound_context t;
    GLuint id = 0;
    GL(GenQueries)(1, &id);
    GL(BeginQuery)(GL_SAMPLES_PASSED, id);
    GL(EndQuery)(GL_SAMPLES_PASSED);
    // Starts at 1 because nothing is drawn: the expected 0 must come from the query.
    GLuint64 samples = 1;
    GL(GetQueryObjectui64v)(id, GL_QUERY_RESULT, &samples);
    EXPECT_EQ(samples, 0u);
    auto *q = reinterpret_cast<st_query_record *>(_vorn_lookup_query(t.st->ctx, id));
    // Inversion is a flag apart from the mode: GL_QUERY_NO_WAIT_INVERTED becomes inverted 1 with
    // mode 1. The four rows cover modes 0 to 3.
    const struct {
        GLenum mode;
        uint8_t inverted;
        uint32_t pipe_mode;
    } rows[] = {
        {GL_QUERY_WAIT, 0, 0},
        {GL_QUERY_BY_REGION_NO_WAIT, 0, 3},
        {GL_QUERY_NO_WAIT_INVERTED, 1, 1},
        {GL_QUERY_BY_REGION_WAIT_INVERTED, 1, 2},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.mode);
        GL(BeginConditionalRender)(id, r.mode);
        ASSERT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
        EXPECT_EQ(t.st->cso->render_condition, q->pq);
        EXPECT_EQ(t.st->cso->render_condition_cond, r.inverted);
        EXPECT_EQ(t.st->cso->render_condition_mode, r.pipe_mode);
        // Must precede the next row's begin, as GL rejects nested conditional rendering.
        GL(EndConditionalRender)();
        EXPECT_EQ(t.st->cso->render_condition, nullptr);
        EXPECT_EQ(t.st->cso->render_condition_mode, 0u);
    }
    GL(DeleteQueries)(1, &id);
}

TEST(Syncs, FencesSignalAndReleaseTheirFence) {
    st_bound_context t;
    GLsync sync = GL(FenceSync)(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ASSERT_NE(sync, nullptr);
    // Waits at most 1,000,000 ns, or 1 ms. Either status is a success; which one depends on
    // whether the fence had signalled before the call.
    const GLenum first = GL(ClientWaitSync)(sync, 0, 1000000);
    EXPECT_TRUE(first == GL_ALREADY_SIGNALED || first == GL_CONDITION_SATISFIED);
    auto *record = reinterpret_cast<st_sync_record *>(sync);
    EXPECT_EQ(record->fence, nullptr);
    // With the fence released, the record alone must answer, even at zero timeout.
    EXPECT_EQ(GL(ClientWaitSync)(sync, 0, 0), GLenum{GL_ALREADY_SIGNALED});
    GL(DeleteSync)(sync);
    EXPECT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
}

// Optional driver hooks that are empty are skipped; sample positions fall back to the centre.
TEST(Barriers, EmptyDriverHooksAreSkipped) {
    st_bound_context t;
    gl_context_record *ctx = t.st->ctx;
    // The whole hook table is copied so that one assignment restores it before t is destroyed; the
    // checks in between are EXPECTs, which do not return early.
    pipe_context saved = *t.st->pipe;
    t.st->pipe->insert_texture_barrier = nullptr;
    t.st->pipe->memory_barrier = nullptr;
    t.st->pipe->get_sample_position = nullptr;
    ctx->driver.TextureBarrier(ctx);
    ctx->driver.MemoryBarrier(ctx, GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    GLfloat pos[2] = {};
    ctx->driver.GetSampleLocation(ctx, ctx->draw_buffer, 0, pos);
    EXPECT_EQ(pos[0], 0.5f);
    EXPECT_EQ(pos[1], 0.5f);
    *t.st->pipe = saved;
}

}  // namespace

namespace {

// A driver listing one group with one 64-bit counter (an occlusion counter underneath).
int32_t one_query(pipe_driver *, uint32_t index, pipe_driver_query_info *info) {
    // A null info asks for the count; otherwise 1 means the entry was filled and 0 that the index
    // is out of range.
    if (info == nullptr) return 1;
    if (index != 0) return 0;
    *info = pipe_driver_query_info{"samples-passed", PIPE_QUERY_OCCLUSION_COUNTER, 0, 0};
    return 1;
}
int32_t one_group(pipe_driver *, uint32_t index, pipe_driver_query_group_info *info) {
    if (info == nullptr) return 1;
    if (index != 0) return 0;
    *info = pipe_driver_query_group_info{"pipeline", 4, 1};
    return 1;
}

TEST(PerfMonitors, CountersFromTheDriversQueries) {
    st_fixture f;
    f.driver->enumerate_driver_queries = one_query;
    f.driver->enumerate_driver_query_groups = one_group;
    st_context_public *c = f.make(f.request());
    st_tracker_context *st = st_fixture::st(c);
    gl_context_record *ctx = st->ctx;
    ASSERT_EQ(ctx->perfmon.num_groups, 1u);
    EXPECT_TRUE(ctx->extensions.AMD_performance_monitor);
    EXPECT_EQ(ctx->perfmon.groups[0].counters[0].type, GLenum{GL_UNSIGNED_INT64_AMD});
    EXPECT_EQ(ctx->perfmon.groups[0].counters[0].maximum.u64, ~uint64_t{0});

    gl_perf_monitor *m = _vorn_new_perf_monitor(ctx, 1);
    ASSERT_NE(m, nullptr);
    m->active_counts[0] = 1;
    m->active_counters[0][0] = 1;
    EXPECT_FALSE(ctx->driver.PerfMonitorResultReady(ctx, m));  // no counters yet
    ASSERT_TRUE(ctx->driver.BeginPerfMonitor(ctx, m));
    ctx->driver.EndPerfMonitor(ctx, m);
    EXPECT_TRUE(ctx->driver.PerfMonitorResultReady(ctx, m));
    GLuint data[8] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
    GLint written = -1;
    // The record is a 4-byte group, a 4-byte counter and an 8-byte value. Eight bytes could take
    // the ids, but a partial record must not be written.
    ctx->driver.GetPerfMonitorResult(ctx, m, 8, data, &written);  // a record needs 16 bytes
    EXPECT_EQ(written, 0);
    EXPECT_EQ(data[0], ~0u);
    ctx->driver.GetPerfMonitorResult(ctx, m, sizeof data, data, &written);
    EXPECT_EQ(written, 16);
    EXPECT_EQ(data[0], 0u);  // group
    EXPECT_EQ(data[1], 0u);  // counter
    EXPECT_EQ(data[2], 0u);  // no samples passed
    EXPECT_EQ(data[3], 0u);
    _vorn_free_perf_monitor(ctx, m);
    f.destroy(c);
}

}  // namespace
