// Contexts on several threads: one library load for the whole program, as in a real
// process, since the GL dispatch switches to per-thread storage once and for good.
#include <atomic>
#include <thread>
#include <vector>

#include "wgl/stw_device.h"
#include "wgl_fixture.h"

namespace {

class loaded_library : public ::testing::Environment {
public:
    void SetUp() override { DllMain(nullptr, DLL_ATTACH, nullptr); }
    void TearDown() override { DllMain(nullptr, DLL_DETACH, nullptr); }
};
const auto *const kLoaded = ::testing::AddGlobalTestEnvironment(new loaded_library);

int typical_format() {
    const PIXELFORMATDESCRIPTOR pfd = typical_request();
    return wglChoosePixelFormat(nullptr, &pfd);
}

TEST(WglThreads, DeletingAContextCurrentOnAnotherThreadFails) {
    wgl_window w(8, 8, typical_format());
    HGLRC theirs = wglCreateContext(w.hdc);
    std::atomic<int> step{0};
    std::thread other([&] {
        DllMain(nullptr, DLL_THREAD_ON, nullptr);
        EXPECT_TRUE(wglMakeCurrent(w.hdc, theirs));
        EXPECT_EQ(wglGetCurrentContext(), theirs);
        step = 1;
        while (step.load() != 2) Sleep(1);
        EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
        DllMain(nullptr, DLL_THREAD_OFF, nullptr);
    });
    while (step.load() != 1) Sleep(1);
    EXPECT_FALSE(wglDeleteContext(theirs));  // freeing it would pull it from under that thread
    step = 2;
    other.join();
    EXPECT_TRUE(wglDeleteContext(theirs));
}

// Eight threads, each with its own window and context in one share group, draw and swap
// frames at once; every presented frame shows its own thread's colours.
TEST(WglThreads, EightThreadsEachPresentTheirOwnFrames) {
    constexpr int kThreads = 8, kFrames = 500;
    const int format = typical_format();
    wgl_window first(4, 4, format);
    HGLRC root = wglCreateContext(first.hdc);
    ASSERT_NE(root, nullptr);
    std::atomic<int> wrong{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            DllMain(nullptr, DLL_THREAD_ON, nullptr);
            {
                wgl_window w(8 + t, 6, format);
                HGLRC ctx = wglCreateContext(w.hdc);
                if (ctx == nullptr || !wglShareLists(root, ctx) || !wglMakeCurrent(w.hdc, ctx)) {
                    ++failed;
                } else {
                    const uint8_t red = static_cast<uint8_t>(30 * t), blue = static_cast<uint8_t>(255 - 30 * t);
                    for (int f = 0; f < kFrames; ++f) {
                        const uint8_t green = static_cast<uint8_t>(f % 2 ? 255 : 0);
                        glClearColor(red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f);
                        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                        if (!wglSwapBuffers(w.hdc)) ++failed;
                        if (!w.all(rgb(red, green, blue))) ++wrong;
                    }
                    if (glGetError() != GL_NO_ERROR) ++failed;
                    wglMakeCurrent(nullptr, nullptr);
                    wglDeleteContext(ctx);
                }
            }
            DllMain(nullptr, DLL_THREAD_OFF, nullptr);
        });
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(wglDeleteContext(root));
    first.destroy();
    EXPECT_EQ(stw_globals->framebuffers, nullptr);
}

}  // namespace
