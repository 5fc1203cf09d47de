// Version strings, the version computation and the VORN_*_VERSION_OVERRIDE variables.
#include "vorn/main/version.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "test_driver.h"
#include "vorn/main/extensions.h"
#include "vorn/main/get_string.h"

namespace {

// A null answer becomes the text (null), because building a std::string from a null pointer is
// undefined; refused queries can then be compared like any other.
std::string gl_string(GLenum name) {
    const GLubyte *s = _vorn_GetString(name);
    return s != nullptr ? reinterpret_cast<const char *>(s) : "(null)";
}

class Version : public ::testing::Test {
protected:
    // The test driver is shared by the tests, so settings such as get_string_answer must not carry
    // over from an earlier one.
    void SetUp() override { test_driver_reset(); }
};

TEST_F(Version, StringsOfEachApiKind) {
    // The same GLSL 3.30 gives 3.0 in the compatibility row and 3.3 in the core row, since
    // compatibility stops at 3.0.
    struct row {
        uint32_t api;
        uint32_t glsl;
        const char *version;
    } rows[] = {
        {API_OPENGL_COMPAT, 330, "3.0 Vorn 11.0.7"},
        {API_OPENGL_CORE, 330, "3.3 (Core Profile) Vorn 11.0.7"},
        {API_OPENGLES2, 0, "OpenGL ES 3.0 Vorn 11.0.7"},
        {API_OPENGLES, 0, "OpenGL ES-CM 1.1 Vorn 11.0.7"},
    };
    for (const row &r : rows) {
        test_context_options o;
        o.api = r.api;
        o.glsl = r.glsl;
        gl_context_record *ctx = test_create_context(o);
        ASSERT_NE(ctx, nullptr);
        ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
        EXPECT_EQ(gl_string(GL_VERSION), r.version);
        // ES 1 has no shading language, so the query answers null and raises an error, which is
        // read here so that it does not reach the GL_NO_ERROR check below.
        if (r.api == API_OPENGLES) {
            EXPECT_EQ(gl_string(GL_SHADING_LANGUAGE_VERSION), "(null)");
            EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_ENUM));
        } else if (r.api == API_OPENGLES2) {
            EXPECT_EQ(gl_string(GL_SHADING_LANGUAGE_VERSION), "OpenGL ES GLSL ES 3.00");
        }
        _vorn_GetPointerv(GL_DEBUG_CALLBACK_FUNCTION, nullptr);  // null output: nothing happens
        EXPECT_EQ(_vorn_GetError(), GLenum(GL_NO_ERROR));
        _vorn_destroy_context(ctx);
    }
}

TEST_F(Version, CoreShadingLanguageFollowsTheVersion) {
    test_context_options o;
    o.api = API_OPENGL_CORE;
    o.glsl = 420;
    gl_context_record *ctx = test_create_context(o);
    _vorn_make_current(ctx, nullptr, nullptr);
    EXPECT_EQ(ctx->version, 42u);
    EXPECT_EQ(gl_string(GL_SHADING_LANGUAGE_VERSION), "4.20");
    EXPECT_EQ(gl_string(GL_VERSION), "4.2 (Core Profile) Vorn 11.0.7");
    _vorn_destroy_context(ctx);
}

TEST_F(Version, NullGetStringHookLetsTheCoreAnswer) {
    gl_context_record *ctx = test_create_context();
    _vorn_make_current(ctx, nullptr, nullptr);
    EXPECT_EQ(gl_string(GL_VENDOR), "Orvel Tane");
    EXPECT_EQ(gl_string(GL_RENDERER), "Vorn");
    // An answer from the driver hook comes before the core's own string.
    test_driver.get_string_answer = "driver says";
    EXPECT_EQ(gl_string(GL_VENDOR), "driver says");
    // An empty slot behaves like a hook that answers nothing.
    ctx->driver.GetString = nullptr;
    // get_string_answer is still set, so the core strings show that the hook is no longer asked.
    EXPECT_EQ(gl_string(GL_RENDERER), "Vorn");
    EXPECT_EQ(gl_string(GL_VENDOR), "Orvel Tane");
    // Names the core does not answer, and names outside their API kinds.
    EXPECT_EQ(gl_string(GL_RED), "(null)");
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_ENUM));
    _vorn_destroy_context(ctx);
}

TEST_F(Version, ComputationEdgeCases) {
    gl_context_record *ctx = test_create_context({.settle = false});
    // Everything on, GLSL 4.20: compatibility lowers GLSL to 1.30 and stops at 3.0.
    ctx->limits.glsl_version = 420;
    // _vorn_compute_version writes the lowered GLSL version back into the limits, which is why 420
    // has to be set again before the core check that expects 42.
    EXPECT_EQ(_vorn_compute_version(&ctx->extensions, &ctx->limits, API_OPENGL_COMPAT), 30u);
    EXPECT_EQ(ctx->limits.glsl_version, 130u);
    // A core context that reaches only 3.0 has no version.
    EXPECT_EQ(_vorn_compute_desktop_version(&ctx->extensions, &ctx->limits, API_OPENGL_CORE), 0u);
    ctx->limits.glsl_version = 420;
    EXPECT_EQ(_vorn_compute_desktop_version(&ctx->extensions, &ctx->limits, API_OPENGL_CORE), 42u);
    // Fewer than 4 samples stop at 2.1 unless the limits allow it.
    ctx->limits.max_samples = 0;
    // Called directly, the desktop computation has no 3.0 ceiling for compatibility: once the
    // sample rule is met it reaches 42 where _vorn_compute_version gave 30.
    EXPECT_EQ(_vorn_compute_desktop_version(&ctx->extensions, &ctx->limits, API_OPENGL_COMPAT), 21u);
    ctx->limits.fake_sw_msaa = 1;
    EXPECT_EQ(_vorn_compute_desktop_version(&ctx->extensions, &ctx->limits, API_OPENGL_COMPAT), 42u);
    // ES 3.0 does not need the 2.0 set.
    ctx->extensions.EXT_blend_minmax = 0;
    // The extensions switched off from here on stay off, so each ES check builds on the one before
    // and their order matters.
    EXPECT_EQ(_vorn_compute_es2_version(&ctx->extensions), 30u);
    ctx->extensions.ARB_point_parameters = 0;
    // Without point parameters ES 1.1 is out and 1.0 is left; without dot3 as well nothing is, and
    // 0 means no version.
    EXPECT_EQ(_vorn_compute_es1_version(&ctx->extensions), 10u);
    ctx->extensions.ARB_texture_env_dot3 = 0;
    EXPECT_EQ(_vorn_compute_es1_version(&ctx->extensions), 0u);
    _vorn_destroy_context(ctx);
}

TEST_F(Version, IncompleteEsSupportKeepsNoVersion) {
    // The threadsafe style starts the test program afresh for the child instead of just forking,
    // so it begins without state from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            test_context_options o;
            o.api = API_OPENGLES2;
            o.sw_extensions = false;
            gl_context_record *ctx = test_create_context(o);
            const bool ok = ctx->version == 0 && ctx->version_string == nullptr;
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "implementation error: Incomplete OpenGL ES 2.0 support.");
}

// One override case, run in a fresh process: the variable is read once per API kind.
struct override_case {
    const char *variable;
    const char *value;
    // The API kind asked for and, in api, the one the context ends with; an override can turn
    // compatibility into core.
    uint32_t requested_api;
    uint32_t api;
    uint32_t version;
    bool forward_compatible;
    const char *version_string;
    // Set where the value is refused, so an invalid-value line naming the variable and value is
    // expected on stderr.
    bool error_line;
};

class VersionOverride : public ::testing::TestWithParam<override_case> {};

TEST_P(VersionOverride, AppliesAsTheVariableSays) {
    const override_case c = GetParam();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string expected_stderr =
        c.error_line ? std::string("error: invalid value for ") + c.variable + ": " + c.value : "";
    // setenv runs in the child, so neither the variable nor the remembered value reaches the other
    // cases. Removing the variable before the second context shows that its version comes from the
    // remembered value.
    EXPECT_EXIT(
        {
            setenv(c.variable, c.value, 1);
            test_context_options o;
            o.api = c.requested_api;
            gl_context_record *ctx = test_create_context(o);
            bool ok = ctx->api == c.api && ctx->version == c.version &&
                      ((ctx->limits.context_flags & VORN_CONTEXT_FLAG_FORWARD_COMPATIBLE) != 0) ==
                          c.forward_compatible &&
                      std::string(ctx->version_string) == c.version_string;
            // A second context of the same kind reuses the value read once.
            unsetenv(c.variable);
            gl_context_record *again = test_create_context(o);
            ok = ok && again->version == c.version;
            if (!ok) fprintf(stderr, "got api %u version %u\n", ctx->api, ctx->version);
            _vorn_destroy_context(again);
            _vorn_destroy_context(ctx);
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), expected_stderr);
}

// A plain 3.3 turns a compatibility request into core, and the COMPAT suffix keeps it. FC asks for
// a forward-compatible context, which works for 3.0 but is refused for 2.1 and for ES. In the
// overflow row each part fits 32 signed bits, but 200000000 * 10 + 200000000 = 2200000000 is above
// 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionOverride,
    ::testing::Values(
        override_case{"VORN_GL_VERSION_OVERRIDE", "3.3", API_OPENGL_COMPAT, API_OPENGL_CORE, 33, false,
                      "3.3 (Core Profile) Vorn 11.0.7", false},
        override_case{"VORN_GL_VERSION_OVERRIDE", "3.3COMPAT", API_OPENGL_COMPAT, API_OPENGL_COMPAT, 33,
                      false, "3.3 Vorn 11.0.7", false},
        override_case{"VORN_GL_VERSION_OVERRIDE", "3.0FC", API_OPENGL_COMPAT, API_OPENGL_CORE, 30, true,
                      "3.0 (Core Profile) Vorn 11.0.7", false},
        override_case{"VORN_GL_VERSION_OVERRIDE", "2.1FC", API_OPENGL_COMPAT, API_OPENGL_COMPAT, 21, false,
                      "2.1 Vorn 11.0.7", true},
        override_case{"VORN_GL_VERSION_OVERRIDE", "4.5", API_OPENGL_CORE, API_OPENGL_CORE, 45, false,
                      "4.5 (Core Profile) Vorn 11.0.7", false},
        override_case{"VORN_GLES_VERSION_OVERRIDE", "3.0FC", API_OPENGLES2, API_OPENGLES2, 30, false,
                      "OpenGL ES 3.0 Vorn 11.0.7", true},
        override_case{"VORN_GLES_VERSION_OVERRIDE", "3.1", API_OPENGLES2, API_OPENGLES2, 31, false,
                      "OpenGL ES 3.1 Vorn 11.0.7", false},
        // Unreadable: no override, the computed version applies.
        override_case{"VORN_GL_VERSION_OVERRIDE", "abc", API_OPENGL_COMPAT, API_OPENGL_COMPAT, 21, false,
                      "2.1 Vorn 11.0.7", true},
        // major*10+minor beyond 32 signed bits: refused with the error line.
        override_case{"VORN_GL_VERSION_OVERRIDE", "200000000.200000000", API_OPENGL_COMPAT,
                      API_OPENGL_COMPAT, 21, false, "2.1 Vorn 11.0.7", true},
        // ES 1 contexts have no override.
        override_case{"VORN_GL_VERSION_OVERRIDE", "2.0", API_OPENGLES, API_OPENGLES, 11, false,
                      "OpenGL ES-CM 1.1 Vorn 11.0.7", false}));

TEST(VersionOverrideThreads, EveryThreadSeesTheValueReadOnce) {
    // A child process is needed because the value is remembered per process. The eight threads may
    // arrive at the first read together, and each has to get 33.
    VORN_IN_CHILD({
        setenv("VORN_GL_VERSION_OVERRIDE", "3.3", 1);
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&wrong] {
                // version is set by the call alone, so a thread that returned before the shared
                // value was ready would count as wrong.
                int32_t version;
                bool fc, compat;
                _vorn_read_version_override(API_OPENGL_COMPAT, &version, &fc, &compat);
                if (version != 33) ++wrong;
            });
        for (std::thread &t : threads) t.join();
        return wrong == 0;
    });
}

}  // namespace

namespace {

TEST(GlslOverride, ReadsOneNumberOrKeepsTheDefault) {
    // The GLSL override is one whole number without a dot, unlike the GL version. An unreadable
    // value keeps the compatibility default of 120 and prints the error line.
    struct row {
        const char *value;
        uint32_t glsl;
        const char *stderr_text;
    } rows[] = {{"330", 330, ""}, {"abc", 120, "error: invalid value for VORN_GLSL_VERSION_OVERRIDE: abc"}};
    for (const row &r : rows) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                setenv("VORN_GLSL_VERSION_OVERRIDE", r.value, 1);
                gl_limits limits{};
                _vorn_init_limits(&limits, API_OPENGL_COMPAT);
                _exit(limits.glsl_version == r.glsl ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), r.stderr_text);
    }
}

TEST(Limits, DefaultsThatOtherCodeRelyOn) {
    gl_limits limits{};
    _vorn_init_limits(&limits, API_OPENGL_CORE);
    EXPECT_EQ(limits.profile_mask, VORN_PROFILE_CORE_BIT);
    EXPECT_EQ(limits.max_texture_units, 8);
    EXPECT_EQ(limits.program[STAGE_FRAGMENT].max_texture_image_units, 32);
    EXPECT_EQ(limits.program[STAGE_COMPUTE].max_texture_image_units, 0);
    EXPECT_EQ(limits.program[STAGE_VERTEX].max_combined_uniform_components, 65536);
    // This value needs more than 32 bits, hence the ull suffix and a 64-bit field.
    EXPECT_EQ(limits.max_server_wait_timeout, 35182224605183ull);
    EXPECT_EQ(limits.context_release_behavior, GLenum(GL_CONTEXT_RELEASE_BEHAVIOR_FLUSH));
    // Filling the same record again must overwrite the core bit left by the first call; an ES 2
    // context carries the compatibility bit.
    _vorn_init_limits(&limits, API_OPENGLES2);
    EXPECT_EQ(limits.profile_mask, VORN_PROFILE_COMPATIBILITY_BIT);
}

}  // namespace
