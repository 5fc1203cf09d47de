// The host's Windows services over POSIX: TLS, locks, interlocked, time, modules, pages.
#include <dlfcn.h>
#include <sched.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "os/os.h"
#include "os/os_heap.h"
#include "os/os_testing.h"

namespace {

// ---- thread-local storage -------------------------------------------------

constexpr DWORD kTlsSlots = 1088;  // as many as Windows guarantees

// Serialises slot allocation and release. TlsGetValue and TlsSetValue do not take it; they go by
// the atomic flags alone.
std::mutex tls_mutex;
std::atomic<bool> tls_used[kTlsSlots];
pthread_key_t tls_keys[kTlsSlots];

// ---- modules ----------------------------------------------------------------

struct fake_module {
    std::string name;
    // Null marks a record that is not registered: find_fake passes over it, while fake_from_handle
    // still recognises its handle.
    const os_fake_symbol *symbols = nullptr;
    size_t count = 0;
    // Loads not yet given back. At 0 the module stays registered, but GetModuleHandleA answers as
    // if it were not loaded.
    int refs = 0;
    int attempts = 0;
};

// A real shared object loaded by path; its HMODULE points at this record.
struct real_module {
    void *handle;
    std::string path;
};

// Guards both module lists, the load counts and the system directory. It is not recursive, so the
// lookup helpers below take no lock; their callers must hold it.
std::mutex module_mutex;
std::vector<fake_module *> &fake_modules() {
    // Never freed, so that module handles stay valid for the life of the process.
    static auto *modules = new std::vector<fake_module *>;
    return *modules;
}
std::vector<real_module *> &real_modules() {
    static auto *modules = new std::vector<real_module *>;
    return *modules;
}
std::map<std::string, int> &attempt_counts() {
    static std::map<std::string, int> counts;
    return counts;
}

// Folds ASCII letters only, whatever the locale, so "Foo.DLL" and "foo.dll" share one load count.
std::string lower(const char *s) {
    std::string r(s);
    for (char &c : r) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return r;
}

fake_module *find_fake(const char *name) {
    for (fake_module *m : fake_modules())
        if (m->symbols != nullptr && strcasecmp(m->name.c_str(), name) == 0) return m;
    return nullptr;
}

// The handle is only compared with the known records, never dereferenced, so an unknown value
// gives null instead of a bad read.
fake_module *fake_from_handle(HMODULE h) {
    for (fake_module *m : fake_modules())
        if (reinterpret_cast<HMODULE>(m) == h) return m;
    return nullptr;
}

real_module *real_from_handle(HMODULE h) {
    for (real_module *m : real_modules())
        if (reinterpret_cast<HMODULE>(m) == h) return m;
    return nullptr;
}

// GetModuleHandleA(nullptr) answers the process itself.
char process_module_tag;
// The tag's address is non-null and equals no module record, so it can serve as a handle of its
// own.
HMODULE process_module() { return reinterpret_cast<HMODULE>(&process_module_tag); }

// ---- debugger, console, error mode ----------------------------------------------

std::mutex debug_mutex;
// Built on first use, so it does not depend on the order in which static objects are initialised.
// Callers hold debug_mutex.
std::string &debug_sink() {
    static std::string sink;
    return sink;
}
bool has_console = true;
bool debugger_present = false;
UINT error_mode = 0;
std::string &system_directory() {
    static std::string dir = "C:\\Windows\\System32";
    return dir;
}

// ---- pages ----------------------------------------------------------------------

std::mutex page_mutex;
// Set by tests: the system refuses every executable mapping, as a hardened kernel does.
std::atomic<bool> exec_pages_refused{false};
bool is_executable(DWORD protect) {
    return protect == PAGE_EXECUTE || protect == PAGE_EXECUTE_READ || protect == PAGE_EXECUTE_READWRITE;
}
// Compares the whole value: a protection with any further bit set gives -1, which VirtualAlloc and
// VirtualProtect turn into a failure.
int page_prot(DWORD protect) {
    switch (protect) {
    case PAGE_READONLY: return PROT_READ;
    case PAGE_READWRITE: return PROT_READ | PROT_WRITE;
    case PAGE_EXECUTE: return PROT_EXEC;
    case PAGE_EXECUTE_READ: return PROT_READ | PROT_EXEC;
    case PAGE_EXECUTE_READWRITE: return PROT_READ | PROT_WRITE | PROT_EXEC;
    case PAGE_NOACCESS: return PROT_NONE;
    default: return -1;
    }
}
// Maps the base address of each live allocation to the size that was asked for. VirtualProtect
// relies on the ordering by address. Callers hold page_mutex.
std::map<void *, size_t> &page_sizes() {
    static std::map<void *, size_t> sizes;
    return sizes;
}

// One per thread, as on Windows, so a failure on one thread does not overwrite the code another is
// about to read.
thread_local DWORD last_error = 0;

// The host's performance counter ticks at 10 MHz, not 1 GHz, so that callers'
// conversion to nanoseconds is really exercised.
constexpr LONGLONG kCounterFrequency = 10'000'000;

}  // namespace

extern "C" {

DWORD TlsAlloc(void) {
    std::lock_guard<std::mutex> guard(tls_mutex);
    for (DWORD i = 0; i < kTlsSlots; ++i) {
        if (!tls_used[i]) {
            // The key has no destructor: whatever a thread leaves in the slot is not freed when
            // the thread ends and stays the caller's business.
            if (pthread_key_create(&tls_keys[i], nullptr) != 0) return TLS_OUT_OF_INDEXES;
            // Raised only after the key exists, because readers test the flag without the lock and
            // then use the key at once.
            tls_used[i] = true;
            return i;
        }
    }
    last_error = ERROR_NO_MORE_ITEMS;
    return TLS_OUT_OF_INDEXES;
}

LPVOID TlsGetValue(DWORD index) {
    if (index >= kTlsSlots) {
        last_error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    // Null is also a legal stored value. Clearing the error here lets a caller tell it from a bad
    // index through GetLastError.
    last_error = ERROR_SUCCESS;
    // A slot that is not allocated reads as null, as a freed Windows slot does; its key
    // may be unset or deleted and must not be read.
    if (!tls_used[index]) return nullptr;
    return pthread_getspecific(tls_keys[index]);
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
    if (index >= kTlsSlots || !tls_used[index]) {
        last_error = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    return pthread_setspecific(tls_keys[index], value) == 0;
}

BOOL TlsFree(DWORD index) {
    std::lock_guard<std::mutex> guard(tls_mutex);
    if (index >= kTlsSlots || !tls_used[index]) {
        last_error = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    pthread_key_delete(tls_keys[index]);
    tls_used[index] = false;
    return TRUE;
}

// The mutex must be recursive: a thread may enter a section it already owns and must leave it as
// many times. A default mutex could block such a thread on itself.
void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_lock(&cs->mutex); }
// Also succeeds when the calling thread owns the section already; each success needs its own
// LeaveCriticalSection.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    return pthread_mutex_trylock(&cs->mutex) == 0;
}
void LeaveCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_unlock(&cs->mutex); }
void DeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(&cs->mutex); }

void os_static_lock_enter(os_static_lock *lock) { pthread_mutex_lock(&lock->mutex); }
void os_static_lock_leave(os_static_lock *lock) { pthread_mutex_unlock(&lock->mutex); }

// Increment and decrement return the new value (4 becomes 5, result 5), while
// InterlockedExchangeAdd returns the old one (4 plus 1, result 4).
LONG InterlockedIncrement(LONG volatile *t) { return __atomic_add_fetch(t, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile *t) { return __atomic_sub_fetch(t, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile *t, LONG v) {
    return __atomic_exchange_n(t, v, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchangeAdd(LONG volatile *t, LONG v) {
    return __atomic_fetch_add(t, v, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(LONG volatile *t, LONG exchange, LONG comparand) {
    // On a mismatch the builtin writes the current value into comparand; on a match comparand
    // equals the old value anyway. With 7 stored, exchange 9 and comparand 5, the 7 stays and 7 is
    // returned.
    __atomic_compare_exchange_n(t, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;  // the value seen, whether or not it was replaced
}
void *InterlockedExchangePointer(void *volatile *t, void *v) {
    return __atomic_exchange_n(t, v, __ATOMIC_SEQ_CST);
}
void *InterlockedCompareExchangePointer(void *volatile *t, void *exchange, void *comparand) {
    __atomic_compare_exchange_n(t, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}

DWORD GetCurrentThreadId(void) { return static_cast<DWORD>(syscall(SYS_gettid)); }
BOOL SwitchToThread(void) { return sched_yield() == 0; }

void Sleep(DWORD ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep stores the time left in ts, so after a signal the loop waits only for the
    // remainder.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

BOOL QueryPerformanceCounter(LARGE_INTEGER *count) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // One tick is 100 ns, so 2 s and 345 ns give 20,000,000 + 3 ticks. The monotonic clock keeps
    // intervals right when the wall clock is set.
    count->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * kCounterFrequency +
                      static_cast<LONGLONG>(ts.tv_nsec) / (1'000'000'000 / kCounterFrequency);
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER *frequency) {
    frequency->QuadPart = kCounterFrequency;
    return TRUE;
}

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
    // The caller must fill in dwLength before the call; any other size is refused and nothing is
    // written.
    if (status == nullptr || status->dwLength != sizeof(MEMORYSTATUSEX)) return FALSE;
    struct sysinfo info;
    if (sysinfo(&info) != 0) return FALSE;
    // sysinfo reports its amounts in multiples of mem_unit bytes, so each one is scaled before it
    // is stored.
    const DWORDLONG unit = info.mem_unit;
    status->ullTotalPhys = info.totalram * unit;
    status->ullAvailPhys = (info.freeram + info.bufferram) * unit;
    status->ullTotalPageFile = (info.totalram + info.totalswap) * unit;
    status->ullAvailPageFile = (info.freeram + info.freeswap) * unit;
    status->ullTotalVirtual = DWORDLONG(1) << 47;  // the x86-64 user address space
    status->ullAvailVirtual = status->ullTotalVirtual;
    status->ullAvailExtendedVirtual = 0;
    // Percentage in use, in whole numbers: with 16 GiB in total and 4 GiB available it is 100 - 25
    // = 75. The test for 0 keeps the division defined.
    status->dwMemoryLoad =
        status->ullTotalPhys == 0
            ? 0
            : static_cast<DWORD>(100 - status->ullAvailPhys * 100 / status->ullTotalPhys);
    return TRUE;
}

DWORD GetLastError(void) { return last_error; }
void SetLastError(DWORD error) { last_error = error; }

void OutputDebugStringA(LPCSTR text) {
    if (text == nullptr) return;
    std::lock_guard<std::mutex> guard(debug_mutex);
    debug_sink() += text;
}

HWND GetConsoleWindow(void) {
    static char console_tag;
    return has_console ? reinterpret_cast<HWND>(&console_tag) : nullptr;
}

BOOL IsDebuggerPresent(void) { return debugger_present; }

UINT SetErrorMode(UINT mode) {
    UINT previous = error_mode;
    error_mode = mode;
    return previous;
}

HMODULE LoadLibraryA(LPCSTR name) {
    if (name == nullptr) {
        last_error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(module_mutex);
    // Counted before the lookup, so that failed loads show up in os_test_load_attempts too.
    ++attempt_counts()[lower(name)];
    // A registered fake wins over a real file, even when the name contains a slash.
    if (fake_module *m = find_fake(name)) {
        ++m->refs;
        return reinterpret_cast<HMODULE>(m);
    }
    // Real shared objects are loaded only by an explicit path, never along a search path.
    if (strchr(name, '/') != nullptr) {
        // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps
        // the object's names out of other objects' lookups. Each success gets its own record, even
        // for a path loaded before, and FreeLibrary gives back one record with its dlopen
        // reference.
        if (void *h = dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
            auto *m = new real_module{h, name};
            real_modules().push_back(m);
            return reinterpret_cast<HMODULE>(m);
        }
    }
    last_error = ERROR_MOD_NOT_FOUND;
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (module == nullptr || name == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(module_mutex);
    if (fake_module *m = fake_from_handle(module)) {
        // Symbol names are compared exactly, unlike module names, and the first match wins. The
        // reference count plays no part here.
        for (size_t i = 0; i < m->count; ++i)
            if (strcmp(m->symbols[i].name, name) == 0) return m->symbols[i].address;
        last_error = ERROR_PROC_NOT_FOUND;
        return nullptr;
    }
    if (real_module *m = real_from_handle(module)) {
        void *sym = dlsym(m->handle, name);
        if (sym == nullptr) {
            last_error = ERROR_PROC_NOT_FOUND;
            return nullptr;
        }
        FARPROC proc;
        static_assert(sizeof proc == sizeof sym);
        // Copying the bytes avoids a cast from an object pointer to a function pointer, which C++
        // supports only conditionally; the assertion above makes sure the sizes agree.
        memcpy(&proc, &sym, sizeof proc);
        return proc;
    }
    return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    std::lock_guard<std::mutex> guard(module_mutex);
    if (fake_module *m = fake_from_handle(module)) {
        // A fake's record outlives its last reference, so a release too many is refused and the
        // count never goes below 0.
        if (m->refs <= 0) return FALSE;
        --m->refs;
        return TRUE;
    }
    auto &reals = real_modules();
    for (size_t i = 0; i < reals.size(); ++i) {
        if (reinterpret_cast<HMODULE>(reals[i]) == module) {
            // Unlike a fake's, this record goes away with the handle; later calls with the same
            // value no longer find it in the list.
            dlclose(reals[i]->handle);
            delete reals[i];
            reals.erase(reals.begin() + static_cast<std::ptrdiff_t>(i));
            return TRUE;
        }
    }
    return FALSE;
}

// Takes no reference. A fake counts only while it is loaded, and real shared objects are not
// searched by name.
HMODULE GetModuleHandleA(LPCSTR name) {
    if (name == nullptr) return process_module();
    std::lock_guard<std::mutex> guard(module_mutex);
    fake_module *m = find_fake(name);
    return m != nullptr && m->refs > 0 ? reinterpret_cast<HMODULE>(m) : nullptr;
}

BOOL GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE *module) {
    if (module == nullptr) return FALSE;
    if ((flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) != 0 || name == nullptr) {
        *module = process_module();
        return TRUE;
    }
    std::lock_guard<std::mutex> guard(module_mutex);
    fake_module *m = find_fake(name);
    if (m == nullptr || m->refs <= 0) {
        *module = nullptr;
        last_error = ERROR_MOD_NOT_FOUND;
        return FALSE;
    }
    // Without UNCHANGED_REFCOUNT the caller owns a reference that FreeLibrary gives back.
    if ((flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) == 0) ++m->refs;
    *module = reinterpret_cast<HMODULE>(m);
    return TRUE;
}

// As on Windows: the length without the NUL; a path that does not fit is cut to size - 1
// characters and a NUL, and the result is size with ERROR_INSUFFICIENT_BUFFER.
static DWORD copy_path(const std::string &path, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        last_error = ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    // The NUL needs room as well, so a path exactly size characters long does not fit. A path of
    // 10 characters in a buffer of 8 leaves 7 characters and a NUL, and the result is 8.
    const bool fits = path.size() < size;
    size_t n = fits ? path.size() : size - 1;
    memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    if (fits) return static_cast<DWORD>(n);
    last_error = ERROR_INSUFFICIENT_BUFFER;
    return size;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    if (module == nullptr || module == process_module()) {
        char path[4096];
        // readlink writes no NUL, so the string below is built from the returned length.
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n < 0) return 0;
        return copy_path(std::string(path, static_cast<size_t>(n)), buffer, size);
    }
    std::lock_guard<std::mutex> guard(module_mutex);
    if (fake_module *m = fake_from_handle(module)) return copy_path(m->name, buffer, size);
    if (real_module *m = real_from_handle(module)) return copy_path(m->path, buffer, size);
    return 0;
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
    std::lock_guard<std::mutex> guard(module_mutex);
    const std::string &dir = system_directory();
    // A buffer that is too small gives the size needed with the NUL, a success the length without
    // it: 20 against 19 for the default directory. Nothing is written in the first case.
    if (buffer == nullptr || size <= dir.size()) return static_cast<UINT>(dir.size() + 1);
    memcpy(buffer, dir.c_str(), dir.size() + 1);
    return static_cast<UINT>(dir.size());
}

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
    // Only fresh, committed memory is offered: a wish for a certain address, or a reservation
    // without a commit, is refused.
    if (address != nullptr || size == 0 || (type & MEM_COMMIT) == 0) return nullptr;
    const int prot = page_prot(protect);
    if (prot < 0 || (is_executable(protect) && exec_pages_refused.load())) return nullptr;
    void *p = mmap(nullptr, size, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    std::lock_guard<std::mutex> guard(page_mutex);
    page_sizes()[p] = size;
    return p;
}

BOOL VirtualProtect(LPVOID address, SIZE_T size, DWORD protect, DWORD *old) {
    const int prot = page_prot(protect);
    if (address == nullptr || size == 0 || old == nullptr || prot < 0) return FALSE;
    if (is_executable(protect) && exec_pages_refused.load()) return FALSE;
    std::lock_guard<std::mutex> guard(page_mutex);
    // Only pages of one live allocation; the old protection is not tracked on the host.
    auto it = page_sizes().upper_bound(address);
    // The search gives the first allocation that starts beyond the address, so the one before it
    // is the only candidate. With bases 0x10000 and 0x20000, the address 0x11000 finds 0x20000 and
    // steps back to 0x10000. At begin() no allocation starts at or below the address.
    if (it == page_sizes().begin()) return FALSE;
    --it;
    auto *base = static_cast<uint8_t *>(it->first);
    auto *at = static_cast<uint8_t *>(address);
    if (at + size > base + it->second) return FALSE;
    if (mprotect(address, size, prot) != 0) return FALSE;
    *old = PAGE_READWRITE;
    return TRUE;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD type) {
    // As on Windows, a release names the whole allocation with size 0.
    if (type != MEM_RELEASE || size != 0) return FALSE;
    std::lock_guard<std::mutex> guard(page_mutex);
    // Only the exact base address matches; an address inside an allocation fails.
    auto it = page_sizes().find(address);
    if (it == page_sizes().end()) return FALSE;
    munmap(it->first, it->second);
    page_sizes().erase(it);
    return TRUE;
}

}  // extern "C"

// ---- test hooks -----------------------------------------------------------------------

void os_test_set_exec_pages_refused(bool refused) { exec_pages_refused.store(refused); }

void os_test_register_module(const char *name, const os_fake_symbol *symbols, size_t count) {
    std::lock_guard<std::mutex> guard(module_mutex);
    // Registering a known name again reuses its record, so earlier handles see the new symbols and
    // the reference count carries over.
    for (fake_module *m : fake_modules()) {
        if (strcasecmp(m->name.c_str(), name) == 0) {
            m->symbols = symbols;
            m->count = count;
            return;
        }
    }
    auto *m = new fake_module;
    m->name = name;
    // The table is not copied: it must stay valid for as long as the module is registered.
    m->symbols = symbols;
    m->count = count;
    fake_modules().push_back(m);
}

void os_test_unregister_all_modules() {
    std::lock_guard<std::mutex> guard(module_mutex);
    // Records stay allocated so that stale handles never dangle; they just stop answering.
    for (fake_module *m : fake_modules()) {
        m->symbols = nullptr;
        m->count = 0;
        m->refs = 0;
    }
    attempt_counts().clear();
}

int os_test_load_attempts(const char *name) {
    std::lock_guard<std::mutex> guard(module_mutex);
    auto it = attempt_counts().find(lower(name));
    return it == attempt_counts().end() ? 0 : it->second;
}

int os_test_module_refs(const char *name) {
    std::lock_guard<std::mutex> guard(module_mutex);
    // A result of 0 means either not registered or registered but not loaded.
    fake_module *m = find_fake(name);
    return m != nullptr ? m->refs : 0;
}

std::string os_test_debug_output() {
    std::lock_guard<std::mutex> guard(debug_mutex);
    // The copy is made under the lock, so later output does not change what the caller holds.
    return debug_sink();
}

void os_test_clear_debug_output() {
    std::lock_guard<std::mutex> guard(debug_mutex);
    debug_sink().clear();
}

void os_test_set_console(bool console) { has_console = console; }
void os_test_set_debugger(bool present) { debugger_present = present; }
void os_test_set_system_directory(const char *dir) {
    std::lock_guard<std::mutex> guard(module_mutex);
    system_directory() = dir;
}
UINT os_test_error_mode() { return error_mode; }

// ---- the run-time library's aligned heap and error-report settings ------------

namespace {

// Stored just in front of every aligned block.
struct aligned_header {
    // What malloc returned; free accepts only this address, not the aligned one handed to the
    // caller.
    void *raw;
    size_t size;
};

int crt_error_mode = _OUT_TO_DEFAULT;
unsigned int crt_abort_behavior = _WRITE_ABORT_MSG | _CALL_REPORTFAULT;

}  // namespace

void *_aligned_malloc(size_t size, size_t alignment) {
    // A power of two shares no bit with its predecessor: 64 & 63 is 0, but 48 & 47 is 32 and is
    // refused.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
        errno = EINVAL;
        return nullptr;
    }
    // The header ends where the block begins, so the block's alignment must be enough for the
    // header too.
    if (alignment < alignof(aligned_header)) alignment = alignof(aligned_header);
    // Keeps the sum passed to malloc from wrapping round to a small number.
    if (size > SIZE_MAX - alignment - sizeof(aligned_header)) return nullptr;
    void *raw = malloc(size + alignment + sizeof(aligned_header));
    if (raw == nullptr) return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(aligned_header);
    // Rounds up after leaving room for the header. With 16-byte headers, raw 0x1010 and alignment
    // 64, start is 0x1020, the block lies at 0x1040 and its header at 0x1030. Rounding adds at
    // most alignment - 1 bytes, which the request to malloc covers.
    uintptr_t aligned = (start + alignment - 1) & ~(uintptr_t(alignment) - 1);
    auto *header = reinterpret_cast<aligned_header *>(aligned) - 1;
    header->raw = raw;
    header->size = size;
    return reinterpret_cast<void *>(aligned);
}

void *_aligned_realloc(void *block, size_t size, size_t alignment) {
    if (block == nullptr) return _aligned_malloc(size, alignment);
    if (size == 0) {
        _aligned_free(block);
        return nullptr;
    }
    void *fresh = _aligned_malloc(size, alignment);
    // The old block is still valid and still the caller's when this fails.
    if (fresh == nullptr) return nullptr;
    size_t old_size = (static_cast<aligned_header *>(block) - 1)->size;
    // Copies the smaller of the two sizes, so that neither growing nor shrinking runs past the end
    // of a block.
    memcpy(fresh, block, old_size < size ? old_size : size);
    _aligned_free(block);
    return fresh;
}

void _aligned_free(void *block) {
    if (block != nullptr) free((static_cast<aligned_header *>(block) - 1)->raw);
}

int _set_error_mode(int mode) {
    int previous = crt_error_mode;
    // A mode outside the three known ones changes nothing, so such a call merely asks for the
    // current mode.
    if (mode >= _OUT_TO_DEFAULT && mode <= _OUT_TO_MSGBOX) crt_error_mode = mode;
    return previous;
}

unsigned int os_set_abort_behavior(unsigned int flags, unsigned int mask) {
    unsigned int previous = crt_abort_behavior;
    // Only bits in mask change: from 3, flags 0 with mask 2 leaves 1, and the result is the
    // previous 3.
    crt_abort_behavior = (crt_abort_behavior & ~mask) | (flags & mask);
    return previous;
}

int os_test_crt_error_mode() { return crt_error_mode; }
unsigned int os_test_abort_behavior() { return crt_abort_behavior; }
void os_test_reset_crt_settings() {
    // These must match the initial values of the two variables, so that each test starts from the
    // state of a fresh process.
    crt_error_mode = _OUT_TO_DEFAULT;
    crt_abort_behavior = _WRITE_ABORT_MSG | _CALL_REPORTFAULT;
}

// The C library's heap keeps arenas per thread already.
void *os_spread_calloc(size_t size) { return calloc(1, size); }
void *os_spread_realloc(void *block, size_t size) { return realloc(block, size); }
void os_spread_free(void *block) { free(block); }
