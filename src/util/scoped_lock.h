// RAII guards for the platform's locks: nothing unlocks by hand across an early return.
#pragma once
#include "os/os.h"

class util_scoped_lock {
public:
    explicit util_scoped_lock(CRITICAL_SECTION *cs) : cs_(cs) { EnterCriticalSection(cs_); }
    explicit util_scoped_lock(os_static_lock *lock) : static_(lock) {
        os_static_lock_enter(static_);
    }
    ~util_scoped_lock() {
        if (cs_ != nullptr) LeaveCriticalSection(cs_);
        else os_static_lock_leave(static_);
    }
    util_scoped_lock(const util_scoped_lock &) = delete;
    util_scoped_lock &operator=(const util_scoped_lock &) = delete;

private:
    CRITICAL_SECTION *cs_ = nullptr;
    os_static_lock *static_ = nullptr;
};
