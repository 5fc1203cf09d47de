// Framebuffer attachments: texture wrappers and their refresh, shared depth/stencil slots, the
// texture checks of the glFramebufferTexture* family, detaching on deletion, and the queries.
#include "fbo_fixture.h"

namespace {

// The texture has only level 0, with no pixel data supplied, and is left bound to GL_TEXTURE_2D.
// The wrapper test relies on that binding when it specifies a new image later.
GLuint texture_2d(GLsizei w, GLsizei h) {
    GLuint t = 0;
    _vorn_GenTextures(1, &t);
    _vorn_BindTexture(GL_TEXTURE_2D, t);
    _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    return t;
}

// Starting from -1 makes a query that writes nothing distinguishable from one that answers 0. An
// error stays pending for the caller to read.
GLint attachment_param(GLenum attachment, GLenum pname) {
    GLint v = -1;
    _vorn_GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, pname, &v);
    return v;
}

TEST_F(FboTest, TextureAttachmentIsSeenThroughAWrapperThatFollowsTheImage) {
    const GLuint name = bound_framebuffer();
    const GLuint tex = texture_2d(16, 8);
    _vorn_FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    // A reference into the framebuffer object, so the checks after the new image and after the
    // deletion see the current state of the slot without fetching it again.
    const gl_fb_attachment &att = fb(name)->attachment[BUFFER_INDEX_COLOR0];
    ASSERT_NE(att.renderbuffer, nullptr);
    // This fixed name tells a wrapper from an application's renderbuffer. The queries below still
    // report the texture's own name and type, so the wrapper stays hidden from the application.
    EXPECT_EQ(att.renderbuffer->name, VORN_TEXTURE_WRAPPER_NAME);
    EXPECT_EQ(att.renderbuffer->width, 16u);
    EXPECT_EQ(_vorn_CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE});
    EXPECT_EQ(attachment_param(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_TEXTURE);
    EXPECT_EQ(attachment_param(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME), static_cast<GLint>(tex));
    EXPECT_EQ(attachment_param(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE), 8);

    // A new image of the attached level refreshes the wrapper and retests the framebuffer.
    _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(att.renderbuffer->width, 4u);
    // Status 0 means not tested yet. The check on the next line tests again and derives the new
    // size, so fb(name)->width is read only after it.
    EXPECT_EQ(fb(name)->status, 0u);
    EXPECT_EQ(_vorn_CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE});
    EXPECT_EQ(fb(name)->width, 4);

    // Deleting the texture detaches it from the bound framebuffer.
    _vorn_DeleteTextures(1, &tex);
    // The slot itself remains and goes back to empty: no type, and no pointer left to the wrapper.
    EXPECT_EQ(att.type, GLenum{GL_NONE});
    EXPECT_EQ(att.renderbuffer, nullptr);
}

TEST_F(FboTest, DepthAndStencilShareOneTextureAttachment) {
    bound_framebuffer();
    const GLuint tex = texture_2d(8, 8);
    // GL_RGBA8 is no depth or stencil format, but attaching doesn't mind; a format is judged only
    // when completeness is tested.
    _vorn_FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
    _vorn_FramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
    const gl_frame_buffer *f = ctx->draw_buffer;
    // Compares pointers: the second attach has to reuse the wrapper of the first, not build an
    // equal one. The combined query below depends on both slots holding the same object.
    EXPECT_EQ(f->attachment[BUFFER_INDEX_DEPTH].renderbuffer, f->attachment[BUFFER_INDEX_STENCIL].renderbuffer);
    EXPECT_EQ(attachment_param(GL_DEPTH_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              static_cast<GLint>(tex));
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
}

TEST_F(FboTest, TextureAttachmentChecks) {
    ASSERT_GE(ctx->version, 32u) << "layered attachments need geometry shaders";
    bound_framebuffer();
    GLuint cube = 0, vol = 0;
    _vorn_GenTextures(1, &cube);
    _vorn_BindTexture(GL_TEXTURE_CUBE_MAP, cube);
    // The six face enums are consecutive, so the loop runs from positive x to negative z and gives
    // each face a level 0.
    for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
        _vorn_TexImage2D(face, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    _vorn_GenTextures(1, &vol);
    _vorn_BindTexture(GL_TEXTURE_3D, vol);
    _vorn_TexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();

    // Texture 0 asks for a detach, yet the level is still checked, and 99 is refused.
    _vorn_FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 99);
    EXPECT_EQ(error(), GLenum{GL_INVALID_VALUE});
    EXPECT_EQ(last_message(), "glFramebufferTexture2D(invalid level 99)");
    _vorn_FramebufferTexture3D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_3D, vol, 0, -1);
    EXPECT_EQ(error(), GLenum{GL_INVALID_VALUE});
    // The layer is printed as unsigned, so -1 appears as 4294967295.
    EXPECT_EQ(last_message(), "glFramebufferTexture3D(layer 4294967295 < 0)");
    // A cube map can't be attached as GL_TEXTURE_2D; this call family wants one of its face
    // targets, as used for GL_COLOR_ATTACHMENT9 below.
    _vorn_FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, cube, 0);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(), "glFramebufferTexture2D(mismatched texture target)");
    _vorn_FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 1234, 0);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(), "glFramebufferTexture2D(non-existent texture 1234)");
    // Texture and face target are valid here, which leaves the attachment as the only reason to
    // refuse.
    _vorn_FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT9, GL_TEXTURE_CUBE_MAP_POSITIVE_X, cube, 0);
    EXPECT_EQ(error(), GLenum{GL_INVALID_ENUM});
    EXPECT_EQ(last_message(), "glFramebufferTexture2D(invalid attachment GL_COLOR_ATTACHMENT9)");

    // Layer 3 of a cube map in a core context is the negative-y face.
    _vorn_FramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, cube, 0, 3);
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    EXPECT_EQ(attachment_param(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE),
              GL_TEXTURE_CUBE_MAP_NEGATIVE_Y);
    _vorn_FramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, vol, 0, 2);
    EXPECT_EQ(attachment_param(GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER), 2);
    // No layer is given, so the whole volume with its four slices is attached and the slot reports
    // itself as layered.
    _vorn_FramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, vol, 0);
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    EXPECT_EQ(attachment_param(GL_COLOR_ATTACHMENT2, GL_FRAMEBUFFER_ATTACHMENT_LAYERED), 1) << last_message();
    // Attachments 0 and 1 each hold a single layer while attachment 2 is layered. That mix is
    // incomplete, and the logged [2] is the slot where it shows.
    EXPECT_EQ(_vorn_CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS});
    EXPECT_TRUE(logged("FBO incomplete: framebuffer attachment layer mode is inconsistent [2]\n"));
    // Incompleteness is a status and leaves no GL error behind.
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();

    // The new context needs its own framebuffer and cube map. The cube map gets no images, which
    // doesn't matter here: the call that worked in the core context is refused for the texture's
    // target.
    make(API_OPENGL_COMPAT);
    bound_framebuffer();
    _vorn_GenTextures(1, &cube);
    _vorn_BindTexture(GL_TEXTURE_CUBE_MAP, cube);
    _vorn_FramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, cube, 0, 3);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(), "glFramebufferTextureLayer(invalid texture target GL_TEXTURE_CUBE_MAP)");
}

TEST_F(FboTest, RenderbufferAttachmentChecks) {
    bound_framebuffer();
    // A depth-only format has no stencil part, so it can't fill the combined attachment point.
    const GLuint depth = renderbuffer(GL_DEPTH_COMPONENT24, 8, 8);
    _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(), "glFramebufferRenderbuffer(renderbuffer is not DEPTH_STENCIL format)");
    GLuint empty = 0;
    // Creating, unlike generating, makes a real object at once, though one without storage. With
    // no format chosen yet there is nothing to refuse, and the one renderbuffer goes into both
    // slots.
    _vorn_CreateRenderbuffers(1, &empty);
    _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, empty);
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(ctx->draw_buffer->attachment[BUFFER_INDEX_STENCIL].renderbuffer,
              ctx->draw_buffer->attachment[BUFFER_INDEX_DEPTH].renderbuffer);
    _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 555);
    EXPECT_EQ(last_message(), "glFramebufferRenderbuffer(non-existent renderbuffer 555)");
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    // The renderbuffer is a valid one, so the window's framebuffer is the only thing left to
    // object to.
    _vorn_BindFramebuffer(GL_FRAMEBUFFER, 0);
    _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, depth);
    EXPECT_EQ(last_message(), "glFramebufferRenderbuffer(window-system framebuffer)");
}

TEST_F(FboTest, AttachmentQueriesOfEmptyAndWindowSlots) {
    // The window framebuffer has colour but no depth renderbuffer attached here.
    EXPECT_EQ(attachment_param(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE);
    // The window framebuffer's buffers are queried by names such as GL_DEPTH and GL_BACK_LEFT, not
    // by the attachment points of an application's framebuffer.
    EXPECT_EQ(attachment_param(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_FRAMEBUFFER_DEFAULT);
    bound_framebuffer();
    // The returned value is ignored; only the error counts.
    attachment_param(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(), "glGetFramebufferAttachmentParameteriv(invalid pname GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL)");
    // An empty slot still answers for its object name, with 0 and not the helper's -1, while the
    // texture level above is refused.
    EXPECT_EQ(attachment_param(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME), 0);

    // ES 3.0 refuses the pnames of an empty attachment as desktop GL does; ES 2.0 as an enum.
    make(API_OPENGLES2, 30);
    bound_framebuffer();
    attachment_param(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    // The same query on the same empty slot, so the version alone turns the operation error into
    // an enum error.
    make(API_OPENGLES2, 20);
    bound_framebuffer();
    attachment_param(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL);
    EXPECT_EQ(error(), GLenum{GL_INVALID_ENUM});
}

}  // namespace
