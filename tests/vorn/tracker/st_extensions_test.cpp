// Limits, language version and extensions from a driver's answers: a Rastello driver whose
// capability and format answers the test overrides.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <map>
#include <string>

#include "pipe/display/display_memory.h"
#include "pipe/format/u_format.h"
#include "pipe/p_driver.h"
#include "pipe/rastello/rastello_driver.h"
#include "vorn/main/context.h"
#include "vorn/main/extensions.h"
#include "vorn/main/limits.h"
#include "vorn/tracker/st_api.h"
#include "vorn/tracker/st_extensions.h"

namespace {

// The overrides of the driver being asked; one test at a time uses them.
std::map<int, int32_t> g_caps;
int32_t g_color_samples = -1;  // with 0 or more: render targets support only that count (0: 1 sample)
// The overridden_driver constructor does not reset this, so a test that sets it must clear it
// again.
bool g_all_dxt = false;         // every DXT format samples
// The driver's functions as they were before the overrides; the hooks forward to them.
pipe_driver g_real;

int32_t query_cap(pipe_driver *d, pipe_cap cap) {
    auto it = g_caps.find(cap);
    // Presence in the map decides, not the value, so a capability can be overridden with 0.
    return it != g_caps.end() ? it->second : g_real.query_cap(d, cap);
}
bool supports_format(pipe_driver *d, pipe_format f, pipe_texture_target t, uint32_t samples, uint32_t bind) {
    if (g_all_dxt && (f == PIPE_FORMAT_DXT1_RGB || f == PIPE_FORMAT_DXT1_RGBA || f == PIPE_FORMAT_DXT3_RGBA ||
                      f == PIPE_FORMAT_DXT5_RGBA))
        return true;
    // Counts of 0 and 1 fall through to the real driver. With g_color_samples at 4, a query for 4
    // samples is passed on as a single-sample query, so the driver's own multisample support plays
    // no part, and a query for 8 is refused. With 0, every count above 1 is refused.
    if (g_color_samples >= 0 && (bind & PIPE_BIND_RENDER_TARGET) && samples > 1)
        return static_cast<int32_t>(samples) == g_color_samples && g_real.supports_format(d, f, t, 0, bind);
    return g_real.supports_format(d, f, t, samples, bind);
}

// ops is declared before driver because the driver is created from it. copy is a shallow copy that
// shares the real driver's state, so only driver is destroyed.
struct overridden_driver {
    display_memory_ops *ops = display_memory_create();
    pipe_driver *driver = rastello_create_driver(&ops->base);
    pipe_driver copy;
    gl_limits limits{};
    gl_extensions ext{};
    overridden_driver() {
        g_caps.clear();
        g_color_samples = -1;
        // Saved from the untouched driver. Saving it from copy after the hooks are installed would
        // make each hook call itself.
        g_real = *driver;
        copy = *driver;
        copy.query_cap = query_cap;
        copy.supports_format = supports_format;
    }
    ~overridden_driver() { driver->destroy_driver(driver); }
    // Limits and flags go back to their defaults first, so a test can change an override and run
    // again on the same object.
    void run(bool s3tc_library = true, const st_config_options *options = nullptr) {
        _vorn_init_limits(&limits, API_OPENGL_COMPAT);
        _vorn_init_extension_flags(&ext);
        st_init_limits(&copy, &limits, &ext);
        st_init_extensions(&copy, &limits, &ext, options, s3tc_library);
    }
};

TEST(DriverLimits, LevelsAndRenderTargetsAreClamped) {
    struct row {
        int32_t levels, targets;
        int32_t want_levels, want_size, want_draw_buffers;
    };
    // The largest size is 2^(levels - 1): 16 levels are clamped to 15, giving 16384, and 12 levels
    // give 2048. Draw buffers are held between 1 and 8, so 0 targets become 1 and 12 become 8.
    const row rows[] = {{16, 0, 15, 16384, 1}, {12, 4, 12, 2048, 4}, {14, 12, 14, 8192, 8}};
    for (const row &r : rows) {
        overridden_driver o;
        // Set after the constructor, which empties the map.
        g_caps[PIPE_CAP_MAX_TEXTURE_2D_LEVELS] = r.levels;
        g_caps[PIPE_CAP_MAX_RENDER_TARGETS] = r.targets;
        o.run();
        EXPECT_EQ(o.limits.max_texture_levels, r.want_levels) << r.levels;
        EXPECT_EQ(o.limits.max_renderbuffer_size, r.want_size) << r.levels;
        EXPECT_EQ(o.limits.max_viewport_width, r.want_size) << r.levels;
        EXPECT_EQ(o.limits.max_draw_buffers, r.want_draw_buffers) << r.targets;
    }
}

TEST(DriverLimits, SampleCountsFollowRenderTargetSupport) {
    struct row {
        int32_t only, fake;
        int32_t max_samples;
        bool multisample_ext, fake_msaa;
    };
    // Without any real sample count, the fake-multisample capability alone turns the extension on,
    // while max_samples stays 0.
    for (const row &r : {row{4, 0, 4, true, false}, row{0, 0, 0, false, false}, row{0, 1, 0, true, true}}) {
        overridden_driver o;
        g_color_samples = r.only;
        g_caps[PIPE_CAP_FAKE_MULTISAMPLE] = r.fake;
        o.run();
        EXPECT_EQ(o.limits.max_samples, r.max_samples) << r.only << r.fake;
        EXPECT_EQ(o.ext.EXT_framebuffer_multisample != 0, r.multisample_ext) << r.only << r.fake;
        EXPECT_EQ(o.limits.fake_sw_msaa != 0, r.fake_msaa) << r.only << r.fake;
    }
}

TEST(DriverExtensions, S3tcNeedsTheLibraryOrTheOption) {
    struct row {
        bool library, force, on;
    };
    for (const row &r : {row{false, false, false}, row{false, true, true}, row{true, false, true}}) {
        overridden_driver o;
        // The formats are supported in every row, so only the library and the option decide the
        // outcome.
        g_all_dxt = true;
        st_config_options options{};
        options.force_s3tc_enable = r.force;
        o.run(r.library, &options);
        g_all_dxt = false;
        EXPECT_EQ(o.ext.EXT_texture_compression_s3tc != 0, r.on) << r.library << r.force;
    }
}

TEST(DriverExtensions, LanguageVersionOverride) {
    overridden_driver o;
    g_caps[PIPE_CAP_GLSL_FEATURE_LEVEL] = 330;
    // The override is taken as given: 450 is reported although the driver says 330.
    setenv("VORN_GLSL_VERSION_OVERRIDE", "450", 1);
    o.run();
    EXPECT_EQ(o.limits.glsl_version, 450u);
    EXPECT_FALSE(o.ext.ARB_gpu_shader5);  // follows the driver's own level
    setenv("VORN_GLSL_VERSION_OVERRIDE", "many", 1);
    testing::internal::CaptureStderr();
    o.run();
    const std::string err = testing::internal::GetCapturedStderr();
    // The environment belongs to the whole process; removing the variable here lets the last run
    // see the driver's level again.
    unsetenv("VORN_GLSL_VERSION_OVERRIDE");
    EXPECT_EQ(o.limits.glsl_version, 330u);
    EXPECT_NE(err.find("error: invalid value for VORN_GLSL_VERSION_OVERRIDE: many\n"), std::string::npos);
    g_caps[PIPE_CAP_GLSL_FEATURE_LEVEL] = 420;
    o.run();
    // The driver's 420 is capped at 410, unlike the override, and the extensions still come on.
    EXPECT_EQ(o.limits.glsl_version, 410u);
    EXPECT_TRUE(o.ext.ARB_gpu_shader5);
    EXPECT_TRUE(o.ext.ARB_shader_precision);
}

}  // namespace
