// Framebuffer blits, the GL side: the validation order, buffers that drop out of the mask,
// sample rules, the named form and the region-overlap test.
#include "fbo_fixture.h"

namespace {

// Sets up a source and a destination framebuffer and issues blits between them. The test driver
// logs the mask of each blit that reaches it, so a test can tell a blit that was carried out from
// one that was refused with an error or dropped without one.
class BlitTest : public FboTest {
protected:
    // Two complete framebuffers bound for reading and drawing, each with a colour buffer and,
    // when asked, a depth buffer.
    void pair(GLenum read_format, GLenum draw_format, GLsizei read_samples = 0, bool read_depth = false,
              bool draw_depth = false) {
        // Leaves the new framebuffer bound to GL_FRAMEBUFFER, which is where the attachment calls
        // below go.
        read = bound_framebuffer();
        _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      renderbuffer(read_format, 32, 32, read_samples));
        // The depth buffer takes the same sample count as the colour buffer. Attachments with
        // differing counts would make the framebuffer incomplete, and the blit would fail for that
        // reason instead.
        if (read_depth)
            _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                          renderbuffer(GL_DEPTH_COMPONENT24, 32, 32, read_samples));
        draw = bound_framebuffer();
        _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      renderbuffer(draw_format, 32, 32));
        if (draw_depth)
            _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                          renderbuffer(GL_DEPTH_COMPONENT24, 32, 32));
        // Making the second framebuffer bound it for drawing and for reading, so the first has to
        // be put back as the read one. Without this the blits would copy the draw framebuffer onto
        // itself.
        _vorn_BindFramebuffer(GL_READ_FRAMEBUFFER, read);
    }
    // Both rectangles are squares from the origin, so one number gives the size of each. Different
    // numbers make a scaled blit, and 0 makes an empty rectangle.
    void blit(GLbitfield mask, GLenum filter, GLint sx1 = 16, GLint dx1 = 16) {
        _vorn_BlitFramebuffer(0, 0, sx1, sx1, 0, 0, dx1, dx1, mask, filter);
    }
    GLuint read = 0, draw = 0;
};

// The framebuffer formats and sample count, then the blit, then what is expected of it. An
// expected count of 0 together with GL_NO_ERROR means the call was valid but had nothing to copy.
struct blit_case {
    const char *what;
    GLenum read_format, draw_format;
    GLsizei read_samples;
    GLbitfield mask;
    GLenum filter;
    GLint sx1, dx1;
    GLenum error;
    const char *message;  // the caller name is glBlitFramebuffer
    size_t blits;
};

class BlitCases : public BlitTest, public ::testing::WithParamInterface<blit_case> {};

TEST_P(BlitCases, Validation) {
    const blit_case &c = GetParam();
    pair(c.read_format, c.draw_format, c.read_samples);
    blit(c.mask, c.filter, c.sx1, c.dx1);
    EXPECT_EQ(error(), c.error) << c.what << ": " << last_message();
    // A null message means the row expects no error, so there is no text to compare.
    if (c.message != nullptr) {
        EXPECT_EQ(last_message(), c.message) << c.what;
    }
    EXPECT_EQ(test_driver.blits.size(), c.blits) << c.what;
}

// The framebuffers here have colour buffers only, yet the linear depth row still fails, so the
// filter is checked against the mask as given, before missing buffers drop out of it. In the two
// multisample rows the source has 4 samples: 20x20 to 10x10 is refused because a resolve cannot
// scale, and 16x16 to 16x16 goes through.
const blit_case kBlits[] = {
    {"colour", GL_RGBA8, GL_RGBA8, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR, 16, 16, GL_NO_ERROR, nullptr, 1},
    {"empty mask", GL_RGBA8, GL_RGBA8, 0, 0, GL_NEAREST, 16, 16, GL_NO_ERROR, nullptr, 0},
    {"empty rectangle", GL_RGBA8, GL_RGBA8, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST, 0, 16, GL_NO_ERROR, nullptr, 0},
    {"linear depth", GL_RGBA8, GL_RGBA8, 0, GL_DEPTH_BUFFER_BIT, GL_LINEAR, 16, 16, GL_INVALID_OPERATION,
     "glBlitFramebuffer(depth/stencil requires GL_NEAREST filter)", 0},
    {"unknown mask bit", GL_RGBA8, GL_RGBA8, 0, 0x1, GL_NEAREST, 16, 16, GL_INVALID_VALUE,
     "glBlitFramebuffer(invalid mask bits set)", 0},
    {"bad filter", GL_RGBA8, GL_RGBA8, 0, GL_COLOR_BUFFER_BIT, GL_TEXTURE_2D, 16, 16, GL_INVALID_ENUM,
     "glBlitFramebuffer(invalid filter GL_TEXTURE_2D)", 0},
    {"integer to normalized", GL_RGBA32UI, GL_RGBA8, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST, 16, 16, GL_INVALID_OPERATION,
     "glBlitFramebuffer(color buffer datatypes mismatch)", 0},
    {"linear integer", GL_RGBA32UI, GL_RGBA32UI, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR, 16, 16, GL_INVALID_OPERATION,
     "glBlitFramebuffer(integer color type)", 0},
    {"scaled multisample resolve", GL_RGBA8, GL_RGBA8, 4, GL_COLOR_BUFFER_BIT, GL_NEAREST, 20, 10,
     GL_INVALID_OPERATION, "glBlitFramebuffer(bad src/dst multisample region sizes)", 0},
    {"multisample resolve", GL_RGBA8, GL_RGBA8, 4, GL_COLOR_BUFFER_BIT, GL_NEAREST, 16, 16, GL_NO_ERROR, nullptr, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, BlitCases, ::testing::ValuesIn(kBlits));

TEST_F(BlitTest, MissingBuffersLeaveTheMask) {
    // The draw side gets a depth buffer and the read side does not. One missing side is enough for
    // the depth bit to drop out.
    pair(GL_RGBA8, GL_RGBA8, 0, false, true);
    blit(GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR});
    EXPECT_TRUE(test_driver.blits.empty());
    // With colour added the blit goes ahead, and the driver is handed the mask without the depth
    // bit.
    blit(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT, GL_NEAREST);
    ASSERT_EQ(test_driver.blits.size(), 1u);
    EXPECT_EQ(test_driver.blits[0], GLbitfield{GL_COLOR_BUFFER_BIT});
}

TEST_F(BlitTest, SelfBlitIsRefusedOnlyInEs3) {
    for (uint32_t api : {API_OPENGL_CORE, API_OPENGLES2}) {
        // Replaces the context, so each pass starts without framebuffers or errors from the one
        // before. The third pass-dependent value, 30, asks for ES 3.0.
        make(api, api == API_OPENGLES2 ? 30 : 0);
        bound_framebuffer();
        _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer(GL_RGBA8, 8, 8));
        // One framebuffer is bound for both reading and drawing, so source and destination are the
        // same buffer. The two squares meet at the corner (4, 4) and share no area, and ES 3
        // refuses the blit all the same.
        _vorn_BlitFramebuffer(0, 0, 4, 4, 4, 4, 8, 8, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        EXPECT_EQ(error(), api == API_OPENGLES2 ? GLenum{GL_INVALID_OPERATION} : GLenum{GL_NO_ERROR}) << api;
    }
    // Read after the loop, so it is the message of the last pass, the ES one.
    EXPECT_EQ(last_message(), "glBlitFramebuffer(source and destination color buffer cannot be the same)");
}

TEST_F(BlitTest, NamedBlitResolvesNamesAndZero) {
    pair(GL_RGBA8, GL_RGBA8);
    GLuint unbound = 0;
    // Generating reserves a name without making a framebuffer. The object would come at the first
    // bind, which the named blit does not do, so the name counts as non-existent.
    _vorn_GenFramebuffers(1, &unbound);
    _vorn_BlitNamedFramebuffer(read, unbound, 0, 0, 4, 4, 0, 0, 4, 4, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(), "glBlitNamedFramebuffer(non-existent framebuffer " + std::to_string(unbound) + ")");
    _vorn_BlitNamedFramebuffer(read, draw, 0, 0, 4, 4, 0, 0, 4, 4, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    EXPECT_EQ(test_driver.blits.size(), 1u);
    // 0 is the window framebuffer even with framebuffer objects bound; it has no colour buffer here.
    _vorn_BlitNamedFramebuffer(0, 0, 0, 0, 4, 4, 0, 0, 4, 4, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR});
    // Still the one blit from the call above: the blit between the window framebuffers was valid
    // but lost its colour bit.
    EXPECT_EQ(test_driver.blits.size(), 1u);
}

// Edges belong to the rectangle, so touching counts: one ending at x = 10 overlaps one starting at
// 10 and not one starting at 11. The third row gives its first rectangle with the corners swapped,
// as a mirrored blit does, so the corners have to be put in order before comparing. The last row
// is apart in y alone.
TEST(BlitRegions, OverlapIsClosed) {
    struct row {
        // Two corners of the first region as x0, y0, x1, y1, then two of the second in the same
        // order.
        GLint r[8];
        bool overlap;
    };
    for (const row &r : {row{{0, 0, 10, 10, 10, 0, 20, 10}, true}, row{{0, 0, 10, 10, 11, 0, 20, 10}, false},
                         row{{10, 10, 0, 0, 5, 5, 6, 6}, true}, row{{0, 0, 10, 10, 0, 11, 10, 20}, false}})
        EXPECT_EQ(_vorn_blit_regions_overlap(r.r[0], r.r[1], r.r[2], r.r[3], r.r[4], r.r[5], r.r[6], r.r[7]), r.overlap);
}

}  // namespace
