// State variables: values fetched after GL calls, dirty bits and display names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "vorn/main/ff_fixture.h"
#include "vorn/main/stage_program.h"
#include "vorn/main/state_update.h"
#include "vorn/program/prog_parameter.h"
#include "vorn/program/prog_statevars.h"

namespace {

// Checks that values fetched from GL state match the calls made before them, by two routes:
// through the parameter list of the generated vertex program, which _vorn_update_state refreshes,
// and through direct _vorn_fetch_state calls on hand-built token arrays. Both routes name a value
// by five integer tokens, with unused ones set to zero. The display-name test needs no context and
// only checks the text made from such tokens.
class StateVars : public FFTest {};

// Returns the index of the first entry whose five tokens all match, or -1. Shorter lists are
// padded with zeros, so {STATEVAR_LIGHTPROD, 0, 0, STATEVAR_DIFFUSE} is compared with a fifth
// token of 0. At most five tokens may be passed, the size of t.
int32_t find_state(const gl_param_list *list, std::initializer_list<int32_t> tokens) {
    int32_t t[5] = {0, 0, 0, 0, 0};
    int k = 0;
    for (int32_t v : tokens) t[k++] = v;
    for (uint32_t i = 0; i < list->count; ++i)
        if (std::memcmp(list->entries[i].state_tokens, t, sizeof t) == 0) return static_cast<int32_t>(i);
    return -1;
}

// The generated program's parameters follow the GL calls that change their state.
TEST_F(StateVars, EffectiveProgramParametersRefreshAfterTheirGlCall) {
    ff_context c;
    c.ctx->maintain_tnl_program = 1;
    _vorn_set_varying_vertex_inputs(c.ctx, 0x5);  // position and normal per vertex
    _vorn_Enable(GL_LIGHTING);
    _vorn_Enable(GL_LIGHT0);
    _vorn_update_state(c.ctx);
    gl_stage_program *vp = c.ctx->program.vertex.effective;
    ASSERT_NE(vp, nullptr);
    const gl_param_list *params = vp->parameters;
    // The compiler option decides whether the program asks for plain or transposed matrix rows, so
    // both the token searched for and the row expected later depend on it.
    const bool dp4 = c.ctx->limits.compiler_options[STAGE_VERTEX].mvp_with_dp4 != 0;
    const int32_t row0 = find_state(params, {STATEVAR_MVP_MATRIX, 0, 0, 0, dp4 ? 0 : STATEVAR_MATRIX_TRANSPOSE});
    const int32_t diffuse = find_state(params, {STATEVAR_LIGHTPROD, 0, 0, STATEVAR_DIFFUSE});
    ASSERT_GE(row0, 0);
    ASSERT_GE(diffuse, 0);
    EXPECT_EQ(params->values[diffuse][0], 0.8f * 1.0f);  // default material and light 0

    // GL matrices are stored by column, so 5, 6, 7 are the translation. Row 0 is then elements 0,
    // 4, 8, 12 = 2, 0, 0, 5, while column 0 is 2, 0, 0, 0.
    const float m[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
    _vorn_MatrixMode(GL_PROJECTION);
    _vorn_LoadMatrixf(m);
    const float red[4] = {0.5f, 0.25f, 0.125f, 1.0f};
    _vorn_Lightfv(GL_LIGHT0, GL_DIFFUSE, red);
    // Emptied so that the notification checked at the end comes from the second update and not
    // from the first.
    test_driver.notified.clear();
    _vorn_update_state(c.ctx);
    // The indices row0 and diffuse and the pointer params belong to this program's list, so they
    // stay meaningful only while the program is the same.
    ASSERT_EQ(c.ctx->program.vertex.effective, vp);  // same key, same program
    // Row 0 of projection x identity modelview; transposed rows are the matrix's columns.
    const float expect_row0[4] = {2.0f, 0.0f, 0.0f, dp4 ? 5.0f : 0.0f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(params->values[row0][i], expect_row0[i]) << i;
    EXPECT_FLOAT_EQ(params->values[diffuse][0], 0.8f * 0.5f);
    EXPECT_FLOAT_EQ(params->values[diffuse][1], 0.8f * 0.25f);
    EXPECT_FLOAT_EQ(params->values[diffuse][3], 1.0f);  // the material's alpha
    ASSERT_FALSE(test_driver.notified.empty());
    // Tested as a mask, since other dirty bits may be reported in the same notification.
    EXPECT_TRUE(test_driver.notified.back() & DIRTY_PROGRAM_CONSTANTS);
}

TEST_F(StateVars, InternalValuesAndFlags) {
    ff_context c;
    const gl_visual_config visual = test_visual();
    // Width and height differ, so the 300 expected below can only be the height.
    gl_frame_buffer *fb = test_new_winsys_framebuffer(64, 300, visual);
    _vorn_make_current(c.ctx, fb, fb);
    float v[4] = {9, 9, 9, 9};
    const int32_t wpos[5] = {STATEVAR_INTERNAL, STATEVAR_FB_WPOS_Y_TRANSFORM, 0, 0, 0};
    _vorn_fetch_state(c.ctx, wpos, v);
    // Read as scale and offset, -1 and 300 flip y over the window (10 becomes 290), and the pair 1
    // and 0 leaves it as it is.
    EXPECT_EQ(v[0], -1.0f);
    EXPECT_EQ(v[1], 300.0f);
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_EQ(v[3], 0.0f);
    // Equal start and end would make the fog range, 5 - 5, a zero divisor. The expected scale is
    // then 1, and the second value is -(5 * 1) = -5.
    _vorn_Fogf(GL_FOG_START, 5.0f);
    _vorn_Fogf(GL_FOG_END, 5.0f);
    const int32_t fog[5] = {STATEVAR_INTERNAL, STATEVAR_FOG_PARAMS_OPTIMIZED, 0, 0, 0};
    _vorn_fetch_state(c.ctx, fog, v);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], -5.0f);
    const int32_t samples[5] = {STATEVAR_NUM_SAMPLES, 0, 0, 0, 0};
    _vorn_fetch_state(c.ctx, samples, v);
    uint32_t bits;
    // The count is read as the raw bits of the float slot, without a numeric conversion.
    std::memcpy(&bits, v, 4);
    EXPECT_EQ(bits, 0u);
    // Modelview rows 0..3 fill 16 floats; the first row holds elements 0, 4, 8, 12.
    const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    _vorn_MatrixMode(GL_MODELVIEW);
    _vorn_LoadMatrixf(m);
    float rows[16];
    // The third and fourth tokens are the first and last row, so 0 and 3 write four rows of four
    // floats. rows[1] is element 4 (5.0) and rows[4] is element 1 (2.0).
    const int32_t mv[5] = {STATEVAR_MODELVIEW_MATRIX, 0, 0, 3, 0};
    _vorn_fetch_state(c.ctx, mv, rows);
    EXPECT_EQ(rows[1], 5.0f);
    EXPECT_EQ(rows[4], 2.0f);
    // Transposed, the first row written is the first column, so rows[1] becomes element 1 (2.0).
    const int32_t mvt[5] = {STATEVAR_MODELVIEW_MATRIX, 0, 0, 3, STATEVAR_MATRIX_TRANSPOSE};
    _vorn_fetch_state(c.ctx, mvt, rows);
    EXPECT_EQ(rows[1], 2.0f);

    const int32_t bad_internal[5] = {STATEVAR_INTERNAL, 200, 0, 0, 0};
    EXPECT_EQ(make_state_flags(bad_internal), 0u);
    const int32_t clamped[5] = {STATEVAR_INTERNAL, STATEVAR_POINT_SIZE_CLAMPED, 0, 0, 0};
    // The whole mask is compared, so an extra bit fails as well as a missing one.
    EXPECT_EQ(make_state_flags(clamped), 0x1000800u);
}

TEST(StateVarNames, DisplayNames) {
    struct {
        int32_t tokens[5];
        const char *name;
    } const rows[] = {
        {{STATEVAR_LIGHT, 2, STATEVAR_SPOT_DIRECTION, 0, 0}, "state.light[2].spot.direction"},
        {{STATEVAR_FRAGMENT_PROGRAM, STATEVAR_LOCAL, 5, 0, 0}, "state.local[5]"},
        {{STATEVAR_MVP_MATRIX, 0, 0, 0, 0}, "state.matrix.mvp.row[0]"},
        {{STATEVAR_TEXTURE_MATRIX, 0, 0, 3, STATEVAR_MATRIX_INVTRANS}, "state.matrix.texture[0].invtrans.row[0..3]"},
        {{STATEVAR_CLIPPLANE, 1, 0, 0, 0}, "state.clip[1].plane"},
    };
    // Equal first and last rows print as one index, row[0], and different ones as a range,
    // row[0..3].
    for (const auto &r : rows) {
        // The string belongs to the caller and is released with free.
        char *name = _vorn_program_state_string(r.tokens);
        EXPECT_STREQ(name, r.name);
        free(name);
    }
}

}  // namespace
