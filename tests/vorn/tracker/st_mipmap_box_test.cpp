// Tests of the CPU box filter of halving mipmap levels: the formats it takes, every half float
// through the vector steps, and the vector steps against the one-texel tail on any bits, on
// this processor, on it without AVX2 and on one reporting no features (no F16C).
#include "vorn/tracker/st_mipmap_box.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "pipe/format/u_format.h"
#include "pipe/format/u_format_conv.h"
#include "pipe/util/cpu_test_util.h"

namespace {

// This processor without AVX2 (leaf 7's bit 5 cleared): F16C steps of four lanes.
const util_cpuid_source *without_avx2() {
    static const util_cpuid_source source{
        [](const util_cpuid_source *, uint32_t leaf, uint32_t subleaf) {
            const util_cpuid_source *native = util_native_cpuid_source();
            util_cpuid_regs r = native->cpuid(native, leaf, subleaf);
            if (leaf == 7) r.ebx &= ~(1u << 5);
            return r;
        },
        [](const util_cpuid_source *, uint32_t index) {
            return util_native_cpuid_source()->xgetbv(util_native_cpuid_source(), index);
        },
        [](const util_cpuid_source *) { return int32_t{1}; }};
    return &source;
}

const util_cpuid_source *const kCpus[] = {util_native_cpuid_source(), without_avx2(), featureless_cpuid_source()};

const char *cpu_name(const util_cpuid_source *cpu) {
    return cpu == kCpus[0] ? "" : cpu == kCpus[1] ? " (without AVX2)" : " (featureless)";
}

TEST(StMipmapBox, FormatsTakenAndLeft) {
    const struct {
        pipe_format format;
        st_box_kind kind;
        uint32_t texel_bytes;
    } cases[] = {
        {PIPE_FORMAT_R16G16B16A16_FLOAT, st_box_kind::half, 8},   {PIPE_FORMAT_R16G16B16_FLOAT, st_box_kind::half, 6},
        {PIPE_FORMAT_R16G16B16X16_FLOAT, st_box_kind::half, 8},   {PIPE_FORMAT_R16_FLOAT, st_box_kind::half, 2},
        {PIPE_FORMAT_R32G32B32A32_FLOAT, st_box_kind::float32, 16}, {PIPE_FORMAT_R32G32B32_FLOAT, st_box_kind::float32, 12},
        {PIPE_FORMAT_R16G16B16A16_UNORM, st_box_kind::unorm16, 8}, {PIPE_FORMAT_L16_UNORM, st_box_kind::unorm16, 2},
        {PIPE_FORMAT_R8_UNORM, st_box_kind::unorm8, 1},           {PIPE_FORMAT_B8G8R8X8_UNORM, st_box_kind::unorm8, 4},
        {PIPE_FORMAT_R8G8B8A8_SRGB, st_box_kind::unorm8, 4},      {PIPE_FORMAT_L8A8_SRGB, st_box_kind::unorm8, 2},
        // Signed and integer codes, packed fields and compressed blocks are not averaged code by
        // code here.
        {PIPE_FORMAT_DXT1_SRGBA, st_box_kind::none, 0},           {PIPE_FORMAT_B5G6R5_SRGB, st_box_kind::none, 0},
        {PIPE_FORMAT_R16G16B16A16_SNORM, st_box_kind::none, 0},
        {PIPE_FORMAT_R32G32B32A32_UINT, st_box_kind::none, 0},    {PIPE_FORMAT_B5G6R5_UNORM, st_box_kind::none, 0},
        {PIPE_FORMAT_R10G10B10A2_UNORM, st_box_kind::none, 0},    {PIPE_FORMAT_Z24_UNORM_S8_UINT, st_box_kind::none, 0},
    };
    for (const auto &c : cases) {
        const st_box_format f = st_box_format_of(c.format);
        EXPECT_EQ(f.kind, c.kind) << util_format_get_desc(c.format)->name;
        if (c.kind != st_box_kind::none) {
            EXPECT_EQ(f.texel_bytes, c.texel_bytes) << util_format_get_desc(c.format)->name;
        }
    }
    // sRGB colour bytes, not alpha: RGBA, then luminance and alpha.
    const st_box_format srgb = st_box_format_of(PIPE_FORMAT_R8G8B8A8_SRGB), la = st_box_format_of(PIPE_FORMAT_L8A8_SRGB);
    EXPECT_EQ(std::vector<uint8_t>(srgb.srgb, srgb.srgb + 4), (std::vector<uint8_t>{1, 1, 1, 0}));
    EXPECT_EQ(std::vector<uint8_t>(la.srgb, la.srgb + 2), (std::vector<uint8_t>{1, 0}));
    // Padding is written as the packer writes it (zero bits), whatever the texels above hold.
    const st_box_format x = st_box_format_of(PIPE_FORMAT_R16G16B16X16_FLOAT);
    const uint16_t src[2][4] = {{0x3c00, 0x4000, 0x4200, 0x7777}, {0x3c00, 0x4000, 0x4200, 0x5555}};
    uint16_t out[4] = {1, 1, 1, 1};
    st_box_level(reinterpret_cast<uint8_t *>(out), 8, reinterpret_cast<const uint8_t *>(src), 16, 2, 1, 1, 1, x);
    EXPECT_EQ(out[0], 0x3c00);
    EXPECT_EQ(out[1], 0x4000);
    EXPECT_EQ(out[2], 0x4200);
    EXPECT_EQ(out[3], 0);
}

// Four equal taps give the tap back for every half but NaNs, which give the packer's NaN. One
// output row a sign and exponent, so that rows of normal halves take the conversion's steps and
// the others the packer's.
TEST(StMipmapBox, EveryHalfIsItsOwnMean) {
    const st_box_format f = st_box_format_of(PIPE_FORMAT_R16G16B16A16_FLOAT);
    // Output texel t of row g holds the halves g x 1024 + 4t + c in its elements c; it reads
    // texels 2t and 2t + 1 of source rows 2g and 2g + 1.
    const uint32_t w = 1024 / 4, rows = 64;
    std::vector<uint16_t> src(size_t{2} * rows * 2 * w * 4), out(size_t{rows} * w * 4);
    for (uint32_t g = 0; g < rows; ++g)
        for (uint32_t t = 0; t < w; ++t)
            for (uint32_t c = 0; c < 4; ++c)
                for (uint32_t row = 0; row < 2; ++row)
                    for (uint32_t k = 0; k < 2; ++k)
                        src[((size_t{2} * g + row) * 2 * w + 2 * t + k) * 4 + c] = uint16_t(g * 1024 + 4 * t + c);
    for (const util_cpuid_source *cpu : kCpus) {
        util_cpu_features_reset_for_testing(cpu);
        st_box_level(reinterpret_cast<uint8_t *>(out.data()), size_t{w} * 8, reinterpret_cast<const uint8_t *>(src.data()),
                     size_t{w} * 16, 2 * w, 2 * rows, w, rows, f);
        int wrong = 0;
        for (uint32_t h = 0; h < 65536 && wrong < 8; ++h) {
            const bool nan = (h & 0x7c00) == 0x7c00 && (h & 0x3ff) != 0;
            const uint16_t want = nan ? uint16_t((h & 0x8000) | 0x7e00) : uint16_t(h);
            if (out[h] != want) {
                ++wrong;
                ADD_FAILURE() << std::hex << "half " << h << " gave " << out[h] << cpu_name(cpu);
            }
        }
    }
    util_cpu_features_reset_for_testing(util_native_cpuid_source());
}

// Means exactly halfway between two halves, for every half h of either sign, denormals
// included: taps h, h, h and h + 2 units (in one binade) average to h + 1/2 unit, which the
// packer's rounding takes away from zero, to h + 1.
TEST(StMipmapBox, TiesOfEveryBinadeGoAwayFromZero) {
    const st_box_format f = st_box_format_of(PIPE_FORMAT_R16_FLOAT);
    // One output row a sign and binade (the normal ones take the conversion's steps).
    const uint32_t w = 1022, rows = 62;
    std::vector<uint16_t> src(size_t{2} * rows * 2 * w), out(size_t{rows} * w), want(out.size());
    for (uint32_t g = 0; g < rows; ++g)
        for (uint32_t m = 0; m < w; ++m) {
            const uint16_t h = uint16_t((g & 1) << 15 | (g / 2) << 10 | m);
            uint16_t *top = &src[(size_t{2} * g) * 2 * w + 2 * m], *bottom = top + 2 * w;
            top[0] = top[1] = bottom[0] = h;
            bottom[1] = uint16_t(h + 2);
            want[size_t{g} * w + m] = uint16_t(h + 1);
        }
    for (const util_cpuid_source *cpu : kCpus) {
        util_cpu_features_reset_for_testing(cpu);
        st_box_level(reinterpret_cast<uint8_t *>(out.data()), size_t{w} * 2, reinterpret_cast<const uint8_t *>(src.data()),
                     size_t{w} * 4, 2 * w, 2 * rows, w, rows, f);
        int wrong = 0;
        for (size_t i = 0; i < out.size() && wrong < 8; ++i)
            if (out[i] != want[i]) {
                ++wrong;
                ADD_FAILURE() << std::hex << "ties at " << want[i] - 1 << " gave " << out[i] << cpu_name(cpu);
            }
    }
    util_cpu_features_reset_for_testing(util_native_cpuid_source());
}

bool float_nan(const uint8_t *p, st_box_kind k) {
    if (k == st_box_kind::half) {
        uint16_t h;
        memcpy(&h, p, 2);
        return (h & 0x7c00) == 0x7c00 && (h & 0x3ff) != 0;
    }
    uint32_t b;
    memcpy(&b, p, 4);
    return k == st_box_kind::float32 && (b & 0x7f800000u) == 0x7f800000u && (b & 0x7fffff) != 0;
}

// Rows of any bits (NaNs, infinities, denormals and all) through whole rows and through one
// output texel at a time: the same values (NaNs only as NaNs, their payloads aside); a step of
// sixteen output bytes leaves a tail for every width used (sixteen-byte texels have none).
TEST(StMipmapBox, VectorStepsAgreeWithTheTail) {
    const pipe_format formats[] = {PIPE_FORMAT_R16G16B16A16_FLOAT, PIPE_FORMAT_R16G16_FLOAT,  PIPE_FORMAT_R16_FLOAT,
                                   PIPE_FORMAT_R16G16B16X16_FLOAT, PIPE_FORMAT_R32G32B32A32_FLOAT, PIPE_FORMAT_R32G32_FLOAT,
                                   PIPE_FORMAT_R32_FLOAT,          PIPE_FORMAT_R16G16B16A16_UNORM, PIPE_FORMAT_R16G16_UNORM,
                                   PIPE_FORMAT_R16_UNORM,          PIPE_FORMAT_R8_UNORM,           PIPE_FORMAT_R8G8_UNORM,
                                   PIPE_FORMAT_R8G8B8A8_UNORM,     PIPE_FORMAT_B8G8R8X8_UNORM};
    uint32_t seed = 12345;
    for (const util_cpuid_source *cpu : kCpus) {
        util_cpu_features_reset_for_testing(cpu);
        for (const pipe_format format : formats) {
            const st_box_format f = st_box_format_of(format);
            ASSERT_NE(f.kind, st_box_kind::none) << util_format_get_desc(format)->name;
            const uint32_t tb = f.texel_bytes;
            if (tb == 16) continue;
            for (const uint32_t width : {1u, 3u, 17u, 40u}) {
                const size_t src_stride = size_t{2} * width * tb + 5, dst_stride = size_t{width} * tb + 3;
                std::vector<uint8_t> src(src_stride * 4), whole(dst_stride * 2, 0xcd), single(dst_stride * 2, 0xcd);
                for (uint8_t &b : src) seed = seed * 1664525u + 1013904223u, b = uint8_t(seed >> 24);
                st_box_level(whole.data(), dst_stride, src.data(), src_stride, 2 * width, 4, width, 2, f);
                for (uint32_t y = 0; y < 2; ++y)
                    for (uint32_t x = 0; x < width; ++x)
                        st_box_level(single.data() + y * dst_stride + size_t{x} * tb, dst_stride,
                                     src.data() + 2 * y * src_stride + size_t{x} * 2 * tb, src_stride, 2, 2, 1, 1, f);
                const size_t elem = f.kind == st_box_kind::unorm8 ? 1 : f.kind == st_box_kind::float32 ? 4 : 2;
                for (uint32_t y = 0; y < 2; ++y)
                    for (size_t i = 0; i < size_t{width} * tb; i += elem) {
                        const uint8_t *a = &whole[y * dst_stride + i], *b = &single[y * dst_stride + i];
                        if (float_nan(a, f.kind) && float_nan(b, f.kind)) continue;
                        EXPECT_EQ(memcmp(a, b, elem), 0) << util_format_get_desc(format)->name << " width " << width
                                                         << " row " << y << " byte " << i
                                                         << cpu_name(cpu);
                    }
                // Nothing past the row's texels is written.
                for (uint32_t y = 0; y < 2; ++y)
                    for (size_t i = size_t{width} * tb; i < dst_stride; ++i) EXPECT_EQ(whole[y * dst_stride + i], 0xcd);
            }
        }
    }
    util_cpu_features_reset_for_testing(util_native_cpuid_source());
}

}  // namespace
