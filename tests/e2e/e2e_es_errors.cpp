// The error rules of ES 3.0 (with the ES 2.0 rules it keeps) and ES 1.1, and the desktop
// forms of the same calls where GL states them: clears of draw buffers, read buffers, pixel
// reads from integer framebuffers, texture attachments, shader sources, mipmap generation,
// compressed 3-D images and the ES 1.1 rule that a texture's internal format is its format.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

// The objects the cases use, made once per context: a framebuffer object with an RGBA8
// texture at colour attachment 0, one with an RGBA8UI and one with an RGBA8I renderbuffer,
// a 2-D and a cube-map texture, a shader and a program.
struct error_fixture {
    // Held by reference, so the function table, and the context that owns it, must outlive the
    // fixture. The test loop ensures this by declaring the context outside the case loop.
    const e2e::gl_api &gl;
    // All names start at 0, the value GL never gives to an object. On ES 1.1 every name but tex2d
    // stays 0, and the destructor reads program to tell the two set-ups apart.
    GLuint fbo = 0, uint_fbo = 0, int_fbo = 0, rbs[2] = {}, tex2d = 0, cube = 0, shader = 0, program = 0;
    // Limits come from the running context, so a case can aim exactly at the last legal value or
    // one past it on any driver. They stay 0 on ES 1.1, whose cases do not use them.
    GLint max_draw_buffers = 0, max_color_attachments = 0, max_texture_size = 0, max_cube_size = 0;

    // ES 1.1 has only the 2-D texture.
    error_fixture(const e2e::gl_api &g, bool es11) : gl(g) {
        // The texture stays bound to GL_TEXTURE_2D after construction. The glTexImage2D cases and
        // the mipmap loop upload to that target without binding anything themselves.
        gl.GenTextures(1, &tex2d);
        gl.BindTexture(GL_TEXTURE_2D, tex2d);
        // Leaves program at 0, which the destructor relies on. The queries and framebuffer calls
        // below would raise errors in an ES 1.1 context and spoil the set-up check.
        if (es11) return;
        gl.GetIntegerv(GL_MAX_DRAW_BUFFERS, &max_draw_buffers);
        gl.GetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &max_color_attachments);
        gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size);
        gl.GetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &max_cube_size);
        // Gives level 0 storage, with undefined texels, so that fbo is complete. Without an image,
        // the glReadPixels cases on fbo would meet GL_INVALID_FRAMEBUFFER_OPERATION instead of the
        // format error they expect.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.GenTextures(1, &cube);
        // The first bind turns the generated name into a cube-map object, which the attachment
        // cases need. No face gets an image here, so the glGenerateMipmap cases decide
        // completeness themselves.
        gl.BindTexture(GL_TEXTURE_CUBE_MAP, cube);
        gl.GenFramebuffers(1, &fbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex2d, 0);
        gl.GenRenderbuffers(2, rbs);
        const GLenum formats[2] = {GL_RGBA8UI, GL_RGBA8I};
        // Pointers to the members let one loop fill both fields. Index 0 pairs rbs[0], GL_RGBA8UI
        // and uint_fbo; index 1 pairs rbs[1], GL_RGBA8I and int_fbo. The order of the two arrays
        // must stay the same.
        GLuint *fbos[2] = {&uint_fbo, &int_fbo};
        for (int i = 0; i < 2; ++i) {
            gl.BindRenderbuffer(GL_RENDERBUFFER, rbs[i]);
            gl.RenderbufferStorage(GL_RENDERBUFFER, formats[i], 4, 4);
            gl.GenFramebuffers(1, fbos[i]);
            gl.BindFramebuffer(GL_FRAMEBUFFER, *fbos[i]);
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rbs[i]);
        }
        // Cases start on the window's framebuffer. Those that test the window, such as
        // glReadBuffer with GL_COLOR_ATTACHMENT0, bind nothing and depend on this; those that need
        // an object bind it first.
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        // Shaders and programs share one name space in GL, so the two names differ. The
        // unused-name case builds on both: with shader 1 and program 2 it passes 1 + 2 + 100 =
        // 103, which no object here has.
        shader = gl.CreateShader(GL_VERTEX_SHADER);
        program = gl.CreateProgram();
    }
    ~error_fixture() {
        // Deleting a bound texture puts the binding back to 0, so a case's images do not reach the
        // next fixture.
        gl.DeleteTextures(1, &tex2d);
        // A zero program means the constructor returned early for ES 1.1, where the framebuffer,
        // renderbuffer and shader objects were never made.
        if (program == 0) return;
        // A case may end with one of the fixture's framebuffers bound, so the window's is restored
        // before they are deleted. Read-buffer choices made on an object vanish with it, since GL
        // keeps that state per framebuffer.
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        GLuint fbos[3] = {fbo, uint_fbo, int_fbo};
        gl.DeleteFramebuffers(3, fbos);
        gl.DeleteRenderbuffers(2, rbs);
        gl.DeleteTextures(1, &cube);
        gl.DeleteShader(shader);
        gl.DeleteProgram(program);
    }
};

// Kinds a case runs on.
enum kinds : unsigned { es30 = 1, desktop = 2, es11 = 4 };

// One call and the single error it must leave. Cases are independent because the loop builds a new
// fixture for each, so rows can be added or reordered freely within the table.
struct error_case {
    const char *name;
    // A mask of the enumerators above, tested against the one bit of the running context. It is
    // unsigned because joining two enumerators with | gives an unsigned number, not a value of the
    // enum.
    unsigned kinds;
    // GL_NO_ERROR marks a call that must be accepted. Such rows often sit beside a failing one, to
    // pin both sides of a limit.
    GLenum error;
    // A plain function pointer, so the lambdas in the table cannot capture; whatever a call needs
    // has to come from the fixture or from the constants and buffer below.
    void (*call)(error_fixture &f);
};

// Rounds the base-2 logarithm down, which for a maximum texture size is the number of its last
// mipmap level. Values of 1 or less give 0; v must stay below 2^30 so that the shift fits an int.
int log2_of(GLint v) {
    // Tests the next power before counting it. For 2048, n reaches 11 because 1 << 11 equals 2048,
    // and stops there because 4096 is larger; for 5 the result is 2.
    int n = 0;
    while ((1 << (n + 1)) <= v) ++n;
    return n;
}

// Four elements because a GL_COLOR clear reads four components, while depth and stencil clears
// read one. Each glClearBuffer form needs its own element type, hence the three arrays.
const float kZeros[4] = {};
const GLuint kUzeros[4] = {};
const GLint kIzeros[4] = {};
// Both a destination for glReadPixels and a source for small uploads, so it cannot be const. The
// largest read is one pixel of four 32-bit components, 16 bytes; a case that reads more than 64
// needs a larger array. Its contents are never checked.
uint8_t pixels[64];

const error_case kCases[] = {
    // ---- glClearBuffer*: the draw buffer lies in [0, GL_MAX_DRAW_BUFFERS); depth and stencil
    // have only draw buffer 0; on ES each form names the buffers of its type alone (desktop GL
    // leaves a stencil clear through fv or uiv undefined, not an error).
    {"ClearBufferfv colour past the draw buffers", es30 | desktop, GL_INVALID_VALUE,
     [](error_fixture &f) { f.gl.ClearBufferfv(GL_COLOR, f.max_draw_buffers, kZeros); }},
    {"ClearBufferfv colour -1", es30 | desktop, GL_INVALID_VALUE,
     [](error_fixture &f) { f.gl.ClearBufferfv(GL_COLOR, -1, kZeros); }},
    {"ClearBufferfv depth 1", es30 | desktop, GL_INVALID_VALUE,
     [](error_fixture &f) { f.gl.ClearBufferfv(GL_DEPTH, 1, kZeros); }},
    {"ClearBufferfv stencil", es30, GL_INVALID_ENUM,
     [](error_fixture &f) { f.gl.ClearBufferfv(GL_STENCIL, 0, kZeros); }},
    {"ClearBufferfv stencil 1", es30, GL_INVALID_ENUM,
     [](error_fixture &f) { f.gl.ClearBufferfv(GL_STENCIL, 1, kZeros); }},
    {"ClearBufferfv framebuffer", es30 | desktop, GL_INVALID_ENUM,
     [](error_fixture &f) { f.gl.ClearBufferfv(GL_FRAMEBUFFER, 0, kZeros); }},
    {"ClearBufferfv last draw buffer", es30 | desktop, GL_NO_ERROR,
     [](error_fixture &f) { f.gl.ClearBufferfv(GL_COLOR, f.max_draw_buffers - 1, kZeros); }},
    {"ClearBufferuiv colour past the draw buffers", es30 | desktop, GL_INVALID_VALUE,
     [](error_fixture &f) { f.gl.ClearBufferuiv(GL_COLOR, f.max_draw_buffers, kUzeros); }},
    {"ClearBufferuiv colour -1", es30 | desktop, GL_INVALID_VALUE,
     [](error_fixture &f) { f.gl.ClearBufferuiv(GL_COLOR, -1, kUzeros); }},
    {"ClearBufferuiv depth", es30, GL_INVALID_ENUM,
     [](error_fixture &f) { f.gl.ClearBufferuiv(GL_DEPTH, 0, kUzeros); }},
    {"ClearBufferuiv stencil", es30, GL_INVALID_ENUM,
     [](error_fixture &f) { f.gl.ClearBufferuiv(GL_STENCIL, 0, kUzeros); }},
    {"ClearBufferiv stencil 1", es30 | desktop, GL_INVALID_VALUE,
     [](error_fixture &f) { f.gl.ClearBufferiv(GL_STENCIL, 1, kIzeros); }},
    {"ClearBufferiv depth", es30 | desktop, GL_INVALID_ENUM,
     [](error_fixture &f) { f.gl.ClearBufferiv(GL_DEPTH, 0, kIzeros); }},
    {"ClearBufferfi depth-stencil 1", es30 | desktop, GL_INVALID_VALUE,
     [](error_fixture &f) { f.gl.ClearBufferfi(GL_DEPTH_STENCIL, 1, 1.0f, 0); }},
    {"ClearBufferfi colour", es30 | desktop, GL_INVALID_ENUM,
     [](error_fixture &f) { f.gl.ClearBufferfi(GL_COLOR, 0, 1.0f, 0); }},

    // ---- glReadBuffer on ES 3.0: GL_BACK or GL_NONE on the window, GL_NONE or an existing
    // colour attachment on a framebuffer object; other enums are GL_INVALID_ENUM.
    {"ReadBuffer attachment past the maximum", es30 | desktop, GL_INVALID_OPERATION,
     [](error_fixture &f) {
         f.gl.BindFramebuffer(GL_FRAMEBUFFER, f.fbo);
         // With a maximum of 8 this is GL_COLOR_ATTACHMENT8: a known enum that the implementation
         // does not support, which is why the error is GL_INVALID_OPERATION and not
         // GL_INVALID_ENUM.
         f.gl.ReadBuffer(static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + f.max_color_attachments));
     }},
    {"ReadBuffer last attachment", es30 | desktop, GL_NO_ERROR,
     [](error_fixture &f) {
         f.gl.BindFramebuffer(GL_FRAMEBUFFER, f.fbo);
         // With a maximum of 8 this names attachment 7. Nothing is attached there, yet the call
         // succeeds, because selecting a read buffer does not require an image.
         f.gl.ReadBuffer(static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + f.max_color_attachments - 1));
     }},
    {"ReadBuffer back on an object", es30 | desktop, GL_INVALID_OPERATION,
     [](error_fixture &f) {
         f.gl.BindFramebuffer(GL_FRAMEBUFFER, f.fbo);
         // GL_BACK is a legal enum for this call but belongs to the window, so the bound object
         // makes it an invalid operation.
         f.gl.ReadBuffer(GL_BACK);
     }},
    {"ReadBuffer attachment on the window", es30, GL_INVALID_OPERATION,
     [](error_fixture &f) { f.gl.ReadBuffer(GL_COLOR_ATTACHMENT0); }},
    {"ReadBuffer depth attachment", es30, GL_INVALID_ENUM,
     [](error_fixture &f) {
         f.gl.BindFramebuffer(GL_FRAMEBUFFER, f.fbo);
         f.gl.ReadBuffer(GL_DEPTH_ATTACHMENT);
     }},
    {"ReadBuffer before the first attachment", es30, GL_INVALID_ENUM,
     [](error_fixture &f) { f.gl.ReadBuffer(GL_COLOR_ATTACHMENT0 - 1); }},
    {"ReadBuffer front", es30, GL_INVALID_ENUM, [](error_fixture &f) { f.gl.ReadBuffer(GL_FRONT); }},

    // ---- glReadPixels: an integer colour buffer reads only integer formats, a normalised one
    // only the others; on ES 3.0 an unsigned buffer reads GL_RGBA_INTEGER as GL_UNSIGNED_INT
    // and a signed one as GL_INT.
    {"ReadPixels RGBA from an unsigned integer buffer", es30 | desktop, GL_INVALID_OPERATION,
     [](error_fixture &f) {
         f.gl.BindFramebuffer(GL_FRAMEBUFFER, f.uint_fbo);
         // This format and type are the usual pair for a normalised buffer, so the unsigned
         // integer attachment is what makes the read fail.
         f.gl.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
     }},
    {"ReadPixels RGBA from a signed integer buffer", es30 | desktop, GL_INVALID_OPERATION,
     [](error_fixture &f) {
         f.gl.BindFramebuffer(GL_FRAMEBUFFER, f.int_fbo);
         f.gl.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, pixels);
     }},
    {"ReadPixels RGBA_INTEGER from a normalised buffer", es30 | desktop, GL_INVALID_OPERATION,
     [](error_fixture &f) {
         f.gl.BindFramebuffer(GL_FRAMEBUFFER, f.fbo);
         // The reverse mismatch: format and type agree with each other, but the attached texture
         // is RGBA8.
         f.gl.ReadPixels(0, 0, 1, 1, GL_RGBA_INTEGER, GL_UNSIGNED_INT, pixels);
     }},
    {"ReadPixels RGBA_INTEGER UNSIGNED_INT from an unsigned buffer", es30 | desktop, GL_NO_ERROR,
     [](error_fixture &f) {
         f.gl.BindFramebuffer(GL_FRAMEBUFFER, f.uint_fbo);
         // Writes 4 × 4 = 16 bytes. The renderbuffer was never cleared, so the values are
         // undefined and the error state alone is tested.
         f.gl.ReadPixels(0, 0, 1, 1, GL_RGBA_INTEGER, GL_UNSIGNED_INT, pixels);
     }},
    {"ReadPixels RGBA_INTEGER INT from a signed buffer", es30 | desktop, GL_NO_ERROR,
     [](error_fixture &f) {
         f.gl.BindFramebuffer(GL_FRAMEBUFFER, f.int_fbo);
         f.gl.ReadPixels(0, 0, 1, 1, GL_RGBA_INTEGER, GL_INT, pixels);
     }},
    {"ReadPixels RGBA 5_6_5", es30, GL_INVALID_OPERATION,
     [](error_fixture &f) {
         f.gl.BindFramebuffer(GL_FRAMEBUFFER, f.fbo);
         // GL_UNSIGNED_SHORT_5_6_5 packs three components, so it pairs with GL_RGB and not with
         // the four of GL_RGBA.
         f.gl.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, pixels);
     }},

    // ---- glFramebufferTexture2D.
    {"FramebufferTexture2D level -1", es30 | desktop, GL_INVALID_VALUE,
     [](error_fixture &f) {
         f.gl.BindFramebuffer(GL_FRAMEBUFFER, f.fbo);
         f.gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, f.tex2d, -1);
     }},
    {"FramebufferTexture2D level past the largest 2-D level", es30 | desktop, GL_INVALID_VALUE,
     [](error_fixture &f) {
         f.gl.BindFramebuffer(GL_FRAMEBUFFER, f.fbo);
         // For a maximum size of 4096 the levels run from 0 (4096 texels) to 12 (1 texel), so this
         // passes 13, the first level that cannot exist.
         f.gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, f.tex2d,
                                   log2_of(f.max_texture_size) + 1);
     }},
    {"FramebufferTexture2D largest 2-D level", es30 | desktop, GL_NO_ERROR,
     [](error_fixture &f) {
         f.gl.BindFramebuffer(GL_FRAMEBUFFER, f.fbo);
         // Just level 0 of tex2d has an image. Attaching an undefined level is still accepted: it
         // makes the framebuffer incomplete, which is a status and not an error.
         f.gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, f.tex2d,
                                   log2_of(f.max_texture_size));
     }},
    {"FramebufferTexture2D level past the largest cube level", es30 | desktop, GL_INVALID_VALUE,
     [](error_fixture &f) {
         f.gl.BindFramebuffer(GL_FRAMEBUFFER, f.fbo);
         // Uses the cube-map limit, which GL reports separately and which may differ from the 2-D
         // one.
         f.gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, f.cube,
                                   log2_of(f.max_cube_size) + 1);
     }},
    {"FramebufferTexture2D target 3-D", es30, GL_INVALID_ENUM,
     [](error_fixture &f) {
         f.gl.BindFramebuffer(GL_FRAMEBUFFER, f.fbo);
         f.gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_3D, f.tex2d, 0);
     }},
    {"FramebufferTexture2D target cube map", es30, GL_INVALID_ENUM,
     [](error_fixture &f) {
         f.gl.BindFramebuffer(GL_FRAMEBUFFER, f.fbo);
         // The whole cube map is not an image that can be attached here; the target has to name
         // one of its six faces, so the enum itself is refused.
         f.gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_CUBE_MAP, f.cube, 0);
     }},
    {"FramebufferTexture2D a 2-D texture as a cube face", es30 | desktop, GL_INVALID_OPERATION,
     [](error_fixture &f) {
         f.gl.BindFramebuffer(GL_FRAMEBUFFER, f.fbo);
         // Unlike the two cases above, the target is legal. The error comes from its disagreement
         // with the kind of texture that tex2d already is.
         f.gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_CUBE_MAP_POSITIVE_X, f.tex2d, 0);
     }},
    {"FramebufferTexture2D a cube map as 2-D", es30 | desktop, GL_INVALID_OPERATION,
     [](error_fixture &f) {
         f.gl.BindFramebuffer(GL_FRAMEBUFFER, f.fbo);
         f.gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, f.cube, 0);
     }},
    {"FramebufferTexture2D on the window's framebuffer", es30 | desktop, GL_INVALID_OPERATION,
     [](error_fixture &f) { f.gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, f.tex2d, 0); }},

    // ---- glShaderSource.
    {"ShaderSource count -1", es30 | desktop, GL_INVALID_VALUE,
     [](error_fixture &f) {
         const char *text = "void main() {}";
         // The string is valid, so the negative count is the one wrong argument. Null lengths mean
         // that strings are null-terminated.
         f.gl.ShaderSource(f.shader, -1, &text, nullptr);
     }},
    {"ShaderSource of a program", es30 | desktop, GL_INVALID_OPERATION,
     [](error_fixture &f) {
         const char *text = "void main() {}";
         // GL separates a name of the wrong kind, GL_INVALID_OPERATION, from a name it never gave
         // out, GL_INVALID_VALUE. The cases below hold that distinction with other arguments wrong
         // or empty too.
         f.gl.ShaderSource(f.program, 1, &text, nullptr);
     }},
    // The name decides before the other arguments: no strings do not hide a program's name.
    {"ShaderSource of a program with no strings", es30 | desktop, GL_INVALID_OPERATION,
     [](error_fixture &f) { f.gl.ShaderSource(f.program, 0, nullptr, nullptr); }},
    {"ShaderSource of a program with count -1", es30 | desktop, GL_INVALID_OPERATION,
     [](error_fixture &f) { f.gl.ShaderSource(f.program, -1, nullptr, nullptr); }},
    {"ShaderSource of an unused name", es30 | desktop, GL_INVALID_VALUE,
     [](error_fixture &f) { f.gl.ShaderSource(f.program + f.shader + 100, 0, nullptr, nullptr); }},
    {"ShaderSource count -1 with no strings", es30 | desktop, GL_INVALID_VALUE,
     [](error_fixture &f) { f.gl.ShaderSource(f.shader, -1, nullptr, nullptr); }},
    {"ShaderSource of no strings", es30 | desktop, GL_NO_ERROR,
     [](error_fixture &f) { f.gl.ShaderSource(f.shader, 0, nullptr, nullptr); }},

    // ---- glGenerateMipmap: a cube map must be cube complete (the base-level formats: below).
    {"GenerateMipmap of a cube map with one face", es30 | desktop, GL_INVALID_OPERATION,
     [](error_fixture &f) {
         // Defines one of the six faces of the cube map that the fixture left bound; the other
         // five have no image, so the map is not cube complete.
         f.gl.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
         f.gl.GenerateMipmap(GL_TEXTURE_CUBE_MAP);
     }},
    {"GenerateMipmap of a cube map with a face of another size", es30 | desktop, GL_INVALID_OPERATION,
     [](error_fixture &f) {
         // The six face enums are consecutive, +X to -Z, so a face can be stepped through with ++.
         for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face) {
             // Five faces are 4 × 4 and the last is 8 × 8. Each upload is legal alone; the
             // mismatch counts when mipmaps are generated.
             const GLsizei size = face == GL_TEXTURE_CUBE_MAP_NEGATIVE_Z ? 8 : 4;
             f.gl.TexImage2D(face, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
         }
         f.gl.GenerateMipmap(GL_TEXTURE_CUBE_MAP);
     }},
    {"GenerateMipmap of a complete cube map", es30 | desktop, GL_NO_ERROR,
     [](error_fixture &f) {
         // The same loop with equal sizes and formats, which is the accepted counterpart of the
         // two cases above.
         for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face)
             f.gl.TexImage2D(face, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
         f.gl.GenerateMipmap(GL_TEXTURE_CUBE_MAP);
     }},

    // ---- glCompressedTexImage3D: ETC2/EAC images are 2-D arrays, never 3-D textures; ASTC
    // formats are unknown enums to a context without an ASTC extension, whatever the target.
    {"CompressedTexImage3D ETC2 on a 3-D texture", es30, GL_INVALID_OPERATION,
     [](error_fixture &f) {
         // ETC2 RGB8 stores 4 × 4 texels in 8 bytes, so one block is exactly the image size GL
         // computes. A wrong size would bring in a different error, GL_INVALID_VALUE.
         static const uint8_t block[8] = {};
         f.gl.CompressedTexImage3D(GL_TEXTURE_3D, 0, GL_COMPRESSED_RGB8_ETC2, 4, 4, 1, 0, sizeof block, block);
     }},
    {"CompressedTexImage3D ETC2 on a 2-D array", es30, GL_NO_ERROR,
     [](error_fixture &f) {
         static const uint8_t block[8] = {};
         // Same arguments as the case above except for the target, so the target alone decides.
         // The image goes to the default array texture, because the test loop binds 0 there.
         f.gl.CompressedTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_COMPRESSED_RGB8_ETC2, 4, 4, 1, 0, sizeof block, block);
     }},
    {"CompressedTexImage3D ASTC on a 3-D texture", es30, GL_INVALID_ENUM,
     [](error_fixture &f) {
         // An ASTC block is 16 bytes whatever its footprint, so the size is right and the unknown
         // format is the reason for the failure.
         static const uint8_t block[16] = {};
         f.gl.CompressedTexImage3D(GL_TEXTURE_3D, 0, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 4, 4, 1, 0, sizeof block, block);
     }},
    {"CompressedTexImage3D ASTC on a 2-D array", es30, GL_INVALID_ENUM,
     [](error_fixture &f) {
         static const uint8_t block[16] = {};
         // The image is 6 × 6 to match the 6 × 6 footprint, which again makes it exactly one
         // 16-byte block.
         f.gl.CompressedTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 6, 6, 1, 0,
                                   sizeof block, block);
     }},

    // ---- glTexImage2D: ES 1.1 (and ES 3.0 with unsized formats) keeps the format as the
    // internal format; a different one is GL_INVALID_OPERATION.
    {"TexImage2D RGBA from RGB data", es11 | es30, GL_INVALID_OPERATION,
     [](error_fixture &f) { f.gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels); }},
    {"TexImage2D RGB from RGBA data", es11 | es30, GL_INVALID_OPERATION,
     [](error_fixture &f) { f.gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }},
    {"TexImage2D LUMINANCE from ALPHA data", es11 | es30, GL_INVALID_OPERATION,
     [](error_fixture &f) {
         // Both formats hold one byte per texel, so this shows that the formats must be the same,
         // not merely equal in size.
         f.gl.TexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 1, 1, 0, GL_ALPHA, GL_UNSIGNED_BYTE, pixels);
     }},
    {"TexImage2D LUMINANCE_ALPHA from LUMINANCE_ALPHA data", es11 | es30, GL_NO_ERROR,
     [](error_fixture &f) {
         f.gl.TexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, 1, 1, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, pixels);
     }},
    {"TexImage2D RGBA from RGB data on desktop", desktop, GL_NO_ERROR,
     [](error_fixture &f) { f.gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels); }},
};

// glGenerateMipmap on ES 3.0 of a 2-D base level: an unsized format, or a sized one both
// colour-renderable and filterable, makes mipmaps; any other is GL_INVALID_OPERATION.
struct mipmap_case {
    // Passed together to glTexImage2D, so the three must form a combination that ES 3.0 accepts;
    // otherwise the set-up check fails before mipmaps are tried.
    GLenum internal_format, format, type;
    // Expected from glGenerateMipmap, not from the upload before it.
    GLenum error;
};
// The refused rows fail for different reasons: GL_RGBA8UI is renderable but not filterable,
// GL_SRGB8 is filterable but not renderable. GL_LUMINANCE passes because it is unsized.
const mipmap_case kMipmapCases[] = {
    {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, GL_INVALID_OPERATION},
    {GL_RGB8_SNORM, GL_RGB, GL_BYTE, GL_INVALID_OPERATION},
    {GL_RGB16F, GL_RGB, GL_HALF_FLOAT, GL_INVALID_OPERATION},
    {GL_RGB9_E5, GL_RGB, GL_FLOAT, GL_INVALID_OPERATION},
    {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE, GL_INVALID_OPERATION},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, GL_INVALID_OPERATION},
    {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_NO_ERROR},
    {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, GL_NO_ERROR},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_NO_ERROR},
    {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_NO_ERROR},
};

}  // namespace

// Runs the table once per context kind, then the mipmap checks on ES 3.0 alone. A single context
// serves all cases of a kind, so isolation between them rests on the fixture's constructor and
// destructor.
E2E_CASE(error_rules_of_each_context_kind) {
    for (e2e::kind k : {e2e::kind::es30, e2e::kind::core33, e2e::kind::es11}) {
        e2e::context c({.kind = k, .width = 8, .height = 8});
        E2E_REQUIRE(c.ok());
        const e2e::gl_api &gl = c.gl;
        // Turns the context kind into one bit of the mask. The last branch takes whatever is
        // neither ES 3.0 nor ES 1.1, here the 3.3 core context, as desktop.
        const unsigned mine = k == e2e::kind::es30 ? es30 : k == e2e::kind::es11 ? es11 : desktop;
        for (const error_case &e : kCases) {
            if (!(e.kinds & mine)) continue;
            // A fresh fixture for each case: a case may change bindings and images.
            error_fixture f(gl, k == e2e::kind::es11);
            // The fixture has no textures for these targets, so the compressed 3-D cases work on
            // the default ones. ES 1.1 lacks both targets, and binding them there would raise an
            // error.
            if (k != e2e::kind::es11) {
                gl.BindTexture(GL_TEXTURE_3D, 0);
                gl.BindTexture(GL_TEXTURE_2D_ARRAY, 0);
            }
            // GL holds an error until it is read, so this check keeps one raised by the set-up, or
            // by the previous fixture's clean-up, from being blamed on the case.
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << e2e::kind_name(k) << ": set-up of " << e.name;
            e.call(f);
            E2E_CHECK_GL_ERROR(c, e.error) << e2e::kind_name(k) << ": " << e.name;
        }
        // The mipmap format rules below are those of ES 3.0, so the other kinds go on to the next
        // context here.
        if (k != e2e::kind::es30) continue;
        for (const mipmap_case &m : kMipmapCases) {
            error_fixture f(gl, false);
            // Replaces the fixture's RGBA8 image at level 0 of the texture it left bound. The null
            // data allocates without uploading, since the format alone matters. A 4 × 4 base needs
            // two further levels, 2 × 2 and 1 × 1.
            gl.TexImage2D(GL_TEXTURE_2D, 0, m.internal_format, 4, 4, 0, m.format, m.type, nullptr);
            // Checked apart from the next call because both can raise GL_INVALID_OPERATION; a
            // refused upload must not pass for the expected mipmap error.
            E2E_CHECK_GL_ERROR(c, GL_NO_ERROR) << "base level " << e2e::hex(m.internal_format);
            gl.GenerateMipmap(GL_TEXTURE_2D);
            E2E_CHECK_GL_ERROR(c, m.error) << "GenerateMipmap of " << e2e::hex(m.internal_format);
        }
        // A compressed base level is never a source.
        error_fixture f(gl, false);
        static const uint8_t block[8] = {};
        // One 4 × 4 block of 8 bytes takes the place of the fixture's uncompressed level 0, so
        // glGenerateMipmap finds a compressed base level.
        gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB8_ETC2, 4, 4, 0, sizeof block, block);
        gl.GenerateMipmap(GL_TEXTURE_2D);
        E2E_CHECK_GL_ERROR(c, GL_INVALID_OPERATION) << "GenerateMipmap of ETC2";
    }
}
