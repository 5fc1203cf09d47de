// The binder creates each state object once, sends nothing when nothing changed, and saves
// and restores state call by call as the mock context records it.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "mock_pipe.h"
#include "pipe/p_refcount.h"
#include "pipe/util/cso_binder.h"

namespace {

// Each test drives a binder on top of a mock context and then judges it by two things: the calls
// the mock logged and the fields the binder holds. SetUp clears the log once the binder exists, so
// counts start from the test's own first bind. TearDown frees the binder before it checks that no
// object, view, surface, target or resource is left alive, since the binder may still hold
// references until then. A test must therefore drop every reference it took itself, and a test
// that frees the binder must put a new one in its place.
struct Binder : ::testing::Test {
    mock_pipe m;
    cso_binder *b = nullptr;
    void SetUp() override {
        b = cso_binder_new(&m.ctx);
        ASSERT_NE(b, nullptr);
        m.clear();
    }
    void TearDown() override {
        cso_binder_free(b);
        EXPECT_EQ(m.live_objects, 0);
        EXPECT_EQ(m.live_views, 0);
        EXPECT_EQ(m.live_surfaces, 0);
        EXPECT_EQ(m.live_targets, 0);
        EXPECT_EQ(m.live_resources, 0);
    }
    pipe_sampler_view *view(pipe_resource *r) {
        pipe_sampler_view t{};
        return m.ctx.new_sampler_view(&m.ctx, r, &t);
    }
};

TEST_F(Binder, SameBlendTwiceMakesOneObjectAndSendsOneBind) {
    pipe_blend_desc d{};
    d.rt[0] = 0xF << 27;
    EXPECT_EQ(cso_bind_blend(b, &d), 0);
    EXPECT_EQ(cso_bind_blend(b, &d), 0);
    EXPECT_EQ(m.count("new_blend_state"), 1u);
    EXPECT_EQ(m.count("use_blend_state"), 1u);
}

// With header 0 only rt[0] takes part in the lookup. The descriptors differ in rt[3] and rt[7],
// yet the second bind finds the first object.
TEST_F(Binder, BlendWithoutIndependentTargetsSharesOneObjectAndZeroesTheRest) {
    pipe_blend_desc a{}, c{};
    a.rt[0] = c.rt[0] = 0x78000001;
    a.rt[3] = 0x1234;
    c.rt[7] = 0x5678;
    cso_bind_blend(b, &a);
    cso_bind_blend(b, &c);
    ASSERT_EQ(m.count("new_blend_state"), 1u);
    pipe_blend_desc seen;
    // The mock keeps the descriptor it was given at creation, so this shows what the binder passed
    // on and not what the test filled in.
    memcpy(&seen, m.object(b->blend)->desc.data(), sizeof seen);
    EXPECT_EQ(seen.rt[0], 0x78000001u);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(seen.rt[i], 0u) << i;
    // With independent blending the other targets count.
    a.header = c.header = 1;
    cso_bind_blend(b, &a);
    cso_bind_blend(b, &c);
    // The one shared object from before plus two new ones, because rt[3] and rt[7] now make the
    // descriptors differ.
    EXPECT_EQ(m.count("new_blend_state"), 3u);
}

TEST_F(Binder, SamplerListsCommitTheHighestSlotAndAlwaysSend) {
    pipe_sampler_desc s0{}, s1{};
    s1.word = 1;
    const pipe_sampler_desc *five[5] = {&s0, &s1, &s0, &s1, &s0};
    cso_bind_samplers(b, 1, 5, five);
    // Five slots use only two distinct descriptors, so two objects are created and shared between
    // the slots.
    EXPECT_EQ(m.count("new_sampler_state"), 2u);
    const pipe_sampler_desc *two[2] = {&s1, &s0};
    cso_bind_samplers(b, 1, 2, two);
    std::vector<std::string> sent = m.calls("use_sampler_states(1,0,");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].rfind("use_sampler_states(1,0,2,", 0), 0u) << sent[1];
    // The shorter list must also clear slots 2 to 4 left over from the list of five, or stale
    // objects would stay in the binder.
    for (uint32_t i = 2; i < 5; ++i) EXPECT_EQ(b->samplers[1].objects[i], nullptr);

    const pipe_sampler_desc *none[18] = {};
    none[9] = &s0;
    cso_bind_samplers(b, 0, 18, none);
    // The count follows the highest slot in use, not the length passed in: slot 9 of 18 gives 9 +
    // 1 = 10.
    EXPECT_EQ(b->samplers[0].count, 10u);
    none[9] = nullptr;
    m.clear();
    cso_bind_samplers(b, 0, 18, none);
    // A list with only null entries commits a count of 0, and the call is still sent.
    EXPECT_EQ(m.calls("use_sampler_states"), std::vector<std::string>{"use_sampler_states(0,0,0)"});
}

TEST_F(Binder, FragmentViewsSendOnlyChangesAndTheLargerCount) {
    pipe_resource *r = m.buffer(16);
    pipe_sampler_view *v1 = view(r), *v2 = view(r);
    pipe_sampler_view *two[2] = {v1, v2};
    cso_bind_sampler_views(b, 1, 2, two);
    cso_bind_sampler_views(b, 1, 2, two);
    EXPECT_EQ(m.count("bind_sampler_views"), 1u);
    cso_bind_sampler_views(b, 1, 1, two);
    std::vector<std::string> sent = m.calls("bind_sampler_views");
    ASSERT_EQ(sent.size(), 2u);
    // Going from two views to one sends max(2, 1) = 2 entries, the second null, so that the
    // context lets go of the old view in slot 1.
    EXPECT_EQ(sent[1], "bind_sampler_views(1,0,2," + m.name(v1) + ",null)");
    // Other stages go straight through, every time.
    cso_bind_sampler_views(b, 0, 2, two);
    cso_bind_sampler_views(b, 0, 2, two);
    EXPECT_EQ(m.count("bind_sampler_views(0,"), 2u);

    cso_save_fragment_views(b);
    cso_bind_sampler_views(b, 1, 2, two);
    cso_restore_fragment_views(b);
    // One view was saved while two are bound at the restore, so again two entries go out with a
    // null at the end, although the binder's own count returns to 1.
    EXPECT_EQ(m.calls("bind_sampler_views(1").back(), "bind_sampler_views(1,0,2," + m.name(v1) + ",null)");
    EXPECT_EQ(b->fragment_view_count, 1u);
    pipe_sampler_view_set_ref(&v1, nullptr);
    pipe_sampler_view_set_ref(&v2, nullptr);
    pipe_resource_set_ref(&r, nullptr);
    cso_bind_sampler_views(b, 1, 0, nullptr);
    // The mock's record of bound fragment views holds references of its own. They are dropped here
    // so that TearDown finds no live view.
    for (auto &v : m.bound_fs_views) pipe_sampler_view_set_ref(&v, nullptr);
}

TEST_F(Binder, TrimFrees1025AndNeverTheBoundOrSavedObject) {
    pipe_raster_desc d{};
    d.flags = 7;
    cso_bind_rasterizer(b, &d);
    void *saved = b->rasterizer;
    cso_save_rasterizer(b);
    d.flags = 8;
    cso_bind_rasterizer(b, &d);
    void *bound = b->rasterizer;
    // The keys 1000 to 5094 never collide with 7 or 8, so the table ends up with 4095 + 2 = 4097
    // entries and nothing trimmed yet.
    for (uint32_t i = 0; i < 4095; ++i) {
        d.flags = 1000 + i;
        cso_bind_rasterizer(b, &d);
    }
    // Bind an old one again so that the current object sits among the low buckets.
    d.flags = 8;
    cso_bind_rasterizer(b, &d);
    ASSERT_EQ(cso_chained_hash_size(b->cache->tables[CSO_KIND_RASTERIZER]), 4097);
    m.clear();
    // 65535 lies outside the keys used so far, so this bind has to create an object, and that sets
    // off the trim.
    d.flags = 0xFFFF;
    cso_bind_rasterizer(b, &d);
    EXPECT_EQ(m.count("free_raster_state"), 1025u);
    // The closing parenthesis keeps this name from also matching a longer name that begins with
    // it.
    EXPECT_EQ(m.count("free_raster_state(" + m.name(bound) + ")"), 0u);
    EXPECT_EQ(m.count("free_raster_state(" + m.name(saved) + ")"), 0u);
    // The saved object is still alive and can be restored.
    cso_restore_rasterizer(b);
    EXPECT_EQ(b->rasterizer, saved);
    EXPECT_EQ(m.calls("use_raster_state").back(), "use_raster_state(" + m.name(saved) + ")");
}

TEST_F(Binder, StreamOutputsRestoreWithAppendOffsets) {
    pipe_resource *r = m.buffer(64);
    pipe_stream_output_target *t = m.ctx.new_stream_output_target(&m.ctx, r, 0, 64);
    uint32_t zero = 0;
    cso_save_stream_outputs(b);
    cso_bind_stream_outputs(b, 1, &t, &zero);
    // This second save replaces the first, which held no targets, so the restore below brings back
    // one target.
    cso_save_stream_outputs(b);
    cso_bind_stream_outputs(b, 0, nullptr, nullptr);
    cso_restore_stream_outputs(b);
    // The target was bound with offset 0, but the restore passes -1 to append. Passing 0 again
    // would restart at the beginning and overwrite what was already captured.
    EXPECT_EQ(m.calls("bind_stream_output_targets").back(), "bind_stream_output_targets(1,-1)");
    pipe_stream_output_target_set_ref(&t, nullptr);
    pipe_resource_set_ref(&r, nullptr);
}

TEST_F(Binder, ValuesAreSentOnlyWhenTheyChange) {
    pipe_viewport_transform vp{{1, 2, 3}, {4, 5, 6}};
    cso_bind_viewport(b, &vp);
    cso_bind_viewport(b, &vp);
    uint8_t ref[2] = {3, 4};
    cso_bind_stencil_ref(b, ref);
    cso_bind_stencil_ref(b, ref);
    float color[4] = {1, 0, 0, 1};
    cso_bind_blend_color(b, color);
    cso_bind_blend_color(b, color);
    cso_bind_sample_mask(b, 0xFFFFFFFFu);  // the creation value
    cso_bind_sample_mask(b, 1);
    EXPECT_EQ(m.count("set_viewport_transforms"), 1u);
    EXPECT_EQ(m.count("set_stencil_refs"), 1u);
    EXPECT_EQ(m.count("set_blend_constant"), 1u);
    // The first mask equals the value the binder starts with, so only the change to 1 reaches the
    // context.
    EXPECT_EQ(m.calls("set_coverage_mask"), std::vector<std::string>{"set_coverage_mask(0x1)"});

    cso_save_viewport(b);
    pipe_viewport_transform other{{9, 9, 9}, {0, 0, 0}};
    cso_bind_viewport(b, &other);
    cso_restore_viewport(b);
    // One call for the first bind, one for the other viewport and one for the restore, which sends
    // because the value differs again.
    EXPECT_EQ(m.count("set_viewport_transforms"), 3u);
    EXPECT_EQ(memcmp(&b->viewport, &vp, sizeof vp), 0);

    m.ctx.set_min_shading_samples = nullptr;
    cso_bind_min_samples(b, 4);
    // When the context lacks this hook the bind is dropped whole, so the stored value stays at 0
    // too.
    EXPECT_EQ(b->min_samples, 0u);

    cso_bind_render_condition(b, nullptr, 0, 0);
    // No query with zero arguments matches the state of a new binder, so it counts as no change.
    EXPECT_EQ(m.count("set_conditional_render"), 0u);
}

TEST_F(Binder, FramebufferRestoreOfAnUnchangedFramebufferSendsNothing) {
    pipe_resource *r = m.buffer(64);
    pipe_surface templ{};
    pipe_surface *s = m.ctx.new_surface(&m.ctx, r, &templ);
    pipe_framebuffer_desc fb{};
    fb.width = 8;
    fb.height = 8;
    fb.nr_cbufs = 1;
    fb.cbufs[0] = s;
    cso_bind_framebuffer(b, &fb);
    cso_bind_framebuffer(b, &fb);
    EXPECT_EQ(m.count("set_render_targets"), 1u);
    cso_save_framebuffer(b);
    cso_restore_framebuffer(b);
    EXPECT_EQ(m.count("set_render_targets"), 1u);
    pipe_framebuffer_desc empty{};
    cso_save_framebuffer(b);
    cso_bind_framebuffer(b, &empty);
    cso_restore_framebuffer(b);
    // The empty framebuffer and the restore add one call each to the first bind.
    EXPECT_EQ(m.count("set_render_targets"), 3u);
    EXPECT_EQ(b->framebuffer.cbufs[0], s);
    // A restore also empties the saved copy, so it keeps no reference to the surface.
    EXPECT_EQ(b->saved_framebuffer.nr_cbufs, 0u);
    pipe_surface_set_ref(&s, nullptr);
    pipe_resource_set_ref(&r, nullptr);
}

TEST_F(Binder, ShadersBindOnChangeAndUnbindBeforeFree) {
    void *fs = m.ctx.new_fragment_shader(&m.ctx, nullptr);
    cso_bind_fragment_shader(b, fs);
    cso_bind_fragment_shader(b, fs);
    EXPECT_EQ(m.count("use_fragment_shader"), 1u);
    m.clear();
    std::string name = m.name(fs);
    cso_free_fragment_shader(b, fs);
    // The order matters: the context must stop using the shader before it is freed.
    EXPECT_EQ(m.log, (std::vector<std::string>{"use_fragment_shader(null)",
                                               "free_fragment_shader(" + name + ")"}));
    // No tessellation on this driver: binds do nothing.
    void *tcs = m.ctx.new_tess_control_shader(&m.ctx, nullptr);
    cso_bind_tess_control_shader(b, tcs);
    EXPECT_EQ(m.count("use_tess_control_shader"), 0u);
    cso_free_tess_control_shader(b, tcs);
}

TEST_F(Binder, GeometryBindsDoNothingWithoutGeometryShaders) {
    m.shader_caps[{PIPE_SHADER_GEOMETRY, PIPE_SHADER_CAP_MAX_INSTRUCTIONS}] = 0;
    // The fixture's binder was created before the capability changed, so a second one is needed
    // that sees 0 from the start.
    cso_binder *nogs = cso_binder_new(&m.ctx);
    void *gs = m.ctx.new_geometry_shader(&m.ctx, nullptr);
    m.clear();
    cso_bind_geometry_shader(nogs, gs);
    cso_save_geometry_shader(nogs);
    cso_restore_geometry_shader(nogs);
    EXPECT_EQ(m.count("use_geometry_shader"), 0u);
    m.ctx.free_geometry_shader(&m.ctx, gs);
    cso_binder_free(nogs);
}

TEST_F(Binder, DrawsQuadInstancesAsATriangleFan) {
    cso_draw_quad_instances(b, 3);
    ASSERT_EQ(m.draws.size(), 1u);
    const pipe_draw_request &r = m.draws[0];
    EXPECT_EQ(r.mode, PIPE_PRIM_TRIANGLE_FAN);
    EXPECT_EQ(r.count, 4u);
    EXPECT_EQ(r.instance_count, 3u);
    // Four vertices have the indices 0 to 3, so the largest index is count - 1.
    EXPECT_EQ(r.max_index, 3u);
    EXPECT_EQ(r.min_index, 0u);
}

TEST_F(Binder, AuxVertexBufferSaveAndRestore) {
    pipe_resource *r = m.buffer(64);
    pipe_vertex_buffer_binding vb{16, 4, r, nullptr};
    cso_bind_vertex_buffers(b, 0, 1, &vb);
    cso_save_aux_vertex_buffer(b);
    cso_bind_vertex_buffers(b, 0, 1, nullptr);
    EXPECT_EQ(b->aux_vertex_buffer.buffer, nullptr);
    cso_restore_aux_vertex_buffer(b);
    EXPECT_EQ(b->aux_vertex_buffer.buffer, r);
    // After the restore only the current slot refers to the buffer, and the saved slot is empty.
    EXPECT_EQ(b->saved_aux_vertex_buffer.buffer, nullptr);
    EXPECT_EQ(m.calls("bind_vertex_buffers").back(), "bind_vertex_buffers(0,1,{16,4," + m.name(r) + "})");
    pipe_resource_set_ref(&r, nullptr);
    cso_bind_vertex_buffers(b, 0, 1, nullptr);
}

TEST_F(Binder, FreeUnbindsEverythingAndFreesTheCache) {
    pipe_depth_stencil_alpha_desc d{};
    cso_bind_depth_stencil_alpha(b, &d);
    cso_binder_free(b);
    // TearDown frees whatever b points to, so the freed binder must be replaced.
    b = cso_binder_new(&m.ctx);
    std::vector<std::string> expect = {"bind_index_buffer(null)", "use_blend_state(null)",
                                       "use_raster_state(null)"};
    // The log was empty after SetUp, and creating and binding the depth state fills entries 0 and
    // 1, so the calls made by the free start at entry 2.
    for (size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(m.log[2 + i], expect[i]);
    EXPECT_EQ(m.count("free_depth_stencil_alpha_state"), 1u);
    EXPECT_EQ(m.count("bind_stream_output_targets(0)"), 1u);
}

}  // namespace
