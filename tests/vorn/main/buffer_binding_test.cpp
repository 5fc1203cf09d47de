// Buffer names and binding points: reservation, first-bind creation, target gates, deletion.
#include "texture_fixture.h"
#include "vorn/main/buffer_binding.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/labels.h"
#include "vorn/main/shared.h"
#include "vorn/main/texture_object.h"
#include "vorn/vbo/vbo_types.h"

namespace {

// A name that was not generated is refused by a core context and made into a buffer on the spot by
// a compatibility one. The call is the same both times, so the API given to make decides.
TEST_F(TextureStateTest, FirstBindOfAFreeNameFailsInCoreAndCreatesElsewhere) {
    make(API_OPENGL_CORE);
    _vorn_BindBuffer(GL_ARRAY_BUFFER, 77);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(last_message(), "glBindBuffer(non-gen name)");
    // An unbound target holds the share group's null buffer object, not a null pointer. The
    // refused bind must leave it there.
    EXPECT_EQ(ctx->array.array_buffer, ctx->shared->null_buffer_obj);
    make(API_OPENGL_COMPAT);
    _vorn_BindBuffer(GL_ARRAY_BUFFER, 77);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(_vorn_IsBuffer(77));
    ASSERT_EQ(ctx->array.array_buffer, _vorn_lookup_buffer(ctx, 77));
    EXPECT_EQ(ctx->array.array_buffer->ref_count, 2);  // the table's and the binding's
}

TEST_F(TextureStateTest, GenReservesNamesThatBecomeBuffersAtTheFirstBind) {
    make(API_OPENGL_CORE);
    GLuint gen[2] = {}, created = 0;
    // Generated names are backed by one shared placeholder until their first bind, while
    // glCreateBuffers makes real buffers at once. Hence glIsBuffer says no to the first kind and
    // yes to the second.
    _vorn_GenBuffers(2, gen);
    _vorn_CreateBuffers(1, &created);
    EXPECT_FALSE(_vorn_IsBuffer(gen[0]));
    EXPECT_TRUE(_vorn_IsBuffer(created));
    // The checked lookup treats a reserved name like an unknown one: it returns null and reports
    // the error under the caller's name.
    EXPECT_EQ(_vorn_buffer_object_lookup_checked(ctx, gen[0], "glNamedBufferData"), nullptr);
    EXPECT_EQ(last_message(), "glNamedBufferData(non-existent buffer object " + std::to_string(gen[0]) + ")");
    // Reads away the error of the lookup, so that the check after the bind sees the bind alone.
    error();
    _vorn_BindBuffer(GL_COPY_READ_BUFFER, gen[0]);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(_vorn_IsBuffer(gen[0]));
    EXPECT_EQ(ctx->buffers.copy_read->name, gen[0]);
    // Deleting the other reserved name frees it and leaves the shared placeholder's count alone.
    const int32_t placeholder_count = _vorn_buffer_placeholder()->ref_count;
    _vorn_DeleteBuffers(1, &gen[1]);
    EXPECT_EQ(_vorn_lookup_buffer(ctx, gen[1]), nullptr);
    EXPECT_EQ(_vorn_buffer_placeholder()->ref_count, placeholder_count);
    // Counts: negative is an error, zero and a null array do nothing.
    _vorn_GenBuffers(-1, gen);
    EXPECT_EQ(last_message(), "glGenBuffers(n -1 < 0)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    _vorn_GenBuffers(0, gen);
    _vorn_CreateBuffers(3, nullptr);
    _vorn_DeleteBuffers(-2, gen);
    EXPECT_EQ(last_message(), "glDeleteBuffersARB(n)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));
    // The read above took the one pending error, so nothing else is waiting.
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each case asks for the binding slot of a target, where a null result means the target does not
// exist in that context.
TEST_F(TextureStateTest, BufferTargetsFollowTheirApiAndExtensionGates) {
    const struct {
        uint32_t api;
        uint32_t version;
        GLenum target;
        bool accepted;
    } cases[] = {
        {API_OPENGL_COMPAT, 0, GL_TEXTURE_BUFFER, false},  {API_OPENGL_CORE, 0, GL_TEXTURE_BUFFER, true},
        {API_OPENGL_COMPAT, 0, GL_DRAW_INDIRECT_BUFFER, false}, {API_OPENGL_CORE, 0, GL_DRAW_INDIRECT_BUFFER, true},
        {API_OPENGLES2, 20, GL_COPY_READ_BUFFER, false},   {API_OPENGLES2, 20, GL_ELEMENT_ARRAY_BUFFER, true},
        {API_OPENGLES2, 30, GL_PIXEL_UNPACK_BUFFER, true}, {API_OPENGLES2, 30, GL_DRAW_INDIRECT_BUFFER, false},
        {API_OPENGLES2, 31, GL_DRAW_INDIRECT_BUFFER, true}, {API_OPENGLES, 11, GL_PIXEL_PACK_BUFFER, false},
        {API_OPENGL_COMPAT, 0, GL_TEXTURE_2D, false},
    };
    for (const auto &c : cases) {
        make(c.api, c.version);
        // Both extension flags are forced on, so the API and version decide. GL_TEXTURE_BUFFER and
        // GL_DRAW_INDIRECT_BUFFER are still refused in the compatibility rows, and the indirect
        // target opens in ES at 31 but not at 30.
        ctx->extensions.ARB_texture_buffer_object = 1;
        ctx->extensions.ARB_draw_indirect = 1;
        EXPECT_EQ(_vorn_buffer_binding_for_target(ctx, c.target) != nullptr, c.accepted)
            << std::hex << c.target << " api " << c.api << " version " << std::dec << c.version;
    }
    make(API_OPENGL_COMPAT);
    // The same gate seen from the bind call: a target without a slot becomes GL_INVALID_ENUM, with
    // the target printed in hex.
    _vorn_BindBuffer(GL_TEXTURE_BUFFER, 1);
    EXPECT_EQ(last_message(), "glBindBufferARB(target 0x8c2a)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_ENUM));
}

TEST_F(TextureStateTest, DeletingABufferResetsEveryBindingOfTheCurrentContext) {
    GLuint names[2] = {};
    _vorn_GenBuffers(2, names);
    // One buffer is put on context, vertex-array and pixel-store bindings, which live in different
    // records, so the delete has to visit all of them.
    _vorn_BindBuffer(GL_ARRAY_BUFFER, names[0]);
    _vorn_BindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[0]);
    _vorn_BindBuffer(GL_PIXEL_UNPACK_BUFFER, names[0]);
    // The second buffer sits on the generic uniform binding and is not deleted below. It is there
    // to show what the reset of an indexed block does to that binding.
    _vorn_BindBuffer(GL_UNIFORM_BUFFER, names[1]);
    gl_buffer *b = _vorn_lookup_buffer(ctx, names[0]);
    // An indexed uniform-block binding that holds it, as glBindBufferBase leaves it.
    _vorn_buffer_object_set_ref(ctx, &ctx->buffers.uniform_blocks[3].buffer, b);
    _vorn_buffer_object_set_ref(ctx, &ctx->array.vao->bindings[2].buffer, b);
    // The count is 1, so names[0] goes and names[1] stays alive.
    _vorn_DeleteBuffers(1, names);
    gl_buffer *null = ctx->shared->null_buffer_obj;
    EXPECT_EQ(ctx->array.array_buffer, null);
    EXPECT_EQ(ctx->array.vao->element_buffer, null);
    EXPECT_EQ(ctx->array.vao->bindings[2].buffer, null);
    EXPECT_EQ(ctx->unpack.buffer_obj, null);
    EXPECT_EQ(ctx->buffers.uniform_blocks[3].buffer, null);
    EXPECT_EQ(ctx->buffers.uniform, null);  // the generic binding goes with the indexed reset
    EXPECT_FALSE(_vorn_IsBuffer(names[0]));
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    _vorn_DeleteBuffers(2, names);  // a freed name and a live one; 0 and unknown names ignored
    const GLuint odd[2] = {0, 9999};
    _vorn_DeleteBuffers(2, odd);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

// Deleting clears the bindings of the current context and frees the name. A binding in another
// context of the share group keeps its reference, and the record lives on until that one is gone.
TEST_F(TextureStateTest, ABufferDeletedInOneContextStaysBoundInTheOther) {
    test_context_options options;
    options.share = ctx;
    gl_context_record *other = test_create_context(options);
    ASSERT_NE(other, nullptr);
    GLuint name = 0;
    _vorn_CreateBuffers(1, &name);
    _vorn_BindBuffer(GL_COPY_WRITE_BUFFER, name);
    gl_buffer *b = ctx->buffers.copy_write;
    // The delete has to run with the other context current, because the bindings it resets are
    // those of the current one.
    ASSERT_TRUE(_vorn_make_current(other, nullptr, nullptr));
    _vorn_DeleteBuffers(1, &name);
    EXPECT_FALSE(_vorn_IsBuffer(name));
    ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
    EXPECT_EQ(ctx->buffers.copy_write, b);
    EXPECT_TRUE(b->delete_pending);
    // Two references existed, the table's and this binding's. The delete dropped the table's.
    EXPECT_EQ(b->ref_count, 1);
    // Binding the deleted name again makes a new record; the old one goes at its last reference.
    _vorn_BindBuffer(GL_COPY_WRITE_BUFFER, name);
    // From the bind on, b serves as an address to compare with and must not be read through, since
    // the binding held the last reference to it.
    EXPECT_NE(ctx->buffers.copy_write, b);
    // The other context is destroyed while no context is current, and ctx is made current again
    // before the test ends.
    _vorn_make_current(nullptr, nullptr, nullptr);
    _vorn_destroy_context(other);
    ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
}

}  // namespace

namespace {

// A context may move to another share group only while it has no objects of its own. The first
// attempt must fail and change nothing. After the objects are deleted the second succeeds.
TEST_F(TextureStateTest, AShareSwitchMovesEveryBindingToTheNewGroup) {
    gl_context_record *other = test_create_context();
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(_vorn_make_current(other, nullptr, nullptr));
    GLuint buffer = 0;
    _vorn_CreateBuffers(1, &buffer);
    _vorn_BindBuffer(GL_COPY_READ_BUFFER, buffer);
    _vorn_BindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    _vorn_BindTexture(GL_TEXTURE_2D, 3);
    // A context with objects of its own keeps them and its bindings.
    ASSERT_FALSE(_vorn_switch_shared_state(other, ctx));
    EXPECT_EQ(other->buffers.copy_read->name, buffer);
    EXPECT_EQ(other->texture.units[0].bindings[TEXTURE_2D_INDEX]->name, 3u);
    GLuint texture = 3;
    // Both names are deleted while their group is still the current one. Once the last own object
    // is gone, the switch is allowed.
    _vorn_DeleteTextures(1, &texture);
    _vorn_DeleteBuffers(1, &buffer);
    _vorn_BindBuffer(GL_COPY_READ_BUFFER, 0);
    ASSERT_TRUE(_vorn_switch_shared_state(other, ctx));
    // The old group is gone: every binding holds an object of the new one.
    EXPECT_EQ(other->buffers.copy_read, ctx->shared->null_buffer_obj);
    EXPECT_EQ(other->unpack.buffer_obj, ctx->shared->null_buffer_obj);
    EXPECT_EQ(other->texture.units[0].bindings[TEXTURE_2D_INDEX], ctx->shared->default_tex[TEXTURE_2D_INDEX]);
    EXPECT_EQ(other->texture.units[0].bound_mask, 0u);
    _vorn_make_current(nullptr, nullptr, nullptr);
    _vorn_destroy_context(other);
    ASSERT_TRUE(_vorn_make_current(ctx, nullptr, nullptr));
}

}  // namespace

namespace {

TEST_F(TextureStateTest, TexturesAndBuffersCarryLabels) {
    GLuint buffers[2] = {};
    _vorn_GenBuffers(1, &buffers[0]);
    _vorn_CreateBuffers(1, &buffers[1]);
    // A length of -1 means the label ends at its terminating zero.
    _vorn_ObjectLabel(GL_BUFFER, buffers[0], -1, "reserved");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_VALUE));  // a reserved name has no object
    _vorn_ObjectLabel(GL_BUFFER, buffers[1], -1, "vertices");
    _vorn_BindTexture(GL_TEXTURE_2D, 4);
    // An explicit length of 3 takes just the first three characters of albedo, which is why alb is
    // read back below.
    _vorn_ObjectLabel(GL_TEXTURE, 4, 3, "albedo");
    GLchar text[16] = {};
    GLsizei length = 0;
    _vorn_GetObjectLabel(GL_BUFFER, buffers[1], sizeof text, &length, text);
    EXPECT_STREQ(text, "vertices");
    _vorn_GetObjectLabel(GL_TEXTURE, 4, sizeof text, &length, text);
    EXPECT_STREQ(text, "alb");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

namespace {

// A record whose count is already 0 is on its way out and must not be taken up again. The setter
// still releases what the slot held, then leaves the slot null and the dying record's count at 0.
TEST_F(TextureStateTest, ReferencingARecordBeingDestroyedLeavesTheSlotEmpty) {
    GLuint name = 0;
    _vorn_CreateBuffers(1, &name);
    gl_buffer *b = _vorn_lookup_buffer(ctx, name);
    const int32_t null_count = ctx->shared->null_buffer_obj->ref_count;
    b->ref_count = 0;  // as while its last release runs
    // Copied without raising the count, so the release inside the setter takes away a reference
    // that belongs to someone else. The last line of the test gives it back.
    gl_buffer *held = ctx->shared->null_buffer_obj;
    _vorn_buffer_object_set_ref(ctx, &held, b);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(b->ref_count, 0);
    EXPECT_EQ(ctx->shared->null_buffer_obj->ref_count, null_count - 1);  // the old reference went
    // Restores the table's reference, so that the later teardown releases the buffer in the normal
    // way.
    b->ref_count = 1;
    ++ctx->shared->null_buffer_obj->ref_count;
}

}  // namespace
