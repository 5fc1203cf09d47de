// The compressed store: uncompressed client images encoded into the DXT, FXT1, RGTC/LATC, BPTC
// and ETC2/EAC formats, each taking the client data directly when it already has the encoder's
// layout and otherwise staging it through the texel store first. ETC1 is only ever given
// compressed, so it has no encoder.
#include <array>

#include "util/unique_buf.h"
#include "vorn/main/client_image.h"
#include "vorn/main/context.h"
#include "vorn/main/formats.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/texcompress.h"
#include "vorn/main/texcompress_bptc.h"
#include "vorn/main/texcompress_etc.h"
#include "vorn/main/texcompress_fxt1.h"
#include "vorn/main/texcompress_rgtc.h"
#include "vorn/main/texcompress_s3tc.h"
#include "vorn/main/texstore.h"

namespace {

enum class encoder : uint8_t { none, dxt, fxt1, rgtc_unsigned, rgtc_signed, bc7, bc6h_signed, bc6h_unsigned, etc2 };

// When client rows may be handed to the encoder as they are.
enum class direct_rule : uint8_t {
    never,
    tight_rows,       // the row length equals the width and the width is a multiple of the alignment
    aligned_length,   // the row length rounded up to the alignment equals the width
    any_rows,         // the encoder takes a row stride
};

// One row per compressed format: the encoder, its staging format (the alternative for LATC,
// chosen when the base format is not GL_RG), the client layout it reads directly, and the
// DXT library's format and store name.
struct compressed_store_row {
    encoder kind = encoder::none;
    int32_t staged = 0, staged_alt = 0;
    uint8_t comps = 0;  // channels the encoder reads
    direct_rule rule = direct_rule::never;
    GLenum direct_format = 0, direct_type = 0;
    GLenum dxt_format = 0;
    const char *name = nullptr;
};

constexpr compressed_store_row dxt(int comps, GLenum gl_format, const char *name) {
    return {encoder::dxt, comps == 3 ? VORN_FORMAT_RGB_UNORM8 : VORN_FORMAT_R8G8B8A8_UNORM, 0,
            static_cast<uint8_t>(comps), direct_rule::tight_rows, comps == 3 ? GLenum{GL_RGB} : GLenum{GL_RGBA},
            GL_UNSIGNED_BYTE, gl_format, name};
}
constexpr compressed_store_row rgtc(bool is_signed, int channels) {
    const int32_t one = is_signed ? VORN_FORMAT_R_FLOAT32 : VORN_FORMAT_R_UNORM8;
    const int32_t rg = is_signed ? VORN_FORMAT_RG_FLOAT32 : VORN_FORMAT_R8G8_UNORM;
    const int32_t la = is_signed ? VORN_FORMAT_LA_FLOAT32 : VORN_FORMAT_L8A8_UNORM;
    return {is_signed ? encoder::rgtc_signed : encoder::rgtc_unsigned, channels == 1 ? one : rg,
            channels == 1 ? one : la, static_cast<uint8_t>(channels)};
}

constexpr std::array<compressed_store_row, VORN_FORMAT_COUNT> build_table() {
    std::array<compressed_store_row, VORN_FORMAT_COUNT> t{};
    t[VORN_FORMAT_RGB_DXT1] = t[VORN_FORMAT_SRGB_DXT1] = dxt(3, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, "texstore_rgb_dxt1");
    t[VORN_FORMAT_RGBA_DXT1] = t[VORN_FORMAT_SRGBA_DXT1] = dxt(4, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, "texstore_rgba_dxt1");
    t[VORN_FORMAT_RGBA_DXT3] = t[VORN_FORMAT_SRGBA_DXT3] = dxt(4, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, "texstore_rgba_dxt3");
    t[VORN_FORMAT_RGBA_DXT5] = t[VORN_FORMAT_SRGBA_DXT5] = dxt(4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, "texstore_rgba_dxt5");
    t[VORN_FORMAT_RGB_FXT1] = {encoder::fxt1, VORN_FORMAT_RGB_UNORM8, 0, 3, direct_rule::aligned_length, GL_RGB,
                               GL_UNSIGNED_BYTE};
    t[VORN_FORMAT_RGBA_FXT1] = {encoder::fxt1, VORN_FORMAT_R8G8B8A8_UNORM, 0, 4, direct_rule::any_rows, GL_RGBA,
                                GL_UNSIGNED_BYTE};
    t[VORN_FORMAT_R_RGTC1_UNORM] = t[VORN_FORMAT_L_LATC1_UNORM] = rgtc(false, 1);
    t[VORN_FORMAT_R_RGTC1_SNORM] = t[VORN_FORMAT_L_LATC1_SNORM] = rgtc(true, 1);
    t[VORN_FORMAT_RG_RGTC2_UNORM] = t[VORN_FORMAT_LA_LATC2_UNORM] = rgtc(false, 2);
    t[VORN_FORMAT_RG_RGTC2_SNORM] = t[VORN_FORMAT_LA_LATC2_SNORM] = rgtc(true, 2);
    t[VORN_FORMAT_BPTC_RGBA_UNORM] = t[VORN_FORMAT_BPTC_SRGB_ALPHA_UNORM] = {
        encoder::bc7, VORN_FORMAT_R8G8B8A8_UNORM, 0, 4, direct_rule::any_rows, GL_RGBA, GL_UNSIGNED_BYTE};
    t[VORN_FORMAT_BPTC_RGB_SIGNED_FLOAT] = {encoder::bc6h_signed, VORN_FORMAT_RGB_FLOAT32, 0, 3, direct_rule::any_rows,
                                            GL_RGB, GL_FLOAT};
    t[VORN_FORMAT_BPTC_RGB_UNSIGNED_FLOAT] = {encoder::bc6h_unsigned, VORN_FORMAT_RGB_FLOAT32, 0, 3,
                                              direct_rule::any_rows, GL_RGB, GL_FLOAT};
    // ETC2 colour formats read RGBA bytes; the EAC R11 and RG11 formats floats, so that their
    // 11 bits are not cut to 8 on the way.
    for (int32_t f = VORN_FORMAT_ETC2_RGB8; f <= VORN_FORMAT_ETC2_SRGB8_PUNCHTHROUGH_ALPHA1; ++f)
        t[static_cast<size_t>(f)] = {encoder::etc2, VORN_FORMAT_R8G8B8A8_UNORM, 0, 4, direct_rule::any_rows, GL_RGBA,
                                     GL_UNSIGNED_BYTE};
    t[VORN_FORMAT_ETC2_R11_EAC] = t[VORN_FORMAT_ETC2_SIGNED_R11_EAC] = {encoder::etc2, VORN_FORMAT_R_FLOAT32, 0, 1};
    t[VORN_FORMAT_ETC2_RG11_EAC] = t[VORN_FORMAT_ETC2_SIGNED_RG11_EAC] = {encoder::etc2, VORN_FORMAT_RG_FLOAT32, 0, 2};
    return t;
}
constexpr std::array<compressed_store_row, VORN_FORMAT_COUNT> kStoreTable = build_table();

bool direct_allowed(const gl_context_record *ctx, const compressed_store_row &row, GLint width, GLenum format,
                    GLenum type, const gl_pixel_packing *packing) {
    if (row.rule == direct_rule::never || format != row.direct_format || type != row.direct_type ||
        ctx->pixel_transfer_ops != 0 || packing->swap_bytes)
        return false;
    const int64_t align = packing->alignment > 0 ? packing->alignment : 1;
    switch (row.rule) {
    case direct_rule::tight_rows: return packing->row_length == width && width % align == 0;
    case direct_rule::aligned_length: return (packing->row_length + align - 1) / align * align == width;
    default: return true;
    }
}

// Encodes one slice whose rows lie src_stride bytes apart.
bool encode_slice(const compressed_store_row &row, int32_t format, GLint width, GLint height, const GLubyte *src,
                  int64_t src_stride, GLubyte *dst, int32_t dst_stride) {
    const int stride = static_cast<int>(src_stride);
    switch (row.kind) {
    case encoder::dxt:
        _vorn_dxt_compress_image(row.name, row.comps, width, height, src, row.dxt_format, dst, dst_stride);
        return true;
    case encoder::fxt1: return fxt1_encode_image(width, height, row.comps, src, stride, dst, dst_stride);
    case encoder::rgtc_unsigned: _vorn_rgtc_encode_unsigned(row.comps, width, height, src, dst, dst_stride); return true;
    case encoder::rgtc_signed:
        _vorn_rgtc_encode_signed(row.comps, width, height, reinterpret_cast<const float *>(src), dst, dst_stride);
        return true;
    case encoder::bc7: bc7_encode_image(width, height, src, stride, dst, dst_stride); return true;
    case encoder::bc6h_signed: case encoder::bc6h_unsigned:
        bc6h_encode_image(width, height, reinterpret_cast<const float *>(src), stride, dst, dst_stride,
                          row.kind == encoder::bc6h_signed);
        return true;
    case encoder::etc2: _vorn_etc2_encode_image(format, width, height, src, src_stride, dst, dst_stride); return true;
    default: return false;
    }
}

}  // namespace

bool _vorn_compressed_texstore_encodes(int32_t format) {
    return format >= 0 && format < VORN_FORMAT_COUNT && kStoreTable[static_cast<size_t>(format)].kind != encoder::none;
}

bool _vorn_compressed_texstore(gl_context_record *ctx, GLuint dims, GLenum base_format, int32_t dst_format,
                               int32_t dst_stride, GLubyte **dst_slices, GLint width, GLint height, GLint depth,
                               GLenum src_format, GLenum src_type, const void *src, const gl_pixel_packing *packing) {
    if (dst_format < 0 || dst_format >= VORN_FORMAT_COUNT) return false;
    const compressed_store_row &row = kStoreTable[static_cast<size_t>(dst_format)];
    if (row.kind == encoder::none) return false;
    if (direct_allowed(ctx, row, width, src_format, src_type, packing)) {
        const int64_t stride = _vorn_client_image_row_stride(packing, width, src_format, src_type);
        for (GLint k = 0; k < depth; ++k) {
            const auto *s = static_cast<const GLubyte *>(src) +
                            _vorn_client_image_address(dims, packing, width, height, src_format, src_type, k, 0, 0);
            if (!encode_slice(row, dst_format, width, height, s, stride, dst_slices[k], dst_stride)) return false;
        }
        return true;
    }
    // Staging: the whole client image converted once into the encoder's plain layout.
    const int32_t staged = row.staged_alt != 0 && base_format != GL_RG ? row.staged_alt : row.staged;
    const size_t texel = _vorn_format_block_bytes(staged);
    const size_t row_bytes = texel * static_cast<size_t>(width);
    const size_t slice_bytes = row_bytes * static_cast<size_t>(height);
    util_unique_buf temp(util_alloc(slice_bytes * static_cast<size_t>(depth)));
    if (!temp) return false;
    auto *base = static_cast<GLubyte *>(temp.get());
    GLubyte *slices[1];
    for (GLint k = 0; k < depth; ++k) {
        // Image k of the client data, addressed by skipping k images of the packing.
        gl_pixel_packing one = *packing;
        one.skip_images = packing->skip_images + (dims > 2 ? k : 0);
        slices[0] = base + slice_bytes * static_cast<size_t>(k);
        // A failed conversion leaves the staging image unset: nothing is encoded from it.
        if (!_vorn_texstore_dispatch(ctx, dims, base_format, staged, static_cast<int32_t>(row_bytes), slices, width,
                                     height, 1, src_format, src_type, src, &one))
            return false;
        if (!encode_slice(row, dst_format, width, height, slices[0], static_cast<int64_t>(row_bytes), dst_slices[k],
                          dst_stride))
            return false;
    }
    return true;
}
