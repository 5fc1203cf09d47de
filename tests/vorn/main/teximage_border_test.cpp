// Uploads with a one-texel border on a driver that stores none: the border is stripped from
// the client image through the unpack state.
#include <vector>

#include "texture_fixture.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/texgetimage.h"
#include "vorn/main/teximage.h"
#include "vorn/main/texture_image.h"
#include "vorn/main/texture_object.h"

namespace {

TEST_F(TextureStateTest, BorderIsStrippedWhenTheDriverStoresNone) {
    ctx->limits.strip_texture_border = 1;
    _vorn_BindTexture(GL_TEXTURE_2D, 1);
    // A 4x3 client image with its border: the stored image is the 2x1 inside.
    std::vector<GLubyte> client(4 * 3 * 4);
    for (size_t i = 0; i < client.size(); ++i) client[i] = static_cast<GLubyte>(i);
    _vorn_TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 3, 1, GL_RGBA, GL_UNSIGNED_BYTE, client.data());
    ASSERT_EQ(error(), GLenum{GL_NO_ERROR}) << last_message();
    gl_tex_object *obj = _vorn_get_current_tex_object(ctx, GL_TEXTURE_2D);
    EXPECT_EQ(obj->images[0][0]->border, 0u);
    std::vector<GLubyte> out(2 * 1 * 4);
    _vorn_GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    const std::vector<GLubyte> inside(client.begin() + (4 + 1) * 4, client.begin() + (4 + 3) * 4);
    EXPECT_EQ(out, inside);
    EXPECT_EQ(ctx->unpack.skip_pixels, 0);  // the application's unpack state is untouched
    EXPECT_EQ(ctx->unpack.row_length, 0);
}

}  // namespace
