// The vertex-input state seen through the core: pointer queries, enables, the client and
// server attribute stacks, copies between contexts and the fixed-point wrappers.
#include "vbo_fixture.h"
#include "vorn/vbo/attrib_groups.h"

namespace {

// The query must give back the exact client address. The fog array gets data + 1, a different
// address from the vertex array's, so an answer taken from the wrong array would show.
TEST_F(VboTest, PointerQueryReturnsThePointerGiven) {
    vbo_context_fixture f;
    static const float data[8] = {};
    GL(VertexPointer)(2, GL_FLOAT, 0, data);
    void *p = nullptr;
    GL(GetPointerv)(GL_VERTEX_ARRAY_POINTER, &p);
    EXPECT_EQ(p, data);
    GL(FogCoordPointer)(GL_FLOAT, 0, data + 1);
    GL(GetPointerv)(GL_FOG_COORDINATE_ARRAY_POINTER, &p);
    EXPECT_EQ(p, data + 1);
}

// Enable and the client-state calls must act on the same bit: the array is switched on through one
// and off through the other, and IsEnabled has to follow both.
TEST_F(VboTest, ClientArraysSwitchThroughEnableAndClientState) {
    vbo_options o;
    // Primitive restart came into OpenGL with 3.1, so the context needs at least that version for
    // the Enable below to succeed.
    o.version = 31;
    vbo_context_fixture f(o);
    GL(Enable)(GL_NORMAL_ARRAY);
    EXPECT_TRUE(GL(IsEnabled)(GL_NORMAL_ARRAY));
    EXPECT_TRUE(f.ctx->array.vao->enabled_mask & VBO_ATTRIB_BIT(VBO_ATTRIB_NORMAL));
    GL(DisableClientState)(GL_NORMAL_ARRAY);
    EXPECT_FALSE(GL(IsEnabled)(GL_NORMAL_ARRAY));
    // The returned value is of no interest here; the test is that the token is refused with an
    // error.
    GL(IsEnabled)(GL_POINT_SIZE_ARRAY_OES);  // an ES 1 array in a compatibility context
    EXPECT_EQ(f.take_error(), GLenum(GL_INVALID_ENUM));
    GL(Enable)(GL_PRIMITIVE_RESTART);
    EXPECT_TRUE(f.ctx->array.restart_in_effect);
    EXPECT_TRUE(GL(IsEnabled)(GL_PRIMITIVE_RESTART));
    GL(Enable)(GL_MAP2_NORMAL);
    EXPECT_TRUE(f.ctx->eval.map2_enabled[2]);
    // Lowering the version on the live context shows that Enable checks it at each call. The same
    // token that was accepted at 31 is now refused at 30.
    f.ctx->version = 30;
    GL(Enable)(GL_PRIMITIVE_RESTART);
    EXPECT_EQ(f.take_error(), GLenum(GL_INVALID_ENUM));
}

// Pointer, size, stride and enables are all changed between push and pop, so a field left out of
// the restore would show up as the value for b.
TEST_F(VboTest, ClientAttribStackRestoresArraysAndEnables) {
    vbo_context_fixture f;
    static const float a[8] = {}, b[8] = {};
    GL(VertexPointer)(2, GL_FLOAT, 0, a);
    GL(EnableClientState)(GL_VERTEX_ARRAY);
    GL(PushClientAttrib)(GL_CLIENT_VERTEX_ARRAY_BIT);
    GL(VertexPointer)(3, GL_FLOAT, 12, b);
    GL(DisableClientState)(GL_VERTEX_ARRAY);
    GL(EnableClientState)(GL_COLOR_ARRAY);
    GL(PopClientAttrib)();
    EXPECT_EQ(f.take_error(), GLenum(GL_NO_ERROR));
    const gl_array_object *vao = f.ctx->array.vao;
    EXPECT_EQ(vao->formats[VBO_ATTRIB_POS].client_pointer, reinterpret_cast<const uint8_t *>(a));
    EXPECT_EQ(vao->formats[VBO_ATTRIB_POS].size, 2);
    EXPECT_TRUE(GL(IsEnabled)(GL_VERTEX_ARRAY));
    // The colour array was off at the push. The pop must therefore switch arrays off as well as
    // on.
    EXPECT_FALSE(GL(IsEnabled)(GL_COLOR_ARRAY));
    // One push allows one pop, so this second one finds the stack empty.
    GL(PopClientAttrib)();
    EXPECT_EQ(f.take_error(), GLenum(GL_STACK_UNDERFLOW));
    // An object made by glGenVertexArrays and deleted while saved is not made again.
    GLuint name;
    GL(GenVertexArrays)(1, &name);
    GL(BindVertexArray)(name);
    GL(PushClientAttrib)(GL_CLIENT_VERTEX_ARRAY_BIT);
    // Deleting the bound object already makes the default one current. The pop then finds the
    // saved object gone: it leaves the default bound, yet still removes the entry, so the depth
    // returns to 0.
    GL(DeleteVertexArrays)(1, &name);
    GL(PopClientAttrib)();
    EXPECT_EQ(f.ctx->array.vao, f.ctx->array.default_vao);
    EXPECT_EQ(f.ctx->attrib.client_attrib_stack_depth, 0u);
    // Entries left on the stack are released with the context (the sanitizer build checks).
    GL(PushClientAttrib)(GL_CLIENT_VERTEX_ARRAY_BIT);
}

TEST_F(VboTest, ClientAttribStackRestoresThePixelStore) {
    vbo_context_fixture f;
    GLuint buffer = 0;
    GL(GenBuffers)(1, &buffer);
    // Set before the push to a value other than the default 0, so a pop that merely reset the
    // state would fail the check for 7.
    GL(PixelStorei)(GL_PACK_ROW_LENGTH, 7);
    GL(PushClientAttrib)(GL_CLIENT_PIXEL_STORE_BIT);
    GL(PixelStorei)(GL_UNPACK_ALIGNMENT, 1);
    GL(PixelStorei)(GL_PACK_ROW_LENGTH, 3);
    GL(PixelStorei)(GL_UNPACK_COMPRESSED_BLOCK_WIDTH, 4);
    GL(BindBuffer)(GL_PIXEL_UNPACK_BUFFER, buffer);
    ASSERT_EQ(f.ctx->unpack.buffer_obj->name, buffer);
    GL(PopClientAttrib)();
    EXPECT_EQ(f.take_error(), GLenum(GL_NO_ERROR));
    // 4 is GL's initial alignment, in force at the time of the push.
    EXPECT_EQ(f.ctx->unpack.alignment, 4);
    EXPECT_EQ(f.ctx->pack.row_length, 7);
    // With no buffer bound, buffer_obj is still an object, one whose name is 0, so it can be read
    // without a null check.
    EXPECT_EQ(f.ctx->unpack.buffer_obj->name, 0u);
    EXPECT_EQ(f.ctx->unpack.compressed_block_width, 4);  // not part of the group
    // A saved record that holds a buffer is released with the context (the sanitizer build checks).
    GL(BindBuffer)(GL_PIXEL_PACK_BUFFER, buffer);
    GL(PushClientAttrib)(GL_CLIENT_PIXEL_STORE_BIT | GL_CLIENT_VERTEX_ARRAY_BIT);
    // Two groups saved by one push share a single stack entry.
    EXPECT_EQ(f.ctx->attrib.client_attrib_stack_depth, 1u);
}

// The grids and the enables are changed in both directions after the push: one enable goes off,
// another comes on, and both grids get new sizes.
TEST_F(VboTest, EvalBitRestoresMapEnablesAndGrids) {
    vbo_context_fixture f;
    GL(Enable)(GL_MAP1_VERTEX_3);
    GL(MapGrid1f)(10, 0, 2);
    GL(PushAttrib)(GL_EVAL_BIT);
    GL(Disable)(GL_MAP1_VERTEX_3);
    GL(Enable)(GL_AUTO_NORMAL);
    GL(MapGrid1f)(3, 1, 4);
    GL(MapGrid2f)(5, 0, 1, 6, 0, 1);
    GL(PopAttrib)();
    EXPECT_EQ(f.take_error(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(GL(IsEnabled)(GL_MAP1_VERTEX_3));
    EXPECT_FALSE(GL(IsEnabled)(GL_AUTO_NORMAL));
    EXPECT_EQ(f.ctx->eval.grid1_un, 10);
    // The step is derived from the grid: (2 - 0) / 10 = 0.2. It has to return along with the
    // count, or it would still be (4 - 1) / 3 = 1.
    EXPECT_EQ(f.ctx->eval.grid1_du, 0.2f);
    // The 2D grid was never set before the push, so it returns to its initial single segment.
    EXPECT_EQ(f.ctx->eval.grid2_un, 1);
    // GL_ENABLE_BIT carries the map enables too.
    GL(PushAttrib)(GL_ENABLE_BIT);
    GL(Disable)(GL_MAP1_VERTEX_3);
    GL(PopAttrib)();
    EXPECT_TRUE(GL(IsEnabled)(GL_MAP1_VERTEX_3));
}

// Each context frees its own evaluator points, so a copy has to duplicate them; a shared pointer
// would be left dangling once either context is destroyed.
TEST_F(VboTest, CopiedEvalStateOwnsItsControlPoints) {
    vbo_context_fixture f;
    const float pts[6] = {1, 2, 3, 4, 5, 6};
    // Order 2 with a stride of 3 reads two points of 3 floats, all of pts. Element 3 of the copy
    // is thus the first coordinate of the second point, 4.
    GL(Map1f)(GL_MAP1_VERTEX_3, 0, 1, 3, 2, pts);
    // The context is built in storage that the caller supplies, zeroed by calloc.
    gl_context_record *other = static_cast<gl_context_record *>(calloc(1, sizeof(gl_context_record)));
    const gl_driver_hooks hooks = test_driver_hooks();
    other = _vorn_create_context(API_OPENGL_COMPAT, nullptr, nullptr, &hooks, other);
    ASSERT_NE(other, nullptr);
    _vorn_copy_context_state(f.ctx, other, GL_EVAL_BIT);
    EXPECT_EQ(other->eval.map1[0].order, 2u);
    EXPECT_NE(other->eval.map1[0].points, f.ctx->eval.map1[0].points);
    EXPECT_EQ(other->eval.map1[0].points[3], 4.0f);
    _vorn_destroy_context(other);
    // Makes the fixture's context current again, with its own buffers, after the second context
    // has come and gone.
    _vorn_make_current(f.ctx, f.ctx->draw_buffer, f.ctx->read_buffer);
}

TEST_F(VboTest, FixedPointWrappersReachImmediateMode) {
    vbo_options o;
    o.api = API_OPENGLES;
    vbo_context_fixture f(o);
    // Fixed-point values have 16 fraction bits: 0x10000 is 1.0 and 0x8000 is 0.5.
    GL(Color4x)(0x10000, 0, 0, 0x10000);
    GL(Normal3x)(0, 0x8000, 0);
    // Immediate-mode attributes can wait in the vertex store, so they are flushed before
    // current_attribs is read directly.
    GL(Flush)();
    EXPECT_EQ(f.ctx->current_attribs[VBO_ATTRIB_COLOR0][0], 1.0f);
    EXPECT_EQ(f.ctx->current_attribs[VBO_ATTRIB_COLOR0][1], 0.0f);
    EXPECT_EQ(f.ctx->current_attribs[VBO_ATTRIB_COLOR0][3], 1.0f);
    EXPECT_EQ(f.ctx->current_attribs[VBO_ATTRIB_NORMAL][1], 0.5f);
    // OpenGL ES 1.x accepts only GL_FRONT_AND_BACK as the face. GL_FRONT is 0x404, the number
    // shown in the message.
    GL(Materialx)(GL_FRONT, GL_SHININESS, 0);
    EXPECT_EQ(f.take_error(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(f.last_message, "glMaterialx(face=0x404)");
}

}  // namespace

namespace {

TEST_F(VboTest, StateQueriesReadTheArraysAndGrids) {
    vbo_context_fixture f;
    static const float data[8] = {};
    GL(VertexPointer)(3, GL_FLOAT, 16, data);
    GL(ColorPointer)(GL_BGRA, GL_UNSIGNED_BYTE, 0, data);
    GLint v[4] = {};
    GL(GetIntegerv)(GL_VERTEX_ARRAY_SIZE, v);
    EXPECT_EQ(v[0], 3);
    GL(GetIntegerv)(GL_VERTEX_ARRAY_STRIDE, v);
    EXPECT_EQ(v[0], 16);
    GL(GetIntegerv)(GL_COLOR_ARRAY_SIZE, v);
    // For BGRA arrays the size query reports GL_BGRA, as the caller gave it, not the component
    // count 4.
    EXPECT_EQ(v[0], GL_BGRA);
    GL(MapGrid2f)(4, 0.5f, 1.5f, 2, -1, 1);
    GLfloat domain[4];
    GL(GetFloatv)(GL_MAP2_GRID_DOMAIN, domain);
    // The domain comes back as u1, u2, v1, v2.
    EXPECT_EQ((std::vector<float>(domain, domain + 4)), (std::vector<float>{0.5f, 1.5f, -1, 1}));
    GL(GetIntegerv)(GL_MAP2_GRID_SEGMENTS, v);
    EXPECT_EQ(v[0], 4);
    EXPECT_EQ(v[1], 2);
    GL(GetIntegerv)(GL_MAX_EVAL_ORDER, v);
    EXPECT_EQ(v[0], 30);
    EXPECT_EQ(f.take_error(), GLenum(GL_NO_ERROR));
}

TEST_F(VboTest, VertexArrayObjectsTakeLabels) {
    vbo_context_fixture f;
    GLuint names[2];
    GL(GenVertexArrays)(2, names);
    GL(BindVertexArray)(names[0]);
    // A length of -1 tells GL that the label ends at its null character.
    GL(ObjectLabel)(GL_VERTEX_ARRAY, names[0], -1, "quad");
    char text[16] = {};
    GLsizei length = 0;
    GL(GetObjectLabel)(GL_VERTEX_ARRAY, names[0], sizeof text, &length, text);
    EXPECT_EQ(std::string(text), "quad");
    // names[1] is reserved but has no object until its first bind, so there is nothing to attach a
    // label to.
    GL(ObjectLabel)(GL_VERTEX_ARRAY, names[1], -1, "never bound");
    EXPECT_EQ(f.take_error(), GLenum(GL_INVALID_VALUE));
}

}  // namespace
