// glWindowPos and glRasterPos.
#include <gtest/gtest.h>

#include "ff_fixture.h"

namespace {

using RasterPos = FFTest;

TEST_F(RasterPos, WindowPosDepthAndColours) {
    // A window-space z is clamped to [0, 1] before the depth range is applied: z = 2 counts as 1
    // and gives 0.25 + 1 * 0.5 = 0.75, and z = -1 counts as 0 and gives 0.25.
    ff_context c;
    _vorn_DepthRange(0.25, 0.75);
    _vorn_WindowPos3f(1, 2, 2);
    EXPECT_EQ(c.ctx->raster.raster_pos[2], 0.75f);
    _vorn_WindowPos3f(1, 2, -1);
    EXPECT_EQ(c.ctx->raster.raster_pos[2], 0.25f);
    c.ctx->raster.raster_pos_valid = 0;
    _vorn_WindowPos2i(5, 7);
    EXPECT_EQ(c.ctx->raster.raster_pos[0], 5.0f);
    EXPECT_EQ(c.ctx->raster.raster_pos[1], 7.0f);
    EXPECT_EQ(c.ctx->raster.raster_pos[3], 1.0f);
    EXPECT_TRUE(c.ctx->raster.raster_pos_valid);
    float *col = c.ctx->current_attribs[VERT_ATTRIB_COLOR0];
    // Red 2 and green -1 lie outside [0, 1], so the raster colour must hold them clamped to 1 and
    // 0, while the texture coordinate 5 is copied as it is.
    col[0] = 2;
    col[1] = -1;
    c.ctx->current_attribs[VERT_ATTRIB_TEX0][0] = 5;
    _vorn_WindowPos2s(0, 0);
    EXPECT_EQ(c.ctx->raster.raster_color[0], 1.0f);
    EXPECT_EQ(c.ctx->raster.raster_color[1], 0.0f);
    EXPECT_EQ(c.ctx->raster.raster_tex_coords[0][0], 5.0f);
    EXPECT_EQ(c.ctx->raster.raster_distance, 0.0f);
    // With the fog coordinate as source, the raster distance comes from the current fog attribute,
    // here 3, instead of the 0 seen above.
    c.ctx->fog.coordinate_source = GL_FOG_COORDINATE;
    c.ctx->current_attribs[VERT_ATTRIB_FOG][0] = 3;
    _vorn_WindowPos4fVORN(0, 0, 0, 0.5f);
    EXPECT_EQ(c.ctx->raster.raster_distance, 3.0f);
    EXPECT_EQ(c.ctx->raster.raster_pos[3], 0.5f);
}

TEST_F(RasterPos, WindowPosInSelectionMarksHit) {
    ff_context c;
    GLuint buf[8];
    _vorn_SelectBuffer(8, buf);
    _vorn_RenderMode(GL_SELECT);
    _vorn_WindowPos3f(0, 0, 0.5f);
    EXPECT_TRUE(c.ctx->feedback.hit_flag);
    EXPECT_EQ(c.ctx->feedback.hit_min_z, 0.5f);
    EXPECT_EQ(c.ctx->feedback.hit_max_z, 0.5f);
}

}  // namespace

namespace {

float g_raster_seen[4];
// Starts as a value with all bits set, so reading 0 later proves both that the hook ran and that
// the pending state had been cleared by then.
uint32_t g_state_at_hook = 0xFFFFFFFFu;
void capture_raster(gl_context_record *ctx, const GLfloat p[4]) {
    for (int i = 0; i < 4; i++) g_raster_seen[i] = p[i];
    g_state_at_hook = ctx->new_state;
}

TEST_F(RasterPos, RasterPosUpdatesStateThenCallsHook) {
    ff_context c;
    c.ctx->driver.RasterPos = capture_raster;
    _vorn_Translatef(1, 0, 0);  // pending new-state bits
    _vorn_RasterPos2s(3, 4);
    EXPECT_EQ(g_state_at_hook, 0u);
    EXPECT_EQ(g_raster_seen[0], 3.0f);
    EXPECT_EQ(g_raster_seen[2], 0.0f);
    EXPECT_EQ(g_raster_seen[3], 1.0f);
    const GLdouble v[4] = {1, 2, 3, 4};
    _vorn_RasterPos4dv(v);
    EXPECT_EQ(g_raster_seen[3], 4.0f);
}

}  // namespace
