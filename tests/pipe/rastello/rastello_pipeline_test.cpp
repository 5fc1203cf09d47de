// Tests of the quad chain and the context around it: polygon stipple variants, early depth
// testing and kill, the face value, the no-rasterization switch, blits and textured draws.
#include "rastello_test_util.h"

#include <stdlib.h>

namespace {

constexpr uint32_t N = 8;

// One value fills all four components, so a draw with v = 1.0 on an RGBA8 target should read back
// as 255 in every channel.
void cover(rastello_fixture &f, float z, float v, bool back = false) {
    const float c[4] = {v, v, v, v};
    f.cover(N, z, c, back);
}

TEST(RastelloPipeline, PolygonStippleVariantsAreCached) {
    rastello_fixture f;
    f.framebuffer(PIPE_FORMAT_R8G8B8A8_UNORM, N, N);
    pipe_poly_stipple pattern{};
    // Bits 31, 29, 27 and so on are set in the even rows, which enables the even columns; the odd
    // rows are empty. Pixel (2, 0) is therefore drawn, while (3, 0) and (2, 1) are not.
    for (uint32_t row = 0; row < 32; ++row) pattern.stipple[row] = row & 1 ? 0 : 0xAAAAAAAAu;  // bit 31 is column 0
    f.pipe->set_polygon_stipple_pattern(f.pipe, &pattern);
    f.color_shader();
    f.raster(PIPE_RASTER_HALF_PIXEL_CENTER | PIPE_RASTER_POLY_STIPPLE);
    cover(f, 0.5f, 1.0f);
    // The bytes are indexed as tightly packed rows of four-byte pixels: pixel (2, 4) starts at (4
    // * 8 + 2) * 4 = 136, which is its red byte.
    auto px = f.read(f.cbuf->texture);
    for (uint32_t y = 0; y < N; ++y)
        for (uint32_t x = 0; x < N; ++x)
            EXPECT_EQ(px[(y * N + x) * 4] == 255, (y & 1) == 0 && (x & 1) == 0) << x << "," << y;
    // The pointer is kept for the identity check after the third draw; a newly built variant with
    // an equal key would fail that check.
    rastello_fs_variant *stippled = f.ctx->fs_variant;
    EXPECT_TRUE(stippled->key_stipple);
    // Switching the flag off and on again uses the two cached variants.
    f.raster(PIPE_RASTER_HALF_PIXEL_CENTER);
    cover(f, 0.5f, 1.0f);
    rastello_fs_variant *plain = f.ctx->fs_variant;
    EXPECT_FALSE(plain->key_stipple);
    f.raster(PIPE_RASTER_HALF_PIXEL_CENTER | PIPE_RASTER_POLY_STIPPLE);
    cover(f, 0.5f, 1.0f);
    EXPECT_EQ(f.ctx->fs_variant, stippled);
    px = f.read(f.cbuf->texture);
    // Pixel (1, 1) lies in a masked row and a masked column, so neither stippled draw can have
    // written it.
    EXPECT_EQ(px[(1 * N + 1) * 4], 255);  // the plain draw covered everything
}

TEST(RastelloPipeline, EarlyDepthUnlessTheShaderKills) {
    // The shaders differ only in KILL_IF. It discards on negative components and the input is 1.0,
    // so no fragment is really killed: the instruction's presence alone must move the depth test
    // behind the shader.
    const struct {
        const char *shader;
        bool early;
    } cases[] = {
        {"FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]\nEND", true},
        {"FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nKILL_IF IN[0].xxxx\nMOV OUT[0], IN[0]\nEND", false},
    };
    for (const auto &c : cases) {
        rastello_fixture f;
        f.framebuffer(PIPE_FORMAT_R8G8B8A8_UNORM, N, N, PIPE_FORMAT_Z16_UNORM);
        f.raster(PIPE_RASTER_HALF_PIXEL_CENTER);
        f.fragment_shader(c.shader);
        pipe_depth_stencil_alpha_desc d{};
        d.depth = pipe_bits_set(pipe_bits_set(pipe_bits_set(0, PIPE_DEPTH_ENABLED, 1), PIPE_DEPTH_WRITEMASK, 1),
                                PIPE_DEPTH_FUNC, PIPE_FUNC_LESS);
        f.dsa(d);
        const uint32_t zero[4] = {};
        // The draw at 0.5 must fail LESS against 0.25 at every pixel, so the invocation count
        // shows which side of the shader the depth test ran on.
        f.pipe->clear_buffers(f.pipe, PIPE_CLEAR_DEPTH | PIPE_CLEAR_COLOR0, zero, 0.25, 0);
        pipe_query *stats = f.pipe->new_query(f.pipe, PIPE_QUERY_PIPELINE_STATISTICS);
        // Only the draw lies between start and stop, so a late depth test must count exactly 8 * 8
        // = 64 invocations.
        f.pipe->start_query(f.pipe, stats);
        cover(f, 0.5f, 1.0f);  // behind the cleared depth everywhere
        f.pipe->stop_query(f.pipe, stats);
        // Read after the draw, once the chain has been chosen for this shader and depth state.
        EXPECT_EQ(f.ctx->first_stage == f.ctx->early_stage, c.early);  // the head of the early-depth chain
        pipe_query_value v{};
        f.pipe->read_query_result(f.pipe, stats, true, &v);
        // Early depth: the failing quads never reach the shader.
        EXPECT_EQ(v.pipeline_statistics[RASTELLO_STAT_PS_INVOCATIONS], c.early ? 0u : N * N);
        // The cleared colour survives in both cases: with late depth all 64 fragments are shaded,
        // yet none is written.
        EXPECT_EQ(f.pixel32(f.cbuf->texture, 3, 3), 0u);
        f.pipe->free_query(f.pipe, stats);
    }
}

TEST(RastelloPipeline, BackFacingFragmentsSeeNegativeFace) {
    for (bool back : {false, true}) {
        rastello_fixture f;
        // A float target is needed because an UNORM one would clamp the face value -1 to 0.
        f.framebuffer(PIPE_FORMAT_R32G32B32A32_FLOAT, N, N);
        f.raster(PIPE_RASTER_HALF_PIXEL_CENTER);
        f.fragment_shader("FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL IN[1], FACE, CONSTANT\nDCL OUT[0], COLOR\n"
                          "MOV OUT[0], IN[1].xxxx\nEND");
        cover(f, 0.5f, 1.0f, back);
        const auto px = f.read(f.cbuf->texture);
        float r;
        // Pixels are 16 bytes wide, so pixel (2, 2) starts at (2 * 8 + 2) * 16 = 288. The copy
        // avoids reading a float through a byte pointer.
        memcpy(&r, &px[(2 * N + 2) * 16], 4);
        EXPECT_EQ(r, back ? -1.0f : 1.0f);
    }
}

TEST(RastelloPipeline, NoRasterizationSwitch) {
    // The variable must be set before the fixture is constructed, because its context takes the
    // flag up during construction. It is removed straight afterwards so that contexts created by
    // later tests do not inherit it.
    setenv("RASTELLO_NO_RAST", "1", 1);
    rastello_fixture f;
    unsetenv("RASTELLO_NO_RAST");
    EXPECT_TRUE(f.ctx->debug & RASTELLO_DEBUG_NO_RAST);
    f.framebuffer(PIPE_FORMAT_R8G8B8A8_UNORM, N, N);
    f.raster(PIPE_RASTER_HALF_PIXEL_CENTER);
    f.color_shader();
    const uint32_t zero[4] = {};
    f.pipe->clear_buffers(f.pipe, PIPE_CLEAR_COLOR0, zero, 0, 0);  // skipped too
    cover(f, 0.5f, 1.0f);
    // Flushing first gives any pending work the chance to reach the texture, so a count still at 0
    // means that neither the clear nor the draw wrote to it.
    f.flush();
    EXPECT_EQ(rastello_resource_of(f.cbuf->texture)->modified, 0u);
}

TEST(RastelloPipeline, BlitScalesThroughTheBlitter) {
    rastello_fixture f;
    pipe_resource *src = f.texture(PIPE_FORMAT_R8G8B8A8_UNORM, 2, 2, PIPE_BIND_SAMPLER_VIEW | PIPE_BIND_RENDER_TARGET);
    pipe_resource *dst = f.texture(PIPE_FORMAT_R8G8B8A8_UNORM, 4, 4, PIPE_BIND_SAMPLER_VIEW | PIPE_BIND_RENDER_TARGET);
    // Red, green, blue and white, with red in the lowest byte. Four different texels make a
    // swapped row, column or channel visible.
    const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    const pipe_region sbox{0, 0, 0, 2, 2, 1};
    f.pipe->write_resource(f.pipe, src, 0, PIPE_MAP_WRITE, &sbox, texels, 8, 0);
    pipe_blit_desc b{};
    b.dst.resource = dst;
    b.dst.box = {0, 0, 0, 4, 4, 1};
    b.dst.format = dst->format;
    b.src.resource = src;
    b.src.box = sbox;
    b.src.format = src->format;
    b.mask = PIPE_MASK_RGBA;
    b.filter = PIPE_TEX_FILTER_NEAREST;
    f.pipe->blit(f.pipe, &b);
    // Doubling the size with the nearest filter turns each source texel into a 2 x 2 block: pixel
    // (3, 1) takes texel (1 / 2) * 2 + 3 / 2 = 1, green.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(f.pixel32(dst, x, y), texels[(y / 2) * 2 + x / 2]) << x << "," << y;
    // Same size: a plain copy.
    pipe_resource *copy = f.texture(PIPE_FORMAT_R8G8B8A8_UNORM, 2, 2, PIPE_BIND_SAMPLER_VIEW);
    // Only the destination changes and the other blit fields are reused. Unlike dst, this texture
    // is not created with PIPE_BIND_RENDER_TARGET.
    b.dst.resource = copy;
    b.dst.box = sbox;
    f.pipe->blit(f.pipe, &b);
    EXPECT_EQ(f.pixel32(copy, 1, 1), texels[3]);
    // The loop variable is a copy of each pointer, so src, dst and copy keep their old values and
    // must not be used after this.
    for (pipe_resource *r : {src, dst, copy}) pipe_resource_set_ref(&r, nullptr);
}

}  // namespace

namespace {

TEST(RastelloState, HooksRecordAndMarkOnlyChanges) {
    rastello_fixture f;
    f.raster(PIPE_RASTER_HALF_PIXEL_CENTER);
    f.color_shader();
    // This consumes the dirty bits set by the two bindings above; without it the check for zero
    // below would see them.
    rastello_update_derived(f.ctx, PIPE_PRIM_TRIANGLES);
    f.pipe->use_raster_state(f.pipe, f.states.back());
    f.pipe->use_fragment_shader(f.pipe, f.shaders.back());
    EXPECT_EQ(f.ctx->dirty, 0u);  // the same objects again change nothing
    // Eight colour surfaces, then three: slots 3 to 7 are released.
    pipe_resource *r = f.texture(PIPE_FORMAT_R8G8B8A8_UNORM, 4, 4);
    pipe_surface *s = f.surface(r);
    pipe_framebuffer_desc fb{};
    fb.width = fb.height = 4;
    fb.nr_cbufs = 8;
    // Storing the pointer in the description takes no reference. Using one surface for all slots
    // lets a single counter show what the context holds: 1 from creation plus 8 bound is 9, and
    // later 1 + 3 = 4.
    for (pipe_surface *&c : fb.cbufs) c = s;
    f.pipe->set_render_targets(f.pipe, &fb);
    EXPECT_EQ(s->reference, 9);
    fb.nr_cbufs = 3;
    f.pipe->set_render_targets(f.pipe, &fb);
    EXPECT_EQ(s->reference, 4);
    for (uint32_t i = 3; i < 8; ++i) EXPECT_EQ(f.ctx->cbufs[i], nullptr);
    EXPECT_TRUE(f.ctx->dirty & RASTELLO_NEW_FRAMEBUFFER);
    // A geometry shader without tokens carries only its stream-output description.
    pipe_shader_desc gs{};
    gs.stream_output.num_outputs = 1;
    void *g = f.pipe->new_geometry_shader(f.pipe, &gs);
    ASSERT_NE(g, nullptr);
    f.pipe->use_geometry_shader(f.pipe, g);
    EXPECT_TRUE(f.ctx->dirty & RASTELLO_NEW_GS);
    // The shader is unbound before it is freed, so the context is not left pointing at it.
    f.pipe->use_geometry_shader(f.pipe, nullptr);
    f.pipe->free_geometry_shader(f.pipe, g);
    pipe_framebuffer_desc none{};
    // Binding an empty framebuffer makes the context give up its three references before the test
    // drops its own.
    f.pipe->set_render_targets(f.pipe, &none);
    pipe_surface_set_ref(&s, nullptr);
    pipe_resource_set_ref(&r, nullptr);
}

}  // namespace
