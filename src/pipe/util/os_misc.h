// Small process services: environment, physical memory, clamped sums, the no-op trace.
#pragma once
#include <stdint.h>

// The environment variable's value, or null when unset.
const char *os_env_value(const char *name);
// Total physical memory in bytes; false when the system cannot tell.
bool os_physical_memory_bytes(uint64_t *bytes);
// a + b, or 0xFFFFFFFF when the sum wraps.
uint32_t util_sum_clamped_u32(uint32_t a, uint32_t b);
// Accepts the vertex pipeline's trace calls and does nothing.
void debug_trace_noop(const char *format, ...);
