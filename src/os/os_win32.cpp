// The portable helpers of the platform layer, on Windows.
#include <stdlib.h>

#include "os/os.h"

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
