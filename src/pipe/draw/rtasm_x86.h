// A small run-time assembler for x86-64: instructions appended one by one to a growable
// buffer that becomes executable once the routine is finished.
//
// The buffer is written while its pages are read+write and flipped to read+execute by
// x86_make_executable; it is never writable and executable at once. Routines follow the
// calling convention of the build they run in, chosen by X86_WIN64_CALLS.
#pragma once
#include <stdint.h>

// The one switch between the two calling conventions: Microsoft x64 in the Windows build,
// System V on the host. A host test build may set it to 1 to run the Windows form; the
// pointers that call generated routines then carry X86_ROUTINE_ABI.
#ifndef X86_WIN64_CALLS
#if defined(_WIN32)
#define X86_WIN64_CALLS 1
#else
#define X86_WIN64_CALLS 0
#endif
#endif
#if X86_WIN64_CALLS && !defined(_WIN32)
#define X86_ROUTINE_ABI __attribute__((ms_abi))
#else
#define X86_ROUTINE_ABI
#endif

enum x86_reg_file : uint32_t { file_REG32 = 0, file_MMX = 1, file_XMM = 2, file_x87 = 3 };

enum x86_reg_name : uint32_t {
    reg_AX, reg_CX, reg_DX, reg_BX, reg_SP, reg_BP, reg_SI, reg_DI,
    reg_R8, reg_R9, reg_R10, reg_R11, reg_R12, reg_R13, reg_R14, reg_R15
};

enum x86_reg_mod : uint32_t { mod_INDIRECT = 0, mod_DISP8 = 1, mod_DISP32 = 2, mod_REG = 3 };

// A register or a memory operand [register + displacement], in one 32-bit word.
struct x86_reg {
    uint32_t file : 2;
    uint32_t idx : 4;
    uint32_t mod : 2;
    int32_t disp : 24;
};
static_assert(sizeof(x86_reg) == 4);

constexpr uint32_t X86_MMX = 1, X86_MMX2 = 2, X86_SSE = 4, X86_SSE2 = 8, X86_SSE3 = 16, X86_SSE4_1 = 32;

struct x86_code_buffer {
    uint32_t caps;
    int32_t size;  // bytes of memory behind store
    uint8_t *store;  // the code, or scratch after an allocation failure
    uint8_t *csr;  // next byte to write
    uint16_t stack_offset;  // bytes pushed since routine entry
    bool need_emms;
    int8_t x87_depth;
    bool executable;  // flipped to read+execute: no more writes
    uint8_t scratch[4];
};

void x86_init_code_buffer(x86_code_buffer *p);
void x86_init_code_buffer_size(x86_code_buffer *p, uint32_t size);
void x86_release_code_buffer(x86_code_buffer *p);
// Makes the written code read+execute (and no longer writable); false when the system
// refuses or the buffer failed earlier.
bool x86_make_executable(x86_code_buffer *p);
// The start of the code; null when an allocation failed (the routine is unusable).
void *x86_get_code(const x86_code_buffer *p);
int32_t x86_get_label(const x86_code_buffer *p);
// Routine argument n (from 1) under the build's calling convention.
x86_reg x86_fn_arg(const x86_code_buffer *p, uint32_t n);

x86_reg x86_make_reg(x86_reg_file file, x86_reg_name idx);
x86_reg x86_make_disp(x86_reg reg, int32_t disp);
x86_reg x86_deref(x86_reg reg);
x86_reg x86_get_base_reg(x86_reg reg);

// ---- control flow ----
int32_t x86_jcc_forward_eq(x86_code_buffer *p);  // je rel32 0; returns the label after it
void x86_jne_back(x86_code_buffer *p, int32_t label);
void x86_fixup_fwd_jump(x86_code_buffer *p, int32_t fixup);
void x86_ret(x86_code_buffer *p);

// ---- general moves and arithmetic (32-bit unless named 64) ----
void x86_mov(x86_code_buffer *p, x86_reg dst, x86_reg src);
void x64_mov64(x86_code_buffer *p, x86_reg dst, x86_reg src);
void x86_mov16(x86_code_buffer *p, x86_reg dst, x86_reg src);
void x86_mov8(x86_code_buffer *p, x86_reg dst, x86_reg src);
void x86_movzx8(x86_code_buffer *p, x86_reg dst, x86_reg src);
void x86_movzx16(x86_code_buffer *p, x86_reg dst, x86_reg src);
void x86_mov_imm(x86_code_buffer *p, x86_reg dst, int32_t imm);
void x86_mov16_imm(x86_code_buffer *p, x86_reg dst, uint16_t imm);
void x86_mov8_imm(x86_code_buffer *p, x86_reg dst, uint8_t imm);
void x86_cmovae(x86_code_buffer *p, x86_reg dst, x86_reg src);
void x86_cmovb(x86_code_buffer *p, x86_reg dst, x86_reg src);  // on carry
void x64_lea64(x86_code_buffer *p, x86_reg dst, x86_reg src);
void x86_push(x86_code_buffer *p, x86_reg reg);
void x86_pop(x86_code_buffer *p, x86_reg reg);
void x86_bswap(x86_code_buffer *p, x86_reg reg);
void x86_add(x86_code_buffer *p, x86_reg dst, x86_reg src);
void x64_add64(x86_code_buffer *p, x86_reg dst, x86_reg src);
void x86_cmp(x86_code_buffer *p, x86_reg dst, x86_reg src);
void x86_test(x86_code_buffer *p, x86_reg dst, x86_reg src);
void x86_xor(x86_code_buffer *p, x86_reg dst, x86_reg src);
void x86_add_imm(x86_code_buffer *p, x86_reg dst, int32_t imm);
void x64_add64_imm(x86_code_buffer *p, x86_reg dst, int32_t imm);
void x86_inc(x86_code_buffer *p, x86_reg reg);
void x86_dec(x86_code_buffer *p, x86_reg reg);
void x86_div(x86_code_buffer *p, x86_reg src);
void x64_imul64(x86_code_buffer *p, x86_reg dst, x86_reg src);
void x86_shl_imm(x86_code_buffer *p, x86_reg reg, uint8_t imm);
void x86_prefetchnta(x86_code_buffer *p, x86_reg mem);

// ---- SSE and SSE2 ----
void sse_movss(x86_code_buffer *p, x86_reg dst, x86_reg src);
void sse_movups(x86_code_buffer *p, x86_reg dst, x86_reg src);
void sse_movaps(x86_code_buffer *p, x86_reg dst, x86_reg src);
void sse_movlps(x86_code_buffer *p, x86_reg dst, x86_reg src);
void sse_movhps(x86_code_buffer *p, x86_reg dst, x86_reg src);
void sse_mulps(x86_code_buffer *p, x86_reg dst, x86_reg src);
void sse_maxps(x86_code_buffer *p, x86_reg dst, x86_reg src);
void sse_orps(x86_code_buffer *p, x86_reg dst, x86_reg src);
void sse_cvtdq2ps(x86_code_buffer *p, x86_reg dst, x86_reg src);
void sse_shufps(x86_code_buffer *p, x86_reg dst, x86_reg src, uint8_t shuf);
void sse_cvtsi2ss64(x86_code_buffer *p, x86_reg dst, x86_reg src);
void sse2_movd(x86_code_buffer *p, x86_reg dst, x86_reg src);
void sse2_movq(x86_code_buffer *p, x86_reg dst, x86_reg src);
void sse2_movdqu(x86_code_buffer *p, x86_reg dst, x86_reg src);
void sse2_pshufd(x86_code_buffer *p, x86_reg dst, x86_reg src, uint8_t shuf);
void sse2_pxor(x86_code_buffer *p, x86_reg dst, x86_reg src);
void sse2_punpcklbw(x86_code_buffer *p, x86_reg dst, x86_reg src);
void sse2_punpcklwd(x86_code_buffer *p, x86_reg dst, x86_reg src);
void sse2_punpckldq(x86_code_buffer *p, x86_reg dst, x86_reg src);
void sse2_punpcklqdq(x86_code_buffer *p, x86_reg dst, x86_reg src);
void sse2_psrad_imm(x86_code_buffer *p, x86_reg dst, uint8_t imm);
