// Draw and read buffers: the selections glDrawBuffer(s) and glReadBuffer store, their errors
// by API and framebuffer kind, and the saved window-system state and queries that follow them.
#include "fbo_fixture.h"

namespace {

// Stores draw and read buffer selections through the single, plural and named entry points, then
// checks the buffer indexes, the saved enums, the queries and the exact error text. The
// parameterised test builds a context per table row and compares indexes only for rows that expect
// success. The remaining tests work on the fixture's window or on framebuffer objects they create,
// and replace the context with make() where the API or the window kind matters. A call that should
// fail is followed by a read of its error or message, so each check concerns the call just before
// it.
struct draw_case {
    const char *what;
    uint32_t api, version;
    bool user;  // on a framebuffer object, else on the window
    std::vector<GLenum> buffers;
    GLenum error;
    const char *message;
    std::vector<int32_t> indexes;  // expected on success
};

class DrawBuffers : public FboTest, public ::testing::WithParamInterface<draw_case> {};

TEST_P(DrawBuffers, Selection) {
    const draw_case &c = GetParam();
    make(c.api, c.version);
    // Has to follow make(), because the object must belong to the row's own context. Without it
    // the window stays the draw buffer.
    if (c.user) bound_framebuffer();
    _vorn_DrawBuffers(static_cast<GLsizei>(c.buffers.size()), c.buffers.data());
    EXPECT_EQ(error(), c.error) << c.what << ": " << last_message();
    if (c.message != nullptr) {
        EXPECT_EQ(last_message(), c.message) << c.what;
    }
    // An error row has an empty index list, which says nothing about the buffer state, so the
    // comparison below would be meaningless for it.
    if (c.error != GL_NO_ERROR) return;
    const gl_frame_buffer *f = ctx->draw_buffer;
    // GL_NONE entries count too: {ATTACHMENT1, NONE, ATTACHMENT0} gives a count of 3 with indexes
    // 9, -1, 8.
    EXPECT_EQ(f->num_color_draw_buffers, c.indexes.size()) << c.what;
    for (size_t i = 0; i < c.indexes.size(); ++i) EXPECT_EQ(f->color_draw_buffer_index[i], c.indexes[i]) << c.what << i;
}

// Color attachment n has buffer index 8 + n, and -1 marks a slot that draws nowhere. The first two
// rows pass the same list: desktop GL takes attachments in any order, while ES 3.0 accepts only
// attachment i or GL_NONE in slot i.
const draw_case kDrawCases[] = {
    {"attachments with a gap", API_OPENGL_CORE, 0, true, {GL_COLOR_ATTACHMENT1, GL_NONE, GL_COLOR_ATTACHMENT0},
     GL_NO_ERROR, nullptr, {9, -1, 8}},
    {"ES 3.0 needs attachment i at i", API_OPENGLES2, 30, true,
     {GL_COLOR_ATTACHMENT1, GL_NONE, GL_COLOR_ATTACHMENT0}, GL_INVALID_OPERATION,
     "glDrawBuffers(unsupported buffer GL_COLOR_ATTACHMENT1)", {}},
    {"GL_BACK names two buffers on desktop", API_OPENGL_CORE, 0, false, {GL_BACK}, GL_INVALID_ENUM,
     "glDrawBuffers(invalid buffer GL_BACK)", {}},
    {"GL_BACK on an ES 3.0 window", API_OPENGLES2, 30, false, {GL_BACK}, GL_NO_ERROR, nullptr, {1}},
    {"duplicated", API_OPENGL_CORE, 0, true, {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT0}, GL_INVALID_OPERATION,
     "glDrawBuffers(duplicated buffer GL_COLOR_ATTACHMENT0)", {}},
    {"beyond the draw-buffer limit", API_OPENGL_CORE, 0, true, {GL_COLOR_ATTACHMENT12}, GL_INVALID_OPERATION,
     "glDrawBuffers(buffers[0] >= maximum number of draw buffers)", {}},
    {"window buffer on a framebuffer object", API_OPENGL_CORE, 0, true, {GL_BACK_LEFT}, GL_INVALID_OPERATION,
     "glDrawBuffers(unsupported buffer GL_BACK_LEFT)", {}},
    {"nothing", API_OPENGL_CORE, 0, true, {}, GL_NO_ERROR, nullptr, {}},
};

// With no name generator the instances are numbered 0 to 7, so the text in what is the way to tell
// which row failed.
INSTANTIATE_TEST_SUITE_P(Cases, DrawBuffers, ::testing::ValuesIn(kDrawCases));

TEST_F(FboTest, FrontAndBackDrawsToBothLeftBuffersAndIsSavedForTheWindow) {
    _vorn_DrawBuffer(GL_FRONT_AND_BACK);
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    EXPECT_EQ(window->num_color_draw_buffers, 2u);
    EXPECT_EQ(window->color_draw_buffer_index[0], 0);
    EXPECT_EQ(window->color_draw_buffer_index[1], 1);
    // One enum selects two buffers here, so the query has to return the saved enum; it could not
    // be rebuilt from a single index.
    EXPECT_EQ(ctx->color.draw_buffer[0], GLenum{GL_FRONT_AND_BACK});
    GLint v = 0;
    _vorn_GetIntegerv(GL_DRAW_BUFFER, &v);
    EXPECT_EQ(v, GL_FRONT_AND_BACK);

    // An attachment is a draw-buffer name that the window lacks, hence GL_INVALID_OPERATION;
    // GL_TEXTURE_2D names no buffer, hence GL_INVALID_ENUM.
    _vorn_DrawBuffer(GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(), "glDrawBuffer(invalid buffer GL_COLOR_ATTACHMENT0)");
    _vorn_DrawBuffer(GL_TEXTURE_2D);
    EXPECT_EQ(error(), GLenum{GL_INVALID_ENUM});
}

TEST_F(FboTest, ReadBufferMustNameASupportedBuffer) {
    struct row {
        uint32_t api, version;
        bool double_buffer;
        GLenum buffer;
        GLenum error;
        int32_t index;  // the buffer index read
    };
    // OpenGL ES reads a window only through GL_BACK, its single buffer's name too.
    for (const row &r : {row{API_OPENGL_COMPAT, 0, true, GL_AUX1, GL_INVALID_OPERATION, 0},
                         row{API_OPENGL_COMPAT, 0, true, GL_AUX0, GL_INVALID_OPERATION, 0},
                         row{API_OPENGL_COMPAT, 0, false, GL_BACK, GL_INVALID_OPERATION, 0},
                         row{API_OPENGL_COMPAT, 0, true, GL_FRONT, GL_NO_ERROR, BUFFER_INDEX_FRONT_LEFT},
                         row{API_OPENGL_COMPAT, 0, true, GL_DEPTH_ATTACHMENT, GL_INVALID_ENUM, 0},
                         row{API_OPENGLES2, 30, false, GL_BACK, GL_NO_ERROR, BUFFER_INDEX_FRONT_LEFT},
                         row{API_OPENGLES2, 30, true, GL_BACK, GL_NO_ERROR, BUFFER_INDEX_BACK_LEFT},
                         row{API_OPENGLES2, 30, true, GL_FRONT, GL_INVALID_ENUM, 0},
                         row{API_OPENGLES2, 30, true, GL_BACK_LEFT, GL_INVALID_ENUM, 0}}) {
        make(r.api, r.version, r.double_buffer);
        _vorn_ReadBuffer(r.buffer);
        EXPECT_EQ(error(), r.error) << enum_name(r.buffer);
        if (r.error == GL_NO_ERROR) {
            GLint v = 0;
            _vorn_GetIntegerv(GL_READ_BUFFER, &v);
            EXPECT_EQ(v, static_cast<GLint>(r.buffer));
            EXPECT_EQ(ctx->pixel.read_buffer, r.buffer);
            // On a single-buffered ES window GL_BACK reads the front-left buffer, yet the query
            // and the saved state still say GL_BACK.
            EXPECT_EQ(ctx->read_buffer->color_read_buffer_index, r.index) << enum_name(r.buffer);
        }
    }
}

TEST_F(FboTest, DrawBufferChangesRetestOnlyInCompatibilityContexts) {
    for (uint32_t api : {API_OPENGL_COMPAT, API_OPENGL_CORE}) {
        make(api);
        ctx->extensions.ARB_ES2_compatibility = 0;
        const GLuint name = bound_framebuffer();
        _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_RENDERBUFFER,
                                      renderbuffer(GL_RGBA8, 4, 4));
        // Planted by hand, so that a status of 0 afterwards shows the draw-buffer change discarded
        // it and a core context kept it.
        fb(name)->status = GL_FRAMEBUFFER_COMPLETE;
        const GLenum b = GL_COLOR_ATTACHMENT1;
        _vorn_DrawBuffers(1, &b);
        EXPECT_EQ(fb(name)->status, api == API_OPENGL_COMPAT ? 0u : GLenum{GL_FRAMEBUFFER_COMPLETE});
        GLint v = 0;
        _vorn_GetIntegerv(GL_DRAW_BUFFER0, &v);
        EXPECT_EQ(v, GL_COLOR_ATTACHMENT1);
    }
}

// The object is never bound: glCreateFramebuffers creates it at once, so the named calls can reach
// it. Attachment 3 gives index 8 + 3 = 11, and name 0 addresses the window.
TEST_F(FboTest, NamedDrawAndReadBuffers) {
    GLuint name = 0;
    _vorn_CreateFramebuffers(1, &name);
    const GLenum bufs[] = {GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3};
    _vorn_NamedFramebufferDrawBuffers(name, 2, bufs);
    _vorn_NamedFramebufferReadBuffer(name, GL_COLOR_ATTACHMENT3);
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    EXPECT_EQ(fb(name)->color_draw_buffer_index[1], 11);
    EXPECT_EQ(fb(name)->color_read_buffer_index, 11);
    _vorn_NamedFramebufferDrawBuffer(0, GL_FRONT);
    EXPECT_EQ(window->color_draw_buffer[0], GLenum{GL_FRONT});
    _vorn_NamedFramebufferReadBuffer(42, GL_NONE);
    EXPECT_EQ(last_message(), "glNamedFramebufferReadBuffer(non-existent framebuffer 42)");
}

}  // namespace
