// The description table: coverage of the enumeration, names, derived columns and slots.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "pipe/format/u_format.h"

namespace {

// The cast lets loops and out-of-range numbers reach the lookup. A null result means the value has
// no description, so callers check before they dereference.
const util_format_desc *desc(uint32_t v) { return util_format_get_desc(static_cast<pipe_format>(v)); }

// Six values have no description: 73, 78 to 81 and 86. The count expected by the first test is 279
// values less these six, which is 273, so the two must change together.
bool is_hole(uint32_t v) { return v == 73 || (v >= 78 && v <= 81) || v == 86; }

TEST(FormatDesc, EveryValueIsDescribedExceptTheHoles) {
    unsigned described = 0;
    for (uint32_t v = 0; v < PIPE_FORMAT_COUNT; ++v) {
        const util_format_desc *d = desc(v);
        if (is_hole(v)) {
            EXPECT_EQ(d, nullptr) << v;
            continue;
        }
        // A fatal assertion, because the checks below dereference d.
        ASSERT_NE(d, nullptr) << v;
        ++described;
        EXPECT_EQ(d->format, v);
        std::string upper = d->short_name;
        for (char &c : upper) c = static_cast<char>(toupper(c));
        // Upper-casing r8g8bx_snorm gives R8G8BX_SNORM, which does not match the lower-case x in
        // this name, so the format is compared literally.
        if (v == PIPE_FORMAT_R8G8Bx_SNORM) {
            EXPECT_STREQ(d->short_name, "r8g8bx_snorm");
            EXPECT_STREQ(d->name, "PIPE_FORMAT_R8G8Bx_SNORM");
        } else {
            EXPECT_EQ(std::string(d->name), "PIPE_FORMAT_" + upper);
        }
        // Blocks fill whole bytes, so block_bits / 8 gives a block's size with no remainder.
        EXPECT_EQ(d->block_bits % 8, 0u) << d->name;
        for (unsigned k = d->nr_channels; k < 4; ++k) EXPECT_EQ(d->channel[k].size, 0u) << d->name;
    }
    EXPECT_EQ(described, 273u);
    EXPECT_EQ(desc(279), nullptr);
    EXPECT_EQ(desc(0xFFFFFFFFu), nullptr);  // a negative value read as unsigned
    EXPECT_STREQ(desc(278)->name, "PIPE_FORMAT_ETC2_RG11_SNORM");
}

// Which slot groups a description fills follows from its kind.
TEST(FormatDesc, SlotsFollowTheKindOfFormat) {
    for (uint32_t v = 0; v < PIPE_FORMAT_COUNT; ++v) {
        const util_format_desc *d = desc(v);
        if (!d) continue;
        const bool colour8 = d->unpack_rgba_8unorm && d->pack_rgba_8unorm;
        const bool colourf = d->unpack_rgba_float && d->pack_rgba_float && d->fetch_rgba_float;
        // depth needs all four slots and any_depth just one. Both are compared with the same
        // swizzle condition below, so a format with only some of its depth slots fails.
        const bool depth = d->unpack_z_32unorm && d->pack_z_32unorm && d->unpack_z_float && d->pack_z_float;
        const bool any_depth = d->unpack_z_32unorm || d->pack_z_32unorm || d->unpack_z_float || d->pack_z_float;
        const bool stencil = d->unpack_s_8uint && d->pack_s_8uint;
        const bool ints = d->unpack_rgba_uint && d->pack_rgba_uint && d->unpack_rgba_sint && d->pack_rgba_sint;
        // Depth and stencil are split off first, so a stencil-only format is not judged by the
        // colour integer rules.
        if (d->colorspace == UTIL_FORMAT_COLORSPACE_ZS) {
            EXPECT_FALSE(d->unpack_rgba_8unorm || d->unpack_rgba_float || d->unpack_rgba_uint) << d->name;
            // Swizzle entries 0 to 3 select a stored channel and higher ones do not. Entry 0
            // stands for depth and entry 1 for stencil: xy__ has both, _x__ has stencil alone.
            EXPECT_EQ(depth, d->swizzle[0] < 4) << d->name;
            EXPECT_EQ(any_depth, d->swizzle[0] < 4) << d->name;
            EXPECT_EQ(stencil, d->swizzle[1] < 4) << d->name;
        } else if (util_format_test_pure_integer(d->format)) {
            EXPECT_TRUE(ints) << d->name;
            // Integer packs and unpacks are required for both signs, but a fetch only for the sign
            // the format stores.
            EXPECT_EQ(d->fetch_rgba_uint != nullptr, util_format_test_pure_uint(d->format)) << d->name;
            EXPECT_EQ(d->fetch_rgba_sint != nullptr, util_format_test_pure_sint(d->format)) << d->name;
            EXPECT_FALSE(d->unpack_rgba_8unorm || d->unpack_rgba_float || any_depth) << d->name;
        } else {
            EXPECT_TRUE(colour8 && colourf) << d->name;
            EXPECT_FALSE(ints || any_depth || stencil || d->fetch_rgba_uint || d->fetch_rgba_sint) << d->name;
            const bool fetch8 = d->layout == UTIL_FORMAT_LAYOUT_S3TC || d->layout == UTIL_FORMAT_LAYOUT_RGTC ||
                                d->layout == UTIL_FORMAT_LAYOUT_BPTC;
            EXPECT_EQ(d->fetch_rgba_8unorm != nullptr, fetch8) << d->name;
        }
    }
    EXPECT_TRUE(desc(PIPE_FORMAT_S8_UINT)->unpack_s_8uint && !desc(PIPE_FORMAT_S8_UINT)->unpack_z_float);
    EXPECT_TRUE(desc(PIPE_FORMAT_Z16_UNORM)->unpack_z_float && !desc(PIPE_FORMAT_Z16_UNORM)->unpack_s_8uint);
    EXPECT_TRUE(desc(PIPE_FORMAT_X32_S8X24_UINT)->pack_s_8uint && !desc(PIPE_FORMAT_X32_S8X24_UINT)->pack_z_float);
}

// Folds a channel into one word so that a single comparison covers its fields: type from bit 0,
// normalized at bit 5, pure_integer at bit 6, size from bit 7 and shift from bit 16. Type 1,
// normalized, size 6, shift 5 gives 0x50321. Types must stay below 32 and sizes below 512, or
// neighbouring fields overlap.
uint32_t chan_word(const util_format_channel_desc &c) {
    return c.type | c.normalized << 5 | c.pure_integer << 6 | c.size << 7 | c.shift << 16;
}
// Spells a swizzle as text: 0 to 3 become xyzw, 4 and 5 the constants 0 and 1, and 6 an
// underscore. Values must not exceed 6, the last character of the lookup string.
std::string swz(const util_format_desc *d) {
    std::string s;
    for (uint8_t v : d->swizzle) s += "xyzw01_"[v];
    return s;
}

TEST(FormatDesc, ColumnsDerivedFromNames) {
    const struct {
        pipe_format f;
        const char *swizzle;
        unsigned cs, array, bitmask, mixed;
    } rows[] = {
        {PIPE_FORMAT_B8G8R8A8_UNORM, "zyxw", 0, 1, 1, 0},   {PIPE_FORMAT_L8A8_UNORM, "xxxy", 0, 1, 1, 0},
        {PIPE_FORMAT_A8_UNORM, "000x", 0, 1, 1, 0},         {PIPE_FORMAT_A8L8_UNORM, "yyyx", 0, 1, 1, 0},
        {PIPE_FORMAT_G8R8_UNORM, "yx01", 0, 1, 1, 0},       {PIPE_FORMAT_R8A8_UNORM, "x00y", 0, 1, 1, 0},
        {PIPE_FORMAT_I8_UNORM, "xxxx", 0, 1, 1, 0},         {PIPE_FORMAT_L8_UNORM, "xxx1", 0, 1, 1, 0},
        {PIPE_FORMAT_Z24_UNORM_S8_UINT, "xy__", 3, 0, 1, 1}, {PIPE_FORMAT_S8_UINT, "_x__", 3, 1, 1, 0},
        {PIPE_FORMAT_X24S8_UINT, "_y__", 3, 0, 1, 0},       {PIPE_FORMAT_X8B8G8R8_SRGB, "wzy1", 1, 1, 1, 0},
        {PIPE_FORMAT_Z32_FLOAT_S8X24_UINT, "xy__", 3, 0, 0, 1}, {PIPE_FORMAT_B5G6R5_UNORM, "zyx1", 0, 0, 1, 0},
        {PIPE_FORMAT_R8G8B8_UNORM, "xyz1", 0, 1, 0, 0},     {PIPE_FORMAT_R32_UNORM, "x001", 0, 1, 1, 0},
        {PIPE_FORMAT_R32_FLOAT, "x001", 0, 1, 0, 0},        {PIPE_FORMAT_R16G16_FLOAT, "xy01", 0, 1, 0, 0},
        {PIPE_FORMAT_NONE, "x001", 0, 1, 1, 0},             {PIPE_FORMAT_R8G8_R8B8_UNORM, "yxz1", 0, 0, 0, 0},
        {PIPE_FORMAT_R8G8_B8G8_UNORM, "xyz1", 0, 0, 0, 0},  {PIPE_FORMAT_LATC2_UNORM, "xxxy", 0, 0, 0, 0},
        {PIPE_FORMAT_R8SG8SB8UX8U_NORM, "xyz1", 0, 0, 1, 1},
    };
    for (const auto &r : rows) {
        const util_format_desc *d = util_format_get_desc(r.f);
        EXPECT_EQ(swz(d), r.swizzle) << d->name;
        EXPECT_EQ(d->colorspace, r.cs) << d->name;
        EXPECT_EQ(d->is_array, r.array) << d->name;
        EXPECT_EQ(d->is_bitmask, r.bitmask) << d->name;
        EXPECT_EQ(d->is_mixed, r.mixed) << d->name;
    }
    const util_format_desc *b565 = util_format_get_desc(PIPE_FORMAT_B5G6R5_UNORM);
    EXPECT_EQ(b565->nr_channels, 3u);
    // Green is six bits wide and starts at bit 5, just above the five blue bits.
    EXPECT_EQ(chan_word(b565->channel[1]), (1u | 1u << 5 | 6u << 7 | 5u << 16));
    const util_format_desc *zf = util_format_get_desc(PIPE_FORMAT_Z32_FLOAT_S8X24_UINT);
    EXPECT_EQ(zf->block_bits, 64u);
    EXPECT_EQ(chan_word(zf->channel[0]), (4u | 32u << 7));
    EXPECT_EQ(chan_word(zf->channel[1]), (1u | 1u << 6 | 8u << 7 | 32u << 16));
    // The padding is a channel of type 0. It starts at bit 40, after 32 depth and 8 stencil bits,
    // and its 24 bits complete the 64-bit block.
    EXPECT_EQ(chan_word(zf->channel[2]), (24u << 7 | 40u << 16));
    const util_format_desc *dxt5 = util_format_get_desc(PIPE_FORMAT_DXT5_SRGBA);
    EXPECT_EQ(dxt5->block_width, 4u);
    EXPECT_EQ(dxt5->block_bits, 128u);
    EXPECT_EQ(dxt5->colorspace, UTIL_FORMAT_COLORSPACE_SRGB);
    const util_format_desc *r1 = util_format_get_desc(PIPE_FORMAT_R1_UNORM);
    // Eight one-bit pixels share a byte, so the block is eight pixels wide and still a whole
    // number of bytes.
    EXPECT_EQ(r1->block_width, 8u);
    EXPECT_EQ(r1->block_bits, 8u);
}

}  // namespace
