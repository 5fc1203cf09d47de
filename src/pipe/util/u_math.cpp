// Once-only filling of the logarithm table; the floating-point mode word.
#include "pipe/util/u_math.h"

#include "pipe/util/u_cpu_detect.h"

#include <math.h>

#include <atomic>

#if defined(__SSE__)
#include <xmmintrin.h>
#define VORN_HAVE_MXCSR 1
#else
#define VORN_HAVE_MXCSR 0
#endif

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

namespace {
bool fp_mode_has_sse() {
    return VORN_HAVE_MXCSR && (util_get_cpu_features()->flags & CPU_FEATURE_SSE) != 0;
}
}  // namespace

uint32_t util_fp_mode_read() {
#if VORN_HAVE_MXCSR
    if (fp_mode_has_sse()) return _mm_getcsr();
#endif
    return 0;
}

uint32_t util_fp_mode_flush_denormals(uint32_t mode) {
#if VORN_HAVE_MXCSR
    if (!fp_mode_has_sse()) return mode;
    mode |= UTIL_FP_MODE_FLUSH_TO_ZERO;
    if (util_get_cpu_features()->flags & CPU_FEATURE_DAZ) mode |= UTIL_FP_MODE_DENORMALS_ARE_ZERO;
    _mm_setcsr(mode);
#endif
    return mode;
}

void util_fp_mode_write(uint32_t mode) {
#if VORN_HAVE_MXCSR
    if (fp_mode_has_sse()) _mm_setcsr(mode);
#endif
}
