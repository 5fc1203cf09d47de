// Tests of the fragment-shader variants' runs: programs that only copy inputs, constants or
// immediates into colours run without the machine and give its bits; others keep the machine.
#include <gtest/gtest.h>

#include <string.h>

#include <cmath>
#include <vector>

#include "pipe/rastello/rastello_context.h"
#include "pipe/rastello/rastello_fs_variant.h"
#include "pipe/rastello/rastello_setup.h"
#include "pipe/zirc/zirc_interp.h"
#include "pipe/zirc/zirc_test_util.h"
#include "rastello_test_util.h"

namespace {

struct variant_fixture {
    std::vector<zirc_token> tokens;
    rastello_shader shader{};
    rastello_fs_variant *v = nullptr;
    zirc_interp *m = zirc_interp_new();
    zirc_plane_coef coefs[RASTELLO_SETUP_MAX_INPUTS]{};
    zirc_plane_coef pos{};
    float constants[8] = {0.25f, -0.5f, 2.0f, NAN, 1.5f, -0.0f, 0.75f, -3.0f};

    explicit variant_fixture(const char *text) {
        bool ok = false;
        tokens = zirc_test_assemble(text, &ok);
        if (!ok) {
            ADD_FAILURE() << "does not assemble: " << text;
            tokens = zirc_test_assemble("FRAG\nEND");
        }
        shader.tokens = tokens.data();
        v = rastello_find_fs_variant(&shader, false);
        v->prepare(v, m, nullptr);
        const void *buffers[ZIRC_INTERP_CONST_BUFFERS] = {constants};
        uint32_t sizes[ZIRC_INTERP_CONST_BUFFERS] = {sizeof(constants)};
        zirc_interp_set_constants(m, buffers, sizes);
        zirc_interp_set_plane_coefs(m, coefs, RASTELLO_SETUP_MAX_INPUTS);
        // Planes with steps that round differently along x and y, values past [0, 1] for the
        // clamp, and a w plane that is not 1.
        rastello_test_input_planes(coefs);
        pos.a0[3] = 1.25f;
        pos.dadx[3] = 0.0173f;
        pos.dady[3] = -0.0091f;
    }
    ~variant_fixture() {
        v->destroy(v, m);
        zirc_interp_free(m);
    }

    rastello_quad quad(int32_t x0, int32_t y0) const { return rastello_test_quad(x0, y0, &pos, coefs); }
};

// Copy programs: the variant's own run and the machine give the same colour bits on quads at
// several places, flat and smooth.
TEST(RastelloShade, CopyProgramsGiveTheMachinesBits) {
    const char *const programs[] = {
        "FRAG\nDCL IN[0], COLOR, COLOR\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]\nEND",
        "FRAG\nDCL IN[0], GENERIC[0], CONSTANT\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]\nEND",
        "FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]\nEND",
        "FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]\nEND",
        // several outputs, swizzles, modifiers, clamp, partial writes from several sources
        "FRAG\nDCL IN[1], GENERIC[1], PERSPECTIVE\nDCL IN[2], COLOR, COLOR\nDCL OUT[0], COLOR\nDCL OUT[1], COLOR[1]\n"
        "MOV OUT[0].xy, IN[1].wzyx\nMOV_SAT OUT[0].zw, IN[2].xxxy\nMOV OUT[1], -|IN[2].zwxy|\nEND",
        // constants (one past the buffer reads 0) and immediates
        "FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL CONST[0..2]\nDCL OUT[0], COLOR\nDCL OUT[2], COLOR[2]\n"
        "IMM[0] FLT32 {0.5, -1.0, 2.0, 0.0}\nMOV OUT[0].xw, CONST[1].xywz\nMOV_SAT OUT[0].yz, CONST[0].zwyw\n"
        "MOV OUT[2].xz, IMM[0].zyxw\nMOV OUT[2].yw, CONST[2].xxyy\nMOV OUT[2].w, IN[0].xxxx\nEND",
        // a later MOV overrides an earlier one; a NOP and a generic output are passed over
        "FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL OUT[0], COLOR\nDCL OUT[1], GENERIC[0]\n"
        "MOV OUT[0], IN[0].yyyy\nNOP\nMOV OUT[1], IN[0]\nMOV OUT[0].x, -IN[0].wwww\nEND",
    };
    for (const char *text : programs) {
        variant_fixture f(text);
        ASSERT_TRUE(f.v->copies_only) << text;
        EXPECT_EQ(f.v->depth_output, -1) << text;  // no register without a declaration is taken for one
        for (int flat = 0; flat < 2; ++flat) {
            f.m->flat_color_interp = uint8_t(flat);
            for (const auto &at : {std::pair{0, 0}, std::pair{6, 2}, std::pair{118, 254}, std::pair{-4, 30}}) {
                rastello_quad copied = f.quad(at.first, at.second), run = copied;
                EXPECT_TRUE(f.v->run(f.v, f.m, &copied));
                EXPECT_TRUE(rastello_fs_run_interpreted(f.v, f.m, &run));
                EXPECT_EQ(memcmp(copied.color, run.color, sizeof(run.color)), 0)
                    << text << " flat " << flat << " at " << at.first << "," << at.second;
                EXPECT_EQ(copied.mask, 0xFu);
            }
        }
        // A quad with no pixel left is reported dead, as by the machine.
        rastello_quad empty = f.quad(2, 2);
        empty.mask = 0;
        EXPECT_FALSE(f.v->run(f.v, f.m, &empty));
    }
}

// The batch run of copy programs: every live quad of the batch gets the machine's bits, with
// w varying, w exactly 1 (no division) and w -0 at the origin (its sign kept: the division
// gives -inf); the first quad always goes on, dead ones after it are left out and untouched.
TEST(RastelloShade, CopyBatchesGiveTheMachinesBits) {
    const char *const programs[] = {
        "FRAG\nDCL IN[0], COLOR, COLOR\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]\nEND",
        "FRAG\nDCL IN[0], GENERIC[0], CONSTANT\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]\nEND",
        "FRAG\nDCL IN[0], GENERIC[0], LINEAR\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]\nEND",
        "FRAG\nDCL IN[0], GENERIC[0], PERSPECTIVE\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0].wzyx\nEND",
        "FRAG\nDCL IN[0], COLOR, COLOR\nDCL OUT[0], COLOR\nMOV_SAT OUT[0], -IN[0].yxwz\nEND",
        // flat and smooth inputs side by side, a constant clamped (-0 and NaN stay as they are)
        "FRAG\nDCL IN[0], GENERIC[0], CONSTANT\nDCL IN[1], COLOR, COLOR\nDCL CONST[0..1]\nDCL OUT[0], COLOR\n"
        "DCL OUT[1], COLOR[1]\nMOV OUT[0].xy, IN[0].yxzw\nMOV_SAT OUT[0].zw, IN[1].xxxy\n"
        "MOV_SAT OUT[1], CONST[1].yyww\nEND",
        "FRAG\nDCL IN[0], COLOR, COLOR\nDCL CONST[0]\nDCL OUT[0], COLOR\nDCL OUT[1], COLOR[1]\n"
        "MOV OUT[0], -IN[0]\nMOV_SAT OUT[1], CONST[0].wzyx\nEND",
    };
    const std::pair<int, int> at[] = {{4, 4}, {0, 0}, {2, 0}, {6, 2}, {118, 254}, {-4, 30}};
    const uint32_t masks[] = {0x0, 0xF, 0x0, 0x6, 0x8, 0xF};
    for (const char *text : programs) {
        variant_fixture f(text);
        ASSERT_TRUE(f.v->copies_only) << text;
        ASSERT_NE(f.v->run_batch, nullptr) << text;
        for (int w_plane = 0; w_plane < 3; ++w_plane) {
            if (w_plane == 1) f.pos.a0[3] = 1.0f, f.pos.dadx[3] = f.pos.dady[3] = 0.0f;
            if (w_plane == 2) f.pos.a0[3] = -0.0f, f.pos.dadx[3] = f.pos.dady[3] = -1.0f;
            for (int flat = 0; flat < 2; ++flat) {
                f.m->flat_color_interp = uint8_t(flat);
                rastello_quad batch[6], *ptrs[6], *kept[6];
                for (int i = 0; i < 6; ++i) {
                    batch[i] = f.quad(at[i].first, at[i].second);
                    batch[i].mask = masks[i];
                    ptrs[i] = &batch[i];
                }
                const uint32_t n = f.v->run_batch(f.v, f.m, ptrs, 6, kept);
                ASSERT_EQ(n, 5u) << text;
                const int live[5] = {0, 1, 3, 4, 5};
                for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(kept[i], &batch[live[i]]) << text;
                for (int i = 0; i < 6; ++i) {
                    rastello_quad run = f.quad(at[i].first, at[i].second);
                    if (masks[i]) {
                        run.mask = masks[i];
                        EXPECT_TRUE(rastello_fs_run_interpreted(f.v, f.m, &run));
                    }
                    EXPECT_EQ(memcmp(batch[i].color, run.color, sizeof(run.color)), 0)
                        << text << " quad " << i << " flat " << flat << " w plane " << w_plane;
                    EXPECT_EQ(batch[i].mask, masks[i]);
                }
            }
        }
    }
}

// Programs the copy run would not reproduce stay on the machine.
TEST(RastelloShade, OtherProgramsKeepTheMachine) {
    const char *const programs[] = {
        "FRAG\nDCL IN[0], COLOR, COLOR\nDCL TEMP[0]\nDCL OUT[0], COLOR\nMUL TEMP[0], IN[0], IN[0]\nMOV OUT[0], TEMP[0]\nEND",
        "FRAG\nDCL IN[0], COLOR, COLOR\nDCL OUT[0], COLOR\nMOV OUT[0].xyz, IN[0]\nEND",  // w never written
        "FRAG\nDCL IN[0].xy, GENERIC[0], LINEAR\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0]\nEND",  // z, w not filled
        "FRAG\nDCL IN[0], FACE, CONSTANT\nDCL OUT[0], COLOR\nMOV OUT[0], IN[0].xxxx\nEND",
        "FRAG\nDCL IN[0], COLOR, COLOR\nDCL OUT[0], COLOR\nDCL OUT[1], POSITION\nMOV OUT[0], IN[0]\nMOV OUT[1], IN[0]\nEND",
        "FRAG\nDCL IN[0], COLOR, COLOR\nDCL OUT[0], COLOR\nKILL\nMOV OUT[0], IN[0]\nEND",
        "FRAG\nDCL IN[0], COLOR, COLOR\nDCL ADDR[0]\nDCL OUT[0], COLOR\nARL ADDR[0].x, IN[0].xxxx\nMOV OUT[0], IN[ADDR[0].x]\nEND",
        "FRAG\nDCL SV[0], POSITION\nDCL OUT[0], COLOR\nMOV OUT[0], SV[0]\nEND",
    };
    for (const char *text : programs) {
        variant_fixture f(text);
        EXPECT_FALSE(f.v->copies_only) << text;
        EXPECT_EQ(f.v->run, &rastello_fs_run_interpreted) << text;
    }
}

}  // namespace
