// glClearAccum, glAccum validation and the signed 16-bit accumulation arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ff_fixture.h"
#include "vorn/main/framebuffer.h"

namespace {

using Accum = FFTest;

// A small RGBA16 accumulation image with a row stride larger than the row.
struct accum_image {
    // A row holds 3 pixels of 4 components of 2 bytes, 24 bytes in all, which leaves 8 bytes of
    // padding before the next row.
    static constexpr uint32_t width = 3, height = 2, stride = 32;
    // The 0xAB pattern makes a write into the padding visible.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(stride * height, 0xAB);
    int16_t *row(uint32_t y) { return reinterpret_cast<int16_t *>(bytes.data() + y * stride); }
    void fill(int16_t v) {
        for (uint32_t y = 0; y < height; y++)
            for (uint32_t i = 0; i < 4 * width; i++) row(y)[i] = v;
    }
};

TEST_F(Accum, ClearValueClampAndClearRows) {
    ff_context c;
    // The values 2 and -2 lie outside the range and are clamped to 1 and -1 when stored.
    _vorn_ClearAccum(2, -2, 0.5f, 0);
    EXPECT_EQ(c.ctx->accum.accum_clear_color[0], 1.0f);
    EXPECT_EQ(c.ctx->accum.accum_clear_color[1], -1.0f);
    accum_image img;
    _vorn_accum_rows_clear(img.bytes.data(), img.stride, img.width, img.height, c.ctx->accum.accum_clear_color);
    for (uint32_t y = 0; y < img.height; y++)
        for (uint32_t x = 0; x < img.width; x++) {
            // The ends of the range map to the ends of int16_t: -1.0 gives -32768, which a plain
            // scale by 32767 would not reach. For 0.5 the product 16383.5 loses its fraction.
            EXPECT_EQ(img.row(y)[4 * x + 0], 32767);
            EXPECT_EQ(img.row(y)[4 * x + 1], -32768);
            EXPECT_EQ(img.row(y)[4 * x + 2], 16383);
            EXPECT_EQ(img.row(y)[4 * x + 3], 0);
        }
    // Bytes past the row are not touched.
    EXPECT_EQ(img.bytes[4 * 2 * img.width], 0xAB);
}

TEST_F(Accum, BiasWrapsAndScaleTakesLowBits) {
    accum_image img;
    img.fill(32767);
    // A bias of 0.5 adds 16383: 32767 + 16383 = 49150, which wraps to 49150 - 65536 = -16386.
    // Index 11 of row 1 is the last component of the image.
    _vorn_accum_rows_bias(img.bytes.data(), img.stride, img.width, img.height, 0.5f);
    EXPECT_EQ(img.row(1)[11], -16386);
    img.fill(20000);
    // 20000 * 2 = 40000 does not fit in 16 bits; its low bits read as 40000 - 65536 = -25536.
    _vorn_accum_rows_scale(img.bytes.data(), img.stride, img.width, img.height, 2.0f);
    EXPECT_EQ(img.row(0)[0], -25536);
}

TEST_F(Accum, LoadAccumulateReturn) {
    const float rgba[8] = {1.0f, 0.5f, 0.0f, 1.0f, 0.25f, 0.25f, 0.25f, 0.25f};
    int16_t acc[8] = {};
    _vorn_accum_row_load(acc, rgba, 2, 1.0f, false);
    EXPECT_EQ(acc[0], 32767);
    EXPECT_EQ(acc[1], 16383);
    // The last argument chooses between replacing the row and adding to it. Each load drops its
    // fraction before the sum, so two loads of 0.25 give 16382, not the 16383 of one load of 0.5.
    _vorn_accum_row_load(acc, rgba, 2, 1.0f, true);
    EXPECT_EQ(acc[4], 16382);  // 8191 + 8191
    float out[8];
    int16_t one[8] = {32767, 0, 0, 0, 0, 0, 0, 0};
    _vorn_accum_row_return(out, one, 2, 1.0f);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    _vorn_accum_row_return(out, one, 2, 2.0f);
    EXPECT_FLOAT_EQ(out[0], 2.0f);  // the return itself does not clamp
}

TEST_F(Accum, Validation) {
    ff_context c;
    c.pend_flush();
    _vorn_Accum(0x105, 1.0f);
    // The pending flush must have happened even though the call was refused for its operation.
    EXPECT_TRUE(c.flushed());
    EXPECT_EQ(c.take_error(), GL_INVALID_ENUM);
    EXPECT_EQ(c.last_message, "glAccum(op)");
    _vorn_Accum(GL_LOAD, 1.0f);  // no draw framebuffer is bound
    EXPECT_EQ(c.last_message, "glAccum(no accum buffer)");
}

// The accumulation buffer and the completeness are those of the draw framebuffer.
TEST_F(Accum, DrawFramebufferChecks) {
    ff_context c;
    struct row {
        bool fb_accum;
        GLenum status;
        GLenum error;
        const char *message;
    };
    // Each of the first two rows has a single reason to fail, and the last row has none.
    const row rows[] = {
        {false, GL_FRAMEBUFFER_COMPLETE, GL_INVALID_OPERATION, "glAccum(no accum buffer)"},
        {true, GL_FRAMEBUFFER_UNDEFINED, GL_INVALID_FRAMEBUFFER_OPERATION, "glAccum(incomplete framebuffer)"},
        {true, GL_FRAMEBUFFER_COMPLETE, GL_NO_ERROR, ""},
    };
    for (const row &r : rows) {
        gl_visual_config v{};
        // Zero accumulation bits per channel stand for a framebuffer without that buffer.
        const int a = r.fb_accum ? 16 : 0;
        _vorn_init_visual(&v, true, false, 8, 8, 8, 8, 24, 8, a, a, a, a, 0);
        gl_frame_buffer *fb = test_new_winsys_framebuffer(8, 8, v);
        _vorn_framebuffer_set_ref(&c.ctx->draw_buffer, fb);
        _vorn_framebuffer_set_ref(&c.ctx->read_buffer, fb);
        // The status is written directly, so the row decides the completeness without real
        // attachments.
        fb->status = r.status;
        // The context's visual is set to the opposite of the framebuffer's, so a check that read
        // the wrong one would give the wrong result in each row.
        c.ctx->visual.have_accum_buffer = r.fb_accum ? 0 : 1;  // the context's visual is not asked
        _vorn_Accum(GL_LOAD, 1.0f);
        EXPECT_EQ(c.take_error(), r.error) << r.message;
        // The message is compared only after an error; in the last row it serves just as the label
        // of a failed expectation.
        if (r.error != GL_NO_ERROR) {
            EXPECT_EQ(c.last_message, r.message);
        }
    }
}

}  // namespace
