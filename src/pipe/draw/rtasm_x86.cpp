// The x86-64 run-time assembler: encodings, the growable code buffer and its pages.
#include "pipe/draw/rtasm_x86.h"

#include <string.h>

#include "os/os.h"
#include "pipe/util/u_cpu_detect.h"

namespace {

// Fresh read+write pages for one buffer; each buffer owns its own region.
uint8_t *alloc_pages(uint32_t size) {
    return static_cast<uint8_t *>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}
void free_pages(uint8_t *pages) { VirtualFree(pages, 0, MEM_RELEASE); }

// Room for n more bytes (n at most 4), growing the buffer by doubling.
void reserve(x86_code_buffer *p, uint32_t n) {
    const int64_t used = p->csr - p->store;
    if (used + n <= p->size) return;
    if (p->store == p->scratch) {
        // An earlier failure: keep writing into the scratch sink, the routine is unusable.
        p->csr = p->scratch;
        return;
    }
    uint8_t *fresh;
    if (p->size == 0) {
        fresh = alloc_pages(1024);
        if (fresh) p->size = 1024;
    } else {
        const uint32_t bigger = static_cast<uint32_t>(p->size) * 2;
        fresh = alloc_pages(bigger);
        if (fresh) {
            memcpy(fresh, p->store, static_cast<size_t>(used));
            p->size = static_cast<int32_t>(bigger);
        }
        free_pages(p->store);
    }
    if (!fresh) {
        p->store = p->csr = p->scratch;
        p->size = 4;
        return;
    }
    p->store = fresh;
    p->csr = fresh + used;
}

void emit1(x86_code_buffer *p, uint8_t b0) {
    reserve(p, 1);
    *p->csr++ = b0;
}
void emit2(x86_code_buffer *p, uint8_t b0, uint8_t b1) {
    emit1(p, b0);
    emit1(p, b1);
}
void emit3(x86_code_buffer *p, uint8_t b0, uint8_t b1, uint8_t b2) {
    emit2(p, b0, b1);
    emit1(p, b2);
}
void emit_u32(x86_code_buffer *p, uint32_t v) {
    reserve(p, 4);
    for (int i = 0; i < 4; ++i) *p->csr++ = static_cast<uint8_t>(v >> (8 * i));
}
void emit_u16(x86_code_buffer *p, uint16_t v) {
    emit1(p, static_cast<uint8_t>(v));
    emit1(p, static_cast<uint8_t>(v >> 8));
}

// ModRM for a register field and an r/m operand (register or memory), with the SIB byte of
// rsp-based memory operands and the displacement.
void emit_modrm(x86_code_buffer *p, x86_reg reg, x86_reg rm) {
    emit1(p, static_cast<uint8_t>((rm.mod << 6) | ((reg.idx & 7u) << 3) | (rm.idx & 7u)));
    if (rm.mod != mod_REG && rm.file == file_REG32 && (rm.idx & 7u) == reg_SP) emit1(p, 0x24);
    if (rm.mod == mod_DISP8) emit1(p, static_cast<uint8_t>(rm.disp));
    if (rm.mod == mod_DISP32) emit_u32(p, static_cast<uint32_t>(rm.disp));
}
// ModRM with an opcode extension in the register field.
void emit_modrm_ext(x86_code_buffer *p, uint32_t ext, x86_reg rm) {
    x86_reg r{};
    r.idx = ext & 7u;
    emit_modrm(p, r, rm);
}

// The REX byte a register-to-register or memory form needs (W for 64-bit operands, R and
// B for registers 8-15), or nothing.
void emit_rex(x86_code_buffer *p, bool w, x86_reg reg, x86_reg rm) {
    uint8_t rex = 0x40;
    if (w) rex |= 8;
    if (reg.idx >= 8) rex |= 4;
    if (rm.idx >= 8) rex |= 1;
    if (rex != 0x40) emit1(p, rex);
}

// An opcode with ModRM: the register form (op_reg, dst in reg) or the memory-destination
// form (op_mem, src in reg).
void emit_op_modrm(x86_code_buffer *p, bool w, uint8_t op_reg, uint8_t op_mem, x86_reg dst, x86_reg src) {
    if (dst.mod != mod_REG) {
        emit_rex(p, w, src, dst);
        emit1(p, op_mem);
        emit_modrm(p, src, dst);
    } else {
        emit_rex(p, w, dst, src);
        emit1(p, op_reg);
        emit_modrm(p, dst, src);
    }
}

// SSE forms: optional prefix, 0F, opcode, ModRM (reg, rm).
void emit_sse(x86_code_buffer *p, uint8_t prefix, uint8_t op, x86_reg reg, x86_reg rm) {
    if (prefix) emit1(p, prefix);
    emit2(p, 0x0F, op);
    emit_modrm(p, reg, rm);
}
// A load/store pair: op_load when dst is a register, op_store for a memory destination.
void emit_sse_move(x86_code_buffer *p, uint8_t prefix, uint8_t op_load, uint8_t op_store, x86_reg dst, x86_reg src) {
    if (dst.mod != mod_REG) emit_sse(p, prefix, op_store, src, dst);
    else emit_sse(p, prefix, op_load, dst, src);
}

uint32_t caps_from_cpu() {
    util_detect_cpu_features();
    const uint32_t flags = util_get_cpu_features()->flags;
    uint32_t caps = 0;
    if (flags & CPU_FEATURE_MMX) caps |= X86_MMX;
    if (flags & CPU_FEATURE_MMX_EXT) caps |= X86_MMX2;
    if (flags & CPU_FEATURE_SSE) caps |= X86_SSE;
    if (flags & CPU_FEATURE_SSE2) caps |= X86_SSE2;
    if (flags & CPU_FEATURE_SSE3) caps |= X86_SSE3;
    if (flags & CPU_FEATURE_SSE4_1) caps |= X86_SSE4_1;
    return caps;
}

}  // namespace

// ---- the buffer ----

void x86_init_code_buffer(x86_code_buffer *p) {
    *p = x86_code_buffer{};
    p->caps = caps_from_cpu();
}

void x86_init_code_buffer_size(x86_code_buffer *p, uint32_t size) {
    x86_init_code_buffer(p);
    p->store = size ? alloc_pages(size) : nullptr;
    if (size && !p->store) {
        p->store = p->scratch;
        p->size = 4;
    } else {
        p->size = static_cast<int32_t>(size);
    }
    p->csr = p->store;
}

void x86_release_code_buffer(x86_code_buffer *p) {
    if (p->store && p->store != p->scratch) free_pages(p->store);
    p->store = p->csr = nullptr;
    p->size = 0;
    p->executable = false;
}

bool x86_make_executable(x86_code_buffer *p) {
    if (!p->store || p->store == p->scratch) return false;
    if (p->executable) return true;
    DWORD old = 0;
    if (!VirtualProtect(p->store, static_cast<SIZE_T>(p->size), PAGE_EXECUTE_READ, &old)) return false;
    p->executable = true;
    return true;
}

void *x86_get_code(const x86_code_buffer *p) { return p->store == p->scratch ? nullptr : p->store; }

int32_t x86_get_label(const x86_code_buffer *p) { return static_cast<int32_t>(p->csr - p->store); }

x86_reg x86_fn_arg(const x86_code_buffer *p, uint32_t n) {
#if X86_WIN64_CALLS
    switch (n) {
    case 1: return x86_make_reg(file_REG32, reg_CX);
    case 2: return x86_make_reg(file_REG32, reg_DX);
    case 3: return x86_make_reg(file_REG32, reg_R8);
    case 4: return x86_make_reg(file_REG32, reg_R9);
    default:
        return x86_make_disp(x86_make_reg(file_REG32, reg_SP), static_cast<int32_t>(p->stack_offset + 8 * n));
    }
#else
    static constexpr x86_reg_name regs[6] = {reg_DI, reg_SI, reg_DX, reg_CX, reg_R8, reg_R9};
    if (n >= 1 && n <= 6) return x86_make_reg(file_REG32, regs[n - 1]);
    // Past the sixth: the stack slots above the return address.
    return x86_make_disp(x86_make_reg(file_REG32, reg_SP), static_cast<int32_t>(p->stack_offset + 8 * (n - 6)));
#endif
}

// ---- operands ----

x86_reg x86_make_reg(x86_reg_file file, x86_reg_name idx) {
    x86_reg r{};
    r.file = file;
    r.idx = idx;
    r.mod = mod_REG;
    return r;
}

x86_reg x86_make_disp(x86_reg reg, int32_t disp) {
    if (reg.mod != mod_REG) disp += reg.disp;
    reg.disp = disp;
    if (disp == 0 && (reg.idx & 7u) != reg_BP) reg.mod = mod_INDIRECT;
    else if (disp >= -128 && disp <= 127) reg.mod = mod_DISP8;
    else reg.mod = mod_DISP32;
    return reg;
}

x86_reg x86_deref(x86_reg reg) { return x86_make_disp(reg, 0); }

x86_reg x86_get_base_reg(x86_reg reg) { return x86_make_reg(static_cast<x86_reg_file>(reg.file), static_cast<x86_reg_name>(reg.idx)); }

// ---- control flow ----

int32_t x86_jcc_forward_eq(x86_code_buffer *p) {
    emit2(p, 0x0F, 0x84);
    emit_u32(p, 0);
    return x86_get_label(p);
}

void x86_jne_back(x86_code_buffer *p, int32_t label) {
    const int32_t offset = label - (x86_get_label(p) + 2);
    if (label < 0) return;
    if (offset >= -128) {
        emit2(p, 0x75, static_cast<uint8_t>(offset));
    } else {
        emit2(p, 0x0F, 0x85);
        emit_u32(p, static_cast<uint32_t>(label - (x86_get_label(p) + 4)));
    }
}

void x86_fixup_fwd_jump(x86_code_buffer *p, int32_t fixup) {
    if (p->store == p->scratch) return;
    const uint32_t rel = static_cast<uint32_t>(x86_get_label(p) - fixup);
    memcpy(p->store + fixup - 4, &rel, 4);
}

void x86_ret(x86_code_buffer *p) { emit1(p, 0xC3); }

// ---- general moves ----

void x86_mov(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_op_modrm(p, false, 0x8B, 0x89, dst, src); }
void x64_mov64(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_op_modrm(p, true, 0x8B, 0x89, dst, src); }
void x86_mov16(x86_code_buffer *p, x86_reg dst, x86_reg src) {
    emit1(p, 0x66);
    emit_op_modrm(p, false, 0x8B, 0x89, dst, src);
}
void x86_mov8(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_op_modrm(p, false, 0x8A, 0x88, dst, src); }
void x86_movzx8(x86_code_buffer *p, x86_reg dst, x86_reg src) {
    emit2(p, 0x0F, 0xB6);
    emit_modrm(p, dst, src);
}
void x86_movzx16(x86_code_buffer *p, x86_reg dst, x86_reg src) {
    emit2(p, 0x0F, 0xB7);
    emit_modrm(p, dst, src);
}

void x86_mov_imm(x86_code_buffer *p, x86_reg dst, int32_t imm) {
    if (dst.mod == mod_REG) {
        emit1(p, static_cast<uint8_t>(0xB8 + dst.idx));
    } else {
        emit1(p, 0xC7);
        emit_modrm_ext(p, 0, dst);
    }
    emit_u32(p, static_cast<uint32_t>(imm));
}
void x86_mov16_imm(x86_code_buffer *p, x86_reg dst, uint16_t imm) {
    emit1(p, 0x66);
    if (dst.mod == mod_REG) {
        emit1(p, static_cast<uint8_t>(0xB8 + dst.idx));
    } else {
        emit1(p, 0xC7);
        emit_modrm_ext(p, 0, dst);
    }
    emit_u16(p, imm);
}
void x86_mov8_imm(x86_code_buffer *p, x86_reg dst, uint8_t imm) {
    if (dst.mod == mod_REG) {
        emit1(p, static_cast<uint8_t>(0xB0 + dst.idx));
    } else {
        emit1(p, 0xC6);
        emit_modrm_ext(p, 0, dst);
    }
    emit1(p, imm);
}

void x86_cmovae(x86_code_buffer *p, x86_reg dst, x86_reg src) {
    emit2(p, 0x0F, 0x43);
    emit_modrm(p, dst, src);
}
void x86_cmovb(x86_code_buffer *p, x86_reg dst, x86_reg src) {
    emit2(p, 0x0F, 0x42);
    emit_modrm(p, dst, src);
}
void x64_lea64(x86_code_buffer *p, x86_reg dst, x86_reg src) {
    emit_rex(p, true, dst, src);
    emit1(p, 0x8D);
    emit_modrm(p, dst, src);
}
void x86_push(x86_code_buffer *p, x86_reg reg) {
    emit1(p, static_cast<uint8_t>(0x50 + reg.idx));
    p->stack_offset = static_cast<uint16_t>(p->stack_offset + 8);
}
void x86_pop(x86_code_buffer *p, x86_reg reg) {
    emit1(p, static_cast<uint8_t>(0x58 + reg.idx));
    p->stack_offset = static_cast<uint16_t>(p->stack_offset - 8);
}
void x86_bswap(x86_code_buffer *p, x86_reg reg) { emit2(p, 0x0F, static_cast<uint8_t>(0xC8 + reg.idx)); }

// ---- integer arithmetic ----

void x86_add(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_op_modrm(p, false, 0x03, 0x01, dst, src); }
void x64_add64(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_op_modrm(p, true, 0x03, 0x01, dst, src); }
void x86_cmp(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_op_modrm(p, false, 0x3B, 0x39, dst, src); }
void x86_xor(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_op_modrm(p, false, 0x33, 0x31, dst, src); }
void x86_test(x86_code_buffer *p, x86_reg dst, x86_reg src) {
    emit1(p, 0x85);
    emit_modrm(p, src, dst);
}

static void emit_arith_imm(x86_code_buffer *p, bool w, uint32_t ext, x86_reg dst, int32_t imm) {
    if (w) emit1(p, 0x48);
    if (imm >= -128 && imm <= 127) {
        emit1(p, 0x83);
        emit_modrm_ext(p, ext, dst);
        emit1(p, static_cast<uint8_t>(imm));
    } else {
        emit1(p, 0x81);
        emit_modrm_ext(p, ext, dst);
        emit_u32(p, static_cast<uint32_t>(imm));
    }
}
void x86_add_imm(x86_code_buffer *p, x86_reg dst, int32_t imm) { emit_arith_imm(p, false, 0, dst, imm); }
void x64_add64_imm(x86_code_buffer *p, x86_reg dst, int32_t imm) { emit_arith_imm(p, true, 0, dst, imm); }
void x86_inc(x86_code_buffer *p, x86_reg reg) {
    emit1(p, 0xFF);
    emit_modrm_ext(p, 0, reg);
}
void x86_dec(x86_code_buffer *p, x86_reg reg) {
    emit1(p, 0xFF);
    emit_modrm_ext(p, 1, reg);
}
void x86_div(x86_code_buffer *p, x86_reg src) {
    emit1(p, 0xF7);
    emit_modrm_ext(p, 6, src);
}
void x64_imul64(x86_code_buffer *p, x86_reg dst, x86_reg src) {
    emit_rex(p, true, dst, src);
    emit2(p, 0x0F, 0xAF);
    emit_modrm(p, dst, src);
}
void x86_shl_imm(x86_code_buffer *p, x86_reg reg, uint8_t imm) {
    emit1(p, 0xC1);
    emit_modrm_ext(p, 4, reg);
    emit1(p, imm);
}
void x86_prefetchnta(x86_code_buffer *p, x86_reg mem) {
    emit2(p, 0x0F, 0x18);
    emit_modrm_ext(p, 0, mem);
}

// ---- SSE ----

void sse_movss(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_sse_move(p, 0xF3, 0x10, 0x11, dst, src); }
void sse_movups(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_sse_move(p, 0, 0x10, 0x11, dst, src); }
void sse_movaps(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_sse_move(p, 0, 0x28, 0x29, dst, src); }
void sse_movlps(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_sse_move(p, 0, 0x12, 0x13, dst, src); }
void sse_movhps(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_sse_move(p, 0, 0x16, 0x17, dst, src); }
void sse_mulps(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_sse(p, 0, 0x59, dst, src); }
void sse_maxps(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_sse(p, 0, 0x5F, dst, src); }
void sse_orps(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_sse(p, 0, 0x56, dst, src); }
void sse_cvtdq2ps(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_sse(p, 0, 0x5B, dst, src); }
void sse_shufps(x86_code_buffer *p, x86_reg dst, x86_reg src, uint8_t shuf) {
    emit_sse(p, 0, 0xC6, dst, src);
    emit1(p, shuf);
}
// cvtsi2ss from a 64-bit general register or memory (F3 REX.W 0F 2A).
void sse_cvtsi2ss64(x86_code_buffer *p, x86_reg dst, x86_reg src) {
    emit1(p, 0xF3);
    emit_rex(p, true, dst, src);
    emit2(p, 0x0F, 0x2A);
    emit_modrm(p, dst, src);
}

// ---- SSE2 ----

void sse2_movd(x86_code_buffer *p, x86_reg dst, x86_reg src) {
    if (dst.mod == mod_REG && dst.file == file_XMM) emit_sse(p, 0x66, 0x6E, dst, src);
    else emit_sse(p, 0x66, 0x7E, src, dst);
}
void sse2_movq(x86_code_buffer *p, x86_reg dst, x86_reg src) {
    if (dst.mod == mod_REG) emit_sse(p, 0xF3, 0x7E, dst, src);
    else emit_sse(p, 0x66, 0xD6, src, dst);
}
void sse2_movdqu(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_sse_move(p, 0xF3, 0x6F, 0x7F, dst, src); }
void sse2_pshufd(x86_code_buffer *p, x86_reg dst, x86_reg src, uint8_t shuf) {
    emit_sse(p, 0x66, 0x70, dst, src);
    emit1(p, shuf);
}
void sse2_pxor(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_sse(p, 0x66, 0xEF, dst, src); }
void sse2_punpcklbw(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_sse(p, 0x66, 0x60, dst, src); }
void sse2_punpcklwd(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_sse(p, 0x66, 0x61, dst, src); }
void sse2_punpckldq(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_sse(p, 0x66, 0x62, dst, src); }
void sse2_punpcklqdq(x86_code_buffer *p, x86_reg dst, x86_reg src) { emit_sse(p, 0x66, 0x6C, dst, src); }
void sse2_psrad_imm(x86_code_buffer *p, x86_reg dst, uint8_t imm) {
    emit3(p, 0x66, 0x0F, 0x72);
    emit_modrm_ext(p, 4, dst);
    emit1(p, imm);
}
