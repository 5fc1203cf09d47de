// S3TC through the optional external codec library "dxtn.dll".
#pragma once
#include <stdint.h>

#include <atomic>

// Entry points of the codec library, as looked up by name.
using dxtn_fetch_fn = void (*)(int32_t row_stride, const uint8_t *data, int32_t i, int32_t j,
                               void *texel);
using dxtn_compress_fn = void (*)(int32_t src_comps, int32_t width, int32_t height,
                                  const uint8_t *src, uint32_t gl_format, uint8_t *dst,
                                  int32_t dst_row_stride);

struct dxtn_library_api {
    dxtn_fetch_fn fetch_2d_texel_rgb_dxt1;
    dxtn_fetch_fn fetch_2d_texel_rgba_dxt1;
    dxtn_fetch_fn fetch_2d_texel_rgba_dxt3;
    dxtn_fetch_fn fetch_2d_texel_rgba_dxt5;
    dxtn_compress_fn tx_compress_dxtn;
};

// Set once the library is installed with all five entries; read by the support queries.
extern std::atomic<bool> util_format_s3tc_available;

enum class util_s3tc_load_status { loaded, missing_library, missing_symbols };

// Loads the library unless an earlier call did; a failed load is tried again by the next
// call. Calls from several threads load it once, under a lock. Only the system directory
// and this library's own directory are searched.
util_s3tc_load_status util_format_s3tc_load_library();
// The five entry points once the library is installed; null before.
const dxtn_library_api *util_format_s3tc_api();
