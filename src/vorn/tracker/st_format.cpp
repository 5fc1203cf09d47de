// Format choice and mapping between core formats and pipe formats.
#include "vorn/tracker/st_format.h"

#include "pipe/format/u_format.h"
#include "pipe/p_context.h"
#include "pipe/p_driver.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/formats.h"
#include "vorn/main/texcompress.h"
#include "vorn/tracker/st_context.h"

namespace {

#include "vorn/tracker/st_format_table.inc"

// Answers which pipe format a GL internal format is stored in, and translates between core format
// ids and pipe formats by table. The main path is st_choose_pipe_format: it tries an upload layout
// that needs no conversion, then the candidate table, then the specific compressed formats, and
// asks the driver about each format before returning it. The two hooks at the end of the unnamed
// namespace turn GL requests into such searches and map the answer back to what the core expects.
// PIPE_FORMAT_NONE means "no answer" throughout, so callers test for it and may retry with fewer
// bind flags. The only state written is the ETC probe result in the tracker context, filled on
// first need.
constexpr uint32_t kBindDepthStencil = PIPE_BIND_DEPTH_STENCIL;
constexpr uint32_t kBindRenderTarget = PIPE_BIND_RENDER_TARGET;
constexpr uint32_t kBindSampler = PIPE_BIND_SAMPLER_VIEW;

struct upload_row {
    GLenum format, type;
    pipe_format pipe;
};
// Pipe names list components in memory order, while a packed GL type puts the first component in
// the top bits. On a little-endian machine GL_RGBA with GL_UNSIGNED_INT_8_8_8_8 therefore has
// alpha in the lowest byte, which is A8B8G8R8; the _REV type gives R8G8B8A8, the same as plain
// bytes.
constexpr upload_row kUploadRGBA[] = {
    {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, PIPE_FORMAT_A8B8G8R8_UNORM},
    {GL_ABGR_EXT, GL_UNSIGNED_INT_8_8_8_8_REV, PIPE_FORMAT_A8B8G8R8_UNORM},
    {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, PIPE_FORMAT_R8G8B8A8_UNORM},
    {GL_ABGR_EXT, GL_UNSIGNED_INT_8_8_8_8, PIPE_FORMAT_R8G8B8A8_UNORM},
    {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, PIPE_FORMAT_A8R8G8B8_UNORM},
    {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, PIPE_FORMAT_B8G8R8A8_UNORM},
    {GL_RGBA, GL_UNSIGNED_BYTE, PIPE_FORMAT_R8G8B8A8_UNORM},
    {GL_ABGR_EXT, GL_UNSIGNED_BYTE, PIPE_FORMAT_A8B8G8R8_UNORM},
    {GL_BGRA, GL_UNSIGNED_BYTE, PIPE_FORMAT_B8G8R8A8_UNORM},
};
// The same nine pairs for internal formats without alpha: the data still carries a fourth byte,
// and the X formats keep its place but ignore its value. Three-byte GL_RGB data has no row here
// and goes on to the candidate table.
constexpr upload_row kUploadRGB[] = {
    {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, PIPE_FORMAT_X8B8G8R8_UNORM},
    {GL_ABGR_EXT, GL_UNSIGNED_INT_8_8_8_8_REV, PIPE_FORMAT_X8B8G8R8_UNORM},
    {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, PIPE_FORMAT_R8G8B8X8_UNORM},
    {GL_ABGR_EXT, GL_UNSIGNED_INT_8_8_8_8, PIPE_FORMAT_R8G8B8X8_UNORM},
    {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, PIPE_FORMAT_X8R8G8B8_UNORM},
    {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, PIPE_FORMAT_B8G8R8X8_UNORM},
    {GL_RGBA, GL_UNSIGNED_BYTE, PIPE_FORMAT_R8G8B8X8_UNORM},
    {GL_ABGR_EXT, GL_UNSIGNED_BYTE, PIPE_FORMAT_X8B8G8R8_UNORM},
    {GL_BGRA, GL_UNSIGNED_BYTE, PIPE_FORMAT_B8G8R8X8_UNORM},
};

bool is_depth_or_stencil(GLenum internal) {
    switch (internal) {
    case GL_STENCIL_INDEX:
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_STENCIL:
    case GL_DEPTH24_STENCIL8:
    case GL_DEPTH_COMPONENT32F:
    case GL_DEPTH32F_STENCIL8:
    case GL_STENCIL_INDEX1:
    case GL_STENCIL_INDEX4:
    case GL_STENCIL_INDEX8:
    case GL_STENCIL_INDEX16: return true;
    default: return false;
    }
}

// Internal formats a texture of which may also be rendered into.
bool is_renderable_texture_format(GLenum internal) {
    switch (internal) {
    case GL_RGBA32F:
    case GL_RGB32F:
    case GL_RGBA16F:
    case GL_RGB16F:
    // The bare numbers 3 and 4 are the legacy component counts GL accepts as internal formats,
    // treated like GL_RGB and GL_RGBA.
    case 3:
    case 4:
    case GL_RGB:
    case GL_RGBA:
    case GL_RGB8:
    case GL_RGBA8:
    case GL_BGRA:
    case GL_BGRA8_EXT: return true;
    default: return false;
    }
}

bool supported(pipe_driver *driver, pipe_format f, pipe_texture_target target, uint32_t samples, uint32_t bind) {
    return driver->supports_format(driver, f, target, samples, bind);
}

// Once per tracker context: whether the driver samples ETC1 and ETC2 itself.
void probe_etc(st_tracker_context *st) {
    if (st->etc_probed) return;
    pipe_driver *driver = st->pipe->driver;
    st->has_etc1 = supported(driver, PIPE_FORMAT_ETC1_RGB8, PIPE_TARGET_2D, 0, kBindSampler);
    // One format answers for the whole family: st_vorn_format_to_pipe applies this flag to the
    // sRGB, punch-through and EAC formats too.
    st->has_etc2 = supported(driver, PIPE_FORMAT_ETC2_RGB8, PIPE_TARGET_2D, 0, kBindSampler);
    st->etc_probed = 1;
}

// The uncompressed stand-in of an ETC2 or EAC format the driver cannot sample.
pipe_format etc2_fallback(vorn_format_id f) {
    switch (f) {
    case VORN_FORMAT_ETC2_RGB8:
    case VORN_FORMAT_ETC2_RGBA8_EAC:
    case VORN_FORMAT_ETC2_RGB8_PUNCHTHROUGH_ALPHA1: return PIPE_FORMAT_R8G8B8A8_UNORM;
    case VORN_FORMAT_ETC2_SRGB8:
    case VORN_FORMAT_ETC2_SRGB8_ALPHA8_EAC:
    case VORN_FORMAT_ETC2_SRGB8_PUNCHTHROUGH_ALPHA1: return PIPE_FORMAT_B8G8R8A8_SRGB;
    // The 11-bit EAC channels need more than 8 bits, so they widen to 16 and keep their
    // signedness.
    case VORN_FORMAT_ETC2_R11_EAC: return PIPE_FORMAT_R16_UNORM;
    case VORN_FORMAT_ETC2_SIGNED_R11_EAC: return PIPE_FORMAT_R16_SNORM;
    case VORN_FORMAT_ETC2_RG11_EAC: return PIPE_FORMAT_R16G16_UNORM;
    case VORN_FORMAT_ETC2_SIGNED_RG11_EAC: return PIPE_FORMAT_R16G16_SNORM;
    // NONE also tells st_vorn_format_to_pipe that the format is not of the ETC2 family, so a new
    // family member needs a case here.
    default: return PIPE_FORMAT_NONE;
    }
}

pipe_texture_target pipe_target_of(GLenum target) {
    switch (target) {
    case GL_TEXTURE_1D: return PIPE_TARGET_1D;
    case GL_TEXTURE_3D: return PIPE_TARGET_3D;
    case GL_TEXTURE_CUBE_MAP: return PIPE_TARGET_CUBE;
    case GL_TEXTURE_RECTANGLE: return PIPE_TARGET_RECT;
    case GL_TEXTURE_1D_ARRAY: return PIPE_TARGET_1D_ARRAY;
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: return PIPE_TARGET_2D_ARRAY;
    case GL_TEXTURE_CUBE_MAP_ARRAY: return PIPE_TARGET_CUBE_ARRAY;
    case GL_TEXTURE_BUFFER: return PIPE_TARGET_BUFFER;
    // GL_TEXTURE_2D, its multisample form and every target not listed above count as plain 2D.
    default: return PIPE_TARGET_2D;
    }
}

uint32_t st_SelectTextureFormat(gl_context_record *ctx, GLenum target, GLint internal_format, GLenum format,
                                GLenum type) {
    st_tracker_context *st = ctx->st_context;
    GLenum internal = static_cast<GLenum>(internal_format);
    const pipe_texture_target pt = pipe_target_of(target);
    // Has to precede the choice of bind, since both the bind flags and the later search work on
    // the rewritten value.
    if (target == GL_TEXTURE_1D || target == GL_TEXTURE_1D_ARRAY)
        internal = _vorn_generic_compressed_to_base_format(internal);
    const uint32_t bind = is_depth_or_stencil(internal)           ? kBindDepthStencil | kBindSampler
                          : is_renderable_texture_format(internal) ? kBindRenderTarget | kBindSampler
                                                                   : kBindSampler;
    if (vorn_is_gles(ctx)) {
        // A base internal format equal to the data's base format keeps the data's layout.
        const GLenum base = format == GL_BGRA ? GLenum{GL_RGBA} : format;
        // GL_BGRA data for a GL_RGBA texture passes this test, and the lookup still receives
        // GL_BGRA, so the blue-first layout is kept. A sized format such as GL_RGBA8 never equals
        // a base format and takes the general path.
        if (internal == base) {
            pipe_format f = st_find_layout_match_format(st, bind, format, type, false);
            // Being renderable is a wish, not a requirement: if the driver refuses the fuller
            // flags, a format that can only be sampled will do.
            if (f == PIPE_FORMAT_NONE) f = st_find_layout_match_format(st, kBindSampler, format, type, false);
            if (f != PIPE_FORMAT_NONE) return static_cast<uint32_t>(st_pipe_format_to_vorn(f));
        }
    }
    const bool s3tc = ctx->extensions.EXT_texture_compression_s3tc != 0;
    pipe_format f = st_choose_pipe_format(st, internal, format, type, pt, 0, bind, s3tc);
    if (f == PIPE_FORMAT_NONE) f = st_choose_pipe_format(st, internal, format, type, pt, 0, kBindSampler, s3tc);
    if (f == PIPE_FORMAT_NONE) return VORN_FORMAT_NONE;
    // An ETC2 or EAC format the driver cannot sample lives in a stand-in resource that the
    // tracker decodes the image's blocks into: the image keeps its own format and blocks, as
    // compressed uploads do, so that compressed sub-images and read-backs find them.
    if (const int32_t compressed = _vorn_format_from_compressed_enum(internal); _vorn_format_is_etc2_family(compressed))
        return static_cast<uint32_t>(compressed);
    return static_cast<uint32_t>(st_pipe_format_to_vorn(f));
}

// Fills samples in descending order and returns how many entries were written, at least one. A
// driver that supports 4 and 8 yields {8, 4} and 2. Counts 16 down to 2 make at most 15 entries,
// which fit the array.
size_t st_QuerySampleCounts(gl_context_record *ctx, GLenum, GLenum internal, int samples[16]) {
    st_tracker_context *st = ctx->st_context;
    const uint32_t bind = is_depth_or_stencil(internal) ? kBindDepthStencil : kBindRenderTarget;
    // Without sRGB framebuffer support the query is answered for the linear counterpart.
    if (!ctx->extensions.ARB_framebuffer_sRGB) internal = _vorn_gl_srgb_format_to_linear(internal);
    size_t n = 0;
    for (uint32_t count = 16; count >= 2; --count)
        if (st_choose_pipe_format(st, internal, GL_NONE, GL_NONE, PIPE_TARGET_2D, count, bind, false) !=
            PIPE_FORMAT_NONE)
            samples[n++] = static_cast<int>(count);
    if (n == 0) samples[n++] = 1;
    return n;
}

}  // namespace

pipe_format st_vorn_format_to_pipe(st_tracker_context *st, vorn_format_id format) {
    // Rejects negative and too large ids before they index the table.
    if (format < 0 || static_cast<size_t>(format) >= sizeof kVornToPipe / sizeof kVornToPipe[0])
        return PIPE_FORMAT_NONE;
    if (format == VORN_FORMAT_ETC1_RGB8) {
        probe_etc(st);
        return st->has_etc1 ? PIPE_FORMAT_ETC1_RGB8 : PIPE_FORMAT_R8G8B8A8_UNORM;
    }
    // The fallback lookup doubles as the family test, so other formats never trigger a probe of
    // the driver.
    if (const pipe_format fallback = etc2_fallback(format); fallback != PIPE_FORMAT_NONE) {
        probe_etc(st);
        if (!st->has_etc2) return fallback;
    }
    return kVornToPipe[format];
}

vorn_format_id st_pipe_format_to_vorn(pipe_format format) {
    const size_t i = static_cast<size_t>(format);
    return i < sizeof kPipeToVorn / sizeof kPipeToVorn[0] ? kPipeToVorn[i] : VORN_FORMAT_NONE;
}

pipe_format st_first_supported_format(pipe_driver *driver, const pipe_format *candidates, pipe_texture_target target,
                                      uint32_t samples, uint32_t bind, bool allow_s3tc) {
    // The list must end in PIPE_FORMAT_NONE, and its order is the preference: the first format the
    // driver accepts wins.
    for (const pipe_format *f = candidates; *f != PIPE_FORMAT_NONE; ++f) {
        if (!allow_s3tc) {
            const util_format_desc *d = util_format_get_desc(*f);
            // Only a known S3TC layout is skipped; a format without a descriptor still goes to the
            // driver.
            if (d != nullptr && d->layout == UTIL_FORMAT_LAYOUT_S3TC) continue;
        }
        if (supported(driver, *f, target, samples, bind)) return *f;
    }
    return PIPE_FORMAT_NONE;
}

pipe_format st_exact_upload_format(GLenum internal, GLenum format, GLenum type) {
    const upload_row *rows = nullptr;
    size_t count = 0;
    switch (internal) {
    case 4:
    case GL_RGBA:
    case GL_RGBA8:
        rows = kUploadRGBA;
        count = sizeof kUploadRGBA / sizeof kUploadRGBA[0];
        break;
    case 3:
    case GL_RGB:
    case GL_RGB8:
        rows = kUploadRGB;
        count = sizeof kUploadRGB / sizeof kUploadRGB[0];
        break;
    case GL_RGB10_A2:
        // The only pair taken for this internal format; the other component orders are left to the
        // candidate table.
        return format == GL_BGRA && type == GL_UNSIGNED_INT_2_10_10_10_REV ? PIPE_FORMAT_B10G10R10A2_UNORM
                                                                            : PIPE_FORMAT_NONE;
    default: return PIPE_FORMAT_NONE;
    }
    for (size_t i = 0; i < count; ++i)
        if (rows[i].format == format && rows[i].type == type) return rows[i].pipe;
    return PIPE_FORMAT_NONE;
}

pipe_format st_choose_pipe_format(st_tracker_context *st, GLenum internal, GLenum format, GLenum type,
                                  pipe_texture_target target, uint32_t samples, uint32_t bind, bool allow_s3tc) {
    pipe_driver *driver = st->pipe->driver;
    // Block-compressed formats can be sampled but not rendered to, so any further bind flag fails
    // at once. This is why st_SelectTextureFormat asks again with the sampler flag alone.
    if (_vorn_is_supported_compressed_format(st->ctx, internal) && (bind & ~kBindSampler) != 0)
        return PIPE_FORMAT_NONE;
    // Callers with no upload data pass GL_NONE for format and type, which matches no pair, so they
    // start at the candidate table.
    const pipe_format exact = st_exact_upload_format(internal, format, type);
    if (exact != PIPE_FORMAT_NONE && supported(driver, exact, target, samples, bind)) return exact;
    // The first row naming the internal format decides. If the driver refuses all its candidates
    // the result is NONE, with no look at later rows or the compressed path. Zero ends each list,
    // so an internal format of 0 never matches.
    for (const st_format_candidates &row : kFormatCandidates)
        for (const GLenum *i = row.internal; *i != 0; ++i)
            if (*i == internal)
                return st_first_supported_format(driver, row.candidates, target, samples, bind, allow_s3tc);
    // Other specific compressed formats (ETC2 and EAC, RGTC, BPTC, LATC) are stored as
    // themselves, or as the stand-in the tracker decodes them to where the driver cannot
    // sample them: glTexImage and glTexStorage may name them with uncompressed data.
    if (const int32_t compressed = _vorn_format_from_compressed_enum(internal); compressed != VORN_FORMAT_NONE) {
        const pipe_format f = st_vorn_format_to_pipe(st, static_cast<vorn_format_id>(compressed));
        return f != PIPE_FORMAT_NONE && supported(driver, f, target, samples, bind) ? f : PIPE_FORMAT_NONE;
    }
    // Reached only when neither the table nor the compressed lookup knows the enum; a known format
    // the driver refuses returns NONE without a report.
    _vorn_report_implementation_error(st->ctx, "unhandled format %s (format %s, type %s)", _vorn_lookup_enum_name(internal),
                                      _vorn_lookup_enum_name(format), _vorn_lookup_enum_name(type));
    return PIPE_FORMAT_NONE;
}

pipe_format st_choose_rb_format(st_tracker_context *st, GLenum internal, uint32_t samples) {
    const uint32_t bind = is_depth_or_stencil(internal) ? kBindDepthStencil : kBindRenderTarget;
    return st_choose_pipe_format(st, internal, GL_NONE, GL_NONE, PIPE_TARGET_2D, samples, bind, false);
}

pipe_format st_find_layout_match_format(st_tracker_context *st, uint32_t bind, GLenum format, GLenum type,
                                        bool swap_bytes) {
    for (int32_t id = 1; id < VORN_FORMAT_COUNT; ++id) {
        // sRGB formats share their bytes with a linear twin, so they are passed over to let the
        // linear one match; intensity formats are passed over as well.
        if (_vorn_srgb_format_to_linear(id) != id || _vorn_format_base_format_of(id) == GL_INTENSITY) continue;
        if (!_vorn_format_matches_gl_format_type(id, format, type, swap_bytes)) continue;
        const pipe_format f = kVornToPipe[id];
        if (f != PIPE_FORMAT_NONE && supported(st->pipe->driver, f, PIPE_TARGET_2D, 0, bind)) return f;
        // The first id with the right layout settles the search, even when the driver refuses it;
        // later ids are not tried. Support is tested for a single-sampled 2D texture, whatever
        // target the caller has.
        return PIPE_FORMAT_NONE;
    }
    return PIPE_FORMAT_NONE;
}

// Both hooks have internal linkage, so this table is how code outside reaches them.
void st_install_format_hooks(gl_driver_hooks *h) {
    h->SelectTextureFormat = st_SelectTextureFormat;
    h->QuerySampleCounts = st_QuerySampleCounts;
}
