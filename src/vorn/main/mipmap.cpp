// Mipmap generation: the entry points' checks, the software level builder over image-slice
// mappings and the box filters on stored texel bits.
#include "vorn/main/mipmap.h"

#include <string.h>

#include <type_traits>

#include "util/half_float.h"
#include "util/unique_buf.h"
#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/fbobject.h"
#include "vorn/main/errors.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/format_conv.h"
#include "vorn/main/formats.h"
#include "vorn/main/hash.h"
#include "vorn/main/object_common.h"
#include "vorn/main/shared.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texstore.h"
#include "vorn/main/texture_object.h"

namespace {

// Builds the smaller levels of a texture by averaging 2x2 texels, or 2x2x2 for 3D textures. The
// entry points check target, base image and format under the texture lock and then call the driver
// hook, once per face for a cube map. The level builder walks from the base level down, makes or
// reuses the image below and filters each level from the one just above it, so the order of levels
// matters. Uncompressed images are filtered in mapped memory; block-compressed ones are decoded
// once, filtered in plain buffers and encoded again level by level. The row filters take source
// row pointers and work on stored bits, chosen by type and component count.
constexpr GLenum TYPE_LA44 = 0x2802, TYPE_Z24_S8 = 0x8751, TYPE_S8_Z24 = 0x8752;

// Fields of a packed texel word: shift and width of each.
struct packed_layout {
    GLenum type;
    int comps;
    int bytes;
    uint8_t shift[4], bits[4];
};
// Rows are looked up by type and component count together. Entries past `comps` are padding that
// the filter loop does not read.
constexpr packed_layout packed_layouts[] = {
    {GL_UNSIGNED_SHORT_5_6_5, 3, 2, {11, 5, 0, 0}, {5, 6, 5, 0}},
    {GL_UNSIGNED_SHORT_4_4_4_4, 4, 2, {12, 8, 4, 0}, {4, 4, 4, 4}},
    {GL_UNSIGNED_SHORT_5_5_5_1, 4, 2, {11, 6, 1, 0}, {5, 5, 5, 1}},
    {GL_UNSIGNED_SHORT_1_5_5_5_REV, 4, 2, {0, 5, 10, 15}, {5, 5, 5, 1}},
    {GL_UNSIGNED_BYTE_3_3_2, 3, 1, {5, 2, 0, 0}, {3, 3, 2, 0}},
    {GL_UNSIGNED_BYTE_2_3_3_REV, 3, 1, {0, 3, 6, 0}, {3, 3, 2, 0}},
    {TYPE_LA44, 2, 1, {4, 0, 0, 0}, {4, 4, 0, 0}},
    {GL_UNSIGNED_INT_2_10_10_10_REV, 4, 4, {0, 10, 20, 30}, {10, 10, 10, 2}},
    {GL_UNSIGNED_INT_10_10_10_2, 4, 4, {22, 12, 2, 0}, {10, 10, 10, 2}},
    {TYPE_Z24_S8, 2, 4, {8, 0, 0, 0}, {24, 8, 0, 0}},
    {TYPE_S8_Z24, 2, 4, {24, 0, 0, 0}, {8, 24, 0, 0}},
};

// Destination texel i reads source columns j and k.
struct column_pairing {
    GLint k0, step;
};
// Equal widths give k = j, so one column is counted twice and the mean is still right. Otherwise
// texel i reads columns 2i and 2i + 1: going from 5 columns to 2, texel 0 reads 0 and 1, texel 1
// reads 2 and 3, and column 4 is dropped.
column_pairing pairing(GLint sw, GLint dw) { return sw == dw ? column_pairing{0, 1} : column_pairing{1, 2}; }

// `index` counts elements of T, not bytes. memcpy is used because a mapped row may not be aligned
// for T and is not known to hold T objects.
template <typename T>
T load(const void *row, size_t index) {
    T v;
    memcpy(&v, static_cast<const GLubyte *>(row) + index * sizeof(T), sizeof(T));
    return v;
}
template <typename T>
void store(void *row, size_t index, T v) {
    memcpy(static_cast<GLubyte *>(row) + index * sizeof(T), &v, sizeof(T));
}

// The mean of integer taps. Four taps truncate (signed toward zero); eight taps round:
// unsigned and packed fields add half before the shift, bytes divide (sum + 4) / 8 toward
// zero, shorts shift (sum + 4) right (toward minus infinity), and 32-bit values truncate.
template <typename T, int Taps>
int64_t integer_mean(int64_t sum) {
    // With eight taps and a sum of -5, bytes give (-5 + 4) / 8 = 0 while shorts give (-5 + 4) >> 3
    // = -1, so the two branches cannot be merged. With four taps a sum of 7 gives 1.
    if constexpr (Taps == 4 || sizeof(T) == 4) return sum / Taps;
    else if constexpr (std::is_same_v<T, int8_t>) return (sum + 4) / 8;
    else return (sum + 4) >> 3;
}

// Plain element types: integers summed in 64 bits, floats added in tap order and scaled.
template <typename T, int Taps>
void filter_plain(int comps, GLint sw, const void *const *rows, GLint dw, void *dst) {
    // Taps / 2 is the number of source rows; each supplies two columns, so `rows` must hold 2
    // pointers for four taps and 4 for eight.
    const column_pairing p = pairing(sw, dw);
    for (GLint i = 0; i < dw; ++i) {
        const size_t j = size_t(i) * p.step, k = j + p.k0;
        for (int c = 0; c < comps; ++c) {
            if constexpr (std::is_floating_point_v<T>) {
                // The additions keep a fixed order, row by row and left column first, because
                // float addition is not associative and another grouping can change the last bits.
                float sum = 0.0f;
                for (int r = 0; r < Taps / 2; ++r)
                    sum = (sum + load<T>(rows[r], j * comps + c)) + load<T>(rows[r], k * comps + c);
                store<T>(dst, size_t(i) * comps + c, sum * (1.0f / Taps));
            } else {
                // Eight 32-bit values can exceed 32 bits, so the sum is 64 bits wide; the mean
                // fits T again.
                int64_t sum = 0;
                for (int r = 0; r < Taps / 2; ++r)
                    sum += int64_t{load<T>(rows[r], j * comps + c)} + int64_t{load<T>(rows[r], k * comps + c)};
                store<T>(dst, size_t(i) * comps + c, static_cast<T>(integer_mean<T, Taps>(sum)));
            }
        }
    }
}

// Half floats are widened, summed and scaled as float, and rounded to half only once at the end.
// The stored 16-bit patterns cannot be averaged as integers.
template <int Taps>
void filter_half(int comps, GLint sw, const void *const *rows, GLint dw, void *dst) {
    const column_pairing p = pairing(sw, dw);
    for (GLint i = 0; i < dw; ++i) {
        const size_t j = size_t(i) * p.step, k = j + p.k0;
        for (int c = 0; c < comps; ++c) {
            float sum = 0.0f;
            for (int r = 0; r < Taps / 2; ++r)
                sum = (sum + util_float_from_half(load<uint16_t>(rows[r], j * comps + c))) +
                      util_float_from_half(load<uint16_t>(rows[r], k * comps + c));
            store<uint16_t>(dst, size_t(i) * comps + c, util_half_from_float(sum * (1.0f / Taps)));
        }
    }
}

// Averages each bit field on its own, so that no carry runs from one field into its neighbour. W
// is the unsigned word that holds one whole texel, so j and k index texels and not components.
template <typename W, int Taps>
void filter_packed(const packed_layout &l, GLint sw, const void *const *rows, GLint dw, void *dst) {
    const column_pairing p = pairing(sw, dw);
    for (GLint i = 0; i < dw; ++i) {
        const size_t j = size_t(i) * p.step, k = j + p.k0;
        W out = 0;
        for (int c = 0; c < l.comps; ++c) {
            // A field of 5 bits gives (1 << 5) - 1 = 31. The 64-bit one keeps the shift and the
            // sums clear of overflow for the 24-bit fields.
            const uint64_t mask = (uint64_t{1} << l.bits[c]) - 1;
            uint64_t sum = 0;
            for (int r = 0; r < Taps / 2; ++r)
                sum += ((uint64_t{load<W>(rows[r], j)} >> l.shift[c]) & mask) +
                       ((uint64_t{load<W>(rows[r], k)} >> l.shift[c]) & mask);
            // Four taps truncate and eight round. For a 1-bit field, four taps give 1 only when
            // all four are set (3 >> 2 = 0), while eight taps give 1 from four set bits on ((4 +
            // 4) >> 3 = 1).
            const uint64_t mean = Taps == 8 ? (sum + 4) >> 3 : sum >> 2;
            out = static_cast<W>(out | ((mean & mask) << l.shift[c]));
        }
        store<W>(dst, i, out);
    }
}

// The three colours of a texel share one exponent, so the stored fields of two texels are not on
// the same scale. Each tap is decoded to floats first and the mean is encoded with a new exponent.
template <int Taps>
void filter_rgb9e5(GLint sw, const void *const *rows, GLint dw, void *dst) {
    const column_pairing p = pairing(sw, dw);
    for (GLint i = 0; i < dw; ++i) {
        const size_t j = size_t(i) * p.step, k = j + p.k0;
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (int r = 0; r < Taps / 2; ++r) {
            float a[3], b[3];
            decode_rgb9e5(load<uint32_t>(rows[r], j), a);
            decode_rgb9e5(load<uint32_t>(rows[r], k), b);
            for (int c = 0; c < 3; ++c) sum[c] = (sum[c] + a[c]) + b[c];
        }
        store<uint32_t>(dst, i, encode_rgb9e5(sum[0] / Taps, sum[1] / Taps, sum[2] / Taps));
    }
}

// Float depth with its stencil word: both are filtered, so no destination word stays unset.
template <int Taps>
void filter_z32f_s8(GLint sw, const void *const *rows, GLint dw, void *dst) {
    const column_pairing p = pairing(sw, dw);
    for (GLint i = 0; i < dw; ++i) {
        const size_t j = size_t(i) * p.step, k = j + p.k0;
        float depth = 0.0f;
        uint64_t stencil = 0;
        for (int r = 0; r < Taps / 2; ++r) {
            // A texel is two 32-bit words, depth at 2j and stencil at 2j + 1.
            depth = (depth + load<float>(rows[r], 2 * j)) + load<float>(rows[r], 2 * k);
            // Only the low 8 bits of the second word are stencil. The rest is masked off so that
            // it cannot leak into the sum, and it is written as zero.
            stencil += (load<uint32_t>(rows[r], 2 * j + 1) & 0xFF) + (load<uint32_t>(rows[r], 2 * k + 1) & 0xFF);
        }
        store<float>(dst, 2 * size_t(i), depth * (1.0f / Taps));
        store<uint32_t>(dst, 2 * size_t(i) + 1, static_cast<uint32_t>(stencil / Taps));
    }
}

// Picks the row filter for a type. The plain types need 1 to 4 components; any other count leaves
// the switch by `break` and ends at the error report, with the destination row not written.
template <int Taps>
void filter(GLenum type, int comps, GLint sw, const void *const *rows, GLint dw, void *dst) {
    const bool plain = comps >= 1 && comps <= 4;
    switch (type) {
    case GL_UNSIGNED_BYTE: if (plain) return filter_plain<uint8_t, Taps>(comps, sw, rows, dw, dst); break;
    case GL_BYTE: if (plain) return filter_plain<int8_t, Taps>(comps, sw, rows, dw, dst); break;
    case GL_UNSIGNED_SHORT: if (plain) return filter_plain<uint16_t, Taps>(comps, sw, rows, dw, dst); break;
    case GL_SHORT: if (plain) return filter_plain<int16_t, Taps>(comps, sw, rows, dw, dst); break;
    case GL_UNSIGNED_INT: if (plain) return filter_plain<uint32_t, Taps>(comps, sw, rows, dw, dst); break;
    case GL_INT: if (plain) return filter_plain<int32_t, Taps>(comps, sw, rows, dw, dst); break;
    case GL_FLOAT: if (plain) return filter_plain<float, Taps>(comps, sw, rows, dw, dst); break;
    case GL_HALF_FLOAT: if (plain) return filter_half<Taps>(comps, sw, rows, dw, dst); break;
    // The component count is not looked at for this type and the next, because the type alone
    // fixes the texel layout.
    case GL_UNSIGNED_INT_5_9_9_9_REV: return filter_rgb9e5<Taps>(sw, rows, dw, dst);
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return filter_z32f_s8<Taps>(sw, rows, dw, dst);
    default:
        for (const packed_layout &l : packed_layouts) {
            if (l.type != type || l.comps != comps) continue;
            // The word size comes from the table, so a new layout needs a `bytes` of 1 or 2, or it
            // is read as a 32-bit word.
            if (l.bytes == 1) return filter_packed<uint8_t, Taps>(l, sw, rows, dw, dst);
            if (l.bytes == 2) return filter_packed<uint16_t, Taps>(l, sw, rows, dw, dst);
            return filter_packed<uint32_t, Taps>(l, sw, rows, dw, dst);
        }
        break;
    }
    _vorn_report_implementation_error(nullptr, "bad format in do_row()");
}

void build_level_2d(GLenum type, int comps, GLint sw, GLint sh, const GLubyte *src, int32_t sstride, GLint dw, GLint dh,
                    GLubyte *dst, int32_t dstride) {
    // When the height does not shrink, both row pointers name the same row. Each texel then counts
    // twice and the filter averages across columns only, as in a 1-D texture or a level one row
    // high.
    const bool pairs = sh > 1 && sh > dh;
    for (GLint r = 0; r < dh; ++r) {
        // The offset is computed in 64 bits, since row number times stride can pass the 32-bit
        // range. For 5 rows going to 2, the pairs are 0 and 1, then 2 and 3.
        const GLubyte *a = src + int64_t{pairs ? 2 * r : r} * sstride;
        const void *rows[2] = {a, pairs ? a + sstride : a};
        filter<4>(type, comps, sw, rows, dw, dst + int64_t{r} * dstride);
    }
}

void build_level_3d(GLenum type, int comps, GLint sw, GLint sh, GLint sd, GLubyte *const *src, int32_t sstride,
                    GLint dw, GLint dh, GLint dd, GLubyte *const *dst, int32_t dstride) {
    // Depth and height shrink independently. A zero step or offset makes the second slice or row
    // the same as the first, which keeps the eight-tap mean right without a separate filter.
    const GLint slice_step = sd != dd ? 1 : 0;
    const int64_t row_offset = sh != dh ? sstride : 0;
    for (GLint z = 0; z < dd; ++z) {
        const GLint first = slice_step != 0 ? 2 * z : z;
        const GLubyte *s0 = src[first];
        const GLubyte *s1 = src[first + slice_step];
        for (GLint r = 0; r < dh; ++r) {
            const int64_t at = int64_t{row_offset != 0 ? 2 * r : r} * sstride;
            // Order of the taps: both rows of the first slice, then both rows of the second. Float
            // sums depend on it.
            const void *rows[4] = {s0 + at, s0 + at + row_offset, s1 + at, s1 + at + row_offset};
            filter<8>(type, comps, sw, rows, dw, dst[z] + int64_t{r} * dstride);
        }
    }
}

// The level's images exist with that description on every face (made or remade as needed).
bool _vorn_ensure_mipmap_level(gl_context_record *ctx, gl_tex_object *obj, GLint level, GLint w, GLint h, GLint d, GLint border,
                               GLint internal_format, uint32_t format) {
    // The levels of immutable storage cannot be remade, so the only question is whether this level
    // exists.
    if (obj->immutable) return obj->images[0][level] != nullptr;
    const uint32_t faces = _vorn_num_faces(obj->target);
    for (uint32_t f = 0; f < faces; ++f) {
        const GLenum face_target = faces == 1 ? obj->target : GL_TEXTURE_CUBE_MAP_POSITIVE_X + f;
        gl_tex_image *image = _vorn_texture_image_obtain(ctx, obj, face_target, level);
        if (image == nullptr) return false;
        // The builder runs once per cube face, and each run passes through all six faces here.
        // Without this match test, the run for face 1 would free and remake the level just filled
        // for face 0.
        if (image->width == uint32_t(w) && image->height == uint32_t(h) && image->depth == uint32_t(d) &&
            image->border == uint32_t(border) && image->internal_format == internal_format && image->format == format)
            continue;
        // The old storage is released before the fields are rewritten, while the image still
        // describes it; the new storage is allocated from the new fields.
        ctx->driver.FreeTextureImageBuffer(ctx, image);
        _vorn_init_teximage_fields(ctx, image, w, h, d, border, internal_format, format);
        ctx->driver.AllocTextureImageBuffer(ctx, image);
        _vorn_texture_object_mark_dirty(ctx, obj);
    }
    return true;
}

// Sizes two pointer arrays on the stack in each builder, 4096 pointers or 32 KB with 64-bit
// pointers, so raising it costs stack space.
constexpr GLint MAX_SLICES = 2048;  // the largest layer count of the limits, with room

// Maps every slice of an image into ptrs; false (with the mapped ones unmapped) when one fails.
bool map_slices(gl_context_record *ctx, gl_tex_image *image, GLint slices, GLint w, GLint h, GLbitfield mode,
                GLubyte **ptrs, int32_t *stride) {
    for (GLint s = 0; s < slices; ++s) {
        // `stride` is overwritten by each slice and one value is kept for the image, so the slices
        // must share the same row stride.
        ctx->driver.MapTextureImageSlice(ctx, image, GLuint(s), 0, 0, GLuint(w), GLuint(h), mode, &ptrs[s], stride);
        if (ptrs[s] == nullptr) {
            // Only slices 0 to s - 1 were mapped; the failed slice s is not unmapped.
            for (GLint u = 0; u < s; ++u) ctx->driver.UnmapTextureImageSlice(ctx, image, GLuint(u));
            return false;
        }
    }
    return true;
}
void unmap_slices(gl_context_record *ctx, gl_tex_image *image, GLint slices) {
    for (GLint s = 0; s < slices; ++s) ctx->driver.UnmapTextureImageSlice(ctx, image, GLuint(s));
}

// One level of any target from the slices of the level above; 1-D arrays come with their
// layers as one-row slices.
void _vorn_generate_mipmaps(GLenum target, GLenum type, int comps, GLint sw, GLint sh, GLint sd, GLubyte *const *src,
                            int32_t sstride, GLint dw, GLint dh, GLint dd, GLubyte *const *dst, int32_t dstride) {
    switch (target) {
    case GL_TEXTURE_3D: build_level_3d(type, comps, sw, sh, sd, src, sstride, dw, dh, dd, dst, dstride); break;
    // Rectangle and external textures have no levels below the base.
    case GL_TEXTURE_RECTANGLE: case GL_TEXTURE_EXTERNAL_OES: break;
    default:  // 1D, 2D, cube faces and the layers of arrays
        // Layers are not averaged with each other: layer n is filtered from layer n of the level
        // above. For 2D textures and single cube faces the loop runs once.
        for (GLint layer = 0; layer < dd; ++layer)
            build_level_2d(type, comps, sw, sh, src[layer], sstride, dw, dh, dst[layer], dstride);
        break;
    }
}

// Makes the images of the level below `level`; false when the chain is complete or they
// cannot be had.
bool next_level(gl_context_record *ctx, gl_tex_object *obj, const gl_tex_image *src, GLint level) {
    GLint nw, nh, nd;
    // False here means that no dimension can shrink further, which is the normal end of the chain
    // and raises no error.
    if (!_vorn_mipmap_next_size(obj->target, GLint(src->border), GLint(src->width), GLint(src->height),
                                GLint(src->depth), &nw, &nh, &nd))
        return false;
    return _vorn_ensure_mipmap_level(ctx, obj, level + 1, nw, nh, nd, GLint(src->border), src->internal_format, src->format);
}

// Level extents as the filters see them: a 1-D array's layers are its slices.
struct level_extent {
    GLint w, h, d;
};
// A 1-D array stores its layer count in `height`. Moving it to d gives one-row slices, so the
// filter does not blend neighbouring layers: a 64-wide array of 10 layers becomes {64, 1, 10}.
level_extent extent_of(const gl_tex_object *obj, const gl_tex_image *image) {
    if (obj->target == GL_TEXTURE_1D_ARRAY) return {GLint(image->width), 1, GLint(image->height)};
    return {GLint(image->width), GLint(image->height), GLint(image->depth)};
}

void build_levels_uncompressed(gl_context_record *ctx, gl_tex_object *obj, uint32_t face, const gl_tex_image *base,
                               GLint last) {
    GLenum type;
    int comps;
    _vorn_format_to_type_and_comps(static_cast<int32_t>(base->format), &type, &comps);
    GLubyte *src_slices[MAX_SLICES];
    GLubyte *dst_slices[MAX_SLICES];
    // Level `last` is written but never read as a source, so `last` has to be a valid index while
    // last + 1 need not be.
    for (GLint level = obj->base_level; level < last; ++level) {
        gl_tex_image *src = obj->images[face][level];
        if (!next_level(ctx, obj, src, level)) return;
        // Read only after next_level, which may just have created this image.
        gl_tex_image *dst = obj->images[face][level + 1];
        const level_extent s = extent_of(obj, src), d = extent_of(obj, dst);
        // Checked before any mapping, as the slice pointers go into fixed arrays. Levels finished
        // earlier stay in place.
        if (s.d > MAX_SLICES || d.d > MAX_SLICES) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "mipmap generation");
            return;
        }
        int32_t sstride = 0, dstride = 0;
        if (!map_slices(ctx, src, s.d, s.w, s.h, GL_MAP_READ_BIT, src_slices, &sstride)) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "mipmap generation");
            return;
        }
        if (!map_slices(ctx, dst, d.d, d.w, d.h, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT, dst_slices, &dstride)) {
            // The source slices are mapped already when the destination fails, so they must be
            // released here; map_slices has cleaned up its own part.
            unmap_slices(ctx, src, s.d);
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "mipmap generation");
            return;
        }
        _vorn_generate_mipmaps(obj->target, type, comps, s.w, s.h, s.d, src_slices, sstride, d.w, d.h, d.d, dst_slices, dstride);
        unmap_slices(ctx, src, s.d);
        unmap_slices(ctx, dst, d.d);
    }
}

// The uncompressed layout a block-compressed image is read back in, filtered in and handed
// back to the encoder: its plain equivalent's channels as floats, signed or unsigned bytes,
// tightly packed.
struct plain_layout {
    GLenum format, type;
    int comps;
    size_t texel_bytes;
};
plain_layout plain_layout_of(int32_t compressed) {
    const vorn_format_desc *p = _vorn_format_desc_of(_vorn_compressed_format_to_plain(compressed));
    int comps = 0;
    // Each channel with a non-zero width counts as one component, and its width is otherwise
    // ignored. Four channels make 4 bytes per texel, or 16 as floats.
    for (uint8_t bits : {p->red_bits, p->green_bits, p->blue_bits, p->alpha_bits, p->luminance_bits,
                         p->intensity_bits, p->depth_bits, p->stencil_bits})
        comps += bits != 0 ? 1 : 0;
    const GLenum data = _vorn_format_datatype_of(compressed);
    const GLenum type = data == GL_FLOAT ? GLenum{GL_FLOAT} : data == GL_SIGNED_NORMALIZED ? GLenum{GL_BYTE}
                                                                                          : GLenum{GL_UNSIGNED_BYTE};
    return {p->base_format, type, comps, size_t(comps) * (type == GL_FLOAT ? sizeof(float) : 1)};
}

// Compressed levels: the base read back decompressed, each level filtered from the one above
// in plain memory and stored through the sub-image upload, which encodes it again. The pixel
// transfer operations stay out of it: these are the texture's own texels, not client data.
void build_levels_compressed(gl_context_record *ctx, gl_tex_object *obj, uint32_t face, gl_tex_image *base,
                             GLint last) {
    // Automatic generation reaches here without glGenerateMipmap's format check: a format
    // without an encoder gets no levels.
    if (!_vorn_compressed_texstore_encodes(static_cast<int32_t>(base->format))) return;
    const plain_layout pl = plain_layout_of(static_cast<int32_t>(base->format));
    const auto bytes_of = [&pl](const level_extent &e) { return pl.texel_bytes * size_t(e.w) * size_t(e.h) * size_t(e.d); };
    const level_extent b = extent_of(obj, base);
    // Checking the base is enough, because extents never grow from one level to the next.
    if (b.d > MAX_SLICES) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "generate mipmaps");
        return;
    }
    // Zeroed: a read-back that fails leaves defined texels to filter.
    util_unique_buf src_image(util_zalloc(bytes_of(b)));
    util_unique_buf dst_image;
    if (!src_image) {
        _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "generate mipmaps");
        return;
    }
    // The read-back packs its output by ctx->pack, so the client's settings are swapped for the
    // defaults, to which the tight slice layout belongs, and put back straight afterwards.
    const gl_pixel_packing saved_pack = ctx->pack;
    ctx->pack = ctx->default_packing;
    ctx->driver.GetTexSubImage(ctx, 0, 0, 0, GLsizei(base->width), GLsizei(base->height), GLsizei(base->depth),
                               pl.format, pl.type, src_image.get(), base);
    ctx->pack = saved_pack;
    const uint32_t saved_ops = ctx->pixel_transfer_ops;
    // Stays zero during the uploads in the loop. Inside the loop, failures use `break` and not
    // `return`, so that the saved value is always restored.
    ctx->pixel_transfer_ops = 0;
    GLubyte *src_slices[MAX_SLICES];
    GLubyte *dst_slices[MAX_SLICES];
    for (GLint level = obj->base_level; level < last; ++level) {
        gl_tex_image *src = obj->images[face][level];
        if (!next_level(ctx, obj, src, level)) break;
        gl_tex_image *dst = obj->images[face][level + 1];
        const level_extent s = extent_of(obj, src), d = extent_of(obj, dst);
        // The first level is the largest one made: after the swaps below either image holds
        // any later level.
        if (!dst_image) dst_image.reset(util_alloc(bytes_of(d)));
        if (!dst_image) {
            _vorn_record_error(ctx, GL_OUT_OF_MEMORY, "generate mipmaps");
            break;
        }
        // Rows are tightly packed, so the row size is also the stride given to the filters. It is
        // computed anew for each level, because both buffers are reused at changing sizes.
        const size_t s_row = pl.texel_bytes * size_t(s.w), d_row = pl.texel_bytes * size_t(d.w);
        for (GLint i = 0; i < s.d; ++i) src_slices[i] = static_cast<GLubyte *>(src_image.get()) + s_row * size_t(s.h) * size_t(i);
        for (GLint i = 0; i < d.d; ++i) dst_slices[i] = static_cast<GLubyte *>(dst_image.get()) + d_row * size_t(d.h) * size_t(i);
        _vorn_generate_mipmaps(obj->target, pl.type, pl.comps, s.w, s.h, s.d, src_slices, int32_t(s_row), d.w, d.h, d.d,
                     dst_slices, int32_t(d_row));
        ctx->driver.TexSubImage(ctx, 2, dst, 0, 0, 0, GLsizei(dst->width), GLsizei(dst->height), GLsizei(dst->depth),
                                pl.format, pl.type, dst_image.get(), &ctx->default_packing);
        // The level just filtered becomes the source of the next one. It is still the plain
        // version, so encoding losses do not build up from level to level.
        src_image.swap(dst_image);
    }
    ctx->pixel_transfer_ops = saved_ops;
}

// ES 3.0 builds mipmaps from a base level of an unsized format or of a sized one that is both
// colour-renderable and filterable (32-bit floats filter only with linear float filtering).
bool es3_mipmap_format(const gl_context_record *ctx, const gl_tex_image *base) {
    const GLenum f = static_cast<GLenum>(base->internal_format);
    switch (f) {
    case GL_RGBA: case GL_RGB: case GL_LUMINANCE_ALPHA: case GL_LUMINANCE: case GL_ALPHA: case GL_BGRA_EXT: return true;
    // Linear filtering is just the first hurdle for these formats: with the extension present,
    // they still go on to the renderable test below.
    case GL_R32F: case GL_RG32F: case GL_RGB32F: case GL_RGBA32F:
        if (!ctx->extensions.OES_texture_float_linear) return false;
        break;
    default: break;
    }
    const int32_t format = static_cast<int32_t>(base->format);
    return !_vorn_format_is_block_compressed(format) && !_vorn_gl_format_is_integer(f) &&
           _vorn_format_color_renderable(ctx, base->format, f);
}

// Shared by both entry points. `obj` is null for glGenerateMipmap, which means the texture bound
// to `target`; `dsa` only selects the function name in the error messages.
void _vorn_validate_and_generate_mipmap(gl_context_record *ctx, gl_tex_object *obj, GLenum target, bool dsa) {
    const char *word = dsa ? "Texture" : "";
    vorn_flush_stored_vertices(ctx);
    const bool es = vorn_is_gles(ctx);
    const gl_extensions &e = ctx->extensions;
    bool ok;
    switch (target) {
    case GL_TEXTURE_1D: ok = !es; break;
    case GL_TEXTURE_2D: ok = true; break;
    case GL_TEXTURE_3D: ok = ctx->api != API_OPENGLES; break;
    case GL_TEXTURE_CUBE_MAP: ok = e.ARB_texture_cube_map; break;
    case GL_TEXTURE_1D_ARRAY: ok = !es && e.EXT_texture_array; break;
    case GL_TEXTURE_2D_ARRAY: ok = e.EXT_texture_array && (!es || ctx->version >= 30); break;
    case GL_TEXTURE_CUBE_MAP_ARRAY: ok = !es && e.ARB_texture_cube_map_array; break;
    default: ok = false; break;
    }
    if (!ok) {
        _vorn_record_error(ctx, GL_INVALID_ENUM, "glGenerate%sMipmap(target=%s)", word, enum_name(target));
        return;
    }
    if (obj == nullptr) obj = _vorn_get_current_tex_object(ctx, target);
    if (obj == nullptr) return;
    // No level lies between base and maximum, so there is nothing to make. This is not an error,
    // and it comes before the cube and format checks, so those raise none either.
    if (obj->base_level >= obj->max_level) return;
    if (obj->target == GL_TEXTURE_CUBE_MAP && !_vorn_cube_level_complete(obj, obj->base_level)) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGenerate%sMipmap(incomplete cube map)", word);
        return;
    }
    // From here on, each return path has to unlock. The error paths do so before they record their
    // error.
    _vorn_lock_texture(ctx);
    // The base level is tested against the array bounds before it is used as an index. Face 0 can
    // stand for all faces, since an incomplete cube map was turned away above.
    const gl_tex_image *base = obj->base_level < GLint(VORN_MAX_TEXTURE_LEVELS) && obj->base_level >= 0
                                   ? obj->images[0][obj->base_level]
                                   : nullptr;
    if (base == nullptr) {
        _vorn_unlock_texture(ctx);
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGenerate%sMipmap(zero size base image)", word);
        return;
    }
    const GLenum f = static_cast<GLenum>(base->internal_format);
    // A compressed base is rebuilt through the encoder of its format: a format without one
    // (ETC1, ETC2 and EAC are decoded only) has no mipmaps to make.
    const int32_t id = static_cast<int32_t>(base->format);
    const bool unencodable = _vorn_format_is_block_compressed(id) && !_vorn_compressed_texstore_encodes(id);
    if (_vorn_gl_format_is_integer(f) || f == GL_DEPTH24_STENCIL8 || f == GL_DEPTH_STENCIL ||
        f == GL_DEPTH32F_STENCIL8 || f == GL_STENCIL_INDEX || unencodable ||
        (vorn_is_es3(ctx) && !es3_mipmap_format(ctx, base))) {
        _vorn_unlock_texture(ctx);
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "glGenerate%sMipmap(invalid internal format)", word);
        return;
    }
    // The driver takes one image target at a time, so a cube map is passed as its six face
    // targets, which _vorn_generate_mipmap_levels turns back into indices 0 to 5.
    if (target == GL_TEXTURE_CUBE_MAP)
        for (GLenum face = 0; face < 6; ++face) ctx->driver.GenerateMipmap(ctx, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, obj);
    else
        ctx->driver.GenerateMipmap(ctx, target, obj);
    // The levels may be new or remade: framebuffers that render into the texture take the new
    // images into their attachments and are tested again before their next use.
    _vorn_update_fbo_texture(ctx, obj);
    _vorn_unlock_texture(ctx);
}

}  // namespace

// Four-tap row filter for callers outside this unit. Passing the same row as `a` and `b` averages
// across columns only.
void do_row(GLenum type, int comps, GLint sw, const void *a, const void *b, GLint dw, void *dst) {
    const void *rows[2] = {a, b};
    filter<4>(type, comps, sw, rows, dw, dst);
}

// Eight-tap counterpart of do_row. The rows are summed in the order a, b, c, d, which matters for
// float types.
void do_row_volume(GLenum type, int comps, GLint sw, const void *a, const void *b, const void *c,
                   const void *d, GLint dw, void *dst) {
    const void *rows[4] = {a, b, c, d};
    filter<8>(type, comps, sw, rows, dw, dst);
}

bool _vorn_mipmap_next_size(GLenum target, GLint border, GLint w, GLint h, GLint d, GLint *nw, GLint *nh, GLint *nd) {
    // Only the interior is halved, rounding down, and the border is added back: with border 1, a
    // size of 10 has an interior of 8 and becomes 4 + 2 = 6. An interior below 2 is returned
    // unchanged, so 5 goes to 2, then 1, and stays there.
    const auto half = [border](GLint s) { return s - 2 * border >= 2 ? 2 * border + (s - 2 * border) / 2 : s; };
    *nw = half(w);
    *nh = target == GL_TEXTURE_1D_ARRAY ? h : half(h);
    *nd = target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY ? d : half(d);
    // Layer counts were copied unhalved above, so they never count as a change, and an array of
    // 1x1 layers ends the chain.
    return *nw != w || *nh != h || *nd != d;
}

// The base image must exist for the chosen face, as it is used without a test;
// _vorn_validate_and_generate_mipmap checks this on the glGenerateMipmap path.
void _vorn_generate_mipmap_levels(gl_context_record *ctx, GLenum target, gl_tex_object *obj) {
    const uint32_t face = target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z
                              ? target - GL_TEXTURE_CUBE_MAP_POSITIVE_X
                              : 0;
    gl_tex_image *base = obj->images[face][obj->base_level];
    // `last` is the smallest of three limits: the levels the target allows, the texture's own
    // maximum and the size of the images array. With 15 levels allowed and max_level 1000, it is
    // 14.
    GLint last = _vorn_max_texture_levels(ctx, obj->target) - 1;
    if (obj->max_level < last) last = obj->max_level;
    if (last >= GLint(VORN_MAX_TEXTURE_LEVELS)) last = GLint(VORN_MAX_TEXTURE_LEVELS) - 1;
    if (_vorn_format_is_block_compressed(static_cast<int32_t>(base->format)))
        build_levels_compressed(ctx, obj, face, base, last);
    else
        build_levels_uncompressed(ctx, obj, face, base, last);
}

void GLAPIENTRY _vorn_GenerateMipmap(GLenum target) { _vorn_validate_and_generate_mipmap(vorn_current(), nullptr, target, false); }

void GLAPIENTRY _vorn_GenerateTextureMipmap(GLuint texture) {
    gl_context_record *ctx = vorn_current();
    gl_tex_object *obj = static_cast<gl_tex_object *>(_vorn_HashFind(ctx->shared->tex_objects, texture));
    if (obj == nullptr) {
        _vorn_record_error(ctx, GL_INVALID_OPERATION, "%s(texture)", "glGenerateTextureMipmap");
        return;
    }
    // The target comes from the object itself, so the texture need not be bound. The target check
    // still runs on it.
    _vorn_validate_and_generate_mipmap(ctx, obj, obj->target, true);
}
