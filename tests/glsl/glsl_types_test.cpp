// Type records: names, shapes, unique run-time records, layout and conversions.
#include <gtest/gtest.h>

#include "glsl/glsl_types.h"

namespace {

TEST(GlslTypes, ArrayNamesPutTheNewSizeFirst) {
    const glsl_type_desc *unsized = glsl_type_lookup_array(&glsl_type_float, 0);
    const glsl_type_desc *three = glsl_type_lookup_array(&glsl_type_float, 3);
    const glsl_type_desc *two_of_three = glsl_type_lookup_array(three, 2);
    EXPECT_STREQ(unsized->name, "float[]");
    EXPECT_STREQ(three->name, "float[3]");
    EXPECT_STREQ(two_of_three->name, "float[2][3]");
    EXPECT_EQ(glsl_type_lookup_array(&glsl_type_float, 3), three);
}

}  // namespace
