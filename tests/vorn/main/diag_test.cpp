// The PPM writer and the client-image dump, written only with the developer switch on.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "object_fixture.h"
#include "vorn/main/diag.h"

namespace {

// Checks the image files that write_ppm and _vorn_dump_image produce by reading them back and
// comparing the pixel bytes. SetUp removes an old file and turns the dump switch on; TearDown
// turns it off and deletes the file. Tests that expect no output look for the file itself.
class DiagTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        // Tests run as parallel processes: each needs a file of its own.
        path = ::testing::TempDir() + "vorn_diag_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
               std::to_string(GetCurrentThreadId()) + ".ppm";
        // A file left by an earlier run would make the tests that expect no file fail.
        std::remove(path.c_str());
        _vorn_set_diagnostic_dumps(true);
    }
    void TearDown() override {
        _vorn_set_diagnostic_dumps(false);
        std::remove(path.c_str());
        ObjectTest::TearDown();
    }
    // The pixel bytes after the four header lines.
    std::vector<unsigned char> pixels() {
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = 0;
        for (int line = 0; line < 4 && at != std::string::npos; line++) at = text.find('\n', at) + 1;
        return std::vector<unsigned char>(text.begin() + static_cast<long>(at), text.end());
    }
    std::string path;
};

TEST_F(DiagTest, WritesTheChosenComponentsRowByRow) {
    const GLubyte rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Components 0, 1 and 2 of 4 are chosen, so the fourth byte of each pixel, 4 and 8, is left
    // out.
    write_ppm(path.c_str(), rgba, 2, 1, 4, 0, 1, 2, false);
    EXPECT_EQ(pixels(), (std::vector<unsigned char>{1, 2, 3, 5, 6, 7}));
    const GLubyte two_rows[6] = {1, 1, 1, 9, 9, 9};
    // The last argument turns the image over: the second row is written first.
    write_ppm(path.c_str(), two_rows, 1, 2, 3, 0, 1, 2, true);
    EXPECT_EQ(pixels(), (std::vector<unsigned char>{9, 9, 9, 1, 1, 1}));
}

TEST_F(DiagTest, FloatImagesConvertToBytes) {
    // 0.5 x 255 is 127.5 and rounds to 128, 2.0 is clamped to 255, and the alpha value is not
    // written.
    const float px[4] = {0.5f, -0.0f, 2.0f, 0.5f};
    _vorn_dump_image(ctx, path.c_str(), px, 1, 1, GL_RGBA, GL_FLOAT);
    EXPECT_EQ(pixels(), (std::vector<unsigned char>{128, 0, 255}));
}

TEST_F(DiagTest, NothingIsWrittenWithTheSwitchOff) {
    _vorn_set_diagnostic_dumps(false);
    const GLubyte rgba[4] = {1, 2, 3, 4};
    write_ppm(path.c_str(), rgba, 1, 1, 4, 0, 1, 2, false);
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST_F(DiagTest, BadComponentIndexesWriteNothing) {
    const GLubyte rgba[4] = {1, 2, 3, 4};
    // The image is declared with 2 components per pixel, so index 5 lies outside a pixel.
    write_ppm(path.c_str(), rgba, 1, 1, 2, 0, 1, 5, false);
    EXPECT_FALSE(std::ifstream(path).good());
}

}  // namespace
