// Enum-name lookup: table hits, unknown values, per-thread miss buffers, primitive names.
#include "vorn/main/enums.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Looks up enum and primitive names and checks the returned text, and for misses also where that
// text is stored. A known value gives its table name; an unknown one is formatted as hex into a
// buffer owned by the calling thread.
struct enum_case {
    uint32_t value;
    const char *name;
};

// Several enums share a value, so these rows fix which name wins: 0 is GL_FALSE and 1 is GL_LINES.
// Misses print in lower-case hex.
TEST(EnumNames, KnownAndUnknownValues) {
    const enum_case cases[] = {
        {0x0500, "GL_INVALID_ENUM"},
        {0x0000, "GL_FALSE"},
        {0x0001, "GL_LINES"},
        {0x0303, "GL_ONE_MINUS_SRC_ALPHA"},
        {0x140B, "GL_HALF_FLOAT"},
        {0x8000, "GL_HINT_BIT"},
        {0x83F2, "GL_COMPRESSED_RGBA_S3TC_DXT3_ANGLE"},
        {0x8757, "GL_YCBCR_VORN"},
        {0x8758, "GL_PACK_INVERT_VORN"},
        {0x8D61, "GL_HALF_FLOAT_OES"},
        {0x1700, "GL_MODELVIEW"},
        {0x20000000, "GL_MULTISAMPLE_BIT"},
        {0xFFFFFFFF, "GL_ALL_CLIENT_ATTRIB_BITS"},
        {0x8C4C, "0x8c4c"},
        {0x12345678, "0x12345678"},
    };
    for (const enum_case &c : cases) EXPECT_STREQ(_vorn_lookup_enum_name(c.value), c.name) << c.value;
}

TEST(EnumNames, MissesShareTheThreadsBuffer) {
    const char *first = _vorn_lookup_enum_name(0x12345678);
    const char *second = _vorn_lookup_enum_name(0x8C4C);
    // The second miss overwrites the first, so a caller must use or copy a miss before the next
    // lookup.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "0x8c4c");
}

TEST(EnumNames, MissesOnAnotherThreadDoNotDisturbThisOne) {
    const char *mine = _vorn_lookup_enum_name(0x12345678);
    std::thread other([] {
        for (int i = 0; i < 1000; ++i) _vorn_lookup_enum_name(0x7FFF0000u + i);
    });
    // Joined first, so all 1000 misses have happened before mine is read.
    other.join();
    EXPECT_STREQ(mine, "0x12345678");
}

// 0 to 14 are primitives, 15 and 16 are states, and from 17 up everything tested is invalid.
TEST(EnumNames, PrimitiveNames) {
    EXPECT_STREQ(_vorn_primitive_name(0), "GL_POINTS");
    EXPECT_STREQ(_vorn_primitive_name(14), "GL_PATCHES");
    EXPECT_STREQ(_vorn_primitive_name(15), "outside begin/end");
    EXPECT_STREQ(_vorn_primitive_name(16), "unknown state");
    EXPECT_STREQ(_vorn_primitive_name(17), "invalid mode");
    EXPECT_STREQ(_vorn_primitive_name(0xFFFFFFFF), "invalid mode");
}

}  // namespace
