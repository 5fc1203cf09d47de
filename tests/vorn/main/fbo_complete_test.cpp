// Framebuffer completeness: the status of typical attachment sets, the logged reason, and the
// derived size and flags of a complete framebuffer.
#include <functional>

#include "fbo_fixture.h"
#include "vorn/main/state_update.h"

namespace {

// Goes through the public entry point, so a status that has been reset to 0 is worked out again
// here.
GLenum status() { return _vorn_CheckFramebufferStatus(GL_FRAMEBUFFER); }

TEST_F(FboTest, DepthOnlyNeedsDrawAndReadBuffersOfNone) {
    // With this flag set, the missing draw and read buffers wouldn't count, as the last part of
    // the test shows.
    ctx->extensions.ARB_ES2_compatibility = 0;
    const GLuint name = bound_framebuffer();
    _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  renderbuffer(GL_DEPTH_COMPONENT24, 16, 16));
    // A new framebuffer draws to and reads from GL_COLOR_ATTACHMENT0, which is empty here. The
    // draw buffer is reported first; the read buffer's turn comes only once drawing is set to
    // GL_NONE.
    EXPECT_EQ(status(), GLenum{GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER});
    EXPECT_TRUE(logged("FBO incomplete: missing drawbuffer [0]\n"));
    _vorn_DrawBuffer(GL_NONE);
    EXPECT_EQ(status(), GLenum{GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER});
    _vorn_ReadBuffer(GL_NONE);
    EXPECT_EQ(status(), GLenum{GL_FRAMEBUFFER_COMPLETE});
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    EXPECT_EQ(fb(name)->width, 16);
    EXPECT_EQ(fb(name)->visual.depth_bits, 24);

    // With ES2 compatibility no colour attachment is required.
    _vorn_DrawBuffer(GL_COLOR_ATTACHMENT0);
    ctx->extensions.ARB_ES2_compatibility = 1;
    // Writing the extension flag by hand invalidates nothing, so the stored status is cleared to
    // force a new test.
    fb(name)->status = 0;
    EXPECT_EQ(status(), GLenum{GL_FRAMEBUFFER_COMPLETE});
}

// One row of the table: a context to create, a function that fills the bound framebuffer, and the
// expected outcome. A null message skips the log check, and a row expecting a complete framebuffer
// has to come out at 32x32.
struct completeness_case {
    const char *what;
    uint32_t api, version;
    // Takes the base fixture because Completeness is declared only after this struct. The casts in
    // the table hold since the test passes its own object, which derives from Completeness.
    std::function<void(FboTest *)> attach;
    GLenum status;
    const char *message;
};

class Completeness : public FboTest, public ::testing::WithParamInterface<completeness_case> {
public:
    // Public so that the table's lambdas, which stand outside the class, can call it. Each call
    // makes a new renderbuffer, and despite the name it also fills depth and stencil slots.
    void color(GLenum attachment, GLenum format, GLsizei w, GLsizei h, GLsizei samples = 0) {
        _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderbuffer(format, w, h, samples));
    }
};

TEST_P(Completeness, Status) {
    const completeness_case &c = GetParam();
    // The row chooses the API, so a fresh context is made before the framebuffer is bound and
    // filled.
    make(c.api, c.version);
    const GLuint name = bound_framebuffer();
    c.attach(this);
    // The status call must come before the log and size checks, as the test it triggers produces
    // both.
    EXPECT_EQ(status(), c.status) << c.what;
    if (c.message != nullptr) {
        EXPECT_TRUE(logged(c.message)) << c.what << ": " << last_message();
    }
    if (c.status == GL_FRAMEBUFFER_COMPLETE) {
        EXPECT_EQ(fb(name)->width, 32) << c.what;
        EXPECT_EQ(fb(name)->height, 32) << c.what;
    }
}

const completeness_case kCases[] = {
    {"0x0 renderbuffer", API_OPENGL_CORE, 0,
     [](FboTest *) {
         // Generated and bound but never given storage, so the attached object exists with a size
         // of 0x0.
         GLuint rb = 0;
         _vorn_GenRenderbuffers(1, &rb);
         _vorn_BindRenderbuffer(GL_RENDERBUFFER, rb);
         _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
     },
     GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "FBO incomplete: color attachment incomplete [0]\n"},
    {"4 and 0 samples", API_OPENGL_CORE, 0,
     [](FboTest *t) {
         // Size and format agree, leaving 4 against 0 samples as the only conflict. The reason
         // concerns the framebuffer as a whole, so it is logged with -1 and not with a slot
         // number.
         static_cast<Completeness *>(t)->color(GL_COLOR_ATTACHMENT0, GL_RGBA8, 8, 8, 4);
         static_cast<Completeness *>(t)->color(GL_COLOR_ATTACHMENT1, GL_RGBA8, 8, 8, 0);
     },
     GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE, "FBO incomplete: inconsistent sample count [-1]\n"},
    {"64x64 and 32x32", API_OPENGL_CORE, 0,
     [](FboTest *t) {
         // Different sizes are allowed, and the framebuffer takes the smaller: 64 and 32 give 32
         // in both directions.
         static_cast<Completeness *>(t)->color(GL_COLOR_ATTACHMENT0, GL_RGBA8, 64, 64);
         static_cast<Completeness *>(t)->color(GL_COLOR_ATTACHMENT1, GL_RGBA8, 32, 32);
     },
     GL_FRAMEBUFFER_COMPLETE, nullptr},
    {"ES 3.0 separate depth and stencil", API_OPENGLES2, 30,
     [](FboTest *t) {
         auto *c = static_cast<Completeness *>(t);
         c->color(GL_COLOR_ATTACHMENT0, GL_RGBA8, 32, 32);
         c->color(GL_DEPTH_ATTACHMENT, GL_DEPTH_COMPONENT16, 32, 32);
         c->color(GL_STENCIL_ATTACHMENT, GL_STENCIL_INDEX8, 32, 32);
     },
     GL_FRAMEBUFFER_UNSUPPORTED, "FBO incomplete: Depth and stencil attachments must be the same image [-1]\n"},
    {"core depth and stencil from two depth-stencil renderbuffers", API_OPENGL_CORE, 0,
     [](FboTest *t) {
         auto *c = static_cast<Completeness *>(t);
         c->color(GL_COLOR_ATTACHMENT0, GL_RGBA8, 32, 32);
         // Both renderbuffers hold depth and stencil, but they are two separate images, and
         // matching formats don't make up for that.
         c->color(GL_DEPTH_ATTACHMENT, GL_DEPTH24_STENCIL8, 32, 32);
         c->color(GL_STENCIL_ATTACHMENT, GL_DEPTH24_STENCIL8, 32, 32);
     },
     GL_FRAMEBUFFER_UNSUPPORTED, "FBO incomplete: Depth and stencil attachments must be the same image [-1]\n"},
    {"ES 3.0 one depth-stencil renderbuffer", API_OPENGLES2, 30,
     [](FboTest *t) {
         auto *c = static_cast<Completeness *>(t);
         c->color(GL_COLOR_ATTACHMENT0, GL_RGBA8, 32, 32);
         // A single call puts the same renderbuffer into both slots, which meets the same-image
         // rule that the separate buffers break.
         c->color(GL_DEPTH_STENCIL_ATTACHMENT, GL_DEPTH24_STENCIL8, 32, 32);
     },
     GL_FRAMEBUFFER_COMPLETE, nullptr},
    {"depth buffer in the colour slot", API_OPENGL_CORE, 0,
     [](FboTest *t) { static_cast<Completeness *>(t)->color(GL_COLOR_ATTACHMENT0, GL_DEPTH_COMPONENT24, 32, 32); },
     GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "FBO incomplete: color attachment incomplete [0]\n"},
    {"no attachments, default 0x16", API_OPENGL_CORE, 0,
     [](FboTest *) {
         // Only the height is set; the default width stays 0, and one zero is enough to fail.
         _vorn_FramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_HEIGHT, 16);
     },
     GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT,
     "FBO incomplete: no attachments and default width or height is 0 [-1]\n"},
};

// The generated test names carry only the row's index, which is why the failure messages add
// c.what.
INSTANTIATE_TEST_SUITE_P(Attachments, Completeness, ::testing::ValuesIn(kCases));

TEST_F(FboTest, NoAttachmentsWithDefaultSizeIsComplete) {
    const GLuint name = bound_framebuffer();
    _vorn_FramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, 16);
    _vorn_FramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_HEIGHT, 16);
    _vorn_DrawBuffer(GL_NONE);
    _vorn_ReadBuffer(GL_NONE);
    EXPECT_EQ(status(), GLenum{GL_FRAMEBUFFER_COMPLETE});
    // The width here comes from attachments, so it stays 0 although the default size of 16x16 is
    // what makes the framebuffer complete.
    EXPECT_EQ(fb(name)->width, 0);
    EXPECT_FALSE(fb(name)->has_attachments);
}

TEST_F(FboTest, ColourFlagsOfAFloatBufferDecideClamping) {
    bound_framebuffer();
    _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer(GL_RGBA32F, 4, 4));
    _vorn_ClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FIXED_ONLY);
    // The effective clamp is derived state, so it has to be updated after each change before it is
    // read. GL_FIXED_ONLY gives 0 because the buffer is floating point; GL_TRUE clamps whatever
    // the format.
    _vorn_update_state(ctx);
    EXPECT_EQ(ctx->color.clamp_fragment_effective, 0);
    EXPECT_TRUE(ctx->draw_buffer->color_flags.has_float_or_snorm_color);
    _vorn_ClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_TRUE);
    _vorn_update_state(ctx);
    EXPECT_EQ(ctx->color.clamp_fragment_effective, 1);
}

TEST_F(FboTest, AnyIntegerColourBufferMarksTheFramebuffer) {
    // The integer buffer is tried in either slot, since one is enough to set the flag. The last
    // row shows that a float buffer doesn't count as integer.
    const struct {
        GLenum color0, color1;
        bool integer;
    } rows[] = {
        {GL_RGBA8UI, GL_RGBA8, true},
        {GL_RGBA8, GL_RGBA32UI, true},
        {GL_RGBA8, GL_NONE, false},
        {GL_RGBA8, GL_RGBA32F, false},
    };
    const GLuint name = bound_framebuffer();
    for (const auto &r : rows) {
        // One framebuffer for all rows: each test starts from a cleared flag.
        _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      renderbuffer(r.color0, 8, 8));
        // GL_NONE attaches renderbuffer 0, which detaches the GL_RGBA32UI buffer left by the row
        // before. Without that the third row would still find an integer buffer.
        _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_RENDERBUFFER,
                                      r.color1 == GL_NONE ? 0 : renderbuffer(r.color1, 8, 8));
        EXPECT_EQ(status(), GLenum{GL_FRAMEBUFFER_COMPLETE}) << r.color0 << " " << r.color1;
        // Read after status(), because the new attachments count only once the framebuffer has
        // been tested again.
        EXPECT_EQ(fb(name)->color_flags.has_integer_color, r.integer) << r.color0 << " " << r.color1;
    }
}

TEST_F(FboTest, WithoutDrawableTheStatusIsUndefined) {
    // The window framebuffer goes with its last binding; nothing else is asked of it here.
    ASSERT_TRUE(_vorn_make_current(ctx, _vorn_incomplete_framebuffer, _vorn_incomplete_framebuffer));
    // With no window behind it the default framebuffer is undefined, a status of its own and not
    // one of the incomplete ones.
    EXPECT_EQ(status(), GLenum{GL_FRAMEBUFFER_UNDEFINED});
}

}  // namespace
