// Contexts made through the entry table on Rastello: identity, limits and extensions,
// binding with drawables, clears into the window buffers, stamps, and the share switch.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "dispatch/dispatch_protos.h"
#include "st_fixture.h"
#include "vorn/main/extensions.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/framebuffer.h"
#include "vorn/tracker/st_atom.h"
#include "vorn/tracker/st_framebuffer.h"
#include "vorn/tracker/st_renderbuffer.h"
#include "vorn/main/debug_output.h"

namespace {

const st_entry_table *table() { return st_get_entry_table(); }

// Each bit stands for one attachment kind the drawable can supply. The double mask still lists the
// front buffer, although a double-buffered context draws to the back, so that the front can be
// asked for later.
constexpr uint32_t kDoubleMask =
    (1u << ST_ATTACHMENT_FRONT_LEFT) | (1u << ST_ATTACHMENT_BACK_LEFT) | (1u << ST_ATTACHMENT_DEPTH_STENCIL);
constexpr uint32_t kSingleMask = (1u << ST_ATTACHMENT_FRONT_LEFT) | (1u << ST_ATTACHMENT_DEPTH_STENCIL);

// A null answer from the query becomes an empty string, since building a std::string from a null
// pointer is undefined. Callers then fail on a plain text comparison instead of crashing.
std::string str(GLenum name) {
    const GLubyte *s = _vorn_GetString(name);
    return s != nullptr ? reinterpret_cast<const char *>(s) : "";
}

TEST(EntryTable, IdentifiesItselfAndFindsOnlyGlNames) {
    EXPECT_STREQ(table()->name, "Vorn 11.0.7");
    // Bits 0 to 3 are set, so profiles 0 to 3 are on offer and 4 is the first value outside, which
    // the next test relies on.
    EXPECT_EQ(table()->profile_mask, 0xFu);
    // A window-system function is not a GL name and gets null. So does the made-up name below,
    // which shows that the "gl" prefix alone is not enough to be found.
    EXPECT_EQ(table()->lookup_proc(table(), "wglCreateContext"), nullptr);
    EXPECT_NE(table()->lookup_proc(table(), "glClear"), nullptr);
    EXPECT_EQ(table()->lookup_proc(table(), "glNoSuchFunction"), nullptr);
}

TEST(EntryTable, RefusedRequestsWriteTheirError) {
    st_fixture f;
    struct row {
        int32_t profile, major, minor;
        int32_t error;
    };
    const row rows[] = {
        {4, 0, 0, ST_CONTEXT_ERROR_BAD_API},   // outside the profile mask
        {-1, 0, 0, ST_CONTEXT_ERROR_BAD_API},
        {ST_PROFILE_DEFAULT, 9, 9, ST_CONTEXT_ERROR_BAD_VERSION},
    };
    for (const row &r : rows) {
        st_context_request req = f.request(r.profile);
        req.major = r.major;
        req.minor = r.minor;
        // The seed lets the check after the call show that new_context wrote the code itself. An
        // untouched variable would turn up as -7 in the failure message.
        int32_t error = -7;
        EXPECT_EQ(table()->new_context(table(), &f.host, &req, &error, nullptr), nullptr);
        EXPECT_EQ(error, r.error) << r.profile << " " << r.major;
    }
    // Version 1.0 and 0.0 never fail on the version.
    for (int32_t minor : {0, 1}) {
        st_context_request req = f.request();
        // The loop value picks the major version here: 0 gives a request for 1.0 and 1 gives one
        // for 0.0. The minor version stays 0 in both.
        req.major = 1 - minor;
        req.minor = 0;
        f.make(req);
    }
}

TEST(TrackerContext, RendererLimitsAndSortedExtensions) {
    st_fixture f;
    st_context_public *c = f.make(f.request());
    test_drawable d(f.driver, kDoubleMask, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, 32, 16);
    // The string queries below take no context argument and answer for the thread's current one,
    // so the bind has to succeed first. ASSERT stops the test here if it does not.
    ASSERT_TRUE(table()->bind_context(table(), c, &d.base, &d.base));
    EXPECT_EQ(table()->current_context(table()), c);
    EXPECT_EQ(str(GL_RENDERER), "Tarsine 0.4 on rastello");
    EXPECT_EQ(str(GL_VENDOR), "Korvel, Inc.");

    gl_context_record *ctx = f.st(c)->ctx;
    pipe_driver *drv = f.driver;
    // At most 15 levels are exposed, however many the driver reports. The renderbuffer limit below
    // is derived from this capped value, not from the driver's own.
    const int32_t levels = std::min(drv->query_cap(drv, PIPE_CAP_MAX_TEXTURE_2D_LEVELS), 15);
    EXPECT_EQ(ctx->limits.max_texture_levels, levels);
    // A chain of n levels starts at 2^(n-1) texels and ends at 1, so 15 levels give 1 << 14 =
    // 16384, exactly the cap. With 13 levels the limit would be 4096.
    EXPECT_EQ(ctx->limits.max_renderbuffer_size, std::min(1 << (levels - 1), 16384));
    // The count is held between 1 and 8: a driver reporting 0 targets still yields one draw
    // buffer, and one reporting 16 yields 8.
    EXPECT_EQ(ctx->limits.max_draw_buffers, std::clamp(drv->query_cap(drv, PIPE_CAP_MAX_RENDER_TARGETS), 1, 8));
    EXPECT_EQ(ctx->limits.max_viewports, drv->query_cap(drv, PIPE_CAP_MAX_VIEWPORTS));
    // Versions are stored as major x 10 + minor, so 21 means at least 2.1.
    EXPECT_GE(ctx->version, 21u);
    EXPECT_NE(str(GL_VERSION).find("Vorn 11.0.7"), std::string::npos);
    EXPECT_TRUE(ctx->extensions.ARB_vertex_program);  // always on
    EXPECT_EQ(ctx->extensions.ARB_occlusion_query != 0, drv->query_cap(drv, PIPE_CAP_OCCLUSION_QUERY) != 0);

    // The extension string is sorted by year, then by name.
    const std::string ext = str(GL_EXTENSIONS);
    ASSERT_FALSE(ext.empty());
    // Walks the extension table up to its null-named end row. A name with no row gives -1, which
    // no comparison below treats as an error by itself.
    auto year_of = [](const std::string &name) {
        for (const vorn_extension_row *r = vorn_extension_table; r->name != nullptr; ++r)
            if (name == r->name) return static_cast<int>(r->year);
        return -1;
    };
    std::vector<std::string> names;
    // Splits at single spaces. The last name has no space after it, so q becomes the length and p
    // then passes it, which ends the loop. Empty pieces between two spaces are dropped by the q >
    // p test.
    for (size_t p = 0; p < ext.size();) {
        size_t q = ext.find(' ', p);
        if (q == std::string::npos) q = ext.size();
        if (q > p) names.push_back(ext.substr(p, q - p));
        p = q + 1;
    }
    // The comparison is strict, so a name listed twice fails too: its years are equal and it does
    // not sort before itself.
    for (size_t i = 1; i < names.size(); ++i) {
        const int a = year_of(names[i - 1]), b = year_of(names[i]);
        EXPECT_TRUE(a < b || (a == b && names[i - 1] < names[i])) << names[i - 1] << " before " << names[i];
    }
}

TEST(TrackerContext, CoreProfileTakesTheDriversLanguageLevel) {
    st_fixture f;
    st_context_public *c = f.make(f.request(ST_PROFILE_OPENGL_CORE));
    pipe_driver *drv = f.driver;
    gl_context_record *ctx = f.st(c)->ctx;
    EXPECT_EQ(ctx->api, uint32_t{API_OPENGL_CORE});
    // The driver's level is taken as it is up to 410. A driver reporting 460 still gives a context
    // with 410, and one reporting 330 gives 330.
    EXPECT_EQ(ctx->limits.glsl_version,
              static_cast<uint32_t>(std::min(drv->query_cap(drv, PIPE_CAP_GLSL_FEATURE_LEVEL), 410)));
    int32_t core = -1, compat = -1, es1 = -1, es2 = -1;
    table()->max_versions(table(), &f.host, nullptr, &core, &compat, &es1, &es2);
    // The version a new core context really gets must equal the maximum announced for that host,
    // so a caller can trust max_versions before creating anything.
    EXPECT_EQ(static_cast<int32_t>(ctx->version), core);
}

// A forward-compatible desktop request of 3.0 or later drops the deprecated functions: the
// context is a core one (as the version override's "3.0FC" makes), keeping the flag. Below
// 3.0, or without the flag, it stays a compatibility context.
TEST(TrackerContext, ForwardCompatibleRequestsMakeCoreContexts) {
    const struct {
        int32_t major, minor;
        uint32_t flags;
        uint32_t api;
    } cases[] = {
        {3, 0, ST_CONTEXT_FLAG_FORWARD_COMPATIBLE, API_OPENGL_CORE},
        {3, 0, 0, API_OPENGL_COMPAT},
        {1, 0, ST_CONTEXT_FLAG_FORWARD_COMPATIBLE, API_OPENGL_COMPAT},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.major << "." << k.minor << " flags " << k.flags);
        st_fixture f;
        st_context_request req = f.request();
        req.major = k.major;
        req.minor = k.minor;
        req.flags = k.flags;
        st_context_public *c = f.make(req);
        ASSERT_NE(c, nullptr);
        gl_context_record *ctx = f.st(c)->ctx;
        EXPECT_EQ(ctx->api, k.api);
        // Forward compatibility is the only flag used in the cases, so a nonzero k.flags means
        // exactly that bit. The 1.0 case shows that the flag is kept even where the context stays
        // a compatibility one.
        EXPECT_EQ((ctx->limits.context_flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) != 0, k.flags != 0);
        // The requested version is a lower bound: asking for 3.0 needs at least 30, and the
        // context may report more.
        EXPECT_GE(ctx->version, static_cast<uint32_t>(k.major * 10 + k.minor));
    }
}

TEST(TrackerContext, MaxVersionsFollowTheDriver) {
    st_fixture f;
    int32_t core = -1, compat = -1, es1 = -1, es2 = -1;
    table()->max_versions(table(), &f.host, nullptr, &core, &compat, &es1, &es2);
    EXPECT_GT(compat, 0);
    EXPECT_EQ(es1, 11);
    EXPECT_GE(es2, 20);
    st_context_public *c = f.make(f.request());
    EXPECT_EQ(static_cast<int32_t>(f.st(c)->ctx->version), compat);
}

// Clears after the first make-current: double-buffered windows clear the back buffer and
// present nothing; single-buffered ones clear the front.
TEST(WindowFramebuffer, ClearReachesTheDefaultDrawBuffer) {
    for (bool double_buffer : {true, false}) {
        st_fixture f;
        st_context_public *c = f.make(f.request(ST_PROFILE_DEFAULT, double_buffer));
        // The drawable's mask follows the context's visual, so the single-buffered pass has no
        // back buffer that a clear could reach by mistake.
        test_drawable d(f.driver, double_buffer ? kDoubleMask : kSingleMask, PIPE_FORMAT_B8G8R8A8_UNORM,
                        PIPE_FORMAT_Z24_UNORM_S8_UINT, 8, 4);
        ASSERT_TRUE(table()->bind_context(table(), c, &d.base, &d.base));
        gl_context_record *ctx = f.st(c)->ctx;
        const st_attachment_kind drawn = double_buffer ? ST_ATTACHMENT_BACK_LEFT : ST_ATTACHMENT_FRONT_LEFT;
        EXPECT_EQ(ctx->draw_buffer->color_draw_buffer[0], double_buffer ? GLenum{GL_BACK} : GLenum{GL_FRONT});
        EXPECT_EQ(ctx->read_buffer->color_read_buffer, double_buffer ? GLenum{GL_BACK} : GLenum{GL_FRONT});

        _vorn_ClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        _vorn_Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        EXPECT_EQ(ctx->error_value, GLenum{GL_NO_ERROR});
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                // The word reads alpha, red, green, blue from its top byte down, so opaque red is
                // 0xffff0000. With red and blue swapped it would be 0xff0000ff.
                ASSERT_EQ(d.pixel(drawn, x, y, c->pipe), 0xffff0000u) << x << "," << y;
            }
        }
        // The drawable offers a front buffer, but nothing has named it yet, so no texture may have
        // been asked for it.
        if (double_buffer) {
            EXPECT_EQ(d.textures[ST_ATTACHMENT_FRONT_LEFT], nullptr);
        }

        // Read back through the renderbuffer mapping as well.
        gl_render_buffer *rb = ctx->draw_buffer->color_draw_buffers[0];
        ASSERT_NE(rb, nullptr);
        GLubyte *map = nullptr;
        GLint stride = 0;
        ctx->driver.MapRenderbufferRegion(ctx, rb, 0, 0, 8, 4, GL_MAP_READ_BIT, &map, &stride);
        ASSERT_NE(map, nullptr);
        uint32_t v;
        // Picks the last texel of the 8 x 4 region: three strides down, then seven texels of four
        // bytes. The stride comes from the driver and need not be 32. The colour is uniform, so
        // the row order of the mapping does not matter here.
        memcpy(&v, map + 3 * stride + 7 * 4, 4);
        EXPECT_EQ(v, 0xffff0000u);
        ctx->driver.UnmapRenderbufferRegion(ctx, rb);

        // glFlush shows the front buffer only when it was drawn into.
        _vorn_Flush();
        EXPECT_EQ(d.shows[ST_ATTACHMENT_FRONT_LEFT], double_buffer ? 0u : 1u);
        // The drawable goes before the fixture: unbound first, as a window framebuffer is.
        EXPECT_TRUE(table()->bind_context(table(), nullptr, nullptr, nullptr));
    }
}

// A window-system colour texture bound as a texture image: its size and texels become the
// image's, a null texture empties the image, and an unknown kind is refused.
TEST(WindowFramebuffer, BindTexImageMakesTheTextureAnImage) {
    st_fixture f;
    st_context_public *c = f.make(f.request());
    test_drawable d(f.driver, kDoubleMask, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, 8, 4);
    ASSERT_TRUE(table()->bind_context(table(), c, &d.base, &d.base));
    gl_context_record *ctx = f.st(c)->ctx;
    _vorn_ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    _vorn_Clear(GL_COLOR_BUFFER_BIT);
    // The clear has to be complete before the back buffer's texture is used as the source of an
    // image.
    _vorn_Finish();
    pipe_resource *back = d.textures[ST_ATTACHMENT_BACK_LEFT];
    ASSERT_NE(back, nullptr);

    GLuint name = 0;
    _vorn_GenTextures(1, &name);
    _vorn_BindTexture(GL_TEXTURE_2D, name);
    // The refused kind is tried first, with the same valid texture, so the refusal can only come
    // from the kind. The successful call after it also shows that the failure did no lasting harm.
    EXPECT_FALSE(c->bind_tex_image(c, 4, 0, PIPE_FORMAT_B8G8R8A8_UNORM, back));
    ASSERT_TRUE(c->bind_tex_image(c, 1, 0, PIPE_FORMAT_B8G8R8A8_UNORM, back));
    GLint width = 0, height = 0, internal = 0;
    _vorn_GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    _vorn_GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    _vorn_GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(internal, GL_RGBA);
    // Room for all 32 texels of the 8 x 4 image. The checks below look at the first and the last,
    // 0 and 31, so a wrong size or stride would show at the far corner.
    std::vector<uint32_t> texels(8 * 4, 0);
    _vorn_GetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(ctx->error_value, GLenum{GL_NO_ERROR});
    EXPECT_EQ(texels[0], 0xff00ff00u);
    EXPECT_EQ(texels[31], 0xff00ff00u);

    // Passing no texture counts as success, not as an error: the call returns true and the level
    // is left with width 0.
    ASSERT_TRUE(c->bind_tex_image(c, 1, 0, PIPE_FORMAT_B8G8R8A8_UNORM, nullptr));
    _vorn_GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 0);
    _vorn_DeleteTextures(1, &name);
}

TEST(WindowFramebuffer, ScissoredClearTouchesOnlyTheBox) {
    st_fixture f;
    st_context_public *c = f.make(f.request());
    test_drawable d(f.driver, kDoubleMask, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, 16, 8);
    ASSERT_TRUE(table()->bind_context(table(), c, &d.base, &d.base));
    _vorn_ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    _vorn_Clear(GL_COLOR_BUFFER_BIT);
    _vorn_Scissor(2, 1, 3, 4);
    _vorn_Enable(GL_SCISSOR_TEST);
    _vorn_ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    _vorn_Clear(GL_COLOR_BUFFER_BIT);
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            // The box at (2, 1), 3 wide and 4 high, covers x 2 to 4 and y 1 to 4, counted from the
            // bottom as GL does. A missed flip in this window of 8 rows would clear rows 3 to 6
            // instead.
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 5;
            ASSERT_EQ(d.pixel(ST_ATTACHMENT_BACK_LEFT, x, y, c->pipe), inside ? 0xff00ff00u : 0xff0000ffu)
                << x << "," << y;
        }
    }
}

TEST(WindowFramebuffer, SameDrawableGivesOneFramebufferAndStampsRefetch) {
    st_fixture f;
    st_context_public *c = f.make(f.request());
    test_drawable d(f.driver, kDoubleMask, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, 8, 8);
    d.bump_stamp_on_fetch = 1;  // the drawable changes while it is fetched
    ASSERT_TRUE(table()->bind_context(table(), c, &d.base, &d.base));
    gl_context_record *ctx = f.st(c)->ctx;
    EXPECT_EQ(ctx->draw_buffer, ctx->read_buffer);
    // The first fetch moves the stamp, so what it returned may already be stale and the drawable
    // is fetched again. The second fetch leaves the stamp alone and ends the round.
    EXPECT_EQ(d.fetches, 2u);
    EXPECT_EQ(ctx->draw_buffer->width, 8);

    // A resize seen through the stamp re-sizes the framebuffer and rebuilds framebuffer state.
    st_tracker_context *st = f.st(c);
    // Uses up the state left dirty by the bind, so that the run counts taken next can rise only
    // through the resize.
    st_sync_pipe_state(st);
    const char *resize_atoms[] = {"st_update_framebuffer", "st_update_msaa", "st_update_sample_shading"};
    uint32_t runs_before[3];
    for (int i = 0; i < 3; ++i) runs_before[i] = st->atom_runs[st_atom_index(resize_atoms[i])];
    // No GL call accompanies the resize. The next sync has to notice it by comparing stamps.
    d.resize(20, 10);
    st_sync_pipe_state(st);
    EXPECT_EQ(ctx->draw_buffer->width, 20);
    EXPECT_EQ(ctx->draw_buffer->height, 10);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(st->atom_runs[st_atom_index(resize_atoms[i])], runs_before[i] + 1) << resize_atoms[i];
    EXPECT_EQ(st->framebuffer.width, 20u);
    ASSERT_NE(st->framebuffer.cbufs[0], nullptr);
    // The bound colour surface must sit on the drawable's new texture. With the old surface kept,
    // drawing would go to a buffer the window no longer shows.
    EXPECT_EQ(st->framebuffer.cbufs[0]->texture, d.textures[ST_ATTACHMENT_BACK_LEFT]);

    // Binding again with the same drawable keeps the framebuffer.
    gl_frame_buffer *before = ctx->draw_buffer;
    ASSERT_TRUE(table()->bind_context(table(), c, &d.base, &d.base));
    EXPECT_EQ(ctx->draw_buffer, before);
}

TEST(Validation, AtomsRunOnlyForWhatChanged) {
    st_fixture f;
    st_context_public *c = f.make(f.request());
    test_drawable d(f.driver, kDoubleMask, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, 8, 8);
    ASSERT_TRUE(table()->bind_context(table(), c, &d.base, &d.base));
    st_tracker_context *st = f.st(c);
    gl_context_record *ctx = st->ctx;

    st_sync_pipe_state(st);
    // A fresh context starts with everything dirty, so the first sync runs each atom, and runs it
    // just once. Later counts are cumulative and build on this 1.
    for (uint32_t i = 0; i < ST_ATOM_COUNT; ++i) EXPECT_EQ(st->atom_runs[i], 1u) << st_atom_list[i].name;

    // With nothing changed in between, the second sync must not run a single atom, so the counts
    // stay at 1.
    st_sync_pipe_state(st);
    for (uint32_t i = 0; i < ST_ATOM_COUNT; ++i) EXPECT_EQ(st->atom_runs[i], 1u) << st_atom_list[i].name;

    // A uniform change runs the five constant atoms and nothing else.
    ctx->new_state |= DIRTY_PROGRAM_CONSTANTS;
    st_sync_pipe_state(st);
    const char *constants[] = {"st_update_vs_constants", "st_update_tcs_constants", "st_update_tes_constants",
                               "st_update_gs_constants", "st_update_fs_constants"};
    for (uint32_t i = 0; i < ST_ATOM_COUNT; ++i) {
        bool expected = false;
        for (const char *n : constants) expected = expected || strcmp(n, st_atom_list[i].name) == 0;
        // The five constant atoms reach 2, one run from the first sync and one from this. A 2 on
        // another atom means the dirty bit is wired too widely, and a 1 on one of the five that
        // its constants would go stale.
        EXPECT_EQ(st->atom_runs[i], expected ? 2u : 1u) << st_atom_list[i].name;
    }
}

TEST(Validation, ViewportIsFlippedOnWindowFramebuffers) {
    st_fixture f;
    st_context_public *c = f.make(f.request());
    test_drawable d(f.driver, kDoubleMask, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, 300, 200);
    ASSERT_TRUE(table()->bind_context(table(), c, &d.base, &d.base));
    _vorn_Viewport(0, 0, 100, 50);
    st_tracker_context *st = f.st(c);
    st_sync_pipe_state(st);
    EXPECT_FLOAT_EQ(st->viewports[0].scale[0], 50.0f);
    EXPECT_FLOAT_EQ(st->viewports[0].translate[0], 50.0f);
    // GL counts rows from the bottom and the window from the top, so the y scale is negative. The
    // viewport's centre is 25 rows above the bottom, or 200 - 25 = 175 from the top. Clip y of 1
    // lands on 150 and -1 on 200.
    EXPECT_FLOAT_EQ(st->viewports[0].scale[1], -25.0f);
    EXPECT_FLOAT_EQ(st->viewports[0].translate[1], 175.0f);
    // The default depth range of 0 to 1 maps clip z from -1..1 by halving it and adding one half.
    EXPECT_FLOAT_EQ(st->viewports[0].scale[2], 0.5f);
    EXPECT_FLOAT_EQ(st->viewports[0].translate[2], 0.5f);

    // A scissor box outside the window on both axes is empty.
    _vorn_Scissor(-20, -20, 10, 10);
    _vorn_Enable(GL_SCISSOR_TEST);
    st_sync_pipe_state(st);
    const pipe_scissor_rect &r = st->scissors[0];
    // The OR is zero only if all four edges are. An empty box is thus stored as plain zeros, not
    // as a zero-sized range at some window edge; after the flip this box would lie at rows 210 to
    // 220 of a window 200 high.
    EXPECT_EQ(r.minx | r.miny | r.maxx | r.maxy, 0);
}

TEST(Validation, StippleResendsWhenOnlyTheHeightChanges) {
    st_fixture f;
    st_context_public *c = f.make(f.request());
    test_drawable d(f.driver, kDoubleMask, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, 8, 8);
    ASSERT_TRUE(table()->bind_context(table(), c, &d.base, &d.base));
    st_tracker_context *st = f.st(c);
    const int32_t atom = st_atom_index("st_update_polygon_stipple");
    st_sync_pipe_state(st);
    EXPECT_EQ(st->stipple_height, 8u);
    // Only the height changes. The stipple pattern is anchored to the window's bottom edge, so
    // with flipped rows its alignment depends on the height, and going from 8 to 9 shifts it by a
    // row.
    d.resize(8, 9);
    st_sync_pipe_state(st);
    // One run from the first sync and one from the resize. The recorded height below is the one
    // the pattern was last sent for.
    EXPECT_EQ(st->atom_runs[atom], 2u);
    EXPECT_EQ(st->stipple_height, 9u);
}

// A context moved to another share group, whose old group then goes away with its last
// context, keeps working and leaves nothing behind.
TEST(ShareSwitch, ContextOutlivesItsOldGroup) {
    st_fixture f;
    st_context_public *a = f.make(f.request());
    st_context_public *old_partner = f.make(f.request(), a);
    st_context_public *b = f.make(f.request());
    gl_context_record *ca = f.st(a)->ctx;
    // Checks the starting point: both contexts really share one group, otherwise the move below
    // would prove nothing about leaving it.
    ASSERT_EQ(ca->shared, f.st(old_partner)->ctx->shared);
    ASSERT_TRUE(a->share_lists(a, b));
    EXPECT_EQ(ca->shared, f.st(b)->ctx->shared);
    // With a moved away, this context is the last of the old group, which goes with it. Destroying
    // b next leaves a as the only holder of the new group.
    f.destroy(old_partner);
    f.destroy(b);
    test_drawable d(f.driver, kDoubleMask, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, 4, 4);
    // This is the first bind of a, after both partners are gone, so anything it still took from
    // the old group would be used here or in the clear.
    ASSERT_TRUE(table()->bind_context(table(), a, &d.base, &d.base));
    _vorn_ClearColor(1, 1, 1, 1);
    _vorn_Clear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(d.pixel(ST_ATTACHMENT_BACK_LEFT, 3, 3, a->pipe), 0xffffffffu);
}

TEST(TrackerContext, FlushPresentsTheFrontOnlyForWindowFramebuffers) {
    st_fixture f;
    st_context_public *c = f.make(f.request(ST_PROFILE_DEFAULT, false));
    test_drawable d(f.driver, kSingleMask, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, 4, 4);
    c->flush(c, ST_FLUSH_FRONT, nullptr);  // nothing bound yet
    ASSERT_TRUE(table()->bind_context(table(), c, &d.base, &d.base));
    c->flush(c, ST_FLUSH_FRONT, nullptr);
    // The count covers both flushes: the one before the bind had no window to present to and adds
    // nothing, so the single show belongs to the second.
    EXPECT_EQ(d.shows[ST_ATTACHMENT_FRONT_LEFT], 1u);
    // The drawable is declared after the fixture and so is destroyed first. Unbinding here keeps
    // the current context from referring to it after that.
    EXPECT_TRUE(table()->bind_context(table(), nullptr, nullptr, nullptr));
    EXPECT_EQ(table()->current_context(table()), nullptr);
}

}  // namespace

namespace {

TEST(WindowFramebuffer, BuffersNamedLaterAreMadeOnDemand) {
    st_fixture f;
    st_context_public *c = f.make(f.request());
    test_drawable d(f.driver, kDoubleMask, PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT, 4, 4);
    ASSERT_TRUE(table()->bind_context(table(), c, &d.base, &d.base));
    gl_context_record *ctx = f.st(c)->ctx;
    gl_frame_buffer *fb = ctx->draw_buffer;
    // Although the drawable offers a front buffer, the bind makes only what a double-buffered
    // context uses at once: the back buffer and depth-stencil.
    EXPECT_EQ(fb->attachment[BUFFER_INDEX_FRONT_LEFT].renderbuffer, nullptr);
    EXPECT_EQ(fb->attachment[BUFFER_INDEX_BACK_LEFT].renderbuffer->internal_format, GLenum{GL_RGBA8});
    // The depth-stencil format packs both into one texture, so the two attachment points share one
    // renderbuffer object and must not be treated as separate storage.
    EXPECT_EQ(fb->attachment[BUFFER_INDEX_DEPTH].renderbuffer, fb->attachment[BUFFER_INDEX_STENCIL].renderbuffer);

    // Reading the front buffer makes it; the drawable is fetched again with both kinds.
    _vorn_set_framebuffer_read_buffer(ctx, fb, GL_FRONT);
    ctx->driver.ReadBuffer(ctx, GL_FRONT);
    ASSERT_NE(fb->attachment[BUFFER_INDEX_FRONT_LEFT].renderbuffer, nullptr);
    // The drawable is asked for the added kind during the sync, so the front texture is looked at
    // only after it.
    st_sync_pipe_state(f.st(c));
    EXPECT_NE(d.textures[ST_ATTACHMENT_FRONT_LEFT], nullptr);
    // The renderbuffer refers to the drawable's own texture and not to a copy, so what is drawn or
    // read through GL is what the window holds.
    EXPECT_EQ(st_renderbuffer_of(fb->attachment[BUFFER_INDEX_FRONT_LEFT].renderbuffer)->texture,
              d.textures[ST_ATTACHMENT_FRONT_LEFT]);

    // A buffer the visual lacks cannot be added; nor to the incomplete placeholder.
    EXPECT_FALSE(st_frame_buffer_add_color_renderbuffer(f.st(c), fb, BUFFER_INDEX_AUX0));
    EXPECT_FALSE(st_frame_buffer_add_color_renderbuffer(f.st(c), _vorn_incomplete_framebuffer, 0));
    EXPECT_EQ(st_window_internal_format(PIPE_FORMAT_R16G16B16A16_SNORM), GLenum{GL_RGBA16_SNORM});
    // Zero means that the format has no window internal format, as for this compressed one.
    // Callers have to test for it before using the value as a GL enum.
    EXPECT_EQ(st_window_internal_format(PIPE_FORMAT_DXT1_RGB), 0u);
}

}  // namespace

namespace {

// The host's image callback is a plain function with no room for test data, so the texture reaches
// it through this global. The test holds one reference here and drops it at its end.
pipe_resource *g_image_texture = nullptr;
// Hands out the global texture for any non-null image, with a reference of its own for the
// receiver. False means that there is no such image.
bool get_image(st_host *, void *image, st_egl_image *out) {
    if (image == nullptr) return false;
    // Setting a reference releases whatever the pointer held before, so the field is cleared first
    // in case the caller left it unset.
    out->texture = nullptr;
    pipe_resource_set_ref(&out->texture, g_image_texture);
    out->level = 0;
    out->layer = 0;
    return true;
}

TEST(TrackerContext, DebugFlagsResetHookAndHostImages) {
    st_fixture f;
    st_context_request req = f.request();
    req.flags = ST_CONTEXT_FLAG_DEBUG | ST_CONTEXT_FLAG_FORWARD_COMPATIBLE | ST_CONTEXT_FLAG_RESET_NOTIFICATION;
    st_context_public *c = f.make(req);
    gl_context_record *ctx = f.st(c)->ctx;
    // Masks the two bits under test, so further context flags would not disturb the comparison.
    EXPECT_EQ(ctx->limits.context_flags & (GL_CONTEXT_FLAG_DEBUG_BIT | GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT),
              GLbitfield{GL_CONTEXT_FLAG_DEBUG_BIT | GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT});
    EXPECT_EQ(ctx->limits.reset_strategy, GLenum{GL_LOSE_CONTEXT_ON_RESET_ARB});
    ASSERT_NE(ctx->debug_state, nullptr);
    EXPECT_TRUE(ctx->debug_state->debug_output);
    // The reset-status hook exists only when the driver reports reset status.
    EXPECT_EQ(ctx->driver.GetGraphicsResetStatus != nullptr,
              f.driver->query_cap(f.driver, PIPE_CAP_DEVICE_RESET_STATUS) != 0);

    // No host image function: no surface. With one, a surface over its texture.
    EXPECT_EQ(st_get_egl_image_surface(f.st(c), &f), nullptr);
    pipe_resource templ{};
    templ.target = PIPE_TARGET_2D;
    templ.format = PIPE_FORMAT_B8G8R8A8_UNORM;
    templ.width = templ.height = 4;
    templ.depth = templ.array_size = 1;
    templ.bind = PIPE_BIND_RENDER_TARGET;
    g_image_texture = f.driver->new_resource(f.driver, &templ);
    // The hook is installed after the context was made, so the lookup has to read the host's
    // function at the time of each call.
    f.host.get_egl_image = get_image;
    // The fixture's address serves only as a non-null handle: get_image compares it with null and
    // never reads through it.
    pipe_surface *s = st_get_egl_image_surface(f.st(c), &f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->texture, g_image_texture);
    EXPECT_EQ(st_get_egl_image_surface(f.st(c), nullptr), nullptr);
    // The surface and then the test's own texture reference are released while the fixture's
    // context and driver still exist.
    pipe_surface_set_ref(&s, nullptr);
    pipe_resource_set_ref(&g_image_texture, nullptr);
    f.host.get_egl_image = nullptr;
}

}  // namespace

namespace {

// A drawable without the context's depth buffer is refused; the thread keeps no context and
// nothing of the refused framebuffers stays behind.
TEST(EntryTable, IncompatibleDrawableIsRefused) {
    st_fixture f;
    st_context_public *c = f.make(f.request());
    // The mask has both colour buffers and leaves out depth-stencil, so the missing depth buffer
    // is the one reason for the refusal.
    test_drawable d(f.driver, (1u << ST_ATTACHMENT_FRONT_LEFT) | (1u << ST_ATTACHMENT_BACK_LEFT),
                    PIPE_FORMAT_B8G8R8A8_UNORM, PIPE_FORMAT_NONE, 4, 4);
    // Captures anything the refusal prints, to keep it out of the test log. The text is dropped
    // unchecked, so its wording is free to change.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(table()->bind_context(table(), c, &d.base, &d.base));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.st(c)->ctx->winsys_draw_buffer, nullptr);
    // A null drawable binds the incomplete placeholder.
    EXPECT_TRUE(table()->bind_context(table(), c, nullptr, nullptr));
    // Binding a context without drawables differs from unbinding: the context becomes current,
    // with the shared placeholder as its draw framebuffer in place of a window.
    EXPECT_EQ(f.st(c)->ctx->draw_buffer, _vorn_incomplete_framebuffer);
}

}  // namespace
