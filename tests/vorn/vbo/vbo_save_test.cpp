// The vertex capture of list compilation: merged primitives, stores shared by lists, packed
// attributes, errors inside a captured primitive, fallbacks and draw calls while compiling.
#include <cmath>

#include "../main/dlist_fixture.h"
#include "vorn/vbo/vbo_context.h"
#include "vorn/vbo/vbo_save.h"

namespace {

// The payload of the first vertex-list instruction of a list.
const vbo_save_vertex_list *first_vertex_list(list_context &t, GLuint name) {
    const gl_list_node *n = t.nodes(name);
    while (n->opcode != LIST_OP_END_OF_LIST) {
        // Any opcode from LIST_OP_EXT_FIRST upwards is taken to be a vertex list, whose payload
        // starts one node after the header. Other instructions are skipped by their own length,
        // and a list without a vertex list gives null.
        if (n->opcode >= LIST_OP_EXT_FIRST) return reinterpret_cast<const vbo_save_vertex_list *>(n + 1);
        n += list_instruction_nodes(t.ctx, n);
    }
    return nullptr;
}

void triangle(float x) {
    // Each call is a complete primitive with its own Begin and End, and x becomes the first
    // coordinate, which lets a test tell whose vertices were drawn.
    GL(Begin)(GL_TRIANGLES);
    GL(Vertex2f)(x, 0);
    GL(Vertex2f)(x + 1, 0);
    GL(Vertex2f)(x, 1);
    GL(End)();
}

TEST(VertexCapture, ConsecutivePrimitivesMergeAndListsShareAStore) {
    list_context t;
    GL(NewList)(1, GL_COMPILE);
    for (int i = 0; i < 3; ++i) triangle(float(i));
    GL(EndList)();
    const vbo_save_vertex_list *a = first_vertex_list(t, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->prim_count, 1u);
    // Separate triangles can be joined because every three vertices stand alone: 3 primitives of 3
    // vertices become one record of 9, which still carries both the begin and the end flag.
    EXPECT_EQ(a->prims[0].count, 9u);
    EXPECT_EQ(a->prims[0].flags & (VBO_PRIM_BEGIN | VBO_PRIM_END), VBO_PRIM_BEGIN | VBO_PRIM_END);
    EXPECT_EQ(a->vertex_count, 9u);

    GL(NewList)(2, GL_COMPILE);
    triangle(5);
    GL(EndList)();
    const vbo_save_vertex_list *b = first_vertex_list(t, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->vertex_store, a->vertex_store);
    // The second list starts right behind the first in the shared store. The factor 4 turns a size
    // counted in floats into bytes; two-float vertices would give 9 * 2 * 4 = 72.
    EXPECT_EQ(b->buffer_offset, a->vertex_count * a->vertex_size * 4);
    // The second list keeps the shared store alive after the first is deleted.
    GL(DeleteLists)(1, 1);
    (void)t.draws();
    GL(CallList)(2);
    const std::vector<float> drawn = t.draws();
    ASSERT_EQ(drawn.size(), 3u * 8u);  // one triangle: position and colour of three vertices
    // The first float is the x of the first vertex. A value of 5 shows that list 2 was read at its
    // own offset, as list 1's data begins with 0.
    EXPECT_EQ(drawn[0], 5.0f);
}

TEST(VertexCapture, TheLastCapturedValuesBecomeCurrent) {
    list_context t;
    GL(NewList)(1, GL_COMPILE);
    GL(Begin)(GL_TRIANGLES);
    GL(Color3f)(1, 0, 0);
    GL(Vertex2f)(0, 0);
    GL(Vertex2f)(1, 0);
    GL(Vertex2f)(0, 1);
    GL(End)();
    GL(EndList)();
    // Green is set between compiling and calling, so the red found below can only come from
    // replaying the list.
    GL(Color3f)(0, 1, 0);
    GL(CallList)(1);
    GLfloat colour[4];
    GL(GetFloatv)(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[1], 0.0f);
}

TEST(VertexCapture, PackedAttributesAreUnpacked) {
    struct row {
        const char *what;
        void (*call)();
        uint32_t attr;
        float want[4];
    };
    // In the first row 0x3C0 has exponent 15 and mantissa 0, giving 1.0. Mantissa 1 with exponent
    // 0 is 2^-14 / 64 = 2^-20 in an 11-bit float, and 2^-14 / 32 = 2^-19 in the 10-bit one, which
    // starts at bit 22. For the normal, 0x3FF is -1, giving -1/511, and 0x200 is -512, which is
    // clamped to -1. Texture coordinates are not normalised, and unit 9 & 7 = 1 lands in slot 9.
    const row rows[] = {
        {"10F_11F_11F 1.0", [] { GL(VertexAttribP1ui)(1, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_FALSE, 0x3C0); }, 18,
         {1.0f, 0, 0, 1}},
        {"10F_11F_11F denormal", [] { GL(VertexAttribP1ui)(1, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_FALSE, 0x001); }, 18,
         {std::ldexp(1.0f, -20), 0, 0, 1}},
        {"10-bit float", [] { GL(VertexAttribP3ui)(2, GL_UNSIGNED_INT_10F_11F_11F_REV, GL_FALSE, 0x400000); }, 19,
         {0, 0, std::ldexp(1.0f, -19), 1}},
        {"signed normal", [] { GL(NormalP3ui)(GL_INT_2_10_10_10_REV, 0x3FF | (0x200 << 10)); }, 2,
         {-1.0f / 511.0f, -1.0f, 0.0f, 1}},
        {"unsigned colour", [] { GL(ColorP4ui)(GL_UNSIGNED_INT_2_10_10_10_REV, 0xffffffffu); }, 3, {1, 1, 1, 1}},
        {"texture unit 9 & 7", [] { GL(MultiTexCoordP2ui)(GL_TEXTURE0 + 9, GL_UNSIGNED_INT_2_10_10_10_REV, 5 | (7 << 10)); },
         9, {5, 7, 0, 1}},
    };
    for (const row &r : rows) {
        list_context t;
        GL(NewList)(1, GL_COMPILE);
        GL(Begin)(GL_POINTS);
        r.call();
        // The value is read while the primitive is still open, since it sits in the vertex being
        // assembled and no vertex has been emitted yet.
        const vbo_save_state *s = t.ctx->vbo_context->save;
        ASSERT_NE(s->attr_ptr[r.attr], nullptr) << r.what;
        // Only attr_size components are stored, so the rest must start from the defaults: the
        // two-component texture call fills 5 and 7 and leaves 0 and 1.
        float got[4] = {0, 0, 0, 1};
        memcpy(got, s->attr_ptr[r.attr], s->attr_size[r.attr] * 4);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], r.want[i]) << r.what << " " << i;
        GL(End)();
        GL(EndList)();
        EXPECT_EQ(t.error(), GLenum(GL_NO_ERROR)) << r.what;
    }
    list_context t;
    GL(NewList)(1, GL_COMPILE);
    GL(Begin)(GL_POINTS);
    // A position does not accept the packed float type. This error is raised at once during
    // compilation, unlike the ones the next test finds stored in the list.
    GL(VertexP2ui)(GL_UNSIGNED_INT_10F_11F_11F_REV, 0);
    EXPECT_EQ(t.error(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(t.last_message, "glVertexP2ui(type)");
    GL(End)();
    GL(EndList)();
}

TEST(VertexCapture, ErrorsInsideACapturedPrimitiveAreDeferred) {
    list_context t;
    GL(NewList)(1, GL_COMPILE);
    GL(Begin)(GL_LINES);
    // Three errors in a row: a generic index that is out of range, a Begin inside a Begin, and
    // below them a shininess above the limit of 128.
    GL(VertexAttrib2fARB)(16, 1, 2);
    GL(Begin)(GL_POINTS);
    const GLfloat shininess = 129.0f;
    GL(Materialfv)(GL_FRONT, GL_SHININESS, &shininess);
    GL(End)();
    GL(EndList)();
    EXPECT_EQ(t.error(), GLenum(GL_NO_ERROR));
    const char *expected[] = {"_save_VertexAttrib2fARB", "Recursive glBegin", "glMaterial(shininess)"};
    const gl_list_node *n = t.nodes(1);
    for (const char *message : expected) {
        // The errors are the first instructions of the list. Each takes 4 nodes, with the message
        // pointer at the third, so the walk advances by a fixed step.
        ASSERT_EQ(n->opcode, LIST_OP_ERROR) << message;
        EXPECT_STREQ(static_cast<const char *>(list_get_ptr(n + 2)), message);
        n += 4;
    }
    GL(CallList)(1);
    // The error value holds the first error until it is read, while the message is replaced by
    // each later one. The two checks therefore look at opposite ends of the sequence.
    EXPECT_EQ(t.error(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(t.last_message, "glMaterial(shininess)");
}

TEST(VertexCapture, AnEvaluatorCallEndsTheCapture) {
    list_context t;
    GL(NewList)(1, GL_COMPILE);
    GL(Begin)(GL_LINE_STRIP);
    GL(Vertex2f)(0, 0);
    GL(Vertex2f)(1, 1);
    // From here on the calls are stored as separate instructions, so only the two vertices before
    // this one belong to the vertex list.
    GL(EvalCoord1f)(0.5f);
    GL(Vertex2f)(2, 2);
    GL(End)();
    GL(EndList)();
    const vbo_save_vertex_list *v = first_vertex_list(t, 1);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->prim_count, 1u);
    // The matching End comes after the capture has stopped, so the record has no end flag and the
    // list is marked as leaving its primitive open.
    EXPECT_EQ(v->prims[0].flags & VBO_PRIM_END, 0u);
    EXPECT_EQ(v->vertex_count, 2u);
    EXPECT_TRUE(_vorn_lookup_list(t.ctx, 1)->flags & LIST_FLAG_DANGLING);
    testing::internal::CaptureStdout();
    _vorn_print_list(t.ctx, 1);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("VBO-VERTEX-LIST, 2 vertices 1 primitives"), std::string::npos) << text;
    EXPECT_NE(text.find("prim 0: GL_LINE_STRIP 0..2 BEGIN (wrap)"), std::string::npos) << text;
    // The third vertex appears as a plain write to attribute 0 between the evaluator call and the
    // End, which shows that the order of the calls is kept.
    EXPECT_NE(text.find("EVAL_C1 0.500000\nATTR_2F_NV attr 0: 2.000000 2.000000\nEND\n"), std::string::npos) << text;
}

TEST(VertexCapture, AnImageOfNegativeDepthIsNotCopiedIntoTheList) {
    list_context t;
    const GLubyte pixels[4] = {};
    GL(NewList)(1, GL_COMPILE);
    // The pixels hold just one RGBA texel, and a depth of -1 gives no usable size for a copy, so
    // compiling must not derive one from it.
    GL(TexSubImage3D)(GL_TEXTURE_3D, 0, 0, 0, 0, 1, 1, -1, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    GL(EndList)();
    EXPECT_EQ(t.error(), GLenum(GL_NO_ERROR));  // the error comes when the list runs
}

TEST(VertexCapture, DrawArraysNearTheLargestFirstDoesNotOverflow) {
    list_context t;
    GL(NewList)(1, GL_COMPILE);
    // First plus count is INT32_MAX + 3, which does not fit in a signed 32-bit integer.
    GL(DrawArrays)(GL_POINTS, INT32_MAX - 1, 4);
    GL(EndList)();
    EXPECT_EQ(t.error(), GLenum(GL_NO_ERROR));
}

TEST(VertexCapture, DrawElementsPastTheElementBufferCapturesNothing) {
    list_context t;
    static const float positions[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    static const GLushort indices[3] = {0, 1, 2};
    GL(VertexPointer)(2, GL_FLOAT, 0, positions);
    GL(EnableClientState)(GL_VERTEX_ARRAY);
    GLuint buffer = 0;
    GL(GenBuffers)(1, &buffer);
    GL(BindBuffer)(GL_ELEMENT_ARRAY_BUFFER, buffer);
    GL(BufferData)(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    GL(NewList)(1, GL_COMPILE);
    // The offset of 2 bytes skips one index, so three indices would need bytes 2 to 7 of a 6-byte
    // buffer. The next draw uses bytes 0 to 5 and fits.
    GL(DrawElements)(GL_POINTS, 3, GL_UNSIGNED_SHORT, reinterpret_cast<const void *>(2));  // one too many
    GL(DrawElements)(GL_POINTS, 3, GL_UNSIGNED_SHORT, nullptr);
    GL(EndList)();
    EXPECT_EQ(t.error(), GLenum(GL_NO_ERROR));
    const vbo_save_vertex_list *v = first_vertex_list(t, 1);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->prim_count, 1u);
    // Point primitives can merge, so the record count alone would not reveal vertices from the
    // rejected draw; the vertex count of 3 does.
    EXPECT_EQ(v->prims[0].count, 3u);
    GL(DisableClientState)(GL_VERTEX_ARRAY);
}

TEST(VertexCapture, DrawArraysWhileCompilingKeepsTheCurrentColour) {
    list_context t;
    const float positions[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}};
    const float colours[6][3] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    GL(VertexPointer)(2, GL_FLOAT, 0, positions);
    GL(ColorPointer)(3, GL_FLOAT, 0, colours);
    GL(EnableClientState)(GL_VERTEX_ARRAY);
    GL(EnableClientState)(GL_COLOR_ARRAY);
    GL(NewList)(1, GL_COMPILE);
    GL(DrawArrays)(GL_TRIANGLES, 0, 6);
    // The negative count adds no vertices and raises nothing yet; its error is stored in the list
    // and appears on replay.
    GL(DrawArrays)(GL_TRIANGLES, 0, -1);
    GL(EndList)();
    EXPECT_EQ(t.error(), GLenum(GL_NO_ERROR));
    const vbo_save_vertex_list *v = first_vertex_list(t, 1);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->prim_count, 1u);
    EXPECT_EQ(v->prims[0].count, 6u);
    EXPECT_TRUE(v->prims[0].flags & VBO_PRIM_WEAK);
    // Unlike a captured Begin/End pair, an array draw must not leave its last colour as the
    // current one when replayed.
    EXPECT_TRUE(v->prims[0].flags & VBO_PRIM_NO_CURRENT_UPDATE);
    // The arrays can be switched off before the call because the list holds the vertices captured
    // at compile time.
    GL(DisableClientState)(GL_COLOR_ARRAY);
    GL(DisableClientState)(GL_VERTEX_ARRAY);
    GL(Color3f)(0, 0, 1);
    (void)t.draws();
    GL(CallList)(1);
    EXPECT_EQ(t.error(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(t.last_message, "glDrawArrays(count<0)");
    const std::vector<float> drawn = t.draws();
    // The stored error does not stop the first draw: all 6 vertices arrive, each with 4 position
    // and 4 colour floats.
    EXPECT_EQ(drawn.size(), 6u * 8u);
    GLfloat colour[4];
    GL(GetFloatv)(GL_CURRENT_COLOR, colour);
    // Blue was set before the call and survives it; the last array colour, green, would have given
    // 0 here.
    EXPECT_EQ(colour[2], 1.0f);
}

}  // namespace
