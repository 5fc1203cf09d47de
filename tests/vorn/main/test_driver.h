// A small fake state tracker for the core's tests: fills gl_driver_hooks, creates contexts,
// window-system framebuffers, and counts what the core asked of the driver.
#pragma once
#include <stdint.h>

#include <atomic>

#include <string>
#include <utility>
#include <vector>

#include "vorn/main/context.h"
#include "vorn/main/framebuffer.h"

// What the fake driver saw; one per test, reset by test_driver_reset().
// A count the threads of one test change at once (objects made and freed by contexts on
// several threads); copied and reset with the log.
struct test_atomic_count {
    std::atomic<int> value{0};
    test_atomic_count() = default;
    test_atomic_count(const test_atomic_count &other) : value(other.value.load()) {}
    test_atomic_count &operator=(const test_atomic_count &other) {
        value.store(other.value.load());
        return *this;
    }
    operator int() const { return value.load(); }
    void operator++() { value.fetch_add(1); }
    void operator--() { value.fetch_sub(1); }
};

struct test_driver_log {
    bool fail_buffer_data = false;  // BufferData finds no memory
    int buffer_sub_data_calls = 0;
    int buffer_copies = 0;
    int finish_calls = 0;
    int flush_calls = 0;
    std::vector<uint32_t> flush_vertices;  // bits of each FlushVertices call
    std::vector<uint32_t> notified;        // bits of each NotifyStateChange call
    int viewport_calls = 0;
    int scissor_calls = 0;
    std::vector<std::pair<GLenum, GLboolean>> enables;  // each Enable call: capability, state
    std::vector<std::pair<GLenum, GLenum>> tex_envs;    // each TexEnv call: target, pname
    test_atomic_count live_objects;  // textures, buffers and programs created and not yet deleted
    const char *get_string_answer = nullptr;  // what GetString returns (null: let the core answer)
    GLenum reset_status = GL_NO_ERROR;
    int buffer_maps = 0;    // MapBufferRange calls that succeeded
    int buffer_unmaps = 0;
    bool fail_buffer_maps = false;
    bool fail_renderbuffer_storage = false;  // the allocate-storage callback fails
    int renderbuffer_storage_calls = 0;
    int live_renderbuffers = 0;  // renderbuffers and framebuffers of the hooks, not yet freed
    struct texture_copy {
        GLuint dims;
        GLint x, y, z;  // destination offsets
        gl_render_buffer *source;
        GLint src_x, src_y;
        GLsizei width, height;
    };
    std::vector<texture_copy> texture_copies;  // each CopyTexSubImage call
    std::vector<GLbitfield> blits;             // the mask of each BlitFramebuffer call
};
extern test_driver_log test_driver;
void test_driver_reset();

// A hook table as the state tracker fills it.
gl_driver_hooks test_driver_hooks();

// Creates a context (zero-filled record) and settles its version with the given flags on.
// sw_extensions turns on the software set; glsl is the shading-language version to report.
struct test_context_options {
    uint32_t api = API_OPENGL_COMPAT;
    const gl_visual_config *visual = nullptr;
    gl_context_record *share = nullptr;
    bool sw_extensions = true;
    uint32_t glsl = 0;  // 0: leave the limits' value
    bool settle = true;
};
gl_context_record *test_create_context(const test_context_options &options = {});
// Turns on every flag that the desktop 3.3 and ES 3.0 computations need.
void test_enable_version_flags(gl_context_record *ctx);

// A window-system framebuffer of the given size and visual (counted; freed at its last
// reference).
gl_frame_buffer *test_new_winsys_framebuffer(GLsizei width, GLsizei height, const gl_visual_config &visual);
// Turns on synchronous debug output and collects each message's text into out; recorded
// errors ("<error> in <text>") keep only their text.
void test_capture_messages(std::vector<std::string> *out);
gl_visual_config test_visual(int depth = 24, int stencil = 8, bool double_buffer = true);

// Runs fn in a fresh child process (the test binary re-run for this test only), so that
// values read once per process are read again. fn returns true on success.
#define VORN_IN_CHILD(body)                                                          \
    do {                                                                             \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                              \
        EXPECT_EXIT({ bool ok_ = [&]() -> bool { body }(); fflush(stdout); fflush(stderr); _exit(ok_ ? 0 : 1); }, \
                    ::testing::ExitedWithCode(0), "");                               \
    } while (false)
