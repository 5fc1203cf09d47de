// The simulated window system: rectangles, hook chains and their message delivery, device
// contexts and pixel formats, StretchDIBits into a window's surface, thread snapshots.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "os/os.h"
#include "os/os_testing.h"

namespace {

// Drives the simulated window system through Win32 calls and os_test helpers, and checks geometry,
// hook delivery, pixel formats, blits, window classes and thread snapshots. The two hook
// procedures append to one shared log and then pass the message on through their global handles,
// so the log shows the order in which the chain ran. A test that reads the log must clear it just
// before the step it checks.
struct seen_message {
    int hook;
    UINT message;
    HWND hwnd;
    UINT pos_flags;
};
std::vector<seen_message> seen;
// Global because a hook procedure gets no context argument, yet needs its own handle to call the
// next hook.
HHOOK hook_a, hook_b;

LRESULT CALLBACK hook_a_proc(int code, WPARAM w, LPARAM l) {
    const CWPSTRUCT *cwp = reinterpret_cast<const CWPSTRUCT *>(l);
    // lParam points to a WINDOWPOS for this message alone; for WM_DESTROY it must not be
    // dereferenced, so the flags are logged as 0.
    UINT flags = cwp->message == WM_WINDOWPOSCHANGED ? reinterpret_cast<WINDOWPOS *>(cwp->lParam)->flags : 0;
    seen.push_back({1, cwp->message, cwp->hwnd, flags});
    return CallNextHookEx(hook_a, code, w, l);
}
LRESULT CALLBACK hook_b_proc(int code, WPARAM w, LPARAM l) {
    const CWPSTRUCT *cwp = reinterpret_cast<const CWPSTRUCT *>(l);
    seen.push_back({2, cwp->message, cwp->hwnd, 0});
    // This hook is installed last and runs first, so hook a sees a message only because it is
    // passed on here.
    return CallNextHookEx(hook_b, code, w, l);
}

TEST(OsWindow, RectanglesFollowResizeMoveAndMinimise) {
    HWND w = os_test_create_window(64, 32);
    ASSERT_NE(w, nullptr);
    RECT client{}, win{};
    ASSERT_TRUE(GetClientRect(w, &client));
    EXPECT_EQ(client.right, 64);
    EXPECT_EQ(client.bottom, 32);
    ASSERT_TRUE(GetWindowRect(w, &win));
    POINT origin{0, 0};
    ASSERT_TRUE(ClientToScreen(w, &origin));
    // The client area lies inside the frame, below the caption.
    EXPECT_GT(origin.x, win.left);
    EXPECT_GT(origin.y, win.top);
    // The side borders are equally wide, so twice the left one is taken off. With a border of 8
    // the window would be 80 wide, and 80 - 16 = 64.
    EXPECT_EQ(win.right - win.left - (origin.x - win.left) * 2, 64);

    ASSERT_TRUE(os_test_resize_window(w, 10, 20));
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 10);
    EXPECT_EQ(client.bottom, 20);
    // Minimising empties the client area but the size is remembered, so restoring gives 10 again.
    ASSERT_TRUE(os_test_minimize_window(w, true));
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 0);
    ASSERT_TRUE(os_test_minimize_window(w, false));
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 10);

    HDC dc = GetDC(w);
    EXPECT_EQ(WindowFromDC(dc), w);
    EXPECT_EQ(ReleaseDC(w, dc), 1);
    EXPECT_TRUE(DestroyWindow(w));
    // The old DC value is just looked up here, and it no longer leads to a window.
    EXPECT_EQ(WindowFromDC(dc), nullptr);
    EXPECT_FALSE(GetClientRect(w, &client));
    EXPECT_FALSE(DestroyWindow(w));
}

TEST(OsWindow, MessagesPassTheOwnerThreadsHookChainNewestFirst) {
    seen.clear();
    // Counts are compared with this starting value, so hooks that already exist do not matter.
    const int before = os_test_hook_count();
    hook_a = SetWindowsHookExA(WH_CALLWNDPROC, hook_a_proc, nullptr, GetCurrentThreadId());
    hook_b = SetWindowsHookExA(WH_CALLWNDPROC, hook_b_proc, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook_a, nullptr);
    ASSERT_NE(hook_b, nullptr);
    EXPECT_EQ(os_test_hook_count(), before + 2);
    HWND w = os_test_create_window(8, 8);
    // Drops whatever the creation of the window sent, leaving the three steps below.
    seen.clear();
    os_test_move_window(w, 5, 5);
    os_test_resize_window(w, 9, 9);
    DestroyWindow(w);
    // Three steps times two hooks give six entries, with hook b ahead of hook a each time.
    const std::vector<std::pair<int, UINT>> want = {
        {2, WM_WINDOWPOSCHANGED}, {1, WM_WINDOWPOSCHANGED}, {2, WM_WINDOWPOSCHANGED},
        {1, WM_WINDOWPOSCHANGED}, {2, WM_DESTROY},          {1, WM_DESTROY}};
    ASSERT_EQ(seen.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(seen[i].hook, want[i].first) << i;
        EXPECT_EQ(seen[i].message, want[i].second) << i;
        EXPECT_EQ(seen[i].hwnd, w) << i;
    }
    // Entries 1 and 3 belong to hook a, the one that logs the flags. A pure move has SWP_NOSIZE
    // set and SWP_NOMOVE clear; a pure resize has the reverse.
    EXPECT_EQ(seen[1].pos_flags & (SWP_NOSIZE | SWP_NOMOVE), static_cast<UINT>(SWP_NOSIZE));
    EXPECT_EQ(seen[3].pos_flags & (SWP_NOSIZE | SWP_NOMOVE), static_cast<UINT>(SWP_NOMOVE));

    // A window of another thread does not pass this thread's hooks.
    seen.clear();
    // The window is created inside the thread as well, since the creating thread is its owner.
    std::thread([] { DestroyWindow(os_test_create_window(4, 4)); }).join();
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(UnhookWindowsHookEx(hook_b));
    EXPECT_TRUE(UnhookWindowsHookEx(hook_a));
    EXPECT_FALSE(UnhookWindowsHookEx(hook_a));
    EXPECT_EQ(os_test_hook_count(), before);
}

TEST(OsWindow, PixelFormatIsSetOnce) {
    HWND w = os_test_create_window(4, 4);
    HDC dc = GetDC(w);
    EXPECT_EQ(GetPixelFormat(dc), 0);
    // Index 0 means that no format is set, so it is refused, and the refusal does not use up the
    // single allowed call.
    EXPECT_FALSE(SetPixelFormat(dc, 0, nullptr));
    EXPECT_TRUE(SetPixelFormat(dc, 3, nullptr));
    EXPECT_FALSE(SetPixelFormat(dc, 4, nullptr));
    EXPECT_EQ(GetPixelFormat(dc), 3);
    DestroyWindow(w);
}

TEST(OsWindow, StretchDIBitsCopiesTopDownAndBottomUpImagesClipped) {
    HWND w = os_test_create_window(3, 2);
    HDC dc = GetDC(w);
    // A 4 x 2 image with a padded row (stride 4 pixels, 3 used).
    const uint32_t img[8] = {0xFF000001, 2, 3, 99, 4, 5, 6, 99};
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = 40;
    bmi.bmiHeader.biWidth = 4;
    // A negative height marks a top-down image, whose first stored row is the top one.
    bmi.bmiHeader.biHeight = -2;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    // The result is the number of rows copied; 0 means failure.
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 2, 0, 0, 4, 2, img, &bmi, DIB_RGB_COLORS, SRCCOPY), 2);
    os_test_surface s;
    ASSERT_TRUE(os_test_window_surface(w, &s));
    EXPECT_EQ(s.presents, 1);
    EXPECT_EQ(s.pixels, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    bmi.bmiHeader.biHeight = 2;  // bottom-up: the last row comes first
    StretchDIBits(dc, 0, 0, 4, 2, 0, 0, 4, 2, img, &bmi, DIB_RGB_COLORS, SRCCOPY);
    os_test_window_surface(w, &s);
    EXPECT_EQ(s.pixels, (std::vector<uint32_t>{4, 5, 6, 1, 2, 3}));
    os_test_set_stretch_fails(true);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 2, 0, 0, 4, 2, img, &bmi, DIB_RGB_COLORS, SRCCOPY), 0);
    os_test_set_stretch_fails(false);
    bmi.bmiHeader.biBitCount = 24;
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 2, 0, 0, 4, 2, img, &bmi, DIB_RGB_COLORS, SRCCOPY), 0);
    // A resize starts a blank surface of the new size.
    os_test_resize_window(w, 5, 1);
    os_test_window_surface(w, &s);
    EXPECT_EQ(s.pixels, std::vector<uint32_t>(5, 0));
    DestroyWindow(w);
}

LRESULT CALLBACK big_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_GETMINMAXINFO) {
        // Raises the limit that otherwise keeps a window near the size of the screen. The default
        // handler called afterwards leaves the raised value in place.
        MINMAXINFO *mmi = reinterpret_cast<MINMAXINFO *>(lp);
        mmi->ptMaxTrackSize = {60000, 60000};
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

TEST(OsWindow, ClassesAndTheTrackingSizeLimit) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = big_window_proc;
    wc.lpszClassName = "os_test_big";
    ASSERT_NE(RegisterClassA(&wc), 0);
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    EXPECT_EQ(CreateWindowExA(0, "no_such_class", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    // The wanted client area is grown by the frame, which can make left and top negative, so the
    // size is taken as a difference.
    RECT r{0, 0, 5000, 3000};
    AdjustWindowRectEx(&r, WS_POPUPWINDOW, FALSE, 0);
    HWND big = CreateWindowExA(0, "os_test_big", "", WS_POPUPWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                               r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    // Asks for the same size through the helper's window, which does not raise the limit and so
    // comes out narrower.
    HWND small = os_test_create_window(5000, 3000);
    RECT client{};
    GetClientRect(big, &client);
    EXPECT_EQ(client.right, 5000);
    EXPECT_EQ(client.bottom, 3000);
    GetClientRect(small, &client);
    EXPECT_LT(client.right, 5000);
    DestroyWindow(big);
    DestroyWindow(small);
    // Both windows are destroyed first, as a class with open windows cannot be unregistered.
    EXPECT_TRUE(UnregisterClassA("os_test_big", nullptr));
}

TEST(OsWindow, ThreadSnapshotListsThisProcessesThreads) {
    // Doubles as the ready signal: it stays 0 until the thread runs, and the snapshot waits for
    // that.
    std::atomic<DWORD> other{0};
    std::atomic<bool> stop{false};
    std::thread t([&] {
        other.store(GetCurrentThreadId());
        while (!stop.load()) Sleep(1);
    });
    while (other.load() == 0) Sleep(1);
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    ASSERT_NE(snap, INVALID_HANDLE_VALUE);
    bool found_self = false, found_other = false;
    THREADENTRY32 e{};
    e.dwSize = sizeof(e);
    for (BOOL ok = Thread32First(snap, &e); ok; ok = Thread32Next(snap, &e)) {
        EXPECT_EQ(e.th32OwnerProcessID, GetCurrentProcessId());
        found_self |= e.th32ThreadID == GetCurrentThreadId();
        found_other |= e.th32ThreadID == other;
        // The size field must be valid before each call, so it is set again for Thread32Next.
        e.dwSize = sizeof(e);
    }
    EXPECT_TRUE(CloseHandle(snap));
    // The thread is kept alive until the walk is over, so it is sure to be in the snapshot.
    stop.store(true);
    t.join();
    EXPECT_TRUE(found_self);
    EXPECT_TRUE(found_other);
}

}  // namespace
