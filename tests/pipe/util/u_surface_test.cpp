// Clear-value packing, CPU region copies and clears, blit-as-copy, pitched copies and fills,
// object descriptions and the draw-parameter utilities.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "mock_pipe.h"
#include "os/os_testing.h"
#include "pipe/p_refcount.h"
#include "pipe/util/u_describe.h"
#include "pipe/util/u_draw.h"
#include "pipe/util/u_pitched.h"
#include "pipe/util/u_surface.h"

namespace {

// Expected bytes are in memory order, lowest address first. In B5G6R5, red 1 gives 31 << 11 =
// 0xF800 and green 0.5 rounds to 32 << 5 = 0x0400, so the word 0xFC00 is stored as 00 fc. Inputs
// outside 0 to 1 clamp, as 1.5 does to 0xff, and the unused X byte is written as 0xff whatever
// alpha says.
TEST(PackColor, FormatsPackAsStored) {
    struct Case {
        pipe_format format;
        float rgba[4];
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {PIPE_FORMAT_B8G8R8A8_UNORM, {1, 0.5f, 0, 1}, {0x00, 0x80, 0xff, 0xff}},
        {PIPE_FORMAT_B5G6R5_UNORM, {1, 0.5f, 0, 1}, {0x00, 0xfc}},
        {PIPE_FORMAT_B8G8R8X8_UNORM, {-0.0f, 1.5f, 0.25f, 0}, {0x40, 0xff, 0x00, 0xff}},
        {PIPE_FORMAT_A8_UNORM, {0, 0, 0, 0.5f}, {0x80}},
        {PIPE_FORMAT_R8G8B8A8_UNORM, {1, 0, 0, 1}, {0xff, 0x00, 0x00, 0xff}},  // through the table
    };
    for (const Case &c : cases) {
        uint8_t out[16] = {};
        util_pack_color_value(c.rgba, c.format, out);
        // Only the bytes that the format occupies are compared; the 16-byte buffer is large enough
        // for the widest format here.
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.bytes.size()), c.bytes) << c.format;
    }
    float f[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    float out[4];
    // A 32-bit float format must store the input bits unchanged.
    util_pack_color_value(f, PIPE_FORMAT_R32G32B32A32_FLOAT, out);
    EXPECT_EQ(memcmp(out, f, 16), 0);
}

TEST(PackDepth, ValuesAndCombinedFormats) {
    // Here depth sits in the upper 24 bits, and the stencil byte below it is left zero.
    EXPECT_EQ(util_pack_depth_value(PIPE_FORMAT_S8_UINT_Z24_UNORM, 1.0), 0xffffff00u);
    // 0.5 x 65535 = 32767.5, which rounds up to 32768.
    EXPECT_EQ(util_pack_depth_value(PIPE_FORMAT_Z16_UNORM, 0.5), 32768u);
    EXPECT_EQ(util_pack_depth_value(PIPE_FORMAT_Z24_UNORM_S8_UINT, 0.0), 0u);
    EXPECT_EQ(util_pack_depth_value(PIPE_FORMAT_Z32_UNORM, 1.0), 0xffffffffu);
    // A format without depth packs to 0.
    EXPECT_EQ(util_pack_depth_value(PIPE_FORMAT_R8_UNORM, 0.5), 0u);
    // The float's bits fill the low word and stencil the lowest byte of the high word. A stencil
    // of 0x1ff is cut to 0xff, so it cannot spill into the unused bits.
    uint64_t v = util_pack_depth_stencil_value(PIPE_FORMAT_Z32_FLOAT_S8X24_UINT, 0.25, 0x1ff);
    float f = 0.25f;
    uint32_t bits;
    memcpy(&bits, &f, 4);
    EXPECT_EQ(v, uint64_t{bits} | uint64_t{0xff} << 32);
    EXPECT_EQ(util_pack_depth_stencil_value(PIPE_FORMAT_Z24_UNORM_S8_UINT, 1.0, 0x12), 0x12ffffffu);
}

// Fixture that owns every texture and surface its helpers create, so a test can use the raw
// pointers without releasing them. Its destructor also makes each test a check for leaked
// resources and for mappings left open.
struct Surfaces : ::testing::Test {
    mock_pipe m;
    std::vector<pipe_resource *> res;
    std::vector<pipe_surface *> surf;
    // More than one layer selects the array target. The reference belongs to the fixture.
    pipe_resource *tex(pipe_format f, uint32_t w, uint32_t h, uint32_t layers = 1) {
        res.push_back(m.texture(layers > 1 ? PIPE_TARGET_2D_ARRAY : PIPE_TARGET_2D, f, w, h, 1, layers));
        return res.back();
    }
    // Makes a level 0 surface in the resource's own format, covering layers first to last
    // inclusive.
    pipe_surface *surface(pipe_resource *r, uint16_t first = 0, uint16_t last = 0) {
        pipe_surface t{};
        t.format = r->format;
        t.u.tex.first_layer = first;
        t.u.tex.last_layer = last;
        surf.push_back(m.ctx.new_surface(&m.ctx, r, &t));
        return surf.back();
    }
    ~Surfaces() override {
        // Surfaces are released before their resources, and the live counts are read only after
        // both loops. The loops clear copies of the pointers, which is enough because the vectors
        // are not read again.
        for (auto *s : surf) pipe_surface_set_ref(&s, nullptr);
        for (auto *r : res) pipe_resource_set_ref(&r, nullptr);
        EXPECT_EQ(m.live_resources, 0);
        EXPECT_EQ(m.live_mappings, 0);
    }
};

TEST_F(Surfaces, DepthOnlyClearOfZ24S8KeepsStencilAndReadsFirst) {
    pipe_resource *r = tex(PIPE_FORMAT_Z24_UNORM_S8_UINT, 4, 2);
    // In this format the stencil is the top byte of each little-endian word, so pixel i gets
    // stencil 0x10 + i.
    for (int i = 0; i < 8; ++i) m.storage(r)[4 * i + 3] = static_cast<uint8_t>(0x10 + i);
    pipe_surface *s = surface(r);
    util_fill_depth_stencil(&m.ctx, s, PIPE_CLEAR_DEPTH, 1.0, 0, 1, 0, 2, 2);
    // The access flags 0x3 include reading, because depth and stencil share a word and the old
    // stencil has to be merged in. The box is x 1, y 0, z 0 with size 2x2x1.
    EXPECT_NE(m.calls("map_resource").back().find(",0x3,1,0,0,2,2,1)"), std::string::npos);
    uint32_t words[8];
    memcpy(words, m.storage(r), 32);
    EXPECT_EQ(words[0], 0x10000000u);  // outside the rectangle
    // Pixel 1 keeps its stencil 0x11 under the new depth 0xffffff. Word 5 is the same column in
    // row 1, as rows are four pixels wide.
    EXPECT_EQ(words[1], 0x11ffffffu);
    EXPECT_EQ(words[2], 0x12ffffffu);
    EXPECT_EQ(words[5], 0x15ffffffu);
    // Depth and stencil together: write-only, whole words.
    util_fill_depth_stencil(&m.ctx, s, PIPE_CLEAR_DEPTH | PIPE_CLEAR_STENCIL, 0.0, 7, 0, 0, 4, 2);
    EXPECT_NE(m.calls("map_resource").back().find(",0x2,0,0,0,4,2,1)"), std::string::npos);
    memcpy(words, m.storage(r), 32);
    for (uint32_t w : words) EXPECT_EQ(w, 0x07000000u);
    // Stencil only keeps depth.
    util_fill_depth_stencil(&m.ctx, s, PIPE_CLEAR_STENCIL, 0.5, 9, 0, 0, 1, 1);
    memcpy(words, m.storage(r), 4);
    // The stencil becomes 9 and the depth stays 0 from the clear before; the depth argument 0.5 is
    // ignored because only stencil was asked for.
    EXPECT_EQ(words[0], 0x09000000u);
}

// Rows long enough for the cache-line steps, with pixels left for the four-pixel and the
// single-pixel tails, starting off a line: every stencil byte stays, nothing outside changes.
TEST_F(Surfaces, DepthOnlyClearOfLongRowsKeepsEveryStencil) {
    constexpr uint32_t W = 72, H = 2, X = 1, CW = 70;  // 64 + 4 + 2 pixels cleared per row
    pipe_resource *r = tex(PIPE_FORMAT_Z24_UNORM_S8_UINT, W, H);
    // The byte pattern gives neighbouring pixels different stencils, so a stencil copied from the
    // wrong pixel would be noticed.
    for (uint32_t i = 0; i < W * H * 4; ++i) m.storage(r)[i] = static_cast<uint8_t>(i * 7 + 3);
    std::vector<uint32_t> before(W * H), after(W * H);
    memcpy(before.data(), m.storage(r), 4 * W * H);
    util_fill_depth_stencil(&m.ctx, surface(r), PIPE_CLEAR_DEPTH, 0.5, 0, X, 0, CW, H);
    memcpy(after.data(), m.storage(r), 4 * W * H);
    const uint32_t depth = util_pack_depth_value(PIPE_FORMAT_Z24_UNORM_S8_UINT, 0.5);
    for (uint32_t i = 0; i < W * H; ++i) {
        // The rectangle covers every row, so the column alone decides. Columns 1 to 70 are
        // cleared, and columns 0 and 71 guard the two edges.
        const bool inside = i % W >= X && i % W < X + CW;
        EXPECT_EQ(after[i], inside ? (before[i] & 0xFF000000u) | depth : before[i]) << "pixel " << i;
    }
}

// The surface covers layers 1 and 2 of three, so layer 0 shows that the clear starts at the
// surface's first layer.
TEST_F(Surfaces, ColorClearFillsEveryLayerOfTheRectangle) {
    pipe_resource *r = tex(PIPE_FORMAT_B8G8R8A8_UNORM, 4, 4, 3);
    pipe_surface *s = surface(r, 1, 2);
    float color[4] = {1, 0.5f, 0, 1};
    uint32_t c[4];
    // The clear colour travels as four raw 32-bit words, and the surface format decides how they
    // are read: as floats for this UNORM format, as integers for the R32_UINT surface further
    // down.
    memcpy(c, color, 16);
    util_fill_render_target(&m.ctx, s, c, 1, 1, 2, 2);
    // Reads one pixel from packed storage: 16 bytes per row and 4 x 16 = 64 bytes per layer.
    auto at = [&](int layer, int x, int y) {
        uint32_t v;
        memcpy(&v, m.storage(r) + layer * 64 + y * 16 + x * 4, 4);
        return v;
    };
    EXPECT_EQ(at(0, 1, 1), 0u);
    // Blue is the lowest byte, so red 1, green 0.5, blue 0 and alpha 1 read back as 0xffff8000.
    EXPECT_EQ(at(1, 1, 1), 0xffff8000u);
    EXPECT_EQ(at(2, 2, 2), 0xffff8000u);
    EXPECT_EQ(at(1, 3, 1), 0u);
    pipe_resource *ir = tex(PIPE_FORMAT_R32_UINT, 2, 1);
    pipe_surface *is = surface(ir);
    uint32_t ic[4] = {77, 0, 0, 0};
    util_fill_render_target(&m.ctx, is, ic, 0, 0, 2, 1);
    // Byte 4 is the low byte of the second pixel, which shows that the integer 77 was stored
    // without conversion and across the full width.
    EXPECT_EQ(m.storage(ir)[4], 77);
}

TEST_F(Surfaces, RegionCopyBetweenBuffersAndTextures) {
    res.push_back(m.buffer(32));
    pipe_resource *a = res.back();
    res.push_back(m.buffer(32));
    pipe_resource *b = res.back();
    for (int i = 0; i < 32; ++i) m.storage(a)[i] = static_cast<uint8_t>(i);
    // For buffers, x and width count bytes: bytes 4 to 9 land at 10 to 15, and the bytes on either
    // side must stay 0.
    pipe_region box{4, 0, 0, 6, 1, 1};
    util_copy_region_cpu(&m.ctx, b, 0, 10, 0, 0, a, 0, &box);
    EXPECT_EQ(m.storage(b)[9], 0);
    EXPECT_EQ(m.storage(b)[10], 4);
    EXPECT_EQ(m.storage(b)[15], 9);
    EXPECT_EQ(m.storage(b)[16], 0);
    pipe_resource *t1 = tex(PIPE_FORMAT_R8G8B8A8_UNORM, 4, 4), *t2 = tex(PIPE_FORMAT_R8G8B8A8_UNORM, 4, 4);
    for (int i = 0; i < 64; ++i) m.storage(t1)[i] = static_cast<uint8_t>(i);
    pipe_region tb{1, 1, 0, 2, 2, 1};
    util_copy_region_cpu(&m.ctx, t2, 0, 0, 0, 0, t1, 0, &tb);
    // Source pixel (1,1) starts at byte 16 + 4 = 20, and the row below it at 36. They arrive at
    // the start of destination rows 0 and 1.
    EXPECT_EQ(m.storage(t2)[0], 20);
    EXPECT_EQ(m.storage(t2)[16], 36);
    // A null destination is accepted and must simply return.
    util_copy_region_cpu(&m.ctx, nullptr, 0, 0, 0, 0, t1, 0, &tb);
}

TEST_F(Surfaces, BlitAsCopyOnlyForPlainCopies) {
    pipe_resource *a = tex(PIPE_FORMAT_R8G8B8A8_UNORM, 8, 8), *b = tex(PIPE_FORMAT_R8G8B8A8_UNORM, 8, 8);
    // This request is a plain copy: equal box sizes, the same format on both sides, a full colour
    // mask and both boxes inside their textures.
    pipe_blit_request req{};
    req.dst = {b, 0, {0, 0, 0, 4, 4, 1}, PIPE_FORMAT_R8G8B8A8_UNORM};
    req.src = {a, 0, {2, 2, 0, 4, 4, 1}, PIPE_FORMAT_R8G8B8A8_UNORM};
    req.mask = PIPE_MASK_RGBA;
    EXPECT_TRUE(util_try_blit_as_copy(&m.ctx, &req));
    EXPECT_EQ(m.count("copy_resource_region"), 1u);
    struct Variation { const char *what; void (*change)(pipe_blit_request *); };
    // Each variation changes one property of the accepted request, so a refusal can only come from
    // that property. In the "outside" case the source spans x 6 to 10 in a texture 8 wide.
    const Variation no[] = {
        {"scaled", [](pipe_blit_request *r) { r->dst.box.width = 8; }},
        {"linear", [](pipe_blit_request *r) { r->filter = PIPE_TEX_FILTER_LINEAR; }},
        {"scissor", [](pipe_blit_request *r) { r->scissor_enable = 1; }},
        {"alpha blend", [](pipe_blit_request *r) { r->alpha_blend = 1; }},
        {"other format", [](pipe_blit_request *r) { r->src.format = PIPE_FORMAT_B8G8R8A8_UNORM; }},
        {"outside", [](pipe_blit_request *r) { r->src.box.x = 6; }},
        {"partial mask", [](pipe_blit_request *r) { r->mask = PIPE_MASK_R; }},
    };
    for (const Variation &v : no) {
        pipe_blit_request r = req;
        v.change(&r);
        EXPECT_FALSE(util_try_blit_as_copy(&m.ctx, &r)) << v.what;
    }
    // The count is still the one from the accepted request, so no refusal issued a copy before
    // returning false.
    EXPECT_EQ(m.count("copy_resource_region"), 1u);
}

TEST(Pitched, CopiesAndFills) {
    // DXT1: 4x4 blocks of 8 bytes; a width of 6 is two blocks per row.
    std::vector<uint8_t> src(64), dst(64, 0xEE);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
    // Two blocks of 8 bytes make a row of 16 bytes, and a height of 4 is a single block row. Byte
    // 16 therefore keeps its filler although the stride is 32.
    util_copy_pixel_rect(dst.data(), PIPE_FORMAT_DXT1_RGB, 32, 0, 0, 6, 4, src.data(), 32, 0, 0);
    EXPECT_EQ(dst[15], 15);
    EXPECT_EQ(dst[16], 0xEE);
    // A negative source stride walks up from |stride| x row.
    std::vector<uint8_t> rows = {1, 1, 2, 2, 3, 3}, out(4);
    // Source row 2 with stride -2 starts at byte 2 x 2 = 4, giving 3,3, and the next row steps
    // back to byte 2, giving 2,2.
    util_copy_pixel_rect(out.data(), PIPE_FORMAT_R8_UNORM, 2, 0, 0, 2, 2, rows.data() + 0, -2, 0, 2);
    EXPECT_EQ(out, (std::vector<uint8_t>{3, 3, 2, 2}));
    uint32_t px = 0xAABBCCDD;
    std::vector<uint8_t> box(32, 0);
    // A depth of zero writes nothing, even with a valid width and height.
    util_fill_box_layers(box.data(), PIPE_FORMAT_R8G8B8A8_UNORM, 8, 16, 2, 2, 0, &px);
    EXPECT_EQ(box, std::vector<uint8_t>(32, 0));
    // One pixel per row, with rows 8 bytes and layers 16 bytes apart, hits bytes 0, 8, 16 and 24,
    // which are words 0, 2, 4 and 6. The words between them must stay zero.
    util_fill_box_layers(box.data(), PIPE_FORMAT_R8G8B8A8_UNORM, 8, 16, 1, 2, 2, &px);
    uint32_t w[8];
    memcpy(w, box.data(), 32);
    EXPECT_EQ(w[0], px);
    EXPECT_EQ(w[1], 0u);
    EXPECT_EQ(w[2], px);
    EXPECT_EQ(w[6], px);
    util_copy_box_layers(box.data(), PIPE_FORMAT_R8_UNORM, 1, 1, 1, 1, 0, src.data(), 1, 1);
    // 0xDD is the low byte of the earlier fill, so the copy of depth zero left it alone.
    EXPECT_EQ(box[0], 0xDD);
}

TEST(Describe, TextsForEachKindAndTruncation) {
    mock_pipe m;
    pipe_resource *t2d = m.texture(PIPE_TARGET_2D, PIPE_FORMAT_B8G8R8A8_UNORM, 256, 128, 1, 1, 0, 8);
    pipe_resource *buf = m.buffer(100);
    pipe_resource *arr = m.texture(PIPE_TARGET_2D_ARRAY, PIPE_FORMAT_R8_UNORM, 4, 4, 1, 2);
    pipe_resource *cube = m.texture(PIPE_TARGET_CUBE, PIPE_FORMAT_R8_UNORM, 8, 8, 1, 6, 0, 3);
    char text[256];
    util_describe_resource(text, sizeof text, t2d);
    EXPECT_STREQ(text, "pipe_texture2d<256,128,b8g8r8a8_unorm,8>");
    util_describe_resource(text, sizeof text, buf);
    EXPECT_STREQ(text, "pipe_buffer<100>");
    util_describe_resource(text, sizeof text, arr);
    // Array textures have no text of their own and fall back to a generic one carrying the
    // target's number.
    EXPECT_STREQ(text, "pipe_martian_resource<7>");
    pipe_surface st{};
    st.u.tex.level = 2;
    st.u.tex.last_layer = 5;
    pipe_surface *s = m.ctx.new_surface(&m.ctx, cube, &st);
    util_describe_surface(text, sizeof text, s);
    // A surface's text nests that of its resource and adds the level and the first and last layer.
    EXPECT_STREQ(text, "pipe_surface<pipe_texture_cube<8,8,r8_unorm,3>,2,0,5>");
    char small[8];
    memset(small, 'x', sizeof small);
    // A size of 5 leaves room for four characters and the terminator, and the byte just after must
    // not be touched.
    util_describe_surface(small, 5, s);
    EXPECT_STREQ(small, "pipe");
    EXPECT_EQ(small[5], 'x');
    util_describe_object(text, sizeof text, s);
    EXPECT_STREQ(text, "pipe_object");
    pipe_surface_set_ref(&s, nullptr);
    for (auto *r : {t2d, buf, arr, cube}) pipe_resource_set_ref(&r, nullptr);
}

TEST(DrawUtils, MaxIndexIndirectAndSlotMask) {
    mock_pipe m;
    // The diagnostics of the refused cases below are for developers: no log text.
    os_test_clear_debug_output();
    pipe_resource *vb = m.buffer(100);
    pipe_vertex_buffer_binding slots[PIPE_MAX_VERTEX_BUFFERS] = {};
    uint32_t mask = 0;
    pipe_vertex_buffer_binding b{16, 0, vb, nullptr};
    util_assign_vertex_buffers_mask(slots, &mask, &b, 0, 1);
    EXPECT_EQ(mask, 1u);
    pipe_vertex_attribute a{0, 0, 0, PIPE_FORMAT_R32G32B32_FLOAT};
    pipe_draw_request req;
    util_draw_init_request(&req);
    // Each element needs 12 bytes at a stride of 16: (100 - 12) / 16 = 5, so indices 0 to 5 fit
    // and the result is 6, a count rather than the highest index.
    EXPECT_EQ(util_draw_max_index(slots, &a, 1, &req), 6u);
    // Six elements (0..5) of instance data: instance i reads base + i / divisor, and a draw
    // whose last instance reads past element 5 is refused.
    struct instanced {
        uint32_t divisor, base, count;
        bool fits;
    };
    // With divisor 3 and base 2, twelve instances end at element 2 + 11 / 3 = 5, which still fits.
    // A thirteenth reads 2 + 12 / 3 = 6 and is refused.
    for (const instanced &t : {instanced{1, 0, 6, true}, instanced{1, 0, 7, false}, instanced{3, 0, 18, true},
                               instanced{3, 0, 19, false}, instanced{3, 2, 12, true}, instanced{3, 2, 13, false},
                               instanced{1, 5, 1, true}, instanced{1, 6, 1, false}}) {
        a.instance_divisor = t.divisor;
        req.start_instance = t.base;
        req.instance_count = t.count;
        // Instance data puts no limit on the vertex index, so a draw that fits returns all ones,
        // while a refused one returns 0.
        EXPECT_EQ(util_draw_max_index(slots, &a, 1, &req), t.fits ? 0xFFFFFFFFu : 0u)
            << t.divisor << " " << t.base << " " << t.count;
    }
    a.instance_divisor = 1;
    req.start_instance = 0;
    req.instance_count = 7;
    // The attribute now starts past the end of the 100-byte buffer, so not even one element fits.
    a.src_offset = 200;
    EXPECT_EQ(util_draw_max_index(slots, &a, 1, &req), 0u);
    // A null binding array unbinds the whole range, clearing both the mask bits and the buffer
    // pointers.
    util_assign_vertex_buffers_mask(slots, &mask, nullptr, 0, 32);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(slots[0].buffer, nullptr);

    // Without indices, the words are count, instance count, start and start instance. An indexed
    // draw has the index bias in fourth place and its start instance in a fifth word, so the same
    // data is read both ways.
    uint32_t args[5] = {3, 2, 1, 9, 4};
    memcpy(m.storage(vb) + 8, args, sizeof args);
    util_draw_init_request(&req);
    req.indirect = vb;
    req.indirect_offset = 8;
    util_draw_indirect(&m.ctx, &req);
    ASSERT_EQ(m.draws.size(), 1u);
    EXPECT_EQ(m.draws[0].count, 3u);
    EXPECT_EQ(m.draws[0].instance_count, 2u);
    EXPECT_EQ(m.draws[0].start, 1u);
    EXPECT_EQ(m.draws[0].start_instance, 9u);
    // The arguments are read on the CPU and issued as a direct draw, so the indirect buffer must
    // not be passed on.
    EXPECT_EQ(m.draws[0].indirect, nullptr);
    // Only the four words of a non-indexed draw are mapped, 16 bytes from offset 8.
    EXPECT_NE(m.calls("map_resource").back().find(",8,0,0,16,1,1)"), std::string::npos);
    req.indexed = 1;
    util_draw_indirect(&m.ctx, &req);
    EXPECT_EQ(m.draws[1].index_bias, 9);
    EXPECT_EQ(m.draws[1].start_instance, 4u);
    req.indirect_offset = 90;  // 20 bytes would run past the buffer
    util_draw_indirect(&m.ctx, &req);
    // 90 + 20 = 110 exceeds the 100 bytes of the buffer, so the draw is dropped and the count
    // stays at two.
    EXPECT_EQ(m.draws.size(), 2u);
    EXPECT_EQ(os_test_debug_output(), "");
    pipe_resource_set_ref(&vb, nullptr);
}

}  // namespace
