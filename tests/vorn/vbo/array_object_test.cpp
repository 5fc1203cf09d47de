// Vertex-array objects and the array pointer entry points.
#include <string>

#include "vbo_fixture.h"

namespace {

// One name goes through its whole life here: reserved, given an object by its first bind, deleted
// while bound. The later binds use names that GenVertexArrays never returned, and the two bind
// entry points disagree on those.
TEST_F(VboTest, VertexArrayObjectsBindAndDelete) {
    vbo_context_fixture f;
    GLuint names[2];
    GL(GenVertexArrays)(2, names);
    EXPECT_FALSE(GL(IsVertexArray)(names[0]));  // generated, never bound
    GL(BindVertexArray)(names[0]);
    EXPECT_TRUE(GL(IsVertexArray)(names[0]));
    // buffer_only depends on the entry point that made the object: true after a first
    // BindVertexArray, false for object 77, which BindVertexArrayAPPLE makes below.
    EXPECT_TRUE(f.ctx->array.vao->buffer_only);
    // The count of 1 deletes names[0] alone. It is the bound object, so the context has to fall
    // back to its default object rather than keep a deleted one.
    GL(DeleteVertexArrays)(1, names);
    EXPECT_EQ(f.ctx->array.vao, f.ctx->array.default_vao);
    GL(BindVertexArray)(1234);
    EXPECT_EQ(f.take_error(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(f.last_message, "glBindVertexArray(non-gen name)");
    GL(BindVertexArrayAPPLE)(77);  // created on the first bind
    EXPECT_EQ(f.ctx->array.vao->name, 77u);
    EXPECT_FALSE(f.ctx->array.vao->buffer_only);
    GL(DeleteVertexArrays)(-1, names);
    EXPECT_EQ(f.take_error(), GLenum(GL_INVALID_VALUE));
}

// The rows run in order against one context, so a row sees the state the earlier ones left. The
// message is compared as well as the error code, because several rows share a code and only the
// text tells which check refused the call.
TEST_F(VboTest, PointerEntriesCheckTheirArguments) {
    vbo_context_fixture f;
    struct row {
        // A plain function pointer accepts only lambdas without captures, so each row has to carry
        // its arguments as constants or statics.
        void (*call)();
        GLenum error;
        const char *message;
    };
    // Static storage lets the lambdas name the array without capturing it; a local array would
    // stop them converting to function pointers.
    static const float data[4] = {};
    // The unlock row relies on nothing being locked. The LockArraysEXT row before it fails on its
    // count of 0 and so leaves no lock behind; a successful lock there would change the result of
    // UnlockArraysEXT.
    const row rows[] = {
        {[] { GL(VertexPointer)(1, GL_FLOAT, 0, data); }, GL_INVALID_VALUE, "glVertexPointer(size=1)"},
        {[] { GL(VertexPointer)(3, GL_UNSIGNED_BYTE, 0, data); }, GL_INVALID_ENUM,
         "glVertexPointer(type = GL_UNSIGNED_BYTE)"},
        {[] { GL(VertexPointer)(3, GL_FLOAT, -4, data); }, GL_INVALID_VALUE, "glVertexPointer(stride=-4)"},
        {[] { GL(VertexAttribPointer)(0, GL_BGRA, GL_UNSIGNED_BYTE, GL_FALSE, 0, data); }, GL_INVALID_OPERATION,
         "glVertexAttribPointer(size=GL_BGRA and normalized=GL_FALSE)"},
        {[] { GL(VertexAttribPointer)(16, 4, GL_FLOAT, GL_FALSE, 0, data); }, GL_INVALID_VALUE,
         "glVertexAttribPointerARB(index)"},
        {[] { _vorn_PointSizePointerOES(GL_FLOAT, 0, data); }, GL_INVALID_OPERATION, "glPointSizePointer(ES 1.x only)"},
        {[] { GL(LockArraysEXT)(0, 0); }, GL_INVALID_VALUE, "glLockArraysEXT(count)"},
        {[] { GL(UnlockArraysEXT)(); }, GL_INVALID_OPERATION, "glUnlockArraysEXT(reexit)"},
        {[] { GL(InterleavedArrays)(GL_RGBA, 0, data); }, GL_INVALID_ENUM, "glInterleavedArrays(format)"},
        {[] { GL(EnableClientState)(GL_TEXTURE_2D); }, GL_INVALID_ENUM, "glEnableClientState(GL_TEXTURE_2D)"},
    };
    for (const row &r : rows) {
        r.call();
        // The error is taken after every call because GL holds on to a recorded error until it is
        // read. One left unread would be reported for the next row.
        EXPECT_EQ(f.take_error(), r.error) << r.message;
        EXPECT_EQ(f.last_message, r.message);
    }
}

// Stride 0 means tightly packed. The query must return the 0 the caller gave, while the binding
// needs the real distance between elements.
TEST_F(VboTest, ZeroStrideKeepsTheQueryButBindsTheElementSize) {
    vbo_context_fixture f;
    static const float data[12] = {};
    GL(VertexAttribPointer)(2, 3, GL_FLOAT, GL_FALSE, 0, data);
    // Starting from -1 shows that the query wrote the 0 itself.
    GLint stride = -1;
    GL(GetVertexAttribiv)(2, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    EXPECT_EQ(stride, 0);
    // Three floats of 4 bytes give 12. Generic attributes have their own range of slots, so index
    // 2 is found at VBO_ATTRIB_GENERIC0 + 2.
    EXPECT_EQ(f.ctx->array.vao->bindings[VBO_ATTRIB_GENERIC0 + 2].stride, 12);
    void *p = nullptr;
    GL(GetVertexAttribPointerv)(2, GL_VERTEX_ATTRIB_ARRAY_POINTER, &p);
    EXPECT_EQ(p, data);
    // Colours in BGRA order are four normalized components.
    GL(ColorPointer)(GL_BGRA, GL_UNSIGNED_BYTE, 0, data);
    EXPECT_EQ(f.take_error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(f.ctx->array.vao->formats[VBO_ATTRIB_COLOR0].format, GLenum(GL_BGRA));
    // GL_BGRA was passed in the size argument, but it is stored as the format; the size holds the
    // true component count.
    EXPECT_EQ(f.ctx->array.vao->formats[VBO_ATTRIB_COLOR0].size, 4);
}

TEST_F(VboTest, SameBindingAgainChangesNothing) {
    vbo_context_fixture f;
    GLuint vao;
    GL(GenVertexArrays)(1, &vao);
    GL(BindVertexArray)(vao);
    GL(BindVertexBuffer)(1, 0, 16, 32);
    // Both masks are cleared after the first bind, so a bit set afterwards can only come from the
    // repeated call.
    f.ctx->new_state = 0;
    f.ctx->array.vao->changed_mask = 0;
    GL(BindVertexBuffer)(1, 0, 16, 32);
    EXPECT_EQ(f.ctx->new_state, 0u);
    EXPECT_EQ(f.ctx->array.vao->changed_mask, 0u);
    const GLuint buffers[3] = {0, 0, 0};
    // Only the middle offset is bad. Entries are checked one by one, so entry 1 raises the error
    // while entries 0 and 2 still take their offsets 4 and 8. A bad count, by contrast, stops the
    // whole call.
    const GLintptr offsets[3] = {4, -4, 8};
    const GLsizei strides[3] = {16, 16, 16};
    GL(BindVertexBuffers)(0, 3, buffers, offsets, strides);
    EXPECT_EQ(f.take_error(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(f.last_message, "glBindVertexBuffers(offsets[1]=-4 < 0)");
    EXPECT_EQ(f.ctx->array.vao->bindings[VBO_ATTRIB_GENERIC0].offset, 4);
    EXPECT_EQ(f.ctx->array.vao->bindings[VBO_ATTRIB_GENERIC0 + 2].offset, 8);
    // Negative counts are refused before anything is bound.
    GL(BindVertexBuffers)(1, -1, buffers, offsets, strides);
    EXPECT_EQ(f.take_error(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(f.last_message, "glBindVertexBuffers(count=-1 < 0)");
}

TEST_F(VboTest, BindingCallsTakeNamedBuffers) {
    // VertexArrayElementBuffer, used further down, belongs to OpenGL 4.5, hence the version.
    vbo_context_fixture f({.api = API_OPENGL_CORE, .version = 45});
    GLuint vao, names[3];
    GL(GenVertexArrays)(1, &vao);
    GL(BindVertexArray)(vao);
    GL(GenBuffers)(3, names);
    GL(BindBuffer)(GL_ARRAY_BUFFER, names[0]);  // names[0] has its record, names[1] and [2] do not
    // Unbinding does not take the record away: names[0] is still accepted by the calls below.
    GL(BindBuffer)(GL_ARRAY_BUFFER, 0);
    // The object stays bound until the end of the test, so this pointer shows the effect of each
    // call without being fetched again.
    const gl_array_object *o = f.ctx->array.vao;
    // glBindVertexBuffer gives a generated name its record, as glBindBuffer does.
    GL(BindVertexBuffer)(0, names[1], 8, 16);
    EXPECT_EQ(f.take_error(), GLenum(GL_NO_ERROR)) << f.last_message;
    ASSERT_NE(o->bindings[VBO_ATTRIB_GENERIC0].buffer, nullptr);
    EXPECT_EQ(o->bindings[VBO_ATTRIB_GENERIC0].buffer->name, names[1]);
    EXPECT_EQ(o->bindings[VBO_ATTRIB_GENERIC0].offset, 8);
    // The multi-bind takes existing records and refuses the rest by index.
    const GLuint several[2] = {names[0], names[2]};
    const GLintptr offsets[2] = {0, 4};
    const GLsizei strides[2] = {16, 16};
    // The first binding is 1, so several[0] goes to binding 1 and several[1] to binding 2. The
    // message counts within the caller's array, which is why it says buffers[1] and not 2. Entry 0
    // keeps its new buffer although entry 1 fails.
    GL(BindVertexBuffers)(1, 2, several, offsets, strides);
    EXPECT_EQ(f.take_error(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(f.last_message, "glBindVertexBuffers(buffers[1]=" + std::to_string(names[2]) +
                                  " is not zero or the name of an existing buffer object)");
    ASSERT_NE(o->bindings[VBO_ATTRIB_GENERIC0 + 1].buffer, nullptr);
    EXPECT_EQ(o->bindings[VBO_ATTRIB_GENERIC0 + 1].buffer->name, names[0]);
    // The element buffer of an object, by name.
    GL(VertexArrayElementBuffer)(vao, names[0]);
    EXPECT_EQ(f.take_error(), GLenum(GL_NO_ERROR)) << f.last_message;
    ASSERT_NE(o->element_buffer, nullptr);
    EXPECT_EQ(o->element_buffer->name, names[0]);
    // 4242 names no buffer. The refused call must leave the element buffer set just before in
    // place, not clear it.
    GL(VertexArrayElementBuffer)(vao, 4242);
    EXPECT_EQ(f.take_error(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(f.last_message, "glVertexArrayElementBuffer(non-existent buffer object 4242)");
    EXPECT_EQ(o->element_buffer->name, names[0]);
    GL(BindVertexArray)(0);
    // o points at the object deleted here and must not be read after this line.
    GL(DeleteVertexArrays)(1, &vao);
    GL(DeleteBuffers)(3, names);
}

// The EXT entry points take a count after the stride. A negative one has to be refused before the
// array changes, so the pointer query still gives the initial null.
TEST_F(VboTest, ExtPointersRefuseANegativeCount) {
    vbo_context_fixture f;
    static const float positions[8] = {};
    GL(VertexPointerEXT)(2, GL_FLOAT, 0, -1, positions);
    EXPECT_EQ(f.take_error(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(f.last_message, "glVertexPointerEXT(count=-1 < 0)");
    void *p = nullptr;
    GL(GetPointerv)(GL_VERTEX_ARRAY_POINTER, &p);
    EXPECT_EQ(p, nullptr);
    // Four vertices of 2 floats use exactly the 8 floats in positions.
    GL(VertexPointerEXT)(2, GL_FLOAT, 0, 4, positions);
    EXPECT_EQ(f.take_error(), GLenum(GL_NO_ERROR));
    GL(GetPointerv)(GL_VERTEX_ARRAY_POINTER, &p);
    EXPECT_EQ(p, positions);
}

// A single call sets the pointer, stride and enable of each array in the format. One vertex is 2
// floats, 4 bytes and 3 floats: 8 + 4 + 12 = 24 bytes.
TEST_F(VboTest, InterleavedArraysSetEveryArrayOfTheFormat) {
    vbo_context_fixture f;
    static const float data[64] = {};
    GL(InterleavedArrays)(GL_T2F_C4UB_V3F, 0, data);
    const gl_array_object *vao = f.ctx->array.vao;
    EXPECT_TRUE(vao->formats[VBO_ATTRIB_TEX0].enabled);
    EXPECT_TRUE(vao->formats[VBO_ATTRIB_COLOR0].enabled);
    // This format has no normals, so the normal array must stay off.
    EXPECT_FALSE(vao->formats[VBO_ATTRIB_NORMAL].enabled);
    // The cast makes the sums count bytes, not floats: colour follows the 8 bytes of texture
    // coordinates, and position follows 4 bytes of colour, at 12.
    EXPECT_EQ(vao->formats[VBO_ATTRIB_COLOR0].client_pointer, reinterpret_cast<const uint8_t *>(data) + 8);
    EXPECT_EQ(vao->formats[VBO_ATTRIB_POS].client_pointer, reinterpret_cast<const uint8_t *>(data) + 12);
    EXPECT_EQ(vao->bindings[VBO_ATTRIB_POS].stride, 24);
}

// With an array buffer bound the pointer is an offset, 0 for data at the buffer's start: each
// array's binding offset is the format's component offset (2, 6 and 9 floats in).
TEST_F(VboTest, InterleavedArraysInABufferTakeOffsetsFromZero) {
    vbo_context_fixture f;
    GLuint buffer;
    GL(GenBuffers)(1, &buffer);
    GL(BindBuffer)(GL_ARRAY_BUFFER, buffer);
    // The null pointer is the offset 0 into the bound buffer, not a missing array, and must raise
    // no error.
    GL(InterleavedArrays)(GL_T2F_C4F_N3F_V3F, 0, nullptr);
    EXPECT_EQ(f.take_error(), GLenum(GL_NO_ERROR)) << f.last_message;
    const gl_array_object *vao = f.ctx->array.vao;
    struct row {
        uint32_t attrib;
        int64_t offset;
    };
    // Offsets are in bytes: 2 floats make 8, 6 make 24 and 9 make 36. The whole vertex is 2 + 4 +
    // 3 + 3 = 12 floats, so each binding has a stride of 48, though the call passed 0.
    const row rows[] = {{VBO_ATTRIB_TEX0, 0}, {VBO_ATTRIB_COLOR0, 8}, {VBO_ATTRIB_NORMAL, 24}, {VBO_ATTRIB_POS, 36}};
    for (const row &r : rows) {
        EXPECT_TRUE(vao->formats[r.attrib].enabled) << r.attrib;
        EXPECT_EQ(vao->bindings[r.attrib].buffer->name, buffer) << r.attrib;
        EXPECT_EQ(vao->bindings[r.attrib].offset, r.offset) << r.attrib;
        EXPECT_EQ(vao->bindings[r.attrib].stride, 48) << r.attrib;
    }
}

}  // namespace
