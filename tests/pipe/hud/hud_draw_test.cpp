// Drawing on Rastello: number formatting, where panes and graphs land in the frame, and the
// application's state after the overlay.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "pipe/display/display_memory.h"
#include "pipe/format/u_format.h"
#include "pipe/hud/hud_context.h"
#include "pipe/p_refcount.h"
#include "pipe/rastello/rastello_driver.h"
#include "pipe/util/cso_binder.h"

namespace {

// Checks the overlay from the text of one number up to whole frames. hud_fixture owns a Rastello
// driver, context, binder and a target filled with red; create_overlay builds an overlay from
// environment variables; the tests then draw and look at the pixels read back, the binder's state
// or the list of panes. The clock is global, so tests that install the fake one set it back to
// null at their end. An overlay is destroyed inside the fixture's lifetime, because it was created
// on the fixture's context and binder.
TEST(HudDraw, FormatNumber) {
    struct {
        uint64_t value, max;
        uint32_t kind;
        const char *text;
    } cases[] = {
        {1500, 2000, 0, "1.5 k"}, {100, 100, 0, "100%"}, {2048, 10, 4, "2 KB"},    {33, 10, 0, "33"},
        {0, 100, 0, "0%"},        {20, 100, 0, "20%"},   {5, 10, 0, "5"},          {1234, 10, 5, "1.23 ms"},
        {3, 10, 3, "3%"},         {2345678, 10, 6, "2.35 MHz"}, {2500000, 10, 6, "2.5 MHz"}, {UINT64_MAX, 10, 0, "18.4 E"},
    };
    // The expected texts keep three significant digits and drop trailing zeros: 2345678 gives 2.35
    // MHz, 2500000 gives 2.5 MHz. Kind 4 divides by 1024 (2048 is 2 KB), the other scaled kinds by
    // 1000. For kind 0 the maximum matters as well: 20 of 100 is a percentage, 5 of 10 a plain
    // number.
    for (const auto &c : cases) {
        char out[128];
        const size_t n = hud_format_number(c.value, c.max, c.kind, out);
        EXPECT_STREQ(out, c.text) << c.value;
        // The returned length leaves out the terminating zero.
        EXPECT_EQ(n, strlen(c.text));
    }
}

TEST(HudDraw, GlyphRecordsFillTheirCells) {
    // The filler 0xAA is neither 0 nor 255, so a byte that the glyph writer skips fails the loop
    // below.
    std::vector<uint8_t> cell(8 * 14, 0xAA);
    hud_put_glyph(cell.data(), 8, 'I');
    for (uint8_t v : cell) EXPECT_TRUE(v == 0 || v == 255);
    EXPECT_EQ(cell[0 * 8 + 3], 0);  // the top row stays empty
    EXPECT_EQ(cell[6 * 8 + 3], 255);  // the stem of the I
    hud_put_glyph(cell.data(), 8, 200);  // codes above 127 have a glyph too
    EXPECT_EQ(cell[1 * 8 + 1], 255);
}

uint64_t g_now = 0;
// Each reading moves time on by 1000 us, so two readings never show the same time. The count
// carries over from test to test; only differences between readings mean anything.
uint64_t fake_clock() { return g_now += 1000; }

struct hud_fixture {
    // Members are initialised in declaration order and each of these four uses the one above it,
    // so their order must stay.
    display_memory_ops *ops = display_memory_create();
    pipe_driver *driver = rastello_create_driver(&ops->base);
    pipe_context *pipe = driver->new_context(driver, nullptr);
    cso_binder *binder = cso_binder_new(pipe);
    pipe_resource *target = nullptr;
    uint32_t w, h;

    hud_fixture(uint32_t width, uint32_t height) : w(width), h(height) {
        pipe_resource t{};
        t.target = PIPE_TARGET_2D;
        t.format = PIPE_FORMAT_R8G8B8A8_UNORM;
        t.width = w;
        t.height = h;
        t.depth = 1;
        t.array_size = 1;
        t.bind = PIPE_BIND_RENDER_TARGET | PIPE_BIND_SAMPLER_VIEW;
        target = driver->new_resource(driver, &t);
        fill(0xFF0000FFu);  // opaque red, bytes R G B A
    }
    ~hud_fixture() {
        // The target and binder go while the context still exists, and the context goes before the
        // driver that made it.
        pipe_resource_set_ref(&target, nullptr);
        cso_binder_free(binder);
        pipe->destroy_context(pipe);
        driver->destroy_driver(driver);
    }
    void fill(uint32_t abgr) {
        pipe_mapping *m = nullptr;
        const pipe_region box{0, 0, 0, int32_t(w), int32_t(h), 1};
        auto *p = static_cast<uint8_t *>(pipe->map_resource(pipe, target, 0, PIPE_MAP_WRITE, &box, &m));
        ASSERT_NE(p, nullptr);
        // Rows lie m->stride bytes apart, which may be more than w * 4. On a little-endian host
        // the copy puts the low byte first, so 0xFF0000FF is stored as FF 00 00 FF: red, opaque.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) memcpy(p + y * m->stride + x * 4, &abgr, 4);
        pipe->unmap_resource(pipe, m);
    }
    std::vector<uint32_t> read() {
        // Drawing may still be queued in the context; flushing first makes the mapping show the
        // finished frame.
        pipe->flush_context(pipe, nullptr, 0);
        std::vector<uint32_t> px(size_t(w) * h);
        pipe_mapping *m = nullptr;
        const pipe_region box{0, 0, 0, int32_t(w), int32_t(h), 1};
        auto *p = static_cast<uint8_t *>(pipe->map_resource(pipe, target, 0, PIPE_MAP_READ, &box, &m));
        // ASSERT macros need a function that returns void, so this one records the failure and
        // returns zeroed pixels by hand.
        EXPECT_NE(p, nullptr);
        if (!p) return px;
        // Padding after each row is dropped here, so callers index the result as y * w + x.
        for (uint32_t y = 0; y < h; ++y) memcpy(&px[size_t(y) * w], p + y * m->stride, size_t(w) * 4);
        pipe->unmap_resource(pipe, m);
        return px;
    }
};

uint8_t red_of(uint32_t p) { return uint8_t(p); }
uint8_t green_of(uint32_t p) { return uint8_t(p >> 8); }

hud_overlay *create_overlay(pipe_context *pipe, cso_binder *binder, const char *config, const char *period) {
    // The variables exist only during creation, so no later test inherits this configuration.
    setenv("TARSINE_HUD", config, 1);
    setenv("TARSINE_HUD_PERIOD", period, 1);
    hud_overlay *hud = hud_overlay_create(pipe, binder);
    unsetenv("TARSINE_HUD");
    unsetenv("TARSINE_HUD_PERIOD");
    return hud;
}

TEST(HudDraw, PaneLandsFromTheUpperLeftOverTheImage) {
    hud_set_clock(fake_clock);
    // The same coordinates are checked at both widths: the pane's place must not depend on how
    // wide the target is.
    for (uint32_t size : {320u, 400u}) {
        hud_fixture f(size, 240);
        hud_overlay *hud = create_overlay(f.pipe, f.binder, "fps", "1000");
        ASSERT_NE(hud, nullptr);
        hud_graph *g = hud->first_pane->first_graph;
        // These must be the only values in the graph: five vertices two pixels apart, with the
        // newest at 258, put the oldest at 258 - 4 x 2 = 250.
        for (int i = 0; i < 5; ++i) hud_push_value(g, 5);  // y = 109 - 5 x 9.8 = 60
        hud_overlay_draw(hud, f.target);
        const auto px = f.read();
        auto at = [&](uint32_t x, uint32_t y) { return px[size_t(y) * f.w + x]; };
        // Background: black at alpha 0.666 over opaque red leaves about a third of the red.
        EXPECT_NEAR(red_of(at(100, 40)), 85, 3);
        // 255 x (1 - 0.666) is about 85.2; the tolerance of 3 leaves room for rounding.
        EXPECT_NEAR(red_of(at(12, 100)), 85, 3);
        // Outside the pane (and its labels and legend) the image is untouched.
        EXPECT_EQ(at(5, 5), 0xFF0000FFu);
        EXPECT_EQ(at(100, 5), 0xFF0000FFu);
        EXPECT_EQ(at(100, 200), 0xFF0000FFu);
        EXPECT_EQ(at(5, 60), 0xFF0000FFu);
        // The newest value at inner left + 2 x ring length - 5 = 258, drawn in green.
        auto green_in_column = [&](uint32_t x) {
            // The line is expected at row 60, so two rows either way are accepted.
            for (uint32_t y = 58; y <= 62; ++y)
                if (green_of(at(x, y)) > 200 && red_of(at(x, y)) < 50) return true;
            return false;
        };
        // (the strip's last vertex; a line leaves out its final pixel, so 257 is the last lit).
        EXPECT_TRUE(green_in_column(257));
        EXPECT_FALSE(green_in_column(258));
        EXPECT_TRUE(green_in_column(252));
        EXPECT_TRUE(green_in_column(250));
        EXPECT_FALSE(green_in_column(249));  // only 5 values: the strip starts at 250
        // Axis label "0" right of the pane (white glyph pixels from the font) and its dark box.
        uint32_t white = 0;
        // This range is one 8 x 14 glyph cell, 112 pixels. Plain target red has no green and is
        // not counted. Between 9 and 59 bright pixels means a glyph was drawn, neither an empty
        // cell nor a solid block.
        for (uint32_t y = 102; y < 116; ++y)
            for (uint32_t x = 263; x < 271; ++x) white += red_of(at(x, y)) > 200 && green_of(at(x, y)) > 200;
        EXPECT_GT(white, 8u);
        EXPECT_LT(white, 60u);
        EXPECT_NEAR(red_of(at(263, 102)), 85, 3);
        // The legend box of the graph, below the pane.
        EXPECT_GT(green_of(at(18, 119)), 200);
        hud_overlay_destroy(hud);
    }
    hud_set_clock(nullptr);
}

TEST(HudDraw, ApplicationStateIsRestored) {
    hud_set_clock(fake_clock);
    hud_fixture f(320, 240);
    hud_overlay *hud = create_overlay(f.pipe, f.binder, "fps+cpu,.dfps;fps", "0");
    ASSERT_NE(hud, nullptr);
    // The application's own framebuffer, viewport, shaders and constants.
    pipe_surface templ{};
    templ.format = f.target->format;
    pipe_surface *surf = f.pipe->new_surface(f.pipe, f.target, &templ);
    pipe_framebuffer_desc fb{};
    fb.width = 320;
    fb.height = 240;
    fb.nr_cbufs = 1;
    fb.cbufs[0] = surf;
    cso_bind_framebuffer(f.binder, &fb);
    const pipe_viewport_transform vp{{3, 4, 5}, {6, 7, 8}};
    cso_bind_viewport(f.binder, &vp);
    void *fs = reinterpret_cast<void *>(hud->fs_text);  // any live shader of the context
    cso_bind_fragment_shader(f.binder, fs);
    const float consts[4] = {1, 2, 3, 4};
    pipe_constant_binding cb{};
    cb.user_buffer = consts;
    cb.buffer_size = sizeof(consts);
    cso_bind_constant_buffer(f.binder, PIPE_SHADER_VERTEX, 0, &cb);
    // A null binding has to come back as null too, not as the shader the overlay drew with.
    cso_bind_vertex_shader(f.binder, nullptr);
    for (int frame = 0; frame < 3; ++frame) hud_overlay_draw(hud, f.target);
    EXPECT_EQ(f.binder->framebuffer.cbufs[0], surf);
    EXPECT_EQ(f.binder->framebuffer.width, 320u);
    EXPECT_EQ(memcmp(&f.binder->viewport, &vp, sizeof(vp)), 0);
    EXPECT_EQ(f.binder->fragment_shader, fs);
    EXPECT_EQ(f.binder->vertex_shader, nullptr);
    // The pointer itself is compared, so the binding must lead back to the application's own array
    // and not to a copy.
    EXPECT_EQ(f.binder->constant_buffers[PIPE_SHADER_VERTEX].user_buffer, consts);
    // The test bound no views, so any count above zero would be left over from the overlay.
    EXPECT_EQ(f.binder->fragment_view_count, 0u);
    // Values came in every frame after the first.
    EXPECT_EQ(hud->first_pane->first_graph->point_count, 2u);
    pipe_framebuffer_desc none{};
    // The fragment shader bound above belongs to the overlay and the framebuffer refers to surf,
    // so both are unbound before their owners let go of them.
    cso_bind_framebuffer(f.binder, &none);
    cso_bind_fragment_shader(f.binder, nullptr);
    pipe_surface_set_ref(&surf, nullptr);
    hud_overlay_destroy(hud);
    hud_set_clock(nullptr);
}

TEST(HudDraw, RastelloQueriesJoinTheLayout) {
    hud_fixture f(640, 480);
    hud_overlay *hud = create_overlay(f.pipe, f.binder, "cpu,fps;primitives-generated", "0.5");
    ASSERT_NE(hud, nullptr);
    std::vector<hud_pane *> panes;
    for (hud_pane *p = hud->first_pane; p; p = p->next) panes.push_back(p);
    ASSERT_EQ(panes.size(), 3u);
    // Left, top, right, bottom. A comma puts the next pane below (110 + 42 = 152), a semicolon
    // starts a new column (261 + 56 = 317). Each pane is 251 wide and 100 high.
    const uint32_t expect[3][4] = {{10, 10, 261, 110}, {10, 152, 261, 252}, {317, 10, 568, 110}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(panes[i]->left, expect[i][0]);
        EXPECT_EQ(panes[i]->top, expect[i][1]);
        EXPECT_EQ(panes[i]->right, expect[i][2]);
        EXPECT_EQ(panes[i]->bottom, expect[i][3]);
    }
    // The dashes of the configured name become spaces in the graph's name.
    EXPECT_STREQ(panes[2]->first_graph->name, "primitives generated");
    hud_set_clock(fake_clock);
    for (int i = 0; i < 4; ++i) hud_overlay_draw(hud, f.target);  // the query ring runs on Rastello
    hud_set_clock(nullptr);
    hud_overlay_destroy(hud);
}

TEST(HudDraw, NoOverlayWithoutConfiguration) {
    hud_fixture f(64, 64);
    unsetenv("TARSINE_HUD");
    // An unset variable and an empty one both mean no overlay.
    EXPECT_EQ(hud_overlay_create(f.pipe, f.binder), nullptr);
    setenv("TARSINE_HUD", "", 1);
    EXPECT_EQ(hud_overlay_create(f.pipe, f.binder), nullptr);
    unsetenv("TARSINE_HUD");
    // Drawing accepts the null that creation returned, so a caller need not test for it.
    hud_overlay_draw(nullptr, f.target);
}

}  // namespace
