// glPushAttrib / glPopAttrib: depth limits and the restore of every saved group.
#include <gtest/gtest.h>

#include <functional>

#include "ff_fixture.h"
#include "vorn/main/enable.h"

namespace {

using Attrib = FFTest;

// An entry with mask 0 still takes a stack slot, so each push needs its pop even when nothing was
// saved. Sixteen entries fit. The seventeenth push records GL_STACK_OVERFLOW and leaves the depth
// at 16, so sixteen pops empty the stack and the next one reports the underflow.
TEST_F(Attrib, DepthLimitsAndEmptyMask) {
    ff_context c;
    _vorn_PushAttrib(0);
    EXPECT_EQ(c.ctx->attrib.attrib_stack_depth, 1u);
    _vorn_PopAttrib();
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    for (int i = 0; i < 16; i++) _vorn_PushAttrib(GL_ALL_ATTRIB_BITS);
    // Reading the error here proves the sixteenth push was still accepted, so the overflow read
    // below belongs to the seventeenth alone.
    EXPECT_EQ(c.take_error(), GL_NO_ERROR);
    _vorn_PushAttrib(GL_ALL_ATTRIB_BITS);
    EXPECT_EQ(c.take_error(), GL_STACK_OVERFLOW);
    EXPECT_EQ(c.last_message, "glPushAttrib");
    EXPECT_EQ(c.ctx->attrib.attrib_stack_depth, 16u);
    for (int i = 0; i < 16; i++) _vorn_PopAttrib();
    _vorn_PopAttrib();
    EXPECT_EQ(c.take_error(), GL_STACK_UNDERFLOW);
    EXPECT_EQ(c.last_message, "glPopAttrib");
}

// One entry holds every group and one a single group, so the teardown has to free entries of both
// shapes. The body expects nothing itself: a lost entry shows up in the leak check.
TEST_F(Attrib, TeardownReleasesEntries) {
    ff_context c;
    _vorn_PushAttrib(GL_ALL_ATTRIB_BITS);
    _vorn_PushAttrib(GL_LIGHTING_BIT);
    // The destructor tears the context down with two entries on the stack (leak-checked).
}

// One row checks that pushing a single bit saves a given piece of state. The restored check
// compares with the value a fresh context starts with, so it must be false right after change and
// true again after the pop.
struct group_case {
    // Becomes the suffix of the test name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char *name;
    GLbitfield bit;
    std::function<void()> change;                         // runs between push and pop
    std::function<bool(const gl_context_record *)> restored;  // true once the pop put it back
};

class AttribGroups : public FFTest, public ::testing::WithParamInterface<group_case> {};

// The context is new, so the entry pushed here holds the defaults that the restored checks look
// for. A row goes through push, change, check, pop, check, in that order.
TEST_P(AttribGroups, PopRestoresGroup) {
    // Has to exist before the change runs: the GL calls in the table take no context argument and
    // act on the current one.
    ff_context c;
    const group_case &g = GetParam();
    _vorn_PushAttrib(g.bit);
    g.change();
    // Guards the row itself. If the change had no effect, the check after the pop would pass
    // without the pop having restored anything.
    EXPECT_FALSE(g.restored(c.ctx)) << "the change did not take";
    _vorn_PopAttrib();
    // A pop that hands a setter something it refuses leaves an error behind even if the fields
    // look right, so the error is checked apart from the state.
    EXPECT_EQ(c.take_error(), GL_NO_ERROR) << c.last_message;
    EXPECT_TRUE(g.restored(c.ctx));
    EXPECT_EQ(c.ctx->attrib.attrib_stack_depth, 0u);
}

// The lambdas capture nothing, because the table is built without a context. Changes reach the
// context through GL calls or vorn_current(), and checks get it as an argument. Where a check
// joins several values with &&, one changed value makes it false before the pop, but after the pop
// every value has to be back.
const group_case kGroupCases[] = {
    {"accum", GL_ACCUM_BUFFER_BIT, [] { _vorn_ClearAccum(0.5f, 0, 0, 0); },
     [](const gl_context_record *ctx) { return ctx->accum.accum_clear_color[0] == 0.0f; }},
    {"color_blend", GL_COLOR_BUFFER_BIT, [] { _vorn_BlendFunc(GL_SRC_ALPHA, GL_ONE); },
     [](const gl_context_record *ctx) { return ctx->color.blend[0].dst_rgb == GL_ZERO; }},
    {"color_per_buffer", GL_COLOR_BUFFER_BIT, [] { _vorn_BlendFunciARB(2, GL_SRC_ALPHA, GL_ONE); },
     [](const gl_context_record *ctx) { return ctx->color.blend[2].src_rgb == GL_ONE; }},
    {"color_mask_clear", GL_COLOR_BUFFER_BIT,
     [] {
         _vorn_ColorMask(0, 0, 0, 0);
         _vorn_ClearColor(1, 1, 1, 1);
         _vorn_LogicOp(GL_XOR);
     },
     [](const gl_context_record *ctx) {
         // The mask is kept as one byte per channel, 0xFF for on, so the four zeros passed above
         // turn entry [0][0] to 0x00 until the pop.
         return ctx->color.color_mask[0][0] == 0xFF && ctx->color.clear_color[0].f == 0.0f &&
                ctx->color.logic_op == GL_COPY;
     }},
    {"current", GL_CURRENT_BIT, [] { _vorn_WindowPos2f(5, 7); vorn_current()->current_attribs[3][0] = 0.25f; },
     [](const gl_context_record *ctx) {
         // The window position moved raster x from 0 to 5, and the attribute component went from
         // 1.0 to 0.25 by a direct write.
         return ctx->raster.raster_pos[0] == 0.0f && ctx->current_attribs[3][0] == 1.0f;
     }},
    {"depth", GL_DEPTH_BUFFER_BIT,
     [] {
         _vorn_DepthFunc(GL_GREATER);
         _vorn_DepthMask(GL_FALSE);
         _vorn_ClearDepth(0.25);
     },
     [](const gl_context_record *ctx) {
         return ctx->depth.depth_func == GL_LESS && ctx->depth.depth_mask == 1 && ctx->depth.depth_clear == 1.0;
     }},
    {"depth_bounds_enable", GL_DEPTH_BUFFER_BIT,
     [] {
         _vorn_switch_capability(vorn_current(), GL_DEPTH_BOUNDS_TEST_EXT, GL_TRUE);
         // Wipes any mark left by the switch above. A DIRTY_DEPTH bit seen after the pop must then
         // come from the pop.
         vorn_current()->new_state = 0;
     },
     [](const gl_context_record *ctx) {
         // The flag alone is not enough: a pop that restored bounds_test without marking the depth
         // group would leave derived state built from the old value.
         return ctx->depth.bounds_test == 0 && (ctx->new_state & DIRTY_DEPTH) != 0;
     }},
    {"enable_light", GL_ENABLE_BIT, [] { _vorn_light_list_enable(vorn_current(), 1, true); },
     [](const gl_context_record *ctx) { return ctx->light.lights[1].enabled == 0; }},
    {"enable_normalize", GL_ENABLE_BIT, [] { vorn_current()->transform.normalize = 1; },
     [](const gl_context_record *ctx) { return ctx->transform.normalize == 0; }},
    {"fog", GL_FOG_BIT,
     [] {
         _vorn_Fogi(GL_FOG_MODE, GL_LINEAR);
         _vorn_Fogf(GL_FOG_END, 20);
     },
     [](const gl_context_record *ctx) { return ctx->fog.mode == GL_EXP && ctx->fog.end == 1.0f; }},
    {"hint", GL_HINT_BIT,
     [] {
         _vorn_Hint(GL_FOG_HINT, GL_NICEST);
         _vorn_Hint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
     },
     [](const gl_context_record *ctx) {
         return ctx->hint.hint_fog == GL_DONT_CARE && ctx->hint.hint_line_smooth == GL_DONT_CARE;
     }},
    {"lighting_position", GL_LIGHTING_BIT,
     [] {
         // The light position is multiplied by the modelview matrix when it is set, so (1, 2, 3,
         // 1) under a translation of 3 in x is kept as (4, 2, 3, 1).
         _vorn_Translatef(3, 0, 0);
         const float p[4] = {1, 2, 3, 1};
         _vorn_Lightfv(GL_LIGHT0, GL_POSITION, p);
         _vorn_ShadeModel(GL_FLAT);
     },
     [](const gl_context_record *ctx) {
         const float *p = ctx->light.lights[0].eye_position;
         // The default is the direction (0, 0, 1, 0) in eye space, so x, z and w all differ from
         // the (4, 2, 3, 1) set above.
         return p[0] == 0.0f && p[2] == 1.0f && p[3] == 0.0f && ctx->light.shade_model == GL_SMOOTH;
     }},
    {"line", GL_LINE_BIT,
     [] {
         _vorn_LineWidth(4);
         _vorn_LineStipple(3, 0xF0F0);
     },
     [](const gl_context_record *ctx) {
         return ctx->line.line_width == 1.0f && ctx->line.line_stipple_factor == 1 &&
                ctx->line.line_stipple_pattern == 0xFFFF;
     }},
    {"point", GL_POINT_BIT,
     [] {
         _vorn_PointSize(5);
         _vorn_PointParameteri(GL_POINT_SPRITE_R_MODE_NV, GL_S);
         _vorn_PointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
         // Writes the flag of unit 1 straight into the record. The texture-environment call would
         // set it for the active unit.
         vorn_current()->point.point_coord_replace[1] = 1;
     },
     [](const gl_context_record *ctx) {
         return ctx->point.point_size == 1.0f && ctx->point.point_sprite_r_mode == GL_ZERO &&
                ctx->point.point_sprite_origin == GL_UPPER_LEFT && ctx->point.point_coord_replace[1] == 0;
     }},
    {"polygon", GL_POLYGON_BIT,
     [] {
         _vorn_CullFace(GL_FRONT);
         _vorn_PolygonMode(GL_BACK, GL_LINE);
         _vorn_PolygonOffset(2, 3);
     },
     [](const gl_context_record *ctx) {
         // Just the back mode was switched to lines, so that is the one read here. The offset call
         // passed factor 2 and units 3, and the factor has to return to 0.
         return ctx->polygon.cull_face_mode == GL_BACK && ctx->polygon.polygon_back_mode == GL_FILL &&
                ctx->polygon.offset_factor == 0.0f;
     }},
    {"stipple", GL_POLYGON_STIPPLE_BIT, [] { vorn_current()->polygon.polygon_stipple[3] = 0; },
     [](const gl_context_record *ctx) { return ctx->polygon.polygon_stipple[3] == 0xFFFFFFFFu; }},
    {"scissor", GL_SCISSOR_BIT,
     [] {
         _vorn_Scissor(1, 2, 3, 4);
         // The enables are a bit mask, and 1 sets the bit for the first rectangle.
         vorn_current()->scissor.scissor_enable_flags = 1;
     },
     [](const gl_context_record *ctx) {
         return ctx->scissor.scissor_rect[0].width == 0 && ctx->scissor.scissor_enable_flags == 0;
     }},
    {"stencil", GL_STENCIL_BUFFER_BIT,
     [] {
         _vorn_StencilFuncSeparate(GL_BACK, GL_EQUAL, 3, 7);
         _vorn_StencilOp(GL_INCR, GL_DECR, GL_INVERT);
         _vorn_ClearStencil(5);
     },
     [](const gl_context_record *ctx) {
         // Index 1 is the back face, the one the separate call changed. Index 0 is the front face,
         // which the call without a face argument changes too.
         return ctx->stencil.func[1] == GL_ALWAYS && ctx->stencil.fail_op[0] == GL_KEEP && ctx->stencil.clear == 0;
     }},
    {"transform", GL_TRANSFORM_BIT,
     [] {
         _vorn_MatrixMode(GL_PROJECTION);
         const GLdouble eq[4] = {1, 0, 0, 0};
         // The plane is carried into eye space by the inverse modelview matrix. That matrix is
         // still the identity here, so the eye plane is (1, 0, 0, 0) and its first value differs
         // from the default 0.
         _vorn_ClipPlane(GL_CLIP_PLANE0, eq);
         vorn_current()->transform.normalize = 1;
     },
     [](const gl_context_record *ctx) {
         // matrix.current points at the stack that matrix calls work on and has to follow
         // matrix_mode. Restoring the mode alone would leave later matrix calls changing the
         // projection stack.
         return ctx->transform.matrix_mode == GL_MODELVIEW && ctx->transform.eye_planes[0][0] == 0.0f &&
                ctx->transform.normalize == 0 && ctx->matrix.current == &ctx->matrix.modelview;
     }},
    {"viewport", GL_VIEWPORT_BIT,
     [] {
         _vorn_Viewport(1, 2, 30, 40);
         _vorn_DepthRange(0.25, 0.75);
     },
     [](const gl_context_record *ctx) {
         // With no size given to this context the default viewport is 0 wide, so the 30 set above
         // is enough to tell the two apart.
         return ctx->viewports[0].width == 0.0f && ctx->viewports[0].near_val == 0.0 && ctx->viewports[0].far_val == 1.0;
     }},
    {"multisample", GL_MULTISAMPLE_BIT,
     [] {
         _vorn_SampleCoverage(0.5f, GL_TRUE);
         vorn_current()->multisample.multisample_enabled = 0;
     },
     [](const gl_context_record *ctx) {
         // Coverage value, invert flag and enable are three separate fields under the one bit, and
         // each was moved off its default of 1.0, 0 and 1.
         return ctx->multisample.sample_coverage_value == 1.0f && ctx->multisample.sample_coverage_invert == 0 &&
                ctx->multisample.multisample_enabled == 1;
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, AttribGroups, ::testing::ValuesIn(kGroupCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A plane enabled before and after the pop gets its saved eye plane and a fresh clip-space
// plane, and the transform group is marked.
TEST_F(Attrib, TransformPopRefreshesEnabledClipPlane) {
    ff_context c;
    const GLdouble saved[4] = {1, 0, 0, 0}, other[4] = {0, 1, 0, 0};
    _vorn_ClipPlane(GL_CLIP_PLANE0, saved);
    // The plane has to be enabled while the entry is pushed and popped, since the clip-space copy
    // checked below is the one refreshed for enabled planes.
    _vorn_switch_capability(c.ctx, GL_CLIP_PLANE0, GL_TRUE);
    _vorn_PushAttrib(GL_TRANSFORM_BIT);
    _vorn_ClipPlane(GL_CLIP_PLANE0, other);
    // Drops the marks made by the calls above, so DIRTY_TRANSFORM can only be the work of the pop.
    c.clear_marks();
    _vorn_PopAttrib();
    EXPECT_EQ(c.take_error(), GL_NO_ERROR) << c.last_message;
    EXPECT_TRUE(c.ctx->new_state & DIRTY_TRANSFORM);
    // Modelview and projection are both the identity, so the clip-space plane equals the eye
    // plane: (1, 0, 0, 0) when rebuilt from the saved one, (0, 1, 0, 0) if it were left stale.
    const float *clip = c.ctx->transform.clip_planes[0];
    EXPECT_EQ(clip[0], 1.0f);
    EXPECT_EQ(clip[1], 0.0f);
}

// The width goes 1, 2, 3 on the way in and 2, 1 on the way out. The inner entry holds two groups
// yet counts as one level, so one pop has to bring back both.
TEST_F(Attrib, NestedEntriesRestoreInOrder) {
    ff_context c;
    _vorn_PushAttrib(GL_LINE_BIT);
    _vorn_LineWidth(2);
    _vorn_PushAttrib(GL_LINE_BIT | GL_FOG_BIT);
    _vorn_LineWidth(3);
    _vorn_PopAttrib();
    EXPECT_EQ(c.ctx->line.line_width, 2.0f);
    _vorn_PopAttrib();
    EXPECT_EQ(c.ctx->line.line_width, 1.0f);
}

}  // namespace

namespace {

TEST_F(Attrib, BlendEnablesWithAndWithoutDrawBuffers2) {
    for (uint8_t ext : {uint8_t{0}, uint8_t{1}}) {
        ff_context c;
        // Set before the push, because the flag decides whether the blend enables are handled per
        // draw buffer or as a single switch.
        c.ctx->extensions.EXT_draw_buffers2 = ext;
        // 0x5 turns blending on for buffers 0 and 2 and off for buffer 1, a pattern a single
        // switch could not bring back. Without the extension 0x1 is used and just bit 0 is
        // compared.
        c.ctx->color.blend_enabled = ext ? 0x5u : 0x1u;
        // Both groups carry the blend enables, so the pop meets them twice and the two restores
        // have to agree.
        _vorn_PushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
        c.ctx->color.blend_enabled = 0;
        _vorn_PopAttrib();
        EXPECT_EQ(c.take_error(), GL_NO_ERROR) << c.last_message;
        // Without per-buffer enables, GL_BLEND switches every draw buffer at once.
        if (ext) EXPECT_EQ(c.ctx->color.blend_enabled, 0x5u);
        else EXPECT_EQ(c.ctx->color.blend_enabled & 1u, 1u);
    }
}

}  // namespace

namespace {

// With an extension off, a pop must not name its capability when the flag did not change:
// the enable setter would refuse it as an unknown capability.
struct flag_off_case {
    const char *name;
    GLbitfield bit;
    // A pointer to the extension flag the row turns off, which lets one test body serve rows for
    // different extensions.
    uint8_t gl_extensions::*flag;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// flag_off_case. Without it a failing row would be printed as raw bytes.
void PrintTo(const flag_off_case &c, std::ostream *os) { *os << c.name; }
// Depth clamp and sRGB appear under two bits each, because two groups save them and each group's
// restore needs its own guard.
const flag_off_case kFlagOff[] = {
    {"enable_depth_clamp", GL_ENABLE_BIT, &gl_extensions::ARB_depth_clamp},
    {"enable_srgb", GL_ENABLE_BIT, &gl_extensions::ARB_framebuffer_sRGB},
    {"transform_depth_clamp", GL_TRANSFORM_BIT, &gl_extensions::ARB_depth_clamp},
    {"color_srgb", GL_COLOR_BUFFER_BIT, &gl_extensions::ARB_framebuffer_sRGB},
    {"all_point_sprite", GL_ALL_ATTRIB_BITS, &gl_extensions::ARB_point_sprite},
};

class AttribFlagOff : public FFTest, public ::testing::WithParamInterface<flag_off_case> {};

TEST_P(AttribFlagOff, PopOfUnchangedStateRecordsNothing) {
    ff_context c;
    // The member access in GetParam().flag binds tighter than the .* operator, so the flag pointer
    // is fetched first and then applied to extensions.
    c.ctx->extensions.*GetParam().flag = 0;
    // Turned off in every row, so that in the point-sprite row no second extension still offers
    // the capability.
    c.ctx->extensions.NV_point_sprite = 0;
    // Nothing is changed between push and pop. Any error must therefore come from a restore that
    // called a setter without need.
    _vorn_PushAttrib(GetParam().bit);
    _vorn_PopAttrib();
    EXPECT_EQ(c.take_error(), GL_NO_ERROR) << c.last_message;
}

INSTANTIATE_TEST_SUITE_P(Table, AttribFlagOff, ::testing::ValuesIn(kFlagOff),
                         [](const auto &info) { return std::string(info.param.name); });

// Groups whose contents are not saved yet still make an entry of their own.
TEST_F(Attrib, EveryGroupAloneMakesAnEntry) {
    // A fresh context per bit starts from an empty stack. After the first push and pop it is empty
    // again, so exactly sixteen more pushes fit and the next one overflows, as with groups that do
    // save something.
    for (GLbitfield bit : {GL_TEXTURE_BIT, GL_LIST_BIT, GL_EVAL_BIT, GL_PIXEL_MODE_BIT}) {
        ff_context c;
        _vorn_PushAttrib(bit);
        EXPECT_EQ(c.ctx->attrib.attrib_stack_depth, 1u) << std::hex << bit;
        _vorn_PopAttrib();
        EXPECT_EQ(c.take_error(), GL_NO_ERROR) << c.last_message;
        for (int i = 0; i < 16; i++) _vorn_PushAttrib(bit);
        EXPECT_EQ(c.take_error(), GL_NO_ERROR);
        _vorn_PushAttrib(bit);
        EXPECT_EQ(c.take_error(), GL_STACK_OVERFLOW) << std::hex << bit;
    }
}

// The pop puts each unit's coordinate-replace flag back through the texture-environment
// setter, so the driver hears of every unit that changed and of none that did not.
TEST_F(Attrib, PointPopRestoresCoordReplaceThroughTexEnv) {
    ff_context c;
    _vorn_PushAttrib(GL_POINT_BIT);
    // Goes to the active unit, which is unit 0 in a fresh context.
    _vorn_TexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
    c.ctx->point.point_coord_replace[2] = GL_TRUE;  // a unit other than the active one
    // Forgets the driver call made by the set-up above, so the list holds just what the pop sends.
    test_driver.tex_envs.clear();
    _vorn_PopAttrib();
    EXPECT_EQ(c.take_error(), GL_NO_ERROR) << c.last_message;
    EXPECT_EQ(c.ctx->point.point_coord_replace[0], 0);
    EXPECT_EQ(c.ctx->point.point_coord_replace[2], 0);
    const std::pair<GLenum, GLenum> call{GL_POINT_SPRITE, GL_COORD_REPLACE};
    // Two equal calls, one for unit 0 and one for unit 2. A pop that wrote every unit would give
    // more entries, and one that bypassed the setter would give none.
    EXPECT_EQ(test_driver.tex_envs, (std::vector<std::pair<GLenum, GLenum>>{call, call}));
}

// No enable changes between push and pop, yet the whole mask is expected, and the comparison is
// for equality. The marks of an enable pop thus do not depend on what differed.
TEST_F(Attrib, EnablePopMarksEveryStateGroup) {
    ff_context c;
    _vorn_PushAttrib(GL_ENABLE_BIT);
    c.clear_marks();
    _vorn_PopAttrib();
    EXPECT_EQ(c.ctx->new_state, static_cast<uint32_t>(DIRTY_ALL));
}

// Vertices stored under the old state are drawn before any group changes, and an empty
// stack still flushes before it reports the underflow.
TEST_F(Attrib, PopFlushesStoredVerticesFirst) {
    ff_context c;
    _vorn_PushAttrib(GL_LINE_BIT);
    c.clear_marks();
    c.pend_flush();
    _vorn_PopAttrib();
    EXPECT_TRUE(c.flushed());
    // The same set-up runs again for a pop on the now empty stack, where no group is restored that
    // could have caused the flush.
    c.clear_marks();
    c.pend_flush();
    _vorn_PopAttrib();
    EXPECT_TRUE(c.flushed());
    EXPECT_EQ(c.take_error(), GL_STACK_UNDERFLOW);
}

}  // namespace
