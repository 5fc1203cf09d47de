// Slot routines of the non-plain formats: subsampled, packed-float and special plain
// formats, S3TC, RGTC and LATC, ETC1, and the empty routines of unconverted formats.
// Each family is one template instantiated in its own source file.
#pragma once
#include <stdint.h>

// The six colour slots every family provides (the 8-bit fetch only where the table uses it).
#define UTIL_FORMAT_COLOR_SLOTS                                                                  \
    static void unpack_rgba_8unorm(uint8_t *dst, unsigned dst_stride, const uint8_t *src,       \
                                   unsigned src_stride, unsigned width, unsigned height);       \
    static void pack_rgba_8unorm(uint8_t *dst, unsigned dst_stride, const uint8_t *src,         \
                                 unsigned src_stride, unsigned width, unsigned height);         \
    static void fetch_rgba_8unorm(uint8_t *dst, const uint8_t *src, unsigned i, unsigned j);    \
    static void unpack_rgba_float(float *dst, unsigned dst_stride, const uint8_t *src,          \
                                  unsigned src_stride, unsigned width, unsigned height);        \
    static void pack_rgba_float(uint8_t *dst, unsigned dst_stride, const float *src,            \
                                unsigned src_stride, unsigned width, unsigned height);          \
    static void fetch_rgba_float(float *dst, const uint8_t *src, unsigned i, unsigned j);

enum class subsampled_kind { uyvy, yuyv, r8g8_b8g8, g8r8_g8b8 };
enum class s3tc_kind { dxt1_rgb, dxt1_rgba, dxt3_rgba, dxt5_rgba };
enum class rgtc_kind {
    rgtc1_unorm, rgtc1_snorm, rgtc2_unorm, rgtc2_snorm,
    latc1_unorm, latc1_snorm, latc2_unorm, latc2_snorm,
};

template <subsampled_kind K>
struct util_subsampled_ops {
    UTIL_FORMAT_COLOR_SLOTS
};
template <s3tc_kind K, bool srgb>
struct util_s3tc_ops {
    UTIL_FORMAT_COLOR_SLOTS
};
template <rgtc_kind K>
struct util_rgtc_ops {
    UTIL_FORMAT_COLOR_SLOTS
};
// Routines that return at once and leave their destination as it was.
struct util_empty_ops {
    UTIL_FORMAT_COLOR_SLOTS
};
struct util_etc1_ops {
    UTIL_FORMAT_COLOR_SLOTS
};
struct util_r11g11b10_ops {
    UTIL_FORMAT_COLOR_SLOTS
};
struct util_r9g9b9e5_ops {
    UTIL_FORMAT_COLOR_SLOTS
};
struct util_r8g8bx_ops {
    UTIL_FORMAT_COLOR_SLOTS
};

extern template struct util_subsampled_ops<subsampled_kind::uyvy>;
extern template struct util_subsampled_ops<subsampled_kind::yuyv>;
extern template struct util_subsampled_ops<subsampled_kind::r8g8_b8g8>;
extern template struct util_subsampled_ops<subsampled_kind::g8r8_g8b8>;
extern template struct util_s3tc_ops<s3tc_kind::dxt1_rgb, false>;
extern template struct util_s3tc_ops<s3tc_kind::dxt1_rgba, false>;
extern template struct util_s3tc_ops<s3tc_kind::dxt3_rgba, false>;
extern template struct util_s3tc_ops<s3tc_kind::dxt5_rgba, false>;
extern template struct util_s3tc_ops<s3tc_kind::dxt1_rgb, true>;
extern template struct util_s3tc_ops<s3tc_kind::dxt1_rgba, true>;
extern template struct util_s3tc_ops<s3tc_kind::dxt3_rgba, true>;
extern template struct util_s3tc_ops<s3tc_kind::dxt5_rgba, true>;
extern template struct util_rgtc_ops<rgtc_kind::rgtc1_unorm>;
extern template struct util_rgtc_ops<rgtc_kind::rgtc1_snorm>;
extern template struct util_rgtc_ops<rgtc_kind::rgtc2_unorm>;
extern template struct util_rgtc_ops<rgtc_kind::rgtc2_snorm>;
extern template struct util_rgtc_ops<rgtc_kind::latc1_unorm>;
extern template struct util_rgtc_ops<rgtc_kind::latc1_snorm>;
extern template struct util_rgtc_ops<rgtc_kind::latc2_unorm>;
extern template struct util_rgtc_ops<rgtc_kind::latc2_snorm>;
