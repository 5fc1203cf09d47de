// Framebuffer objects as named objects: names and binding by API, deletion while bound here or
// in another context, status targets, default geometry, invalidate and discard.
#include "fbo_fixture.h"

namespace {

// Generating a name only reserves it; the first bind makes the object, which is why the same
// IsFramebuffer query flips from false to true. The rest compares which APIs accept names that
// were never generated.
TEST_F(FboTest, FramebufferNamesBecomeObjectsOnFirstBind) {
    GLuint name = 0;
    _vorn_GenFramebuffers(1, &name);
    EXPECT_FALSE(_vorn_IsFramebuffer(name));
    // Binding to the draw target alone leaves the read binding at 0, so the two queries below must
    // differ.
    _vorn_BindFramebuffer(GL_DRAW_FRAMEBUFFER, name);
    EXPECT_TRUE(_vorn_IsFramebuffer(name));
    GLint draw = 0, read = 0;
    _vorn_GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    _vorn_GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    EXPECT_EQ(draw, static_cast<GLint>(name));
    EXPECT_EQ(read, 0);

    // The name 500 was never generated. The core entry point refuses it and creates nothing, while
    // the EXT entry point below takes the same number and makes the object.
    _vorn_BindFramebuffer(GL_FRAMEBUFFER, 500);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(), "glBindFramebuffer(buffer)");
    _vorn_BindFramebufferEXT(GL_FRAMEBUFFER, 500);
    EXPECT_TRUE(_vorn_IsFramebuffer(500));
    _vorn_BindFramebuffer(GL_TEXTURE_2D, 0);
    EXPECT_EQ(last_message(), "glBindFramebufferEXT(target)");
    EXPECT_EQ(error(), GLenum{GL_INVALID_ENUM});

    // Deleting the bound framebuffer rebinds the window for the targets it held.
    const GLuint names[] = {name, 500};
    // The EXT bind put 500 on both the draw and the read target, so its deletion sends both back
    // to the window framebuffer. The other name is no longer bound at this point.
    _vorn_DeleteFramebuffers(2, names);
    EXPECT_EQ(ctx->draw_buffer, window);
    EXPECT_EQ(ctx->read_buffer, window);
    EXPECT_FALSE(_vorn_IsFramebuffer(500));

    make(API_OPENGLES2, 20);
    // In OpenGL ES 2 the plain entry point also accepts a name that was never generated.
    _vorn_BindFramebuffer(GL_FRAMEBUFFER, 9);
    EXPECT_TRUE(_vorn_IsFramebuffer(9));
    // ES 2.0 has no separate read target, so the bound query refuses the enum. The named query
    // below takes the same target and returns a status other than 0.
    _vorn_CheckFramebufferStatus(GL_READ_FRAMEBUFFER);
    EXPECT_EQ(error(), GLenum{GL_INVALID_ENUM});
    EXPECT_NE(_vorn_CheckNamedFramebufferStatus(9, GL_READ_FRAMEBUFFER), 0u);
}

TEST_F(FboTest, BindingTheBoundFramebufferAgainChangesNothing) {
    const GLuint name = bound_framebuffer();
    // The first bind has already set dirty bits; clearing the word leaves only what the repeated
    // bind would add.
    ctx->new_state = 0;
    _vorn_BindFramebuffer(GL_FRAMEBUFFER, name);
    EXPECT_EQ(ctx->new_state & DIRTY_BUFFERS, 0u);
}

// Two contexts share object names, and each keeps its own bindings. Deleting the name in one
// unbinds it there only; the binding in the other keeps the object and its attachment alive.
TEST_F(FboTest, FramebufferDeletedInOneContextLivesOnInAnother) {
    test_context_options o;
    o.api = API_OPENGL_CORE;
    o.share = ctx;
    gl_context_record *other = test_create_context(o);
    ASSERT_NE(other, nullptr);
    const GLuint name = bound_framebuffer();
    // The helper runs as an argument, so the 4x4 renderbuffer exists with storage before the
    // attach call starts.
    _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer(GL_RGBA8, 4, 4));

    ASSERT_TRUE(_vorn_make_current(other, nullptr, nullptr));
    _vorn_BindFramebuffer(GL_FRAMEBUFFER, name);
    // This plain pointer takes no reference. It stays valid after the deletion below only because
    // the second context still has the framebuffer bound.
    gl_frame_buffer *held = other->draw_buffer;
    ASSERT_NE(held, nullptr);

    ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
    _vorn_DeleteFramebuffers(1, &name);
    // The name is gone at once, although the object behind it is still in use by the other
    // context.
    EXPECT_FALSE(_vorn_IsFramebuffer(name));
    EXPECT_EQ(ctx->draw_buffer, window);

    ASSERT_TRUE(_vorn_make_current(other, nullptr, nullptr));
    // The deleted framebuffer is still bound here and still complete, and its colour attachment
    // keeps the width of 4 it was given.
    EXPECT_EQ(_vorn_CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE});
    EXPECT_EQ(held->attachment[BUFFER_INDEX_COLOR0].renderbuffer->width, 4u);
    // The second context is released before it is destroyed, which ends the last binding of the
    // framebuffer. The first context is then made current again for the teardown, whose leak
    // counts cover both.
    _vorn_make_current(nullptr, nullptr, nullptr);
    _vorn_destroy_context(other);
    ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
}

TEST_F(FboTest, DefaultGeometryParameters) {
    bound_framebuffer();
    _vorn_FramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, -1);
    EXPECT_EQ(error(), GLenum{GL_INVALID_VALUE});
    EXPECT_EQ(last_message(), "glFramebufferParameteri");
    _vorn_FramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_SAMPLES, 2);
    _vorn_FramebufferParameteri(GL_FRAMEBUFFER, GL_TEXTURE_WIDTH, 2);
    EXPECT_EQ(last_message(), "glFramebufferParameteri(pname=0x1000)");
    EXPECT_EQ(error(), GLenum{GL_INVALID_ENUM});
    GLint v = 0;
    // The sample count set before the rejected parameter name is read back unchanged.
    _vorn_GetFramebufferParameteriv(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_SAMPLES, &v);
    EXPECT_EQ(v, 2);
    _vorn_BindFramebuffer(GL_FRAMEBUFFER, 0);
    _vorn_FramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, 4);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    // The variable still holds 2 from the query above, so reading 0 shows that this call wrote it,
    // and that the refused width of 4 was not stored.
    _vorn_GetNamedFramebufferParameteriv(0, GL_FRAMEBUFFER_DEFAULT_WIDTH, &v);
    EXPECT_EQ(v, 0);
}

TEST_F(FboTest, InvalidateAndDiscardValidateAttachments) {
    // Each row gives the kind of framebuffer bound, the attachment named and the error expected,
    // since the accepted names differ between user framebuffers and the window.
    struct row {
        bool user;
        GLenum attachment;
        GLenum error;
    };
    // For a user framebuffer a colour attachment number beyond the limit is an invalid operation,
    // whereas a window buffer name such as GL_BACK is an invalid enum. The window rows show the
    // reverse: GL_BACK_LEFT passes and GL_COLOR_ATTACHMENT0 does not.
    for (const row &r : {row{true, GL_COLOR_ATTACHMENT15, GL_INVALID_OPERATION}, row{true, GL_BACK, GL_INVALID_ENUM},
                         row{true, GL_DEPTH_STENCIL_ATTACHMENT, GL_NO_ERROR}, row{false, GL_BACK_LEFT, GL_NO_ERROR},
                         row{false, GL_ACCUM, GL_INVALID_ENUM}, row{false, GL_COLOR_ATTACHMENT0, GL_INVALID_ENUM}}) {
        // Going back to framebuffer 0 first keeps a user framebuffer from one row out of the
        // window rows that follow.
        _vorn_BindFramebuffer(GL_FRAMEBUFFER, 0);
        if (r.user) bound_framebuffer();
        _vorn_InvalidateFramebuffer(GL_FRAMEBUFFER, 1, &r.attachment);
        EXPECT_EQ(error(), r.error) << enum_name(r.attachment) << " " << last_message();
    }
    // The last row left the window framebuffer bound, for which GL_COLOR is a valid name, so the
    // negative width is the only thing left to refuse.
    const GLenum a = GL_COLOR;
    _vorn_InvalidateSubFramebuffer(GL_FRAMEBUFFER, 1, &a, 0, 0, -1, 4);
    EXPECT_EQ(last_message(), "glInvalidateSubFramebuffer(width < 0)");
    EXPECT_EQ(error(), GLenum{GL_INVALID_VALUE});

    bound_framebuffer();
    const GLenum second = GL_COLOR_ATTACHMENT1;
    // The discard entry point refuses colour attachment 1 by enum, and its message spells out the
    // attachment's name.
    _vorn_DiscardFramebufferEXT(GL_FRAMEBUFFER, 1, &second);
    EXPECT_EQ(error(), GLenum{GL_INVALID_ENUM});
    EXPECT_EQ(last_message(), "glDiscardFramebufferEXT(attachment GL_COLOR_ATTACHMENT1)");
}

}  // namespace
