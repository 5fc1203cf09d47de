// Data sources on a fake clock: frame rate, processor load from a statistics file, and the
// ring of pipe queries with late results.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "pipe/hud/hud_context.h"

namespace {

// Calls the samplers by hand and checks which values they push into a graph. Time stands still
// unless a test sets g_now, so each elapsed period is exact. Processor counters come from a file
// that write_stats rewrites between samples, and query results from fake_pipe, whose hooks hold
// them back for a chosen number of frames. The processor and query samplers need one call to set a
// starting point before a later call can give a value.
uint64_t g_now = 0;
uint64_t fake_clock() { return g_now; }

// The destructor takes the fake clock out even when a failed ASSERT leaves the test early.
struct fake_clock_scope {
    fake_clock_scope() { hud_set_clock(fake_clock); }
    ~fake_clock_scope() { hud_set_clock(nullptr); }
};

TEST(HudSources, RealClockAdvances) {
    const uint64_t a = hud_now_us();
    usleep(2000);
    const uint64_t b = hud_now_us();
    // The bounds are wide on purpose: they catch a wrong unit or a stopped clock, not a slow
    // machine.
    EXPECT_GE(b - a, 1000u);
    EXPECT_LT(b - a, 10000000u);
}

TEST(HudSources, TicksBecomeMicrosecondsWithoutOverflow) {
    struct {
        uint64_t count, frequency, us;
    } cases[] = {
        {10000000, 10000000, 1000000},
        {20000000ull * 3600, 10000000, 2ull * 3600 * 1000000},  // two hours at 10 MHz
        {uint64_t(INT64_MAX), 10000000, uint64_t(INT64_MAX) / 10},
        {15, 10, 1500000},
        {3, 0, 0},
    };
    // Multiplying INT64_MAX ticks by 1000000 first would overflow 64 bits, so that row needs whole
    // seconds split off before scaling. 15 ticks at 10 Hz show that the remainder counts as well
    // (1.5 s), and a frequency of zero gives 0 instead of a division by zero.
    for (const auto &c : cases) EXPECT_EQ(hud_ticks_to_us(c.count, c.frequency), c.us) << c.count;
}

TEST(HudSources, FrameRateOverThePeriod) {
    fake_clock_scope scope;
    hud_pane *pane = hud_new_pane(0, 0, 251, 100, 500000, UINT64_MAX, false);
    hud_add_fps_graph(pane);
    hud_graph *g = pane->first_graph;
    const uint64_t base = 1000000;
    // The last step, i = 29, lands exactly 500000 us after the first. All 30 calls count as
    // frames: 30 / 0.5 s = 60, where counting the 29 gaps would give 58.
    for (uint64_t i = 0; i < 30; ++i) {
        g_now = base + i * 500000 / 29;
        hud_sample_fps(g);
    }
    ASSERT_EQ(g->point_count, 1u);
    EXPECT_EQ(g->current_value, 60u);
    // The same clock reading again pushes nothing (no elapsed time).
    pane->period = 0;
    hud_sample_fps(g);
    EXPECT_EQ(g->point_count, 1u);
    // Period 0: a value every frame.
    for (int i = 1; i <= 5; ++i) {
        g_now += 10000;
        hud_sample_fps(g);
        EXPECT_EQ(g->point_count, 1u + i);
    }
    // One frame in 10000 us is 100 frames per second.
    EXPECT_EQ(g->current_value, 100u);
    hud_free_pane(pane);
}

// Opening with "w" replaces the old counters, so a second call acts as the passage of time. The
// fourth number is the idle time, and the four numbered lines are what makes the processor count
// 4. The lines after them are not about processors and must not be counted.
void write_stats(const std::string &path, uint64_t busy, uint64_t idle) {
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "cpu  %llu 0 0 %llu 0 0 0 0 0 0\n", (unsigned long long)busy, (unsigned long long)idle);
    for (int i = 0; i < 4; ++i) fprintf(f, "cpu%d %llu 0 0 %llu\n", i, (unsigned long long)busy, (unsigned long long)idle);
    fprintf(f, "intr 1 2 3\nctxt 5\n");
    fclose(f);
}

TEST(HudSources, ProcessorLoadFromTheStatisticsFile) {
    fake_clock_scope scope;
    // The process id keeps test processes running side by side from sharing a file.
    const std::string path = testing::TempDir() + "hud_stat_" + std::to_string(getpid());
    write_stats(path, 100, 900);
    hud_set_cpu_stats_path(path.c_str());
    EXPECT_EQ(hud_count_cpus(), 4u);
    uint64_t busy = 0, total = 0;
    ASSERT_TRUE(hud_read_cpu_stats(HUD_ALL_CPUS, &busy, &total));
    EXPECT_EQ(busy, 100u);
    EXPECT_EQ(total, 1000u);

    hud_pane *pane = hud_new_pane(0, 0, 251, 100, 0, UINT64_MAX, false);
    hud_add_cpu_graph(pane, 7);  // no such processor
    EXPECT_EQ(pane->graph_count, 0u);
    hud_add_cpu_graph(pane, HUD_ALL_CPUS);
    hud_add_cpu_graph(pane, 2);
    ASSERT_EQ(pane->graph_count, 2u);
    EXPECT_EQ(pane->max_value, 100u);
    EXPECT_STREQ(pane->last_graph->name, "cpu2");
    hud_graph *g = pane->first_graph;
    g_now = 1000;
    // This call only records the counters; the load is the difference to the next call.
    hud_sample_cpu(g);
    g_now = 2000;
    write_stats(path, 150, 950);  // 50 of 100 busy
    hud_sample_cpu(g);
    EXPECT_EQ(g->point_count, 1u);
    EXPECT_EQ(g->current_value, 50u);
    g_now = 3000;  // no change of the counters: no value, no division by zero
    hud_sample_cpu(g);
    EXPECT_EQ(g->point_count, 1u);
    hud_free_pane(pane);

    hud_set_cpu_stats_path("/nonexistent/stat");
    EXPECT_EQ(hud_count_cpus(), 0u);
    unlink(path.c_str());
    hud_set_cpu_stats_path(nullptr);
}

// A pipe context whose query results arrive a fixed number of frames after the query ends.
struct fake_query {
    // Negative while the query is running or has not been stopped yet.
    int64_t stopped_at = -1;
    bool live = true;
};
struct fake_pipe {
    // Must stay the first member: fake_of casts the context pointer straight to fake_pipe.
    pipe_context base{};
    int64_t frame = 0;
    int64_t lag = 0;
    int created = 0, freed = 0;
};
fake_pipe *fake_of(pipe_context *p) { return reinterpret_cast<fake_pipe *>(p); }

pipe_query *fake_new_query(pipe_context *p, pipe_query_kind) {
    ++fake_of(p)->created;
    return reinterpret_cast<pipe_query *>(new fake_query);
}
void fake_free_query(pipe_context *p, pipe_query *q) {
    ++fake_of(p)->freed;
    delete reinterpret_cast<fake_query *>(q);
}
bool fake_start(pipe_context *, pipe_query *q) {
    reinterpret_cast<fake_query *>(q)->stopped_at = -1;
    return true;
}
void fake_stop(pipe_context *p, pipe_query *q) { reinterpret_cast<fake_query *>(q)->stopped_at = fake_of(p)->frame; }
bool fake_read(pipe_context *p, pipe_query *q, bool, pipe_query_value *v) {
    const fake_query *fq = reinterpret_cast<fake_query *>(q);
    // With a lag of 10, a query stopped in frame 3 can be read from frame 13 on; with a lag of 0,
    // in the same frame. The wait argument is ignored, so the fake never blocks.
    if (fq->stopped_at < 0 || fake_of(p)->frame - fq->stopped_at < fake_of(p)->lag) return false;
    // Every result is the same, so the average is 7 however many results fall into a period.
    v->u64 = 7;
    return true;
}

void make_fake(fake_pipe *f, int64_t lag) {
    f->lag = lag;
    f->base.new_query = fake_new_query;
    f->base.free_query = fake_free_query;
    f->base.start_query = fake_start;
    f->base.stop_query = fake_stop;
    f->base.read_query_result = fake_read;
}

TEST(HudSources, QueriesAverageOverThePeriod) {
    fake_clock_scope scope;
    fake_pipe f;
    make_fake(&f, 0);
    hud_pane *pane = hud_new_pane(0, 0, 251, 100, 0, UINT64_MAX, false);
    hud_add_query_graph(pane, &f.base, "samples-passed", PIPE_QUERY_OCCLUSION_COUNTER, 0, 0, 0, 0);
    hud_graph *g = pane->first_graph;
    EXPECT_STREQ(g->name, "samples passed");
    for (int i = 0; i < 10; ++i) {
        f.frame = i;
        g_now = 1000 + uint64_t(i) * 100;
        hud_sample_query(g);
    }
    // Ten calls give nine values, as the first one only starts a query.
    EXPECT_EQ(g->point_count, 9u);
    EXPECT_EQ(g->current_value, 7u);
    EXPECT_LE(f.created, 2);  // ready results reuse the head query
    // The graph's queries are freed through the hooks of f, so the pane has to go while f is
    // alive.
    hud_free_pane(pane);
    EXPECT_EQ(f.created, f.freed);
}

TEST(HudSourcesDeathTest, LateResultsReportBusyAndStillGiveValues) {
    // The statement runs in a child process, so its clock setting and exit do not touch the other
    // tests; the parent checks the exit code and the text on stderr.
    EXPECT_EXIT(
        {
            hud_set_clock(fake_clock);
            fake_pipe f;
            make_fake(&f, 10);
            hud_pane *pane = hud_new_pane(0, 0, 251, 100, 0, UINT64_MAX, false);
            hud_add_query_graph(pane, &f.base, "q", PIPE_QUERY_OCCLUSION_COUNTER, 0, 0, 0, 1);
            hud_graph *g = pane->first_graph;
            for (int i = 0; i < 40; ++i) {
                // The first query stops in frame 0 at the earliest and is readable from frame 10,
                // later than the 8 frames named in the message, so the busy case is certain to
                // occur.
                f.frame = i;
                g_now = 1000 + uint64_t(i) * 100;
                hud_sample_query(g);
            }
            const bool ok = g->point_count > 0 && f.created <= 9 + 40;
            hud_free_pane(pane);
            fflush(stderr);
            _exit(ok && f.created == f.freed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "tarsine_hud: all queries are busy after 8 frames, can't add another query\n");
}

}  // namespace
