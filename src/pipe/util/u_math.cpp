// Once-only filling of the logarithm table.
#include "pipe/util/u_math.h"

#include <math.h>

#include <atomic>

float util_log2_table[util_log2_table_size];

namespace {
// 0 not filled, 1 being filled, 2 ready. One thread fills; the others wait for it, so the
// table is never written by two threads at once.
std::atomic<int> g_state{0};
}  // namespace

void util_init_math_tables() {
    if (g_state.load(std::memory_order_acquire) == 2) return;
    int expected = 0;
    if (g_state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
        for (uint32_t i = 0; i < util_log2_table_size; ++i)
            util_log2_table[i] = static_cast<float>(log2(1.0 + i / 65536.0));
        g_state.store(2, std::memory_order_release);
        return;
    }
    while (g_state.load(std::memory_order_acquire) != 2) {
    }
}
