// The five entries of a stand-in "dxtn.dll" for tests that register it as a fake module.
#pragma once
#include <array>

#include "os/os_testing.h"
#include "pipe/format/u_format_s3tc.h"

inline std::array<os_fake_symbol, 5> os_fake_dxtn_symbols(dxtn_fetch_fn fetch, dxtn_compress_fn compress) {
    return {{{"fetch_2d_texel_rgb_dxt1", reinterpret_cast<FARPROC>(fetch)},
             {"fetch_2d_texel_rgba_dxt1", reinterpret_cast<FARPROC>(fetch)},
             {"fetch_2d_texel_rgba_dxt3", reinterpret_cast<FARPROC>(fetch)},
             {"fetch_2d_texel_rgba_dxt5", reinterpret_cast<FARPROC>(fetch)},
             {"tx_compress_dxtn", reinterpret_cast<FARPROC>(compress)}}};
}
