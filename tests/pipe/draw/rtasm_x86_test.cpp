// Tests of the x86-64 run-time assembler: encodings, buffer growth, executable pages and
// a routine called under the build's calling convention.
#include <gtest/gtest.h>

#include <vector>

#include "os/os_testing.h"
#include "pipe/draw/rtasm_x86.h"

namespace {

const x86_reg eax = x86_make_reg(file_REG32, reg_AX);
const x86_reg ecx = x86_make_reg(file_REG32, reg_CX);
const x86_reg ebp = x86_make_reg(file_REG32, reg_BP);
const x86_reg esp = x86_make_reg(file_REG32, reg_SP);
const x86_reg r8 = x86_make_reg(file_REG32, reg_R8);
const x86_reg xmm0 = x86_make_reg(file_XMM, reg_AX);
const x86_reg xmm2 = x86_make_reg(file_XMM, reg_DX);

std::vector<uint8_t> bytes_of(const x86_code_buffer &p) { return {p.store, p.csr}; }

struct encoding_case {
    const char *name;
    void (*emit)(x86_code_buffer *p);
    std::vector<uint8_t> expected;
};

TEST(Rtasm, Encodings) {
    const encoding_case cases[] = {
        {"mov ebp, r8d", [](x86_code_buffer *p) { x86_mov(p, ebp, r8); }, {0x41, 0x8B, 0xE8}},
        {"mov eax, ecx", [](x86_code_buffer *p) { x86_mov(p, eax, ecx); }, {0x8B, 0xC1}},
        {"mov [ecx], eax", [](x86_code_buffer *p) { x86_mov(p, x86_deref(ecx), eax); }, {0x89, 0x01}},
        // rbp with no displacement needs the 8-bit displacement form.
        {"mov eax, [rbp]", [](x86_code_buffer *p) { x86_mov(p, eax, x86_deref(ebp)); }, {0x8B, 0x45, 0x00}},
        // rsp-based operands always carry the SIB byte.
        {"mov eax, [rsp+8]", [](x86_code_buffer *p) { x86_mov(p, eax, x86_make_disp(esp, 8)); },
         {0x8B, 0x44, 0x24, 0x08}},
        {"mov eax, [rcx+200]", [](x86_code_buffer *p) { x86_mov(p, eax, x86_make_disp(ecx, 200)); },
         {0x8B, 0x81, 0xC8, 0x00, 0x00, 0x00}},
        {"mov rax, [rcx]", [](x86_code_buffer *p) { x64_mov64(p, eax, x86_deref(ecx)); }, {0x48, 0x8B, 0x01}},
        {"add eax, 1", [](x86_code_buffer *p) { x86_add_imm(p, eax, 1); }, {0x83, 0xC0, 0x01}},
        {"add eax, 1000", [](x86_code_buffer *p) { x86_add_imm(p, eax, 1000); }, {0x81, 0xC0, 0xE8, 0x03, 0, 0}},
        {"movups xmm0, [rcx]", [](x86_code_buffer *p) { sse_movups(p, xmm0, x86_deref(ecx)); }, {0x0F, 0x10, 0x01}},
        {"orps xmm0, [rcx+16]", [](x86_code_buffer *p) { sse_orps(p, xmm0, x86_make_disp(ecx, 16)); },
         {0x0F, 0x56, 0x41, 0x10}},
        {"maxps xmm0, xmm2", [](x86_code_buffer *p) { sse_maxps(p, xmm0, xmm2); }, {0x0F, 0x5F, 0xC2}},
        {"cmovb eax, [rcx+8]", [](x86_code_buffer *p) { x86_cmovb(p, eax, x86_make_disp(ecx, 8)); },
         {0x0F, 0x42, 0x41, 0x08}},
        {"movd xmm0, eax", [](x86_code_buffer *p) { sse2_movd(p, xmm0, eax); }, {0x66, 0x0F, 0x6E, 0xC0}},
        {"psrad xmm0, 24", [](x86_code_buffer *p) { sse2_psrad_imm(p, xmm0, 24); }, {0x66, 0x0F, 0x72, 0xE0, 0x18}},
        {"cvtsi2ss xmm0, rax", [](x86_code_buffer *p) { sse_cvtsi2ss64(p, xmm0, eax); },
         {0xF3, 0x48, 0x0F, 0x2A, 0xC0}},
    };
    for (const encoding_case &c : cases) {
        x86_code_buffer p;
        x86_init_code_buffer(&p);
        c.emit(&p);
        EXPECT_EQ(bytes_of(p), c.expected) << c.name;
        x86_release_code_buffer(&p);
    }
}

TEST(Rtasm, OperandModes) {
    EXPECT_EQ(x86_make_disp(ebp, 0).mod, mod_DISP8);
    EXPECT_EQ(x86_make_disp(eax, 0).mod, mod_INDIRECT);
    EXPECT_EQ(x86_make_disp(eax, 200).mod, mod_DISP32);
    EXPECT_EQ(x86_make_disp(x86_make_disp(eax, 100), 100).disp, 200);
}

TEST(Rtasm, BackwardJumpPicksItsForm) {
    for (const auto &[distance, size] : {std::pair{100, 2}, std::pair{200, 6}}) {
        x86_code_buffer p;
        x86_init_code_buffer(&p);
        const int32_t label = x86_get_label(&p);
        for (int i = 0; i < distance; ++i) x86_ret(&p);
        x86_jne_back(&p, label);
        EXPECT_EQ(x86_get_label(&p) - distance, size) << distance;
        // The jump lands on the label: its displacement counts from the jump's end.
        if (size == 2) {
            EXPECT_EQ(static_cast<int8_t>(p.store[distance + 1]), -(distance + 2));
        }
        x86_release_code_buffer(&p);
    }
}

TEST(Rtasm, BufferGrowsByDoublingAndKeepsItsBytes) {
    x86_code_buffer p;
    x86_init_code_buffer(&p);
    EXPECT_EQ(p.size, 0);
    x86_ret(&p);
    EXPECT_EQ(p.size, 1024);
    x86_mov8_imm(&p, eax, 1);
    while (x86_get_label(&p) < 1024) x86_ret(&p);
    EXPECT_EQ(p.size, 1024);
    x86_ret(&p);  // the 1025th byte
    EXPECT_EQ(p.size, 2048);
    EXPECT_EQ(p.store[0], 0xC3);
    EXPECT_EQ(p.store[1], 0xB0);
    EXPECT_EQ(p.store[2], 1);
    EXPECT_EQ(x86_get_label(&p), 1025);
    x86_release_code_buffer(&p);
}

// mov eax, arg1; add eax, arg2; ret: called as a plain function of the build.
TEST(Rtasm, GeneratedRoutineRunsUnderTheBuildsConvention) {
    x86_code_buffer p;
    x86_init_code_buffer(&p);
    x86_mov(&p, eax, x86_fn_arg(&p, 1));
    x86_add(&p, eax, x86_fn_arg(&p, 2));
    x86_ret(&p);
    ASSERT_TRUE(x86_make_executable(&p));
    typedef uint32_t(X86_ROUTINE_ABI * add_fn)(uint32_t, uint32_t);
    auto fn = reinterpret_cast<add_fn>(x86_get_code(&p));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(40, 2), 42u);
    x86_release_code_buffer(&p);
}

TEST(Rtasm, RefusedExecutablePagesLeaveTheRoutineUnusable) {
    x86_code_buffer p;
    x86_init_code_buffer(&p);
    x86_ret(&p);
    os_test_set_exec_pages_refused(true);
    EXPECT_FALSE(x86_make_executable(&p));
    os_test_set_exec_pages_refused(false);
    x86_release_code_buffer(&p);
}

}  // namespace
