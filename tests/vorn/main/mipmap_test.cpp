// Mipmap generation: box averages with unread odd edges, the per-face hook calls, the checks,
// and the filters of the wide and packed layouts.
#include <vector>

#include "texture_fixture.h"
#include "vorn/main/mipmap.h"
#include "vorn/main/texgetimage.h"
#include "vorn/main/teximage.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

TEST_F(TextureStateTest, OddSizesAverageTheirPairsAndLeaveTheLastColumnAndRowUnread) {
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    // 5x3 RGBA8: channel value 10 * column + row; column 4 and row 2 hold 250 to show they are unread.
    std::vector<GLubyte> base(5 * 3 * 4);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            for (int ch = 0; ch < 4; ++ch)
                base[size_t((r * 5 + c) * 4 + ch)] = static_cast<GLubyte>(c == 4 || r == 2 ? 250 : 10 * c + r + ch);
    _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 5, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, base.data());
    _vorn_GenerateMipmap(GL_TEXTURE_2D);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    const gl_tex_object *obj = _vorn_get_current_tex_object(ctx, GL_TEXTURE_2D);
    ASSERT_NE(obj->images[0][1], nullptr);
    EXPECT_EQ(obj->images[0][1]->width, 2u);
    EXPECT_EQ(obj->images[0][1]->height, 1u);
    EXPECT_EQ(obj->images[0][2]->width, 1u);
    GLubyte level1[2 * 4], level2[4];
    _vorn_GetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1);
    _vorn_GetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, level2);
    // Texel 0 averages columns 0-1 of rows 0-1: (0 + 10 + 1 + 11) / 4 = 5; texel 1 columns 2-3: 25.
    EXPECT_EQ(level1[0], 5);
    EXPECT_EQ(level1[4], 25);
    EXPECT_EQ(level1[7], 28);
    // Level 2 averages the two texels of level 1 (its single row is used twice).
    EXPECT_EQ(level2[0], 15);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

std::vector<GLenum> hook_targets;
void record_hook(gl_context_record *, GLenum target, gl_tex_object *) { hook_targets.push_back(target); }

TEST_F(TextureStateTest, CubeMapsCallTheHookPerFaceAndTheChecksComeFirst) {
    _vorn_BindTexture(GL_TEXTURE_CUBE_MAP, 1);
    for (GLenum f = 0; f < 6; ++f)
        _vorn_TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    hook_targets.clear();
    ctx->driver.GenerateMipmap = record_hook;
    _vorn_GenerateMipmap(GL_TEXTURE_CUBE_MAP);
    ASSERT_EQ(hook_targets.size(), 6u);
    EXPECT_EQ(hook_targets[0], static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X));
    EXPECT_EQ(hook_targets[5], static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z));
    _vorn_GenerateMipmap(GL_TEXTURE_CUBE_MAP_POSITIVE_X);
    EXPECT_EQ(last_message(), "glGenerateMipmap(target=GL_TEXTURE_CUBE_MAP_POSITIVE_X)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    _vorn_BindTexture(GL_TEXTURE_2D, 2);
    _vorn_GenerateMipmap(GL_TEXTURE_2D);
    EXPECT_EQ(last_message(), "glGenerateMipmap(zero size base image)");
    _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, 2, 2, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    _vorn_GenerateMipmap(GL_TEXTURE_2D);
    EXPECT_EQ(last_message(), "glGenerateMipmap(invalid internal format)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    _vorn_GenerateTextureMipmap(99);
    EXPECT_EQ(last_message(), "glGenerateTextureMipmap(texture)");
    error();
    EXPECT_EQ(hook_targets.size(), 6u);
}

TEST(MipmapFilter, WideAndPackedLayoutsAreFilteredWithoutOverflow) {
    const uint32_t ui[2][2] = {{3, 3}, {3, 3}};
    uint32_t ui_out = 0;
    do_row(GL_UNSIGNED_INT, 1, 2, ui[0], ui[1], 1, &ui_out);
    EXPECT_EQ(ui_out, 3u);
    const uint32_t big[2][2] = {{0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    do_row(GL_UNSIGNED_INT, 1, 2, big[0], big[1], 1, &ui_out);
    EXPECT_EQ(ui_out, 0xFFFFFFFFu);
    const GLubyte b233[2] = {0xFF, 0x00};  // 2_3_3_REV: each field of one texel full, the other empty
    GLubyte b233_out = 0xAA;
    do_row(GL_UNSIGNED_BYTE_2_3_3_REV, 3, 2, b233, b233, 1, &b233_out);
    EXPECT_EQ(b233_out, (3u << 0) | (3u << 3) | (1u << 6));
    const uint32_t z32s8[2][4] = {{0x3F800000u, 8, 0x00000000u, 4}, {0x3F800000u, 8, 0x00000000u, 4}};
    uint32_t z_out[2] = {0xDEADBEEFu, 0xDEADBEEFu};
    do_row(GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 1, 2, z32s8[0], z32s8[1], 1, z_out);
    EXPECT_EQ(z_out[0], 0x3F000000u);  // 0.5
    EXPECT_EQ(z_out[1], 6u);           // the stencil word is filtered too
    const int16_t s[4] = {-3, -4, -4, -4};
    int16_t s_out = 0;
    do_row(GL_SHORT, 1, 2, s, s + 2, 1, &s_out);
    EXPECT_EQ(s_out, -3);  // -15 / 4 rounds toward zero
}

// The 2x2x2 filter rounds its integer means where the 2x2 filter truncates: unsigned and
// packed fields add half, bytes divide toward zero, shorts round toward minus infinity.
TEST(MipmapFilter, VolumeMeansRoundAndPlaneMeansTruncate) {
    struct ub_case {
        uint8_t taps[8];
        uint8_t plane, volume;  // do_row of the first four taps, do_row_volume of all eight
    };
    const ub_case ubytes[] = {
        {{1, 2, 2, 2, 1, 2, 2, 2}, 1, 2},  // 7/4 truncates to 1; 14/8 = 1.75 rounds to 2
        {{4, 0, 0, 0, 0, 0, 0, 0}, 1, 1},  // (4 + 4) >> 3
        {{3, 0, 0, 0, 0, 0, 0, 0}, 0, 0},  // 3/8 rounds down
        {{255, 255, 255, 255, 255, 255, 255, 255}, 255, 255},
    };
    for (const ub_case &k : ubytes) {
        const uint8_t *t = k.taps;
        const uint8_t a[2] = {t[0], t[1]}, b[2] = {t[2], t[3]}, c[2] = {t[4], t[5]}, d[2] = {t[6], t[7]};
        uint8_t out = 0xAA;
        do_row(GL_UNSIGNED_BYTE, 1, 2, a, b, 1, &out);
        EXPECT_EQ(out, k.plane);
        do_row_volume(GL_UNSIGNED_BYTE, 1, 2, a, b, c, d, 1, &out);
        EXPECT_EQ(out, k.volume);
    }
    const int8_t sb[2] = {-1, -1};
    int8_t sb_out = 5;
    do_row_volume(GL_BYTE, 1, 2, sb, sb, sb, sb, 1, &sb_out);
    EXPECT_EQ(sb_out, 0);  // (-8 + 4) / 8 toward zero
    const int16_t ss[2] = {-1, -1};
    int16_t ss_out = 5;
    do_row_volume(GL_SHORT, 1, 2, ss, ss, ss, ss, 1, &ss_out);
    EXPECT_EQ(ss_out, -1);  // (-8 + 4) >> 3
    // 5_5_5_1: four set alpha bits of eight round up to 1.
    const uint16_t on[2] = {1, 1}, off[2] = {0, 0};
    uint16_t p_out = 0;
    do_row_volume(GL_UNSIGNED_SHORT_5_5_5_1, 4, 2, on, on, off, off, 1, &p_out);
    EXPECT_EQ(p_out & 1u, 1u);
    do_row(GL_UNSIGNED_SHORT_5_5_5_1, 4, 2, on, off, 1, &p_out);
    EXPECT_EQ(p_out & 1u, 0u);
}

}  // namespace
