// Per-format routines: exact values per family through each slot, and a sweep of every
// format through every slot it has.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "pipe/format/u_format.h"
#include "pipe/format/u_format_conv.h"

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();
// The sign of a NaN matters to some packs: R8_UNORM is expected to store 255 for NaN and 0 for
// nNaN.
const float nNaN = -std::numeric_limits<float>::quiet_NaN();

// There is no null check, so only formats that have a description may be passed.
const util_format_desc *D(pipe_format f) { return util_format_get_desc(f); }
// This is the size of a block, which equals the size of a pixel only for formats with 1x1 blocks.
unsigned bytes_of(pipe_format f) { return D(f)->block_bits / 8; }

// Packs one pixel and returns its bytes as a little-endian word. The strides can be 0 because
// there is just one row. For B8G8R8A8_UNORM the input {1, 0.5, 0, 0.25} is stored as bytes 00 80
// FF 40, which read back as 0x40FF8000.
uint64_t pack_float(pipe_format f, std::array<float, 4> v) {
    uint8_t out[32] = {};
    D(f)->pack_rgba_float(out, 0, v.data(), 0, 1, 1);
    uint64_t w = 0;
    // Copies at most the eight bytes the word can hold. Narrower formats leave the upper bytes of
    // w at zero, so table values need no sign extension: L8_SNORM at -1 is listed as 0x81.
    memcpy(&w, out, bytes_of(f) < 8 ? bytes_of(f) : 8);
    return w;
}
// The 8-bit counterpart of pack_float, with the same byte order and the same zero upper bytes.
uint64_t pack_8(pipe_format f, std::array<uint8_t, 4> v) {
    uint8_t out[32] = {};
    D(f)->pack_rgba_8unorm(out, 0, v.data(), 0, 1, 1);
    uint64_t w = 0;
    memcpy(&w, out, bytes_of(f) < 8 ? bytes_of(f) : 8);
    return w;
}
// Decodes one pixel through the unpack slot and again through the fetch slot, so each row of the
// float table tests both.
std::array<float, 4> unpack_float(pipe_format f, uint64_t w) {
    uint8_t in[32] = {};
    memcpy(in, &w, 8);
    std::array<float, 4> out{};
    D(f)->unpack_rgba_float(out.data(), 0, in, 0, 1, 1);
    std::array<float, 4> fetched{};
    D(f)->fetch_rgba_float(fetched.data(), in, 3, 7);  // coordinates are ignored by 1x1 formats
    // Compares bits rather than values: a NaN matches an identical NaN, and 0.0 does not match
    // -0.0.
    EXPECT_EQ(memcmp(out.data(), fetched.data(), 16), 0) << D(f)->name;
    return out;
}
std::array<uint8_t, 4> unpack_8(pipe_format f, uint64_t w) {
    uint8_t in[32] = {};
    memcpy(in, &w, 8);
    std::array<uint8_t, 4> out{};
    D(f)->unpack_rgba_8unorm(out.data(), 0, in, 0, 1, 1);
    return out;
}

// In the case structs, stored is the little-endian word that the helpers build or consume, and the
// four components are in red, green, blue, alpha order whatever order the format stores.
struct pack_f_case { pipe_format f; std::array<float, 4> in; uint64_t stored; };
struct pack_8_case { pipe_format f; std::array<uint8_t, 4> in; uint64_t stored; };
struct unpack_f_case { pipe_format f; uint64_t stored; std::array<float, 4> out; };
struct unpack_8_case { pipe_format f; uint64_t stored; std::array<uint8_t, 4> out; };

// Rounding depends on the format. In five bits 0.5 is 15.5 and becomes 16, so B5G5R5A1 gives
// 0x4210, plus bit 15 once alpha reaches 0.5. R16_UNORM also rounds 32767.5 up to 32768, but
// R32_UNORM truncates 2147483647.5 to 2147483647. NaN has no common result either: 255 in
// R8_UNORM, 0 in R32_UNORM, 0x80000000 in R32_FIXED. For R9G9B9E5, 0.9995 needs a mantissa of 512,
// too big for nine bits, so it is stored as 256 with the exponent one higher.
const pack_f_case kPackFloat[] = {
    // Packed RGB(A): 8-bit orders, narrow fields, 10-10-10-2.
    {PIPE_FORMAT_B8G8R8A8_UNORM, {1.0f, 0.5f, 0.0f, 0.25f}, 0x40FF8000},
    {PIPE_FORMAT_A8R8G8B8_UNORM, {1.0f, 0.5f, 0.0f, 0.25f}, 0x0080FF40},
    {PIPE_FORMAT_A8B8G8R8_UNORM, {1.0f, 0.5f, 0.0f, 0.25f}, 0xFF800040},
    {PIPE_FORMAT_R8G8B8X8_UNORM, {1.0f, 0.5f, 0.0f, 0.25f}, 0x000080FF},
    {PIPE_FORMAT_B5G6R5_UNORM, {1.0f, 0.5f, 0.25f, 0.3f}, 0xFC08},
    {PIPE_FORMAT_B5G5R5A1_UNORM, {0.5f, 0.5f, 0.5f, 0.49f}, 0x4210},
    {PIPE_FORMAT_B5G5R5A1_UNORM, {0.5f, 0.5f, 0.5f, 0.5f}, 0xC210},
    {PIPE_FORMAT_B4G4R4A4_UNORM, {0.5f, 0.5f, 0.5f, 0.5f}, 0x8888},
    {PIPE_FORMAT_R10G10B10A2_UNORM, {1.0f, 0.5f, 0.0f, 0.6f}, 0x800803FF},
    {PIPE_FORMAT_B10G10R10A2_UNORM, {1.0f, 0.5f, 0.0f, 0.6f}, 0xBFF80000},
    {PIPE_FORMAT_B2G3R3_UNORM, {0.5f, 0.5f, 0.5f, 0.0f}, 0x92},
    {PIPE_FORMAT_B5G6R5_UNORM, {-1.0f, NaN, 2.0f, 0.0f}, 0x001F},
    // Luminance, alpha, intensity.
    {PIPE_FORMAT_I8_UNORM, {0.2f, 0.9f, 0.9f, 0.9f}, 0x33},
    {PIPE_FORMAT_L4A4_UNORM, {0.5f, 0.0f, 0.0f, 1.0f}, 0xF8},
    {PIPE_FORMAT_L16_UNORM, {0.5f, 0, 0, 0}, 0x8000},
    {PIPE_FORMAT_L16_UNORM, {0.25f, 0, 0, 0}, 0x4000},
    {PIPE_FORMAT_L8_SNORM, {-1.0f, 0, 0, 0}, 0x81},
    {PIPE_FORMAT_L8_SNORM, {-0.5f, 0, 0, 0}, 0xC0},
    {PIPE_FORMAT_L8_SNORM, {0.5f, 0, 0, 0}, 0x40},
    {PIPE_FORMAT_A16_FLOAT, {0, 0, 0, 70000.0f}, 0x7BFF},
    {PIPE_FORMAT_A16_FLOAT, {0, 0, 0, 1e-8f}, 0},
    // sRGB.
    {PIPE_FORMAT_R8G8B8A8_SRGB, {0.5f, 0.0f, 1.0f, 0.5f}, 0x80FF00BC},
    {PIPE_FORMAT_R8G8B8A8_SRGB, {0.2158605f, 0.0001f, -1.0f, 2.0f}, 0xFF000080},
    {PIPE_FORMAT_L8_SRGB, {0.5f, 0, 0, 0}, 188},
    {PIPE_FORMAT_R8G8B8_SRGB, {0.5f, 0.5f, 0.5f, 0.7f}, 0xBCBCBC},
    {PIPE_FORMAT_L8_SRGB, {83.0f / 255.0f * 1.0f, 0, 0, 0}, 154},
    // Mixed sign.
    {PIPE_FORMAT_R8SG8SB8UX8U_NORM, {1.0f, -1.0f, 0.5f, 0.7f}, 0x0080817F},
    {PIPE_FORMAT_R10SG10SB10SA2U_NORM, {1.0f, -1.0f, 0.5f, 0.5f}, 0x900805FF},
    {PIPE_FORMAT_R5SG5SB6U_NORM, {1.0f, -1.0f, 0.5f, 0.0f}, 0x822F},
    // Float channels.
    {PIPE_FORMAT_R16_FLOAT, {65520.0f, 0, 0, 0}, 0x7BFF},
    {PIPE_FORMAT_R16G16B16X16_FLOAT, {65520.0f, 65536.0f, 1.00048828125f, 5.0f}, 0x3C017BFF7C00ull},
    {PIPE_FORMAT_R16G16B16X16_FLOAT, {NaN, -Inf, 0, 0}, 0x0000FC007E00ull},
    {PIPE_FORMAT_R64_FLOAT, {0.25f, 0, 0, 0}, 0x3FD0000000000000ull},
    // 16- and 32-bit normalized and scaled.
    {PIPE_FORMAT_R32_UNORM, {0.5f, 0, 0, 0}, 2147483647},
    {PIPE_FORMAT_R32_UNORM, {7.0f, 0, 0, 0}, 4294967295u},
    {PIPE_FORMAT_R32_UNORM, {-3.0f, 0, 0, 0}, 0},
    {PIPE_FORMAT_R32_UNORM, {NaN, 0, 0, 0}, 0},
    {PIPE_FORMAT_R32_SNORM, {-1.0f, 0, 0, 0}, 0x80000001u},
    {PIPE_FORMAT_R32_SNORM, {-Inf, 0, 0, 0}, 0x80000001u},
    {PIPE_FORMAT_R32_SNORM, {NaN, 0, 0, 0}, 0x80000000u},
    {PIPE_FORMAT_R32_USCALED, {5e9f, 0, 0, 0}, 4294967040u},
    {PIPE_FORMAT_R32_USCALED, {3.7f, 0, 0, 0}, 3},
    {PIPE_FORMAT_R32_SSCALED, {3e9f, 0, 0, 0}, 2147483520u},
    {PIPE_FORMAT_R32_SSCALED, {-3e9f, 0, 0, 0}, 0x80000000u},
    {PIPE_FORMAT_R32_SSCALED, {-2.5f, 0, 0, 0}, 0xFFFFFFFEu},
    {PIPE_FORMAT_R16_UNORM, {0.5f, 0, 0, 0}, 32768},
    {PIPE_FORMAT_R16_SNORM, {-1.0f, 0, 0, 0}, 0x8001},
    {PIPE_FORMAT_R16G16B16X16_UNORM, {0.5f, NaN, 1.5f, 0.3f}, 0x0000FFFF00008000ull},
    {PIPE_FORMAT_R16G16B16X16_SNORM, {-0.5f, -1.5f, NaN, 0.3f}, 0x000000008001C000ull},
    {PIPE_FORMAT_R8G8B8X8_SNORM, {0.5f, -0.5f, -1.5f, 0.3f}, 0x0081C040},
    // 8-bit channels.
    {PIPE_FORMAT_R8_UNORM, {1.5f, 0, 0, 0}, 255},
    {PIPE_FORMAT_R8_UNORM, {NaN, 0, 0, 0}, 255},
    {PIPE_FORMAT_R8_UNORM, {nNaN, 0, 0, 0}, 0},
    {PIPE_FORMAT_R8_SNORM, {-5.0f, 0, 0, 0}, 0x81},
    {PIPE_FORMAT_R8_SNORM, {NaN, 0, 0, 0}, 0},
    {PIPE_FORMAT_R8_USCALED, {300.0f, 0, 0, 0}, 255},
    {PIPE_FORMAT_R8_USCALED, {2.9f, 0, 0, 0}, 2},
    {PIPE_FORMAT_R8_SSCALED, {-200.0f, 0, 0, 0}, 0x80},
    {PIPE_FORMAT_R8_SSCALED, {-2.9f, 0, 0, 0}, 0xFE},
    // Fixed 16.16.
    {PIPE_FORMAT_R32_FIXED, {1.5f, 0, 0, 0}, 98304},
    {PIPE_FORMAT_R32_FIXED, {-1.0f, 0, 0, 0}, 0xFFFF0000u},
    {PIPE_FORMAT_R32_FIXED, {-40000.0f, 0, 0, 0}, 0x80000000u},
    {PIPE_FORMAT_R32_FIXED, {40000.0f, 0, 0, 0}, 2147483647},
    {PIPE_FORMAT_R32_FIXED, {Inf, 0, 0, 0}, 2147483647},
    {PIPE_FORMAT_R32_FIXED, {NaN, 0, 0, 0}, 0x80000000u},
    {PIPE_FORMAT_R32_FIXED, {-1.5f / 65536, 0, 0, 0}, 0xFFFFFFFFu},
    // 10-10-10-2 scaled and signed normalized.
    {PIPE_FORMAT_R10G10B10A2_SNORM, {1.0f, -1.0f, 0.5f, -0.6f}, (511u | 0x201u << 10 | 256u << 20 | 3u << 30)},
    {PIPE_FORMAT_R10G10B10A2_USCALED, {2000.0f, -1.0f, 7.9f, 5.0f}, (1023u | 7u << 20 | 3u << 30)},
    {PIPE_FORMAT_B10G10R10A2_USCALED, {1.0f, 2.0f, 3.0f, 0.0f}, (3u | 2u << 10 | 1u << 20)},
    {PIPE_FORMAT_R10G10B10X2_SNORM, {0.0f, 0.0f, 0.0f, 1.0f}, 0},
    // Red-alpha.
    {PIPE_FORMAT_A4R4_UNORM, {0.5f, 0.7f, 0.7f, 1.0f}, 0x8F},
    {PIPE_FORMAT_R8A8_UNORM, {2.0f, 0, 0, nNaN}, 0x00FF},
    // Packed floats.
    {PIPE_FORMAT_R9G9B9E5_FLOAT, {1.0f, 0.5f, 0.25f, 0}, (256u | 128u << 9 | 64u << 18 | 16u << 27)},
    {PIPE_FORMAT_R9G9B9E5_FLOAT, {70000.0f, 1.0f, 0.0f, 0}, (511u | 31u << 27)},
    {PIPE_FORMAT_R9G9B9E5_FLOAT, {0.9995f, 0.0f, 0.0f, 0}, (256u | 16u << 27)},
    {PIPE_FORMAT_R9G9B9E5_FLOAT, {-1.0f, NaN, 0.0f, 0}, 0},
    {PIPE_FORMAT_R11G11B10_FLOAT, {1.0f, 70000.0f, 0.00001f, 0}, (0x3C0u | 0x7BFu << 11)},
    {PIPE_FORMAT_R8G8Bx_SNORM, {0.999f, -2.0f, 0, 0}, 0x817E},
};

// Narrowing to four bits keeps the top bits: {0x12, 0x34, 0x56, 0x78} in B4G4R4A4 is 0x7135.
// Widening to 16 bits repeats the byte, so 1 becomes 0x0101. Ten-bit colour scales and truncates:
// 130 * 1023 / 255 is 521.5 and gives 521, where bit repetition would give 522. sRGB encodes
// colour but not alpha, so 128 becomes 188 while an alpha of 77 stays 0x4D. L8_SRGB turns 83 into
// 155 here but into 154 from the float 83/255, so expected values cannot be carried from one table
// to the other.
const pack_8_case kPack8[] = {
    {PIPE_FORMAT_B5G6R5_UNORM, {255, 128, 64, 9}, 0xFC08},
    {PIPE_FORMAT_B5G5R5X1_UNORM, {255, 255, 255, 255}, 0x7FFF},
    {PIPE_FORMAT_B4G4R4X4_UNORM, {255, 255, 255, 255}, 0x0FFF},
    {PIPE_FORMAT_X8R8G8B8_UNORM, {255, 255, 255, 255}, 0xFFFFFF00},
    {PIPE_FORMAT_B4G4R4A4_UNORM, {0x12, 0x34, 0x56, 0x78}, 0x7135},
    {PIPE_FORMAT_R10G10B10A2_UNORM, {255, 128, 1, 200}, 0xC04807FF},
    {PIPE_FORMAT_B2G3R3_UNORM, {200, 100, 50, 0}, 0xCC},
    {PIPE_FORMAT_I8_UNORM, {1, 2, 3, 4}, 1},
    {PIPE_FORMAT_A8_UNORM, {1, 2, 3, 4}, 4},
    {PIPE_FORMAT_L4A4_UNORM, {0x12, 0, 0, 0x78}, 0x71},
    {PIPE_FORMAT_L16_UNORM, {1, 0, 0, 0}, 0x0101},
    {PIPE_FORMAT_L16_UNORM, {128, 0, 0, 0}, 0x8080},
    {PIPE_FORMAT_L8_SNORM, {255, 0, 0, 0}, 0x7F},
    {PIPE_FORMAT_L8_SNORM, {1, 0, 0, 0}, 0},
    {PIPE_FORMAT_L8A8_SNORM, {255, 0, 0, 128}, 0x407F},
    {PIPE_FORMAT_L16_SNORM, {1, 0, 0, 0}, 0x0080},
    {PIPE_FORMAT_L16_SNORM, {255, 0, 0, 0}, 0x7FFF},
    {PIPE_FORMAT_A16_FLOAT, {0, 0, 0, 255}, 0x3C00},
    {PIPE_FORMAT_A16_FLOAT, {0, 0, 0, 128}, 0x3804},
    {PIPE_FORMAT_A16_FLOAT, {0, 0, 0, 1}, 0x1C04},
    {PIPE_FORMAT_L32_FLOAT, {128, 0, 0, 0}, 0x3F008081},
    {PIPE_FORMAT_R8G8B8A8_SRGB, {128, 64, 255, 77}, 0x4DFF89BC},
    {PIPE_FORMAT_L8_SRGB, {128, 0, 0, 0}, 188},
    {PIPE_FORMAT_L8_SRGB, {83, 0, 0, 0}, 155},
    {PIPE_FORMAT_X8B8G8R8_SRGB, {255, 128, 0, 9}, 0xFFBC0000},
    {PIPE_FORMAT_A8R8G8B8_SRGB, {255, 128, 0, 9}, 0x00BCFF09},
    {PIPE_FORMAT_B8G8R8A8_SRGB, {255, 128, 0, 9}, 0x09FFBC00},
    // 5- and 6-bit sRGB channels: the 8-bit code narrowed by its top bits.
    {PIPE_FORMAT_B5G6R5_SRGB, {128, 128, 128, 0}, 0xBDF7},
    {PIPE_FORMAT_R8SG8SB8UX8U_NORM, {255, 128, 200, 9}, 0x00C8407F},
    {PIPE_FORMAT_R10SG10SB10SA2U_NORM, {255, 128, 1, 200}, 0xC02401FF},
    {PIPE_FORMAT_R5SG5SB6U_NORM, {255, 128, 200, 0}, 0xC90F},
    {PIPE_FORMAT_R32_UNORM, {255, 0, 0, 0}, 4294967295u},
    {PIPE_FORMAT_R32_UNORM, {1, 0, 0, 0}, 16843009},
    {PIPE_FORMAT_R32_SNORM, {255, 0, 0, 0}, 2147483647},
    {PIPE_FORMAT_R32_SNORM, {1, 0, 0, 0}, 8421504},
    {PIPE_FORMAT_R16_SNORM, {255, 0, 0, 0}, 32767},
    {PIPE_FORMAT_R16_SNORM, {1, 0, 0, 0}, 128},
    {PIPE_FORMAT_R16G16_USCALED, {254, 255, 0, 0}, 0x00010000},
    {PIPE_FORMAT_R8_SNORM, {255, 0, 0, 0}, 127},
    {PIPE_FORMAT_R8_SNORM, {1, 0, 0, 0}, 0},
    {PIPE_FORMAT_R32_FIXED, {255, 0, 0, 0}, 65536},
    {PIPE_FORMAT_R32_FIXED, {128, 0, 0, 0}, 32896},
    {PIPE_FORMAT_R32_FIXED, {1, 0, 0, 0}, 257},
    {PIPE_FORMAT_R10G10B10A2_SNORM, {255, 128, 1, 128}, (511u | 256u << 10 | 2u << 20 | 1u << 30)},
    {PIPE_FORMAT_R10G10B10A2_SNORM, {255, 128, 1, 127}, (511u | 256u << 10 | 2u << 20)},
    {PIPE_FORMAT_R4A4_UNORM, {0x3C, 0, 0, 0xA5}, 0xA3},
    {PIPE_FORMAT_B10G10R10X2_UNORM, {130, 255, 3, 7}, (12u | 1023u << 10 | 521u << 20)},
    {PIPE_FORMAT_R16G16B16X16_UNORM, {0x80, 0xFF, 1, 7}, 0x00000101FFFF8080ull},
    {PIPE_FORMAT_R64_FLOAT, {1, 0, 0, 0}, std::bit_cast<uint64_t>(0.003921568859368563)},
    {PIPE_FORMAT_R8G8Bx_SNORM, {255, 128, 0, 0}, 0x407F},
};

// Colour channels a format lacks read as 0 and a lacking alpha as 1, while luminance is copied to
// red, green and blue. Some results are limited by float itself: 1e40 from R64_FLOAT becomes
// infinity, and 2147483647 in R32_FIXED reads as exactly 32768. R8G8Bx_SNORM derives its third
// channel from the other two, so an all-zero pixel has blue 1.
const unpack_f_case kUnpackFloat[] = {
    {PIPE_FORMAT_B8G8R8A8_UNORM, 0x80808080, {0.50196081f, 0.50196081f, 0.50196081f, 0.50196081f}},
    {PIPE_FORMAT_B5G6R5_UNORM, 0xFFFF, {1.0f, 1.0f, 1.0f, 1.0f}},
    {PIPE_FORMAT_I8_UNORM, 128, {0.50196081f, 0.50196081f, 0.50196081f, 0.50196081f}},
    {PIPE_FORMAT_L8_SNORM, 0x80, {-1.0f, -1.0f, -1.0f, 1.0f}},  // the most negative value is -1
    {PIPE_FORMAT_L8_SNORM, 0x81, {-1.0f, -1.0f, -1.0f, 1.0f}},
    {PIPE_FORMAT_L16A16_FLOAT, 0x3C003800, {0.5f, 0.5f, 0.5f, 1.0f}},
    {PIPE_FORMAT_R8G8B8A8_SRGB, 0x80BC8040, {0.051269457f, 0.2158605f, 0.50288647f, 0.50196081f}},
    {PIPE_FORMAT_R8SG8SB8UX8U_NORM, 0x12FF807F, {1.0f, -1.0f, 1.0f, 1.0f}},
    {PIPE_FORMAT_R10SG10SB10SA2U_NORM, 0x900801FF, {1.0f, -1.0f, 0.50097847f, 0.66666669f}},
    {PIPE_FORMAT_R5SG5SB6U_NORM, 0xFE0F, {1.0f, -1.0f, 1.0f, 1.0f}},
    {PIPE_FORMAT_R64_FLOAT, std::bit_cast<uint64_t>(1e40), {Inf, 0.0f, 0.0f, 1.0f}},
    {PIPE_FORMAT_R32_SNORM, 0x80000000u, {-1.0f, 0.0f, 0.0f, 1.0f}},
    {PIPE_FORMAT_R32_USCALED, 4294967295u, {4294967296.0f, 0.0f, 0.0f, 1.0f}},
    {PIPE_FORMAT_R32_FIXED, 65536, {1.0f, 0, 0, 1.0f}},
    {PIPE_FORMAT_R32_FIXED, 0xFFFFFFFFu, {-1.52587890625e-05f, 0, 0, 1.0f}},
    {PIPE_FORMAT_R32_FIXED, 2147483647, {32768.0f, 0, 0, 1.0f}},
    {PIPE_FORMAT_R10G10B10A2_SNORM, (0x200u | 2u << 30), {-1.0f, 0.0f, 0.0f, -1.0f}},
    {PIPE_FORMAT_R10G10B10A2_SNORM, (0x201u | 3u << 30), {-1.0f, 0.0f, 0.0f, -1.0f}},
    {PIPE_FORMAT_R16G16_SNORM, 0x80017FFFu | 0u, {1.0f, -1.0f, 0.0f, 1.0f}},
    {PIPE_FORMAT_R16G16_SNORM, 0x8000FFFFu, {-3.0518509e-05f, -1.0f, 0.0f, 1.0f}},
    {PIPE_FORMAT_A8R8_UNORM, 0xFF80, {1.0f, 0.0f, 0.0f, 0.5019608f}},
    {PIPE_FORMAT_R8A8_SNORM, 0x7F80, {-1.0f, 0.0f, 0.0f, 1.0f}},
    {PIPE_FORMAT_R16G16B16X16_FLOAT, 0x0000000100007C00ull, {Inf, 0.0f, 5.9604645e-08f, 1.0f}},
    {PIPE_FORMAT_R8G8Bx_SNORM, 0x0000, {0.0f, 0.0f, 1.0f, 1.0f}},
    {PIPE_FORMAT_R11G11B10_FLOAT, 0x3C0u | 0x3C0u << 11, {1.0f, 1.0f, 0.0f, 1.0f}},
};

// Five-bit 16 becomes 131, because 16 * 255 / 31 is 131.6 and is truncated. Scaled formats clamp
// the number to 0..1 first, so in R8G8B8A8_SSCALED the values -3, 0, 1 and 100 give 0, 0, 255 and
// 255. In R8G8Bx_SNORM blue comes from the other two: for 64 and 64 the root of 127² - 64² - 64²
// is 89, and 89 * 255 / 127 gives 178. For 90 and 90 the difference is negative and blue is 0.
const unpack_8_case kUnpack8[] = {
    {PIPE_FORMAT_B5G6R5_UNORM, 0x8410, {131, 129, 131, 255}},
    {PIPE_FORMAT_B8G8R8A8_UNORM, 0x11223344, {0x22, 0x33, 0x44, 0x11}},
    {PIPE_FORMAT_A8R8G8B8_UNORM, 0x11223344, {0x33, 0x22, 0x11, 0x44}},
    {PIPE_FORMAT_A8B8G8R8_UNORM, 0x11223344, {0x11, 0x22, 0x33, 0x44}},
    {PIPE_FORMAT_R8G8B8X8_UNORM, 0x11223344, {0x44, 0x33, 0x22, 0xFF}},
    {PIPE_FORMAT_B5G5R5A1_UNORM, 0x8421, {8, 8, 8, 255}},
    {PIPE_FORMAT_B4G4R4A4_UNORM, 0x1234, {34, 51, 68, 17}},
    {PIPE_FORMAT_B2G3R3_UNORM, 0x25, {36, 36, 85, 255}},
    {PIPE_FORMAT_I8_UNORM, 7, {7, 7, 7, 7}},
    {PIPE_FORMAT_A8_UNORM, 7, {0, 0, 0, 7}},
    {PIPE_FORMAT_L8_UNORM, 200, {200, 200, 200, 255}},
    {PIPE_FORMAT_L4A4_UNORM, 0x5A, {170, 170, 170, 85}},
    {PIPE_FORMAT_L16_UNORM, 0x80FF, {128, 128, 128, 255}},
    {PIPE_FORMAT_L8_SNORM, 0xFF, {0, 0, 0, 255}},
    {PIPE_FORMAT_L8_SNORM, 64, {128, 128, 128, 255}},
    {PIPE_FORMAT_L8_SNORM, 1, {2, 2, 2, 255}},
    {PIPE_FORMAT_L8A8_SNORM, 0x807F, {255, 255, 255, 0}},
    {PIPE_FORMAT_L16_SNORM, 0x0080, {1, 1, 1, 255}},
    {PIPE_FORMAT_A16_FLOAT, 0x3800, {0, 0, 0, 128}},
    {PIPE_FORMAT_A16_FLOAT, 0xBC00, {0, 0, 0, 0}},
    {PIPE_FORMAT_A16_FLOAT, 0x7E00, {0, 0, 0, 255}},
    {PIPE_FORMAT_A16_FLOAT, 0xFE00, {0, 0, 0, 0}},
    {PIPE_FORMAT_L32_FLOAT, 0x80000000u, {0, 0, 0, 255}},
    {PIPE_FORMAT_R8G8B8A8_SRGB, 0x80BC8040, {13, 55, 128, 128}},
    {PIPE_FORMAT_L8_SRGB, 188, {128, 128, 128, 255}},
    {PIPE_FORMAT_L8A8_SRGB, 0x80BC, {128, 128, 128, 128}},
    // 5- and 6-bit sRGB channels are widened by bit replication before decoding.
    {PIPE_FORMAT_B5G6R5_SRGB, (16u << 11) | (32u << 5) | 8u, {59, 57, 14, 255}},
    {PIPE_FORMAT_A8L8_SRGB, 0x80BC, {55, 55, 55, 188}},
    {PIPE_FORMAT_R8SG8SB8UX8U_NORM, 0x12FF807F, {255, 0, 255, 255}},
    {PIPE_FORMAT_R10SG10SB10SA2U_NORM, 0x900801FF, {255, 0, 128, 170}},
    {PIPE_FORMAT_R5SG5SB6U_NORM, 0xFE0F, {255, 0, 255, 255}},
    {PIPE_FORMAT_R64_FLOAT, std::bit_cast<uint64_t>(-1.0), {0, 0, 0, 255}},
    {PIPE_FORMAT_R64_FLOAT, std::bit_cast<uint64_t>(std::nan("")), {0, 0, 0, 255}},
    {PIPE_FORMAT_R64_FLOAT, std::bit_cast<uint64_t>(0.5), {128, 0, 0, 255}},
    {PIPE_FORMAT_R32_FLOAT, std::bit_cast<uint32_t>(NaN), {255, 0, 0, 255}},
    {PIPE_FORMAT_R16_SNORM, 0xFFFB, {0, 0, 0, 255}},
    {PIPE_FORMAT_R16_SNORM, 32767, {255, 0, 0, 255}},
    {PIPE_FORMAT_R16G16_USCALED, 0xFFFF0000u, {0, 255, 0, 255}},
    {PIPE_FORMAT_R16G16B16A16_UNORM, 0xFFFF00FFABCD1234ull, {0x12, 0xAB, 0x00, 0xFF}},
    {PIPE_FORMAT_R8_SNORM, 127, {255, 0, 0, 255}},
    {PIPE_FORMAT_R8_SNORM, 0x80, {0, 0, 0, 255}},
    {PIPE_FORMAT_R8G8B8A8_SSCALED, 0x640100FDu, {0, 0, 255, 255}},
    {PIPE_FORMAT_R32_FIXED, 0xFFFFFFFFu, {0, 0, 0, 255}},
    {PIPE_FORMAT_R32_FIXED, 32768, {128, 0, 0, 255}},
    {PIPE_FORMAT_R32_FIXED, 1000000, {255, 0, 0, 255}},
    {PIPE_FORMAT_R10G10B10A2_SSCALED, (0x3FDu | 1u << 20 | 3u << 30), {0, 0, 255, 0}},
    {PIPE_FORMAT_A4R4_UNORM, 0x5F, {0x55, 0, 0, 0xFF}},
    {PIPE_FORMAT_R4A4_UNORM, 0x5F, {0xFF, 0, 0, 0x55}},
    {PIPE_FORMAT_R8G8B8X8_SNORM, 0x00FF407F, {255, 128, 0, 255}},
    {PIPE_FORMAT_R16A16_SNORM, 0x40397FFF, {255, 0, 0, 128}},
    {PIPE_FORMAT_R8G8Bx_SNORM, 0x4040, {128, 128, 178, 255}},
    {PIPE_FORMAT_R8G8Bx_SNORM, 0x00FB, {0, 0, 252, 255}},
    {PIPE_FORMAT_R8G8Bx_SNORM, 0x5A5A, {180, 180, 0, 255}},
};

// NaN is unequal to itself, so an expected NaN needs its own test. Other components may differ by
// a few units in the last place, which is what EXPECT_FLOAT_EQ allows.
void expect_float4(const std::array<float, 4> &got, const std::array<float, 4> &want) {
    for (int i = 0; i < 4; ++i) {
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << i;
        } else {
            EXPECT_FLOAT_EQ(got[i], want[i]) << i;
        }
    }
}

TEST(FormatPixels, PackFloatExactBytes) {
    for (const auto &c : kPackFloat) {
        SCOPED_TRACE(D(c.f)->name);
        // The whole 64-bit word is compared, so padding must be written as zero: R8G8B8X8_UNORM
        // ignores the alpha of 0.25 and leaves its top byte clear.
        EXPECT_EQ(pack_float(c.f, c.in), c.stored);
    }
}
TEST(FormatPixels, Pack8ExactBytes) {
    for (const auto &c : kPack8) {
        SCOPED_TRACE(D(c.f)->name);
        EXPECT_EQ(pack_8(c.f, c.in), c.stored);
    }
}
TEST(FormatPixels, UnpackFloatValues) {
    for (const auto &c : kUnpackFloat) {
        SCOPED_TRACE(D(c.f)->name);
        // Two checks run here: unpack_float compares unpack with fetch bit for bit, then the
        // values are compared with the table.
        expect_float4(unpack_float(c.f, c.stored), c.out);
    }
}
TEST(FormatPixels, Unpack8Values) {
    for (const auto &c : kUnpack8) {
        SCOPED_TRACE(D(c.f)->name);
        EXPECT_EQ(unpack_8(c.f, c.stored), c.out);
    }
}

TEST(FormatPixels, PureIntegerClamps) {
    // Eight bytes can be copied for any of these formats because out starts at zero. The 16-byte
    // buffer has room for four 32-bit channels.
    auto pack_u = [](pipe_format f, std::array<uint32_t, 4> v) {
        uint8_t out[16] = {};
        D(f)->pack_rgba_uint(out, 0, v.data(), 0, 1, 1);
        uint64_t w = 0;
        memcpy(&w, out, 8);
        return w;
    };
    auto pack_s = [](pipe_format f, std::array<int32_t, 4> v) {
        uint8_t out[16] = {};
        D(f)->pack_rgba_sint(out, 0, v.data(), 0, 1, 1);
        uint64_t w = 0;
        memcpy(&w, out, 8);
        return w;
    };
    // Out-of-range integers clamp to the nearest value the channel holds instead of wrapping: -3
    // becomes 0 and 300 becomes 255 in R8_UINT.
    EXPECT_EQ(pack_s(PIPE_FORMAT_R8_UINT, {-3, 0, 0, 0}), 0u);
    EXPECT_EQ(pack_s(PIPE_FORMAT_R8_UINT, {300, 0, 0, 0}), 255u);
    EXPECT_EQ(pack_u(PIPE_FORMAT_R8_SINT, {200, 0, 0, 0}), 127u);
    // The input is unsigned, so 0xFFFFFFFF counts as a huge positive number and clamps to 127. It
    // is not taken for -1.
    EXPECT_EQ(pack_u(PIPE_FORMAT_R8_SINT, {0xFFFFFFFFu, 0, 0, 0}), 127u);
    EXPECT_EQ(pack_s(PIPE_FORMAT_R16_SINT, {-40000, 0, 0, 0}), 0x8000u);
    EXPECT_EQ(pack_s(PIPE_FORMAT_R32_UINT, {INT32_MIN, 0, 0, 0}), 0u);
    EXPECT_EQ(pack_u(PIPE_FORMAT_R32_SINT, {0x80000000u, 0, 0, 0}), 0x7FFFFFFFu);
    // Luminance takes the first component and alpha the fourth. With {7, 8, 9, 10}, L8A8 is
    // therefore 10 << 8 | 7, and the 8 and 9 are dropped.
    EXPECT_EQ(pack_u(PIPE_FORMAT_L8_UINT, {7, 8, 9, 10}), 7u);
    EXPECT_EQ(pack_u(PIPE_FORMAT_A8_UINT, {7, 8, 9, 10}), 10u);
    EXPECT_EQ(pack_u(PIPE_FORMAT_L8A8_UINT, {7, 8, 9, 10}), 0x0A07u);
    // Blue sits in the lowest bits, so 3 comes first and red ends up at bit 20. The alpha of 9
    // clamps to 3, the most that two bits hold.
    EXPECT_EQ(pack_u(PIPE_FORMAT_B10G10R10A2_UINT, {1, 2, 3, 9}), (3u | 2u << 10 | 1u << 20 | 3u << 30));
    EXPECT_EQ(pack_u(PIPE_FORMAT_R8G8B8X8_UINT, {1, 2, 3, 4}), 0x030201u);

    uint8_t in[16] = {};
    uint32_t u[4];
    int32_t s[4];
    const uint32_t big = 0x80000000u;
    memcpy(in, &big, 4);
    // Reading an unsigned channel as signed clamps as well: 0x80000000 is one more than INT32_MAX.
    // The alpha the format lacks is filled with integer 1.
    D(PIPE_FORMAT_R32_UINT)->unpack_rgba_sint(s, 0, in, 0, 1, 1);
    EXPECT_EQ(s[0], 2147483647);
    EXPECT_EQ(s[3], 1);
    // Only the first byte changes. The 0x80 left in in[3] does not matter, since R8_SINT is one
    // byte wide.
    in[0] = 0xFB;  // -5
    D(PIPE_FORMAT_R8_SINT)->unpack_rgba_uint(u, 0, in, 0, 1, 1);
    EXPECT_EQ(u[0], 0u);
    D(PIPE_FORMAT_R8_SINT)->fetch_rgba_sint(s, in, 0, 0);
    EXPECT_EQ(s[0], -5);
    EXPECT_EQ(s[3], 1);
}

TEST(FormatPixels, DepthAndStencilSlots) {
    uint8_t px[8];
    const float half = 0.5f, one = 1.0f;
    uint32_t w;
    // The 0xAB fill makes untouched bytes visible. px is not cleared between the next three packs,
    // so each expected word includes what the earlier calls left and their order matters.
    memset(px, 0xAB, sizeof px);
    // 0.5 * 0xFFFFFF is 8388607.5, which truncates to 0x7FFFFF in the low 24 bits.
    D(PIPE_FORMAT_Z24_UNORM_S8_UINT)->pack_z_float(px, 0, &half, 0, 1, 1);
    memcpy(&w, px, 4);
    EXPECT_EQ(w, 0xAB7FFFFFu);  // truncated field, stencil byte kept
    D(PIPE_FORMAT_Z24_UNORM_S8_UINT)->pack_z_float(px, 0, &one, 0, 1, 1);
    memcpy(&w, px, 4);
    EXPECT_EQ(w, 0xABFFFFFFu);
    uint8_t s = 0x12;
    // Stencil is the low byte in this layout, so 0xABFFFFFF becomes 0xABFFFF12 and the three depth
    // bytes stay.
    D(PIPE_FORMAT_S8_UINT_Z24_UNORM)->pack_s_8uint(px, 0, &s, 0, 1, 1);
    memcpy(&w, px, 4);
    EXPECT_EQ(w, 0xABFFFF12u);
    // Filling with ones shows that a format with padding clears it: the top byte goes from FF to
    // 00, unlike the stencil byte kept above.
    memset(px, 0xFF, 4);
    D(PIPE_FORMAT_Z24X8_UNORM)->pack_z_float(px, 0, &half, 0, 1, 1);
    memcpy(&w, px, 4);
    EXPECT_EQ(w, 0x007FFFFFu);
    memset(px, 0xFF, 4);
    // Here the padding is the low byte, so the same 0x7FFFFF is shifted up by eight bits.
    D(PIPE_FORMAT_X8Z24_UNORM)->pack_z_float(px, 0, &half, 0, 1, 1);
    memcpy(&w, px, 4);
    EXPECT_EQ(w, 0x7FFFFF00u);

    uint16_t z16;
    // Sixteen-bit depth rounds where the 24-bit field truncates: 0.5 * 65535 is 32767.5 and
    // becomes 32768.
    D(PIPE_FORMAT_Z16_UNORM)->pack_z_float(reinterpret_cast<uint8_t *>(&z16), 0, &half, 0, 1, 1);
    EXPECT_EQ(z16, 32768);
    z16 = 0xFFFF;
    uint32_t z32;
    float f;
    // The largest 16-bit depth must widen to the largest 32-bit one. A plain shift would give
    // 0xFFFF0000.
    D(PIPE_FORMAT_Z16_UNORM)->unpack_z_32unorm(&z32, 0, reinterpret_cast<uint8_t *>(&z16), 0, 1, 1);
    EXPECT_EQ(z32, 0xFFFFFFFFu);
    D(PIPE_FORMAT_Z16_UNORM)->unpack_z_float(&f, 0, reinterpret_cast<uint8_t *>(&z16), 0, 1, 1);
    EXPECT_EQ(f, 1.0f);
    // At 32 bits the conversion truncates again, from 2147483647.5 to 2147483647.
    D(PIPE_FORMAT_Z32_UNORM)->pack_z_float(px, 0, &half, 0, 1, 1);
    memcpy(&w, px, 4);
    EXPECT_EQ(w, 2147483647u);
    // Float depth is stored as given, with no clamp to 1.
    const float big = 1.5f;
    D(PIPE_FORMAT_Z32_FLOAT)->pack_z_float(px, 0, &big, 0, 1, 1);
    memcpy(&f, px, 4);
    EXPECT_EQ(f, 1.5f);
    // The 8-byte format keeps its stencil byte on depth writes and its depth on stencil writes.
    uint8_t p8[8] = {0, 0, 0, 0, 0x5A, 0xEE, 0xEE, 0xEE};
    // The distinct values 0x5A and 0xEE show that a depth write leaves both the stencil byte and
    // the padding after it alone.
    D(PIPE_FORMAT_Z32_FLOAT_S8X24_UINT)->pack_z_float(p8, 0, &half, 0, 1, 1);
    EXPECT_EQ(p8[4], 0x5A);
    EXPECT_EQ(p8[5], 0xEE);
    s = 9;
    D(PIPE_FORMAT_Z32_FLOAT_S8X24_UINT)->pack_s_8uint(p8, 0, &s, 0, 1, 1);
    memcpy(&f, p8, 4);
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(p8[4], 9);
    // Reads back the 0.5 written before the stencil update, converted with the same truncation as
    // Z32_UNORM.
    D(PIPE_FORMAT_Z32_FLOAT_S8X24_UINT)->unpack_z_32unorm(&z32, 0, p8, 0, 1, 1);
    EXPECT_EQ(z32, 2147483647u);
}

// Every format through every slot it has: a two-row rectangle with strides that are not
// row widths must convert without touching bytes past each row, and the 8-bit and float
// sides of one pixel must agree with its fetch.
TEST(FormatPixels, EverySlotOfEveryFormat) {
    // Both sides are multiples of the block sizes handled here, such as 4x4 and 8x1, so the
    // divisions by bw and bh leave no partial blocks. kGuard adds slack after the last row of each
    // buffer.
    constexpr unsigned W = 8, H = 8, kGuard = 64;
    for (uint32_t v = 0; v < PIPE_FORMAT_COUNT; ++v) {
        const util_format_desc *d = util_format_get_desc(static_cast<pipe_format>(v));
        if (!d) continue;
        SCOPED_TRACE(d->name);
        const unsigned bw = d->block_width, bh = d->block_height;
        // Counts one row of blocks in bytes plus an 8-byte gap. R8G8B8A8 has 8 * 4 + 8 = 40, and a
        // 4x4 format with 16-byte blocks has 2 * 16 + 8 = 40 as well.
        const unsigned stored_stride = W / bw * (d->block_bits / 8) + 8;
        std::vector<uint8_t> stored(stored_stride * (H / bh) + kGuard);
        // Since 37 is odd, the pattern runs through all 256 byte values before it repeats, and v
        // shifts it from format to format.
        for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<uint8_t>(i * 37 + v);
        // Strides are in bytes. This one is 144, or 36 floats: 32 for eight pixels and 4 of gap.
        // That is why float and integer indexing divides it by 4.
        const unsigned f_stride = W * 16 + 16;
        std::vector<float> work_f(f_stride / 4 * H + kGuard, -7.0f);
        std::vector<uint8_t> work_8(W * 4 * H + W * 4 + kGuard, 0xCD);
        std::vector<uint32_t> work_i(f_stride / 4 * H + kGuard, 0xCDCDCDCDu);
        if (d->unpack_rgba_float) d->unpack_rgba_float(work_f.data(), f_stride, stored.data(), stored_stride, W, H);
        if (d->unpack_rgba_8unorm) d->unpack_rgba_8unorm(work_8.data(), W * 4 + 4, stored.data(), stored_stride, W, H);
        if (d->unpack_rgba_uint) d->unpack_rgba_uint(work_i.data(), f_stride, stored.data(), stored_stride, W, H);
        // This writes over the unsigned result in work_i, so for formats with both slots the
        // integer packs below read what the signed unpack left.
        if (d->unpack_rgba_sint)
            d->unpack_rgba_sint(reinterpret_cast<int32_t *>(work_i.data()), f_stride, stored.data(), stored_stride, W, H);
        // Depth has one value per pixel and its rows are tight, with a stride of W * 4 bytes and
        // no gap.
        if (d->unpack_z_float) d->unpack_z_float(work_f.data(), W * 4, stored.data(), stored_stride, W, H);
        if (d->unpack_z_32unorm) d->unpack_z_32unorm(work_i.data(), W * 4, stored.data(), stored_stride, W, H);
        if (d->unpack_s_8uint) d->unpack_s_8uint(work_8.data(), W, stored.data(), stored_stride, W, H);
        // Padding past each working row stays as it was.
        if (d->unpack_rgba_float) {
            for (unsigned y = 0; y < H; ++y) {
                // Index 32 of each 36-float row is the first one past the eight pixels. It still
                // holds the -7 fill unless a row was overrun.
                EXPECT_EQ(work_f[y * f_stride / 4 + W * 4], -7.0f) << y;
            }
        }
        // Starts at zero, so a nonzero byte in the gap after a row must come from a pack. Slots of
        // the same format write over one another's pixels, and only the gaps are examined.
        std::vector<uint8_t> out(stored.size(), 0);
        if (d->pack_rgba_float) d->pack_rgba_float(out.data(), stored_stride, work_f.data(), f_stride, W, H);
        if (d->pack_rgba_8unorm) d->pack_rgba_8unorm(out.data(), stored_stride, work_8.data(), W * 4 + 4, W, H);
        if (d->pack_rgba_uint) d->pack_rgba_uint(out.data(), stored_stride, work_i.data(), f_stride, W, H);
        if (d->pack_rgba_sint)
            d->pack_rgba_sint(out.data(), stored_stride, reinterpret_cast<int32_t *>(work_i.data()), f_stride, W, H);
        if (d->pack_z_float) d->pack_z_float(out.data(), stored_stride, work_f.data(), W * 4, W, H);
        if (d->pack_z_32unorm) d->pack_z_32unorm(out.data(), stored_stride, work_i.data(), W * 4, W, H);
        if (d->pack_s_8uint) d->pack_s_8uint(out.data(), stored_stride, work_8.data(), W, W, H);
        for (unsigned y = 0; y < H / bh; ++y) {
            for (unsigned k = 0; k < 8; ++k) {
                // These are the last eight bytes of each stored row, the gap that stored_stride
                // adds.
                EXPECT_EQ(out[y * stored_stride + stored_stride - 8 + k], 0) << y;
            }
        }
        // Integer and 8-bit fetches agree with their unpacks.
        if (d->fetch_rgba_uint || d->fetch_rgba_sint) {
            uint32_t row[4 * W];
            uint32_t texel[4];
            // Points at the fourth pixel, which relies on 1x1 blocks. Its unpacked components
            // start at row + 12.
            const uint8_t *px = stored.data() + 3 * (d->block_bits / 8);
            if (d->fetch_rgba_uint) {
                d->unpack_rgba_uint(row, 0, stored.data(), 0, W, 1);
                d->fetch_rgba_uint(texel, px, 0, 0);
            } else {
                d->unpack_rgba_sint(reinterpret_cast<int32_t *>(row), 0, stored.data(), 0, W, 1);
                d->fetch_rgba_sint(reinterpret_cast<int32_t *>(texel), px, 0, 0);
            }
            EXPECT_EQ(memcmp(texel, row + 12, 16), 0);
        }
        // Signed RGTC formats are left out. A name containing SNORM excludes a format even if
        // util_format_test_snorm does not.
        if (d->fetch_rgba_8unorm && d->layout == UTIL_FORMAT_LAYOUT_RGTC && d->unpack_rgba_8unorm &&
            !util_format_test_snorm(d->format) && strstr(d->name, "SNORM") == nullptr) {
            // Unpacks again with tight rows, so that pixel (6, 5) starts at byte 5 * 32 + 24.
            d->unpack_rgba_8unorm(work_8.data(), W * 4, stored.data(), stored_stride, W, H);
            uint8_t texel[4];
            // Row 5 lies in the second row of 4x4 blocks, so the pointer moves one stride and y
            // becomes 1. x is passed whole, and the fetch finds the block along the row itself.
            d->fetch_rgba_8unorm(texel, stored.data() + stored_stride, 6, 5 % 4);
            EXPECT_EQ(memcmp(texel, &work_8[5 * W * 4 + 6 * 4], 4), 0);
        }
        // Fetches agree with the unpacked rectangle (plain formats, RGTC, LATC and ETC1).
        const bool fetch_checked = d->layout == UTIL_FORMAT_LAYOUT_PLAIN || d->layout == UTIL_FORMAT_LAYOUT_RGTC ||
                                   v == PIPE_FORMAT_ETC1_RGB8;
        if (fetch_checked && d->fetch_rgba_float) {
            d->unpack_rgba_float(work_f.data(), f_stride, stored.data(), stored_stride, W, H);
            // Pixel (5, 6) falls in the second block in both directions for 4x4 formats, at
            // position (1, 2) inside it.
            const unsigned x = 5, y = 6;
            const uint8_t *row = stored.data() + (y / bh) * stored_stride;
            float texel[4];
            // The fetch takes its pointer in three ways. For 1x1 formats it points at the pixel
            // and the coordinates do not matter. For ETC1 it points at the 8-byte block, with both
            // coordinates inside the block. For the other block formats it points at the block
            // row, with x counted from the start of the row.
            if (bw == 1) {
                d->fetch_rgba_float(texel, row + x * (d->block_bits / 8), 0, 0);
            } else if (v == PIPE_FORMAT_ETC1_RGB8) {
                d->fetch_rgba_float(texel, row + (x / 4) * 8, x % 4, y % 4);
            } else {
                d->fetch_rgba_float(texel, row, x, y % 4);
            }
            for (int c = 0; c < 4; ++c) {
                const float want = work_f[y * f_stride / 4 + 4 * x + c];
                // The byte pattern can decode to NaN in float formats, and a NaN would fail an
                // equality check against itself.
                if (!std::isnan(want)) {
                    EXPECT_EQ(texel[c], want) << c;
                }
            }
        }
    }
}

TEST(FormatPixels, RowWalkAndStrides) {
    // A float stride of 66 bytes advances by 16 floats; width 0 touches nothing.
    const uint8_t src[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    float dst[40];
    for (float &f : dst) f = -1.0f;
    D(PIPE_FORMAT_R8G8B8A8_UNORM)->unpack_rgba_float(dst, 66, src, 4, 1, 2);
    // The second source row starts at byte 4 with red 50, so 50/255 must land at float 16.
    EXPECT_FLOAT_EQ(dst[16], util_format_get_desc(PIPE_FORMAT_R8_UNORM) ? 50 * (1.0f / 255) : 0);
    // Float 4 is the first one after the single pixel of row 0 and stays as it was filled.
    EXPECT_EQ(dst[4], -1.0f);
    uint8_t none[4] = {1, 2, 3, 4};
    // A rectangle with no columns or no rows must write nothing, even when the other dimension is
    // 5.
    D(PIPE_FORMAT_R8G8B8A8_UNORM)->pack_rgba_float(none, 4, dst, 16, 0, 5);
    D(PIPE_FORMAT_R8G8B8A8_UNORM)->pack_rgba_float(none, 4, dst, 16, 5, 0);
    EXPECT_EQ(none[0], 1);
    // R8G8B8_UNORM writes exactly three bytes per pixel.
    uint8_t three[7] = {9, 9, 9, 9, 9, 9, 9};
    const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    D(PIPE_FORMAT_R8G8B8_UNORM)->pack_rgba_8unorm(three, 0, rgba, 0, 2, 1);
    // Byte 3 is the red of the second pixel, which shows that the alpha value 4 was skipped. Byte
    // 6 lies past the two pixels.
    EXPECT_EQ(three[3], 5);
    EXPECT_EQ(three[6], 9);
}

// Rows of RGBA16F pixels pack each channel by the half encode (ties away from zero, the largest
// half for finite values past it, infinities and NaN kept), two pixels at a time and an odd one
// at the end, from a float stride with a gap, into rows whose bytes past the width stay as
// they were.
TEST(FormatPixels, HalfRowsPackEveryChannel) {
    // An odd width exercises both the pairs and the single pixel left over. SRC counts floats, 23
    // a row, while DST counts bytes, 46 a row, so only SRC is multiplied by 4 in the call.
    constexpr unsigned W = 5, H = 2, SRC = 4 * W + 3, DST = 8 * W + 6;
    const float specials[] = {1.0f, -0.0f, 0.1f, 65519.0f, 65520.0f, 1e9f, -1e9f, 2049.0f, 1.00048828125f,
                              std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 0x1p-24f,
                              0x1p-25f, -3.5f};
    std::vector<float> src(SRC * H);
    // The 14 special values repeat through the rows. Since 14 is not a multiple of 4, a value
    // returns in another channel: 1.0 is in channel 0 at the start and in channel 2 at index 14.
    for (size_t k = 0; k < src.size(); ++k) src[k] = specials[k % (sizeof specials / sizeof specials[0])];
    std::vector<uint8_t> dst(DST * H, 0xA5);
    D(PIPE_FORMAT_R16G16B16A16_FLOAT)->pack_rgba_float(dst.data(), DST, src.data(), SRC * 4, W, H);
    for (unsigned y = 0; y < H; ++y) {
        for (unsigned x = 0; x < W; ++x)
            for (unsigned c = 0; c < 4; ++c) {
                uint16_t got;
                memcpy(&got, &dst[y * DST + 8 * x + 2 * c], 2);
                // The expected half comes from util_half_encode on the same float, so this ties
                // the row routine to the single-value one and sets no encodings of its own.
                EXPECT_EQ(got, util_half_encode(src[y * SRC + 4 * x + c])) << x << "," << y << " channel " << c;
            }
        // Bytes 40 to 45 of each row are the gap and must keep their fill.
        for (unsigned b = 8 * W; b < DST; ++b) EXPECT_EQ(dst[y * DST + b], 0xA5) << b;
    }
}

TEST(FormatPixels, SubsampledFormats) {
    const uint8_t white_black[8] = {255, 255, 255, 255, 0, 0, 0, 255};
    uint8_t blk[8] = {};
    // A block holds two pixels that share their chroma. White and black give luma 235 and 16, the
    // ends of the video range, and both chroma bytes are the neutral 128.
    D(PIPE_FORMAT_UYVY)->pack_rgba_8unorm(blk, 0, white_black, 0, 2, 1);
    EXPECT_EQ(blk[0], 128);
    EXPECT_EQ(blk[1], 235);
    EXPECT_EQ(blk[2], 128);
    EXPECT_EQ(blk[3], 16);
    // Width 3: the second block comes from pixel 2 alone, pixel 1's own byte set to 0.
    const uint8_t px3[12] = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0};
    D(PIPE_FORMAT_R8G8_B8G8_UNORM)->pack_rgba_8unorm(blk, 0, px3, 0, 3, 1);
    // Red is shared by pixels 0 and 1, so it is their average, (10 + 40) / 2 = 25, while green
    // stays separate for each pixel.
    EXPECT_EQ(blk[0], 25);
    EXPECT_EQ(blk[1], 20);
    EXPECT_EQ(blk[4], 70);
    EXPECT_EQ(blk[5], 80);
    EXPECT_EQ(blk[6], 90);
    EXPECT_EQ(blk[7], 0);
    D(PIPE_FORMAT_G8R8_G8B8_UNORM)->pack_rgba_8unorm(blk, 0, px3, 0, 3, 1);
    // Green comes first in this layout, so the missing pixel's own byte is the third of the second
    // block.
    EXPECT_EQ(blk[6], 0);
    const uint8_t yuyv[4] = {16, 128, 235, 128};
    float f[8];
    D(PIPE_FORMAT_YUYV)->fetch_rgba_float(f, yuyv, 0, 0);
    // Luma 16 with neutral chroma is black, and alpha, which the format does not store, reads as
    // 1.
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[3], 1.0f);
    uint8_t rgb[8];
    D(PIPE_FORMAT_YUYV)->unpack_rgba_8unorm(rgb, 0, yuyv, 0, 2, 1);
    // The second pixel has luma 235, which expands to full 255.
    EXPECT_EQ(rgb[4], 255);
    EXPECT_EQ(rgb[0], 0);
    const float nan_px[8] = {NaN, 0, 0, 1, 1, 1, 1, 1};
    // The NaN red is treated as 0, so the block gets the luma and chroma of black. A width of 1
    // also covers a block with just one source pixel.
    D(PIPE_FORMAT_YUYV)->pack_rgba_float(blk, 0, nan_px, 0, 1, 1);
    EXPECT_EQ(blk[0], 16);
    EXPECT_EQ(blk[1], 128);
    EXPECT_EQ(blk[3], 128);
    // Empty entries leave the destination untouched.
    uint8_t untouched[16];
    memset(untouched, 0x77, sizeof untouched);
    const float any[16] = {};
    // These two formats have a pack slot that can be called but writes nothing, so a caller that
    // only tests the slot for null gets no output and no error.
    D(PIPE_FORMAT_NV12)->pack_rgba_float(untouched, 0, any, 0, 1, 1);
    D(PIPE_FORMAT_ETC2_RGB8)->pack_rgba_float(untouched, 0, any, 0, 4, 4);
    EXPECT_EQ(untouched[0], 0x77);
}

}  // namespace
