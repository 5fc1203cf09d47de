// Environment, memory size and numeric helpers of the pipe utilities.
#include "pipe/util/os_misc.h"

#include <stdlib.h>

#include "os/os.h"

// Wraps getenv and GlobalMemoryStatusEx, and adds a saturating 32-bit sum and an empty trace
// function; they share no state.
const char *os_env_value(const char *name) {
    return getenv(name);
}

bool os_physical_memory_bytes(uint64_t *bytes) {
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx requires the size to be set before the call.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return false;
    *bytes = status.ullTotalPhys;
    return true;
}

uint32_t util_sum_clamped_u32(uint32_t a, uint32_t b) {
    uint32_t sum = a + b;
    return sum < a ? 0xFFFFFFFFu : sum;
}

void debug_trace_noop(const char *format, ...) {}
