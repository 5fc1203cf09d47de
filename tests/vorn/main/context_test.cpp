// The context lifecycle: set-up, make-current, copy, flush, share groups and teardown, and
// the no-op and begin/end dispatch tables.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "dispatch/dispatch.h"
#include "dispatch/dispatch_accessors.h"
#include "test_driver.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/get_string.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"
#include "vorn/main/stage_program.h"
#include "vorn/main/state_update.h"

namespace {

class Context : public ::testing::Test {
protected:
    void SetUp() override { test_driver_reset(); }
    void TearDown() override {
        _vorn_make_current(nullptr, nullptr, nullptr);
        EXPECT_EQ(test_driver.live_objects, 0);
    }
};

TEST_F(Context, SetUpStartsWithTheDocumentedState) {
    gl_context_record *ctx = test_create_context();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->exec_table, ctx->outside_begin_end_table);
    EXPECT_EQ(ctx->current_table, ctx->exec_table);
    EXPECT_NE(ctx->begin_end_table, nullptr);
    EXPECT_NE(ctx->save_table, nullptr);
    EXPECT_EQ(ctx->first_time_current, 1);
    EXPECT_EQ(ctx->new_state, DIRTY_ALL);
    EXPECT_EQ(ctx->error_value, GLenum(GL_NO_ERROR));
    EXPECT_EQ(ctx->current_attribs[VERT_ATTRIB_COLOR0][0], 1.0f);
    EXPECT_EQ(ctx->current_attribs[VERT_ATTRIB_NORMAL][2], 1.0f);
    EXPECT_EQ(ctx->current_attribs[VERT_ATTRIB_WEIGHT][3], 0.0f);
    EXPECT_EQ(ctx->shared->ref_count, 1);
    EXPECT_EQ(ctx->limits.profile_mask, VORN_PROFILE_COMPATIBILITY_BIT);
    EXPECT_EQ(ubyte_to_float_table[255], 1.0f);
    _vorn_destroy_context(ctx);

    gl_context_record *core = test_create_context({.api = API_OPENGL_CORE, .glsl = 330});
    EXPECT_EQ(core->begin_end_table, nullptr);
    EXPECT_EQ(core->save_table, nullptr);
    EXPECT_EQ(core->limits.profile_mask, VORN_PROFILE_CORE_BIT);
    _vorn_destroy_context(core);

    gl_context_record *es1 = test_create_context({.api = API_OPENGLES});
    for (const gl_texture_unit_env &unit : es1->texture_env) {
        EXPECT_EQ(unit.gen[0].mode, GLenum(GL_REFLECTION_MAP));
        EXPECT_EQ(unit.gen[2].mode_bit, TEXGEN_REFLECTION_MAP);
        EXPECT_NE(unit.gen[3].mode, GLenum(GL_REFLECTION_MAP));
    }
    _vorn_destroy_context(es1);

    gl_context_record *es2 = test_create_context({.api = API_OPENGLES2});
    EXPECT_EQ(es2->maintain_texenv_program, 1);
    EXPECT_EQ(es2->maintain_tnl_program, 1);
    _vorn_destroy_context(es2);
}

TEST_F(Context, MakeCurrentBindsDrawablesAndInitialisesViewportsOnce) {
    const gl_visual_config visual = test_visual();
    gl_context_record *ctx = test_create_context({.visual = &visual});
    ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
    EXPECT_EQ(vorn_current(), ctx);
    EXPECT_EQ(ctx->first_time_current, 0);
    EXPECT_NE(ctx->extension_string, nullptr);
    EXPECT_EQ(ctx->draw_buffer, nullptr);
    EXPECT_EQ(test_driver.viewport_calls, 0);

    gl_frame_buffer *draw = test_new_winsys_framebuffer(64, 32, visual);
    gl_frame_buffer *read = test_new_winsys_framebuffer(64, 32, visual);
    ASSERT_TRUE(_vorn_make_current(ctx, draw, read));
    EXPECT_EQ(ctx->draw_buffer, draw);
    EXPECT_EQ(ctx->winsys_read_buffer, read);
    EXPECT_EQ(draw->ref_count.load(), 2);
    EXPECT_EQ(test_driver.viewport_calls, 16);
    EXPECT_EQ(test_driver.scissor_calls, 16);
    EXPECT_NE(ctx->new_state & DIRTY_BUFFERS, 0u);
    ASSERT_TRUE(_vorn_make_current(ctx, draw, read));
    EXPECT_EQ(test_driver.viewport_calls, 16);
    EXPECT_EQ(draw->ref_count.load(), 2);

    // Making another context current flushes this one (it has window-system drawables).
    gl_context_record *other = test_create_context();
    ASSERT_TRUE(_vorn_make_current(other, nullptr, nullptr));
    EXPECT_EQ(test_driver.flush_calls, 1);
    _vorn_destroy_context(other);
    _vorn_destroy_context(ctx);
    EXPECT_EQ(vorn_current(), nullptr);
}

TEST_F(Context, IncompatibleDrawableIsRefused) {
    const gl_visual_config visual = test_visual(24, 8);
    gl_context_record *ctx = test_create_context({.visual = &visual});
    gl_frame_buffer *no_depth = test_new_winsys_framebuffer(8, 8, test_visual(0, 8));
    gl_frame_buffer *ok = test_new_winsys_framebuffer(8, 8, visual);
    EXPECT_FALSE(_vorn_make_current(ctx, no_depth, ok));
    EXPECT_EQ(vorn_current(), nullptr);
    EXPECT_TRUE(_vorn_make_current(ctx, ok, ok));
    // The refused one was never referenced: release it by binding and dropping it.
    gl_frame_buffer *slot = nullptr;
    _vorn_framebuffer_set_ref(&slot, no_depth);
    _vorn_framebuffer_set_ref(&slot, nullptr);
    _vorn_destroy_context(ctx);
}

TEST_F(Context, FinishAndFlushFlushVerticesThenCallTheDriver) {
    gl_context_record *ctx = test_create_context();
    _vorn_make_current(ctx, nullptr, nullptr);
    ctx->driver.pending_flush[0] = VORN_FLUSH_STORED_VERTICES | VORN_FLUSH_UPDATE_CURRENT;
    _vorn_Finish();
    ASSERT_EQ(test_driver.flush_vertices.size(), 2u);
    EXPECT_EQ(test_driver.flush_vertices[0], VORN_FLUSH_STORED_VERTICES);
    EXPECT_EQ(test_driver.flush_vertices[1], VORN_FLUSH_UPDATE_CURRENT);
    EXPECT_EQ(test_driver.finish_calls, 1);
    _vorn_Flush();
    EXPECT_EQ(test_driver.flush_calls, 1);
    ctx->driver.exec_primitive[0] = 0;  // inside glBegin(GL_POINTS)
    _vorn_Flush();
    EXPECT_EQ(test_driver.flush_calls, 1);
    ctx->driver.exec_primitive[0] = VORN_OUTSIDE_BEGIN_END;
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_OPERATION));
    _vorn_destroy_context(ctx);
}

TEST_F(Context, CopyCopiesTheRequestedGroupsAndMarksEverything) {
    gl_context_record *a = test_create_context();
    gl_context_record *b = test_create_context();
    a->current_attribs[VERT_ATTRIB_COLOR0][1] = 0.25f;
    b->new_state = 0;
    _vorn_copy_context_state(a, b, GL_LIGHTING_BIT);
    EXPECT_EQ(b->current_attribs[VERT_ATTRIB_COLOR0][1], 1.0f);
    EXPECT_EQ(b->new_state, DIRTY_ALL);
    _vorn_copy_context_state(a, b, GL_CURRENT_BIT);
    EXPECT_EQ(b->current_attribs[VERT_ATTRIB_COLOR0][1], 0.25f);

    // Lighting: the enabled list of the copy links the copy's own lights.
    _vorn_light_list_enable(a, 2, true);
    _vorn_light_list_enable(a, 5, true);
    _vorn_copy_context_state(a, b, GL_LIGHTING_BIT);
    const gl_light *head = &b->light.enabled_list;
    ASSERT_EQ(head->next, &b->light.lights[2]);
    EXPECT_EQ(head->next->next, &b->light.lights[5]);
    EXPECT_EQ(head->next->next->next, head);

    // Polygon state and stipple rows are separate groups.
    a->polygon.cull_face_mode = GL_FRONT;
    a->polygon.polygon_stipple[0] = 0x1234;
    _vorn_copy_context_state(a, b, GL_POLYGON_BIT);
    EXPECT_EQ(b->polygon.cull_face_mode, GLenum(GL_FRONT));
    EXPECT_NE(b->polygon.polygon_stipple[0], 0x1234u);
    _vorn_copy_context_state(a, b, GL_POLYGON_STIPPLE_BIT);
    EXPECT_EQ(b->polygon.polygon_stipple[0], 0x1234u);

    // Texture environment and coordinate generation travel with GL_TEXTURE_BIT.
    a->texture_env[3].env_mode = GL_DECAL;
    a->texture_env[3].gen[0].mode = GL_SPHERE_MAP;
    _vorn_copy_context_state(a, b, GL_TRANSFORM_BIT);
    EXPECT_EQ(b->texture_env[3].env_mode, GLenum(GL_MODULATE));
    _vorn_copy_context_state(a, b, GL_TEXTURE_BIT);
    EXPECT_EQ(b->texture_env[3].env_mode, GLenum(GL_DECAL));
    EXPECT_EQ(b->texture_env[3].gen[0].mode, GLenum(GL_SPHERE_MAP));

    // Pixel transfer state travels with GL_PIXEL_MODE_BIT; the read buffer stays the copy's.
    a->pixel.red_scale = 0.5f;
    a->pixel.read_buffer = GL_FRONT;
    const GLenum read_buffer = b->pixel.read_buffer;
    _vorn_copy_context_state(a, b, GL_PIXEL_MODE_BIT);
    EXPECT_EQ(b->pixel.red_scale, 0.5f);
    EXPECT_EQ(b->pixel.read_buffer, read_buffer);
    _vorn_destroy_context(a);
    _vorn_destroy_context(b);
}

TEST_F(Context, SharedObjectsAreCountedAcrossContexts) {
    gl_context_record *first = test_create_context();
    gl_context_record *second = test_create_context({.share = first});
    ASSERT_EQ(first->shared, second->shared);
    EXPECT_EQ(first->shared->ref_count, 2);
    const int objects = test_driver.live_objects;
    EXPECT_GT(objects, 0);  // default textures, programs and the null buffer
    _vorn_HashStore(first->shared->tex_objects, 5, test_driver_hooks().NewTextureObject(first, 5, GL_TEXTURE_2D));
    _vorn_destroy_context(first);
    // The second context keeps them; the first one's proxy textures go with it.
    EXPECT_EQ(test_driver.live_objects, objects + 1 - static_cast<int>(NUM_TEXTURE_TARGETS));
    EXPECT_EQ(second->shared->ref_count, 1);
    _vorn_destroy_context(second);
    EXPECT_EQ(test_driver.live_objects, 0);
}

// The set's assembly programs go with their table's reference: a real one is freed, a name
// only reserved (the process-wide placeholder program) is left alone.
TEST_F(Context, FreeingTheSetReleasesAssemblyProgramsButNotThePlaceholder) {
    gl_context_record *ctx = test_create_context();
    gl_name_table *programs = ctx->shared->programs;
    _vorn_HashStore(programs, 7, &_vorn_placeholder_program);
    _vorn_HashStore(programs, 8, test_driver_hooks().NewProgram(ctx, GL_VERTEX_PROGRAM_ARB, 8));
    const int32_t placeholder_count = _vorn_placeholder_program.ref_count;
    _vorn_destroy_context(ctx);
    EXPECT_EQ(_vorn_placeholder_program.ref_count, placeholder_count);
}

TEST_F(Context, SwitchingSharedStateFreesTheOldSet) {
    gl_context_record *a = test_create_context();
    gl_context_record *b = test_create_context();
    gl_shared_objects *b_set = b->shared;
    const int before = test_driver.live_objects;
    EXPECT_TRUE(_vorn_switch_shared_state(b, a));
    EXPECT_EQ(b->shared, a->shared);
    EXPECT_NE(b->shared, b_set);
    EXPECT_EQ(a->shared->ref_count, 2);
    EXPECT_LT(test_driver.live_objects, before);
    EXPECT_FALSE(_vorn_switch_shared_state(b, nullptr));
    _vorn_destroy_context(a);
    _vorn_destroy_context(b);
}

TEST_F(Context, TeardownOfANonCurrentContextLeavesNoneCurrent) {
    gl_context_record *ctx = test_create_context();
    EXPECT_EQ(vorn_current(), nullptr);
    _vorn_destroy_context(ctx);
    EXPECT_EQ(vorn_current(), nullptr);
    _vorn_destroy_context(nullptr);
}

TEST_F(Context, NoopTableRecordsInvalidCallsButNotForFlush) {
    gl_context_record *ctx = test_create_context();
    _vorn_make_current(ctx, nullptr, nullptr);
    dispatch_table *table = _vorn_new_noop_table();
    ASSERT_NE(table, nullptr);
    dispatch_get_Flush(table)();
    EXPECT_EQ(ctx->error_value, GLenum(GL_NO_ERROR));
    dispatch_get_Finish(table)();
    EXPECT_EQ(ctx->error_value, GLenum(GL_INVALID_OPERATION));
    free(table);
    _vorn_destroy_context(ctx);
}

TEST_F(Context, BeginEndTableKeepsTheListedFunctionsOnly) {
    gl_context_record *ctx = test_create_context();
    ASSERT_NE(ctx->begin_end_table, nullptr);
    const int32_t get_string = dispatch_slot_by_name("glGetString");
    const int32_t get_error = dispatch_slot_by_name("glGetError");
    ASSERT_GE(get_string, 0);
    ASSERT_GE(get_error, 0);
    EXPECT_EQ(ctx->begin_end_table->entry[get_string], ctx->exec_table->entry[get_string]);
    EXPECT_EQ(ctx->begin_end_table->entry[get_error], dispatch_noop_entry(get_error));
    _vorn_destroy_context(ctx);
}

TEST_F(Context, UpdateNotifiesTheDriverAndNotesTextureStamps) {
    gl_context_record *ctx = test_create_context();
    _vorn_update_state(ctx);
    ASSERT_EQ(test_driver.notified.size(), 1u);
    EXPECT_EQ(test_driver.notified[0], DIRTY_ALL);
    EXPECT_EQ(ctx->new_state, 0u);
    ctx->shared->texture_stamp++;
    _vorn_update_state(ctx);
    EXPECT_EQ(test_driver.notified.back(), uint32_t(DIRTY_TEXTURE));

    // The clip origin flips the front-face flag without changing the front face.
    ctx->polygon.front_face = GL_CCW;
    ctx->transform.clip_origin = GL_UPPER_LEFT;
    ctx->new_state = DIRTY_POLYGON;
    _vorn_update_state(ctx);
    EXPECT_EQ(ctx->polygon.front_bit, 1);
    ctx->transform.clip_origin = GL_LOWER_LEFT;
    ctx->new_state = DIRTY_POLYGON;
    _vorn_update_state(ctx);
    EXPECT_EQ(ctx->polygon.front_bit, 0);

    // Only current attributes changed: the derived steps are skipped, the driver still hears.
    ctx->polygon.front_face = GL_CW;
    ctx->new_state = DIRTY_CURRENT_ATTRIB;
    _vorn_update_state(ctx);
    EXPECT_EQ(ctx->polygon.front_bit, 0);
    EXPECT_EQ(test_driver.notified.back(), uint32_t(DIRTY_CURRENT_ATTRIB));
    _vorn_destroy_context(ctx);
}

TEST_F(Context, DrawValidationRefusesMissingOrIncompleteFramebuffers) {
    const gl_visual_config visual = test_visual();
    gl_context_record *ctx = test_create_context({.visual = &visual});
    _vorn_make_current(ctx, nullptr, nullptr);
    EXPECT_FALSE(_vorn_validate_draw_state(ctx, "glDrawArrays"));
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_FRAMEBUFFER_OPERATION));
    gl_frame_buffer *fb = test_new_winsys_framebuffer(4, 4, visual);
    _vorn_make_current(ctx, fb, fb);
    EXPECT_TRUE(_vorn_validate_draw_state(ctx, "glDrawArrays"));
    // Dual-source factors on a colour buffer at or beyond the dual-source limit.
    fb->num_color_draw_buffers = 2;
    ctx->limits.max_dual_source_draw_buffers = 1;
    ctx->color.blend[1].uses_dual_src = 1;
    EXPECT_FALSE(_vorn_validate_draw_state(ctx, "glDrawArrays"));
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_OPERATION));
    ctx->color.blend[1].uses_dual_src = 0;
    ctx->color.blend[0].uses_dual_src = 1;
    EXPECT_TRUE(_vorn_validate_draw_state(ctx, "glDrawArrays"));
    _vorn_destroy_context(ctx);
}

TEST_F(Context, VisualCreationRefusesTooManyBits) {
    EXPECT_EQ(_vorn_create_visual(true, false, 8, 8, 8, 8, 33, 8, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(_vorn_create_visual(true, false, 8, 8, 8, 8, 24, -1, 0, 0, 0, 0, 0), nullptr);
    gl_visual_config *v = _vorn_create_visual(true, false, 8, 8, 8, 8, 24, 8, 16, 16, 16, 16, 4);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->rgb_bits, 24);
    EXPECT_EQ(v->have_accum_buffer, 1);
    EXPECT_EQ(v->sample_buffers, 1);
    _vorn_destroy_visual(v);
}

TEST_F(Context, GraphicsResetIsSeenOnceByTheOtherContextOfTheGroup) {
    gl_context_record *a = test_create_context();
    gl_context_record *b = test_create_context({.share = a});
    a->limits.reset_strategy = b->limits.reset_strategy = GL_LOSE_CONTEXT_ON_RESET_ARB;
    _vorn_make_current(a, nullptr, nullptr);
    test_driver.reset_status = GL_GUILTY_CONTEXT_RESET_ARB;
    EXPECT_EQ(_vorn_GetGraphicsResetStatusARB(), GLenum(GL_GUILTY_CONTEXT_RESET_ARB));
    test_driver.reset_status = GL_NO_ERROR;
    _vorn_make_current(b, nullptr, nullptr);
    EXPECT_EQ(_vorn_GetGraphicsResetStatusARB(), GLenum(GL_INNOCENT_CONTEXT_RESET_ARB));
    EXPECT_EQ(_vorn_GetGraphicsResetStatusARB(), GLenum(GL_NO_ERROR));
    _vorn_destroy_context(a);
    _vorn_destroy_context(b);
}

}  // namespace

namespace {

TEST(ContextThreads, EachThreadDrivesItsOwnContext) {
    test_driver_reset();
    gl_context_record *shared_with = test_create_context();
    auto worker = [shared_with](GLenum error, bool *ok) {
        test_context_options o;
        o.share = shared_with;
        gl_context_record *ctx = test_create_context(o);
        bool good = ctx != nullptr && _vorn_make_current(ctx, nullptr, nullptr) && vorn_current() == ctx;
        for (int i = 0; i < 200 && good; ++i) {
            _vorn_record_error(ctx, error, "glThread(%s)", _vorn_lookup_enum_name(0x7F000000u + i));
            good = _vorn_GetError() == error;
        }
        _vorn_destroy_context(ctx);
        *ok = good && vorn_current() == nullptr;
    };
    bool ok1 = false, ok2 = false;
    std::thread t1(worker, GLenum(GL_INVALID_ENUM), &ok1);
    std::thread t2(worker, GLenum(GL_INVALID_VALUE), &ok2);
    t1.join();
    t2.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
    EXPECT_EQ(shared_with->shared->ref_count, 1);
    _vorn_destroy_context(shared_with);
}

}  // namespace

namespace {

gl_xfb_object *refuse_xfb(gl_context_record *, GLuint) { return nullptr; }

TEST(ContextFailure, FailedSetUpReleasesEverythingAndFreesTheRecord) {
    test_driver_reset();
    gl_driver_hooks hooks = test_driver_hooks();
    hooks.NewTransformFeedback = refuse_xfb;  // a unit of state initialisation fails
    auto *record = static_cast<gl_context_record *>(calloc(1, sizeof(gl_context_record)));
    EXPECT_EQ(_vorn_create_context(API_OPENGL_COMPAT, nullptr, nullptr, &hooks, record), nullptr);
    EXPECT_EQ(test_driver.live_objects, 0);  // the new shared set went with it
}

}  // namespace
