// The list printer.
#include "dlist_fixture.h"

namespace {

// The printer writes to stdout, so the text is captured around the call.
std::string print(list_context &t, GLuint name) {
    testing::internal::CaptureStdout();
    _vorn_print_list(t.ctx, name);
    return testing::internal::GetCapturedStdout();
}

TEST(ListPrinter, PrintsEachInstruction) {
    list_context t;
    EXPECT_EQ(print(t, 3), "3 is not a display list ID\n");
    GL(NewList)(1, GL_COMPILE);
    GL(EndList)();
    char head[64];
    // The address differs from run to run, so the expected line is built from the list's own head
    // pointer.
    snprintf(head, sizeof head, "START-LIST 1, address %p\n", static_cast<void *>(_vorn_lookup_list(t.ctx, 1)->head));
    EXPECT_EQ(print(t, 1), std::string(head) + "END-LIST 1\n");

    GL(NewList)(2, GL_COMPILE);
    GL(Enable)(GL_BLEND);
    GL(LineStipple)(3, 0x1f0f);
    const GLubyte ids[1] = {5};
    GL(CallLists)(1, GL_UNSIGNED_BYTE, ids);
    GL(ClearStencil)(1);
    for (int i = 0; i < 130; ++i) GL(LoadName)(1);  // past the first block
    GL(EndList)();
    GL(ListBase)(10);
    const std::string text = print(t, 2);
    // The id 5 is stored without a base; the printer adds the base in force when it prints, 10,
    // which was set after the list was closed. glClearStencil appears in the generic form, a
    // command number and an operand count.
    EXPECT_NE(text.find("Enable GL_BLEND\nLineStipple 3 1f0f\nCallList 5 + offset 10 = 15\ncommand 19, 2 operands\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("DISPLAY-LIST-CONTINUE\n"), std::string::npos);
    EXPECT_NE(text.find("END-LIST 2\n"), std::string::npos);
}

}  // namespace
