// Tests of the module record: setters and their flushes, depth format, extra outputs and
// raster variants.
#include "draw_test_util.h"

namespace {

// Checks the module mostly by calling a setter and reading the record's fields directly, with
// draws where the effect depends on a prepared front end. A parameter change keeps that front end
// and only asks for a rebind, while a layout change drops it, so the next run has to prepare
// again. Extra outputs take the slots after the vertex program's own. Raster variants are created
// through the pipe context's callbacks, reused for equal requests and released with the module.
TEST(DrawModule, SettersStoreTheirState) {
    draw_fixture f;
    draw_module *d = f.draw;
    const pipe_viewport_transform identity{{1, 1, 1}, {0, 0, 0}};
    const pipe_viewport_transform two[2] = {identity, identity};
    draw_set_viewports(d, 0, 1, &identity);
    EXPECT_TRUE(d->identity_viewport);
    EXPECT_TRUE(d->bypass_viewport);
    // Both flags need a single viewport: two transforms clear them even though each one is the
    // identity.
    draw_set_viewports(d, 0, 2, two);
    EXPECT_FALSE(d->identity_viewport);
    EXPECT_FALSE(d->bypass_viewport);
    draw_set_viewports(d, 15, 5, two);  // clipped to the last viewport, nothing past it written

    // Thresholds are rounded to whole numbers with halves going away from zero. The negative case
    // pins this down, since rounding halves up or to even would turn -2.5 into -2.
    draw_set_wide_line_threshold(d, 1.5f);
    EXPECT_EQ(d->wide_line_threshold, 2.0f);
    draw_set_wide_line_threshold(d, -2.5f);
    EXPECT_EQ(d->wide_line_threshold, -3.0f);

    pipe_sampler_view views[3]{};
    pipe_sampler_view *ptrs[3] = {&views[0], &views[1], &views[2]};
    draw_bind_sampler_views(d, PIPE_SHADER_VERTEX, ptrs, 3);
    EXPECT_EQ(d->sampler_views[0][2], &views[2]);
    // Binding fewer views must clear the slots left over from the longer list, or slots 1 and 2
    // would keep stale pointers.
    draw_bind_sampler_views(d, PIPE_SHADER_VERTEX, ptrs, 1);
    EXPECT_EQ(d->sampler_views[0][1], nullptr);
    EXPECT_EQ(d->sampler_view_count[0], 1u);

    const struct {
        pipe_format format;
        bool float_depth;
        double mrd;
    } depth[] = {
        {PIPE_FORMAT_Z24_UNORM_S8_UINT, false, 1.0 / 16777215.0},
        {PIPE_FORMAT_Z16_UNORM, false, 1.0 / 65535.0},
        {PIPE_FORMAT_Z32_FLOAT, true, 1.0 / 16777215.0},
    };
    // The expected mrd is 1 / (2^bits - 1), with 24 bits giving 16777215 and 16 bits giving 65535.
    // The float format uses the 24-bit value, matching the 24 significant bits of a 32-bit float.
    for (const auto &c : depth) {
        draw_set_depth_format_info(d, c.format);
        EXPECT_EQ(d->float_depth, c.float_depth) << c.format;
        EXPECT_DOUBLE_EQ(d->mrd, c.mrd) << c.format;
    }
}

TEST(DrawModule, ParameterSettersRebindAndSuspendedFlushingDoesNothing) {
    draw_fixture f;
    recording_backend *be = f.use_backend(new recording_backend({{EMIT_4F, 0}}));
    f.use_program(k_passthrough_vs);
    f.use_vertices(grid_vertices(3), 8, 2);
    f.run(PIPE_PRIM_TRIANGLES, 0, 3);
    draw_frontend *prepared = f.draw->prepared_frontend;
    ASSERT_NE(prepared, nullptr);
    f.run(PIPE_PRIM_TRIANGLES, 0, 3);  // same type and path: prepared once
    EXPECT_EQ(f.draw->prepared_frontend, prepared);
    const float c[4] = {1, 2, 3, 4};
    draw_bind_constant_data(f.draw, PIPE_SHADER_VERTEX, 0, c, 16);
    EXPECT_TRUE(f.draw->rebind_parameters);
    EXPECT_EQ(f.draw->prepared_frontend, prepared);  // parameters keep the front end
    // The layout passed is the one already set, so the call itself drops the front end, whether or
    // not any value differs.
    draw_set_vertex_layout(f.draw, f.draw->layout_count, f.draw->layout);
    EXPECT_EQ(f.draw->prepared_frontend, nullptr);  // a state change drops it

    // Prepares a front end again, so that the check under suspension has something that could be
    // lost.
    f.run(PIPE_PRIM_TRIANGLES, 0, 3);
    f.draw->suspend_flushing = 1;
    // Cleared by hand because a flag left set earlier would hide whether the next setter raises
    // it.
    f.draw->rebind_parameters = 0;
    draw_set_clip_planes(f.draw, reinterpret_cast<const float(*)[4]>(f.draw->planes[6]));
    EXPECT_FALSE(f.draw->rebind_parameters);
    EXPECT_NE(f.draw->prepared_frontend, nullptr);
    f.draw->suspend_flushing = 0;
    EXPECT_FALSE(be->calls.empty());
}

TEST(DrawModule, ExtraOutputsFollowTheShadersOwn) {
    draw_fixture f;
    f.use_program(k_passthrough_vs);
    EXPECT_EQ(draw_add_extra_output(f.draw, ZIRC_SEMANTIC_GENERIC, 0), 1);  // the shader writes it
    EXPECT_EQ(f.draw->extra_count, 0u);
    // The program writes slots 0 and 1, so the first extra output gets slot 2 and the next one
    // slot 3, four in total.
    EXPECT_EQ(draw_add_extra_output(f.draw, ZIRC_SEMANTIC_PRIMID, 0), 2);
    EXPECT_EQ(draw_add_extra_output(f.draw, ZIRC_SEMANTIC_GENERIC, 7), 3);
    EXPECT_EQ(draw_find_output_slot(f.draw, ZIRC_SEMANTIC_PRIMID, 0), 2);
    EXPECT_EQ(draw_find_output_slot(f.draw, ZIRC_SEMANTIC_FOG, 0), -1);
    EXPECT_EQ(draw_total_outputs(f.draw), 4u);
    for (int i = 0; i < 12; ++i) draw_add_extra_output(f.draw, ZIRC_SEMANTIC_TEXCOORD, i);
    EXPECT_EQ(f.draw->extra_count, DRAW_MAX_EXTRA_OUTPUTS);  // never past the table
    // Preparing discards the extras added by hand, which brings the total back to the program's
    // own two.
    draw_prepare_extra_outputs(f.draw);
    EXPECT_EQ(draw_total_outputs(f.draw), 2u);
    EXPECT_EQ(draw_clipvertex_output(f.draw), 0u);  // no clip-vertex output: the position
}

TEST(DrawModule, RasterVariantsAreCachedAndReleased) {
    struct counting_pipe {
        // A local class cannot have static data members, so each counter lives inside a static
        // function.
        static int &made() {
            static int n = 0;
            return n;
        }
        static int &freed() {
            static int n = 0;
            return n;
        }
    };
    // The counters outlive the test body and would carry over if the test ran twice in one
    // process.
    counting_pipe::made() = counting_pipe::freed() = 0;
    // Static so that the lambda can write it without a capture; only captureless lambdas convert
    // to plain function pointers.
    static pipe_raster_desc last{};
    pipe_context pipe{};
    pipe.new_raster_state = [](pipe_context *, const pipe_raster_desc *d) -> void * {
        last = *d;
        return reinterpret_cast<void *>(static_cast<uintptr_t>(++counting_pipe::made()));
    };
    pipe.free_raster_state = [](pipe_context *, void *) { ++counting_pipe::freed(); };
    draw_module *d = draw_new_module(&pipe);
    ASSERT_NE(d, nullptr);
    pipe_raster_desc bound{};
    bound.flags = PIPE_RASTER_CLIP_HALFZ | PIPE_RASTER_LINE_SMOOTH | PIPE_RASTER_HALF_PIXEL_CENTER;
    draw_use_raster_state(d, &bound, nullptr);
    void *a = draw_raster_variant(d, true, false);
    // The variant keeps the half-z and pixel-center flags of the bound state, leaves out line
    // smoothing, and has scissor and front-ccw set although the bound state has neither.
    EXPECT_EQ(last.flags, PIPE_RASTER_SCISSOR | PIPE_RASTER_FRONT_CCW | PIPE_RASTER_CLIP_HALFZ |
                              PIPE_RASTER_HALF_PIXEL_CENTER);
    EXPECT_EQ(draw_raster_variant(d, true, false), a);
    draw_raster_variant(d, false, true);
    // Three requests but two creations, because the repeated one was served from the cache.
    EXPECT_EQ(counting_pipe::made(), 2);
    draw_free_module(d);
    EXPECT_EQ(counting_pipe::freed(), 2);
}

}  // namespace
