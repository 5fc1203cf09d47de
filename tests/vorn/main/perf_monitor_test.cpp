// Performance monitors and queries over a fake counter group list.
#include "object_fixture.h"
#include "vorn/main/hash.h"
#include "vorn/main/perf_monitor.h"

namespace {

const gl_perf_monitor_counter kCounters[] = {
    {"ticks", GL_UNSIGNED_INT, {0}, {0}},
    {"bytes", GL_UNSIGNED_INT64_AMD, {0}, {0}},
    {"load", GL_FLOAT, {0}, {0}},
};
const gl_perf_monitor_group kGroups[] = {{"pipe", 2, kCounters, 3}};

class PerfTest : public ObjectTest {
protected:
    void with_groups() {
        ctx->perfmon.groups = kGroups;
        ctx->perfmon.num_groups = 1;
    }
    GLuint gen() {
        GLuint m = 0;
        _vorn_GenPerfMonitorsAMD(1, &m);
        return m;
    }
};

TEST_F(PerfTest, NoGroups) {
    GLuint id = 5;
    _vorn_GetFirstPerfQueryIdINTEL(&id);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    GLint n = -1;
    _vorn_GetPerfMonitorGroupsAMD(&n, 0, nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PerfTest, SelectionIsAllOrNothing) {
    with_groups();
    GLuint m = gen();
    GLuint list[2] = {0, 9};
    object_driver.events.clear();
    _vorn_SelectPerfMonitorCountersAMD(m, GL_TRUE, 0, 2, list);
    EXPECT_EQ(last_message(), "glSelectPerfMonitorCountersAMD(invalid counter ID)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    ASSERT_EQ(object_driver.events.size(), 1u);
    EXPECT_EQ(object_driver.events[0], "reset");
    GLuint same[2] = {1, 1};
    _vorn_SelectPerfMonitorCountersAMD(m, GL_TRUE, 0, 2, same);
    // Monitor internals: count 2, one bit.
    auto *monitor = static_cast<gl_perf_monitor *>(_vorn_HashFind(ctx->perfmon.monitor_table, m));
    EXPECT_EQ(monitor->active_counts[0], 2u);
    EXPECT_EQ(monitor->active_counters[0][0], 2u);
    EXPECT_EQ(_vorn_perf_monitor_result_size(ctx, monitor), 16u);
}

TEST_F(PerfTest, IntelCounterLayout) {
    with_groups();
    GLuint offsets[3], size = 0;
    for (GLuint c = 1; c <= 3; c++)
        _vorn_GetPerfCounterInfoINTEL(1, c, 0, nullptr, 0, nullptr, &offsets[c - 1], nullptr, nullptr,
                                      nullptr, nullptr);
    EXPECT_EQ(offsets[0], 8u);
    EXPECT_EQ(offsets[1], 20u);
    EXPECT_EQ(offsets[2], 36u);
    GLuint counters = 0, instances = 9;
    char name[3];
    _vorn_GetPerfQueryInfoINTEL(1, sizeof name, name, &size, &counters, &instances, nullptr);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(counters, 3u);
    EXPECT_EQ(instances, 0u);
    EXPECT_STREQ(name, "pi");  // cut to the buffer, always terminated
    GLuint handle = 0;
    _vorn_CreatePerfQueryINTEL(1, &handle);
    EXPECT_NE(handle, 0u);
    _vorn_GetPerfQueryInfoINTEL(1, 0, nullptr, nullptr, nullptr, &instances, nullptr);
    EXPECT_EQ(instances, 1u);
    _vorn_EndPerfQueryINTEL(handle + 100);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    _vorn_BeginPerfQueryINTEL(handle + 100);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
}

TEST_F(PerfTest, CounterData) {
    with_groups();
    GLuint m = gen();
    GLuint data = 7;
    GLint written = -1;
    _vorn_GetPerfMonitorCounterDataAMD(m, GL_PERFMON_RESULT_AMD, 2, &data, &written);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(data, 7u);
    _vorn_GetPerfMonitorCounterDataAMD(m, GL_TEXTURE_2D, 4, &data, &written);  // never ended
    EXPECT_EQ(data, 0u);
    EXPECT_EQ(written, 4);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    _vorn_BeginPerfMonitorAMD(m);
    _vorn_BeginPerfMonitorAMD(m);
    EXPECT_EQ(last_message(), "glBeginPerfMonitor(already active)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    _vorn_EndPerfMonitorAMD(m);
    _vorn_GetPerfMonitorCounterDataAMD(m, GL_PERFMON_RESULT_AVAILABLE_AMD, 4, &data, &written);
    EXPECT_EQ(data, 1u);
    _vorn_GetPerfMonitorCounterDataAMD(m, GL_PERFMON_RESULT_AMD, 4, &data, &written);
    EXPECT_EQ(data, 0xabcdu);
    _vorn_BeginPerfMonitorAMD(m);
    GLuint del[2] = {m, 555};
    _vorn_DeletePerfMonitorsAMD(2, del);  // an active monitor is reset, the bad name reported
    EXPECT_EQ(last_message(), "glDeletePerfMonitorsAMD(invalid monitor)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    EXPECT_EQ(live_objects(), 0);
}

}  // namespace
