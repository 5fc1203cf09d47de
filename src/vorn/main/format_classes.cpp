// Internal format classes: fixed sets and mappings of GL internal formats, and the two
// context-dependent answers (offered compressed formats, base format of an internal format).
#include "vorn/main/format_classes.h"

#include <initializer_list>

#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/formats.h"

namespace {

bool in(GLenum f, std::initializer_list<GLenum> set) {
    for (GLenum e : set)
        if (e == f) return true;
    return false;
}

// Pairs of (from, to); f unchanged when it is no "from".
GLenum map_pairs(GLenum f, std::initializer_list<GLenum> pairs) {
    // The step of two needs a list of even length; an odd one would carry the iterator past end()
    // without ever equalling it. The first match wins, so a format listed twice as a source would
    // take its first target.
    for (auto it = pairs.begin(); it != pairs.end(); it += 2)
        if (*it == f) return *(it + 1);
    return f;
}

// These four head the consecutive block 0x9010 to 0x901B, which _vorn_is_snorm_internal_format
// tests as a range.
constexpr GLenum GL_ALPHA_SNORM_ = 0x9010, GL_LUMINANCE_SNORM_ = 0x9011,
                 GL_LUMINANCE_ALPHA_SNORM_ = 0x9012, GL_INTENSITY_SNORM_ = 0x9013;

bool is_paletted(GLenum f) { return f >= GL_PALETTE4_RGB8_OES && f <= GL_PALETTE8_RGB5_A1_OES; }

bool is_desktop(const gl_context_record *ctx) { return vorn_is_desktop(ctx); }
// API_OPENGLES2 stands for ES 2 and later; version holds major times ten plus minor, so 30 is 3.0.
bool is_es3(const gl_context_record *ctx) { return ctx->api == API_OPENGLES2 && ctx->version >= 30; }
// The version test is not tied to an API: desktop 3.0 and ES 3.0 both pass without the extension
// flag.
bool has_integer(const gl_context_record *ctx) { return ctx->version >= 30 || ctx->extensions.EXT_texture_integer; }

}  // namespace

// Accepts unsized names, including sRGB, integer and signed-normalized ones; sized formats such as
// GL_RGBA8 and the numeric forms 1 to 4 give false.
bool _vorn_gl_format_is_base_format(GLenum f) {
    return in(f, {GL_STENCIL_INDEX, GL_DEPTH_COMPONENT, GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_RGB,
                  GL_RGBA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_ABGR_EXT, GL_INTENSITY, GL_BGR, GL_BGRA,
                  GL_RG, GL_RG_INTEGER, GL_DEPTH_STENCIL, GL_SRGB, GL_SRGB_ALPHA, GL_SLUMINANCE_ALPHA,
                  GL_SLUMINANCE, GL_RED_INTEGER, GL_GREEN_INTEGER, GL_BLUE_INTEGER, GL_ALPHA_INTEGER_EXT,
                  GL_RGB_INTEGER, GL_RGBA_INTEGER, GL_BGR_INTEGER, GL_BGRA_INTEGER,
                  GL_LUMINANCE_INTEGER_EXT, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_RED_SNORM, GL_RG_SNORM,
                  GL_RGB_SNORM, GL_RGBA_SNORM, GL_ALPHA_SNORM_, GL_LUMINANCE_SNORM_,
                  GL_LUMINANCE_ALPHA_SNORM_, GL_INTENSITY_SNORM_});
}

// Takes the numeric forms 1 to 4, old component counts used as formats, along with the names. sRGB
// appears in its unsized forms.
bool _vorn_is_unorm_color_internal_format(GLenum f) {
    return in(f, {1, 2, 3, 4, GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_RGB, GL_RGBA, GL_LUMINANCE,
                  GL_LUMINANCE_ALPHA, GL_R3_G3_B2, GL_ABGR_EXT, GL_ALPHA4, GL_ALPHA8, GL_ALPHA12,
                  GL_ALPHA16, GL_LUMINANCE4, GL_LUMINANCE8, GL_LUMINANCE12, GL_LUMINANCE16,
                  GL_LUMINANCE4_ALPHA4, GL_LUMINANCE6_ALPHA2, GL_LUMINANCE8_ALPHA8,
                  GL_LUMINANCE12_ALPHA4, GL_LUMINANCE12_ALPHA12, GL_LUMINANCE16_ALPHA16, GL_INTENSITY,
                  GL_INTENSITY4, GL_INTENSITY8, GL_INTENSITY12, GL_INTENSITY16, GL_RGB4, GL_RGB5,
                  GL_RGB8, GL_RGB10, GL_RGB12, GL_RGB16, GL_RGBA2, GL_RGBA4, GL_RGB5_A1, GL_RGBA8,
                  GL_RGB10_A2, GL_RGBA12, GL_RGBA16, GL_BGR, GL_BGRA, GL_RG, GL_R8, GL_R16, GL_RG8,
                  GL_RG16, GL_SRGB, GL_SRGB_ALPHA, GL_SLUMINANCE_ALPHA, GL_SLUMINANCE, GL_RGB565});
}

// The list covers the red, RG, RGB and RGBA formats; the range adds the alpha, luminance,
// luminance-alpha and intensity ones, unsized, 8-bit and 16-bit.
bool _vorn_is_snorm_internal_format(GLenum f) {
    return in(f, {GL_RED_SNORM, GL_RG_SNORM, GL_RGB_SNORM, GL_RGBA_SNORM, GL_R8_SNORM, GL_RG8_SNORM,
                  GL_RGB8_SNORM, GL_RGBA8_SNORM, GL_R16_SNORM, GL_RG16_SNORM, GL_RGB16_SNORM,
                  GL_RGBA16_SNORM}) ||
           (f >= 0x9010 && f <= 0x901B);
}

bool _vorn_gl_format_is_unsigned_integer(GLenum f) {
    return in(f, {GL_R8UI, GL_R16UI, GL_R32UI, GL_RG8UI, GL_RG16UI, GL_RG32UI, GL_RGBA8UI, GL_RGBA16UI,
                  GL_RGBA32UI, GL_RGB8UI, GL_RGB16UI, GL_RGB32UI, GL_ALPHA8UI_EXT, GL_ALPHA16UI_EXT,
                  GL_ALPHA32UI_EXT, GL_INTENSITY8UI_EXT, GL_INTENSITY16UI_EXT, GL_INTENSITY32UI_EXT,
                  GL_LUMINANCE8UI_EXT, GL_LUMINANCE16UI_EXT, GL_LUMINANCE32UI_EXT,
                  GL_LUMINANCE_ALPHA8UI_EXT, GL_LUMINANCE_ALPHA16UI_EXT, GL_LUMINANCE_ALPHA32UI_EXT,
                  GL_RGB10_A2UI});
}

// Besides the sized signed formats this holds the eleven unsized integer names, whose sign the
// name does not tell. _vorn_gl_format_is_color depends on finding them here, so moving them to the
// unsigned test would change its answer.
bool _vorn_gl_format_is_signed_integer(GLenum f) {
    return in(f, {GL_R8I, GL_R16I, GL_R32I, GL_RG8I, GL_RG16I, GL_RG32I, GL_RGBA8I, GL_RGBA16I,
                  GL_RGBA32I, GL_RGB8I, GL_RGB16I, GL_RGB32I, GL_ALPHA8I_EXT, GL_ALPHA16I_EXT,
                  GL_ALPHA32I_EXT, GL_INTENSITY8I_EXT, GL_INTENSITY16I_EXT, GL_INTENSITY32I_EXT,
                  GL_LUMINANCE8I_EXT, GL_LUMINANCE16I_EXT, GL_LUMINANCE32I_EXT,
                  GL_LUMINANCE_ALPHA8I_EXT, GL_LUMINANCE_ALPHA16I_EXT, GL_LUMINANCE_ALPHA32I_EXT,
                  GL_RED_INTEGER, GL_GREEN_INTEGER, GL_BLUE_INTEGER, GL_ALPHA_INTEGER_EXT,
                  GL_RGB_INTEGER, GL_RGBA_INTEGER, GL_BGR_INTEGER, GL_BGRA_INTEGER,
                  GL_LUMINANCE_INTEGER_EXT, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_RG_INTEGER});
}

bool _vorn_gl_format_is_integer(GLenum f) {
    return _vorn_gl_format_is_unsigned_integer(f) || _vorn_gl_format_is_signed_integer(f);
}

bool _vorn_gl_format_is_depth(GLenum f) {
    return in(f, {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32,
                  GL_DEPTH_COMPONENT32F});
}
// True for the unsized name alone; GL_STENCIL_INDEX8 gives false here and true in
// _vorn_gl_format_is_depth_or_stencil.
bool _vorn_gl_format_is_stencil(GLenum f) { return f == GL_STENCIL_INDEX; }
bool _vorn_gl_format_is_ycbcr(GLenum f) { return f == GL_YCBCR_VORN; }
bool _vorn_gl_format_is_depth_stencil(GLenum f) {
    return in(f, {GL_DEPTH_STENCIL, GL_DEPTH24_STENCIL8, GL_DEPTH32F_STENCIL8});
}
bool _vorn_gl_format_is_depth_or_stencil(GLenum f) {
    return in(f, {GL_STENCIL_INDEX, GL_STENCIL_INDEX1, GL_STENCIL_INDEX4, GL_STENCIL_INDEX8,
                  GL_STENCIL_INDEX16}) ||
           _vorn_gl_format_is_depth(f) || _vorn_gl_format_is_depth_stencil(f);
}

namespace {
// A context of the given API with every extension enabled.
gl_context_record *every_extension_context(uint32_t api) {
    // Never freed: _vorn_gl_format_is_color keeps the two contexts it needs in function statics
    // for the life of the process. The braces give the fields not set below a defined value.
    gl_context_record *ctx = new gl_context_record{};
    ctx->api = api;
    // High enough to pass the version tests in this file, which compare with 30.
    ctx->version = 45;
    // Filling bytes works as long as gl_extensions is made of one-byte flags; a wider or non-flag
    // member would receive a pattern of 0x01 bytes.
    uint8_t *flags = reinterpret_cast<uint8_t *>(&ctx->extensions);
    for (size_t i = 0; i < sizeof ctx->extensions; ++i) flags[i] = 1;
    return ctx;
}
}  // namespace

// Puts the question to _vorn_base_internal_format with two made-up contexts, so the answer does
// not depend on the caller's. Both are needed: GL_RGBA_S3TC has a base on desktop alone,
// GL_BGRA_EXT on ES alone. The statics are built on the first call, and C++ makes that
// initialisation thread-safe.
bool _vorn_gl_format_is_color(GLenum f) {
    // Everything some API with every extension maps to a colour base, minus the paletted
    // formats, plus the colour formats that have no base of their own.
    static const gl_context_record *const desktop = every_extension_context(API_OPENGL_COMPAT);
    static const gl_context_record *const es = every_extension_context(API_OPENGLES2);
    if (is_paletted(f)) return false;
    // Formats the base lookup does not know. The second test picks out the unsized integer names:
    // GL_RGBA_INTEGER is changed to GL_RGBA and counts at once, while GL_RGBA8I comes back
    // unchanged and goes on to the lookup.
    if (in(f, {GL_GREEN, GL_BLUE, GL_BGR, GL_ABGR_EXT}) ||
        (_vorn_gl_format_is_signed_integer(f) && _vorn_base_format_without_integer(f) != f))
        return true;
    for (const gl_context_record *ctx : {desktop, es}) {
        // An unknown format gives -1, which as a GLenum is 0xFFFFFFFF and matches no entry of the
        // list. Depth, stencil and YCbCr bases are likewise not in it.
        const GLint base = _vorn_base_internal_format(ctx, static_cast<GLint>(f));
        if (in(static_cast<GLenum>(base), {GL_RED, GL_RG, GL_RGB, GL_RGBA, GL_ALPHA, GL_LUMINANCE,
                                           GL_LUMINANCE_ALPHA, GL_INTENSITY}))
            return true;
    }
    return false;
}

namespace {
// Each integer format beside its plain base format.
constexpr GLenum integer_pairs[][2] = {
    {GL_RED_INTEGER, GL_RED},     {GL_GREEN_INTEGER, GL_GREEN},         {GL_BLUE_INTEGER, GL_BLUE},
    {GL_ALPHA_INTEGER_EXT, GL_ALPHA}, {GL_RGB_INTEGER, GL_RGB},         {GL_RGBA_INTEGER, GL_RGBA},
    {GL_BGR_INTEGER, GL_BGR},     {GL_BGRA_INTEGER, GL_BGRA},           {GL_LUMINANCE_INTEGER_EXT, GL_LUMINANCE},
    {GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_LUMINANCE_ALPHA},               {GL_RG_INTEGER, GL_RG},
};
// from and to are column indices into integer_pairs, 0 for the integer name and 1 for the plain
// one, so one table serves both directions. That works because no name occurs twice in a column.
GLenum map_integer_pair(GLenum f, int from, int to) {
    for (const auto &p : integer_pairs)
        if (p[from] == f) return p[to];
    return f;
}
}  // namespace

// GL_RG_INTEGER gives GL_RG. Sized formats are not in the table, so GL_RGBA8I comes back as
// itself.
GLenum _vorn_base_format_without_integer(GLenum f) { return map_integer_pair(f, 0, 1); }

// The inverse mapping; a format without an integer partner, such as GL_DEPTH_COMPONENT, comes back
// unchanged, so the result is not sure to be an integer format.
GLenum _vorn_base_format_with_integer(GLenum f) { return map_integer_pair(f, 1, 0); }

// Keeps the colour space: GL_COMPRESSED_SRGB gives GL_SRGB, where _vorn_base_internal_format gives
// GL_RGB. Formats naming a specific scheme, such as S3TC, are unchanged.
GLenum _vorn_generic_compressed_to_base_format(GLenum f) {
    return map_pairs(f, {GL_COMPRESSED_RED, GL_RED, GL_COMPRESSED_RG, GL_RG, GL_COMPRESSED_ALPHA, GL_ALPHA,
                         GL_COMPRESSED_LUMINANCE, GL_LUMINANCE, GL_COMPRESSED_LUMINANCE_ALPHA,
                         GL_LUMINANCE_ALPHA, GL_COMPRESSED_INTENSITY, GL_INTENSITY, GL_COMPRESSED_RGB,
                         GL_RGB, GL_COMPRESSED_RGBA, GL_RGBA, GL_COMPRESSED_SRGB, GL_SRGB,
                         GL_COMPRESSED_SRGB_ALPHA, GL_SRGB_ALPHA, GL_COMPRESSED_SLUMINANCE, GL_SLUMINANCE,
                         GL_COMPRESSED_SLUMINANCE_ALPHA, GL_SLUMINANCE_ALPHA});
}

// Picks eight bits per channel and keeps signedness and colour space: 3 and GL_RGB both give
// GL_RGB8, GL_RGB_SNORM gives GL_RGB8_SNORM. A format already sized, or one without an entry such
// as GL_DEPTH_COMPONENT, comes back as it was.
GLenum _vorn_base_format_to_sized_format(GLenum f) {
    return map_pairs(f, {1, GL_LUMINANCE8, GL_LUMINANCE, GL_LUMINANCE8, 2, GL_LUMINANCE8_ALPHA8,
                         GL_LUMINANCE_ALPHA, GL_LUMINANCE8_ALPHA8, 3, GL_RGB8, GL_RGB, GL_RGB8, 4, GL_RGBA8,
                         GL_RGBA, GL_RGBA8, GL_RED, GL_R8, GL_ALPHA, GL_ALPHA8, GL_INTENSITY, GL_INTENSITY8,
                         GL_RG, GL_RG8, GL_SRGB, GL_SRGB8, GL_SRGB_ALPHA, GL_SRGB8_ALPHA8,
                         GL_SLUMINANCE_ALPHA, GL_SLUMINANCE8_ALPHA8, GL_SLUMINANCE, GL_SLUMINANCE8,
                         GL_RED_SNORM, GL_R8_SNORM, GL_RG_SNORM, GL_RG8_SNORM, GL_RGB_SNORM, GL_RGB8_SNORM,
                         GL_RGBA_SNORM, GL_RGBA8_SNORM, GL_ALPHA_SNORM_, GL_ALPHA8_SNORM,
                         GL_LUMINANCE_SNORM_, GL_LUMINANCE8_SNORM, GL_LUMINANCE_ALPHA_SNORM_,
                         GL_LUMINANCE8_ALPHA8_SNORM, GL_INTENSITY_SNORM_, GL_INTENSITY8_SNORM});
}

// Sized stays sized and unsized stays unsized: GL_SRGB8 gives GL_RGB8, GL_SRGB gives GL_RGB.
// Compressed sRGB formats have no entry and come back still sRGB.
GLenum _vorn_gl_srgb_format_to_linear(GLenum f) {
    return map_pairs(f, {GL_SRGB, GL_RGB, GL_SRGB8, GL_RGB8, GL_SRGB_ALPHA, GL_RGBA, GL_SRGB8_ALPHA8,
                         GL_RGBA8, GL_SLUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_SLUMINANCE8_ALPHA8,
                         GL_LUMINANCE8_ALPHA8, GL_SLUMINANCE, GL_LUMINANCE, GL_SLUMINANCE8, GL_LUMINANCE8});
}

// Expects a base format; a sized one such as GL_RGBA8 falls to the default. Test for -1 before
// using the result as a count.
int _vorn_base_format_component_count(GLenum base) {
    switch (base) {
    case GL_DEPTH_COMPONENT: case GL_RED: case GL_ALPHA: case GL_INTENSITY: return 1;
    case GL_LUMINANCE_ALPHA: case GL_RG: case GL_DEPTH_STENCIL: return 2;
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    default: return -1;
    }
}

// Groups the size and type queries of textures, attachments and renderbuffers by channel, then
// asks whether the base format stores that channel. Luminance and intensity count as channels of
// their own, so GL_LUMINANCE answers false for red.
bool _vorn_base_format_has_channel(GLenum base, GLenum pname) {
    switch (pname) {
    case GL_TEXTURE_RED_SIZE: case GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE: case GL_TEXTURE_RED_TYPE:
    case GL_RENDERBUFFER_RED_SIZE:
        return in(base, {GL_RED, GL_RG, GL_RGB, GL_RGBA});
    case GL_TEXTURE_GREEN_SIZE: case GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE: case GL_TEXTURE_GREEN_TYPE:
    case GL_RENDERBUFFER_GREEN_SIZE:
        return in(base, {GL_RG, GL_RGB, GL_RGBA});
    case GL_TEXTURE_BLUE_SIZE: case GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE: case GL_TEXTURE_BLUE_TYPE:
    case GL_RENDERBUFFER_BLUE_SIZE:
        return in(base, {GL_RGB, GL_RGBA});
    case GL_TEXTURE_ALPHA_SIZE: case GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE: case GL_TEXTURE_ALPHA_TYPE:
    case GL_RENDERBUFFER_ALPHA_SIZE:
        return in(base, {GL_ALPHA, GL_RGBA, GL_LUMINANCE_ALPHA});
    case GL_TEXTURE_LUMINANCE_SIZE: case GL_TEXTURE_LUMINANCE_TYPE:
        return in(base, {GL_LUMINANCE, GL_LUMINANCE_ALPHA});
    case GL_TEXTURE_INTENSITY_SIZE: case GL_TEXTURE_INTENSITY_TYPE:
        // Intensity answers to its own queries and to no other.
        return base == GL_INTENSITY;
    case GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE: case GL_TEXTURE_DEPTH_SIZE: case GL_TEXTURE_DEPTH_TYPE:
    case GL_RENDERBUFFER_DEPTH_SIZE:
        // GL_DEPTH_STENCIL answers true here and in the stencil case below, as it holds both.
        return in(base, {GL_DEPTH_STENCIL, GL_DEPTH_COMPONENT});
    case GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE: case GL_RENDERBUFFER_STENCIL_SIZE:
        return in(base, {GL_DEPTH_STENCIL, GL_STENCIL_INDEX});
    default:
        // This function has no context to report through, hence the null; the caller just sees
        // false.
        _vorn_print_warning(nullptr, "%s: Unexpected channel token 0x%x\n", "_vorn_base_format_has_channel", pname);
        return false;
    }
}

// The ranges do not overlap, so at most one block matches and its return is final; a format
// outside all of them is unsupported. Each range relies on its family having consecutive enum
// values.
bool _vorn_is_supported_compressed_format(const gl_context_record *ctx, GLenum f) {
    const gl_extensions &e = ctx->extensions;
    const bool desktop = is_desktop(ctx);
    // The legacy S3TC names are desktop only, though they share the extension flag with the DXT
    // names below.
    if (f >= GL_RGB_S3TC && f <= GL_RGBA4_S3TC) return desktop && e.EXT_texture_compression_dxt1;
    if (f >= GL_COMPRESSED_RGB_S3TC_DXT1_EXT && f <= GL_COMPRESSED_RGBA_S3TC_DXT5_EXT)
        return e.EXT_texture_compression_dxt1;
    if (f == GL_COMPRESSED_RGB_FXT1_3DFX || f == GL_COMPRESSED_RGBA_FXT1_3DFX)
        return desktop && e._3DFX_texture_compression_FXT1;
    if (f == GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI)
        return ctx->api == API_OPENGL_COMPAT && e.ATI_texture_compression_3dc;
    // Decided by the API alone: ES 1 has the paletted formats without any flag.
    if (is_paletted(f)) return ctx->api == API_OPENGLES;
    if (f >= GL_COMPRESSED_SRGB_S3TC_DXT1_EXT && f <= GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT)
        return desktop && e.EXT_texture_sRGB && e.EXT_texture_compression_s3tc;
    if (f >= GL_COMPRESSED_LUMINANCE_LATC1_EXT && f <= GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT)
        return ctx->api == API_OPENGL_COMPAT && e.EXT_texture_compression_latc;
    if (f == GL_ETC1_RGB8_OES) return vorn_is_gles(ctx) && e.OES_compressed_ETC1_RGB8_texture;
    if (f >= GL_COMPRESSED_RED_RGTC1 && f <= GL_COMPRESSED_SIGNED_RG_RGTC2)
        return desktop && e.ARB_texture_compression_rgtc;
    if (f >= GL_COMPRESSED_RGBA_BPTC_UNORM && f <= GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT)
        return desktop && e.ARB_texture_compression_bptc;
    // Covers the ten EAC and ETC2 formats, from R11 to sRGB with alpha; ES 3.0 includes them,
    // elsewhere the compatibility flag decides.
    if (f >= GL_COMPRESSED_R11_EAC && f <= GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC)
        return is_es3(ctx) || e.ARB_ES3_compatibility;
    return false;
}

// Maps a sized, unsized or compressed format to its base, or to -1 when this context does not
// offer it. The tests run in turn and the first match returns. A format whose extension is off
// usually falls through to the final return, so a new format needs its flag around its own test.
GLint _vorn_base_internal_format(const gl_context_record *ctx, GLint internal_format) {
    const GLenum f = static_cast<GLenum>(internal_format);
    const gl_extensions &e = ctx->extensions;
    const GLint none = -1;
    // Legacy luminance, alpha, intensity and numeric forms, which the core profile lacks.
    if (in(f, {1, GL_LUMINANCE, GL_LUMINANCE4, GL_LUMINANCE8, GL_LUMINANCE12, GL_LUMINANCE16}))
        return ctx->api == API_OPENGL_CORE ? none : GL_LUMINANCE;
    if (in(f, {2, GL_LUMINANCE_ALPHA, GL_LUMINANCE4_ALPHA4, GL_LUMINANCE6_ALPHA2, GL_LUMINANCE8_ALPHA8,
               GL_LUMINANCE12_ALPHA4, GL_LUMINANCE12_ALPHA12, GL_LUMINANCE16_ALPHA16}))
        return ctx->api == API_OPENGL_CORE ? none : GL_LUMINANCE_ALPHA;
    if (f == 3) return ctx->api == API_OPENGL_CORE ? none : GL_RGB;
    if (f == 4) return ctx->api == API_OPENGL_CORE ? none : GL_RGBA;
    if (in(f, {GL_ALPHA, GL_ALPHA4, GL_ALPHA8, GL_ALPHA12, GL_ALPHA16}))
        return ctx->api == API_OPENGL_CORE ? none : GL_ALPHA;
    if (in(f, {GL_INTENSITY, GL_INTENSITY4, GL_INTENSITY8, GL_INTENSITY12, GL_INTENSITY16}))
        return ctx->api == API_OPENGL_CORE ? none : GL_INTENSITY;
    // Sized and unsized RGB and RGBA, and BGRA on ES.
    if (in(f, {GL_RGB, GL_R3_G3_B2, GL_RGB4, GL_RGB5, GL_RGB8, GL_RGB10, GL_RGB12, GL_RGB16})) return GL_RGB;
    if (in(f, {GL_RGBA, GL_RGBA2, GL_RGBA4, GL_RGB5_A1, GL_RGBA8, GL_RGB10_A2, GL_RGBA12, GL_RGBA16}))
        return GL_RGBA;
    // On desktop this does not match and GL_BGRA falls through to -1: there it is a pixel layout,
    // not an internal format.
    if ((f == GL_BGRA_EXT || f == GL_BGRA8_EXT) && vorn_is_gles(ctx)) return GL_RGBA;
    // RGB565, depth, depth-stencil and stencil formats.
    if (e.ARB_ES2_compatibility && f == GL_RGB565) return GL_RGB;
    // One flag opens both the depth and the packed depth-stencil formats; the float variants wait
    // for ARB_depth_buffer_float further down.
    if (e.ARB_depth_texture) {
        if (in(f, {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32}))
            return GL_DEPTH_COMPONENT;
        if (in(f, {GL_DEPTH_STENCIL, GL_DEPTH24_STENCIL8})) return GL_DEPTH_STENCIL;
    }
    // Stencil textures are desktop GL's (GL_ARB_texture_stencil8); ES 3.0 has none.
    if (e.ARB_texture_stencil8 && is_desktop(ctx) &&
        in(f, {GL_STENCIL_INDEX, GL_STENCIL_INDEX1, GL_STENCIL_INDEX4, GL_STENCIL_INDEX8, GL_STENCIL_INDEX16}))
        return GL_STENCIL_INDEX;
    // Generic compressed, FXT1, S3TC and YCbCr formats.
    if (in(f, {GL_COMPRESSED_ALPHA, GL_COMPRESSED_LUMINANCE, GL_COMPRESSED_LUMINANCE_ALPHA,
               GL_COMPRESSED_INTENSITY, GL_COMPRESSED_RGB, GL_COMPRESSED_RGBA}))
        return static_cast<GLint>(_vorn_generic_compressed_to_base_format(f));
    if (e._3DFX_texture_compression_FXT1) {
        if (f == GL_COMPRESSED_RGB_FXT1_3DFX) return GL_RGB;
        if (f == GL_COMPRESSED_RGBA_FXT1_3DFX) return GL_RGBA;
    }
    if (e.EXT_texture_compression_dxt1) {
        if (f == GL_COMPRESSED_RGB_S3TC_DXT1_EXT) return GL_RGB;
        if (in(f, {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
                   GL_COMPRESSED_RGBA_S3TC_DXT5_EXT}))
            return GL_RGBA;
        if (is_desktop(ctx)) {
            if (f == GL_RGB_S3TC || f == GL_RGB4_S3TC) return GL_RGB;
            if (f == GL_RGBA_S3TC || f == GL_RGBA4_S3TC) return GL_RGBA;
        }
    }
    // YCbCr is its own base, which is why _vorn_gl_format_is_color does not count it.
    if (e.VORN_ycbcr_texture && f == GL_YCBCR_VORN) return GL_YCBCR_VORN;
    // Float, signed-normalized and sRGB formats.
    if (e.ARB_texture_float) {
        // Red and RG floats are not here, since they also need ARB_texture_rg.
        if (f == GL_RGBA32F || f == GL_RGBA16F) return GL_RGBA;
        if (f == GL_RGB32F || f == GL_RGB16F) return GL_RGB;
        if (f == GL_ALPHA32F_ARB || f == GL_ALPHA16F_ARB) return GL_ALPHA;
        if (f == GL_INTENSITY32F_ARB || f == GL_INTENSITY16F_ARB) return GL_INTENSITY;
        if (f == GL_LUMINANCE32F_ARB || f == GL_LUMINANCE16F_ARB) return GL_LUMINANCE;
        if (f == GL_LUMINANCE_ALPHA32F_ARB || f == GL_LUMINANCE_ALPHA16F_ARB) return GL_LUMINANCE_ALPHA;
    }
    if (e.EXT_texture_snorm) {
        if (in(f, {GL_RED_SNORM, GL_R8_SNORM, GL_R16_SNORM})) return GL_RED;
        if (in(f, {GL_RG_SNORM, GL_RG8_SNORM, GL_RG16_SNORM})) return GL_RG;
        if (in(f, {GL_RGB_SNORM, GL_RGB8_SNORM, GL_RGB16_SNORM})) return GL_RGB;
        if (in(f, {GL_RGBA_SNORM, GL_RGBA8_SNORM, GL_RGBA16_SNORM})) return GL_RGBA;
        if (in(f, {GL_ALPHA_SNORM_, GL_ALPHA8_SNORM, GL_ALPHA16_SNORM})) return GL_ALPHA;
        if (in(f, {GL_LUMINANCE_SNORM_, GL_LUMINANCE8_SNORM, GL_LUMINANCE16_SNORM})) return GL_LUMINANCE;
        if (in(f, {GL_LUMINANCE_ALPHA_SNORM_, GL_LUMINANCE8_ALPHA8_SNORM, GL_LUMINANCE16_ALPHA16_SNORM}))
            return GL_LUMINANCE_ALPHA;
        if (in(f, {GL_INTENSITY_SNORM_, GL_INTENSITY8_SNORM, GL_INTENSITY16_SNORM})) return GL_INTENSITY;
    }
    if (e.EXT_texture_sRGB) {
        // The base drops the sRGB property: GL_SRGB8 and GL_RGB8 both give GL_RGB, so a caller
        // that cares must look at the internal format itself.
        if (in(f, {GL_SRGB, GL_SRGB8, GL_COMPRESSED_SRGB})) return GL_RGB;
        if (in(f, {GL_SRGB_ALPHA, GL_SRGB8_ALPHA8, GL_COMPRESSED_SRGB_ALPHA})) return GL_RGBA;
        if (in(f, {GL_SLUMINANCE_ALPHA, GL_SLUMINANCE8_ALPHA8, GL_COMPRESSED_SLUMINANCE_ALPHA}))
            return GL_LUMINANCE_ALPHA;
        if (in(f, {GL_SLUMINANCE, GL_SLUMINANCE8, GL_COMPRESSED_SLUMINANCE})) return GL_LUMINANCE;
        if (f == GL_COMPRESSED_SRGB_S3TC_DXT1_EXT) return e.EXT_texture_compression_s3tc ? GL_RGB : none;
        if (f >= GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT && f <= GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT)
            return e.EXT_texture_compression_s3tc ? GL_RGBA : none;
    }
    // Integer formats and the one- and two-channel RED and RG formats.
    if (has_integer(ctx)) {
        // Sized formats only. GL_RGBA_INTEGER and the other unsized names have no base in this
        // function, which is why _vorn_gl_format_is_color tests them separately.
        if (in(f, {GL_RGBA8UI, GL_RGBA16UI, GL_RGBA32UI, GL_RGBA8I, GL_RGBA16I, GL_RGBA32I, GL_RGB10_A2UI}))
            return GL_RGBA;
        if (in(f, {GL_RGB8UI, GL_RGB16UI, GL_RGB32UI, GL_RGB8I, GL_RGB16I, GL_RGB32I})) return GL_RGB;
    }
    // The legacy channel formats need the extension itself; version 3.0 alone is not enough,
    // unlike the block above.
    if (e.EXT_texture_integer) {
        if (in(f, {GL_ALPHA8UI_EXT, GL_ALPHA16UI_EXT, GL_ALPHA32UI_EXT, GL_ALPHA8I_EXT, GL_ALPHA16I_EXT,
                   GL_ALPHA32I_EXT}))
            return GL_ALPHA;
        if (in(f, {GL_INTENSITY8UI_EXT, GL_INTENSITY16UI_EXT, GL_INTENSITY32UI_EXT, GL_INTENSITY8I_EXT,
                   GL_INTENSITY16I_EXT, GL_INTENSITY32I_EXT}))
            return GL_INTENSITY;
        if (in(f, {GL_LUMINANCE8UI_EXT, GL_LUMINANCE16UI_EXT, GL_LUMINANCE32UI_EXT, GL_LUMINANCE8I_EXT,
                   GL_LUMINANCE16I_EXT, GL_LUMINANCE32I_EXT}))
            return GL_LUMINANCE;
        if (in(f, {GL_LUMINANCE_ALPHA8UI_EXT, GL_LUMINANCE_ALPHA16UI_EXT, GL_LUMINANCE_ALPHA32UI_EXT,
                   GL_LUMINANCE_ALPHA8I_EXT, GL_LUMINANCE_ALPHA16I_EXT, GL_LUMINANCE_ALPHA32I_EXT}))
            return GL_LUMINANCE_ALPHA;
    }
    // Red and RG carry nested conditions: GL_R16F needs the float flag as well, GL_R8I integer
    // support as well. Generic GL_COMPRESSED_RED is here, not in the earlier generic list, so that
    // it too depends on ARB_texture_rg.
    if (e.ARB_texture_rg) {
        if (in(f, {GL_RED, GL_COMPRESSED_RED, GL_R8, GL_R16})) return GL_RED;
        if (in(f, {GL_RG, GL_COMPRESSED_RG, GL_RG8, GL_RG16})) return GL_RG;
        if (e.ARB_texture_float) {
            if (f == GL_R16F || f == GL_R32F) return GL_RED;
            if (f == GL_RG16F || f == GL_RG32F) return GL_RG;
        }
        if (has_integer(ctx)) {
            if (in(f, {GL_R8I, GL_R8UI, GL_R16I, GL_R16UI, GL_R32I, GL_R32UI})) return GL_RED;
            if (in(f, {GL_RG8I, GL_RG8UI, GL_RG16I, GL_RG16UI, GL_RG32I, GL_RG32UI})) return GL_RG;
        }
    }
    // Shared-exponent, packed-float and float depth formats.
    if (e.EXT_texture_shared_exponent && f == GL_RGB9_E5) return GL_RGB;
    if (e.EXT_packed_float && f == GL_R11F_G11F_B10F) return GL_RGB;
    if (e.ARB_depth_buffer_float) {
        if (f == GL_DEPTH_COMPONENT32F) return GL_DEPTH_COMPONENT;
        if (f == GL_DEPTH32F_STENCIL8) return GL_DEPTH_STENCIL;
    }
    // The compressed families: RGTC, LATC, 3DC, ETC1, ETC2/EAC, BPTC and the ES 1 paletted formats.
    if (e.ARB_texture_compression_rgtc) {
        // Signed and unsigned variants share a base, which records channels and not signedness.
        if (f == GL_COMPRESSED_RED_RGTC1 || f == GL_COMPRESSED_SIGNED_RED_RGTC1) return GL_RED;
        if (f == GL_COMPRESSED_RG_RGTC2 || f == GL_COMPRESSED_SIGNED_RG_RGTC2) return GL_RG;
    }
    if (e.EXT_texture_compression_latc) {
        if (f == GL_COMPRESSED_LUMINANCE_LATC1_EXT || f == GL_COMPRESSED_SIGNED_LUMINANCE_LATC1_EXT)
            return GL_LUMINANCE;
        if (f == GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT || f == GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT)
            return GL_LUMINANCE_ALPHA;
    }
    if (e.ATI_texture_compression_3dc && f == GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI) return GL_LUMINANCE_ALPHA;
    if (e.OES_compressed_ETC1_RGB8_texture && f == GL_ETC1_RGB8_OES) return GL_RGB;
    if (is_es3(ctx) || e.ARB_ES3_compatibility) {
        if (f == GL_COMPRESSED_R11_EAC || f == GL_COMPRESSED_SIGNED_R11_EAC) return GL_RED;
        if (f == GL_COMPRESSED_RG11_EAC || f == GL_COMPRESSED_SIGNED_RG11_EAC) return GL_RG;
        if (f == GL_COMPRESSED_RGB8_ETC2 || f == GL_COMPRESSED_SRGB8_ETC2) return GL_RGB;
        // Punch-through alpha is a single bit, yet it makes the base GL_RGBA.
        if (in(f, {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2,
                   GL_COMPRESSED_RGBA8_ETC2_EAC, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC}))
            return GL_RGBA;
    }
    if (is_desktop(ctx) && e.ARB_texture_compression_bptc) {
        if (f == GL_COMPRESSED_RGBA_BPTC_UNORM || f == GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM) return GL_RGBA;
        if (f == GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT || f == GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT) return GL_RGB;
    }
    if (ctx->api == API_OPENGLES && is_paletted(f)) {
        // The four formats without alpha; the remaining six of the range have it and fall to
        // GL_RGBA.
        if (in(f, {GL_PALETTE4_RGB8_OES, GL_PALETTE4_R5_G6_B5_OES, GL_PALETTE8_RGB8_OES, GL_PALETTE8_R5_G6_B5_OES}))
            return GL_RGB;
        return GL_RGBA;
    }
    // Reached by an unknown format and by a known one whose API or extension condition failed; the
    // caller cannot tell them apart.
    return none;
}
