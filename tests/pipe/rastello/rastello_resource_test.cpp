// Tests of resources, surfaces and mappings: storage limits, block layouts, region checks,
// the flush before mappings and the modification counter.
#include "rastello_test_util.h"

namespace {

// last_level is an index, not a count: the default 0 describes a texture with a single level.
pipe_resource templ(pipe_format f, uint32_t w, uint32_t h, uint8_t last_level = 0) {
    pipe_resource t{};
    t.target = PIPE_TARGET_2D;
    t.format = f;
    t.width = w;
    t.height = h;
    t.depth = 1;
    t.array_size = 1;
    t.last_level = last_level;
    return t;
}

TEST(RastelloResource, StorageLimits) {
    rastello_fixture f;
    // 16384 * 16384 * 4 bytes is exactly 2^30, so one more column (65536 bytes) or any further mip
    // level goes over the limit. A 64 x 64 texture reaches 1 x 1 at level 6, which makes 6
    // acceptable.
    const struct {
        pipe_resource t;
        bool fits;
    } cases[] = {
        {templ(PIPE_FORMAT_R8G8B8A8_UNORM, 16384, 16384), true},  // exactly 1 GiB
        {templ(PIPE_FORMAT_R8G8B8A8_UNORM, 16385, 16384), false},
        {templ(PIPE_FORMAT_R8G8B8A8_UNORM, 16384, 16384, 14), false},  // the chain exceeds 1 GiB
        {templ(PIPE_FORMAT_R8G8B8A8_UNORM, 64, 64, 6), true},
        {templ(PIPE_FORMAT_R8G8B8A8_UNORM, 64, 64, 15), false},  // past the last level
    };
    // The driver is only asked whether each template fits, so the test allocates none of these
    // large textures.
    for (const auto &c : cases) EXPECT_EQ(f.driver->resource_fits(f.driver, &c.t), c.fits) << c.t.width;
}

TEST(RastelloResource, BlockLayoutAndLevels) {
    rastello_fixture f;
    // ETC1 stores 4 x 4 texels per block, so 5 texels round up to 2 blocks in each direction.
    pipe_resource t = templ(PIPE_FORMAT_ETC1_RGB8, 5, 5);
    pipe_resource *r = f.driver->new_resource(f.driver, &t);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(rastello_resource_of(r)->row_stride[0], 16u);  // 2 blocks of 8 bytes
    EXPECT_EQ(rastello_resource_of(r)->image_stride[0], 32u);  // 2 block rows
    pipe_resource_set_ref(&r, nullptr);
    t = templ(PIPE_FORMAT_R8G8B8A8_UNORM, 8, 4, 3);
    r = f.driver->new_resource(f.driver, &t);
    const rastello_resource *rr = rastello_resource_of(r);
    // The levels are packed one after another: 8 x 4 takes 128 bytes, 4 x 2 takes 32 and 2 x 1
    // takes 8, giving starts at 128, 160 and 168. The height stays at 1 once it gets there.
    const uint32_t offsets[] = {0, 128, 160, 168};
    for (uint32_t l = 0; l < 4; ++l) EXPECT_EQ(rr->level_offset[l], offsets[l]) << l;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(rr->storage) % 64, 0u);
    pipe_resource_set_ref(&r, nullptr);
}

TEST(RastelloResource, MappingRefusesRegionsOutsideTheLevel) {
    rastello_fixture f;
    pipe_resource *r = f.texture(PIPE_FORMAT_R8G8B8A8_UNORM, 8, 8, PIPE_BIND_SAMPLER_VIEW, PIPE_TARGET_2D, 1, 1);
    // The texture has level 0 of 8 x 8, level 1 of 4 x 4 and one layer. The refused boxes are too
    // large for their level, end at column 5 + 4 = 9, name layer 1, start at -1, or use the absent
    // level 2.
    const struct {
        uint32_t level;
        pipe_region box;
        bool ok;
    } cases[] = {
        {0, {0, 0, 0, 8, 8, 1}, true},   {0, {4, 4, 0, 4, 4, 1}, true}, {1, {0, 0, 0, 4, 4, 1}, true},
        {1, {0, 0, 0, 8, 8, 1}, false},  {0, {5, 0, 0, 4, 1, 1}, false}, {0, {0, 0, 1, 8, 8, 1}, false},
        {0, {-1, 0, 0, 1, 1, 1}, false}, {2, {0, 0, 0, 1, 1, 1}, false},
    };
    for (const auto &c : cases) {
        pipe_mapping *m = nullptr;
        void *p = f.pipe->map_resource(f.pipe, r, c.level, PIPE_MAP_READ, &c.box, &m);
        EXPECT_EQ(p != nullptr, c.ok) << c.level << " " << c.box.x << "," << c.box.y << " " << c.box.width;
        if (p) {
            // The pointer must address the box's first texel, not the start of the level: with
            // 32-byte rows, box (4, 4) of level 0 begins at 4 * 32 + 4 * 4 = 144.
            EXPECT_EQ(static_cast<uint8_t *>(p) - rastello_resource_of(r)->storage,
                      ptrdiff_t(rastello_resource_of(r)->level_offset[c.level] + c.box.y * m->stride + c.box.x * 4));
            f.pipe->unmap_resource(f.pipe, m);
        }
    }
    pipe_resource_set_ref(&r, nullptr);
}

TEST(RastelloResource, MappingFlushesRenderingOnce) {
    rastello_fixture f;
    f.framebuffer(PIPE_FORMAT_R8G8B8A8_UNORM, 16, 16);
    const uint32_t red[4] = {clear_word(1), 0, 0, clear_word(1)};
    f.pipe->clear_buffers(f.pipe, PIPE_CLEAR_COLOR0, red, 0, 0);
    // The clear leaves rendering pending. The non-blocking attempt has to come before the blocking
    // map, which flushes and would leave it nothing to refuse.
    EXPECT_TRUE(f.ctx->render_cache_dirty);
    pipe_mapping *m = nullptr;
    const pipe_region box{0, 0, 0, 16, 16, 1};
    // Without blocking the flush is refused.
    EXPECT_EQ(f.pipe->map_resource(f.pipe, f.cbuf->texture, 0, PIPE_MAP_READ | PIPE_MAP_DONTBLOCK, &box, &m), nullptr);
    auto *p = static_cast<uint32_t *>(f.pipe->map_resource(f.pipe, f.cbuf->texture, 0, PIPE_MAP_READ, &box, &m));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0xFF0000FFu);
    EXPECT_FALSE(f.ctx->render_cache_dirty);
    f.pipe->unmap_resource(f.pipe, m);
    // Sampled after the read mapping has ended, so the difference of one belongs to the write
    // mapping alone.
    const uint32_t before = rastello_resource_of(f.cbuf->texture)->modified;
    ASSERT_NE(f.pipe->map_resource(f.pipe, f.cbuf->texture, 0, PIPE_MAP_WRITE, &box, &m), nullptr);
    f.pipe->unmap_resource(f.pipe, m);
    EXPECT_EQ(rastello_resource_of(f.cbuf->texture)->modified, before + 1);
}

TEST(RastelloResource, ConstantBuffersInCallerMemory) {
    rastello_fixture f;
    const float values[4] = {1, 2, 3, 4};
    // No resource is given, just 16 bytes at the caller's address. The context then points
    // straight at that array instead of a copy, so the array must outlive the binding.
    pipe_constant_binding b{nullptr, 0, 16, values};
    f.pipe->bind_constant_buffer(f.pipe, PIPE_SHADER_FRAGMENT, 3, &b);
    EXPECT_EQ(f.ctx->const_data[PIPE_SHADER_FRAGMENT][3], values);
    EXPECT_EQ(f.ctx->const_size[PIPE_SHADER_FRAGMENT][3], 16u);
    // The count of 1 means that the binding holds the only reference to the buffer object made for
    // this memory.
    EXPECT_EQ(f.ctx->constants[PIPE_SHADER_FRAGMENT][3]->reference, 1);
    // A null binding clears both pointer and size, so the slot no longer refers to the local array
    // when the test returns.
    f.pipe->bind_constant_buffer(f.pipe, PIPE_SHADER_FRAGMENT, 3, nullptr);
    EXPECT_EQ(f.ctx->const_data[PIPE_SHADER_FRAGMENT][3], nullptr);
    EXPECT_EQ(f.ctx->const_size[PIPE_SHADER_FRAGMENT][3], 0u);
}

}  // namespace
