// glCopyImageSubData: operands, block alignment, region bounds, format compatibility, the
// per-slice driver calls and renderbuffer operands that cannot be wrapped.
#include <vector>

#include "texture_fixture.h"
#include "vorn/main/copy_image.h"
#include "vorn/main/formats.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"
#include "vorn/main/texture_state.h"

namespace {

// Calls _vorn_CopyImageSubData with a recording driver hook in place, so a test can compare both
// the GL error with its message and the slice copies that reached the driver. CopyImageTest
// installs record_copy in the context's driver table; texture() builds operands, copy() issues the
// call and fault() collects the outcome. The textures get sizes and formats but no texel data,
// because the hook only notes its arguments. An accepted call appends one g_calls entry per slice
// and a refused call appends none, so the size of g_calls also shows how many copies were let
// through.
struct copy_call {
    gl_tex_image *src;
    GLint src_slice;
    gl_tex_image *dst;
    GLint dst_slice;
    GLsizei width, height;
};
// Global because record_copy is a free function with no user pointer through which a test object
// could be passed.
std::vector<copy_call> g_calls;

// The x and y offsets and the renderbuffer operands are left unnamed and are not recorded, so no
// expectation on them can be made through g_calls. The image pointers are borrowed from the test's
// textures and mean nothing once its context is gone.
void record_copy(gl_context_record *, gl_tex_image *src, gl_render_buffer *, GLint, GLint, GLint src_z,
                 gl_tex_image *dst, gl_render_buffer *, GLint, GLint, GLint dst_z, GLsizei w, GLsizei h) {
    g_calls.push_back({src, src_z, dst, dst_z, w, h});
}

class CopyImageTest : public TextureStateTest {
protected:
    // make() has to come first, since the lines after it write through ctx.
    void SetUp() override {
        make(API_OPENGL_CORE);
        test_enable_version_flags(ctx);
        ctx->driver.CopyImageSubData = record_copy;
        // The vector outlives the fixture, so entries of an earlier test in the same process would
        // upset the size checks.
        g_calls.clear();
    }
    // A texture with a complete level 0 (all six faces for a cube map) of the given format;
    // more levels make it mipmap-complete down to 1 x 1.
    GLuint texture(GLenum target, GLenum internal_format, uint32_t format, GLint w, GLint h, GLint d = 1,
                   bool full_chain = false) {
        GLuint name = 0;
        _vorn_GenTextures(1, &name);
        _vorn_BindTexture(target, name);
        gl_tex_object *t = _vorn_lookup_texture(ctx, name);
        // A cube map has a separate image for each face, while an array texture has one image
        // whose depth d counts its layers.
        const uint32_t faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
        // Without full_chain the condition holds for level 0 only. With it, 8 x 8 gives levels 0
        // to 3 of sizes 8, 4, 2 and 1, and the break at 1 x 1 ends the loop; the clamped halving
        // never lets a size reach 0.
        for (GLint level = 0, lw = w, lh = h; level == 0 || (full_chain && (lw >= 1 && lh >= 1)); ++level) {
            for (uint32_t f = 0; f < faces; ++f) {
                const GLenum face_target = faces == 6 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : target;
                gl_tex_image *image = _vorn_texture_image_obtain(ctx, t, face_target, level);
                _vorn_init_teximage_fields(ctx, image, lw, lh, d, 0, internal_format, format);
            }
            if (lw == 1 && lh == 1) break;
            // The clamp keeps a chain going until both sides are 1: 8 x 2 is followed by 4 x 1, 2
            // x 1 and 1 x 1.
            lw = lw > 1 ? lw / 2 : 1;
            lh = lh > 1 ? lh / 2 : 1;
        }
        t->max_level = 1000;
        // The images and max_level were written directly, not through a GL entry point that would
        // note the change, so the texture is marked dirty by hand.
        _vorn_texture_object_mark_dirty(ctx, t);
        return name;
    }
    // The destination level is fixed at 0; only the source level can be varied.
    void copy(GLuint src, GLenum src_target, GLint src_level, GLint sx, GLint sy, GLint sz, GLuint dst,
              GLenum dst_target, GLint dx, GLint dy, GLint dz, GLsizei w, GLsizei h, GLsizei d) {
        _vorn_CopyImageSubData(src, src_target, src_level, sx, sy, sz, dst, dst_target, 0, dx, dy, dz, w, h, d);
    }
    // The message is read only after an error, so text left from an earlier failure cannot get
    // into a successful result and the pair compares equal to kNone.
    std::pair<GLenum, std::string> fault() {
        const GLenum e = error();
        return {e, e != GL_NO_ERROR ? last_message() : std::string()};
    }
};

using fault_t = std::pair<GLenum, std::string>;
const fault_t kNone{GL_NO_ERROR, ""};

TEST_F(CopyImageTest, FormatsMatchByViewClassOrCompressedBlockSize) {
    const GLuint rgba8 = texture(GL_TEXTURE_2D, GL_RGBA8, VORN_FORMAT_R8G8B8A8_UNORM, 8, 8);
    const struct {
        GLenum internal_format;
        uint32_t format;
        GLint size;
        // GL_RGB8 is refused although its storage here has four bytes per texel like the source,
        // so equal texel size alone is not enough. A DXT1 block has 8 bytes against the 4 of an
        // RGBA8 texel. The DXT1 image is 32 wide so that 4 x 4 source texels, standing for 16 x 16
        // compressed ones, would still fit and only the format can be at fault.
        bool accepted;
    } dsts[] = {
        {GL_RGBA8UI, VORN_FORMAT_RGBA_UINT8, 8, true},
        {GL_SRGB8_ALPHA8, VORN_FORMAT_R8G8B8A8_SRGB, 8, true},
        {GL_RGB8, VORN_FORMAT_R8G8B8X8_UNORM, 8, false},
        {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, VORN_FORMAT_RGB_DXT1, 32, false},
    };
    for (const auto &d : dsts) {
        const GLuint dst = texture(GL_TEXTURE_2D, d.internal_format, d.format, d.size, d.size);
        copy(rgba8, GL_TEXTURE_2D, 0, 0, 0, 0, dst, GL_TEXTURE_2D, 0, 0, 0, 4, 4, 1);
        EXPECT_EQ(fault(), d.accepted ? kNone : fault_t(GL_INVALID_OPERATION, "glCopyImageSubData(internalFormat mismatch)"))
            << std::hex << d.internal_format;
    }
    // 8 x 8 DXT5 texels are 2 x 2 RGBA32UI texels, and back.
    const GLuint dxt5 = texture(GL_TEXTURE_2D, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, VORN_FORMAT_RGBA_DXT5, 8, 8);
    const GLuint rgba32ui = texture(GL_TEXTURE_2D, GL_RGBA32UI, VORN_FORMAT_RGBA_UINT32, 2, 2);
    // The region is given in source texels: 8 x 8 makes 2 x 2 blocks of 16 bytes, and each block
    // matches one 16-byte RGBA32UI texel.
    copy(dxt5, GL_TEXTURE_2D, 0, 0, 0, 0, rgba32ui, GL_TEXTURE_2D, 0, 0, 0, 8, 8, 1);
    EXPECT_EQ(fault(), kNone);
    // One source texel fills a whole 4 x 4 block, so the copy covers 4 to 7 in both directions and
    // ends exactly at the edge of the 8 x 8 destination.
    copy(rgba32ui, GL_TEXTURE_2D, 0, 0, 0, 0, dxt5, GL_TEXTURE_2D, 4, 4, 0, 1, 1, 1);
    EXPECT_EQ(fault(), kNone);
    // Two accepted rows of the table plus the two compressed copies; the refused rows added
    // nothing.
    ASSERT_EQ(g_calls.size(), 4u);
    // Entry 2 is the DXT5 copy. The driver receives the width in source texels, 8, not the 2 that
    // it covers in the destination.
    EXPECT_EQ(g_calls[2].width, 8);
}

TEST_F(CopyImageTest, AlignmentAndBoundsAreCheckedOnUnsignedValues) {
    const GLuint dxt1_6 = texture(GL_TEXTURE_2D, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, VORN_FORMAT_RGB_DXT1, 6, 6);
    const GLuint dxt1_12 = texture(GL_TEXTURE_2D, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, VORN_FORMAT_RGB_DXT1, 12, 12);
    const GLuint plain = texture(GL_TEXTURE_2D, GL_RGBA16, VORN_FORMAT_RGBA_UNORM16, 16, 16);
    // A width of 6 is no multiple of the 4-texel block, so it passes only where it ends at the
    // edge of the 6-wide image. An x of -1 fails as unaligned, but -4 is a multiple of 4 and gets
    // as far as the sign check, which shows that alignment is tested first. 2147483600 + 100 is
    // beyond the signed 32-bit maximum of 2147483647, so the bounds sum must not wrap to a
    // negative value that would seem to fit.
    const struct {
        GLuint src;
        GLint x, y;
        GLsizei w, h;
        GLint dx;
        fault_t expected;
    } cases[] = {
        {dxt1_6, 0, 0, 6, 6, 0, kNone},  // reaches the image edge
        {dxt1_12, 0, 0, 6, 6, 0, {GL_INVALID_VALUE, "glCopyImageSubData(unaligned src rectangle)"}},
        {dxt1_12, -1, 0, 4, 4, 0, {GL_INVALID_VALUE, "glCopyImageSubData(unaligned src rectangle)"}},
        {dxt1_12, -4, 0, 4, 4, 0, {GL_INVALID_VALUE, "glCopyImageSubData(srcX, srcY, or srcZ is negative)"}},
        {plain, -1, 0, 4, 4, 0, {GL_INVALID_VALUE, "glCopyImageSubData(srcX, srcY, or srcZ is negative)"}},
        {plain, 0, 0, -4, 4, 0, {GL_INVALID_VALUE, "glCopyImageSubData(srcWidth, srcHeight, or srcDepth is negative)"}},
        {plain, 12, 0, 8, 4, 0, {GL_INVALID_VALUE, "glCopyImageSubData(srcX or srcWidth exceeds image bounds)"}},
        {plain, 2147483600, 0, 100, 4, 0, {GL_INVALID_VALUE, "glCopyImageSubData(srcX or srcWidth exceeds image bounds)"}},
        {plain, 0, 14, 4, 4, 0, {GL_INVALID_VALUE, "glCopyImageSubData(srcY or srcHeight exceeds image bounds)"}},
        {plain, 0, 0, 4, 4, 13, {GL_INVALID_VALUE, "glCopyImageSubData(dstX or dstWidth exceeds image bounds)"}},
    };
    // An RGBA16 texel has 8 bytes, the same as a DXT1 block, so both kinds of source pass the
    // format check and the expected faults come from the region.
    const GLuint dst = texture(GL_TEXTURE_2D, GL_RGBA16, VORN_FORMAT_RGBA_UNORM16, 16, 16);
    for (const auto &c : cases) {
        copy(c.src, GL_TEXTURE_2D, 0, c.x, c.y, 0, dst, GL_TEXTURE_2D,
             c.dx, 0, 0, c.w, c.h, 1);
        EXPECT_EQ(fault(), c.expected) << c.x << "," << c.w;
    }
    // 2D images have one slice.
    copy(plain, GL_TEXTURE_2D, 0, 0, 0, 1, dst, GL_TEXTURE_2D, 0, 0, 0, 4, 4, 1);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_VALUE, "glCopyImageSubData(srcZ or srcDepth exceeds image bounds)"));
}

TEST_F(CopyImageTest, CubeMapsCopyFaceByFace) {
    const GLuint cube = texture(GL_TEXTURE_CUBE_MAP, GL_RGBA8, VORN_FORMAT_R8G8B8A8_UNORM, 8, 8);
    const GLuint array = texture(GL_TEXTURE_2D_ARRAY, GL_RGBA8, VORN_FORMAT_R8G8B8A8_UNORM, 8, 8, 6);
    copy(cube, GL_TEXTURE_CUBE_MAP, 0, 0, 0, 2, array, GL_TEXTURE_2D_ARRAY, 0, 0, 1, 8, 8, 4);
    EXPECT_EQ(fault(), kNone);
    gl_tex_object *t = _vorn_lookup_texture(ctx, cube);
    ASSERT_EQ(g_calls.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // For a cube map the z offset selects the face image, so z 2 to 5 become images 2 to 5
        // with slice 0. The array stays one image and its slice number advances.
        EXPECT_EQ(g_calls[i].src, t->images[2 + i][0]);
        EXPECT_EQ(g_calls[i].src_slice, 0);
        EXPECT_EQ(g_calls[i].dst_slice, 1 + i);
    }
    // Faces 2 to 6 are asked for and the last face is 5. The destination range 0 to 4 fits its six
    // layers, so the source is what gets reported.
    copy(cube, GL_TEXTURE_CUBE_MAP, 0, 0, 0, 2, array, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 8, 8, 5);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_VALUE, "glCopyImageSubData(srcZ or srcDepth exceeds image bounds)"));
}

TEST_F(CopyImageTest, OperandsAreCheckedInOrder) {
    const GLuint chain = texture(GL_TEXTURE_2D, GL_RGBA8, VORN_FORMAT_R8G8B8A8_UNORM, 8, 8, 1, true);
    const GLuint single = texture(GL_TEXTURE_2D, GL_RGBA8, VORN_FORMAT_R8G8B8A8_UNORM, 8, 8);
    gl_tex_object *t = _vorn_lookup_texture(ctx, single);
    t->min_level = 0;
    // A renderbuffer record as the renderbuffer objects store it, and a reserved name's record.
    static gl_render_buffer rb{}, reserved{};
    // Record 7 looks like a real 8 x 8 renderbuffer, while reserved stays zeroed, as for a name
    // that has no storage yet.
    rb.name = 7;
    rb.width = rb.height = 8;
    // The table is handed pointers to static records, so both are removed again before the fixture
    // tears down the context.
    _vorn_HashStore(ctx->shared->render_buffers, 7, &rb);
    _vorn_HashStore(ctx->shared->render_buffers, 8, &reserved);
    gl_tex_object *bound_before = ctx->texture.units[0].bindings[TEXTURE_2D_INDEX];
    // The first rows fail on the name 0 or on a target the call does not take. GL_TEXTURE_3D is a
    // legal target but not that of the texture named, and GL_RENDERBUFFER moves the lookup to the
    // render_buffers table, where 4243 is absent.
    const struct {
        GLuint src;
        GLenum target;
        GLint level;
        fault_t expected;
    } cases[] = {
        {0, GL_TEXTURE_2D, 0, {GL_INVALID_VALUE, "glCopyImageSubData(srcName = 0)"}},
        {chain, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, {GL_INVALID_ENUM, "glCopyImageSubData(srcTarget = GL_TEXTURE_CUBE_MAP_POSITIVE_X)"}},
        {chain, GL_TEXTURE_BUFFER, 0, {GL_INVALID_ENUM, "glCopyImageSubData(srcTarget = GL_TEXTURE_BUFFER)"}},
        {4242, GL_TEXTURE_2D, 0, {GL_INVALID_VALUE, "glCopyImageSubData(srcName = 4242)"}},
        {chain, GL_TEXTURE_3D, 0, {GL_INVALID_ENUM, "glCopyImageSubData(srcTarget = GL_TEXTURE_3D)"}},
        {chain, GL_TEXTURE_2D, 15, {GL_INVALID_VALUE, "glCopyImageSubData(srcLevel = 15)"}},
        {single, GL_TEXTURE_2D, 1, {GL_INVALID_OPERATION, "glCopyImageSubData(srcName incomplete)"}},
        {4243, GL_RENDERBUFFER, 0, {GL_INVALID_VALUE, "glCopyImageSubData(srcName = 4243)"}},
        {8, GL_RENDERBUFFER, 0, {GL_INVALID_OPERATION, "glCopyImageSubData(srcName incomplete)"}},
        // The driver cannot show renderbuffers as textures: refused, nothing bound or named.
        {7, GL_RENDERBUFFER, 0, {GL_INVALID_OPERATION, "glCopyImageSubData(srcName incomplete)"}},
    };
    for (const auto &c : cases) {
        // The destination is valid and the 1 x 1 x 1 region at the origin fits, so what is
        // reported can only concern the source operand.
        copy(c.src, c.target, c.level, 0, 0, 0, single, GL_TEXTURE_2D, 0, 0, 0, 1, 1, 1);
        EXPECT_EQ(fault(), c.expected) << c.src << " " << std::hex << c.target;
    }
    // Looking up operands by name must leave the application's texture binding as it was.
    EXPECT_EQ(ctx->texture.units[0].bindings[TEXTURE_2D_INDEX], bound_before);
    EXPECT_TRUE(g_calls.empty());
    _vorn_HashRemove(ctx->shared->render_buffers, 7);
    _vorn_HashRemove(ctx->shared->render_buffers, 8);
    // Switched off last, because from here on a call is refused whatever its operands; the next
    // one has valid operands to prove that.
    ctx->extensions.ARB_copy_image = 0;
    copy(chain, GL_TEXTURE_2D, 0, 0, 0, 0, single, GL_TEXTURE_2D, 0, 0, 0, 1, 1, 1);
    EXPECT_EQ(fault(), fault_t(GL_INVALID_OPERATION, "glCopyImageSubData(extension not available)"));
}

}  // namespace
