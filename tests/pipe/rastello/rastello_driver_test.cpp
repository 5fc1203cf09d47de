// Tests of the driver: capabilities, format support, presentation through the in-memory
// display target, the clock and fences.
#include "rastello_test_util.h"

#include "os/os.h"
#include "pipe/format/u_format_s3tc.h"

namespace {

// Each test builds a fresh fixture and calls the driver or the context through their function
// pointers, passing the object itself as first argument. Capability and format answers are
// compared with tables of fixed values. Presentation follows the pixels from a mapped resource
// into an in-memory window, so the order is map, write, unmap, present. The counters in the
// fixture's ops show whether maps and display targets were given back.
TEST(RastelloDriver, CapabilityTable) {
    rastello_fixture f;
    pipe_driver *d = f.driver;
    const struct {
        uint32_t cap;
        int32_t value;
    } cases[] = {{0, 1}, {5, 8}, {10, 15}, {11, 9}, {12, 13}, {16, 4}, {20, 256}, {30, 0}, {33, -8}, {34, 7},
                 {43, 330}, {52, 16}, {56, 64}, {64, 65536}, {76, -32}, {77, 31}, {84, -1}, {90, 2048}, {101, 0},
                 {102, 0}, {500, 0}};
    // Raw numbers are cast to the enum, so the table can also ask for 500, which has to answer 0.
    for (const auto &c : cases) EXPECT_EQ(d->query_cap(d, pipe_cap(c.cap)), c.value) << "cap " << c.cap;
    MEMORYSTATUSEX ms{};
    // The system call fails unless the structure's size is filled in before it.
    ms.dwLength = sizeof(ms);
    // Shifting by 20 turns bytes into MiB: 8589934592 bytes give 8192. A failed call expects 0.
    const int32_t mib = GlobalMemoryStatusEx(&ms) ? int32_t(ms.ullTotalPhys >> 20) : 0;
    EXPECT_EQ(d->query_cap(d, pipe_cap(87)), mib);
    EXPECT_EQ(d->query_capf(d, pipe_capf(2)), 255.0f);
    EXPECT_EQ(d->query_capf(d, pipe_capf(4)), 16.0f);
    EXPECT_EQ(d->query_capf(d, pipe_capf(9)), 0.0f);
    EXPECT_EQ(d->query_shader_cap(d, PIPE_SHADER_FRAGMENT, pipe_shader_cap(0)), 2147483647);
    EXPECT_EQ(d->query_shader_cap(d, PIPE_SHADER_VERTEX, pipe_shader_cap(18)), 18);
    EXPECT_EQ(d->query_shader_cap(d, PIPE_SHADER_GEOMETRY, pipe_shader_cap(19)), 0);
    EXPECT_EQ(d->query_shader_cap(d, PIPE_SHADER_TESS_CTRL, pipe_shader_cap(0)), 0);
    EXPECT_STREQ(d->name_string(d), "rastello");
    EXPECT_STREQ(d->vendor_string(d), "Korvel, Inc.");
}

TEST(RastelloDriver, FormatSupport) {
    rastello_fixture f;
    pipe_driver *d = f.driver;
    const struct {
        pipe_format format;
        uint32_t samples, bind;
        bool ok;
    } cases[] = {
        {PIPE_FORMAT_R8G8B8A8_UNORM, 0, PIPE_BIND_RENDER_TARGET, true},
        {PIPE_FORMAT_R8G8B8A8_UNORM, 1, PIPE_BIND_SAMPLER_VIEW, true},
        {PIPE_FORMAT_R8G8B8A8_UNORM, 2, PIPE_BIND_SAMPLER_VIEW, false},
        {PIPE_FORMAT_Z24_UNORM_S8_UINT, 0, PIPE_BIND_RENDER_TARGET, false},
        {PIPE_FORMAT_Z24_UNORM_S8_UINT, 0, PIPE_BIND_DEPTH_STENCIL, true},
        {PIPE_FORMAT_R8G8B8A8_UNORM, 0, PIPE_BIND_DEPTH_STENCIL, false},
        {PIPE_FORMAT_B8G8R8A8_UNORM, 0, PIPE_BIND_DISPLAY_TARGET, true},
        {PIPE_FORMAT_R8G8B8A8_UNORM, 0, PIPE_BIND_DISPLAY_TARGET, false},  // the window refuses it
        {PIPE_FORMAT_ETC1_RGB8, 0, PIPE_BIND_SAMPLER_VIEW, true},
        {PIPE_FORMAT_ETC1_RGB8, 0, PIPE_BIND_RENDER_TARGET, false},
        {PIPE_FORMAT_BPTC_RGBA_UNORM, 0, PIPE_BIND_SAMPLER_VIEW, false},
        {PIPE_FORMAT_DXT1_RGB, 0, PIPE_BIND_SAMPLER_VIEW, util_format_s3tc_available.load()},
    };
    // Sample counts 0 and 1 both mean single sampling here, while 2 is refused. The DXT1 row
    // follows a flag read when the table is built, so its answer may differ between machines.
    for (const auto &c : cases)
        EXPECT_EQ(d->supports_format(d, c.format, PIPE_TARGET_2D, c.samples, c.bind), c.ok)
            << util_format_get_desc(c.format)->name << " bind " << c.bind;
}

TEST(RastelloDriver, PresentCopiesTheDisplayTarget) {
    rastello_fixture f;
    pipe_resource *r = f.texture(PIPE_FORMAT_B8G8R8A8_UNORM, 3, 2, PIPE_BIND_DISPLAY_TARGET | PIPE_BIND_RENDER_TARGET);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(f.ops->live_targets, 1u);
    // A row holds 3 pixels of 4 bytes, so 12 bytes of data are followed by padding up to a
    // multiple of 64.
    EXPECT_EQ(rastello_resource_of(r)->row_stride[0] % 64, 0u);
    pipe_mapping *m = nullptr;
    const pipe_region box{0, 0, 0, 3, 2, 1};
    auto *p = static_cast<uint8_t *>(f.pipe->map_resource(f.pipe, r, 0, PIPE_MAP_WRITE, &box, &m));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    // Rows are addressed by the mapping's stride and only 12 bytes of each are written, giving the
    // values 0 to 23 without touching the padding.
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 12; ++x) p[y * m->stride + x] = uint8_t(y * 12 + x);
    f.pipe->unmap_resource(f.pipe, m);
    EXPECT_EQ(f.ops->live_maps, 0u);
    display_memory_image window;
    f.driver->present(f.driver, r, 0, 0, &window, nullptr);
    // The window holds 2 rows of 12 bytes with the padding dropped. The size is asserted first
    // because the loop below indexes all 24.
    ASSERT_EQ(window.pixels.size(), 24u);
    for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(window.pixels[i], i);
    // A resource without display target is not shown.
    pipe_resource *plain = f.texture(PIPE_FORMAT_B8G8R8A8_UNORM, 3, 2);
    f.driver->present(f.driver, plain, 0, 0, &window, nullptr);
    // The count stays at 1 from the first present.
    EXPECT_EQ(window.shows, 1u);
    void *handle = nullptr;
    EXPECT_FALSE(f.driver->export_display_target(f.driver, r, &handle));
    pipe_resource_set_ref(&plain, nullptr);
    pipe_resource_set_ref(&r, nullptr);
    EXPECT_EQ(f.ops->live_targets, 0u);
}

TEST(RastelloDriver, ClockAndFences) {
    rastello_fixture f;
    // Declarators are initialised from left to right, so a is read before b. Equal readings are
    // allowed.
    const uint64_t a = f.driver->read_clock_ns(f.driver), b = f.driver->read_clock_ns(f.driver);
    EXPECT_LE(a, b);
    pipe_fence_handle *fence = nullptr;
    f.pipe->flush_context(f.pipe, &fence, 0);
    ASSERT_NE(fence, nullptr);
    EXPECT_TRUE(f.driver->wait_fence(f.driver, fence, PIPE_TIMEOUT_INFINITE));
    pipe_fence_handle *held = nullptr;
    // The second reference must name the same fence, and assigning null must clear it.
    f.driver->assign_fence(f.driver, &held, fence);
    EXPECT_EQ(held, fence);
    f.driver->assign_fence(f.driver, &held, nullptr);
    EXPECT_EQ(held, nullptr);
}

}  // namespace
