// Tile reads and writes over mappings.
#include "pipe/format/u_format_tile.h"

#include <string.h>

#include <memory>
#include <new>

#include "pipe/format/u_format_conv.h"
#include "pipe/format/u_format_copy.h"

namespace {

pipe_format format_of(const pipe_mapping *m) { return m->resource->format; }

// Stride of a row of w pixels in a format (block aware; 1-byte blocks when undescribed).
unsigned stride_of(pipe_format f, unsigned w) {
    const util_format_desc *d = util_format_get_desc(f);
    const unsigned bw = d ? d->block_width : 1;
    return (w + bw - 1) / bw * util_format_get_blocksize(f);
}
size_t size_of(pipe_format f, unsigned w, unsigned h) {
    const util_format_desc *d = util_format_get_desc(f);
    const unsigned bh = d ? d->block_height : 1;
    return size_t(stride_of(f, w)) * ((h + bh - 1) / bh);
}

// False when nothing is left; otherwise w and h are cut to the box.
bool clip(const pipe_mapping *m, unsigned x, unsigned y, unsigned &w, unsigned &h) {
    const unsigned bw = static_cast<unsigned>(m->box.width), bh = static_cast<unsigned>(m->box.height);
    if (m->box.width <= 0 || m->box.height <= 0 || x >= bw || y >= bh) return false;
    if (w > bw - x) w = bw - x;
    if (h > bh - y) h = bh - y;
    return w > 0 && h > 0;
}

std::unique_ptr<uint8_t[]> temp(size_t n) { return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n]); }

uint32_t load32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
void store32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }

template <typename T, typename Unpack>
void read_as(const pipe_mapping *m, const void *map, unsigned x, unsigned y, unsigned w, unsigned h,
             pipe_format format, T *dst, Unpack unpack) {
    const unsigned dst_w = w;
    if (!clip(m, x, y, w, h)) return;
    // Blocks are read whole: a window that starts inside a block grows to the block's top
    // left corner, and its own rows and columns are then taken from the unpacked texels.
    const util_format_desc *d = util_format_get_desc(format);
    const unsigned ox = d ? x % d->block_width : 0, oy = d ? y % d->block_height : 0;
    const unsigned rw = w + ox, rh = h + oy;
    // Texels one to a block are unpacked straight from the mapped rows: the raw copy would
    // only move the same bytes to a temporary first.
    const unsigned bs = util_format_get_blocksize(format);
    if (d && d->block_width == 1 && d->block_height == 1 && bs == util_format_get_blocksize(format_of(m))) {
        unpack(static_cast<const uint8_t *>(map) + size_t(y) * m->stride + size_t(x) * bs, m->stride, w, h, dst, dst_w);
        return;
    }
    auto packed = temp(size_of(format, rw, rh));
    if (!packed) return;
    util_tile_read_raw(m, map, x - ox, y - oy, rw, rh, packed.get());
    if (ox == 0 && oy == 0) {
        unpack(packed.get(), stride_of(format, rw), rw, rh, dst, dst_w);
        return;
    }
    std::unique_ptr<T[]> texels(new (std::nothrow) T[size_t(rw) * rh * 4]);
    if (!texels) return;
    unpack(packed.get(), stride_of(format, rw), rw, rh, texels.get(), rw);
    for (unsigned r = 0; r < h; ++r)
        memcpy(dst + size_t(r) * dst_w * 4, texels.get() + (size_t(r + oy) * rw + ox) * 4, size_t(w) * 4 * sizeof(T));
}

template <typename T, typename Pack>
void write_as(const pipe_mapping *m, void *map, unsigned x, unsigned y, pipe_format format,
              const T *src, Pack pack) {
    unsigned w = UTIL_TILE_SIZE, h = UTIL_TILE_SIZE;
    if (!clip(m, x, y, w, h) || !pack) return;
    auto packed = temp(size_of(format, w, h));
    if (!packed) return;
    pack(packed.get(), stride_of(format, w), src, UTIL_TILE_SIZE * 16, w, h);
    util_tile_write_raw(m, map, x, y, w, h, packed.get());
}

// Float depth to a 32-bit depth value, clamped and scaled in single precision.
uint32_t z_from_float(float f) {
    if (!(f > 0.0f)) return 0;  // NaN included
    if (f >= 1.0f) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(util_trunc_to_i64(f * 4294967296.0f));
}
uint32_t float_from_z(uint32_t z) {
    return std::bit_cast<uint32_t>(static_cast<float>(static_cast<double>(z) * (1.0 / 4294967295.0)));
}

}  // namespace

void util_tile_read_raw(const pipe_mapping *m, const void *map, unsigned x, unsigned y, unsigned w,
                        unsigned h, void *dst) {
    const unsigned dst_stride = stride_of(format_of(m), w);
    if (!clip(m, x, y, w, h)) return;
    util_format_copy_rect(static_cast<uint8_t *>(dst), format_of(m), dst_stride, 0, 0, w, h,
                          static_cast<const uint8_t *>(map), m->stride, x, y);
}

void util_tile_write_raw(const pipe_mapping *m, void *map, unsigned x, unsigned y, unsigned w,
                         unsigned h, const void *src) {
    const unsigned src_stride = stride_of(format_of(m), w);
    if (!clip(m, x, y, w, h)) return;
    util_format_copy_rect(static_cast<uint8_t *>(map), format_of(m), m->stride, x, y, w, h,
                          static_cast<const uint8_t *>(src), src_stride, 0, 0);
}

namespace {

// Packed rows src_stride bytes apart to four floats a texel (dst_stride floats a row).
void raw_to_rgba(pipe_format format, const void *src, unsigned src_stride, unsigned w, unsigned h, float *dst,
                 unsigned dst_stride) {
    const uint8_t *p = static_cast<const uint8_t *>(src);
    auto each = [&](unsigned bytes, auto value) {
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                const uint32_t bits = value(p + size_t(y) * src_stride + size_t(x) * bytes);
                float *o = dst + size_t(y) * dst_stride + 4 * x;
                for (int c = 0; c < 4; ++c) memcpy(&o[c], &bits, 4);
            }
    };
    auto f = [](float v) { return std::bit_cast<uint32_t>(v); };
    switch (format) {
    case PIPE_FORMAT_Z16_UNORM:
        each(2, [&](const uint8_t *q) {
            return f(static_cast<float>(q[0] | q[1] << 8) * static_cast<float>(1.0 / 65535.0));
        });
        return;
    case PIPE_FORMAT_Z32_UNORM:
        each(4, [&](const uint8_t *q) { return float_from_z(load32(q)); });
        return;
    case PIPE_FORMAT_Z24_UNORM_S8_UINT:
    case PIPE_FORMAT_Z24X8_UNORM:
        each(4, [&](const uint8_t *q) {
            return f(static_cast<float>((load32(q) & 0xFFFFFFu) * (1.0 / 16777215.0)));
        });
        return;
    case PIPE_FORMAT_S8_UINT_Z24_UNORM:
    case PIPE_FORMAT_X8Z24_UNORM:
        each(4, [&](const uint8_t *q) { return f(static_cast<float>((load32(q) >> 8) * (1.0 / 16777215.0))); });
        return;
    case PIPE_FORMAT_Z32_FLOAT:
        each(4, [&](const uint8_t *q) { return load32(q); });
        return;
    case PIPE_FORMAT_Z32_FLOAT_S8X24_UINT:
        each(8, [&](const uint8_t *q) { return load32(q); });
        return;
    case PIPE_FORMAT_S8_UINT:
        each(1, [&](const uint8_t *q) { return uint32_t(q[0]); });
        return;
    case PIPE_FORMAT_X24S8_UINT:
        each(4, [&](const uint8_t *q) { return load32(q) >> 24; });
        return;
    case PIPE_FORMAT_S8X24_UINT:
        each(4, [&](const uint8_t *q) { return load32(q) & 0xFFu; });
        return;
    case PIPE_FORMAT_X32_S8X24_UINT:
        each(8, [&](const uint8_t *q) { return uint32_t(q[4]); });
        return;
    default: {
        const util_format_desc *d = util_format_get_desc(format);
        if (d && d->unpack_rgba_float)
            d->unpack_rgba_float(dst, dst_stride * 4, p, src_stride, w, h);
        return;
    }
    }
}

}  // namespace

void util_tile_raw_to_rgba(pipe_format format, const void *src, unsigned w, unsigned h, float *dst,
                           unsigned dst_stride) {
    raw_to_rgba(format, src, stride_of(format, w), w, h, dst, dst_stride);
}

void util_tile_read_rgba_as(const pipe_mapping *m, const void *map, unsigned x, unsigned y,
                            unsigned w, unsigned h, pipe_format format, float *dst) {
    read_as(m, map, x, y, w, h, format, dst,
            [format](const uint8_t *packed, unsigned ps, unsigned cw, unsigned ch, float *d, unsigned dw) {
                raw_to_rgba(format, packed, ps, cw, ch, d, dw * 4);
            });
}

namespace {
// The integer reads differ only in the slot they call.
template <typename T, typename Slot>
void read_int_as(const pipe_mapping *m, const void *map, unsigned x, unsigned y, unsigned w,
                 unsigned h, pipe_format format, T *dst, Slot slot) {
    if (!slot) return;
    read_as(m, map, x, y, w, h, format, dst,
            [slot](const uint8_t *packed, unsigned ps, unsigned cw, unsigned ch, T *o, unsigned dw) {
                slot(o, dw * 16, packed, ps, cw, ch);
            });
}
}  // namespace

void util_tile_read_uint_as(const pipe_mapping *m, const void *map, unsigned x, unsigned y,
                            unsigned w, unsigned h, pipe_format format, uint32_t *dst) {
    const util_format_desc *d = util_format_get_desc(format);
    read_int_as(m, map, x, y, w, h, format, dst, d ? d->unpack_rgba_uint : nullptr);
}

void util_tile_read_sint_as(const pipe_mapping *m, const void *map, unsigned x, unsigned y,
                            unsigned w, unsigned h, pipe_format format, int32_t *dst) {
    const util_format_desc *d = util_format_get_desc(format);
    read_int_as(m, map, x, y, w, h, format, dst, d ? d->unpack_rgba_sint : nullptr);
}

// Writes of formats without the matching pack slot do nothing.
void util_tile_write_rgba_as(const pipe_mapping *m, void *map, unsigned x, unsigned y,
                             pipe_format format, const float *src) {
    const util_format_desc *d = util_format_get_desc(format);
    write_as(m, map, x, y, format, src, d ? d->pack_rgba_float : nullptr);
}
void util_tile_write_uint_as(const pipe_mapping *m, void *map, unsigned x, unsigned y,
                             pipe_format format, const uint32_t *src) {
    const util_format_desc *d = util_format_get_desc(format);
    write_as(m, map, x, y, format, src, d ? d->pack_rgba_uint : nullptr);
}
void util_tile_write_sint_as(const pipe_mapping *m, void *map, unsigned x, unsigned y,
                             pipe_format format, const int32_t *src) {
    const util_format_desc *d = util_format_get_desc(format);
    write_as(m, map, x, y, format, src, d ? d->pack_rgba_sint : nullptr);
}

void util_tile_read_rgba(const pipe_mapping *m, const void *map, unsigned x, unsigned y, unsigned w,
                         unsigned h, float *dst) {
    util_tile_read_rgba_as(m, map, x, y, w, h, format_of(m), dst);
}
void util_tile_write_rgba(const pipe_mapping *m, void *map, unsigned x, unsigned y, const float *src) {
    util_tile_write_rgba_as(m, map, x, y, format_of(m), src);
}

void util_tile_read_z(const pipe_mapping *m, const void *map, unsigned y, unsigned w, uint32_t *dst) {
    unsigned h = 1;
    if (!clip(m, 0, y, w, h)) return;
    const uint8_t *row = static_cast<const uint8_t *>(map) + size_t(y) * m->stride;
    for (unsigned x = 0; x < w; ++x) {
        switch (format_of(m)) {
        case PIPE_FORMAT_Z16_UNORM:
            dst[x] = uint32_t(row[2 * x] | row[2 * x + 1] << 8) * 65537u;
            break;
        case PIPE_FORMAT_Z32_UNORM:
            dst[x] = load32(row + 4 * x);
            break;
        case PIPE_FORMAT_Z32_FLOAT:
            dst[x] = z_from_float(std::bit_cast<float>(load32(row + 4 * x)));
            break;
        case PIPE_FORMAT_Z24_UNORM_S8_UINT:
        case PIPE_FORMAT_Z24X8_UNORM: {
            const uint32_t v = load32(row + 4 * x);
            dst[x] = (v << 8) | ((v >> 16) & 0xFFu);
            break;
        }
        case PIPE_FORMAT_S8_UINT_Z24_UNORM:
        case PIPE_FORMAT_X8Z24_UNORM: {
            const uint32_t v = load32(row + 4 * x);
            dst[x] = (v & 0xFFFFFF00u) | (v >> 24);
            break;
        }
        case PIPE_FORMAT_Z32_FLOAT_S8X24_UINT:
            dst[x] = z_from_float(std::bit_cast<float>(load32(row + 8 * x)));
            break;
        default:
            return;
        }
    }
}

void util_tile_write_z(const pipe_mapping *m, void *map, unsigned y, unsigned w, const uint32_t *src) {
    unsigned h = 1;
    if (!clip(m, 0, y, w, h)) return;
    uint8_t *row = static_cast<uint8_t *>(map) + size_t(y) * m->stride;
    for (unsigned x = 0; x < w; ++x) {
        const uint32_t z = src[x];
        uint8_t *p4 = row + 4 * x;
        switch (format_of(m)) {
        case PIPE_FORMAT_Z16_UNORM:
            row[2 * x] = static_cast<uint8_t>(z >> 16);
            row[2 * x + 1] = static_cast<uint8_t>(z >> 24);
            break;
        case PIPE_FORMAT_Z32_UNORM:
            store32(p4, z);
            break;
        case PIPE_FORMAT_Z32_FLOAT:
            store32(p4, float_from_z(z));
            break;
        case PIPE_FORMAT_Z24_UNORM_S8_UINT:
            store32(p4, (z >> 8) | (load32(p4) & 0xFF000000u));
            break;
        case PIPE_FORMAT_S8_UINT_Z24_UNORM:
            store32(p4, (z & 0xFFFFFF00u) | (load32(p4) & 0xFFu));
            break;
        case PIPE_FORMAT_Z24X8_UNORM:
            store32(p4, z >> 8);
            break;
        case PIPE_FORMAT_X8Z24_UNORM:
            store32(p4, z & 0xFFFFFF00u);
            break;
        case PIPE_FORMAT_Z32_FLOAT_S8X24_UINT:
            store32(row + 8 * x, float_from_z(z));
            break;
        default:
            return;
        }
    }
}
