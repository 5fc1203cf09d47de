// The current context and table per thread, walked through the process's states in order:
// fresh, single-threaded, and after the one-way switch to thread-local storage.
//
// The states are process-wide and never go back, so this program holds one test.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <functional>
#include <string>
#include <thread>

#include "recorder.h"

namespace {

// Stand-ins for two contexts: the dispatch layer only stores and returns the pointers.
alignas(16) char context_a[16];
alignas(16) char context_b[16];
gl_context_record *const ctx_a = reinterpret_cast<gl_context_record *>(context_a);
gl_context_record *const ctx_b = reinterpret_cast<gl_context_record *>(context_b);

std::atomic<int> handler_calls_with_context{0};
std::atomic<int> handler_calls{0};
// Like the core's handler: records only when the calling thread has a context.
void counting_handler(const char *) {
    ++handler_calls;
    if (dispatch_current_context() != nullptr) ++handler_calls_with_context;
}

void run_on_thread(const std::function<void()> &body) {
    std::thread t(body);
    t.join();
}

dispatch_table *recording_table() {
    dispatch_table *t = dispatch_new_noop_table(DISPATCH_TABLE_SIZE);
    RECORD_SLOT(t, Flush);
    RECORD_SLOT(t, CopyImageSubData);
    RECORD_SLOT(t, Bitmap);
    RECORD_SLOT(t, GetString);
    return t;
}

TEST(DispatchThreads, SingleThreadedThenSwitched) {
    dispatch_remap_once();
    auto flush = stub<dispatch_fn_Flush>("glFlush");
    auto get_string = stub<dispatch_fn_GetString>("glGetString");
    auto copy_image = stub<dispatch_fn_CopyImageSubData>("glCopyImageSubData");
    auto bitmap = stub<dispatch_fn_Bitmap>("glBitmap");

    // Fresh: every thread reads the no-op table and no context; nothing to release.
    EXPECT_EQ(dispatch_get_current_table(), &dispatch_noop_table);
    EXPECT_EQ(dispatch_get_current_context(), nullptr);
    EXPECT_EQ(get_string(GL_VERSION), nullptr);
    dispatch_free_thread_slots();
    EXPECT_EQ(dispatch_tls_table_index, TLS_OUT_OF_INDEXES);

    dispatch_table *table_a = recording_table();
    dispatch_table *table_b = recording_table();
    recorder<DISPATCH_SLOT_GetString, dispatch_fn_GetString>::value = reinterpret_cast<const GLubyte *>("A");

    // Single-threaded: repeated bindings on one thread never switch.
    for (int i = 0; i < 3; ++i) {
        dispatch_set_current_context(ctx_a);
        dispatch_set_current_table(nullptr);
        EXPECT_EQ(dispatch_get_current_table(), &dispatch_noop_table);
        dispatch_set_current_table(table_a);
    }
    EXPECT_EQ(dispatch_multithreaded.load(), 0);
    EXPECT_EQ(dispatch_get_current_context(), ctx_a);
    flush();
    EXPECT_EQ(get_string(GL_VENDOR), reinterpret_cast<const GLubyte *>("A"));
    EXPECT_EQ(take_calls().size(), 2u);

    // Another thread that never bound reaches the no-op entries, not the first thread's table.
    dispatch_set_noop_handler(counting_handler);
    run_on_thread([&] {
        EXPECT_EQ(dispatch_get_current_context(), nullptr);
        EXPECT_EQ(dispatch_get_current_table(), &dispatch_noop_table);
        flush();
        EXPECT_EQ(get_string(GL_VENDOR), nullptr);
    });
    EXPECT_TRUE(take_calls().empty());
    EXPECT_EQ(handler_calls.load(), 2);
    EXPECT_EQ(handler_calls_with_context.load(), 0);
    EXPECT_EQ(dispatch_multithreaded.load(), 0);

    // A second thread binds: the process switches; both threads keep their own values, and
    // every argument still arrives through the thread-storage path.
    static const GLubyte bits[2] = {7, 9};
    run_on_thread([&] {
        dispatch_set_current_context(ctx_b);
        dispatch_set_current_table(table_b);
        EXPECT_EQ(dispatch_multithreaded.load(), 1);
        EXPECT_EQ(dispatch_current_table_fast.load(), nullptr);
        EXPECT_EQ(dispatch_current_context_fast.load(), nullptr);
        EXPECT_EQ(dispatch_get_current_context(), ctx_b);
        flush();
        copy_image(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        bitmap(-1, 2, 0.5f, -0.25f, 1e20f, -3.0f, bits);
        // Unbinding affects only this thread.
        dispatch_set_current_context(nullptr);
        dispatch_set_current_table(nullptr);
        EXPECT_EQ(dispatch_get_current_table(), &dispatch_noop_table);
        EXPECT_EQ(dispatch_get_current_context(), nullptr);
        flush();
    });
    std::vector<recorded_call> calls = take_calls();
    ASSERT_EQ(calls.size(), 3u);
    for (const recorded_call &c : calls) EXPECT_EQ(c.table, table_b);
    EXPECT_EQ(calls[1].args, values({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    std::vector<recorded_arg> bitmap_args = values({-1, 2, 0.5, -0.25, 1e20f, -3.0});
    bitmap_args.push_back({0, bits});
    EXPECT_EQ(calls[2].args, bitmap_args);

    // The first thread kept its context and table without a gap.
    EXPECT_EQ(dispatch_get_current_context(), ctx_a);
    flush();
    EXPECT_EQ(get_string(GL_RENDERER), reinterpret_cast<const GLubyte *>("A"));
    calls = take_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].table, table_a);

    // A third thread that never set anything reads no context and the no-op table.
    handler_calls = 0;
    run_on_thread([&] {
        EXPECT_EQ(dispatch_get_current_context(), nullptr);
        flush();
        EXPECT_EQ(get_string(GL_VENDOR), nullptr);
        // Its own binding changes only its own entries.
        dispatch_set_current_table(table_b);
        flush();
    });
    calls = take_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].table, table_b);
    EXPECT_EQ(handler_calls.load(), 2);
    EXPECT_EQ(handler_calls_with_context.load(), 0);
    EXPECT_EQ(dispatch_get_current_table(), table_a);

    // A switching thread held between setting the flag and clearing the pointers: the first
    // thread still sees its old values there, and its next binding must win over them.
    dispatch_current_table_fast.store(table_a);
    dispatch_current_context_fast.store(ctx_a);
    dispatch_set_current_context(ctx_b);
    dispatch_set_current_table(table_b);
    EXPECT_EQ(dispatch_get_current_context(), ctx_b);
    EXPECT_EQ(dispatch_get_current_table(), table_b);
    flush();
    calls = take_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].table, table_b);

    dispatch_set_noop_handler(nullptr);
    dispatch_set_current_context(nullptr);
    dispatch_set_current_table(nullptr);
    free(table_a);
    free(table_b);
    dispatch_free_thread_slots();
    EXPECT_EQ(dispatch_tls_table_index, TLS_OUT_OF_INDEXES);
}

}  // namespace
