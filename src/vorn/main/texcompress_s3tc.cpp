// S3TC formats through the optional codec library: loading per context, fetches that turn
// the library's bytes into floats (sRGB decoded), and the compression step of the stores.
#include "vorn/main/texcompress_s3tc.h"

#include <string.h>

#include <atomic>

#include "pipe/format/u_format_conv.h"
#include "pipe/format/u_format_s3tc.h"
#include "vorn/main/context.h"
#include "vorn/main/errors.h"
#include "vorn/main/format_conv.h"
#include "vorn/main/formats.h"
#include "vorn/main/texcompress.h"

void _vorn_load_dxtn_library(gl_context_record *ctx) {
    // Cleared first, so that both failure cases below leave the flag off after their warning.
    ctx->have_dxtn_library = 0;
    switch (util_format_s3tc_load_library()) {
    case util_s3tc_load_status::loaded:
        ctx->have_dxtn_library = 1;
        break;
    case util_s3tc_load_status::missing_library:
        _vorn_print_warning(ctx, "couldn't open dxtn.dll, software DXTn compression/decompression unavailable");
        break;
    case util_s3tc_load_status::missing_symbols:
        _vorn_print_warning(ctx, "couldn't reference all symbols in dxtn.dll, software DXTn "
                                 "compression/decompression unavailable");
        break;
    }
}

void _vorn_dxt_compress_image(const char *store_name, int comps, int width, int height, const uint8_t *src,
                              GLenum gl_format, uint8_t *dst, int dst_row_stride) {
    const dxtn_library_api *api = util_format_s3tc_api();
    if (api != nullptr) {
        api->tx_compress_dxtn(comps, width, height, src, gl_format, dst, dst_row_stride);
        return;
    }
    _vorn_print_warning(nullptr, "external dxt library not available: %s", store_name);
    // Bytes per 4x4 block: 8 for the two DXT1 formats, 16 for the rest.
    const size_t block = gl_format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || gl_format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ? 8 : 16;
    const size_t row_bytes = static_cast<size_t>((width + 3) / 4) * block;
    // Partial blocks count in full, so a 10-texel row clears 3 blocks, 24 bytes for DXT1. Bytes
    // between row_bytes and the stride are left alone.
    for (int y = 0; y < height; y += 4, dst += dst_row_stride) memset(dst, 0, row_bytes);
}

namespace {

// Shared by all fetch_dxt instantiations: the first fetch without the library prints a message and
// later ones stay quiet. The atomic exchange lets just one thread win.
std::atomic<bool> dxt_warned{false};

// The order matters, because the value also indexes the name table in fetch_dxt.
enum dxt_kind { RGB_DXT1, RGBA_DXT1, RGBA_DXT3, RGBA_DXT5 };

dxtn_fetch_fn entry_of(const dxtn_library_api *api, dxt_kind k) {
    switch (k) {
    case RGB_DXT1: return api->fetch_2d_texel_rgb_dxt1;
    case RGBA_DXT1: return api->fetch_2d_texel_rgba_dxt1;
    case RGBA_DXT3: return api->fetch_2d_texel_rgba_dxt3;
    default: return api->fetch_2d_texel_rgba_dxt5;
    }
}

// Without the library a texel reads as opaque black: nothing stale reaches the caller.
template <dxt_kind K, bool srgb>
void fetch_dxt(const uint8_t *data, int row_length, int i, int j, float out[4]) {
    // The first index is the srgb flag, the second the kind; a new kind needs a name in both rows
    // as well as a case in entry_of.
    static constexpr const char *names[2][4] = {{"rgb_dxt1", "rgba_dxt1", "rgba_dxt3", "rgba_dxt5"},
                                                {"srgb_dxt1", "srgba_dxt1", "srgba_dxt3", "srgba_dxt5"}};
    const dxtn_library_api *api = util_format_s3tc_api();
    if (api == nullptr) {
        if (!dxt_warned.exchange(true))
            _vorn_debug_print(nullptr, "attempted to decode DXT texture without library available: %s\n", names[srgb][K]);
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        return;
    }
    uint8_t t[4] = {0, 0, 0, 0};
    // The sRGB variants use the same library entry as the linear ones, since the block layout is
    // the same and only the meaning of the colour bytes differs.
    entry_of(api, K)(row_length, data, i, j, t);
    // Only the three colours go through the sRGB curve. Alpha is linear in both variants and is
    // scaled by 1/255 below.
    for (int c = 0; c < 3; ++c) out[c] = srgb ? util_srgb_decode_float(t[c]) : ubyte_div_255(t[c]);
    out[3] = ubyte_div_255(t[3]);
}

}  // namespace

// Every sRGB format maps to the kind of its linear twin with the flag set. Other formats return
// null, so the result must be checked before it is called.
compressed_fetch_func _vorn_dxt_fetch_func_for(int32_t format) {
    switch (format) {
    case VORN_FORMAT_RGB_DXT1: return fetch_dxt<RGB_DXT1, false>;
    case VORN_FORMAT_RGBA_DXT1: return fetch_dxt<RGBA_DXT1, false>;
    case VORN_FORMAT_RGBA_DXT3: return fetch_dxt<RGBA_DXT3, false>;
    case VORN_FORMAT_RGBA_DXT5: return fetch_dxt<RGBA_DXT5, false>;
    case VORN_FORMAT_SRGB_DXT1: return fetch_dxt<RGB_DXT1, true>;
    case VORN_FORMAT_SRGBA_DXT1: return fetch_dxt<RGBA_DXT1, true>;
    case VORN_FORMAT_SRGBA_DXT3: return fetch_dxt<RGBA_DXT3, true>;
    case VORN_FORMAT_SRGBA_DXT5: return fetch_dxt<RGBA_DXT5, true>;
    default: return nullptr;
    }
}
