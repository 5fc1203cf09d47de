// The blitter's copy, scale, resolve, layer and clear paths issue the draws they should on the
// recording context, and put back every piece of the caller's state afterwards.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "mock_pipe.h"
#include "os/os_testing.h"
#include "pipe/format/u_format.h"
#include "pipe/p_refcount.h"
#include "pipe/util/u_blitter.h"
#include "pipe/util/u_blitter_internal.h"
#include "pipe/util/u_framebuffer.h"

namespace {

// Runs blitter operations against a recording context and reads the log, the draws and the copied
// vertices to see what was issued. The fixture builds a blitter and one set of caller objects,
// then clears the log so that index 0 is the first call of the operation under test. A drawing
// test saves the caller's state, runs the operation, looks at the first calls for the blitter's
// own bindings and at the last calls for the restored ones. Restoring consumes the saved state, so
// it is saved again before the next drawing operation. Teardown then checks that the object,
// surface, view, target and mapping counters are back at zero.
size_t occurrences(const std::string &text, const std::string &word) {
    size_t n = 0;
    // The search resumes one character after the last hit, so overlapping matches count too.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

struct Blitter : ::testing::Test {
    mock_pipe m;
    u_blitter_ctx *b = nullptr;
    std::vector<pipe_resource *> res;
    // The caller's state, as a driver would save it before each operation.
    void *blend, *dsa, *raster, *fs, *vs, *gs, *layout, *sampler;
    pipe_resource *caller_vb;
    pipe_sampler_view *caller_view;

    void SetUp() override {
        // The blitter comes first and its creation may log calls of its own; the clear at the end
        // of the setup drops them together with the caller's.
        b = u_blitter_new(&m.ctx);
        ASSERT_NE(b, nullptr);
        pipe_blend_desc bd{};
        blend = m.ctx.new_blend_state(&m.ctx, &bd);
        pipe_depth_stencil_alpha_desc dd{};
        dsa = m.ctx.new_depth_stencil_alpha_state(&m.ctx, &dd);
        pipe_raster_desc rd{};
        raster = m.ctx.new_raster_state(&m.ctx, &rd);
        fs = m.ctx.new_fragment_shader(&m.ctx, nullptr);
        vs = m.ctx.new_vertex_shader(&m.ctx, nullptr);
        gs = m.ctx.new_geometry_shader(&m.ctx, nullptr);
        layout = m.ctx.new_vertex_layout(&m.ctx, 0, nullptr);
        pipe_sampler_desc sd{};
        sampler = m.ctx.new_sampler_state(&m.ctx, &sd);
        caller_vb = m.buffer(64);
        pipe_sampler_view vt{};
        caller_view = m.ctx.new_sampler_view(&m.ctx, caller_vb, &vt);
        // Only the log and the recorded draws are emptied. The names and the live counters stay,
        // so objects made before this point can still be named in expectations and are still
        // counted at teardown.
        m.clear();
    }
    void TearDown() override {
        // The blitter goes first, so that once the fixture's own objects are deleted below,
        // anything left in the counters was leaked by an operation or by the blitter.
        u_blitter_free(b);
        // These eight objects are deleted directly and not through the context's hooks, so the
        // live counter has to be lowered by hand for each.
        for (void *o : {blend, dsa, raster, fs, vs, gs, layout, sampler}) delete m.object(o), --m.live_objects;
        pipe_sampler_view_set_ref(&caller_view, nullptr);
        pipe_resource_set_ref(&caller_vb, nullptr);
        // The loop variable is a copy: the reference is dropped and the copy becomes null, while
        // the vector keeps its old pointers and must not be read afterwards.
        for (auto *r : res) pipe_resource_set_ref(&r, nullptr);
        EXPECT_EQ(m.live_objects, 0);
        EXPECT_EQ(m.live_surfaces, 0);
        EXPECT_EQ(m.live_views, 0);
        EXPECT_EQ(m.live_targets, 0);
        EXPECT_EQ(m.live_mappings, 0);
    }
    pipe_resource *tex(pipe_texture_target t, uint32_t w, uint32_t h, uint32_t d, uint32_t layers,
                       uint32_t samples = 0, pipe_format f = PIPE_FORMAT_R8G8B8A8_UNORM) {
        // The vector owns the reference, so tests use the returned pointer without releasing it.
        // The last argument gives each texture a last level of 4.
        res.push_back(m.texture(t, f, w, h, d, layers, samples, 4));
        return res.back();
    }
    // Call this before each operation that draws. State objects are stored as plain pointers,
    // while the vertex buffer and the sampler view take a reference that must be given up again,
    // by the restore or by the test.
    void save_caller_state() {
        b->saved_blend = blend;
        b->saved_dsa = dsa;
        b->saved_raster = raster;
        b->saved_fs = fs;
        b->saved_vs = vs;
        b->saved_gs = gs;
        b->saved_vertex_layout = layout;
        // The buffer pointer is made null by this assignment before a reference is taken on the
        // next line, so the helper has no old buffer to release. The 16 is the stride that the
        // restored binding must show.
        b->saved_vertex_buffer = {16, 0, nullptr, nullptr};
        pipe_resource_set_ref(&b->saved_vertex_buffer.buffer, caller_vb);
        // Zero is a saved count like any other and differs from "not saved": the restore must
        // still bind an empty list of targets.
        b->saved_so_count = 0;
        // The viewport, scissor and stencil values are arbitrary but distinct from those the
        // operations set, so a restored value can't be mistaken for a leftover of the blitter.
        b->saved_viewport = {{7, 7, 1}, {7, 7, 0}};
        b->saved_scissor = {1, 2, 3, 4};
        b->saved_stencil_ref[0] = 5;
        b->saved_fb.nr_cbufs = 0;
        pipe_framebuffer_desc fb{};
        // No texture in these tests is 33x44, so this size in the log can only come from the
        // caller's framebuffer.
        fb.width = 33;
        fb.height = 44;
        util_assign_framebuffer_state(&b->saved_fb, &fb);
        b->saved_sampler_count = 1;
        b->saved_samplers[0] = sampler;
        b->saved_view_count = 1;
        pipe_sampler_view_set_ref(&b->saved_views[0], caller_view);
    }
    // Every piece saved above is bound again after the operation, and nothing stays saved.
    void expect_caller_state_restored(bool sampling = true, bool framebuffer = true) {
        // The last call of each kind is compared, because the operation binds its own object first
        // and the caller's must follow. The operation must have made at least one such call, since
        // back() on an empty list is undefined.
        EXPECT_EQ(m.calls("use_blend_state").back(), "use_blend_state(" + m.name(blend) + ")");
        EXPECT_EQ(m.calls("use_depth_stencil_alpha_state").back(),
                  "use_depth_stencil_alpha_state(" + m.name(dsa) + ")");
        EXPECT_EQ(m.calls("use_raster_state").back(), "use_raster_state(" + m.name(raster) + ")");
        EXPECT_EQ(m.calls("use_fragment_shader").back(), "use_fragment_shader(" + m.name(fs) + ")");
        EXPECT_EQ(m.calls("use_vertex_shader").back(), "use_vertex_shader(" + m.name(vs) + ")");
        EXPECT_EQ(m.calls("use_geometry_shader").back(), "use_geometry_shader(" + m.name(gs) + ")");
        EXPECT_EQ(m.calls("use_vertex_layout").back(), "use_vertex_layout(" + m.name(layout) + ")");
        EXPECT_EQ(m.calls("bind_vertex_buffers").back(),
                  "bind_vertex_buffers(0,1,{16,0," + m.name(caller_vb) + "})");
        EXPECT_EQ(m.calls("set_viewport_transforms").back(), "set_viewport_transforms(0,1,7,7,1,7,7,0)");
        EXPECT_EQ(m.calls("set_stencil_refs").back(), "set_stencil_refs(5,0)");
        EXPECT_EQ(m.calls("bind_stream_output_targets").back(), "bind_stream_output_targets(0)");
        // Clears and surface fills pass false here: they bind no samplers or views, so there is no
        // call to look at and the saved ones stay saved.
        if (sampling) {
            EXPECT_EQ(m.calls("use_sampler_states").back(),
                      "use_sampler_states(1,0,1," + m.name(sampler) + ")");
            EXPECT_EQ(m.calls("bind_sampler_views").back(),
                      "bind_sampler_views(1,0,1," + m.name(caller_view) + ")");
            EXPECT_EQ(b->saved_view_count, U_BLITTER_COUNT_NOT_SAVED);
            EXPECT_EQ(b->saved_views[0], nullptr);
        }
        // False for a framebuffer clear, which draws into whatever targets are already bound and
        // so never sets them.
        if (framebuffer) {
            EXPECT_EQ(m.calls("set_render_targets").back(), "set_render_targets(33x44,0,zs=null)");
        }
        // Going back to the "not saved" marker is what forces the caller to save again before the
        // next operation; a null buffer shows that its reference was given up.
        EXPECT_EQ(b->saved_blend, U_BLITTER_NOT_SAVED);
        EXPECT_EQ(b->saved_vs, U_BLITTER_NOT_SAVED);
        EXPECT_EQ(b->saved_vertex_buffer.buffer, nullptr);
        EXPECT_EQ(b->running, 0);
    }
    // The mock keeps a reference to the fragment views last bound. Without this call those views
    // would still be alive at teardown and the view counter would not reach zero.
    void release_views_kept_by_mock() {
        for (auto &v : m.bound_fs_views) pipe_sampler_view_set_ref(&v, nullptr);
    }
    // Both sides use level 0 and the resource's own format, so no conversion is asked for. Filter
    // 0 is nearest and 1 is linear; tests override the mask or the scissor on the result.
    pipe_blit_request request(pipe_resource *dst, pipe_region db, pipe_resource *src, pipe_region sb,
                              uint32_t filter = 0) {
        pipe_blit_request r{};
        r.dst = {dst, 0, db, dst->format};
        r.src = {src, 0, sb, src->format};
        r.mask = PIPE_MASK_RGBA;
        r.filter = static_cast<pipe_tex_filter>(filter);
        return r;
    }
    // Takes the first fragment shader bound since the log was cleared, which is the blitter's
    // because the caller's is bound again only at the end. The log holds names, so the pointer is
    // found by searching the name table backwards; null means that no name matched.
    void *bound_fragment_shader() {
        std::string last = m.calls("use_fragment_shader(")[0];
        for (auto &[p, n] : m.names)
            if (last == "use_fragment_shader(" + n + ")") return const_cast<void *>(p);
        return nullptr;
    }
};

TEST_F(Blitter, EqualSizeCopySamplesNearestAndRestoresEverything) {
    pipe_resource *src = tex(PIPE_TARGET_2D, 64, 32, 1, 1), *dst = tex(PIPE_TARGET_2D, 64, 32, 1, 1);
    save_caller_state();
    // Both boxes are 16x8, so texels map one to one and filtering could only blur. That is why the
    // linear filter requested by the last argument is expected to be ignored.
    pipe_blit_request r = request(dst, {0, 0, 0, 16, 8, 1}, src, {8, 4, 0, 16, 8, 1}, 1);
    u_blitter_blit(b, &r);
    ASSERT_EQ(m.draws.size(), 1u);
    EXPECT_EQ(m.draws[0].mode, PIPE_PRIM_TRIANGLE_FAN);
    EXPECT_EQ(m.draws[0].count, 4u);
    // The nearest normalized sampler, not the linear one asked for.
    EXPECT_EQ(m.calls("use_sampler_states")[0], "use_sampler_states(1,0,1," + m.name(b->samplers[0]) + ")");
    const std::vector<float> &v = m.draw_vertices[0];
    // Four vertices of eight floats: the position in floats 0 to 3 and the texture coordinate in 4
    // to 7. Vertex n therefore starts at 8 * n, and v[13] is the second coordinate of vertex 1.
    ASSERT_EQ(v.size(), 32u);
    EXPECT_FLOAT_EQ(v[0], -1.0f);          // x of vertex 0: 0 / 64 * 2 - 1
    EXPECT_FLOAT_EQ(v[8], 16.0f / 32 - 1);  // x of vertex 1
    EXPECT_FLOAT_EQ(v[4], 8.0f / 64);       // s of vertex 0
    EXPECT_FLOAT_EQ(v[13], 4.0f / 32);      // t of vertex 1
    EXPECT_FLOAT_EQ(v[21], 12.0f / 32);     // t of vertex 2: (4 + 8) / 32
    expect_caller_state_restored();
    // The request has no scissor, so the blitter sets none and has none to put back, although the
    // caller's was saved.
    EXPECT_EQ(m.count("set_scissor_rects"), 0u);
    release_views_kept_by_mock();
}

TEST_F(Blitter, ScaledBlitKeepsLinearAndScissorIsPutBack) {
    pipe_resource *src = tex(PIPE_TARGET_2D, 64, 64, 1, 1), *dst = tex(PIPE_TARGET_2D, 64, 64, 1, 1);
    save_caller_state();
    // 16x16 grows to 32x32, so the linear filter matters here and must be kept, unlike in the
    // equal-size copy.
    pipe_blit_request r = request(dst, {0, 0, 0, 32, 32, 1}, src, {0, 0, 0, 16, 16, 1}, 1);
    r.scissor_enable = 1;
    r.scissor[2] = r.scissor[3] = 20;
    u_blitter_blit(b, &r);
    EXPECT_EQ(m.calls("use_sampler_states")[0], "use_sampler_states(1,0,1," + m.name(b->samplers[1]) + ")");
    EXPECT_EQ(m.calls("use_raster_state")[0], "use_raster_state(" + m.name(b->raster_scissor) + ")");
    // The whole list is compared: exactly one scissor for the blit, from 0,0 to 20,20, and then
    // the caller's 1,2,3,4.
    EXPECT_EQ(m.calls("set_scissor_rects"), (std::vector<std::string>{"set_scissor_rects(0,1,0,0,20,20)",
                                                                      "set_scissor_rects(0,1,1,2,3,4)"}));
    expect_caller_state_restored();
    release_views_kept_by_mock();
}

TEST_F(Blitter, ResolveOfFourSamplesFetchesEachSampleAndAverages) {
    pipe_resource *src = tex(PIPE_TARGET_2D, 16, 16, 1, 1, 4), *dst = tex(PIPE_TARGET_2D, 16, 16, 1, 1);
    save_caller_state();
    pipe_blit_request r = request(dst, {0, 0, 0, 16, 16, 1}, src, {0, 0, 0, 16, 16, 1});
    u_blitter_blit(b, &r);
    ASSERT_EQ(m.draws.size(), 1u);  // one draw: source and destination sample counts differ
    std::string text = m.shader_text(bound_fragment_shader());
    // One fetch for each of the four samples, whose sum is scaled by 1 / 4; this is the 0.2500
    // looked for in the shader text below.
    EXPECT_EQ(occurrences(text, "TXF"), 4u) << text;
    EXPECT_NE(text.find("MUL"), std::string::npos) << text;
    EXPECT_NE(text.find("0.2500"), std::string::npos) << text;
    // The destination has a single sample, so one draw with a full mask covers it, in contrast to
    // the copy between equal sample counts.
    EXPECT_EQ(m.calls("set_coverage_mask")[0], "set_coverage_mask(0xffffffff)");
    expect_caller_state_restored();
    release_views_kept_by_mock();
}

TEST_F(Blitter, MultisampleCopyDrawsOncePerSample) {
    pipe_resource *src = tex(PIPE_TARGET_2D, 8, 8, 1, 1, 4), *dst = tex(PIPE_TARGET_2D, 8, 8, 1, 1, 4);
    save_caller_state();
    pipe_blit_request r = request(dst, {0, 0, 0, 8, 8, 1}, src, {0, 0, 0, 8, 8, 1});
    u_blitter_blit(b, &r);
    ASSERT_EQ(m.draws.size(), 4u);
    std::vector<std::string> masks = m.calls("set_coverage_mask");
    // Draw j may write only sample j, hence the mask 1 << j: 0x1, 0x2, 0x4, 0x8. Only the first
    // four masks are compared, as the operation may set another one when it finishes.
    EXPECT_EQ(std::vector<std::string>(masks.begin(), masks.begin() + 4),
              (std::vector<std::string>{"set_coverage_mask(0x1)", "set_coverage_mask(0x2)",
                                        "set_coverage_mask(0x4)", "set_coverage_mask(0x8)"}));
    // The fourth texture coordinate carries the index of the source sample, so that draw j reads
    // sample j and writes the same one.
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(m.draw_vertices[j][7], static_cast<float>(j));
    release_views_kept_by_mock();
    expect_caller_state_restored();
}

TEST_F(Blitter, ThreeDSourceLayersAreScaledAndEachNewLayerSurfaceIsReleased) {
    pipe_resource *src = tex(PIPE_TARGET_3D, 8, 8, 4, 1), *dst = tex(PIPE_TARGET_2D_ARRAY, 8, 8, 1, 3);
    save_caller_state();
    // Four source slices go into two layers, a step of 2. Layer i reads at the middle of its
    // share, (i + 0.5) * 2, which gives 1 and 3, and dividing by the depth of 4 gives the 0.25 and
    // 0.75 expected below.
    pipe_blit_request r = request(dst, {0, 0, 0, 8, 8, 2}, src, {0, 0, 0, 8, 8, 4});
    u_blitter_blit(b, &r);
    ASSERT_EQ(m.draws.size(), 2u);
    EXPECT_FLOAT_EQ(m.draw_vertices[0][6], 1.0f / 4);  // layer 1.0 of depth 4
    EXPECT_FLOAT_EQ(m.draw_vertices[1][6], 3.0f / 4);
    release_views_kept_by_mock();
    // Three destination layers: two more surfaces from the next-layer hook, both released.
    m.clear();
    // The first blit used up the saved state, so the second needs its own.
    save_caller_state();
    pipe_blit_request r3 = request(dst, {0, 0, 0, 8, 8, 3}, src, {0, 0, 0, 8, 8, 3});
    u_blitter_blit(b, &r3);
    // The log was cleared before this blit, so the count is one surface for each destination
    // layer, the first included; equal counts of new and free show that none is kept.
    EXPECT_EQ(m.count("new_surface"), 3u);
    EXPECT_EQ(m.count("free_surface"), 3u);
    release_views_kept_by_mock();
}

TEST_F(Blitter, CubeAndArraySourcesCarryTheirLayerInTheCoordinates) {
    pipe_resource *cube = tex(PIPE_TARGET_CUBE_ARRAY, 8, 8, 1, 18), *dst = tex(PIPE_TARGET_2D, 8, 8, 1, 1);
    save_caller_state();
    // Layer 13 of a cube array is 2 * 6 + 1: face 1 of the cube with index 2. The face decides the
    // direction in floats 4 to 6 and the cube index goes in float 7.
    pipe_blit_request r = request(dst, {0, 0, 0, 8, 8, 1}, cube, {0, 0, 13, 8, 8, 1});
    u_blitter_blit(b, &r);
    ASSERT_EQ(m.draws.size(), 1u);
    const std::vector<float> &v = m.draw_vertices[0];
    EXPECT_FLOAT_EQ(v[4], -1.0f);  // face 1 (-X): x of the direction
    EXPECT_FLOAT_EQ(v[7], 2.0f);   // array index 13 / 6
    release_views_kept_by_mock();
    pipe_resource *arr1d = tex(PIPE_TARGET_1D_ARRAY, 8, 1, 1, 4);
    // Clearing also drops the recorded vertices, so index 0 below belongs to the second blit.
    m.clear();
    save_caller_state();
    pipe_blit_request r2 = request(dst, {0, 0, 0, 8, 1, 1}, arr1d, {0, 0, 2, 8, 1, 1});
    u_blitter_blit(b, &r2);
    EXPECT_FLOAT_EQ(m.draw_vertices[0][5], 2.0f);  // the layer replaces y
    release_views_kept_by_mock();
}

TEST_F(Blitter, NothingToBlitReturnsWithoutTouchingState) {
    pipe_resource *src = tex(PIPE_TARGET_2D, 8, 8, 1, 1), *dst = tex(PIPE_TARGET_2D, 8, 8, 1, 1);
    // No caller state is saved on purpose: the blitter must find that there is nothing to do
    // before it needs any saved state.
    pipe_blit_request r = request(dst, {0, 0, 0, 8, 8, 1}, src, {0, 0, 0, 8, 8, 1});
    r.mask = PIPE_MASK_Z;  // colour formats have no depth
    u_blitter_blit(b, &r);
    EXPECT_EQ(m.draws.size(), 0u);
    // The prefix covers the blend, depth-stencil, raster, shader, vertex layout and sampler binds
    // at once.
    EXPECT_EQ(m.count("use_"), 0u);
}

TEST_F(Blitter, RecursionIsReportedAndTheOperationStillRuns) {
    pipe_resource *src = tex(PIPE_TARGET_2D, 8, 8, 1, 1), *dst = tex(PIPE_TARGET_2D, 8, 8, 1, 1);
    // The debug output outlives a single test, so it is emptied first to make sure that the
    // message found below comes from this blit.
    os_test_clear_debug_output();
    // Pretends that an operation is already in progress, which is how the blitter sees a driver
    // that calls it again from inside one of its hooks.
    b->running = 1;
    save_caller_state();
    pipe_blit_request r = request(dst, {0, 0, 0, 8, 8, 1}, src, {0, 0, 0, 8, 8, 1});
    u_blitter_blit(b, &r);
    // The message is matched word for word, including the number in its prefix, so a change to the
    // text has to be made here as well.
    EXPECT_NE(os_test_debug_output().find("u_blitter:525: Caught recursion. This is a driver bug.\n"),
              std::string::npos);
    EXPECT_EQ(m.draws.size(), 1u);
    release_views_kept_by_mock();
}

TEST_F(Blitter, LayeredClearDrawsInstancesAndSingleLayerUsesTheHook) {
    save_caller_state();
    uint32_t color[4] = {1, 2, 3, 4};
    // The mask names colour buffers 0 and 2. Shifted down to start at bit 0 it is binary 101,
    // which is the index 5 of the blend object checked below.
    u_blitter_clear_framebuffer(b, 16, 16, 6, PIPE_CLEAR_COLOR0 | PIPE_CLEAR_COLOR0 << 2, color, 1.0, 3, nullptr);
    ASSERT_EQ(m.draws.size(), 1u);
    // Six layers are cleared by one draw of six instances, with the layered vertex shader bound,
    // instead of by six draws.
    EXPECT_EQ(m.draws[0].instance_count, 6u);
    EXPECT_EQ(m.calls("use_vertex_shader")[0], "use_vertex_shader(" + m.name(b->vs_layered) + ")");
    ASSERT_NE(b->clear_blend[5], nullptr);
    EXPECT_EQ(m.count("new_blend_state"), 1u);
    expect_caller_state_restored(false, false);
    m.clear();
    save_caller_state();
    // 0x14 is the same pair of colour buffers as above, written as a number, so the blend object
    // made by the first clear must be found again.
    u_blitter_clear_framebuffer(b, 16, 16, 1, 0x14, color, 1.0, 3, nullptr);
    EXPECT_EQ(m.count("new_blend_state"), 0u);  // made once
    EXPECT_EQ(m.draws[0].instance_count, 1u);
    EXPECT_EQ(m.calls("use_vertex_shader")[0], "use_vertex_shader(" + m.name(b->vs_plain) + ")");
    uint32_t seen[4];
    // The clear colour travels in the second four floats of the vertex as raw bits. Copying the
    // bytes reads the integers back unchanged, where a conversion from float would not.
    memcpy(seen, &m.draw_vertices[0][4], 16);
    EXPECT_EQ(seen[2], 3u);
    // The sampler state and framebuffer were not touched by the clear: still saved.
    b->saved_sampler_count = U_BLITTER_COUNT_NOT_SAVED;
    // The restore skipped these references, so the test drops them itself; otherwise the caller's
    // view would outlive teardown.
    pipe_sampler_view_set_ref(&b->saved_views[0], nullptr);
    b->saved_view_count = U_BLITTER_COUNT_NOT_SAVED;
    util_release_framebuffer_state(&b->saved_fb);
}

TEST_F(Blitter, ClearMasksChooseTheDepthStencilObject) {
    // The expected object is given as a pointer to member because the blitter that holds it
    // differs from test to test. Bit 0 of the mask is depth and bit 1 is stencil; 4 is colour
    // alone and must leave both unwritten.
    struct Case { uint32_t mask; void *u_blitter_ctx::*object; };
    const Case cases[] = {{3, &u_blitter_ctx::dsa_write_depth_stencil},
                          {1, &u_blitter_ctx::dsa_write_depth},
                          {2, &u_blitter_ctx::dsa_write_stencil},
                          {4, &u_blitter_ctx::dsa_keep}};
    for (const Case &c : cases) {
        // Without this, index 0 would keep returning the binding made for the first case.
        m.clear();
        u_blitter_clear_framebuffer(b, 4, 4, 1, c.mask, nullptr, 0.5, 0, nullptr);
        EXPECT_EQ(m.calls("use_depth_stencil_alpha_state")[0],
                  "use_depth_stencil_alpha_state(" + m.name(b->*c.object) + ")")
            << c.mask;
    }
}

TEST_F(Blitter, BufferCopyAndFillFallBackOrDrawPoints) {
    res.push_back(m.buffer(100));
    pipe_resource *src = res.back();
    res.push_back(m.buffer(48));
    pipe_resource *dst = res.back();
    // Source offset 6 is not a multiple of 4, so the copy can't be done as 4-byte points and goes
    // through the CPU. That path binds nothing, which is why no caller state has been saved yet.
    u_blitter_buffer_copy(b, dst, 0, src, 6, 8);
    EXPECT_EQ(m.draws.size(), 0u);
    EXPECT_EQ(m.count("map_resource"), 2u);  // the CPU copy maps both
    m.clear();
    // The offset equals the size of the source, so no byte is left to copy and not even a mapping
    // is made.
    u_blitter_buffer_copy(b, dst, 0, src, 100, 8);
    EXPECT_TRUE(m.log.empty());
    save_caller_state();
    // The 100 bytes asked for are cut to what fits: the destination has 48 - 8 = 40 bytes left,
    // which makes ten points of 4 bytes and a target of 40 bytes at offset 8.
    u_blitter_buffer_copy(b, dst, 8, src, 0, 100);
    ASSERT_EQ(m.draws.size(), 1u);
    EXPECT_EQ(m.draws[0].mode, PIPE_PRIM_POINTS);
    EXPECT_EQ(m.draws[0].count, 10u);
    EXPECT_EQ(m.calls("new_stream_output_target"), std::vector<std::string>{"new_stream_output_target(8,40)"});
    EXPECT_EQ(m.live_targets, 0);
    EXPECT_EQ(m.calls("bind_stream_output_targets").back(), "bind_stream_output_targets(0)");

    // A fill: every point reads the same uploaded value through a stride of 0.
    m.clear();
    const uint32_t value[2] = {7, 9};
    u_blitter_buffer_fill(b, dst, 2, 16, 2, value);  // offset not a multiple of 4
    EXPECT_TRUE(m.log.empty());
    save_caller_state();
    u_blitter_buffer_fill(b, dst, 4, 16, 2, value);
    ASSERT_EQ(m.draws.size(), 1u);
    EXPECT_EQ(m.draws[0].mode, PIPE_PRIM_POINTS);
    EXPECT_EQ(m.draws[0].count, 4u);
    // rfind with position 0 tests for a prefix. Only the stride of 0 matters; the rest of the
    // binding depends on where the value was uploaded.
    EXPECT_EQ(m.calls("bind_vertex_buffers")[0].rfind("bind_vertex_buffers(0,1,{0,", 0), 0u);
    // The layouts are indexed by the number of components minus one, so a value of two words uses
    // entry 1.
    EXPECT_EQ(m.calls("use_vertex_layout")[0],
              "use_vertex_layout(" + m.name(b->buffer_read_layouts[1]) + ")");
    EXPECT_EQ(m.calls("new_stream_output_target"), std::vector<std::string>{"new_stream_output_target(4,16)"});
    EXPECT_EQ(m.calls("bind_stream_output_targets").back(), "bind_stream_output_targets(0)");
    EXPECT_EQ(m.calls("use_vertex_layout").back(), "use_vertex_layout(" + m.name(layout) + ")");
    EXPECT_EQ(m.live_targets, 0);
    // Buffer operations leave the samplers, views, framebuffer, blend, depth-stencil and fragment
    // shader alone, so these are still marked as saved. The test resets the markers and drops the
    // references by hand.
    b->saved_sampler_count = U_BLITTER_COUNT_NOT_SAVED;
    pipe_sampler_view_set_ref(&b->saved_views[0], nullptr);
    b->saved_view_count = U_BLITTER_COUNT_NOT_SAVED;
    util_release_framebuffer_state(&b->saved_fb);
    b->saved_blend = b->saved_dsa = b->saved_fs = U_BLITTER_NOT_SAVED;
}

TEST_F(Blitter, SurfaceFillsDrawTheRectangleAndPutTheFramebufferBack) {
    pipe_resource *t = tex(PIPE_TARGET_2D, 32, 16, 1, 1);
    pipe_surface st{};
    st.format = t->format;
    // The test owns this surface and releases it at the end; the fills only borrow it.
    pipe_surface *s = m.ctx.new_surface(&m.ctx, t, &st);
    save_caller_state();
    uint32_t color[4] = {9, 8, 7, 6};
    u_blitter_fill_color_surface(b, s, color, 8, 4, 8, 8);
    ASSERT_EQ(m.draws.size(), 1u);
    EXPECT_EQ(m.calls("set_render_targets")[0], "set_render_targets(32x16,1," + m.name(s) + ",zs=null)");
    // Pixels map to -1..1 over the size of the surface: x is 8 / 32 * 2 - 1 = -0.5, and the y of
    // vertex 1 is 4 / 16 * 2 - 1 = -0.5.
    EXPECT_FLOAT_EQ(m.draw_vertices[0][0], 8.0f / 32 * 2 - 1);
    EXPECT_FLOAT_EQ(m.draw_vertices[0][9], 4.0f / 16 * 2 - 1);
    uint32_t seen[4];
    // Float 12 starts the second half of vertex 1, which shows that the colour is repeated beyond
    // the first vertex.
    memcpy(seen, &m.draw_vertices[0][12], 16);
    EXPECT_EQ(seen[3], 6u);
    expect_caller_state_restored(false, true);
    // Depth and stencil: the write-stencil object and the stencil reference.
    m.clear();
    save_caller_state();
    u_blitter_fill_depth_stencil_surface(b, s, PIPE_CLEAR_STENCIL, 0.5, 0x42, 0, 0, 32, 16);
    EXPECT_EQ(m.calls("use_depth_stencil_alpha_state")[0],
              "use_depth_stencil_alpha_state(" + m.name(b->dsa_write_stencil) + ")");
    // 0x42 is printed in decimal as 66. It differs from the caller's 5, so the restore that
    // follows can be told apart.
    EXPECT_EQ(m.calls("set_stencil_refs")[0], "set_stencil_refs(66,0)");
    EXPECT_EQ(m.calls("set_render_targets")[0], "set_render_targets(32x16,0,zs=" + m.name(s) + ")");
    expect_caller_state_restored(false, true);
    b->saved_sampler_count = U_BLITTER_COUNT_NOT_SAVED;
    pipe_sampler_view_set_ref(&b->saved_views[0], nullptr);
    b->saved_view_count = U_BLITTER_COUNT_NOT_SAVED;
    // A surface without a resource: nothing at all.
    m.clear();
    // The zeroed surface has no resource, and no state is saved for it either, so the call has to
    // return before it binds or restores anything.
    pipe_surface empty{};
    u_blitter_fill_color_surface(b, &empty, color, 0, 0, 1, 1);
    EXPECT_TRUE(m.log.empty());
    pipe_surface_set_ref(&s, nullptr);
}

TEST_F(Blitter, DepthStencilBlitSamplesBothPartsAndStencilNeedsExport) {
    pipe_resource *src = tex(PIPE_TARGET_2D, 8, 8, 1, 1, 0, PIPE_FORMAT_Z24_UNORM_S8_UINT);
    pipe_resource *dst = tex(PIPE_TARGET_2D, 8, 8, 1, 1, 0, PIPE_FORMAT_Z24_UNORM_S8_UINT);
    save_caller_state();
    // The 4x4 source is enlarged to 8x8 with the linear filter requested, so only the presence of
    // stencil can explain a nearest sampler.
    pipe_blit_request r = request(dst, {0, 0, 0, 8, 8, 1}, src, {0, 0, 0, 4, 4, 1}, 1);
    r.mask = PIPE_MASK_ZS;
    u_blitter_blit(b, &r);
    EXPECT_EQ(m.calls("use_depth_stencil_alpha_state")[0],
              "use_depth_stencil_alpha_state(" + m.name(b->dsa_write_depth_stencil) + ")");
    std::vector<std::string> views = m.calls("new_sampler_view");
    // Depth and stencil are read through separate views of one texture: the first for depth, the
    // second with a format that exposes the stencil part.
    ASSERT_EQ(views.size(), 2u);
    EXPECT_NE(views[1].find("fmt=" + std::to_string(PIPE_FORMAT_X24S8_UINT)), std::string::npos) << views[1];
    EXPECT_EQ(m.calls("bind_sampler_views")[0].rfind("bind_sampler_views(1,0,2,", 0), 0u);
    // Stencil makes the filter nearest even for a scaled blit.
    EXPECT_EQ(m.calls("use_sampler_states")[0].find(m.name(b->samplers[1])), std::string::npos);
    expect_caller_state_restored();
    release_views_kept_by_mock();
    EXPECT_EQ(m.live_views, 1);  // only the caller's own view is left

    // Writing stencil from a fragment shader needs this capability. With the flag cleared and only
    // stencil in the mask, nothing is left to draw, so the blit returns before it touches any
    // state.
    b->has_stencil_export = 0;
    m.clear();
    r.mask = PIPE_MASK_S;
    u_blitter_blit(b, &r);
    EXPECT_TRUE(m.draws.empty());
    EXPECT_EQ(m.count("use_"), 0u);
}

TEST_F(Blitter, FreeReleasesEveryObjectItMade) {
    // Shaders are otherwise made when first needed; building them ahead gives the free at teardown
    // many more objects to release. The two checks show that the tables were really filled.
    u_blitter_prepare_shaders(b);
    EXPECT_NE(b->fs_color[0][PIPE_TARGET_2D], nullptr);
    EXPECT_NE(b->fs_all_colors, nullptr);
    // TearDown frees the blitter and checks that no object is left.
}

}  // namespace
