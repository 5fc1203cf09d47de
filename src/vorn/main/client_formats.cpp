// Client format and type rules: sizes, per-API legality, the ES 3 internal-format table,
// the rebase table and the layout of client data.
#include "vorn/main/client_formats.h"

#include <initializer_list>

#include "vorn/main/context.h"
#include "vorn/main/enums.h"
#include "vorn/main/errors.h"
#include "vorn/main/format_classes.h"
#include "vorn/main/formats.h"

namespace {

// Answers questions about client pixel formats and types from switches and constant tables,
// reading the context but changing no state. Size queries return -1 for a value or pairing they do
// not know, and the legality checks return 0 or the GL error that applies, without recording it.
// The functions build on one another: pixel sizes come from component counts and type sizes, the
// ES 3 check first resolves unsized internal formats, and the format lookup uses the swizzle
// table. Component selectors share one code throughout: 0 to 3 pick a component, 4 is constant
// zero and 5 constant one.
constexpr GLenum TYPE_2802 = 0x2802;  // two 4-bit fields in one byte (client view of L4A4)

bool in(GLenum f, std::initializer_list<GLenum> set) {
    for (GLenum e : set)
        if (e == f) return true;
    return false;
}

// Types holding one component per element. GL_HALF_FLOAT_OES is not among them, so
// _vorn_check_format_and_type has to settle that type before it uses this test.
bool is_plain_type(GLenum t) {
    return in(t, {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_INT, GL_UNSIGNED_INT,
                  GL_FLOAT, GL_HALF_FLOAT});
}
bool is_integer_type(GLenum t) {
    return in(t, {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_INT, GL_UNSIGNED_INT});
}
bool is_packed_rgba_type(GLenum t) {
    return in(t, {GL_UNSIGNED_SHORT_4_4_4_4, GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_UNSIGNED_SHORT_5_5_5_1,
                  GL_UNSIGNED_SHORT_1_5_5_5_REV, GL_UNSIGNED_INT_8_8_8_8, GL_UNSIGNED_INT_8_8_8_8_REV,
                  GL_UNSIGNED_INT_10_10_10_2, GL_UNSIGNED_INT_2_10_10_10_REV});
}
bool is_packed_rgb_type(GLenum t) {
    return in(t, {GL_UNSIGNED_BYTE_3_3_2, GL_UNSIGNED_BYTE_2_3_3_REV, GL_UNSIGNED_SHORT_5_6_5,
                  GL_UNSIGNED_SHORT_5_6_5_REV});
}
// Also true for ES 3 contexts, which share this API value; code that needs ES 3 tests the version
// as well.
bool is_es2(const gl_context_record *ctx) { return ctx->api == API_OPENGLES2; }
// The version test applies to desktop GL and ES alike; older contexts need the extension.
bool has_integer(const gl_context_record *ctx) { return ctx->version >= 30 || ctx->extensions.EXT_texture_integer; }

}  // namespace

// Size of a single component. A packed type has no such size and gives -1, while GL_BITMAP gives 0
// because its elements are smaller than a byte, so callers have to treat 0 and -1 separately.
int _vorn_gl_type_size(GLenum type) {
    switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT: case GL_UNSIGNED_SHORT: case GL_HALF_FLOAT: case GL_HALF_FLOAT_OES: return 2;
    case GL_INT: case GL_UNSIGNED_INT: case GL_FLOAT: case GL_FIXED: return 4;
    case GL_DOUBLE: return 8;
    case GL_BITMAP: return 0;
    default: return -1;
    }
}

// For a packed type the result covers the whole pixel, for a plain type one component:
// GL_UNSIGNED_SHORT_5_6_5 and GL_UNSIGNED_SHORT both give 2, but an RGB pixel takes 2 bytes in the
// first and 6 in the second. GL_FIXED and GL_DOUBLE are not pixel types here and give -1.
int _vorn_gl_packed_type_size(GLenum type) {
    switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: case TYPE_2802: case GL_UNSIGNED_BYTE_3_3_2:
    case GL_UNSIGNED_BYTE_2_3_3_REV:
        return 1;
    case GL_SHORT: case GL_UNSIGNED_SHORT: case GL_HALF_FLOAT: case GL_HALF_FLOAT_OES:
    case GL_UNSIGNED_SHORT_4_4_4_4: case GL_UNSIGNED_SHORT_4_4_4_4_REV: case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV: case GL_UNSIGNED_SHORT_5_6_5: case GL_UNSIGNED_SHORT_5_6_5_REV:
    case GL_UNSIGNED_SHORT_8_8_APPLE: case GL_UNSIGNED_SHORT_8_8_REV_APPLE:
        return 2;
    case GL_INT: case GL_UNSIGNED_INT: case GL_FLOAT: case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_8_8_8_8_REV: case GL_UNSIGNED_INT_10_10_10_2: case GL_UNSIGNED_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_24_8: case GL_UNSIGNED_INT_10F_11F_11F_REV: case GL_UNSIGNED_INT_5_9_9_9_REV:
        return 4;
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return 8;
    case GL_BITMAP: return 0;
    default: return -1;
    }
}

// Both numeric ranges include their end values. The types listed by name lie outside them, so a
// new packed type needs its own entry here.
bool _vorn_gl_type_is_packed(GLenum type) {
    return type == TYPE_2802 || (type >= 0x8032 && type <= 0x8036) || (type >= 0x8362 && type <= 0x8368) ||
           in(type, {GL_UNSIGNED_INT_24_8, GL_UNSIGNED_SHORT_8_8_APPLE, GL_UNSIGNED_SHORT_8_8_REV_APPLE,
                     GL_UNSIGNED_INT_10F_11F_11F_REV, GL_UNSIGNED_INT_5_9_9_9_REV,
                     GL_FLOAT_32_UNSIGNED_INT_24_8_REV});
}

// Being packed is not enough to count as unsigned: GL_UNSIGNED_INT_24_8 is true for
// _vorn_gl_type_is_packed and false here.
bool _vorn_gl_type_is_unsigned(GLenum type) {
    return in(type, {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT, GL_UNSIGNED_SHORT_8_8_APPLE,
                     GL_UNSIGNED_SHORT_8_8_REV_APPLE}) ||
           (type >= 0x8032 && type <= 0x8036) || (type >= 0x8362 && type <= 0x8368);
}

// Counts components as they lie in client memory, so GL_DEPTH_STENCIL and GL_YCBCR_VORN count as
// 2. An unknown format gives -1, which must be caught before the count is multiplied by a size.
int _vorn_gl_format_component_count(GLenum format) {
    switch (format) {
    case GL_COLOR_INDEX: case GL_STENCIL_INDEX: case GL_DEPTH_COMPONENT: case GL_RED: case GL_GREEN:
    case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE: case GL_INTENSITY: case GL_RED_INTEGER:
    case GL_GREEN_INTEGER: case GL_BLUE_INTEGER: case GL_ALPHA_INTEGER_EXT: case GL_LUMINANCE_INTEGER_EXT:
        return 1;
    case GL_LUMINANCE_ALPHA: case GL_RG: case GL_RG_INTEGER: case GL_DEPTH_STENCIL: case GL_YCBCR_VORN:
    case GL_LUMINANCE_ALPHA_INTEGER_EXT:
        return 2;
    case GL_RGB: case GL_BGR: case GL_RGB_INTEGER: case GL_BGR_INTEGER: return 3;
    case GL_RGBA: case GL_BGRA: case GL_ABGR_EXT: case GL_RGBA_INTEGER: case GL_BGRA_INTEGER: return 4;
    default: return -1;
    }
}

// Tells, for each of red, green, blue and alpha, which client component supplies it. GL_BGR gives
// {2, 1, 0, 5}: red is the third component in memory and alpha is the constant one. Formats with
// no row, such as depth and stencil, return false and leave selectors untouched.
bool _vorn_gl_format_swizzle(GLenum format, uint8_t selectors[4]) {
    static constexpr struct {
        GLenum format;
        uint8_t s[4];
    } rows[] = {
        {GL_RED, {0, 4, 4, 5}},  {GL_GREEN, {4, 0, 4, 5}}, {GL_BLUE, {4, 4, 0, 5}},
        {GL_ALPHA, {4, 4, 4, 0}}, {GL_RG, {0, 1, 4, 5}},   {GL_RGB, {0, 1, 2, 5}},
        {GL_RGBA, {0, 1, 2, 3}}, {GL_LUMINANCE, {0, 0, 0, 5}}, {GL_LUMINANCE_ALPHA, {0, 0, 0, 1}},
        {GL_INTENSITY, {0, 0, 0, 0}}, {GL_ABGR_EXT, {3, 2, 1, 0}}, {GL_BGR, {2, 1, 0, 5}},
        {GL_BGRA, {2, 1, 0, 3}},
    };
    // Integer formats share the rows of their plain counterparts, as component order does not
    // depend on the integer property.
    const GLenum plain = _vorn_base_format_without_integer(format);
    for (const auto &r : rows)
        if (r.format == plain) {
            for (int i = 0; i < 4; ++i) selectors[i] = r.s[i];
            return true;
        }
    return false;
}

// Each row holds its own index, then the selectors that expand the base format to RGBA, then those
// that pick its components back out of RGBA. The order must match _vorn_base_format_map_index.
// Entries 4 and 5 of both maps hold 4 and 5, so that looking up a constant selector yields the
// same constant and two maps can be chained without a special case.
const vorn_rebase_row vorn_rebase_table[13] = {
    {0, {0, 0, 0, 5, 4, 5}, {0, 4, 4, 4, 4, 5}},  {1, {4, 4, 4, 0, 4, 5}, {3, 4, 4, 4, 4, 5}},
    {2, {0, 0, 0, 0, 4, 5}, {0, 4, 4, 4, 4, 5}},  {3, {0, 0, 0, 1, 4, 5}, {0, 3, 4, 4, 4, 5}},
    {4, {0, 1, 2, 5, 4, 5}, {0, 1, 2, 4, 4, 5}},  {5, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
    {6, {0, 4, 4, 5, 4, 5}, {0, 4, 4, 4, 4, 5}},  {7, {4, 0, 4, 5, 4, 5}, {1, 4, 4, 4, 4, 5}},
    {8, {4, 4, 0, 5, 4, 5}, {2, 4, 4, 4, 4, 5}},  {9, {2, 1, 0, 5, 4, 5}, {2, 1, 0, 4, 4, 5}},
    {10, {2, 1, 0, 3, 4, 5}, {2, 1, 0, 3, 4, 5}}, {11, {3, 2, 1, 0, 4, 5}, {3, 2, 1, 0, 4, 5}},
    {12, {0, 1, 4, 5, 4, 5}, {0, 1, 4, 4, 4, 5}},
};

// Integer and plain variants share a row. An unexpected format is reported as an implementation
// error and then gets row 0, so the result can still be used as a table index.
int _vorn_base_format_map_index(GLenum base) {
    switch (base) {
    case GL_LUMINANCE: case GL_LUMINANCE_INTEGER_EXT: return 0;
    case GL_ALPHA: case GL_ALPHA_INTEGER_EXT: return 1;
    case GL_INTENSITY: return 2;
    case GL_LUMINANCE_ALPHA: case GL_LUMINANCE_ALPHA_INTEGER_EXT: return 3;
    case GL_RGB: case GL_RGB_INTEGER: return 4;
    case GL_RGBA: case GL_RGBA_INTEGER: return 5;
    case GL_RED: case GL_RED_INTEGER: return 6;
    case GL_GREEN: return 7;
    case GL_BLUE: return 8;
    case GL_BGR: case GL_BGR_INTEGER: return 9;
    case GL_BGRA: case GL_BGRA_INTEGER: return 10;
    case GL_ABGR_EXT: return 11;
    case GL_RG: case GL_RG_INTEGER: return 12;
    default:
        _vorn_report_implementation_error(nullptr, "Unexpected inFormat %s", _vorn_lookup_enum_name(base));
        return 0;
    }
}

// Chains two maps: the output's components are chosen from RGBA, and each choice is looked up in
// the input's expansion to RGBA. From GL_BGRA to GL_LUMINANCE_ALPHA, from_rgba starts {0, 3, 4, 4}
// and to_rgba is {2, 1, 0, 3, 4, 5}, so the map starts {2, 3, 4, 4}: luminance comes from red at
// position 2, alpha from position 3, and the rest is zero.
void _vorn_compute_component_mapping(GLenum in_base, GLenum out_base, uint8_t map[6]) {
    const vorn_rebase_row &in = vorn_rebase_table[_vorn_base_format_map_index(in_base)];
    const vorn_rebase_row &out = vorn_rebase_table[_vorn_base_format_map_index(out_base)];
    for (int i = 0; i < 4; ++i) map[i] = in.to_rgba[out.from_rgba[i]];
    // The result keeps the table's convention for constants, so it can itself be indexed with
    // selector 4 or 5.
    map[4] = 4;
    map[5] = 5;
}

// Plain types multiply, so GL_RGB with GL_UNSIGNED_SHORT is 3 * 2 = 6 bytes; a packed type has a
// fixed size and gives -1 with a format it cannot hold. A positive size does not make the pair
// legal for a GL call: GL_RGB with GL_UNSIGNED_INT_8_8_8_8 is 4 here, yet
// _vorn_check_format_and_type refuses it.
int _vorn_gl_bytes_per_pixel(GLenum format, GLenum type) {
    const int comps = _vorn_gl_format_component_count(format);
    if (comps < 0) return -1;
    switch (type) {
    // Bitmap pixels are less than a byte wide, so 0 tells the caller to work out the row size in
    // bits.
    case GL_BITMAP: return 0;
    case GL_BYTE: case GL_UNSIGNED_BYTE: case GL_SHORT: case GL_UNSIGNED_SHORT: case GL_INT:
    case GL_UNSIGNED_INT: case GL_FLOAT: case GL_HALF_FLOAT: case GL_HALF_FLOAT_OES:
        return comps * _vorn_gl_type_size(type);
    case GL_UNSIGNED_BYTE_3_3_2: case GL_UNSIGNED_BYTE_2_3_3_REV:
        return in(format, {GL_RGB, GL_BGR, GL_RGB_INTEGER, GL_BGR_INTEGER}) ? 1 : -1;
    case GL_UNSIGNED_SHORT_5_6_5: case GL_UNSIGNED_SHORT_5_6_5_REV:
        return in(format, {GL_RGB, GL_BGR, GL_RGB_INTEGER, GL_BGR_INTEGER}) ? 2 : -1;
    case GL_UNSIGNED_SHORT_4_4_4_4: case GL_UNSIGNED_SHORT_4_4_4_4_REV:
        return in(format, {GL_RGBA, GL_BGRA, GL_ABGR_EXT, GL_RGBA_INTEGER, GL_BGRA_INTEGER}) ? 2 : -1;
    case GL_UNSIGNED_SHORT_5_5_5_1: case GL_UNSIGNED_SHORT_1_5_5_5_REV:
        return in(format, {GL_RGBA, GL_BGRA, GL_RGBA_INTEGER, GL_BGRA_INTEGER}) ? 2 : -1;
    case GL_UNSIGNED_INT_8_8_8_8: case GL_UNSIGNED_INT_8_8_8_8_REV:
        return in(format, {GL_RGB, GL_RGBA, GL_BGRA, GL_ABGR_EXT, GL_RGBA_INTEGER, GL_BGRA_INTEGER}) ? 4 : -1;
    case GL_UNSIGNED_INT_10_10_10_2: case GL_UNSIGNED_INT_2_10_10_10_REV:
        return in(format, {GL_RGB, GL_RGBA, GL_BGRA, GL_RGBA_INTEGER, GL_BGRA_INTEGER}) ? 4 : -1;
    case GL_UNSIGNED_INT_24_8:
        return format == GL_DEPTH_STENCIL || format == GL_DEPTH_COMPONENT ? 4 : -1;
    case GL_UNSIGNED_SHORT_8_8_APPLE: case GL_UNSIGNED_SHORT_8_8_REV_APPLE:
        return format == GL_YCBCR_VORN ? 2 : -1;
    case GL_UNSIGNED_INT_10F_11F_11F_REV: case GL_UNSIGNED_INT_5_9_9_9_REV:
        return format == GL_RGB ? 4 : -1;
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return format == GL_DEPTH_STENCIL ? 8 : -1;
    default: return -1;
    }
}

// Here size is the component count of the attribute. Packed types hold the whole attribute in 4
// bytes and accept just the count they encode: GL_INT_2_10_10_10_REV gives 4 for size 4 and -1 for
// size 3.
int _vorn_vertex_attrib_byte_size(int size, GLenum type) {
    switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: return size;
    case GL_SHORT: case GL_UNSIGNED_SHORT: case GL_HALF_FLOAT: return 2 * size;
    case GL_INT: case GL_UNSIGNED_INT: case GL_FLOAT: case GL_FIXED: return 4 * size;
    case GL_DOUBLE: return 8 * size;
    case GL_UNSIGNED_INT_2_10_10_10_REV: case GL_INT_2_10_10_10_REV: return size == 4 ? 4 : -1;
    case GL_UNSIGNED_INT_10F_11F_11F_REV: return size == 3 ? 4 : -1;
    default: return -1;
    }
}

// Checks run from the general to the specific: API-wide bans first, then types that fix their own
// formats, then formats with their plain types. The order decides which error is returned.
// GL_LUMINANCE with GL_UNSIGNED_SHORT_5_6_5 is GL_INVALID_ENUM in a core context, where the format
// is unknown, and GL_INVALID_OPERATION in a compatibility context, where only the pairing is
// wrong.
GLenum _vorn_check_format_and_type(const gl_context_record *ctx, GLenum format, GLenum type) {
    const gl_extensions &e = ctx->extensions;
    // Gates the pairing of integer formats with packed types throughout this function.
    const bool rgb10 = e.ARB_texture_rgb10_a2ui != 0;
    // The core profile has no alpha, luminance or colour-index client data.
    if (ctx->api == API_OPENGL_CORE &&
        in(format, {GL_ALPHA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_COLOR_INDEX, GL_ALPHA_INTEGER_EXT,
                    GL_LUMINANCE_INTEGER_EXT, GL_LUMINANCE_ALPHA_INTEGER_EXT}))
        return GL_INVALID_ENUM;
    // Desktop depth-stencil data comes only in the two packed depth-stencil types.
    if (vorn_is_desktop(ctx) && format == GL_DEPTH_STENCIL && type != GL_UNSIGNED_INT_24_8 &&
        type != GL_FLOAT_32_UNSIGNED_INT_24_8_REV)
        return GL_INVALID_ENUM;
    // Packed and special types decide by themselves which formats they go with.
    switch (type) {
    // A bitmap with an index format leaves this switch and is accepted by the first case of the
    // format switch below.
    case GL_BITMAP:
        if (format != GL_COLOR_INDEX && format != GL_STENCIL_INDEX) return GL_INVALID_ENUM;
        break;
    case GL_UNSIGNED_BYTE_3_3_2: case GL_UNSIGNED_BYTE_2_3_3_REV: case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_6_5_REV:
        if (format == GL_RGB || (format == GL_RGB_INTEGER && rgb10)) return 0;
        return GL_INVALID_OPERATION;
    case GL_UNSIGNED_SHORT_4_4_4_4: case GL_UNSIGNED_SHORT_4_4_4_4_REV: case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_8_8_8_8_REV:
        if (in(format, {GL_RGBA, GL_BGRA, GL_ABGR_EXT}) ||
            ((format == GL_RGBA_INTEGER || format == GL_BGRA_INTEGER) && rgb10))
            return 0;
        return GL_INVALID_OPERATION;
    case GL_UNSIGNED_SHORT_5_5_5_1: case GL_UNSIGNED_SHORT_1_5_5_5_REV: case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
        // GL_RGB goes with the 2_10_10_10_REV type on ES only; the two alpha bits then have no
        // component to fill.
        if (format == GL_RGBA || format == GL_BGRA ||
            ((format == GL_RGBA_INTEGER || format == GL_BGRA_INTEGER) && rgb10) ||
            (type == GL_UNSIGNED_INT_2_10_10_10_REV && format == GL_RGB && is_es2(ctx)))
            return 0;
        return GL_INVALID_OPERATION;
    case GL_UNSIGNED_INT_24_8:
        if (format == GL_DEPTH_STENCIL || (format == GL_DEPTH_COMPONENT && is_es2(ctx))) return 0;
        return GL_INVALID_OPERATION;
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
        // Without the extension the type itself is unknown, hence an enum error; with it, a wrong
        // format is a bad combination, hence an operation error. The float depth-stencil type
        // below follows the same rule.
        if (!e.EXT_packed_float) return GL_INVALID_ENUM;
        return format == GL_RGB ? 0 : GL_INVALID_OPERATION;
    // This type is settled completely here, since is_plain_type does not include it and the format
    // switch would refuse it.
    case GL_HALF_FLOAT_OES:
        if (format == GL_RED || format == GL_RG)
            return (is_es2(ctx) && ctx->version >= 30) || e.ARB_texture_rg ? 0 : GL_INVALID_OPERATION;
        if (in(format, {GL_ALPHA, GL_RGB, GL_RGBA, GL_LUMINANCE, GL_LUMINANCE_ALPHA})) return 0;
        return GL_INVALID_OPERATION;
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV:
        if (!e.ARB_depth_buffer_float) return GL_INVALID_ENUM;
        return format == GL_DEPTH_STENCIL ? 0 : GL_INVALID_OPERATION;
    default:
        break;
    }
    // Every other type: the formats and the plain types each takes.
    const bool plain = is_plain_type(type);
    // By now most packed types have returned. From here a type that does not suit its format is
    // GL_INVALID_ENUM, with GL_YCBCR_VORN as the exception.
    switch (format) {
    case GL_COLOR_INDEX: case GL_STENCIL_INDEX:
        return plain || type == GL_BITMAP ? 0 : GL_INVALID_ENUM;
    case GL_RGB:
        if (plain || is_packed_rgb_type(type)) return 0;
        if (type == GL_UNSIGNED_INT_2_10_10_10_REV && is_es2(ctx)) return 0;
        // The shared-exponent type has no case in the type switch above, so GL_RGB is the one
        // format that admits it, and only with the extension.
        if (type == GL_UNSIGNED_INT_5_9_9_9_REV && e.EXT_texture_shared_exponent) return 0;
        return GL_INVALID_ENUM;
    case GL_RGBA: case GL_BGRA:
        return plain || is_packed_rgba_type(type) ? 0 : GL_INVALID_ENUM;
    case GL_ABGR_EXT:
        return plain || in(type, {GL_UNSIGNED_SHORT_4_4_4_4, GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_UNSIGNED_INT_8_8_8_8,
                                  GL_UNSIGNED_INT_8_8_8_8_REV})
                   ? 0
                   : GL_INVALID_ENUM;
    case GL_RG:
        if (!e.ARB_texture_rg) return GL_INVALID_ENUM;
        return plain ? 0 : GL_INVALID_ENUM;
    case GL_DEPTH_COMPONENT: case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE:
    case GL_LUMINANCE_ALPHA: case GL_BGR:
        return plain ? 0 : GL_INVALID_ENUM;
    case GL_DEPTH_STENCIL:
        return type == GL_UNSIGNED_INT_24_8 ? 0 : GL_INVALID_ENUM;
    case GL_YCBCR_VORN:
        // A missing extension makes the format unknown; with the extension, another type such as
        // GL_UNSIGNED_BYTE is a bad combination instead.
        if (!e.VORN_ycbcr_texture) return GL_INVALID_ENUM;
        return type == GL_UNSIGNED_SHORT_8_8_APPLE || type == GL_UNSIGNED_SHORT_8_8_REV_APPLE ? 0
                                                                                               : GL_INVALID_OPERATION;
    case GL_RGB_INTEGER:
        // Float types have no place with integer formats: GL_RGB_INTEGER with GL_FLOAT fails both
        // tests and ends as GL_INVALID_ENUM.
        if (is_integer_type(type) && has_integer(ctx)) return 0;
        if (is_packed_rgb_type(type) && e.ARB_texture_rgb10_a2ui) return 0;
        return GL_INVALID_ENUM;
    case GL_RGBA_INTEGER: case GL_BGRA_INTEGER:
        if (is_packed_rgba_type(type) && e.ARB_texture_rgb10_a2ui) return 0;
        return is_integer_type(type) && has_integer(ctx) ? 0 : GL_INVALID_ENUM;
    case GL_RED_INTEGER: case GL_GREEN_INTEGER: case GL_BLUE_INTEGER: case GL_ALPHA_INTEGER_EXT:
    case GL_RG_INTEGER: case GL_BGR_INTEGER:
        return is_integer_type(type) && has_integer(ctx) ? 0 : GL_INVALID_ENUM;
    // These two formats depend on the extension itself; unlike the other integer formats, version
    // 3.0 alone does not admit them.
    case GL_LUMINANCE_INTEGER_EXT: case GL_LUMINANCE_ALPHA_INTEGER_EXT:
        return is_integer_type(type) && e.EXT_texture_integer ? 0 : GL_INVALID_ENUM;
    default:
        return GL_INVALID_ENUM;
    }
}

// Error codes differ by argument: an unsupported format gives GL_INVALID_VALUE, and a supported
// format with the wrong type gives GL_INVALID_OPERATION. Half floats are recognised by
// GL_HALF_FLOAT_OES here, not by GL_HALF_FLOAT.
GLenum _vorn_check_es_format_and_type(const gl_context_record *ctx, GLenum format, GLenum type,
                                      unsigned dimensions) {
    auto legal = [type](std::initializer_list<GLenum> types) -> GLenum {
        return in(type, types) ? 0 : GL_INVALID_OPERATION;
    };
    switch (format) {
    case GL_DEPTH_COMPONENT: return legal({GL_UNSIGNED_SHORT, GL_UNSIGNED_INT});
    case GL_ALPHA: case GL_LUMINANCE: case GL_LUMINANCE_ALPHA:
        return legal({GL_UNSIGNED_BYTE, GL_FLOAT, GL_HALF_FLOAT_OES});
    case GL_RED: case GL_RG:
        if (ctx->api != API_OPENGLES2 || !ctx->extensions.ARB_texture_rg) return GL_INVALID_VALUE;
        return legal({GL_UNSIGNED_BYTE, GL_FLOAT, GL_HALF_FLOAT_OES});
    case GL_RGB: return legal({GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT_5_6_5, GL_FLOAT, GL_HALF_FLOAT_OES});
    case GL_RGBA:
        return legal({GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT_4_4_4_4, GL_UNSIGNED_SHORT_5_5_5_1, GL_FLOAT,
                      GL_HALF_FLOAT_OES, GL_UNSIGNED_INT_2_10_10_10_REV});
    case GL_BGRA:
        // The sole use of dimensions: GL_BGRA is limited to two-dimensional images.
        if (dimensions != 2) return GL_INVALID_VALUE;
        return legal({GL_UNSIGNED_BYTE});
    case GL_DEPTH_STENCIL: return legal({GL_UNSIGNED_INT_24_8});
    default: return GL_INVALID_VALUE;
    }
}

// Finds the internal format that an unsized request stands for, given the client data. GL_RGBA
// with GL_UNSIGNED_SHORT_5_5_5_1 becomes GL_RGB5_A1. Some pairs, such as GL_RGB with GL_FLOAT,
// have no sized result and return the unsized format unchanged, so callers must accept both kinds.
// The result is 0 when the pair defines no format.
GLenum _vorn_es3_effective_internal_format(GLenum format, GLenum type) {
    switch (type) {
    case GL_UNSIGNED_BYTE:
        if (in(format, {GL_ALPHA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_BGRA_EXT})) return format;
        // GL_EXT_texture_rg: unsized RED and RG bytes.
        if (format == GL_RED) return GL_R8;
        if (format == GL_RG) return GL_RG8;
        if (format == GL_RGB) return GL_RGB8;
        if (format == GL_RGBA) return GL_RGBA8;
        return 0;
    case GL_UNSIGNED_SHORT: return format == GL_DEPTH_COMPONENT ? GL_DEPTH_COMPONENT16 : 0;
    case GL_UNSIGNED_INT: return format == GL_DEPTH_COMPONENT ? GL_DEPTH_COMPONENT : 0;
    case GL_FLOAT:
        if (format == GL_DEPTH_COMPONENT) return GL_DEPTH_COMPONENT32F;
        return in(format, {GL_RED, GL_ALPHA, GL_RGB, GL_RGBA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RG}) ? format : 0;
    case GL_HALF_FLOAT_OES:
        return in(format, {GL_RED, GL_ALPHA, GL_RGB, GL_RGBA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RG}) ? format : 0;
    case GL_HALF_FLOAT: return format == GL_RED || format == GL_RG ? format : 0;
    case GL_UNSIGNED_SHORT_4_4_4_4: return format == GL_RGBA ? GL_RGBA4 : 0;
    case GL_UNSIGNED_SHORT_5_5_5_1: return format == GL_RGBA ? GL_RGB5_A1 : 0;
    case GL_UNSIGNED_SHORT_5_6_5: return format == GL_RGB ? GL_RGB565 : 0;
    case GL_UNSIGNED_INT_2_10_10_10_REV: return format == GL_RGB || format == GL_RGBA ? format : 0;
    case GL_UNSIGNED_INT_24_8: return format == GL_DEPTH_STENCIL ? GL_DEPTH24_STENCIL8 : 0;
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return format == GL_DEPTH_STENCIL ? GL_DEPTH32F_STENCIL8 : 0;
    default: return 0;
    }
}

// An unsized internal format is first replaced by its effective one, then the result is looked up
// by format and type. A GL_RGBA request with GL_UNSIGNED_SHORT_4_4_4_4 data becomes GL_RGBA4,
// which the table lists, so it returns 0. Sized formats skip the replacement and go straight to
// the table.
GLenum _vorn_check_es3_format_type_internalformat(const gl_context_record *ctx, GLenum format,
                                                  GLenum type, GLenum internal_format) {
    const gl_extensions &e = ctx->extensions;
    GLenum f = internal_format;
    if (_vorn_gl_format_is_base_format(f) || f == GL_BGRA_EXT) {
        const GLenum eff = _vorn_es3_effective_internal_format(format, type);
        if (eff == 0) return GL_INVALID_OPERATION;
        // The effective format must have the base the caller asked for: GL_RGB requested with
        // GL_RGBA bytes resolves to GL_RGBA8, whose base is GL_RGBA, and is refused.
        if (f != GL_BGRA_EXT && static_cast<GLint>(f) != _vorn_base_internal_format(ctx, static_cast<GLint>(eff)))
            return GL_INVALID_OPERATION;
        f = eff;
    }
    // Captures f by value, so it has to be created after the replacement above; made earlier, it
    // would test the unsized format.
    auto allow = [f](std::initializer_list<GLenum> set) -> GLenum { return in(f, set) ? 0 : GL_INVALID_OPERATION; };
    // Unsized float RED and RG need both extensions, one for the format and one for the type.
    // Without them the cases below fall through to the sized formats, which an unsized f does not
    // match.
    const bool rg_float = e.ARB_texture_rg && e.OES_texture_float;
    const bool rg_half = e.ARB_texture_rg && e.OES_texture_half_float;
    switch (format) {
    case GL_DEPTH_COMPONENT:
        switch (type) {
        case GL_UNSIGNED_SHORT: return allow({GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16});
        case GL_UNSIGNED_INT: return allow({GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24});
        case GL_FLOAT: return allow({GL_DEPTH_COMPONENT32F});
        default: return GL_INVALID_OPERATION;
        }
    case GL_RED: case GL_RG: {
        const bool red = format == GL_RED;
        const GLenum snorm8 = red ? GL_R8_SNORM : GL_RG8_SNORM, unorm8 = red ? GL_R8 : GL_RG8;
        const GLenum half = red ? GL_R16F : GL_RG16F, single = red ? GL_R32F : GL_RG32F;
        switch (type) {
        case GL_BYTE: return allow({snorm8});
        case GL_UNSIGNED_BYTE: return allow({unorm8});
        case GL_FLOAT:
            if (rg_float && f == format) return 0;
            return allow({half, single});
        case GL_HALF_FLOAT: case GL_HALF_FLOAT_OES:
            if (rg_half && f == format) return 0;
            return allow({half});
        default: return GL_INVALID_OPERATION;
        }
    }
    case GL_ALPHA: case GL_LUMINANCE: case GL_LUMINANCE_ALPHA:
        switch (type) {
        case GL_UNSIGNED_BYTE: return allow({format});
        case GL_FLOAT: return e.OES_texture_float || e.OES_texture_half_float ? allow({format}) : GL_INVALID_OPERATION;
        case GL_HALF_FLOAT_OES: return e.OES_texture_half_float ? allow({format}) : GL_INVALID_OPERATION;
        default: return GL_INVALID_OPERATION;
        }
    case GL_RGB:
        switch (type) {
        case GL_BYTE: return allow({GL_RGB8_SNORM});
        // Byte data may go into a smaller sized format such as GL_RGB565, so an accepted pair does
        // not imply equal precision.
        case GL_UNSIGNED_BYTE: return allow({GL_RGB, GL_RGB8, GL_SRGB8, GL_RGB565});
        case GL_UNSIGNED_SHORT_5_6_5: return allow({GL_RGB, GL_RGB565});
        case GL_FLOAT:
            if (e.OES_texture_float && f == GL_RGB) return 0;
            return allow({GL_RGB32F, GL_RGB16F, GL_R11F_G11F_B10F, GL_RGB9_E5});
        case GL_HALF_FLOAT: return allow({GL_RGB16F, GL_R11F_G11F_B10F, GL_RGB9_E5});
        case GL_HALF_FLOAT_OES: return e.OES_texture_half_float ? allow({GL_RGB}) : GL_INVALID_OPERATION;
        // Only the unsized format is listed, and it gets this far because
        // _vorn_es3_effective_internal_format returns GL_RGB unchanged for this type.
        case GL_UNSIGNED_INT_2_10_10_10_REV: return allow({GL_RGB});
        case GL_UNSIGNED_INT_10F_11F_11F_REV: return allow({GL_R11F_G11F_B10F});
        case GL_UNSIGNED_INT_5_9_9_9_REV: return allow({GL_RGB9_E5});
        default: return GL_INVALID_OPERATION;
        }
    case GL_RGBA:
        switch (type) {
        case GL_BYTE: return allow({GL_RGBA8_SNORM});
        case GL_UNSIGNED_BYTE: return allow({GL_RGBA, GL_RGBA8, GL_RGB5_A1, GL_RGBA4, GL_SRGB8_ALPHA8});
        case GL_FLOAT:
            if (e.OES_texture_float && f == GL_RGBA) return 0;
            return allow({GL_RGBA32F, GL_RGBA16F});
        case GL_HALF_FLOAT: return allow({GL_RGBA16F});
        case GL_HALF_FLOAT_OES: return e.OES_texture_half_float ? allow({GL_RGBA}) : GL_INVALID_OPERATION;
        case GL_UNSIGNED_SHORT_4_4_4_4: return allow({GL_RGBA, GL_RGBA4});
        case GL_UNSIGNED_SHORT_5_5_5_1: return allow({GL_RGBA, GL_RGB5_A1});
        case GL_UNSIGNED_INT_2_10_10_10_REV: return allow({GL_RGBA, GL_RGB10_A2, GL_RGB5_A1});
        default: return GL_INVALID_OPERATION;
        }
    case GL_BGRA_EXT:
        return type == GL_UNSIGNED_BYTE ? allow({GL_BGRA_EXT, GL_BGRA8_EXT}) : GL_INVALID_OPERATION;
    case GL_DEPTH_STENCIL:
        if (type == GL_UNSIGNED_INT_24_8) return allow({GL_DEPTH_STENCIL, GL_DEPTH24_STENCIL8});
        if (type == GL_FLOAT_32_UNSIGNED_INT_24_8_REV) return allow({GL_DEPTH32F_STENCIL8});
        return GL_INVALID_OPERATION;
    case GL_RED_INTEGER: case GL_RG_INTEGER: case GL_RGB_INTEGER: case GL_RGBA_INTEGER: {
        // Rows: R, RG, RGB, RGBA; columns: BYTE, UBYTE, SHORT, USHORT, INT, UINT.
        static constexpr GLenum sized[4][6] = {
            {GL_R8I, GL_R8UI, GL_R16I, GL_R16UI, GL_R32I, GL_R32UI},
            {GL_RG8I, GL_RG8UI, GL_RG16I, GL_RG16UI, GL_RG32I, GL_RG32UI},
            {GL_RGB8I, GL_RGB8UI, GL_RGB16I, GL_RGB16UI, GL_RGB32I, GL_RGB32UI},
            {GL_RGBA8I, GL_RGBA8UI, GL_RGBA16I, GL_RGBA16UI, GL_RGBA32I, GL_RGBA32UI},
        };
        // Row and column pick the one internal format allowed: GL_RG_INTEGER is row 1 and GL_SHORT
        // column 2, giving GL_RG16I. The order of types must match the columns of sized.
        const int row = format == GL_RED_INTEGER ? 0 : format == GL_RG_INTEGER ? 1 : format == GL_RGB_INTEGER ? 2 : 3;
        // Tested before the column search, because this packed type has no column and would be
        // refused there.
        if (row == 3 && type == GL_UNSIGNED_INT_2_10_10_10_REV) return allow({GL_RGB10_A2UI});
        static constexpr GLenum types[6] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_INT,
                                            GL_UNSIGNED_INT};
        for (int c = 0; c < 6; ++c)
            if (types[c] == type) return allow({sized[row][c]});
        return GL_INVALID_OPERATION;
    }
    default:
        return 0;
    }
}

// Returns one of two kinds of value: an array-format code built from its parts for plain types, or
// a numbered format for packed ones. Callers must be ready for both, and for VORN_FORMAT_NONE when
// nothing fits.
int32_t _vorn_format_for_gl_format_and_type(GLenum format, GLenum type) {
    int bytes = 0;
    bool is_signed = false, is_float = false;
    switch (type) {
    case GL_BYTE: bytes = 1; is_signed = true; break;
    case GL_UNSIGNED_BYTE: bytes = 1; break;
    case GL_SHORT: bytes = 2; is_signed = true; break;
    case GL_UNSIGNED_SHORT: bytes = 2; break;
    case GL_INT: bytes = 4; is_signed = true; break;
    case GL_UNSIGNED_INT: bytes = 4; break;
    // Floats count as signed, so both flags are set together here and for half floats.
    case GL_FLOAT: bytes = 4; is_signed = is_float = true; break;
    case GL_HALF_FLOAT: case GL_HALF_FLOAT_OES: bytes = 2; is_signed = is_float = true; break;
    default: break;
    }
    if (bytes != 0) {
        uint8_t swz[4];
        // Formats with no swizzle row, such as GL_DEPTH_COMPONENT, have no array format even
        // though the type is plain.
        if (!_vorn_gl_format_swizzle(format, swz)) return VORN_FORMAT_NONE;
        // GL_BGRA with GL_UNSIGNED_BYTE gives 1 byte, unsigned, not float, non-integer, 4
        // components and swizzle {2, 1, 0, 3}.
        return static_cast<int32_t>(vorn_array_format(bytes, is_signed, is_float, !_vorn_gl_format_is_integer(format),
                                                      _vorn_gl_format_component_count(format), swz));
    }
    // Packed types: columns RGBA, BGRA, ABGR, RGBA_INTEGER, BGRA_INTEGER.
    static constexpr struct {
        // Reversing the bit layout and the component order together cancels out:
        // GL_UNSIGNED_INT_8_8_8_8 has 1 for RGBA and 3 for ABGR, and its REV type has 3 and 1. The
        // ABGR cells holding 0 belong to pairings _vorn_gl_bytes_per_pixel also refuses.
        GLenum type;
        int32_t id[5];
    } packed[] = {
        {GL_UNSIGNED_SHORT_4_4_4_4, {37, 15, 38, 127, 130}},
        {GL_UNSIGNED_SHORT_4_4_4_4_REV, {38, 13, 37, 128, 129}},
        {GL_UNSIGNED_SHORT_5_5_5_1, {16, 19, 0, 131, 133}},
        {GL_UNSIGNED_SHORT_1_5_5_5_REV, {39, 17, 0, 134, 132}},
        {GL_UNSIGNED_INT_8_8_8_8, {1, 7, 3, 115, 116}},
        {GL_UNSIGNED_INT_8_8_8_8_REV, {3, 5, 1, 117, 118}},
        {GL_UNSIGNED_INT_10_10_10_2, {40, 41, 0, 121, 122}},
        {GL_UNSIGNED_INT_2_10_10_10_REV, {30, 28, 0, 120, 119}},
    };
    static constexpr GLenum columns[5] = {GL_RGBA, GL_BGRA, GL_ABGR_EXT, GL_RGBA_INTEGER, GL_BGRA_INTEGER};
    for (const auto &row : packed) {
        // A type has at most one row, so once it is found the search ends inside this loop, with a
        // format or with none.
        if (row.type != type) continue;
        for (int c = 0; c < 5; ++c)
            if (columns[c] == format) return row.id[c];
        // GL_RGB has no column because one type alone takes it; the X2 in the result marks two
        // bits that carry no alpha.
        if (type == GL_UNSIGNED_INT_2_10_10_10_REV && format == GL_RGB) return VORN_FORMAT_R10G10B10X2_UNORM;
        return VORN_FORMAT_NONE;
    }
    const bool rgb_int = format == GL_RGB_INTEGER;
    // GL puts the first component of these types in the high bits, while the format names start
    // from the low bits, so GL_RGB in 5_6_5 is B5G6R5. GL_BGR or a REV type swaps the ends, and
    // both together restore the first layout.
    switch (type) {
    case GL_UNSIGNED_BYTE_3_3_2: return rgb_int ? VORN_FORMAT_B2G3R3_UINT : VORN_FORMAT_B2G3R3_UNORM;
    case GL_UNSIGNED_BYTE_2_3_3_REV: return rgb_int ? VORN_FORMAT_R3G3B2_UINT : VORN_FORMAT_R3G3B2_UNORM;
    case GL_UNSIGNED_SHORT_5_6_5:
        return rgb_int ? VORN_FORMAT_B5G6R5_UINT : format == GL_BGR ? VORN_FORMAT_R5G6B5_UNORM : VORN_FORMAT_B5G6R5_UNORM;
    case GL_UNSIGNED_SHORT_5_6_5_REV:
        return rgb_int ? VORN_FORMAT_R5G6B5_UINT : format == GL_BGR ? VORN_FORMAT_B5G6R5_UNORM : VORN_FORMAT_R5G6B5_UNORM;
    case GL_UNSIGNED_SHORT_8_8_APPLE: return VORN_FORMAT_YCBCR;
    case GL_UNSIGNED_SHORT_8_8_REV_APPLE: return VORN_FORMAT_YCBCR_REV;
    case GL_UNSIGNED_INT_10F_11F_11F_REV: return VORN_FORMAT_R11G11B10_FLOAT;
    case GL_UNSIGNED_INT_5_9_9_9_REV: return VORN_FORMAT_R9G9B9E5_FLOAT;
    default: return VORN_FORMAT_NONE;
    }
}
