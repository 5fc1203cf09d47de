// Assembly programs drawn through the tracker on Rastello: the fragment program's colour
// reaches the window's pixels.
#include <gtest/gtest.h>

#include <cstring>

#include "dispatch/dispatch_accessors.h"
#include "dispatch/dispatch_protos.h"
#include "st_fixture.h"

// Draws a quad with a vertex and a fragment assembly program and reads the resulting pixels back.
// Program text and local parameters go to whichever program is bound to the target, so each bind
// must come before its load. The macro takes an entry point from the current dispatch table at
// each use.
#define GL(Name) dispatch_get_##Name(dispatch_current_table())

namespace {

void load(GLenum target, const char *text) {
    _vorn_ProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(strlen(text)), text);
}

TEST(AssemblyPrograms, FragmentProgramColourReachesThePixels) {
    st_bound_context b(PIPE_FORMAT_Z24_UNORM_S8_UINT, 8);
    gl_context_record *ctx = b.st->ctx;
    // Blue marks the pixels the quad does not touch, which the last check relies on.
    _vorn_ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    _vorn_Clear(GL_COLOR_BUFFER_BIT);
    _vorn_BindProgramARB(GL_VERTEX_PROGRAM_ARB, 1);
    load(GL_VERTEX_PROGRAM_ARB, "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n");
    _vorn_BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 2);
    load(GL_FRAGMENT_PROGRAM_ARB, "!!ARBfp1.0\nPARAM c = program.local[0];\n"
                                  "MUL result.color, c, { 1, 1, 0.5, 1 };\nEND\n");
    // The program multiplies (1, 0, 1, 1) by { 1, 1, 0.5, 1 }, giving (1, 0, 0.5, 1).
    _vorn_ProgramLocalParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 0, 1.0f, 0.0f, 1.0f, 1.0f);
    ASSERT_EQ(ctx->error_value, GLenum{GL_NO_ERROR});
    _vorn_Enable(GL_VERTEX_PROGRAM_ARB);
    _vorn_Enable(GL_FRAGMENT_PROGRAM_ARB);
    // A quad over the left half of the window, in clip space.
    const float positions[4][4] = {{-1, -1, 0, 1}, {0, -1, 0, 1}, {0, 1, 0, 1}, {-1, 1, 0, 1}};
    _vorn_VertexPointer(4, GL_FLOAT, 0, positions);
    _vorn_EnableClientState(GL_VERTEX_ARRAY);
    GL(DrawArrays)(GL_TRIANGLE_FAN, 0, 4);
    _vorn_Finish();
    EXPECT_EQ(ctx->error_value, GLenum{GL_NO_ERROR});
    // B8G8R8A8 read as 0xAARRGGBB: red 1, green 0, blue 0.5.
    const uint32_t left = b.d.pixel(ST_ATTACHMENT_BACK_LEFT, 1, 4, b.c->pipe);
    EXPECT_EQ(left >> 16 & 0xFF, 0xFFu);
    EXPECT_EQ(left >> 8 & 0xFF, 0x00u);
    // 0.5 * 255 is 127.5, so either rounding is accepted.
    EXPECT_NEAR(static_cast<int>(left & 0xFF), 0x80, 1);
    // x = 6 lies to the right of the quad and keeps the clear colour.
    EXPECT_EQ(b.d.pixel(ST_ATTACHMENT_BACK_LEFT, 6, 4, b.c->pipe), 0xff0000ffu);
}

}  // namespace
