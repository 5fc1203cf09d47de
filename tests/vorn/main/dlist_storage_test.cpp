// List storage: block boundaries and the continuation, alignment padding, trimming, the
// extension-opcode registry, and a list whose block allocation failed.
#include "dlist_fixture.h"

namespace {

// 125 two-node instructions fill nodes 0-249 of the first block.
void fill_250_nodes() {
    for (int i = 0; i < 125; ++i) GL(LoadName)(GLuint(i));
}

TEST(ListStorage, InstructionsKeepRoomForTheContinuation) {
    list_context t;
    GL(NewList)(1, GL_COMPILE);
    fill_250_nodes();
    gl_list_compile_state &s = t.ctx->list;
    gl_list_node *head = s.current_block;
    GL(Hint)(GL_FOG_HINT, GL_NICEST);  // 3 nodes: ends 3 nodes before the block end
    EXPECT_EQ(s.current_block, head);
    EXPECT_EQ(s.current_pos, 253u);
    GL(Hint)(GL_FOG_HINT, GL_FASTEST);  // one more goes behind a LIST_OP_CONTINUE
    EXPECT_NE(s.current_block, head);
    EXPECT_EQ(head[253].opcode, LIST_OP_CONTINUE);
    EXPECT_EQ(list_get_ptr(head + 254), s.current_block);
    EXPECT_EQ(s.current_block[0].opcode, LIST_OP_HINT);
    GL(EndList)();
    GL(CallList)(1);
    EXPECT_EQ(t.error(), GLenum(GL_NO_ERROR));
    GLint hint = 0;
    GL(GetIntegerv)(GL_FOG_HINT, &hint);
    EXPECT_EQ(hint, GL_FASTEST);
}

TEST(ListStorage, AlignedInstructionsArePaddedAtEvenPositions) {
    list_context t;
    GL(NewList)(1, GL_COMPILE);
    gl_list_compile_state &s = t.ctx->list;
    gl_list_node *a = _vorn_list_alloc_instruction(t.ctx, LIST_OP_LOAD_NAME, 4, true);  // at 0: padded
    EXPECT_EQ(s.current_block[0].opcode, LIST_OP_NOP);
    EXPECT_EQ(a, s.current_block + 1);
    a[1].ui = 7;
    gl_list_node *b = _vorn_list_alloc_instruction(t.ctx, LIST_OP_LOAD_NAME, 4, true);  // at 3: not padded
    EXPECT_EQ(b, s.current_block + 3);
    b[1].ui = 8;
    GL(EndList)();
    GL(CallList)(1);
    EXPECT_EQ(t.error(), GLenum(GL_NO_ERROR));
}

TEST(ListStorage, AnEmptyListIsOneEndNode) {
    list_context t;
    GL(NewList)(4, GL_COMPILE);
    GL(EndList)();
    const gl_list_node *n = t.nodes(4);
    EXPECT_EQ(n[0].opcode, LIST_OP_END_OF_LIST);
    // A name reserved by glGenLists is an empty list without a record until it is compiled.
    const GLuint base = GL(GenLists)(1);
    EXPECT_TRUE(GL(IsList)(base));
    EXPECT_EQ(_vorn_lookup_list(t.ctx, base), nullptr);
}

TEST(ListStorage, ExtensionOpcodesAreSixteenAtMost) {
    list_context t;
    const uint32_t before = t.ctx->list.ext->count;
    int32_t last = 0;
    for (uint32_t i = before; i < LIST_MAX_EXT_OPCODES; ++i)
        last = _vorn_list_register_ext_opcode(t.ctx, 8, nullptr, nullptr, nullptr);
    EXPECT_EQ(last, LIST_OP_EXT_FIRST + 15);
    EXPECT_EQ(_vorn_list_register_ext_opcode(t.ctx, 8, nullptr, nullptr, nullptr), -1);
}

void *no_memory(size_t) { return nullptr; }

TEST(ListStorage, AFailedBlockLeavesAListThatRunsAndDeletes) {
    list_context t;
    t.ctx->list.block_alloc = no_memory;
    GL(NewList)(2, GL_COMPILE);
    fill_250_nodes();
    GL(Hint)(GL_FOG_HINT, GL_NICEST);
    EXPECT_EQ(t.error(), GLenum(GL_NO_ERROR));
    GL(Hint)(GL_FOG_HINT, GL_FASTEST);  // needs a new block
    EXPECT_EQ(t.error(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(t.last_message, "Building display list");
    GL(Enable)(GL_CULL_FACE);  // needs one too: the list keeps what it had
    GL(EndList)();
    (void)t.error();
    GL(CallList)(2);
    EXPECT_EQ(t.error(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(t.get_int(GL_FOG_HINT), GL_NICEST);
    EXPECT_EQ(t.get_int(GL_CULL_FACE), 0);
    GL(DeleteLists)(2, 1);
    EXPECT_FALSE(GL(IsList)(2));
}

}  // namespace
