// Format mapping and choice: core and pipe formats pair by memory layout, and internal
// formats take the first candidate the driver supports.
#include <gtest/gtest.h>

#include <set>

#include "pipe/p_driver.h"
#include "st_fixture.h"
#include "vorn/main/formats.h"
#include "vorn/main/texcompress.h"
#include "vorn/tracker/st_format.h"

namespace {

// Runs the tracker's format tables and format choice against a context made over Rastello. The
// first test checks the mapping between core and pipe formats in both directions. The other two
// route the driver's supports_format through a filter, so that a format put in g_refused looks
// unsupported and the next candidate has to be taken. The filter and its set are globals that a
// choosing object installs, empties and takes down again, so choices are only filtered while one
// is alive.
TEST(FormatMapping, PairsFollowTheMemoryLayout) {
    st_bound_context b;
    struct row {
        vorn_format_id core;
        pipe_format pipe;
    };
    const row pairs[] = {
        {VORN_FORMAT_L_UNORM8, PIPE_FORMAT_L8_UNORM},
        {VORN_FORMAT_X8_UINT_Z24_UNORM, PIPE_FORMAT_X8Z24_UNORM},
        {VORN_FORMAT_BGR_SRGB8, PIPE_FORMAT_R8G8B8_SRGB},
        {VORN_FORMAT_RGBA_DXT1, PIPE_FORMAT_DXT1_RGBA},
        {VORN_FORMAT_RGBA_FLOAT32, PIPE_FORMAT_R32G32B32A32_FLOAT},
        {VORN_FORMAT_LA_UINT16, PIPE_FORMAT_L16A16_UINT},
        {VORN_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_B8G8R8A8_UNORM},
        {VORN_FORMAT_BPTC_SRGB_ALPHA_UNORM, PIPE_FORMAT_BPTC_SRGBA},
    };
    // The names on the two sides may list components differently, as VORN_FORMAT_BGR_SRGB8 and
    // PIPE_FORMAT_R8G8B8_SRGB do, so the rows are spelled out instead of being derived from names.
    for (const row &r : pairs) {
        EXPECT_EQ(st_vorn_format_to_pipe(b.st, r.core), r.pipe) << _vorn_format_name_of(r.core);
        EXPECT_EQ(st_pipe_format_to_vorn(r.pipe), r.core) << _vorn_format_name_of(r.core);
    }
    // Layouts one side lacks have no partner.
    EXPECT_EQ(st_vorn_format_to_pipe(b.st, VORN_FORMAT_R5G6B5_UNORM), PIPE_FORMAT_NONE);
    EXPECT_EQ(st_vorn_format_to_pipe(b.st, VORN_FORMAT_R8G8B8A8_UINT), PIPE_FORMAT_NONE);
    EXPECT_EQ(st_pipe_format_to_vorn(PIPE_FORMAT_R8G8B8_UNORM), VORN_FORMAT_NONE);
    EXPECT_EQ(st_pipe_format_to_vorn(PIPE_FORMAT_R64_FLOAT), VORN_FORMAT_NONE);
    // Both directions agree wherever a partner exists (ETC aside, which may be decoded).
    for (int32_t id = 1; id < VORN_FORMAT_COUNT; ++id) {
        const auto core = static_cast<vorn_format_id>(id);
        // A decoded ETC format would break the round trip: it maps to a plain format such as
        // R16G16_SNORM, which maps back to its own core format and not to the ETC one.
        if (_vorn_format_is_etc2_family(id) || core == VORN_FORMAT_ETC1_RGB8) continue;
        const pipe_format p = st_vorn_format_to_pipe(b.st, core);
        // Core formats without a partner are passed over. For the rest, the check also proves that
        // no two core formats in the loop share one pipe format.
        if (p != PIPE_FORMAT_NONE) {
            EXPECT_EQ(st_pipe_format_to_vorn(p), core) << _vorn_format_name_of(id);
        }
    }
    // ETC the driver does not sample is stored decoded; the pipe side always names its twin.
    const bool etc2 = b.f.driver->supports_format(b.f.driver, PIPE_FORMAT_ETC2_RGB8, PIPE_TARGET_2D, 0,
                                                  PIPE_BIND_SAMPLER_VIEW);
    EXPECT_EQ(st_vorn_format_to_pipe(b.st, VORN_FORMAT_ETC2_SIGNED_RG11_EAC),
              etc2 ? PIPE_FORMAT_ETC2_RG11_SNORM : PIPE_FORMAT_R16G16_SNORM);
    // This direction takes no context, so its answer cannot depend on what the driver supports.
    EXPECT_EQ(st_pipe_format_to_vorn(PIPE_FORMAT_ETC2_RG11_SNORM), VORN_FORMAT_ETC2_SIGNED_RG11_EAC);
}

// The driver's answers with some formats refused.
std::set<pipe_format> g_refused;
// The driver entry is a plain function pointer with no room for captured state, which is why the
// real function and the refused set are globals.
bool (*g_real_supports)(pipe_driver *, pipe_format, pipe_texture_target, uint32_t, uint32_t);
bool filtered_supports(pipe_driver *d, pipe_format f, pipe_texture_target t, uint32_t samples, uint32_t bind) {
    // Only the format is looked up, so a refusal holds for every target, sample count and bind
    // flag.
    return g_refused.count(f) == 0 && g_real_supports(d, f, t, samples, bind);
}

// The base is built first, so the context is created and validated with the driver's real answers,
// and only choices made afterwards are filtered.
struct choosing : st_bound_context {
    choosing() {
        g_real_supports = f.driver->supports_format;
        f.driver->supports_format = filtered_supports;
        g_refused.clear();
    }
    // This body runs before the base's members are destroyed, so the driver still exists here and
    // teardown sees its own function again.
    ~choosing() { f.driver->supports_format = g_real_supports; }
};

TEST(FormatChoice, FirstSupportedCandidateInOrder) {
    choosing t;
    struct row {
        GLenum internal, format, type;
        uint32_t bind;
        std::set<pipe_format> refused;
        pipe_format want;
    };
    // The first two rows share an internal format and differ only in the upload format, which
    // decides between BGRA and RGBA order. Rows with GL_NONE leave the decision to candidate
    // order: GL_RGB moves on to R8G8B8X8 when B8G8R8X8 is refused, and reaches B8G8R8A8 once five
    // formats are.
    const row rows[] = {
        {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, PIPE_BIND_SAMPLER_VIEW, {}, PIPE_FORMAT_B8G8R8A8_UNORM},
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, PIPE_BIND_SAMPLER_VIEW, {}, PIPE_FORMAT_R8G8B8A8_UNORM},
        {GL_RGB, GL_NONE, GL_NONE, PIPE_BIND_SAMPLER_VIEW, {PIPE_FORMAT_B8G8R8X8_UNORM}, PIPE_FORMAT_R8G8B8X8_UNORM},
        {GL_RGB, GL_NONE, GL_NONE, PIPE_BIND_SAMPLER_VIEW,
         {PIPE_FORMAT_B8G8R8X8_UNORM, PIPE_FORMAT_R8G8B8X8_UNORM, PIPE_FORMAT_X8R8G8B8_UNORM,
          PIPE_FORMAT_X8B8G8R8_UNORM, PIPE_FORMAT_B5G6R5_UNORM},
         PIPE_FORMAT_B8G8R8A8_UNORM},
        {GL_DEPTH_COMPONENT24, GL_NONE, GL_NONE, PIPE_BIND_DEPTH_STENCIL, {PIPE_FORMAT_Z24X8_UNORM},
         PIPE_FORMAT_X8Z24_UNORM},
        {GL_COMPRESSED_RED_RGTC1, GL_NONE, GL_NONE, PIPE_BIND_RENDER_TARGET, {}, PIPE_FORMAT_NONE},
    };
    for (const row &r : rows) {
        // The set is replaced and not added to, so no row inherits refusals from the row before.
        g_refused = r.refused;
        EXPECT_EQ(st_choose_pipe_format(t.st, r.internal, r.format, r.type, PIPE_TARGET_2D, 0, r.bind, false), r.want)
            << std::hex << r.internal;
    }
    g_refused.clear();
    // S3TC only when allowed; otherwise the first supported RGBX format.
    const bool dxt1 = g_real_supports(t.f.driver, PIPE_FORMAT_DXT1_RGB, PIPE_TARGET_2D, 0, PIPE_BIND_SAMPLER_VIEW);
    EXPECT_EQ(st_choose_pipe_format(t.st, GL_COMPRESSED_RGB, GL_NONE, GL_NONE, PIPE_TARGET_2D, 0,
                                    PIPE_BIND_SAMPLER_VIEW, true),
              dxt1 ? PIPE_FORMAT_DXT1_RGB : PIPE_FORMAT_B8G8R8X8_UNORM);
    EXPECT_EQ(st_choose_pipe_format(t.st, GL_COMPRESSED_RGB, GL_NONE, GL_NONE, PIPE_TARGET_2D, 0,
                                    PIPE_BIND_SAMPLER_VIEW, false),
              PIPE_FORMAT_B8G8R8X8_UNORM);
    // A specific compressed format outside the candidate table is itself, or the stand-in the
    // tracker decodes it to (it was an "unhandled format" implementation error).
    for (GLenum internal : {GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_SIGNED_R11_EAC}) {
        const pipe_format f = st_choose_pipe_format(t.st, internal, GL_RGB, GL_UNSIGNED_INT, PIPE_TARGET_2D, 0,
                                                    PIPE_BIND_SAMPLER_VIEW, false);
        EXPECT_NE(f, PIPE_FORMAT_NONE) << std::hex << internal;
        // The expected value comes from the mapping function because it depends on the driver: the
        // ETC format itself, or the format it is decoded to.
        EXPECT_EQ(f, st_vorn_format_to_pipe(t.st, static_cast<vorn_format_id>(_vorn_format_from_compressed_enum(internal))));
    }
    // An internal format outside the table has none.
    EXPECT_EQ(st_choose_pipe_format(t.st, GL_TEXTURE_2D, GL_NONE, GL_NONE, PIPE_TARGET_2D, 0, PIPE_BIND_SAMPLER_VIEW,
                                    false),
              PIPE_FORMAT_NONE);
    EXPECT_EQ(st_choose_rb_format(t.st, GL_DEPTH24_STENCIL8, 0), PIPE_FORMAT_Z24_UNORM_S8_UINT);
    // In this packed type blue takes the lowest ten bits and alpha the top two, the layout
    // B10G10R10A2 names from the low end up.
    EXPECT_EQ(st_exact_upload_format(GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV),
              PIPE_FORMAT_B10G10R10A2_UNORM);
    // ABGR bytes put alpha first in memory. GL_RGB8 keeps no alpha, so that byte becomes the X of
    // X8B8G8R8.
    EXPECT_EQ(st_exact_upload_format(GL_RGB8, GL_ABGR_EXT, GL_UNSIGNED_BYTE), PIPE_FORMAT_X8B8G8R8_UNORM);
}

TEST(FormatChoice, TextureFormatHookAndSampleCounts) {
    choosing t;
    gl_context_record *ctx = t.st->ctx;
    // The hook answers with a core format id, so the expectations here use the core names.
    EXPECT_EQ(ctx->driver.SelectTextureFormat(ctx, GL_TEXTURE_2D, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE),
              uint32_t{VORN_FORMAT_B8G8R8A8_UNORM});
    EXPECT_EQ(ctx->driver.SelectTextureFormat(ctx, GL_TEXTURE_2D, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE),
              uint32_t{VORN_FORMAT_L_UNORM8});
    g_refused = {PIPE_FORMAT_L8_UNORM};
    EXPECT_EQ(ctx->driver.SelectTextureFormat(ctx, GL_TEXTURE_2D, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE),
              uint32_t{VORN_FORMAT_B8G8R8X8_UNORM});
    g_refused.clear();

    // The hook is not told the length of the array, so it has to be large enough for any answer.
    int counts[16] = {};
    const size_t n = ctx->driver.QuerySampleCounts(ctx, GL_RENDERBUFFER, GL_RGBA8, counts);
    ASSERT_GE(n, 1u);
    // Strictly falling counts mean the largest comes first and none is listed twice.
    for (size_t i = 1; i < n; ++i) EXPECT_GT(counts[i - 1], counts[i]);
    // A driver rendering single-sampled only answers one count, 1.
    for (pipe_format f : {PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_A8R8G8B8_UNORM,
                          PIPE_FORMAT_A8B8G8R8_UNORM})
        g_refused.insert(f);
    // The filter ignores the sample count, so these four layouts are now refused at every count.
    // The hook still reports a count of 1 and not an empty list.
    EXPECT_EQ(ctx->driver.QuerySampleCounts(ctx, GL_RENDERBUFFER, GL_RGBA8, counts), 1u);
    EXPECT_EQ(counts[0], 1);
}

}  // namespace
