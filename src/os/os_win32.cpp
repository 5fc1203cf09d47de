// The portable helpers of the platform layer, on Windows.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "os/os.h"
#include "os/os_heap.h"

namespace {
BOOL CALLBACK init_static_lock(PINIT_ONCE, PVOID param, PVOID *) {
    InitializeCriticalSection(static_cast<CRITICAL_SECTION *>(param));
    return TRUE;
}
}  // namespace

extern "C" void os_static_lock_enter(os_static_lock *lock) {
    InitOnceExecuteOnce(&lock->once, init_static_lock, &lock->cs, nullptr);
    EnterCriticalSection(&lock->cs);
}

extern "C" void os_static_lock_leave(os_static_lock *lock) { LeaveCriticalSection(&lock->cs); }

extern "C" unsigned int os_set_abort_behavior(unsigned int flags, unsigned int mask) {
#if defined(_UCRT) || __MSVCRT_VERSION__ >= 0x800
    return _set_abort_behavior(flags, mask);
#else
    return 0;
#endif
}

namespace {
// The heaps of os_spread_calloc, each made at its first use and kept for the process. A block
// starts with a 16-byte prefix naming its heap, so any thread frees it there, and the block
// stays 16-byte aligned as the run-time library's are.
constexpr uint32_t SPREAD_HEAPS = 16;
constexpr size_t SPREAD_PREFIX = 16;
std::atomic<HANDLE> spread_heaps[SPREAD_HEAPS];

// The calling thread's heap: thread ids are multiples of four, and threads started together
// get neighbouring ids, so they land on different heaps. A heap that cannot be made leaves
// the thread on the process's own.
HANDLE spread_heap() {
    std::atomic<HANDLE> &slot = spread_heaps[(GetCurrentThreadId() >> 2) % SPREAD_HEAPS];
    HANDLE heap = slot.load(std::memory_order_acquire);
    if (heap != nullptr) return heap;
    HANDLE made = HeapCreate(0, 0, 0);
    if (made == nullptr) return GetProcessHeap();
    if (slot.compare_exchange_strong(heap, made, std::memory_order_acq_rel)) return made;
    HeapDestroy(made);  // another thread made this slot's heap first
    return heap;
}

uint8_t *spread_start(void *block) { return static_cast<uint8_t *>(block) - SPREAD_PREFIX; }

HANDLE spread_heap_of(const uint8_t *start) {
    HANDLE heap;
    memcpy(&heap, start, sizeof(heap));
    return heap;
}
}  // namespace

extern "C" void *os_spread_calloc(size_t size) {
    if (size > SIZE_MAX - SPREAD_PREFIX) return nullptr;
    HANDLE heap = spread_heap();
    auto *start = static_cast<uint8_t *>(HeapAlloc(heap, HEAP_ZERO_MEMORY, size + SPREAD_PREFIX));
    if (start == nullptr) return nullptr;
    memcpy(start, &heap, sizeof(heap));
    return start + SPREAD_PREFIX;
}

extern "C" void *os_spread_realloc(void *block, size_t size) {
    if (block == nullptr) return os_spread_calloc(size);
    if (size > SIZE_MAX - SPREAD_PREFIX) return nullptr;
    uint8_t *start = spread_start(block);
    auto *moved = static_cast<uint8_t *>(HeapReAlloc(spread_heap_of(start), 0, start, size + SPREAD_PREFIX));
    return moved != nullptr ? moved + SPREAD_PREFIX : nullptr;
}

extern "C" void os_spread_free(void *block) {
    if (block == nullptr) return;
    uint8_t *start = spread_start(block);
    HeapFree(spread_heap_of(start), 0, start);
}
