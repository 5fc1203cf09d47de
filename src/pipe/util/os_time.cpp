// Clock and wait helpers over QueryPerformanceCounter and Sleep.
#include "pipe/util/os_time.h"

#include <atomic>

#include "os/os.h"

namespace {

// Read once; concurrent first uses store the same value.
std::atomic<int64_t> g_frequency{0};

int64_t counter_frequency() {
    int64_t f = g_frequency.load(std::memory_order_relaxed);
    if (f == 0) {
        LARGE_INTEGER li;
        QueryPerformanceFrequency(&li);
        f = li.QuadPart > 0 ? li.QuadPart : 1;
        g_frequency.store(f, std::memory_order_relaxed);
    }
    return f;
}

uint32_t load_fresh(const volatile uint32_t *value) {
    // An atomic load: re-read on every pass, never hoisted out of the loop.
    return __atomic_load_n(const_cast<const uint32_t *>(value), __ATOMIC_ACQUIRE);
}

}  // namespace

int64_t os_clock_ns() {
    int64_t f = counter_frequency();
    LARGE_INTEGER li;
    QueryPerformanceCounter(&li);
    int64_t c = li.QuadPart;
    // Split into whole seconds and the rest so that the product cannot overflow.
    int64_t seconds = c / f;
    int64_t rest = c % f;
    return seconds * 1000000000LL +
           static_cast<int64_t>(static_cast<__int128>(rest) * 1000000000LL / f);
}

void os_sleep_us(int64_t microseconds) {
    // ceil(us / 1000) for positive values, written so that it cannot overflow.
    int64_t ms = microseconds / 1000 + (microseconds % 1000 > 0 ? 1 : 0);
    if (ms > 0) Sleep(static_cast<DWORD>(ms > 0xFFFFFFFELL ? 0xFFFFFFFELL : ms));
}

int64_t os_deadline_ns(int64_t timeout) {
    if (timeout < 0) return -1;
    int64_t sum;
    if (__builtin_add_overflow(os_clock_ns(), timeout, &sum)) return -1;
    return sum;
}

bool os_time_outside_window(int64_t start, int64_t end, int64_t now) {
    bool inside = start <= end ? (now >= start && now < end) : (now >= start || now < end);
    return !inside;
}

bool os_spin_until_zero(const volatile uint32_t *value) {
    while (load_fresh(value) != 0) {
    }
    return true;
}

bool os_spin_until_zero_by(const volatile uint32_t *value, int64_t deadline) {
    if (load_fresh(value) == 0) return true;
    if (deadline == -1) return os_spin_until_zero(value);
    for (;;) {
        if (os_clock_ns() >= deadline) return false;
        if (load_fresh(value) == 0) return true;
    }
}
