// Tests of the draw entry through the whole module: trimming, primitive restart,
// instances, system values and the floating-point mode around a draw.
#include <algorithm>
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
    // Indexed: primitives by the elements, invocations by the vertices shaded.
    f.use_indices<uint16_t>({0, 1, 2, 2, 1, 3});
    f.run(PIPE_PRIM_TRIANGLES, 0, 6, true);
    EXPECT_EQ(be->last_stats.ia_vertices, 6u);
    EXPECT_EQ(be->last_stats.ia_primitives, 2u);
    EXPECT_EQ(be->last_stats.vs_invocations, 4u);
    EXPECT_EQ(be->last_stats.c_invocations, 2u);
    // No instances: nothing drawn, zeroed counters still reported.
    f.run(PIPE_PRIM_TRIANGLE_STRIP, 0, 5, false, 0);
    EXPECT_EQ(be->last_stats.ia_vertices, 0u);
    EXPECT_EQ(be->calls.back().kind, vbuf_call::stats);
}

}  // namespace

namespace {

// Every primitive the back end drew, as the tuples of its vertices, cut from each draw call
// by the primitive type set before it.
std::vector<std::vector<std::vector<float>>> drawn_prims(const recording_backend *be) {
    std::vector<std::vector<std::vector<float>>> out;
    uint32_t prim = PIPE_PRIM_POINTS;
    for (const vbuf_call &c : be->calls) {
        if (c.kind == vbuf_call::set_prim) prim = c.a;
        if (c.kind != vbuf_call::draw_indexed && c.kind != vbuf_call::draw_sequential) continue;
        const auto &v = c.vertices;
        const uint32_t n = static_cast<uint32_t>(v.size());
        auto add = [&](std::initializer_list<uint32_t> at) {
            std::vector<std::vector<float>> p;
            for (uint32_t i : at) p.push_back(v[i]);
            out.push_back(p);
        };
        switch (prim) {
        case PIPE_PRIM_POINTS: for (uint32_t i = 0; i < n; ++i) add({i}); break;
        case PIPE_PRIM_LINES: for (uint32_t i = 1; i < n; i += 2) add({i - 1, i}); break;
        case PIPE_PRIM_LINE_STRIP: for (uint32_t i = 1; i < n; ++i) add({i - 1, i}); break;
        case PIPE_PRIM_TRIANGLES: for (uint32_t i = 2; i < n; i += 3) add({i - 2, i - 1, i}); break;
        case PIPE_PRIM_TRIANGLE_STRIP:
            for (uint32_t i = 2; i < n; ++i) (i & 1) ? add({i - 1, i - 2, i}) : add({i - 2, i - 1, i});
            break;
        case PIPE_PRIM_TRIANGLE_FAN: for (uint32_t i = 2; i < n; ++i) add({0, i - 1, i}); break;
        case PIPE_PRIM_QUADS: for (uint32_t i = 3; i < n; i += 4) add({i - 3, i - 2, i - 1, i}); break;
        case PIPE_PRIM_QUAD_STRIP: for (uint32_t k = 0; k + 3 < n; k += 2) add({k, k + 1, k + 2, k + 3}); break;
        default: ADD_FAILURE() << "prim " << prim;
        }
    }
    return out;
}

TEST(DrawVbo, LongIndexedRunsDrawWhatTheirVerticesInOrderDraw) {
    // Runs longer than a segment over few vertices are shaded once as one range; the
    // primitives must be those of the same vertices drawn as a plain array, with the bias,
    // restarts, instances and vertices past the data (read as the last one) applied, and
    // for ranges the path does not take.
    constexpr uint32_t R = 0xFFFFFFFFu;  // restart index
    const struct {
        const char *name;
        uint32_t prim, count, span, first;  // elements first + (k * 37) % span, k < count
        int32_t bias;
        uint32_t restart_every;             // a restart element after every so many, 0 none
        uint32_t vertices, instances;
        uint32_t buffers;  // vertex buffers reserved: one per run and instance for a range
        uint32_t min_index = 0, max_index = 0xFFFFFFFFu;  // declared bounds
    } cases[] = {
        {"triangles", PIPE_PRIM_TRIANGLES, 3000, 500, 40, 0, 0, 600, 1, 1},
        {"bias", PIPE_PRIM_TRIANGLES, 3000, 500, 40, 7, 0, 600, 1, 1},
        {"negative bias", PIPE_PRIM_TRIANGLES, 3000, 500, 40, -40, 0, 600, 1, 1},
        {"bias below the first vertex", PIPE_PRIM_TRIANGLES, 3000, 500, 40, -41, 0, 600, 1, 3},
        {"strip", PIPE_PRIM_TRIANGLE_STRIP, 2501, 300, 0, 0, 0, 300, 1, 1},
        {"quad strip", PIPE_PRIM_QUAD_STRIP, 2500, 300, 0, 0, 0, 300, 1, 1},
        {"quads", PIPE_PRIM_QUADS, 2400, 300, 0, 0, 0, 300, 1, 1},
        {"line strip", PIPE_PRIM_LINE_STRIP, 2100, 300, 0, 0, 0, 300, 1, 1},
        {"points", PIPE_PRIM_POINTS, 2100, 300, 0, 0, 0, 300, 1, 1},
        {"fan", PIPE_PRIM_TRIANGLE_FAN, 2100, 300, 0, 0, 0, 300, 1, 3},
        {"restarts", PIPE_PRIM_TRIANGLES, 4503, 400, 0, 3, 1500, 410, 1, 3},
        {"instances", PIPE_PRIM_TRIANGLES, 3000, 500, 0, 0, 0, 500, 2, 2},
        {"past the data", PIPE_PRIM_TRIANGLES, 3000, 1500, 0, 0, 0, 16, 1, 1},
        {"sparse", PIPE_PRIM_TRIANGLES, 1500, 3000, 0, 0, 0, 3000, 1, 2},
        {"wider than 16 bits", PIPE_PRIM_TRIANGLES, 72000, 70001, 0, 0, 0, 70001, 1, 71},
        {"declared bounds", PIPE_PRIM_TRIANGLES, 3000, 500, 40, 0, 0, 600, 1, 1, 40, 539},
        // Declared bounds too wide for a range: the elements' own are taken.
        {"declared bounds too wide", PIPE_PRIM_TRIANGLES, 3000, 500, 40, 0, 0, 600, 1, 1, 0, 100000},
        // Bounds that leave elements out: the segments, whose fetches are held in the data.
        {"declared bounds too narrow", PIPE_PRIM_TRIANGLES, 3000, 500, 40, 0, 0, 600, 1, 3, 40, 300},
        {"declared bounds above the elements", PIPE_PRIM_TRIANGLES, 3000, 500, 40, 0, 0, 600, 1, 3, 100, 539},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> elements;
        std::vector<std::vector<uint32_t>> runs(1);
        for (uint32_t k = 0; elements.size() < c.count; ++k) {
            if (c.restart_every && k > 0 && k % c.restart_every == 0) {
                elements.push_back(R);
                runs.emplace_back();
            }
            const uint32_t e = c.first + static_cast<uint32_t>(uint64_t{k} * 37 % c.span);
            elements.push_back(e);
            runs.back().push_back(e);
        }
        const std::vector<float> grid = grid_vertices(c.vertices);

        draw_fixture indexed;
        recording_backend *be = indexed.use_backend(position_and_generic());
        indexed.use_program(k_passthrough_vs);
        indexed.use_vertices(grid, 8, 2);
        indexed.index_bytes.resize(elements.size() * 4);
        memcpy(indexed.index_bytes.data(), elements.data(), indexed.index_bytes.size());
        draw_set_index_data(indexed.draw, indexed.index_bytes.data(), 4,
                            static_cast<uint32_t>(indexed.index_bytes.size()));
        pipe_draw_request r{};
        r.mode = static_cast<pipe_prim>(c.prim);
        r.count = static_cast<uint32_t>(elements.size());
        r.instance_count = c.instances;
        r.indexed = 1;
        r.index_bias = c.bias;
        r.min_index = c.min_index;
        r.max_index = c.max_index;
        r.primitive_restart = c.restart_every != 0;
        r.restart_index = R;
        draw_vbo(indexed.draw, &r);
        indexed.flush();
        uint32_t buffers = 0;
        for (const vbuf_call &call : be->calls) {
            buffers += call.kind == vbuf_call::reserve;
            if (call.kind == vbuf_call::draw_indexed) {
                EXPECT_LE(call.a, be->max_indices);
            }
        }
        EXPECT_EQ(buffers, c.buffers);

        // The same vertices in element order, as plain arrays of one run each.
        draw_fixture plain;
        recording_backend *ref = plain.use_backend(position_and_generic());
        plain.use_program(k_passthrough_vs);
        std::vector<float> expanded;
        for (const auto &run : runs)
            for (uint32_t e : run) {
                // A sum below 0 wraps to an index past the data, which reads the last vertex.
                const int64_t sum = int64_t{e} + c.bias;
                const int64_t v = sum < 0 ? c.vertices - 1 : std::min<int64_t>(sum, c.vertices - 1);
                expanded.insert(expanded.end(), grid.begin() + 8 * v, grid.begin() + 8 * v + 8);
            }
        plain.use_vertices(expanded, 8, 2);
        for (uint32_t i = 0; i < c.instances; ++i) {
            uint32_t start = 0;
            for (const auto &run : runs) {
                plain.run(c.prim, start, static_cast<uint32_t>(run.size()));
                start += static_cast<uint32_t>(run.size());
            }
        }
        plain.flush();
        const auto got = drawn_prims(be), want = drawn_prims(ref);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
    }
}

}  // namespace
