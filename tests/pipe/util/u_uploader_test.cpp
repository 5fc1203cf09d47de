// The upload manager's slices, buffer sizes, mappings and flushes; the transfer defaults
// and the framebuffer-description copies.
#include <gtest/gtest.h>

#include <string.h>

#include "mock_pipe.h"
#include "pipe/format/u_format.h"
#include "pipe/p_refcount.h"
#include "pipe/util/u_framebuffer.h"
#include "pipe/util/u_transfer.h"
#include "pipe/util/u_uploader.h"

namespace {

// Fixture holding one uploader and the outputs of its last call. The uploader is made by make()
// and not in SetUp, because each test first chooses whether the mock offers persistent mappings.
struct Uploader : ::testing::Test {
    mock_pipe m;
    util_uploader *up = nullptr;
    pipe_resource *res = nullptr;
    uint32_t offset = 0;
    void *ptr = nullptr;
    void make(bool persistent = false) {
        // The capability is set before the uploader is created, since the mapping flags are
        // already settled when the constructor function returns.
        m.caps[PIPE_CAP_PERSISTENT_COHERENT_MAPS] = persistent ? 1 : 0;
        up = util_uploader_new(&m.ctx, 65536, 4, PIPE_BIND_VERTEX_BUFFER);
        ASSERT_NE(up, nullptr);
    }
    // Both the test's slice reference and the uploader's own have to go before the counts can
    // reach zero.
    void TearDown() override {
        pipe_resource_set_ref(&res, nullptr);
        util_uploader_free(up);
        EXPECT_EQ(m.live_resources, 0);
        EXPECT_EQ(m.live_mappings, 0);
    }
};

TEST_F(Uploader, FirstSliceAtZeroAndTheNextAligned) {
    make();
    EXPECT_EQ(up->map_flags, 0xC02u);
    ASSERT_EQ(util_uploader_alloc(up, 0, 10, &offset, &res, &ptr), 0);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(res->width, 65536u);
    EXPECT_EQ(res->usage, PIPE_USAGE_STREAM);
    EXPECT_EQ(res->bind, PIPE_BIND_VERTEX_BUFFER);
    // The 10 bytes used are rounded up to the alignment of 4, so the next slice starts at 12. That
    // already satisfies the minimum offset of 5 asked for below.
    EXPECT_EQ(up->offset, 12u);
    EXPECT_EQ(ptr, m.storage(res));
    ASSERT_EQ(util_uploader_alloc(up, 5, 4, &offset, &res, &ptr), 0);
    EXPECT_EQ(offset, 12u);
}

TEST_F(Uploader, MinimumOffsetIsAlignedInAFreshBuffer) {
    make();
    ASSERT_EQ(util_uploader_alloc(up, 5, 4, &offset, &res, &ptr), 0);
    // The minimum offset of 5 is rounded up to 8 even though nothing has been allocated yet.
    EXPECT_EQ(offset, 8u);
}

TEST_F(Uploader, LargeRequestsRoundUpTo4096) {
    make();
    ASSERT_EQ(util_uploader_alloc(up, 0, 70000, &offset, &res, &ptr), 0);
    // 70000 exceeds the default size of 65536, and the next multiple of 4096 is 18 x 4096 = 73728.
    EXPECT_EQ(res->width, 73728u);
}

TEST_F(Uploader, ARequestThatDoesNotFitReplacesTheBufferAndOldSlicesStayValid) {
    make();
    ASSERT_EQ(util_uploader_copy_data(up, 0, 4, "abcd", &offset, &res), 0);
    pipe_resource *first = nullptr;
    // The next allocation replaces the reference in res, so the test takes one of its own to keep
    // the first buffer alive.
    pipe_resource_set_ref(&first, res);
    // 16 + 65530 goes past the 65536 bytes of the current buffer, which forces a new one. The
    // minimum offset still applies there.
    ASSERT_EQ(util_uploader_alloc(up, 16, 65530, &offset, &res, &ptr), 0);
    EXPECT_NE(res, first);
    EXPECT_EQ(offset, 16u);
    EXPECT_EQ(memcmp(m.storage(first), "abcd", 4), 0);  // still alive through our reference
    pipe_resource_set_ref(&first, nullptr);
}

TEST_F(Uploader, UnmapFlushesTheWrittenRangeAndTheNextSliceMapsTheRest) {
    make();
    ASSERT_EQ(util_uploader_alloc(up, 0, 100, &offset, &res, &ptr), 0);
    util_uploader_unmap(up);
    EXPECT_EQ(m.calls("flush_mapped_range"), std::vector<std::string>{"flush_mapped_range(0,100)"});
    EXPECT_EQ(up->mapping, nullptr);
    // Drops the calls recorded so far, so the checks below see only the second mapping and its
    // flush.
    m.clear();
    ASSERT_EQ(util_uploader_alloc(up, 0, 8, &offset, &res, &ptr), 0);
    EXPECT_EQ(offset, 100u);
    EXPECT_EQ(ptr, m.storage(res) + 100);
    // The new mapping starts at the first unused byte and covers the remaining 65536 - 100 = 65436
    // bytes, yet the returned pointer still matches the slice's place in the whole buffer.
    EXPECT_EQ(m.calls("map_resource"),
              std::vector<std::string>{"map_resource(" + m.name(res) + ",0,0xc02,100,0,0,65436,1,1)"});
    util_uploader_unmap(up);
    // Flushed relative to the mapping's start.
    EXPECT_EQ(m.calls("flush_mapped_range"), std::vector<std::string>{"flush_mapped_range(0,8)"});
}

TEST_F(Uploader, PersistentMappingsStayAndFlushNothing) {
    make(true);
    EXPECT_EQ(up->map_flags, 0x6002u);
    ASSERT_EQ(util_uploader_alloc(up, 0, 10, &offset, &res, &ptr), 0);
    EXPECT_EQ(res->flags, 3u);
    // Unmapping does nothing to a persistent mapping; only dropping the buffer ends it, which
    // accounts for the single unmap call.
    util_uploader_unmap(up);
    EXPECT_NE(up->mapping, nullptr);
    util_uploader_drop_buffer(up);
    EXPECT_EQ(m.count("flush_mapped_range"), 0u);
    EXPECT_EQ(m.count("unmap_resource"), 1u);
}

TEST_F(Uploader, FailuresResetTheOutputs) {
    make();
    ASSERT_EQ(util_uploader_alloc(up, 0, 4, &offset, &res, &ptr), 0);
    // 100000 bytes cannot come from the current buffer, so the request has to create one and meets
    // the failure. The old buffer has been given up by then, and the stale outputs are cleared so
    // that a caller cannot go on using the previous slice.
    m.fail_new_resource = 1;
    EXPECT_EQ(util_uploader_alloc(up, 0, 100000, &offset, &res, &ptr), -3);
    EXPECT_EQ(offset, 0xFFFFFFFFu);
    EXPECT_EQ(res, nullptr);
    EXPECT_EQ(ptr, nullptr);
    EXPECT_EQ(up->buffer, nullptr);
    // This time the buffer is created but cannot be mapped, and it must not be kept as the current
    // one.
    m.fail_map = 1;
    EXPECT_EQ(util_uploader_alloc(up, 0, 4, &offset, &res, &ptr), -3);
    EXPECT_EQ(up->buffer, nullptr);
    EXPECT_EQ(util_uploader_alloc(up, 0, 4, &offset, &res, &ptr), 0);  // tries again
    pipe_resource *src = m.buffer(16);
    // The uploader's buffer is still mapped from the call before and has room for 16 bytes, so the
    // mapping that fails here is the source's.
    m.fail_map = 1;
    EXPECT_EQ(util_uploader_copy_buffer(up, 0, 0, 16, src, &offset, &res), -3);
    memcpy(m.storage(src), "0123456789abcdef", 16);
    // Eight bytes from source offset 4 are copied, hence "456789ab".
    EXPECT_EQ(util_uploader_copy_buffer(up, 0, 4, 8, src, &offset, &res), 0);
    EXPECT_EQ(memcmp(m.storage(res) + offset, "456789ab", 8), 0);
    pipe_resource_set_ref(&src, nullptr);
}

TEST(TransferDefaults, WriteResourceDiscardsTheWholeBufferOnlyWhenWholeIsWritten) {
    mock_pipe m;
    pipe_resource *buf = m.buffer(16);
    const char data[] = "0123456789abcdef";
    pipe_region whole{0, 0, 0, 16, 1, 1}, part{4, 0, 0, 8, 1, 1};
    util_default_write_resource(&m.ctx, buf, 0, 0x400, &whole, data, 0, 0);
    util_default_write_resource(&m.ctx, buf, 0, 0, &part, data, 0, 0);
    std::vector<std::string> maps = m.calls("map_resource");
    ASSERT_EQ(maps.size(), 2u);
    // The caller's 0x400 is kept in both the request and the mapping. Writing the whole buffer
    // adds 0x1000, while the partial write adds 0x100 instead.
    EXPECT_NE(maps[0].find(",0x1402,"), std::string::npos) << maps[0];
    EXPECT_NE(maps[1].find(",0x102,"), std::string::npos) << maps[1];
    // The data pointer refers to the start of the box, not of the buffer, so the partial write
    // puts "01234567" at bytes 4 to 11.
    EXPECT_EQ(memcmp(m.storage(buf), "012301234567cdef", 16), 0);
    m.fail_map = 1;
    util_default_write_resource(&m.ctx, buf, 0, 0, &part, data, 0, 0);  // silently nothing

    pipe_resource *tex = m.texture(PIPE_TARGET_2D, PIPE_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, 1);
    uint32_t pixels[4] = {1, 2, 3, 4};
    pipe_region box{1, 1, 0, 2, 2, 1};
    // The source stride of 8 is two pixels, so values 1 and 2 go to columns 1 and 2 of row 1, and
    // 3 and 4 to the same columns of row 2.
    util_default_write_resource(&m.ctx, tex, 0, 0, &box, pixels, 8, 16);
    uint32_t row1[4], row2[4];
    memcpy(row1, m.storage(tex) + 16, 16);
    memcpy(row2, m.storage(tex) + 32, 16);
    EXPECT_EQ(row1[1], 1u);
    EXPECT_EQ(row1[2], 2u);
    EXPECT_EQ(row2[1], 3u);
    EXPECT_EQ(row2[2], 4u);
    EXPECT_EQ(row1[0], 0u);
    pipe_resource_set_ref(&buf, nullptr);
    pipe_resource_set_ref(&tex, nullptr);
    EXPECT_EQ(m.live_mappings, 0);
}

TEST(FramebufferCopies, AssignReleasesSurplusSlotsAndCountsLayers) {
    mock_pipe m;
    pipe_resource *tex = m.texture(PIPE_TARGET_2D_ARRAY, PIPE_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, 6);
    pipe_surface t{};
    pipe_surface *s[4];
    for (int i = 0; i < 4; ++i) {
        t.u.tex.first_layer = 0;
        // Surface i covers i + 1 layers, so the widest of the four has 4, which is the count
        // expected for the whole framebuffer.
        t.u.tex.last_layer = static_cast<uint16_t>(i);
        s[i] = m.ctx.new_surface(&m.ctx, tex, &t);
    }
    pipe_framebuffer_desc four{}, two{};
    four.nr_cbufs = 4;
    two.nr_cbufs = 2;
    // These descriptions hold plain pointers and take no references; only the assignment into dst
    // does.
    for (int i = 0; i < 4; ++i) four.cbufs[i] = s[i];
    two.cbufs[0] = s[0];
    two.cbufs[1] = s[1];
    pipe_framebuffer_desc dst{};
    util_assign_framebuffer_state(&dst, &four);
    EXPECT_EQ(util_framebuffer_layer_count(&dst), 4u);
    util_assign_framebuffer_state(&dst, &two);
    EXPECT_EQ(dst.cbufs[2], nullptr);
    EXPECT_EQ(dst.cbufs[3], nullptr);
    // Shrinking from four buffers to two released slots 2 and 3, leaving s[3] with the test's
    // reference alone, while s[0] is also held by dst.
    EXPECT_EQ(s[3]->reference, 1);
    EXPECT_EQ(s[0]->reference, 2);
    util_release_framebuffer_state(&dst);
    EXPECT_EQ(dst.nr_cbufs, 0u);
    pipe_framebuffer_desc empty{};
    // Three colour slots that are all null contribute no layers.
    empty.nr_cbufs = 3;
    EXPECT_EQ(util_framebuffer_layer_count(&empty), 0u);
    for (auto &x : s) pipe_surface_set_ref(&x, nullptr);
    pipe_resource_set_ref(&tex, nullptr);
    EXPECT_EQ(m.live_surfaces, 0);
}

}  // namespace
