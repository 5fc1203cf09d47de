// End-to-end tests through pipe_context.draw: token-built vertex and fragment shaders, the
// draw module, the vbuf back end and the primitive walk; queries and conditional drawing.
#include "rastello_test_util.h"

#include <cmath>

#include "pipe/draw/draw_private.h"
#include "pipe/rastello/rastello_vbuf.h"
#include "pipe/zirc/zirc_test_util.h"
#include "pipe/zirc/zirc_ureg.h"

namespace {

constexpr uint32_t W = 64, H = 64;

// Vertex: clip position and a colour.
struct vtx {
    // The two members must stay adjacent and in this order: the vertex layout reads the position
    // at byte 0 and the colour at byte 16, with sizeof(vtx) as the stride.
    float pos[4];
    float color[4];
};

// Sets up a complete pass-through pipeline on a cleared target, so that a test only has to draw
// and read back. A test may replace any bound state afterwards, but has to unbind and free
// whatever it creates outside the lists of the base fixture.
struct draw_fixture : rastello_fixture {
    void *vs = nullptr;
    void *layout = nullptr;
    // Tests that look at depth must pass a depth format. The interpolation mode applies to the
    // colour input alone, and constant mode makes each triangle take the colour of a single
    // vertex.
    explicit draw_fixture(uint32_t raster_flags = PIPE_RASTER_HALF_PIXEL_CENTER, pipe_format depth = pipe_format(0),
                          uint32_t interpolation = ZIRC_INTERPOLATE_PERSPECTIVE) {
        framebuffer(PIPE_FORMAT_R8G8B8A8_UNORM, W, H, depth);
        raster(raster_flags);
        // Vertex shader: position and GENERIC[0] passed through.
        ureg_builder *b = ureg_builder_new(ZIRC_PROCESSOR_VERTEX, driver);
        // Vertex inputs 0 and 1 are the first and second entries of attrs below, so the
        // declaration order there has to match these indices.
        ureg_MOV(b, ureg_declare_output(b, ZIRC_SEMANTIC_POSITION, 0, 0, 1), ureg_declare_vs_input(b, 0));
        ureg_MOV(b, ureg_declare_output(b, ZIRC_SEMANTIC_GENERIC, 0, 0, 1), ureg_declare_vs_input(b, 1));
        ureg_put_end(b);
        // The call also frees the builder, which must not be touched afterwards.
        vs = ureg_make_shader_and_free(b, pipe, nullptr);
        pipe->use_vertex_shader(pipe, vs);
        // Fragment shader: the interpolated colour.
        ureg_builder *f = ureg_builder_new(ZIRC_PROCESSOR_FRAGMENT, driver);
        // The fragment input is matched to the vertex output by semantic, GENERIC[0]. A test that
        // swaps in its own vertex shader can keep this fragment shader as long as it still writes
        // GENERIC[0].
        ureg_MOV(f, ureg_declare_output(f, ZIRC_SEMANTIC_COLOR, 0, 0, 1),
                 ureg_declare_fs_input_simple(f, ZIRC_SEMANTIC_GENERIC, 0, interpolation));
        ureg_put_end(f);
        void *fs = ureg_make_shader_and_free(f, pipe, nullptr);
        // The fragment shader goes into the list of the base fixture, while the vertex shader and
        // the layout are released by the destructor below.
        shaders.push_back(fs);
        pipe->use_fragment_shader(pipe, fs);
        const pipe_vertex_attribute attrs[2] = {{0, 0, 0, PIPE_FORMAT_R32G32B32A32_FLOAT},
                                                {16, 0, 0, PIPE_FORMAT_R32G32B32A32_FLOAT}};
        layout = pipe->new_vertex_layout(pipe, 2, attrs);
        pipe->use_vertex_layout(pipe, layout);
        const uint32_t zero[4] = {};
        // The tests rely on both clear values. Colour 0 marks a pixel that nothing touched, and
        // depth 1.0 lets a draw at window depth 0.5 pass a LESS comparison.
        pipe->clear_buffers(pipe, PIPE_CLEAR_COLOR0 | PIPE_CLEAR_DEPTHSTENCIL, zero, 1.0, 0);
    }
    // Runs before the base destructor, while the context is still usable. Each object is unbound
    // before it is freed, and the vertex buffer binding is dropped because it still holds a
    // pointer into the vector of the last draw.
    ~draw_fixture() {
        pipe->bind_vertex_buffers(pipe, 0, 1, nullptr);
        pipe->use_vertex_shader(pipe, nullptr);
        pipe->free_vertex_shader(pipe, vs);
        pipe->use_vertex_layout(pipe, nullptr);
        pipe->free_vertex_layout(pipe, layout);
    }
    // Window coordinates to clip coordinates of the fixture's viewport.
    static vtx at(float x, float y, float v = 1.0f, float z = 0.0f) {
        // Inverts the viewport transform with w = 1: x = 16 becomes 16 / 32 - 1 = -0.5. Window y
        // grows with clip y, so no row is flipped on readback. The value v fills all four
        // channels, which lets tests read it from red or from alpha.
        return vtx{{x / (W / 2.0f) - 1.0f, y / (H / 2.0f) - 1.0f, z, 1.0f}, {v, v, v, v}};
    }
    // Draws straight from the caller's memory without a vertex buffer resource. The binding
    // outlives the call, so a later draw has to bind its own vertices first, as each call here
    // does.
    void draw(const std::vector<vtx> &verts, pipe_prim mode) {
        const pipe_vertex_buffer_binding vb{sizeof(vtx), 0, nullptr, verts.data()};
        pipe->bind_vertex_buffers(pipe, 0, 1, &vb);
        pipe_draw_request r{};
        r.mode = mode;
        r.count = uint32_t(verts.size());
        r.instance_count = 1;
        // The largest value states no bound on the vertex indices.
        r.max_index = 0xFFFFFFFFu;
        pipe->draw(pipe, &r);
    }
    // Keeps one byte in four of the RGBA8 readback, so pixel (x, y) ends up at index y * W + x.
    std::vector<uint8_t> red() {
        auto px = read(cbuf->texture);
        std::vector<uint8_t> out(W * H);
        for (uint32_t i = 0; i < W * H; ++i) out[i] = px[4 * i];
        return out;
    }
};

bool covers(const float (&x)[3], const float (&y)[3], float cx, float cy) { return rastello_reference_covers(x, y, cx, cy); }

// Coordinates are grouped by axis, not by vertex: vertex i is (x[i], y[i]). The first table entry
// is thus (8, 4), (40, 12), (20, 50).
struct triangle {
    float x[3], y[3];
};
// Small shapes and edges that run through pixel centres are where a fill rule or a loss of
// subpixel precision shows. The last entry, for example, has its edge at y = 40.5, exactly on the
// centres of row 40.
const triangle kTriangles[] = {
    {{8, 40, 20}, {4, 12, 50}},                      // large
    {{2.5f, 30.5f, 2.5f}, {2.5f, 2.5f, 30.5f}},      // edges through pixel centres
    {{10, 11, 10.5f}, {10, 10.25f, 40}},             // thin
    {{5.25f, 5.75f, 5.5f}, {5.25f, 5.25f, 5.75f}},   // sub-pixel around a centre
    {{3.5f, 3.625f, 3.5625f}, {3.5f, 3.5f, 3.625f}},  // sub-pixel between centres
    {{0, 64, 0}, {0, 0, 64}},                        // half the surface
    {{16.5f, 48.5f, 32.5f}, {40.5f, 40.5f, 8.5f}},   // horizontal edge on centres
};

TEST(RastelloDraw, TriangleThroughTheDrawModuleHasExactCoverage) {
    for (const triangle &t : kTriangles) {
        // A fresh fixture for each triangle gives a cleared target, so pixels of the previous
        // shape cannot hide a miss.
        draw_fixture f;
        f.draw({draw_fixture::at(t.x[0], t.y[0]), draw_fixture::at(t.x[1], t.y[1]), draw_fixture::at(t.x[2], t.y[2])},
               PIPE_PRIM_TRIANGLES);
        const auto r = f.red();
        // The whole surface is compared, which catches stray pixels outside the triangle as well
        // as holes in it. The vertices carry 1.0, so a covered pixel must read exactly 255.
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x)
                ASSERT_EQ(r[y * W + x] == 255, covers(t.x, t.y, x + 0.5f, y + 0.5f))
                    << "pixel " << x << "," << y << " of (" << t.x[0] << "," << t.y[0] << ") (" << t.x[1] << "," << t.y[1]
                    << ") (" << t.x[2] << "," << t.y[2] << ")";
    }
}

// Neighbouring strip triangles share an edge, and a pixel centre on that edge must belong to just
// one of them. Blending the source onto the destination makes a second hit visible, where plain
// overwriting would hide it.
TEST(RastelloDraw, StripSharedEdgesDrawEveryPixelOnce) {
    draw_fixture f;
    pipe_blend_desc b{};
    uint32_t rt = pipe_bits_set(0, PIPE_BLEND_RT_ENABLE, 1);
    for (pipe_bits fld : {PIPE_BLEND_RT_RGB_SRC, PIPE_BLEND_RT_RGB_DST, PIPE_BLEND_RT_ALPHA_SRC, PIPE_BLEND_RT_ALPHA_DST})
        rt = pipe_bits_set(rt, fld, 1);
    b.rt[0] = pipe_bits_set(rt, PIPE_BLEND_RT_COLORMASK, 0xF);
    f.blend(b);
    // The value is low enough that a double hit stays distinguishable: 64 + 64 = 128, whereas full
    // white would clamp at 255 and look like a single hit.
    const float v = 64.0f / 255.0f;
    // The points zigzag between small and large y, so eight vertices give six triangles that
    // advance to the right. Several x and y values lie on pixel centres on purpose of the edge
    // rule.
    const float xs[] = {3.5f, 5.25f, 20.5f, 24.0f, 40.5f, 41.75f, 60.5f, 62.0f};
    const float ys[] = {4.5f, 58.5f, 2.0f, 61.5f, 6.5f, 55.5f, 3.25f, 60.0f};
    std::vector<vtx> strip;
    for (int i = 0; i < 8; ++i) strip.push_back(draw_fixture::at(xs[i], ys[i], v));
    f.draw(strip, PIPE_PRIM_TRIANGLE_STRIP);
    const auto r = f.red();
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            // The expected image is the union of the six triangles. Triangle i uses vertices i - 2
            // to i with no swap for odd ones, so the winding alternates and the reference has to
            // accept both directions.
            bool in = false;
            for (int i = 2; i < 8; ++i) {
                const float tx[3] = {xs[i - 2], xs[i - 1], xs[i]}, ty[3] = {ys[i - 2], ys[i - 1], ys[i]};
                in |= covers(tx, ty, x + 0.5f, y + 0.5f);
            }
            ASSERT_EQ(r[y * W + x], in ? 64 : 0) << x << "," << y;
        }
}

TEST(RastelloDraw, TriangleFanOrderByProvokingConvention) {
    // The fan (V0, V1, V2, V3) makes (V0, V1, V2), (V0, V2, V3) with the last-vertex convention
    // and (V1, V2, V0), (V2, V3, V0) with the first: a flat input takes the provoking vertex.
    for (bool first : {false, true}) {
        draw_fixture f(PIPE_RASTER_HALF_PIXEL_CENTER | (first ? PIPE_RASTER_FLATSHADE_FIRST : 0), pipe_format(0),
                       ZIRC_INTERPOLATE_CONSTANT);
        // Each vertex has its own red value, so the colour of a flat triangle names the vertex it
        // was taken from: 20 is V1, 30 is V2.
        const float v[4] = {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f};
        f.draw({draw_fixture::at(32, 32, v[0]), draw_fixture::at(60, 10, v[1]), draw_fixture::at(60, 50, v[2]),
                draw_fixture::at(10, 60, v[3])},
               PIPE_PRIM_TRIANGLE_FAN);
        const auto r = f.red();
        // Pixel (55, 30) lies in (V0, V1, V2). The first-vertex convention must yield V1 and not
        // the hub V0, which is why the fan rotates its vertices.
        EXPECT_EQ(r[30 * W + 55], first ? 20 : 30) << first;  // inside the first triangle
        // Pixel (35, 52) lies in (V0, V2, V3), so the two conventions give V2 and V3.
        EXPECT_EQ(r[52 * W + 35], first ? 30 : 40) << first;  // inside the second
        EXPECT_EQ(r[5 * W + 5], 0) << first;
    }
}

// Changing the fragment shader between draws moves the colour to another input slot. The link
// between vertex outputs and fragment inputs therefore has to be worked out again for the second
// draw.
TEST(RastelloDraw, ANewFragmentShaderReadsTheVerticesAnew) {
    draw_fixture f;
    f.draw({draw_fixture::at(0, 0, 0.5f), draw_fixture::at(32, 0, 0.5f), draw_fixture::at(0, 32, 0.5f)}, PIPE_PRIM_TRIANGLES);
    // The second shader reads the position first and the colour second.
    ureg_builder *b = ureg_builder_new(ZIRC_PROCESSOR_FRAGMENT, f.driver);
    // The result is dropped because only the declaration matters: it takes the first input slot
    // and pushes the colour to the second.
    ureg_declare_fs_input_simple(b, ZIRC_SEMANTIC_POSITION, 0, ZIRC_INTERPOLATE_LINEAR);
    const ureg_src_ref color = ureg_declare_fs_input_simple(b, ZIRC_SEMANTIC_GENERIC, 0, ZIRC_INTERPOLATE_PERSPECTIVE);
    ureg_MOV(b, ureg_declare_output(b, ZIRC_SEMANTIC_COLOR, 0, 0, 1), color);
    ureg_put_end(b);
    void *fs = ureg_make_shader_and_free(b, f.pipe, nullptr);
    f.shaders.push_back(fs);
    f.pipe->use_fragment_shader(f.pipe, fs);
    f.draw({draw_fixture::at(32, 32, 0.25f), draw_fixture::at(64, 32, 0.25f), draw_fixture::at(32, 64, 0.25f)}, PIPE_PRIM_TRIANGLES);
    const auto r = f.red();
    // Pixel (4, 4) belongs to the first draw alone, and 0.5 * 255 = 127.5 rounds to 128. The
    // second draw must leave it as it was.
    EXPECT_EQ(r[4 * W + 4], 128);
    // 0.25 * 255 = 63.75 rounds to 64. If the shader took the window position of about 36.5 for
    // the colour, the channel would clamp to 255.
    EXPECT_EQ(r[36 * W + 36], 64);
}

// Maps a 4 x 4 texture onto the 64 x 64 target, so each texel fills a block of 16 x 16 pixels that
// can be checked on its own.
TEST(RastelloDraw, TexturedQuadSamplesThroughTheFragmentStage) {
    draw_fixture f;
    ureg_builder *b = ureg_builder_new(ZIRC_PROCESSOR_FRAGMENT, f.driver);
    // The vertex colour doubles as the texture coordinate, which spares the test a vertex shader
    // and layout of its own.
    const ureg_src_ref coord = ureg_declare_fs_input_simple(b, ZIRC_SEMANTIC_GENERIC, 0, ZIRC_INTERPOLATE_PERSPECTIVE);
    const ureg_src_ref samp = ureg_declare_sampler(b, 0);
    ureg_declare_sampler_view(b, 0, ZIRC_TEXTURE_2D, 3, 3, 3, 3);
    ureg_TEX(b, ureg_declare_output(b, ZIRC_SEMANTIC_COLOR, 0, 0, 1), ZIRC_TEXTURE_2D, coord, samp);
    ureg_put_end(b);
    void *fs = ureg_make_shader_and_free(b, f.pipe, nullptr);
    f.shaders.push_back(fs);
    f.pipe->use_fragment_shader(f.pipe, fs);
    pipe_resource *tex = f.texture(PIPE_FORMAT_R8G8B8A8_UNORM, 4, 4, PIPE_BIND_SAMPLER_VIEW);
    uint32_t texels[16];
    // Red is the low byte of the word and grows by 16 per texel, from 0 to 240, so each texel is
    // recognisable. Alpha is 255 throughout.
    for (uint32_t i = 0; i < 16; ++i) texels[i] = 0xFF000000u | (i * 16);
    const pipe_region box{0, 0, 0, 4, 4, 1};
    // The 16 is the byte distance between rows, four texels of four bytes.
    f.pipe->write_resource(f.pipe, tex, 0, PIPE_MAP_WRITE, &box, texels, 16, 0);
    pipe_sampler_view vt{};
    vt.target = PIPE_TARGET_2D;
    vt.format = tex->format;
    vt.swizzle = PIPE_SWIZZLE_IDENTITY;
    pipe_sampler_view *view = f.pipe->new_sampler_view(f.pipe, tex, &vt);
    f.pipe->bind_sampler_views(f.pipe, PIPE_SHADER_FRAGMENT, 0, 1, &view);
    pipe_sampler_desc sd{};
    sd.word = pipe_bits_set(pipe_bits_set(0, PIPE_SAMPLER_MIP_FILTER, PIPE_TEX_MIPFILTER_NONE), PIPE_SAMPLER_NORMALIZED_COORDS, 1);
    void *sampler = f.pipe->new_sampler_state(f.pipe, &sd);
    f.pipe->use_sampler_states(f.pipe, PIPE_SHADER_FRAGMENT, 0, 1, &sampler);
    auto corner = [](float x, float y) {
        vtx v = draw_fixture::at(x, y);
        // Dividing by the extents makes the coordinate run from 0 to 1 across the target, as the
        // normalized-coordinates bit of the sampler expects.
        v.color[0] = x / W, v.color[1] = y / H, v.color[2] = 0, v.color[3] = 1;
        return v;
    };
    f.draw({corner(0, 0), corner(64, 0), corner(0, 64), corner(64, 64)}, PIPE_PRIM_TRIANGLE_STRIP);
    const auto r = f.red();
    for (uint32_t ty = 0; ty < 4; ++ty)
        for (uint32_t tx = 0; tx < 4; ++tx)
            EXPECT_EQ(r[(ty * 16 + 8) * W + tx * 16 + 8], (ty * 4 + tx) * 16) << tx << "," << ty;
    // The view and the sampler are unbound before they are released, and the texture reference
    // goes last. All of this has to happen before the fixture is destroyed at the end of the
    // scope.
    f.pipe->bind_sampler_views(f.pipe, PIPE_SHADER_FRAGMENT, 0, 1, nullptr);
    f.pipe->use_sampler_states(f.pipe, PIPE_SHADER_FRAGMENT, 0, 1, nullptr);
    f.pipe->free_sampler_state(f.pipe, sampler);
    pipe_sampler_view_set_ref(&view, nullptr);
    pipe_resource_set_ref(&tex, nullptr);
}

// Gives the three vertices different clip w values, so that interpolation linear in screen space
// and perspective-correct interpolation disagree clearly.
TEST(RastelloDraw, AttributesArePerspectiveCorrect) {
    draw_fixture f;
    // Window positions, clip w and the attribute of each vertex.
    const float X[3] = {0, 64, 0}, Y[3] = {0, 0, 64}, Wc[3] = {1, 4, 2}, A[3] = {0, 1, 0.5f};
    std::vector<vtx> v;
    for (int i = 0; i < 3; ++i) {
        vtx t = draw_fixture::at(X[i], Y[i], A[i]);
        // All four components are scaled, w included. Vertex 1 goes from (1, -1, 0, 1) to (4, -4,
        // 0, 4), and only the interpolation weights change.
        for (int c = 0; c < 4; ++c) t.pos[c] *= Wc[i];  // the same window position after the divide
        v.push_back(t);
    }
    f.draw(v, PIPE_PRIM_TRIANGLES);
    const auto r = f.red();
    // Each probe satisfies x + y < 64 at its centre, so it lies inside the triangle; (30, 30)
    // comes closest to the slanted edge.
    for (const auto &p : {std::pair<int, int>{10, 10}, {40, 5}, {5, 40}, {30, 30}}) {
        const float px = p.first + 0.5f, py = p.second + 0.5f;
        // Screen-space barycentrics of the right triangle, then the perspective division.
        const float l1 = px / 64, l2 = py / 64, l0 = 1 - l1 - l2;
        // Attribute / w and 1 / w are both linear on screen, and their quotient is the attribute.
        // At pixel (40, 5) the weights are about 0.281, 0.633 and 0.086, so num / den is 0.1797 /
        // 0.4824 = 0.372, or 95. Plain linear interpolation would give 172.
        const float num = l0 * A[0] / Wc[0] + l1 * A[1] / Wc[1] + l2 * A[2] / Wc[2];
        const float den = l0 / Wc[0] + l1 / Wc[1] + l2 / Wc[2];
        EXPECT_NEAR(r[p.second * W + p.first], num / den * 255, 1.01f) << p.first << "," << p.second;
    }
}

// Vertices sit on pixel centres, so each point and line step has one unambiguous pixel.
TEST(RastelloDraw, PointsLinesAndLoopsThroughTheWalk) {
    draw_fixture f;
    f.draw({draw_fixture::at(3.5f, 3.5f), draw_fixture::at(10.5f, 20.5f)}, PIPE_PRIM_POINTS);
    f.draw({draw_fixture::at(20.5f, 5.5f), draw_fixture::at(24.5f, 5.5f), draw_fixture::at(24.5f, 9.5f)},
           PIPE_PRIM_LINE_LOOP);
    const auto r = f.red();
    // Counting every lit pixel detects extra ones that the individual checks would not look at.
    uint32_t lit = 0;
    for (uint8_t v : r) lit += v == 255;
    EXPECT_EQ(r[3 * W + 3], 255);
    EXPECT_EQ(r[20 * W + 10], 255);
    for (uint32_t x = 20; x < 24; ++x) EXPECT_EQ(r[5 * W + x], 255) << x;  // first edge, end excluded
    for (uint32_t y = 5; y < 9; ++y) EXPECT_EQ(r[y * W + 24], 255) << y;   // second edge
    // The sum is two points plus four pixels for each of the three edges. The diagonal lights (24,
    // 9), (23, 8), (22, 7) and (21, 6); its end (20, 5) is excluded but already lit by the first
    // edge.
    EXPECT_EQ(lit, 2u + 4u + 4u + 4u);  // the closing diagonal starts at the excluded corner (24, 9)
}

// Samples in the vertex shader and passes the texel on as GENERIC[0], so the fragment shader of
// the fixture shows it unchanged. The view and sampler are bound to the vertex stage, whose slots
// are separate from those of the fragment stage.
TEST(RastelloDraw, VertexShadersSampleThroughTheVertexStageSampler) {
    draw_fixture f;
    ureg_builder *b = ureg_builder_new(ZIRC_PROCESSOR_VERTEX, f.driver);
    ureg_MOV(b, ureg_declare_output(b, ZIRC_SEMANTIC_POSITION, 0, 0, 1), ureg_declare_vs_input(b, 0));
    const ureg_src_ref samp = ureg_declare_sampler(b, 0);
    ureg_declare_sampler_view(b, 0, ZIRC_TEXTURE_2D, 3, 3, 3, 3);
    ureg_TEX(b, ureg_declare_output(b, ZIRC_SEMANTIC_GENERIC, 0, 0, 1), ZIRC_TEXTURE_2D, ureg_declare_vs_input(b, 1), samp);
    ureg_put_end(b);
    void *vs = ureg_make_shader_and_free(b, f.pipe, nullptr);
    f.pipe->use_vertex_shader(f.pipe, vs);
    pipe_resource *tex = f.texture(PIPE_FORMAT_R8G8B8A8_UNORM, 1, 1, PIPE_BIND_SAMPLER_VIEW);
    const uint32_t texel = 0xFF000050u;  // red 80
    const pipe_region box{0, 0, 0, 1, 1, 1};
    f.pipe->write_resource(f.pipe, tex, 0, PIPE_MAP_WRITE, &box, &texel, 4, 0);
    pipe_sampler_view vt{};
    vt.target = PIPE_TARGET_2D;
    vt.format = tex->format;
    vt.swizzle = PIPE_SWIZZLE_IDENTITY;
    pipe_sampler_view *view = f.pipe->new_sampler_view(f.pipe, tex, &vt);
    f.pipe->bind_sampler_views(f.pipe, PIPE_SHADER_VERTEX, 0, 1, &view);
    pipe_sampler_desc sd{};
    sd.word = pipe_bits_set(pipe_bits_set(0, PIPE_SAMPLER_MIP_FILTER, PIPE_TEX_MIPFILTER_NONE), PIPE_SAMPLER_NORMALIZED_COORDS, 1);
    void *sampler = f.pipe->new_sampler_state(f.pipe, &sd);
    f.pipe->use_sampler_states(f.pipe, PIPE_SHADER_VERTEX, 0, 1, &sampler);
    // The vertices carry 0.5 as their coordinate. Had the attribute been passed through without
    // sampling, red would be 128 and not 80.
    f.draw({draw_fixture::at(0, 0, 0.5f), draw_fixture::at(64, 0, 0.5f), draw_fixture::at(0, 64, 0.5f)}, PIPE_PRIM_TRIANGLES);
    EXPECT_EQ(f.red()[5 * W + 5], 80);
    // The fixture's own shader is bound again first, so that the local one is no longer in use
    // when it is freed.
    f.pipe->use_vertex_shader(f.pipe, f.vs);
    f.pipe->free_vertex_shader(f.pipe, vs);
    f.pipe->bind_sampler_views(f.pipe, PIPE_SHADER_VERTEX, 0, 1, nullptr);
    f.pipe->use_sampler_states(f.pipe, PIPE_SHADER_VERTEX, 0, 1, nullptr);
    f.pipe->free_sampler_state(f.pipe, sampler);
    pipe_sampler_view_set_ref(&view, nullptr);
    pipe_resource_set_ref(&tex, nullptr);
}

TEST(RastelloDraw, DepthTestOnZ16ThroughADraw) {
    draw_fixture f(PIPE_RASTER_HALF_PIXEL_CENTER, PIPE_FORMAT_Z16_UNORM);
    pipe_depth_stencil_alpha_desc d{};
    // The write mask is needed besides the enable bit, because the test checks the stored depth
    // and not the colour.
    d.depth = pipe_bits_set(pipe_bits_set(pipe_bits_set(0, PIPE_DEPTH_ENABLED, 1), PIPE_DEPTH_WRITEMASK, 1), PIPE_DEPTH_FUNC,
                            PIPE_FUNC_LESS);
    f.dsa(d);
    // Clip z 0 maps to window depth 0.5.
    f.draw({draw_fixture::at(0, 0), draw_fixture::at(64, 0), draw_fixture::at(0, 64)}, PIPE_PRIM_TRIANGLES);
    const auto z = f.read(f.zsbuf->texture);
    // Each Z16 value is put together from two bytes, low byte first. 0.5 * 65535 = 32767.5 must be
    // cut to 32767, not rounded up to 32768.
    EXPECT_EQ(z[2 * (5 * W + 5)] | z[2 * (5 * W + 5) + 1] << 8, 32767);
    // Pixel (60, 60) is beyond the slanted edge and keeps the clear depth 1.0, which is 65535.
    EXPECT_EQ(z[2 * (60 * W + 60)] | z[2 * (60 * W + 60) + 1] << 8, 65535);
}

TEST(RastelloQuery, OcclusionAndConditionalDraw) {
    draw_fixture f(PIPE_RASTER_HALF_PIXEL_CENTER, PIPE_FORMAT_Z24_UNORM_S8_UINT);
    pipe_depth_stencil_alpha_desc d{};
    // Without the write mask, depth stays at its clear value, so every draw in this test passes
    // LESS wherever it lands.
    d.depth = pipe_bits_set(pipe_bits_set(0, PIPE_DEPTH_ENABLED, 1), PIPE_DEPTH_FUNC, PIPE_FUNC_LESS);
    f.dsa(d);
    pipe_query *counter = f.pipe->new_query(f.pipe, PIPE_QUERY_OCCLUSION_COUNTER);
    pipe_query *pred = f.pipe->new_query(f.pipe, PIPE_QUERY_OCCLUSION_PREDICATE);
    // Two queries of different types run over the same draw, and neither may disturb the other.
    f.pipe->start_query(f.pipe, counter);
    f.pipe->start_query(f.pipe, pred);
    // A 2 x 5 rectangle: 10 pixels pass.
    f.draw({draw_fixture::at(4, 4), draw_fixture::at(6, 4), draw_fixture::at(4, 9), draw_fixture::at(6, 9)},
           PIPE_PRIM_TRIANGLE_STRIP);
    f.pipe->stop_query(f.pipe, counter);
    f.pipe->stop_query(f.pipe, pred);
    pipe_query_value v{};
    ASSERT_TRUE(f.pipe->read_query_result(f.pipe, counter, true, &v));
    // The two triangles of the strip share a diagonal, so an exact 10 also shows that no sample
    // was counted twice.
    EXPECT_EQ(v.u64, 10u);
    ASSERT_TRUE(f.pipe->read_query_result(f.pipe, pred, true, &v));
    EXPECT_TRUE(v.b);
    // Condition false: the draw is skipped only when no sample passed.
    f.pipe->set_conditional_render(f.pipe, pred, false, PIPE_RENDER_COND_WAIT);
    f.draw({draw_fixture::at(20, 20), draw_fixture::at(30, 20), draw_fixture::at(20, 30)}, PIPE_PRIM_TRIANGLES);
    EXPECT_EQ(f.red()[21 * W + 21], 255);
    // Nothing is drawn between the start and stop of this query, so its predicate is false.
    pipe_query *empty = f.pipe->new_query(f.pipe, PIPE_QUERY_OCCLUSION_PREDICATE);
    // The earlier condition is lifted before the next query is recorded, so that the two do not
    // mix.
    f.pipe->set_conditional_render(f.pipe, nullptr, false, 0);
    f.pipe->start_query(f.pipe, empty);
    f.pipe->stop_query(f.pipe, empty);
    f.pipe->set_conditional_render(f.pipe, empty, false, PIPE_RENDER_COND_WAIT);
    f.draw({draw_fixture::at(40, 40), draw_fixture::at(50, 40), draw_fixture::at(40, 50)}, PIPE_PRIM_TRIANGLES);
    const uint32_t white[4] = {clear_word(1), clear_word(1), clear_word(1), clear_word(1)};
    f.pipe->clear_buffers(f.pipe, PIPE_CLEAR_COLOR0, white, 0, 0);  // skipped as well
    // Pixel (41, 41) lies inside the last triangle, and the clear would turn it white too. A
    // single 0 therefore proves that both were skipped.
    EXPECT_EQ(f.red()[41 * W + 41], 0);
    // The context still refers to the empty query as its condition, so this has to come before the
    // queries are freed.
    f.pipe->set_conditional_render(f.pipe, nullptr, false, 0);
    for (pipe_query *q : {counter, pred, empty}) f.pipe->free_query(f.pipe, q);
}

TEST(RastelloQuery, StatisticsTimestampsAndStreamCounts) {
    draw_fixture f;
    // Query a spans both draws and b only the second. Correct results need each query to take a
    // difference from its own starting point.
    pipe_query *a = f.pipe->new_query(f.pipe, PIPE_QUERY_PIPELINE_STATISTICS);
    pipe_query *b = f.pipe->new_query(f.pipe, PIPE_QUERY_PIPELINE_STATISTICS);
    f.pipe->start_query(f.pipe, a);
    f.draw({draw_fixture::at(0, 0), draw_fixture::at(8, 0), draw_fixture::at(0, 8)}, PIPE_PRIM_TRIANGLES);
    f.pipe->start_query(f.pipe, b);  // does not reset the counters of a
    f.draw({draw_fixture::at(0, 0), draw_fixture::at(8, 0), draw_fixture::at(0, 8)}, PIPE_PRIM_TRIANGLES);
    f.pipe->stop_query(f.pipe, b);
    f.pipe->stop_query(f.pipe, a);
    pipe_query_value va{}, vb{};
    f.pipe->read_query_result(f.pipe, a, true, &va);
    f.pipe->read_query_result(f.pipe, b, true, &vb);
    EXPECT_EQ(va.pipeline_statistics[RASTELLO_STAT_C_PRIMITIVES], 2u);
    EXPECT_EQ(vb.pipeline_statistics[RASTELLO_STAT_C_PRIMITIVES], 1u);
    // The legs are 8 long, and the centres with x + y = 7 lie exactly on the slanted edge. The
    // expected 36 includes those eight pixels; without them it would be 28.
    EXPECT_EQ(vb.pipeline_statistics[RASTELLO_STAT_PS_INVOCATIONS], 36u);  // 8 + 7 + ... + 1
    EXPECT_EQ(va.pipeline_statistics[RASTELLO_STAT_IA_VERTICES], 6u);
    EXPECT_EQ(va.pipeline_statistics[RASTELLO_STAT_HS_INVOCATIONS], 0u);

    pipe_query *ts = f.pipe->new_query(f.pipe, PIPE_QUERY_TIMESTAMP);
    pipe_query *dj = f.pipe->new_query(f.pipe, PIPE_QUERY_TIMESTAMP_DISJOINT);
    const uint64_t before = f.driver->read_clock_ns(f.driver);
    // A timestamp is taken when the query stops, so it needs no start. The clock was read just
    // before, which makes that reading a lower bound.
    f.pipe->stop_query(f.pipe, ts);
    pipe_query_value v{};
    f.pipe->read_query_result(f.pipe, ts, false, &v);
    EXPECT_GE(v.u64, before);
    f.pipe->read_query_result(f.pipe, dj, false, &v);
    // One tick per nanosecond, the unit of the driver clock read above.
    EXPECT_EQ(v.timestamp_disjoint.frequency, 1000000000u);
    EXPECT_FALSE(v.timestamp_disjoint.disjoint);

    // Stream-output counters as the back end reports them.
    vbuf_backend *be = &f.ctx->vbuf_backend->base;
    // Reported before either query starts, so it must not show in their results: a query that read
    // the running total would return 3 + 5 = 8.
    be->add_stream_output_counts(be, 3, 3);
    pipe_query *gen = f.pipe->new_query(f.pipe, PIPE_QUERY_PRIMITIVES_GENERATED);
    pipe_query *over = f.pipe->new_query(f.pipe, PIPE_QUERY_SO_OVERFLOW_PREDICATE);
    f.pipe->start_query(f.pipe, gen);
    f.pipe->start_query(f.pipe, over);
    // The second argument is the number of primitives generated, which the first query returns.
    // The first argument is smaller, so the overflow predicate must be true.
    be->add_stream_output_counts(be, 2, 5);
    f.pipe->stop_query(f.pipe, gen);
    f.pipe->stop_query(f.pipe, over);
    f.pipe->read_query_result(f.pipe, gen, true, &v);
    EXPECT_EQ(v.u64, 5u);
    f.pipe->read_query_result(f.pipe, over, true, &v);
    EXPECT_TRUE(v.b);
    for (pipe_query *q : {a, b, ts, dj, gen, over}) f.pipe->free_query(f.pipe, q);
}

// Runs the same indexed draw twice, first with indices in caller memory and then from a buffer
// resource. Both ways must light the same pixels.
TEST(RastelloDraw, IndexedDrawsFromCallerMemoryAndBuffers) {
    for (bool in_buffer : {false, true}) {
        draw_fixture f;
        // Vertex 0 is a decoy. The triangle that covers half the target is made of vertices 1, 2
        // and 3.
        std::vector<vtx> verts = {draw_fixture::at(40, 40), draw_fixture::at(0, 0), draw_fixture::at(64, 0),
                                  draw_fixture::at(0, 64)};
        // Index 9 is out of range for the four vertices. It stands on both sides of the used part,
        // so a draw that ignored start or ran past count would pick it up.
        const uint16_t indices[6] = {9, 9, 1, 2, 3, 9};  // the draw reads indices 2..4
        pipe_resource *ib = nullptr;
        pipe_index_binding binding{2, 0, nullptr, indices};
        if (in_buffer) {
            // The buffer is measured in bytes: six 16-bit indices take 12.
            ib = f.texture(PIPE_FORMAT_R8_UNORM, 12, 1, PIPE_BIND_INDEX_BUFFER, PIPE_TARGET_BUFFER);
            const pipe_region box{0, 0, 0, 12, 1, 1};
            f.pipe->write_resource(f.pipe, ib, 0, PIPE_MAP_WRITE, &box, indices, 12, 0);
            binding = pipe_index_binding{2, 0, ib, nullptr};
        }
        f.pipe->bind_index_buffer(f.pipe, &binding);
        const pipe_vertex_buffer_binding vb{sizeof(vtx), 0, nullptr, verts.data()};
        f.pipe->bind_vertex_buffers(f.pipe, 0, 1, &vb);
        pipe_draw_request r{};
        r.indexed = 1;
        r.mode = PIPE_PRIM_TRIANGLES;
        // Counted in indices, not in bytes.
        r.start = 2;
        r.count = 3;
        r.instance_count = 1;
        r.max_index = 0xFFFFFFFFu;  // no bound given: the indices themselves bound the vertex data
        f.pipe->draw(f.pipe, &r);
        const auto px = f.red();
        EXPECT_EQ(px[5 * W + 5], 255) << in_buffer;
        EXPECT_EQ(px[60 * W + 60], 0) << in_buffer;
        // Unbound before the buffer reference is dropped and before the local index array goes out
        // of scope.
        f.pipe->bind_index_buffer(f.pipe, nullptr);
        pipe_resource_set_ref(&ib, nullptr);
    }
}

// The binding offset of 64 lies far beyond the 6-byte buffer, which would hold just three 16-bit
// indices. The draw has to complete without producing a primitive.
TEST(RastelloDraw, IndexBufferOffsetPastTheEndDrawsNothing) {
    draw_fixture f;
    pipe_resource *ib = f.texture(PIPE_FORMAT_R8_UNORM, 6, 1, PIPE_BIND_INDEX_BUFFER, PIPE_TARGET_BUFFER);
    const pipe_index_binding binding{2, 64, ib, nullptr};
    f.pipe->bind_index_buffer(f.pipe, &binding);
    // Drawn in order, these vertices would cover pixel (5, 5), the one checked below.
    std::vector<vtx> verts = {draw_fixture::at(0, 0), draw_fixture::at(60, 0), draw_fixture::at(0, 60)};
    const pipe_vertex_buffer_binding vb{sizeof(vtx), 0, nullptr, verts.data()};
    f.pipe->bind_vertex_buffers(f.pipe, 0, 1, &vb);
    pipe_draw_request r{};
    r.indexed = 1;
    r.mode = PIPE_PRIM_TRIANGLES;
    r.count = 3;
    r.instance_count = 1;
    r.max_index = 2;
    f.pipe->draw(f.pipe, &r);
    EXPECT_EQ(f.red()[5 * W + 5], 0);
    f.pipe->bind_index_buffer(f.pipe, nullptr);
    pipe_resource_set_ref(&ib, nullptr);
}

}  // namespace

namespace {

// A geometry program that passes points through, bound with stream output of GENERIC[0]
// into a 48-byte target: four points are generated, three written, all four drawn.
TEST(RastelloGeometry, PointsPassThroughAndStreamOutputCountsReachTheQueries) {
    draw_fixture f;
    bool ok = false;
    std::vector<zirc_token> tokens = zirc_test_assemble(
        "GEOM\nPROPERTY GS_INPUT_PRIMITIVE POINTS\nPROPERTY GS_OUTPUT_PRIMITIVE POINTS\n"
        "PROPERTY GS_MAX_OUTPUT_VERTICES 1\nDCL IN[][0], POSITION\nDCL IN[][1], GENERIC[0]\n"
        "DCL OUT[0], POSITION\nDCL OUT[1], GENERIC[0]\nIMM[0] UINT32 {0, 0, 0, 0}\n"
        "MOV OUT[0], IN[0][0]\nMOV OUT[1], IN[0][1]\nEMIT IMM[0].xxxx\nENDPRIM IMM[0].xxxx\nEND",
        &ok);
    // The tokens are only usable if the text was assembled, so the test stops here otherwise.
    ASSERT_TRUE(ok);
    pipe_shader_desc desc{};
    desc.tokens = tokens.data();
    desc.stream_output.num_outputs = 1;
    // The stride counts 32-bit words: 4 words are 16 bytes per point, so the 48-byte target holds
    // exactly three points.
    desc.stream_output.stride[0] = 4;
    // Captures all four components of output register 1, which the program declares as GENERIC[0].
    desc.stream_output.output[0] = pipe_so_entry(1, 0, 4, 0, 0);
    void *gs = f.pipe->new_geometry_shader(f.pipe, &desc);
    ASSERT_NE(gs, nullptr);
    f.pipe->use_geometry_shader(f.pipe, gs);
    pipe_resource *buffer = f.texture(PIPE_FORMAT_R8_UNORM, 64, 1, PIPE_BIND_STREAM_OUTPUT, PIPE_TARGET_BUFFER);
    // The buffer has 64 bytes, room for four points, but the target exposes only 48. The limit
    // that stops the fourth point is thus the target size, not the end of the buffer.
    pipe_stream_output_target *target = f.pipe->new_stream_output_target(f.pipe, buffer, 0, 48);
    const uint32_t offset = 0;
    f.pipe->bind_stream_output_targets(f.pipe, 1, &target, &offset);
    pipe_query *generated = f.pipe->new_query(f.pipe, PIPE_QUERY_PRIMITIVES_GENERATED);
    pipe_query *emitted = f.pipe->new_query(f.pipe, PIPE_QUERY_PRIMITIVES_EMITTED);
    f.pipe->start_query(f.pipe, generated);
    f.pipe->start_query(f.pipe, emitted);
    f.draw({draw_fixture::at(2.5f, 2.5f), draw_fixture::at(6.5f, 2.5f), draw_fixture::at(10.5f, 2.5f),
            draw_fixture::at(14.5f, 2.5f)},
           PIPE_PRIM_POINTS);
    f.pipe->stop_query(f.pipe, generated);
    f.pipe->stop_query(f.pipe, emitted);
    pipe_query_value v{};
    f.pipe->read_query_result(f.pipe, generated, true, &v);
    // Generated counts the point that found no room, while emitted counts only those stored.
    EXPECT_EQ(v.u64, 4u);
    f.pipe->read_query_result(f.pipe, emitted, true, &v);
    EXPECT_EQ(v.u64, 3u);
    // Three points of 16 bytes; the fourth must not be written in part.
    EXPECT_EQ(target->bytes_written, 48u);
    const std::vector<uint8_t> red = f.red();
    // Running out of stream-output space must not keep a point from being rasterized.
    for (uint32_t x : {2u, 6u, 10u, 14u}) EXPECT_EQ(red[2 * W + x], 255) << "point at x " << x;
    // The target and the geometry shader are each unbound before they are freed.
    f.pipe->bind_stream_output_targets(f.pipe, 0, nullptr, nullptr);
    f.pipe->free_stream_output_target(f.pipe, target);
    pipe_resource_set_ref(&buffer, nullptr);
    f.pipe->use_geometry_shader(f.pipe, nullptr);
    f.pipe->free_geometry_shader(f.pipe, gs);
    f.pipe->free_query(f.pipe, generated);
    f.pipe->free_query(f.pipe, emitted);
}

}  // namespace

namespace {

// Binds a raster state with smoothing flags, a point size and a line width.
void smooth_raster(draw_fixture &f, uint32_t flags, float point_size, float line_width) {
    pipe_raster_desc d{};
    // The pixel-centre flag is added for every caller, since the coordinates in these tests assume
    // centres at .5.
    d.flags = flags | PIPE_RASTER_HALF_PIXEL_CENTER | PIPE_RASTER_DEPTH_CLIP;
    d.point_size = point_size;
    d.line_width = line_width;
    void *s = f.pipe->new_raster_state(f.pipe, &d);
    // The state stays bound after the return, so the fixture keeps it in its list and it is not
    // freed here.
    f.states.push_back(s);
    f.pipe->use_raster_state(f.pipe, s);
}

// Smoothing multiplies coverage into alpha, so red would not show it. With the default vertex
// value of 1, alpha reads as coverage * 255.
std::vector<uint8_t> alpha_of(draw_fixture &f) {
    auto px = f.read(f.cbuf->texture);
    std::vector<uint8_t> out(W * H);
    for (uint32_t i = 0; i < W * H; ++i) out[i] = px[4 * i + 3];
    return out;
}

}  // namespace

TEST(RastelloSmooth, PointCoverageFallsOverTheRimAndTheProgramComesBack) {
    draw_fixture f;
    // A size of 8 around (32, 32) gives the radius 4 used in the formula below.
    smooth_raster(f, PIPE_RASTER_POINT_SMOOTH, 8.0f, 1.0f);
    f.draw({draw_fixture::at(32.0f, 32.0f)}, PIPE_PRIM_POINTS);
    smooth_raster(f, 0, 1.0f, 1.0f);  // an aliased point after the flush uses the plain program
    f.draw({draw_fixture::at(5.5f, 5.5f)}, PIPE_PRIM_POINTS);
    const auto a = alpha_of(f);
    // Radius 4: full coverage inside k = 0.5625 of the unit circle, (1 - d2) / (1 - k) on
    // the rim, nothing outside.
    for (uint32_t y = 26; y < 38; ++y)
        for (uint32_t x = 26; x < 38; ++x) {
            const float tx = (float(x) + 0.5f - 32.0f) / 4.0f, ty = (float(y) + 0.5f - 32.0f) / 4.0f;
            const float d2 = tx * tx + ty * ty;
            const bool inside = std::fabs(tx) < 1.0f && std::fabs(ty) < 1.0f;
            // At pixel (35, 32), tx = 0.875 and ty = 0.125, so d2 = 0.78125 and the cover is
            // 0.21875 / 0.4375 = 0.5. The loop reaches two pixels beyond the point on each side,
            // where the alpha must be 0.
            const float cover = !inside || d2 > 1.0f ? 0.0f : d2 <= 0.5625f ? 1.0f : (1.0f - d2) / (1.0f - 0.5625f);
            EXPECT_NEAR(a[y * W + x], cover * 255.0f, 2.0f) << x << "," << y;
        }
    // The aliased point must be fully opaque, with no coverage left over from the smooth program.
    EXPECT_EQ(a[5 * W + 5], 255);
}

TEST(RastelloSmooth, LineFadesAcrossItsWidthAndAtItsEnds) {
    draw_fixture f;
    smooth_raster(f, PIPE_RASTER_LINE_SMOOTH, 1.0f, 4.0f);
    f.draw({draw_fixture::at(10.0f, 32.0f), draw_fixture::at(50.0f, 32.0f)}, PIPE_PRIM_LINES);
    const auto a = alpha_of(f);
    // Half width 2: rows 30-33 are covered; the alpha texture is opaque inside, 35 on its border.
    for (uint32_t x = 20; x < 40; ++x) {
        // The line covers y from 30 to 34, so rows 29 and 34 are the first ones outside it.
        // Columns 20 to 39 stay clear of the fade at the ends.
        EXPECT_EQ(a[29 * W + x], 0) << x;
        EXPECT_NEAR(a[30 * W + x], 35, 2) << x;
        EXPECT_EQ(a[31 * W + x], 255) << x;
        EXPECT_EQ(a[32 * W + x], 255) << x;
        EXPECT_NEAR(a[33 * W + x], 35, 2) << x;
        EXPECT_EQ(a[34 * W + x], 0) << x;
    }
    // The strip reaches half a width along past each end, fading there.
    EXPECT_EQ(a[32 * W + 8], 0);
    // Columns 9 and 50 mirror each other: their centres 9.5 and 50.5 lie half a pixel beyond the
    // end points 10 and 50. Both must be partly transparent, and the next columns outward empty.
    EXPECT_GT(a[32 * W + 9], 0);
    EXPECT_LT(a[32 * W + 9], 255);
    EXPECT_GT(a[32 * W + 50], 0);
    EXPECT_LT(a[32 * W + 50], 255);
    EXPECT_EQ(a[32 * W + 51], 0);
}

// The wide-line and smooth stages bind a raster variant of their own through Rastello's hook,
// which hands it to the draw module: the module must keep the application's description, so
// that the line keeps its width, later lines too, and the next draw sees the right state.
TEST(RastelloWide, StagesKeepTheApplicationsRasterDescription) {
    for (const uint32_t smooth : {0u, PIPE_RASTER_LINE_SMOOTH}) {
        SCOPED_TRACE(smooth ? "smooth" : "aliased");
        draw_fixture f;
        smooth_raster(f, smooth, 1.0f, 4.0f);
        // The address is kept for comparison: after each draw the module must point at this same
        // description, not at a stage's variant.
        const pipe_raster_desc *bound = f.pipe->draw_module->raster;
        ASSERT_NE(bound, nullptr);
        f.draw({draw_fixture::at(10.0f, 32.0f), draw_fixture::at(50.0f, 32.0f)}, PIPE_PRIM_LINES);
        EXPECT_EQ(f.pipe->draw_module->raster, bound);
        // The second line would come out with the wrong width if the first draw had left a variant
        // behind.
        f.draw({draw_fixture::at(10.0f, 16.0f), draw_fixture::at(50.0f, 16.0f)}, PIPE_PRIM_LINES);
        EXPECT_EQ(f.pipe->draw_module->raster, bound);
        const auto a = alpha_of(f);
        for (const uint32_t centre : {32u, 16u}) {
            uint32_t rows = 0;
            // Counts the touched rows in column 30, far from both ends. Around row 32 it looks at
            // rows 28 to 35 and must find 30 to 33. Any non-zero alpha counts, so the faint border
            // rows of the smooth case are included.
            for (uint32_t y = centre - 4; y < centre + 4; ++y) rows += a[y * W + 30] != 0;
            EXPECT_EQ(rows, 4u) << "line at row " << centre;
        }
    }
}

TEST(RastelloSmooth, FirstSmoothPointsOfTrianglesDrawnAsPointsStayInTheirVertices) {
    // The smooth program picks the generic its coverage comes in when the first point is drawn;
    // the vertices must already have been shaded with that slot.
    draw_fixture f;
    // Front and back faces get the same fill mode, so the points appear whatever the winding of
    // each strip triangle.
    smooth_raster(f, PIPE_RASTER_POINT_SMOOTH | (2u << PIPE_RASTER_FILL_FRONT_SHIFT) | (2u << PIPE_RASTER_FILL_BACK_SHIFT),
                  8.0f, 1.0f);
    f.draw({draw_fixture::at(8.0f, 8.0f), draw_fixture::at(40.0f, 8.0f), draw_fixture::at(8.0f, 40.0f),
            draw_fixture::at(40.0f, 40.0f)},
           PIPE_PRIM_TRIANGLE_STRIP);
    // Pixel (40, 40) has its centre at 40.5, just outside the filled square from 8 to 40. It can
    // only be lit by the point around the last vertex.
    EXPECT_GT(alpha_of(f)[40 * W + 40], 0);
}
