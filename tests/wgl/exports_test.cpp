// The export list: Drv, then gl, then wgl names in byte order, which is also ordinal order.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

const char *const kExports[] = {
#include "exports/exports.inc"
};

TEST(Exports, ListHoldsEveryFamilyInByteOrder) {
    std::vector<std::string> names(std::begin(kExports), std::end(kExports));
    ASSERT_EQ(names.size(), 1277u);
    for (size_t i = 1; i < names.size(); ++i) EXPECT_LT(names[i - 1], names[i]) << i;
    size_t drv = 0, gl = 0, wgl = 0;
    for (const std::string &n : names) {
        if (n.rfind("Drv", 0) == 0) ++drv;
        else if (n.rfind("wgl", 0) == 0) ++wgl;
        else if (n.rfind("gl", 0) == 0) ++gl;
    }
    EXPECT_EQ(drv, 19u);
    EXPECT_EQ(gl, 1234u);
    EXPECT_EQ(wgl, 24u);
    EXPECT_EQ(names.front(), "DrvCopyContext");
    EXPECT_EQ(names.back(), "wglUseFontOutlinesW");
}

}  // namespace
