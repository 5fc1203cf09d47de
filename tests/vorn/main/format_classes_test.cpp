// Internal format classes.
#include "vorn/main/format_classes.h"

#include <gtest/gtest.h>

#include "format_rules_fixture.h"

namespace {

// The answer depends on API, version and extension flags together, so one format is asked of
// several contexts, and flags are raised between calls. A result of -1 means the context does not
// accept the format.
TEST(FormatClasses, BaseInternalFormat) {
    auto compat = format_rules_context(API_OPENGL_COMPAT, 21);
    auto core = format_rules_context(API_OPENGL_CORE, 33);
    auto es2 = format_rules_context(API_OPENGLES2, 20);
    auto es3 = format_rules_context(API_OPENGLES2, 30);
    // The bare component count 3 is a legacy internal format meaning RGB; the core profile no
    // longer takes it.
    EXPECT_EQ(_vorn_base_internal_format(compat.get(), 3), GL_RGB);
    EXPECT_EQ(_vorn_base_internal_format(core.get(), 3), -1);
    EXPECT_EQ(_vorn_base_internal_format(compat.get(), GL_BGRA), -1);
    EXPECT_EQ(_vorn_base_internal_format(es2.get(), GL_BGRA), GL_RGBA);
    compat->extensions.EXT_texture_sRGB = 1;
    // This format is both sRGB and S3TC compressed, so one extension alone is not enough; it is
    // accepted once the second flag is set below.
    EXPECT_EQ(_vorn_base_internal_format(compat.get(), GL_COMPRESSED_SRGB_S3TC_DXT1_EXT), -1);
    compat->extensions.EXT_texture_compression_s3tc = 1;
    EXPECT_EQ(_vorn_base_internal_format(compat.get(), GL_COMPRESSED_SRGB_S3TC_DXT1_EXT), GL_RGB);
    EXPECT_EQ(_vorn_base_internal_format(es3.get(), GL_R32I), -1);
    es3->extensions.ARB_texture_rg = 1;
    // Version 3.0 by itself did not admit the red integer format; the flag does. The alpha integer
    // format below stays refused even so.
    EXPECT_EQ(_vorn_base_internal_format(es3.get(), GL_R32I), GL_RED);
    EXPECT_EQ(_vorn_base_internal_format(es3.get(), GL_ALPHA8I_EXT), -1);
    // ETC2 comes with ES 3.0, so the same call fails on the 2.0 context.
    EXPECT_EQ(_vorn_base_internal_format(es3.get(), GL_COMPRESSED_RGBA8_ETC2_EAC), GL_RGBA);
    EXPECT_EQ(_vorn_base_internal_format(es2.get(), GL_COMPRESSED_RGBA8_ETC2_EAC), -1);
}

TEST(FormatClasses, ChannelsAndCounts) {
    // The channel is chosen by the enum of the matching texture size query, not by a channel name.
    EXPECT_TRUE(_vorn_base_format_has_channel(GL_LUMINANCE_ALPHA, GL_TEXTURE_ALPHA_SIZE));
    EXPECT_FALSE(_vorn_base_format_has_channel(GL_RGB, GL_TEXTURE_ALPHA_SIZE));
    EXPECT_FALSE(_vorn_base_format_has_channel(GL_DEPTH_STENCIL, GL_TEXTURE_STENCIL_SIZE));
    EXPECT_EQ(_vorn_base_format_component_count(GL_LUMINANCE), -1);
    EXPECT_EQ(_vorn_base_format_component_count(GL_LUMINANCE_ALPHA), 2);
}

TEST(FormatClasses, FixedSets) {
    // The colour test refuses paletted and depth formats, while compressed, integer and
    // integer-pixel formats all count as colour.
    EXPECT_FALSE(_vorn_gl_format_is_color(GL_PALETTE4_RGB8_OES));
    EXPECT_TRUE(_vorn_gl_format_is_color(GL_GREEN_INTEGER));
    EXPECT_FALSE(_vorn_gl_format_is_color(GL_DEPTH_COMPONENT16));
    EXPECT_TRUE(_vorn_gl_format_is_color(GL_COMPRESSED_RGBA_BPTC_UNORM));
    EXPECT_TRUE(_vorn_gl_format_is_color(GL_RGBA32UI));
    EXPECT_TRUE(_vorn_gl_format_is_integer(GL_RGB10_A2UI));
    EXPECT_TRUE(_vorn_is_snorm_internal_format(0x901B));
    // sRGB formats are kept apart from the plain normalised colour formats, although their
    // components are normalised too.
    EXPECT_FALSE(_vorn_is_unorm_color_internal_format(GL_SRGB8));
    // The legacy component count 2 stands for luminance with alpha, so it maps to the 8-bit sized
    // form of that pair.
    EXPECT_EQ(_vorn_base_format_to_sized_format(2), GLenum(GL_LUMINANCE8_ALPHA8));
    EXPECT_EQ(_vorn_base_format_with_integer(GL_BGRA), GLenum(GL_BGRA_INTEGER));
    EXPECT_EQ(_vorn_gl_srgb_format_to_linear(GL_SLUMINANCE8), GLenum(GL_LUMINANCE8));
}

TEST(FormatClasses, SupportedCompressedFormats) {
    auto es2 = format_rules_context(API_OPENGLES2, 20);
    auto core = format_rules_context(API_OPENGL_CORE, 33);
    // The DXT1 extension alone admits the RGB DXT1 format in ES 2, but not the older GL_RGB_S3TC
    // name.
    es2->extensions.EXT_texture_compression_dxt1 = 1;
    core->extensions.EXT_texture_compression_latc = 1;
    core->extensions.ARB_texture_compression_rgtc = 1;
    EXPECT_TRUE(_vorn_is_supported_compressed_format(es2.get(), GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
    EXPECT_FALSE(_vorn_is_supported_compressed_format(es2.get(), GL_RGB_S3TC));
    // The LATC flag is set, yet the core profile refuses the format, since luminance formats do
    // not exist there. RGTC has the same kind of flag and is accepted.
    EXPECT_FALSE(_vorn_is_supported_compressed_format(core.get(), GL_COMPRESSED_LUMINANCE_LATC1_EXT));
    EXPECT_TRUE(_vorn_is_supported_compressed_format(core.get(), GL_COMPRESSED_RED_RGTC1));
    // The RGTC flag was raised on the core context only, so the ES 2 context still refuses it.
    EXPECT_FALSE(_vorn_is_supported_compressed_format(es2.get(), GL_COMPRESSED_RED_RGTC1));
}

}  // namespace
