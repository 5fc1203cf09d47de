// The built library loaded by path: every exported GL function answers safely on a thread
// without a context, on the first and on a second thread.
#include <gtest/gtest.h>

#include <stdint.h>
#include <thread>

#include "dispatch/dispatch_protos.h"
#include "os/os.h"

namespace {

struct export_call {
    const char *name;
    uintptr_t (*call)(FARPROC proc);
};
const export_call kExports[] = {
#include "dispatch/export_calls.inc"
};

// Calls every export with zero arguments; the results must all be zero.
void call_every_export(HMODULE library) {
    for (const export_call &e : kExports) {
        FARPROC proc = GetProcAddress(library, e.name);
        ASSERT_NE(proc, nullptr) << e.name;
        EXPECT_EQ(e.call(proc), 0u) << e.name;
    }
}

TEST(DispatchLibrary, ExportsAnswerWithoutContext) {
    EXPECT_EQ(sizeof(kExports) / sizeof(kExports[0]), 1234u);
    HMODULE library = LoadLibraryA(VORN_OPENGL32_PATH);
    ASSERT_NE(library, nullptr) << VORN_OPENGL32_PATH;
    call_every_export(library);
    std::thread second([library] { call_every_export(library); });
    second.join();
    // Only names of the list are served.
    EXPECT_EQ(GetProcAddress(library, "glGetQueryObjecti64v"), nullptr);
    EXPECT_EQ(GetProcAddress(library, "dispatch_get_proc_address"), nullptr);
    EXPECT_TRUE(FreeLibrary(library));
}

}  // namespace
