// Tests of the primitive setup: the triangle fill rule against an exact edge-function
// reference, shared edges, culling and facing, Bresenham lines and points.
#include "rastello_test_util.h"

#include "pipe/format/u_format_conv.h"

#include <array>
#include <bit>
#include <cmath>
#include <random>

namespace {

constexpr uint32_t W = 64, H = 64;

struct tri {
    float x[3], y[3];
};

bool reference_covers(const tri &t, float cx, float cy) { return rastello_reference_covers(t.x, t.y, cx, cy); }

struct setup_fixture : rastello_fixture {
    uint32_t w, h;
    explicit setup_fixture(uint32_t raster_flags = PIPE_RASTER_HALF_PIXEL_CENTER, uint32_t width = W, uint32_t height = H)
        : w(width), h(height) {
        framebuffer(PIPE_FORMAT_R8G8B8A8_UNORM, w, h);
        raster(raster_flags);
        color_shader();
        const uint32_t zero[4] = {};
        pipe->clear_buffers(pipe, PIPE_CLEAR_COLOR0, zero, 0, 0);
    }
    void additive() {
        pipe_blend_desc b{};
        uint32_t rt = pipe_bits_set(0, PIPE_BLEND_RT_ENABLE, 1);
        for (pipe_bits f : {PIPE_BLEND_RT_RGB_SRC, PIPE_BLEND_RT_RGB_DST, PIPE_BLEND_RT_ALPHA_SRC, PIPE_BLEND_RT_ALPHA_DST})
            rt = pipe_bits_set(rt, f, 1);
        b.rt[0] = pipe_bits_set(rt, PIPE_BLEND_RT_COLORMASK, 0xF);
        blend(b);
    }
    void draw(const tri &t, float value = 1.0f) {
        rastello_setup_context *s = begin(PIPE_PRIM_TRIANGLES);
        test_vertex v0(t.x[0], t.y[0], 0.5f, value, value, value, value), v1(t.x[1], t.y[1], 0.5f, value, value, value, value),
            v2(t.x[2], t.y[2], 0.5f, value, value, value, value);
        rastello_setup_tri(s, v0.v(), v1.v(), v2.v());
    }
    // Red channel of every pixel.
    std::vector<uint8_t> red() {
        auto px = read(cbuf->texture);
        std::vector<uint8_t> r(w * h);
        for (uint32_t i = 0; i < w * h; ++i) r[i] = px[i * 4];
        return r;
    }
};

const tri kTriangles[] = {
    {{8, 40, 20}, {4, 12, 50}},               // large
    {{2.5f, 30.5f, 2.5f}, {2.5f, 2.5f, 30.5f}},  // edges through pixel centres
    {{10, 11, 10.5f}, {10, 10.25f, 40}},       // thin
    {{5.25f, 5.75f, 5.5f}, {5.25f, 5.25f, 5.75f}},  // sub-pixel, covers the centre (5.5, 5.5)?
    {{3.5f, 3.625f, 3.5625f}, {3.5f, 3.5f, 3.625f}},  // sub-pixel, no centre
    {{0, 64, 0}, {0, 0, 64}},                 // half the surface
    {{60, 70, 60}, {-5, 20, 70}},             // beyond the surface
    {{-20.25f, 90.5f, 30.5f}, {3.5f, 20.25f, 58.5f}},  // rows cut by both sides
    {{16.5f, 48.5f, 32.5f}, {8.5f, 8.5f, 40.5f}},  // horizontal top edge on centres
    {{16.5f, 48.5f, 32.5f}, {40.5f, 40.5f, 8.5f}},  // horizontal bottom edge on centres
};

TEST(RastelloSetup, TriangleCoverageFollowsTheFillRule) {
    for (const tri &t : kTriangles) {
        for (int winding = 0; winding < 2; ++winding) {
            setup_fixture f;
            tri u = t;
            if (winding) std::swap(u.x[1], u.x[2]), std::swap(u.y[1], u.y[2]);
            f.draw(u);
            const auto r = f.red();
            for (uint32_t y = 0; y < H; ++y)
                for (uint32_t x = 0; x < W; ++x)
                    ASSERT_EQ(r[y * W + x] == 255, reference_covers(u, x + 0.5f, y + 0.5f))
                        << "pixel " << x << "," << y << " of triangle (" << u.x[0] << "," << u.y[0] << ") (" << u.x[1]
                        << "," << u.y[1] << ") (" << u.x[2] << "," << u.y[2] << ")";
        }
    }
}

// The quads of one triangle are gathered into batches per tile: triangles over tile borders
// (64 pixels) and with more quads than a batch holds land every pixel in its own tile.
TEST(RastelloSetup, TrianglesAcrossTilesFollowTheFillRule) {
    constexpr uint32_t TW = 200, TH = 150;
    const tri cases[] = {
        {{60, 68, 60}, {60, 60, 68}},                // small, over four tiles
        {{61.5f, 70.25f, 58.75f}, {57.5f, 63.0f, 71.5f}},
        {{3, 197, 40}, {2, 30, 148}},                // large, over six tiles
        {{63.5f, 64.5f, 64.0f}, {1, 1, 149}},        // thin, along a tile column border
        {{1, 199, 1}, {63.5f, 64.5f, 65.0f}},        // thin, along a tile row border
    };
    for (const tri &t : cases) {
        for (int winding = 0; winding < 2; ++winding) {
            setup_fixture f(PIPE_RASTER_HALF_PIXEL_CENTER, TW, TH);
            tri u = t;
            if (winding) std::swap(u.x[1], u.x[2]), std::swap(u.y[1], u.y[2]);
            f.draw(u);
            const auto r = f.red();
            for (uint32_t y = 0; y < TH; ++y)
                for (uint32_t x = 0; x < TW; ++x)
                    ASSERT_EQ(r[y * TW + x] == 255, reference_covers(u, x + 0.5f, y + 0.5f))
                        << "pixel " << x << "," << y << " of triangle (" << u.x[0] << "," << u.y[0] << ") (" << u.x[1]
                        << "," << u.y[1] << ") (" << u.x[2] << "," << u.y[2] << ")";
        }
    }
}

// Triangles of a few rows take a path of their own; taller ones are scanned row by row. A
// tall triangle cut by the scissor to a band of rows takes the first, drawn whole the
// second, and both must cover the same pixels of the band, off-centre edges and both parts
// included.
TEST(RastelloSetup, ShortAndTallScansAgree) {
    constexpr uint32_t TW = 160, TH = 240;
    const tri cases[] = {
        {{10.3f, 150.7f, 70.1f}, {3.2f, 97.9f, 233.6f}},    // both parts, the middle vertex inside the band
        {{5.5f, 155.5f, 80.25f}, {200.75f, 12.125f, 120.5f}},
        {{70.0f, 71.0f, 30.0f}, {1.0f, 239.0f, 130.0f}},     // thin and steep
        {{-30.7f, 190.2f, 40.9f}, {-10.5f, 90.3f, 260.8f}},  // rows cut by both sides of the surface
        {{12.0f, 148.0f, 12.0f}, {8.0f, 8.0f, 232.0f}},      // flat top on whole pixels
    };
    const struct {
        uint16_t miny, maxy;
    } bands[] = {{0, 40}, {61, 125}, {90, 105}, {97, 98}, {180, 240}};
    for (const tri &t : cases) {
        for (int winding = 0; winding < 2; ++winding) {
            tri u = t;
            if (winding) std::swap(u.x[1], u.x[2]), std::swap(u.y[1], u.y[2]);
            setup_fixture whole(PIPE_RASTER_HALF_PIXEL_CENTER, TW, TH);
            whole.draw(u);
            const auto all = whole.red();
            for (const auto &band : bands) {
                setup_fixture cut(PIPE_RASTER_HALF_PIXEL_CENTER | PIPE_RASTER_SCISSOR, TW, TH);
                const pipe_scissor_rect sc{0, band.miny, TW, band.maxy};
                cut.pipe->set_scissor_rects(cut.pipe, 0, 1, &sc);
                cut.draw(u);
                const auto r = cut.red();
                for (uint32_t y = 0; y < TH; ++y)
                    for (uint32_t x = 0; x < TW; ++x)
                        ASSERT_EQ(r[y * TW + x], y >= band.miny && y < band.maxy ? all[y * TW + x] : 0)
                            << "pixel " << x << "," << y << " band " << band.miny << "-" << band.maxy << " triangle ("
                            << u.x[0] << "," << u.y[0] << ") (" << u.x[1] << "," << u.y[1] << ") (" << u.x[2] << ","
                            << u.y[2] << ")";
            }
        }
    }
}

// The quads a triangle hands to the first stage, batch by batch.
struct recorded_quad {
    int32_t x0, y0;
    uint32_t mask, layer, facing;
    bool operator==(const recorded_quad &) const = default;
};
struct batch_recorder : rastello_quad_stage {
    std::vector<std::vector<recorded_quad>> batches;
};
void record_begin(rastello_quad_stage *) {}
void record_run(rastello_quad_stage *stage, rastello_quad **quads, uint32_t count) {
    auto *r = static_cast<batch_recorder *>(stage);
    r->batches.emplace_back();
    for (uint32_t i = 0; i < count; ++i)
        r->batches.back().push_back({quads[i]->x0, quads[i]->y0, quads[i]->mask, quads[i]->layer, quads[i]->facing});
}

// The batches the stages expect of a triangle covering the pixels of reference_covers in
// the clip rectangle: its quads by pairs of rows, then by column; a batch holds the quads
// of one tile and ends before a quad of another tile or when it is full.
std::vector<std::vector<recorded_quad>> expected_batches(const tri &t, const pipe_scissor_rect &clip, uint32_t facing) {
    std::vector<std::vector<recorded_quad>> out;
    uint32_t tile = ~0u;
    for (int32_t y = clip.miny & ~1; y < clip.maxy; y += 2)
        for (int32_t x = clip.minx & ~1; x < clip.maxx; x += 2) {
            uint32_t mask = 0;
            for (uint32_t p = 0; p < 4; ++p) {
                const int32_t px = x + int32_t(p & 1), py = y + int32_t(p >> 1);
                if (px >= clip.minx && px < clip.maxx && py >= clip.miny && py < clip.maxy &&
                    reference_covers(t, float(px) + 0.5f, float(py) + 0.5f))
                    mask |= 1u << p;
            }
            if (!mask) continue;
            const uint32_t quad_tile = uint32_t(x) / RASTELLO_TILE_SIZE | (uint32_t(y) / RASTELLO_TILE_SIZE) << 16;
            if (out.empty() || quad_tile != tile || out.back().size() == RASTELLO_SETUP_QUADS) out.emplace_back();
            tile = quad_tile;
            out.back().push_back({x, y, mask, 0, facing});
        }
    return out;
}

// Short triangles gather the spans of all their rows before emitting quads, in one window
// of columns when they fit it; wider and taller ones take other paths. Every path hands the
// stages the same quads in the same batches, with the triangle's facing, also when the
// triangles before it (or a line) left other values in the quad records; so does the setup's
// build for any x86-64 processor (plain) as well as its AVX2 one.
TEST(RastelloSetup, TrianglesMakeTheBatchesOfTheirTiles) {
    constexpr uint32_t TW = 200, TH = 150;
    const tri cases[] = {
        {{10.5f, 17.25f, 12.0f}, {10.5f, 12.75f, 18.5f}},      // small, one tile
        {{58.25f, 69.5f, 61.0f}, {20.5f, 23.0f, 29.75f}},      // over a tile column border
        {{20.5f, 27.0f, 22.25f}, {58.5f, 61.0f, 69.25f}},      // over a tile row border
        {{59.5f, 68.5f, 63.0f}, {59.5f, 60.5f, 68.5f}},        // over four tiles
        {{5.25f, 5.75f, 5.5f}, {5.25f, 5.25f, 5.75f}},         // sub-pixel
        {{100.125f, 101.0f, 100.5f}, {40.0f, 41.5f, 49.9375f}},  // thin
        {{3.5f, 32.0f, 10.0f}, {3.5f, 8.0f, 30.5f}},           // as wide as the window: more than 16 quads
        {{66.5f, 94.25f, 70.0f}, {100.5f, 103.0f, 118.0f}},    // nearly as wide, from an odd column
        {{10.0f, 60.0f, 20.0f}, {80.5f, 84.0f, 90.5f}},        // wider than the window
        {{130.5f, 199.0f, 150.0f}, {1.0f, 10.0f, 149.5f}},     // taller than a short one
        {{12.0f, 40.0f, 12.0f}, {101.0f, 101.0f, 111.0f}},     // flat top on whole pixels, odd first row
        {{12.0f, 40.0f, 40.0f}, {111.0f, 111.0f, 101.0f}},     // flat bottom
        {{-6.5f, 9.0f, 2.0f}, {-3.0f, 4.5f, 7.0f}},            // cut by the left and top sides
        {{190.25f, 210.0f, 199.0f}, {140.5f, 145.0f, 160.0f}},  // cut by the right and bottom sides
    };
    const pipe_scissor_rect bands[] = {{0, 0, TW, TH}, {0, 21, TW, 27}, {61, 0, 140, 104}};
    for (const pipe_scissor_rect &band : bands) {
        for (const bool plain : {false, true}) {
            setup_fixture f(PIPE_RASTER_HALF_PIXEL_CENTER | PIPE_RASTER_SCISSOR, TW, TH);
            f.pipe->set_scissor_rects(f.pipe, 0, 1, &band);
            rastello_setup_context *s = f.begin(PIPE_PRIM_TRIANGLES);
            if (plain) s->avx2 = false;
            const pipe_scissor_rect clip = f.ctx->clip;
            batch_recorder recorder;
            recorder.ctx = f.ctx;
            recorder.next = nullptr;
            recorder.begin = record_begin;
            recorder.run = record_run;
            recorder.destroy = nullptr;
            rastello_quad_stage *const stages = f.ctx->first_stage;
            f.ctx->first_stage = &recorder;
            for (const tri &t : cases) {
                for (int winding = 0; winding < 2; ++winding) {
                    tri u = t;
                    if (winding) std::swap(u.x[1], u.x[2]), std::swap(u.y[1], u.y[2]);
                    test_vertex v0(u.x[0], u.y[0]), v1(u.x[1], u.y[1]), v2(u.x[2], u.y[2]);
                    // det < 0 (clockwise in y-down window order) is a back face without FRONT_CCW.
                    const float det = (u.y[1] - u.y[2]) * (u.x[0] - u.x[2]) - (u.x[1] - u.x[2]) * (u.y[0] - u.y[2]);
                    recorder.batches.clear();
                    rastello_setup_tri(s, v0.v(), v1.v(), v2.v());
                    EXPECT_EQ(recorder.batches, expected_batches(u, clip, det < 0.0f ? 1u : 0u))
                        << (plain ? "plain " : "") << "band " << band.minx << "," << band.miny << " triangle (" << u.x[0]
                        << "," << u.y[0] << ") (" << u.x[1] << "," << u.y[1] << ") (" << u.x[2] << "," << u.y[2] << ")";
                }
                // A line's quads carry its own facing.
                test_vertex a(2.5f, 3.5f), b(9.5f, 3.5f);
                rastello_setup_line(s, a.v(), b.v());
            }
            f.ctx->first_stage = stages;
        }
    }
}

// The edges and planes of a triangle as the setup defines them, in scalar arithmetic: the
// setup computes them in vectors and must give the same bits, over ordinary, sub-pixel,
// huge and near-degenerate triangles (huge ones saturate the line counts), in both builds.
TEST(RastelloSetup, EdgesAndPlanesOfRandomTriangles) {
    setup_fixture f(PIPE_RASTER_HALF_PIXEL_CENTER);
    const bool avx2 = f.begin(PIPE_PRIM_TRIANGLES)->avx2;
    std::mt19937 rng(1234);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const struct {
        float lo, hi;  // vertex coordinates
        float spread;  // largest distance of the second and third vertex from the first, 0: none
    } kinds[] = {{-20.0f, 84.0f, 0.0f}, {-20.0f, 84.0f, 1.0f}, {-1.0f, 1.0f, 0.0f}, {-3e7f, 3e7f, 0.0f},
                 {-1e30f, 1e30f, 0.0f}, {8388000.0f, 8389000.0f, 0.0f}, {10.0f, 50.0f, 1e-4f}};
    auto same = [](float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); };
    for (const auto &kind : kinds) {
        for (int n = 0; n < 200; ++n) {
            float x[3], y[3];
            for (int i = 0; i < 3; ++i) {
                x[i] = uniform(kind.lo, kind.hi), y[i] = uniform(kind.lo, kind.hi);
                if (i && kind.spread > 0.0f) x[i] = x[0] + uniform(-kind.spread, kind.spread), y[i] = y[0] + uniform(-kind.spread, kind.spread);
            }
            test_vertex v0(x[0], y[0], uniform(0, 1), uniform(0, 1), uniform(0, 1), uniform(0, 1), uniform(0, 1));
            test_vertex v1(x[1], y[1], uniform(0, 1), uniform(0, 1), uniform(0, 1), uniform(0, 1), uniform(0, 1));
            test_vertex v2(x[2], y[2], uniform(0, 1), uniform(0, 1), uniform(0, 1), uniform(0, 1), uniform(0, 1));
            rastello_setup_context *s = f.begin(PIPE_PRIM_TRIANGLES);
            s->avx2 = avx2 && n % 2 == 0;  // every other triangle through the build for any x86-64 processor
            rastello_setup_tri(s, v0.v(), v1.v(), v2.v());
            const rastello_vertex lo = s->vmin, mid = s->vmid, hi = s->vmax;
            const float maj_dx = hi[0][0] - lo[0][0], maj_dy = hi[0][1] - lo[0][1];
            const float bot_dx = mid[0][0] - lo[0][0], bot_dy = mid[0][1] - lo[0][1];
            const float top_dx = hi[0][0] - mid[0][0], top_dy = hi[0][1] - mid[0][1];
            const float ooa = 1.0f / (maj_dx * bot_dy - bot_dx * maj_dy);
            if (!std::isfinite(ooa)) continue;  // rejected
            const float off = 0.5f, y_lo = lo[0][1] - off, y_mid = mid[0][1] - off, y_hi = hi[0][1] - off;
            auto lines = [](float v) { return util_trunc_to_i32_sat(std::ceil(v)); };
            auto slope = [](float dx, float dy) { return dy != 0.0f ? dx / dy : 0.0f; };
            struct {
                const rastello_setup_edge &e;
                float dx, dy, sy, sx0, y0, y1;
            } edges[] = {{s->emaj, maj_dx, maj_dy, std::ceil(y_lo), lo[0][0], y_lo, y_hi},
                         {s->etop, top_dx, top_dy, std::ceil(y_mid), mid[0][0], y_mid, y_hi},
                         {s->ebot, bot_dx, bot_dy, std::ceil(y_lo), lo[0][0], y_lo, y_mid}};
            for (const auto &e : edges) {
                const float dxdy = slope(e.dx, e.dy);
                ASSERT_TRUE(same(e.e.dx, e.dx) && same(e.e.dy, e.dy) && same(e.e.dxdy, dxdy) && same(e.e.sy, e.sy) &&
                            same(e.e.sx, (e.sx0 + off) + (e.sy - e.y0) * dxdy) && e.e.lines == lines(e.y1 - e.sy))
                    << "triangle (" << x[0] << "," << y[0] << ") (" << x[1] << "," << y[1] << ") (" << x[2] << "," << y[2]
                    << "): edge dx " << e.e.dx << " dxdy " << e.e.dxdy << " sy " << e.e.sy << " sx " << e.e.sx << " lines "
                    << e.e.lines;
            }
            // Depth and w, and the perspective input (value times w), per channel.
            auto plane_ok = [&](const zirc_plane_coef &k, uint32_t c, float a_lo, float a_mid, float a_hi) {
                const float botda = a_mid - a_lo, majda = a_hi - a_lo;
                const float dadx = (majda * bot_dy - botda * maj_dy) * ooa, dady = (botda * maj_dx - majda * bot_dx) * ooa;
                return same(k.dadx[c], dadx) && same(k.dady[c], dady) &&
                       same(k.a0[c], a_lo - (dadx * (lo[0][0] - off) + dady * (lo[0][1] - off)));
            };
            for (uint32_t c = 2; c < 4; ++c) ASSERT_TRUE(plane_ok(s->pos_coef, c, lo[0][c], mid[0][c], hi[0][c])) << c;
            for (uint32_t c = 0; c < 4; ++c)
                ASSERT_TRUE(plane_ok(s->coef[0], c, lo[1][c] * lo[0][3], mid[1][c] * mid[0][3], hi[1][c] * hi[0][3])) << c;
        }
    }
}

// Every input gets the coefficients of its own interpolation whatever the order of the
// inputs: the face value, a constant from the provoking vertex and planes with and without w.
TEST(RastelloSetup, InputsOfEveryInterpolationInAnyOrder) {
    setup_fixture f(PIPE_RASTER_HALF_PIXEL_CENTER);
    f.fragment_shader("FRAG\nDCL IN[0], FACE, CONSTANT\nDCL IN[1], GENERIC[0], PERSPECTIVE\nDCL IN[2], GENERIC[1], CONSTANT\n"
                      "DCL IN[3], GENERIC[2], LINEAR\nDCL OUT[0], COLOR\nMOV OUT[0], IN[1]\nEND");
    // Attribute 0 the window position (w 0.5 to 2), attribute i + 1 read by input i.
    float v[3][5][4];
    for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t a = 1; a < 5; ++a)
            for (uint32_t c = 0; c < 4; ++c) v[k][a][c] = float(k * 17 + a * 5 + c * 3) / 64.0f;
    const float pos[3][4] = {{6.25f, 3.5f, 0.25f, 0.5f}, {40.5f, 11.0f, 0.5f, 1.0f}, {17.0f, 37.75f, 0.75f, 2.0f}};
    auto same = [](float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); };
    for (int winding = 0; winding < 2; ++winding) {
        for (uint32_t k = 0; k < 3; ++k) memcpy(v[k][0], pos[winding ? 2 - k : k], sizeof(pos[0]));
        rastello_setup_context *s = f.begin(PIPE_PRIM_TRIANGLES);
        rastello_setup_tri(s, v[0], v[1], v[2]);
        const rastello_vertex lo = s->vmin, mid = s->vmid, hi = s->vmax;
        const float maj_dx = hi[0][0] - lo[0][0], maj_dy = hi[0][1] - lo[0][1];
        const float bot_dx = mid[0][0] - lo[0][0], bot_dy = mid[0][1] - lo[0][1];
        const float ooa = 1.0f / (maj_dx * bot_dy - bot_dx * maj_dy), off = 0.5f;
        for (uint32_t c = 0; c < 4; ++c) {
            for (const auto &[input, persp] : {std::pair{1u, true}, std::pair{3u, false}}) {
                auto value = [&](rastello_vertex p) { return persp ? p[input + 1][c] * p[0][3] : p[input + 1][c]; };
                const float botda = value(mid) - value(lo), majda = value(hi) - value(lo);
                const float dadx = (majda * bot_dy - botda * maj_dy) * ooa, dady = (botda * maj_dx - majda * bot_dx) * ooa;
                const zirc_plane_coef &k = s->coef[input];
                EXPECT_TRUE(same(k.dadx[c], dadx) && same(k.dady[c], dady) &&
                            same(k.a0[c], value(lo) - (dadx * (lo[0][0] - off) + dady * (lo[0][1] - off))))
                    << "input " << input << " channel " << c << " winding " << winding;
            }
            // The last vertex provokes.
            EXPECT_TRUE(same(s->coef[2].a0[c], v[2][3][c]) && s->coef[2].dadx[c] == 0.0f && s->coef[2].dady[c] == 0.0f) << c;
        }
        EXPECT_EQ(s->coef[0].a0[0], s->facing ? -1.0f : 1.0f) << winding;
        EXPECT_EQ(s->coef[0].dadx[0], 0.0f);
        EXPECT_EQ(s->coef[0].dady[0], 0.0f);
    }
}

TEST(RastelloSetup, SharedEdgesDrawEveryPixelOnce) {
    // A fan of triangles around a centre: each edge is shared by two triangles.
    const float cx = 31.5f, cy = 30.5f;
    const float ring[][2] = {{4.5f, 2.5f}, {33.5f, 1.5f}, {60.5f, 12.5f}, {61.5f, 50.5f}, {30.5f, 62.5f}, {2.5f, 44.5f}};
    setup_fixture f;
    f.additive();
    const float quarter = 64.0f / 255.0f;
    for (int i = 0; i < 6; ++i) {
        const int j = (i + 1) % 6;
        f.draw(tri{{cx, ring[i][0], ring[j][0]}, {cy, ring[i][1], ring[j][1]}}, quarter);
    }
    const auto r = f.red();
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            bool covered = false;
            for (int i = 0; i < 6; ++i) {
                const int j = (i + 1) % 6;
                covered |= reference_covers(tri{{cx, ring[i][0], ring[j][0]}, {cy, ring[i][1], ring[j][1]}}, x + 0.5f, y + 0.5f);
            }
            ASSERT_EQ(r[y * W + x], covered ? 64 : 0) << x << "," << y;
        }
}

TEST(RastelloSetup, CullingByFacing) {
    const struct {
        uint32_t flags;
        bool clockwise_drawn, counter_drawn;
    } cases[] = {
        {0, true, true},
        {PIPE_RASTER_FRONT_CCW | (2u << PIPE_RASTER_CULL_SHIFT), false, true},
        {2u << PIPE_RASTER_CULL_SHIFT, true, false},
        {1u << PIPE_RASTER_CULL_SHIFT, false, true},
        {3u << PIPE_RASTER_CULL_SHIFT, false, false},
        // With a fill mode other than filled the setup culls nothing.
        {(2u << PIPE_RASTER_CULL_SHIFT) | (1u << PIPE_RASTER_FILL_BACK_SHIFT), true, true},
    };
    for (const auto &c : cases) {
        for (int order = 0; order < 2; ++order) {
            setup_fixture f(PIPE_RASTER_HALF_PIXEL_CENTER | c.flags);
            // det >= 0 for (a, b, c) in y-down window order: counter-clockwise on screen.
            tri t{{4, 40, 4}, {4, 4, 40}};
            if (order) std::swap(t.x[1], t.x[2]), std::swap(t.y[1], t.y[2]);
            f.draw(t);
            const bool drawn = f.red()[10 * W + 10] == 255;
            // order 0 has det < 0.
            EXPECT_EQ(drawn, order == 0 ? c.clockwise_drawn : c.counter_drawn) << c.flags << " order " << order;
        }
    }
}

TEST(RastelloSetup, DegenerateTrianglesAndLinesDrawNothing) {
    setup_fixture f;
    f.draw(tri{{4, 4, 30}, {4, 4, 30}});
    rastello_setup_context *s = f.begin(PIPE_PRIM_LINES);
    test_vertex a(5.2f, 5.2f), b(5.9f, 5.7f);
    rastello_setup_line(s, a.v(), b.v());
    for (uint8_t v : f.red()) ASSERT_EQ(v, 0);
}

TEST(RastelloSetup, HugeCoordinatesStayBounded) {
    setup_fixture f;
    rastello_setup_context *s = f.begin(PIPE_PRIM_LINES);
    test_vertex a(-3e9f, 5.5f), b(3e9f, 5.5f), c(-1e30f, -1e30f), d(1e30f, 1e30f), e(-1e30f, 1e30f);
    rastello_setup_line(s, a.v(), b.v());  // returns at once instead of stepping 6e9 pixels
    s = f.begin(PIPE_PRIM_TRIANGLES);
    rastello_setup_tri(s, c.v(), d.v(), e.v());
    s = f.begin(PIPE_PRIM_POINTS);
    rastello_setup_point(s, c.v());
    SUCCEED();
}

TEST(RastelloSetup, LinesExcludeTheirLastPixel) {
    setup_fixture f;
    rastello_setup_context *s = f.begin(PIPE_PRIM_LINES);
    test_vertex a(2.5f, 3.5f), b(5.5f, 3.5f), c(10.5f, 10.5f), d(10.5f, 13.5f);
    rastello_setup_line(s, a.v(), b.v());
    rastello_setup_line(s, c.v(), d.v());
    const auto r = f.red();
    uint32_t count = 0;
    for (uint8_t v : r) count += v == 255;
    EXPECT_EQ(count, 6u);
    for (uint32_t x : {2u, 3u, 4u}) EXPECT_EQ(r[3 * W + x], 255) << x;
    EXPECT_EQ(r[3 * W + 5], 0);
    for (uint32_t y : {10u, 11u, 12u}) EXPECT_EQ(r[y * W + 10], 255) << y;
}

TEST(RastelloSetup, SquarePoints) {
    const struct {
        float size, x, y;
        uint32_t x0, y0, n;
    } cases[] = {
        {1.0f, 7.5f, 9.5f, 7, 9, 1},
        {2.0f, 7.5f, 9.5f, 7, 9, 2},  // starts at floor(x - (size - 1) / 2) on both axes
        {5.0f, 7.25f, 9.75f, 5, 7, 5},
        {4.0f, 20.0f, 20.0f, 18, 18, 4},
    };
    for (const auto &c : cases) {
        setup_fixture f;
        f.raster(PIPE_RASTER_HALF_PIXEL_CENTER, c.size);
        rastello_setup_context *s = f.begin(PIPE_PRIM_POINTS);
        test_vertex v(c.x, c.y);
        rastello_setup_point(s, v.v());
        const auto r = f.red();
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                const bool in = x >= c.x0 && x < c.x0 + c.n && y >= c.y0 && y < c.y0 + c.n;
                ASSERT_EQ(r[y * W + x] == 255, in) << "size " << c.size << " pixel " << x << "," << y;
            }
    }
}

TEST(RastelloSetup, ScissorClipsPrimitives) {
    setup_fixture f(PIPE_RASTER_HALF_PIXEL_CENTER | PIPE_RASTER_SCISSOR);
    const pipe_scissor_rect sc{8, 8, 200, 12};  // the maxima are cut to the framebuffer
    f.pipe->set_scissor_rects(f.pipe, 0, 1, &sc);
    f.draw(tri{{0, 64, 0}, {0, 0, 64}});
    rastello_update_derived(f.ctx, PIPE_PRIM_TRIANGLES);
    EXPECT_EQ(f.ctx->clip.maxx, W);
    const auto r = f.red();
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
            ASSERT_EQ(r[y * W + x] == 255, y >= 8 && y < 12 && x >= 8 && x + y <= 63) << x << "," << y;
}

}  // namespace

// Triangles the setup finds hidden under the early stage's fused run are dropped before the
// scan. Each case draws a sloped ground over most of two tiles, then one triangle, with the
// rejection and without (RASTELLO_DEBUG_NO_REJECT): the same colour, depth and stencil bytes
// for every depth format and function, and the triangle's quads reach the stages only when
// some pixel can pass (expect 0: drawn, 1: rejected, -1: either).
namespace {

constexpr uint32_t HW = 96, HH = 64;
float ground(float x, float y) { return 0.3f + 0.002f * x + 0.001f * y; }

struct hidden_case {
    const char *name;
    float x[3], y[3], dz[3];  // dz above the ground; with absolute, the depth itself
    bool absolute;
    int expect;
};
const hidden_case kHiddenCases[] = {
    {"in front", {10, 30, 14}, {10, 12, 30}, {-0.1f, -0.1f, -0.1f}, false, 0},
    {"behind", {10, 30, 14}, {10, 12, 30}, {0.1f, 0.1f, 0.1f}, false, 1},
    {"behind, tilted", {12, 26, 16}, {6, 12, 24}, {0.1f, 0.18f, 0.14f}, false, 1},
    {"on the ground", {10, 30, 14}, {10, 12, 30}, {0, 0, 0}, false, -1},
    {"a hair behind", {10, 30, 14}, {10, 12, 30}, {1e-6f, 1e-6f, 1e-6f}, false, -1},
    {"partly behind", {10, 30, 14}, {10, 12, 30}, {-0.05f, 0.1f, 0.1f}, false, 0},
    {"crossing", {4, 60, 20}, {4, 20, 60}, {-0.02f, 0.02f, 0}, false, 0},
    {"sliver behind", {20, 50, 20}, {20, 21, 20.6f}, {0.1f, 0.1f, 0.1f}, false, 1},
    {"sliver in front", {20, 50, 20}, {40, 41, 40.6f}, {-0.05f, -0.05f, -0.05f}, false, -1},
    {"steep, behind", {10, 11, 10.5f}, {40, 40, 60}, {0.1f, 0.6f, 0.1f}, false, -1},
    {"steep, crossing", {30, 31, 30.5f}, {5, 5, 30}, {-0.4f, 0.4f, 0}, false, -1},
    {"behind, across tiles", {55, 75, 60}, {10, 12, 30}, {0.1f, 0.1f, 0.1f}, false, 1},
    {"partly in front, across tiles", {55, 75, 60}, {10, 12, 30}, {0.1f, -0.05f, 0.1f}, false, 0},
    {"beyond 1 over the cleared depth", {84, 94, 88}, {10, 10, 30}, {1.2f, 1.2f, 1.2f}, true, -1},
    {"at 1 over the cleared depth", {84, 94, 88}, {10, 10, 30}, {1, 1, 1}, true, -1},
    {"in front of the cleared depth", {84, 94, 88}, {10, 10, 30}, {0.99999f, 0.99999f, 0.99999f}, true, 0},
    {"a hair in front of the cleared depth", {84, 94, 88}, {10, 10, 30}, {0x1.fffff8p-1f, 0x1.fffff8p-1f, 0x1.fffff8p-1f}, true, 0},
    {"below 0", {10, 30, 14}, {10, 12, 30}, {-0.2f, -0.2f, -0.2f}, true, -1},
    // The ground ends at x = 80: the box of a triangle next to its edge takes cleared pixels.
    {"behind, next to the ground's edge", {70, 79.4f, 74}, {10, 12, 30}, {0.1f, 0.1f, 0.1f}, false, 1},
    {"partly in front, next to the ground's edge", {70, 79.4f, 74}, {10, 12, 30}, {0.1f, -0.05f, 0.1f}, false, 0},
    {"sliver behind along the ground's edge", {77.2f, 79.4f, 79.2f}, {4, 6, 40}, {0.05f, 0.05f, 0.05f}, false, 1},
    {"sliver just past the ground's edge", {79.6f, 80.9f, 80.8f}, {4, 6, 40}, {0.05f, 0.05f, 0.05f}, false, 0},
    // A plane steep in x: its least value over the box lies far below its depths at its pixels.
    {"steep, a hair behind", {20, 28, 22}, {10, 11, 40}, {0.002f, 0.3f, 0.002f}, false, 1},
    {"steep, crossing at one end", {20, 28, 22}, {10, 11, 40}, {-0.05f, 0.3f, 0.002f}, false, 0},
    {"over a tile border, behind next to the ground's edge", {60, 79.4f, 66}, {40, 42, 63}, {0.1f, 0.1f, 0.1f}, false, 1},
    // Over the framebuffer's edges: the box is clamped to its pixels.
    {"behind, over the left and top edges", {-10, 20, 4}, {-8, 6, 30}, {0.1f, 0.1f, 0.1f}, false, 1},
    {"partly in front, over the left and top edges", {-10, 20, 4}, {-8, 6, 30}, {0.1f, 0.1f, -0.05f}, false, 0},
    {"behind, over the bottom edge", {10, 30, 14}, {50, 52, 80}, {0.1f, 0.1f, 0.1f}, false, 1},
    {"at 1 over the cleared depth, over the right edge", {90, 110, 92}, {10, 12, 30}, {1, 1, 1}, true, -1},
};

void (*g_run)(rastello_quad_stage *, rastello_quad **, uint32_t);
uint32_t g_batches;
void counting_run(rastello_quad_stage *s, rastello_quad **quads, uint32_t count) {
    ++g_batches;
    g_run(s, quads, count);
}

struct drawn_bytes {
    std::vector<uint8_t> colour, depth;
    bool fused = false;
    uint32_t batches = 0;
};

// plain: the box read and the scan with the builds for any x86-64 processor, not the AVX2 ones.
drawn_bytes draw_hidden_case(const hidden_case &c, pipe_format df, uint32_t func, bool reject, bool plain) {
    rastello_fixture f;
    f.framebuffer(PIPE_FORMAT_B8G8R8A8_UNORM, HW, HH, df);
    f.raster(PIPE_RASTER_HALF_PIXEL_CENTER);
    f.fragment_shader("FRAG\nDCL IN[0], COLOR, COLOR\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]\nEND");
    pipe_depth_stencil_alpha_desc d{};
    d.depth = pipe_bits_set(pipe_bits_set(pipe_bits_set(0, PIPE_DEPTH_ENABLED, 1), PIPE_DEPTH_WRITEMASK, 1), PIPE_DEPTH_FUNC, func);
    f.dsa(d);
    const uint32_t clear[4] = {clear_word(0.1f), clear_word(0.2f), clear_word(0.3f), clear_word(1.0f)};
    f.pipe->clear_buffers(f.pipe, PIPE_CLEAR_DEPTHSTENCIL | PIPE_CLEAR_COLOR0, clear, 1.0, 0x5A);
    if (!reject) f.ctx->debug |= RASTELLO_DEBUG_NO_REJECT;
    rastello_setup_context *s = f.begin(PIPE_PRIM_TRIANGLES);
    if (plain) s->avx2 = false;
    auto at = [](float x, float y, float z, float shade) { return test_vertex(x, y, z, shade, 1 - shade, 0.5f, 1); };
    const test_vertex g0 = at(0, 0, ground(0, 0), 0), g1 = at(80, 0, ground(80, 0), 0.5f), g2 = at(0, 64, ground(0, 64), 1),
                      g3 = at(80, 64, ground(80, 64), 0.25f);
    rastello_setup_tri(s, g0.v(), g1.v(), g2.v());
    rastello_setup_tri(s, g1.v(), g3.v(), g2.v());
    drawn_bytes r;
    r.fused = f.ctx->early_fused != 0;
    g_run = f.ctx->early_stage->run;
    g_batches = 0;
    f.ctx->early_stage->run = counting_run;
    test_vertex v[3] = {at(0, 0, 0, 0), at(0, 0, 0, 0), at(0, 0, 0, 0)};
    for (int i = 0; i < 3; ++i)
        v[i] = at(c.x[i], c.y[i], c.absolute ? c.dz[i] : ground(c.x[i], c.y[i]) + c.dz[i], 0.3f * float(i) + 0.1f);
    for (auto &b : s->hidden_tests) b.skip = 0;  // tested, whatever the tests of the ground found
    for (auto &b : s->hidden_pixels) b.skip = 0;
    rastello_setup_tri(s, v[0].v(), v[1].v(), v[2].v());
    r.batches = g_batches;
    f.ctx->early_stage->run = g_run;
    r.colour = f.read(f.cbuf->texture);
    r.depth = f.read(f.zsbuf->texture);
    return r;
}

// A test that finds a triangle in front makes the next ones of its facing wait; the other
// facing's are still tried: a back face hidden behind the ground right after a front face
// drawn over it is dropped, in either order of facings.
TEST(RastelloSetup, HiddenTrianglesWaitByFacing) {
    for (int visible_order = 0; visible_order < 2; ++visible_order) {
        rastello_fixture f;
        f.framebuffer(PIPE_FORMAT_B8G8R8A8_UNORM, HW, HH, PIPE_FORMAT_Z24_UNORM_S8_UINT);
        f.raster(PIPE_RASTER_HALF_PIXEL_CENTER);
        f.fragment_shader("FRAG\nDCL IN[0], COLOR, COLOR\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]\nEND");
        pipe_depth_stencil_alpha_desc d{};
        d.depth = pipe_bits_set(pipe_bits_set(pipe_bits_set(0, PIPE_DEPTH_ENABLED, 1), PIPE_DEPTH_WRITEMASK, 1), PIPE_DEPTH_FUNC,
                                PIPE_FUNC_LESS);
        f.dsa(d);
        const uint32_t clear[4] = {0, 0, 0, 0};
        f.pipe->clear_buffers(f.pipe, PIPE_CLEAR_DEPTHSTENCIL | PIPE_CLEAR_COLOR0, clear, 1.0, 0);
        rastello_setup_context *s = f.begin(PIPE_PRIM_TRIANGLES);
        auto at = [](float x, float y, float dz) { return test_vertex(x, y, ground(x, y) + dz, 0.5f, 0.5f, 0.5f, 1); };
        const test_vertex g0 = at(0, 0, 0), g1 = at(80, 0, 0), g2 = at(0, 64, 0), g3 = at(80, 64, 0);
        rastello_setup_tri(s, g0.v(), g1.v(), g2.v());
        rastello_setup_tri(s, g1.v(), g3.v(), g2.v());
        ASSERT_NE(f.ctx->early_fused, 0);
        for (uint32_t k = 0; k < 2; ++k) s->hidden_tests[k] = s->hidden_pixels[k] = {};
        g_run = f.ctx->early_stage->run;
        f.ctx->early_stage->run = counting_run;
        const test_vertex a = at(10, 10, -0.1f), b = at(30, 12, -0.1f), c = at(14, 30, -0.1f);  // in front
        const test_vertex p = at(40, 10, 0.1f), q = at(60, 12, 0.1f), r = at(44, 30, 0.1f);    // behind
        g_batches = 0;
        if (visible_order) rastello_setup_tri(s, a.v(), c.v(), b.v());
        else rastello_setup_tri(s, a.v(), b.v(), c.v());
        EXPECT_NE(g_batches, 0u) << visible_order;
        g_batches = 0;
        if (visible_order) rastello_setup_tri(s, p.v(), q.v(), r.v());  // the other facing
        else rastello_setup_tri(s, p.v(), r.v(), q.v());
        EXPECT_EQ(g_batches, 0u) << visible_order;
        f.ctx->early_stage->run = g_run;
    }
}

TEST(RastelloSetup, HiddenTrianglesAreRejectedExactly) {
    for (pipe_format df : {PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_FORMAT_Z24X8_UNORM, PIPE_FORMAT_Z32_FLOAT})
        for (uint32_t func : {PIPE_FUNC_LESS, PIPE_FUNC_LEQUAL})
            for (const hidden_case &c : kHiddenCases) {
                const std::string what = std::string(c.name) + " " + util_format_get_desc(df)->name + " func " + std::to_string(func);
                const drawn_bytes with = draw_hidden_case(c, df, func, true, false), without = draw_hidden_case(c, df, func, false, false);
                const drawn_bytes plain = draw_hidden_case(c, df, func, true, true);
                EXPECT_EQ(plain.colour, without.colour) << what << " plain";
                EXPECT_EQ(plain.depth, without.depth) << what << " plain";
                EXPECT_EQ(plain.batches == 0, with.batches == 0) << what << " plain";
                EXPECT_TRUE(with.fused) << what;
                EXPECT_EQ(with.colour, without.colour) << what;
                EXPECT_EQ(with.depth, without.depth) << what;
                if (c.expect < 0) continue;
                EXPECT_NE(without.batches, 0u) << what;
                EXPECT_EQ(with.batches == 0, c.expect == 1) << what;
            }
}

}  // namespace
