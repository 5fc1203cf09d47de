// Routines of the depth and stencil formats, instantiated from each format's layout.
#pragma once
#include <stdint.h>
#include <string.h>

#include "pipe/format/u_format_conv.h"

// Builds the pack and unpack routines of depth and stencil formats from a compile-time layout.
// Per-pixel readers and writers translate one stored value to or from float, 32-bit normalised
// depth or a stencil byte, and the row walkers apply them across a rectangle. The pack and unpack
// entry points just pair a walker with a reader or writer. There is no shared state, and the
// switches on the depth kind depend on the layout constant alone.
enum class zs_depth : uint8_t { none, unorm16, unorm32, float32, unorm24 };

// bytes per pixel; the depth kind, the depth field's lowest bit and whether a pack keeps
// the pixel's other bits (combined formats) or clears them (X formats); the byte offset of
// the stencil byte (-1: none).
struct zs_layout {
    uint8_t bytes;
    zs_depth depth;
    uint8_t zshift;
    bool keep_other;
    int8_t stencil_byte;
};

template <zs_layout L>
struct util_zs_ops {
    // memcpy lets the pixel sit at any alignment; the value is in the machine's own byte order.
    static uint32_t load32(const uint8_t *p) {
        uint32_t v;
        memcpy(&v, p, 4);
        return v;
    }
    static void store32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }
    static uint16_t load16(const uint8_t *p) {
        uint16_t v;
        memcpy(&v, p, 2);
        return v;
    }
    static void store16(uint8_t *p, uint16_t v) { memcpy(p, &v, 2); }
    static uint32_t z24(const uint8_t *p) { return (load32(p) >> L.zshift) & 0xFFFFFFu; }
    // With keep_other set this is a read-modify-write, so the destination must already hold the
    // bits to be kept. With zshift 0, an old word of 0x7F000000 and a field of 0x123456 give
    // 0x7F123456; without keep_other the top byte becomes 0.
    static void store_z24(uint8_t *p, uint32_t field) {
        const uint32_t m = 0xFFFFFFu << L.zshift;
        const uint32_t old = L.keep_other ? load32(p) & ~m : 0u;
        store32(p, old | ((field & 0xFFFFFFu) << L.zshift));
    }
    // Uses double because float cannot represent 4294967295 exactly. The product is truncated, so
    // 0.5 becomes 2147483647. Input is expected in 0..1, as nothing is clamped here.
    static uint32_t f_to_z32(float f) {
        return static_cast<uint32_t>(util_trunc_to_i64(static_cast<double>(f) * 4294967295.0));
    }
    static float z32_to_f(uint32_t z) {
        return static_cast<float>(static_cast<double>(z) * (1.0 / 4294967295.0));
    }

    // Strides are in bytes and elem is the size of T, which turns the caller's stride into
    // elements. A stride of 0 is fine for a single row.
    template <typename T, typename Fn>
    static void rows_out(T *dst, unsigned dst_stride, const uint8_t *src, unsigned src_stride,
                         unsigned w, unsigned h, Fn fn, unsigned elem) {
        for (unsigned y = 0; y < h; ++y) {
            for (unsigned x = 0; x < w; ++x) dst[x] = fn(src + x * L.bytes);
            src += src_stride;
            dst += dst_stride / elem;
        }
    }
    template <typename T, typename Fn>
    static void rows_in(uint8_t *dst, unsigned dst_stride, const T *src, unsigned src_stride,
                        unsigned w, unsigned h, Fn fn, unsigned elem) {
        for (unsigned y = 0; y < h; ++y) {
            for (unsigned x = 0; x < w; ++x) fn(dst + x * L.bytes, src[x]);
            dst += dst_stride;
            src += src_stride / elem;
        }
    }

    // Float depth is returned bit for bit, without a clamp to 0..1. The default case reads the
    // 24-bit field, in double so that its full range scales accurately.
    static float read_zf(const uint8_t *p) {
        switch (L.depth) {
        case zs_depth::unorm16:
            return static_cast<float>(load16(p)) * static_cast<float>(1.0 / 65535.0);
        case zs_depth::unorm32:
            return z32_to_f(load32(p));
        case zs_depth::float32:
            return std::bit_cast<float>(load32(p));
        default:
            return static_cast<float>(static_cast<double>(z24(p)) * (1.0 / 16777215.0));
        }
    }
    static void write_zf(uint8_t *p, float f) {
        switch (L.depth) {
        case zs_depth::unorm16:
            // Adding 0.5 rounds to nearest here: 0.5 becomes 32768. The 24-bit and 32-bit unorm
            // cases truncate instead.
            store16(p, static_cast<uint16_t>(util_trunc_to_i32(f * 65535.0f + 0.5f)));
            break;
        case zs_depth::unorm32:
            store32(p, f_to_z32(f));
            break;
        case zs_depth::float32:
            store32(p, std::bit_cast<uint32_t>(f));
            break;
        default:
            store_z24(p, static_cast<uint32_t>(util_trunc_to_i64(static_cast<double>(f) * 16777215.0)));
            break;
        }
    }
    static uint32_t read_z32(const uint8_t *p) {
        switch (L.depth) {
        case zs_depth::unorm16:
            // Multiplying by 65537 repeats the 16 bits in both halves: 0x1234 becomes 0x12341234,
            // and 0xFFFF reaches exactly 0xFFFFFFFF.
            return load16(p) * 65537u;
        case zs_depth::unorm32:
            return load32(p);
        case zs_depth::float32:
            return f_to_z32(std::bit_cast<float>(load32(p)));
        default: {
            const uint32_t z = z24(p);
            // The top byte is repeated at the bottom so that full depth maps to full depth:
            // 0x123456 becomes 0x12345612.
            return (z << 8) | (z >> 16);
        }
        }
    }
    // The unorm cases keep the highest bits, which undoes the widening in read_z32: 0x12345612 >>
    // 8 is 0x123456 again.
    static void write_z32(uint8_t *p, uint32_t z) {
        switch (L.depth) {
        case zs_depth::unorm16:
            store16(p, static_cast<uint16_t>(z >> 16));
            break;
        case zs_depth::unorm32:
            store32(p, z);
            break;
        case zs_depth::float32:
            store32(p, std::bit_cast<uint32_t>(z32_to_f(z)));
            break;
        default:
            store_z24(p, z >> 8);
            break;
        }
    }

    static void unpack_z_float(float *dst, unsigned dst_stride, const uint8_t *src,
                               unsigned src_stride, unsigned w, unsigned h) {
        rows_out(dst, dst_stride, src, src_stride, w, h, [](auto... a) { return read_zf(a...); }, 4);
    }
    static void pack_z_float(uint8_t *dst, unsigned dst_stride, const float *src,
                             unsigned src_stride, unsigned w, unsigned h) {
        rows_in(dst, dst_stride, src, src_stride, w, h, [](auto... a) { return write_zf(a...); }, 4);
    }
    static void unpack_z_32unorm(uint32_t *dst, unsigned dst_stride, const uint8_t *src,
                                 unsigned src_stride, unsigned w, unsigned h) {
        rows_out(dst, dst_stride, src, src_stride, w, h, [](auto... a) { return read_z32(a...); }, 4);
    }
    static void pack_z_32unorm(uint8_t *dst, unsigned dst_stride, const uint32_t *src,
                               unsigned src_stride, unsigned w, unsigned h) {
        rows_in(dst, dst_stride, src, src_stride, w, h, [](auto... a) { return write_z32(a...); }, 4);
    }
    // Valid only for layouts with a stencil byte; an offset of -1 would address the byte before
    // the pixel.
    static uint8_t read_s(const uint8_t *p) { return p[L.stencil_byte]; }
    // Touches a single byte, so the depth bits of a combined pixel survive, just as store_z24
    // keeps the stencil when keep_other is set.
    static void write_s(uint8_t *p, uint8_t s) { p[L.stencil_byte] = s; }
    static void unpack_s_8uint(uint8_t *dst, unsigned dst_stride, const uint8_t *src,
                               unsigned src_stride, unsigned w, unsigned h) {
        rows_out(dst, dst_stride, src, src_stride, w, h, [](auto... a) { return read_s(a...); }, 1);
    }
    static void pack_s_8uint(uint8_t *dst, unsigned dst_stride, const uint8_t *src,
                             unsigned src_stride, unsigned w, unsigned h) {
        rows_in(dst, dst_stride, src, src_stride, w, h, [](auto... a) { return write_s(a...); }, 1);
    }
};
