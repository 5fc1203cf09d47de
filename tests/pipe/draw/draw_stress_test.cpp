// Seeded random draws through every path: each index the back end receives names a vertex
// written into its buffer, and every clipped vertex lands inside the viewport.
#include <random>

#include "draw_test_util.h"

namespace {

// The fixed seed replays the same hundred rounds on each run, so the round number in a failure is
// enough to find it again. All choices share one generator: adding or moving a rng() call changes
// everything drawn after it.
TEST(DrawStress, RandomDrawsStayInsideTheirBuffers) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 100; ++round) {
        draw_fixture f;
        const uint32_t byte_limit = 64u << (rng() % 7);
        // Buffers of 64 to 4096 bytes hold 2 to 128 vertices of eight floats, while a draw may
        // name thousands.
        recording_backend *be = f.use_backend(new recording_backend({{EMIT_4F, 0}, {EMIT_4F, 1}}, byte_limit,
                                                                    16u << (rng() % 6)));
        // Clipping shade pipeline, the stages, flat first-vertex stages, fused, fetch-emit.
        const uint32_t kind = rng() % 5;
        if (kind == 1) f.raster.flags |= PIPE_RASTER_LIGHT_TWOSIDE;
        if (kind == 2) f.raster.flags |= PIPE_RASTER_FLATSHADE | PIPE_RASTER_FLATSHADE_FIRST | PIPE_RASTER_LIGHT_TWOSIDE;
        // The fixture bound its raster state before these flags were added, so it is bound again.
        draw_use_raster_state(f.draw, &f.raster, nullptr);
        if (kind == 3) draw_set_clip_bypass(f.draw, true, true, false, false);
        if (kind == 4) draw_set_force_passthrough(f.draw, true);
        const bool clipped = kind < 3;
        f.use_program(k_passthrough_vs);
        std::vector<float> v;
        const uint32_t count = 1 + rng() % 3000;
        // x and y reach past 1 on both sides and z covers -0.3 to 1.3, so primitives can cross the
        // clip planes.
        std::uniform_real_distribution<float> coord(-1.6f, 1.6f);
        for (uint32_t i = 0; i < count; ++i)
            v.insert(v.end(), {coord(rng), coord(rng), coord(rng) * 0.5f + 0.5f, 1, static_cast<float>(i), 0, 0, 1});
        f.use_vertices(v, 8, 2);
        std::vector<uint16_t> elements(rng() % 4000);
        // Ordinary elements reach up to twenty past the last vertex. The largest is 3019, so none
        // is mistaken for the restart value.
        for (uint16_t &e : elements) e = static_cast<uint16_t>(rng() % 50 == 0 ? 0xFFFF : rng() % (count + 20));
        f.index_bytes.resize(elements.size() * 2);
        memcpy(f.index_bytes.data(), elements.data(), f.index_bytes.size());
        draw_set_index_data(f.draw, f.index_bytes.data(), 2, static_cast<uint32_t>(f.index_bytes.size()));
        for (int d = 0; d < 4; ++d) {
            pipe_draw_request r{};
            r.mode = static_cast<pipe_prim>(rng() % 14);
            r.indexed = rng() % 2;
            // The + 1 allows the full size and keeps the modulus above zero when elements is
            // empty.
            r.count = static_cast<uint32_t>(rng() % ((r.indexed ? elements.size() : count) + 1));
            r.instance_count = 1 + rng() % 2;
            r.max_index = 0xFFFFFFFFu;
            r.primitive_restart = rng() % 2;
            r.restart_index = 0xFFFF;
            draw_vbo(f.draw, &r);
        }
        f.flush();
        uint32_t mapped = 0;
        for (const vbuf_call &c : be->calls) {
            // Unmap names its last vertex inclusively. Each draw is checked against the latest
            // unmap before it, so the calls are read in order.
            if (c.kind == vbuf_call::unmap) mapped = c.b + 1;
            if (c.kind == vbuf_call::draw_indexed) {
                for (uint16_t i : c.indices) ASSERT_LT(i, mapped) << "round " << round;
            }
            if (c.kind == vbuf_call::draw_sequential) {
                ASSERT_LE(c.a + c.b, mapped) << "round " << round;
            }
        }
        for (const auto &vert : be->drawn()) {
            // Float 4 is the source index; clipping only interpolates it between existing
            // vertices, so it stays below count.
            ASSERT_LT(vert[4], static_cast<float>(count));
            if (!clipped) continue;
            ASSERT_GE(vert[0], -1.0f - 1e-3f);  // identity viewport: window x in [-1, 1]
            ASSERT_LE(vert[0], 1.0f + 1e-3f);
        }
    }
}

}  // namespace
