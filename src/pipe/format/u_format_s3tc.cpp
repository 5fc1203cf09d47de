// S3TC formats: the loader of the external codec library and the slots that call it.
#include "pipe/format/u_format_s3tc.h"

#include <string.h>

#include <string>

#include "os/os.h"
#include "util/scoped_lock.h"
#include "pipe/format/u_format_conv.h"
#include "pipe/format/u_format_s3tc_testing.h"
#include "pipe/format/u_format_special.h"

namespace {

void dxtn_missing_fetch(int32_t, const uint8_t *, int32_t, int32_t, void *) {}
void dxtn_missing_compress(int32_t, int32_t, int32_t, const uint8_t *, uint32_t, uint8_t *, int32_t) {}

constexpr dxtn_library_api missing_api = {dxtn_missing_fetch, dxtn_missing_fetch, dxtn_missing_fetch,
                                          dxtn_missing_fetch, dxtn_missing_compress};
dxtn_library_api dxtn_api = missing_api;
HMODULE dxtn_module = nullptr;
os_static_lock dxtn_load_lock = OS_STATIC_LOCK_INIT;

const char kLibraryName[] = "dxtn.dll";

// The folder of a full module path, with its trailing separator ("" when there is none).
std::string folder_of(const char *path) {
    const char *cut = nullptr;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/') cut = p;
    return cut ? std::string(path, static_cast<size_t>(cut - path + 1)) : std::string();
}

// Loading by bare name would search the working directory and the PATH, where anyone can
// plant a module; only the system directory and the folder of this library are trusted.
HMODULE load_trusted() {
    char dir[1024];
    const UINT n = GetSystemDirectoryA(dir, sizeof dir);
    if (n > 0 && n < sizeof dir) {
        std::string path(dir, n);
        if (path.back() != '\\' && path.back() != '/') path += '\\';
        path += kLibraryName;
        if (HMODULE m = LoadLibraryA(path.c_str())) return m;
    }
    HMODULE self = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&util_format_s3tc_load_library), &self)) {
        char own[1024];
        const DWORD len = GetModuleFileNameA(self, own, sizeof own);
        if (len > 0 && len < sizeof own) {
            const std::string folder = folder_of(own);
            if (!folder.empty()) return LoadLibraryA((folder + kLibraryName).c_str());
        }
    }
    return nullptr;
}

template <typename T>
bool lookup(HMODULE m, const char *name, T *out) {
    FARPROC p = GetProcAddress(m, name);
    if (!p) return false;
    *out = reinterpret_cast<T>(p);
    return true;
}

}  // namespace

std::atomic<bool> util_format_s3tc_available{false};

util_s3tc_load_status util_format_s3tc_load_library() {
    if (util_format_s3tc_available.load(std::memory_order_acquire)) return util_s3tc_load_status::loaded;
    util_scoped_lock guard(&dxtn_load_lock);
    if (util_format_s3tc_available.load(std::memory_order_acquire)) return util_s3tc_load_status::loaded;
    // The library is optional: a probe that finds nothing must not leave its "module not
    // found" in the thread's last error, where the application reads what wgl reported.
    const DWORD caller_error = GetLastError();
    HMODULE m = load_trusted();
    SetLastError(caller_error);
    if (!m) return util_s3tc_load_status::missing_library;
    dxtn_library_api api{};
    const bool all = lookup(m, "fetch_2d_texel_rgb_dxt1", &api.fetch_2d_texel_rgb_dxt1) &&
                     lookup(m, "fetch_2d_texel_rgba_dxt1", &api.fetch_2d_texel_rgba_dxt1) &&
                     lookup(m, "fetch_2d_texel_rgba_dxt3", &api.fetch_2d_texel_rgba_dxt3) &&
                     lookup(m, "fetch_2d_texel_rgba_dxt5", &api.fetch_2d_texel_rgba_dxt5) &&
                     lookup(m, "tx_compress_dxtn", &api.tx_compress_dxtn);
    if (!all) {
        FreeLibrary(m);
        return util_s3tc_load_status::missing_symbols;
    }
    dxtn_api = api;
    dxtn_module = m;
    util_format_s3tc_available.store(true, std::memory_order_release);
    return util_s3tc_load_status::loaded;
}

const dxtn_library_api *util_format_s3tc_api() {
    return util_format_s3tc_available.load(std::memory_order_acquire) ? &dxtn_api : nullptr;
}

void util_format_s3tc_test_reset() {
    util_scoped_lock guard(&dxtn_load_lock);
    util_format_s3tc_available.store(false);
    dxtn_api = missing_api;
    if (dxtn_module) FreeLibrary(dxtn_module);
    dxtn_module = nullptr;
}

namespace {

template <s3tc_kind K>
constexpr unsigned block_bytes = (K == s3tc_kind::dxt1_rgb || K == s3tc_kind::dxt1_rgba) ? 8 : 16;

template <s3tc_kind K>
constexpr uint32_t gl_format_of() {
    switch (K) {
    case s3tc_kind::dxt1_rgb: return 0x83F0;
    case s3tc_kind::dxt1_rgba: return 0x83F1;
    case s3tc_kind::dxt3_rgba: return 0x83F2;
    default: return 0x83F3;
    }
}

template <s3tc_kind K>
dxtn_fetch_fn fetch_entry() {
    switch (K) {
    case s3tc_kind::dxt1_rgb: return dxtn_api.fetch_2d_texel_rgb_dxt1;
    case s3tc_kind::dxt1_rgba: return dxtn_api.fetch_2d_texel_rgba_dxt1;
    case s3tc_kind::dxt3_rgba: return dxtn_api.fetch_2d_texel_rgba_dxt3;
    default: return dxtn_api.fetch_2d_texel_rgba_dxt5;
    }
}

// The external decoder writes whole 4x4 blocks; only texels inside the rectangle reach the
// caller's memory, so a rectangle that is not a multiple of 4 cannot be overrun.
template <s3tc_kind K, typename W, typename Store>
void unpack_blocks(W *dst, unsigned dst_stride, const uint8_t *src, unsigned src_stride,
                   unsigned w, unsigned h, Store store) {
    const dxtn_fetch_fn fetch = fetch_entry<K>();
    for (unsigned by = 0; by < h; by += 4) {
        const uint8_t *blk = src;
        for (unsigned bx = 0; bx < w; bx += 4, blk += block_bytes<K>) {
            for (unsigned j = 0; j < 4 && by + j < h; ++j) {
                W *row = sizeof(W) == 1 ? dst + (by + j) * dst_stride : dst + (by + j) * (dst_stride / 4);
                for (unsigned i = 0; i < 4 && bx + i < w; ++i) {
                    uint8_t texel[4] = {0, 0, 0, 0};
                    fetch(0, blk, static_cast<int32_t>(i), static_cast<int32_t>(j), texel);
                    store(row + 4 * (bx + i), texel);
                }
            }
        }
        src += src_stride;
    }
}

// Gathers 16 texels per block; texels past the rectangle repeat its last column or row,
// so the source is never read outside the rectangle.
template <s3tc_kind K, typename W, typename Load>
void pack_blocks(uint8_t *dst, unsigned dst_stride, const W *src, unsigned src_stride,
                 unsigned w, unsigned h, Load load) {
    if (w == 0 || h == 0) return;
    const dxtn_compress_fn compress = dxtn_api.tx_compress_dxtn;
    for (unsigned by = 0; by < h; by += 4) {
        uint8_t *out = dst;
        for (unsigned bx = 0; bx < w; bx += 4, out += block_bytes<K>) {
            uint8_t texels[64];
            for (unsigned j = 0; j < 4; ++j) {
                const unsigned y = by + j < h ? by + j : h - 1;
                const W *row = sizeof(W) == 1 ? src + y * src_stride : src + y * (src_stride / 4);
                for (unsigned i = 0; i < 4; ++i) {
                    const unsigned x = bx + i < w ? bx + i : w - 1;
                    load(texels + 4 * (4 * j + i), row + 4 * x);
                }
            }
            compress(4, 4, 4, texels, gl_format_of<K>(), out, 0);
        }
        dst += dst_stride;
    }
}

}  // namespace

// Alpha of the RGB DXT1 formats is taken as the library writes it, except where a fetch
// sets it itself.
template <s3tc_kind K, bool srgb>
void util_s3tc_ops<K, srgb>::unpack_rgba_8unorm(uint8_t *dst, unsigned ds, const uint8_t *src,
                                                unsigned ss, unsigned w, unsigned h) {
    unpack_blocks<K>(dst, ds, src, ss, w, h, [](uint8_t *o, const uint8_t *t) {
        for (int c = 0; c < 3; ++c) o[c] = srgb ? util_srgb_decode_unorm8(t[c]) : t[c];
        o[3] = t[3];
    });
}
template <s3tc_kind K, bool srgb>
void util_s3tc_ops<K, srgb>::unpack_rgba_float(float *dst, unsigned ds, const uint8_t *src,
                                               unsigned ss, unsigned w, unsigned h) {
    unpack_blocks<K>(dst, ds, src, ss, w, h, [](float *o, const uint8_t *t) {
        for (int c = 0; c < 3; ++c) o[c] = srgb ? util_srgb_decode_float(t[c]) : util_unorm8_to_float(t[c]);
        o[3] = util_unorm8_to_float(t[3]);
    });
}
template <s3tc_kind K, bool srgb>
void util_s3tc_ops<K, srgb>::pack_rgba_8unorm(uint8_t *dst, unsigned ds, const uint8_t *src,
                                              unsigned ss, unsigned w, unsigned h) {
    pack_blocks<K>(dst, ds, src, ss, w, h, [](uint8_t *t, const uint8_t *p) {
        for (int c = 0; c < 3; ++c) t[c] = srgb ? util_srgb_encode_unorm8(p[c]) : p[c];
        t[3] = p[3];
    });
}
template <s3tc_kind K, bool srgb>
void util_s3tc_ops<K, srgb>::pack_rgba_float(uint8_t *dst, unsigned ds, const float *src,
                                             unsigned ss, unsigned w, unsigned h) {
    pack_blocks<K>(dst, ds, src, ss, w, h, [](uint8_t *t, const float *p) {
        for (int c = 0; c < 3; ++c) t[c] = srgb ? util_srgb_encode_float(p[c]) : util_float_to_unorm8(p[c]);
        t[3] = util_float_to_unorm8(p[3]);
    });
}
template <s3tc_kind K, bool srgb>
void util_s3tc_ops<K, srgb>::fetch_rgba_8unorm(uint8_t *dst, const uint8_t *src, unsigned i, unsigned j) {
    if constexpr (!srgb) {
        fetch_entry<K>()(0, src, static_cast<int32_t>(i), static_cast<int32_t>(j), dst);
    } else {
        uint8_t t[4] = {0, 0, 0, 0};
        fetch_entry<K>()(0, src, static_cast<int32_t>(i), static_cast<int32_t>(j), t);
        for (int c = 0; c < 3; ++c) dst[c] = util_srgb_decode_unorm8(t[c]);
        dst[3] = K == s3tc_kind::dxt1_rgb ? 255 : t[3];
    }
}
template <s3tc_kind K, bool srgb>
void util_s3tc_ops<K, srgb>::fetch_rgba_float(float *dst, const uint8_t *src, unsigned i, unsigned j) {
    uint8_t t[4] = {0, 0, 0, 0};
    fetch_entry<K>()(0, src, static_cast<int32_t>(i), static_cast<int32_t>(j), t);
    for (int c = 0; c < 3; ++c) dst[c] = srgb ? util_srgb_decode_float(t[c]) : util_unorm8_to_float(t[c]);
    dst[3] = K == s3tc_kind::dxt1_rgb ? 1.0f : util_unorm8_to_float(t[3]);
}

template struct util_s3tc_ops<s3tc_kind::dxt1_rgb, false>;
template struct util_s3tc_ops<s3tc_kind::dxt1_rgba, false>;
template struct util_s3tc_ops<s3tc_kind::dxt3_rgba, false>;
template struct util_s3tc_ops<s3tc_kind::dxt5_rgba, false>;
template struct util_s3tc_ops<s3tc_kind::dxt1_rgb, true>;
template struct util_s3tc_ops<s3tc_kind::dxt1_rgba, true>;
template struct util_s3tc_ops<s3tc_kind::dxt3_rgba, true>;
template struct util_s3tc_ops<s3tc_kind::dxt5_rgba, true>;
