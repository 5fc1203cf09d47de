// Buffer textures: the format table's groups, attachment and detachment, range checks and
// the order of the by-name lookups.
#include "texture_fixture.h"
#include "vorn/main/buffer_binding.h"
#include "vorn/main/buffer_data.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/formats.h"
#include "vorn/main/texture_buffer.h"
#include "vorn/main/texture_object.h"

namespace {

// Drives the buffer-texture entry points and the format lookup against a real context, then reads
// the result from the texture object's buffer, offset, size and format fields. Each test calls
// make_core first: it swaps the inherited compatibility context for a core one and leaves a
// 256-byte buffer and a texture bound to GL_TEXTURE_BUFFER. The two names stay in members, and
// tex() looks the object up again on every use. Failing calls are checked by message and error
// code, and reading the code clears it for the next call.
class TextureBufferTest : public TextureStateTest {
protected:
    GLuint buffer = 0, texture = 0;
    // An ASSERT in here returns from this helper only, so after a failed setup the calling test
    // still runs on with whatever names were produced.
    void make_core() {
        make(API_OPENGL_CORE);
        test_enable_version_flags(ctx);
        _vorn_CreateBuffers(1, &buffer);
        _vorn_NamedBufferData(buffer, 256, nullptr, GL_STATIC_DRAW);
        _vorn_GenTextures(1, &texture);
        _vorn_BindTexture(GL_TEXTURE_BUFFER, texture);
        ASSERT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    }
    gl_tex_object *tex() { return _vorn_lookup_texture(ctx, texture); }
};

TEST_F(TextureBufferTest, FormatGroupsFollowProfileAndExtensions) {
    make_core();
    EXPECT_EQ(_vorn_validate_texbuffer_format(ctx, GL_RGBA8), static_cast<uint32_t>(VORN_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(_vorn_validate_texbuffer_format(ctx, GL_RGB32F), static_cast<uint32_t>(VORN_FORMAT_RGB_FLOAT32));
    EXPECT_EQ(_vorn_validate_texbuffer_format(ctx, GL_ALPHA8), 0u);  // compatibility rows only
    // Extension flags are switched off one after another and stay off until the context is
    // replaced. ARB_texture_rg is still on here, so the loss of GL_R32F comes from the float flag
    // alone.
    ctx->extensions.ARB_texture_float = 0;
    EXPECT_EQ(_vorn_validate_texbuffer_format(ctx, GL_R32F), 0u);
    ctx->extensions.ARB_texture_rg = 0;
    EXPECT_EQ(_vorn_validate_texbuffer_format(ctx, GL_R8UI), 0u);
    ctx->extensions.ARB_texture_buffer_object_rgb32 = 0;
    EXPECT_EQ(_vorn_texbuffer_format(ctx, GL_RGB32UI), 0u);
    // This destroys the core context, so the names held in buffer and texture mean nothing to the
    // new one; the call further down therefore passes buffer 0.
    make(API_OPENGL_COMPAT);
    EXPECT_EQ(_vorn_texbuffer_format(ctx, GL_LUMINANCE8_ALPHA8), static_cast<uint32_t>(VORN_FORMAT_L8A8_UNORM));
    EXPECT_EQ(_vorn_texbuffer_format(ctx, GL_RGB32F), 0u);
    // Compatibility contexts have no buffer textures at all.
    _vorn_TexBuffer(GL_TEXTURE_BUFFER, GL_RGBA8, 0);
    EXPECT_EQ(last_message(),
              "glTexBuffer(ARB_texture_buffer_object is not implemented for the compatibility profile)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(TextureBufferTest, AttachDetachAndRanges) {
    make_core();
    _vorn_TexBuffer(GL_TEXTURE_BUFFER, GL_R32UI, buffer);
    ASSERT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    gl_buffer *b = _vorn_lookup_buffer(ctx, buffer);
    EXPECT_EQ(tex()->buffer, b);
    // Attaching a whole buffer records -1, not 256, which keeps it distinct from a range that
    // happens to cover all 256 bytes.
    EXPECT_EQ(tex()->buffer_size, -1);
    EXPECT_EQ(tex()->buffer_format, static_cast<uint32_t>(VORN_FORMAT_R_UINT32));
    EXPECT_EQ(b->usage_history & VORN_BUFFER_USAGE_TEXTURE, VORN_BUFFER_USAGE_TEXTURE);
    // One reference was there before the attachment and the texture adds the second; the detach
    // below brings the count back to 1.
    EXPECT_EQ(b->ref_count, 2);
    // The offsets -16, 16, 240 and 32 are all multiples of 16, so only the row with offset 8 can
    // trip the alignment check.
    ctx->limits.texture_buffer_offset_alignment = 16;
    const struct {
        GLintptr offset;
        GLsizeiptr size;
        GLenum error;
        const char *message;
    } cases[] = {
        {-16, 16, GL_INVALID_VALUE, "glTexBufferRange(offset=-16 < 0)"},
        {16, 0, GL_INVALID_VALUE, "glTexBufferRange(size=0 <= 0)"},
        {240, 32, GL_INVALID_VALUE, "glTexBufferRange(offset=240 + size=32 > buffer_size=256)"},
        {16, INT64_MAX, GL_INVALID_VALUE, "glTexBufferRange(offset=16 + size=9223372036854775807 > buffer_size=256)"},
        {8, 16, GL_INVALID_VALUE, "glTexBufferRange(invalid offset alignment)"},
        {32, 64, GL_NO_ERROR, nullptr},
    };
    // 240 + 32 = 272 passes the end at 256. With INT64_MAX the sum would overflow a signed 64-bit
    // value, so the range check has to reject it without relying on a wrapped result. The accepted
    // row comes last, because the offset and size read after the loop are its own.
    for (const auto &c : cases) {
        _vorn_TexBufferRange(GL_TEXTURE_BUFFER, GL_RGBA8, buffer, c.offset, c.size);
        EXPECT_EQ(error(), c.error) << c.offset;
        if (c.message != nullptr) {
            EXPECT_EQ(last_message(), c.message);
        }
    }
    EXPECT_EQ(tex()->buffer_offset, 32);
    EXPECT_EQ(tex()->buffer_size, 64);
    // Buffer 0 detaches: the size becomes 0, not the -1 of a whole-buffer attachment.
    _vorn_TexBuffer(GL_TEXTURE_BUFFER, GL_RGBA8, 0);
    EXPECT_EQ(tex()->buffer, nullptr);
    EXPECT_EQ(tex()->buffer_offset, 0);
    EXPECT_EQ(tex()->buffer_size, 0);
    EXPECT_EQ(b->ref_count, 1);
    _vorn_TexBuffer(GL_TEXTURE_BUFFER, GL_ALPHA8, buffer);
    EXPECT_EQ(last_message(), "glTexBuffer(internalFormat 0x803c)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    _vorn_TexBuffer(GL_TEXTURE_2D, GL_RGBA8, buffer);
    EXPECT_EQ(last_message(), "glTexBuffer(texture target is not GL_TEXTURE_BUFFER)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
    // By name the buffer is looked up before the texture: only its error is reported.
    _vorn_TextureBuffer(9999, GL_RGBA8, 8888);
    EXPECT_EQ(last_message(), "glTextureBuffer(non-existent buffer object 8888)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // The texture name is the same missing one, but the buffer now exists, so the texture error
    // can surface.
    _vorn_TextureBuffer(9999, GL_RGBA8, buffer);
    EXPECT_EQ(last_message(), "glTextureBuffer(texture)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    _vorn_TextureBufferRange(texture, GL_RGBA8, buffer, 0, 128);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(tex()->buffer_size, 128);
}

}  // namespace
