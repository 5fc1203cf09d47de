// Feedback, selection and raster position through the tracker's own draw module.
#include <gtest/gtest.h>

#include "dispatch/dispatch_accessors.h"
#include "dispatch/dispatch_protos.h"
#include "st_fixture.h"
#include "vorn/main/context.h"

#define GL(Name) dispatch_get_##Name(dispatch_current_table())

namespace {

void triangle(float z0, float z1, float z2) {
    GL(Begin)(GL_TRIANGLES);
    GL(Vertex3f)(-0.5f, -0.5f, z0);
    GL(Vertex3f)(0.5f, -0.5f, z1);
    GL(Vertex3f)(0.0f, 0.5f, z2);
    GL(End)();
    GL(Flush)();  // immediate-mode vertices reach the draw module
}

TEST(Feedback, TriangleStoresWhatFitsAndCountsTheRest) {
    st_bound_context t;  // a 16 x 16 window
    GLfloat buffer[12];
    for (GLfloat &f : buffer) f = -7.0f;
    GL(FeedbackBuffer)(10, GL_3D, buffer);
    GL(RenderMode)(GL_FEEDBACK);
    triangle(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(t.st->ctx->feedback.feedback_count, 2u + 3u * 3u);
    EXPECT_EQ(GL(RenderMode)(GL_RENDER), -1);  // overflowed
    EXPECT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(buffer[0], static_cast<GLfloat>(GL_POLYGON_TOKEN));
    EXPECT_EQ(buffer[1], 3.0f);
    // Window coordinates of the first two vertices, y counted from the bottom.
    EXPECT_FLOAT_EQ(buffer[2], 4.0f);
    EXPECT_FLOAT_EQ(buffer[3], 4.0f);
    EXPECT_FLOAT_EQ(buffer[4], 0.5f);
    EXPECT_FLOAT_EQ(buffer[5], 12.0f);
    EXPECT_FLOAT_EQ(buffer[8], 8.0f);
    EXPECT_FLOAT_EQ(buffer[9], 12.0f);
    EXPECT_EQ(buffer[10], -7.0f);  // nothing past the buffer
}

TEST(Selection, HitRangeWidensToTheVertexDepths) {
    st_bound_context t;
    GLuint buffer[16] = {};
    GL(SelectBuffer)(16, buffer);
    GL(RenderMode)(GL_SELECT);
    GL(InitNames)();
    GL(PushName)(7);
    // Window depths 0.2, 0.5 and 0.9.
    triangle(-0.6f, 0.0f, 0.8f);
    gl_feedback_state &fb = t.st->ctx->feedback;
    EXPECT_TRUE(fb.hit_flag);
    EXPECT_NEAR(fb.hit_min_z, 0.2f, 1e-6f);
    EXPECT_NEAR(fb.hit_max_z, 0.9f, 1e-6f);
    EXPECT_EQ(GL(RenderMode)(GL_RENDER), 1);
    EXPECT_EQ(buffer[0], 1u);  // one name
    EXPECT_EQ(buffer[3], 7u);
    EXPECT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
}

TEST(RasterPos, TransformedPointOrInvalidOutsideTheClipVolume) {
    st_bound_context t;
    const gl_raster_pos_state &r = t.st->ctx->raster;
    GL(Color4f)(0.25f, 0.5f, 0.75f, 1.0f);
    GL(RasterPos2f)(0.0f, 0.5f);
    EXPECT_TRUE(r.raster_pos_valid);
    EXPECT_FLOAT_EQ(r.raster_pos[0], 8.0f);
    EXPECT_FLOAT_EQ(r.raster_pos[1], 12.0f);
    EXPECT_FLOAT_EQ(r.raster_color[1], 0.5f);
    GL(RasterPos3f)(2.0f, 0.0f, 0.0f);
    EXPECT_FALSE(r.raster_pos_valid);
    // In selection mode a raster position is a hit, and drawing keeps its stage.
    GLuint buffer[8] = {};
    GL(SelectBuffer)(8, buffer);
    GL(RenderMode)(GL_SELECT);
    GL(RasterPos3f)(0.0f, 0.0f, 0.5f);
    EXPECT_TRUE(t.st->ctx->feedback.hit_flag);
    EXPECT_NEAR(t.st->ctx->feedback.hit_max_z, 0.75f, 1e-6f);
    EXPECT_EQ(t.st->draw != nullptr, true);
    GL(RenderMode)(GL_RENDER);
    EXPECT_EQ(GL(GetError)(), GLenum{GL_NO_ERROR});
}

}  // namespace
