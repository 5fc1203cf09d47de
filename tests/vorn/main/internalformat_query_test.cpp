// glGetInternalformativ: the check order, the driver's counts and the bounded copy.
#include "texture_fixture.h"
#include "vorn/main/internalformat_query.h"

namespace {

// Queries sample counts through a context whose driver hook is a stub, then checks the values
// written, the GL error and the last debug message. The stub answers with four counts, so a
// caller's buffer of two shows where the copy stops. Calls on a desktop core context come first,
// then the extension is switched off, and a second context repeats the query under ES 3.0 rules.
// One out array serves the whole test, so an expectation on it depends on which call wrote it
// last.
size_t four_counts(gl_context_record *, GLenum, GLenum, int samples[16]) {
    const int counts[4] = {8, 4, 2, 1};
    for (int i = 0; i < 4; ++i) samples[i] = counts[i];
    return 4;
}

TEST_F(TextureStateTest, InternalformatQueryChecksAndCopies) {
    make(API_OPENGL_CORE);
    test_enable_version_flags(ctx);
    ctx->driver.QuerySampleCounts = four_counts;
    GLint out[4] = {-1, -1, -1, -1};
    _vorn_GetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, 2, out);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(out[2], -1);  // nothing beyond bufSize
    // This query returns how many counts exist, not the counts, so the stub's return value 4 lands
    // in out[0]. An integer format is accepted here, unlike in the ES part below.
    _vorn_GetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8UI, GL_NUM_SAMPLE_COUNTS, 4, out);
    EXPECT_EQ(out[0], 4);
    // Room for zero values together with a null pointer is legal and must not be written through.
    _vorn_GetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, 0, nullptr);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    const struct {
        GLenum target, internal_format, pname;
        GLsizei buf_size;
        GLenum error;
        const char *message;
    } cases[] = {
        {GL_TEXTURE_2D, GL_RGBA8, GL_SAMPLES, 4, GL_INVALID_ENUM, "glGetInternalformativ(target=GL_TEXTURE_2D)"},
        {GL_RENDERBUFFER, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_SAMPLES, 4, GL_INVALID_ENUM,
         "glGetInternalformativ(internalformat=GL_COMPRESSED_RGB_S3TC_DXT1_EXT)"},
        // A negative size is reported only after target and format passed, with the target text.
        {GL_TEXTURE_2D, GL_RGBA8, GL_SAMPLES, -1, GL_INVALID_ENUM, "glGetInternalformativ(target=GL_TEXTURE_2D)"},
        {GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, -1, GL_INVALID_VALUE, "glGetInternalformativ(target=GL_RENDERBUFFER)"},
        {GL_RENDERBUFFER, GL_RGBA8, GL_TEXTURE_2D, 4, GL_INVALID_ENUM, "glGetInternalformativ(pname=GL_TEXTURE_2D)"},
    };
    for (const auto &c : cases) {
        _vorn_GetInternalformativ(c.target, c.internal_format, c.pname, c.buf_size, out);
        EXPECT_EQ(error(), c.error) << c.message;
        EXPECT_EQ(last_message(), c.message);
    }
    // The arguments of the next call succeeded earlier, so the error comes from the extension flag
    // alone, and the message names no parameter.
    ctx->extensions.ARB_internalformat_query = 0;
    _vorn_GetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, 4, out);
    EXPECT_EQ(last_message(), "glGetInternalformativ");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));

    // ES 3.0: no multisample texture target, and no counts for integer formats.
    make(API_OPENGLES2, 30);
    test_enable_version_flags(ctx);
    ctx->version = 30;
    ctx->driver.QuerySampleCounts = four_counts;
    // The stub would answer 4, so the 0 shows that the format rule wins over the driver's counts.
    _vorn_GetInternalformativ(GL_RENDERBUFFER, GL_RGBA8UI, GL_NUM_SAMPLE_COUNTS, 1, out);
    EXPECT_EQ(out[0], 0);
    _vorn_GetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, GL_SAMPLES, 4, out);
    EXPECT_EQ(last_message(), "glGetInternalformativ(target=GL_TEXTURE_2D_MULTISAMPLE)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    // Without a driver answer the core reports one count of 1.
    ctx->driver.QuerySampleCounts = nullptr;
    _vorn_GetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, 4, out);
    EXPECT_EQ(out[0], 1);
}

}  // namespace
