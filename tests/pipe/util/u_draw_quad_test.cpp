// Sampler-view templates, quad draws through the binder or the context, mipmaps by blit.
#include <gtest/gtest.h>

#include <string.h>

#include "mock_pipe.h"
#include "pipe/format/u_format.h"
#include "pipe/p_refcount.h"
#include "pipe/util/cso_binder.h"
#include "pipe/util/u_draw_quad.h"

namespace {

// The "one" template replaces channels the format lacks with constant 1, and the "zero" template
// handles them differently, so each is checked with a single-channel format. The view spans the
// whole resource, taking its last level and last layer from it.
TEST(SamplerViewTemplate, MissingChannelsAndLayers) {
    mock_pipe m;
    pipe_resource *r8 = m.texture(PIPE_TARGET_2D, PIPE_FORMAT_R8_UNORM, 4, 4, 1, 1, 0, 2);
    pipe_sampler_view t;
    util_sampler_view_template_one(&t, r8, PIPE_FORMAT_R8_UNORM);
    // R8 stores only red, so Y and Z become constant 1 while X and W keep their own selectors, 0
    // and 3.
    EXPECT_EQ(t.swizzle, pipe_swizzle_word(0, PIPE_SWIZZLE_1, PIPE_SWIZZLE_1, 3));
    EXPECT_EQ(t.u.tex.last_level, 2);
    util_sampler_view_template_zero(&t, r8, PIPE_FORMAT_A8_UNORM);
    EXPECT_EQ(t.swizzle, PIPE_SWIZZLE_IDENTITY);
    pipe_resource *vol = m.texture(PIPE_TARGET_3D, PIPE_FORMAT_R8G8B8A8_UNORM, 4, 4, 8, 1);
    util_sampler_view_template_zero(&t, vol, PIPE_FORMAT_R8G8B8A8_UNORM);
    // A 3D texture counts depth slices as layers: depth 8 gives last layer 7, although its array
    // size is 1.
    EXPECT_EQ(t.u.tex.last_layer, 7);
    pipe_resource_set_ref(&r8, nullptr);
    pipe_resource_set_ref(&vol, nullptr);
}

TEST(DrawQuad, TexturedQuadThroughBinderOrContext) {
    mock_pipe m;
    // With no binder the helper talks to the context directly. Four vertices of two four-float
    // attributes take 4 x 32 = 128 bytes, which is the size of the write checked next.
    util_draw_textured_quad(&m.ctx, nullptr, 2, -1, -1, 1, 1, 0.5f);
    EXPECT_EQ(m.calls("write_resource"), std::vector<std::string>{"write_resource(0x1002,128)"});
    ASSERT_EQ(m.draws.size(), 1u);
    EXPECT_EQ(m.draws[0].mode, PIPE_PRIM_TRIANGLE_FAN);
    EXPECT_EQ(m.draws[0].count, 4u);
    EXPECT_NE(m.calls("bind_vertex_buffers")[0].find("bind_vertex_buffers(2,1,{32,0,"), std::string::npos);
    cso_binder *b = cso_binder_new(&m.ctx);
    pipe_resource *buf = m.buffer(256);
    // Two attributes give a stride of 32, and the data starts at byte 64. With a binder the buffer
    // also becomes its auxiliary vertex buffer, and the four vertices bound the indices at 3.
    util_draw_quad_from_buffer(&m.ctx, b, buf, 0, 64, PIPE_PRIM_QUADS, 2);
    EXPECT_EQ(b->aux_vertex_buffer.buffer, buf);
    EXPECT_EQ(m.draws.back().max_index, 3u);
    EXPECT_EQ(m.calls("bind_vertex_buffers").back(), "bind_vertex_buffers(0,1,{32,64," + m.name(buf) + "})");
    float user[3][4] = {};
    // User vertices are bound by pointer with no resource; one attribute of four floats makes the
    // stride 16.
    util_draw_user_vertices(b, user, PIPE_PRIM_TRIANGLES, 3, 1);
    EXPECT_EQ(m.calls("bind_vertex_buffers").back(), "bind_vertex_buffers(0,1,{16,0,null,user})");
    EXPECT_EQ(m.draws.back().count, 3u);
    // If the vertex buffer cannot be created, the draw is skipped, so the draw count must not
    // move.
    m.fail_new_resource = 1;
    size_t draws = m.draws.size();
    util_draw_textured_quad(&m.ctx, b, 0, 0, 0, 1, 1, 0);
    EXPECT_EQ(m.draws.size(), draws);
    cso_binder_free(b);
    pipe_resource_set_ref(&buf, nullptr);
    EXPECT_EQ(m.live_resources, 0);
}

TEST(Mipmaps, EachLevelFromTheOneAbove) {
    mock_pipe m;
    pipe_resource *t = m.texture(PIPE_TARGET_2D, PIPE_FORMAT_R8G8B8A8_UNORM, 256, 64, 1, 1, 0, 8);
    // Base level 0 and last level 8 take eight blits, each reading the level written by the one
    // before. Sizes halve but stop at 1: the height of 64 reaches 1 at level 6, so the last blit
    // goes from 2x1 to 1x1.
    EXPECT_TRUE(util_make_mipmaps_by_blit(&m.ctx, t, t->format, 0, 8, 0, 0));
    std::vector<std::string> blits = m.calls("blit");
    ASSERT_EQ(blits.size(), 8u);
    EXPECT_EQ(blits[0], "blit(0:256x64x1 -> 1:128x32x1,mask=15,filter=1)");
    EXPECT_EQ(blits[7], "blit(7:2x1x1 -> 8:1x1x1,mask=15,filter=1)");
    m.clear();
    // Pure integer and stencil-only formats count as success without a single blit.
    for (pipe_format f : {PIPE_FORMAT_R32_UINT, PIPE_FORMAT_S8_UINT})
        EXPECT_TRUE(util_make_mipmaps_by_blit(&m.ctx, t, f, 0, 8, 0, 0));
    EXPECT_EQ(m.count("blit"), 0u);
    EXPECT_TRUE(util_make_mipmaps_by_blit(&m.ctx, t, PIPE_FORMAT_Z24_UNORM_S8_UINT, 0, 1, 0, 0));
    // A combined depth-stencil format blits under a different mask from colour, 16 instead of 15.
    EXPECT_EQ(m.calls("blit").back(), "blit(0:256x64x1 -> 1:128x32x1,mask=16,filter=1)");
    pipe_resource *vol = m.texture(PIPE_TARGET_3D, PIPE_FORMAT_R8G8B8A8_UNORM, 16, 16, 16, 1, 0, 4);
    m.clear();
    EXPECT_TRUE(util_make_mipmaps_by_blit(&m.ctx, vol, vol->format, 2, 3, 0, 0));
    // Depth shrinks with the other dimensions in a 3D texture: 16 >> 2 = 4 slices are reduced to
    // 2.
    EXPECT_EQ(m.calls("blit"), std::vector<std::string>{"blit(2:4x4x4 -> 3:2x2x2,mask=15,filter=1)"});
    m.supports_all_formats = false;
    EXPECT_FALSE(util_make_mipmaps_by_blit(&m.ctx, t, t->format, 0, 8, 0, 0));
    pipe_resource_set_ref(&t, nullptr);
    pipe_resource_set_ref(&vol, nullptr);
}

}  // namespace
