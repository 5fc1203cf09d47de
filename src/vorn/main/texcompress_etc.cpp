// ETC1 and ETC2/EAC decoding. The individual and differential modes are the pipe's ETC1
// block decoder; T, H and planar modes, punch-through alpha and the EAC blocks are here.
#include "vorn/main/texcompress_etc.h"

#include <string.h>

#include "pipe/format/u_format_conv.h"
#include "pipe/format/u_format_etc1.h"
#include "vorn/main/format_conv.h"
#include "vorn/main/formats.h"

namespace {

constexpr int etc2_distances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
constexpr int eac_modifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10}, {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},  {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},  {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8},
};
constexpr int delta3[8] = {0, 1, 2, 3, -4, -3, -2, -1};

int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

enum etc_mode { MODE_INDIVIDUAL, MODE_DIFFERENTIAL, MODE_T, MODE_H, MODE_PLANAR };

struct etc_color_block_state {
    etc_mode mode;
    bool opaque;
    etc1_decoded_block base;  // individual and differential modes
    uint32_t indices;
    int colors[3][3];  // planar O, H, V
    int paint[4][3];   // T and H modes
};

// ETC1 reads only individual and differential modes; ETC2 selects T, H and planar from
// the differential sums; punch-through blocks have no individual mode.
void parse_color_block(etc_color_block_state *s, const uint8_t *b, bool etc2, bool punchthrough) {
    s->indices = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | b[7];
    s->opaque = !punchthrough || (b[3] & 2) != 0;
    const bool diff = punchthrough || (b[3] & 2) != 0;
    s->mode = diff ? MODE_DIFFERENTIAL : MODE_INDIVIDUAL;
    if (etc2 && diff) {
        const int r = b[0] >> 3, g = b[1] >> 3, bl = b[2] >> 3;
        const int r2 = r + delta3[b[0] & 7], g2 = g + delta3[b[1] & 7], b2 = bl + delta3[b[2] & 7];
        if (r2 < 0 || r2 > 31) s->mode = MODE_T;
        else if (g2 < 0 || g2 > 31) s->mode = MODE_H;
        else if (b2 < 0 || b2 > 31) s->mode = MODE_PLANAR;
    }
    switch (s->mode) {
    case MODE_INDIVIDUAL: case MODE_DIFFERENTIAL: {
        uint8_t copy[8];
        memcpy(copy, b, 8);
        if (diff) copy[3] |= 2;  // the punch-through opaque bit stands where the diff bit is
        etc1_decode_block_header(&s->base, copy);
        break;
    }
    case MODE_T: {
        const int c1[3] = {(((b[0] >> 3) & 3) << 2 | (b[0] & 3)) * 17, (b[1] >> 4) * 17, (b[1] & 15) * 17};
        const int c2[3] = {(b[2] >> 4) * 17, (b[2] & 15) * 17, (b[3] >> 4) * 17};
        const int d = etc2_distances[((b[3] >> 2) & 3) << 1 | (b[3] & 1)];
        for (int c = 0; c < 3; ++c) {
            s->paint[0][c] = c1[c];
            s->paint[1][c] = clamp255(c2[c] + d);
            s->paint[2][c] = c2[c];
            s->paint[3][c] = clamp255(c2[c] - d);
        }
        break;
    }
    case MODE_H: {
        const int c1[3] = {((b[0] >> 3) & 15) * 17, (((b[0] & 7) << 1) | ((b[1] >> 4) & 1)) * 17,
                           (((b[1] >> 3) & 1) << 3 | (b[1] & 3) << 1 | (b[2] >> 7)) * 17};
        const int c2[3] = {((b[2] >> 3) & 15) * 17, (((b[2] & 7) << 1) | (b[3] >> 7)) * 17, ((b[3] >> 3) & 15) * 17};
        const int v1 = c1[0] << 16 | c1[1] << 8 | c1[2], v2 = c2[0] << 16 | c2[1] << 8 | c2[2];
        const int d = etc2_distances[((b[3] >> 2) & 1) << 2 | (b[3] & 1) << 1 | (v1 >= v2 ? 1 : 0)];
        for (int c = 0; c < 3; ++c) {
            s->paint[0][c] = clamp255(c1[c] + d);
            s->paint[1][c] = clamp255(c1[c] - d);
            s->paint[2][c] = clamp255(c2[c] + d);
            s->paint[3][c] = clamp255(c2[c] - d);
        }
        break;
    }
    case MODE_PLANAR: {
        auto e6 = [](int c) { return (c << 2) | (c >> 4); };
        auto e7 = [](int c) { return (c << 1) | (c >> 6); };
        const int o[3] = {e6((b[0] >> 1) & 63), e7(((b[0] & 1) << 6) | ((b[1] >> 1) & 63)),
                          e6(((b[1] & 1) << 5) | (((b[2] >> 3) & 3) << 3) | ((b[2] & 3) << 1) | (b[3] >> 7))};
        const int h[3] = {e6((((b[3] >> 2) & 31) << 1) | (b[3] & 1)), e7(b[4] >> 1), e6(((b[4] & 1) << 5) | (b[5] >> 3))};
        const int v[3] = {e6(((b[5] & 7) << 3) | (b[6] >> 5)), e7(((b[6] & 31) << 2) | (b[7] >> 6)), e6(b[7] & 63)};
        for (int c = 0; c < 3; ++c) {
            s->colors[0][c] = o[c];
            s->colors[1][c] = h[c];
            s->colors[2][c] = v[c];
        }
        s->opaque = true;  // planar blocks are opaque in every format
        break;
    }
    }
}

// Texel (x, y) as R, G, B, A bytes.
void color_texel(const etc_color_block_state *s, int x, int y, uint8_t out[4]) {
    const int k = 4 * x + y;
    const int index = static_cast<int>(((s->indices >> (k + 16)) & 1) << 1 | ((s->indices >> k) & 1));
    out[3] = 255;
    if (s->mode == MODE_PLANAR) {
        for (int c = 0; c < 3; ++c) {
            const int o = s->colors[0][c], h = s->colors[1][c], v = s->colors[2][c];
            out[c] = static_cast<uint8_t>(clamp255((x * (h - o) + y * (v - o) + 4 * o + 2) >> 2));
        }
        return;
    }
    if (!s->opaque && index == 2) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    if (s->mode == MODE_T || s->mode == MODE_H) {
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(s->paint[index][c]);
        return;
    }
    const int half = s->base.flipped ? (y >= 2) : (x >= 2);
    // Punch-through blocks without the opaque flag use 0 in place of the small modifier.
    const int m = !s->opaque && (index & 1) == 0 ? 0 : s->base.modifiers[half][index];
    for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(clamp255(s->base.base_color[half][c] + m));
}

struct eac_block_state {
    int base;
    int multiplier;
    const int *modifiers;
    uint64_t indices;
};

void parse_eac(eac_block_state *s, const uint8_t *b, bool is_signed) {
    s->base = is_signed ? static_cast<int8_t>(b[0]) : b[0];
    if (is_signed && s->base == -128) s->base = -127;
    s->multiplier = b[1] >> 4;
    s->modifiers = eac_modifiers[b[1] & 15];
    s->indices = 0;
    for (int i = 2; i < 8; ++i) s->indices = s->indices << 8 | b[i];
}
int eac_modifier(const eac_block_state *s, int x, int y) {
    return s->modifiers[(s->indices >> (45 - 3 * (4 * x + y))) & 7];
}
uint8_t eac_alpha(const eac_block_state *s, int x, int y) {
    return static_cast<uint8_t>(clamp255(s->base + eac_modifier(s, x, y) * s->multiplier));
}
uint16_t eac_unsigned11(const eac_block_state *s, int x, int y) {
    const int m = eac_modifier(s, x, y);
    int v = s->multiplier ? s->base * 8 + 4 + m * s->multiplier * 8 : s->base * 8 + 4 + m;
    v = v < 0 ? 0 : (v > 2047 ? 2047 : v);
    return static_cast<uint16_t>((v << 5) | (v >> 6));
}
int16_t eac_signed11(const eac_block_state *s, int x, int y) {
    const int m = eac_modifier(s, x, y);
    int v = s->multiplier ? s->base * 8 + m * s->multiplier * 8 : s->base * 8 + m;
    v = v < -1023 ? -1023 : (v > 1023 ? 1023 : v);
    return static_cast<int16_t>(v >= 0 ? (v << 5) | (v >> 5) : -(((-v) << 5) | ((-v) >> 5)));
}

constexpr float N16 = 0.000015259022f;
float n16(uint16_t v) { return static_cast<float>(v) * N16; }
float m16(int16_t v) { return (static_cast<float>(v) * 2.0f + 1.0f) * N16; }

const uint8_t *block_at(const uint8_t *data, int row_length, int i, int j, int bytes) {
    return data + (static_cast<size_t>(i / 4) + static_cast<size_t>(j / 4) * static_cast<size_t>((row_length + 3) / 4)) * bytes;
}

enum etc_kind { K_ETC1, K_RGB8, K_RGBA8_EAC, K_R11, K_RG11, K_SR11, K_SRG11, K_PUNCH };

template <etc_kind K, bool srgb>
void fetch_etc(const uint8_t *data, int row_length, int i, int j, float out[4]) {
    const int x = i & 3, y = j & 3;
    constexpr int bytes = (K == K_RGBA8_EAC || K == K_RG11 || K == K_SRG11) ? 16 : 8;
    const uint8_t *b = block_at(data, row_length, i, j, bytes);
    auto colour = [&](const uint8_t t[4]) {
        for (int c = 0; c < 3; ++c) out[c] = srgb ? util_srgb_decode_float(t[c]) : ubyte_div_255(t[c]);
    };
    if constexpr (K == K_R11 || K == K_RG11 || K == K_SR11 || K == K_SRG11) {
        constexpr bool sgn = K == K_SR11 || K == K_SRG11;
        eac_block_state e;
        parse_eac(&e, b, sgn);
        out[0] = sgn ? m16(eac_signed11(&e, x, y)) : n16(eac_unsigned11(&e, x, y));
        out[1] = 0.0f;
        if constexpr (K == K_RG11 || K == K_SRG11) {
            parse_eac(&e, b + 8, sgn);
            out[1] = sgn ? m16(eac_signed11(&e, x, y)) : n16(eac_unsigned11(&e, x, y));
        }
        out[2] = 0.0f;
        out[3] = 1.0f;
    } else {
        etc_color_block_state s;
        uint8_t t[4];
        parse_color_block(&s, K == K_RGBA8_EAC ? b + 8 : b, K != K_ETC1, K == K_PUNCH);
        color_texel(&s, x, y, t);
        colour(t);
        if constexpr (K == K_RGBA8_EAC) {
            eac_block_state e;
            parse_eac(&e, b, false);
            out[3] = ubyte_div_255(eac_alpha(&e, x, y));
        } else if constexpr (K == K_PUNCH) {
            out[3] = ubyte_div_255(t[3]);
        } else {
            out[3] = 1.0f;
        }
    }
}

// Whole-image decoding: each block is parsed once, then its texels inside the image written.
template <etc_kind K, bool swap_rb>
void decode_image(uint8_t *dst, int dst_stride, const uint8_t *src, int src_stride, int width, int height) {
    constexpr int bytes = (K == K_RGBA8_EAC || K == K_RG11 || K == K_SRG11) ? 16 : 8;
    constexpr int texel = (K == K_R11 || K == K_SR11) ? 2 : 4;
    for (int y = 0; y < height; y += 4, src += src_stride) {
        const uint8_t *b = src;
        for (int x = 0; x < width; x += 4, b += bytes) {
            etc_color_block_state s;
            eac_block_state e0, e1;
            if constexpr (K == K_R11 || K == K_RG11 || K == K_SR11 || K == K_SRG11) {
                constexpr bool sgn = K == K_SR11 || K == K_SRG11;
                parse_eac(&e0, b, sgn);
                if constexpr (K == K_RG11 || K == K_SRG11) parse_eac(&e1, b + 8, sgn);
            } else {
                parse_color_block(&s, K == K_RGBA8_EAC ? b + 8 : b, true, K == K_PUNCH);
                if constexpr (K == K_RGBA8_EAC) parse_eac(&e0, b, false);
            }
            for (int r = 0; r < 4 && y + r < height; ++r)
                for (int c = 0; c < 4 && x + c < width; ++c) {
                    uint8_t *o = dst + static_cast<ptrdiff_t>(y + r) * dst_stride + static_cast<ptrdiff_t>(x + c) * texel;
                    if constexpr (K == K_R11 || K == K_RG11) {
                        uint16_t v[2] = {eac_unsigned11(&e0, c, r), 0};
                        if constexpr (K == K_RG11) v[1] = eac_unsigned11(&e1, c, r);
                        memcpy(o, v, texel);
                    } else if constexpr (K == K_SR11 || K == K_SRG11) {
                        int16_t v[2] = {eac_signed11(&e0, c, r), 0};
                        if constexpr (K == K_SRG11) v[1] = eac_signed11(&e1, c, r);
                        memcpy(o, v, texel);
                    } else {
                        uint8_t t[4];
                        color_texel(&s, c, r, t);
                        if constexpr (K == K_RGBA8_EAC) t[3] = eac_alpha(&e0, c, r);
                        o[0] = swap_rb ? t[2] : t[0];
                        o[1] = t[1];
                        o[2] = swap_rb ? t[0] : t[2];
                        o[3] = t[3];
                    }
                }
        }
    }
}

template <int32_t F>
bool refuse_store(gl_context_record *, unsigned, GLenum, int32_t, int32_t, uint8_t **, int, int, int, GLenum, GLenum,
                  const void *, const gl_pixel_packing *) {
    return false;
}

}  // namespace

compressed_fetch_func _vorn_etc_fetch_func_for(int32_t format) {
    switch (format) {
    case VORN_FORMAT_ETC1_RGB8: return fetch_etc<K_ETC1, false>;
    case VORN_FORMAT_ETC2_RGB8: return fetch_etc<K_RGB8, false>;
    case VORN_FORMAT_ETC2_SRGB8: return fetch_etc<K_RGB8, true>;
    case VORN_FORMAT_ETC2_RGBA8_EAC: return fetch_etc<K_RGBA8_EAC, false>;
    case VORN_FORMAT_ETC2_SRGB8_ALPHA8_EAC: return fetch_etc<K_RGBA8_EAC, true>;
    case VORN_FORMAT_ETC2_R11_EAC: return fetch_etc<K_R11, false>;
    case VORN_FORMAT_ETC2_RG11_EAC: return fetch_etc<K_RG11, false>;
    case VORN_FORMAT_ETC2_SIGNED_R11_EAC: return fetch_etc<K_SR11, false>;
    case VORN_FORMAT_ETC2_SIGNED_RG11_EAC: return fetch_etc<K_SRG11, false>;
    case VORN_FORMAT_ETC2_RGB8_PUNCHTHROUGH_ALPHA1: return fetch_etc<K_PUNCH, false>;
    case VORN_FORMAT_ETC2_SRGB8_PUNCHTHROUGH_ALPHA1: return fetch_etc<K_PUNCH, true>;
    default: return nullptr;
    }
}

void _vorn_decode_etc1_rgb8_to_rgba8(uint8_t *dst, int dst_row_stride, const uint8_t *src, int src_row_stride,
                                     int width, int height) {
    etc1_unpack_rgba8_rows(dst, static_cast<unsigned>(dst_row_stride), src, static_cast<unsigned>(src_row_stride),
                           static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void _vorn_decode_etc2_to_rgba8(uint8_t *dst, int ds, const uint8_t *src, int ss, int w, int h, int32_t format) {
    switch (format) {
    case VORN_FORMAT_ETC2_RGB8: decode_image<K_RGB8, false>(dst, ds, src, ss, w, h); break;
    case VORN_FORMAT_ETC2_SRGB8: decode_image<K_RGB8, true>(dst, ds, src, ss, w, h); break;
    case VORN_FORMAT_ETC2_RGBA8_EAC: decode_image<K_RGBA8_EAC, false>(dst, ds, src, ss, w, h); break;
    case VORN_FORMAT_ETC2_SRGB8_ALPHA8_EAC: decode_image<K_RGBA8_EAC, true>(dst, ds, src, ss, w, h); break;
    case VORN_FORMAT_ETC2_R11_EAC: decode_image<K_R11, false>(dst, ds, src, ss, w, h); break;
    case VORN_FORMAT_ETC2_RG11_EAC: decode_image<K_RG11, false>(dst, ds, src, ss, w, h); break;
    case VORN_FORMAT_ETC2_SIGNED_R11_EAC: decode_image<K_SR11, false>(dst, ds, src, ss, w, h); break;
    case VORN_FORMAT_ETC2_SIGNED_RG11_EAC: decode_image<K_SRG11, false>(dst, ds, src, ss, w, h); break;
    case VORN_FORMAT_ETC2_RGB8_PUNCHTHROUGH_ALPHA1: decode_image<K_PUNCH, false>(dst, ds, src, ss, w, h); break;
    case VORN_FORMAT_ETC2_SRGB8_PUNCHTHROUGH_ALPHA1: decode_image<K_PUNCH, true>(dst, ds, src, ss, w, h); break;
    default: break;
    }
}

texstore_func _vorn_etc_store_func_for(int32_t format) {
    static constexpr texstore_func stores[] = {
        refuse_store<207>, refuse_store<208>, refuse_store<209>, refuse_store<210>, refuse_store<211>, refuse_store<212>,
        refuse_store<213>, refuse_store<214>, refuse_store<215>, refuse_store<216>, refuse_store<217>,
    };
    return format >= VORN_FORMAT_ETC1_RGB8 && format <= VORN_FORMAT_ETC2_SRGB8_PUNCHTHROUGH_ALPHA1
               ? stores[format - VORN_FORMAT_ETC1_RGB8]
               : nullptr;
}
