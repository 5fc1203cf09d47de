// Indexed buffer bindings: single and multi-binds of uniform, shader-storage, atomic-counter
// and transform-feedback points, their dirty marking, deletion and the indexed queries.
#include <stdint.h>
#include <stdlib.h>

#include "texture_fixture.h"
#include "vorn/main/buffer_binding.h"
#include "vorn/main/buffer_data.h"
#include "vorn/main/buffer_indexed.h"
#include "vorn/main/buffer_object.h"
#include "vorn/main/get_values.h"
#include "vorn/main/shared.h"
#include "vorn/main/transform_feedback.h"

namespace {

// The tests choose this bit and hand it to the context in SetUp. Finding it in driver_dirty_bits
// means that a uniform binding was reported as changed.
constexpr uint64_t kUniformDirty = 0x100;

// A transform-feedback object that gives back its buffer references when deleted.
void delete_xfb(gl_context_record *ctx, gl_xfb_object *xfb) {
    // The loop variable is a reference to the slot, so the slot itself lets go of its buffer. This
    // has to come before free, after which the pointers are lost and the buffers would keep a
    // reference that no one can return.
    for (gl_buffer *&b : xfb->buffers) _vorn_buffer_object_set_ref(ctx, &b, nullptr);
    free(xfb);
}

// The fixture sets small, known limits, gives the context a transform-feedback object and creates
// four buffers of 1024 bytes. The error messages quote these limits, so changing one in SetUp
// means changing the expected texts and the table rows that sit on its edge.
class BufferIndexedTest : public TextureStateTest {
protected:
    GLuint names[4] = {};
    void SetUp() override {
        make(API_OPENGL_CORE);
        test_enable_version_flags(ctx);
        ctx->limits.max_uniform_buffer_bindings = 36;
        ctx->limits.uniform_buffer_offset_alignment = 256;
        ctx->limits.max_atomic_buffer_bindings = 8;
        ctx->limits.max_transform_feedback_buffers = 4;
        ctx->limits.max_shader_storage_buffer_bindings = 8;
        ctx->limits.shader_storage_buffer_offset_alignment = 16;
        ctx->buffers.driver_flags.uniform_buffer = kUniformDirty;
        // The plain test driver has no transform-feedback objects: give the context its default.
        auto *xfb = static_cast<gl_xfb_object *>(calloc(1, sizeof(gl_xfb_object)));
        // The zeroed object is inactive and has no buffers. This one reference belongs to
        // default_object; making the object current below goes through the reference function,
        // which accounts for that second pointer. The memory comes from calloc because delete_xfb
        // returns it with free.
        xfb->refcount = 1;
        ctx->xfb.default_object = xfb;
        ctx->driver.DeleteTransformFeedback = delete_xfb;
        _vorn_reference_xfb_object(ctx, &ctx->xfb.current, xfb);
        // Creating, unlike generating, makes the buffer objects at once. The multi-binds depend on
        // this, because they refuse a name that is only reserved.
        _vorn_CreateBuffers(4, names);
        for (GLuint n : names) _vorn_NamedBufferData(n, 1024, nullptr, GL_STATIC_DRAW);
        ASSERT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    }
    gl_buffer *buf(GLuint name) { return _vorn_lookup_buffer(ctx, name); }
    // An empty binding holds this shared object and not a null pointer, so tests for unbound slots
    // must compare with it.
    gl_buffer *null() { return ctx->shared->null_buffer_obj; }
    const gl_buffer_range_binding &ubo(uint32_t i) { return ctx->buffers.uniform_blocks[i]; }
    void expect_fault(GLenum code, const std::string &message) {
        EXPECT_EQ(error(), code);
        // After success the message is not looked at, as it may still be the text of an earlier
        // failure.
        if (code != GL_NO_ERROR) {
            EXPECT_EQ(last_message(), message);
        }
    }
};

TEST_F(BufferIndexedTest, SingleBindsStoreRangesAndMarkOnlyOnChange) {
    // A base bind stores offset 0 and size 0 and marks the size automatic, so the range follows
    // the buffer's current size. It also sets the generic uniform binding, as the checks below
    // show.
    _vorn_BindBufferBase(GL_UNIFORM_BUFFER, 3, names[0]);
    EXPECT_EQ(ubo(3).buffer, buf(names[0]));
    EXPECT_EQ(ubo(3).offset, 0);
    EXPECT_EQ(ubo(3).size, 0);
    EXPECT_TRUE(ubo(3).automatic_size);
    EXPECT_EQ(ctx->buffers.uniform, buf(names[0]));
    EXPECT_EQ(buf(names[0])->usage_history & VORN_BUFFER_USAGE_UNIFORM, VORN_BUFFER_USAGE_UNIFORM);
    GLint generic = 0;
    _vorn_GetIntegerv(GL_UNIFORM_BUFFER_BINDING, &generic);
    EXPECT_EQ(static_cast<GLuint>(generic), names[0]);
    _vorn_BindBufferBase(GL_UNIFORM_BUFFER, 3, 0);
    EXPECT_EQ(ubo(3).buffer, null());
    // An unbound slot is told apart from a base bind by -1 for offset and size, where the bind
    // above stored 0 for both.
    EXPECT_EQ(ubo(3).offset, -1);
    EXPECT_EQ(ubo(3).size, -1);

    ctx->driver_dirty_bits = 0;
    // Pretends that vertices are waiting. A bind that changes state must flush them first, since
    // they were issued under the old binding; a bind that changes nothing should leave them
    // waiting.
    ctx->driver.pending_flush[0] |= VORN_FLUSH_STORED_VERTICES;
    _vorn_BindBufferRange(GL_UNIFORM_BUFFER, 1, names[1], 512, 64);
    EXPECT_EQ(ctx->driver_dirty_bits, kUniformDirty);
    EXPECT_EQ(test_driver.flush_vertices.size(), 1u);
    ctx->driver_dirty_bits = 0;
    ctx->driver.pending_flush[0] |= VORN_FLUSH_STORED_VERTICES;
    // Both signals were armed again, and neither may fire: the dirty bits stay 0 and the flush
    // count stays at 1.
    _vorn_BindBufferRange(GL_UNIFORM_BUFFER, 1, names[1], 512, 64);  // the same range again
    EXPECT_EQ(ctx->driver_dirty_bits, 0u);
    EXPECT_EQ(test_driver.flush_vertices.size(), 1u);
    // The repeated bind flushed nothing, so the bit set by hand is still there and is removed
    // before the calls that follow.
    ctx->driver.pending_flush[0] = 0;
    GLint64 v = 0;
    _vorn_GetInteger64i_v(GL_UNIFORM_BUFFER_START, 1, &v);
    EXPECT_EQ(v, 512);
    _vorn_GetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, 1, &v);
    EXPECT_EQ(v, 64);
    GLint i = 0;
    _vorn_GetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 1, &i);
    EXPECT_EQ(static_cast<GLuint>(i), names[1]);
    // With a limit of 36 the valid points are 0 to 35, so 36 is the first one out of range.
    _vorn_GetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 36, &i);
    expect_fault(GL_INVALID_VALUE, "glGetIntegeri_v(pname=GL_UNIFORM_BUFFER_BINDING)");

    // Offsets must be multiples of 256 for uniform, 16 for shader-storage and 4 for atomic-counter
    // buffers. The negative offsets -256 and -4 are multiples too, which leaves the sign as their
    // only fault. A size of 0 is refused with a buffer but accepted with buffer 0, where it
    // unbinds.
    const struct {
        GLenum target;
        GLuint index;
        bool with_buffer;
        GLintptr offset;
        GLsizeiptr size;
        GLenum error;
        const char *message;
    } cases[] = {
        {GL_UNIFORM_BUFFER, 0, true, 128, 64, GL_INVALID_VALUE, "glBindBufferRange(offset misaligned 128/256)"},
        {GL_UNIFORM_BUFFER, 0, true, 0, 0, GL_INVALID_VALUE, "glBindBufferRange(size=0)"},
        {GL_UNIFORM_BUFFER, 0, true, -256, 64, GL_INVALID_VALUE, "glBindBufferRange(offset=-256 < 0)"},
        {GL_UNIFORM_BUFFER, 36, true, 0, 64, GL_INVALID_VALUE, "glBindBufferRange(index=36)"},
        {GL_UNIFORM_BUFFER, 0, false, 0, 0, GL_NO_ERROR, nullptr},
        {GL_SHADER_STORAGE_BUFFER, 2, true, 8, 64, GL_INVALID_VALUE, "glBindBufferRange(offset misaligned 8/16)"},
        {GL_ATOMIC_COUNTER_BUFFER, 2, true, 6, 64, GL_INVALID_VALUE, "glBindBufferRange(offset misaligned 6/4)"},
        {GL_ATOMIC_COUNTER_BUFFER, 8, true, 0, 64, GL_INVALID_VALUE, "glBindBufferRange(index=8)"},
        {GL_ATOMIC_COUNTER_BUFFER, 2, true, -4, 64, GL_INVALID_VALUE, "glBindBufferRange(offset=-4 < 0)"},
        {GL_TEXTURE_BUFFER, 0, true, 0, 64, GL_INVALID_ENUM, "glBindBufferRange(target)"},
    };
    for (const auto &c : cases) {
        _vorn_BindBufferRange(c.target, c.index, c.with_buffer ? names[2] : 0, c.offset, c.size);
        EXPECT_EQ(error(), c.error) << std::hex << c.target << std::dec << " " << c.offset;
        if (c.message != nullptr) {
            EXPECT_EQ(last_message(), c.message);
        }
    }
    EXPECT_EQ(ubo(0).buffer, null());  // buffer 0 with size 0 binds the null buffer
    _vorn_BindBufferRange(GL_ATOMIC_COUNTER_BUFFER, 5, names[3], 16, 32);
    _vorn_GetInteger64i_v(GL_ATOMIC_COUNTER_BUFFER_START, 5, &v);
    EXPECT_EQ(v, 16);
    EXPECT_EQ(buf(names[3])->usage_history & VORN_BUFFER_USAGE_ATOMIC, VORN_BUFFER_USAGE_ATOMIC);
    // A name reserved but never bound gets its record from the single bind.
    GLuint reserved = 0;
    _vorn_GenBuffers(1, &reserved);
    _vorn_BindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, reserved);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(_vorn_IsBuffer(reserved));
}

TEST_F(BufferIndexedTest, TransformFeedbackBindingsCheckActivityAndMultiplesOfFour) {
    // This is the default object installed by SetUp. Name 0 in the named calls below means the
    // same object, so both kinds of call show up in these fields.
    gl_xfb_object *xfb = ctx->xfb.current;
    // The offset of 8 is a multiple of four and the size of 6 is not, so the size is at fault.
    _vorn_BindBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 1, names[0], 8, 6);
    expect_fault(GL_INVALID_VALUE, "glBindBufferRange(size=6 must be a multiple of four)");
    _vorn_TransformFeedbackBufferRange(0, 1, names[0], 8, 6);
    expect_fault(GL_INVALID_VALUE, "glTransformFeedbackBufferRange(size=6 must be a multiple of four)");
    _vorn_BindBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 1, names[0], 8, 64);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(xfb->buffer_names[1], names[0]);
    EXPECT_EQ(xfb->offset[1], 8);
    EXPECT_EQ(xfb->requested_size[1], 64);
    EXPECT_EQ(ctx->xfb.bound_buffer, buf(names[0]));
    GLint generic = 0;
    _vorn_GetIntegerv(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, &generic);
    EXPECT_EQ(static_cast<GLuint>(generic), names[0]);
    // Unbinding with buffer 0 and size 0 is allowed, but not through the named call.
    _vorn_BindBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 1, 0, 0, 0);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(xfb->buffer_names[1], 0u);
    _vorn_TransformFeedbackBufferRange(0, 1, 0, 0, 0);
    expect_fault(GL_INVALID_VALUE, "glTransformFeedbackBufferRange(size=0 must be > 0)");
    // The named calls leave the generic binding alone.
    _vorn_TransformFeedbackBufferBase(0, 2, names[1]);
    // The unbind above left the generic binding at the null buffer, and it must still be there
    // after this named bind.
    EXPECT_EQ(xfb->buffer_names[2], names[1]);
    EXPECT_EQ(ctx->xfb.bound_buffer, null());
    // An unknown transform-feedback object is GL_INVALID_OPERATION, while an unknown buffer, as in
    // the next call, is GL_INVALID_VALUE.
    _vorn_TransformFeedbackBufferBase(77, 2, names[1]);
    expect_fault(GL_INVALID_OPERATION, "glTransformFeedbackBufferBase(xfb=77: non-generated object name)");
    _vorn_TransformFeedbackBufferBase(0, 2, 555);
    expect_fault(GL_INVALID_VALUE, "glTransformFeedbackBufferBase(invalid buffer=555)");
    _vorn_BindBufferOffsetEXT(GL_TRANSFORM_FEEDBACK_BUFFER, 3, names[2], 12);
    // The offset form names no size, so the requested size is stored as 0. The offset itself must
    // be a multiple of four, which is why 2 is refused below.
    EXPECT_EQ(xfb->offset[3], 12);
    EXPECT_EQ(xfb->requested_size[3], 0);
    _vorn_BindBufferOffsetEXT(GL_TRANSFORM_FEEDBACK_BUFFER, 3, names[2], 2);
    expect_fault(GL_INVALID_VALUE, "glBindBufferOffsetEXT(offset=2)");
    // Setting the field by hand avoids the drawing state that a real start of transform feedback
    // would need. Changes to the bindings are refused until it is cleared again.
    xfb->active = true;
    _vorn_BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, names[0]);
    expect_fault(GL_INVALID_OPERATION, "glBindBufferBase(transform feedback active)");
    _vorn_BindBuffersBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 1, names);
    expect_fault(GL_INVALID_OPERATION,
                 "glBindBuffersBase(Changing transform feedback buffers while transform feedback is active)");
    // Deleting a buffer bound to an active object leaves that binding as it is.
    _vorn_DeleteBuffers(1, &names[1]);
    expect_fault(GL_INVALID_OPERATION, "glBindBufferBase(transform feedback active)");
    EXPECT_NE(xfb->buffers[2], null());
    xfb->active = false;
    // Index 4 is the first past the limit of 4. The object is inactive again here, so the index is
    // the only thing wrong with the call.
    _vorn_BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 4, names[0]);
    expect_fault(GL_INVALID_VALUE, "glBindBufferBase(index=4 out of bounds)");
}

TEST_F(BufferIndexedTest, MultiBindsSkipBadEntriesAndRefuseBadRuns) {
    const GLintptr offsets[3] = {0, 100, 512};
    const GLsizeiptr sizes[3] = {64, 64, 64};
    // The entries are checked one by one. Offset 100 is no multiple of 256, so point 1 stays
    // unbound, while entries 0 and 2 with offsets 0 and 512 are still bound.
    _vorn_BindBuffersRange(GL_UNIFORM_BUFFER, 0, 3, names, offsets, sizes);
    expect_fault(GL_INVALID_VALUE,
                 "glBindBuffersRange(offsets[1]=100 is misaligned; it must be a multiple of the value of "
                 "GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT=256 when target=GL_UNIFORM_BUFFER)");
    EXPECT_EQ(ubo(0).buffer, buf(names[0]));
    EXPECT_EQ(ubo(1).buffer, null());
    EXPECT_EQ(ubo(2).buffer, buf(names[2]));
    EXPECT_EQ(ubo(2).offset, 512);
    EXPECT_FALSE(ubo(2).automatic_size);
    EXPECT_EQ(ctx->buffers.uniform, null());  // multi-binds leave the generic binding alone

    // One existing buffer and one name that is only generated. The message counts within the
    // array, so it says buffers[1] although the binding point would be 4 + 1 = 5.
    GLuint reserved[2] = {names[3], 0};
    _vorn_GenBuffers(1, &reserved[1]);
    _vorn_BindBuffersBase(GL_SHADER_STORAGE_BUFFER, 4, 2, reserved);
    expect_fault(GL_INVALID_OPERATION, "glBindBuffersBase(buffers[1]=" + std::to_string(reserved[1]) +
                                           " is not zero or the name of an existing buffer object)");
    EXPECT_EQ(ctx->buffers.shader_storage_blocks[4].buffer, buf(names[3]));
    EXPECT_TRUE(ctx->buffers.shader_storage_blocks[4].automatic_size);
    // The multi-bind must not create a record for the reserved name, whereas the single bind in
    // the first test does so.
    EXPECT_FALSE(_vorn_IsBuffer(reserved[1]));

    _vorn_BindBuffersBase(GL_ATOMIC_COUNTER_BUFFER, 0, 2, names);
    EXPECT_EQ(ctx->buffers.atomic_counters[1].buffer, buf(names[1]));
    // A null array unbinds the whole run, leaving the same -1 offset and size as a single unbind.
    _vorn_BindBuffersBase(GL_ATOMIC_COUNTER_BUFFER, 0, 2, nullptr);
    EXPECT_EQ(ctx->buffers.atomic_counters[1].buffer, null());
    EXPECT_EQ(ctx->buffers.atomic_counters[1].offset, -1);
    EXPECT_EQ(ctx->buffers.atomic_counters[1].size, -1);

    // 30 + 10 = 40 passes the limit of 36. In 32 bits 0xFFFFFFFF + 2 would wrap to 1 and look
    // valid, so the sum needs a wider type. A negative count is reported with the same message as
    // a run that is too long.
    const struct {
        GLenum target;
        GLuint first;
        GLsizei count;
        GLenum error;
        std::string message;
    } runs[] = {
        {GL_UNIFORM_BUFFER, 30, 10, GL_INVALID_OPERATION,
         "glBindBuffersBase(first=30 + count=10 > the value of GL_MAX_UNIFORM_BUFFER_BINDINGS=36)"},
        // A first index near the top of the range cannot wrap back under the limit.
        {GL_UNIFORM_BUFFER, 0xFFFFFFFFu, 2, GL_INVALID_OPERATION,
         "glBindBuffersBase(first=4294967295 + count=2 > the value of GL_MAX_UNIFORM_BUFFER_BINDINGS=36)"},
        {GL_ATOMIC_COUNTER_BUFFER, 0, -1, GL_INVALID_OPERATION,
         "glBindBuffersBase(first=0 + count=-1 > the value of GL_MAX_ATOMIC_BUFFER_BINDINGS=8)"},
        {GL_TEXTURE_BUFFER, 0, 1, GL_INVALID_ENUM, "glBindBuffersBase(target=GL_TEXTURE_BUFFER)"},
    };
    for (const auto &r : runs) {
        _vorn_BindBuffersBase(r.target, r.first, r.count, names);
        expect_fault(r.error, r.message);
    }
    // Point 30 is itself under the limit, but a run that does not fit is refused as a whole and
    // not cut short.
    EXPECT_EQ(ubo(30).buffer, null());
    // Without the extension the target is treated as unknown, although the same target was
    // accepted earlier in this test.
    ctx->extensions.ARB_shader_storage_buffer_object = 0;
    _vorn_BindBuffersBase(GL_SHADER_STORAGE_BUFFER, 0, 1, names);
    expect_fault(GL_INVALID_ENUM, "glBindBuffersBase(target=GL_SHADER_STORAGE_BUFFER)");
}

TEST_F(BufferIndexedTest, DeletionResetsIndexedAndGenericBindings) {
    _vorn_BindBufferBase(GL_UNIFORM_BUFFER, 5, names[0]);
    _vorn_BindBufferBase(GL_UNIFORM_BUFFER, 6, names[1]);  // the generic binding holds names[1]
    _vorn_BindBufferRange(GL_ATOMIC_COUNTER_BUFFER, 2, names[0], 4, 8);
    _vorn_DeleteBuffers(1, &names[0]);
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(ubo(5).buffer, null());
    // Deletion leaves the slot as an explicit unbind would, with offset -1, so no part of the old
    // range stays behind.
    EXPECT_EQ(ubo(5).offset, -1);
    EXPECT_TRUE(ubo(5).automatic_size);
    EXPECT_EQ(ctx->buffers.uniform, null());
    EXPECT_EQ(ctx->buffers.atomic_counters[2].buffer, null());
    EXPECT_EQ(ctx->buffers.atomic_counters[2].offset, -1);
    // Only slots that hold the deleted buffer are reset; this one refers to another buffer and
    // keeps it.
    EXPECT_EQ(ubo(6).buffer, buf(names[1]));
}

TEST_F(BufferIndexedTest, BoundRangesAreClampedToTheBufferWhereRead) {
    gl_buffer *b = buf(names[0]);  // 1024 bytes
    // An automatic size gives the full 1024. From offset 1000 only 1024 - 1000 = 24 of the 64
    // bytes remain. Offset 2048 lies past the end and must give 0, not the negative 1024 - 2048. A
    // size of -1 from offset 256 gives 1024 - 256 = 768.
    const struct {
        int64_t offset, size;
        bool automatic;
        int64_t expected;
    } cases[] = {
        {0, 0, true, 1024}, {256, 64, false, 64}, {1000, 64, false, 24}, {2048, 64, false, 0},
        {256, -1, false, 768},  // unbounded: the rest of the buffer
    };
    for (const auto &c : cases)
        EXPECT_EQ(_vorn_bound_range_size(b, c.offset, c.size, c.automatic), c.expected) << c.offset;
    // The bind calls do not check a range against the buffer's size, and the size may change later
    // anyway, so the clamp works from the current size: 100 - 64 leaves 36 of the 64 bytes.
    _vorn_NamedBufferData(names[0], 100, nullptr, GL_STATIC_DRAW);  // shrunk after binding
    EXPECT_EQ(_vorn_bound_range_size(b, 64, 64, false), 36);
}

}  // namespace

namespace {

// The tracker installs no transform-feedback objects: the context then has no current one,
// and the transform-feedback target keeps only its generic binding.
TEST_F(TextureStateTest, TransformFeedbackTargetWithoutAnObject) {
    // This test uses the base fixture directly, because BufferIndexedTest would install a
    // transform-feedback object in SetUp.
    make(API_OPENGL_CORE);
    test_enable_version_flags(ctx);
    // The rest of the test means nothing if an object exists, so it stops here in that case.
    ASSERT_EQ(ctx->xfb.current, nullptr);
    GLuint name = 0;
    _vorn_CreateBuffers(1, &name);
    _vorn_NamedBufferData(name, 64, nullptr, GL_STATIC_DRAW);
    _vorn_BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, name);
    _vorn_BindBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 1, name, 0, 16);
    _vorn_BindBuffersBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 1, &name);
    _vorn_BindBufferOffsetEXT(GL_TRANSFORM_FEEDBACK_BUFFER, 0, name, 4);
    // GL keeps an error until it is read, so this one check covers all four binds above. With no
    // object to hold indexed slots, their visible effect is the generic binding.
    EXPECT_EQ(error(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(ctx->xfb.bound_buffer, _vorn_lookup_buffer(ctx, name));
    // Name 0 normally means the default object. There is none in this context, so 0 is refused
    // like a name that was not generated.
    _vorn_TransformFeedbackBufferBase(0, 0, name);
    EXPECT_EQ(last_message(), "glTransformFeedbackBufferBase(xfb=0: non-generated object name)");
    EXPECT_EQ(error(), static_cast<GLenum>(GL_INVALID_OPERATION));
    _vorn_DeleteBuffers(1, &name);
    EXPECT_EQ(ctx->xfb.bound_buffer, ctx->shared->null_buffer_obj);
}

}  // namespace
