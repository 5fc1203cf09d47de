// When no thread-storage index can be had, the fast pointers keep serving the first thread
// and every other thread stays on the no-op table, whatever it binds.
//
// Needs a process whose dispatch state is fresh, so this program holds one test.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <thread>
#include <vector>

#include "recorder.h"

namespace {

TEST(DispatchWithoutThreadStorage, OtherThreadsCannotTakeOverTheFastPointers) {
    std::vector<DWORD> taken;
    for (DWORD index = TlsAlloc(); index != TLS_OUT_OF_INDEXES; index = TlsAlloc()) taken.push_back(index);

    dispatch_table *first = dispatch_new_noop_table(DISPATCH_TABLE_SIZE);
    dispatch_table *second = dispatch_new_noop_table(DISPATCH_TABLE_SIZE);
    RECORD_SLOT(first, Flush);
    RECORD_SLOT(second, Flush);
    auto flush = stub<dispatch_fn_Flush>("glFlush");

    dispatch_set_current_table(first);
    std::thread([&] {
        dispatch_set_current_table(second);
        EXPECT_EQ(dispatch_get_current_table(), &dispatch_noop_table);
        flush();
    }).join();
    flush();
    std::vector<recorded_call> calls = take_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].table, first);
    EXPECT_EQ(dispatch_multithreaded.load(), 0);

    dispatch_set_current_table(nullptr);
    for (DWORD index : taken) TlsFree(index);
    free(first);
    free(second);
}

}  // namespace
