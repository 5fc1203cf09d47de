// Tests of the clip test on hand-built vertex runs: masks, guard band, half-z depth,
// clip distances, edge flags and viewport selection.
#include <bit>
#include <cmath>

#include "draw_test_util.h"

namespace {

// Runs the draw module's clip test on vertices laid out by hand and checks what it stores in them.
// The first test sets up a fixture per state and sends one vertex at a time through the run
// function, comparing the mask, edge flag, saved position and window position. The second takes
// that run function as the reference and demands the same bytes from the forms that work on four
// shaded vertices at once. Both go through draw_clip_test_prepare, which picks the functions for a
// set of flags, so state must be in place before it is called.
struct clip_case {
    const char *what;
    std::vector<float> slot0;  // position
    std::vector<float> slot1;  // the program's second output
    uint32_t mask;  // expected clip mask
    bool edge = true;  // expected edge flag
    std::vector<float> window;  // expected position afterwards (empty: unchanged)
};

// One fixture state with the vertices tried under it. In the expected masks bits 0 to 3 are x > w,
// x < -w, y > w and y < -w, bits 4 and 5 are near and far z, and enabled plane i has bit 6 + i, so
// plane 1 gives 1u << 7.
struct clip_setup {
    const char *program;
    bool guard_band = false;
    bool half_z = true;
    bool edge_flags = false;
    std::vector<clip_case> cases;
    uint8_t planes = 0;  // the raster state's clip-plane enable bits
};

// Passes both inputs through; the second output is a plain generic, so it has no effect on the
// clip test.
const char *const k_pos_generic =
    "VERT\nDCL IN[0..1]\nDCL OUT[0], POSITION\nDCL OUT[1], GENERIC[0]\nMOV OUT[0], IN[0]\nMOV OUT[1], IN[1]\nEND";

TEST(DrawClipTest, MasksEdgeFlagsAndViewports) {
    const float nan = std::bit_cast<float>(0x7FC00000u);
    // With the guard band x = 1.5 passes and 2.5 is clipped, so the limit lies between these
    // multiples of w. An edge flag of 0.5 counts as cleared. Viewport indices are read as
    // integers, so their bits are cast into a float slot.
    const clip_setup setups[] = {
        {k_pos_generic, false, true, false,
         {{"inside, mapped", {0.5f, 0, 0, 1}, {}, 0, true, {150, 100, 0.5f, 1}},
          {"x > w", {2, 0, 0, 1}, {}, 1u << 0, true, {}},
          {"x < -w", {-2, 0, 0, 1}, {}, 1u << 1, true, {}},
          {"y > w", {0, 2, 0.5f, 1}, {}, 1u << 2, true, {}},
          {"y < -w", {0, -2, 0.5f, 1}, {}, 1u << 3, true, {}},
          {"half z: z < 0", {0, 0, -0.1f, 1}, {}, 1u << 4, true, {}},
          {"z > w", {0, 0, 1.5f, 1}, {}, 1u << 5, true, {}}}},
        {k_pos_generic, false, false, false,
         {{"full z: z = -0.1 is inside", {0, 0, -0.1f, 1}, {}, 0, true, {100, 100, 0.45f, 1}},
          {"full z: z < -w", {0, 0, -1.5f, 1}, {}, 1u << 4, true, {}}}},
        {k_pos_generic, true, true, false,
         {{"guard band: inside", {1.5f, 0, 0, 1}, {}, 0, true, {250, 100, 0.5f, 1}},
          {"guard band: outside", {2.5f, 0, 0, 1}, {}, 1u << 0, true, {}},
          {"guard band: outside below and left", {-2.5f, -2.5f, 0, 1}, {}, 1u << 1 | 1u << 3, true, {}}}},
        // Two clip distances written, planes 0 and 1 enabled: each distance tests its plane.
        {"VERT\nDCL IN[0..1]\nDCL OUT[0], POSITION\nDCL OUT[1], CLIPDIST[0]\nMOV OUT[0], IN[0]\n"
         "MOV OUT[1].xy, IN[1]\nEND",
         false, true, false,
         {{"distances inside", {0, 0, 0.5f, 1}, {1, 0, 5, 5}, 0, true, {100, 100, 0.75f, 1}},
          {"second distance negative", {0, 0, 0.5f, 1}, {1, -1, 0, 0}, 1u << 7, true, {}},
          {"NaN distance", {0, 0, 0.5f, 1}, {nan, 1, 0, 0}, 1u << 6, true, {}}},
         0x3},
        // The same distances with no plane enabled clip nothing; with plane 1 only, only it.
        {"VERT\nDCL IN[0..1]\nDCL OUT[0], POSITION\nDCL OUT[1], CLIPDIST[0]\nMOV OUT[0], IN[0]\n"
         "MOV OUT[1].xy, IN[1]\nEND",
         false, true, false,
         {{"second distance negative, no plane", {0, 0, 0.5f, 1}, {1, -1, 0, 0}, 0, true, {100, 100, 0.75f, 1}},
          {"NaN distance, no plane", {0, 0, 0.5f, 1}, {nan, 1, 0, 0}, 0, true, {100, 100, 0.75f, 1}}}},
        {"VERT\nDCL IN[0..1]\nDCL OUT[0], POSITION\nDCL OUT[1], CLIPDIST[0]\nMOV OUT[0], IN[0]\n"
         "MOV OUT[1].xy, IN[1]\nEND",
         false, true, false,
         {{"both negative, plane 1", {0, 0, 0.5f, 1}, {-1, -1, 0, 0}, 1u << 7, true, {}}},
         0x2},
        {"VERT\nDCL IN[0..1]\nDCL OUT[0], POSITION\nDCL OUT[1], EDGEFLAG\nMOV OUT[0], IN[0]\nMOV OUT[1], IN[1]\nEND",
         false, true, true,
         {{"edge flag 1", {0, 0, 0.5f, 1}, {1, 0, 0, 0}, 0, true, {100, 100, 0.75f, 1}},
          {"edge flag 0.5", {0, 0, 0.5f, 1}, {0.5f, 0, 0, 0}, 0, false, {100, 100, 0.75f, 1}}}},
        // A viewport index of 20 selects viewport 0; 1 selects the second.
        {"VERT\nDCL IN[0..1]\nDCL OUT[0], POSITION\nDCL OUT[1], VIEWPORT_INDEX\nMOV OUT[0], IN[0]\n"
         "MOV OUT[1], IN[1]\nEND",
         false, true, false,
         {{"viewport 20", {0.5f, 0, 0, 1}, {std::bit_cast<float>(20u), 0, 0, 0}, 0, true, {150, 100, 0.5f, 1}},
          {"viewport 1", {0.5f, 0, 0, 1}, {std::bit_cast<float>(1u), 0, 0, 0}, 0, true, {11, 2, 0, 1}}}},
    };
    for (const clip_setup &s : setups) {
        draw_fixture f;
        f.raster.flags = PIPE_RASTER_DEPTH_CLIP | (s.half_z ? PIPE_RASTER_CLIP_HALFZ : 0);
        f.raster.clip_plane_enable = s.planes;
        draw_use_raster_state(f.draw, &f.raster, nullptr);
        draw_set_clip_bypass(f.draw, false, false, s.guard_band, false);
        // Scale first, then translation: x = 0.5 gives 0.5 * 100 + 100 = 150 in viewport 0 and 0.5
        // * 2 + 10 = 11 in viewport 1. In viewport 0 a z of 0.5 becomes 0.5 * 0.5 + 0.5 = 0.75.
        const pipe_viewport_transform vps[2] = {{{100, 100, 0.5f}, {100, 100, 0.5f}}, {{2, 2, 1}, {10, 2, 0}}};
        draw_set_viewports(f.draw, 0, 2, vps);
        f.use_program(s.program);
        for (const clip_case &c : s.cases) {
            SCOPED_TRACE(c.what);
            // Holds one vertex with two output slots; v points into this buffer, so it must not be
            // resized.
            std::vector<uint8_t> bytes(draw_vertex_size(2));
            auto *v = reinterpret_cast<draw_vertex *>(bytes.data());
            memcpy(draw_vertex_slot(v, 0), c.slot0.data(), 16);
            // Four floats are copied below, so a case without a second output needs zeros in place
            // of its empty vector.
            std::vector<float> s1 = c.slot1.empty() ? std::vector<float>{0, 0, 0, 0} : c.slot1;
            memcpy(draw_vertex_slot(v, 1), s1.data(), 16);
            draw_clip_test test{f.draw, 0, nullptr, nullptr, nullptr, nullptr};
            // The clip switches are read from the context here, after the raster state and bypass
            // calls above have settled them.
            draw_clip_test_prepare(&test, f.draw->clip_xy, f.draw->clip_z, f.draw->clip_user, s.guard_band,
                                   f.draw->bypass_viewport, s.half_z, s.edge_flags);
            const draw_vertex_info info{v, draw_vertex_size(2), draw_vertex_size(2), 1};
            const draw_prim_info prim{1, 0, nullptr, 1, PIPE_PRIM_POINTS, 0, nullptr, 0};
            const bool needs = test.run(&test, &info, &prim);
            EXPECT_EQ(draw_vertex_clipmask(v), c.mask);
            EXPECT_EQ(draw_vertex_edgeflag(v), c.edge);
            EXPECT_EQ(draw_vertex_id(v), DRAW_VERTEX_ID_UNSET);
            // The result says whether the vertices need more work. A cleared edge flag is enough:
            // the 0.5 case has mask 0 and still returns true.
            EXPECT_EQ(needs, c.mask != 0 || !c.edge);
            // The clip-space position is kept even when slot 0 has been mapped to the window.
            EXPECT_EQ(std::vector<float>(v->pre_clip_pos, v->pre_clip_pos + 4), c.slot0);
            const float *p = draw_vertex_slot(v, 0);
            // A clipped vertex keeps its clip-space position in slot 0, which is why those cases
            // leave window empty.
            EXPECT_EQ(std::vector<float>(p, p + 4), c.window.empty() ? c.slot0 : c.window);
        }
    }
}

// The clip test done on the shaded lanes must store what the test over stored vertices does,
// for every flag set it serves, on positions at and across every plane, NaN, infinities,
// w = 0 and negative w, and on a short last group.
TEST(DrawClipTest, LanesMatchTheStoredVertexTest) {
    const float nan = std::bit_cast<float>(0x7FC00000u), inf = INFINITY;
    // {1, -1, 1, 1} lies exactly on planes, and the last rows cover w of NaN, zero and below zero,
    // where a comparison written the other way round would give a different mask.
    const float positions[][4] = {
        {0.5f, 0, 0.25f, 1}, {1, -1, 1, 1},     {1.5f, 0, 0, 1},  {-3, 0, 0, 1},   {0, 2.5f, 0.5f, 1},
        {0, -1.5f, 0.5f, 1}, {0, 0, -0.5f, 1}, {0, 0, -2, 1},    {0, 0, 1.5f, 1}, {nan, 0, 0, 1},
        {0, 0, 0, nan},      {inf, 0, 0, 1},    {0, -inf, 0, 1},  {0, 0, 0, 0},    {0.5f, 0.5f, 0.5f, -1},
        {-0.0f, -0.0f, -0.0f, 2},
    };
    constexpr uint32_t count = sizeof positions / sizeof positions[0];
    struct flag_case {
        const char *what;
        bool clip_xy, clip_z, guard_band, bypass_viewport, half_z;
    };
    const flag_case cases[] = {
        {"xy, full z, viewport", true, true, false, false, false},
        {"xy, half z, viewport", true, true, false, false, true},
        {"guard band, half z, viewport", true, true, true, false, true},
        {"guard band, no z, viewport", true, false, true, false, true},
        {"z only, viewport", false, true, false, false, false},
        {"half z only, viewport", false, true, false, false, true},
        {"viewport only", false, false, false, false, true},
        {"xy, full z, no viewport", true, true, false, true, false},
        {"guard band, half z, no viewport", true, true, true, true, true},
        {"nothing", false, false, false, true, true},
    };
    // One fixture serves all cases, since the flags go straight to prepare and not through the
    // raster state.
    draw_fixture f;
    // The negative y scale flips the image, so y = 0.5 maps to 0.5 * -75 + 80 = 42.5.
    const pipe_viewport_transform vp = {{100, -75, 0.5f}, {100, 80, 0.5f}};
    draw_set_viewports(f.draw, 0, 1, &vp);
    f.use_program(k_pos_generic);
    const uint32_t stride = draw_vertex_size(2);
    for (const flag_case &c : cases) {
        SCOPED_TRACE(c.what);
        draw_clip_test test{f.draw, 0, nullptr, nullptr, nullptr, nullptr};
        draw_clip_test_prepare(&test, c.clip_xy, c.clip_z, false, c.guard_band, c.bypass_viewport, c.half_z, false);
        // The pointer was null before prepare, so this shows that a lane form was picked for the
        // flag set, and it is called below.
        ASSERT_NE(test.lanes, nullptr);
        // Both buffers get the same fill, so bytes that neither form writes still compare equal
        // and a write past the end stands out.
        std::vector<uint8_t> stored(size_t{stride} * count, 0xAB), lanes(size_t{stride} * count, 0xAB);
        auto *verts = reinterpret_cast<draw_vertex *>(stored.data());
        // Just the stored run gets its positions in advance; the lane form must write slot 0
        // itself from the register.
        for (uint32_t i = 0; i < count; ++i) memcpy(draw_vertex_slot(draw_vertex_at(verts, stride, i), 0), positions[i], 16);
        const draw_vertex_info info{verts, stride, stride, count};
        const draw_prim_info prim{1, 0, nullptr, count, PIPE_PRIM_POINTS, 0, nullptr, 0};
        const bool needs = test.run(&test, &info, &prim);
        // The lanes form over all but the last vertex: groups of four, then one of three whose
        // fourth lane holds garbage that must not reach the vertices or the mask.
        const uint32_t shaded = count - 1;
        // The window form stores only the position slot's four floats, 16 bytes apart.
        std::vector<uint8_t> window(16 * size_t{count}, 0xAB);
        uint32_t masks = 0, window_masks = 0;
        // The 16 positions leave 15 for the lanes: offsets 0, 4 and 8 take four each, and offset
        // 12 takes 15 - 12 = 3.
        for (uint32_t o = 0; o < shaded; o += 4) {
            const uint32_t n = shaded - o < 4 ? shaded - o : 4;
            // The register is transposed: c[k] holds component k of four vertices, one per lane.
            // The filler of -5 in all components makes x < -w true, so an unused lane that leaked
            // into the mask would set a bit when xy is tested.
            zirc_reg reg;
            for (uint32_t l = 0; l < 4; ++l)
                for (uint32_t k = 0; k < 4; ++k) reg.c[k].f[l] = l < n ? positions[o + l][k] : -5.0f;
            masks |= test.lanes(&test, reg, lanes.data() + size_t{o} * stride, stride, 0, n);
            // The same register goes to the window form, which must report the same mask although
            // its output has no vertex header to keep one in.
            window_masks |= test.window_lanes(&test, reg, window.data() + 16 * size_t{o}, 16, 0, n);
        }
        EXPECT_EQ(window_masks, masks);
        // The first byte after vertex 14, at 16 * 15 = 240, must still hold the fill, or the short
        // group wrote four vertices.
        EXPECT_EQ(window[16 * shaded], 0xAB);
        for (uint32_t i = 0; i < shaded; ++i)
            EXPECT_EQ(memcmp(window.data() + 16 * size_t{i}, draw_vertex_slot(draw_vertex_at(verts, stride, i), 0), 16), 0)
                << "vertex " << i;
        // Whole vertices are compared as bytes, header and second slot included. Comparing bytes
        // lets equal NaNs match and tells -0 from 0, which comparing floats would not.
        const size_t compared = size_t{stride} * shaded;
        EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.begin() + compared),
                  std::vector<uint8_t>(lanes.begin(), lanes.begin() + compared));
        EXPECT_EQ(lanes[compared], 0xAB);
        // The lane calls return the masks of their group joined by OR, so the stored masks are
        // joined in the same way.
        uint32_t expected = 0;
        for (uint32_t i = 0; i < shaded; ++i) expected |= draw_vertex_clipmask(draw_vertex_at(verts, stride, i));
        EXPECT_EQ(masks, expected);
        // The stored run also covered the last vertex, which the lanes skipped, so its mask has to
        // be added. Edge flags are off here and cannot make the result true.
        EXPECT_EQ(needs, expected != 0 || draw_vertex_clipmask(draw_vertex_at(verts, stride, shaded)) != 0);
    }
}

}  // namespace
