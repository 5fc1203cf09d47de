// Pipe format descriptions: the util_format_desc record, its lookup and the format queries.
#pragma once
#include <stdint.h>

#include "pipe/format/u_format_enum.h"  // generated: enum pipe_format

enum util_format_layout_kind : uint32_t {
    UTIL_FORMAT_LAYOUT_PLAIN = 0,
    UTIL_FORMAT_LAYOUT_SUBSAMPLED = 3,
    UTIL_FORMAT_LAYOUT_S3TC = 4,
    UTIL_FORMAT_LAYOUT_RGTC = 5,
    UTIL_FORMAT_LAYOUT_ETC = 6,
    UTIL_FORMAT_LAYOUT_BPTC = 7,
    UTIL_FORMAT_LAYOUT_OTHER = 8,
};

enum util_format_channel_kind : uint32_t {
    UTIL_FORMAT_TYPE_VOID = 0,
    UTIL_FORMAT_TYPE_UNSIGNED = 1,
    UTIL_FORMAT_TYPE_SIGNED = 2,
    UTIL_FORMAT_TYPE_FIXED = 3,
    UTIL_FORMAT_TYPE_FLOAT = 4,
};

// One 32-bit word: kind, normalized, pure integer, width and lowest bit in the block.
struct util_format_channel_desc {
    uint32_t type : 5;
    uint32_t normalized : 1;
    uint32_t pure_integer : 1;
    uint32_t size : 9;
    uint32_t shift : 16;
};
static_assert(sizeof(util_format_channel_desc) == 4);

enum util_format_swizzle_sel : uint8_t {
    UTIL_FORMAT_SWIZZLE_X = 0,
    UTIL_FORMAT_SWIZZLE_Y = 1,
    UTIL_FORMAT_SWIZZLE_Z = 2,
    UTIL_FORMAT_SWIZZLE_W = 3,
    UTIL_FORMAT_SWIZZLE_0 = 4,
    UTIL_FORMAT_SWIZZLE_1 = 5,
    UTIL_FORMAT_SWIZZLE_NONE = 6,
};

enum util_format_color_space : uint32_t {
    UTIL_FORMAT_COLORSPACE_RGB = 0,
    UTIL_FORMAT_COLORSPACE_SRGB = 1,
    UTIL_FORMAT_COLORSPACE_YUV = 2,
    UTIL_FORMAT_COLORSPACE_ZS = 3,
};

// Slot signatures. Strides are bytes between row starts; rows of 32-bit elements advance by
// the stride divided by 4. Stored rows are block rows.
using util_unpack_8unorm_fn = void (*)(uint8_t *dst, unsigned dst_stride, const uint8_t *src,
                                       unsigned src_stride, unsigned width, unsigned height);
using util_pack_8unorm_fn = void (*)(uint8_t *dst, unsigned dst_stride, const uint8_t *src,
                                     unsigned src_stride, unsigned width, unsigned height);
using util_fetch_8unorm_fn = void (*)(uint8_t *dst, const uint8_t *src, unsigned i, unsigned j);
using util_unpack_float_fn = void (*)(float *dst, unsigned dst_stride, const uint8_t *src,
                                      unsigned src_stride, unsigned width, unsigned height);
using util_pack_float_fn = void (*)(uint8_t *dst, unsigned dst_stride, const float *src,
                                    unsigned src_stride, unsigned width, unsigned height);
using util_fetch_float_fn = void (*)(float *dst, const uint8_t *src, unsigned i, unsigned j);
using util_unpack_z32_fn = void (*)(uint32_t *dst, unsigned dst_stride, const uint8_t *src,
                                    unsigned src_stride, unsigned width, unsigned height);
using util_pack_z32_fn = void (*)(uint8_t *dst, unsigned dst_stride, const uint32_t *src,
                                  unsigned src_stride, unsigned width, unsigned height);
using util_unpack_zf_fn = util_unpack_float_fn;
using util_pack_zf_fn = util_pack_float_fn;
using util_unpack_s8_fn = util_unpack_8unorm_fn;
using util_pack_s8_fn = util_pack_8unorm_fn;
using util_unpack_uint_fn = void (*)(uint32_t *dst, unsigned dst_stride, const uint8_t *src,
                                     unsigned src_stride, unsigned width, unsigned height);
using util_pack_uint_fn = void (*)(uint8_t *dst, unsigned dst_stride, const uint32_t *src,
                                   unsigned src_stride, unsigned width, unsigned height);
using util_unpack_sint_fn = void (*)(int32_t *dst, unsigned dst_stride, const uint8_t *src,
                                     unsigned src_stride, unsigned width, unsigned height);
using util_pack_sint_fn = void (*)(uint8_t *dst, unsigned dst_stride, const int32_t *src,
                                   unsigned src_stride, unsigned width, unsigned height);
using util_fetch_uint_fn = void (*)(uint32_t *dst, const uint8_t *src, unsigned i, unsigned j);
using util_fetch_sint_fn = void (*)(int32_t *dst, const uint8_t *src, unsigned i, unsigned j);

struct util_format_desc {
    pipe_format format;
    const char *name;
    const char *short_name;
    uint32_t block_width;
    uint32_t block_height;
    uint32_t block_bits;
    util_format_layout_kind layout;
    uint32_t nr_channels : 3;
    uint32_t is_array : 1;
    uint32_t is_bitmask : 1;
    uint32_t is_mixed : 1;
    util_format_channel_desc channel[4];
    uint8_t swizzle[4];
    util_format_color_space colorspace;
    // A null slot: the format does not support that conversion.
    util_unpack_8unorm_fn unpack_rgba_8unorm;
    util_pack_8unorm_fn pack_rgba_8unorm;
    util_fetch_8unorm_fn fetch_rgba_8unorm;
    util_unpack_float_fn unpack_rgba_float;
    util_pack_float_fn pack_rgba_float;
    util_fetch_float_fn fetch_rgba_float;
    util_unpack_z32_fn unpack_z_32unorm;
    util_pack_z32_fn pack_z_32unorm;
    util_unpack_zf_fn unpack_z_float;
    util_pack_zf_fn pack_z_float;
    util_unpack_s8_fn unpack_s_8uint;
    util_pack_s8_fn pack_s_8uint;
    util_unpack_uint_fn unpack_rgba_uint;
    util_pack_uint_fn pack_rgba_uint;
    util_unpack_sint_fn unpack_rgba_sint;
    util_pack_sint_fn pack_rgba_sint;
    util_fetch_uint_fn fetch_rgba_uint;
    util_fetch_sint_fn fetch_rgba_sint;
};

// The description of a format, or null for the reserved values and values past the end.
const util_format_desc *util_format_get_desc(pipe_format format);

// Bytes of one block (at least 1); 1 for a value without a description.
unsigned util_format_get_blocksize(pipe_format format);

// Predicates: false for a value without a description.
bool util_format_test_float(pipe_format format);
bool util_format_test_pure_integer(pipe_format format);
bool util_format_test_pure_uint(pipe_format format);
bool util_format_test_pure_sint(pipe_format format);
bool util_format_test_snorm(pipe_format format);
bool util_format_test_has_alpha(pipe_format format);
bool util_format_test_luminance(pipe_format format);
bool util_format_test_luminance_alpha(pipe_format format);
bool util_format_test_intensity(pipe_format format);
bool util_format_test_alpha(pipe_format format);
bool util_format_test_subsampled_422(pipe_format format);
bool util_format_test_depth_or_stencil(pipe_format format);
// May a resource of this format with these bind flags exist (true for undescribed values).
bool util_format_test_supported(pipe_format format, uint32_t bind);

double util_format_min_resolvable_depth(const util_format_desc *desc);
bool util_format_bits_compatible(const util_format_desc *src, const util_format_desc *dst);
bool util_format_test_fits_unorm8(const util_format_desc *desc);

// Rectangle operations through one slot; the stored side starts x blocks across and y
// stored rows down. The caller passes a format that has the slot.
void util_format_read_rgba_float(pipe_format format, float *dst, unsigned dst_stride,
                                 const void *src, unsigned src_stride, unsigned x, unsigned y,
                                 unsigned w, unsigned h);
void util_format_write_rgba_float(pipe_format format, const float *src, unsigned src_stride,
                                  void *dst, unsigned dst_stride, unsigned x, unsigned y,
                                  unsigned w, unsigned h);
void util_format_read_rgba_8unorm(pipe_format format, uint8_t *dst, unsigned dst_stride,
                                  const void *src, unsigned src_stride, unsigned x, unsigned y,
                                  unsigned w, unsigned h);
void util_format_write_rgba_8unorm(pipe_format format, const uint8_t *src, unsigned src_stride,
                                   void *dst, unsigned dst_stride, unsigned x, unsigned y,
                                   unsigned w, unsigned h);
void util_format_read_rgba_uint(pipe_format format, uint32_t *dst, unsigned dst_stride,
                                const void *src, unsigned src_stride, unsigned x, unsigned y,
                                unsigned w, unsigned h);
void util_format_write_rgba_uint(pipe_format format, const uint32_t *src, unsigned src_stride,
                                 void *dst, unsigned dst_stride, unsigned x, unsigned y,
                                 unsigned w, unsigned h);
void util_format_read_rgba_sint(pipe_format format, int32_t *dst, unsigned dst_stride,
                                const void *src, unsigned src_stride, unsigned x, unsigned y,
                                unsigned w, unsigned h);
void util_format_write_rgba_sint(pipe_format format, const int32_t *src, unsigned src_stride,
                                 void *dst, unsigned dst_stride, unsigned x, unsigned y,
                                 unsigned w, unsigned h);

// Converts a rectangle between two formats; false when the pair cannot be converted or
// the staging memory cannot be had (nothing written then).
bool util_format_translate_rect(pipe_format dst_format, void *dst, unsigned dst_stride,
                                unsigned dst_x, unsigned dst_y, pipe_format src_format,
                                const void *src, unsigned src_stride, unsigned src_x,
                                unsigned src_y, unsigned width, unsigned height);

// Swizzle operations.
void util_format_swizzle_compose(const uint8_t first[4], const uint8_t second[4],
                                 uint8_t result[4]);
void util_format_swizzle_color(uint32_t dst[4], const uint32_t src[4], const uint8_t swizzle[4],
                               bool is_integer);
void util_format_swizzle_rgba_float(float dst[4], const float src[4], const uint8_t swizzle[4]);
void util_format_unswizzle_rgba_float(float dst[4], const float src[4], const uint8_t swizzle[4]);
