// Tests of stream output on the draw side: what reaches the targets and the counts the
// back end receives.
#include "draw_test_util.h"

namespace {

struct so_fixture : draw_fixture {
    recording_backend *be = nullptr;
    std::vector<float> storage;
    pipe_stream_output_target target{};
    so_fixture(uint32_t bytes, uint32_t entry_buffer, uint32_t entries) {
        be = use_backend(new recording_backend({{EMIT_4F, 0}}));
        use_program(k_passthrough_vs);
        pipe_stream_output_info info{};
        info.num_outputs = entries;
        info.stride[0] = 4;
        info.output[0] = pipe_so_entry(1, 0, 4, entry_buffer, 0);  // the generic attribute, four words
        vs->stream_output = info;
        storage.assign(4 + bytes / 4 + 4, -1.0f);  // offset, target, guard
        target.buffer_size = bytes;
        target.buffer_offset = 16;  // the target starts one vertex into the storage
        target.storage = storage.data();
        pipe_stream_output_target *t = &target;
        draw_set_stream_output_targets(draw, 1, &t);
    }
    // The generic x of each vertex written, in order.
    std::vector<float> written_ids() const {
        std::vector<float> ids;
        for (uint32_t i = 0; i < target.bytes_written / 16; ++i) ids.push_back(storage[4 + 4 * i]);
        return ids;
    }
};

TEST(DrawStreamOutput, PrimitivesThatDoNotFitAreGeneratedButNotWritten) {
    so_fixture f(48, 0, 1);
    f.use_vertices(grid_vertices(4), 8, 2);
    f.run(PIPE_PRIM_POINTS, 0, 4);
    f.flush();
    EXPECT_EQ(f.be->so_written, 3u);
    EXPECT_EQ(f.be->so_generated, 4u);
    EXPECT_EQ(f.target.bytes_written, 48u);
    EXPECT_EQ(f.written_ids(), (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(f.storage[0], -1.0f);  // bytes before the target's offset stay untouched
    EXPECT_EQ(f.storage[16], -1.0f);  // and nothing past its size
    // Points still reach the back end.
    EXPECT_EQ(f.be->drawn().size(), 4u);
}

TEST(DrawStreamOutput, StripsAreWrittenAsSeparateTriangles) {
    const struct {
        uint32_t prim, count, raster_flags;
        std::vector<float> ids;
    } cases[] = {
        {PIPE_PRIM_TRIANGLE_STRIP, 5, 0, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        {PIPE_PRIM_TRIANGLE_STRIP, 5, PIPE_RASTER_FLATSHADE_FIRST, {0, 1, 2, 1, 3, 2, 2, 3, 4}},
        {PIPE_PRIM_LINE_LOOP, 3, 0, {0, 1, 1, 2, 2, 0}},
        {PIPE_PRIM_QUADS, 4, 0, {0, 1, 3, 1, 2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "prim " << c.prim);
        so_fixture f(4096, 0, 1);
        f.raster.flags |= c.raster_flags;
        draw_use_raster_state(f.draw, &f.raster, nullptr);
        f.use_vertices(grid_vertices(c.count), 8, 2);
        f.run(c.prim, 0, c.count);
        EXPECT_EQ(f.written_ids(), c.ids);
        EXPECT_EQ(f.be->so_written, c.ids.size() / (c.prim == PIPE_PRIM_LINE_LOOP ? 2 : 3));
        EXPECT_EQ(f.be->so_written, f.be->so_generated);
    }
}

TEST(DrawStreamOutput, UnboundTargetsOverflowAndNoDescriptionCountsGeneratedOnly) {
    so_fixture f(4096, 1, 1);  // the entry names target 1, which is not bound
    f.use_vertices(grid_vertices(3), 8, 2);
    f.run(PIPE_PRIM_TRIANGLES, 0, 3);
    EXPECT_EQ(f.be->so_written, 0u);
    EXPECT_EQ(f.be->so_generated, 1u);
    EXPECT_EQ(f.target.bytes_written, 0u);

    so_fixture g(4096, 0, 0);
    g.use_vertices(grid_vertices(3), 8, 2);
    g.run(PIPE_PRIM_TRIANGLES, 0, 3);
    // Without a description nothing is written, but the primitive is still generated.
    EXPECT_EQ(g.be->so_reports, 1u);
    EXPECT_EQ(g.be->so_written, 0u);
    EXPECT_EQ(g.be->so_generated, 1u);
    EXPECT_EQ(g.target.bytes_written, 0u);
}

}  // namespace
