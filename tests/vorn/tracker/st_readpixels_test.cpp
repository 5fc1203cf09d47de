// glReadPixels through the tracker: the software read, and the driver-blit path of drivers
// that prefer it, give the same rows, bottom row first.
#include <gtest/gtest.h>

#include <vector>

#include "dispatch/dispatch_protos.h"
#include "pipe/p_driver.h"
#include "st_fixture.h"
#include "vorn/main/readpix.h"
#include "vorn/tracker/st_cb_readpixels.h"

namespace {

int32_t (*g_real_query_cap)(pipe_driver *, pipe_cap);
int32_t prefer_blits(pipe_driver *d, pipe_cap cap) {
    return cap == PIPE_CAP_BLIT_TRANSFERS ? 1 : g_real_query_cap(d, cap);
}
uint32_t g_blits;
void (*g_real_blit)(pipe_context *, const pipe_blit_desc *);
void counting_blit(pipe_context *p, const pipe_blit_desc *b) {
    ++g_blits;
    g_real_blit(p, b);
}

constexpr uint32_t kMask =
    (1u << ST_ATTACHMENT_FRONT_LEFT) | (1u << ST_ATTACHMENT_BACK_LEFT) | (1u << ST_ATTACHMENT_DEPTH_STENCIL);

// Clears a 6 x 4 window blue with a green bottom row and reads it back as RGBA bytes and as
// the window's own BGRA layout, counting the driver blits.
std::vector<uint8_t> read_window(bool driver_blits, GLenum format, uint32_t *blits) {
    st_fixture f;
    g_real_query_cap = f.driver->query_cap;
    if (driver_blits) f.driver->query_cap = prefer_blits;
    st_context_public *c = f.make(f.request());
    f.driver->query_cap = g_real_query_cap;
    std::vector<uint8_t> out(6 * 4 * 4, 0xEE);
    if (c == nullptr) return out;
    test_drawable d(f.driver, kMask, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, 6, 4);
    EXPECT_TRUE(st_get_entry_table()->bind_context(st_get_entry_table(), c, &d.base, &d.base));
    g_real_blit = c->pipe->blit;
    c->pipe->blit = counting_blit;
    g_blits = 0;
    _vorn_ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    _vorn_Clear(GL_COLOR_BUFFER_BIT);
    _vorn_Scissor(0, 0, 6, 1);
    _vorn_Enable(GL_SCISSOR_TEST);
    _vorn_ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    _vorn_Clear(GL_COLOR_BUFFER_BIT);
    const uint32_t before = g_blits;
    _vorn_ReadPixels(0, 0, 6, 4, format, GL_UNSIGNED_BYTE, out.data());
    *blits = g_blits - before;
    EXPECT_EQ(f.st(c)->ctx->error_value, GLenum{GL_NO_ERROR});
    c->pipe->blit = g_real_blit;
    return out;
}

TEST(ReadPixels, SoftwareAndDriverPathsGiveTheBottomRowFirst) {
    std::vector<uint8_t> want(6 * 4 * 4);
    for (size_t px = 0; px < 24; ++px) {
        const bool bottom = px < 6;
        const uint8_t rgba[4] = {0, uint8_t(bottom ? 255 : 0), uint8_t(bottom ? 0 : 255), 255};
        for (int k = 0; k < 4; ++k) want[px * 4 + k] = rgba[k];
    }
    uint32_t blits = 0;
    EXPECT_EQ(read_window(false, GL_RGBA, &blits), want);
    EXPECT_EQ(blits, 0u);
    // A driver preferring blits converts RGBA bytes itself; the window's own layout is
    // already a plain copy and stays on the software path.
    EXPECT_EQ(read_window(true, GL_RGBA, &blits), want);
    EXPECT_EQ(blits, 1u);
    std::vector<uint8_t> bgra = want;
    for (size_t px = 0; px < 24; ++px) std::swap(bgra[px * 4], bgra[px * 4 + 2]);
    EXPECT_EQ(read_window(true, GL_BGRA, &blits), bgra);
    EXPECT_EQ(blits, 0u);
}

TEST(ReadPixels, SamplerTwinsOfTheSourceFormat) {
    struct row {
        pipe_format in, out;
    };
    for (const row &r : {row{PIPE_FORMAT_B8G8R8A8_SRGB, PIPE_FORMAT_B8G8R8A8_UNORM},
                         row{PIPE_FORMAT_L16_FLOAT, PIPE_FORMAT_R16_FLOAT}, row{PIPE_FORMAT_L8A8_UNORM, PIPE_FORMAT_R8A8_UNORM},
                         row{PIPE_FORMAT_I16_SNORM, PIPE_FORMAT_R16_SNORM}, row{PIPE_FORMAT_LATC2_UNORM, PIPE_FORMAT_NONE},
                         row{PIPE_FORMAT_L8_SRGB, PIPE_FORMAT_R8_UNORM}, row{PIPE_FORMAT_R32_UINT, PIPE_FORMAT_R32_UINT}})
        EXPECT_EQ(st_readback_source_format(r.in), r.out) << r.in;
}

}  // namespace
