// The list API and compile mode: names, errors, the list queries and attribute group,
// labels, glCallLists id translation, nesting and the two compile modes.
#include <cmath>

#include "dlist_fixture.h"

namespace {

// Column-major storage puts the x translation in element 12. Translations add up on the modelview
// matrix, so this one number shows which translating lists ran and how often; a test that relies
// on it starts from the identity of a new context.
GLfloat translation_x() {
    GLfloat m[16];
    GL(GetFloatv)(GL_MODELVIEW_MATRIX, m);
    return m[12];
}

// List `name` translates by x along x.
void make_translate_list(GLuint name, GLfloat x) {
    GL(NewList)(name, GL_COMPILE);
    GL(Translatef)(x, 0, 0);
    GL(EndList)();
}

TEST(ListApi, NamesAreReservedQueriedAndDeleted) {
    list_context t;
    EXPECT_EQ(GL(GenLists)(0), 0u);
    const GLuint base = GL(GenLists)(3);
    ASSERT_NE(base, 0u);
    for (GLuint i = 0; i < 3; ++i) EXPECT_TRUE(GL(IsList)(base + i));
    EXPECT_FALSE(GL(IsList)(0));
    // The range covers names 0 to base + 1, so base and base + 1 go while base + 2, one past the
    // end, survives.
    GL(DeleteLists)(0, base + 2);  // name 0 is skipped; the last name stays
    EXPECT_FALSE(GL(IsList)(base));
    EXPECT_TRUE(GL(IsList)(base + 2));
    // The last name would be 0xFFFFFFF0 + 99, which passes 32 bits and comes out as 0x53. A range
    // that followed the wrap could reach low names such as base + 2, which is checked again
    // further down.
    GL(DeleteLists)(0xFFFFFFF0u, 100);  // wraps: deletes nothing
    EXPECT_EQ(t.error(), GLenum(GL_NO_ERROR));
    // The widest range deletes the lists inside it without visiting every name.
    const GLuint more = GL(GenLists)(2);
    // The range starts one above `more`, so `more` must survive while its neighbour goes.
    GL(DeleteLists)(more + 1, INT32_MAX);
    EXPECT_TRUE(GL(IsList)(more));
    EXPECT_FALSE(GL(IsList)(more + 1));
    EXPECT_TRUE(GL(IsList)(base + 2));
    GL(DeleteLists)(1, -1);
    EXPECT_EQ(t.error(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(GL(GenLists)(-1), 0u);
    EXPECT_EQ(t.error(), GLenum(GL_INVALID_VALUE));
}

TEST(ListApi, ErrorsOfNewListAndEndList) {
    struct row {
        GLuint name;
        GLenum mode;
        GLenum error;
    };
    const row rows[] = {{0, GL_COMPILE, GL_INVALID_VALUE}, {1, GL_RENDER, GL_INVALID_ENUM}};
    list_context t;
    for (const row &r : rows) {
        GL(NewList)(r.name, r.mode);
        EXPECT_EQ(t.error(), r.error);
        EXPECT_EQ(t.last_message, "glNewList");
        // A refused glNewList must leave the exec table current. If the save table were installed
        // here, the calls that follow would be recorded with no list open.
        EXPECT_EQ(dispatch_current_table(), t.ctx->exec_table);
    }
    GL(EndList)();
    EXPECT_EQ(t.error(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(t.last_message, "glEndList");
    // A nested glNewList is refused at once; the first list goes on compiling.
    GL(NewList)(5, GL_COMPILE);
    GL(NewList)(6, GL_COMPILE);
    EXPECT_EQ(t.error(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(t.last_message, "glNewList");
    // This goes into list 5 although the glNewList just before it failed; the x of 3 read after
    // the call below proves that the refusal did not close or replace the open list.
    GL(Translatef)(3, 0, 0);
    GL(EndList)();
    EXPECT_FALSE(GL(IsList)(6));
    GL(CallList)(5);
    EXPECT_EQ(translation_x(), 3.0f);
    GL(CallList)(0);
    EXPECT_EQ(t.error(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(t.last_message, "glCallList(list==0)");
}

TEST(ListApi, QueriesAttributeGroupAndLabels) {
    list_context t;
    // List 9 gets no commands but still exists after glEndList, which the label calls further down
    // depend on. The two queries run at once even though a list is open.
    GL(NewList)(9, GL_COMPILE_AND_EXECUTE);
    EXPECT_EQ(t.get_int(GL_LIST_INDEX), 9);
    EXPECT_EQ(t.get_int(GL_LIST_MODE), GL_COMPILE_AND_EXECUTE);
    GL(EndList)();
    EXPECT_EQ(t.get_int(GL_LIST_INDEX), 0);
    EXPECT_EQ(t.get_int(GL_LIST_MODE), 0);
    GL(ListBase)(5);
    // GL_LIST_BIT saves the list base, so the pop brings back 5 after it was changed to 8.
    GL(PushAttrib)(GL_LIST_BIT);
    GL(ListBase)(8);
    EXPECT_EQ(t.get_int(GL_LIST_BASE), 8);
    GL(PopAttrib)();
    EXPECT_EQ(t.get_int(GL_LIST_BASE), 5);
    // A length of -1 means that the label is null-terminated.
    GL(ObjectLabel)(GL_DISPLAY_LIST, 9, -1, "stars");
    char text[16] = {};
    GLsizei length = 0;
    GL(GetObjectLabel)(GL_DISPLAY_LIST, 9, sizeof text, &length, text);
    EXPECT_EQ(std::string(text), "stars");
    // No list 77 was made in this context, so asking for its label is an error and not an empty
    // string.
    GL(GetObjectLabel)(GL_DISPLAY_LIST, 77, sizeof text, &length, text);
    EXPECT_EQ(t.error(), GLenum(GL_INVALID_VALUE));
}

TEST(ListApi, CallListsTranslatesIds) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    const int8_t sbytes[] = {-3};
    const uint16_t shorts[] = {700};
    const float floats[] = {2.7f, -0.5f};
    struct row {
        GLenum type;
        const void *lists;
        GLsizei i;
        int32_t id;
    };
    // The index counts elements, not bytes. GL_3_BYTES element 1 starts at byte 3 and reads 04 05
    // 06 with the high byte first; GL_2_BYTES element 0 is 1 * 256 + 2 = 258. Floats round down
    // rather than towards zero, so -0.5 gives -1. GL_DOUBLE is not an accepted type and gives 0.
    const row rows[] = {
        {GL_BYTE, sbytes, 0, -3},       {GL_UNSIGNED_BYTE, bytes, 2, 3},  {GL_UNSIGNED_SHORT, shorts, 0, 700},
        {GL_FLOAT, floats, 0, 2},       {GL_FLOAT, floats, 1, -1},        {GL_2_BYTES, bytes, 0, 258},
        {GL_3_BYTES, bytes, 1, 0x040506}, {GL_4_BYTES, bytes, 1, 0x05060708}, {GL_DOUBLE, bytes, 0, 0},
    };
    for (const row &r : rows) EXPECT_EQ(translate_list_id(r.i, r.type, r.lists), r.id) << std::hex << r.type;

    list_context t;
    for (GLuint n = 11; n <= 13; ++n) make_translate_list(n, GLfloat(n));
    GL(ListBase)(10);
    const GLubyte ids[] = {1, 2, 3};
    GL(CallLists)(3, GL_UNSIGNED_BYTE, ids);
    // Base 10 plus ids 1, 2 and 3 calls lists 11, 12 and 13, and 11 + 12 + 13 = 36. The two
    // refused calls below must leave this sum as it is.
    EXPECT_EQ(translation_x(), 36.0f);
    GL(CallLists)(3, GL_DOUBLE, ids);
    EXPECT_EQ(t.error(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(t.last_message, "glCallLists(type)");
    GL(CallLists)(-2, GL_UNSIGNED_BYTE, ids);
    EXPECT_EQ(t.error(), GLenum(GL_INVALID_VALUE));
    EXPECT_EQ(t.last_message, "glCallLists(n < 0)");
    EXPECT_EQ(translation_x(), 36.0f);
}

TEST(ListApi, ASelfCallingListNestsSixtyFourDeep) {
    list_context t;
    GL(NewList)(1, GL_COMPILE);
    GL(Translatef)(1, 0, 0);
    // The call is recorded by name, so the list can refer to itself before it is finished.
    GL(CallList)(1);
    GL(EndList)();
    GL(CallList)(1);
    EXPECT_EQ(t.error(), GLenum(GL_NO_ERROR));
    // Each level translates by 1 before it calls the next, so x counts the levels that ran. The
    // call beyond level 64 is dropped without an error, which is what ends the recursion.
    EXPECT_EQ(translation_x(), 64.0f);
    // The depth counter must return to zero, or later calls would start with part of the nesting
    // limit already used up.
    EXPECT_EQ(t.ctx->list.list_call_depth, 0u);
}

TEST(ListApi, CompileDefersAndCompileAndExecuteActsNow) {
    list_context t;
    GLfloat colour[4];
    GL(NewList)(1, GL_COMPILE);
    GL(ClearColor)(0.5f, 0, 0, 1);
    const GLuint reserved = GL(GenLists)(1);  // no compile function: runs at once
    GL(EndList)();
    EXPECT_NE(reserved, 0u);
    EXPECT_TRUE(GL(IsList)(reserved));
    GL(GetFloatv)(GL_COLOR_CLEAR_VALUE, colour);
    // Still the initial clear colour: GL_COMPILE recorded glClearColor without running it.
    EXPECT_EQ(colour[0], 0.0f);
    GL(CallList)(1);
    GL(GetFloatv)(GL_COLOR_CLEAR_VALUE, colour);
    EXPECT_EQ(colour[0], 0.5f);

    GL(NewList)(2, GL_COMPILE_AND_EXECUTE);
    GL(ClearColor)(0.25f, 0, 0, 1);
    GL(GetFloatv)(GL_COLOR_CLEAR_VALUE, colour);
    EXPECT_EQ(colour[0], 0.25f);
    // A list call inside runs now, is recorded once and leaves the save table current.
    GL(CallList)(1);
    EXPECT_EQ(dispatch_current_table(), t.ctx->save_table);
    GL(EndList)();
    GL(GetFloatv)(GL_COLOR_CLEAR_VALUE, colour);
    EXPECT_EQ(colour[0], 0.5f);
    const gl_list_node *n = t.nodes(2);
    // glClearColor takes five nodes, an opcode and four floats, so the call starts at node 5 with
    // its list name in node 6. The end marker at node 7 shows that the commands of list 1 were run
    // but not copied into list 2.
    EXPECT_EQ(n[0].opcode, LIST_OP_CLEAR_COLOR);
    EXPECT_EQ(n[5].opcode, LIST_OP_CALL_LIST);
    EXPECT_EQ(n[6].ui, 1u);
    EXPECT_EQ(n[7].opcode, LIST_OP_END_OF_LIST);
}

TEST(ListApi, EndListInsideARecordedBeginOnlyFailsWhenExecuting) {
    // Under GL_COMPILE glBegin is merely recorded, so no primitive is open for execution and
    // glEndList succeeds. Under GL_COMPILE_AND_EXECUTE it has also run, and glEndList reports an
    // error, yet it still stores the list and restores the exec table.
    for (GLenum mode : {GL_COMPILE, GL_COMPILE_AND_EXECUTE}) {
        list_context t;
        GL(NewList)(1, mode);
        GL(Begin)(GL_TRIANGLES);
        GL(EndList)();
        // GL does not allow glGetError between glBegin and glEnd, so the primitive has to be
        // closed before the error is read.
        if (mode == GL_COMPILE_AND_EXECUTE) GL(End)();  // the executed glBegin is still open
        EXPECT_EQ(t.error(), mode == GL_COMPILE ? GLenum(GL_NO_ERROR) : GLenum(GL_INVALID_OPERATION));
        if (mode == GL_COMPILE_AND_EXECUTE) {
            EXPECT_EQ(t.last_message, "glEndList() called inside glBegin/End");
        }
        EXPECT_TRUE(GL(IsList)(1));
        EXPECT_EQ(dispatch_current_table(), t.ctx->exec_table);
    }
}

}  // namespace
