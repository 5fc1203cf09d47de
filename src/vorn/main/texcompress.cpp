// The compressed-format catalogue: enum and row translation, advertised formats, block
// addresses, the fetch selector and whole-image decompression.
#include "vorn/main/texcompress.h"

#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/formats.h"

namespace {
// Relies on the compressed rows being consecutive in the format enum; the search and the table
// below use the same two end points.
bool compressed_row(int32_t f) { return f >= VORN_FORMAT_RGB_DXT1 && f <= VORN_FORMAT_BPTC_RGB_UNSIGNED_FLOAT; }
}  // namespace

// The switch takes the enums that share a row with another enum. The table holds one enum per row,
// so the search below would miss these aliases; everything else is found by inverting the table.
int32_t _vorn_format_from_compressed_enum(GLenum e) {
    switch (e) {
    case GL_RGB_S3TC: return VORN_FORMAT_RGB_DXT1;
    case GL_RGB4_S3TC: return VORN_FORMAT_RGBA_DXT1;
    case GL_RGBA_S3TC: return VORN_FORMAT_RGBA_DXT3;
    case GL_RGBA4_S3TC: return VORN_FORMAT_RGBA_DXT5;
    case GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI: return VORN_FORMAT_LA_LATC2_UNORM;
    default: break;
    }
    // 0 is also what the table lookup returns on failure, so it is turned away before the search
    // and cannot match a row.
    if (e == 0) return VORN_FORMAT_NONE;
    // The null context is harmless here: f stays inside the compressed rows, so the callee does
    // not reach its error report.
    for (int32_t f = VORN_FORMAT_RGB_DXT1; f <= VORN_FORMAT_BPTC_RGB_UNSIGNED_FLOAT; ++f)
        if (_vorn_compressed_format_to_glenum(nullptr, f) == e) return f;
    return VORN_FORMAT_NONE;
}

// Looks up the row's enum by its distance from the first compressed row, so the entries must stand
// in exactly the order of the format enum. Returns 0 after reporting a format outside the range.
GLenum _vorn_compressed_format_to_glenum(gl_context_record *ctx, int32_t format) {
    static constexpr GLenum enums[] = {
        GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
        GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT,
        GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT,
        GL_COMPRESSED_RGB_FXT1_3DFX, GL_COMPRESSED_RGBA_FXT1_3DFX, GL_COMPRESSED_RED_RGTC1,
        GL_COMPRESSED_SIGNED_RED_RGTC1, GL_COMPRESSED_RG_RGTC2, GL_COMPRESSED_SIGNED_RG_RGTC2,
        GL_COMPRESSED_LUMINANCE_LATC1_EXT, GL_COMPRESSED_SIGNED_LUMINANCE_LATC1_EXT,
        GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT, GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT,
        GL_ETC1_RGB8_OES, GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_SRGB8_ETC2, GL_COMPRESSED_RGBA8_ETC2_EAC,
        GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, GL_COMPRESSED_R11_EAC, GL_COMPRESSED_RG11_EAC,
        GL_COMPRESSED_SIGNED_R11_EAC, GL_COMPRESSED_SIGNED_RG11_EAC, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2,
        GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_RGBA_BPTC_UNORM,
        GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT,
        GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT,
    };
    // Catches a missing or surplus entry, but not two entries in the wrong order.
    static_assert(sizeof enums / sizeof enums[0] == VORN_FORMAT_BPTC_RGB_UNSIGNED_FLOAT - VORN_FORMAT_RGB_DXT1 + 1);
    if (!compressed_row(format)) {
        _vorn_report_implementation_error(ctx, "Unexpected vorn texture format in _vorn_compressed_format_to_glenum()");
        return 0;
    }
    return enums[format - VORN_FORMAT_RGB_DXT1];
}

// Takes generic enums such as GL_COMPRESSED_RGB as well as specific ones, and sRGB formats fall in
// with their linear counterparts. An enum not listed, which includes the uncompressed ones, gives
// 0, so callers can use that as a test.
GLenum _vorn_base_of_compressed_internal_format(GLenum e) {
    switch (e) {
    case GL_COMPRESSED_RED: case GL_COMPRESSED_RED_RGTC1: case GL_COMPRESSED_SIGNED_RED_RGTC1:
    case GL_COMPRESSED_R11_EAC: case GL_COMPRESSED_SIGNED_R11_EAC:
        return GL_RED;
    case GL_COMPRESSED_RG: case GL_COMPRESSED_RG_RGTC2: case GL_COMPRESSED_SIGNED_RG_RGTC2:
    case GL_COMPRESSED_RG11_EAC: case GL_COMPRESSED_SIGNED_RG11_EAC:
        return GL_RG;
    case GL_COMPRESSED_RGB: case GL_COMPRESSED_SRGB: case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_SRGB_S3TC_DXT1_EXT: case GL_COMPRESSED_RGB_FXT1_3DFX: case GL_ETC1_RGB8_OES:
    case GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT: case GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT:
    case GL_COMPRESSED_RGB8_ETC2: case GL_COMPRESSED_SRGB8_ETC2:
        return GL_RGB;
    case GL_COMPRESSED_RGBA: case GL_COMPRESSED_SRGB_ALPHA: case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT: case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT: case GL_COMPRESSED_RGBA_FXT1_3DFX:
    case GL_COMPRESSED_RGBA_BPTC_UNORM: case GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM:
    case GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2: case GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2:
    case GL_COMPRESSED_RGBA8_ETC2_EAC: case GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC:
        return GL_RGBA;
    case GL_COMPRESSED_ALPHA: return GL_ALPHA;
    case GL_COMPRESSED_LUMINANCE: case GL_COMPRESSED_SLUMINANCE: case GL_COMPRESSED_LUMINANCE_LATC1_EXT:
    case GL_COMPRESSED_SIGNED_LUMINANCE_LATC1_EXT:
        return GL_LUMINANCE;
    case GL_COMPRESSED_LUMINANCE_ALPHA: case GL_COMPRESSED_SLUMINANCE_ALPHA:
    case GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI: case GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT:
    case GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT:
        return GL_LUMINANCE_ALPHA;
    case GL_COMPRESSED_INTENSITY: return GL_INTENSITY;
    default: return 0;
    }
}

// Counting and filling run through the same code, so a call with null gives the array size for a
// second call on an unchanged context. The array is not bounds-checked.
unsigned _vorn_enumerate_compressed_formats(const gl_context_record *ctx, GLenum *formats) {
    unsigned n = 0;
    // n advances even without an array; that is what makes the counting call work.
    auto add = [&](GLenum e) {
        if (formats != nullptr) formats[n] = e;
        ++n;
    };
    const bool es = vorn_is_gles(ctx);
    if (ctx->extensions._3DFX_texture_compression_FXT1) {
        add(GL_COMPRESSED_RGB_FXT1_3DFX);
        add(GL_COMPRESSED_RGBA_FXT1_3DFX);
    }
    if (ctx->extensions.EXT_texture_compression_s3tc) {
        add(GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
        add(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT);
        add(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
        // Only ES contexts list this format; desktop contexts leave it out of the list although
        // the lookups above still know it.
        if (es) add(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
    }
    if (es && ctx->extensions.OES_compressed_ETC1_RGB8_texture) add(GL_ETC1_RGB8_OES);
    // Depends on the palette enums being consecutive values, from the first 4-bit one to the last
    // 8-bit one.
    if (ctx->api == API_OPENGLES)
        for (GLenum e = GL_PALETTE4_RGB8_OES; e <= GL_PALETTE8_RGB5_A1_OES; ++e) add(e);
    if (ctx->api == API_OPENGLES2 && ctx->version >= 30) {
        for (GLenum e : {GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_SRGB8_ETC2, GL_COMPRESSED_RGBA8_ETC2_EAC,
                         GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, GL_COMPRESSED_R11_EAC, GL_COMPRESSED_RG11_EAC,
                         GL_COMPRESSED_SIGNED_R11_EAC, GL_COMPRESSED_SIGNED_RG11_EAC,
                         GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2})
            add(e);
    }
    return n;
}

const uint8_t *_vorn_compressed_image_address(int column, int row, int image, int32_t format, int row_length,
                                              const uint8_t *image_start) {
    (void)image;  // 3-D images are addressed one 2-D image at a time by the caller
    const vorn_format_desc *d = _vorn_format_desc_of(format);
    const uint64_t bw = d->block_width, bh = d->block_height;
    // In 64 bits: a large image's block offset does not wrap.
    const uint64_t blocks_per_row = (static_cast<uint32_t>(row_length) + bw - 1) / bw;
    // Both divisions round down to the block that holds the texel. With 4x4 blocks of 8 bytes and
    // a row_length of 10, a row has 3 blocks; texel (5, 6) lies in block 1 * 3 + 1 = 4, at byte
    // 32. Column and row must not be negative, since they are cast to unsigned.
    const uint64_t block = (static_cast<uint32_t>(row) / bh) * blocks_per_row + static_cast<uint32_t>(column) / bw;
    return image_start + static_cast<size_t>(block * d->bytes_per_block);
}

// Chooses the codec family by layout and leaves the exact format to the family's own selector.
// Null means there is no decoder, so callers must test the result before calling it.
compressed_fetch_func _vorn_compressed_fetch_func_for(int32_t format) {
    switch (_vorn_format_layout_of(format)) {
    case VORN_FORMAT_LAYOUT_S3TC: return _vorn_dxt_fetch_func_for(format);
    case VORN_FORMAT_LAYOUT_RGTC: return _vorn_rgtc_fetch_func_for(format);
    case VORN_FORMAT_LAYOUT_FXT1: return _vorn_fxt1_fetch_func_for(format);
    case VORN_FORMAT_LAYOUT_ETC1: case VORN_FORMAT_LAYOUT_ETC2: return _vorn_etc_fetch_func_for(format);
    case VORN_FORMAT_LAYOUT_BPTC: return _vorn_bptc_fetch_func_for(format);
    default: return nullptr;
    }
}

void _vorn_decompress_image(int32_t format, int width, int height, const uint8_t *src, int src_row_stride,
                            float *dst) {
    const compressed_fetch_func fetch = _vorn_compressed_fetch_func_for(format);
    // On this path dst is left unwritten.
    if (fetch == nullptr) {
        _vorn_report_implementation_error(nullptr, "Unexpected format in _vorn_decompress_image()");
        return;
    }
    const vorn_format_desc *d = _vorn_format_desc_of(format);
    // Turns the stride from bytes into texels, which is what the fetch functions expect. With
    // DXT1, 48 bytes are 6 blocks of 8 bytes, so 48 * 4 / 8 = 24 texels. Multiplying first keeps
    // the result exact for whole blocks.
    const int row_length = static_cast<int>(static_cast<uint32_t>(src_row_stride) * d->block_width / d->bytes_per_block);
    // row_length describes the source and width the destination, so padding in the source rows
    // does not reach dst. The index is computed in size_t to keep large images from overflowing
    // int.
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) fetch(src, row_length, i, j, dst + 4 * (static_cast<size_t>(j) * width + i));
}
