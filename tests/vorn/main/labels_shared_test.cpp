// Labels of shared objects used from two threads at once: readers see a whole text, and a
// deletion on one thread never frees an object another thread is labelling.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "object_fixture.h"
#include "vorn/main/get_string.h"
#include "vorn/main/labels.h"
#include "vorn/main/sampler.h"
#include "vorn/main/sync.h"

namespace {

class SharedLabels : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        test_context_options options;
        options.share = ctx;
        other = test_create_context(options);
        ASSERT_NE(other, nullptr);
        object_install_hooks(&other->driver);
    }
    void TearDown() override {
        _vorn_destroy_context(other);
        ObjectTest::TearDown();
    }
    // Runs body on a second thread with the sharing context current there.
    std::thread on_other(std::function<void()> body) {
        return std::thread([this, body] {
            _vorn_make_current(other, nullptr, nullptr);
            body();
            _vorn_make_current(nullptr, nullptr, nullptr);
        });
    }
    gl_context_record *other = nullptr;
};

constexpr int kRounds = 2000;
const char *const kTexts[] = {"short", "a label that is a good deal longer"};

TEST_F(SharedLabels, ReaderSeesWholeTextsWhileAnotherThreadReplacesThem) {
    GLuint s = 0;
    _vorn_GenSamplers(1, &s);
    std::thread writer = on_other([s] {
        for (int i = 0; i < kRounds; i++) _vorn_ObjectLabel(GL_SAMPLER, s, -1, kTexts[i & 1]);
    });
    int torn = 0;
    for (int i = 0; i < kRounds; i++) {
        char buffer[64] = {};
        _vorn_GetObjectLabel(GL_SAMPLER, s, sizeof buffer, nullptr, buffer);
        const std::string got = buffer;
        if (!got.empty() && got != kTexts[0] && got != kTexts[1]) torn++;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    _vorn_DeleteSamplers(1, &s);
}

// The labelling thread keeps going until the name is gone; every call before that works on
// a live record.
TEST_F(SharedLabels, ObjectsDeletedWhileAnotherThreadLabelsThem) {
    GLuint s = 0;
    _vorn_GenSamplers(1, &s);
    GLsync sync = _vorn_FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    std::atomic<int> calls{0};
    std::thread labeller = on_other([&] {
        bool sampler_gone = false, sync_gone = false;
        for (int i = 0; i < 1000000 && !(sampler_gone && sync_gone); i++) {
            char buffer[64];
            if (!sampler_gone) {
                _vorn_ObjectLabel(GL_SAMPLER, s, -1, kTexts[i & 1]);
                _vorn_GetObjectLabel(GL_SAMPLER, s, sizeof buffer, nullptr, buffer);
                sampler_gone = _vorn_GetError() == GL_INVALID_VALUE;
            }
            if (!sync_gone) {
                _vorn_ObjectPtrLabel(sync, -1, kTexts[i & 1]);
                _vorn_GetObjectPtrLabel(sync, sizeof buffer, nullptr, buffer);
                sync_gone = _vorn_GetError() == GL_INVALID_VALUE;
            }
            calls.fetch_add(1);
        }
    });
    while (calls.load() < 200) std::this_thread::yield();
    _vorn_DeleteSamplers(1, &s);
    _vorn_DeleteSync(sync);
    labeller.join();
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(live_objects(), 0);
}

}  // namespace
