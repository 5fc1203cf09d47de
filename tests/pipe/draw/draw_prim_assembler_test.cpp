// Tests of the primitive assembler: adjacency vertices dropped, primitive ids stamped and
// carried across runs of one instance.
#include "draw_test_util.h"

namespace {

struct assembler_fixture : draw_fixture {
    recording_stage *rec = nullptr;
    draw_fragment_info *fs = nullptr;
    std::vector<zirc_token> fs_tokens;
    explicit assembler_fixture(bool reads_primitive_id) {
        draw_set_clip_bypass(draw, true, true, false, false);
        rec = use_recording_stage(reads_primitive_id ? 3 : 2);  // the id is an added third output
        use_program(k_passthrough_vs);
        if (!reads_primitive_id) return;
        bool ok = false;
        fs_tokens = zirc_test_assemble("FRAG\nDCL IN[0], PRIM_ID, CONSTANT\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]\nEND", &ok);
        EXPECT_TRUE(ok);
        pipe_shader_desc desc{};
        desc.tokens = fs_tokens.data();
        fs = draw_new_fragment_info(draw, &desc);
        draw_use_fragment_shader(draw, fs);
    }
    ~assembler_fixture() {
        draw_use_fragment_shader(draw, nullptr);
        draw_delete_fragment_info(draw, fs);
    }
    std::vector<std::vector<float>> ids() const { return recorded_generic_x(rec); }
    // The primitive id stamped into each primitive's vertices (all must agree).
    std::vector<uint32_t> primitive_ids() const {
        std::vector<uint32_t> out;
        for (const recorded_prim &p : rec->prims) {
            uint32_t id;
            memcpy(&id, p.slots[0][2].data(), 4);
            for (int i = 1; i < p.kind; ++i) EXPECT_EQ(memcmp(p.slots[i][2].data(), &id, 4), 0);
            out.push_back(id);
        }
        return out;
    }
};

TEST(DrawPrimAssembler, AdjacencyVerticesAreDropped) {
    const struct {
        uint32_t prim, count;
        std::vector<std::vector<float>> ids;
    } cases[] = {
        {PIPE_PRIM_TRIANGLES_ADJACENCY, 12, {{0, 2, 4}, {6, 8, 10}}},
        {PIPE_PRIM_LINES_ADJACENCY, 8, {{1, 2}, {5, 6}}},
        {PIPE_PRIM_LINE_STRIP_ADJACENCY, 5, {{1, 2}, {2, 3}}},
        {PIPE_PRIM_TRIANGLE_STRIP_ADJACENCY, 8, {{0, 2, 4}, {4, 2, 6}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "prim " << c.prim);
        assembler_fixture f(false);
        f.use_vertices(grid_vertices(c.count), 8, 2);
        f.run(c.prim, 0, c.count);
        f.flush();
        EXPECT_EQ(f.ids(), c.ids);
    }
}

TEST(DrawPrimAssembler, PrimitiveIdsRunAcrossRunsAndRestartPerInstance) {
    assembler_fixture f(true);
    EXPECT_TRUE(draw_primitive_ids_needed(f.draw));
    f.use_vertices(grid_vertices(8), 8, 2);
    f.run(PIPE_PRIM_TRIANGLE_STRIP, 0, 5);
    EXPECT_EQ(f.ids(), (std::vector<std::vector<float>>{{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}));
    EXPECT_EQ(f.primitive_ids(), (std::vector<uint32_t>{0, 1, 2}));
    f.rec->prims.clear();
    // Two instances of a loop of three lines: ids 0 to 2, then 0 to 2 again.
    f.run(PIPE_PRIM_LINE_LOOP, 0, 3, false, 2);
    f.flush();
    EXPECT_EQ(f.ids(), (std::vector<std::vector<float>>{{0, 1}, {1, 2}, {2, 0}, {0, 1}, {1, 2}, {2, 0}}));
    EXPECT_EQ(f.primitive_ids(), (std::vector<uint32_t>{0, 1, 2, 0, 1, 2}));
}

}  // namespace
