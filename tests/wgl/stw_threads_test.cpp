// Contexts on several threads: one library load for the whole program, as in a real
// process, since the GL dispatch switches to per-thread storage once and for good.
#include <string.h>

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

// A context current on one thread is refused to every other: make-current fails with
// ERROR_BUSY and leaves the caller with no context, the caller's unbind does not free the
// context for deletion, and once the holder lets go (or ends) the context is free again.
TEST(WglThreads, AContextCurrentOnAnotherThreadIsBusy) {
    wgl_window w(8, 8, typical_format());
    HGLRC theirs = wglCreateContext(w.hdc), mine = wglCreateContext(w.hdc);
    std::atomic<int> step{0};
    std::thread other([&] {
        DllMain(nullptr, DLL_THREAD_ON, nullptr);
        EXPECT_TRUE(wglMakeCurrent(w.hdc, theirs));
        step = 1;
        while (step.load() != 2) Sleep(1);
        DllMain(nullptr, DLL_THREAD_OFF, nullptr);  // ends with the context still current
    });
    while (step.load() != 1) Sleep(1);
    ASSERT_TRUE(wglMakeCurrent(w.hdc, mine));
    SetLastError(0);
    EXPECT_FALSE(wglMakeCurrent(w.hdc, theirs));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);  // a failed make-current leaves none current
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    SetLastError(0);
    EXPECT_FALSE(wglDeleteContext(theirs));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    step = 2;
    other.join();
    EXPECT_TRUE(wglMakeCurrent(w.hdc, theirs));
    EXPECT_TRUE(wglDeleteContext(theirs));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_TRUE(wglDeleteContext(mine));
}

// The entry points the threads use, looked up with a context current.
struct thread_gl {
    PFNGLGENBUFFERSPROC GenBuffers;
    PFNGLBINDBUFFERPROC BindBuffer;
    PFNGLBUFFERDATAPROC BufferData;
    PFNGLGETBUFFERSUBDATAPROC GetBufferSubData;
    PFNGLDELETEBUFFERSPROC DeleteBuffers;
    PFNGLGENTEXTURESPROC GenTextures;
    PFNGLBINDTEXTUREPROC BindTexture;
    PFNGLTEXIMAGE2DPROC TexImage2D;
    PFNGLGETTEXIMAGEPROC GetTexImage;
    PFNGLDELETETEXTURESPROC DeleteTextures;
    PFNGLTEXPARAMETERIPROC TexParameteri;
    PFNGLTEXENVIPROC TexEnvi;
    PFNGLENABLEPROC Enable;
    PFNGLENABLECLIENTSTATEPROC EnableClientState;
    PFNGLVERTEXPOINTERPROC VertexPointer;
    PFNGLTEXCOORDPOINTERPROC TexCoordPointer;
    PFNGLDRAWARRAYSPROC DrawArrays;

    template <typename T>
    static bool get(T &f, const char *name) {
        f = reinterpret_cast<T>(wglGetProcAddress(name));
        return f != nullptr;
    }
    bool load() {
        return get(GenBuffers, "glGenBuffers") && get(BindBuffer, "glBindBuffer") &&
               get(BufferData, "glBufferData") && get(GetBufferSubData, "glGetBufferSubData") &&
               get(DeleteBuffers, "glDeleteBuffers") && get(GenTextures, "glGenTextures") &&
               get(BindTexture, "glBindTexture") && get(TexImage2D, "glTexImage2D") &&
               get(GetTexImage, "glGetTexImage") && get(DeleteTextures, "glDeleteTextures") &&
               get(TexParameteri, "glTexParameteri") && get(TexEnvi, "glTexEnvi") &&
               get(Enable, "glEnable") && get(EnableClientState, "glEnableClientState") &&
               get(VertexPointer, "glVertexPointer") && get(TexCoordPointer, "glTexCoordPointer") &&
               get(DrawArrays, "glDrawArrays");
    }
};

// Eight threads, each with its own window and context in one share group, draw and swap
// frames at once. Every frame makes a buffer holding a window-filling quad and the thread's
// colours, and a texture of those colours, in the shared name spaces; it draws the quad from
// the buffer with the texture, then hands the pair to the next thread, which checks and
// deletes it while its maker may still have it bound. Every presented frame shows its own
// thread's colours, and each object holds what its thread stored.
TEST(WglThreads, EightThreadsEachPresentTheirOwnFrames) {
    constexpr int kThreads = 8, kFrames = 500;
    const int format = typical_format();
    wgl_window first(4, 4, format);
    HGLRC root = wglCreateContext(first.hdc);
    ASSERT_NE(root, nullptr);
    std::atomic<int> wrong{0}, failed{0};
    // Each thread's latest pair not yet taken by the next thread: buffer << 32 | texture.
    std::atomic<uint64_t> handoff[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            DllMain(nullptr, DLL_THREAD_ON, nullptr);
            {
                wgl_window w(8 + t, 6, format);
                HGLRC ctx = wglCreateContext(w.hdc);
                thread_gl gl;
                if (ctx == nullptr || !wglShareLists(root, ctx) || !wglMakeCurrent(w.hdc, ctx) || !gl.load()) {
                    ++failed;
                } else {
                    const auto red_of = [](int thread) { return static_cast<uint8_t>(30 * thread); };
                    const auto blue_of = [](int thread) { return static_cast<uint8_t>(255 - 30 * thread); };
                    const uint8_t red = red_of(t), blue = blue_of(t);
                    const int previous = (t + kThreads - 1) % kThreads;
                    const auto delete_pair = [&](uint64_t pair) {
                        const GLuint b = static_cast<GLuint>(pair >> 32), x = static_cast<GLuint>(pair);
                        gl.DeleteBuffers(1, &b);
                        gl.DeleteTextures(1, &x);
                    };
                    gl.Enable(GL_TEXTURE_2D);
                    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
                    gl.EnableClientState(GL_VERTEX_ARRAY);
                    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
                    for (int f = 0; f < kFrames; ++f) {
                        const uint8_t green = static_cast<uint8_t>(f % 2 ? 255 : 0);
                        // Four vertices (position, texture coordinate), then the colours.
                        struct {
                            float quad[4][4];
                            uint8_t colour[4];
                        } data = {{{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}},
                                  {red, green, blue, static_cast<uint8_t>(f)}};
                        GLuint buffer = 0, texture = 0;
                        gl.GenBuffers(1, &buffer);
                        gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
                        gl.BufferData(GL_ARRAY_BUFFER, sizeof data, &data, GL_STATIC_DRAW);
                        uint8_t texels[2 * 2 * 4];
                        for (int i = 0; i < 4; ++i) memcpy(texels + 4 * i, data.colour, 4);
                        gl.GenTextures(1, &texture);
                        gl.BindTexture(GL_TEXTURE_2D, texture);
                        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);

                        uint8_t stored[4] = {}, image[2 * 2 * 4] = {};
                        gl.GetBufferSubData(GL_ARRAY_BUFFER, sizeof data.quad, sizeof stored, stored);
                        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
                        if (buffer == 0 || texture == 0 || memcmp(stored, data.colour, 4) != 0 ||
                            memcmp(image, texels, sizeof image) != 0)
                            ++wrong;
                        glClearColor(0, 0, 0, 1);
                        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                        gl.VertexPointer(2, GL_FLOAT, 4 * sizeof(float), nullptr);
                        gl.TexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), reinterpret_cast<const void *>(2 * sizeof(float)));
                        gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
                        if (!wglSwapBuffers(w.hdc)) ++failed;
                        if (!w.all(rgb(red, green, blue))) ++wrong;
                        // An earlier pair the next thread has not taken goes here.
                        if (uint64_t untaken = handoff[t].exchange(uint64_t{buffer} << 32 | texture))
                            delete_pair(untaken);
                        // The previous thread's pair holds its colours; it goes here.
                        if (uint64_t theirs = handoff[previous].exchange(0)) {
                            gl.BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(theirs >> 32));
                            gl.GetBufferSubData(GL_ARRAY_BUFFER, sizeof data.quad, sizeof stored, stored);
                            gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(theirs));
                            gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
                            if (stored[0] != red_of(previous) || stored[2] != blue_of(previous) ||
                                image[12] != red_of(previous) || image[14] != blue_of(previous))
                                ++wrong;
                            delete_pair(theirs);
                        }
                    }
                    if (uint64_t untaken = handoff[t].exchange(0)) delete_pair(untaken);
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
