// Tests of the texture fragment-shader variant: the fixed-function texture programs run
// without the machine and give its bits through every kind of sampler state; every other
// program keeps the machine.
#include "rastello_test_util.h"

#include <limits>
#include <string>

#include "pipe/format/u_format_conv.h"
#include "pipe/zirc/zirc_interp.h"
#include "pipe/zirc/zirc_test_util.h"

namespace {

// The generator's programs for a 2-D texture with GL_MODULATE and GL_REPLACE.
constexpr const char *MODULATE =
    "FRAG\nPROPERTY FS_COLOR0_WRITES_ALL_CBUFS 1\nDCL IN[0], COLOR, COLOR\nDCL IN[1], GENERIC[0], PERSPECTIVE\n"
    "DCL OUT[0], COLOR\nDCL SAMP[0]\nDCL SVIEW[0], 2D, FLOAT\nDCL TEMP[0], LOCAL\n"
    "MOV TEMP[0].xy, IN[1].xyyy\nMOV TEMP[0].w, IN[1].wwww\nTXP TEMP[0], TEMP[0], SAMP[0], 2D\n"
    "MUL TEMP[0], TEMP[0], IN[0]\nMOV OUT[0], TEMP[0]\nEND";
// GL_MODULATE with the current colour (no colour array): a constant register.
constexpr const char *MODULATE_CONSTANT =
    "FRAG\nPROPERTY FS_COLOR0_WRITES_ALL_CBUFS 1\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\n"
    "DCL SAMP[0]\nDCL SVIEW[0], 2D, FLOAT\nDCL CONST[1..4]\nDCL TEMP[0], LOCAL\n"
    "MOV TEMP[0].xy, IN[0].xyyy\nMOV TEMP[0].w, IN[0].wwww\nTXP TEMP[0], TEMP[0], SAMP[0], 2D\n"
    "MUL TEMP[0], TEMP[0], CONST[4]\nMOV OUT[0], TEMP[0]\nEND";
constexpr const char *REPLACE =
    "FRAG\nPROPERTY FS_COLOR0_WRITES_ALL_CBUFS 1\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\n"
    "DCL SAMP[0]\nDCL SVIEW[0], 2D, FLOAT\nDCL TEMP[0], LOCAL\n"
    "MOV TEMP[0].xy, IN[0].xyyy\nMOV TEMP[0].w, IN[0].wwww\nTXP TEMP[0], TEMP[0], SAMP[0], 2D\n"
    "MOV OUT[0], TEMP[0]\nEND";

struct texture_fixture : rastello_fixture {
    rastello_stage_sampler *ss = ctx->stage_samplers[PIPE_SHADER_FRAGMENT];
    std::vector<pipe_sampler_view *> views;
    std::vector<zirc_token> tokens;
    rastello_shader shader{};
    rastello_fs_variant *v = nullptr;
    zirc_interp *m = zirc_interp_new();
    zirc_plane_coef coefs[RASTELLO_SETUP_MAX_INPUTS]{};
    zirc_plane_coef pos{};
    // Six registers of constant buffer 0; the last one only partly inside the buffer's size.
    float constants[23] = {0.1f, 0.2f, 0.3f, 0.4f, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 0.7f, 0.35f, 0.9f, 0.6f, 5, 6, 7};

    ~texture_fixture() {
        if (v) v->destroy(v, m);
        zirc_interp_free(m);
        pipe->bind_sampler_views(pipe, PIPE_SHADER_FRAGMENT, 0, 4, nullptr);
        pipe->use_sampler_states(pipe, PIPE_SHADER_FRAGMENT, 0, 4, nullptr);
        for (pipe_sampler_view *&w : views) pipe_sampler_view_set_ref(&w, nullptr);
    }
    void program(const char *text) {
        if (v) v->destroy(v, m);
        bool ok = false;
        tokens = zirc_test_assemble(text, &ok);
        ASSERT_TRUE(ok) << text;
        shader.tokens = tokens.data();
        shader.variants = nullptr;
        v = rastello_find_fs_variant(&shader, false);
        ASSERT_NE(v, nullptr);
        v->prepare(v, m, &ss->base);
        zirc_interp_set_plane_coefs(m, coefs, RASTELLO_SETUP_MAX_INPUTS);
        const void *buffers[ZIRC_INTERP_CONST_BUFFERS] = {constants};
        uint32_t sizes[ZIRC_INTERP_CONST_BUFFERS] = {sizeof constants};
        zirc_interp_set_constants(m, buffers, sizes);
    }
    // A texture whose bytes (or floats) follow a pattern, bound with a sampler at slot.
    void bind(uint32_t slot, pipe_format format, pipe_texture_target target, uint32_t w, uint32_t h, uint8_t last_level,
              uint32_t word) {
        pipe_resource *r = texture(format, w, h, PIPE_BIND_SAMPLER_VIEW, target, 1, last_level);
        const uint32_t bpp = util_format_get_blocksize(format);
        for (uint32_t l = 0; l <= last_level; ++l) {
            const uint32_t lw = std::max(1u, w >> l), lh = std::max(1u, h >> l);
            pipe_mapping *mp = nullptr;
            const pipe_region box{0, 0, 0, int32_t(lw), int32_t(lh), 1};
            auto *p = static_cast<uint8_t *>(pipe->map_resource(pipe, r, l, PIPE_MAP_WRITE, &box, &mp));
            for (uint32_t y = 0; y < lh; ++y)
                for (uint32_t x = 0; x < lw * bpp; x += bpp == 16 ? 4 : 1) {
                    uint8_t *b = p + y * mp->stride + x;
                    const float value = float((x * 7 + y * 13 + l) % 17) / 16.0f - 0.25f;  // past [0, 1] too
                    if (bpp == 16) memcpy(b, &value, 4);
                    else *b = uint8_t((x * 37 + y * 101 + l * 59) % 251);
                }
            pipe->unmap_resource(pipe, mp);
        }
        pipe_sampler_view t{};
        t.target = target;
        t.format = format;
        t.u.tex.last_level = last_level;
        t.swizzle = PIPE_SWIZZLE_IDENTITY;
        pipe_sampler_view *view = pipe->new_sampler_view(pipe, r, &t);
        views.push_back(view);
        pipe->bind_sampler_views(pipe, PIPE_SHADER_FRAGMENT, slot, 1, &view);
        pipe_resource_set_ref(&r, nullptr);
        pipe_sampler_desc d{};
        d.word = word;
        d.max_lod = 1000;
        d.min_lod = -1000;
        void *s = pipe->new_sampler_state(pipe, &d);
        states.push_back(s);
        pipe->use_sampler_states(pipe, PIPE_SHADER_FRAGMENT, slot, 1, &s);
        ss->samplers[slot] = static_cast<rastello_sampler *>(s);  // the derived-state update copies it later
    }
    rastello_quad quad(int32_t x0, int32_t y0) const { return rastello_test_quad(x0, y0, &pos, coefs); }
    // Planes for every input register: a colour past [0, 1], coordinates over several
    // repeats, and a divisor q in w that is 1, or varies and reaches 0 in a lane.
    void planes(bool unit_q, bool unit_w) {
        rastello_test_input_planes(coefs);
        for (uint32_t r = 0; r < 4; ++r) {
            coefs[r].a0[3] = unit_q ? 1.0f : 0.0f;
            coefs[r].dadx[3] = unit_q ? 0.0f : 0.5f;
            coefs[r].dady[3] = unit_q ? 0.0f : 0.25f;
        }
        pos.a0[3] = unit_w ? 1.0f : 1.25f;
        pos.dadx[3] = unit_w ? 0.0f : 0.0173f;
        pos.dady[3] = unit_w ? 0.0f : -0.0091f;
    }
};

uint32_t sampler_word(uint32_t wrap, uint32_t filter, uint32_t mip, bool normalized = true) {
    uint32_t w = pipe_bits_set(0, PIPE_SAMPLER_WRAP_S, wrap);
    w = pipe_bits_set(w, PIPE_SAMPLER_WRAP_T, wrap);
    w = pipe_bits_set(w, PIPE_SAMPLER_MIN_FILTER, filter);
    w = pipe_bits_set(w, PIPE_SAMPLER_MAG_FILTER, filter);
    w = pipe_bits_set(w, PIPE_SAMPLER_MIP_FILTER, mip);
    return pipe_bits_set(w, PIPE_SAMPLER_NORMALIZED_COORDS, normalized);
}

// The runs of the texture variant this processor can execute: the portable one, and the
// AVX2 one where the processor has it.
std::vector<rastello_fs_run_fn> texture_runs() {
    std::vector<rastello_fs_run_fn> runs{rastello_fs_texture_run};
#if RASTELLO_FS_TEXTURE_AVX2
    if (rastello_fs_texture_run_for_cpu() == rastello_fs_texture_run_avx2) runs.push_back(rastello_fs_texture_run_avx2);
#endif
    return runs;
}

// The batch runs of the texture variant this processor can execute.
std::vector<rastello_fs_batch_fn> texture_batches() {
    std::vector<rastello_fs_batch_fn> batches{rastello_fs_texture_batch};
#if RASTELLO_FS_TEXTURE_AVX2
    if (rastello_fs_texture_batch_for_cpu() == rastello_fs_texture_batch_avx2) batches.push_back(rastello_fs_texture_batch_avx2);
#endif
    return batches;
}

// A batch of one primitive's quads, as the setup gives them: whole ones in a row (taken two
// at a time where they can be), part ones, empty ones (the first one too), an odd count.
struct batch_quads {
    static constexpr uint32_t N = 11;
    rastello_quad q[N];
    rastello_quad *ptr[N];
    static constexpr uint32_t masks[2][N] = {{15, 15, 15, 15, 15, 5, 15, 0, 15, 12, 15}, {0, 15, 15, 5, 15, 15, 0, 0, 15, 12, 0}};
    batch_quads(const texture_fixture &f, int32_t x, int32_t y, uint32_t kind = 0) {
        for (uint32_t i = 0; i < N; ++i) {
            q[i] = f.quad(x + int32_t(2 * i), y + int32_t(i / 6) * 2);
            q[i].mask = masks[kind][i];
            ptr[i] = &q[i];
        }
    }
};

// The colour planes of every register but the coordinate's made the same everywhere (the
// steps zero; a0 -0 in one channel when signed_zero, which the steps' zeros turn into +0).
void flat_colour_planes(texture_fixture &f, bool signed_zero) {
    for (uint32_t r = 0; r < 4; ++r) {
        if (r == f.v->texture.coord_reg) continue;
        for (uint32_t c = 0; c < 4; ++c) f.coefs[r].dadx[c] = f.coefs[r].dady[c] = c == 1 ? -0.0f : 0.0f;
        if (signed_zero) f.coefs[r].a0[2] = -0.0f;
    }
}

// Texture programs: the variant's runs and the machine give the same colour bits for every
// sampler path (direct 8-bit repeat and clamp, float texels, mipmaps, an empty unit), with a
// divisor of 1 and a varying one, flat and smooth colour, w of 1 and not.
TEST(RastelloFsTexture, TextureProgramsGiveTheMachinesBits) {
    const char *const programs[] = {
        MODULATE,
        REPLACE,
        // other registers, interpolation modes, unit and a rectangle target
        "FRAG\nDCL IN[1], GENERIC[1], CONSTANT\nDCL IN[3], GENERIC[0], LINEAR\nDCL OUT[2], COLOR\nDCL SAMP[1]\n"
        "DCL TEMP[0..2]\nMOV TEMP[2].xy, IN[3].xyyy\nMOV TEMP[2].w, IN[3].wwww\nTXP TEMP[2], TEMP[2], SAMP[1], RECT\n"
        "MUL TEMP[2], TEMP[2], IN[1]\nMOV OUT[2], TEMP[2]\nEND",
        MODULATE_CONSTANT,
        // a constant partly past the buffer's end, and one wholly past it: those words read 0
        "FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL OUT[0], COLOR\nDCL SAMP[0]\nDCL TEMP[0]\n"
        "MOV TEMP[0].xy, IN[0].xyyy\nMOV TEMP[0].w, IN[0].wwww\nTXP TEMP[0], TEMP[0], SAMP[0], 2D\n"
        "MUL TEMP[0], TEMP[0], CONST[5]\nMOV OUT[0], TEMP[0]\nEND",
        "FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL OUT[0], COLOR\nDCL SAMP[0]\nDCL TEMP[0]\n"
        "MOV TEMP[0].xy, IN[0].xyyy\nMOV TEMP[0].w, IN[0].wwww\nTXP TEMP[0], TEMP[0], SAMP[0], 2D\n"
        "MUL TEMP[0], TEMP[0], CONST[9]\nMOV OUT[0], TEMP[0]\nEND",
    };
    const uint32_t linear = PIPE_TEX_FILTER_LINEAR, nearest = PIPE_TEX_FILTER_NEAREST;
    const struct {
        pipe_format format;
        uint32_t w, h;
        uint8_t last_level;
        uint32_t word;
        bool bound;
    } textures[] = {
        {PIPE_FORMAT_R8G8B8A8_UNORM, 64, 32, 0, sampler_word(PIPE_TEX_WRAP_REPEAT, linear, PIPE_TEX_MIPFILTER_NONE), true},
        {PIPE_FORMAT_B8G8R8A8_UNORM, 20, 12, 0, sampler_word(PIPE_TEX_WRAP_CLAMP_TO_EDGE, nearest, PIPE_TEX_MIPFILTER_NONE),
         true},
        {PIPE_FORMAT_R8G8B8A8_UNORM, 16, 16, 3, sampler_word(PIPE_TEX_WRAP_REPEAT, linear, PIPE_TEX_MIPFILTER_LINEAR), true},
        {PIPE_FORMAT_R32G32B32A32_FLOAT, 8, 8, 0, sampler_word(PIPE_TEX_WRAP_MIRROR_REPEAT, linear, PIPE_TEX_MIPFILTER_NONE),
         true},
        {PIPE_FORMAT_R8G8B8A8_UNORM, 8, 8, 0, sampler_word(PIPE_TEX_WRAP_CLAMP_TO_EDGE, linear, PIPE_TEX_MIPFILTER_NONE, false),
         true},
        {PIPE_FORMAT_R8G8B8A8_UNORM, 8, 8, 0, 0, false},
    };
    for (const char *text : programs) {
        for (const auto &tex : textures) {
            texture_fixture f;
            const uint32_t slot = strstr(text, "SAMP[1]") ? 1 : 0;
            const pipe_texture_target target = strstr(text, "RECT") ? PIPE_TARGET_RECT : PIPE_TARGET_2D;
            if (tex.bound) f.bind(slot, tex.format, target, tex.w, tex.h, tex.last_level, tex.word);
            f.program(text);
            ASSERT_EQ(f.v->run, rastello_fs_texture_run_for_cpu()) << text;
            for (const rastello_fs_run_fn fast_run : texture_runs()) {
                for (int unit_q = 0; unit_q < 2; ++unit_q)
                    for (int unit_w = 0; unit_w < 2; ++unit_w)
                        for (int flat = 0; flat < 2; ++flat) {
                            f.planes(unit_q, unit_w);
                            f.m->flat_color_interp = uint8_t(flat);
                            for (const auto &at : {std::pair{0, 0}, std::pair{6, 2}, std::pair{118, 254}, std::pair{-4, 30}}) {
                                rastello_quad fast = f.quad(at.first, at.second), run = fast;
                                EXPECT_TRUE(fast_run(f.v, f.m, &fast));
                                EXPECT_TRUE(rastello_fs_run_interpreted(f.v, f.m, &run));
                                EXPECT_EQ(memcmp(fast.color, run.color, sizeof(run.color)), 0)
                                    << text << "\nformat " << tex.format << " levels " << int(tex.last_level) << " q "
                                    << unit_q << " w " << unit_w << " flat " << flat << " at " << at.first << "," << at.second;
                                EXPECT_EQ(fast.mask, 0xFu);
                            }
                        }
                // Batches: each quad with pixels as the machine colours it, kept in order,
                // the first one always; planes that vary, that are the same everywhere, and
                // the same but for a -0.
                for (const rastello_fs_batch_fn batch : texture_batches())
                    for (int unit_q = 0; unit_q < 2; ++unit_q)
                        for (int unit_w = 0; unit_w < 2; ++unit_w)
                            for (int colour = 0; colour < 6; ++colour) {
                                f.planes(unit_q, unit_w);
                                if (colour % 3) flat_colour_planes(f, colour % 3 == 2);
                                batch_quads fast(f, 6, 2, colour / 3), run(f, 6, 2, colour / 3);
                                rastello_quad *kept[batch_quads::N];
                                const uint32_t n = batch(f.v, f.m, fast.ptr, batch_quads::N, kept);
                                uint32_t want = 0;
                                for (uint32_t i = 0; i < batch_quads::N; ++i) {
                                    const bool alive = run.q[i].mask && rastello_fs_run_interpreted(f.v, f.m, &run.q[i]);
                                    if (!alive && i != 0) continue;
                                    ASSERT_LT(want, n) << text;
                                    EXPECT_EQ(kept[want++], fast.ptr[i]) << text;
                                    if (alive) {
                                        EXPECT_EQ(memcmp(fast.q[i].color, run.q[i].color, sizeof(run.q[i].color)), 0)
                                            << text << "\nformat " << tex.format << " q " << unit_q << " w " << unit_w
                                            << " colour " << colour << " quad " << i;
                                    }
                                }
                                EXPECT_EQ(n, want) << text;
                            }
                // A quad with no pixel left is reported dead, as by the machine.
                rastello_quad empty = f.quad(2, 2);
                empty.mask = 0;
                EXPECT_FALSE(fast_run(f.v, f.m, &empty));
                // Without a plane record for each input the machine runs.
                zirc_interp_set_plane_coefs(f.m, f.coefs, 1);
                f.planes(true, true);
                rastello_quad few = f.quad(4, 4), run = few;
                EXPECT_TRUE(fast_run(f.v, f.m, &few));
                EXPECT_TRUE(rastello_fs_run_interpreted(f.v, f.m, &run));
                EXPECT_EQ(memcmp(few.color, run.color, sizeof(run.color)), 0) << text;
                zirc_interp_set_plane_coefs(f.m, f.coefs, RASTELLO_SETUP_MAX_INPUTS);
            }
        }
    }
}

// The packed RGBA8 and BGRA8 buffers the fused run blends into.
struct packed_buffer {
    pipe_format format;
    uint32_t order, shift[4];  // of red, green, blue and alpha in a pixel word
};
constexpr packed_buffer PACKED_BUFFERS[] = {{PIPE_FORMAT_R8G8B8A8_UNORM, RASTELLO_PACKED8_RGBA, {0, 8, 16, 24}},
                                            {PIPE_FORMAT_B8G8R8A8_UNORM, RASTELLO_PACKED8_BGRA, {16, 8, 0, 24}}};

// Runs the fused run over the quads of fast into the first tile of f's buffer and checks that
// each pixel a quad covers holds the GL blend (mode, a rastello_blend8_mode) of the machine's
// colour for it (clamped to [0, 1]) with the pixel before, s * as + d * (1 - as) or s + d at
// most 1, or s alone, stored rounded to 8 bits, and that every other pixel keeps its bytes.
// The run keeps the record of columns it is given, a new one each time (made before the run,
// as the shade stage makes it). may_decline: the run may leave the batch to the stages, and
// then no pixel changes.
void expect_fused_blend(texture_fixture &f, rastello_fs_blend8_fn fused, const packed_buffer &buf, uint32_t mode,
                        batch_quads &fast, batch_quads &run, const std::string &what, bool may_decline = false) {
    rastello_tile_cache *tc = f.ctx->cbuf_cache[0];
    ASSERT_EQ(tc->packed8.order, buf.order);
    uint32_t(*px)[RASTELLO_TILE_SIZE] = rastello_tile_pixels8(rastello_tile_cache_get(tc, 0, 0, 0));
    uint32_t before[8][32];
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 32; ++x) px[y][x] = before[y][x] = (x * 2654435761u) ^ (y * 40503u);
    rastello_fs_texture_found found{};
    rastello_fs_texture_columns *columns = rastello_new_fs_texture_columns();
    const bool ran = fused(f.v, f.m, fast.ptr, batch_quads::N, tc, buf.order, mode, &found, columns);
    rastello_free_fs_texture_columns(columns);
    ASSERT_TRUE(ran || may_decline) << what;
    uint32_t want[8][32];
    memcpy(want, before, sizeof want);
    for (rastello_quad &q : run.q) {
        if (!ran) break;
        if (!q.mask || !rastello_fs_run_interpreted(f.v, f.m, &q)) continue;
        for (uint32_t l = 0; l < 4; ++l) {
            if (!(q.mask & (1u << l))) continue;
            uint32_t &w = want[q.y0 + l / 2][q.x0 + l % 2];
            float s[4], d[4];
            for (int c = 0; c < 4; ++c) {
                const float v = q.color[0][c][l];
                s[c] = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;  // NaN gives 0
                d[c] = util_unorm8_to_float(uint8_t(w >> buf.shift[c]));
            }
            uint32_t out = 0;
            for (int c = 0; c < 4; ++c) {
                const float r = mode == RASTELLO_BLEND8_ALPHA ? s[c] * s[3] + d[c] * (1.0f - s[3])
                                : mode == RASTELLO_BLEND8_STORE ? s[c]
                                                                : s[c] + d[c];
                out |= uint32_t(util_float_to_unorm8(r < 1.0f ? r : 1.0f)) << buf.shift[c];
            }
            w = out;
        }
    }
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            EXPECT_EQ(px[y][x], want[y][x]) << what << " mode " << mode << (ran ? "" : " declined") << " at " << x << "," << y;
}

// The batch run blended (or stored) straight into the packed tiles of RGBA8 and BGRA8 buffers,
// for colours from a plane, the same everywhere (also with a -0), from a constant, and none
// (GL_REPLACE).
TEST(RastelloFsTexture, BlendedBatchesStoreTheBlendOfTheMachinesColours) {
    const rastello_fs_blend8_fn fused = rastello_fs_texture_blend8_for_cpu();
    if (!fused) GTEST_SKIP() << "no fused run on this processor";
    const uint32_t linear = PIPE_TEX_FILTER_LINEAR, nearest = PIPE_TEX_FILTER_NEAREST;
    const struct {
        pipe_format format;
        uint32_t w, h, word;
    } textures[] = {
        {PIPE_FORMAT_R8G8B8A8_UNORM, 64, 32, sampler_word(PIPE_TEX_WRAP_REPEAT, linear, PIPE_TEX_MIPFILTER_NONE)},
        {PIPE_FORMAT_B8G8R8A8_UNORM, 16, 8, sampler_word(PIPE_TEX_WRAP_REPEAT, nearest, PIPE_TEX_MIPFILTER_NONE)},
    };
    for (const packed_buffer &buf : PACKED_BUFFERS)
        for (const auto &tex : textures)
            for (const char *text : {MODULATE, MODULATE_CONSTANT, REPLACE})
                for (const uint32_t mode : {RASTELLO_BLEND8_ALPHA, RASTELLO_BLEND8_ADD, RASTELLO_BLEND8_STORE})
                    for (int colour = 0; colour < 6; ++colour) {
                        texture_fixture f;
                        f.framebuffer(buf.format, 64, 64);
                        f.bind(0, tex.format, PIPE_TARGET_2D, tex.w, tex.h, 0, tex.word);
                        f.program(text);
                        ASSERT_EQ(f.v->run_blend8, fused);
                        f.planes(true, true);
                        if (colour % 3) flat_colour_planes(f, colour % 3 == 2);
                        batch_quads fast(f, 6, 2, colour / 3), run(f, 6, 2, colour / 3);
                        // The plain store takes only colours in [+0, 1], leaving others to the stages.
                        expect_fused_blend(f, fused, buf, mode, fast, run,
                                           "buffer " + std::to_string(buf.format) + " texture " + std::to_string(tex.format) +
                                               " " + text + " colour " + std::to_string(colour),
                                           mode == RASTELLO_BLEND8_STORE);
                    }
}

// The fused run over coordinates of every range: small ones, large ones just inside the
// bounds of the filters' floor (where a colour in [0, 1] lets the clamps go), ones past them
// and infinite or NaN ones, s along x only and t along y only (with zeros of either sign),
// with colours in [0, 1] (a constant and a flat plane, also 0 and 1) and past it, bilinear
// and nearest, partly covered quads: the machine's colours blended.
TEST(RastelloFsTexture, BlendedBatchesOfEveryCoordinateRange) {
    const rastello_fs_blend8_fn fused = rastello_fs_texture_blend8_for_cpu();
    if (!fused) GTEST_SKIP() << "no fused run on this processor";
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char *name;
        float a0, dadx, dady;  // of s; t takes the same times 0.75
        bool separable;        // s takes dady 0 and t dadx 0 (this sign of zero for both)
        float zero;
    } coords[] = {
        {"small", 0.013f, 0.0371f, -0.0293f, false, 0.0f},
        {"near the bound", 4194000.0f / 64.0f, 0.25f, -0.125f, false, 0.0f},
        {"negative near the bound", -4194000.0f / 64.0f, -0.25f, 0.5f, false, 0.0f},
        {"past the bound", 4194303.0f / 8.0f, 3.0f, 1.0f, false, 0.0f},
        {"huge", 3.0e30f, 1.0e29f, -2.0e29f, false, 0.0f},
        {"infinite", inf, 0.0f, 0.0f, false, 0.0f},
        {"NaN", nan, 0.1f, 0.1f, false, 0.0f},
        {"separable, magnified", 0.013f, 0.0371f, -0.0293f, true, 0.0f},
        {"separable, minified", 0.31f, 1.37f, 0.93f, true, -0.0f},
        {"separable, mirrored", 0.9f, -0.21f, -0.47f, true, -0.0f},
        {"separable, across the wrap", -0.02f, 0.0123f, 0.011f, true, 0.0f},
    };
    const struct {
        const char *name;
        float rgba[4];
    } colours[] = {{"in [0, 1]", {0.7f, 0.35f, 0.9f, 0.6f}}, {"0 and 1", {1.0f, 0.0f, 1.0f, 1.0f}},
                   {"past 1", {1.5f, 0.25f, 0.5f, 0.75f}},  {"negative", {0.5f, -0.25f, 0.5f, 0.4f}}};
    const uint32_t linear = PIPE_TEX_FILTER_LINEAR, nearest = PIPE_TEX_FILTER_NEAREST;
    const struct {
        pipe_format format;
        uint32_t w, h, word;
    } textures[] = {
        {PIPE_FORMAT_R8G8B8A8_UNORM, 64, 32, sampler_word(PIPE_TEX_WRAP_REPEAT, linear, PIPE_TEX_MIPFILTER_NONE)},
        {PIPE_FORMAT_B8G8R8A8_UNORM, 64, 32, sampler_word(PIPE_TEX_WRAP_REPEAT, linear, PIPE_TEX_MIPFILTER_NONE)},
        {PIPE_FORMAT_B8G8R8A8_UNORM, 16, 8, sampler_word(PIPE_TEX_WRAP_REPEAT, nearest, PIPE_TEX_MIPFILTER_NONE)},
    };
    for (const packed_buffer &buf : PACKED_BUFFERS)
        for (const auto &tex : textures)
            for (const auto &co : coords)
                for (const auto &col : colours)
                    for (const bool constant : {true, false})
                        for (const uint32_t mode : {RASTELLO_BLEND8_ALPHA, RASTELLO_BLEND8_ADD, RASTELLO_BLEND8_STORE}) {
                            texture_fixture f;
                            f.framebuffer(buf.format, 64, 64);
                            f.bind(0, tex.format, PIPE_TARGET_2D, tex.w, tex.h, 0, tex.word);
                            f.program(constant ? MODULATE_CONSTANT : MODULATE);
                            ASSERT_EQ(f.v->run_blend8, fused);
                            f.planes(true, true);
                            const uint32_t coord_reg = f.v->texture.coord_reg;
                            for (uint32_t c = 0; c < 2; ++c) {
                                const float scale = c ? 0.75f : 1.0f;
                                f.coefs[coord_reg].a0[c] = co.a0 * scale;
                                f.coefs[coord_reg].dadx[c] = co.dadx * scale;
                                f.coefs[coord_reg].dady[c] = co.dady * scale;
                                if (co.separable) (c ? f.coefs[coord_reg].dadx : f.coefs[coord_reg].dady)[c] = co.zero;
                            }
                            // The colour: constant register 4, or the colour input's plane made flat.
                            memcpy(&f.constants[16], col.rgba, sizeof col.rgba);
                            flat_colour_planes(f, false);
                            for (uint32_t r = 0; r < 4; ++r)
                                if (r != coord_reg) memcpy(f.coefs[r].a0, col.rgba, sizeof col.rgba);
                            batch_quads fast(f, 6, 2, 0), run(f, 6, 2, 0);
                            expect_fused_blend(f, fused, buf, mode, fast, run,
                                               std::string("coordinates ") + co.name + ", colour " + col.name +
                                                   (constant ? " constant" : " flat plane") + ", texture " +
                                                   std::to_string(tex.format) + " " + std::to_string(tex.w) + ", buffer " +
                                                   std::to_string(buf.format),
                                               mode == RASTELLO_BLEND8_STORE);
                        }
}

// Mipmapped RGBA8 and BGRA8 views through both mip filters, the quads' planes separable (the
// batches go by rows), at levels of detail from magnification to past the last level (exactly
// 0, 1 and 2 among them, decided by s or by t), for GL_REPLACE and a constant colour, written by
// every mode: the machine's colours. A level of detail at 1 give or take the rounding of a far
// coordinate's steps may choose different levels in one batch, which then goes to the stages
// untouched; so does one whose colour varies.
TEST(RastelloFsTexture, MipmappedBatchesByRowsGiveTheMachinesColours) {
    const rastello_fs_blend8_fn fused = rastello_fs_texture_blend8_for_cpu();
    if (!fused) GTEST_SKIP() << "no fused run on this processor";
    const struct {
        const char *name;
        float a0, texels_s, texels_t;  // level 0's texels a pixel along s (x) and t (y)
        bool may_decline;
    } lods[] = {
        {"magnified", 0.013f, 0.6f, 0.4f, false},         {"exactly 0", 0.21f, 1.0f, 0.5f, false},
        {"0.5", -0.37f, 1.41421356f, 1.0f, false},        {"exactly 1", 0.4f, 2.0f, 1.5f, false},
        {"1.58 by t", 0.05f, 1.0f, 3.0f, false},          {"exactly 2", -0.8f, 4.0f, 4.0f, false},
        {"2.32", 1.7f, 5.0f, 2.0f, false},                {"past the last level", 0.3f, 300.0f, 20.0f, false},
        {"1 give or take", 100.3f, 2.0f, 1.0f, true},
    };
    const uint32_t linear = PIPE_TEX_FILTER_LINEAR;
    for (const packed_buffer &buf : PACKED_BUFFERS)
        for (const pipe_format format : {PIPE_FORMAT_R8G8B8A8_UNORM, PIPE_FORMAT_B8G8R8A8_UNORM})
            for (const uint32_t mip : {PIPE_TEX_MIPFILTER_LINEAR, PIPE_TEX_MIPFILTER_NEAREST})
                for (const auto &lod : lods)
                    for (const char *text : {REPLACE, MODULATE_CONSTANT, MODULATE})
                        for (const uint32_t mode : {RASTELLO_BLEND8_ADD, RASTELLO_BLEND8_ALPHA, RASTELLO_BLEND8_STORE}) {
                            texture_fixture f;
                            f.framebuffer(buf.format, 64, 64);
                            f.bind(0, format, PIPE_TARGET_2D, 64, 32, 6, sampler_word(PIPE_TEX_WRAP_REPEAT, linear, mip));
                            f.program(text);
                            ASSERT_EQ(f.v->run_blend8, fused);
                            f.planes(true, true);
                            zirc_plane_coef &k = f.coefs[f.v->texture.coord_reg];
                            k.a0[0] = lod.a0, k.dadx[0] = lod.texels_s / 64.0f, k.dady[0] = -0.0f;
                            k.a0[1] = 0.5f * lod.a0, k.dadx[1] = 0.0f, k.dady[1] = lod.texels_t / 32.0f;
                            // MODULATE's colour varies: only the stages take it.
                            const bool varying = text == MODULATE;
                            batch_quads fast(f, 6, 2, 0), run(f, 6, 2, 0);
                            expect_fused_blend(f, fused, buf, mode, fast, run,
                                               std::string("level of detail ") + lod.name + ", " + text + ", mip filter " +
                                                   std::to_string(mip) + ", texture " + std::to_string(format) + ", buffer " +
                                                   std::to_string(buf.format),
                                               lod.may_decline || varying);
                        }
}

// Programs of other shapes, or of these shapes with anything more, keep the machine.
TEST(RastelloFsTexture, OtherProgramsKeepTheMachine) {
    const std::string head = "FRAG\nDCL IN[0], COLOR, COLOR\nDCL IN[1], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\n"
                             "DCL SAMP[0]\nDCL TEMP[0..1]\n";
    const std::string coord = "MOV TEMP[0].xy, IN[1].xyyy\nMOV TEMP[0].w, IN[1].wwww\n";
    const std::string txp = "TXP TEMP[0], TEMP[0], SAMP[0], 2D\n";
    const std::string tail = "MOV OUT[0], TEMP[0]\nEND";
    const std::string programs[] = {
        head + coord + txp + "MUL TEMP[0], IN[0], TEMP[0]\n" + tail,       // operands swapped
        head + coord + txp + "MUL_SAT TEMP[0], TEMP[0], IN[0]\n" + tail,   // clamped
        head + coord + txp + "MUL TEMP[0], TEMP[0], -IN[0]\n" + tail,      // negated colour
        head + coord + txp + "MUL TEMP[0], TEMP[0], IN[0].zyxw\n" + tail,  // swizzled colour
        head + coord + txp + "MUL TEMP[0], TEMP[0], -CONST[4]\n" + tail,   // negated constant
        head + coord + txp + "MUL TEMP[0], TEMP[0], CONST[1][4]\n" + tail,  // another constant buffer
        head + coord + txp + "MUL TEMP[0], TEMP[0], CONST[4].wzyx\n" + tail,  // swizzled constant
        head + coord + txp + "MUL TEMP[0].xyz, TEMP[0], IN[0]\nMOV TEMP[0].w, IN[0].wwww\n" + tail,  // RGB texture
        head + coord + txp + "ADD TEMP[0], TEMP[0], IN[0]\n" + tail,
        head + coord + "TXB TEMP[0], TEMP[0], SAMP[0], 2D\n" + tail,
        head + coord + "TEX TEMP[0], TEMP[0], SAMP[0], 2D\n" + tail,
        head + coord + "TXP TEMP[0], TEMP[0], SAMP[0], 3D\n" + tail,
        head + coord + "TXP TEMP[0], TEMP[0], SAMP[0], SHADOW2D\n" + tail,
        head + coord + "TXP TEMP[0].xyz, TEMP[0], SAMP[0], 2D\n" + tail,      // w stays the divisor
        head + coord + "TXP TEMP[0], TEMP[0].yxzw, SAMP[0], 2D\n" + tail,     // swizzled coordinate
        head + coord + "TXP TEMP[1], TEMP[0], SAMP[0], 2D\nMOV OUT[0], TEMP[1]\nEND",  // another register
        head + "MOV TEMP[0].xy, IN[1].yxxx\nMOV TEMP[0].w, IN[1].wwww\n" + txp + tail,
        head + "MOV TEMP[0].xy, -IN[1].xyyy\nMOV TEMP[0].w, IN[1].wwww\n" + txp + tail,
        head + "MOV TEMP[0].xy, IN[1].xyyy\n" + txp + tail,  // the divisor is not the coordinate's
        head + coord + txp + "MOV_SAT OUT[0], TEMP[0]\nEND",
        head + coord + txp + "MOV OUT[0].xyz, TEMP[0]\nEND",  // alpha never written
        head + coord + txp + "KILL\n" + tail,
        head + coord + txp + "MOV OUT[0], TEMP[0]\nMOV OUT[0].x, IN[0].xxxx\nEND",
        "FRAG\nDCL IN[0], COLOR, COLOR\nDCL IN[1].xy, GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nDCL SAMP[0]\n"
        "DCL TEMP[0]\n" + coord + txp + tail,  // q never filled
        "FRAG\nDCL IN[0], COLOR, COLOR\nDCL IN[1], FACE, CONSTANT\nDCL OUT[0], COLOR\nDCL SAMP[0]\nDCL TEMP[0]\n" +
            coord + txp + tail,
        "FRAG\nDCL IN[0], COLOR, COLOR\nDCL IN[1], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nDCL OUT[1], COLOR[1]\n"
        "DCL SAMP[0]\nDCL TEMP[0]\n" + coord + txp + tail,  // colour 1 never written
        "FRAG\nDCL IN[0], COLOR, COLOR\nDCL IN[1], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nDCL OUT[1], POSITION\n"
        "DCL SAMP[0]\nDCL TEMP[0]\n" + coord + txp + "MOV OUT[1], IN[1]\n" + tail,
    };
    for (const std::string &text : programs) {
        texture_fixture f;
        f.program(text.c_str());
        EXPECT_EQ(f.v->run, &rastello_fs_run_interpreted) << text;
    }
}

}  // namespace
