// Texture dumps: the image list of a texture, the PPM file of one image read back with the
// core's packing, and the hex print of an image's texels.
#include <stdio.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/os.h"
#include "texture_fixture.h"
#include "vorn/main/diag.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/teximage.h"
#include "vorn/main/texture_object.h"

namespace {

class TextureDumpTest : public TextureStateTest {
protected:
    void SetUp() override {
        TextureStateTest::SetUp();
        // Test processes run in parallel: the texture name keeps their files apart.
        name = 100000 + static_cast<GLuint>(GetCurrentThreadId() % 100000);
        _vorn_set_diagnostic_dumps(true);
    }
    void TearDown() override {
        _vorn_set_diagnostic_dumps(false);
        for (const std::string &p : files) remove(p.c_str());
        TextureStateTest::TearDown();
    }
    std::string file(GLuint level, GLuint face) {
        std::string p = "/tmp/tex" + std::to_string(name) + ".l" + std::to_string(level) + ".f" + std::to_string(face) +
                        ".ppm";
        files.push_back(p);
        return p;
    }
    // The pixel bytes after the four header lines; empty when there is no file.
    static std::vector<unsigned char> pixels(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = 0;
        for (int line = 0; line < 4 && at != std::string::npos && !text.empty(); line++) at = text.find('\n', at) + 1;
        return std::vector<unsigned char>(text.begin() + static_cast<long>(at), text.end());
    }

    GLuint name = 0;
    std::vector<std::string> files;
};

// Mode 1 writes only the first image found; the application's pack state is not used and is
// left as it was.
TEST_F(TextureDumpTest, ListingPrintsEveryImageAndWritesTheFirst) {
    _vorn_BindTexture(GL_TEXTURE_CUBE_MAP, name);
    GLubyte texels[2 * 2 * 4];
    for (int i = 0; i < 16; ++i) texels[i] = static_cast<GLubyte>(10 * (i + 1));
    _vorn_TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    _vorn_TexImage2D(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 1, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    _vorn_PixelStorei(GL_PACK_ROW_LENGTH, 7);
    const std::string first = file(0, 0), second = file(1, 3);

    testing::internal::CaptureStdout();
    _vorn_list_texture(ctx, name, 1);
    _vorn_list_texture(ctx, name + 1, 1);  // no such texture: nothing
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Texture " + std::to_string(name) + "\n  Target GL_TEXTURE_CUBE_MAP\n" +
                       "  Face 0 level 0: 2 x 2 x 1, format VORN_FORMAT_R8G8B8A8_UNORM\n" + "  Writing image level 0 to " +
                       first + "\n" + "  Face 3 level 1: 1 x 1 x 1, format VORN_FORMAT_R8G8B8A8_UNORM\n");
    EXPECT_EQ(pixels(first), (std::vector<unsigned char>{10, 20, 30, 50, 60, 70, 90, 100, 110, 130, 140, 150}));
    EXPECT_TRUE(pixels(second).empty());
    GLint row_length = 0;
    _vorn_GetIntegerv(GL_PACK_ROW_LENGTH, &row_length);
    EXPECT_EQ(row_length, 7);

    // Mode 2 over the shared table writes both; with the switch off nothing is written.
    testing::internal::CaptureStdout();
    _vorn_list_textures(ctx, 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(pixels(second), (std::vector<unsigned char>{10, 20, 30}));
    remove(first.c_str());
    _vorn_set_diagnostic_dumps(false);
    testing::internal::CaptureStdout();
    _vorn_write_texture_level(ctx, _vorn_lookup_texture(ctx, name), 0, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(std::ifstream(first).good());
}

TEST_F(TextureDumpTest, TexelPrintShowsEachRowInHex) {
    _vorn_BindTexture(GL_TEXTURE_2D, name);
    _vorn_PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLubyte lum[4] = {0x01, 0x2a, 0xb0, 0xff};
    _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, 2, 2, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, lum);
    gl_tex_object *obj = _vorn_lookup_texture(ctx, name);
    testing::internal::CaptureStdout();
    PrintTexture(ctx, obj->images[0][0]);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "01  2a  \nb0  ff  \n");

    // A format the print does not know reports a fault and prints nothing.
    _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, lum);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    PrintTexture(ctx, obj->images[0][0]);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("error in PrintTexture"), std::string::npos);
}

}  // namespace
