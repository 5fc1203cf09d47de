// Program instructions: the register records, register files, opcodes and their table.
#pragma once
#include <cstdint>

// Register files of program operands; the names are the listing names.
enum gl_program_reg_file : uint32_t {
    PROGRAM_TEMP = 0,
    PROGRAM_INPUT = 2,
    PROGRAM_OUTPUT = 3,
    PROGRAM_STATE = 4,
    PROGRAM_CONST = 5,
    PROGRAM_UNIFORM = 6,
    PROGRAM_ADDR = 8,
    PROGRAM_SAMPLER = 9,
    PROGRAM_SYSVAL = 10,
    PROGRAM_UNDEFINED = 11,
};

enum gl_program_opcode : uint32_t {
#define PROGRAM_OPCODE(value, name, nsrc, ndst, zirc) OPCODE_##name = value,
#include "vorn/program/program_opcodes.def"
#undef PROGRAM_OPCODE
    OPCODE_COUNT = 66,
};

// Swizzle selectors: x, y, z, w, then the constants 0.0 and 1.0; x in the lowest 3 bits.
enum : uint32_t { SWIZZLE_X = 0, SWIZZLE_Y, SWIZZLE_Z, SWIZZLE_W, SWIZZLE_ZERO, SWIZZLE_ONE };
constexpr uint32_t make_swizzle(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    return x | (y << 3) | (z << 6) | (w << 9);
}
constexpr uint32_t SWIZZLE_NOOP = make_swizzle(0, 1, 2, 3);  // 0x688
constexpr uint32_t swizzle_replicate(uint32_t c) { return make_swizzle(c, c, c, c); }
constexpr uint32_t swizzle_selector(uint32_t swizzle, uint32_t component) {
    return (swizzle >> (3 * component)) & 7;
}
constexpr uint32_t WRITEMASK_X = 1, WRITEMASK_Y = 2, WRITEMASK_Z = 4, WRITEMASK_W = 8;
constexpr uint32_t WRITEMASK_XYZ = 7, WRITEMASK_XYZW = 15;
constexpr uint32_t NEGATE_XYZW = 0xF;
constexpr uint32_t COND_TR = 8;  // the condition "always"

// A source operand: 31 bits in the first word, 19 in the second.
struct gl_program_src_reg {
    uint32_t file : 4;
    int32_t index : 13;
    uint32_t swizzle : 12;
    uint32_t rel_addr : 1;
    uint32_t abs : 1;
    uint32_t : 0;
    uint32_t negate : 4;
    uint32_t has_index2 : 1;
    uint32_t rel_addr2 : 1;
    int32_t index2 : 13;
};
static_assert(sizeof(gl_program_src_reg) == 8);

// The destination operand: 25 bits in the first word, 12 in the second.
struct gl_program_dst_reg {
    uint32_t file : 4;
    uint32_t index : 12;
    uint32_t write_mask : 4;
    uint32_t rel_addr : 1;
    uint32_t cond_mask : 4;
    uint32_t : 0;
    uint32_t cond_swizzle : 12;
};
static_assert(sizeof(gl_program_dst_reg) == 8);

struct gl_program_instruction {
    uint32_t opcode;  // gl_program_opcode
    gl_program_src_reg src[3];
    gl_program_dst_reg dst;
    struct {
        uint32_t cond_update : 1;
        uint32_t cond_dst : 1;
        uint32_t saturate : 1;
        uint32_t precision : 3;
        uint32_t tex_unit : 5;
        uint32_t tex_target : 4;  // texture target index
        uint32_t tex_shadow : 1;
    } flags;
    int32_t branch_target;
    char *comment;  // owned by the instruction array, may be null
};

// A source operand of a register, and a destination write: the two forms programs are
// written with by the generators and rewrites.
inline gl_program_src_reg prog_src_reg(uint32_t file, int32_t index, uint32_t swizzle = SWIZZLE_NOOP,
                                       uint32_t negate = 0) {
    gl_program_src_reg s{};
    s.file = file;
    s.index = index;
    s.swizzle = swizzle;
    s.negate = negate;
    return s;
}
inline void prog_set_dst(gl_program_instruction *inst, uint32_t file, uint32_t index,
                         uint32_t mask = WRITEMASK_XYZW) {
    inst->dst.file = file;
    inst->dst.index = index;
    inst->dst.write_mask = mask;
}
static_assert(sizeof(gl_program_instruction) == 56);

struct gl_program_opcode_desc {
    uint32_t opcode;
    const char *mnemonic;
    uint32_t num_src;
    uint32_t num_dst;
};
// Row i describes opcode i.
extern const gl_program_opcode_desc gl_program_opcode_info[OPCODE_COUNT];

// Sets count records to the empty instruction: NOP with undefined operands, identity
// swizzles, a full write mask and the condition "always".
void _vorn_instructions_init(gl_program_instruction *insts, uint32_t count);
// Copies count records (non-overlapping) and duplicates each comment; returns dst. A comment
// that cannot be duplicated is dropped.
gl_program_instruction *_vorn_instructions_copy(gl_program_instruction *dst,
                                                const gl_program_instruction *src, uint32_t count);
// Frees every comment of the array and the array (null tolerated).
void _vorn_instructions_free(gl_program_instruction *insts, uint32_t count);
// The mnemonic; beyond the table "OP%u" in a per-thread buffer, overwritten by the next call.
const char *_vorn_opcode_name(uint32_t opcode);
