// glEnable, glDisable and glIsEnabled per capability and kind of context, and indexed forms.
#include "object_fixture.h"
#include "vorn/main/enable.h"
#include "vorn/main/enums.h"

namespace {

// E30: ES 2/3 contexts of version 3.0 or later only.
enum : uint8_t { C = 1, E1 = 2, E2 = 4, K = 8, E30 = 16, ALL = 15, DESK = C | K };

// One row of the sweep in EveryCapability. A capability exists when kinds shares a bit with the
// context's kind. For GL_RASTERIZER_DISCARD, DESK | E30 is 25: the es2 kind 4 shares nothing with
// it, while es30, 4 | 16 = 20, shares 16. Rows marked ALL need no E30, because es30 carries E2 as
// well.
struct cap_case {
    GLenum cap;
    uint8_t kinds;  // where the capability exists (every extension flag on)
    uint32_t bits;  // new-state bits of a change (0: none)
};

// Where each capability exists and what a change marks, written out independently of the
// implementation's table so that a wrong row shows.
const cap_case kCaps[] = {
    {GL_POINT_SMOOTH, C | E1, DIRTY_POINT},          {GL_LINE_SMOOTH, C | E1 | K, DIRTY_LINE},
    {GL_LINE_STIPPLE, C, DIRTY_LINE},                {GL_POLYGON_SMOOTH, DESK, DIRTY_POLYGON},
    {GL_POLYGON_STIPPLE, C, DIRTY_POLYGON},          {GL_CULL_FACE, ALL, DIRTY_POLYGON},
    {GL_LIGHTING, C | E1, DIRTY_LIGHT},              {GL_COLOR_MATERIAL, C | E1, DIRTY_LIGHT},
    {GL_FOG, C | E1, DIRTY_FOG},                     {GL_DEPTH_TEST, ALL, DIRTY_DEPTH},
    {GL_STENCIL_TEST, ALL, DIRTY_STENCIL},           {GL_NORMALIZE, C | E1, DIRTY_TRANSFORM},
    {GL_ALPHA_TEST, C | E1, DIRTY_COLOR},            {GL_DITHER, ALL, DIRTY_COLOR},
    {GL_BLEND, ALL, DIRTY_COLOR},                    {GL_INDEX_LOGIC_OP, C, DIRTY_COLOR},
    {GL_COLOR_LOGIC_OP, C | E1 | K, DIRTY_COLOR},    {GL_SCISSOR_TEST, ALL, DIRTY_SCISSOR},
    {GL_POLYGON_OFFSET_POINT, DESK, DIRTY_POLYGON},  {GL_POLYGON_OFFSET_LINE, DESK, DIRTY_POLYGON},
    {GL_POLYGON_OFFSET_FILL, ALL, DIRTY_POLYGON},    {GL_CLIP_DISTANCE0, ALL, DIRTY_TRANSFORM},
    {GL_CLIP_DISTANCE5, ALL, DIRTY_TRANSFORM},       {GL_LIGHT0, C | E1, DIRTY_LIGHT},
    {GL_LIGHT7, C | E1, DIRTY_LIGHT},                {GL_RESCALE_NORMAL, C | E1, DIRTY_TRANSFORM},
    {GL_MULTISAMPLE, C | E1 | K, DIRTY_MULTISAMPLE}, {GL_SAMPLE_ALPHA_TO_COVERAGE, ALL, DIRTY_MULTISAMPLE},
    {GL_SAMPLE_ALPHA_TO_ONE, C | E1 | K, DIRTY_MULTISAMPLE}, {GL_SAMPLE_COVERAGE, ALL, DIRTY_MULTISAMPLE},
    {GL_SAMPLE_COVERAGE_INVERT, DESK, DIRTY_MULTISAMPLE}, {GL_DEBUG_OUTPUT_SYNCHRONOUS, DESK, 0},
    {GL_COLOR_SUM, C, DIRTY_FOG},                    {GL_DEPTH_CLAMP, DESK, DIRTY_TRANSFORM},
    {GL_POINT_SPRITE, C | E1, DIRTY_POINT},          {GL_DEPTH_BOUNDS_TEST_EXT, DESK, DIRTY_DEPTH},
    {GL_STENCIL_TEST_TWO_SIDE_EXT, C, DIRTY_STENCIL}, {GL_SAMPLE_SHADING, DESK, DIRTY_MULTISAMPLE},
    {GL_FRAMEBUFFER_SRGB, DESK, DIRTY_BUFFERS},      {GL_RASTER_POSITION_UNCLIPPED_IBM, C, DIRTY_TRANSFORM},
    {GL_SAMPLE_MASK, DESK, DIRTY_MULTISAMPLE},       {GL_RASTERIZER_DISCARD, DESK | E30, DIRTY_POLYGON},
    {GL_TEXTURE_GEN_S, C, DIRTY_TEXTURE},            {GL_TEXTURE_GEN_Q, C, DIRTY_TEXTURE},
    {GL_TEXTURE_GEN_STR_OES, E1, DIRTY_TEXTURE},
};

// A kind of context to run the sweep in; kind may hold several bits, as es30 does.
struct api_case {
    const char *name;
    uint32_t api;
    uint32_t version;  // 0: as settled
    uint8_t kind;
};
const api_case kApis[] = {{"compat", API_OPENGL_COMPAT, 0, C}, {"es1", API_OPENGLES, 0, E1},
                          {"es2", API_OPENGLES2, 20, E2},      {"es30", API_OPENGLES2, 30, E2 | E30},
                          {"core", API_OPENGL_CORE, 0, K}};
// gtest finds this by argument-dependent lookup and prints the name instead of the raw bytes of
// the struct.
void PrintTo(const api_case &c, std::ostream *os) { *os << c.name; }

class EnableByApi : public ObjectTest, public ::testing::WithParamInterface<api_case> {
protected:
    void SetUp() override {
        make(GetParam().api);
        // Set after make(), which settles a version of its own, so that ES 2.0 and 3.0 can be told
        // apart under one api value.
        if (GetParam().version != 0) ctx->version = GetParam().version;
    }
};

TEST_P(EnableByApi, EveryCapability) {
    for (const cap_case &c : kCaps) {
        SCOPED_TRACE(_vorn_lookup_enum_name(c.cap));
        const bool exists = (c.kinds & GetParam().kind) != 0;
        // Empties the message log, so the texts checked below come from this row.
        messages();
        // Some capabilities, such as GL_DITHER, start enabled. Turning the capability off first
        // makes the glEnable below a real change; the error this raises where the capability is
        // absent is dropped by the next line.
        _vorn_Disable(c.cap);
        error();
        ctx->new_state = 0;
        // Arms the flush, so that a state change has stored vertices to flush and the recorder can
        // count the call. Clearing new_state and the recorder after the glDisable keeps its
        // effects out of the counts.
        ctx->driver.pending_flush[0] = VORN_FLUSH_STORED_VERTICES;
        test_driver.flush_vertices.clear();
        _vorn_Enable(c.cap);
        if (!exists) {
            EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
            EXPECT_EQ(last_message(), std::string("glEnable(") + _vorn_lookup_enum_name(c.cap) + ")");
            EXPECT_EQ(_vorn_IsEnabled(c.cap), GL_FALSE);
            EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
            EXPECT_EQ(last_message(), std::string("glIsEnabled(") + _vorn_lookup_enum_name(c.cap) + ")");
            continue;
        }
        EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(_vorn_IsEnabled(c.cap), GL_TRUE);
        // Compared for equality, so a change that marks an extra state group fails as well as one
        // that misses its own.
        EXPECT_EQ(ctx->new_state, c.bits);
        // Debug output alone runs no prologue.
        EXPECT_EQ(test_driver.flush_vertices.size(), c.cap != GL_DEBUG_OUTPUT_SYNCHRONOUS ? 1u : 0u);
        // Enabling again changes nothing and flushes nothing.
        ctx->new_state = 0;
        // The first enable may have used up the pending flush. Unless it is armed again, the empty
        // recorder below would prove nothing.
        ctx->driver.pending_flush[0] = VORN_FLUSH_STORED_VERTICES;
        test_driver.flush_vertices.clear();
        _vorn_Enable(c.cap);
        EXPECT_EQ(ctx->new_state, 0u);
        EXPECT_TRUE(test_driver.flush_vertices.empty());
        _vorn_Disable(c.cap);
        EXPECT_EQ(_vorn_IsEnabled(c.cap), GL_FALSE);
        EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // A row whose capability is absent skips the calls that could use up the flush.
    // GL_TEXTURE_GEN_STR_OES, the last row, exists only in ES 1, so the other contexts arrive here
    // with it still armed.
    ctx->driver.pending_flush[0] = 0;
}

INSTANTIATE_TEST_SUITE_P(Apis, EnableByApi, ::testing::ValuesIn(kApis),
                         [](const ::testing::TestParamInfo<api_case> &i) { return i.param.name; });

class EnableTest : public ObjectTest {};

TEST_F(EnableTest, BlendMaskAndIndexedForms) {
    ctx->limits.max_draw_buffers = 8;
    _vorn_Enable(GL_BLEND);
    // One bit per draw buffer: with the limit at 8 the plain form sets all eight, 255. Disabling
    // index 3 then leaves 247, so buffers 0 and 2 stay on.
    EXPECT_EQ(ctx->color.blend_enabled, 255u);
    _vorn_Disablei(GL_BLEND, 3);
    EXPECT_EQ(_vorn_IsEnabledi(GL_BLEND, 3), GL_FALSE);
    EXPECT_EQ(_vorn_IsEnabledi(GL_BLEND, 2), GL_TRUE);
    EXPECT_EQ(_vorn_IsEnabled(GL_BLEND), GL_TRUE);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    // Valid indexes are 0 to 7, so 8 is the first one refused. The message names glEnableIndexed
    // although the call is glEnablei, whereas a bad capability is reported as glEnablei.
    _vorn_Enablei(GL_BLEND, 8);
    EXPECT_EQ(last_message(), "glEnableIndexed(index=8)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    _vorn_Enablei(GL_DEPTH_TEST, 0);
    EXPECT_EQ(last_message(), "glEnablei(cap=GL_DEPTH_TEST)");
    EXPECT_EQ(_vorn_IsEnabledi(GL_SCISSOR_TEST, 99), GL_FALSE);
    EXPECT_EQ(last_message(), "glIsEnabledIndexed(index=99)");
    // Two failing calls came before this. GL keeps the first error until it is read, so this is
    // the GL_INVALID_ENUM of the GL_DEPTH_TEST call, not the bad index of the query.
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
}

// The driver keeps its own per-buffer and per-viewport copies of these masks, so enabling
// again when already on still reaches its Enable hook; other capabilities stay quiet.
TEST_F(EnableTest, ReenableOfBlendAndScissorReachesTheDriver) {
    for (GLenum cap : {GL_BLEND, GL_SCISSOR_TEST}) {
        _vorn_Enable(cap);
        // Drops the record of the first enable, so the single entry expected below belongs to the
        // repeated one.
        test_driver.enables.clear();
        _vorn_Enable(cap);
        ASSERT_EQ(test_driver.enables.size(), 1u) << _vorn_lookup_enum_name(cap);
        EXPECT_EQ(test_driver.enables[0], std::make_pair(cap, static_cast<GLboolean>(GL_TRUE)));
    }
    _vorn_Enable(GL_DEPTH_TEST);
    test_driver.enables.clear();
    _vorn_Enable(GL_DEPTH_TEST);
    EXPECT_TRUE(test_driver.enables.empty());
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// Capabilities that exist only with an extension flag: with every one of their flags off
// they are unknown to glEnable and glIsEnabled; one flag on admits them.
struct flagged_cap {
    GLenum cap;
    // Pointers to members, so a test can switch the flags of whichever context it holds. Either
    // flag is enough for GL_POINT_SPRITE; other rows leave the second slot null.
    uint8_t gl_extensions::*flags[2];
};
const flagged_cap kFlaggedCaps[] = {
    {GL_DEPTH_CLAMP, {&gl_extensions::ARB_depth_clamp, nullptr}},
    {GL_POINT_SPRITE, {&gl_extensions::NV_point_sprite, &gl_extensions::ARB_point_sprite}},
    {GL_DEPTH_BOUNDS_TEST_EXT, {&gl_extensions::EXT_depth_bounds_test, nullptr}},
    {GL_STENCIL_TEST_TWO_SIDE_EXT, {&gl_extensions::EXT_stencil_two_side, nullptr}},
    {GL_SAMPLE_SHADING, {&gl_extensions::ARB_sample_shading, nullptr}},
    {GL_FRAMEBUFFER_SRGB, {&gl_extensions::ARB_framebuffer_sRGB, nullptr}},
    {GL_SAMPLE_MASK, {&gl_extensions::ARB_texture_multisample, nullptr}},
    {GL_RASTERIZER_DISCARD, {&gl_extensions::EXT_transform_feedback, nullptr}},
};

TEST_F(EnableTest, FlaggedCapabilitiesNeedTheirFlag) {
    for (const flagged_cap &c : kFlaggedCaps) {
        const std::string name = _vorn_lookup_enum_name(c.cap);
        // All flags of the row go off before the refusal is checked, since one left on would still
        // admit the capability.
        for (auto flag : c.flags)
            if (flag != nullptr) ctx->extensions.*flag = 0;
        _vorn_Enable(c.cap);
        EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM)) << name;
        EXPECT_EQ(last_message(), "glEnable(" + name + ")");
        EXPECT_EQ(_vorn_IsEnabled(c.cap), GL_FALSE);
        EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM)) << name;
        // Tries each flag by itself. For GL_POINT_SPRITE the first flag is off again before the
        // second goes on, so neither can pass on the strength of the other.
        for (auto flag : c.flags) {
            if (flag == nullptr) continue;
            ctx->extensions.*flag = 1;
            _vorn_Enable(c.cap);
            EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR)) << name;
            EXPECT_EQ(_vorn_IsEnabled(c.cap), GL_TRUE) << name;
            // Must come before the flag is cleared: without a flag the capability is unknown and
            // glDisable would fail, leaving the state on for the next pass.
            _vorn_Disable(c.cap);
            ctx->extensions.*flag = 0;
        }
        messages();
    }
}

TEST_F(EnableTest, ClipDistanceLimitAndLights) {
    // With six planes the valid ones are 0 to 5: plane 6 is an unknown enum, and plane 5 sets bit
    // 5, which is 32.
    ctx->limits.max_clip_planes = 6;
    _vorn_Enable(GL_CLIP_DISTANCE0 + 6);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    _vorn_Enable(GL_CLIP_DISTANCE0 + 5);
    EXPECT_EQ(ctx->transform.clip_planes_enabled, 1u << 5);
    _vorn_Enable(GL_LIGHT2);
    // Enabled lights form a linked list headed by enabled_list. Light 2 becomes its first entry,
    // and a head that points to itself means the list is empty.
    EXPECT_EQ(ctx->light.enabled_list.next, &ctx->light.lights[2]);
    _vorn_Disable(GL_LIGHT2);
    EXPECT_EQ(ctx->light.enabled_list.next, &ctx->light.enabled_list);
    _vorn_Enable(GL_STENCIL_TEST_TWO_SIDE_EXT);
    // Two-sided stencil switches the back-face state between index 2 when on and 1 when off.
    EXPECT_EQ(ctx->stencil.back_face, 2);
    _vorn_Disable(GL_STENCIL_TEST_TWO_SIDE_EXT);
    EXPECT_EQ(ctx->stencil.back_face, 1);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EnableTest, LightingInCoreIsRefusedByName) {
    make(API_OPENGL_CORE);
    _vorn_Enable(GL_LIGHTING);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(last_message(), "glEnable(GL_LIGHTING)");
    _vorn_Disable(GL_PRIMITIVE_RESTART_NV);
    EXPECT_EQ(last_message(), "glDisable(GL_PRIMITIVE_RESTART_NV)");
}

TEST_F(EnableTest, TexgenStrNeedsAllThreeAndAUnitInRange) {
    make(API_OPENGLES);
    // S and T alone, 3 of the full mask 7, are not enough: the combined capability reads as
    // enabled only when all three bits are set. Enabling it fills in the missing 4.
    ctx->texture_env[0].gen_enabled = 1 | 2;
    EXPECT_EQ(_vorn_IsEnabled(GL_TEXTURE_GEN_STR_OES), GL_FALSE);
    _vorn_Enable(GL_TEXTURE_GEN_STR_OES);
    EXPECT_EQ(ctx->texture_env[0].gen_enabled, 7u);
    EXPECT_EQ(_vorn_IsEnabled(GL_TEXTURE_GEN_STR_OES), GL_TRUE);
    ctx->limits.max_texture_coord_units = 0;  // the active unit is out of range now
    EXPECT_EQ(_vorn_IsEnabled(GL_TEXTURE_GEN_STR_OES), GL_FALSE);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // Empties the log, so the count of 2 below covers just the glEnable that follows.
    messages();
    _vorn_Enable(GL_TEXTURE_GEN_S);  // unit error first, then the kind error
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // One call logs two messages, but error() returns the first error, because GL keeps that one
    // until it is read.
    EXPECT_EQ(messages().size(), 2u);
}

TEST_F(EnableTest, IsEnabledInsideBeginEnd) {
    // Puts the context between glBegin and glEnd without drawing. The state is restored before
    // error() is called, since glGetError is not allowed there either.
    ctx->driver.exec_primitive[0] = GL_LINES;
    EXPECT_EQ(_vorn_IsEnabled(GL_DEPTH_TEST), GL_FALSE);
    ctx->driver.exec_primitive[0] = VORN_OUTSIDE_BEGIN_END;
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(last_message(), "Inside glBegin/glEnd");
}

}  // namespace
