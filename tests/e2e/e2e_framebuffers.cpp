// Framebuffer objects as programs use them: every attachment kind at every level and layer
// cleared and read back, sRGB attachments with GL_FRAMEBUFFER_SRGB on and off, texture views
// between RGBA8 and the 8-bit integer formats, and the errors of multisample storage,
// completeness and image formats.
#include <stdint.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

// An attachment kind: how its texture is made and how one of its images is attached.
enum class attach_kind { tex1d, tex2d, rect, cube, tex3d, array1d, array2d, cube_array, renderbuffer };

// One row drives a whole pass: make_storage allocates from it, attach picks the entry point by
// kind, and the test loops run over its levels and layers. A new kind needs a row here and a
// matching case in make_storage, attach and height_of where the defaults do not fit.
struct attach_row {
    const char *name;
    attach_kind kind;
    GLenum target;
    // Storage is allocated for this many levels and each of them is visited, so it must not exceed
    // what kSize can be halved into; 8 allows up to 4 levels (8, 4, 2, 1).
    int levels;
    int layers;  // at level 0: faces, slices or array layers
};

// Width and height of level 0. With at most 3 levels in use the smallest image is 2 texels wide,
// so the two corners read back are always different pixels.
constexpr int kSize = 8;

// The position in this table is the kind number passed to image_colour, so reordering rows changes
// the blue values. Rectangle textures and renderbuffers have no mipmaps and therefore 1 level. The
// cube array's 12 layers are 2 cubes of 6 faces; that count must stay a multiple of 6.
constexpr attach_row kAttachments[] = {
    {"1d", attach_kind::tex1d, GL_TEXTURE_1D, 3, 1},
    {"2d", attach_kind::tex2d, GL_TEXTURE_2D, 3, 1},
    {"rectangle", attach_kind::rect, GL_TEXTURE_RECTANGLE, 1, 1},
    {"cube", attach_kind::cube, GL_TEXTURE_CUBE_MAP, 2, 6},
    {"3d", attach_kind::tex3d, GL_TEXTURE_3D, 2, 4},
    {"1d array", attach_kind::array1d, GL_TEXTURE_1D_ARRAY, 2, 3},
    {"2d array", attach_kind::array2d, GL_TEXTURE_2D_ARRAY, 2, 3},
    {"cube array", attach_kind::cube_array, GL_TEXTURE_CUBE_MAP_ARRAY, 2, 12},
    {"renderbuffer", attach_kind::renderbuffer, GL_RENDERBUFFER, 1, 1},
};

// Each level halves the size, rounding down, and stops at 1 as GL's mipmap rule does: 8 at level 2
// is 2, and 8 at level 4 shifts to 0 and becomes 1.
int minified(int size, int level) { return size >> level > 0 ? size >> level : 1; }
// Layers of a level: 3-D textures halve their slices, the other kinds keep their layers.
int layers_at(const attach_row &r, int level) { return r.kind == attach_kind::tex3d ? minified(r.layers, level) : r.layers; }
// A layer of a 1-D array is attached alone and is a single row, so its height is 1 and not its
// layer count. The far corner of such an image is then (w - 1, 0).
int height_of(const attach_row &r, int level) {
    return r.kind == attach_kind::tex1d || r.kind == attach_kind::array1d ? 1 : minified(kSize, level);
}

// The object with RGBA8 storage of every level.
GLuint make_storage(const e2e::gl_api &gl, const attach_row &r) {
    // The caller receives a name that is still bound to its target. Every level gets its storage
    // here, so attach can take any level below r.levels without further set-up.
    GLuint name = 0;
    if (r.kind == attach_kind::renderbuffer) {
        gl.GenRenderbuffers(1, &name);
        gl.BindRenderbuffer(GL_RENDERBUFFER, name);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        return name;
    }
    gl.GenTextures(1, &name);
    gl.BindTexture(r.target, name);
    // The storage call follows the number of stored dimensions, not the shape of one image: a 1-D
    // array is stored as a 2-D image whose height is its layer count.
    switch (r.kind) {
    case attach_kind::tex1d: gl.TexStorage1D(r.target, r.levels, GL_RGBA8, kSize); break;
    case attach_kind::array1d: gl.TexStorage2D(r.target, r.levels, GL_RGBA8, kSize, r.layers); break;
    // The depth argument means slices for 3-D, layers for a 2-D array and faces for a cube array,
    // so 12 is passed as it stands and not divided by 6. For 3-D alone it shrinks with the level.
    case attach_kind::tex3d: case attach_kind::array2d: case attach_kind::cube_array:
        gl.TexStorage3D(r.target, r.levels, GL_RGBA8, kSize, kSize, r.layers);
        break;
    // Takes 2-D, rectangle and cube. A cube map gets all six faces from this one call, which is
    // why r.layers is not passed.
    default: gl.TexStorage2D(r.target, r.levels, GL_RGBA8, kSize, kSize); break;
    }
    return name;
}

// Attaches one image as colour attachment 0 of the bound framebuffer, each kind through the
// entry point programs use for it.
void attach(const e2e::gl_api &gl, const attach_row &r, GLuint name, int level, int layer) {
    // GL_FRAMEBUFFER stands for both the draw and the read binding, so the same attachment serves
    // the clear and the later glReadPixels.
    const GLenum fb = GL_FRAMEBUFFER, at = GL_COLOR_ATTACHMENT0;
    switch (r.kind) {
    case attach_kind::tex1d: gl.FramebufferTexture1D(fb, at, r.target, name, level); break;
    case attach_kind::tex2d: case attach_kind::rect: gl.FramebufferTexture2D(fb, at, r.target, name, level); break;
    // The six face targets are consecutive enum values starting at positive X, so layer 0 to 5
    // selects the face by addition; layer 3 is negative Y.
    case attach_kind::cube:
        gl.FramebufferTexture2D(fb, at, GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(layer), name, level);
        break;
    case attach_kind::tex3d: gl.FramebufferTexture3D(fb, at, r.target, name, level, layer); break;
    case attach_kind::renderbuffer: gl.FramebufferRenderbuffer(fb, at, GL_RENDERBUFFER, name); break;
    // Takes both plain array kinds and the cube array. For the cube array the layer counts faces
    // through all cubes: layer 7 is face 1 of the second cube.
    default: gl.FramebufferTextureLayer(fb, at, name, level, layer); break;
    }
}

// A colour of its own for each image.
void image_colour(int kind, int level, int layer, uint8_t out[4]) {
    // Red tells the level, green the layer and blue the kind. Kind 7, level 1, layer 11 gives
    // (100, 230, 140). The casts would wrap past 255, so the formulas hold up to level 3, layer 12
    // and kind 12.
    out[0] = static_cast<uint8_t>(40 + 60 * level);
    out[1] = static_cast<uint8_t>(10 + 20 * layer);
    out[2] = static_cast<uint8_t>(20 * kind);
    out[3] = 255;
}

}  // namespace

// Each image of each attachment kind is cleared to its own colour; attached again afterwards,
// glReadPixels reads that image (and not level 0 or layer 0), at both of its corners, and the
// attachment queries name its level, face and layer.
E2E_CASE(every_attachment_kind_reads_back_its_own_level_and_layer) {
    e2e::context c({.width = kSize, .height = kSize});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLuint fb = 0;
    gl.GenFramebuffers(1, &fb);
    // One framebuffer serves all kinds; each attach call replaces what was at attachment 0 before.
    gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
    for (int k = 0; k < static_cast<int>(std::size(kAttachments)); ++k) {
        const attach_row &r = kAttachments[k];
        const GLuint name = make_storage(gl, r);
        // All images of the object are cleared before any is read. If two levels or layers shared
        // memory, the later clear would overwrite the earlier colour and the second pass would see
        // it; reading straight after each clear would miss that.
        for (int level = 0; level < r.levels; ++level) {
            for (int layer = 0; layer < layers_at(r, level); ++layer) {
                attach(gl, r, name, level, layer);
                uint8_t col[4];
                image_colour(k, level, layer, col);
                // Dividing by 255 gives the value that an RGBA8 attachment converts back to the
                // same byte, so the pixels can be compared exactly.
                gl.ClearColor(col[0] / 255.0f, col[1] / 255.0f, col[2] / 255.0f, 1.0f);
                gl.Clear(GL_COLOR_BUFFER_BIT);
            }
        }
        for (int level = 0; level < r.levels; ++level) {
            for (int layer = 0; layer < layers_at(r, level); ++layer) {
                // The image has to be attached again because the first pass left the last layer of
                // the last level attached.
                attach(gl, r, name, level, layer);
                const std::string what = std::string(r.name) + " level " + std::to_string(level) + " layer " +
                                         std::to_string(layer);
                E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE}) << what;
                uint8_t col[4];
                image_colour(k, level, layer, col);
                // The far corner depends on the level: a 2-D texture is read at (7, 7), (3, 3) and
                // (1, 1). A wrong size for the attached level shows up there and not at (0, 0).
                const int w = minified(kSize, level), h = height_of(r, level);
                E2E_CHECK_PIXEL(c, 0, 0, col[0], col[1], col[2], 255) << what;
                E2E_CHECK_PIXEL(c, w - 1, h - 1, col[0], col[1], col[2], 255) << what;
                // The queries below apply to texture attachments only. On a renderbuffer they
                // raise an error, which the check after the loops would report.
                if (r.kind == attach_kind::renderbuffer) continue;
                GLint v = -1;
                gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                       GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &v);
                E2E_CHECK_EQ(v, level) << what;
                gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                       GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE, &v);
                // Only a cube map attached by face target reports a face. A cube array is attached
                // by layer, so it reports 0 here and its layer in the next query.
                E2E_CHECK_EQ(v, r.kind == attach_kind::cube ? GLint(GL_TEXTURE_CUBE_MAP_POSITIVE_X) + layer : 0) << what;
                // These are the kinds attached with a layer argument. For a cube map the loop's
                // layer is a face, so its layer query must give 0 even while layer is 5.
                const bool layered = r.kind == attach_kind::tex3d || r.kind == attach_kind::array1d ||
                                     r.kind == attach_kind::array2d || r.kind == attach_kind::cube_array;
                gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                       GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER, &v);
                E2E_CHECK_EQ(v, layered ? layer : 0) << what;
            }
        }
        // Checked once per kind, so an error raised by any call above is reported under the name
        // of its kind.
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << r.name;
    }
}

// Depth attachments follow their level and layer too: each image of a depth array, a depth
// cube map and a depth 2-D texture's levels is cleared to its own depth and read back.
E2E_CASE(depth_attachments_read_back_their_own_level_and_layer) {
    e2e::context c({.width = kSize, .height = kSize});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    struct depth_row {
        const char *name;
        GLenum target;
        int levels, layers;
    };
    constexpr depth_row rows[] = {
        {"2d", GL_TEXTURE_2D, 3, 1}, {"2d array", GL_TEXTURE_2D_ARRAY, 2, 3}, {"cube", GL_TEXTURE_CUBE_MAP, 2, 6}};
    GLuint fb = 0;
    gl.GenFramebuffers(1, &fb);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
    // The framebuffer has no colour image, yet its draw and read buffers start as colour
    // attachment 0. Before OpenGL 4.1 that alone makes it incomplete, so both are set to none.
    gl.DrawBuffer(GL_NONE);
    gl.ReadBuffer(GL_NONE);
    // Only the array goes through the layer entry point. A cube layer becomes a face target, and a
    // 2-D texture has a single layer, so its layer is ignored.
    auto attach_depth = [&](const depth_row &r, GLuint tex, int level, int layer) {
        if (r.target == GL_TEXTURE_2D_ARRAY)
            gl.FramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, tex, level, layer);
        else
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                    r.target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(layer)
                                                                    : r.target,
                                    tex, level);
    };
    // Layers of one level lie 0.0625 apart: level 1, layer 2 gives 0.25 + 0.125 = 0.375. The
    // largest value in use is 0.5625, for cube level 1, face 5, so nothing is clamped at 1.
    auto depth_of = [](int level, int layer) { return 0.125 * (level + 1) + 0.0625 * layer; };
    for (const depth_row &r : rows) {
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(r.target, tex);
        if (r.target == GL_TEXTURE_2D_ARRAY) gl.TexStorage3D(r.target, r.levels, GL_DEPTH_COMPONENT24, kSize, kSize, r.layers);
        else gl.TexStorage2D(r.target, r.levels, GL_DEPTH_COMPONENT24, kSize, kSize);
        // As with colour, every image is cleared before the first is read, so that a clear landing
        // in the wrong layer spoils a value checked later.
        for (int level = 0; level < r.levels; ++level)
            for (int layer = 0; layer < r.layers; ++layer) {
                attach_depth(r, tex, level, layer);
                gl.ClearDepth(depth_of(level, layer));
                gl.Clear(GL_DEPTH_BUFFER_BIT);
            }
        for (int level = 0; level < r.levels; ++level)
            for (int layer = 0; layer < r.layers; ++layer) {
                attach_depth(r, tex, level, layer);
                const std::string what = std::string(r.name) + " level " + std::to_string(level) + " layer " +
                                         std::to_string(layer);
                E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE}) << what;
                // Index of the far corner: 7, 3 and 1 for levels 0 to 2.
                const int last = minified(kSize, level) - 1;
                // Starts outside the depth range, so a read that writes nothing fails the check.
                float d = -1;
                gl.ReadPixels(last, last, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
                const double want = depth_of(level, layer);
                // A 24-bit depth step is about 6e-8, so the margin of 1e-6 absorbs rounding while
                // staying far below the 0.0625 between layers.
                E2E_CHECK(d > want - 1e-6 && d < want + 1e-6) << what << ": " << d;
            }
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << r.name;
    }
}

namespace {

// The eight rows of the table are every combination of the three flags; only switch_on affects the
// expected value.
struct srgb_row {
    bool renderbuffer;  // else a texture
    bool switch_on;
    bool draw;          // else a clear
    // Encoding gives 1.055 * 0.5^(1/2.4) - 0.055 = 0.735, times 255 is 187.5, stored as 188.
    // Unconverted, 0.5 * 255 = 127.5 is stored as 128.
    int expected;       // the stored value of 0.5
};
// 0.5 stores 188 encoded, 128 (the linear value unconverted) with the switch off.
constexpr srgb_row kSrgbRows[] = {
    {false, true, false, 188}, {false, false, false, 128}, {false, true, true, 188}, {false, false, true, 128},
    {true, true, false, 188},  {true, false, false, 128},  {true, true, true, 188},  {true, false, true, 128},
};

}  // namespace

// An SRGB8_ALPHA8 attachment (texture or renderbuffer), cleared or drawn with 0.5, stores the
// sRGB encoding only while GL_FRAMEBUFFER_SRGB is on; alpha is never encoded.
E2E_CASE(srgb_attachment_encodes_only_with_the_switch_on) {
    e2e::context c({.width = kSize, .height = kSize});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    for (const srgb_row &r : kSrgbRows) {
        const std::string what = std::string(r.renderbuffer ? "renderbuffer" : "texture") +
                                 (r.switch_on ? " on" : " off") + (r.draw ? " draw" : " clear");
        GLuint fb = 0, name = 0;
        gl.GenFramebuffers(1, &fb);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
        if (r.renderbuffer) {
            gl.GenRenderbuffers(1, &name);
            gl.BindRenderbuffer(GL_RENDERBUFFER, name);
            gl.RenderbufferStorage(GL_RENDERBUFFER, GL_SRGB8_ALPHA8, kSize, kSize);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, name);
        } else {
            gl.GenTextures(1, &name);
            gl.BindTexture(GL_TEXTURE_2D, name);
            // The null pointer allocates the level without filling it; the clear below gives the
            // texels their first defined value.
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        }
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE}) << what;
        GLint encoding = 0;
        gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                               GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
        // The encoding is a property of the attachment's format, so it is sRGB in the rows with
        // the switch off as well.
        E2E_CHECK_EQ(encoding, GL_SRGB) << what;
        if (r.switch_on) gl.Enable(GL_FRAMEBUFFER_SRGB);
        else gl.Disable(GL_FRAMEBUFFER_SRGB);
        gl.ClearColor(0.5f, 0.5f, 0.5f, 0.5f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        if (r.draw) {
            // Wipes the 0.5 left by the clear above, so in a draw row the expected value can only
            // come from the rectangle.
            gl.ClearColor(0, 0, 0, 0);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.Color4f(0.5f, 0.5f, 0.5f, 0.5f);
            // No matrix is set, so -1 to 1 covers the whole viewport. The viewport starts at the
            // context's size, which is why the context is as large as the attachment.
            gl.Rectf(-1, -1, 1, 1);
        }
        // The switch is context state and would otherwise carry over into the next row.
        gl.Disable(GL_FRAMEBUFFER_SRGB);
        // Alpha is 128 in every row because it is stored linearly. The tolerance of 1 allows for
        // 127.5 and 187.5 being rounded either way.
        E2E_CHECK_PIXEL_NEAR(c, 3, 3, r.expected, r.expected, r.expected, 128, 1) << what;
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fb);
        if (r.renderbuffer) gl.DeleteRenderbuffers(1, &name);
        else gl.DeleteTextures(1, &name);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << what;
    }
}

// OpenGL ES 3.0 always encodes into an sRGB attachment.
E2E_CASE(es_srgb_renderbuffer_always_encodes) {
    e2e::context c({.kind = e2e::kind::es30, .width = kSize, .height = kSize});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLuint fb = 0, rb = 0;
    gl.GenRenderbuffers(1, &rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_SRGB8_ALPHA8, kSize, kSize);
    gl.GenFramebuffers(1, &fb);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
    // There is no switch to set here: GL_FRAMEBUFFER_SRGB is not part of OpenGL ES 3.0, and the
    // format alone decides on the encoding.
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    gl.ClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    // Same values as the rows with the switch on: 0.5 becomes 188 in colour and 128 in alpha.
    E2E_CHECK_PIXEL_NEAR(c, 1, 1, 188, 188, 188, 128, 1);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);
}

namespace {

// Integer formats must be transferred with an _INTEGER client format and the others without it, so
// storage and view each carry their own pair.
struct view_row {
    GLenum storage, view;
    GLenum storage_format, storage_type;  // the upload to the storage
    GLenum view_format, view_type;        // the read-back of the view
};
// All formats here have 32 bits per texel, which puts them in one view compatibility class; a
// format of another size would make glTextureView fail.
constexpr view_row kViews[] = {
    {GL_RGBA8, GL_RGBA8UI, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE},
    {GL_RGBA8UI, GL_RGBA8, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGBA8, GL_RGBA8I, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA_INTEGER, GL_BYTE},
    {GL_RGBA8I, GL_RGBA8, GL_RGBA_INTEGER, GL_BYTE, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGBA8UI, GL_RGBA8I, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, GL_RGBA_INTEGER, GL_BYTE},
};

}  // namespace

// A view reinterprets the storage's bytes in its own format: (1, 2, 3, 4) stored reads
// (1, 2, 3, 4) through the view, as a texture image and as an attachment; and what is drawn
// into the view is what the storage holds.
E2E_CASE(texture_views_between_rgba8_and_8_bit_integer_formats_keep_components) {
    e2e::context c({.kind = e2e::kind::core33, .width = kSize, .height = kSize});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const view_row &r : kViews) {
        const std::string what = e2e::hex(r.storage) + " as " + e2e::hex(r.view);
        GLuint tex[2] = {};
        gl.GenTextures(2, tex);
        gl.BindTexture(GL_TEXTURE_2D, tex[0]);
        // A view can only be made of immutable storage, so glTexImage2D would not do here.
        gl.TexStorage2D(GL_TEXTURE_2D, 1, r.storage, 2, 2);
        // The components are below 128, so the same bytes mean the same numbers in signed and
        // unsigned formats, and they differ so that swapped channels show.
        const uint8_t texels[16] = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4};
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, r.storage_format, r.storage_type, texels);
        // tex[1] must be a generated name that has not been bound yet, since the view gives it its
        // target. The last four arguments select level 0, one level, layer 0, one layer.
        gl.TextureView(tex[1], GL_TEXTURE_2D, tex[0], r.view, 0, 1, 0, 1);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << what;

        uint8_t got[16] = {};
        gl.BindTexture(GL_TEXTURE_2D, tex[1]);
        gl.GetTexImage(GL_TEXTURE_2D, 0, r.view_format, r.view_type, got);
        // The unary plus in the message promotes the bytes to int; without it they would print as
        // characters.
        E2E_CHECK(got[0] == 1 && got[1] == 2 && got[2] == 3 && got[3] == 4)
            << what << " image: " << +got[0] << " " << +got[1] << " " << +got[2] << " " << +got[3];

        GLuint fb = 0;
        gl.GenFramebuffers(1, &fb);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[1], 0);
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_COMPLETE}) << what;
        uint8_t px[4] = {};
        gl.ReadPixels(1, 1, 1, 1, r.view_format, r.view_type, px);
        E2E_CHECK(px[0] == 1 && px[1] == 2 && px[2] == 3 && px[3] == 4)
            << what << " attachment: " << +px[0] << " " << +px[1] << " " << +px[2] << " " << +px[3];

        // Drawn through the view, read from the storage.
        if (r.view == GL_RGBA8) {
            // The clear call has to match the component type of the view: float for RGBA8,
            // unsigned for RGBA8UI and signed for RGBA8I. As floats, 5 / 255 is stored as byte 5,
            // so all three branches leave 5, 6, 7, 8.
            const float v[4] = {5 / 255.0f, 6 / 255.0f, 7 / 255.0f, 8 / 255.0f};
            gl.ClearBufferfv(GL_COLOR, 0, v);
        } else if (r.view == GL_RGBA8UI) {
            const GLuint v[4] = {5, 6, 7, 8};
            gl.ClearBufferuiv(GL_COLOR, 0, v);
        } else {
            const GLint v[4] = {5, 6, 7, 8};
            gl.ClearBufferiv(GL_COLOR, 0, v);
        }
        gl.BindTexture(GL_TEXTURE_2D, tex[0]);
        // Reads the storage and not the view, in the storage's own format. Bytes 12 to 15 are the
        // last texel, (1, 1), and 5 to 8 differ from the uploaded 1 to 4, so old contents cannot
        // pass.
        gl.GetTexImage(GL_TEXTURE_2D, 0, r.storage_format, r.storage_type, got);
        E2E_CHECK(got[12] == 5 && got[13] == 6 && got[14] == 7 && got[15] == 8)
            << what << " drawn: " << +got[12] << " " << +got[13] << " " << +got[14] << " " << +got[15];
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &fb);
        gl.DeleteTextures(2, tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << what;
    }
}

// Without multisampling (GL_MAX_SAMPLES 0) a renderbuffer takes no sample count above 0; the
// refused storage leaves the attachment incomplete, and only attachments of really different
// sample counts make the framebuffer GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE.
E2E_CASE(multisample_storage_and_completeness_errors) {
    e2e::context c({.kind = e2e::kind::core33, .width = kSize, .height = kSize});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    GLint max_samples = -1;
    gl.GetIntegerv(GL_MAX_SAMPLES, &max_samples);
    // The rows below rest on this limit; with a higher one, 1 or 4 samples could be accepted.
    E2E_REQUIRE(max_samples == 0);
    struct storage_row {
        GLsizei samples;
        GLenum error;
    };
    GLuint rb[3] = {};
    gl.GenRenderbuffers(3, rb);
    // All rows act on rb[0], and their order matters: the refused calls come first and leave it
    // without storage, and the final 0 gives it the RGBA8 image used as the colour attachment
    // below.
    for (const storage_row &r : {storage_row{1, GL_INVALID_VALUE}, storage_row{4, GL_INVALID_VALUE},
                                 storage_row{-1, GL_INVALID_VALUE}, storage_row{0, GL_NO_ERROR}}) {
        gl.BindRenderbuffer(GL_RENDERBUFFER, rb[0]);
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, r.samples, GL_RGBA8, kSize, kSize);
        E2E_CHECK_GL_ERROR(c, r.error) << r.samples << " samples";
        // Set to -1 so that a query that writes nothing is not taken for 0 samples.
        GLint samples = -1;
        gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
        E2E_CHECK_EQ(samples, 0) << r.samples << " samples";
    }
    // rb[0]: RGBA8, 0 samples. rb[1]: depth-stencil, 0 samples. rb[2]: 4 samples refused.
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_DEPTH24_STENCIL8, kSize, kSize);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb[2]);
    // Binding has made rb[2] a renderbuffer object, so it can be attached later without an error,
    // but the refused call leaves it with no image.
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH24_STENCIL8, kSize, kSize);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_VALUE);
    GLuint ms_tex = 0;
    gl.GenTextures(1, &ms_tex);
    gl.BindTexture(GL_TEXTURE_2D_MULTISAMPLE, ms_tex);
    // Fixed sample locations are required when textures and renderbuffers are mixed in a
    // framebuffer, so GL_TRUE leaves the sample count as the only mismatch.
    gl.TexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 1, GL_DEPTH24_STENCIL8, kSize, kSize, GL_TRUE);
    E2E_CHECK_GL_ERROR(c, GL_NO_ERROR);

    GLuint fb = 0;
    gl.GenFramebuffers(1, &fb);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    struct status_row {
        const char *depth_stencil;
        GLenum status;
    };
    // Colour stays at rb[0] with 0 samples while each row replaces depth and stencil together. The
    // last row sets 0 samples against 1, which counts as different although neither has more than
    // one sample.
    for (const status_row &r : {status_row{"0 samples", GL_FRAMEBUFFER_COMPLETE},
                                status_row{"refused 4 samples", GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT},
                                status_row{"1-sample texture", GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE}}) {
        // Copied into a string so that == compares the text; on two char pointers it would compare
        // addresses.
        const std::string name = r.depth_stencil;
        if (name == "1-sample texture")
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D_MULTISAMPLE, ms_tex, 0);
        else
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                       name == "0 samples" ? rb[1] : rb[2]);
        E2E_CHECK_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), r.status) << r.depth_stencil;
        // Incompleteness is reported through the returned status and raises no GL error, so
        // attaching the refused renderbuffer is still GL_NO_ERROR.
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << r.depth_stencil;
    }
}

// Image formats a context does not have: ETC1 has no uncompressed upload anywhere, and the
// core profile has no alpha or luminance client data or internal formats.
E2E_CASE(image_formats_the_context_lacks_are_errors) {
    struct row {
        e2e::kind kind;
        GLenum internal_format, format;
        GLenum error;
    };
    // In the core profile an unknown client format is GL_INVALID_ENUM, but an unknown internal
    // format is GL_INVALID_VALUE. The two legacy rows at the end are the counterpart: luminance is
    // accepted there, so the errors come from the profile.
    constexpr row rows[] = {
        {e2e::kind::legacy30, GL_ETC1_RGB8_OES, GL_RGB, GL_INVALID_OPERATION},
        {e2e::kind::core33, GL_ETC1_RGB8_OES, GL_RGB, GL_INVALID_OPERATION},
        {e2e::kind::es30, GL_ETC1_RGB8_OES, GL_RGB, GL_INVALID_OPERATION},
        {e2e::kind::core33, GL_RGBA8, GL_LUMINANCE, GL_INVALID_ENUM},
        {e2e::kind::core33, GL_RGBA8, GL_LUMINANCE_ALPHA, GL_INVALID_ENUM},
        {e2e::kind::core33, GL_RGBA8, GL_ALPHA, GL_INVALID_ENUM},
        {e2e::kind::core33, GL_LUMINANCE, GL_RED, GL_INVALID_VALUE},
        {e2e::kind::core33, GL_LUMINANCE8, GL_RED, GL_INVALID_VALUE},
        {e2e::kind::legacy30, GL_LUMINANCE, GL_LUMINANCE, GL_NO_ERROR},
        {e2e::kind::legacy30, GL_RGBA8, GL_LUMINANCE_ALPHA, GL_NO_ERROR},
    };
    // Each row gets a context of its own kind, which also keeps an error from one row out of the
    // next.
    for (const row &r : rows) {
        e2e::context c({.kind = r.kind, .width = 8, .height = 8});
        E2E_CHECK(c.ok()) << e2e::kind_name(r.kind);
        // A context that cannot be made is recorded as a failure, and the remaining rows still
        // run.
        if (!c.ok()) continue;
        const e2e::gl_api &gl = c.gl;
        const std::string what = std::string(e2e::kind_name(r.kind)) + " " + e2e::hex(r.internal_format) + " / " +
                                 e2e::hex(r.format);
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        // 64 bytes are enough for 4 x 4 texels of four components, the largest format in the
        // table; the narrower ones read only the front part.
        const std::vector<uint8_t> texels(4 * 4 * 4, 0x80);
        gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(r.internal_format), 4, 4, 0, r.format, GL_UNSIGNED_BYTE,
                      texels.data());
        E2E_CHECK_GL_ERROR(c, r.error) << what;
    }
    // Reading luminance is a compatibility feature too.
    e2e::context c({.kind = e2e::kind::core33, .width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    uint8_t px[4] = {};
    c.gl.ReadPixels(0, 0, 1, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, px);
    E2E_CHECK_GL_ERROR(c, GL_INVALID_ENUM);
}

// Immutable storage may be arranged for its views, but keeps what its components mean:
// alpha, luminance and colour images read back as uploaded.
E2E_CASE(immutable_storage_reads_back_as_uploaded) {
    e2e::context c({.width = 8, .height = 8});
    E2E_REQUIRE(c.ok());
    const e2e::gl_api &gl = c.gl;
    struct row {
        GLenum internal_format, format;
        int components;
    };
    // The component count is also the bytes per texel, as every transfer uses unsigned bytes. For
    // GL_BGRA the swap on upload is undone on read-back, and sRGB texels are returned as stored,
    // without decoding, so every row expects its own input.
    constexpr row rows[] = {{GL_ALPHA8, GL_ALPHA, 1},
                            {GL_LUMINANCE8, GL_LUMINANCE, 1},
                            {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, 2},
                            {GL_RGBA8, GL_RGBA, 4},
                            {GL_RGBA8, GL_BGRA, 4},
                            {GL_SRGB8_ALPHA8, GL_RGBA, 4}};
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const row &r : rows) {
        GLuint tex = 0;
        gl.GenTextures(1, &tex);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.TexStorage2D(GL_TEXTURE_2D, 1, r.internal_format, 2, 1);
        // The eight values all differ, so a swapped or repeated component is noticed. A
        // one-component row uses just 10 and 20, a two-component row 10 to 40.
        const uint8_t texels[8] = {10, 20, 30, 40, 50, 60, 70, 80};
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 1, r.format, GL_UNSIGNED_BYTE, texels);
        uint8_t got[8] = {};
        gl.GetTexImage(GL_TEXTURE_2D, 0, r.format, GL_UNSIGNED_BYTE, got);
        // Compares only the bytes of the two texels; for the narrower formats the rest of got is
        // never written.
        for (int i = 0; i < 2 * r.components; ++i)
            E2E_CHECK_EQ(int{got[i]}, int{texels[i]}) << e2e::hex(r.internal_format) << " / " << e2e::hex(r.format) << " byte " << i;
        gl.DeleteTextures(1, &tex);
        E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::hex(r.internal_format);
    }
}
