// Clock, deadlines, spin waits, the logarithm table and the small numeric helpers.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>

#include <atomic>
#include <thread>

#include "pipe/util/os_misc.h"
#include "pipe/util/os_time.h"
#include "pipe/util/u_math.h"

namespace {

// Checks the process-wide helpers by calling them directly with no shared fixture: clock and
// deadline arithmetic, time windows, spin waits, the log2 table, clamped sums and system queries.
// A deadline of -1 means "no limit": os_deadline_ns returns it for a negative or overflowing
// timeout, and the spin test passes it back to wait without end.
TEST(Clock, MonotonicAndDeadlines) {
    int64_t a = os_clock_ns();
    int64_t b = os_clock_ns();
    EXPECT_LE(a, b);
    EXPECT_EQ(os_deadline_ns(-5), -1);
    EXPECT_EQ(os_deadline_ns(INT64_MAX), -1);
    int64_t d = os_deadline_ns(1000);
    EXPECT_GE(d, b + 1000);
}

TEST(Clock, WindowTest) {
    struct Case { int64_t start, end, now; bool outside; };
    // A window includes its start and excludes its end. When start is greater than end the window
    // has wrapped, so with 20 to 10 both 25 and 5 are inside and 15 is outside.
    const Case cases[] = {
        {10, 20, 20, true}, {10, 20, 10, false}, {10, 20, 9, true},
        {20, 10, 25, false}, {20, 10, 15, true}, {20, 10, 5, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(os_time_outside_window(c.start, c.end, c.now), c.outside)
            << c.start << " " << c.end << " " << c.now;
}

TEST(Clock, SpinWaits) {
    volatile uint32_t zero = 0, one = 1;
    EXPECT_TRUE(os_spin_until_zero(&zero));
    EXPECT_TRUE(os_spin_until_zero_by(&zero, 0));
    // The deadline has passed by the time it is checked, so a word that stays 1 gives false
    // instead of hanging.
    EXPECT_FALSE(os_spin_until_zero_by(&one, os_clock_ns()));
    uint32_t flag = 1;
    std::thread t([&] { __atomic_store_n(&flag, 0u, __ATOMIC_RELEASE); });
    EXPECT_TRUE(os_spin_until_zero_by(&flag, -1));
    t.join();
    os_sleep_us(0);
    os_sleep_us(-3);
}

TEST(MathTables, Log2TableAndLookup) {
    util_init_math_tables();
    util_init_math_tables();
    EXPECT_EQ(util_log2_table[0], 0.0f);
    EXPECT_EQ(util_log2_table[65536], 1.0f);
    // Entry i holds log2(1 + i / 65536), so 32768 gives log2(1.5).
    EXPECT_EQ(util_log2_table[32768], static_cast<float>(log2(1.5)));
    EXPECT_EQ(util_log2_lookup(1.0f), 0.0f);
    EXPECT_EQ(util_log2_lookup(3.0f), 1.0f + static_cast<float>(log2(1.5)));
    EXPECT_EQ(util_log2_lookup(0.25f), -2.0f);
}

TEST(MathTables, ConcurrentFirstUseIsSafe) {
    std::thread a(util_init_math_tables), b(util_init_math_tables);
    a.join();
    b.join();
    EXPECT_EQ(util_log2_table[65536], 1.0f);
}

TEST(ProcessServices, SumsMemoryAndEnvironment) {
    EXPECT_EQ(util_sum_clamped_u32(1, 2), 3u);
    // The true sum is 2^32, which would wrap to 0 without the clamp.
    EXPECT_EQ(util_sum_clamped_u32(0xFFFFFFF0u, 0x10), 0xFFFFFFFFu);
    EXPECT_EQ(util_sum_clamped_u32(0xFFFFFFFEu, 1), 0xFFFFFFFFu);
    uint64_t bytes = 0;
    EXPECT_TRUE(os_physical_memory_bytes(&bytes));
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(os_env_value("VORN_SURELY_NOT_SET_ANYWHERE"), nullptr);
    debug_trace_noop("%d", 1);
}

}  // namespace
