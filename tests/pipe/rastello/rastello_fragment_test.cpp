// Tests of the fragment stages: depth, stencil (one- and two-sided) and alpha tests, blend
// equations and factors, logic operations, write masks and base-format rebasing.
#include "rastello_test_util.h"

#include <cmath>

namespace {

// Draws over a small 8 x 8 framebuffer and compares the stored bytes with values worked out by
// hand or by a reference formula. A test binds its state, clears to known contents, covers the
// framebuffer at a chosen depth and colour, then reads the textures back, and the result depends
// on that order. Specialised depth paths are checked by repeating the same draws with an occlusion
// query active, which forces the general test, and comparing both buffers. Blend tests mostly use
// a float target so that results outside 0 to 1 and small errors stay visible.
constexpr uint32_t N = 8;

struct frag_fixture : rastello_fixture {
    frag_fixture(pipe_format color, pipe_format depth = pipe_format(0), uint32_t raster_flags = PIPE_RASTER_HALF_PIXEL_CENTER) {
        framebuffer(color, N, N, depth);
        raster(raster_flags);
        color_shader();
    }
    // This hides the base method of the same name, so the call has to be qualified. Tests that use
    // the base fixture directly pass the size themselves.
    void cover(float z, const float c[4], bool back = false) { rastello_fixture::cover(N, z, c, back); }
    // The clear takes each channel as a 32-bit word, so the floats are converted one by one. Only
    // colour buffer 0 is cleared.
    void clear_color(const float c[4]) {
        const uint32_t w[4] = {clear_word(c[0]), clear_word(c[1]), clear_word(c[2]), clear_word(c[3])};
        pipe->clear_buffers(pipe, PIPE_CLEAR_COLOR0, w, 0, 0);
    }
};

const float kWhite[4] = {1, 1, 1, 1};

// The enable bit is set in every word built here. A test that wants no depth test leaves the
// descriptor's depth word at zero instead.
uint32_t depth_word(uint32_t func, bool write) {
    return pipe_bits_set(pipe_bits_set(pipe_bits_set(0, PIPE_DEPTH_ENABLED, 1), PIPE_DEPTH_WRITEMASK, write), PIPE_DEPTH_FUNC,
                         func);
}

TEST(RastelloDepth, Z16LessWritesTheTruncatedDepth) {
    for (bool query : {false, true}) {  // with a query active the 16-bit fast path is not used
        frag_fixture f(PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_Z16_UNORM);
        pipe_depth_stencil_alpha_desc d{};
        d.depth = depth_word(PIPE_FUNC_LESS, true);
        f.dsa(d);
        const uint32_t zero[4] = {};
        // Clearing to the far value 1.0 lets the first cover pass LESS everywhere.
        f.pipe->clear_buffers(f.pipe, PIPE_CLEAR_DEPTH | PIPE_CLEAR_COLOR0, zero, 1.0, 0);
        pipe_query *q = query ? f.pipe->new_query(f.pipe, PIPE_QUERY_OCCLUSION_COUNTER) : nullptr;
        if (q) f.pipe->start_query(f.pipe, q);
        f.cover(0.5f, kWhite);
        f.cover(0.75f, kWhite);  // behind: fails everywhere
        if (q) f.pipe->stop_query(f.pipe, q);
        const auto z = f.read(f.zsbuf->texture);
        // Each depth is put together from two bytes, low byte first. 0.5 x 65535 is 32767.5 and is
        // stored as 32767, so rounding to nearest would fail here.
        for (uint32_t i = 0; i < N * N; ++i) ASSERT_EQ(z[2 * i] | z[2 * i + 1] << 8, 32767) << i << " query " << query;
        EXPECT_EQ(f.pixel32(f.cbuf->texture, 3, 3), 0xFFFFFFFFu);
        if (q) {
            pipe_query_value v{};
            ASSERT_TRUE(f.pipe->read_query_result(f.pipe, q, true, &v));
            // Only the first cover counts, giving 8 x 8 = 64 samples. The second lies behind it
            // and adds none.
            EXPECT_EQ(v.u64, N * N);
            f.pipe->free_query(f.pipe, q);
        }
    }
}

// The 32-bit formats have a path of their own per depth function when the test only writes
// depth; with a query active the general test runs. Both leave the same buffers, and the
// stencil byte of the combined format stays.
TEST(RastelloDepth, Depth32PathsMatchTheGeneralTest) {
    const pipe_format formats[] = {PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_FORMAT_Z24X8_UNORM, PIPE_FORMAT_Z32_FLOAT};
    // NEVER is not in the list. The other seven functions each run on all three formats, with and
    // without a query.
    const uint32_t funcs[] = {PIPE_FUNC_LESS,     PIPE_FUNC_EQUAL,  PIPE_FUNC_LEQUAL, PIPE_FUNC_GREATER,
                              PIPE_FUNC_NOTEQUAL, PIPE_FUNC_GEQUAL, PIPE_FUNC_ALWAYS};
    for (pipe_format format : formats)
        for (uint32_t func : funcs) {
            std::vector<uint8_t> result[2];
            // The flag doubles as the index: result[0] comes from the format's own path, result[1]
            // from the general test.
            for (bool query : {false, true}) {
                frag_fixture f(PIPE_FORMAT_R8G8B8A8_UNORM, format);
                pipe_depth_stencil_alpha_desc d{};
                d.depth = depth_word(func, true);
                f.dsa(d);
                const uint32_t zero[4] = {};
                f.pipe->clear_buffers(f.pipe, PIPE_CLEAR_DEPTHSTENCIL | PIPE_CLEAR_COLOR0, zero, 0.5, 0x5A);
                pipe_query *q = query ? f.pipe->new_query(f.pipe, PIPE_QUERY_OCCLUSION_COUNTER) : nullptr;
                if (q) f.pipe->start_query(f.pipe, q);
                const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
                // The three depths lie at, before and behind the cleared 0.5, and each cover has
                // its own colour so the buffer shows which one passed last. In Z24_UNORM_S8_UINT
                // the clear rounds 0.5 to 8388608 while drawing truncates it to 8388607, so the
                // first cover already passes LESS there. In Z32_FLOAT the two are equal and it
                // fails.
                f.cover(0.5f, red);
                f.cover(0.25f, green);
                f.cover(0.75f, kWhite);
                // The count is never read. The query is there only to select the general test.
                if (q) {
                    f.pipe->stop_query(f.pipe, q);
                    f.pipe->free_query(f.pipe, q);
                }
                result[query] = f.read(f.zsbuf->texture);
                const auto c = f.read(f.cbuf->texture);
                // Colour bytes are appended to the depth bytes so that one comparison covers both
                // buffers.
                result[query].insert(result[query].end(), c.begin(), c.end());
                // One combination is also held against fixed values, since comparing two runs
                // cannot notice both being wrong in the same way.
                if (format == PIPE_FORMAT_Z24_UNORM_S8_UINT && func == PIPE_FUNC_LESS && !query) {
                    EXPECT_EQ(f.pixel32(f.zsbuf->texture, 2, 5), 0x5A3FFFFFu);  // 0.25 x 16777215 truncated
                    // Green at 0.25 passed last, and white at 0.75 failed. Red is the lowest byte
                    // and alpha the highest.
                    EXPECT_EQ(f.pixel32(f.cbuf->texture, 2, 5), 0xFF00FF00u);
                }
            }
            EXPECT_EQ(result[0], result[1]) << util_format_get_desc(format)->name << " func " << func;
        }
}

// The 24-bit paths convert four depths at once in single precision: sloped planes that run
// below 0 and above 1 (no clipping before the setup here) store what the general test stores.
TEST(RastelloDepth, Depth24PathsConvertSlopedDepthsAsTheGeneralTest) {
    // Each row gives the depths at (0, 0), (8, 0), (0, 8) and (8, 8).
    const float corners[][4] = {{-0.25f, 1.3f, 0.5f, 0.0000123f}, {0.999999f, 0.1f, 1.0f / 3.0f, 0.7f}};
    for (pipe_format format : {PIPE_FORMAT_Z24_UNORM_S8_UINT, PIPE_FORMAT_Z24X8_UNORM})
        for (const auto &z : corners) {
            std::vector<uint8_t> result[2];
            for (bool query : {false, true}) {
                frag_fixture f(PIPE_FORMAT_R8G8B8A8_UNORM, format);
                pipe_depth_stencil_alpha_desc d{};
                // With ALWAYS no pixel is rejected, so every converted depth reaches the buffer
                // and can be compared.
                d.depth = depth_word(PIPE_FUNC_ALWAYS, true);
                f.dsa(d);
                const uint32_t zero[4] = {};
                f.pipe->clear_buffers(f.pipe, PIPE_CLEAR_DEPTHSTENCIL | PIPE_CLEAR_COLOR0, zero, 0.5, 0x5A);
                pipe_query *q = query ? f.pipe->new_query(f.pipe, PIPE_QUERY_OCCLUSION_COUNTER) : nullptr;
                if (q) f.pipe->start_query(f.pipe, q);
                rastello_setup_context *s = f.begin(PIPE_PRIM_TRIANGLES);
                const float w = float(N);
                test_vertex a(0, 0, z[0]), b(w, 0, z[1]), c(0, w, z[2]), e(w, w, z[3]);
                // The square is split along the edge from b to c, with both triangles wound the
                // same way. The four corner depths do not lie in one plane, so each triangle has
                // slopes of its own.
                rastello_setup_tri(s, a.v(), b.v(), c.v());
                rastello_setup_tri(s, b.v(), e.v(), c.v());
                if (q) {
                    f.pipe->stop_query(f.pipe, q);
                    f.pipe->free_query(f.pipe, q);
                }
                result[query] = f.read(f.zsbuf->texture);
            }
            EXPECT_EQ(result[0], result[1]) << util_format_get_desc(format)->name << " z " << z[0];
        }
}

// Clears round to nearest where drawing truncates: 0.5 x 16777215 is 8388607.5 and is stored as
// 8388608. The combined formats also fix the byte layout. Z24_UNORM_S8_UINT keeps stencil in the
// top byte, so 0x7F with full depth is 0x7FFFFFFF, while S8_UINT_Z24_UNORM keeps it in the lowest,
// so 3 gives 0xFFFFFF03.
TEST(RastelloDepth, ClearValuesPerFormat) {
    const struct {
        pipe_format format;
        double depth;
        uint32_t stencil;
        uint64_t stored;
        uint32_t bytes;
    } cases[] = {
        {PIPE_FORMAT_Z24_UNORM_S8_UINT, 0.5, 0, 8388608, 4},
        {PIPE_FORMAT_Z24_UNORM_S8_UINT, 1.0, 0x7F, 0x7FFFFFFF, 4},
        {PIPE_FORMAT_Z16_UNORM, 1.0, 0, 0xFFFF, 2},
        {PIPE_FORMAT_Z32_FLOAT, 0.25, 0, 0x3E800000, 4},
        {PIPE_FORMAT_S8_UINT_Z24_UNORM, 1.0, 3, 0xFFFFFF03, 4},
    };
    for (const auto &c : cases) {
        frag_fixture f(PIPE_FORMAT_R8G8B8A8_UNORM, c.format);
        const uint32_t zero[4] = {};
        f.pipe->clear_buffers(f.pipe, PIPE_CLEAR_DEPTHSTENCIL, zero, c.depth, c.stencil);
        const auto z = f.read(f.zsbuf->texture);
        // Starting from zero lets a 2-byte format fill only the low bytes and still compare as a
        // whole number. The bytes come from the sixth pixel of the first row.
        uint64_t v = 0;
        memcpy(&v, &z[5 * c.bytes], c.bytes);
        EXPECT_EQ(v, c.stored) << util_format_get_desc(c.format)->name;
    }
}

TEST(RastelloClear, OnlyTheColourBuffersNamedAreCleared) {
    rastello_fixture f;
    pipe_resource *a = f.texture(PIPE_FORMAT_R8G8B8A8_UNORM, 4, 4), *b = f.texture(PIPE_FORMAT_R8G8B8A8_UNORM, 4, 4);
    pipe_surface *sa = f.surface(a), *sb = f.surface(b);
    pipe_framebuffer_desc fb{};
    fb.width = fb.height = 4;
    fb.nr_cbufs = 2;
    fb.cbufs[0] = sa;
    fb.cbufs[1] = sb;
    f.pipe->set_render_targets(f.pipe, &fb);
    const uint32_t zero[4] = {}, one[4] = {clear_word(1), clear_word(1), clear_word(1), clear_word(1)};
    // Both buffers are cleared to zero first, then only the second to one. The first must still
    // read zero afterwards.
    f.pipe->clear_buffers(f.pipe, PIPE_CLEAR_COLOR, zero, 0, 0);
    f.pipe->clear_buffers(f.pipe, pipe_clear_color_bit(1), one, 0, 0);
    EXPECT_EQ(f.pixel32(a, 1, 1), 0u);
    EXPECT_EQ(f.pixel32(b, 1, 1), 0xFFFFFFFFu);
    pipe_framebuffer_desc none{};
    // Binding an empty framebuffer takes the surfaces out of use before their references are
    // dropped, and the surfaces go before their textures. The loops null copies of the pointers,
    // so sa, sb, a and b must not be used after them.
    f.pipe->set_render_targets(f.pipe, &none);
    for (pipe_surface *s : {sa, sb}) pipe_surface_set_ref(&s, nullptr);
    for (pipe_resource *r : {a, b}) pipe_resource_set_ref(&r, nullptr);
}

TEST(RastelloDepth, ClearingOnePartKeepsTheOther) {
    frag_fixture f(PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT);
    const uint32_t zero[4] = {};
    f.pipe->clear_buffers(f.pipe, PIPE_CLEAR_DEPTHSTENCIL, zero, 0.5, 9);
    // The depth argument 0.0 has to be ignored because only the stencil bit is named. The depth
    // stays at 8388608 and the stencil goes from 9 to 4.
    f.pipe->clear_buffers(f.pipe, PIPE_CLEAR_STENCIL, zero, 0.0, 4);
    EXPECT_EQ(f.pixel32(f.zsbuf->texture, 1, 1), (4u << 24) | 8388608u);
    // A depth clear without a depth-stencil surface does nothing.
    pipe_framebuffer_desc fb{};
    fb.width = fb.height = N;
    fb.nr_cbufs = 1;
    fb.cbufs[0] = f.cbuf;
    f.pipe->set_render_targets(f.pipe, &fb);
    f.pipe->clear_buffers(f.pipe, PIPE_CLEAR_DEPTH, zero, 1.0, 0);
    // The texture can still be read through the fixture after it is unbound. Had the clear reached
    // it, the low 24 bits would be 0xFFFFFF.
    EXPECT_EQ(f.pixel32(f.zsbuf->texture, 1, 1), (4u << 24) | 8388608u);
}

// Packs the state of one face. The three operations apply, in order, when the stencil test fails,
// when it passes but depth fails, and when both pass. The masks default to all eight bits.
uint32_t stencil_word(uint32_t func, uint32_t fail, uint32_t zfail, uint32_t zpass, uint32_t vmask = 0xFF, uint32_t wmask = 0xFF) {
    uint32_t s = pipe_bits_set(0, PIPE_STENCIL_ENABLED, 1);
    s = pipe_bits_set(s, PIPE_STENCIL_FUNC, func);
    s = pipe_bits_set(s, PIPE_STENCIL_FAIL_OP, fail);
    s = pipe_bits_set(s, PIPE_STENCIL_ZFAIL_OP, zfail);
    s = pipe_bits_set(s, PIPE_STENCIL_ZPASS_OP, zpass);
    s = pipe_bits_set(s, PIPE_STENCIL_VALUEMASK, vmask);
    return pipe_bits_set(s, PIPE_STENCIL_WRITEMASK, wmask);
}

TEST(RastelloStencil, OperationsFollowTheTables) {
    // Short names keep the table below to one line per case.
    enum { K = PIPE_STENCIL_OP_KEEP, Z = PIPE_STENCIL_OP_ZERO, R = PIPE_STENCIL_OP_REPLACE, I = PIPE_STENCIL_OP_INCR,
           D = PIPE_STENCIL_OP_DECR, IW = PIPE_STENCIL_OP_INCR_WRAP, DW = PIPE_STENCIL_OP_DECR_WRAP, V = PIPE_STENCIL_OP_INVERT };
    const struct {
        uint8_t stored, ref;
        uint32_t func, fail, zfail, zpass;
        bool depth_passes;
        uint8_t wmask, expected;
        bool drawn;
    } cases[] = {
        {255, 0, PIPE_FUNC_ALWAYS, K, K, I, true, 0xFF, 255, true},
        {255, 0, PIPE_FUNC_ALWAYS, K, K, IW, true, 0xFF, 0, true},
        {0, 0, PIPE_FUNC_ALWAYS, K, K, D, true, 0xFF, 0, true},
        {0, 0, PIPE_FUNC_ALWAYS, K, K, DW, true, 0xFF, 255, true},
        {0x0F, 0x33, PIPE_FUNC_ALWAYS, K, K, R, true, 0xFF, 0x33, true},
        {0x0F, 0x33, PIPE_FUNC_ALWAYS, K, K, V, true, 0xFF, 0xF0, true},
        {0x0F, 0x33, PIPE_FUNC_ALWAYS, K, K, Z, true, 0xF0, 0x0F, true},  // masked write keeps the low bits
        {0x0F, 0x33, PIPE_FUNC_ALWAYS, K, R, K, false, 0xFF, 0x33, false},  // depth fail
        {5, 3, PIPE_FUNC_LESS, R, K, K, true, 0xFF, 5, true},  // 3 < 5 passes
        {5, 7, PIPE_FUNC_LESS, R, K, K, true, 0xFF, 7, false},  // fails: fail op replaces
        {5, 5, PIPE_FUNC_EQUAL, K, K, I, true, 0xFF, 6, true},
        {5, 5, PIPE_FUNC_NEVER, IW, K, K, true, 0xFF, 6, false},
    };
    for (const auto &c : cases) {
        frag_fixture f(PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT);
        pipe_depth_stencil_alpha_desc d{};
        // The depth result is forced with ALWAYS or NEVER, so each row picks its operation without
        // depending on the depths drawn. Depth writes are off, so the depth bits must keep their
        // cleared value.
        d.depth = depth_word(c.depth_passes ? PIPE_FUNC_ALWAYS : PIPE_FUNC_NEVER, false);
        d.stencil[0] = stencil_word(c.func, c.fail, c.zfail, c.zpass, 0xFF, c.wmask);
        f.dsa(d);
        const uint8_t refs[2] = {c.ref, 0};
        // Entry 0 is the reference for front faces, entry 1 the one for back faces.
        f.pipe->set_stencil_refs(f.pipe, refs);
        const uint32_t zero[4] = {};
        f.pipe->clear_buffers(f.pipe, PIPE_CLEAR_DEPTHSTENCIL | PIPE_CLEAR_COLOR0, zero, 0.5, c.stored);
        f.cover(0.25f, kWhite);
        // The stencil sits in the top byte. Comparisons put the reference on the left: reference 7
        // against stored 5 fails LESS, so the fail operation replaces 5 with 7 and nothing is
        // drawn. A rejected fragment can therefore still change the stencil.
        EXPECT_EQ(f.pixel32(f.zsbuf->texture, 2, 2) >> 24, c.expected) << int(c.stored) << " func " << c.func;
        EXPECT_EQ(f.pixel32(f.zsbuf->texture, 2, 2) & 0xFFFFFF, 8388608u);  // depth writes off
        EXPECT_EQ(f.pixel32(f.cbuf->texture, 2, 2) != 0, c.drawn) << int(c.stored) << " func " << c.func;
    }
}

TEST(RastelloStencil, ShaderStencilReferenceIsTheLowByteOfY) {
    frag_fixture f(PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT);
    f.fragment_shader("FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nDCL OUT[1], STENCIL\n"
                      "IMM[0] UINT32 {0, 4660, 0, 0}\nMOV OUT[0], IN[0]\nMOV OUT[1].y, IMM[0].yyyy\nEND");
    pipe_depth_stencil_alpha_desc d{};
    // The test always passes and depth testing is off, so only the last operation is reached. No
    // reference is set on the context, so the stored byte has to come from the shader.
    d.stencil[0] = stencil_word(PIPE_FUNC_ALWAYS, 0, 0, PIPE_STENCIL_OP_REPLACE);
    f.dsa(d);
    const uint32_t zero[4] = {};
    f.pipe->clear_buffers(f.pipe, PIPE_CLEAR_DEPTHSTENCIL, zero, 0.5, 0);
    f.cover(0.25f, kWhite);
    EXPECT_EQ(f.pixel32(f.zsbuf->texture, 3, 3) >> 24, 0x34u);  // 4660 is 0x1234
}

TEST(RastelloStencil, TwoSided) {
    const struct {
        bool back_enabled, back_facing;
        uint8_t expected;
    } cases[] = {{true, false, 1}, {true, true, 2}, {false, true, 1}};
    // Front faces use reference 1 and back faces 2. With the back state disabled, a back face
    // falls back to the front state and the front reference, so the third case expects 1.
    for (const auto &c : cases) {
        frag_fixture f(PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_Z24_UNORM_S8_UINT);
        pipe_depth_stencil_alpha_desc d{};
        d.stencil[0] = stencil_word(PIPE_FUNC_ALWAYS, 0, 0, PIPE_STENCIL_OP_REPLACE);
        if (c.back_enabled) d.stencil[1] = stencil_word(PIPE_FUNC_ALWAYS, 0, 0, PIPE_STENCIL_OP_REPLACE);
        f.dsa(d);
        const uint8_t refs[2] = {1, 2};
        f.pipe->set_stencil_refs(f.pipe, refs);
        const uint32_t zero[4] = {};
        f.pipe->clear_buffers(f.pipe, PIPE_CLEAR_DEPTHSTENCIL, zero, 0.5, 0);
        f.cover(0.25f, kWhite, c.back_facing);
        EXPECT_EQ(f.pixel32(f.zsbuf->texture, 4, 4) >> 24, c.expected) << c.back_enabled << c.back_facing;
    }
}

TEST(RastelloDepth, AlphaTestAndDepthClamp) {
    frag_fixture f(PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_Z16_UNORM);
    pipe_depth_stencil_alpha_desc d{};
    d.depth = depth_word(PIPE_FUNC_ALWAYS, true);
    // An alpha function of NEVER rejects every fragment, so the depth stays at the cleared 0xFFFF
    // even though the depth function is ALWAYS with writes on.
    d.alpha = pipe_bits_set(pipe_bits_set(0, PIPE_ALPHA_ENABLED, 1), PIPE_ALPHA_FUNC, PIPE_FUNC_NEVER);
    f.dsa(d);
    const uint32_t zero[4] = {};
    f.pipe->clear_buffers(f.pipe, PIPE_CLEAR_DEPTH | PIPE_CLEAR_COLOR0, zero, 1.0, 0);
    f.cover(0.5f, kWhite);
    EXPECT_EQ(f.pixel32(f.zsbuf->texture, 0, 0) & 0xFFFF, 0xFFFFu);  // NEVER: no depth access
    EXPECT_EQ(f.pixel32(f.cbuf->texture, 0, 0), 0u);
    // With depth clipping off, depth beyond the far plane is clamped to it (viewport far 0.75).
    frag_fixture g(PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_Z16_UNORM, PIPE_RASTER_HALF_PIXEL_CENTER);
    pipe_raster_desc r{};
    r.flags = PIPE_RASTER_HALF_PIXEL_CENTER;  // depth clip off
    void *rs = g.pipe->new_raster_state(g.pipe, &r);
    g.states.push_back(rs);
    g.pipe->use_raster_state(g.pipe, rs);
    // The first triple scales and the second translates, so x and y span 0 to 8 and the far plane
    // lies at 0.5 + 0.25 = 0.75.
    pipe_viewport_transform vp{{4, 4, 0.25f}, {4, 4, 0.5f}};
    g.pipe->set_viewport_transforms(g.pipe, 0, 1, &vp);
    pipe_depth_stencil_alpha_desc dz{};
    dz.depth = depth_word(PIPE_FUNC_ALWAYS, true);
    g.dsa(dz);
    g.pipe->clear_buffers(g.pipe, PIPE_CLEAR_DEPTH, zero, 0.0, 0);
    // Without the clamp, 0.9 would be stored as 58981. The buffer was cleared to 0, so the value
    // read must come from this draw.
    g.cover(0.9f, kWhite);
    const auto z = g.read(g.zsbuf->texture);
    EXPECT_EQ(z[0] | z[1] << 8, 49151);  // 0.75 x 65535, truncated
}

// ---- blending ----

struct blend_case {
    uint32_t eq, src, dst;
    float expected[4];
};

// S is drawn as the source, D is cleared in as the destination and C is set as the blend constant.
// Within each of them the four channels differ, so a factor taken from the wrong channel shows up.
const float S[4] = {0.8f, 0.4f, 0.2f, 0.6f};
const float D[4] = {0.5f, 0.25f, 1.0f, 0.3f};
const float C[4] = {0.1f, 0.9f, 0.5f, 0.2f};

// Reference value of one blend factor for channel c, where 3 is alpha. It is written separately
// from the driver so that the two can be compared.
float frgb(uint32_t code, int c, const float *s, const float *d, bool source) {
    const bool a = c == 3;
    switch (code) {
    case 1: return 1;
    case 2: return a ? s[3] : s[c];
    case 3: return s[3];
    case 4: return d[3];
    case 5: return a ? d[3] : d[c];
    // The saturating factor: with S and D it is min(0.6, 1 - 0.3) = 0.6 for the colour channels
    // and 1 for alpha.
    case 6: return a ? 1 : std::min(s[3], 1 - d[3]);
    case 7: return a ? C[3] : C[c];
    case 8: return C[3];
    case 17: return 0;
    case 18: return 1 - (a ? s[3] : s[c]);
    case 19: return 1 - s[3];
    case 20: return 1 - d[3];
    case 21: return 1 - (a ? d[3] : d[c]);
    case 23: return 1 - (a ? C[3] : C[c]);
    case 24: return 1 - C[3];
    // Code 0 ends here. It counts as 0 on the source side and 1 on the destination side, which is
    // why the caller has to say which side it asks for.
    default: return source ? 0.0f : 1.0f;
    }
}

TEST(RastelloBlend, EveryEquationAndFactor) {
    const uint32_t factors[] = {1, 2, 3, 4, 5, 6, 7, 8, 17, 18, 19, 20, 21, 23, 24, 0};
    for (uint32_t eq = 0; eq < 5; ++eq)
        for (uint32_t src : factors) {
            // Running every pair would take 256 draws per equation, so each source factor gets one
            // destination factor that shifts with the equation. For equation 0 and source 1 the
            // index is 7, which is factor 8. Equations 0 and 1 together already reach all sixteen
            // entries as destination.
            const uint32_t dst = factors[(src * 7 + eq) % 16];
            frag_fixture f(PIPE_FORMAT_R32G32B32A32_FLOAT);
            f.pipe->set_blend_constant(f.pipe, C);
            pipe_blend_desc b{};
            uint32_t rt = pipe_bits_set(0, PIPE_BLEND_RT_ENABLE, 1);
            rt = pipe_bits_set(rt, PIPE_BLEND_RT_RGB_FUNC, eq);
            rt = pipe_bits_set(rt, PIPE_BLEND_RT_ALPHA_FUNC, eq);
            rt = pipe_bits_set(rt, PIPE_BLEND_RT_RGB_SRC, src);
            rt = pipe_bits_set(rt, PIPE_BLEND_RT_ALPHA_SRC, src);
            rt = pipe_bits_set(rt, PIPE_BLEND_RT_RGB_DST, dst);
            rt = pipe_bits_set(rt, PIPE_BLEND_RT_ALPHA_DST, dst);
            b.rt[0] = pipe_bits_set(rt, PIPE_BLEND_RT_COLORMASK, 0xF);
            f.blend(b);
            f.clear_color(D);
            f.cover(0.5f, S);
            const auto px = f.read(f.cbuf->texture);
            float got[4];
            // Pixel (3, 3) starts at byte (3 x 8 + 3) x 16 = 432, with four floats per pixel.
            memcpy(got, &px[(3 * N + 3) * 16], 16);
            for (int c = 0; c < 4; ++c) {
                const float st = S[c] * frgb(src, c, S, D, true), dt = D[c] * frgb(dst, c, S, D, false);
                // Equations 0 to 4 are add, source minus destination, destination minus source,
                // minimum and maximum. The last two also work on the weighted terms, unlike
                // OpenGL, where they ignore the factors. For equation 0 with source factor 1 and
                // destination factor 8, red is 0.8 x 1 + 0.5 x 0.2 = 0.9.
                const float want = eq == 0 ? st + dt : eq == 1 ? st - dt : eq == 2 ? dt - st : eq == 3 ? std::min(st, dt) : std::max(st, dt);
                EXPECT_NEAR(got[c], want, 1e-6f) << "eq " << eq << " src " << src << " dst " << dst << " channel " << c;
            }
        }
}

TEST(RastelloBlend, DualSourceFactors) {
    const struct {
        uint32_t src, dst;
        float want;  // red, with S = 0.8, S1 = (0.25, ..., 0.5), D = 0.5
    } cases[] = {
        {9, 17, 0.8f * 0.25f},               // S1.rgb
        {10, 17, 0.8f * 0.5f},               // S1a
        {1, 25, 0.8f + 0.5f * 0.75f},        // 1 - S1.rgb
        {1, 26, 0.8f + 0.5f * 0.5f},         // 1 - S1a
    };
    for (const auto &c : cases) {
        frag_fixture f(PIPE_FORMAT_R32G32B32A32_FLOAT);
        // The second output is a constant that feeds the factors and is not written to a buffer of
        // its own. Codes 9, 10, 25 and 26 are the ones the reference function above does not
        // cover.
        f.fragment_shader("FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nDCL OUT[1], COLOR[1]\n"
                          "IMM[0] FLT32 {0.25, 0.25, 0.25, 0.5}\nMOV OUT[0], IN[0]\nMOV OUT[1], IMM[0]\nEND");
        pipe_blend_desc b{};
        uint32_t rt = pipe_bits_set(0, PIPE_BLEND_RT_ENABLE, 1);
        rt = pipe_bits_set(pipe_bits_set(rt, PIPE_BLEND_RT_RGB_SRC, c.src), PIPE_BLEND_RT_ALPHA_SRC, c.src);
        rt = pipe_bits_set(pipe_bits_set(rt, PIPE_BLEND_RT_RGB_DST, c.dst), PIPE_BLEND_RT_ALPHA_DST, c.dst);
        b.rt[0] = pipe_bits_set(rt, PIPE_BLEND_RT_COLORMASK, 0xF);
        f.blend(b);
        f.clear_color(D);
        f.cover(0.5f, S);
        const auto px = f.read(f.cbuf->texture);
        float got;
        // Only red is compared. The third case expects 1.175, which a normalised target could not
        // hold.
        memcpy(&got, &px[(2 * N + 2) * 16], 4);
        EXPECT_NEAR(got, c.want, 1e-6f) << c.src << " " << c.dst;
    }
}

TEST(RastelloBlend, ColourZeroToEveryBufferWithIndependentBlending) {
    rastello_fixture f;
    pipe_resource *a = f.texture(PIPE_FORMAT_R32G32B32A32_FLOAT, N, N), *b = f.texture(PIPE_FORMAT_R32G32B32A32_FLOAT, N, N);
    pipe_surface *sa = f.surface(a), *sb = f.surface(b);
    pipe_framebuffer_desc fb{};
    fb.width = fb.height = N;
    fb.nr_cbufs = 2;
    fb.cbufs[0] = sa;
    fb.cbufs[1] = sb;
    f.pipe->set_render_targets(f.pipe, &fb);
    f.raster(PIPE_RASTER_HALF_PIXEL_CENTER);
    f.fragment_shader("FRAG\nPROPERTY FS_COLOR0_WRITES_ALL_CBUFS 1\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\n"
                      "MOV OUT[0], IN[0]\nEND");
    pipe_blend_desc bd{};
    // This bit makes the second buffer use rt[1] instead of sharing rt[0].
    bd.header = pipe_bits_set(0, PIPE_BLEND_INDEPENDENT, 1);
    bd.rt[0] = pipe_bits_set(0, PIPE_BLEND_RT_COLORMASK, 0xF);
    // The equation fields stay 0, which is add. With all four factors set to 1 below, buffer 1
    // gets 0.5 + 0.25 = 0.75, while rt[0] has blending off and simply stores 0.5.
    uint32_t add = pipe_bits_set(0, PIPE_BLEND_RT_ENABLE, 1);
    for (pipe_bits fld : {PIPE_BLEND_RT_RGB_SRC, PIPE_BLEND_RT_RGB_DST, PIPE_BLEND_RT_ALPHA_SRC, PIPE_BLEND_RT_ALPHA_DST})
        add = pipe_bits_set(add, fld, 1);
    bd.rt[1] = pipe_bits_set(add, PIPE_BLEND_RT_COLORMASK, 0xF);
    f.blend(bd);
    const uint32_t quarter[4] = {clear_word(0.25f), clear_word(0.25f), clear_word(0.25f), clear_word(0.25f)};
    f.pipe->clear_buffers(f.pipe, PIPE_CLEAR_COLOR, quarter, 0, 0);
    const float c[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    f.cover(N, 0.5f, c);
    const auto pa = f.read(a), pb = f.read(b);
    float ra, rb;
    memcpy(&ra, &pa[0], 4);
    memcpy(&rb, &pb[0], 4);
    EXPECT_EQ(ra, 0.5f);   // buffer 0 replaced
    EXPECT_EQ(rb, 0.75f);  // buffer 1 blended with its own entry against colour 0
    pipe_framebuffer_desc none{};
    f.pipe->set_render_targets(f.pipe, &none);
    for (pipe_surface *s : {sa, sb}) pipe_surface_set_ref(&s, nullptr);
    for (pipe_resource *r : {a, b}) pipe_resource_set_ref(&r, nullptr);
}

TEST(RastelloBlend, LogicOperations) {
    // In binary these are 11001000 and 10010110. Bits 7 to 4 hold all four pairings of a source
    // and a destination bit, so the sixteen operations give sixteen different results.
    const uint8_t s = 0xC8, d = 0x96;  // 200 / 255 and 150 / 255
    // The index is the operation number. Operation 6, for example, is exclusive or and gives 0x5E,
    // 10 keeps the destination and 12 copies the source.
    const uint8_t want[16] = {0x00, uint8_t(~(s | d)), uint8_t(~s & d), uint8_t(~s), uint8_t(s & ~d), uint8_t(~d),
                              uint8_t(s ^ d), uint8_t(~(s & d)), uint8_t(s & d), uint8_t(~(s ^ d)), d, uint8_t(~s | d),
                              s, uint8_t(s | ~d), uint8_t(s | d), 0xFF};
    for (uint32_t op = 0; op < 16; ++op) {
        frag_fixture f(PIPE_FORMAT_R8G8B8A8_UNORM);
        pipe_blend_desc b{};
        b.header = pipe_bits_set(pipe_bits_set(0, PIPE_BLEND_LOGICOP_ENABLE, 1), PIPE_BLEND_LOGICOP_FUNC, op);
        b.rt[0] = pipe_bits_set(0, PIPE_BLEND_RT_COLORMASK, 0xF);
        f.blend(b);
        // Dividing by 255 makes the conversion to 8 bits give back exactly these two bytes, in the
        // clear as well as in the draw.
        const float dv[4] = {d / 255.0f, d / 255.0f, d / 255.0f, d / 255.0f}, sv[4] = {s / 255.0f, s / 255.0f, s / 255.0f, s / 255.0f};
        f.clear_color(dv);
        f.cover(0.5f, sv);
        EXPECT_EQ(f.pixel32(f.cbuf->texture, 1, 1) & 0xFF, want[op]) << "op " << op;
    }
    // On a float buffer the logic op writes the colour unchanged.
    frag_fixture g(PIPE_FORMAT_R32G32B32A32_FLOAT);
    pipe_blend_desc b{};
    // Operation 0 would write zero, so finding the source's red unchanged shows that it was not
    // applied.
    b.header = pipe_bits_set(pipe_bits_set(0, PIPE_BLEND_LOGICOP_ENABLE, 1), PIPE_BLEND_LOGICOP_FUNC, 0);
    b.rt[0] = pipe_bits_set(0, PIPE_BLEND_RT_COLORMASK, 0xF);
    g.blend(b);
    g.cover(0.5f, S);
    const auto px = g.read(g.cbuf->texture);
    float got;
    memcpy(&got, &px[0], 4);
    EXPECT_EQ(got, S[0]);
}

TEST(RastelloBlend, WriteMaskAndRebase) {
    frag_fixture f(PIPE_FORMAT_R8G8B8A8_UNORM);
    pipe_blend_desc b{};
    b.rt[0] = pipe_bits_set(0, PIPE_BLEND_RT_COLORMASK, 0x5);  // red and blue
    f.blend(b);
    const float zero[4] = {0, 0, 0, 0};
    f.clear_color(zero);
    f.cover(0.5f, kWhite);
    // Mask bits 0 and 2 let red and blue through. Green and alpha keep the cleared 0.
    EXPECT_EQ(f.pixel32(f.cbuf->texture, 0, 0), 0x00FF00FFu);
    frag_fixture l(PIPE_FORMAT_L8A8_UNORM);
    // Luminance is taken from red, 0.2 x 255 = 51, and alpha is 0.4 x 255 = 102. Green and blue
    // are set far from red so that using either would be noticed.
    const float c[4] = {0.2f, 0.9f, 0.9f, 0.4f};
    l.cover(0.5f, c);
    const auto px = l.read(l.cbuf->texture);
    EXPECT_EQ(px[0], 51);
    EXPECT_EQ(px[1], 102);
}

}  // namespace
