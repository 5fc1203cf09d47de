// Multisample textures: the order of the checks, proxies, immutable storage and failed
// allocations.
#include "texture_fixture.h"
#include "vorn/main/formats.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_multisample.h"
#include "vorn/main/texture_object.h"

namespace {

// Tests the multisample image and storage calls, which share their checks but differ in what they
// leave behind: image calls keep the texture mutable, storage calls seal it. SetUp makes a core
// context with small sample limits and binds one generated texture, which the tests reach by name
// through image(). After each call fault() reads the error and its message as a pair, so a table
// row can compare both at once. Proxies and a failing driver hook cover the outcomes that leave an
// empty image.
class MultisampleTest : public TextureStateTest {
protected:
    GLuint name = 0;
    // Replaces the base SetUp, so no compatibility context is made first. The three limits differ
    // on purpose: a count of 4 suits colour but not depth, and 2 suits depth but not integer
    // formats, so a result shows which limit was applied.
    void SetUp() override {
        make(API_OPENGL_CORE);
        test_enable_version_flags(ctx);
        ctx->limits.max_color_texture_samples = 4;
        ctx->limits.max_depth_texture_samples = 2;
        ctx->limits.max_integer_samples = 1;
        _vorn_GenTextures(1, &name);
        _vorn_BindTexture(GL_TEXTURE_2D_MULTISAMPLE, name);
        ASSERT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // Holds a record only after an image or storage call has defined one; before that there is
    // nothing to dereference.
    gl_tex_image *image() { return _vorn_lookup_texture(ctx, name)->images[0][0]; }
    // The captured list keeps old messages after a successful call, so the text is taken only when
    // an error was pending. Otherwise a success would compare against the previous failure.
    std::pair<GLenum, std::string> fault() {
        const GLenum e = error();
        return {e, e != GL_NO_ERROR ? last_message() : std::string()};
    }
};

using fault_t = std::pair<GLenum, std::string>;
const fault_t kNone{GL_NO_ERROR, ""};

TEST_F(MultisampleTest, ImageChecksComeInOrder) {
    // The rows share one texture and run in order. The refused rows come first and the accepted
    // one last, so the width and sample count read after the loop belong to it.
    const struct {
        GLenum target;
        GLsizei samples;
        GLenum internal_format;
        fault_t expected;
    } cases[] = {
        {GL_TEXTURE_2D_MULTISAMPLE, 0, GL_RGBA8, {GL_INVALID_VALUE, "glTexImage2DMultisample(samples < 1)"}},
        {GL_TEXTURE_2D, 4, GL_RGBA8, {GL_INVALID_ENUM, "glTexImage2DMultisample(target)"}},
        {GL_BLEND, 4, GL_RGBA8, {GL_INVALID_ENUM, "glTexImage2DMultisample(target)"}},  // no texture target
        {GL_TEXTURE_2D_MULTISAMPLE, 4, GL_COMPRESSED_RGB_S3TC_DXT1_EXT,
         {GL_INVALID_ENUM, "glTexImage2DMultisample(internalformat=GL_COMPRESSED_RGB_S3TC_DXT1_EXT)"}},
        {GL_TEXTURE_2D_MULTISAMPLE, 8, GL_RGBA8, {GL_INVALID_OPERATION, "glTexImage2DMultisample(samples)"}},
        {GL_TEXTURE_2D_MULTISAMPLE, 4, GL_DEPTH_COMPONENT24, {GL_INVALID_OPERATION, "glTexImage2DMultisample(samples)"}},
        {GL_TEXTURE_2D_MULTISAMPLE, 2, GL_RGBA8UI, {GL_INVALID_OPERATION, "glTexImage2DMultisample(samples)"}},
        {GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA, kNone},  // mutable images take unsized formats
    };
    for (const auto &c : cases) {
        _vorn_TexImage2DMultisample(c.target, c.samples, c.internal_format, 16, 8, GL_TRUE);
        EXPECT_EQ(fault(), c.expected) << c.samples << " " << std::hex << c.internal_format;
    }
    EXPECT_EQ(image()->width, 16u);
    EXPECT_EQ(image()->num_samples, 4u);
    EXPECT_FALSE(_vorn_lookup_texture(ctx, name)->immutable);
    // A proxy only learns that the count is not acceptable: no error, an empty image.
    _vorn_TexImage2DMultisample(GL_PROXY_TEXTURE_2D_MULTISAMPLE, 8, GL_RGBA8, 16, 16, GL_TRUE);
    EXPECT_EQ(fault(), kNone);
    // The proxy record is reused by the later proxy calls, so this one pointer shows each new
    // state in turn.
    gl_tex_image *proxy = _vorn_get_proxy_tex_image(ctx, GL_PROXY_TEXTURE_2D_MULTISAMPLE, 0);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->width, 0u);
    _vorn_TexImage2DMultisample(GL_PROXY_TEXTURE_2D_MULTISAMPLE, 2, GL_RGBA8, 16, 16, GL_TRUE);
    EXPECT_EQ(proxy->width, 16u);
    EXPECT_EQ(proxy->num_samples, 2u);
    // A negative size is an error even for a proxy, unlike a sample count over the limit, and it
    // leaves the record of the previous call as it was.
    _vorn_TexImage2DMultisample(GL_PROXY_TEXTURE_2D_MULTISAMPLE, 2, GL_RGBA8, -1, 16, GL_TRUE);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_VALUE, "glTexImage2DMultisample(invalid width or height)"));
    EXPECT_EQ(proxy->width, 16u);
    // Without the extension the target has no binding; both forms reach the check.
    ctx->extensions.ARB_texture_multisample = 0;
    // The count of -1 would fail the samples check too; getting "unsupported" shows that the
    // extension is tested before it.
    _vorn_TexImage3DMultisample(GL_TEXTURE_2D_MULTISAMPLE_ARRAY, -1, GL_RGBA8, 16, 16, 2, GL_TRUE);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glTexImage3DMultisample(unsupported)"));
    _vorn_TextureStorage2DMultisample(name, 4, GL_RGBA8, 16, 16, GL_TRUE);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glTextureStorage2DMultisample(unsupported)"));
}

TEST_F(MultisampleTest, StorageIsImmutableAndFailsWithoutLeavingStorage) {
    // The 2D form reports a depth of 1, and a zero width is refused for storage.
    _vorn_TexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA8, 0, 16, GL_TRUE);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_VALUE, "glTexStorage2DMultisample(width=0,height=16,depth=1)"));
    // The same unsized GL_RGBA is accepted by the image call; immutable storage needs a sized
    // format.
    _vorn_TexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA, 16, 16, GL_TRUE);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_ENUM,
                               "glTexStorage2DMultisample(internalformat=GL_RGBA not legal for immutable-format)"));
    // GL_FALSE makes the stored flag observable below, as the other calls here pass GL_TRUE.
    _vorn_TexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA8, 16, 16, GL_FALSE);
    EXPECT_EQ(fault(), kNone);
    gl_tex_object *t = _vorn_lookup_texture(ctx, name);
    EXPECT_TRUE(t->immutable);
    EXPECT_EQ(t->immutable_levels, 1);
    EXPECT_FALSE(image()->fixed_sample_locations);
    // Once storage exists, both a second storage call and an image call are refused, even with the
    // same size and format.
    _vorn_TexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA8, 16, 16, GL_TRUE);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glTexStorage2DMultisample(immutable)"));
    _vorn_TexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA8, 16, 16, GL_TRUE);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glTexImage2DMultisample(immutable)"));

    // An array texture whose storage cannot be made: out of memory, and an empty image.
    GLuint array = 0;
    _vorn_GenTextures(1, &array);
    _vorn_BindTexture(GL_TEXTURE_2D_MULTISAMPLE_ARRAY, array);
    // The replaced hook stays in place to the end of the test. The calls after the next one are
    // still told apart from an allocation failure, because each expects its own message and not
    // GL_OUT_OF_MEMORY.
    ctx->driver.AllocTexStorage = [](gl_context_record *, gl_tex_object *, GLsizei, GLsizei, GLsizei,
                                     GLsizei) -> GLboolean { return GL_FALSE; };
    _vorn_TextureStorage3DMultisample(array, 2, GL_RGBA8, 8, 8, 3, GL_TRUE);
    EXPECT_EQ(fault(), fault_t(GL_OUT_OF_MEMORY, "glTextureStorage3DMultisample"));
    EXPECT_EQ(_vorn_lookup_texture(ctx, array)->images[0][0]->width, 0u);
    // A failed allocation must not seal the texture.
    EXPECT_FALSE(_vorn_lookup_texture(ctx, array)->immutable);
    // Named calls: a missing texture, a texture of another kind, and the default object.
    _vorn_TextureStorage2DMultisample(999, 2, GL_RGBA8, 8, 8, GL_TRUE);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glTextureStorage2DMultisample(texture)"));
    // This name exists, but its first bind made it an array texture, so the complaint is about the
    // target and not the name.
    _vorn_TextureStorage2DMultisample(array, 2, GL_RGBA8, 8, 8, GL_TRUE);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glTextureStorage2DMultisample(target)"));
    _vorn_BindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    _vorn_TexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 2, GL_RGBA8, 8, 8, GL_TRUE);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glTexStorage2DMultisample(texture object 0)"));
}

}  // namespace
