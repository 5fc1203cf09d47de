// Purgeable objects: the flag's transitions, the results of volatile requests, the reserved
// buffer name and the query.
#include "texture_fixture.h"
#include "vorn/main/buffer_binding.h"
#include "dispatch/dispatch_protos.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/framebuffer.h"
#include "vorn/main/purgeable.h"
#include "vorn/main/texture_object.h"

namespace {

// Marks buffers and textures purgeable and back, and checks the returned state, the error and the
// message of each transition. A second request in the same direction is an error, and the flag
// lives on the object itself. Names without an object behave differently per type: a generated but
// unbound buffer name leads to a shared placeholder, while an unknown texture name finds nothing.
// Renderbuffers go through the same cycle in the second test.
TEST_F(TextureStateTest, PurgeableFlagsTurnOnceEachWay) {
    GLuint buffer = 0, texture = 0, reserved = 0;
    _vorn_GenBuffers(1, &buffer);
    _vorn_BindBuffer(GL_ARRAY_BUFFER, buffer);
    // Never bound, so this name stays reserved without an object of its own; the buffer and the
    // texture become objects through their binds.
    _vorn_GenBuffers(1, &reserved);
    _vorn_GenTextures(1, &texture);
    _vorn_BindTexture(GL_TEXTURE_2D, texture);
    ASSERT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));

    EXPECT_EQ(_vorn_ObjectPurgeableAPPLE(GL_BUFFER_OBJECT_APPLE, buffer, GL_RELEASED_APPLE),
              static_cast<GLenum>(GL_VOLATILE_APPLE));
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    // Starts at -1, a value the query does not return, so the 1 below must have been written.
    GLint flag = -1;
    _vorn_GetObjectParameterivAPPLE(GL_BUFFER_OBJECT_APPLE, buffer, GL_PURGEABLE_APPLE, &flag);
    EXPECT_EQ(flag, 1);
    // Twice: an error, and still the volatile answer.
    EXPECT_EQ(_vorn_ObjectPurgeableAPPLE(GL_BUFFER_OBJECT_APPLE, buffer, GL_RELEASED_APPLE),
              static_cast<GLenum>(GL_VOLATILE_APPLE));
    // The message prints the name in hexadecimal and to_string prints decimal, so the two agree
    // only for names below 10. The names generated here have to stay that small.
    EXPECT_EQ(last_message(), "glObjectPurgeable(name = 0x" + std::to_string(buffer) + ") is already purgeable");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(_vorn_ObjectUnpurgeableAPPLE(GL_BUFFER_OBJECT_APPLE, buffer, GL_UNDEFINED_APPLE),
              static_cast<GLenum>(GL_UNDEFINED_APPLE));
    // The buffer is no longer purgeable after the previous call, so the option does not matter:
    // the answer is 0 with an error.
    EXPECT_EQ(_vorn_ObjectUnpurgeableAPPLE(GL_BUFFER_OBJECT_APPLE, buffer, GL_RETAINED_APPLE), 0u);
    // The two blanks after "is" are part of the expected buffer message; the texture message has
    // one.
    EXPECT_EQ(last_message(), "glObjectUnpurgeable(name = 0x" + std::to_string(buffer) +
                                  ") object is  already \"unpurged\"");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));

    // Textures: the one-blank message.
    EXPECT_EQ(_vorn_ObjectPurgeableAPPLE(GL_TEXTURE, texture, GL_VOLATILE_APPLE), static_cast<GLenum>(GL_VOLATILE_APPLE));
    EXPECT_TRUE(_vorn_lookup_texture(ctx, texture)->purgeable);
    // The option decides the answer: retained comes back as retained here, while the buffer was
    // asked with undefined and answered undefined.
    EXPECT_EQ(_vorn_ObjectUnpurgeableAPPLE(GL_TEXTURE, texture, GL_RETAINED_APPLE), static_cast<GLenum>(GL_RETAINED_APPLE));
    _vorn_ObjectUnpurgeableAPPLE(GL_TEXTURE, texture, GL_RETAINED_APPLE);
    EXPECT_EQ(last_message(), "glObjectUnpurgeable(name = 0x" + std::to_string(texture) +
                                  ") object is already \"unpurged\"");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));

    // A name without an object: volatile still answers volatile, released answers 0.
    EXPECT_EQ(_vorn_ObjectPurgeableAPPLE(GL_TEXTURE, 12345, GL_VOLATILE_APPLE), static_cast<GLenum>(GL_VOLATILE_APPLE));
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    EXPECT_EQ(_vorn_ObjectPurgeableAPPLE(GL_TEXTURE, 12345, GL_RELEASED_APPLE), 0u);
    // 12345 is 0x3039, which shows that the name is printed in hexadecimal.
    EXPECT_EQ(last_message(), "glObjectPurgeable(name = 0x3039)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    // The reserved name holds the shared placeholder, which stays untouched.
    EXPECT_EQ(_vorn_ObjectPurgeableAPPLE(GL_BUFFER_OBJECT_APPLE, reserved, GL_RELEASED_APPLE), 0u);
    EXPECT_EQ(last_message(), "glObjectPurgeable(buffer 0)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_FALSE(_vorn_buffer_placeholder()->purgeable);
    // The flag variable still holds 1 from the first query, so the 0 shows that the reserved name
    // is answered and not skipped.
    _vorn_GetObjectParameterivAPPLE(GL_BUFFER_OBJECT_APPLE, reserved, GL_PURGEABLE_APPLE, &flag);
    EXPECT_EQ(flag, 0);

    // Name 0 is refused even with a valid type and option. Retained belongs to the unpurgeable
    // call, so it is an invalid option here. Options and types appear in decimal: 35355 is
    // GL_RETAINED_APPLE and 36160 is GL_FRAMEBUFFER.
    const struct {
        GLenum type;
        GLuint name;
        GLenum option;
        GLenum error;
        std::string message;
    } refused[] = {
        {GL_TEXTURE, 0, GL_RELEASED_APPLE, GL_INVALID_VALUE, "glObjectPurgeable(name = 0x0)"},
        {GL_TEXTURE, texture, GL_RETAINED_APPLE, GL_INVALID_ENUM,
         "glObjectPurgeable(name = 0x" + std::to_string(texture) + ") invalid option: 35355"},
        {GL_FRAMEBUFFER, texture, GL_RELEASED_APPLE, GL_INVALID_ENUM,
         "glObjectPurgeable(name = 0x" + std::to_string(texture) + ") invalid type: 36160"},
    };
    for (const auto &r : refused) {
        EXPECT_EQ(_vorn_ObjectPurgeableAPPLE(r.type, r.name, r.option), 0u);
        EXPECT_EQ(last_message(), r.message);
        EXPECT_EQ(error(), r.error);
    }
    // A texture property is no object parameter, although the name is a texture; 4096 is
    // GL_TEXTURE_WIDTH in decimal.
    _vorn_GetObjectParameterivAPPLE(GL_TEXTURE, texture, GL_TEXTURE_WIDTH, &flag);
    EXPECT_EQ(last_message(), "glGetObjectParameteriv(name = 0x" + std::to_string(texture) + ") invalid enum: 4096");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
}

}  // namespace

namespace {

TEST_F(TextureStateTest, RenderbuffersArePurgeableLikeBuffers) {
    GLuint rb = 0, reserved = 0;
    _vorn_GenRenderbuffers(1, &rb);
    _vorn_BindRenderbuffer(GL_RENDERBUFFER, rb);
    // Generated but not bound, so no renderbuffer object exists for it.
    _vorn_GenRenderbuffers(1, &reserved);
    ASSERT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(_vorn_ObjectPurgeableAPPLE(GL_RENDERBUFFER, rb, GL_RELEASED_APPLE), static_cast<GLenum>(GL_VOLATILE_APPLE));
    EXPECT_EQ(_vorn_ObjectUnpurgeableAPPLE(GL_RENDERBUFFER, rb, GL_UNDEFINED_APPLE),
              static_cast<GLenum>(GL_UNDEFINED_APPLE));
    // Repeating the request gives 0 and the buffer form of the message, with two blanks.
    EXPECT_EQ(_vorn_ObjectUnpurgeableAPPLE(GL_RENDERBUFFER, rb, GL_UNDEFINED_APPLE), 0u);
    EXPECT_EQ(last_message(), "glObjectUnpurgeable(name = 0x" + std::to_string(rb) + ") object is  already \"unpurged\"");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // A reserved name has no renderbuffer yet.
    EXPECT_EQ(_vorn_ObjectPurgeableAPPLE(GL_RENDERBUFFER, reserved, GL_RELEASED_APPLE), 0u);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    // The refused request must not mark the placeholder, which is shared and not owned by any one
    // name.
    EXPECT_FALSE(_vorn_placeholder_renderbuffer->purgeable);
}

}  // namespace
