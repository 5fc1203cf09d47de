// Tests of the draw entry through the whole module: trimming, primitive restart,
// instances, system values and the floating-point mode around a draw.
#include <bit>
#include <map>

#include "draw_test_util.h"
#include "pipe/util/u_cpu_detect.h"

namespace {

recording_backend *position_and_generic() {
    return new recording_backend({{EMIT_4F, 0}, {EMIT_4F, 1}});
}

// The generic x of every drawn vertex: the source vertex index with grid_vertices.
std::vector<float> drawn_ids(const recording_backend *be) {
    std::vector<float> ids;
    for (const auto &v : be->drawn()) ids.push_back(v[4]);
    return ids;
}

TEST(DrawVbo, CountsAreTrimmedToWholePrimitives) {
    const struct {
        uint32_t prim, count, drawn;
    } cases[] = {
        {PIPE_PRIM_TRIANGLES, 7, 6}, {PIPE_PRIM_TRIANGLE_STRIP, 2, 0}, {PIPE_PRIM_QUAD_STRIP, 7, 6},
        // Eight vertices of a strip with adjacency: two triangles once the assembler drops the adjacency.
        {PIPE_PRIM_TRIANGLE_STRIP_ADJACENCY, 9, 6}, {PIPE_PRIM_LINES, 5, 4}, {PIPE_PRIM_POINTS, 3, 3},
    };
    for (const auto &c : cases) {
        draw_fixture f;
        recording_backend *be = f.use_backend(position_and_generic());
        f.use_program(k_passthrough_vs);
        f.use_vertices(grid_vertices(16), 8, 2);
        f.run(c.prim, 0, c.count);
        f.flush();
        SCOPED_TRACE(testing::Message() << "prim " << c.prim << " count " << c.count);
        EXPECT_EQ(be->drawn().size(), c.drawn);
    }
}

TEST(DrawVbo, PrimitiveRestartSplitsIntoRuns) {
    const struct {
        std::vector<uint16_t> elements;
        uint32_t prim;
        std::vector<std::vector<float>> runs;  // vertex ids drawn per draw call
    } cases[] = {
        {{0, 1, 2, 0xFFFF, 3, 4, 5}, PIPE_PRIM_TRIANGLES, {{0, 1, 2}, {3, 4, 5}}},
        {{0, 1, 2, 3, 0xFFFF, 4, 5, 6}, PIPE_PRIM_TRIANGLE_STRIP, {{0, 1, 2, 3}, {4, 5, 6}}},
        // Restarts first, last and twice in a row make no empty runs.
        {{0xFFFF, 7, 8, 9, 0xFFFF, 0xFFFF, 10, 11, 12, 0xFFFF}, PIPE_PRIM_TRIANGLES, {{7, 8, 9}, {10, 11, 12}}},
    };
    for (const auto &c : cases) {
        draw_fixture f;
        recording_backend *be = f.use_backend(position_and_generic());
        f.use_program(k_passthrough_vs);
        f.use_vertices(grid_vertices(16), 8, 2);
        f.index_bytes.resize(c.elements.size() * 2);
        memcpy(f.index_bytes.data(), c.elements.data(), f.index_bytes.size());
        draw_set_index_data(f.draw, f.index_bytes.data(), 2, static_cast<uint32_t>(f.index_bytes.size()));
        pipe_draw_request r{};
        r.mode = static_cast<pipe_prim>(c.prim);
        r.count = static_cast<uint32_t>(c.elements.size());
        r.instance_count = 1;
        r.indexed = 1;
        r.max_index = 0xFFFFFFFFu;
        r.primitive_restart = 1;
        r.restart_index = 0xFFFF;
        draw_vbo(f.draw, &r);
        f.flush();
        const auto draws = be->draws();
        ASSERT_EQ(draws.size(), c.runs.size());
        for (size_t i = 0; i < draws.size(); ++i) {
            std::vector<float> ids;
            for (const auto &v : draws[i]->vertices) ids.push_back(v[4]);
            EXPECT_EQ(ids, c.runs[i]) << "run " << i;
            EXPECT_EQ(draws[i]->kind, vbuf_call::draw_indexed);
        }
    }
}

TEST(DrawVbo, SystemValuesFollowTheDraw) {
    // Vertex id = element + base vertex, the base vertex is the draw's, and the instance id
    // is the instance's, all as integers in the generic output.
    draw_fixture f;
    recording_backend *be = f.use_backend(position_and_generic());
    f.use_program("VERT\nDCL IN[0]\nDCL SV[0], VERTEXID\nDCL SV[1], BASEVERTEX\nDCL SV[2], INSTANCEID\n"
                  "DCL SV[3], VERTEXID_NOBASE\nDCL OUT[0], POSITION\nDCL OUT[1], GENERIC[0]\n"
                  "MOV OUT[0], IN[0]\nMOV OUT[1].x, SV[0].xxxx\nMOV OUT[1].y, SV[1].xxxx\n"
                  "MOV OUT[1].z, SV[2].xxxx\nMOV OUT[1].w, SV[3].xxxx\nEND");
    f.use_vertices(grid_vertices(16), 8, 1);
    f.use_indices<uint16_t>({2, 0, 1});
    pipe_draw_request r{};
    r.mode = PIPE_PRIM_TRIANGLES;
    r.count = 3;
    r.indexed = 1;
    r.index_bias = 10;
    r.max_index = 0xFFFFFFFFu;
    r.start_instance = 0xFFFFFFFFu;
    r.instance_count = 2;
    draw_vbo(f.draw, &r);
    f.flush();
    const auto drawn = be->drawn();
    ASSERT_EQ(drawn.size(), 6u);
    const uint32_t ids[3] = {12, 10, 11};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(std::bit_cast<uint32_t>(drawn[i][4]), ids[i % 3]) << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(drawn[i][5]), 10u);
        EXPECT_EQ(std::bit_cast<uint32_t>(drawn[i][7]), ids[i % 3] - 10);
        // first instance 0xFFFFFFFF: instance ids 0, then all ones where first + i wraps
        EXPECT_EQ(std::bit_cast<uint32_t>(drawn[i][6]), i < 3 ? 0u : 0xFFFFFFFFu);
    }
}

TEST(DrawVbo, CountFromStreamOutput) {
    draw_fixture f;
    recording_backend *be = f.use_backend(position_and_generic());
    f.use_program(k_passthrough_vs);
    f.use_vertices(grid_vertices(16), 8, 2);
    pipe_stream_output_target target{};
    target.bytes_written = 192;  // stride 32: six vertices
    pipe_draw_request r{};
    r.mode = PIPE_PRIM_POINTS;
    r.count = 1;
    r.instance_count = 1;
    r.count_from_stream_output = &target;
    draw_vbo(f.draw, &r);
    f.flush();
    EXPECT_EQ(drawn_ids(be), (std::vector<float>{0, 1, 2, 3, 4, 5}));
}

#if defined(__SSE__)
struct table_cpu : util_cpuid_source {
    util_cpuid_regs leaf0{}, leaf1{};
    table_cpu(uint32_t edx1) : util_cpuid_source{cpuid, nullptr, count} {
        leaf0.eax = 1;
        leaf1.edx = edx1;
    }
    static util_cpuid_regs cpuid(const util_cpuid_source *s, uint32_t leaf, uint32_t) {
        const auto *t = static_cast<const table_cpu *>(s);
        return leaf == 0 ? t->leaf0 : leaf == 1 ? t->leaf1 : util_cpuid_regs{};
    }
    static int32_t count(const util_cpuid_source *) { return 1; }
};

TEST(DrawVbo, DrawsRunWithDenormalsFlushedAndRestoreTheCallersMode) {
    // Only the control bits are compared: the six sticky exception flags (bits 0-5) are set
    // by any inexact float operation, the draw's own and the runtime's alike.
    constexpr uint32_t control = ~0x3Fu;
    const uint32_t original = test_read_mxcsr();
    const uint32_t caller = original & ~0x8040u & control;
    for (const bool sse : {true, false}) {
        table_cpu cpu(sse ? 1u << 25 : 0u);
        util_cpu_features_reset_for_testing(&cpu);
        draw_fixture f;
        recording_backend *be = f.use_backend(position_and_generic());
        f.use_program(k_passthrough_vs);
        f.use_vertices(grid_vertices(4), 8, 2);
        _mm_setcsr(caller);
        f.run(PIPE_PRIM_TRIANGLES, 0, 3);
        EXPECT_EQ(test_read_mxcsr() & control, caller);
        ASSERT_FALSE(be->calls.empty());
        for (const vbuf_call &c : be->calls)
            EXPECT_EQ(c.mxcsr & control, sse ? caller | 0x8040u : caller)
                << "sse " << sse << " call " << c.kind;
        _mm_setcsr(original);
    }
    util_cpu_features_reset_for_testing(util_native_cpuid_source());
}
#endif

}  // namespace

namespace {

TEST(DrawVbo, FetchesStayInsideTheMappedVertexData) {
    // Caller memory of four vertices and an element far past them: the last vertex is read.
    draw_fixture f;
    recording_backend *be = f.use_backend(new recording_backend({{EMIT_4F, 0}, {EMIT_4F, 1}}));
    f.use_program(k_passthrough_vs);
    f.use_vertices(grid_vertices(4), 8, 2);
    f.use_indices<uint32_t>({0, 1000, 0x7FFFFFFFu});
    f.run(PIPE_PRIM_TRIANGLES, 0, 3, true);
    f.flush();
    EXPECT_EQ(drawn_ids(be), (std::vector<float>{0, 3, 3}));
    // A buffer offset that leaves no whole vertex gives no data: nothing is read.
    pipe_vertex_buffer_binding vb{};
    vb.stride = 32;
    vb.buffer_offset = 120;
    vb.user_buffer = f.vertices.data();
    draw_bind_vertex_buffers(f.draw, 0, 1, &vb);
    f.run(PIPE_PRIM_TRIANGLES, 0, 3, true);
    f.flush();
}

}  // namespace

namespace {

TEST(DrawVbo, StatisticsAreHandedToTheBackEnd) {
    draw_fixture f;
    recording_backend *be = f.use_backend(position_and_generic());
    f.use_program(k_passthrough_vs);
    f.use_vertices(grid_vertices(8), 8, 2);
    draw_set_collect_statistics(f.draw, true);
    f.run(PIPE_PRIM_TRIANGLE_STRIP, 0, 5);
    EXPECT_EQ(be->last_stats.ia_vertices, 5u);
    EXPECT_EQ(be->last_stats.ia_primitives, 3u);
    EXPECT_EQ(be->last_stats.vs_invocations, 5u);
    EXPECT_EQ(be->last_stats.c_invocations, 3u);
    // No instances: nothing drawn, zeroed counters still reported.
    f.run(PIPE_PRIM_TRIANGLE_STRIP, 0, 5, false, 0);
    EXPECT_EQ(be->last_stats.ia_vertices, 0u);
    EXPECT_EQ(be->calls.back().kind, vbuf_call::stats);
}

}  // namespace
