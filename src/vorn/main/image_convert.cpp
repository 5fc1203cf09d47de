// The image converter. Paths, tried in order: a table format unpacked straight into an RGBA
// float, RGBA 8-bit or RGBA 32-bit unsigned destination; a table format packed straight from
// such a source; one swizzle-and-convert pass per row when both sides are channel arrays;
// otherwise through an RGBA intermediate of the whole rectangle (32-bit integer, 8-bit
// unsigned normalized or float), allocated once per call.
#include "vorn/main/image_convert.h"

#include <limits>

#include "util/unique_buf.h"
#include "vorn/main/client_formats.h"
#include "vorn/main/format_pack.h"
#include "vorn/main/format_unpack.h"
#include "vorn/main/swizzle_convert.h"

// Turns "component i is read from channel in[i]" into "channel i is filled from component out[i]".
// For example {3, 0, 1, 2} becomes {1, 2, 3, 0}. When several positions name the same channel the
// first wins, and a channel that none names stays VORN_SWIZZLE_NONE: {0, 0, 0, 5} gives 0 followed
// by three NONE. in and out must be different arrays, as out is cleared first.
void _vorn_invert_swizzle(uint8_t out[4], const uint8_t in[4]) {
    for (int i = 0; i < 4; ++i) out[i] = VORN_SWIZZLE_NONE;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (in[j] == i && out[i] == VORN_SWIZZLE_NONE) out[i] = static_cast<uint8_t>(j);
}

// Chains lookups so that one pass does the work of two or three: out[i] is
// first[middle[second[i]]]. With first {2, 1, 0, 3}, second {3, 0, 1, 2} and no middle, the result
// is {3, 2, 1, 0}. out must not overlap the inputs, which are still read while it is written.
void _vorn_compose_swizzles(const uint8_t first[4], const uint8_t second[4], const uint8_t *middle, uint8_t out[4]) {
    for (int i = 0; i < 4; ++i) {
        const uint8_t s = second[i];
        // Codes above 3 select no channel, so they pass through unchanged instead of being used as
        // an index.
        if (s > 3) {
            out[i] = s;
        } else if (!middle) {
            out[i] = first[s];
        } else {
            const uint8_t m = middle[s];
            out[i] = m <= 3 ? first[m] : m;
        }
    }
}

// Joins the row's two swizzles into one RGBA-to-RGBA map: a row with from_rgba {3, 1, 2, 0} and
// to_rgba {4, 4, 4, 0} gives {4, 4, 4, 3}. The map is filled in either case; false means it is the
// identity, so the caller may leave the rebase out.
bool _vorn_rebase_swizzle_for_base_format(GLenum base_format, uint8_t map[4]) {
    const vorn_rebase_row &row = vorn_rebase_table[_vorn_base_format_map_index(base_format)];
    const uint8_t a[6] = {row.from_rgba[0], row.from_rgba[1], row.from_rgba[2], row.from_rgba[3], 4, 5};
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
        const uint8_t b = row.to_rgba[i];
        map[i] = b <= 3 ? a[b] : b;
        changed |= map[i] != i;
    }
    return changed;
}

// The outputs are complete only when this returns true; some failures come after datatype and
// normalized have been written.
bool _vorn_format_to_array_format(int32_t format, GLenum *datatype, int32_t *components, uint8_t swizzle[4],
                                  bool *normalized) {
    if (_vorn_format_is_block_compressed(format)) return false;
    *normalized = !_vorn_format_datatype_is_integer(format);
    int comps = 0;
    _vorn_format_to_type_and_comps(format, datatype, &comps);
    const vorn_format_desc *d = _vorn_format_desc_of(format);
    if (d->layout == VORN_FORMAT_LAYOUT_ARRAY) {
        *components = comps;
        _vorn_format_swizzle_of(format, swizzle);
        return true;
    }
    // A packed format still counts as an array when its channels fill whole 8, 16 or 32-bit
    // elements. One whose widest channel has 10 bits fails each test below.
    if (d->layout != VORN_FORMAT_LAYOUT_PACKED) return false;
    const int bits = _vorn_format_max_channel_bits(format);
    switch (*datatype) {
    case GL_BYTE: case GL_UNSIGNED_BYTE:
        // The count comes from the block size, so it includes bytes that hold no channel: a 4-byte
        // block always gives 4 components. The 16-bit case does the same in units of two bytes.
        if (bits != 8) return false;
        *components = d->bytes_per_block;
        break;
    case GL_SHORT: case GL_UNSIGNED_SHORT: case GL_HALF_FLOAT:
        if (bits != 16) return false;
        *components = d->bytes_per_block / 2;
        break;
    case GL_INT: case GL_UNSIGNED_INT: case GL_FLOAT:
        if (bits != 32) return false;
        *components = comps;
        break;
    default:
        return false;
    }
    _vorn_format_swizzle_of(format, swizzle);
    return true;
}

namespace {

// What the converter knows of one side.
struct side {
    uint32_t array;  // 0 when the side has no array layout
    bool raw;        // the format argument is itself an array layout
    int32_t type;
    int32_t channels;
    uint8_t swizzle[4];
};

// A negative number is an array layout itself, with the top bit as its mark; other numbers are
// table formats, which may or may not have an equivalent array layout. Without one, type, channels
// and swizzle stay zero and must not be used.
side describe(int32_t format) {
    side s{};
    s.raw = format < 0;
    s.array = s.raw ? static_cast<uint32_t>(format) : _vorn_format_array_format_of(format);
    if (s.array) {
        s.type = _vorn_array_format_datatype(s.array);
        s.channels = _vorn_array_format_channel_count(s.array);
        _vorn_array_format_swizzle(s.array, s.swizzle);
    }
    return s;
}

// The stride is signed, so a negative one walks a bottom-up image, with row pointing at the row to
// be handled first. Constness is dropped to give the callbacks one pointer type; those in this
// file only read through it.
template <typename Row, typename Fn> void each_row(Row *row, int64_t stride, size_t height, Fn &&fn) {
    auto *p = reinterpret_cast<uint8_t *>(const_cast<void *>(static_cast<const void *>(row)));
    for (size_t y = 0; y < height; ++y, p += stride) fn(y, p);
}

// Element type of the RGBA intermediate: 32-bit integer, 8-bit unsigned normalized or float.
enum class kind { integer, ubyte, floating };

}  // namespace

// False is returned only when the intermediate is too large or can't be allocated, and the
// destination is then untouched. An empty rectangle succeeds at once, which also keeps height from
// being a zero divisor in the size check.
bool _vorn_convert_image_format(void *dst, int32_t dst_format, int64_t dst_stride, const void *src,
                                int32_t src_format, int64_t src_stride, size_t width, size_t height,
                                const uint8_t *rebase_swizzle) {
    if (height == 0 || width == 0) return true;
    const uint32_t n = static_cast<uint32_t>(width);
    const side s = describe(src_format), d = describe(dst_format);
    const uint32_t rgba_float = _vorn_format_array_format_of(VORN_FORMAT_RGBA_FLOAT32);
    const uint32_t rgba_ubyte = _vorn_format_array_format_of(VORN_FORMAT_R8G8B8A8_UNORM);
    const uint32_t rgba_uint = _vorn_format_array_format_of(VORN_FORMAT_RGBA_UINT32);
    const uint8_t *in = static_cast<const uint8_t *>(src);
    uint8_t *out = static_cast<uint8_t *>(dst);

    // Straight unpack into a common RGBA destination.
    if (!rebase_swizzle && !s.raw) {
        // The row unpackers take a table format and have no swizzle step, which is why a raw
        // source or a rebase skips these paths.
        if (d.array == rgba_float) {
            each_row(in, src_stride, height, [&](size_t y, uint8_t *row) {
                _vorn_unpack_rgba_row(src_format, n, row, reinterpret_cast<float(*)[4]>(out + int64_t(y) * dst_stride));
            });
            return true;
        }
        if (d.array == rgba_ubyte) {
            each_row(in, src_stride, height, [&](size_t y, uint8_t *row) {
                _vorn_unpack_rgba_row_to_ubyte(src_format, n, row, reinterpret_cast<uint8_t(*)[4]>(out + int64_t(y) * dst_stride));
            });
            return true;
        }
        // A signed source is kept out of the unsigned unpacker and takes one of the later paths.
        if (d.array == rgba_uint && _vorn_format_datatype_is_unsigned(src_format)) {
            each_row(in, src_stride, height, [&](size_t y, uint8_t *row) {
                _vorn_unpack_uint_rgba_row(src_format, n, row, reinterpret_cast<uint32_t(*)[4]>(out + int64_t(y) * dst_stride));
            });
            return true;
        }
    }
    // Straight pack from a common RGBA source.
    if (!rebase_swizzle && !d.raw) {
        // Mirror of the unpack paths: here the destination must be a table format, since the row
        // packers need one.
        if (s.array == rgba_float) {
            each_row(in, src_stride, height, [&](size_t y, uint8_t *row) {
                _vorn_pack_rgba_row_from_float(dst_format, n, reinterpret_cast<const float(*)[4]>(row), out + int64_t(y) * dst_stride);
            });
            return true;
        }
        if (s.array == rgba_ubyte) {
            each_row(in, src_stride, height, [&](size_t y, uint8_t *row) {
                _vorn_pack_rgba_row_from_ubyte(dst_format, n, reinterpret_cast<const uint8_t(*)[4]>(row), out + int64_t(y) * dst_stride);
            });
            return true;
        }
        if (s.array == rgba_uint && _vorn_format_datatype_is_unsigned(dst_format)) {
            each_row(in, src_stride, height, [&](size_t y, uint8_t *row) {
                _vorn_pack_rgba_row_from_uint(dst_format, n, reinterpret_cast<const uint32_t(*)[4]>(row), out + int64_t(y) * dst_stride);
            });
            return true;
        }
    }

    const bool normalized = (s.array && _vorn_array_format_is_normalized(s.array)) ||
                            (d.array && _vorn_array_format_is_normalized(d.array));
    // Stays all NONE when the destination has no array layout; it is read only on paths where
    // there is one.
    uint8_t inverse[4] = {VORN_SWIZZLE_NONE, VORN_SWIZZLE_NONE, VORN_SWIZZLE_NONE, VORN_SWIZZLE_NONE};
    if (d.array) _vorn_invert_swizzle(inverse, d.swizzle);

    // Both sides are channel arrays: one pass per row.
    if (s.array && d.array) {
        uint8_t swz[4];
        // For each destination channel this finds the RGBA component it holds, applies the rebase,
        // then finds the source channel. A source with swizzle {2, 1, 0, 3} and a plain RGBA
        // destination give {2, 1, 0, 3}, so the first channel written is the third one read.
        _vorn_compose_swizzles(s.swizzle, inverse, rebase_swizzle, swz);
        each_row(in, src_stride, height, [&](size_t y, uint8_t *row) {
            _vorn_convert_and_swizzle_channels(out + int64_t(y) * dst_stride, d.type, d.channels, row, s.type, s.channels,
                                               swz, normalized, static_cast<int32_t>(n));
        });
        return true;
    }

    // Through an RGBA intermediate.
    const bool src_integer = s.array ? !_vorn_array_format_is_float(s.array) && !_vorn_array_format_is_normalized(s.array)
                                     : _vorn_format_datatype_is_integer(src_format);
    bool dst_integer, dst_signed;
    int dst_bits;
    if (d.array) {
        dst_integer = !_vorn_array_format_is_float(d.array) && !_vorn_array_format_is_normalized(d.array);
        dst_signed = _vorn_array_format_is_signed(d.array);
        dst_bits = 8 * _vorn_array_format_type_size(d.array);
    } else {
        const GLenum t = _vorn_format_datatype_of(dst_format);
        // Only pure integer formats report GL_INT or GL_UNSIGNED_INT as their datatype; normalized
        // ones have values of their own.
        dst_integer = t == GL_INT || t == GL_UNSIGNED_INT;
        dst_signed = t == GL_INT || t == GL_FLOAT || t == GL_SIGNED_NORMALIZED;
        dst_bits = _vorn_format_max_channel_bits(dst_format);
    }
    // Picks the smallest intermediate that suits the destination. Integer data stays integer only
    // if both sides are; an unsigned destination of at most 8 bits per channel, such as 5-6-5,
    // takes bytes; a 10-bit or signed normalized one takes float.
    const kind k = src_integer && dst_integer        ? kind::integer
                   : !dst_signed && dst_bits <= 8 ? kind::ubyte
                                                   : kind::floating;
    const int32_t itype = k == kind::integer ? (dst_signed ? VORN_ARRAY_INT : VORN_ARRAY_UINT)
                          : k == kind::ubyte ? VORN_ARRAY_UBYTE
                                             : VORN_ARRAY_FLOAT;
    const size_t pixel_bytes = k == kind::ubyte ? 4 : 16;
    // Divides instead of multiplying, so the check itself can't overflow. With a 32-bit size_t,
    // 16-byte pixels and 65536 rows the limit is 4095: a width of 4096 would need exactly 2^32
    // bytes.
    if (width > std::numeric_limits<size_t>::max() / pixel_bytes / height) return false;
    const size_t row_bytes = width * pixel_bytes;
    util_unique_buf temp(util_alloc(row_bytes * height));
    if (!temp) return false;
    uint8_t *tmp = static_cast<uint8_t *>(temp.get());
    const int32_t count = static_cast<int32_t>(n);

    // Fill. The integer kind converts through the source's array layout whenever it has one;
    // the others only for raw array sources, unpacking every table format.
    const bool through_array = k == kind::integer ? s.array != 0 : s.raw;
    uint8_t swz[4] = {s.swizzle[0], s.swizzle[1], s.swizzle[2], s.swizzle[3]};
    // The intermediate is plain RGBA, so the source swizzle and the rebase are merged here and no
    // second pass is needed on this route.
    if (through_array && rebase_swizzle) _vorn_compose_swizzles(s.swizzle, rebase_swizzle, nullptr, swz);
    each_row(in, src_stride, height, [&](size_t y, uint8_t *row) {
        // Intermediate rows are tightly packed, whatever the strides of the two images.
        uint8_t *irow = tmp + y * row_bytes;
        if (through_array) {
            _vorn_convert_and_swizzle_channels(irow, itype, 4, row, s.type, s.channels, swz, normalized, count);
            return;
        }
        // The integer kind gets here only when the source has no array layout.
        if (k == kind::integer) _vorn_unpack_uint_rgba_row(src_format, n, row, reinterpret_cast<uint32_t(*)[4]>(irow));
        else if (k == kind::ubyte) _vorn_unpack_rgba_row_to_ubyte(src_format, n, row, reinterpret_cast<uint8_t(*)[4]>(irow));
        else _vorn_unpack_rgba_row(src_format, n, row, reinterpret_cast<float(*)[4]>(irow));
        // The unpackers can't rebase, so it is done in place afterwards, with the same type and
        // four channels on both sides.
        if (rebase_swizzle)
            _vorn_convert_and_swizzle_channels(irow, itype, 4, irow, itype, 4, rebase_swizzle, k != kind::integer, count);
    });

    // Empty.
    for (size_t y = 0; y < height; ++y) {
        const uint8_t *irow = tmp + y * row_bytes;
        uint8_t *orow = out + int64_t(y) * dst_stride;
        // The rebase was already applied during the fill, so a raw destination needs only its
        // inverse swizzle. A table format goes through the packer that matches the intermediate's
        // element type.
        if (d.raw)
            _vorn_convert_and_swizzle_channels(orow, d.type, d.channels, irow, itype, 4, inverse, normalized, count);
        else if (k == kind::integer)
            _vorn_pack_rgba_row_from_uint(dst_format, n, reinterpret_cast<const uint32_t(*)[4]>(irow), orow);
        else if (k == kind::ubyte)
            _vorn_pack_rgba_row_from_ubyte(dst_format, n, reinterpret_cast<const uint8_t(*)[4]>(irow), orow);
        else
            _vorn_pack_rgba_row_from_float(dst_format, n, reinterpret_cast<const float(*)[4]>(irow), orow);
    }
    return true;
}
