// The host platform layer behaves as the rest of the system expects of Windows.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "os/os.h"
#include "os/os_testing.h"

namespace {

// Checks the Win32-style calls of the host layer against the results and last-error values that
// Windows callers rely on: thread-local slots, locks, interlocked operations, timing, modules and
// pages. Error checks first seed the last error with a known value, so that a call which fails to
// set it is noticed. The module test works on a registry of fake modules that outlives a single
// call, so it empties the registry before it starts and again at the end.
TEST(OsTls, ValuesArePerThreadAndSlotsAreReused) {
    DWORD slot = TlsAlloc();
    ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
    int here = 1, there = 2;
    ASSERT_TRUE(TlsSetValue(slot, &here));
    // Starts non-null, so the null check after the join passes only if the thread really read an
    // empty slot.
    void *seen_there = &here;
    std::thread t([&] {
        seen_there = TlsGetValue(slot);  // a new thread starts with null
        TlsSetValue(slot, &there);
    });
    // The join orders the thread's write of seen_there before the read below, so the plain pointer
    // needs no atomic.
    t.join();
    EXPECT_EQ(seen_there, nullptr);
    EXPECT_EQ(TlsGetValue(slot), &here);
    EXPECT_TRUE(TlsFree(slot));
    EXPECT_FALSE(TlsFree(slot));
    EXPECT_FALSE(TlsSetValue(slot, &here));
    EXPECT_EQ(TlsAlloc(), slot);  // the lowest free slot comes back
    TlsFree(slot);
}

TEST(OsTls, GetValueSetsTheLastErrorAndFreedSlotsReadNull) {
    DWORD slot = TlsAlloc();
    ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
    int here = 1;
    ASSERT_TRUE(TlsSetValue(slot, &here));
    // The order of the rows matters: the first needs the slot still allocated, the second frees
    // it, and the TlsFree after the loop counts on that. Index 1000 is still in range although it
    // was not allocated, while 1088 is out of range.
    struct {
        DWORD index;
        bool free_first;
        void *value;
        DWORD error;
    } cases[] = {
        {slot, false, &here, ERROR_SUCCESS},  // success clears an earlier error
        {slot, true, nullptr, ERROR_SUCCESS},  // a freed slot reads as null, no error
        {1000, false, nullptr, ERROR_SUCCESS},  // never allocated: null as well
        {TLS_OUT_OF_INDEXES, false, nullptr, ERROR_INVALID_PARAMETER},
        {1088, false, nullptr, ERROR_INVALID_PARAMETER},
    };
    for (auto c : cases) {
        if (c.free_first) {
            ASSERT_TRUE(TlsFree(c.index));
        }
        // A null result may be a stored null or a failure, and the last error tells them apart.
        // The non-zero seed shows that a successful read writes ERROR_SUCCESS itself.
        SetLastError(12345);
        EXPECT_EQ(TlsGetValue(c.index), c.value) << c.index;
        EXPECT_EQ(GetLastError(), c.error) << c.index;
    }
    SetLastError(0);
    EXPECT_FALSE(TlsFree(slot));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(OsLocks, CriticalSectionsAndStaticLocksAreRecursive) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // The owner may enter again, and each successful enter, tried or not, needs its own leave.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);

    // The initialiser alone makes the lock usable; there is no init call as for the critical
    // section.
    static os_static_lock lock = OS_STATIC_LOCK_INIT;
    std::atomic<int> counter{0};
    auto work = [&] {
        for (int i = 0; i < 1000; ++i) {
            os_static_lock_enter(&lock);
            os_static_lock_enter(&lock);
            // Load and store are two separate atomic steps, so two threads could both read 7 and
            // both store 8. The exact total of 2000 is reached because the lock keeps the pair
            // together.
            counter.store(counter.load() + 1);
            os_static_lock_leave(&lock);
            os_static_lock_leave(&lock);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter.load(), 2000);
}

TEST(OsInterlocked, ResultsFollowWindows) {
    // Increment and decrement return the new value, the exchange calls the old one. The value runs
    // 5, 6, 5, 15, 1, then stays 1 on the failed compare and ends at 9.
    volatile LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 10), 5);  // the old value
    EXPECT_EQ(InterlockedExchange(&v, 1), 15);
    EXPECT_EQ(InterlockedCompareExchange(&v, 9, 2), 1);  // no match: unchanged
    EXPECT_EQ(v, 1);
    EXPECT_EQ(InterlockedCompareExchange(&v, 9, 1), 1);
    EXPECT_EQ(v, 9);
    int x = 0, y = 0;
    void *volatile p = &x;
    // The new value comes before the comparand: p equals &x, so &y is stored and the old &x
    // returned.
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &y, &x), &x);
    EXPECT_EQ(p, &y);
    EXPECT_EQ(InterlockedExchangePointer(&p, nullptr), &y);
}

TEST(OsTime, CounterRunsAtItsStatedFrequency) {
    LARGE_INTEGER freq, a, b;
    ASSERT_TRUE(QueryPerformanceFrequency(&freq));
    EXPECT_EQ(freq.QuadPart, 10000000);
    QueryPerformanceCounter(&a);
    Sleep(20);
    QueryPerformanceCounter(&b);
    // One tick is 100 ns, so a sleep of 20 ms is about 200000 ticks, and 200000 * 1000 / 10000000
    // = 20. Multiplying first keeps the integer division from dropping the milliseconds.
    LONGLONG ms = (b.QuadPart - a.QuadPart) * 1000 / freq.QuadPart;
    // The lower bound allows for truncation, the wide upper one for a busy machine.
    EXPECT_GE(ms, 19);
    EXPECT_LT(ms, 2000);
}

TEST(OsThreads, ThreadIdsDiffer) {
    DWORD mine = GetCurrentThreadId(), other = mine;
    std::thread t([&] { other = GetCurrentThreadId(); });
    t.join();
    EXPECT_NE(mine, other);
    EXPECT_EQ(mine, GetCurrentThreadId());
    // The result depends on whether another thread was ready to run, so the test just makes the
    // call.
    EXPECT_TRUE(SwitchToThread() || true);
}

TEST(OsMemory, StatusNeedsItsLength) {
    MEMORYSTATUSEX status{};
    EXPECT_FALSE(GlobalMemoryStatusEx(&status));
    status.dwLength = sizeof status;
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_GT(status.ullTotalPhys, 0u);
    EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
}

TEST(OsDebug, DebugOutputSinkConsoleAndErrorMode) {
    os_test_clear_debug_output();
    OutputDebugStringA("one ");
    // A null string adds nothing and must not disturb the text around it.
    OutputDebugStringA(nullptr);
    OutputDebugStringA("two");
    EXPECT_EQ(os_test_debug_output(), "one two");
    os_test_set_console(false);
    EXPECT_EQ(GetConsoleWindow(), nullptr);
    os_test_set_console(true);
    EXPECT_NE(GetConsoleWindow(), nullptr);
    os_test_set_debugger(true);
    EXPECT_TRUE(IsDebuggerPresent());
    os_test_set_debugger(false);
    // SetErrorMode returns the previous mode, so the second call both restores the old mode and
    // reads back the one set here.
    UINT before = SetErrorMode(SEM_FAILCRITICALERRORS);
    EXPECT_EQ(SetErrorMode(before), UINT(SEM_FAILCRITICALERRORS));
}

int fake_answer() { return 42; }

TEST(OsModules, FakeModulesAnswerByNameAndCountAttempts) {
    os_test_unregister_all_modules();
    // A failed load counts as an attempt too, which is why the successful load further down brings
    // the count to 2.
    EXPECT_EQ(LoadLibraryA("dxtn.dll"), nullptr);
    EXPECT_EQ(os_test_load_attempts("dxtn.dll"), 1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));

    static const os_fake_symbol symbols[] = {
        {"answer", reinterpret_cast<FARPROC>(&fake_answer)},
    };
    os_test_register_module("dxtn.dll", symbols, 1);
    EXPECT_EQ(GetModuleHandleA("dxtn.dll"), nullptr);  // registered but not loaded
    HMODULE m = LoadLibraryA("DXTN.DLL");  // case does not matter
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(os_test_load_attempts("dxtn.dll"), 2);
    EXPECT_EQ(GetModuleHandleA("dxtn.dll"), m);
    auto fn = reinterpret_cast<int (*)()>(GetProcAddress(m, "answer"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    EXPECT_EQ(GetProcAddress(m, "Answer"), nullptr);  // symbol names are exact
    // The length without the NUL; a cut name gives the buffer size and the error.
    struct {
        DWORD size, result;
        const char *stored;
    } names[] = {{64, 8, "dxtn.dll"}, {9, 8, "dxtn.dll"}, {8, 8, "dxtn.dl"}, {4, 4, "dxt"}};
    // The name has 8 characters, so size 9 just holds it with its NUL. Size 8 keeps 7 characters
    // and returns 8, the same number as the full length, so only the last error tells the two
    // apart.
    for (auto c : names) {
        char path[64];
        SetLastError(0);
        EXPECT_EQ(GetModuleFileNameA(m, path, c.size), c.result) << c.size;
        EXPECT_STREQ(path, c.stored);
        EXPECT_EQ(GetLastError(), c.result == c.size ? DWORD(ERROR_INSUFFICIENT_BUFFER) : 0u);
    }
    // A handle taken without UNCHANGED_REFCOUNT holds a reference of its own.
    HMODULE again = nullptr;
    EXPECT_TRUE(
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, "dxtn.dll", &again));
    // The load holds one reference and the unchanged lookup adds none. The lookup with flags 0
    // raises the count to 2, and the two frees bring it back to 0.
    EXPECT_EQ(os_test_module_refs("dxtn.dll"), 1);
    EXPECT_TRUE(GetModuleHandleExA(0, "dxtn.dll", &again));
    EXPECT_EQ(again, m);
    EXPECT_EQ(os_test_module_refs("dxtn.dll"), 2);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_FALSE(GetModuleHandleExA(0, "missing.dll", &again));
    // A failed lookup clears the output, which still held the module from before.
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_EQ(os_test_module_refs("dxtn.dll"), 0);
    EXPECT_FALSE(FreeLibrary(m));
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
    os_test_unregister_all_modules();
}

TEST(OsModules, RealModulesLoadOnlyByPath) {
    // A bare name is never searched for on the host, so nothing planted in the
    // working directory or along a search path can be picked up.
    EXPECT_EQ(LoadLibraryA("libc.so.6"), nullptr);
    char dir[8];
    UINT need = GetSystemDirectoryA(dir, sizeof dir);
    EXPECT_GT(need, sizeof dir);  // too small: the needed size comes back
    std::string big(need, '\0');
    // A call that fits returns the length without the NUL, one less than the size asked for above.
    EXPECT_EQ(GetSystemDirectoryA(big.data(), need), need - 1);
}

TEST(OsPages, ExecutablePagesAllocateAndRelease) {
    void *p = VirtualAlloc(nullptr, 8192, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    ASSERT_NE(p, nullptr);
    // Touches the full 8192 bytes to show that they are committed and writable.
    std::memset(p, 0xC3, 8192);
    EXPECT_FALSE(VirtualFree(p, 8192, MEM_RELEASE));  // a release names size 0
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE));
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT, PAGE_READWRITE), nullptr);
}

}  // namespace
