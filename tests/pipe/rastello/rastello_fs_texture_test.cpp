// Tests of the texture fragment-shader variant: the fixed-function texture programs run
// without the machine and give its bits through every kind of sampler state; every other
// program keeps the machine.
#include "rastello_test_util.h"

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
