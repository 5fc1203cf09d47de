// Client format and type rules.
#include "vorn/main/client_formats.h"

#include <gtest/gtest.h>

#include "format_rules_fixture.h"
#include "vorn/main/formats.h"

namespace {

// The size is -1 for a pair that does not go together and 0 for GL_BITMAP, whose pixels take less
// than a byte. Callers have to tell these two apart. A packed type counts as one whole word, so
// GL_RGB with 8_8_8_8 gives 4 and not 3.
TEST(ClientFormats, BytesPerPixel) {
    struct C {
        GLenum format, type;
        int bytes;
    } const cases[] = {
        {GL_RGB, GL_UNSIGNED_INT_8_8_8_8, 4},  {GL_BGR, GL_UNSIGNED_INT_8_8_8_8, -1},
        {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT_24_8, 4}, {GL_RGBA, GL_BITMAP, 0},
        {GL_INTENSITY, GL_FLOAT, 4},           {GL_RGBA, GL_FIXED, -1},
        {GL_RGBA, GL_HALF_FLOAT_OES, 8},       {GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 8},
        {0x1234, GL_UNSIGNED_BYTE, -1},
    };
    for (const C &c : cases) EXPECT_EQ(_vorn_gl_bytes_per_pixel(c.format, c.type), c.bytes) << c.format << " " << c.type;
    // A 2_10_10_10 word holds four components, so a size of 3 is refused and a size of 4 costs the
    // 4 bytes of the word.
    EXPECT_EQ(_vorn_vertex_attrib_byte_size(3, GL_INT_2_10_10_10_REV), -1);
    EXPECT_EQ(_vorn_vertex_attrib_byte_size(4, GL_INT_2_10_10_10_REV), 4);
    // GL_DOUBLE is known to the plain type size but not to the packed one, so the two functions
    // cannot replace each other.
    EXPECT_EQ(_vorn_gl_packed_type_size(GL_DOUBLE), -1);
    EXPECT_EQ(_vorn_gl_type_size(GL_DOUBLE), 8);
}

TEST(ClientFormats, CheckFormatAndType) {
    auto compat = format_rules_context(API_OPENGL_COMPAT, 21);
    auto es2 = format_rules_context(API_OPENGLES2, 20);
    // The same mismatched pair gives a different error in each API, so the checks must look at the
    // API before choosing a code.
    EXPECT_EQ(_vorn_check_format_and_type(compat.get(), GL_DEPTH_STENCIL, GL_UNSIGNED_SHORT_5_6_5), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(_vorn_check_format_and_type(es2.get(), GL_DEPTH_STENCIL, GL_UNSIGNED_SHORT_5_6_5), GLenum(GL_INVALID_OPERATION));
    // Here the APIs disagree on validity itself: ES 2 takes three components from a 2_10_10_10
    // word, desktop GL does not.
    EXPECT_EQ(_vorn_check_format_and_type(compat.get(), GL_RGB, GL_UNSIGNED_INT_2_10_10_10_REV), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(_vorn_check_format_and_type(es2.get(), GL_RGB, GL_UNSIGNED_INT_2_10_10_10_REV), 0u);
    EXPECT_EQ(_vorn_check_format_and_type(compat.get(), GL_RGBA, GL_DOUBLE), GLenum(GL_INVALID_ENUM));
    // Intensity is sized by the byte table above but is refused as client data. The loop checks
    // that each type fails, not which error it gives.
    for (GLenum t : {GL_UNSIGNED_BYTE, GL_FLOAT, GL_BITMAP, GL_UNSIGNED_INT_8_8_8_8})
        EXPECT_NE(_vorn_check_format_and_type(compat.get(), GL_INTENSITY, t), 0u);
    EXPECT_EQ(_vorn_check_format_and_type(compat.get(), GL_RED_INTEGER, GL_INT), GLenum(GL_INVALID_ENUM));
    // Version and extension flags are changed in place on one context, and the answers follow, so
    // the rules are read from the context at the time of the call. Version 30 alone opens
    // GL_RED_INTEGER; the luminance integer format also needs its extension.
    compat->version = 30;
    EXPECT_EQ(_vorn_check_format_and_type(compat.get(), GL_RED_INTEGER, GL_INT), 0u);
    EXPECT_EQ(_vorn_check_format_and_type(compat.get(), GL_LUMINANCE_INTEGER_EXT, GL_INT), GLenum(GL_INVALID_ENUM));
    compat->extensions.EXT_texture_integer = 1;
    EXPECT_EQ(_vorn_check_format_and_type(compat.get(), GL_LUMINANCE_INTEGER_EXT, GL_INT), 0u);
    EXPECT_EQ(_vorn_check_format_and_type(compat.get(), GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV), GLenum(GL_INVALID_ENUM));
    compat->extensions.EXT_packed_float = 1;
    EXPECT_EQ(_vorn_check_format_and_type(compat.get(), GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV), 0u);
    // With the extension on, the type is known, so a wrong format for it is an operation error
    // rather than an enum error.
    EXPECT_EQ(_vorn_check_format_and_type(compat.get(), GL_RGBA, GL_UNSIGNED_INT_10F_11F_11F_REV), GLenum(GL_INVALID_OPERATION));
    // The core profile has no alpha, luminance or colour-index data; red and depth remain.
    auto core = format_rules_context(API_OPENGL_CORE, 33);
    // Running the same formats through the compat context shows that the profile causes the
    // refusal and not the formats themselves.
    for (GLenum f : {GL_ALPHA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_COLOR_INDEX}) {
        EXPECT_EQ(_vorn_check_format_and_type(core.get(), f, GL_UNSIGNED_BYTE), GLenum(GL_INVALID_ENUM)) << f;
        EXPECT_EQ(_vorn_check_format_and_type(compat.get(), f, GL_UNSIGNED_BYTE), 0u) << f;
    }
    for (GLenum f : {GL_RED, GL_RGBA, GL_DEPTH_COMPONENT})
        EXPECT_EQ(_vorn_check_format_and_type(core.get(), f, GL_UNSIGNED_BYTE), 0u) << f;
}

TEST(ClientFormats, EsTables) {
    auto es1 = format_rules_context(API_OPENGLES, 11);
    auto es2 = format_rules_context(API_OPENGLES2, 20);
    // The extension is switched on so that the GL_RED refusal below cannot be put down to its
    // absence.
    es1->extensions.ARB_texture_rg = 1;
    // The last argument alone changes the result: GL_BGRA passes with 2 and is a value error with
    // 3.
    EXPECT_EQ(_vorn_check_es_format_and_type(es2.get(), GL_BGRA, GL_UNSIGNED_BYTE, 2), 0u);
    EXPECT_EQ(_vorn_check_es_format_and_type(es2.get(), GL_BGRA, GL_UNSIGNED_BYTE, 3), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(_vorn_check_es_format_and_type(es1.get(), GL_RED, GL_UNSIGNED_BYTE, 2), GLenum(GL_INVALID_VALUE));
    // Format and type are both known here, but 4_4_4_4 needs four components and GL_RGB has three,
    // hence an operation error.
    EXPECT_EQ(_vorn_check_es_format_and_type(es2.get(), GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4, 2), GLenum(GL_INVALID_OPERATION));

    auto es3 = format_rules_context(API_OPENGLES2, 30);
    EXPECT_EQ(_vorn_check_es3_format_type_internalformat(es3.get(), GL_RGB, GL_UNSIGNED_BYTE, GL_RGB), 0u);
    // The ES 3 check takes all three values together: RGB bytes are fine for GL_RGB, but the same
    // data cannot fill GL_RGBA.
    EXPECT_EQ(_vorn_check_es3_format_type_internalformat(es3.get(), GL_RGB, GL_UNSIGNED_BYTE, GL_RGBA), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(_vorn_check_es3_format_type_internalformat(es3.get(), GL_RGBA, GL_FLOAT, GL_RGBA), GLenum(GL_INVALID_OPERATION));
    es3->extensions.OES_texture_float = 1;
    // Float data for unsized GL_RGBA becomes legal through the extension flag alone; nothing else
    // changed since the refusal.
    EXPECT_EQ(_vorn_check_es3_format_type_internalformat(es3.get(), GL_RGBA, GL_FLOAT, GL_RGBA), 0u);
    EXPECT_EQ(_vorn_check_es3_format_type_internalformat(es3.get(), GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, GL_BGRA_EXT), 0u);
    EXPECT_EQ(_vorn_check_es3_format_type_internalformat(es3.get(), GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, GL_RGB10_A2UI), 0u);
    // With an unsized format the type picks the sized one: 5_5_5_1 bits lead to GL_RGB5_A1.
    EXPECT_EQ(_vorn_es3_effective_internal_format(GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1), GLenum(GL_RGB5_A1));
}

TEST(ClientFormats, LayoutOfClientData) {
    // These two checks pin the whole 32-bit code, so a change in how array layouts are packed into
    // it shows up here.
    EXPECT_EQ(static_cast<uint32_t>(_vorn_format_for_gl_format_and_type(GL_RGBA, GL_UNSIGNED_BYTE)), 0x80068890u);
    EXPECT_EQ(static_cast<uint32_t>(_vorn_format_for_gl_format_and_type(GL_BGRA_INTEGER, GL_SHORT)), 0x80060A85u);
    const uint32_t intensity = static_cast<uint32_t>(_vorn_format_for_gl_format_and_type(GL_INTENSITY, GL_UNSIGNED_BYTE));
    uint8_t s[4];
    _vorn_array_format_swizzle(intensity, s);
    // The OR is 0 only if all four entries are 0, meaning that every output reads the single
    // intensity component.
    EXPECT_EQ(s[0] | s[1] | s[2] | s[3], 0);
    const uint32_t red_int_float = static_cast<uint32_t>(_vorn_format_for_gl_format_and_type(GL_RED_INTEGER, GL_FLOAT));
    // The mask keeps the low five bits, so the rest of the code does not affect this check.
    EXPECT_EQ(red_int_float & 0x1Fu, 0x0Eu);  // float, signed, not normalized
    // Packed types map to named formats that list components from the lowest bit up. GL_ABGR_EXT
    // with 8_8_8_8 puts A in the top byte and R in the lowest, which reads as R8G8B8A8. A _REV
    // type starts at the low end instead, so GL_RGB there gives R10G10B10 with two unused bits on
    // top.
    EXPECT_EQ(_vorn_format_for_gl_format_and_type(GL_ABGR_EXT, GL_UNSIGNED_INT_8_8_8_8), VORN_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(_vorn_format_for_gl_format_and_type(GL_RGB, GL_UNSIGNED_INT_2_10_10_10_REV), VORN_FORMAT_R10G10B10X2_UNORM);
    EXPECT_EQ(_vorn_format_for_gl_format_and_type(GL_BGR, GL_UNSIGNED_SHORT_5_6_5), VORN_FORMAT_R5G6B5_UNORM);
    // Client layouts and stored rows agree on the array codes they share.
    EXPECT_EQ(_vorn_format_for_array_format(static_cast<uint32_t>(
                  _vorn_format_for_gl_format_and_type(GL_LUMINANCE_ALPHA, GL_HALF_FLOAT))),
              VORN_FORMAT_LA_FLOAT16);
}

TEST(ClientFormats, ComponentMapping) {
    uint8_t map[6];
    // Each map entry names the source component for one output. Luminance feeds outputs 0 to 2
    // from component 0, and alpha gets 5, the constant one. The last two entries, 4 and 5, map to
    // themselves so that constants pass through.
    _vorn_compute_component_mapping(GL_LUMINANCE, GL_RGBA, map);
    EXPECT_EQ((std::vector<uint8_t>(map, map + 6)), (std::vector<uint8_t>{0, 0, 0, 5, 4, 5}));
    _vorn_compute_component_mapping(GL_RGBA, GL_ALPHA, map);
    // GL_ALPHA has one output, and it reads the fourth RGBA component, index 3.
    EXPECT_EQ(map[0], 3);
    _vorn_compute_component_mapping(GL_BGRA, GL_RGB, map);
    // Red sits at position 2 in BGRA and blue at 0, so the order is reversed; source alpha is not
    // used.
    EXPECT_EQ((std::vector<uint8_t>(map, map + 3)), (std::vector<uint8_t>{2, 1, 0}));
}

}  // namespace
