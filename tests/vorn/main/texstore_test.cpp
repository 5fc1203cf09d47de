// The texel store called directly: several client images in one call lie one image stride
// apart, the image height of the packing included, on the direct and the transfer path.
#include <string.h>

#include <vector>

#include "texture_fixture.h"
#include "vorn/main/formats.h"
#include "vorn/main/pixel_store.h"
#include "vorn/main/texstore.h"

namespace {

TEST_F(TextureStateTest, StoreOfSeveralImagesStepsByTheImageHeight) {
    constexpr int W = 2, H = 1, D = 2, IMAGE_HEIGHT = 3;
    // Two client images of one row each, three rows apart; the rows between are noise.
    std::vector<float> client(size_t{W} * 4 * IMAGE_HEIGHT * D, 0.75f);
    for (int k = 0; k < D; ++k)
        for (int i = 0; i < W * 4; ++i) client[size_t(k * IMAGE_HEIGHT * W * 4 + i)] = k == 0 ? 0.0f : 1.0f;
    gl_pixel_packing packing = ctx->default_packing;
    packing.image_height = IMAGE_HEIGHT;
    for (bool transfer : {false, true}) {
        // A red scale of 1 keeps the values but sends the store through its float staging image.
        ctx->pixel_transfer_ops = transfer ? 1u : 0u;
        GLubyte slices[D][W * 4];
        memset(slices, 0x55, sizeof slices);
        GLubyte *dst[D] = {slices[0], slices[1]};
        ASSERT_TRUE(_vorn_texstore_dispatch(ctx, 3, GL_RGBA, VORN_FORMAT_R8G8B8A8_UNORM, W * 4, dst, W, H, D, GL_RGBA,
                                            GL_FLOAT, client.data(), &packing));
        for (int i = 0; i < W * 4; ++i) {
            EXPECT_EQ(slices[0][i], 0) << "transfer " << transfer << " byte " << i;
            EXPECT_EQ(slices[1][i], 255) << "transfer " << transfer << " byte " << i;
        }
    }
    ctx->pixel_transfer_ops = 0;
}

}  // namespace
