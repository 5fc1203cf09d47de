// Nanosecond clock from the performance counter, sleeping, deadlines and spin waits.
#pragma once
#include <stdint.h>

// Times are signed 64-bit nanoseconds; -1 means no limit.
int64_t os_clock_ns();
// Sleeps ceil(us / 1000) milliseconds; nothing when that is 0.
void os_sleep_us(int64_t microseconds);
// -1 for a negative timeout or when now + timeout overflows.
int64_t os_deadline_ns(int64_t timeout);
// True when now is not inside [start, end); with end < start the window wraps.
bool os_time_outside_window(int64_t start, int64_t end, int64_t now);
// Re-reads the value until it is 0; never sleeps.
bool os_spin_until_zero(const volatile uint32_t *value);
// As above but gives up (false) once the clock reaches the deadline (-1: no deadline).
bool os_spin_until_zero_by(const volatile uint32_t *value, int64_t deadline);
