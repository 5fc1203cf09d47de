// Heap blocks for many small, short-lived allocations made by several threads at once.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
// Zeroed blocks for the many small allocations of a compile. On Windows they come from one of
// a few heaps of the process, picked by the calling thread, so threads compiling at once
// seldom meet at one heap's lock (at the run-time library's single heap every such meeting
// becomes a wait); on the host from the C library, whose heap keeps arenas per thread
// already. A block may be resized or freed on any thread, through these functions only; null
// frees nothing.
void *os_spread_calloc(size_t size);
void *os_spread_realloc(void *block, size_t size);
void os_spread_free(void *block);
#ifdef __cplusplus
}
#endif
