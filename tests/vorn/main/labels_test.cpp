// Object labels: storing, truncation, reading back and the lookup errors.
#include "vorn/main/labels.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "test_driver.h"
#include "vorn/main/get_string.h"
#include "vorn/main/hash.h"
#include "vorn/main/shared.h"

namespace {

// Labels a framebuffer through the public entry points and checks the stored text, the text read
// back and the GL errors. SetUp creates the object and registers it in the shared table under name
// 3, which is how the entry points find it. Tests look at fb->label directly or read it back
// through get(). The last test needs a core context, so it builds its own instead of using the
// fixture.
class Labels : public ::testing::Test {
protected:
    void SetUp() override {
        test_driver_reset();
        ctx = test_create_context();
        ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
        fb = test_new_winsys_framebuffer(1, 1, test_visual());
        fb->name = 3;
        _vorn_framebuffer_set_ref(&held, fb);
        _vorn_HashStore(ctx->shared->frame_buffers, 3, fb);
    }
    // The table entry goes first, while held still refers to the framebuffer, and the context goes
    // last because the table is reached through it.
    void TearDown() override {
        _vorn_HashRemove(ctx->shared->frame_buffers, 3);
        _vorn_framebuffer_set_ref(&held, nullptr);
        _vorn_destroy_context(ctx);
    }
    // The buffer starts with a known text so that a call which writes nothing can be told from one
    // that writes an empty string. It holds 300 bytes, so size must not exceed that.
    std::string get(GLsizei size, GLsizei *length) {
        char buffer[300] = "untouched";
        _vorn_GetObjectLabel(GL_FRAMEBUFFER, 3, size, length, buffer);
        return buffer;
    }
    gl_context_record *ctx = nullptr;
    gl_frame_buffer *fb = nullptr;
    gl_frame_buffer *held = nullptr;
};

// A length of 3 cuts "abcdef" to "abc", and a negative length reads up to the terminator. A null
// text removes the label, even with a length of 5.
TEST_F(Labels, StoreWithAndWithoutLength) {
    _vorn_ObjectLabel(GL_FRAMEBUFFER, 3, 3, "abcdef");
    EXPECT_STREQ(fb->label, "abc");
    _vorn_ObjectLabel(GL_FRAMEBUFFER, 3, -1, "whole text");
    EXPECT_STREQ(fb->label, "whole text");
    _vorn_ObjectLabel(GL_FRAMEBUFFER, 3, 5, nullptr);
    EXPECT_EQ(fb->label, nullptr);
}

// The limit is 255 characters without the terminator. A text of 256 is refused whether its length
// is measured or passed in, and the earlier label survives both failures.
TEST_F(Labels, LengthLimit) {
    const std::string ok(255, 'a'), too_long(256, 'b');
    _vorn_ObjectLabel(GL_FRAMEBUFFER, 3, -1, ok.c_str());
    EXPECT_EQ(std::string(fb->label), ok);
    _vorn_ObjectLabel(GL_FRAMEBUFFER, 3, -1, too_long.c_str());
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_VALUE));
    _vorn_ObjectLabel(GL_FRAMEBUFFER, 3, 256, too_long.c_str());
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(std::string(fb->label), ok);
}

// The size includes the terminator, so 4 yields three characters and a reported length of 3. A
// null buffer asks for the full length instead, here 10.
TEST_F(Labels, ReadBackTruncates) {
    _vorn_ObjectLabel(GL_FRAMEBUFFER, 3, -1, "0123456789");
    GLsizei length = -1;
    EXPECT_EQ(get(4, &length), "012");
    EXPECT_EQ(length, 3);
    _vorn_GetObjectLabel(GL_FRAMEBUFFER, 3, 0, &length, nullptr);
    EXPECT_EQ(length, 10);
    // A real buffer of size 0 is left alone and the length is 0, not the full 10 that the null
    // buffer gave.
    EXPECT_EQ(get(0, &length), "untouched");
    EXPECT_EQ(length, 0);
    _vorn_GetObjectLabel(GL_FRAMEBUFFER, 3, -1, &length, nullptr);
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_VALUE));
    _vorn_ObjectLabel(GL_FRAMEBUFFER, 3, 0, nullptr);
    EXPECT_EQ(get(50, &length), "");
    EXPECT_EQ(length, 0);
}

// Names 0 and 42 have no framebuffer and give GL_INVALID_VALUE. GL_VENDOR is no object type, so it
// gives GL_INVALID_ENUM although name 3 exists.
TEST_F(Labels, LookupErrors) {
    _vorn_ObjectLabel(GL_FRAMEBUFFER, 0, -1, "x");
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_VALUE));
    _vorn_ObjectLabel(GL_FRAMEBUFFER, 42, -1, "x");
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_VALUE));
    _vorn_ObjectLabel(GL_VENDOR, 3, -1, "x");
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_ENUM));
    // This address belongs to no sync object, so the entry point must reject it without reading
    // through it.
    _vorn_ObjectPtrLabel(reinterpret_cast<const void *>(0x1234), -1, "x");
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_VALUE));
    GLsizei length;
    // Both the null object and the negative size are errors with the same code, so this line does
    // not tell which is checked first.
    _vorn_GetObjectPtrLabel(nullptr, -2, &length, nullptr);
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_VALUE));
}

// Core contexts have no display lists, so the type itself is refused with GL_INVALID_ENUM before
// the missing name 1 could matter.
TEST(LabelsCore, DisplayListsOnlyInCompatibilityContexts) {
    test_driver_reset();
    gl_context_record *core = test_create_context({.api = API_OPENGL_CORE, .glsl = 330});
    _vorn_make_current(core, nullptr, nullptr);
    _vorn_ObjectLabel(GL_DISPLAY_LIST, 1, -1, "x");
    EXPECT_EQ(_vorn_GetError(), GLenum(GL_INVALID_ENUM));
    _vorn_destroy_context(core);
}

}  // namespace
