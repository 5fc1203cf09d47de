// Library entry: start-up, per-thread hooks (also of threads that exist at load), unload
// with and without live contexts, the driver callbacks and version check.
#include <stdlib.h>

#include <atomic>
#include <thread>

#include "wgl/stw_device.h"
#include "wgl_fixture.h"

namespace {

TEST(WglDevice, AttachHooksEveryThreadAndUnloadRemovesThemAll) {
    const int hooks_before = os_test_hook_count();
    std::atomic<int> phase{0};
    std::thread other([&] {
        while (phase.load() == 0) Sleep(1);
        // The first message through this thread's hook moves its start-up record into its slot.
        HWND w = os_test_create_window(4, 4);
        DestroyWindow(w);
        phase = 2;
        while (phase.load() == 2) Sleep(1);
    });
    DllMain(nullptr, DLL_ATTACH, nullptr);
    ASSERT_NE(stw_globals, nullptr);
    // The loading thread and the thread that already existed each got a hook.
    EXPECT_GE(os_test_hook_count(), hooks_before + 2);
    phase = 1;
    while (phase.load() != 2) Sleep(1);
    EXPECT_NE(stw_tls_current(), nullptr);
    DllMain(nullptr, DLL_DETACH, nullptr);
    EXPECT_EQ(stw_globals, nullptr);
    EXPECT_EQ(os_test_hook_count(), hooks_before);
    phase = 3;
    other.join();
}

TEST(WglDevice, UnloadWithALiveContextForgetsEverythingButUnhooks) {
    const int hooks_before = os_test_hook_count();
    DllMain(nullptr, DLL_ATTACH, nullptr);
    const PIXELFORMATDESCRIPTOR pfd = typical_request();
    wgl_window w(8, 8, wglChoosePixelFormat(nullptr, &pfd));
    HGLRC ctx = wglCreateContext(w.hdc);
    ASSERT_NE(ctx, nullptr);
    stw_globals_record *started = stw_globals;
    DllMain(nullptr, DLL_DETACH, nullptr);
    EXPECT_EQ(stw_globals, nullptr);
    EXPECT_EQ(os_test_hook_count(), hooks_before);
    // Every export now behaves as before start-up.
    EXPECT_EQ(wglCreateContext(w.hdc), nullptr);
    EXPECT_EQ(wglChoosePixelFormat(nullptr, &pfd), 0);
    EXPECT_EQ(wglDescribePixelFormat(w.hdc, 1, sizeof(pfd), nullptr), 0);
    EXPECT_EQ(wglGetProcAddress("glClear"), nullptr);
    EXPECT_FALSE(wglSwapBuffers(w.hdc));
    // Put the record back to free what the refused unload left.
    stw_globals = started;
    EXPECT_TRUE(wglDeleteContext(ctx));
    DllMain(nullptr, DLL_DETACH, nullptr);
}

TEST(WglDevice, ProcessTerminationOnlyForgetsTheGlobals) {
    DllMain(nullptr, DLL_ATTACH, nullptr);
    stw_globals_record *started = stw_globals;
    const int hooks = os_test_hook_count();
    DllMain(nullptr, DLL_DETACH, reinterpret_cast<LPVOID>(1));
    EXPECT_EQ(stw_globals, nullptr);
    EXPECT_EQ(os_test_hook_count(), hooks);
    // Put the record back so that a normal unload frees what termination left.
    stw_globals = started;
    DllMain(nullptr, DLL_DETACH, nullptr);
}

// Start-up keeps the run-time library's reports out of message boxes only for a process that
// turned critical-error boxes off; the process error mode itself is left as it was.
TEST(WglDevice, StartUpQuietsErrorBoxesOnlyWhenTheProcessAskedForIt) {
    const UINT saved = SetErrorMode(0);
    for (const UINT mode : {UINT(0), UINT(SEM_FAILCRITICALERRORS)}) {
        os_test_reset_crt_settings();
        SetErrorMode(mode);
        DllMain(nullptr, DLL_ATTACH, nullptr);
        EXPECT_EQ(os_test_error_mode(), mode);
        const bool quiet = mode != 0;
        EXPECT_EQ(os_test_crt_error_mode(), quiet ? _OUT_TO_STDERR : _OUT_TO_DEFAULT) << mode;
        EXPECT_EQ(os_test_abort_behavior(), quiet ? 0u : unsigned(_WRITE_ABORT_MSG | _CALL_REPORTFAULT)) << mode;
        DllMain(nullptr, DLL_DETACH, nullptr);
    }
    SetErrorMode(saved);
    os_test_reset_crt_settings();
}

TEST(WglDevice, CallbackProcsCopyAtMostFive) {
    DrvSetCallbackProcs(5, nullptr);  // before start-up: nothing
    DllMain(nullptr, DLL_ATTACH, nullptr);
    PROC procs[7];
    for (int i = 0; i < 7; ++i) procs[i] = reinterpret_cast<PROC>(static_cast<uintptr_t>(0x1000 + i));
    struct row {
        int count;
        int copied;
    };
    for (const row r : {row{0, 0}, row{3, 3}, row{7, 5}, row{-1, 5}}) {
        for (void *&e : stw_globals->callbacks.entry) e = nullptr;
        DrvSetCallbackProcs(r.count, procs);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(stw_globals->callbacks.entry[i] != nullptr, i < r.copied) << r.count << " " << i;
    }
    for (void *&e : stw_globals->callbacks.entry) e = nullptr;
    EXPECT_TRUE(DrvValidateVersion(0));
    EXPECT_TRUE(DrvValidateVersion(0xFFFFFFFF));
    DllMain(nullptr, DLL_DETACH, nullptr);
}

}  // namespace
