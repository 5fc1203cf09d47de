// Renderbuffer objects: names and binding, the renderable-format table by API, storage and
// its failures, invalidation of the framebuffers that use a renderbuffer, and the queries.
#include "fbo_fixture.h"
#include "vorn/main/hint.h"

namespace {

// Drives renderbuffer objects through the GL entry points and checks the results through queries,
// recorded errors and the context's own records. A name from glGenRenderbuffers gains an object
// when it is first bound, and storage, labels and attachments then work on that object. Storage
// calls go through argument checks before they reach the test driver, whose call count and failure
// switch show whether memory was asked for. Framebuffers cache their completeness, so changing or
// deleting a renderbuffer also has to reach the framebuffers that use it. Tests that call make
// continue on the context it sets up, and adjust its limits and extensions after that call.
TEST_F(FboTest, RenderbufferNamesBecomeObjectsOnFirstBind) {
    GLuint rb = 0;
    _vorn_GenRenderbuffers(1, &rb);
    EXPECT_FALSE(_vorn_IsRenderbuffer(rb));
    _vorn_BindRenderbuffer(GL_RENDERBUFFER, rb);
    EXPECT_TRUE(_vorn_IsRenderbuffer(rb));
    GLint bound = 0;
    _vorn_GetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(rb));

    // A name never generated: refused by glBindRenderbuffer outside ES, made by the EXT form.
    _vorn_BindRenderbuffer(GL_RENDERBUFFER, 77);
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
    EXPECT_EQ(last_message(), "glBindRenderbuffer(buffer)");
    _vorn_BindRenderbufferEXT(GL_RENDERBUFFER, 77);
    EXPECT_TRUE(_vorn_IsRenderbuffer(77));

    // glCreateRenderbuffers makes the object at once, so the name counts as a renderbuffer without
    // being bound.
    GLuint created = 0;
    _vorn_CreateRenderbuffers(1, &created);
    EXPECT_TRUE(_vorn_IsRenderbuffer(created));
    const GLuint names[] = {rb, 77, created};
    // Name 77 is still the bound one, and deleting it puts the binding back to 0.
    _vorn_DeleteRenderbuffers(3, names);
    EXPECT_FALSE(_vorn_IsRenderbuffer(rb));
    _vorn_GetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

// One question to the format table: the context to ask in, the format, and the base format
// expected back.
struct format_case {
    uint32_t api, version;
    bool es2_compat;
    GLenum internal_format;
    GLenum base;  // 0: refused
};

class RenderbufferFormats : public FboTest, public ::testing::WithParamInterface<format_case> {};

TEST_P(RenderbufferFormats, BaseFormatByApi) {
    const format_case &c = GetParam();
    make(c.api, c.version);
    // Set after make, on the context that the query below uses, so that each row decides the
    // extension for itself.
    ctx->extensions.ARB_ES2_compatibility = c.es2_compat;
    EXPECT_EQ(_vorn_renderbuffer_base_format(ctx, c.internal_format), c.base)
        << enum_name(c.internal_format) << " api " << c.api << " version " << c.version;
}

// Several rows come in pairs that differ in one condition: RGB565 on a core context needs ES2
// compatibility, RGBA16F is refused in ES 2.0 and accepted in ES 3.0, and LUMINANCE8 is accepted
// in a compatibility context but not in a core one.
const format_case kFormats[] = {
    {API_OPENGL_CORE, 0, false, GL_RGB565, 0},
    {API_OPENGL_CORE, 0, true, GL_RGB565, GL_RGB},
    {API_OPENGLES2, 20, false, GL_RGB565, GL_RGB},
    {API_OPENGLES2, 20, false, GL_RGBA16F, 0},
    {API_OPENGLES2, 30, false, GL_RGBA16F, GL_RGBA},
    {API_OPENGLES2, 20, false, GL_DEPTH_COMPONENT32, 0},
    {API_OPENGL_CORE, 0, false, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL},
    {API_OPENGL_CORE, 0, false, GL_LUMINANCE8, 0},
    {API_OPENGL_COMPAT, 0, false, GL_LUMINANCE8, GL_LUMINANCE},
    {API_OPENGL_CORE, 0, false, GL_RGBA32UI, GL_RGBA},
    {API_OPENGL_CORE, 0, false, GL_COMPRESSED_RGBA, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, RenderbufferFormats, ::testing::ValuesIn(kFormats));

TEST_F(FboTest, StorageChecksInOrder) {
    struct row {
        GLenum format;
        GLsizei w, h, samples;
        GLenum error;
        const char *message;
    };
    // Each row breaks one rule and keeps the other arguments valid, so the message shows which
    // check refused the call. The height 1 << 20 is the 1048576 in its message.
    const row rows[] = {
        {GL_COMPRESSED_RGBA, 4, 4, 0, GL_INVALID_ENUM, "glRenderbufferStorageMultisample(internalFormat=GL_COMPRESSED_RGBA)"},
        {GL_RGBA8, -1, 4, 0, GL_INVALID_VALUE, "glRenderbufferStorageMultisample(invalid width -1)"},
        {GL_RGBA8, 4, 1 << 20, 0, GL_INVALID_VALUE, "glRenderbufferStorageMultisample(invalid height 1048576)"},
        {GL_RGBA8, 4, 4, -1, GL_INVALID_VALUE, "glRenderbufferStorageMultisample(samples)"},
        {GL_RGBA8, 4, 4, 64, GL_INVALID_VALUE, "glRenderbufferStorageMultisample(samples)"},
    };
    // Known 2 x 2 storage to start from: the width is read after each refused call and must still
    // be 2.
    renderbuffer(GL_RGBA8, 2, 2);
    for (const row &r : rows) {
        _vorn_RenderbufferStorageMultisample(GL_RENDERBUFFER, r.samples, r.format, r.w, r.h);
        EXPECT_EQ(error(), r.error) << r.message;
        EXPECT_EQ(last_message(), r.message);
        EXPECT_EQ(ctx->bound_renderbuffer->width, 2u);
    }
    // The bound form needs a renderbuffer on the target, while the named form needs an existing
    // object; 99 was not created.
    _vorn_BindRenderbuffer(GL_RENDERBUFFER, 0);
    _vorn_RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    EXPECT_EQ(last_message(), "glRenderbufferStorage(no renderbuffer bound)");
    _vorn_NamedRenderbufferStorage(99, GL_RGBA8, 4, 4);
    EXPECT_EQ(last_message(), "glNamedRenderbufferStorage(invalid renderbuffer 99)");
    EXPECT_EQ(error(), GLenum{GL_INVALID_OPERATION});
}

TEST_F(FboTest, SameStorageAgainDoesNotReallocateAndFailureLeavesNoStorage) {
    const GLuint rb = renderbuffer(GL_RGBA8, 8, 4);
    // The counter is taken after the first allocation, so an equal value later means that the
    // repeated request did not reach the driver.
    const int calls = test_driver.renderbuffer_storage_calls;
    _vorn_NamedRenderbufferStorageMultisample(rb, 0, GL_RGBA8, 8, 4);  // 0 samples is single-sample
    EXPECT_EQ(test_driver.renderbuffer_storage_calls, calls);

    test_driver.fail_renderbuffer_storage = true;
    _vorn_NamedRenderbufferStorage(rb, GL_RGBA8, 16, 16);
    EXPECT_EQ(error(), GLenum{GL_OUT_OF_MEMORY});
    // Starts at -1 so that a 0 must have been written by the query.
    GLint v = -1;
    _vorn_GetNamedRenderbufferParameteriv(rb, GL_RENDERBUFFER_WIDTH, &v);
    EXPECT_EQ(v, 0);  // not the old storage under the new size
    _vorn_GetNamedRenderbufferParameteriv(rb, GL_RENDERBUFFER_INTERNAL_FORMAT, &v);
    EXPECT_EQ(v, 0);
}

TEST_F(FboTest, RenderbufferParameters) {
    // An 8 x 4 buffer with 4 samples. It has depth and stencil but no colour, which is why the red
    // size below is 0.
    renderbuffer(GL_DEPTH24_STENCIL8, 8, 4, 4);
    struct row {
        GLenum pname;
        GLint value;
    };
    for (const row &r : {row{GL_RENDERBUFFER_WIDTH, 8}, row{GL_RENDERBUFFER_HEIGHT, 4},
                         row{GL_RENDERBUFFER_INTERNAL_FORMAT, GL_DEPTH24_STENCIL8}, row{GL_RENDERBUFFER_SAMPLES, 4},
                         row{GL_RENDERBUFFER_DEPTH_SIZE, 24}, row{GL_RENDERBUFFER_STENCIL_SIZE, 8},
                         row{GL_RENDERBUFFER_RED_SIZE, 0}}) {
        GLint v = -1;
        _vorn_GetRenderbufferParameteriv(GL_RENDERBUFFER, r.pname, &v);
        EXPECT_EQ(v, r.value) << enum_name(r.pname);
    }
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR});
    GLint v;
    // The binding is context state read with glGetIntegerv, not a property of the renderbuffer, so
    // it is refused here.
    _vorn_GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_BINDING, &v);
    EXPECT_EQ(last_message(), "glGetRenderbufferParameteriv(invalid pname=GL_RENDERBUFFER_BINDING)");

    // The sample count is not a renderbuffer parameter in ES 2.0, so the query accepted above is
    // an invalid enum on this context.
    make(API_OPENGLES2, 20);
    renderbuffer(GL_RGBA4, 2, 2);
    _vorn_GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &v);
    EXPECT_EQ(error(), GLenum{GL_INVALID_ENUM});
}

TEST_F(FboTest, StorageChangesInvalidateOnlyFramebuffersThatUseTheRenderbuffer) {
    const GLuint name = bound_framebuffer();
    const GLuint attached = renderbuffer(GL_RGBA8, 8, 8);
    _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, attached);
    // The check stores its result in the framebuffer. The lines below read that stored status
    // directly, since another call to the check would work it out afresh and hide whether it had
    // been reset.
    ASSERT_EQ(_vorn_CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE});
    const GLuint other = renderbuffer(GL_RGBA8, 8, 8);
    _vorn_NamedRenderbufferStorage(other, GL_RGBA8, 4, 4);
    EXPECT_EQ(fb(name)->status, GLenum{GL_FRAMEBUFFER_COMPLETE});
    _vorn_NamedRenderbufferStorage(attached, GL_RGBA8, 4, 4);
    // 0 means that the stored result was dropped and completeness has to be checked again.
    EXPECT_EQ(fb(name)->status, 0u);
}

TEST_F(FboTest, DeletingARenderbufferDetachesItOnlyFromBoundFramebuffers) {
    const GLuint bound = bound_framebuffer();
    const GLuint rb = renderbuffer(GL_RGBA8, 8, 8);
    _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    // This binds a second framebuffer in place of the first. Both hold the same renderbuffer, and
    // the first is bound again before the deletion, so one user is bound and the other is not.
    const GLuint unbound = bound_framebuffer();
    _vorn_FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    _vorn_BindFramebuffer(GL_FRAMEBUFFER, bound);
    _vorn_DeleteRenderbuffers(1, &rb);
    EXPECT_EQ(fb(bound)->attachment[BUFFER_INDEX_COLOR0].type, GLenum{GL_NONE});
    // Deletion does not search framebuffers that are not bound; the attachment here still refers
    // to the renderbuffer and keeps it alive without its name.
    EXPECT_EQ(fb(unbound)->attachment[BUFFER_INDEX_COLOR0].type, GLenum{GL_RENDERBUFFER});
    EXPECT_NE(fb(unbound)->attachment[BUFFER_INDEX_COLOR0].renderbuffer, nullptr);  // lives on
}

TEST_F(FboTest, SampleCountLimits) {
    struct row {
        uint32_t api, version;
        GLenum target, format;
        GLsizei samples;
        GLenum error;
    };
    // An error of 0 means the count is accepted. For RGBA8 the limit lies at 4, so 5 fails. An
    // integer format at 2 samples exceeds the limit of 1 set below, and ES 3.0 refuses integer
    // formats even at 1 sample.
    const row rows[] = {
        {API_OPENGL_CORE, 0, GL_RENDERBUFFER, GL_RGBA8, 4, 0},
        {API_OPENGL_CORE, 0, GL_RENDERBUFFER, GL_RGBA8, 5, GL_INVALID_VALUE},
        {API_OPENGL_CORE, 0, GL_RENDERBUFFER, GL_RGBA8, -1, GL_INVALID_VALUE},
        {API_OPENGL_CORE, 0, GL_RENDERBUFFER, GL_RGBA8UI, 2, GL_INVALID_OPERATION},
        {API_OPENGLES2, 30, GL_RENDERBUFFER, GL_RGBA8UI, 1, GL_INVALID_OPERATION},
    };
    for (const row &r : rows) {
        make(r.api, r.version);
        ctx->limits.max_integer_samples = 1;
        EXPECT_EQ(_vorn_validate_sample_count(ctx, r.target, r.format, r.samples), r.error)
            << enum_name(r.format) << " " << r.samples;
    }
}

}  // namespace

namespace {

TEST_F(FboTest, RenderbufferLabelsNeedAnObject) {
    GLuint rb = 0;
    _vorn_GenRenderbuffers(1, &rb);
    // A length of -1 says that the label ends at its terminator.
    _vorn_ObjectLabel(GL_RENDERBUFFER, rb, -1, "reserved");
    EXPECT_EQ(error(), GLenum{GL_INVALID_VALUE});  // only a name, no object yet
    _vorn_BindRenderbuffer(GL_RENDERBUFFER, rb);
    _vorn_ObjectLabel(GL_RENDERBUFFER, rb, -1, "depth");
    char text[16] = {};
    GLsizei length = 0;
    _vorn_GetObjectLabel(GL_RENDERBUFFER, rb, sizeof text, &length, text);
    EXPECT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    EXPECT_STREQ(text, "depth");
    // The reported length leaves out the terminator, so "depth" counts 5.
    EXPECT_EQ(length, 5);
}

}  // namespace
